// The AVX2 implementation: the AVX2 kernels (kernels/avx2_kernels.hpp), the alignment bound of
// 32 haystacks at once (kernels/avx2_bound_lanes.hpp) and the 128-bit mask walk. CMake compiles this file with -mavx2 and TROVEK_ISA_AVX2.
#if defined(TROVEK_ISA_AVX2)

#include <utility>

#define TROVEK_IMPLEMENTATION avx2
#include "kernels/avx2_kernels.hpp"

namespace trovek::smith_waterman::vector_kernels::avx2 {
namespace {

#include "kernels/lane_transpose.hpp"
#include "kernels/avx2_bound_lanes.hpp"
#include "kernels/bound_lanes_kernel.hpp"

}  // namespace

// One block has no neighbour to share a register with, and one row gains nothing from the skew (two steps
// for two blocks): there the SSE4.1 kernel, which every AVX2 processor runs, is faster.
extern const VectorKernel kKernel{"avx2",
                                  fill,
                                  find_start,
                                  best_in_bytes,
                                  nullptr,
                                  best_in_bytes_group<ByteLanes>,
                                  ByteLanes::kHaystacks,
                                  nullptr,
                                  &sse41::kKernel,
                                  fill_bytes};

}  // namespace trovek::smith_waterman::vector_kernels::avx2

namespace trovek::kernels::avx2 {
extern const Implementation kImplementation{&smith_waterman::vector_kernels::avx2::kKernel,
                                            smith_waterman::vector_kernels::avx2::mask_walk,
                                            prefilter::pair_masks::kMaxLength,
                                            smith_waterman::vector_kernels::avx2::bound_lanes<
                                                smith_waterman::vector_kernels::avx2::BoundLanes256>};
}  // namespace trovek::kernels::avx2

#endif  // TROVEK_ISA_AVX2
