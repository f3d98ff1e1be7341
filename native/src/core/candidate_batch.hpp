// A converted batch of candidates (the CandidateInput records of one call), packed: texts
// end to end in one buffer and sources as ids into a small table. One large allocation
// instead of one per text, returned whole to the system when the task ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/large_buffer.hpp"

namespace trovek {

class CandidateBatch {
 public:
  size_t size() const { return ends_.size(); }
  std::string_view text(size_t i) const;
  // Absent when the candidate came without a source.
  std::optional<std::string_view> source(size_t i) const;

  // The buffer the next text is written into, as appended bytes; end_candidate() closes
  // a candidate whose text is the bytes written since the previous one.
  LargeString& text_buffer() { return bytes_; }
  // Inline, so the optional never goes through memory: it is written a byte at a time and
  // read back whole, which stalls on every candidate.
  void end_candidate(std::optional<std::string_view> source) { end_candidate_at(bytes_.size(), source); }
  // The same for a text that ends `end` bytes into the buffer: from the previous
  // candidate's end, at most text_bytes().
  void end_candidate_at(uint64_t end, std::optional<std::string_view> source) {
    source_ids_.push_back(source ? source_id(*source) : kNoSource);
    ends_.push_back(end);
  }

  // Convenience for building a batch from values.
  void add(std::string_view text, std::optional<std::string_view> source);

  size_t text_bytes() const { return bytes_.size(); }
  void reserve(size_t candidates) { ends_.reserve(candidates), source_ids_.reserve(candidates); }
  // Room for `more` text bytes past those written so far, at least; `expected` (the
  // caller's guess of the batch's whole text) is taken at once when it is larger, so that
  // the buffer need not double its way there, copying itself into fresh pages each time.
  void reserve_text(size_t more, size_t expected) {
    const size_t needed = bytes_.size() + more;
    if (needed > bytes_.capacity()) bytes_.reserve(std::max(needed, expected));
  }

 private:
  static constexpr uint32_t kNoSource = UINT32_MAX;
  uint32_t source_id(std::string_view source);

  LargeString bytes_;
  LargeVector<uint64_t> ends_;
  LargeVector<uint32_t> source_ids_;
  std::vector<std::string> sources_;
  std::unordered_map<std::string, uint32_t> source_lookup_;
  uint32_t last_source_id_ = kNoSource;
};

}  // namespace trovek
