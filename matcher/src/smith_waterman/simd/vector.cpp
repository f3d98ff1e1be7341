// The vector scoring: the scalar variant's alignment, 16 haystack positions per operation.
// Named SmithWatermanMatcherVector after the unit it was first written for, it serves every
// vector unit the layer has (NEON, SSE, AVX2, and the plain fallback) and gives the scalar
// variant's matrices, score, verdict and walk for every input. The inner loops are the
// kernel chosen for the processor (vector_kernels.hpp); the rest is the same for all.
#include "simd/bounded_loads.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {

namespace {

// Shorter haystacks than this keep no history for the next dual scoring.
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

void vector_kernels::match_haystack_dual(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine,
                                         const uint8_t* a, size_t length_a, const uint8_t* b, size_t length_b,
                                         std::optional<uint16_t> typo_budget, const int32_t discard_at_most[2],
                                         HaystackScore scores[2], ScoringMemory* memory) {
  const auto aligned = [](size_t length) { return length >= 1 && length <= rules::kMaxAlignedLength; };
  // Together, the shorter haystack's lane idles while the longer one goes on, which still
  // costs fewer steps than the two one after the other.
  const bool together = kernel.best_in_bytes_dual != nullptr && discard_at_most[0] >= 0 && discard_at_most[1] >= 0 &&
                        engine.byte_cells_fit && aligned(length_a) && aligned(length_b);
  if (!together) {
    scores[0] = match_haystack(kernel, engine, a, length_a, typo_budget, discard_at_most[0], memory, false);
    scores[1] = match_haystack(kernel, engine, b, length_b, typo_budget, discard_at_most[1], memory, false);
    return;
  }
  const KernelTables tables = kernel_tables(engine);
  // Keeping b's blocks costs stores on every row, and looking for shared blocks costs reads,
  // repaid only by long haystacks that share blocks with the one before; a dual scoring that
  // keeps nothing leaves the memory of an earlier b.
  size_t resume[2] = {0, 0};
  bool keep = false;
  if (memory != nullptr) {
    if (memory->last != nullptr) {
      if (length_a > kMinKeptLength) resume[0] = simd::shared_whole_blocks(a, length_a, memory->last, memory->length);
      if (length_b > kMinKeptLength) resume[1] = simd::shared_whole_blocks(b, length_b, memory->last, memory->length);
    }
    keep = length_b > kMinKeptLength;
  }
  uint16_t best[2];
  kernel.best_in_bytes_dual(tables, a, length_a, resume[0], b, length_b, resume[1], keep, best);
  if (keep) *memory = {b, length_b};
  const uint8_t* haystacks[2] = {a, b};
  const size_t lengths[2] = {length_a, length_b};
  for (size_t k = 0; k < 2; ++k) {
    if (!typo_budget) {
      scores[k] = {true, best[k]};
    } else if (static_cast<int32_t>(best[k]) <= discard_at_most[k]) {
      scores[k] = {false, best[k]};
    } else {
      scores[k] = walk_in_bytes(kernel, engine, tables, haystacks[k], lengths[k], best[k], *typo_budget);
    }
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

void SmithWatermanMatcherVector::match_haystack_dual_unless_discarded(SmithWatermanMatcherInternal& engine,
                                                                      const uint8_t* a, size_t length_a,
                                                                      const uint8_t* b, size_t length_b,
                                                                      std::optional<uint16_t> typo_budget,
                                                                      const int32_t discard_at_most[2],
                                                                      HaystackScore scores[2], ScoringMemory* memory) {
  vector_kernels::match_haystack_dual(vector_kernels::selected(), engine, a, length_a, b, length_b, typo_budget,
                                      discard_at_most, scores, memory);
}

}  // namespace trovek::smith_waterman
