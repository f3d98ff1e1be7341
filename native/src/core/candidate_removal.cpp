#include "core/candidate_removal.hpp"

#include "core/add_candidates.hpp"

namespace trovek {

Result<uint32_t> remove_candidates(SharedIndex& index, const CandidateBatch& texts) {
  WriteAccess access(index);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  uint32_t removed = 0;
  for (size_t i = 0; i < texts.size(); ++i) removed += state.remove(texts.text(i)) ? 1 : 0;
  if (removed == 0) return removed;
  if (state.removed_count() * kCompactionShare > state.size()) state.compact();
  index.refinement.retire();
  return removed;
}

}  // namespace trovek
