#pragma once
// Counts every allocation of the process, for benches that report "allocs_per_frame". It
// replaces the global operator new and delete, so each bench binary includes it once.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<std::uint64_t> g_allocs{0};
inline std::uint64_t allocations() { return g_allocs.load(std::memory_order_relaxed); }
}  // namespace bench

// GCC takes these for the library's own new and delete and warns that they do not match; they
// are replaced together, both over malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
