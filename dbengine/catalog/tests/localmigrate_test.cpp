// MIGRATE DATABASE through a real session on a database in a temporary
// folder, with the test migrator module: tables, rows, indexes, triggers,
// views, functions and procedures built from its texts; the USING values
// sent to the module; rows cut short by an empty INSERT text; a stop through
// progress and a failing statement, each ending with the module closed, the
// table transaction ended and the failed status; and the checks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/storage/virtualtable.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_store_session.h"

namespace dbengine {
namespace localmigrate_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;
using testing::TStoreSession;
using TRows = std::vector<std::vector<std::string>>;

// The test migrator library held open by the test, so that its controls and
// the engine's instances share one copy of it.
class TMigratorLibrary {
  public:
    // RTLD_NOW resolves the library's symbols at load, so an unresolved one shows here as a null
    // Handle and not later, in the middle of a migration. The destructor accepts that null.
    TMigratorLibrary() : Handle(dlopen(BVX_TEST_MODULE_MIGRATOR, RTLD_NOW)) {}
    // The switch lives in the library's own data, so it is put back to off before dlclose; after
    // that the function behind the symbol may no longer be mapped.
    ~TMigratorLibrary() {
        if (!Handle) return;
        SetFullSource(false);
        dlclose(Handle);
    }
    TMigratorLibrary(const TMigratorLibrary&) = delete;
    TMigratorLibrary& operator=(const TMigratorLibrary&) = delete;

    // The exported function is looked up by its name on each call and cast to the signature used
    // here. The cast is unchecked, so it must follow the library's declaration if that changes;
    // the flag travels as a byte, 1 or 0.
    void SetFullSource(bool On) {
        reinterpret_cast<void (*)(uint8_t)>(dlsym(Handle, "BVXTestMigratorFullSource"))(On ? 1 : 0);
    }
    // The tests compare this count with 0 after a migration, whether it succeeded, was stopped or
    // failed, to see that the engine closed its module instance.
    int32_t OpenInstances() {
        return reinterpret_cast<int32_t (*)()>(dlsym(Handle, "BVXTestInstances"))();
    }
    // The C string belongs to the library; returning a std::string copies it, so the result stays
    // valid whatever the library does next.
    std::string Received() {
        return reinterpret_cast<const char* (*)()>(dlsym(Handle, "BVXTestMigratorReceived"))();
    }

    void* Handle;
};

// Member order matters, because members are destroyed in reverse: the session goes before the
// engine, both go before the temporary folders, and the library handle goes last, so the module's
// code stays loaded until the engine is gone.
class MigrateDatabase : public ::testing::Test {
  protected:
    // Each test starts from a logged-in session with the migrator FromLegacy in its configuration
    // and an empty, open database Target. The configuration path is set before Open, so that the
    // session works on the temporary folder.
    MigrateDatabase() {
        Library.SetFullSource(true);
        Session = std::make_unique<TStoreSession>(Engine.get());
        Session->Settings->SetConfigPath(Config.Path);
        Session->Open("host:1", "Migration", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        // Several tests expect a report at an exact percentage, such as the one at 50, so the
        // interval between progress reports is set to 0.
        Session->SetProgressTimeInterval(0);
        AddMigrator("FromLegacy", "Legacy", BVX_TEST_MODULE_MIGRATOR);
        std::unique_ptr<TBVXDatabaseContainer> Entry = Session->BeginCreateDatabase("Target");
        Entry->SetPath(Data.Path + "target");
        Session->EndCreateDatabase(Entry);
        // The static_cast does no check: it relies on Target, made just above with a folder path,
        // being opened by a local database manager.
        Manager =
            static_cast<TBVXLocalDatabaseManager*>(Session->OpenDatabase("Target", LOCK_SHARED));
        // Messages from the setup are dropped here, because one test compares the session's whole
        // message list with the migration's.
        Session->Messages.clear();
    }
    // The call-back goes first: the tests' lambdas capture locals of the test body, which no
    // longer exist when the fixture is destroyed, and closing must not call into them.
    ~MigrateDatabase() override {
        Session->OnProgress = nullptr;
        TBVXDatabaseManager* Open = Manager;
        // A test that ends early can leave the database closed, so it is closed here only while it
        // is active.
        if (Manager->Active) Session->CloseDatabase(Open);
        Session->Close();
    }

    // A module of the library at Path and a migrator on it, written to the
    // configuration file.
    void AddMigrator(const std::string& Name, const std::string& ModuleName,
                     const std::string& Path) {
        TBVXConfig& Configuration = *Session->Config;
        // Both entries are added between one BeginUpdate and EndUpdate. Each is filled in through
        // a plain pointer while the unique_ptr still owns it, and release() then hands it to its
        // list, which must happen last.
        Session->ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXConfigObject> MadeModule = Configuration.Modules->NewItem();
        auto* Module = static_cast<TBVXModule*>(MadeModule.get());
        Module->Name = ModuleName;
        Module->Path = Path;
        // The lock index is asked for before the module joins the list; a second module, as in the
        // test of unusable migrators, gets its own by the same call.
        Module->LockIndex = Configuration.NextModuleLockIndex();
        Configuration.Modules->Add(MadeModule.release());
        std::unique_ptr<TBVXConfigObject> MadeMigrator = Configuration.Migrators->NewItem();
        auto* Migrator = static_cast<TBVXMigrator*>(MadeMigrator.get());
        Migrator->Name = Name;
        Migrator->ModuleName = ModuleName;
        Configuration.Migrators->Add(MadeMigrator.release());
        Session->ConfigManager->EndUpdate();
    }

    // Runs the migrator that the constructor registered. Engine errors pass straight through, so a
    // test that expects one wraps the call in CatchEngineError.
    void Migrate(const std::vector<TBVXMigratorAssignment>& Using, bool WithData) {
        Manager->MigrateDatabase("FromLegacy", Using, WithData);
    }

    // Runs a statement and gives its rows as text, so a test compares the integer 15 as "15". The
    // rows are copied out before the cursor is released, and the cursor is released before the
    // statement that made it.
    TRows Query(const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> Statement(Manager->PrepareStatement(Text));
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        TRows Rows = testing::TQueryWorld::Rows(*Cursor);
        Cursor.reset();
        return Rows;
    }
    // COUNT(*) gives one row of one column; at() throws if the result has another shape, instead
    // of reading out of range.
    int32_t Count(const std::string& Table) {
        return std::stoi(Query("SELECT COUNT(*) FROM " + Table).at(0).at(0));
    }

    TBVXSchema& Schema() { return *Manager->Catalog->DefaultSchema; }
    // Gives null for a table that does not exist, which the tests use to prove that nothing was
    // created. IndexNames, TriggerNames and InTableTransaction dereference the result, so they
    // must be called for existing tables.
    TBVXBaseTable* Table(const std::string& Name) {
        return static_cast<TBVXBaseTable*>(Schema().BaseTables->FindByName(Name, false));
    }
    // The names of the table's indexes (not the hidden key of every table)
    // and triggers, in list order.
    std::vector<std::string> IndexNames(const std::string& Name) {
        std::vector<std::string> Names;
        TBVXIndexes& Indexes = *Table(Name)->Indexes;
        for (int32_t i = 0; i < Indexes.Count; ++i) {
            const std::string& Index = Indexes.Items[static_cast<size_t>(i)]->Name;
            if (Index != "__PrimaryKey") Names.push_back(Index);
        }
        return Names;
    }
    std::vector<std::string> TriggerNames(const std::string& Name) {
        std::vector<std::string> Names;
        TBVXTriggers& Triggers = *Table(Name)->Triggers;
        for (int32_t i = 0; i < Triggers.Count; ++i)
            Names.push_back(Triggers.Items[static_cast<size_t>(i)]->Name);
        return Names;
    }
    bool HasView(const std::string& Name) {
        return Schema().Views->FindByName(Name, false) != nullptr;
    }
    bool HasFunction(const std::string& Name) {
        return Schema().Functions->FindByName(Name, false) != nullptr;
    }
    bool HasProcedure(const std::string& Name) {
        return Schema().Procedures->FindByName(Name, false) != nullptr;
    }
    // Either state bit alone makes this true, so a false result means that the table has left both
    // kinds of transaction.
    bool InTableTransaction(const std::string& Name) {
        return (Table(Name)->ObjectState &
                (BVX_STATE_IN_TRANSACTION | BVX_STATE_TABLE_TRANSACTION)) != 0;
    }
    // The messages that speak of the migration itself.
    std::vector<std::string> MigrateMessages() {
        std::vector<std::string> Found;
        for (const std::string& Text : Session->Messages)
            if (Text.find("database Target") != std::string::npos) Found.push_back(Text);
        return Found;
    }

    TMigratorLibrary Library;
    TNamedTempFolder Config{"bvxmigratecfg"};
    TNamedTempFolder Data{"bvxmigratedata"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TStoreSession> Session;
    TBVXLocalDatabaseManager* Manager = nullptr;
};

// These lists are compared whole, so a missing, repeated or reordered status fails a test just as
// a wrong text does.
const std::vector<std::string> kSucceeded = {"Migrating the database Target...",
                                             "The database Target was migrated successfully"};
const std::vector<std::string> kFailed = {"Migrating the database Target...",
                                          "The migrate of the database Target did not complete"};

// With no USING values the module's defaults apply, which give three rows per table. The order
// totals are five times the ID: 5, 10 and 15.
TEST_F(MigrateDatabase, BuildsEveryObjectTheMigratorGives) {
    Migrate({}, true);
    EXPECT_EQ(Query("SELECT ID, Name FROM Customers ORDER BY ID"),
              (TRows{{"1", "Row 1"}, {"2", "Row 2"}, {"3", "Row 3"}}));
    EXPECT_EQ(Query("SELECT ID, Customer, Total FROM Orders ORDER BY ID"),
              (TRows{{"1", "1", "5"}, {"2", "2", "10"}, {"3", "3", "15"}}));
    EXPECT_EQ(IndexNames("Customers"), (std::vector<std::string>{"ByName"}));
    EXPECT_EQ(IndexNames("Orders"), (std::vector<std::string>{"ByCustomer", "ByTotal"}));
    EXPECT_EQ(Query("SELECT ID FROM Customers WHERE Name = 'Row 2'"), (TRows{{"2"}}));
    EXPECT_EQ(TriggerNames("Orders"), (std::vector<std::string>{"Stamp"}));
    EXPECT_TRUE(TriggerNames("Customers").empty());
    // Of the totals 5, 10 and 15 the view lets only 15 through, so this shows that its condition
    // was migrated too and not just its name.
    EXPECT_EQ(Query("SELECT ID, Total FROM Big"), (TRows{{"3", "15"}}));
    EXPECT_TRUE(HasFunction("Twice"));
    EXPECT_EQ(Query("SELECT Twice(ID) FROM Customers WHERE ID = 2"), (TRows{{"4"}}));
    EXPECT_TRUE(HasProcedure("Scale"));
    EXPECT_EQ(Library.OpenInstances(), 0) << "the module is closed after the migration";
    EXPECT_EQ(MigrateMessages(), kSucceeded);
    // Zero nesting means that each progress run the migration started was also finished; a
    // leftover level would carry over into the session's next operation.
    EXPECT_EQ(Session->Progress->Nesting, 0);
}

// The whole list is compared, which fixes the order: a table, then its own indexes, then the next
// table; after the tables come the trigger, the view, the function and the procedure.
TEST_F(MigrateDatabase, StatusMessagesFollowTheMigrationInOrder) {
    Migrate({}, true);
    // The statements of the rows run inside a progress run, whose messages
    // the session does not show.
    const std::vector<std::string> kExpected = {
        "Migrating the database Target...",
        "Creating the table Customers...",
        "The table Customers was created successfully",
        "Creating the index ByName...",
        "The index ByName was created successfully",
        "Creating the table Orders...",
        "The table Orders was created successfully",
        "Creating the index ByCustomer...",
        "The index ByCustomer was created successfully",
        "Creating the index ByTotal...",
        "The index ByTotal was created successfully",
        "Creating the trigger Stamp...",
        "The trigger Stamp was created successfully",
        "Creating the view Big...",
        "The view Big was created successfully",
        "Creating the function Twice...",
        "The function Twice was created successfully",
        "Creating the procedure Scale...",
        "The procedure Scale was created successfully",
        "The database Target was migrated successfully",
    };
    EXPECT_EQ(Session->Messages, kExpected);
}

// Both passes use the same database. Indexes, triggers, views and routines are expected in each of
// them; the row counts alone depend on the flag, 3 with data and 0 without.
TEST_F(MigrateDatabase, RowsAreCopiedOnlyWithData) {
    struct Case {
        bool withData;
        int32_t rows;
    };
    const Case kCases[] = {{true, 3}, {false, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.withData ? "WITH DATA" : "WITH NO DATA or no clause");
        Migrate({}, c.withData);
        EXPECT_EQ(Count("Customers"), c.rows);
        EXPECT_EQ(Count("Orders"), c.rows);
        EXPECT_EQ(IndexNames("Orders").size(), 2u);
        EXPECT_EQ(TriggerNames("Orders").size(), 1u);
        EXPECT_TRUE(HasView("Big"));
        EXPECT_TRUE(HasFunction("Twice"));
        EXPECT_TRUE(HasProcedure("Scale"));
        EXPECT_EQ(MigrateMessages(), kSucceeded);
        // The objects are dropped in the reverse order of their creation, dependents before the
        // tables. Without this the second pass would meet an existing Customers and fail at its
        // CREATE TABLE.
        for (const char* Drop : {"DROP PROCEDURE Scale", "DROP FUNCTION Twice", "DROP VIEW Big",
                                 "DROP TABLE Orders", "DROP TABLE Customers"})
            Manager->ExecuteSQL(Drop);
        // The drops and the first pass have left messages, and the next comparison with kSucceeded
        // allows one migration's worth.
        Session->Messages.clear();
    }
}

TEST_F(MigrateDatabase, UsingValuesGoToTheModuleByName) {
    // The values are given in another order and case than the module's parameters. It still
    // receives Rows first, under its own spelling, followed by the defaults -1 and 0 for the two
    // that were not named.
    Migrate({{"label", "Client"}, {"ROWS", int32_t{2}}}, true);
    EXPECT_EQ(Library.Received(), "Rows=2;Delivered=-1;FailAt=0;Label=Client;")
        << "names match whatever their case; parameters not named keep their defaults";
    // Label replaces the word Row in the generated names, and Rows=2 ends the data after the
    // second one, so both values had an effect beyond being received.
    EXPECT_EQ(Query("SELECT Name FROM Customers ORDER BY ID"), (TRows{{"Client 1"}, {"Client 2"}}));
}

// One case names an unknown parameter, the other gives a known integer parameter a text that is no
// number. Both are found after the opening status, so the failed status follows, but before the
// first CREATE TABLE.
TEST_F(MigrateDatabase, AUsingValueTheMigratorCannotTakeIsRefusedBeforeAnythingIsMade) {
    struct Case {
        TBVXMigratorAssignment assignment;
        int32_t code;
        const char* message;
    };
    const Case kCases[] = {
        {{"Depth", int32_t{4}},
         401,
         "The parameter Depth does not exist in the migrator FromLegacy"},
        {{"Rows", "many"}, 1011, "the value many"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.assignment.Name);
        Session->Messages.clear();
        const EBVXException E = CatchEngineError([&] { Migrate({c.assignment}, true); });
        EXPECT_EQ(E.ErrorCode, c.code);
        // The message is searched for a part, because the engine's text around the value is not
        // what this test fixes.
        EXPECT_NE(E.ErrorMsg.find(c.message), std::string::npos) << E.ErrorMsg;
        EXPECT_EQ(Table("Customers"), nullptr);
        EXPECT_EQ(Library.OpenInstances(), 0);
        EXPECT_EQ(MigrateMessages(), kFailed);
    }
}

TEST_F(MigrateDatabase, AnEmptyInsertTextEndsTheRowsOfThatTableOnly) {
    std::vector<int32_t> Percents;
    Session->OnProgress = [&](int32_t Percent, bool&) { Percents.push_back(Percent); };
    // The module announces 1,000 rows per table but hands out 10 INSERT texts and then an empty
    // one. That empty text counts as the end of the data, not as an error, so the next table still
    // gets its rows.
    Migrate({{"Rows", int32_t{1000}}, {"Delivered", int32_t{10}}}, true);
    EXPECT_EQ(Count("Customers"), 10);
    EXPECT_EQ(Count("Orders"), 10);
    EXPECT_EQ(IndexNames("Customers"), (std::vector<std::string>{"ByName"}))
        << "the table's indexes follow its shortened rows";
    EXPECT_EQ(IndexNames("Orders").size(), 2u);
    EXPECT_TRUE(HasView("Big"));
    EXPECT_TRUE(HasProcedure("Scale"));
    EXPECT_EQ(MigrateMessages(), kSucceeded);
    // Progress counts the rows against the 1,000 reported: the tenth row of
    // each table is at 1%.
    ASSERT_FALSE(Percents.empty());
    EXPECT_EQ(Percents.front(), 0);
    // Percentages are cut to whole numbers: row 9 of 1,000 is 0.9, reported as 0, and row 10 is
    // exactly 1. Each of the two tables therefore reports 1 once.
    EXPECT_EQ(std::count(Percents.begin(), Percents.end(), 1), 2);
    EXPECT_EQ(Percents.back(), 100);
}

TEST_F(MigrateDatabase, AStopThroughProgressEndsTheMigrationWithTheRowsSoFar) {
    std::vector<int32_t> Percents;
    Session->OnProgress = [&](int32_t Percent, bool& Continue) {
        Percents.push_back(Percent);
        // With ten rows the fifth is the first to report 50, so the stop comes right after it was
        // inserted. The upper bound leaves the closing report of 100 alone.
        if (Percent >= 50 && Percent < 100) Continue = false;
    };
    // A stop is no error: the call returns normally, and the outcome shows in the failed status
    // alone.
    Migrate({{"Rows", int32_t{10}}}, true);
    EXPECT_EQ(Count("Customers"), 5) << "the rows inserted before the stop stay";
    EXPECT_FALSE(InTableTransaction("Customers"));
    EXPECT_EQ(Table("Orders"), nullptr) << "no further table";
    EXPECT_TRUE(IndexNames("Customers").empty());
    EXPECT_FALSE(HasView("Big"));
    EXPECT_FALSE(HasFunction("Twice"));
    EXPECT_FALSE(HasProcedure("Scale"));
    EXPECT_EQ(Library.OpenInstances(), 0);
    EXPECT_EQ(Session->Progress->Nesting, 0);
    EXPECT_EQ(Percents.back(), 100) << "progress finishes";
    EXPECT_EQ(MigrateMessages(), kFailed);
    // A write from outside is the practical proof that the table transaction ended: the five kept
    // rows and this one make six.
    Manager->ExecuteSQL("INSERT INTO Customers VALUES (6, 'After')");
    EXPECT_EQ(Count("Customers"), 6) << "the table is written again outside the migration";
}

TEST_F(MigrateDatabase, AFailingStatementPassesItsErrorOnAndRollsTheTableBack) {
    // FailAt=3 makes the third row of Orders break a NOT NULL rule. Customers, which comes first,
    // is complete with its index by then.
    const EBVXException E = CatchEngineError([&] { Migrate({{"FailAt", int32_t{3}}}, true); });
    EXPECT_EQ(E.ErrorCode, 1004) << E.ErrorMsg;
    EXPECT_NE(E.ErrorMsg.find("cannot be NULL"), std::string::npos) << E.ErrorMsg;
    EXPECT_EQ(Count("Customers"), 3) << "the table before stays whole";
    EXPECT_EQ(IndexNames("Customers"), (std::vector<std::string>{"ByName"}));
    // The table itself was created before its rows' transaction began, so it survives the
    // rollback, empty and without the indexes that would have followed its rows.
    ASSERT_NE(Table("Orders"), nullptr);
    EXPECT_EQ(Count("Orders"), 0) << "the rows of the failing table's transaction are gone";
    EXPECT_FALSE(InTableTransaction("Orders"));
    EXPECT_TRUE(IndexNames("Orders").empty());
    EXPECT_FALSE(HasView("Big"));
    EXPECT_FALSE(HasFunction("Twice"));
    EXPECT_EQ(Library.OpenInstances(), 0);
    EXPECT_EQ(Session->Progress->Nesting, 0);
    EXPECT_EQ(MigrateMessages(), kFailed);
    // The insert shows that Orders accepts writes again, and reading back just the row 9 shows
    // that the first two rows did not return.
    Manager->ExecuteSQL("INSERT INTO Orders (ID, Customer, Total) VALUES (9, 1, 45)");
    EXPECT_EQ(Query("SELECT ID FROM Orders"), (TRows{{"9"}}));
}

// An exception from the call-back is treated differently from a stop: with ten rows, five are in
// the table at 50 percent, yet none may remain, and the caller's own error 9001 must come back
// unchanged.
TEST_F(MigrateDatabase, AFailureOfTheProgressCallBackRollsTheTableBack) {
    // At the start of the run, and at a row's report.
    for (const int32_t FailingPercent : {0, 50}) {
        SCOPED_TRACE(FailingPercent);
        Session->Messages.clear();
        Session->OnProgress = [FailingPercent](int32_t Percent, bool&) {
            if (Percent == FailingPercent) throw EBVXException(9001, "The display went away");
        };
        const EBVXException E = CatchEngineError([&] { Migrate({{"Rows", int32_t{10}}}, true); });
        // The throwing call-back is removed before the checks, so that a report from the count or
        // the DROP below cannot raise the error again.
        Session->OnProgress = nullptr;
        EXPECT_EQ(E.ErrorCode, 9001);
        EXPECT_EQ(Count("Customers"), 0);
        EXPECT_FALSE(InTableTransaction("Customers"));
        EXPECT_EQ(Table("Orders"), nullptr);
        EXPECT_EQ(Library.OpenInstances(), 0);
        EXPECT_EQ(Session->Progress->Nesting, 0);
        EXPECT_EQ(MigrateMessages(), kFailed);
        // The second pass creates Customers anew and would otherwise fail at the existing table
        // instead of at 50 percent.
        Manager->ExecuteSQL("DROP TABLE Customers");
    }
}

TEST_F(MigrateDatabase, RowsFlushedBeforeAFailureStay) {
    // The last of 300 rows of Orders fails: the batch of the row cache's
    // size flushed before it stays, the rows after the flush are gone.
    const EBVXException E = CatchEngineError([&] {
        Migrate({{"Rows", int32_t{300}}, {"FailAt", int32_t{300}}}, true);
    });
    EXPECT_EQ(E.ErrorCode, 1004) << E.ErrorMsg;
    // Orders is opened just to ask for the size of its row buffer, and closed again before its
    // rows are counted, so the expected number follows the engine's setting and is not fixed here.
    auto* Orders =
        dynamic_cast<TBVXVirtualTableManager*>(Manager->OpenSchemaObject("", "Orders", false));
    ASSERT_NE(Orders, nullptr);
    const int32_t Batch = Orders->GetRowBufferCount();
    Orders->Close(false, true);
    // These bounds make the test meaningful: with a batch of 300 or more, no flush would come
    // before the failing row, and the count would be 0.
    ASSERT_GE(Batch, 256);
    ASSERT_LT(Batch, 300) << "a batch is flushed";
    // 299 rows went in before the failure, and the integer division keeps whole batches. With a
    // batch of 256 it is 299 / 256 = 1, so 256 rows stay and the last 43 are rolled back.
    EXPECT_EQ(Count("Orders"), 299 / Batch * Batch);
    EXPECT_EQ(Count("Customers"), 300);
    EXPECT_FALSE(InTableTransaction("Orders"));
}

TEST_F(MigrateDatabase, ACreateTableThatMeetsAnExistingTablePassesItsErrorOn) {
    // The first migration leaves Customers behind: the second one's CREATE
    // TABLE meets it.
    Migrate({}, false);
    Session->Messages.clear();
    const EBVXException E = CatchEngineError([&] { Migrate({}, true); });
    EXPECT_EQ(E.ErrorCode, 400);
    EXPECT_EQ(Count("Customers"), 0);
    EXPECT_EQ(Library.OpenInstances(), 0);
    EXPECT_EQ(MigrateMessages(), kFailed);
}

// Three different obstacles are covered: no such migrator, a library that is a module of another
// kind, and a library path that cannot be loaded. In each of them the opening status is already
// out, so the failed status has to follow.
TEST_F(MigrateDatabase, AMigratorThatCannotBeUsedEndsWithTheFailedStatus) {
    AddMigrator("FromWords", "Words", BVX_TEST_MODULE_WORDGEN);
    AddMigrator("FromNowhere", "Gone", "/nonexistent/libbvxnone.so");
    struct Case {
        const char* migrator;
        int32_t code;
        const char* message;
    };
    const Case kCases[] = {
        {"Nowhere", 401, "The migrator Nowhere does not exist"},
        {"FromWords", 202, "The module is not a Migrator module"},
        {"FromNowhere", 202, "Gone"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.migrator);
        Session->Messages.clear();
        const EBVXException E =
            CatchEngineError([&] { Manager->MigrateDatabase(c.migrator, {}, true); });
        EXPECT_EQ(E.ErrorCode, c.code);
        EXPECT_NE(E.ErrorMsg.find(c.message), std::string::npos) << E.ErrorMsg;
        EXPECT_EQ(MigrateMessages(), kFailed);
        EXPECT_EQ(Table("Customers"), nullptr);
    }
}

// These three checks run before the opening status, unlike the failures inside a migration, which
// is why the message list must stay empty here.
TEST_F(MigrateDatabase, ChecksComeFirstAndNameTheMigrator) {
    struct Case {
        const char* name;
        int32_t code;
        const char* message;
    };
    const Case kCases[] = {
        {"closed", 402,
         "The database Target must be open in order to perform this operation "
         "(MIGRATE FROM FromLegacy)"},
        {"read-only", 403,
         "The database Target is read-only and this operation cannot be performed "
         "(MIGRATE FROM FromLegacy)"},
        {"in a transaction", 404,
         "This operation cannot be performed while the database Target has an active "
         "transaction (MIGRATE FROM FromLegacy)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Session->Messages.clear();
        // The close works on a copy of the pointer, so that Manager keeps its value for the calls
        // that follow.
        TBVXDatabaseManager* Open = Manager;
        // The expected error code also selects the state to set up before the call and to undo
        // after it.
        if (c.code == 402) Session->CloseDatabase(Open);
        if (c.code == 403) Manager->Database->ReadOnly = true;
        if (c.code == 404) Manager->StartTransaction({}, -1);
        const EBVXException E = CatchEngineError([&] { Migrate({}, true); });
        if (c.code == 402) {
            // This is an ASSERT because everything after it uses Manager: reopening must give the
            // same manager object, or the fixture would be holding an outdated one.
            ASSERT_EQ(Session->OpenDatabase("Target", LOCK_SHARED), Manager);
        }
        // The state is undone before the checks, so that the catalog lookup below and the next
        // case find a writable database without a transaction.
        if (c.code == 403) Manager->Database->ReadOnly = false;
        if (c.code == 404) Manager->Rollback();
        EXPECT_EQ(E.ErrorCode, c.code);
        EXPECT_NE(E.ErrorMsg.find(c.message), std::string::npos) << E.ErrorMsg;
        EXPECT_TRUE(MigrateMessages().empty()) << "nothing is reported before the checks pass";
        EXPECT_EQ(Table("Customers"), nullptr);
    }
}

TEST_F(MigrateDatabase, ExecuteSQLRunsOneStatementOfTheDatabase) {
    Manager->ExecuteSQL("CREATE TABLE Notes (ID INTEGER, Body VARCHAR(10))");
    Manager->ExecuteSQL("INSERT INTO Notes VALUES (1, 'first')");
    // A statement with a result set is accepted as well; its rows are simply not handed to the
    // caller.
    Manager->ExecuteSQL("SELECT * FROM Notes");
    EXPECT_EQ(Query("SELECT Body FROM Notes"), (TRows{{"first"}}));
    const EBVXException E =
        CatchEngineError([&] { Manager->ExecuteSQL("INSERT INTO Nowhere VALUES (1)"); });
    EXPECT_NE(E.ErrorCode, 0);
    int32_t Handle = 0;
    TBVXHandleObject* Left = nullptr;
    // The search starts from handle 0 and must find nothing, which covers the successful
    // statements and also the INSERT that failed just before.
    EXPECT_FALSE(Manager->Statements->FindNext(Handle, Left)) << "no statement is left behind";
}

}  // namespace
}  // namespace localmigrate_test
}  // namespace dbengine
