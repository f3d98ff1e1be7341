#include "core/split_query.hpp"

#include <algorithm>

#include "core/add_candidates.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

size_t SplitQuery::ranges_for(size_t text_bytes, size_t workers) {
  return std::max<size_t>(1, std::min(workers, text_bytes / kMinRangeBytes));
}

namespace {

// The first candidate of range k of n: ranges split the first `count` texts at about
// equal byte offsets (texts are not empty, so the ends strictly ascend).
size_t range_begin(const IndexState& state, size_t count, size_t k, size_t n) {
  if (k == 0 || count == 0) return 0;
  if (k == n) return count;
  const PackedHaystacks texts = state.haystacks(count);
  const uint64_t target = texts.ends[count - 1] * k / n;
  return static_cast<size_t>(std::upper_bound(texts.ends, texts.ends + count, target) - texts.ends);
}

}  // namespace

SplitQuery::SplitQuery(SharedIndexPtr state, std::string query, uint32_t limit, size_t ranges)
    : state_(std::move(state)),
      needle_(unicode::trim_white_space(query)),
      limit_(limit),
      parts_(std::max<size_t>(1, ranges)),
      unfinished_(parts_.size()) {}

bool SplitQuery::run_range(size_t k) {
  if (needle_.empty() || limit_ == 0) {
    parts_[k].emplace(std::vector<MatchEntry>{});
    return finish_range();
  }
  {
    ReadAccess access(*state_);
    if (access.poisoned()) {
      parts_[k].emplace(ModuleError{kStatusGenericFailure, kPoisonedMessage});
    } else {
      std::call_once(counted_, [&] { count_ = access.state().size(); });
      const size_t n = parts_.size();
      parts_[k].emplace(match_range(access.state(), needle_, range_begin(access.state(), count_, k, n),
                                    range_begin(access.state(), count_, k + 1, n), limit_, &bar_));
    }
  }  // the lock goes before the merge takes it again
  return finish_range();
}

bool SplitQuery::fail_range(size_t k, ModuleError error) {
  parts_[k].emplace(std::move(error));
  return finish_range();
}

bool SplitQuery::finish_range() {
  // acq_rel: the last one sees every other range's entries.
  if (unfinished_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  // Nothing may escape from here: a caller that catches would count this range twice.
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
  if (needle_.empty() || limit_ == 0) {
    result_.emplace(std::vector<QueryMatch>{});
    return;
  }
  ReadAccess access(*state_);
  result_.emplace(merge_ranges(access.state(), std::move(entries), limit_));
}

}  // namespace trovek
