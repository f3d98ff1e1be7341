// The traceback recomputes a cell's candidates (diagonal, vertical, and the four hops of
// the left-gap scan) from the cells before it, exactly as the scalar scoring formed them,
// and follows the one that equals the cell.
#include "positions/alignment_trace.hpp"

#include "rules/byte_classes.hpp"
#include "rules/position_bonus.hpp"

#include <algorithm>
#include <array>

namespace trovek::positions {
namespace {

using smith_waterman::kLanes;

constexpr uint16_t add16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b); }
constexpr uint16_t sub_sat16(uint16_t a, uint16_t b) { return a > b ? a - b : 0; }

class Trace {
 public:
  Trace(const smith_waterman::SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length)
      : engine_(engine),
        w_(engine.weights),
        haystack_(haystack),
        length_(length),
        open_extra_(static_cast<uint16_t>(w_.gap_open_penalty - w_.gap_extend_penalty)) {}

  std::vector<uint32_t> run() {
    const size_t n = engine_.needle_splats.size();
    const size_t blocks = engine_.used_width - 1;
    // The walk's start: the leftmost cell of row n that holds the score.
    uint16_t best = 0;
    std::ptrdiff_t start = 0;
    for (size_t p = 0; p < blocks * kLanes; ++p) {
      if (score(n, static_cast<std::ptrdiff_t>(p)) > best) {
        best = score(n, static_cast<std::ptrdiff_t>(p));
        start = static_cast<std::ptrdiff_t>(p);
      }
    }
    std::vector<uint32_t> matched;
    // When row n is all zero, the start cell is 0 too and the loop ends at once with nothing
    // matched. Each step lowers r or p, so the walk terminates.
    size_t r = n;
    std::ptrdiff_t p = start;
    while (r > 0 && p >= 0 && score(r, p) > 0) step(r, p, matched);
    std::reverse(matched.begin(), matched.end());
    return matched;
  }

 private:
  uint8_t byte(std::ptrdiff_t p) const { return static_cast<size_t>(p) < length_ ? haystack_[p] : 0; }
  uint16_t score(size_t r, std::ptrdiff_t p) const {
    if (r == 0 || p < 0) return 0;
    return engine_.score_matrix.at(r, static_cast<size_t>(p) / kLanes + 1).lanes[p % kLanes];
  }
  bool flag(size_t r, std::ptrdiff_t p) const {
    if (r == 0 || p < 0) return false;
    return engine_.match_matrix.at(r, static_cast<size_t>(p) / kLanes + 1).lanes[p % kLanes] != 0;
  }
  uint16_t bonus(std::ptrdiff_t p) const {
    return rules::position_bonus(w_, p == 0, byte(p), p == 0 ? 0 : byte(p - 1));
  }
  uint16_t diagonal(size_t r, std::ptrdiff_t p) const {
    const uint16_t cell = score(r - 1, p - 1);
    const bool matched = flag(r, p);
    uint16_t value = add16(cell, matched ? add16(add16(w_.match_score, w_.mismatch_penalty), bonus(p)) : 0);
    value = sub_sat16(value, w_.mismatch_penalty);
    if (byte(p) == engine_.needle_splats[r - 1].byte.lanes[0]) value = add16(value, w_.same_case_bonus);
    return value;
  }
  uint16_t vertical(size_t r, std::ptrdiff_t p) const {
    uint16_t value = sub_sat16(score(r - 1, p), w_.gap_extend_penalty);
    if (flag(r - 1, p)) value = sub_sat16(value, open_extra_);
    return value;
  }

  // One step back from cell (r, p), whose value is not 0: to the cell it came from.
  void step(size_t& r, std::ptrdiff_t& p, std::vector<uint32_t>& matched) const {
    // Most cells take their own row's candidate, which no hop of the left-gap scan beat:
    // then the scan below would end at level 0 for this lane, and the two candidates
    // settle the step without it.
    const uint16_t own_diagonal = diagonal(r, p);
    const uint16_t own = std::max(own_diagonal, vertical(r, p));
    if (own == score(r, p)) {
      take(r, p, own_diagonal == own, matched);
      return;
    }
    const std::ptrdiff_t block_start = p / static_cast<std::ptrdiff_t>(kLanes) * kLanes;
    // The scan's values after each of its steps: level 0 holds the row's own candidates.
    std::array<std::array<uint16_t, kLanes>, 5> levels{};
    for (size_t k = 0; k < kLanes; ++k) {
      const std::ptrdiff_t q = block_start + static_cast<std::ptrdiff_t>(k);
      levels[0][k] = std::max(diagonal(r, q), vertical(r, q));
    }
    for (size_t level = 1, s = 1; level < 5; ++level, s *= 2) {
      for (size_t k = 0; k < kLanes; ++k) {
        const std::ptrdiff_t source = block_start + static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(s);
        const uint16_t from = k >= s ? levels[level - 1][k - s] : score(r, source);
        const uint16_t penalty =
            add16(static_cast<uint16_t>(s * w_.gap_extend_penalty), flag(r, source) ? open_extra_ : 0);
        levels[level][k] = std::max(levels[level - 1][k], sub_sat16(from, penalty));
      }
    }
    size_t k = static_cast<size_t>(p - block_start);
    for (size_t level = 4; level > 0; --level) {
      const size_t s = size_t{1} << (level - 1);
      if (levels[level][k] == levels[level - 1][k]) continue;
      if (k < s) {  // a hop from the previous block's final cell, which is traced on its own
        p = block_start + static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(s);
        return;
      }
      k -= s;
    }
    p = block_start + static_cast<std::ptrdiff_t>(k);
    take(r, p, diagonal(r, p) == levels[0][k], matched);
  }

  // The step from cell (r, p) by its own row's candidate: the diagonal, or the vertical.
  void take(size_t& r, std::ptrdiff_t& p, bool diagonal_step, std::vector<uint32_t>& matched) const {
    if (diagonal_step) {
      if (flag(r, p) && static_cast<size_t>(p) < length_) matched.push_back(static_cast<uint32_t>(p));
      --r;
      --p;
    } else {
      --r;  // vertical: a needle byte left out
    }
  }

  const smith_waterman::SmithWatermanMatcherInternal& engine_;
  const ScoreWeights& w_;
  const uint8_t* haystack_;
  size_t length_;
  // Added when a gap leaves a matched cell: with an open penalty of 5 and an extend penalty of 1
  // it is 4, so a hop of 2 costs 2 + 4 = 6.
  uint16_t open_extra_;
};

}  // namespace

std::vector<uint32_t> trace_alignment(const smith_waterman::SmithWatermanMatcherInternal& engine,
                                      const uint8_t* haystack, size_t length) {
  return Trace(engine, haystack, length).run();
}

std::vector<uint32_t> greedy_positions(std::string_view needle, std::string_view haystack) {
  const size_t n = needle.size();
  const size_t m = haystack.size();
  std::vector<uint32_t> matched;
  if (m < n) return matched;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(needle[i]);
    const uint8_t twin = rules::case_twin(c);
    // Leaves room for the needle bytes still to place: with 3 needle bytes and 5 haystack bytes,
    // the first must sit at 2 or before.
    const size_t last = m - n + i;
    size_t p = next;
    while (p <= last && static_cast<uint8_t>(haystack[p]) != c && static_cast<uint8_t>(haystack[p]) != twin) ++p;
    if (p > last) return {};
    matched.push_back(static_cast<uint32_t>(p));
    next = p + 1;
  }
  return matched;
}

}  // namespace trovek::positions
