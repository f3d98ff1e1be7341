// Query matches as plain script objects.
#pragma once

#include <node_api.h>

#include <string_view>
#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"

namespace trovek {

// Made by a script function when the environment has it (see match_maker_source()),
// otherwise object by object through Node-API; the objects are the same.
Result<napi_value> matches_to_value(napi_env env, const std::vector<QueryMatch>& matches);

// The script source of the match maker, or none when TROVEK_RESULTS=native asks for the
// Node-API path.
std::string_view match_maker_source();

}  // namespace trovek
