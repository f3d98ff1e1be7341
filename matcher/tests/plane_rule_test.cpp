// The clauses for a weighted count keep exactly the haystacks whose planes weigh more
// than the need, whatever the weights.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "search/plane_rule.hpp"

namespace trovek::search {
namespace {

// Every set of planes a haystack may have, against the sum of their weights.
void expect_counts(const std::vector<int64_t>& weights, int64_t need, const std::vector<uint8_t>& prefix) {
  std::vector<uint8_t> planes;
  for (size_t i = 0; i < weights.size(); ++i) planes.push_back(static_cast<uint8_t>(10 + i));
  PlaneRule rule = PlaneRule::keeping_nothing();
  ASSERT_TRUE(rule.add_weight_clauses(prefix, planes, weights, need));
  for (uint32_t has = 0; has < (1u << (weights.size() + 1)); ++has) {
    const bool has_prefix = (has >> weights.size()) & 1;  // every plane of the prefix, or none
    int64_t sum = 0;
    for (size_t i = 0; i < weights.size(); ++i) sum += (has >> i) & 1 ? weights[i] : 0;
    const bool kept = rule.keeps([&](uint8_t p) { return p < 10 ? has_prefix : ((has >> (p - 10)) & 1) != 0; });
    EXPECT_EQ(kept, (prefix.empty() || has_prefix) && sum > need)
        << "planes " << has << " need " << need << " weights " << testing::PrintToString(weights);
  }
}

TEST(PlaneRuleWeights, KeepExactlyTheSetsThatWeighMoreThanTheNeed) {
  struct Case {
    std::vector<int64_t> weights;
    int64_t need;
  };
  const std::vector<Case> cases = {
      {{4, 4, 8}, 7},   // {8} alone, or both fours
      {{4, 4, 8}, 16},  // all three
      {{4, 4, 8}, 17},  // none
      {{4, 4, 8}, -1},  // without any
      {{4, 0, 4}, 3},   // a plane of no weight never matters
      {{1, 2, 3, 4, 5}, 7}, {{12, 1, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    expect_counts(c.weights, c.need, {});
    expect_counts(c.weights, c.need, {3, 4});
  }
  std::mt19937 rng(0x9A1);
  for (int round = 0; round < 200; ++round) {
    std::vector<int64_t> weights(1 + rng() % 7);
    for (int64_t& w : weights) w = rng() % 4 == 0 ? 0 : 1 + rng() % 12;
    expect_counts(weights, static_cast<int64_t>(rng() % 40) - 2,
                  rng() % 2 ? std::vector<uint8_t>{} : std::vector<uint8_t>{7});
  }
}

// A rule that cannot hold the clauses is left as it was, so that the caller can fall back.
TEST(PlaneRuleWeights, FullRuleFailsUnchanged) {
  PlaneRule rule = PlaneRule::keeping_nothing();
  ASSERT_TRUE(rule.add_clause({1}));
  const std::vector<uint8_t> planes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const std::vector<int64_t> weights(planes.size(), 1);
  EXPECT_FALSE(rule.add_weight_clauses({}, planes, weights, 4));  // 252 sets of five
  EXPECT_EQ(rule.clauses(), 1u);
  EXPECT_TRUE(rule.keeps([](uint8_t p) { return p == 1; }));
  EXPECT_FALSE(rule.keeps([](uint8_t p) { return p != 1; }));
  EXPECT_TRUE(PlaneRule{}.keeps([](uint8_t) { return false; }));
}

}  // namespace
}  // namespace trovek::search
