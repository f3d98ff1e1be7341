// A needle, a haystack and the engine's answer for them: the form of the tables of worked
// scores that the scalar reference and the vector kernels are both held to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace trovek::testing_scores {

struct ScoreCase {
  std::string needle;
  std::string haystack;
  std::optional<uint16_t> budget;
  bool matched;
  uint16_t score;
};

// For a failing case's name: the needle, the haystack's start and the budget.
inline void PrintTo(const ScoreCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.needle) << " in " << testing::PrintToString(c.haystack.substr(0, 24))
      << (c.haystack.size() > 24 ? "..." : "") << " budget " << (c.budget ? std::to_string(*c.budget) : "none");
}

inline const uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace trovek::testing_scores
