// The driver's pass over the signature planes keeps exactly the haystacks whose bits hold
// every needle plane and one of the rule's clauses: a pass that keeps too many costs only
// time and no other test sees it, one that drops too many loses answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plane_bits.hpp"
#include "random_input.hpp"
#include "search/driver.hpp"
#include "trovek/haystack_store.hpp"

namespace trovek {
namespace {

using search::PlaneRule;
using search::driver::NeedlePlanes;
using testing_planes::plane_bit;

// The positions (from `begin`) that the planes keep, read haystack by haystack.
std::vector<uint32_t> expected_pass(const PackedHaystacks& list, size_t begin, size_t end, uint64_t needle_signature,
                                    const PlaneRule& rule) {
  std::vector<uint32_t> kept;
  for (size_t i = begin; i < end; ++i) {
    bool holds_needle = true;
    for (size_t p = 0; p < 64; ++p) holds_needle = holds_needle && (((needle_signature >> p) & 1) == 0 || plane_bit(list, p, i));
    if (holds_needle && rule.keeps([&](uint8_t p) { return plane_bit(list, p, i); })) {
      kept.push_back(static_cast<uint32_t>(i - begin));
    }
  }
  return kept;
}

TEST(PlanePass, KeepsExactlyTheHaystacksWhoseBitsTheNeedleAndTheRuleAsk) {
  std::mt19937 rng(0x91A4E);
  // Past two tiles of 2048, so that ranges cross tiles and start and end inside words.
  std::vector<std::string> texts(2 * 2048 + 300);
  for (std::string& text : texts) text = testing_random::text(rng, rng() % 24, "abAB_/.x");
  const HaystackStore<> store = pack_haystacks(texts);
  const PackedHaystacks whole = store.view();
  ASSERT_NE(whole.planes.words, nullptr);

  struct Range {
    size_t first;  // the list is whole's haystacks from here on
    size_t begin, end;
  };
  const std::vector<Range> ranges = {
      {0, 0, texts.size()}, {0, 1, 63},    {0, 63, 2049},  {0, 2047, 2048}, {0, 100, 100},
      {0, 4000, 4396},      {70, 0, 2048}, {70, 5, 4000}, {2048 + 3, 0, 61}, {1, 64, 128},
  };
  // Needle planes: none, the usual letters, a rare byte's, and many.
  const std::vector<uint64_t> signatures = {0, byte_signature("a"), byte_signature("ab_"), byte_signature("x"),
                                            byte_signature("ab/.x"), byte_signature("q"), rng() | (uint64_t{rng()} << 32)};
  // Rules over the planes that split the list (a plane almost every haystack has, or
  // almost none, would make most rules keep all or nothing).
  std::vector<uint8_t> splitting;
  for (size_t p = 0; p < SignaturePlanes::kPlanes; ++p) {
    size_t holding = 0;
    for (size_t i = 0; i < whole.count; ++i) holding += plane_bit(whole, p, i);
    if (holding > whole.count / 10 && holding < whole.count * 9 / 10) splitting.push_back(static_cast<uint8_t>(p));
  }
  ASSERT_GE(splitting.size(), 8u);
  std::vector<PlaneRule> rules = {PlaneRule{}, PlaneRule::keeping_nothing()};
  for (int r = 0; r < 6; ++r) {
    PlaneRule rule = PlaneRule::keeping_nothing();
    for (size_t c = 0, clauses = 1 + rng() % 3; c < clauses; ++c) {
      std::vector<uint8_t> planes(1 + rng() % 3);
      for (uint8_t& p : planes) p = splitting[rng() % splitting.size()];
      ASSERT_TRUE(rule.add_clause(planes));
    }
    rules.push_back(rule);
  }
  {
    PlaneRule with_empty_clause = rules.back();  // an empty clause keeps every haystack
    ASSERT_TRUE(with_empty_clause.add_clause(std::vector<uint8_t>{}));
    rules.push_back(with_empty_clause);
  }

  size_t kept_any = 0, dropped_any = 0;  // the cases hold both, or they would show little
  for (const Range& range : ranges) {
    const PackedHaystacks list = whole.slice(range.first, whole.count);
    for (const uint64_t signature : signatures) {
      const NeedlePlanes needle(signature, 3);
      for (size_t r = 0; r < rules.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "list from " << range.first << ", [" << range.begin << ", " << range.end
                                        << "), signature " << signature << ", rule " << r);
        std::vector<uint32_t> out(range.end - range.begin + 1);
        const size_t kept = search::driver::pass_planes(list, range.begin, range.end, needle, rules[r], out.data());
        out.resize(kept);
        const std::vector<uint32_t> expected = expected_pass(list, range.begin, range.end, signature, rules[r]);
        EXPECT_EQ(out, expected);
        kept_any += expected.size();
        dropped_any += range.end - range.begin - expected.size();
      }
    }
  }
  EXPECT_GT(kept_any, 0u);
  EXPECT_GT(dropped_any, 0u);
}

}  // namespace
}  // namespace trovek
