// The BLOB file on disk: block bytes, values read back after reopening,
// chain reuse, values of other row versions, damaged files and verification.
#include "dbengine/storage/blobfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/blobchain.h"
#include "dbengine/storage/tests/blob_memory_source.h"
#include "dbengine/storage/tests/storage_fixture.h"

namespace dbengine {
namespace blobfile_test {
namespace {

using testing::kBlockSize;
using testing::kFirst;
using testing::kNext;
using testing::RaisedBy;
using testing::TRaised;
using testing::Value;

// Fixture that works on one BLOB file from two sides: through a manager, and as raw bytes on disk.
// Tests that patch bytes do so after the writing manager has closed and then open a new one, so
// the damaged bytes are read from disk rather than hidden behind blocks still cached.
class BlobFile : public testing::StorageTest {
  public:
    BlobFile() {
        // The stopping test expects a percentage for every chain visited, which would not hold if
        // progress were held back by elapsed time.
        Session->SetProgressTimeInterval(0);
        // Small blocks let short values span several: 17 of 64 bytes are header in a first block
        // and 9 in a continuation, leaving 47 and 55 for data, so 157 bytes fill exactly three
        // blocks.
        Table.BlobBlockSize = kBlockSize;
    }

    // Each call builds a new manager with an empty cache. In "File = Open()" the new manager opens
    // the file before the old object is destroyed, so a test that wants to see the old one's
    // changes on disk has to close it first.
    std::unique_ptr<TBVXBlobManager> Open() {
        auto File = std::make_unique<TBVXBlobManager>(Manager.get());
        File->InitHeader();
        File->Open();
        return File;
    }
    std::string FileName() const { return Folder.Path + "Orders.BVXBlb"; }
    std::string FileBytes() const { return testing::DiskText(FileName()); }
    // Block numbers start at 1, so block 3 lies at 4096 + 2 * 64 = 4224. This holds for ordinary
    // tables; data of a system table starts at 1024, and the test for those works out its own
    // offset.
    int64_t BlockOffset(int32_t N) const { return BVX_BLOB_DATA_START + (N - 1) * kBlockSize; }
    void Patch(int64_t Offset, const std::string& Data) {
        testing::PatchDisk(FileName(), Offset, Data);
    }
    void PatchInt(int64_t Offset, int32_t V) { testing::PatchDiskInt(FileName(), Offset, V); }
    // Field offsets within block N.
    int64_t LinkAt(int32_t N) const { return BlockOffset(N); }
    // Meaningful for a first block alone: the total size follows the link (4 bytes), the type (1)
    // and the row version (4). A continuation has data at this offset.
    int64_t TotalAt(int32_t N) const { return BlockOffset(N) + 9; }
    // The used count comes after the total size in a first block, but directly after the type in a
    // continuation, which stores neither row version nor total size. The caller must say which
    // kind block N is.
    int64_t UsedAt(int32_t N, bool First) const { return BlockOffset(N) + (First ? 13 : 5); }

    // Passing 0 as FirstBlock starts a new chain; WriteBlob takes the parameter by reference and
    // puts the new chain's first block number there, which is then returned. WriteHeader follows
    // so that the changed blocks reach the file before a test looks at its size or at the write
    // counters.
    int32_t Write(TBVXBlobManager& File, int32_t RowVersion, int32_t FirstBlock,
                  const std::string& V) {
        TBVXMemoryStream Stream;
        Stream.Write(V.data(), static_cast<int32_t>(V.size()));
        File.WriteBlob(RowVersion, FirstBlock, Stream);
        File.WriteHeader(false);
        return FirstBlock;
    }
    std::string Read(TBVXBlobManager& File, int32_t RowVersion, int32_t FirstBlock) {
        TBVXMemoryStream Stream;
        File.ReadBlob(RowVersion, FirstBlock, Stream);
        return std::string(reinterpret_cast<const char*>(Stream.Memory), Stream.Size());
    }
    std::string Verification(const std::string& Detail, bool Repair) const {
        return testing::VerificationLine(FileName(), Detail, Repair);
    }
};

TEST_F(BlobFile, FilesAndBlocksAreMadeThroughTheirClasses) {
    const auto& FileClass = TBVXBlobManager::ClassType();
    EXPECT_EQ(FileClass.ClassName(), "TBVXBlobManager");
    EXPECT_TRUE(FileClass.InheritsFrom(&TBVXTableFileManager::ClassType()));
    std::unique_ptr<TBVXTableFileManager> File = FileClass.Create(Manager.get());
    ASSERT_NE(dynamic_cast<TBVXBlobManager*>(File.get()), nullptr);
    const auto& BlockClass = TBVXBlobBlock::ClassType();
    EXPECT_EQ(BlockClass.ClassName(), "TBVXBlobBlock");
    EXPECT_TRUE(BlockClass.InheritsFrom(&TBVXTableFileBuffer::ClassType()));
    std::unique_ptr<TBVXTableFileBuffer> Block = File->CreateBuffer();
    auto* Blob = dynamic_cast<TBVXBlobBlock*>(Block.get());
    ASSERT_NE(Blob, nullptr);
    EXPECT_EQ(Blob->BlobFile, File.get());
    EXPECT_EQ(Blob->DataStream->Size(), kBlockSize);
}

TEST_F(BlobFile, KindSizesFollowTheTable) {
    TBVXBlobManager File(Manager.get());
    EXPECT_EQ(File.GetHeaderSize(), 56);
    EXPECT_EQ(File.GetDataStart(), 4096);
    EXPECT_EQ(File.GetBlockSize(), kBlockSize);
    EXPECT_EQ(File.GetBufferSize(), kBlockSize);
    std::string Noun, Ext;
    File.GetBlockNoun(Noun);
    File.GetFileExtension(Ext);
    EXPECT_EQ(Noun, "BLOB block");
    EXPECT_EQ(Ext, ".BVXBlb");
    struct Case {
        int32_t MaxBuffer;
        int32_t BlockSize;
        int32_t Buffers;
    };
    // The count is the buffer size divided by the block size, but not below 128: 32768 / 64 = 512
    // and 1048576 / 4096 = 256, while 32768 / 512 = 64 is raised to 128.
    for (const Case& c : {Case{32768, 64, 512}, Case{32768, 512, 128}, Case{1048576, 4096, 256}}) {
        Table.MaxBlobBufferSize = c.MaxBuffer;
        Table.BlobBlockSize = c.BlockSize;
        EXPECT_EQ(File.GetBufferCount(), c.Buffers);
    }
    Table.System = true;
    EXPECT_EQ(File.GetDataStart(), 1024);
}

// A setter given the value already held must leave Modified false. The rewrite test depends on
// this kind of comparison, since a block marked without a change would be written for nothing.
TEST_F(BlobFile, BlocksResetAssignCompareAndMarkTheirChanges) {
    TBVXBlobManager File(Manager.get());
    TBVXBlobBlock A(&File);
    A.Reset();
    EXPECT_EQ(A.BlockType(), BLOB_FIRST_BLOCK);
    EXPECT_EQ(A.GetHeaderLength(), 17);
    struct Case {
        const char* Name;
        std::function<void(TBVXBlobBlock&)> Set;
    };
    const Case kCases[] = {
        {"type", [](TBVXBlobBlock& B) { B.SetBlockType(BLOB_NEXT_BLOCK); }},
        {"row version", [](TBVXBlobBlock& B) { B.SetRowVersion(8); }},
        {"total size", [](TBVXBlobBlock& B) { B.SetTotalSize(900); }},
        {"used", [](TBVXBlobBlock& B) { B.SetUsed(40); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXBlobBlock B(&File);
        B.Reset();
        B.SetBlockType(BLOB_FIRST_BLOCK);  // unchanged: still clean
        B.SetUsed(0);
        EXPECT_FALSE(B.Modified);
        EXPECT_TRUE(B.SameHeader(A));
        c.Set(B);
        EXPECT_TRUE(B.Modified);
        EXPECT_FALSE(B.SameHeader(A));
        TBVXBlobBlock Copy(&File);
        // In the "type" case the header length copied is that of a continuation, so Assign has to
        // carry over the type and not just the counts.
        Copy.Assign(B);
        EXPECT_TRUE(Copy.SameHeader(B));
        EXPECT_EQ(Copy.GetHeaderLength(), B.GetHeaderLength());
        B.Reset();
        EXPECT_TRUE(B.SameHeader(A));
        EXPECT_FALSE(B.Modified);
    }
}

TEST_F(BlobFile, BlocksAreStoredAsTheLayoutSays) {
    auto File = Open();
    // Opening a new file writes its 56-byte header and nothing up to the data start; the file
    // reaches 4096 bytes only once a block is written.
    EXPECT_EQ(FileBytes().size(), 56u);
    EXPECT_EQ(Write(*File, 7, 0, "abc"), 1);
    // 49 bytes do not fit the 47 of a first block, so this value takes blocks 2 and 3, with 2
    // bytes in the latter.
    EXPECT_EQ(Write(*File, 9, 0, Value(kFirst + 2, 'A')), 2);
    File->Close();
    const std::string Disk = FileBytes();
    ASSERT_EQ(Disk.size(), static_cast<size_t>(BVX_BLOB_DATA_START + 3 * kBlockSize));
    const std::string First = Disk.substr(BlockOffset(1), kBlockSize);
    // In order: link 0 (end of chain), type 1, row version 7, total size 3 and used 3, numbers
    // stored low byte first. The rest of the block must be zeros.
    EXPECT_EQ(First, testing::ByteText({0, 0, 0, 0, 1, 7, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}) +
                         "abc" + std::string(kBlockSize - 20, '\0'));
    const std::string Second = Disk.substr(BlockOffset(2), 17);
    // Link 3 leads to the continuation. The total of 49 covers the whole chain, while the used
    // count of 47 covers this block alone.
    EXPECT_EQ(Second,
              testing::ByteText({3, 0, 0, 0, 1, 9, 0, 0, 0, kFirst + 2, 0, 0, 0, kFirst, 0, 0, 0}));
    EXPECT_EQ(Disk.substr(BlockOffset(2) + 17, kFirst), Value(kFirst, 'A'));
    const std::string Third = Disk.substr(BlockOffset(3), kBlockSize);
    // A continuation has type 0 and goes straight from the type to its used count, here 2, so its
    // data starts at byte 9.
    EXPECT_EQ(Third, testing::ByteText({0, 0, 0, 0, 0, 2, 0, 0, 0}) +
                         Value(kFirst + 2, 'A').substr(kFirst) +
                         std::string(kBlockSize - 11, '\0'));
}

TEST_F(BlobFile, ValuesRoundTripAtSizesAroundTheBlockSizeAfterReopening) {
    // The sizes step across both block limits: 46, 47, 48 around one full block and 101, 102, 103
    // around two. The last two make long chains.
    const int32_t kSizes[] = {0,
                              1,
                              kFirst - 1,
                              kFirst,
                              kFirst + 1,
                              kFirst + kNext - 1,
                              kFirst + kNext,
                              kFirst + kNext + 1,
                              65536,
                              300000};
    const int32_t Count = static_cast<int32_t>(std::size(kSizes));
    std::vector<int32_t> Firsts;
    {
        auto File = Open();
        for (int32_t i = 0; i < Count; ++i)
            Firsts.push_back(Write(*File, i + 1, 0, Value(kSizes[i], static_cast<char>('a' + i))));
        File->Close();
    }
    auto File = Open();
    for (int32_t i = 0; i < Count; ++i) {
        SCOPED_TRACE(kSizes[i]);
        EXPECT_EQ(Read(*File, i + 1, Firsts[i]), Value(kSizes[i], static_cast<char>('a' + i)));
    }
}

TEST_F(BlobFile, EncryptedAndSystemTablesRoundTripTheirValues) {
    struct Case {
        bool Encrypted;
        bool System;
        int32_t DataStart;
    };
    for (const Case& c :
         {Case{true, false, 4096}, Case{false, true, 1024}, Case{true, true, 1024}}) {
        SCOPED_TRACE(std::to_string(c.Encrypted) + " " + std::to_string(c.System));
        // The flags change how the file is laid out and stored, so a file left by the previous
        // case could not be opened under the new ones.
        std::filesystem::remove(FileName());
        Table.Encrypted = c.Encrypted;
        Table.System = c.System;
        const std::string V = Value(kFirst + kNext + 9, 'e');
        {
            auto File = Open();
            EXPECT_EQ(Write(*File, 3, 0, V), 1);
            File->Close();
        }
        const std::string Disk = FileBytes();
        ASSERT_EQ(Disk.size(), static_cast<size_t>(c.DataStart + 3 * kBlockSize));
        // Compares the first data bytes on disk, just past the 17-byte block header, with the
        // value: they must match exactly when the table is not encrypted.
        const bool Plain = Disk.substr(c.DataStart + BLOB_FIRST_HEADER_LENGTH, 8) == V.substr(0, 8);
        EXPECT_EQ(Plain, !c.Encrypted);
        auto File = Open();
        EXPECT_EQ(Read(*File, 3, 1), V);
    }
}

// A first block records the row version that wrote it. A reader holding another version gets an
// empty value, not an error.
TEST_F(BlobFile, ValueReadThroughRowOfAnotherVersionIsEmpty) {
    auto File = Open();
    const int32_t First = Write(*File, 4, 0, Value(200));
    EXPECT_EQ(Read(*File, 5, First), "");
    EXPECT_EQ(Read(*File, 4, First), Value(200));
    // A first block number past the end of the file also reads as empty, unlike a bad link further
    // along a chain, which raises an error.
    EXPECT_EQ(Read(*File, 4, First + 100), "");
}

TEST_F(BlobFile, ShrinkingKeepsTheChainAndGrowingReusesItBeforeAppending) {
    auto File = Open();
    // 47 + 3 * 55 = 212 bytes, four full blocks. The shrink to 5 bytes needs one of them, yet the
    // other three must stay linked, or growing back would lengthen the file.
    const int32_t First = Write(*File, 1, 0, Value(kFirst + 3 * kNext));
    const int64_t Full = static_cast<int64_t>(FileBytes().size());
    EXPECT_EQ(Write(*File, 2, First, Value(5, 'k')), First);
    EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), Full);
    EXPECT_EQ(Read(*File, 2, First), Value(5, 'k'));
    EXPECT_EQ(Write(*File, 3, First, Value(kFirst + 3 * kNext, 'q')), First);
    EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), Full);
    // One block more than the chain has: the four are reused and a single one is appended, hence
    // growth of exactly 64 bytes.
    EXPECT_EQ(Write(*File, 3, First, Value(kFirst + 4 * kNext, 'r')), First);
    EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), Full + kBlockSize);
    File->Close();
    File = Open();
    EXPECT_EQ(Read(*File, 3, First), Value(kFirst + 4 * kNext, 'r'));
}

TEST_F(BlobFile, RewritesInsideTransactionsRollBackOrCommitWhole) {
    auto File = Open();
    const std::string Old = Value(kFirst + kNext, 'o');
    const std::string New = Value(kFirst + 6 * kNext, 'n');
    const int32_t First = Write(*File, 1, 0, Old);
    const int32_t Blocks = File->GetBlockCount();

    File->StartTransaction();
    TBVXMemoryStream Stream;
    Stream.Write(New.data(), static_cast<int32_t>(New.size()));
    int32_t Chain = First;
    File->WriteBlob(2, Chain, Stream);
    // Reads inside the transaction see its own uncommitted blocks.
    EXPECT_EQ(Read(*File, 2, First), New);
    File->RollbackTransaction();
    EXPECT_EQ(File->GetBlockCount(), Blocks);
    EXPECT_EQ(Read(*File, 1, First), Old);
    // The rollback also restored the row version in the first block, so version 2 finds nothing
    // again.
    EXPECT_EQ(Read(*File, 2, First), "");

    File->StartTransaction();
    // The same stream is written a second time without being rewound, so WriteBlob must take the
    // value from its start whatever the position.
    File->WriteBlob(2, Chain, Stream);
    File->CommitTransaction(true, true);
    File->Close();
    File = Open();
    // The old value fills 2 blocks (102 bytes) and the new one 7 (377 bytes), so the commit adds
    // 5.
    EXPECT_EQ(File->GetBlockCount(), Blocks + 5);
    EXPECT_EQ(Read(*File, 2, First), New);
}

// A value written over its own chain writes the blocks whose bytes change
// and no other: the same value writes nothing, a changed byte one block.
TEST_F(BlobFile, RewritingAChainWritesOnlyTheBlocksThatChange) {
    const int32_t Long = kFirst + 4 * kNext;
    auto Changed = [](std::string V, int32_t At) {
        V[At] = static_cast<char>(V[At] + 1);
        return V;
    };
    struct Case {
        const char* Name;
        std::string Old;
        std::string New;
        int32_t Blocks;           // blocks written by the rewrite
        bool NewVersion = false;  // rewritten by a row of the next version
    };
    // A block counts when its header or data changes. Shrinking five blocks to 103 bytes changes
    // the first (total size) and the third (used count 1) but not the second, so 2. Growing from
    // 102 to 212 bytes changes the first (total size) and the second (link) and adds two, so 4. A
    // new row version touches only the first block.
    const Case Cases[] = {
        {"same value", Value(Long), Value(Long), 0},
        {"empty over empty", "", "", 0},
        {"one byte in the third block", Value(Long), Changed(Value(Long), kFirst + kNext + 7), 1},
        {"one byte in the first block", Value(Long), Changed(Value(Long), 0), 1},
        {"other row version", Value(Long), Value(Long), 1, true},
        {"shrunk to a prefix", Value(Long), Value(Long).substr(0, kFirst + kNext + 1), 2},
        {"shrunk to nothing", Value(Long), "", 1},
        {"grown past its end", Value(kFirst + kNext), Value(kFirst + 3 * kNext), 4},
        {"every byte", Value(Long, 'a'), Value(Long, 'b'), 5},
    };
    int32_t RowVersion = 1;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(FileName());
        auto File = Open();
        const int32_t First = Write(*File, RowVersion, 0, c.Old);
        const int32_t Version = c.NewVersion ? RowVersion + 1 : RowVersion;
        const int64_t Before = File->BytesWritten;
        EXPECT_EQ(Write(*File, Version, First, c.New), First);
        // BytesWritten leaves out the file header, which is why the difference is an exact
        // multiple of the block size.
        EXPECT_EQ(File->BytesWritten - Before, int64_t{c.Blocks} * kBlockSize);
        EXPECT_EQ(Read(*File, Version, First), c.New);
        File->Close();
        File = Open();
        // Read from disk by a new manager: a block wrongly skipped by the rewrite would show its
        // old bytes here, though the cache had the right ones.
        EXPECT_EQ(Read(*File, Version, First), c.New);
        ++RowVersion;
    }
}

// Blocks that a rewrite in a transaction leaves alone and those it changes
// go back together: a rollback reads the old value, in the cache and on disk.
TEST_F(BlobFile, PartlyChangedValuesInsideTransactionsRollBackWhole) {
    const std::string Old = Value(kFirst + 5 * kNext, 'o');
    // Against six old blocks, the new values shrink to four, change the last two, grow to eight,
    // and change nothing.
    for (const std::string& New : {Old.substr(0, kFirst + 2 * kNext + 3),
                                   Old.substr(0, kFirst + 3 * kNext) + Value(kNext + 9, 'x'),
                                   Old + Value(2 * kNext, 'y'), Old}) {
        SCOPED_TRACE(New.size());
        std::filesystem::remove(FileName());
        auto File = Open();
        const int32_t First = Write(*File, 1, 0, Old);
        const int32_t Blocks = File->GetBlockCount();
        TBVXMemoryStream Stream;
        Stream.Write(New.data(), static_cast<int32_t>(New.size()));
        // The rollback goes first because the commit pass starts from the same file and needs the
        // old value back in it.
        for (const bool Commit : {false, true}) {
            File->StartTransaction();
            int32_t Chain = First;
            File->WriteBlob(1, Chain, Stream);
            EXPECT_EQ(Chain, First);
            EXPECT_EQ(Read(*File, 1, First), New);
            if (Commit)
                File->CommitTransaction(true, true);
            else
                File->RollbackTransaction();
            const std::string& Expected = Commit ? New : Old;
            EXPECT_EQ(Read(*File, 1, First), Expected);
            if (!Commit) {
                EXPECT_EQ(File->GetBlockCount(), Blocks);
            }
            File->Close();
            File = Open();
            EXPECT_EQ(Read(*File, 1, First), Expected);
        }
    }
}

TEST_F(BlobFile, ReadStartsOverWhenTheFileChangedUnderIt) {
    auto File = Open();
    Write(*File, 1, 0, Value(kFirst + 2 * kNext));
    File->Close();
    File = Open();
    int32_t Checks = 0;
    // Reports a change once, on the second check, when the read has already begun. The value must
    // still come out whole, with no part kept from the first attempt; the third check belongs to
    // the new start.
    Manager->ChangeCheck = [&] { return ++Checks == 2; };
    EXPECT_EQ(Read(*File, 1, 1), Value(kFirst + 2 * kNext));
    EXPECT_GE(Checks, 3);
}

TEST_F(BlobFile, DamagedFilesRaiseCorruptWithoutLoopingOrHugeAllocations) {
    struct Case {
        const char* Name;
        std::function<void(BlobFile&)> Damage;
        std::string Detail;
    };
    const std::string Missing = "Cannot find BLOB block during retrieval from cache";
    // Each case damages a value of 157 bytes in blocks 1 to 3. A total of 212 calls for a fourth
    // block the chain lacks, link 4 points past the last block, and a used count of 100 exceeds
    // the 55 a continuation can hold.
    const Case kCases[] = {
        {"chain that loops",
         [](BlobFile& T) {
             // Within what three blocks can hold, beyond what the chain holds.
             T.PatchInt(T.LinkAt(3), 2);
             T.PatchInt(T.TotalAt(1), kFirst + 2 * kNext + 3);
         },
         Missing},
        {"used count beyond its block", [](BlobFile& T) { T.PatchInt(T.UsedAt(2, false), 100); },
         "Invalid BLOB block 2 size (100)"},
        {"total size its chain does not hold",
         [](BlobFile& T) { T.PatchInt(T.TotalAt(1), kFirst + 3 * kNext); }, Missing},
        {"total size beyond the file", [](BlobFile& T) { T.PatchInt(T.TotalAt(1), 0x7FFFFFF0); },
         Missing},
        {"link beyond the file", [](BlobFile& T) { T.PatchInt(T.LinkAt(2), 4); }, Missing},
        {"continuation of a first-block type",
         [](BlobFile& T) { T.Patch(T.LinkAt(2) + 4, "\x01"); }, "Invalid BLOB block type found"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        {
            std::filesystem::remove(FileName());
            auto File = Open();
            Write(*File, 1, 0, Value(kFirst + 2 * kNext));
            File->Close();
        }
        c.Damage(*this);
        auto File = Open();
        EXPECT_EQ(RaisedBy([&] { Read(*File, 1, 1); }),
                  (TRaised{601, "The table Orders is corrupt (" + c.Detail + ")"}));
    }
}

TEST_F(BlobFile, HeaderCountingBlocksTheFileLacksCostsNoMoreThanTheChainThere) {
    {
        auto File = Open();
        Write(*File, 1, 0, Value(kFirst + 2 * kNext));
        File->Close();
    }
    // Raising the next block number makes the header claim enough blocks for the huge total size
    // patched in below, so comparing the two cannot stop the read. The file itself ends at 4096 +
    // 3 * 64 = 4288, leaving 128 bytes from block 2 on.
    PatchInt(BVX_HEADER_NEXT_BLOCK, 0x29000007);
    PatchInt(TotalAt(1), 0x7F000000);
    auto File = Open();
    TBVXMemoryStream Stream;
    // The read-ahead after the first block asks for blocks the file lacks.
    EXPECT_EQ(RaisedBy([&] { File->ReadBlob(1, 1, Stream); }),
              (TRaised{601,
                       "The table Orders is corrupt (Error reading BLOB blocks into cache - Size: "
                       "4288 Offset: 4160 Requested: 8192 Actual: 128)"}));
    // Memory must grow with the data actually read, not be set aside from the total size the block
    // states.
    EXPECT_LE(Stream.Capacity(), BLOB_READ_RESERVE);
}

TEST_F(BlobFile, HeaderWithNextBlockNumberBelowOneHoldsNoValues) {
    {
        auto File = Open();
        Write(*File, 1, 0, Value(kFirst + 2 * kNext));
        File->Close();
    }
    // The block count is the next number less one, which here no longer fits 32 bits: the log must
    // show -2147483649, while GetBlockCount answers 0 and block 1 counts as outside the file.
    PatchInt(BVX_HEADER_NEXT_BLOCK, INT32_MIN);
    auto File = Open();
    EXPECT_EQ(File->GetBlockCount(), 0);
    EXPECT_EQ(Read(*File, 1, 1), "");
    bool Repaired = false;
    // The result tells that verification ran to its end, not that the file was sound; findings
    // show in the second argument and the log.
    EXPECT_TRUE(File->Verify(Repaired, false));
    EXPECT_EQ(Session->LogMessages,
              (std::vector<std::string>{
                  Verification("Invalid total BLOB block count (-2147483649)", false),
                  // An empty free list is not below such a next block number.
                  Verification("Invalid free BLOB block list pointer (0)", false)}));
}

TEST_F(BlobFile, VerificationReportsTheFindingsToTheSessionAndRepairsThem) {
    {
        auto File = Open();
        Write(*File, 1, 0, Value(kFirst + 2 * kNext));
        Write(*File, 1, 0, Value(3));
        File->Close();
    }
    // Block 3 now leads back to the start of its own chain, and block 4 claims 64 used bytes where
    // a first block holds 47.
    PatchInt(LinkAt(3), 1);
    PatchInt(UsedAt(4, true), kBlockSize);
    const std::vector<std::string> Details = {"Recursive next BLOB block pointer (1)",
                                              "Invalid BLOB block 4 size (64)"};
    // The pass without repair comes first and must leave the file as it was, since the second pass
    // has to find the same two errors.
    for (bool Repair : {false, true}) {
        SCOPED_TRACE(Repair);
        Session->LogMessages.clear();
        Session->StatusMessages.clear();
        auto File = Open();
        bool Repaired = false;
        EXPECT_TRUE(File->Verify(Repaired, Repair));
        // True in both passes: the flag is set by findings even when nothing is being repaired.
        EXPECT_TRUE(Repaired);
        std::vector<std::string> Expected;
        for (const auto& D : Details) Expected.push_back(Verification(D, Repair));
        EXPECT_EQ(Session->LogMessages, Expected);
        EXPECT_EQ(Session->StatusMessages,
                  std::vector<std::string>{"Verifying BLOBs (structure-only)"});
        File->WriteHeader(true);
        File->Close();
    }
    Session->LogMessages.clear();
    auto File = Open();
    // Set to true beforehand so that the check below proves Verify clears it on a sound file.
    bool Repaired = true;
    EXPECT_TRUE(File->Verify(Repaired, false));
    EXPECT_FALSE(Repaired);
    EXPECT_TRUE(Session->LogMessages.empty());
    // The damage hit a link and a used count but no data, so both values must read back complete
    // after the repair.
    EXPECT_EQ(Read(*File, 1, 1), Value(kFirst + 2 * kNext));
    EXPECT_EQ(Read(*File, 1, 4), Value(3));
}

TEST_F(BlobFile, VerificationStopsWhenTheSessionAsks) {
    auto File = Open();
    // Four values of two blocks each: eight blocks, with chains starting at 1, 3, 5 and 7.
    for (int i = 0; i < 4; ++i) Write(*File, 1, 0, Value(kFirst + kNext));
    std::vector<int32_t> Percents;
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        Percents.push_back(Percent);
        // 12 and 37 let the verification go on; 62 ends it before the chain at block 7.
        Continue = Percent < 40;
    };
    bool Repaired = true;
    EXPECT_FALSE(File->Verify(Repaired, false));
    EXPECT_FALSE(Repaired);
    // Start, chains at blocks 1, 3 and 5, then the finish.
    EXPECT_EQ(Percents, (std::vector<int32_t>{0, 12, 37, 62, 100}));
}

}  // namespace
}  // namespace blobfile_test
}  // namespace dbengine
