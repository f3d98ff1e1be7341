// What one needle byte can add to a score, and what a break between two needle bytes
// costs: the statements every score bound sums over the needle's rows.
//
// Why a bound may sum them, for the alignment (tails of at most 512 bytes): trace the best
// cell back along the choices that made it, up to the last cell that the floor set to 0.
// Each step is a vertical step, a left-gap hop or a mismatch, which never add anything
// (they only subtract, saturating, whatever the weights), or a diagonal step onto a byte
// that matches the row's needle byte, which adds match_score + bonus(p) (+ same_case_bonus
// when the case agrees). Rows only go down, so each needle byte gains at most once (call
// it a gaining row), and the positions of the gaining steps strictly increase. bonus(p)
// is first_byte_bonus at p = 0 (only one step can land there) and at p >= 1 at most one
// of camel_case_bonus (the byte is an upper-case letter) and after_delimiter_bonus (the
// byte is a word byte): the previous byte cannot be both a lower-case letter and a
// delimiter. A row's gain is therefore at most `plain` (match + same case) plus the one
// bonus its byte can earn, which row_gains() states.
//
// Breaks: two neighbouring needle bytes r, r + 1 either gain on neighbouring positions,
// which needs that bigram (either case) somewhere in the tail, or one of them does
// not gain (it loses at least match + same_case, and one such byte makes at most two
// breaks), or both gain with a left gap between them, whose first hop starts on a match
// and costs at least gap_open_penalty (when no penalty sum wraps). So each needle bigram
// absent from the tail takes at least break_cost() = min(gap_open, (match + same_case) / 2)
// off a bound. Every cell is bounded this way, so while a bound stays below 65536 no
// 16-bit addition wraps (a wrapped intermediate of the match step only lowers a cell).
//
// The greedy pass (tails over 512 bytes) adds, per needle byte, match_score,
// same_case_bonus and one of first_byte_bonus (at p = 0, only the first needle byte),
// camel_case_bonus (an upper-case letter) or after_delimiter_bonus (a byte outside its
// delimiter set); its gaps only subtract. The whole-match bonus comes on top of every
// bound for an exact haystack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "rules/byte_classes.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search::bounds {

// Needles this long at most have their tails' bytes and summaries read: distinct
// needle bigrams must fit in bits 1 to 63 of a mask.
inline constexpr size_t kMaxReadNeedle = 64;

constexpr uint16_t surplus(uint16_t first, uint16_t bonus) { return first > bonus ? first - bonus : 0; }
constexpr uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// The most a row of needle byte `c` gains, by where its match lands.
struct RowGains {
  uint64_t plain;            // match + same case: a gaining row's least
  uint16_t alignment_bonus;  // the largest bonus the alignment gives it at p >= 1
  uint16_t greedy_bonus;     // the same in the greedy pass
  // Above plain: after a delimiter the byte may also be the very needle byte; on a hump
  // it is upper-case, so a lower-case needle byte loses the case bonus.
  uint16_t after_delimiter;
  uint16_t on_hump;
};

constexpr RowGains row_gains(uint8_t c, const ScoreWeights& w) {
  // A byte matching c is c or its twin: same letter-ness, same word-ness.
  const uint16_t camel = rules::is_letter(c) ? w.camel_case_bonus : 0;
  const uint16_t delimiter = rules::is_word(c) ? w.after_delimiter_bonus : 0;
  return {
      .plain = uint64_t{w.match_score} + w.same_case_bonus,
      .alignment_bonus = std::max(camel, delimiter),
      .greedy_bonus = std::max<uint16_t>(camel, rules::is_greedy_delimiter(c) ? 0 : w.after_delimiter_bonus),
      .after_delimiter = delimiter,
      .on_hump = rules::is_upper(c)   ? w.camel_case_bonus
                 : rules::is_lower(c) ? surplus(w.camel_case_bonus, w.same_case_bonus)
                                      : uint16_t{0},
  };
}

// What each break is proven to cost, 0 where it is not: no gap penalty sum of the left-gap
// scan may wrap (hops of up to 8), and no needle byte may be 0x00, which could form a bigram
// with the 0x00 of the padding lanes past the tail's end.
constexpr uint64_t break_cost(std::string_view needle, const ScoreWeights& w) {
  const bool penalties_plain = uint64_t{w.gap_open_penalty} + 8ull * w.gap_extend_penalty < 65536;
  const bool no_zero_byte = needle.find('\0') == std::string_view::npos;
  if (needle.size() < 2 || needle.size() > kMaxReadNeedle || !penalties_plain || !no_zero_byte) return 0;
  return std::min<uint64_t>(w.gap_open_penalty, (uint64_t{w.match_score} + w.same_case_bonus) / 2);
}

}  // namespace trovek::search::bounds
