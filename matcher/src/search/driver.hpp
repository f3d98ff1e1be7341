// The list driver: one needle's matcher over a store's haystacks, entries into a sink.
// It applies its filters in order of cost: length floor, byte signature, prefilter, then
// the engine; a search for the best few also skips, before the prefilter and before the
// engine, the haystacks whose score bound cannot reach them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "search/needle_matcher.hpp"
#include "search/path_bonus.hpp"
#include "search/refinement.hpp"
#include "search/score_bound.hpp"
#include "trovek/matcher.hpp"

namespace trovek::one_shot::driver {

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
size_t pass_summaries(const PackedHaystacks& haystacks, size_t begin, size_t kept, size_t min_length,
                      const Sink& sink, uint32_t* passed) {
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

// Gives the positions [begin, end) of the record that the batch left unwritten the
// ceiling of what dropped them: the threshold at its end, which only rose.
void finish_record(uint16_t* record, size_t begin, size_t end, int32_t threshold);

// Offers `sink` every haystack's entry that it may keep, numbered from `index_offset`.
// `refine`, for a search for the best few, reads and writes records at the driver's positions.
template <class Sink>
void drive(Matcher& matcher, const PackedHaystacks& haystacks, uint64_t index_offset, Sink& sink,
           const RefinementPass* refine = nullptr) {
  const size_t count = haystacks.count;
  const std::string_view needle = matcher.needle;
  const std::optional<uint16_t> budget = matcher.options.typo_budget;
  const size_t min_length = budget ? needle.size() - std::min<size_t>(*budget, needle.size()) : 0;
  // With no typo allowed the prefilter rejects every haystack that lacks a needle byte,
  // so the signature planes may reject them first, for the price of one AND per 64.
  const bool use_planes = haystacks.planes.words != nullptr && budget == 0;
  const NeedlePlanes needle_planes(use_planes ? byte_signature(needle) : 0, needle.size());

  const uint16_t whole_match_bonus = matcher.options.weights.whole_match_bonus;
  // Only a search for the best few reads summaries and records: the others keep every match.
  constexpr bool kScreened = Sink::kBounded;
  if constexpr (!kScreened) refine = nullptr;
  uint16_t* const record = refine != nullptr ? refine->record : nullptr;
  const bool ties_by_length = matcher.options.tiebreak == Tiebreak::Length;
  const bool path_points_on = path_margin(matcher.options.path) > 0;
  // A record keeps engine scores: path points are added after it, as the sink's bounds expect.
  auto offer = [&](size_t i, size_t slice_length, bool exact, const smith_waterman::HaystackScore& scored) {
    if (record != nullptr) record[i] = scored_ceiling(slice_length, scored.score);
    if (!scored.matched) return;
    uint16_t score = exact ? static_cast<uint16_t>(scored.score + whole_match_bonus) : scored.score;
    if (path_points_on) {
      score = static_cast<uint16_t>(
          std::min<uint32_t>(UINT16_MAX, score + path_points(matcher.options.path, needle, haystacks[i])));
    }
    const auto length = ties_by_length ? static_cast<uint32_t>(haystacks[i].size()) : 0;
    sink.offer({static_cast<uint32_t>(index_offset + i), score, exact}, length);
  };
  // Engine scores up to here would be dropped anyway (-1: none would).
  auto discard_at_most = [&](bool exact) {
    if constexpr (Sink::kBounded) return sink.discard_at_most() - (exact ? int32_t{whole_match_bonus} : 0);
    return int32_t{-1};
  };
  // The haystacks stay readable for the whole call.
  smith_waterman::ScoringMemory scoring_memory;
  prefilter::WalkMemory walk_memory;
  auto score_alone = [&](std::string_view slice, bool exact) {
    return matcher.engine.match_haystack(reinterpret_cast<const uint8_t*>(slice.data()), slice.size(), budget,
                                         discard_at_most(exact), &scoring_memory);
  };
  // A search for the best few scores the haystacks left two at a time where the engine can
  // (in byte cells, once the bar is known, which then only rises): each waits for the next
  // one, and both are offered in list order.
  const bool pairs = Sink::kBounded && matcher.engine.tag == smith_waterman::EngineVariant::Vector &&
                     matcher.engine.internal.byte_cells_fit;
  struct Waiting {
    size_t i = 0;
    std::string_view slice;
    bool exact = false;
  };
  // A plain flag rather than std::optional: GCC cannot tell that an optional's payload is
  // only read once set, and warns on every build.
  Waiting waiting;
  bool is_waiting = false;

  // The two cheapest filters run first over a batch of haystacks without a branch per
  // haystack (whether one passes is hard to predict); the rest go through the others.
  uint32_t passed[kBatch];
  for (size_t batch = 0; batch < count; batch += kBatch) {
    const size_t batch_end = std::min(count, batch + kBatch);
    if (record != nullptr) std::fill(record + batch, record + batch_end, kNotYetRecorded);
    static constexpr PlaneRule keep_all{};
    const PlaneRule* rule = &keep_all;
    if constexpr (Sink::kBounded) rule = &sink.plane_rule();
    size_t kept = use_planes ? pass_planes(haystacks, batch, batch_end, needle_planes, *rule, passed)
                             : pass_floor(haystacks, batch, batch_end, min_length, passed);
    if constexpr (kScreened) {
      if (refine != nullptr && refine->earlier != nullptr) {
        kept = pass_ceilings(haystacks, batch, kept, *refine, sink.discard_at_most(), passed);
      }
      kept = pass_summaries(haystacks, batch, kept, min_length, sink, passed);
    }
    for (size_t k = 0; k < kept; ++k) {
      const size_t i = batch + passed[k];
      // The haystacks left are scattered: ask for the records of one a few ahead.
      if (!kScreened && k + kPrefetchAhead < kept) {
        const size_t ahead = batch + passed[k + kPrefetchAhead];
        __builtin_prefetch(haystacks.ends + ahead);
      }
      if (k + kPrefetchAhead / 2 < kept) {  // its end offset was read or asked for earlier
        const size_t ahead = batch + passed[k + kPrefetchAhead / 2];
        __builtin_prefetch(haystacks.bytes + (ahead == 0 ? haystacks.first_begin : haystacks.ends[ahead - 1]));
      }
      const std::string_view haystack = haystacks[i];
      if (!kScreened && use_planes && haystack.size() < min_length) continue;
      size_t start_chunk = 0;
      if (budget) {
        const prefilter::Verdict verdict = *budget == 0 ? matcher.prefilter.match_haystack(haystack, &walk_memory)
                                                        : matcher.prefilter.match_haystack_typos(haystack, *budget);
        if (!verdict.passed) {
          if (record != nullptr) record[i] = RefinementRecord::kCannotMatch;
          continue;
        }
        start_chunk = verdict.start_chunk;
      }

      const size_t skip = std::min(kChunk * start_chunk, haystack.size());
      const std::string_view slice = haystack.substr(skip);
      const bool exact = start_chunk == 0 && haystack == needle;
      if constexpr (Sink::kBounded) {
        // The threshold once for the tests and the scoring of this haystack.
        const int32_t threshold = sink.discard_at_most();
        if constexpr (kScreened) {
          if (haystacks.summaries != nullptr &&
              sink.skip_cut_slice(haystack, haystacks.summaries[i], slice, exact, threshold)) {
            continue;
          }
        }
        if (sink.skip_slice(slice, exact, threshold)) continue;
        if (pairs && threshold >= 0) {
          if (!is_waiting) {
            waiting = Waiting{i, slice, exact};
            is_waiting = true;
            continue;
          }
          smith_waterman::HaystackScore scores[2];
          const auto whole = [&](bool is_exact) { return is_exact ? int32_t{whole_match_bonus} : 0; };
          const int32_t discards[2] = {threshold - whole(waiting.exact), threshold - whole(exact)};
          matcher.engine.match_haystack_dual(reinterpret_cast<const uint8_t*>(waiting.slice.data()),
                                             waiting.slice.size(), reinterpret_cast<const uint8_t*>(slice.data()),
                                             slice.size(), budget, discards, scores, &scoring_memory);
          offer(waiting.i, waiting.slice.size(), waiting.exact, scores[0]);
          offer(i, slice.size(), exact, scores[1]);
          is_waiting = false;
          continue;
        }
      }
      offer(i, slice.size(), exact, score_alone(slice, exact));
    }
    // A haystack waiting for its pair is recorded when it is scored, after this.
    if constexpr (kScreened) {
      if (record != nullptr) finish_record(record, batch, batch_end, sink.discard_at_most());
    }
  }
  if (is_waiting) offer(waiting.i, waiting.slice.size(), waiting.exact, score_alone(waiting.slice, waiting.exact));
}

}  // namespace trovek::one_shot::driver
