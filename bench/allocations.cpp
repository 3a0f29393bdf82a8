// The benchmark programs' replaced operator new and delete, counting every
// allocation for bench/allocations.h.
#include "bench/allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

// Replaced out of line, so that the compiler does not pair malloc and free
// across inlined calls.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace bench {

int64_t AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

}  // namespace bench
