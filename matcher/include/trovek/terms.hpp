// Queries of several terms: a candidate matches when it matches every term, in any
// order, and scores the sum of its terms' scores, each term scored as a needle of its
// own. The extended syntax adds fzf's operators. Plain C++, no Node-API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trovek/matcher.hpp"

namespace trovek::terms {

enum class Syntax : uint8_t {
  Terms,     // terms split on runs of spaces, every one fuzzy
  Extended,  // the same, with 'substring, ^prefix, suffix$, !exclusion, a | b and "\ "
  Exact,     // the extended syntax with plain terms as substrings, and 'term fuzzy
};

// How a term tests a candidate. Every test but Fuzzy compares bytes with ASCII case
// folded, as the fuzzy match does.
enum class TermKind : uint8_t {
  Fuzzy,      // the term's bytes in order, the single-needle match
  Substring,  // 'term
  Prefix,     // ^term
  Suffix,     // term$
  Whole,      // ^term$: the candidate is the term
};

struct Term {
  TermKind kind = TermKind::Fuzzy;
  bool inverse = false;  // !term: the candidate must not pass the test
  std::string text;

  friend bool operator==(const Term&, const Term&) = default;
};

// A candidate passes a group when it passes any of its alternatives (a | b).
using TermGroup = std::vector<Term>;

struct ParsedQuery {
  std::vector<TermGroup> groups;  // every group must pass

  // One fuzzy term equal to the whole query: the single needle of a plain query.
  bool is_single_needle(std::string_view query) const {
    return groups.size() == 1 && groups[0].size() == 1 && groups[0][0].kind == TermKind::Fuzzy &&
           !groups[0][0].inverse && groups[0][0].text == query;
  }

  // Whether any term adds to a score. A query without one (exclusions only, or nothing)
  // lists its survivors in list order, every one scoring 0, whatever breaks ties.
  bool scores() const {
    for (const TermGroup& group : groups) {
      for (const Term& term : group) {
        if (!term.inverse) return true;
      }
    }
    return false;
  }

  friend bool operator==(const ParsedQuery&, const ParsedQuery&) = default;
};

// Parses a trimmed query. Every query has a reading, as in fzf: an operator with no term
// left (`!`, `^`, `'`, `^$`) is dropped, a `|` with no term before it, or just after
// another `|`, is a term of its own, and a `|` at the end is dropped.
ParsedQuery parse(std::string_view query, Syntax syntax);

// The first `limit` entries, best first (equal scores by index, or shorter haystacks
// first under Tiebreak::Length when the query scores()), of the candidates that
// pass every group. A group's score is the best of its alternatives that pass (0 for an
// inverse one), a candidate's the sum of its groups' (at most 65535); `exact` marks a
// haystack equal to `query`, the whole trimmed query. A query with no group lists every
// haystack, and one with only inverse terms every survivor, in list order with score 0.
// A term longer than the single needle may be fails as that needle would. A single
// needle is answered by search::match_list_top.
Expected<std::vector<MatchEntry>> match_list_top(std::string_view query, const ParsedQuery& parsed,
                                                 std::span<const std::string_view> haystacks,
                                                 const MatcherOptions& options, size_t limit);
Expected<std::vector<MatchEntry>> match_list_top(std::string_view query, const ParsedQuery& parsed,
                                                 const PackedHaystacks& haystacks, const MatcherOptions& options,
                                                 uint64_t index_offset, size_t limit);

// The same as search::TopSearch does for one needle: a search over slices offered in
// ascending list order, sharing a score bar with other searches over the same list.
class TermsSearch {
 public:
  static Expected<TermsSearch> create(std::string_view query, const ParsedQuery& parsed, const MatcherOptions& options,
                                      size_t limit, SharedScoreBar* bar = nullptr);
  TermsSearch(TermsSearch&&) noexcept;
  TermsSearch& operator=(TermsSearch&&) noexcept;
  ~TermsSearch();

  std::optional<MatchError> search(const PackedHaystacks& haystacks, uint64_t index_offset);
  std::vector<MatchEntry> take() &&;

 private:
  struct State;
  explicit TermsSearch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace trovek::terms
