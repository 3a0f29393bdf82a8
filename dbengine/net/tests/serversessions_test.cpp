// Server sessions: refusals of connections, sessions that outlive their
// connection and are taken up again by a reconnect with their secret, dead
// sessions, the administrative statements on other sessions, the session
// events of the engine component and the ServerSessions tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "dbengine/access/engine.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/tests/server_test_client.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine {
namespace serversessions_test {
namespace {

using server_test::TAnswer;
using server_test::TServerWorld;
using server_test::TTestClient;

TEST(ServerRefusals, EncryptedOnlyRefusesAClearClientIn1105) {
    TServerWorld World([](TBVXServerEngineManager& E) { E.ServerEncryptedOnly = true; });
    {
        TTestClient Clear(World.Port);
        const TAnswer Answer = Clear.Connect(false);
        EXPECT_EQ(Answer.Code, 1105);
        EXPECT_EQ(Answer.Failure.Message, "An encrypted connection is required");
        EXPECT_TRUE(Clear.ClosedByServer());
    }
    TTestClient Encrypted(World.Port);
    ASSERT_EQ(Encrypted.Connect(true).Code, 0);
    EXPECT_EQ(Encrypted.LoginAsAdministrator().Code, 0);
    EXPECT_TRUE(net_test::Eventually([&] { return World.ServerSessions() == 1; }));
}

TEST(ServerRefusals, AddressMasksAllowAndBlock) {
    TBVXServerEngineManager Engine;
    Engine.ServerAuthorizedAddresses = {"192.168.*"};
    Engine.ServerBlockedAddresses = {"192.168.1.5"};
    struct Case {
        const char* Address;
        bool Allowed;
    };
    for (const Case& Each : {Case{"192.168.1.4", true}, Case{"192.168.1.5", false},
                             Case{"10.0.0.1", false}, Case{"192.168.200.17", true}}) {
        SCOPED_TRACE(Each.Address);
        EXPECT_EQ(Engine.IsAddressAllowed(Each.Address), Each.Allowed);
    }
    // An empty authorized list allows nothing.
    Engine.ServerAuthorizedAddresses.clear();
    EXPECT_FALSE(Engine.IsAddressAllowed("192.168.1.4"));
}

TEST(ServerRefusals, ABlockedAddressGets1104AndIsClosed) {
    TServerWorld World(
        [](TBVXServerEngineManager& E) { E.ServerBlockedAddresses = {"127.0.0.1"}; });
    TTestClient Client(World.Port);
    const TAnswer Answer = Client.Connect();
    EXPECT_EQ(Answer.Code, 1104);
    EXPECT_EQ(Answer.Failure.Message, "The IP address 127.0.0.1 is blocked");
    EXPECT_TRUE(Client.ClosedByServer());
    EXPECT_EQ(World.ServerSessions(), 0);
}

// A logged-in client whose connection breaks reconnects to its session,
// whose database handle is still open; a session never logged in goes at
// once.
TEST(ServerReconnect, ASessionOutlivesItsConnectionAndIsTakenUpAgain) {
    TServerWorld World;
    int32_t ID = 0;
    std::string Secret;
    int32_t Database = 0;
    {
        std::unique_ptr<TTestClient> Client = World.Client();
        ID = Client->SessionID;
        Secret = Client->Secret;
        Database = Client->OpenDatabase("Db");
        ASSERT_GT(Database, 0);
    }
    ASSERT_TRUE(net_test::Eventually([&] {
        TBVXServerSessionManager* S = World.Engine->FindServerSession(ID, true);
        if (!S) return false;
        const bool Dead = !S->IsAttached();
        World.Engine->UnlockSession(S);
        return Dead;
    }));
    TTestClient Again(World.Port);
    ASSERT_EQ(Again.Reconnect(ID, Secret).Code, 0);
    TBVXStartTransactionCall Start;
    Start.Database = Database;
    EXPECT_EQ(Again.Call(Start).Code, 0);
    EXPECT_EQ(Again.HandleRequest<fcRollbackTransaction>(Database), 0);
    EXPECT_EQ(Again.HandleRequest<fcCloseDatabase>(Database), 0);

    {
        TTestClient Passing(World.Port);
        ASSERT_EQ(Passing.Connect().Code, 0);
    }
    EXPECT_TRUE(net_test::Eventually([&] { return World.ServerSessions() == 1; }));
}

// A reconnect must match the client and end with the session's secret;
// anything else gets 1107 and is closed, and the session's own live
// connection is left alone.
TEST(ServerReconnect, ForeignReconnectsAre1107AndLeaveTheSessionAlone) {
    TServerWorld World;
    std::unique_ptr<TTestClient> Owner = World.Client();
    const int32_t ID = Owner->SessionID;
    const std::string Secret = Owner->Secret;
    std::string Wrong = Secret;
    Wrong[5] = static_cast<char>(Wrong[5] ^ 1);
    struct Case {
        const char* What;
        int32_t ID;
        std::string Secret;
        std::string SessionName;
        int32_t ThreadID;
        std::string ClientID;
    };
    const std::vector<Case> Cases = {
        {"another thread", ID, Secret, "Tests", 78, "tester:1"},
        {"another session name", ID, Secret, "Other", 77, "tester:1"},
        {"another client", ID, Secret, "Tests", 77, "intruder:9"},
        {"a wrong secret", ID, Wrong, "Tests", 77, "tester:1"},
        {"no secret", ID, "", "Tests", 77, "tester:1"},
        {"a session that is not there", ID + 50, Secret, "Tests", 77, "tester:1"},
        {"session 0", 0, Secret, "Tests", 77, "tester:1"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.What);
        TTestClient Intruder(World.Port);
        const TAnswer Answer = Intruder.Reconnect(Each.ID, Each.Secret, Each.SessionName,
                                                  Each.ThreadID, Each.ClientID);
        EXPECT_EQ(Answer.Code, 1107);
        EXPECT_EQ(Answer.Failure.Message, "The session ID " + std::to_string(Each.ID) +
                                              " is no longer present on the server");
        EXPECT_TRUE(Intruder.ClosedByServer());
        // The owner's connection still serves it.
        TBVXGetServerNameCall Name;
        EXPECT_EQ(Owner->Call(Name).Code, 0);
    }
    // The session's secret taken from the owner moves the session.
    TTestClient Heir(World.Port);
    ASSERT_EQ(Heir.Reconnect(ID, Secret).Code, 0);
    EXPECT_GT(Heir.OpenDatabase("Db"), 0);
    // The old connection forgot its session: its requests find none, and its
    // end leaves the session with the new connection.
    EXPECT_EQ(Owner->OpenDatabase("Db"), -1103);
    Owner.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TBVXServerSessionManager* Session = World.Engine->FindServerSession(ID, true);
    ASSERT_NE(Session, nullptr);
    EXPECT_TRUE(Session->IsAttached());
    World.Engine->UnlockSession(Session);
    TBVXGetServerNameCall Name;
    EXPECT_EQ(Heir.Call(Name).Code, 0);
}

// With at most one dead session, one check removes the second and the
// third and keeps the lowest, until it expires. (The limit is lowered once
// all three are dead: a session beyond it goes as it loses its connection.)
TEST(ServerDeadSessions, TheCheckKeepsTheLowestWithinTheLimit) {
    TServerWorld World([](TBVXServerEngineManager& E) {
        E.ServerMaxDeadSessions = 3;
        E.ServerDeadSessionExpiration = 0;
    });
    std::vector<int32_t> IDs;
    for (int i = 0; i < 3; ++i) IDs.push_back(World.Client()->SessionID);
    ASSERT_TRUE(net_test::Eventually([&] {
        return std::all_of(IDs.begin(), IDs.end(), [&](int32_t ID) {
            TBVXServerSessionManager* S = World.Engine->FindServerSession(ID, true);
            if (!S) return false;
            const bool Dead = !S->IsAttached();
            World.Engine->UnlockSession(S);
            return Dead;
        });
    }));
    EXPECT_EQ(World.ServerSessions(), 3);
    World.Engine->ServerMaxDeadSessions = 1;
    World.Engine->CheckDeadSessions();
    EXPECT_EQ(World.ServerSessions(), 1);
    TBVXServerSessionManager* Kept =
        World.Engine->FindServerSession(*std::min_element(IDs.begin(), IDs.end()), false);
    EXPECT_NE(Kept, nullptr);
    // Expired: it goes too.
    World.Engine->ServerDeadSessionExpiration = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    World.Engine->CheckDeadSessions();
    EXPECT_EQ(World.ServerSessions(), 0);
}

// Beyond the kept number a session goes as it loses its connection, rolled
// back and logged out; those with lower IDs stay until the check.
TEST(ServerDeadSessions, ASessionBeyondTheLimitGoesWithItsConnection) {
    TServerWorld World([](TBVXServerEngineManager& E) {
        E.ServerMaxDeadSessions = 2;
        E.ServerDeadSessionExpiration = 0;
    });
    std::vector<int32_t> IDs;
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<TTestClient> Client = World.Client();
        IDs.push_back(Client->SessionID);
        Client.reset();
        // Each is dead, or gone, before the next one comes.
        ASSERT_TRUE(net_test::Eventually([&] {
            TBVXServerSessionManager* S = World.Engine->FindServerSession(IDs.back(), true);
            if (!S) return true;
            const bool Dead = !S->IsAttached();
            World.Engine->UnlockSession(S);
            return Dead;
        }));
    }
    EXPECT_EQ(World.ServerSessions(), 2);
    for (size_t i = 0; i < IDs.size(); ++i)
        EXPECT_EQ(World.Engine->FindServerSession(IDs[i], false) != nullptr, i < 2) << i;
}

// DISCONNECT SERVER SESSION and REMOVE SERVER SESSION run in one client's
// session against another's.
TEST(ServerStatements, DisconnectAndRemoveActOnOtherSessions) {
    TServerWorld World;
    std::unique_ptr<TTestClient> Admin = World.Client();
    std::unique_ptr<TTestClient> Other = World.Client();
    const int32_t OtherID = Other->SessionID;
    TBVXServerSessionManager* Session = World.Engine->FindServerSession(Admin->SessionID, true);
    ASSERT_NE(Session, nullptr);
    const auto Code = [&](const std::function<void()>& Body) {
        try {
            Body();
        } catch (const EBVXException& Error) {
            return Error.ErrorCode;
        }
        return 0;
    };
    EXPECT_EQ(Code([&] { Session->DisconnectSession(Admin->SessionID); }), 1108);
    EXPECT_EQ(Code([&] { Session->RemoveSession(Admin->SessionID); }), 1108);
    EXPECT_EQ(Code([&] { Session->DisconnectSession(OtherID + 100); }), 1107);
    EXPECT_EQ(Code([&] { Session->RemoveSession(OtherID + 100); }), 1107);
    // RESET SERVER SESSION STATISTICS names the session whose statistics go:
    // its own, another one, or none there.
    EXPECT_EQ(Code([&] { Session->ResetSessionStatistics(Admin->SessionID); }), 0);
    EXPECT_EQ(Code([&] { Session->ResetSessionStatistics(OtherID); }), 0);
    EXPECT_EQ(Code([&] { Session->ResetSessionStatistics(OtherID + 100); }), 1107);
    // The statement: the other client's connection goes, its session stays
    // (logged in) as a dead session.
    TBVXLocalDatabaseManager* Config = Session->ConfigurationDatabase;
    std::unique_ptr<TBVXStatementManager> Statement(
        Config->PrepareStatement("DISCONNECT SERVER SESSION " + std::to_string(OtherID)));
    EXPECT_NO_THROW(Statement->Execute());
    World.Engine->UnlockSession(Session);
    EXPECT_TRUE(Other->ClosedByServer());
    EXPECT_EQ(World.ServerSessions(), 2);

    Session = World.Engine->FindServerSession(Admin->SessionID, true);
    ASSERT_NE(Session, nullptr);
    EXPECT_EQ(Code([&] { Session->RemoveSession(OtherID); }), 0);
    World.Engine->UnlockSession(Session);
    EXPECT_EQ(World.ServerSessions(), 1);
    // Its client cannot come back.
    TTestClient Back(World.Port);
    EXPECT_EQ(Back.Reconnect(OtherID, Other->Secret).Code, 1107);
}

// The ServerSessions tables of a session on the server's engine list the
// clients' sessions to an administrator.
TEST(ServerTables, ServerSessionsListsTheClientsSessions) {
    TServerWorld World;
    std::unique_ptr<TTestClient> First = World.Client();
    std::unique_ptr<TTestClient> Second = World.Client();
    const int32_t Database = Second->OpenDatabase("Db");
    ASSERT_GT(Database, 0);
    TBVXServerSessionManager* Session = World.Engine->FindServerSession(First->SessionID, true);
    ASSERT_NE(Session, nullptr);
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::vector<std::string>> Locks;
    {
        std::unique_ptr<TBVXStatementManager> Statement(
            Session->ConfigurationDatabase->PrepareStatement(
                "SELECT ID, Name, Connected, IPAddress, User, Process FROM ServerSessions ORDER BY "
                "ID"));
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        Rows = testing::TQueryWorld::Rows(*Cursor);
    }
    {
        std::unique_ptr<TBVXStatementManager> Statement(
            Session->ConfigurationDatabase->PrepareStatement(
                "SELECT SessionID, DatabaseName, LockType FROM ServerSessionLocks"));
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        ASSERT_NE(Cursor, nullptr);
        Locks = testing::TQueryWorld::Rows(*Cursor);
    }
    World.Engine->UnlockSession(Session);
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0][0], std::to_string(First->SessionID));
    EXPECT_EQ(Rows[1][0], std::to_string(Second->SessionID));
    for (const auto& Row : Rows) {
        EXPECT_EQ(Row[1], "Tests");
        EXPECT_EQ(Row[3], "127.0.0.1");
        EXPECT_EQ(Row[4], "Administrator");
        EXPECT_EQ(Row[5], "tester:1");
    }
    const bool SecondHoldsDb = std::any_of(Locks.begin(), Locks.end(), [&](const auto& Row) {
        return Row[0] == std::to_string(Second->SessionID) && Row[1] == "Db" && Row[2] == "Shared";
    });
    EXPECT_TRUE(SecondHoldsDb);
}

// The engine component with the server type: the server settings reach the
// engine manager at start, and the session events reach its handler.
TEST(ServerComponent, TheServerEngineReportsTheLifeOfASession) {
    testing::TNamedTempFolder Folder("bvxcomponent");
    TServerWorld::Prepare(Folder.Path);
    TBVXEngineInstance Instance;
    Instance.SetEngineType(TBVXEngineType::etServer);
    Instance.SetConfigPath(Folder.Path);
    Instance.SetServerAddress("127.0.0.1");
    Instance.SetServerPort(0);
    Instance.SetServerName("Tested");
    std::mutex Lock;
    std::vector<TBVXServerSessionEventType> Events;
    std::vector<std::string> Users;
    Instance.OnServerSessionEvent.Event = [&](TBVXEngine*, TBVXServerSessionEventType Kind,
                                              const TBVXServerSession& Session,
                                              platform::TObject*&) {
        std::lock_guard<std::mutex> Guard(Lock);
        Events.push_back(Kind);
        Users.push_back(Session.User);
    };
    Instance.SetActive(true);
    auto* Server = dynamic_cast<TBVXServerEngineManager*>(Instance.EngineManager.get());
    ASSERT_NE(Server, nullptr);
    EXPECT_EQ(Server->ServerName, "Tested");
    EXPECT_THROW(Instance.SetEngineType(TBVXEngineType::etClient), std::exception);
    const int32_t Port = Server->GetListeningPort();
    int32_t ID = 0;
    std::string Secret;
    {
        TTestClient Client(Port);
        ASSERT_EQ(Client.Connect().Code, 0);
        ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
        ID = Client.SessionID;
        Secret = Client.Secret;
    }
    const auto Count = [&] {
        std::lock_guard<std::mutex> Guard(Lock);
        return Events.size();
    };
    ASSERT_TRUE(net_test::Eventually([&] { return Count() == 4; }));
    {
        TTestClient Client(Port);
        ASSERT_EQ(Client.Reconnect(ID, Secret).Code, 0);
        Client.Send(fcLogoutFromSession, nullptr);
        EXPECT_TRUE(Client.ClosedByServer());
    }
    ASSERT_TRUE(net_test::Eventually([&] { return Count() == 8; }));
    Instance.SetActive(false);
    using K = TBVXServerSessionEventType;
    const std::vector<K> Expected = {K::seOpen,    K::seConnect, K::seLogin,      K::seDisconnect,
                                     K::seConnect, K::seLogout,  K::seDisconnect, K::seClose};
    EXPECT_EQ(Events, Expected);
    EXPECT_EQ(Users[2], "Administrator");
    Instance.SetEngineType(TBVXEngineType::etClient);
    EXPECT_EQ(dynamic_cast<TBVXServerEngineManager*>(Instance.EngineManager.get()), nullptr);
}

// Hundreds of connections opened and dropped, half of them after their
// handshake, leave no session, thread or descriptor behind.
TEST(ServerResources, DroppedConnectionsLeaveNothingBehind) {
    TServerWorld World([](TBVXServerEngineManager& E) { E.ServerThreadCacheSize = 4; });
    { TTestClient Warm(World.Port); }
    const int32_t Threads = net_test::SettledThreads();
    const int32_t Descriptors = net_test::OpenDescriptors();
    for (int i = 0; i < 300; ++i) {
        TTestClient Client(World.Port);
        if (i % 2 == 0) {
            ASSERT_EQ(Client.Connect().Code, 0);
        }
        if (i % 3 == 0) Client.Send(fcPingServer, nullptr);
    }
    EXPECT_TRUE(net_test::Eventually([&] { return World.ServerSessions() == 0; }));
    EXPECT_TRUE(net_test::Eventually([&] { return net_test::OpenDescriptors() <= Descriptors; }));
    EXPECT_LE(net_test::SettledThreads(), Threads + 4);
}

}  // namespace
}  // namespace serversessions_test
}  // namespace dbengine
