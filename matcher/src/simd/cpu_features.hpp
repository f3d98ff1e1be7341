// What the x86-64 processor this process runs on can do beyond SSE2, for the code compiled
// more than once with wider instructions (the scoring kernels, the prefilter's mask walk).
//
// Read from CPUID and XGETBV directly rather than through __builtin_cpu_supports: that
// builtin needs the compiler runtime's __cpu_model, which GCC's libgcc has but the
// libc++-based toolchain of the prebuilt binaries (cmake/zig.cmake) does not.
#pragma once

#if defined(__x86_64__)

#include <cpuid.h>

namespace trovek::simd {

namespace cpuid_bits {
// CPUID leaf 1, ECX.
inline constexpr unsigned kSsse3 = 1u << 9;
inline constexpr unsigned kSse41 = 1u << 19;
inline constexpr unsigned kOsXsave = 1u << 27;
inline constexpr unsigned kAvx = 1u << 28;
// CPUID leaf 7 sub-leaf 0, EBX.
inline constexpr unsigned kAvx2 = 1u << 5;
// XCR0: the operating system saves the SSE and the upper AVX halves of the registers.
inline constexpr unsigned long long kXcr0SseAvx = 0x6;
}  // namespace cpuid_bits

inline unsigned cpuid1_ecx() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) ? ecx : 0;
}

inline bool runs_sse41() {
  const unsigned ecx = cpuid1_ecx();
  return (ecx & cpuid_bits::kSsse3) && (ecx & cpuid_bits::kSse41);
}

// The check also requires the operating system to save the 256-bit registers.
inline bool runs_avx2() {
  const unsigned ecx = cpuid1_ecx();
  if (!(ecx & cpuid_bits::kOsXsave) || !(ecx & cpuid_bits::kAvx)) return false;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const unsigned long long xcr0 = (static_cast<unsigned long long>(xcr0_high) << 32) | xcr0_low;
  if ((xcr0 & cpuid_bits::kXcr0SseAvx) != cpuid_bits::kXcr0SseAvx) return false;
  unsigned eax = 0, ebx = 0, ecx7 = 0, edx = 0;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx7, &edx) && (ebx & cpuid_bits::kAvx2);
}

}  // namespace trovek::simd

#endif
