#include "core/split_query.hpp"

#include <algorithm>

#include "core/add_candidates.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

size_t SplitQuery::workers_for(size_t text_bytes, size_t threads) {
  return std::max<size_t>(1, std::min(threads, text_bytes / kMinWorkerBytes));
}

size_t SplitQuery::slices_for(size_t text_bytes, size_t workers) {
  return std::max(workers, std::min(workers * kSlicesPerWorker, text_bytes / kMinSliceBytes));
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

}  // namespace

SplitQuery::SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t workers,
                       const QueryOptions& options)
    : state_(std::move(state)),
      needle_(unicode::trim_white_space(query)),
      limit_(limit),
      options_(options),
      parsed_(options.syntax ? std::optional(terms::parse(needle_, *options.syntax)) : std::nullopt),
      parts_(std::max<size_t>(1, workers)),
      bar_(limit),
      unfinished_(parts_.size()) {}

bool SplitQuery::run_worker(size_t k) {
  if (needle_.empty() || limit_ == 0) {
    parts_[k].emplace(std::vector<MatchEntry>{});
    return finish_worker();
  }
  {
    ReadAccess access(*state_);
    if (access.poisoned()) {
      parts_[k].emplace(ModuleError{kStatusGenericFailure, kPoisonedMessage});
    } else {
      std::call_once(counted_, [&] {
        count_ = access.state().size();
        const size_t text_bytes = count_ == 0 ? 0 : access.state().haystacks(count_).ends[count_ - 1];
        slices_ = slices_for(text_bytes, parts_.size());
        if (count_ >= RefinementStore::kMinCandidates) {
          bool record = false;
          earlier_ = state_->refinement.begin_query(needle_, count_, &record);
          // Only a plain search without typos may be refined, so only one records.
          const MatcherOptions matcher = matcher_options(options_, needle_);
          if (record && !parsed_ && matcher.typo_budget == uint16_t{0}) {
            record_ = RefinementStore::make_record(needle_, matcher, count_);
          }
        }
      });
      parts_[k].emplace(search_slices(access.state()));
    }
  }  // the lock goes before the merge takes it again
  return finish_worker();
}

Result<std::vector<MatchEntry>> SplitQuery::search_slices(const IndexState& state) {
  if (parsed_) {
    record_complete_.store(false, std::memory_order_relaxed);  // a search of several terms keeps no record
    return search_slices(
        state, terms::TermsSearch::create(needle_, *parsed_, matcher_options(options_, needle_), limit_, &bar_));
  }
  Refinement refinement;
  if (earlier_ != nullptr) {
    refinement.earlier_needle = earlier_->needle;
    refinement.earlier_options = earlier_->options;
    refinement.earlier = earlier_->ceilings.get();
  }
  if (record_ != nullptr) refinement.record = record_->ceilings.get();
  auto search = one_shot::TopSearch::create(needle_, matcher_options(options_, needle_), limit_, &bar_, refinement);
  if (search.ok() && !search.value().records()) record_complete_.store(false, std::memory_order_relaxed);
  return search_slices(state, std::move(search));
}

template <class Search>
Result<std::vector<MatchEntry>> SplitQuery::search_slices(const IndexState& state, Expected<Search> search) {
  // One search for all of this worker's slices: each starts from the entries (and the
  // threshold) that the slices before it left.
  if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
  const PackedHaystacks texts = state.haystacks(count_);
  // The slices are taken in ascending order, as the search needs.
  for (size_t k; (k = next_slice_.fetch_add(1, std::memory_order_relaxed)) < slices_;) {
    const size_t begin = slice_begin(texts, k, slices_);
    const size_t end = slice_begin(texts, k + 1, slices_);
    if (auto error = search.value().search(texts.slice(begin, end), begin)) {
      return ModuleError{kStatusGenericFailure, error->message};
    }
  }
  return std::move(search.value()).take();
}

bool SplitQuery::fail_worker(size_t k, ModuleError error) {
  parts_[k].emplace(std::move(error));
  return finish_worker();
}

bool SplitQuery::finish_worker() {
  // acq_rel: the last one sees every other worker's entries.
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  // Nothing may escape from here: a caller that catches would count this worker twice.
  try {
    merge();
  } catch (const std::exception& e) {
    result_.emplace(ModuleError{kStatusGenericFailure, e.what()});
  } catch (...) {
    result_.emplace(ModuleError{kStatusGenericFailure, "unknown failure while merging query results"});
  }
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
  if (record_ != nullptr && record_complete_.load(std::memory_order_relaxed)) {
    state_->refinement.publish(std::move(record_));
  }
  earlier_.reset();
  if (needle_.empty() || limit_ == 0) {
    result_.emplace(std::vector<QueryMatch>{});
    return;
  }
  // Workers' slices interleave: back in index order, the stable merge breaks ties by index.
  std::sort(entries.begin(), entries.end(),
            [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
  ReadAccess access(*state_);
  result_.emplace(merge_entries(access.state(), std::move(entries), limit_));
}

}  // namespace trovek
