/*
 * Turns a list of query matches into a script array of objects. A non-empty list goes to the match
 * maker helper when the environment has one; otherwise a single MatchObjects serves the whole
 * answer, so its key handles and source strings are shared between the objects, and finished
 * objects are attached to the array in batches. The first host call that fails ends the conversion
 * with its error, so no partly filled array is returned.
 */
#include "query_conversion.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "match_maker.hpp"
#include "napi/check.hpp"
#include "napi/values.hpp"
#include "script_functions.hpp"

namespace trovek {

namespace {

// Builds the objects of one answer. The four property keys are made once per answer and
// each distinct source once, not once per object: the host looks a reused key up much
// faster, and an answer usually holds one or two sources.
class MatchObjects {
 public:
  // Making a key can fail, so it happens here, where the failure can be returned, and not in the
  // constructor.
  static Result<MatchObjects> create(napi_env env) {
    MatchObjects objects(env);
    for (size_t k = 0; k < kKeys; ++k) {
      TROVEK_ASSIGN(objects.keys_[k], napi::string_to_value(env, kKeyNames[k]));
    }
    return objects;
  }

  // values[k] is paired with keys_[k], so the assignments must keep the order of kKeyNames.
  Result<napi_value> to_value(const QueryMatch& match) {
    napi_value values[kKeys];
    TROVEK_ASSIGN(values[0], napi::string_to_value(env_, match.text));
    TROVEK_ASSIGN(values[1], source_value(match.source));
    TROVEK_ASSIGN(values[2], napi::uint32_to_value(env_, match.score));
    TROVEK_TRY(napi::check(napi_get_boolean(env_, match.exact, &values[3]),
                           "Failed to convert a boolean into a script value"));
    // positions is the last key, so leaving it out only shortens the range: with a count of 4 the
    // object has no such key at all, not one set to undefined.
    size_t count = 4;
    if (match.positions) {
      TROVEK_ASSIGN(values[count], positions_value(*match.positions));
      ++count;
    }
    napi_value object;
    TROVEK_TRY(napi::check(napi_create_object(env_, &object), "Failed to create object"));
    constexpr auto kAttributes =
        static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
    napi_property_descriptor properties[kKeys];
    for (size_t k = 0; k < count; ++k) {
      properties[k] =
          napi_property_descriptor{nullptr, keys_[k], nullptr, nullptr, nullptr, values[k], kAttributes, nullptr};
    }
    TROVEK_TRY(napi::check(napi_define_properties(env_, object, count, properties), "Failed to define properties"));
    return object;
  }

 private:
  static constexpr size_t kKeys = 5;
  static constexpr const char* kKeyNames[kKeys] = {"text", "source", "score", "exact", "positions"};

  // Defined, never assigned, as the answer's elements are: no setter on Array.prototype runs.
  Result<napi_value> positions_value(const std::vector<uint32_t>& positions) {
    napi_value array;
    TROVEK_TRY(
        napi::check(napi_create_array_with_length(env_, positions.size(), &array), "Failed to create napi Array"));
    std::vector<napi_value> values(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
      TROVEK_ASSIGN(values[k], napi::uint32_to_value(env_, positions[k]));
    }
    TROVEK_TRY(napi::define_elements(env_, array, 0, values.data(), values.size()));
    return array;
  }

  static constexpr size_t kCachedSources = 8;

  explicit MatchObjects(napi_env env) : env_(env) {}

  // The cache keeps a view, not the bytes, so the matches must outlive this object. Once the cache
  // is full, a further new source is converted anew for each match.
  Result<napi_value> source_value(std::string_view source) {
    for (size_t k = 0; k < source_count_; ++k) {
      if (sources_[k].name == source) return sources_[k].value;
    }
    TROVEK_ASSIGN(napi_value value, napi::string_to_value(env_, source));
    if (source_count_ < kCachedSources) sources_[source_count_++] = {source, value};
    return value;
  }

  napi_env env_;
  napi_value keys_[kKeys] = {};
  struct Source {
    std::string_view name;
    napi_value value;
  };
  Source sources_[kCachedSources] = {};
  size_t source_count_ = 0;
};

}  // namespace

Result<napi_value> matches_to_value(napi_env env, const std::vector<QueryMatch>& matches) {
  if (!matches.empty()) {
    if (napi_value maker = script_function(env, ScriptFunction::kMatchMaker)) return make_matches(env, maker, matches);
  }
  napi_value array;
  TROVEK_TRY(napi::check(napi_create_array_with_length(env, matches.size(), &array), "Failed to create napi Array"));
  // An empty answer needs neither the helper nor the property keys.
  if (matches.empty()) return array;
  TROVEK_ASSIGN(MatchObjects objects, MatchObjects::create(env));
  // Elements are defined a batch at a time, never assigned: no setter on Array.prototype runs.
  constexpr size_t kBatch = 256;
  napi_value batch[kBatch];
  for (size_t begin = 0; begin < matches.size(); begin += kBatch) {
    // The last batch may be short: 600 matches are defined as 0 to 255, 256 to 511 and 512 to 599.
    const size_t end = std::min(matches.size(), begin + kBatch);
    for (size_t i = begin; i < end; ++i) {
      TROVEK_ASSIGN(batch[i - begin], objects.to_value(matches[i]));
    }
    TROVEK_TRY(napi::define_elements(env, array, static_cast<uint32_t>(begin), batch, end - begin));
  }
  return array;
}

}  // namespace trovek
