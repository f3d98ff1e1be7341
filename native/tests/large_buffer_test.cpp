#include "core/large_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using trovek::kLargeBufferBytes;
using trovek::LargeString;
using trovek::LargeVector;

// Growing across the threshold moves the contents from the usual allocator to a mapping
// and from one mapping to a larger one; every byte written must come along.
TEST(LargeBuffer, GrowingAcrossTheThresholdKeepsEveryValue) {
  LargeVector<uint32_t> values;
  const size_t count = 3 * kLargeBufferBytes / sizeof(uint32_t) + 12345;
  for (size_t i = 0; i < count; ++i) values.push_back(static_cast<uint32_t>(i * 2654435761u));
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(values[i], static_cast<uint32_t>(i * 2654435761u)) << i;
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values[9], static_cast<uint32_t>(9 * 2654435761u));
}

TEST(LargeBuffer, StringsUseItToo) {
  LargeString text;
  while (text.size() < 2 * kLargeBufferBytes) text += "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(text.substr(text.size() - 26), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(text.find("za"), 25u);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// A large buffer starts on a huge page, so that its first pages can be huge ones.
TEST(LargeBuffer, LargeBuffersAreAlignedToHugePages) {
  LargeVector<char> buffer(kLargeBufferBytes + 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % (uintptr_t{2} << 20), 0u);
  buffer.back() = 'x';  // the last byte is mapped
  EXPECT_EQ(buffer.back(), 'x');
}
#endif

}  // namespace
