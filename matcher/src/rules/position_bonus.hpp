// The alignment's bonus rule, stated once: what a haystack byte earns, beyond the match,
// from where it stands. The scalar reference and the positions' traceback call it; the
// vector kernels state it lane by lane (kernels/recurrence.hpp: classify, match_addend) and
// are tested against the reference; the bounds take each row's most from it
// (search/bounds/row_gains.hpp).
#pragma once

#include <cstdint>

#include "rules/byte_classes.hpp"
#include "trovek/matcher.hpp"

namespace trovek::rules {

// The bonus of byte `h` at the tail's position 0 (`first`), or after byte `before`: the
// first-byte bonus, or the camel-case bonus for an upper-case letter after a lower-case
// one plus the after-delimiter bonus for a word byte after a delimiter (never both at once).
// The sum wraps as the 16-bit cells do.
constexpr uint16_t position_bonus(const ScoreWeights& w, bool first, uint8_t h, uint8_t before) {
  if (first) return w.first_byte_bonus;
  uint16_t bonus = 0;
  if (is_upper(h) && is_lower(before)) bonus = static_cast<uint16_t>(bonus + w.camel_case_bonus);
  if (is_word(h) && is_delimiter(before)) bonus = static_cast<uint16_t>(bonus + w.after_delimiter_bonus);
  return bonus;
}

}  // namespace trovek::rules
