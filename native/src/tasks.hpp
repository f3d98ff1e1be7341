// The background tasks of one call each: each holds a share of its index until it completes.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/add_candidates.hpp"
#include "core/candidate_removal.hpp"
#include "core/query.hpp"
#include "memory_report.hpp"
#include "napi/values.hpp"
#include "query_conversion.hpp"

namespace trovek {

struct AddCandidatesTask {
  using Output = uint32_t;

  CandidateBatch candidates;
  SharedIndexPtr state;

  Result<Output> run() { return add_candidates(*state, candidates); }
  static Result<napi_value> to_value(napi_env env, Output& count) { return napi::uint32_to_value(env, count); }
  // Whatever the outcome: a failed batch may have grown the store too.
  void done(napi_env env) { report_store_memory(env, *state); }
};

struct RemoveCandidatesTask {
  using Output = uint32_t;

  CandidateBatch texts;
  SharedIndexPtr state;

  Result<Output> run() { return remove_candidates(*state, texts); }
  static Result<napi_value> to_value(napi_env env, Output& count) { return napi::uint32_to_value(env, count); }
  // A compaction gives memory back.
  void done(napi_env env) { report_store_memory(env, *state); }
};

struct QueryTask {
  using Output = std::vector<QueryMatch>;

  std::string query;
  SharedIndexPtr state;
  uint32_t limit;
  QueryOptions options;

  Result<Output> run() { return run_query(*state, query, limit, options); }
  static Result<napi_value> to_value(napi_env env, Output& matches) { return matches_to_value(env, matches); }
};

}  // namespace trovek
