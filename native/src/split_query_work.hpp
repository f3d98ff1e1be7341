// A SplitQuery as several work items on the host's pool, one per worker, behind one
// promise that the last completion settles.
#pragma once

#include <node_api.h>

#include <memory>

#include "core/module_error.hpp"
#include "core/split_query.hpp"

namespace trovek {

Result<napi_value> queue_split_query(napi_env env, std::unique_ptr<SplitQuery> job);

}  // namespace trovek
