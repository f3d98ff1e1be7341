/*
 * Supplies large buffers, mapped at huge-page boundaries on Linux and from operator new elsewhere,
 * and can delay their freeing. While a KeepWatchedBuffers is open on a thread, keep_if_watched()
 * offers a buffer to its WatchedBuffers, which takes it only if watched. It then stays readable
 * until release(), before which readers must be pointed elsewhere.
 */
#include "core/large_buffer.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trovek {

// Under AddressSanitizer the usual allocator serves every size, so that the sanitizer
// watches the big buffers too.
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

uintptr_t round_up(uintptr_t value, uintptr_t to) { return (value + to - 1) / to * to; }

}  // namespace

void* allocate_large_buffer(size_t bytes) {
  const uintptr_t length = round_up(bytes, kPage);
  // Mapped with a huge page to spare, then trimmed to an aligned start.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto mapped_at = reinterpret_cast<uintptr_t>(mapped);
  // For 3 MiB mapped at 5 MiB, the mapping ends at 10 MiB; start becomes 6 MiB and end 9 MiB, so 1
  // MiB is unmapped on either side.
  const uintptr_t start = round_up(mapped_at, kHugePage);
  if (start > mapped_at) munmap(mapped, start - mapped_at);
  const uintptr_t end = start + length;
  const uintptr_t mapped_end = mapped_at + length + kHugePage;
  if (mapped_end > end) munmap(reinterpret_cast<void*>(end), mapped_end - end);
  return reinterpret_cast<void*>(start);
}

// Needs the byte count given at allocation, since munmap must cover the same rounded length.
void free_large_buffer(void* buffer, size_t bytes) noexcept { munmap(buffer, round_up(bytes, kPage)); }

#else

void* allocate_large_buffer(size_t bytes) { return ::operator new(bytes); }
void free_large_buffer(void* buffer, size_t) noexcept { ::operator delete(buffer); }

#endif

namespace {
// Per thread, so one thread's scope never diverts buffers another thread frees.
thread_local WatchedBuffers* keeping = nullptr;
}  // namespace

// True passes ownership to the slot; on false the buffer remains the caller's to free.
bool WatchedBuffers::keep(void* buffer, size_t count, Free free) noexcept {
  for (size_t i = 0; i < kSlots; ++i) {
    if (buffer == nullptr || watched_[i] != buffer || kept_[i].buffer != nullptr) continue;
    kept_[i] = Kept{buffer, count, free};
    return true;
  }
  return false;
}

bool WatchedBuffers::keeps_any() const {
  return std::any_of(kept_.begin(), kept_.end(), [](const Kept& kept) { return kept.buffer != nullptr; });
}

void WatchedBuffers::release() noexcept {
  for (Kept& kept : kept_) {
    if (kept.buffer != nullptr) kept.free(kept.buffer, kept.count);
    // Emptied so that a repeated release() frees nothing twice and keep() can reuse the slot.
    kept = Kept{};
  }
}

KeepWatchedBuffers::KeepWatchedBuffers(WatchedBuffers& buffers) : outer_(keeping) { keeping = &buffers; }
// Restoring the outer scope lets scopes nest.
KeepWatchedBuffers::~KeepWatchedBuffers() { keeping = outer_; }

bool keep_if_watched(void* buffer, size_t count, WatchedBuffers::Free free) noexcept {
  return keeping != nullptr && keeping->keep(buffer, count, free);
}

}  // namespace trovek
