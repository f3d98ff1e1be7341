/*
 * Takes the index's write lock for the whole addition, makes room for the batch, then alternates
 * between preparing one slice into a reused vector and appending it.
 */
#include "core/add_candidates.hpp"

#include <algorithm>

#include "core/fault_injection.hpp"

namespace trovek {

Result<uint32_t> add_candidates(SharedIndex& index, const CandidateBatch& batch) {
  WriteAccess access(index);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  maybe_inject_growth_fault(batch);
  // Sized for the untrimmed batch with blanks and repeats counted, so this is an upper bound on
  // what gets stored.
  state.reserve_more(batch.size(), batch.text_bytes());
  uint32_t added = 0;
  std::vector<PreparedCandidate> prepared;
  // With 10000 candidates the slices start at 0, 4096 and 8192, and the last holds 1808.
  for (size_t first = 0; first < batch.size(); first += kAdditionSliceCandidates) {
    prepared.clear();
    prepare_candidates(batch, first, std::min(batch.size(), first + kAdditionSliceCandidates), prepared);
    added += append_prepared(state, batch, first, prepared);
  }
  return added;
}

uint32_t append_prepared(IndexState& state, const CandidateBatch& batch, size_t first,
                         const std::vector<PreparedCandidate>& prepared) {
  // The key set is far larger than the caches: each candidate's slot is asked for a few
  // candidates ahead, so that the probe finds it in cache.
  constexpr size_t kAhead = 16;
  // Covers the first 16, which the look-ahead in the loop below starts too late to reach.
  for (size_t i = 0; i < std::min(kAhead, prepared.size()); ++i) state.prefetch_key(prepared[i].hash);
  uint32_t added = 0;
  for (size_t i = 0; i < prepared.size(); ++i) {
    if (i + kAhead < prepared.size()) state.prefetch_key(prepared[i + kAhead].hash);
    const PreparedCandidate& candidate = prepared[i];
    // Blanks keep their place in `prepared`, so first + i stays the candidate's position in the
    // batch.
    if (candidate.text.empty()) continue;
    maybe_inject_fault(candidate.text);
    if (state.add(candidate, batch.source(first + i).value_or("unknown"))) ++added;
  }
  return added;
}

}  // namespace trovek
