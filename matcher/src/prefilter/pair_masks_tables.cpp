// The mask walk's tables, and the walk of the implementation that runs.
#include "prefilter/pair_masks.hpp"

#include "kernels/registry.hpp"

namespace trovek::prefilter::pair_masks {

// Builds the nibble tables by giving pair i bit i, and hands out the selected kernel's mask walk
// with its length limit.
std::optional<Tables> tables_for(std::span<const CasePair> case_pairs) {
  if (case_pairs.size() > kMaxPairs) return std::nullopt;
  Tables tables{};
  tables.pairs = case_pairs.size();
  for (size_t i = 0; i < case_pairs.size(); ++i) {
    const CasePair& pair = case_pairs[i];
    if ((pair.byte & 0x0F) != (pair.twin & 0x0F)) return std::nullopt;
    const auto bit = static_cast<uint8_t>(1u << i);
    // For pair 0 with byte 0x61 and twin 0x41, bit 0 goes into low[1], high[6] and high[4]; OR
    // keeps the bits of pairs sharing a nibble.
    tables.low[pair.byte & 0x0F] |= bit;
    tables.high[pair.byte >> 4] |= bit;
    tables.high[pair.twin >> 4] |= bit;
  }
  return tables;
}

Walk walk_here() { return kernels::selected().mask_walk; }

size_t walk_max_length_here() { return kernels::selected().mask_walk_max_length; }

}  // namespace trovek::prefilter::pair_masks
