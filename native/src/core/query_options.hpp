// What a script may ask of one query beyond its text and limit: the third argument of
// queryAsync, once read and checked on the script thread. Plain C++, so that the task
// bodies and their tests use it without Node-API. The defaults are the query as it is
// without options.
#pragma once

#include <cstdint>

#include <optional>
#include <string_view>

#include "trovek/matcher.hpp"
#include "trovek/schemes.hpp"
#include "trovek/terms.hpp"

namespace trovek {

struct QueryOptions {
  // Needle bytes a candidate may fail to supply (0 to 2).
  uint16_t typos = 0;
  // How the query reads: none for one needle, else as terms (terms::Syntax).
  std::optional<terms::Syntax> syntax = std::nullopt;
  // The scoring scheme, and the caller's constants in place of the scheme's.
  Scheme scheme = Scheme::kDefault;
  std::optional<ScoreWeights> weights = std::nullopt;
  // Equal scores: by index order (as added), or shorter texts first, then by index.
  // Absent: the scheme's (shorter first for the smart and path schemes, else by index).
  std::optional<Tiebreak> tiebreak = std::nullopt;
  // Each match carries the UTF-16 indices of its matched characters.
  bool positions = false;
};

// The matcher's options for a query with these options and this (trimmed) needle: the
// schemes other than the default apply smart case to it.
MatcherOptions matcher_options(const QueryOptions& options, std::string_view needle);

// How the answer orders equal scores: as the matcher options say, but in list order for a
// query of several terms of which none scores (exclusions only).
Tiebreak answer_tiebreak(const QueryOptions& options, std::string_view needle,
                         const std::optional<terms::ParsedQuery>& parsed);

}  // namespace trovek
