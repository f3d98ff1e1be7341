// The search for a query of several terms. Work follows the selective terms: the bit
// planes drop, 64 haystacks to a few ANDs, those that lack a byte of any required term;
// the cheap tests of the required groups run next, the group that rejects most first
// (measured as the search goes), so one rejection ends a haystack; exclusions follow;
// only the survivors are scored, a group at a time over a batch's survivors (two
// haystacks to an engine pass where it can), and a search for the best few drops a
// haystack as soon as its scores so far and the other groups' bounds (by length, then by
// summary) cannot beat the worst kept.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "search/barred_best_entries.hpp"
#include "search/best_entries.hpp"
#include "search/driver.hpp"
#include "search/needle_matcher.hpp"
#include "search/top_entries.hpp"
#include "terms/term_matcher.hpp"
#include "trovek/haystack_store.hpp"
#include "trovek/terms.hpp"

namespace trovek::terms {
namespace {

// The order in which a group's test runs: anchored comparisons cost least, the fuzzy
// prefilter most.
int kind_cost(TermKind kind) {
  switch (kind) {
    case TermKind::Whole:
      return 0;
    case TermKind::Prefix:
      return 1;
    case TermKind::Suffix:
      return 2;
    case TermKind::Substring:
      return 3;
    case TermKind::Fuzzy:
      return 4;
  }
  return 4;
}

struct Group {
  std::vector<TermMatcher> alternatives;
  bool required = true;              // no inverse alternative: the haystack must pass one test
  uint64_t signature = 0;            // bytes that every alternative needs (required groups)
  size_t min_length = 0;             // the shortest alternative's floor (required groups)
  uint64_t passed_alternatives = 0;  // the current haystack's, one bit each (the 63rd for all after)
  uint64_t tested = 0;
  uint64_t passed = 0;

  // The best bound of its positive alternatives, read as `bound` reads one.
  template <class Bound>
  uint64_t bound(Bound bound) const {
    uint64_t best = 0;
    for (const TermMatcher& alternative : alternatives) {
      if (!alternative.inverse()) best = std::max(best, bound(alternative));
    }
    return best;
  }
};

// Keeps the best `limit` entries (or, past the heap's size or unsorted, every entry).
// Shorter haystacks first among equal scores when `by_length`, then by index.
class Entries {
 public:
  Entries(size_t limit, bool sort, bool by_length, SharedScoreBar* bar)
      : limit_(limit),
        sort_(sort),
        by_length_(sort && by_length),
        bounded_(sort && limit <= search::kMaxTopLimit),
        best_(bounded_ ? limit : 0, bounded_ ? bar : nullptr, by_length_) {}

  void begin_slice(uint64_t first_index) { best_.begin_slice(first_index); }
  // The highest score that offer() would drop (-1: none). When shorter haystacks win
  // ties an equal score may still get in, so only a lower one is dropped (the bar's
  // worst only says that `limit` entries score at least as much).
  int32_t discard_at_most() const { return bounded_ ? best_.threshold() : -1; }
  // Unsorted, the first `limit` in list order are the answer.
  bool done() const { return !sort_ && all_.size() >= limit_; }
  // `length`: the haystack's, which breaks ties when shorter ones go first.
  void offer(const MatchEntry& entry, uint32_t length) {
    if (!bounded_) {
      all_.push_back({entry, by_length_ ? length : 0});
      return;
    }
    best_.offer(entry, length);
  }
  std::vector<MatchEntry> take() && {
    if (bounded_) return std::move(best_).take();
    // Offered in list order, so a stable sort leaves equal ties by index.
    if (sort_) std::stable_sort(all_.begin(), all_.end(), search::ranks_before);
    if (all_.size() > limit_) all_.resize(limit_);
    std::vector<MatchEntry> entries;
    entries.reserve(all_.size());
    for (const search::RankedEntry& ranked : all_) entries.push_back(ranked.entry);
    return entries;
  }

 private:
  size_t limit_;
  bool sort_;
  bool by_length_;
  bool bounded_;
  search::BarredBestEntries best_;
  std::vector<search::RankedEntry> all_;
};

class PreparedQuery {
 public:
  static Expected<PreparedQuery> create(std::string_view query, const ParsedQuery& parsed,
                                        const MatcherOptions& options) {
    PreparedQuery prepared;
    prepared.query_ = std::string(query);
    prepared.use_signatures_ = options.typo_budget == 0;
    for (const TermGroup& terms : parsed.groups) {
      Group group;
      for (const Term& term : terms) {
        Expected<TermMatcher> matcher = TermMatcher::create(term, options);
        if (!matcher) return matcher.error();
        group.required = group.required && !term.inverse;
        group.alternatives.push_back(std::move(matcher).value());
      }
      if (group.required) {
        group.signature = ~uint64_t{0};
        group.min_length = SIZE_MAX;
        for (const TermMatcher& alternative : group.alternatives) {
          group.signature &= alternative.signature();
          const bool floored = alternative.term().kind != TermKind::Fuzzy || options.typo_budget == 0;
          group.min_length = std::min(group.min_length, floored ? alternative.length() : 0);
        }
        prepared.signature_ |= group.signature;
        prepared.min_length_ = std::max(prepared.min_length_, group.min_length);
      }
      prepared.groups_.push_back(std::move(group));
    }

    for (size_t g = 0; g < prepared.groups_.size(); ++g) {
      (prepared.groups_[g].required ? prepared.tests_ : prepared.exclusions_).push_back(g);
    }
    // Until the search has measured them: the cheapest kind of test first, then the
    // longest term, which fewer haystacks hold.
    auto first_guess = [&](size_t g) {
      const TermMatcher& front = prepared.groups_[g].alternatives.front();
      return std::pair{kind_cost(front.term().kind), -static_cast<int64_t>(front.length())};
    };
    std::stable_sort(prepared.tests_.begin(), prepared.tests_.end(),
                     [&](size_t a, size_t b) { return first_guess(a) < first_guess(b); });
    return prepared;
  }

  // Searches `haystacks`, numbered from `index_offset`, into `entries`: per batch, the
  // tests over every haystack first, then each group's scoring over the survivors, two
  // haystacks at a time where the engine can.
  void search(const PackedHaystacks& haystacks, uint64_t index_offset, Entries& entries) {
    for (Group& group : groups_) {
      for (TermMatcher& alternative : group.alternatives) alternative.begin_run();
    }
    const bool use_planes = use_signatures_ && haystacks.planes.words != nullptr;
    const search::driver::NeedlePlanes planes(use_planes ? signature_ : 0, min_length_);
    static constexpr search::PlaneRule keep_all{};
    constexpr size_t kBatch = search::driver::kBatch;
    constexpr size_t kAhead = search::driver::kPrefetchAhead;
    constexpr size_t kFirstBatch = 128;
    const size_t group_count = groups_.size();
    uint32_t passed[kBatch];
    for (size_t batch = 0, end = 0; batch < haystacks.count && !entries.done(); batch = end) {
      // Entries are offered at the end of a batch: while no threshold is known, small
      // batches, so that the first entries raise one soon.
      end = std::min(haystacks.count, batch + (entries.discard_at_most() >= 0 ? kBatch : kFirstBatch));
      const size_t kept = use_planes ? search::driver::pass_planes(haystacks, batch, end, planes, keep_all, passed)
                                     : search::driver::pass_floor(haystacks, batch, end, min_length_, passed);
      // The threshold only rises: bounds taken now stay sound for the whole batch.
      const bool bounded = entries.discard_at_most() >= 0;
      // First the bounds, from the summaries alone; the bytes only of the haystacks left.
      survivors_.clear();
      const int32_t threshold = bounded ? entries.discard_at_most() : -1;
      for (size_t k = 0; k < kept; ++k) {
        if (k + kAhead < kept) {
          __builtin_prefetch(haystacks.ends + batch + passed[k + kAhead]);
          if (haystacks.summaries != nullptr) __builtin_prefetch(haystacks.summaries + batch + passed[k + kAhead]);
        }
        const size_t i = batch + passed[k];
        const std::string_view haystack = haystacks[i];
        if (haystack.size() < min_length_) continue;
        Survivor survivor{i, haystack, 0, 0, survivors_.size() * group_count};
        if (survivor_data_.size() < survivor.data + group_count) {
          survivor_bounds_.resize(survivor.data + group_count);
          survivor_data_.resize(survivor.data + group_count);
        }
        const CandidateSummary* summary = haystacks.summaries != nullptr ? haystacks.summaries + i : nullptr;
        if (!bounded || within_bounds(survivor, summary, threshold)) survivors_.push_back(survivor);
      }
      size_t left = 0;
      for (size_t s = 0; s < survivors_.size(); ++s) {
        if (s + kAhead / 2 < survivors_.size()) __builtin_prefetch(survivors_[s + kAhead / 2].haystack.data());
        Survivor survivor = survivors_[s];
        if (passes_tests(survivor, bounded)) survivors_[left++] = survivor;
      }
      survivors_.resize(left);
      for (size_t g : tests_) {
        score_group(g, bounded, entries);
        if (survivors_.empty()) break;
      }
      for (const Survivor& survivor : survivors_) {
        if (bounded && survivor.known <= static_cast<uint64_t>(std::max(entries.discard_at_most(), 0))) continue;
        entries.offer(
            {static_cast<uint32_t>(index_offset + survivor.i),
             static_cast<uint16_t>(std::min<uint64_t>(survivor.known, UINT16_MAX)), survivor.haystack == query_},
            static_cast<uint32_t>(survivor.haystack.size()));
        if (entries.done()) break;
      }
      reorder_tests();
    }
  }

 private:
  struct Survivor {
    size_t i;
    std::string_view haystack;
    uint64_t known;  // the scores of the groups scored so far
    uint64_t rest;   // the bounds of the groups not yet scored (bounded batches)
    size_t data;     // where its bounds and passed alternatives start, by group
  };

  // Whether the bounds by length, then tightened by the summary group by group, leave
  // the haystack above the threshold (stopping as soon as they do not).
  bool within_bounds(Survivor& survivor, const CandidateSummary* summary, int32_t threshold) {
    uint64_t* bounds = survivor_bounds_.data() + survivor.data;
    const size_t length = survivor.haystack.size();
    for (size_t g = 0; g < groups_.size(); ++g) {
      survivor.rest += bounds[g] = groups_[g].bound([&](const TermMatcher& t) { return t.bound(length); });
    }
    if (survivor.rest <= static_cast<uint64_t>(threshold)) return false;
    if (summary == nullptr) return true;
    for (size_t g = 0; g < groups_.size(); ++g) {
      const uint64_t tight = std::min(
          bounds[g], groups_[g].bound([&](const TermMatcher& t) { return t.summary_bound(length, *summary); }));
      survivor.rest -= bounds[g] - tight;
      bounds[g] = tight;
      if (survivor.rest <= static_cast<uint64_t>(threshold)) return false;
    }
    return true;
  }

  // The tests and the exclusions, which score their groups.
  bool passes_tests(Survivor& survivor, bool bounded) {
    const std::string_view haystack = survivor.haystack;
    const uint64_t* bounds = survivor_bounds_.data() + survivor.data;
    uint64_t* alternatives_passed = survivor_data_.data() + survivor.data;
    for (size_t g : tests_) {
      Group& group = groups_[g];
      ++group.tested;
      uint64_t mask = 0;
      for (size_t a = 0; a < group.alternatives.size(); ++a) {
        if (group.alternatives[a].passes_test(haystack)) mask |= uint64_t{1} << std::min<size_t>(a, 63);
      }
      if (mask == 0) return false;
      alternatives_passed[g] = mask;
      ++group.passed;
    }
    for (size_t g : exclusions_) {
      Group& group = groups_[g];
      if (bounded) survivor.rest -= bounds[g];
      std::optional<uint16_t> best;
      for (TermMatcher& alternative : group.alternatives) {
        if (alternative.inverse()) {
          if (!alternative.matches(haystack)) best = best.value_or(0);
        } else if (alternative.passes_test(haystack)) {
          const std::optional<uint16_t> score = alternative.score(haystack, -1);
          if (score || alternative.term().kind != TermKind::Fuzzy) best = std::max(best.value_or(0), score.value_or(0));
        }
      }
      if (!best) return false;
      survivor.known += *best;
    }
    return true;
  }

  // Scores group g on every survivor, dropping those that fail it or can no longer beat
  // the threshold.
  void score_group(size_t g, bool bounded, const Entries& entries) {
    Group& group = groups_[g];
    const int32_t threshold = bounded ? entries.discard_at_most() : -1;
    // A score of this group up to the discard leaves the survivor at or below the threshold.
    auto discard_for = [&](Survivor& survivor) {
      if (!bounded) return int32_t{-1};
      survivor.rest -= survivor_bounds_[survivor.data + g];
      const int64_t room = static_cast<int64_t>(threshold) - static_cast<int64_t>(survivor.known + survivor.rest);
      return room < 0 ? int32_t{-1} : static_cast<int32_t>(std::min<int64_t>(room, 65535));
    };
    // None: no alternative matched, or each scored at most the discard.
    auto settle = [&](const TermMatcher& alternative, std::optional<uint16_t> score, int32_t discard,
                      std::optional<uint16_t>& best) {
      if (score) {
        best = std::max(best.value_or(0), *score);
      } else if (discard < 0 && alternative.term().kind != TermKind::Fuzzy) {
        best = best.value_or(0);  // its test is its match; the engine found nothing to add
      }
    };
    size_t alive = 0;
    auto keep = [&](Survivor& survivor, std::optional<uint16_t> best) {
      if (!best) return;
      survivor.known += *best;
      survivors_[alive++] = survivor;
    };
    if (group.alternatives.size() == 1) {
      TermMatcher& alternative = group.alternatives[0];
      size_t waiting = SIZE_MAX;
      int32_t waiting_discard = -1;
      const size_t count = survivors_.size();
      for (size_t s = 0; s < count; ++s) {
        Survivor survivor = survivors_[s];
        const int32_t discard = discard_for(survivor);
        if (discard < 0 || !alternative.scores_dual()) {
          std::optional<uint16_t> best;
          settle(alternative, alternative.score(survivor.haystack, discard), discard, best);
          // Survivors are kept in order: a waiting one goes first.
          if (waiting != SIZE_MAX) {
            std::optional<uint16_t> waiting_best;
            Survivor earlier = survivors_[waiting];
            settle(alternative, alternative.score(earlier.haystack, waiting_discard), waiting_discard, waiting_best);
            keep(earlier, waiting_best);
            waiting = SIZE_MAX;
          }
          keep(survivor, best);
          continue;
        }
        survivors_[s] = survivor;  // its rest as discard_for() left it
        if (waiting == SIZE_MAX) {
          waiting = s;
          waiting_discard = discard;
          continue;
        }
        Survivor earlier = survivors_[waiting];
        std::optional<uint16_t> scores[2];
        alternative.score_dual(earlier.haystack, waiting_discard, survivor.haystack, discard, scores);
        std::optional<uint16_t> bests[2];
        settle(alternative, scores[0], waiting_discard, bests[0]);
        settle(alternative, scores[1], discard, bests[1]);
        keep(earlier, bests[0]);
        keep(survivor, bests[1]);
        waiting = SIZE_MAX;
      }
      if (waiting != SIZE_MAX) {
        std::optional<uint16_t> best;
        Survivor earlier = survivors_[waiting];
        settle(alternative, alternative.score(earlier.haystack, waiting_discard), waiting_discard, best);
        keep(earlier, best);
      }
    } else {
      const size_t count = survivors_.size();
      for (size_t s = 0; s < count; ++s) {
        Survivor survivor = survivors_[s];
        const int32_t discard = discard_for(survivor);
        const uint64_t mask = survivor_data_[survivor.data + g];
        std::optional<uint16_t> best;
        for (size_t a = 0; a < group.alternatives.size(); ++a) {
          TermMatcher& alternative = group.alternatives[a];
          // Past 63 alternatives the bits do not tell: test again.
          if (a < 63 ? (mask >> a & 1) == 0 : !alternative.passes_test(survivor.haystack)) continue;
          settle(alternative, alternative.score(survivor.haystack, discard), discard, best);
        }
        keep(survivor, best);
      }
    }
    survivors_.resize(alive);
  }

  // The group that passed the fewest haystacks goes first.
  void reorder_tests() {
    auto pass_rate = [&](size_t g) {
      const Group& group = groups_[g];
      return static_cast<double>(group.passed + 1) / static_cast<double>(group.tested + 2);
    };
    std::stable_sort(tests_.begin(), tests_.end(), [&](size_t a, size_t b) { return pass_rate(a) < pass_rate(b); });
  }

  std::string query_;
  std::vector<Group> groups_;
  std::vector<Survivor> survivors_;        // of the current batch, in list order
  std::vector<uint64_t> survivor_bounds_;  // Survivor::data + g: its bound for group g
  std::vector<uint64_t> survivor_data_;    // Survivor::data + g: its alternatives that passed group g's test
  std::vector<size_t> tests_;              // required groups, in test order
  std::vector<size_t> exclusions_;         // groups with an inverse alternative
  bool use_signatures_ = false;
  uint64_t signature_ = 0;
  size_t min_length_ = 0;
};

}  // namespace

struct TermsSearch::State {
  std::optional<search::TopSearch> single;  // a single needle's search
  std::optional<PreparedQuery> query;
  std::optional<Entries> entries;
  size_t limit = 0;
};

TermsSearch::TermsSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}
TermsSearch::TermsSearch(TermsSearch&&) noexcept = default;
TermsSearch& TermsSearch::operator=(TermsSearch&&) noexcept = default;
TermsSearch::~TermsSearch() = default;

Expected<TermsSearch> TermsSearch::create(std::string_view query, const ParsedQuery& parsed,
                                          const MatcherOptions& options, size_t limit, SharedScoreBar* bar) {
  auto state = std::make_unique<State>();
  state->limit = limit;
  if (parsed.is_single_needle(query)) {
    Expected<search::TopSearch> single = search::TopSearch::create(query, options, limit, bar);
    if (!single) return single.error();
    state->single.emplace(std::move(single).value());
    return TermsSearch(std::move(state));
  }
  Expected<PreparedQuery> prepared = PreparedQuery::create(query, parsed, options);
  if (!prepared) return prepared.error();
  state->query.emplace(std::move(prepared).value());
  state->entries.emplace(limit, options.sort_results, options.tiebreak == Tiebreak::Length && parsed.scores(), bar);
  return TermsSearch(std::move(state));
}

std::optional<MatchError> TermsSearch::search(const PackedHaystacks& haystacks, uint64_t index_offset) {
  State& state = *state_;
  if (state.single) return state.single->search(haystacks, index_offset);
  if (auto error = search::check_haystack_count(haystacks.count, index_offset)) return error;
  if (state.limit == 0) return std::nullopt;
  state.entries->begin_slice(index_offset);
  state.query->search(haystacks, index_offset, *state.entries);
  return std::nullopt;
}

std::vector<MatchEntry> TermsSearch::take() && {
  State& state = *state_;
  if (state.single) return std::move(*state.single).take();
  return std::move(*state.entries).take();
}

Expected<std::vector<MatchEntry>> match_list_top(std::string_view query, const ParsedQuery& parsed,
                                                 const PackedHaystacks& haystacks, const MatcherOptions& options,
                                                 uint64_t index_offset, size_t limit) {
  if (parsed.is_single_needle(query)) {
    return search::match_list_top(query, haystacks, options, index_offset, limit);
  }
  Expected<TermsSearch> search = TermsSearch::create(query, parsed, options, limit);
  if (!search) return search.error();
  if (auto error = search.value().search(haystacks, index_offset)) return *error;
  return std::move(search.value()).take();
}

Expected<std::vector<MatchEntry>> match_list_top(std::string_view query, const ParsedQuery& parsed,
                                                 std::span<const std::string_view> haystacks,
                                                 const MatcherOptions& options, size_t limit) {
  if (parsed.is_single_needle(query)) return search::match_list_top(query, haystacks, options, limit);
  return match_list_top(query, parsed, pack_haystacks(haystacks).view(), options, 0, limit);
}

}  // namespace trovek::terms
