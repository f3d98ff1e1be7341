// The AVX-512 implementation (F, BW, VL): the AVX2 kernels (kernels/avx2_kernels.hpp), which
// the compiler encodes here with AVX-512VL, but for the group scoring, which takes four
// haystacks at once on 512-bit registers (kernels/avx512_byte_lanes.hpp), the alignment bound
// of 64 haystacks at once (kernels/avx512_bound_lanes.hpp), and a mask walk on 512-bit registers that takes
// haystacks of up to eight chunks (128 bytes) where the 128-bit one takes two. CMake compiles
// this file with -mavx512f -mavx512bw -mavx512vl and TROVEK_ISA_AVX512.
//
// The walk: the 128-bit mask walk (kernels/mask_walk.hpp) gives each haystack byte the set of
// needle pairs it matches; here one lookup does so for four chunks, one per 128-bit lane, and
// each lane's sets are ORed into the set of its chunk. With every chunk's set in one word the
// compare walk's order (each pair in the first chunk at or after its predecessor's, the last
// chunk the 16 bytes that end the haystack) is a few shifts and a count of trailing zeros per
// pair, with no comparison per pair and chunk. Same verdicts and start chunks.
#if defined(TROVEK_ISA_AVX512)

#include <utility>

#define TROVEK_IMPLEMENTATION avx512
#include "kernels/avx2_kernels.hpp"

namespace trovek::smith_waterman::vector_kernels::avx512 {
namespace {

#include "kernels/avx512_byte_lanes.hpp"
#include "kernels/lane_transpose.hpp"
#include "kernels/avx512_bound_lanes.hpp"
#include "kernels/bound_lanes_kernel.hpp"

constexpr size_t kChunk = 16;
constexpr size_t kWideWalkMaxChunks = 4;  // one byte each in a word

// Byte k (k < 4): the pairs that chunk k of the 64 bytes holds.
inline uint32_t chunk_sets(__m512i bytes, __m512i low_table, __m512i high_table) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i low = _mm512_shuffle_epi8(low_table, _mm512_and_si512(bytes, nibble));
  const __m512i high = _mm512_shuffle_epi8(high_table, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
  __m512i sets = _mm512_and_si512(low, high);
  // Each lane's 16 sets ORed into its byte 0.
  sets = _mm512_or_si512(sets, _mm512_bsrli_epi128(sets, 8));
  sets = _mm512_or_si512(sets, _mm512_bsrli_epi128(sets, 4));
  sets = _mm512_or_si512(sets, _mm512_bsrli_epi128(sets, 2));
  sets = _mm512_or_si512(sets, _mm512_bsrli_epi128(sets, 1));
  // Byte 0 of each lane is the low byte of quadwords 0, 2, 4, 6: bytes 0, 2, 4, 6 here
  // (the masked form: see broadcast_lanes).
  uint64_t spread =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_maskz_cvtepi64_epi8(0xFF, sets))) & 0x00FF00FF00FF00FFull;
  spread = (spread | spread >> 8) & 0x0000FFFF0000FFFFull;
  return static_cast<uint32_t>(spread | spread >> 16);
}

// 16 bytes in every 128-bit lane. (The masked forms of these intrinsics, with every lane
// wanted, because GCC 12 takes the unmasked ones' undefined source for an uninitialized one.)
inline __m512i broadcast_lanes(const uint8_t* p) {
  return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

// The first `count` bytes (at most 64) at `p`, zeros above; the bytes past them are not read.
inline __m512i load_first(const uint8_t* p, size_t count) {
  const __mmask64 wanted = count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
  return _mm512_maskz_loadu_epi8(wanted, p);
}

prefilter::Verdict wide_mask_walk(const prefilter::PairMaskTables& tables, const uint8_t* haystack, size_t length) {
  if (length <= 2 * kChunk || tables.pairs == 0) return mask_walk(tables, haystack, length);
  const size_t chunks = (length + kChunk - 1) / kChunk;  // 3 to 8
  const size_t whole = chunks - 1;                       // the chunks that lie in place
  const __m512i low_table = broadcast_lanes(tables.low);
  const __m512i high_table = broadcast_lanes(tables.high);
  const size_t whole_bytes = kChunk * whole;
  uint64_t sets = chunk_sets(load_first(haystack, whole_bytes), low_table, high_table);
  if (whole_bytes > 64) {
    sets |= uint64_t{chunk_sets(load_first(haystack + 64, whole_bytes - 64), low_table, high_table)} << 32;
  }
  // The zeros loaded past the whole chunks match a pair of 0x00: their sets go.
  sets &= (uint64_t{1} << (8 * whole)) - 1;
  // The last chunk: the 16 bytes that end the haystack.
  const PairMasks m{simd::load_u8x16(tables.low), simd::load_u8x16(tables.high), (uint32_t{1} << tables.pairs) - 1,
                    tables.pairs};
  sets |= uint64_t{m.in(simd::load_chunk(haystack, length, whole)) & 0xFF} << (8 * whole);

  constexpr uint64_t kChunkBits = 0x0101010101010101ull;  // bit 8 k: chunk k
  size_t chunk = 0;
  size_t start_chunk = 0;
  for (size_t i = 0; i < tables.pairs; ++i) {
    const uint64_t holding = (sets >> i) & kChunkBits & (~uint64_t{0} << (8 * chunk));
    if (holding == 0) return {false, 0};
    chunk = static_cast<size_t>(__builtin_ctzll(holding)) / 8;
    if (i == 0) start_chunk = chunk;
  }
  return {true, tables.pairs > 1 ? start_chunk : 0};
}

static_assert(kWideWalkMaxChunks * kChunk <= 2 * 64, "two loads of 64 bytes hold the whole chunks");

}  // namespace

// Two haystacks score faster on 256-bit registers, where the four-lane form idles half of
// each: for them, the AVX2 group form, encoded here with AVX-512VL.
const VectorKernel kPairs{"avx512",
                          fill,
                          find_start,
                          best_in_bytes,
                          nullptr,
                          best_in_bytes_group<ByteLanes>,
                          ByteLanes::kHaystacks,
                          nullptr,
                          &sse41::kKernel,
                          fill_bytes};

extern const VectorKernel kKernel{"avx512",
                                  fill,
                                  find_start,
                                  best_in_bytes,
                                  nullptr,
                                  best_in_bytes_group<ByteLanes512>,
                                  ByteLanes512::kHaystacks,
                                  &kPairs,
                                  &sse41::kKernel,
                                  fill_bytes};

}  // namespace trovek::smith_waterman::vector_kernels::avx512

namespace trovek::kernels::avx512 {
extern const Implementation kImplementation{&smith_waterman::vector_kernels::avx512::kKernel,
                                            smith_waterman::vector_kernels::avx512::wide_mask_walk,
                                            smith_waterman::vector_kernels::avx512::kWideWalkMaxChunks * 16,
                                            smith_waterman::vector_kernels::avx512::bound_lanes<
                                                smith_waterman::vector_kernels::avx512::BoundLanes512>};
}  // namespace trovek::kernels::avx512

#endif  // TROVEK_ISA_AVX512
