// A block of 16 unsigned 16-bit lanes as two halves of the 128-bit layer: lanes 0..7 in lo,
// 8..15 in hi (interface in simd/u16x16.hpp). Serves every back end of the layer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simd/isa.hpp"
#include "simd/vec128.hpp"

namespace trovek::simd::pair {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

struct U16x16 {
  native::U16x8 lo, hi;
};

inline U16x16 zero_u16x16() { return {native::zero_u16(), native::zero_u16()}; }
inline U16x16 splat_u16x16(uint16_t value) { return {native::splat_u16(value), native::splat_u16(value)}; }
inline U16x16 lane0_u16x16(uint16_t value) { return {native::lane0_u16(value), native::zero_u16()}; }

// A half that is never used is a dead load the compiler drops.
inline U16x16 load_u16x16(const uint16_t* p) { return {native::load_u16(p), native::load_u16(p + 8)}; }
inline void store_u16x16(uint16_t* p, U16x16 a) {
  native::store_u16(p, a.lo);
  native::store_u16(p + 8, a.hi);
}

inline U16x16 widen_mask_u16x16(native::U8x16 mask) {
  return {native::widen_mask_lo(mask), native::widen_mask_hi(mask)};
}

inline U16x16 add_u16x16(U16x16 a, U16x16 b) { return {native::add_u16(a.lo, b.lo), native::add_u16(a.hi, b.hi)}; }
inline U16x16 sub_sat_u16x16(U16x16 a, U16x16 b) {
  return {native::sub_sat_u16(a.lo, b.lo), native::sub_sat_u16(a.hi, b.hi)};
}
inline U16x16 max_u16x16(U16x16 a, U16x16 b) { return {native::max_u16(a.lo, b.lo), native::max_u16(a.hi, b.hi)}; }
inline U16x16 and_u16x16(U16x16 a, U16x16 b) { return {native::and_u16(a.lo, b.lo), native::and_u16(a.hi, b.hi)}; }
inline U16x16 eq_u16x16(U16x16 a, U16x16 b) { return {native::eq_u16(a.lo, b.lo), native::eq_u16(a.hi, b.hi)}; }

// Only the previous block's high half is read: a shift of at most 8 lanes reaches no further.
template <int S>
inline U16x16 shift_in_u16x16(U16x16 previous, U16x16 current) {
  static_assert(S >= 1 && S <= 8);
  return {native::extract_u16<8 - S>(previous.hi, current.lo), native::extract_u16<8 - S>(current.lo, current.hi)};
}

inline uint16_t max_lane_u16x16(U16x16 a) { return native::max_lane_u16(native::max_u16(a.lo, a.hi)); }

// Index of the lowest set byte of a non-zero value. The builtin rather than std::countr_zero:
// a kernel compiled with wider instructions must not emit a shared copy of a library function.
inline size_t lowest_set_byte(uint64_t bytes) {
#if defined(__GNUC__)
  return static_cast<size_t>(__builtin_ctzll(bytes)) / 8;
#else
  return static_cast<size_t>(std::countr_zero(bytes)) / 8;
#endif
}

// Eight lanes at a time: one byte per lane, the lowest set byte is the lowest set lane.
inline size_t first_set_lane_u16x16(U16x16 mask) {
  if (const uint64_t bytes = native::narrow_mask_u16(mask.lo)) return lowest_set_byte(bytes);
  if (const uint64_t bytes = native::narrow_mask_u16(mask.hi)) return 8 + lowest_set_byte(bytes);
  return 16;
}

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd::pair
