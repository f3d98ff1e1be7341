/*
 * Maps a numeric status to its name through a constant table, with one fallback name for numbers
 * the table lacks.
 */
#include "core/module_error.hpp"

#include <array>

namespace trovek {

std::string_view status_name(uint32_t status) {
  // Indexed by napi_status.
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  // The views point at string literals, so they never dangle. Status 9 gives "GenericFailure"; 23
  // and above, 1024 included, give "Unknown".
  return status < kNames.size() ? kNames[status] : std::string_view("Unknown");
}

}  // namespace trovek
