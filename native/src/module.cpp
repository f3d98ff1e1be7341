// Module entry: puts TrovekIndex and the two task classes on the exports object.
#include <node_api.h>

#include <string>
#include <string_view>

#include "napi/check.hpp"
#include "napi/errors.hpp"
#include "script_functions.hpp"
#include "trovek_index.hpp"

namespace trovek {

namespace {

// The task classes exist as names only; scripts never construct them.
napi_value refuse_construction(napi_env env, napi_callback_info) {
  napi_throw_error(env, nullptr, "Class contains no `constructor`, can not new it!");
  return nullptr;
}

Result<napi_value> define_task_class(napi_env env, std::string_view name) {
  napi_value constructor;
  TROVEK_TRY(napi::check(
      napi_define_class(env, name.data(), name.size(), refuse_construction, nullptr, 0, nullptr, &constructor), ""));
  return constructor;
}

// Defines one class and sets it on exports; a failure is thrown and registration goes on.
void register_class(napi_env env, napi_value exports, const char* name, const Result<napi_value>& constructor) {
  Status status = constructor.ok() ? napi::check(napi_set_named_property(env, exports, name, constructor.value()), "")
                                   : Status(constructor.error());
  if (!status.ok()) {
    napi::throw_error(env, ModuleError{status.error().status, "Failed to register class `" + std::string(name) + "`"});
  }
}

}  // namespace

}  // namespace trovek

NAPI_MODULE_INIT() {
  using namespace trovek;
  register_class(env, exports, "TrovekIndex", define_trovek_index_class(env));
  register_class(env, exports, "QueryTask", define_task_class(env, "QueryTask"));
  register_class(env, exports, "AddCandidatesTask", define_task_class(env, "AddCandidatesTask"));
  // Without it the add-on still works, on its Node-API paths.
  (void)define_helper_installer(env, exports);
  return exports;
}
