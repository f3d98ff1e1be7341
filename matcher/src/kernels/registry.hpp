// The registry of implementations: one per instruction set the build holds, each the vector
// scoring's kernel and the prefilter's mask walk compiled for that set (src/isa/<name>.cpp).
// A process picks one at first use, the widest one the processor runs, unless the environment
// variable TROVEK_SIMD names another supported one (plain "fallback"; on x86-64 sse2, sse41,
// avx2, avx512; on AArch64 neon). The choice serves the engine and the prefilter alike; every
// implementation gives the same cells, scores and verdicts as the scalar references.
//
// Each implementation's code uses nothing but the vector layer, intrinsics and plain pointers,
// so that no function compiled with wider instructions is shared with the rest of the library
// (a CTest check, tests/vector_kernel_symbols.cmake, looks at the objects' symbols).
#pragma once

#include <span>

#include "kernels/bound_lanes.hpp"
#include "prefilter/pair_masks.hpp"
#include "prefilter/prefilter.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::kernels {

struct Implementation {
  const smith_waterman::VectorKernel* engine;  // its name is the implementation's
  prefilter::MaskWalk mask_walk;               // null where the set has no byte lookup (SSE2)
  size_t mask_walk_max_length;                 // the longest haystack the walk takes
  BoundLanes bound_lanes;                      // null where the set has no lane form of the alignment bound
};

// Every implementation of this build that the processor runs, narrowest first.
std::span<const Implementation* const> supported();

// The implementation this process uses, chosen once.
const Implementation& selected();

// Each instruction set's translation unit defines its own (those the build holds).
namespace plain {
extern const Implementation kImplementation;
}
namespace sse2 {
extern const Implementation kImplementation;
}
namespace sse41 {
extern const Implementation kImplementation;
}
namespace avx2 {
extern const Implementation kImplementation;
}
namespace avx512 {
extern const Implementation kImplementation;
}
namespace neon {
extern const Implementation kImplementation;
}

}  // namespace trovek::kernels
