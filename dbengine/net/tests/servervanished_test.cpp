// A client that vanishes in the middle of a transaction: its session stays
// as a dead session holding the transaction's locks. Another session's
// writes to the table are refused with 300 once their waiting is over, never
// kept waiting for good; REMOVE SERVER SESSION frees the locks at once, and
// so does the dead-session check once the session has expired.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace servervanished_test {
namespace {

using server_test::TServerRequests;
using server_test::TServerWorld;
using server_test::TTestClient;

constexpr const char* kCannotLock =
    "Cannot lock the table Accounts in the schema Default for transaction access";

// The accounts and a victim that has started a transaction, moved money to
// account 1 and vanished without a word, its connection cut.
class TVanishedClient {
  public:
    explicit TVanishedClient(TServerWorld& World) : World(World) {
        Admin = World.Client();
        AdminDb = Admin->OpenDatabase("Db");
        Run(*Admin, AdminDb,
            "CREATE TABLE Accounts (Id INTEGER NOT NULL PRIMARY KEY, Bal INTEGER)");
        Run(*Admin, AdminDb, "INSERT INTO Accounts (Id, Bal) VALUES (1, 100), (2, 200)");
        std::unique_ptr<TTestClient> Victim = World.Client();
        VictimID = Victim->SessionID;
        const int32_t Db = Victim->OpenDatabase("Db");
        TBVXStartTransactionCall Start;
        Start.Database = Db;
        if (Victim->Call(Start).Code != 0) throw std::runtime_error("no transaction");
        Run(*Victim, Db, "UPDATE Accounts SET Bal = Bal + 1000000 WHERE Id = 1");
        Victim->Close();
        if (!net_test::Eventually([&] { return Dead(); }))
            throw std::runtime_error("the session kept its connection");
    }

    // The victim's session is there without a connection.
    bool Dead() {
        TBVXServerSessionManager* S = World.Engine->FindServerSession(VictimID, true);
        if (!S) return false;
        const bool Detached = !S->IsAttached();
        World.Engine->UnlockSession(S);
        return Detached;
    }

    bool Gone() { return World.Engine->FindServerSession(VictimID, false) == nullptr; }

    // A writer's transaction with a time-out in milliseconds: its reply.
    server_test::TAnswer StartWithTimeout(TTestClient& Writer, int32_t Db, int32_t Timeout) {
        TBVXStartTransactionCall Start;
        Start.Database = Db;
        Start.Tables = {"Accounts"};
        Start.Option = Timeout;
        return Writer.Call(Start);
    }

    int64_t Balance(int32_t Id) {
        testing::TSqlSession Reader(World.Folder.Path);
        Reader.Use("Db");
        return Reader.Number("SELECT Bal FROM Accounts WHERE Id = " + std::to_string(Id));
    }

    static void Run(TTestClient& On, int32_t Db, const std::string& Sql) {
        if (TServerRequests::Exec(On, Db, Sql) < 0) throw std::runtime_error(Sql);
    }

    TServerWorld& World;
    std::unique_ptr<TTestClient> Admin;
    int32_t AdminDb = 0;
    int32_t VictimID = 0;
};

// The time-out form: a writer's transaction that cannot have the table is
// refused once its time-out has passed, and the victim's change never shows.
TEST(VanishedClient, AWritersTransactionIsRefusedAfterItsTimeout) {
    TServerWorld World;
    TVanishedClient Scene(World);
    std::unique_ptr<TTestClient> Writer = World.Client();
    const int32_t Db = Writer->OpenDatabase("Db");
    const server_test::TAnswer Answer = Scene.StartWithTimeout(*Writer, Db, 2000);
    EXPECT_EQ(Answer.Code, 300);
    EXPECT_EQ(Answer.Failure.Message, kCannotLock);
    // The writer's session goes on: it reads, and the dead session is still
    // there with its transaction.
    EXPECT_EQ(TServerRequests::Exec(*Writer, Db, "SELECT * FROM Accounts WHERE Id = 2"), 1);
    EXPECT_TRUE(Scene.Dead());
}

// Each way the dead session goes frees its locks: the writer succeeds
// right after, and the victim's change was rolled back.
TEST(VanishedClient, TheLocksAreFreedWhenTheSessionGoes) {
    struct Case {
        const char* What;
        std::function<void(TBVXServerEngineManager&)> Configure;
        std::function<void(TVanishedClient&)> Free;
    };
    const Case Cases[] = {
        {"REMOVE SERVER SESSION", nullptr,
         [](TVanishedClient& Scene) {
             TVanishedClient::Run(*Scene.Admin, Scene.AdminDb,
                                  "REMOVE SERVER SESSION " + std::to_string(Scene.VictimID));
             EXPECT_TRUE(Scene.Gone());
         }},
        {"the dead-session check after a short expiration",
         [](TBVXServerEngineManager& E) {
             E.ServerDeadSessionInterval = 1;
             E.ServerDeadSessionExpiration = 1;
         },
         [](TVanishedClient& Scene) {
             // The check runs on its timer; the session goes once it has
             // expired.
             for (int i = 0; i < 600 && !Scene.Gone(); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
             EXPECT_TRUE(Scene.Gone());
         }},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.What);
        TServerWorld World(Each.Configure);
        TVanishedClient Scene(World);
        Each.Free(Scene);
        std::unique_ptr<TTestClient> Writer = World.Client();
        const int32_t Db = Writer->OpenDatabase("Db");
        EXPECT_EQ(Scene.StartWithTimeout(*Writer, Db, 2000).Code, 0);
        EXPECT_EQ(
            TServerRequests::Exec(*Writer, Db, "UPDATE Accounts SET Bal = Bal + 1 WHERE Id = 1"),
            1);
        EXPECT_EQ(Writer->HandleRequest<fcCommitTransaction>(Db), 0);
        EXPECT_EQ(
            TServerRequests::Exec(*Writer, Db, "UPDATE Accounts SET Bal = Bal + 1 WHERE Id = 2"),
            1);
        EXPECT_EQ(Scene.Balance(1), 101);
        EXPECT_EQ(Scene.Balance(2), 201);
    }
}

// The retry form, out of make test (scripts/server-soak sets
// BVX_SOAK): a plain UPDATE outside a transaction retries its lock for about
// 105 s, then is refused with 300; it never waits for good.
TEST(VanishedClient, APlainUpdateIsRefusedAfterTheLockRetries) {
    if (!std::getenv("BVX_SOAK")) GTEST_SKIP() << "a soak case: scripts/server-soak runs it";
    TServerWorld World;
    TVanishedClient Scene(World);
    std::unique_ptr<TTestClient> Writer = World.Client();
    // The answer comes after the retries: the client waits long enough.
    Writer->Comms->Timeout = 300;
    const int32_t Db = Writer->OpenDatabase("Db");
    for (const char* Sql :
         {"UPDATE Accounts SET Bal = 0 WHERE Id = 2", "UPDATE Accounts SET Bal = 0 WHERE Id = 1"}) {
        SCOPED_TRACE(Sql);
        EXPECT_EQ(TServerRequests::Exec(*Writer, Db, Sql), -300);
    }
    EXPECT_TRUE(Scene.Dead());
}

}  // namespace
}  // namespace servervanished_test
}  // namespace dbengine
