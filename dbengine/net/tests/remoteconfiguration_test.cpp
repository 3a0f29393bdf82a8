// The "Configuration" database through a server: a client that opened it
// runs the configuration's statements there (databases, users, the system
// tables) as through a local session, and may close only the opens it made,
// never the server session's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace remoteconfiguration_test {
namespace {

using server_test::TServerWorld;
using server_test::TTestClient;

// The first column of Sql's rows joined by ",", or the rows affected.
std::string Answer(TBVXDatabaseManager& Database, const std::string& Sql) {
    std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Sql));
    std::unique_ptr<TBVXCursor> Result = Statement->Execute();
    if (!Result) return "rows " + std::to_string(Statement->GetRowsAffected());
    std::string Text;
    std::unique_ptr<TBVXCursorRow> Row = Result->CreateRow();
    const int32_t Position = Result->CursorColumns->GetItem(0)->GetSourceColumn()->Position;
    for (Result->First(); !Result->GetEOF(); Result->Next()) {
        Result->GetCurrentRow(*Row, false);
        Text += (Text.empty() ? "" : ",") + Row->RowValues->RowValue(Position)->GetAsString();
    }
    return Text;
}

TEST(RemoteConfiguration, AClientRunsTheConfigurationsStatementsOnTheDatabaseItOpened) {
    TServerWorld World;
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    TBVXRemoteSessionManager Session(Engine.get(), false);
    Session.RemotePort = World.Port;
    Session.RemotePing = false;
    Session.Open("tester:1", "Remote", "");
    Session.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXDatabaseManager* Config = Session.OpenDatabase("Configuration", LOCK_SHARED);
    ASSERT_NE(Config, nullptr);
    EXPECT_EQ(Answer(*Config, "CREATE DATABASE Other PATH '" + World.Folder.Path + "other'"),
              "rows 0");
    EXPECT_EQ(Answer(*Config, "CREATE USER Robin PASSWORD 'x'"), "rows 0");
    EXPECT_EQ(
        Answer(*Config, "SELECT Name FROM Databases WHERE Name IN ('Db', 'Other') ORDER BY Name"),
        "Db,Other");
    EXPECT_EQ(Answer(*Config, "SELECT Name FROM Users WHERE Name = 'Robin'"), "Robin");
    // A second open is one more the client may close.
    TBVXDatabaseManager* Again = Session.OpenDatabase("Configuration", LOCK_SHARED);
    Session.CloseDatabase(Again);
    EXPECT_EQ(Answer(*Config, "SELECT Name FROM Users WHERE Name = 'Robin'"), "Robin");
    Session.CloseDatabase(Config);
    // The database made there opens through the same session.
    TBVXDatabaseManager* Other = Session.OpenDatabase("Other", LOCK_SHARED);
    EXPECT_EQ(Answer(*Other, "CREATE TABLE T (A INTEGER)"), "rows 0");
    Session.CloseDatabase(Other);
    Session.Logout();
    Session.Close();
}

TEST(RemoteConfiguration, TheSessionsOwnOpenIsNoneOfTheClients) {
    TServerWorld World;
    TTestClient Client(World.Port);
    ASSERT_EQ(Client.Connect().Code, 0);
    ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
    const int32_t Opened = Client.OpenDatabase("Configuration");
    ASSERT_GT(Opened, 0);
    EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Opened), 0);
    // Closed once as opened once: the handle is the session's own now.
    EXPECT_EQ(Client.HandleRequest<fcCloseDatabase>(Opened), 1103);
    EXPECT_EQ(Client.HandleRequest<fcRollbackTransaction>(Opened), 1103);
    // The session still reads its configuration: it opens another database.
    EXPECT_GT(Client.OpenDatabase("Db"), 0);
}

}  // namespace
}  // namespace remoteconfiguration_test
}  // namespace dbengine
