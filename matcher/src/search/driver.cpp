#include "search/driver.hpp"

#include <algorithm>
#include <span>

#include "simd/vec128.hpp"

namespace trovek::search::driver {

[[gnu::noinline]] size_t pass_floor(const PackedHaystacks& haystacks, size_t begin, size_t end, size_t min_length,
                                    uint32_t* out) {
  const uint64_t* ends = haystacks.ends;
  uint64_t start = begin == 0 ? haystacks.first_begin : ends[begin - 1];
  size_t kept = 0;
  for (size_t i = begin; i < end; ++i) {
    out[kept] = static_cast<uint32_t>(i - begin);
    kept += ends[i] - start >= min_length;
    start = ends[i];
  }
  return kept;
}

// A tile's words of one plane lie side by side, so the planes are combined a tile at a
// time, two words to a vector and four vectors at once: their ANDs do not wait for each
// other, and the loop over the needle's bits runs a quarter as often.
[[gnu::noinline]] size_t pass_planes(const PackedHaystacks& haystacks, size_t begin, size_t end,
                                     const NeedlePlanes& needle, const PlaneRule& rule, uint32_t* out) {
  using namespace trovek::simd;
  constexpr size_t kTileWords = SignaturePlanes::kTileWords;
  constexpr size_t kWordsPerVector = 2;
  constexpr size_t kVectorsAtOnce = 4;
  constexpr size_t kWordsAtOnce = kWordsPerVector * kVectorsAtOnce;
  static_assert(kTileWords % kWordsAtOnce == 0);
  const uint64_t from = haystacks.planes.first + begin;
  const uint64_t to = haystacks.planes.first + end;
  const uint64_t last_word = (to + 63) / 64;  // exclusive
  size_t kept = 0;
  for (uint64_t word = from / 64; word < last_word;) {
    const uint64_t tile_first = word / kTileWords * kTileWords;
    const uint64_t tile_end = std::min<uint64_t>(tile_first + kTileWords, last_word);
    // Every word of the tile is combined (the planes hold whole tiles); only those in range count.
    const uint8_t* const tile =
        reinterpret_cast<const uint8_t*>(haystacks.planes.words + SignaturePlanes::tile_offset(tile_first));
    // The AND of planes `planes` over the four vectors from word w.
    auto all_of = [&](std::span<const uint8_t> planes, size_t w, U8x16* into) {
      for (size_t v = 0; v < kVectorsAtOnce; ++v) into[v] = not_u8(zero_u8());
      for (const uint8_t p : planes) {
        const uint8_t* const words = tile + 8 * (p * kTileWords + w);
        for (size_t v = 0; v < kVectorsAtOnce; ++v) into[v] = and_u8(into[v], load_u8x16(words + 16 * v));
      }
    };
    alignas(16) uint64_t masks[kTileWords];
    for (size_t w = 0; w < kTileWords; w += kWordsAtOnce) {
      U8x16 mask[kVectorsAtOnce];
      all_of({needle.signature, needle.signature_count}, w, mask);
      if (rule.filters()) {
        U8x16 kept_by_rule[kVectorsAtOnce];
        for (size_t v = 0; v < kVectorsAtOnce; ++v) kept_by_rule[v] = zero_u8();
        for (size_t c = 0; c < rule.clauses(); ++c) {
          U8x16 clause[kVectorsAtOnce];
          all_of(rule.clause(c), w, clause);
          for (size_t v = 0; v < kVectorsAtOnce; ++v) kept_by_rule[v] = or_u8(kept_by_rule[v], clause[v]);
        }
        for (size_t v = 0; v < kVectorsAtOnce; ++v) mask[v] = and_u8(mask[v], kept_by_rule[v]);
      }
      for (size_t v = 0; v < kVectorsAtOnce; ++v) {
        store_u8x16(reinterpret_cast<uint8_t*>(masks + w + kWordsPerVector * v), mask[v]);
      }
    }
    for (; word < tile_end; ++word) {
      uint64_t mask = masks[word - tile_first];
      if (word == from / 64) mask &= ~uint64_t{0} << (from % 64);
      if ((word + 1) * 64 > to) mask &= ~uint64_t{0} >> (64 - to % 64);
      for (; mask != 0; mask &= mask - 1) {
        const size_t i =
            static_cast<size_t>(word * 64 + static_cast<uint64_t>(__builtin_ctzll(mask)) - haystacks.planes.first);
        out[kept++] = static_cast<uint32_t>(i - begin);
      }
    }
  }
  return kept;
}

size_t pass_summaries_screened(const PackedHaystacks& haystacks, size_t begin, size_t kept, size_t min_length,
                               const ScoreBound& bound, uint16_t threshold, uint32_t* passed) {
  const SummaryScreen& screen = bound.summary_screen();
  SummaryScreen::Batch batch;
  uint8_t above[SummaryScreen::kBatch];
  size_t left = 0;  // never past k: the batch holds the positions it took
  auto screen_batch = [&] {
    screen.above(batch, threshold, above);
    for (size_t j = 0; j < batch.size(); ++j) {
      passed[left] = batch.position(j);
      left += above[j] != 0;
    }
    batch.clear();
  };
  // Whether a haystack stays is hard to predict, so the loop decides without a branch:
  // every haystack is written to the batch, and counted there unless its length settles it.
  for (size_t k = 0; k < kept; ++k) {
    if (k + kPrefetchAhead < kept) {
      const size_t ahead = begin + passed[k + kPrefetchAhead];
      __builtin_prefetch(haystacks.ends + ahead);
      __builtin_prefetch(haystacks.summaries + ahead);
    }
    const size_t i = begin + passed[k];
    const size_t length = haystacks[i].size();
    const uint16_t whole_bonus = bound.whole_bonus(length);
    const bool settled = length < min_length || bound.any_tail(length) <= threshold;
    const bool kept_anyway = !bound.summary_applies(length) || whole_bonus > threshold;
    batch.add_if(!settled, passed[k], haystacks.summaries[i], whole_bonus, kept_anyway);
    if (batch.full()) screen_batch();
  }
  if (batch.size() > 0) screen_batch();
  return left;
}

size_t pass_ceilings(const PackedHaystacks& haystacks, size_t begin, size_t kept, const RefinementPass& refine,
                     int32_t threshold, uint32_t* passed) {
  // Without a branch per haystack: whether its ceiling settles it is hard to predict. Each
  // position of the batch's record still holds kNotYetRecorded here.
  size_t left = 0;
  for (size_t k = 0; k < kept; ++k) {
    const size_t i = begin + passed[k];
    const uint32_t whole_bonus = haystacks[i].size() == refine.needle_len ? refine.whole_match_bonus : 0;
    uint16_t next = RefinementRecord::kUnknown;
    const bool settled = ceiling_settles(refine.growth, refine.earlier[i], threshold, whole_bonus, &next);
    if (refine.record != nullptr) refine.record[i] = settled ? next : kNotYetRecorded;
    passed[left] = passed[k];
    left += !settled;
  }
  return left;
}

void finish_record(uint16_t* record, size_t begin, size_t end, int32_t threshold) {
  const uint16_t dropped = threshold < 0                            ? RefinementRecord::kCannotMatch
                           : threshold > RefinementRecord::kHighest ? RefinementRecord::kUnknown
                                                                    : static_cast<uint16_t>(threshold);
  // A select, not a branch, so that the loop runs a vector at a time.
  for (size_t i = begin; i < end; ++i) {
    const uint16_t kept = record[i];
    record[i] = kept == kNotYetRecorded ? dropped : kept;
  }
}

size_t pass_alignment_bounds(const PackedHaystacks& haystacks, size_t begin, size_t kept,
                             const AlignmentBoundPass& bound, int32_t threshold, uint16_t* record, uint32_t* passed) {
  if (threshold < 0) return kept;
  // Groups by length, so that a short haystack's lane does not run the length of a long one:
  // up to one, two and four 64-byte windows.
  constexpr size_t kLanes = kernels::kBoundLanes;
  constexpr size_t kWindow = 64;
  // Computed, not branched on: which group a haystack joins is hard to predict.
  auto group_of = [](size_t length) { return std::min<size_t>((length - 1) / kWindow, 2); };
  // Below this many haystacks a pass costs more than the engine's work it saves.
  constexpr size_t kFewestLanes = 16;
  struct Group {
    const uint8_t* bytes[kLanes];
    uint8_t lengths[kLanes];
    uint32_t slots[kLanes];  // positions in `passed`
    size_t count = 0;
  };
  Group groups[3];
  uint8_t keep[kBatch];
  auto settle = [&](Group& group) {
    kernels::BoundLaneVerdicts verdicts;
    bound.lanes(bound.tables, group.bytes, group.lengths, group.count, &verdicts);
    for (size_t j = 0; j < group.count; ++j) {
      const size_t k = group.slots[j];
      const size_t i = begin + passed[k];
      const bool in_order = (verdicts.in_order >> j) & 1;
      // A haystack as long as the needle may be the needle, which earns the whole-match bonus.
      const bool below = verdicts.bound[j] <= threshold && group.lengths[j] != bound.tables.needle_len;
      keep[k] = in_order && !below;
      if (record != nullptr && !keep[k]) record[i] = in_order ? verdicts.bound[j] : RefinementRecord::kCannotMatch;
    }
    group.count = 0;
  };
  for (size_t k = 0; k < kept; ++k) {
    const std::string_view haystack = haystacks[begin + passed[k]];
    keep[k] = 1;
    if (haystack.size() - 1 >= kernels::kBoundLaneMaxLength) continue;  // empty or too long
    // The pass reads them once its group is full, a few dozen haystacks on.
    __builtin_prefetch(haystack.data());
    __builtin_prefetch(haystack.data() + kWindow);
    if (haystack.size() > 2 * kWindow) {
      __builtin_prefetch(haystack.data() + 2 * kWindow);
      __builtin_prefetch(haystack.data() + 3 * kWindow);
    }
    Group& group = groups[group_of(haystack.size())];
    group.bytes[group.count] = reinterpret_cast<const uint8_t*>(haystack.data());
    group.lengths[group.count] = static_cast<uint8_t>(haystack.size());
    group.slots[group.count] = static_cast<uint32_t>(k);
    if (++group.count == kLanes) settle(group);
  }
  for (Group& group : groups) {
    if (group.count >= kFewestLanes) settle(group);
  }
  size_t left = 0;
  for (size_t k = 0; k < kept; ++k) {
    passed[left] = passed[k];
    left += keep[k];
  }
  return left;
}

}  // namespace trovek::search::driver
