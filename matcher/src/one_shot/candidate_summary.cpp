// The per-haystack summary that the score bound reads before the prefilter; what each bit
// means is in score_bound.hpp.
#include <array>

#include "one_shot/summary_bits.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek {
namespace {

using one_shot::summary_bits::byte_bit;
using one_shot::summary_bits::pair_bit;

constexpr uint8_t kLower = 1;
constexpr uint8_t kUpper = 2;
constexpr uint8_t kWord = 4;  // letters, digits and every byte from 0x80 up, as the engine has it

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    const bool lower = b >= 'a' && b <= 'z';
    const bool upper = b >= 'A' && b <= 'Z';
    const bool word = lower || upper || (b >= '0' && b <= '9') || b >= 0x80;
    // Letters carry two bits, so 'Q' gives 2 | 4 = 6, while '7' gives 4 and '_' gives 0, which is
    // what marks a delimiter.
    classes[b] = static_cast<uint8_t>((lower ? kLower : 0) | (upper ? kUpper : 0) | (word ? kWord : 0));
  }
  return classes;
}

constexpr std::array<uint8_t, 256> kClasses = make_classes();

}  // namespace

CandidateSummary candidate_summary(std::string_view text) {
  CandidateSummary summary;
  // The empty check must precede the read of bytes[0] below; an empty or over-long text gets the
  // default-constructed summary.
  if (text.empty() || text.size() > smith_waterman::GREEDY_THRESHOLD) return summary;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  uint64_t pairs = 0;
  uint32_t after_delimiter = 0;
  uint32_t humps = 0;
  uint32_t chunk_starts = 0;
  // Samples offsets 0, 16, 32 and so on: a 40-byte text records three bytes.
  for (size_t p = 0; p < text.size(); p += 16) chunk_starts |= 1u << byte_bit(bytes[p]);
  // Byte 0 has no predecessor, so it only seeds the comparison and enters neither after_delimiter
  // nor humps.
  uint8_t previous = kClasses[bytes[0]];
  for (size_t p = 1; p < text.size(); ++p) {
    const uint8_t current = kClasses[bytes[p]];
    const uint32_t bit = 1u << byte_bit(bytes[p]);
    pairs |= uint64_t{1} << pair_bit(bytes[p - 1], bytes[p]);
    // In "a_bC", 'b' sets its bit here because '_' has no word bit, and 'C' sets its bit in humps
    // because 'b' is lower case.
    after_delimiter |= (current & kWord) && !(previous & kWord) ? bit : 0;
    humps |= (current & kUpper) && (previous & kLower) ? bit : 0;
    previous = current;
  }
  // Pair bit 37 lands in bit 5 of pairs[1].
  summary.pairs[0] = static_cast<uint32_t>(pairs);
  summary.pairs[1] = static_cast<uint32_t>(pairs >> 32);
  summary.after_delimiter = after_delimiter;
  summary.humps = humps;
  summary.chunk_starts = chunk_starts;
  return summary;
}

}  // namespace trovek
