// A block of 16 unsigned 16-bit lanes in one AVX2 register. Only a translation unit compiled
// with AVX2 enabled includes this (see simd/u16x16.hpp); the byte-wide U8x16 stays on the
// SSE back end, compiled there to its VEX forms.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "simd/isa.hpp"
#include "simd/sse/vec128.hpp"

namespace trovek::simd::avx2 {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

struct U16x16 {
  __m256i v;
};

inline U16x16 zero_u16x16() { return {_mm256_setzero_si256()}; }
inline U16x16 splat_u16x16(uint16_t value) { return {_mm256_set1_epi16(static_cast<short>(value))}; }
inline U16x16 lane0_u16x16(uint16_t value) {
  return {_mm256_setr_epi16(static_cast<short>(value), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};
}

// The matrices are 16-aligned, not 32-aligned: unaligned forms.
inline U16x16 load_u16x16(const uint16_t* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
inline void store_u16x16(uint16_t* p, U16x16 a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}

// Sign extension turns 0xFF into 0xFFFF and keeps 0.
inline U16x16 widen_mask_u16x16(sse::U8x16 mask) { return {_mm256_cvtepi8_epi16(mask.v)}; }

inline U16x16 add_u16x16(U16x16 a, U16x16 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline U16x16 sub_sat_u16x16(U16x16 a, U16x16 b) { return {_mm256_subs_epu16(a.v, b.v)}; }
inline U16x16 max_u16x16(U16x16 a, U16x16 b) { return {_mm256_max_epu16(a.v, b.v)}; }
inline U16x16 and_u16x16(U16x16 a, U16x16 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline U16x16 eq_u16x16(U16x16 a, U16x16 b) { return {_mm256_cmpeq_epi16(a.v, b.v)}; }

// alignr works within each 128-bit half, so the halves it needs side by side are first put
// there: bridge = (previous lanes 8..15, current lanes 0..7). The low half of the result is
// then bridge shifted on by current's low half, the high half current's low half shifted on by
// its high half.
template <int S>
inline U16x16 shift_in_u16x16(U16x16 previous, U16x16 current) {
  static_assert(S >= 1 && S <= 8);
  const __m256i bridge = _mm256_permute2x128_si256(previous.v, current.v, 0x21);
  if constexpr (S == 8) {
    return {bridge};
  } else {
    return {_mm256_alignr_epi8(current.v, bridge, 16 - 2 * S)};
  }
}

// The largest lane is the complement of the smallest complemented lane.
inline uint16_t max_lane_u16x16(U16x16 a) {
  const __m128i halves = _mm_max_epu16(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
  const __m128i flipped = _mm_xor_si128(halves, _mm_set1_epi32(-1));
  return static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
}

// Two mask bits per lane.
inline size_t first_set_lane_u16x16(U16x16 mask) {
  const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(mask.v));
  return bits == 0 ? 16 : static_cast<size_t>(std::countr_zero(bits)) / 2;
}

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd::avx2
