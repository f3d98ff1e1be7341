// Small script functions the add-on compiles once per environment, at registration. Code
// that reads or makes many objects runs much faster as script: the host caches property
// accesses for script code, not for Node-API calls.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace trovek {

enum class ScriptFunction : size_t { kBatchPacker, kMatchMaker, kCount };

// The source of each function, an expression that evaluates to it; an empty source is
// left out.
using ScriptSources = std::array<std::string_view, static_cast<size_t>(ScriptFunction::kCount)>;

// Compiles each function. One that the host refuses is quietly left out: its callers
// take their Node-API path.
void install_script_functions(napi_env env, const ScriptSources& sources);

// The function of this environment, or nullptr when there is none.
napi_value script_function(napi_env env, ScriptFunction which);

// Whether the environment asks for the Node-API path of a function: `variable` is "native".
bool native_path_asked(const char* variable);

}  // namespace trovek
