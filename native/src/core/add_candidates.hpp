// The body of an addition: trims, drops blanks and seen keys, appends the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/candidate_batch.hpp"
#include "core/module_error.hpp"
#include "core/shared_index.hpp"

namespace trovek {

inline constexpr const char* kPoisonedMessage = "trovek index lock poisoned";

// Runs on a worker thread. Returns how many candidates were appended. A failed
// allocation propagates as an exception and poisons the index (WriteAccess).
// Texts are taken untrimmed; a candidate without a source is stored with "unknown".
Result<uint32_t> add_candidates(SharedIndex& index, const CandidateBatch& batch);

}  // namespace trovek
