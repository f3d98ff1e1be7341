// The body of an addition: trims, drops blanks and seen keys, appends the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/candidate_batch.hpp"
#include "core/module_error.hpp"
#include "core/prepared_candidate.hpp"
#include "core/shared_index.hpp"

namespace trovek {

inline constexpr const char* kPoisonedMessage = "trovek index lock poisoned";

// A batch is prepared and appended in slices of this many candidates: a slice's prepared
// records stay in the caches while they are appended.
inline constexpr size_t kAdditionSliceCandidates = 4096;

// Runs on a worker thread. Returns how many candidates were appended. A failed
// allocation propagates as an exception; it poisons the index (WriteAccess) only once
// some candidate of the batch was appended.
// Texts are taken untrimmed; a candidate without a source is stored with "unknown".
Result<uint32_t> add_candidates(SharedIndex& index, const CandidateBatch& batch);

// Appends the prepared candidates of the batch from `first` on, in order, under the
// caller's write lock; returns how many were new.
uint32_t append_prepared(IndexState& state, const CandidateBatch& batch, size_t first,
                         const std::vector<PreparedCandidate>& prepared);

}  // namespace trovek
