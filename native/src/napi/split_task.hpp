// One job run as several work items on the host's pool, one per worker, behind one
// promise that the last completion settles.
//
// A Job provides:
//   size_t workers() const;
//   run_worker(size_t k);                   // worker thread, no Node-API; each k once
//   fail_worker(size_t k, ModuleError);     // a failure that escaped it, or a worker left out
//   Result<Output>& result();               // once every worker has finished
//
// and may provide, to take turns with the host's other work on its pool,
//   Job::Progress run_worker_until(size_t k, time_point deadline);
// whose kPaused has worker k queued again, behind whatever the host queued meanwhile.
//
// With an AbortSignal, its abort rejects the promise with its reason at once, takes the
// queued work items off the host's queue, and ends the running ones at their next turn
// (a job without turns runs its workers to their ends, unheard).
//
// ToValue converts the output on the script thread: Result<napi_value>(napi_env, Output&).
// Done, when given, runs on the script thread after the last worker, before the promise
// settles, whatever the outcome: void(napi_env, Job&).
#pragma once

#include <node_api.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/module_error.hpp"
#include "napi/abort_watch.hpp"
#include "napi/check.hpp"
#include "napi/errors.hpp"
#include "napi/task.hpp"

namespace trovek::napi {

template <class Job, auto ToValue, auto Done = nullptr>
class SplitTaskWork {
 public:
  static Result<napi_value> queue(napi_env env, std::unique_ptr<Job> job, napi_value signal = nullptr) {
    napi_value undefined;
    napi_value promise;
    TROVEK_TRY(check(napi_get_undefined(env, &undefined), "Failed to get the undefined value"));
    std::unique_ptr<SplitTaskWork> shared(new SplitTaskWork(std::move(job)));
    const size_t count = shared->job_->workers();
    shared->items_.resize(count);
    TROVEK_TRY(check(napi_create_promise(env, &shared->deferred_, &promise), "Failed to create a promise"));
    for (size_t k = 0; k < count; ++k) {
      Item& item = shared->items_[k];
      item.shared = shared.get();
      item.worker = k;
      Status created = item.create(env, promise, undefined);
      if (!created.ok()) {
        for (size_t j = 0; j < k; ++j) napi_delete_async_work(env, shared->items_[j].work);
        return std::move(created).error();
      }
    }
    if (signal != nullptr) {
      Result<std::unique_ptr<AbortWatch>> watch = AbortWatch::start(env, signal, on_abort, shared.get());
      if (!watch.ok()) {
        for (Item& item : shared->items_) napi_delete_async_work(env, item.work);
        return std::move(watch).error();
      }
      shared->watch_ = std::move(watch).value();
    }
    // Nothing is queued yet, so a refusal of the first item releases everything; a later
    // one can no longer take back the queued items: the workers left out are reported to
    // the job and the promise settles once the queued ones complete.
    for (size_t k = 0; k < count; ++k) {
      Status queued = check(napi_queue_async_work(env, shared->items_[k].work), "Failed to queue async work");
      if (queued.ok()) {
        ++shared->pending_completions_;
        continue;
      }
      for (size_t j = k; j < count; ++j) {
        napi_delete_async_work(env, shared->items_[j].work);
        shared->items_[j].work = nullptr;
        if (k > 0) shared->job_->fail_worker(j, queued.error());
      }
      if (k == 0) {
        if (shared->watch_ != nullptr) shared->watch_->stop(env);
        return std::move(queued).error();
      }
      break;
    }
    shared.release();  // the work items own it until the last completion
    return promise;
  }

 private:
  struct Item {
    SplitTaskWork* shared;
    size_t worker;
    napi_async_work work = nullptr;  // its current work item, none once it is finished
    bool paused = false;             // its last run stopped for its turn, not at its end

    Status create(napi_env env, napi_value resource, napi_value name) {
      return check(napi_create_async_work(env, resource, name, execute, complete, this, &work),
                   "Failed to create async work");
    }
  };

  // How long a worker runs before it gives the host's pool a turn.
  static constexpr auto kTurn = std::chrono::milliseconds(10);

  // Queues a paused worker again, on a fresh work item; false when the host refuses.
  static bool requeue(napi_env env, Item& item) {
    napi_value resource;
    napi_value name;
    if (napi_get_undefined(env, &name) != napi_ok || napi_create_object(env, &resource) != napi_ok) return false;
    if (!item.create(env, resource, name).ok()) {
      item.work = nullptr;
      return false;
    }
    if (napi_queue_async_work(env, item.work) == napi_ok) return true;
    napi_delete_async_work(env, item.work);
    item.work = nullptr;
    return false;
  }

  explicit SplitTaskWork(std::unique_ptr<Job> job) : job_(std::move(job)) {}

  // Script thread: the promise is settled with the reason; the queued items are taken
  // off the queue (complete() sees them cancelled), a running one stops at its turn.
  static void on_abort(napi_env env, void* data, napi_value reason) {
    auto* shared = static_cast<SplitTaskWork*>(data);
    shared->settled_ = true;
    if (Status done = check(napi_reject_deferred(env, shared->deferred_, reason), "Reject promise failed");
        !done.ok()) {
      throw_error(env, done.error());
    }
    for (Item& item : shared->items_) {
      if (item.work != nullptr) napi_cancel_async_work(env, item.work);  // fails for a running one
    }
  }

  bool aborted() const { return watch_ != nullptr && watch_->aborted(); }

  static void execute(napi_env, void* data) {
    auto* item = static_cast<Item*>(data);
    Job& job = *item->shared->job_;
    item->paused = false;
    if (item->shared->aborted()) return;  // its promise is settled; the job is left unfinished
    try {
      if constexpr (requires { job.run_worker_until(item->worker, std::chrono::steady_clock::now()); }) {
        item->paused =
            job.run_worker_until(item->worker, std::chrono::steady_clock::now() + kTurn) == Job::Progress::kPaused;
      } else {
        job.run_worker(item->worker);
      }
    } catch (const std::exception& e) {
      job.fail_worker(item->worker, ModuleError{kStatusGenericFailure, e.what()});
    } catch (...) {
      job.fail_worker(item->worker, ModuleError{kStatusGenericFailure, "unknown failure in a background task"});
    }
  }

  void settle(napi_env env) {
    if (watch_ != nullptr) watch_->stop(env);
    if (settled_) return;  // by the signal, whatever the job reached
    if (host_failure_) {
      reject(env, deferred_, ModuleError{map_status(*host_failure_), std::string()});
      return;
    }
    auto& result = job_->result();
    if (!result.ok()) {
      reject(env, deferred_, result.error());
      return;
    }
    Result<napi_value> value = ToValue(env, result.value());
    if (value.ok()) {
      resolve(env, deferred_, value.value());
    } else {
      reject(env, deferred_, value.error());
    }
  }

  static void complete(napi_env env, napi_status status, void* data) {
    auto* item = static_cast<Item*>(data);
    SplitTaskWork* shared = item->shared;
    if (status != napi_ok && !shared->host_failure_) shared->host_failure_ = status;
    const napi_async_work work = item->work;
    item->work = nullptr;
    if (item->paused) {
      item->paused = false;
      if (shared->aborted()) {
        // An aborted job stops here, left unfinished: its result is never read.
      } else if (status == napi_ok && requeue(env, *item)) {
        delete_work(env, work);
        return;
      } else {
        // A worker that cannot go on is finished with a failure, so the others can end.
        shared->job_->fail_worker(item->worker, ModuleError{kStatusGenericFailure, "Failed to queue async work"});
      }
    }
    if (--shared->pending_completions_ == 0) {
      if constexpr (Done != nullptr) Done(env, *shared->job_);
      shared->settle(env);
      delete shared;  // the job and with it its share of the index
    }
    delete_work(env, work);
  }

  static void delete_work(napi_env env, napi_async_work work) {
    if (Status deleted = check(napi_delete_async_work(env, work), "Delete async work failed"); !deleted.ok()) {
      throw_error(env, deleted.error());
    }
  }

  std::unique_ptr<Job> job_;
  napi_deferred deferred_ = nullptr;
  std::vector<Item> items_;
  size_t pending_completions_ = 0;           // touched on the script thread only
  std::optional<napi_status> host_failure_;  // the first failed work item's status
  std::unique_ptr<AbortWatch> watch_;        // none without a signal
  bool settled_ = false;                     // the signal rejected the promise; script thread only
};

}  // namespace trovek::napi
