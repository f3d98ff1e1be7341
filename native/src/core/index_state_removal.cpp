// Removal from the store: a removed candidate is marked in the removed set and its key
// leaves the key set at once, so queries skip it and the same text may be added again (at
// the end). Its bytes stay until compact() closes up the store, which the removal task
// runs once enough of the store is removed (CandidateRemoval).
#include <algorithm>
#include <bit>
#include <mutex>
#include <vector>

#include "core/index_state.hpp"

namespace trovek {

bool IndexState::remove(std::string_view text) {
  reserve_removals(1);
  const bool removed = unkey(text);
  mark_unkeyed();
  return removed;
}

void IndexState::reserve_removals(size_t count) {
  unkeyed_.reserve(unkeyed_.size() + count);
  const size_t words = size() / 64 + 1;
  if (removed_.size() < words) {
    {
      KeepWatchedBuffers keep(watched_);
      removed_.reserve(std::max(words, removed_.size() + removed_.size() / 2));
    }
    repoint_published();
  }
  if (count > kMarksInPlace) marked_.reserve(std::max(words, removed_.size()));
}

bool IndexState::unkey(std::string_view text) {
  const PreparedCandidate candidate = prepare_candidate(text, key_);
  if (candidate.text.empty()) return false;
  const uint32_t id = erase_key(candidate);
  if (id == UINT32_MAX) return false;
  ++changes_;
  unkeyed_.push_back(id);  // into the room reserve_removals() made
  return true;
}

void IndexState::mark_unkeyed() {
  if (unkeyed_.empty()) return;
  const auto mark = [&](LargeVector<uint64_t>& bits) {
    // Within the room reserve_removals() made: nothing here allocates.
    for (const uint32_t id : unkeyed_) {
      if (bits.size() <= id / 64) bits.resize(id / 64 + 1, 0);
      bits[id / 64] |= uint64_t{1} << (id % 64);
    }
  };
  const auto count_marks = [&] {
    removed_count_ += unkeyed_.size();
    removal_generation_ += unkeyed_.size();
    unkeyed_.clear();
  };
  if (unkeyed_.size() > kMarksInPlace && marked_.capacity() >= size() / 64 + 1) {
    // Many marks are made on a copy, beside the reader, which then takes the copy at once.
    marked_.assign(removed_.begin(), removed_.end());
    mark(marked_);
    {
      std::lock_guard<std::mutex> hold(published_lock_);
      removed_.swap(marked_);
      count_marks();
      publish_locked();
    }
    decltype(marked_)().swap(marked_);  // the marks before, which nobody reads now
  } else {
    // A few land in the words the published texts read, under their lock.
    std::lock_guard<std::mutex> hold(published_lock_);
    mark(removed_);
    count_marks();
    publish_locked();
  }
  watched_.release();
}

IndexState::Compacted IndexState::compacted() const {
  const size_t count = size();
  size_t live_bytes = 0;
  for (size_t i = next_live(0, count); i < count; i = next_live(i + 1, count)) live_bytes += text(i).size();
  // Sized exactly, which returns the removed room.
  Compacted compacted{HaystackStore<LargeBufferAllocator>(store_.has_tables(), kPlanesFrom), {}, changes_};
  compacted.store.reserve_more(live_count(), std::max(live_bytes, kOwnBufferBytes));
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
  {
    // The published texts move to the new store before the old one can be freed.
    std::lock_guard<std::mutex> hold(published_lock_);
    std::swap(store_, compacted.store);
    room_count_ = 0;  // the new store's room is its own
    room_bytes_ = 0;
    source_ids_.swap(compacted.source_ids);
    decltype(removed_)().swap(removed_);
    removed_count_ = 0;
    publish_locked();
  }
  watched_.release();
}

}  // namespace trovek
