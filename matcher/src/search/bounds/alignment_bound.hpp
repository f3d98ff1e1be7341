// The alignment bound, (d) of the bounds: the alignment itself, relaxed so that each cell
// takes a few operations in a plain left-to-right pass, and run over the whole haystack
// before the prefilter has cut its tail. Many haystacks go at once, one per byte lane
// (kernels/bound_lanes.hpp; an instruction set's `bound_lanes`); this file is the reference.
//
// Why it holds. Write H for the engine's cells of a tail the prefilter may cut and B for the
// cells below, over the whole haystack, both floored at 0. The tail is the whole haystack
// for a needle of one byte, else its bytes from the 16-byte chunk that first holds the
// needle's first byte (case folded); a longer needle that extends this one, whose record
// this may be, cuts there too. So a tail starts at a chunk start s up to and including that
// chunk. B takes the engine's diagonal and vertical steps as they are, but that a match
// earns same_case_bonus in either case, and that each position's bonus is the larger of the
// engine's (after the byte before) and, at such a chunk start, first_byte_bonus, which a
// tail's position 0 earns instead. Where the engine scans
// a row's left gaps by doubling hops, each hop charging its length times gap_extend and the
// opening surcharge where its source matched, B takes one hop from every earlier cell q of
// the row, charging (p - q) gap_extend and the surcharge of q alone: any chain of hops from
// q pays at least that. Every step is monotone in the cells it reads (max, an addition, a
// subtraction floored at 0), H is 0 left of s and above row 1, and B is never below 0, so
// by induction over rows and positions H[r][p - s] <= B[r][p]: the engine's best cell of
// such a tail is at most the largest of B's last row over the positions the engine scores
// (the haystack's, and the padding lanes up to its last chunk's end, zero bytes both).
// Sums saturate at 255: where cells fit in bytes no engine cell is above that.
//
// B is thus a bound of any alignment of those tails, partial ones included (a typo walk's),
// and a ceiling for the refinement record. The pass also reads, exactly, whether the
// haystack holds the needle's folded bytes in order: with no typo allowed, one that does not
// matches neither this needle nor any extension of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernels/bound_lanes.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search::bounds {

// Whether the bound can be taken for this needle with these weights: the needle is short
// enough for the lanes and every weight fits in a byte.
bool alignment_bound_applies(std::string_view needle, const ScoreWeights& weights);

// The tables of a needle the bound applies to.
kernels::BoundLaneTables alignment_bound_tables(std::string_view needle, const ScoreWeights& weights);

struct AlignmentBound {
  uint8_t bound;
  bool in_order;
};

// The reference: one haystack of 1 to kBoundLaneMaxLength bytes, cell by cell.
AlignmentBound alignment_bound(const kernels::BoundLaneTables& tables, std::string_view haystack);

}  // namespace trovek::search::bounds
