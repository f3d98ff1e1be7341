#include "core/line_addition.hpp"

#include <algorithm>
#include <cstring>

#include "core/add_candidates.hpp"
#include "core/fault_injection.hpp"

namespace trovek {

namespace {

const char* find_newline(const char* from, const char* to) {
  return static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(to - from)));
}

}  // namespace

void prepare_line(std::string_view line, bool as_given, bool with_tables, std::string& key, PreparedCandidate& out) {
  if (!as_given) {
    out = prepare_candidate(line, key);
    return;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  out.text = line;
  out.hash = 0;
  out.signature = with_tables ? byte_signature(line) : 0;
  out.summary = with_tables ? candidate_summary(line) : CandidateSummary{};
}

size_t LineAddition::workers_for(size_t bytes, size_t threads) {
  return std::max<size_t>(1, std::min(threads, bytes / kMinWorkerBytes));
}

LineAddition::LineAddition(SharedIndexPtr state, LargeString bytes, LineOptions options, size_t workers)
    : state_(std::move(state)),
      bytes_(std::move(bytes)),
      options_(std::move(options)),
      workers_(std::max<size_t>(1, workers)),
      slice_count_(std::max<size_t>(1, (bytes_.size() + kSliceBytes - 1) / kSliceBytes)),
      slice_states_(new std::atomic<uint8_t>[slice_count_]),
      buffer_count_(std::max<size_t>(1, std::min(slice_count_, kBuffersPerWorker * workers_))),
      buffers_(new std::vector<PreparedCandidate>[buffer_count_]),
      unfinished_(workers_) {
  for (size_t s = 0; s < slice_count_; ++s) slice_states_[s].store(kFree, std::memory_order_relaxed);
}

LineAddition::~LineAddition() {
  // Ends on the script thread, as the next call's copy is made there.
  if (bytes_.capacity() <= kMaxSpareBytes) state_->spare_line_bytes = std::move(bytes_);
}

bool LineAddition::run_worker(size_t k) {
  if (!appender_chosen_.exchange(true, std::memory_order_relaxed)) {
    appender_.store(k, std::memory_order_relaxed);
    result_.emplace(append_all());
  } else {
    help();
  }
  return finish_worker();
}

bool LineAddition::fail_worker(size_t k, ModuleError error) {
  // Helpers catch their own failures, so only the appender's body ends here.
  if (k == appender_.load(std::memory_order_relaxed)) result_.emplace(std::move(error));
  return finish_worker();
}

bool LineAddition::finish_worker() {
  // acq_rel: the last one sees the appender's result.
  return unfinished_.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool LineAddition::take(size_t s) {
  uint8_t expected = kFree;
  return slice_states_[s].compare_exchange_strong(expected, kTaken, std::memory_order_acquire);
}

void LineAddition::prepare(size_t s) {
  std::vector<PreparedCandidate>& lines = buffer(s);
  lines.clear();
  const char* const data = bytes_.data();
  const char* const begin = data + std::min(bytes_.size(), s * kSliceBytes);
  const char* const end = data + std::min(bytes_.size(), (s + 1) * kSliceBytes);
  const char* newline = find_newline(begin, end);
  if (newline == nullptr) return;
  // The line of the slice's first newline starts after the newline before it; the
  // call's first line continues the unfinished one and is the appender's.
  const char* start = newline;
  while (start > data && start[-1] != '\n') --start;
  if (start == data) {
    start = newline + 1;
    newline = find_newline(start, end);
  }
  std::string key;
  while (newline != nullptr) {
    lines.emplace_back();
    prepare_line(std::string_view(start, static_cast<size_t>(newline - start)), options_.as_given, options_.tables, key,
                 lines.back());
    start = newline + 1;
    newline = find_newline(start, end);
  }
}

void LineAddition::help() {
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

Result<uint32_t> LineAddition::append_all() {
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
  if (!options_.tables && state.has_tables()) state.drop_tables();
  std::string& unfinished = state.unfinished_line();
  uint32_t added = 0;
  std::string key;
  PreparedCandidate prepared;
  const auto append = [&](const PreparedCandidate& line) {
    maybe_inject_fault(line.text);
    if (options_.as_given) {
      state.add_as_given(line, options_.source);
      ++added;
    } else if (state.add(line, options_.source)) {
      ++added;
    }
  };

  const char* const data = bytes_.data();
  const char* const data_end = data + bytes_.size();
  const char* const first_newline = find_newline(data, data_end);
  if (first_newline == nullptr) {
    unfinished.append(bytes_);
  } else {
    // Room for this call's lines (guessed from the first slice's), or for the whole
    // stream's when its size is known and this is its first call.
    const size_t bytes = std::max<uint64_t>(options_.total_bytes, bytes_.size() + unfinished.size());
    const size_t sample = std::min(bytes_.size(), kSliceBytes);
    const size_t sample_lines = 1 + static_cast<size_t>(std::count(data, data + sample, '\n'));
    const size_t lines = static_cast<size_t>(static_cast<double>(bytes) * static_cast<double>(sample_lines) /
                                             static_cast<double>(sample) * 1.05) +
                         1;
    state.reserve_more(lines, bytes, !options_.as_given);
    // The first line: what earlier calls left, and this call's bytes up to its newline.
    unfinished.append(data, static_cast<size_t>(first_newline - data));
    prepare_line(unfinished, options_.as_given, options_.tables, key, prepared);
    append(prepared);
    unfinished.clear();
    for (size_t s = 0; s < slice_count_; ++s) {
      if (take(s)) {
        prepare(s);
      } else {
        uint8_t seen;
        while ((seen = slice_states_[s].load(std::memory_order_acquire)) == kTaken) slice_states_[s].wait(kTaken);
        if (seen == kFailed) prepare(s);
      }
      std::vector<PreparedCandidate>& lines = buffer(s);
      if (options_.as_given) {
        for (const PreparedCandidate& line : lines) maybe_inject_fault(line.text);
        state.add_as_given(lines.data(), lines.size(), options_.source);
        added += static_cast<uint32_t>(lines.size());
      } else {
        // Room for the slice at once, in case the guess above fell short: its lines then
        // append within it, each without a growth of its own.
        size_t slice_bytes = 0;
        for (const PreparedCandidate& line : lines) slice_bytes += line.text.size();
        state.reserve_more(lines.size(), slice_bytes);
        for (const PreparedCandidate& line : lines) append(line);
      }
      lines.clear();
      appended_.store(s + 1, std::memory_order_release);
      appended_.notify_all();
    }
    const char* last_newline = data_end;
    while (last_newline[-1] != '\n') --last_newline;
    unfinished.assign(last_newline, static_cast<size_t>(data_end - last_newline));
  }
  if (options_.end && !unfinished.empty()) {
    prepare_line(unfinished, options_.as_given, options_.tables, key, prepared);
    append(prepared);
    unfinished.clear();
  }
  return added;
}

}  // namespace trovek
