#pragma once
// Counts the heap allocations of a benchmark program, so a benchmark can
// report allocations per iteration. Each benchmark program is one source
// file; include this header in it once.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace calvox::bench {
inline std::atomic<long> g_allocations{0};
inline long allocations() { return g_allocations.load(std::memory_order_relaxed); }
// The allocations made since the count was `before`, per iteration of `state`.
inline double allocations_per_iteration(long before, const benchmark::State& state) {
  return static_cast<double>(allocations() - before) / static_cast<double>(state.iterations());
}
}  // namespace calvox::bench

// Not inlined, so the compiler does not pair malloc and free across them.
__attribute__((noinline)) void* operator new(std::size_t n) {
  calvox::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
