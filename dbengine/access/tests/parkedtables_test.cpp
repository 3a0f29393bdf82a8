// Tables that a statement read keep their open files and cached blocks for
// the session's next statement, without holding the table: another session
// of the process and another process still change, drop, rename, alter and
// repair the table in between, and the next statement sees what they left.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filternav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace parkedtables_test {
namespace {

using TTexts = std::vector<std::string>;

// A database Notes with a table Notes of two rows, opened by this session.
class TNotesWorld {
  public:
    TNotesWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        MakeNotes(*Mine, Folder.Path, {"one", "two"});
    }
    // Runs each statement of Texts in a second session of this process, on
    // the same engine, then closes it.
    void RunInSecondSession(const TTexts& Texts) {
        Mine->RunInSecondSession(Folder.Path, "Notes", Texts);
    }
    // The rows of Table as "ID Body" texts in key order.
    TTexts Rows(const std::string& Table = "Notes") {
        TTexts Seen;
        for (const auto& Row : Mine->Query("SELECT ID, Body FROM " + Table + " ORDER BY ID"))
            Seen.push_back(Row[0] + " " + Row[1]);
        return Seen;
    }

    TNamedTempFolder Folder{"bvxparked"};
    std::unique_ptr<TSqlSession> Mine;
};

void ExpectExitedWith(int Status, int Code) {
    ASSERT_TRUE(WIFEXITED(Status)) << "the child ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), Code);
}

struct TChange {
    const char* Name;
    TTexts Texts;      // run by the other side after this session read Notes
    const char* Read;  // the table this session reads then
    TTexts Expected;   // its rows
};

// Each change meets Notes read (and so kept open) by this session.
const std::vector<TChange>& Changes() {
    static const std::vector<TChange> kChanges = {
        {"rows changed",
         {"UPDATE Notes SET Body = 'TWO' WHERE ID = 2", "INSERT INTO Notes VALUES (3, 'three')"},
         "Notes",
         {"1 one", "2 TWO", "3 three"}},
        {"dropped and made anew",
         {"DROP TABLE Notes", "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
          "INSERT INTO Notes VALUES (9, 'nine')"},
         "Notes",
         {"9 nine"}},
        {"altered",
         {"ALTER TABLE Notes ADD COLUMN Extra INTEGER", "DELETE FROM Notes WHERE ID = 1"},
         "Notes",
         {"2 two"}},
        {"renamed, another table given its name",
         {"RENAME TABLE Notes TO Memos",
          "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
          "INSERT INTO Notes VALUES (5, 'five')"},
         "Notes",
         {"5 five"}},
        {"renamed", {"RENAME TABLE Notes TO Memos"}, "Memos", {"1 one", "2 two"}},
        {"column made longer",
         {"ALTER TABLE Notes ALTER COLUMN Body AS VARCHAR(60)",
          "UPDATE Notes SET Body = 'a text longer than the twenty of before' WHERE ID = 2"},
         "Notes",
         {"1 one", "2 a text longer than the twenty of before"}},
        {"repaired and optimised",
         {"DELETE FROM Notes WHERE ID = 1", "REPAIR TABLE Notes", "OPTIMIZE TABLE Notes"},
         "Notes",
         {"2 two"}},
    };
    return kChanges;
}

TEST(ParkedTables, AnotherSessionsChangesAfterAReadAreSeenByTheNextStatement) {
    for (const TChange& Change : Changes()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
        // The other session is not refused, though this one keeps the
        // table's files open.
        World.RunInSecondSession(Change.Texts);
        EXPECT_EQ(World.Rows(Change.Read), Change.Expected);
        // The session's own writes and reads go on.
        const std::string Table = Change.Read;
        World.Mine->Run("INSERT INTO " + Table + " (ID, Body) VALUES (20, 'x')");
        EXPECT_EQ(World.Mine->Number("SELECT COUNT(*) FROM " + Table),
                  static_cast<int64_t>(Change.Expected.size()) + 1);
    }
}

TEST(ParkedTables, AnotherProcesssChangesAfterAReadAreSeenByTheNextStatement) {
    for (const TChange& Change : Changes()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
        int Status = 0;
        EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Change.Texts, Status), 1)
            << "the other process ran every statement";
        ExpectExitedWith(Status, 0);
        EXPECT_EQ(World.Rows(Change.Read), Change.Expected);
    }
}

// After another process's change, a row this session writes goes to the
// files the table has now (an optimisation or a change of the definition
// puts new files in place of those this session kept open): the other
// process sees it, so its own row of the same key is refused.
TEST(ParkedTables, AWriteAfterAnotherProcesssChangeReachesTheTablesFilesOfNow) {
    for (const TChange& Change : Changes()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
        int Status = 0;
        ASSERT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Change.Texts, Status), 1);
        ExpectExitedWith(Status, 0);
        EXPECT_EQ(World.Rows(Change.Read), Change.Expected);
        const std::string Table = Change.Read;
        World.Mine->Run("INSERT INTO " + Table + " (ID, Body) VALUES (20, 'mine')");
        EXPECT_LT(RunInChildProcess(World.Folder.Path, "Notes",
                                    {"INSERT INTO " + Table + " (ID, Body) VALUES (20, 'theirs')"},
                                    Status),
                  0)
            << "the other process did not see this session's row";
        ExpectExitedWith(Status, 3);
        EXPECT_EQ(World.Mine->Number("SELECT COUNT(*) FROM " + Table + " WHERE ID = 20"), 1);
    }
}

TEST(ParkedTables, SessionsOwnDefinitionChangesAfterAReadAreSeen) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    Mine.Run("ALTER TABLE Notes ADD COLUMN Extra INTEGER");
    Mine.Run("UPDATE Notes SET Extra = ID * 10");
    EXPECT_EQ(Mine.Number("SELECT SUM(Extra) FROM Notes"), 30);
    Mine.Run("RENAME TABLE Notes TO Memos");
    EXPECT_EQ(World.Rows("Memos"), (TTexts{"1 one", "2 two"}));
    EXPECT_NE(CatchEngineError([&World] { World.Rows("Notes"); }).ErrorCode, 0);
    Mine.Run("DROP TABLE Memos");
    Mine.Run("CREATE TABLE Memos (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
    EXPECT_EQ(World.Rows("Memos"), TTexts{});
}

// The same text prepared by this session before and after a change of the
// schema made by another session of the process and by another process:
// the second preparation answers from the schema as it now is, or fails
// naming what is gone, though this session kept the table's files open.
struct TSchemaChange {
    const char* Name;
    TTexts Setup;         // by this session, before the first preparation
    const char* Text;     // prepared twice
    TTexts Change;        // by the other side in between
    TSqlRows Rows;        // the second preparation's rows, when it runs
    const char* Missing;  // else a name its error gives
};
const std::vector<TSchemaChange>& SchemaChanges() {
    static const std::vector<TSchemaChange> kChanges = {
        {"column dropped",
         {},
         "SELECT ID, Body FROM Notes",
         {"ALTER TABLE Notes DROP COLUMN Body"},
         {},
         "Body"},
        {"column added",
         {},
         "SELECT * FROM Notes",
         {"ALTER TABLE Notes ADD COLUMN Extra INTEGER"},
         {{"1", "one", "NULL"}, {"2", "two", "NULL"}},
         nullptr},
        {"table renamed",
         {},
         "SELECT ID FROM Notes WHERE ID = 2",
         {"RENAME TABLE Notes TO Memos"},
         {},
         "Notes"},
        {"table made again with other columns",
         {},
         "SELECT * FROM Notes",
         {"DROP TABLE Notes", "CREATE TABLE Notes (X VARCHAR(5))",
          "INSERT INTO Notes VALUES ('new')"},
         {{"new"}},
         nullptr},
        {"index added",
         {},
         "SELECT ID FROM Notes WHERE Body = 'two'",
         {"CREATE INDEX OnBody ON Notes (Body)"},
         {{"2"}},
         nullptr},
        {"index dropped",
         {"CREATE INDEX OnBody ON Notes (Body)"},
         "SELECT ID FROM Notes WHERE Body = 'two'",
         {"DROP INDEX OnBody FROM Notes"},
         {{"2"}},
         nullptr},
        {"view redefined",
         {"CREATE VIEW V AS SELECT ID FROM Notes"},
         "SELECT * FROM V",
         {"ALTER VIEW V AS SELECT Body FROM Notes"},
         {{"one"}, {"two"}},
         nullptr},
        {"view dropped",
         {"CREATE VIEW V AS SELECT ID FROM Notes"},
         "SELECT * FROM V",
         {"DROP VIEW V"},
         {},
         "V"},
    };
    return kChanges;
}

// Runs each change with Other making it, checking the second preparation.
void ExpectPreparationsFollow(const std::function<void(TNotesWorld&, const TTexts&)>& Other) {
    for (const TSchemaChange& Change : SchemaChanges()) {
        SCOPED_TRACE(Change.Name);
        TNotesWorld World;
        for (const std::string& Text : Change.Setup) World.Mine->Run(Text);
        // Twice: the second preparation takes back the files the first kept.
        for (int Run = 0; Run < 2; ++Run) EXPECT_FALSE(World.Mine->Query(Change.Text).empty());
        Other(World, Change.Change);
        if (Change.Missing) {
            const TSqlError Error = SqlErrorOf([&] { World.Mine->Query(Change.Text); });
            EXPECT_NE(Error.Code, 0);
            EXPECT_NE(Error.Message.find(Change.Missing), std::string::npos) << Error.Message;
        } else {
            EXPECT_EQ(World.Mine->Query(Change.Text), Change.Rows);
        }
    }
}

TEST(ParkedTables, APreparationAfterAnotherSessionsSchemaChangeFollowsTheChange) {
    ExpectPreparationsFollow(
        [](TNotesWorld& World, const TTexts& Texts) { World.RunInSecondSession(Texts); });
}

TEST(ParkedTables, APreparationAfterAnotherProcesssSchemaChangeFollowsTheChange) {
    ExpectPreparationsFollow([](TNotesWorld& World, const TTexts& Texts) {
        int Status = 0;
        EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Texts, Status), 1)
            << "the other process ran every statement";
        ExpectExitedWith(Status, 0);
    });
}

// The manager of Table in Session's database, and the cursor it keeps from
// the session's last statement over it (nullptr: none).
TBVXTableManager& ManagerOf(TSqlSession& Session, const std::string& Table) {
    auto& Database = dynamic_cast<TBVXLocalDatabaseManager&>(*Session.Database);
    auto* Found = dynamic_cast<TBVXBaseTable*>(Database.Catalog->FindTableOrView(
        Database.Catalog->DefaultSchema, Table, false, true, nullptr));
    if (!Found) throw std::logic_error("no table " + Table);
    return dynamic_cast<TBVXTableManager&>(*Database.TableManagers->GetManager(*Found));
}
TBVXLocalCursor* KeptCursor(TSqlSession& Session, const std::string& Table = "Notes") {
    return ManagerOf(Session, Table).ParkedCursor.get();
}

// A statement's table reference opens a table whose files were kept and
// takes its first step at once: the read lock the open checked the files
// under serves that step, and is given back by the step's end, by a close
// before any step, or by a write lock asked meanwhile; never kept longer.
TEST(ParkedTables, TheReadLockAStatementsOpenKeepsEndsWithItsFirstStep) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    auto& Database = dynamic_cast<TBVXLocalDatabaseManager&>(*Mine.Database);
    TBVXTableManager& Manager = ManagerOf(Mine, "Notes");
    TBVXLockableConfigObject& Notes = *Manager.SchemaObject;
    const auto Unheld = [&] {
        return !Notes.HoldsLock(LOCK_READ) && Manager.ReadHolds == 0 && !Manager.ReadKeptForStep;
    };
    struct Case {
        const char* Name;
        std::function<void(TBVXCursor&)> Then;  // before the cursor goes
    };
    const Case kCases[] = {
        {"first step", [](TBVXCursor& Cursor) { Cursor.First(); }},
        {"closed before any step", [](TBVXCursor&) {}},
        {"write lock asked",
         [&](TBVXCursor&) {
             ASSERT_TRUE(Manager.LockObject(LOCK_TRANSACTION));
             EXPECT_FALSE(Notes.HoldsLock(LOCK_READ)) << "given up for the write";
             Manager.UnlockObject(LOCK_TRANSACTION);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TBVXCursor> Cursor = Database.OpenStatementTable("", "Notes");
        EXPECT_TRUE(Notes.HoldsLock(LOCK_READ)) << "kept from the open for the first step";
        c.Then(*Cursor);
        if (std::string(c.Name) == "first step") {
            EXPECT_TRUE(Unheld());
        }
        Cursor.reset();
        EXPECT_TRUE(Unheld());
    }
    // OPEN TABLE keeps nothing: its cursor may not step for a long while.
    std::unique_ptr<TBVXCursor> Plain = Database.OpenTable("", "Notes", false, false);
    EXPECT_TRUE(Unheld());
    Plain.reset();
    // A prepared statement over the table holds no read lock: another
    // process writes the table while it waits, and its run sees the write.
    for (const char* Text :
         {"SELECT Body FROM Notes WHERE ID = 2", "SELECT Body FROM Notes WHERE ID > 1",
          "SELECT a.Body FROM Notes a INNER JOIN Notes b ON b.ID = a.ID WHERE a.ID = 2"}) {
        SCOPED_TRACE(Text);
        Mine.Run("UPDATE Notes SET Body = 'two' WHERE ID = 2");
        std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Text));
        EXPECT_TRUE(Unheld());
        int Status = 0;
        EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes",
                                    {"UPDATE Notes SET Body = 'TWO' WHERE ID = 2"}, Status),
                  1);
        ExpectExitedWith(Status, 0);
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        EXPECT_EQ(TQueryWorld::Rows(*Cursor), (TSqlRows{{"TWO"}}));
    }
}

// The rows and row values an open made stay with the parked files and serve
// the next open while the table's columns are as they were; a table whose
// columns changed gets new ones of its columns, and writes through both read
// back as written.
TEST(ParkedTables, AnOpensRowsAndValuesServeTheNextOpenWhileTheColumnsStay) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    TBVXTableManager& Manager = ManagerOf(Mine, "Notes");
    // The values of an open and the number of columns they were made for.
    auto ValuesOfAnOpen = [&Manager] {
        Manager.Open(false);
        const TBVXRowValues* Values = Manager.NewValues.get();
        const int32_t Count = Values ? Values->Count() : -1;
        const bool Whole = Manager.LookupValues && Manager.EntryOldValues && Manager.NewRow &&
                           Manager.HeldRowLocks && Manager.TransactionRowLocks &&
                           Manager.KeyRowLocks;
        Manager.Close(false, false);
        EXPECT_TRUE(Whole);
        return std::make_pair(Values, Count);
    };
    const auto First = ValuesOfAnOpen();
    EXPECT_EQ(ValuesOfAnOpen(), First) << "kept with the parked files";
    Mine.Run("UPDATE Notes SET Body = 'TWO' WHERE ID = 2");
    Mine.Run("INSERT INTO Notes VALUES (3, 'three')");
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 TWO", "3 three"}));
    EXPECT_EQ(ValuesOfAnOpen(), First);
    Mine.Run("ALTER TABLE Notes ADD COLUMN Extra INTEGER");
    Mine.Run("UPDATE Notes SET Extra = ID * 10");
    EXPECT_EQ(Mine.Number("SELECT SUM(Extra) FROM Notes"), 60);
    TBVXTableManager& Altered = ManagerOf(Mine, "Notes");
    Altered.Open(false);
    ASSERT_NE(Altered.NewValues, nullptr);
    EXPECT_EQ(Altered.NewValues->Count(), First.second + 1) << "made for the columns of now";
    Altered.Close(false, false);
    World.RunInSecondSession({"ALTER TABLE Notes ALTER COLUMN Body AS VARCHAR(60)",
                              "UPDATE Notes SET Body = 'a text longer than the twenty of before' "
                              "WHERE ID = 3"});
    Mine.Run("INSERT INTO Notes (ID, Body, Extra) VALUES (4, 'four', 40)");
    EXPECT_EQ(World.Rows(),
              (TTexts{"1 one", "2 TWO", "3 a text longer than the twenty of before", "4 four"}));
    EXPECT_EQ(Mine.Number("SELECT SUM(Extra) FROM Notes"), 100);
}

TEST(KeptCursors, AStatementsCursorServesTheNextStatementOverItsTable) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    TBVXLocalCursor* Kept = KeptCursor(Mine);
    ASSERT_NE(Kept, nullptr) << "the statement's cursor stays with the table";
    EXPECT_TRUE(Kept->Parked);
    // Each run takes it, whatever the statement made of it before: a key
    // look-up, a filter on another column, a walk by another index, the
    // table joined with itself (one of its two cursors is kept), a write.
    const std::vector<std::pair<std::string, TSqlRows>> Runs = {
        {"SELECT Body FROM Notes WHERE ID = 2", {{"two"}}},
        {"SELECT ID FROM Notes WHERE Body = 'one'", {{"1"}}},
        {"SELECT ID FROM Notes WHERE ID > 5", {}},
        {"SELECT Body FROM Notes ORDER BY Body DESC", {{"two"}, {"one"}}},
        {"SELECT COUNT(*) FROM Notes", {{"2"}}},
        {"SELECT a.ID, b.Body FROM Notes a INNER JOIN Notes b ON b.ID = 3 - a.ID ORDER BY a.ID",
         {{"1", "two"}, {"2", "one"}}},
        {"SELECT ID, Body FROM Notes WHERE ID = 1", {{"1", "one"}}},
    };
    for (const auto& [Text, Expected] : Runs) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(Mine.Query(Text), Expected);
        EXPECT_EQ(KeptCursor(Mine), Kept) << "the same cursor serves and is kept again";
    }
    Mine.Run("UPDATE Notes SET Body = 'TWO' WHERE ID = 2");
    Mine.Run("INSERT INTO Notes VALUES (3, 'three')");
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 TWO", "3 three"}));
    EXPECT_EQ(Mine.Query("SELECT Body FROM Notes WHERE ID = 3"), (TSqlRows{{"three"}}));
    // A failed statement leaves nothing behind for the next one.
    EXPECT_NE(CatchEngineError([&] {
                  Mine.Query("SELECT ID FROM Notes WHERE CAST(Body AS INTEGER) > 0");
              }).ErrorCode,
              0);
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 TWO", "3 three"}));
    EXPECT_EQ(Mine.Query("SELECT ID FROM Notes WHERE ID = 2"), (TSqlRows{{"2"}}));
}

TEST(KeptCursors, AnotherSessionOpensTheTableExclusivelyWhileACursorIsKept) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    ASSERT_NE(KeptCursor(Mine), nullptr);
    TSqlSession Second(World.Folder.Path, nullptr, "second");
    Second.Use("Notes");
    // The kept cursor holds no lock: the exclusive open is not refused.
    std::unique_ptr<TBVXCursor> Held = Second.Database->OpenTable("", "Notes", true, false);
    ASSERT_NE(Held, nullptr);
    // While it holds the table, this session's statement is refused.
    EXPECT_EQ(CatchEngineError([&World] { World.Rows(); }).ErrorCode, 300);
    Held.reset();
    Second.Run("INSERT INTO Notes VALUES (7, 'seven')");
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 two", "7 seven"}));
    // And another process's.
    TProcessLink Link;
    Link.Fork([&] {
        TSqlSession Child(World.Folder.Path);
        Child.Use("Notes");
        try {
            Child.Database->OpenTable("", "Notes", true, false).reset();
            Child.Run("DELETE FROM Notes WHERE ID = 1");
        } catch (const EBVXException& Error) {
            Link.Send(-Error.ErrorCode);
            return 3;
        }
        Link.Send(1);
        return 0;
    });
    EXPECT_EQ(Link.Next(), 1) << "the other process opened the table exclusively";
    EXPECT_EQ(Link.Wait(), 0);
    EXPECT_EQ(World.Rows(), (TTexts{"2 two", "7 seven"}));
}

TEST(KeptCursors, TransactionsAndTheDatabasesCloseMeetAKeptCursor) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    ASSERT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    Mine.Start();
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    Mine.Run("INSERT INTO Notes VALUES (3, 'three')");
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 two", "3 three"}));
    Mine.Rollback();
    EXPECT_EQ(World.Rows(), (TTexts{"1 one", "2 two"}));
    Mine.Start();
    Mine.Run("UPDATE Notes SET Body = 'ONE' WHERE ID = 1");
    EXPECT_EQ(Mine.Query("SELECT Body FROM Notes WHERE ID = 1"), (TSqlRows{{"ONE"}}));
    Mine.Commit();
    EXPECT_EQ(World.Rows(), (TTexts{"1 ONE", "2 two"}));
    World.RunInSecondSession({"UPDATE Notes SET Body = 'Two' WHERE ID = 2"});
    EXPECT_EQ(Mine.Query("SELECT Body FROM Notes WHERE ID = 2"), (TSqlRows{{"Two"}}));
    // The database's close lets the kept cursor go with the table's files;
    // the database opened again reads the table as it is then.
    ASSERT_NE(KeptCursor(Mine), nullptr);
    Mine.Use("Notes");
    EXPECT_EQ(KeptCursor(Mine), nullptr);
    World.RunInSecondSession({"DROP TABLE Notes",
                              "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))",
                              "INSERT INTO Notes VALUES (4, 'four')"});
    EXPECT_EQ(World.Rows(), (TTexts{"4 four"}));
}

// Notes indexed on Body, with a table Digits of the digits 0 to 9, and a
// thousand rows more: the IDs 10 to 10,000 by 10, each with Body 'b'.
void AddThousandNotes(TSqlSession& Mine) {
    Mine.Run("CREATE INDEX NotesBody ON Notes (Body)");
    Mine.Run("CREATE TABLE Digits (D INTEGER)");
    for (int32_t d = 0; d < 10; ++d)
        Mine.Run("INSERT INTO Digits VALUES (" + std::to_string(d) + ")");
    Mine.Run(
        "INSERT INTO Notes SELECT (a.D * 100 + b.D * 10 + c.D + 1) * 10, 'b' FROM Digits a, "
        "Digits b, Digits c");
}

// The kept cursor's navigators, and the index navigators its statement's
// filters left, are parked with it without a position or a page, and serve
// each statement that takes it: pages another session or
// process split (a key between every two) and merged (a run of keys
// removed) while they were parked are read as they are then.
TEST(KeptCursors, TheKeptNavigatorsReadPagesChangedWhileTheyWereParked) {
    const char* const kThousand = "FROM Digits a, Digits b, Digits c";
    const std::string kEvery = "(a.D * 100 + b.D * 10 + c.D + 1) * 10";
    const TTexts kChanges = {"INSERT INTO Notes SELECT " + kEvery + " + 5, 'c' " + kThousand,
                             "DELETE FROM Notes WHERE ID BETWEEN 2000 AND 8000"};
    for (const bool Process : {false, true}) {
        SCOPED_TRACE(Process ? "another process" : "another session");
        TNotesWorld World;
        TSqlSession& Mine = *World.Mine;
        AddThousandNotes(Mine);
        ASSERT_EQ(Mine.Query("SELECT Body FROM Notes WHERE ID = 5000"), (TSqlRows{{"b"}}));
        TBVXLocalCursor* Kept = KeptCursor(Mine);
        ASSERT_NE(Kept, nullptr);
        ASSERT_EQ(Kept->IndexNavigators.size(), 2u);
        const std::vector<TBVXNavigator*> Navigators = {Kept->RowsetNavigator.get(),
                                                        Kept->IndexNavigators[0].get(),
                                                        Kept->IndexNavigators[1].get()};
        auto parkedAsMade = [&] {
            ASSERT_EQ(KeptCursor(Mine), Kept);
            for (const auto& Spare : Kept->SpareFilterNavigators) {
                if (Spare) {
                    EXPECT_EQ(Spare->GetRowID(), 0) << "a spare is parked without a position";
                }
            }
            EXPECT_EQ(Kept->RowsetNavigator.get(), Navigators[0]) << "the navigators serve again";
            for (size_t i = 0; i < Navigators.size(); ++i) {
                if (i > 0) {
                    EXPECT_EQ(Kept->IndexNavigators[i - 1].get(), Navigators[i]);
                }
                EXPECT_EQ(Navigators[i]->GetRowID(), 0) << "parked without a position";
                EXPECT_FALSE(Navigators[i]->FBOF || Navigators[i]->FEOF);
            }
        };
        parkedAsMade();
        if (Process) {
            int Status = 0;
            EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", kChanges, Status), 1);
            ExpectExitedWith(Status, 0);
        } else {
            World.RunInSecondSession(kChanges);
        }
        // The rows of a walk of the keys from 1900 to 8100 as they are now.
        TSqlRows Walk;
        for (int32_t id = 1900; id <= 8100; id += 5)
            if (id < 2000 || id > 8000) Walk.push_back({std::to_string(id)});
        const std::vector<std::pair<std::string, TSqlRows>> Runs = {
            {"SELECT Body FROM Notes WHERE ID = 5000", {}},
            {"SELECT Body FROM Notes WHERE ID = 1005", {{"c"}}},
            {"SELECT Body FROM Notes WHERE ID = 9990", {{"b"}}},
            {"SELECT ID FROM Notes WHERE ID BETWEEN 1900 AND 8100 ORDER BY ID", Walk},
            {"SELECT COUNT(*) FROM Notes WHERE Body = 'c'", {{"400"}}},
            {"SELECT ID FROM Notes WHERE Body = 'c' AND ID > 9980",
             {{"9985"}, {"9995"}, {"10005"}}},
        };
        for (const auto& [Text, Expected] : Runs) {
            SCOPED_TRACE(Text);
            EXPECT_EQ(Mine.Query(Text), Expected);
            parkedAsMade();
        }
    }
}

// The filter level a kept cursor's statement used is parked with it emptied
// as a new level stands (no filters, ranges off and empty, no index), and
// the same lists, ranges and bitmaps serve each statement that takes it, the
// rows navigator of its range of a small selection too, parked without a
// position. Its cursor columns serve while they are those its columns give;
// changed while it was parked, they are made anew.
TEST(KeptCursors, TheKeptFilterLevelAndColumnsServeEachStatementAsNewOnes) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    AddThousandNotes(Mine);
    Mine.Run("UPDATE Notes SET Body = 'c' WHERE ID = 50 OR ID = 9990");
    ASSERT_EQ(Mine.Query("SELECT ID FROM Notes WHERE Body = 'c'"), (TSqlRows{{"50"}, {"9990"}}));
    TBVXLocalCursor* Kept = KeptCursor(Mine);
    ASSERT_NE(Kept, nullptr);
    ASSERT_EQ(Kept->FilterLevelCount, 1);
    const std::vector<const void*> Level = {
        Kept->QueryFilters[0].get(),  Kept->UserFilters[0].get(), Kept->RangeFilter[0].get(),
        Kept->CombinedRange[0].get(), Kept->ExprRange[0].get(),   Kept->SequenceRange[0].get(),
        Kept->FilterBitmap.get()};
    // The small selection's range read its rows' keys through its navigator.
    TBVXNavigator* RangeRows = Kept->ExprRange[0]->RowsetNavigator.get();
    ASSERT_NE(RangeRows, nullptr);
    const TBVXConfigObject* FirstShown = Kept->CursorColumns->GetItem(0);
    auto emptyAsNew = [&] {
        ASSERT_EQ(KeptCursor(Mine), Kept) << "taken and kept again";
        ASSERT_EQ(Kept->FilterLevelCount, 1);
        const std::vector<const void*> Now = {
            Kept->QueryFilters[0].get(),  Kept->UserFilters[0].get(), Kept->RangeFilter[0].get(),
            Kept->CombinedRange[0].get(), Kept->ExprRange[0].get(),   Kept->SequenceRange[0].get(),
            Kept->FilterBitmap.get()};
        EXPECT_EQ(Now, Level) << "the same level serves";
        for (const TBVXLocalFilters* List :
             {Kept->QueryFilters[0].get(), Kept->UserFilters[0].get()}) {
            EXPECT_EQ(List->Count(), 0);
            EXPECT_EQ(List->IDCounter, 0) << "handles counted as a new list counts them";
        }
        for (const TBVXRangeFilter* Range : std::initializer_list<const TBVXRangeFilter*>{
                 Kept->RangeFilter[0].get(), Kept->CombinedRange[0].get(), Kept->ExprRange[0].get(),
                 Kept->SequenceRange[0].get()}) {
            EXPECT_FALSE(Range->Active());
            EXPECT_FALSE(Range->Prepared);
            EXPECT_FALSE(Range->Combined);
            EXPECT_EQ(Range->IndexNumber, -1);
            EXPECT_EQ(Range->StartValues, nullptr);
            EXPECT_EQ(Range->RowBitmap->CountSet(), 0);
            EXPECT_EQ(Range->RowBitmap->Size, 0);
            for (const auto& Navigator : Range->IndexNavigators) EXPECT_EQ(Navigator, nullptr);
        }
        EXPECT_FALSE(Kept->SequenceRangeSet[0]);
        EXPECT_EQ(Kept->IndexNumber[0], -1);
        EXPECT_EQ(Kept->FilterBitmap->CountSet(), 0);
        EXPECT_EQ(Kept->FilterBitmap->Size, 0);
        EXPECT_FALSE(Kept->FiltersActive);
        EXPECT_EQ(Kept->ExprRange[0]->RowsetNavigator.get(), RangeRows);
        EXPECT_EQ(RangeRows->GetRowID(), 0) << "parked without a position";
        ASSERT_GT(Kept->CursorColumns->Count, 0);
        EXPECT_EQ(Kept->CursorColumns->GetItem(0), FirstShown) << "the columns serve";
    };
    emptyAsNew();
    const std::vector<std::pair<std::string, TSqlRows>> Runs = {
        {"SELECT Body FROM Notes WHERE ID = 5000", {{"b"}}},
        {"SELECT ID FROM Notes WHERE Body = 'c' AND ID > 100", {{"9990"}}},
        {"SELECT COUNT(*) FROM Notes WHERE Body = 'b'", {{"998"}}},
        {"SELECT ID, Body FROM Notes WHERE Body = 'c' ORDER BY ID DESC",
         {{"9990", "c"}, {"50", "c"}}},
        {"SELECT ID FROM Notes WHERE ID BETWEEN 995 AND 1015", {{"1000"}, {"1010"}}},
    };
    for (const auto& [Text, Expected] : Runs) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(Mine.Query(Text), Expected);
        emptyAsNew();
    }
    // Another session's writes meet the kept level's next statement.
    World.RunInSecondSession({"UPDATE Notes SET Body = 'c' WHERE ID = 5000",
                              "DELETE FROM Notes WHERE ID = 50",
                              "INSERT INTO Notes VALUES (3, 'c')"});
    EXPECT_EQ(Mine.Query("SELECT ID FROM Notes WHERE Body = 'c'"),
              (TSqlRows{{"3"}, {"5000"}, {"9990"}}));
    emptyAsNew();
    // Cursor columns changed while parked are made anew from the columns.
    auto* Shown = static_cast<TBVXCursorColumn*>(Kept->CursorColumns->GetItem(1));
    const std::string Name = Shown->Name;
    Shown->Name = "Renamed";
    EXPECT_EQ(Mine.Query("SELECT ID FROM Notes WHERE ID = 10"), (TSqlRows{{"10"}}));
    ASSERT_EQ(KeptCursor(Mine), Kept);
    EXPECT_EQ(Kept->CursorColumns->GetItem(1)->GetName(), Name) << "made anew";
    EXPECT_EQ(Kept->CursorColumns->Count, 2);
    FirstShown = Kept->CursorColumns->GetItem(0);
    EXPECT_EQ(Mine.Query("SELECT Body FROM Notes WHERE ID = 10"), (TSqlRows{{"b"}}));
    emptyAsNew();
    // A table altered by another session: a cursor made for its columns now.
    World.RunInSecondSession({"ALTER TABLE Notes ADD COLUMN Extra INTEGER"});
    EXPECT_EQ(Mine.Query("SELECT ID, Extra FROM Notes WHERE Body = 'c'"),
              (TSqlRows{{"3", "NULL"}, {"5000", "NULL"}, {"9990", "NULL"}}));
    TBVXLocalCursor* Altered = KeptCursor(Mine);
    ASSERT_NE(Altered, nullptr);
    EXPECT_EQ(Altered->CursorColumns->Count, 3);
}

// Notes of the IDs 1 to 10,000 with a text index on Body: 'kestrel' where
// the ID ends in 4, 'amber' where its tens are 5 (and it does not end in
// 4), 'plain' elsewhere.
void AddTenThousandWords(TSqlSession& Mine) {
    Mine.Run("DELETE FROM Notes");
    Mine.Run("CREATE TABLE Digits (D INTEGER)");
    for (int32_t d = 0; d < 10; ++d)
        Mine.Run("INSERT INTO Digits VALUES (" + std::to_string(d) + ")");
    const std::string Every =
        "INSERT INTO Notes SELECT a.D * 1000 + b.D * 100 + c.D * 10 + d.D + 1, ";
    const std::string From = " FROM Digits a, Digits b, Digits c, Digits d WHERE ";
    Mine.Run(Every + "'kestrel'" + From + "d.D = 3");
    Mine.Run(Every + "'amber'" + From + "d.D <> 3 AND c.D = 5");
    Mine.Run(Every + "'plain'" + From + "d.D <> 3 AND c.D <> 5");
    Mine.Run("CREATE TEXT INDEX Words ON Notes (Body)");
}

// A statement's word search leaves its cursor kept with copies of the
// primary key's leaves, which the next statements' searches may walk while
// the index file is as it was: the searches after this session's, another
// session's and another process's writes give the rows as they are then.
TEST(KeptCursors, TheNextStatementsWordSearchesSeeTheWritesMadeWhileTheCursorWasKept) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    AddTenThousandWords(Mine);
    std::set<int32_t> Kestrels;
    std::set<int32_t> Ambers;
    for (int32_t ID = 1; ID <= 10000; ++ID) {
        if (ID % 10 == 4)
            Kestrels.insert(ID);
        else if ((ID - 1) / 10 % 10 == 5)
            Ambers.insert(ID);
    }
    // The rows of the IDs, as a search in ID order gives them.
    const auto rowsOf = [](const std::set<int32_t>& IDs) {
        TSqlRows Rows;
        for (const int32_t ID : IDs) Rows.push_back({std::to_string(ID)});
        return Rows;
    };
    const auto search = [&](const std::string& Word) {
        return Mine.Query("SELECT ID FROM Notes WHERE Body CONTAINS '" + Word + "' ORDER BY ID");
    };
    ASSERT_EQ(search("kestrel"), rowsOf(Kestrels));
    ASSERT_NE(KeptCursor(Mine), nullptr);
    struct TStep {
        const char* Name;
        std::function<void()> Write;
    };
    const std::vector<TStep> Steps = {
        {"nothing written", [] {}},
        {"this session's write",
         [&] {
             Mine.Run("UPDATE Notes SET Body = 'kestrel' WHERE ID = 5");
             Kestrels.insert(5);
         }},
        {"another session's commit",
         [&] {
             World.RunInSecondSession({"DELETE FROM Notes WHERE ID = 14",
                                       "INSERT INTO Notes VALUES (10001, 'kestrel')"});
             Kestrels.erase(14);
             Kestrels.insert(10001);
         }},
        {"another process's commit",
         [&] {
             int Status = 0;
             EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes",
                                         {"UPDATE Notes SET Body = 'plain' WHERE ID = 24",
                                          "INSERT INTO Notes VALUES (0, 'kestrel')"},
                                         Status),
                       1);
             ExpectExitedWith(Status, 0);
             Kestrels.erase(24);
             Kestrels.insert(0);
         }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        Step.Write();
        EXPECT_EQ(search("kestrel"), rowsOf(Kestrels));
        EXPECT_EQ(search("amber"), rowsOf(Ambers));
        EXPECT_EQ(search("kestrel"), rowsOf(Kestrels));
    }
}

// A manual of a book, a chapter and 2,000 pages (entries 3 to 2002, page
// codes "p3" to "p2002", titles "Page 10003" to "Page 12002"), each page with
// a developer text, a text index over the texts; the pages whose entry is a
// multiple of 20 hold "kingfisher".
void AddManual(TSqlSession& Mine) {
    Mine.Run("CREATE TABLE Digits (D INTEGER)");
    for (int32_t d = 0; d < 10; ++d)
        Mine.Run("INSERT INTO Digits VALUES (" + std::to_string(d) + ")");
    Mine.Run(
        "CREATE TABLE Contents (_ID INTEGER, _Book VARCHAR(64) DEFAULT '', _Chapter VARCHAR(64) "
        "DEFAULT '', _Page VARCHAR(64) DEFAULT '', _Link INTEGER DEFAULT 0, _Title VARCHAR(50), "
        "PRIMARY KEY (_ID))");
    Mine.Run("CREATE INDEX ByLink ON Contents (_Link)");
    Mine.Run(
        "CREATE TABLE Documents (_fkContents INTEGER NOT NULL, _fkUser VARCHAR(64) NOT NULL, "
        "_Document CLOB, PRIMARY KEY (_fkContents, _fkUser))");
    Mine.Run("CREATE TEXT INDEX Words ON Documents (_Document)");
    Mine.Run(
        "INSERT INTO Contents VALUES (1, 'BIG', '', '', 0, 'Big book'), (2, 'BIG', 'c', '', 1, "
        "'Big chapter')");
    const std::string n = "(a.D * 1000 + b.D * 100 + c.D * 10 + d.D)";
    Mine.Run("INSERT INTO Contents SELECT " + n + " + 3, 'BIG', 'c', 'p' || CAST(" + n +
             " + 3 AS VARCHAR(8)), 2, 'Page ' || CAST(" + n +
             " + 10003 AS VARCHAR(8)) FROM Digits a, Digits b, Digits c, Digits d WHERE a.D < 2");
    Mine.Run(
        "INSERT INTO Documents SELECT _ID, '!', IF(_ID MOD 20 = 0 THEN 'a page about the "
        "kingfisher' ELSE 'a plain page') FROM Contents WHERE _Page <> ''");
}

// The help window's word search: the titles of book, chapter and page of
// each text holding the word, and the entry's codes.
TSqlRows SearchManual(TSqlSession& Mine, const std::string& Word) {
    return Mine.Query(
        "SELECT CAST((SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = '' "
        "AND X._Page = '') AS VARCHAR(50)) AS Book, CAST(IF(_Chapter<>'' OR _Page<>'' THEN "
        "(SELECT _Title FROM Contents Z WHERE Z._Book = Y._Book AND Z._Chapter = Y._Chapter AND "
        "Z._Page = '') ELSE '') AS VARCHAR(50)) AS Chapter, CAST(IF(_Page<>'' THEN _Title ELSE "
        "'') AS VARCHAR(50)) AS Page, _Book, _Chapter, _Page FROM Contents Y JOIN Documents D ON "
        "_ID = _fkContents WHERE D._Document CONTAINS '" +
        Word + "' ORDER BY Page, Book, Chapter");
}

// The search's rows of the pages Found (an entry once for each of its texts
// holding the word), in title order.
TSqlRows ManualRows(const std::multiset<int32_t>& Found) {
    TSqlRows Rows;
    for (const int32_t ID : Found)
        Rows.push_back({"Big book", "Big chapter", "Page " + std::to_string(ID + 10000), "BIG", "c",
                        "p" + std::to_string(ID)});
    return Rows;
}

// The search's join leaves the texts' cursor kept with copies of every leaf
// of their primary key, which the next search's rows take their keys from
// while the index file is as it was: each search after this session's,
// another session's and another process's writes (texts added, removed,
// moved to another page, their words changed) lists the pages as they are.
TEST(KeptCursors, TheHelpSearchJoinSeesTheWritesMadeWhileItsLeafCopiesWereKept) {
    TNotesWorld World;
    TSqlSession& Mine = *World.Mine;
    AddManual(Mine);
    std::multiset<int32_t> Found;
    for (int32_t ID = 20; ID <= 2002; ID += 20) Found.insert(ID);
    ASSERT_EQ(SearchManual(Mine, "kingfisher"), ManualRows(Found));
    // Whether a navigator of the texts' kept cursor holds every leaf.
    const auto holdsEveryLeaf = [&] {
        TBVXLocalCursor* Kept = KeptCursor(Mine, "Documents");
        if (!Kept) return false;
        for (const auto& Navigator : Kept->IndexNavigators)
            if (Navigator && Navigator->HoldsEveryLeaf()) return true;
        return false;
    };
    ASSERT_TRUE(holdsEveryLeaf()) << "the search kept no copies: the test shows nothing";
    struct TStep {
        const char* Name;
        std::function<void()> Write;
    };
    const auto inChild = [&](const TTexts& Texts) {
        int Status = 0;
        EXPECT_EQ(RunInChildProcess(World.Folder.Path, "Notes", Texts, Status), 1);
        ExpectExitedWith(Status, 0);
    };
    const std::vector<TStep> Steps = {
        {"nothing written", [] {}},
        {"this session's writes",
         [&] {
             Mine.Run("INSERT INTO Documents VALUES (5, '&', 'the kingfisher again')");
             Mine.Run(
                 "UPDATE Documents SET _fkContents = 41, _fkUser = '&' WHERE _fkContents = 40");
             Found.insert(5);
             Found.erase(40);
             Found.insert(41);
         }},
        {"another session's commit",
         [&] {
             World.RunInSecondSession({"DELETE FROM Documents WHERE _fkContents = 60",
                                       "INSERT INTO Documents VALUES (7, '&', 'kingfisher')"});
             Found.erase(60);
             Found.insert(7);
         }},
        {"another process's commit",
         [&] {
             inChild({"UPDATE Documents SET _Document = 'plain' WHERE _fkContents = 80",
                      "UPDATE Documents SET _fkContents = 9, _fkUser = '&' WHERE _fkContents = 100",
                      "INSERT INTO Documents VALUES (11, '&', 'a kingfisher')"});
             Found.erase(80);
             Found.erase(100);
             Found.insert(9);
             Found.insert(11);
         }},
    };
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        Step.Write();
        // The first search after the write and the next, which takes the
        // copies the first made.
        EXPECT_EQ(SearchManual(Mine, "kingfisher"), ManualRows(Found));
        EXPECT_EQ(SearchManual(Mine, "kingfisher"), ManualRows(Found));
        EXPECT_TRUE(holdsEveryLeaf());
    }
}

TEST(ParkedFiles, AFileHeldOnlyByParkedStreamsLeavesTheTableInsteadOfRefusing) {
    TNamedTempFolder Folder("bvxparkfile");
    auto Engine = std::unique_ptr<TBVXEngineManager>(TBVXEngineManager::ClassType().Create());
    TBVXFileManager& Files = *Engine->OSFileManager;
    const std::string Name = Folder.Path + "a.dat";
    const std::string Other = Folder.Path + "b.dat";
    Files.CreateFile(Name, false, false, false).reset();
    std::unique_ptr<TBVXFileStream> Kept = Files.OpenFile(Name, false, false, false);
    std::unique_ptr<TBVXFileStream> Used = Files.OpenFile(Name, false, false, false);
    ASSERT_TRUE(Files.ParkStream(*Kept));
    // A stream in use still refuses the delete.
    EXPECT_EQ(CatchEngineError([&] { Files.DeleteFile(Name); }).ErrorCode, 600);
    Used.reset();
    // A rename takes the parked stream along; the owner sees the new name.
    Files.RenameFile(Name, Other);
    EXPECT_FALSE(Files.ResumeStream(*Kept, Name));
    ASSERT_TRUE(Files.ParkStream(*Kept));
    EXPECT_TRUE(Files.ResumeStream(*Kept, Other));
    ASSERT_TRUE(Files.ParkStream(*Kept));
    // A delete and a create of the name detach the parked file.
    Files.DeleteFile(Other);
    EXPECT_FALSE(Files.FileExists(Other));
    EXPECT_FALSE(Files.ResumeStream(*Kept, Other));
    Kept.reset();
    EXPECT_TRUE(Files.DetachedFiles.empty()) << "the detached file goes with its last stream";
    EXPECT_EQ(Files.ParkedStreams, 0);
    // A file replaced on disk behind the manager's back is no longer named.
    Files.CreateFile(Name, false, false, false).reset();
    Kept = Files.OpenFile(Name, false, false, false);
    ASSERT_TRUE(Files.ParkStream(*Kept));
    ASSERT_EQ(std::rename(Name.c_str(), Other.c_str()), 0);
    Files.CreateFile(Folder.Path + "c.dat", false, false, false).reset();
    ASSERT_EQ(std::rename((Folder.Path + "c.dat").c_str(), Name.c_str()), 0);
    std::unique_ptr<TBVXFileStream> Fresh = Files.OpenFile(Name, false, false, false);
    EXPECT_NE(Fresh->File, Kept->File) << "an open reads the file that the name names now";
    EXPECT_FALSE(Files.ResumeStream(*Kept, Name));
    Kept.reset();
    Fresh.reset();
    EXPECT_EQ(Files.FileCount, 0);
}

}  // namespace
}  // namespace parkedtables_test
}  // namespace dbengine::testing
