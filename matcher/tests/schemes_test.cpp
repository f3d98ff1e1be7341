// The scoring schemes: the default keeps the original constants, smart case scores a
// lower-case needle's matches alike whatever their case, and the tuned schemes put the
// candidate that a typed abbreviation stands for before its rivals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trovek/matcher.hpp"
#include "trovek/schemes.hpp"

namespace trovek {
namespace {

bool same(const ScoreWeights& a, const ScoreWeights& b) {
  return a.match_score == b.match_score && a.mismatch_penalty == b.mismatch_penalty &&
         a.gap_open_penalty == b.gap_open_penalty && a.gap_extend_penalty == b.gap_extend_penalty &&
         a.first_byte_bonus == b.first_byte_bonus && a.camel_case_bonus == b.camel_case_bonus &&
         a.same_case_bonus == b.same_case_bonus && a.whole_match_bonus == b.whole_match_bonus &&
         a.after_delimiter_bonus == b.after_delimiter_bonus;
}

uint16_t score(std::string_view needle, std::string_view haystack, const ScoreWeights& weights) {
  const std::vector<std::string_view> list = {haystack};
  auto entries = search::match_list(needle, list, MatcherOptions{0, weights, true});
  EXPECT_TRUE(entries.ok());
  EXPECT_EQ(entries.value().size(), 1u) << needle << " in " << haystack;
  return entries.value().empty() ? 0 : entries.value()[0].score;
}

TEST(Schemes, DefaultKeepsTheOriginalConstants) {
  EXPECT_TRUE(same(scheme_weights(Scheme::kDefault), ScoreWeights{12, 6, 5, 1, 12, 4, 4, 8, 4}));
  for (Scheme scheme : {Scheme::kDefault, Scheme::kSmart, Scheme::kPath}) {
    EXPECT_TRUE(weights_are_valid(scheme_weights(scheme)));
  }
}

TEST(SmartCase, FoldsTheSameCaseBonusOnlyForNeedlesWithoutCapitals) {
  const ScoreWeights w{12, 6, 5, 1, 12, 4, 4, 8, 4};
  const ScoreWeights folded{16, 6, 5, 1, 12, 4, 0, 8, 4};
  struct Case {
    const char* needle;
    bool folds;
  };
  for (const Case& c : {Case{"abc", true}, Case{"a_1.", true}, Case{"", true}, Case{"aBc", false}, Case{"Z", false},
                        Case{"\xC3\xA9", true}}) {
    EXPECT_TRUE(same(smart_case_weights(c.needle, w), c.folds ? folded : w)) << c.needle;
  }
  // A sum past 16 bits saturates rather than wrapping to a small match score.
  EXPECT_EQ(smart_case_weights("a", ScoreWeights{65530, 6, 5, 1, 12, 4, 9, 8, 4}).match_score, 65535);
}

TEST(SmartCase, ALowerCaseNeedleScoresCapitalsAsItsOwnLetters) {
  const ScoreWeights w = scheme_weights(Scheme::kDefault);
  // Case-sensitive, the lower-case candidate wins on the same-case bonus alone.
  EXPECT_GT(score("ppp", "ppp_defs", w), score("ppp", "PPP_CHAP", w));
  const ScoreWeights smart = smart_case_weights("ppp", w);
  EXPECT_EQ(score("ppp", "ppp_defs", smart), score("ppp", "PPP_CHAP", smart));
  // A needle with a capital keeps the bonus for the very byte it typed.
  const ScoreWeights kept = smart_case_weights("Ppp", w);
  EXPECT_GT(score("Ppp", "Ppp_defs", kept), score("Ppp", "ppp_defs", kept));
}

// What a person typed, the candidate meant, and one that the default constants put first.
struct MeantCase {
  Scheme scheme;
  const char* needle;
  const char* meant;
  const char* rival;
};

TEST(Schemes, PutTheMeantCandidateFirst) {
  const MeantCase cases[] = {
      {Scheme::kSmart, "rrg", "ReservedResourceGroups", "LLVMIsFunctionVarArg"},
      {Scheme::kPath, "gra", "src/class-elements/grammar-privatename-whitespace-error-static-field.case",
       "test/built-ins/Object/seal/configurable-attribute-all-own-properties-set-from-true-to-false-property-are-"
       "unaltered.js"},
  };
  for (const MeantCase& c : cases) {
    const std::vector<std::string_view> list = {c.rival, c.meant};
    const ScoreWeights original = scheme_weights(Scheme::kDefault);
    auto before = search::match_list(c.needle, list, MatcherOptions{0, original, true});
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(before.value().size(), 2u);
    EXPECT_EQ(before.value()[0].index, 0u) << c.needle << ": the default puts " << c.rival << " first";
    const MatcherOptions tuned{0, smart_case_weights(c.needle, scheme_weights(c.scheme)), true,
                               scheme_path_bonus(c.scheme)};
    auto after = search::match_list(c.needle, list, tuned);
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after.value().size(), 2u);
    EXPECT_EQ(after.value()[0].index, 1u) << c.needle << ": " << c.meant << " first";
    EXPECT_GT(after.value()[0].score, after.value()[1].score) << c.needle;
  }
}

TEST(Weights, AreValidWhenTheNeedleBoundExists) {
  EXPECT_FALSE(weights_are_valid(ScoreWeights{0, 6, 5, 1, 12, 0, 0, 8, 1}));
  EXPECT_FALSE(weights_are_valid(ScoreWeights{65532, 6, 5, 1, 12, 1, 4, 8, 1}));  // wraps to 0
  EXPECT_TRUE(weights_are_valid(ScoreWeights{1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace trovek
