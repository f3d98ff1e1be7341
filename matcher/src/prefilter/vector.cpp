// The vector prefilter. Until the 16-lane version lands it answers as the byte-by-byte one.
#include "prefilter/prefilter.hpp"

namespace trovek::prefilter::vector {

Verdict match_haystack(std::span<const CasePair> case_pairs, std::string_view haystack) {
  return scalar::match_haystack(case_pairs, haystack);
}

Verdict match_haystack_typos(std::span<const CasePair> case_pairs, std::string_view haystack,
                             uint16_t budget) {
  return scalar::match_haystack_typos(case_pairs, haystack, budget);
}

}  // namespace trovek::prefilter::vector
