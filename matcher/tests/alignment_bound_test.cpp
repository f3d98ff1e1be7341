// The alignment bound: at least the engine's score of the tails the prefilter may cut, an
// exact reading of the needle in order, and every implementation's lanes equal to the
// reference lane by lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "kernels/registry.hpp"
#include "prefilter/prefilter.hpp"
#include "random_input.hpp"
#include "rules/byte_classes.hpp"
#include "rules/limits.hpp"
#include "search/bounds/alignment_bound.hpp"
#include "search/needle_matcher.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::search::bounds {
namespace {

constexpr std::string_view kAlphabet = "abcAB_/x0.- ";

// Needles of 1 to 16 bytes; haystacks of 1 to 240, edited from the needle or drawn at random.
std::string random_needle(std::mt19937& rng) {
  const size_t length = 1 + rng() % kernels::kBoundLaneMaxNeedle;
  std::string needle;
  for (size_t i = 0; i < length; ++i) needle += testing_random::byte(rng, kAlphabet, false);
  return needle;
}

std::string random_haystack(std::mt19937& rng, const std::string& needle) {
  const size_t length = 1 + rng() % kernels::kBoundLaneMaxLength;
  std::string haystack;
  while (haystack.size() < length) {
    haystack += rng() % 3 == 0 ? testing_random::text(rng, 1 + rng() % 20, kAlphabet)
                               : testing_random::edited(rng, needle, kAlphabet);
  }
  haystack.resize(length);
  return haystack;
}

bool reads_in_order(std::string_view needle, std::string_view haystack) {
  size_t p = 0;
  for (const char c : needle) {
    while (p < haystack.size() && rules::fold_case(static_cast<uint8_t>(haystack[p])) !=
                                      rules::fold_case(static_cast<uint8_t>(c))) {
      ++p;
    }
    if (p++ >= haystack.size()) return false;
  }
  return true;
}

// Default weights half the time, else random ones small enough for byte cells.
ScoreWeights random_weights(std::mt19937& rng) {
  if (rng() % 2 == 0) return kDefaultWeights;
  ScoreWeights w;
  w.match_score = static_cast<uint16_t>(rng() % 16);
  w.mismatch_penalty = static_cast<uint16_t>(rng() % 8);
  w.gap_extend_penalty = static_cast<uint16_t>(rng() % 3);
  w.gap_open_penalty = static_cast<uint16_t>(w.gap_extend_penalty + rng() % 6);
  w.first_byte_bonus = static_cast<uint16_t>(rng() % 16);
  w.camel_case_bonus = static_cast<uint16_t>(rng() % 6);
  w.same_case_bonus = static_cast<uint16_t>(rng() % 6);
  w.whole_match_bonus = static_cast<uint16_t>(rng() % 10);
  w.after_delimiter_bonus = static_cast<uint16_t>(rng() % 6);
  return w;
}

// The chunk that first holds the needle's first byte, case folded (the haystack's chunk
// count when none does).
size_t first_chunk_of(std::string_view needle, std::string_view haystack) {
  const uint8_t first = rules::fold_case(static_cast<uint8_t>(needle[0]));
  for (size_t p = 0; p < haystack.size(); ++p) {
    if (rules::fold_case(static_cast<uint8_t>(haystack[p])) == first) return p / 16;
  }
  return (haystack.size() + 15) / 16;
}

TEST(AlignmentBound, IsAtLeastTheEngineScoreOfTheTailsThePrefilterCutsAndReadsInOrderExactly) {
  std::mt19937 rng(2027);
  size_t haystacks = 0, tight = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string needle = random_needle(rng);
    const ScoreWeights w = random_weights(rng);
    if (!alignment_bound_applies(needle, w) || !rules::cells_fit_in_bytes(w, needle)) continue;
    const kernels::BoundLaneTables tables = alignment_bound_tables(needle, w);
    auto engine = smith_waterman::SmithWatermanMatcherInternal::create(needle, w);
    const std::vector<prefilter::CasePair> pairs = search::case_pairs(needle);
    for (int h = 0; h < 8; ++h) {
      const std::string haystack = random_haystack(rng, needle);
      const AlignmentBound bound = alignment_bound(tables, haystack);
      ASSERT_EQ(bound.in_order, reads_in_order(needle, haystack)) << needle << " in " << haystack;
      // The prefilter cuts a needle of two bytes or more where its first byte first shows.
      const size_t first_chunk = first_chunk_of(needle, haystack);
      const prefilter::Verdict verdict = prefilter::scalar::match_haystack(pairs, haystack);
      if (verdict.passed && needle.size() > 1) {
        ASSERT_EQ(verdict.start_chunk, first_chunk) << needle << " in " << haystack;
      }
      // The tails of this needle and of a longer one that extends it: the whole haystack,
      // and from that chunk on.
      uint16_t best = 0;
      for (const size_t start : {size_t{0}, 16 * first_chunk}) {
        if (start >= haystack.size()) continue;
        const std::string_view tail = std::string_view(haystack).substr(start);
        const auto score = smith_waterman::SmithWatermanMatcherScalar::match_haystack(
            engine, reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), std::nullopt);
        ASSERT_GE(bound.bound, score.score) << needle << " in " << haystack << " from " << start;
        best = std::max(best, score.score);
      }
      ++haystacks;
      tight += bound.bound == best;
    }
  }
  // Not a bound that holds by being large: many haystacks have a tail that scores it exactly.
  EXPECT_GT(tight, haystacks / 3) << tight << " of " << haystacks;
}

TEST(AlignmentBound, EveryImplementationsLanesEqualTheReference) {
  std::mt19937 rng(4);
  size_t implementations = 0;
  for (const kernels::Implementation* implementation : kernels::supported()) {
    if (implementation->bound_lanes == nullptr) continue;
    ++implementations;
    for (int round = 0; round < 400; ++round) {
      const std::string needle = random_needle(rng);
      const ScoreWeights w = random_weights(rng);
      if (!alignment_bound_applies(needle, w)) continue;
      const kernels::BoundLaneTables tables = alignment_bound_tables(needle, w);
      // Groups of every size, of short haystacks, long ones, or both.
      const size_t count = 1 + rng() % kernels::kBoundLanes;
      const size_t longest = std::array<size_t, 3>{64, 128, kernels::kBoundLaneMaxLength}[rng() % 3];
      std::vector<std::string> haystacks;
      std::vector<const uint8_t*> bytes;
      std::vector<uint8_t> lengths;
      for (size_t k = 0; k < count; ++k) {
        std::string haystack = random_haystack(rng, needle);
        haystack.resize(std::min(haystack.size(), longest));
        haystacks.push_back(std::move(haystack));
      }
      for (const std::string& haystack : haystacks) {
        bytes.push_back(reinterpret_cast<const uint8_t*>(haystack.data()));
        lengths.push_back(static_cast<uint8_t>(haystack.size()));
      }
      kernels::BoundLaneVerdicts verdicts;
      implementation->bound_lanes(tables, bytes.data(), lengths.data(), count, &verdicts);
      for (size_t k = 0; k < kernels::kBoundLanes; ++k) {
        if (k >= count) {
          ASSERT_EQ(verdicts.bound[k], 0) << "lane " << k;
          ASSERT_EQ((verdicts.in_order >> k) & 1, 0u) << "lane " << k;
          continue;
        }
        const AlignmentBound expected = alignment_bound(tables, haystacks[k]);
        ASSERT_EQ(verdicts.bound[k], expected.bound) << implementation->engine->name << ": " << needle << " in "
                                                     << haystacks[k] << ", lane " << k << " of " << count;
        ASSERT_EQ(((verdicts.in_order >> k) & 1) != 0, expected.in_order) << implementation->engine->name;
      }
    }
  }
  if (implementations == 0) GTEST_SKIP() << "no implementation here has the lane form";
}

}  // namespace
}  // namespace trovek::search::bounds
