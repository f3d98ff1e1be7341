#include "core/add_candidates.hpp"

#include <stdexcept>
#include <string_view>

#include "core/fault_injection.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

Result<uint32_t> add_candidates(SharedIndex& index, const std::vector<CandidateInput>& batch) {
  WriteAccess access(index);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();

  size_t bytes = 0;
  for (const CandidateInput& input : batch) bytes += input.text.size();
  state.reserve_more(batch.size(), bytes);

  uint32_t added = 0;
  std::string key;
  for (const CandidateInput& input : batch) {
    const std::string_view text = unicode::trim_white_space(input.text);
    if (text.empty()) continue;
    maybe_inject_fault(text);
    key.clear();
    unicode::append_lower_case(text, key);
    const std::string_view source = input.source ? std::string_view(*input.source) : std::string_view("unknown");
    if (state.add(text, key, source)) ++added;
  }
  return added;
}

}  // namespace trovek
