// One index's state as shared between the script object and its pending tasks: the
// store behind one reader-writer lock, with a mark that is set for good when a writer
// leaves abnormally (the store may then be half-updated).
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "core/index_state.hpp"

namespace trovek {

struct SharedIndex {
  std::shared_mutex lock;
  bool poisoned = false;  // written only under the write lock
  IndexState state;
  // Text bytes published after each batch; read without the lock to plan work.
  std::atomic<size_t> published_bytes{0};
};

using SharedIndexPtr = std::shared_ptr<SharedIndex>;

// Holds the write lock; poisons the index if the holder unwinds through an exception.
class WriteAccess {
 public:
  explicit WriteAccess(SharedIndex& index)
      : index_(index), lock_(index.lock), exceptions_at_entry_(std::uncaught_exceptions()) {}
  ~WriteAccess() {
    if (std::uncaught_exceptions() > exceptions_at_entry_) index_.poisoned = true;
    index_.published_bytes.store(index_.state.text_bytes(), std::memory_order_relaxed);
  }
  WriteAccess(const WriteAccess&) = delete;
  WriteAccess& operator=(const WriteAccess&) = delete;

  bool poisoned() const { return index_.poisoned; }
  IndexState& state() { return index_.state; }

 private:
  SharedIndex& index_;
  std::unique_lock<std::shared_mutex> lock_;
  int exceptions_at_entry_;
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
