#include "search/bounds/plane_bound.hpp"

#include <algorithm>
#include <span>

#include "search/bounds/row_gains.hpp"

namespace trovek::search::bounds {

PlaneBound::PlaneBound(const SummaryBound& summary, size_t needle_len, uint16_t whole_match_bonus)
    : needle_len_(needle_len), whole_match_bonus_(whole_match_bonus) {
  if (needle_len > kMaxReadNeedle) return;
  reads_ = true;
  first_rows_ = summary.first_rows();
  for (size_t bit = 0; bit < 32; ++bit) first_gain_by_bit_[bit] = summary.first_gain(bit);
  for (const SummaryRow& row : summary.rows()) {
    const int32_t no_word_start = std::max(row.net[0], row.net[4]);  // neither after a delimiter nor on a hump
    const int64_t best_net = std::max<int64_t>(0, *std::max_element(std::begin(row.net), std::end(row.net)));
    base_ += no_word_start;
    word_start_gain_[static_cast<size_t>(__builtin_ctz(row.byte_mask))] += best_net - no_word_start;
  }
  base_ += static_cast<int64_t>(summary.plain_sum());
}

PlaneRule PlaneBound::rule(uint16_t threshold) const {
  if (!reads_) return {};
  using Planes = SignaturePlanes;
  uint8_t planes[32];
  int64_t gains[32];
  size_t count = 0;
  int64_t all_gains = 0;
  for (size_t bit = 0; bit < 32; ++bit) {
    if (word_start_gain_[bit] <= 0) continue;
    planes[count] = static_cast<uint8_t>(Planes::kWordStartPlane + bit);
    gains[count++] = word_start_gain_[bit];
    all_gains += word_start_gain_[bit];
  }
  const std::span<const uint8_t> word_starts(planes, count);
  const std::span<const int64_t> word_start_gains(gains, count);
  // Haystacks as long as the needle may earn the whole-match bonus: the length plane keeps
  // them where the planes know that length; otherwise every haystack is granted it.
  const bool length_known = needle_len_ <= Planes::kMaxPlaneLength;
  const int64_t need = int64_t{threshold} - base_ - static_cast<int64_t>(length_known ? 0 : whole_match_bonus_);
  if (need < 0) return {};  // a haystack with no word start may reach the threshold
  PlaneRule rule = PlaneRule::keeping_nothing();
  // One case with no first-byte term (no chunk opens with a byte that earns one), then one
  // per byte that does, for the haystacks that open a chunk with it.
  if (!rule.add_weight_clauses({}, word_starts, word_start_gains, need)) return {};
  int64_t best_first = 0;
  const uint32_t first_rows = first_rows_;
  for (uint32_t left = first_rows; left != 0; left &= left - 1) {
    const auto bit = static_cast<size_t>(__builtin_ctz(left));
    const auto opener = static_cast<uint8_t>(Planes::kChunkStartPlane + bit);
    const int64_t first_gain = first_gain_by_bit_[bit];
    best_first = std::max(best_first, first_gain);
    if (rule.add_weight_clauses({&opener, 1}, word_starts, word_start_gains, need - first_gain)) continue;
    if (!rule.add_clause({opener})) return {};  // the same clause without its word starts keeps more
  }
  // Every summarized haystack may go, but not those the summary says nothing of, whose
  // chunk-start planes are all set.
  if (rule.clauses() == 0) {
    if (first_rows == 0) return {};
    if (!rule.add_clause({static_cast<uint8_t>(Planes::kChunkStartPlane + __builtin_ctz(first_rows))})) return {};
  }
  const auto whole = static_cast<int64_t>(whole_match_bonus_);
  if (length_known && base_ + all_gains + best_first + whole > threshold &&
      !rule.add_clause({static_cast<uint8_t>(Planes::kLengthPlane + needle_len_)})) {
    return {};
  }
  return rule;
}

}  // namespace trovek::search::bounds
