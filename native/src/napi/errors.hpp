// ModuleError towards the script: a plain Error with `message` and `code`.
#pragma once

#include <node_api.h>

#include "core/module_error.hpp"

namespace trovek::napi {

// An Error whose `message` is the error's message and whose `code` is its status name.
Result<napi_value> to_error_value(napi_env env, const ModuleError& error);

// Throws the error into the script, unless an exception is already pending: that one
// stands (status 10) or is rethrown in its place.
void throw_error(napi_env env, const ModuleError& error);

}  // namespace trovek::napi
