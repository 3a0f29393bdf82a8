// The server under a load of transfers between accounts: many clients,
// each with its own session and its tables closed between statements, run
// transactions and reads at once. Every commit shows whole in the tables
// afterwards, the server answers new connections throughout and stops.
// BVX_LOAD_CLIENTS, BVX_LOAD_OPERATIONS and BVX_LOAD_SECONDS make the load
// larger (scripts/server-load); the default is small.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace serverload_test {
namespace {

using server_test::TAnswer;
using server_test::TServerWorld;
using server_test::TTestClient;

constexpr int32_t kAccounts = 10;
constexpr int32_t kCounters = 4;
constexpr int64_t kOpeningBalance = 1000;

int32_t Setting(const char* Name, int32_t Default) {
    const char* Value = std::getenv(Name);
    return Value && *Value ? std::atoi(Value) : Default;
}

// One committed transfer: client W's I-th move of Amount from Source to
// Target, counted under Counter.
struct TMove {
    int32_t W = 0;
    int32_t I = 0;
    int32_t Counter = 0;
    int32_t Source = 0;
    int32_t Target = 0;
    int32_t Amount = 0;
};

// A client of the load: a session of its own, each statement prepared,
// executed, its cursor read and freed, then freed.
class TLoadClient {
  public:
    // KeepTablesOpen: the session keeps its tables' files open (parked)
    // between statements.
    TLoadClient(TBVXServerEngineManager& Engine, int32_t W, bool KeepTablesOpen)
        : W(W), Random(static_cast<uint32_t>(W) * 7919u + 1u) {
        Client = std::make_unique<TTestClient>(Engine.GetListeningPort());
        if (Client->Connect(false, "Load", 100 + W, "load:" + std::to_string(W)).Code != 0 ||
            Client->LoginAsAdministrator().Code != 0)
            throw std::runtime_error("the client could not log in");
        if (KeepTablesOpen) {
            TBVXServerSessionManager* Session = Engine.FindServerSession(Client->SessionID, true);
            if (!Session) throw std::runtime_error("the session is not there");
            Session->KeepTablesOpen = true;
            Engine.UnlockSession(Session);
        }
        Db = Client->OpenDatabase("Db");
        if (Db <= 0) throw std::runtime_error("the database could not be opened");
    }

    // One statement; the reply code. A query's rows are read in blocks of
    // RowsPerFetch before its cursor is freed.
    int32_t Statement(const std::string& Text, int32_t RowsPerFetch = 1) {
        TBVXParamValues Params;
        TBVXPrepareStatementCall Prepare;
        Prepare.Database = Db;
        Prepare.Text = Text;
        Prepare.Params = &Params;
        TAnswer A = Client->Call(Prepare);
        if (A.Code != 0) return A.Code;
        TBVXExecuteStatementCall Execute;
        Execute.Statement = Prepare.Handle;
        Execute.Params = &Params;
        Execute.OutParams = &Params;
        testing::TMemoryCursor Result("result");
        Execute.Result.AttachCursor(Result);
        A = Client->Call(Execute);
        if (A.Code == 0 && Execute.Result.Handle != 0) {
            TBVXFirstRowCall First;
            First.Cursor = Execute.Result.Handle;
            First.RowsPerFetch = RowsPerFetch;
            const int32_t Read = Client->Call(First).Code;
            const int32_t Freed = Client->HandleRequest<fcFreeCursor>(Execute.Result.Handle);
            if (Read != 0) A.Code = Read;
            if (A.Code == 0 && Freed != 0) A.Code = Freed;
        }
        const int32_t Freed = Client->HandleRequest<fcFreeStatement>(Prepare.Handle);
        return A.Code != 0 ? A.Code : Freed;
    }

    // One operation of the mix.
    void Step() {
        const int32_t Pick = static_cast<int32_t>(Random() % 100);
        if (Pick < 45) {
            Transfer();
        } else if (Pick < 65) {
            Expect(Statement("SELECT Bal FROM Accounts WHERE Id = " +
                             std::to_string(1 + Random() % kAccounts)));
        } else if (Pick < 85) {
            Expect(Statement("SELECT * FROM Moves", 10));
        } else {
            Expect(Statement("SELECT SUM(Bal) FROM Accounts"));
        }
    }

    std::vector<TMove> Committed;
    int32_t Failures = 0;
    std::string FirstFailure;

  private:
    void Expect(int32_t Code) {
        if (Code == 0) return;
        ++Failures;
        if (FirstFailure.empty()) FirstFailure = "reply " + std::to_string(Code);
    }

    void Transfer() {
        TMove Move;
        Move.W = W;
        Move.I = ++Moves;
        Move.Counter = 1 + static_cast<int32_t>(Random() % kCounters);
        Move.Source = 1 + static_cast<int32_t>(Random() % kAccounts);
        Move.Target = 1 + static_cast<int32_t>(Random() % kAccounts);
        Move.Amount = 1 + static_cast<int32_t>(Random() % 50);
        const bool Commit = Random() % 3 != 0;
        TBVXStartTransactionCall Start;
        Start.Database = Db;
        if (Client->Call(Start).Code != 0) {
            // Another client's transaction held the database too long.
            return;
        }
        const std::string Amount = std::to_string(Move.Amount);
        bool Done = Statement("UPDATE Accounts SET Bal = Bal - " + Amount +
                              " WHERE Id = " + std::to_string(Move.Source)) == 0;
        Done = Done && Statement("UPDATE Accounts SET Bal = Bal + " + Amount +
                                 " WHERE Id = " + std::to_string(Move.Target)) == 0;
        Done = Done && Statement("UPDATE Counter SET N = N + 1 WHERE K = " +
                                 std::to_string(Move.Counter)) == 0;
        Done = Done && Statement("INSERT INTO Moves (W, I, K, Src, Dst, Amt) VALUES (" +
                                 std::to_string(Move.W) + ", " + std::to_string(Move.I) + ", " +
                                 std::to_string(Move.Counter) + ", " + std::to_string(Move.Source) +
                                 ", " + std::to_string(Move.Target) + ", " + Amount + ")") == 0;
        if (Done && Commit) {
            TBVXCommitTransactionCall Call;
            Call.Database = Db;
            if (Client->Call(Call).Code == 0) {
                Committed.push_back(Move);
                return;
            }
        }
        Expect(Client->HandleRequest<fcRollbackTransaction>(Db));
    }

    int32_t W;
    std::minstd_rand Random;
    std::unique_ptr<TTestClient> Client;
    int32_t Db = 0;
    int32_t Moves = 0;
};

// The tables of the load, with their opening rows.
void PrepareTables(const std::string& Folder) {
    testing::TSqlSession Admin(Folder);
    Admin.Use("Db");
    Admin.Run("CREATE TABLE Accounts (Id INTEGER NOT NULL PRIMARY KEY, Bal INTEGER)");
    Admin.Run("CREATE TABLE Counter (K INTEGER NOT NULL PRIMARY KEY, N INTEGER)");
    Admin.Run(
        "CREATE TABLE Moves (W INTEGER NOT NULL, I INTEGER NOT NULL, K INTEGER, Src INTEGER, "
        "Dst INTEGER, Amt INTEGER, PRIMARY KEY (W, I))");
    for (int32_t Id = 1; Id <= kAccounts; ++Id)
        Admin.Run("INSERT INTO Accounts (Id, Bal) VALUES (" + std::to_string(Id) + ", " +
                  std::to_string(kOpeningBalance) + ")");
    for (int32_t K = 1; K <= kCounters; ++K)
        Admin.Run("INSERT INTO Counter (K, N) VALUES (" + std::to_string(K) + ", 0)");
}

std::vector<std::vector<int64_t>> Rows(testing::TSqlSession& Session, const std::string& Text) {
    std::vector<std::vector<int64_t>> Result;
    for (const auto& Row : Session.Query(Text)) {
        Result.emplace_back();
        for (const std::string& Value : Row) Result.back().push_back(std::stoll(Value));
    }
    return Result;
}

// The load on a server; with Seconds 0 each client runs Operations steps,
// else it runs until Seconds have passed. StopAfter not 0: the server stops
// while the clients run, once they have committed that many transfers.
void RunLoad(int32_t Clients, int32_t Operations, int32_t Seconds, int32_t StopAfter) {
    testing::TNamedTempFolder Folder("bvxload");
    TServerWorld::Prepare(Folder.Path);
    PrepareTables(Folder.Path);
    std::vector<std::unique_ptr<TLoadClient>> Loaders(static_cast<size_t>(Clients));
    {
        auto Engine = std::make_unique<TBVXServerEngineManager>();
        Engine->AfterConstruction();
        Engine->Settings->SetConfigPath(Folder.Path);
        Engine->ServerAddress = "127.0.0.1";
        Engine->ServerPort = 0;
        Engine->ServerAuthorizedAddresses = {"*"};
        Engine->Start();
        const int32_t Port = Engine->GetListeningPort();
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        std::mutex Lock;
        std::vector<std::string> Broken;
        std::atomic<int32_t> Running{Clients};
        std::atomic<int32_t> Transfers{0};
        std::atomic<int64_t> Steps{0};
        std::atomic<bool> Stopping{false};
        std::vector<std::thread> Threads;
        for (int32_t W = 1; W <= Clients; ++W)
            Threads.emplace_back([&, W] {
                try {
                    auto& Loader = Loaders[static_cast<size_t>(W - 1)];
                    Loader = std::make_unique<TLoadClient>(*Engine, W, W % 4 == 0);
                    for (int32_t Done = 0;
                         StopAfter > 0 || (Seconds > 0 ? std::chrono::steady_clock::now() < Until
                                                       : Done < Operations);
                         ++Done) {
                        const size_t Before = Loader->Committed.size();
                        Loader->Step();
                        ++Steps;
                        Transfers += static_cast<int32_t>(Loader->Committed.size() - Before);
                    }
                } catch (const std::exception& Error) {
                    // A server that stops under the load ends every client.
                    if (!Stopping) {
                        std::lock_guard<std::mutex> Guard(Lock);
                        Broken.push_back("client " + std::to_string(W) + ": " + Error.what());
                    }
                }
                --Running;
            });
        // New connections are answered while the load runs.
        int32_t Answered = 0;
        while (Running.load() > 0 && Answered < 3) {
            TTestClient Probe(Port);
            if (Probe.Connect().Code != 0 || Probe.LoginAsAdministrator().Code != 0) {
                ADD_FAILURE() << "a connect was not answered";
                break;
            }
            ++Answered;
        }
        if (StopAfter > 0) {
            while (Running.load() > 0 && Transfers.load() < StopAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Stopping = true;
            Engine->Stop();
        }
        for (std::thread& Each : Threads) Each.join();
        for (const std::string& Each : Broken) ADD_FAILURE() << Each;
        std::printf("%d clients: %lld operations, %d transfers committed, %d connects answered\n",
                    Clients, static_cast<long long>(Steps.load()), Transfers.load(), Answered);
        // The server stops with the sessions still connected.
        Engine->Stop();
    }
    // What the tables hold must be whole in itself: each counter counts its
    // moves, each balance is its moves', the total is unchanged, and each
    // move is there once (the key).
    testing::TSqlSession Reader(Folder.Path);
    Reader.Use("Db");
    std::map<int64_t, int64_t> Counts;
    std::map<int64_t, int64_t> Balances;
    std::vector<std::vector<int64_t>> Stored;
    for (const auto& Row : Rows(Reader, "SELECT W, I, K, Src, Dst, Amt FROM Moves ORDER BY W, I")) {
        ++Counts[Row.at(2)];
        Balances[Row.at(3)] -= Row.at(5);
        Balances[Row.at(4)] += Row.at(5);
        Stored.push_back({Row.at(0), Row.at(1)});
    }
    for (const auto& Row : Rows(Reader, "SELECT K, N FROM Counter ORDER BY K"))
        EXPECT_EQ(Row.at(1), Counts[Row.at(0)]) << "counter " << Row.at(0);
    for (const auto& Row : Rows(Reader, "SELECT Id, Bal FROM Accounts ORDER BY Id"))
        EXPECT_EQ(Row.at(1), kOpeningBalance + Balances[Row.at(0)]) << "account " << Row.at(0);
    EXPECT_EQ(Reader.Number("SELECT SUM(Bal) FROM Accounts"), kAccounts * kOpeningBalance);
    EXPECT_EQ(Reader.Number("SELECT COUNT(*) FROM Moves"), static_cast<int64_t>(Stored.size()));
    // Every acknowledged commit is there; without the stop nothing else is
    // (a commit cut off by the stop may be there without its reply).
    std::vector<std::vector<int64_t>> Acknowledged;
    for (const auto& Loader : Loaders) {
        if (!Loader) continue;
        if (StopAfter == 0) {
            EXPECT_EQ(Loader->Failures, 0) << Loader->FirstFailure;
        }
        for (const TMove& Move : Loader->Committed) Acknowledged.push_back({Move.W, Move.I});
    }
    EXPECT_FALSE(Acknowledged.empty()) << "no transfer was committed";
    std::sort(Acknowledged.begin(), Acknowledged.end());
    if (StopAfter == 0)
        EXPECT_EQ(Stored, Acknowledged);
    else
        EXPECT_TRUE(
            std::includes(Stored.begin(), Stored.end(), Acknowledged.begin(), Acknowledged.end()));
}

TEST(ServerLoad, TransfersOfManyClientsKeepEveryTotal) {
    RunLoad(Setting("BVX_LOAD_CLIENTS", 8), Setting("BVX_LOAD_OPERATIONS", 60),
            Setting("BVX_LOAD_SECONDS", 0), 0);
}

TEST(ServerLoad, TheServerStopsUnderTheLoad) {
    RunLoad(Setting("BVX_LOAD_CLIENTS", 8), 0, 0, 40);
}

}  // namespace
}  // namespace serverload_test
}  // namespace dbengine
