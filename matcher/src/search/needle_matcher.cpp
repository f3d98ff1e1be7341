// Matcher construction and the calls that run the list driver once over a whole list.
#include "search/needle_matcher.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "rules/byte_classes.hpp"
#include "rules/limits.hpp"
#include "search/driver.hpp"
#include "search/path_bonus.hpp"
#include "search/score_bound.hpp"
#include "search/top_entries.hpp"
#include "trovek/haystack_store.hpp"

namespace trovek::search {
namespace {

// Counts haystacks, not indexes: a full list starting at offset 0 ends at index 4294967294. The
// type is 64 bits wide so that the offset arithmetic below does not wrap at 32 bits.
constexpr uint64_t kMaxHaystacks = std::numeric_limits<uint32_t>::max();

// Runs the driver with a sink that collects entries for the whole list, ordered when the options
// ask for it. The count check comes first because both the empty-needle answer and the sink are
// sized from `count`.
Expected<std::vector<MatchEntry>> drive_all(Matcher& matcher, const PackedHaystacks& haystacks, uint64_t index_offset) {
  const size_t count = haystacks.count;
  if (auto error = check_haystack_count(count, index_offset)) return *error;
  if (matcher.needle.empty()) return match_everything(count, index_offset);
  AllEntries sink(count, matcher.options.sort_results, matcher.options.tiebreak);
  driver::drive(matcher, haystacks, index_offset, sink);
  return std::move(sink).take();
}

// The best `limit` entries: exactly the first `limit` of drive_all's ordered answer.
Expected<std::vector<MatchEntry>> drive_top(Matcher& matcher, const PackedHaystacks& haystacks, uint64_t index_offset,
                                            size_t limit) {
  const size_t count = haystacks.count;
  // A heap pays only when it keeps few of many; otherwise collect, order and cut.
  if (!matcher.options.sort_results || limit >= count || limit > kMaxTopLimit) {
    // This branch also takes unsorted searches, whose answer is the first `limit` matches in list
    // order. drive_all does its own count check and empty-needle answer.
    Expected<std::vector<MatchEntry>> all = drive_all(matcher, haystacks, index_offset);
    // The size test matters because haystacks that do not match leave the answer shorter than
    // `count`: with 3 matches and a limit of 10, a bare resize would add 7 blank entries. An error
    // passes through untouched.
    if (all && all.value().size() > limit) all.value().resize(limit);
    return all;
  }
  // The whole count is checked, not just `limit`, since a kept entry can come from anywhere in the
  // list. A list that is too long is therefore an error even for a limit of 0.
  if (auto error = check_haystack_count(count, index_offset)) return *error;
  // Every haystack scores 0 for an empty needle: the first ones win.
  if (matcher.needle.empty()) return match_everything(limit, index_offset);
  if (limit == 0) return std::vector<MatchEntry>{};
  const ScoreBound bound(matcher.needle, matcher.options.weights);
  // Path points are added after the engine has scored, so the sink is told the most they can add.
  // With a margin of 12, an engine score of 90 can still end at 102 and beat an entry at 100.
  TopEntries sink(limit, bound, matcher.needle.size(), nullptr, matcher.engine.internal.byte_cells_fit,
                  path_margin(matcher.options.path), matcher.options.tiebreak);
  driver::drive(matcher, haystacks, index_offset, sink);
  return std::move(sink).take();
}

}  // namespace

// Gives one pair per needle byte, repeats included, so the result is as long as the needle and
// empty for an empty one.
std::vector<prefilter::CasePair> case_pairs(std::string_view needle) {
  std::vector<prefilter::CasePair> pairs;
  pairs.reserve(needle.size());
  for (char c : needle) {
    // Plain char may be signed: without the cast, byte 0xE9 could read as -23.
    const auto byte = static_cast<uint8_t>(c);
    pairs.push_back({byte, rules::case_twin(byte)});
  }
  return pairs;
}

std::optional<MatchError> check_haystack_count(uint64_t count, uint64_t index_offset) {
  // The offset is tested before the subtraction, which would otherwise wrap to a huge room. Offset
  // 4294967290 leaves room for 5 haystacks, so 5 pass and 6 fail. Comparing with the room also
  // avoids adding count and offset, a sum that could overflow.
  const uint64_t room = index_offset >= kMaxHaystacks ? 0 : kMaxHaystacks - index_offset;
  if (count <= room) return std::nullopt;
  return MatchError{"too many haystack which will overflow the u32 index: " + std::to_string(count) + " > " +
                    std::to_string(room) + " (index offset: " + std::to_string(index_offset) + ")"};
}

MatcherPrefilter MatcherPrefilter::create(prefilter::Variant variant, std::string_view needle) {
  // `splats` is not named here, so its default initializer builds it from `case_pairs`, which must
  // stay declared before it. A 15-byte needle gets the empty reading, and read_in_order then
  // returns the walk's verdict unchanged.
  return MatcherPrefilter{
      .variant = variant,
      .case_pairs = search::case_pairs(needle),
      .long_needle = needle.size() >= kReadInOrderFrom ? rules::InOrderReading(needle) : rules::InOrderReading(),
  };
}

// Longer haystacks go to the greedy pass, which reads the needle's text (lossy UTF-8) and
// not its bytes; the slice the engine aligns lies within the haystack, so a haystack whose
// reading misses too much has no slice that can match.
bool MatcherPrefilter::reads_in_order(std::string_view haystack, uint16_t budget) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(haystack.data());
  return long_needle.misses_at_most(bytes, haystack.size(), budget);
}

// The walk and the in-order reading get the same budget, and the reading can only turn a pass into
// a rejection. Unlike match_haystack, both variants read `case_pairs` here.
prefilter::Verdict MatcherPrefilter::match_haystack_typos(std::string_view haystack, uint16_t budget) const {
  const prefilter::Verdict walked = variant == prefilter::Variant::Scalar
                                        ? prefilter::scalar::match_haystack_typos(case_pairs, haystack, budget)
                                        : prefilter::vector::match_haystack_typos(case_pairs, haystack, budget);
  return read_in_order(walked, haystack, budget);
}

Expected<Matcher> Matcher::create(std::string_view needle, const MatcherOptions& options) {
  return create(needle, options, prefilter::Variant::Vector, smith_waterman::EngineVariant::Vector);
}

Expected<Matcher> Matcher::create(std::string_view needle, const MatcherOptions& options,
                                  prefilter::Variant prefilter_variant, smith_waterman::EngineVariant engine_variant) {
  // The bound is checked before anything is built: the matrices of an over-long needle
  // could be very large, only to be thrown away.
  Expected<uint16_t> bound = rules::max_needle_len(options.weights);
  if (!bound) return bound.error();
  // Length is counted in bytes, not characters, and a needle exactly at the bound is accepted.
  if (needle.size() > bound.value()) {
    return MatchError{"needle too long and could overflow the u16 score: " + std::to_string(needle.size()) + " > " +
                      std::to_string(bound.value())};
  }
  // The matcher owns a copy of the needle, so later list calls can read it after the caller's text
  // is gone.
  return Matcher{
      MatcherPrefilter::create(prefilter_variant, needle),
      smith_waterman::SmithWatermanMatcher{
          engine_variant, smith_waterman::SmithWatermanMatcherInternal::create(needle, options.weights)},
      std::string(needle),
      options,
  };
}

Expected<std::vector<MatchEntry>> Matcher::match_list(const PackedHaystacks& haystacks, uint64_t index_offset) {
  return drive_all(*this, haystacks, index_offset);
}

Expected<std::vector<MatchEntry>> Matcher::match_list_top(const PackedHaystacks& haystacks, uint64_t index_offset,
                                                          size_t limit) {
  return drive_top(*this, haystacks, index_offset, limit);
}

Expected<std::vector<MatchEntry>> match_list(std::string_view needle, std::span<const std::string_view> haystacks,
                                             const MatcherOptions& options) {
  // The packed temporary lives until the end of this full expression, so its view stays valid
  // throughout the nested call. Storing only the view in a variable first would leave it dangling.
  return match_list(needle, pack_haystacks(haystacks).view(), options, 0);
}

Expected<std::vector<MatchEntry>> match_list(std::string_view needle, const PackedHaystacks& haystacks,
                                             const MatcherOptions& options, uint64_t index_offset) {
  // The matcher is built before the list is looked at, so a needle error is reported ahead of a
  // count error.
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list(haystacks, index_offset);
}

Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle, std::span<const std::string_view> haystacks,
                                                 const MatcherOptions& options, size_t limit) {
  return match_list_top(needle, pack_haystacks(haystacks).view(), options, 0, limit);
}

Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle, const PackedHaystacks& haystacks,
                                                 const MatcherOptions& options, uint64_t index_offset, size_t limit) {
  // Built even when `limit` is 0, so an over-long needle still gives an error rather than an empty
  // answer.
  Expected<Matcher> matcher = Matcher::create(needle, options);
  if (!matcher) return matcher.error();
  return matcher.value().match_list_top(haystacks, index_offset, limit);
}

}  // namespace trovek::search
