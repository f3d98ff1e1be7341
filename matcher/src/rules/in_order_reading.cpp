// The in-order reading, bit-parallel: one bit a needle byte, ceil(n / 64) words a haystack
// byte (the LCS recurrence as word arithmetic, after Hyyro's formulation).
#include "rules/in_order_reading.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "rules/byte_classes.hpp"

namespace trovek::rules {
namespace {

constexpr size_t kBits = 64;
// Needles up to this many words keep the bit vector on the stack.
constexpr size_t kStackWords = 16;
// How many haystack bytes the LCS takes between two looks at whether it can still end
// within the budget.
constexpr size_t kBytesBetweenCounts = 32;

}  // namespace

InOrderReading::InOrderReading(std::string_view needle)
    : needle_len_(needle.size()), words_((needle.size() + kBits - 1) / kBits), reads_as_(256 * words_, 0) {
  for (size_t i = 0; i < needle.size(); ++i) {
    const auto byte = static_cast<uint8_t>(needle[i]);
    const uint64_t bit = uint64_t{1} << (i % kBits);
    reads_as_[byte * words_ + i / kBits] |= bit;
    reads_as_[case_twin(byte) * words_ + i / kBits] |= bit;
  }
}

// Needle bits past the needle's end are not counted.
size_t InOrderReading::ones(const uint64_t* v) const {
  size_t count = 0;
  for (size_t w = 0; w + 1 < words_; ++w) count += static_cast<size_t>(std::popcount(v[w]));
  const size_t tail = needle_len_ % kBits;
  const uint64_t last = tail == 0 ? v[words_ - 1] : v[words_ - 1] & ((uint64_t{1} << tail) - 1);
  return count + static_cast<size_t>(std::popcount(last));
}

// v holds a 1 for each needle byte that the best reading of the haystack so far leaves
// out (bits past the needle stay 1); a haystack byte with reading mask m turns it into
// (v + (v & m)) | (v & ~m), the carries moving each row's claim to the next needle byte it
// can serve. The 1s among the needle's bits at the end are the bytes missing. Each byte
// left can take at most one of them away, so every so often the count is compared with
// what is left: past `give_up_above` the answer is only said to be above it.
size_t InOrderReading::count_missing(const uint8_t* haystack, size_t length, size_t give_up_above) const {
  if (needle_len_ == 0) return 0;
  std::array<uint64_t, kStackWords> on_stack;
  std::vector<uint64_t> on_heap;
  uint64_t* v = on_stack.data();
  if (words_ > kStackWords) {
    on_heap.resize(words_);
    v = on_heap.data();
  }
  std::fill(v, v + words_, ~uint64_t{0});
  for (size_t from = 0; from < length; from += kBytesBetweenCounts) {
    if (from > 0 && ones(v) > give_up_above + (length - from)) return give_up_above + 1;
    const size_t to = std::min(length, from + kBytesBetweenCounts);
    if (words_ == 1) {
      uint64_t x = v[0];
      for (size_t p = from; p < to; ++p) {
        const uint64_t m = reads_as_[haystack[p]];
        x = (x + (x & m)) | (x & ~m);
      }
      v[0] = x;
      continue;
    }
    for (size_t p = from; p < to; ++p) {
      const uint64_t* m = &reads_as_[haystack[p] * words_];
      uint64_t carry = 0;
      for (size_t w = 0; w < words_; ++w) {
        const uint64_t x = v[w];
        const uint64_t partial = x + (x & m[w]);
        const uint64_t sum = partial + carry;
        carry = static_cast<uint64_t>(partial < x) | static_cast<uint64_t>(sum < partial);
        v[w] = sum | (x & ~m[w]);
      }
    }
  }
  return ones(v);
}

size_t InOrderReading::missing(const uint8_t* haystack, size_t length) const {
  return count_missing(haystack, length, needle_len_);
}

bool InOrderReading::misses_at_most(const uint8_t* haystack, size_t length, size_t budget) const {
  if (budget >= needle_len_) return true;
  if (budget > 0) return count_missing(haystack, length, budget) <= budget;
  // The whole needle in order: the first byte that can serve each needle byte serves it,
  // while as many haystack bytes are left as needle bytes.
  if (length < needle_len_) return false;
  size_t i = 0;
  size_t last = length - needle_len_;  // the last position that can serve needle byte i
  for (size_t p = 0; p <= last; ++p) {
    if ((reads_as_[haystack[p] * words_ + i / kBits] >> (i % kBits) & 1) != 0) {
      if (++i == needle_len_) return true;
      ++last;
    }
  }
  return false;
}

}  // namespace trovek::rules
