// The body of a query: one matcher call over every candidate under the read lock, or
// several over consecutive ranges of them (see SplitQuery), then the best `limit` entries copied out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/module_error.hpp"
#include "core/shared_index.hpp"
#include "trovek/matcher.hpp"

namespace trovek {

struct QueryMatch {
  std::string text;
  std::string source;
  uint32_t score;
  bool exact;

  friend bool operator==(const QueryMatch&, const QueryMatch&) = default;
};

// The constant options of every query.
MatcherOptions query_options();

// The whole query in one call on the calling thread.
Result<std::vector<QueryMatch>> run_query(SharedIndex& index, std::string_view query, uint32_t limit);

// The best `limit` entries of candidates [begin, end), ordered, numbered by position in
// the whole index. `needle` is trimmed and not empty; the caller holds the read lock.
// `bar`, shared by the ranges of one query, lets a range skip candidates that another
// range has already shown to be out of the answer; the range then returns only those of
// its best `limit` that may belong to the answer, which the merge needs.
Result<std::vector<MatchEntry>> match_range(const IndexState& state, std::string_view needle, size_t begin,
                                            size_t end, uint32_t limit, SharedScoreBar* bar = nullptr);

// Orders the entries of consecutive ranges (concatenated in range order) and copies the
// best `limit` into matches; the caller holds the read lock.
Result<std::vector<QueryMatch>> merge_ranges(const IndexState& state, std::vector<MatchEntry> entries,
                                             uint32_t limit);

}  // namespace trovek
