// The walk back through the filled matrices that counts typos: needle bytes the
// alignment substituted or left out. Shared by both scoring variants.
#include <algorithm>
#include <bit>
#include <cstring>

#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman::alignment_iter {
namespace {

// Cell reads by haystack position; positions before the haystack are the zero column.
struct Cells {
  const SmithWatermanMatcherInternal& engine;

  uint16_t score(size_t row, std::ptrdiff_t p) const {
    if (p < 0) return 0;
    return engine.score_matrix.at(row, static_cast<size_t>(p) / kLanes + 1).lanes[p % kLanes];
  }
  bool matched(size_t row, std::ptrdiff_t p) const {
    if (p < 0) return false;
    return engine.match_matrix.at(row, static_cast<size_t>(p) / kLanes + 1).lanes[p % kLanes] != 0;
  }
};

// The same reads from byte_matrix, which has no row 0 (all zero).
struct ByteCells {
  const Simd128* matrix;
  size_t n;

  uint16_t score(size_t row, std::ptrdiff_t p) const {
    if (p < 0 || row == 0) return 0;
    return matrix[static_cast<size_t>(p) / kLanes * 2 * n + row - 1].lanes[p % kLanes];
  }
  bool matched(size_t row, std::ptrdiff_t p) const {
    if (p < 0 || row == 0) return false;
    return matrix[static_cast<size_t>(p) / kLanes * 2 * n + n + row - 1].lanes[p % kLanes] != 0;
  }
};

// The leftmost cell of row n in byte_matrix that holds `score` (one always does), eight
// lanes a word: the lowest byte of x ^ score that is zero. Borrows of the zero-byte test only
// mark bytes above a zero one, so the lowest mark is exact.
size_t leftmost_in_bytes(const SmithWatermanMatcherInternal& engine, size_t blocks, uint16_t score) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTops = 0x8080808080808080ull;
  const size_t n = engine.needle_splats.size();
  const uint64_t wanted = kOnes * score;
  for (size_t b = 0; b < blocks; ++b) {
    const Simd128& row = engine.byte_matrix[b * byte_matrix_stride(n) + n - 1];
    for (size_t half = 0; half < 2; ++half) {
      uint64_t word;
      std::memcpy(&word, row.lanes + 8 * half, sizeof word);
      const uint64_t x = word ^ wanted;
      const uint64_t zero_bytes = (x - kOnes) & ~x & kTops;
      if (zero_bytes != 0) return b * kLanes + 8 * half + static_cast<size_t>(std::countr_zero(zero_bytes)) / 8;
    }
  }
  return blocks * kLanes;  // unreachable: the score is one of the cells searched
}

template <class CellReads>
bool walk_accepts(const CellReads& cells, const SmithWatermanMatcherInternal& engine, uint16_t score,
                  size_t start_position, uint16_t typo_budget) {
  // The start row is the needle text's length; a lossy conversion of invalid UTF-8 can
  // make that text longer than the matrices are tall, so it never goes past row n.
  size_t r = std::min(engine.needle_text.size(), engine.score_matrix.needle_len);
  auto p = static_cast<std::ptrdiff_t>(start_position);
  uint16_t v = score;
  size_t typos = 0;

  while (true) {
    if (typos > typo_budget) return false;
    if (v == 0 || p < 0) return typos + r <= typo_budget;

    if (cells.matched(r, p)) {
      --r;
      --p;
    } else {
      const uint16_t diagonal = cells.score(r - 1, p - 1);
      const uint16_t left = cells.score(r, p - 1);
      const uint16_t up = cells.score(r - 1, p);
      if (diagonal >= left && diagonal >= up) {
        if (diagonal >= v) ++typos;  // a substitution: nothing was gained on this step
        --r;
        --p;
      } else if (left < up) {
        ++typos;  // a needle byte missing from the haystack
        --r;
      } else {
        --p;  // a haystack byte skipped
      }
    }
    v = cells.score(r, p);
    if (r == 0) return true;
  }
}

// The walk's verdict, held to the in-order reading: the walk can step across a cell that
// the left-gap scan left above its neighbours without counting the byte it skips.
template <class CellReads>
HaystackScore walk_cells(const CellReads& cells, const SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                         size_t length, uint16_t score, size_t start_position, uint16_t typo_budget) {
  const bool matched = walk_accepts(cells, engine, score, start_position, typo_budget) &&
                       engine.reading.misses_at_most(haystack, length, typo_budget);
  return {matched, score};
}

}  // namespace

HaystackScore walk(const SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length, uint16_t score,
                   size_t start_position, uint16_t typo_budget) {
  return walk_cells(Cells{engine}, engine, haystack, length, score, start_position, typo_budget);
}

HaystackScore walk_bytes(const SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length,
                         uint16_t score, uint16_t typo_budget) {
  const size_t n = engine.needle_splats.size();
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const ByteCells cells{engine.byte_matrix.data(), n};
  return walk_cells(cells, engine, haystack, length, score, leftmost_in_bytes(engine, blocks, score), typo_budget);
}

}  // namespace trovek::smith_waterman::alignment_iter
