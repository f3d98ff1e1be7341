// One large addition run by several workers at once, on several worker threads. What a
// candidate needs before it meets the store (trimmed text, key hash, signature, summary)
// depends on the candidate alone, so the batch is cut into slices that any worker may
// prepare, without the lock. The first worker to run becomes the appender: it takes the
// write lock and appends the slices in order, each once it is prepared, preparing any
// slice nobody has taken yet itself, so it never waits for a worker that has not
// started. The others prepare a bounded number of slices ahead of it, into a ring of
// buffers, so that the prepared records of a huge batch never take its size in memory
// (freed, they would stay with the allocator of the thread that made them). The answer,
// the store and the poisoning rules equal add_candidates'.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/add_candidates.hpp"

namespace trovek {

class SplitAddition {
 public:
  // Candidates per worker below which a second worker costs more than it saves.
  static constexpr size_t kMinWorkerCandidates = 4 * kAdditionSliceCandidates;

  // How many workers an addition of `candidates` should use, at most `threads`.
  static size_t workers_for(size_t candidates, size_t threads);

  SplitAddition(SharedIndexPtr state, CandidateBatch batch, size_t workers);

  size_t workers() const { return workers_; }
  SharedIndex& index() const { return *state_; }

  // Runs worker k, on any thread, each k once. Returns true for the call that finished
  // last; result() is then ready. An exception leaves it only from the appender, before
  // the worker is counted as finished, so the caller reports it with fail_worker(k).
  bool run_worker(size_t k);

  // Records a failure that escaped worker k's body, or a worker that never ran: that
  // one only leaves its share of the preparing to the others.
  bool fail_worker(size_t k, ModuleError error);

  Result<uint32_t>& result() { return *result_; }

 private:
  enum SliceState : uint8_t { kFree, kTaken, kReady, kFailed };
  // Slices that may be prepared and not yet appended, per worker. With fewer, a helper
  // asleep at the ring's edge wakes too late and the appender waits for it (on the
  // identifiers, 2 per worker cost 15 ms of a 60 ms addition; 8 cost nothing and hold at
  // most 32 slices, about 6 MB).
  static constexpr size_t kBuffersPerWorker = 8;
  // Set in appended_ when the appender has stopped, normally or not: helpers stop too.
  static constexpr size_t kAppenderDone = size_t{1} << (sizeof(size_t) * 8 - 1);

  Result<uint32_t> append_all();
  void help();
  bool take(size_t s);
  void prepare(size_t s);
  std::vector<PreparedCandidate>& buffer(size_t s) { return buffers_[s % buffer_count_]; }
  bool finish_worker();

  SharedIndexPtr state_;
  CandidateBatch batch_;
  size_t workers_;
  size_t slice_count_;
  std::unique_ptr<std::atomic<uint8_t>[]> slice_states_;
  size_t buffer_count_;
  std::unique_ptr<std::vector<PreparedCandidate>[]> buffers_;  // slice s in buffer s % count
  std::atomic<size_t> appended_{0};                            // slices appended, and kAppenderDone
  std::atomic<size_t> next_slice_{0};                          // where helpers look for a free slice
  std::atomic<bool> appender_chosen_{false};
  std::atomic<size_t> appender_{SIZE_MAX};
  std::optional<Result<uint32_t>> result_;
  std::atomic<size_t> unfinished_;
};

}  // namespace trovek
