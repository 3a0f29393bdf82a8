// The commit journal of a table file: what a write overwrites (neighbouring
// blocks in one image) and the file's size go into it, and rolling it back
// after the write leaves the file as it was, byte for byte.
#include "dbengine/storage/commitjournal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_spill_floor.h"

namespace dbengine {
namespace commitjournal_test {
namespace {

using testing::StorageTest;
using testing::TBytes;
using testing::TTestBlockFile;

struct TWriteCase {
    const char* Name;
    int32_t BlockSize;
    int32_t Blocks;                // in the file before the write
    std::vector<int32_t> Changed;  // blocks the write changes
    int32_t Appended;              // blocks the write adds
};

class CommitJournal : public StorageTest {};

TEST_F(CommitJournal, RollingBackAWriteLeavesTheFileAsItWas) {
    const TWriteCase Cases[] = {
        {"scattered and neighbouring blocks", 64, 12, {9, 3, 4, 5, 1}, 2},
        {"every block", 64, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
        // Neighbours beyond one image piece (1 MiB) take two images.
        {"a run longer than an image piece",
         65536,
         20,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"only appended blocks", 64, 3, {}, 5},
    };
    for (const TWriteCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Files.clear();
        TTestBlockFile& File = NewFile(64, Case.BlockSize);
        // Each case starts from a file of its own.
        std::filesystem::remove(File.GetFileName());
        File.Open();
        AppendBlocks(File, Case.Blocks, 1);
        const std::string Name = File.GetFileName();
        const TBytes Before = DiskBytes(Name);
        ASSERT_FALSE(Before.empty());

        for (int32_t N : Case.Changed) {
            TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
            TTestBlockFile::SetValue(*Block, 1000 + N);
            File.ReleaseBlock(Block);
        }
        for (int32_t I = 0; I < Case.Appended; ++I) {
            TBVXTableFileBuffer* Block = File.AllocateBlock();
            TTestBlockFile::SetValue(*Block, 5000 + I);
            File.ReleaseBlock(Block);
        }
        TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Folder.Path + "Sales.BVXLck",
                                  "Sales");
        Journal.AddFile(File);
        Journal.Write(false);
        ASSERT_TRUE(Journal.IsWritten());
        File.WriteHeader(false);
        const TBytes Written = DiskBytes(Name);
        EXPECT_NE(Written, Before);
        EXPECT_EQ(Written.size(),
                  Before.size() + static_cast<size_t>(Case.Appended * Case.BlockSize));

        Journal.RollBack();
        EXPECT_EQ(DiskBytes(Name), Before);
        EXPECT_FALSE(Engine->OSFileManager->FileExists(
            TBVXCommitJournal::JournalFileName(Folder.Path + "Sales.BVXLck")));
        File.Close();
    }
}

// The images of a journal file after its header: each record's offset and
// length, in the file's order.
std::vector<std::pair<int64_t, int32_t>> ImagesOf(const TBytes& Journal) {
    std::vector<std::pair<int64_t, int32_t>> Images;
    size_t At = 24;  // the header
    while (At < Journal.size()) {
        const uint8_t Kind = Journal[At];
        uint16_t NameLength = 0;
        std::memcpy(&NameLength, &Journal[At + 1], 2);
        At += 3 + NameLength;
        int64_t Offset = 0;
        int32_t Length = 0;
        std::memcpy(&Offset, &Journal[At], 8);
        std::memcpy(&Length, &Journal[At + 8], 4);
        At += 12 + static_cast<size_t>(Length) + 4;
        if (Kind == 2) Images.emplace_back(Offset, Length);
    }
    EXPECT_EQ(At, Journal.size());
    return Images;
}

// A transaction whose changed blocks are partly moved out of the cache: each
// changed block's before-image goes into the journal once, neighbours in one
// image, in the file's order whichever of the two holds them, and rolling
// the journal back after the commit leaves the file as it was.
TEST_F(CommitJournal, MovedAndCachedBlocksGoInOnceInTheFilesOrder) {
    TTestBlockFile& File = NewFile(4, 64);
    File.Open();
    AppendBlocks(File, 40, 1);
    File.Close();
    File.Open();
    const std::string Name = File.GetFileName();
    const TBytes Before = DiskBytes(Name);
    const TSpillFloor Floor(int64_t{File.GetBlockSize()} * 6);
    File.StartTransaction();
    const std::set<int32_t> Changed = {33, 2, 17, 3, 40, 9, 4, 25, 18, 10, 1, 31, 30, 12, 39, 26};
    for (int32_t N : Changed) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 1000 + N);
        File.ReleaseBlock(Block);
    }
    ASSERT_TRUE(File.HasSpilledBlocks());
    ASSERT_GT(File.BufferCount, 0);
    const std::string Lock = Folder.Path + "Sales.BVXLck";
    TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
    Journal.AddFile(File);
    Journal.Write(false);
    const auto Images = ImagesOf(DiskBytes(TBVXCommitJournal::JournalFileName(Lock)));
    ASSERT_FALSE(Images.empty());
    EXPECT_EQ(Images.front().first, 0);  // the header
    std::vector<int32_t> Imaged;
    int64_t Last = 0;
    const int64_t Start = File.GetDataStart();
    for (size_t I = 1; I < Images.size(); ++I) {
        const auto [Offset, Length] = Images[I];
        EXPECT_GT(Offset, Last);
        Last = Offset;
        ASSERT_EQ((Offset - Start) % 64, 0);
        ASSERT_EQ(Length % 64, 0);
        for (int32_t B = 0; B < Length / 64; ++B)
            Imaged.push_back(static_cast<int32_t>((Offset - Start) / 64) + 1 + B);
        // Neighbours share one image.
        if (I > 1) {
            EXPECT_GT(Offset, Images[I - 1].first + Images[I - 1].second);
        }
    }
    EXPECT_EQ(Imaged, std::vector<int32_t>(Changed.begin(), Changed.end()));
    File.IncrementChangeCounter();
    File.CommitTransaction(false, true);
    EXPECT_NE(DiskBytes(Name), Before);
    Journal.RollBack();
    EXPECT_EQ(DiskBytes(Name), Before);
    File.Close();
}

// A transaction that appends many blocks beyond the file's end besides
// changing some of its blocks, most of them moved out of the cache: only the
// blocks the file held get images (the appended ones have no bytes to keep),
// whether they wait in the cache or were moved out, and rolling the journal
// back after the commit cuts the file back to its old size, byte for byte.
TEST_F(CommitJournal, AppendedBlocksGetNoImageWhereverTheyWait) {
    TTestBlockFile& File = NewFile(4, 64);
    File.Open();
    AppendBlocks(File, 20, 1);
    File.Close();
    File.Open();
    const std::string Name = File.GetFileName();
    const TBytes Before = DiskBytes(Name);
    const TSpillFloor Floor(int64_t{File.GetBlockSize()} * 6);
    File.StartTransaction();
    const std::set<int32_t> Changed = {20, 2, 11, 3, 19, 7};
    for (int32_t N : Changed) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 1000 + N);
        File.ReleaseBlock(Block);
    }
    for (int32_t I = 0; I < 200; ++I) {
        TBVXTableFileBuffer* Block = File.AllocateBlock();
        TTestBlockFile::SetValue(*Block, 5000 + I);
        File.ReleaseBlock(Block);
    }
    ASSERT_TRUE(File.HasSpilledBlocks());
    ASSERT_TRUE(File.IsSpilled(150));
    const std::string Lock = Folder.Path + "Sales.BVXLck";
    TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
    Journal.AddFile(File);
    Journal.Write(false);
    const auto Images = ImagesOf(DiskBytes(TBVXCommitJournal::JournalFileName(Lock)));
    ASSERT_FALSE(Images.empty());
    EXPECT_EQ(Images.front().first, 0);  // the header
    std::vector<int32_t> Imaged;
    const int64_t Start = File.GetDataStart();
    for (size_t I = 1; I < Images.size(); ++I) {
        const auto [Offset, Length] = Images[I];
        ASSERT_LE(Offset + Length, static_cast<int64_t>(Before.size()));
        for (int32_t B = 0; B < Length / 64; ++B)
            Imaged.push_back(static_cast<int32_t>((Offset - Start) / 64) + 1 + B);
    }
    EXPECT_EQ(Imaged, std::vector<int32_t>(Changed.begin(), Changed.end()));
    File.IncrementChangeCounter();
    File.CommitTransaction(false, true);
    EXPECT_EQ(DiskBytes(Name).size(), Before.size() + 200 * 64);
    Journal.RollBack();
    EXPECT_EQ(DiskBytes(Name), Before);
    File.Close();
}

// A writer that died with its journal in place (its change to one file
// written, the journal never removed): the next commit, of another file,
// takes that change back before its own journal is written, and its own
// journal rolls back only its own change.
TEST_F(CommitJournal, ACommitTakesBackAJournalLeftByAWriterThatIsGone) {
    TTestBlockFile& Dead = NewFile(4, 64);
    Dead.Open();
    AppendBlocks(Dead, 6, 1);
    const std::string Lock = Folder.Path + "Sales.BVXLck";
    const std::string JournalName = TBVXCommitJournal::JournalFileName(Lock);
    const std::string DeadName = Dead.GetFileName();
    const TBytes DeadBefore = DiskBytes(DeadName);
    {
        TBVXTableFileBuffer* Block = Dead.GetBlock(3, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 777);
        Dead.ReleaseBlock(Block);
        TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
        Journal.AddFile(Dead);
        Journal.Write(false);
        Dead.WriteHeader(false);
    }
    ASSERT_TRUE(Engine->OSFileManager->FileExists(JournalName));
    ASSERT_NE(DiskBytes(DeadName), DeadBefore);
    Dead.Close();

    // The live commit writes a file of another table.
    Table.StoredName = "Returns";
    TTestBlockFile& Live = NewFile(4, 64);
    ASSERT_NE(Live.GetFileName(), DeadName);
    Live.Open();
    AppendBlocks(Live, 6, 1);
    const TBytes LiveBefore = DiskBytes(Live.GetFileName());
    TBVXTableFileBuffer* Block = Live.GetBlock(2, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 888);
    Live.ReleaseBlock(Block);
    TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
    EXPECT_EQ(DiskBytes(DeadName), DeadBefore);
    Journal.AddFile(Live);
    Journal.Write(false);
    Live.WriteHeader(false);
    const TBytes LiveAfter = DiskBytes(Live.GetFileName());
    ASSERT_NE(LiveAfter, LiveBefore);
    Journal.RollBack();
    EXPECT_EQ(DiskBytes(Live.GetFileName()), LiveBefore);
    EXPECT_EQ(DiskBytes(DeadName), DeadBefore);
    EXPECT_FALSE(Engine->OSFileManager->FileExists(JournalName));
    Live.Close();
}

// A journal that names a file whose completion makes its commit stand: found
// after a crash, it is removed without its images going back when the file
// begins with the head it names, and rolled back when the file is missing or
// begins otherwise.
TEST_F(CommitJournal, ACommitStandsWhenTheFileItNamesIsComplete) {
    struct TCase {
        const char* Name;
        const char* Written;  // the named file's bytes; nullptr: no file
        bool Stands;
    };
    const TCase Cases[] = {
        {"the file begins with the final head", "final head and the entries", true},
        {"the file still has its placeholder head", "placeholder and the entries", false},
        {"the file is cut short", "final", false},
        {"the file is missing", nullptr, false},
    };
    const std::vector<uint8_t> Head = {'f', 'i', 'n', 'a', 'l', ' ', 'h', 'e', 'a', 'd'};
    const std::string Lock = Folder.Path + "Sales.BVXLck";
    const std::string Named = Folder.Path + "saved.BVXUpd";
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Files.clear();
        std::filesystem::remove(Named);
        TTestBlockFile& File = NewFile(4, 64);
        std::filesystem::remove(File.GetFileName());
        File.Open();
        AppendBlocks(File, 6, 1);
        const TBytes Before = DiskBytes(File.GetFileName());
        TBVXTableFileBuffer* Block = File.GetBlock(2, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 4242);
        File.ReleaseBlock(Block);
        {
            TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
            Journal.AddFile(File);
            Journal.StandsWhenComplete(Named, Head);
            Journal.Write(true);
            File.WriteHeader(false);
        }
        const TBytes After = DiskBytes(File.GetFileName());
        File.Close();
        if (Case.Written)
            WriteDiskBytes(Named, TBytes(Case.Written, Case.Written + std::strlen(Case.Written)));
        ASSERT_TRUE(
            TBVXCommitJournal::Recover(*Engine->OSFileManager, nullptr, Lock, "Sales", false));
        EXPECT_EQ(DiskBytes(File.GetFileName()), Case.Stands ? After : Before);
        EXPECT_FALSE(std::filesystem::exists(TBVXCommitJournal::JournalFileName(Lock)));
    }
}

// A writer that dies in the closing of its commit: once the journal's
// closing section is whole, every block is written and other sessions may
// have read the files whose marks went, so the commit is kept (the headers
// the section holds are written, the marks gone); a section cut off while it
// was written means no mark went yet, and the commit is taken back; a whole
// section that fails its checksum is refused with nothing applied.
TEST_F(CommitJournal, ACommitWhoseClosingIsWholeIsKeptAndOneCutOffIsTakenBack) {
    enum class TOutcome { Kept, TakenBack, Refused, LeftAlone };
    struct TCase {
        const char* Name;
        bool Flushed;       // the commit was flushed
        size_t CutFromEnd;  // bytes of the journal's end that never reached it
        bool Damaged;       // the section's last byte changed
        TOutcome Outcome;
    };
    const TCase Cases[] = {
        {"the closing section is whole", false, 0, false, TOutcome::Kept},
        {"the closing section of a flushed commit is whole", true, 0, false, TOutcome::Kept},
        {"the section lacks its checksum's last byte", false, 1, false, TOutcome::TakenBack},
        {"the section lacks most of its header images", true, 40, false, TOutcome::TakenBack},
        {"the section of a flushed commit is whole and damaged", true, 0, true, TOutcome::Refused},
        // Without its flush a power loss may have kept part of the section.
        {"the section of an unflushed commit fails its checksum", false, 0, true,
         TOutcome::TakenBack},
        // Made anew since (as by OPTIMIZE): no header of the commit is put
        // over it.
        {"the file no longer carries the marked header", false, 0, false, TOutcome::LeftAlone},
    };
    const std::string Lock = Folder.Path + "Sales.BVXLck";
    const std::string JournalName = TBVXCommitJournal::JournalFileName(Lock);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Files.clear();
        TTestBlockFile& File = NewFile(4, 64);
        std::filesystem::remove(File.GetFileName());
        File.Open();
        AppendBlocks(File, 6, 1);
        const std::string Name = File.GetFileName();
        const TBytes Before = DiskBytes(Name);
        TBVXTableFileBuffer* Block = File.GetBlock(2, false, 0, 0);
        TTestBlockFile::SetValue(*Block, 4242);
        File.ReleaseBlock(Block);
        TBytes Marked;
        TBytes Cleared;
        {
            TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Lock, "Sales");
            Journal.HoldMarks();
            Journal.AddFile(File);
            Journal.Write(Case.Flushed);
            File.MarkHeaderWrite();
            File.WritePendingBlocks();
            Journal.AddMarked(File);
            Marked = DiskBytes(Name);
            Journal.Stand(Case.Flushed);
            Cleared = DiskBytes(Name);
            // The writer dies before its journal goes.
        }
        File.Close();
        ASSERT_NE(Marked, Before);
        ASSERT_NE(Cleared, Marked);
        // The mark as it was before the closing: the writer died before its
        // first clear reached the disk.
        const TBytes Left = Case.Outcome == TOutcome::LeftAlone ? Before : Marked;
        WriteDiskBytes(Name, Left);
        TBytes Journal = DiskBytes(JournalName);
        Journal.resize(Journal.size() - Case.CutFromEnd);
        if (Case.Damaged) Journal.back() = static_cast<uint8_t>(Journal.back() ^ 0x40);
        WriteDiskBytes(JournalName, Journal);
        if (Case.Outcome == TOutcome::Refused) {
            try {
                TBVXCommitJournal::Recover(*Engine->OSFileManager, nullptr, Lock, "Sales", false);
                ADD_FAILURE() << "a damaged closing section was applied";
            } catch (const EBVXException& Error) {
                EXPECT_EQ(Error.ErrorCode, 601);
            }
            EXPECT_EQ(DiskBytes(Name), Marked);
            EXPECT_TRUE(std::filesystem::exists(JournalName));
            std::filesystem::remove(JournalName);
            continue;
        }
        ASSERT_TRUE(
            TBVXCommitJournal::Recover(*Engine->OSFileManager, nullptr, Lock, "Sales", false));
        EXPECT_EQ(DiskBytes(Name), Case.Outcome == TOutcome::Kept        ? Cleared
                                   : Case.Outcome == TOutcome::LeftAlone ? Left
                                                                         : Before);
        EXPECT_FALSE(std::filesystem::exists(JournalName));
    }
}

}  // namespace
}  // namespace commitjournal_test
}  // namespace dbengine
