// The mask verdict, written once against the vector layer. Compiled with the baseline flags
// where the layer has a byte lookup there, and on x86-64 again with SSE4.1 (see
// pair_masks.hpp); TROVEK_PREFILTER_COPY names the copy, "baseline" when unset. It uses
// nothing but the layer and plain pointers, so that no function compiled with wider
// instructions is shared with the rest of the library.
#include "prefilter/pair_masks.hpp"
#include "simd/bounded_loads.hpp"

#ifndef TROVEK_PREFILTER_COPY
#define TROVEK_PREFILTER_COPY baseline
#endif

#if defined(TROVEK_SIMD_HAS_LOOKUP)

namespace trovek::prefilter::pair_masks::TROVEK_PREFILTER_COPY {
namespace {

using namespace trovek::simd;

constexpr size_t kChunk = 16;

struct Masks {
  U8x16 low;
  U8x16 high;
  uint32_t all;  // one bit per pair
  size_t pairs;

  // Lane k: the pairs that byte k matches.
  U8x16 of_bytes(U8x16 bytes) const {
    return and_u8(lookup_u8(low, and_u8(bytes, splat_u8(0x0F))), lookup_u8(high, high_nibbles_u8(bytes)));
  }
  // The pairs that occur anywhere in the window.
  uint32_t in(U8x16 window) const { return or_lanes_u8(of_bytes(window)); }
};

// Below 8 bytes order counts exactly: pair i is looked for after pair i - 1's byte, and the
// first fit is always the best choice.
bool ordered(const Masks& m, const uint8_t* haystack, size_t length) {
  alignas(16) uint8_t fits[16];
  store_u8x16(fits, m.of_bytes(load_short(haystack, length)));
  size_t next = 0;
  for (size_t p = 0; p < length && next < m.pairs; ++p) next += (fits[p] >> next) & 1;
  return next == m.pairs;
}

// One or two chunks: as the compare walk, the walk stays in chunk 0 up to the first pair
// missing there, and from that pair on every pair must be in chunk 1.
Verdict one_or_two_chunks(const Masks& m, const uint8_t* haystack, size_t length) {
  const uint32_t missing_first = m.all & ~m.in(load_chunk(haystack, length, 0));
  const uint32_t in_second = m.in(load_chunk(haystack, length, 1));
  const uint32_t in_chunk_1 = missing_first == 0 ? 0 : m.all & ~((uint32_t{1} << __builtin_ctz(missing_first)) - 1);
  const bool passed = (in_chunk_1 & ~in_second) == 0;
  return {passed, passed && m.pairs > 1 ? static_cast<size_t>(missing_first & 1) : 0};
}

}  // namespace

Verdict walk(const Tables& tables, const uint8_t* haystack, size_t length) {
  const Masks m{load_u8x16(tables.low), load_u8x16(tables.high), (uint32_t{1} << tables.pairs) - 1, tables.pairs};
  if (length == 0 || m.pairs == 0) return {true, 0};
  if (length < 8) return {ordered(m, haystack, length), 0};
  if (length < kChunk) return {(m.in(load_overlapping_window(haystack, length)) & m.all) == m.all, 0};
  return one_or_two_chunks(m, haystack, length);
}

}  // namespace trovek::prefilter::pair_masks::TROVEK_PREFILTER_COPY

#endif  // TROVEK_SIMD_HAS_LOOKUP
