// A 128-bit implementation: the recurrence and the block kernels on the vector layer as this
// translation unit compiles it, and the prefilter's mask walk where the layer has a byte
// lookup. An instruction set's translation unit (src/isa/) defines TROVEK_IMPLEMENTATION, the
// namespace of its copies, and includes this once.
#pragma once

#include <utility>

#include "kernels/registry.hpp"
#include "simd/bounded_loads.hpp"
#include "simd/u16x16.hpp"

namespace trovek::smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION {
namespace {

// The recurrence over a lane type, then the layer's lane types, then the kernels on them.
#include "kernels/recurrence.hpp"

#include "kernels/lanes128.hpp"

#include "kernels/block_kernels.hpp"

// The alignment bound's lanes where the set has a lane type for them (kBoundLanes is null
// elsewhere).
#if defined(TROVEK_BOUND_LANES_NEON)
#include "kernels/neon_bound_lanes.hpp"
#include "kernels/bound_lanes_kernel.hpp"
constexpr kernels::BoundLanes kBoundLaneForm = bound_lanes<BoundLanesNeon>;
#else
constexpr kernels::BoundLanes kBoundLaneForm = nullptr;
#endif

#if defined(TROVEK_SIMD_HAS_LOOKUP)
#include "kernels/mask_walk.hpp"
constexpr prefilter::MaskWalk kMaskWalk = mask_walk;
#else
constexpr prefilter::MaskWalk kMaskWalk = nullptr;  // SSE2 has no byte lookup
#endif

// The instruction set of the vector layer in this copy.
#if defined(TROVEK_SIMD_NATIVE_IS_FALLBACK)
constexpr const char* kName = "fallback";
#elif defined(__ARM_NEON)
constexpr const char* kName = "neon";
#elif defined(__SSE4_1__)
constexpr const char* kName = "sse41";
#elif defined(__SSSE3__)
constexpr const char* kName = "ssse3";
#else
constexpr const char* kName = "sse2";
#endif

}  // namespace

extern const VectorKernel kKernel{kName, fill,    find_start, best_in_bytes, best_in_bytes_kept,
                                  nullptr, 0,       nullptr, nullptr,       fill_bytes};

}  // namespace trovek::smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION

namespace trovek::kernels::TROVEK_IMPLEMENTATION {
extern const Implementation kImplementation{&smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION::kKernel,
                                            smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION::kMaskWalk,
                                            prefilter::pair_masks::kMaxLength,
                                            smith_waterman::vector_kernels::TROVEK_IMPLEMENTATION::kBoundLaneForm};
}  // namespace trovek::kernels::TROVEK_IMPLEMENTATION
