#include "base/heap.hpp"

#include <malloc.h>

namespace heap {

void release_freed() {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator replaces the C library's, whose trim would walk arenas it never
  // set up (and crash doing it); the sanitizer hands memory back on its own.
#else
  malloc_trim(0);
#endif
}

void set_up() {
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

}  // namespace heap
