/*
 * Sets up the partial bounds for one needle and combines them into the bound of a single tail.
 */
#include "search/score_bound.hpp"

#include "search/bounds/row_gains.hpp"

namespace trovek::search {

// planes_ is built from summary_, so summary_ must stay declared before it.
ScoreBound::ScoreBound(std::string_view needle, const ScoreWeights& weights)
    : needle_len_(needle.size()),
      whole_match_bonus_(weights.whole_match_bonus),
      reads_bytes_(needle.size() <= bounds::kMaxReadNeedle),
      first_byte_(needle, weights),
      tail_bytes_(needle, weights, bounds::break_cost(needle, weights)),
      summary_(needle, weights, bounds::break_cost(needle, weights)),
      planes_(summary_, needle.size(), weights.whole_match_bonus) {}

uint64_t ScoreBound::tail(std::string_view tail, bool exact) const {
  if (tail.size() > rules::kMaxAlignedLength) return first_byte_.greedy(tail) + whole(exact);
  // No sum can exceed this limit, so the bound is not cut short.
  return alignment_by_bytes(tail, UINT64_MAX) + whole(exact);
}

}  // namespace trovek::search
