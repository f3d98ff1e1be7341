// The scoring keys of the query options: `scheme`, one of 'default', 'smart' and 'path',
// and `weights`, an object of the nine score constants. Entries of the key table in
// query_options_conversion.cpp.
#pragma once

#include <node_api.h>

#include "core/module_error.hpp"
#include "core/query_options.hpp"

namespace trovek {

Status read_scheme(napi_env env, napi_value value, QueryOptions& options);
Status read_weights(napi_env env, napi_value value, QueryOptions& options);

}  // namespace trovek
