// Every operation of the native vector back end held to the plain fallback on random lanes,
// including all shift counts and extract offsets. Where the native back end is the fallback
// itself (TROVEK_SIMD_FALLBACK, or no vector unit) there is nothing to compare.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <utility>

#include "simd/fallback/vec128.hpp"
#include "simd/vec128.hpp"

#if !defined(TROVEK_SIMD_NATIVE_IS_FALLBACK)
namespace trovek::simd {
namespace {

namespace ref = fallback;

using Bytes = std::array<uint8_t, 16>;
using Words = std::array<uint16_t, 8>;

// The overloads are told apart by vector type alone, so native and ref must have distinct U8x16
// types; were one an alias of the other, these would be two definitions of the same function. Both
// give a std::array, which EXPECT_EQ compares lane by lane.
Bytes bytes_of(native::U8x16 v) {
  Bytes out;
  native::store_u8x16(out.data(), v);
  return out;
}
Bytes bytes_of(ref::U8x16 v) {
  Bytes out;
  ref::store_u8x16(out.data(), v);
  return out;
}
// An array of uint16_t promises only two-byte alignment, so the target of store_u16 is raised to
// 16 here and in the overload below; the byte stores above go to a plain array.
Words words_of(native::U16x8 v) {
  alignas(16) Words out;
  native::store_u16(out.data(), v);
  return out;
}
Words words_of(ref::U16x8 v) {
  alignas(16) Words out;
  ref::store_u16(out.data(), v);
  return out;
}

// One round's lanes, read by both back ends. The two masks carry no alignment of their own, unlike
// the four operands.
struct Inputs {
  alignas(16) Bytes a, b;
  alignas(16) Words x, y;
  Bytes mask;    // 0x00 / 0xFF lanes
  Words mask16;  // 0x0000 / 0xFFFF lanes
};

// Draws come from the caller's generator in a fixed order, so adding or reordering one changes
// every later input for the same seed.
Inputs random_inputs(std::mt19937& rng) {
  Inputs in;
  // Small values make equal lanes and ties common; large ones test saturation and wrap.
  auto byte = [&] { return static_cast<uint8_t>(rng() % 2 ? rng() % 4 : rng()); };
  // With half the draws in 0..3, two words are equal about once in 16 lanes; uniform words would
  // be equal once in 65536.
  auto word = [&] { return static_cast<uint16_t>(rng() % 2 ? rng() % 4 : rng()); };
  for (auto& v : in.a) v = byte();
  for (auto& v : in.b) v = byte();
  for (auto& v : in.x) v = word();
  for (auto& v : in.y) v = word();
  for (auto& v : in.mask) v = rng() % 2 ? 0xFF : 0;
  for (auto& v : in.mask16) v = rng() % 2 ? 0xFFFF : 0;
  return in;
}

// The offset is a template argument, so each N is its own instantiation, and the message names it
// because the failing line is the same for all.
template <int N>
void expect_extract(const Inputs& in) {
  const auto na = native::load_u8x16(in.a.data()), nb = native::load_u8x16(in.b.data());
  const auto ra = ref::load_u8x16(in.a.data()), rb = ref::load_u8x16(in.b.data());
  EXPECT_EQ(bytes_of(native::extract_u8<N>(na, nb)), bytes_of(ref::extract_u8<N>(ra, rb))) << "extract_u8<" << N << ">";
  // Word offsets count lanes of two bytes, so they end at 8 where byte offsets end at 16. A plain
  // `if` would still instantiate extract_u16<9> and above.
  if constexpr (N <= 8) {
    const auto nx = native::load_u16(in.x.data()), ny = native::load_u16(in.y.data());
    const auto rx = ref::load_u16(in.x.data()), ry = ref::load_u16(in.y.data());
    EXPECT_EQ(words_of(native::extract_u16<N>(nx, ny)), words_of(ref::extract_u16<N>(rx, ry)))
        << "extract_u16<" << N << ">";
  }
}

// The comma fold calls expect_extract for each N in order, since a loop variable cannot be a
// template argument.
template <int... N>
void expect_extracts(const Inputs& in, std::integer_sequence<int, N...>) {
  (expect_extract<N>(in), ...);
}

// In the names, n marks a native vector and r its fallback twin, loaded from the same array. The
// fixed seed repeats the same 2000 rounds on each run.
TEST(VectorLayer, NativeBackEndAgreesWithFallback) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    const Inputs in = random_inputs(rng);
    const auto na = native::load_u8x16(in.a.data()), nb = native::load_u8x16(in.b.data());
    const auto ra = ref::load_u8x16(in.a.data()), rb = ref::load_u8x16(in.b.data());
    const auto nm = native::load_u8x16(in.mask.data());
    const auto rm = ref::load_u8x16(in.mask.data());

    EXPECT_EQ(bytes_of(native::splat_u8(in.a[0])), bytes_of(ref::splat_u8(in.a[0])));
    EXPECT_EQ(bytes_of(native::zero_u8()), bytes_of(ref::zero_u8()));
    // From b + 8 just eight bytes are left in the array, so a load that took more there would run
    // past it.
    EXPECT_EQ(bytes_of(native::load_u8x8_pair(in.a.data(), in.b.data() + 8)),
              bytes_of(ref::load_u8x8_pair(in.a.data(), in.b.data() + 8)));
    uint64_t word;
    std::memcpy(&word, in.b.data(), 8);
    EXPECT_EQ(bytes_of(native::from_u64(word)), bytes_of(ref::from_u64(word)));
    EXPECT_EQ(bytes_of(native::eq_u8(na, nb)), bytes_of(ref::eq_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::le_u8(na, nb)), bytes_of(ref::le_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::sub_u8(na, nb)), bytes_of(ref::sub_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::add_u8(na, nb)), bytes_of(ref::add_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::sub_sat_u8(na, nb)), bytes_of(ref::sub_sat_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::max_u8(na, nb)), bytes_of(ref::max_u8(ra, rb)));
    EXPECT_EQ(native::max_lane_u8(na), ref::max_lane_u8(ra));
    EXPECT_EQ(bytes_of(native::or_u8(na, nb)), bytes_of(ref::or_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::and_u8(na, nb)), bytes_of(ref::and_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::not_u8(na)), bytes_of(ref::not_u8(ra)));
    EXPECT_EQ(bytes_of(native::top_bit_u8(na)), bytes_of(ref::top_bit_u8(ra)));
    EXPECT_EQ(native::any_u8(nm), ref::any_u8(rm));
    // A random mask is all zero once in 65536 draws, so the check above nearly always expects
    // true. Here about a third of the rounds have no equal lane and expect false.
    EXPECT_EQ(native::any_u8(native::eq_u8(na, nb)), ref::any_u8(ref::eq_u8(ra, rb)));
    EXPECT_EQ(bytes_of(native::high_nibbles_u8(na)), bytes_of(ref::high_nibbles_u8(ra)));
    EXPECT_EQ(native::or_lanes_u8(na), ref::or_lanes_u8(ra));
#if defined(TROVEK_SIMD_HAS_LOOKUP)
    // The AND keeps the second operand in 0..15, for example 0xC7 becomes 0x07, so larger values
    // are not compared.
    EXPECT_EQ(bytes_of(native::lookup_u8(na, native::and_u8(nb, native::splat_u8(0x0F)))),
              bytes_of(ref::lookup_u8(ra, ref::and_u8(rb, ref::splat_u8(0x0F)))));
#endif
    // The count is an ordinary argument, so a run-time loop will do.
    for (size_t count = 0; count < 16; ++count) {
      EXPECT_EQ(bytes_of(native::shift_down_u8(na, count)), bytes_of(ref::shift_down_u8(ra, count)))
          << "shift_down_u8 by " << count;
    }
    EXPECT_EQ(words_of(native::widen_mask_lo(nm)), words_of(ref::widen_mask_lo(rm)));
    EXPECT_EQ(words_of(native::widen_mask_hi(nm)), words_of(ref::widen_mask_hi(rm)));
    // Seventeen values give offsets 0 to 16, both ends included.
    expect_extracts(in, std::make_integer_sequence<int, 17>{});

    const auto nx = native::load_u16(in.x.data()), ny = native::load_u16(in.y.data());
    const auto rx = ref::load_u16(in.x.data()), ry = ref::load_u16(in.y.data());
    // Copied because load_u16 is given 16-aligned addresses throughout this test and the member
    // does not promise one.
    alignas(16) Words mask16 = in.mask16;
    EXPECT_EQ(words_of(native::splat_u16(in.x[0])), words_of(ref::splat_u16(in.x[0])));
    EXPECT_EQ(words_of(native::lane0_u16(in.x[1])), words_of(ref::lane0_u16(in.x[1])));
    EXPECT_EQ(words_of(native::add_u16(nx, ny)), words_of(ref::add_u16(rx, ry)));
    EXPECT_EQ(words_of(native::sub_sat_u16(nx, ny)), words_of(ref::sub_sat_u16(rx, ry)));
    EXPECT_EQ(words_of(native::max_u16(nx, ny)), words_of(ref::max_u16(rx, ry)));
    EXPECT_EQ(words_of(native::and_u16(nx, ny)), words_of(ref::and_u16(rx, ry)));
    EXPECT_EQ(words_of(native::eq_u16(nx, ny)), words_of(ref::eq_u16(rx, ry)));
    EXPECT_EQ(native::max_lane_u16(nx), ref::max_lane_u16(rx));
    // Compared as returned, so both back ends must use the same encoding of the narrowed mask.
    EXPECT_EQ(native::narrow_mask_u16(native::load_u16(mask16.data())),
              ref::narrow_mask_u16(ref::load_u16(mask16.data())));
  }
}

}  // namespace
}  // namespace trovek::simd
#endif  // !TROVEK_SIMD_NATIVE_IS_FALLBACK
