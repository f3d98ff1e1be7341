// The bound from a haystack's summary alone, (c) of the bounds, read before the prefilter
// (tails of at most 512 bytes). The trace of row_gains.hpp gives more than (b) here. A
// gaining row earns the delimiter bonus only where its byte follows a non-word byte, so
// when the needle byte before it is a word byte the two rows do not gain on neighbouring
// positions: a break, found without the bigram being absent. Likewise for the camel-case
// bonus after a needle byte that is not a letter. So row r earns at most eff(r) = the
// larger of its delimiter and camel-case gains that the haystack has a word start for (the
// summary's byte sets), each less break_cost when it forces a break that an absent bigram
// does not already count. The tail's first byte is one that opens a 16-byte chunk of the
// haystack; if row l lands there it gains first_byte_bonus instead of eff(l), and rows
// 0..l-1 gain nothing, which loses at least l * (plain - break_cost) beyond the breaks
// next to them. Hence
//   (c) score <= sum of (plain + eff(r)) - break_cost * (absent bigrams)
//       + max(0, max over rows l whose byte opens a chunk of
//                (first_byte_bonus - eff(l) - l * (plain - break_cost))).
// Its quick form takes every row's largest net gain, however the summary reads, and the
// largest first-byte term of a row whose byte opens a chunk.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/summary_screen.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search::bounds {

class SummaryBound {
 public:
  // Reads nothing of needles over kMaxReadNeedle bytes (its screen is off, and no bound
  // may be asked of it then).
  SummaryBound(std::string_view needle, const ScoreWeights& weights, uint64_t break_cost);

  // (c) of the engine's score where the tail may open any of the summary's chunks.
  uint64_t any_chunk(const CandidateSummary& summary) const { return opening(summary, summary.chunk_starts); }
  // (c) for a tail whose first byte is known.
  uint64_t at(const CandidateSummary& summary, uint8_t tail_first) const;
  // The quick form, from the chunk starts alone.
  uint64_t quick(const CandidateSummary& summary) const {
    uint64_t first = 0;
    for (uint32_t opens = summary.chunk_starts & first_rows_; opens != 0; opens &= opens - 1) {
      first = std::max<uint64_t>(first, first_gain_by_bit_[static_cast<size_t>(__builtin_ctz(opens))]);
    }
    return plain_sum_ + gain_cap_ + first;
  }
  // any_chunk() of many haystacks at once.
  const SummaryScreen& screen() const { return screen_; }

  // What the plane bound builds on: the rows, their plain sum, and the rows' byte bits
  // that earn a first-byte term with the best term of each.
  const std::vector<SummaryRow>& rows() const { return rows_; }
  uint64_t plain_sum() const { return plain_sum_; }
  uint32_t first_rows() const { return first_rows_; }
  uint16_t first_gain(size_t byte_bit) const { return first_gain_by_bit_[byte_bit]; }

 private:
  // (c) where the tail's first byte is one of `opening` (summary byte bits): a row l
  // landing there gains plain + first_byte_bonus, the rows before it nothing (their
  // gaining positions would lie before the tail), and the rows after it what (c) gives
  // them. Never above (c)'s own first-byte term, which counts each row before l as losing
  // at least plain - break_cost, and row 0 has no break to lose.
  uint64_t opening(const CandidateSummary& summary, uint32_t opening) const;

  uint64_t plain_sum_ = 0;
  uint64_t row_plain_ = 0;
  uint64_t first_byte_bonus_ = 0;
  // Per needle row, what (c) needs, as tables over what the summary says of the row, so
  // that reading it takes no branch. (Every entry is within a few multiples of
  // 64 * 65535, well inside 32 bits.)
  std::vector<SummaryRow> rows_;
  SummaryScreen screen_{{}, 0, 0, 0, 0, 0};
  uint64_t gain_cap_ = 0;  // the rows' largest nets
  uint32_t first_rows_ = 0;
  std::array<uint16_t, 32> first_gain_by_bit_{};  // the best first-byte term of the rows with each byte bit
};

}  // namespace trovek::search::bounds
