// The per-haystack summary that the score bound reads before the prefilter; what each bit
// means is in search/bounds/summary_bound.hpp.
#include <array>

#include "rules/byte_classes.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "store/summary_bits.hpp"
#include "trovek/matcher.hpp"

namespace trovek {
namespace {

using search::summary_bits::byte_bit;
using rules::class_bits;
using rules::fold_case;
using rules::kLower;
using rules::kUpper;
using rules::kWord;

// Per byte: its classes (low 3 bits), its case-folded value, and its bit in the byte sets,
// so that the loop below does no arithmetic on classes and takes no branch.
struct ByteFacts {
  std::array<uint8_t, 256> classes{};
  std::array<uint8_t, 256> folded{};
  std::array<uint32_t, 256> set_bit{};
};

constexpr ByteFacts make_byte_facts() {
  ByteFacts facts;
  for (unsigned b = 0; b < 256; ++b) {
    facts.classes[b] = class_bits(static_cast<uint8_t>(b));
    facts.folded[b] = fold_case(static_cast<uint8_t>(b));
    facts.set_bit[b] = 1u << byte_bit(static_cast<uint8_t>(b));
  }
  return facts;
}

constexpr ByteFacts kFacts = make_byte_facts();

}  // namespace

CandidateSummary candidate_summary(std::string_view text) {
  CandidateSummary summary;
  if (text.empty() || text.size() > rules::kMaxAlignedLength) return summary;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  uint64_t bigrams = 0;
  uint32_t after_delimiter = 0;
  uint32_t humps = 0;
  uint32_t chunk_starts = 0;
  for (size_t p = 0; p < text.size(); p += 16) chunk_starts |= kFacts.set_bit[bytes[p]];
  unsigned previous = kFacts.classes[bytes[0]];
  uint32_t previous_folded = kFacts.folded[bytes[0]];
  for (size_t p = 1; p < text.size(); ++p) {
    const uint8_t byte = bytes[p];
    const unsigned current = kFacts.classes[byte];
    const uint32_t folded = kFacts.folded[byte];
    bigrams |= uint64_t{1} << search::summary_bits::bigram_bit_of_folded(previous_folded, folded);
    // All ones where the position starts a word, zero elsewhere.
    const uint32_t word_start = 0u - ((current & ~previous & kWord) >> 2);
    const uint32_t hump = 0u - (((current & kUpper) >> 1) & (previous & kLower));
    after_delimiter |= kFacts.set_bit[byte] & word_start;
    humps |= kFacts.set_bit[byte] & hump;
    previous = current;
    previous_folded = folded;
  }
  summary.bigrams[0] = static_cast<uint32_t>(bigrams);
  summary.bigrams[1] = static_cast<uint32_t>(bigrams >> 32);
  summary.after_delimiter = after_delimiter;
  summary.humps = humps;
  summary.chunk_starts = chunk_starts;
  return summary;
}

}  // namespace trovek
