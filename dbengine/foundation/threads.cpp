// The engine's threads, events, timers and lock objects over POSIX and the
// C++ atomics.
#include "dbengine/foundation/threads.h"

namespace dbengine {

int32_t CompareExchange(std::atomic<int32_t>& Target, int32_t NewValue, int32_t Comparand) {
    int32_t expected = Comparand;
    Target.compare_exchange_strong(expected, NewValue, std::memory_order_seq_cst);
    return expected;
}

}  // namespace dbengine
