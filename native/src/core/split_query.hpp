// One query over a large index run by several workers at once, on several worker threads.
// The candidates are cut into slices of about equal text bytes, more than there are
// workers; each worker takes the next free slice until none is left, so that a stretch
// of costly candidates holds up no worker while the others idle. The first worker to run
// fixes the candidate count under its lock, so every worker sees the same state (the
// store only grows: the first n candidates never change); the last to finish merges.
// The answer equals run_query's. A query over many candidates starts from the record of
// the one before when its needle extends that one's, and leaves its own (RefinementStore).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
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

  SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t workers,
             const QueryOptions& options = {});

  size_t workers() const { return parts_.size(); }

  // Runs worker k, on any thread, each k once. Returns true for the call that finished
  // last; result() is then ready. An exception leaves it before the worker is counted
  // as finished, so the caller reports it with fail_worker(k).
  bool run_worker(size_t k);

  // Records a failure that escaped worker k's body instead of its entries.
  bool fail_worker(size_t k, ModuleError error);

  Result<std::vector<QueryMatch>>& result() { return *result_; }

 private:
  Result<std::vector<MatchEntry>> search_slices(const IndexState& state);
  template <class Search>
  Result<std::vector<MatchEntry>> search_slices(const IndexState& state, Expected<Search> search);
  bool finish_worker();
  void merge();

  SharedIndexPtr state_;
  std::string needle_;  // trimmed query
  uint32_t limit_;
  QueryOptions options_;
  std::optional<terms::ParsedQuery> parsed_;  // the query's terms, when it has a syntax
  std::once_flag counted_;
  size_t count_ = 0;
  size_t slices_ = 0;
  std::atomic<size_t> next_slice_{0};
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
