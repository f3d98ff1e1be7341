// One block of 16 unsigned 16-bit lanes (U16x16): the shape of a block of score cells or
// match flags, as a pair of the 128-bit layer's U16x8 halves (lanes 0..7, 8..15) on every
// back end (SSE, NEON, the plain fallback). The vector scoring is written once against it.
//
// Interface (p is 16-aligned and holds 16 lanes):
//   U16x16 zero_u16x16(), splat_u16x16(x), lane0_u16x16(x), load_u16x16(p)
//   void   store_u16x16(p, v)
//   U16x16 widen_mask_u16x16(mask)            0x00/0xFF bytes -> 0x0000/0xFFFF lanes
//   U16x16 add_u16x16 (wrapping), sub_sat_u16x16 (floored at 0), max_u16x16, and_u16x16,
//          eq_u16x16
//   U16x16 shift_in_u16x16<S>(previous, current)   1 <= S <= 8: lane k <- current lane k - S,
//          the lowest S lanes from previous lanes 16 - S .. 15
//   uint16_t max_lane_u16x16(v); size_t first_set_lane_u16x16(mask)  (16 when none is set)
//
// One 256-bit AVX2 register per block was measured slower than the pair: each shift above
// then crosses the register's 128-bit halves, and the left-gap scan is a chain of such
// shifts. The AVX2 kernel (isa/avx2.cpp) instead puts two
// blocks side by side, one per 128-bit half.
#pragma once

#include "simd/pair/u16x16.hpp"

namespace trovek::simd {
using namespace pair;
}  // namespace trovek::simd
