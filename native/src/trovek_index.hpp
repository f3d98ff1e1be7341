// The TrovekIndex class: the script object wraps one share of an index's state.
#pragma once

#include <node_api.h>

#include "core/module_error.hpp"

namespace trovek {

// The class value, with its prototype methods.
Result<napi_value> define_trovek_index_class(napi_env env);

}  // namespace trovek
