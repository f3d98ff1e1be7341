// The mask walk, written once against the vector layer. Compiled with the baseline flags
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
constexpr size_t kMinRememberedLength = 2 * kChunk;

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

size_t shared_chunks(const uint8_t* haystack, size_t length, const WalkMemory& memory) {
  if (memory.last == nullptr) return 0;
  const size_t whole = (length < memory.length ? length : memory.length) / kChunk;
  size_t k = 0;
  while (k < whole &&
         !any_u8(not_u8(eq_u8(load_u8x16(haystack + k * kChunk), load_u8x16(memory.last + k * kChunk))))) {
    ++k;
  }
  return k;
}

// Pairs i on, each in the first chunk from j on that holds it; `chunk_of` records each one's
// chunk. Returns the first pair left unfound (m.pairs when all are found). A pair is tested
// on the chunk's masks with one instruction, and each chunk is looked up once.
template <class Record>
size_t walk_from(const Masks& m, const uint8_t* haystack, size_t length, size_t i, size_t j, Record chunk_of) {
  const size_t chunks = (length + kChunk - 1) / kChunk;
  if (i == m.pairs || j == chunks) return i;
  U8x16 fits = m.of_bytes(load_chunk(haystack, length, j));
  for (; i < m.pairs; ++i) {
    const U8x16 pair = splat_u8(static_cast<uint8_t>(1u << i));
    while (!intersects_u8(fits, pair)) {
      if (++j == chunks) return i;
      fits = m.of_bytes(load_chunk(haystack, length, j));
    }
    chunk_of(i, j);
  }
  return i;
}

}  // namespace

Verdict walk(const Tables& tables, const uint8_t* haystack, size_t length, WalkMemory* memory) {
  const Masks m{load_u8x16(tables.low), load_u8x16(tables.high), (uint32_t{1} << tables.pairs) - 1, tables.pairs};
  if (length == 0 || m.pairs == 0) return {true, 0};
  if (length < 8) return {ordered(m, haystack, length), 0};
  if (length < kChunk) return {(m.in(load_overlapping_window(haystack, length)) & m.all) == m.all, 0};
  if (length <= 2 * kChunk) return one_or_two_chunks(m, haystack, length);

  if (memory == nullptr || length <= kMinRememberedLength) {
    size_t start_chunk = 0;
    const size_t found = walk_from(m, haystack, length, 0, 0, [&](size_t i, size_t j) {
      if (i == 0) start_chunk = j;
    });
    if (found < m.pairs) return {false, 0};
    return {true, m.pairs == 1 ? 0 : start_chunk};
  }
  // As the compare walk: the pairs the last walk found within the shared chunks stand, and
  // the next one lies in none of the shared chunks.
  const size_t shared = shared_chunks(haystack, length, *memory);
  size_t i = 0;
  while (i < memory->found && memory->chunk[i] < shared) ++i;
  memory->last = haystack;
  memory->length = length;
  memory->found = walk_from(m, haystack, length, i, shared,
                            [&](size_t pair, size_t j) { memory->chunk[pair] = static_cast<uint8_t>(j); });
  const bool passed = memory->found == m.pairs;
  return {passed, passed && m.pairs > 1 ? size_t{memory->chunk[0]} : 0};
}

}  // namespace trovek::prefilter::pair_masks::TROVEK_PREFILTER_COPY

#endif  // TROVEK_SIMD_HAS_LOOKUP
