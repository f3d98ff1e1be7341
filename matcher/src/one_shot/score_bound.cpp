// Per-needle tables of the score bound; the argument is in the header.
#include "one_shot/score_bound.hpp"

#include <algorithm>
#include <functional>

#include "smith_waterman/simd/engine.hpp"

namespace trovek::one_shot {
namespace {

constexpr uint16_t kLower = 1;
constexpr uint16_t kUpper = 2;
constexpr uint16_t kWord = 4;
constexpr uint16_t kNeedleByte = 8;
constexpr unsigned kNumberShift = 8;
// Distinct pairs must fit in bits 1 to 63 of a mask.
constexpr size_t kMaxPairNeedle = 64;

constexpr bool is_lower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool is_upper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool is_letter(uint8_t b) { return is_lower(b) || is_upper(b); }
// The alignment's word bytes: letters, digits and every byte from 0x80 up.
constexpr bool is_word(uint8_t b) { return is_letter(b) || (b >= '0' && b <= '9') || b >= 0x80; }
// The greedy pass's narrower delimiter set.
constexpr bool is_greedy_delimiter(uint8_t b) {
  return b == ' ' || b == ',' || b == '-' || b == '.' || b == '/' || b == ':' || b == '_';
}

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
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    byte_info_[b] = static_cast<uint16_t>((is_lower(byte) ? kLower : 0) | (is_upper(byte) ? kUpper : 0) |
                                          (is_word(byte) ? kWord : 0));
  }

  std::vector<uint64_t> bonuses;
  bonuses.reserve(needle.size());
  const uint64_t plain = uint64_t{w.match_score} + w.same_case_bonus;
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
    bonuses.push_back(alignment_bonus);

    for (uint8_t h : {c, smith_waterman::swap_case(c)}) {
      byte_info_[h] |= kNeedleByte;
      first_byte_[h] = w.first_byte_bonus;
      alignment_first_[h] = std::max(alignment_first_[h], surplus(w.first_byte_bonus, alignment_bonus));
      if (i == 0) greedy_first_[h] = surplus(w.first_byte_bonus, greedy_bonus);
    }
  }
  alignment_first_max_ = *std::max_element(alignment_first_.begin(), alignment_first_.end());
  greedy_first_max_ = *std::max_element(greedy_first_.begin(), greedy_first_.end());

  std::sort(bonuses.begin(), bonuses.end(), std::greater<>());
  top_bonus_.assign(1, 0);
  for (uint64_t bonus : bonuses) top_bonus_.push_back(top_bonus_.back() + bonus);

  // Breaks are counted only where their cost is proven: no gap penalty sum of the
  // left-gap scan wraps (hops of up to 8), and no needle byte 0x00, which could pair
  // with the 0x00 of the tail lanes past the slice's end.
  const bool penalties_plain = uint64_t{w.gap_open_penalty} + 8ull * w.gap_extend_penalty < 65536;
  const bool no_zero_byte = needle.find('\0') == std::string_view::npos;
  if (needle.size() >= 2 && needle.size() <= kMaxPairNeedle && penalties_plain && no_zero_byte) {
    break_cost_ = std::min<uint64_t>(w.gap_open_penalty, plain / 2);
  }
  if (break_cost_ == 0) return;

  std::array<uint8_t, 256> number{};
  byte_numbers_ = 1;
  for (char ch : needle) {
    const auto c = static_cast<uint8_t>(ch);
    if (number[c] != 0) continue;
    for (uint8_t h : {c, smith_waterman::swap_case(c)}) number[h] = static_cast<uint8_t>(byte_numbers_);
    ++byte_numbers_;
  }
  for (unsigned b = 0; b < 256; ++b) byte_info_[b] |= static_cast<uint16_t>(number[b] << kNumberShift);
  pair_bit_.assign(byte_numbers_ * byte_numbers_, 0);
  uint8_t next_bit = 1;
  for (size_t i = 0; i + 1 < needle.size(); ++i) {
    uint8_t& bit = pair_bit_[number[static_cast<uint8_t>(needle[i])] * byte_numbers_ +
                             number[static_cast<uint8_t>(needle[i + 1])]];
    if (bit == 0) bit = next_bit++;
    needle_pair_bits_.push_back(bit);
  }
}

uint64_t ScoreBound::any_slice(size_t haystack_length) const {
  const uint64_t alignment = alignment_sum_ + alignment_first_max_;
  // A slice is never longer than its haystack; a long haystack may still be cut short.
  const uint64_t engine = haystack_length > smith_waterman::GREEDY_THRESHOLD
                              ? std::max(alignment, greedy_sum_ + greedy_first_max_)
                              : alignment;
  return engine + whole(haystack_length == needle_len_);
}

uint64_t ScoreBound::alignment_by_first_byte(std::string_view slice) const {
  if (slice.empty()) return 0;
  return alignment_sum_ + alignment_first_[static_cast<uint8_t>(slice[0])];
}

uint64_t ScoreBound::alignment_by_bytes(std::string_view slice) const {
  if (slice.empty()) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(slice.data());
  // Positions p >= 1 that earn a bonus and hold a needle byte (an upper-case letter
  // after a lower-case one, or a word byte after a non-word byte), and the needle
  // pairs seen on neighbouring positions.
  size_t bonus_positions = 0;
  uint64_t pairs_seen = 0;
  unsigned previous = byte_info_[bytes[0]];
  for (size_t p = 1; p < slice.size(); ++p) {
    const unsigned current = byte_info_[bytes[p]];
    const unsigned camel = (current >> 1) & previous & 1;
    const unsigned delimiter = (current >> 2) & ~(previous >> 2) & 1;
    bonus_positions += (camel | delimiter) & (current >> 3);
    if (break_cost_ != 0) {
      pairs_seen |= uint64_t{1} << pair_bit_[(previous >> kNumberShift) * byte_numbers_ + (current >> kNumberShift)];
    }
    previous = current;
  }
  size_t breaks = 0;
  for (uint8_t bit : needle_pair_bits_) breaks += ((pairs_seen >> bit) & 1) == 0;

  const uint64_t by_count = plain_sum_ + top_bonus_[std::min(bonus_positions, needle_len_)] + first_byte_[bytes[0]];
  return minus(std::min(alignment_by_first_byte(slice), by_count), breaks * break_cost_);
}

uint64_t ScoreBound::greedy(std::string_view slice) const {
  return greedy_sum_ + greedy_first_[static_cast<uint8_t>(slice[0])];
}

uint64_t ScoreBound::slice(std::string_view slice, bool exact) const {
  if (slice.size() > smith_waterman::GREEDY_THRESHOLD) return greedy(slice) + whole(exact);
  return alignment_by_bytes(slice) + whole(exact);
}

bool ScoreBound::slice_at_most(std::string_view slice, bool exact, uint16_t threshold) const {
  if (slice.size() > smith_waterman::GREEDY_THRESHOLD) return greedy(slice) + whole(exact) <= threshold;
  if (alignment_by_first_byte(slice) + whole(exact) <= threshold) return true;
  return alignment_by_bytes(slice) + whole(exact) <= threshold;
}

}  // namespace trovek::one_shot
