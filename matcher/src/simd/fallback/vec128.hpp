// The vector layer in plain code over 16-element arrays: the reference every back end is
// held to, and what a build without a 128-bit unit (or with TROVEK_SIMD_FALLBACK) uses.
#pragma once

#include "simd/isa.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trovek::simd::fallback {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

inline constexpr const char* kBackendName = "fallback";

struct U8x16 {
  uint8_t lane[16];
};
struct U16x8 {
  uint16_t lane[8];
};

// --- 16 unsigned bytes -------------------------------------------------------------------

inline U8x16 zero_u8() { return U8x16{}; }

inline U8x16 splat_u8(uint8_t value) {
  U8x16 out;
  for (auto& lane : out.lane) lane = value;
  return out;
}

// 16 bytes from p, no alignment needed.
inline U8x16 load_u8x16(const uint8_t* p) {
  U8x16 out;
  std::memcpy(out.lane, p, 16);
  return out;
}

inline void store_u8x16(uint8_t* p, U8x16 a) { std::memcpy(p, a.lane, 16); }

// 8 bytes from lo into lanes 0..7 and 8 bytes from hi into lanes 8..15.
inline U8x16 load_u8x8_pair(const uint8_t* lo, const uint8_t* hi) {
  U8x16 out;
  std::memcpy(out.lane, lo, 8);
  std::memcpy(out.lane + 8, hi, 8);
  return out;
}

// The 8 bytes of a little-endian value into lanes 0..7, zeros above.
inline U8x16 from_u64(uint64_t value) {
  U8x16 out{};
  for (int k = 0; k < 8; ++k) out.lane[k] = static_cast<uint8_t>(value >> (8 * k));
  return out;
}

inline U8x16 eq_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] == b.lane[k] ? 0xFF : 0;
  return out;
}

// Lanes where a <= b, unsigned.
inline U8x16 le_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] <= b.lane[k] ? 0xFF : 0;
  return out;
}

// Lanes whose top bit is set.
inline U8x16 top_bit_u8(U8x16 a) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = (a.lane[k] & 0x80) ? 0xFF : 0;
  return out;
}

inline U8x16 sub_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = static_cast<uint8_t>(a.lane[k] - b.lane[k]);
  return out;
}

inline U8x16 add_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = static_cast<uint8_t>(a.lane[k] + b.lane[k]);
  return out;
}

inline U8x16 sub_sat_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] > b.lane[k] ? static_cast<uint8_t>(a.lane[k] - b.lane[k]) : 0;
  return out;
}

inline U8x16 max_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] > b.lane[k] ? a.lane[k] : b.lane[k];
  return out;
}

inline uint8_t max_lane_u8(U8x16 a) {
  uint8_t best = 0;
  for (auto lane : a.lane) best = lane > best ? lane : best;
  return best;
}

inline U8x16 or_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] | b.lane[k];
  return out;
}

inline U8x16 and_u8(U8x16 a, U8x16 b) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = a.lane[k] & b.lane[k];
  return out;
}

inline U8x16 not_u8(U8x16 a) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = static_cast<uint8_t>(~a.lane[k]);
  return out;
}

inline bool any_u8(U8x16 a) {
  uint8_t acc = 0;
  for (auto lane : a.lane) acc |= lane;
  return acc != 0;
}

inline U8x16 high_nibbles_u8(U8x16 a) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = static_cast<uint8_t>(a.lane[k] >> 4);
  return out;
}

inline uint8_t or_lanes_u8(U8x16 a) {
  uint8_t acc = 0;
  for (auto lane : a.lane) acc |= lane;
  return acc;
}

inline U8x16 lookup_u8(U8x16 table, U8x16 indexes) {
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = table.lane[indexes.lane[k] & 0x0F];
  return out;
}

// Lane k takes lane k + count; the top `count` lanes become 0. count is 0..15.
inline U8x16 shift_down_u8(U8x16 a, size_t count) {
  U8x16 out{};
  for (size_t k = 0; k + count < 16; ++k) out.lane[k] = a.lane[k + count];
  return out;
}

// Lanes N..N+15 of the 32-lane concatenation (lo, hi): lane k = lo[N + k] or hi[N + k - 16].
template <int N>
inline U8x16 extract_u8(U8x16 lo, U8x16 hi) {
  static_assert(N >= 0 && N <= 16);
  U8x16 out;
  for (int k = 0; k < 16; ++k) out.lane[k] = N + k < 16 ? lo.lane[N + k] : hi.lane[N + k - 16];
  return out;
}

// A byte mask (0x00/0xFF lanes) sign-extended to 16-bit lanes: lanes 0..7, lanes 8..15.
inline U16x8 widen_mask_lo(U8x16 mask) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = (mask.lane[k] & 0x80) ? 0xFFFF : 0;
  return out;
}
inline U16x8 widen_mask_hi(U8x16 mask) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = (mask.lane[8 + k] & 0x80) ? 0xFFFF : 0;
  return out;
}

// --- 8 unsigned 16-bit lanes -------------------------------------------------------------

inline U16x8 zero_u16() { return U16x8{}; }

inline U16x8 splat_u16(uint16_t value) {
  U16x8 out;
  for (auto& lane : out.lane) lane = value;
  return out;
}

// value in lane 0, zeros elsewhere.
inline U16x8 lane0_u16(uint16_t value) {
  U16x8 out{};
  out.lane[0] = value;
  return out;
}

// 8 lanes from / to a 16-byte aligned address.
inline U16x8 load_u16(const uint16_t* p) {
  U16x8 out;
  std::memcpy(out.lane, p, sizeof(out.lane));
  return out;
}
inline void store_u16(uint16_t* p, U16x8 a) { std::memcpy(p, a.lane, sizeof(a.lane)); }

inline U16x8 add_u16(U16x8 a, U16x8 b) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = static_cast<uint16_t>(a.lane[k] + b.lane[k]);
  return out;
}

// a - b, floored at 0.
inline U16x8 sub_sat_u16(U16x8 a, U16x8 b) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = a.lane[k] > b.lane[k] ? a.lane[k] - b.lane[k] : 0;
  return out;
}

inline U16x8 max_u16(U16x8 a, U16x8 b) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = a.lane[k] > b.lane[k] ? a.lane[k] : b.lane[k];
  return out;
}

inline U16x8 and_u16(U16x8 a, U16x8 b) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = a.lane[k] & b.lane[k];
  return out;
}

inline U16x8 eq_u16(U16x8 a, U16x8 b) {
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = a.lane[k] == b.lane[k] ? 0xFFFF : 0;
  return out;
}

// Lanes N..N+7 of the 16-lane concatenation (lo, hi).
template <int N>
inline U16x8 extract_u16(U16x8 lo, U16x8 hi) {
  static_assert(N >= 0 && N <= 8);
  U16x8 out;
  for (int k = 0; k < 8; ++k) out.lane[k] = N + k < 8 ? lo.lane[N + k] : hi.lane[N + k - 8];
  return out;
}

inline uint16_t max_lane_u16(U16x8 a) {
  uint16_t best = 0;
  for (auto lane : a.lane) best = lane > best ? lane : best;
  return best;
}

// A 16-bit mask (0x0000/0xFFFF lanes) narrowed to one byte per lane, lane 0 in the low byte.
inline uint64_t narrow_mask_u16(U16x8 mask) {
  uint64_t out = 0;
  for (int k = 0; k < 8; ++k) out |= static_cast<uint64_t>(mask.lane[k] & 0xFF) << (8 * k);
  return out;
}

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd::fallback
