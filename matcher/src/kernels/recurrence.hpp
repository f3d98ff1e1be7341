// The alignment's recurrence, written once over a lane type: one row of one block of 16
// haystack positions, as every vector kernel computes it. The scalar reference
// (smith_waterman/simd/scalar.cpp) states the same cell by cell, and every kernel is held to it.
//
// A lane type L is a struct of static functions on L::V, a block of cells (or two blocks
// side by side, one per 128-bit half of a wider register):
//   V add(V, V)            wrapping          V sub_sat(V, V)   floored at 0
//   V max(V, V)            unsigned          V band(V, V)
//   V shift_in<S>(V previous, V current)     lane k <- current lane k - S; the lowest S lanes
//                                            from the top S lanes of `previous` (the block to
//                                            the left), 1 <= S <= 8
// and, for the weights and the classes of haystack bytes (see LaneWeights and classify):
//   V splat(uint16_t), V first_lane(uint16_t)      (16-bit cells)
//   V spread(const Simd128&), V spread_first(const Simd128&)   (8-bit cells)
//   V widen(ByteMask)  a byte mask as cell lanes (the identity for 8-bit cells)
//
// Every step is forced inline: a kernel is one loop nest, and a call in it (GCC leaves some out
// of line on SSE2, whose layer spells some operations in several instructions) costs a fifth.
//
// This header is included by the instruction sets' translation units (src/isa/) inside the
// namespace of their implementation, so that each gets its own copies compiled with its own
// instructions; it has no include guard on purpose and includes nothing.

// The weights as lanes (rules/cell_weights.hpp, where they are derived from ScoreWeights once
// for every cell width): splatted once per call (16-bit cells) or loaded from the bytes the
// engine spread once per needle (8-bit cells). Sums and multiples wrap like the cells.
template <class V>
using LaneWeights = rules::CellWeights<V>;

template <class L>
[[gnu::always_inline]] inline LaneWeights<typename L::V> cell_weights(const ScoreWeights& w) {
  return LaneWeights<typename L::V>::from(
      w, [](unsigned value) { return L::splat(static_cast<uint16_t>(value)); },
      [](unsigned value) { return L::first_lane(static_cast<uint16_t>(value)); });
}

template <class L>
[[gnu::always_inline]] inline LaneWeights<typename L::V> byte_cell_weights(const ByteWeights& w) {
  return w.map([](const Simd128& lanes) { return L::spread(lanes); },
               [](const Simd128& lanes) { return L::spread_first(lanes); });
}

// The classes of a block of haystack bytes that the bonuses read, as byte masks, and the
// masks that the next block reads for its lane 0.
template <class M>
struct ByteClasses {
  M camel_case;       // an upper-case letter after a lower-case one
  M after_delimiter;  // a word byte after a delimiter
  M lower;
  M delimiter;  // any byte that is not a word byte (letters, digits, bytes from 0x80 up)
  M upper;
};

// `before(previous, current)` gives, for a mask of this block, the register whose top lanes
// hold each block's preceding byte: the previous block's mask where a register holds one block
// (or two haystacks' blocks), a mix of both where it holds two neighbouring blocks.
template <class B, class Before>
[[gnu::always_inline]] inline ByteClasses<typename B::V> classify(typename B::V bytes, typename B::V previous_lower,
                                                                  typename B::V previous_delimiter, Before before) {
  using M = typename B::V;
  const M upper = B::in_range(bytes, 'A', 26);
  const M lower = B::in_range(bytes, 'a', 26);
  const M digit = B::in_range(bytes, '0', 10);
  const M word = B::bor(B::bor(upper, lower), B::bor(digit, B::top_bit(bytes)));
  const M delimiter = B::bnot(word);
  const M lower_before = B::template shift_in<1>(before(previous_lower, lower), lower);
  const M delimiter_before = B::template shift_in<1>(before(previous_delimiter, delimiter), delimiter);
  return {B::band(upper, lower_before), B::band(word, delimiter_before), lower, delimiter, upper};
}

// Letters in lower case, other bytes as they are: a haystack byte matches a needle byte where
// their case-folded forms agree.
template <class B>
[[gnu::always_inline]] inline typename B::V fold_case(typename B::V bytes, typename B::V upper) {
  return B::bor(bytes, B::band(upper, B::splat_byte(0x20)));
}

// What a matching cell adds to its diagonal before the mismatch penalty comes off:
// match_score + mismatch_penalty + the position's camel-case or after-delimiter bonus.
template <class L, class M>
[[gnu::always_inline]] inline typename L::V match_addend(const LaneWeights<typename L::V>& w, M camel_case,
                                                         M after_delimiter) {
  return L::add(w.match_addend, L::add(L::band(L::widen(camel_case), w.camel_case),
                                       L::band(L::widen(after_delimiter), w.after_delimiter)));
}

// A row's cells, and its surcharges: the match flags ANDed with open_extra, which is all that
// the row's own scan and the row below read of the flags.
template <class V>
struct Row {
  V cells;
  V surcharges;
};

// One doubling step of the left-gap scan: every lane takes the better of itself and the lane S
// positions to its left minus the hop's penalty (plus the opening surcharge where that lane
// matched); the lowest S lanes read the left block's cells of the row.
template <class L, int S>
[[gnu::always_inline]] inline typename L::V scan_step(typename L::V cells, typename L::V surcharges,
                                                      const Row<typename L::V>& left, typename L::V hop) {
  const auto source = L::template shift_in<S>(left.cells, cells);
  const auto penalty = L::add(hop, L::template shift_in<S>(left.surcharges, surcharges));
  return L::max(cells, L::sub_sat(source, penalty));
}

// Row r of a block, from row r - 1 of the same block (`up`), row r - 1 of the block to the left
// (`up_left`: its top lane is lane 0's diagonal) and row r of the block to the left (`left`).
// `exact`: where the haystack byte is the needle byte; `match`: where it is the byte or its case
// twin; `addend`: match_addend of the block.
//   diagonal = max(0, up_left_shifted + (match ? addend : 0) - mismatch) + (exact ? same_case : 0)
//   vertical = max(0, up - gap_extend - (up matched ? open_extra : 0))
//   cell     = the best of both and of every left gap, by the doubling scan
template <class L>
[[gnu::always_inline]] inline Row<typename L::V> score_row(const LaneWeights<typename L::V>& w, typename L::V exact,
                                                           typename L::V match, typename L::V addend,
                                                           const Row<typename L::V>& up, typename L::V up_left,
                                                           const Row<typename L::V>& left) {
  using V = typename L::V;
  V diagonal = L::template shift_in<1>(up_left, up.cells);
  diagonal = L::sub_sat(L::add(diagonal, L::band(match, addend)), w.mismatch);
  diagonal = L::add(diagonal, L::band(exact, w.same_case));
  const V vertical = L::sub_sat(L::sub_sat(up.cells, w.extend_1), up.surcharges);
  const V surcharges = L::band(match, w.open_extra);
  V cells = L::max(diagonal, vertical);
  cells = scan_step<L, 1>(cells, surcharges, left, w.extend_1);
  cells = scan_step<L, 2>(cells, surcharges, left, w.extend_2);
  cells = scan_step<L, 4>(cells, surcharges, left, w.extend_4);
  cells = scan_step<L, 8>(cells, surcharges, left, w.extend_8);
  return {cells, surcharges};
}
