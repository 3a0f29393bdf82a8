// The block cache of a table file: hits and misses, read-ahead runs and what
// they leave alone, sorted write runs, growth, the three access modes and
// changes made by another manager or another process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "dbengine/foundation/common.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/scratchblocks.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_spill_floor.h"

namespace dbengine {
namespace blockcache_test {
namespace {

using testing::RaisedBy;
using testing::StorageTest;
using testing::TBytes;
using testing::TJournalEntry;
using testing::TJournalFileManager;
using testing::TRaised;
using testing::TTestBlockFile;
using testing::TTestTableManager;

// A file of Count blocks valued 1..Count, closed and opened again so that
// nothing is cached.
class BlockCache : public StorageTest {
  protected:
    TTestBlockFile& FileOf(int32_t Count, int32_t Capacity = 16, int32_t BlockSize = 64) {
        {
            TTestBlockFile& Writer = NewFile(Capacity, BlockSize);
            Writer.Open();
            AppendBlocks(Writer, Count, 1);
            Writer.Close();
        }
        TTestBlockFile& File = NewFile(Capacity, BlockSize);
        File.Open();
        return File;
    }
    // The cached buffers by block number as the buckets hold them, checked
    // against the look-up table, which must hold the same and nothing else.
    static std::map<int32_t, const TBVXTableFileBuffer*> AgreeingBuffers(
        const TBVXTableFileManager& File) {
        std::map<int32_t, const TBVXTableFileBuffer*> held;
        for (const auto& Bucket : File.Buckets) {
            if (!Bucket) continue;
            for (int32_t I = 0; I < Bucket->Count; ++I)
                held[Bucket->Numbers[static_cast<size_t>(I)]] =
                    Bucket->Buffers[static_cast<size_t>(I)].get();
        }
        std::map<int32_t, const TBVXTableFileBuffer*> slots;
        for (const auto& Slot : File.BufferSlots)
            if (Slot.BlockNumber != 0) slots[Slot.BlockNumber] = Slot.Buffer;
        EXPECT_EQ(slots, held);
        EXPECT_EQ(File.SlotsUsed, static_cast<int32_t>(held.size()));
        return held;
    }
    // Whether reading N now is a hit (the block was cached).
    static bool Cached(TBVXTableFileManager& File, int32_t N) {
        const int64_t Misses = File.Misses;
        ValueAt(File, N);
        return File.Misses == Misses;
    }
};

TEST_F(BlockCache, BlocksAreMadeThroughTheirClass) {
    TTestBlockFile& File = NewFile(16, 96);
    const TBVXTableFileBuffer::ClassRef& Class = TBVXTableFileBuffer::ClassType();
    EXPECT_EQ(Class.ClassName(), "TBVXTableFileBuffer");
    std::unique_ptr<TBVXTableFileBuffer> Block = Class.Create(&File);
    ASSERT_NE(Block, nullptr);
    EXPECT_EQ(Block->DataStream->Size(), 96);
    EXPECT_EQ(Block->GetHeaderLength(), 4);
    EXPECT_TRUE(Block->HeaderParsed);
    EXPECT_EQ(Block->FileManager, &File);
    EXPECT_TRUE(TBVXTableFileManager::ClassType().IsAbstract());
    EXPECT_EQ(TBVXTableFileManager::ClassType().Create(Manager.get()), nullptr);
}

TEST_F(BlockCache, RefusesBlockNumbersOutsideTheFile) {
    TTestBlockFile& File = FileOf(3);
    const TRaised Invalid{601,
                          "The table Orders is corrupt (Invalid test block number specified for "
                          "retrieval from cache)"};
    for (int32_t N : {0, -1, 5}) {
        SCOPED_TRACE(N);
        EXPECT_EQ(RaisedBy([&] { File.GetBlock(N, false, 0, 0); }), Invalid);
    }
}

TEST_F(BlockCache, AppendingIsAHitWithoutARead) {
    TTestBlockFile& File = NewFile();
    File.Open();
    TBVXTableFileBuffer* Block = File.AllocateBlock();
    EXPECT_EQ(Block->BlockNumber, 1);
    EXPECT_EQ(File.Hits, 1);
    EXPECT_EQ(File.Misses, 0);
    EXPECT_EQ(File.Reads, 0);
    File.ReleaseBlock(Block);
}

TEST_F(BlockCache, CountsHitsMissesReadsAndWrites) {
    TTestBlockFile& File = FileOf(6);
    EXPECT_EQ(ValueAt(File, 3), 3);
    EXPECT_EQ(ValueAt(File, 3), 3);
    EXPECT_EQ(ValueAt(File, 4), 4);
    EXPECT_EQ(File.Hits, 1);
    EXPECT_EQ(File.Misses, 2);
    EXPECT_EQ(File.Reads, 2);
    EXPECT_EQ(File.BytesRead, 128);
    TBVXTableFileBuffer* Block = File.GetBlock(3, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 30);
    File.ReleaseBlock(Block);
    File.WriteHeader(false);
    EXPECT_EQ(File.Writes, 1);
    EXPECT_EQ(File.BytesWritten, 64);
    File.ClearStatistics();
    EXPECT_EQ(
        File.Hits + File.Misses + File.Reads + File.BytesRead + File.Writes + File.BytesWritten, 0);
}

TEST_F(BlockCache, ReadAheadStaysInsideTheFile) {
    struct Case {
        int32_t Block;
        bool ReadAhead;
        int32_t Count;
        int32_t Direction;
        int32_t First;  // the run read
        int32_t Last;
    };
    const Case kCases[] = {
        {8, true, 4, BVX_READ_FORWARD, 8, 10},   {2, true, 4, BVX_READ_BACKWARD, 1, 2},
        {5, true, 3, BVX_READ_FORWARD, 5, 7},    {5, true, 3, BVX_READ_BACKWARD, 3, 5},
        {5, true, 4, BVX_READ_NONE, 5, 5},       {5, false, 4, BVX_READ_FORWARD, 5, 5},
        {10, true, 4, BVX_READ_FORWARD, 10, 10}, {1, true, 4, BVX_READ_BACKWARD, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.Block << " " << c.Direction);
        Files.clear();
        std::remove((Folder.Path + "Orders.BVXTst").c_str());
        TTestBlockFile& File = FileOf(10);
        TBVXTableFileBuffer* Block = File.GetBlock(c.Block, c.ReadAhead, c.Count, c.Direction);
        EXPECT_EQ(TTestBlockFile::ValueOf(*Block), c.Block);
        EXPECT_EQ(File.MostRecent, Block);
        File.ReleaseBlock(Block);
        EXPECT_EQ(File.Reads, 1);
        EXPECT_EQ(File.BytesRead, (c.Last - c.First + 1) * 64);
        for (int32_t N = 1; N <= 10; ++N) {
            SCOPED_TRACE(N);
            const bool InRun = N >= c.First && N <= c.Last;
            EXPECT_EQ(Cached(File, N), InRun);
            EXPECT_EQ(ValueAt(File, N), N);
        }
    }
}

// A pass over the whole file widens the cache: the file is read whole in
// file order, in runs of a quarter of the wider cache that stop before a
// block cached already; the end of the pass gives clean blocks back down to
// the cache's own capacity. A file the cache cannot hold is not read.
TEST_F(BlockCache, AScanReadsTheWholeFileInRunsAndGivesTheCacheBack) {
    TTestBlockFile& File = FileOf(100, 16, 64);
    EXPECT_EQ(ValueAt(File, 30), 30);
    File.ClearStatistics();
    File.BeginScan(64 * 128);
    EXPECT_EQ(File.BucketCount, 128);
    EXPECT_EQ(File.GetReadAheadCount(), 32);
    ASSERT_TRUE(File.ReadWholeFile());
    // 1-29 (the run stops before 30), 31-62, 63-94, 95-100.
    EXPECT_EQ(File.Reads, 4);
    EXPECT_EQ(File.BytesRead, 99 * 64);
    for (int32_t N = 1; N <= 100; ++N) EXPECT_TRUE(Cached(File, N)) << N;
    File.EndScan();
    EXPECT_EQ(File.BucketCount, 16);
    EXPECT_EQ(File.BufferCount, 16);
    EXPECT_EQ(ValueAt(File, 100), 100);

    File.BeginScan(64 * 64);
    File.ClearStatistics();
    EXPECT_FALSE(File.ReadWholeFile());
    EXPECT_EQ(File.Reads, 0);
    File.EndScan();
}

// The table of buffers by block number holds exactly what the buckets hold,
// through reads that evict, scans that widen and narrow the cache, and
// blocks dropped; every read gives its block's value.
TEST_F(BlockCache, TheBufferTableFollowsTheBuckets) {
    TTestBlockFile& File = FileOf(3000, 64, 64);
    const auto agree = [&File] { AgreeingBuffers(File); };
    uint32_t state = 12345;
    for (int32_t Step = 1; Step <= 6000; ++Step) {
        state = state * 1103515245u + 12345u;
        // Mostly near blocks (runs read ahead), now and then a far one.
        const int32_t N = static_cast<int32_t>((state >> 8) % (Step % 7 == 0 ? 3000u : 200u)) + 1;
        ASSERT_EQ(ValueAt(File, N), N);
        if (Step % 1000 == 0) agree();
        if (Step == 3000) {
            File.BeginScan(64 * 4096);
            ASSERT_TRUE(File.ReadWholeFile());
            agree();
            File.EndScan();
            agree();
        }
    }
    File.DropBuffers(false);
    agree();
    EXPECT_EQ(ValueAt(File, 2999), 2999);
    agree();
}

// An emptying that keeps the buffers (a query result's rows file emptied for
// its next generation): the file holds no block, the buffers stay cached and
// clean (changed ones are never written), none is read as a block of the
// file, and the blocks appended next take the buffers of their numbers,
// zeroed (never with an old block's bytes, changed ones among them), with no
// buffer made; blocks past them take new buffers, and the look-up table
// follows the buckets throughout.
TEST_F(BlockCache, AnEmptyingThatKeepsTheBuffersServesTheNextBlocksZeroed) {
    TTestBlockFile& File = FileOf(400, 16, 64);
    for (int32_t N = 1; N <= 12; ++N) ASSERT_EQ(ValueAt(File, N), N);
    for (int32_t N = 9; N <= 12; ++N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 1000 + N);  // changed, never written
        File.ReleaseBlock(Block);
    }
    const std::map<int32_t, const TBVXTableFileBuffer*> Before = AgreeingBuffers(File);
    ASSERT_GE(Before.size(), 12u);
    ASSERT_LE(File.BufferCount, File.BucketCount);
    const int64_t Writes = File.Writes;
    File.EmptyKeeping(true);
    EXPECT_EQ(File.GetBlockCount(), 0);
    EXPECT_EQ(File.PendingCount, 0);
    EXPECT_EQ(AgreeingBuffers(File), Before);
    for (const auto& [Number, Buffer] : Before) {
        EXPECT_FALSE(Buffer->Modified) << Number;
        EXPECT_EQ(Buffer->PinCount, 0) << Number;
    }
    const TRaised Invalid{601,
                          "The table Orders is corrupt (Invalid test block number specified for "
                          "retrieval from cache)"};
    EXPECT_EQ(RaisedBy([&] { File.GetBlock(5, false, 0, 0); }), Invalid);
    const int32_t Held = File.BufferCount;
    for (int32_t N = 1; N <= 20; ++N) {
        SCOPED_TRACE(N);
        TBVXTableFileBuffer* Block = File.AllocateBlock();
        EXPECT_EQ(Block->BlockNumber, N);
        EXPECT_EQ(TTestBlockFile::ValueOf(*Block), 0);
        EXPECT_EQ(Block->PinCount, 1);
        if (N <= 12) {
            EXPECT_EQ(Block, Before.at(N));
            EXPECT_EQ(File.BufferCount, Held);
        }
        TTestBlockFile::SetValue(*Block, 2000 + N);
        File.ReleaseBlock(Block);
    }
    AgreeingBuffers(File);
    File.WriteHeader(false);
    EXPECT_GT(File.Writes, Writes);
    EXPECT_EQ(File.PendingCount, 0);
    for (int32_t N = 20; N >= 1; --N) EXPECT_EQ(ValueAt(File, N), 2000 + N);
    // Read from the file again, not from the cache.
    File.DropBuffers(false);
    for (int32_t N = 1; N <= 20; ++N) EXPECT_EQ(ValueAt(File, N), 2000 + N);
    EXPECT_EQ(File.GetBlockCount(), 20);
}

// Emptied with more buffers than the cache holds (a transaction's changed
// blocks), only as many as it holds stay.
TEST_F(BlockCache, AnEmptyingThatKeepsTheBuffersKeepsAtMostTheCachesCapacity) {
    TTestBlockFile& File = FileOf(100, 16, 64);
    File.StartTransaction();
    for (int32_t N = 1; N <= 40; ++N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 500 + N);
        File.ReleaseBlock(Block);
    }
    ASSERT_GT(File.BufferCount, File.BucketCount);
    File.EmptyKeeping(true);
    EXPECT_LE(File.BufferCount, File.BucketCount);
    EXPECT_EQ(File.PendingCount, 0);
    AgreeingBuffers(File);
    for (int32_t N = 1; N <= 30; ++N) {
        TBVXTableFileBuffer* Block = File.AllocateBlock();
        EXPECT_EQ(TTestBlockFile::ValueOf(*Block), 0);
        TTestBlockFile::SetValue(*Block, 3000 + N);
        File.ReleaseBlock(Block);
    }
    File.CommitTransaction(true, true);
    File.DropBuffers(false);
    for (int32_t N = 1; N <= 30; ++N) EXPECT_EQ(ValueAt(File, N), 3000 + N);
}

// Each cached block lies in bucket HashLongWord(number) mod bucket count, for
// odd and even counts, a scan's wide count and the count it returns to; the
// index of a count of 1 is 0.
TEST_F(BlockCache, EveryBlockLiesInTheBucketItsNumberHashesTo) {
    TTestBlockFile& File = FileOf(1200, 30, 64);
    const auto placed = [&File] {
        int32_t Seen = 0;
        for (size_t Index = 0; Index < File.Buckets.size(); ++Index) {
            const auto& Bucket = File.Buckets[Index];
            if (!Bucket) continue;
            for (int32_t I = 0; I < Bucket->Count; ++I) {
                const auto Number = static_cast<uint32_t>(Bucket->Numbers[static_cast<size_t>(I)]);
                EXPECT_EQ(HashLongWord(Number) % static_cast<uint32_t>(File.BucketCount), Index);
                ++Seen;
            }
        }
        EXPECT_EQ(Seen, File.BufferCount);
    };
    for (int32_t N = 1; N <= 1200; N += 7) ASSERT_EQ(ValueAt(File, N), N);
    placed();
    File.BeginScan(int64_t{1201} * 64);
    ASSERT_TRUE(File.ReadWholeFile());
    EXPECT_GE(File.BucketCount, 1200);
    placed();
    File.EndScan();
    EXPECT_EQ(File.BucketCount, 30);
    placed();
    for (uint32_t Count : {1u, 2u, 3u, 30u, 1201u, 65536u, 16777215u, 2147483647u}) {
        File.BucketCount = static_cast<int32_t>(Count);
        for (int32_t N : {1, 2, 29, 30, 31, 1200, 65537, 16777216, 2147483647})
            EXPECT_EQ(File.BucketIndex(N), HashLongWord(static_cast<uint32_t>(N)) % Count)
                << N << " of " << Count;
    }
    File.BucketCount = 30;
}

// An append of a number the cache still holds a clean block of (the file
// ended before it again) takes that buffer, emptied, instead of a second one
// of the same number; appends beyond every cached number make new buffers,
// also after the cache was dropped.
TEST_F(BlockCache, AnAppendTakesTheCleanLeftoverOfItsNumber) {
    TTestBlockFile& File = FileOf(6);
    for (int32_t N = 1; N <= 6; ++N) ASSERT_EQ(ValueAt(File, N), N);
    const int32_t Held = File.BufferCount;
    const auto numbered = [&File](int32_t Number) {
        int32_t Found = 0;
        for (const auto& Bucket : File.Buckets)
            if (Bucket)
                for (int32_t I = 0; I < Bucket->Count; ++I)
                    Found += Bucket->Numbers[static_cast<size_t>(I)] == Number ? 1 : 0;
        return Found;
    };
    File.NextBlockNumber = 5;
    const int64_t Misses = File.Misses;
    for (int32_t N : {5, 6}) {
        SCOPED_TRACE(N);
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        ASSERT_NE(Block, nullptr);
        EXPECT_EQ(Block->BlockNumber, N);
        EXPECT_EQ(TTestBlockFile::ValueOf(*Block), 0);
        File.ReleaseBlock(Block);
        EXPECT_EQ(File.BufferCount, Held);
        EXPECT_EQ(numbered(N), 1);
    }
    TBVXTableFileBuffer* Block = File.GetBlock(7, false, 0, 0);
    EXPECT_EQ(TTestBlockFile::ValueOf(*Block), 0);
    File.ReleaseBlock(Block);
    EXPECT_EQ(File.BufferCount, Held + 1);
    EXPECT_EQ(numbered(7), 1);
    EXPECT_EQ(File.Misses, Misses);
    File.DropBuffers(false);
    Block = File.GetBlock(8, false, 0, 0);
    File.ReleaseBlock(Block);
    EXPECT_EQ(File.BufferCount, 1);
    EXPECT_EQ(numbered(8), 1);
}

TEST_F(BlockCache, RunsLeavePinnedAndModifiedBlocksAlone) {
    TTestBlockFile& File = FileOf(6);
    TBVXTableFileBuffer* Three = File.GetBlock(3, false, 0, 0);
    TTestBlockFile::SetValue(*Three, 33);  // pinned and modified
    TBVXTableFileBuffer* Four = File.GetBlock(4, false, 0, 0);
    TTestBlockFile::SetValue(*Four, 44);  // modified, released
    File.ReleaseBlock(Four);
    TBVXTableFileBuffer* Five = File.GetBlock(5, false, 0, 0);
    Five->DataStream->Memory[4] = 55;  // pinned only
    TBVXTableFileBuffer* One = File.GetBlock(1, true, 6, BVX_READ_FORWARD);
    EXPECT_EQ(File.BytesRead, 3 * 64 + 6 * 64);
    EXPECT_EQ(TTestBlockFile::ValueOf(*Three), 33);
    EXPECT_EQ(TTestBlockFile::ValueOf(*Four), 44);
    EXPECT_EQ(Five->DataStream->Memory[4], 55);
    EXPECT_EQ(TTestBlockFile::ValueOf(*One), 1);
    EXPECT_EQ(ValueAt(File, 6), 6);
    File.ReleaseBlock(One);
    File.ReleaseBlock(Three);
    File.ReleaseBlock(Five);
}

TEST_F(BlockCache, AFlushDuringReadAheadProtectsWhatItWrote) {
    FileOf(8, 4);
    Files.clear();
    Table.SetLockState(LOCK_EXCLUSIVE);
    TTestBlockFile& File = NewFile(4);
    File.Open();
    ASSERT_EQ(File.AccessMode, BVX_ACCESS_BUFFERED);
    for (int32_t N : {1, 4, 5, 6}) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 100 + N);
        File.ReleaseBlock(Block);
    }
    EXPECT_EQ(File.PendingCount, 4);
    EXPECT_EQ(File.BufferCount, 4);
    // The run 3..7 is read before the cache makes room: making room writes the
    // pending blocks 4..6, whose older bytes are in the run.
    TBVXTableFileBuffer* Three = File.GetBlock(3, true, 5, BVX_READ_FORWARD);
    EXPECT_EQ(TTestBlockFile::ValueOf(*Three), 3);
    File.ReleaseBlock(Three);
    EXPECT_EQ(File.Writes, 2);  // runs 1 and 4-6
    EXPECT_EQ(File.BufferCount, 4);
    for (int32_t N : {4, 5, 6}) {
        SCOPED_TRACE(N);
        EXPECT_TRUE(Cached(File, N));
        EXPECT_EQ(ValueAt(File, N), 100 + N);
        EXPECT_EQ(DiskBytes(File.GetFileName())[1024 + (N - 1) * 64 + 4], 100 + N);
    }
    File.Close();
    Table.ClearLockState(LOCK_EXCLUSIVE);
}

TEST_F(BlockCache, PendingBlocksAreWrittenInSortedRuns) {
    TJournalFileManager& Journal = UseJournal();
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 9, 1);
    for (int32_t N : {7, 3, 4, 5, 9}) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 10 * N);
        File.ReleaseBlock(Block);
    }
    Journal.Entries.clear();
    File.WriteHeader(false);
    EXPECT_EQ(Journal.Entries, (std::vector<TJournalEntry>{{'W', 0, 64, 1},
                                                           {'W', 1024 + 2 * 64, 3 * 64, -1},
                                                           {'W', 1024 + 6 * 64, 64, -1},
                                                           {'W', 1024 + 8 * 64, 64, -1},
                                                           {'W', 0, 64, 0}}));
    EXPECT_EQ(File.PendingHighWater, 9);
    EXPECT_EQ(File.PendingCount, 0);
}

TEST_F(BlockCache, WriteRunsEndOneBlockBeyondOneMebibyte) {
    TJournalFileManager& Journal = UseJournal();
    TTestBlockFile& File = NewFile(16, 262144);
    File.Open();
    Journal.Entries.clear();
    AppendBlocks(File, 6, 1);
    EXPECT_EQ(Journal.Entries, (std::vector<TJournalEntry>{{'W', 0, 64, 1},
                                                           {'W', 1024, 5 * 262144, -1},
                                                           {'W', 1024 + 5 * 262144, 262144, -1},
                                                           {'W', 0, 64, 0}}));
}

TEST_F(BlockCache, FlushingAPinnedPendingBlockIsRefused) {
    TTestBlockFile& File = FileOf(3);
    TBVXTableFileBuffer* Block = File.GetBlock(2, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 20);
    File.ReleaseBlock(Block);
    Block = File.GetBlock(2, false, 0, 0);
    EXPECT_EQ(RaisedBy([&] { File.WriteHeader(false); }),
              (TRaised{601,
                       "The table Orders is corrupt (Attempted to flush a test block from the "
                       "cache while it is in use)"}));
    File.ReleaseBlock(Block);
}

TEST_F(BlockCache, GrowsWhenEveryBlockIsPinned) {
    TTestBlockFile& File = FileOf(8, 4);
    std::vector<TBVXTableFileBuffer*> Pinned;
    for (int32_t N = 1; N <= 6; ++N) Pinned.push_back(File.GetBlock(N, false, 0, 0));
    EXPECT_EQ(File.BufferCount, 6);
    for (int32_t N = 1; N <= 6; ++N) EXPECT_EQ(TTestBlockFile::ValueOf(*Pinned[N - 1]), N);
    for (TBVXTableFileBuffer* Block : Pinned) File.ReleaseBlock(Block);
    File.TrimCache(false);
    EXPECT_EQ(File.BufferCount, 4);
    // The oldest went; the newest stayed.
    EXPECT_TRUE(Cached(File, 6));
    EXPECT_FALSE(Cached(File, 1));
}

TEST_F(BlockCache, BufferedModeCountsReleasesAndWritesAtClose) {
    FileOf(4);
    Files.clear();
    Table.SetLockState(LOCK_EXCLUSIVE);
    TTestBlockFile& File = NewFile();
    File.Open();
    const TBytes Before = DiskBytes(File.GetFileName());
    TBVXTableFileBuffer* Block = File.GetBlock(2, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 22);
    File.ReleaseBlock(Block);
    EXPECT_EQ(File.PendingCount, 1);
    EXPECT_EQ(File.PendingCapacity, 0);  // counted, not listed
    // A pending block pinned again is left by a flush and stays counted.
    Block = File.GetBlock(2, false, 0, 0);
    File.WriteHeader(false);
    EXPECT_EQ(File.PendingCount, 1);
    EXPECT_TRUE(Block->Pending);
    File.ReleaseBlock(Block);
    EXPECT_EQ(DiskBytes(File.GetFileName())[1024 + 64 + 4], 2);
    File.Close();
    EXPECT_EQ(DiskBytes(File.GetFileName())[1024 + 64 + 4], 22);
    EXPECT_NE(DiskBytes(File.GetFileName()), Before);
    Table.ClearLockState(LOCK_EXCLUSIVE);
}

TEST_F(BlockCache, TransactionsKeepChangesUntilCommit) {
    const TSpillFloor NoFloor;
    TTestBlockFile& File = FileOf(8, 4);
    const TBytes Before = DiskBytes(File.GetFileName());
    auto ChangeAll = [&](int32_t Add) {
        for (int32_t N = 1; N <= 8; ++N) {
            TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
            TTestBlockFile::SetValue(*Block, N + Add);
            File.ReleaseBlock(Block);
        }
        TBVXTableFileBuffer* Added = File.AllocateBlock();
        TTestBlockFile::SetValue(*Added, 9 + Add);
        File.ReleaseBlock(Added);
        File.IncrementChangeCounter();
    };
    File.StartTransaction();
    EXPECT_EQ(File.AccessMode, BVX_ACCESS_TRANSACTION);
    ChangeAll(100);
    // Changed blocks leave a full cache for the transaction's scratch file only.
    ASSERT_TRUE(File.HasSpilledBlocks());
    EXPECT_LE(File.BufferCount, File.BucketCount);
    EXPECT_EQ(File.BufferCount + File.Spill->GetCount(), 9);
    EXPECT_EQ(DiskBytes(File.GetFileName()), Before);
    File.RollbackTransaction();
    EXPECT_EQ(File.AccessMode, BVX_ACCESS_IMMEDIATE);
    EXPECT_EQ(DiskBytes(File.GetFileName()), Before);
    EXPECT_EQ(File.GetBlockCount(), 8);
    for (int32_t N = 1; N <= 8; ++N) EXPECT_EQ(ValueAt(File, N), N);

    File.StartTransaction();
    ChangeAll(200);
    File.CommitTransaction(true, true);
    EXPECT_LE(File.BufferCount, 4);
    EXPECT_EQ(File.AccessMode, BVX_ACCESS_IMMEDIATE);
    TTestBlockFile& Reader = NewFile();
    Reader.Open();
    EXPECT_EQ(Reader.GetBlockCount(), 9);
    for (int32_t N = 1; N <= 9; ++N) EXPECT_EQ(ValueAt(Reader, N), N + 200);
}

// Below the floor a transaction's changed blocks stay cached beyond the
// capacity, none moved out; past it, the oldest go to the scratch file.
TEST_F(BlockCache, ChangedBlocksBelowTheFloorStayCached) {
    TTestBlockFile& File = FileOf(8, 4);
    const TSpillFloor Floor(int64_t{File.GetBlockSize()} * 12);
    File.StartTransaction();
    for (int32_t N = 1; N <= 8; ++N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, N + 100);
        File.ReleaseBlock(Block);
    }
    EXPECT_FALSE(File.HasSpilledBlocks());
    EXPECT_EQ(File.BufferCount, 8);
    for (int32_t N = 9; N <= 16; ++N) {
        TBVXTableFileBuffer* Added = File.AllocateBlock();
        TTestBlockFile::SetValue(*Added, N + 100);
        File.ReleaseBlock(Added);
    }
    ASSERT_TRUE(File.HasSpilledBlocks());
    EXPECT_LE(File.BufferCount, 13);
    EXPECT_EQ(File.BufferCount + File.Spill->GetCount(), 16);
    for (int32_t N = 1; N <= 16; ++N) EXPECT_EQ(ValueAt(File, N), N + 100);
    File.IncrementChangeCounter();
    File.CommitTransaction(true, true);
    TTestBlockFile& Reader = NewFile();
    Reader.Open();
    for (int32_t N = 1; N <= 16; ++N) EXPECT_EQ(ValueAt(Reader, N), N + 100);
}

// Blocks moved out to the scratch file come back byte for byte into the
// buffers of other blocks moved out before them, while a block appended into
// such a buffer starts with no byte of what it held.
TEST_F(BlockCache, BlocksReadBackIntoSpareBuffersAreWholeAndAppendedOnesEmpty) {
    const TSpillFloor NoFloor;
    TTestBlockFile& File = FileOf(8, 4);
    const auto PatternOf = [](int32_t N, int32_t I) { return static_cast<uint8_t>(N * 37 + I); };
    const auto Fill = [&](TBVXTableFileBuffer& Block) {
        uint8_t* Bytes = Block.DataStream->Memory;
        for (int32_t I = 4; I < File.GetBlockSize(); ++I)
            Bytes[I] = PatternOf(Block.BlockNumber, I);
        Block.Modified = true;
    };
    File.StartTransaction();
    for (int32_t N = 1; N <= 8; ++N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        Fill(*Block);
        File.ReleaseBlock(Block);
    }
    for (int32_t Round = 0; Round < 3; ++Round) {
        // Appended blocks take spare buffers: they start empty.
        for (int32_t K = 0; K < 4; ++K) {
            TBVXTableFileBuffer* Added = File.AllocateBlock();
            SCOPED_TRACE(Added->BlockNumber);
            const uint8_t* Bytes = Added->DataStream->Memory;
            EXPECT_TRUE(
                std::all_of(Bytes, Bytes + File.GetBlockSize(), [](uint8_t B) { return B == 0; }));
            Fill(*Added);
            File.ReleaseBlock(Added);
        }
        ASSERT_TRUE(File.HasSpilledBlocks());
        // Every block, wherever it is, holds what was written into it.
        for (int32_t N = File.GetBlockCount(); N >= 1; --N) {
            SCOPED_TRACE(N);
            TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
            const uint8_t* Bytes = Block->DataStream->Memory;
            int32_t Wrong = 0;
            for (int32_t I = 4; I < File.GetBlockSize(); ++I)
                if (Bytes[I] != PatternOf(N, I)) ++Wrong;
            EXPECT_EQ(Wrong, 0);
            File.ReleaseBlock(Block);
        }
    }
    File.RollbackTransaction();
    for (int32_t N = 1; N <= 8; ++N) EXPECT_EQ(ValueAt(File, N), N);
}

// Spills out of crowded buckets (a transaction's changed blocks many times
// the capacity, changed in a scattered order): after each spill every bucket
// holds exactly its cached blocks, ascending, each pointing back at it, the
// look-up table agrees, no moved block is found in the cache (the last one
// found included), and every block reads back its value before and after
// the commit.
TEST_F(BlockCache, ASpillTakesItsBatchOutOfCrowdedBuckets) {
    TTestBlockFile& File = FileOf(8, 4);
    const TSpillFloor Floor(int64_t{File.GetBlockSize()} * 40);
    const auto check = [&File] {
        const auto held = AgreeingBuffers(File);
        EXPECT_EQ(static_cast<int32_t>(held.size()), File.BufferCount);
        for (const auto& Bucket : File.Buckets) {
            if (!Bucket) continue;
            for (int32_t I = 0; I < Bucket->Count; ++I) {
                const TBVXTableFileBuffer& Buffer = *Bucket->Buffers[static_cast<size_t>(I)];
                EXPECT_EQ(Buffer.Bucket, Bucket.get());
                EXPECT_FALSE(Buffer.Leaving);
                EXPECT_EQ(Buffer.BlockNumber, Bucket->Numbers[static_cast<size_t>(I)]);
                if (I > 0) {
                    EXPECT_LT(Bucket->Numbers[static_cast<size_t>(I - 1)],
                              Bucket->Numbers[static_cast<size_t>(I)]);
                }
            }
        }
        if (File.LastFound) {
            EXPECT_EQ(held.count(File.LastFound->BlockNumber), 1u);
        }
        for (int32_t N = 1; N <= File.GetBlockCount(); ++N) {
            if (File.IsSpilled(N)) {
                EXPECT_EQ(held.count(N), 0u) << N;
            }
        }
    };
    File.StartTransaction();
    for (int32_t N = 0; N < 200; ++N) {
        TBVXTableFileBuffer* Added = File.AllocateBlock();
        TTestBlockFile::SetValue(*Added, 1000 + Added->BlockNumber);
        File.ReleaseBlock(Added);
    }
    int32_t Spills = 0;
    int32_t Moved = File.HasSpilledBlocks() ? File.Spill->GetCount() : 0;
    uint32_t State = 777;
    for (int32_t Step = 0; Step < 600; ++Step) {
        State = State * 1103515245u + 12345u;
        const int32_t N = static_cast<int32_t>((State >> 8) % 208u) + 1;
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 5000 + N);
        File.ReleaseBlock(Block);
        const int32_t Now = File.HasSpilledBlocks() ? File.Spill->GetCount() : 0;
        if (Now > Moved) {
            ++Spills;
            check();
        }
        Moved = Now;
    }
    EXPECT_GT(Spills, 5);
    std::map<int32_t, int32_t> Expected;
    for (int32_t N = 1; N <= 208; ++N) Expected[N] = N <= 8 ? N : 1000 + N;
    State = 777;
    for (int32_t Step = 0; Step < 600; ++Step) {
        State = State * 1103515245u + 12345u;
        const int32_t N = static_cast<int32_t>((State >> 8) % 208u) + 1;
        Expected[N] = 5000 + N;
    }
    for (const auto& [N, Value] : Expected) ASSERT_EQ(ValueAt(File, N), Value) << N;
    check();
    File.IncrementChangeCounter();
    File.CommitTransaction(true, true);
    TTestBlockFile& Reader = NewFile();
    Reader.Open();
    for (const auto& [N, Value] : Expected) ASSERT_EQ(ValueAt(Reader, N), Value) << N;
}

// A commit that trims a long transaction's blocks to the capacity leaves the
// look-up table holding exactly the buffers that stay: each found again
// without a read, every block freed read back from the disk; a trim of a few
// blocks keeps the table right too.
TEST_F(BlockCache, ATrimOfMostBlocksLeavesTheLookUpTableWithTheRest) {
    TTestBlockFile& File = FileOf(8, 4);
    const auto agree = [&File] {
        auto held = AgreeingBuffers(File);
        EXPECT_EQ(static_cast<int32_t>(held.size()), File.BufferCount);
        return held;
    };
    for (int32_t Added : {60, 3}) {
        SCOPED_TRACE(Added);
        File.StartTransaction();
        for (int32_t N = 0; N < Added; ++N) {
            TBVXTableFileBuffer* Block = File.AllocateBlock();
            TTestBlockFile::SetValue(*Block, 1000 + Block->BlockNumber);
            File.ReleaseBlock(Block);
        }
        File.IncrementChangeCounter();
        File.CommitTransaction(false, true);
        EXPECT_LE(File.BufferCount, 4);
        const auto held = agree();
        const int64_t Misses = File.Misses;
        for (const auto& [Number, Buffer] : held) {
            TBVXTableFileBuffer* Block = File.GetBlock(Number, false, 0, 0);
            EXPECT_EQ(Block, Buffer);
            File.ReleaseBlock(Block);
        }
        EXPECT_EQ(File.Misses, Misses);
        for (int32_t N = 9; N <= File.GetBlockCount(); ++N) ASSERT_EQ(ValueAt(File, N), 1000 + N);
        agree();
    }
}

// The scratch file's table of blocks held, which starts at the lowest block
// it holds: blocks far beyond the first, then lower ones in descending
// batches and a batch reaching lower still, each found in its own slot; the
// forgotten ones free their slots for the next, and the listings agree.
TEST_F(BlockCache, ScratchBlocksFarBeyondTheFirstAndBelowThemKeepTheirSlots) {
    constexpr int32_t kSize = 16;
    TBVXScratchBlocks Scratch(kSize);
    ASSERT_EQ(Scratch.Open(Folder.Path), 0);
    std::map<int32_t, uint8_t> Held;  // block -> the byte its image repeats
    auto Put = [&](const std::vector<int32_t>& Numbers) {
        std::vector<uint8_t> Bytes;
        for (int32_t N : Numbers) {
            const auto Mark = static_cast<uint8_t>(N * 7 + 3);
            Bytes.insert(Bytes.end(), kSize, Mark);
            Held[N] = Mark;
        }
        ASSERT_EQ(Scratch.Write(Numbers, Bytes.data()), 0);
    };
    auto Agree = [&] {
        ASSERT_EQ(Scratch.GetCount(), static_cast<int32_t>(Held.size()));
        std::vector<int32_t> Expected;
        for (const auto& [N, Mark] : Held) {
            Expected.push_back(N);
            ASSERT_TRUE(Scratch.Holds(N)) << N;
            uint8_t Read[kSize] = {};
            ASSERT_EQ(Scratch.ReadSlots(Scratch.GetSlot(N), 1, Read), 0);
            for (uint8_t Byte : Read) ASSERT_EQ(Byte, Mark) << N;
        }
        EXPECT_EQ(Scratch.GetNumbers(std::numeric_limits<int32_t>::max()), Expected);
        std::vector<int32_t> Walked;
        for (int32_t N = Scratch.NextHeld(0); N != 0; N = Scratch.NextHeld(N)) Walked.push_back(N);
        EXPECT_EQ(Walked, Expected);
        for (int32_t N : {1, 999999, 1000101, 2000000}) EXPECT_FALSE(Scratch.Holds(N)) << N;
    };
    Put({1000000, 1000001, 1000002, 1000100});
    Agree();
    Put({999990, 999980, 999970});
    Put({999960, 999950});
    Put({500000, 1000050});
    Agree();
    EXPECT_EQ(Scratch.GetNumbers(999990),
              (std::vector<int32_t>{500000, 999950, 999960, 999970, 999980, 999990}));
    EXPECT_TRUE(Scratch.GetNumbers(499999).empty());
    Scratch.Forget(999970);
    Held.erase(999970);
    Scratch.ForgetFrom(1000050);
    Held.erase(1000050);
    Held.erase(1000100);
    Agree();
    Put({7, 1000200});
    Agree();
}

// A transaction that appends moves its blocks out in ascending batches: the
// table of held blocks stays small however many there are, grows only where
// a block is read back or dropped, and every block keeps its slot.
TEST_F(BlockCache, ScratchBlocksMovedOutInOrderKeepASmallTable) {
    constexpr int32_t kSize = 8;
    constexpr int32_t kBatch = 250;
    constexpr int32_t kBlocks = 200000;
    // A twentieth of a slot number per block.
    constexpr size_t kSmall = kBlocks * sizeof(int32_t) / 20;
    TBVXScratchBlocks Scratch(kSize);
    ASSERT_EQ(Scratch.Open(Folder.Path), 0);
    auto MarkOf = [](int32_t N) { return static_cast<uint8_t>(N * 13 + 5); };
    std::vector<uint8_t> Bytes;
    std::vector<int32_t> Numbers;
    for (int32_t First = 1; First <= kBlocks; First += kBatch) {
        Numbers.clear();
        Bytes.clear();
        for (int32_t N = First; N < First + kBatch; ++N) {
            Numbers.push_back(N);
            Bytes.insert(Bytes.end(), kSize, MarkOf(N));
        }
        ASSERT_EQ(Scratch.Write(Numbers, Bytes.data()), 0);
    }
    EXPECT_EQ(Scratch.GetCount(), kBlocks);
    EXPECT_LT(Scratch.GetTableBytes(), kSmall);
    auto ReadsAsItsOwn = [&](int32_t N) {
        uint8_t Read[kSize] = {};
        if (!Scratch.Holds(N) || Scratch.ReadSlots(Scratch.GetSlot(N), 1, Read) != 0) return false;
        return std::all_of(std::begin(Read), std::end(Read),
                           [&](uint8_t Byte) { return Byte == MarkOf(N); });
    };
    for (int32_t N : {1, 2, 777, 100000, kBlocks}) EXPECT_TRUE(ReadsAsItsOwn(N)) << N;
    EXPECT_FALSE(Scratch.Holds(kBlocks + 1));
    EXPECT_EQ(Scratch.NextHeld(0), 1);
    EXPECT_EQ(Scratch.NextHeld(99999), 100000);
    EXPECT_EQ(Scratch.NextHeld(kBlocks), 0);

    // A block read back splits the run; the next block moved out takes its
    // slot; the tail dropped from inside a run leaves the part below it.
    Scratch.Forget(100000);
    EXPECT_FALSE(Scratch.Holds(100000));
    for (int32_t N : {99999, 100001}) EXPECT_TRUE(ReadsAsItsOwn(N)) << N;
    EXPECT_EQ(Scratch.NextHeld(99999), 100001);
    const int32_t Fresh = kBlocks + 1;
    Bytes.assign(kSize, MarkOf(Fresh));
    ASSERT_EQ(Scratch.Write({Fresh}, Bytes.data()), 0);
    EXPECT_EQ(Scratch.GetSlot(Fresh), 99999);
    EXPECT_TRUE(ReadsAsItsOwn(Fresh));
    Scratch.ForgetFrom(150001);
    EXPECT_EQ(Scratch.GetCount(), 150000 - 1);
    EXPECT_FALSE(Scratch.Holds(150001));
    EXPECT_FALSE(Scratch.Holds(Fresh));
    for (int32_t N : {1, 99999, 100001, 150000}) EXPECT_TRUE(ReadsAsItsOwn(N)) << N;
    const std::vector<int32_t> Listed = Scratch.GetNumbers(std::numeric_limits<int32_t>::max());
    ASSERT_EQ(Listed.size(), 150000u - 1);
    EXPECT_EQ(Listed[99998], 99999);
    EXPECT_EQ(Listed[99999], 100001);
    EXPECT_EQ(Listed.back(), 150000);
    Scratch.Forget(50000);
    for (int32_t N : {49999, 50001}) EXPECT_TRUE(ReadsAsItsOwn(N)) << N;
    EXPECT_LT(Scratch.GetTableBytes(), kSmall);

    // Blocks moved out in no order hold a slot number each at most.
    TBVXScratchBlocks Scattered(kSize);
    ASSERT_EQ(Scattered.Open(Folder.Path), 0);
    constexpr int32_t kScattered = 20000;
    Numbers.clear();
    Bytes.clear();
    for (int32_t I = 0; I < kScattered; ++I) {
        const int32_t N = 1 + static_cast<int32_t>((int64_t{I} * 7919) % kScattered);
        Numbers.push_back(N);
        Bytes.insert(Bytes.end(), kSize, MarkOf(N));
    }
    ASSERT_EQ(Scattered.Write(Numbers, Bytes.data()), 0);
    EXPECT_LE(Scattered.GetTableBytes(), (kScattered + 1024) * sizeof(int32_t));
    for (int32_t N : {1, 7920, 12345, kScattered}) {
        uint8_t Read[kSize] = {};
        ASSERT_TRUE(Scattered.Holds(N)) << N;
        ASSERT_EQ(Scattered.ReadSlots(Scattered.GetSlot(N), 1, Read), 0);
        EXPECT_EQ(Read[0], MarkOf(N)) << N;
    }
    EXPECT_EQ(Scattered.GetNumbers(5).size(), 5u);

    // A block read back between two batches: its slot waits until free
    // slots can take a whole batch, so the next batch lies in neighbouring
    // slots and keeps a small table.
    const int32_t Freed = Scattered.GetSlot(7920);
    Scattered.Forget(7920);
    Numbers.clear();
    Bytes.clear();
    for (int32_t N = 30001; N <= 30000 + 2048; ++N) {
        Numbers.push_back(N);
        Bytes.insert(Bytes.end(), kSize, MarkOf(N));
    }
    const size_t Before = Scattered.GetTableBytes();
    ASSERT_EQ(Scattered.Write(Numbers, Bytes.data()), 0);
    EXPECT_EQ(Scattered.GetSlot(30000 + 2048) - Scattered.GetSlot(30001), 2047);
    // Two chunks of slot numbers at most: the ends of the batch.
    EXPECT_LE(Scattered.GetTableBytes(), Before + 2 * 1024 * sizeof(int32_t));
    Bytes.assign(kSize, MarkOf(40000));
    ASSERT_EQ(Scattered.Write({40000}, Bytes.data()), 0);
    EXPECT_EQ(Scattered.GetSlot(40000), Freed) << "a free slot takes a batch it can hold";
}

// A second table manager of the same table in this process, with its own file.
class BlockCacheSharing : public BlockCache {
  protected:
    BlockCacheSharing()
        : Other(*Session, Database, Table, Engine->OSFileManager.get(), Folder.Path) {}
    TTestTableManager Other;
};

TEST_F(BlockCacheSharing, ImmediateModeDropsBlocksAnotherManagerChanged) {
    TTestBlockFile& Mine = FileOf(4);
    Manager->ChangeCheck = [&] { return Mine.CheckChangeCounter(); };
    EXPECT_EQ(ValueAt(Mine, 1), 1);
    TTestBlockFile& Theirs = NewFile(16, 64, &Other);
    Theirs.Open();
    TBVXTableFileBuffer* Block = Theirs.GetBlock(1, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 11);
    Theirs.ReleaseBlock(Block);
    Theirs.WriteHeader(false);
    EXPECT_EQ(ValueAt(Mine, 1), 1);  // still cached
    Mine.BeginAccess();
    EXPECT_EQ(Mine.BufferCount, 0);
    EXPECT_EQ(ValueAt(Mine, 1), 11);
}

TEST_F(BlockCacheSharing, AChangeByAnotherManagerIsARetry) {
    TTestBlockFile& Mine = FileOf(4);
    Manager->ChangeCheck = [&] { return Mine.CheckChangeCounter(); };
    EXPECT_EQ(ValueAt(Mine, 1), 1);
    TTestBlockFile& Theirs = NewFile(16, 64, &Other);
    Theirs.Open();
    AppendBlocks(Theirs, 1, 50);
    bool Retry = false;
    EXPECT_EQ(Mine.GetBlockEx(2, false, Retry, 0, 0), nullptr);
    EXPECT_TRUE(Retry);
    EXPECT_EQ(Mine.BufferCount, 0);
    EXPECT_EQ(Mine.GetBlockCount(), 5);
    TBVXTableFileBuffer* Block = Mine.GetBlockEx(5, false, Retry, 0, 0);
    ASSERT_NE(Block, nullptr);
    EXPECT_FALSE(Retry);
    EXPECT_EQ(TTestBlockFile::ValueOf(*Block), 50);
    Mine.ReleaseBlock(Block);
}

TEST_F(BlockCache, AChangeByAForkedProcessIsARetry) {
    TTestBlockFile& Mine = FileOf(4);
    Manager->ChangeCheck = [&] { return Mine.CheckChangeCounter(); };
    EXPECT_EQ(ValueAt(Mine, 1), 1);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        int Status = 1;
        try {
            TTestBlockFile Theirs(Manager.get());
            Theirs.InitHeader();
            Theirs.Open();
            TBVXTableFileBuffer* Block = Theirs.GetBlock(3, false, 0, 0);
            TTestBlockFile::SetValue(*Block, 33);
            Theirs.ReleaseBlock(Block);
            Theirs.WriteHeader(true);
            Theirs.Close();
            Status = 0;
        } catch (...) {
        }
        _exit(Status);
    }
    int Status = -1;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    ASSERT_EQ(WEXITSTATUS(Status), 0);
    bool Retry = false;
    EXPECT_EQ(Mine.GetBlockEx(3, false, Retry, 0, 0), nullptr);
    EXPECT_TRUE(Retry);
    EXPECT_EQ(ValueAt(Mine, 3), 33);
    EXPECT_EQ(ValueAt(Mine, 1), 1);
}

}  // namespace
}  // namespace blockcache_test
}  // namespace dbengine
