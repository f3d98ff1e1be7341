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

// Appends the field's string to `out`; false when the property is absent (undefined;
// null is present).
Result<bool> read_string_field(napi_env env, napi_value object, const PropertyKey& key, std::string& out) {
  napi_value value;
  Status got = napi::check(napi_get_property(env, object, key.value, &value),
                           [&] { return "Failed to get property with field `" + key.name + "`"; });
  Result<bool> present = got.ok() ? napi::append_string_from_value(env, value, out) : Result<bool>(got);
  if (!present.ok()) {
    ModuleError error = std::move(present).error();
    error.message += " on CandidateInput." + key.name;
    return error;
  }
  return present;
}

struct CandidateKeys {
  PropertyKey text;
  PropertyKey source;
};

// Appends one element to the batch: `text` first, then `source`.
Status append_candidate(napi_env env, napi_value object, const CandidateKeys& keys, CandidateBatch& batch,
                        std::string& source) {
  TROVEK_ASSIGN(bool has_text, read_string_field(env, object, keys.text, batch.text_buffer()));
  if (!has_text) return ModuleError{kStatusInvalidArg, "Missing field `text`"};
  source.clear();
  TROVEK_ASSIGN(bool has_source, read_string_field(env, object, keys.source, source));
  batch.end_candidate(has_source ? std::optional<std::string_view>(source) : std::nullopt);
  return {};
}

}  // namespace

Result<CandidateBatch> candidates_from_value(napi_env env, napi_value array) {
  uint32_t length = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, array, &length), "Failed to get Array length"));
  TROVEK_ASSIGN(PropertyKey text_key, make_key(env, "text"));
  TROVEK_ASSIGN(PropertyKey source_key, make_key(env, "source"));
  const CandidateKeys keys{std::move(text_key), std::move(source_key)};
  CandidateBatch batch;
  // A sparse array may claim billions of elements; reserve no more than real arrays hold.
  batch.reserve(std::min<uint32_t>(length, 1u << 20));
  std::string source;
  // The handles of a few elements die with their scope, so a huge batch does not pile
  // them up (a scope per element would cost two more host calls each).
  constexpr uint32_t kElementsPerScope = 64;
  for (uint32_t first = 0; first < length; first += kElementsPerScope) {
    napi::HandleScope scope(env);
    const uint32_t end = std::min(length, first + kElementsPerScope);
    for (uint32_t i = first; i < end; ++i) {
      napi_value element;
      TROVEK_TRY(napi::check(napi_get_element(env, array, i, &element),
                             [&] { return "Failed to get element with index `" + std::to_string(i) + "`"; }));
      TROVEK_TRY(append_candidate(env, element, keys, batch, source));
    }
  }
  return batch;
}

}  // namespace trovek
