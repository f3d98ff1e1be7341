// The byte classes the scoring's bonuses depend on, as the score bound and the candidate
// summary read them (the vector kernel derives the same classes lane by lane).
#pragma once

#include <cstdint>

namespace trovek::one_shot {

constexpr bool is_lower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool is_upper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool is_letter(uint8_t b) { return is_lower(b) || is_upper(b); }
// The alignment's word bytes: letters, digits and every byte from 0x80 up.
constexpr bool is_word(uint8_t b) { return is_letter(b) || (b >= '0' && b <= '9') || b >= 0x80; }
constexpr uint8_t fold(uint8_t b) { return is_upper(b) ? static_cast<uint8_t>(b + 32) : b; }

// The three classes as bits of one byte.
constexpr uint8_t kLower = 1;
constexpr uint8_t kUpper = 2;
constexpr uint8_t kWord = 4;
constexpr uint8_t class_bits(uint8_t b) {
  return static_cast<uint8_t>((is_lower(b) ? kLower : 0) | (is_upper(b) ? kUpper : 0) | (is_word(b) ? kWord : 0));
}

}  // namespace trovek::one_shot
