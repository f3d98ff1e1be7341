// Refinement: a search for the best few may start from what the search for a shorter
// needle learned of each haystack, when its own needle extends that one (the earlier
// needle followed by more bytes, as when a person types one more character).
//
// The record holds, per haystack, a ceiling: a bound of the earlier needle's best cell,
// or kCannotMatch for a haystack that the earlier needle's exact filters (length floor,
// signature, prefilter) rejected, or kUnknown. Why a ceiling carries over: the rows of the
// earlier needle are the first rows of the longer one's matrix, unchanged, as long as the
// tail scored is the same. Each added row r + 1 takes its cells from row r by steps that
// never add more than match_score + same_case_bonus + the larger bonus a byte of its kind
// can earn after position 0 (every other step only subtracts), or, at position 0, starts
// afresh with match_score + same_case_bonus + first_byte_bonus. So the best cell grows to
// at most max(u + gain, fresh) per added byte. The tail is the same when both needles
// share their first byte and the earlier has two bytes or more; after a one-byte needle
// the later tail may start at a later chunk, whose first byte then earns first_byte_bonus
// that the whole haystack gave it no more than once, so the ceiling starts that much
// higher (the recurrence adds no more than a rise of its inputs).
//
// An unscored haystack's ceiling is the threshold that dropped it: its bound did not
// exceed it; or the alignment bound itself (bounds/alignment_bound.hpp), which bounds the
// best cell of any tail the later needle's prefilter may cut. The record's invariant: for every haystack, either no extension of the needle
// can match it or its ceiling is at least its best cell.
//
// With path points (path_bonus.hpp), a ceiling holds the haystack's points as well: at
// least its best cell plus its points, and it is compared with the threshold itself, not
// the threshold less the points' margin. It carries over because a haystack's points
// never grow as the needle does (every one of them asks for the needle, in order, within
// some part of the haystack, or for its first byte, which an extension keeps), and the
// steps of the cells above only add to the ceiling; a row starting afresh at position 0
// has no earlier ceiling under it, so `fresh` takes the margin on top. So a scored
// haystack records its best cell plus its points (plus the margin where the engine did
// not match it and its points were not worked out), and a dropped one the threshold at
// which its bound plus the margin fell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rules/limits.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

// How ceilings grow from one needle to an extension of it: f(u) = max(u + start + gain, fresh).
class CeilingGrowth {
 public:
  // Applies only between needles searched with a typo budget of 0 and the same weights,
  // the later extending the earlier (one needle byte or more added at its end).
  static CeilingGrowth between(std::string_view earlier, const MatcherOptions& earlier_options, std::string_view later,
                               const MatcherOptions& later_options);

  bool applies() const { return applies_; }

  // The later needle's ceiling for an earlier one of `ceiling` (neither marker).
  uint32_t grow(uint16_t ceiling) const {
    const uint32_t grown = uint32_t{ceiling} + add_;
    return grown > fresh_ ? grown : fresh_;
  }

 private:
  bool applies_ = false;
  uint32_t add_ = 0;
  uint32_t fresh_ = 0;
};

// A position of the record that a batch has not written yet; the batch's end gives it the
// threshold that dropped it (or kCannotMatch when none was known: only the exact filters
// drop anything then).
inline constexpr uint16_t kNotYetRecorded = RefinementRecord::kHighest + 1;
static_assert(kNotYetRecorded < RefinementRecord::kUnknown);

// What the list driver needs: the earlier record and this search's, both shifted so that
// they are read and written at the driver's own positions.
struct RefinementPass {
  CeilingGrowth growth;
  const uint16_t* earlier = nullptr;  // null: nothing to start from
  uint16_t* record = nullptr;         // null: nothing recorded
  uint16_t whole_match_bonus = 0;
  size_t needle_len = 0;
};

// Whether a haystack whose earlier ceiling is `ceiling` can be left out now, for a search
// that drops every score up to `threshold` (-1: none); `whole_bonus` is what the haystack
// may earn on top if it equals the needle. `next` gets the ceiling to record for it.
// Without branches: the list driver asks it of nearly every haystack, and its answer is hard
// to predict.
inline bool ceiling_settles(const CeilingGrowth& growth, uint16_t ceiling, int32_t threshold, uint32_t whole_bonus,
                            uint16_t* next) {
  const bool cannot_match = ceiling == RefinementRecord::kCannotMatch;
  const uint32_t grown = growth.grow(ceiling);
  const bool settles = (ceiling <= RefinementRecord::kHighest) & (threshold >= 0) &
                       (grown <= RefinementRecord::kHighest) & (grown + whole_bonus <= static_cast<uint32_t>(threshold));
  *next = cannot_match ? ceiling : static_cast<uint16_t>(grown);
  return cannot_match | settles;
}

// The ceiling to record for a haystack that the engine scored (its best cell, matched or
// not, with its path points), or kUnknown where the tail was not aligned (the greedy
// pass, an empty tail).
inline uint16_t scored_ceiling(size_t tail_length, uint32_t best) {
  if (tail_length == 0 || tail_length > rules::kMaxAlignedLength) return RefinementRecord::kUnknown;
  return best > RefinementRecord::kHighest ? RefinementRecord::kUnknown : static_cast<uint16_t>(best);
}

}  // namespace trovek::search
