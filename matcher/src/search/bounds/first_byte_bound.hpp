// The bound from a tail's length and first byte alone, (a) of the bounds: every row gains
// at most plain + the bonus its byte can earn (row_gains.hpp), and one row more, the one
// landing on the tail's first byte, may earn first_byte_bonus instead: its surplus over
// that row's own bonus, where the first byte matches a needle byte. Hence
//   (a) score <= sum over needle bytes of (plain + the bonus that byte can earn)
//       + the first-byte surplus when the tail's first byte matches a needle byte,
// and the same with the greedy pass's bonuses for tails over 512 bytes (where only the
// first needle byte can land on p = 0). Before the prefilter has cut the tail its first
// byte is unknown, and the largest surplus of any byte stands in.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "rules/limits.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search::bounds {

class FirstByteBound {
 public:
  FirstByteBound(std::string_view needle, const ScoreWeights& weights);

  // The engine's score of any tail the prefilter may cut from a haystack this long.
  uint64_t any_tail(size_t haystack_length) const {
    const uint64_t alignment = alignment_sum_ + alignment_first_max_;
    // A tail is never longer than its haystack; a long haystack may still be cut short.
    return haystack_length > rules::kMaxAlignedLength ? std::max(alignment, greedy_sum_ + greedy_first_max_)
                                                      : alignment;
  }
  // The engine's score of this tail.
  uint64_t tail(std::string_view tail) const {
    return tail.size() > rules::kMaxAlignedLength ? greedy(tail) : alignment(tail);
  }
  // Of a tail the alignment scores (at most 512 bytes).
  uint64_t alignment(std::string_view tail) const {
    return tail.empty() ? 0 : alignment_sum_ + alignment_first_[static_cast<uint8_t>(tail[0])];
  }
  // Of a tail the greedy pass scores (over 512 bytes).
  uint64_t greedy(std::string_view tail) const { return greedy_sum_ + greedy_first_[static_cast<uint8_t>(tail[0])]; }

 private:
  uint64_t alignment_sum_ = 0;  // per needle byte: plain + its best bonus
  uint64_t greedy_sum_ = 0;
  uint64_t alignment_first_max_ = 0;  // the largest first-byte surplus over every byte
  uint64_t greedy_first_max_ = 0;
  std::array<uint16_t, 256> alignment_first_{};  // first-byte surplus by the tail's first byte
  std::array<uint16_t, 256> greedy_first_{};
};

}  // namespace trovek::search::bounds
