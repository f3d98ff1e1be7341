// Alignment cells per second of every vector scoring kernel this processor runs (sse2,
// sse41, avx2 on x86-64; neon or fallback elsewhere) and of the scalar variant, on the same
// needles and haystacks, for haystacks of 8 to 512 bytes and needles of 1 to 16 bytes.
// Cells are needle bytes x haystack bytes. Scoring/vector is the kernel the process chooses.
// Compare e.g.
//   --benchmark_filter='Scoring/[^/]+/64/4/' --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {
namespace {

constexpr ScoreWeights kQueryWeights{12, 6, 5, 1, 12, 4, 4, 8, 4};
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
  auto engine = SmithWatermanMatcherInternal::create(in.needle, kQueryWeights);
  for (auto _ : state) {
    for (const std::string& haystack : in.haystacks) {
      const HaystackScore score = score_haystack(
          engine, reinterpret_cast<const uint8_t*>(haystack.data()), haystack.size(), std::nullopt);
      benchmark::DoNotOptimize(score);
    }
  }
  const double cells_per_iteration = double(kHaystacks * haystack_length * needle_length);
  state.counters["cells"] = benchmark::Counter(cells_per_iteration * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void lengths(benchmark::internal::Benchmark* b) {
  for (int64_t haystack : {8, 16, 32, 64, 128, 256, 512}) {
    for (int64_t needle = 1; needle <= 16; ++needle) b->Args({haystack, needle});
  }
  b->MinTime(0.1);
}

bool register_benchmarks() {
  for (const VectorKernel* kernel : vector_kernels::supported()) {
    benchmark::RegisterBenchmark((std::string("Scoring/") + kernel->name).c_str(),
                                 [kernel](benchmark::State& state) {
                                   BM_Scoring(state, [kernel](auto&&... args) {
                                     return vector_kernels::match_haystack(*kernel, args...);
                                   });
                                 })
        ->Apply(lengths);
  }
  benchmark::RegisterBenchmark("Scoring/vector", [](benchmark::State& state) {
    BM_Scoring(state, SmithWatermanMatcherNEON::match_haystack);
  })->Apply(lengths);
  benchmark::RegisterBenchmark("Scoring/scalar", [](benchmark::State& state) {
    BM_Scoring(state, SmithWatermanMatcherScalar::match_haystack);
  })->Apply(lengths);
  return true;
}

const bool kRegistered = register_benchmarks();

}  // namespace
}  // namespace trovek::smith_waterman
