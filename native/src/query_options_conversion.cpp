/*
 * Reads the options object of a query into QueryArguments. query_options_from_value checks the
 * object's shape, then walks its own keys and finds each in kOptionKeys, whose entry names the
 * reader for that key. The readers shown here check the value through the option_values helpers
 * before they store it. The first unknown key or refused value ends the reading with an error, and
 * a key left out keeps the default that QueryArguments starts with.
 */
#include "query_options_conversion.hpp"

#include <cmath>
#include <string>

#include "napi/check.hpp"
#include "napi/values.hpp"
#include "scheme_options_conversion.hpp"

namespace trovek {

namespace {

using OptionReader = Status (*)(napi_env env, napi_value value, QueryArguments& arguments);

// Declared ahead of its definition because read_signal, which the table below needs, calls it.
Result<napi_valuetype> type_of(napi_env env, napi_value value);

struct OptionKey {
  std::string_view name;
  OptionReader read;  // given the key's value, never undefined
};

Status read_typos(napi_env env, napi_value value, QueryOptions& options) {
  TROVEK_ASSIGN(int64_t typos, option_values::integer(env, value, "typos", 0, 2));
  // The range 0 to 2 has been enforced by now, so the narrowing cast loses nothing.
  options.typos = static_cast<uint16_t>(typos);
  return {};
}

Status read_syntax(napi_env env, napi_value value, QueryOptions& options) {
  // Indexed by the position that choice returns, so both lists must keep the same order:
  // \"extended\" is position 1 and picks Syntax::Extended.
  constexpr terms::Syntax kSyntaxes[] = {terms::Syntax::Terms, terms::Syntax::Extended, terms::Syntax::Exact};
  TROVEK_ASSIGN(size_t syntax, option_values::choice(env, value, "syntax", {"terms", "extended", "exact"}));
  options.syntax = kSyntaxes[syntax];
  return {};
}

Status read_tiebreak(napi_env env, napi_value value, QueryOptions& options) {
  TROVEK_ASSIGN(size_t choice, option_values::choice(env, value, "tiebreak", {"index", "length"}));
  // Anything but position 0 means Length, so a third name in the list would need its own case
  // here.
  options.tiebreak = choice == 0 ? Tiebreak::Index : Tiebreak::Length;
  return {};
}

Status read_positions(napi_env env, napi_value value, QueryOptions& options) {
  TROVEK_ASSIGN(options.positions, option_values::boolean(env, value, "positions"));
  return {};
}

Result<bool> is_abort_signal(napi_env env, napi_value value) {
  napi_value global;
  napi_value constructor;
  napi_valuetype constructor_type;
  TROVEK_TRY(napi::check(napi_get_global(env, &global), "Failed to get the global object"));
  TROVEK_TRY(
      napi::check(napi_get_named_property(env, global, "AbortSignal", &constructor), "Failed to read AbortSignal"));
  TROVEK_TRY(napi::check(napi_typeof(env, constructor, &constructor_type), "Failed to get the type of a value"));
  bool is_signal = false;
  // A host without AbortSignal reads as undefined here. The test is then skipped, because
  // instanceof against a non-function throws, and no value counts as a signal.
  if (constructor_type == napi_function) {
    TROVEK_TRY(napi::check(napi_instanceof(env, value, constructor, &is_signal), "Failed to test for an AbortSignal"));
  }
  return is_signal;
}

Status read_signal(napi_env env, napi_value value, QueryArguments& arguments) {
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  bool is_signal = false;
  if (type == napi_object) {
    TROVEK_ASSIGN(is_signal, is_abort_signal(env, value));
  }
  if (!is_signal) {
    TROVEK_ASSIGN(std::string got, option_values::describe(env, value));
    return option_values::invalid("signal", "an AbortSignal", got);
  }
  // The value is a handle, valid only while its handle scope is open, so it has to be used before
  // the script's call returns.
  arguments.signal = value;
  return {};
}

// The readers of the plain options, which fill QueryOptions alone.
template <Status (*Read)(napi_env, napi_value, QueryOptions&)>
Status into_options(napi_env env, napi_value value, QueryArguments& arguments) {
  // Read is a template argument, so each instantiation is a plain function whose address fits
  // OptionReader and can sit in the constexpr table.
  return Read(env, value, arguments.options);
}

// One entry per key, in the order the unknown-key message lists them.
constexpr OptionKey kOptionKeys[] = {
    {"typos", into_options<read_typos>},
    {"syntax", into_options<read_syntax>},
    {"scheme", into_options<read_scheme>},
    {"weights", into_options<read_weights>},
    {"tiebreak", into_options<read_tiebreak>},
    {"positions", into_options<read_positions>},
    {"signal", read_signal},
};

// Built from the table itself, so a key added there shows up in the message too.
std::string known_keys() {
  std::string names;
  for (const OptionKey& key : kOptionKeys) {
    if (!names.empty()) names += ", ";
    names += key.name;
  }
  return names;
}

ModuleError invalid_argument(std::string message) { return ModuleError{kStatusInvalidArg, std::move(message)}; }

Result<napi_valuetype> type_of(napi_env env, napi_value value) {
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_typeof(env, value, &type), "Failed to get the type of a value"));
  return type;
}

}  // namespace

namespace option_values {

// `got` must already carry its backticks, as describe returns it: typos set to 3 gives \"Query
// option `typos` must be an integer from 0 to 2, got `Number 3`\".
ModuleError invalid(std::string_view key, std::string_view expected, std::string_view got) {
  return invalid_argument("Query option `" + std::string(key) + "` must be " + std::string(expected) + ", got " +
                          std::string(got));
}

Result<std::string> describe(napi_env env, napi_value value) {
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  std::string text(napi::type_name(type));
  // Only these primitives show their content. Converting an object could run script code, and
  // converting a symbol throws, so other types show the type name alone.
  if (type == napi_number || type == napi_boolean || type == napi_string) {
    napi_value shown;
    TROVEK_TRY(napi::check(napi_coerce_to_string(env, value, &shown), "Failed to convert the value to a string"));
    TROVEK_ASSIGN(std::string value_text, napi::string_from_value(env, shown));
    value_text = napi::bounded(std::move(value_text));
    text += type == napi_string ? " '" + value_text + "'" : " " + value_text;
  }
  return "`" + text + "`";
}

Result<int64_t> integer(napi_env env, napi_value value, std::string_view key, int64_t min, int64_t max) {
  const std::string expected = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  // NAN fails the range test below, so a value that is not a number takes the same refusal as a
  // NaN from the script.
  double number = NAN;
  if (type == napi_number) {
    TROVEK_TRY(napi::check(napi_get_value_double(env, value, &number), "Failed to read a number"));
  }
  // Range and fraction are both checked before the cast, since casting a double that int64_t
  // cannot hold is undefined. With limits 0 and 2, 1.5 is in range but truncates to 1 and is
  // refused; infinities fail the range.
  if (!(number >= static_cast<double>(min) && number <= static_cast<double>(max)) || std::trunc(number) != number) {
    TROVEK_ASSIGN(std::string got, describe(env, value));
    return invalid(key, expected, got);
  }
  return static_cast<int64_t>(number);
}

// Nothing is coerced: 1 or the string \"true\" is refused.
Result<bool> boolean(napi_env env, napi_value value, std::string_view key) {
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  if (type != napi_boolean) {
    TROVEK_ASSIGN(std::string got, describe(env, value));
    return invalid(key, "a boolean", got);
  }
  bool flag = false;
  TROVEK_TRY(napi::check(napi_get_value_bool(env, value, &flag), "Failed to read a boolean"));
  return flag;
}

// Returns the position of the matching name, so callers depend on the order of `choices`. The
// comparison is exact, including case, and a value that is not a string goes straight to the
// error.
Result<size_t> choice(napi_env env, napi_value value, std::string_view key,
                      std::initializer_list<std::string_view> choices) {
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  if (type == napi_string) {
    TROVEK_ASSIGN(std::string text, napi::string_from_value(env, value));
    size_t position = 0;
    for (std::string_view choice : choices) {
      if (text == choice) return position;
      ++position;
    }
  }
  std::string expected;
  size_t position = 0;
  for (std::string_view choice : choices) {
    // The last name is joined with \"or\", the earlier ones with commas: 'terms', 'extended' or
    // 'exact'.
    expected += position == 0 ? "" : position + 1 == choices.size() ? " or " : ", ";
    // Appended piece by piece: GCC 12 takes the concatenated temporaries for overlapping copies.
    expected += '\'';
    expected += choice;
    expected += '\'';
    ++position;
  }
  TROVEK_ASSIGN(std::string got, describe(env, value));
  return invalid(key, expected, got);
}

}  // namespace option_values

Result<QueryArguments> query_options_from_value(napi_env env, napi_value value) {
  QueryArguments arguments;
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  // Only undefined stands for no options; null has its own type and is refused below.
  if (type == napi_undefined) return arguments;
  bool is_array = false;
  // The host reports an array as an object too, so it needs its own test, and its own wording in
  // the message.
  if (type == napi_object) TROVEK_TRY(napi::check(napi_is_array(env, value, &is_array), "Failed to test for an array"));
  if (type != napi_object || is_array) {
    TROVEK_ASSIGN(std::string got, option_values::describe(env, value));
    return invalid_argument("Expected the query options to be an object, got " +
                            (is_array ? std::string("an array") : got));
  }
  napi_value names;
  // Inherited, non-enumerable and symbol keys are ignored. Index keys are asked for as strings
  // because string_from_value refuses numbers: a key 0 is then reported as the unknown option `0`.
  TROVEK_TRY(
      napi::check(napi_get_all_property_names(env, value, napi_key_own_only,
                                              static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                              napi_key_numbers_to_strings, &names),
                  "Failed to get the query options' keys"));
  uint32_t count = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, names, &count), "Failed to get the query options' keys"));
  for (uint32_t k = 0; k < count; ++k) {
    napi_value name;
    TROVEK_TRY(napi::check(napi_get_element(env, names, k, &name), "Failed to get the query options' keys"));
    TROVEK_ASSIGN(std::string key, napi::string_from_value(env, name));
    const OptionKey* known = nullptr;
    for (const OptionKey& entry : kOptionKeys) {
      if (entry.name == key) known = &entry;
    }
    // Checked before the value is read, so a misspelt key is an error even when it is set to
    // undefined.
    if (known == nullptr) {
      return invalid_argument("Unknown query option `" + key + "` (known options: " + known_keys() + ")");
    }
    napi_value option;
    // This may run a getter of the script, so the value is read once and that same handle is both
    // tested and passed to the reader.
    TROVEK_TRY(napi::check(napi_get_property(env, value, name, &option), "Failed to read a query option"));
    TROVEK_ASSIGN(napi_valuetype option_type, type_of(env, option));
    if (option_type == napi_undefined) continue;  // as if left out, like a script's own defaults
    TROVEK_TRY(known->read(env, option, arguments));
  }
  return arguments;
}

}  // namespace trovek
