// Where the list driver puts the entries it finds: all of them, or only the best
// `limit` so far, which tells the driver which haystacks it need not score.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/best_entries.hpp"
#include "search/score_bound.hpp"
#include "trovek/matcher.hpp"

namespace trovek::one_shot {

// The heap is for keeping few of many; above this many the driver collects and orders all.
inline constexpr size_t kMaxTopLimit = 1024;

// Entries for a needle that cannot fail to match: every haystack, score 0, list order.
inline std::vector<MatchEntry> match_everything(size_t count, uint64_t index_offset) {
  std::vector<MatchEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) entries.push_back({static_cast<uint32_t>(index_offset + i), 0, false});
  return entries;
}

// Where the driver puts its entries: every one of them, ordered at the end when asked.
class AllEntries {
 public:
  static constexpr bool kBounded = false;

  AllEntries(size_t count, bool sort, Tiebreak tiebreak = Tiebreak::Index)
      : sort_(sort), by_length_(sort && tiebreak == Tiebreak::Length) {
    entries_.reserve(std::min<size_t>(count, 1024));
  }
  void offer(const MatchEntry& entry, uint32_t length = 0) {
    entries_.push_back(entry);
    if (by_length_) lengths_.push_back(length);
  }
  std::vector<MatchEntry> take() && {
    if (by_length_) return std::move(*this).take_by_length();
    if (sort_) sort::sort_entries(entries_);
    return std::move(entries_);
  }

 private:
  // Offered in list order, so a stable sort on (score, length) leaves ties by index.
  std::vector<MatchEntry> take_by_length() && {
    std::vector<RankedEntry> ranked(entries_.size());
    for (size_t k = 0; k < entries_.size(); ++k) ranked[k] = {entries_[k], lengths_[k]};
    std::stable_sort(ranked.begin(), ranked.end(), ranks_before);
    for (size_t k = 0; k < ranked.size(); ++k) entries_[k] = ranked[k].entry;
    return std::move(entries_);
  }

  bool sort_;
  bool by_length_;
  std::vector<MatchEntry> entries_;
  std::vector<uint32_t> lengths_;  // the haystacks' lengths, when they break ties
};

// Only the best `limit` so far, which lets the driver skip every haystack whose score
// bound cannot beat the worst of them (the argument is in score_bound.hpp; an equal
// score does not beat it, see BestEntries::threshold). The threshold only rises, so a
// skipped haystack ranks below the final answer as well.
class TopEntries {
 public:
  static constexpr bool kBounded = true;

  // `scoring_in_bytes`: the engine scores this needle in byte cells, which cost about what
  // reading the slice for the bound does, so the bound does not read slices.
  // `margin`: the most that is added to an engine score after the engine (path points),
  // which every bound gives up on the threshold.
  TopEntries(size_t limit, const ScoreBound& bound, size_t needle_len, SharedScoreBar* bar, bool scoring_in_bytes,
             uint32_t margin = 0, Tiebreak tiebreak = Tiebreak::Index)
      : best_(limit), bound_(bound), needle_len_(needle_len), bar_(bar),
        read_slices_(bound.reads_bytes() && !scoring_in_bytes), margin_(margin),
        by_length_(tiebreak == Tiebreak::Length) {}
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
    return bound_.any_slice(haystack.size()) <= static_cast<uint64_t>(threshold);
  }
  // Whether the haystack's summary, read with the slice the prefilter cut, settles it at
  // `signed_threshold` (as skip_slice()).
  bool skip_cut_slice(std::string_view haystack, const CandidateSummary& summary, std::string_view slice, bool exact,
                      int32_t signed_threshold) const {
    return signed_threshold >= 0 && bound_.summary_settles_slice(haystack.size(), summary, slice, exact,
                                                                  static_cast<uint16_t>(signed_threshold));
  }
  // Whether the slice's bound is at most `signed_threshold`, which discard_at_most() gave a
  // moment before (the threshold only rises, so an earlier one drops no more).
  bool skip_slice(std::string_view slice, bool exact, int32_t signed_threshold) {
    if (signed_threshold < 0) return false;
    const auto threshold = static_cast<uint16_t>(signed_threshold);
    if (bound_.first_byte_settles(slice, exact, threshold)) return true;
    if (!read_slices_) return false;
    // Reading the slice costs a pass over its bytes, repaid only when it saves enough
    // scoring, which grows with needle length times slice blocks. It runs on a credit
    // counted in slice bytes: each read costs its length, each skip earns the scoring
    // it saved, and the slices scored unread earn a little back, so that it is tried
    // again as the threshold rises.
    if (credit_ <= 0) {
      credit_ += static_cast<int64_t>(slice.size() / kUnreadShare) + 1;
      return false;
    }
    credit_ -= static_cast<int64_t>(slice.size());
    const bool skip = bound_.bytes_settle(slice, exact, threshold);
    if (skip) {
      const size_t blocks = (slice.size() + 15) / 16;
      credit_ = std::min(credit_ + kScoringFixed + kScoringPerRowBlock * static_cast<int64_t>(needle_len_ * blocks),
                         kMaxCredit);
    }
    return skip;
  }
  // `length`: the haystack's, which breaks ties under Tiebreak::Length.
  void offer(const MatchEntry& entry, uint32_t length = 0) {
    // Not kept (an equal score may still win its tie on length).
    if (best_.full() && (by_length_ ? entry.score < best_.threshold() : entry.score <= best_.threshold())) return;
    best_.offer(entry, by_length_ ? length : 0);
    if (bar_ != nullptr) bar_->keep(entry.score, entry.index);
  }
  std::vector<MatchEntry> take() && { return std::move(best_).take_ordered(); }
  // The highest engine score (with the whole-match bonus) that offer() would drop right
  // now whatever is added after the engine (-1: none).
  int32_t discard_at_most() const {
    const int32_t threshold = this->threshold();
    return threshold < 0 ? -1 : std::max<int32_t>(-1, threshold - static_cast<int32_t>(margin_));
  }
  const ScoreBound& bound() const { return bound_; }
  // The haystacks offered next are numbered from `first_index` on.
  void begin_slice(uint64_t first_index) { slice_first_ = first_index; }

 private:
  // The highest score that cannot beat the answer, or -1 while nothing is known: the
  // worst kept score once `limit` are kept, or what the shared bar rules out for this slice.
  // When shorter haystacks win ties, an equal score may still get in (the bar's worst
  // only says that `limit` entries score at least as much).
  int32_t threshold() const {
    if (by_length_) {
      int32_t threshold = best_.full() ? int32_t{best_.threshold()} - 1 : -1;
      if (bar_ != nullptr) threshold = std::max<int32_t>(threshold, int32_t{bar_->get()} - 1);
      return threshold;
    }
    int32_t threshold = best_.full() ? best_.threshold() : -1;
    if (bar_ != nullptr) threshold = std::max<int32_t>(threshold, bar_->discard_at_most(slice_first_));
    return threshold;
  }

  // What a scoring costs, in bytes read by the bound: a fixed part for the call and the
  // alignment walk, and a part per needle byte and 16-byte block (chosen by measuring
  // the corpora's queries).
  static constexpr int64_t kScoringFixed = 20;
  static constexpr int64_t kScoringPerRowBlock = 4;
  static constexpr int64_t kMaxCredit = 16384;
  static constexpr size_t kUnreadShare = 16;

  BestEntries best_;
  const ScoreBound& bound_;
  size_t needle_len_;
  SharedScoreBar* bar_;
  uint64_t slice_first_ = 0;
  bool read_slices_;
  uint32_t margin_;
  bool by_length_;
  int64_t credit_ = kMaxCredit / 4;
  PlaneRule plane_rule_;
  int32_t plane_rule_threshold_ = -1;  // the rule for -1 keeps everything
};

}  // namespace trovek::one_shot
