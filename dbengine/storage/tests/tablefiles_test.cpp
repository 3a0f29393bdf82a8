// Table block files on disk: names, the header byte for byte, the checks of
// opening, the two-phase header write, allocation, the file limit,
// encryption, verification and the old-copy, backup and restore copies.
#include "dbengine/storage/tablefiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "dbengine/catalog/privileges.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/tests/storage_fixture.h"

namespace dbengine {
namespace tablefiles_test {
namespace {

using testing::RaisedBy;
using testing::StorageTest;
using testing::TBytes;
using testing::TJournalEntry;
using testing::TJournalFileManager;
using testing::TRaised;
using testing::TTestBlockFile;
using testing::TTestTableManager;

using TableFileNames = StorageTest;

// Each case sets the table, database and manager flags, then compares the computed name. No file
// is opened here, so folders such as /scratch need not exist.
TEST_F(TableFileNames, FollowTheFolderRules) {
    Session->Close();
    Session->Settings->SetTempTablesPath("/scratch");
    Session->Open("host:7", "Reports", "");
    // The number is read only after the session has been reopened, because the expected names
    // contain the number of the session as it is now.
    const std::string Number = std::to_string(Session->GetSessionNumber());
    struct Case {
        const char* Name;
        bool InMemory;
        bool Information;
        bool Internal;
        bool Temporary;
        bool WorkingCopy;
        bool Private;
        std::string Expected;
    };
    // Flags are in the order of the struct. The update-file row sets both Temporary and
    // WorkingCopy and still expects the database folder, so WorkingCopy outranks Temporary. The
    // information table expects a name in the in-memory style, although its case runs with the
    // operating system's file manager.
    const Case kCases[] = {
        {"database table", false, false, false, false, false, false, Folder.Path + "Orders.BVXTst"},
        {"temporary table", false, false, false, true, false, false, "/scratch/Orders.BVXTst"},
        {"internal table", false, false, true, false, false, false, "/scratch/Orders.BVXTst"},
        {"update-file table", false, false, false, true, true, false,
         Folder.Path + "Orders.BVXTst"},
        {"information table", false, true, false, false, false, false,
         "host:7/" + Number + "/Reports/Sales/Information/Orders.BVXTst"},
        {"in-memory table", true, false, false, false, false, false, "host:7/Sales/Orders.BVXTst"},
        {"in-memory private table", true, false, false, false, false, true,
         "host:7/" + Number + "/Reports/Sales/Orders.BVXTst"},
        {"in-memory temporary table", true, false, false, true, false, false,
         "host:7/Sales/Temporary/Orders.BVXTst"},
    };
    // Every flag is assigned in every pass, so no case inherits a setting from the one before it.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Manager->FileManager = c.InMemory
                                   ? static_cast<TBVXFileManager*>(Engine->MemoryFileManager.get())
                                   : Engine->OSFileManager.get();
        Manager->InformationTable = c.Information;
        Table.Internal = c.Internal;
        Table.Temporary = c.Temporary;
        Table.WorkingCopy = c.WorkingCopy;
        Database.SessionPrivate = c.Private;
        TTestBlockFile File(Manager.get());
        File.InitHeader();
        EXPECT_EQ(File.GetFileName(), c.Expected);
        // The old copy's suffix goes after the whole name, extension included: Orders.BVXTst gives
        // Orders.BVXTst.Old.
        EXPECT_EQ(File.GetOldFileName(), c.Expected + ".Old");
    }
}

// While the file is closed, SetExtension replaces the extension in the base name. The original one
// is put back before Open. The call after Open is ignored without raising and leaves both
// FileBaseName and CurrentExtension as they were.
TEST_F(TableFileNames, ExtensionChangesOnlyWhileClosed) {
    TTestBlockFile& File = NewFile();
    File.InitHeader();
    File.SetExtension(".Other");
    EXPECT_EQ(File.FileBaseName, "Orders.Other");
    File.SetExtension(".BVXTst");
    File.Open();
    File.SetExtension(".Other");
    EXPECT_EQ(File.FileBaseName, "Orders.BVXTst");
    EXPECT_EQ(File.CurrentExtension, ".BVXTst");
}

TEST_F(TableFileNames, InMemoryFilesLiveUnderTheirNames) {
    Manager->FileManager = Engine->MemoryFileManager.get();
    // A session-private database puts the session number and session name into the path, which the
    // name built below must match.
    Database.SessionPrivate = true;
    {
        TTestBlockFile& File = NewFile();
        File.Open();
        // AppendBlocks numbers its values upwards from the last argument, so block 1 holds 8 and
        // block 2 holds 9. It also writes the header, which is why the blocks are found again
        // after reopening.
        AppendBlocks(File, 2, 8);
        File.Close();
        // No notice: an in-memory file is expected to be missing at first.
        EXPECT_TRUE(Session->LogEntries.empty());
    }
    const std::string Name =
        "host:7/" + std::to_string(Session->GetSessionNumber()) + "/Reports/Sales/Orders.BVXTst";
    EXPECT_TRUE(Engine->MemoryFileManager->FileExists(Name));
    TTestBlockFile& Again = NewFile();
    Again.Open();
    EXPECT_EQ(Again.GetBlockCount(), 2);
    EXPECT_EQ(ValueAt(Again, 2), 9);
    Again.Close();
    Again.DeleteFile();
    EXPECT_FALSE(Engine->MemoryFileManager->FileExists(Name));
}

using TableFileHeaders = StorageTest;

// Pins the layout on disk. The 64 header bytes are compared one by one, then a single appended
// block shows where the data starts and which header fields move. A change to any field's size or
// order breaks files that already exist, and shows here first.
TEST_F(TableFileHeaders, NewFileHoldsOnlyItsHeader) {
    TTestBlockFile& File = NewFile();
    File.InitHeader();
    File.Open();
    File.Stamp = 0x01020304;  // not written: the header is not modified
    // With HeaderModified unset this call writes nothing. The stamp therefore stays 0 on disk and
    // the change counter stays at the 1 it got when the file was created.
    File.WriteHeader(false);
    // Offsets that the other tests patch by number: structure ID 0, signature 4 to 19, character
    // set 20, encryption flag 24, password digest 25 to 40, change counter 41, free list 45, next
    // block 49, write mark 53, stamp 54. Integers are stored low byte first.
    const TBytes kGolden = {
        0x4D, 0x00, 0x00, 0x00,                          // structure ID 77
        0xCC, 0x10, 0x26, 0xEC, 0x39, 0x3B, 0x13, 0x8C,  // MD5 of the default signature
        0xF7, 0x62, 0xA4, 0xF0, 0xD9, 0x09, 0x81, 0xC3,  //
        0x00, 0x00, 0x00, 0x00,                          // character set
        0x00,                                            // not encrypted
        0xAE, 0x68, 0xC7, 0x21, 0xF5, 0xE0, 0xD6, 0x1F,  // MD5 of the default password
        0xD1, 0x3F, 0x8D, 0xBC, 0x7C, 0xEC, 0xE4, 0xB0,  //
        0x01, 0x00, 0x00, 0x00,                          // change counter: one header write
        0x00, 0x00, 0x00, 0x00,                          // free list empty
        0x01, 0x00, 0x00, 0x00,                          // next block 1
        0x00,                                            // no write in progress
        0x00, 0x00, 0x00, 0x00,                          // the file kind's stamp
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // padding to 64
    };
    EXPECT_EQ(DiskBytes(File.GetFileName()), kGolden);
    // Exactly one entry: the notice belongs to the creation of the file, and the later WriteHeader
    // adds none.
    ASSERT_EQ(Session->LogEntries.size(), 1u);
    EXPECT_EQ(Session->LogEntries[0].Category, 0);
    EXPECT_EQ(Session->LogEntries[0].FunctionCode, fcOpenTable);
    EXPECT_EQ(Session->LogEntries[0].Text, "The table file " + File.GetFileName() +
                                               " was not present on disk and was automatically "
                                               "created");

    // Block 1 starts at the data start; the bytes after the header stay unused.
    AppendBlocks(File, 1, 42);
    TBytes Bytes = DiskBytes(File.GetFileName());
    ASSERT_EQ(Bytes.size(), 1024u + 64u);
    EXPECT_TRUE(
        std::all_of(Bytes.begin() + 64, Bytes.begin() + 1024, [](uint8_t B) { return B == 0; }));
    // A block starts with its 4-byte link and the test value follows, so the low byte of block 1's
    // value is at 1024 + 4.
    EXPECT_EQ(Bytes[1024 + 4], 42);
    EXPECT_EQ(Bytes[41], 2);  // the counter moved with the second header write
    EXPECT_EQ(Bytes[49], 2);  // next block 2
}

// Two ways to create a missing file without a log entry: a manager that is restoring, and a
// temporary table. The log is checked once, after both.
TEST_F(TableFileHeaders, RestoringAndTemporaryTablesCreateWithoutNotice) {
    Manager->Restoring = true;
    NewFile().Open();
    Manager->Restoring = false;
    // The temporary folder set below is the same folder as the database's. Without a new name the
    // second open would find the Orders file just made and create nothing.
    Table.Name = Table.StoredName = "Scratch";
    Table.Temporary = true;
    Session->Close();
    Session->Settings->SetTempTablesPath(Folder.Path);
    Session->Open("host:7", "Reports", "");
    TTestBlockFile& Temporary = NewFile();
    Temporary.Open();
    EXPECT_TRUE(Session->LogEntries.empty());
    // The counter of a temporary table never moves.
    AppendBlocks(Temporary, 3, 1);
    EXPECT_EQ(Temporary.ChangeCounter, 0);
    EXPECT_EQ(DiskBytes(Temporary.GetFileName())[41], 0);
}

// Writes one sound file, then for each case puts its bytes back, damages them and opens. Cases
// with several faults at once fix the order of the checks, as only the first failing check is
// named in the error.
TEST_F(TableFileHeaders, OpeningChecksInOrder) {
    {
        TTestBlockFile& File = NewFile();
        File.Open();
        AppendBlocks(File, 2, 5);
        File.Close();
    }
    const std::string Name = Folder.Path + "Orders.BVXTst";
    const TBytes Original = DiskBytes(Name);
    // Offset and Value are captured by copy, since the returned patch runs long after this call
    // has ended.
    auto Set = [](int32_t Offset, uint8_t Value) { return [=](TBytes& H) { H[Offset] = Value; }; };
    const std::string Prefix = "There is an error in the metadata for the table Orders (";
    struct Case {
        const char* Name;
        std::vector<std::function<void(TBytes&)>> Patches;
        uint32_t TableStructure;
        uint8_t State;
        std::string Expected;
    };
    const std::string Charset =
        "The character set does not match the character set in use by the engine";
    const std::string Signature =
        "The signature does not match the default or current engine signature";
    const std::string Structure =
        "The internal structure does not match the structure in the catalog";
    const std::string Incomplete = "A write operation did not complete and a repair is required";
    // Byte 20 is in the character set, 5 in the signature, 0 in the structure ID, 30 in the
    // password digest, and 53 is the write mark. The plain structure cases leave the file at 77
    // and make the table expect 78 instead. Creating or repairing lifts the structure check, and
    // repairing also lifts the check of the write mark.
    const Case kCases[] = {
        {"sound file", {}, 77, 0, ""},
        {"password of an unencrypted table is not looked at", {Set(30, 0x55)}, 77, 0, ""},
        {"character set before signature and structure",
         {Set(20, 1), Set(5, 0), Set(0, 9)},
         77,
         0,
         Charset},
        {"signature before structure", {Set(5, 0), Set(0, 9)}, 77, 0, Signature},
        {"structure", {}, 78, 0, Structure},
        {"structure while the table is being created", {}, 78, BVX_STATE_CREATING, ""},
        {"structure while repairing", {}, 78, BVX_STATE_REPAIRING, ""},
        {"write in progress", {Set(53, 1)}, 77, 0, Incomplete},
        {"metadata before the write mark", {Set(20, 1), Set(53, 1)}, 77, 0, Charset},
        {"write in progress while repairing", {Set(53, 1)}, 77, BVX_STATE_REPAIRING, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // Starting again from the sound bytes keeps the patches of earlier cases from adding up.
        WriteDiskBytes(Name, Original);
        for (const auto& Patch : c.Patches) PatchHeader(Name, false, Patch);
        Table.StructureID = c.TableStructure;
        Table.ObjectState = c.State;
        TTestBlockFile File(Manager.get());
        File.InitHeader();
        TRaised Raised = RaisedBy([&] { File.Open(); });
        if (c.Expected.empty()) {
            EXPECT_EQ(Raised, (TRaised{0, "(no error)"}));
            EXPECT_TRUE(File.IsOpen());
            EXPECT_EQ(File.GetBlockCount(), 2);
        } else {
            EXPECT_EQ(Raised, (TRaised{100, Prefix + c.Expected + ")"}));
            // A refused open must leave the object closed, not holding a file whose header it
            // rejected.
            EXPECT_FALSE(File.IsOpen());
        }
        Table.ObjectState = 0;
    }
}

// Checks the encrypted form from both sides: the raw bytes must not show the plain values, and one
// block deciphered by hand must give its value back. Afterwards the file is reopened normally and
// then with a damaged encryption flag and password digest.
TEST_F(TableFileHeaders, EncryptedTablesEncipherHeaderAndBlocks) {
    Table.Encrypted = true;
    {
        TTestBlockFile& File = NewFile();
        File.Open();
        // Blocks 1, 2 and 3 get 0x11223344, 0x11223345 and 0x11223346.
        AppendBlocks(File, 3, 0x11223344);
        File.Close();
    }
    const std::string Name = Folder.Path + "Orders.BVXTst";
    TBytes Bytes = DiskBytes(Name);
    // Nothing of the plain header or block values shows on disk.
    EXPECT_NE(TBytes(Bytes.begin(), Bytes.begin() + 4), (TBytes{0x4D, 0, 0, 0}));
    // Takes block 2 alone, the 64 bytes from 1024 + 64, and deciphers it with the password digest
    // as the key. That it works without block 1 shows that blocks are enciphered separately, which
    // lets a single block be read or rewritten.
    TBVXMemoryStream Block;
    Block.SetSize(64);
    std::copy(Bytes.begin() + 1024 + 64, Bytes.begin() + 1024 + 128, Block.Memory);
    // 0x45 is the low byte of block 2's value 0x11223345, and would stand at byte 4 if the block
    // were plain.
    EXPECT_NE(Block.Memory[4], 0x45);
    Block.SetEncryptionKey(Session->Settings->EncryptionPasswordDigest());
    // Decrypt works from the current position, so the stream is rewound first and then moved past
    // the link to the value.
    Block.SetPosition(0);
    Block.Decrypt(64);
    Block.SetPosition(4);
    EXPECT_EQ(Block.ReadInteger(), 0x11223345);

    TTestBlockFile& Again = NewFile();
    Again.Open();
    EXPECT_EQ(Again.GetBlockCount(), 3);
    EXPECT_EQ(ValueAt(Again, 3), 0x11223346);
    Again.Close();

    const std::string Prefix = "There is an error in the metadata for the table Orders (";
    // The header says it is not encrypted.
    TBytes Saved = DiskBytes(Name);
    // The second argument is true because this header is enciphered on disk; the tests of
    // unencrypted files pass false.
    PatchHeader(Name, true, [](TBytes& H) { H[24] = 0; });
    EXPECT_EQ(
        RaisedBy([&] { NewFile().Open(); }),
        (TRaised{100, Prefix + "The encryption status does not match the encryption status in "
                               "the configuration or catalog)"}));
    // Another password digest in the header.
    WriteDiskBytes(Name, Saved);
    // Byte 26 lies in the password digest. Flipping all its bits makes it differ whatever the
    // digest is, where a fixed value might happen to match. In an unencrypted table the same field
    // is ignored.
    PatchHeader(Name, true, [](TBytes& H) { H[26] ^= 0xFF; });
    const TRaised WrongPassword{
        100, Prefix +
                 "The encryption password does not match the default or current engine "
                 "encryption password, which may be caused by the character set not matching "
                 "the character set in use by the engine)"};
    EXPECT_EQ(RaisedBy([&] { NewFile().Open(); }), WrongPassword);
}

// The journal records writes and flushes in order, so this test fixes the protocol that crash
// recovery rests on: set the mark, write the blocks, clear the mark.
TEST_F(TableFileHeaders, WriteMarksTheFileAroundItsBlocks) {
    TJournalFileManager& Journal = UseJournal();
    TTestBlockFile& File = NewFile();
    File.Open();
    // An entry holds the operation, offset, length and the mark that a header write carries;
    // entries that are not header writes have -1 there.
    auto Header = [](int32_t Mark) { return TJournalEntry{'W', 0, 64, Mark}; };
    const TJournalEntry Flush{'F', 0, 0, -1};
    // Creation writes the header with its mark, then clears it, synced each time.
    EXPECT_EQ(Journal.Entries,
              (std::vector<TJournalEntry>{Header(1), Flush, Flush, Header(0), Flush}));

    struct Case {
        bool FlushToDisk;
        std::vector<TJournalEntry> Expected;
    };
    // Blocks 1 and 2 are neighbours, so their 2 * 64 bytes go out as one write at the data start.
    const TJournalEntry Blocks{'W', 1024, 128, -1};
    // The first flush puts the mark on disk before any block changes, and the second puts the
    // blocks there before the mark is cleared. Without either, a crash could leave half-written
    // blocks under a header that looks complete. Without FlushToDisk the order of the writes is
    // the same, but nothing forces it onto the disk.
    const Case kCases[] = {
        {true, {Header(1), Flush, Blocks, Flush, Header(0), Flush}},
        {false, {Header(1), Blocks, Header(0)}},
    };
    int32_t First = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.FlushToDisk);
        Journal.Entries.clear();
        for (int32_t N = 1; N <= 2; ++N) {
            TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
            TTestBlockFile::SetValue(*Block, First++);
            File.ReleaseBlock(Block);
        }
        File.WriteHeader(c.FlushToDisk);
        EXPECT_EQ(Journal.Entries, c.Expected);
        if (First == 3) First = 1;  // both passes rewrite blocks 1 and 2
    }
}

// Fails a header write halfway and follows the file through the refusal to open, the repair and
// the next normal open.
TEST_F(TableFileHeaders, AnInterruptedWriteLeavesTheMarkAndNeedsRepair) {
    TJournalFileManager& Journal = UseJournal();
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 2, 1);
    // The header with the mark is written; the blocks are not.
    TBVXTableFileBuffer* Block = File.GetBlock(1, false, 0, 0);
    TTestBlockFile::SetValue(*Block, 99);
    File.ReleaseBlock(Block);
    // One more write is let through, which is the header with its mark. The block write after it
    // fails.
    Journal.WritesLeft = 1;
    EXPECT_EQ(RaisedBy([&] { File.WriteHeader(true); }),
              (TRaised{601,
                       "The table Orders is corrupt (Error flushing test blocks from cache to "
                       "disk)"}));
    // Takes the limit off again, so that the later repair can write.
    Journal.WritesLeft = -1;
    // The table manager then reloads the header: the write shows as incomplete.
    const TRaised Incomplete{100,
                             "There is an error in the metadata for the table Orders (A write "
                             "operation did not complete and a repair is required)"};
    EXPECT_EQ(RaisedBy([&] { File.ReloadHeader(); }), Incomplete);
    // The stream and buffers are dropped without Close. The value 99 exists only in memory at this
    // point and must be lost with them, so that the file stays as the failed write left it.
    File.FileStream.reset();
    File.DropBuffers(false);
    TTestBlockFile& Again = NewFile();
    EXPECT_EQ(RaisedBy([&] { Again.Open(); }), Incomplete);

    // While repairing the file opens; verification reports and clears the mark.
    Table.ObjectState = BVX_STATE_REPAIRING;
    Again.Open();
    bool Repaired = false;
    EXPECT_TRUE(Again.Verify(Repaired, true));
    EXPECT_TRUE(Repaired);
    EXPECT_EQ(Session->LogMessages,
              (std::vector<std::string>{"Verification error for the Orders table file " +
                                        Again.GetFileName() + " (Write interrupted) - Fixed"}));
    // The repair cleared the mark in memory; this writes it to disk. With the mark still in the
    // file, the open below would be refused once ObjectState is back at 0.
    Again.WriteHeader(true);
    Again.Close();
    Table.ObjectState = 0;
    TTestBlockFile& Repaired2 = NewFile();
    Repaired2.Open();
    EXPECT_EQ(ValueAt(Repaired2, 1), 1);  // the old block: the new one never reached the file
    EXPECT_EQ(ValueAt(Repaired2, 2), 2);
}

TEST_F(TableFileHeaders, DamagedFilesAreRefused) {
    {
        TTestBlockFile& File = NewFile();
        File.Open();
        AppendBlocks(File, 2, 1);
        File.Close();
    }
    const std::string Name = Folder.Path + "Orders.BVXTst";
    const TBytes Sound = DiskBytes(Name);
    // A short header.
    WriteDiskBytes(Name, TBytes(Sound.begin(), Sound.begin() + 30));
    // Only 30 of the 64 header bytes are left. This is reported as corruption (601) and not as a
    // metadata error (100), because there is no whole header to compare.
    TTestBlockFile& Short = NewFile();
    EXPECT_EQ(RaisedBy([&] { Short.Open(); }),
              (TRaised{601, "The table Orders is corrupt (Error reading header from disk)"}));
    EXPECT_FALSE(Short.IsOpen());
    // A count of blocks beyond the file: the missing block cannot be read.
    WriteDiskBytes(Name, Sound);
    // Next block 5 means 4 blocks, but the file ends after block 2. Opening does not compare the
    // count with the file size, so the fault appears only when a missing block is read.
    PatchHeader(Name, false, [](TBytes& H) { H[49] = 5; });
    TTestBlockFile& Long = NewFile();
    Long.Open();
    EXPECT_EQ(ValueAt(Long, 2), 2);
    // The numbers in the message: the file has 1024 + 2 * 64 = 1152 bytes, block 4 would start at
    // 1024 + 3 * 64 = 1216, and one block of 64 was asked for.
    EXPECT_EQ(RaisedBy([&] { Long.GetBlock(4, true, 4, BVX_READ_FORWARD); }),
              (TRaised{601,
                       "The table Orders is corrupt (Error reading test blocks into cache - Size: "
                       "1152 Offset: 1216 Requested: 64 Actual: 0)"}));
    // The one read is that of block 2; the failed read of block 4 is not counted.
    EXPECT_EQ(Long.Reads, 1);
    Long.Close();
    // The smallest next block number: no blocks to walk, and verification
    // names the count without overflowing.
    WriteDiskBytes(Name, Sound);
    // The bytes 00 00 00 80 are -2147483648, the smallest 32-bit number. The count is one less,
    // -2147483649, which no longer fits into 32 bits, so verification has to calculate it in a
    // wider type.
    PatchHeader(Name, false, [](TBytes& H) {
        H[49] = H[50] = H[51] = 0;
        H[52] = 0x80;
    });
    TTestBlockFile& Negative = NewFile();
    Negative.Open();
    EXPECT_EQ(Negative.GetBlockCount(), 0);
    bool Repaired = false;
    EXPECT_TRUE(Negative.Verify(Repaired, true));
    EXPECT_EQ(
        Session->LogMessages,
        (std::vector<std::string>{"Verification error for the Orders table file " + Name +
                                  " (Invalid total test block count (-2147483649)) - Fixed"}));
    // The repaired count comes from the file's size: (1152 - 1024) / 64 = 2.
    EXPECT_EQ(Negative.GetBlockCount(), 2);
}

using TableFileBlocks = StorageTest;

// The free list works as a stack: the block freed last is handed out first, and the file grows
// only when the list is empty.
TEST_F(TableFileBlocks, FreeListIsReusedBeforeAppending) {
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 4, 10);
    // The block stays pinned while FreeBlock links it into the list, and is released only
    // afterwards.
    auto Free = [&](int32_t N) {
        TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
        File.FreeBlock(Block);
        File.ReleaseBlock(Block);
    };
    Free(2);
    Free(4);
    File.WriteHeader(false);
    EXPECT_EQ(File.FreeListHead, 4);
    // Only looks at the next block to be given out: the list still starts with 4 when the
    // allocations below begin.
    EXPECT_EQ(File.GetNextFreeBlock(), 4);
    // The free list is threaded through the links on disk: 4 -> 2 -> end.
    TBytes Bytes = DiskBytes(File.GetFileName());
    // Block N starts at 1024 + (N - 1) * 64 and its first bytes are the link. Block 4 points to 2,
    // and block 2 ends the list with 0.
    EXPECT_EQ(Bytes[1024 + 3 * 64], 2);
    EXPECT_EQ(Bytes[1024 + 1 * 64], 0);
    EXPECT_EQ(Bytes[45], 4);

    std::vector<int32_t> Given;
    // The first two rounds take 4 and then 2 from the list; the third finds it empty and appends
    // block 5.
    for (int32_t I = 0; I < 3; ++I) {
        TBVXTableFileBuffer* Block = File.AllocateBlock();
        Given.push_back(Block->BlockNumber);
        // A reused block must not keep its free-list link. Block 4 still pointed to block 2 when
        // it was taken.
        EXPECT_EQ(Block->Link, 0);
        EXPECT_EQ(Block->PinCount, 1);
        TTestBlockFile::SetValue(*Block, 100 + I);
        File.ReleaseBlock(Block);
    }
    EXPECT_EQ(Given, (std::vector<int32_t>{4, 2, 5}));
    EXPECT_EQ(File.FreeListHead, 0);
    EXPECT_EQ(File.GetBlockCount(), 5);
}

TEST_F(TableFileBlocks, AppendPastTheLimitRaisesBeforeAnythingChanges) {
    TJournalFileManager& Journal = UseJournal();
    // Room for exactly two blocks: 1152 bytes. A third would end at 1216, so the limit is checked
    // against the end of the new block.
    Journal.Limit = 1024 + 2 * 64;
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 2, 1);
    const int32_t Held = File.BufferCount;
    // The message names the table by engine and database, not by its path on disk.
    EXPECT_EQ(RaisedBy([&] { File.AllocateBlock(); }),
              (TRaised{407, "The table Orders is full (host:7/Sales/Orders.BVXTst)"}));
    // A failed allocation leaves no trace: the number 3 is not used up, no buffer is kept, and the
    // header is not marked as modified, so the next header write does not count a block that was
    // never made.
    EXPECT_EQ(File.NextBlockNumber, 3);
    EXPECT_EQ(File.BufferCount, Held);
    EXPECT_FALSE(File.HeaderModified);
}

TEST_F(TableFileBlocks, EmptyTruncatesToTheDataStart) {
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 5, 1);
    const int32_t Counter = File.ChangeCounter;
    // Empty and the header write together move the counter by one, so other sessions see a single
    // change. The file is cut to the data start at 1024, not to the 64 header bytes, and block
    // numbers begin at 1 again.
    File.Empty();
    File.WriteHeader(false);
    EXPECT_EQ(DiskBytes(File.GetFileName()).size(), 1024u);
    EXPECT_EQ(File.ChangeCounter, Counter + 1);
    AppendBlocks(File, 1, 7);
    EXPECT_EQ(File.GetBlockCount(), 1);
    EXPECT_EQ(DiskBytes(File.GetFileName()).size(), 1024u + 64u);
}

using TableFileVerification = StorageTest;

// Runs each damaged header twice, first only reporting and then repairing. After a repair the file
// is written and verified again, and that second run must find nothing.
TEST_F(TableFileVerification, ReportsAndRepairsTheHeader) {
    const std::string Name = Folder.Path + "Orders.BVXTst";
    const std::string Lead = "Verification error for the Orders table file " + Name + " (";
    struct Case {
        const char* Name;
        int32_t ExtraBytes;  // added to (or cut from) the file after 3 blocks
        int32_t Next;        // next block number written into the header
        int32_t Free;
        std::vector<std::string> Findings;
        int32_t RepairedNext;
        int64_t RepairedSize;
    };
    // Each file starts with 3 blocks, so a sound next block number is 4 and valid free pointers
    // are 1 to 3. In the last case all blocks are cut off: the count of 2 is reported and lowered
    // to 0, and the free pointer 2 is a second finding.
    const Case kCases[] = {
        {"sound", 0, 4, 0, {}, 4, 1024 + 3 * 64},
        {"partial trailing block",
         10,
         4,
         0,
         {"Invalid test block boundary detected"},
         4,
         1024 + 3 * 64},
        {"count beyond the file",
         0,
         9,
         0,
         {"Invalid total test block count (8)"},
         4,
         1024 + 3 * 64},
        {"free pointer beyond the blocks",
         0,
         4,
         4,
         {"Invalid free test block list pointer (4)"},
         4,
         1024 + 3 * 64},
        {"negative free pointer",
         0,
         4,
         -3,
         {"Invalid free test block list pointer (-3)"},
         4,
         1024 + 3 * 64},
        {"no blocks but a count and a free pointer",
         -3 * 64,
         3,
         2,
         {"Invalid total test block count (2)", "Invalid free test block list pointer (2)"},
         1,
         1024},
    };
    for (bool Repair : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.Name) + (Repair ? " repaired" : ""));
            std::remove(Name.c_str());
            {
                TTestBlockFile File(Manager.get());
                File.InitHeader();
                File.Open();
                AppendBlocks(File, 3, 1);
                File.Close();
            }
            TBytes Bytes = DiskBytes(Name);
            // A negative ExtraBytes wraps around in the unsigned sum and still gives the right
            // size: 1216 - 192 = 1024.
            Bytes.resize(Bytes.size() + c.ExtraBytes, 0xEE);
            WriteDiskBytes(Name, Bytes);
            PatchHeader(Name, false, [&](TBytes& H) {
                // The block numbers are small, so the low byte is enough for Next. A negative free
                // pointer also needs its upper three bytes set: -3 is FD FF FF FF.
                H[49] = static_cast<uint8_t>(c.Next);
                H[45] = static_cast<uint8_t>(c.Free);
                H[46] = H[47] = H[48] = c.Free < 0 ? 0xFF : 0;
            });
            Session->LogMessages.clear();
            TTestBlockFile File(Manager.get());
            File.InitHeader();
            File.Open();
            bool Repaired = false;
            // Blocks the header counts beyond the file cannot be read: the
            // blocks go unchecked unless a repair gives them up.
            const int32_t Held = (3 * 64 + c.ExtraBytes) / 64;
            // Verify's answer tells whether the blocks could be checked, not whether the file was
            // sound. With 10 extra bytes, Held is 202 / 64 = 3 and a next number of 4 passes in
            // spite of the finding. With a next number of 9 and no repair the answer is false.
            EXPECT_EQ(File.Verify(Repaired, Repair), Repair || c.Next <= Held + 1);
            // Despite its name, Repaired is set whenever something was found, also when Repair is
            // false and nothing was fixed.
            EXPECT_EQ(Repaired, !c.Findings.empty());
            std::vector<std::string> Expected;
            for (const std::string& F : c.Findings)
                Expected.push_back(Lead + F + (Repair ? ") - Fixed" : ") - Not Fixed"));
            EXPECT_EQ(Session->LogMessages, Expected);
            if (Repair) {
                EXPECT_EQ(File.NextBlockNumber, c.RepairedNext);
                // A bad free pointer is set to 0, which gives up the list; the repair does not try
                // to rebuild it.
                EXPECT_EQ(File.FreeListHead, 0);
                // The file takes its repaired size by the time this write is done: with the 10
                // trailing bytes it goes from 1226 back to 1216.
                File.WriteHeader(true);
                EXPECT_EQ(static_cast<int64_t>(DiskBytes(Name).size()), c.RepairedSize);
                Session->LogMessages.clear();
                // After a repair with findings Repaired still holds true here, so Verify has to
                // set it to false itself.
                EXPECT_TRUE(File.Verify(Repaired, false));
                EXPECT_FALSE(Repaired);
                EXPECT_TRUE(Session->LogMessages.empty());
            }
            File.Close();
            Files.clear();
        }
    }
}

TEST_F(TableFileVerification, FindingsAboutAnObjectNameIt) {
    TTestBlockFile& File = NewFile();
    File.Open();
    TBVXBaseTable Column(nullptr, nullptr, nullptr);  // any catalog object with a kind and name
    Column.Name = "Totals";
    // Reporting only adds to the log and raises nothing, so a verification can go on and collect
    // further findings. The last argument chooses between "Not Fixed" and "Fixed".
    File.ReportVerifyError("Invalid key", &Column, false);
    File.ReportVerifyError("Invalid key", &Column, true);
    EXPECT_EQ(Session->LogMessages,
              (std::vector<std::string>{
                  "Verification error for the table Totals in the Orders table file " +
                      File.GetFileName() + " (Invalid key) - Not Fixed",
                  "Verification error for the table Totals in the Orders table file " +
                      File.GetFileName() + " (Invalid key) - Fixed"}));
}

// Revalidate sets the access mode from the table's lock state and drops cached blocks when another
// manager has changed the file.
TEST_F(TableFileVerification, RevalidationFollowsTheLockAndTheCounter) {
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 2, 1);
    // Puts a block into the cache, so that the later BufferCount of 0 shows that the cache was
    // really emptied.
    EXPECT_EQ(ValueAt(File, 1), 1);
    // A second manager on the same table plays the other writer. Its append makes the file 3
    // blocks long and moves the counter on disk, while File still knows only 2.
    TTestTableManager Other(*Session, Database, Table, Engine->OSFileManager.get(), Folder.Path);
    TTestBlockFile& Theirs = NewFile(16, 64, &Other);
    Theirs.Open();
    AppendBlocks(Theirs, 1, 3);
    Table.SetLockState(LOCK_EXCLUSIVE);
    File.Revalidate();
    EXPECT_EQ(File.AccessMode, BVX_ACCESS_BUFFERED);
    EXPECT_EQ(File.BufferCount, 0);
    EXPECT_EQ(File.GetBlockCount(), 3);
    Table.ClearLockState(LOCK_EXCLUSIVE);
    File.Revalidate();
    EXPECT_EQ(File.AccessMode, BVX_ACCESS_IMMEDIATE);
    // Theirs refers to Other, which is a local of this test. The files are released here, before
    // Other is destroyed, because the fixture's own list would outlive it.
    Files.clear();
}

using TableFileCopies = StorageTest;

TEST_F(TableFileCopies, OldCopiesCopyOrMoveTheFile) {
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 3, 1);
    const TBytes Before = DiskBytes(File.GetFileName());
    // With false the file is copied, so it stays in use, and restoring leaves the old copy in
    // place until DeleteOldCopy. With true, further down, the file is moved each way and only one
    // of the two names exists afterwards.
    File.SaveOldCopy(false);
    EXPECT_EQ(DiskBytes(File.GetOldFileName()), Before);
    AppendBlocks(File, 2, 50);
    EXPECT_NE(DiskBytes(File.GetFileName()), Before);
    File.RestoreOldCopy(false);
    EXPECT_EQ(DiskBytes(File.GetFileName()), Before);
    File.DeleteOldCopy();
    EXPECT_FALSE(Engine->OSFileManager->FileExists(File.GetOldFileName()));
    File.Close();

    File.SaveOldCopy(true);
    EXPECT_FALSE(Engine->OSFileManager->FileExists(File.GetFileName()));
    EXPECT_EQ(DiskBytes(File.GetOldFileName()), Before);
    // Puts another file under the original name, to show that restoring by a move replaces what is
    // there.
    WriteDiskBytes(File.GetFileName(), TBytes(10, 1));
    File.RestoreOldCopy(true);
    EXPECT_EQ(DiskBytes(File.GetFileName()), Before);
    EXPECT_FALSE(Engine->OSFileManager->FileExists(File.GetOldFileName()));

    File.RenameFile("Invoices");
    EXPECT_EQ(DiskBytes(Folder.Path + "Invoices.BVXTst"), Before);
    // RenameFile changes only the name on disk. The file's name is derived from the table, so
    // StoredName has to follow before DeleteFile can find the renamed file.
    Table.StoredName = "Invoices";
    File.DeleteFile();
    EXPECT_FALSE(Engine->OSFileManager->FileExists(Folder.Path + "Invoices.BVXTst"));
}

// The file has 1024 + 50 * 4096 = 205824 bytes, which makes three chunks of 65536 and a last one
// of 9216.
TEST_F(TableFileCopies, BackupRestoresTheFileExactly) {
    TTestBlockFile& File = NewFile(16, 4096);
    File.Open();
    // About 200 KB: several chunks, the last one short.
    for (int32_t I = 0; I < 50; ++I) {
        TBVXTableFileBuffer* Block = File.AllocateBlock();
        for (int32_t J = 4; J < 4096; ++J)
            Block->DataStream->Memory[J] = static_cast<uint8_t>(I * 7 + J % 13);
        // The bytes are written straight into the buffer, so the block has to be marked by hand;
        // otherwise WriteHeader would not know that it must be saved.
        Block->Modified = true;
        File.ReleaseBlock(Block);
    }
    File.WriteHeader(false);
    const TBytes Original = DiskBytes(File.GetFileName());
    const int64_t Total = static_cast<int64_t>(Original.size());
    for (int32_t Level : {0, 6}) {
        SCOPED_TRACE(Level);
        TBVXMemoryStream Backup;
        int64_t Done = 0;
        EXPECT_TRUE(File.BackupCopy(Backup, Done, false, Level, Total));
        EXPECT_EQ(Done, Total);
        // Chunks: length and bytes, then the closing 0.
        Backup.SetPosition(0);
        int64_t Chunks = 0;
        for (int32_t Length = Backup.ReadInteger(); Length != 0; Length = Backup.ReadInteger()) {
            ++Chunks;
            // Only an uncompressed length is bounded by the chunk size; for the other level it is
            // the length of the compressed data. The number of chunks is the same for both,
            // because the file is divided before it is compressed.
            if (Level == 0) {
                EXPECT_LE(Length, 65536);
            }
            Backup.Seek(Length, 1);
        }
        EXPECT_EQ(Chunks, (Total + 65535) / 65536);
        EXPECT_EQ(Backup.Remaining(), 0);

        // The target needs a name of its own, or the restore would overwrite the file it is
        // compared with.
        Table.Name = Table.StoredName = "Copy";
        TTestBlockFile& Target = NewFile(16, 4096);
        Target.Open();
        Backup.SetPosition(0);
        Done = 0;
        EXPECT_TRUE(Target.RestoreCopy(Backup, Done, Level, Total));
        EXPECT_EQ(Done, Total);
        // The restored bytes include the header, which replaces the one that Target wrote when it
        // created its file.
        EXPECT_EQ(DiskBytes(Target.GetFileName()), Original);
        Target.FileStream.reset();
        Target.DropBuffers(false);
        // The file is deleted while the table is still called "Copy". After the name is set back,
        // the same call would delete Orders.
        Target.DeleteFile();
        Table.Name = Table.StoredName = "Orders";
    }
}

TEST_F(TableFileCopies, SkippedAndDamagedCopies) {
    TTestBlockFile& File = NewFile();
    File.Open();
    AppendBlocks(File, 2, 1);
    TBVXMemoryStream Backup;
    int64_t Done = 0;
    // A skipped file still takes its place in the backup, as a closing 0 of 4 bytes, so a restore
    // can read on in step. Done does not move.
    EXPECT_TRUE(File.BackupCopy(Backup, Done, true, 0, 100));
    EXPECT_EQ(Backup.Size(), 4);
    EXPECT_EQ(Done, 0);
    Backup.SetPosition(0);
    // Restoring a copy without chunks empties the file completely, header included.
    EXPECT_TRUE(File.RestoreCopy(Backup, Done, 0, 100));
    EXPECT_EQ(DiskBytes(File.GetFileName()).size(), 0u);

    // A restore stops at the first length 0, also when more follows.
    TBVXMemoryStream Copy;
    Copy.WriteInteger(3);
    Copy.WriteByte(7);
    Copy.WriteByte(8);
    Copy.WriteByte(9);
    Copy.WriteInteger(0);
    Copy.WriteInteger(2);
    Copy.WriteByte(1);
    Copy.WriteByte(1);
    Copy.SetPosition(0);
    EXPECT_TRUE(File.RestoreCopy(Copy, Done, 0, 100));
    EXPECT_EQ(DiskBytes(File.GetFileName()), (TBytes{7, 8, 9}));

    const std::string Name = File.GetFileName();
    struct Case {
        const char* Name;
        std::function<void(TBVXMemoryStream&)> Write;
        int32_t Level;
        std::string Detail;
    };
    const std::string ReadError = "Error reading the file " + Name + " from the backup";
    // The first four cases break the framing: a length that is too large or negative, data that
    // ends inside a chunk, and a missing closing 0. In the last case the framing is right, so the
    // error can come only from decompressing the 4 bytes.
    const Case kCases[] = {
        {"over-long chunk", [](TBVXMemoryStream& S) { S.WriteInteger(100000000); }, 0, ReadError},
        {"negative chunk", [](TBVXMemoryStream& S) { S.WriteInteger(-5); }, 0, ReadError},
        {"chunk beyond the copy",
         [](TBVXMemoryStream& S) {
             S.WriteInteger(10);
             S.WriteByte(1);
         },
         0, ReadError},
        {"no closing length",
         [](TBVXMemoryStream& S) {
             S.WriteInteger(1);
             S.WriteByte(1);
         },
         0, ReadError},
        {"damaged compressed chunk",
         [](TBVXMemoryStream& S) {
             S.WriteInteger(4);
             S.WriteInteger(0x12345678);
             S.WriteInteger(0);
         },
         6, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TBVXMemoryStream Damaged;
        c.Write(Damaged);
        Damaged.SetPosition(0);
        TRaised Raised = RaisedBy([&] { File.RestoreCopy(Damaged, Done, c.Level, 100); });
        EXPECT_EQ(Raised.Code, 1301);
        if (!c.Detail.empty()) {
            EXPECT_EQ(Raised.Message, "Error restoring the database Sales (" + c.Detail + ")");
        } else {
            // Searching backwards from position 0 finds the text only at the very start, so this
            // is a prefix test. The rest of the message depends on the decompression error and is
            // left open.
            EXPECT_EQ(Raised.Message.rfind("Error restoring the database Sales (Unknown error "
                                           "occurred with the file " +
                                               Name + " (",
                                           0),
                      0u)
                << Raised.Message;
        }
    }
}

TEST_F(TableFileCopies, ProgressCanStopACopy) {
    TTestBlockFile& File = NewFile(16, 4096);
    File.Open();
    AppendBlocks(File, 40, 1);
    // With no minimum interval each step is reported at once, so the list of reports does not
    // depend on how fast the copy runs.
    Session->Progress->MinReportInterval = 0;
    std::vector<int32_t> Reported;
    // The handler refuses at every report, also the one at the start. The copy still writes its
    // first chunk, as it stops only on the answer to its own step.
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        Reported.push_back(Percent);
        Continue = false;
    };
    Session->ProgressStart();
    TBVXMemoryStream Backup;
    int64_t Done = 0;
    const int64_t Total = static_cast<int64_t>(DiskBytes(File.GetFileName()).size());
    // A copy stopped by the user answers false and does not raise. The file has 1024 + 40 * 4096 =
    // 164864 bytes, so the first chunk is reported as 39 percent.
    EXPECT_FALSE(File.BackupCopy(Backup, Done, false, 0, Total));
    Session->ProgressFinish();
    EXPECT_EQ(Done, 65536);
    // One chunk, then the closing 0.
    EXPECT_EQ(Backup.Size(), 4 + 65536 + 4);
    // Started, the one step that was refused, finished.
    EXPECT_EQ(Reported, (std::vector<int32_t>{0, static_cast<int32_t>(65536 * 100 / Total), 100}));
}

using TableFileCrashes = StorageTest;

// A child rewrites every block with the number of its round and writes the
// header, telling the parent each finished round; the parent kills it at
// some point and opens the file again.
TEST_F(TableFileCrashes, AKilledWriterLeavesTheLastWriteOrARepairableFile) {
    {
        TTestBlockFile& File = NewFile();
        File.Open();
        AppendBlocks(File, 6, 0);
        File.Close();
        // The parent lets go of its file object before the writer starts, so that each attempt
        // opens the file afresh and sees only what is on disk.
        Files.clear();
    }
    // Later attempts let more rounds finish and wait longer before the kill, from 3 rounds and no
    // delay up to 38 rounds and 750 microseconds, so that the kill falls at different points of a
    // write.
    for (int32_t Attempt = 0; Attempt < 6; ++Attempt) {
        SCOPED_TRACE(Attempt);
        // Let a few rounds finish, then kill the writer wherever it is.
        const testing::TKilledWriter Writer = testing::RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TTestBlockFile Writer(Manager.get());
                Writer.InitHeader();
                Writer.Open();
                // The loop has no end of its own; only the kill stops it. A round is reported
                // after its flushed header write, so each reported round is complete on disk.
                for (int32_t Round = 1;; ++Round) {
                    for (int32_t N = 1; N <= 6; ++N) {
                        TBVXTableFileBuffer* Block = Writer.GetBlock(N, false, 0, 0);
                        TTestBlockFile::SetValue(*Block, Round);
                        Writer.ReleaseBlock(Block);
                    }
                    Writer.WriteHeader(true);
                    Done(Round);
                }
            },
            3 + Attempt * 7, static_cast<useconds_t>(Attempt * 150));
        // LastDone is negative when no round was reported, and then counts as 0.
        const int32_t Finished = std::max(Writer.LastDone, 0);

        TTestBlockFile& File = NewFile();
        TRaised Raised = RaisedBy([&] { File.Open(); });
        if (Raised.Code != 0) {
            EXPECT_EQ(Raised, (TRaised{100,
                                       "There is an error in the metadata for the table Orders "
                                       "(A write operation did not complete and a repair is "
                                       "required)"}));
            // The refused object can be opened again once the table is marked as repairing. Verify
            // then clears the write mark, and the header write saves that.
            Table.ObjectState = BVX_STATE_REPAIRING;
            File.Open();
            bool Repaired = false;
            EXPECT_TRUE(File.Verify(Repaired, true));
            EXPECT_TRUE(Repaired);
            File.WriteHeader(true);
            File.Close();
            Table.ObjectState = 0;
            TTestBlockFile& Again = NewFile();
            EXPECT_EQ(RaisedBy([&] { Again.Open(); }), (TRaised{0, "(no error)"}));
            for (int32_t N = 1; N <= 6; ++N) {
                // The repair clears the mark but cannot bring back lost blocks, so blocks of two
                // rounds may stand side by side. Each is checked alone: it is from the last
                // reported round or from the one under way.
                const int32_t Value = ValueAt(Again, N);
                EXPECT_TRUE(Value == Finished || Value == Finished + 1) << Value;
            }
        } else {
            // Opened: every block is as of one completed write.
            const int32_t First = ValueAt(File, 1);
            // Finished + 1 is right when the writer was killed after completing a round but before
            // its report arrived.
            EXPECT_TRUE(First == Finished || First == Finished + 1) << First << " " << Finished;
            // Without a write mark no mixture is allowed, so all the blocks must hold the value of
            // block 1.
            for (int32_t N = 2; N <= 6; ++N) EXPECT_EQ(ValueAt(File, N), First);
        }
        Files.clear();
        Session->LogMessages.clear();
    }
}

}  // namespace
}  // namespace tablefiles_test
}  // namespace dbengine
