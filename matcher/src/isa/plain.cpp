// The plain implementation: the 128-bit kernels on the vector layer's fallback, 16-element
// arrays in plain code. Built everywhere, so that TROVEK_SIMD=fallback can run it and the
// tests hold it to the scalar reference like the others.
#ifndef TROVEK_SIMD_FALLBACK
#define TROVEK_SIMD_FALLBACK
#endif
#define TROVEK_IMPLEMENTATION plain
#include "kernels/implementation_128.hpp"
