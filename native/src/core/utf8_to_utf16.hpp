// UTF-8 to UTF-16, for the rare string the host will not make from UTF-8 (it bounds UTF-8
// input by its string limit in bytes, though the limit counts UTF-16 units). A byte that
// starts no valid sequence becomes U+FFFD, as the host reads it.
#pragma once

#include <string>
#include <string_view>

namespace trovek {

std::u16string utf16_from_utf8(std::string_view text);

}  // namespace trovek
