// An allocator for the big buffers of the store and of a batch. Fresh memory costs a fault
// per 4 KB page on first touch, and on a virtual machine that is most of filling it: 24 MB
// of small pages took 26 ms to touch, of huge ones 2 to 10 ms. So a buffer of several
// megabytes is mapped aligned to 2 MB, and the huge pages that lie wholly inside it are
// offered to the kernel as such (a partly used one would be backed whole). Smaller buffers,
// and systems without huge pages for anonymous memory, take the usual allocator.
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
