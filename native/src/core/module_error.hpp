// The module's error value and the result types that carry it. Plain C++: the task
// bodies return these from worker threads, where no Node-API call may be made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace trovek {

// Node-API status numbers the module produces itself.
inline constexpr uint32_t kStatusOk = 0;
inline constexpr uint32_t kStatusInvalidArg = 1;
inline constexpr uint32_t kStatusObjectExpected = 2;
inline constexpr uint32_t kStatusStringExpected = 3;
inline constexpr uint32_t kStatusFunctionExpected = 5;
inline constexpr uint32_t kStatusGenericFailure = 9;
inline constexpr uint32_t kStatusPendingException = 10;
inline constexpr uint32_t kStatusUnknown = 1024;

struct ModuleError {
  uint32_t status = kStatusGenericFailure;  // a napi_status number 0..22, or 1024
  std::string message;
};

// Host statuses above the known range collapse into one "Unknown".
constexpr uint32_t map_status(int64_t status) {
  return status >= 0 && status <= 22 ? static_cast<uint32_t>(status) : kStatusUnknown;
}

// The `code` of a script error: the name of the status.
std::string_view status_name(uint32_t status);

// Success or a ModuleError.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(ModuleError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  const ModuleError& error() const& { return *error_; }
  ModuleError&& error() && { return std::move(*error_); }

 private:
  std::optional<ModuleError> error_;
};

// A value or a ModuleError.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  Result(ModuleError error) : value_(std::in_place_index<1>, std::move(error)) {}
  // Only for a failed Status.
  Result(Status failed) : value_(std::in_place_index<1>, std::move(failed).error()) {}

  bool ok() const { return value_.index() == 0; }
  T& value() & { return std::get<0>(value_); }
  const T& value() const& { return std::get<0>(value_); }
  T&& value() && { return std::get<0>(std::move(value_)); }
  const ModuleError& error() const& { return std::get<1>(value_); }
  ModuleError&& error() && { return std::get<1>(std::move(value_)); }

 private:
  std::variant<T, ModuleError> value_;
};

}  // namespace trovek

// Passes a failure up to the caller, which returns a Status or a Result.
#define TROVEK_TRY(expr)                                                                     \
  do {                                                                                       \
    if (auto trovek_try_ = (expr); !trovek_try_.ok()) return std::move(trovek_try_).error(); \
  } while (0)

#define TROVEK_CONCAT_INNER_(a, b) a##b
#define TROVEK_CONCAT_(a, b) TROVEK_CONCAT_INNER_(a, b)
// `TROVEK_ASSIGN(auto x, result_expr);` declares x from the value or returns the error.
#define TROVEK_ASSIGN(decl, expr) TROVEK_ASSIGN_IMPL_(decl, expr, TROVEK_CONCAT_(trovek_result_, __LINE__))
#define TROVEK_ASSIGN_IMPL_(decl, expr, tmp)    \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()
