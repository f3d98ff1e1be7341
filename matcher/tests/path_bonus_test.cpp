// Path points: what a matched haystack earns for where the needle sits in its path.
#include <gtest/gtest.h>

#include <string>

#include "search/path_bonus.hpp"

namespace trovek::one_shot {
namespace {

constexpr PathBonus kBonus{8, 4, 1, 3};  // margin 8 + 4 + 3

struct PointsCase {
  const char* needle;
  const char* haystack;
  uint32_t points;
};

TEST(PathPoints, RewardTheLastSegmentItsStartAndShallowFolders) {
  const PointsCase cases[] = {
      {"gra", "src/grammar.js", 8 + 4 + 2},        // in the file name, from its start, one folder
      {"gra", "src/a/b/c/grammar.js", 8 + 4 + 0},  // three folders or more earn no level points
      {"gra", "src/big-rat-a.js", 8 + 0 + 2},      // in the name, not from its start
      {"gra", "graph/x.js", 0 + 0 + 2},            // only in a folder
      {"GRA", "src/grammar.js", 8 + 4 + 2},        // case ignored
      {"gra", "grammar.js", 8 + 4 + 3},            // no folder at all
      {"gra", "lib/grammar/", 8 + 4 + 2},          // a folder's trailing slash
      {"sgr", "src/grammar.js", 0 + 0 + 2},        // across the slash: not in the name alone
      {"x", "/", 0 + 0 + 3},                       // nothing but a slash: an empty name
  };
  for (const PointsCase& c : cases) {
    const uint32_t points = path_points(kBonus, c.needle, c.haystack);
    EXPECT_EQ(points, c.points) << c.needle << " in " << c.haystack;
    EXPECT_LE(points, path_margin(kBonus));
  }
  EXPECT_EQ(path_margin(kBonus), 15u);
  EXPECT_EQ(path_points(PathBonus{}, "gra", "grammar.js"), 0u);
}

}  // namespace
}  // namespace trovek::one_shot
