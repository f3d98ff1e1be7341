#include "core/utf16_to_utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace trovek {

namespace {

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Four ASCII units at a time into `p` while they last; the index of the first unit left.
size_t write_ascii_run(std::u16string_view text, size_t i, char*& p) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= text.size(); i += 4, p += 4) {
      uint64_t units;
      std::memcpy(&units, text.data() + i, sizeof units);
      if ((units & 0xFF80FF80FF80FF80ull) != 0) break;
      // Each unit's low byte, side by side.
      units = (units | units >> 8) & 0x0000FFFF0000FFFFull;
      const auto bytes = static_cast<uint32_t>(units | units >> 16);
      std::memcpy(p, &bytes, sizeof bytes);
    }
  }
  return i;
}

}  // namespace

char* write_utf8_from_utf16(std::u16string_view text, char* p) {
  const size_t n = text.size();
  for (size_t i = write_ascii_run(text, 0, p); i < n; i = write_ascii_run(text, i + 1, p)) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      *p++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *p++ = static_cast<char>(0xC0 | (unit >> 6));
      *p++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (is_high_surrogate(unit) && i + 1 < n && is_low_surrogate(text[i + 1])) {
      const uint32_t code = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      ++i;
      *p++ = static_cast<char>(0xF0 | (code >> 18));
      *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      const char16_t code = is_high_surrogate(unit) || is_low_surrogate(unit) ? char16_t(0xFFFD) : unit;
      *p++ = static_cast<char>(0xE0 | (code >> 12));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return p;
}

void append_utf8_from_utf16(std::u16string_view text, std::string& out) {
  // One unit gives at most 3 bytes (a pair of two gives 4), so this is room enough.
  const size_t start = out.size();
  out.resize(start + text.size() * 3);
  char* end = write_utf8_from_utf16(text, out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace trovek
