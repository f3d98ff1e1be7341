// The limits of the score, in one place: how long a haystack the alignment takes, how long
// a needle the 16-bit scores allow, and when every cell of an alignment fits in a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trovek/matcher.hpp"

namespace trovek::rules {

// Haystacks up to this length are aligned (32 blocks of 16 bytes); longer ones go to the
// greedy pass.
inline constexpr size_t kMaxAlignedLength = 512;

// The longest needle whose best score, with the first-byte and whole-match bonuses,
// still fits in 16 bits. Fails when the weights give no bound (a per-byte maximum of 0).
Expected<uint16_t> max_needle_len(const ScoreWeights& weights);

// Whether every cell, and every sum the vector kernels form on the way to one, stays below
// 256 for a needle of `needle_len` bytes under `weights`: then 8-bit lanes give the same
// cells as 16-bit ones. A row gains at most match + same case + the larger of the camel-case
// and delimiter bonuses (a byte earns one of them at most), the first byte bonus comes once,
// and a matching cell's sum holds the mismatch penalty before it is taken off; a left-gap hop
// costs at most 8 extensions and the opening surcharge.
bool cells_fit_in_bytes(const ScoreWeights& weights, size_t needle_len);

}  // namespace trovek::rules
