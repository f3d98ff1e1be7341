/*
 * Keeps script helpers for each environment as references in its instance data.
 * define_helper_installer must run first, as it attaches the empty table and exports the
 * installer. A script's call to that installer checks the helpers and fills the table, and
 * script_function then looks them up by enum value.
 */
#include "script_functions.hpp"

#include <array>

#include "napi/check.hpp"
#include "napi/errors.hpp"

namespace trovek {

namespace {

// Indexed by ScriptFunction, so the order must follow the enum: `packCandidates` is kBatchPacker,
// position 0.
constexpr std::array<const char*, static_cast<size_t>(ScriptFunction::kCount)> kHelperNames = {
    "packCandidates", "makeMatches", "describeObject"};

struct ScriptData {
  // A null entry means that the helper was not supplied.
  std::array<napi_ref, static_cast<size_t>(ScriptFunction::kCount)> functions{};
  bool installed = false;
};

// Runs as the finalizer of the instance data, which owns the table once it is set.
void delete_script_data(napi_env env, void* data, void*) {
  auto* scripts = static_cast<ScriptData*>(data);
  for (napi_ref function : scripts->functions) {
    if (function != nullptr) napi_delete_reference(env, function);
  }
  delete scripts;
}

// Answers nullptr both when the call fails and when no data was attached.
ScriptData* script_data(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<ScriptData*>(data);
}

Status install(napi_env env, napi_value helpers) {
  ScriptData* data = script_data(env);
  if (data == nullptr) return ModuleError{kStatusGenericFailure, "The add-on keeps no helpers in this environment"};
  // Once: the helpers of index.js stay those of its environment.
  if (data->installed) return ModuleError{kStatusGenericFailure, "The add-on's helpers are installed already"};
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_typeof(env, helpers, &type), "Failed to read the helpers"));
  if (type != napi_object) return ModuleError{kStatusObjectExpected, "Expected an object of helpers"};
  // Collected before any reference is made, so a wrong type in a later helper leaves the table
  // untouched and the installer can be called again.
  std::array<napi_value, kHelperNames.size()> functions{};
  for (size_t k = 0; k < kHelperNames.size(); ++k) {
    napi_value value;
    TROVEK_TRY(
        napi::check(napi_get_named_property(env, helpers, kHelperNames[k], &value), "Failed to read the helpers"));
    TROVEK_TRY(napi::check(napi_typeof(env, value, &type), "Failed to read the helpers"));
    // Only undefined skips a helper; null is refused as not a function.
    if (type == napi_undefined) continue;
    if (type != napi_function) {
      return ModuleError{kStatusFunctionExpected,
                         std::string("Expected a function as helper `") + kHelperNames[k] + "`"};
    }
    functions[k] = value;
  }
  for (size_t k = 0; k < kHelperNames.size(); ++k) {
    if (functions[k] == nullptr) continue;
    // The initial count of 1 makes the reference strong, which keeps the function alive after this
    // call's handles are gone.
    TROVEK_TRY(
        napi::check(napi_create_reference(env, functions[k], 1, &data->functions[k]), "Failed to keep a helper"));
  }
  data->installed = true;
  return {};
}

napi_value install_helpers(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value helpers = nullptr;
  if (napi_get_cb_info(env, info, &argc, &helpers, nullptr, nullptr) != napi_ok) return nullptr;
  if (helpers == nullptr && napi_get_undefined(env, &helpers) != napi_ok) return nullptr;
  // A failure reaches the script as a thrown error; the nullptr returned below is the same either
  // way.
  if (Status installed = install(env, helpers); !installed.ok()) napi::throw_error(env, installed.error());
  return nullptr;
}

}  // namespace

Status define_helper_installer(napi_env env, napi_value exports) {
  auto* data = new ScriptData;
  if (Status kept = napi::check(napi_set_instance_data(env, data, delete_script_data, nullptr), ""); !kept.ok()) {
    // The environment did not take the table, so its finalizer will not free it.
    delete data;
    return kept;
  }
  // Not enumerable: the exports' own keys stay the three classes.
  const napi_property_descriptor installer{"installHelpers", nullptr, install_helpers, nullptr,
                                           nullptr,          nullptr, napi_default,    nullptr};
  return napi::check(napi_define_properties(env, exports, 1, &installer), "");
}

// Failures and absent helpers look alike to the caller, which must be ready for nullptr. `which`
// must name a helper, not kCount, which lies past the end of the table.
napi_value script_function(napi_env env, ScriptFunction which) {
  ScriptData* data = script_data(env);
  if (data == nullptr) return nullptr;
  const napi_ref ref = data->functions[static_cast<size_t>(which)];
  napi_value function = nullptr;
  if (ref == nullptr || napi_get_reference_value(env, ref, &function) != napi_ok) return nullptr;
  return function;
}

}  // namespace trovek
