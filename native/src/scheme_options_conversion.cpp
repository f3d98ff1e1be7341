/*
 * Reads the two scoring values of a query into QueryOptions. A scheme name becomes a position in a
 * list of constants. Weights pass three stages, first the object's keys, then each number, then
 * the constants taken together, and `options` is written only after the last, so a refused value
 * leaves it unchanged.
 */
#include "scheme_options_conversion.hpp"

#include <string>

#include "napi/check.hpp"
#include "napi/values.hpp"
#include "query_options_conversion.hpp"

namespace trovek {

namespace {

// The script's names of the nine constants, in ScoreWeights order.
constexpr std::string_view kWeightNames[9] = {"matchScore",       "mismatchPenalty", "gapOpenPenalty",
                                              "gapExtendPenalty", "firstByteBonus",  "camelCaseBonus",
                                              "sameCaseBonus",    "wholeMatchBonus", "afterDelimiterBonus"};

// Gives a reference into `w`, so that read_weights can assign by index. The order here must match
// kWeightNames: index 2 is `gapOpenPenalty` in both. `k` must be below 9.
uint16_t& weight_field(ScoreWeights& w, size_t k) {
  uint16_t* fields[9] = {&w.match_score,        &w.mismatch_penalty,  &w.gap_open_penalty,
                         &w.gap_extend_penalty, &w.first_byte_bonus,  &w.camel_case_bonus,
                         &w.same_case_bonus,    &w.whole_match_bonus, &w.after_delimiter_bonus};
  return *fields[k];
}

std::string weight_names() {
  std::string names;
  for (std::string_view name : kWeightNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// The message continues a sentence, so callers pass a fragment that starts with a verb.
ModuleError invalid_weights(std::string message) {
  return ModuleError{kStatusInvalidArg, "Query option `weights` " + std::move(message)};
}

}  // namespace

Status read_scheme(napi_env env, napi_value value, QueryOptions& options) {
  TROVEK_ASSIGN(size_t position, option_values::choice(env, value, "scheme", {"default", "smart", "path"}));
  // Must keep the order of the names passed to choice: "smart" answers 1, which picks kSmart.
  constexpr Scheme kSchemes[] = {Scheme::kDefault, Scheme::kSmart, Scheme::kPath};
  options.scheme = kSchemes[position];
  return {};
}

Status read_weights(napi_env env, napi_value value, QueryOptions& options) {
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_typeof(env, value, &type), "Failed to get the type of a value"));
  bool is_array = false;
  // napi_typeof reports an array as napi_object too, hence the separate test.
  if (type == napi_object) TROVEK_TRY(napi::check(napi_is_array(env, value, &is_array), "Failed to test for an array"));
  if (type != napi_object || is_array) {
    TROVEK_ASSIGN(std::string got, option_values::describe(env, value));
    return option_values::invalid("weights", "an object of the nine score constants", is_array ? "an array" : got);
  }
  napi_value names;
  // Inherited and symbol keys are left out. Index keys arrive as strings, so string_from_value can
  // read every name.
  TROVEK_TRY(
      napi::check(napi_get_all_property_names(env, value, napi_key_own_only,
                                              static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                              napi_key_numbers_to_strings, &names),
                  "Failed to get the weights' keys"));
  uint32_t count = 0;
  TROVEK_TRY(napi::check(napi_get_array_length(env, names, &count), "Failed to get the weights' keys"));
  for (uint32_t k = 0; k < count; ++k) {
    napi_value name;
    TROVEK_TRY(napi::check(napi_get_element(env, names, k, &name), "Failed to get the weights' keys"));
    TROVEK_ASSIGN(std::string key, napi::string_from_value(env, name));
    bool known = false;
    // Keys are checked before values, so a misspelt `matchscore` is reported as unknown rather
    // than as a missing `matchScore`.
    for (std::string_view weight : kWeightNames) known = known || weight == key;
    if (!known) return invalid_weights("has an unknown key `" + key + "` (known: " + weight_names() + ")");
  }
  ScoreWeights weights{};
  for (size_t k = 0; k < 9; ++k) {
    const std::string name(kWeightNames[k]);
    napi_value field;
    TROVEK_TRY(napi::check(napi_get_named_property(env, value, name.c_str(), &field), "Failed to read a weight"));
    napi_valuetype field_type;
    TROVEK_TRY(napi::check(napi_typeof(env, field, &field_type), "Failed to get the type of a value"));
    // An explicit undefined counts as missing. The property read follows the prototype chain, so
    // an inherited constant is accepted.
    if (field_type == napi_undefined) return invalid_weights("needs all nine constants; `" + name + "` is missing");
    // This range makes the cast to uint16_t below lossless.
    TROVEK_ASSIGN(int64_t number, option_values::integer(env, field, "weights." + name, 0, 65535));
    weight_field(weights, k) = static_cast<uint16_t>(number);
  }
  // Equal penalties pass.
  if (weights.gap_open_penalty < weights.gap_extend_penalty) {
    return invalid_weights("needs `gapOpenPenalty` at least `gapExtendPenalty`");
  }
  // Constants that are each in range can still add up to a refused sum: 65535 + 1 + 0 + 0 is
  // 65536, which is 0 modulo 65536.
  if (!weights_are_valid(weights)) {
    return invalid_weights(
        "leaves no needle bound: matchScore + sameCaseBonus + camelCaseBonus / 2 + afterDelimiterBonus / 2 "
        "must not be 0 modulo 65536");
  }
  options.weights = weights;
  return {};
}

}  // namespace trovek
