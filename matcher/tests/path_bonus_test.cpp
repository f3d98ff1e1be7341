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

// A needle that spells the start of the text or of its file name, passing over only the
// haystack's non-word bytes.
TEST(PathPoints, RewardANeedleThatSpellsTheStart) {
  constexpr PathBonus kStart{0, 0, 0, 0, 5, 7};  // text start 5, name start 7
  const PointsCase cases[] = {
      {"ip6tmh", "ip6t_mh", 5 + 7},          // no slash: the text is the name
      {"ip6tmh", "_IP6T_MH_H", 5 + 7},       // delimiters before and between, case ignored
      {"ip6t_mh", "ip6t_mh", 5 + 7},         // a delimiter typed meets its own
      {"ip6tmh", "ip6t_xmh", 0},             // a word byte between: not spelled
      {"ipmh", "ip6t_mh", 0},
      {"ip6tmhx", "ip6t_mh", 0},             // longer than what is there
      {"gra", "src/grammar.js", 0 + 7},      // the file name only
      {"srcgra", "src/grammar.js", 5 + 0},   // the text only, across the slash
      {"src/gr", "src/grammar.js", 5 + 0},
      {"gra", "lib/grammar/", 0 + 7},        // a folder's trailing slash
      {"\xC3\xA9", "_\xC3\xA9t\xC3\xA9", 5 + 7},  // bytes from 0x80 up are word bytes
      {"\xC3\xA9", "x\xC3\xA9", 0},
      {"", "grammar", 0},
  };
  for (const PointsCase& c : cases) {
    const uint32_t points = path_points(kStart, c.needle, c.haystack);
    EXPECT_EQ(points, c.points) << c.needle << " in " << c.haystack;
    EXPECT_LE(points, path_margin(kStart));
  }
  EXPECT_EQ(path_margin(kStart), 12u);
  // Alongside the path points, each counted once.
  constexpr PathBonus kBoth{8, 4, 1, 3, 5, 7};
  EXPECT_EQ(path_margin(kBoth), 27u);
  EXPECT_EQ(path_points(kBoth, "gra", "grammar.js"), 8u + 4 + 3 + 5 + 7);
  EXPECT_EQ(path_points(kBoth, "gra", "src/grammar.js"), 8u + 4 + 2 + 0 + 7);
}

}  // namespace
}  // namespace trovek::one_shot
