#include "core/utf16_positions.hpp"

#include "core/unicode/utf8.hpp"

namespace trovek {

std::vector<uint32_t> utf16_positions(std::string_view text, const std::vector<uint32_t>& byte_offsets) {
  std::vector<uint32_t> units;
  units.reserve(byte_offsets.size());
  size_t byte = 0;    // start of the current character
  uint32_t unit = 0;  // its UTF-16 index
  size_t length = 0;  // its length in bytes
  // The lead byte and the continuation bytes after it.
  auto character_length = [&](size_t at) -> size_t {
    size_t n = 1;
    while (at + n < text.size() && unicode::utf8::is_continuation(static_cast<unsigned char>(text[at + n]))) ++n;
    return n;
  };
  if (!text.empty()) length = character_length(0);
  for (uint32_t offset : byte_offsets) {
    if (offset >= text.size()) break;
    while (byte + length <= offset) {
      unit += static_cast<unsigned char>(text[byte]) >= 0xF0 ? 2 : 1;
      byte += length;
      length = character_length(byte);
    }
    if (units.empty() || units.back() != unit) units.push_back(unit);
  }
  return units;
}

}  // namespace trovek
