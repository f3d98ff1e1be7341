// A 64-bit summary of the bytes a text holds, kept per candidate so a query can drop
// candidates that lack a needle byte with one AND. Collisions only weaken the filter.
#include <array>

#include "trovek/matcher.hpp"

namespace trovek {
namespace {

// Letters (either case) take bits 0-25 and digits 26-35; every other byte shares
// the remaining 28 bits, spread by its value.
constexpr std::array<uint64_t, 256> make_signature_bits() {
  std::array<uint64_t, 256> bits{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned bit;
    if (b >= 'a' && b <= 'z') {
      bit = b - 'a';
    } else if (b >= 'A' && b <= 'Z') {
      bit = b - 'A';
    } else if (b >= '0' && b <= '9') {
      bit = 26 + (b - '0');
    } else {
      bit = 36 + b % 28;
    }
    bits[b] = uint64_t{1} << bit;
  }
  return bits;
}

constexpr std::array<uint64_t, 256> kSignatureBits = make_signature_bits();

}  // namespace

uint64_t byte_signature(std::string_view text) {
  uint64_t signature = 0;
  for (char c : text) signature |= kSignatureBits[static_cast<uint8_t>(c)];
  return signature;
}

}  // namespace trovek
