// The alignment in plain code, one 16-lane block at a time: the reference that the
// vector scoring must reproduce cell for cell. Cells are unsigned 16-bit: additions
// wrap, subtractions stop at 0.
#include <algorithm>

#include "rules/byte_classes.hpp"
#include "rules/position_bonus.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {
namespace {

constexpr uint16_t add16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b); }
constexpr uint16_t sub_sat16(uint16_t a, uint16_t b) { return a > b ? a - b : 0; }

using rules::is_delimiter;
using rules::is_lower;
using rules::is_upper;
using rules::is_word;

// What a block needs from the haystack before its rows are scored.
struct BlockBytes {
  uint8_t bytes[kLanes];
  uint16_t bonus[kLanes];  // first-byte, capitalisation and after-delimiter bonus per lane
};

// `previous`: the byte before the block (unread at position 0).
BlockBytes load_block(const uint8_t* haystack, size_t length, size_t block, const ScoreWeights& w, uint8_t& previous) {
  BlockBytes out{};
  for (size_t k = 0; k < kLanes; ++k) {
    const size_t p = block * kLanes + k;
    const uint8_t h = p < length ? haystack[p] : 0;  // padding lanes score as 0x00
    out.bytes[k] = h;
    out.bonus[k] = rules::position_bonus(w, p == 0, h, previous);
    previous = h;
  }
  return out;
}

// One row of one block: diagonal or vertical candidate, then the four doubling steps
// of the left-gap scan. Writes the row's cells and match flags.
void score_row(const BlockBytes& block, const NeedleSplat& splat, const ScoreWeights& w, const Simd256& up,
               const Simd256& up_flags, uint16_t up_left, const Simd256& left, const Simd256& left_flags, Simd256& out,
               Simd256& out_flags) {
  const uint8_t c = splat.byte.lanes[0];
  const uint8_t twin = splat.twin.lanes[0];
  const uint16_t match_addend = add16(w.match_score, w.mismatch_penalty);
  const uint16_t open_extra = static_cast<uint16_t>(w.gap_open_penalty - w.gap_extend_penalty);

  bool flag[kLanes];
  uint16_t value[kLanes];
  for (size_t k = 0; k < kLanes; ++k) {
    const uint8_t h = block.bytes[k];
    const bool exact = h == c;
    flag[k] = exact || h == twin;

    const uint16_t diagonal_cell = k == 0 ? up_left : up.lanes[k - 1];
    uint16_t diagonal = add16(diagonal_cell, flag[k] ? add16(match_addend, block.bonus[k]) : 0);
    diagonal = sub_sat16(diagonal, w.mismatch_penalty);
    if (exact) diagonal = add16(diagonal, w.same_case_bonus);

    // Gap extension always, the opening surcharge when the cell above matched.
    uint16_t vertical = sub_sat16(up.lanes[k], w.gap_extend_penalty);
    if (up_flags.lanes[k] != 0) vertical = sub_sat16(vertical, open_extra);

    value[k] = std::max(diagonal, vertical);
  }

  for (size_t s = 1; s < kLanes; s *= 2) {
    const uint16_t extend = static_cast<uint16_t>(s * w.gap_extend_penalty);
    uint16_t next[kLanes];
    for (size_t k = 0; k < kLanes; ++k) {
      const bool from_previous_block = k < s;
      const uint16_t source = from_previous_block ? left.lanes[kLanes + k - s] : value[k - s];
      const bool source_matched = from_previous_block ? left_flags.lanes[kLanes + k - s] != 0 : flag[k - s];
      const uint16_t penalty = source_matched ? add16(extend, open_extra) : extend;
      next[k] = std::max(value[k], sub_sat16(source, penalty));
    }
    std::copy(next, next + kLanes, value);
  }

  for (size_t k = 0; k < kLanes; ++k) {
    out.lanes[k] = value[k];
    out_flags.lanes[k] = flag[k] ? 0xFFFF : 0;
  }
}

}  // namespace

HaystackScore SmithWatermanMatcherScalar::match_haystack(SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                                                         size_t length, std::optional<uint16_t> typo_budget) {
  if (auto answer = answer_without_alignment(engine, haystack, length, typo_budget)) return *answer;
  const ScoreWeights& w = engine.weights;
  const size_t n = engine.needle_splats.size();
  const size_t blocks = (length + kLanes - 1) / kLanes;
  engine.used_width = blocks + 1;

  BlockMatrix& scores = engine.score_matrix;
  BlockMatrix& flags = engine.match_matrix;
  uint8_t previous = 0;  // unread at position 0
  uint16_t best = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const BlockBytes block = load_block(haystack, length, b, w, previous);
    const size_t column = b + 1;
    for (size_t r = 1; r <= n; ++r) {
      score_row(block, engine.needle_splats[r - 1], w, scores.at(r - 1, column), flags.at(r - 1, column),
                scores.at(r - 1, column - 1).lanes[kLanes - 1], scores.at(r, column - 1), flags.at(r, column - 1),
                scores.at(r, column), flags.at(r, column));
    }
    for (uint16_t cell : scores.at(n, column).lanes) best = std::max(best, cell);
  }

  if (!typo_budget) return {true, best};

  // The walk starts at the leftmost cell of row n that holds the score.
  for (size_t column = 1; column <= blocks; ++column) {
    const Simd256& row = scores.at(n, column);
    for (size_t k = 0; k < kLanes; ++k) {
      if (row.lanes[k] == best) {
        return alignment_iter::walk(engine, haystack, length, best, (column - 1) * kLanes + k, *typo_budget);
      }
    }
  }
  return {false, best};  // unreachable: the score is one of the cells searched
}

}  // namespace trovek::smith_waterman
