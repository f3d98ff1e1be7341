// The bound lane type of AArch64's Advanced SIMD registers (kernels/bound_lanes_kernel.hpp):
// 16 haystacks at once, lane masks as bytes of 0xFF. A haystack's bytes come through the block
// loads, which never read past its end. Included by kernels/implementation_128.hpp for
// src/isa/neon.cpp, inside the namespace of its copies; no include guard on purpose.
struct BoundLanesNeon {
  using V = uint8x16_t;
  using M = uint8x16_t;
  static constexpr size_t kLanes = 16;

  static V zero() { return vdupq_n_u8(0); }
  static V splat_byte(uint8_t b) { return vdupq_n_u8(b); }
  static V load_bytes(const uint8_t* p) { return vld1q_u8(p); }
  static void store_bytes(uint8_t* p, V v) { vst1q_u8(p, v); }
  static V add(V a, V b) { return vaddq_u8(a, b); }
  static V adds(V a, V b) { return vqaddq_u8(a, b); }
  static V sub_sat(V a, V b) { return vqsubq_u8(a, b); }
  static V max(V a, V b) { return vmaxq_u8(a, b); }
  static V band(V a, V b) { return vandq_u8(a, b); }
  static M eq(V a, V b) { return vceqq_u8(a, b); }
  static M le(V a, V b) { return vcleq_u8(a, b); }
  static M gt(V a, V b) { return vcgtq_u8(a, b); }
  static M top(V a) { return vcgeq_u8(a, vdupq_n_u8(0x80)); }
  static M all() { return vdupq_n_u8(0xFF); }
  static M none() { return zero(); }
  static M both(M a, M b) { return vandq_u8(a, b); }
  static M either(M a, M b) { return vorrq_u8(a, b); }
  static M invert(M a) { return vmvnq_u8(a); }
  // Bit k for lane k: each lane's weight, summed per half.
  static uint64_t bits(M m) {
    static constexpr uint8_t kWeights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weighted = vandq_u8(m, vld1q_u8(kWeights));
    return uint64_t{vaddv_u8(vget_low_u8(weighted))} | uint64_t{vaddv_u8(vget_high_u8(weighted))} << 8;
  }
  static V adds_where(V src, M m, V a, V b) { return vbslq_u8(m, adds(a, b), src); }
  static V subs_where(V src, M m, V a, V b) { return vbslq_u8(m, sub_sat(a, b), src); }
  static V max_where(V src, M m, V a, V b) { return vbslq_u8(m, max(a, b), src); }
  static V add_where(V src, M m, V a, V b) { return vbslq_u8(m, add(a, b), src); }
  static V keep(M m, V a) { return vandq_u8(m, a); }
  static V pick(M m, V a, V src) { return vbslq_u8(m, a, src); }

  // The bytes at positions [16 w, 16 w + 16) of each haystack, one vector per position (lane k:
  // haystack k; zero past a haystack's end and in the lanes from `count` on): a 16 x 16
  // transpose by pairs of bytes, halfwords, words and halves.
  static void transpose_window(const uint8_t* const* haystacks, const uint8_t* lengths, size_t count, size_t w,
                               uint8x16_t* columns) {
    uint8x16_t r[16], a[16], b[16], c[16];
    for (size_t k = 0; k < 16; ++k) {
      r[k] = k < count && 16 * w < lengths[k] ? simd::load_block(haystacks[k], lengths[k], w).v : zero();
    }
    for (size_t i = 0; i < 8; ++i) {  // a[2i]: rows 2i, 2i + 1 at even positions; a[2i + 1] odd
      const uint8x16x2_t t = vtrnq_u8(r[2 * i], r[2 * i + 1]);
      a[2 * i] = t.val[0];
      a[2 * i + 1] = t.val[1];
    }
    for (size_t i = 0; i < 4; ++i) {  // b[4i + c'], c' < 4: rows 4i..4i + 3 at positions 4f + c'
      for (size_t p = 0; p < 2; ++p) {
        const uint16x8x2_t t = vtrnq_u16(vreinterpretq_u16_u8(a[4 * i + p]), vreinterpretq_u16_u8(a[4 * i + 2 + p]));
        b[4 * i + p] = vreinterpretq_u8_u16(t.val[0]);
        b[4 * i + 2 + p] = vreinterpretq_u8_u16(t.val[1]);
      }
    }
    for (size_t i = 0; i < 2; ++i) {  // c[8i + e], e < 8: rows 8i..8i + 7 at positions 8g + e
      for (size_t d = 0; d < 4; ++d) {
        const uint32x4x2_t t = vtrnq_u32(vreinterpretq_u32_u8(b[8 * i + d]), vreinterpretq_u32_u8(b[8 * i + 4 + d]));
        c[8 * i + d] = vreinterpretq_u8_u32(t.val[0]);
        c[8 * i + 4 + d] = vreinterpretq_u8_u32(t.val[1]);
      }
    }
    for (size_t e = 0; e < 8; ++e) {
      columns[e] = vcombine_u8(vget_low_u8(c[e]), vget_low_u8(c[8 + e]));
      columns[8 + e] = vcombine_u8(vget_high_u8(c[e]), vget_high_u8(c[8 + e]));
    }
  }
};
