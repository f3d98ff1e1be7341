// Strict UTF-8 decoding and encoding. A decoder returns the length of the valid sequence it
// read, or 0 when the bytes are not one (overlong forms, surrogates, code points above
// U+10FFFF, truncated or stray continuation bytes); callers then treat one byte as opaque.
#pragma once

#include <cstddef>

namespace trovek::unicode::utf8 {

inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence that starts at `bytes` (`size` bytes available).
inline std::size_t decode(const unsigned char* bytes, std::size_t size, char32_t& code_point) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if (lead < 0xC2) return 0;  // continuation byte, or an overlong 2-byte lead
  if (lead < 0xE0) {
    if (size < 2 || !is_continuation(bytes[1])) return 0;
    code_point = (char32_t(lead & 0x1F) << 6) | (bytes[1] & 0x3F);
    return 2;
  }
  if (lead < 0xF0) {
    // E0 needs A0.. (no overlong forms), ED needs ..9F (no surrogates).
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    if (size < 3 || bytes[1] < low || bytes[1] > high || !is_continuation(bytes[2])) return 0;
    code_point = (char32_t(lead & 0x0F) << 12) | (char32_t(bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F);
    return 3;
  }
  if (lead < 0xF5) {
    // F0 needs 90.. (no overlong forms), F4 needs ..8F (nothing above U+10FFFF).
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (size < 4 || bytes[1] < low || bytes[1] > high || !is_continuation(bytes[2]) || !is_continuation(bytes[3])) {
      return 0;
    }
    code_point = (char32_t(lead & 0x07) << 18) | (char32_t(bytes[1] & 0x3F) << 12) | (char32_t(bytes[2] & 0x3F) << 6) |
                 (bytes[3] & 0x3F);
    return 4;
  }
  return 0;
}

// Decodes the sequence that ends at `end` (and starts no earlier than `begin`). Finds exactly
// the sequences that decoding forward from `begin` finds, because a valid sequence never
// starts inside another one.
inline std::size_t decode_before(const unsigned char* begin, const unsigned char* end, char32_t& code_point) {
  if (end[-1] < 0x80) {
    code_point = end[-1];
    return 1;
  }
  for (std::size_t length = 2; length <= 4 && std::size_t(end - begin) >= length; ++length) {
    if (decode(end - length, length, code_point) == length) return length;
  }
  return 0;
}

// Writes the UTF-8 form of a valid code point; returns the end of what it wrote.
inline unsigned char* encode(char32_t code_point, unsigned char* out) {
  if (code_point < 0x80) {
    *out++ = static_cast<unsigned char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | (code_point >> 6));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<unsigned char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<unsigned char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | ((code_point >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

}  // namespace trovek::unicode::utf8
