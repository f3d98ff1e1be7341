// The best `limit` entries of one search among the searches over slices of one list that
// share a bar (trovek/shared_score_bar.hpp): what the search keeps, what it tells the bar,
// and the threshold that the bar and its own entries give it together.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/best_entries.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

class BarredBestEntries {
 public:
  // `bar` may be null (a search of its own). `by_length`: shorter haystacks win ties.
  BarredBestEntries(size_t limit, SharedScoreBar* bar, bool by_length)
      : best_(limit), bar_(bar), by_length_(by_length) {}

  // The haystacks offered next are numbered from `first_index` on.
  void begin_slice(uint64_t first_index) { slice_first_ = first_index; }

  // The highest score that cannot beat the answer, or -1 while nothing is known: the worst
  // kept score once `limit` are kept, or what the shared bar rules out for this slice. When
  // shorter haystacks win ties, an equal score may still get in (the bar's worst only says
  // that `limit` entries score at least as much).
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

  // `length`: the haystack's, which breaks ties when shorter ones go first.
  void offer(const MatchEntry& entry, uint32_t length) {
    // Not kept (an equal score may still win its tie on length).
    if (best_.full() && (by_length_ ? entry.score < best_.threshold() : entry.score <= best_.threshold())) return;
    best_.offer(entry, by_length_ ? length : 0);
    if (bar_ != nullptr) bar_->keep(entry.score, entry.index);
  }

  // The kept entries, best first.
  std::vector<MatchEntry> take() && { return std::move(best_).take_ordered(); }

 private:
  BestEntries best_;
  SharedScoreBar* bar_;
  bool by_length_;
  uint64_t slice_first_ = 0;
};

}  // namespace trovek::search
