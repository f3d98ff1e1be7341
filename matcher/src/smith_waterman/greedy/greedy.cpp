// Long haystacks are not aligned: one left-to-right pass takes, for each needle byte,
// the first haystack byte that can serve it. Linear in the haystack, no allocation.
#include "rules/byte_classes.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman::greedy {
namespace {

// Narrower than the alignment's delimiter bytes on purpose: only the usual word separators.
using rules::is_greedy_delimiter;
using rules::is_lower;
using rules::is_upper;

// What the pass knows about the bytes just before the current position.
struct PassState {
  bool previous_lower = false;
  bool non_delimiter_seen = false;
  bool inner_delimiter = false;  // previous byte is a delimiter that follows a non-delimiter

  void step(uint8_t h) {
    inner_delimiter = is_greedy_delimiter(h) && non_delimiter_seen;
    if (!is_greedy_delimiter(h)) non_delimiter_seen = true;
    previous_lower = is_lower(h);
  }
};

}  // namespace

std::optional<uint16_t> match_greedy(std::string_view needle, std::string_view haystack, const ScoreWeights& w) {
  const size_t n = needle.size();
  const size_t m = haystack.size();
  if (n == 0) return 0;
  if (m < n) return std::nullopt;

  uint16_t score = 0;
  size_t next = 0;
  PassState state;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(needle[i]);
    const uint8_t twin = rules::case_twin(c);
    const size_t last = m - n + i;  // leaves one haystack byte for each later needle byte

    size_t p = next;
    while (p <= last) {
      const auto h = static_cast<uint8_t>(haystack[p]);
      if (h == c || h == twin) break;
      state.step(h);
      ++p;
    }
    if (p > last) return std::nullopt;

    const auto h = static_cast<uint8_t>(haystack[p]);
    const size_t skipped = p - next;
    score = static_cast<uint16_t>(score + w.match_score);
    if (i > 0 && skipped > 0) {
      // Computed wide: a long gap must empty the score, not wrap around.
      const unsigned __int128 penalty =
          w.gap_open_penalty + static_cast<unsigned __int128>(w.gap_extend_penalty) * (skipped - 1);
      score = penalty >= score ? 0 : static_cast<uint16_t>(score - static_cast<uint16_t>(penalty));
    }
    if (h == c) score = static_cast<uint16_t>(score + w.same_case_bonus);
    if (p == 0) score = static_cast<uint16_t>(score + w.first_byte_bonus);
    if (is_upper(h) && state.previous_lower) score = static_cast<uint16_t>(score + w.camel_case_bonus);
    if (!is_greedy_delimiter(h) && state.inner_delimiter) {
      score = static_cast<uint16_t>(score + w.after_delimiter_bonus);
    }
    state.step(h);
    next = p + 1;
  }
  return score;
}

}  // namespace trovek::smith_waterman::greedy
