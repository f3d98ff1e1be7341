// The scalar alignment held to worked numbers: the matrix of abc against a_bC cell by
// cell, scores and typo verdicts of small cases, and the greedy hand-over above 512 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "score_cases.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {
namespace {

HaystackScore score_scalar(SmithWatermanMatcherInternal& engine, std::string_view haystack,
                           std::optional<uint16_t> budget) {
  return SmithWatermanMatcherScalar::match_haystack(engine, reinterpret_cast<const uint8_t*>(haystack.data()),
                                                    haystack.size(), budget);
}

HaystackScore score_scalar(std::string_view needle, std::string_view haystack, std::optional<uint16_t> budget) {
  auto engine = SmithWatermanMatcherInternal::create(needle, kDefaultWeights);
  return score_scalar(engine, haystack, budget);
}

TEST(EngineSetup, SplatsAndZeroedAlignedMatrices) {
  const auto engine = SmithWatermanMatcherInternal::create("aZ_\xE3", kDefaultWeights);
  const uint8_t twins[][2] = {{'a', 'A'}, {'Z', 'z'}, {'_', '_'}, {0xE3, 0xE3}};
  ASSERT_EQ(engine.needle_splats.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    for (size_t k = 0; k < kLanes; ++k) {
      EXPECT_EQ(engine.needle_splats[i].byte.lanes[k], twins[i][0]);
      EXPECT_EQ(engine.needle_splats[i].twin.lanes[k], twins[i][1]);
    }
  }
  for (const BlockMatrix* matrix : {&engine.score_matrix, &engine.match_matrix}) {
    EXPECT_EQ(matrix->cells.size(), 5 * kMatrixWidth);
    EXPECT_EQ(matrix->needle_len, 4u);
    EXPECT_EQ(matrix->width, kMatrixWidth);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(matrix->cells.data()) % 16, 0u);
    for (const Simd256& cell : matrix->cells) {
      for (uint16_t lane : cell.lanes) EXPECT_EQ(lane, 0);
    }
  }
  EXPECT_EQ(engine.used_width, 0u);
  EXPECT_EQ(engine.weights.after_delimiter_bonus, 4);
  EXPECT_EQ(engine.needle_text, "aZ_\xEF\xBF\xBD");  // 0xE3 alone is not UTF-8

  const auto empty = SmithWatermanMatcherInternal::create("", kDefaultWeights);
  EXPECT_TRUE(empty.needle_splats.empty());
  EXPECT_TRUE(empty.needle_text.empty());
  EXPECT_EQ(empty.score_matrix.cells.size(), kMatrixWidth);
  EXPECT_EQ(SmithWatermanMatcherInternal::create("a", kDefaultWeights).match_matrix.cells.size(), 2 * kMatrixWidth);
}

struct LossyCase {
  std::string bytes;
  std::string text;
};

TEST(EngineSetup, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"\xFF", fffd},
      {"a\x80"
       "b",
       "a" + fffd + "b"},
      {"\xC3", fffd},      // cut short
      {"\xE2\x82", fffd},  // cut short: one subpart
      {"\xF0\x9F\x98"
       "a",
       fffd + "a"},
      {"\xE0\x80", fffd + fffd},  // overlong: E0 needs A0..BF next
      {"\xC0\xAF", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const LossyCase& c : cases) {
    EXPECT_EQ(lossy_utf8(c.bytes), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(ScalarEngine, WorkedMatrixOfAbcAgainstA_bC) {
  auto engine = SmithWatermanMatcherInternal::create("abc", kDefaultWeights);
  EXPECT_EQ(score_scalar(engine, "a_bC", std::nullopt), (HaystackScore{true, 59}));
  EXPECT_EQ(engine.used_width, 2u);

  const uint16_t expected[3][4] = {{28, 23, 22, 21}, {23, 22, 43, 38}, {22, 21, 38, 59}};
  const bool matches[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (size_t row = 1; row <= 3; ++row) {
    for (size_t p = 0; p < 4; ++p) {
      SCOPED_TRACE(testing::Message() << "row " << row << " position " << p);
      EXPECT_EQ(engine.score_matrix.at(row, 1).lanes[p], expected[row - 1][p]);
      EXPECT_EQ(engine.match_matrix.at(row, 1).lanes[p], matches[row - 1][p] ? 0xFFFF : 0);
    }
  }
  // Padding lanes (past the end) are scored as 0x00: the gap opened after the C runs on, one less per lane.
  for (size_t k = 4; k < kLanes; ++k) {
    EXPECT_EQ(engine.score_matrix.at(3, 1).lanes[k], 59 - 5 - (k - 4)) << "lane " << k;
    EXPECT_EQ(engine.match_matrix.at(3, 1).lanes[k], 0) << "lane " << k;
  }
  // The boundary row and column stay zero.
  for (size_t column = 0; column < kMatrixWidth; ++column) {
    for (uint16_t cell : engine.score_matrix.at(0, column).lanes) EXPECT_EQ(cell, 0);
  }
  for (size_t row = 0; row <= 3; ++row) {
    for (uint16_t cell : engine.score_matrix.at(row, 0).lanes) EXPECT_EQ(cell, 0);
  }
}

using testing_scores::ScoreCase;

class ScalarScores : public testing::TestWithParam<ScoreCase> {};

TEST_P(ScalarScores, MatchesTable) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(score_scalar(c.needle, c.haystack, c.budget), (HaystackScore{c.matched, c.score}));
}

const std::string kXs510 = std::string(510, 'x');

INSTANTIATE_TEST_SUITE_P(
    Examples, ScalarScores,
    testing::Values(ScoreCase{"abc", "a_bC", std::nullopt, true, 59},
                    ScoreCase{"abc", "a_bC", 0, true, 59},  // walks left over the underscore, no typo
                    ScoreCase{"abc", "abc", std::nullopt, true, 60},
                    ScoreCase{"abc", "acb", 0, false, 39},  // one needle byte missing: the walk moves up
                    ScoreCase{"abc", "acb", 1, true, 39}, ScoreCase{"abc", "axc", 0, false, 38},  // a substitution
                    ScoreCase{"abc", "axc", 1, true, 38}, ScoreCase{"abc", "ab", 0, false, 39},   // the missing c
                    ScoreCase{"abc", "ab", 1, true, 39}, ScoreCase{"fb", "fooBar", std::nullopt, true, 38},
                    ScoreCase{"fb", "foo_bar", std::nullopt, true, 41},
                    ScoreCase{std::string(1, '\0'), "ab", std::nullopt, true, 16},                 // padding lane 2
                    ScoreCase{std::string(1, '\0'), std::string(16, 'x'), std::nullopt, true, 0},  // no padding
                    ScoreCase{"Ab", "xAB", std::nullopt, true, 32},
                    ScoreCase{"ab", "1a2b", std::nullopt, true, 27},     // no bonus after a digit
                    ScoreCase{"a1", "a_1", std::nullopt, true, 43},      // a digit after _ is a word byte
                    ScoreCase{"\xC3", " \xC3", std::nullopt, true, 20},  // high bytes are word bytes
                    ScoreCase{"\xC3", "x\xC3", std::nullopt, true, 16},
                    // 28 at the first b and at the last one: the walk starts at the leftmost, where
                    // the a is missing.
                    ScoreCase{"ab", "ba____b", 0, false, 28}, ScoreCase{"ab", "ba____b", 1, true, 28},
                    // Invalid UTF-8 makes the needle text longer than the matrices are tall.
                    ScoreCase{"a\xFF", "a\xFF", 0, true, 44},
                    ScoreCase{"abc", "xyz", std::nullopt, true, 0},  // no budget: everything matches
                    ScoreCase{"abc", "", std::nullopt, true, 0},
                    ScoreCase{"abc", "", 3, true, 0},  // all three bytes count as typos
                    ScoreCase{"abc", "", 2, false, 0},
                    // 512 bytes are aligned; 513 go to the greedy pass, which ignores the budget.
                    ScoreCase{"ab", "a" + kXs510 + "b", 0, false, 23}, ScoreCase{"ab", "a" + kXs510 + "b", 1, true, 23},
                    ScoreCase{"ab", "a" + kXs510 + "xb", 0, true, 4},
                    ScoreCase{"ab", "a" + kXs510 + "xx", 5, false, 0}));

TEST(ScalarEngine, ShorterHaystackAfterLongerLeavesStaleColumns) {
  auto engine = SmithWatermanMatcherInternal::create("ab", kDefaultWeights);
  const std::string long_haystack = std::string(299, 'x') + "b";
  (void)score_scalar(engine, long_haystack, std::nullopt);
  EXPECT_EQ(engine.used_width, 20u);
  const Simd256 stale = engine.score_matrix.at(2, 19);
  EXPECT_EQ(score_scalar(engine, std::string(39, 'y') + "ab", std::nullopt).score, 32);
  EXPECT_EQ(engine.used_width, 4u);
  EXPECT_EQ(std::memcmp(&engine.score_matrix.at(2, 19), &stale, sizeof stale), 0);
}

}  // namespace
}  // namespace trovek::smith_waterman
