// The implementations this build holds, and the choice among them, made once per process at
// first use.
#include "kernels/registry.hpp"

#include <cstdlib>
#include <string_view>

#include "simd/cpu_features.hpp"

namespace trovek::kernels {
namespace {

struct Built {
  const Implementation* implementation;
  bool (*runs_here)();
};

bool always() { return true; }

// Narrowest first. The plain one is built everywhere; the baseline one (sse2, neon) wherever
// the vector layer has a native back end; the wider x86-64 ones where the build compiles them
// (TROVEK_ISA_*), the SSE4.1 one left out when the baseline flags already reach SSE4.1 (it
// would be the same code). A build with TROVEK_SIMD_FALLBACK holds the plain one only.
constexpr Built kBuilt[] = {
    {&plain::kImplementation, always},
#if !defined(TROVEK_SIMD_FALLBACK) && defined(__x86_64__)
    {&sse2::kImplementation, always},
#endif
#if !defined(TROVEK_SIMD_FALLBACK) && defined(__aarch64__) && defined(__ARM_NEON) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    {&neon::kImplementation, always},
#endif
#if defined(TROVEK_ISA_SSE41) && !defined(__SSE4_1__)
    {&sse41::kImplementation, simd::runs_sse41},
#endif
#if defined(TROVEK_ISA_AVX2)
    {&avx2::kImplementation, simd::runs_avx2},
#endif
#if defined(TROVEK_ISA_AVX512)
    {&avx512::kImplementation, simd::runs_avx512},
#endif
};
constexpr size_t kBuiltCount = sizeof kBuilt / sizeof kBuilt[0];

struct Supported {
  const Implementation* implementations[kBuiltCount];
  const smith_waterman::VectorKernel* engines[kBuiltCount];
  size_t count = 0;

  Supported() {
    for (const Built& b : kBuilt) {
      if (!b.runs_here()) continue;
      implementations[count] = b.implementation;
      engines[count] = b.implementation->engine;
      ++count;
    }
  }
};

const Supported& supported_here() {
  static const Supported supported;
  return supported;
}

// The widest supported implementation (each is faster than the ones before it), or the
// supported one TROVEK_SIMD names, for measuring one against another; an unknown or
// unsupported name is ignored.
const Implementation& choose() {
  const Supported& s = supported_here();
  if (const char* wanted = std::getenv("TROVEK_SIMD")) {
    for (size_t i = 0; i < s.count; ++i) {
      if (std::string_view(s.engines[i]->name) == wanted) return *s.implementations[i];
    }
  }
  return *s.implementations[s.count - 1];
}

}  // namespace

std::span<const Implementation* const> supported() {
  const Supported& s = supported_here();
  return {s.implementations, s.count};
}

const Implementation& selected() {
  static const Implementation& implementation = choose();
  return implementation;
}

}  // namespace trovek::kernels

namespace trovek::smith_waterman::vector_kernels {

std::span<const VectorKernel* const> supported() {
  const auto& s = kernels::supported_here();
  return {s.engines, s.count};
}

const VectorKernel& selected() { return *kernels::selected().engine; }

}  // namespace trovek::smith_waterman::vector_kernels
