// x86-64's baseline implementation: the 128-bit kernels with the build's baseline flags
// (SSE2; more where the compiler is told the target has more). No mask walk: SSE2 has no byte
// lookup.
#if defined(__x86_64__) && !defined(TROVEK_SIMD_FALLBACK)
#define TROVEK_IMPLEMENTATION sse2
#include "kernels/implementation_128.hpp"
#endif
