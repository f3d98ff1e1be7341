// Small script functions the add-on calls where script is much faster than Node-API calls
// (the host caches property accesses for script code, not for Node-API calls). They are
// ordinary modules (lib/native/), handed over once per environment by index.js through
// the exports' non-enumerable `installHelpers(helpers)`. An add-on loaded without them
// takes its Node-API paths, which give the same results.
#pragma once

#include <node_api.h>

#include <cstddef>

#include "core/module_error.hpp"

namespace trovek {

enum class ScriptFunction : size_t { kBatchPacker, kMatchMaker, kObjectDescriber, kCount };

// Defines `installHelpers` on the exports object. It takes one object whose properties
// packCandidates, makeMatches and describeObject are the helpers (each optional), once per
// environment.
Status define_helper_installer(napi_env env, napi_value exports);

// The function of this environment, or nullptr when there is none.
napi_value script_function(napi_env env, ScriptFunction which);

}  // namespace trovek
