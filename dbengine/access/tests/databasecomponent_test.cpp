// The database component on a configuration folder: connecting through its
// session with the shared lock, the unique database name, transactions,
// disconnecting with its datasets, and the session's database work
// (temporary components, closing on disconnect, automatic session names).
#include "dbengine/access/databasecomponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine {
namespace databasecomponent_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::TTableDataSet;

// Drives a database component against real tables by opening and closing it directly, through its
// session and through datasets, then compares connection state, user and client counts and exact
// error texts. The fixture supplies Session, Database, Form and Folder, with Run and Query sending
// the SQL. The tests lean on its starting state: Database is named 'yor' in the session named
// 'Pages' and is the one entry in that session's list, so the expected list counts start from 1.
class DatabaseComponent : public ComponentWorld {};

TEST_F(DatabaseComponent, OpenConnectsTheSessionAndSharesTheDatabaseWithAnotherProcess) {
    // The session is disconnected first so that Database->Open has to connect it.
    Session->SetConnected(false);
    std::vector<std::string> Events;
    // The handler notes the session's state, so the expected plain "before" proves that it runs
    // while the session is still disconnected.
    Database->BeforeConnect = [&](platform::TObject*) {
        Events.push_back(Session->Connected() ? "before:connected" : "before");
    };
    Database->AfterConnect = [&](platform::TObject*) { Events.push_back("after"); };
    Database->Open();
    EXPECT_TRUE(Session->Connected());
    ASSERT_NE(Database->DatabaseManager(), nullptr);
    EXPECT_TRUE(Database->Connected());
    EXPECT_EQ(Events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(Database->EngineVersion(), "2.05 Build 9");
    Run("CREATE TABLE Shared (ID INTEGER PRIMARY KEY)");
    Run("INSERT INTO Shared VALUES (7)");

    // Another process opens the same database shared while this one holds it.
    testing::TProcessLink Link;
    // The child works from the folder path alone and builds its own session there, touching none
    // of the fixture's components.
    const std::string Path = Folder.Path;
    Link.Fork([&] {
        testing::TSqlSession Other(Path);
        Other.Use("Manual");
        // The value read becomes the child's exit status, so 7 below proves that it saw the
        // inserted row. An exit status carries only eight bits, so a test value has to stay under
        // 256.
        return static_cast<int>(Other.Number("SELECT ID FROM Shared"));
    });
    const int Status = Link.Wait();
    // The exit status means something only after a normal exit, so this has to hold before it is
    // read.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 7);
    EXPECT_TRUE(Database->Connected());
}

TEST_F(DatabaseComponent, ConnectingNeedsANameAndAKnownSession) {
    auto* Nameless = new TBVXDatabase(Session);
    EXPECT_EQ(ErrorOf([&] { Nameless->Open(); }), "Database name is missing");
    auto* Lost = new TBVXDatabase(Form.get());
    EXPECT_EQ(Lost->SessionName(), "Default");  // bound to the default session
    // SessionName() and Session() can disagree after this: the unknown name is stored without an
    // error, and Open is what reports it.
    Lost->SetSessionName("Nowhere");            // an unknown name keeps the binding
    EXPECT_EQ(Lost->Session(), dbengine::Session());
    // With a database name set, the missing-name error above cannot be the one that Open raises.
    Lost->SetDatabaseName("lost");
    EXPECT_EQ(ErrorOf([&] { Lost->Open(); }), "Session name 'Nowhere' is not valid");
    // A failing engine database is the engine's error.
    Database->SetDatabase("Missing");
    // Caught by hand because the check is on ErrorCode, not on the message.
    try {
        Database->Open();
        FAIL() << "no error";
    } catch (const EBVXError& E) {
        EXPECT_NE(E.ErrorCode, EBVXError::kOtherFailure);
    }
    EXPECT_FALSE(Database->Connected());
}

TEST_F(DatabaseComponent, DatabaseNamesAreUniqueInTheSessionIgnoringCase) {
    auto* Second = new TBVXDatabase(Session);
    EXPECT_EQ(ErrorOf([&] { Second->SetDatabaseName("YOR"); }),
              "Database name 'YOR' already exists");
    // A refused name is not stored, so the component stays nameless.
    EXPECT_EQ(Second->DatabaseName(), "");
    // Binding to the session by name: the clash clears the name.
    auto* Elsewhere = new TBVXDatabase(Form.get());
    Elsewhere->SetDatabaseName("Yor");  // unique in the default session
    EXPECT_EQ(ErrorOf([&] { Elsewhere->SetSessionName("Pages"); }),
              "Database name 'Yor' already exists");
    EXPECT_EQ(Elsewhere->DatabaseName(), "");
    // The error does not undo the switch: the component is now bound to Session, only without its
    // name.
    EXPECT_EQ(Elsewhere->Session(), Session);
    // Letter case alone changes nothing; an open component refuses names.
    Database->SetDatabaseName("YOR");
    EXPECT_EQ(Database->DatabaseName(), "yor");
    Database->Open();
    EXPECT_EQ(ErrorOf([&] { Database->SetDatabaseName("other"); }),
              "Cannot perform this operation on an open database");
    EXPECT_EQ(ErrorOf([&] { Database->SetDatabase("Other"); }),
              "Cannot perform this operation on an open database");
    EXPECT_EQ(ErrorOf([&] { Database->SetSessionName("Default"); }),
              "Cannot perform this operation on an open database");
}

TEST_F(DatabaseComponent, ATemporaryComponentWithoutUsersGivesWayToANamedOne) {
    // No component has this name yet, so the session makes one that uses "Manual" both as its own
    // name and as the engine database, and counts the caller as its first user.
    TBVXDatabase* Temp = Session->OpenDatabase("Manual");
    EXPECT_TRUE(Temp->Temporary());
    EXPECT_EQ(Temp->Owner(), Session);
    EXPECT_EQ(Temp->Database(), "Manual");
    EXPECT_TRUE(Temp->Connected());
    EXPECT_EQ(Temp->UserCount(), 1);
    EXPECT_EQ(Session->FindDatabase("MANUAL"), Temp);
    // While it has a user, the name is taken.
    auto* Named = new TBVXDatabase(Session);
    EXPECT_EQ(ErrorOf([&] { Named->SetDatabaseName("manual"); }),
              "Database name 'manual' already exists");
    // KeepConnections was set when it was made: it stays open without users.
    Session->CloseDatabase(Temp);
    EXPECT_EQ(Session->FindDatabase("Manual"), Temp);
    EXPECT_TRUE(Temp->Connected());
    // The same call failed while Temp had one user; at zero users Temp leaves the list and Named
    // takes the name. The count therefore stays at 2 instead of rising to 3, and Temp is not used
    // again.
    Named->SetDatabaseName("manual");
    EXPECT_EQ(Session->FindDatabase("Manual"), Named);
    EXPECT_EQ(Session->Databases.Count(), 2);  // yor and the named one

    // Without KeepConnections the last user frees a temporary component.
    delete Named;
    // This has to come before OpenDatabase, because a temporary component takes its KeepConnection
    // from the session when it is made.
    Session->SetKeepConnections(false);
    TBVXDatabase* Passing = Session->OpenDatabase("Manual");
    EXPECT_TRUE(Passing->Temporary());
    EXPECT_FALSE(Passing->KeepConnection());
    // A second open finds the same component and adds a user. The count goes 1, 2, then back to 1
    // at the first close, which leaves it listed, and to 0 at the second, which frees it.
    EXPECT_EQ(Session->OpenDatabase("Manual"), Passing);
    EXPECT_EQ(Passing->UserCount(), 2);
    Session->CloseDatabase(Passing);
    EXPECT_EQ(Session->FindDatabase("Manual"), Passing);
    Session->CloseDatabase(Passing);
    EXPECT_EQ(Session->FindDatabase("Manual"), nullptr);
    EXPECT_EQ(Session->Databases.Count(), 1);
}

TEST_F(DatabaseComponent, AFailedOpenFreesTheTemporaryComponentItMade) {
    EXPECT_THROW(Session->OpenDatabase("NoSuchDatabase"), EBVXError);
    EXPECT_EQ(Session->FindDatabase("NoSuchDatabase"), nullptr);
    // Only 'yor' is left, so the failed component is gone from the list as well as from lookup by
    // name.
    EXPECT_EQ(Session->Databases.Count(), 1);
    EXPECT_EQ(Session->Databases.Capacity(), 8);
}

TEST_F(DatabaseComponent, TransactionsGiveTheirMessages) {
    EXPECT_EQ(ErrorOf([&] { Database->StartTransaction(std::vector<std::string>(), -1); }),
              "Cannot perform this operation on a closed database");
    EXPECT_EQ(ErrorOf([&] { Database->Commit(false); }),
              "Cannot perform this operation on a closed database");
    // Running SQL leaves the component open, so the same Commit now fails for lack of a
    // transaction and not because the database is closed.
    Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY)");
    EXPECT_EQ(ErrorOf([&] { Database->Commit(false); }),
              "Database 'yor' has no active transaction");
    EXPECT_EQ(ErrorOf([&] { Database->Rollback(); }), "Database 'yor' has no active transaction");
    // Narrow and wide strings both pass as table names; the integer does not. Positions count from
    // zero, so the third element is reported as position 2, and no transaction is started.
    const std::vector<platform::Variant> Mixed = {
        platform::Variant("Notes"), platform::Variant(u"Notes"), platform::Variant(int32_t{5})};
    EXPECT_EQ(ErrorOf([&] { Database->StartTransaction(Mixed, -1); }),
              "Invalid table name passed to StartTransaction in position 2");
    EXPECT_FALSE(Database->InTransaction());

    const std::vector<platform::Variant> Names = {platform::Variant("Notes"),
                                                  platform::Variant(u"Notes")};
    Database->StartTransaction(Names, 1000);
    EXPECT_TRUE(Database->InTransaction());
    // The wide name comes back as a plain string, and the duplicate is kept.
    EXPECT_EQ(Database->TransactionTables(), (std::vector<std::string>{"Notes", "Notes"}));
    EXPECT_EQ(ErrorOf([&] { Database->StartTransaction(std::vector<std::string>(), -1); }),
              "Database 'yor' already has an active transaction");
    Run("INSERT INTO Notes VALUES (1)");
    Database->Rollback();
    EXPECT_FALSE(Database->InTransaction());
    EXPECT_TRUE(Query("SELECT ID FROM Notes").empty());

    Database->StartTransaction(std::vector<std::string>(), -1);
    Run("INSERT INTO Notes VALUES (2)");
    Database->Commit(true);
    // Only row 2 is there: row 1 went with the rollback, and the commit kept this one.
    EXPECT_EQ(Query("SELECT ID FROM Notes"), (component_world::TSqlRows{{"2"}}));
}

TEST_F(DatabaseComponent, DisconnectingClosesEveryDatasetLastFirstAndReleasesAll) {
    Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body VARCHAR(20))");
    Run("INSERT INTO Notes VALUES (1, 'one')");
    std::vector<std::string> Closed;
    TTableDataSet* First = NewTable("Notes");
    TTableDataSet* Second = NewTable("Notes");
    First->AfterClose = [&](platform::TDataSet*) { Closed.push_back("first"); };
    Second->AfterClose = [&](platform::TDataSet*) { Closed.push_back("second"); };
    First->Open();
    Second->Open();
    EXPECT_EQ(First->Database(), Database);
    // Two open datasets count as two users and two clients, so both counts have to fall to zero
    // below.
    EXPECT_EQ(Database->UserCount(), 2);
    EXPECT_EQ(Database->ClientCount(), 2);
    // An unposted edit and an open transaction are left behind on purpose, so that Close has to
    // end both.
    Second->Edit();
    Second->FieldByName("Body")->SetAsString("changed");
    Database->StartTransaction(std::vector<std::string>(), -1);

    Database->Close();
    EXPECT_EQ(Closed, (std::vector<std::string>{"second", "first"}));
    EXPECT_FALSE(First->Active());
    EXPECT_FALSE(Second->Active());
    EXPECT_EQ(Database->DatabaseManager(), nullptr);
    EXPECT_EQ(Database->UserCount(), 0);
    EXPECT_EQ(Database->ClientCount(), 0);
    EXPECT_FALSE(Database->InTransaction());
    // A closed dataset holds no database component, although it was bound to one while open.
    EXPECT_EQ(First->Database(), nullptr);
    // The pending edit was cancelled, not posted.
    EXPECT_EQ(Query("SELECT Body FROM Notes"), (component_world::TSqlRows{{"one"}}));
}

TEST_F(DatabaseComponent, KeepConnectionFalseWithoutUsersClosesAtOnce) {
    Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY)");
    TTableDataSet* Notes = NewTable("Notes");
    Notes->Open();
    // With one user left, the new setting only takes effect later, when Notes->Close brings the
    // count from 1 to 0.
    Database->SetKeepConnection(false);
    EXPECT_TRUE(Database->Connected());  // one user holds it
    Notes->Close();
    EXPECT_FALSE(Database->Connected());  // the last user let go
    Database->Open();
    // Set to true first so that the next call is a real change to false; with no users it
    // disconnects within the call.
    Database->SetKeepConnection(true);
    Database->SetKeepConnection(false);
    EXPECT_FALSE(Database->Connected());
}

TEST_F(DatabaseComponent, DisconnectingTheSessionFreesTemporariesAndClosesTheOthers) {
    Database->Open();
    TBVXDatabase* Temp = Session->OpenDatabase("Manual");
    (void)Temp;
    EXPECT_EQ(Session->Databases.Count(), 2);
    Session->SetConnected(false);
    // The temporary component leaves the list, while Database stays in it and is merely closed.
    EXPECT_EQ(Session->Databases.Count(), 1);
    EXPECT_EQ(Session->FindDatabase("Manual"), nullptr);
    EXPECT_FALSE(Database->Connected());
    // Stopping the engine does the same through every session.
    Database->Open();
    Engine()->SetActive(false);
    EXPECT_FALSE(Database->Connected());
    EXPECT_FALSE(Session->Connected());
}

TEST_F(DatabaseComponent, AComponentReadAsASessionsChildConnectsTheSessionStillBeingRead) {
    auto* Loading = new TBVXSession(Form.get());
    Loading->BeginLoad();
    Loading->SetSessionName("Loading");
    // The login has to be in place before Child->EndLoad, since that call connects this session.
    Loading->SetLoginUser("Administrator");
    Loading->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
    auto* Child = new TBVXDatabase(Loading);
    Child->BeginLoad();
    Child->SetDatabaseName("child");
    Child->SetDatabase("Manual");
    Child->SetConnected(true);  // noted for Loaded
    EXPECT_FALSE(Child->Connected());
    // The noted connect happens here, while Loading is still between its own BeginLoad and
    // EndLoad, so the child does not wait for its session to finish.
    Child->EndLoad();
    EXPECT_TRUE(Child->Connected());
    EXPECT_TRUE(Loading->Connected());
    Loading->EndLoad();
    EXPECT_TRUE(Child->Connected());
}

TEST_F(DatabaseComponent, AFreedSessionLeavesItsComponentsOnTheDefaultSession) {
    // Made without an owner, so the test deletes it itself; D belongs to the form and outlives it.
    auto* Own = new TBVXSession(nullptr);
    Own->SetSessionName("Own");
    auto* D = new TBVXDatabase(Form.get());
    D->SetSessionName("Own");
    D->SetDatabaseName("mine");
    EXPECT_EQ(D->Session(), Own);
    delete Own;
    EXPECT_EQ(D->Session(), dbengine::Session());
    EXPECT_EQ(D->SessionName(), "");
    // The component keeps its own name and can be found under it in the default session's list.
    EXPECT_EQ(dbengine::Session()->FindDatabase("mine"), D);
}

TEST_F(DatabaseComponent, AnAutomaticSessionNamesTheDatasetsAndDatabasesOfItsForm) {
    platform::TComponent Page(nullptr);
    Page.SetName("Page1");
    // The dataset and the database exist before the session does, so switching on AutoSessionName
    // has to reach components already on the page.
    auto* Table = new TTableDataSet(&Page);
    auto* D = new TBVXDatabase(&Page);
    D->SetDatabaseName("pagedb");
    auto* Auto = new TBVXSession(&Page);
    Auto->SetName("Session1");
    Auto->SetAutoSessionName(true);
    const std::string Name = Auto->SessionName;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the generated name is left open.
    EXPECT_EQ(Name.rfind("Session1_", 0), 0u);
    EXPECT_EQ(Table->SessionName(), Name);
    EXPECT_EQ(D->SessionName(), Name);
    EXPECT_EQ(D->Session(), Auto);
    // Components inserted later take the name at once.
    platform::TComponent Elsewhere(nullptr);
    // Both are built under another owner, so it is InsertComponent that brings them to the page
    // and gives them the name.
    auto* Later = new TTableDataSet(&Elsewhere);
    auto* LaterDb = new TBVXDatabase(&Elsewhere);
    Page.InsertComponent(Later);
    Page.InsertComponent(LaterDb);
    EXPECT_EQ(Later->SessionName(), Name);
    EXPECT_EQ(LaterDb->Session(), Auto);
    // D was bound first and holds index 0, so the later database comes second.
    EXPECT_EQ(Auto->Databases.IndexOf(LaterDb), 1);
}

}  // namespace
}  // namespace databasecomponent_test
}  // namespace dbengine
