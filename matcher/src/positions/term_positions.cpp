// Positions for the entries of a query of several terms: each group is scored again on
// the shown haystack, as the search scored it, to learn which alternative gave its score.
#include <algorithm>
#include <optional>

#include "terms/term_matcher.hpp"
#include "trovek/positions.hpp"

namespace trovek::terms {
namespace {

struct Alternative {
  TermMatcher matcher;
  search::PositionFinder fuzzy;  // the term's alignment, for fuzzy terms
};

// The bytes an anchored or substring term compared; a fuzzy term's alignment.
std::vector<uint32_t> term_positions(Alternative& alternative, std::string_view haystack) {
  const Term& term = alternative.matcher.term();
  const size_t n = term.text.size();
  size_t from = 0;
  switch (term.kind) {
    case TermKind::Fuzzy:
      return alternative.fuzzy.positions(haystack);
    case TermKind::Prefix:
      from = 0;
      break;
    case TermKind::Suffix:
      from = haystack.size() - n;
      break;
    case TermKind::Whole:
      from = 0;
      break;
    case TermKind::Substring:
      from = folded_find(haystack, folded_text(term.text)).value_or(0);
      break;
  }
  std::vector<uint32_t> run(n);
  for (size_t k = 0; k < n; ++k) run[k] = static_cast<uint32_t>(from + k);
  return run;
}

}  // namespace

struct TermsPositionFinder::State {
  std::optional<search::PositionFinder> single;
  std::vector<std::vector<Alternative>> groups;  // the positive alternatives of each group
};

TermsPositionFinder::TermsPositionFinder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TermsPositionFinder::TermsPositionFinder(TermsPositionFinder&&) noexcept = default;
TermsPositionFinder& TermsPositionFinder::operator=(TermsPositionFinder&&) noexcept = default;
TermsPositionFinder::~TermsPositionFinder() = default;

Expected<TermsPositionFinder> TermsPositionFinder::create(std::string_view query, const ParsedQuery& parsed,
                                                          const MatcherOptions& options) {
  auto state = std::make_unique<State>();
  if (parsed.is_single_needle(query)) {
    Expected<search::PositionFinder> single = search::PositionFinder::create(query, options);
    if (!single) return single.error();
    state->single.emplace(std::move(single).value());
    return TermsPositionFinder(std::move(state));
  }
  for (const TermGroup& group : parsed.groups) {
    std::vector<Alternative> alternatives;
    for (const Term& term : group) {
      if (term.inverse) continue;
      Expected<TermMatcher> matcher = TermMatcher::create(term, options);
      if (!matcher) return matcher.error();
      Expected<search::PositionFinder> fuzzy = search::PositionFinder::create(term.text, options);
      if (!fuzzy) return fuzzy.error();
      alternatives.push_back({std::move(matcher).value(), std::move(fuzzy).value()});
    }
    state->groups.push_back(std::move(alternatives));
  }
  return TermsPositionFinder(std::move(state));
}

std::vector<uint32_t> TermsPositionFinder::positions(std::string_view haystack) {
  State& state = *state_;
  if (state.single) return state.single->positions(haystack);
  std::vector<uint32_t> all;
  for (std::vector<Alternative>& group : state.groups) {
    Alternative* chosen = nullptr;
    int32_t best = -1;
    for (Alternative& alternative : group) {
      // The cached verdict belongs to the last haystack at the same address.
      alternative.matcher.begin_run();
      if (!alternative.matcher.passes_test(haystack)) continue;
      const std::optional<uint16_t> score = alternative.matcher.score(haystack, -1);
      // A fuzzy term matches only when the engine does; the others when their test passes.
      if (!score && alternative.matcher.term().kind == TermKind::Fuzzy) continue;
      if (score.value_or(0) > best) {
        best = score.value_or(0);
        chosen = &alternative;
      }
    }
    if (chosen == nullptr) continue;  // an exclusion group passed by its inverse terms, or no match
    const std::vector<uint32_t> own = term_positions(*chosen, haystack);
    all.insert(all.end(), own.begin(), own.end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace trovek::terms
