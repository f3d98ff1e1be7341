// The array passed to addCandidatesAsync, converted whole on the script thread.
#pragma once

#include <node_api.h>

#include <vector>

#include "core/add_candidates.hpp"
#include "core/module_error.hpp"

namespace trovek {

Result<std::vector<CandidateInput>> candidates_from_value(napi_env env, napi_value array);

}  // namespace trovek
