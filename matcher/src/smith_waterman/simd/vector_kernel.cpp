// The vector scoring's inner loops: the scalar variant's alignment, 16 haystack positions per
// operation, on the vector layer's U8x16 (haystack bytes) and U16x16 (a block of cells or
// flags, a pair of 128-bit halves). Compiled once per instruction set (see
// vector_kernels.hpp); TROVEK_SIMD_KERNEL names the copy, "baseline" when unset.
//
// Blocks of 16 positions are the outer loop and needle rows the inner one. Between rows the
// previous row's cells and flags stay in registers; the matrices are read back only for the
// previous block's cells of the current row (the lanes the left shifts move in) and of the row
// above (its lane 15 is the diagonal of lane 0). best_in_bytes runs the same loops on byte
// lanes, a block per vector, keeping only the last block's rows.
//
// Only the layer and plain pointers are used here: any other inline function (of the
// standard library, say) would be compiled with this copy's instruction set under a name that
// the other copies share.
#include "simd/bounded_loads.hpp"
#include "simd/u16x16.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

#ifndef TROVEK_SIMD_KERNEL
#define TROVEK_SIMD_KERNEL baseline
#endif

namespace trovek::smith_waterman::vector_kernels::TROVEK_SIMD_KERNEL {
namespace {

using namespace trovek::simd;

// The instruction set of the vector layer in this copy (AVX and AVX2 add nothing to it).
#if defined(TROVEK_SIMD_NATIVE_IS_FALLBACK)
constexpr const char* kName = "fallback";
#elif defined(__ARM_NEON)
constexpr const char* kName = "neon";
#elif defined(__SSE4_1__)
constexpr const char* kName = "sse41";
#elif defined(__SSSE3__)
constexpr const char* kName = "ssse3";
#else
constexpr const char* kName = "sse2";
#endif

// The weights as lane vectors, built once per call. Sums and multiples wrap modulo 65536.
struct WeightVectors {
  U16x16 extend_1, extend_2, extend_4, extend_8;  // s * gap_extend_penalty for the scan hops
  U16x16 open_extra;                              // gap_open_penalty - gap_extend_penalty
  U16x16 match_addend;                            // match_score + mismatch_penalty
  U16x16 mismatch;
  U16x16 same_case;
  U16x16 camel_case;
  U16x16 after_delimiter;
  U16x16 first_byte;  // first_byte_bonus in lane 0 only, for block 0

  explicit WeightVectors(const ScoreWeights& w)
      : extend_1(splat_u16x16(w.gap_extend_penalty)),
        extend_2(splat_u16x16(static_cast<uint16_t>(2 * w.gap_extend_penalty))),
        extend_4(splat_u16x16(static_cast<uint16_t>(4 * w.gap_extend_penalty))),
        extend_8(splat_u16x16(static_cast<uint16_t>(8 * w.gap_extend_penalty))),
        open_extra(splat_u16x16(static_cast<uint16_t>(w.gap_open_penalty - w.gap_extend_penalty))),
        match_addend(splat_u16x16(static_cast<uint16_t>(w.match_score + w.mismatch_penalty))),
        mismatch(splat_u16x16(w.mismatch_penalty)),
        same_case(splat_u16x16(w.same_case_bonus)),
        camel_case(splat_u16x16(w.camel_case_bonus)),
        after_delimiter(splat_u16x16(w.after_delimiter_bonus)),
        first_byte(lane0_u16x16(w.first_byte_bonus)) {}
};

// Byte classes of one block, and the masks carried to the next block for its lane 0.
struct BlockClasses {
  U8x16 camel_case;       // upper-case letter after a lower-case one
  U8x16 after_delimiter;  // word byte after a delimiter byte
  U8x16 lower;
  U8x16 delimiter;
  U8x16 upper;
};

BlockClasses classify(U8x16 bytes, U8x16 previous_lower, U8x16 previous_delimiter) {
  // (byte - first) <= span - 1 in unsigned bytes tests first <= byte < first + span.
  const U8x16 upper = le_u8(sub_u8(bytes, splat_u8('A')), splat_u8(25));
  const U8x16 lower = le_u8(sub_u8(bytes, splat_u8('a')), splat_u8(25));
  const U8x16 digit = le_u8(sub_u8(bytes, splat_u8('0')), splat_u8(9));
  const U8x16 word = or_u8(or_u8(upper, lower), or_u8(digit, top_bit_u8(bytes)));
  const U8x16 delimiter = not_u8(word);
  // Each lane's previous byte: the lane below, lane 0 taking lane 15 of the previous block.
  const U8x16 lower_before = extract_u8<15>(previous_lower, lower);
  const U8x16 delimiter_before = extract_u8<15>(previous_delimiter, delimiter);
  return {and_u8(upper, lower_before), and_u8(word, delimiter_before), lower, delimiter, upper};
}

// The per-lane addend of a matching cell: match_score + mismatch_penalty + the lane's bonus.
U16x16 block_addend(const BlockClasses& classes, const WeightVectors& w, bool first_block) {
  const U16x16 bonus = add_u16x16(and_u16x16(widen_mask_u16x16(classes.camel_case), w.camel_case),
                                  and_u16x16(widen_mask_u16x16(classes.after_delimiter), w.after_delimiter));
  const U16x16 addend = add_u16x16(w.match_addend, bonus);
  return first_block ? add_u16x16(addend, w.first_byte) : addend;
}

// One doubling step of the left-gap scan: every lane takes the better of itself and the lane
// S positions to its left minus the hop's penalty; the lowest S lanes read the previous
// block's cells of the row. The step uses the values before it.
template <int S>
inline U16x16 scan_step(U16x16 cells, U16x16 flags, U16x16 left, U16x16 left_flags, U16x16 hop,
                        U16x16 open_extra) {
  const U16x16 source = shift_in_u16x16<S>(left, cells);
  const U16x16 penalty = add_u16x16(hop, and_u16x16(shift_in_u16x16<S>(left_flags, flags), open_extra));
  return max_u16x16(cells, sub_sat_u16x16(source, penalty));
}

// Fills rows 1..n of column block + 1 and returns row n's cells (the zero row when n = 0).
U16x16 score_block(const KernelTables& t, const WeightVectors& w, U8x16 bytes, size_t block,
                   U16x16 addend) {
  U16x16 up = zero_u16x16();  // row 0: zero cells, no flags
  U16x16 up_flags = zero_u16x16();
  U16x16 up_left = zero_u16x16();  // row above, previous block

  for (size_t r = 1; r <= t.needle_len; ++r) {
    Simd256* const score_left = t.scores + r * t.width + block;  // row r, previous block
    Simd256* const flags_left = t.flags + r * t.width + block;
    const U16x16 left = load_u16x16(score_left->lanes);
    const U16x16 left_flags = load_u16x16(flags_left->lanes);

    const NeedleSplat& splat = t.needle_splats[r - 1];
    const U8x16 exact_bytes = eq_u8(bytes, load_u8x16(splat.byte.lanes));
    const U8x16 match_bytes = or_u8(exact_bytes, eq_u8(bytes, load_u8x16(splat.twin.lanes)));
    const U16x16 exact = widen_mask_u16x16(exact_bytes);
    const U16x16 flags = widen_mask_u16x16(match_bytes);

    // Diagonal: the row above shifted up one lane, plus the addend on matches, minus the
    // mismatch penalty (floored at 0), plus the same-case bonus on exact matches.
    U16x16 diagonal = shift_in_u16x16<1>(up_left, up);
    diagonal = sub_sat_u16x16(add_u16x16(diagonal, and_u16x16(flags, addend)), w.mismatch);
    diagonal = add_u16x16(diagonal, and_u16x16(exact, w.same_case));

    // Vertical: gap extension always, the opening surcharge below a match.
    const U16x16 vertical = sub_sat_u16x16(sub_sat_u16x16(up, w.extend_1), and_u16x16(up_flags, w.open_extra));

    U16x16 cells = max_u16x16(diagonal, vertical);
    cells = scan_step<1>(cells, flags, left, left_flags, w.extend_1, w.open_extra);
    cells = scan_step<2>(cells, flags, left, left_flags, w.extend_2, w.open_extra);
    cells = scan_step<4>(cells, flags, left, left_flags, w.extend_4, w.open_extra);
    cells = scan_step<8>(cells, flags, left, left_flags, w.extend_8, w.open_extra);

    store_u16x16(score_left[1].lanes, cells);
    store_u16x16(flags_left[1].lanes, flags);

    up = cells;
    up_flags = flags;
    up_left = left;
  }
  return up;
}

// The weights as byte lanes, for best_in_bytes, where every one fits (cells_fit_in_bytes).
struct ByteWeightVectors {
  U8x16 extend_1, extend_2, extend_4, extend_8;
  U8x16 open_extra;
  U8x16 match_addend;
  U8x16 mismatch;
  U8x16 same_case;
  U8x16 camel_case;
  U8x16 after_delimiter;
  U8x16 first_byte;  // lane 0 only, for block 0

  explicit ByteWeightVectors(const ByteWeights& w)
      : extend_1(load_u8x16(w.extend_1.lanes)),
        extend_2(load_u8x16(w.extend_2.lanes)),
        extend_4(load_u8x16(w.extend_4.lanes)),
        extend_8(load_u8x16(w.extend_8.lanes)),
        open_extra(load_u8x16(w.open_extra.lanes)),
        match_addend(load_u8x16(w.match_addend.lanes)),
        mismatch(load_u8x16(w.mismatch.lanes)),
        same_case(load_u8x16(w.same_case.lanes)),
        camel_case(load_u8x16(w.camel_case.lanes)),
        after_delimiter(load_u8x16(w.after_delimiter.lanes)),
        first_byte(load_u8x16(w.first_byte.lanes)) {}
};

// scan_step on byte lanes: one lane per haystack position, the whole block in one vector. It
// takes the rows' surcharges (flags ANDed with open_extra, all that the scan reads of them),
// which the byte scoring carries instead of the flags, so that no step ANDs them again.
template <int S>
inline U8x16 scan_step_bytes(U8x16 cells, U8x16 surcharges, U8x16 left, U8x16 left_surcharges, U8x16 hop) {
  const U8x16 source = extract_u8<16 - S>(left, cells);
  const U8x16 penalty = add_u8(hop, extract_u8<16 - S>(left_surcharges, surcharges));
  return max_u8(cells, sub_sat_u8(source, penalty));
}

// Letters in lower case, other bytes as they are (`upper`: the upper-case letters): a byte
// matches a needle byte or its twin where their lower-case forms agree.
inline U8x16 lowered_u8(U8x16 bytes, U8x16 upper) { return or_u8(bytes, and_u8(upper, splat_u8(0x20))); }

// Where byte_scores keeps the rows of every block: nowhere (t.byte_cells and t.byte_surcharges
// then keep only the last block's), in t.block_history with the block's masks and best cells
// (block_history_stride(n) entries a block), or in t.byte_matrix (byte_matrix_stride(n)).
// The matrix keeps flags, which the walk reads; the others keep surcharges.
enum class Kept { LastBlock, History, Matrix };

// fill()'s recurrence step for step on byte lanes, from block `resume` on (0 unless kept in
// the history). Where every block's rows are kept, the rows of the block before come from
// there too.
template <Kept kKeep>
uint16_t byte_scores(const KernelTables& t, const uint8_t* haystack, size_t length, size_t resume) {
  constexpr bool kKept = kKeep != Kept::LastBlock;
  const size_t n = t.needle_len;
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const ByteWeightVectors w(*t.byte_weights);
  Simd128* const kept = kKeep == Kept::Matrix ? t.byte_matrix : t.block_history;
  const size_t stride = kKeep == Kept::Matrix ? 2 * n : 2 * n + 3;
  auto entry = [&](size_t block, size_t e) { return kept[block * stride + e].lanes; };
  U8x16 previous_lower = zero_u8();
  U8x16 previous_delimiter = zero_u8();
  U8x16 best = zero_u8();
  if constexpr (kKeep == Kept::History) {
    if (resume > 0) {
      previous_lower = load_u8x16(entry(resume - 1, 2 * n));
      previous_delimiter = load_u8x16(entry(resume - 1, 2 * n + 1));
      best = load_u8x16(entry(resume - 1, 2 * n + 2));
    }
  } else if constexpr (kKeep == Kept::LastBlock) {
    for (size_t r = 0; r <= n; ++r) {  // column 0: zero cells, no flags
      store_u8x16(t.byte_cells[r].lanes, zero_u8());
      store_u8x16(t.byte_surcharges[r].lanes, zero_u8());
    }
  }
  for (size_t b = resume; b < blocks; ++b) {
    const U8x16 bytes = load_block(haystack, length, b);
    const BlockClasses classes = classify(bytes, previous_lower, previous_delimiter);
    const U8x16 lowered = lowered_u8(bytes, classes.upper);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    U8x16 addend = add_u8(w.match_addend, add_u8(and_u8(classes.camel_case, w.camel_case),
                                                 and_u8(classes.after_delimiter, w.after_delimiter)));
    if (b == 0) addend = add_u8(addend, w.first_byte);

    U8x16 up = zero_u8();  // row 0
    U8x16 up_surcharges = zero_u8();
    U8x16 up_left = zero_u8();
    for (size_t r = 1; r <= n; ++r) {
      U8x16 left, left_surcharges;
      if constexpr (kKept) {
        left = b == 0 ? zero_u8() : load_u8x16(entry(b - 1, r - 1));
        left_surcharges = b == 0 ? zero_u8() : load_u8x16(entry(b - 1, n + r - 1));
        if constexpr (kKeep == Kept::Matrix) left_surcharges = and_u8(left_surcharges, w.open_extra);
      } else {
        left = load_u8x16(t.byte_cells[r].lanes);
        left_surcharges = load_u8x16(t.byte_surcharges[r].lanes);
      }
      const NeedleSplat& splat = t.needle_splats[r - 1];
      const U8x16 exact = eq_u8(bytes, load_u8x16(splat.byte.lanes));
      const U8x16 flags = eq_u8(lowered, load_u8x16(splat.lower.lanes));
      const U8x16 surcharges = and_u8(flags, w.open_extra);

      U8x16 diagonal = extract_u8<15>(up_left, up);
      diagonal = sub_sat_u8(add_u8(diagonal, and_u8(flags, addend)), w.mismatch);
      diagonal = add_u8(diagonal, and_u8(exact, w.same_case));
      const U8x16 vertical = sub_sat_u8(sub_sat_u8(up, w.extend_1), up_surcharges);

      U8x16 cells = max_u8(diagonal, vertical);
      cells = scan_step_bytes<1>(cells, surcharges, left, left_surcharges, w.extend_1);
      cells = scan_step_bytes<2>(cells, surcharges, left, left_surcharges, w.extend_2);
      cells = scan_step_bytes<4>(cells, surcharges, left, left_surcharges, w.extend_4);
      cells = scan_step_bytes<8>(cells, surcharges, left, left_surcharges, w.extend_8);

      if constexpr (kKept) {
        store_u8x16(entry(b, r - 1), cells);
        store_u8x16(entry(b, n + r - 1), kKeep == Kept::Matrix ? flags : surcharges);
      } else {
        store_u8x16(t.byte_cells[r].lanes, cells);
        store_u8x16(t.byte_surcharges[r].lanes, surcharges);
      }
      up = cells;
      up_surcharges = surcharges;
      up_left = left;
    }
    best = max_u8(best, up);
    if constexpr (kKeep == Kept::History) {
      store_u8x16(entry(b, 2 * n), previous_lower);
      store_u8x16(entry(b, 2 * n + 1), previous_delimiter);
      store_u8x16(entry(b, 2 * n + 2), best);
    }
  }
  return max_lane_u8(best);
}

uint16_t best_in_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<Kept::LastBlock>(t, haystack, length, 0);
}

uint16_t best_in_bytes_kept(const KernelTables& t, const uint8_t* haystack, size_t length, size_t resume) {
  return byte_scores<Kept::History>(t, haystack, length, resume);
}

uint16_t fill_bytes(const KernelTables& t, const uint8_t* haystack, size_t length) {
  return byte_scores<Kept::Matrix>(t, haystack, length, 0);
}

uint16_t fill(const KernelTables& t, const uint8_t* haystack, size_t length) {
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const WeightVectors w(*t.weights);
  U8x16 previous_lower = zero_u8();      // before position 0: neither a lower-case letter
  U8x16 previous_delimiter = zero_u8();  // nor a delimiter
  U16x16 best = zero_u16x16();
  for (size_t b = 0; b < blocks; ++b) {
    const U8x16 bytes = load_block(haystack, length, b);
    const BlockClasses classes = classify(bytes, previous_lower, previous_delimiter);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;
    best = max_u16x16(best, score_block(t, w, bytes, b, block_addend(classes, w, b == 0)));
  }
  return max_lane_u16x16(best);
}

size_t find_start(const KernelTables& t, size_t blocks, uint16_t score) {
  const U16x16 wanted = splat_u16x16(score);
  const Simd256* const row = t.scores + t.needle_len * t.width;
  for (size_t column = 1; column <= blocks; ++column) {
    const size_t lane = first_set_lane_u16x16(eq_u16x16(load_u16x16(row[column].lanes), wanted));
    if (lane < kLanes) return (column - 1) * kLanes + lane;
  }
  return blocks * kLanes;  // unreachable: the score is one of the cells searched
}

}  // namespace

extern const VectorKernel kKernel{kName,   fill,    find_start, best_in_bytes, best_in_bytes_kept,
                                  nullptr, nullptr, fill_bytes};

}  // namespace trovek::smith_waterman::vector_kernels::TROVEK_SIMD_KERNEL
