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

// A Walk (prefilter.hpp) takes haystacks of at most kMaxLength bytes, which leave the walk
// memory alone.
constexpr size_t kMaxLength = 32;
using Walk = MaskWalk;

// The copy this processor runs, or null where none does (an x86-64 processor without SSSE3
// and SSE4.1: SSE2 has no byte lookup).
Walk walk_here();

// The copies the build holds: the baseline one where its vector layer has the lookup (NEON,
// the plain fallback), and on x86-64 one compiled with SSE4.1.
namespace baseline {
Verdict walk(const Tables& tables, const uint8_t* haystack, size_t length);
}
namespace sse41 {
Verdict walk(const Tables& tables, const uint8_t* haystack, size_t length);
}

}  // namespace trovek::prefilter::pair_masks
