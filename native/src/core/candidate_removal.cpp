#include "core/candidate_removal.hpp"

#include <new>
#include <optional>

#include "core/add_candidates.hpp"
#include "core/fault_injection.hpp"

namespace trovek {

namespace {

bool past_share(const IndexState& state) { return state.removed_count() * kCompactionShare > state.size(); }

// The new store is copied under the read lock, so queries go on meanwhile; the write lock
// is taken only to swap it in. A write between the two (an addition) leaves the copy
// stale: the compaction is then made again under the write lock. A copy that cannot get
// its memory is given up: the removal stands, the room waits for the next one.
void compact_beside_queries(SharedIndex& index) {
  std::optional<IndexState::Compacted> built;
  try {
    ReadAccess access(index);
    if (access.poisoned() || !past_share(access.state())) return;
    built.emplace(access.state().compacted());
  } catch (const std::bad_alloc&) {
    return;
  }
  WriteAccess access(index);
  if (access.poisoned()) return;
  IndexState& state = access.state();
  if (built->changes == state.changes()) {
    state.adopt(std::move(*built));
  } else if (past_share(state)) {
    built.reset();
    try {
      state.compact();
    } catch (const std::bad_alloc&) {
      return;  // compacted() failed before adopt() changed anything
    }
  }
  // A record made between the two steps covers the positions as they were.
  index.refinement.retire();
}

}  // namespace

Result<uint32_t> remove_candidates(SharedIndex& index, const CandidateBatch& texts) {
  uint32_t removed = 0;
  {
    WriteAccess access(index);
    if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
    IndexState& state = access.state();
    state.reserve_removals(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      maybe_inject_fault(texts.text(i));
      removed += state.unkey(texts.text(i)) ? 1 : 0;
    }
    state.mark_unkeyed();
    if (removed == 0) return removed;
    index.refinement.retire();
    if (!past_share(state)) return removed;
  }
  compact_beside_queries(index);
  return removed;
}

}  // namespace trovek
