/*
 * Reads a text back as the bytes between two neighbouring end offsets, and gives each distinct
 * source name an id in order of first appearance.
 */
#include "core/candidate_batch.hpp"

namespace trovek {

std::string_view CandidateBatch::text(size_t i) const {
  // With ends 3 and 8, text 1 starts at byte 3 and is 5 bytes long.
  const uint64_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

std::optional<std::string_view> CandidateBatch::source(size_t i) const {
  if (source_ids_[i] == kNoSource) return std::nullopt;
  return std::string_view(sources_[source_ids_[i]]);
}

uint32_t CandidateBatch::source_id(std::string_view source) {
  // Consecutive candidates usually share their source.
  if (last_source_id_ != kNoSource && sources_[last_source_id_] == source) return last_source_id_;
  std::string key(source);
  // The id offered is the index the name gets in sources_ when pushed; a known name keeps its old
  // one.
  auto [found, inserted] = source_lookup_.try_emplace(key, static_cast<uint32_t>(sources_.size()));
  if (inserted) sources_.push_back(std::move(key));
  last_source_id_ = found->second;
  return last_source_id_;
}

void CandidateBatch::add(std::string_view text, std::optional<std::string_view> source) {
  bytes_.append(text);
  end_candidate(source);
}

}  // namespace trovek
