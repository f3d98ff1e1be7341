// Reading one haystack's bit of one plane straight from the planes' layout, for the tests
// that hold the store's writes and the driver's reads to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trovek/matcher.hpp"

namespace trovek::testing_planes {

// Haystack i's bit of `plane`, i counted from the list's haystack 0.
inline bool plane_bit(const PackedHaystacks& packed, size_t plane, size_t i) {
  const uint64_t position = packed.planes.first + i;
  const uint64_t* tile = packed.planes.words + SignaturePlanes::tile_offset(position / 64);
  return ((tile[plane * SignaturePlanes::kTileWords] >> (position % 64)) & 1) != 0;
}

}  // namespace trovek::testing_planes
