// The per-needle matcher: everything the list driver needs again and again for one
// needle, built once per call and released with it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prefilter/prefilter.hpp"
#include "rules/in_order_reading.hpp"
#include "rules/limits.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek::search {

// The needle bytes paired with their ASCII case twins, in needle order.
std::vector<prefilter::CasePair> case_pairs(std::string_view needle);

// Entry indexes are 32-bit: a list (or a slice of one starting at `index_offset`)
// may hold at most 4294967295 haystacks in all.
std::optional<MatchError> check_haystack_count(uint64_t count, uint64_t index_offset);

// From this many needle bytes on, a haystack that the alignment takes whole must also pass
// the in-order reading that the engine asks of every match under the budget
// (rules/in_order_reading.hpp): the chunk walk lets nearly every long haystack through for
// a long needle of repeated bytes, and those are the costliest to align. Shorter needles
// keep the chunk walk alone: the engine aligns them cheaply.
inline constexpr size_t kReadInOrderFrom = 16;

// Which prefilter runs and the case pairs that both variants read. Both variants' verdicts
// then go through the same long-needle reading.
struct MatcherPrefilter {
  prefilter::Variant variant;
  std::vector<prefilter::CasePair> case_pairs;
  prefilter::vector::PairSplats splats{case_pairs};  // the same pairs, for the vector walk
  rules::InOrderReading long_needle{};               // empty below kReadInOrderFrom bytes

  static MatcherPrefilter create(prefilter::Variant variant, std::string_view needle);

  // `memory` as for prefilter::vector::match_haystack (the scalar variant ignores it).
  // Inline: the driver asks once per haystack left, and most are short needles' verdicts.
  prefilter::Verdict match_haystack(std::string_view haystack, prefilter::WalkMemory* memory = nullptr) const {
    const prefilter::Verdict walked = variant == prefilter::Variant::Scalar
                                          ? prefilter::scalar::match_haystack(case_pairs, haystack)
                                          : prefilter::vector::match_haystack(splats, haystack, memory);
    return read_in_order(walked, haystack, 0);
  }
  prefilter::Verdict match_haystack_typos(std::string_view haystack, uint16_t budget) const;

 private:
  // The walk's verdict held to the long needle's in-order reading. By value, with the test
  // that lets a short needle's verdict through inline: a call that read back through a
  // reference the verdict just stored waited for that store on every haystack (a tenth of
  // a one-byte needle's search for the best 20).
  prefilter::Verdict read_in_order(prefilter::Verdict walked, std::string_view haystack, uint16_t budget) const {
    if (!walked.passed || long_needle.needle_len() == 0 || haystack.size() > rules::kMaxAlignedLength) return walked;
    return reads_in_order(haystack, budget) ? walked : prefilter::Verdict{false, 0};
  }
  bool reads_in_order(std::string_view haystack, uint16_t budget) const;
};

struct Matcher {
  MatcherPrefilter prefilter;
  smith_waterman::SmithWatermanMatcher engine;
  std::string needle;
  MatcherOptions options;

  // Always selects the vector prefilter and the vector engine.
  static Expected<Matcher> create(std::string_view needle, const MatcherOptions& options);
  // With the variants named, so that tests and benchmarks can run the byte-by-byte ones.
  static Expected<Matcher> create(std::string_view needle, const MatcherOptions& options,
                                  prefilter::Variant prefilter_variant, smith_waterman::EngineVariant engine_variant);

  // Entries in list order, or ordered by descending score when options.sort_results.
  Expected<std::vector<MatchEntry>> match_list(const PackedHaystacks& haystacks, uint64_t index_offset);

  // The first `limit` entries of the ordered match_list answer, found without scoring
  // the haystacks that cannot rank among them.
  Expected<std::vector<MatchEntry>> match_list_top(const PackedHaystacks& haystacks, uint64_t index_offset,
                                                   size_t limit);
};

}  // namespace trovek::search
