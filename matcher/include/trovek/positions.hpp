// Where a haystack matched: the haystack bytes that the alignment behind its score
// matched, for the few entries a caller shows. Plain C++, no Node-API.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "trovek/matcher.hpp"
#include "trovek/terms.hpp"

namespace trovek::search {

// Built once per needle and options, like the matcher the entries came from; one finder
// serves one thread at a time.
class PositionFinder {
 public:
  static Expected<PositionFinder> create(std::string_view needle, const MatcherOptions& options);
  PositionFinder(PositionFinder&&) noexcept;
  PositionFinder& operator=(PositionFinder&&) noexcept;
  ~PositionFinder();

  // The byte offsets, ascending, of the haystack bytes that the needle's bytes were matched
  // with in the alignment that gave the haystack its score (the first-match positions of
  // the greedy pass for tails over 512 bytes). Empty when the haystack does not match.
  std::vector<uint32_t> positions(std::string_view haystack);

 private:
  struct State;
  explicit PositionFinder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace trovek::search

namespace trovek::terms {

// Positions for a query of several terms: the union, ascending, of each group's
// positions, taken from the alternative that gave the group its score (the first of the
// best that pass). A fuzzy term's are those of its alignment, as PositionFinder gives
// them; an anchored term's the bytes it is anchored to; a substring's its first
// occurrence. Exclusions show nothing. A single needle's are PositionFinder's.
class TermsPositionFinder {
 public:
  static Expected<TermsPositionFinder> create(std::string_view query, const ParsedQuery& parsed,
                                              const MatcherOptions& options);
  TermsPositionFinder(TermsPositionFinder&&) noexcept;
  TermsPositionFinder& operator=(TermsPositionFinder&&) noexcept;
  ~TermsPositionFinder();

  // For a haystack that the query matched (an entry's).
  std::vector<uint32_t> positions(std::string_view haystack);

 private:
  struct State;
  explicit TermsPositionFinder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace trovek::terms
