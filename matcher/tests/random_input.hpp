// Random bytes and weights for the randomized and differential tests, so that every one of
// them draws high bytes and wrapping weights the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "trovek/matcher.hpp"

namespace trovek::testing_random {

// A byte of `alphabet` (a small set, which makes ties, near misses and every bonus), or
// now and then 0x00, 0xC3, or any byte from 0x80 up: word bytes, lead and continuation
// bytes alike, so that a rule that treats some of them apart is caught. `with_nul` false
// leaves 0x00 out (an 0xC3 instead), for tests whose oracle is the alignment: it matches a
// needle's 0x00 with the zeros past a haystack's end.
inline char byte(std::mt19937& rng, std::string_view alphabet, bool with_nul = true) {
  const unsigned pick = rng() % 40;
  if (pick == 0) return with_nul ? '\0' : '\xC3';
  if (pick == 1) return '\xC3';
  if (pick == 2) return static_cast<char>(0x80 + rng() % 0x80);
  return alphabet[pick % alphabet.size()];
}

// The needle made into a haystack by edits: now and then a byte dropped, swapped with the
// next, doubled or case-flipped (or kept where it has no twin), and runs of bytes of
// `alphabet` put in: matches, near misses and haystacks holding the needle out of order.
inline std::string edited(std::mt19937& rng, const std::string& needle, std::string_view alphabet) {
  auto below = [&](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(rng); };
  std::string out;
  for (size_t i = 0; i < needle.size(); ++i) {
    const size_t roll = below(40);
    if (roll == 0) continue;                   // dropped
    if (roll == 1 && i + 1 < needle.size()) {  // swapped with the next
      out += needle[i + 1];
      out += needle[i++];
      continue;
    }
    if (roll == 2) out += needle[i];                            // doubled
    if (roll == 3) out += static_cast<char>(needle[i] ^ 0x20);  // case-flipped (or no twin)
    out += needle[i];
    for (size_t k = below(8) == 0 ? below(6) : 0; k > 0; --k) out += byte(rng, alphabet, false);
  }
  return out;
}

inline std::string text(std::mt19937& rng, size_t length, std::string_view alphabet) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += byte(rng, alphabet);
  return out;
}

// Mostly small, sometimes 0, sometimes any 16-bit value (so that sums wrap).
inline uint16_t weight(std::mt19937& rng) {
  switch (rng() % 8) {
    case 0:
      return 0;
    case 1:
      return static_cast<uint16_t>(rng());
    default:
      return static_cast<uint16_t>(rng() % 20);
  }
}

inline ScoreWeights weights(std::mt19937& rng) {
  return {weight(rng), weight(rng), weight(rng), weight(rng), weight(rng),
          weight(rng), weight(rng), weight(rng), weight(rng)};
}

}  // namespace trovek::testing_random
