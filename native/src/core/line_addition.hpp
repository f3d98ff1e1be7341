// An addition of newline-separated lines given as UTF-8 bytes, for callers that read a
// file or a pipe: no text or object per line is ever made on the script thread. The
// bytes are cut into slices of equal size; a slice holds the lines whose newline lies in
// it (a line that starts in an earlier slice is found by looking back for its start), so
// any worker can split and prepare a slice on its own, without the lock. The workers
// share the slices as SplitAddition's do: the first to run takes the write lock and
// appends the slices in order, preparing any slice nobody has taken yet itself; the
// others prepare a bounded number of slices ahead of it.
//
// A line may span two calls: the bytes after the last newline wait in the store
// (IndexState::unfinished_line) and open the next call's first line; `end` closes them
// as a line of their own. As given, a line is kept exactly as it is but for one trailing
// "\r" (empty lines and duplicates included), so that position n of the store is line n
// of the input; otherwise each line is a candidate under addCandidatesAsync's rules.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/large_buffer.hpp"
#include "core/module_error.hpp"
#include "core/prepared_candidate.hpp"
#include "core/shared_index.hpp"

namespace trovek {

struct LineOptions {
  bool as_given = false;
  bool end = false;  // the bytes after the last newline are a line of their own
  std::string source = "unknown";
  // The whole stream's size when the caller knows it (a file's), so that the store
  // grows once instead of copying itself at every step of a long stream.
  uint64_t total_bytes = 0;
  // No per-line tables for this index from now on (IndexState::drop_tables).
  bool tables = true;
};

// Prepares one line: as given (a trailing "\r" dropped, no key) or as a candidate;
// its signature and summary only `with_tables`.
void prepare_line(std::string_view line, bool as_given, bool with_tables, std::string& key, PreparedCandidate& out);

class LineAddition {
 public:
  // The bytes a slice covers, and per worker the fewest bytes worth a second worker.
  static constexpr size_t kSliceBytes = size_t{128} << 10;
  static constexpr size_t kMinWorkerBytes = 4 * kSliceBytes;

  // How many workers an addition of `bytes` should use, at most `threads`.
  static size_t workers_for(size_t bytes, size_t threads);

  // A chunk buffer up to this size is kept for the next call's copy: its pages are
  // mapped already, where a fresh buffer costs a fault per page.
  static constexpr size_t kMaxSpareBytes = size_t{16} << 20;

  // `bytes` comes from the index's spare_line_bytes when there is one; it goes back
  // there when the addition is destroyed, which must happen on the script thread.
  LineAddition(SharedIndexPtr state, LargeString bytes, LineOptions options, size_t workers);
  ~LineAddition();
  LineAddition(const LineAddition&) = delete;
  LineAddition& operator=(const LineAddition&) = delete;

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
  // Slices prepared ahead of the appender, per worker, as in SplitAddition.
  static constexpr size_t kBuffersPerWorker = 8;
  static constexpr size_t kAppenderDone = size_t{1} << (sizeof(size_t) * 8 - 1);

  Result<uint32_t> append_all();
  void help();
  bool take(size_t s);
  void prepare(size_t s);
  std::vector<PreparedCandidate>& buffer(size_t s) { return buffers_[s % buffer_count_]; }
  bool finish_worker();

  SharedIndexPtr state_;
  LargeString bytes_;
  LineOptions options_;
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
