// Test-only fault: in a build compiled with TROVEK_FAULT_INJECTION, a candidate whose
// trimmed text is kFaultText makes the addition body throw while it holds the write
// lock, which is how the tests reach the poisoned state. Release builds compile it out,
// so no script can trigger it there.
#pragma once

#include <string_view>

#ifdef TROVEK_FAULT_INJECTION
#include <stdexcept>
#endif

namespace trovek {

inline constexpr std::string_view kFaultText = "\x01trovek-injected-fault\x01";

#ifdef TROVEK_FAULT_INJECTION
inline void maybe_inject_fault(std::string_view text) {
  if (text == kFaultText) throw std::runtime_error("injected fault while adding candidates");
}
#else
inline void maybe_inject_fault(std::string_view) {}
#endif

}  // namespace trovek
