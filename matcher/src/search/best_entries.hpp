// The best `limit` entries seen so far, for entries offered in ascending index order:
// a heap whose front is the worst kept entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::search {

// An entry with what breaks its ties: the haystack's length when shorter ones go first
// (Tiebreak::Length), 0 otherwise, so that equal scores fall back to the index.
struct RankedEntry {
  MatchEntry entry;
  uint32_t tie = 0;
};

// The order of the results: descending score, equal scores by ascending tie, then index.
constexpr bool ranks_before(const RankedEntry& a, const RankedEntry& b) {
  if (a.entry.score != b.entry.score) return a.entry.score > b.entry.score;
  return a.tie != b.tie ? a.tie < b.tie : a.entry.index < b.entry.index;
}

class BestEntries {
 public:
  explicit BestEntries(size_t limit) : limit_(limit) { heap_.reserve(limit); }

  bool full() const { return heap_.size() == limit_; }

  // The worst kept score once full. With ties all 0, an entry offered later has a larger
  // index, so at an equal score it ranks below every kept entry: only a higher score gets in.
  uint16_t threshold() const { return heap_.front().entry.score; }

  void offer(const MatchEntry& entry, uint32_t tie = 0) {
    const RankedEntry ranked{entry, tie};
    if (!full()) {
      heap_.push_back(ranked);
      std::push_heap(heap_.begin(), heap_.end(), ranks_before);
    } else if (ranks_before(ranked, heap_.front())) {
      std::pop_heap(heap_.begin(), heap_.end(), ranks_before);
      heap_.back() = ranked;
      std::push_heap(heap_.begin(), heap_.end(), ranks_before);
    }
  }

  // The kept entries, best first.
  std::vector<MatchEntry> take_ordered() && {
    std::sort_heap(heap_.begin(), heap_.end(), ranks_before);
    std::vector<MatchEntry> entries;
    entries.reserve(heap_.size());
    for (const RankedEntry& ranked : heap_) entries.push_back(ranked.entry);
    return entries;
  }

 private:
  size_t limit_;
  std::vector<RankedEntry> heap_;
};

}  // namespace trovek::search
