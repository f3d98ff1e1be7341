// A search for the best few that goes on from slice to slice: one matcher, one score
// bound and one set of kept entries for all of its slices, so that a later slice starts
// from the threshold the earlier ones reached.
#include <algorithm>
#include <optional>

#include "search/driver.hpp"
#include "search/needle_matcher.hpp"
#include "search/path_bonus.hpp"
#include "search/refinement.hpp"
#include "search/score_bound.hpp"
#include "search/top_entries.hpp"

namespace trovek::search {

struct TopSearch::State {
  State(Matcher built, size_t limit, SharedScoreBar* bar)
      : matcher(std::move(built)), bound(matcher.needle, matcher.options.weights), limit(limit) {
    if (limit == 0 || matcher.needle.empty()) return;
    // As match_list_top: a heap when it keeps few; otherwise collect, order and cut.
    if (matcher.options.sort_results && limit <= kMaxTopLimit) {
      top.emplace(limit, bound, matcher.needle.size(), bar, matcher.engine.internal.byte_cells_fit,
                  path_margin(matcher.options.path), matcher.options.tiebreak);
    } else {
      all.emplace(0, matcher.options.sort_results, matcher.options.tiebreak);
    }
  }

  Matcher matcher;
  ScoreBound bound;  // top reads it
  size_t limit;
  std::optional<TopEntries> top;
  std::optional<AllEntries> all;
  std::vector<MatchEntry> first_ones;  // an empty needle's answer: every haystack scores 0
  RefinementPass refine;               // at list positions; only a heap's search reads or writes it
};

TopSearch::TopSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}
TopSearch::TopSearch(TopSearch&&) noexcept = default;
TopSearch& TopSearch::operator=(TopSearch&&) noexcept = default;
TopSearch::~TopSearch() = default;

Expected<TopSearch> TopSearch::create(std::string_view needle, const MatcherOptions& options, size_t limit,
                                      SharedScoreBar* bar, const Refinement& refinement) {
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  auto state = std::make_unique<State>(std::move(matcher).value(), limit, bar);
  if (state->top) {
    RefinementPass& refine = state->refine;
    refine.growth = CeilingGrowth::between(refinement.earlier_needle, refinement.earlier_options, needle, options);
    if (refine.growth.applies()) refine.earlier = refinement.earlier;
    refine.record = refinement.record;
    refine.whole_match_bonus = options.weights.whole_match_bonus;
    refine.needle_len = needle.size();
  }
  return TopSearch(std::move(state));
}

bool TopSearch::records() const { return state_->refine.record != nullptr; }
bool TopSearch::refines() const { return state_->refine.earlier != nullptr; }

std::optional<MatchError> TopSearch::search(const PackedHaystacks& haystacks, uint64_t index_offset) {
  State& state = *state_;
  if (auto error = check_haystack_count(haystacks.count, index_offset)) return error;
  if (state.top) {
    state.top->begin_slice(index_offset);
    RefinementPass refine = state.refine;
    if (refine.earlier != nullptr) refine.earlier += index_offset;
    if (refine.record != nullptr) refine.record += index_offset;
    const bool refines_or_records = refine.earlier != nullptr || refine.record != nullptr;
    driver::drive(state.matcher, haystacks, index_offset, *state.top, refines_or_records ? &refine : nullptr);
  } else if (state.all) {
    driver::drive(state.matcher, haystacks, index_offset, *state.all);
  } else if (state.first_ones.size() < state.limit) {
    const size_t wanted = std::min(haystacks.count, state.limit - state.first_ones.size());
    const std::vector<MatchEntry> first = match_everything(wanted, index_offset);
    state.first_ones.insert(state.first_ones.end(), first.begin(), first.end());
  }
  return std::nullopt;
}

std::vector<MatchEntry> TopSearch::take() && {
  State& state = *state_;
  if (state.top) return std::move(*state.top).take();
  if (!state.all) return std::move(state.first_ones);
  std::vector<MatchEntry> entries = std::move(*state.all).take();
  if (entries.size() > state.limit) entries.resize(state.limit);
  return entries;
}

}  // namespace trovek::search
