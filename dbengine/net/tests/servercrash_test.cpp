// Nothing committed over the wire is lost: a server killed inside a
// client's transaction, and clients that drop their connection in the
// middle of a request or right after a commit.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/net/serverengine.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace servercrash_test {
namespace {

using server_test::TServerWorld;
using server_test::TTestClient;

// Rows First .. First + Count - 1 inserted on the server in the client's
// session through its database handle, as its statements would.
void InsertRows(TBVXServerEngineManager& Engine, int32_t SessionID, int32_t Handle, int32_t First,
                int32_t Count) {
    TBVXServerSessionManager* Session = Engine.FindServerSession(SessionID, true);
    if (!Session) throw std::runtime_error("no session");
    try {
        auto* Database = dynamic_cast<TBVXDatabaseManager*>(Session->Databases->GetObject(Handle));
        if (!Database) throw std::runtime_error("no database");
        for (int32_t i = First; i < First + Count; ++i) {
            std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(
                "INSERT INTO Items (ID) VALUES (" + std::to_string(i) + ")"));
            Statement->Execute();
        }
    } catch (...) {
        Engine.UnlockSession(Session);
        throw;
    }
    Engine.UnlockSession(Session);
}

// The rows of Items in the folder, read after the server has gone.
std::vector<int64_t> CountAndRange(const std::string& Folder) {
    testing::TSqlSession Reader(Folder);
    Reader.Use("Db");
    return Reader.Numbers("SELECT COUNT(*), MIN(ID), MAX(ID) FROM Items");
}

int64_t Begin(TTestClient& Client, int32_t Handle) {
    TBVXStartTransactionCall Start;
    Start.Database = Handle;
    return Client.Call(Start).Code;
}

int64_t Commit(TTestClient& Client, int32_t Handle) {
    TBVXCommitTransactionCall Commit;
    Commit.Database = Handle;
    return Client.Call(Commit).Code;
}

TEST(ServerCrash, AKilledServerKeepsEveryCommitAndNothingOfTheOpenTransaction) {
    testing::TNamedTempFolder Folder("bvxcrash");
    TServerWorld::Prepare(Folder.Path);
    testing::TProcessLink Link;
    Link.Fork([&]() -> int {
        TBVXServerEngineManager Engine;
        Engine.AfterConstruction();
        Engine.Settings->SetConfigPath(Folder.Path);
        Engine.ServerAddress = "127.0.0.1";
        Engine.ServerPort = 0;
        Engine.ServerAuthorizedAddresses = {"*"};
        Engine.Start();
        Link.Send(Engine.GetListeningPort());
        for (;;) {
            const int64_t Session = Link.Next();
            if (Session < 0) return 0;
            const int64_t Handle = Link.Next();
            const int64_t First = Link.Next();
            const int64_t Count = Link.Next();
            InsertRows(Engine, static_cast<int32_t>(Session), static_cast<int32_t>(Handle),
                       static_cast<int32_t>(First), static_cast<int32_t>(Count));
            Link.Send(1);
        }
    });
    const int64_t Port = Link.Next();
    ASSERT_GT(Port, 0);
    {
        TTestClient Client(static_cast<int32_t>(Port));
        ASSERT_EQ(Client.Connect().Code, 0);
        ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
        const int32_t Handle = Client.OpenDatabase("Db");
        ASSERT_GT(Handle, 0);
        const auto Insert = [&](int64_t First, int64_t Count) {
            for (int64_t Value : {int64_t{Client.SessionID}, int64_t{Handle}, First, Count})
                Link.Send(Value);
            return Link.Next();
        };
        for (int32_t Round = 0; Round < 3; ++Round) {
            ASSERT_EQ(Begin(Client, Handle), 0);
            ASSERT_EQ(Insert(Round * 10, 10), 1);
            ASSERT_EQ(Commit(Client, Handle), 0);
        }
        ASSERT_EQ(Begin(Client, Handle), 0);
        ASSERT_EQ(Insert(100, 25), 1);
        kill(Link.Child, SIGKILL);
        const int Status = Link.Wait();
        EXPECT_TRUE(WIFSIGNALED(Status));
    }
    const std::vector<int64_t> Rows = CountAndRange(Folder.Path);
    EXPECT_EQ(Rows, (std::vector<int64_t>{30, 0, 29}));
}

// A connection that ends half-way through a commit request leaves the
// transaction open, and so rolled back when its session goes; one that ends
// right after sending a whole commit leaves the commit whole or absent,
// never in part.
TEST(ServerCrash, ADroppedConnectionLeavesACommitWholeOrAbsent) {
    testing::TNamedTempFolder Folder("bvxdrop");
    TServerWorld::Prepare(Folder.Path);
    struct Case {
        const char* What;
        int32_t BytesSent;  // of the commit message; 0: all of it
        bool MayCommit;
    };
    for (const Case& Each : {Case{"half a header", 20, false}, Case{"a header alone", 32, false},
                             Case{"the whole commit", 0, true}}) {
        SCOPED_TRACE(Each.What);
        {
            auto Engine = std::make_unique<TBVXServerEngineManager>();
            Engine->AfterConstruction();
            Engine->Settings->SetConfigPath(Folder.Path);
            Engine->ServerAddress = "127.0.0.1";
            Engine->ServerPort = 0;
            Engine->ServerAuthorizedAddresses = {"*"};
            Engine->Start();
            {
                TTestClient Client(Engine->GetListeningPort());
                ASSERT_EQ(Client.Connect().Code, 0);
                ASSERT_EQ(Client.LoginAsAdministrator().Code, 0);
                const int32_t Handle = Client.OpenDatabase("Db");
                ASSERT_GT(Handle, 0);
                ASSERT_EQ(Begin(Client, Handle), 0);
                InsertRows(*Engine, Client.SessionID, Handle, 1000, 40);
                TBVXCommitTransactionCall Call;
                Call.Database = Handle;
                Client.Comms->BeginMessage(TBVXCommitTransactionCall::Code);
                WriteRequest(*Client.Comms->SendMsg, Call, Client.Version);
                Client.Comms->FinishMessage();
                TBVXMemoryStream& Message = *Client.Comms->SendMsg;
                Message.SetPosition(0);
                Client.Socket->Send(Message, Each.BytesSent ? Each.BytesSent : Message.Size());
                Client.Close();
            }
            // The session stays as a dead one (it was logged in) until the
            // server stops and closes it.
            EXPECT_TRUE(net_test::Eventually([&] {
                TBVXEngineSessionManager* Found = nullptr;
                int32_t ID = 0;
                while (Engine->GetNextSession(ID, Found, false, 1, 0, 0))
                    if (auto* S = dynamic_cast<TBVXServerSessionManager*>(Found))
                        if (!S->IsAttached()) return true;
                return false;
            }));
            Engine->Stop();
        }
        const std::vector<int64_t> Rows = CountAndRange(Folder.Path);
        const int64_t Count = Rows.at(0);
        if (Each.MayCommit)
            EXPECT_TRUE(Count == 0 || Count == 40) << Count;
        else
            EXPECT_EQ(Count, 0);
        // The next case starts from an empty table.
        testing::TSqlSession Cleaner(Folder.Path);
        Cleaner.Use("Db");
        Cleaner.Run("DELETE FROM Items");
    }
}

}  // namespace
}  // namespace servercrash_test
}  // namespace dbengine
