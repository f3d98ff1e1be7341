/*
 * Reads the arguments of an addition of lines into native values, and turns a range of published
 * texts into a script array. The two readers look at a value's type before they convert it, so a
 * wrong one is answered with an error that says what was given; errors are returned to the caller,
 * not thrown here. Lines are copied out of the script's memory, so nothing keeps a pointer into
 * it. On the way back, removed candidates are skipped first, and the strings are then made and
 * defined in batches.
 */
#include "line_conversion.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "napi/check.hpp"
#include "napi/values.hpp"

namespace trovek {

namespace {

ModuleError invalid(std::string message) { return ModuleError{kStatusInvalidArg, std::move(message)}; }

Result<napi_valuetype> type_of(napi_env env, napi_value value) {
  napi_valuetype type;
  TROVEK_TRY(napi::check(napi_typeof(env, value, &type), "Failed to read the value's type"));
  return type;
}

// The type is tested first so that the error can name the option and what it got; nothing is
// coerced, so 0 or "true" is refused.
Result<bool> boolean_option(napi_env env, napi_value value, std::string_view key) {
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  if (type != napi_boolean) {
    return invalid("addLinesAsync option `" + std::string(key) + "` must be a boolean, got " +
                   std::string(napi::type_name(type)));
  }
  bool flag = false;
  TROVEK_TRY(napi::check(napi_get_value_bool(env, value, &flag), "Failed to read a boolean"));
  return flag;
}

}  // namespace

Status line_bytes_from_value(napi_env env, napi_value value, LargeString& into) {
  // Emptied before any check, so an absent, empty or refused value leaves no earlier bytes behind.
  into.clear();
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  if (type == napi_undefined || type == napi_null) return {};
  bool typed = false;
  TROVEK_TRY(napi::check(napi_is_typedarray(env, value, &typed), "Failed to read the value's type"));
  napi_typedarray_type element = napi_int8_array;
  size_t length = 0;
  void* data = nullptr;
  if (typed) {
    TROVEK_TRY(napi::check(napi_get_typedarray_info(env, value, &element, &length, &data, nullptr, nullptr),
                           "Failed to read the Uint8Array"));
  }
  // A DataView or a bare ArrayBuffer is no typed array and is refused here along with the wider
  // element types, whose bytes would not be plain UTF-8.
  if (!typed || (element != napi_uint8_array && element != napi_uint8_clamped_array)) {
    return invalid("addLinesAsync expects a Uint8Array or Buffer of UTF-8 lines, got " +
                   std::string(typed ? "another typed array" : napi::type_name(type)));
  }
  // An empty array may come with a null data pointer, and `into` is already empty.
  if (length > 0) into.assign(static_cast<const char*>(data), length);
  return {};
}

Result<LineOptions> line_options_from_value(napi_env env, napi_value value) {
  LineOptions options;
  TROVEK_ASSIGN(napi_valuetype type, type_of(env, value));
  // Only undefined stands for the defaults. A null has a type of its own and is refused below,
  // unlike in line_bytes_from_value.
  if (type == napi_undefined) return options;
  if (type != napi_object) {
    return invalid("addLinesAsync options must be an object, got " + std::string(napi::type_name(type)));
  }
  TROVEK_TRY(napi::for_each_option(
      env, value, [&](const std::string& name, napi_value option, napi_valuetype option_type) -> Status {
        if (name == "asGiven") {
          TROVEK_ASSIGN(options.as_given, boolean_option(env, option, name));
        } else if (name == "end") {
          TROVEK_ASSIGN(options.end, boolean_option(env, option, name));
        } else if (name == "searchTables") {
          TROVEK_ASSIGN(options.tables, boolean_option(env, option, name));
        } else if (name == "source") {
          if (option_type != napi_string) {
            return invalid("addLinesAsync option `source` must be a string, got " +
                           std::string(napi::type_name(option_type)));
          }
          TROVEK_ASSIGN(options.source, napi::string_from_value(env, option));
        } else if (name == "totalBytes") {
          if (option_type != napi_number) {
            return invalid("addLinesAsync option `totalBytes` must be a number, got " +
                           std::string(napi::type_name(option_type)));
          }
          double total = 0;
          TROVEK_TRY(napi::check(napi_get_value_double(env, option, &total), "Failed to read a number"));
          // A hint only: a size beyond any real stream is not taken.
          if (!(total >= 0 && total <= 1e15)) {
            // The test is a negated range, so NaN, which fails both comparisons, ends up here too.
            return invalid("addLinesAsync option `totalBytes` must be a byte count, got " + std::to_string(total));
          }
          // Converting a double that is NaN or out of range would be undefined, so the range check
          // has to come first. A fraction is cut off: 10.9 becomes 10.
          options.total_bytes = static_cast<uint64_t>(total);
        } else {
          // An unknown name is an error, so a misspelt option is reported instead of silently
          // leaving its default in force.
          return invalid("addLinesAsync has no option `" + name +
                         "` (it takes asGiven, end, source, totalBytes and searchTables)");
        }
        return {};
      }));
  return options;
}

namespace {

// The positions of the live candidates from the `start`-th live one on, at most `count`:
// removed candidates waiting for a compaction hold no position.
std::vector<size_t> live_positions(const PublishedTexts& texts, uint32_t start, uint32_t count) {
  std::vector<size_t> positions;
  // Live candidates still to pass over. With ten candidates, 3 and 4 removed, start 4 and count 3,
  // the run 0 to 2 lowers it from 4 to 1, and the run 5 to 9 then gives positions 6, 7 and 8.
  size_t skip = start;
  for (size_t run = texts.next_live(0, texts.count); run < texts.count && positions.size() < count;) {
    const size_t run_end = texts.next_removed(run, texts.count);
    // A run that lies wholly before the start is passed over by its length, without visiting its
    // candidates.
    if (skip >= run_end - run) {
      skip -= run_end - run;
    } else {
      for (size_t i = run + skip; i < run_end && positions.size() < count; ++i) positions.push_back(i);
      skip = 0;
    }
    run = texts.next_live(run_end, texts.count);
  }
  return positions;
}

}  // namespace

Result<napi_value> texts_to_value(napi_env env, const PublishedTexts& published, uint32_t start, uint32_t count) {
  std::vector<size_t> positions;
  // Both ends are held to the count, so a start past the end gives an empty array. Of 10 texts,
  // start 8 and count 5 give the texts 8 and 9.
  size_t first = std::min<size_t>(start, published.count);
  size_t last = std::min<size_t>(first + count, published.count);
  // With removals, `first` and `last` no longer count candidates but index `positions`, which
  // already has start and count applied.
  if (published.removed_count > 0) {
    positions = live_positions(published, start, count);
    first = 0;
    last = positions.size();
  }
  // An empty list means that nothing was removed, where index and position are the same, or that
  // no live candidate is in range, where the loop below does not run.
  const auto position = [&](size_t i) { return positions.empty() ? i : positions[i]; };
  napi_value array;
  TROVEK_TRY(napi::check(napi_create_array_with_length(env, last - first, &array), "Failed to create napi Array"));
  // Defined a batch at a time, never assigned: no setter on Array.prototype runs.
  constexpr size_t kBatch = 256;
  napi_value texts[kBatch];
  for (size_t begin = first; begin < last; begin += kBatch) {
    const size_t end = std::min(last, begin + kBatch);
    for (size_t i = begin; i < end; ++i) {
      TROVEK_ASSIGN(texts[i - begin], napi::string_to_value(env, published.text(position(i))));
    }
    // Array indexes begin at 0 whatever the start: from start 100, the second batch begins at 356
    // and goes to index 256.
    TROVEK_TRY(napi::define_elements(env, array, static_cast<uint32_t>(begin - first), texts, end - begin));
  }
  return array;
}

}  // namespace trovek
