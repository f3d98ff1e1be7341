// A query with options answers as the matcher's full ordered answer for those options,
// cut to the limit, whether one call or several workers run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/query.hpp"
#include "core/query_options.hpp"
#include "core/split_query.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {
namespace {

// Identifier-like texts from few syllables, so that many share scores and typos find some.
SharedIndexPtr make_index(size_t count) {
  // The generator's fixed seed and its direct use with % give the same texts on each run and
  // platform; the standard library's distributions would not promise that. A text is one to four
  // parts and a number from 0 to 49, such as "getSet_id17".
  static const char* kParts[] = {"get", "Set", "item", "_id", "Value", "map", "Fb", "foo", "bar", "x", "2"};
  std::mt19937 random(11);
  CandidateBatch batch;
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) text += kParts[random() % std::size(kParts)];
    text += std::to_string(random() % 50);
    batch.add(text, i % 3 == 0 ? "a" : "b");
  }
  auto index = std::make_shared<SharedIndex>();
  // EXPECT instead of ASSERT, because ASSERT returns without a value and so compiles only in
  // functions that return void.
  EXPECT_TRUE(add_candidates(*index, batch).ok());
  return index;
}

struct OptionCase {
  const char* name;
  QueryOptions options;
};

std::vector<OptionCase> option_cases() {
  return {
      {"defaults", QueryOptions{}},
      {"typos 1", QueryOptions{.typos = 1}},
      {"typos 2", QueryOptions{.typos = 2}},
      {"smart", QueryOptions{.scheme = Scheme::kSmart}},
      {"path", QueryOptions{.scheme = Scheme::kPath}},
      {"path, typos 1", QueryOptions{.typos = 1, .scheme = Scheme::kPath}},
      {"own weights", QueryOptions{.weights = ScoreWeights{3, 1, 9, 2, 0, 20, 1, 30, 7}}},
      {"smart, own weights",
       QueryOptions{.scheme = Scheme::kSmart, .weights = ScoreWeights{30, 0, 1, 0, 40, 2, 9, 0, 1}}},
      {"shorter first", QueryOptions{.tiebreak = Tiebreak::Length}},
      {"typos 1, shorter first", QueryOptions{.typos = 1, .tiebreak = Tiebreak::Length}},
      {"smart, by index", QueryOptions{.scheme = Scheme::kSmart, .tiebreak = Tiebreak::Index}},
      {"path, by index", QueryOptions{.scheme = Scheme::kPath, .tiebreak = Tiebreak::Index}},
      {"own weights, shorter first",
       QueryOptions{.weights = ScoreWeights{3, 1, 9, 2, 0, 20, 1, 30, 7}, .tiebreak = Tiebreak::Length}},
  };
}

// Lower-case and mixed-case needles take different weights under the tuned schemes, hence both
// "fb" and "Fb". "itme_id" and "gtVlaue" are misspelt so that the typo budgets matter, and "zzz"
// has a letter that no part contains, so without typos its expected answer is empty.
const std::vector<std::string> kQueries = {"g", "gi", "fb", "setv", "itme_id", "mapx2", "Fb", "fo0", "zzz", "gtVlaue"};

// Adds up the path bonus fields in 32 bits so that the tests can tell a scheme with a path bonus
// from one without: the sum is zero when both segment bonuses and the per-level product are zero.
uint32_t path_margin_of(const MatcherOptions& options) {
  const PathBonus& p = options.path;
  return uint32_t{p.last_segment} + p.segment_start + uint32_t{p.per_level} * p.levels;
}

// Every match of the whole index for the query, in the answer's order.
std::vector<QueryMatch> full_answer(SharedIndex& index, std::string_view query, const QueryOptions& options) {
  // This calls the matcher directly, so it trims the query itself. The needle is a view into the
  // caller's query, which must outlive the call.
  const std::string_view needle = unicode::trim_white_space(query);
  ReadAccess access(index);
  MatcherOptions by_index = matcher_options(options, needle);
  // The matcher is asked for list order among equal scores, whatever the options say. The order by
  // length is then made by the sort below, so the expected answer does not rest on the matcher's
  // own handling of that tie-break.
  by_index.tiebreak = Tiebreak::Index;
  auto entries = search::match_list(needle, access.state().haystacks(), by_index);
  EXPECT_TRUE(entries.ok());
  std::vector<QueryMatch> matches;
  for (const MatchEntry& e : entries.value()) {
    // Texts and sources are copied into strings while the read lock is held, so the matches stay
    // valid after the access ends and later calls take the lock again.
    matches.push_back(
        {std::string(access.state().text(e.index)), std::string(access.state().source(e.index)), e.score, e.exact});
  }
  // The scheme's tie-break unless the options name one.
  const Tiebreak tiebreak =
      options.tiebreak.value_or(options.scheme == Scheme::kDefault ? Tiebreak::Index : Tiebreak::Length);
  if (tiebreak == Tiebreak::Length) {
    // The sort must be stable: matches equal in score and length keep the list order the matcher
    // gave them. For example (score 50, length 6), (50, 4), (60, 9) becomes (60, 9), (50, 4), (50,
    // 6).
    std::stable_sort(matches.begin(), matches.end(), [](const QueryMatch& a, const QueryMatch& b) {
      return a.score != b.score ? a.score > b.score : a.text.size() < b.text.size();
    });
  }
  return matches;
}

TEST(QueryOptions, DefaultsAreTheQueryWithoutOptions) {
  const MatcherOptions defaults = matcher_options(QueryOptions{}, "fb");
  const MatcherOptions plain = query_options();
  EXPECT_EQ(defaults.typo_budget, plain.typo_budget);
  EXPECT_EQ(defaults.sort_results, plain.sort_results);
  EXPECT_EQ(defaults.tiebreak, Tiebreak::Index);
  // Comparing the whole struct's bytes also covers a weight that is added to it later.
  EXPECT_EQ(0, std::memcmp(&defaults.weights, &plain.weights, sizeof(ScoreWeights)));
}

// The default scheme is the query without options, also with the caller's weights left out;
// the other schemes score a lower-case needle case-blind and an upper-case one as typed.
TEST(QueryOptions, SchemesChooseTheWeights) {
  const MatcherOptions plain = query_options();
  const MatcherOptions named_default = matcher_options(QueryOptions{.scheme = Scheme::kDefault}, "fb");
  EXPECT_EQ(0, std::memcmp(&named_default.weights, &plain.weights, sizeof(ScoreWeights)));
  EXPECT_EQ(path_margin_of(named_default), 0u);
  const ScoreWeights smart = scheme_weights(Scheme::kSmart);
  const MatcherOptions lower = matcher_options(QueryOptions{.scheme = Scheme::kSmart}, "fb");
  // A lower-case needle gets the same-case bonus folded into the match score. With a match score
  // of 12 and a bonus of 4, say, it would be 16 and 0, so "fb" earns as much from "Fb" as from
  // "fb".
  EXPECT_EQ(lower.weights.same_case_bonus, 0);
  EXPECT_EQ(lower.weights.match_score, smart.match_score + smart.same_case_bonus);
  const MatcherOptions upper = matcher_options(QueryOptions{.scheme = Scheme::kSmart}, "fB");
  EXPECT_EQ(0, std::memcmp(&upper.weights, &smart, sizeof(ScoreWeights)));
  EXPECT_EQ(path_margin_of(upper), 0u);
  EXPECT_GT(path_margin_of(matcher_options(QueryOptions{.scheme = Scheme::kPath}, "fb")), 0u);
  // The caller's weights as given under the default scheme.
  const ScoreWeights own{3, 1, 9, 2, 0, 20, 1, 30, 7};
  // The needle is lower-case here too, yet the weights must come back byte for byte: the folding
  // checked above for the smart scheme does not happen under the default one.
  const MatcherOptions given = matcher_options(QueryOptions{.weights = own}, "fb");
  EXPECT_EQ(0, std::memcmp(&given.weights, &own, sizeof(ScoreWeights)));
}

// The tuned schemes order equal scores shorter first unless the caller names an order;
// the default scheme, also with the caller's weights, keeps list order.
TEST(QueryOptions, SchemesChooseTheTiebreak) {
  struct Case {
    const char* name;
    QueryOptions options;
    Tiebreak expected;
  };
  const Case cases[] = {
      {"defaults", QueryOptions{}, Tiebreak::Index},
      {"default scheme", QueryOptions{.scheme = Scheme::kDefault}, Tiebreak::Index},
      {"own weights", QueryOptions{.weights = ScoreWeights{3, 1, 9, 2, 0, 20, 1, 30, 7}}, Tiebreak::Index},
      {"smart", QueryOptions{.scheme = Scheme::kSmart}, Tiebreak::Length},
      {"path", QueryOptions{.scheme = Scheme::kPath}, Tiebreak::Length},
      {"smart, own weights",
       QueryOptions{.scheme = Scheme::kSmart, .weights = ScoreWeights{30, 0, 1, 0, 40, 2, 9, 0, 1}}, Tiebreak::Length},
      {"smart, by index", QueryOptions{.scheme = Scheme::kSmart, .tiebreak = Tiebreak::Index}, Tiebreak::Index},
      {"path, by index", QueryOptions{.scheme = Scheme::kPath, .tiebreak = Tiebreak::Index}, Tiebreak::Index},
      {"default, shorter first", QueryOptions{.tiebreak = Tiebreak::Length}, Tiebreak::Length},
  };
  for (const Case& c : cases) {
    // The needle's case changes the weights of the smart scheme, so both kinds are tried to show
    // that it leaves the tie-break alone.
    for (const char* needle : {"fb", "fB"}) {
      EXPECT_EQ(matcher_options(c.options, needle).tiebreak, c.expected) << c.name << " " << needle;
    }
  }
}

TEST(QueryOptions, SingleAndSplitCallsGiveTheFullAnswerCut) {
  SharedIndexPtr index = make_index(20000);
  for (const OptionCase& c : option_cases()) {
    for (const std::string& query : kQueries) {
      // The uncut answer is computed once for a query and serves as the reference for all three
      // limits.
      const std::vector<QueryMatch> full = full_answer(*index, query, c.options);
      for (uint32_t limit : {1u, 20u, 1000u}) {
        SCOPED_TRACE(std::string(c.name) + " query " + query + " limit " + std::to_string(limit));
        // The limit is clamped to the number of matches: with 40 matches, limit 20 keeps the first
        // 20 and limit 1000 keeps all 40. Without the clamp the end iterator would run past the
        // vector.
        const std::vector<QueryMatch> expected(full.begin(), full.begin() + std::min<size_t>(limit, full.size()));
        Result<std::vector<QueryMatch>> single = run_query(*index, query, limit, c.options);
        ASSERT_TRUE(single.ok());
        EXPECT_EQ(single.value(), expected);
        for (size_t workers : {2, 5}) {
          SplitQuery split(index, query, limit, workers, c.options);
          bool last = false;
          // The workers run one after another on this thread. run_worker returns true for the one
          // that finishes last, so only the final value of the flag counts, and the result is read
          // after it has been checked.
          for (size_t k = 0; k < workers; ++k) last = split.run_worker(k);
          ASSERT_TRUE(last);
          ASSERT_TRUE(split.result().ok());
          EXPECT_EQ(split.result().value(), expected) << "workers " << workers;
        }
      }
    }
  }
}

// The budget reaches the matcher: with more typos allowed, more candidates match.
TEST(QueryOptions, TyposWidenTheAnswer) {
  SharedIndexPtr index = make_index(2000);
  // Starting from zero with a strict comparison means that even the run without typos has to find
  // something, and each further typo has to add at least one match.
  size_t previous = 0;
  for (uint16_t typos : {0, 1, 2}) {
    // The limit is far above the 2000 candidates, so it cannot cut an answer; two cut answers
    // would have the same size and hide the growth.
    Result<std::vector<QueryMatch>> matches = run_query(*index, "gtVlaue", 100000, QueryOptions{.typos = typos});
    ASSERT_TRUE(matches.ok());
    EXPECT_GT(matches.value().size(), previous) << "typos " << typos;
    previous = matches.value().size();
  }
}

}  // namespace
}  // namespace trovek
