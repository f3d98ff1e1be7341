// Where the list driver puts the entries of a search for the best few: only the best
// `limit` so far, which tells the driver which haystacks it need not score (the other
// sink, which keeps every entry, is in all_entries.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/all_entries.hpp"
#include "search/barred_best_entries.hpp"
#include "search/score_bound.hpp"
#include "search/tail_reading_policy.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

// The heap is for keeping few of many; above this many the driver collects and orders all.
inline constexpr size_t kMaxTopLimit = 1024;

// Only the best `limit` so far, which lets the driver skip every haystack whose score
// bound cannot beat the worst of them (the argument is in score_bound.hpp; an equal
// score does not beat it, see BestEntries::threshold). The threshold only rises, so a
// skipped haystack ranks below the final answer as well.
class TopEntries {
 public:
  static constexpr bool kBounded = true;

  // `scoring_in_bytes`: the engine scores this needle in byte cells, which cost about what
  // reading the tail for the bound does, so the bound does not read tails.
  // `margin`: the most that is added to an engine score after the engine (path points),
  // which every bound gives up on the threshold.
  TopEntries(size_t limit, const ScoreBound& bound, size_t needle_len, SharedScoreBar* bar, bool scoring_in_bytes,
             uint32_t margin = 0, Tiebreak tiebreak = Tiebreak::Index)
      : best_(limit, bar, tiebreak == Tiebreak::Length),
        bound_(bound),
        read_tails_(bound.reads_bytes() && !scoring_in_bytes),
        reading_(needle_len),
        margin_(margin) {}
  // The rule for the current threshold, built again only when the threshold has risen.
  const PlaneRule& plane_rule() {
    const int32_t threshold = discard_at_most();
    if (threshold != plane_rule_threshold_) {
      plane_rule_ = threshold < 0 ? PlaneRule{} : bound_.plane_rule(static_cast<uint16_t>(threshold));
      plane_rule_threshold_ = threshold;
    }
    return plane_rule_;
  }
  // `summary` may be null.
  bool skip_before_prefilter(std::string_view haystack, const CandidateSummary* summary) const {
    const int32_t threshold = discard_at_most();
    if (threshold < 0) return false;
    if (summary != nullptr) return bound_.summary_settles(haystack.size(), *summary, static_cast<uint16_t>(threshold));
    return bound_.any_tail(haystack.size()) <= static_cast<uint64_t>(threshold);
  }
  // Whether the haystack's summary, read with the tail the prefilter cut, settles it at
  // `signed_threshold` (as skip_tail()).
  bool skip_tail_by_summary(std::string_view haystack, const CandidateSummary& summary, std::string_view tail,
                            bool exact, int32_t signed_threshold) const {
    return signed_threshold >= 0 &&
           bound_.summary_settles_tail(haystack.size(), summary, tail, exact, static_cast<uint16_t>(signed_threshold));
  }
  // Whether the tail's bound is at most `signed_threshold`, which discard_at_most() gave a
  // moment before (the threshold only rises, so an earlier one drops no more).
  bool skip_tail(std::string_view tail, bool exact, int32_t signed_threshold) {
    if (signed_threshold < 0) return false;
    const auto threshold = static_cast<uint16_t>(signed_threshold);
    if (bound_.first_byte_settles(tail, exact, threshold)) return true;
    if (!read_tails_ || !reading_.reads(tail.size())) return false;
    const bool skip = bound_.bytes_settle(tail, exact, threshold);
    if (skip) reading_.skipped(tail.size());
    return skip;
  }
  // `length`: the haystack's, which breaks ties under Tiebreak::Length.
  void offer(const MatchEntry& entry, uint32_t length = 0) { best_.offer(entry, length); }
  std::vector<MatchEntry> take() && { return std::move(best_).take(); }
  // The highest engine score (with the whole-match bonus) that offer() would drop right
  // now whatever is added after the engine (-1: none).
  int32_t discard_at_most() const { return discard_at_most_with(margin_); }
  // The same for a haystack whose points after the engine are known to be `points` (at
  // most the margin): its own share of the threshold, which drops more than the margin's.
  int32_t discard_at_most_with(uint32_t points) const {
    const int32_t threshold = best_.threshold();
    return threshold < 0 ? -1 : std::max<int32_t>(-1, threshold - static_cast<int32_t>(points));
  }
  const ScoreBound& bound() const { return bound_; }
  // The haystacks offered next are numbered from `first_index` on.
  void begin_slice(uint64_t first_index) { best_.begin_slice(first_index); }

 private:
  BarredBestEntries best_;
  const ScoreBound& bound_;
  bool read_tails_;
  TailReadingPolicy reading_;
  uint32_t margin_;
  PlaneRule plane_rule_;
  int32_t plane_rule_threshold_ = -1;  // the rule for -1 keeps everything
};

}  // namespace trovek::search
