#include "core/index_state.hpp"

#include <algorithm>

#include "core/unicode/unicode.hpp"

namespace trovek {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether lower_case(text) == key, without building the lower-cased text for ASCII.
bool lower_case_equals(std::string_view text, std::string_view key) {
  // Lower-casing ASCII keeps the byte count, so a size mismatch settles the answer at once. Other
  // text can change length when lower-cased, so its size proves nothing and it is converted in
  // full.
  if (is_ascii(text)) {
    return text.size() == key.size() &&
           std::equal(text.begin(), text.end(), key.begin(), [](char t, char k) { return ascii_lower(t) == k; });
  }
  std::string lowered;
  unicode::append_lower_case(text, lowered);
  return lowered == key;
}

}  // namespace

IndexState::IndexState() { store_.reserve_more(0, kOwnBufferBytes); }

void IndexState::publish(bool empty) {
  {
    std::lock_guard<std::mutex> hold(published_lock_);
    if (empty) {
      published_ = PublishedTexts{};
      published_count_.store(0, std::memory_order_release);
      watched_.watch({});
    } else {
      publish_locked();
    }
  }
  watched_.release();
}

void IndexState::publish_locked() {
  const PackedHaystacks haystacks = store_.view();
  published_ =
      PublishedTexts{haystacks.bytes, haystacks.ends, size(), removed_.data(), removed_.size(), removed_count_};
  published_count_.store(live_count(), std::memory_order_release);
  watched_.watch({haystacks.bytes, haystacks.ends, removed_.data()});
}

void IndexState::grow_store(size_t count, size_t bytes) {
  // Most appends fit the room a batch made: no watch for them (opening one costs a
  // thread-local access, a fifth of an addition's time when paid per candidate).
  if (size() + count <= room_count_ && text_bytes() + bytes <= room_bytes_) return;
  {
    KeepWatchedBuffers keep(watched_);
    store_.reserve_more(count, bytes);
  }
  room_count_ = size() + count;
  room_bytes_ = text_bytes() + bytes;
  repoint_published();
}

void IndexState::repoint_published() {
  if (!watched_.keeps_any()) return;
  {
    // The new buffers begin with the bytes of the old, so the old ones need not wait for
    // the writer to leave.
    std::lock_guard<std::mutex> hold(published_lock_);
    const PackedHaystacks haystacks = store_.view();
    published_.bytes = haystacks.bytes;
    published_.ends = haystacks.ends;
    published_.removed = removed_.data();
    watched_.watch({haystacks.bytes, haystacks.ends, removed_.data()});
  }
  watched_.release();
}

void IndexState::drop_tables() {
  ++changes_;
  store_.drop_tables();
}

bool IndexState::has_key(const PreparedCandidate& candidate) {
  // The key is made only when a stored candidate has its hash: for a repeated text or,
  // rarely, a collision.
  bool made = false;
  // Several stored ids can share the hash, and the callback runs for each until one matches;
  // `made` lets the later calls reuse key_.
  return keys_.contains(candidate.hash, [&](uint32_t id) {
    if (!made) {
      key_.clear();
      unicode::append_lower_case(candidate.text, key_);
      made = true;
    }
    return lower_case_equals(text(id), key_);
  });
}

uint32_t IndexState::erase_key(const PreparedCandidate& candidate) {
  key_.clear();
  unicode::append_lower_case(candidate.text, key_);
  return keys_.erase(candidate.hash, [&](uint32_t id) { return lower_case_equals(text(id), key_); });
}

bool IndexState::add(std::string_view text, std::string_view source) {
  return add(prepare_candidate(text, key_), source);
}

bool IndexState::add(const PreparedCandidate& candidate, std::string_view source) {
  if (candidate.text.empty() || has_key(candidate)) return false;
  // Room for the key is made before the candidate is stored, so the insert below has nothing to
  // allocate and cannot leave a stored candidate without its key.
  keys_.reserve(keys_.size() + 1);
  keys_.insert(append(candidate, source), candidate.hash);
  return true;
}

void IndexState::add_as_given(const PreparedCandidate& line, std::string_view source) { append(line, source); }

uint32_t IndexState::source_id(std::string_view source) {
  if (last_source_id_ == UINT32_MAX || source != last_source_) {
    // Cleared first: a failed copy or intern must not leave the old name with a new id.
    last_source_id_ = UINT32_MAX;
    last_source_.assign(source);
    last_source_id_ = sources_.intern(source);
  }
  return last_source_id_;
}

void IndexState::add_as_given(const PreparedCandidate* lines, size_t count, std::string_view source_name) {
  const uint32_t source = source_id(source_name);
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += lines[i].text.size();
  grow_store(count, bytes);
  reserve_geometrically(source_ids_, source_ids_.size() + count);
  // Nothing below allocates, so a failed allocation never leaves half the lines added.
  ++changes_;
  for (size_t i = 0; i < count; ++i) store_.append(lines[i].text, lines[i].signature, lines[i].summary);
  source_ids_.insert(source_ids_.end(), count, source);
}

uint32_t IndexState::append(const PreparedCandidate& candidate, std::string_view source) {
  source_id(source);
  const auto id = static_cast<uint32_t>(size());
  grow_store(1, candidate.text.size());
  reserve_geometrically(source_ids_, source_ids_.size() + 1);
  // Nothing below allocates, so a failed allocation never leaves a half-added candidate.
  ++changes_;
  store_.append(candidate.text, candidate.signature, candidate.summary);
  source_ids_.push_back(last_source_id_);
  return id;
}

void IndexState::reserve_more(size_t count, size_t bytes, bool keyed) {
  grow_store(count, bytes);
  reserve_geometrically(source_ids_, source_ids_.size() + count);
  if (keyed) keys_.reserve(keys_.size() + count);
}

size_t IndexState::memory_bytes() const {
  return store_.memory_bytes() + source_ids_.capacity() * sizeof(uint32_t) + keys_.memory_bytes() +
         removed_.capacity() * sizeof(uint64_t);
}

}  // namespace trovek
