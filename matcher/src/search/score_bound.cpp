// Per-needle tables of the score bound; the argument is in the header.
#include "search/score_bound.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "store/summary_bits.hpp"
#include "rules/byte_classes.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::one_shot {
namespace {

constexpr uint8_t kNeedleByte = 8;  // beside the class bits
// Entries of the kind-pair table: the pair's bit in bits 0-5, and the two position
// counts, which add up in one word (a slice has fewer than 1024 positions).
constexpr unsigned kCountShift = 6;
constexpr uint32_t kDelimiterPosition = 1u << kCountShift;
constexpr uint32_t kCamelPosition = 1u << (kCountShift + 10);
// Distinct pairs must fit in bits 1 to 63 of a mask.
constexpr size_t kMaxPairNeedle = 64;

using rules::class_bits;
using rules::is_greedy_delimiter;
using rules::is_letter;
using rules::is_lower;
using rules::is_upper;
using rules::is_word;
using rules::kLower;
using rules::kUpper;
using rules::kWord;

uint16_t surplus(uint16_t first, uint16_t bonus) { return first > bonus ? first - bonus : 0; }
uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

ScoreBound::ScoreBound(std::string_view needle, const ScoreWeights& w)
    : needle_len_(needle.size()),
      whole_match_bonus_(w.whole_match_bonus),
      alignment_sum_(0),
      greedy_sum_(0),
      plain_sum_(0),
      alignment_first_max_(0),
      greedy_first_max_(0) {
  std::vector<uint64_t> delimiter_extras;
  std::vector<uint64_t> camel_extras;
  const uint64_t plain = uint64_t{w.match_score} + w.same_case_bonus;
  row_plain_ = plain;
  first_byte_bonus_ = w.first_byte_bonus;
  for (size_t i = 0; i < needle.size(); ++i) {
    const auto c = static_cast<uint8_t>(needle[i]);
    // A byte matching c is c or its twin: same letter-ness, same word-ness.
    const uint16_t camel = is_letter(c) ? w.camel_case_bonus : 0;
    const uint16_t alignment_bonus = std::max<uint16_t>(camel, is_word(c) ? w.after_delimiter_bonus : 0);
    const uint16_t greedy_bonus =
        std::max<uint16_t>(camel, is_greedy_delimiter(c) ? 0 : w.after_delimiter_bonus);
    plain_sum_ += plain;
    alignment_sum_ += plain + alignment_bonus;
    greedy_sum_ += plain + greedy_bonus;
    // Above match + same case: after a delimiter the byte may also be the very needle
    // byte; on a hump it is upper-case, so a lower-case needle byte loses the case bonus.
    delimiter_extras.push_back(is_word(c) ? w.after_delimiter_bonus : 0);
    camel_extras.push_back(is_upper(c) ? w.camel_case_bonus
                           : is_lower(c) ? surplus(w.camel_case_bonus, w.same_case_bonus)
                                         : 0);

    for (uint8_t h : {c, rules::case_twin(c)}) {
      first_byte_[h] = w.first_byte_bonus;
      alignment_first_[h] = std::max(alignment_first_[h], surplus(w.first_byte_bonus, alignment_bonus));
      if (i == 0) greedy_first_[h] = surplus(w.first_byte_bonus, greedy_bonus);
    }
  }
  alignment_first_max_ = *std::max_element(alignment_first_.begin(), alignment_first_.end());
  greedy_first_max_ = *std::max_element(greedy_first_.begin(), greedy_first_.end());

  const std::vector<uint64_t> delimiter_extras_by_row = delimiter_extras;
  const std::vector<uint64_t> camel_extras_by_row = camel_extras;
  for (auto [extras, top] : {std::pair{&delimiter_extras, &top_delimiter_}, std::pair{&camel_extras, &top_camel_}}) {
    std::sort(extras->begin(), extras->end(), std::greater<>());
    top->assign(1, 0);
    for (uint64_t extra : *extras) top->push_back(top->back() + extra);
  }

  // Breaks are counted only where their cost is proven: no gap penalty sum of the
  // left-gap scan wraps (hops of up to 8), and no needle byte 0x00, which could pair
  // with the 0x00 of the tail lanes past the slice's end.
  const bool penalties_plain = uint64_t{w.gap_open_penalty} + 8ull * w.gap_extend_penalty < 65536;
  const bool no_zero_byte = needle.find('\0') == std::string_view::npos;
  if (needle.size() > kMaxPairNeedle) return;  // the slice's bytes are not read
  reads_bytes_ = true;
  if (needle.size() >= 2 && penalties_plain && no_zero_byte) {
    break_cost_ = std::min<uint64_t>(w.gap_open_penalty, plain / 2);
  }

  // Rows for the bound from a summary.
  const int64_t after_lost_row = static_cast<int64_t>(plain) - static_cast<int64_t>(break_cost_);
  for (size_t r = 0; r < needle.size(); ++r) {
    const auto c = static_cast<uint8_t>(needle[r]);
    const auto before = r == 0 ? uint8_t{0} : static_cast<uint8_t>(needle[r - 1]);
    const auto delimiter_gain = static_cast<uint16_t>(delimiter_extras_by_row[r]);
    const auto camel_gain = static_cast<uint16_t>(camel_extras_by_row[r]);
    // The haystack byte before a bonus position matches the needle byte before, if
    // the two rows gain on neighbouring positions; a case twin keeps word- and letter-ness.
    const bool delimiter_breaks = r > 0 && is_word(before);
    const bool camel_breaks = r > 0 && !is_letter(before);
    SummaryRow row{};
    const unsigned byte_bit = summary_bits::byte_bit(c);
    row.byte_mask = 1u << byte_bit;
    row.pair_bit = static_cast<uint8_t>(r == 0 ? 0 : summary_bits::pair_bit(before, c));
    row.pair_known = r == 0 || break_cost_ == 0;
    const int64_t first_gain = int64_t{w.first_byte_bonus} - static_cast<int64_t>(r) * after_lost_row;
    int64_t best_net = 0;
    for (unsigned index = 0; index < 8; ++index) {
      const bool after_delimiter = index & 1;
      const bool on_hump = index & 2;
      const bool paired = index & 4;
      const uint64_t delimiter = !after_delimiter ? 0
                                 : paired && delimiter_breaks ? minus(delimiter_gain, break_cost_)
                                                              : delimiter_gain;
      const uint64_t camel = !on_hump ? 0 : paired && camel_breaks ? minus(camel_gain, break_cost_) : camel_gain;
      const auto gain = static_cast<int64_t>(std::max(delimiter, camel));
      const int64_t net = gain - (paired ? 0 : static_cast<int64_t>(break_cost_));
      row.net[index] = static_cast<int32_t>(net);
      best_net = std::max(best_net, net);
    }
    // The quick form's cap: the row's best, however the summary reads.
    summary_gain_cap_ += static_cast<uint64_t>(best_net);
    const int32_t no_word_start = std::max(row.net[0], row.net[4]);  // neither after a delimiter nor on a hump
    plane_base_ += no_word_start;
    word_start_gain_[byte_bit] += best_net - no_word_start;
    summary_rows_.push_back(row);
    if (first_gain > 0) {
      first_rows_ |= row.byte_mask;
      uint16_t& gain = first_gain_by_bit_[byte_bit];
      gain = static_cast<uint16_t>(std::max<int64_t>(gain, std::min<int64_t>(first_gain, UINT16_MAX)));
    }
  }

  plane_base_ += static_cast<int64_t>(plain_sum_);
  summary_screen_ = SummaryScreen(summary_rows_, static_cast<int64_t>(plain_sum_), break_cost_,
                                  static_cast<uint16_t>(whole_match_bonus_), plain, w.first_byte_bonus);

  // Kinds of byte: one per byte that matches a needle byte, then the four classes of
  // the others (lower-case, upper-case, other word byte, delimiter).
  std::array<uint8_t, 256> number{};  // the case-folded needle byte, from 1; 0 for none
  std::vector<uint8_t> kind_byte;     // a byte of each needle kind
  uint8_t numbers = 1;
  for (char ch : needle) {
    const auto c = static_cast<uint8_t>(ch);
    if (number[c] != 0) continue;
    const uint8_t twin = rules::case_twin(c);
    number[c] = number[twin] = numbers++;
    kind_byte.push_back(c);
    if (twin != c) kind_byte.push_back(twin);
  }
  const size_t needle_kinds = kind_byte.size();
  kinds_ = needle_kinds + 4;
  std::vector<uint8_t> kind_bits(kinds_);  // kLower, kUpper, kWord, kNeedleByte
  std::vector<uint8_t> kind_number(kinds_, 0);
  for (size_t k = 0; k < needle_kinds; ++k) {
    const uint8_t b = kind_byte[k];
    kind_bits[k] = static_cast<uint8_t>(class_bits(b) | kNeedleByte);
    kind_number[k] = number[b];
  }
  kind_bits[needle_kinds] = kLower | kWord;
  kind_bits[needle_kinds + 1] = kUpper | kWord;
  kind_bits[needle_kinds + 2] = kWord;
  kind_bits[needle_kinds + 3] = 0;
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    size_t kind;
    if (number[b] != 0) {
      kind = static_cast<size_t>(std::find(kind_byte.begin(), kind_byte.end(), byte) - kind_byte.begin());
    } else {
      kind = needle_kinds + (is_lower(byte) ? 0 : is_upper(byte) ? 1 : is_word(byte) ? 2 : 3);
    }
    byte_kind_[b] = static_cast<uint32_t>(kind | (kind * kinds_) << 16);
  }

  // Each distinct neighbouring needle pair gets a bit, from 1 (0 stands for "no pair").
  std::vector<uint8_t> pair_bit(size_t{numbers} * numbers, 0);
  uint8_t next_bit = 1;
  for (size_t i = 0; break_cost_ != 0 && i + 1 < needle.size(); ++i) {
    uint8_t& bit = pair_bit[number[static_cast<uint8_t>(needle[i])] * numbers +
                            number[static_cast<uint8_t>(needle[i + 1])]];
    if (bit == 0) bit = next_bit++;
    all_pairs_ |= uint64_t{1} << bit;
    ++pair_weight_[bit];
  }

  kind_pairs_.assign(kinds_ * kinds_, 0);
  for (size_t previous = 0; previous < kinds_; ++previous) {
    for (size_t current = 0; current < kinds_; ++current) {
      const unsigned p = kind_bits[previous];
      const unsigned c = kind_bits[current];
      const bool needle_byte = c & kNeedleByte;
      const bool camel = needle_byte && (c & kUpper) && (p & kLower);
      const bool delimiter = needle_byte && (c & kWord) && !(p & kWord);
      const uint8_t bit = pair_bit[kind_number[previous] * numbers + kind_number[current]];
      kind_pairs_[previous * kinds_ + current] =
          (delimiter ? kDelimiterPosition : 0) | (camel ? kCamelPosition : 0) | bit;
    }
  }
}

uint64_t ScoreBound::alignment_by_bytes(std::string_view slice, uint64_t stop_above) const {
  const uint64_t by_first_byte = alignment_by_first_byte(slice);
  if (slice.empty() || !reads_bytes_) return by_first_byte;
  const auto* bytes = reinterpret_cast<const uint8_t*>(slice.data());
  const uint64_t first = first_byte_[bytes[0]];
  // The bound only grows as more of the slice is read (more bonus positions, more
  // pairs seen), so it can stop as soon as it exceeds `stop_above`.
  const auto bound = [&](size_t delimiter_positions, size_t camel_positions, uint64_t pairs_seen) {
    uint64_t missing = 0;
    for (uint64_t unseen = all_pairs_ & ~pairs_seen; unseen != 0; unseen &= unseen - 1) {
      missing += pair_weight_[static_cast<size_t>(__builtin_ctzll(unseen))];
    }
    const uint64_t by_count = plain_sum_ + top_delimiter_[std::min(delimiter_positions, needle_len_)] +
                              top_camel_[std::min(camel_positions, needle_len_)] + first;
    return minus(std::min(by_first_byte, by_count), missing * break_cost_);
  };
  if (const uint64_t least = bound(0, 0, 0); least > stop_above) return least;

  // Positions p >= 1 that earn a bonus and hold a needle byte (an upper-case letter
  // after a lower-case one, or a word byte after a non-word byte), and the needle
  // pairs seen on neighbouring positions: one table entry per pair of kinds.
  uint64_t positions = 0;  // delimiter positions in bits 0-9, humps above
  uint64_t pairs_seen = 0;
  uint32_t previous_row = byte_kind_[bytes[0]] >> 16;
  const auto step = [&](uint8_t byte) {
    const uint32_t kind = byte_kind_[byte];
    const uint32_t entry = kind_pairs_[previous_row + (kind & 0xFFFF)];
    positions += entry >> kCountShift;
    pairs_seen |= uint64_t{1} << (entry & 63);
    previous_row = kind >> 16;
  };
  // The bound is looked at after every 16 bytes.
  constexpr size_t kStride = 16;
  size_t p = 1;
  for (; p + kStride <= slice.size(); p += kStride) {
    for (size_t k = 0; k < kStride; ++k) step(bytes[p + k]);
    const uint64_t so_far = bound(positions & 1023, positions >> 10, pairs_seen);
    if (so_far > stop_above) return so_far;
  }
  for (; p < slice.size(); ++p) step(bytes[p]);
  return bound(positions & 1023, positions >> 10, pairs_seen);
}

PlaneRule ScoreBound::plane_rule(uint16_t threshold) const {
  if (!reads_bytes_) return {};
  using Planes = SignaturePlanes;
  uint8_t planes[32];
  int64_t gains[32];
  size_t count = 0;
  int64_t all_gains = 0;
  for (size_t bit = 0; bit < 32; ++bit) {
    if (word_start_gain_[bit] <= 0) continue;
    planes[count] = static_cast<uint8_t>(Planes::kWordStartPlane + bit);
    gains[count++] = word_start_gain_[bit];
    all_gains += word_start_gain_[bit];
  }
  const std::span<const uint8_t> word_starts(planes, count);
  const std::span<const int64_t> word_start_gains(gains, count);
  // Haystacks as long as the needle may earn the whole-match bonus: the length plane keeps
  // them where the planes know that length; otherwise every haystack is granted it.
  const bool length_known = needle_len_ <= Planes::kMaxPlaneLength;
  const int64_t need = int64_t{threshold} - plane_base_ - static_cast<int64_t>(length_known ? 0 : whole_match_bonus_);
  if (need < 0) return {};  // a haystack with no word start may reach the threshold
  PlaneRule rule = PlaneRule::keeping_nothing();
  // One case with no first-byte term (no chunk opens with a byte that earns one), then one
  // per byte that does, for the haystacks that open a chunk with it.
  if (!rule.add_weight_clauses({}, word_starts, word_start_gains, need)) return {};
  int64_t best_first = 0;
  for (uint32_t left = first_rows_; left != 0; left &= left - 1) {
    const auto bit = static_cast<size_t>(__builtin_ctz(left));
    const auto opener = static_cast<uint8_t>(Planes::kChunkStartPlane + bit);
    best_first = std::max<int64_t>(best_first, first_gain_by_bit_[bit]);
    if (rule.add_weight_clauses({&opener, 1}, word_starts, word_start_gains, need - first_gain_by_bit_[bit])) continue;
    if (!rule.add_clause({opener})) return {};  // the same clause without its word starts keeps more
  }
  // Every summarized haystack may go, but not those the summary says nothing of, whose
  // chunk-start planes are all set.
  if (rule.clauses() == 0) {
    if (first_rows_ == 0) return {};
    if (!rule.add_clause({static_cast<uint8_t>(Planes::kChunkStartPlane + __builtin_ctz(first_rows_))})) return {};
  }
  const auto whole = static_cast<int64_t>(whole_match_bonus_);
  if (length_known && plane_base_ + all_gains + best_first + whole > threshold &&
      !rule.add_clause({static_cast<uint8_t>(Planes::kLengthPlane + needle_len_)})) {
    return {};
  }
  return rule;
}

uint64_t ScoreBound::by_summary(const CandidateSummary& summary) const {
  return by_summary_opening(summary, summary.chunk_starts);
}

uint64_t ScoreBound::by_summary_at(const CandidateSummary& summary, uint8_t slice_first) const {
  return by_summary_opening(summary, 1u << summary_bits::byte_bit(slice_first));
}

uint64_t ScoreBound::by_summary_opening(const CandidateSummary& summary, uint32_t opening) const {
  const uint64_t pairs = uint64_t{summary.pairs[0]} | uint64_t{summary.pairs[1]} << 32;
  const auto plain = static_cast<int64_t>(row_plain_);
  // `before` sums the rows up to the current one, as (c) counts them.
  int64_t before = 0;
  int64_t first = 0;
  for (const SummaryRow& row : summary_rows_) {
    const uint32_t mask = row.byte_mask;
    const unsigned paired = static_cast<unsigned>((pairs >> row.pair_bit) & 1) | row.pair_known;
    const unsigned index = static_cast<unsigned>((summary.after_delimiter & mask) != 0) |
                           static_cast<unsigned>((summary.humps & mask) != 0) << 1 | paired << 2;
    before += plain + row.net[index];
    // This row on the first byte: it gains plain + first_byte_bonus where (c) counted
    // `before`'s share of the rows up to it.
    if (opening & mask) first = std::max(first, plain + static_cast<int64_t>(first_byte_bonus_) - before);
  }
  return static_cast<uint64_t>(std::max<int64_t>(0, before + first));
}

uint64_t ScoreBound::slice(std::string_view slice, bool exact) const {
  if (slice.size() > rules::kMaxAlignedLength) return greedy(slice) + whole(exact);
  return alignment_by_bytes(slice, UINT64_MAX) + whole(exact);
}

}  // namespace trovek::one_shot
