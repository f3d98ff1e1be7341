// The list driver: one needle's matcher over a store's haystacks, entries into a sink.
// It applies its filters in order of cost: length floor, signature planes, prefilter, then
// the engine; a search for the best few also skips, before the prefilter and before the
// engine, the haystacks whose score bound cannot reach them. A haystack's *tail* is what
// the engine scores of it: its bytes from the chunk the prefilter names on (all of them
// without a prefilter). A *slice* is a part of a list (PackedHaystacks::slice).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kernels/bound_lanes.hpp"
#include "kernels/registry.hpp"
#include "search/bounds/alignment_bound.hpp"
#include "search/needle_matcher.hpp"
#include "search/path_bonus.hpp"
#include "search/refinement.hpp"
#include "search/score_bound.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search::driver {

inline constexpr size_t kChunk = 16;
// Haystacks the cheap filters pass over before the others look at those left. With 256,
// queries over the identifiers and the npm packages took about a fifth longer, most
// likely because the two passes, each over different memory, took turns too often.
inline constexpr size_t kBatch = 2048;
inline constexpr size_t kPrefetchAhead = 8;

// The positions (from `begin`) of haystacks [begin, end) at least `min_length` long. Kept
// out of line and on plain offsets so that the loop stays in registers.
size_t pass_floor(const PackedHaystacks& haystacks, size_t begin, size_t end, size_t min_length, uint32_t* out);

// The planes of the needle's signature bits, which every pass reads.
struct NeedlePlanes {
  uint8_t signature[64];
  size_t signature_count = 0;
  size_t length;

  NeedlePlanes(uint64_t needle_signature, size_t needle_length) : length(needle_length) {
    for (uint64_t left = needle_signature; left != 0; left &= left - 1) {
      signature[signature_count++] = static_cast<uint8_t>(__builtin_ctzll(left));
    }
  }
};

// The positions (from `begin`) of haystacks [begin, end) whose signature holds the
// needle's and that the rule keeps, from the bit planes: one AND per needle bit for 64
// haystacks, and the rule's ANDs and ORs. Lengths are not read: the caller applies the
// floor to the few left.
size_t pass_planes(const PackedHaystacks& haystacks, size_t begin, size_t end, const NeedlePlanes& needle,
                   const PlaneRule& rule, uint32_t* out);

// pass_summaries() for a threshold and haystacks with summaries: every haystack that its
// length does not settle goes to the summary screen, in batches.
size_t pass_summaries_screened(const PackedHaystacks& haystacks, size_t begin, size_t kept, size_t min_length,
                               const ScoreBound& bound, uint16_t threshold, uint32_t* passed);

// Keeps, in place, the positions in `passed` (from `begin`) of the haystacks at least
// `min_length` long that the sink does not skip by their length and summary. The records
// lie scattered: one tight loop over them lets their reads overlap, and only the bytes of
// the haystacks left are read after.
template <class Sink>
size_t pass_summaries(const PackedHaystacks& haystacks, size_t begin, size_t kept, size_t min_length, const Sink& sink,
                      uint32_t* passed) {
  const int32_t threshold = sink.discard_at_most();
  if (haystacks.summaries != nullptr && threshold >= 0 && sink.bound().summary_screen().enabled()) {
    return pass_summaries_screened(haystacks, begin, kept, min_length, sink.bound(), static_cast<uint16_t>(threshold),
                                   passed);
  }
  size_t left = 0;
  for (size_t k = 0; k < kept; ++k) {
    if (k + kPrefetchAhead < kept) {
      const size_t ahead = begin + passed[k + kPrefetchAhead];
      __builtin_prefetch(haystacks.ends + ahead);
      if (haystacks.summaries != nullptr) __builtin_prefetch(haystacks.summaries + ahead);
    }
    const size_t i = begin + passed[k];
    const std::string_view haystack = haystacks[i];
    const CandidateSummary* summary = haystacks.summaries != nullptr ? haystacks.summaries + i : nullptr;
    passed[left] = passed[k];
    left += haystack.size() >= min_length && !sink.skip_before_prefilter(haystack, summary);
  }
  return left;
}

// Keeps, in place, the positions in `passed` (from `begin`) of the haystacks that the
// earlier record does not settle at `threshold`, recording the settled ones' ceilings.
size_t pass_ceilings(const PackedHaystacks& haystacks, size_t begin, size_t kept, const RefinementPass& refine,
                     int32_t threshold, uint32_t* passed);

// The alignment bound's pass (bounds/alignment_bound.hpp), many haystacks to a call.
struct AlignmentBoundPass {
  kernels::BoundLanes lanes = nullptr;  // null: off
  kernels::BoundLaneTables tables;
};

// Keeps, in place, the positions in `passed` (from `begin`) of the haystacks that may score
// above `threshold` and hold the needle in order, by the alignment bound; haystacks over
// the lanes' length go on unread. Records the bound as the ceiling of those it drops, or
// kCannotMatch of those that lack the needle in order.
size_t pass_alignment_bounds(const PackedHaystacks& haystacks, size_t begin, size_t kept,
                             const AlignmentBoundPass& bound, int32_t threshold, uint16_t* record, uint32_t* passed);

// Gives the positions [begin, end) of the record that the batch left unwritten the
// ceiling of what dropped them: the threshold at its end, which only rose.
void finish_record(uint16_t* record, size_t begin, size_t end, int32_t threshold);

// One needle's pass over a store's haystacks, offering `sink` every entry it may keep.
// Per batch, the cheap filters run first over every haystack without a branch per
// haystack (whether one passes is hard to predict); the rest go through the others one at
// a time: the prefilter, the bounds of the tail it cuts, and the engine. Only a search
// for the best few (a bounded sink) reads summaries and records: the others keep every match.
template <class Sink>
class ListDrive {
 public:
  ListDrive(Matcher& matcher, const PackedHaystacks& haystacks, uint64_t index_offset, Sink& sink,
            const RefinementPass* refine)
      : matcher_(matcher),
        haystacks_(haystacks),
        index_offset_(index_offset),
        sink_(sink),
        refine_(Sink::kBounded ? refine : nullptr),
        record_(refine_ != nullptr ? refine_->record : nullptr),
        budget_(matcher.options.typo_budget),
        min_length_(budget_ ? matcher.needle.size() - std::min<size_t>(*budget_, matcher.needle.size()) : 0),
        // With no typo allowed the prefilter rejects every haystack that lacks a needle byte,
        // so the signature planes may reject them first, for the price of one AND per 64.
        use_planes_(haystacks.planes.words != nullptr && budget_ == 0),
        needle_planes_(use_planes_ ? byte_signature(matcher.needle) : 0, matcher.needle.size()),
        whole_match_bonus_(matcher.options.weights.whole_match_bonus),
        ties_by_length_(matcher.options.tiebreak == Tiebreak::Length),
        path_margin_(path_margin(matcher.options.path)),
        path_points_on_(path_margin_ > 0),
        points_first_(Sink::kBounded && path_points_on_ && (refine_ == nullptr || refine_->earlier == nullptr)),
        // A search for the best few scores the haystacks left a group at a time where the
        // engine can (in byte cells, once the bar is known, which then only rises): each waits
        // for the group to fill, and all are offered in list order.
        group_size_(Sink::kBounded && matcher.engine.internal.byte_cells_fit ? matcher.engine.group_size() : 1) {
    // Where nearly every haystack the cheaper filters leave would be aligned, the bound
    // settles most of them for a fraction of the engine's work; with no typo allowed, the
    // engine's byte cells and no path points, as it states.
    if (Sink::kBounded && budget_ == 0 && !path_points_on_ && matcher.engine.internal.byte_cells_fit &&
        kernels::selected().bound_lanes != nullptr &&
        bounds::alignment_bound_applies(matcher.needle, matcher.options.weights)) {
      alignment_bound_.lanes = kernels::selected().bound_lanes;
      alignment_bound_.tables = bounds::alignment_bound_tables(matcher.needle, matcher.options.weights);
    }
  }

  void run() {
    uint32_t passed[kBatch];
    for (size_t batch = 0; batch < haystacks_.count; batch += kBatch) {
      const size_t batch_end = std::min(haystacks_.count, batch + kBatch);
      if (record_ != nullptr) std::fill(record_ + batch, record_ + batch_end, kNotYetRecorded);
      const size_t kept = pass_cheap_filters(batch, batch_end, passed);
      for (size_t k = 0; k < kept; ++k) {
        prefetch_ahead(batch, passed, k, kept);
        look_at(batch + passed[k]);
      }
      // A haystack waiting for its group is recorded when it is scored, after this.
      if constexpr (kBounded) {
        if (record_ != nullptr) finish_record(record_, batch, batch_end, record_threshold());
      }
    }
    if (waiting_count_ > 0) score_waiting();
  }

 private:
  static constexpr bool kBounded = Sink::kBounded;

  // What a haystack's ceiling is compared with: with path points, which ceilings hold
  // (refinement.hpp), the threshold itself; else the engine's share of it.
  int32_t ceiling_threshold() const {
    if constexpr (kBounded) return path_points_on_ ? sink_.discard_at_most_with(0) : sink_.discard_at_most();
    return -1;
  }
  // The ceiling of the haystacks the bounds dropped at the current threshold (-1: they
  // dropped none), in the record's terms: with path points, the margin back on top.
  int32_t record_threshold() const {
    if constexpr (kBounded) {
      const int32_t threshold = sink_.discard_at_most();
      return threshold < 0 ? -1 : threshold + static_cast<int32_t>(path_margin_);
    }
    return -1;
  }

  // The positions in the batch of the haystacks that the planes (or the length floor),
  // the earlier record and the summaries leave.
  size_t pass_cheap_filters(size_t batch, size_t batch_end, uint32_t* passed) {
    static constexpr PlaneRule keep_all{};
    const PlaneRule* rule = &keep_all;
    if constexpr (kBounded) rule = &sink_.plane_rule();
    size_t kept = use_planes_ ? pass_planes(haystacks_, batch, batch_end, needle_planes_, *rule, passed)
                              : pass_floor(haystacks_, batch, batch_end, min_length_, passed);
    if constexpr (kBounded) {
      if (refine_ != nullptr && refine_->earlier != nullptr) {
        kept = pass_ceilings(haystacks_, batch, kept, *refine_, ceiling_threshold(), passed);
      }
      if (alignment_bound_.lanes == nullptr) return pass_summaries(haystacks_, batch, kept, min_length_, sink_, passed);
      // Before the alignment bound, the summary screen pays only while it drops a fair share:
      // what it costs a haystack is about a third of what the bound does. So its share is
      // looked at now and then; while it keeps most, it screens only what the bound leaves
      // (haystacks too long for the lanes, and the few above the threshold).
      const bool probe = batch_number_++ % kScreenProbeEvery == 0;
      const int32_t threshold = sink_.discard_at_most();
      if (screen_pays_ || probe) {
        const size_t before = kept;
        kept = pass_summaries(haystacks_, batch, kept, min_length_, sink_, passed);
        screen_pays_ = 10 * kept <= 7 * before;
        return pass_alignment_bounds(haystacks_, batch, kept, alignment_bound_, threshold, record_, passed);
      }
      kept = pass_alignment_bounds(haystacks_, batch, kept, alignment_bound_, threshold, record_, passed);
      return pass_summaries(haystacks_, batch, kept, min_length_, sink_, passed);
    }
    return kept;
  }

  // The haystacks left are scattered: ask for the records of one a few ahead, and for the
  // bytes of one whose end offset was read or asked for earlier (its last ones too with path
  // points): a nearer one, or in a bounded search, whose summary pass has read the records
  // already, as far ahead. Forced inline: out of line, GCC takes this function for one
  // without effects (prefetches only) and drops its every call.
  [[gnu::always_inline]] void prefetch_ahead(size_t batch, const uint32_t* passed, size_t k, size_t kept) const {
    if (!kBounded && k + kPrefetchAhead < kept) {
      __builtin_prefetch(haystacks_.ends + batch + passed[k + kPrefetchAhead]);
    }
    constexpr size_t kBytesAhead = kBounded ? kPrefetchAhead : kPrefetchAhead / 2;
    if (k + kBytesAhead < kept) {
      const size_t ahead = batch + passed[k + kBytesAhead];
      __builtin_prefetch(haystacks_.bytes + (ahead == 0 ? haystacks_.first_begin : haystacks_.ends[ahead - 1]));
    }
    // Path points read a path from its end, first of all.
    if (points_first_ && k + kPrefetchAhead < kept) {
      __builtin_prefetch(haystacks_.bytes + haystacks_.ends[batch + passed[k + kPrefetchAhead]] - 1);
    }
  }

  // The prefilter, the tail's bounds, then the engine, for haystack i. A search with path
  // points works out the haystack's first: the filters before gave up their margin, its
  // own are often far fewer, and its summary, read again at its own threshold, then
  // settles most of those the margin let through. Forced inline: called out of line once
  // per haystack left, it read every member back through `this` (3% on a search for the
  // best 20).
  [[gnu::always_inline]] void look_at(size_t i) {
    const std::string_view haystack = haystacks_[i];
    if (!kBounded && use_planes_ && haystack.size() < min_length_) return;
    if constexpr (kBounded) {
      if (points_first_ &&
          settled_with_points(i, haystack.size(), path_points(matcher_.options.path, matcher_.needle, haystack))) {
        return;
      }
    }
    size_t start_chunk = 0;
    if (budget_) {
      const prefilter::Verdict verdict = *budget_ == 0 ? matcher_.prefilter.match_haystack(haystack, &walk_memory_)
                                                       : matcher_.prefilter.match_haystack_typos(haystack, *budget_);
      if (!verdict.passed) {
        if (record_ != nullptr) record_[i] = RefinementRecord::kCannotMatch;
        return;
      }
      start_chunk = verdict.start_chunk;
    }
    const std::string_view tail = haystack.substr(std::min(kChunk * start_chunk, haystack.size()));
    const bool exact = start_chunk == 0 && haystack == matcher_.needle;
    if constexpr (kBounded) {
      // The threshold once for the tests and the scoring of this haystack.
      const int32_t threshold = sink_.discard_at_most();
      if (haystacks_.summaries != nullptr &&
          sink_.skip_tail_by_summary(haystack, haystacks_.summaries[i], tail, exact, threshold)) {
        return;
      }
      if (sink_.skip_tail(tail, exact, threshold)) return;
      if (group_size_ > 1 && threshold >= 0) {
        // Field by field: a whole struct goes through the stack, and reading it back as one
        // vector waits for the stores of its parts.
        Waiting& w = waiting_[waiting_count_++];
        w.i = i;
        w.tail = tail;
        w.exact = exact;
        if (waiting_count_ == group_size_) score_waiting();
        return;
      }
    }
    offer(i, tail.size(), exact, score_alone(tail, exact));
  }

  // Whether haystack i's summary bound plus its own `points` is at most the threshold. Its
  // record then holds that sum (or the threshold, if less): it is the haystack's ceiling.
  bool settled_with_points(size_t i, size_t length, uint32_t points) {
    const int32_t threshold = sink_.discard_at_most_with(points);
    if (haystacks_.summaries == nullptr || threshold < 0) return false;
    const CandidateSummary& summary = haystacks_.summaries[i];
    const ScoreBound& bound = sink_.bound();
    if (!bound.summary_settles(length, summary, static_cast<uint16_t>(threshold))) return false;
    if (record_ != nullptr) {
      const uint64_t engine =
          std::min<uint64_t>(threshold, bound.any_tail(length, summary) - bound.whole_bonus(length));
      const uint64_t ceiling = engine + points;
      record_[i] = ceiling > RefinementRecord::kHighest ? RefinementRecord::kUnknown : static_cast<uint16_t>(ceiling);
    }
    return true;
  }

  // Engine scores up to here would be dropped anyway (-1: none would).
  int32_t discard_at_most(bool exact) const {
    if constexpr (kBounded) return sink_.discard_at_most() - (exact ? int32_t{whole_match_bonus_} : 0);
    return int32_t{-1};
  }

  smith_waterman::HaystackScore score_alone(std::string_view tail, bool exact) {
    return matcher_.engine.match_haystack(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), budget_,
                                          discard_at_most(exact), &scoring_memory_);
  }

  // The haystacks waiting, in one pass of the group kernel where it can, offered in list
  // order; the threshold now, which only rose, drops what the bar would drop of each.
  void score_waiting() {
    smith_waterman::HaystackBytes group[smith_waterman::kMaxGroup];
    int32_t discards[smith_waterman::kMaxGroup];
    for (size_t k = 0; k < waiting_count_; ++k) {
      const Waiting& w = waiting_[k];
      group[k] = {reinterpret_cast<const uint8_t*>(w.tail.data()), w.tail.size()};
      discards[k] = discard_at_most(w.exact);
    }
    smith_waterman::HaystackScore scores[smith_waterman::kMaxGroup];
    matcher_.engine.match_group(group, waiting_count_, budget_, discards, scores, &scoring_memory_);
    for (size_t k = 0; k < waiting_count_; ++k) {
      offer(waiting_[k].i, waiting_[k].tail.size(), waiting_[k].exact, scores[k]);
    }
    waiting_count_ = 0;
  }

  // A record keeps engine scores plus the path points (refinement.hpp): only a matched
  // haystack's points are worked out, an unmatched one records the margin instead.
  void offer(size_t i, size_t tail_length, bool exact, const smith_waterman::HaystackScore& scored) {
    const uint32_t points = !path_points_on_ ? 0
                            : scored.matched ? path_points(matcher_.options.path, matcher_.needle, haystacks_[i])
                                             : path_margin_;
    if (record_ != nullptr) record_[i] = scored_ceiling(tail_length, uint32_t{scored.score} + points);
    if (!scored.matched) return;
    uint16_t score = exact ? static_cast<uint16_t>(scored.score + whole_match_bonus_) : scored.score;
    if (path_points_on_) score = static_cast<uint16_t>(std::min<uint32_t>(UINT16_MAX, score + points));
    const auto length = ties_by_length_ ? static_cast<uint32_t>(haystacks_[i].size()) : 0;
    sink_.offer({static_cast<uint32_t>(index_offset_ + i), score, exact}, length);
  }

  struct Waiting {
    size_t i = 0;
    std::string_view tail;
    bool exact = false;
  };

  Matcher& matcher_;
  const PackedHaystacks& haystacks_;  // readable for the whole pass
  uint64_t index_offset_;
  Sink& sink_;
  const RefinementPass* refine_;
  uint16_t* record_;
  std::optional<uint16_t> budget_;
  size_t min_length_;
  bool use_planes_;
  NeedlePlanes needle_planes_;
  uint16_t whole_match_bonus_;
  bool ties_by_length_;
  uint32_t path_margin_;
  bool path_points_on_;
  // Whether path points are worked out before the prefilter: where no earlier record
  // settles most haystacks first, they pay; where one does, a ceiling from the engine,
  // tighter than a bound's, leaves fewer to score at the next keystroke.
  bool points_first_;
  size_t group_size_;  // haystacks scored in one pass (1: one at a time)
  AlignmentBoundPass alignment_bound_;
  static constexpr size_t kScreenProbeEvery = 8;  // batches
  size_t batch_number_ = 0;
  bool screen_pays_ = true;
  smith_waterman::ScoringMemory scoring_memory_;
  prefilter::WalkMemory walk_memory_;
  // The haystacks waiting for their group to fill.
  Waiting waiting_[smith_waterman::kMaxGroup];
  size_t waiting_count_ = 0;
};

// Offers `sink` every haystack's entry that it may keep, numbered from `index_offset`.
// `refine`, for a search for the best few, reads and writes records at the driver's positions.
template <class Sink>
void drive(Matcher& matcher, const PackedHaystacks& haystacks, uint64_t index_offset, Sink& sink,
           const RefinementPass* refine = nullptr) {
  ListDrive<Sink>(matcher, haystacks, index_offset, sink, refine).run();
}

}  // namespace trovek::search::driver
