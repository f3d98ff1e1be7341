// Interned source names: candidates store a small id instead of a copy of the name,
// since most candidates of a batch share one source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovek {

class SourceTable {
 public:
  uint32_t intern(std::string_view name);
  std::string_view name(uint32_t id) const { return names_[id]; }
  size_t size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // unique_ptr keeps each name's bytes in place while the vector grows.
  std::vector<std::unique_ptr<const std::string>> owned_;
  std::vector<std::string_view> names_;
  std::unordered_map<std::string_view, uint32_t, Hash, std::equal_to<>> ids_;
};

}  // namespace trovek
