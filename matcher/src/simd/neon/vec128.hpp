// The vector layer on Arm Advanced SIMD (AArch64). Every operation is one or two instructions;
// the across-lane maxima (vmaxvq) are AArch64 only, which is why 32-bit Arm takes the fallback.
#pragma once

#include "simd/isa.hpp"

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace trovek::simd::neon {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

inline constexpr const char* kBackendName = "neon";

// Wrapping each register in its own struct keeps byte lanes and 16-bit lanes apart at compile
// time; crossing over takes an explicit widen or narrow.
struct U8x16 {
  uint8x16_t v;
};
struct U16x8 {
  uint16x8_t v;
};

// --- 16 unsigned bytes -------------------------------------------------------------------

inline U8x16 zero_u8() { return {vdupq_n_u8(0)}; }
inline U8x16 splat_u8(uint8_t value) { return {vdupq_n_u8(value)}; }
inline U8x16 load_u8x16(const uint8_t* p) { return {vld1q_u8(p)}; }
inline void store_u8x16(uint8_t* p, U8x16 a) { vst1q_u8(p, a.v); }
// Reads exactly 8 bytes from each pointer, and the two ranges may overlap: load_overlapping_window
// passes p and p + 3 for 11 bytes, so bytes 3..7 appear twice.
inline U8x16 load_u8x8_pair(const uint8_t* lo, const uint8_t* hi) { return {vcombine_u8(vld1_u8(lo), vld1_u8(hi))}; }
inline U8x16 from_u64(uint64_t value) { return {vcombine_u8(vcreate_u8(value), vdup_n_u8(0))}; }

inline U8x16 eq_u8(U8x16 a, U8x16 b) { return {vceqq_u8(a.v, b.v)}; }
inline U8x16 le_u8(U8x16 a, U8x16 b) { return {vcleq_u8(a.v, b.v)}; }
// The signed shift by 7 copies the top bit over the whole lane: 0x80 gives 0xFF, 0x7F gives 0.
inline U8x16 top_bit_u8(U8x16 a) { return {vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(a.v), 7))}; }
// Wraps modulo 256, so 3 - 5 gives 254, where sub_sat_u8 gives 0.
inline U8x16 sub_u8(U8x16 a, U8x16 b) { return {vsubq_u8(a.v, b.v)}; }
inline U8x16 add_u8(U8x16 a, U8x16 b) { return {vaddq_u8(a.v, b.v)}; }
inline U8x16 sub_sat_u8(U8x16 a, U8x16 b) { return {vqsubq_u8(a.v, b.v)}; }
inline U8x16 max_u8(U8x16 a, U8x16 b) { return {vmaxq_u8(a.v, b.v)}; }
inline uint8_t max_lane_u8(U8x16 a) { return vmaxvq_u8(a.v); }
inline U8x16 or_u8(U8x16 a, U8x16 b) { return {vorrq_u8(a.v, b.v)}; }
inline U8x16 and_u8(U8x16 a, U8x16 b) { return {vandq_u8(a.v, b.v)}; }
inline U8x16 not_u8(U8x16 a) { return {vmvnq_u8(a.v)}; }
inline bool any_u8(U8x16 a) { return vmaxvq_u8(a.v) != 0; }

inline U8x16 high_nibbles_u8(U8x16 a) { return {vshrq_n_u8(a.v, 4)}; }

// Folds 16 lanes to 8, 4, 2 and then 1 by OR. With 0x01 in lane 0 and 0x40 in lane 13, the halves
// join as bytes 0 and 5, the shift by 32 brings 0x40 to byte 1, the shift by 8 to byte 0: 0x41.
// The cast drops what the shifts leave in the upper bytes.
inline uint8_t or_lanes_u8(U8x16 a) {
  const uint64x2_t halves = vreinterpretq_u64_u8(a.v);
  uint64_t m = vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1);
  m |= m >> 32;
  m |= m >> 16;
  m |= m >> 8;
  return static_cast<uint8_t>(m);
}

// An index above 15 yields 0 here, while the fallback uses its low four bits, so the two are sure
// to agree only on 0..15, the range high_nibbles_u8 produces.
inline U8x16 lookup_u8(U8x16 table, U8x16 indexes) { return {vqtbl1q_u8(table.v, indexes.v)}; }

inline U8x16 shift_down_u8(U8x16 a, size_t count) {
  // Table indexes count..15, then out-of-range ones (which yield 0) for the lanes shifted in.
  static constexpr uint8_t kIndexes[32] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
                                           11,   12,   13,   14,   15,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // A count up to 16 keeps this load inside the table. For count 5, lane 0 takes lane 5, lane 10
  // takes lane 15, and lanes 11..15 become 0.
  return {vqtbl1q_u8(a.v, vld1q_u8(kIndexes + count))};
}

template <int N>
inline U8x16 extract_u8(U8x16 lo, U8x16 hi) {
  static_assert(N >= 0 && N <= 16);
  // vextq_u8 takes an immediate of 0..15 only, so 16 needs its own branch.
  if constexpr (N == 16) {
    return hi;
  } else {
    return {vextq_u8(lo.v, hi.v, N)};
  }
}

// Sign extension turns 0xFF into 0xFFFF; zero extension would give 0x00FF, and and_u16 would then
// clear the high byte of selected lanes.
inline U16x8 widen_mask_lo(U8x16 mask) {
  return {vreinterpretq_u16_s16(vmovl_s8(vget_low_s8(vreinterpretq_s8_u8(mask.v))))};
}
inline U16x8 widen_mask_hi(U8x16 mask) { return {vreinterpretq_u16_s16(vmovl_high_s8(vreinterpretq_s8_u8(mask.v)))}; }

// --- 8 unsigned 16-bit lanes -------------------------------------------------------------

inline U16x8 zero_u16() { return {vdupq_n_u16(0)}; }
inline U16x8 splat_u16(uint16_t value) { return {vdupq_n_u16(value)}; }
inline U16x8 lane0_u16(uint16_t value) { return {vsetq_lane_u16(value, vdupq_n_u16(0), 0)}; }
inline U16x8 load_u16(const uint16_t* p) { return {vld1q_u16(p)}; }
inline void store_u16(uint16_t* p, U16x8 a) { vst1q_u16(p, a.v); }

// Wraps modulo 65536 instead of saturating, so sums must fit in 16 bits to keep their order under
// max_u16.
inline U16x8 add_u16(U16x8 a, U16x8 b) { return {vaddq_u16(a.v, b.v)}; }
inline U16x8 sub_sat_u16(U16x8 a, U16x8 b) { return {vqsubq_u16(a.v, b.v)}; }
inline U16x8 max_u16(U16x8 a, U16x8 b) { return {vmaxq_u16(a.v, b.v)}; }
inline U16x8 and_u16(U16x8 a, U16x8 b) { return {vandq_u16(a.v, b.v)}; }
inline U16x8 eq_u16(U16x8 a, U16x8 b) { return {vceqq_u16(a.v, b.v)}; }

template <int N>
inline U16x8 extract_u16(U16x8 lo, U16x8 hi) {
  static_assert(N >= 0 && N <= 8);
  // The immediate of vextq_u16 ends at 7. For N = 7, lane 0 is lo's lane 7 and lanes 1..7 are hi's
  // lanes 0..6.
  if constexpr (N == 8) {
    return hi;
  } else {
    return {vextq_u16(lo.v, hi.v, N)};
  }
}

inline uint16_t max_lane_u16(U16x8 a) { return vmaxvq_u16(a.v); }

// Keeping the low byte of each lane turns 0xFFFF/0 lanes into 0xFF/0 bytes.
inline uint64_t narrow_mask_u16(U16x8 mask) { return vget_lane_u64(vreinterpret_u64_u8(vmovn_u16(mask.v)), 0); }

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd::neon
