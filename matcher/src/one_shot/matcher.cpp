// Matcher construction, the list driver and the one-shot call. The driver applies its
// filters in order of cost: length floor, byte signature, prefilter, then the engine.
#include "one_shot/matcher.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace trovek::one_shot {
namespace {

constexpr uint64_t kMaxHaystacks = std::numeric_limits<uint32_t>::max();
constexpr size_t kChunk = 16;

uint16_t u16(unsigned value) { return static_cast<uint16_t>(value); }

// Entries for a needle that cannot fail to match: every haystack, score 0, list order.
std::vector<MatchEntry> match_everything(size_t count, uint64_t index_offset) {
  std::vector<MatchEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    entries.push_back({static_cast<uint32_t>(index_offset + i), 0, false});
  }
  return entries;
}

template <class Haystacks>
Expected<std::vector<MatchEntry>> drive(Matcher& matcher, const Haystacks& haystacks, size_t count,
                                        const uint64_t* signatures, uint64_t index_offset) {
  if (auto error = check_haystack_count(count, index_offset)) return *error;

  const std::string_view needle = matcher.needle;
  if (needle.empty()) return match_everything(count, index_offset);

  const std::optional<uint16_t> budget = matcher.options.typo_budget;
  const size_t min_length = budget ? needle.size() - std::min<size_t>(*budget, needle.size()) : 0;
  // With no typo allowed the prefilter rejects every haystack that lacks a needle byte,
  // so the stored signatures may reject them first, for the price of one AND.
  const bool use_signatures = signatures != nullptr && budget == 0;
  const uint64_t needle_signature = use_signatures ? byte_signature(needle) : 0;

  std::vector<MatchEntry> entries;
  entries.reserve(std::min<size_t>(count, 1024));
  for (size_t i = 0; i < count; ++i) {
    const std::string_view haystack = haystacks[i];
    size_t start_chunk = 0;
    if (budget) {
      if (haystack.size() < min_length) continue;
      if (use_signatures && (needle_signature & ~signatures[i]) != 0) continue;
      const prefilter::Verdict verdict =
          *budget == 0 ? matcher.prefilter.match_haystack(haystack)
                       : matcher.prefilter.match_haystack_typos(haystack, *budget);
      if (!verdict.passed) continue;
      start_chunk = verdict.start_chunk;
    }

    const size_t skip = std::min(kChunk * start_chunk, haystack.size());
    const smith_waterman::HaystackScore scored = matcher.engine.match_haystack(
        reinterpret_cast<const uint8_t*>(haystack.data()) + skip, haystack.size() - skip, budget);
    if (!scored.matched) continue;

    const bool exact = start_chunk == 0 && haystack == needle;
    const uint16_t score =
        exact ? u16(scored.score + matcher.options.weights.whole_match_bonus) : scored.score;
    entries.push_back({static_cast<uint32_t>(index_offset + i), score, exact});
  }

  if (matcher.options.sort_results) sort::sort_entries(entries);
  return entries;
}

}  // namespace

std::vector<prefilter::CasePair> case_pairs(std::string_view needle) {
  std::vector<prefilter::CasePair> pairs;
  pairs.reserve(needle.size());
  for (char c : needle) {
    const auto byte = static_cast<uint8_t>(c);
    pairs.push_back({byte, smith_waterman::swap_case(byte)});
  }
  return pairs;
}

Expected<uint16_t> max_needle_len(const ScoreWeights& w) {
  // Sums are 16-bit like every score; the bonuses that apply at most once come off the top.
  const uint16_t headroom = u16(65535u - w.first_byte_bonus - w.whole_match_bonus);
  const uint16_t per_byte =
      u16(w.match_score + w.same_case_bonus + w.camel_case_bonus / 2 + w.after_delimiter_bonus / 2);
  if (per_byte == 0) {
    return MatchError{
        "invalid score weights: the most a needle byte can score is 0 (modulo 65536), so no "
        "needle length keeps scores within 16 bits"};
  }
  return u16(headroom / per_byte);
}

std::optional<MatchError> check_haystack_count(uint64_t count, uint64_t index_offset) {
  const uint64_t room = index_offset >= kMaxHaystacks ? 0 : kMaxHaystacks - index_offset;
  if (count <= room) return std::nullopt;
  return MatchError{"too many haystack which will overflow the u32 index: " + std::to_string(count) +
                    " > " + std::to_string(room) + " (index offset: " + std::to_string(index_offset) +
                    ")"};
}

prefilter::Verdict MatcherPrefilter::match_haystack(std::string_view haystack) const {
  return variant == prefilter::Variant::Scalar ? prefilter::scalar::match_haystack(case_pairs, haystack)
                                               : prefilter::vector::match_haystack(case_pairs, haystack);
}

prefilter::Verdict MatcherPrefilter::match_haystack_typos(std::string_view haystack,
                                                          uint16_t budget) const {
  return variant == prefilter::Variant::Scalar
             ? prefilter::scalar::match_haystack_typos(case_pairs, haystack, budget)
             : prefilter::vector::match_haystack_typos(case_pairs, haystack, budget);
}

Expected<Matcher> Matcher::create(std::string_view needle, const MatcherOptions& options) {
  return create(needle, options, prefilter::Variant::Vector, smith_waterman::EngineVariant::Neon);
}

Expected<Matcher> Matcher::create(std::string_view needle, const MatcherOptions& options,
                                  prefilter::Variant prefilter_variant,
                                  smith_waterman::EngineVariant engine_variant) {
  // The bound is checked before anything is built: the matrices of an over-long needle
  // could be very large, only to be thrown away.
  Expected<uint16_t> bound = max_needle_len(options.weights);
  if (!bound) return bound.error();
  if (needle.size() > bound.value()) {
    return MatchError{"needle too long and could overflow the u16 score: " +
                      std::to_string(needle.size()) + " > " + std::to_string(bound.value())};
  }
  return Matcher{
      MatcherPrefilter{prefilter_variant, case_pairs(needle)},
      smith_waterman::SmithWatermanMatcher{
          engine_variant, smith_waterman::SmithWatermanMatcherInternal::create(needle, options.weights)},
      std::string(needle),
      options,
  };
}

Expected<std::vector<MatchEntry>> Matcher::match_list(std::span<const std::string_view> haystacks) {
  return drive(*this, haystacks, haystacks.size(), nullptr, 0);
}

Expected<std::vector<MatchEntry>> Matcher::match_list(const PackedHaystacks& haystacks,
                                                      uint64_t index_offset) {
  return drive(*this, haystacks, haystacks.count, haystacks.signatures, index_offset);
}

Expected<std::vector<MatchEntry>> match_list(std::string_view needle,
                                             std::span<const std::string_view> haystacks,
                                             const MatcherOptions& options) {
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list(haystacks);
}

Expected<std::vector<MatchEntry>> match_list(std::string_view needle,
                                             const PackedHaystacks& haystacks,
                                             const MatcherOptions& options, uint64_t index_offset) {
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list(haystacks, index_offset);
}

}  // namespace trovek::one_shot
