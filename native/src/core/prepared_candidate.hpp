// What an addition works out for a candidate before it looks at the store: its trimmed
// text, its key's hash, its signature and summary. It depends on the candidate alone, so
// a large batch can have it worked out on several threads while one appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/candidate_batch.hpp"
#include "trovek/matcher.hpp"

namespace trovek {

struct PreparedCandidate {
  std::string_view text;  // trimmed, into the batch; empty: the candidate is dropped
  uint32_t hash = 0;      // key_hash() of the lower-cased text
  uint64_t signature = 0;
  CandidateSummary summary{};
};

// `key` is scratch space for the lower-cased text.
PreparedCandidate prepare_candidate(std::string_view text, std::string& key);

// Candidates [begin, end) of the batch, appended to `out`.
void prepare_candidates(const CandidateBatch& batch, size_t begin, size_t end, std::vector<PreparedCandidate>& out);

}  // namespace trovek
