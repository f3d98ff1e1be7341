#include "script_functions.hpp"

#include <cstdlib>
#include <cstring>

namespace trovek {

namespace {

struct ScriptData {
  std::array<napi_ref, static_cast<size_t>(ScriptFunction::kCount)> functions{};
};

void delete_script_data(napi_env env, void* data, void*) {
  auto* scripts = static_cast<ScriptData*>(data);
  for (napi_ref function : scripts->functions) {
    if (function != nullptr) napi_delete_reference(env, function);
  }
  delete scripts;
}

napi_value compile(napi_env env, std::string_view code) {
  napi_value source;
  napi_value function;
  napi_valuetype type;
  if (napi_create_string_utf8(env, code.data(), code.size(), &source) != napi_ok) return nullptr;
  if (napi_run_script(env, source, &function) != napi_ok || napi_typeof(env, function, &type) != napi_ok ||
      type != napi_function) {
    // A host that refuses scripts may have left an exception: registration goes on without.
    bool pending = false;
    napi_value ignored;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      napi_get_and_clear_last_exception(env, &ignored);
    }
    return nullptr;
  }
  return function;
}

}  // namespace

void install_script_functions(napi_env env, const ScriptSources& sources) {
  auto* data = new ScriptData;
  for (size_t k = 0; k < sources.size(); ++k) {
    if (sources[k].empty()) continue;
    napi_value function = compile(env, sources[k]);
    if (function != nullptr && napi_create_reference(env, function, 1, &data->functions[k]) != napi_ok) {
      data->functions[k] = nullptr;
    }
  }
  if (napi_set_instance_data(env, data, delete_script_data, nullptr) != napi_ok) delete_script_data(env, data, nullptr);
}

napi_value script_function(napi_env env, ScriptFunction which) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok || data == nullptr) return nullptr;
  const napi_ref ref = static_cast<ScriptData*>(data)->functions[static_cast<size_t>(which)];
  napi_value function = nullptr;
  if (ref == nullptr || napi_get_reference_value(env, ref, &function) != napi_ok) return nullptr;
  return function;
}

bool native_path_asked(const char* variable) {
  const char* choice = std::getenv(variable);
  return choice != nullptr && std::strcmp(choice, "native") == 0;
}

}  // namespace trovek
