// Background tasks: a promise for the script, the body on one of the host's worker
// threads, the settlement back on the script thread.
//
// A Task provides:
//   using Output = ...;
//   Result<Output> run();                                        // worker thread, no Node-API
//   static Result<napi_value> to_value(napi_env, Output&);     // script thread
// and may provide
//   void done(napi_env);   // script thread, after the body, before the promise settles, whatever the outcome
#pragma once

#include <node_api.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "core/module_error.hpp"
#include "napi/abort_watch.hpp"
#include "napi/check.hpp"
#include "napi/errors.hpp"

namespace trovek::napi {

// Settles a promise: resolve with the value, or reject with the error's Error object.
// Both are reported with throw_error when the host refuses them.
void resolve(napi_env env, napi_deferred deferred, napi_value value);
void reject(napi_env env, napi_deferred deferred, const ModuleError& error);

template <class Task>
class TaskWork {
 public:
  // Queues the task and returns its promise; on failure everything is released. With an
  // AbortSignal (not aborted yet), its abort rejects the promise with its reason at once
  // and takes the task off the queue if it has not started (a started one runs to its end).
  static Result<napi_value> queue(napi_env env, Task task, napi_value signal = nullptr) {
    napi_value undefined;
    napi_value promise;
    TROVEK_TRY(check(napi_get_undefined(env, &undefined), "Failed to get the undefined value"));
    std::unique_ptr<TaskWork> work(new TaskWork(std::move(task)));
    TROVEK_TRY(check(napi_create_promise(env, &work->deferred_, &promise), "Failed to create a promise"));
    TROVEK_TRY(check(napi_create_async_work(env, promise, undefined, execute, complete, work.get(), &work->work_),
                     "Failed to create async work"));
    if (signal != nullptr) {
      Result<std::unique_ptr<AbortWatch>> watch = AbortWatch::start(env, signal, on_abort, work.get());
      if (!watch.ok()) {
        napi_delete_async_work(env, work->work_);
        return std::move(watch).error();
      }
      work->watch_ = std::move(watch).value();
    }
    if (Status queued = check(napi_queue_async_work(env, work->work_), "Failed to queue async work"); !queued.ok()) {
      if (work->watch_ != nullptr) work->watch_->stop(env);
      napi_delete_async_work(env, work->work_);
      return std::move(queued).error();
    }
    // The work item owns the record from here until complete().
    work.release();
    return promise;
  }

 private:
  explicit TaskWork(Task task) : task_(std::move(task)) {}

  static void on_abort(napi_env env, void* data, napi_value reason) {
    auto* self = static_cast<TaskWork*>(data);
    self->settled_ = true;
    if (Status done = check(napi_reject_deferred(env, self->deferred_, reason), "Reject promise failed"); !done.ok()) {
      throw_error(env, done.error());
    }
    // Fails for a task already running, which then ends as usual, unheard.
    napi_cancel_async_work(env, self->work_);
  }

  static void execute(napi_env, void* data) {
    auto* self = static_cast<TaskWork*>(data);
    if (self->watch_ != nullptr && self->watch_->aborted()) return;  // its promise is settled
    // Nothing may escape into the host's thread pool: a failure becomes status 9.
    try {
      self->result_.emplace(self->task_.run());
    } catch (const std::exception& e) {
      self->store_failure(e.what());
    } catch (...) {
      self->store_failure("unknown failure in a background task");
    }
  }

  void store_failure(const char* what) {
    try {
      result_.emplace(ModuleError{kStatusGenericFailure, what});
    } catch (...) {
      result_.emplace(ModuleError{kStatusGenericFailure, std::string()});  // no room even for the text
    }
  }

  static void complete(napi_env env, napi_status status, void* data) {
    std::unique_ptr<TaskWork> self(static_cast<TaskWork*>(data));
    if constexpr (requires(Task & task) { task.done(env); }) self->task_.done(env);
    if (self->watch_ != nullptr) self->watch_->stop(env);
    if (self->settled_) {
      // rejected by the signal already
    } else if (status != napi_ok) {
      reject(env, self->deferred_, ModuleError{map_status(status), std::string()});
    } else if (!self->result_.has_value()) {
      reject(env, self->deferred_, ModuleError{kStatusGenericFailure, "background task did not run"});
    } else if (self->result_->ok()) {
      Result<napi_value> value = Task::to_value(env, self->result_->value());
      if (value.ok()) {
        resolve(env, self->deferred_, value.value());
      } else {
        reject(env, self->deferred_, value.error());
      }
    } else {
      reject(env, self->deferred_, self->result_->error());
    }
    const napi_async_work work = self->work_;
    self.reset();  // releases the task and with it its share of the index
    if (Status deleted = check(napi_delete_async_work(env, work), "Delete async work failed"); !deleted.ok()) {
      throw_error(env, deleted.error());
    }
  }

  Task task_;
  napi_deferred deferred_ = nullptr;
  napi_async_work work_ = nullptr;
  std::optional<Result<typename Task::Output>> result_;
  std::unique_ptr<AbortWatch> watch_;  // none without a signal
  bool settled_ = false;               // the signal rejected the promise; script thread only
};

}  // namespace trovek::napi
