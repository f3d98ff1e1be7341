// UTF-16 to UTF-8 as the host converts a script string for napi_get_value_string_utf8:
// a surrogate pair becomes one 4-byte character, a lone surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace trovek {

// Writes the UTF-8 form of `text` at `out`, which has room for 3 bytes per unit (the
// most a unit takes), and returns the end of what it wrote.
char* write_utf8_from_utf16(std::u16string_view text, char* out);

void append_utf8_from_utf16(std::u16string_view text, std::string& out);

}  // namespace trovek
