// The session's Configuration system tables through a real session over a
// configuration folder: their registration at start-up, their filling when a
// SELECT opens them, who may read them, and when their rows are made again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/configtables.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace sessionsystemtables_test {
namespace {

using platform::Variant;
using testing::AddPublicUser;
using testing::TNamedTempFolder;
using TRows = std::vector<std::vector<std::string>>;

// What the session saw while it filled one table.
struct TFilling {
    std::string Table;
    std::string Kind;        // the system-table name of the kind handed over
    // Empty when the session has no current user at that moment.
    std::string ActingUser;  // the current user while filling
    std::string RealUser;    // the saved user whose rights decide the rows
    // Taken from the transaction bit in the table's ObjectState at the start of the filling.
    bool InTransaction = false;
};

// A real session whose system tables take their rows from the test: Rows by
// table name, every value a text; it counts the fillings of each table and
// fails the next filling when asked.
class TFillSession : public TBVXLocalSessionManager {
  public:
    explicit TFillSession(TBVXEngineManager* Engine, bool WithSystemTables = true)
        : TBVXLocalSessionManager(Engine, false, WithSystemTables) {
        UnlockOnFree = false;
    }

    // Stands in for the real filling: it notes who is acting and for whom, then hands the prepared
    // rows to the sink. The texts go to the columns after __RowID, from left to right, and columns
    // without a text read as NULL: {"Ann", "pw1"} in Users gives Name, Password and an empty
    // Description. A table with no prepared rows is filled with none.
    void FillSystemTable(TBVXBaseTable& Table, const TBVXConfigTableKind& Kind,
                         TBVXInformationRowSink& Sink) override {
        // Counted before anything can fail, so a failed filling counts as well.
        ++Fills[Table.Name];
        const TBVXUser* Saved = GetSavedUser();
        Fillings.push_back({Table.Name, Kind.ListClass().GetSystemTableName(),
                            CurrentUser ? CurrentUser->Name : "", Saved ? Saved->Name : "",
                            (Table.ObjectState & BVX_STATE_TABLE_TRANSACTION) != 0});
        for (const std::vector<std::string>& Texts : Rows[Table.Name]) {
            TBVXInformationRow Row;
            for (const std::string& Text : Texts) Row.push_back(Variant(Text));
            Sink.InsertRow(Row);
        }
        // The failure comes after the rows are inserted, so that there is something to roll back.
        // The flag is cleared before the throw, which lets the next filling succeed.
        if (FailNext) {
            FailNext = false;
            throw EBVXException(1306, "The filling failed");
        }
    }

    std::map<std::string, std::vector<std::vector<std::string>>> Rows;
    // Reading a count with [] adds a zero entry for the name. Tests that check which tables were
    // filled use size() or count() and must not index the map before that.
    std::map<std::string, int> Fills;
    std::vector<TFilling> Fillings;
    bool FailNext = false;
};

// The rows of a SELECT on an open database, each value as text.
TRows Query(TBVXDatabaseManager& Database, const std::string& Text) {
    // The statement is declared before the cursor, so the cursor is destroyed first and never
    // outlives the statement it came from. A statement that returns no cursor gives an empty
    // result.
    std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Text));
    std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
    return Cursor ? testing::TQueryWorld::Rows(*Cursor) : TRows{};
}

// The rows of a SELECT on the "Configuration" database, opened for it.
TRows Select(TBVXLocalSessionManager& Session, const std::string& Text) {
    // Each call opens the database and closes it again, so two calls in a row are separate uses of
    // the table. A test that needs the database to stay open calls Query on its own manager
    // instead.
    TBVXDatabaseManager* Database = Session.OpenDatabase("Configuration", LOCK_SHARED);
    TRows Rows;
    try {
        Rows = Query(*Database, Text);
    } catch (...) {
        // A refused or failed SELECT must not leave the database open in the session; the tests go
        // on using the same session after such an error.
        Session.CloseDatabase(Database);
        throw;
    }
    Session.CloseDatabase(Database);
    return Rows;
}

// The engine error code Body raises; 0 when it raises none.
int32_t ErrorCodeOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const EBVXException& Error) {
        // Exceptions of other types pass through and fail the test, so they are not taken for a
        // result of 0.
        return Error.ErrorCode;
    }
    return 0;
}

// The sessions of one test share a configuration folder, which is how one session sees what
// another has written. The overload that takes an engine serves tests that need a session with
// nothing in memory in common with the first; the short one uses the fixture's engine.
class SessionSystemTables : public ::testing::Test {
  protected:
    std::unique_ptr<TFillSession> NewSession(
        TBVXEngineManager& AEngine, const std::string& User = "Administrator",
        const std::string& Password = BVX_ADMINISTRATOR_PASSWORD, bool WithSystemTables = true) {
        // The path must be set before Open, since the session reads its configuration from there.
        // With an empty User the session stays without a login.
        auto Session = std::make_unique<TFillSession>(&AEngine, WithSystemTables);
        Session->Settings->SetConfigPath(Folder.Path);
        Session->Open("host:1", "Tables", "");
        if (!User.empty()) Session->Login(User, Password);
        return Session;
    }
    std::unique_ptr<TFillSession> NewSession(
        const std::string& User = "Administrator",
        const std::string& Password = BVX_ADMINISTRATOR_PASSWORD) {
        return NewSession(*Engine, User, Password);
    }
    // The system tables live in the default schema of the Configuration database. The reference
    // belongs to the session's catalog and is good only while the session is open.
    static TBVXSchema& DefaultSchema(TBVXLocalSessionManager& Session) {
        return *Session.ConfigurationDatabase->Catalog->DefaultSchema;
    }

    TNamedTempFolder Folder{"bvxsystables"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
};

TEST_F(SessionSystemTables, RegisteredInOrderWithTheirFlagsAndGrants) {
    auto Session = NewSession();
    TBVXBaseTables& Tables = *DefaultSchema(*Session).BaseTables;
    const auto& Kinds = ConfigTableKinds();
    // An assertion that ends the test, because the loop uses the index of each kind as the
    // position of its table.
    ASSERT_EQ(Tables.Count, static_cast<int32_t>(Kinds.size()));
    std::vector<int32_t> LockNumbers;
    for (size_t i = 0; i < Kinds.size(); ++i) {
        TBVXBaseTable& Table = *Tables.GetItem(static_cast<int32_t>(i));
        const std::string Name = Kinds[i].ListClass().GetSystemTableName();
        SCOPED_TRACE(Name);
        EXPECT_EQ(Table.Name, Name);
        EXPECT_EQ(Table.StoredName, Name);
        EXPECT_TRUE(Table.System);
        EXPECT_TRUE(Table.ReadOnly);
        EXPECT_FALSE(Table.Internal);
        EXPECT_EQ(Table.AlwaysRefill, Kinds[i].AlwaysRefill);
        EXPECT_FALSE(Table.RowsFilled) << "no table is filled before it is used";
        EXPECT_TRUE(static_cast<bool>(Table.Filler));
        EXPECT_EQ(Table.OwnerName, "System");
        int32_t Position = 0;
        // The public role may select from a table exactly when its kind is not for administrators
        // alone, while the administrators' role holds the privilege on every table. Position is
        // filled in by the call and not looked at here.
        EXPECT_EQ(Table.FindPrivilege(*Session->Config->PublicRole, piSelect, Position),
                  !Kinds[i].AdminOnly);
        EXPECT_TRUE(Table.FindPrivilege(*Session->Config->AdministratorsRole, piSelect, Position));
        EXPECT_EQ(Table.Columns->GetItem(0)->Name, "__RowID");
        LockNumbers.push_back(Table.LockNumber);
    }
    // Each table has a lock number of its own, from 1 up.
    for (size_t i = 0; i < LockNumbers.size(); ++i)
        EXPECT_EQ(LockNumbers[i], static_cast<int32_t>(i) + 1);
    // The database entry is read-only again, and nothing was filled.
    EXPECT_TRUE(Session->Config->ConfigurationDatabase->ReadOnly);
    // Reading names, flags and privileges is not a use of the tables, so the checks above must not
    // have caused a filling either.
    EXPECT_TRUE(Session->Fillings.empty());
}

TEST_F(SessionSystemTables, ASessionWithoutSystemTablesRegistersNone) {
    auto Session = NewSession(*Engine, "Administrator", BVX_ADMINISTRATOR_PASSWORD, false);
    // The database and its default schema are still there; just the tables are left out.
    EXPECT_EQ(DefaultSchema(*Session).BaseTables->Count, 0);
}

TEST_F(SessionSystemTables, ASelectFillsTheTableAsSystemInItsOwnTransaction) {
    auto Session = NewSession();
    Session->Rows["Users"] = {{"Ann", "pw1"}, {"Bob", "pw2"}};
    // Description has no prepared text and comes back as NULL. The SELECT opens the table twice,
    // when it is prepared and when it runs, yet one filling is expected below: the second open
    // finds the rows in place.
    EXPECT_EQ(Select(*Session, "SELECT Name, Password, Description FROM Users ORDER BY Name"),
              (TRows{{"Ann", "pw1", "NULL"}, {"Bob", "pw2", "NULL"}}));
    ASSERT_EQ(Session->Fillings.size(), 1u);
    const TFilling& Filling = Session->Fillings[0];
    EXPECT_EQ(Filling.Table, "Users");
    EXPECT_EQ(Filling.Kind, "Users");
    // The session switches to System for the filling and keeps the logged-in user as the saved
    // one, so the filler can still decide by his rights which rows to give. After the SELECT the
    // current user must be Administrator again.
    EXPECT_EQ(Filling.ActingUser, "System");
    EXPECT_EQ(Filling.RealUser, "Administrator");
    EXPECT_TRUE(Filling.InTransaction);
    EXPECT_EQ(Session->CurrentUser->Name, "Administrator");
    TBVXBaseTable* Users =
        static_cast<TBVXBaseTable*>(DefaultSchema(*Session).BaseTables->FindByName("Users", true));
    EXPECT_TRUE(Users->RowsFilled);
    EXPECT_EQ(Users->ObjectState & BVX_STATE_TABLE_TRANSACTION, 0) << "the transaction ended";
    // Only the table that was read is filled.
    EXPECT_EQ(Session->Fills.size(), 1u);
}

TEST_F(SessionSystemTables, ARefillEmptiesTheTableFirst) {
    auto Session = NewSession();
    Session->Rows["Files"] = {{"a.txt"}, {"b.txt"}};
    EXPECT_EQ(Select(*Session, "SELECT Name FROM Files ORDER BY Name").size(), 2u);
    Session->Rows["Files"] = {{"c.txt"}};
    // Nothing in the configuration changed between the two SELECTs, so the new row shows that this
    // table is filled anew at its next use. Were the old rows kept, a.txt and b.txt would come
    // back beside c.txt.
    EXPECT_EQ(Select(*Session, "SELECT Name FROM Files"), (TRows{{"c.txt"}}));
}

TEST_F(SessionSystemTables, AFailedFillingLeavesTheTableToBeFilledAgain) {
    auto Session = NewSession();
    Session->Rows["Roles"] = {{"Editors"}};
    Session->FailNext = true;
    // The error of the filler reaches the caller with its own code.
    EXPECT_EQ(ErrorCodeOf([&] { Select(*Session, "SELECT Name FROM Roles"); }), 1306);
    EXPECT_EQ(Session->CurrentUser->Name, "Administrator") << "the user is restored";
    TBVXBaseTable* Roles =
        static_cast<TBVXBaseTable*>(DefaultSchema(*Session).BaseTables->FindByName("Roles", true));
    // Had the mark been set despite the failure, the next SELECT would take the table as filled
    // and return nothing.
    EXPECT_FALSE(Roles->RowsFilled);
    EXPECT_EQ(Roles->ObjectState & BVX_STATE_TABLE_TRANSACTION, 0) << "rolled back";
    // The rows of the failed filling are gone with its transaction; the next
    // use fills the table whole.
    EXPECT_EQ(Select(*Session, "SELECT Name FROM Roles"), (TRows{{"Editors"}}));
    // One failed filling and one good one. The open that follows the good one within the same
    // SELECT adds no third.
    EXPECT_EQ(Session->Fills["Roles"], 2);
}

TEST_F(SessionSystemTables, AUserWhoIsNoAdministratorCannotReadTheAdministratorsTables) {
    {
        // The block ends the administrator's session before Reader's begins, so Reader is found
        // through the configuration folder and not through shared session state.
        auto Admin = NewSession();
        AddPublicUser(*Admin, "Reader");
    }
    auto Session = NewSession("Reader", "secret");
    Session->Rows["Users"] = {{"Reader"}};
    EXPECT_EQ(Select(*Session, "SELECT Name FROM Users"), (TRows{{"Reader"}}));
    // The rows are made for Reader, although System is the one who writes them.
    EXPECT_EQ(Session->Fillings.back().RealUser, "Reader");
    EXPECT_EQ(Session->Fillings.back().ActingUser, "System");
    for (const TBVXConfigTableKind& Kind : ConfigTableKinds()) {
        const std::string Name = Kind.ListClass().GetSystemTableName();
        SCOPED_TRACE(Name);
        // Every kind is tried, so a newly added one is covered by its AdminOnly flag without a
        // change here. The refusal is 503 and not an error of the filling, which is never reached.
        const int32_t Code = ErrorCodeOf([&] { Select(*Session, "SELECT * FROM " + Name); });
        // A table for administrators refuses him for lack of the Select
        // privilege before the SELECT runs.
        if (Kind.AdminOnly)
            EXPECT_EQ(Code, 503);
        else
            EXPECT_EQ(Code, 0);
    }
    // Nothing was filled for a table the user may not read.
    for (const char* Name :
         {"LogEvents", "ServerSessions", "ServerSessionLocks", "ServerSessionStatistics", "Jobs"})
        EXPECT_EQ(Session->Fills.count(Name), 0u) << Name;
}

TEST_F(SessionSystemTables, AnotherUserLoggedInToTheSameSessionGetsRowsFilledForHim) {
    auto Session = NewSession();
    // Added before the first SELECT on purpose: writing the configuration marks the tables to be
    // filled again, and the second filling below has to come from the change of user alone.
    AddPublicUser(*Session, "Reader");
    Select(*Session, "SELECT * FROM Users");
    EXPECT_EQ(Session->Fillings.back().RealUser, "Administrator");
    Session->Logout();
    Session->Login("Reader", "secret");
    Select(*Session, "SELECT * FROM Users");
    // One filling for each user. Without the second, Reader would see rows chosen by the
    // administrator's rights.
    EXPECT_EQ(Session->Fills["Users"], 2);
    EXPECT_EQ(Session->Fillings.back().RealUser, "Reader");
}

TEST_F(SessionSystemTables, AlwaysRefilledTablesAreFilledAtEveryOpenTheOthersKeepTheirRows) {
    auto Session = NewSession();
    for (const TBVXConfigTableKind& Kind : ConfigTableKinds()) {
        const std::string Name = Kind.ListClass().GetSystemTableName();
        SCOPED_TRACE(Name);
        // Each SELECT opens the table (when it is prepared and when it
        // runs); an always-refilled table is filled at each open.
        Select(*Session, "SELECT * FROM " + Name);
        // How often an always-refilled table is filled within one SELECT is left open, so the
        // first count is checked as at least 1 and the later ones as growing. The other tables
        // must stay at exactly 1 through three SELECTs.
        const int First = Session->Fills[Name];
        EXPECT_GE(First, 1);
        Select(*Session, "SELECT * FROM " + Name);
        const int Second = Session->Fills[Name];
        Select(*Session, "SELECT * FROM " + Name);
        const int Third = Session->Fills[Name];
        if (Kind.AlwaysRefill) {
            EXPECT_GT(Second, First);
            EXPECT_GT(Third, Second);
        } else {
            EXPECT_EQ(First, 1);
            EXPECT_EQ(Third, 1);
        }
    }
}

TEST_F(SessionSystemTables, WritingTheConfigurationHereMarksEveryTableToBeFilledAgain) {
    auto Session = NewSession();
    Select(*Session, "SELECT * FROM Users");
    Select(*Session, "SELECT * FROM Databases");
    // Adding a user writes the configuration through this same session. Databases loses its mark
    // together with Users, although no database changed, because the marking does not look at what
    // was written.
    AddPublicUser(*Session, "Newcomer");
    for (TBVXBaseTable* Table :
         {static_cast<TBVXBaseTable*>(
              DefaultSchema(*Session).BaseTables->FindByName("Users", true)),
          static_cast<TBVXBaseTable*>(
              DefaultSchema(*Session).BaseTables->FindByName("Databases", true))})
        EXPECT_FALSE(Table->RowsFilled) << Table->Name;
    Select(*Session, "SELECT * FROM Users");
    Select(*Session, "SELECT * FROM Users");
    // One filling before the change and one after it; the second of the last two SELECTs finds the
    // rows in place.
    EXPECT_EQ(Session->Fills["Users"], 2);
}

// Writes the configuration file from elsewhere: another session of this
// process with an engine of its own, or another process.
struct ElsewhereCase {
    const char* Where;
    // Called with the configuration folder, the one thing the writer shares with the session under
    // test.
    std::function<void(const std::string& Folder)> Write;
};

// Adds the user Visitor through an engine of its own, so the other session can learn of him from
// the folder alone. The change is made between BeginUpdate and EndUpdate, and the new lock index
// is taken inside that update.
void WriteInAnotherSession(const std::string& Folder) {
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    TFillSession Other(Engine.get());
    Other.Settings->SetConfigPath(Folder);
    Other.Open("host:2", "Other", "");
    Other.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    Other.ConfigManager->BeginUpdate();
    std::unique_ptr<TBVXConfigObject> Made = Other.Config->Users->NewItem();
    auto* User = static_cast<TBVXUser*>(Made.get());
    User->SetName("Visitor");
    User->SetPassword("secret");
    User->SetLockIndex(Other.Config->NextUserLockIndex());
    Other.Config->Users->Add(User);
    // The user list owns the object once Add has returned. Giving it up only now means that an
    // exception in one of the steps before Add still frees it.
    Made.release();
    Other.ConfigManager->EndUpdate();
    Other.Close();
}

// Runs the same writer in a forked child and passes its success back as the exit code. The
// assertions here end this function and not the test that called it, so the caller has to check
// for a fatal failure itself.
void WriteInAnotherProcess(const std::string& Folder) {
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        int Code = 0;
        // No exception may leave the child, or it would carry on with the test run as a second
        // copy of the parent. It becomes exit code 2 instead.
        try {
            WriteInAnotherSession(Folder);
        } catch (...) {
            Code = 2;
        }
        // _exit ends the child without running the destructors of the objects copied from the
        // parent; otherwise the child would remove the temporary folder the parent is still using.
        _exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    ASSERT_TRUE(WIFEXITED(Status));
    ASSERT_EQ(WEXITSTATUS(Status), 0);
}

const ElsewhereCase kElsewhere[] = {
    {"another session", &WriteInAnotherSession},
    {"another process", &WriteInAnotherProcess},
};

TEST_F(SessionSystemTables, AConfigurationWrittenElsewhereIsReadAtTheNextOpenAndRefills) {
    for (const ElsewhereCase& c : kElsewhere) {
        SCOPED_TRACE(c.Where);
        auto Session = NewSession();
        // The database stays open: only the table's own check reads the
        // configuration again.
        TBVXDatabaseManager* Database = Session->OpenDatabase("Configuration", LOCK_SHARED);
        Query(*Database, "SELECT * FROM Users");
        Query(*Database, "SELECT * FROM Users");
        // Two queries with one filling set the baseline: an open database without a change does
        // not refill Users.
        EXPECT_EQ(Session->Fills["Users"], 1);
        c.Write(Folder.Path);
        // Stops the test when the child process failed, since the checks below would then report a
        // missing refill that has another cause.
        if (::testing::Test::HasFatalFailure()) return;
        Query(*Database, "SELECT * FROM Users");
        EXPECT_EQ(Session->Fills["Users"], 2);
        // The session's own Config now knows the visitor, so the configuration itself was read
        // again and not just the table marked.
        EXPECT_NE(Session->Config->Users->FindUser("Visitor", false), nullptr);
        Query(*Database, "SELECT * FROM Users");
        EXPECT_EQ(Session->Fills["Users"], 2);
        Session->CloseDatabase(Database);
        // The session under test is closed before the cleaning session changes the configuration.
        Session.reset();
        // The next case starts from a configuration without the visitor.
        auto Cleaner = NewSession();
        Cleaner->ConfigManager->BeginUpdate();
        TBVXConfigObject* Visitor = Cleaner->Config->Users->FindUser("Visitor", true);
        // Extract takes the user out of the list without freeing him, so he is deleted here. If he
        // stayed, the next case would add the same name again, and finding him would prove
        // nothing.
        Cleaner->Config->Users->Extract(Visitor);
        delete Visitor;
        Cleaner->ConfigManager->EndUpdate();
    }
}

TEST_F(SessionSystemTables, AChangeOfTheLogRefillsTheLogEventsAlone) {
    auto Session = NewSession();
    Select(*Session, "SELECT * FROM LogEvents");
    Select(*Session, "SELECT * FROM Users");
    Select(*Session, "SELECT * FROM LogEvents");
    // The SELECTs in between do not count as a change of the log, or the second look at LogEvents
    // would have filled it again.
    EXPECT_EQ(Session->Fills["LogEvents"], 1);
    Session->LogEvent(0, 1, "A note in the log");
    Select(*Session, "SELECT * FROM LogEvents");
    Select(*Session, "SELECT * FROM Users");
    EXPECT_EQ(Session->Fills["LogEvents"], 2);
    // The note went to the log and left the configuration as it was, so Users keeps its rows.
    EXPECT_EQ(Session->Fills["Users"], 1);
}

TEST_F(SessionSystemTables, TheLogWrittenByAnotherSessionIsReadAtTheNextOpen) {
    auto Session = NewSession();
    Select(*Session, "SELECT * FROM LogEvents");
    {
        // The engine is declared before the session that uses it, so at the end of the block the
        // session goes first. With a separate engine, the first session can learn of the note only
        // from the log in the shared folder.
        std::unique_ptr<TBVXEngineManager> OtherEngine(TBVXEngineManager::ClassType().Create());
        auto Other = NewSession(*OtherEngine);
        Other->LogEvent(0, 1, "A note from elsewhere");
    }
    Select(*Session, "SELECT * FROM LogEvents");
    EXPECT_EQ(Session->Fills["LogEvents"], 2);
}

}  // namespace
}  // namespace sessionsystemtables_test
}  // namespace dbengine
