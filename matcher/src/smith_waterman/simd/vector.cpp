// The vector scoring: the scalar variant's alignment, 16 haystack positions per operation.
// Named SmithWatermanMatcherNEON after the unit it was first written for, it serves every
// vector unit the layer has (NEON, SSE, AVX2, and the plain fallback) and gives the scalar
// variant's matrices, score, verdict and walk for every input. The inner loops are the
// kernel chosen for the processor (vector_kernels.hpp); the rest is the same for all.
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {

HaystackScore vector_kernels::match_haystack(const VectorKernel& kernel,
                                             SmithWatermanMatcherInternal& engine,
                                             const uint8_t* haystack, size_t length,
                                             std::optional<uint16_t> typo_budget,
                                             int32_t discard_at_most) {
  if (auto answer = answer_without_alignment(engine, haystack, length, typo_budget)) return *answer;
  const size_t n = engine.needle_splats.size();
  const size_t blocks = (length + kLanes - 1) / kLanes;
  engine.used_width = blocks + 1;

  const VectorKernel& chosen =
      kernel.short_inputs != nullptr && (blocks == 1 || n == 1) ? *kernel.short_inputs : kernel;
  const KernelTables tables{engine.needle_splats.data(), n,
                            engine.score_matrix.cells.data(), engine.match_matrix.cells.data(),
                            engine.score_matrix.width, &engine.weights,
                            engine.byte_cells.data(), engine.byte_flags.data(), engine.skewed_splats.data()};
  // A caller that drops low scores needs the matrices only for the walk of a score it keeps:
  // the score comes first from byte cells, where they fit.
  if (discard_at_most >= 0 && engine.byte_cells_fit) {
    const uint16_t score = chosen.best_in_bytes(tables, haystack, length);
    if (!typo_budget) return {true, score};
    if (static_cast<int32_t>(score) <= discard_at_most) return {false, score};
  }
  const uint16_t score = chosen.fill(tables, haystack, length);
  if (!typo_budget) return {true, score};
  // The walk only decides whether a match counts; for a discarded score it does not matter.
  if (static_cast<int32_t>(score) <= discard_at_most) return {false, score};
  return alignment_iter::walk(engine, score, chosen.find_start(tables, blocks, score), *typo_budget);
}

HaystackScore SmithWatermanMatcherNEON::match_haystack(SmithWatermanMatcherInternal& engine,
                                                       const uint8_t* haystack, size_t length,
                                                       std::optional<uint16_t> typo_budget) {
  return vector_kernels::match_haystack(vector_kernels::selected(), engine, haystack, length,
                                        typo_budget);
}

HaystackScore SmithWatermanMatcherNEON::match_haystack_unless_discarded(
    SmithWatermanMatcherInternal& engine, const uint8_t* haystack, size_t length,
    std::optional<uint16_t> typo_budget, int32_t discard_at_most) {
  return vector_kernels::match_haystack(vector_kernels::selected(), engine, haystack, length,
                                        typo_budget, discard_at_most);
}

}  // namespace trovek::smith_waterman
