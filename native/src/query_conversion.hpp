// Query matches as plain script objects.
#pragma once

#include <node_api.h>

#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"

namespace trovek {

// Made by the match maker when the environment has it, otherwise object by object
// through Node-API; the objects are the same.
Result<napi_value> matches_to_value(napi_env env, const std::vector<QueryMatch>& matches);

}  // namespace trovek
