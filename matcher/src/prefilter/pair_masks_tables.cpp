// The mask walk's tables, and the choice of the copy that runs.
#include "prefilter/pair_masks.hpp"

#include "simd/cpu_features.hpp"
#include "simd/vec128.hpp"

namespace trovek::prefilter::pair_masks {

std::optional<Tables> tables_for(std::span<const CasePair> case_pairs) {
  if (case_pairs.size() > kMaxPairs) return std::nullopt;
  Tables tables{};
  tables.pairs = case_pairs.size();
  for (size_t i = 0; i < case_pairs.size(); ++i) {
    const CasePair& pair = case_pairs[i];
    if ((pair.byte & 0x0F) != (pair.twin & 0x0F)) return std::nullopt;
    const auto bit = static_cast<uint8_t>(1u << i);
    tables.low[pair.byte & 0x0F] |= bit;
    tables.high[pair.byte >> 4] |= bit;
    tables.high[pair.twin >> 4] |= bit;
  }
  return tables;
}

Walk walk_here() {
#if defined(TROVEK_SIMD_HAS_LOOKUP)
  return baseline::walk;
#elif defined(TROVEK_PREFILTER_X86_COPY)
  static const Walk walk = simd::runs_sse41() ? sse41::walk : nullptr;
  return walk;
#else
  return nullptr;
#endif
}

}  // namespace trovek::prefilter::pair_masks
