/*
 * Listens for a signal's abort on behalf of a pending task and passes the reason on to the task's
 * owner. start() ties a listener function to the watch through a small cell and holds references
 * to both signal and listener; on_event() reads the reason, raises the flag that other threads
 * read, tells the owner and then stops the watch. stop() cuts the cell, removes the listener and
 * drops the references. It needs an env, which the destructor does not have, so a started watch is
 * to be stopped before it is destroyed.
 */
#include "napi/abort_watch.hpp"

#include <memory>

#include "napi/check.hpp"
#include "napi/errors.hpp"

namespace trovek::napi {

namespace {

// An AbortError as the host's own signals make one: a DOMException where there is one,
// else an Error of that name and code.
Result<napi_value> new_abort_error(napi_env env) {
  napi_value global;
  napi_value dom_exception;
  napi_valuetype type;
  napi_value message;
  napi_value name;
  TROVEK_TRY(check(napi_get_global(env, &global), "Failed to get the global object"));
  TROVEK_TRY(check(napi_create_string_utf8(env, "This operation was aborted", NAPI_AUTO_LENGTH, &message),
                   "Failed to create a string"));
  TROVEK_TRY(check(napi_create_string_utf8(env, "AbortError", NAPI_AUTO_LENGTH, &name), "Failed to create a string"));
  TROVEK_TRY(
      check(napi_get_named_property(env, global, "DOMException", &dom_exception), "Failed to read DOMException"));
  TROVEK_TRY(check(napi_typeof(env, dom_exception, &type), "Failed to get the type of a value"));
  napi_value error;
  // A global that does not exist reads as undefined, not as a failure, so such a host goes on to
  // the plain Error below. The DOMException constructor takes the message first, then the name.
  if (type == napi_function) {
    napi_value args[] = {message, name};
    TROVEK_TRY(check(napi_new_instance(env, dom_exception, 2, args, &error), "Failed to create an AbortError"));
    return error;
  }
  napi_value code;
  TROVEK_TRY(check(napi_create_string_utf8(env, "ABORT_ERR", NAPI_AUTO_LENGTH, &code), "Failed to create a string"));
  TROVEK_TRY(check(napi_create_error(env, code, message, &error), "Failed to create an AbortError"));
  // napi_create_error sets the message and the code only; without this the name would read
  // "Error".
  TROVEK_TRY(check(napi_set_named_property(env, error, "name", name), "Failed to name an AbortError"));
  return error;
}

}  // namespace

Result<bool> AbortWatch::aborted_now(napi_env env, napi_value signal) {
  napi_value value;
  bool aborted = false;
  TROVEK_TRY(check(napi_get_named_property(env, signal, "aborted", &value), "Failed to read the signal's state"));
  // napi_get_value_bool fails on anything but a boolean, so the value is coerced first; an object
  // without `aborted` reads as not aborted.
  TROVEK_TRY(check(napi_coerce_to_bool(env, value, &value), "Failed to read the signal's state"));
  TROVEK_TRY(check(napi_get_value_bool(env, value, &aborted), "Failed to read the signal's state"));
  return aborted;
}

Result<napi_value> AbortWatch::reason_of(napi_env env, napi_value signal) {
  napi_value reason;
  napi_valuetype type;
  TROVEK_TRY(check(napi_get_named_property(env, signal, "reason", &reason), "Failed to read the signal's reason"));
  TROVEK_TRY(check(napi_typeof(env, reason, &type), "Failed to get the type of a value"));
  // Only undefined is replaced. A null or other falsy reason was given on purpose and is passed on
  // as it is.
  if (type == napi_undefined) return new_abort_error(env);
  return reason;
}

Result<napi_value> AbortWatch::rejected_promise(napi_env env, napi_value signal) {
  // Read before the promise is made, so a failure here leaves no promise that nobody settles.
  TROVEK_ASSIGN(napi_value reason, reason_of(env, signal));
  napi_deferred deferred;
  napi_value promise;
  TROVEK_TRY(check(napi_create_promise(env, &deferred, &promise), "Failed to create a promise"));
  TROVEK_TRY(check(napi_reject_deferred(env, deferred, reason), "Reject promise failed"));
  return promise;
}

Result<std::unique_ptr<AbortWatch>> AbortWatch::start(napi_env env, napi_value signal, OnAbort on_abort, void* owner) {
  std::unique_ptr<AbortWatch> watch(new AbortWatch(on_abort, owner));
  // Until the function exists the cell belongs to this pointer. If creating the function fails,
  // the cell is freed here, and the watch's destructor, with cell_ still null, does not touch it.
  auto cell = std::make_unique<ListenerCell>(ListenerCell{watch.get()});
  napi_value listener;
  TROVEK_TRY(check(napi_create_function(env, "onAbort", NAPI_AUTO_LENGTH, on_event, cell.get(), &listener),
                   "Failed to create the abort listener"));
  // The function's from here (leaked if the host refuses the finalizer: the watch still
  // empties it).
  watch->cell_ = cell.release();
  TROVEK_TRY(check(napi_add_finalizer(
                       env, listener, watch->cell_,
                       [](napi_env, void* data, void*) { delete static_cast<ListenerCell*>(data); }, nullptr, nullptr),
                   "Failed to create the abort listener"));
  // Strong references: stop() needs the signal to call its method, and the very same function
  // object, since removeEventListener matches listeners by identity.
  TROVEK_TRY(check(napi_create_reference(env, signal, 1, &watch->signal_), "Failed to hold the signal"));
  TROVEK_TRY(check(napi_create_reference(env, listener, 1, &watch->listener_), "Failed to hold the abort listener"));
  // Comes last, so an event finds the watch fully set up. A signal that has already aborted sends
  // no further event; aborted_now() is the test for that case.
  TROVEK_TRY(watch->call_listener_method(env, "addEventListener"));
  return watch;
}

// Adding and removing take the same arguments, so both go through here. The signal is passed as
// the receiver because its methods need it as `this`. An exception thrown by the method comes back
// as a failed status.
Status AbortWatch::call_listener_method(napi_env env, const char* method) {
  napi_value signal;
  napi_value listener;
  napi_value function;
  napi_value args[2];
  TROVEK_TRY(check(napi_get_reference_value(env, signal_, &signal), "Failed to read the signal"));
  TROVEK_TRY(check(napi_get_reference_value(env, listener_, &listener), "Failed to read the abort listener"));
  TROVEK_TRY(check(napi_get_named_property(env, signal, method, &function), "Failed to read the signal's method"));
  TROVEK_TRY(check(napi_create_string_utf8(env, "abort", NAPI_AUTO_LENGTH, &args[0]), "Failed to create a string"));
  args[1] = listener;
  napi_value ignored;
  return check(napi_call_function(env, signal, function, 2, args, &ignored), "Failed to watch the signal");
}

napi_value AbortWatch::on_event(napi_env env, napi_callback_info info) {
  void* data = nullptr;
  if (napi_get_cb_info(env, info, nullptr, nullptr, nullptr, &data) != napi_ok || data == nullptr) return nullptr;
  AbortWatch* watch = static_cast<ListenerCell*>(data)->watch;
  // The listener can still be called after stop() if a script holds it; the emptied cell then ends
  // the call here. The flag keeps the owner from being told twice.
  if (watch == nullptr || watch->signal_ == nullptr || watch->aborted()) return nullptr;
  napi_value signal;
  if (napi_get_reference_value(env, watch->signal_, &signal) != napi_ok) return nullptr;
  // Read before anything changes: if it fails, the flag stays down, the owner is not told and the
  // error goes to the script.
  Result<napi_value> reason = reason_of(env, signal);
  if (!reason.ok()) {
    throw_error(env, reason.error());
    return nullptr;
  }
  // Raised before the owner is told, so work that the owner cancels in response already finds
  // aborted() true. The release pairs with the acquire in aborted().
  watch->aborted_.store(true, std::memory_order_release);
  // The owner must not destroy the watch inside this call, as stop() is called on it next.
  watch->on_abort_(env, watch->owner_, reason.value());
  watch->stop(env);  // a signal aborts once: the listener has done its part
  return nullptr;
}

void AbortWatch::stop(napi_env env) {
  // Cut first, so an event that arrives from here on no longer reaches the watch, even if removing
  // the listener fails.
  if (cell_ != nullptr) cell_->watch = nullptr;
  cell_ = nullptr;
  if (signal_ == nullptr) return;
  // Not thrown: the task settles whatever becomes of the listener.
  (void)call_listener_method(env, "removeEventListener");
  // Deleted only after the removal, which reads signal and listener through these references. The
  // null signal_ then makes a second stop() return early.
  napi_delete_reference(env, listener_);
  napi_delete_reference(env, signal_);
  listener_ = nullptr;
  signal_ = nullptr;
}

AbortWatch::~AbortWatch() {
  // A listener function that outlives the watch finds null here instead of a dangling pointer.
  // After stop() cell_ is already null, and the cell may have been freed with its function.
  if (cell_ != nullptr) cell_->watch = nullptr;
}

}  // namespace trovek::napi
