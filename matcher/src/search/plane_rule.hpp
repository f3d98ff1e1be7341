// Which haystacks the bit planes let a search drop at its current threshold, before it
// reads anything of them: a haystack stays when one of the rule's clauses holds, each an
// AND of planes (an empty clause always holds). ScoreBound::plane_rule() builds it so that
// every haystack it drops is one that the summary bound settles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace trovek::search {

class PlaneRule {
 public:
  static constexpr size_t kMaxClauses = 48;
  static constexpr size_t kMaxTerms = 160;

  // A rule that keeps every haystack.
  PlaneRule() = default;

  // Whether some haystack may be dropped.
  bool filters() const { return filters_; }
  size_t clauses() const { return clause_count_; }
  std::span<const uint8_t> clause(size_t c) const {
    const size_t first = c == 0 ? 0 : clause_end_[c - 1];
    return {planes_ + first, clause_end_[c] - first};
  }

  // A rule begins keeping nothing, and each clause keeps more. Adding fails, changing
  // nothing, when the rule is full.
  static PlaneRule keeping_nothing();
  bool add_clause(std::span<const uint8_t> planes);
  bool add_clause(std::initializer_list<uint8_t> planes) {
    return add_clause(std::span(planes.begin(), planes.size()));
  }

  // A weight per plane: the clauses keep, after `prefix`'s planes, exactly the haystacks
  // whose planes among `planes` have weights adding up to more than `need` (a minimal such
  // set of planes per clause; none when even all of them do not). Fails, changing
  // nothing, when that takes more clauses or planes than the rule holds.
  bool add_weight_clauses(std::span<const uint8_t> prefix, std::span<const uint8_t> planes,
                          std::span<const int64_t> weights, int64_t need);

  // The verdict for one haystack whose planes are the bits set in `has` (a test's view).
  template <class HasPlane>
  bool keeps(const HasPlane& has) const {
    if (!filters_) return true;
    for (size_t c = 0; c < clause_count_; ++c) {
      bool all = true;
      for (uint8_t p : clause(c)) all = all && has(p);
      if (all) return true;
    }
    return false;
  }

 private:
  bool filters_ = false;
  uint8_t clause_count_ = 0;
  uint8_t clause_end_[kMaxClauses] = {};
  uint8_t planes_[kMaxTerms] = {};
};

}  // namespace trovek::search
