// Byte signatures: what they summarise, and that they never reject a possible match.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rules/byte_classes.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek {
namespace {

bool subset(uint64_t needle, uint64_t haystack) { return (needle & ~haystack) == 0; }

TEST(ByteSignature, FoldsAsciiCaseOnly) {
  EXPECT_EQ(byte_signature(""), 0u);
  EXPECT_EQ(byte_signature("ABCxyz"), byte_signature("abcXYZ"));
  EXPECT_EQ(byte_signature("aaaa"), byte_signature("a"));
  // Letters, digits and the common delimiters each have a bit of their own.
  const std::string distinct = "abcdefghijklmnopqrstuvwxyz0123456789_-./ ";
  for (size_t i = 0; i < distinct.size(); ++i) {
    for (size_t j = i + 1; j < distinct.size(); ++j) {
      EXPECT_NE(byte_signature(distinct.substr(i, 1)), byte_signature(distinct.substr(j, 1)))
          << distinct[i] << " " << distinct[j];
    }
  }
  EXPECT_FALSE(subset(byte_signature("ab"), byte_signature("a")));
}

// Whenever a haystack holds every needle byte (ASCII case ignored), the needle's
// signature is inside the haystack's: the filter never drops a possible match.
TEST(ByteSignature, NeverRejectsAHaystackHoldingTheNeedleBytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string haystack(1 + rng() % 20, ' ');
    for (char& c : haystack) c = static_cast<char>(byte(rng));
    std::string needle;
    for (size_t i = 0; i < 1 + rng() % 5; ++i) {
      char c = haystack[rng() % haystack.size()];
      if (rng() % 2) c = static_cast<char>(rules::case_twin(static_cast<uint8_t>(c)));
      needle += c;
    }
    ASSERT_TRUE(subset(byte_signature(needle), byte_signature(haystack)))
        << testing::PrintToString(needle) << " in " << testing::PrintToString(haystack);
  }
}

}  // namespace
}  // namespace trovek
