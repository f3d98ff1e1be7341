// The arguments of addLinesAsync and textsAt, read on the script thread.
#pragma once

#include <node_api.h>

#include "core/large_buffer.hpp"
#include "core/line_addition.hpp"
#include "core/module_error.hpp"
#include "core/published_texts.hpp"

namespace trovek {

// Copies the bytes of a Uint8Array (a Buffer is one) into `into`, in place of its
// content; null and undefined are no bytes. The caller may reuse its buffer as soon as
// the call returns.
Status line_bytes_from_value(napi_env env, napi_value value, LargeString& into);

// { asGiven?, end?, source?, totalBytes?, searchTables? } (see LineOptions); undefined reads as the defaults.
Result<LineOptions> line_options_from_value(napi_env env, napi_value value);

// The texts of candidates [start, start + count) that exist, as an array of strings.
Result<napi_value> texts_to_value(napi_env env, const PublishedTexts& texts, uint32_t start, uint32_t count);

}  // namespace trovek
