// The best `limit` entries seen so far, for entries offered in ascending index order:
// a heap whose front is the worst kept entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::one_shot {

// The order of the results: descending score, equal scores by ascending index.
constexpr bool ranks_before(const MatchEntry& a, const MatchEntry& b) {
  return a.score != b.score ? a.score > b.score : a.index < b.index;
}

class BestEntries {
 public:
  explicit BestEntries(size_t limit) : limit_(limit) { heap_.reserve(limit); }

  bool full() const { return heap_.size() == limit_; }

  // The worst kept score once full. An entry offered later has a larger index, so at
  // an equal score it ranks below every kept entry: only a higher score gets in.
  uint16_t threshold() const { return heap_.front().score; }

  void offer(const MatchEntry& entry) {
    if (!full()) {
      heap_.push_back(entry);
      std::push_heap(heap_.begin(), heap_.end(), ranks_before);
    } else if (entry.score > threshold()) {
      std::pop_heap(heap_.begin(), heap_.end(), ranks_before);
      heap_.back() = entry;
      std::push_heap(heap_.begin(), heap_.end(), ranks_before);
    }
  }

  // The kept entries, best first.
  std::vector<MatchEntry> take_ordered() && {
    std::sort_heap(heap_.begin(), heap_.end(), ranks_before);
    return std::move(heap_);
  }

 private:
  size_t limit_;
  std::vector<MatchEntry> heap_;
};

}  // namespace trovek::one_shot
