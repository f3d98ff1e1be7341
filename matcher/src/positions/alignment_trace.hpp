// The path back from the best cell through the matrices that the scalar scoring filled,
// choosing at every cell the step that produced its value exactly, so that the steps'
// rewards and penalties add up to the score.
#pragma once

#include <cstdint>
#include <vector>

#include "smith_waterman/simd/engine.hpp"

namespace trovek::positions {

// Positions (within the scored tail, ascending) of the diagonal steps onto matching
// bytes. `engine` holds the matrices of the last scalar scoring of `haystack`.
std::vector<uint32_t> trace_alignment(const smith_waterman::SmithWatermanMatcherInternal& engine,
                                      const uint8_t* haystack, size_t length);

// The positions the greedy pass takes: for each needle byte the first byte that can
// serve it. Empty when the pass finds no match.
std::vector<uint32_t> greedy_positions(std::string_view needle, std::string_view haystack);

}  // namespace trovek::positions
