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
inline constexpr unsigned kAvx512F = 1u << 16;
inline constexpr unsigned kAvx512BW = 1u << 30;
inline constexpr unsigned kAvx512VL = 1u << 31;
// XCR0: the operating system saves the SSE and the upper AVX halves of the registers, and
// for AVX-512 also the opmask registers, the upper halves of zmm0-15 and all of zmm16-31.
inline constexpr unsigned long long kXcr0SseAvx = 0x6;
inline constexpr unsigned long long kXcr0Avx512 = 0xE6;
}  // namespace cpuid_bits

inline unsigned cpuid1_ecx() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) ? ecx : 0;
}

inline bool runs_sse41() {
  const unsigned ecx = cpuid1_ecx();
  return (ecx & cpuid_bits::kSsse3) && (ecx & cpuid_bits::kSse41);
}

// The registers the operating system saves on a switch (XCR0), or none where it saves none
// with XSAVE.
inline unsigned long long saved_register_state() {
  const unsigned ecx = cpuid1_ecx();
  if (!(ecx & cpuid_bits::kOsXsave) || !(ecx & cpuid_bits::kAvx)) return 0;
  unsigned xcr0_low = 0, xcr0_high = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  return (static_cast<unsigned long long>(xcr0_high) << 32) | xcr0_low;
}

inline unsigned cpuid7_ebx() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) ? ebx : 0;
}

// The check also requires the operating system to save the 256-bit registers.
inline bool runs_avx2() {
  if ((saved_register_state() & cpuid_bits::kXcr0SseAvx) != cpuid_bits::kXcr0SseAvx) return false;
  return (cpuid7_ebx() & cpuid_bits::kAvx2) != 0;
}

// AVX-512 F, BW (byte and 16-bit lanes) and VL (their 128- and 256-bit forms), with the
// opmask and 512-bit register state saved.
inline bool runs_avx512() {
  if ((saved_register_state() & cpuid_bits::kXcr0Avx512) != cpuid_bits::kXcr0Avx512) return false;
  constexpr unsigned kWanted = cpuid_bits::kAvx2 | cpuid_bits::kAvx512F | cpuid_bits::kAvx512BW | cpuid_bits::kAvx512VL;
  return (cpuid7_ebx() & kWanted) == kWanted;
}

}  // namespace trovek::simd

#endif
