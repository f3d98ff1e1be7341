// One query over a large index split into consecutive ranges of about equal text bytes
// that run on several worker threads at once. The first range to run fixes the candidate count under its lock, so
// every range sees the same state (the store only grows: the first n candidates never
// change); the last range to finish merges. The answer equals run_query's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/query.hpp"

namespace trovek {

class SplitQuery {
 public:
  // Text bytes per range below which splitting costs more than it saves (measured: at
  // 10 k candidates, about 300 KB, four ranges answer in two thirds of the time of one).
  static constexpr size_t kMinRangeBytes = 64 * 1024;

  // How many ranges a query over `text_bytes` of candidates should use, at most `workers`.
  static size_t ranges_for(size_t text_bytes, size_t workers);

  SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t ranges);

  size_t ranges() const { return parts_.size(); }

  // Runs range k, on any thread, each k once. Returns true for the call that finished
  // last; result() is then ready. An exception leaves it before the range is counted
  // as finished, so the caller reports it with fail_range(k).
  bool run_range(size_t k);

  // Records a failure that escaped range k's body instead of its entries.
  bool fail_range(size_t k, ModuleError error);

  Result<std::vector<QueryMatch>>& result() { return *result_; }

 private:
  bool finish_range();
  void merge();

  SharedIndexPtr state_;
  std::string needle_;  // trimmed query
  uint32_t limit_;
  std::once_flag counted_;
  size_t count_ = 0;
  std::vector<std::optional<Result<std::vector<MatchEntry>>>> parts_;
  SharedScoreBar bar_;  // the ranges' shared score bar, so that each skips what another rules out
  std::atomic<size_t> unfinished_;
  std::optional<Result<std::vector<QueryMatch>>> result_;
};

}  // namespace trovek
