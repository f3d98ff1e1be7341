// The query parser, as tables of queries and the groups they read as. The extended
// syntax's readings of odd queries are those fzf gives them (observed with its --filter).
#include <gtest/gtest.h>

#include <string>

#include "trovek/terms.hpp"

namespace trovek::terms {
namespace {

std::string show(const Term& term) {
  static const char* const kKinds[] = {"fuzzy", "substring", "prefix", "suffix", "whole"};
  return std::string(term.inverse ? "not " : "") + kKinds[static_cast<int>(term.kind)] + "(" + term.text + ")";
}

// Groups joined by " & ", alternatives by " | ".
std::string show(const ParsedQuery& parsed) {
  std::string out;
  for (const TermGroup& group : parsed.groups) {
    if (!out.empty()) out += " & ";
    for (size_t a = 0; a < group.size(); ++a) out += (a > 0 ? " | " : "") + show(group[a]);
  }
  return out;
}

struct ParseCase {
  const char* query;
  const char* groups;
};

TEST(TermsParse, TermsSyntaxSplitsOnRunsOfSpacesAndKnowsNoOperator) {
  const ParseCase cases[] = {
      {"abc", "fuzzy(abc)"},
      {"comp butt", "fuzzy(comp) & fuzzy(butt)"},
      {"a   b", "fuzzy(a) & fuzzy(b)"},
      {"ab ab", "fuzzy(ab) & fuzzy(ab)"},
      {"'x ^y z$ !w | v", "fuzzy('x) & fuzzy(^y) & fuzzy(z$) & fuzzy(!w) & fuzzy(|) & fuzzy(v)"},
      {"a\\ b", "fuzzy(a\\) & fuzzy(b)"},
      {"tab\tkept", "fuzzy(tab\tkept)"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(show(parse(c.query, Syntax::Terms)), c.groups) << c.query;
}

TEST(TermsParse, ExtendedSyntaxReadsEachOperator) {
  const ParseCase cases[] = {
      {"abc", "fuzzy(abc)"},
      {"'abc", "substring(abc)"},
      {"^abc", "prefix(abc)"},
      {"abc$", "suffix(abc)"},
      {"^abc$", "whole(abc)"},
      {"!abc", "not substring(abc)"},
      {"!^abc", "not prefix(abc)"},
      {"!abc$", "not suffix(abc)"},
      {"!^abc$", "not whole(abc)"},
      {"!'abc", "not fuzzy(abc)"},
      {"a | b", "fuzzy(a) | fuzzy(b)"},
      {"a | b | ^c", "fuzzy(a) | fuzzy(b) | prefix(c)"},
      {"x a | b y", "fuzzy(x) & fuzzy(a) | fuzzy(b) & fuzzy(y)"},
      {"!x | ab", "not substring(x) | fuzzy(ab)"},
      {"\\ ", "fuzzy( )"},
      {"a\\ b c", "fuzzy(a b) & fuzzy(c)"},
      {"\\  a", "fuzzy( ) & fuzzy(a)"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(show(parse(c.query, Syntax::Extended)), c.groups) << c.query;
}

TEST(TermsParse, ExtendedSyntaxReadsMalformedQueriesAsFzfDoes) {
  const ParseCase cases[] = {
      // Operators with nothing left to test drop out; so a query of them alone has no group.
      {"!", ""},
      {"'", ""},
      {"^", ""},
      {"^$", ""},
      {"!^", ""},
      {"!'", ""},
      {"'$", ""},
      {"ab !", "fuzzy(ab)"},
      // A lone `$` is the byte; a lone `|` too when no term comes before it.
      {"$", "fuzzy($)"},
      {"!$", "not substring($)"},
      {"$$", "suffix($)"},
      {"^$$", "whole($)"},
      {"|", "fuzzy(|)"},
      {"| a", "fuzzy(|) & fuzzy(a)"},
      {"! | a", "fuzzy(|) & fuzzy(a)"},
      {"| |", "fuzzy(|)"},
      {"a|b", "fuzzy(a|b)"},
      // A `|` right after another joins a `|` term; one at the end drops out, and one
      // before dropped operators waits for the next term.
      {"a | | b", "fuzzy(a) | fuzzy(|) & fuzzy(b)"},
      {"a |", "fuzzy(a)"},
      {"a | !", "fuzzy(a)"},
      {"a | ! b", "fuzzy(a) | fuzzy(b)"},
      // One operator of each kind is read; the rest is text.
      {"!!a", "not substring(!a)"},
      {"''ab", "substring('ab)"},
      {"^^a", "prefix(^a)"},
      {"a$$", "suffix(a$)"},
      {"'^ab", "substring(^ab)"},
      {"^'ab", "prefix('ab)"},
      // The quote decides alone: fzf drops the end anchor of a quoted term.
      {"'ab$", "substring(ab)"},
      {"'ab'", "substring(ab')"},
      // A backslash escapes a space only.
      {"a\\", "fuzzy(a\\)"},
      {"\\|", "fuzzy(\\|)"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(show(parse(c.query, Syntax::Extended)), c.groups) << c.query;
}

// fzf's --exact: the operators stay, plain terms are substrings and a quote makes one fuzzy.
TEST(TermsParse, ExactSyntaxSwapsWhatTheQuoteMeans) {
  const ParseCase cases[] = {
      {"ab", "substring(ab)"},
      {"'ab", "fuzzy(ab)"},
      {"!ab", "not substring(ab)"},
      {"!'ab", "not fuzzy(ab)"},
      {"^ab", "prefix(ab)"},
      {"ab$", "suffix(ab)"},
      {"'a-b$", "fuzzy(a-b)"},
      {"a | 'b", "substring(a) | fuzzy(b)"},
      {"'", ""},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(show(parse(c.query, Syntax::Exact)), c.groups) << c.query;
}

TEST(TermsParse, OnlyAPlainOneTermQueryIsTheSingleNeedle) {
  struct Case {
    const char* query;
    Syntax syntax;
    bool single;
  };
  const Case cases[] = {
      {"abc", Syntax::Terms, true},   {"abc", Syntax::Extended, true},   {"a b", Syntax::Terms, false},
      {"'abc", Syntax::Terms, true},  {"'abc", Syntax::Extended, false}, {"a\\ b", Syntax::Extended, false},
      {"!", Syntax::Extended, false}, {"ab ab", Syntax::Terms, false},   {"abc", Syntax::Exact, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.query, c.syntax).is_single_needle(c.query), c.single) << c.query;
  }
}

}  // namespace
}  // namespace trovek::terms
