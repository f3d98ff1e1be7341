// The byte rules of the score, in one place: which bytes are letters of either case, which
// are word bytes, the case folding, and the two delimiter sets. The reference alignment,
// the greedy pass, the score bound and the candidate summary read them from here; the vector
// kernels derive the same classes lane by lane (kernels are tested against the reference).
#pragma once

#include <cstdint>

namespace trovek::rules {

constexpr bool is_lower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool is_upper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool is_letter(uint8_t b) { return is_lower(b) || is_upper(b); }
constexpr bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }
// The alignment's word bytes: letters, digits and every byte from 0x80 up (the bytes of
// multi-byte characters).
constexpr bool is_word(uint8_t b) { return is_letter(b) || is_digit(b) || b >= 0x80; }

// The alignment's delimiters: every byte that is not a word byte. A word byte after one
// earns the after-delimiter bonus.
constexpr bool is_delimiter(uint8_t b) { return !is_word(b); }
// The greedy pass's delimiters, narrower on purpose: only the usual word separators.
constexpr bool is_greedy_delimiter(uint8_t b) {
  return b == ' ' || b == ',' || b == '-' || b == '.' || b == '/' || b == ':' || b == '_';
}

// Case folding, the matcher's only notion of case: ASCII letters to lower case. A byte
// matches a needle byte when their folded forms agree (a byte and its case twin, and no
// other byte, share one folded form).
constexpr uint8_t fold_case(uint8_t b) { return is_upper(b) ? static_cast<uint8_t>(b | 0x20) : b; }
// The other case of an ASCII letter; any other byte is its own twin.
constexpr uint8_t case_twin(uint8_t b) {
  return is_lower(b) ? static_cast<uint8_t>(b & 0x5F) : is_upper(b) ? static_cast<uint8_t>(b | 0x20) : b;
}

// The three classes as bits of one byte.
constexpr uint8_t kLower = 1;
constexpr uint8_t kUpper = 2;
constexpr uint8_t kWord = 4;
constexpr uint8_t class_bits(uint8_t b) {
  return static_cast<uint8_t>((is_lower(b) ? kLower : 0) | (is_upper(b) ? kUpper : 0) | (is_word(b) ? kWord : 0));
}

}  // namespace trovek::rules
