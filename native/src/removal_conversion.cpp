/*
 * Copies a script array of strings into one CandidateBatch and stops at the first element that
 * cannot be read as a string, so a caller gets either the whole batch or an error.
 */
#include "removal_conversion.hpp"

#include <algorithm>
#include <string>

#include "napi/check.hpp"
#include "napi/handle_scope.hpp"
#include "napi/values.hpp"

namespace trovek {

Result<CandidateBatch> removal_texts_from_value(napi_env env, napi_value array) {
  uint32_t length = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, array, &length), "Failed to get Array length"));
  CandidateBatch batch;
  batch.reserve(length);
  constexpr uint32_t kElementsPerScope = 64;  // as an addition's conversion
  for (uint32_t first = 0; first < length; first += kElementsPerScope) {
    // Closing the scope after each round bounds the live element handles to 64: an array of 130
    // takes rounds from 0, 64 and 128.
    napi::HandleScope scope(env);
    for (uint32_t i = first; i < std::min(length, first + kElementsPerScope); ++i) {
      napi_value element;
      TROVEK_TRY(napi::check(napi_get_element(env, array, i, &element),
                             [&] { return "Failed to get element with index `" + std::to_string(i) + "`"; }));
      Result<bool> present = napi::append_string_from_value(env, element, batch.text_buffer());
      // A success holding false is undefined, as a hole in the array reads, and is refused too.
      if (present.ok() && !present.value()) {
        present = ModuleError{kStatusStringExpected, "Expected a string, got `Undefined`"};
      }
      if (!present.ok()) {
        ModuleError error = std::move(present).error();
        error.message += " with index `" + std::to_string(i) + "`";
        return error;
      }
      batch.end_candidate(std::nullopt);
    }
  }
  return batch;
}

}  // namespace trovek
