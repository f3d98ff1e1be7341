// The in-order reading held to a plain LCS table, and the engine's matches under a typo
// budget held to that table: on every road to the walk's verdict (the scalar reference, each
// kernel's 16-bit and byte walks, two haystacks at once), a haystack matched under a budget
// of k misses at most k needle bytes from its best in-order reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "random_input.hpp"
#include "rules/byte_classes.hpp"
#include "rules/in_order_reading.hpp"
#include "score_cases.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"

namespace trovek::smith_waterman {
namespace {

using testing_scores::bytes_of;

// The oracle: n - LCS by the plain O(n m) table, a haystack byte reading as a needle byte
// when their case-folded forms agree.
size_t missing_by_table(std::string_view needle, std::string_view haystack) {
  std::vector<size_t> row(haystack.size() + 1, 0);
  for (char c : needle) {
    size_t diagonal = 0;
    for (size_t j = 1; j <= haystack.size(); ++j) {
      const size_t up = row[j];
      const bool same =
          rules::fold_case(static_cast<uint8_t>(c)) == rules::fold_case(static_cast<uint8_t>(haystack[j - 1]));
      row[j] = same ? diagonal + 1 : std::max(up, row[j - 1]);
      diagonal = up;
    }
  }
  return needle.size() - row[haystack.size()];
}

// Needles of every word count (across the 64-bit word edges) and haystacks made from them.
TEST(InOrderReading, MissesWhatTheLcsTableMisses) {
  const std::string alphabet = "aabAcC_x";
  std::mt19937 rng(20270105);
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  const size_t lengths[] = {0, 1, 2, 7, 31, 63, 64, 65, 127, 128, 129, 200, 1100};
  for (int round = 0; round < 3000; ++round) {
    const size_t needle_len = round % 3 == 0 ? lengths[below(std::size(lengths))] : 1 + below(40);
    const std::string needle = testing_random::text(rng, needle_len, alphabet);
    std::string haystack =
        below(4) == 0 ? testing_random::text(rng, below(80), alphabet) : testing_random::edited(rng, needle, alphabet);
    if (below(5) == 0) std::reverse(haystack.begin(), haystack.end());
    const rules::InOrderReading reading(needle);
    const size_t expected = missing_by_table(needle, haystack);
    SCOPED_TRACE(testing::Message() << "needle " << testing::PrintToString(needle) << " haystack "
                                    << testing::PrintToString(haystack));
    ASSERT_EQ(reading.missing(bytes_of(haystack), haystack.size()), expected);
    for (size_t budget : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
      ASSERT_EQ(reading.misses_at_most(bytes_of(haystack), haystack.size(), budget), expected <= budget)
          << "budget " << budget;
    }
  }
}

// Each road from a haystack to the walk's verdict, with its name.
struct Road {
  std::string name;
  HaystackScore (*score)(const VectorKernel* kernel, SmithWatermanMatcherInternal& engine, std::string_view haystack,
                         uint16_t budget);
  const VectorKernel* kernel;
};

std::vector<Road> every_road() {
  std::vector<Road> roads;
  roads.push_back({"scalar",
                   [](const VectorKernel*, SmithWatermanMatcherInternal& engine, std::string_view h, uint16_t budget) {
                     return SmithWatermanMatcherScalar::match_haystack(engine, bytes_of(h), h.size(), budget);
                   },
                   nullptr});
  for (const VectorKernel* kernel : vector_kernels::supported()) {
    const std::string name = kernel->name;
    roads.push_back(
        {name + " 16-bit walk",
         [](const VectorKernel* k, SmithWatermanMatcherInternal& engine, std::string_view h, uint16_t budget) {
           return vector_kernels::match_haystack(*k, engine, bytes_of(h), h.size(), budget);
         },
         kernel});
    roads.push_back(
        {name + " byte walk",
         [](const VectorKernel* k, SmithWatermanMatcherInternal& engine, std::string_view h, uint16_t budget) {
           return vector_kernels::match_haystack(*k, engine, bytes_of(h), h.size(), budget, 0, nullptr, false);
         },
         kernel});
    // As the second of two scored at once (the first is the haystack cut by a byte).
    roads.push_back(
        {name + " dual",
         [](const VectorKernel* k, SmithWatermanMatcherInternal& engine, std::string_view h, uint16_t budget) {
           const std::string_view a = h.substr(0, h.size() / 2);
           const int32_t discards[2] = {0, 0};
           const HaystackBytes pair[2] = {{bytes_of(a), a.size()}, {bytes_of(h), h.size()}};
           HaystackScore scores[2];
           vector_kernels::match_group(*k, engine, pair, 2, budget, discards, scores);
           return scores[1];
         },
         kernel});
    // As the last of a group of four, after three cuts of it.
    roads.push_back(
        {name + " group",
         [](const VectorKernel* k, SmithWatermanMatcherInternal& engine, std::string_view h, uint16_t budget) {
           const int32_t discards[4] = {0, 0, 0, 0};
           HaystackBytes group[4];
           for (size_t q = 0; q < 4; ++q) group[q] = {bytes_of(h), h.size() * (q + 1) / 4};
           HaystackScore scores[4];
           vector_kernels::match_group(*k, engine, group, 4, budget, discards, scores);
           return scores[3];
         },
         kernel});
  }
  return roads;
}

struct WrongAcceptance {
  const char* what;
  std::string needle;
  std::string haystack;
  uint16_t budget;
};

// Haystacks the typo walk once matched although they miss more needle bytes than the budget
// from their best in-order reading: each scores as before and is not matched.
TEST(EngineUnderABudget, RejectsWhatMissesMoreNeedleBytesThanTheBudget) {
  const std::vector<WrongAcceptance> cases = {
      // Row 16, position 23: 234 against 231 left, 227 up and 232 diagonal; the walk steps
      // diagonally across the x where the needle's 10th byte, an a, has no haystack byte.
      {"a cell above its neighbours", "AaA_aAAc_axacxAcabcxbAa", "AAa_aAAc_xcb_axcaxAccxaxabcxbAa", 0},
      {"identifier, no typo", "MPD_scan", "GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_NV", 0},
      {"identifier, camel case", "mmLeaf", "mapLLVMRegsToDwarfRegs", 0},
      {"package name", "thawck", "highlight.js-async-webpack", 0},
      {"path", "tst/fixutres/glo", "tools/lint/test/fixtures/test/harness_verifyconfigurableproperty_valid.js", 0},
      {"identifier, one typo", "omplex_Check", "OSSL_CMP_CTX_FAILINFO_badMessageCheck", 1},
      {"package name, one typo", "p/fluid-des", "@types/find-duplicated-property-keys", 1},
  };
  for (const WrongAcceptance& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(missing_by_table(c.needle, c.haystack), c.budget);
    auto engine = SmithWatermanMatcherInternal::create(c.needle, kDefaultWeights);
    const uint16_t unbudgeted =
        SmithWatermanMatcherScalar::match_haystack(engine, bytes_of(c.haystack), c.haystack.size(), std::nullopt).score;
    for (const Road& road : every_road()) {
      EXPECT_EQ(road.score(road.kernel, engine, c.haystack, c.budget), (HaystackScore{false, unbudgeted})) << road.name;
    }
  }
}

// Random needles over a small alphabet (so bytes repeat, as in the worked case) and
// haystacks made from them by edits, reversed or random, under budgets 0 to 2.
TEST(EngineUnderABudget, EveryMatchReadsTheNeedleInOrderWithinTheBudget) {
  const std::string alphabet = "aabAc_x";
  std::mt19937 rng(20270106);
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  const std::vector<Road> roads = every_road();
  size_t matched = 0;
  for (int round = 0; round < 3000; ++round) {
    const size_t needle_len = round % 10 == 0 ? 60 + below(100) : 4 + below(30);
    const std::string needle = testing_random::text(rng, needle_len, alphabet);
    std::string haystack = testing_random::edited(rng, needle, alphabet);
    const size_t shape = below(6);
    if (shape == 0) std::reverse(haystack.begin(), haystack.end());
    if (shape == 1) haystack = testing_random::text(rng, haystack.size(), alphabet);
    const auto budget = static_cast<uint16_t>(below(3));
    const size_t missing = missing_by_table(needle, haystack);
    auto engine = SmithWatermanMatcherInternal::create(needle, kDefaultWeights);
    SCOPED_TRACE(testing::Message() << "budget " << budget << " needle " << testing::PrintToString(needle)
                                    << " haystack " << testing::PrintToString(haystack));
    for (const Road& road : roads) {
      const HaystackScore scored = road.score(road.kernel, engine, haystack, budget);
      if (!scored.matched) continue;
      ++matched;
      ASSERT_LE(missing, budget) << road.name;
    }
  }
  // Matches on every road, so the check above is asked often.
  EXPECT_GT(matched, 1000 * roads.size());
}

}  // namespace
}  // namespace trovek::smith_waterman
