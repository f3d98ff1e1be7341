// The matcher's 128-bit vector layer: 16 unsigned bytes (U8x16) and 8 unsigned 16-bit lanes
// (U16x8), with the few operations the prefilter and the vector scoring need. One back end
// is picked at compile time and its names are visible as trovek::simd::*:
//   - neon/      AArch64 Advanced SIMD
//   - sse/       x86-64 SSE2, using SSSE3/SSE4.1 instructions when the compiler targets them
//   - fallback/  plain 16-element arrays: the reference, and the choice when
//                TROVEK_SIMD_FALLBACK is defined or no unit above is available.
// All back ends give the same result for every input. Every function is inline so that an
// operation compiles to its instruction(s).
//
// Interface (every back end provides exactly this):
//   U8x16 zero_u8(), splat_u8(b), load_u8x16(p), load_u8x8_pair(lo, hi), from_u64(x)
//   void  store_u8x16(p, v)
//   U8x16 eq_u8, le_u8 (unsigned <=), sub_u8 (wrapping), or_u8, and_u8, not_u8, top_bit_u8
//   U8x16 add_u8 (wrapping), sub_sat_u8 (floored at 0), max_u8;  uint8_t max_lane_u8(v)
//   bool  any_u8(mask)
//   U8x16 high_nibbles_u8(v)             each lane >> 4;  uint8_t or_lanes_u8(v)  OR of all lanes
//   U8x16 lookup_u8(table, indexes)      lane k <- table lane indexes[k] (0..15), only where the
//                                        native back end has it: TROVEK_SIMD_HAS_LOOKUP (not SSE2)
//   U8x16 shift_down_u8(v, count)        lane k <- lane k + count, zeros in at the top
//   U8x16 extract_u8<N>(lo, hi)          lanes N..N+15 of the pair (lo, hi)
//   U16x8 widen_mask_lo(mask), widen_mask_hi(mask)   0x00/0xFF bytes -> 0x0000/0xFFFF lanes
//   U16x8 zero_u16(), splat_u16(x), lane0_u16(x), load_u16(p), store_u16(p, v)  (p 16-aligned)
//   U16x8 add_u16 (wrapping), sub_sat_u16 (floored at 0), max_u16, and_u16, eq_u16
//   U16x8 extract_u16<N>(lo, hi)         lanes N..N+7 of the pair (lo, hi)
//   uint16_t max_lane_u16(v); uint64_t narrow_mask_u16(mask)  one byte per lane, lane 0 lowest
#pragma once

#if defined(TROVEK_SIMD_FALLBACK)
#define TROVEK_SIMD_NATIVE_IS_FALLBACK 1
#include "simd/fallback/vec128.hpp"
#define TROVEK_SIMD_HAS_LOOKUP 1
namespace trovek::simd {
namespace native = fallback;
}
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include "simd/neon/vec128.hpp"
#define TROVEK_SIMD_HAS_LOOKUP 1
namespace trovek::simd {
namespace native = neon;
}
#elif defined(__x86_64__) && defined(__SSE2__)
#include "simd/sse/vec128.hpp"
#if defined(__SSSE3__)
#define TROVEK_SIMD_HAS_LOOKUP 1
#endif
namespace trovek::simd {
namespace native = sse;
}
#else
#define TROVEK_SIMD_NATIVE_IS_FALLBACK 1
#include "simd/fallback/vec128.hpp"
#define TROVEK_SIMD_HAS_LOOKUP 1
namespace trovek::simd {
namespace native = fallback;
}
#endif

namespace trovek::simd {
using namespace native;
}  // namespace trovek::simd
