#include "candidate_conversion.hpp"

#include <algorithm>
#include <string>

#include "napi/check.hpp"
#include "napi/handle_scope.hpp"
#include "napi/values.hpp"

namespace trovek {

namespace {

// A property key, created once per batch: the host looks a reused key up much faster.
struct PropertyKey {
  std::string name;
  napi_value value = nullptr;
};

Result<PropertyKey> make_key(napi_env env, std::string name) {
  napi_value value;
  TROVEK_TRY(napi::check(napi_create_string_utf8(env, name.data(), name.size(), &value),
                         [&] { return "Failed to create property key with `" + name + "`"; }));
  return PropertyKey{std::move(name), value};
}

// The field's string, or nothing when the property is absent (undefined; null is present).
Result<std::optional<std::string>> read_string_field(napi_env env, napi_value object, const PropertyKey& key) {
  napi_value value;
  Status got = napi::check(napi_get_property(env, object, key.value, &value),
                           [&] { return "Failed to get property with field `" + key.name + "`"; });
  Result<std::optional<std::string>> text =
      got.ok() ? napi::optional_string_from_value(env, value) : Result<std::optional<std::string>>(got);
  if (!text.ok()) {
    ModuleError error = std::move(text).error();
    error.message += " on CandidateInput." + key.name;
    return error;
  }
  return text;
}

struct CandidateKeys {
  PropertyKey text;
  PropertyKey source;
};

Result<CandidateInput> candidate_from_value(napi_env env, napi_value object, const CandidateKeys& keys) {
  TROVEK_ASSIGN(std::optional<std::string> text, read_string_field(env, object, keys.text));
  if (!text) return ModuleError{kStatusInvalidArg, "Missing field `text`"};
  TROVEK_ASSIGN(std::optional<std::string> source, read_string_field(env, object, keys.source));
  return CandidateInput{std::move(*text), std::move(source)};
}

}  // namespace

Result<std::vector<CandidateInput>> candidates_from_value(napi_env env, napi_value array) {
  uint32_t length = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, array, &length), "Failed to get Array length"));
  TROVEK_ASSIGN(PropertyKey text_key, make_key(env, "text"));
  TROVEK_ASSIGN(PropertyKey source_key, make_key(env, "source"));
  const CandidateKeys keys{std::move(text_key), std::move(source_key)};
  std::vector<CandidateInput> batch;
  // A sparse array may claim billions of elements; reserve no more than real arrays hold.
  batch.reserve(std::min<uint32_t>(length, 1u << 20));
  for (uint32_t i = 0; i < length; ++i) {
    // The handles of one element die with its scope, so a huge batch does not pile them up.
    napi::HandleScope scope(env);
    napi_value element;
    TROVEK_TRY(napi::check(napi_get_element(env, array, i, &element),
                           [&] { return "Failed to get element with index `" + std::to_string(i) + "`"; }));
    TROVEK_ASSIGN(CandidateInput candidate, candidate_from_value(env, element, keys));
    batch.push_back(std::move(candidate));
  }
  return batch;
}

}  // namespace trovek
