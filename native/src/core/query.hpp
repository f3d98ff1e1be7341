// The body of a query: one matcher call over every candidate under the read lock, or
// several over slices of them (see QuerySplit), then the best `limit` entries copied out.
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
};

// The constant options of every query.
MatcherOptions query_options();

// The whole query in one call on the calling thread.
Result<std::vector<QueryMatch>> run_query(SharedIndex& index, std::string_view query, uint32_t limit);

// Entries of candidates [begin, end) in index order (unsorted), numbered by position in
// the whole index. `needle` is trimmed and not empty. Takes the read lock itself.
Result<std::vector<MatchEntry>> match_slice(SharedIndex& index, std::string_view needle, size_t begin, size_t end);

// Orders the entries of all slices (concatenated in index order) and copies the best
// `limit` into matches. Takes the read lock itself.
Result<std::vector<QueryMatch>> collect_matches(SharedIndex& index, std::vector<MatchEntry> entries, uint32_t limit);

}  // namespace trovek
