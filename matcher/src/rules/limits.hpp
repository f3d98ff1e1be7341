// The limits of the score, in one place: how long a haystack the alignment takes, how long
// a needle the 16-bit scores allow, and when every cell of an alignment fits in a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trovek/matcher.hpp"

namespace trovek::rules {

// Haystacks up to this length are aligned (32 blocks of 16 bytes); longer ones go to the
// greedy pass.
inline constexpr size_t kMaxAlignedLength = 512;

// The longest needle whose best score, with the first-byte and whole-match bonuses,
// still fits in 16 bits. Fails when the weights give no bound (a per-byte maximum of 0).
Expected<uint16_t> max_needle_len(const ScoreWeights& weights);

// Whether every cell, and every sum the vector kernels form on the way to one, stays below
// 256 for any needle of `needle_len` bytes under `weights`: then 8-bit lanes give the same
// cells as 16-bit ones. A row gains at most match + same case + the larger of the camel-case
// and delimiter bonuses (a byte earns one of them at most), the first byte bonus comes once,
// and a matching cell's sum holds the mismatch penalty before it is taken off; a left-gap hop
// costs at most 8 extensions and the opening surcharge.
bool cells_fit_in_bytes(const ScoreWeights& weights, size_t needle_len);

// The largest value that a cell of `needle`'s alignment, or a matching cell's sum before the
// mismatch penalty comes off, can take (no 16-bit wrap assumed). Trace a cell back along the
// choices that made it, as row_gains.hpp does: its value is the sum of its gaining rows, each
// match + bonus (+ same case where the byte is the needle byte itself), less what the steps
// between them cost. Where a row gains right after the row above gained on the byte before,
// that byte is the row above's needle byte or its twin, so the bonus is the one the rule
// gives after it: no delimiter bonus after a word byte, no camel-case bonus after a capital.
// Where the row above gained further left, a left gap joins them, whose first hop leaves a
// matching cell and costs the opening penalty. Where it did not gain, the value came from
// rows further up and never grew. Over the bytes each row may match (the needle byte, its
// twin), the largest such sum is worked out row by row; for the haystack bytes that reach
// it, it is the value itself (the tests search every short haystack).
uint64_t largest_cell_sum(const ScoreWeights& weights, std::string_view needle);

// cells_fit_in_bytes for this needle: its largest_cell_sum is at most 255 and a left-gap hop
// fits too. It admits every needle the length's rule does, and longer words: a lower-case
// word of 12 letters under the smart scheme where that rule stops at 9.
bool cells_fit_in_bytes(const ScoreWeights& weights, std::string_view needle);

}  // namespace trovek::rules
