// An upper bound of the score the list driver gives a haystack, cheap enough to test
// before scoring it, so that a search for the best few entries can skip the haystacks
// that cannot reach them.
//
// Why it holds, for the alignment (slices of at most 512 bytes): trace the best cell
// back along the choices that made it, up to the last cell that the floor set to 0.
// Each step is a vertical step, a left-gap hop or a mismatch, which never add anything
// (they only subtract, saturating, whatever the weights), or a diagonal step onto a byte
// that matches the row's needle byte, which adds match_score + bonus(p) (+ same_case_bonus
// when the case agrees). Rows only go down, so each needle byte gains at most once (call
// it a gaining row), and the positions of the gaining steps strictly increase. bonus(p)
// is first_byte_bonus at p = 0 (only one step can land there) and at p >= 1 at most one
// of camel_case_bonus (the byte is an upper-case letter) and after_delimiter_bonus (the
// byte is a word byte): the previous byte cannot be both a lower-case letter and a
// delimiter. Hence
//   (a) score <= sum over needle bytes of (match + same_case + the bonus that byte can
//       earn) + the first-byte surplus when the slice's first byte matches a needle byte;
//   (b) with kd and kc the numbers of positions p >= 1 that hold a needle byte and earn
//       the delimiter or the camel-case bonus, score <= sum of (match + same_case)
//       + the kd largest per-byte delimiter bonuses + the kc largest per-byte gains on
//       a hump (camel_case_bonus for an upper-case needle byte; for a lower-case one
//       the hump's byte is the other case, so camel_case_bonus - same_case_bonus)
//       + first_byte_bonus when the slice's first byte matches a needle byte.
// Breaks: two neighbouring needle bytes r, r + 1 either gain on neighbouring positions,
// which needs the pair of bytes (either case) somewhere in the slice, or one of them does
// not gain (it loses at least match + same_case, and one such byte makes at most two
// breaks), or both gain with a left gap between them, whose first hop starts on a match
// and costs at least gap_open_penalty (when no penalty sum wraps). So each needle pair
// absent from the slice takes at least min(gap_open, (match + same_case) / 2) off (a)
// and (b). Every cell is bounded this way, so while the bound stays below 65536 no
// 16-bit addition wraps (a wrapped intermediate of the match step only lowers a cell).
//
// From a haystack's summary alone (before the prefilter, slices of at most 512 bytes), the
// same trace gives more. A gaining row earns the delimiter bonus only where its byte
// follows a non-word byte, so when the needle byte before it is a word byte the two rows
// do not gain on neighbouring positions: a break, found without the pair being absent.
// Likewise for the camel-case bonus after a needle byte that is not a letter. So row r
// earns at most eff(r) = the larger of its delimiter and camel-case gains that the
// haystack has a word start for (the summary's byte sets), each less break_cost when it
// forces a break that an absent pair does not already count. The slice's first byte is
// one that opens a 16-byte chunk of the haystack; if row l lands there it gains
// first_byte_bonus instead of eff(l), and rows 0..l-1 gain nothing, which loses at least
// l * (match + same_case - break_cost) beyond the breaks next to them. Hence
//   (c) score <= sum of (match + same_case + eff(r)) - break_cost * (absent pairs)
//       + max(0, max over rows l whose byte opens a chunk of
//                (first_byte_bonus - eff(l) - l * (match + same_case - break_cost))).
//
// The greedy pass (longer slices) adds, per needle byte, match_score, same_case_bonus
// and one of first_byte_bonus (at p = 0, only the first needle byte), camel_case_bonus
// (an upper-case letter) or after_delimiter_bonus (a byte outside its delimiter set);
// its gaps only subtract. The whole-match bonus comes on top for an exact haystack.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/plane_rule.hpp"
#include "store/summary_bits.hpp"
#include "search/summary_screen.hpp"
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek::one_shot {

class ScoreBound {
 public:
  ScoreBound(std::string_view needle, const ScoreWeights& weights);

  // Bound for any slice the prefilter may cut from a haystack of this length (the
  // checks that run for every haystack are inline).
  uint64_t any_slice(size_t haystack_length) const {
    const uint64_t alignment = alignment_sum_ + alignment_first_max_;
    // A slice is never longer than its haystack; a long haystack may still be cut short.
    const uint64_t engine = haystack_length > rules::kMaxAlignedLength
                                ? std::max(alignment, greedy_sum_ + greedy_first_max_)
                                : alignment;
    return engine + whole(haystack_length == needle_len_);
  }

  // The same, tightened by the haystack's summary (see (c) above).
  uint64_t any_slice(size_t haystack_length, const CandidateSummary& summary) const {
    const uint64_t loose = any_slice(haystack_length);
    if (haystack_length > rules::kMaxAlignedLength || !reads_bytes_) return loose;
    return std::min(loose, by_summary(summary) + whole(haystack_length == needle_len_));
  }

  // any_slice(haystack_length, summary) <= threshold, trying first a bound that needs
  // only the summary's chunk starts (most haystacks are settled there).
  bool summary_settles(size_t haystack_length, const CandidateSummary& summary, uint16_t threshold) const {
    if (any_slice(haystack_length) <= threshold) return true;
    if (!summary_applies(haystack_length)) return false;
    const uint64_t whole_bonus = this->whole_bonus(haystack_length);
    uint64_t first = 0;
    for (uint32_t opens = summary.chunk_starts & first_rows_; opens != 0; opens &= opens - 1) {
      first = std::max<uint64_t>(first, first_gain_by_bit_[static_cast<size_t>(__builtin_ctz(opens))]);
    }
    return plain_sum_ + summary_gain_cap_ + first + whole_bonus <= threshold ||
           by_summary(summary) + whole_bonus <= threshold;
  }
  // The summary's bound once the prefilter has cut the slice: only a row whose byte is the
  // slice's first byte can land there for first_byte_bonus, where the summary alone lets a
  // row land on the first byte of any chunk. Whether it is at most `threshold`.
  bool summary_settles_slice(size_t haystack_length, const CandidateSummary& summary, std::string_view slice,
                             bool exact, uint16_t threshold) const {
    if (!summary_applies(haystack_length) || slice.empty()) return false;
    return by_summary_at(summary, static_cast<uint8_t>(slice[0])) + whole(exact) <= threshold;
  }
  // by_summary() of many haystacks at once (when enabled()), for those that neither the
  // length settles nor the whole-match bonus keeps.
  const SummaryScreen& summary_screen() const { return summary_screen_; }
  // Whether summary_settles() reads the summary of a haystack of this length at all.
  bool summary_applies(size_t haystack_length) const {
    return haystack_length <= rules::kMaxAlignedLength && reads_bytes_;
  }
  // The whole-match bonus a haystack of this length may earn.
  uint16_t whole_bonus(size_t haystack_length) const {
    return static_cast<uint16_t>(whole(haystack_length == needle_len_));
  }

  // What the bit planes may drop at this threshold (see plane_rule.hpp): haystacks of at
  // most 512 bytes that even the best their word-start bytes, their chunk starts and their
  // length allow (every pair taken as present) leaves at or below the threshold, which
  // summary_settles() drops as well.
  PlaneRule plane_rule(uint16_t threshold) const;

  // Bound for the slice that the engine scores; `exact` as the driver decides it.
  uint64_t slice(std::string_view slice, bool exact) const;

  // slice(...) <= threshold, reading the slice's bytes only when its first byte does
  // not settle it.
  bool slice_at_most(std::string_view slice, bool exact, uint16_t threshold) const {
    return first_byte_settles(slice, exact, threshold) || bytes_settle(slice, exact, threshold);
  }

  // The two halves of slice_at_most: from the slice's length and first byte alone, and
  // from all of its bytes (the costlier test, which a caller may leave out when it does
  // not pay).
  bool first_byte_settles(std::string_view slice, bool exact, uint16_t threshold) const {
    const uint64_t engine =
        slice.size() > rules::kMaxAlignedLength ? greedy(slice) : alignment_by_first_byte(slice);
    return engine + whole(exact) <= threshold;
  }
  bool bytes_settle(std::string_view slice, bool exact, uint16_t threshold) const {
    if (slice.size() > rules::kMaxAlignedLength || !reads_bytes_ || whole(exact) > threshold) {
      return first_byte_settles(slice, exact, threshold);
    }
    const uint64_t room = threshold - whole(exact);  // the engine's share of the threshold
    return alignment_by_bytes(slice, room) <= room;
  }
  bool reads_bytes() const { return reads_bytes_; }

 private:
  uint64_t alignment_by_first_byte(std::string_view slice) const {
    return slice.empty() ? 0 : alignment_sum_ + alignment_first_[static_cast<uint8_t>(slice[0])];
  }
  // The bound from the slice's bytes, or some value above `stop_above` once it is
  // known to exceed it.
  uint64_t alignment_by_bytes(std::string_view slice, uint64_t stop_above) const;
  uint64_t by_summary(const CandidateSummary& summary) const;
  // The same for a slice whose first byte is known.
  uint64_t by_summary_at(const CandidateSummary& summary, uint8_t slice_first) const;
  // (c) where the slice's first byte is one of `opening` (summary byte bits): a row l
  // landing there gains match + same case + first_byte_bonus, the rows before it nothing
  // (their gaining positions would lie before the slice), and the rows after it what (c)
  // gives them. Never above (c)'s own first-byte term, which counts each row before l
  // as losing at least plain - break_cost, and row 0 has no break to lose.
  uint64_t by_summary_opening(const CandidateSummary& summary, uint32_t opening) const;
  uint64_t greedy(std::string_view slice) const {  // slices of more than 512 bytes
    return greedy_sum_ + greedy_first_[static_cast<uint8_t>(slice[0])];
  }
  uint64_t whole(bool exact) const { return exact ? whole_match_bonus_ : 0; }

  size_t needle_len_;
  uint64_t whole_match_bonus_;
  uint64_t alignment_sum_;  // per needle byte: match + same case + its best bonus
  uint64_t greedy_sum_;
  uint64_t plain_sum_;      // per needle byte: match + same case
  uint64_t row_plain_ = 0;  // match + same case
  uint64_t first_byte_bonus_ = 0;
  uint64_t alignment_first_max_;  // the largest first-byte surplus over every byte
  uint64_t greedy_first_max_;
  std::array<uint16_t, 256> alignment_first_{};  // first-byte surplus by the slice's first byte
  std::array<uint16_t, 256> greedy_first_{};
  std::array<uint16_t, 256> first_byte_{};  // first_byte_bonus where the byte is a needle byte
  // [k]: the sum of the k largest per-byte gains above match + same case after a
  // delimiter, and on a hump.
  std::vector<uint64_t> top_delimiter_;
  std::vector<uint64_t> top_camel_;

  // What reading the slice needs (needles of up to 64 bytes): each byte's kind, one per
  // byte that matches a needle byte and one per class of the others, as a column (low
  // 16 bits) and a row offset (high 16 bits) of a table over pairs of neighbouring
  // kinds. An entry marks whether the second byte matches a needle byte and earns the
  // delimiter or the camel-case bonus, and holds in its low 6 bits the bit of the
  // needle pair that the two bytes make
  // (bits 1 to 63 of a mask; 0 for none).
  bool reads_bytes_ = false;
  uint64_t break_cost_ = 0;  // 0: breaks are not counted
  size_t kinds_ = 0;
  std::array<uint32_t, 256> byte_kind_{};
  std::vector<uint32_t> kind_pairs_;
  uint64_t all_pairs_ = 0;                  // the bits of the needle's pairs
  std::array<uint16_t, 64> pair_weight_{};  // how many neighbouring needle pairs have each bit

  // Per needle row, what (c) needs (needles of up to 64 bytes, like the above), as
  // tables over what the summary says of the row, so that reading it takes no branch.
  // (Every entry is within a few multiples of 64 * 65535, well inside 32 bits.)
  std::vector<SummaryRow> summary_rows_;
  SummaryScreen summary_screen_{{}, 0, 0, 0, 0, 0};
  // The quick form of (c): every row's largest net gain, however the pairs lie, and the
  // largest first-byte term of any row, when the haystack opens a chunk with one of
  // those rows' bytes.
  uint64_t summary_gain_cap_ = 0;
  uint32_t first_rows_ = 0;
  std::array<uint16_t, 32> first_gain_by_bit_{};  // the best first-byte term of the rows with each byte bit
  // What plane_rule() counts: the plain sum and every row's best net with its byte at no
  // word start, and what the rows of each byte bit gain beyond that where it starts a word.
  int64_t plane_base_ = 0;
  std::array<int64_t, 32> word_start_gain_{};
};

}  // namespace trovek::one_shot
