#pragma once

// Blocks of memory taken straight from the system's pages, for large buffers that one thread
// fills and another frees. From the heap, such a buffer's memory would go back to the filling
// thread's heap and stay there, free but resident, until that thread needs as much again.
//
// Fresh pages cost a fault each on first touch, so a block given back while others are still
// out is kept for the next one of about its size; when the last block is given back, every kept
// one goes back to the system.

#include <cstddef>
#include <new>

namespace tovik {
namespace mapped_pages {

// A block of at least `bytes`; throws std::bad_alloc when the system has none.
void* take(std::size_t bytes);
// Gives back a block that take() returned.
void give(void* block) noexcept;

// While one of these lives, blocks given back are kept for the next taker even when none is
// out, so a reader that takes and gives back block after block reuses their pages instead of
// faulting in fresh ones each time. When the last one ends with no block out, the kept blocks
// go back to the system.
class KeepGivenBlocks {
 public:
  KeepGivenBlocks();
  ~KeepGivenBlocks();
  KeepGivenBlocks(const KeepGivenBlocks&) = delete;
  KeepGivenBlocks& operator=(const KeepGivenBlocks&) = delete;
};

}  // namespace mapped_pages

template <typename T>
struct MappedAllocator {
  using value_type = T;

  MappedAllocator() = default;
  template <typename U>
  MappedAllocator(const MappedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(mapped_pages::take(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { mapped_pages::give(p); }

  friend bool operator==(const MappedAllocator&, const MappedAllocator&) noexcept { return true; }
};

}  // namespace tovik
