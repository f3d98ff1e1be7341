/*
 * Packs a query's matches into a few flat arguments and hands them to a script function in one
 * call. Texts are joined into large strings, sources are listed apart, and the numbers go into
 * Uint32Arrays that are filled in place. The lengths, chunk ends and source indexes tie these
 * parts back to each match. The order of `args` and the layout of the arrays are a contract with
 * the maker, so a change here needs the same change there.
 */
#include "match_maker.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "napi/check.hpp"
#include "napi/values.hpp"

namespace trovek {

namespace {

// UTF-16 units of valid UTF-8: one per sequence, two for a four-byte one.
uint32_t utf16_length(std::string_view utf8) {
  // Continuation bytes add nothing, and a lead byte from 0xF0 up adds a second unit for the
  // surrogate pair. One ASCII letter, one two-byte letter and one four-byte emoji give 1 + 1 + 2 =
  // 4.
  uint32_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  return units;
}

// A chunk of texts ends after this many matches or text bytes, so its string stays small;
// a longer text is a chunk of its own, so no joined string nears the host's limit.
constexpr size_t kChunkMatches = 4096;
constexpr size_t kChunkTextBytes = 1 << 20;

// Shares a number with the source's index, so indexes must stay below 2^31.
constexpr uint32_t kExact = 0x80000000u;

// `data` points into the array's own buffer, so callers fill the array after it is made. The
// pointer is good only while the array is alive.
Result<napi_value> uint32_array(napi_env env, size_t count, uint32_t*& data) {
  void* bytes = nullptr;
  napi_value buffer;
  napi_value array;
  TROVEK_TRY(napi::check(napi_create_arraybuffer(env, count * sizeof(uint32_t), &bytes, &buffer),
                         "Failed to create the result array"));
  TROVEK_TRY(napi::check(napi_create_typedarray(env, napi_uint32_array, count, buffer, 0, &array),
                         "Failed to create the result array"));
  data = static_cast<uint32_t*>(bytes);
  return array;
}

Result<napi_value> array_of(napi_env env, const std::vector<napi_value>& values) {
  napi_value array;
  TROVEK_TRY(napi::check(napi_create_array_with_length(env, values.size(), &array), "Failed to create napi Array"));
  TROVEK_TRY(napi::define_elements(env, array, 0, values.data(), values.size()));
  return array;
}

}  // namespace

Result<napi_value> make_matches(napi_env env, napi_value maker, const std::vector<QueryMatch>& matches) {
  const size_t count = matches.size();
  uint32_t* numbers = nullptr;
  napi_value args[6];
  TROVEK_TRY(napi::check(napi_create_uint32(env, static_cast<uint32_t>(count), &args[0]),
                         "Failed to create the result array"));
  // Three numbers for each match: text length, score, and source index with the exact flag. Match
  // i starts at 3 * i.
  TROVEK_ASSIGN(args[3], uint32_array(env, 3 * count, numbers));

  // Each source once as far as the last few tell: answers hold few sources.
  constexpr size_t kRecentSources = 8;
  std::string_view recent[kRecentSources];
  uint32_t recent_index[kRecentSources] = {};
  size_t recent_count = 0;
  std::vector<napi_value> sources;
  std::vector<napi_value> texts;
  std::vector<uint32_t> chunk_ends;
  std::string joined;
  for (size_t begin = 0; begin < count;) {
    size_t end = begin;
    joined.clear();
    while (end < count && end - begin < kChunkMatches) {
      const std::string_view text = matches[end].text;
      // The first text of a chunk is taken whatever its size, or the outer loop would never
      // advance past a long one. Texts of 600,000 and 500,000 bytes exceed 1,048,576 together, so
      // the second opens a new chunk.
      if (end > begin && joined.size() + text.size() > kChunkTextBytes) break;
      joined += text;
      ++end;
    }
    TROVEK_ASSIGN(napi_value chunk, napi::string_to_value(env, joined));
    texts.push_back(chunk);
    // The end is exclusive and counts matches from the start of the answer: 5000 short texts give
    // 4096 and 5000.
    chunk_ends.push_back(static_cast<uint32_t>(end));
    for (size_t i = begin; i < end; ++i) {
      const QueryMatch& match = matches[i];
      size_t k = 0;
      while (k < recent_count && recent[k] != match.source) ++k;
      if (k == recent_count) {
        TROVEK_ASSIGN(napi_value source, napi::string_to_value(env, match.source));
        // Once the slots are full, they are replaced in turn, since `sources` grows by one at each
        // miss: the ninth source takes slot 0. A source that was pushed out and comes back is
        // listed again under a new index.
        k = recent_count < kRecentSources ? recent_count++ : sources.size() % kRecentSources;
        recent[k] = match.source;
        recent_index[k] = static_cast<uint32_t>(sources.size());
        sources.push_back(source);
      }
      uint32_t* field = numbers + 3 * i;
      // Script strings are cut by UTF-16 units, so a byte length would misplace each text after a
      // non-ASCII one.
      field[0] = utf16_length(match.text);
      field[1] = match.score;
      field[2] = recent_index[k] | (match.exact ? kExact : 0u);
    }
    begin = end;
  }
  // The text strings are large; the joined copy is not needed past here.
  std::string().swap(joined);
  uint32_t* ends = nullptr;
  TROVEK_ASSIGN(args[2], uint32_array(env, chunk_ends.size(), ends));
  std::copy(chunk_ends.begin(), chunk_ends.end(), ends);
  TROVEK_ASSIGN(args[1], array_of(env, texts));
  TROVEK_ASSIGN(args[4], array_of(env, sources));
  napi_value receiver;
  napi_value answer;
  TROVEK_TRY(napi::check(napi_get_undefined(env, &receiver), "Failed to create the result array"));
  size_t arg_count = 5;
  // The first match decides for the whole answer; a later match without positions gets an empty
  // range. Without them the maker is called with five arguments, and args[5] stays unset.
  if (count > 0 && matches.front().positions) {
    // The offsets, then the positions end to end.
    size_t total = count + 1;
    for (const QueryMatch& match : matches) total += match.positions ? match.positions->size() : 0;
    uint32_t* positions = nullptr;
    TROVEK_ASSIGN(args[5], uint32_array(env, total, positions));
    // Offsets count from the start of the array, past the offsets themselves. Positions {4, 9} and
    // {2} give 3, 5, 6, 4, 9, 2, where match i owns the range from entry i up to entry i + 1.
    size_t at = count + 1;
    for (size_t i = 0; i < count; ++i) {
      positions[i] = static_cast<uint32_t>(at);
      if (matches[i].positions) {
        at = static_cast<size_t>(std::copy(matches[i].positions->begin(), matches[i].positions->end(), positions + at) -
                                 positions);
      }
    }
    positions[count] = static_cast<uint32_t>(at);
    arg_count = 6;
  }
  TROVEK_TRY(napi::check(napi_call_function(env, receiver, maker, arg_count, args, &answer),
                         "Failed to create the result array"));
  return answer;
}

}  // namespace trovek
