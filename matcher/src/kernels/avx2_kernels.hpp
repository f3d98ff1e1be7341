// The AVX2 kernels: the recurrence (kernels/recurrence.hpp) two blocks at once, one per
// 128-bit lane, and the prefilter's mask walk. Included once by the translation units of the
// instruction sets that run them (src/isa/avx2.cpp, and avx512.cpp, where the compiler
// encodes them with AVX-512VL), after defining TROVEK_IMPLEMENTATION, the namespace of their
// copies; no include guard on purpose.
//
// Holding one block in one 256-bit register does not pay: every step of the left-gap scan
// then moves lanes across the register's two halves, and those moves are slow enough that the
// row, a chain of dependent steps, gets longer than on SSE4.1. Here the two 128-bit lanes work
// on two neighbouring blocks instead, each exactly as the 128-bit kernel works on one block
// (a low half of lanes 0..7 and a high half of lanes 8..15, every shift inside a lane):
//   - register lo = (block b lanes 0..7  | block b + 1 lanes 0..7)
//   - register hi = (block b lanes 8..15 | block b + 1 lanes 8..15)
// Block b + 1 runs one row behind block b, so that the cells it reads from its left (row r of
// block b) are ready: step r computes row r of block b and row r - 1 of block b + 1. The only
// move across lanes per step carries block b's previous row over to block b + 1.
//
// The score alone in 8-bit cells (best_in_bytes) holds a whole block in each 128-bit lane and
// keeps the same skew; for two haystacks at once (best_in_bytes_group, written once for every
// group size in kernels/group_kernel.hpp) each lane holds one haystack, and two registers run
// block k and block k + 1 one row apart.
//
// Same matrices, score and start cell as the other kernels.
#include <immintrin.h>

// __m256i's alignment and aliasing attributes do not follow it into the recurrence's templates
// (Row<V>, LaneWeights<V>), which only pass values by value and never alias them.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#include "kernels/registry.hpp"
#include "simd/bounded_loads.hpp"

namespace trovek::smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION {
namespace {

#include "kernels/recurrence.hpp"

#include "kernels/mask_walk.hpp"

using V = __m256i;

// Lanes N..N+7 of each 128-bit lane of the two registers (lo, hi), 16-bit lanes.
template <int N>
inline V extract(V lo, V hi) {
  if constexpr (N == 0) {
    return lo;
  } else {
    return _mm256_alignr_epi8(hi, lo, 2 * N);
  }
}

// 16 bytes in both 128-bit lanes.
inline V both_lanes(const Simd128& lanes) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lanes)));
}

// Byte cells: a block in each 128-bit lane (two neighbouring blocks, or one of each of two
// haystacks).
struct ByteLanes {
  using V = __m256i;
  static V add(V a, V b) { return _mm256_add_epi8(a, b); }
  static V sub_sat(V a, V b) { return _mm256_subs_epu8(a, b); }
  static V max(V a, V b) { return _mm256_max_epu8(a, b); }
  static V band(V a, V b) { return _mm256_and_si256(a, b); }
  static V bor(V a, V b) { return _mm256_or_si256(a, b); }
  static V bnot(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
  static V top_bit(V a) { return _mm256_cmpgt_epi8(_mm256_setzero_si256(), a); }
  static V splat_byte(uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  // first <= byte < first + count, as (byte - first) <= count - 1 in unsigned bytes.
  static V in_range(V bytes, uint8_t first, uint8_t count) {
    const V offset = _mm256_sub_epi8(bytes, _mm256_set1_epi8(static_cast<char>(first)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(static_cast<char>(count - 1))), offset);
  }
  template <int S>
  static V shift_in(V previous, V current) {
    return _mm256_alignr_epi8(current, previous, 16 - S);
  }
  static V spread(const Simd128& lanes) { return both_lanes(lanes); }
  // Position 0 is in the low lane's block.
  static V spread_first(const Simd128& lanes) {
    return _mm256_inserti128_si256(_mm256_setzero_si256(),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.lanes)), 0);
  }
  static V widen(V mask) { return mask; }
  // A group of two haystacks (kernels/group_kernel.hpp).
  static constexpr size_t kHaystacks = 2;
  static V zero() { return _mm256_setzero_si256(); }
  static V load(const Simd128* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(Simd128* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V equal(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V gather(const __m128i* lanes) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lanes[0]), lanes[1], 1);
  }
  static __m128i last(V v) { return _mm256_extracti128_si256(v, 1); }
  static V lane_mask(unsigned set) {
    return _mm256_set_epi64x(-static_cast<long long>((set >> 1) & 1), -static_cast<long long>((set >> 1) & 1),
                             -static_cast<long long>(set & 1), -static_cast<long long>(set & 1));
  }
  static V in_lanes(V value, unsigned set) {
    return _mm256_and_si256(_mm256_permute2x128_si256(value, value, 0x00), lane_mask(set));
  }
  static V keep_lanes(V v, unsigned set) { return _mm256_and_si256(v, lane_mask(set)); }
  static void max_per_lane(V v, uint16_t* out) {
    v = _mm256_max_epu8(v, _mm256_srli_si256(v, 8));
    v = _mm256_max_epu8(v, _mm256_srli_si256(v, 4));
    v = _mm256_max_epu8(v, _mm256_srli_si256(v, 2));
    v = _mm256_max_epu8(v, _mm256_srli_si256(v, 1));
    out[0] = static_cast<uint16_t>(_mm256_extract_epi8(v, 0) & 0xFF);
    out[1] = static_cast<uint16_t>(_mm256_extract_epi8(v, 16) & 0xFF);
  }
};

// 16-bit cells of two neighbouring blocks: lanes 0..7 of both in lo, 8..15 in hi.
struct TwoBlockCells {
  V lo, hi;
};

struct CellLanes {
  using V = TwoBlockCells;
  static V add(V a, V b) { return {_mm256_add_epi16(a.lo, b.lo), _mm256_add_epi16(a.hi, b.hi)}; }
  static V sub_sat(V a, V b) { return {_mm256_subs_epu16(a.lo, b.lo), _mm256_subs_epu16(a.hi, b.hi)}; }
  static V max(V a, V b) { return {_mm256_max_epu16(a.lo, b.lo), _mm256_max_epu16(a.hi, b.hi)}; }
  static V band(V a, V b) { return {_mm256_and_si256(a.lo, b.lo), _mm256_and_si256(a.hi, b.hi)}; }
  // Only the left block's high half is read: a shift of at most 8 lanes reaches no further.
  template <int S>
  static V shift_in(V previous, V current) {
    return {extract<8 - S>(previous.hi, current.lo), extract<8 - S>(current.lo, current.hi)};
  }
  static V splat(uint16_t value) {
    const __m256i lanes = _mm256_set1_epi16(static_cast<short>(value));
    return {lanes, lanes};
  }
  // Position 0: lane 0 of the low lane's block.
  static V first_lane(uint16_t value) {
    return {_mm256_setr_epi16(static_cast<short>(value), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
            _mm256_setzero_si256()};
  }
  static V widen(__m256i mask) { return {_mm256_unpacklo_epi8(mask, mask), _mm256_unpackhi_epi8(mask, mask)}; }
};

// Two 16-byte values as the low and the high lane.
inline V two_blocks_of(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Haystack blocks b and b + 1 as the low and the high lane. A lone last block shares its
// register with zero bytes, whose results are not stored.
inline __m256i haystack_blocks(const uint8_t* haystack, size_t length, size_t b, bool both) {
  const __m128i first = simd::load_block(haystack, length, b).v;
  const __m128i second = both ? simd::load_block(haystack, length, b + 1).v : _mm_setzero_si128();
  return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// The low lane from memory (8 cells), the high lane from the low lane of `from`.
inline V memory_and_low_lane(const uint16_t* p, V from) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm256_castsi256_si128(from), 1);
}

inline void store_low_lane(uint16_t* p, V v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
}
inline void store_high_lane(uint16_t* p, V v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_extracti128_si256(v, 1));
}

// Where two neighbouring blocks share a register, the high lane's block follows the low
// lane's, and the low lane's follows the previous step's high lane.
constexpr auto neighbouring_blocks = [](V previous, V current) {
  return _mm256_permute2x128_si256(previous, current, 0x21);
};

// Rows 1..n of blocks b and b + 1 (columns b + 1 and b + 2); block b + 1 only if `both`.
void score_two_blocks(const KernelTables& t, const LaneWeights<TwoBlockCells>& w, V bytes, size_t b, bool both,
                      const TwoBlockCells& addend) {
  const size_t n = t.needle_len;
  const size_t width = t.width;
  Simd256* const scores = t.scores;
  Simd256* const flags = t.flags;
  const NeedleSplat* const splats = t.needle_splats;
  const V zero = _mm256_setzero_si256();

  Row<TwoBlockCells> up{{zero, zero}, {zero, zero}};  // row 0
  TwoBlockCells up_left{zero, zero};

  // Step r: row r of block b (while r <= n), row r - 1 of block b + 1 (from r = 2). A lone
  // block needs no step n + 1.
  const size_t steps = both ? n + 1 : n;
  for (size_t r = 1; r <= steps; ++r) {
    const size_t row_b = r <= n ? r : n;  // past the last row: a row whose result is unused
    const size_t row_next = r >= 2 ? r - 1 : 1;
    // Block b's left is block b - 1 from memory; block b + 1's left is block b one row up,
    // which the previous step computed. Only the left blocks' high halves are read.
    const Row<TwoBlockCells> left{
        {zero, memory_and_low_lane(scores[row_b * width + b].lanes + 8, up.cells.hi)},
        {zero,
         _mm256_and_si256(memory_and_low_lane(flags[row_b * width + b].lanes + 8, up.surcharges.hi), w.open_extra.hi)}};

    const V byte = two_blocks_of(splats[row_b - 1].byte.lanes, splats[row_next - 1].byte.lanes);
    const V twin = two_blocks_of(splats[row_b - 1].twin.lanes, splats[row_next - 1].twin.lanes);
    const V exact = _mm256_cmpeq_epi8(bytes, byte);
    const TwoBlockCells match = CellLanes::widen(_mm256_or_si256(exact, _mm256_cmpeq_epi8(bytes, twin)));
    Row<TwoBlockCells> row = score_row<CellLanes>(w, CellLanes::widen(exact), match, addend, up, up_left, left);

    if (r == 1) {
      // Block b + 1 is at row 0: zero cells, no flags.
      for (V* v : {&row.cells.lo, &row.cells.hi, &row.surcharges.lo, &row.surcharges.hi}) {
        *v = _mm256_blend_epi32(*v, zero, 0xF0);
      }
    }
    if (r <= n) {
      Simd256& cell = scores[r * width + b + 1];
      Simd256& flag = flags[r * width + b + 1];
      store_low_lane(cell.lanes, row.cells.lo);
      store_low_lane(cell.lanes + 8, row.cells.hi);
      store_low_lane(flag.lanes, match.lo);
      store_low_lane(flag.lanes + 8, match.hi);
    }
    if (r >= 2 && both) {
      Simd256& cell = scores[(r - 1) * width + b + 2];
      Simd256& flag = flags[(r - 1) * width + b + 2];
      store_high_lane(cell.lanes, row.cells.lo);
      store_high_lane(cell.lanes + 8, row.cells.hi);
      store_high_lane(flag.lanes, match.lo);
      store_high_lane(flag.lanes + 8, match.hi);
    }

    up = row;
    up_left = left.cells;
  }
}

// The largest cell of row n, from the matrix.
uint16_t best_of_last_row(const KernelTables& t, size_t blocks) {
  const Simd256* const row = t.scores + t.needle_len * t.width;
  __m128i best = _mm_setzero_si128();
  for (size_t column = 1; column <= blocks; ++column) {
    best = _mm_max_epu16(best, _mm_load_si128(reinterpret_cast<const __m128i*>(row[column].lanes)));
    best = _mm_max_epu16(best, _mm_load_si128(reinterpret_cast<const __m128i*>(row[column].lanes + 8)));
  }
  // The largest lane is the complement of the smallest complemented lane.
  const __m128i flipped = _mm_xor_si128(best, _mm_set1_epi32(-1));
  return static_cast<uint16_t>(~_mm_cvtsi128_si32(_mm_minpos_epu16(flipped)));
}

uint16_t fill(const KernelTables& t, const uint8_t* haystack, size_t length) {
  if (t.needle_len == 0) return 0;  // only row 0, which is zero
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const LaneWeights<TwoBlockCells> w = cell_weights<CellLanes>(*t.weights);
  V previous_lower = _mm256_setzero_si256();      // before position 0: neither a lower-case
  V previous_delimiter = _mm256_setzero_si256();  // letter nor a delimiter
  for (size_t b = 0; b < blocks; b += 2) {
    const bool both = b + 1 < blocks;
    const V bytes = haystack_blocks(haystack, length, b, both);
    const ByteClasses<V> classes = classify<ByteLanes>(bytes, previous_lower, previous_delimiter, neighbouring_blocks);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    TwoBlockCells addend = match_addend<CellLanes>(w, classes.camel_case, classes.after_delimiter);
    if (b == 0) addend = CellLanes::add(addend, w.first_byte);
    score_two_blocks(t, w, bytes, b, both, addend);
  }
  return best_of_last_row(t, blocks);
}

// --- 8-bit cells (best_in_bytes): one block per 128-bit lane, one register per row --------
// The same skew as above: step r computes row r of block b in the low lane and row r - 1 of
// block b + 1 in the high lane. Only the last block's rows are kept, in bytes, for the next two.

// The largest byte of a 128-bit lane.
inline uint16_t max_byte(__m128i m) {
  m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(m) & 0xFF);
}

// The low lane from memory (16 bytes), the high lane from the low lane of `from`.
inline V bytes_and_low_lane(const uint8_t* p, V from) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm256_castsi256_si128(from), 1);
}

// The state a step hands to the next: the row above in both lanes (cells and surcharges), its
// match flags (only a kept matrix reads them), and its left neighbour block (the diagonal of
// lane 0).
struct ByteRows {
  Row<V> up;
  V up_flags, up_left;
};

// Step r: row r of the low lane's block against the row above, row r - 1 of the high lane's.
// `splats` holds the step's needle bytes for both lanes, then their lower-case forms; `left`
// and `left_surcharges` the low lane's left block (row r of the previous step's high lane).
inline void byte_step(const LaneWeights<V>& w, V bytes, V folded, V addend, const Simd128* splats,
                      const Simd128& left_cells, const Simd128& left_surcharges, ByteRows& rows) {
  const Row<V> left{bytes_and_low_lane(left_cells.lanes, rows.up.cells),
                    bytes_and_low_lane(left_surcharges.lanes, rows.up.surcharges)};
  const V exact = _mm256_cmpeq_epi8(bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(splats)));
  const V flags = _mm256_cmpeq_epi8(folded, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(splats + 2)));
  rows = {score_row<ByteLanes>(w, exact, flags, addend, rows.up, rows.up_left, left), flags, left.cells};
}

inline void store_high_lanes(Simd128& cells, Simd128& surcharges, const ByteRows& rows) {
  _mm_store_si128(reinterpret_cast<__m128i*>(cells.lanes), _mm256_extracti128_si256(rows.up.cells, 1));
  _mm_store_si128(reinterpret_cast<__m128i*>(surcharges.lanes), _mm256_extracti128_si256(rows.up.surcharges, 1));
}

// Row `row` (1..n) of block `block` in t.byte_matrix, from the low or the high lane.
template <int kLane>
inline void keep_in_matrix(const KernelTables& t, size_t block, size_t row, const ByteRows& rows) {
  const size_t n = t.needle_len;
  Simd128* const at = t.byte_matrix + block * 2 * n;
  const __m128i cells = kLane == 0 ? _mm256_castsi256_si128(rows.up.cells) : _mm256_extracti128_si256(rows.up.cells, 1);
  const __m128i flags = kLane == 0 ? _mm256_castsi256_si128(rows.up_flags) : _mm256_extracti128_si256(rows.up_flags, 1);
  _mm_store_si128(reinterpret_cast<__m128i*>(at[row - 1].lanes), cells);
  _mm_store_si128(reinterpret_cast<__m128i*>(at[n + row - 1].lanes), flags);
}

// Rows 1..n of blocks b and b + 1 (b + 1 only if `both`); returns the larger of their row n.
// Step 1 and step n + 1 are set apart from the steps between, whose high lane always holds
// a row to keep (a lone block's is never read). With kMatrix every row also goes to
// t.byte_matrix.
template <bool kMatrix>
V score_two_blocks_bytes(const KernelTables& t, const LaneWeights<V>& w, V bytes, V folded, size_t b, bool both,
                         V addend) {
  const size_t n = t.needle_len;
  const V zero = _mm256_setzero_si256();
  ByteRows rows{{zero, zero}, zero, zero};  // row 0
  byte_step(w, bytes, folded, addend, t.skewed_splats + 4, t.byte_cells[1], t.byte_surcharges[1], rows);
  if constexpr (kMatrix) keep_in_matrix<0>(t, b, 1, rows);
  // Block b + 1 is at row 0: zero cells, no flags.
  rows.up.cells = _mm256_blend_epi32(rows.up.cells, zero, 0xF0);
  rows.up.surcharges = _mm256_blend_epi32(rows.up.surcharges, zero, 0xF0);
  for (size_t r = 2; r <= n; ++r) {
    byte_step(w, bytes, folded, addend, t.skewed_splats + 4 * r, t.byte_cells[r], t.byte_surcharges[r], rows);
    store_high_lanes(t.byte_cells[r - 1], t.byte_surcharges[r - 1], rows);
    if constexpr (kMatrix) {
      keep_in_matrix<0>(t, b, r, rows);
      if (both) keep_in_matrix<1>(t, b + 1, r - 1, rows);
    }
  }
  V best = _mm256_blend_epi32(rows.up.cells, zero, 0xF0);  // block b, row n
  if (both) {
    byte_step(w, bytes, folded, addend, t.skewed_splats + 4 * (n + 1), t.byte_cells[n], t.byte_surcharges[n], rows);
    store_high_lanes(t.byte_cells[n], t.byte_surcharges[n], rows);
    if constexpr (kMatrix) keep_in_matrix<1>(t, b + 1, n, rows);
    best = _mm256_max_epu8(best, _mm256_blend_epi32(rows.up.cells, zero, 0x0F));  // block b + 1, row n
  }
  return best;
}

template <bool kMatrix>
uint16_t byte_scores(const KernelTables& t, const uint8_t* haystack, size_t length) {
  if (t.needle_len == 0) return 0;
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const LaneWeights<V> w = byte_cell_weights<ByteLanes>(*t.byte_weights);
  for (size_t r = 0; r <= t.needle_len; ++r) {  // column 0: zero cells, no flags
    _mm_store_si128(reinterpret_cast<__m128i*>(t.byte_cells[r].lanes), _mm_setzero_si128());
    _mm_store_si128(reinterpret_cast<__m128i*>(t.byte_surcharges[r].lanes), _mm_setzero_si128());
  }
  V previous_lower = _mm256_setzero_si256();
  V previous_delimiter = _mm256_setzero_si256();
  V best = _mm256_setzero_si256();
  for (size_t b = 0; b < blocks; b += 2) {
    const bool both = b + 1 < blocks;
    const V bytes = haystack_blocks(haystack, length, b, both);
    const ByteClasses<V> classes = classify<ByteLanes>(bytes, previous_lower, previous_delimiter, neighbouring_blocks);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    V addend = match_addend<ByteLanes>(w, classes.camel_case, classes.after_delimiter);
    if (b == 0) addend = _mm256_add_epi8(addend, w.first_byte);
    const V folded = fold_case<ByteLanes>(bytes, classes.upper);
    best = _mm256_max_epu8(best, score_two_blocks_bytes<kMatrix>(t, w, bytes, folded, b, both, addend));
  }
  return max_byte(_mm_max_epu8(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1)));
}

uint16_t best_in_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<false>(t, haystack, length);
}

uint16_t fill_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<true>(t, haystack, length);
}

// --- Haystacks side by side in 8-bit cells (best_in_bytes_group): two, one per 128-bit lane --
#include "kernels/group_kernel.hpp"

// Leftmost haystack position of row n that holds `score`, sixteen lanes at a time.
size_t find_start(const KernelTables& t, size_t blocks, uint16_t score) {
  const V wanted = _mm256_set1_epi16(static_cast<short>(score));
  const Simd256* const row = t.scores + t.needle_len * t.width;
  for (size_t column = 1; column <= blocks; ++column) {
    const V cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[column].lanes));
    // Two mask bits per 16-bit lane.
    const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(cells, wanted)));
    if (bits != 0) return (column - 1) * kLanes + static_cast<size_t>(__builtin_ctz(bits)) / 2;
  }
  return blocks * kLanes;  // unreachable: the score is one of the cells searched
}

}  // namespace
}  // namespace trovek::smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION
