// Needle preparation, the list driver and the one-shot call, with the query's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/needle_matcher.hpp"
#include "trovek/haystack_store.hpp"

namespace trovek::search {
namespace {

// Checks the search's public entry points against worked examples: how needle bytes pair with
// their case twins, which needle lengths, weights and list sizes are refused, and which entries a
// list search returns. Most cases are tables fed through parameterized tests, with messages
// compared in full where a call must fail. The list table runs twice per case, through the
// one-shot call and through a matcher built with scalar variants, so both paths are held to the
// same indexes, scores and exact flags.
MatcherOptions options_with(std::optional<uint16_t> budget, bool sort_results = true) {
  return MatcherOptions{budget, kDefaultWeights, sort_results};
}
// Budget 0 allows no typo, so a haystack lacking a needle byte is dropped; nullopt would instead
// let the engine score it, possibly at 0.
const MatcherOptions kQuery = options_with(0);

// A failed search is recorded as a test failure before the empty vector is returned, so a case
// that expects no entries cannot pass by way of an error.
std::vector<MatchEntry> match(std::string_view needle, std::vector<std::string_view> haystacks,
                              const MatcherOptions& options = kQuery) {
  auto result = search::match_list(needle, haystacks, options);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? result.value() : std::vector<MatchEntry>{};
}

// Only ASCII letters get a different twin. Flipping bit 0x20 on every byte would be wrong: it
// would turn 0xE3 into 0xC3 and '_' into 0x7F, letting unrelated bytes match.
TEST(CasePairs, PairEachByteWithItsAsciiTwin) {
  const auto pairs = case_pairs("aB3_\x80\xE3");
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{'a', 'A'}, {'B', 'b'},   {'3', '3'},
                                                             {'_', '_'}, {0x80, 0x80}, {0xE3, 0xE3}};
  // Fatal on a mismatch, because the loop indexes `expected` by the size of `pairs`.
  ASSERT_EQ(pairs.size(), expected.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].byte, expected[i].first) << i;
    EXPECT_EQ(pairs[i].twin, expected[i].second) << i;
  }
  EXPECT_TRUE(case_pairs("").empty());
}

struct BoundCase {
  std::string needle;
  std::optional<std::string> error;  // nullopt: accepted
};

class NeedleBound : public testing::TestWithParam<BoundCase> {};

TEST_P(NeedleBound, AcceptsUpTo3275Bytes) {
  const BoundCase& c = GetParam();
  const auto matcher = Matcher::create(c.needle, kQuery);
  // Fatal, so that error() below is read only from a matcher that was refused.
  ASSERT_EQ(matcher.ok(), !c.error);
  if (c.error) {
    EXPECT_EQ(matcher.error().message, *c.error);
    // The list search reports the same failure instead of entries.
    const std::vector<std::string_view> haystacks = {"abc"};
    // The haystack is shorter than the needle and would be skipped in a normal search, so this
    // also shows that the length error wins over an empty result.
    const auto result = search::match_list(c.needle, haystacks, kQuery);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, *c.error);
  }
}

std::string repeat(std::string_view unit, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

INSTANTIATE_TEST_SUITE_P(Examples, NeedleBound,
                         testing::Values(BoundCase{"", std::nullopt}, BoundCase{std::string(3275, 'a'), std::nullopt},
                                         BoundCase{std::string(3276, 'a'),
                                                   "needle too long and could overflow the u16 score: 3276 > 3275"},
                                         // The bound counts bytes: 1638 two-byte characters are 3276 bytes.
                                         BoundCase{repeat("\xC3\xA9", 1638),
                                                   "needle too long and could overflow the u16 score: 3276 > 3275"}));

TEST(NeedleBound, FollowsTheWeights) {
  // The quotient is cut to a whole number: 65515 / 20 = 3275.75 gives 3275, just as the heavier
  // weights below give 606.6 and so 606.
  EXPECT_EQ(rules::max_needle_len(kDefaultWeights).value(), 3275);
  ScoreWeights heavy = kDefaultWeights;
  heavy.match_score = 100;  // headroom 65515 / (100 + 4 + 2 + 2)
  EXPECT_EQ(rules::max_needle_len(heavy).value(), 606);
}

TEST(NeedleBound, WeightsWithoutAPerByteMaximumAreRefused) {
  for (ScoreWeights weights :
       {ScoreWeights{0, 6, 5, 1, 12, 0, 0, 8, 1}, ScoreWeights{65532, 6, 5, 1, 12, 1, 4, 8, 1}}) {  // wraps to 0
    EXPECT_FALSE(rules::max_needle_len(weights).ok());
    const auto matcher = Matcher::create("abc", MatcherOptions{0, weights, true});
    ASSERT_FALSE(matcher.ok());
    // Looks for one word only, which tells this refusal from the needle length error without
    // fixing the whole message.
    EXPECT_NE(matcher.error().message.find("weights"), std::string::npos);
  }
}

struct CountCase {
  uint64_t count;
  uint64_t index_offset;
  std::optional<std::string> error;
};

class HaystackCount : public testing::TestWithParam<CountCase> {};

// The room left is 4294967295 minus the index offset: at offset 4294967293 two haystacks fit and
// three do not. An empty list is accepted even when the offset alone is past the u32 range, since
// no index is handed out.
TEST_P(HaystackCount, FitsTheU32Index) {
  const CountCase& c = GetParam();
  const auto error = check_haystack_count(c.count, c.index_offset);
  ASSERT_EQ(error.has_value(), c.error.has_value());
  if (error) {
    EXPECT_EQ(error->message, *c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HaystackCount,
    testing::Values(CountCase{0, 0, std::nullopt}, CountCase{4294967295, 0, std::nullopt},
                    CountCase{4294967296, 0,
                              "too many haystack which will overflow the u32 index: 4294967296 > 4294967295 "
                              "(index offset: 0)"},
                    CountCase{2, 4294967293, std::nullopt},
                    CountCase{3, 4294967293,
                              "too many haystack which will overflow the u32 index: 3 > 2 (index offset: "
                              "4294967293)"},
                    CountCase{0, 5000000000, std::nullopt}));

// The haystacks are views, so their text must outlive the case: literals or the namespace
// constants below. In the expected scores an exact match adds 8: "ab" earns 28 + 16 + 8 = 52, but
// 44 behind sixteen x's. A letter in the other case loses 4, so "Foo" gets 60 - 4 = 56 for "foo".
struct DriverCase {
  const char* what;
  std::string needle;
  std::vector<std::string_view> haystacks;
  MatcherOptions options;
  std::vector<MatchEntry> expected;
};

class Driver : public testing::TestWithParam<DriverCase> {};

TEST_P(Driver, MatchesTable) {
  const DriverCase& c = GetParam();
  // Order is compared too: higher scores come first, and equal ones keep list order, as the two
  // entries of 39 show. "buffer" never appears for "fb" because its b comes before its f's.
  EXPECT_EQ(match(c.needle, c.haystacks, c.options), c.expected);
  // The byte-by-byte variants give the same entries.
  auto scalar = Matcher::create(c.needle, c.options, prefilter::Variant::Scalar, smith_waterman::EngineVariant::Scalar);
  ASSERT_TRUE(scalar.ok());
  // The packed store is a temporary that lives until the end of this statement, long enough for
  // the view passed to the call; the entries carry indexes, not text.
  auto entries = scalar.value().match_list(pack_haystacks(c.haystacks).view(), 0);
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(entries.value(), c.expected);
}

// Named constants rather than temporaries, because the cases keep views of them. k16xab is built
// from k16x, so it must stay below it.
const std::string k16x = std::string(16, 'x');
const std::string k16xab = k16x + "ab";
const std::string kLongest = std::string(3275, 'a');

INSTANTIATE_TEST_SUITE_P(
    Examples, Driver,
    testing::Values(
        DriverCase{"ranked with the exact match first",
                   "fb",
                   {"fooBar", "foo_bar", "buffer", "fb"},
                   kQuery,
                   {{3, 52, true}, {1, 41, false}, {0, 38, false}}},
        DriverCase{"list order without sorting",
                   "fb",
                   {"fooBar", "foo_bar", "buffer", "fb"},
                   options_with(0, false),
                   {{0, 38, false}, {1, 41, false}, {3, 52, true}}},
        DriverCase{"empty list", "abc", {}, kQuery, {}},
        DriverCase{"empty needle: everything, score 0, list order",
                   "",
                   {"b", "", "a"},
                   kQuery,
                   {{0, 0, false}, {1, 0, false}, {2, 0, false}}},
        DriverCase{"differing case is not exact", "foo", {"Foo", "foo"}, kQuery, {{1, 68, true}, {0, 56, false}}},
        DriverCase{"budget 0 drops a haystack lacking a byte", "abc", {"abx"}, kQuery, {}},
        DriverCase{"no budget lets the engine score it", "abc", {"abx"}, options_with(std::nullopt), {{0, 39, false}}},
        DriverCase{"no budget, no shared byte: score 0", "abc", {"xyz"}, options_with(std::nullopt), {{0, 0, false}}},
        DriverCase{"shorter than the needle is skipped", "abc", {"ab"}, kQuery, {}},
        DriverCase{"one typo allowed", "abc", {"ab", "acb"}, options_with(1), {{0, 39, false}, {1, 39, false}}},
        DriverCase{"one typo not allowed", "abc", {"acb"}, kQuery, {}},
        DriverCase{"budget at the needle length lets an empty haystack through",
                   "abc",
                   {""},
                   options_with(3),
                   {{0, 0, false}}},
        DriverCase{"scoring starts at the needle's first chunk", "ab", {k16xab}, kQuery, {{0, 44, false}}},
        // Beyond 512 bytes the greedy pass scores: 28 + 3274 * 16, plus the exact bonus.
        DriverCase{"the longest needle fits 16 bits", kLongest, {kLongest}, kQuery, {{0, 52420, true}}},
        DriverCase{"indexes keep list positions", "ab", {"x", "yy", "ab"}, kQuery, {{2, 52, true}}}),
    [](const testing::TestParamInfo<DriverCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
      // must stay distinct after the replacement.
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast matters because std::isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(Driver, PackedHaystacksNumberFromTheIndexOffset) {
  const std::string bytes = "xxfooBarfoo_barbuffer";
  const uint64_t ends[] = {8, 15, 21};  // slice starts at byte 2: fooBar, foo_bar, buffer
  // Ends are offsets into the whole buffer, not lengths: each haystack starts where the previous
  // one ended and the first at first_begin, giving [2, 8), [8, 15) and [15, 21). The struct only
  // points at `bytes` and `ends`, so both must outlive the search.
  const PackedHaystacks packed{.bytes = bytes.data(), .ends = ends, .count = 3, .first_begin = 2};
  const auto result = search::match_list("fb", packed, kQuery, 1000);
  ASSERT_TRUE(result.ok());
  // Reported indexes are the offset plus the list position, so foo_bar at position 1 becomes 1001;
  // ranking still goes by score.
  EXPECT_EQ(result.value(), (std::vector<MatchEntry>{{1001, 41, false}, {1000, 38, false}}));
}

}  // namespace
}  // namespace trovek::search
