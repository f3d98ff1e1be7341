/*
 * Layers one query's options over the constant query_options() to get the matcher's settings, from
 * which the answer's tie order is also read.
 */
#include "core/query_options.hpp"

#include "core/query.hpp"

namespace trovek {

MatcherOptions matcher_options(const QueryOptions& options, std::string_view needle) {
  MatcherOptions matcher = query_options();
  matcher.typo_budget = options.typos;
  if (options.scheme != Scheme::kDefault || options.weights) {
    const ScoreWeights weights = options.weights.value_or(scheme_weights(options.scheme));
    // The caller's own weights pass unchanged under the default scheme; under another, even they
    // go through smart_case_weights.
    matcher.weights = options.scheme == Scheme::kDefault ? weights : smart_case_weights(needle, weights);
    matcher.path = scheme_path_bonus(options.scheme);
  }
  // Set outside the branch, so a caller's tiebreak also holds under the default scheme.
  matcher.tiebreak = options.tiebreak.value_or(scheme_tiebreak(options.scheme));
  return matcher;
}

Tiebreak answer_tiebreak(const QueryOptions& options, std::string_view needle,
                         const std::optional<terms::ParsedQuery>& parsed) {
  if (parsed && !parsed->scores()) return Tiebreak::Index;
  return matcher_options(options, needle).tiebreak;
}

}  // namespace trovek
