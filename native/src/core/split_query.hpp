// One query over a large index run by several workers at once, on several worker threads.
// The candidates are cut into slices of about equal text bytes, more than there are
// workers; each worker takes the next free slice until none is left, so that a stretch
// of costly candidates holds up no worker while the others idle. The first worker to run
// fixes the candidate count under its lock, so every worker sees the same state (the
// store only grows: the first n candidates never change); the last to finish merges.
// The answer equals run_query's. A query over many candidates starts from the record of
// the one before when its needle extends that one's, and leaves its own (RefinementStore).
//
// The host's pool is shared with its file system, DNS and crypto work, so a worker may
// pause when its time is up (run_worker_until) and be run again later, on any thread: it
// releases the lock and keeps its search, and goes on where it stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/query.hpp"
#include "core/refinement_store.hpp"
#include "trovek/terms.hpp"

namespace trovek {

class SplitQuery {
 public:
  // Text bytes per worker below which splitting costs more than it saves (measured: at
  // 10 k candidates, about 300 KB, four workers answer in two thirds of the time of one).
  static constexpr size_t kMinWorkerBytes = 64 * 1024;
  // Slices per worker, and the fewest text bytes worth a slice of its own.
  static constexpr size_t kSlicesPerWorker = 8;
  static constexpr size_t kMinSliceBytes = 16 * 1024;
  // Text bytes from which a query takes this road even with one worker, for the records
  // it leaves (RefinementStore::kMinCandidates short candidates).
  static constexpr size_t kMinRecordingBytes = 1 << 20;

  // How many workers a query over `text_bytes` of candidates should use, at most `threads`.
  static size_t workers_for(size_t text_bytes, size_t threads);
  // How many slices `workers` workers share over `text_bytes` of candidates.
  static size_t slices_for(size_t text_bytes, size_t workers);
  // Whether a query of `needle_bytes` over `text_bytes` may hold a thread long enough to
  // be worth running in pieces even on one worker.
  static bool may_run_long(size_t text_bytes, size_t needle_bytes);
  // Needle bytes times text bytes searched between two looks at the clock (a millisecond
  // or so of the costliest work), in pieces of at least kMinPieceBytes. A short needle's
  // piece spans its whole slice, so a usual query makes no more searches than slices.
  static constexpr size_t kPieceWork = size_t{1} << 21;
  static constexpr size_t kMinPieceBytes = 4 * 1024;

  SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t workers, const QueryOptions& options = {});

  size_t workers() const { return parts_.size(); }

  enum class Progress { kPaused, kFinished, kFinishedLast };

  // Runs worker k, on any thread, until it is done or `deadline` has passed; a paused
  // worker is run again with the same k. kFinishedLast marks the call that finished last;
  // result() is then ready. An exception leaves it before the worker is counted as
  // finished, so the caller reports it with fail_worker(k).
  Progress run_worker_until(size_t k, std::chrono::steady_clock::time_point deadline);

  // Runs worker k to its end; true for the call that finished last.
  bool run_worker(size_t k) {
    return run_worker_until(k, std::chrono::steady_clock::time_point::max()) == Progress::kFinishedLast;
  }

  // Records a failure that escaped worker k's body instead of its entries.
  bool fail_worker(size_t k, ModuleError error);

  Result<std::vector<QueryMatch>>& result() { return *result_; }

 private:
  // Where a worker stands: its search, and the next candidate of the slice it holds.
  struct Worker {
    std::variant<std::monostate, search::TopSearch, terms::TermsSearch> search;
    size_t slice = SIZE_MAX;  // none held
    size_t next = 0;
  };

  // At most this many of the candidates a query's workers kept go into its record, for
  // seeding the next query's bar: all of them for a usual limit, more than the answer, since
  // the next needle ranks them differently and often drops many.
  static constexpr size_t kMaxKept = 256;

  // Scores the earlier record's kept candidates with this needle and seeds the bar with
  // them; the caller holds the read lock, before any worker searches.
  void seed_bar(const IndexState& state);
  // Starts a worker's search the first time it runs.
  Status start_search(Worker& worker);
  // Searches on until the worker's slices are done (true) or the deadline passed (false).
  Result<bool> search_slices(const IndexState& state, Worker& worker, std::chrono::steady_clock::time_point deadline);
  bool finish_worker();
  void merge();

  SharedIndexPtr state_;
  std::string needle_;  // trimmed query
  uint32_t limit_;
  QueryOptions options_;
  std::optional<terms::ParsedQuery> parsed_;  // the query's terms, when it has a syntax
  std::once_flag counted_;
  size_t count_ = 0;
  uint64_t generation_ = 0;         // the store's removal generation when count_ was fixed
  std::atomic<bool> stale_{false};  // some worker saw a later generation
  size_t slices_ = 0;
  std::atomic<size_t> next_slice_{0};
  std::vector<Worker> workers_;
  std::vector<std::optional<Result<std::vector<MatchEntry>>>> parts_;
  SharedScoreBar bar_;  // the workers' shared score bar, so that each skips what another rules out
  std::atomic<size_t> unfinished_;
  std::optional<Result<std::vector<QueryMatch>>> result_;
  // The record read (null: none applies) and the one written, published only when every
  // worker wrote its share.
  std::shared_ptr<const RefinementStore::Record> earlier_;
  std::shared_ptr<RefinementStore::Record> record_;
  std::atomic<bool> record_complete_{true};
};

}  // namespace trovek
