// Path points: what a matched haystack earns for where the needle sits in its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "search/path_bonus.hpp"

namespace trovek::search {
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
      {"ip6tmh", "ip6t_mh", 5 + 7},     // no slash: the text is the name
      {"ip6tmh", "_IP6T_MH_H", 5 + 7},  // delimiters before and between, case ignored
      {"ip6t_mh", "ip6t_mh", 5 + 7},    // a delimiter typed meets its own
      {"ip6tmh", "ip6t_xmh", 0},        // a word byte between: not spelled
      {"ipmh", "ip6t_mh", 0},
      {"ip6tmhx", "ip6t_mh", 0},            // longer than what is there
      {"gra", "src/grammar.js", 0 + 7},     // the file name only
      {"srcgra", "src/grammar.js", 5 + 0},  // the text only, across the slash
      {"src/gr", "src/grammar.js", 5 + 0},
      {"gra", "lib/grammar/", 0 + 7},             // a folder's trailing slash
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

// Folders are counted from the end of the path, several bytes at a time: on paths of every
// depth and length, with slashes at every offset of a word, the level points and the file
// name are those of a plain count over the whole path.
TEST(PathPoints, CountFoldersAndFindTheNameAsAPlainReadingDoes) {
  std::mt19937 rng(0x5A5A);
  for (int round = 0; round < 4000; ++round) {
    std::string path;
    const size_t parts = rng() % 12;
    for (size_t p = 0; p < parts; ++p) {
      path += std::string(rng() % 11, "abAB"[rng() % 4]);
      path += '/';
    }
    path += std::string(rng() % 13, "abxB"[rng() % 4]);
    if (rng() % 5 == 0) path += std::string(1 + rng() % 3, '/');
    const auto levels = static_cast<uint16_t>(rng() % 8);
    const std::string needle(1 + rng() % 3, "ab"[rng() % 2]);

    std::string_view trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const auto depth = static_cast<uint32_t>(std::count(trimmed.begin(), trimmed.end(), '/'));
    const size_t cut = trimmed.rfind('/');
    const std::string_view name = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
    size_t found = 0;
    for (char c : name) found += found < needle.size() && (c | 0x20) == needle[found];
    SCOPED_TRACE(needle + " in " + path + " levels " + std::to_string(levels));
    EXPECT_EQ(path_points(PathBonus{0, 0, 1, levels}, needle, path), levels - std::min<uint32_t>(depth, levels));
    EXPECT_EQ(path_points(PathBonus{1, 0, 0, levels}, needle, path), found == needle.size() ? 1u : 0u);
  }
}

}  // namespace
}  // namespace trovek::search
