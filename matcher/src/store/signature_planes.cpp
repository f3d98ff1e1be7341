// Writing a haystack's bits into the bit-sliced signatures; the driver reads them.
#include "smith_waterman/simd/engine.hpp"
#include "trovek/matcher.hpp"

namespace trovek {

void SignaturePlanes::write(uint64_t* words, size_t position, std::string_view text, uint64_t signature,
                            const CandidateSummary& summary) {
  // The summary says nothing of empty and long haystacks: any chunk start or word start
  // may hold anything, so none may be dropped for them.
  const bool summarized = !text.empty() && text.size() <= rules::kMaxAlignedLength;
  const uint32_t chunk_starts = summarized ? summary.chunk_starts : UINT32_MAX;
  const uint32_t word_starts = summarized ? summary.after_delimiter | summary.humps : UINT32_MAX;
  uint64_t* const tile = words + tile_offset(position / 64);
  const uint64_t bit = uint64_t{1} << (position % 64);
  for (uint64_t left = signature; left != 0; left &= left - 1) {
    tile[static_cast<size_t>(__builtin_ctzll(left)) * kTileWords] |= bit;
  }
  for (uint32_t left = chunk_starts; left != 0; left &= left - 1) {
    tile[(kChunkStartPlane + static_cast<size_t>(__builtin_ctz(left))) * kTileWords] |= bit;
  }
  for (uint32_t left = word_starts; left != 0; left &= left - 1) {
    tile[(kWordStartPlane + static_cast<size_t>(__builtin_ctz(left))) * kTileWords] |= bit;
  }
  if (!text.empty() && text.size() <= kMaxPlaneLength) tile[(kLengthPlane + text.size()) * kTileWords] |= bit;
}

}  // namespace trovek
