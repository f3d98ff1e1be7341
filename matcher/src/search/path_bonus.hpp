// The path points of PathBonus: computed from a matched haystack's bytes once the engine
// has scored it, and added to that score. Each is at most margin(), so a haystack whose
// engine score plus the margin cannot beat the best few cannot with its points either:
// a search for the best few compares every bound with its threshold less the margin.
#pragma once

#include <cstdint>
#include <string_view>

#include "trovek/matcher.hpp"

namespace trovek::search {

// The most path_points() can give.
uint32_t path_margin(const PathBonus& bonus);

// The points of a haystack that the needle matched.
uint32_t path_points(const PathBonus& bonus, std::string_view needle, std::string_view haystack);

}  // namespace trovek::search
