// The store's memory as the host's collector sees it. A script object of a few bytes may
// hold hundreds of megabytes of store; told of them, the collector finalizes dropped
// indexes in step with what they hold, not only when the script heap fills.
#pragma once

#include <node_api.h>

#include "core/shared_index.hpp"

namespace trovek {

// Tells the host how much the store has grown or shrunk since it was last told. Script
// thread, after a task that may have changed the store.
void report_store_memory(napi_env env, SharedIndex& index);

// Takes back all that was reported, for good: the script object is being finalized.
void withdraw_store_memory(napi_env env, SharedIndex& index);

}  // namespace trovek
