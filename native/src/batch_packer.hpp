// The call of the candidate packer (lib/native/pack-candidates.js), which walks a
// candidate array and packs it: every text end to end in one string plus a Uint32Array of
// their UTF-16 lengths, the same for sources. Its markers and stops are mirrored here.
#pragma once

#include <node_api.h>

#include <cstdint>

#include "core/module_error.hpp"

namespace trovek {

// Length markers in the source lengths (texts use kAside only); a real length is lower.
inline constexpr uint32_t kPackedSourceAbsent = 0xFFFFFFFF;
inline constexpr uint32_t kPackedSourceSame = 0xFFFFFFFE;  // the previous packed source again
inline constexpr uint32_t kPackedAside = 0xFFFFFFFD;       // too long to pack: passed alone

// Why the packer returned before the end of its range.
enum class PackStop : uint32_t {
  kNone = 0,             // range done, or a pack is full (the count says how far it got)
  kNotAnObject = 1,      // the element after the packed ones is no object: `value` is it
  kTextNotString = 2,    // that element's text is no string: `value` is the text
  kSourceNotString = 3,  // that element's source is present and no string: `value` is it
};

// What one call of the packer gives back, as script values (valid in the caller's scope).
struct PackedChunk {
  uint32_t count = 0;  // elements packed whole
  napi_value texts = nullptr;
  napi_value sources = nullptr;
  PackStop stop = PackStop::kNone;
  napi_value value = nullptr;
  napi_value text_aside = nullptr;    // the text whose length reads kPackedAside
  napi_value source_aside = nullptr;  // the source whose length reads kPackedAside
};

// Packs elements [from, to) of `array` (to - from at most the lengths' capacity). A script
// exception (a getter or proxy trap that throws) is left pending, with its status.
Result<PackedChunk> pack_chunk(napi_env env, napi_value packer, napi_value array, uint32_t from, uint32_t to,
                               napi_value text_lengths, napi_value source_lengths);

}  // namespace trovek
