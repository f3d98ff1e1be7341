// The scoring engine's per-needle state and the holder that picks the scalar or the
// vector scoring. Everything a haystack's scoring touches is allocated here, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/cell_weights.hpp"
#include "rules/in_order_reading.hpp"
#include "rules/limits.hpp"
#include "trovek/matcher.hpp"

namespace trovek::smith_waterman {

inline constexpr size_t kLanes = 16;
inline constexpr size_t kMatrixWidth = 33;  // zero column + 32 blocks
inline constexpr size_t kMaxBlocks = rules::kMaxAlignedLength / kLanes;
// The most haystacks a kernel scores at once (VectorKernel::group_size).
inline constexpr size_t kMaxGroup = 4;

// Simd128: 16 unsigned 8-bit lanes. Simd256: 16 unsigned 16-bit lanes (two 128-bit halves).
struct alignas(16) Simd128 {
  uint8_t lanes[kLanes];
};
struct alignas(16) Simd256 {
  uint16_t lanes[kLanes];
};

// The weights as byte lanes (rules/cell_weights.hpp), for the byte scoring (where
// cells_fit_in_bytes): spread once per needle, so that a scoring call loads each instead of
// spreading it again.
using ByteWeights = rules::CellWeights<Simd128>;

struct NeedleSplat {
  Simd128 byte;   // needle byte in every lane
  Simd128 twin;   // its case twin in every lane
  Simd128 lower;  // its lower-case form in every lane, which a haystack byte matching either has
};

// (needle_len + 1) rows of 33 cells, row-major; row 0 and column 0 stay zero.
struct BlockMatrix {
  std::vector<Simd256> cells;
  size_t needle_len = 0;
  size_t width = kMatrixWidth;

  Simd256& at(size_t row, size_t column) { return cells[row * width + column]; }
  const Simd256& at(size_t row, size_t column) const { return cells[row * width + column]; }
};

struct SmithWatermanMatcherInternal {
  std::string needle_text;  // lossy UTF-8 copy of the needle, for the greedy fallback
  std::vector<NeedleSplat> needle_splats;
  BlockMatrix score_matrix;
  BlockMatrix match_matrix;  // 0xFFFF where the haystack byte matches the row's needle byte
  size_t used_width = 0;     // columns filled by the last scoring call (blocks + 1)
  ScoreWeights weights{};
  // Whether every cell of this needle's alignment fits in 8 bits (cells_fit_in_bytes), so
  // that a score alone may come from byte lanes; then the last block's cells and surcharges
  // (match flags ANDed with the opening surcharge, all that later cells read of the flags)
  // in bytes, which the byte scoring keeps for the next block: rows 0..n, or for a group of
  // haystacks scored at once row r of each at kMaxGroup r.
  bool byte_cells_fit = false;
  ByteWeights byte_weights{};
  std::vector<Simd128> byte_cells;
  std::vector<Simd128> byte_surcharges;
  // For kernels that run block b + 1 one row behind block b: at 4 * r, step r's needle
  // bytes (row min(r, n), then row max(r - 1, 1)) and their lower-case forms, for r = 1..n + 1.
  std::vector<Simd128> skewed_splats;
  // For the byte scoring with a ScoringMemory: the state that the remembered haystack
  // reached after each of its blocks (block_history_stride(n) entries per block, and a
  // spare block), from which a later haystack sharing those leading blocks can go on.
  std::vector<Simd128> block_history;
  // Where cells fit in bytes, the matrices of a kept score's walk, at half the work of the
  // 16-bit ones: for each block, rows 1..n of cells, then rows 1..n of match flags
  // (byte_matrix_stride(n) entries a block).
  std::vector<Simd128> byte_matrix;
  // What the walk's verdict is held to: a match under a typo budget of k misses at most k
  // needle bytes from the haystack's best in-order reading.
  rules::InOrderReading reading;

  static SmithWatermanMatcherInternal create(std::string_view needle, const ScoreWeights& weights);
};

// A block's entry in block_history: rows 1..n of cells, rows 1..n of surcharges, then the
// block's lower-case and delimiter masks and the best cell of row n so far.
constexpr size_t block_history_stride(size_t needle_len) { return 2 * needle_len + 3; }
constexpr size_t byte_matrix_stride(size_t needle_len) { return 2 * needle_len; }

// What a run of byte scorings remembers of a haystack it scored (the last one alone, or the
// last of the last group scoring), so that a later one can skip the leading blocks it shares with
// it: sorted paths share most of theirs. `last` must stay readable while the run goes on.
struct ScoringMemory {
  const uint8_t* last = nullptr;
  size_t length = 0;
};

// A haystack's bytes, for the calls that score several.
struct HaystackBytes {
  const uint8_t* bytes;
  size_t length;
};

struct HaystackScore {
  bool matched;
  uint16_t score;

  friend bool operator==(const HaystackScore&, const HaystackScore&) = default;
};

// Statement of the alignment, one 16-lane block at a time in plain arrays: the reference.
struct SmithWatermanMatcherScalar {
  static HaystackScore match_haystack(SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length,
                                      std::optional<uint16_t> typo_budget);
};

// The vector scoring, on the kernel of the implementation the process runs
// (kernels/registry.hpp): every instruction set's, the plain fallback's too.
struct SmithWatermanMatcherVector {
  static HaystackScore match_haystack(SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length,
                                      std::optional<uint16_t> typo_budget);
  // The same for a caller that drops every score up to `discard_at_most` (-1: none), and
  // reads no matrices after: an aligned score that low skips the typo walk and comes back
  // unmatched. Where cells fit in bytes the walk runs on byte_matrix, and the 16-bit
  // matrices are left as they were.
  static HaystackScore match_haystack_unless_discarded(SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                                                       size_t length, std::optional<uint16_t> typo_budget,
                                                       int32_t discard_at_most, ScoringMemory* memory = nullptr);
  // The same for `count` haystacks (at most kMaxGroup), into scores[0..count), with
  // discard_at_most[k] for haystack k: one pass for up to group_size() of them where the
  // kernel can and it pays, the same answers as one call each.
  // `memory`, in both, when given, carries over from the previous call of a run.
  static void match_group_unless_discarded(SmithWatermanMatcherInternal& engine, const HaystackBytes* haystacks,
                                           size_t count, std::optional<uint16_t> typo_budget,
                                           const int32_t* discard_at_most, HaystackScore* scores,
                                           ScoringMemory* memory = nullptr);
  // How many haystacks the kernel the process runs scores in one pass (1: one at a time).
  static size_t group_size();
};

enum class EngineVariant : uint64_t { Vector = 0, Scalar = 1 };

struct SmithWatermanMatcher {
  EngineVariant tag;
  SmithWatermanMatcherInternal internal;

  // `discard_at_most` and `memory` as for SmithWatermanMatcherVector (the scalar reference
  // ignores them).
  HaystackScore match_haystack(const uint8_t* haystack, size_t length, std::optional<uint16_t> typo_budget,
                               int32_t discard_at_most = -1, ScoringMemory* memory = nullptr) {
    if (tag == EngineVariant::Scalar) {
      return SmithWatermanMatcherScalar::match_haystack(internal, haystack, length, typo_budget);
    }
    return SmithWatermanMatcherVector::match_haystack_unless_discarded(internal, haystack, length, typo_budget,
                                                                       discard_at_most, memory);
  }
  void match_group(const HaystackBytes* haystacks, size_t count, std::optional<uint16_t> typo_budget,
                   const int32_t* discard_at_most, HaystackScore* scores, ScoringMemory* memory = nullptr) {
    if (tag == EngineVariant::Scalar) {
      for (size_t k = 0; k < count; ++k) {
        scores[k] =
            SmithWatermanMatcherScalar::match_haystack(internal, haystacks[k].bytes, haystacks[k].length, typo_budget);
      }
      return;
    }
    SmithWatermanMatcherVector::match_group_unless_discarded(internal, haystacks, count, typo_budget,
                                                             discard_at_most, scores, memory);
  }
  // How many haystacks match_group scores in one pass where cells fit in bytes.
  size_t group_size() const {
    return tag == EngineVariant::Scalar ? 1 : SmithWatermanMatcherVector::group_size();
  }
};

// The needle as text: each maximal invalid UTF-8 subpart becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// What both variants answer without filling the matrices: a haystack longer than
// rules::kMaxAlignedLength goes to the greedy pass, and an empty one has no cell to walk from
// (every needle byte is then a typo). nullopt: the haystack is to be aligned.
std::optional<HaystackScore> answer_without_alignment(SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                                                      size_t length, std::optional<uint16_t> typo_budget);

namespace alignment_iter {
// The typo-counting walk back from the start cell (row n, haystack position start_position)
// whose value is `score`, over the haystack that filled the matrices. Both variants call it
// once they have found the start. A haystack it accepts is matched only if it also holds
// the needle in order within the budget (rules/in_order_reading.hpp).
HaystackScore walk(const SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length, uint16_t score,
                   size_t start_position, uint16_t typo_budget);
// The same walk over byte_matrix, from the leftmost cell of row n that holds `score`.
HaystackScore walk_bytes(const SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length,
                         uint16_t score, uint16_t typo_budget);
}  // namespace alignment_iter

namespace greedy {
// One left-to-right pass for haystacks over rules::kMaxAlignedLength bytes; nullopt: no match.
std::optional<uint16_t> match_greedy(std::string_view needle, std::string_view haystack, const ScoreWeights& weights);
}  // namespace greedy

}  // namespace trovek::smith_waterman
