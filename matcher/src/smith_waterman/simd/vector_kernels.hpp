// The kernels of the vector scoring: what each reads and writes of the engine's state, and
// the forms an implementation may have. The kernels are written once (src/kernels/) and
// compiled once per instruction set (src/isa/); the registry (kernels/registry.hpp) holds them
// and picks the one a process runs. Every kernel gives the same matrices and results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {

// What a kernel reads and writes of the engine's state.
struct KernelTables {
  const NeedleSplat* needle_splats;
  size_t needle_len;
  Simd256* scores;  // score_matrix.cells
  Simd256* flags;   // match_matrix.cells
  size_t width;     // cells per matrix row
  const ScoreWeights* weights;
  const ByteWeights* byte_weights;
  Simd128* byte_cells;  // rows 0..n, for best_in_bytes
  Simd128* byte_surcharges;
  const Simd128* skewed_splats;
  Simd128* block_history;  // (kMaxBlocks + 1) blocks of block_history_stride(n)
  Simd128* byte_matrix;    // kMaxBlocks blocks of byte_matrix_stride(n), for fill_bytes
};

// The tables of an engine's state.
inline KernelTables kernel_tables(SmithWatermanMatcherInternal& engine) {
  return {engine.needle_splats.data(),
          engine.needle_splats.size(),
          engine.score_matrix.cells.data(),
          engine.match_matrix.cells.data(),
          engine.score_matrix.width,
          &engine.weights,
          &engine.byte_weights,
          engine.byte_cells.data(),
          engine.byte_surcharges.data(),
          engine.skewed_splats.data(),
          engine.block_history.data(),
          engine.byte_matrix.data()};
}

// A haystack of a group scoring, and the block it starts at.
struct GroupedHaystack {
  const uint8_t* bytes;
  size_t length;
  size_t resume;
};

struct VectorKernel {
  const char* name;
  // Fills rows 1..n of columns 1..blocks of both matrices (1 <= length <= 512) and returns the
  // best cell of row n.
  uint16_t (*fill)(const KernelTables& tables, const uint8_t* haystack, size_t length);
  // Haystack position of the leftmost cell of row n that holds score.
  size_t (*find_start)(const KernelTables& tables, size_t blocks, uint16_t score);
  // fill()'s answer from 8-bit cells, leaving the matrices alone, where
  // cells_fit_in_bytes(weights, needle_len): twice the lanes per operation.
  uint16_t (*best_in_bytes)(const KernelTables& tables, const uint8_t* haystack, size_t length);
  // The same, starting at block `resume` from the state that tables.block_history holds for
  // the block before (0: from the start), and leaving there the state after each block (null
  // where the kernel has no such form).
  uint16_t (*best_in_bytes_kept)(const KernelTables& tables, const uint8_t* haystack, size_t length, size_t resume);
  // best_in_bytes of group_size haystacks at once, into best[0..group_size) (null where the
  // kernel has no such form); a haystack of length 0 fills a slot no haystack needs. Each
  // haystack starts at block `resume` of its own, from the state that tables.block_history
  // holds for the block before (0: from the start); with `keep_history`, the state after each
  // block of the last haystack goes there.
  void (*best_in_bytes_group)(const KernelTables& tables, const GroupedHaystack* haystacks, bool keep_history,
                              uint16_t* best);
  size_t group_size;  // at most kMaxGroup
  // The kernel that scores groups of two faster, if not this one.
  const VectorKernel* pairs;
  // The kernel that scores one-block haystacks and one-byte needles faster, if not this one.
  const VectorKernel* short_inputs;
  // best_in_bytes that also leaves every block's rows of cells and flags in
  // tables.byte_matrix, for the walk.
  uint16_t (*fill_bytes)(const KernelTables& tables, const uint8_t* haystack, size_t length);
};

namespace vector_kernels {

// Every kernel of this build that the processor runs, narrowest first, and the one this
// process uses: the engines of kernels::supported() and kernels::selected().
std::span<const VectorKernel* const> supported();
const VectorKernel& selected();

// The vector scoring of SmithWatermanMatcherVector on a given kernel (tests and benchmarks
// hold each kernel to the scalar variant with it). `discard_at_most`: see
// SmithWatermanMatcherVector.
// Without `leaves_matrices` the call need not leave its cells in the 16-bit matrices.
HaystackScore match_haystack(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                             size_t length, std::optional<uint16_t> typo_budget, int32_t discard_at_most = -1,
                             ScoringMemory* memory = nullptr, bool leaves_matrices = true);

// The same for `count` haystacks (at most kMaxGroup) into scores[0..count), scored
// kernel.group_size at a time where the kernel can (see
// SmithWatermanMatcherVector::match_group_unless_discarded).
void match_group(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine, const HaystackBytes* haystacks,
                 size_t count, std::optional<uint16_t> typo_budget, const int32_t* discard_at_most,
                 HaystackScore* scores, ScoringMemory* memory = nullptr);

// Each instruction set's translation unit (src/isa/) defines its own, where the build holds it.
namespace plain {
extern const VectorKernel kKernel;
}
namespace sse2 {
extern const VectorKernel kKernel;
}
namespace sse41 {
extern const VectorKernel kKernel;
}
namespace avx2 {
extern const VectorKernel kKernel;
}
namespace avx512 {
extern const VectorKernel kKernel;
}
namespace neon {
extern const VectorKernel kKernel;
}

}  // namespace vector_kernels
}  // namespace trovek::smith_waterman
