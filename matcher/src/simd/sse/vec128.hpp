// The vector layer on x86-64 SSE. SSE2 (every x86-64) is enough; when the compiler is told
// the target has SSSE3 or SSE4.1 (e.g. -msse4.1, -march=native) a few operations use the
// shorter instruction those sets give. The choice is made at compile time, from the
// compiler's predefined macros.
#pragma once

#include "simd/isa.hpp"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

namespace trovek::simd::sse {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

#if defined(__SSE4_1__)
inline constexpr const char* kBackendName = "sse4.1";
#elif defined(__SSSE3__)
inline constexpr const char* kBackendName = "ssse3";
#else
inline constexpr const char* kBackendName = "sse2";
#endif

struct U8x16 {
  __m128i v;
};
struct U16x8 {
  __m128i v;
};

namespace detail {
// Lanes N..N+15 of the 32-byte concatenation (lo, hi).
template <int N>
inline __m128i extract_bytes(__m128i lo, __m128i hi) {
  static_assert(N >= 0 && N <= 16);
  if constexpr (N == 0) {
    return lo;
  } else if constexpr (N == 16) {
    return hi;
  } else {
#if defined(__SSSE3__)
    return _mm_alignr_epi8(hi, lo, N);
#else
    return _mm_or_si128(_mm_srli_si128(lo, N), _mm_slli_si128(hi, 16 - N));
#endif
  }
}
}  // namespace detail

// --- 16 unsigned bytes -------------------------------------------------------------------

inline U8x16 zero_u8() { return {_mm_setzero_si128()}; }
inline U8x16 splat_u8(uint8_t value) { return {_mm_set1_epi8(static_cast<char>(value))}; }

inline U8x16 load_u8x16(const uint8_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }

inline void store_u8x16(uint8_t* p, U8x16 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }

inline U8x16 load_u8x8_pair(const uint8_t* lo, const uint8_t* hi) {
  return {_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lo)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(hi)))};
}

inline U8x16 from_u64(uint64_t value) { return {_mm_cvtsi64_si128(static_cast<long long>(value))}; }

inline U8x16 eq_u8(U8x16 a, U8x16 b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
// Unsigned a <= b exactly when min(a, b) == a.
inline U8x16 le_u8(U8x16 a, U8x16 b) { return {_mm_cmpeq_epi8(_mm_min_epu8(a.v, b.v), a.v)}; }
inline U8x16 top_bit_u8(U8x16 a) { return {_mm_cmplt_epi8(a.v, _mm_setzero_si128())}; }
inline U8x16 sub_u8(U8x16 a, U8x16 b) { return {_mm_sub_epi8(a.v, b.v)}; }
inline U8x16 add_u8(U8x16 a, U8x16 b) { return {_mm_add_epi8(a.v, b.v)}; }
inline U8x16 sub_sat_u8(U8x16 a, U8x16 b) { return {_mm_subs_epu8(a.v, b.v)}; }
inline U8x16 max_u8(U8x16 a, U8x16 b) { return {_mm_max_epu8(a.v, b.v)}; }
namespace detail {
// All lanes folded into lane 0 by `op`, halving the width at each step.
template <class Op>
inline uint8_t fold_lanes(__m128i m, Op op) {
  m = op(m, _mm_srli_si128(m, 8));
  m = op(m, _mm_srli_si128(m, 4));
  m = op(m, _mm_srli_si128(m, 2));
  m = op(m, _mm_srli_si128(m, 1));
  return static_cast<uint8_t>(_mm_cvtsi128_si32(m));
}
}  // namespace detail

inline uint8_t max_lane_u8(U8x16 a) {
  return detail::fold_lanes(a.v, [](__m128i x, __m128i y) { return _mm_max_epu8(x, y); });
}
inline U8x16 or_u8(U8x16 a, U8x16 b) { return {_mm_or_si128(a.v, b.v)}; }
inline U8x16 and_u8(U8x16 a, U8x16 b) { return {_mm_and_si128(a.v, b.v)}; }
inline U8x16 not_u8(U8x16 a) { return {_mm_xor_si128(a.v, _mm_set1_epi32(-1))}; }

inline bool any_u8(U8x16 a) {
#if defined(__SSE4_1__)
  return !_mm_testz_si128(a.v, a.v);
#else
  return _mm_movemask_epi8(a.v) != 0;
#endif
}

// Each lane shifted right by 4: its high nibble.
inline U8x16 high_nibbles_u8(U8x16 a) { return {_mm_and_si128(_mm_srli_epi16(a.v, 4), _mm_set1_epi8(0x0F))}; }

inline uint8_t or_lanes_u8(U8x16 a) {
  return detail::fold_lanes(a.v, [](__m128i x, __m128i y) { return _mm_or_si128(x, y); });
}

#if defined(__SSSE3__)
// SSE2 has no byte shuffle, so only SSSE3 and later targets have the table lookup.
inline U8x16 lookup_u8(U8x16 table, U8x16 indexes) { return {_mm_shuffle_epi8(table.v, indexes.v)}; }
#endif

inline U8x16 shift_down_u8(U8x16 a, size_t count) {
#if defined(__SSSE3__)
  // Shuffle indexes count..15, then 0x80 (which yields 0) for the lanes shifted in.
  alignas(16) static constexpr uint8_t kIndexes[32] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
                                                       11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                       0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  return {_mm_shuffle_epi8(a.v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kIndexes + count)))};
#else
  // SSE2 byte shifts take an immediate count only.
  switch (count) {
    case 0:
      return a;
    case 1:
      return {_mm_srli_si128(a.v, 1)};
    case 2:
      return {_mm_srli_si128(a.v, 2)};
    case 3:
      return {_mm_srli_si128(a.v, 3)};
    case 4:
      return {_mm_srli_si128(a.v, 4)};
    case 5:
      return {_mm_srli_si128(a.v, 5)};
    case 6:
      return {_mm_srli_si128(a.v, 6)};
    case 7:
      return {_mm_srli_si128(a.v, 7)};
    case 8:
      return {_mm_srli_si128(a.v, 8)};
    case 9:
      return {_mm_srli_si128(a.v, 9)};
    case 10:
      return {_mm_srli_si128(a.v, 10)};
    case 11:
      return {_mm_srli_si128(a.v, 11)};
    case 12:
      return {_mm_srli_si128(a.v, 12)};
    case 13:
      return {_mm_srli_si128(a.v, 13)};
    case 14:
      return {_mm_srli_si128(a.v, 14)};
    default:
      return {_mm_srli_si128(a.v, 15)};
  }
#endif
}

template <int N>
inline U8x16 extract_u8(U8x16 lo, U8x16 hi) {
  return {detail::extract_bytes<N>(lo.v, hi.v)};
}

// Interleaving a 0x00/0xFF mask with itself gives 0x0000/0xFFFF lanes.
inline U16x8 widen_mask_lo(U8x16 mask) { return {_mm_unpacklo_epi8(mask.v, mask.v)}; }
inline U16x8 widen_mask_hi(U8x16 mask) { return {_mm_unpackhi_epi8(mask.v, mask.v)}; }

// --- 8 unsigned 16-bit lanes -------------------------------------------------------------

inline U16x8 zero_u16() { return {_mm_setzero_si128()}; }
inline U16x8 splat_u16(uint16_t value) { return {_mm_set1_epi16(static_cast<short>(value))}; }
inline U16x8 lane0_u16(uint16_t value) { return {_mm_cvtsi32_si128(value)}; }

inline U16x8 load_u16(const uint16_t* p) { return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void store_u16(uint16_t* p, U16x8 a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a.v); }

inline U16x8 add_u16(U16x8 a, U16x8 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline U16x8 sub_sat_u16(U16x8 a, U16x8 b) { return {_mm_subs_epu16(a.v, b.v)}; }

inline U16x8 max_u16(U16x8 a, U16x8 b) {
#if defined(__SSE4_1__)
  return {_mm_max_epu16(a.v, b.v)};
#else
  // (a - b floored at 0) + b is a when a > b, else b.
  return {_mm_add_epi16(_mm_subs_epu16(a.v, b.v), b.v)};
#endif
}

inline U16x8 and_u16(U16x8 a, U16x8 b) { return {_mm_and_si128(a.v, b.v)}; }
inline U16x8 eq_u16(U16x8 a, U16x8 b) { return {_mm_cmpeq_epi16(a.v, b.v)}; }

template <int N>
inline U16x8 extract_u16(U16x8 lo, U16x8 hi) {
  static_assert(N >= 0 && N <= 8);
  return {detail::extract_bytes<2 * N>(lo.v, hi.v)};
}

inline uint16_t max_lane_u16(U16x8 a) {
#if defined(__SSE4_1__)
  // The largest lane is the complement of the smallest complemented lane.
  const __m128i flipped = _mm_xor_si128(a.v, _mm_set1_epi32(-1));
  return static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
#else
  __m128i m = max_u16(a, {_mm_srli_si128(a.v, 8)}).v;
  m = max_u16({m}, {_mm_srli_si128(m, 4)}).v;
  m = max_u16({m}, {_mm_srli_si128(m, 2)}).v;
  return static_cast<uint16_t>(_mm_cvtsi128_si32(m));
#endif
}

// Signed saturation keeps 0xFFFF as 0xFF and 0 as 0.
inline uint64_t narrow_mask_u16(U16x8 mask) {
  return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi16(mask.v, mask.v)));
}

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd::sse
