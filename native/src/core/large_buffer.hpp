// An allocator for the big buffers of the store and of a batch: a buffer of several
// megabytes is mapped on its own, aligned to 2 MB for a system that backs anonymous memory
// with huge pages by default, and goes back to the system whole when freed. It asks for no
// huge pages: on these virtual machines fresh huge pages cost far more to fault in than
// small ones (touching 24 MB took 31 to 56 ms on huge pages, 11 ms on small ones; 1 GB
// 1.1 s against 0.42 s; a million paths' intake 470 to 700 ms against 240 ms), and the
// queries read the buffers in order, where small pages measured no slower. Smaller
// buffers take the usual allocator.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace trovek {

// Below this many bytes a buffer takes the usual allocator.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;

// Throws std::bad_alloc when the memory cannot be had, like operator new.
void* allocate_large_buffer(size_t bytes);
void free_large_buffer(void* buffer, size_t bytes) noexcept;

template <class T>
struct LargeBufferAllocator {
  using value_type = T;

  LargeBufferAllocator() = default;
  template <class U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (count * sizeof(T) < kLargeBufferBytes) return std::allocator<T>().allocate(count);
    return static_cast<T*>(allocate_large_buffer(count * sizeof(T)));
  }
  void deallocate(T* buffer, size_t count) noexcept {
    if (count * sizeof(T) < kLargeBufferBytes) {
      std::allocator<T>().deallocate(buffer, count);
    } else {
      free_large_buffer(buffer, count * sizeof(T));
    }
  }

  friend bool operator==(const LargeBufferAllocator&, const LargeBufferAllocator&) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeBufferAllocator<T>>;
using LargeString = std::basic_string<char, std::char_traits<char>, LargeBufferAllocator<char>>;

}  // namespace trovek
