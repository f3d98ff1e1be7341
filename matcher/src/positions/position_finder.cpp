// Positions for the entries a caller shows: the haystack is cut and scored as the list
// driver cut and scored it, by the vector scoring in its form that leaves the scalar
// reference's 16-bit matrices, which the trace reads.
#include <algorithm>

#include "positions/alignment_trace.hpp"
#include "rules/limits.hpp"
#include "search/driver.hpp"
#include "search/needle_matcher.hpp"
#include "trovek/positions.hpp"

namespace trovek::search {

// Turns a haystack into ascending byte offsets of the matched needle bytes. The matcher is built
// once and reused; a call runs the prefilter if there is a typo budget, drops the chunks before
// its start chunk, then scores the tail and traces it. Scoring writes the matrices the trace
// reads, so calls on one finder must not overlap.
struct PositionFinder::State {
  Matcher matcher;
};

PositionFinder::PositionFinder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PositionFinder::PositionFinder(PositionFinder&&) noexcept = default;
PositionFinder& PositionFinder::operator=(PositionFinder&&) noexcept = default;
PositionFinder::~PositionFinder() = default;

Expected<PositionFinder> PositionFinder::create(std::string_view needle, const MatcherOptions& options) {
  Expected<Matcher> matcher =
      Matcher::create(needle, options, prefilter::Variant::Vector, smith_waterman::EngineVariant::Vector);
  if (!matcher) return matcher.error();
  return PositionFinder(std::make_unique<State>(State{std::move(matcher).value()}));
}

std::vector<uint32_t> PositionFinder::positions(std::string_view haystack) {
  Matcher& matcher = state_->matcher;
  if (matcher.needle.empty()) return {};
  const std::optional<uint16_t> budget = matcher.options.typo_budget;
  size_t start_chunk = 0;
  if (budget) {
    // Without a budget this test is skipped and the tail is the whole haystack.
    const prefilter::Verdict verdict = *budget == 0 ? matcher.prefilter.match_haystack(haystack)
                                                    : matcher.prefilter.match_haystack_typos(haystack, *budget);
    if (!verdict.passed) return {};
    start_chunk = verdict.start_chunk;
  }
  // The clamp keeps substr from throwing when the start chunk lies past the end.
  const size_t skip = std::min(driver::kChunk * start_chunk, haystack.size());
  const std::string_view tail = haystack.substr(skip);
  const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());
  std::vector<uint32_t> matched;
  // Tails above this length are placed greedily and leave the matrices unused.
  if (tail.size() > rules::kMaxAlignedLength) {
    matched = positions::greedy_positions(matcher.engine.internal.needle_text, tail);
  } else {
    const smith_waterman::HaystackScore scored =
        smith_waterman::SmithWatermanMatcherVector::match_haystack(matcher.engine.internal, bytes, tail.size(), budget);
    if (!scored.matched || tail.empty()) return {};
    // Must directly follow the scoring above, with the same bytes and length, since it walks back
    // through the matrices that call filled.
    matched = positions::trace_alignment(matcher.engine.internal, bytes, tail.size());
  }
  // Both branches count from the tail's start: with skip 16, position 3 becomes 19.
  for (uint32_t& p : matched) p += static_cast<uint32_t>(skip);
  return matched;
}

}  // namespace trovek::search
