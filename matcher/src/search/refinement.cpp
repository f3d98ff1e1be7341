#include "search/refinement.hpp"

#include <algorithm>

#include "search/bounds/row_gains.hpp"
#include "search/path_bonus.hpp"

namespace trovek::search {
namespace {

bool same_path_bonus(const PathBonus& a, const PathBonus& b) {
  return a.last_segment == b.last_segment && a.segment_start == b.segment_start && a.per_level == b.per_level &&
         a.levels == b.levels && a.text_start == b.text_start && a.name_start == b.name_start;
}

}  // namespace

CeilingGrowth CeilingGrowth::between(std::string_view earlier, const MatcherOptions& earlier_options,
                                     std::string_view later, const MatcherOptions& later_options) {
  CeilingGrowth growth;
  if (earlier.empty() || later.size() <= earlier.size() || later.substr(0, earlier.size()) != earlier) return growth;
  if (earlier_options.typo_budget != uint16_t{0} || later_options.typo_budget != uint16_t{0}) return growth;
  if (earlier_options.weights != later_options.weights) return growth;
  // Ceilings with path points hold the earlier needle's points, which only these may follow.
  if (!same_path_bonus(earlier_options.path, later_options.path)) return growth;
  const ScoreWeights& w = later_options.weights;
  // After a one-byte needle the tail may begin at a later chunk (see above).
  uint64_t add = earlier.size() == 1 ? w.first_byte_bonus : 0;
  uint64_t fresh = 0;
  for (const char c : later.substr(earlier.size())) {
    const auto byte = static_cast<uint8_t>(c);
    // The most the row of this byte adds after position 0 (the bounds' per-row statement).
    const bounds::RowGains row = bounds::row_gains(byte, w);
    const uint64_t gain = row.plain + row.alignment_bonus;
    const uint64_t afresh = uint64_t{w.match_score} + w.same_case_bonus + w.first_byte_bonus;
    add += gain;
    fresh = std::max(fresh + gain, afresh);
  }
  // A haystack's points never grow with the needle, so a ceiling that holds them grows by
  // the same steps, but a row starting afresh carries the points on top, at most the margin.
  fresh += path_margin(later_options.path);
  // Needles that long have no use for a record; the sums stay far inside 32 bits.
  if (add > RefinementRecord::kHighest || fresh > RefinementRecord::kHighest) return growth;
  growth.applies_ = true;
  growth.add_ = static_cast<uint32_t>(add);
  growth.fresh_ = static_cast<uint32_t>(fresh);
  return growth;
}

}  // namespace trovek::search
