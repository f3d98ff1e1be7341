// Conversions between script values and C++ values.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/large_buffer.hpp"
#include "core/module_error.hpp"
#include "napi/check.hpp"

namespace trovek::napi {

// The name of a value type as error messages show it ("Undefined", "Number", ...).
std::string_view type_name(napi_valuetype type);

// A description of a value cut after a few hundred bytes, at a character boundary, with an
// ellipsis, so that a huge value makes a short message.
std::string bounded(std::string text);

// The UTF-8 bytes of a script string; any other value fails with the host's status and
// a message that describes the value.
Result<std::string> string_from_value(napi_env env, napi_value value);

// The same, appended to `out` (a std::string or a LargeString); undefined reads as absent
// (false) and appends nothing.
template <class String>
Result<bool> append_string_from_value(napi_env env, napi_value value, String& out);

// The UTF-16 units of a script string, in place of `out`'s content; fails for any other value.
Status read_utf16(napi_env env, napi_value value, std::u16string& out);

// An unsigned 32-bit number as the host converts it; a non-number fails with the host's
// status and a message that names the value's type.
Result<uint32_t> uint32_from_value(napi_env env, napi_value value);

// A script string of the text, whatever its length (up to the host's limit in UTF-16 units).
Result<napi_value> string_to_value(napi_env env, std::string_view text);

// Defines elements [first, first + count) of `array` as `values`, writable, enumerable and
// configurable, as an assignment would make them but without running any setter a script
// put on Array.prototype.
Status define_elements(napi_env env, napi_value array, uint32_t first, const napi_value* values, size_t count);
Result<napi_value> uint32_to_value(napi_env env, uint32_t number);

// Calls visit(name, value, type) for each own enumerable key of an options object whose
// value is not undefined (a key set to undefined counts as absent), stopping at the first
// failure it returns.
template <class Visit>
Status for_each_option(napi_env env, napi_value object, Visit&& visit) {
  napi_value keys;
  uint32_t count = 0;
  TROVEK_TRY(check(napi_get_property_names(env, object, &keys), "Failed to read the options' keys"));
  TROVEK_TRY(check(napi_get_array_length(env, keys, &count), "Failed to read the options' keys"));
  for (uint32_t i = 0; i < count; ++i) {
    napi_value key;
    napi_value value;
    napi_valuetype type;
    TROVEK_TRY(check(napi_get_element(env, keys, i, &key), "Failed to read the options' keys"));
    TROVEK_ASSIGN(std::string name, string_from_value(env, key));
    TROVEK_TRY(check(napi_get_property(env, object, key, &value), "Failed to read an option"));
    TROVEK_TRY(check(napi_typeof(env, value, &type), "Failed to read the value's type"));
    if (type == napi_undefined) continue;
    TROVEK_TRY(visit(name, value, type));
  }
  return {};
}

// The receiver and a fixed number of arguments of a call; missing ones read as undefined.
template <size_t N>
struct CallArgs {
  napi_value self = nullptr;
  napi_value args[N == 0 ? 1 : N] = {};
};

template <size_t N>
Result<CallArgs<N>> read_call(napi_env env, napi_callback_info info) {
  CallArgs<N> call;
  size_t argc = N;
  TROVEK_TRY(check(napi_get_cb_info(env, info, &argc, N == 0 ? nullptr : call.args, &call.self, nullptr),
                   "Failed to initialize napi function call."));
  return call;
}

}  // namespace trovek::napi
