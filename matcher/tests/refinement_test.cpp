// A search that starts from the record of an earlier needle must give exactly the plain
// answer, whatever the earlier search kept, and must write a complete record for the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "random_input.hpp"
#include "search/needle_matcher.hpp"
#include "search/refinement.hpp"
#include "trovek/schemes.hpp"

namespace trovek::search {
namespace {

using testing_corpus::corpus_dir;
using testing_corpus::corpus_sample;
using testing_corpus::Packed;

struct Typed {
  std::string needle;
  MatcherOptions options;
  size_t limit;
};

// Searches `needle` over `slices` slices shared by `searches` searches (taken in turn), as
// the index's workers do, from `earlier` (may be empty) into a new record; returns the
// merged answer and leaves the record in `record`.
std::vector<MatchEntry> refined_search(const Packed& packed, const Typed& typed, const Typed& earlier_typed,
                                       const std::vector<uint16_t>& earlier, std::vector<uint16_t>& record,
                                       size_t searches, size_t slices) {
  const size_t count = packed.size();
  record.assign(count, RefinementRecord::kUnknown - 1);  // neither a marker nor a ceiling a search writes
  SharedScoreBar bar(typed.limit);
  Refinement refinement{earlier_typed.needle, earlier_typed.options, earlier.empty() ? nullptr : earlier.data(),
                        record.data()};
  std::vector<TopSearch> running;
  for (size_t s = 0; s < searches; ++s) {
    auto search = TopSearch::create(typed.needle, typed.options, typed.limit, &bar, refinement);
    EXPECT_TRUE(search.ok());
    EXPECT_TRUE(search.value().records());
    running.push_back(std::move(search.value()));
  }
  for (size_t k = 0; k < slices; ++k) {
    const size_t begin = count * k / slices;
    const size_t end = count * (k + 1) / slices;
    EXPECT_FALSE(running[k % searches].search(packed.view(true).slice(begin, end), begin));
  }
  std::vector<MatchEntry> merged;
  for (TopSearch& search : running) {
    const std::vector<MatchEntry> answer = std::move(search).take();
    merged.insert(merged.end(), answer.begin(), answer.end());
  }
  std::sort(merged.begin(), merged.end(), [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
  sort::sort_entries(merged);
  if (merged.size() > typed.limit) merged.resize(typed.limit);
  return merged;
}

// nullopt when the weights refuse a needle this long (and so every longer one).
std::optional<std::vector<MatchEntry>> plain_answer(const Packed& packed, const Typed& typed) {
  auto full = match_list(typed.needle, packed.view(true), typed.options, 0);
  if (!full.ok()) return std::nullopt;
  std::vector<MatchEntry> expected = full.value();
  if (expected.size() > typed.limit) expected.resize(typed.limit);
  return expected;
}

// Types each text one byte at a time (with the limit of each keystroke drawn from
// `limits`), every keystroke refined by the record of the one before.
void expect_typing_gives_plain_answers(const std::vector<std::string>& haystacks, const std::vector<std::string>& texts,
                                       const MatcherOptions& options, std::mt19937& rng) {
  const Packed packed(haystacks);
  const size_t limits[] = {1, 3, 20, 300};
  const size_t schedules[][2] = {{1, 1}, {1, 5}, {3, 7}, {4, 16}};
  for (const std::string& text : texts) {
    Typed earlier{"", options, 0};
    std::vector<uint16_t> earlier_record;
    for (size_t length = 1; length <= text.size(); ++length) {
      const Typed typed{text.substr(0, length), options, limits[rng() % 4]};
      const auto& schedule = schedules[rng() % 4];
      SCOPED_TRACE(testing::PrintToString(typed.needle) + " after " + testing::PrintToString(earlier.needle) +
                   " limit " + std::to_string(typed.limit) + " searches " + std::to_string(schedule[0]));
      const auto expected = plain_answer(packed, typed);
      if (!expected) break;
      std::vector<uint16_t> record;
      EXPECT_EQ(refined_search(packed, typed, earlier, earlier_record, record, schedule[0], schedule[1]), *expected);
      EXPECT_EQ(std::count(record.begin(), record.end(), kNotYetRecorded), 0);
      EXPECT_EQ(std::count(record.begin(), record.end(), RefinementRecord::kUnknown - 1), 0)
          << "positions left unwritten";
      earlier = typed;
      earlier_record = std::move(record);
    }
  }
}

TEST(Refinement, TypingOnTheCorpusGivesThePlainAnswers) {
  const std::vector<std::string> sample = corpus_sample();
  if (sample.size() < 100) GTEST_SKIP() << "corpus not found in " << corpus_dir();
  std::mt19937 rng(2201);
  std::vector<std::string> texts = {"srccomp", "useState", "getX", "node_mod", "tsx", "idx"};
  // Prefixes and initials of real candidates.
  for (int i = 0; i < 24; ++i) {
    const std::string& text = sample[rng() % sample.size()];
    std::string typed;
    for (size_t p = 0; p < text.size() && typed.size() < 7; ++p) {
      if (i % 2 == 0 || p == 0 || !isalnum(static_cast<unsigned char>(text[p - 1]))) typed += text[p];
    }
    if (!typed.empty()) texts.push_back(typed);
  }
  expect_typing_gives_plain_answers(sample, texts, MatcherOptions{0, kDefaultWeights, true}, rng);
  // The tuned schemes, smart-cased as their lower-case needles are.
  expect_typing_gives_plain_answers(
      sample, texts,
      MatcherOptions{0, smart_case_weights("a", scheme_weights(Scheme::kPath)), true, scheme_path_bonus(Scheme::kPath)},
      rng);
}

TEST(Refinement, TypingOnRandomInputGivesThePlainAnswers) {
  std::mt19937 rng(0x22);
  const auto text = [&](size_t length) { return testing_random::text(rng, length, "aAbBcC_-/ .1"); };
  const auto weight = [&] { return testing_random::weight(rng); };
  for (int round = 0; round < 60; ++round) {
    const std::string typed = text(2 + rng() % 8);
    std::vector<std::string> haystacks(50 + rng() % 300);
    for (std::string& h : haystacks) {
      switch (rng() % 8) {
        case 0:
          h = text(520 + rng() % 100);  // the greedy pass
          break;
        case 1:
          h = std::string(16 + 16 * (rng() % 3), 'x') + text(1 + rng() % 30);  // cut at a later chunk
          break;
        case 2:
          h = typed.substr(0, 1 + rng() % typed.size());  // exact for one keystroke
          break;
        default:
          h = text(rng() % 40);
      }
    }
    const ScoreWeights weights = round % 3 == 2 ? ScoreWeights{weight(), weight(), weight(), weight(), weight(),
                                                               weight(), weight(), weight(), weight()}
                                                : kDefaultWeights;
    // Path points on every fourth round: records keep engine scores, which the points follow.
    const PathBonus path =
        round % 4 == 1
            ? PathBonus{weight(), weight(), static_cast<uint16_t>(rng() % 6), static_cast<uint16_t>(rng() % 5),
                        weight(), weight()}
            : PathBonus{};
    expect_typing_gives_plain_answers(haystacks, {typed}, MatcherOptions{0, weights, true, path}, rng);
  }
}

// An earlier record that does not apply must not be read: one claiming that nothing can
// match would otherwise empty the answer.
TEST(Refinement, IgnoresARecordThatDoesNotApply) {
  const std::vector<std::string> haystacks = {"abc", "a_b_c", "xabcx", "ab", "abd", "acb", "ABC", "bca"};
  const Packed packed(haystacks);
  const std::vector<uint16_t> nothing_matches(haystacks.size(), RefinementRecord::kCannotMatch);
  const MatcherOptions exact{0, kDefaultWeights, true};
  const MatcherOptions typos{1, kDefaultWeights, true};
  MatcherOptions other_weights = exact;
  other_weights.weights.first_byte_bonus = 13;
  // Ceilings with path points hold them: a record made with other points must not be read.
  MatcherOptions with_points = exact;
  with_points.path = PathBonus{8, 4, 1, 4};
  MatcherOptions other_points = with_points;
  other_points.path.levels = 2;
  struct Case {
    const char* why;
    Typed earlier;
    Typed later;
  };
  const Case cases[] = {
      {"not a prefix", {"ac", exact, 5}, {"ab", exact, 5}},
      {"the same needle", {"ab", exact, 5}, {"ab", exact, 5}},
      {"a shorter needle", {"abc", exact, 5}, {"ab", exact, 5}},
      {"a byte added in front", {"bc", exact, 5}, {"abc", exact, 5}},
      {"a typo budget before", {"ab", typos, 5}, {"abc", exact, 5}},
      {"a typo budget now", {"ab", exact, 5}, {"abc", typos, 5}},
      {"other weights", {"ab", other_weights, 5}, {"abc", exact, 5}},
      {"path points before", {"ab", with_points, 5}, {"abc", exact, 5}},
      {"path points now", {"ab", exact, 5}, {"abc", with_points, 5}},
      {"other path points", {"ab", other_points, 5}, {"abc", with_points, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto search = TopSearch::create(c.later.needle, c.later.options, c.later.limit, nullptr,
                                    Refinement{c.earlier.needle, c.earlier.options, nothing_matches.data(), nullptr});
    ASSERT_TRUE(search.ok());
    EXPECT_FALSE(search.value().refines());
    EXPECT_FALSE(search.value().search(packed.view(true), 0));
    std::vector<MatchEntry> expected = match_list_top(c.later.needle, packed.view(true), c.later.options, 0, 5).value();
    EXPECT_EQ(std::move(search.value()).take(), expected);
  }
  // An extension reads it.
  auto search = TopSearch::create("abc", exact, 5, nullptr, Refinement{"ab", exact, nothing_matches.data(), nullptr});
  ASSERT_TRUE(search.ok());
  EXPECT_TRUE(search.value().refines());
}

// How the ceilings grow, for the query's weights: a letter adds at most
// 12 + 4 + 4, a delimiter 12 + 4, and a row may start afresh at the first byte with 28.
TEST(Refinement, CeilingsGrowByWhatTheAddedRowsCanGain) {
  const MatcherOptions exact{0, kDefaultWeights, true};
  struct Case {
    const char* earlier;
    const char* later;
    uint16_t ceiling;
    uint32_t grown;
  };
  const Case cases[] = {
      {"ab", "abc", 30, 50}, {"ab", "abc", 0, 28}, {"ab", "ab/", 30, 46}, {"ab", "ab/c", 0, 48},
      {"ab", "abcd", 5, 48}, {"a", "ab", 30, 62},  {"a", "ab", 0, 32},    {"ab", "ab\xC3", 10, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.earlier) + " -> " + c.later);
    const CeilingGrowth growth = CeilingGrowth::between(c.earlier, exact, c.later, exact);
    ASSERT_TRUE(growth.applies());
    EXPECT_EQ(growth.grow(c.ceiling), c.grown);
  }
}

}  // namespace
}  // namespace trovek::search
