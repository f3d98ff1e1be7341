// The weights as the alignment's cells read them, derived from ScoreWeights in one place for
// every cell width: the 16-bit kernels splat them once per call, and where
// cells_fit_in_bytes holds, the engine narrows them to bytes once per needle (then every value
// here is below 256) and the byte kernels load those. A new weight is one field, one line in
// `from` and one in `map`; the compiler flags a list that misses it (-Wmissing-field-initializers).
#pragma once

#include "trovek/matcher.hpp"

namespace trovek::rules {

template <class T>
struct CellWeights {
  T extend_1, extend_2, extend_4, extend_8;  // s * gap_extend_penalty for the left-gap scan's hops
  T open_extra;                              // gap_open_penalty - gap_extend_penalty
  T match_addend;                            // match_score + mismatch_penalty
  T mismatch;
  T same_case;
  T camel_case;
  T after_delimiter;
  T first_byte;  // first_byte_bonus, at haystack position 0 only

  // `every(v)`: the value v in every cell, `first(v)`: v in the cell of position 0 only. Sums
  // and multiples are formed in unsigned and narrowed by the callers, so that they wrap like
  // the cells. Both are lambdas of the caller's translation unit, so each instruction set's
  // copy stays its own.
  template <class Every, class First>
  [[gnu::always_inline]] static CellWeights from(const ScoreWeights& w, Every every, First first) {
    return {every(unsigned{w.gap_extend_penalty}),
            every(2u * w.gap_extend_penalty),
            every(4u * w.gap_extend_penalty),
            every(8u * w.gap_extend_penalty),
            every(unsigned{w.gap_open_penalty} - w.gap_extend_penalty),
            every(unsigned{w.match_score} + w.mismatch_penalty),
            every(unsigned{w.mismatch_penalty}),
            every(unsigned{w.same_case_bonus}),
            every(unsigned{w.camel_case_bonus}),
            every(unsigned{w.after_delimiter_bonus}),
            first(unsigned{w.first_byte_bonus})};
  }

  // The same weights in another form (bytes spread once per needle, loaded as lanes): `every`
  // for the fields held in every cell, `first` for first_byte.
  template <class Every, class First>
  [[gnu::always_inline]] auto map(Every every, First first) const -> CellWeights<decltype(every(extend_1))> {
    return {every(extend_1),   every(extend_2),        every(extend_4),  every(extend_8),
            every(open_extra), every(match_addend),    every(mismatch),  every(same_case),
            every(camel_case), every(after_delimiter), first(first_byte)};
  }
};

}  // namespace trovek::rules
