// A small script function that makes the objects of a query's answer: one call per few
// thousand matches, where the Node-API path makes each object with several host calls.
// It fills the answer's array with the same objects as that path, in the same order.
#pragma once

#include <node_api.h>

#include <string_view>
#include <vector>

#include "core/module_error.hpp"
#include "core/query.hpp"

namespace trovek {

// The maker's script source, or none when TROVEK_RESULTS=native asks for the Node-API
// path; script_function(env, ScriptFunction::kMatchMaker) is the maker.
std::string_view match_maker_source();

// Fills `out`, an array of matches.size() elements, with the match objects.
Status make_matches(napi_env env, napi_value maker, const std::vector<QueryMatch>& matches, napi_value out);

}  // namespace trovek
