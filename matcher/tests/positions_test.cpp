// Positions come from the alignment that gave the score: adding up the rewards of the
// matched bytes and the costs of the gaps between them gives the score back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "trovek/matcher.hpp"
#include "trovek/positions.hpp"

namespace trovek::one_shot {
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
      {"ab", "xaab", 0, {2, 3}},                          // the adjacent pair, not the first a
      {"gv", "get_value", 0, {0, 4}},                     // a gap, then the word start
      {"gv", "xget_gv", 0, {5, 6}},                       // the word start, not the first g
      {"ab", std::string(16, 'x') + "ab", 0, {16, 17}},   // scored from the second chunk
      {"abc", "acb", 1, {0, 1}},                          // c walked as left out: one typo
      {"abc", "axc", 1, {0, 2}},                          // the x is a substitution
      {"abc", "ab", 1, {0, 1}},
      {"abc", "acb", 0, {}},                              // no match, no positions
      {"zz", "abc", std::nullopt, {}},                    // scores 0 with nothing matched
      {"ab", "a" + std::string(600, 'x') + "b", 0, {0, 601}},  // the greedy pass
      {"ab", std::string(600, 'a') + "b", 0, {0, 600}},        // its first match, not the best
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " in " + c.haystack.substr(0, 40));
    EXPECT_EQ(positions_of(c.needle, c.haystack, c.budget), c.expected);
  }
}

}  // namespace
}  // namespace trovek::one_shot
