// The vector scoring: the scalar variant's alignment, 16 haystack positions per operation.
// Named SmithWatermanMatcherVector after the unit it was first written for, it serves every
// vector unit the layer has (NEON, SSE, AVX2, and the plain fallback) and gives the scalar
// variant's matrices, score, verdict and walk for every input. The inner loops are the
// kernel chosen for the processor (vector_kernels.hpp); the rest is the same for all.
#include <algorithm>

#include "simd/bounded_loads.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {

namespace {

// Shorter haystacks than this keep no history for the next group scoring.
constexpr size_t kMinKeptLength = 2 * kLanes;

// The walk of a score kept from byte cells, on byte matrices: half the work of the 16-bit ones.
HaystackScore walk_in_bytes(const VectorKernel& kernel, const SmithWatermanMatcherInternal& engine,
                            const KernelTables& tables, const uint8_t* haystack, size_t length, uint16_t score,
                            uint16_t typo_budget) {
  const size_t blocks = (length + kLanes - 1) / kLanes;
  const VectorKernel& chosen =
      kernel.short_inputs != nullptr && (blocks == 1 || tables.needle_len == 1) ? *kernel.short_inputs : kernel;
  chosen.fill_bytes(tables, haystack, length);
  return alignment_iter::walk_bytes(engine, haystack, length, score, typo_budget);
}

}  // namespace

HaystackScore vector_kernels::match_haystack(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine,
                                             const uint8_t* haystack, size_t length,
                                             std::optional<uint16_t> typo_budget, int32_t discard_at_most,
                                             ScoringMemory* memory, bool leaves_matrices) {
  if (auto answer = answer_without_alignment(engine, haystack, length, typo_budget)) return *answer;
  const size_t n = engine.needle_splats.size();
  const size_t blocks = (length + kLanes - 1) / kLanes;
  engine.used_width = blocks + 1;

  const VectorKernel& chosen =
      kernel.short_inputs != nullptr && (blocks == 1 || n == 1) ? *kernel.short_inputs : kernel;
  const KernelTables tables = kernel_tables(engine);
  // A caller that drops low scores, or reads no matrices, needs them only for the walk of a
  // score it keeps: where cells fit in bytes, the score comes first from byte cells, and the
  // walk runs on byte matrices.
  if (engine.byte_cells_fit && (discard_at_most >= 0 || !leaves_matrices)) {
    // Nothing to drop: every aligned score is walked, so the byte matrices give the score too.
    if (discard_at_most < 0 && typo_budget) {
      const uint16_t score = chosen.fill_bytes(tables, haystack, length);
      return alignment_iter::walk_bytes(engine, haystack, length, score, *typo_budget);
    }
    uint16_t score;
    if (memory != nullptr && chosen.best_in_bytes_kept != nullptr && length > kMinKeptLength) {
      const size_t resume =
          memory->last == nullptr ? 0 : simd::shared_whole_blocks(haystack, length, memory->last, memory->length);
      score = chosen.best_in_bytes_kept(tables, haystack, length, resume);
      *memory = {haystack, length};
    } else {
      score = chosen.best_in_bytes(tables, haystack, length);
    }
    if (!typo_budget) return {true, score};
    if (static_cast<int32_t>(score) <= discard_at_most) return {false, score};
    return walk_in_bytes(kernel, engine, tables, haystack, length, score, *typo_budget);
  }
  const uint16_t score = chosen.fill(tables, haystack, length);
  if (!typo_budget) return {true, score};
  // The walk only decides whether a match counts; for a discarded score it does not matter.
  if (static_cast<int32_t>(score) <= discard_at_most) return {false, score};
  return alignment_iter::walk(engine, haystack, length, score, chosen.find_start(tables, blocks, score), *typo_budget);
}

namespace {

// Two to kernel.group_size haystacks in one pass of the group kernel. The first slots stay
// empty where fewer come, so that the last haystack takes the top lane, whose blocks the
// kernel keeps.
void score_together(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine, const HaystackBytes* haystacks,
                    size_t count, std::optional<uint16_t> typo_budget, const int32_t* discard_at_most,
                    HaystackScore* scores, ScoringMemory* memory) {
  const KernelTables tables = kernel_tables(engine);
  const size_t empty = kernel.group_size - count;
  GroupedHaystack group[kMaxGroup];
  for (size_t slot = 0; slot < empty; ++slot) group[slot] = {haystacks[0].bytes, 0, 0};
  // Keeping the last one's blocks costs stores on every row, and looking for shared blocks
  // costs reads, repaid only by long haystacks that share blocks with the one before; a group
  // scoring that keeps nothing leaves the memory of an earlier one.
  const HaystackBytes& last = haystacks[count - 1];
  const bool keep = memory != nullptr && last.length > kMinKeptLength;
  for (size_t k = 0; k < count; ++k) {
    const HaystackBytes& h = haystacks[k];
    const bool resumes = memory != nullptr && memory->last != nullptr && h.length > kMinKeptLength;
    group[empty + k] = {h.bytes, h.length,
                        resumes ? simd::shared_whole_blocks(h.bytes, h.length, memory->last, memory->length) : 0};
  }
  uint16_t best[kMaxGroup];
  kernel.best_in_bytes_group(tables, group, keep, best);
  if (keep) *memory = {last.bytes, last.length};
  for (size_t k = 0; k < count; ++k) {
    const uint16_t score = best[empty + k];
    if (!typo_budget) {
      scores[k] = {true, score};
    } else if (static_cast<int32_t>(score) <= discard_at_most[k]) {
      scores[k] = {false, score};
    } else {
      scores[k] = walk_in_bytes(kernel, engine, tables, haystacks[k].bytes, haystacks[k].length, score, *typo_budget);
    }
  }
}

}  // namespace

void vector_kernels::match_group(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine,
                                 const HaystackBytes* haystacks, size_t count, std::optional<uint16_t> typo_budget,
                                 const int32_t* discard_at_most, HaystackScore* scores, ScoringMemory* memory) {
  const auto aligned = [](size_t length) { return length >= 1 && length <= rules::kMaxAlignedLength; };
  // Together, the shorter haystacks' lanes idle while the longest goes on, which still costs
  // fewer steps than one after the other.
  bool together = kernel.best_in_bytes_group != nullptr && engine.byte_cells_fit;
  for (size_t k = 0; k < count; ++k) together = together && discard_at_most[k] >= 0 && aligned(haystacks[k].length);
  for (size_t first = 0; first < count;) {
    const size_t size = together ? std::min(kernel.group_size, count - first) : 1;
    if (size >= 2) {
      const VectorKernel& chosen = size == 2 && kernel.pairs != nullptr ? *kernel.pairs : kernel;
      score_together(chosen, engine, haystacks + first, size, typo_budget, discard_at_most + first, scores + first,
                     memory);
    } else {
      scores[first] = match_haystack(kernel, engine, haystacks[first].bytes, haystacks[first].length, typo_budget,
                                     discard_at_most[first], memory, false);
    }
    first += size;
  }
}

HaystackScore SmithWatermanMatcherVector::match_haystack(SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                                                         size_t length, std::optional<uint16_t> typo_budget) {
  return vector_kernels::match_haystack(vector_kernels::selected(), engine, haystack, length, typo_budget);
}

HaystackScore SmithWatermanMatcherVector::match_haystack_unless_discarded(SmithWatermanMatcherInternal& engine,
                                                                          const uint8_t* haystack, size_t length,
                                                                          std::optional<uint16_t> typo_budget,
                                                                          int32_t discard_at_most,
                                                                          ScoringMemory* memory) {
  return vector_kernels::match_haystack(vector_kernels::selected(), engine, haystack, length, typo_budget,
                                        discard_at_most, memory, false);
}

void SmithWatermanMatcherVector::match_group_unless_discarded(SmithWatermanMatcherInternal& engine,
                                                              const HaystackBytes* haystacks, size_t count,
                                                              std::optional<uint16_t> typo_budget,
                                                              const int32_t* discard_at_most, HaystackScore* scores,
                                                              ScoringMemory* memory) {
  vector_kernels::match_group(vector_kernels::selected(), engine, haystacks, count, typo_budget, discard_at_most,
                              scores, memory);
}

size_t SmithWatermanMatcherVector::group_size() {
  const VectorKernel& kernel = vector_kernels::selected();
  return kernel.best_in_bytes_group != nullptr ? kernel.group_size : 1;
}

}  // namespace trovek::smith_waterman
