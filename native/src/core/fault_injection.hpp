// Test-only faults: in a build compiled with TROVEK_FAULT_INJECTION, a candidate whose
// trimmed text is one of these makes the addition body (or, as a text to remove, the
// removal's) misbehave while it holds the write lock, which is how the tests reach states
// no script can otherwise reach on purpose.
// Release builds compile them out, so no script can trigger them there.
//   kFaultText        throws when the candidate is appended (after the ones before it);
//   kGrowthFaultText  the batch's growth of the store fails (std::bad_alloc) before any
//                     candidate is appended;
//   kStallPrefix+PATH the body creates PATH.held when it reaches the candidate, then waits
//                     until PATH exists (at most 20 s) before it appends it.
#pragma once

#include <string_view>

#ifdef TROVEK_FAULT_INJECTION
#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/candidate_batch.hpp"
#endif

namespace trovek {

inline constexpr std::string_view kFaultText = "\x01trovek-injected-fault\x01";
inline constexpr std::string_view kGrowthFaultText = "\x01trovek-injected-growth-fault\x01";
inline constexpr std::string_view kStallPrefix = "\x01trovek-injected-stall\x01";

#ifdef TROVEK_FAULT_INJECTION
namespace fault_detail {
inline bool file_exists(const std::string& path) {
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return true;
  }
  return false;
}
}  // namespace fault_detail

inline void maybe_inject_fault(std::string_view text) {
  if (text == kFaultText) throw std::runtime_error("injected fault while adding candidates");
  if (text.starts_with(kStallPrefix)) {
    const std::string release(text.substr(kStallPrefix.size()));
    if (std::FILE* held = std::fopen((release + ".held").c_str(), "wb")) std::fclose(held);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fault_detail::file_exists(release) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

inline void maybe_inject_growth_fault(const CandidateBatch& batch) {
  for (size_t i = 0; i < batch.size(); ++i) {
    if (batch.text(i) == kGrowthFaultText) throw std::bad_alloc();
  }
}
#else
inline void maybe_inject_fault(std::string_view) {}
template <class Batch>
inline void maybe_inject_growth_fault(const Batch&) {}
#endif

}  // namespace trovek
