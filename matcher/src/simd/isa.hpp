// The instruction set the current translation unit is compiled for, as a namespace name
// (the plain fallback where TROVEK_SIMD_FALLBACK asks for it, whatever the flags).
//
// The vector scoring is compiled several times, with different -m flags (see
// smith_waterman/simd/vector_kernels.hpp). The layer's functions are inline, so each of those
// translation units holds its own copy of, say, max_u16; if the copies had the same name the
// linker would keep any one of them, and an SSE2-only process could end up running an AVX2
// copy. Every inline function of the layer therefore lives in an inline namespace named by
// this macro: the copies get different symbols, and code still names them as before.
#pragma once

#if defined(TROVEK_SIMD_FALLBACK)
#define TROVEK_SIMD_ISA compiled_for_plain
#elif defined(__AVX512BW__)
#define TROVEK_SIMD_ISA compiled_for_avx512
#elif defined(__AVX2__)
#define TROVEK_SIMD_ISA compiled_for_avx2
#elif defined(__AVX__)
#define TROVEK_SIMD_ISA compiled_for_avx
#elif defined(__SSE4_1__)
#define TROVEK_SIMD_ISA compiled_for_sse41
#elif defined(__SSSE3__)
#define TROVEK_SIMD_ISA compiled_for_ssse3
#elif defined(__SSE2__)
#define TROVEK_SIMD_ISA compiled_for_sse2
#elif defined(__ARM_NEON)
#define TROVEK_SIMD_ISA compiled_for_neon
#else
#define TROVEK_SIMD_ISA compiled_for_plain
#endif
