// The walk back through the filled matrices that counts typos: needle bytes the
// alignment substituted or left out. Shared by both scoring variants.
#include <algorithm>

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

}  // namespace

HaystackScore walk(const SmithWatermanMatcherInternal& engine, uint16_t score,
                   size_t start_position, uint16_t typo_budget) {
  const Cells cells{engine};
  // The start row is the needle text's length; a lossy conversion of invalid UTF-8 can
  // make that text longer than the matrices are tall, so it never goes past row n.
  size_t r = std::min(engine.needle_text.size(), engine.score_matrix.needle_len);
  auto p = static_cast<std::ptrdiff_t>(start_position);
  uint16_t v = score;
  size_t typos = 0;

  while (true) {
    if (typos > typo_budget) return {false, score};
    if (v == 0 || p < 0) return {typos + r <= typo_budget, score};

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
    if (r == 0) return {true, score};
  }
}

}  // namespace trovek::smith_waterman::alignment_iter
