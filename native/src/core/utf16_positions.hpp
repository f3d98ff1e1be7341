// Match positions as a script indexes its strings: UTF-16 code units.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trovek {

// The UTF-16 index of each character of `text` (valid UTF-8, as the index stores it) that
// holds one of `byte_offsets` (ascending), each character once, ascending. A character
// outside the basic plane takes two units and is named by the first.
std::vector<uint32_t> utf16_positions(std::string_view text, const std::vector<uint32_t>& byte_offsets);

}  // namespace trovek
