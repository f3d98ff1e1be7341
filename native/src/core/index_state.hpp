// The store of one index: candidates in insertion order, deduplicated by lower-cased text.
// Texts lie in the matcher's HaystackStore (end to end, with a summary and bit-sliced
// signatures), the layout the matcher reads directly (PackedHaystacks), so a query copies nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_set.hpp"
#include "core/large_buffer.hpp"
#include "core/prepared_candidate.hpp"
#include "core/published_texts.hpp"
#include "core/source_table.hpp"
#include "trovek/haystack_store.hpp"
#include "trovek/matcher.hpp"

namespace trovek {

class IndexState {
 public:
  // Below one tile of haystacks an index keeps no signature planes: many small indexes
  // (one per open file, say) would each pay a 34 KB tile for a few candidates.
  static constexpr size_t kPlanesFrom = 64 * SignaturePlanes::kTileWords;

  IndexState();
  IndexState(const IndexState&) = delete;
  IndexState& operator=(const IndexState&) = delete;

  // The texts as last published, for a reader outside the lock (PublishedTexts): `read`
  // runs on them while no publication can move them.
  template <class Read>
  auto read_published(Read&& read) const {
    std::lock_guard<std::mutex> hold(published_lock_);
    return read(published_);
  }
  // The live candidates published with them, for len(); read without any lock. Stored
  // with the texts, under the lock read_published() takes: a count read before a read of
  // the texts is that of the same publication or an earlier one, a count read after it
  // that of the same or a later one.
  size_t published_count() const { return published_count_.load(std::memory_order_acquire); }
  // Publishes the store as it is now (as empty: a poisoned index holds nothing), then
  // frees the buffers kept for the texts published before. The writer, as it leaves.
  void publish(bool empty);

  // Positions in the store, removed candidates included: a removed candidate keeps its
  // place (and bytes) until the next compaction, marked in the removed set.
  size_t size() const { return store_.size(); }
  // Candidates not removed.
  size_t live_count() const { return store_.size() - removed_count_; }
  size_t text_bytes() const { return store_.text_bytes(); }
  std::string_view text(size_t i) const { return store_.text(i); }
  std::string_view source(size_t i) const { return sources_.name(source_ids_[i]); }

  // The first `count` texts as the matcher's haystacks; valid until the next append.
  PackedHaystacks haystacks(size_t count) const { return store_.view(count); }
  PackedHaystacks haystacks() const { return haystacks(size()); }

  // Appends a prepared candidate unless its text is empty or a stored one has the same key.
  bool add(const PreparedCandidate& candidate, std::string_view source);
  // The same for a text not yet prepared (untrimmed).
  bool add(std::string_view text, std::string_view source);
  // Appends a line as given, empty or repeated as it may be; it takes no key, so it
  // never hides a later candidate.
  void add_as_given(const PreparedCandidate& line, std::string_view source);
  // The same for `count` lines of one source, growing each buffer once.
  void add_as_given(const PreparedCandidate* lines, size_t count, std::string_view source_name);

  // Stops keeping the per-candidate tables (signature planes, summaries) that let a
  // query skip candidates without reading them, and frees them: later candidates are
  // stored without them and queries read every text. For an index asked once.
  void drop_tables();
  bool has_tables() const { return store_.has_tables(); }

  // The bytes of a line that an addition of lines has begun and not yet ended. Asking for
  // it to write counts as a change.
  std::string& unfinished_line() {
    ++changes_;
    return unfinished_line_;
  }

  // How many changes the store has seen: a writer that fails with this unchanged left it
  // as it found it.
  uint64_t changes() const { return changes_; }

  // Asks the memory for what add() will probe for a key of this hash; only after
  // reserve_more() of at least one candidate.
  void prefetch_key(uint32_t hash) const { keys_.prefetch(hash); }

  // Makes room for `count` more candidates with `bytes` more text bytes in all, so that
  // a batch grows each buffer at most once. Lines added as given take no key.
  void reserve_more(size_t count, size_t bytes, bool keyed = true);

  // Bytes held by the buffers (capacity), for the memory benchmark and tests.
  size_t memory_bytes() const;

  // Removal (index_state_removal.cpp). A query searches the live runs between removed
  // candidates; a query that spans several lock holds (a split query in turns) compares
  // removal_generation() and answers again when it moved.

  // Removes the keyed candidate whose key (trimmed, lower-cased) is that of `text`; false
  // when there is none. Lines added as given have no key and are never removed.
  bool remove(std::string_view text);
  // The same for many texts, in three steps, so that the published texts move only once
  // and only for as long as the marks take: room for `count` removals (a failure changes
  // nothing), the keys taken out one text at a time, then the marks and the publication.
  void reserve_removals(size_t count);
  bool unkey(std::string_view text);
  void mark_unkeyed();
  size_t removed_count() const { return removed_count_; }
  bool is_removed(size_t i) const { return i / 64 < removed_.size() && (removed_[i / 64] >> (i % 64) & 1) != 0; }
  // The first live position in [from, end), else end; the first removed one, else end.
  size_t next_live(size_t from, size_t end) const {
    return next_with_bit(removed_.data(), removed_.size(), false, from, end);
  }
  size_t next_removed(size_t from, size_t end) const {
    return next_with_bit(removed_.data(), removed_.size(), true, from, end);
  }
  // Counts every removal and compaction.
  uint64_t removal_generation() const { return removal_generation_; }
  // Closes up the store over the removed candidates: later ones move to lower positions.
  // In two steps, so that queries need not wait for the copy: compacted() builds the new
  // store (a reader may, beside queries), adopt() takes it (the writer, and only while
  // changes() is still the one the copy was made at).
  struct Compacted {
    HaystackStore<LargeBufferAllocator> store;
    LargeVector<uint32_t> source_ids;
    uint64_t changes = 0;  // of the state it was made from
  };
  Compacted compacted() const;
  void adopt(Compacted&& compacted);
  void compact() { adopt(compacted()); }

 private:
  bool has_key(const PreparedCandidate& candidate);
  // Takes the candidate's key out of the key set; the id it had, or UINT32_MAX.
  uint32_t erase_key(const PreparedCandidate& candidate);
  // Appends the candidate's text, summary and planes; returns its id.
  uint32_t append(const PreparedCandidate& candidate, std::string_view source);
  uint32_t source_id(std::string_view source);
  // Grows the store, keeping the buffers the published texts point into until they are
  // pointed at the new ones.
  void grow_store(size_t count, size_t bytes);
  // Points the published texts at the buffers their contents moved to, if any moved.
  void repoint_published();
  // The store as it is, and the buffers of it to keep; under published_lock_.
  void publish_locked();

  // A string keeps short contents inside itself, where its growth overwrites them: the
  // store's bytes always get a buffer of their own, which published texts may point into.
  static constexpr size_t kOwnBufferBytes = 64;

  mutable std::mutex published_lock_;
  PublishedTexts published_;
  std::atomic<size_t> published_count_{0};
  WatchedBuffers watched_;
  HaystackStore<LargeBufferAllocator> store_{true, kPlanesFrom};
  // What the store's last growth made room for: within it, reserve_more() changes nothing.
  size_t room_count_ = 0;
  size_t room_bytes_ = 0;
  LargeVector<uint32_t> source_ids_;
  SourceTable sources_;
  KeySet keys_;
  // One-entry cache: consecutive candidates of a batch usually share their source.
  std::string last_source_;
  uint32_t last_source_id_ = UINT32_MAX;
  std::string key_;  // scratch: the lower-cased text of a candidate whose hash is taken
  std::string unfinished_line_;
  uint64_t changes_ = 0;
  // One bit per removed position, words only as far as the last removal reached.
  LargeVector<uint64_t> removed_;
  std::vector<uint32_t> unkeyed_;  // positions whose keys unkey() took, not yet marked
  // Above this many marks at once, a removal marks a copy of the removed set and swaps it
  // in: marking 300 k in place held the published texts' lock for about a millisecond.
  static constexpr size_t kMarksInPlace = 4096;
  LargeVector<uint64_t> marked_;  // that copy, only while a removal makes it
  size_t removed_count_ = 0;
  uint64_t removal_generation_ = 0;
};

}  // namespace trovek
