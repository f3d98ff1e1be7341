// The runs of candidates a query searches: the stretches between removed candidates.
// Without removals, [begin, end) is one run.
#pragma once

#include <cstddef>
#include <optional>

#include "core/index_state.hpp"

namespace trovek {

// Calls search(run_begin, run_end) for each run of live candidates in [begin, end), in
// order, until one returns an error, which it answers.
template <class Search>
auto for_each_live_run(const IndexState& state, size_t begin, size_t end, Search&& search)
    -> decltype(search(begin, end)) {
  if (state.removed_count() == 0) return begin < end ? search(begin, end) : decltype(search(begin, end)){};
  for (size_t run = state.next_live(begin, end); run < end;) {
    const size_t run_end = state.next_removed(run, end);
    if (auto error = search(run, run_end)) return error;
    run = state.next_live(run_end, end);
  }
  return {};
}

}  // namespace trovek
