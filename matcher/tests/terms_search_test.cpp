// The search for queries of several terms, held to its definition: every group must
// pass, a group scores the best of its passing alternatives, each fuzzy or anchored term
// scored by search::match_list as a needle of its own. The reference below computes
// that one haystack at a time; the search must give exactly its first `limit` entries,
// over spans, packed lists with and without signatures or planes, and slices searched
// by several searches that share a score bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "terms/term_matcher.hpp"
#include "trovek/matcher.hpp"
#include "trovek/terms.hpp"

namespace trovek::terms {
namespace {

using testing_corpus::corpus_sample;
using testing_corpus::Packed;

MatcherOptions query_options(uint16_t typos = 0) { return MatcherOptions{typos, kDefaultWeights, true}; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

// The single needle's score for one haystack, as today's query gives it.
std::optional<uint16_t> single_score(std::string_view needle, std::string_view haystack,
                                     const MatcherOptions& options = query_options()) {
  const std::string_view list[] = {haystack};
  auto entries = search::match_list(needle, list, options);
  if (!entries || entries.value().empty()) return std::nullopt;
  return entries.value()[0].score;
}

bool passes_test(const Term& term, std::string_view haystack, const MatcherOptions& options) {
  const std::string h = lower(haystack);
  const std::string t = lower(term.text);
  switch (term.kind) {
    case TermKind::Fuzzy:
      return single_score(term.text, haystack, options).has_value();
    case TermKind::Substring:
      return h.find(t) != std::string::npos;
    case TermKind::Prefix:
      return h.starts_with(t);
    case TermKind::Suffix:
      return h.ends_with(t);
    case TermKind::Whole:
      return h == t;
  }
  return false;
}

std::optional<uint16_t> reference_score(const ParsedQuery& parsed, std::string_view haystack,
                                        const MatcherOptions& options) {
  uint64_t total = 0;
  for (const TermGroup& group : parsed.groups) {
    std::optional<uint16_t> best;
    for (const Term& term : group) {
      if (passes_test(term, haystack, options) == term.inverse) continue;
      const uint16_t score = term.inverse ? 0 : single_score(term.text, haystack, options).value_or(0);
      best = std::max(best.value_or(0), score);
    }
    if (!best) return std::nullopt;
    total += *best;
  }
  return static_cast<uint16_t>(std::min<uint64_t>(total, 65535));
}

std::vector<MatchEntry> reference(std::string_view query, const ParsedQuery& parsed,
                                  const std::vector<std::string>& haystacks, const MatcherOptions& options) {
  std::vector<MatchEntry> entries;
  for (size_t i = 0; i < haystacks.size(); ++i) {
    if (auto score = reference_score(parsed, haystacks[i], options)) {
      entries.push_back({static_cast<uint32_t>(i), *score, haystacks[i] == query});
    }
  }
  // Equal scores in list order, or shorter first under the length tie-break (when a
  // term scores at all: exclusions alone keep list order).
  const bool by_length = options.tiebreak == Tiebreak::Length && parsed.scores();
  std::stable_sort(entries.begin(), entries.end(), [&](const MatchEntry& a, const MatchEntry& b) {
    if (a.score != b.score) return a.score > b.score;
    return by_length && haystacks[a.index].size() < haystacks[b.index].size();
  });
  return entries;
}

// Several searches sharing a bar, each taking every `searches`-th slice, merged as the
// index merges them.
std::vector<MatchEntry> search_in_slices(std::string_view query, const ParsedQuery& parsed,
                                         const std::vector<std::string>& haystacks, const MatcherOptions& options,
                                         size_t limit, size_t searches, size_t slice) {
  const Packed packed(haystacks);
  SharedScoreBar bar(limit);
  const PackedHaystacks all = packed.view(true);
  std::vector<MatchEntry> merged;
  std::vector<TermsSearch> running;
  for (size_t s = 0; s < searches; ++s) {
    auto search = TermsSearch::create(query, parsed, options, limit, &bar);
    EXPECT_TRUE(search.ok());
    running.push_back(std::move(search).value());
  }
  for (size_t begin = 0, k = 0; begin < all.count; begin += slice, ++k) {
    const size_t end = std::min(all.count, begin + slice);
    EXPECT_FALSE(running[k % searches].search(all.slice(begin, end), begin).has_value());
  }
  for (TermsSearch& search : running) {
    std::vector<MatchEntry> part = std::move(search).take();
    merged.insert(merged.end(), part.begin(), part.end());
  }
  std::sort(merged.begin(), merged.end(), [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
  sort::sort_entries(merged);
  if (options.tiebreak == Tiebreak::Length && parsed.scores()) {
    std::stable_sort(merged.begin(), merged.end(), [&](const MatchEntry& a, const MatchEntry& b) {
      return a.score != b.score ? a.score > b.score : haystacks[a.index].size() < haystacks[b.index].size();
    });
  }
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}

void expect_as_reference(std::string_view query, Syntax syntax, const std::vector<std::string>& haystacks,
                         const std::vector<size_t>& limits, const MatcherOptions& options = query_options()) {
  const ParsedQuery parsed = parse(query, syntax);
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  const Packed packed(haystacks);
  const std::vector<MatchEntry> all = reference(query, parsed, haystacks, options);
  for (size_t limit : limits) {
    SCOPED_TRACE(std::string(query) + " limit " + std::to_string(limit) + " typos " +
                 std::to_string(*options.typo_budget) +
                 (options.tiebreak == Tiebreak::Length ? " shorter first" : " by index"));
    const std::vector<MatchEntry> expected(all.begin(), all.begin() + std::min(limit, all.size()));
    auto from_span = match_list_top(query, parsed, views, options, limit);
    ASSERT_TRUE(from_span.ok()) << from_span.error().message;
    EXPECT_EQ(from_span.value(), expected);
    for (const PackedHaystacks& view : {packed.view(true), packed.view(false)}) {
      auto from_packed = match_list_top(query, parsed, view, options, 0, limit);
      ASSERT_TRUE(from_packed.ok());
      EXPECT_EQ(from_packed.value(), expected);
    }
    EXPECT_EQ(search_in_slices(query, parsed, haystacks, options, limit, 3, 97), expected);
  }
}

const char* const kCorpusTermsQueries[] = {
    "comp butt", "src index",      "ts js", "a b c", "get name", "e e",
    "ab ab",     "util test spec", "x",     "re ac", "lo da sh", "qz",
};
const char* const kCorpusExtendedQueries[] = {
    "'src ^lib",
    "test$ !spec",
    "!node_modules 'util",
    "^@types !react",
    "comp | butt .js$",
    "!a !e",
    "^src/$ x",
    "'ab | 'cd ef",
    "!'xyz",
    "^re | ^lo !t",
    "'a$ b",
    "| !x",
    "!",
    "js$ !js$",
    "\\ a",
};

TEST(TermsSearch, CorpusQueriesGiveTheReferenceAnswerAtEveryLimit) {
  const std::vector<std::string> sample = corpus_sample();
  if (sample.size() < 100) GTEST_SKIP() << "corpora not found";
  const std::vector<std::string> haystacks(sample.begin(), sample.begin() + std::min<size_t>(sample.size(), 3000));
  const std::vector<size_t> limits = {1, 7, 100, 5000};
  for (const char* query : kCorpusTermsQueries) expect_as_reference(query, Syntax::Terms, haystacks, limits);
  for (const char* query : kCorpusExtendedQueries) expect_as_reference(query, Syntax::Extended, haystacks, limits);
  // With typos the fuzzy terms take the budget and the signatures no longer filter.
  for (const char* query : {"comp butt", "gte nmae", "'src idx", "^lib !tset"}) {
    expect_as_reference(query, Syntax::Extended, haystacks, limits, query_options(1));
  }
  expect_as_reference("item src", Syntax::Exact, haystacks, limits);
  // Path points come on top of each word's score, as on a single needle's.
  MatcherOptions with_path = query_options();
  with_path.path = PathBonus{8, 4, 2, 3};
  for (const char* query : {"src index", "comp butt", "'lib ^src"}) {
    expect_as_reference(query, Syntax::Extended, haystacks, limits, with_path);
  }
}

// Shorter haystacks first among equal scores: the heap must keep an equal score that
// wins on length, the bounds must not drop it, and the shared bar must not either.
TEST(TermsSearch, ShorterFirstAmongEqualScoresAtEveryLimit) {
  const std::vector<std::string> sample = corpus_sample();
  if (sample.size() < 100) GTEST_SKIP() << "corpora not found";
  const std::vector<std::string> haystacks(sample.begin(), sample.begin() + std::min<size_t>(sample.size(), 3000));
  const std::vector<size_t> limits = {1, 7, 100, 5000};
  MatcherOptions by_length = query_options();
  by_length.tiebreak = Tiebreak::Length;
  for (const char* query : {"e e", "a b c", "ts js", "util test spec", "x"}) {
    expect_as_reference(query, Syntax::Terms, haystacks, limits, by_length);
  }
  for (const char* query : {"^src !test", "comp | butt .js$", "!a !e", "'a$ b", "^re | ^lo !t"}) {
    expect_as_reference(query, Syntax::Extended, haystacks, limits, by_length);
  }
  MatcherOptions typos = query_options(1);
  typos.tiebreak = Tiebreak::Length;
  expect_as_reference("gte nmae", Syntax::Extended, haystacks, limits, typos);
}

// Bytes after the words change no score: equal scores with lengths out of list order go
// by length, then by index; a lower score stays below however short.
TEST(TermsSearch, ShorterFirstTable) {
  const std::vector<std::string> haystacks = {"ab_cd_xyz", "ab_cd_x", "zab_cd", "ab_cd", "ab_cd_xy", "ab_cd"};
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  struct Case {
    const char* query;
    Tiebreak tiebreak;
    std::vector<uint32_t> order;  // indices, best first
  };
  const Case cases[] = {
      {"ab cd", Tiebreak::Index, {0, 1, 3, 4, 5, 2}},
      {"ab cd", Tiebreak::Length, {3, 5, 1, 4, 0, 2}},
      {"cd ab", Tiebreak::Length, {3, 5, 1, 4, 0, 2}},
      {"'b_c ^ab", Tiebreak::Length, {3, 5, 1, 4, 0}},
      // Exclusions alone score 0 everywhere: list order either way.
      {"!xyz", Tiebreak::Length, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    MatcherOptions options = query_options();
    options.tiebreak = c.tiebreak;
    for (size_t limit : {2, 100, 5000}) {
      auto entries = match_list_top(c.query, parse(c.query, Syntax::Extended), views, options, limit);
      ASSERT_TRUE(entries.ok());
      std::vector<uint32_t> order;
      for (const MatchEntry& e : entries.value()) order.push_back(e.index);
      const std::vector<uint32_t> expected(c.order.begin(), c.order.begin() + std::min(limit, c.order.size()));
      EXPECT_EQ(order, expected) << c.query << " limit " << limit;
    }
  }
}

const std::vector<std::string> kFiles = {
    "src/components/Button.tsx",
    "src/components/Card.tsx",
    "lib/button_utils.js",
    "docs/components.md",
    "Button",
    "test/ButtonComponent.test.js",
    "src/index.ts",
    "README.md",
};

std::vector<std::string> texts(std::string_view query, Syntax syntax, const std::vector<std::string>& haystacks) {
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  auto entries = match_list_top(query, parse(query, syntax), views, query_options(), 100);
  EXPECT_TRUE(entries.ok());
  std::vector<std::string> out;
  for (const MatchEntry& entry : entries.value()) out.push_back(haystacks[entry.index]);
  return out;
}

// Which candidates each operator keeps, best first; where the scores tie, in list order.
TEST(TermsSearch, EachOperatorKeepsWhatItSays) {
  struct Case {
    const char* query;
    Syntax syntax;
    std::vector<std::string> kept;  // in answer order
  };
  const Case cases[] = {
      // Both orders of the words find the same, as one needle finds neither.
      {"comp butt", Syntax::Terms, {"src/components/Button.tsx", "test/ButtonComponent.test.js"}},
      {"butt comp", Syntax::Terms, {"src/components/Button.tsx", "test/ButtonComponent.test.js"}},
      {"comp butt", Syntax::Extended, {"src/components/Button.tsx", "test/ButtonComponent.test.js"}},
      {"^button", Syntax::Extended, {"Button"}},
      {"^src ts$", Syntax::Extended, {"src/index.ts"}},
      {"^button$", Syntax::Extended, {"Button"}},
      {"'tton_u", Syntax::Extended, {"lib/button_utils.js"}},
      {"'ttonu", Syntax::Extended, {}},
      {"md$", Syntax::Extended, {"docs/components.md", "README.md"}},
      // Exclusions alone list the survivors in list order, every one scoring 0.
      {"!src !md$", Syntax::Extended, {"lib/button_utils.js", "Button", "test/ButtonComponent.test.js"}},
      {"!'bttn", Syntax::Extended, {"src/components/Card.tsx", "docs/components.md", "src/index.ts", "README.md"}},
      {"card | readme", Syntax::Extended, {"README.md", "src/components/Card.tsx"}},
      {"^lib | ^test butt", Syntax::Extended, {"test/ButtonComponent.test.js", "lib/button_utils.js"}},
      {"!src | md$",
       Syntax::Extended,
       {"docs/components.md", "README.md", "lib/button_utils.js", "Button", "test/ButtonComponent.test.js"}},
      // Queries of operators alone keep everything, as fzf does.
      {"!", Syntax::Extended, kFiles},
      {"^$", Syntax::Extended, kFiles},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(c.query, c.syntax, kFiles), c.kept) << c.query;
}

TEST(TermsSearch, TermsScoreAsNeedlesOfTheirOwnAndMayShareBytes) {
  const std::vector<std::string> haystacks = {"ab", "xab", "a_b", "ba", "src/components/Button.tsx"};
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  auto single = search::match_list_top("ab", views, query_options(), 10);
  // Both terms may use the same bytes: every score doubles and the order stays.
  auto doubled = match_list_top("ab ab", parse("ab ab", Syntax::Terms), views, query_options(), 10);
  ASSERT_TRUE(single.ok() && doubled.ok());
  ASSERT_EQ(doubled.value().size(), single.value().size());
  for (size_t k = 0; k < single.value().size(); ++k) {
    EXPECT_EQ(doubled.value()[k].index, single.value()[k].index);
    EXPECT_EQ(doubled.value()[k].score, 2 * single.value()[k].score);
    EXPECT_FALSE(doubled.value()[k].exact);  // no haystack is the whole query "ab ab"
  }
  // Two terms: the sum of their single-needle scores.
  auto two = match_list_top("comp butt", parse("comp butt", Syntax::Terms), views, query_options(), 10);
  ASSERT_TRUE(two.ok());
  ASSERT_EQ(two.value().size(), 1u);
  EXPECT_EQ(two.value()[0].score, *single_score("comp", haystacks[4]) + *single_score("butt", haystacks[4]));
  // An anchored term scores as its text would, whole-match bonus included.
  auto anchored = match_list_top("^ab$", parse("^ab$", Syntax::Extended), views, query_options(), 10);
  ASSERT_TRUE(anchored.ok());
  ASSERT_EQ(anchored.value().size(), 1u);
  EXPECT_EQ(anchored.value()[0].score, *single_score("ab", "ab"));
  EXPECT_FALSE(anchored.value()[0].exact);  // the whole query is "^ab$"
}

TEST(TermsSearch, ExactMarksTheWholeQuery) {
  const std::vector<std::string> haystacks = {"cd ab", "ab cd"};
  const std::vector<std::string_view> views(haystacks.begin(), haystacks.end());
  auto entries = match_list_top("ab cd", parse("ab cd", Syntax::Terms), views, query_options(), 10);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries.value().size(), 2u);
  for (const MatchEntry& entry : entries.value()) EXPECT_EQ(entry.exact, entry.index == 1);
}

TEST(TermsSearch, EachTermHasTheSingleNeedlesLengthBound) {
  const std::vector<std::string_view> views = {"a"};
  const std::string fits(3275, 'a');
  const std::string two_long = fits + " " + fits;  // each term fits, their sum does not
  auto accepted = match_list_top(two_long, parse(two_long, Syntax::Terms), views, query_options(), 10);
  ASSERT_TRUE(accepted.ok());
  EXPECT_TRUE(accepted.value().empty());
  const std::string too_long = "a " + std::string(3276, 'b');
  auto refused = match_list_top(too_long, parse(too_long, Syntax::Terms), views, query_options(), 10);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "needle too long and could overflow the u16 score: 3276 > 3275");
}

TEST(TermsSearch, ScoresOfManyTermsStopAt65535) {
  const std::string text(400, 'a');
  std::string query;
  for (int k = 0; k < 12; ++k) query += text + " ";  // each term near 8000, together far more
  const std::vector<std::string_view> views = {text};
  auto entries = match_list_top(query, parse(query, Syntax::Terms), views, query_options(), 10);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries.value().size(), 1u);
  EXPECT_EQ(entries.value()[0].score, 65535);
}

TEST(TermsSearch, FoldedSubstringTests) {
  struct Case {
    const char* haystack;
    const char* folded;
    bool contains;
  };
  const Case cases[] = {
      {"Hello", "hello", true},
      {"xHeLLo", "ell", true},
      {"abc", "abcd", false},
      {"abc", "", true},
      {"aab", "ab", true},
      {"a-b", "ab", false},
      {"\xC3\xA9", "\xC3\xA9", true},
      {"\xC3\x89", "\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(folded_contains(c.haystack, c.folded), c.contains) << c.haystack;
}

}  // namespace
}  // namespace trovek::terms
