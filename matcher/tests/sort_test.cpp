// The radix sort: descending score, equal scores in list order, both digits honoured.
#include <gtest/gtest.h>

#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::sort {
namespace {

// Each row gives scores by list position and the index order expected after sorting. The test
// builds entries from a row, sorts them in place, then checks the order and that each entry kept
// its own score and flag.
struct SortCase {
  const char* what;
  std::vector<uint16_t> scores;          // at indexes 0, 1, 2, ...
  std::vector<uint32_t> expected_order;  // indexes after sorting
};

class SortEntries : public testing::TestWithParam<SortCase> {};

TEST_P(SortEntries, OrdersByDescendingScoreStably) {
  const SortCase& c = GetParam();
  std::vector<MatchEntry> entries;
  for (size_t i = 0; i < c.scores.size(); ++i) {
    // The flag follows the index's parity, so the checks after sorting can work it out again from
    // the index alone.
    entries.push_back({static_cast<uint32_t>(i), c.scores[i], i % 2 == 0});
  }
  sort_entries(entries);
  std::vector<uint32_t> order;
  for (const MatchEntry& e : entries) {
    order.push_back(e.index);
    EXPECT_EQ(e.score, c.scores[e.index]);  // entries travel whole
    EXPECT_EQ(e.exact, e.index % 2 == 0);
  }
  // Comparing whole vectors also catches a lost or repeated entry, which the loop's checks would
  // let through.
  EXPECT_EQ(order, c.expected_order);
}

// In "mixed digits", 300 is 1 * 256 + 44, so it shares its low byte with 44 and its high byte with
// 256; sorting on one byte alone would leave a tie.
INSTANTIATE_TEST_SUITE_P(Examples, SortEntries,
                         testing::Values(SortCase{"empty", {}, {}}, SortCase{"one", {7}, {0}},
                                         SortCase{"mixed digits", {5, 300, 5, 256, 44}, {1, 3, 4, 0, 2}},
                                         SortCase{"high digit decides", {256, 512}, {1, 0}},
                                         SortCase{"low digit within equal high digit", {257, 258}, {1, 0}},
                                         SortCase{"zeros last in list order", {0, 3, 0, 65535, 0}, {3, 1, 0, 2, 4}},
                                         SortCase{"all equal keep list order", {9, 9, 9}, {0, 1, 2}}),
                         [](const testing::TestParamInfo<SortCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique within the suite.
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace trovek::sort
