// Alignment cells per second of every vector scoring kernel this processor runs (sse2,
// sse41, avx2 on x86-64; neon or fallback elsewhere) and of the scalar variant, on the same
// needles and haystacks, for haystacks of 8 to 512 bytes and needles of 1 to 16 bytes.
// Cells are needle bytes x haystack bytes. Scoring/vector is the kernel the process chooses.
// Compare e.g.
//   --benchmark_filter='Scoring/[^/]+/64/4/' --benchmark_enable_random_interleaving=true
// On a loaded machine timings of separate benchmarks drift; Kernels/H/N runs the scalar variant
// and every kernel in turn, one pass over the haystacks each, and reports each one's best pass
// (cells/s) and the ratios between them, so that the ratios come from the same moments:
//   --benchmark_filter='Kernels/64/4/'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {
namespace {

constexpr size_t kHaystacks = 64;

// Identifier-like text: lower-case runs, capitals, underscores, digits and separators.
std::string identifier_text(std::mt19937& rng, size_t length) {
  static const std::string alphabet =
      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzeeaaiioonnrrsstt"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ____0123456789-./";
  std::string text(length, ' ');
  for (char& c : text) c = alphabet[rng() % alphabet.size()];
  return text;
}

struct Inputs {
  std::string needle;
  std::vector<std::string> haystacks;
};

// The same inputs for both variants: the seed depends on the lengths only.
Inputs make_inputs(size_t haystack_length, size_t needle_length) {
  std::mt19937 rng(static_cast<uint32_t>(haystack_length * 131 + needle_length));
  Inputs in;
  for (size_t i = 0; i < needle_length; ++i) in.needle += "abcdefghijklmnopqrstuvwxyz"[rng() % 26];
  for (size_t i = 0; i < kHaystacks; ++i) in.haystacks.push_back(identifier_text(rng, haystack_length));
  return in;
}

template <class Score>
void BM_Scoring(benchmark::State& state, Score score_haystack) {
  const auto haystack_length = static_cast<size_t>(state.range(0));
  const auto needle_length = static_cast<size_t>(state.range(1));
  const Inputs in = make_inputs(haystack_length, needle_length);
  auto engine = SmithWatermanMatcherInternal::create(in.needle, kDefaultWeights);
  for (auto _ : state) {
    for (const std::string& haystack : in.haystacks) {
      const HaystackScore score =
          score_haystack(engine, reinterpret_cast<const uint8_t*>(haystack.data()), haystack.size(), std::nullopt);
      benchmark::DoNotOptimize(score);
    }
  }
  const double cells_per_iteration = double(kHaystacks * haystack_length * needle_length);
  state.counters["cells"] =
      benchmark::Counter(cells_per_iteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Kernels(benchmark::State& state) {
  const auto haystack_length = static_cast<size_t>(state.range(0));
  const auto needle_length = static_cast<size_t>(state.range(1));
  const Inputs in = make_inputs(haystack_length, needle_length);
  auto engine = SmithWatermanMatcherInternal::create(in.needle, kDefaultWeights);
  // The scalar variant (nullptr), then the kernels, narrowest first.
  std::vector<const VectorKernel*> contestants{nullptr};
  for (const VectorKernel* kernel : vector_kernels::supported()) contestants.push_back(kernel);
  std::vector<double> best(contestants.size(), 1e300);  // seconds per pass
  size_t turn = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < contestants.size(); ++i) {
      const size_t c = (i + turn) % contestants.size();  // each one first in turn
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& haystack : in.haystacks) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(haystack.data());
        benchmark::DoNotOptimize(
            contestants[c] == nullptr
                ? SmithWatermanMatcherScalar::match_haystack(engine, bytes, haystack.size(), std::nullopt)
                : vector_kernels::match_haystack(*contestants[c], engine, bytes, haystack.size(), std::nullopt));
      }
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best[c] = std::min(best[c], took.count());
    }
    ++turn;
  }
  // Cells/s of each; each kernel against the one before it, and the widest against scalar.
  const double cells = double(kHaystacks * haystack_length * needle_length);
  auto name = [&](size_t c) { return std::string(contestants[c] ? contestants[c]->name : "scalar"); };
  for (size_t c = 0; c < contestants.size(); ++c) {
    state.counters[name(c)] = cells / best[c];
    if (c >= 2) state.counters[name(c) + "/" + name(c - 1)] = best[c - 1] / best[c];
  }
  const size_t widest = contestants.size() - 1;
  state.counters[name(widest) + "/scalar"] = best[0] / best[widest];
}

void lengths(benchmark::internal::Benchmark* b) {
  for (int64_t haystack : {8, 16, 32, 64, 128, 256, 512}) {
    for (int64_t needle = 1; needle <= 16; ++needle) b->Args({haystack, needle});
  }
  b->MinTime(0.1);
}

bool register_benchmarks() {
  for (const VectorKernel* kernel : vector_kernels::supported()) {
    benchmark::RegisterBenchmark((std::string("Scoring/") + kernel->name).c_str(), [kernel](benchmark::State& state) {
      BM_Scoring(state, [kernel](auto&&... args) { return vector_kernels::match_haystack(*kernel, args...); });
    })->Apply(lengths);
  }
  // Longer: each iteration holds one pass of every contestant, and the best pass is kept.
  benchmark::RegisterBenchmark("Kernels", BM_Kernels)->Apply(lengths)->MinTime(0.5);
  benchmark::RegisterBenchmark("Scoring/vector", [](benchmark::State& state) {
    BM_Scoring(state, SmithWatermanMatcherVector::match_haystack);
  })->Apply(lengths);
  benchmark::RegisterBenchmark("Scoring/scalar", [](benchmark::State& state) {
    BM_Scoring(state, SmithWatermanMatcherScalar::match_haystack);
  })->Apply(lengths);
  return true;
}

const bool kRegistered = register_benchmarks();

}  // namespace
}  // namespace trovek::smith_waterman
