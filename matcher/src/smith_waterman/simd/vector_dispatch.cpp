// The choice of the vector scoring's kernel, made once per process at first use.
#include <cstdlib>
#include <string_view>

#include "simd/cpu_features.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman::vector_kernels {
namespace {

// The kernels this build holds, narrowest first. TROVEK_SIMD_X86_KERNELS is set where the
// build compiles the SSE4.1 copy and the AVX2 kernel; the SSE4.1 copy is left out when the
// baseline flags already reach SSE4.1 (it would be the same code).
struct Candidate {
  const VectorKernel* kernel;
  bool (*runs_here)();
};

bool always() { return true; }

constexpr Candidate kBuilt[] = {
    {&baseline::kKernel, always},
#if defined(TROVEK_SIMD_X86_KERNELS) && !defined(__SSE4_1__)
    {&sse41::kKernel, simd::runs_sse41},
#endif
#if defined(TROVEK_SIMD_X86_KERNELS)
    {&avx2::kKernel, simd::runs_avx2},
#endif
};
constexpr size_t kBuiltCount = sizeof kBuilt / sizeof kBuilt[0];

struct Supported {
  const VectorKernel* kernels[kBuiltCount];
  size_t count = 0;

  Supported() {
    for (const Candidate& c : kBuilt) {
      if (c.runs_here()) kernels[count++] = c.kernel;
    }
  }
};

const Supported& supported_kernels() {
  static const Supported kernels;
  return kernels;
}

// The widest supported kernel (each is faster than the ones before it), or the supported one
// TROVEK_SIMD names, for measuring one against another; an unknown or unsupported name is
// ignored.
const VectorKernel& choose() {
  const Supported& s = supported_kernels();
  if (const char* wanted = std::getenv("TROVEK_SIMD")) {
    for (size_t i = 0; i < s.count; ++i) {
      if (std::string_view(s.kernels[i]->name) == wanted) return *s.kernels[i];
    }
  }
  return *s.kernels[s.count - 1];
}

}  // namespace

std::span<const VectorKernel* const> supported() {
  const Supported& s = supported_kernels();
  return {s.kernels, s.count};
}

const VectorKernel& selected() {
  static const VectorKernel& kernel = choose();
  return kernel;
}

}  // namespace trovek::smith_waterman::vector_kernels
