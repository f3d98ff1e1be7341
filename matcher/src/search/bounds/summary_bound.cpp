/*
 * Turns a needle into a small table per byte, so that bounding a score from a haystack's summary
 * takes one lookup per row. The constructor works out each row's net gain for the eight things a
 * summary can say of it, along with the sums and first-byte terms that the quick form reads.
 * opening() then adds up the entries the summary selects, and at() narrows it to one known first
 * byte.
 */
#include "search/bounds/summary_bound.hpp"

#include <algorithm>

#include "rules/byte_classes.hpp"
#include "search/bounds/row_gains.hpp"
#include "store/summary_bits.hpp"

namespace trovek::search::bounds {

SummaryBound::SummaryBound(std::string_view needle, const ScoreWeights& w, uint64_t break_cost)
    : row_plain_(uint64_t{w.match_score} + w.same_case_bonus), first_byte_bonus_(w.first_byte_bonus) {
  // Leaves rows_ empty: opening() would then return 0, which bounds no score.
  if (needle.size() > kMaxReadNeedle) return;
  const uint64_t plain = row_plain_;
  const int64_t after_lost_row = static_cast<int64_t>(plain) - static_cast<int64_t>(break_cost);
  for (size_t r = 0; r < needle.size(); ++r) {
    const auto c = static_cast<uint8_t>(needle[r]);
    const auto before = r == 0 ? uint8_t{0} : static_cast<uint8_t>(needle[r - 1]);
    const RowGains gains = row_gains(c, w);
    plain_sum_ += gains.plain;
    // The haystack byte before a bonus position matches the needle byte before, if
    // the two rows gain on neighbouring positions; a case twin keeps word- and letter-ness.
    const bool delimiter_breaks = r > 0 && rules::is_word(before);
    const bool camel_breaks = r > 0 && !rules::is_letter(before);
    SummaryRow row{};
    const unsigned byte_bit = summary_bits::byte_bit(c);
    row.byte_mask = 1u << byte_bit;
    row.bigram_bit = static_cast<uint8_t>(r == 0 ? 0 : summary_bits::bigram_bit(before, c));
    // The first row ends no bigram, and with a zero break_cost an absent one costs nothing, so
    // opening() treats both as present.
    row.bigram_known = r == 0 || break_cost == 0;
    // With bonus 12, plain 16 and break_cost 5, rows 0, 1 and 2 get 12, 1 and -10; the last earns
    // no entry.
    const int64_t first_gain = int64_t{w.first_byte_bonus} - static_cast<int64_t>(r) * after_lost_row;
    int64_t best_net = 0;
    for (unsigned index = 0; index < 8; ++index) {
      const bool after_delimiter = index & 1;
      const bool on_hump = index & 2;
      const bool bigram_present = index & 4;
      // A break is charged once: here if the bigram is present, in `net` if it is absent. A gain
      // of 9 with break_cost 5 nets 4 either way.
      const uint64_t delimiter = !after_delimiter                     ? 0
                                 : bigram_present && delimiter_breaks ? minus(gains.after_delimiter, break_cost)
                                                                      : gains.after_delimiter;
      const uint64_t camel = !on_hump                         ? 0
                             : bigram_present && camel_breaks ? minus(gains.on_hump, break_cost)
                                                              : gains.on_hump;
      const auto gain = static_cast<int64_t>(std::max(delimiter, camel));
      const int64_t net = gain - (bigram_present ? 0 : static_cast<int64_t>(break_cost));
      row.net[index] = static_cast<int32_t>(net);
      best_net = std::max(best_net, net);
    }
    // Never negative, as index 4 (no bonus, bigram present) nets 0.
    gain_cap_ += static_cast<uint64_t>(best_net);
    rows_.push_back(row);
    if (first_gain > 0) {
      first_rows_ |= row.byte_mask;
      // Several rows can share a byte bit, so the largest term stays.
      uint16_t& best_first = first_gain_by_bit_[byte_bit];
      best_first = static_cast<uint16_t>(std::max<int64_t>(best_first, std::min<int64_t>(first_gain, UINT16_MAX)));
    }
  }
  screen_ = SummaryScreen(rows_, static_cast<int64_t>(plain_sum_), break_cost, w.whole_match_bonus, plain,
                          w.first_byte_bonus);
}

uint64_t SummaryBound::at(const CandidateSummary& summary, uint8_t tail_first) const {
  return opening(summary, 1u << summary_bits::byte_bit(tail_first));
}

uint64_t SummaryBound::opening(const CandidateSummary& summary, uint32_t opening) const {
  const uint64_t bigrams = uint64_t{summary.bigrams[0]} | uint64_t{summary.bigrams[1]} << 32;
  const auto plain = static_cast<int64_t>(row_plain_);
  // `before` sums the rows up to the current one, as (c) counts them.
  int64_t before = 0;
  int64_t first = 0;
  for (const SummaryRow& row : rows_) {
    const uint32_t mask = row.byte_mask;
    const unsigned present = static_cast<unsigned>((bigrams >> row.bigram_bit) & 1) | row.bigram_known;
    // Must match the constructor's bit order: a delimiter and a present bigram without a hump read
    // entry 5.
    const unsigned index = static_cast<unsigned>((summary.after_delimiter & mask) != 0) |
                           static_cast<unsigned>((summary.humps & mask) != 0) << 1 | present << 2;
    // With plain 16, bonus 12 and nets 0 and 4, `before` runs 16, 36. Row 0 opening gives 28 - 16
    // = 12, so 48 in all; row 1 alone gives -8, so 36.
    before += plain + row.net[index];
    // This row on the first byte: it gains plain + first_byte_bonus where (c) counted
    // `before`'s share of the rows up to it.
    if (opening & mask) first = std::max(first, plain + static_cast<int64_t>(first_byte_bonus_) - before);
  }
  // Absent bigrams can push the sum below zero, which would wrap to a huge bound.
  return static_cast<uint64_t>(std::max<int64_t>(0, before + first));
}

}  // namespace trovek::search::bounds
