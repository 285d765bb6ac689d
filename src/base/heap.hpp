#pragma once
// The process heap's free memory handed back to the system, and buffers that hold no memory
// until they are written. A burst of work on worker threads (decoding covers, reading a large
// reply) leaves freed blocks in those threads' heaps, which the allocator otherwise keeps for
// the rest of the run; release_freed is called once a burst is over.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace heap {

// Returns the freed pages of every thread's heap to the system; a few hundred microseconds.
void release_freed();

// Sets the allocator up for a long run, before the first thread starts: two heaps shared by
// all threads instead of one per thread (each of the dozens of threads, the driver's too,
// otherwise keeps a heap of its own with the blocks it left), and blocks of 128 KiB or more
// given back at once when freed, whatever the largest freed block so far (a freed 4 MiB
// picture would otherwise keep every later block under 4 MiB in the heaps).
void set_up();

// An allocator for large buffers of plain values that start at zero: calloc does not clear
// memory fresh from the system, so the pages of a buffer that were never written hold none.
// Elements made without a value are left as calloc gave them (zero).
template <class T>
struct ZeroedAllocator {
  static_assert(std::is_trivially_default_constructible_v<T>);
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace heap
