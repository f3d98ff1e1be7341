#include "search/summary_screen.hpp"

#include <algorithm>
#include <cstring>

#include "simd/vec128.hpp"

namespace trovek::search {
namespace {

using namespace trovek::simd;

constexpr size_t kLanes = 8;
constexpr size_t kGroups = SummaryScreen::kBatch / kLanes;

// The polynomial's coefficients from the function's values (index bits d, h, p): c_S is
// the alternating sum of f over the subsets of S. Modulo 2^16, as the lanes add.
void coefficients(const int64_t (&f)[8], uint16_t (&c)[8]) {
  for (unsigned s = 0; s < 8; ++s) {
    int64_t sum = 0;
    for (unsigned t = 0; t < 8; ++t) {
      if ((t & ~s) != 0) continue;
      sum += (__builtin_popcount(s ^ t) % 2 == 0 ? 1 : -1) * f[t];
    }
    c[s] = static_cast<uint16_t>(sum);
  }
}

// All ones in the lanes whose word holds every bit of `mask`.
inline U16x8 holds(U16x8 word, U16x8 mask) { return eq_u16(and_u16(word, mask), mask); }

// The polynomial at the lanes' bits, without c0; c splat over the lanes.
inline U16x8 terms(U16x8 d, U16x8 h, U16x8 p, const U16x8 (&c)[8]) {
  const U16x8 dh = and_u16(d, h);
  U16x8 sum = add_u16(and_u16(d, c[1]), and_u16(h, c[2]));
  sum = add_u16(sum, and_u16(dh, c[3]));
  sum = add_u16(sum, and_u16(p, c[4]));
  sum = add_u16(sum, and_u16(and_u16(d, p), c[5]));
  sum = add_u16(sum, and_u16(and_u16(h, p), c[6]));
  return add_u16(sum, and_u16(and_u16(dh, p), c[7]));
}

// The same for a polynomial without the terms that read h (c2, c3, c6 and c7 all 0): rows
// whose byte earns nothing on a hump, as most rows of a lower-case needle.
inline U16x8 terms_without_hump(U16x8 d, U16x8 p, const U16x8 (&c)[8]) {
  const U16x8 sum = add_u16(and_u16(d, c[1]), and_u16(p, c[4]));
  return add_u16(sum, and_u16(and_u16(d, p), c[5]));
}

bool reads_hump(const uint16_t (&c)[8]) { return c[2] != 0 || c[3] != 0 || c[6] != 0 || c[7] != 0; }

}  // namespace

SummaryScreen::SummaryScreen(std::span<const SummaryRow> rows, int64_t base, uint64_t break_cost,
                             uint16_t largest_extra, uint64_t plain, uint16_t first_byte_bonus) {
  int64_t largest = largest_extra;  // the largest lane sum
  const int64_t plain_and_first = static_cast<int64_t>(plain) + first_byte_bonus;
  int64_t largest_running = 0;  // the largest running sum of plain + net
  int64_t least_running = 0;    // the least
  int64_t constant = 0;
  for (const SummaryRow& row : rows) {
    Row plan{};
    const auto bit = static_cast<unsigned>(__builtin_ctz(row.byte_mask));
    plan.delimiter_word = static_cast<uint8_t>(4 + bit / 16);
    plan.hump_word = static_cast<uint8_t>(6 + bit / 16);
    plan.opens_word = static_cast<uint8_t>(8 + bit / 16);
    plan.byte_mask = static_cast<uint16_t>(1u << (bit % 16));
    plan.bigram_word = static_cast<uint8_t>(row.bigram_bit / 16);
    plan.bigram_mask = row.bigram_known ? 0 : static_cast<uint16_t>(1u << (row.bigram_bit % 16));
    int64_t net[8];
    int64_t largest_net = 0;
    int64_t least_net = INT64_MAX;
    for (size_t index = 0; index < 8; ++index) {
      net[index] = int64_t{row.net[index]} + static_cast<int64_t>(break_cost);
      if (net[index] < 0) return;  // not the least after all: stay off
      largest_net = std::max(largest_net, net[index]);
      least_net = std::min(least_net, net[index]);
    }
    coefficients(net, plan.net);
    plan.reads_hump = reads_hump(plan.net);
    const int64_t step = static_cast<int64_t>(plain) - static_cast<int64_t>(break_cost) + net[0];
    if (step < 0) return;
    plan.step = static_cast<uint16_t>(step);
    largest_running += static_cast<int64_t>(plain) - static_cast<int64_t>(break_cost) + largest_net;
    least_running += static_cast<int64_t>(plain) - static_cast<int64_t>(break_cost) + least_net;
    plan.has_first = plain_and_first > least_running;
    if (plan.has_first) first_rows_end_ = rows_.size() + 1;
    constant += net[0];
    largest += largest_net;
    rows_.push_back(plan);
  }
  // Every lane sum, running sum and first-byte term must fit in 16 bits.
  if (largest + plain_and_first > UINT16_MAX || largest_running > UINT16_MAX) {
    rows_.clear();
    first_rows_end_ = 0;
    return;
  }
  plain_and_first_ = static_cast<uint16_t>(plain_and_first);
  constant_ = static_cast<uint16_t>(constant);
  base_ = base - static_cast<int64_t>(rows.size() * break_cost);
  enabled_ = true;
}

void SummaryScreen::above(const Batch& batch, uint16_t threshold, uint8_t* above) const {
  const size_t count = batch.size();
  if (count == 0) return;
  // A lane is above when base_ + its sum > threshold; its sum lies in [0, 65535].
  const int64_t limit = int64_t{threshold} - base_;
  if (limit < 0) {
    std::memset(above, 0xFF, count);
    return;
  }
  if (limit >= UINT16_MAX) {
    for (size_t j = 0; j < count; ++j) above[j] = static_cast<uint8_t>(batch.words_[Batch::kKept][j]);
    return;
  }
  const size_t groups = (count + kLanes - 1) / kLanes;
  U16x8 sums[kGroups];
  U16x8 firsts[kGroups];
  U16x8 running[kGroups];  // plain + net summed over the rows so far
  for (size_t g = 0; g < groups; ++g) {
    sums[g] = splat_u16(constant_);
    firsts[g] = zero_u16();
    running[g] = zero_u16();
  }
  auto word = [&](size_t w, size_t g) { return load_u16(batch.words_[w] + kLanes * g); };
  const U16x8 plain_and_first = splat_u16(plain_and_first_);
  for (size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    const U16x8 byte_mask = splat_u16(row.byte_mask);
    const U16x8 bigram_mask = splat_u16(row.bigram_mask);
    const U16x8 step = splat_u16(row.step);
    const bool runs = r < first_rows_end_;
    U16x8 net[8];
    for (size_t s = 0; s < 8; ++s) net[s] = splat_u16(row.net[s]);
    for (size_t g = 0; g < groups; ++g) {
      const U16x8 d = holds(word(row.delimiter_word, g), byte_mask);
      const U16x8 p = holds(word(row.bigram_word, g), bigram_mask);
      const U16x8 t =
          row.reads_hump ? terms(d, holds(word(row.hump_word, g), byte_mask), p, net) : terms_without_hump(d, p, net);
      sums[g] = add_u16(sums[g], t);
      if (!runs) continue;
      running[g] = add_u16(running[g], add_u16(step, t));
      if (row.has_first) {
        const U16x8 opens = holds(word(row.opens_word, g), byte_mask);
        firsts[g] = max_u16(firsts[g], and_u16(opens, sub_sat_u16(plain_and_first, running[g])));
      }
    }
  }
  const U16x8 least_above = splat_u16(static_cast<uint16_t>(limit + 1));
  for (size_t g = 0; g < groups; ++g) {
    const U16x8 sum = add_u16(add_u16(sums[g], firsts[g]), word(Batch::kExtra, g));
    // Masks of all ones or zero: their larger is their union.
    const U16x8 kept = max_u16(eq_u16(max_u16(sum, least_above), sum), word(Batch::kKept, g));
    const uint64_t lanes = narrow_mask_u16(kept);
    for (size_t j = 0; j < kLanes && kLanes * g + j < count; ++j) {
      above[kLanes * g + j] = static_cast<uint8_t>(lanes >> (8 * j));
    }
  }
}

}  // namespace trovek::search
