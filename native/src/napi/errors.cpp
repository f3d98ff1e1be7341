/*
 * Turns a ModuleError into a script Error and throws it. Throwing first gives way to an exception
 * the script already has, then builds the Error through the same conversion that promise
 * rejections use, and falls back to a direct host throw if that conversion fails.
 */
#include "napi/errors.hpp"

#include "napi/check.hpp"

namespace trovek::napi {

Result<napi_value> to_error_value(napi_env env, const ModuleError& error) {
  const std::string_view name = status_name(error.status);
  napi_value code;
  napi_value message;
  napi_value value;
  TROVEK_TRY(check(napi_create_string_utf8(env, name.data(), name.size(), &code), "Failed to create error code"));
  TROVEK_TRY(check(napi_create_string_utf8(env, error.message.data(), error.message.size(), &message),
                   "Failed to create error message"));
  TROVEK_TRY(check(napi_create_error(env, code, message, &value), "Failed to create error"));
  return value;
}

void throw_error(napi_env env, const ModuleError& error) {
  if (error.status == kStatusPendingException) return;
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  Result<napi_value> value = to_error_value(env, error);
  if (value.ok()) {
    napi_throw(env, value.value());
  } else {
    // Creating the Error failed: a bare throw still tells the script the call failed.
    napi_throw_error(env, std::string(status_name(error.status)).c_str(), error.message.c_str());
  }
}

}  // namespace trovek::napi
