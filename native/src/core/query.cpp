#include "core/query.hpp"

#include <algorithm>

#include "core/add_candidates.hpp"
#include "core/unicode/unicode.hpp"
#include "trovek/terms.hpp"
#include "core/utf16_positions.hpp"
#include "trovek/positions.hpp"

namespace trovek {

MatcherOptions query_options() {
  MatcherOptions options;
  options.typo_budget = 0;
  options.weights = kDefaultWeights;
  options.sort_results = true;
  return options;
}

namespace {

ModuleError poisoned_error() { return ModuleError{kStatusGenericFailure, kPoisonedMessage}; }

// Copies the first `limit` entries' candidates; the caller holds the read lock.
std::vector<QueryMatch> copy_matches(const IndexState& state, const std::vector<MatchEntry>& entries,
                                     uint32_t limit) {
  std::vector<QueryMatch> matches;
  matches.reserve(std::min<size_t>(limit, entries.size()));
  for (const MatchEntry& entry : entries) {
    if (matches.size() == limit) break;
    if (entry.index >= state.size()) continue;
    matches.push_back(QueryMatch{std::string(state.text(entry.index)), std::string(state.source(entry.index)),
                                 entry.score, entry.exact});
  }
  return matches;
}

}  // namespace

namespace {

// Byte offsets for each match, from a finder built once for the query.
template <class Finder>
void fill_positions(std::vector<QueryMatch>& matches, Finder& finder) {
  for (QueryMatch& match : matches) match.positions = utf16_positions(match.text, finder.positions(match.text));
}

}  // namespace

Status add_positions(std::vector<QueryMatch>& matches, std::string_view needle, const QueryOptions& options) {
  if (!options.positions || matches.empty()) return {};
  const MatcherOptions matcher = matcher_options(options, needle);
  if (options.syntax) {
    auto finder = terms::TermsPositionFinder::create(needle, terms::parse(needle, *options.syntax), matcher);
    if (!finder.ok()) return ModuleError{kStatusGenericFailure, finder.error().message};
    fill_positions(matches, finder.value());
    return {};
  }
  auto finder = one_shot::PositionFinder::create(needle, matcher);
  if (!finder.ok()) return ModuleError{kStatusGenericFailure, finder.error().message};
  fill_positions(matches, finder.value());
  return {};
}

Result<std::vector<QueryMatch>> run_query(SharedIndex& index, std::string_view query, uint32_t limit,
                                          const QueryOptions& options) {
  const std::string_view needle = unicode::trim_white_space(query);
  if (needle.empty() || limit == 0) return std::vector<QueryMatch>{};
  std::vector<QueryMatch> matches;
  {
    ReadAccess access(index);
    if (access.poisoned()) return poisoned_error();
    auto entries =
        options.syntax
            ? terms::match_list_top(needle, terms::parse(needle, *options.syntax), access.state().haystacks(),
                                    matcher_options(options, needle), 0, limit)
            : one_shot::match_list_top(needle, access.state().haystacks(), matcher_options(options, needle), 0, limit);
    if (!entries.ok()) return ModuleError{kStatusGenericFailure, entries.error().message};
    matches = copy_matches(access.state(), entries.value(), limit);
  }
  TROVEK_TRY(add_positions(matches, needle, options));
  return matches;
}

Result<std::vector<QueryMatch>> merge_entries(const IndexState& state, std::vector<MatchEntry> entries,
                                             uint32_t limit, Tiebreak tiebreak) {
  // In index order, a stable sort orders equal scores by index, exactly as one call over
  // all would.
  sort::sort_entries(entries);
  if (tiebreak == Tiebreak::Length) {
    std::stable_sort(entries.begin(), entries.end(), [&](const MatchEntry& a, const MatchEntry& b) {
      return a.score != b.score ? a.score > b.score : state.text(a.index).size() < state.text(b.index).size();
    });
  }
  return copy_matches(state, entries, limit);
}

}  // namespace trovek
