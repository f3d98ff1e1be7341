// Removal from the store: a removed candidate is marked in the removed set and its key
// leaves the key set at once, so queries skip it and the same text may be added again (at
// the end). Its bytes stay until compact() closes up the store, which the removal task
// runs once enough of the store is removed (CandidateRemoval).
#include <algorithm>
#include <bit>
#include <vector>

#include "core/index_state.hpp"

namespace trovek {

bool IndexState::remove(std::string_view text) {
  const PreparedCandidate candidate = prepare_candidate(text, key_);
  if (candidate.text.empty()) return false;
  const size_t words = size() / 64 + 1;
  // Room first: a failed allocation leaves the store as it was.
  if (removed_.size() < words) removed_.reserve(std::max(words, removed_.size() + removed_.size() / 2));
  const uint32_t id = erase_key(candidate);
  if (id == UINT32_MAX) return false;
  ++changes_;
  ++removal_generation_;
  if (removed_.size() <= id / 64) removed_.resize(id / 64 + 1, 0);
  removed_[id / 64] |= uint64_t{1} << (id % 64);
  ++removed_count_;
  return true;
}

size_t IndexState::next_live(size_t from, size_t end) const {
  while (from < end) {
    const size_t word = from / 64;
    if (word >= removed_.size()) return from;
    const uint64_t live = ~removed_[word] >> (from % 64);
    if (live != 0) return std::min(end, from + static_cast<size_t>(std::countr_zero(live)));
    from = (word + 1) * 64;
  }
  return end;
}

size_t IndexState::next_removed(size_t from, size_t end) const {
  while (from < end) {
    const size_t word = from / 64;
    if (word >= removed_.size()) return end;
    const uint64_t removed = removed_[word] >> (from % 64);
    if (removed != 0) return std::min(end, from + static_cast<size_t>(std::countr_zero(removed)));
    from = (word + 1) * 64;
  }
  return end;
}

IndexState::Compacted IndexState::compacted() const {
  const size_t count = size();
  size_t live_bytes = 0;
  for (size_t i = next_live(0, count); i < count; i = next_live(i + 1, count)) live_bytes += text(i).size();
  // Sized exactly, which returns the removed room.
  Compacted compacted{HaystackStore<LargeBufferAllocator>(store_.has_tables(), kPlanesFrom), {}, changes_};
  compacted.store.reserve_more(live_count(), live_bytes);
  compacted.source_ids.reserve(live_count());
  const PackedHaystacks old = store_.view();
  for (size_t i = next_live(0, count); i < count; i = next_live(i + 1, count)) {
    const std::string_view moved = text(i);
    if (compacted.store.has_tables()) {
      compacted.store.append(moved, byte_signature(moved), old.summaries[i]);
    } else {
      compacted.store.append(moved, 0, CandidateSummary{});
    }
    compacted.source_ids.push_back(source_ids_[i]);
  }
  return compacted;
}

void IndexState::adopt(Compacted&& compacted) {
  if (removed_count_ == 0 || compacted.changes != changes_) return;
  // Each key's new id: its old id less the removed positions before it.
  std::vector<uint32_t> removed_before(removed_.size() + 1, 0);
  for (size_t w = 0; w < removed_.size(); ++w) {
    removed_before[w + 1] = removed_before[w] + static_cast<uint32_t>(std::popcount(removed_[w]));
  }
  // Nothing below allocates.
  ++changes_;
  ++removal_generation_;
  keys_.renumber([&](uint32_t id) {
    const size_t word = id / 64;
    if (word >= removed_.size()) return id - removed_before.back();
    const uint64_t below = removed_[word] & ((uint64_t{1} << (id % 64)) - 1);
    return id - removed_before[word] - static_cast<uint32_t>(std::popcount(below));
  });
  std::swap(store_, compacted.store);
  source_ids_.swap(compacted.source_ids);
  decltype(removed_)().swap(removed_);
  removed_count_ = 0;
}

}  // namespace trovek
