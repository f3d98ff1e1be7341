// The third argument of queryAsync, read into QueryOptions on the script thread.
//
// Every key is one entry of the key table in query_options_conversion.cpp: its name and
// the function that reads its value. To add a key: add its field to QueryOptions
// (core/query_options.hpp), write a `Status read_<key>(napi_env, napi_value, QueryOptions&)`
// with the helpers below, and add `{"<key>", into_options<read_<key>>}` to the table (a
// script value that must stay on the script thread, as `signal`, goes to QueryArguments). Unknown keys,
// a non-object and the readers' refusals all throw with code "InvalidArg".
#pragma once

#include <node_api.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/module_error.hpp"
#include "core/query_options.hpp"

namespace trovek {

// What the options object holds: the options of the search, and the script values that
// stay on the script thread.
struct QueryArguments {
  QueryOptions options;
  napi_value signal = nullptr;  // an AbortSignal, or none
};

// undefined reads as the defaults.
Result<QueryArguments> query_options_from_value(napi_env env, napi_value value);

namespace option_values {

// The refusal of a key's value: status InvalidArg, a message that names the key.
ModuleError invalid(std::string_view key, std::string_view expected, std::string_view got);

// How a refusal shows the value it was given: its type, and its text for numbers,
// booleans and strings.
Result<std::string> describe(napi_env env, napi_value value);

// An integer number from `min` to `max`.
Result<int64_t> integer(napi_env env, napi_value value, std::string_view key, int64_t min, int64_t max);
// A boolean.
Result<bool> boolean(napi_env env, napi_value value, std::string_view key);
// One of the given strings; answers its position in the list.
Result<size_t> choice(napi_env env, napi_value value, std::string_view key,
                      std::initializer_list<std::string_view> choices);

}  // namespace option_values

}  // namespace trovek
