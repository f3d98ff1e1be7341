// The call of the match maker (lib/native/make-matches.js), which makes the objects of a
// query's answer in one call, where the Node-API path makes each object with several host
// calls. It gives the same array of the same objects, in the same order.
#pragma once

#include <node_api.h>

#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"

namespace trovek {

// The answer's array, made by `maker` (script_function(env, ScriptFunction::kMatchMaker)).
Result<napi_value> make_matches(napi_env env, napi_value maker, const std::vector<QueryMatch>& matches);

}  // namespace trovek
