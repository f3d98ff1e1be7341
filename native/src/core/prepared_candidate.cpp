#include "core/prepared_candidate.hpp"

#include "core/key_hash.hpp"
#include "core/unicode/unicode.hpp"

namespace trovek {

namespace {

// Fills `prepared` where it lies: a record built apart and copied in is read back in
// wider pieces than its fields were written in, which stalls on every candidate.
void prepare_into(std::string_view text, std::string& key, PreparedCandidate& prepared) {
  prepared.text = unicode::trim_white_space(text);
  if (prepared.text.empty()) return;
  key.clear();
  unicode::append_lower_case(prepared.text, key);
  prepared.hash = key_hash(key);
  prepared.signature = byte_signature(prepared.text);
  prepared.summary = candidate_summary(prepared.text);
}

}  // namespace

PreparedCandidate prepare_candidate(std::string_view text, std::string& key) {
  PreparedCandidate prepared;
  prepare_into(text, key, prepared);
  return prepared;
}

void prepare_candidates(const CandidateBatch& batch, size_t begin, size_t end, std::vector<PreparedCandidate>& out) {
  const size_t first = out.size();
  out.resize(first + (end - begin));
  std::string key;
  for (size_t i = begin; i < end; ++i) prepare_into(batch.text(i), key, out[first + (i - begin)]);
}

}  // namespace trovek
