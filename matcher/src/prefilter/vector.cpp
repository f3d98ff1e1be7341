// The prefilter 16 haystack bytes at a time: a pair is looked for in a whole window with two
// lane-wise comparisons. Same verdicts as the byte-by-byte prefilter; the one difference is
// that a one-byte needle always reports start_chunk 0 (its chunk is not worth a second pass).
// Every window holds haystack bytes only and no load leaves the haystack.
#include <algorithm>

#include "prefilter/pair_masks.hpp"
#include "prefilter/prefilter.hpp"
#include "simd/bounded_loads.hpp"

namespace trovek::prefilter::vector {
namespace {

using namespace trovek::simd;

constexpr size_t kChunk = 16;

// One pair broadcast over 16 lanes: a window holds it when any lane equals either byte.
struct PairSplat {
  U8x16 byte;
  U8x16 twin;

  explicit PairSplat(const CasePair& pair) : byte(splat_u8(pair.byte)), twin(splat_u8(pair.twin)) {}
  explicit PairSplat(const PairSplats::Lanes& lanes) : byte(load_u8x16(lanes.byte)), twin(load_u8x16(lanes.twin)) {}

  bool occurs_in(U8x16 window) const { return any_u8(or_u8(eq_u8(window, byte), eq_u8(window, twin))); }
};

const uint8_t* bytes_of(std::string_view haystack) { return reinterpret_cast<const uint8_t*>(haystack.data()); }

// Below 8 bytes order counts exactly: each pair after the previous one's byte. With a budget a
// missing pair is a typo and the search for the next pair starts over at the first byte.
bool ordered(std::span<const CasePair> pairs, std::string_view haystack, uint16_t budget) {
  size_t from = 0;
  size_t typos = 0;
  for (const CasePair& pair : pairs) {
    size_t p = from;
    while (p < haystack.size() && static_cast<uint8_t>(haystack[p]) != pair.byte &&
           static_cast<uint8_t>(haystack[p]) != pair.twin) {
      ++p;
    }
    if (p < haystack.size()) {
      from = p + 1;
    } else if (++typos > budget) {
      return false;
    } else {
      from = 0;
    }
  }
  return true;
}

// Pair i broadcast: made on the spot from the case pairs, or loaded from PairSplats.
struct SplatsOnTheSpot {
  std::span<const CasePair> pairs;
  PairSplat operator()(size_t i) const { return PairSplat(pairs[i]); }
};
struct SplatsMadeBefore {
  const PairSplats::Lanes* lanes;
  PairSplat operator()(size_t i) const { return PairSplat(lanes[i]); }
};

// 8 to 15 bytes: the pairs found nowhere in the haystack. Every pair is tested, without a
// branch on what was found: short haystacks are most of a list and pass or fail at random.
template <class Splats>
size_t missing_pairs(size_t pair_count, const Splats& splat, std::string_view haystack) {
  const U8x16 window = load_overlapping_window(bytes_of(haystack), haystack.size());
  size_t missing = 0;
  for (size_t i = 0; i < pair_count; ++i) missing += !splat(i).occurs_in(window);
  return missing;
}

// First chunk at or after `from` that holds the pair, or `chunks` when none does.
size_t find_chunk(const PairSplat& pair, std::string_view haystack, size_t chunks, size_t from) {
  while (from < chunks && !pair.occurs_in(load_chunk(bytes_of(haystack), haystack.size(), from))) {
    ++from;
  }
  return from;
}

size_t chunk_count(size_t length) { return (length + kChunk - 1) / kChunk; }

// Haystacks this long or shorter walk without the memory: they have too few chunks to share.
constexpr size_t kMinRememberedLength = 2 * kChunk;

// How many whole leading chunks the haystack shares with the remembered one: their windows
// are the same in both.
size_t shared_chunks(std::string_view haystack, const WalkMemory& memory) {
  if (memory.last == nullptr) return 0;
  return shared_whole_blocks(bytes_of(haystack), haystack.size(), memory.last, memory.length);
}

template <class Splats>
Verdict walk(std::span<const CasePair> case_pairs, const Splats& splat, std::string_view haystack, WalkMemory* memory) {
  const size_t length = haystack.size();
  const size_t n = case_pairs.size();
  if (length == 0 || n == 0) return {true, 0};
  if (length < 8) return {ordered(case_pairs, haystack, 0), 0};
  if (length < kChunk) return {missing_pairs(n, splat, haystack) == 0, 0};
  if (length <= 2 * kChunk && n <= 64) {
    // One or two chunks: the walk stays in chunk 0 up to the first pair missing there, and
    // from that pair on every pair must be in chunk 1 (of a single chunk, chunk 0 again).
    const U8x16 first = load_chunk(bytes_of(haystack), length, 0);
    const U8x16 second = load_chunk(bytes_of(haystack), length, 1);
    uint64_t in_first = 0;
    uint64_t in_second = 0;
    for (size_t i = 0; i < n; ++i) {
      const PairSplat pair = splat(i);
      in_first |= uint64_t{pair.occurs_in(first)} << i;
      in_second |= uint64_t{pair.occurs_in(second)} << i;
    }
    const uint64_t all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    const uint64_t missing_first = all & ~in_first;
    const uint64_t in_chunk_1 = missing_first == 0 ? 0 : all & ~((uint64_t{1} << __builtin_ctzll(missing_first)) - 1);
    const bool passed = (in_chunk_1 & ~in_second) == 0;
    return {passed, passed && n > 1 ? static_cast<size_t>(missing_first & 1) : 0};
  }

  // The chunk walk: pairs get non-decreasing chunks, each pair occurring in its chunk.
  const size_t chunks = chunk_count(length);
  if (memory == nullptr || length <= kMinRememberedLength || n > WalkMemory::kMaxPairs) {
    size_t start_chunk = 0;
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
      j = find_chunk(splat(i), haystack, chunks, j);
      if (j == chunks) return {false, 0};
      if (i == 0) start_chunk = j;
    }
    return {true, n == 1 ? 0 : start_chunk};
  }
  // The last walk's pairs found within the shared chunks stand. The next one lies in none of
  // the shared chunks from its predecessor's on (the last walk looked there), so its search
  // starts past them.
  const size_t shared = shared_chunks(haystack, *memory);
  size_t i = 0;
  while (i < memory->found && memory->chunk[i] < shared) ++i;
  size_t j = shared;
  memory->last = bytes_of(haystack);
  memory->length = length;
  for (; i < n; ++i) {
    j = find_chunk(splat(i), haystack, chunks, j);
    if (j == chunks) {
      memory->found = i;
      return {false, 0};
    }
    memory->chunk[i] = static_cast<uint8_t>(j);
  }
  memory->found = n;
  return {true, n == 1 ? size_t{0} : size_t{memory->chunk[0]}};
}

}  // namespace

PairSplats::PairSplats(std::span<const CasePair> case_pairs) : pairs(case_pairs.begin(), case_pairs.end()) {
  for (const CasePair& pair : pairs) {
    Lanes& lanes = splats.emplace_back();
    std::fill(std::begin(lanes.byte), std::end(lanes.byte), pair.byte);
    std::fill(std::begin(lanes.twin), std::end(lanes.twin), pair.twin);
  }
  if (const pair_masks::Walk walk = pair_masks::walk_here()) {
    if (auto tables = pair_masks::tables_for(pairs)) {
      masks = *tables;
      masked_walk = walk;
      masked_walk_max_length = pair_masks::walk_max_length_here();
    }
  }
}

Verdict match_haystack(std::span<const CasePair> case_pairs, std::string_view haystack, WalkMemory* memory) {
  return walk(case_pairs, SplatsOnTheSpot{case_pairs}, haystack, memory);
}

Verdict match_haystack(const PairSplats& needle, std::string_view haystack, WalkMemory* memory) {
  if (needle.masked_walk != nullptr && haystack.size() <= needle.masked_walk_max_length) {
    return needle.masked_walk(needle.masks, bytes_of(haystack), haystack.size());
  }
  return walk(needle.pairs, SplatsMadeBefore{needle.splats.data()}, haystack, memory);
}

Verdict match_haystack_typos(std::span<const CasePair> case_pairs, std::string_view haystack, uint16_t budget) {
  const size_t length = haystack.size();
  if (length == 0 || case_pairs.empty()) return {true, 0};
  if (length < 8) return {ordered(case_pairs, haystack, budget), 0};
  if (budget >= 3) return {true, 0};
  if (length < kChunk) return {missing_pairs(case_pairs.size(), SplatsOnTheSpot{case_pairs}, haystack) <= budget, 0};

  // A pair found in no chunk from here on is a typo; the walk then restarts at chunk 0.
  const size_t chunks = chunk_count(length);
  size_t typos = 0;
  size_t j = 0;
  for (const CasePair& pair : case_pairs) {
    const size_t found = find_chunk(PairSplat(pair), haystack, chunks, j);
    if (found < chunks) {
      j = found;
    } else if (++typos > budget) {
      return {false, 0};
    } else {
      j = 0;
    }
  }
  return {true, 0};
}

}  // namespace trovek::prefilter::vector
