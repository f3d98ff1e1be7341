#include "memory_report.hpp"

namespace trovek {

void report_store_memory(napi_env env, SharedIndex& index) {
  if (!index.reports_memory) return;
  const auto held = static_cast<int64_t>(index.published_memory.load(std::memory_order_relaxed));
  if (held == index.reported_memory) return;
  int64_t total = 0;
  // A refusal only leaves the collector less informed; it is tried again next time.
  if (napi_adjust_external_memory(env, held - index.reported_memory, &total) == napi_ok) index.reported_memory = held;
}

void withdraw_store_memory(napi_env env, SharedIndex& index) {
  index.reports_memory = false;
  int64_t total = 0;
  if (index.reported_memory != 0) napi_adjust_external_memory(env, -index.reported_memory, &total);
  index.reported_memory = 0;
}

}  // namespace trovek
