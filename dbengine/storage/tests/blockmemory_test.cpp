// Block memory: slots that keep what is written into them apart, chunks
// given back to the system once empty, sizes beyond the largest slot from
// the heap, and cached blocks whose data lives there (an index page growing
// before its split moves out with its bytes).
#include "dbengine/storage/blockmemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tests/storage_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace dbengine {
namespace blockmemory_test {
namespace {

using testing::StorageTest;
using testing::TTestBlockFile;

constexpr size_t kChunkBytes = size_t{2} << 20;  // the chunks' size and alignment

struct TSlotCase {
    size_t Size;
    size_t Count;  // enough to span several chunks for the small sizes
};

TEST(BlockMemory, SlotsKeepTheirBytesApartAndChunksGoWhenEmpty) {
    const TSlotCase Cases[] = {{1, 70000},  {64, 70000}, {100, 30000}, {4096, 1200},
                               {65536, 70}, {65537, 3},  {1 << 20, 2}};
    for (const TSlotCase& Case : Cases) {
        SCOPED_TRACE(Case.Size);
        const TBlockMemoryUse Before = BlockMemoryUse();
        std::vector<uint8_t*> Taken;
        for (size_t I = 0; I < Case.Count; ++I) {
            auto* Memory = static_cast<uint8_t*>(TakeBlockMemory(Case.Size));
            ASSERT_NE(Memory, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(Memory) % 16, 0u);
            std::memset(Memory, static_cast<int>(I & 0xFF), Case.Size);
            Taken.push_back(Memory);
        }
        // No slot overlaps another: each still holds its own pattern.
        for (size_t I = 0; I < Taken.size(); ++I) {
            const uint8_t Want = static_cast<uint8_t>(I & 0xFF);
            ASSERT_EQ(Taken[I][0], Want);
            ASSERT_EQ(Taken[I][Case.Size - 1], Want);
        }
        if (Case.Size <= 65536) {
            EXPECT_EQ(BlockMemoryUse().Slots, Before.Slots + Case.Count);
            EXPECT_GT(BlockMemoryUse().Chunks, Before.Chunks);
        } else {
            EXPECT_EQ(BlockMemoryUse().Slots, Before.Slots);  // the heap's
        }
        // Given back in another order than taken: every other one first.
        for (size_t I = 0; I < Taken.size(); I += 2) GiveBackBlockMemory(Taken[I], Case.Size);
        for (size_t I = 1; I < Taken.size(); I += 2) GiveBackBlockMemory(Taken[I], Case.Size);
        EXPECT_EQ(BlockMemoryUse().Slots, Before.Slots);
        // At most one empty chunk of the size stays filled in; the others
        // are kept lazily, 32 at most, or unmapped.
        const TBlockMemoryUse After = BlockMemoryUse();
        EXPECT_LE(After.Chunks - After.Kept, Before.Chunks - Before.Kept + 1);
        EXPECT_LE(After.Kept, 32u);
    }
    GiveBackBlockMemory(nullptr, 64);
}

// The blocks of a second transaction as large as the first take the chunks
// the first gave back: one stays filled in, the others are kept lazily and
// taken again, and no chunk is mapped anew; what is written into the slots
// again stays apart.
TEST(BlockMemory, EmptyChunksAreTakenAgainByTheNextBlocks) {
    constexpr size_t Size = 4000;
    constexpr size_t Count = 2000;  // four chunks
    const auto TakeAll = [](uint8_t Fill) {
        std::vector<uint8_t*> Taken;
        for (size_t I = 0; I < Count; ++I) {
            auto* Memory = static_cast<uint8_t*>(TakeBlockMemory(Size));
            std::memset(Memory, Fill + static_cast<int>(I & 7), Size);
            Taken.push_back(Memory);
        }
        return Taken;
    };
    const std::vector<uint8_t*> First = TakeAll(0x10);
    const TBlockMemoryUse Full = BlockMemoryUse();
    for (uint8_t* Memory : First) GiveBackBlockMemory(Memory, Size);
    const TBlockMemoryUse Empty = BlockMemoryUse();
    EXPECT_EQ(Empty.Chunks, Full.Chunks);
    EXPECT_EQ(Empty.Kept, Full.Kept + 3);
    const std::vector<uint8_t*> Second = TakeAll(0x40);
    EXPECT_EQ(BlockMemoryUse().Chunks, Full.Chunks);
    EXPECT_EQ(BlockMemoryUse().Kept, Full.Kept);
    for (size_t I = 0; I < Count; ++I) {
        ASSERT_EQ(Second[I][0], 0x40 + (I & 7));
        ASSERT_EQ(Second[I][Size - 1], 0x40 + (I & 7));
    }
    for (uint8_t* Memory : Second) GiveBackBlockMemory(Memory, Size);
}

// The pages of Chunk (2 MiB, aligned) that are resident now.
size_t ResidentPages(uintptr_t Chunk) {
    const auto PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> Resident(kChunkBytes / PageSize);
    if (mincore(reinterpret_cast<void*>(Chunk), kChunkBytes, Resident.data()) != 0) return 0;
    size_t Count = 0;
    for (unsigned char Page : Resident) Count += Page & 1;
    return Count;
}

// A second chunk of a size holds the blocks a transaction keeps beyond the
// first (a few MiB before it moves them out): only the pages its slots
// reached are filled in, not the whole chunk.
TEST(BlockMemory, ASecondChunkFillsInOnlyThePagesItsSlotsReach) {
    std::ifstream HugePages("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string Mode;
    std::getline(HugePages, Mode);
    if (Mode.find("[always]") != std::string::npos)
        GTEST_SKIP() << "huge pages fill in every chunk whole";
    constexpr size_t Size = 3000;  // a size no other test takes
    std::vector<void*> Taken;
    const auto ChunkOf = [](void* Memory) {
        return reinterpret_cast<uintptr_t>(Memory) & ~(uintptr_t{kChunkBytes} - 1);
    };
    Taken.push_back(TakeBlockMemory(Size));
    while (ChunkOf(Taken.back()) == ChunkOf(Taken.front())) Taken.push_back(TakeBlockMemory(Size));
    // A few slots more in the second chunk, each written.
    for (int32_t I = 0; I < 10; ++I) Taken.push_back(TakeBlockMemory(Size));
    for (void* Memory : Taken) std::memset(Memory, 0x5A, Size);
    const uintptr_t Second = ChunkOf(Taken.back());
    const auto PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_LE(ResidentPages(Second) * PageSize, size_t{512} * 1024);
    // The first chunk, full, is resident whole.
    EXPECT_GE(ResidentPages(ChunkOf(Taken.front())) * PageSize, kChunkBytes - 64 * 1024);
    for (void* Memory : Taken) GiveBackBlockMemory(Memory, Size);
}

class BlockMemoryBlocks : public StorageTest {};

TEST_F(BlockMemoryBlocks, CachedBlocksLiveInBlockMemoryAndGoBackWithTheFile) {
    const size_t Before = BlockMemoryUse().Slots;
    {
        TTestBlockFile& File = NewFile(16, 96);
        File.Open();
        AppendBlocks(File, 40, 1);
        // Each cached block takes two slots: the block and its data.
        EXPECT_GE(BlockMemoryUse().Slots, Before + 2 * static_cast<size_t>(File.BufferCount));
        for (int32_t N = 1; N <= 40; ++N) EXPECT_EQ(ValueAt(File, N), N);
        File.Close();
    }
    Files.clear();
    EXPECT_EQ(BlockMemoryUse().Slots, Before);
}

struct TGrowCase {
    const char* Name;
    int32_t RoomPercent;  // of the file's blocks
    int32_t InSlot;       // a size the block still grows to in its slot
    int32_t OutOfSlot;    // a size that moves it out
};

TEST_F(BlockMemoryBlocks, GrowingDataKeepsItsBytesInItsSlotOrOutOfIt) {
    const TGrowCase Cases[] = {{"no room", 0, 96, 300}, {"a quarter's room", 25, 120, 121}};
    for (const TGrowCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestBlockFile& File = NewFile(16, 96);
        File.BufferRoomPercent = Case.RoomPercent;
        std::unique_ptr<TBVXTableFileBuffer> Block = TBVXTableFileBuffer::ClassType().Create(&File);
        TBVXMemoryStream& Data = *Block->DataStream;
        ASSERT_EQ(Data.Size(), 96);
        EXPECT_FALSE(Data.OwnsMemory);
        for (int32_t I = 0; I < 96; ++I) Data.Memory[I] = static_cast<uint8_t>(I + 1);
        Data.SetPosition(40);
        Block->GrowData(50);  // smaller: nothing changes
        EXPECT_EQ(Data.Size(), 96);
        Block->GrowData(Case.InSlot);
        EXPECT_FALSE(Data.OwnsMemory);
        EXPECT_EQ(Data.Size(), Case.InSlot);
        EXPECT_EQ(Data.Position(), 40);
        for (int32_t I = 96; I < Case.InSlot; ++I) ASSERT_EQ(Data.Memory[I], 0);
        Block->GrowData(Case.OutOfSlot);
        EXPECT_TRUE(Data.OwnsMemory);
        ASSERT_EQ(Data.Size(), Case.OutOfSlot);
        EXPECT_EQ(Data.Position(), 40);
        for (int32_t I = 0; I < 96; ++I) ASSERT_EQ(Data.Memory[I], static_cast<uint8_t>(I + 1));
        for (int32_t I = 96; I < Case.OutOfSlot; ++I) ASSERT_EQ(Data.Memory[I], 0);
        Block->GrowData(700);  // its own memory grows as before
        EXPECT_EQ(Data.Size(), 700);
        EXPECT_EQ(Data.Memory[95], 96);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// Heap memory that only an object in block memory points to (a cached
// block's own tables) is held, not leaked: the leak checker scans the chunks.
TEST(BlockMemory, HeapMemoryHeldOnlyFromASlotIsNoLeak) {
    void* Slot = TakeBlockMemory(64);
    auto** Held = static_cast<int32_t**>(Slot);
    *Held = new int32_t(7);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    delete *Held;
    GiveBackBlockMemory(Slot, 64);
}
#endif

}  // namespace
}  // namespace blockmemory_test
}  // namespace dbengine
