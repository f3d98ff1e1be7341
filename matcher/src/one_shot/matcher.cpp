// Matcher construction, the list driver and the one-shot call. The driver applies its
// filters in order of cost: length floor, byte signature, prefilter, then the engine;
// a search for the best few also skips, before the prefilter and before the engine,
// the haystacks whose score bound cannot reach them.
#include "one_shot/matcher.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

#include "one_shot/entry_sinks.hpp"
#include "one_shot/score_bound.hpp"

namespace trovek::one_shot {
namespace {

constexpr uint64_t kMaxHaystacks = std::numeric_limits<uint32_t>::max();
constexpr size_t kChunk = 16;
// The heap is for keeping few of many; above this many the driver collects and orders all.
constexpr size_t kMaxTopLimit = 1024;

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

constexpr size_t kBatch = 256;
constexpr size_t kPrefetchAhead = 8;

// The positions (from `begin`) of haystacks [begin, end) at least `min_length` long.
template <class Haystacks>
size_t pass_floor(const Haystacks& haystacks, size_t begin, size_t end, size_t min_length, uint32_t* out) {
  size_t kept = 0;
  for (size_t i = begin; i < end; ++i) {
    out[kept] = static_cast<uint32_t>(i - begin);
    kept += haystacks[i].size() >= min_length;
  }
  return kept;
}

// The same, keeping only haystacks whose signature holds the needle's. Kept out of line
// and on plain offsets so that the loop stays in registers.
[[gnu::noinline]] size_t pass_floor_and_signature(const PackedHaystacks& haystacks, size_t begin, size_t end,
                                                  size_t min_length, const uint64_t* signatures,
                                                  uint64_t needle_signature, uint32_t* out) {
  const uint64_t* ends = haystacks.ends;
  uint64_t start = begin == 0 ? haystacks.first_begin : ends[begin - 1];
  size_t kept = 0;
  for (size_t i = begin; i < end; ++i) {
    out[kept] = static_cast<uint32_t>(i - begin);
    kept += (ends[i] - start >= min_length) & ((needle_signature & ~signatures[i]) == 0);
    start = ends[i];
  }
  return kept;
}

// The planes of the needle's signature bits, which every pass reads.
struct NeedlePlanes {
  uint8_t signature[64];
  size_t signature_count = 0;
  size_t length;

  NeedlePlanes(uint64_t needle_signature, size_t needle_length) : length(needle_length) {
    for (uint64_t left = needle_signature; left != 0; left &= left - 1) {
      signature[signature_count++] = static_cast<uint8_t>(__builtin_ctzll(left));
    }
  }
};

// The positions (from `begin`) of haystacks [begin, end) whose signature holds the
// needle's, from the bit planes: one AND per needle bit for 64 haystacks, and, as the
// rule says, one OR per chunk-start byte of a first row. Lengths are not read: the
// caller applies the floor to the few left.
[[gnu::noinline]] size_t pass_planes(const PackedHaystacks& haystacks, size_t begin, size_t end,
                                     const NeedlePlanes& needle, ScoreBound::FirstRowRule rule, uint32_t* out) {
  using Rule = ScoreBound::FirstRowRule;
  constexpr size_t kTileWords = SignaturePlanes::kTileWords;
  uint8_t openers[32];
  size_t opener_count = 0;
  for (uint32_t left = rule.opener_bits; left != 0; left &= left - 1) {
    openers[opener_count++] = static_cast<uint8_t>(SignaturePlanes::kChunkStartPlane + __builtin_ctz(left));
  }
  const uint64_t from = haystacks.planes.first + begin;
  const uint64_t to = haystacks.planes.first + end;
  size_t kept = 0;
  for (uint64_t word = from / 64; word * 64 < to; ++word) {
    uint64_t mask = ~uint64_t{0};
    if (word == from / 64) mask &= ~uint64_t{0} << (from % 64);
    if ((word + 1) * 64 > to) mask &= ~uint64_t{0} >> (64 - to % 64);
    const uint64_t* const tile = haystacks.planes.words + SignaturePlanes::tile_offset(word);
    for (size_t k = 0; k < needle.signature_count; ++k) mask &= tile[size_t{needle.signature[k]} * kTileWords];
    if (rule.kind != Rule::None && mask != 0) {
      uint64_t opens = 0;
      for (size_t k = 0; k < opener_count; ++k) opens |= tile[size_t{openers[k]} * kTileWords];
      // Under UnlessNeedleLength a haystack as long as the needle stays (the planes know
      // short lengths; longer needles keep every haystack).
      if (rule.kind == Rule::UnlessNeedleLength) {
        opens |= needle.length > SignaturePlanes::kMaxPlaneLength
                     ? ~uint64_t{0}
                     : tile[(SignaturePlanes::kLengthPlane + needle.length) * kTileWords];
      }
      mask &= opens;
    }
    for (; mask != 0; mask &= mask - 1) {
      const size_t i = static_cast<size_t>(word * 64 + static_cast<uint64_t>(__builtin_ctzll(mask)) - haystacks.planes.first);
      out[kept++] = static_cast<uint32_t>(i - begin);
    }
  }
  return kept;
}

template <class Haystacks, class Sink>
std::vector<MatchEntry> drive(Matcher& matcher, const Haystacks& haystacks, size_t count,
                              const uint64_t* signatures, uint64_t index_offset, Sink sink) {
  const std::string_view needle = matcher.needle;
  const std::optional<uint16_t> budget = matcher.options.typo_budget;
  const size_t min_length = budget ? needle.size() - std::min<size_t>(*budget, needle.size()) : 0;
  // With no typo allowed the prefilter rejects every haystack that lacks a needle byte,
  // so the stored signatures may reject them first, for the price of one AND.
  bool use_planes = false;
  if constexpr (std::is_same_v<Haystacks, PackedHaystacks>) use_planes = haystacks.planes.words != nullptr && budget == 0;
  const bool use_signatures = !use_planes && signatures != nullptr && budget == 0;
  const uint64_t needle_signature = use_signatures || use_planes ? byte_signature(needle) : 0;
  const NeedlePlanes needle_planes(use_planes ? needle_signature : 0, needle.size());

  // The two cheapest filters run first over a batch of haystacks without a branch per
  // haystack (whether one passes is hard to predict); the rest go through the others.
  uint32_t passed[kBatch];
  for (size_t batch = 0; batch < count; batch += kBatch) {
    const size_t batch_end = std::min(count, batch + kBatch);
    size_t kept;
    if constexpr (std::is_same_v<Haystacks, PackedHaystacks>) {  // only packed haystacks have signatures
      ScoreBound::FirstRowRule rule;
      if constexpr (Sink::kBounded) rule = sink.first_row_rule();
      kept = use_planes       ? pass_planes(haystacks, batch, batch_end, needle_planes, rule, passed)
             : use_signatures ? pass_floor_and_signature(haystacks, batch, batch_end, min_length, signatures,
                                                         needle_signature, passed)
                              : pass_floor(haystacks, batch, batch_end, min_length, passed);
    } else {
      kept = pass_floor(haystacks, batch, batch_end, min_length, passed);
    }
    for (size_t k = 0; k < kept; ++k) {
      const size_t i = batch + passed[k];
      if constexpr (std::is_same_v<Haystacks, PackedHaystacks>) {
        // The haystacks left are scattered: ask for the records of one a few ahead.
        if (k + kPrefetchAhead < kept) {
          const size_t ahead = batch + passed[k + kPrefetchAhead];
          __builtin_prefetch(haystacks.ends + ahead);
          if (haystacks.summaries != nullptr) __builtin_prefetch(haystacks.summaries + ahead);
        }
        if (k + kPrefetchAhead / 2 < kept) {  // its end offset was asked for earlier
          const size_t ahead = batch + passed[k + kPrefetchAhead / 2];
          __builtin_prefetch(haystacks.bytes + (ahead == 0 ? haystacks.first_begin : haystacks.ends[ahead - 1]));
        }
      }
      const std::string_view haystack = haystacks[i];
      if (use_planes && haystack.size() < min_length) continue;
      size_t start_chunk = 0;
      if constexpr (Sink::kBounded) {
        const CandidateSummary* summary = nullptr;
        if constexpr (std::is_same_v<Haystacks, PackedHaystacks>) {
          if (haystacks.summaries != nullptr) summary = haystacks.summaries + i;
        }
        if (sink.skip_before_prefilter(haystack, summary)) continue;
      }
      if (budget) {
        const prefilter::Verdict verdict =
            *budget == 0 ? matcher.prefilter.match_haystack(haystack)
                         : matcher.prefilter.match_haystack_typos(haystack, *budget);
        if (!verdict.passed) continue;
        start_chunk = verdict.start_chunk;
      }

      const size_t skip = std::min(kChunk * start_chunk, haystack.size());
      const std::string_view slice = haystack.substr(skip);
      const bool exact = start_chunk == 0 && haystack == needle;
      int32_t discard_at_most = -1;  // engine scores up to here would be dropped anyway
      if constexpr (Sink::kBounded) {
        if (sink.skip_slice(slice, exact)) continue;
        discard_at_most =
            sink.discard_at_most() - (exact ? int32_t{matcher.options.weights.whole_match_bonus} : 0);
      }
      const smith_waterman::HaystackScore scored = matcher.engine.match_haystack(
          reinterpret_cast<const uint8_t*>(slice.data()), slice.size(), budget, discard_at_most);
      if (!scored.matched) continue;

      const uint16_t score =
          exact ? u16(scored.score + matcher.options.weights.whole_match_bonus) : scored.score;
      sink.offer({static_cast<uint32_t>(index_offset + i), score, exact});
    }
  }
  return std::move(sink).take();
}

template <class Haystacks>
Expected<std::vector<MatchEntry>> drive_all(Matcher& matcher, const Haystacks& haystacks, size_t count,
                                            const uint64_t* signatures, uint64_t index_offset) {
  if (auto error = check_haystack_count(count, index_offset)) return *error;
  if (matcher.needle.empty()) return match_everything(count, index_offset);
  return drive(matcher, haystacks, count, signatures, index_offset,
               AllEntries(count, matcher.options.sort_results));
}

// The best `limit` entries: exactly the first `limit` of drive_all's ordered answer.
template <class Haystacks>
Expected<std::vector<MatchEntry>> drive_top(Matcher& matcher, const Haystacks& haystacks, size_t count,
                                            const uint64_t* signatures, uint64_t index_offset,
                                            size_t limit, SharedScoreBar* bar) {
  // A heap pays only when it keeps few of many; otherwise collect, order and cut.
  if (!matcher.options.sort_results || limit >= count || limit > kMaxTopLimit) {
    Expected<std::vector<MatchEntry>> all = drive_all(matcher, haystacks, count, signatures, index_offset);
    if (all && all.value().size() > limit) all.value().resize(limit);
    return all;
  }
  if (auto error = check_haystack_count(count, index_offset)) return *error;
  // Every haystack scores 0 for an empty needle: the first ones win.
  if (matcher.needle.empty()) return match_everything(limit, index_offset);
  if (limit == 0) return std::vector<MatchEntry>{};
  const ScoreBound bound(matcher.needle, matcher.options.weights);
  return drive(matcher, haystacks, count, signatures, index_offset, TopEntries(limit, bound, matcher.needle.size(), bar));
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
  // An offset of 4294967290 leaves room for 5 haystacks, so a count of 5 passes and 6 fails. An
  // offset at or past the maximum is caught first, as the unsigned subtraction would otherwise
  // wrap to a huge room; only an empty list passes then.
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

// Unlike the exact walk, both variants read `case_pairs` here, and no walk memory is carried
// between calls.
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

// A plain span brings no signatures, and its entries are numbered from 0.
Expected<std::vector<MatchEntry>> Matcher::match_list(std::span<const std::string_view> haystacks) {
  return drive_all(*this, haystacks, haystacks.size(), nullptr, 0);
}

// `index_offset` lets a slice of a longer list report indexes that are valid in the whole list.
Expected<std::vector<MatchEntry>> Matcher::match_list(const PackedHaystacks& haystacks,
                                                      uint64_t index_offset) {
  return drive_all(*this, haystacks, haystacks.count, haystacks.signatures, index_offset);
}

Expected<std::vector<MatchEntry>> Matcher::match_list_top(std::span<const std::string_view> haystacks,
                                                          size_t limit) {
  return drive_top(*this, haystacks, haystacks.size(), nullptr, 0, limit, nullptr);
}

Expected<std::vector<MatchEntry>> Matcher::match_list_top(const PackedHaystacks& haystacks,
                                                          uint64_t index_offset, size_t limit,
                                                          SharedScoreBar* bar) {
  return drive_top(*this, haystacks, haystacks.count, haystacks.signatures, index_offset, limit, bar);
}

// The matcher lasts for this one call; a caller with several lists for one needle can keep a
// Matcher and skip the repeated setup. A needle that is refused is reported before the haystacks
// are looked at.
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

Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle,
                                                 std::span<const std::string_view> haystacks,
                                                 const MatcherOptions& options, size_t limit) {
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list_top(haystacks, limit);
}

Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle,
                                                 const PackedHaystacks& haystacks,
                                                 const MatcherOptions& options, uint64_t index_offset,
                                                 size_t limit, SharedScoreBar* bar) {
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list_top(haystacks, index_offset, limit, bar);
}

}  // namespace trovek::one_shot
