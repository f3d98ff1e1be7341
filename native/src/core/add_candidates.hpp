// The body of an addition: trims, drops blanks and seen keys, appends the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/module_error.hpp"
#include "core/shared_index.hpp"

namespace trovek {

struct CandidateInput {
  std::string text;                   // untrimmed
  std::optional<std::string> source;  // absent: stored as "unknown"
};

inline constexpr const char* kPoisonedMessage = "trovek index lock poisoned";

// Runs on a worker thread. Returns how many candidates were appended. A failed
// allocation propagates as an exception and poisons the index (WriteAccess).
Result<uint32_t> add_candidates(SharedIndex& index, const std::vector<CandidateInput>& batch);

}  // namespace trovek
