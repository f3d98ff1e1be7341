// The body of a query: one matcher call over every candidate under the read lock, or
// several workers' searches over slices of them (see SplitQuery), then the best `limit`
// entries copied out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module_error.hpp"
#include "core/query_options.hpp"
#include "core/shared_index.hpp"
#include "trovek/matcher.hpp"
#include "trovek/terms.hpp"

namespace trovek {

struct QueryMatch {
  std::string text;
  std::string source;
  uint32_t score;
  bool exact;
  // Only when the query asked for them: the UTF-16 indices of the matched characters of text.
  std::optional<std::vector<uint32_t>> positions = std::nullopt;

  friend bool operator==(const QueryMatch&, const QueryMatch&) = default;
};

// The constant options of every query.
MatcherOptions query_options();

// The whole query in one call on the calling thread.
Result<std::vector<QueryMatch>> run_query(SharedIndex& index, std::string_view query, uint32_t limit,
                                          const QueryOptions& options = {});

// Gives each match its positions when the options ask for them (from the copied texts,
// so without the lock). `needle` is the trimmed query.
Status add_positions(std::vector<QueryMatch>& matches, std::string_view needle, const QueryOptions& options);

// The entries one search over the live candidates keeps (skipping removed ones), in
// index order, for merge_entries; the caller holds the read lock.
Result<std::vector<MatchEntry>> search_live_runs(const IndexState& state, std::string_view needle,
                                                 const std::optional<terms::ParsedQuery>& parsed,
                                                 const QueryOptions& options, uint32_t limit);

// Orders the entries that several searches kept (given in index order), equal scores as
// `tiebreak` says, and copies the best `limit` into matches; the caller holds the read lock.
Result<std::vector<QueryMatch>> merge_entries(const IndexState& state, std::vector<MatchEntry> entries, uint32_t limit,
                                              Tiebreak tiebreak = Tiebreak::Index);

}  // namespace trovek
