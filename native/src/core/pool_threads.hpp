// How many threads the host's worker pool has: 4 unless UV_THREADPOOL_SIZE, read when the
// pool starts, names another count, which the pool keeps within 1 to 1024.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace trovek {

// `setting` is the variable's value, or null when it is not set.
inline size_t pool_threads_from(const char* setting) {
  if (setting == nullptr) return 4;
  const long count = std::strtol(setting, nullptr, 10);
  return static_cast<size_t>(std::clamp<long>(count, 1, 1024));
}

}  // namespace trovek
