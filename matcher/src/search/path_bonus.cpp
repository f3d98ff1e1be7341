#include "search/path_bonus.hpp"

#include <algorithm>

#include "rules/byte_classes.hpp"

namespace trovek::one_shot {

namespace {

uint8_t fold(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<uint8_t>(byte | 0x20) : byte;
}

// Whether every needle byte occurs in `text` in order, ASCII case ignored.
bool holds_in_order(std::string_view needle, std::string_view text) {
  size_t at = 0;
  for (char c : text) {
    if (at < needle.size() && fold(c) == fold(needle[at])) ++at;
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

}  // namespace

uint32_t path_margin(const PathBonus& bonus) {
  return uint32_t{bonus.last_segment} + bonus.segment_start + uint32_t{bonus.per_level} * bonus.levels +
         bonus.text_start + bonus.name_start;
}

uint32_t path_points(const PathBonus& bonus, std::string_view needle, std::string_view haystack) {
  // A folder's trailing '/' does not end its name.
  std::string_view path = haystack;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t cut = path.rfind('/');
  const std::string_view segment = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const auto depth = static_cast<uint32_t>(std::count(path.begin(), path.end(), '/'));
  uint32_t points = uint32_t{bonus.per_level} * (bonus.levels - std::min<uint32_t>(depth, bonus.levels));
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

}  // namespace trovek::one_shot
