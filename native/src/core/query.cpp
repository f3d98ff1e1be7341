/*
 * Answers a text query against the index with ranked matches. run_query trims the query, searches
 * under the read lock and copies the winning texts and sources out, so that match positions can be
 * worked out after the lock is released. A store with removed candidates is searched run by run
 * through search_live_runs, whose index-ordered entries merge_entries then ranks; a store without
 * them is searched in one call whose order is kept as it is. Failures come back as ModuleError
 * values.
 */
#include "core/query.hpp"

#include <algorithm>

#include "core/add_candidates.hpp"
#include "core/live_runs.hpp"
#include "core/unicode/unicode.hpp"
#include "core/utf16_positions.hpp"
#include "trovek/positions.hpp"
#include "trovek/terms.hpp"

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
std::vector<QueryMatch> copy_matches(const IndexState& state, const std::vector<MatchEntry>& entries, uint32_t limit) {
  std::vector<QueryMatch> matches;
  // The smaller of the two bounds what is reserved: a limit of 4,000,000,000 with 12 entries
  // reserves 12 places.
  matches.reserve(std::min<size_t>(limit, entries.size()));
  for (const MatchEntry& entry : entries) {
    if (matches.size() == limit) break;
    // An entry whose position lies past the store's end is skipped before its text is read, and
    // does not count towards `limit`.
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

// Reads the text held in each match and nothing of the index, so it needs no lock. `needle` must
// be the trimmed text the search used, and without matches no finder is built.
Status add_positions(std::vector<QueryMatch>& matches, std::string_view needle, const QueryOptions& options) {
  if (!options.positions || matches.empty()) return {};
  const MatcherOptions matcher = matcher_options(options, needle);
  if (options.syntax) {
    auto finder = terms::TermsPositionFinder::create(needle, terms::parse(needle, *options.syntax), matcher);
    if (!finder.ok()) return ModuleError{kStatusGenericFailure, finder.error().message};
    fill_positions(matches, finder.value());
    return {};
  }
  auto finder = search::PositionFinder::create(needle, matcher);
  if (!finder.ok()) return ModuleError{kStatusGenericFailure, finder.error().message};
  fill_positions(matches, finder.value());
  return {};
}

// One search object takes in all the runs, so `limit` belongs to the whole store and not to each
// run. With 10 candidates and position 4 removed, it searches [0, 4) and then [5, 10). The caller
// holds the read lock.
Result<std::vector<MatchEntry>> search_live_runs(const IndexState& state, std::string_view needle,
                                                 const std::optional<terms::ParsedQuery>& parsed,
                                                 const QueryOptions& options, uint32_t limit) {
  const auto run_all = [&](auto search) -> Result<std::vector<MatchEntry>> {
    const PackedHaystacks texts = state.haystacks();
    auto error = for_each_live_run(state, 0, state.size(), [&](size_t begin, size_t end) {
      // The slice starts counting at 0, so the run's start goes along with it: the entries'
      // indexes are later used as positions in the whole store.
      return search.search(texts.slice(begin, end), begin);
    });
    if (error) return ModuleError{kStatusGenericFailure, error->message};
    std::vector<MatchEntry> entries = std::move(search).take();
    // merge_entries settles equal scores by the order it receives, so the entries must leave here
    // in index order.
    std::sort(entries.begin(), entries.end(),
              [](const MatchEntry& a, const MatchEntry& b) { return a.index < b.index; });
    return entries;
  };
  if (parsed) {
    auto search = terms::TermsSearch::create(needle, *parsed, matcher_options(options, needle), limit);
    if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
    return run_all(std::move(search).value());
  }
  auto search = search::TopSearch::create(needle, matcher_options(options, needle), limit);
  if (!search.ok()) return ModuleError{kStatusGenericFailure, search.error().message};
  return run_all(std::move(search).value());
}

Result<std::vector<QueryMatch>> run_query(SharedIndex& index, std::string_view query, uint32_t limit,
                                          const QueryOptions& options) {
  const std::string_view needle = unicode::trim_white_space(query);
  // A query of white space alone, or a limit of 0, is a success with no matches, answered without
  // taking the lock.
  if (needle.empty() || limit == 0) return std::vector<QueryMatch>{};
  std::vector<QueryMatch> matches;
  {
    ReadAccess access(index);
    // Checked under the lock and before any read of the state, which a failed writer may have left
    // half changed.
    if (access.poisoned()) return poisoned_error();
    if (access.state().removed_count() > 0) {
      // Slice by slice around the removed candidates, merged as a split query merges.
      const auto parsed = options.syntax ? std::optional(terms::parse(needle, *options.syntax)) : std::nullopt;
      TROVEK_ASSIGN(auto entries, search_live_runs(access.state(), needle, parsed, options, limit));
      TROVEK_ASSIGN(matches,
                    merge_entries(access.state(), std::move(entries), limit, answer_tiebreak(options, needle, parsed)));
    } else {
      auto entries = options.syntax
                         ? terms::match_list_top(needle, terms::parse(needle, *options.syntax),
                                                 access.state().haystacks(), matcher_options(options, needle), 0, limit)
                         : search::match_list_top(needle, access.state().haystacks(),
                                                    matcher_options(options, needle), 0, limit);
      if (!entries.ok()) return ModuleError{kStatusGenericFailure, entries.error().message};
      matches = copy_matches(access.state(), entries.value(), limit);
    }
  }
  // The lock is released by now; a failure here discards the matches and answers with the error.
  TROVEK_TRY(add_positions(matches, needle, options));
  return matches;
}

// The caller holds the read lock, since texts are read both to compare and to copy. The cut to
// `limit` comes after all sorting, so the tiebreak decides who survives it.
Result<std::vector<QueryMatch>> merge_entries(const IndexState& state, std::vector<MatchEntry> entries, uint32_t limit,
                                              Tiebreak tiebreak) {
  // In index order, a stable sort orders equal scores by index, exactly as one call over
  // all would.
  sort::sort_entries(entries);
  if (tiebreak == Tiebreak::Length) {
    std::stable_sort(entries.begin(), entries.end(), [&](const MatchEntry& a, const MatchEntry& b) {
      // Lengths are in bytes. With scores of 80 for position 2 (12 bytes) and position 9 (7
      // bytes), position 9 goes first, and a limit of 1 keeps it alone; at equal lengths position
      // 2 would stay ahead.
      return a.score != b.score ? a.score > b.score : state.text(a.index).size() < state.text(b.index).size();
    });
  }
  return copy_matches(state, entries, limit);
}

}  // namespace trovek
