// Unicode text operations of candidate intake: trimming by White_Space and the default
// (language-independent) lower-case mapping that forms a candidate's dedupe key.
//
// Input is UTF-8. Bytes that do not form a valid UTF-8 sequence are kept as they are and
// count as neither white space nor letters, so any input is safe.
#pragma once

#include <string>
#include <string_view>

namespace trovek::unicode {

// Removes leading and trailing White_Space characters; returns a view into `text`.
std::string_view trim_white_space(std::string_view text);

// Appends the default full lower-case mapping of `text` to `out`: one character may become
// several (U+0130 becomes i and U+0307), and capital sigma becomes final sigma at the end of
// a word. `text` must not point into `out`.
void append_lower_case(std::string_view text, std::string& out);

}  // namespace trovek::unicode
