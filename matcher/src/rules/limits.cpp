#include "rules/limits.hpp"

#include <algorithm>

#include "rules/byte_classes.hpp"
#include "rules/position_bonus.hpp"

namespace trovek::rules {
namespace {

uint16_t u16(unsigned value) { return static_cast<uint16_t>(value); }

bool gaps_fit_in_bytes(const ScoreWeights& w) {
  if (w.gap_open_penalty < w.gap_extend_penalty) return false;
  const uint64_t hop = 8 * uint64_t{w.gap_extend_penalty} + (w.gap_open_penalty - w.gap_extend_penalty);
  return hop <= 255;
}

}  // namespace

Expected<uint16_t> max_needle_len(const ScoreWeights& w) {
  // Sums are 16-bit like every score; the bonuses that apply at most once come off the top.
  const uint16_t headroom = u16(65535u - w.first_byte_bonus - w.whole_match_bonus);
  const uint16_t per_byte =
      u16(w.match_score + w.same_case_bonus + w.camel_case_bonus / 2 + w.after_delimiter_bonus / 2);
  // Also catches a sum that wraps to 0, such as 65536; the division below needs a nonzero divisor.
  if (per_byte == 0) {
    return MatchError{
        "invalid score weights: the most a needle byte can score is 0 (modulo 65536), so no "
        "needle length keeps scores within 16 bits"};
  }
  return u16(headroom / per_byte);
}

uint64_t largest_cell_sum(const ScoreWeights& w, std::string_view needle) {
  // A gaining row's best path value, for each byte the row may match (the needle byte, its twin).
  struct Gain {
    uint8_t byte = 0;
    uint64_t value = 0;
  };
  Gain previous[2];
  size_t previous_count = 0;
  uint64_t before_previous = 0;  // the best value rows above the previous one reached, or 0
  uint64_t largest = 0;
  for (const char needle_char : needle) {
    const auto c = static_cast<uint8_t>(needle_char);
    const uint8_t matching[2] = {c, case_twin(c)};
    Gain gains[2];
    const size_t count = matching[1] == c ? 1 : 2;
    for (size_t m = 0; m < count; ++m) {
      const uint8_t h = matching[m];
      const uint64_t plain = uint64_t{w.match_score} + (h == c ? w.same_case_bonus : 0);
      // Whatever byte stands before h: one of the two bonuses at most.
      const uint64_t anywhere =
          std::max<uint64_t>(is_upper(h) ? w.camel_case_bonus : 0, is_word(h) ? w.after_delimiter_bonus : 0);
      // A fresh start: at position 0, or after cells the floor set to 0; or after a row
      // that did not gain, whose value came from further up and never grew.
      uint64_t best = plain + std::max<uint64_t>(w.first_byte_bonus, anywhere);
      best = std::max(best, before_previous + plain + anywhere);
      for (size_t k = 0; k < previous_count; ++k) {
        const Gain& up = previous[k];
        // Right after the previous row's byte, which is then the byte before h.
        best = std::max(best, up.value + plain + position_bonus(w, false, h, up.byte));
        // After a left gap, whose first hop leaves a matching cell: it costs the opening.
        if (up.value > w.gap_open_penalty) best = std::max(best, up.value - w.gap_open_penalty + plain + anywhere);
      }
      gains[m] = {h, best};
      // The cell, and its sum before the mismatch penalty comes off and the case bonus goes on.
      const uint64_t same_case = h == c ? w.same_case_bonus : 0;
      largest = std::max({largest, best, best - same_case + w.mismatch_penalty});
    }
    for (size_t k = 0; k < previous_count; ++k) before_previous = std::max(before_previous, previous[k].value);
    std::copy(gains, gains + count, previous);
    previous_count = count;
  }
  return largest;
}

bool cells_fit_in_bytes(const ScoreWeights& w, std::string_view needle) {
  if (needle.empty() || needle.size() > 255 || !gaps_fit_in_bytes(w)) return false;
  return largest_cell_sum(w, needle) <= 255;
}

bool cells_fit_in_bytes(const ScoreWeights& w, size_t needle_len) {
  if (needle_len == 0 || needle_len > 255 || !gaps_fit_in_bytes(w)) return false;
  const uint64_t per_row =
      uint64_t{w.match_score} + w.same_case_bonus + std::max(w.camel_case_bonus, w.after_delimiter_bonus);
  const uint64_t highest_sum = w.first_byte_bonus + needle_len * per_row + w.mismatch_penalty;
  return highest_sum <= 255;
}

}  // namespace trovek::rules
