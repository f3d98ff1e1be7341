// Per-needle engine state: the needle's lossy text, its splats and the two zeroed matrices.
#include <algorithm>
#include <cstring>

#include "rules/byte_classes.hpp"
#include "rules/limits.hpp"
#include "smith_waterman/simd/engine.hpp"

namespace trovek::smith_waterman {
namespace {

// Builds the state that the scoring of one needle reads and writes, before any haystack is seen.
// The needle is held twice: as decoded text, and as splats of its raw bytes, one per matrix row.
// Row counts therefore follow the input's size, not the text's, which grows where a bad byte
// becomes three. The tables for byte cells are filled only when the weights and needle length let
// cells fit in bytes; otherwise scoring stays on the 16-bit matrices.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at `bytes[0..size)`, or 0 when it is not one;
// on 0, `invalid_len` is the maximal subpart that stands for one replacement character.
size_t valid_sequence_length(const uint8_t* bytes, size_t size, size_t& invalid_len) {
  const uint8_t lead = bytes[0];
  size_t need = 0;
  uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Continuation bytes, C0, C1 and F5 to FF can begin no sequence.
    invalid_len = 1;
    return 0;
  }
  for (size_t i = 1; i < need; ++i) {
    const uint8_t lo = i == 1 ? low : 0x80;
    const uint8_t hi = i == 1 ? high : 0xBF;
    // The size test comes first, so a truncated tail is never read past. The bytes accepted so far
    // form the invalid part: E2 82 41 stops at i = 2, and 41 is then decoded afresh.
    if (i >= size || bytes[i] < lo || bytes[i] > hi) {
      invalid_len = i;
      return 0;
    }
  }
  return need;
}

}  // namespace

// Each maximal invalid subpart becomes one U+FFFD, as the usual lossy decoders do.
std::string lossy_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  size_t i = 0;
  while (i < input.size()) {
    size_t invalid_len = 0;
    const size_t len = valid_sequence_length(bytes + i, input.size() - i, invalid_len);
    if (len > 0) {
      out.append(input.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      i += invalid_len;
    }
  }
  out.shrink_to_fit();
  return out;
}

SmithWatermanMatcherInternal SmithWatermanMatcherInternal::create(std::string_view needle,
                                                                  const ScoreWeights& weights) {
  SmithWatermanMatcherInternal engine;
  engine.needle_text = lossy_utf8(needle);

  engine.needle_splats.resize(needle.size());
  for (size_t i = 0; i < needle.size(); ++i) {
    const auto byte = static_cast<uint8_t>(needle[i]);
    std::memset(engine.needle_splats[i].byte.lanes, byte, kLanes);
    std::memset(engine.needle_splats[i].twin.lanes, rules::case_twin(byte), kLanes);
    std::memset(engine.needle_splats[i].lower.lanes, rules::fold_case(byte), kLanes);
  }

  for (BlockMatrix* matrix : {&engine.score_matrix, &engine.match_matrix}) {
    matrix->cells.assign((needle.size() + 1) * kMatrixWidth, Simd256{});
    matrix->needle_len = needle.size();
    matrix->width = kMatrixWidth;
  }
  engine.used_width = 0;
  engine.weights = weights;
  engine.byte_cells_fit = rules::cells_fit_in_bytes(weights, needle);
  engine.reading = rules::InOrderReading(needle);
  if (engine.byte_cells_fit) {
    // Every value is below 256 here (cells_fit_in_bytes), so the narrowing keeps it whole.
    engine.byte_weights = ByteWeights::from(
        weights,
        [](unsigned value) {
          Simd128 lanes;
          std::memset(lanes.lanes, static_cast<uint8_t>(value), kLanes);
          return lanes;
        },
        [](unsigned value) {
          Simd128 lanes{};
          lanes.lanes[0] = static_cast<uint8_t>(value);
          return lanes;
        });
    engine.byte_cells.assign(kMaxGroup * (needle.size() + 1), Simd128{});
    engine.byte_surcharges.assign(kMaxGroup * (needle.size() + 1), Simd128{});
    const size_t n = needle.size();
    engine.skewed_splats.resize(4 * (n + 2));
    for (size_t r = 1; r <= n + 1; ++r) {
      const NeedleSplat& row = engine.needle_splats[std::min(r, n) - 1];
      const NeedleSplat& row_behind = engine.needle_splats[std::max<size_t>(r - 1, 1) - 1];
      engine.skewed_splats[4 * r] = row.byte;
      engine.skewed_splats[4 * r + 1] = row_behind.byte;
      engine.skewed_splats[4 * r + 2] = row.lower;
      engine.skewed_splats[4 * r + 3] = row_behind.lower;
    }
    engine.block_history.assign((kMaxBlocks + 1) * block_history_stride(n), Simd128{});
    engine.byte_matrix.assign(kMaxBlocks * byte_matrix_stride(n), Simd128{});
  }
  return engine;
}

}  // namespace trovek::smith_waterman
