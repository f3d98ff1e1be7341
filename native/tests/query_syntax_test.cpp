// A query with a syntax answers as the several-term search over the whole index, cut to
// the limit, whether one call or several workers run it; without one, as before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/query.hpp"
#include "core/query_options.hpp"
#include "core/split_query.hpp"

namespace trovek {
namespace {

SharedIndexPtr make_index(size_t count) {
  // "/src" is among the parts so that the query "item src" has texts to find. No part contains a
  // space, so spaces occur only in the queries, where they separate terms.
  static const char* kParts[] = {"get", "Set", "item", "_id", "Value", "map", "Fb", "foo", "bar", "x", "2", "/src"};
  std::mt19937 random(5);
  CandidateBatch batch;
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) text += kParts[random() % std::size(kParts)];
    batch.add(text + std::to_string(random() % 50), "s");
  }
  auto index = std::make_shared<SharedIndex>();
  EXPECT_TRUE(add_candidates(*index, batch).ok());
  return index;
}

// Builds the reference answer with the several-term search. The options must have a syntax set,
// since it is dereferenced without a check.
std::vector<QueryMatch> full_answer(SharedIndex& index, std::string_view query, const QueryOptions& options) {
  ReadAccess access(index);
  // SIZE_MAX as the limit leaves the answer uncut. Unlike a reference sorted by the test, the
  // order here is the search's own, under the tie-break that the options give.
  auto entries = terms::match_list_top(query, terms::parse(query, *options.syntax), access.state().haystacks(),
                                       matcher_options(options, query), 0, SIZE_MAX);
  EXPECT_TRUE(entries.ok());
  std::vector<QueryMatch> matches;
  for (const MatchEntry& e : entries.value()) {
    matches.push_back(
        {std::string(access.state().text(e.index)), std::string(access.state().source(e.index)), e.score, e.exact});
  }
  return matches;
}

// Checks one query at three limits. A failed ASSERT leaves only this function, so the caller still
// goes on to its next case; the trace names the query, limit and order that failed.
void expect_full_answer_cut(SharedIndexPtr index, const char* query, const QueryOptions& options) {
  const std::vector<QueryMatch> full = full_answer(*index, query, options);
  for (uint32_t limit : {1u, 20u, 2000u}) {
    SCOPED_TRACE(std::string(query) + " limit " + std::to_string(limit) +
                 (options.tiebreak == Tiebreak::Length ? " shorter first" : " by index"));
    const std::vector<QueryMatch> expected(full.begin(), full.begin() + std::min<size_t>(limit, full.size()));
    Result<std::vector<QueryMatch>> single = run_query(*index, query, limit, options);
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single.value(), expected);
    for (size_t workers : {2, 5}) {
      SplitQuery split(index, query, limit, workers, options);
      bool last = false;
      // Each worker number from 0 to workers - 1 is run once, and the result may be read only
      // after the call that returns true.
      for (size_t k = 0; k < workers; ++k) last = split.run_worker(k);
      ASSERT_TRUE(last);
      ASSERT_TRUE(split.result().ok());
      EXPECT_EQ(split.result().value(), expected) << "workers " << workers;
    }
  }
}

TEST(QuerySyntax, SingleAndSplitCallsGiveTheFullAnswerCut) {
  SharedIndexPtr index = make_index(20000);
  struct Case {
    const char* query;
    terms::Syntax syntax;
    uint16_t typos;
  };
  // The cases include the same two terms in either order, a misspelt term with one typo allowed,
  // queries in which each term starts with "!", a lone "!" with no text after it, and a single
  // plain term.
  const Case cases[] = {
      {"get val", terms::Syntax::Terms, 0},      {"val get", terms::Syntax::Terms, 0},
      {"fb 2 x", terms::Syntax::Terms, 0},       {"gtVlaue id", terms::Syntax::Terms, 1},
      {"^get !foo", terms::Syntax::Extended, 0}, {"'_id$ | ^map x", terms::Syntax::Extended, 0},
      {"!set !map", terms::Syntax::Extended, 0}, {"!", terms::Syntax::Extended, 0},
      {"get", terms::Syntax::Extended, 0},       {"item src", terms::Syntax::Exact, 0},
  };
  for (const Case& c : cases) {
    for (Tiebreak tiebreak : {Tiebreak::Index, Tiebreak::Length}) {
      expect_full_answer_cut(index, c.query, QueryOptions{.typos = c.typos, .syntax = c.syntax, .tiebreak = tiebreak});
    }
  }
}

// Positions come with the answer of one call and of several workers alike, and leave the
// rest of each match as it was.
TEST(QuerySyntax, PositionsFromOneCallAndFromWorkersAgree) {
  SharedIndexPtr index = make_index(20000);
  for (const char* query : {"get val", "^get !foo", "'_id$ | ^map x", "!set !map", "fb"}) {
    SCOPED_TRACE(query);
    const QueryOptions plain{.syntax = terms::Syntax::Extended};
    QueryOptions with_positions = plain;
    with_positions.positions = true;
    Result<std::vector<QueryMatch>> without = run_query(*index, query, 30, plain);
    Result<std::vector<QueryMatch>> single = run_query(*index, query, 30, with_positions);
    ASSERT_TRUE(without.ok() && single.ok());
    // The loop below indexes both answers with the same k, so a difference in size has to stop the
    // test here.
    ASSERT_EQ(single.value().size(), without.value().size());
    for (size_t k = 0; k < single.value().size(); ++k) {
      // Works on a copy: the positions are removed from it before the comparison, while the
      // original keeps them for the comparison with the workers' answer. Each match must have
      // positions set, also for "!set !map", where no term asks for text to be present.
      QueryMatch stripped = single.value()[k];
      ASSERT_TRUE(stripped.positions.has_value());
      stripped.positions.reset();
      EXPECT_EQ(stripped, without.value()[k]);
    }
    SplitQuery split(index, query, 30, 3, with_positions);
    bool last = false;
    for (size_t k = 0; k < 3; ++k) last = split.run_worker(k);
    // The && keeps result() from being called unless the last worker has reported that it
    // finished.
    ASSERT_TRUE(last && split.result().ok());
    // Nothing is stripped on either side here, so the matches are compared as the two paths
    // returned them.
    EXPECT_EQ(split.result().value(), single.value());
  }
}

// One plain term is the single needle: the same answer with and without a syntax.
TEST(QuerySyntax, OnePlainTermAnswersAsWithoutSyntax) {
  SharedIndexPtr index = make_index(3000);
  // "  map  " shows that blanks around a term neither make further terms nor change the answer.
  for (const char* query : {"get", "fb", "Value2", "  map  "}) {
    Result<std::vector<QueryMatch>> plain = run_query(*index, query, 50, QueryOptions{});
    ASSERT_TRUE(plain.ok());
    for (terms::Syntax syntax : {terms::Syntax::Terms, terms::Syntax::Extended}) {
      Result<std::vector<QueryMatch>> with_syntax = run_query(*index, query, 50, QueryOptions{.syntax = syntax});
      ASSERT_TRUE(with_syntax.ok());
      EXPECT_EQ(with_syntax.value(), plain.value()) << query;
    }
  }
}

}  // namespace
}  // namespace trovek
