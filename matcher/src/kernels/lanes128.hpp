// The 128-bit vector layer's lane types for the recurrence (kernels/recurrence.hpp): a block of
// 16 byte cells in one U8x16, or of 16 cells of 16 bits in one U16x16 (two 128-bit halves).
// Included, like the recurrence, inside an implementation's namespace; no include guard.

struct ByteLanes {
  using V = simd::U8x16;
  static V add(V a, V b) { return simd::add_u8(a, b); }
  static V sub_sat(V a, V b) { return simd::sub_sat_u8(a, b); }
  static V max(V a, V b) { return simd::max_u8(a, b); }
  static V band(V a, V b) { return simd::and_u8(a, b); }
  static V bor(V a, V b) { return simd::or_u8(a, b); }
  static V bnot(V a) { return simd::not_u8(a); }
  static V top_bit(V a) { return simd::top_bit_u8(a); }
  static V splat_byte(uint8_t b) { return simd::splat_u8(b); }
  // first <= byte < first + count, as (byte - first) <= count - 1 in unsigned bytes.
  static V in_range(V bytes, uint8_t first, uint8_t count) {
    return simd::le_u8(simd::sub_u8(bytes, simd::splat_u8(first)), simd::splat_u8(static_cast<uint8_t>(count - 1)));
  }
  template <int S>
  static V shift_in(V previous, V current) {
    return simd::extract_u8<16 - S>(previous, current);
  }
  static V spread(const Simd128& lanes) { return simd::load_u8x16(lanes.lanes); }
  static V spread_first(const Simd128& lanes) { return simd::load_u8x16(lanes.lanes); }
  static V widen(V mask) { return mask; }
};

struct CellLanes {
  using V = simd::U16x16;
  static V add(V a, V b) { return simd::add_u16x16(a, b); }
  static V sub_sat(V a, V b) { return simd::sub_sat_u16x16(a, b); }
  static V max(V a, V b) { return simd::max_u16x16(a, b); }
  static V band(V a, V b) { return simd::and_u16x16(a, b); }
  template <int S>
  static V shift_in(V previous, V current) {
    return simd::shift_in_u16x16<S>(previous, current);
  }
  static V splat(uint16_t value) { return simd::splat_u16x16(value); }
  static V first_lane(uint16_t value) { return simd::lane0_u16x16(value); }
  static V widen(simd::U8x16 mask) { return simd::widen_mask_u16x16(mask); }
};
