// Positions come from the alignment that gave the score: adding up the rewards of the
// matched bytes and the costs of the gaps between them gives the score back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "trovek/matcher.hpp"
#include "trovek/positions.hpp"

namespace trovek::search {
namespace {

std::vector<uint32_t> positions_of(std::string_view needle, std::string_view haystack,
                                   std::optional<uint16_t> budget = 0) {
  auto finder = PositionFinder::create(needle, MatcherOptions{budget, kDefaultWeights, true});
  EXPECT_TRUE(finder.ok());
  return finder.value().positions(haystack);
}

struct PositionCase {
  const char* needle;
  std::string haystack;
  std::optional<uint16_t> budget;
  std::vector<uint32_t> expected;
};

TEST(Positions, OfTheAlignmentThatScored) {
  const std::vector<PositionCase> cases = {
      {"abc", "a_bC", 0, {0, 2, 3}},
      {"fb", "fooBar", 0, {0, 3}},
      {"fb", "foo_bar", 0, {0, 4}},
      {"fb", "fb", 0, {0, 1}},
      {"ab", "xaab", 0, {2, 3}},                         // the adjacent pair, not the first a
      {"gv", "get_value", 0, {0, 4}},                    // a gap, then the word start
      {"gv", "xget_gv", 0, {5, 6}},                      // the word start, not the first g
      {"ab", std::string(16, 'x') + "ab", 0, {16, 17}},  // scored from the second chunk
      {"abc", "acb", 1, {0, 1}},                         // c walked as left out: one typo
      {"abc", "axc", 1, {0, 2}},                         // the x is a substitution
      {"abc", "ab", 1, {0, 1}},
      {"abc", "acb", 0, {}},                                   // no match, no positions
      {"zz", "abc", std::nullopt, {}},                         // scores 0 with nothing matched
      {"ab", "a" + std::string(600, 'x') + "b", 0, {0, 601}},  // the greedy pass
      {"ab", std::string(600, 'a') + "b", 0, {0, 600}},        // its first match, not the best
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " in " + c.haystack.substr(0, 40));
    EXPECT_EQ(positions_of(c.needle, c.haystack, c.budget), c.expected);
  }
}

}  // namespace
}  // namespace trovek::search

namespace trovek::terms {
namespace {

struct TermsPositionCase {
  const char* query;
  Syntax syntax;
  std::string haystack;
  std::vector<uint32_t> expected;
};

// The union of the groups' positions: a fuzzy word's alignment, an anchored word's bytes,
// the best alternative of a group, nothing for exclusions.
TEST(TermsPositions, UnionOfTheWordsThatScored) {
  const std::vector<TermsPositionCase> cases = {
      {"comp butt", Syntax::Terms, "src/components/Button.tsx", {4, 5, 6, 7, 15, 16, 17, 18}},
      {"butt comp", Syntax::Terms, "src/components/Button.tsx", {4, 5, 6, 7, 15, 16, 17, 18}},
      {"ab ab", Syntax::Terms, "xab", {1, 2}},   // both words on the same bytes
      {"ab b", Syntax::Terms, "a_b_b", {0, 2}},  // b's best place is the one ab took too
      {"ab bc", Syntax::Terms, "abc", {0, 1, 2}},
      // Same case on all four letters: comp scores more than butt, either way round.
      {"comp | butt", Syntax::Extended, "src/components/Button.tsx", {4, 5, 6, 7}},
      {"butt | comp", Syntax::Extended, "src/components/Button.tsx", {4, 5, 6, 7}},
      {"xyz | butt", Syntax::Extended, "src/components/Button.tsx", {15, 16, 17, 18}},
      {"^src ts$", Syntax::Extended, "src/index.ts", {0, 1, 2, 10, 11}},
      {"^readme.md$", Syntax::Extended, "README.md", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"'e md", Syntax::Extended, "README.md", {1, 7, 8}},  // the substring's first place
      {"!src md$", Syntax::Extended, "README.md", {7, 8}},
      {"!src !lib", Syntax::Extended, "README.md", {}},
      {"!md | dme", Syntax::Extended, "README.md", {3, 4, 5}},
      {"item", Syntax::Exact, "lib/item_list.js", {4, 5, 6, 7}},
      {"fb", Syntax::Terms, "fooBar", {0, 3}},  // one word: the single needle's
  };
  for (const TermsPositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " in " + c.haystack);
    auto finder =
        TermsPositionFinder::create(c.query, parse(c.query, c.syntax), MatcherOptions{0, kDefaultWeights, true});
    ASSERT_TRUE(finder.ok());
    EXPECT_EQ(finder.value().positions(c.haystack), c.expected);
  }
}

// Each haystack of a list gets its own positions, from one finder.
TEST(TermsPositions, OneFinderForManyHaystacks) {
  auto finder =
      TermsPositionFinder::create("ab cd", parse("ab cd", Syntax::Terms), MatcherOptions{0, kDefaultWeights, true});
  ASSERT_TRUE(finder.ok());
  for (int round = 0; round < 2; ++round) {
    for (const auto& [haystack, expected] : std::vector<std::pair<std::string, std::vector<uint32_t>>>{
             {"cd_ab", {0, 1, 3, 4}}, {"ab_cd", {0, 1, 3, 4}}, {"xx_cd_ab", {3, 4, 6, 7}}}) {
      std::string copy = haystack;  // a fresh buffer, as each match's text is
      EXPECT_EQ(finder.value().positions(copy), expected) << haystack;
    }
  }
}

TEST(TermsPositions, TooLongAWordFailsAsItsSearch) {
  const std::string query = "a " + std::string(3276, 'b');
  auto finder =
      TermsPositionFinder::create(query, parse(query, Syntax::Terms), MatcherOptions{0, kDefaultWeights, true});
  ASSERT_FALSE(finder.ok());
  EXPECT_EQ(finder.error().message, "needle too long and could overflow the u16 score: 3276 > 3275");
}

}  // namespace
}  // namespace trovek::terms
