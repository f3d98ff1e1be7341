// The top-k search must give exactly the first `limit` entries of the full ordered
// answer, and its score bound must never fall below a score the driver gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "random_input.hpp"
#include "search/needle_matcher.hpp"
#include "search/score_bound.hpp"
#include "trovek/schemes.hpp"

namespace trovek::search {
namespace {

using testing_corpus::corpus_dir;
using testing_corpus::corpus_sample;
using testing_corpus::Packed;

const std::optional<uint16_t> kBudgets[] = {0, 1, 2, std::nullopt};

std::string describe(std::string_view needle, const MatcherOptions& options, size_t limit) {
  const ScoreWeights& w = options.weights;
  return testing::PrintToString(std::string(needle)) + " budget " +
         (options.typo_budget ? std::to_string(*options.typo_budget) : "absent") + " limit " + std::to_string(limit) +
         " weights " + std::to_string(w.match_score) + "," + std::to_string(w.mismatch_penalty) + "," +
         std::to_string(w.gap_open_penalty) + "," + std::to_string(w.gap_extend_penalty) + "," +
         std::to_string(w.first_byte_bonus) + "," + std::to_string(w.camel_case_bonus) + "," +
         std::to_string(w.same_case_bonus) + "," + std::to_string(w.whole_match_bonus) + "," +
         std::to_string(w.after_delimiter_bonus) + " path " + std::to_string(options.path.last_segment) + "," +
         std::to_string(options.path.segment_start) + "," + std::to_string(options.path.per_level) + "," +
         std::to_string(options.path.levels);
}

// Under Tiebreak::Length the full answer is the index-ordered one, equal scores
// reordered shorter first.
void expect_length_ties_ordered(std::string_view needle, const std::vector<std::string>& haystacks,
                                const MatcherOptions& options, const std::vector<MatchEntry>& answer) {
  if (options.tiebreak != Tiebreak::Length || !options.sort_results) return;
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  MatcherOptions by_index = options;
  by_index.tiebreak = Tiebreak::Index;
  std::vector<MatchEntry> expected = match_list(needle, views, by_index).value();
  std::stable_sort(expected.begin(), expected.end(), [&](const MatchEntry& a, const MatchEntry& b) {
    return a.score != b.score ? a.score > b.score : haystacks[a.index].size() < haystacks[b.index].size();
  });
  EXPECT_EQ(answer, expected) << "shorter first";
}

// match_list_top against match_list cut to each limit, over a span and packed (with and
// without the store's tables, at an index offset), failures included.
void expect_same_top(std::string_view needle, const std::vector<std::string>& haystacks, const MatcherOptions& options,
                     const std::vector<size_t>& limits) {
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  const Packed packed(haystacks);
  constexpr uint64_t kOffset = 11;

  auto full = match_list(needle, views, options);
  auto packed_full = match_list(needle, packed.view(false), options, kOffset);
  if (full.ok()) expect_length_ties_ordered(needle, haystacks, options, full.value());
  for (size_t limit : limits) {
    SCOPED_TRACE(describe(needle, options, limit));
    auto top = match_list_top(needle, views, options, limit);
    ASSERT_EQ(full.ok(), top.ok());
    if (!full.ok()) {
      EXPECT_EQ(full.error().message, top.error().message);
      continue;
    }
    std::vector<MatchEntry> expected = full.value();
    if (expected.size() > limit) expected.resize(limit);
    EXPECT_EQ(top.value(), expected);

    std::vector<MatchEntry> packed_expected = packed_full.value();
    if (packed_expected.size() > limit) packed_expected.resize(limit);
    for (bool tables : {false, true}) {
      auto packed_top = match_list_top(needle, packed.view(tables), options, kOffset, limit);
      ASSERT_TRUE(packed_top.ok());
      EXPECT_EQ(packed_top.value(), packed_expected) << "packed, tables " << tables;
    }
  }
}

// Slice k of the list belongs to search k % searches; `order` is the order in which the
// slices are searched, ascending within each search, all searches sharing one bar.
struct SliceSchedule {
  size_t searches;
  std::vector<size_t> order;
};

// The searches' answers merged (by index, ordered, cut): the whole list's answer. A search
// that runs ahead of another sets the bar from entries with larger indexes, which must
// not push out equal scores of earlier slices.
void expect_same_top_by_slices(std::string_view needle, const std::vector<std::string>& haystacks,
                               const MatcherOptions& options, size_t limit, const SliceSchedule& schedule) {
  SCOPED_TRACE(describe(needle, options, limit) + " slices " + std::to_string(schedule.order.size()) + " searches " +
               std::to_string(schedule.searches));
  const Packed packed(haystacks);
  auto full = match_list(needle, packed.view(true), options, 0);
  SharedScoreBar bar(limit);
  std::vector<TopSearch> searches;
  for (size_t s = 0; s < schedule.searches; ++s) {
    auto search = TopSearch::create(needle, options, limit, &bar);
    ASSERT_EQ(search.ok(), full.ok());
    if (!full.ok()) {  // weights that refuse this needle refuse every search
      EXPECT_EQ(search.error().message, full.error().message);
      return;
    }
    searches.push_back(std::move(search.value()));
  }
  std::vector<MatchEntry> expected = full.value();
  if (expected.size() > limit) expected.resize(limit);

  const size_t slices = schedule.order.size();
  for (size_t k : schedule.order) {
    const size_t begin = haystacks.size() * k / slices;
    const size_t end = haystacks.size() * (k + 1) / slices;
    EXPECT_FALSE(searches[k % schedule.searches].search(packed.view(true).slice(begin, end), begin));
  }
  std::vector<MatchEntry> merged;
  for (TopSearch& search : searches) {
    const std::vector<MatchEntry> answer = std::move(search).take();
    EXPECT_LE(answer.size(), limit);
    merged.insert(merged.end(), answer.begin(), answer.end());
  }
  std::sort(merged.begin(), merged.end(), [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
  if (options.sort_results) sort::sort_entries(merged);
  if (options.sort_results && options.tiebreak == Tiebreak::Length) {
    std::stable_sort(merged.begin(), merged.end(), [&](const MatchEntry& a, const MatchEntry& b) {
      return a.score != b.score ? a.score > b.score : haystacks[a.index].size() < haystacks[b.index].size();
    });
  }
  if (merged.size() > limit) merged.resize(limit);
  EXPECT_EQ(merged, expected);
}

std::vector<SliceSchedule> slice_schedules() {
  return {
      {4, {0, 1, 2, 3}},
      {4, {3, 2, 1, 0}},
      {4, {2, 0, 3, 1}},
      {2, {1, 0}},
      {1, {0, 1, 2, 3, 4}},              // one search over many slices
      {3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // slices taken in turn
      {2, {1, 3, 5, 7, 0, 2, 4, 6}},     // one search ahead of the other all the way
      {3, {2, 5, 1, 0, 3, 4, 8, 7, 6}},
  };
}

std::vector<size_t> limits_for(size_t count) {
  std::vector<size_t> limits = {0, 1, 2, 3, 20, 1000, 1025};
  for (size_t around : {count - 1, count, count + 1}) {
    if (around <= count + 1) limits.push_back(around);
  }
  return limits;
}

// Abbreviations of real candidates: prefixes, every other byte, initials of the parts.
std::vector<std::string> needles_from(const std::vector<std::string>& sample, std::mt19937& rng, size_t count) {
  std::vector<std::string> needles;
  while (needles.size() < count) {
    const std::string& text = sample[rng() % sample.size()];
    if (text.empty()) continue;
    const size_t length = 1 + rng() % 12;
    std::string needle;
    switch (needles.size() % 3) {
      case 0:
        needle = text.substr(0, length);
        break;
      case 1:
        for (size_t i = 0; i < text.size() && needle.size() < length; i += 2) needle += text[i];
        break;
      default:
        for (size_t i = 0; i < text.size() && needle.size() < length; ++i) {
          if (i == 0 || !isalnum(static_cast<unsigned char>(text[i - 1])) ||
              isupper(static_cast<unsigned char>(text[i]))) {
            needle += text[i];
          }
        }
    }
    needles.push_back(needle);
  }
  return needles;
}

class TopOnCorpus : public testing::Test {
 protected:
  void SetUp() override {
    sample_ = corpus_sample();
    if (sample_.size() < 100) GTEST_SKIP() << "corpus not found in " << corpus_dir();
  }
  std::vector<std::string> sample_;
};

TEST_F(TopOnCorpus, SameEntriesAsTheFullAnswerCut) {
  std::mt19937 rng(61);
  std::vector<std::string> needles = {"x", "fb", "get", "useSt", "src/comp", "Str", "idx", "zzq", "_", "\xC3\xA9"};
  for (const std::string& needle : needles_from(sample_, rng, 40)) needles.push_back(needle);
  for (std::optional<uint16_t> budget : kBudgets) {
    const MatcherOptions options{budget, kDefaultWeights, true};
    for (const std::string& needle : needles) {
      expect_same_top(needle, sample_, options, limits_for(sample_.size()));
    }
  }
  for (const std::string& needle : needles) {
    expect_same_top(needle, sample_, MatcherOptions{0, kDefaultWeights, true, {}, Tiebreak::Length},
                    limits_for(sample_.size()));
  }
  // The path scheme, whose points each haystack's bounds may take at its own worth.
  for (const std::string& needle : needles) {
    const MatcherOptions path{0, smart_case_weights(needle, scheme_weights(Scheme::kPath)), true,
                              scheme_path_bonus(Scheme::kPath), Tiebreak::Length};
    expect_same_top(needle, sample_, path, limits_for(sample_.size()));
  }
}

TEST_F(TopOnCorpus, SlicesWithASharedBarMergeIntoTheWholeAnswer) {
  std::mt19937 rng(63);
  for (const std::string& needle : needles_from(sample_, rng, 30)) {
    for (size_t limit : {1, 2, 20, 300, 1025}) {
      for (const SliceSchedule& schedule : slice_schedules()) {
        expect_same_top_by_slices(needle, sample_, MatcherOptions{0, kDefaultWeights, true}, limit, schedule);
      }
      // A typo budget turns the plane and signature filters off but keeps every bound.
      expect_same_top_by_slices(needle, sample_, MatcherOptions{2, kDefaultWeights, true}, limit, slice_schedules()[0]);
      for (const SliceSchedule& schedule : slice_schedules()) {
        expect_same_top_by_slices(needle, sample_, MatcherOptions{0, kDefaultWeights, true, {}, Tiebreak::Length},
                                  limit, schedule);
      }
    }
  }
}

// The bar is the worst of the best `limit` scores kept by all searches together, from the
// moment they hold `limit` between them.
TEST(SharedScoreBar, IsTheWorstOfTheBestKeptBetweenTheSearches) {
  struct Kept {
    uint16_t score;
    uint32_t index;
  };
  struct Case {
    size_t limit;
    std::vector<Kept> kept;
    uint16_t bar;
    uint32_t worst_index;  // the worst entry's, when the bar is full
  };
  const Case cases[] = {
      {3, {}, 0, 0},
      {3, {{5, 1}, {9, 2}}, 0, 0},
      {3, {{5, 1}, {9, 2}, {7, 3}}, 5, 1},
      {3, {{5, 1}, {9, 2}, {7, 3}, {6, 4}}, 6, 4},
      {3, {{5, 1}, {9, 2}, {7, 3}, {4, 4}}, 5, 1},
      {3, {{9, 1}, {9, 7}, {9, 3}, {9, 5}}, 9, 5},  // equal scores: the lower indexes rank first
      {3, {{9, 1}, {9, 3}, {9, 5}, {9, 7}}, 9, 5},
      {1, {{2, 0}, {8, 9}, {3, 1}}, 8, 9},
      {2, {{0, 4}, {0, 6}}, 0, 6},
      {0, {{4, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SharedScoreBar bar(c.limit);
    for (const Kept& k : c.kept) bar.keep(k.score, k.index);
    const std::string what = "limit " + std::to_string(c.limit) + " kept " + std::to_string(c.kept.size());
    EXPECT_EQ(bar.get(), c.bar) << what;
    const bool full = c.limit > 0 && c.kept.size() >= c.limit;
    if (!full) {
      EXPECT_EQ(bar.discard_at_most(0), -1) << what;
      continue;
    }
    // A haystack at or before the worst entry's index still wins a tie with it.
    EXPECT_EQ(bar.discard_at_most(c.worst_index), c.bar - 1) << what;
    EXPECT_EQ(bar.discard_at_most(c.worst_index + 1), c.bar) << what;
  }
}

// Entries seeded before the searches start, which the searches then keep again, count once:
// the bar is that of the entries kept without seeding, whichever of them were seeded.
TEST(SharedScoreBar, CountsASeededEntryOnceWhenASearchKeepsItAgain) {
  struct Case {
    size_t limit;
    std::vector<std::pair<uint16_t, uint32_t>> kept;
  };
  const Case cases[] = {
      {3, {{5, 1}, {9, 2}, {7, 3}, {6, 4}}}, {3, {{9, 1}, {9, 3}, {9, 5}, {9, 7}}},
      {2, {{4, 0}, {4, 1}, {3, 2}}},         {1, {{2, 0}, {8, 9}}},
      {4, {{1, 0}, {2, 1}, {3, 2}}},         {0, {{4, 0}}},
  };
  for (const Case& c : cases) {
    SharedScoreBar plain(c.limit);
    for (const auto& [score, index] : c.kept) plain.keep(score, index);
    // Every choice of seeded entries, each seeded set in any order of the list.
    for (uint32_t chosen = 0; chosen < (1u << c.kept.size()); ++chosen) {
      std::vector<std::pair<uint16_t, uint32_t>> seeds;
      for (size_t i = 0; i < c.kept.size(); ++i) {
        if (chosen >> i & 1) seeds.push_back(c.kept[i]);
      }
      SharedScoreBar seeded(c.limit);
      seeded.seed(seeds);
      for (const auto& [score, index] : c.kept) seeded.keep(score, index);
      const std::string what = "limit " + std::to_string(c.limit) + " seeded set " + std::to_string(chosen);
      EXPECT_EQ(seeded.get(), plain.get()) << what;
      for (uint32_t first_index = 0; first_index <= 10; ++first_index) {
        EXPECT_EQ(seeded.discard_at_most(first_index), plain.discard_at_most(first_index)) << what;
      }
    }
  }
}

// The paths beside the heap: an empty needle, none kept, more kept than the heap takes,
// list order, and a needle the weights refuse.
TEST_F(TopOnCorpus, SlicesWithoutTheHeapMergeIntoTheWholeAnswer) {
  for (const std::string& needle : {std::string(), std::string("get"), std::string(3276, 'a')}) {
    for (bool sorted : {true, false}) {
      for (size_t limit : {0, 5, 1025}) {
        expect_same_top_by_slices(needle, sample_, MatcherOptions{0, kDefaultWeights, sorted}, limit,
                                  {3, {2, 5, 1, 0, 3, 4, 8, 7, 6}});
      }
    }
  }
}

// Small alphabets make ties, near misses and every bonus; long texts reach the greedy
// pass and chunk cuts (the needle's first byte only after byte 16 or 32).
struct RandomInput {
  std::mt19937 rng;

  std::string text(size_t length) { return testing_random::text(rng, length, "aAbBcC_-/ .1#"); }
  std::string haystack() {
    switch (rng() % 6) {
      case 0:
        return text(520 + rng() % 200);  // greedy pass
      case 1:
        return std::string(16 + 16 * (rng() % 2), 'x') + text(1 + rng() % 30);  // cut at a chunk
      case 2:
        return std::string(500 + rng() % 30, 'x') + text(rng() % 20);  // cut, either side of 512
      default:
        return text(rng() % 40);
    }
  }
  // A threshold near the scores half the time, anywhere in 16 bits otherwise.
  uint16_t threshold() { return static_cast<uint16_t>(rng() % 2 == 0 ? rng() % 120 : rng()); }
  // Up to 150 haystacks: the needle itself, long and cut ones, and short texts.
  std::vector<std::string> list_around(const std::string& needle) {
    std::vector<std::string> list(1 + rng() % 150);
    for (std::string& h : list) {
      const unsigned pick = rng() % 8;
      h = pick < 2 ? needle : pick == 2 ? haystack() : text(rng() % 60);
    }
    return list;
  }
  uint16_t weight() { return testing_random::weight(rng); }
  ScoreWeights weights() { return testing_random::weights(rng); }
  PathBonus path_bonus() {
    return {weight(), weight(), static_cast<uint16_t>(rng() % 8), static_cast<uint16_t>(rng() % 6), weight(), weight()};
  }
};

TEST(TopOnRandomInput, SameEntriesAsTheFullAnswerCut) {
  RandomInput random{std::mt19937(0x70CC)};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> haystacks(20 + random.rng() % 150);
    for (std::string& h : haystacks) h = random.haystack();
    const std::string needle = random.text(1 + random.rng() % 12);
    // Many plain sets of weights, every fourth round a tuned scheme's (smart-cased for
    // this needle), and every fourth any weights at all.
    const Scheme scheme = round % 8 == 1 ? Scheme::kSmart : Scheme::kPath;
    const ScoreWeights weights = round % 4 == 3   ? random.weights()
                                 : round % 4 == 1 ? smart_case_weights(needle, scheme_weights(scheme))
                                                  : kDefaultWeights;
    // Points added after the engine: random ones on every third round, else the scheme's.
    const PathBonus path = round % 3 == 2   ? random.path_bonus()
                           : round % 4 == 1 ? scheme_path_bonus(scheme)
                                            : PathBonus{};
    for (std::optional<uint16_t> budget : kBudgets) {
      for (Tiebreak tiebreak : {Tiebreak::Index, Tiebreak::Length}) {
        const MatcherOptions options{budget, weights, true, path, tiebreak};
        expect_same_top(needle, haystacks, options, {1, 2, 5, haystacks.size() - 1});
      }
    }
    for (const SliceSchedule& schedule : slice_schedules()) {
      for (std::optional<uint16_t> budget : kBudgets) {
        expect_same_top_by_slices(needle, haystacks, MatcherOptions{budget, weights, true, path}, 3, schedule);
      }
      expect_same_top_by_slices(needle, haystacks, MatcherOptions{0, weights, true, {}, Tiebreak::Length}, 3, schedule);
    }
    // Exact haystacks and duplicates, so the whole-match bonus and ties cross the cut.
    haystacks[random.rng() % haystacks.size()] = needle;
    haystacks[random.rng() % haystacks.size()] = needle;
    expect_same_top(needle, haystacks, MatcherOptions{0, weights, true, path}, {1, 3});
  }
}

struct EdgeCase {
  const char* name;
  std::string needle;
  std::vector<std::string> haystacks;
  MatcherOptions options;
  size_t limit;
  uint64_t index_offset;
  std::vector<MatchEntry> expected;
  const char* error;  // nullptr: no failure
};

TEST(TopEdgeCases, AsTheFullAnswerSays) {
  const MatcherOptions query{0, kDefaultWeights, true};
  const MatcherOptions unsorted{0, kDefaultWeights, false};
  const std::vector<EdgeCase> cases = {
      {"empty needle: the first haystacks",
       "",
       {"a", "b", "c", "d"},
       query,
       2,
       5,
       {{5, 0, false}, {6, 0, false}},
       nullptr},
      {"limit 0", "a", {"a", "b", "a"}, query, 0, 0, {}, nullptr},
      {"ties keep list order",
       "ab",
       {"xab", "ab", "xab", "xab"},
       query,
       3,
       0,
       {{1, 52, true}, {0, 32, false}, {2, 32, false}},
       nullptr},
      {"unsorted: list order",
       "ab",
       {"xab", "ab", "xab", "xab"},
       unsorted,
       2,
       0,
       {{0, 32, false}, {1, 52, true}},
       nullptr},
      {"too many haystacks",
       "a",
       {"a", "b", "c"},
       query,
       1,
       4294967294u,
       {},
       "too many haystack which will overflow the u32 index: 3 > 1 (index offset: 4294967294)"},
      {"needle too long",
       std::string(3276, 'a'),
       {"a", "b", "c"},
       query,
       1,
       0,
       {},
       "needle too long and could overflow the u16 score: 3276 > 3275"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Packed packed(c.haystacks);
    auto top = match_list_top(c.needle, packed.view(true), c.options, c.index_offset, c.limit);
    ASSERT_EQ(top.ok(), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(top.error().message, c.error);
    } else {
      EXPECT_EQ(top.value(), c.expected);
    }
  }
}

// Once many equal scores raise the threshold, the planes drop haystacks by their chunk
// starts alone; a later haystack that beats the others must still be found.
TEST(TopOnPlanes, FindsALateHaystackThatBeatsTheRest) {
  struct Late {
    const char* name;
    std::string filler;  // 5000 of these, numbered, come first
    std::string haystack;
  };
  const std::vector<Late> cases = {
      {"equal to the needle", "abcx", "abc"},                                                 // 68 after many of 60
      {"over 512 bytes, scored by the greedy pass", "x_abc", "abc" + std::string(600, 'x')},  // 60 after 52
  };
  const MatcherOptions options{0, kDefaultWeights, true};
  for (const Late& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> haystacks;
    for (int i = 0; i < 5000; ++i) haystacks.push_back(c.filler + std::to_string(i));
    haystacks.push_back(c.haystack);
    const Packed packed(haystacks);
    auto full = match_list("abc", packed.view(false), options, 0);
    auto top = match_list_top("abc", packed.view(true), options, 0, 5);
    ASSERT_TRUE(full.ok() && top.ok());
    std::vector<MatchEntry> expected(full.value().begin(), full.value().begin() + 5);
    ASSERT_EQ(expected[0].index, haystacks.size() - 1);  // the late haystack wins
    EXPECT_EQ(top.value(), expected);
  }
}

// The final score the driver gives a haystack, with the tail the engine scores.
struct Scored {
  std::string_view tail;
  bool exact;
  uint16_t score;
};

std::optional<Scored> drive_one(Matcher& matcher, std::string_view haystack) {
  const std::optional<uint16_t> budget = matcher.options.typo_budget;
  size_t start_chunk = 0;
  if (budget) {
    if (haystack.size() + *budget < matcher.needle.size()) return std::nullopt;
    const prefilter::Verdict verdict = *budget == 0 ? matcher.prefilter.match_haystack(haystack)
                                                    : matcher.prefilter.match_haystack_typos(haystack, *budget);
    if (!verdict.passed) return std::nullopt;
    start_chunk = verdict.start_chunk;
  }
  const std::string_view tail = haystack.substr(std::min(16 * start_chunk, haystack.size()));
  const auto scored = matcher.engine.match_haystack(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), budget);
  if (!scored.matched) return std::nullopt;
  const bool exact = start_chunk == 0 && haystack == matcher.needle;
  const auto score =
      static_cast<uint16_t>(exact ? scored.score + matcher.options.weights.whole_match_bonus : scored.score);
  return Scored{tail, exact, score};
}

// How often the tail bound and the bound from a summary are below the bound from the
// length alone, so a caller can see the refinements at work.
struct Tighter {
  size_t tail = 0;
  size_t summary = 0;
  size_t summary_at_tail = 0;  // below the summary's bound once the tail's first byte is known
  Tighter& operator+=(const Tighter& other) {
    tail += other.tail;
    summary += other.summary;
    summary_at_tail += other.summary_at_tail;
    return *this;
  }
};

// Checks every bound against every score.
Tighter expect_bounds_hold(std::string_view needle, const std::vector<std::string>& haystacks,
                           const MatcherOptions& options) {
  auto matcher = Matcher::create(needle, options);
  if (!matcher.ok()) return {};
  const ScoreBound bound(needle, options.weights);
  Tighter tighter;
  for (const std::string& haystack : haystacks) {
    const std::optional<Scored> scored = drive_one(matcher.value(), haystack);
    if (!scored) continue;
    const uint64_t before = bound.any_tail(haystack.size());
    const uint64_t after = bound.tail(scored->tail, scored->exact);
    const uint64_t from_summary = bound.any_tail(haystack.size(), candidate_summary(haystack));
    EXPECT_GE(before, scored->score) << describe(needle, options, 0) << " haystack "
                                     << testing::PrintToString(haystack);
    EXPECT_GE(from_summary, scored->score)
        << describe(needle, options, 0) << " haystack " << testing::PrintToString(haystack);
    // Its quick form may settle only what the bound itself settles.
    const CandidateSummary summary = candidate_summary(haystack);
    EXPECT_EQ(bound.summary_settles(haystack.size(), summary, scored->score), from_summary <= scored->score);
    if (scored->score > 0) {
      EXPECT_FALSE(bound.summary_settles(haystack.size(), summary, scored->score - 1));
      EXPECT_FALSE(bound.summary_settles_tail(haystack.size(), summary, scored->tail, scored->exact, scored->score - 1))
          << describe(needle, options, 0) << " haystack " << testing::PrintToString(haystack);
    }
    if (from_summary > 0 && from_summary <= UINT16_MAX) {
      tighter.summary_at_tail += bound.summary_settles_tail(haystack.size(), summary, scored->tail, scored->exact,
                                                            static_cast<uint16_t>(from_summary - 1));
    }
    EXPECT_GE(after, scored->score) << describe(needle, options, 0) << " haystack " << testing::PrintToString(haystack);
    // The early answer of tail_at_most must agree with the bound it stands for.
    EXPECT_EQ(bound.tail_at_most(scored->tail, scored->exact, scored->score), after <= scored->score);
    tighter.tail += after < before;
    tighter.summary += from_summary < before;
  }
  return tighter;
}

TEST_F(TopOnCorpus, BoundIsAtLeastEveryScore) {
  std::mt19937 rng(62);
  Tighter tighter;
  for (const std::string& needle : needles_from(sample_, rng, 60)) {
    for (std::optional<uint16_t> budget : kBudgets) {
      tighter += expect_bounds_hold(needle, sample_, MatcherOptions{budget, kDefaultWeights, true});
    }
  }
  // Neither refinement is just the bound from the length.
  EXPECT_GT(tighter.tail, 0u);
  EXPECT_GT(tighter.summary, 0u);
  EXPECT_GT(tighter.summary_at_tail, 0u);
}

TEST(BoundOnRandomInput, IsAtLeastEveryScore) {
  RandomInput random{std::mt19937(0xB0D)};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> haystacks(40);
    for (std::string& h : haystacks) h = random.haystack();
    const std::string needle = random.text(1 + random.rng() % 12);
    haystacks.push_back(needle);
    const ScoreWeights weights = round % 2 == 0 ? random.weights() : kDefaultWeights;
    for (std::optional<uint16_t> budget : kBudgets) {
      expect_bounds_hold(needle, haystacks, MatcherOptions{budget, weights, true});
    }
  }
}

// The screen's verdict on a batch is summary_settles()' for each haystack it may be given
// (the length alone does not settle it; those the summary cannot settle are kept anyway), in
// batches of every size up to a full one.
TEST(SummaryScreen, AgreesWithTheScalarBound) {
  RandomInput random{std::mt19937(0x5C2)};
  size_t screened = 0;
  size_t settled = 0;
  size_t off = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string needle = random.text(1 + random.rng() % 12);
    const ScoreWeights weights = round % 3 == 0 ? random.weights() : kDefaultWeights;
    const ScoreBound bound(needle, weights);
    const SummaryScreen& screen = bound.summary_screen();
    if (!screen.enabled()) {
      ++off;
      continue;
    }
    const std::vector<std::string> haystacks = random.list_around(needle);
    const auto threshold = random.threshold();
    SummaryScreen::Batch batch;
    std::vector<bool> expected;
    auto check = [&] {
      std::vector<uint8_t> above(batch.size());
      screen.above(batch, threshold, above.data());
      for (size_t j = 0; j < batch.size(); ++j) {
        EXPECT_EQ(above[j] != 0, expected[j]) << describe(needle, {0, weights, true}, 0) << " threshold " << threshold;
        settled += !expected[j];
      }
      screened += batch.size();
      batch.clear();
      expected.clear();
    };
    for (const std::string& h : haystacks) {
      const CandidateSummary summary = candidate_summary(h);
      if (bound.any_tail(h.size()) <= threshold) continue;
      const bool kept = !bound.summary_applies(h.size()) || bound.whole_bonus(h.size()) > threshold;
      batch.add_if(true, 0, summary, bound.whole_bonus(h.size()), kept);
      expected.push_back(kept || !bound.summary_settles(h.size(), summary, threshold));
      if (batch.full() || random.rng() % 50 == 0) check();
    }
    check();
  }
  // Both verdicts came up, and weights too large for 16-bit sums turned the screen off.
  EXPECT_GT(settled, 0u);
  EXPECT_GT(screened - settled, 0u);
  EXPECT_GT(off, 0u);
}

// Every haystack that the planes' rule drops is one that summary_settles() drops, at any
// threshold; and the rule drops some.
TEST(PlaneRule, DropsOnlyWhatTheSummarySettles) {
  RandomInput random{std::mt19937(0x91A)};
  size_t dropped = 0;
  size_t kept = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string needle = random.text(1 + random.rng() % 12);
    const ScoreWeights weights = round % 3 == 0 ? random.weights() : kDefaultWeights;
    const ScoreBound bound(needle, weights);
    const std::vector<std::string> haystacks = random.list_around(needle);
    const Packed packed(haystacks);
    const PackedHaystacks stored = packed.view(true);
    for (int t = 0; t < 4; ++t) {
      const auto threshold = random.threshold();
      const PlaneRule rule = bound.plane_rule(threshold);
      for (size_t i = 0; i < haystacks.size(); ++i) {
        const auto has = [&](uint8_t plane) {
          const uint64_t word =
              stored.planes.words[SignaturePlanes::tile_offset(i / 64) + plane * SignaturePlanes::kTileWords];
          return ((word >> (i % 64)) & 1) != 0;
        };
        if (rule.keeps(has)) {
          ++kept;
          continue;
        }
        ++dropped;
        EXPECT_TRUE(bound.summary_settles(haystacks[i].size(), stored.summaries[i], threshold))
            << describe(needle, {0, weights, true}, 0) << " threshold " << threshold << " haystack "
            << testing::PrintToString(haystacks[i]);
      }
    }
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(kept, 0u);
}

// Cases where a looser reading of the rules would give a bound below the score.
struct BoundCase {
  const char* name;
  std::string needle;
  std::string haystack;
  ScoreWeights weights = kDefaultWeights;
};

TEST(BoundCases, AtLeastTheScore) {
  const std::vector<BoundCase> cases = {
      {"first byte bonus on a cut tail", "ab", std::string(16, 'x') + "ab"},
      {"camel humps", "gEBI", "getElementById"},
      {"delimiters", "fb", "foo_bar"},
      {"exact", "abc", "abc"},
      {"zero byte in the padding lanes", std::string("a\0", 2), "xa"},
      {"greedy, first byte", "ab", "ab" + std::string(600, 'x')},
      {"greedy, after a delimiter", "#b", "x_#" + std::string(600, 'b')},
      {"repeated needle pair", "aaaa", "aaxaa"},
      {"camel hump after the case twin of a needle byte", "AB", "xaB", {12, 6, 5, 1, 12, 4, 0, 8, 4}},
      {"word start after a needle delimiter", "_b", "x_b"},
      {"a later needle byte opens the tail", "zab", "abz"},
      {"a later chunk opens the tail", "b_a", std::string(15, 'x') + "_b_a"},
      // A left-gap hop of 2 costs 2 * 32768 + 0, which wraps to 0: the gap is free.
      {"wrapping gap penalty", "ab", "axxb", {12, 6, 32768, 32768, 12, 4, 4, 8, 4}},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_bounds_hold(c.needle, {c.haystack}, MatcherOptions{0, c.weights, true});
    expect_bounds_hold(c.needle, {c.haystack}, MatcherOptions{std::nullopt, c.weights, true});
  }
}

}  // namespace
}  // namespace trovek::search
