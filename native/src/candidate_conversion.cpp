#include "candidate_conversion.hpp"

#include <algorithm>
#include <string>

#include "napi/check.hpp"
#include "napi/values.hpp"

namespace trovek {

namespace {

// The property's value, or nullptr when it is absent (undefined).
Result<napi_value> read_property(napi_env env, napi_value object, const std::string& key) {
  napi_value key_value;
  napi_value value;
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_create_string_utf8(env, key.data(), key.size(), &key_value),
                         [&] { return "Failed to create property key with `" + key + "`"; }));
  TROVEK_TRY(napi::check(napi_get_property(env, object, key_value, &value),
                         [&] { return "Failed to get property with field `" + key + "`"; }));
  TROVEK_TRY(napi::check(napi_typeof(env, value, &type), ""));
  return type == napi_undefined ? nullptr : value;
}

// The field's string, or nothing when absent.
Result<std::optional<std::string>> read_string_field(napi_env env, napi_value object, const std::string& key) {
  Result<napi_value> value = read_property(env, object, key);
  if (value.ok() && value.value() == nullptr) return std::optional<std::string>();
  Result<std::string> text = value.ok() ? napi::string_from_value(env, value.value()) : Result<std::string>(value.error());
  if (!text.ok()) {
    ModuleError error = std::move(text).error();
    error.message += " on CandidateInput." + key;
    return error;
  }
  return std::optional<std::string>(std::move(text).value());
}

Result<CandidateInput> candidate_from_value(napi_env env, napi_value object) {
  TROVEK_ASSIGN(std::optional<std::string> text, read_string_field(env, object, "text"));
  if (!text) return ModuleError{kStatusInvalidArg, "Missing field `text`"};
  TROVEK_ASSIGN(std::optional<std::string> source, read_string_field(env, object, "source"));
  return CandidateInput{std::move(*text), std::move(source)};
}

}  // namespace

Result<std::vector<CandidateInput>> candidates_from_value(napi_env env, napi_value array) {
  uint32_t length = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, array, &length), "Failed to get Array length"));
  std::vector<CandidateInput> batch;
  // A sparse array may claim billions of elements; reserve no more than real arrays hold.
  batch.reserve(std::min<uint32_t>(length, 1u << 20));
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element;
    TROVEK_TRY(napi::check(napi_get_element(env, array, i, &element),
                           [&] { return "Failed to get element with index `" + std::to_string(i) + "`"; }));
    TROVEK_ASSIGN(CandidateInput candidate, candidate_from_value(env, element));
    batch.push_back(std::move(candidate));
  }
  return batch;
}

}  // namespace trovek
