// AArch64's baseline implementation: the 128-bit kernels, the mask walk and the alignment
// bound's lanes (kernels/neon_bound_lanes.hpp) on Advanced SIMD.
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    !defined(TROVEK_SIMD_FALLBACK)
#define TROVEK_IMPLEMENTATION neon
#define TROVEK_BOUND_LANES_NEON 1
#include "kernels/implementation_128.hpp"
#endif
