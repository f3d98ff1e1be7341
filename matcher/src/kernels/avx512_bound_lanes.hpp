// The bound lane type of 512-bit registers (kernels/bound_lanes_kernel.hpp), on the byte
// lanes of kernels/avx512_byte_lanes.hpp: 64 haystacks at once, lane masks in mask
// registers. (The masked forms of some intrinsics, with every lane wanted, as there.)
// Included by src/isa/avx512.cpp inside the namespace of its copies; no include guard on
// purpose.
struct BoundLanes512 : ByteLanes512 {
  using M = __mmask64;
  static constexpr size_t kLanes = 64;

  static V load_bytes(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void store_bytes(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
  static V adds(V a, V b) { return _mm512_adds_epu8(a, b); }
  static M eq(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static M le(V a, V b) { return _mm512_cmple_epu8_mask(a, b); }
  static M gt(V a, V b) { return _mm512_cmpgt_epu8_mask(a, b); }
  static M top(V a) { return _mm512_movepi8_mask(a); }
  static M all() { return ~M{0}; }
  static M none() { return 0; }
  static M both(M a, M b) { return a & b; }
  static M either(M a, M b) { return a | b; }
  static M invert(M a) { return ~a; }
  static uint64_t bits(M m) { return m; }
  static V adds_where(V src, M m, V a, V b) { return _mm512_mask_adds_epu8(src, m, a, b); }
  static V subs_where(V src, M m, V a, V b) { return _mm512_mask_subs_epu8(src, m, a, b); }
  static V max_where(V src, M m, V a, V b) { return _mm512_mask_max_epu8(src, m, a, b); }
  static V add_where(V src, M m, V a, V b) { return _mm512_mask_add_epi8(src, m, a, b); }
  static V keep(M m, V a) { return _mm512_maskz_mov_epi8(m, a); }
  static V pick(M m, V a, V src) { return _mm512_mask_mov_epi8(src, m, a); }

  // The lane-local unpacks (kernels/lane_transpose.hpp).
  struct Unpack {
    using V = __m512i;
    static V lo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V hi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V lo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    static V hi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    static V lo32(V a, V b) { return _mm512_maskz_unpacklo_epi32(0xFFFF, a, b); }
    static V hi32(V a, V b) { return _mm512_maskz_unpackhi_epi32(0xFFFF, a, b); }
    static V lo64(V a, V b) { return _mm512_maskz_unpacklo_epi64(0xFF, a, b); }
    static V hi64(V a, V b) { return _mm512_maskz_unpackhi_epi64(0xFF, a, b); }
  };

  // The bytes at positions [64 w, 64 w + 64) of each haystack, one vector per position (lane k:
  // haystack k; zero past a haystack's end and in the lanes from `count` on).
  static void transpose_window(const uint8_t* const* haystacks, const uint8_t* lengths, size_t count, size_t w,
                               __m512i* columns) {
    __m512i rows[64];
    for (size_t k = 0; k < 64; ++k) {
      const size_t left = k < count && lengths[k] > 64 * w ? lengths[k] - 64 * w : 0;
      const __mmask64 wanted = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
      rows[k] = left == 0 ? _mm512_setzero_si512() : _mm512_maskz_loadu_epi8(wanted, haystacks[k] + 64 * w);
    }
    // Lane l of out[g][j]: position 16 l + j of rows 16 g .. 16 g + 15.
    __m512i out[4][16];
    for (size_t g = 0; g < 4; ++g) transpose_16_in_lanes<Unpack>(rows + 16 * g, out[g]);
    // Then the 128-bit lanes: lane g of position 16 l + j from lane l of out[g][j].
    for (size_t j = 0; j < 16; ++j) {
      const __m512i t0 = _mm512_maskz_shuffle_i64x2(0xFF, out[0][j], out[1][j], 0x44);
      const __m512i t1 = _mm512_maskz_shuffle_i64x2(0xFF, out[0][j], out[1][j], 0xEE);
      const __m512i t2 = _mm512_maskz_shuffle_i64x2(0xFF, out[2][j], out[3][j], 0x44);
      const __m512i t3 = _mm512_maskz_shuffle_i64x2(0xFF, out[2][j], out[3][j], 0xEE);
      columns[j] = _mm512_maskz_shuffle_i64x2(0xFF, t0, t2, 0x88);
      columns[16 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t0, t2, 0xDD);
      columns[32 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t1, t3, 0x88);
      columns[48 + j] = _mm512_maskz_shuffle_i64x2(0xFF, t1, t3, 0xDD);
    }
  }
};
