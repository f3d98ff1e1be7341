// The vector scoring held to the scalar one: the same score, verdict and matrices (cell by
// cell within used_width) on many random needles and haystacks of every length from 0 to
// 600, plus the worked examples through the vector variant itself. Every kernel that this
// build has and this processor runs is tested, not only the one the process would choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kernels/registry.hpp"
#include "rules/byte_classes.hpp"
#include "score_cases.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "smith_waterman/simd/vector_kernels.hpp"
#include "trovek/schemes.hpp"

namespace trovek::smith_waterman {

// Kernels show by name in test names and failure messages.
void PrintTo(const VectorKernel* kernel, std::ostream* os) { *os << kernel->name; }

namespace {

using testing_scores::bytes_of;

HaystackScore score_vector(const VectorKernel& kernel, SmithWatermanMatcherInternal& engine, std::string_view haystack,
                           std::optional<uint16_t> budget) {
  return vector_kernels::match_haystack(kernel, engine, bytes_of(haystack), haystack.size(), budget);
}

HaystackScore score_scalar(SmithWatermanMatcherInternal& engine, std::string_view haystack,
                           std::optional<uint16_t> budget) {
  return SmithWatermanMatcherScalar::match_haystack(engine, bytes_of(haystack), haystack.size(), budget);
}

using testing_scores::ScoreCase;

const auto kKernels = testing::ValuesIn(vector_kernels::supported().begin(), vector_kernels::supported().end());

std::string kernel_name(const testing::TestParamInfo<const VectorKernel*>& info) { return info.param->name; }

// The plain implementation, built everywhere, comes first; every implementation names its engine.
TEST(VectorKernels, PlainFirstNamesUnique) {
  const auto engines = vector_kernels::supported();
  ASSERT_FALSE(engines.empty());
  EXPECT_EQ(engines.front(), &vector_kernels::plain::kKernel);
  ASSERT_EQ(kernels::supported().size(), engines.size());
  for (size_t i = 0; i < engines.size(); ++i) EXPECT_EQ(kernels::supported()[i]->engine, engines[i]);
  std::vector<std::string> names;
  for (const VectorKernel* k : engines) names.push_back(k->name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// The widest supported kernel, unless TROVEK_SIMD names a supported one (run this test with
// TROVEK_SIMD set to check that road).
TEST(VectorKernels, ChoiceIsTheWidestOrTheNamedOne) {
  const auto kernels = vector_kernels::supported();
  const VectorKernel* expected = kernels.back();
  if (const char* wanted = std::getenv("TROVEK_SIMD")) {
    for (const VectorKernel* k : kernels) {
      if (std::string_view(k->name) == wanted) expected = k;
    }
  }
  EXPECT_EQ(&vector_kernels::selected(), expected) << "chosen " << vector_kernels::selected().name;
}

class VectorScores : public testing::TestWithParam<std::tuple<const VectorKernel*, ScoreCase>> {};

TEST_P(VectorScores, MatchesTable) {
  const auto& [kernel, c] = GetParam();
  auto engine = SmithWatermanMatcherInternal::create(c.needle, kDefaultWeights);
  EXPECT_EQ(score_vector(*kernel, engine, c.haystack, c.budget), (HaystackScore{c.matched, c.score}));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, VectorScores,
    testing::Combine(
        kKernels,
        testing::Values(
            ScoreCase{"abc", "a_bC", std::nullopt, true, 59}, ScoreCase{"abc", "a_bC", 0, true, 59},
            ScoreCase{"abc", "abc", std::nullopt, true, 60}, ScoreCase{"abc", "acb", 0, false, 39},
            ScoreCase{"abc", "acb", 1, true, 39}, ScoreCase{"abc", "axc", 1, true, 38},
            ScoreCase{"abc", "ab", 0, false, 39}, ScoreCase{std::string(1, '\0'), "ab", std::nullopt, true, 16},
            ScoreCase{std::string(1, '\0'), std::string(16, 'a'), std::nullopt, true, 0},
            ScoreCase{"fb", "fooBar", std::nullopt, true, 38}, ScoreCase{"fb", "foo_bar", std::nullopt, true, 41},
            ScoreCase{"Ab", "xAB", std::nullopt, true, 32}, ScoreCase{"ab", "1a2b", std::nullopt, true, 27},
            ScoreCase{"a1", "a_1", std::nullopt, true, 43}, ScoreCase{"\xC3", " \xC3", std::nullopt, true, 20},
            ScoreCase{"abc", "xyz", std::nullopt, true, 0}, ScoreCase{"abc", "", std::nullopt, true, 0},
            ScoreCase{"ab", "a" + std::string(510, 'x') + "b", 1, true, 23},
            ScoreCase{"ab", "a" + std::string(510, 'x') + "xb", 0, true, 4})));

class VectorEngine : public testing::TestWithParam<const VectorKernel*> {
 protected:
  HaystackScore score_vector(SmithWatermanMatcherInternal& engine, std::string_view haystack,
                             std::optional<uint16_t> budget) {
    return trovek::smith_waterman::score_vector(*GetParam(), engine, haystack, budget);
  }
};

TEST_P(VectorEngine, WorkedMatrixOfAbcAgainstA_bC) {
  auto engine = SmithWatermanMatcherInternal::create("abc", kDefaultWeights);
  EXPECT_EQ(score_vector(engine, "a_bC", std::nullopt), (HaystackScore{true, 59}));
  EXPECT_EQ(engine.used_width, 2u);
  const uint16_t expected[3][4] = {{28, 23, 22, 21}, {23, 22, 43, 38}, {22, 21, 38, 59}};
  for (size_t row = 1; row <= 3; ++row) {
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(engine.score_matrix.at(row, 1).lanes[p], expected[row - 1][p]) << "row " << row << " position " << p;
    }
  }
}

TEST_P(VectorEngine, LongHaystackLeavesMatricesAlone) {
  auto engine = SmithWatermanMatcherInternal::create("ab", kDefaultWeights);
  (void)score_vector(engine, "xab", std::nullopt);
  const std::vector<Simd256> before = engine.score_matrix.cells;
  EXPECT_EQ(score_vector(engine, std::string(513, 'a') + "b", 0).matched, true);
  EXPECT_EQ(engine.used_width, 2u);
  EXPECT_EQ(std::memcmp(before.data(), engine.score_matrix.cells.data(), before.size() * sizeof(Simd256)), 0);
}

// The same top score twice in row n, once in an earlier block's low half and once in the
// last block's high half, where the walks from the two cells give different verdicts: the
// walk must start at the leftmost one.
struct TieCase {
  std::string needle;
  std::string haystack;
  uint16_t budget;
};

TEST_P(VectorEngine, WalkStartsAtLeftmostOfTiedBestCells) {
  const TieCase cases[] = {
      {"bb", "bxaa__" + std::string(20, '-') + "bxxcxb", 0},
  };
  for (const TieCase& c : cases) {
    SCOPED_TRACE(c.haystack);
    auto engine = SmithWatermanMatcherInternal::create(c.needle, kDefaultWeights);
    const HaystackScore best = score_vector(engine, c.haystack, std::nullopt);
    const size_t n = c.needle.size();
    const size_t blocks = engine.used_width - 1;

    std::vector<size_t> tied;
    for (size_t column = 1; column <= blocks; ++column) {
      for (size_t k = 0; k < kLanes; ++k) {
        if (engine.score_matrix.at(n, column).lanes[k] == best.score) {
          tied.push_back((column - 1) * kLanes + k);
        }
      }
    }
    ASSERT_GE(tied.size(), 2u);
    ASSERT_LT(tied.front() % kLanes, 8u) << "first tie in a low half";
    ASSERT_EQ(tied.back() / kLanes, blocks - 1) << "last tie in the last block";
    ASSERT_GE(tied.back() % kLanes, 8u) << "last tie in the high half";

    const auto* bytes = testing_scores::bytes_of(c.haystack);
    const HaystackScore from_leftmost =
        alignment_iter::walk(engine, bytes, c.haystack.size(), best.score, tied.front(), c.budget);
    const HaystackScore from_rightmost =
        alignment_iter::walk(engine, bytes, c.haystack.size(), best.score, tied.back(), c.budget);
    ASSERT_NE(from_leftmost.matched, from_rightmost.matched) << "the case must tell the starts apart";
    EXPECT_EQ(score_vector(engine, c.haystack, c.budget), from_leftmost);
  }
}

// --- differential ------------------------------------------------------------------------

// Bytes that exercise every class: case twins, digits, delimiters, 0x00 and high bytes.
const std::string kAlphabet = std::string("aAbBcCzZ019_-./ :#(\t~\x7F\x80\xC3\xFF") + '\0';

struct Random {
  std::mt19937 rng{0x5EED};

  size_t below(size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); }

  std::string needle(size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = kAlphabet[below(kAlphabet.size())];
    return text;
  }

  // Mostly needle bytes and their twins, so that long alignments and ties occur.
  std::string haystack(const std::string& needle, size_t length) {
    std::string text(length, ' ');
    for (char& c : text) {
      const size_t roll = below(10);
      if (roll < 5) {
        c = needle[below(needle.size())];
        if (roll == 0) c = static_cast<char>(rules::case_twin(static_cast<uint8_t>(c)));
      } else if (roll < 9) {
        c = kAlphabet[below(kAlphabet.size())];
      } else {
        c = static_cast<char>(below(256));
      }
    }
    return text;
  }

  ScoreWeights weights() {
    // Mostly the query's; sometimes a tuned scheme's, with or without smart case; and
    // sometimes large random ones, whose sums wrap modulo 65536.
    const size_t roll = below(8);
    if (roll >= 3) return kDefaultWeights;
    if (roll == 2) {
      const ScoreWeights tuned = scheme_weights(below(2) ? Scheme::kSmart : Scheme::kPath);
      return below(2) ? smart_case_weights("abc", tuned) : tuned;
    }
    auto w = [&] { return static_cast<uint16_t>(below(2) ? below(40) : below(65536)); };
    return {w(), w(), w(), w(), w(), w(), w(), w(), w()};
  }
};

// Garbage in every cell the call may write, so that a cell read before it is written shows.
void poison(SmithWatermanMatcherInternal& engine, uint16_t value) {
  for (BlockMatrix* m : {&engine.score_matrix, &engine.match_matrix}) {
    for (size_t row = 1; row <= m->needle_len; ++row) {
      for (size_t column = 1; column < m->width; ++column) {
        std::fill(std::begin(m->at(row, column).lanes), std::end(m->at(row, column).lanes), value);
      }
    }
  }
}

void expect_same_matrices(const SmithWatermanMatcherInternal& scalar, const SmithWatermanMatcherInternal& vector) {
  ASSERT_EQ(scalar.used_width, vector.used_width);
  const size_t n = scalar.needle_splats.size();
  for (size_t row = 0; row <= n; ++row) {
    for (size_t column = 0; column < scalar.used_width; ++column) {
      for (size_t k = 0; k < kLanes; ++k) {
        ASSERT_EQ(scalar.score_matrix.at(row, column).lanes[k], vector.score_matrix.at(row, column).lanes[k])
            << "score row " << row << " column " << column << " lane " << k;
        ASSERT_EQ(scalar.match_matrix.at(row, column).lanes[k], vector.match_matrix.at(row, column).lanes[k])
            << "flags row " << row << " column " << column << " lane " << k;
      }
    }
  }
}

// The kernel's score from byte cells (only where they fit), on an engine of its own.
uint16_t score_in_bytes(const VectorKernel& kernel, const std::string& needle, std::string_view haystack,
                        const ScoreWeights& w) {
  auto engine = SmithWatermanMatcherInternal::create(needle, w);
  const KernelTables tables = kernel_tables(engine);
  return kernel.best_in_bytes(tables, bytes_of(haystack), haystack.size());
}

// The group kernel's scores of `haystacks`, haystack k in slot slots[k] and the other slots
// empty (length 0), on an engine of its own.
std::vector<uint16_t> group_in_bytes(const VectorKernel& kernel, const std::string& needle, const ScoreWeights& w,
                                     const std::vector<std::string>& haystacks, const std::vector<size_t>& slots) {
  auto engine = SmithWatermanMatcherInternal::create(needle, w);
  const KernelTables tables = kernel_tables(engine);
  std::vector<GroupedHaystack> group(kernel.group_size, GroupedHaystack{bytes_of(needle), 0, 0});
  for (size_t k = 0; k < haystacks.size(); ++k) group[slots[k]] = {bytes_of(haystacks[k]), haystacks[k].size(), 0};
  uint16_t best[kMaxGroup];
  kernel.best_in_bytes_group(tables, group.data(), false, best);
  std::vector<uint16_t> scores;
  for (size_t k = 0; k < haystacks.size(); ++k) scores.push_back(best[slots[k]]);
  return scores;
}

std::vector<HaystackBytes> bytes_of_all(const std::vector<std::string>& haystacks) {
  std::vector<HaystackBytes> bytes;
  for (const std::string& h : haystacks) bytes.push_back({bytes_of(h), h.size()});
  return bytes;
}

void expect_same(const VectorKernel& kernel, const std::string& needle, const std::string& haystack,
                 const ScoreWeights& w, std::optional<uint16_t> budget, uint16_t garbage) {
  SCOPED_TRACE(testing::Message() << "needle " << testing::PrintToString(needle) << " haystack "
                                  << testing::PrintToString(haystack) << " budget "
                                  << (budget ? std::to_string(*budget) : "none"));
  auto scalar = SmithWatermanMatcherInternal::create(needle, w);
  auto vector = SmithWatermanMatcherInternal::create(needle, w);
  poison(vector, garbage);
  const HaystackScore expected = score_scalar(scalar, haystack, budget);
  const HaystackScore actual = score_vector(kernel, vector, haystack, budget);
  ASSERT_EQ(expected.matched, actual.matched);
  if (expected.matched) {
    ASSERT_EQ(expected.score, actual.score);
  }
  if (haystack.size() <= rules::kMaxAlignedLength) expect_same_matrices(scalar, vector);
  // A caller that reads no matrices: where cells fit, the walk runs on byte matrices.
  auto walked_in_bytes = SmithWatermanMatcherInternal::create(needle, w);
  const HaystackScore in_bytes = vector_kernels::match_haystack(kernel, walked_in_bytes, bytes_of(haystack),
                                                                haystack.size(), budget, -1, nullptr, false);
  ASSERT_EQ(in_bytes.matched, expected.matched) << "without matrices";
  if (expected.matched) {
    ASSERT_EQ(in_bytes.score, expected.score) << "without matrices";
  }
  if (haystack.empty() || haystack.size() > rules::kMaxAlignedLength || !rules::cells_fit_in_bytes(w, needle)) return;
  ASSERT_EQ(score_in_bytes(kernel, needle, haystack, w), score_scalar(scalar, haystack, std::nullopt).score)
      << "byte cells";
}

TEST_P(VectorEngine, AgreesWithScalarOnEveryLength) {
  const std::optional<uint16_t> budgets[] = {std::nullopt, 0, 1, 3};
  Random random;
  for (size_t length = 0; length <= 600; ++length) {
    for (size_t round = 0; round < 3; ++round) {
      const std::string needle = random.needle(1 + random.below(40));
      const std::string haystack = random.haystack(needle, length);
      const ScoreWeights w = random.weights();
      // An empty haystack never reaches the engine with a budget.
      const auto budget = length == 0 ? std::nullopt : budgets[(length + round) % 4];
      const uint16_t garbage = round == 0 ? 0xFFFF : static_cast<uint16_t>(random.below(65536));
      ASSERT_NO_FATAL_FAILURE(expect_same(*GetParam(), needle, haystack, w, budget, garbage));
    }
  }
}

TEST_P(VectorEngine, AgreesWithScalarAtBlockEdges) {
  const size_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 511, 512, 513};
  const std::optional<uint16_t> budgets[] = {std::nullopt, 0, 1, 3};
  Random random;
  for (size_t length : lengths) {
    for (size_t round = 0; round < 8; ++round) {
      const std::string needle = random.needle(1 + random.below(round < 4 ? 4 : 40));
      const std::string haystack = random.haystack(needle, length);
      for (const auto& budget : budgets) {
        ASSERT_NO_FATAL_FAILURE(expect_same(*GetParam(), needle, haystack, random.weights(), budget, 0xABCD));
      }
    }
  }
}

// One engine reused over haystacks of changing lengths, as the driver does: stale columns
// of a longer haystack must not leak into a shorter one's results.
TEST_P(VectorEngine, AgreesWithScalarWhenReused) {
  Random random;
  for (size_t round = 0; round < 20; ++round) {
    const std::string needle = random.needle(1 + random.below(12));
    auto scalar = SmithWatermanMatcherInternal::create(needle, kDefaultWeights);
    auto vector = SmithWatermanMatcherInternal::create(needle, kDefaultWeights);
    for (size_t call = 0; call < 10; ++call) {
      const std::string haystack = random.haystack(needle, 1 + random.below(512));
      const std::optional<uint16_t> budget = call % 2 ? std::optional<uint16_t>(random.below(3)) : std::nullopt;
      SCOPED_TRACE(testing::PrintToString(haystack));
      ASSERT_EQ(score_scalar(scalar, haystack, budget), score_vector(vector, haystack, budget));
      ASSERT_NO_FATAL_FAILURE(expect_same_matrices(scalar, vector));
    }
  }
}

// Byte cells at the edge of fitting: weights whose largest sum is exactly 255. Without
// bonuses a haystack equal to the needle reaches it (the last row's matching cell holds the
// mismatch penalty before it is taken off); with them, haystacks with delimiters and humps
// before needle bytes come close. One more and the weights no longer fit.
TEST_P(VectorEngine, ByteCellsHoldTheScoreUpToTheirLimit) {
  Random random;
  for (size_t n = 1; n <= 12; ++n) {
    for (bool bonuses : {false, true}) {
      ScoreWeights w = kDefaultWeights;
      if (!bonuses) w.same_case_bonus = w.camel_case_bonus = w.after_delimiter_bonus = 0;
      const unsigned per_row = (255 - w.mismatch_penalty - 1) / n;  // leaves a first byte bonus of 1 or more
      w.match_score =
          static_cast<uint16_t>(per_row - w.same_case_bonus - std::max(w.camel_case_bonus, w.after_delimiter_bonus));
      w.first_byte_bonus = static_cast<uint16_t>(255 - w.mismatch_penalty - n * per_row);
      ASSERT_TRUE(rules::cells_fit_in_bytes(w, n)) << n;
      ScoreWeights over = w;
      ++over.first_byte_bonus;
      EXPECT_FALSE(rules::cells_fit_in_bytes(over, n)) << n;

      std::string needle;
      for (size_t i = 0; i < n; ++i) needle += "abcxyz"[random.below(6)];
      if (!bonuses) {
        auto scalar = SmithWatermanMatcherInternal::create(needle, w);
        ASSERT_EQ(score_scalar(scalar, needle, std::nullopt).score, 255 - w.mismatch_penalty) << "at the limit";
      }
      std::string best_case;
      for (char c : needle) best_case += std::string(random.below(2) ? "_" : "q") + static_cast<char>(c & 0x5F);
      for (const std::string& haystack : {needle, best_case, "x" + best_case, random.haystack(needle, 100),
                                          std::string(70, '-') + best_case + "zZ" + needle}) {
        SCOPED_TRACE(testing::PrintToString(needle) + " in " + testing::PrintToString(haystack));
        auto scalar = SmithWatermanMatcherInternal::create(needle, w);
        EXPECT_EQ(score_in_bytes(*GetParam(), needle, haystack, w), score_scalar(scalar, haystack, std::nullopt).score);
      }
    }
  }
}

// Two haystacks at once, in byte cells where the kernel can: each answer as alone, for
// lengths whose blocks line up and lengths whose do not, with and without the walk.
TEST_P(VectorEngine, DualAnswersAsTwoCalls) {
  const VectorKernel& kernel = *GetParam();
  Random random;
  const std::optional<uint16_t> budgets[] = {std::nullopt, 0, 1};
  for (size_t round = 0; round < 600; ++round) {
    const std::string needle = random.needle(1 + random.below(11));
    const ScoreWeights w = round % 5 == 4 ? random.weights() : kDefaultWeights;
    auto length = [&] { return random.below(4) == 0 ? 1 + random.below(600) : 1 + random.below(100); };
    const std::string a = random.haystack(needle, length());
    const std::string b = round % 7 == 0 ? a : random.haystack(needle, length());
    const std::optional<uint16_t> budget = budgets[round % 3];
    SCOPED_TRACE(testing::PrintToString(needle) + " in " + testing::PrintToString(a) + " and " +
                 testing::PrintToString(b));
    auto scalar = SmithWatermanMatcherInternal::create(needle, w);
    const HaystackScore expected[2] = {score_scalar(scalar, a, budget), score_scalar(scalar, b, budget)};
    if (kernel.best_in_bytes_group != nullptr && rules::cells_fit_in_bytes(w, needle) &&
        a.size() <= rules::kMaxAlignedLength && b.size() <= rules::kMaxAlignedLength) {
      // In the top two slots, as the engine lays out two.
      const std::vector<uint16_t> best =
          group_in_bytes(kernel, needle, w, {a, b}, {kernel.group_size - 2, kernel.group_size - 1});
      ASSERT_EQ(best[0], score_scalar(scalar, a, std::nullopt).score);
      ASSERT_EQ(best[1], score_scalar(scalar, b, std::nullopt).score);
    }
    // Through the engine, with a bar below, at and above each score: dropped scores come
    // back unmatched, kept ones as alone.
    for (int bar_offset : {-1, 0, 1}) {
      const int32_t discards[2] = {std::max<int32_t>(0, expected[0].score + bar_offset),
                                   std::max<int32_t>(0, expected[1].score - bar_offset)};
      auto engine = SmithWatermanMatcherInternal::create(needle, w);
      HaystackScore dual[2];
      vector_kernels::match_group(kernel, engine, bytes_of_all({a, b}).data(), 2, budget, discards, dual);
      for (size_t k = 0; k < 2; ++k) {
        auto alone_engine = SmithWatermanMatcherInternal::create(needle, w);
        const std::string& haystack = k == 0 ? a : b;
        const HaystackScore alone = vector_kernels::match_haystack(kernel, alone_engine, bytes_of(haystack),
                                                                   haystack.size(), budget, discards[k]);
        EXPECT_EQ(dual[k].matched, alone.matched) << k;
        if (alone.matched) {
          EXPECT_EQ(dual[k].score, alone.score) << k;
        }
        // The bar drops only aligned scores that would be walked: the greedy pass answers as
        // it finds, and without a budget every aligned score matches.
        const bool droppable = haystack.size() <= rules::kMaxAlignedLength && budget;
        EXPECT_EQ(alone.matched, expected[k].matched && (!droppable || expected[k].score > discards[k])) << k;
        if (alone.matched) {
          EXPECT_EQ(alone.score, expected[k].score) << k;
        }
      }
    }
  }
}

// Groups of haystacks at once, in byte cells where the kernel can: each answer as alone. The
// kernel itself with the haystacks in any of its slots and the others empty; the engine with
// groups of one to more than a kernel takes, some past the aligned length (scored alone), with
// bars below, at and above each score. Bytes come from the test alphabet, needle bytes and
// any byte at all (0x80 to 0xFF included), or, every third round, from any byte only.
TEST_P(VectorEngine, GroupsAnswerAsOneCallEach) {
  const VectorKernel& kernel = *GetParam();
  struct Shape {
    const char* what;
    std::vector<size_t> lengths;
  };
  const Shape shapes[] = {
      {"one", {37}},
      {"two of a block", {16, 16}},
      {"equal lengths", {64, 64, 64, 64}},
      {"one block each", {1, 16, 9, 3}},
      {"mixed", {1, 200, 17, 512}},
      {"longest first", {512, 33, 16, 1}},
      {"three", {100, 15, 48}},
      {"odd blocks", {17, 49, 81, 113}},
      {"past the aligned length", {40, 513, 12}},
      {"more than a group", {20, 30, 400, 50, 60, 7}},
  };
  const std::optional<uint16_t> budgets[] = {std::nullopt, 0, 1};
  Random random;
  for (const Shape& shape : shapes) {
    for (size_t round = 0; round < 60; ++round) {
      const std::string needle = random.needle(1 + random.below(11));
      const ScoreWeights w = round % 5 == 4 ? random.weights() : kDefaultWeights;
      std::vector<std::string> haystacks;
      for (size_t length : shape.lengths) {
        // Lengths jitter within their last block, but not past the aligned length.
        const size_t jitter = round % 2 == 0 || length % kLanes == 0 ? 0 : random.below(kLanes - length % kLanes);
        std::string haystack = random.haystack(needle, length + jitter);
        if (round % 3 == 2) {
          for (char& c : haystack) c = static_cast<char>(random.below(256));
        }
        haystacks.push_back(std::move(haystack));
      }
      const std::optional<uint16_t> budget = budgets[round % 3];
      SCOPED_TRACE(testing::Message() << shape.what << ", round " << round << ", needle "
                                      << testing::PrintToString(needle));
      auto scalar = SmithWatermanMatcherInternal::create(needle, w);
      std::vector<HaystackScore> expected;
      for (const std::string& h : haystacks) expected.push_back(score_scalar(scalar, h, budget));

      const bool all_aligned = std::all_of(haystacks.begin(), haystacks.end(), [](const std::string& h) {
        return h.size() <= rules::kMaxAlignedLength;
      });
      if (kernel.best_in_bytes_group != nullptr && rules::cells_fit_in_bytes(w, needle) && all_aligned &&
          haystacks.size() <= kernel.group_size) {
        std::vector<size_t> slots(kernel.group_size);
        for (size_t slot = 0; slot < slots.size(); ++slot) slots[slot] = slot;
        std::shuffle(slots.begin(), slots.end(), random.rng);
        slots.resize(haystacks.size());
        const std::vector<uint16_t> best = group_in_bytes(kernel, needle, w, haystacks, slots);
        for (size_t k = 0; k < haystacks.size(); ++k) {
          ASSERT_EQ(best[k], score_scalar(scalar, haystacks[k], std::nullopt).score)
              << "haystack " << k << " in slot " << slots[k];
        }
      }
      for (int bar_offset : {-1, 0, 1}) {
        std::vector<int32_t> discards;
        for (size_t k = 0; k < haystacks.size(); ++k) {
          const int offset = k % 2 == 0 ? bar_offset : -bar_offset;
          discards.push_back(std::max<int32_t>(0, expected[k].score + offset));
        }
        auto engine = SmithWatermanMatcherInternal::create(needle, w);
        std::vector<HaystackScore> scores(haystacks.size());
        vector_kernels::match_group(kernel, engine, bytes_of_all(haystacks).data(), haystacks.size(), budget,
                                    discards.data(), scores.data());
        for (size_t k = 0; k < haystacks.size(); ++k) {
          auto alone_engine = SmithWatermanMatcherInternal::create(needle, w);
          const HaystackScore alone = vector_kernels::match_haystack(kernel, alone_engine, bytes_of(haystacks[k]),
                                                                     haystacks[k].size(), budget, discards[k]);
          EXPECT_EQ(scores[k].matched, alone.matched) << "haystack " << k << ", bar offset " << bar_offset;
          if (alone.matched) {
            EXPECT_EQ(scores[k].score, alone.score) << "haystack " << k << ", bar offset " << bar_offset;
            EXPECT_EQ(alone.score, expected[k].score) << "haystack " << k;
          }
        }
      }
    }
  }
}

// A run of group scorings through one memory, as the list driver scores sorted paths (a group
// at once, or one after the other where the kernel has no group form), in groups of one to
// kMaxGroup haystacks: haystacks that share leading blocks with the remembered one (whole,
// cut on a block boundary, cut inside a block, one block longer), lanes that run past their
// end, haystacks too short to keep anything between them, and haystacks of 32 blocks. Each
// answer is as alone.
TEST_P(VectorEngine, RunsThatShareLeadingBlocksAnswerAsAlone) {
  const VectorKernel& kernel = *GetParam();
  Random random;
  for (size_t run = 0; run < 40; ++run) {
    const std::string needle = random.needle(1 + random.below(8));
    const ScoreWeights w = kDefaultWeights;
    if (!rules::cells_fit_in_bytes(w, needle)) continue;
    auto engine = SmithWatermanMatcherInternal::create(needle, w);
    auto scalar = SmithWatermanMatcherInternal::create(needle, w);
    const std::string base = random.haystack(needle, rules::kMaxAlignedLength);
    // Kept alive for the whole run: the memory points into the haystacks scored before.
    std::vector<std::string> haystacks;
    haystacks.reserve(kMaxGroup * 60);
    ScoringMemory memory;
    for (size_t step = 0; step < 60; ++step) {
      const size_t count = step % 3 == 0 ? 2 : 1 + random.below(kMaxGroup);
      for (size_t k = 0; k < count; ++k) {
        const size_t roll = random.below(8);
        const size_t blocks = random.below(kMaxBlocks + 1);
        std::string haystack;
        if (roll == 0 && !haystacks.empty()) {
          haystack = haystacks.back();
        } else if (roll == 1) {
          haystack = base.substr(0, 1 + random.below(20));  // too short to keep
        } else if (roll == 2) {
          haystack = base.substr(0, std::max<size_t>(1, kLanes * blocks));
        } else {
          haystack = base.substr(0, kLanes * blocks) + random.haystack(needle, 1 + random.below(100));
          haystack.resize(std::min(haystack.size(), rules::kMaxAlignedLength));
        }
        haystacks.push_back(std::move(haystack));
      }
      const std::vector<std::string> group(haystacks.end() - static_cast<std::ptrdiff_t>(count), haystacks.end());
      SCOPED_TRACE(testing::PrintToString(needle) + " run " + std::to_string(run) + " step " + std::to_string(step));
      const int32_t discards[kMaxGroup] = {};
      HaystackScore scores[kMaxGroup];
      // The group's texts, not its copies, stay alive for the memory.
      std::vector<HaystackBytes> bytes;
      for (size_t k = haystacks.size() - count; k < haystacks.size(); ++k) {
        bytes.push_back({bytes_of(haystacks[k]), haystacks[k].size()});
      }
      vector_kernels::match_group(kernel, engine, bytes.data(), count, std::nullopt, discards, scores, &memory);
      for (size_t k = 0; k < count; ++k) {
        ASSERT_EQ(scores[k].score, score_scalar(scalar, group[k], std::nullopt).score)
            << "haystack " << k << " of " << count << ", " << group[k].size() << " bytes";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, VectorEngine, kKernels, kernel_name);

}  // namespace
}  // namespace trovek::smith_waterman
