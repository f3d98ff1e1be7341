// An allocator for the big buffers of the store and of a batch: a buffer of several
// megabytes is mapped on its own, aligned to 2 MB for a system that backs anonymous memory
// with huge pages by default, and goes back to the system whole when freed. It asks for no
// huge pages: on these virtual machines fresh huge pages cost far more to fault in than
// small ones (touching 24 MB took 31 to 56 ms on huge pages, 11 ms on small ones; 1 GB
// 1.1 s against 0.42 s; a million paths' intake 470 to 700 ms against 240 ms), and the
// queries read the buffers in order, where small pages measured no slower. Smaller
// buffers take the usual allocator.
#pragma once

#include <array>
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

// Buffers that a reader on another thread may be reading without the lock their writer
// holds (an index's published texts). While a KeepWatchedBuffers scope is open on the
// writer's thread, a LargeBufferAllocator asked to free one of them keeps it instead,
// until release(): a store that grows moves its contents to new buffers, and the reader
// goes on reading the old ones until it is pointed at the new. A fixed number of them, so
// that keeping one never allocates (freeing cannot fail).
class WatchedBuffers {
 public:
  using Free = void (*)(void* buffer, size_t count) noexcept;
  static constexpr size_t kSlots = 3;

  WatchedBuffers() = default;
  WatchedBuffers(const WatchedBuffers&) = delete;
  WatchedBuffers& operator=(const WatchedBuffers&) = delete;
  ~WatchedBuffers() { release(); }

  // The buffers to keep from now on (null for none); those kept before stay kept.
  void watch(const std::array<const void*, kSlots>& buffers) { watched_ = buffers; }
  // Keeps `buffer` if it is watched; false when it is not (the caller frees it).
  bool keep(void* buffer, size_t count, Free free) noexcept;
  bool keeps_any() const;
  // Frees what was kept: the reader no longer reads it.
  void release() noexcept;

 private:
  struct Kept {
    void* buffer = nullptr;
    size_t count = 0;
    Free free = nullptr;
  };
  std::array<const void*, kSlots> watched_{};
  std::array<Kept, kSlots> kept_{};
};

// Opens the scope on this thread for as long as it lives.
class KeepWatchedBuffers {
 public:
  explicit KeepWatchedBuffers(WatchedBuffers& buffers);
  ~KeepWatchedBuffers();
  KeepWatchedBuffers(const KeepWatchedBuffers&) = delete;
  KeepWatchedBuffers& operator=(const KeepWatchedBuffers&) = delete;

 private:
  WatchedBuffers* outer_;
};

// Whether the scope open on this thread kept the buffer.
bool keep_if_watched(void* buffer, size_t count, WatchedBuffers::Free free) noexcept;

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
    if (!keep_if_watched(buffer, count, free_now)) free_now(buffer, count);
  }
  static void free_now(void* buffer, size_t count) noexcept {
    if (count * sizeof(T) < kLargeBufferBytes) {
      std::allocator<T>().deallocate(static_cast<T*>(buffer), count);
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
