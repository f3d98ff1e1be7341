/*
 * Builds a rule's clauses, stored back to back in one array, each starting where the previous one
 * ends. A condition on weights becomes one clause per minimal set of planes, appended through
 * add_clause. An addition that fails leaves the rule unchanged.
 */
#include "search/plane_rule.hpp"

#include <algorithm>
#include <cstring>

namespace trovek::search {

PlaneRule PlaneRule::keeping_nothing() {
  PlaneRule rule;
  rule.filters_ = true;
  return rule;
}

bool PlaneRule::add_clause(std::span<const uint8_t> planes) {
  const size_t first = clause_count_ == 0 ? 0 : clause_end_[clause_count_ - 1];
  if (clause_count_ == kMaxClauses || first + planes.size() > kMaxTerms) return false;
  std::copy(planes.begin(), planes.end(), planes_ + first);
  clause_end_[clause_count_++] = static_cast<uint8_t>(first + planes.size());
  return true;
}

bool PlaneRule::add_weight_clauses(std::span<const uint8_t> prefix, std::span<const uint8_t> planes,
                                   std::span<const int64_t> weights, int64_t need) {
  // Even the empty sum passes, so the prefix alone decides.
  if (need < 0) return add_clause(prefix);
  // Planes of no weight never help a sum past `need`.
  constexpr size_t kMaxWeighted = 12;
  uint8_t weighted[kMaxWeighted];
  int64_t weight[kMaxWeighted];
  size_t k = 0;
  for (size_t i = 0; i < planes.size(); ++i) {
    if (weights[i] <= 0) continue;
    // The cap keeps the loop over sets at 4095 rounds or fewer.
    if (k == kMaxWeighted) return false;
    weighted[k] = planes[i];
    weight[k++] = weights[i];
  }
  // A clause may fail to fit after others were added; this copy undoes them.
  const PlaneRule before = *this;
  uint8_t clause[kMaxTerms];
  if (prefix.size() + k > kMaxTerms) return false;
  std::copy(prefix.begin(), prefix.end(), clause);
  // A set is minimal when it passes `need` and no longer does without its lightest plane.
  for (uint32_t set = 1; set < (1u << k); ++set) {
    int64_t sum = 0;
    int64_t lightest = INT64_MAX;
    size_t length = prefix.size();
    for (uint32_t left = set; left != 0; left &= left - 1) {
      const auto i = static_cast<size_t>(__builtin_ctz(left));
      sum += weight[i];
      lightest = std::min(lightest, weight[i]);
      clause[length++] = weighted[i];
    }
    // With weights 5, 3, 2 and need 6, {5, 3} and {5, 2} become clauses; {3, 2} sums to only 5,
    // and all three together still pass without the 2.
    if (sum <= need || sum - lightest > need) continue;
    if (!add_clause(std::span<const uint8_t>(clause, length))) {
      *this = before;
      return false;
    }
  }
  return true;
}

}  // namespace trovek::search
