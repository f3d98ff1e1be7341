#include "napi/task.hpp"

namespace trovek::napi {

void resolve(napi_env env, napi_deferred deferred, napi_value value) {
  if (Status done = check(napi_resolve_deferred(env, deferred, value), "Resolve promise failed"); !done.ok()) {
    throw_error(env, done.error());
  }
}

void reject(napi_env env, napi_deferred deferred, const ModuleError& error) {
  Result<napi_value> reason = to_error_value(env, error);
  napi_value value = nullptr;
  if (reason.ok()) {
    value = reason.value();
  } else if (napi_get_undefined(env, &value) != napi_ok) {
    return;  // the host can build no value at all; nothing can settle the promise
  }
  // Without an Error object the promise is still settled, with undefined.
  if (Status done = check(napi_reject_deferred(env, deferred, value), "Reject promise failed"); !done.ok()) {
    throw_error(env, done.error());
  }
}

}  // namespace trovek::napi
