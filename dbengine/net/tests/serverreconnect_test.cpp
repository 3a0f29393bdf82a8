// A server session stays with the client that logged in: a reconnect must
// prove the encryption password with a count not used before, so neither
// the values of a connect seen on the wire nor a recorded reconnect take the
// session over, while the real client comes back after every cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/relay_proxy.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace serverreconnect_test {
namespace {

using server_test::TAnswer;
using server_test::TServerWorld;
using server_test::TTestClient;

constexpr const char* kSitePassword = "the site's own password";

// Whether the server keeps session ID without a connection.
bool Detached(TServerWorld& World, int32_t ID) {
    TBVXServerSessionManager* S = World.Engine->FindServerSession(ID, true);
    if (!S) return false;
    const bool Dead = !S->IsAttached();
    World.Engine->UnlockSession(S);
    return Dead;
}

TEST(ServerTakeover, OnlyTheClientThatKnowsThePasswordComesBack) {
    TServerWorld World(nullptr, kSitePassword);
    auto Owner = std::make_unique<TTestClient>(World.Port, kSitePassword);
    ASSERT_EQ(Owner->Connect().Code, 0);
    ASSERT_EQ(Owner->LoginAsAdministrator().Code, 0);
    const int32_t ID = Owner->SessionID;
    const std::string Secret = Owner->Secret;
    const int32_t Database = Owner->OpenDatabase("Db");
    ASSERT_GT(Database, 0);
    const std::string Built = TTestClient(World.Port).Settings->EncryptionPassword();
    ASSERT_NE(Built, kSitePassword);

    // What a listener on the wire has: the connect's values in clear.
    struct Case {
        const char* What;
        std::function<TAnswer(TTestClient&)> Send;
    };
    const std::vector<Case> Refused = {
        {"the secret sent back as the connect reply gave it",
         [&](TTestClient& C) { return C.SendReconnect(ID, 1, Secret); }},
        {"a proof made with the built-in password",
         [&](TTestClient& C) {
             return C.SendReconnect(
                 ID, 1, MakeReconnectProof(C.Settings->EncryptionPasswordDigest(), Secret, ID, 1));
         }},
        {"no proof", [&](TTestClient& C) { return C.SendReconnect(ID, 1, ""); }},
    };
    const auto Intrude = [&](const Case& Each) {
        SCOPED_TRACE(Each.What);
        TTestClient Intruder(World.Port);
        const TAnswer Answer = Each.Send(Intruder);
        EXPECT_EQ(Answer.Code, 1107);
        EXPECT_TRUE(Intruder.ClosedByServer());
    };
    for (const Case& Each : Refused) Intrude(Each);
    // The owner's connection was not touched.
    TBVXGetServerNameCall Name;
    EXPECT_EQ(Owner->Call(Name).Code, 0);

    // A login under another password reads as garbage to the server.
    {
        TTestClient Guesser(World.Port, "a guess");
        ASSERT_EQ(Guesser.Connect().Code, 0);
        const TAnswer Answer = Guesser.LoginAsAdministrator();
        EXPECT_EQ(Answer.Code, 501);
    }

    // The connection is cut; the real client comes back and finds its
    // database open.
    Owner.reset();
    ASSERT_TRUE(net_test::Eventually([&] { return Detached(World, ID); }));
    TBVXReconnectSessionCall Recorded;
    {
        TTestClient Again(World.Port, kSitePassword);
        ASSERT_EQ(Again.Reconnect(ID, Secret).Code, 0);
        Recorded = Again.LastReconnect;
        TBVXStartTransactionCall Start;
        Start.Database = Database;
        EXPECT_EQ(Again.Call(Start).Code, 0);
        EXPECT_EQ(Again.HandleRequest<fcRollbackTransaction>(Database), 0);
    }
    ASSERT_TRUE(net_test::Eventually([&] { return Detached(World, ID); }));

    // That reconnect, recorded and sent again, or a proof of a count below
    // the last one taken, takes nothing.
    const std::vector<Case> Replayed = {
        {"the recorded reconnect sent again",
         [&](TTestClient& C) {
             return C.SendReconnect(ID, Recorded.ReconnectCount, Recorded.ReconnectProof);
         }},
        {"a true proof of an older count",
         [&](TTestClient& C) {
             const int32_t Older = Recorded.ReconnectCount - 1;
             TBVXDigest Key;
             Key.DigestText(kSitePassword);
             return C.SendReconnect(ID, Older, MakeReconnectProof(Key, Secret, ID, Older));
         }},
    };
    for (const Case& Each : Replayed) Intrude(Each);

    TTestClient Back(World.Port, kSitePassword);
    ASSERT_EQ(Back.Reconnect(ID, Secret).Code, 0);
    EXPECT_EQ(Back.HandleRequest<fcCloseDatabase>(Database), 0);
}

// The remote session itself, cut twice through a relay: each time it
// reconnects to the same server session with a new count, and what it had
// open stays usable.
TEST(ServerTakeover, TheRemoteSessionIsReattachedAfterEachCut) {
    TServerWorld World(nullptr, kSitePassword);
    net_test::TRelayProxy Relay(World.Port);
    std::unique_ptr<TBVXEngineManager> Client{TBVXEngineManager::ClassType().Create()};
    TBVXRemoteSessionManager S(Client.get(), false);
    S.RemotePort = Relay.Port;
    S.RemotePing = false;
    S.Settings->SetEncryptionPassword(kSitePassword);
    S.Open("tester:1", "Remote", "");
    S.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    const int32_t ID = S.ServerSessionID;
    TBVXDatabaseManager* Db = S.OpenDatabase("Db", LOCK_SHARED);
    for (int32_t Cut = 1; Cut <= 2; ++Cut) {
        SCOPED_TRACE(Cut);
        Relay.DropAll();
        ASSERT_TRUE(net_test::Eventually([&] { return S.Socket->PeerClosed(); }));
        Db->StartTransaction({}, -1);
        Db->Rollback();
        EXPECT_EQ(S.ServerSessionID, ID);
        EXPECT_EQ(S.ReconnectCount, Cut);
        EXPECT_EQ(Relay.Accepted(), Cut + 1);
    }
    EXPECT_EQ(World.ServerSessions(), 1);
    S.CloseDatabase(Db);
    S.Logout();
    S.Close();
}

}  // namespace
}  // namespace serverreconnect_test
}  // namespace dbengine
