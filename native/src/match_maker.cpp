#include "match_maker.hpp"

#include <string>

#include "napi/check.hpp"
#include "napi/values.hpp"
#include "script_functions.hpp"

namespace trovek {

namespace {

// Fills out[at, at + count) with the matches of one chunk: their texts end to end in one
// string and, per match, its text's length in UTF-16 units, its score, and its source's
// index in `sources` with the exact flag in the top bit. Its only outside lookups,
// Reflect.apply and String.prototype.slice, are taken once, when it is compiled.
constexpr std::string_view kMatchMakerSource = R"js((function () {
  'use strict';
  const apply = Reflect.apply;
  const slice = String.prototype.slice;
  return function makeMatches(out, at, count, texts, numbers, sources) {
    let from = 0;
    for (let i = 0; i < count; ++i) {
      const to = from + numbers[3 * i];
      const tag = numbers[3 * i + 2];
      out[at + i] = {
        text: apply(slice, texts, [from, to]),
        source: sources[tag & 0x7FFFFFFF],
        score: numbers[3 * i + 1],
        exact: tag > 0x7FFFFFFF,
      };
      from = to;
    }
  };
})())js";

// UTF-16 units of valid UTF-8: one per sequence, two for a four-byte one.
uint32_t utf16_length(std::string_view utf8) {
  uint32_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  return units;
}

// A chunk ends after this many matches or text bytes, so its strings stay small.
constexpr size_t kChunkMatches = 4096;
constexpr size_t kChunkTextBytes = 1 << 20;

Status make_chunk(napi_env env, napi_value maker, const std::vector<QueryMatch>& matches, size_t begin, size_t end,
                  std::string& texts, napi_value out) {
  const size_t count = end - begin;
  void* data = nullptr;
  napi_value buffer;
  napi_value numbers;
  TROVEK_TRY(napi::check(napi_create_arraybuffer(env, count * 3 * sizeof(uint32_t), &data, &buffer),
                         "Failed to create the result array"));
  TROVEK_TRY(napi::check(napi_create_typedarray(env, napi_uint32_array, count * 3, buffer, 0, &numbers),
                         "Failed to create the result array"));
  auto* fields = static_cast<uint32_t*>(data);
  napi_value sources;
  TROVEK_TRY(napi::check(napi_create_array(env, &sources), "Failed to create napi Array"));
  // Each source once per chunk as far as the last few tell: answers hold few sources.
  constexpr size_t kRecentSources = 8;
  std::string_view recent[kRecentSources];
  uint32_t recent_index[kRecentSources] = {};
  size_t recent_count = 0;
  uint32_t source_count = 0;
  texts.clear();
  for (size_t i = begin; i < end; ++i) {
    const QueryMatch& match = matches[i];
    texts += match.text;
    size_t k = 0;
    while (k < recent_count && recent[k] != match.source) ++k;
    if (k == recent_count) {
      TROVEK_ASSIGN(napi_value source, napi::string_to_value(env, match.source));
      TROVEK_TRY(
          napi::check(napi_set_element(env, sources, source_count, source), "Failed to create the result array"));
      k = recent_count < kRecentSources ? recent_count++ : source_count % kRecentSources;
      recent[k] = match.source;
      recent_index[k] = source_count++;
    }
    uint32_t* field = fields + 3 * (i - begin);
    field[0] = utf16_length(match.text);
    field[1] = match.score;
    field[2] = recent_index[k] | (match.exact ? 0x80000000u : 0u);
  }
  napi_value args[6] = {out, nullptr, nullptr, nullptr, numbers, sources};
  TROVEK_TRY(napi::check(napi_create_uint32(env, static_cast<uint32_t>(begin), &args[1]),
                         "Failed to create the result array"));
  TROVEK_TRY(napi::check(napi_create_uint32(env, static_cast<uint32_t>(count), &args[2]),
                         "Failed to create the result array"));
  TROVEK_ASSIGN(args[3], napi::string_to_value(env, texts));
  napi_value receiver;
  napi_value ignored;
  TROVEK_TRY(napi::check(napi_get_undefined(env, &receiver), "Failed to create the result array"));
  TROVEK_TRY(
      napi::check(napi_call_function(env, receiver, maker, 6, args, &ignored), "Failed to create the result array"));
  return {};
}

}  // namespace

std::string_view match_maker_source() {
  return native_path_asked("TROVEK_RESULTS") ? std::string_view() : kMatchMakerSource;
}

Status make_matches(napi_env env, napi_value maker, const std::vector<QueryMatch>& matches, napi_value out) {
  std::string texts;
  for (size_t begin = 0; begin < matches.size();) {
    size_t end = begin;
    for (size_t bytes = 0; end < matches.size() && end - begin < kChunkMatches && bytes < kChunkTextBytes; ++end) {
      bytes += matches[end].text.size();
    }
    TROVEK_TRY(make_chunk(env, maker, matches, begin, end, texts, out));
    begin = end;
  }
  return {};
}

}  // namespace trovek
