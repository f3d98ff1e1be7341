#include "batch_packer.hpp"

#include <string_view>

#include "napi/check.hpp"
#include "script_functions.hpp"

namespace trovek {

namespace {

// Reads each element once (`array[i]`), then its `text` once, then its `source` once,
// exactly as the per-element native path does, so getters and proxy traps run as often
// and in the same order. Anything else it leaves to the native side: an element that is
// no object (the host's property read converts it first), a text or source that is no
// string (the error describes the value). It touches no global, no prototype method and
// no array property but the elements: `+=` on strings, stores into the typed arrays the
// caller made, and a result literal whose slots are all present.
constexpr std::string_view kPackerSource = R"js((function () {
  'use strict';
  const kAbsent = 0xFFFFFFFF;
  const kSame = 0xFFFFFFFE;
  const kAside = 0xFFFFFFFD;
  // A pack ends past this many units, so it stays in the host's young heap (flattening
  // a large one costs fresh pages); a longer string goes alone, as packs must stay far
  // below the longest string the host can make.
  const kPackFull = 1 << 15;
  const kAloneFrom = 1 << 24;
  return function packCandidates(array, from, to, textLengths, sourceLengths) {
    let texts = '';
    let sources = '';
    let previous = void 0;
    let textAside = void 0;
    let sourceAside = void 0;
    let k = 0;
    for (let i = from; i < to; ++i) {
      if (texts.length > kPackFull || sources.length > kPackFull) break;
      const element = array[i];
      if ((typeof element !== 'object' || element === null) && typeof element !== 'function') {
        return [k, texts, sources, 1, element, void 0, void 0];
      }
      const text = element.text;
      if (typeof text !== 'string') return [k, texts, sources, 2, text, void 0, void 0];
      if (text.length >= kAloneFrom) {
        textAside = text;
        textLengths[k] = kAside;
      } else {
        texts += text;
        textLengths[k] = text.length;
      }
      const source = element.source;
      if (source === void 0) {
        sourceLengths[k] = kAbsent;
      } else if (typeof source !== 'string') {
        return [k, texts, sources, 3, source, void 0, void 0];
      } else if (source === previous) {
        sourceLengths[k] = kSame;
      } else if (source.length >= kAloneFrom) {
        sourceAside = source;
        sourceLengths[k] = kAside;
      } else {
        sources += source;
        sourceLengths[k] = source.length;
        previous = source;
      }
      ++k;
      // One string aside per pack at most.
      if (textAside !== void 0 || sourceAside !== void 0) break;
    }
    return [k, texts, sources, 0, void 0, textAside, sourceAside];
  };
})())js";

Result<napi_value> element(napi_env env, napi_value array, uint32_t index) {
  napi_value value;
  TROVEK_TRY(napi::check(napi_get_element(env, array, index, &value), "Failed to read the packed batch"));
  return value;
}

}  // namespace

std::string_view batch_packer_source() {
  return native_path_asked("TROVEK_INTAKE") ? std::string_view() : kPackerSource;
}

Result<PackedChunk> pack_chunk(napi_env env, napi_value packer, napi_value array, uint32_t from, uint32_t to,
                               napi_value text_lengths, napi_value source_lengths) {
  napi_value args[5] = {array, nullptr, nullptr, text_lengths, source_lengths};
  napi_value receiver;
  napi_value result;
  TROVEK_TRY(napi::check(napi_create_uint32(env, from, &args[1]), "Failed to pack the batch"));
  TROVEK_TRY(napi::check(napi_create_uint32(env, to, &args[2]), "Failed to pack the batch"));
  TROVEK_TRY(napi::check(napi_get_undefined(env, &receiver), "Failed to pack the batch"));
  // A getter or trap that throws leaves its exception pending: it reaches the script as is.
  TROVEK_TRY(napi::check(napi_call_function(env, receiver, packer, 5, args, &result), "Failed to pack the batch"));

  PackedChunk chunk;
  napi_value count;
  napi_value stop;
  TROVEK_ASSIGN(count, element(env, result, 0));
  TROVEK_ASSIGN(chunk.texts, element(env, result, 1));
  TROVEK_ASSIGN(chunk.sources, element(env, result, 2));
  TROVEK_ASSIGN(stop, element(env, result, 3));
  TROVEK_ASSIGN(chunk.value, element(env, result, 4));
  TROVEK_ASSIGN(chunk.text_aside, element(env, result, 5));
  TROVEK_ASSIGN(chunk.source_aside, element(env, result, 6));
  uint32_t stop_number = 0;
  TROVEK_TRY(napi::check(napi_get_value_uint32(env, count, &chunk.count), "Failed to read the packed batch"));
  TROVEK_TRY(napi::check(napi_get_value_uint32(env, stop, &stop_number), "Failed to read the packed batch"));
  if (chunk.count > to - from || stop_number > static_cast<uint32_t>(PackStop::kSourceNotString)) {
    return ModuleError{kStatusGenericFailure, "Failed to read the packed batch"};
  }
  chunk.stop = static_cast<PackStop>(stop_number);
  return chunk;
}

}  // namespace trovek
