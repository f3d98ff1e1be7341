// Byte cells on 512-bit registers, as a group lane type (kernels/group_kernel.hpp): four
// haystacks at once, one per 128-bit lane, every shift inside a lane as in the 128-bit
// kernels. AVX-512 compares into mask registers; the recurrence reads masks as bytes of 0xFF,
// which one more instruction makes of them. Included by src/isa/avx512.cpp inside the
// namespace of its copies, after kernels/avx2_kernels.hpp; no include guard on purpose.
//
// (The masked forms of some intrinsics, with every lane wanted, because GCC 12 takes the
// unmasked ones' undefined source for an uninitialized one.)
struct ByteLanes512 {
  using V = __m512i;
  static V add(V a, V b) { return _mm512_add_epi8(a, b); }
  static V sub_sat(V a, V b) { return _mm512_subs_epu8(a, b); }
  static V max(V a, V b) { return _mm512_max_epu8(a, b); }
  static V band(V a, V b) { return _mm512_and_si512(a, b); }
  static V bor(V a, V b) { return _mm512_or_si512(a, b); }
  static V bnot(V a) { return _mm512_xor_si512(a, _mm512_set1_epi32(-1)); }
  static V top_bit(V a) { return _mm512_movm_epi8(_mm512_movepi8_mask(a)); }
  static V splat_byte(uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static V in_range(V bytes, uint8_t first, uint8_t count) {
    const V offset = _mm512_sub_epi8(bytes, _mm512_set1_epi8(static_cast<char>(first)));
    return _mm512_movm_epi8(_mm512_cmple_epu8_mask(offset, _mm512_set1_epi8(static_cast<char>(count - 1))));
  }
  template <int S>
  static V shift_in(V previous, V current) {
    return _mm512_alignr_epi8(current, previous, 16 - S);
  }
  static V spread(const Simd128& lanes) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lanes)));
  }
  // Position 0 of a haystack in lane 0 (in_lanes puts it in the others).
  static V spread_first(const Simd128& lanes) {
    return _mm512_zextsi128_si512(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lanes)));
  }
  static V widen(V mask) { return mask; }

  static constexpr size_t kHaystacks = 4;
  static V zero() { return _mm512_setzero_si512(); }
  static V load(const Simd128* p) { return _mm512_loadu_si512(p); }
  static void store(Simd128* p, V v) { _mm512_storeu_si512(p, v); }
  static V equal(V a, V b) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a, b)); }
  static V gather(const __m128i* lanes) {
    V v = _mm512_zextsi128_si512(lanes[0]);
    v = _mm512_inserti32x4(v, lanes[1], 1);
    v = _mm512_inserti32x4(v, lanes[2], 2);
    return _mm512_inserti32x4(v, lanes[3], 3);
  }
  static __m128i last(V v) { return _mm512_maskz_extracti32x4_epi32(0xF, v, 3); }
  // Four 32-bit mask bits per lane whose bit is set.
  static __mmask16 dwords_of(unsigned set) {
    unsigned mask = 0;
    for (unsigned lane = 0; lane < 4; ++lane) mask |= ((set >> lane) & 1u) * (0xFu << (4 * lane));
    return static_cast<__mmask16>(mask);
  }
  static V in_lanes(V value, unsigned set) { return _mm512_maskz_shuffle_i32x4(dwords_of(set), value, value, 0); }
  static V keep_lanes(V v, unsigned set) { return _mm512_maskz_mov_epi32(dwords_of(set), v); }
  static void max_per_lane(V v, uint16_t* out) {
    v = _mm512_max_epu8(v, _mm512_bsrli_epi128(v, 8));
    v = _mm512_max_epu8(v, _mm512_bsrli_epi128(v, 4));
    v = _mm512_max_epu8(v, _mm512_bsrli_epi128(v, 2));
    v = _mm512_max_epu8(v, _mm512_bsrli_epi128(v, 1));
    alignas(64) uint8_t bytes[64];
    _mm512_store_si512(bytes, v);
    for (size_t lane = 0; lane < 4; ++lane) out[lane] = bytes[16 * lane];
  }
};
