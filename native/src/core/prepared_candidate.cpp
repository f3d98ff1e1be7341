#include "core/prepared_candidate.hpp"

#include "core/key_hash.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

PreparedCandidate prepare_candidate(std::string_view text, std::string& key) {
  PreparedCandidate prepared;
  prepared.text = unicode::trim_white_space(text);
  if (prepared.text.empty()) return prepared;
  key.clear();
  unicode::append_lower_case(prepared.text, key);
  prepared.hash = key_hash(key);
  prepared.signature = byte_signature(prepared.text);
  prepared.summary = candidate_summary(prepared.text);
  return prepared;
}

void prepare_candidates(const CandidateBatch& batch, size_t begin, size_t end, std::vector<PreparedCandidate>& out) {
  out.reserve(out.size() + (end - begin));
  std::string key;
  for (size_t i = begin; i < end; ++i) out.push_back(prepare_candidate(batch.text(i), key));
}

}  // namespace trovek
