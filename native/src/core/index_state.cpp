/*
 * Keeps candidates in parallel buffers indexed by id, so every append must extend all those in use
 * together. A keyed addition looks for an equal key with has_key(), stores the candidate with
 * append() and then records its id in the key set; lines added as given go past the key set.
 * Writers grow the buffers first, then count a change and write. Once the tables are dropped,
 * planes and summaries stay empty and each writer skips them.
 */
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

// Grows a vector geometrically but at least to `needed`, so repeated small batches stay
// amortized while one large batch allocates exactly once.
template <class Buffer>
void grow_to(Buffer& buffer, size_t needed) {
  // From a capacity of 100, needing 101 reserves 150, while needing 400 reserves exactly 400.
  if (needed > buffer.capacity()) buffer.reserve(std::max(needed, buffer.capacity() + buffer.capacity() / 2));
}

}  // namespace

std::string_view IndexState::text(size_t i) const {
  const uint64_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(arena_).substr(begin, ends_[i] - begin);
}

PackedHaystacks IndexState::haystacks(size_t count) const {
  PackedHaystacks haystacks{arena_.data(), ends_.data(), nullptr, count, 0, tables_ ? summaries_.data() : nullptr};
  haystacks.planes.words = tables_ ? planes_.data() : nullptr;
  return haystacks;
}

void IndexState::drop_tables() {
  ++changes_;
  tables_ = false;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  decltype(planes_)().swap(planes_);
  decltype(summaries_)().swap(summaries_);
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
  const size_t first = ends_.size();
  grow_to(arena_, arena_.size() + bytes);
  grow_to(ends_, first + count);
  if (tables_) {
    grow_to(planes_, SignaturePlanes::words_for(first + count));
    grow_to(summaries_, first + count);
  }
  grow_to(source_ids_, first + count);
  // Nothing below allocates, so a failed allocation never leaves half the lines added.
  ++changes_;
  // Sized for all the lines at once, because write() places a candidate by its number from the
  // base pointer instead of appending.
  if (tables_) planes_.resize(SignaturePlanes::words_for(first + count));
  for (size_t i = 0; i < count; ++i) {
    const PreparedCandidate& line = lines[i];
    arena_.append(line.text);
    ends_.push_back(arena_.size());
    if (!tables_) continue;
    summaries_.push_back(line.summary);
    SignaturePlanes::write(planes_.data(), first + i, line.text, line.signature, line.summary);
  }
  source_ids_.insert(source_ids_.end(), count, source);
}

uint32_t IndexState::append(const PreparedCandidate& candidate, std::string_view source) {
  const std::string_view text = candidate.text;
  // Resolved before any buffer changes, since interning can fail; the id is read from
  // last_source_id_ at the end.
  source_id(source);
  // The id is the position the candidate is about to take, which is what text(id) expects when
  // has_key() compares later.
  const auto id = static_cast<uint32_t>(ends_.size());
  grow_to(arena_, arena_.size() + text.size());
  grow_to(ends_, ends_.size() + 1);
  if (tables_) {
    grow_to(planes_, SignaturePlanes::words_for(id + 1));
    grow_to(summaries_, summaries_.size() + 1);
  }
  grow_to(source_ids_, source_ids_.size() + 1);
  // Nothing below allocates, so a failed allocation never leaves a half-added candidate.
  ++changes_;
  arena_.append(text);
  ends_.push_back(arena_.size());
  if (tables_) {
    summaries_.push_back(candidate.summary);
    planes_.resize(SignaturePlanes::words_for(id + 1));
    SignaturePlanes::write(planes_.data(), id, text, candidate.signature, candidate.summary);
  }
  source_ids_.push_back(last_source_id_);
  return id;
}

// Only capacity grows here, so changes_ stays as it is: a failure part way leaves the contents
// untouched.
void IndexState::reserve_more(size_t count, size_t bytes, bool keyed) {
  grow_to(arena_, arena_.size() + bytes);
  grow_to(ends_, ends_.size() + count);
  if (tables_) {
    grow_to(planes_, SignaturePlanes::words_for(size() + count));
    grow_to(summaries_, summaries_.size() + count);
  }
  grow_to(source_ids_, source_ids_.size() + count);
  // Assumes each candidate brings a new key, the most the batch can add.
  if (keyed) keys_.reserve(keys_.size() + count);
}

// Source names, the unfinished line and the scratch strings are not counted.
size_t IndexState::memory_bytes() const {
  return arena_.capacity() + ends_.capacity() * sizeof(uint64_t) + planes_.capacity() * sizeof(uint64_t) +
         summaries_.capacity() * sizeof(CandidateSummary) +
         source_ids_.capacity() * sizeof(uint32_t) + keys_.memory_bytes();
}

}  // namespace trovek
