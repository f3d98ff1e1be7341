// The alignment bound of many haystacks at once, one haystack per byte lane of a register
// (search/bounds/alignment_bound.hpp states the bound and why it holds). Plain data only:
// this header is read by the instruction sets' translation units and by the library alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trovek::kernels {

inline constexpr size_t kBoundLanes = 64;           // haystacks per call
// The longest haystack a lane takes: 15 chunks, so that every position and every length
// rounded up to a chunk is a byte.
inline constexpr size_t kBoundLaneMaxLength = 240;
inline constexpr size_t kBoundLaneMaxNeedle = 16;   // the longest needle

// A needle's bytes and the weights as bytes (the bound is taken only where every cell fits
// in a byte).
struct BoundLaneTables {
  uint8_t folded[kBoundLaneMaxNeedle];  // case folded: where a folded haystack byte equals it, a match
  size_t needle_len = 0;
  // A match gains match_score + same_case_bonus (whichever case it is in) + its bonus.
  uint8_t match_same_case = 0;
  uint8_t mismatch = 0;    // mismatch_penalty
  uint8_t extend = 0;      // gap_extend_penalty
  uint8_t open_extra = 0;  // gap_open_penalty - gap_extend_penalty
  uint8_t first_byte = 0;  // first_byte_bonus, which any chunk start may earn
  uint8_t camel_case = 0;
  uint8_t after_delimiter = 0;
};

// Per lane: the bound, and whether the haystack holds the needle's folded bytes in order.
struct BoundLaneVerdicts {
  uint8_t bound[kBoundLanes];
  uint64_t in_order = 0;  // bit k: lane k
};

// Lanes [0, count) take haystacks[k], lengths[k] bytes (1 to kBoundLaneMaxLength); the
// lanes from count on give bound 0 and no bit.
using BoundLanes = void (*)(const BoundLaneTables& tables, const uint8_t* const* haystacks, const uint8_t* lengths,
                            size_t count, BoundLaneVerdicts* out);

}  // namespace trovek::kernels
