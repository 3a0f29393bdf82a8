// REPAIR, VERIFY and OPTIMIZE TABLE through the database manager, on the
// keyed table on disk: the checks and their codes, the status messages, a
// table whose write did not complete or whose files a swap left moved aside,
// what VERIFY leaves alone, and the rows OPTIMIZE rewrites in index order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
