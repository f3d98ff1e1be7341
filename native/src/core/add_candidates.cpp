#include "core/add_candidates.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/fault_injection.hpp"
#include "core/key_hash.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

Result<uint32_t> add_candidates(SharedIndex& index, const CandidateBatch& batch) {
  WriteAccess access(index);
  if (access.poisoned()) return ModuleError{kStatusGenericFailure, kPoisonedMessage};
  IndexState& state = access.state();
  state.reserve_more(batch.size(), batch.text_bytes());

  // The key set is far larger than the caches: each candidate's key is made a few
  // candidates ahead, and its slot asked for then, so that the probe finds it in cache.
  constexpr size_t kAhead = 16;
  struct Prepared {
    std::string_view text;
    std::string key;
    uint32_t hash = 0;
  };
  std::array<Prepared, kAhead> ahead;
  auto prepare = [&](size_t i) {
    Prepared& p = ahead[i % kAhead];
    p.text = unicode::trim_white_space(batch.text(i));
    p.key.clear();
    if (p.text.empty()) return;
    unicode::append_lower_case(p.text, p.key);
    p.hash = key_hash(p.key);
    state.prefetch_key(p.hash);
  };
  for (size_t i = 0; i < std::min(kAhead, batch.size()); ++i) prepare(i);

  uint32_t added = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    const Prepared& p = ahead[i % kAhead];
    if (!p.text.empty()) {
      maybe_inject_fault(p.text);
      if (state.add(p.text, p.key, p.hash, batch.source(i).value_or("unknown"))) ++added;
    }
    if (i + kAhead < batch.size()) prepare(i + kAhead);
  }
  return added;
}

}  // namespace trovek
