// The pool size that the splits plan for, from the variable the host's pool reads.
#include "core/pool_threads.hpp"

#include <gtest/gtest.h>

namespace trovek {
namespace {

TEST(PoolThreads, ReadsTheSettingWithinThePoolsLimits) {
  struct Case {
    const char* setting;
    size_t threads;
  };
  const Case cases[] = {{nullptr, 4}, {"8", 8}, {"1", 1}, {"0", 1}, {"-2", 1}, {"", 1}, {"many", 1}, {"4096", 1024}};
  for (const Case& c : cases) EXPECT_EQ(pool_threads_from(c.setting), c.threads) << (c.setting ? c.setting : "unset");
}

}  // namespace
}  // namespace trovek
