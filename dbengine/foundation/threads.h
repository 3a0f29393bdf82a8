// The engine's threads, events, timers and lock objects, and the atomic
// compare-and-swap on which its spinning locks and wrap-around counters stand.
#pragma once

#include <atomic>
#include <cstdint>

namespace dbengine {

// Counter operations on a 32-bit counter shared between threads.

// One locked compare-and-swap: when Target equals Comparand it becomes
// NewValue. Returns Target's previous value (Comparand on success).
int32_t CompareExchange(std::atomic<int32_t>& Target, int32_t NewValue, int32_t Comparand);

}  // namespace dbengine
