#include "core/query_options.hpp"

#include "core/query.hpp"

namespace trovek {

MatcherOptions matcher_options(const QueryOptions& options) {
  MatcherOptions matcher = query_options();
  matcher.typo_budget = options.typos;
  return matcher;
}

}  // namespace trovek
