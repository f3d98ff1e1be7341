#include "core/split_addition.hpp"

#include <algorithm>

#include "core/fault_injection.hpp"

namespace trovek {

size_t SplitAddition::workers_for(size_t candidates, size_t threads) {
  return std::max<size_t>(1, std::min(threads, candidates / kMinWorkerCandidates));
}

SplitAddition::SplitAddition(SharedIndexPtr state, CandidateBatch batch, size_t workers)
    : state_(std::move(state)),
      batch_(std::move(batch)),
      workers_(std::max<size_t>(1, workers)),
      slice_count_((batch_.size() + kAdditionSliceCandidates - 1) / kAdditionSliceCandidates),
      slice_states_(new std::atomic<uint8_t>[slice_count_]),
      buffer_count_(std::max<size_t>(1, std::min(slice_count_, kBuffersPerWorker * workers_))),
      buffers_(new std::vector<PreparedCandidate>[buffer_count_]),
      unfinished_(workers_) {
  for (size_t s = 0; s < slice_count_; ++s) slice_states_[s].store(kFree, std::memory_order_relaxed);
}

bool SplitAddition::run_worker(size_t k) {
  if (!appender_chosen_.exchange(true, std::memory_order_relaxed)) {
    appender_.store(k, std::memory_order_relaxed);
    result_.emplace(append_all());
  } else {
    help();
  }
  return finish_worker();
}

bool SplitAddition::fail_worker(size_t k, ModuleError error) {
  // Helpers catch their own failures, so only the appender's body ends here.
  if (k == appender_.load(std::memory_order_relaxed)) result_.emplace(std::move(error));
  return finish_worker();
}

bool SplitAddition::finish_worker() {
  // acq_rel: the last one sees the appender's result.
  return unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool SplitAddition::take(size_t s) {
  uint8_t expected = kFree;
  return slice_states_[s].compare_exchange_strong(expected, kTaken, std::memory_order_acquire);
}

void SplitAddition::prepare(size_t s) {
  const size_t first = s * kAdditionSliceCandidates;
  prepare_candidates(batch_, first, std::min(batch_.size(), first + kAdditionSliceCandidates), buffer(s));
}

void SplitAddition::help() {
  for (size_t s; (s = next_slice_.fetch_add(1, std::memory_order_relaxed)) < slice_count_;) {
    // Slice s's buffer is free once the slice a ring ahead of it is appended.
    size_t appended;
    while (((appended = appended_.load(std::memory_order_acquire)) & kAppenderDone) == 0 &&
           s >= appended + buffer_count_) {
      appended_.wait(appended, std::memory_order_acquire);
    }
    if ((appended & kAppenderDone) != 0) return;
    if (!take(s)) continue;  // the appender got there first
    uint8_t outcome = kReady;
    try {
      prepare(s);
    } catch (...) {
      // The appender prepares the slice again itself; a failure there is its own.
      buffer(s).clear();
      outcome = kFailed;
    }
    slice_states_[s].store(outcome, std::memory_order_release);
    slice_states_[s].notify_one();
  }
}

Result<uint32_t> SplitAddition::append_all() {
  // However the appender stops, the helpers waiting for a free buffer stop as well.
  struct Done {
    std::atomic<size_t>& appended;
    ~Done() {
      appended.fetch_or(kAppenderDone, std::memory_order_release);
      appended.notify_all();
    }
  } done{appended_};
  WriteAccess access(*state_);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  maybe_inject_growth_fault(batch_);
  state.reserve_more(batch_.size(), batch_.text_bytes());
  uint32_t added = 0;
  for (size_t s = 0; s < slice_count_; ++s) {
    if (take(s)) {
      prepare(s);
    } else {
      uint8_t seen;
      while ((seen = slice_states_[s].load(std::memory_order_acquire)) == kTaken) slice_states_[s].wait(kTaken);
      if (seen == kFailed) prepare(s);
    }
    added += append_prepared(state, batch_, s * kAdditionSliceCandidates, buffer(s));
    buffer(s).clear();
    appended_.store(s + 1, std::memory_order_release);
    appended_.notify_all();
  }
  return added;
}

}  // namespace trovek
