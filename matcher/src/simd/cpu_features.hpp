// What the x86-64 processor this process runs on can do beyond SSE2, for the code compiled
// more than once with wider instructions (the scoring kernels, the prefilter's mask walk).
#pragma once

#if defined(__x86_64__)

namespace trovek::simd {

inline bool runs_sse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

// The check also requires the operating system to save the 256-bit registers.
inline bool runs_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace trovek::simd

#endif
