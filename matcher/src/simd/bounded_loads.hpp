// Haystack loads that never touch a byte outside [haystack, haystack + length): a haystack
// may end right before an unmapped page, so no load may run past it, nor start before it.
#pragma once

#include "simd/isa.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/vec128.hpp"

namespace trovek::simd {
inline namespace TROVEK_SIMD_ISA {  // see simd/isa.hpp

static_assert(std::endian::native == std::endian::little,
              "lane 0 is the lowest-addressed byte only on little-endian targets");

inline uint64_t read_u64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// 0 to 7 bytes into lanes 0..length-1, zeros above, assembled from reads of 4, 2 and 1 bytes.
inline U8x16 load_short(const uint8_t* p, size_t length) {
  uint64_t value = 0;
  size_t offset = 0;
  if (length & 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    value = word;
    offset = 4;
  }
  if (length & 2) {
    uint16_t half;
    std::memcpy(&half, p + offset, 2);
    value |= static_cast<uint64_t>(half) << (8 * offset);
    offset += 2;
  }
  if (length & 1) value |= static_cast<uint64_t>(p[offset]) << (8 * offset);
  return from_u64(value);
}

// 8 to 15 bytes as one window: lanes 0..7 hold bytes 0..7, lanes 8..15 bytes length-8..length-1.
// The halves overlap, so the window holds every byte of the haystack and no other byte.
inline U8x16 load_overlapping_window(const uint8_t* p, size_t length) { return load_u8x8_pair(p, p + length - 8); }

// Chunk j of a haystack of 16 bytes or more: 16 bytes from min(16 j, length - 16).
inline U8x16 load_chunk(const uint8_t* p, size_t length, size_t chunk) {
  const size_t begin = 16 * chunk + 16 <= length ? 16 * chunk : length - 16;
  return load_u8x16(p + begin);
}

// Block b: the bytes at positions 16 b .. 16 b + 15, and 0x00 in every lane at or past the end.
inline U8x16 load_block(const uint8_t* p, size_t length, size_t block) {
  const size_t begin = 16 * block;
  if (begin + 16 <= length) return load_u8x16(p + begin);
  if (length > 16) {
    // The last, partial block: the 16 bytes that end at the haystack's end, moved down.
    return shift_down_u8(load_u8x16(p + length - 16), begin + 16 - length);
  }
  if (length > 8) {
    // Bytes 0..7, and the 8 bytes that end at the end put in lanes 8..15 and moved down so
    // that bytes 8..length-1 land in their lanes; the overlap repeats bytes already there.
    const U8x16 last_eight = extract_u8<8>(zero_u8(), from_u64(read_u64(p + length - 8)));
    return or_u8(from_u64(read_u64(p)), shift_down_u8(last_eight, 16 - length));
  }
  if (length == 8) return from_u64(read_u64(p));
  return load_short(p, length);
}

// How many whole leading 16-byte blocks two haystacks hold alike, two words a block (fewer
// instructions than a vector comparison and its mask).
inline size_t shared_whole_blocks(const uint8_t* x, size_t length_x, const uint8_t* y, size_t length_y) {
  const size_t whole = (length_x < length_y ? length_x : length_y) / 16;
  size_t k = 0;
  auto differ = [](const uint8_t* a, const uint8_t* b) {
    return ((read_u64(a) ^ read_u64(b)) | (read_u64(a + 8) ^ read_u64(b + 8))) != 0;
  };
  while (k < whole && !differ(x + 16 * k, y + 16 * k)) ++k;
  return k;
}

}  // namespace TROVEK_SIMD_ISA
}  // namespace trovek::simd
