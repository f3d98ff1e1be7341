// Both prefilter variants on the worked cases, then against each other on random input:
// same verdicts everywhere, same start_chunk except for one-byte needles above 16 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "kernels/registry.hpp"
#include "prefilter/pair_masks.hpp"
#include "prefilter/prefilter.hpp"
#include "random_input.hpp"
#include "search/needle_matcher.hpp"

namespace trovek::prefilter {
namespace {

using search::case_pairs;

// Places bytes into a haystack of x's: {position, byte}.
std::string haystack_of(size_t length, std::initializer_list<std::pair<size_t, char>> bytes) {
  std::string out(length, 'x');
  for (auto [position, byte] : bytes) out[position] = byte;
  return out;
}

struct PrefilterCase {
  const char* what;
  std::string needle;
  std::string haystack;
  std::optional<uint16_t> budget;  // nullopt: match_haystack; k: match_haystack_typos
  bool passed;
  size_t start_chunk_scalar = 0;
  size_t start_chunk_vector = 0;
};

struct Entries {
  Verdict (*match)(std::span<const CasePair>, std::string_view);
  Verdict (*typos)(std::span<const CasePair>, std::string_view, uint16_t);
};
constexpr Entries kScalar{scalar::match_haystack, scalar::match_haystack_typos};
constexpr Entries kVector{
    [](std::span<const CasePair> pairs, std::string_view haystack) { return vector::match_haystack(pairs, haystack); },
    vector::match_haystack_typos};
// The matcher's entry: the mask walk where this processor runs one.
constexpr Entries kVectorSplats{[](std::span<const CasePair> pairs, std::string_view haystack) {
                                  return vector::match_haystack(vector::PairSplats(pairs), haystack);
                                },
                                vector::match_haystack_typos};

Verdict run(const Entries& entries, const std::vector<CasePair>& pairs, std::string_view haystack,
            std::optional<uint16_t> budget) {
  return budget ? entries.typos(pairs, haystack, *budget) : entries.match(pairs, haystack);
}

class PrefilterExamples : public testing::TestWithParam<PrefilterCase> {};

TEST_P(PrefilterExamples, BothVariants) {
  const PrefilterCase& c = GetParam();
  const auto pairs = case_pairs(c.needle);
  const Verdict scalar_verdict = run(kScalar, pairs, c.haystack, c.budget);
  const Verdict vector_verdict = run(kVector, pairs, c.haystack, c.budget);
  EXPECT_EQ(scalar_verdict.passed, c.passed);
  EXPECT_EQ(vector_verdict.passed, c.passed);
  if (c.passed) {
    EXPECT_EQ(scalar_verdict.start_chunk, c.start_chunk_scalar);
    EXPECT_EQ(vector_verdict.start_chunk, c.start_chunk_vector);
  }
  EXPECT_EQ(run(kVectorSplats, pairs, c.haystack, c.budget), vector_verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, PrefilterExamples,
    testing::Values(
        PrefilterCase{"empty haystack", "ab", "", std::nullopt, true},
        PrefilterCase{"empty haystack, typos", "ab", "", 1, true},
        PrefilterCase{"order counts below 8", "ba", "ab", std::nullopt, false},
        PrefilterCase{"only presence from 8 to 16", "ba", "axxxxxxb", std::nullopt, true},
        PrefilterCase{"two positions needed below 8", "aa", "a", std::nullopt, false},
        PrefilterCase{"one byte serves two pairs", "aa", "axxxxxxx", std::nullopt, true},
        PrefilterCase{"ASCII case folds", "A", "a", std::nullopt, true},
        PrefilterCase{"high bytes match only themselves", "\xC3", "x\xC3", std::nullopt, true},
        PrefilterCase{"no case twin for high bytes", "\xC3", "x\xE3", std::nullopt, false},
        PrefilterCase{"16 bytes are one window", "ba", haystack_of(16, {{0, 'a'}, {15, 'b'}}), std::nullopt, true},
        PrefilterCase{"17 bytes are two chunks", "ba", haystack_of(17, {{0, 'a'}, {16, 'b'}}), std::nullopt, false},
        PrefilterCase{"reverse order inside one chunk", "ab", haystack_of(40, {{0, 'b'}, {1, 'a'}}), std::nullopt,
                      true},
        PrefilterCase{"reverse order across chunks", "ab", haystack_of(40, {{0, 'b'}, {35, 'a'}}), std::nullopt, false},
        PrefilterCase{"start in chunk 1", "ab", haystack_of(40, {{20, 'a'}, {30, 'b'}}), std::nullopt, true, 1, 1},
        PrefilterCase{"start in the moved-back last chunk", "ab", haystack_of(40, {{35, 'a'}, {37, 'b'}}), std::nullopt,
                      true, 2, 2},
        PrefilterCase{"one-byte needle: the vector variant starts at 0", "q", haystack_of(40, {{20, 'q'}}),
                      std::nullopt, true, 1, 0},
        PrefilterCase{"a typo, then a pair before the previous one", "bza", "ab", 1, true},
        PrefilterCase{"two typos over budget 1", "bzy", "ab", 1, false},
        PrefilterCase{"typo restart over chunks", "bza", haystack_of(40, {{0, 'a'}, {30, 'b'}}), 1, true},
        PrefilterCase{"two typos over chunks", "bzy", haystack_of(40, {{30, 'b'}}), 1, false},
        PrefilterCase{"budget 3 passes 8 bytes blind", "qrst", "xxxxxxxx", 3, true},
        PrefilterCase{"budget 3 passes long haystacks blind", "qrst", std::string(600, 'x'), 3, true},
        PrefilterCase{"budget 3 still orders below 8", "wxyz", "abc", 3, false},
        PrefilterCase{"presence with one typo", "abcz", "cbaxxxxx", 1, true},
        PrefilterCase{"presence with two typos over budget 1", "abyz", "cbaxxxxx", 1, false},
        PrefilterCase{"0x00 the only missing byte", std::string("\0ab", 3), "xxxxxxab", 1, true},
        PrefilterCase{"0x00 and b missing", std::string("\0ab", 3), "xxxxxxax", 1, false},
        PrefilterCase{"0x00 present", std::string("\0ab", 3), std::string("\0xxxxxxa", 8), 1, true}),
    [](const testing::TestParamInfo<PrefilterCase>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The comparisons above hold the mask walk to the compare walk only where the matcher takes
// it: on every processor that has a byte lookup, for needles of up to 8 bytes. A byte's case
// twin must share its low nibble, or the two tables would let other bytes through.
// The walk is the selected implementation's (TROVEK_SIMD picks the engine and the walk alike),
// which has one wherever its instruction set has the lookup: all but SSE2.
TEST(PrefilterVariants, MaskWalkServesNeedlesOfUpTo8Bytes) {
  const bool lookup_here = std::string_view(kernels::selected().engine->name) != "sse2";
  EXPECT_EQ(pair_masks::walk_here(), kernels::selected().mask_walk);
  EXPECT_EQ(pair_masks::walk_here() != nullptr, lookup_here);
  EXPECT_EQ(vector::PairSplats(case_pairs("aBc_1\xC3/z")).masked_walk != nullptr, lookup_here);
  EXPECT_EQ(vector::PairSplats(case_pairs("abcdefghi")).masked_walk, nullptr);
  EXPECT_FALSE(pair_masks::tables_for(case_pairs("abcdefghi")));
  const CasePair unlike_twin{'a', 'b'};
  EXPECT_FALSE(pair_masks::tables_for(std::span(&unlike_twin, 1)));
}

// Every implementation's mask walk, not only the selected one, against the compare walk on
// every length it takes (the 128-bit walk two chunks, the AVX-512 one eight): random needles
// of up to 8 bytes over a small alphabet, and haystacks with the needle's bytes planted in
// chosen chunks, so that a pair in the last, overlapping chunk or one chunk too early shows.
TEST(PrefilterVariants, EveryMaskWalkAgreesWithTheCompareWalk) {
  const std::string alphabet = std::string("abcABC_x0/") + '\0' + "\xC3\xE3";
  std::mt19937 rng(20270104);
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  auto random_text = [&](size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[below(alphabet.size())];
    return text;
  };
  size_t walks = 0;
  for (const kernels::Implementation* implementation : kernels::supported()) {
    if (implementation->mask_walk == nullptr) continue;
    ++walks;
    SCOPED_TRACE(implementation->engine->name);
    for (size_t length = 0; length <= implementation->mask_walk_max_length; ++length) {
      for (int round = 0; round < 60; ++round) {
        const std::string needle = random_text(1 + below(8));
        const auto pairs = case_pairs(needle);
        const auto tables = pair_masks::tables_for(pairs);
        if (!tables) continue;
        // Half the haystacks hold the needle's bytes in order, each at a random place after
        // the one before, over a background that rarely holds them.
        std::string haystack(length, 'q');
        if (round % 2 == 0) {
          haystack = random_text(length);
        } else if (length > 0) {
          size_t at = below(length);
          for (char c : needle) {
            if (at >= length) break;
            haystack[at] = c;
            at += 1 + below(length / needle.size() + 1);
          }
        }
        SCOPED_TRACE(testing::Message() << "needle " << testing::PrintToString(needle) << " haystack "
                                        << testing::PrintToString(haystack));
        const Verdict compared = vector::match_haystack(pairs, haystack);
        const Verdict walked =
            implementation->mask_walk(*tables, reinterpret_cast<const uint8_t*>(haystack.data()), haystack.size());
        ASSERT_EQ(walked.passed, compared.passed);
        if (compared.passed) {
          ASSERT_EQ(walked.start_chunk, compared.start_chunk);
        }
      }
    }
  }
  // The plain implementation, built everywhere, has a walk too.
  EXPECT_GT(walks, 0u);
}

// Random needles and haystacks over a small alphabet, so that matches, near misses and
// every length class occur; the vector variant is held to the byte-by-byte one.
TEST(PrefilterVariants, AgreeOnRandomInput) {
  const std::string alphabet = std::string("abcABC_x0 ") + '\0' + "\xC3\xE3\xA9\x80\xBF";
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  // Up to 10 bytes: the mask walk serves needles of up to 8.
  std::uniform_int_distribution<size_t> needle_len(1, 10);
  auto random_text = [&](size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[pick(rng)];
    return text;
  };

  std::vector<size_t> lengths;
  for (size_t l = 0; l <= 80; ++l) lengths.push_back(l);
  for (size_t l = 500; l <= 530; ++l) lengths.push_back(l);

  for (size_t length : lengths) {
    for (int round = 0; round < 40; ++round) {
      const std::string needle = random_text(needle_len(rng));
      const std::string haystack = random_text(length);
      const auto pairs = case_pairs(needle);
      SCOPED_TRACE(testing::Message() << "needle " << testing::PrintToString(needle) << " haystack "
                                      << testing::PrintToString(haystack));

      const Verdict s = scalar::match_haystack(pairs, haystack);
      const Verdict v = vector::match_haystack(pairs, haystack);
      ASSERT_EQ(s.passed, v.passed);
      ASSERT_EQ(vector::match_haystack(vector::PairSplats(pairs), haystack), v);
      if (s.passed) {
        const bool one_byte_long = needle.size() == 1 && length >= 17;
        ASSERT_EQ(v.start_chunk, one_byte_long ? 0 : s.start_chunk);
      }
      for (uint16_t budget : {1, 2, 3}) {
        const Verdict st = scalar::match_haystack_typos(pairs, haystack, budget);
        const Verdict vt = vector::match_haystack_typos(pairs, haystack, budget);
        ASSERT_EQ(st, vt) << "budget " << budget;
        ASSERT_EQ(vt.start_chunk, 0u);
      }
    }
  }
}

// The prefilter may drop only haystacks the alignment leaves unmatched, with and without a
// typo budget. Needles of every length class up to several hundred bytes, most of them with
// repeated bytes, and haystacks made from the needle by edits (dropped, doubled, swapped and
// case-flipped bytes, inserted ones), shorter and longer than the aligned length: matches,
// near misses, haystacks whose bytes are all there but out of order, and random ones. The alignment is
// asked without the prefilter; the matcher's prefilter (the walk, then for long needles the
// in-order reading) is held to it as well, and must drop some that the walk lets through.
TEST(PrefilterVariants, NeverDropAHaystackTheAlignmentMatches) {
  const std::string alphabet = "aabAc_x";
  std::mt19937 rng(20270104);
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  size_t matched = 0;
  size_t dropped = 0;
  size_t dropped_by_reading = 0;  // of those the walk alone lets through
  // Each verdict against the alignment's, for a needle, haystack and budget.
  auto check = [&](const std::string& needle, const std::string& haystack, uint16_t budget) {
    auto matcher = search::Matcher::create(needle, MatcherOptions{budget, kDefaultWeights, true});
    ASSERT_TRUE(matcher.ok());
    const auto scored = matcher.value().engine.match_haystack(reinterpret_cast<const uint8_t*>(haystack.data()),
                                                              haystack.size(), budget);
    const auto pairs = case_pairs(needle);
    SCOPED_TRACE(testing::Message() << "budget " << budget << " needle " << testing::PrintToString(needle)
                                    << " haystack " << testing::PrintToString(haystack));
    const Verdict s =
        budget == 0 ? scalar::match_haystack(pairs, haystack) : scalar::match_haystack_typos(pairs, haystack, budget);
    const Verdict v = budget == 0 ? vector::match_haystack(vector::PairSplats(pairs), haystack)
                                  : vector::match_haystack_typos(pairs, haystack, budget);
    ASSERT_EQ(s.passed, v.passed);
    // Through the matcher's prefilter, as the driver asks: the walk, then for long needles
    // the in-order reading.
    const auto through = [&](Variant variant) {
      const auto prefilter = search::MatcherPrefilter::create(variant, needle);
      return budget == 0 ? prefilter.match_haystack(haystack) : prefilter.match_haystack_typos(haystack, budget);
    };
    const Verdict read_s = through(Variant::Scalar);
    const Verdict read_v = through(Variant::Vector);
    ASSERT_EQ(read_s.passed, read_v.passed);
    if (scored.matched) {
      ++matched;
      ASSERT_TRUE(s.passed);
      ASSERT_TRUE(read_s.passed);
    } else {
      dropped += !s.passed;
      dropped_by_reading += s.passed && !read_s.passed;
    }
  };
  // The walk back once matched this one with no typo although the needle's 10th byte (an
  // a) has no haystack byte between the x and the c around it: the left-gap scan charges a
  // gap's opening by the lane it reads, so a cell may stand above its neighbours and the
  // walk steps across a byte that is not the needle's. The engine now holds its verdict to
  // the in-order reading, and the long-needle reading drops it before.
  check("AaA_aAAc_axacxAcabcxbAa", "AAa_aAAc_xcb_axcaxAccxaxabcxbAa", 0);
  if (HasFatalFailure()) return;
  for (int round = 0; round < 8000; ++round) {
    const size_t needle_len = round % 10 == 0 ? 100 + below(300) : 1 + below(40);
    std::string needle(needle_len, ' ');
    for (char& c : needle) c = testing_random::byte(rng, alphabet, false);
    std::string haystack = testing_random::edited(rng, needle, alphabet);
    const size_t shape = below(6);
    if (shape == 0) std::reverse(haystack.begin(), haystack.end());
    if (shape == 1) {
      for (char& c : haystack) c = testing_random::byte(rng, alphabet, false);
    }
    if (below(3) == 0) haystack = std::string(below(520), 'x') + haystack;  // past the aligned length
    const auto budget = static_cast<uint16_t>(round % 2 == 0 ? 0 : 1 + below(2));
    check(needle, haystack, budget);
    if (HasFatalFailure()) return;
  }
  // The edits reach both sides: matches kept and haystacks dropped.
  EXPECT_GT(matched, 300u);
  EXPECT_GT(dropped, 50u);
  EXPECT_GT(dropped_by_reading, 500u);
}

// A run of walks through one memory, as the list driver walks sorted paths: haystacks that
// share leading chunks with the last one walked (all of them, cut on a chunk boundary or
// inside a chunk, with another ending), the same one twice, and short ones between that leave
// the memory alone. Each verdict is as without the memory, through the matcher's entry
// (the mask walk up to two chunks) as well.
TEST(PrefilterVariants, WalksThatShareChunksAgreeWithoutTheMemory) {
  // Wide enough that a needle byte is often missing from a chunk, so that pairs spread
  // over many chunks.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEF0123456789_/-.";
  std::mt19937 rng(20261221);
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  auto random_text = [&](size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[below(alphabet.size())];
    return text;
  };
  for (int run = 0; run < 200; ++run) {
    const std::string needle = random_text(1 + below(8));
    const auto pairs = case_pairs(needle);
    const std::string base = random_text(200);
    std::vector<std::string> haystacks;  // alive for the whole run: the memory points into them
    haystacks.reserve(50);
    const vector::PairSplats splats(pairs);
    WalkMemory memory;
    WalkMemory splats_memory;
    for (int walk = 0; walk < 50; ++walk) {
      const size_t roll = below(6);
      if (roll == 0 && !haystacks.empty()) {
        haystacks.push_back(haystacks.back());
      } else if (roll == 1) {
        haystacks.push_back(random_text(1 + below(32)));
      } else {
        const size_t cut = roll == 2 ? 16 * below(12) : below(190);
        haystacks.push_back(base.substr(0, cut) + random_text(below(60)));
      }
      const std::string& haystack = haystacks.back();
      SCOPED_TRACE(testing::Message() << "run " << run << " walk " << walk << " needle "
                                      << testing::PrintToString(needle) << " haystack "
                                      << testing::PrintToString(haystack));
      const Verdict alone = vector::match_haystack(pairs, haystack);
      ASSERT_EQ(vector::match_haystack(pairs, haystack, &memory), alone);
      ASSERT_EQ(vector::match_haystack(splats, haystack, &splats_memory), alone);
    }
  }
}

}  // namespace
}  // namespace trovek::prefilter
