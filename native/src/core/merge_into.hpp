// The last worker of a call split over the pool merges what every worker left. Nothing may
// escape from that merge: a caller that caught it would count the worker twice, so a
// failure becomes the call's answer instead.
#pragma once

#include <exception>
#include <optional>

#include "core/module_error.hpp"

namespace trovek {

template <class Answer, class Merge>
void merge_into(std::optional<Answer>& answer, Merge&& merge, const char* unknown_failure) {
  try {
    merge();
  } catch (const std::exception& e) {
    answer.emplace(ModuleError{kStatusGenericFailure, e.what()});
  } catch (...) {
    answer.emplace(ModuleError{kStatusGenericFailure, unknown_failure});
  }
}

}  // namespace trovek
