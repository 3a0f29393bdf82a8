// BACKUP and RESTORE DATABASE through the database manager, on a database on
// disk and a store folder: round trips whole and by table, with and without
// the catalog, the header byte for byte, the refusals and what they leave,
// stopped runs, damaged backup files and a database held by another process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/storefiles.h"
#include "tests/support/dbengine_backup_world.h"

namespace dbengine::testing {
namespace localbackup_test {
namespace {

// Reads the little-endian fields of a backup file as its layout gives them.
class TBytesReader {
  public:
    explicit TBytesReader(const std::string& ABytes, size_t At = 0) : Pos(At), Bytes(ABytes) {}
    int32_t Int32() { return static_cast<int32_t>(Number(4)); }
    uint32_t UInt32() { return static_cast<uint32_t>(Number(4)); }
    int64_t Int64() { return static_cast<int64_t>(Number(8)); }
    std::string Raw(size_t Count) {
        const std::string Part = Bytes.substr(Pos, Count);
        Pos += Count;
        return Part;
    }
    std::string String() { return Raw(static_cast<size_t>(Int32())); }
    size_t Pos;

  private:
    uint64_t Number(int Size) {
        uint64_t Value = 0;
        for (int i = 0; i < Size; ++i)
            Value |= static_cast<uint64_t>(static_cast<uint8_t>(Bytes.at(Pos + i))) << (8 * i);
        Pos += static_cast<size_t>(Size);
        return Value;
    }
    const std::string& Bytes;
};

std::string LittleEndian(uint64_t Value, int Size) {
    std::string Bytes(static_cast<size_t>(Size), '\0');
    for (int i = 0; i < Size; ++i) Bytes[i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
    return Bytes;
}
std::string Int32Bytes(int32_t Value) {
    return LittleEndian(static_cast<uint32_t>(Value), 4);
}
std::string Int64Bytes(int64_t Value) {
    return LittleEndian(static_cast<uint64_t>(Value), 8);
}

// The names of the files that differ between two folder images; empty when
// they hold the same files with the same bytes.
std::string Differences(const std::map<std::string, std::string>& A,
                        const std::map<std::string, std::string>& B) {
    std::string Names;
    for (const auto& [Name, Bytes] : A)
        if (!B.count(Name) || B.at(Name) != Bytes) {
            Names += Name;
            if (B.count(Name)) {
                const std::string& Other = B.at(Name);
                size_t At = 0;
                while (At < Bytes.size() && At < Other.size() && Bytes[At] == Other[At]) ++At;
                Names += "@" + std::to_string(At) + "/" + std::to_string(Bytes.size()) + "/" +
                         std::to_string(Other.size());
            }
            Names += " ";
        }
    for (const auto& [Name, Bytes] : B)
        if (!A.count(Name)) Names += Name + " ";
    return Names;
}

class BackupRestore : public ::testing::Test {
  protected:
    TBVXLocalDatabaseManager& Sales() { return W.Sales(); }

    bool Backup(const std::string& Name, const std::vector<std::string>& Tables = {},
                int32_t Compression = 6, bool Catalog = false, bool CatalogOnly = false,
                bool Published = true) {
        return Sales().BackupDatabase(Name, "Backups", Tables, "nightly", Compression, Catalog,
                                      CatalogOnly, Published);
    }
    bool Restore(const std::string& Database, const std::string& Name,
                 const std::vector<std::string>& Tables = {}, bool Catalog = false,
                 bool CatalogOnly = false) {
        return W.Restore(Database, Name, Tables, Catalog, CatalogOnly);
    }
    // Nothing of the operation is left held: locks, lists, store, use count.
    void ExpectReleased(TBVXLocalDatabaseManager& D, int32_t UseCount) {
        EXPECT_EQ(D.OperationTables().Count, 0);
        EXPECT_EQ(D.Catalog->DefaultSchema->TransactionTables->Count, 0);
        EXPECT_FALSE(D.Database->HoldsLock(LOCK_TRANSACTION));
        EXPECT_FALSE(D.Database->HoldsLock(LOCK_EXCLUSIVE));
        for (int32_t i = 0; i < D.Catalog->DefaultSchema->BaseTables->Count; ++i) {
            TBVXBaseTable* Table = D.Catalog->DefaultSchema->BaseTables->GetItem(i);
            EXPECT_FALSE(Table->HoldsLock(LOCK_TRANSACTION)) << Table->Name;
            EXPECT_FALSE(Table->InStatementList) << Table->Name;
        }
        EXPECT_EQ(D.UseCount, UseCount);
        auto* Store =
            static_cast<TBVXStore*>(W.S->Session->Config->Stores->FindByName("Backups", true));
        TBVXLocalStoreManager* Manager = W.S->Session->GetStoreManager(*Store);
        EXPECT_EQ(Manager->OpenCount, 0);
        EXPECT_FALSE(Manager->Reading || Manager->Writing);
    }
    // Stops the session's progress at its Nth report.
    void StopAtProgress(int32_t N) {
        Reports = 0;
        W.S->Session->OnProgress = [this, N](int32_t, bool& Continue) { Continue = ++Reports < N; };
    }

    TBackupWorld W;
    int32_t Reports = 0;
};

struct RoundTripCase {
    const char* What;
    int32_t Compression;
    bool Published;
};

TEST_F(BackupRestore, AFreshDatabaseTakesTheTablesAndTheirFilesFromTheBackup) {
    const std::map<std::string, TSqlRows> Before = W.Rows();
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    const RoundTripCase kCases[] = {
        {"stored", 0, true},
        {"deflated", 6, true},
        {"without published updates", 6, false},
    };
    int32_t Round = 0;
    for (const RoundTripCase& C : kCases) {
        SCOPED_TRACE(C.What);
        const std::string Name = "full" + std::to_string(++Round);
        const std::string Folder = W.Root.Path + Name + "/";
        W.S->CreateDatabase(Name, Folder);
        ASSERT_TRUE(Backup(Name, {}, C.Compression, true, false, C.Published));
        ExpectReleased(Sales(), 1);
        ASSERT_TRUE(Restore(Name, Name, {}, true));
        ExpectReleased(W.Manager(Name), 0);
        const std::map<std::string, std::string> Copied = TableFilesOf(Folder);
        for (const auto& [File, Bytes] : Files) {
            ASSERT_EQ(Copied.count(File), 1u) << File;
            if (!C.Published && File.find(".BVXPbl") != std::string::npos) {
                // Its log comes back empty: a header and no entries.
                EXPECT_LT(Copied.at(File).size(), Bytes.size()) << File;
                continue;
            }
            EXPECT_TRUE(Copied.at(File) == Bytes) << File;
        }
        W.S->Use(Name);
        EXPECT_EQ(W.Rows(), Before);
        W.S->Use("Sales");
    }
}

TEST_F(BackupRestore, WithoutTheCatalogTheTablesOfTheBackupComeBackAndOthersStay) {
    const std::map<std::string, TSqlRows> Before = W.Rows();
    ASSERT_TRUE(Backup("orders", {"Orders"}));
    W.S->Run("DELETE FROM Orders WHERE ID > 10");
    W.S->Run("DELETE FROM Notes WHERE ID > 3");
    const TSqlRows NotesChanged = W.S->Query("SELECT * FROM Notes ORDER BY ID");
    ASSERT_TRUE(Restore("Sales", "orders"));
    ExpectReleased(Sales(), 1);
    // A completed restore keeps no copy of the table files it replaced.
    for (const auto& [Name, Bytes] : FolderImage(W.SalesFolder))
        if (Name.find(".BVXCat") == std::string::npos) {
            EXPECT_EQ(Name.find(".Old"), std::string::npos) << Name;
        }
    const std::map<std::string, TSqlRows> After = W.Rows();
    EXPECT_EQ(After.at("Orders"), Before.at("Orders"));
    EXPECT_EQ(After.at("ByCustomer"), Before.at("ByCustomer"));
    EXPECT_EQ(After.at("Notes"), NotesChanged);
    // The restored table takes writes again.
    W.S->Run("INSERT INTO Orders VALUES (5000, 'c1', 1)");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 301);
}

TEST_F(BackupRestore, RestoringTablesThatTheBackupLacksSucceedsAndLeavesThem) {
    ASSERT_TRUE(Backup("orders", {"Orders"}, 0));
    W.S->Run("DELETE FROM Notes WHERE ID > 3");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    EXPECT_TRUE(Restore("Sales", "orders", {"Notes"}));
    EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Notes"), 3);
}

TEST_F(BackupRestore, TheCatalogAloneMakesTheTablesWithoutRows) {
    ASSERT_TRUE(Backup("schema", {}, 6, true, true));
    const std::string Bytes = FileBytes(W.BackupFile("schema"));
    TBytesReader Read(Bytes);
    const int32_t HeaderLength = Read.Int32();
    EXPECT_EQ(static_cast<size_t>(HeaderLength) + 4, Bytes.size()) << "no table data follows";
    EXPECT_EQ(Int32Bytes(0), Bytes.substr(Bytes.size() - 4)) << "no table entries";
    ASSERT_TRUE(Restore("Copy", "schema", {}, true, true));
    TBVXLocalDatabaseManager& Copy = W.Manager("Copy");
    EXPECT_EQ(Copy.Catalog->DefaultSchema->BaseTables->Count, 3);
    W.S->Use("Copy");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 0);
    W.S->Run("INSERT INTO Orders VALUES (1, 'c1', 1)");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders WHERE Customer = 'c1'"), 1);
}

TEST_F(BackupRestore, TheHeaderIsLaidOutFieldByFieldAndTheListingReadsIt) {
    const int64_t Before = CurrentTimestampValue();
    ASSERT_TRUE(Backup("layout", {}, 0, true));
    const int64_t After = CurrentTimestampValue();
    const std::string Bytes = FileBytes(W.BackupFile("layout"));
    TBytesReader Read(Bytes);
    const int32_t HeaderLength = Read.Int32();
    const std::string Digest = Read.Raw(16);
    const TBVXDigest& Engine = W.S->Session->Settings->SignatureDigest();
    EXPECT_TRUE(std::memcmp(Digest.data(), Engine.Digest.data(), 16) == 0);
    EXPECT_EQ(Read.String(), "nightly");
    EXPECT_EQ(Read.String(), "Sales");
    EXPECT_EQ(Read.String(), W.SalesFolder);
    const int64_t Created = Read.Int64();
    EXPECT_GE(Created, Before);
    EXPECT_LE(Created, After);
    EXPECT_EQ(Read.String(), "Administrator");
    EXPECT_EQ(Read.Int32(), 0) << "compression";
    EXPECT_EQ(Read.Raw(1), std::string(1, '\1')) << "includes the catalog";
    const int32_t CatalogLength = Read.Int32();
    ASSERT_GT(CatalogLength, 8);
    EXPECT_EQ(TBytesReader(Bytes, Read.Pos).Int64(), 20500) << "the engine's catalog version";
    Read.Pos += static_cast<size_t>(CatalogLength);
    const int32_t Count = Read.Int32();
    ASSERT_EQ(Count, 3);
    int64_t Expected = 4 + HeaderLength;
    std::vector<std::string> Listed;
    for (int32_t i = 0; i < Count; ++i) {
        const std::string Name = Read.String();
        const uint32_t StructureID = Read.UInt32();
        const int64_t Offset = Read.Int64();
        const int64_t Size = Read.Int64();
        SCOPED_TRACE(Name);
        auto* Table = static_cast<TBVXBaseTable*>(
            Sales().Catalog->DefaultSchema->BaseTables->FindByName(Name, true));
        EXPECT_EQ(StructureID, Table->StructureID);
        EXPECT_EQ(Offset, Expected) << "each table's data follows the one before";
        int64_t FilesSize = 0;
        for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"}) {
            const std::string Path = W.SalesFolder + Table->StoredName + Extension;
            if (std::filesystem::exists(Path))
                FilesSize += static_cast<int64_t>(std::filesystem::file_size(Path));
        }
        EXPECT_EQ(Size, FilesSize);
        // The rows file stored in chunks of at most 65,536 bytes ended by a
        // zero length, then the table's other files the same way.
        TBytesReader Data(Bytes, static_cast<size_t>(Offset));
        std::string Copied;
        for (int32_t Length = Data.Int32(); Length != 0; Length = Data.Int32()) {
            EXPECT_GT(Length, 0);
            EXPECT_LE(Length, 65536);
            Copied += Data.Raw(static_cast<size_t>(Length));
        }
        EXPECT_TRUE(Copied == FileBytes(W.SalesFolder + Table->StoredName + ".BVXTbl"));
        int64_t Stored = static_cast<int64_t>(Copied.size());
        while (Stored < Size && Data.Pos < Bytes.size()) {
            for (int32_t Length = Data.Int32(); Length != 0; Length = Data.Int32()) {
                Data.Pos += static_cast<size_t>(Length);
                Stored += Length;
            }
        }
        EXPECT_EQ(Stored, Size);
        Expected = static_cast<int64_t>(Data.Pos);
        Listed.push_back(Name + "\t" + std::to_string(Size));
    }
    EXPECT_EQ(static_cast<size_t>(Expected), Bytes.size());

    TBVXStoreManager* Store = W.S->Session->OpenStore("Backups", BVX_STORE_LOCK_SHARED, true);
    Store->ListFiles("layout*");
    ASSERT_EQ(Store->FilesList->Count, 1);
    const TBVXStoreFile& Entry = *Store->FilesList->GetItem(0);
    EXPECT_EQ(Entry.FileKind, BVX_STORE_FILE_BACKUP);
    EXPECT_EQ(Entry.Description, "nightly");
    EXPECT_EQ(Entry.DatabaseName, "Sales");
    EXPECT_EQ(Entry.CreatedOn, Created);
    EXPECT_EQ(Entry.CreatedBy, "Administrator");
    EXPECT_TRUE(Entry.IncludesCatalog);
    EXPECT_EQ(Entry.CatalogVersion, 20500);
    EXPECT_EQ(Entry.Tables, Listed);
    W.S->Session->CloseStore(Store);
}

TEST_F(BackupRestore, ATableChangedSinceTheBackupIsRefusedAndLeftAlone) {
    ASSERT_TRUE(Backup("before"));
    W.S->Run("ALTER TABLE Orders ADD COLUMN Note VARCHAR(10)");
    W.S->Run("DELETE FROM Orders WHERE ID > 5");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    const TSqlError Error = SqlErrorOf([&] { Restore("Sales", "before", {"Orders"}); });
    EXPECT_EQ(Error.Code, 1301) << Error.Message;
    EXPECT_NE(Error.Message.find("The table Orders version in the backup does not match the "
                                 "version in the database catalog"),
              std::string::npos)
        << Error.Message;
    EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 5);
    ExpectReleased(Sales(), 1);
}

TEST_F(BackupRestore, RefusalsComeBeforeAnyWork) {
    ASSERT_TRUE(Backup("tables", {}, 6, false));
    struct Case {
        const char* What;
        std::function<void()> Run;
        int32_t Code;  // 0: any engine error
        const char* Text;
    };
    const Case kCases[] = {
        {"tables with the catalog", [&] { Restore("Sales", "tables", {"Orders"}, true); }, 1301,
         "Restoration of individual tables is not permitted when also restoring the database "
         "catalog"},
        {"catalog from a backup without one", [&] { Restore("Sales", "tables", {}, true); }, 1301,
         "Cannot restore the catalog, the backup does not contain a catalog"},
        {"compression out of range", [&] { Backup("bad", {}, 10); }, 1300,
         "Error backing up the database Sales"},
        {"missing backup file", [&] { Restore("Sales", "nothing"); }, 0, ""},
        {"missing table", [&] { Backup("bad", {"Nothing"}); }, 401, "Nothing"},
        {"backup name with a folder", [&] { Backup("../bad"); }, 1306, "must not name a folder"},
    };
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        const TSqlError Error = SqlErrorOf(C.Run);
        if (C.Code != 0) {
            EXPECT_EQ(Error.Code, C.Code) << Error.Message;
            EXPECT_NE(Error.Message.find(C.Text), std::string::npos) << Error.Message;
        } else {
            EXPECT_NE(Error.Code, 0);
        }
        EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
        EXPECT_FALSE(std::filesystem::exists(W.BackupFile("bad")));
        ExpectReleased(Sales(), 1);
    }
}

TEST_F(BackupRestore, AUserWithoutThePrivilegesIsRefused) {
    TBVXConfig& Config = *W.S->Session->Config;
    TBVXUser* Clerk = CreateUser(Config, "Clerk");
    TBVXUser* Administrator = W.S->Session->CurrentUser;
    W.S->Session->CurrentUser = Clerk;
    const TSqlError Backing = SqlErrorOf([&] { Backup("clerk"); });
    const TSqlError Restoring = SqlErrorOf([&] { Restore("Sales", "clerk"); });
    W.S->Session->CurrentUser = Administrator;
    EXPECT_EQ(Backing.Code, 503) << Backing.Message;
    EXPECT_NE(Backing.Message.find("BACKUP DATABASE Sales"), std::string::npos) << Backing.Message;
    EXPECT_EQ(Restoring.Code, 503) << Restoring.Message;
    EXPECT_NE(Restoring.Message.find("RESTORE DATABASE Sales"), std::string::npos)
        << Restoring.Message;
    EXPECT_FALSE(std::filesystem::exists(W.BackupFile("clerk")));
}

TEST_F(BackupRestore, AStoppedBackupLeavesNoFile) {
    for (int32_t Stop : {1, 2, 5}) {
        SCOPED_TRACE(Stop);
        StopAtProgress(Stop);
        EXPECT_FALSE(Backup("stopped", {}, 0));
        EXPECT_FALSE(std::filesystem::exists(W.BackupFile("stopped")));
        ExpectReleased(Sales(), 1);
    }
    W.S->Session->OnProgress = nullptr;
    // The tables take writes again.
    W.S->Run("INSERT INTO Orders VALUES (9000, 'c1', 1)");
}

TEST_F(BackupRestore, AStoppedRestoreLeavesEveryTableRestoredOrAsItWas) {
    const std::map<std::string, TSqlRows> Backed = W.Rows();
    ASSERT_TRUE(Backup("all", {}, 0));
    W.S->Run("DELETE FROM Orders WHERE ID > 100");
    W.S->Run("DELETE FROM Notes WHERE ID > 2");
    W.S->Run("DELETE FROM Ledger WHERE ID > 2");
    const std::map<std::string, TSqlRows> Changed = W.Rows();
    // The first table stopped is put back.
    StopAtProgress(1);
    EXPECT_FALSE(Restore("Sales", "all"));
    W.S->Session->OnProgress = nullptr;
    EXPECT_EQ(W.Rows(), Changed);
    for (int32_t Stop : {2, 3, 6, 9}) {
        SCOPED_TRACE(Stop);
        StopAtProgress(Stop);
        EXPECT_FALSE(Restore("Sales", "all"));
        W.S->Session->OnProgress = nullptr;
        ExpectReleased(Sales(), 1);
        const std::map<std::string, TSqlRows> After = W.Rows();
        for (const char* Table : {"Orders", "Notes", "Ledger"})
            EXPECT_TRUE(After.at(Table) == Backed.at(Table) || After.at(Table) == Changed.at(Table))
                << Table;
        // Nothing asks for a repair.
        W.S->Run("INSERT INTO Notes VALUES (?, 'x')", {700 + Stop});
        W.S->Run("DELETE FROM Notes WHERE ID = ?", {700 + Stop});
    }
}

TEST_F(BackupRestore, AStoppedRestoreWithTheCatalogPutsBackTheCatalogAndEveryTable) {
    ASSERT_TRUE(Backup("all", {}, 6, true));
    W.S->Run("ALTER TABLE Orders ADD COLUMN Note VARCHAR(10)");
    W.S->Run("DELETE FROM Notes WHERE ID > 2");
    W.S->Run("CREATE TABLE Extra (ID INTEGER PRIMARY KEY)");
    W.S->Run("INSERT INTO Extra VALUES (1)");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    const TSqlRows Orders = W.S->Query("SELECT * FROM Orders ORDER BY ID");
    const TSqlRows Notes = W.S->Query("SELECT * FROM Notes ORDER BY ID");
    for (int32_t Stop : {1, 4}) {
        SCOPED_TRACE(Stop);
        StopAtProgress(Stop);
        EXPECT_FALSE(Restore("Sales", "all", {}, true));
        W.S->Session->OnProgress = nullptr;
        ExpectReleased(Sales(), 1);
        EXPECT_EQ(Sales().Catalog->DefaultSchema->BaseTables->Count, 4);
        EXPECT_EQ(W.S->Query("SELECT * FROM Orders ORDER BY ID"), Orders);
        EXPECT_EQ(W.S->Query("SELECT * FROM Notes ORDER BY ID"), Notes);
        EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Extra"), 1);
        EXPECT_EQ(TableFilesOf(W.SalesFolder).size(), Files.size());
    }
    // The whole restore, not stopped, brings the backup's catalog back.
    ASSERT_TRUE(Restore("Sales", "all", {}, true));
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Notes"), 12);
    EXPECT_EQ(W.S->Query("SELECT * FROM Orders WHERE ID = 1"), (TSqlRows{{"1", "c1", "3"}}));
}

// ---- damaged backup files ----

using TDamage = std::function<std::string(const std::string& Bytes, size_t Entry, size_t Data)>;

struct DamageCase {
    const char* What;
    TDamage Damage;
};

std::string Patched(std::string Bytes, size_t At, const std::string& With) {
    return Bytes.replace(At, With.size(), With);
}

// The position of the catalog image in a backup file whose header has the
// fixture's description.
size_t CatalogImageAt(const std::string& Bytes) {
    TBytesReader Read(Bytes, 4 + 16);
    for (int i = 0; i < 3; ++i) Read.String();
    Read.Int64();
    Read.String();
    Read.Int32();
    Read.Raw(1);
    Read.Int32();
    return Read.Pos;
}

TEST_F(BackupRestore, ACatalogThatDoesNotLoadIsRefusedAndTheCatalogStays) {
    ASSERT_TRUE(Backup("catalog", {}, 0, true));
    W.S->Run("CREATE TABLE Extra (ID INTEGER PRIMARY KEY)");
    W.S->Run("INSERT INTO Extra VALUES (7)");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    // A catalog version above the engine's does not load; nor does an image
    // damaged past its first objects, which a load leaves half read.
    const std::string Good = FileBytes(W.BackupFile("catalog"));
    const size_t Image = CatalogImageAt(Good);
    const int32_t Length = TBytesReader(Good, Image - 4).Int32();
    const std::string Damaged[] = {
        Patched(Good, Image, Int64Bytes(990000)),
        Patched(Good, Image + static_cast<size_t>(Length) * 3 / 4, std::string(24, '\x7f')),
    };
    for (const std::string& Bytes : Damaged) {
        WriteBytes(W.BackupFile("damaged"), Bytes);
        const TSqlError Error = SqlErrorOf([&] { Restore("Sales", "damaged", {}, true); });
        EXPECT_EQ(Error.Code, 1301) << Error.Message;
        EXPECT_EQ(Sales().Catalog->DefaultSchema->BaseTables->Count, 4);
        EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
        EXPECT_EQ(W.S->Number("SELECT ID FROM Extra"), 7);
        EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 300);
        ExpectReleased(Sales(), 1);
    }
    // A second session reads the catalog file as this one left it.
    TSqlSession Other(W.Root.Path);
    Other.Use("Sales");
    EXPECT_EQ(Other.Number("SELECT ID FROM Extra"), 7);
}

// The data offset of each table entry of a backup file, by name.
std::map<std::string, int64_t> DataOffsets(const std::string& Bytes) {
    TBytesReader Read(Bytes, CatalogImageAt(Bytes));
    Read.Pos += static_cast<size_t>(TBytesReader(Bytes, Read.Pos - 4).Int32());
    std::map<std::string, int64_t> Offsets;
    for (int32_t Count = Read.Int32(); Count > 0; --Count) {
        const std::string Name = Read.String();
        Read.UInt32();
        Offsets[Name] = Read.Int64();
        Read.Int64();
    }
    return Offsets;
}

TEST_F(BackupRestore, AFailedRestoreWithTheCatalogLeavesAFreshDatabaseEmpty) {
    ASSERT_TRUE(Backup("all", {}, 0, true));
    // The file ends inside the second table's data: the first table and the
    // catalog were restored by then.
    const std::string Bytes = FileBytes(W.BackupFile("all"));
    const int64_t Notes = DataOffsets(Bytes).at("Notes");
    WriteBytes(W.BackupFile("cut"), Bytes.substr(0, static_cast<size_t>(Notes) + 100));
    const TSqlError Error = SqlErrorOf([&] { Restore("Copy", "cut", {}, true); });
    EXPECT_EQ(Error.Code, 1301) << Error.Message;
    EXPECT_EQ(W.Manager("Copy").Catalog->DefaultSchema->BaseTables->Count, 0);
    std::string Left;
    for (const auto& [Name, Bytes] : FolderImage(W.CopyFolder))
        for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"})
            if (Name.find(Extension) != std::string::npos) Left += Name + " ";
    EXPECT_EQ(Left, "") << "no table file and no old copy stays";
    ExpectReleased(W.Manager("Copy"), 0);
    // The sound backup restores into it afterwards.
    ASSERT_TRUE(Restore("Copy", "all", {}, true));
    W.S->Use("Copy");
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Notes"), 12);
}

TEST_F(BackupRestore, ResettingPublishedTablesGivesThemNewPublishIDs) {
    ASSERT_TRUE(Backup("catalog", {}, 6, true));
    auto Ledger = [&] {
        return static_cast<TBVXBaseTable*>(
            Sales().Catalog->DefaultSchema->BaseTables->FindByName("Ledger", true));
    };
    const std::string Before = Ledger()->PublishID;
    ASSERT_FALSE(Before.empty());
    ASSERT_TRUE(W.Restore("Sales", "catalog", {}, true, false, false));
    EXPECT_EQ(Ledger()->PublishID, Before);
    ASSERT_TRUE(W.Restore("Sales", "catalog", {}, true, false, true));
    EXPECT_TRUE(Ledger()->Published);
    EXPECT_FALSE(Ledger()->PublishID.empty());
    EXPECT_NE(Ledger()->PublishID, Before);
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Ledger"), 20);
}

TEST_F(BackupRestore, ADamagedBackupIsRefusedAndLeavesTheDatabaseAsItWas) {
    ASSERT_TRUE(Backup("good0", {"Orders"}, 0));
    ASSERT_TRUE(Backup("good6", {"Orders"}, 6));
    W.S->Run("DELETE FROM Orders WHERE ID > 50");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    const TSqlRows Orders = W.S->Query("SELECT * FROM Orders ORDER BY ID");
    // Entry: the position of the only table entry's DataOffset (the last 16
    // bytes of the header hold DataOffset and DataSize); Data: the first
    // table data.
    const DamageCase kCases[] = {
        {"empty file", [](auto&, size_t, size_t) { return std::string(); }},
        {"header length beyond the file",
         [](auto& B, size_t, size_t) { return Patched(B, 0, Int32Bytes(0x7FFFFFF0)); }},
        {"negative header length",
         [](auto& B, size_t, size_t) { return Patched(B, 0, Int32Bytes(-8)); }},
        {"cut inside the header", [](auto& B, size_t E, size_t) { return B.substr(0, E / 2); }},
        {"other signature",
         [](auto& B, size_t, size_t) { return Patched(B, 4, std::string(16, 'x')); }},
        {"placeholder data offset",
         [](auto& B, size_t E, size_t) { return Patched(B, E, Int64Bytes(0)); }},
        {"data offset inside the header",
         [](auto& B, size_t E, size_t) { return Patched(B, E, Int64Bytes(10)); }},
        {"data offset beyond the file",
         [](auto& B, size_t E, size_t) {
             return Patched(B, E, Int64Bytes(static_cast<int64_t>(B.size()) + 5));
         }},
        {"negative data size",
         [](auto& B, size_t E, size_t) { return Patched(B, E + 8, Int64Bytes(-1)); }},
        {"compression level out of range",
         [](auto& B, size_t, size_t) {
             // Description "nightly", name "Sales", path, created, user
             // "Administrator": the level follows.
             TBytesReader Read(B, 4 + 16);
             for (int i = 0; i < 3; ++i) Read.String();
             Read.Int64();
             Read.String();
             return Patched(B, Read.Pos, Int32Bytes(77));
         }},
        {"chunk length beyond any chunk",
         [](auto& B, size_t, size_t D) { return Patched(B, D, Int32Bytes(0x40000000)); }},
        {"negative chunk length",
         [](auto& B, size_t, size_t D) { return Patched(B, D, Int32Bytes(-5)); }},
        {"cut inside the table data",
         [](auto& B, size_t, size_t D) { return B.substr(0, D + 300); }},
        {"cut before the last terminator",
         [](auto& B, size_t, size_t) { return B.substr(0, B.size() - 4); }},
        {"damaged file header in the data",
         [](auto& B, size_t, size_t D) { return Patched(B, D + 4 + 4, std::string(12, 'z')); }},
    };
    for (const char* Source : {"good0", "good6"}) {
        const std::string Good = FileBytes(W.BackupFile(Source));
        const size_t Data = 4 + static_cast<size_t>(TBytesReader(Good).Int32());
        const size_t Entry = Data - 16;
        std::vector<DamageCase> Cases(std::begin(kCases), std::end(kCases));
        if (std::string(Source) == "good6")
            Cases.push_back({"data that does not inflate", [](auto& B, size_t, size_t D) {
                                 return Patched(B, D + 4, std::string(40, '\x5a'));
                             }});
        for (const DamageCase& C : Cases) {
            SCOPED_TRACE(std::string(Source) + ": " + C.What);
            WriteBytes(W.BackupFile("damaged"), C.Damage(Good, Entry, Data));
            const TSqlError Error = SqlErrorOf([&] { Restore("Sales", "damaged"); });
            EXPECT_EQ(Error.Code, 1301) << Error.Message;
            EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
            EXPECT_EQ(W.S->Query("SELECT * FROM Orders ORDER BY ID"), Orders);
            ExpectReleased(Sales(), 1);
        }
    }
    // The sound file still restores.
    ASSERT_TRUE(Restore("Sales", "good6"));
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 300);
}

TEST_F(BackupRestore, ARestoreFailsWhileAnotherProcessHasTheDatabaseOpen) {
    ASSERT_TRUE(Backup("all"));
    W.S->Run("DELETE FROM Orders WHERE ID > 10");
    const std::map<std::string, std::string> Files = TableFilesOf(W.SalesFolder);
    // The child opens the database, says so and holds it until the parent
    // has tried its restore.
    int ToParent[2];
    int ToChild[2];
    ASSERT_EQ(pipe(ToParent), 0);
    ASSERT_EQ(pipe(ToChild), 0);
    const std::string Config = W.Root.Path;
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        int Code = 2;
        try {
            TSqlSession Holder(Config);
            Holder.Use("Sales");
            char Byte = 1;
            if (write(ToParent[1], &Byte, 1) == 1 && read(ToChild[0], &Byte, 1) == 1) Code = 0;
        } catch (...) {
            Code = 3;
        }
        _exit(Code);
    }
    char Byte = 0;
    ASSERT_EQ(read(ToParent[0], &Byte, 1), 1);
    const TSqlError Error = SqlErrorOf([&] { Restore("Sales", "all"); });
    EXPECT_EQ(write(ToChild[1], &Byte, 1), 1);
    int Status = 0;
    waitpid(Child, &Status, 0);
    for (int Fd : {ToParent[0], ToParent[1], ToChild[0], ToChild[1]}) close(Fd);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    EXPECT_NE(Error.Code, 0);
    EXPECT_EQ(Differences(TableFilesOf(W.SalesFolder), Files), "");
    ExpectReleased(Sales(), 1);
    // Once the other process has gone, the restore goes through.
    ASSERT_TRUE(Restore("Sales", "all"));
    EXPECT_EQ(W.S->Number("SELECT COUNT(*) FROM Orders"), 300);
}

}  // namespace
}  // namespace localbackup_test
}  // namespace dbengine::testing
