#include "core/split_query.hpp"

#include <algorithm>
#include <type_traits>

#include "core/add_candidates.hpp"
#include "core/live_runs.hpp"
#include "core/merge_into.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

size_t SplitQuery::workers_for(size_t text_bytes, size_t threads) {
  return std::max<size_t>(1, std::min(threads, text_bytes / kMinWorkerBytes));
}

size_t SplitQuery::slices_for(size_t text_bytes, size_t workers) {
  return std::max(workers, std::min(workers * kSlicesPerWorker, text_bytes / kMinSliceBytes));
}

bool SplitQuery::may_run_long(size_t text_bytes, size_t needle_bytes) {
  // Alignment work grows with needle times text; below about 2^26 of that product a query
  // ends within milliseconds, however hostile.
  constexpr size_t kLongWork = size_t{1} << 26;
  return needle_bytes > 0 && text_bytes > kLongWork / needle_bytes;
}

namespace {

// The first candidate of slice k of n: slices cut the texts at about equal byte offsets
// (texts are not empty, so the ends strictly ascend).
size_t slice_begin(const PackedHaystacks& texts, size_t k, size_t n) {
  if (k == 0 || texts.count == 0) return 0;
  if (k == n) return texts.count;
  const uint64_t target = texts.ends[texts.count - 1] * k / n;
  return static_cast<size_t>(std::upper_bound(texts.ends, texts.ends + texts.count, target) - texts.ends);
}

// The positions of the `count` best of `entries` (by score, equal scores by position), in
// ascending order, as a search over them takes them.
std::vector<uint32_t> best_positions(std::vector<MatchEntry> entries, size_t count) {
  const auto better = [](const MatchEntry& a, const MatchEntry& b) {
    return a.score != b.score ? a.score > b.score : a.index < b.index;
  };
  count = std::min(count, entries.size());
  std::partial_sort(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(count), entries.end(), better);
  std::vector<uint32_t> positions;
  positions.reserve(count);
  for (size_t i = 0; i < count; ++i) positions.push_back(entries[i].index);
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace

SplitQuery::SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t workers,
                       const QueryOptions& options)
    : state_(std::move(state)),
      needle_(unicode::trim_white_space(query)),
      limit_(limit),
      options_(options),
      parsed_(options.syntax ? std::optional(terms::parse(needle_, *options.syntax)) : std::nullopt),
      workers_(std::max<size_t>(1, workers)),
      parts_(workers_.size()),
      bar_(limit),
      unfinished_(parts_.size()) {}

SplitQuery::Progress SplitQuery::run_worker_until(size_t k, std::chrono::steady_clock::time_point deadline) {
  if (needle_.empty() || limit_ == 0) {
    parts_[k].emplace(std::vector<MatchEntry>{});
    return finish_worker() ? Progress::kFinishedLast : Progress::kFinished;
  }
  {
    ReadAccess access(*state_);
    if (access.poisoned()) {
      parts_[k].emplace(ModuleError{kStatusGenericFailure, kPoisonedMessage});
    } else {
      std::call_once(counted_, [&] {
        count_ = access.state().size();
        generation_ = access.state().removal_generation();
        const size_t text_bytes = count_ == 0 ? 0 : access.state().haystacks(count_).ends[count_ - 1];
        slices_ = slices_for(text_bytes, parts_.size());
        if (count_ >= RefinementStore::kMinCandidates) {
          bool record = false;
          earlier_ = state_->refinement.begin_query(needle_, count_, &record);
          // Only a plain search without typos may be refined, so only one records.
          const MatcherOptions matcher = matcher_options(options_, needle_);
          if (record && !parsed_ && matcher.typo_budget == uint16_t{0}) {
            record_ = state_->refinement.make_record(needle_, matcher, count_);
          }
          if (earlier_ != nullptr && !parsed_) seed_bar(access.state());
        }
      });
      Worker& worker = workers_[k];
      if (access.state().removal_generation() != generation_) {
        // A removal came between two turns: what was searched may be gone or moved. The
        // merge answers on the store as it is then.
        stale_.store(true, std::memory_order_relaxed);
        parts_[k].emplace(std::vector<MatchEntry>{});
      } else {
        Result<bool> done = search_slices(access.state(), worker, deadline);
        if (done.ok() && !done.value()) return Progress::kPaused;  // the lock goes with the scope
        if (done.ok()) {
          parts_[k].emplace(std::visit(
              [](auto& search) -> std::vector<MatchEntry> {
                if constexpr (std::is_same_v<std::decay_t<decltype(search)>, std::monostate>) {
                  return {};
                } else {
                  return std::move(search).take();
                }
              },
              worker.search));
        } else {
          parts_[k].emplace(std::move(done).error());
        }
      }
      worker.search = std::monostate{};
    }
  }  // the lock goes before the merge takes it again
  return finish_worker() ? Progress::kFinishedLast : Progress::kFinished;
}

void SplitQuery::seed_bar(const IndexState& state) {
  // The same search as a worker's, without a bar, over each kept candidate alone: the
  // scores are those the workers will give them. Any failure only leaves the bar unseeded.
  if (earlier_->kept.empty()) return;
  auto search = search::TopSearch::create(needle_, matcher_options(options_, needle_), limit_);
  if (!search.ok()) return;
  const PackedHaystacks texts = state.haystacks(count_);
  for (const uint32_t index : earlier_->kept) {
    // A removed candidate is no entry (a removal also retires the record).
    if (index >= count_ || state.next_live(index, index + 1) != index) continue;
    if (search.value().search(texts.slice(index, index + 1), index)) return;
  }
  std::vector<std::pair<uint16_t, uint32_t>> seeds;
  for (const MatchEntry& entry : std::move(search).value().take()) seeds.emplace_back(entry.score, entry.index);
  bar_.seed(seeds);
}

Status SplitQuery::start_search(Worker& worker) {
  // One search for all of this worker's slices: each starts from the entries (and the
  // threshold) that the slices before it left.
  if (parsed_) {
    record_complete_.store(false, std::memory_order_relaxed);  // a search of several terms keeps no record
    auto search = terms::TermsSearch::create(needle_, *parsed_, matcher_options(options_, needle_), limit_, &bar_);
    if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
    worker.search.emplace<terms::TermsSearch>(std::move(search).value());
    return {};
  }
  Refinement refinement;
  if (earlier_ != nullptr) {
    refinement.earlier_needle = earlier_->needle;
    refinement.earlier_options = earlier_->options;
    refinement.earlier = earlier_->ceilings.get();
  }
  if (record_ != nullptr) refinement.record = record_->ceilings.get();
  auto search = search::TopSearch::create(needle_, matcher_options(options_, needle_), limit_, &bar_, refinement);
  if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
  if (!search.value().records()) record_complete_.store(false, std::memory_order_relaxed);
  worker.search.emplace<search::TopSearch>(std::move(search).value());
  return {};
}

Result<bool> SplitQuery::search_slices(const IndexState& state, Worker& worker,
                                       std::chrono::steady_clock::time_point deadline) {
  if (std::holds_alternative<std::monostate>(worker.search)) TROVEK_TRY(start_search(worker));
  const auto search = [&](const PackedHaystacks& haystacks, uint64_t offset) {
    return std::visit(
        [&](auto& running) -> std::optional<MatchError> {
          if constexpr (std::is_same_v<std::decay_t<decltype(running)>, std::monostate>) {
            return std::nullopt;
          } else {
            return running.search(haystacks, offset);
          }
        },
        worker.search);
  };
  // Fetched again on every run: an addition between two runs may have moved the texts.
  const PackedHaystacks texts = state.haystacks(count_);
  const bool timed = deadline != std::chrono::steady_clock::time_point::max();
  const size_t piece_bytes = std::max(kMinPieceBytes, kPieceWork / std::max<size_t>(1, needle_.size()));
  for (;;) {
    if (worker.slice == SIZE_MAX) {
      // The slices are taken in ascending order, as the search needs.
      worker.slice = next_slice_.fetch_add(1, std::memory_order_relaxed);
      if (worker.slice >= slices_) return true;
      worker.next = slice_begin(texts, worker.slice, slices_);
    }
    const size_t end = slice_begin(texts, worker.slice + 1, slices_);
    while (worker.next < end) {
      // A piece of about piece_bytes (at least one candidate), then a look at the clock.
      size_t piece_end = end;
      if (timed) {
        const uint64_t from = worker.next == 0 ? 0 : texts.ends[worker.next - 1];
        piece_end = static_cast<size_t>(
            std::upper_bound(texts.ends + worker.next, texts.ends + end, from + piece_bytes) - texts.ends);
        piece_end = std::max(piece_end, worker.next + 1);
      }
      if (auto error = for_each_live_run(state, worker.next, piece_end, [&](size_t begin, size_t end) {
            return search(texts.slice(begin, end), begin);
          })) {
        return ModuleError{kStatusGenericFailure, error->message};
      }
      worker.next = piece_end;
      if (timed && std::chrono::steady_clock::now() >= deadline) {
        if (worker.next == end) worker.slice = SIZE_MAX;
        return false;
      }
    }
    worker.slice = SIZE_MAX;
  }
}

bool SplitQuery::fail_worker(size_t k, ModuleError error) {
  parts_[k].emplace(std::move(error));
  return finish_worker();
}

bool SplitQuery::finish_worker() {
  // acq_rel: the last one sees every other worker's entries.
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  merge_into(
      result_, [this] { merge(); }, "unknown failure while merging query results");
  return true;
}

void SplitQuery::merge() {
  std::vector<MatchEntry> entries;
  for (auto& part : parts_) {
    if (!part->ok()) {
      result_.emplace(part->error());
      return;
    }
    entries.insert(entries.end(), part->value().begin(), part->value().end());
  }
  // Every worker searched all it took, and together they took every slice.
  earlier_.reset();  // before publishing, so that its room can serve the next record
  if (needle_.empty() || limit_ == 0) {
    result_.emplace(std::vector<QueryMatch>{});
    return;
  }
  // Workers' slices interleave: back in index order, the stable merge breaks ties by index.
  std::sort(entries.begin(), entries.end(), [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
  {
    ReadAccess access(*state_);
    if (stale_.load(std::memory_order_relaxed) || access.state().removal_generation() != generation_) {
      // A removal overlapped the search: answered again, whole, on the store as it is now
      // (its record, made over the candidates as they were, is dropped).
      Result<std::vector<MatchEntry>> fresh = search_live_runs(access.state(), needle_, parsed_, options_, limit_);
      if (!fresh.ok()) {
        result_.emplace(std::move(fresh).error());
        return;
      }
      entries = std::move(fresh).value();
    } else if (record_ != nullptr && record_complete_.load(std::memory_order_relaxed)) {
      record_->kept = best_positions(entries, kMaxKept);
      // Under the read lock: a removal retires the record after taking the write lock.
      state_->refinement.publish(std::move(record_));
    }
    result_.emplace(
        merge_entries(access.state(), std::move(entries), limit_, answer_tiebreak(options_, needle_, parsed_)));
  }
  if (result_->ok()) {
    if (Status added = add_positions(result_->value(), needle_, options_); !added.ok()) {
      result_.emplace(std::move(added).error());
    }
  }
}

}  // namespace trovek
