/*
 * Tests and scores haystacks against one term, with ASCII case folding for the plain comparisons
 * and a prefilter plus engine for fuzzy matching. A score runs in a fixed order: the verdict says
 * whether and from which chunk to score, tail() cuts the haystack and lowers the discard limit,
 * the engine scores the cut, and settle() adds the bonuses back and applies the caller's limit.
 * The latest verdict and the scratch memories are members changed without locking, so one object
 * serves one thread at a time.
 */
#include "terms/term_matcher.hpp"

#include <algorithm>
#include <array>

#include "search/path_bonus.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::terms {
namespace {

// Only A to Z change: 'A' (0x41) becomes 0x61, while bytes from 0x80 up map to themselves, so
// folding keeps the length and non-ASCII text must match byte for byte.
constexpr std::array<uint8_t, 256> make_fold() {
  std::array<uint8_t, 256> fold{};
  for (unsigned b = 0; b < 256; ++b) fold[b] = static_cast<uint8_t>(b >= 'A' && b <= 'Z' ? b | 0x20 : b);
  return fold;
}
constexpr std::array<uint8_t, 256> kFold = make_fold();

// The cast comes first because char may be signed, and a negative value would index outside the
// table.
uint8_t fold(char c) { return kFold[static_cast<uint8_t>(c)]; }

}  // namespace

std::string folded_text(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(fold(c));
  return folded;
}

bool folded_equal_at(std::string_view haystack, size_t at, std::string_view folded) {
  // Subtracting only after at is known to be in range avoids the wrap that at + folded.size()
  // could have.
  if (at > haystack.size() || haystack.size() - at < folded.size()) return false;
  for (size_t k = 0; k < folded.size(); ++k) {
    if (fold(haystack[at + k]) != static_cast<uint8_t>(folded[k])) return false;
  }
  return true;
}

std::optional<size_t> folded_find(std::string_view haystack, std::string_view folded) {
  // An empty text is found at 0 even in an empty haystack, and folded[0] below needs at least one
  // byte.
  if (folded.empty()) return 0;
  if (haystack.size() < folded.size()) return std::nullopt;
  const auto first = static_cast<uint8_t>(folded[0]);
  const size_t last_start = haystack.size() - folded.size();
  for (size_t at = 0; at <= last_start; ++at) {
    // For a one-byte text the rest is empty and at + 1 may equal the haystack's size, which
    // folded_equal_at() accepts.
    if (fold(haystack[at]) == first && folded_equal_at(haystack, at + 1, folded.substr(1))) return at;
  }
  return std::nullopt;
}

Expected<TermMatcher> TermMatcher::create(const Term& term, const MatcherOptions& options) {
  Expected<search::Matcher> matcher = search::Matcher::create(term.text, options);
  if (!matcher) return matcher.error();
  return TermMatcher(term, std::move(matcher).value());
}

// Members initialise in declaration order: term_ precedes what is derived from its text, and
// min_length_ reads the options before matcher is moved from. The floor stops at zero: 5 bytes
// with a budget of 2 give 3, with a budget of 9 give 0.
TermMatcher::TermMatcher(Term term, search::Matcher matcher)
    : term_(std::move(term)),
      folded_(folded_text(term_.text)),
      signature_(byte_signature(term_.text)),
      min_length_(matcher.options.typo_budget
                      ? term_.text.size() - std::min<size_t>(*matcher.options.typo_budget, term_.text.size())
                      : 0),
      matcher_(std::make_unique<search::Matcher>(std::move(matcher))),
      bound_(std::make_unique<search::ScoreBound>(matcher_->needle, matcher_->options.weights)),
      path_margin_(search::path_margin(matcher_->options.path)) {}

prefilter::Verdict TermMatcher::fuzzy_verdict(std::string_view haystack) {
  // The key is address and length, not content, so a buffer refilled in place needs begin_run()
  // first. A hit lets score() reuse the verdict passes_test() just computed.
  if (haystack.data() == last_haystack_ && haystack.size() == last_length_) return last_verdict_;
  const std::optional<uint16_t> budget = matcher_->options.typo_budget;
  // Without a typo budget nothing is filtered, and scoring starts at chunk 0.
  prefilter::Verdict verdict{true, 0};
  if (budget) {
    if (haystack.size() < min_length_) {
      verdict = {false, 0};
    } else {
      verdict = *budget == 0 ? matcher_->prefilter.match_haystack(haystack, &walk_memory_)
                             : matcher_->prefilter.match_haystack_typos(haystack, *budget);
    }
  }
  last_haystack_ = haystack.data();
  last_length_ = haystack.size();
  last_verdict_ = verdict;
  return verdict;
}

bool TermMatcher::passes_test(std::string_view haystack) {
  switch (term_.kind) {
    case TermKind::Fuzzy:
      return fuzzy_verdict(haystack).passed;
    case TermKind::Substring:
      return folded_contains(haystack, folded_);
    case TermKind::Prefix:
      return folded_equal_at(haystack, 0, folded_);
    case TermKind::Suffix:
      // The size check must come first, or the subtraction would wrap for a short haystack.
      return haystack.size() >= folded_.size() && folded_equal_at(haystack, haystack.size() - folded_.size(), folded_);
    case TermKind::Whole:
      return haystack.size() == folded_.size() && folded_equal_at(haystack, 0, folded_);
  }
  return false;
}

// As the driver: the engine scores from the chunk the prefilter named, and the
// whole-match bonus comes on top for a haystack equal to the needle.
TermMatcher::Tail TermMatcher::tail(std::string_view haystack, const prefilter::Verdict& verdict,
                                    int32_t discard_at_most) const {
  // Chunks are 16 bytes, so chunk 2 skips 32. The clamp keeps substr() from throwing when the
  // start lies past the end.
  const size_t skip = std::min(16 * verdict.start_chunk, haystack.size());
  // Unlike the folded comparisons, this equality is case-sensitive.
  const bool exact = verdict.start_chunk == 0 && haystack == matcher_->needle;
  const int32_t whole_match_bonus = exact ? matcher_->options.weights.whole_match_bonus : 0;
  const uint32_t points =
      path_margin_ > 0 ? search::path_points(matcher_->options.path, matcher_->needle, haystack) : 0;
  const int32_t added = whole_match_bonus + static_cast<int32_t>(points);
  // The engine doesn't see the additions, so its limit drops by them: a limit of 50 with 12 added
  // becomes 38, as an engine score of 38 would total just 50. A negative limit stays -1.
  return {haystack.substr(skip), exact, points, discard_at_most < 0 ? -1 : std::max(discard_at_most - added, -1)};
}

std::optional<uint16_t> TermMatcher::settle(const Tail& tail, const smith_waterman::HaystackScore& scored,
                                            int32_t discard_at_most) const {
  if (!scored.matched) return std::nullopt;
  const uint16_t whole_match_bonus = matcher_->options.weights.whole_match_bonus;
  uint16_t total = tail.exact ? static_cast<uint16_t>(scored.score + whole_match_bonus) : scored.score;
  // The sum is taken in 32 bits and capped, so 65530 plus 10 points gives 65535 instead of
  // wrapping.
  total = static_cast<uint16_t>(std::min<uint32_t>(UINT16_MAX, total + tail.path_points));
  if (discard_at_most >= 0 && total <= discard_at_most) return std::nullopt;
  return total;
}

// The term's kind isn't consulted here: an anchored or substring term is scored as fuzzy text, so
// its own test has to be made through passes_test().
std::optional<uint16_t> TermMatcher::score(std::string_view haystack, int32_t discard_at_most) {
  const prefilter::Verdict verdict = fuzzy_verdict(haystack);
  if (!verdict.passed) return std::nullopt;
  const Tail cut = tail(haystack, verdict, discard_at_most);
  const smith_waterman::HaystackScore scored =
      matcher_->engine.match_haystack(reinterpret_cast<const uint8_t*>(cut.bytes.data()), cut.bytes.size(),
                                      matcher_->options.typo_budget, cut.engine_discard, &scoring_memory_);
  return settle(cut, scored, discard_at_most);
}

void TermMatcher::score_dual(std::string_view a, int32_t discard_a, std::string_view b, int32_t discard_b,
                             std::optional<uint16_t> scores[2]) {
  const prefilter::Verdict verdict_a = fuzzy_verdict(a);
  const prefilter::Verdict verdict_b = fuzzy_verdict(b);
  if (!verdict_a.passed || !verdict_b.passed) {
    // With one side rejected there is no pair to group, so the other is scored alone. The single
    // remembered verdict is now b's, so scoring a normally runs its prefilter again.
    scores[0] = verdict_a.passed ? score(a, discard_a) : std::nullopt;
    scores[1] = verdict_b.passed ? score(b, discard_b) : std::nullopt;
    return;
  }
  const Tail cuts[2] = {tail(a, verdict_a, discard_a), tail(b, verdict_b, discard_b)};
  const int32_t discards[2] = {cuts[0].engine_discard, cuts[1].engine_discard};
  const smith_waterman::HaystackBytes haystacks[2] = {
      {reinterpret_cast<const uint8_t*>(cuts[0].bytes.data()), cuts[0].bytes.size()},
      {reinterpret_cast<const uint8_t*>(cuts[1].bytes.data()), cuts[1].bytes.size()}};
  smith_waterman::HaystackScore scored[2];
  // Each haystack keeps its own limit, and results come back in the order of the inputs.
  matcher_->engine.match_group(haystacks, 2, matcher_->options.typo_budget, discards, scored, &scoring_memory_);
  scores[0] = settle(cuts[0], scored[0], discard_a);
  scores[1] = settle(cuts[1], scored[1], discard_b);
}

}  // namespace trovek::terms
