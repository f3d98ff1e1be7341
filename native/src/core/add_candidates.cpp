#include "core/add_candidates.hpp"

#include <stdexcept>
#include <string_view>

#include "core/fault_injection.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

Result<uint32_t> add_candidates(SharedIndex& index, const CandidateBatch& batch) {
  WriteAccess access(index);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  state.reserve_more(batch.size(), batch.text_bytes());

  uint32_t added = 0;
  std::string key;
  for (size_t i = 0; i < batch.size(); ++i) {
    const std::string_view text = unicode::trim_white_space(batch.text(i));
    if (text.empty()) continue;
    maybe_inject_fault(text);
    key.clear();
    unicode::append_lower_case(text, key);
    if (state.add(text, key, batch.source(i).value_or("unknown"))) ++added;
  }
  return added;
}

}  // namespace trovek
