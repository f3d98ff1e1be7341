// The prefilter's mask walk (prefilter/pair_masks.hpp) on the 128-bit layer, for the layers
// that have a byte lookup (TROVEK_SIMD_HAS_LOOKUP). Included by an implementation's
// translation unit inside its namespace; no include guard.

struct PairMasks {
  simd::U8x16 low;
  simd::U8x16 high;
  uint32_t all;  // one bit per pair
  size_t pairs;

  // Lane k: the pairs that byte k matches.
  simd::U8x16 of_bytes(simd::U8x16 bytes) const {
    using namespace simd;
    return and_u8(lookup_u8(low, and_u8(bytes, splat_u8(0x0F))), lookup_u8(high, high_nibbles_u8(bytes)));
  }
  // The pairs that occur anywhere in the window.
  uint32_t in(simd::U8x16 window) const { return simd::or_lanes_u8(of_bytes(window)); }
};

// Below 8 bytes order counts exactly: pair i is looked for after pair i - 1's byte, and the
// first fit is always the best choice.
bool pairs_in_order(const PairMasks& m, const uint8_t* haystack, size_t length) {
  alignas(16) uint8_t fits[16];
  simd::store_u8x16(fits, m.of_bytes(simd::load_short(haystack, length)));
  size_t next = 0;
  for (size_t p = 0; p < length && next < m.pairs; ++p) next += (fits[p] >> next) & 1;
  return next == m.pairs;
}

// One or two chunks: as the compare walk, the walk stays in chunk 0 up to the first pair
// missing there, and from that pair on every pair must be in chunk 1.
prefilter::Verdict one_or_two_chunks(const PairMasks& m, const uint8_t* haystack, size_t length) {
  const uint32_t missing_first = m.all & ~m.in(simd::load_chunk(haystack, length, 0));
  const uint32_t in_second = m.in(simd::load_chunk(haystack, length, 1));
  const uint32_t in_chunk_1 = missing_first == 0 ? 0 : m.all & ~((uint32_t{1} << __builtin_ctz(missing_first)) - 1);
  const bool passed = (in_chunk_1 & ~in_second) == 0;
  return {passed, passed && m.pairs > 1 ? static_cast<size_t>(missing_first & 1) : 0};
}

prefilter::Verdict mask_walk(const prefilter::PairMaskTables& tables, const uint8_t* haystack, size_t length) {
  constexpr size_t kChunk = 16;
  const PairMasks m{simd::load_u8x16(tables.low), simd::load_u8x16(tables.high), (uint32_t{1} << tables.pairs) - 1,
                    tables.pairs};
  if (length == 0 || m.pairs == 0) return {true, 0};
  if (length < 8) return {pairs_in_order(m, haystack, length), 0};
  if (length < kChunk) return {(m.in(simd::load_overlapping_window(haystack, length)) & m.all) == m.all, 0};
  return one_or_two_chunks(m, haystack, length);
}
