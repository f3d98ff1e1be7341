#include "search/path_bonus.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "rules/byte_classes.hpp"

namespace trovek::search {

namespace {

uint8_t fold(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte | 0x20) : byte;
}

// Whether every needle byte occurs in `text` in order, ASCII case ignored.
bool holds_in_order(std::string_view needle, std::string_view text) {
  size_t at = 0;
  for (char c : text) {
    if (at == needle.size()) break;
    if (fold(c) == fold(needle[at])) ++at;
  }
  return at == needle.size();
}

// Whether the needle's bytes are the first ones of `text`, ASCII case ignored, with only
// the text's non-word bytes passed over between them (and before the first).
bool spells_start(std::string_view needle, std::string_view text) {
  size_t at = 0;
  for (char c : text) {
    if (at == needle.size()) break;
    if (fold(c) == fold(needle[at])) {
      ++at;
    } else if (rules::is_word(static_cast<uint8_t>(c))) {
      return false;
    }
  }
  return at == needle.size();
}

// The '/' bytes of eight (read little-endian) as the high bit of each byte: exact, as no
// byte's sum carries into the next one.
uint64_t slash_bits(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  const uint64_t t = word ^ 0x2F2F2F2F2F2F2F2FULL;  // '/' bytes become 0
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

struct Slashes {
  size_t last = std::string_view::npos;  // where the last '/' is
  uint32_t count = 0;                    // of those from the end, up to what was asked
};

// The last '/' of `path` and how many it holds, counted from the end and up to `most`
// (at least the last is looked for): paths run deep, and only their ends matter. Eight
// bytes at a time where the order of bytes in a word allows.
Slashes slashes_from_end(std::string_view path, uint32_t most) {
  const uint32_t wanted = std::max<uint32_t>(most, 1);
  Slashes found;
  const auto note = [&](size_t at) {
    if (found.count == 0) found.last = at;
    ++found.count;
  };
  size_t end = path.size();
  if constexpr (std::endian::native == std::endian::little) {
    for (; end >= 8 && found.count < wanted; end -= 8) {
      uint64_t word;
      std::memcpy(&word, path.data() + end - 8, 8);
      for (uint64_t bits = slash_bits(word); bits != 0 && found.count < wanted;) {
        const int top = 63 - std::countl_zero(bits);
        note(end - 8 + static_cast<size_t>(top / 8));
        bits &= ~(uint64_t{1} << top);
      }
    }
  }
  while (end > 0 && found.count < wanted) {
    --end;
    if (path[end] == '/') note(end);
  }
  return found;
}

}  // namespace

uint32_t path_margin(const PathBonus& bonus) {
  return uint32_t{bonus.last_segment} + bonus.segment_start + uint32_t{bonus.per_level} * bonus.levels +
         bonus.text_start + bonus.name_start;
}

uint32_t path_points(const PathBonus& bonus, std::string_view needle, std::string_view haystack) {
  // A folder's trailing '/' does not end its name.
  std::string_view path = haystack;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const Slashes slashes = slashes_from_end(path, bonus.levels);
  const std::string_view segment = slashes.last == std::string_view::npos ? path : path.substr(slashes.last + 1);
  const uint32_t depth = std::min<uint32_t>(slashes.count, bonus.levels);
  uint32_t points = uint32_t{bonus.per_level} * (bonus.levels - depth);
  if (!needle.empty() && holds_in_order(needle, segment)) {
    points += bonus.last_segment;
    if (fold(segment.front()) == fold(needle.front())) points += bonus.segment_start;
  }
  if (!needle.empty()) {
    if (bonus.text_start != 0 && spells_start(needle, haystack)) points += bonus.text_start;
    if (bonus.name_start != 0 && spells_start(needle, segment)) points += bonus.name_start;
  }
  return points;
}

}  // namespace trovek::search
