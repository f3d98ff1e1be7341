#include "search/bounds/tail_bytes_bound.hpp"

#include <algorithm>
#include <functional>

#include "rules/byte_classes.hpp"
#include "search/bounds/row_gains.hpp"

namespace trovek::search::bounds {
namespace {

constexpr uint8_t kNeedleByte = 8;  // beside the class bits
// Entries of the kind-bigram table: the bigram's bit in bits 0-5, and the two position
// counts, which add up in one word (a tail has fewer than 1024 positions).
constexpr unsigned kCountShift = 6;
constexpr uint32_t kDelimiterPosition = 1u << kCountShift;
constexpr uint32_t kCamelPosition = 1u << (kCountShift + 10);

using rules::class_bits;
using rules::is_lower;
using rules::is_upper;
using rules::is_word;
using rules::kLower;
using rules::kUpper;
using rules::kWord;

}  // namespace

TailBytesBound::TailBytesBound(std::string_view needle, const ScoreWeights& w, uint64_t break_cost)
    : needle_len_(needle.size()), break_cost_(break_cost) {
  std::vector<uint64_t> delimiter_extras;
  std::vector<uint64_t> camel_extras;
  for (char ch : needle) {
    const auto c = static_cast<uint8_t>(ch);
    const RowGains gains = row_gains(c, w);
    plain_sum_ += gains.plain;
    delimiter_extras.push_back(gains.after_delimiter);
    camel_extras.push_back(gains.on_hump);
    first_byte_[c] = first_byte_[rules::case_twin(c)] = w.first_byte_bonus;
  }
  for (auto [extras, top] : {std::pair{&delimiter_extras, &top_delimiter_}, std::pair{&camel_extras, &top_camel_}}) {
    std::sort(extras->begin(), extras->end(), std::greater<>());
    top->assign(1, 0);
    for (uint64_t extra : *extras) top->push_back(top->back() + extra);
  }
  if (needle.size() > kMaxReadNeedle) return;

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

  // Each distinct needle bigram gets a bit, from 1 (0 stands for "no bigram").
  std::vector<uint8_t> bigram_bit(size_t{numbers} * numbers, 0);
  uint8_t next_bit = 1;
  for (size_t i = 0; break_cost_ != 0 && i + 1 < needle.size(); ++i) {
    uint8_t& bit =
        bigram_bit[number[static_cast<uint8_t>(needle[i])] * numbers + number[static_cast<uint8_t>(needle[i + 1])]];
    if (bit == 0) bit = next_bit++;
    all_bigrams_ |= uint64_t{1} << bit;
    ++bigram_weight_[bit];
  }

  kind_bigrams_.assign(kinds_ * kinds_, 0);
  for (size_t previous = 0; previous < kinds_; ++previous) {
    for (size_t current = 0; current < kinds_; ++current) {
      const unsigned p = kind_bits[previous];
      const unsigned c = kind_bits[current];
      const bool needle_byte = c & kNeedleByte;
      const bool camel = needle_byte && (c & kUpper) && (p & kLower);
      const bool delimiter = needle_byte && (c & kWord) && !(p & kWord);
      const uint8_t bit = bigram_bit[kind_number[previous] * numbers + kind_number[current]];
      kind_bigrams_[previous * kinds_ + current] =
          (delimiter ? kDelimiterPosition : 0) | (camel ? kCamelPosition : 0) | bit;
    }
  }
}

uint64_t TailBytesBound::read(std::string_view tail, uint64_t by_first_byte, uint64_t stop_above) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());
  const uint64_t first = first_byte_[bytes[0]];
  const auto bound = [&](size_t delimiter_positions, size_t camel_positions, uint64_t bigrams_seen) {
    uint64_t missing = 0;
    for (uint64_t unseen = all_bigrams_ & ~bigrams_seen; unseen != 0; unseen &= unseen - 1) {
      missing += bigram_weight_[static_cast<size_t>(__builtin_ctzll(unseen))];
    }
    const uint64_t by_count = plain_sum_ + top_delimiter_[std::min(delimiter_positions, needle_len_)] +
                              top_camel_[std::min(camel_positions, needle_len_)] + first;
    return minus(std::min(by_first_byte, by_count), missing * break_cost_);
  };
  if (const uint64_t least = bound(0, 0, 0); least > stop_above) return least;

  // Positions p >= 1 that earn a bonus and hold a needle byte (an upper-case letter
  // after a lower-case one, or a word byte after a non-word byte), and the needle
  // bigrams seen: one table entry per bigram of kinds.
  uint64_t positions = 0;  // delimiter positions in bits 0-9, humps above
  uint64_t bigrams_seen = 0;
  uint32_t previous_row = byte_kind_[bytes[0]] >> 16;
  const auto step = [&](uint8_t byte) {
    const uint32_t kind = byte_kind_[byte];
    const uint32_t entry = kind_bigrams_[previous_row + (kind & 0xFFFF)];
    positions += entry >> kCountShift;
    bigrams_seen |= uint64_t{1} << (entry & 63);
    previous_row = kind >> 16;
  };
  // The bound is looked at after every 16 bytes.
  constexpr size_t kStride = 16;
  size_t p = 1;
  for (; p + kStride <= tail.size(); p += kStride) {
    for (size_t k = 0; k < kStride; ++k) step(bytes[p + k]);
    const uint64_t so_far = bound(positions & 1023, positions >> 10, bigrams_seen);
    if (so_far > stop_above) return so_far;
  }
  for (; p < tail.size(); ++p) step(bytes[p]);
  return bound(positions & 1023, positions >> 10, bigrams_seen);
}

}  // namespace trovek::search::bounds
