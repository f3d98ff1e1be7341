// One index's state as shared between the script object and its pending tasks: the
// store behind one reader-writer lock, with a mark that is set for good when a writer
// leaves abnormally after changing the store (which may then be half-updated). What the
// script thread reads at once (len(), textsAt) each writer publishes as it leaves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/index_state.hpp"
#include "core/large_buffer.hpp"
#include "core/refinement_store.hpp"

namespace trovek {

struct SharedIndex {
  std::shared_mutex lock;
  bool poisoned = false;  // written only under the write lock
  IndexState state;
  // Published by each writer as it leaves, read without the lock: the text bytes to plan
  // work, the bytes the store holds for the host's collector. (The store publishes its
  // texts and their count itself: IndexState::publish.)
  std::atomic<size_t> published_bytes{0};
  std::atomic<size_t> published_memory{0};
  // What the host was last told the store holds, and whether it is still told (not once
  // the script object is gone); touched on the script thread only.
  int64_t reported_memory = 0;
  bool reports_memory = true;
  // The last large query's record, for the next keystroke's; behind its own lock.
  RefinementStore refinement;
  // The buffer of the last chunk of lines, kept for the next one's copy; touched on
  // the script thread only (see LineAddition).
  LargeString spare_line_bytes;
};

using SharedIndexPtr = std::shared_ptr<SharedIndex>;

// Holds the write lock. A holder that unwinds through an exception poisons the index only
// if the store changed: a failure before the first append (a growth that could not be
// had) leaves the index as it was.
class WriteAccess {
 public:
  explicit WriteAccess(SharedIndex& index)
      : index_(index),
        lock_(index.lock),
        exceptions_at_entry_(std::uncaught_exceptions()),
        changes_at_entry_(index.state.changes()) {}
  ~WriteAccess() {
    if (std::uncaught_exceptions() > exceptions_at_entry_ && index_.state.changes() != changes_at_entry_) {
      index_.poisoned = true;
    }
    index_.state.publish(index_.poisoned);
    index_.published_bytes.store(index_.state.text_bytes(), std::memory_order_relaxed);
    index_.published_memory.store(index_.state.memory_bytes(), std::memory_order_relaxed);
  }
  WriteAccess(const WriteAccess&) = delete;
  WriteAccess& operator=(const WriteAccess&) = delete;

  bool poisoned() const { return index_.poisoned; }
  IndexState& state() { return index_.state; }

 private:
  SharedIndex& index_;
  std::unique_lock<std::shared_mutex> lock_;
  int exceptions_at_entry_;
  uint64_t changes_at_entry_;
};

// Holds the read lock.
class ReadAccess {
 public:
  explicit ReadAccess(SharedIndex& index) : index_(index), lock_(index.lock) {}

  bool poisoned() const { return index_.poisoned; }
  const IndexState& state() const { return index_.state; }

 private:
  SharedIndex& index_;
  std::shared_lock<std::shared_mutex> lock_;
};

}  // namespace trovek
