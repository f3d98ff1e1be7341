// The vector scoring: the scalar variant's alignment, 16 haystack positions per operation on
// the 128-bit vector layer. Named SmithWatermanMatcherNEON after the unit it was first written
// for, it serves every back end of the layer (NEON, SSE, and the plain fallback) and gives
// the scalar variant's matrices, score, verdict and walk for every input.
//
// Blocks of 16 positions are the outer loop and needle rows the inner one. A block's cells
// are a pair of 8-lane halves (lanes 0..7, 8..15). Between rows the previous row's cells and
// flags stay in registers; the matrices are read back only for the previous block's high
// half of the current row (the lanes the left shifts move in) and of the row above (its
// lane 15 is the diagonal of lane 0).
#include <bit>

#include "simd/bounded_loads.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {
namespace {

using namespace trovek::simd;

// The weights as lane vectors, built once per call. Sums and multiples wrap modulo 65536.
struct WeightVectors {
  U16x8 extend_1, extend_2, extend_4, extend_8;  // s * gap_extend_penalty for the scan hops
  U16x8 open_extra;                              // gap_open_penalty - gap_extend_penalty
  U16x8 match_addend;                            // match_score + mismatch_penalty
  U16x8 mismatch;
  U16x8 same_case;
  U16x8 camel_case;
  U16x8 after_delimiter;
  U16x8 first_byte;  // first_byte_bonus in lane 0 only, for block 0

  explicit WeightVectors(const ScoreWeights& w)
      : extend_1(splat_u16(w.gap_extend_penalty)),
        extend_2(splat_u16(static_cast<uint16_t>(2 * w.gap_extend_penalty))),
        extend_4(splat_u16(static_cast<uint16_t>(4 * w.gap_extend_penalty))),
        extend_8(splat_u16(static_cast<uint16_t>(8 * w.gap_extend_penalty))),
        open_extra(splat_u16(static_cast<uint16_t>(w.gap_open_penalty - w.gap_extend_penalty))),
        match_addend(splat_u16(static_cast<uint16_t>(w.match_score + w.mismatch_penalty))),
        mismatch(splat_u16(w.mismatch_penalty)),
        same_case(splat_u16(w.same_case_bonus)),
        camel_case(splat_u16(w.camel_case_bonus)),
        after_delimiter(splat_u16(w.after_delimiter_bonus)),
        first_byte(lane0_u16(w.first_byte_bonus)) {}
};

// Byte classes of one block, and the masks carried to the next block for its lane 0.
struct BlockClasses {
  U8x16 camel_case;       // upper-case letter after a lower-case one
  U8x16 after_delimiter;  // word byte after a delimiter byte
  U8x16 lower;
  U8x16 delimiter;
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
  return {and_u8(upper, lower_before), and_u8(word, delimiter_before), lower, delimiter};
}

// Mask and add one 16-bit half of the per-lane bonus.
U16x8 addend_half(U16x8 camel_mask, U16x8 delimiter_mask, const WeightVectors& w) {
  return add_u16(w.match_addend, add_u16(and_u16(camel_mask, w.camel_case),
                                         and_u16(delimiter_mask, w.after_delimiter)));
}

// One doubling step of the left-gap scan over both halves: every lane takes the better of
// itself and the lane S positions to its left minus the hop's penalty; the lowest S lanes of
// the low half read the previous block's high half. Both halves use the values before the step.
template <int S>
inline void scan_step(U16x8& lo, U16x8& hi, U16x8 left_hi, U16x8 flags_lo, U16x8 flags_hi,
                      U16x8 left_flags_hi, U16x8 hop, U16x8 open_extra) {
  const U16x8 source_lo = extract_u16<8 - S>(left_hi, lo);
  const U16x8 source_hi = extract_u16<8 - S>(lo, hi);
  const U16x8 penalty_lo =
      add_u16(hop, and_u16(extract_u16<8 - S>(left_flags_hi, flags_lo), open_extra));
  const U16x8 penalty_hi = add_u16(hop, and_u16(extract_u16<8 - S>(flags_lo, flags_hi), open_extra));
  lo = max_u16(lo, sub_sat_u16(source_lo, penalty_lo));
  hi = max_u16(hi, sub_sat_u16(source_hi, penalty_hi));
}

uint16_t* low_half(Simd256& cell) { return cell.lanes; }
uint16_t* high_half(Simd256& cell) { return cell.lanes + 8; }

// Fills rows 1..n of column block + 1 and returns row n's cells (the zero row when n = 0).
struct RowPair {
  U16x8 lo, hi;
};

RowPair score_block(SmithWatermanMatcherInternal& engine, const WeightVectors& w, U8x16 bytes,
                    size_t block, U16x8 addend_lo, U16x8 addend_hi) {
  const size_t n = engine.needle_splats.size();
  const size_t width = engine.score_matrix.width;
  Simd256* const scores = engine.score_matrix.cells.data();
  Simd256* const flags = engine.match_matrix.cells.data();

  // Row 0: zero cells, no flags.
  U16x8 up_lo = zero_u16(), up_hi = zero_u16();
  U16x8 up_flags_lo = zero_u16(), up_flags_hi = zero_u16();
  U16x8 up_left_hi = zero_u16();  // row above, previous block, lanes 8..15

  for (size_t r = 1; r <= n; ++r) {
    Simd256* const score_left = scores + r * width + block;  // row r, previous block
    Simd256* const flags_left = flags + r * width + block;
    const U16x8 left_hi = load_u16(high_half(*score_left));
    const U16x8 left_flags_hi = load_u16(high_half(*flags_left));

    const NeedleSplat& splat = engine.needle_splats[r - 1];
    const U8x16 exact = eq_u8(bytes, load_u8x16(splat.byte.lanes));
    const U8x16 match = or_u8(exact, eq_u8(bytes, load_u8x16(splat.twin.lanes)));
    const U16x8 exact_lo = widen_mask_lo(exact), exact_hi = widen_mask_hi(exact);
    const U16x8 flags_lo = widen_mask_lo(match), flags_hi = widen_mask_hi(match);

    // Diagonal: the row above shifted up one lane, plus the addend on matches, minus the
    // mismatch penalty (floored at 0), plus the same-case bonus on exact matches.
    U16x8 diagonal_lo = extract_u16<7>(up_left_hi, up_lo);
    U16x8 diagonal_hi = extract_u16<7>(up_lo, up_hi);
    diagonal_lo = sub_sat_u16(add_u16(diagonal_lo, and_u16(flags_lo, addend_lo)), w.mismatch);
    diagonal_hi = sub_sat_u16(add_u16(diagonal_hi, and_u16(flags_hi, addend_hi)), w.mismatch);
    diagonal_lo = add_u16(diagonal_lo, and_u16(exact_lo, w.same_case));
    diagonal_hi = add_u16(diagonal_hi, and_u16(exact_hi, w.same_case));

    // Vertical: gap extension always, the opening surcharge below a match.
    const U16x8 vertical_lo =
        sub_sat_u16(sub_sat_u16(up_lo, w.extend_1), and_u16(up_flags_lo, w.open_extra));
    const U16x8 vertical_hi =
        sub_sat_u16(sub_sat_u16(up_hi, w.extend_1), and_u16(up_flags_hi, w.open_extra));

    U16x8 lo = max_u16(diagonal_lo, vertical_lo);
    U16x8 hi = max_u16(diagonal_hi, vertical_hi);
    scan_step<1>(lo, hi, left_hi, flags_lo, flags_hi, left_flags_hi, w.extend_1, w.open_extra);
    scan_step<2>(lo, hi, left_hi, flags_lo, flags_hi, left_flags_hi, w.extend_2, w.open_extra);
    scan_step<4>(lo, hi, left_hi, flags_lo, flags_hi, left_flags_hi, w.extend_4, w.open_extra);
    scan_step<8>(lo, hi, left_hi, flags_lo, flags_hi, left_flags_hi, w.extend_8, w.open_extra);

    Simd256& score_cell = score_left[1];
    Simd256& flags_cell = flags_left[1];
    store_u16(low_half(score_cell), lo);
    store_u16(high_half(score_cell), hi);
    store_u16(low_half(flags_cell), flags_lo);
    store_u16(high_half(flags_cell), flags_hi);

    up_lo = lo;
    up_hi = hi;
    up_flags_lo = flags_lo;
    up_flags_hi = flags_hi;
    up_left_hi = left_hi;
  }
  return {up_lo, up_hi};
}

// Leftmost haystack position of row n that holds `score`, eight lanes at a time.
size_t find_start(SmithWatermanMatcherInternal& engine, size_t blocks, uint16_t score) {
  const U16x8 wanted = splat_u16(score);
  Simd256* row = &engine.score_matrix.at(engine.needle_splats.size(), 0);
  for (size_t column = 1; column <= blocks; ++column) {
    for (size_t half = 0; half < 2; ++half) {
      const uint64_t hits = narrow_mask_u16(eq_u16(load_u16(row[column].lanes + 8 * half), wanted));
      if (hits != 0) {
        return (column - 1) * kLanes + 8 * half + static_cast<size_t>(std::countr_zero(hits)) / 8;
      }
    }
  }
  return blocks * kLanes;  // unreachable: the score is one of the cells searched
}

}  // namespace

HaystackScore SmithWatermanMatcherNEON::match_haystack(SmithWatermanMatcherInternal& engine,
                                                       const uint8_t* haystack, size_t length,
                                                       std::optional<uint16_t> typo_budget) {
  if (length > GREEDY_THRESHOLD) {
    const auto greedy = greedy::match_greedy(
        engine.needle_text, {reinterpret_cast<const char*>(haystack), length}, engine.weights);
    return greedy ? HaystackScore{true, *greedy} : HaystackScore{false, 0};
  }

  const size_t n = engine.needle_splats.size();
  const size_t blocks = (length + kLanes - 1) / kLanes;
  engine.used_width = blocks + 1;
  if (blocks == 0) {
    if (!typo_budget) return {true, 0};
    // No cell to walk from: every needle byte is a typo.
    return {n <= *typo_budget, 0};
  }

  const WeightVectors w(engine.weights);
  U8x16 previous_lower = zero_u8();  // before position 0: neither a lower-case letter
  U8x16 previous_delimiter = zero_u8();  // nor a delimiter
  U16x8 best_lo = zero_u16(), best_hi = zero_u16();
  for (size_t b = 0; b < blocks; ++b) {
    const U8x16 bytes = load_block(haystack, length, b);
    const BlockClasses classes = classify(bytes, previous_lower, previous_delimiter);
    previous_lower = classes.lower;
    previous_delimiter = classes.delimiter;

    U16x8 addend_lo = addend_half(widen_mask_lo(classes.camel_case),
                                  widen_mask_lo(classes.after_delimiter), w);
    const U16x8 addend_hi = addend_half(widen_mask_hi(classes.camel_case),
                                        widen_mask_hi(classes.after_delimiter), w);
    if (b == 0) addend_lo = add_u16(addend_lo, w.first_byte);

    const RowPair last_row = score_block(engine, w, bytes, b, addend_lo, addend_hi);
    best_lo = max_u16(best_lo, last_row.lo);
    best_hi = max_u16(best_hi, last_row.hi);
  }

  const uint16_t score = max_lane_u16(max_u16(best_lo, best_hi));
  if (!typo_budget) return {true, score};
  return alignment_iter::walk(engine, score, find_start(engine, blocks, score), *typo_budget);
}

}  // namespace trovek::smith_waterman
