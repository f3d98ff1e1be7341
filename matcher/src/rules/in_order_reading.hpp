// What a match under a typo budget asks of the haystack, in one place: a match under a budget
// of k misses at most k needle bytes from the haystack's best in-order reading, that is
// n - LCS(needle, haystack) <= k, where a haystack byte reads as a needle byte when it is that
// byte or its case twin (case_twin, as the alignment's match flags have it). With k = 0 the
// haystack holds the whole needle in order.
//
// The typo walk follows the alignment's cells, and the left-gap scan charges a gap's opening
// by the lane it reads at each doubling step, which can leave a cell above all three of its
// neighbours; the walk then steps diagonally across a haystack byte that is not the needle's
// without counting a typo. This test is what keeps the walk's verdict to the rule, and what
// lets the prefilter drop long needles by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace trovek::rules {

class InOrderReading {
 public:
  InOrderReading() = default;  // the empty needle: nothing can be missing
  explicit InOrderReading(std::string_view needle);

  size_t needle_len() const { return needle_len_; }

  // Needle bytes missing from the best in-order reading of the haystack: n - LCS.
  size_t missing(const uint8_t* haystack, size_t length) const;
  // Whether missing(haystack) <= budget.
  bool misses_at_most(const uint8_t* haystack, size_t length, size_t budget) const;

 private:
  size_t count_missing(const uint8_t* haystack, size_t length, size_t give_up_above) const;
  size_t ones(const uint64_t* v) const;

  size_t needle_len_ = 0;
  size_t words_ = 0;
  // For each byte value, words_ words: bit i is set where the byte reads as needle byte i.
  std::vector<uint64_t> reads_as_;
};

}  // namespace trovek::rules
