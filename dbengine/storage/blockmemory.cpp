// Slots of block memory in 2 MiB chunks aligned to their size: the chunk of
// a slot is its address rounded down, and the chunk's head keeps its free
// slots, its count in use, how far its pages are filled in and its place
// among the chunks of its size that have room. Empty chunks are kept, up to a
// bound, for the next blocks of their size: a transaction after a large one
// takes pages the system filled in already instead of fresh zeroed ones.
#include "dbengine/storage/blockmemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "dbengine/foundation/threads.h"

// Under the address sanitizer (g++ and clang name it differently) a chunk is
// also a root of the leak checker's scan: objects placed in block memory
// (table file buffers) hold heap memory of their own, which would otherwise
// count as leaked while they live.
#if defined(__SANITIZE_ADDRESS__)
#define BVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(BVX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define BVX_POISON(Address, Size) ASAN_POISON_MEMORY_REGION(Address, Size)
#define BVX_UNPOISON(Address, Size) ASAN_UNPOISON_MEMORY_REGION(Address, Size)
#define BVX_SCAN_ROOT(Address, Size) __lsan_register_root_region(Address, Size)
#define BVX_SCAN_ROOT_GONE(Address, Size) __lsan_unregister_root_region(Address, Size)
#else
#define BVX_POISON(Address, Size) ((void)(Address), (void)(Size))
#define BVX_UNPOISON(Address, Size) ((void)(Address), (void)(Size))
#define BVX_SCAN_ROOT(Address, Size) ((void)(Address), (void)(Size))
#define BVX_SCAN_ROOT_GONE(Address, Size) ((void)(Address), (void)(Size))
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace dbengine {

namespace {

constexpr size_t kChunkSize = size_t{2} << 20;
constexpr size_t kGrain = 16;
constexpr size_t kLargestSlot = 65536;
constexpr size_t kClassCount = kLargestSlot / kGrain + 1;

struct TChunk {
    TChunk* Next = nullptr;  // among the chunks of its size with room
    TChunk* Prev = nullptr;
    void* Free = nullptr;  // given-back slots, linked through their first bytes
    size_t Slot = 0;
    size_t Fresh = 0;   // offset of the first slot never handed out
    size_t Filled = 0;  // offset up to which the pages are filled in
    size_t Used = 0;
    size_t Capacity = 0;
    bool Listed = false;
    bool Lazy = false;  // kept empty with its pages given back lazily
};

constexpr size_t kHeadSpace = (sizeof(TChunk) + kGrain - 1) / kGrain * kGrain;
// The chunk's first 64 KiB (whole pages of every page size in use) hold its
// head and are not given back lazily.
constexpr size_t kHeadPage = 65536;
// The first chunks of a size fill in their pages this many bytes at a time
// as the slots reach them: one call instead of a fault a page, and no more
// resident than the slots in use. A transaction keeps up to a few MiB of a
// file's changed blocks before it moves them out, which may reach into a
// second chunk: that one is filled in steps too. A size that needs more
// chunks stands for a large cache: its further chunks are filled in whole,
// in huge pages where the system gives them.
constexpr size_t kFillStep = 256 * 1024;
constexpr size_t kSteppedChunks = 2;
// Empty chunks kept beyond the one each size keeps filled in (64 MiB): their
// pages are given back lazily (the system takes them when it runs short, and
// until then a new block finds them filled in).
constexpr size_t kKeptEmpty = 32;

struct TPool {
    TBVXCriticalSection Lock{TBVXLockRank::lrBlockCache, "the block pool"};
    TChunk* Roomy[kClassCount] = {};  // chunks with a free or fresh slot
    // Empty chunks kept per size, linked through Next: the first filled in,
    // the ones after it lazy.
    TChunk* Spare[kClassCount] = {};
    size_t Mapped[kClassCount] = {};  // chunks of each size
    size_t Chunks = 0;
    size_t Slots = 0;
    size_t Kept = 0;  // lazy chunks, of every size
};

TPool& Pool() {
    // Never destroyed: blocks may be given back during the exit of the process.
    static TPool* const Instance = new TPool;
    return *Instance;
}

// Fills in the pages of Chunk up to End (advice only: without it the pages
// come one fault at a time).
void FillUpTo(TChunk* Chunk, size_t End) {
    if (End <= Chunk->Filled) return;
    const size_t Upto = std::min(kChunkSize, (End + kFillStep - 1) / kFillStep * kFillStep);
    (void)madvise(reinterpret_cast<uint8_t*>(Chunk) + Chunk->Filled, Upto - Chunk->Filled,
                  MADV_POPULATE_WRITE);
    Chunk->Filled = Upto;
}

// A chunk aligned to its size, its first pages or (Whole) all filled in;
// nullptr when the system has no memory to map.
TChunk* MapChunk(size_t Slot, bool Whole) {
    void* Wide =
        mmap(nullptr, kChunkSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Wide == MAP_FAILED) return nullptr;
    const auto Start = reinterpret_cast<uintptr_t>(Wide);
    const uintptr_t Aligned = (Start + kChunkSize - 1) & ~(kChunkSize - 1);
    if (Aligned > Start) munmap(Wide, Aligned - Start);
    const uintptr_t End = Start + kChunkSize * 2;
    if (End > Aligned + kChunkSize)
        munmap(reinterpret_cast<void*>(Aligned + kChunkSize), End - Aligned - kChunkSize);
    void* Base = reinterpret_cast<void*>(Aligned);
    const size_t Fill = Whole ? kChunkSize : kFillStep;
    if (Whole) (void)madvise(Base, kChunkSize, MADV_HUGEPAGE);
    (void)madvise(Base, Fill, MADV_POPULATE_WRITE);
    auto* Chunk = new (Base) TChunk;
    Chunk->Filled = Fill;
    Chunk->Slot = Slot;
    Chunk->Fresh = kHeadSpace;
    Chunk->Capacity = (kChunkSize - kHeadSpace) / Slot;
    BVX_POISON(static_cast<uint8_t*>(Base) + kHeadSpace, kChunkSize - kHeadSpace);
    BVX_SCAN_ROOT(Base, kChunkSize);
    return Chunk;
}

void List(TChunk*& Head, TChunk* Chunk) {
    Chunk->Prev = nullptr;
    Chunk->Next = Head;
    if (Head) Head->Prev = Chunk;
    Head = Chunk;
    Chunk->Listed = true;
}

void Unlist(TChunk*& Head, TChunk* Chunk) {
    if (Chunk->Prev)
        Chunk->Prev->Next = Chunk->Next;
    else
        Head = Chunk->Next;
    if (Chunk->Next) Chunk->Next->Prev = Chunk->Prev;
    Chunk->Next = nullptr;
    Chunk->Prev = nullptr;
    Chunk->Listed = false;
}

size_t SlotOf(size_t Size) {
    return (Size + kGrain - 1) / kGrain * kGrain;
}

}  // namespace

void* TakeBlockMemory(size_t Size) {
    if (Size == 0) Size = 1;
    if (Size > kLargestSlot) return ::operator new(Size);
    const size_t Slot = SlotOf(Size);
    const size_t Class = Slot / kGrain;
    TPool& P = Pool();
    void* Memory = nullptr;
    {
        TBVXSectionGuard Guard(P.Lock);
        TChunk* Chunk = P.Roomy[Class];
        if (!Chunk) {
            Chunk = P.Spare[Class];
            if (Chunk) {
                P.Spare[Class] = Chunk->Next;
                Chunk->Next = nullptr;
                if (Chunk->Lazy) {
                    // Its pages are filled in again as the slots reach them
                    // (at no cost where the system has not taken them).
                    Chunk->Lazy = false;
                    Chunk->Filled = 0;
                    --P.Kept;
                }
            } else {
                Chunk = MapChunk(Slot, P.Mapped[Class] >= kSteppedChunks);
                if (!Chunk) throw std::bad_alloc();
                ++P.Chunks;
                ++P.Mapped[Class];
            }
            List(P.Roomy[Class], Chunk);
        }
        if (Chunk->Free) {
            Memory = Chunk->Free;
            BVX_UNPOISON(Memory, sizeof(void*));
            Chunk->Free = *static_cast<void**>(Memory);
            // The next take reads the slot after this one: fetched now, it is
            // not waited for under the lock then (given-back slots are cold).
            if (Chunk->Free) __builtin_prefetch(Chunk->Free, 1);
        } else {
            FillUpTo(Chunk, Chunk->Fresh + Slot);
            Memory = reinterpret_cast<uint8_t*>(Chunk) + Chunk->Fresh;
            Chunk->Fresh += Slot;
        }
        ++Chunk->Used;
        ++P.Slots;
        if (Chunk->Used == Chunk->Capacity) Unlist(P.Roomy[Class], Chunk);
    }
    BVX_UNPOISON(Memory, Slot);
    return Memory;
}

void GiveBackBlockMemory(void* Memory, size_t Size) noexcept {
    if (!Memory) return;
    if (Size == 0) Size = 1;
    if (Size > kLargestSlot) {
        ::operator delete(Memory);
        return;
    }
    const size_t Slot = SlotOf(Size);
    const size_t Class = Slot / kGrain;
    auto* Chunk =
        reinterpret_cast<TChunk*>(reinterpret_cast<uintptr_t>(Memory) & ~(kChunkSize - 1));
    TPool& P = Pool();
    TChunk* Unmapped = nullptr;
    {
        TBVXSectionGuard Guard(P.Lock);
        *static_cast<void**>(Memory) = Chunk->Free;
        Chunk->Free = Memory;
        BVX_POISON(Memory, Slot);
        --Chunk->Used;
        --P.Slots;
        if (!Chunk->Listed) List(P.Roomy[Class], Chunk);
        if (Chunk->Used == 0) {
            Unlist(P.Roomy[Class], Chunk);
            // An empty chunk starts over: its slots are all fresh again.
            Chunk->Free = nullptr;
            Chunk->Fresh = kHeadSpace;
            if (!P.Spare[Class]) {
                P.Spare[Class] = Chunk;
            } else if (P.Kept < kKeptEmpty) {
                // Kept after the filled-in one; given back before anyone can
                // take it, so that no block is written into lazy pages early.
                (void)madvise(reinterpret_cast<uint8_t*>(Chunk) + kHeadPage, kChunkSize - kHeadPage,
                              MADV_FREE);
                Chunk->Lazy = true;
                Chunk->Next = P.Spare[Class]->Next;
                P.Spare[Class]->Next = Chunk;
                ++P.Kept;
            } else {
                Unmapped = Chunk;
                --P.Chunks;
                --P.Mapped[Class];
            }
        }
    }
    if (Unmapped) {
        BVX_SCAN_ROOT_GONE(Unmapped, kChunkSize);
        BVX_UNPOISON(Unmapped, kChunkSize);
        munmap(Unmapped, kChunkSize);
    }
}

TBlockMemoryUse BlockMemoryUse() {
    TPool& P = Pool();
    TBVXSectionGuard Guard(P.Lock);
    return {P.Chunks, P.Slots, P.Kept};
}

}  // namespace dbengine
