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

struct RangeWork {
  SplitQueryWork* shared;
  size_t range;
  napi_async_work work = nullptr;
};

struct SplitQueryWork {
  std::unique_ptr<SplitQuery> job;
  napi_deferred deferred = nullptr;
  std::vector<RangeWork> ranges;
  size_t pending_completions = 0;           // touched on the script thread only
  std::optional<napi_status> host_failure;  // the first failed work item's status
};

void execute(napi_env, void* data) {
  auto* range = static_cast<RangeWork*>(data);
  SplitQuery& job = *range->shared->job;
  try {
    job.run_range(range->range);
  } catch (const std::exception& e) {
    job.fail_range(range->range, ModuleError{kStatusGenericFailure, e.what()});
  } catch (...) {
    job.fail_range(range->range, ModuleError{kStatusGenericFailure, "unknown failure in a background task"});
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
  auto* range = static_cast<RangeWork*>(data);
  SplitQueryWork* shared = range->shared;
  if (status != napi_ok && !shared->host_failure) shared->host_failure = status;
  const napi_async_work work = range->work;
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
  const size_t count = job->ranges();
  shared->job = std::move(job);
  shared->ranges.resize(count);
  TROVEK_TRY(napi::check(napi_create_promise(env, &shared->deferred, &promise), "Failed to create a promise"));
  for (size_t k = 0; k < count; ++k) {
    RangeWork& range = shared->ranges[k];
    range.shared = shared.get();
    range.range = k;
    Status created = napi::check(napi_create_async_work(env, promise, undefined, execute, complete, &range, &range.work),
                                 "Failed to create async work");
    if (!created.ok()) {
      for (size_t j = 0; j < k; ++j) napi_delete_async_work(env, shared->ranges[j].work);
      return std::move(created).error();
    }
  }
  // Nothing is queued yet, so a refusal of the first item releases everything; a later
  // one can no longer take back the queued items: the ranges left out are recorded as
  // failed and the promise rejects once the queued ones complete.
  for (size_t k = 0; k < count; ++k) {
    Status queued = napi::check(napi_queue_async_work(env, shared->ranges[k].work), "Failed to queue async work");
    if (queued.ok()) {
      ++shared->pending_completions;
      continue;
    }
    for (size_t j = k; j < count; ++j) {
      napi_delete_async_work(env, shared->ranges[j].work);
      if (k > 0) shared->job->fail_range(j, queued.error());
    }
    if (k == 0) return std::move(queued).error();
    break;
  }
  shared.release();  // the work items own it until the last completion
  return promise;
}

}  // namespace trovek
