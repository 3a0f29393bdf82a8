// A session that ends with a cursor still open on a statement executed
// again: every way a server session closes (logout, Close Database, REMOVE
// and DISCONNECT SERVER SESSION, the dead-session check, the server's stop)
// closes the cursors before the statements' results go, and the server
// serves the next session.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace serversessionclose_test {
namespace {

using server_test::TAnswer;
using server_test::TServerWorld;
using server_test::TTestClient;

// Executes the prepared statement Handle; its result cursor's handle, or
// the failure's code negated.
int32_t ExecuteWithCursor(TTestClient& Client, int32_t Handle, TBVXParamValues& Params,
                          testing::TMemoryCursor& Result) {
    TBVXExecuteStatementCall Execute;
    Execute.Statement = Handle;
    Execute.Params = &Params;
    Execute.OutParams = &Params;
    Execute.Result.AttachCursor(Result);
    const TAnswer A = Client.Call(Execute);
    return A.Code == 0 ? Execute.Result.Handle : -A.Code;
}

int32_t FirstRow(TTestClient& Client, int32_t Cursor) {
    TBVXFirstRowCall First;
    First.Cursor = Cursor;
    First.RowsPerFetch = 10;
    return Client.Call(First).Code;
}

// Logout: the session goes, and the server ends the connection without a
// reply.
void Logout(TTestClient& Client) {
    TBVXLogoutFromSessionCall Call;
    Client.SendCall(Call);
    EXPECT_TRUE(Client.ClosedByServer());
}

// Whether the session ID has lost its connection (it stays as a dead one).
bool Detached(TBVXServerEngineManager& Engine, int32_t ID) {
    TBVXServerSessionManager* Session = Engine.FindServerSession(ID, true);
    if (!Session) return false;
    const bool Dead = !Session->IsAttached();
    Engine.UnlockSession(Session);
    return Dead;
}

// A client whose statement over one row was executed, read, and executed
// again while its first cursor is still open.
struct TReExecuted {
    std::unique_ptr<TTestClient> Client;
    int32_t Db = 0;
    int32_t First = 0;
    int32_t Second = 0;
    TBVXParamValues Params;
    testing::TMemoryCursor FirstResult{"first"};
    testing::TMemoryCursor SecondResult{"second"};

    explicit TReExecuted(TServerWorld& World) : Client(World.Client()) {
        Db = Client->OpenDatabase("Db");
        EXPECT_GT(Db, 0);
        TBVXPrepareStatementCall Prepare;
        Prepare.Database = Db;
        Prepare.Text = "SELECT * FROM Items";
        Prepare.Params = &Params;
        EXPECT_EQ(Client->Call(Prepare).Code, 0);
        First = ExecuteWithCursor(*Client, Prepare.Handle, Params, FirstResult);
        EXPECT_GT(First, 0);
        EXPECT_EQ(FirstRow(*Client, First), 0);
        Second = ExecuteWithCursor(*Client, Prepare.Handle, Params, SecondResult);
        EXPECT_GT(Second, 0);
        EXPECT_NE(Second, First);
    }
};

// The rows of Items read by a new client, which shows the server still
// serves sessions and the session that went left the table whole.
int64_t RowsSeenByANewClient(int32_t Port) {
    TTestClient Next(Port);
    if (Next.Connect().Code != 0 || Next.LoginAsAdministrator().Code != 0) return -1;
    const int32_t Db = Next.OpenDatabase("Db");
    if (Db <= 0) return -1;
    TBVXParamValues Params;
    TBVXPrepareStatementCall Prepare;
    Prepare.Database = Db;
    Prepare.Text = "SELECT * FROM Items";
    Prepare.Params = &Params;
    if (Next.Call(Prepare).Code != 0) return -1;
    testing::TMemoryCursor Result("result");
    TBVXExecuteStatementCall Execute;
    Execute.Statement = Prepare.Handle;
    Execute.Params = &Params;
    Execute.OutParams = &Params;
    Execute.Result.AttachCursor(Result);
    if (Next.Call(Execute).Code != 0) return -1;
    return Execute.Result.State.RowCount;
}

// The one row of Items, inserted by a client of its own.
void InsertOneRow(TServerWorld& World) {
    std::unique_ptr<TTestClient> Client = World.Client();
    const int32_t Db = Client->OpenDatabase("Db");
    ASSERT_GT(Db, 0);
    TBVXParamValues Params;
    TBVXPrepareStatementCall Prepare;
    Prepare.Database = Db;
    Prepare.Text = "INSERT INTO Items (ID) VALUES (1)";
    Prepare.Params = &Params;
    ASSERT_EQ(Client->Call(Prepare).Code, 0);
    testing::TMemoryCursor Result("result");
    EXPECT_EQ(ExecuteWithCursor(*Client, Prepare.Handle, Params, Result), 0);
    Logout(*Client);
}

// How the session ends (a stopped server is started again by the case).
struct TClosingPath {
    const char* What;
    std::function<void(TServerWorld&, TReExecuted&)> Close;
};

const TClosingPath kClosingPaths[] = {
    {"logout", [](TServerWorld&, TReExecuted& S) { Logout(*S.Client); }},
    {"Close Database",
     [](TServerWorld&, TReExecuted& S) {
         EXPECT_EQ(S.Client->HandleRequest<fcCloseDatabase>(S.Db), 0);
         // The session itself goes on.
         EXPECT_GT(S.Client->OpenDatabase("Db"), 0);
     }},
    {"dropped, then REMOVE SERVER SESSION",
     [](TServerWorld& World, TReExecuted& S) {
         const int32_t ID = S.Client->SessionID;
         S.Client->Close();
         ASSERT_TRUE(net_test::Eventually([&] { return Detached(*World.Engine, ID); }));
         EXPECT_TRUE(World.Engine->RemoveSession(ID));
     }},
    {"DISCONNECT SERVER SESSION, then REMOVE SERVER SESSION",
     [](TServerWorld& World, TReExecuted& S) {
         const int32_t ID = S.Client->SessionID;
         EXPECT_TRUE(World.Engine->DisconnectSession(ID));
         EXPECT_TRUE(S.Client->ClosedByServer());
         ASSERT_TRUE(net_test::Eventually([&] { return Detached(*World.Engine, ID); }));
         EXPECT_TRUE(World.Engine->RemoveSession(ID));
     }},
    {"dropped, then expired at the dead-session check",
     [](TServerWorld& World, TReExecuted& S) {
         const int32_t ID = S.Client->SessionID;
         S.Client->Close();
         ASSERT_TRUE(net_test::Eventually([&] { return Detached(*World.Engine, ID); }));
         // Connected an hour ago, expiring after a second.
         TBVXServerSessionManager* Session = World.Engine->FindServerSession(ID, true);
         ASSERT_NE(Session, nullptr);
         Session->ConnectTime -= 3600 * 1000;
         World.Engine->UnlockSession(Session);
         World.Engine->ServerDeadSessionExpiration = 1;
         World.Engine->CheckDeadSessions();
         EXPECT_EQ(World.Engine->FindServerSession(ID, false), nullptr);
     }},
    {"the server stops with the session dead",
     [](TServerWorld& World, TReExecuted& S) {
         const int32_t ID = S.Client->SessionID;
         S.Client->Close();
         ASSERT_TRUE(net_test::Eventually([&] { return Detached(*World.Engine, ID); }));
         World.Engine->Stop();
         World.Engine->Start();
         World.Port = World.Engine->GetListeningPort();
     }},
    {"the server stops with the session connected",
     [](TServerWorld& World, TReExecuted&) {
         World.Engine->Stop();
         World.Engine->Start();
         World.Port = World.Engine->GetListeningPort();
     }},
};

TEST(ServerSessionClose, EachClosingPathClosesTheCursorsOfAStatementExecutedAgain) {
    for (const TClosingPath& Path : kClosingPaths) {
        SCOPED_TRACE(Path.What);
        TServerWorld World;
        InsertOneRow(World);
        {
            TReExecuted Session(World);
            Path.Close(World, Session);
        }
        EXPECT_EQ(RowsSeenByANewClient(World.Port), 1);
    }
}

// The earlier cursor of a statement executed again still answers (or is
// refused), and each cursor is freed on its own.
TEST(ServerSessionClose, TheEarlierCursorOfAStatementExecutedAgainServesUntilFreed) {
    TServerWorld World;
    InsertOneRow(World);
    TReExecuted S(World);
    EXPECT_EQ(FirstRow(*S.Client, S.Second), 0);
    const int32_t Again = FirstRow(*S.Client, S.First);
    EXPECT_TRUE(Again == 0 || Again == 1103) << Again;
    EXPECT_EQ(S.Client->HandleRequest<fcFreeCursor>(S.First), Again == 0 ? 0 : 1103);
    EXPECT_EQ(S.Client->HandleRequest<fcFreeCursor>(S.Second), 0);
    Logout(*S.Client);
    EXPECT_EQ(RowsSeenByANewClient(World.Port), 1);
}

}  // namespace
}  // namespace serversessionclose_test
}  // namespace dbengine
