// Memory of the blocks the table files cache: slots of a few fixed sizes
// carved from large chunks that are mapped and filled in at once, so that a
// transaction holding many thousands of blocks costs a handful of mappings
// instead of a heap allocation and a page fault for every few blocks. A chunk
// whose slots are all given back is kept for the next blocks of its size: one
// per size as it is, up to 32 more with their pages given back lazily (taken
// by the system only when it runs short); beyond those it is unmapped.
#pragma once

#include <cstddef>

namespace dbengine {

// Memory for Size bytes; sizes beyond the largest slot come from the heap.
// Thread-safe: caches of several sessions share the chunks.
void* TakeBlockMemory(size_t Size);
// Gives back what TakeBlockMemory gave for the same Size; nullptr does nothing.
void GiveBackBlockMemory(void* Memory, size_t Size) noexcept;

// What the chunks hold now: the chunks mapped, the slots in use and the
// empty chunks kept with their pages given back lazily (among the mapped).
struct TBlockMemoryUse {
    size_t Chunks = 0;
    size_t Slots = 0;
    size_t Kept = 0;
};
TBlockMemoryUse BlockMemoryUse();

}  // namespace dbengine
