// Where the list driver puts the entries of a search that keeps every match: all of them,
// ordered at the end when asked; and the answer of a needle that matches everything.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/best_entries.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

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

}  // namespace trovek::search
