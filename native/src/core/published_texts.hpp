// The texts of an index as its last writer left them, for the one reader that takes no
// part in the index's lock: textsAt, on the script thread, which must answer at once while
// an addition or a removal holds the write lock. Raw views of the store's buffers: below
// these bounds they stay valid and unchanged until the next publication, since appends
// write past them and a growth keeps the buffers it leaves until then (WatchedBuffers).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovek {

// The first position in [from, end) whose bit in `words` (one per position, `word_count`
// words, later positions clear) equals `set`, else end.
inline size_t next_with_bit(const uint64_t* words, size_t word_count, bool set, size_t from, size_t end) {
  while (from < end) {
    const size_t word = from / 64;
    if (word >= word_count) return set ? end : from;
    const uint64_t bits = (set ? words[word] : ~words[word]) >> (from % 64);
    if (bits != 0) return std::min(end, from + static_cast<size_t>(std::countr_zero(bits)));
    from = (word + 1) * 64;
  }
  return end;
}

struct PublishedTexts {
  const char* bytes = nullptr;
  const uint64_t* ends = nullptr;
  size_t count = 0;                   // positions, removed candidates included
  const uint64_t* removed = nullptr;  // one bit per removed position
  size_t removed_words = 0;
  size_t removed_count = 0;

  std::string_view text(size_t i) const {
    const uint64_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes + begin, ends[i] - begin);
  }
  size_t next_live(size_t from, size_t end) const { return next_with_bit(removed, removed_words, false, from, end); }
  size_t next_removed(size_t from, size_t end) const { return next_with_bit(removed, removed_words, true, from, end); }
};

}  // namespace trovek
