// The vector scoring. Until the 16-lane version lands it answers as the scalar one.
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {

HaystackScore SmithWatermanMatcherNEON::match_haystack(SmithWatermanMatcherInternal& engine,
                                                       const uint8_t* haystack, size_t length,
                                                       std::optional<uint16_t> typo_budget) {
  return SmithWatermanMatcherScalar::match_haystack(engine, haystack, length, typo_budget);
}

}  // namespace trovek::smith_waterman
