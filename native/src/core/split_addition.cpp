#include "core/split_addition.hpp"

#include <algorithm>

namespace trovek {

size_t SplitAddition::workers_for(size_t candidates, size_t threads) {
  return std::max<size_t>(1, std::min(threads, candidates / kMinWorkerCandidates));
}

SplitAddition::SplitAddition(SharedIndexPtr state, CandidateBatch batch, size_t workers)
    : state_(std::move(state)),
      batch_(std::move(batch)),
      workers_(std::max<size_t>(1, workers)),
      slice_count_((batch_.size() + kAdditionSliceCandidates - 1) / kAdditionSliceCandidates),
      slices_(new Slice[slice_count_]),
      unfinished_(workers_) {}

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

bool SplitAddition::take(Slice& slice) {
  uint8_t expected = kFree;
  return slice.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire);
}

void SplitAddition::prepare(size_t s) {
  const size_t first = s * kAdditionSliceCandidates;
  prepare_candidates(batch_, first, std::min(batch_.size(), first + kAdditionSliceCandidates), slices_[s].prepared);
}

void SplitAddition::help() {
  for (size_t s; (s = next_slice_.fetch_add(1, std::memory_order_relaxed)) < slice_count_;) {
    Slice& slice = slices_[s];
    if (!take(slice)) continue;  // the appender got there first
    uint8_t outcome = kReady;
    try {
      prepare(s);
    } catch (...) {
      // The appender prepares the slice again itself; a failure there is its own.
      slice.prepared.clear();
      outcome = kFailed;
    }
    slice.state.store(outcome, std::memory_order_release);
    slice.state.notify_one();
  }
}

Result<uint32_t> SplitAddition::append_all() {
  WriteAccess access(*state_);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  state.reserve_more(batch_.size(), batch_.text_bytes());
  uint32_t added = 0;
  for (size_t s = 0; s < slice_count_; ++s) {
    Slice& slice = slices_[s];
    if (take(slice)) {
      prepare(s);
    } else {
      uint8_t seen;
      while ((seen = slice.state.load(std::memory_order_acquire)) == kTaken) slice.state.wait(kTaken);
      if (seen == kFailed) prepare(s);
    }
    added += append_prepared(state, batch_, s * kAdditionSliceCandidates, slice.prepared);
    std::vector<PreparedCandidate>().swap(slice.prepared);
  }
  return added;
}

}  // namespace trovek
