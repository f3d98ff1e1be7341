/*
 * Carries file filter options from a script value into FileFilterOptions, and a filter's answer
 * back into a script object. On the way in, the value's type is checked first, then each option is
 * checked by name and type before it is stored. The first failure ends the conversion and is
 * returned as an error, so the caller gets no half-filled options. On the way out, the properties
 * are set one after another on a new object, which is returned only when every step succeeded.
 */
#include "file_filter_conversion.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "napi/check.hpp"
#include "napi/values.hpp"
#include "query_conversion.hpp"

namespace trovek {

namespace {

// Puts the script function's name before the message, so callers pass only the rest of the
// sentence.
ModuleError invalid(std::string message) {
  return ModuleError{kStatusInvalidArg, "matchFileAsync " + std::move(message)};
}

Result<napi_valuetype> type_of(napi_env env, napi_value value) {
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_typeof(env, value, &type), "Failed to read the value's type"));
  return type;
}

}  // namespace

Result<FileFilterOptions> file_filter_options_from_value(napi_env env, napi_value value) {
  FileFilterOptions options;
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  // Undefined means no options were given and leaves the defaults. Null has a type of its own in
  // Node-API, so it is refused below.
  if (type == napi_undefined) return options;
  if (type != napi_object) return invalid("file options must be an object, got " + std::string(napi::type_name(type)));
  TROVEK_TRY(napi::for_each_option(
      env, value, [&](const std::string& name, napi_value option, napi_valuetype option_type) -> Status {
        if (name == "source" || name == "holding") {
          if (option_type != napi_string) {
            return invalid("option `" + name + "` must be a string, got " + std::string(napi::type_name(option_type)));
          }
          TROVEK_ASSIGN(std::string text, napi::string_from_value(env, option));
          if (name == "source") {
            options.source = std::move(text);
          } else if (text.size() == 1) {
            // The size counts bytes, not characters, and an empty string is refused as well.
            options.holding = text[0];
          } else {
            return invalid("option `holding` must be one byte, got \"" + napi::bounded(text) + "\"");
          }
          return {};
        }
        if (name == "blockBytes") {
          TROVEK_ASSIGN(uint32_t bytes, napi::uint32_from_value(env, option));
          // Both limits are accepted: 1 and 1073741824 pass, 0 and 1073741825 do not.
          if (bytes < 1 || bytes > (uint32_t{1} << 30)) return invalid("option `blockBytes` must be 1 to 2^30");
          options.block_bytes = bytes;
          return {};
        }
        // An unknown name is an error, so a misspelt option is reported instead of being ignored.
        return invalid("has no file option `" + name + "` (it takes source, holding and blockBytes)");
      }));
  return options;
}

Result<napi_value> file_filter_answer_to_value(napi_env env, FileFilterAnswer& answer) {
  napi_value object;
  TROVEK_TRY(napi::check(napi_create_object(env, &object), "Failed to create an object"));
  TROVEK_ASSIGN(napi_value matches, matches_to_value(env, answer.matches));
  napi_value lines;
  // A double holds whole numbers exactly up to 2^53, well past the 32-bit integer range.
  TROVEK_TRY(
      napi::check(napi_create_double(env, static_cast<double>(answer.lines), &lines), "Failed to create a number"));
  TROVEK_TRY(napi::check(napi_set_named_property(env, object, "matches", matches), "Failed to set a property"));
  TROVEK_TRY(napi::check(napi_set_named_property(env, object, "lines", lines), "Failed to set a property"));
  // Without flags the property is not set at all, so a script reads undefined instead of an empty
  // array.
  if (answer.holding) {
    const std::vector<uint8_t>& flags = *answer.holding;
    void* data = nullptr;
    napi_value buffer;
    napi_value holding;
    TROVEK_TRY(
        napi::check(napi_create_arraybuffer(env, flags.size(), &data, &buffer), "Failed to create an ArrayBuffer"));
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!flags.empty()) std::memcpy(data, flags.data(), flags.size());
    TROVEK_TRY(napi::check(napi_create_typedarray(env, napi_uint8_array, flags.size(), buffer, 0, &holding),
                           "Failed to create a Uint8Array"));
    TROVEK_TRY(napi::check(napi_set_named_property(env, object, "holding", holding), "Failed to set a property"));
  }
  return object;
}

}  // namespace trovek
