#include "search/refinement.hpp"

#include <algorithm>

namespace trovek::one_shot {
namespace {

constexpr bool is_letter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
constexpr bool is_word(uint8_t b) { return is_letter(b) || (b >= '0' && b <= '9') || b >= 0x80; }

bool same_weights(const ScoreWeights& a, const ScoreWeights& b) {
  return a.match_score == b.match_score && a.mismatch_penalty == b.mismatch_penalty &&
         a.gap_open_penalty == b.gap_open_penalty && a.gap_extend_penalty == b.gap_extend_penalty &&
         a.first_byte_bonus == b.first_byte_bonus && a.camel_case_bonus == b.camel_case_bonus &&
         a.same_case_bonus == b.same_case_bonus && a.whole_match_bonus == b.whole_match_bonus &&
         a.after_delimiter_bonus == b.after_delimiter_bonus;
}

}  // namespace

CeilingGrowth CeilingGrowth::between(std::string_view earlier, const MatcherOptions& earlier_options,
                                      std::string_view later, const MatcherOptions& later_options) {
  CeilingGrowth growth;
  if (earlier.empty() || later.size() <= earlier.size() || later.substr(0, earlier.size()) != earlier) return growth;
  if (earlier_options.typo_budget != uint16_t{0} || later_options.typo_budget != uint16_t{0}) return growth;
  if (!same_weights(earlier_options.weights, later_options.weights)) return growth;
  const ScoreWeights& w = later_options.weights;
  // After a one-byte needle the slice may begin at a later chunk (see above).
  uint64_t add = earlier.size() == 1 ? w.first_byte_bonus : 0;
  uint64_t fresh = 0;
  for (const char c : later.substr(earlier.size())) {
    const auto byte = static_cast<uint8_t>(c);
    // A letter matches an upper-case byte in one of its cases, which may follow a
    // lower-case letter; a word byte may follow a delimiter. Never both at once.
    uint64_t bonus = 0;
    if (is_letter(byte)) bonus = std::max<uint64_t>(bonus, w.camel_case_bonus);
    if (is_word(byte)) bonus = std::max<uint64_t>(bonus, w.after_delimiter_bonus);
    const uint64_t gain = uint64_t{w.match_score} + w.same_case_bonus + bonus;
    const uint64_t afresh = uint64_t{w.match_score} + w.same_case_bonus + w.first_byte_bonus;
    add += gain;
    fresh = std::max(fresh + gain, afresh);
  }
  // Needles that long have no use for a record; the sums stay far inside 32 bits.
  if (add > RefinementRecord::kHighest || fresh > RefinementRecord::kHighest) return growth;
  growth.applies_ = true;
  growth.add_ = static_cast<uint32_t>(add);
  growth.fresh_ = static_cast<uint32_t>(fresh);
  return growth;
}

}  // namespace trovek::one_shot
