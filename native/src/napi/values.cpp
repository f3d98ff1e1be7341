#include "napi/values.hpp"

#include <algorithm>

#include "core/utf8_to_utf16.hpp"
#include "napi/check.hpp"
#include "script_functions.hpp"

namespace trovek::napi {

namespace {
// Shorter strings are never refused for their length.
constexpr size_t kShortString = size_t{1} << 20;
}  // namespace

std::string_view type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    default:
      return "Unknown";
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

// Descriptions stop after this many bytes, so a huge value makes a short message.
constexpr size_t kDescriptionLimit = 200;
constexpr std::string_view kCut = "\u2026";
constexpr std::string_view kUnshowable = "<a value JSON cannot show>";

}  // namespace

std::string bounded(std::string text) {
  if (text.size() <= kDescriptionLimit) return text;
  size_t end = kDescriptionLimit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text += kCut;
}

namespace {

// A description that failed is no reason for the caller's error to lose its code: the
// script exception it left is dropped.
void clear_exception(napi_env env) {
  bool pending = false;
  napi_value ignored;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) napi_get_and_clear_last_exception(env, &ignored);
}

// JSON's text of an object, bounded: by the describer helper when the environment has it
// (which stops writing at the bound), else by the global JSON.stringify, cut.
std::string json_text(napi_env env, napi_value value) {
  napi_value text;
  if (napi_value describer = script_function(env, ScriptFunction::kObjectDescriber)) {
    napi_value receiver;
    if (napi_get_undefined(env, &receiver) != napi_ok ||
        napi_call_function(env, receiver, describer, 1, &value, &text) != napi_ok) {
      clear_exception(env);
      return std::string(kUnshowable);
    }
  } else {
    napi_value global;
    napi_value json;
    napi_value stringify;
    if (napi_get_global(env, &global) != napi_ok || napi_get_named_property(env, global, "JSON", &json) != napi_ok ||
        napi_get_named_property(env, json, "stringify", &stringify) != napi_ok ||
        napi_call_function(env, json, stringify, 1, &value, &text) != napi_ok) {
      clear_exception(env);
      return std::string(kUnshowable);
    }
  }
  napi_valuetype type;
  // JSON.stringify answers undefined for values it cannot represent.
  if (napi_typeof(env, text, &type) != napi_ok || type != napi_string) return std::string("undefined");
  Result<std::string> read = read_utf8(env, text, "");
  return read.ok() ? bounded(std::move(read).value()) : std::string(kUnshowable);
}

std::string function_name(napi_env env, napi_value function) {
  napi_value name;
  Result<std::string> text = napi_get_named_property(env, function, "name", &name) == napi_ok
                                 ? coerced_text(env, name)
                                 : Result<std::string>(ModuleError{});
  if (!text.ok()) clear_exception(env);  // a getter that throws, a symbol
  return !text.ok() || text.value().empty() ? std::string("anonymous") : bounded(std::move(text).value());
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
    case napi_object:
      return "Object " + json_text(env, value);
    case napi_function:
      return "function " + function_name(env, value) + "(..) ";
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
  TROVEK_TRY(
      check(napi_get_value_string_utf16(env, value, out.data(), length + 1, &copied), "Failed to read a string"));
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
  const napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  if (status == napi_ok) return value;
  // The host refuses UTF-8 longer than its string limit in bytes, though the limit counts
  // UTF-16 units: a long text of non-ASCII characters is made from its UTF-16 form.
  bool pending = false;
  if (text.size() > kShortString && napi_is_exception_pending(env, &pending) == napi_ok && !pending) {
    const std::u16string units = utf16_from_utf8(text);
    if (napi_create_string_utf16(env, units.data(), units.size(), &value) == napi_ok) return value;
  }
  return check(status, "Failed to convert a string into a script string");
}

Status define_elements(napi_env env, napi_value array, uint32_t first, const napi_value* values, size_t count) {
  constexpr auto kAttributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  constexpr size_t kBatch = 256;
  napi_property_descriptor properties[kBatch];
  for (size_t begin = 0; begin < count; begin += kBatch) {
    const size_t end = std::min(count, begin + kBatch);
    for (size_t k = begin; k < end; ++k) {
      const std::string key = std::to_string(first + k);
      napi_value name;
      TROVEK_TRY(check(napi_create_string_utf8(env, key.data(), key.size(), &name),
                       [&] { return "Failed to set element with index `" + key + "`"; }));
      properties[k - begin] =
          napi_property_descriptor{nullptr, name, nullptr, nullptr, nullptr, values[k], kAttributes, nullptr};
    }
    TROVEK_TRY(check(napi_define_properties(env, array, end - begin, properties),
                     [&] { return "Failed to set element with index `" + std::to_string(first + begin) + "`"; }));
  }
  return {};
}

Result<napi_value> uint32_to_value(napi_env env, uint32_t number) {
  napi_value value;
  TROVEK_TRY(check(napi_create_uint32(env, number, &value),
                   "Failed to convert an unsigned 32-bit number into a script number"));
  return value;
}

}  // namespace trovek::napi
