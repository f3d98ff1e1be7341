/*
 * Calls the script packer on one range of a candidate array and turns the array it returns into a
 * PackedChunk. Host failures return early as errors; the two numbers are range-checked before the
 * caller can use them. The text and source lengths do not come back in the result: the packer gets
 * the caller's arrays for them as arguments.
 */
#include "batch_packer.hpp"

#include "napi/check.hpp"

namespace trovek {

namespace {

Result<napi_value> element(napi_env env, napi_value array, uint32_t index) {
  napi_value value;
  TROVEK_TRY(napi::check(napi_get_element(env, array, index, &value), "Failed to read the packed batch"));
  return value;
}

}  // namespace

Result<PackedChunk> pack_chunk(napi_env env, napi_value packer, napi_value array, uint32_t from, uint32_t to,
                               napi_value text_lengths, napi_value source_lengths) {
  // Slots 1 and 2 are filled with the range below; the order is the packer's parameter order.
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
  // The positions 0 to 6 are fixed by the packer's result and must change together with it.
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
  // A count beyond the range would make the caller read past the lengths: for 4096 to 5000 at most
  // 904 is accepted. The stop check keeps the cast below within the named values.
  if (chunk.count > to - from || stop_number > static_cast<uint32_t>(PackStop::kSourceNotString)) {
    return ModuleError{kStatusGenericFailure, "Failed to read the packed batch"};
  }
  chunk.stop = static_cast<PackStop>(stop_number);
  return chunk;
}

}  // namespace trovek
