// The greedy pass for long haystacks: first possible position, its own delimiter set,
// a gap penalty that empties the score instead of wrapping.
#include <gtest/gtest.h>

#include <string>

#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman::greedy {
namespace {

struct GreedyCase {
  std::string needle;
  std::string haystack;
  std::optional<uint16_t> expected;
};

// Built by appending: GCC 12 warns falsely on chains of string operator+ in test tables.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

class Greedy : public testing::TestWithParam<GreedyCase> {};

TEST_P(Greedy, MatchesTable) {
  const GreedyCase& c = GetParam();
  EXPECT_EQ(match_greedy(c.needle, c.haystack, kDefaultWeights), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, Greedy,
                         testing::Values(GreedyCase{"abc", "abc", 60}, GreedyCase{"ABC", "abc", 48},
                                         GreedyCase{"fb", "foo_bar", 41}, GreedyCase{"fb", "fooBar", 38},
                                         GreedyCase{"fb", "_foo_bar",
                                                    29},  // no delimiter bonus after leading delimiters
                                         GreedyCase{"b", "_b", 16}, GreedyCase{"b", "x_b", 20},
                                         GreedyCase{"b", "x#b", 16},  // # is not one of its delimiters
                                         GreedyCase{"ab", join({"a", std::string(10, 'x'), "b"}), 30},
                                         GreedyCase{"ab", "ba", std::nullopt},  // the a leaves no room for the b
                                         GreedyCase{"fb", "__bar", std::nullopt},
                                         GreedyCase{"abc", "ab", std::nullopt},  // shorter than the needle
                                         GreedyCase{"", "anything", 0},
                                         // The first possible position wins even when a later one earns more.
                                         GreedyCase{"b", "xbx_b", 16},
                                         // A 70000-byte gap empties the score; the closing byte's bonuses still count.
                                         GreedyCase{"ab", join({"a", std::string(70000, 'x'), "b"}), 4},
                                         GreedyCase{"aB", join({"xa", std::string(70000, 'x'), "_B"}), 8}));

}  // namespace
}  // namespace trovek::smith_waterman::greedy
