// The processor checks read CPUID themselves; GCC's runtime answers the same questions, and
// both must agree on every machine the tests run on.
#include "simd/cpu_features.hpp"

#include <gtest/gtest.h>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)

TEST(CpuFeatures, AgreeWithTheCompilerRuntime) {
  __builtin_cpu_init();
  EXPECT_EQ(trovek::simd::runs_sse41(), __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"));
  EXPECT_EQ(trovek::simd::runs_avx2(), static_cast<bool>(__builtin_cpu_supports("avx2")));
}

#endif
