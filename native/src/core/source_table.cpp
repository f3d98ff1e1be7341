/*
 * Gives each distinct name the next position in names_ as its id; map keys view the owned copy,
 * not the caller's bytes.
 */
#include "core/source_table.hpp"

namespace trovek {

uint32_t SourceTable::intern(std::string_view name) {
  if (auto found = ids_.find(name); found != ids_.end()) return found->second;
  const auto id = static_cast<uint32_t>(names_.size());
  owned_.push_back(std::make_unique<const std::string>(name));
  names_.push_back(*owned_.back());
  ids_.emplace(names_.back(), id);
  return id;
}

}  // namespace trovek
