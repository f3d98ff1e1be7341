// The script side of TrovekIndex.matchFileAsync: its options object and its answer.
#pragma once

#include <node_api.h>

#include "core/file_filter.hpp"
#include "core/module_error.hpp"

namespace trovek {

// { source?: string, holding?: one-byte string, blockBytes?: number }; undefined for none.
Result<FileFilterOptions> file_filter_options_from_value(napi_env env, napi_value value);

// { matches, lines, holding? }: the matches as queryAsync gives them, the file's line
// count, and a Uint8Array with 1 for each line holding the asked byte.
Result<napi_value> file_filter_answer_to_value(napi_env env, FileFilterAnswer& answer);

}  // namespace trovek
