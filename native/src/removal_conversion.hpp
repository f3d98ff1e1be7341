// The array passed to removeCandidatesAsync: texts, converted whole on the script thread.
#pragma once

#include <node_api.h>

#include "core/candidate_batch.hpp"
#include "core/module_error.hpp"

namespace trovek {

// Every element must be a string; anything else throws, naming the element's index.
Result<CandidateBatch> removal_texts_from_value(napi_env env, napi_value array);

}  // namespace trovek
