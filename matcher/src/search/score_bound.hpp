// An upper bound of the score the list driver gives a haystack, cheap enough to test
// before scoring it, so that a search for the best few entries can skip the haystacks
// that cannot reach them. It combines the bounds of bounds/, each of which states why it
// holds: what a row can gain and a break costs (row_gains.hpp), (a) from a tail's length
// and first byte (first_byte_bound.hpp), (b) from its bytes (tail_bytes_bound.hpp), (c)
// from a haystack's summary (summary_bound.hpp, and summary_screen.hpp for eight at once),
// and the planes' rule drawn from (c) (plane_bound.hpp). The whole-match bonus comes on
// top for a haystack as long as the needle.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rules/limits.hpp"
#include "search/bounds/first_byte_bound.hpp"
#include "search/bounds/plane_bound.hpp"
#include "search/bounds/summary_bound.hpp"
#include "search/bounds/tail_bytes_bound.hpp"
#include "search/plane_rule.hpp"
#include "search/summary_screen.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

class ScoreBound {
 public:
  ScoreBound(std::string_view needle, const ScoreWeights& weights);

  // Bound for any tail the prefilter may cut from a haystack of this length (the
  // checks that run for every haystack are inline).
  uint64_t any_tail(size_t haystack_length) const {
    return first_byte_.any_tail(haystack_length) + whole(haystack_length == needle_len_);
  }

  // The same, tightened by the haystack's summary ((c)).
  uint64_t any_tail(size_t haystack_length, const CandidateSummary& summary) const {
    const uint64_t loose = any_tail(haystack_length);
    if (haystack_length > rules::kMaxAlignedLength || !reads_bytes_) return loose;
    return std::min(loose, summary_.any_chunk(summary) + whole(haystack_length == needle_len_));
  }

  // any_tail(haystack_length, summary) <= threshold, trying first a bound that needs
  // only the summary's chunk starts (most haystacks are settled there).
  bool summary_settles(size_t haystack_length, const CandidateSummary& summary, uint16_t threshold) const {
    if (any_tail(haystack_length) <= threshold) return true;
    if (!summary_applies(haystack_length)) return false;
    const uint64_t whole_bonus = this->whole_bonus(haystack_length);
    return summary_.quick(summary) + whole_bonus <= threshold || summary_.any_chunk(summary) + whole_bonus <= threshold;
  }
  // The summary's bound once the prefilter has cut the tail: only a row whose byte is the
  // tail's first byte can land there for first_byte_bonus, where the summary alone lets a
  // row land on the first byte of any chunk. Whether it is at most `threshold`.
  bool summary_settles_tail(size_t haystack_length, const CandidateSummary& summary, std::string_view tail, bool exact,
                            uint16_t threshold) const {
    if (!summary_applies(haystack_length) || tail.empty()) return false;
    return summary_.at(summary, static_cast<uint8_t>(tail[0])) + whole(exact) <= threshold;
  }
  // (c) of many haystacks at once (when enabled()), for those that neither the length
  // settles nor the whole-match bonus keeps.
  const SummaryScreen& summary_screen() const { return summary_.screen(); }
  // Whether summary_settles() reads the summary of a haystack of this length at all.
  bool summary_applies(size_t haystack_length) const {
    return haystack_length <= rules::kMaxAlignedLength && reads_bytes_;
  }
  // The whole-match bonus a haystack of this length may earn.
  uint16_t whole_bonus(size_t haystack_length) const {
    return static_cast<uint16_t>(whole(haystack_length == needle_len_));
  }

  // What the bit planes may drop at this threshold (plane_bound.hpp): only haystacks that
  // summary_settles() drops as well.
  PlaneRule plane_rule(uint16_t threshold) const { return planes_.rule(threshold); }

  // Bound for the tail that the engine scores; `exact` as the driver decides it.
  uint64_t tail(std::string_view tail, bool exact) const;

  // tail(...) <= threshold, reading the tail's bytes only when its first byte does
  // not settle it.
  bool tail_at_most(std::string_view tail, bool exact, uint16_t threshold) const {
    return first_byte_settles(tail, exact, threshold) || bytes_settle(tail, exact, threshold);
  }

  // The two halves of tail_at_most: from the tail's length and first byte alone, and
  // from all of its bytes (the costlier test, which a caller may leave out when it does
  // not pay).
  bool first_byte_settles(std::string_view tail, bool exact, uint16_t threshold) const {
    return first_byte_.tail(tail) + whole(exact) <= threshold;
  }
  bool bytes_settle(std::string_view tail, bool exact, uint16_t threshold) const {
    if (tail.size() > rules::kMaxAlignedLength || !reads_bytes_ || whole(exact) > threshold) {
      return first_byte_settles(tail, exact, threshold);
    }
    const uint64_t room = threshold - whole(exact);  // the engine's share of the threshold
    return alignment_by_bytes(tail, room) <= room;
  }
  bool reads_bytes() const { return reads_bytes_; }

 private:
  // The bound from the tail's bytes, or some value above `stop_above` once it is
  // known to exceed it.
  uint64_t alignment_by_bytes(std::string_view tail, uint64_t stop_above) const {
    const uint64_t by_first_byte = first_byte_.alignment(tail);
    if (tail.empty() || !reads_bytes_) return by_first_byte;
    return tail_bytes_.read(tail, by_first_byte, stop_above);
  }
  uint64_t whole(bool exact) const { return exact ? whole_match_bonus_ : 0; }

  size_t needle_len_;
  uint64_t whole_match_bonus_;
  bool reads_bytes_;  // the needle's tails and summaries are read (needles of up to 64 bytes)
  bounds::FirstByteBound first_byte_;
  bounds::TailBytesBound tail_bytes_;
  bounds::SummaryBound summary_;
  bounds::PlaneBound planes_;
};

}  // namespace trovek::search
