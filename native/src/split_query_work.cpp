#include "split_query_work.hpp"

#include <exception>
#include <optional>
#include <vector>

#include "napi/check.hpp"
#include "napi/errors.hpp"
#include "napi/task.hpp"
#include "query_conversion.hpp"

namespace trovek {

namespace {

struct SplitQueryWork;

struct WorkerItem {
  SplitQueryWork* shared;
  size_t worker;
  napi_async_work work = nullptr;
};

struct SplitQueryWork {
  std::unique_ptr<SplitQuery> job;
  napi_deferred deferred = nullptr;
  std::vector<WorkerItem> items;
  size_t pending_completions = 0;           // touched on the script thread only
  std::optional<napi_status> host_failure;  // the first failed work item's status
};

void execute(napi_env, void* data) {
  auto* item = static_cast<WorkerItem*>(data);
  SplitQuery& job = *item->shared->job;
  try {
    job.run_worker(item->worker);
  } catch (const std::exception& e) {
    job.fail_worker(item->worker, ModuleError{kStatusGenericFailure, e.what()});
  } catch (...) {
    job.fail_worker(item->worker, ModuleError{kStatusGenericFailure, "unknown failure in a background task"});
  }
}

void settle(napi_env env, SplitQueryWork& shared) {
  if (shared.host_failure) {
    napi::reject(env, shared.deferred, ModuleError{map_status(*shared.host_failure), std::string()});
    return;
  }
  Result<std::vector<QueryMatch>>& result = shared.job->result();
  if (!result.ok()) {
    napi::reject(env, shared.deferred, result.error());
    return;
  }
  Result<napi_value> value = matches_to_value(env, result.value());
  if (value.ok()) {
    napi::resolve(env, shared.deferred, value.value());
  } else {
    napi::reject(env, shared.deferred, value.error());
  }
}

void complete(napi_env env, napi_status status, void* data) {
  auto* item = static_cast<WorkerItem*>(data);
  SplitQueryWork* shared = item->shared;
  if (status != napi_ok && !shared->host_failure) shared->host_failure = status;
  const napi_async_work work = item->work;
  if (--shared->pending_completions == 0) {
    settle(env, *shared);
    delete shared;  // the job and with it its share of the index
  }
  if (Status deleted = napi::check(napi_delete_async_work(env, work), "Delete async work failed"); !deleted.ok()) {
    napi::throw_error(env, deleted.error());
  }
}

}  // namespace

Result<napi_value> queue_split_query(napi_env env, std::unique_ptr<SplitQuery> job) {
  napi_value undefined;
  napi_value promise;
  TROVEK_TRY(napi::check(napi_get_undefined(env, &undefined), "Failed to get the undefined value"));
  auto shared = std::make_unique<SplitQueryWork>();
  const size_t count = job->workers();
  shared->job = std::move(job);
  shared->items.resize(count);
  TROVEK_TRY(napi::check(napi_create_promise(env, &shared->deferred, &promise), "Failed to create a promise"));
  for (size_t k = 0; k < count; ++k) {
    WorkerItem& item = shared->items[k];
    item.shared = shared.get();
    item.worker = k;
    Status created = napi::check(napi_create_async_work(env, promise, undefined, execute, complete, &item, &item.work),
                                 "Failed to create async work");
    if (!created.ok()) {
      for (size_t j = 0; j < k; ++j) napi_delete_async_work(env, shared->items[j].work);
      return std::move(created).error();
    }
  }
  // Nothing is queued yet, so a refusal of the first item releases everything; a later
  // one can no longer take back the queued items: the workers left out are recorded as
  // failed and the promise rejects once the queued ones complete.
  for (size_t k = 0; k < count; ++k) {
    Status queued = napi::check(napi_queue_async_work(env, shared->items[k].work), "Failed to queue async work");
    if (queued.ok()) {
      ++shared->pending_completions;
      continue;
    }
    for (size_t j = k; j < count; ++j) {
      napi_delete_async_work(env, shared->items[j].work);
      if (k > 0) shared->job->fail_worker(j, queued.error());
    }
    if (k == 0) return std::move(queued).error();
    break;
  }
  shared.release();  // the work items own it until the last completion
  return promise;
}

}  // namespace trovek
