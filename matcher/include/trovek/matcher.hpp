// Public interface of the trovek matcher: one needle against a list of haystacks,
// answered as entries ordered by descending score. Plain C++, no Node-API.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "trovek/shared_score_bar.hpp"

namespace trovek {

// The nine score constants, in this order.
struct ScoreWeights {
  uint16_t match_score;
  uint16_t mismatch_penalty;
  uint16_t gap_open_penalty;
  uint16_t gap_extend_penalty;
  uint16_t first_byte_bonus;
  uint16_t camel_case_bonus;
  uint16_t same_case_bonus;
  uint16_t whole_match_bonus;
  uint16_t after_delimiter_bonus;

  friend bool operator==(const ScoreWeights&, const ScoreWeights&) = default;
};

// The weights an index scores with. Tests, fuzzers and benchmarks score with these too,
// so that what they hold is what users get.
inline constexpr ScoreWeights kDefaultWeights{
    .match_score = 12,
    .mismatch_penalty = 6,
    .gap_open_penalty = 5,
    .gap_extend_penalty = 1,
    .first_byte_bonus = 12,
    .camel_case_bonus = 4,
    .same_case_bonus = 4,
    .whole_match_bonus = 8,
    .after_delimiter_bonus = 4,
};

// Points for where the needle sits, added to a match's score after the engine's (all 0:
// none). A needle that fits, in order, in the last path segment earns `last_segment`, and
// `segment_start` more when that segment begins with the needle's first byte; each folder
// level fewer than `levels` above it earns `per_level`. A needle that spells the start of
// the haystack (`text_start`) or of its last path segment (`name_start`) earns those: its
// bytes, case folded, are the first ones there, where only non-word bytes of the haystack
// may be passed over (`ip6tmh` spells `ip6t_mh…` and `_IP6T_MH…`, not `ip6t_xmh`). Being added after the
// engine, they leave its bounds sound with their sum as a margin (src/search/path_bonus.hpp).
struct PathBonus {
  uint16_t last_segment = 0;
  uint16_t segment_start = 0;
  uint16_t per_level = 0;
  uint16_t levels = 0;
  uint16_t text_start = 0;
  uint16_t name_start = 0;
};

// How sorted entries of equal score are ordered: by list position, or shorter haystacks
// first and then by list position.
enum class Tiebreak : uint8_t { Index, Length };

struct MatcherOptions {
  // Absent: no length floor, no prefilter, no typo check. Present with 0 is a different setting.
  std::optional<uint16_t> typo_budget;
  ScoreWeights weights;
  bool sort_results;
  PathBonus path{};

  // Read only when sort_results is set; an empty needle's entries stay in list order.
  Tiebreak tiebreak = Tiebreak::Index;
};

struct MatchEntry {
  uint32_t index;  // position of the haystack in the list, counting from the list's index offset
  uint16_t score;
  bool exact;  // haystack equals the needle byte for byte

  friend bool operator==(const MatchEntry&, const MatchEntry&) = default;
};

// Errors are values: a failed call carries a message instead of a result.
struct MatchError {
  std::string message;
};

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  Expected(MatchError error) : value_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(value_); }
  const T& value() const& { return std::get<0>(value_); }
  T&& value() && { return std::get<0>(std::move(value_)); }
  const MatchError& error() const { return std::get<1>(value_); }

 private:
  std::variant<T, MatchError> value_;
};

// A 64-bit summary of which bytes a text holds (ASCII letters folded to one case).
// A haystack can only hold the needle's bytes when
// (byte_signature(needle) & ~byte_signature(haystack)) == 0.
uint64_t byte_signature(std::string_view text);

// What a search for the best few entries needs to know of a haystack, beyond its
// signature, to bound its score without reading it: which case-folded bigrams
// (neighbouring bytes) it holds, which bytes start a word (after a delimiter, or an
// upper-case letter after a lower-case one), and which bytes open its 16-byte chunks.
// Each is a set of hashed bits, so a collision only loosens the bound. Left empty for
// haystacks over 512 bytes, which the bound does not read it for.
struct CandidateSummary {
  uint32_t bigrams[2] = {0, 0};  // 64 bits, in two halves to keep the record 20 bytes
  uint32_t after_delimiter = 0;
  uint32_t humps = 0;
  uint32_t chunk_starts = 0;

  friend bool operator==(const CandidateSummary&, const CandidateSummary&) = default;
};

CandidateSummary candidate_summary(std::string_view text);

// The byte signatures and summary sets of a list, stored bit-sliced so that a query reads
// only the bits of its needle: for 64 haystacks, one word per bit. Planes 0-63 hold
// byte_signature(), planes 64-95 CandidateSummary::chunk_starts, plane 95 + n is set for
// the haystacks n bytes long, n = 1 to 8, and planes 104-135 hold the bytes that start a
// word (CandidateSummary::after_delimiter | humps). A haystack the summary says nothing
// of has every chunk-start and word-start plane set. Tiles of 2048 haystacks keep each
// plane's words of a tile side by side, four cache lines each, which the processor's
// prefetcher follows (with one line per plane and tile, every tile's lines came late); a
// small list takes one tile of 34 KB.
// `first` is the position in the planes of the list's haystack 0.
struct SignaturePlanes {
  static constexpr size_t kChunkStartPlane = 64;
  static constexpr size_t kLengthPlane = 95;  // + length
  static constexpr size_t kMaxPlaneLength = 8;
  static constexpr size_t kWordStartPlane = 104;
  static constexpr size_t kPlanes = 136;
  static constexpr size_t kTileWords = 32;

  const uint64_t* words = nullptr;
  uint64_t first = 0;

  // The tile's words of plane 0 for the 64 haystacks from position 64 * word; plane p
  // is kTileWords * p further on.
  static size_t tile_offset(uint64_t word) {
    return static_cast<size_t>((word / kTileWords) * kPlanes * kTileWords + word % kTileWords);
  }
  // Words that planes of `count` haystacks take.
  static size_t words_for(size_t count) {
    return (count + 64 * kTileWords - 1) / (64 * kTileWords) * kPlanes * kTileWords;
  }
  // Sets haystack `position`'s bits; `words` holds words_for(position + 1) words, zero
  // where nothing was set yet.
  static void write(uint64_t* words, size_t position, std::string_view text, const CandidateSummary& summary) {
    write(words, position, text, byte_signature(text), summary);
  }
  // The same with the text's byte_signature() already at hand.
  static void write(uint64_t* words, size_t position, std::string_view text, uint64_t signature,
                    const CandidateSummary& summary);
};

// Haystacks laid end to end in one buffer, as a HaystackStore (trovek/haystack_store.hpp)
// holds them: haystack i is bytes[begin(i), ends[i]) with begin(0) = first_begin and
// begin(i) = ends[i - 1]. A slice of a larger list points `ends` into it and sets
// `first_begin` to where its first haystack starts. `summaries` and `planes`, when set,
// hold candidate_summary() of each haystack and the bit-sliced signatures: the planes let
// the driver drop haystacks that lack a needle byte before the prefilter, and the
// summaries let a search for the best few skip, before the prefilter, the haystacks that
// cannot reach them. A store sets both or neither.
struct PackedHaystacks {
  const char* bytes = nullptr;
  const uint64_t* ends = nullptr;
  size_t count = 0;
  uint64_t first_begin = 0;
  const CandidateSummary* summaries = nullptr;
  SignaturePlanes planes{};

  // Haystacks [begin, end) of this list, as a list of their own.
  PackedHaystacks slice(size_t begin, size_t end) const {
    PackedHaystacks part = *this;
    if (begin > 0) {
      part.first_begin = ends[begin - 1];
      part.ends = ends + begin;
      if (summaries != nullptr) part.summaries = summaries + begin;
      part.planes.first += begin;
    }
    part.count = end - begin;
    return part;
  }

  std::string_view operator[](size_t i) const {
    const uint64_t begin = i == 0 ? first_begin : ends[i - 1];
    return {bytes + begin, static_cast<size_t>(ends[i] - begin)};
  }
};

// What a search for the best few learned of each haystack of a list, so that a later search
// whose needle extends its needle (the same bytes and more after them) can skip haystacks
// without reading them: one 16-bit value per list position, a ceiling of the needle's best
// alignment cell there or a marker. See src/search/refinement.hpp for why it holds.
struct RefinementRecord {
  static constexpr uint16_t kCannotMatch = 0xFFFF;  // no needle that extends this one matches it
  static constexpr uint16_t kUnknown = 0xFFFE;      // nothing known: to be scored
  static constexpr uint16_t kHighest = 0xFFFB;      // the largest ceiling held as a number
};

// For TopSearch::create: an earlier search's record to start from, and where this search
// writes its own. Both are indexed by list position; a search writes every position of the
// slices it searches.
struct Refinement {
  std::string_view earlier_needle;
  MatcherOptions earlier_options{};
  const uint16_t* earlier = nullptr;  // null: nothing to start from
  uint16_t* record = nullptr;         // null: nothing to record
};

namespace search {

// Matches `needle` against every haystack; entries are numbered by list position.
Expected<std::vector<MatchEntry>> match_list(std::string_view needle, std::span<const std::string_view> haystacks,
                                             const MatcherOptions& options);

// The same over packed haystacks. Entry indexes are `index_offset` + position, and the
// failure message reports the offset: a caller that splits one list into slices
// passes each slice's first position.
Expected<std::vector<MatchEntry>> match_list(std::string_view needle, const PackedHaystacks& haystacks,
                                             const MatcherOptions& options, uint64_t index_offset = 0);

// The first `limit` entries that match_list with sort_results would return (without
// sort_results, the first `limit` in list order), the same entries in the same order.
// Haystacks whose score bound cannot beat the best `limit` found so far are not scored.
Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle, std::span<const std::string_view> haystacks,
                                                 const MatcherOptions& options, size_t limit);
Expected<std::vector<MatchEntry>> match_list_top(std::string_view needle, const PackedHaystacks& haystacks,
                                                 const MatcherOptions& options, uint64_t index_offset, size_t limit);

// A search for the best `limit` entries over slices of a list offered one at a time in
// ascending list order, not necessarily adjacent, so that several searches sharing one
// bar can each take the next free slice as they go and end together. Its answer holds
// every entry of its slices that belongs to the best `limit` of the whole list; merging
// the searches' answers (ordered by score, equal scores by index, cut to `limit`) gives
// match_list_top's answer for the whole list. Without sort_results each answer is the
// first `limit` of its slices in list order, and so is the merge, ordered by index.
class TopSearch {
 public:
  // `refinement`: the earlier record is read only when this needle extends its needle under
  // the same options with a typo budget of 0.
  static Expected<TopSearch> create(std::string_view needle, const MatcherOptions& options, size_t limit,
                                    SharedScoreBar* bar = nullptr, const Refinement& refinement = {});
  TopSearch(TopSearch&&) noexcept;
  TopSearch& operator=(TopSearch&&) noexcept;
  ~TopSearch();

  // Searches `haystacks`, numbered from `index_offset`, which must lie after every
  // slice searched before. Fails, searching nothing, when the numbers pass 32 bits.
  std::optional<MatchError> search(const PackedHaystacks& haystacks, uint64_t index_offset);

  // Whether search() writes the record that create() was given (a search that keeps every
  // entry, for a large limit, does not).
  bool records() const;
  // Whether search() reads the earlier record.
  bool refines() const;

  // The kept entries, best first; the search is spent.
  std::vector<MatchEntry> take() &&;

 private:
  struct State;
  explicit TopSearch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace search

namespace sort {

// Stable descending order by score (two-pass radix sort); equal scores keep their order.
void sort_entries(std::vector<MatchEntry>& entries);

}  // namespace sort

}  // namespace trovek
