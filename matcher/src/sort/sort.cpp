// Descending order by score without comparisons: a stable radix sort on the score's
// two bytes, low byte first, so equal scores keep their list order.
#include <array>

#include "trovek/matcher.hpp"

namespace trovek::sort {
namespace {

using Digit = uint8_t (*)(const MatchEntry&);

uint8_t low_digit(const MatchEntry& entry) { return static_cast<uint8_t>(entry.score & 0xFF); }
uint8_t high_digit(const MatchEntry& entry) { return static_cast<uint8_t>(entry.score >> 8); }

// One stable pass from `from` into `to`, larger digits first.
void radix_pass(const std::vector<MatchEntry>& from, std::vector<MatchEntry>& to, Digit digit) {
  std::array<uint32_t, 256> counts{};
  for (const MatchEntry& entry : from) ++counts[digit(entry)];

  std::array<uint32_t, 256> next{};
  next[255] = 0;
  for (int d = 254; d >= 0; --d) next[d] = next[d + 1] + counts[d + 1];

  for (const MatchEntry& entry : from) to[next[digit(entry)]++] = entry;
}

}  // namespace

void sort_entries(std::vector<MatchEntry>& entries) {
  std::vector<MatchEntry> scratch(entries.size());
  radix_pass(entries, scratch, low_digit);
  radix_pass(scratch, entries, high_digit);
}

}  // namespace trovek::sort
