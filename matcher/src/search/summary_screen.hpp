// The score bound from haystacks' summaries (bounds::SummaryBound) for a batch of
// haystacks at once, eight to a vector of 16-bit lanes: the loop over the needle's rows runs
// once per batch instead of once per haystack, without a branch or a table read per lane.
//
// Each row's net gain depends on three bits of what the summary says of the row: its byte
// after a delimiter (d), on a hump (h), its bigram present (p). Any such function is a
// polynomial c0 + c1 d + c2 h + c3 dh + c4 p + c5 dp + c6 hp + c7 dhp, and each of its terms
// is a lane mask ANDed with a constant; the row's first-byte term likewise. The sums wrap
// modulo 2^16, which is exact while the largest possible sum fits in 16 bits: the screen
// checks that when it is built and is off otherwise (weights that large keep the scalar
// bound). Gains are counted from their least, -break_cost, so that no sum is below 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::search {

// What the summary bound knows of one needle row, as tables over what a summary says of
// the row: index = (after a delimiter) | (on a hump) << 1 | (its bigram present) << 2.
struct SummaryRow {
  uint32_t byte_mask;    // the row's byte in the summary's byte sets, as a one-bit mask
  uint8_t bigram_bit;    // the bigram it ends, in the summary's bigram set
  uint8_t bigram_known;  // 1 when no absent bigram is counted for the row (row 0, or breaks not counted)
  int32_t net[8];        // its gain, less break_cost when its bigram is absent
};

class SummaryScreen {
 public:
  static constexpr size_t kBatch = 64;  // haystacks per batch

  // The bound of a summary is max(0, base + the rows' nets + the largest first-byte term of
  // a row whose byte opens a chunk, or 0) + the haystack's extra, which is at most
  // `largest_extra`. A row's first-byte term is plain + first_byte_bonus less the sum of
  // plain + net over the rows up to it (bounds::SummaryBound::opening). `break_cost` is the
  // least of any net, negated; `plain` is match + same case.
  SummaryScreen(std::span<const SummaryRow> rows, int64_t base, uint64_t break_cost, uint16_t largest_extra,
                uint64_t plain, uint16_t first_byte_bonus);

  bool enabled() const { return enabled_; }

  // Haystacks waiting for the screen: each one's position, summary and extra, and whether
  // it is kept whatever its summary says.
  class Batch {
   public:
    size_t size() const { return count_; }
    bool full() const { return count_ == kBatch; }
    void clear() { count_ = 0; }
    uint32_t position(size_t j) const { return positions_[j]; }
    // Writes the next lane either way (a batch must not be full), and counts it when `add`.
    void add_if(bool add, uint32_t position, const CandidateSummary& summary, uint16_t extra, bool kept) {
      const size_t j = count_;
      count_ += add;
      positions_[j] = position;
      words_[0][j] = static_cast<uint16_t>(summary.bigrams[0]);
      words_[1][j] = static_cast<uint16_t>(summary.bigrams[0] >> 16);
      words_[2][j] = static_cast<uint16_t>(summary.bigrams[1]);
      words_[3][j] = static_cast<uint16_t>(summary.bigrams[1] >> 16);
      words_[4][j] = static_cast<uint16_t>(summary.after_delimiter);
      words_[5][j] = static_cast<uint16_t>(summary.after_delimiter >> 16);
      words_[6][j] = static_cast<uint16_t>(summary.humps);
      words_[7][j] = static_cast<uint16_t>(summary.humps >> 16);
      words_[8][j] = static_cast<uint16_t>(summary.chunk_starts);
      words_[9][j] = static_cast<uint16_t>(summary.chunk_starts >> 16);
      words_[kExtra][j] = extra;
      words_[kKept][j] = kept ? 0xFFFF : 0;
    }

   private:
    friend class SummaryScreen;
    // The summary's ten 16-bit words, the extra, and all ones for a haystack kept anyway.
    static constexpr size_t kExtra = 10;
    static constexpr size_t kKept = 11;
    alignas(16) uint16_t words_[12][kBatch] = {};  // lanes past the count are read, not used
    uint32_t positions_[kBatch];
    size_t count_ = 0;
  };

  // above[j] = 0xFF when the batch's haystack j is kept anyway or its bound exceeds
  // `threshold`, else 0. The extras of those not kept anyway must not exceed `threshold`.
  void above(const Batch& batch, uint16_t threshold, uint8_t* above) const;

 private:
  // What a row needs, spread over the lanes when a batch is screened: word w of the summary
  // holds the row's bit where (word & mask) == mask; a mask of 0 always holds.
  struct Row {
    uint8_t delimiter_word, hump_word, opens_word, bigram_word;
    uint16_t byte_mask, bigram_mask;
    uint16_t net[8];  // c0..c7 of net + break_cost (c0 only in the constant)
    uint16_t step;    // plain - break_cost + c0: with the terms, the row's plain + net
    bool has_first;   // its first-byte term may be above 0
    bool reads_hump;  // some term that reads h is not 0
  };

  std::vector<Row> rows_;
  size_t first_rows_end_ = 0;     // rows past the last with has_first need no running sum
  uint16_t plain_and_first_ = 0;  // plain + first_byte_bonus
  int64_t base_ = 0;              // base less n * break_cost: the lanes count each gain from -break_cost
  uint16_t constant_ = 0;         // the rows' net c0, with which each lane's sum starts
  bool enabled_ = false;
};

}  // namespace trovek::search
