// The prefilter byte by byte: the reference for the vector one. Order counts exactly
// below 8 bytes, not at all from 8 to 16, and at the grain of 16-byte chunks above.
#include <algorithm>

#include "prefilter/prefilter.hpp"

namespace trovek::prefilter::scalar {
namespace {

constexpr size_t kChunk = 16;

bool matches(const CasePair& pair, char byte) {
  const auto b = static_cast<uint8_t>(byte);
  return b == pair.byte || b == pair.twin;
}

bool occurs(const CasePair& pair, std::string_view span) {
  return std::any_of(span.begin(), span.end(), [&](char b) { return matches(pair, b); });
}

size_t chunk_count(std::string_view haystack) { return (haystack.size() + kChunk - 1) / kChunk; }

// Chunk j starts at 16 j, except the last, which is moved back to end at the haystack's end.
std::string_view chunk(std::string_view haystack, size_t j) {
  return haystack.substr(std::min(j * kChunk, haystack.size() - kChunk), kChunk);
}

// First chunk at or after `from` that holds the pair, or chunk_count when none does.
size_t find_chunk(const CasePair& pair, std::string_view haystack, size_t from) {
  const size_t chunks = chunk_count(haystack);
  while (from < chunks && !occurs(pair, chunk(haystack, from))) ++from;
  return from;
}

// Each pair after the previous one's byte; with a budget, a missing pair is a typo and
// the search for the next pair starts over at the first byte.
bool ordered(std::span<const CasePair> pairs, std::string_view haystack, uint16_t budget) {
  size_t q = 0;
  size_t typos = 0;
  for (const CasePair& pair : pairs) {
    size_t p = q;
    while (p < haystack.size() && !matches(pair, haystack[p])) ++p;
    if (p < haystack.size()) {
      q = p + 1;
    } else if (++typos > budget) {
      return false;
    } else {
      q = 0;
    }
  }
  return true;
}

size_t missing_pairs(std::span<const CasePair> pairs, std::string_view haystack) {
  return static_cast<size_t>(
      std::count_if(pairs.begin(), pairs.end(), [&](const CasePair& pair) { return !occurs(pair, haystack); }));
}

}  // namespace

Verdict match_haystack(std::span<const CasePair> case_pairs, std::string_view haystack) {
  const size_t length = haystack.size();
  if (length == 0 || case_pairs.empty()) return {true, 0};
  if (length < 8) return {ordered(case_pairs, haystack, 0), 0};
  if (length <= kChunk) return {missing_pairs(case_pairs, haystack) == 0, 0};

  const size_t chunks = chunk_count(haystack);
  const size_t start_chunk = find_chunk(case_pairs[0], haystack, 0);
  size_t j = start_chunk;
  for (const CasePair& pair : case_pairs) {
    j = find_chunk(pair, haystack, j);
    if (j == chunks) return {false, 0};
  }
  return {true, start_chunk};
}

Verdict match_haystack_typos(std::span<const CasePair> case_pairs, std::string_view haystack, uint16_t budget) {
  const size_t length = haystack.size();
  if (length == 0 || case_pairs.empty()) return {true, 0};
  if (length < 8) return {ordered(case_pairs, haystack, budget), 0};
  if (budget >= 3) return {true, 0};
  if (length <= kChunk) return {missing_pairs(case_pairs, haystack) <= budget, 0};

  // A pair found in no chunk from here on is a typo; the walk then restarts at chunk 0.
  const size_t chunks = chunk_count(haystack);
  size_t typos = 0;
  size_t j = 0;
  for (const CasePair& pair : case_pairs) {
    const size_t found = find_chunk(pair, haystack, j);
    if (found < chunks) {
      j = found;
    } else if (++typos > budget) {
      return {false, 0};
    } else {
      j = 0;
    }
  }
  return {true, 0};
}

}  // namespace trovek::prefilter::scalar
