// The bound lane type of 256-bit registers (kernels/bound_lanes_kernel.hpp), on the byte lanes
// of kernels/avx2_kernels.hpp: 32 haystacks at once, lane masks as bytes of 0xFF. A haystack's bytes come through the block loads, which
// never read past its end. Included by src/isa/avx2.cpp inside the namespace of its copies;
// no include guard on purpose.
struct BoundLanes256 : ByteLanes {
  using M = __m256i;
  static constexpr size_t kLanes = 32;

  static V load_bytes(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store_bytes(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V adds(V a, V b) { return _mm256_adds_epu8(a, b); }
  static M eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static M le(V a, V b) { return _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), a); }
  static M gt(V a, V b) { return invert(le(a, b)); }
  static M top(V a) { return top_bit(a); }
  static M all() { return _mm256_set1_epi8(-1); }
  static M none() { return zero(); }
  static M both(M a, M b) { return band(a, b); }
  static M either(M a, M b) { return bor(a, b); }
  static M invert(M a) { return bnot(a); }
  static uint64_t bits(M m) { return static_cast<uint32_t>(_mm256_movemask_epi8(m)); }
  static V adds_where(V src, M m, V a, V b) { return _mm256_blendv_epi8(src, adds(a, b), m); }
  static V subs_where(V src, M m, V a, V b) { return _mm256_blendv_epi8(src, sub_sat(a, b), m); }
  static V max_where(V src, M m, V a, V b) { return _mm256_blendv_epi8(src, max(a, b), m); }
  static V add_where(V src, M m, V a, V b) { return _mm256_blendv_epi8(src, add(a, b), m); }
  static V keep(M m, V a) { return band(m, a); }
  static V pick(M m, V a, V src) { return _mm256_blendv_epi8(src, a, m); }

  // The lane-local unpacks (kernels/lane_transpose.hpp).
  struct Unpack {
    using V = __m256i;
    static V lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V lo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V hi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    static V lo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    static V hi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  };

  // The bytes at positions [32 w, 32 w + 32) of each haystack, one vector per position (lane k:
  // haystack k; zero past a haystack's end and in the lanes from `count` on).
  static void transpose_window(const uint8_t* const* haystacks, const uint8_t* lengths, size_t count, size_t w,
                               __m256i* columns) {
    __m256i rows[32];
    for (size_t k = 0; k < 32; ++k) {
      __m128i halves[2];
      for (size_t h = 0; h < 2; ++h) {
        const size_t block = 2 * w + h;
        halves[h] = k < count && 16 * block < lengths[k] ? simd::load_block(haystacks[k], lengths[k], block).v
                                                         : _mm_setzero_si128();
      }
      rows[k] = _mm256_set_m128i(halves[1], halves[0]);
    }
    // Lane l of out[g][j]: position 16 l + j of rows 16 g .. 16 g + 15.
    __m256i out[2][16];
    for (size_t g = 0; g < 2; ++g) transpose_16_in_lanes<Unpack>(rows + 16 * g, out[g]);
    // Then the 128-bit lanes: lane g of position 16 l + j from lane l of out[g][j].
    for (size_t j = 0; j < 16; ++j) {
      columns[j] = _mm256_permute2x128_si256(out[0][j], out[1][j], 0x20);
      columns[16 + j] = _mm256_permute2x128_si256(out[0][j], out[1][j], 0x31);
    }
  }
};
