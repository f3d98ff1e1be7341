// The SSE4.1 implementation: the 128-bit kernels and the mask walk with SSSE3 and SSE4.1
// (CMake compiles this file with -msse4.1 and TROVEK_ISA_SSE41).
#if defined(TROVEK_ISA_SSE41)
#define TROVEK_IMPLEMENTATION sse41
#include "kernels/implementation_128.hpp"
#endif
