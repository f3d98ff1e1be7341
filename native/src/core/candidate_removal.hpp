// The body of a removal: each text's key (trimmed, lower-cased, as an addition computes
// it) leaves the index with its candidate. Removed candidates are skipped by queries at
// once and their room is taken back by compaction, in the same task, once they make up a
// share of the store: compacting costs a pass over the whole store, so removing a few
// candidates at a time stays cheap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/candidate_batch.hpp"
#include "core/module_error.hpp"
#include "core/shared_index.hpp"

namespace trovek {

// The store is compacted once removed candidates pass 1 / kCompactionShare of its positions:
// each run of candidates between removed ones is a search call of its own, and a few
// thousand of them slow a query measurably (bench/options.js removal).
inline constexpr size_t kCompactionShare = 256;

// Runs on a worker thread. The removal itself takes the write lock, so a query sees the
// store before it or after it, never halfway; a compaction copies the store beside the
// queries and takes the write lock only to swap the copy in. Returns how many candidates were removed; lines
// added as given have no key and stay. Retires the refinement record, which was made
// over the candidates as they were.
Result<uint32_t> remove_candidates(SharedIndex& index, const CandidateBatch& texts);

}  // namespace trovek
