// The bound the bit planes test, 64 haystacks to a few ANDs, before anything of a haystack
// is read: (c) of summary_bound.hpp with every needle bigram taken as present and only what
// the planes hold of the summary, which byte bits start a word (after a delimiter or on a
// hump), which open a chunk, and whether the haystack is as long as the needle. Each row
// gains its best net with its byte at no word start, and at most what its byte bit adds
// where that bit starts a word; the first-byte term is (c)'s for a row whose byte bit opens
// a chunk. Every haystack of at most 512 bytes this leaves at or below a threshold is one
// that (c) leaves there too, so the rule drops only what the summary would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "search/bounds/summary_bound.hpp"
#include "search/plane_rule.hpp"

namespace trovek::search::bounds {

class PlaneBound {
 public:
  PlaneBound(const SummaryBound& summary, size_t needle_len, uint16_t whole_match_bonus);

  // The rule that keeps every haystack this bound leaves above `threshold` (one that keeps
  // everything when the rule would not fit, or the needle's summaries are not read).
  PlaneRule rule(uint16_t threshold) const;

 private:
  size_t needle_len_;
  uint64_t whole_match_bonus_;
  bool reads_ = false;
  // The plain sum and every row's best net with its byte at no word start, and what the
  // rows of each byte bit gain beyond that where it starts a word.
  int64_t base_ = 0;
  std::array<int64_t, 32> word_start_gain_{};
  // The byte bits of the rows that earn a first-byte term, and the best term of each.
  uint32_t first_rows_ = 0;
  std::array<uint16_t, 32> first_gain_by_bit_{};
};

}  // namespace trovek::search::bounds
