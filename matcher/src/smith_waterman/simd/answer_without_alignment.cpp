// The two roads around the matrices, shared by the scalar and the vector scoring.
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {

std::optional<HaystackScore> answer_without_alignment(SmithWatermanMatcherInternal& engine, const uint8_t* haystack,
                                                      size_t length, std::optional<uint16_t> typo_budget) {
  if (length > rules::kMaxAlignedLength) {
    const auto greedy =
        greedy::match_greedy(engine.needle_text, {reinterpret_cast<const char*>(haystack), length}, engine.weights);
    return greedy ? HaystackScore{true, *greedy} : HaystackScore{false, 0};
  }
  if (length == 0) {
    engine.used_width = 1;
    if (!typo_budget) return HaystackScore{true, 0};
    return HaystackScore{engine.needle_splats.size() <= *typo_budget, 0};
  }
  return std::nullopt;
}

}  // namespace trovek::smith_waterman
