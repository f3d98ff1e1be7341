/*
 * Walks UTF-8 once, turning each valid sequence into one or two units and each undecodable byte
 * into one U+FFFD.
 */
#include "core/utf8_to_utf16.hpp"

#include "core/unicode/utf8.hpp"

namespace trovek {

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = unicode::utf8::decode(bytes + i, text.size() - i, code);
    if (length == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += length;
    if (code < 0x10000) {
      out.push_back(static_cast<char16_t>(code));
    } else {
      // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D, its low ten 0x200 give
      // 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace trovek
