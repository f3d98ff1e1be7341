// Lookups in the generated Unicode tables (scripts/gen-unicode-tables.py).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace trovek::unicode::tables {

// Both ends belong to the range. The struct stands before the include because the generated tables
// are arrays of it.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "tables.generated.inc"

// Needs ranges in ascending order that do not overlap, since it looks at a single range.
template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t code_point) {
  // Finds the first range that starts past the code point, so only the range before it can hold
  // it. With {9,13} and {32,32}, 14 lands on the second, and 14 <= 13 fails.
  const auto* after = std::upper_bound(std::begin(ranges), std::end(ranges), code_point,
                                       [](char32_t c, const CodePointRange& r) { return c < r.first; });
  // The begin test comes first: for a code point below the first range, after[-1] would lie before
  // the array.
  return after != std::begin(ranges) && code_point <= after[-1].last;
}

inline bool is_white_space(char32_t code_point) { return in_ranges(kWhiteSpace, code_point); }
inline bool is_cased(char32_t code_point) { return in_ranges(kCased, code_point); }
inline bool is_case_ignorable(char32_t code_point) { return in_ranges(kCaseIgnorable, code_point); }

// Entry of the lower-case table: an index into kLowerDeltas, or kLowerMulti.
inline unsigned char lower_entry(char32_t code_point) {
  if (code_point >= kLowerLimit) return 0;
  constexpr char32_t kBlockMask = (char32_t(1) << kLowerBlockShift) - 1;
  return kLowerBlocks[kLowerBlockIndex[code_point >> kLowerBlockShift]][code_point & kBlockMask];
}

// Returns null when no mapping matches. append_lower_code_point uses the result unchecked, so it
// asks only for code points whose entry is kLowerMulti.
inline const MultiLowerMapping* find_multi_lower(char32_t code_point) {
  for (const MultiLowerMapping& mapping : kLowerMultiMappings) {
    if (mapping.code_point == code_point) return &mapping;
  }
  return nullptr;
}

}  // namespace trovek::unicode::tables
