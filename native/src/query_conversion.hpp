// Query matches as plain script objects.
#pragma once

#include <node_api.h>

#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"

namespace trovek {

Result<napi_value> matches_to_value(napi_env env, const std::vector<QueryMatch>& matches);

}  // namespace trovek
