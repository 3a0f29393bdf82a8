// The published-updates file on disk: header and block bytes, records read
// back in order after reopening, the timestamp that moves the engine's clock,
// damaged files and verification.
#include "dbengine/storage/publishfile.h"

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
namespace publishfile_test {
namespace {

using testing::RaisedBy;
using testing::TRaised;
using testing::Value;

// A first block holds 51 payload bytes, a continuation 55.
constexpr int32_t kBlockSize = 64;
constexpr int32_t kFirst = kBlockSize - PUBLISH_FIRST_HEADER_LENGTH;
// A continuation has no 4-byte total size in its header, so it gains those bytes as payload: 64 -
// 9 = 55 against 64 - 13 = 51.
constexpr int32_t kNext = kBlockSize - PUBLISH_NEXT_HEADER_LENGTH;

// Blocks of 64 bytes let short records span several blocks, so chains can be checked byte by byte.
// Tests write through a manager, close it, then read or patch the file on disk and open a new
// manager over the result.
class PublishFile : public testing::StorageTest {
  public:
    PublishFile() {
        // The interval is a precondition of the progress test at the end, which expects a report
        // at each record.
        Session->SetProgressTimeInterval(0);
        Table.PublishBlockSize = kBlockSize;
    }

    // The caller owns the open manager. Tests that look at or patch the file's bytes close it
    // first, so that the disk holds what was written.
    std::unique_ptr<TBVXPublishedUpdatesManager> Open() {
        auto File = std::make_unique<TBVXPublishedUpdatesManager>(Manager.get());
        File->InitHeader();
        File->Open();
        return File;
    }
    std::string FileName() const { return Folder.Path + "Orders.BVXPbl"; }
    std::string FileBytes() const { return testing::DiskText(FileName()); }
    // Blocks are numbered from 1, so block 2 starts 64 bytes after the data start. The constant is
    // the data start of an ordinary table; a system table's blocks start earlier, so this helper
    // does not fit one.
    int64_t BlockOffset(int32_t N) const { return BVX_PUBLISH_DATA_START + (N - 1) * kBlockSize; }
    void Patch(int64_t Offset, const std::string& Data) {
        testing::PatchDisk(FileName(), Offset, Data);
    }
    void PatchInt(int64_t Offset, int32_t V) { testing::PatchDiskInt(FileName(), Offset, V); }
    // Field offsets within block N.
    int64_t LinkAt(int32_t N) const { return BlockOffset(N); }
    int64_t TypeAt(int32_t N) const { return BlockOffset(N) + 4; }
    // Meaningful in a first block. In a continuation the same offset holds the used count.
    int64_t TotalAt(int32_t N) const { return BlockOffset(N) + 5; }
    // A first block has its 4-byte total size before the used count, which puts the count at 9 and
    // the payload at 13. In a continuation the count is at 5 and the payload at 9.
    int64_t UsedAt(int32_t N, bool First) const { return BlockOffset(N) + (First ? 9 : 5); }

    static void Append(TBVXPublishedUpdatesManager& File, const std::string& V) {
        TBVXMemoryStream Stream;
        Stream.Write(V.data(), static_cast<int32_t>(V.size()));
        File.AppendRecord(Stream);
        File.WriteHeader(false);
    }
    // The record at BlockNumber, which moves to the block after it.
    static std::string Read(TBVXPublishedUpdatesManager& File, int32_t& BlockNumber) {
        TBVXMemoryStream Stream;
        File.ReadRecord(BlockNumber, Stream);
        // The record must come back rewound, ready for a caller to read from its start.
        EXPECT_EQ(Stream.Position(), 0);
        return std::string(reinterpret_cast<const char*>(Stream.Memory), Stream.Size());
    }
    // Every record from block 1 up to the empty stream at the end.
    static std::vector<std::string> ReadAll(TBVXPublishedUpdatesManager& File) {
        std::vector<std::string> Records;
        // Read moves N past each record, which is what ends the loop. The end is told by the block
        // number and not by an empty result, because an empty record reads as "" too.
        int32_t N = 1;
        while (N <= File.GetBlockCount()) Records.push_back(Read(File, N));
        EXPECT_EQ(Read(File, N), "");
        return Records;
    }
    std::string Verification(const std::string& Detail, bool Repair) const {
        return testing::VerificationLine(FileName(), Detail, Repair);
    }
};

TEST_F(PublishFile, FilesAndBlocksAreMadeThroughTheirClasses) {
    const auto& FileClass = TBVXPublishedUpdatesManager::ClassType();
    EXPECT_EQ(FileClass.ClassName(), "TBVXPublishedUpdatesManager");
    EXPECT_TRUE(FileClass.InheritsFrom(&TBVXTableFileManager::ClassType()));
    std::unique_ptr<TBVXTableFileManager> File = FileClass.Create(Manager.get());
    ASSERT_NE(dynamic_cast<TBVXPublishedUpdatesManager*>(File.get()), nullptr);
    const auto& BlockClass = TBVXPublishedUpdatesBlock::ClassType();
    EXPECT_EQ(BlockClass.ClassName(), "TBVXPublishedUpdatesBlock");
    EXPECT_TRUE(BlockClass.InheritsFrom(&TBVXTableFileBuffer::ClassType()));
    // The buffer is made through the base class's method, yet must be of the publish file's own
    // block type, point back to its file and have room for a whole block, header included.
    std::unique_ptr<TBVXTableFileBuffer> Block = File->CreateBuffer();
    auto* Published = dynamic_cast<TBVXPublishedUpdatesBlock*>(Block.get());
    ASSERT_NE(Published, nullptr);
    EXPECT_EQ(Published->PublishFile, File.get());
    EXPECT_EQ(Published->DataStream->Size(), kBlockSize);
}

TEST_F(PublishFile, KindSizesFollowTheTable) {
    TBVXPublishedUpdatesManager File(Manager.get());
    EXPECT_EQ(File.GetHeaderSize(), 64);
    EXPECT_EQ(File.GetDataStart(), 16384);
    EXPECT_EQ(File.GetBlockSize(), kBlockSize);
    EXPECT_EQ(File.GetBufferSize(), kBlockSize);
    std::string Noun, Ext;
    File.GetBlockNoun(Noun);
    File.GetFileExtension(Ext);
    EXPECT_EQ(Noun, "published updates log block");
    EXPECT_EQ(Ext, ".BVXPbl");
    struct Case {
        int32_t MaxBuffer;
        int32_t BlockSize;
        int32_t Buffers;
    };
    // The count is the buffer size divided by the block size, 32768 / 64 = 512 and 1048576 / 4096
    // = 256, but with a floor: 32768 / 512 would give 64, and 128 is expected.
    for (const Case& c : {Case{32768, 64, 512}, Case{32768, 512, 128}, Case{1048576, 4096, 256}}) {
        Table.MaxPublishBufferSize = c.MaxBuffer;
        Table.PublishBlockSize = c.BlockSize;
        EXPECT_EQ(File.GetBufferCount(), c.Buffers);
    }
    // The manager was made before this change, so the data start has to be worked out from the
    // table at each call and not kept from construction.
    Table.System = true;
    EXPECT_EQ(File.GetDataStart(), 1024);
}

TEST_F(PublishFile, BlocksResetAssignCompareAndMarkTheirChanges) {
    TBVXPublishedUpdatesManager File(Manager.get());
    TBVXPublishedUpdatesBlock A(&File);
    // A stays in its reset state throughout and serves as the reference that the changed blocks
    // are compared with.
    A.Reset();
    EXPECT_EQ(A.BlockType(), BLOB_FIRST_BLOCK);
    EXPECT_EQ(A.GetHeaderLength(), 13);
    struct Case {
        const char* Name;
        std::function<void(TBVXPublishedUpdatesBlock&)> Set;
        int32_t HeaderLength;
    };
    const Case kCases[] = {
        {"type", [](TBVXPublishedUpdatesBlock& B) { B.SetBlockType(BLOB_NEXT_BLOCK); }, 9},
        {"total size", [](TBVXPublishedUpdatesBlock& B) { B.SetTotalSize(900); }, 13},
        {"used", [](TBVXPublishedUpdatesBlock& B) { B.SetUsed(40); }, 13},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXPublishedUpdatesBlock B(&File);
        B.Reset();
        B.SetBlockType(BLOB_FIRST_BLOCK);  // unchanged: still clean
        B.SetUsed(0);
        EXPECT_FALSE(B.Modified);
        EXPECT_TRUE(B.SameHeader(A));
        // One field is changed per case, so each setter must mark the block by itself and
        // SameHeader must notice each field. The header length follows the type alone: 9 for a
        // continuation, 13 otherwise.
        c.Set(B);
        EXPECT_TRUE(B.Modified);
        EXPECT_FALSE(B.SameHeader(A));
        EXPECT_EQ(B.GetHeaderLength(), c.HeaderLength);
        TBVXPublishedUpdatesBlock Copy(&File);
        Copy.Assign(B);
        EXPECT_TRUE(Copy.SameHeader(B));
        EXPECT_EQ(Copy.GetHeaderLength(), B.GetHeaderLength());
        // Reset must undo the header change and the modified mark together, or a reused block
        // would carry over the state of its last use.
        B.Reset();
        EXPECT_TRUE(B.SameHeader(A));
        EXPECT_FALSE(B.Modified);
    }
}

TEST_F(PublishFile, NewFileHasASixtyFourByteHeaderWithTimestampZero) {
    auto File = Open();
    EXPECT_EQ(File->LastUpdateTimestamp, 0);
    File->Close();
    const std::string Disk = FileBytes();
    // The file ends after its 64 header bytes. The space up to the data start appears once a block
    // is written.
    ASSERT_EQ(Disk.size(), 64u);
    EXPECT_EQ(Disk.substr(BVX_PUBLISH_HEADER_TIMESTAMP, 10), std::string(10, '\0'));
}

TEST_F(PublishFile, BlocksAreStoredAsTheLayoutSays) {
    auto File = Open();
    Append(*File, "abc");
    // 53 bytes: 51 fill block 2 and the other 2 go to block 3. The records before and after take
    // blocks 1 and 4.
    Append(*File, Value(kFirst + 2, 'A'));
    Append(*File, "");
    // The value has eight different bytes, so the check below shows the byte order on disk, lowest
    // byte first.
    File->SetLastUpdateTimestamp(0x0102030405060708);
    File->WriteHeader(false);
    File->Close();
    const std::string Disk = FileBytes();
    ASSERT_EQ(Disk.size(), static_cast<size_t>(BVX_PUBLISH_DATA_START + 4 * kBlockSize));
    EXPECT_EQ(Disk.substr(BVX_PUBLISH_HEADER_TIMESTAMP, 8),
              testing::ByteText({8, 7, 6, 5, 4, 3, 2, 1}));
    // Link 0, type 1, total 3 and used 3 make the 13 header bytes. With 3 payload bytes that is
    // 16, and the other 48 must be zero.
    EXPECT_EQ(Disk.substr(BlockOffset(1), kBlockSize),
              testing::ByteText({0, 0, 0, 0, 1, 3, 0, 0, 0, 3, 0, 0, 0}) + "abc" +
                  std::string(kBlockSize - 16, '\0'));
    // The link names block 3. The total of 53 counts the whole record, while the used count of 51
    // is for this block alone.
    EXPECT_EQ(Disk.substr(BlockOffset(2), 13),
              testing::ByteText({3, 0, 0, 0, 1, kFirst + 2, 0, 0, 0, kFirst, 0, 0, 0}));
    EXPECT_EQ(Disk.substr(BlockOffset(2) + 13, kFirst), Value(kFirst, 'A'));
    // Link 0 ends the chain. Type 0 marks a continuation, whose 9 header bytes and 2 payload bytes
    // leave 53 zero bytes.
    EXPECT_EQ(Disk.substr(BlockOffset(3), kBlockSize),
              testing::ByteText({0, 0, 0, 0, 0, 2, 0, 0, 0}) +
                  Value(kFirst + 2, 'A').substr(kFirst) + std::string(kBlockSize - 11, '\0'));
    // An empty record: one first block with used 0.
    EXPECT_EQ(Disk.substr(BlockOffset(4), kBlockSize),
              testing::ByteText({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}) +
                  std::string(kBlockSize - 13, '\0'));
}

TEST_F(PublishFile, RecordsReadBackInOrderAfterReopeningThenAnEmptyStream) {
    // The sizes lie on both sides of the block limits: 51 bytes fit one block and 52 need two, 106
    // fit two and 107 need three. Empty records stand at the start and in the middle, where they
    // must not be taken for the end.
    const std::vector<std::string> Records = {Value(0),
                                              Value(1, 'b'),
                                              Value(kFirst, 'c'),
                                              Value(kFirst + 1, 'd'),
                                              Value(0),
                                              Value(kFirst + kNext, 'e'),
                                              Value(kFirst + kNext + 1, 'f'),
                                              Value(70000, 'g')};
    {
        auto File = Open();
        for (const auto& R : Records) Append(*File, R);
        File->Close();
    }
    auto File = Open();
    EXPECT_EQ(ReadAll(*File), Records);
    // Each read moves to the block after the record: 1, 1, 1, 2, 1, 2, 3 blocks.
    int32_t N = 1;
    std::vector<int32_t> Starts;
    for (size_t i = 0; i < Records.size(); ++i) {
        Starts.push_back(N);
        Read(*File, N);
    }
    // The 52-byte record takes blocks 4 and 5, so the next one starts at 6. The 107 bytes from
    // block 9 take three blocks, which puts the last record at 12.
    EXPECT_EQ(Starts, (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 9, 12}));
    EXPECT_EQ(N, File->GetBlockCount() + 1);
    // Reading from beyond the end leaves the block number where it is.
    int32_t Beyond = N + 5;
    EXPECT_EQ(Read(*File, Beyond), "");
    EXPECT_EQ(Beyond, N + 5);
}

TEST_F(PublishFile, EncryptedAndSystemTablesKeepTheirRecordsAndEmptyingClearsThem) {
    struct Case {
        bool Encrypted;
        bool System;
        int32_t DataStart;
    };
    for (const Case& c :
         {Case{true, false, 16384}, Case{false, true, 1024}, Case{true, true, 1024}}) {
        SCOPED_TRACE(std::to_string(c.Encrypted) + " " + std::to_string(c.System));
        // Encryption and the data start shape the file's bytes, so each case starts without the
        // file of the case before.
        std::filesystem::remove(FileName());
        Table.Encrypted = c.Encrypted;
        Table.System = c.System;
        // 115 bytes take three blocks (51 + 55 + 9) and 4 bytes take one, which gives the four
        // blocks in the size check below.
        const std::vector<std::string> Records = {Value(kFirst + kNext + 9, 'e'), Value(4, 'f')};
        {
            auto File = Open();
            for (const auto& R : Records) Append(*File, R);
            File->Close();
        }
        const std::string Disk = FileBytes();
        ASSERT_EQ(Disk.size(), static_cast<size_t>(c.DataStart + 4 * kBlockSize));
        // Compares the first 8 payload bytes on disk with the record's own. They may match just
        // when the table is not encrypted.
        const bool Plain =
            Disk.substr(c.DataStart + PUBLISH_FIRST_HEADER_LENGTH, 8) == Records[0].substr(0, 8);
        EXPECT_EQ(Plain, !c.Encrypted);
        auto File = Open();
        EXPECT_EQ(ReadAll(*File), Records);
        File->Empty();
        EXPECT_EQ(File->GetBlockCount(), 0);
        EXPECT_EQ(ReadAll(*File), std::vector<std::string>{});
    }
}

TEST_F(PublishFile, AppendsInsideTransactionsRollBackOrCommitWhole) {
    auto File = Open();
    Append(*File, Value(kFirst + kNext, 'o'));
    const int32_t Blocks = File->GetBlockCount();
    File->StartTransaction();
    TBVXMemoryStream Stream;
    const std::string New = Value(kFirst + 4 * kNext, 'n');
    Stream.Write(New.data(), static_cast<int32_t>(New.size()));
    File->AppendRecord(Stream);
    // The manager reads its own uncommitted record, all five blocks of it, along with the one
    // stored before.
    EXPECT_EQ(ReadAll(*File), (std::vector<std::string>{Value(kFirst + kNext, 'o'), New}));
    File->RollbackTransaction();
    EXPECT_EQ(File->GetBlockCount(), Blocks);
    EXPECT_EQ(ReadAll(*File), (std::vector<std::string>{Value(kFirst + kNext, 'o')}));
    File->StartTransaction();
    // The same stream is appended again without being rewound, so the append must take its whole
    // content whatever its position.
    File->AppendRecord(Stream);
    File->CommitTransaction(true, true);
    File->Close();
    // The new manager is opened before the assignment destroys the old one, which is why the old
    // one is closed first.
    File = Open();
    EXPECT_EQ(ReadAll(*File), (std::vector<std::string>{Value(kFirst + kNext, 'o'), New}));
}

TEST_F(PublishFile, LastUpdateTimestampMovesTheEngineTimestampsOnReopening) {
    // Far enough ahead that timestamps the engine makes during the test cannot reach it, so
    // passing it later can come only from the file.
    const int64_t Logged = Engine->NewTimestamp() + 86400LL * 1000 * 1000 * 365;
    {
        auto File = Open();
        File->WriteHeader(false);
        // The mark is cleared so that the next two calls show their own effect: setting the value
        // already held leaves the header clean, a new value marks it.
        File->HeaderModified = false;
        File->SetLastUpdateTimestamp(0);
        EXPECT_FALSE(File->HeaderModified);
        File->SetLastUpdateTimestamp(Logged);
        EXPECT_TRUE(File->HeaderModified);
        Append(*File, "change");
        File->Close();
    }
    // Logging a later timestamp does not move the engine's clock. Opening the file does, and the
    // next new timestamp must then lie above the logged one.
    EXPECT_LT(Engine->LastTimestamp, Logged);
    auto File = Open();
    EXPECT_EQ(File->LastUpdateTimestamp, Logged);
    EXPECT_GT(Engine->NewTimestamp(), Logged);
}

TEST_F(PublishFile, CopiedHeaderFieldsTakeTheTimestamp) {
    TBVXPublishedUpdatesManager Source(Manager.get());
    Source.SetLastUpdateTimestamp(123456789);
    TBVXPublishedUpdatesManager Target(Manager.get());
    // Cleared first, so the mark checked at the end can come only from the copy.
    Target.HeaderModified = false;
    Target.CopyHeaderFields(Source);
    EXPECT_EQ(Target.LastUpdateTimestamp, 123456789);
    EXPECT_TRUE(Target.HeaderModified);
}

TEST_F(PublishFile, ReadStartsOverWhenTheFileChangedUnderIt) {
    auto File = Open();
    Append(*File, Value(kFirst + 2 * kNext));
    Append(*File, "next");
    File->Close();
    File = Open();
    int32_t Checks = 0;
    // Set after opening, so it counts the checks of the read alone. The second check reports a
    // change, which falls within the read of the first record.
    Manager->ChangeCheck = [&] { return ++Checks == 2; };
    int32_t N = 1;
    // A restart must drop what was gathered before it; otherwise the record would come back with
    // bytes repeated.
    EXPECT_EQ(Read(*File, N), Value(kFirst + 2 * kNext));
    EXPECT_EQ(N, 4);
    // At least one more check must follow the one that reported the change.
    EXPECT_GE(Checks, 3);
}

TEST_F(PublishFile, DamagedFilesRaiseCorruptWithoutLoopingOrHugeAllocations) {
    struct Case {
        const char* Name;
        std::function<void(PublishFile&)> Damage;
        std::string Detail;
    };
    // Shared by the cases in which the read is led to a block that cannot be had: past the chain's
    // end, past the file's end or round a loop.
    const std::string Missing =
        "Cannot find published updates log block during retrieval from cache";
    // Each case changes one fresh file: a record of 161 bytes in blocks 1 to 3 (51 + 55 + 55),
    // then a short record in block 4.
    const Case kCases[] = {
        {"chain that loops",
         [](PublishFile& T) {
             T.PatchInt(T.LinkAt(3), 2);
             // The total becomes 164, three bytes more than the blocks hold, so the read still
             // wants data after block 3 and meets the link back to block 2.
             T.PatchInt(T.TotalAt(1), kFirst + 2 * kNext + 3);
         },
         Missing},
        {"used count beyond its block", [](PublishFile& T) { T.PatchInt(T.UsedAt(2, false), 100); },
         "Invalid published updates log block 2 size (100)"},
        {"total size its chain does not hold",
         [](PublishFile& T) { T.PatchInt(T.TotalAt(1), kFirst + 3 * kNext); }, Missing},
        {"total size beyond the file", [](PublishFile& T) { T.PatchInt(T.TotalAt(1), 0x7FFFFFF0); },
         Missing},
        {"link beyond the file", [](PublishFile& T) { T.PatchInt(T.LinkAt(2), 40); }, Missing},
        {"first block of a continuation type",
         [](PublishFile& T) { T.Patch(T.TypeAt(1), testing::ByteText({0})); }, PUBLISH_TYPE_ERROR},
        {"continuation of a first-block type", [](PublishFile& T) { T.Patch(T.TypeAt(2), "\x01"); },
         PUBLISH_TYPE_ERROR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        {
            std::filesystem::remove(FileName());
            auto File = Open();
            Append(*File, Value(kFirst + 2 * kNext));
            Append(*File, "after");
            File->Close();
        }
        // The bytes are changed while no manager has the file open, so the next one reads them
        // from disk.
        c.Damage(*this);
        auto File = Open();
        int32_t N = 1;
        EXPECT_EQ(RaisedBy([&] { Read(*File, N); }),
                  (TRaised{601, "The table Orders is corrupt (" + c.Detail + ")"}));
        // A read that fails must leave the caller's block number where it was.
        EXPECT_EQ(N, 1);
    }
}

TEST_F(PublishFile, RecordWhoseLinkLeadsBackwardsStillMovesTheReadOn) {
    {
        auto File = Open();
        Append(*File, Value(kFirst + kNext, 'p'));  // blocks 1-2
        Append(*File, Value(kFirst + kNext, 'q'));  // blocks 3-4
        File->Close();
    }
    // The link of block 3 pointed to block 4. The second record's chain is now 3, 2 and still has
    // its total of 106 bytes.
    PatchInt(LinkAt(3), 2);
    auto File = Open();
    int32_t N = 3;
    // The 51 bytes of block 3 are followed by the 55 of block 2, which belong to the first record.
    // The sizes add up, so the read succeeds.
    EXPECT_EQ(Read(*File, N), Value(kFirst, 'q') + Value(kFirst + kNext, 'p').substr(kFirst));
    // Counting on from the chain's last block, 2, would give 3 again and a caller's loop would
    // never end. The read must go past the block it started from.
    EXPECT_EQ(N, 4);
    // Block 4 is a continuation left without its record.
    EXPECT_EQ(
        RaisedBy([&] { Read(*File, N); }),
        (TRaised{601, std::string("The table Orders is corrupt (") + PUBLISH_TYPE_ERROR + ")"}));
}

TEST_F(PublishFile, VerificationReportsTheFindingsToTheSessionAndRepairsThem) {
    {
        auto File = Open();
        Append(*File, Value(kFirst + 2 * kNext));   // blocks 1-3
        Append(*File, Value(kFirst + kNext, 'x'));  // blocks 4-5
        Append(*File, Value(3, 'y'));               // block 6
        File->Close();
    }
    // One fault for each kind of finding: a last block linked back to its record's start, a total
    // of 113 where the chain holds 106, a used count of 64 where 51 fit, and a type that is
    // neither 0 nor 1.
    PatchInt(LinkAt(3), 1);
    PatchInt(TotalAt(4), kFirst + kNext + 7);
    PatchInt(UsedAt(6, true), kBlockSize);
    Patch(TypeAt(5), "\x05");
    // Listed in the order they are found. The type of block 5 comes before the total of block 4,
    // whose chain it belongs to.
    const std::vector<std::string> Details = {
        "Recursive next published updates log block pointer (1)",
        "Invalid published updates log block 5 type (5)",
        "Invalid published updates log block 4 total size (113)",
        "Invalid published updates log block 6 size (64)"};
    // The round without repair comes first and must leave the faults in the file, since the second
    // round expects the same findings again.
    for (bool Repair : {false, true}) {
        SCOPED_TRACE(Repair);
        Session->LogMessages.clear();
        Session->StatusMessages.clear();
        auto File = Open();
        bool Repaired = false;
        EXPECT_TRUE(File->Verify(Repaired, Repair));
        // Set in both rounds, so it tells that faults were found and not that the file was
        // changed.
        EXPECT_TRUE(Repaired);
        std::vector<std::string> Expected;
        for (const auto& D : Details) Expected.push_back(Verification(D, Repair));
        EXPECT_EQ(Session->LogMessages, Expected);
        EXPECT_EQ(Session->StatusMessages,
                  std::vector<std::string>{"Verifying published updates (structure-only)"});
        File->WriteHeader(true);
        File->Close();
    }
    Session->LogMessages.clear();
    auto File = Open();
    // Starts as true so that a clean result shows Verify clearing it.
    bool Repaired = true;
    EXPECT_TRUE(File->Verify(Repaired, false));
    EXPECT_FALSE(Repaired);
    EXPECT_TRUE(Session->LogMessages.empty());
    // The faults were in header fields and the payload was never touched, so whole records return
    // once block 4's total is 106 again and block 6's used count is 3.
    EXPECT_EQ(ReadAll(*File),
              (std::vector<std::string>{Value(kFirst + 2 * kNext), Value(kFirst + kNext, 'x'),
                                        Value(3, 'y')}));
}

TEST_F(PublishFile, VerificationStopsWhenTheSessionAsks) {
    auto File = Open();
    // Four records of two blocks each, eight blocks in all, with records starting at blocks 1, 3,
    // 5 and 7.
    for (int i = 0; i < 4; ++i) Append(*File, Value(kFirst + kNext));
    std::vector<int32_t> Percents;
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        Percents.push_back(Percent);
        // The first report that is not below 40 asks to stop, which here is 62.
        Continue = Percent < 40;
    };
    bool Repaired = true;
    EXPECT_FALSE(File->Verify(Repaired, false));
    EXPECT_FALSE(Repaired);
    // The percentages are the first block of each record out of eight, rounded down: 1/8 is 12,
    // 3/8 is 37 and 5/8 is 62. The stop leaves out the record at block 7, yet the closing 100 is
    // still sent.
    EXPECT_EQ(Percents, (std::vector<int32_t>{0, 12, 37, 62, 100}));
}

}  // namespace
}  // namespace publishfile_test
}  // namespace dbengine
