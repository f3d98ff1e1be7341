/*
 * Turns score weights into needle-length limits: one function divides what 16 bits leave after the
 * one-time bonuses by a per-byte maximum, the other tests a given length against 8 bits.
 */
#include "rules/limits.hpp"

#include <algorithm>

namespace trovek::rules {
namespace {

uint16_t u16(unsigned value) { return static_cast<uint16_t>(value); }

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

bool cells_fit_in_bytes(const ScoreWeights& w, size_t needle_len) {
  // Capping the length at 255 also keeps the product below far from 64-bit overflow.
  if (needle_len == 0 || needle_len > 255 || w.gap_open_penalty < w.gap_extend_penalty) return false;
  // Opening 5 and extension 1 give 8 + 4 = 12; an extension above 31 always exceeds 255.
  const uint64_t hop = 8 * uint64_t{w.gap_extend_penalty} + (w.gap_open_penalty - w.gap_extend_penalty);
  const uint64_t per_row =
      uint64_t{w.match_score} + w.same_case_bonus + std::max(w.camel_case_bonus, w.after_delimiter_bonus);
  const uint64_t highest_sum = w.first_byte_bonus + needle_len * per_row + w.mismatch_penalty;
  return hop <= 255 && highest_sum <= 255;
}

}  // namespace trovek::rules
