// The prefilter's verdict for haystacks of up to two chunks, on masks of the needle's pairs.
// Each haystack byte gets the set of pairs it matches, one bit per pair: its low nibble picks
// from one 16-entry table the pairs whose bytes end in that nibble, its high nibble from
// another the pairs whose byte or twin start with it, and the AND of the two is exact, since
// a byte and its ASCII case twin share the low nibble. One lookup per chunk then answers for
// every pair at once, where the compare walk spends a comparison per pair. Longer haystacks
// keep the compare walk: it tests about one pair per chunk, and there a comparison is
// quicker than a lookup. Same verdicts and start chunks as vector::match_haystack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "prefilter/prefilter.hpp"

namespace trovek::prefilter::pair_masks {

constexpr size_t kMaxPairs = 8;  // one bit each in a byte

using Tables = PairMaskTables;

// The tables for these pairs, or none where the masks cannot serve them: more than kMaxPairs
// pairs, or a twin whose low nibble differs from its byte's.
std::optional<Tables> tables_for(std::span<const CasePair> case_pairs);

// A Walk (prefilter.hpp) on 128-bit lanes takes haystacks of at most kMaxLength bytes; a
// wider one may take longer ones (the implementation says). They leave the walk memory alone.
constexpr size_t kMaxLength = 32;
using Walk = MaskWalk;

// The walk of the implementation this process runs (kernels/registry.hpp), or null where it
// has none (SSE2 has no byte lookup), and the longest haystack it takes. The 128-bit walk is
// written once, in kernels/mask_walk.hpp.
Walk walk_here();
size_t walk_max_length_here();

}  // namespace trovek::prefilter::pair_masks
