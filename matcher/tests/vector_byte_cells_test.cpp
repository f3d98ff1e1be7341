// The byte-cell rule of a needle (rules::cells_fit_in_bytes from its bytes): its bound holds
// every cell of the reference alignment and every sum a matching cell forms on the way, and
// where it admits a needle, every kernel's byte cells give the reference's score, up to
// weights whose bound is exactly 255.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rules/byte_classes.hpp"
#include "rules/limits.hpp"
#include "rules/position_bonus.hpp"
#include "score_cases.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"
#include "trovek/schemes.hpp"

namespace trovek::smith_waterman {
namespace {

using testing_scores::bytes_of;

// The largest cell of the reference's matrix for `haystack`, and the largest sum a matching
// cell forms before the mismatch penalty comes off (its diagonal, the match, the penalty and
// the position's bonus).
struct Largest {
  uint64_t cell = 0;
  uint64_t sum = 0;
};

Largest largest_in_reference(const std::string& needle, const std::string& haystack, const ScoreWeights& w) {
  auto engine = SmithWatermanMatcherInternal::create(needle, w);
  (void)SmithWatermanMatcherScalar::match_haystack(engine, bytes_of(haystack), haystack.size(), std::nullopt);
  const auto cell = [&](size_t row, size_t p) -> uint64_t {
    return engine.score_matrix.at(row, p / kLanes + 1).lanes[p % kLanes];
  };
  // The lanes past the haystack's end score as 0x00 bytes.
  const auto byte = [&](size_t p) { return p < haystack.size() ? static_cast<uint8_t>(haystack[p]) : uint8_t{0}; };
  const size_t lanes = (haystack.size() + kLanes - 1) / kLanes * kLanes;
  Largest largest;
  for (size_t row = 1; row <= needle.size(); ++row) {
    const auto c = static_cast<uint8_t>(needle[row - 1]);
    for (size_t p = 0; p < lanes; ++p) {
      largest.cell = std::max(largest.cell, cell(row, p));
      const uint8_t h = byte(p);
      if (rules::fold_case(h) != rules::fold_case(c)) continue;
      const uint64_t diagonal = p == 0 ? 0 : cell(row - 1, p - 1);
      const uint8_t before = p == 0 ? 0 : byte(p - 1);
      const uint64_t sum = diagonal + w.match_score + w.mismatch_penalty + rules::position_bonus(w, p == 0, h, before);
      largest.sum = std::max(largest.sum, sum);
    }
  }
  return largest;
}

// The schemes' weights as a query of lower-case letters gets them, and as one with capitals.
std::vector<ScoreWeights> scheme_weights_list() {
  std::vector<ScoreWeights> list;
  for (const Scheme scheme : {Scheme::kDefault, Scheme::kSmart, Scheme::kPath}) {
    list.push_back(scheme_weights(scheme));
    list.push_back(smart_case_weights("abc", scheme_weights(scheme)));
  }
  return list;
}

// Needles of every kind of neighbour: letters of both cases, digits, delimiters before word
// bytes, a high byte, 0x00 (which matches the zeros past a haystack's end).
const std::string kNeedles[] = {"a",   "ab", "aB",  "Ab",    "abc", "a/b", "/a",
                                "a1",  "1a", "_a_", "a\x80", "ABC", "a b", std::string("a\0", 2),
                                "aab", "bAb"};

// Every haystack of up to five bytes over the needle's bytes, their twins and two others.
std::vector<std::string> every_short_haystack(const std::string& needle) {
  std::string alphabet = "_q";
  for (const char c : needle) {
    for (const char b : {c, static_cast<char>(rules::case_twin(static_cast<uint8_t>(c)))}) {
      if (alphabet.find(b) == std::string::npos) alphabet += b;
    }
  }
  std::vector<std::string> out;
  std::vector<std::string> level = {""};
  for (size_t length = 1; length <= 5; ++length) {
    std::vector<std::string> next;
    for (const std::string& prefix : level) {
      for (const char b : alphabet) next.push_back(prefix + b);
    }
    out.insert(out.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return out;
}

TEST(ByteCellRule, BoundsEveryShortHaystackOfEveryScheme) {
  for (const ScoreWeights& w : scheme_weights_list()) {
    for (const std::string& needle : kNeedles) {
      SCOPED_TRACE(testing::PrintToString(needle));
      const uint64_t bound = rules::largest_cell_sum(w, needle);
      Largest seen;
      for (const std::string& haystack : every_short_haystack(needle)) {
        const Largest here = largest_in_reference(needle, haystack, w);
        seen = {std::max(seen.cell, here.cell), std::max(seen.sum, here.sum)};
      }
      EXPECT_LE(seen.sum, bound);
      EXPECT_LE(seen.cell, bound);
      // And some haystack reaches it: the bound is the largest value, not only above it.
      EXPECT_EQ(std::max(seen.sum, seen.cell), bound);
    }
  }
}

// Random needles up to 40 bytes, random weights whose sums stay inside 16 bits, haystacks
// built to earn every bonus (each needle byte or its twin after a delimiter, a lower-case
// letter or its neighbour) and plain random ones.
TEST(ByteCellRule, BoundsEveryCellOnRandomInput) {
  std::mt19937 rng(0xB17E);
  const std::string alphabet = std::string("aAbBzZ019_-/ .\x80\xC3", 16) + '\0';
  const auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const std::vector<ScoreWeights> schemes = scheme_weights_list();
  for (size_t round = 0; round < 3000; ++round) {
    std::string needle(1 + below(round % 4 == 0 ? 40 : 6), ' ');
    for (char& c : needle) c = alphabet[below(alphabet.size())];
    ScoreWeights w = schemes[below(schemes.size())];
    if (round % 3 == 0) {
      auto weight = [&] { return static_cast<uint16_t>(below(4) == 0 ? 0 : below(30)); };
      w = {weight(), weight(), weight(), weight(), weight(), weight(), weight(), weight(), weight()};
      if (w.gap_open_penalty < w.gap_extend_penalty) std::swap(w.gap_open_penalty, w.gap_extend_penalty);
    }
    std::string haystack;
    const size_t copies = 1 + below(3);
    for (size_t copy = 0; copy < copies; ++copy) {
      for (const char c : needle) {
        const size_t roll = below(6);
        if (roll == 0) haystack += alphabet[below(alphabet.size())];
        if (roll == 1) haystack += '_';
        if (roll == 2) haystack += 'q';
        haystack += below(2) ? c : static_cast<char>(rules::case_twin(static_cast<uint8_t>(c)));
      }
    }
    haystack.resize(std::min<size_t>(haystack.size(), rules::kMaxAlignedLength));
    const uint64_t bound = rules::largest_cell_sum(w, needle);
    SCOPED_TRACE(testing::PrintToString(needle) + " in " + testing::PrintToString(haystack));
    const Largest seen = largest_in_reference(needle, haystack, w);
    ASSERT_LE(seen.sum, bound);
    ASSERT_LE(seen.cell, bound);
  }
}

// The bound never exceeds the rule for any needle of the length, and for lower-case letters
// under the smart scheme it admits longer needles than that rule.
TEST(ByteCellRule, AdmitsWhatTheLengthRuleAdmitsAndLongerWords) {
  std::mt19937 rng(0xC0DE);
  const std::string alphabet = std::string("aAbBzZ019_-/ .\x80\xC3", 16) + '\0';
  for (const ScoreWeights& w : scheme_weights_list()) {
    for (size_t n = 1; n <= 20; ++n) {
      for (size_t round = 0; round < 50; ++round) {
        std::string needle(n, ' ');
        for (char& c : needle) c = alphabet[rng() % alphabet.size()];
        if (rules::cells_fit_in_bytes(w, n)) {
          EXPECT_TRUE(rules::cells_fit_in_bytes(w, needle)) << testing::PrintToString(needle);
        }
      }
    }
  }
  const ScoreWeights smart = smart_case_weights("abc", scheme_weights(Scheme::kSmart));
  size_t by_length = 0;
  while (rules::cells_fit_in_bytes(smart, by_length + 1)) ++by_length;
  EXPECT_TRUE(rules::cells_fit_in_bytes(smart, std::string(by_length + 1, 'a')));
  EXPECT_TRUE(rules::cells_fit_in_bytes(smart, std::string("handlertest").substr(0, by_length + 1)));
}

const auto kKernels = testing::ValuesIn(vector_kernels::supported().begin(), vector_kernels::supported().end());

class ByteCellsAtTheEdge : public testing::TestWithParam<const VectorKernel*> {};

// First-byte bonuses raised until the needle's bound is exactly 255, the most byte cells
// hold: every kernel's byte cells give the reference's score on every short haystack, and
// one more point of bonus leaves the byte cells.
TEST_P(ByteCellsAtTheEdge, ScoreAsTheReference) {
  const VectorKernel& kernel = *GetParam();
  for (const ScoreWeights& scheme : scheme_weights_list()) {
    for (const std::string& needle : kNeedles) {
      ScoreWeights w = scheme;
      // The first byte's bonus only raises the bound where a row may start afresh at position 0.
      while (rules::largest_cell_sum(w, needle) < 255) ++w.first_byte_bonus;
      if (rules::largest_cell_sum(w, needle) != 255) continue;
      ASSERT_TRUE(rules::cells_fit_in_bytes(w, needle));
      ScoreWeights over = w;
      ++over.first_byte_bonus;
      EXPECT_FALSE(rules::cells_fit_in_bytes(over, needle));
      SCOPED_TRACE(testing::PrintToString(needle));
      auto reference = SmithWatermanMatcherInternal::create(needle, w);
      auto engine = SmithWatermanMatcherInternal::create(needle, w);
      ASSERT_TRUE(engine.byte_cells_fit);
      const KernelTables tables = kernel_tables(engine);
      uint64_t highest = 0;
      for (const std::string& haystack : every_short_haystack(needle)) {
        const uint16_t expected =
            SmithWatermanMatcherScalar::match_haystack(reference, bytes_of(haystack), haystack.size(), std::nullopt)
                .score;
        ASSERT_EQ(kernel.best_in_bytes(tables, bytes_of(haystack), haystack.size()), expected)
            << testing::PrintToString(haystack);
        const Largest here = largest_in_reference(needle, haystack, w);
        highest = std::max({highest, here.sum, here.cell});
      }
      // Some haystack formed 255 on the way, where one more would have wrapped.
      EXPECT_EQ(highest, 255u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ByteCellsAtTheEdge, kKernels,
                         [](const testing::TestParamInfo<const VectorKernel*>& info) { return info.param->name; });

}  // namespace
}  // namespace trovek::smith_waterman
