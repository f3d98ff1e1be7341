// 16 x 16 byte transposes inside each 128-bit lane of 16 registers, by interleaving pairs of
// bytes, halfwords, words and quadwords, over an unpack type U with V and the lane-local
//   V lo8(V, V), hi8(V, V), lo16, hi16, lo32, hi32, lo64, hi64   (unpacklo / unpackhi)
// The bound lane types of x86 (kernels/avx2_bound_lanes.hpp, kernels/avx512_bound_lanes.hpp)
// build their window transposes on it. Included by their translation units inside the
// namespace of their copies; no include guard on purpose.

// rows[k], lane l: bytes 16 l .. 16 l + 15 of row k. out[j], lane l: byte 16 l + j of rows 0..15.
template <class U>
[[gnu::always_inline]] inline void transpose_16_in_lanes(const typename U::V* rows, typename U::V* out) {
  using V = typename U::V;
  V a[16], b[16], c[16];
  for (size_t i = 0; i < 8; ++i) {  // a[i]: rows 2i, 2i + 1 at positions 0..7; a[i + 8] at 8..15
    a[i] = U::lo8(rows[2 * i], rows[2 * i + 1]);
    a[i + 8] = U::hi8(rows[2 * i], rows[2 * i + 1]);
  }
  for (size_t h = 0; h < 2; ++h) {  // b[i + 4 q]: rows 4i..4i + 3 at positions 4q..4q + 3
    for (size_t i = 0; i < 4; ++i) {
      b[i + 8 * h] = U::lo16(a[2 * i + 8 * h], a[2 * i + 1 + 8 * h]);
      b[i + 8 * h + 4] = U::hi16(a[2 * i + 8 * h], a[2 * i + 1 + 8 * h]);
    }
  }
  for (size_t q = 0; q < 4; ++q) {  // c[i + 2 s]: rows 8i..8i + 7 at positions 2s, 2s + 1
    for (size_t i = 0; i < 2; ++i) {
      c[i + 4 * q] = U::lo32(b[2 * i + 4 * q], b[2 * i + 1 + 4 * q]);
      c[i + 4 * q + 2] = U::hi32(b[2 * i + 4 * q], b[2 * i + 1 + 4 * q]);
    }
  }
  for (size_t s = 0; s < 8; ++s) {
    out[2 * s] = U::lo64(c[2 * s], c[2 * s + 1]);
    out[2 * s + 1] = U::hi64(c[2 * s], c[2 * s + 1]);
  }
}
