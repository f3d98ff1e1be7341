// The schemes' constants. 'smart' was searched on the tune half of the ranking queries
// (bench/ranking/tune.js): word starts and humps outweigh a run inside a word, and a gap
// costs its opening only. 'path' keeps those and adds a few points for the file name:
// searched with the points' margin capped, since every bound gives the margin up and a
// larger one costs query time (constants tuned on paths alone, with 8 points for a
// query that fits in the name and 4 for folder levels, ranked better and ran 1.5x the
// default's time).
#include "trovek/schemes.hpp"

#include <algorithm>

#include "rules/limits.hpp"
#include "search/needle_matcher.hpp"

namespace trovek {

namespace {

constexpr ScoreWeights kSmartWeights{10, 6, 7, 0, 10, 8, 4, 6, 10};
constexpr ScoreWeights kPathWeights = kSmartWeights;
constexpr PathBonus kPathBonus{0, 2, 0, 0, 0, 2};

bool has_upper(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

ScoreWeights scheme_weights(Scheme scheme) {
  switch (scheme) {
    case Scheme::kSmart:
      return kSmartWeights;
    case Scheme::kPath:
      return kPathWeights;
    case Scheme::kDefault:
      break;
  }
  return kDefaultWeights;
}

PathBonus scheme_path_bonus(Scheme scheme) { return scheme == Scheme::kPath ? kPathBonus : PathBonus{}; }

Tiebreak scheme_tiebreak(Scheme scheme) { return scheme == Scheme::kDefault ? Tiebreak::Index : Tiebreak::Length; }

ScoreWeights smart_case_weights(std::string_view needle, ScoreWeights weights) {
  if (has_upper(needle)) return weights;
  // Saturating: weights so large that the sum wraps would make a case twin worth less.
  weights.match_score =
      static_cast<uint16_t>(std::min(65535u, unsigned{weights.match_score} + weights.same_case_bonus));
  weights.same_case_bonus = 0;
  return weights;
}

bool weights_are_valid(const ScoreWeights& weights) { return rules::max_needle_len(weights).ok(); }

}  // namespace trovek
