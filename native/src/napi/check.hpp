// The one place where a Node-API status becomes a ModuleError.
#pragma once

#include <node_api.h>

#include <string>
#include <type_traits>
#include <utility>

#include "core/module_error.hpp"

namespace trovek::napi {

// Ok for napi_ok; otherwise the host's status (mapped) with `message`. The message may
// be a string or a callable that builds it, so formatted messages cost nothing on success.
template <class Message>
Status check(napi_status status, Message&& message) {
  if (status == napi_ok) return {};
  if constexpr (std::is_invocable_v<Message>) {
    return ModuleError{map_status(status), std::string(message())};
  } else {
    return ModuleError{map_status(status), std::string(std::forward<Message>(message))};
  }
}

}  // namespace trovek::napi
