#include "napi/values.hpp"

#include <algorithm>

#include "napi/check.hpp"

namespace trovek::napi {

std::string_view type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    default: return "Unknown";
  }
}

namespace {

// Reads a value already known (or hoped) to be a string; fails with the host's status.
Result<std::string> read_utf8(napi_env env, napi_value value, std::string_view message) {
  size_t length = 0;
  TROVEK_TRY(check(napi_get_value_string_utf8(env, value, nullptr, 0, &length), message));
  std::string text(length, '\0');
  size_t copied = 0;
  // The host writes a terminating NUL, so it needs one byte more than the text.
  TROVEK_TRY(check(napi_get_value_string_utf8(env, value, text.data(), length + 1, &copied), message));
  text.resize(copied);
  return text;
}

Result<std::string> coerced_text(napi_env env, napi_value value) {
  napi_value text;
  TROVEK_TRY(check(napi_coerce_to_string(env, value, &text), "Failed to convert the value to a string"));
  return read_utf8(env, text, "Failed to read the value's text");
}

Result<std::string> json_text(napi_env env, napi_value value) {
  napi_value global;
  napi_value json;
  napi_value stringify;
  napi_value text;
  TROVEK_TRY(check(napi_get_global(env, &global), "Failed to get the global object"));
  TROVEK_TRY(check(napi_get_named_property(env, global, "JSON", &json), "Failed to get `JSON`"));
  TROVEK_TRY(check(napi_get_named_property(env, json, "stringify", &stringify), "Failed to get `JSON.stringify`"));
  TROVEK_TRY(check(napi_call_function(env, json, stringify, 1, &value, &text), "Failed to call `JSON.stringify`"));
  napi_valuetype type;
  TROVEK_TRY(check(napi_typeof(env, text, &type), ""));
  // JSON.stringify answers undefined for values it cannot represent.
  if (type != napi_string) return std::string("undefined");
  return read_utf8(env, text, "Failed to read the JSON text");
}

Result<std::string> function_name(napi_env env, napi_value function) {
  napi_value name;
  TROVEK_TRY(check(napi_get_named_property(env, function, "name", &name), "Failed to get the function's name"));
  TROVEK_ASSIGN(std::string text, coerced_text(env, name));
  return text.empty() ? std::string("anonymous") : text;
}

// How an error message shows a value that should have been a string.
Result<std::string> describe(napi_env env, napi_value value, napi_valuetype type) {
  switch (type) {
    case napi_undefined:
    case napi_null:
    case napi_symbol:
    case napi_external:
      return std::string(type_name(type));
    case napi_boolean:
    case napi_number: {
      TROVEK_ASSIGN(std::string text, coerced_text(env, value));
      return std::string(type_name(type)) + " " + text + " ";
    }
    case napi_object: {
      TROVEK_ASSIGN(std::string text, json_text(env, value));
      return "Object " + text;
    }
    case napi_function: {
      TROVEK_ASSIGN(std::string name, function_name(env, value));
      return "function " + name + "(..) ";
    }
    default:
      return std::string("Unknown");
  }
}

}  // namespace

template <class String>
Result<bool> append_string_from_value(napi_env env, napi_value value, String& out) {
  // Most texts fit a small window: one host call instead of one for the length and one
  // for the bytes. The host never splits a character, so a copy that leaves fewer than
  // 4 bytes free may have been cut short and is read again at its full length. The type
  // is asked only when the read fails.
  constexpr size_t kWindow = 256;
  const size_t start = out.size();
  if (out.capacity() - start < kWindow) out.reserve(std::max(out.capacity() * 2, start + kWindow));
  out.resize(start + kWindow);
  size_t copied = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, out.data() + start, kWindow, &copied);
  if (status == napi_ok && copied + 4 < kWindow) {
    out.resize(start + copied);
    return true;
  }
  out.resize(start);
  if (status == napi_ok) {
    size_t length = 0;
    TROVEK_TRY(check(napi_get_value_string_utf8(env, value, nullptr, 0, &length), "Failed to read a string"));
    out.resize(start + length + 1);  // room for the terminating NUL the host writes
    TROVEK_TRY(check(napi_get_value_string_utf8(env, value, out.data() + start, length + 1, &copied),
                     "Failed to read a string"));
    out.resize(start + copied);
    return true;
  }
  napi_valuetype type;
  TROVEK_TRY(check(napi_typeof(env, value, &type), ""));
  if (type == napi_undefined) return false;
  TROVEK_ASSIGN(std::string description, describe(env, value, type));
  return ModuleError{map_status(status), "Expected a string, got `" + description + "`"};
}

template Result<bool> append_string_from_value(napi_env, napi_value, std::string&);
template Result<bool> append_string_from_value(napi_env, napi_value, LargeString&);

Result<std::string> string_from_value(napi_env env, napi_value value) {
  std::string text;
  TROVEK_ASSIGN(bool present, append_string_from_value(env, value, text));
  if (present) return text;
  return ModuleError{kStatusStringExpected, "Expected a string, got `Undefined`"};
}

Status read_utf16(napi_env env, napi_value value, std::u16string& out) {
  size_t length = 0;
  TROVEK_TRY(check(napi_get_value_string_utf16(env, value, nullptr, 0, &length), "Failed to read a string"));
  out.resize(length + 1);  // room for the terminating NUL the host writes
  size_t copied = 0;
  TROVEK_TRY(check(napi_get_value_string_utf16(env, value, out.data(), length + 1, &copied), "Failed to read a string"));
  out.resize(copied);
  return {};
}

Result<uint32_t> uint32_from_value(napi_env env, napi_value value) {
  // The type first: some hosts convert any value to a number instead of refusing it.
  napi_valuetype type;
  TROVEK_TRY(check(napi_typeof(env, value, &type), ""));
  uint32_t number = 0;
  const napi_status status = type == napi_number ? napi_get_value_uint32(env, value, &number) : napi_number_expected;
  if (status == napi_ok) return number;
  return ModuleError{map_status(status),
                     "Expected an unsigned 32-bit number, got `" + std::string(type_name(type)) + "`"};
}

Result<napi_value> string_to_value(napi_env env, std::string_view text) {
  napi_value value;
  TROVEK_TRY(check(napi_create_string_utf8(env, text.data(), text.size(), &value),
                   "Failed to convert a string into a script string"));
  return value;
}

Result<napi_value> uint32_to_value(napi_env env, uint32_t number) {
  napi_value value;
  TROVEK_TRY(check(napi_create_uint32(env, number, &value),
                   "Failed to convert an unsigned 32-bit number into a script number"));
  return value;
}

}  // namespace trovek::napi
