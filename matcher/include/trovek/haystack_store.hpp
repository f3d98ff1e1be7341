// The store a search reads, built in one place: the haystacks' bytes end to end with their
// end offsets and, unless asked to keep none, each haystack's summary and its bits in the
// signature planes. An index keeps one, and so do the tests, fuzzers and benchmarks, so
// that every search reads the layout that PackedHaystacks describes, written by this code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek {

// Grows a buffer's room to at least `needed`, geometrically, so that many small additions
// stay amortized while one large one allocates exactly once.
template <class Buffer>
void reserve_geometrically(Buffer& buffer, size_t needed) {
  if (needed > buffer.capacity()) buffer.reserve(std::max(needed, buffer.capacity() + buffer.capacity() / 2));
}

// `Allocator` gives the buffers' memory (an index maps its large ones in huge pages).
template <template <class> class Allocator = std::allocator>
class HaystackStore {
 public:
  // `tables`: keep the summaries and planes that let a search skip haystacks unread.
  // `planes_from`: write no planes until the store is to hold that many haystacks, then
  // write them for all. One tile of planes takes 34 KB, far more than a few haystacks do,
  // and a list that small is read whole about as fast.
  explicit HaystackStore(bool tables = true, size_t planes_from = 0)
      : tables_(tables), planes_on_(tables && planes_from == 0), planes_from_(planes_from) {}

  size_t size() const { return ends_.size(); }
  size_t text_bytes() const { return bytes_.size(); }
  std::string_view text(size_t i) const {
    const uint64_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  bool has_tables() const { return tables_; }
  bool has_planes() const { return planes_on_; }
  size_t planes_from() const { return planes_from_; }

  // The first `count` haystacks as a search reads them; valid until the next append.
  PackedHaystacks view(size_t count) const {
    PackedHaystacks haystacks;
    haystacks.bytes = bytes_.data();
    haystacks.ends = ends_.data();
    haystacks.count = count;
    haystacks.summaries = tables_ ? summaries_.data() : nullptr;
    haystacks.planes.words = planes_on_ ? planes_.data() : nullptr;
    return haystacks;
  }
  PackedHaystacks view() const { return view(size()); }

  // Makes room for `count` more haystacks of `bytes` bytes in all, growing each buffer at
  // most once (and geometrically, so that many small additions stay amortized). Fails as
  // the allocator fails, having changed nothing that a search reads.
  void reserve_more(size_t count, size_t bytes) {
    reserve_geometrically(bytes_, bytes_.size() + bytes);
    reserve_geometrically(ends_, ends_.size() + count);
    if (!tables_) return;
    reserve_geometrically(summaries_, summaries_.size() + count);
    if (!planes_on_ && size() + count < planes_from_) return;
    reserve_geometrically(planes_, SignaturePlanes::words_for(size() + count));
    if (!planes_on_) write_planes_so_far();
  }

  // Appends a haystack whose byte_signature() and candidate_summary() are at hand (an
  // index works them out apart, on several threads). Allocates nothing when
  // reserve_more() made room for it, so it cannot fail half done.
  void append(std::string_view text, uint64_t signature, const CandidateSummary& summary) {
    const size_t position = ends_.size();
    bytes_.append(text);
    ends_.push_back(bytes_.size());
    if (!tables_) return;
    summaries_.push_back(summary);
    if (!planes_on_) return;
    planes_.resize(SignaturePlanes::words_for(position + 1));
    SignaturePlanes::write(planes_.data(), position, text, signature, summary);
  }
  // The same, working out the tables here and making room as it goes.
  void append(std::string_view text) {
    reserve_more(1, text.size());
    if (tables_) {
      append(text, byte_signature(text), candidate_summary(text));
    } else {
      append(text, 0, CandidateSummary{});
    }
  }

  // Stops keeping the summaries and planes and frees them: later haystacks are stored
  // without them, and searches read every haystack.
  void drop_tables() {
    tables_ = false;
    planes_on_ = false;
    decltype(planes_)().swap(planes_);
    decltype(summaries_)().swap(summaries_);
  }

  // Bytes the buffers hold (their capacity).
  size_t memory_bytes() const {
    return bytes_.capacity() + ends_.capacity() * sizeof(uint64_t) + planes_.capacity() * sizeof(uint64_t) +
           summaries_.capacity() * sizeof(CandidateSummary);
  }

 private:
  // The planes of the haystacks stored so far, into room reserve_more() made; from now on
  // every append writes its own.
  void write_planes_so_far() {
    planes_.resize(SignaturePlanes::words_for(size()));
    for (size_t i = 0; i < size(); ++i) {
      const std::string_view haystack = text(i);
      SignaturePlanes::write(planes_.data(), i, haystack, byte_signature(haystack), summaries_[i]);
    }
    planes_on_ = true;
  }

  std::basic_string<char, std::char_traits<char>, Allocator<char>> bytes_;
  std::vector<uint64_t, Allocator<uint64_t>> ends_;
  std::vector<uint64_t, Allocator<uint64_t>> planes_;  // signatures, chunk and word starts, bit-sliced
  std::vector<CandidateSummary, Allocator<CandidateSummary>> summaries_;
  bool tables_;
  bool planes_on_;
  size_t planes_from_;
};

// Packs a list of haystacks into a store of its own (tests, fuzzers, benchmarks and the
// calls that take a span).
template <class Haystacks>
HaystackStore<> pack_haystacks(const Haystacks& haystacks, bool tables = true) {
  HaystackStore<> store(tables);
  size_t bytes = 0;
  for (const auto& haystack : haystacks) bytes += std::string_view(haystack).size();
  store.reserve_more(std::size(haystacks), bytes);
  for (const auto& haystack : haystacks) store.append(std::string_view(haystack));
  return store;
}

}  // namespace trovek
