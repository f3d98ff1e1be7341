// One term of a query, ready to test and score haystacks: its byte test, and the matcher
// that scores its text exactly as the list driver scores a needle of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "search/needle_matcher.hpp"
#include "search/score_bound.hpp"
#include "trovek/terms.hpp"

namespace trovek::terms {

// Whether `haystack` holds `folded` (ASCII lower case) at `at`, letters in either case.
bool folded_equal_at(std::string_view haystack, size_t at, std::string_view folded);
// Where `haystack` first holds `folded`, letters in either case, if anywhere.
std::optional<size_t> folded_find(std::string_view haystack, std::string_view folded);
inline bool folded_contains(std::string_view haystack, std::string_view folded) {
  return folded_find(haystack, folded).has_value();
}
// The text with its ASCII letters in lower case.
std::string folded_text(std::string_view text);

class TermMatcher {
 public:
  // Fails as search::Matcher::create fails for the term's text.
  static Expected<TermMatcher> create(const Term& term, const MatcherOptions& options);

  bool inverse() const { return term_.inverse; }
  const Term& term() const { return term_; }
  // Bytes every haystack that passes a positive term holds (byte_signature()).
  uint64_t signature() const { return signature_; }
  size_t length() const { return term_.text.size(); }

  // The cheap test: the anchored or substring comparison, or the fuzzy prefilter (which
  // notes where scoring starts). An inverse term's answer is the test's, not inverted.
  bool passes_test(std::string_view haystack);

  // The term's score as a needle of its own: what the list driver gives the haystack for
  // the term's text (length floor, prefilter, engine, whole-match bonus). None when it
  // does not match or scores at most `discard_at_most` (-1: keep any).
  std::optional<uint16_t> score(std::string_view haystack, int32_t discard_at_most);

  // Whether score_dual() scores both haystacks in one pass.
  bool scores_dual() const {
    return matcher_->engine.tag == smith_waterman::EngineVariant::Vector && matcher_->engine.internal.byte_cells_fit;
  }
  // score() of a and of b, into scores[0] and scores[1].
  void score_dual(std::string_view a, int32_t discard_a, std::string_view b, int32_t discard_b,
                  std::optional<uint16_t> scores[2]);

  // Whether the haystack passes the full test as a match of its own (for inverse terms:
  // whether it is excluded). For a Fuzzy term this is the engine's verdict.
  bool matches(std::string_view haystack) {
    return passes_test(haystack) && (term_.kind != TermKind::Fuzzy || score(haystack, -1).has_value());
  }

  // At least the score of any haystack of this length, and of this summary.
  uint64_t bound(size_t haystack_length) const { return bound_->any_tail(haystack_length) + path_margin_; }
  uint64_t summary_bound(size_t haystack_length, const CandidateSummary& summary) const {
    return bound_->any_tail(haystack_length, summary) + path_margin_;
  }

  // A new run over haystacks that stay readable until the next call of this.
  void begin_run() {
    walk_memory_ = {};
    scoring_memory_ = {};
    last_haystack_ = nullptr;
  }

 private:
  TermMatcher(Term term, search::Matcher matcher);
  // The driver's floor and prefilter for the term's text.
  prefilter::Verdict fuzzy_verdict(std::string_view haystack);

  // What the engine scores of a haystack that passed the prefilter, as the driver cuts it.
  struct Tail {
    std::string_view bytes;
    bool exact;
    uint32_t path_points;  // added after the engine, as the driver adds them
    int32_t engine_discard;
  };
  Tail tail(std::string_view haystack, const prefilter::Verdict& verdict, int32_t discard_at_most) const;
  std::optional<uint16_t> settle(const Tail& tail, const smith_waterman::HaystackScore& scored,
                                 int32_t discard_at_most) const;

  Term term_;
  std::string folded_;
  uint64_t signature_;
  size_t min_length_;  // the driver's length floor for the term's typo budget
  std::unique_ptr<search::Matcher> matcher_;
  std::unique_ptr<search::ScoreBound> bound_;
  uint32_t path_margin_;  // the most path points the term's score may gain
  // The prefilter's last verdict, for the haystack at last_haystack_ (null: none).
  const char* last_haystack_ = nullptr;
  size_t last_length_ = 0;
  prefilter::Verdict last_verdict_{false, 0};
  prefilter::WalkMemory walk_memory_;
  smith_waterman::ScoringMemory scoring_memory_;
};

}  // namespace trovek::terms
