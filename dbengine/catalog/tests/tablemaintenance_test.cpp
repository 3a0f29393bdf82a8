// REPAIR, VERIFY and OPTIMIZE TABLE through the database manager, on the
// keyed table on disk: the checks and their codes, the status messages, a
// table whose write did not complete or whose files a swap left moved aside,
// what VERIFY leaves alone, and the rows OPTIMIZE rewrites in index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {
namespace tablemaintenance_test {
namespace {

std::string FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void PatchByte(const std::string& Name, int64_t Offset, char Value) {
    std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(Offset);
    File.put(Value);
}

struct TRaisedError {
    int32_t Code = 0;
    std::string Message;
};

template <class F>
TRaisedError Raised(F Step) {
    try {
        Step();
    } catch (const EBVXException& Error) {
        return {Error.ErrorCode, Error.ErrorMsg};
    }
    return {};
}

class TableMaintenanceStatements : public ::testing::Test {
  protected:
    TableMaintenanceStatements() : Folder("bvxmaintstmt") {
        Session = std::make_unique<TKeyedSession>(Folder.Path);
        TBVXTableManager& M = Session->Open();
        for (int32_t Code = 1; Code <= 150; ++Code)
            InsertKeyed(M, {Code, Code % 5, KeyedNotes(Code)});
        M.Close(false, true);
        // The administrator maintains the database.
        TBVXUser* Administrator = Session->Config.AdministratorUser;
        Session->Database.Grant(Administrator, *Administrator, piMaintain);
    }

    TBVXLocalDatabaseManager& Database() { return *Session->Manager; }
    std::string File(const std::string& Extension) { return Folder.Path + "Orders" + Extension; }
    int32_t Logged(const std::string& Text) {
        const auto& Messages = Session->Session().LogMessages;
        return static_cast<int32_t>(std::count_if(Messages.begin(), Messages.end(), [&](auto& M) {
            return M.find(Text) != std::string::npos;
        }));
    }
    bool Shown(const std::string& Text) {
        const auto& Status = Session->Session().StatusMessages;
        return std::find(Status.begin(), Status.end(), Text) != Status.end();
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TKeyedSession> Session;
};

// The names of the files in Folder.
std::set<std::string> FolderFiles(const std::string& Folder) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Names.insert(Entry.path().filename().string());
    return Names;
}

// Row ID -> row of every row in use.
std::map<int32_t, TKeyedRow> ByRowID(const std::map<int32_t, TKeyedRow>& Rows) {
    std::map<int32_t, TKeyedRow> Found;
    for (const auto& [Number, Row] : Rows) Found[Row.RowID] = Row;
    return Found;
}

TEST_F(TableMaintenanceStatements, ChecksComeFirstWithTheirCodes) {
    struct Case {
        const char* What;
        std::function<void(TBVXLocalDatabaseManager&)> Run;
        int32_t Code;
        const char* Text;
    };
    const Case kCases[] = {
        {"missing table", [](auto& D) { D.VerifyTable("Nothing", false); }, 401,
         "The table Nothing does not exist"},
        {"read-only database",
         [](auto& D) {
             D.Database->ReadOnly = true;
             D.VerifyTable("Orders", false);
         },
         403, "VERIFY TABLE Orders"},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        Database().Database->ReadOnly = false;
        const std::string Before = FileBytes(File(".BVXTbl"));
        const TRaisedError Error = Raised([&] { C.Run(Database()); });
        EXPECT_EQ(Error.Code, C.Code) << Error.Message;
        EXPECT_NE(Error.Message.find(C.Text), std::string::npos) << Error.Message;
        EXPECT_TRUE(FileBytes(File(".BVXTbl")) == Before);
    }
    Database().Database->ReadOnly = false;
}

TEST_F(TableMaintenanceStatements, AUserWithoutTheMaintainPrivilegeIsRefused) {
    TBVXConfig& Config = Session->Config;
    TBVXUser* Clerk = CreateUser(Config, "Clerk");
    Session->Session().CurrentUser = Clerk;
    // Clerk may see the table but not maintain the database.
    Session->Orders->Grant(Config.AdministratorUser, *Clerk, piSelect);
    const TRaisedError Error = Raised([&] { Database().VerifyTable("Orders", false); });
    EXPECT_EQ(Error.Code, 503) << Error.Message;
    EXPECT_NE(Error.Message.find("VERIFY TABLE Orders"), std::string::npos) << Error.Message;
    EXPECT_FALSE(Database().TableManagers->GetManager(*Session->Orders)->Opened);
    Session->Session().CurrentUser = Config.AdministratorUser;
}

TEST_F(TableMaintenanceStatements, VerifyReportsAndChangesNothing) {
    PatchByte(File(".BVXTbl"), 53, 1);
    const std::string Rows = FileBytes(File(".BVXTbl"));
    const std::string Index = FileBytes(File(".BVXIdx"));
    // VERIFY opens the table shared: a write that did not complete refuses it.
    const TRaisedError Refusal = Raised([&] { Database().VerifyTable("Orders", false); });
    EXPECT_EQ(Refusal.Code, 100) << Refusal.Message;
    EXPECT_TRUE(FileBytes(File(".BVXTbl")) == Rows);
    EXPECT_TRUE(FileBytes(File(".BVXIdx")) == Index);
}

TEST_F(TableMaintenanceStatements, RepairOpensATableWhoseWriteDidNotCompleteAndClearsTheMark) {
    PatchByte(File(".BVXTbl"), 53, 1);
    EXPECT_EQ(Raised([&] { Session->Open(); }).Code, 100);
    Database().RepairTable("Orders", false);
    EXPECT_TRUE(Shown("Verifying the table Orders..."));
    EXPECT_TRUE(Shown("The table Orders was verified successfully"));
    EXPECT_EQ(Logged("(Write interrupted) - Fixed"), 1);
    EXPECT_EQ(Session->Orders->ObjectState & BVX_STATE_REPAIRING, 0);
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(KeyedTableFaults(M), "");
    EXPECT_EQ(ReadKeyed(M).size(), 150u);
    M.Close(false, true);

    // A sound table verifies without a finding.
    Session->Session().LogMessages.clear();
    Database().VerifyTable("Orders", false);
    EXPECT_EQ(Logged("Verification error"), 0);
    EXPECT_EQ(Logged("Verification of the table Orders started at "), 1);
}

TEST_F(TableMaintenanceStatements, RepairPutsBackFilesThatASwapLeftMovedAside) {
    TBVXTableManager& Idle = Session->Table();
    Idle.SaveOldCopies(true, BVX_FILE_ROWS | BVX_FILE_INDEX);
    EXPECT_EQ(Raised([&] { Session->Open(); }).Code, 100);
    EXPECT_FALSE(std::filesystem::exists(File(".BVXTbl")));
    Database().RepairTable("Orders", false);
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(ReadKeyed(M).size(), 150u);
    EXPECT_EQ(KeyedTableFaults(M), "");
    M.Close(false, true);
}

TEST_F(TableMaintenanceStatements, RepairTakesFilesThatMissedANewStructureUnderTheCatalogs) {
    // The catalog committed a change of the definition; the process ended
    // before the files recorded its structure ID.
    Session->Orders->StructureID = 92;
    const TRaisedError Refusal = Raised([&] { Session->Open(); });
    EXPECT_EQ(Refusal.Code, 100);
    EXPECT_NE(Refusal.Message.find("The internal structure does not match"), std::string::npos)
        << Refusal.Message;
    Database().RepairTable("Orders", false);
    EXPECT_EQ(Logged("(Invalid structure ID) - Fixed"), 2) << "the rows and the index file";
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(ReadKeyed(M).size(), 150u);
    EXPECT_EQ(KeyedTableFaults(M), "");
    M.Close(false, true);
}

TEST_F(TableMaintenanceStatements, AMissingFileIsRefusedNamingIt) {
    struct Case {
        const char* Extension;
        const char* Refusal;
        bool Repairable;
    };
    const Case kCases[] = {
        {".BVXIdx", "Orders.BVXIdx is missing and a repair is required", true},
        {".BVXTbl", "Orders.BVXTbl is missing", false},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Extension);
        const std::string Lost = File(C.Extension);
        const std::string Kept = FileBytes(Lost);
        std::filesystem::remove(Lost);
        const TRaisedError Refusal = Raised([&] { Session->Open(); });
        EXPECT_EQ(Refusal.Code, 100);
        EXPECT_NE(Refusal.Message.find(C.Refusal), std::string::npos) << Refusal.Message;
        EXPECT_FALSE(std::filesystem::exists(Lost)) << "no empty file takes its place";
        if (C.Repairable) {
            Database().RepairTable("Orders", false);
        } else {
            EXPECT_EQ(Raised([&] { Database().RepairTable("Orders", false); }).Code, 100);
            std::ofstream(Lost, std::ios::binary) << Kept;
        }
        TBVXTableManager& M = Session->Open();
        EXPECT_EQ(ReadKeyed(M).size(), 150u);
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
    }
}

// REPAIR rebuilds an index file whatever state it is in: the indexes come
// from the rows, and one repair leaves nothing for VERIFY to find.
TEST_F(TableMaintenanceStatements, RepairRebuildsADamagedIndexFileFromTheRows) {
    struct Case {
        const char* Damage;
        void (*Apply)(const std::string& Name);
    };
    const Case kCases[] = {
        {"cut below its header",
         [](const std::string& Name) { std::filesystem::resize_file(Name, 20); }},
        {"header zeroed",
         [](const std::string& Name) {
             for (int64_t At = 0; At < 512; ++At) PatchByte(Name, At, 0);
         }},
        {"pages copied over their neighbours",
         [](const std::string& Name) {
             const std::string Bytes = FileBytes(Name);
             std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
             for (int64_t Page = 1; 8192 + (Page + 1) * 1024 <= static_cast<int64_t>(Bytes.size());
                  Page += 3) {
                 File.seekp(8192 + Page * 1024);
                 File.write(Bytes.data() + 8192 + (Page - 1) * 1024, 1024);
             }
         }},
    };
    const std::string Whole = FileBytes(File(".BVXIdx"));
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Damage);
        std::ofstream(File(".BVXIdx"), std::ios::binary | std::ios::trunc) << Whole;
        C.Apply(File(".BVXIdx"));
        Database().RepairTable("Orders", false);
        Session->Session().LogMessages.clear();
        Database().VerifyTable("Orders", false);
        EXPECT_EQ(Logged("Verification error"), 0);
        TBVXTableManager& M = Session->Open();
        EXPECT_EQ(ReadKeyed(M).size(), 150u);
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
    }
}

// Damaged files of each kind: opening either refuses with the engine's error
// or opens, and REPAIR either mends the table, after which it holds what it
// says it holds (every index agrees with the rows, VERIFY finds nothing, no
// row is made up), or refuses with the engine's error. A damaged or lost
// index file never costs a row.
TEST_F(TableMaintenanceStatements, DamagedFilesAreRefusedOrRepairedToWhatTheyHold) {
    // An older state of both files, for the files swapped for stale copies.
    const std::string OldRows = FileBytes(File(".BVXTbl"));
    const std::string OldIndex = FileBytes(File(".BVXIdx"));
    {
        TBVXTableManager& M = Session->Open();
        for (const auto& [Number, Row] : ReadKeyed(M))
            if (Row.Code % 4 == 0)
                UpdateKeyed(M, Number, Row.Amount + 100, KeyedNotes(Row.Code + 9));
        M.Close(false, true);
    }
    const std::map<int32_t, TKeyedRow> Sound = [&] {
        TBVXTableManager& M = Session->Open();
        const std::map<int32_t, TKeyedRow> Read = KeyedByCode(ReadKeyed(M));
        M.Close(false, true);
        return Read;
    }();
    const std::map<int32_t, TKeyedRow> Stale = [&] {
        std::map<int32_t, TKeyedRow> Old = Sound;
        for (auto& [Code, Row] : Old)
            if (Code % 4 == 0) Row = {Code, Code % 5, KeyedNotes(Code)};
        return Old;
    }();
    const std::string SoundRows = FileBytes(File(".BVXTbl"));
    const std::string SoundIndex = FileBytes(File(".BVXIdx"));
    auto cut = [](const std::string& Name, int64_t Size) {
        std::filesystem::resize_file(Name, static_cast<uintmax_t>(Size));
    };
    auto zero = [](const std::string& Name, int64_t From, int64_t Count) {
        for (int64_t At = From; At < From + Count; ++At) PatchByte(Name, At, 0);
    };
    auto size = [](const std::string& Name) {
        return static_cast<int64_t>(std::filesystem::file_size(Name));
    };
    enum TKept { kEveryRow, kStaleRows, kSomeRows };
    constexpr int64_t kChangeCounter = 41;  // the header's first byte of it
    struct Case {
        const char* Damage;
        std::function<void()> Apply;
        int32_t RepairError;  // 0: REPAIR mends the table
        TKept Kept;
        // With kSomeRows, what REPAIR logs of the rows it gave up, once for
        // each row when PerRow.
        const char* GivenUp = nullptr;
        bool PerRow = false;
    };
    const std::string RowsFile = File(".BVXTbl");
    const std::string IndexFile = File(".BVXIdx");
    const Case kCases[] = {
        {"rows: the mark of an unfinished write", [&] { PatchByte(RowsFile, 53, 1); }, 0,
         kEveryRow},
        {"rows: cut by one byte", [&] { cut(RowsFile, size(RowsFile) - 1); }, 0, kSomeRows,
         "(Invalid row boundary detected) - Fixed"},
        {"rows: a 4 KB block zeroed", [&] { zero(RowsFile, size(RowsFile) - 4096, 4096); }, 0,
         kSomeRows, "ID (0)) - Fixed", true},
        {"rows: cut below the header", [&] { cut(RowsFile, 20); }, 601, kEveryRow},
        {"rows: deleted", [&] { std::filesystem::remove(RowsFile); }, 100, kEveryRow},
        {"rows: swapped for an older copy",
         [&] { std::ofstream(RowsFile, std::ios::binary | std::ios::trunc) << OldRows; }, 0,
         kStaleRows},
        {"index: the mark of an unfinished write", [&] { PatchByte(IndexFile, 53, 1); }, 0,
         kEveryRow},
        {"index: a byte of a page flipped",
         [&] { PatchByte(IndexFile, size(IndexFile) - 700, '\x5A'); }, 0, kEveryRow},
        {"index: cut by one byte", [&] { cut(IndexFile, size(IndexFile) - 1); }, 0, kEveryRow},
        {"index: cut below the header", [&] { cut(IndexFile, 20); }, 0, kEveryRow},
        {"index: header zeroed", [&] { zero(IndexFile, 0, 512); }, 0, kEveryRow},
        {"index: a 4 KB block zeroed", [&] { zero(IndexFile, 8192, 4096); }, 0, kEveryRow},
        {"index: deleted", [&] { std::filesystem::remove(IndexFile); }, 0, kEveryRow},
        {"index: swapped for an older copy",
         [&] { std::ofstream(IndexFile, std::ios::binary | std::ios::trunc) << OldIndex; }, 0,
         kEveryRow},
        {"rows and index swapped with each other",
         [&] {
             std::ofstream(RowsFile, std::ios::binary | std::ios::trunc) << SoundIndex;
             std::ofstream(IndexFile, std::ios::binary | std::ios::trunc) << SoundRows;
         },
         // The index pages read as rows without a primary key: the rebuild
         // of the key refuses them.
         1004, kEveryRow},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Damage);
        // A session of its own reads the damaged files, none of its cache.
        Session.reset();
        std::ofstream(RowsFile, std::ios::binary | std::ios::trunc) << SoundRows;
        std::ofstream(IndexFile, std::ios::binary | std::ios::trunc) << SoundIndex;
        C.Apply();
        // The process keeps what it read of the files until their change
        // counters move: they move, as a damage from outside would be read
        // by another process.
        for (const std::string& Name : {RowsFile, IndexFile})
            if (std::filesystem::exists(Name) && size(Name) > kChangeCounter)
                PatchByte(Name, kChangeCounter,
                          static_cast<char>(FileBytes(Name)[kChangeCounter] + 1));
        Session = std::make_unique<TKeyedSession>(Folder.Path);
        TBVXUser* Administrator = Session->Config.AdministratorUser;
        Session->Database.Grant(Administrator, *Administrator, piMaintain);
        const TRaisedError Opening = Raised([&] { Session->Open().Close(false, true); });
        EXPECT_TRUE(Opening.Code == 0 || Opening.Code == 100 || Opening.Code == 601)
            << Opening.Code << " " << Opening.Message;
        Session->Session().LogMessages.clear();
        const TRaisedError Repair = Raised([&] { Database().RepairTable("Orders", false); });
        EXPECT_EQ(Repair.Code, C.RepairError) << Repair.Message;
        if (Repair.Code != 0) continue;
        const int32_t GivenUp = C.GivenUp ? Logged(C.GivenUp) : 0;
        Session->Session().LogMessages.clear();
        Database().VerifyTable("Orders", false);
        EXPECT_EQ(Logged("Verification error"), 0);
        TBVXTableManager& M = Session->Open();
        const std::map<int32_t, TKeyedRow> Held = KeyedByCode(ReadKeyed(M));
        EXPECT_EQ(KeyedTableFaults(M), "");
        M.Close(false, true);
        if (C.Kept == kEveryRow) {
            EXPECT_TRUE(Held == Sound) << Held.size() << " rows";
        } else if (C.Kept == kStaleRows) {
            EXPECT_TRUE(Held == Stale) << Held.size() << " rows";
        } else {
            const auto Lost = static_cast<int32_t>(Sound.size() - Held.size());
            EXPECT_GT(Lost, 0);
            EXPECT_EQ(GivenUp, C.PerRow ? Lost : 1);
        }
        const std::map<int32_t, TKeyedRow>& Written = C.Kept == kStaleRows ? Stale : Sound;
        for (const auto& [Code, Row] : Held) {
            auto It = Written.find(Code);
            EXPECT_TRUE(It != Written.end() && It->second == Row) << "a row made up: " << Code;
        }
    }
}

// ---- damaged files of tables made and read through SQL ----

// A database Shop of its own, made through a real local session; a damage
// is done to its files between two sessions (so that nothing of it stays
// cached), and the second session's log messages are kept.
class DamagedTableFiles : public ::testing::Test {
  public:
    DamagedTableFiles() : Folder("bvxdamagedsql") { Open(true); }

    void Open(bool Create = false) {
        Sql.reset();
        Sql = std::make_unique<TSqlSession>(Folder.Path);
        if (Create) Sql->CreateDatabase("Shop", Folder.Path + "Shop");
        Sql->Use("Shop");
        Log.clear();
        Sql->Session->OnLogMessage = [this](const std::string& Text) { Log.push_back(Text); };
    }
    std::string File(const std::string& Name) const { return Folder.Path + "Shop/" + Name; }
    int32_t Logged(const std::string& Text) const {
        return static_cast<int32_t>(std::count_if(Log.begin(), Log.end(), [&](const auto& M) {
            return M.find(Text) != std::string::npos;
        }));
    }
    // How many events of the configuration's log say Text.
    int32_t EventsLogged(const std::string& Text) const {
        int32_t Found = 0;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path)) {
            if (!Entry.is_regular_file()) continue;
            const std::string Bytes = FileBytes(Entry.path().string());
            for (size_t At = Bytes.find(Text); At != std::string::npos;
                 At = Bytes.find(Text, At + 1))
                ++Found;
        }
        return Found;
    }
    // The file names of the folder that begin with Prefix.
    std::set<std::string> FilesOf(const std::string& Prefix) const {
        std::set<std::string> Names;
        for (const std::string& Name : FolderFiles(Folder.Path + "Shop"))
            if (Name.rfind(Prefix, 0) == 0) Names.insert(Name);
        return Names;
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TSqlSession> Sql;
    std::vector<std::string> Log;
};

// The event of a table file made because it was missing.
const char* const kMadeEvent = "was not present on disk and was automatically created";

void CutFile(const std::string& Name, int64_t By) {
    std::filesystem::resize_file(
        Name, static_cast<uintmax_t>(static_cast<int64_t>(std::filesystem::file_size(Name)) - By));
}

void ZeroFile(const std::string& Name, int64_t From, int64_t Count) {
    const std::string Zeros(static_cast<size_t>(Count), '\0');
    std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(From);
    File.write(Zeros.data(), Count);
}

// A lost or cut file of a table: the first statement that reads the table
// refuses with the engine's error, never reading a value as empty; REPAIR
// names each row whose value it gave up (NULL where the column accepts
// NULL) or says that the rows are lost; the table then holds what REPAIR
// says it holds, and VERIFY finds nothing.
TEST_F(DamagedTableFiles, LostOrCutFilesAreRefusedAndRepairNamesWhatWasLost) {
    struct Check {
        const char* Query;
        int32_t Code;  // what the query raises (0: nothing)
        TSqlRows Rows;
    };
    struct Case {
        const char* Damage;
        const char* Table;
        int32_t Rows;  // inserted with Id 1..Rows
        const char* Insert;
        std::function<void(DamagedTableFiles&)> Apply;
        int32_t FirstCode;  // of SELECT Id, Doc FROM T
        const char* FirstText;
        std::vector<std::pair<const char*, int32_t>> Findings;  // text, times logged
        std::vector<Check> Held;
    };
    const char* const kNullable =
        "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, Doc BLOB, "
        "CONSTRAINT TKey PRIMARY KEY (Id))";
    const std::string Packed = "X'" + std::string(800, 'A') + "'";
    const std::string PackedInsert = "INSERT INTO T VALUES (?, ?, " + Packed + ")";
    const Case kCases[] = {
        {"BLOB file deleted",
         kNullable,
         20,
         "INSERT INTO T VALUES (?, ?, X'0102030405')",
         [](DamagedTableFiles& T) { std::filesystem::remove(T.File("T.BVXBlb")); },
         100,
         "T.BVXBlb is missing and a repair is required",
         {{"T.BVXBlb (Missing file) - Fixed", 1},
          {"Invalid BLOB block number in the row ", 20},
          {"Invalid BLOB block number in the row 7 (", 1}},
         {{"SELECT COUNT(*), COUNT(Doc), SUM(Ver) FROM T", 0, {{"20", "0", "210"}}}}},
        {"all files of the table deleted",
         kNullable,
         20,
         "INSERT INTO T VALUES (?, ?, X'0102030405')",
         [](DamagedTableFiles& T) {
             for (const char* Name : {"T.BVXTbl", "T.BVXIdx", "T.BVXBlb"})
                 std::filesystem::remove(T.File(Name));
         },
         100,
         "T.BVXTbl is missing and a repair is required",
         {{"T.BVXTbl (Missing file, its rows are lost) - Fixed", 1},
          {"T.BVXIdx (Missing file) - Fixed", 1},
          {"T.BVXBlb (Missing file) - Fixed", 1}},
         {{"SELECT COUNT(*) FROM T", 0, {{"0"}}}}},
        {"BLOB file cut by one byte",
         kNullable,
         30,
         "INSERT INTO T VALUES (?, ?, X'0102030405')",
         [](DamagedTableFiles& T) { CutFile(T.File("T.BVXBlb"), 1); },
         601,
         "The table T is corrupt",
         {{"Invalid BLOB block boundary detected) - Fixed", 1},
          {" in the row ", 1},
          {"Invalid BLOB block number in the row 30 (", 1}},
         {{"SELECT Id FROM T WHERE Doc IS NULL", 0, {{"30"}}},
          {"SELECT Id, Doc FROM T WHERE Id = 29", 0, {{"29", "0102030405"}}}}},
        {"BLOB file cut by one byte, NOT NULL column",
         "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, Doc BLOB NOT NULL, "
         "CONSTRAINT TKey PRIMARY KEY (Id))",
         30,
         "INSERT INTO T VALUES (?, ?, X'0102030405')",
         [](DamagedTableFiles& T) { CutFile(T.File("T.BVXBlb"), 1); },
         601,
         "The table T is corrupt",
         {{" in the row ", 1}, {"Invalid BLOB block number in the row 30 (", 1}},
         {{"SELECT COUNT(*) FROM T WHERE Doc IS NULL", 0, {{"0"}}},
          {"SELECT Id, Doc FROM T WHERE Id >= 29", 0, {{"29", "0102030405"}, {"30", ""}}}}},
        // A compressed value carries its own check; nothing else about BLOB
        // values is checked, so the damaged value stays as it is.
        {"one byte flipped in a compressed value",
         "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, "
         "Doc BLOB COMPRESSION 6, CONSTRAINT TKey PRIMARY KEY (Id))",
         5,
         PackedInsert.c_str(),
         [](DamagedTableFiles& T) {
             // The last byte of the first value's stored bytes: its check.
             const std::string Blobs = FileBytes(T.File("T.BVXBlb"));
             int32_t Used = 0;
             std::memcpy(&Used, Blobs.data() + 4096 + 13, 4);
             PatchByte(T.File("T.BVXBlb"), 4096 + 17 + Used - 1,
                       static_cast<char>(Blobs[static_cast<size_t>(4096 + 17 + Used - 1)] ^ 0x40));
         },
         1201,
         "Incorrect data check",
         {{"Verification error", 0}},
         {{"SELECT Id, Doc FROM T", 1201, {}},
          {"SELECT COUNT(Doc) FROM T WHERE Id > 1", 0, {{"4"}}}}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Damage);
        Sql->Run(C.Table);
        for (int32_t Id = 1; Id <= C.Rows; ++Id) Sql->Run(C.Insert, {Id, Id});
        Sql.reset();
        C.Apply(*this);
        Open();
        const TSqlError First = SqlErrorOf([&] { Sql->Query("SELECT Id, Doc FROM T"); });
        EXPECT_EQ(First.Code, C.FirstCode) << First.Message;
        EXPECT_NE(First.Message.find(C.FirstText), std::string::npos) << First.Message;
        // Nothing was made in place of what is gone.
        if (C.FirstCode == 100) {
            EXPECT_EQ(FilesOf("T.").count(First.Message.substr(First.Message.find("T.BVX"), 8)),
                      0u);
        }
        Log.clear();
        const int32_t Events = EventsLogged(kMadeEvent);
        const TSqlError Repair = SqlErrorOf([&] { Sql->Run("REPAIR TABLE T"); });
        ASSERT_EQ(Repair.Code, 0) << Repair.Message;
        for (const auto& [Text, Times] : C.Findings) EXPECT_EQ(Logged(Text), Times) << Text;
        // Each file REPAIR makes in place of a lost one goes to the event log.
        EXPECT_EQ(EventsLogged(kMadeEvent) - Events, Logged("(Missing file"));
        for (const Check& Held : C.Held) {
            SCOPED_TRACE(Held.Query);
            TSqlRows Rows;
            const TSqlError Reading = SqlErrorOf([&] { Rows = Sql->Query(Held.Query); });
            EXPECT_EQ(Reading.Code, Held.Code) << Reading.Message;
            if (Held.Code == 0) {
                EXPECT_EQ(Rows, Held.Rows);
            }
        }
        Log.clear();
        Sql->Run("VERIFY TABLE T");
        EXPECT_EQ(Logged("Verification error"), 0);
        Sql->Run("DROP TABLE T");
    }
}

// A stretch of the rows file zeroed (4 KB, as a disk or a copy loses it):
// each row block it leaves without a row ID is refused at the first read
// that meets it, naming the table and the block; REPAIR gives those rows up
// and names each block, and the rows left are those written.
TEST_F(DamagedTableFiles, ARowBlockWithoutARowIDIsRefusedAtTheFirstRead) {
    struct Case {
        const char* Damage;
        const char* Table;
        const char* Index;  // a second index, or nullptr
        const char* Insert;
        int64_t ZeroAt;  // from the end of the file when below 0
    };
    const char* const kPlain =
        "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, Txt VARCHAR(40), "
        "CONSTRAINT TKey PRIMARY KEY (Id))";
    const char* const kPlainInsert = "INSERT INTO T VALUES (?, ?, 'the text of a row')";
    const Case kCases[] = {
        {"zeroed where the rows start", kPlain, nullptr, kPlainInsert, 4 * 4096},
        {"zeroed one block further", kPlain, nullptr, kPlainInsert, 5 * 4096},
        {"the last 4 KB zeroed", kPlain, nullptr, kPlainInsert, -4096},
        {"with a BLOB column and a second index",
         "CREATE TABLE T (Id INTEGER NOT NULL, Ver INTEGER NOT NULL, Txt VARCHAR(40), Doc BLOB, "
         "CONSTRAINT TKey PRIMARY KEY (Id))",
         "CREATE INDEX TByVer ON T (Ver)",
         "INSERT INTO T VALUES (?, ?, 'the text of a row', X'0102')", 5 * 4096},
    };
    constexpr int32_t kRows = 200;
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Damage);
        Sql->Run(C.Table);
        if (C.Index) Sql->Run(C.Index);
        Sql->Start();
        for (int32_t Id = 1; Id <= kRows; ++Id) Sql->Run(C.Insert, {Id, Id * 3});
        Sql->Commit();
        Sql.reset();
        const std::string Rows = File("T.BVXTbl");
        const auto Size = static_cast<int64_t>(std::filesystem::file_size(Rows));
        ZeroFile(Rows, C.ZeroAt < 0 ? Size + C.ZeroAt : C.ZeroAt, 4096);
        Open();
        for (const char* Reading :
             {"SELECT Id, Ver, Txt FROM T", "SELECT COUNT(*), COUNT(DISTINCT Id) FROM T"}) {
            SCOPED_TRACE(Reading);
            const TSqlError First = SqlErrorOf([&] { Sql->Query(Reading); });
            EXPECT_EQ(First.Code, 601) << First.Message;
            EXPECT_NE(First.Message.find("The table T is corrupt (Invalid row "), std::string::npos)
                << First.Message;
            EXPECT_NE(First.Message.find(" ID (0))"), std::string::npos) << First.Message;
        }
        Log.clear();
        Sql->Run("REPAIR TABLE T");
        const int32_t Lost = Logged(" ID (0)) - Fixed");
        EXPECT_GT(Lost, 0);
        // A row that lost its ID lost its key with it: the rows left are
        // each one that was written, whole but for the one whose values the
        // zeroed stretch began inside (rows carry no checksum).
        const TSqlRows Held = Sql->Query("SELECT Id, Ver, Txt FROM T ORDER BY Id");
        EXPECT_EQ(static_cast<int32_t>(Held.size()), kRows - Lost);
        int32_t Cut = 0;
        std::set<int32_t> Ids;
        for (const std::vector<std::string>& Row : Held) {
            const int32_t Id = Row[0] == "NULL" ? 0 : std::stoi(Row[0]);
            if (Id != 0) {
                EXPECT_TRUE(Id >= 1 && Id <= kRows && Ids.insert(Id).second) << Id;
            }
            if (Row !=
                std::vector<std::string>{Row[0], std::to_string(Id * 3), "the text of a row"})
                ++Cut;
        }
        EXPECT_LE(Cut, 1);
        Log.clear();
        Sql->Run("VERIFY TABLE T");
        EXPECT_EQ(Logged("Verification error"), 0);
        Sql->Run("DROP TABLE T");
    }
}

// CREATE TABLE makes the table's files at once, so that a table whose files
// are gone is known to have lost them; DROP TABLE takes a table whatever is
// left of its files.
TEST_F(DamagedTableFiles, CreateTableMakesTheFilesAndDropTableTakesWhatIsLeft) {
    const std::set<std::string> All = {"T.BVXBlb", "T.BVXIdx", "T.BVXTbl"};
    struct Case {
        const char* What;
        std::function<void(DamagedTableFiles&)> Between;  // between CREATE and DROP
    };
    const Case kCases[] = {
        {"never opened", [](DamagedTableFiles&) {}},
        {"its files deleted",
         [](DamagedTableFiles& T) {
             T.Sql.reset();
             for (const char* Name : {"T.BVXTbl", "T.BVXIdx", "T.BVXBlb"})
                 std::filesystem::remove(T.File(Name));
             T.Open();
         }},
        {"its rows file deleted",
         [](DamagedTableFiles& T) {
             T.Sql->Run("INSERT INTO T VALUES (1, X'01')");
             T.Sql.reset();
             std::filesystem::remove(T.File("T.BVXTbl"));
             T.Open();
         }},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        const int32_t Events = EventsLogged(kMadeEvent);
        Sql->Run("CREATE TABLE T (Id INTEGER NOT NULL PRIMARY KEY, Doc BLOB)");
        EXPECT_EQ(FilesOf("T."), All);
        // A new table's files are made, not found missing.
        EXPECT_EQ(EventsLogged(kMadeEvent), Events);
        C.Between(*this);
        const TSqlError Drop = SqlErrorOf([&] { Sql->Run("DROP TABLE T"); });
        EXPECT_EQ(Drop.Code, 0) << Drop.Message;
        EXPECT_EQ(FilesOf("T."), std::set<std::string>{});
        const TSqlError Gone = SqlErrorOf([&] { Sql->Query("SELECT * FROM T"); });
        EXPECT_NE(Gone.Message.find("#401 The table or view T does not exist"), std::string::npos)
            << Gone.Message;
    }
}

// ---- OPTIMIZE TABLE ----

class OptimizeTableStatement : public TableMaintenanceStatements {
  protected:
    // Rows deleted and changed, so that the rows file has gaps and its order
    // is not the order of any index.
    OptimizeTableStatement() {
        TBVXTableManager& M = Session->Open();
        for (const auto& [Number, Row] : ReadKeyed(M)) {
            if (Row.Code % 3 == 0)
                DeleteKeyed(M, Number);
            else if (Row.Code % 7 == 0)
                UpdateKeyed(M, Number, 160 - Row.Code, KeyedNotes(Row.Code + 1));
        }
        for (int32_t Code = 151; Code <= 170; ++Code)
            InsertKeyed(M, {Code, Code % 4, KeyedNotes(Code)});
        M.Close(false, true);
    }

    std::map<int32_t, TKeyedRow> Rows() {
        TBVXTableManager& M = Session->Open();
        std::map<int32_t, TKeyedRow> Found = ReadKeyed(M);
        M.Close(false, true);
        return Found;
    }
};

TEST_F(OptimizeTableStatement, RewritesTheRowsInIndexOrderKeepingEveryRowID) {
    struct Case {
        const char* Index;
        int32_t (*Order)(const TKeyedRow&);
    };
    const Case kCases[] = {
        {"", [](const TKeyedRow& Row) { return Row.Code; }},
        {"ByAmount", [](const TKeyedRow& Row) { return Row.Amount; }},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(*C.Index ? C.Index : "primary key");
        const std::map<int32_t, TKeyedRow> Before = ByRowID(Rows());
        Session->Session().StatusMessages.clear();
        Session->Session().LogMessages.clear();
        Database().OptimizeTable("Orders", C.Index);
        EXPECT_TRUE(Shown("Optimizing the table Orders..."));
        EXPECT_TRUE(Shown("The table Orders was optimized successfully"));
        EXPECT_EQ(Logged("Optimization of the table Orders started at "), 1);
        EXPECT_EQ(Logged("Optimization of the table Orders ended at "), 1);

        const std::map<int32_t, TKeyedRow> After = Rows();
        EXPECT_EQ(ByRowID(After), Before);
        for (const auto& [RowID, Row] : ByRowID(After)) EXPECT_EQ(Row.RowID, RowID);
        // Row blocks 1..n, without gaps, in the order of the index.
        int32_t Expected = 1;
        int32_t Last = -1;
        for (const auto& [Number, Row] : After) {
            EXPECT_EQ(Number, Expected++);
            EXPECT_LE(Last, C.Order(Row)) << "row " << Number;
            Last = C.Order(Row);
        }
        TBVXTableManager& M = Session->Open();
        EXPECT_EQ(KeyedTableFaults(M), "");
        EXPECT_EQ(M.GetRowBlockCount(), static_cast<int32_t>(After.size()));
        M.Close(false, true);
        EXPECT_EQ(Session->Manager->Catalog->DefaultSchema->TemporaryTables->Count, 0);
        EXPECT_FALSE(Session->Orders->HasWorkingCopy);
    }
}

TEST_F(OptimizeTableStatement, NewRowsAfterwardsTakeNewRowIDs) {
    const std::map<int32_t, TKeyedRow> Before = ByRowID(Rows());
    Database().OptimizeTable("Orders", "");
    TBVXTableManager& M = Session->Open();
    InsertKeyed(M, {500, 1, "amber"});
    M.Close(false, true);
    const std::map<int32_t, TKeyedRow> After = ByRowID(Rows());
    ASSERT_EQ(After.size(), Before.size() + 1);
    EXPECT_GT(After.rbegin()->first, Before.rbegin()->first);
    EXPECT_EQ(After.rbegin()->second.Code, 500);
}

TEST_F(OptimizeTableStatement, WhatStopsItLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* What;
        std::function<void()> Run;
        int32_t Code;  // 0: no error, the failed status only
        const char* Text;
    };
    const Case kCases[] = {
        {"missing index", [this] { Database().OptimizeTable("Orders", "NoSuchIndex"); }, 401,
         "NoSuchIndex"},
        {"missing table", [this] { Database().OptimizeTable("Nothing", ""); }, 401, "Nothing"},
        {"stopped by the session's progress",
         [this] {
             Session->Session().SetProgressTimeInterval(0);
             Session->Session().OnProgress = [](int32_t Percent, bool& Continue) {
                 Continue = Percent < 40;
             };
             Database().OptimizeTable("Orders", "ByAmount");
             Session->Session().OnProgress = nullptr;
         },
         0, ""},
        {"a cursor of this session reads the table",
         [this] {
             TBVXTableManager& Reading = Session->Open();
             try {
                 Database().OptimizeTable("Orders", "");
             } catch (...) {
                 Reading.Close(false, true);
                 throw;
             }
             Reading.Close(false, true);
         },
         300, "Orders"},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        const std::set<std::string> Files = FolderFiles(Folder.Path);
        const std::string Rows = FileBytes(File(".BVXTbl"));
        const std::string Index = FileBytes(File(".BVXIdx"));
        Session->Session().StatusMessages.clear();
        const TRaisedError Error = Raised(C.Run);
        EXPECT_EQ(Error.Code, C.Code) << Error.Message;
        EXPECT_NE(Error.Message.find(C.Text), std::string::npos) << Error.Message;
        EXPECT_EQ(FolderFiles(Folder.Path), Files);
        EXPECT_TRUE(FileBytes(File(".BVXTbl")) == Rows);
        EXPECT_TRUE(FileBytes(File(".BVXIdx")) == Index);
        EXPECT_FALSE(Shown("The table Orders was optimized successfully"));
        EXPECT_EQ(Session->Manager->Catalog->DefaultSchema->TemporaryTables->Count, 0);
        EXPECT_FALSE(Session->Orders->HasWorkingCopy);
        // A stop is no error: the status says the work did not complete.
        if (C.Code == 0) {
            EXPECT_TRUE(Shown("The optimization of the table Orders did not complete"));
        }
    }
}

TEST_F(OptimizeTableStatement, OldCopiesOfACompletedOptimizationAreNeverTakenBack) {
    const std::map<int32_t, TKeyedRow> Before = ByRowID(Rows());
    Database().OptimizeTable("Orders", "ByAmount");
    TBVXTableManager& Idle = Session->Table();
    // A completed swap leaves no copy that a later repair could take back.
    for (const char* Extension : {".BVXTbl.Old", ".BVXIdx.Old"})
        EXPECT_FALSE(std::filesystem::exists(File(Extension))) << Extension;
    EXPECT_FALSE(Idle.HasStrandedOldCopies());
    const std::string Rows = FileBytes(File(".BVXTbl"));
    Database().RepairTable("Orders", false);
    EXPECT_TRUE(FileBytes(File(".BVXTbl")).size() == Rows.size());
    EXPECT_EQ(ByRowID(this->Rows()), Before);
    EXPECT_EQ(Logged("Verification error"), 0);
}

TEST_F(OptimizeTableStatement, RowsWrittenAfterwardsSurviveARepairOfALostIndexFile) {
    Database().OptimizeTable("Orders", "ByAmount");
    {
        TBVXTableManager& M = Session->Open();
        for (const auto& [Number, Row] : ReadKeyed(M))
            UpdateKeyed(M, Number, Row.Amount + 1000, Row.Notes);
        M.Close(false, true);
    }
    const std::map<int32_t, TKeyedRow> After = ByRowID(Rows());
    // The index file is derived from the rows: it is rebuilt, never taken
    // from the copies the optimization moved aside.
    std::filesystem::remove(File(".BVXIdx"));
    Database().RepairTable("Orders", false);
    EXPECT_EQ(ByRowID(Rows()), After);
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(KeyedTableFaults(M), "");
    M.Close(false, true);
}

}  // namespace
}  // namespace tablemaintenance_test
}  // namespace dbengine::testing
