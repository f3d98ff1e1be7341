#include "query_conversion.hpp"

#include <string>

#include "napi/check.hpp"
#include "napi/values.hpp"

namespace trovek {

namespace {

napi_property_descriptor data_property(const char* name, napi_value value) {
  constexpr auto kAttributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  return napi_property_descriptor{name, nullptr, nullptr, nullptr, nullptr, value, kAttributes, nullptr};
}

Result<napi_value> match_to_value(napi_env env, const QueryMatch& match) {
  TROVEK_ASSIGN(napi_value text, napi::string_to_value(env, match.text));
  TROVEK_ASSIGN(napi_value source, napi::string_to_value(env, match.source));
  TROVEK_ASSIGN(napi_value score, napi::uint32_to_value(env, match.score));
  napi_value exact;
  napi_value object;
  TROVEK_TRY(napi::check(napi_get_boolean(env, match.exact, &exact), "Failed to convert a boolean into a script value"));
  TROVEK_TRY(napi::check(napi_create_object(env, &object), "Failed to create object"));
  const napi_property_descriptor properties[] = {
      data_property("text", text),
      data_property("source", source),
      data_property("score", score),
      data_property("exact", exact),
  };
  TROVEK_TRY(napi::check(napi_define_properties(env, object, 4, properties), "Failed to define properties"));
  return object;
}

}  // namespace

Result<napi_value> matches_to_value(napi_env env, const std::vector<QueryMatch>& matches) {
  napi_value array;
  TROVEK_TRY(napi::check(napi_create_array_with_length(env, matches.size(), &array), "Failed to create napi Array"));
  for (uint32_t i = 0; i < matches.size(); ++i) {
    TROVEK_ASSIGN(napi_value object, match_to_value(env, matches[i]));
    TROVEK_TRY(napi::check(napi_set_element(env, array, i, object),
                           [&] { return "Failed to set element with index `" + std::to_string(i) + "`"; }));
  }
  return array;
}

}  // namespace trovek
