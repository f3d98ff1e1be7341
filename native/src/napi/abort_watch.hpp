// A task's watch on the AbortSignal its caller gave: a listener on the signal's "abort"
// event for as long as the task is pending, and a flag its worker threads can read. The
// owner settles its promise with the signal's reason when told, and calls stop() when its
// work is over, so that a long-lived signal keeps no listener and no task alive.
#pragma once

#include <node_api.h>

#include <atomic>
#include <memory>

#include "core/module_error.hpp"

namespace trovek::napi {

class AbortWatch {
 public:
  // Called on the script thread, once, when the signal aborts while watched.
  using OnAbort = void (*)(napi_env env, void* owner, napi_value reason);

  // Whether the signal has aborted already.
  static Result<bool> aborted_now(napi_env env, napi_value signal);
  // The signal's reason: what abort() was given, an AbortError by default (a new
  // AbortError on a host whose signals carry no reason).
  static Result<napi_value> reason_of(napi_env env, napi_value signal);
  // A promise rejected with the signal's reason, for a task that is never queued.
  static Result<napi_value> rejected_promise(napi_env env, napi_value signal);

  // Starts listening to the signal.
  static Result<std::unique_ptr<AbortWatch>> start(napi_env env, napi_value signal, OnAbort on_abort, void* owner);

  AbortWatch(const AbortWatch&) = delete;
  AbortWatch& operator=(const AbortWatch&) = delete;
  ~AbortWatch();

  // Whether the signal aborted while watched; on any thread.
  bool aborted() const { return aborted_.load(std::memory_order_acquire); }
  // Removes the listener and lets the signal go (script thread); later calls do nothing.
  void stop(napi_env env);

 private:
  // The listener function's data: the function may outlive the watch (a script can hold
  // it), so it reaches the watch only through this cell, emptied by stop() and freed with
  // the function.
  struct ListenerCell {
    AbortWatch* watch;
  };

  AbortWatch(OnAbort on_abort, void* owner) : on_abort_(on_abort), owner_(owner) {}
  static napi_value on_event(napi_env env, napi_callback_info info);
  Status call_listener_method(napi_env env, const char* method);

  OnAbort on_abort_;
  void* owner_;
  napi_ref signal_ = nullptr;
  napi_ref listener_ = nullptr;
  ListenerCell* cell_ = nullptr;  // owned by the listener function
  std::atomic<bool> aborted_{false};
};

}  // namespace trovek::napi
