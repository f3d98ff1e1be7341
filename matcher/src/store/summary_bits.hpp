// How a candidate summary names bytes and bigrams (neighbouring bytes): the summary of a haystack and the
// score bound's tables for a needle must agree on every bit.
#pragma once

#include <cstdint>

#include "rules/byte_classes.hpp"

namespace trovek::search::summary_bits {

// A byte's bit in a 32-bit set: letters (either case) have one each, every other byte
// shares the last six.
constexpr unsigned byte_bit(uint8_t b) {
  const uint8_t f = rules::fold_case(b);
  return f >= 'a' && f <= 'z' ? f - 'a' : 26 + f % 6;
}

// A bigram's bit in a 64-bit set (case-folded, Fibonacci hashing).
constexpr unsigned bigram_bit_of_folded(uint32_t first, uint32_t second) {
  return ((first << 8 | second) * 0x9E3779B1u) >> 26;
}
constexpr unsigned bigram_bit(uint8_t first, uint8_t second) {
  return bigram_bit_of_folded(rules::fold_case(first), rules::fold_case(second));
}

}  // namespace trovek::search::summary_bits
