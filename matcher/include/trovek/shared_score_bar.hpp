// The bar that the searches over slices of one list share, on any threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace trovek {

// A score bar shared by the top-k searches over slices of one list (on any threads). It
// holds the best `limit` entries that the searches have kept between them, ranked as the
// answer ranks them (by score, equal scores by index). A haystack that ranks after the
// worst of those, (v, j), cannot be among the best `limit` of the whole list: one scoring
// below v, in any slice, and one scoring v after position j. Sharing every kept entry, not
// only each search's own worst once it is full, raises the bar as soon as the searches
// together have seen enough.
class SharedScoreBar {
 public:
  explicit SharedScoreBar(size_t limit) : limit_(limit) {}

  // v once `limit` entries are held, 0 before.
  uint16_t get() const { return static_cast<uint16_t>(worst_.load(std::memory_order_relaxed) >> 32); }

  // The highest score that no haystack at `first_index` or after can beat: v when all of
  // them come after j, else v - 1; -1 while fewer than `limit` entries are held.
  int32_t discard_at_most(uint64_t first_index) const {
    const uint64_t worst = worst_.load(std::memory_order_relaxed);
    if (worst == 0) return -1;
    const auto v = static_cast<int32_t>((worst >> 32) & UINT16_MAX);
    const uint64_t j = UINT32_MAX - (worst & UINT32_MAX);
    return first_index > j ? v : v - 1;
  }

  // Entries of the list scored before any search starts (for instance the answer of the
  // query before, scored again with this needle), so that the first slice searched already
  // prunes. Each must be a real entry of the list under the searches' needle and options:
  // the search over its slice keeps it again, and that second keep is not counted.
  void seed(const std::vector<std::pair<uint16_t, uint32_t>>& entries) {
    if (limit_ == 0) return;
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [score, index] : entries) {
      const uint64_t key = rank_key(score, index);
      seeded_.push_back(key);
      hold_locked(key);
    }
    std::sort(seeded_.begin(), seeded_.end());
  }

  // An entry that one of the searches keeps (each entry once).
  void keep(uint16_t score, uint32_t index) {
    const uint64_t key = rank_key(score, index);
    if (key <= worst_.load(std::memory_order_relaxed) || limit_ == 0) return;  // the worst only rises
    std::lock_guard<std::mutex> hold(mutex_);
    if (std::binary_search(seeded_.begin(), seeded_.end(), key)) return;  // held since the start
    hold_locked(key);
  }

 private:
  void hold_locked(uint64_t key) {
    if (best_.size() < limit_) {
      best_.push_back(key);
      std::push_heap(best_.begin(), best_.end(), std::greater<>());
    } else if (key > best_.front()) {
      std::pop_heap(best_.begin(), best_.end(), std::greater<>());
      best_.back() = key;
      std::push_heap(best_.begin(), best_.end(), std::greater<>());
    }
    if (best_.size() == limit_) worst_.store(best_.front(), std::memory_order_relaxed);
  }

  // Larger for an entry that ranks earlier; never 0, which stands for "not full".
  static uint64_t rank_key(uint16_t score, uint32_t index) {
    return uint64_t{score} << 32 | (UINT32_MAX - index) | uint64_t{1} << 48;
  }

  size_t limit_;
  std::atomic<uint64_t> worst_{0};  // rank_key() of the worst entry held, once `limit` are
  std::mutex mutex_;
  std::vector<uint64_t> best_;    // a min-heap of the best entries' keys
  std::vector<uint64_t> seeded_;  // sorted keys of the seeded entries
};

}  // namespace trovek
