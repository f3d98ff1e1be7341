/*
 * Computes an upper limit on alignment scores in saturating byte arithmetic. A needle and weights
 * that pass the applicability check are first packed into tables, with the needle case folded. The
 * haystack is then walked once, left to right, updating a column of cells, one per needle row,
 * from the column before. The same walk tracks whether the needle's bytes occur in order.
 */
#include "search/bounds/alignment_bound.hpp"

#include <algorithm>
#include <array>

#include "rules/byte_classes.hpp"

namespace trovek::search::bounds {
namespace {

constexpr size_t kChunk = 16;

uint8_t adds(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::min(255, a + b)); }
uint8_t subs(uint8_t a, uint8_t b) { return a > b ? static_cast<uint8_t>(a - b) : 0; }

}  // namespace

bool alignment_bound_applies(std::string_view needle, const ScoreWeights& w) {
  const uint16_t weights[] = {w.match_score,     w.same_case_bonus,  w.mismatch_penalty,
                              w.gap_extend_penalty, w.first_byte_bonus, w.camel_case_bonus,
                              w.after_delimiter_bonus, w.gap_open_penalty};
  // The length cap keeps rows 0 to n inside the fixed row arrays, and an opening penalty no
  // smaller than the extension keeps open_extra from wrapping below zero.
  return !needle.empty() && needle.size() <= kernels::kBoundLaneMaxNeedle &&
         w.gap_open_penalty >= w.gap_extend_penalty &&
         std::all_of(std::begin(weights), std::end(weights), [](uint16_t v) { return v <= 255; });
}

kernels::BoundLaneTables alignment_bound_tables(std::string_view needle, const ScoreWeights& w) {
  kernels::BoundLaneTables t{};
  t.needle_len = needle.size();
  for (size_t r = 0; r < needle.size(); ++r) t.folded[r] = rules::fold_case(static_cast<uint8_t>(needle[r]));
  // Two weights that each fit a byte may not fit when summed, so the sum is clamped: 200 + 100 is
  // stored as 255.
  t.match_same_case = static_cast<uint8_t>(std::min(255, w.match_score + w.same_case_bonus));
  t.mismatch = static_cast<uint8_t>(w.mismatch_penalty);
  t.extend = static_cast<uint8_t>(w.gap_extend_penalty);
  // Extension is charged on every gap step, so only the rest of the opening penalty is kept:
  // opening 5 and extension 1 store 4.
  t.open_extra = static_cast<uint8_t>(w.gap_open_penalty - w.gap_extend_penalty);
  t.first_byte = static_cast<uint8_t>(w.first_byte_bonus);
  t.camel_case = static_cast<uint8_t>(w.camel_case_bonus);
  t.after_delimiter = static_cast<uint8_t>(w.after_delimiter_bonus);
  return t;
}

AlignmentBound alignment_bound(const kernels::BoundLaneTables& t, std::string_view haystack) {
  const size_t n = t.needle_len;
  const size_t length = haystack.size();
  // Rounds up to whole chunks: 17 bytes give 32 positions, the last 15 read as zero.
  const size_t positions = (length + kChunk - 1) / kChunk * kChunk;
  // Per row (1..n): B at the position before, the gap arriving from further left, and the
  // cell before with its opening surcharge off where it matched. Row 0 is all zeros.
  std::array<uint8_t, kernels::kBoundLaneMaxNeedle + 1> left{}, gap{}, source{};
  std::array<bool, kernels::kBoundLaneMaxNeedle + 1> read{};  // needle[0..r) read in order so far
  read[0] = true;
  uint8_t best = 0;
  uint8_t before = 0;    // the byte before, unread at position 0
  bool opened = false;  // whether the needle's first byte came before
  for (size_t p = 0; p < positions; ++p) {
    const uint8_t byte = p < length ? static_cast<uint8_t>(haystack[p]) : 0;  // padding lanes score as 0x00
    uint8_t bonus = 0;
    if (p > 0 && rules::is_upper(byte) && rules::is_lower(before)) bonus = t.camel_case;
    if (p > 0 && rules::is_word(byte) && rules::is_delimiter(before)) bonus = t.after_delimiter;
    if (p % kChunk == 0 && !opened) bonus = std::max(bonus, t.first_byte);
    const uint8_t folded = rules::fold_case(byte);
    std::array<uint8_t, kernels::kBoundLaneMaxNeedle + 1> cells{};
    std::array<bool, kernels::kBoundLaneMaxNeedle + 1> matches{};
    bool up_matched = false;
    for (size_t r = 1; r <= n; ++r) {
      const bool match = folded == t.folded[r - 1];
      const uint8_t diagonal_in = left[r - 1];
      const uint8_t diagonal =
          match ? adds(adds(diagonal_in, t.match_same_case), bonus) : subs(diagonal_in, t.mismatch);
      uint8_t vertical = subs(cells[r - 1], t.extend);
      if (up_matched) vertical = subs(vertical, t.open_extra);
      const uint8_t own = std::max(diagonal, vertical);
      // Must run before source[r] is overwritten, as it needs the previous position's value. With
      // extension 1 and open_extra 4, a matched cell of 20 leaves source 16, then gaps of 15 and
      // 14.
      gap[r] = subs(std::max(gap[r], source[r]), t.extend);
      cells[r] = std::max(own, gap[r]);
      source[r] = match ? subs(own, t.open_extra) : own;
      up_matched = match;
      matches[r] = match;
    }
    // From the last row up, so that one byte never reads two needle bytes.
    for (size_t r = n; r >= 1 && p < length; --r) read[r] = read[r] || (read[r - 1] && matches[r]);
    best = std::max(best, cells[n]);
    // Updated after the bonus is chosen, so the chunk start holding the first match still gets
    // first_byte.
    opened = opened || (p < length && matches[1]);
    left = cells;
    before = byte;
  }
  return {best, read[n]};
}

}  // namespace trovek::search::bounds
