// AArch64's baseline implementation: the 128-bit kernels and the mask walk on Advanced SIMD.
#if defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    !defined(TROVEK_SIMD_FALLBACK)
#define TROVEK_IMPLEMENTATION neon
#include "kernels/implementation_128.hpp"
#endif
