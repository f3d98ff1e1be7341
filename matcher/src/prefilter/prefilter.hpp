// The prefilter: a cheap test per haystack that drops those lacking needle bytes
// (or holding them in the wrong order) and names the 16-byte chunk where scoring may start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace trovek::prefilter {

// One needle byte and its ASCII case twin; a haystack byte matches when it equals either.
struct CasePair {
  uint8_t byte;
  uint8_t twin;
};

struct Verdict {
  bool passed;
  size_t start_chunk;  // meaningless when !passed; always 0 from match_haystack_typos

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// What a run of chunk walks remembers of the last haystack it walked, so that the next one
// can take over what the two share: a pair found in a chunk that both haystacks hold alike is
// found in the same chunk again. Sorted paths share most of their chunks. `last` must stay
// readable while the run goes on; haystacks of 32 bytes or fewer neither use nor change it.
struct WalkMemory {
  static constexpr size_t kMaxPairs = 64;  // longer needles walk without it

  const uint8_t* last = nullptr;
  size_t length = 0;
  size_t found = 0;          // pairs the last walk found, in order
  uint8_t chunk[kMaxPairs];  // the chunk each of them was found in
};

// The tables of the mask walk: see pair_masks.hpp.
struct PairMaskTables {
  alignas(16) uint8_t low[16];   // bit i: pair i's bytes have this low nibble
  alignas(16) uint8_t high[16];  // bit i: pair i's byte or twin has this high nibble
  size_t pairs;
};
using MaskWalk = Verdict (*)(const PairMaskTables& tables, const uint8_t* haystack, size_t length);

// Byte by byte: the reference.
namespace scalar {
Verdict match_haystack(std::span<const CasePair> case_pairs, std::string_view haystack);
Verdict match_haystack_typos(std::span<const CasePair> case_pairs, std::string_view haystack, uint16_t budget);
}  // namespace scalar

// 16 bytes at a time on the 128-bit vector layer (SSE, NEON, or its plain fallback).
namespace vector {
// The same verdict with or without `memory`.
Verdict match_haystack(std::span<const CasePair> case_pairs, std::string_view haystack, WalkMemory* memory = nullptr);

// The needle's case pairs, each also spread over 16 lanes, made once for all the haystacks a
// matcher walks (spreading a byte takes several instructions; loading it, one).
struct PairSplats {
  struct Lanes {
    alignas(16) uint8_t byte[16];
    alignas(16) uint8_t twin[16];
  };
  std::vector<CasePair> pairs;
  std::vector<Lanes> splats;
  // The mask walk, where this processor runs one and the masks serve these pairs; it then
  // answers for the haystacks it takes (up to two chunks, or more on wider vectors) instead
  // of the comparisons.
  PairMaskTables masks{};
  MaskWalk masked_walk = nullptr;
  size_t masked_walk_max_length = 0;

  explicit PairSplats(std::span<const CasePair> case_pairs);
};
// The same verdict as for pairs.pairs.
Verdict match_haystack(const PairSplats& pairs, std::string_view haystack, WalkMemory* memory = nullptr);
Verdict match_haystack_typos(std::span<const CasePair> case_pairs, std::string_view haystack, uint16_t budget);
}  // namespace vector

enum class Variant : uint8_t { Vector, Scalar };

}  // namespace trovek::prefilter
