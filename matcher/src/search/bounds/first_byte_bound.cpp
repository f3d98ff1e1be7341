/*
 * Sums each needle byte's largest gain once, at construction, and tabulates by byte value what
 * landing on a tail's first byte can add, so later queries are mere lookups.
 */
#include "search/bounds/first_byte_bound.hpp"

#include "rules/byte_classes.hpp"
#include "search/bounds/row_gains.hpp"

namespace trovek::search::bounds {

FirstByteBound::FirstByteBound(std::string_view needle, const ScoreWeights& w) {
  for (size_t i = 0; i < needle.size(); ++i) {
    const auto c = static_cast<uint8_t>(needle[i]);
    const RowGains gains = row_gains(c, w);
    alignment_sum_ += gains.plain + gains.alignment_bonus;
    greedy_sum_ += gains.plain + gains.greedy_bonus;
    for (uint8_t h : {c, rules::case_twin(c)}) {
      // Matching ignores case, so both forms get the surplus: first-byte bonus 8 over row bonus 5
      // stores 3.
      alignment_first_[h] = std::max(alignment_first_[h], surplus(w.first_byte_bonus, gains.alignment_bonus));
      if (i == 0) greedy_first_[h] = surplus(w.first_byte_bonus, gains.greedy_bonus);
    }
  }
  alignment_first_max_ = *std::max_element(alignment_first_.begin(), alignment_first_.end());
  greedy_first_max_ = *std::max_element(greedy_first_.begin(), greedy_first_.end());
}

}  // namespace trovek::search::bounds
