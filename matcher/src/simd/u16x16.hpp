// One block of 16 unsigned 16-bit lanes (U16x16): the shape of a block of score cells or
// match flags. With AVX2 it is one 256-bit register; on every 128-bit back end of the layer
// it is a pair of U16x8 halves (lanes 0..7, 8..15). The vector scoring is written once
// against it. Chosen at compile time, from the compiler's target macros:
//   - avx2/  one __m256i (the translation unit is compiled with AVX2 enabled)
//   - pair/  two U16x8 of the 128-bit layer (SSE, NEON or the plain fallback)
//
// Interface (both provide exactly this; p is 16-aligned and holds 16 lanes):
//   U16x16 zero_u16x16(), splat_u16x16(x), lane0_u16x16(x), load_u16x16(p)
//   void   store_u16x16(p, v)
//   U16x16 widen_mask_u16x16(mask)            0x00/0xFF bytes -> 0x0000/0xFFFF lanes
//   U16x16 add_u16x16 (wrapping), sub_sat_u16x16 (floored at 0), max_u16x16, and_u16x16,
//          eq_u16x16
//   U16x16 shift_in_u16x16<S>(previous, current)   1 <= S <= 8: lane k <- current lane k - S,
//          the lowest S lanes from previous lanes 16 - S .. 15
//   uint16_t max_lane_u16x16(v); size_t first_set_lane_u16x16(mask)  (16 when none is set)
#pragma once

#include "simd/vec128.hpp"

#if defined(__AVX2__) && !defined(TROVEK_SIMD_FALLBACK)
#include "simd/avx2/u16x16.hpp"
namespace trovek::simd {
using namespace avx2;
}
#else
#include "simd/pair/u16x16.hpp"
namespace trovek::simd {
using namespace pair;
}
#endif
