// The bound from all of a tail's bytes, (b) of the bounds, read before the engine scores
// it. With kd and kc the numbers of positions p >= 1 that hold a needle byte and earn the
// delimiter or the camel-case bonus, a gaining row lands on at most one of them and the
// gaining positions strictly increase (row_gains.hpp), so
//   (b) score <= sum of plain + the kd largest per-byte delimiter gains + the kc largest
//       per-byte gains on a hump + first_byte_bonus when the tail's first byte matches a
//       needle byte,
// never more than (a), and each needle bigram that the tail does not hold (either
// case) takes a break_cost() off. Both only grow as more of the tail is read, so the read
// may stop as soon as the bound passes what it is compared with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::search::bounds {

class TailBytesBound {
 public:
  // Reads nothing of needles over kMaxReadNeedle bytes (read() must not be called then).
  TailBytesBound(std::string_view needle, const ScoreWeights& weights, uint64_t break_cost);

  // The bound of a non-empty tail of at most 512 bytes, no more than `by_first_byte`
  // (which (a) gave), or some value above `stop_above` once it is known to exceed it.
  uint64_t read(std::string_view tail, uint64_t by_first_byte, uint64_t stop_above) const;

 private:
  size_t needle_len_;
  uint64_t plain_sum_ = 0;  // per needle byte: plain
  uint64_t break_cost_;
  std::array<uint16_t, 256> first_byte_{};  // first_byte_bonus where the byte is a needle byte
  // [k]: the sum of the k largest per-byte gains above plain after a delimiter, and on a hump.
  std::vector<uint64_t> top_delimiter_;
  std::vector<uint64_t> top_camel_;

  // Each byte's kind, one per byte that matches a needle byte and one per class of the
  // others, as a column (low 16 bits) and a row offset (high 16 bits) of a table over
  // bigrams of kinds. An entry marks whether the second byte matches a needle
  // byte and earns the delimiter or the camel-case bonus, and holds in its low 6 bits the
  // bit of the needle bigram that the two bytes make (bits 1 to 63 of a mask; 0 for none).
  size_t kinds_ = 0;
  std::array<uint32_t, 256> byte_kind_{};
  std::vector<uint32_t> kind_bigrams_;
  uint64_t all_bigrams_ = 0;                  // the bits of the needle's bigrams
  std::array<uint16_t, 64> bigram_weight_{};  // how many needle bigrams have each bit
};

}  // namespace trovek::search::bounds
