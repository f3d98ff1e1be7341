// The array passed to addCandidatesAsync, converted whole on the script thread.
#pragma once

#include <node_api.h>

#include "core/candidate_batch.hpp"
#include "core/module_error.hpp"

namespace trovek {

Result<CandidateBatch> candidates_from_value(napi_env env, napi_value array);

}  // namespace trovek
