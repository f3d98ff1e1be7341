// Scoring schemes: named sets of score weights, and the smart-case rule that the tuned
// schemes apply to each query.
#pragma once

#include <string_view>

#include "trovek/matcher.hpp"

namespace trovek {

enum class Scheme {
  kDefault,  // the original constants, case-sensitive bonus
  kSmart,    // tuned on how people abbreviate, smart case
  kPath,     // kSmart's rules, tuned for file paths
};

// The constants of a scheme.
ScoreWeights scheme_weights(Scheme scheme);

// The path points of a scheme (none but for kPath).
PathBonus scheme_path_bonus(Scheme scheme);

// How a scheme orders equal scores unless the caller says: the tuned schemes put shorter
// haystacks first, as a person choosing among equal matches expects; the default keeps
// list order.
Tiebreak scheme_tiebreak(Scheme scheme);

// Smart case: a needle without an upper-case letter scores every match as a same-case
// one (so a capital typed in lower case earns what its lower-case twin does); a needle
// with one keeps the weights as they are.
ScoreWeights smart_case_weights(std::string_view needle, ScoreWeights weights);

// Weights the matcher accepts: their per-byte maximum is not 0 modulo 65536, so that the
// needle bound exists.
bool weights_are_valid(const ScoreWeights& weights);

}  // namespace trovek
