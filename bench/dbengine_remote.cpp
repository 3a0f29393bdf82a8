// Point SELECTs through a server, beside PostgreSQL doing the same: a
// 100,000-row table with an integer primary key, one look-up by a random key
// prepared once per client and executed with its parameter, its row read, by
// 1, 8 and 32 client threads for a fixed time. The engine serves from a server
// engine in this process on 127.0.0.1, each client a remote session of its
// own; PostgreSQL runs as a cluster made in a temporary folder, started on a
// free port under its package's unprivileged account and queried through
// libpq over TCP. Round trips per second of both, the ratio, and each side's
// scaling (its rate with N clients over its rate with one) close the report;
// a missing PostgreSQL is reported and skipped.
//
// BVX_BENCH_ROWS sets the row count (100,000 by default).
#include <benchmark/benchmark.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/net/remotesession.h"
#include "platform/net/sockets.h"
#include "tests/support/dbengine_loopback_server.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

#if HM_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace {

using namespace dbengine;
using namespace dbengine::testing;

int32_t RowCount() {
    static const int32_t rows = [] {
        const char* text = std::getenv("BVX_BENCH_ROWS");
        const long asked = text ? std::strtol(text, nullptr, 10) : 0;
        return asked > 0 ? static_cast<int32_t>(asked) : 100000;
    }();
    return rows;
}

// Seconds each measurement runs.
constexpr double kSeconds = 3.0;
const int kClientCounts[] = {1, 8, 32};

std::string TitleOf(int32_t Id) {
    return "Page " + std::to_string(Id);
}

// The keys of one client: uniform over the table, a sequence of its own.
class TKeys {
  public:
    explicit TKeys(int Seed) : Random(static_cast<uint32_t>(Seed) * 7919u + 17u) {}
    int32_t Next() { return Pick(Random); }

  private:
    std::mt19937 Random;
    std::uniform_int_distribution<int32_t> Pick{1, RowCount()};
};

// ---- the engine's side ----

const char* const kEngineLookUp = "SELECT Title, Size FROM Pages WHERE Id = ?";

// The server's folder with the database "Bench" and its table, and a server
// engine on 127.0.0.1 at a port of the system's choice.
struct TEngineServer {
    TEngineServer() : Folder("remotebench") {
        {
            TSqlSession Admin(Folder.Path);
            Admin.CreateDatabase("Bench", Folder.Path + "bench");
            Admin.Use("Bench");
            Admin.Run(
                "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), "
                "Size INTEGER)");
            Admin.Database->StartTransaction({}, -1);
            std::unique_ptr<TBVXStatementManager> Insert(
                Admin.Database->PrepareStatement("INSERT INTO Pages VALUES (?, ?, ?)"));
            for (int32_t Id = 1; Id <= RowCount(); ++Id) {
                Insert->Params->Values[0]->SetAsInteger(Id);
                Insert->Params->Values[1]->SetAsString(TitleOf(Id));
                Insert->Params->Values[2]->SetAsInteger((Id * 31) % 1000);
                Insert->Execute();
            }
            Insert.reset();
            Admin.Database->Commit(true, false);
            Admin.Release();
        }
        Server = std::make_unique<TLoopbackServer>(Folder.Path, 16);
        Port = Server->Port;
    }
    TNamedTempFolder Folder;
    std::unique_ptr<TLoopbackServer> Server;
    int32_t Port = 0;
};

// Made by main before the measurements, stopped after them.
TEngineServer* TheEngineServer = nullptr;

TEngineServer& EngineServer() {
    return *TheEngineServer;
}

// One client, as a program of its own would be: its engine, a remote session
// logged in, "Bench" open, the look-up prepared.
struct TEngineClient {
    explicit TEngineClient(int Index) {
        TEngineServer& server = EngineServer();
        Session = std::make_unique<TBVXRemoteSessionManager>(ClientEngine.get(), false);
        Session->RemotePort = server.Port;
        Session->RemotePing = false;
        Session->Open("bench:" + std::to_string(Index), "Bench" + std::to_string(Index), "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Database = Session->OpenDatabase("Bench", LOCK_SHARED);
        LookUp.reset(Database->PrepareStatement(kEngineLookUp));
    }
    ~TEngineClient() {
        try {
            LookUp.reset();
            Session->CloseDatabase(Database);
            Session->Close();
        } catch (...) {
        }
    }
    // The title of the row Id; empty when the row is not found.
    std::string Select(int32_t Id) {
        LookUp->Params->Values[0]->SetAsInteger(Id);
        std::unique_ptr<TBVXCursor> Cursor = LookUp->Execute();
        if (!Cursor) return std::string();
        // A remote result comes without rows: First brings the first block.
        Cursor->First();
        if (Cursor->GetBOF() && Cursor->GetEOF()) return std::string();
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        Cursor->GetCurrentRow(*Row, false);
        const int32_t Title = Cursor->CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        return Row->RowValues->RowValue(Title)->GetAsString();
    }

    std::unique_ptr<TBVXEngineManager> ClientEngine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    std::unique_ptr<TBVXStatementManager> LookUp;
};

void BM_Engine_PointSelect(benchmark::State& State) {
    std::unique_ptr<TEngineClient> Client;
    try {
        Client = std::make_unique<TEngineClient>(State.thread_index());
    } catch (const std::exception& E) {
        State.SkipWithError(E.what());
        return;
    }
    TKeys Keys(State.thread_index());
    for (auto _ : State) {
        const int32_t Id = Keys.Next();
        const std::string Title = Client->Select(Id);
        if (Title != TitleOf(Id)) {
            State.SkipWithError(
                ("the look-up of " + std::to_string(Id) + " read \"" + Title + "\"").c_str());
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}

// The requests a SELECT of the engine sends, counted over a few of them by
// the remote session's trace.
double RequestsPerSelect() {
    TEngineClient Client(99);
    int32_t Requests = 0;
    Client.Session->RemoteTrace = true;
    Client.Session->OnRemoteTrace = [&](const TBVXRemoteSessionTrace& Trace) {
        if (Trace.ReplyCode == -1) ++Requests;
    };
    const int32_t Count = 20;
    TKeys Keys(99);
    for (int32_t i = 0; i < Count; ++i) Client.Select(Keys.Next());
    Client.Session->RemoteTrace = false;
    return static_cast<double>(Requests) / Count;
}

// ---- PostgreSQL's side ----

#if HM_HAVE_LIBPQ

const char* const kPostgresLookUp = "SELECT title, size FROM pages WHERE id = $1";

// The folder of PostgreSQL 15's server programs, or empty.
std::string PostgresBin() {
    for (const char* Folder : {"/usr/lib/postgresql/15/bin/"})
        if (access((std::string(Folder) + "postgres").c_str(), X_OK) == 0) return Folder;
    return std::string();
}

// A port no one listens on now, of the system's choice.
int32_t FreePort() {
    const platform::TSocketHandle Handle = platform::CreateStreamSocket();
    platform::TSocketAddress Address;
    Address.Family = platform::kAddressFamilyIPv4;
    Address.Address = platform::ParseIPv4Address("127.0.0.1");
    Address.Port = 0;
    int32_t Port = 0;
    if (platform::BindSocket(Handle, Address) == 0 &&
        platform::GetLocalSocketAddress(Handle, Address) == 0)
        Port = platform::NetworkToHostPort(Address.Port);
    platform::CloseSocket(Handle);
    return Port;
}

// Runs the program Args[0] with Args as the account User (when this process is
// root), its output appended to the file LogPath, and returns its process ID; Wait: waits for it
// and returns its exit status. Called before this process has other threads.
int Spawn(const passwd* User, const std::vector<std::string>& Args, const char* LogPath,
          bool Wait) {
    const pid_t Child = fork();
    if (Child < 0) throw std::runtime_error("fork failed");
    if (Child == 0) {
        if (User && getuid() == 0) {
            if (initgroups(User->pw_name, User->pw_gid) != 0 || setgid(User->pw_gid) != 0 ||
                setuid(User->pw_uid) != 0)
                _exit(126);
        }
        // The peer's own messages go to a log in the cluster's folder.
        if (std::freopen(LogPath, "a", stdout)) dup2(fileno(stdout), 2);
        std::vector<char*> Argv;
        for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        execv(Argv[0], Argv.data());
        _exit(127);
    }
    if (!Wait) return Child;
    int Status = 0;
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// A cluster in a temporary folder with the table "pages", its server on
// 127.0.0.1 at a free port; stopped and removed at the end. Why is empty
// when it runs, else why it could not.
struct TPostgresServer {
    TPostgresServer() : Folder("remotebenchpg") {
        const std::string Bin = PostgresBin();
        if (Bin.empty()) {
            Why = "PostgreSQL 15 is not installed (scripts/install-deps --peers)";
            return;
        }
        const passwd* User = getuid() == 0 ? getpwnam("postgres") : nullptr;
        if (getuid() == 0 && !User) {
            Why = "no account \"postgres\" to run PostgreSQL under";
            return;
        }
        const std::string Data = Folder.Path + "data";
        const std::string Log = Folder.Path + "postgres.log";
        std::filesystem::create_directory(Data);
        if (User && (chown(Folder.Path.c_str(), User->pw_uid, User->pw_gid) != 0 ||
                     chown(Data.c_str(), User->pw_uid, User->pw_gid) != 0)) {
            Why = "the cluster's folder cannot be given to \"postgres\"";
            return;
        }
        if (Spawn(User,
                  {Bin + "initdb", "-D", Data, "-A", "trust", "-U", "postgres", "--no-sync",
                   "--no-instructions", "-E", "UTF8"},
                  Log.c_str(), true) != 0) {
            Why = "initdb failed";
            return;
        }
        Port = FreePort();
        Pid =
            Spawn(User,
                  {Bin + "postgres", "-D", Data, "-p", std::to_string(Port), "-k", Data, "-c",
                   "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off",
                   "-c", "max_connections=40", "-c", "logging_collector=off"},
                  Log.c_str(), false);
        Conninfo = "host=127.0.0.1 port=" + std::to_string(Port) + " user=postgres dbname=postgres";
        // The server is ready when a connection is accepted.
        PGconn* Admin = nullptr;
        for (int Try = 0; Try < 300; ++Try) {
            Admin = PQconnectdb(Conninfo.c_str());
            if (PQstatus(Admin) == CONNECTION_OK) break;
            PQfinish(Admin);
            Admin = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!Admin) {
            Why = "the PostgreSQL server did not start";
            return;
        }
        const std::string Fill =
            "CREATE TABLE pages (id INTEGER NOT NULL PRIMARY KEY, title VARCHAR(40), size "
            "INTEGER); INSERT INTO pages SELECT i, 'Page ' || i, (i * 31) % 1000 FROM "
            "generate_series(1, " +
            std::to_string(RowCount()) + ") AS i; ANALYZE pages";
        PGresult* Result = PQexec(Admin, Fill.c_str());
        if (PQresultStatus(Result) != PGRES_COMMAND_OK) Why = PQerrorMessage(Admin);
        PQclear(Result);
        PQfinish(Admin);
    }
    ~TPostgresServer() {
        if (Pid > 0) {
            kill(Pid, SIGINT);  // fast shutdown
            int Status = 0;
            waitpid(Pid, &Status, 0);
        }
    }

    TNamedTempFolder Folder;
    std::string Why;
    std::string Conninfo;
    int32_t Port = 0;
    pid_t Pid = -1;
};

// Made by main before anything else (it forks), stopped after the
// measurements.
TPostgresServer* ThePostgresServer = nullptr;

TPostgresServer& PostgresServer() {
    return *ThePostgresServer;
}

void BM_Postgres_PointSelect(benchmark::State& State) {
    TPostgresServer& Server = PostgresServer();
    if (!Server.Why.empty()) {
        State.SkipWithError(Server.Why.c_str());
        return;
    }
    PGconn* Connection = PQconnectdb(Server.Conninfo.c_str());
    PGresult* Prepared = PQprepare(Connection, "lookup", kPostgresLookUp, 1, nullptr);
    const bool Ready =
        PQstatus(Connection) == CONNECTION_OK && PQresultStatus(Prepared) == PGRES_COMMAND_OK;
    PQclear(Prepared);
    if (!Ready) {
        State.SkipWithError("PostgreSQL refused the connection or the look-up");
        PQfinish(Connection);
        return;
    }
    TKeys Keys(State.thread_index());
    for (auto _ : State) {
        const int32_t Id = Keys.Next();
        const std::string Key = std::to_string(Id);
        const char* Values[] = {Key.c_str()};
        PGresult* Result = PQexecPrepared(Connection, "lookup", 1, Values, nullptr, nullptr, 0);
        const bool Found = PQresultStatus(Result) == PGRES_TUPLES_OK && PQntuples(Result) == 1 &&
                           TitleOf(Id) == PQgetvalue(Result, 0, 0);
        PQclear(Result);
        if (!Found) {
            State.SkipWithError("PostgreSQL did not find the row");
            break;
        }
    }
    PQfinish(Connection);
    State.SetItemsProcessed(State.iterations());
}

#endif

std::string NameOf(const char* Side, int Clients) {
    return std::string(Side) + "_PointSelect/clients:" + std::to_string(Clients);
}

double EngineRequestsPerSelect = 0;

// Per client count the round trips per second of both (a prepared SELECT
// executed and its row read), how many times PostgreSQL's rate the engine's
// is, and each side's rate over its own rate with one client.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d rows; the engine sends %.1f requests per SELECT, PostgreSQL 1\n", RowCount(),
                EngineRequestsPerSelect);
    std::printf("%-8s %16s %16s %10s %12s %14s\n", "clients", "engine rt/s", "PostgreSQL rt/s",
                "engine x", "engine N/1", "PostgreSQL N/1");
    const double OursOne = Reporter.Rate(NameOf("Engine", 1));
    const double TheirsOne = Reporter.Rate(NameOf("Postgres", 1));
    for (const int Clients : kClientCounts) {
        const double Ours = Reporter.Rate(NameOf("Engine", Clients));
        const double Theirs = Reporter.Rate(NameOf("Postgres", Clients));
        const double OursScale = OursOne > 0 ? Ours / OursOne : 0;
        if (Theirs <= 0) {
            std::printf("%-8d %16.0f %16s %10s %11.2fx %14s\n", Clients, Ours, "skipped", "-",
                        OursScale, "-");
            continue;
        }
        std::printf("%-8d %16.0f %16.0f %9.2fx %11.2fx %13.2fx\n", Clients, Ours, Theirs,
                    Ours / Theirs, OursScale, TheirsOne > 0 ? Theirs / TheirsOne : 0);
    }
#if !HM_HAVE_LIBPQ
    std::printf("PostgreSQL skipped: built without libpq (scripts/install-deps --peers)\n");
#else
    if (!PostgresServer().Why.empty())
        std::printf("PostgreSQL skipped: %s\n", PostgresServer().Why.c_str());
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if HM_HAVE_LIBPQ
    auto Postgres = std::make_unique<TPostgresServer>();
    ThePostgresServer = Postgres.get();
#endif
    auto Engine = std::make_unique<TEngineServer>();
    TheEngineServer = Engine.get();
    EngineRequestsPerSelect = RequestsPerSelect();
    for (const int Clients : kClientCounts) {
        benchmark::RegisterBenchmark(NameOf("Engine", Clients).c_str(), BM_Engine_PointSelect)
            ->Threads(Clients)
            ->MinTime(kSeconds)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
#if HM_HAVE_LIBPQ
        benchmark::RegisterBenchmark(NameOf("Postgres", Clients).c_str(), BM_Postgres_PointSelect)
            ->Threads(Clients)
            ->MinTime(kSeconds)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
#endif
    }
    bench_sqlite::RatioReporter Reporter("items_per_second", PrintRatios);
    const int Status = bench_sqlite::RunWithRatios(argc, argv, Reporter);
    Engine.reset();
#if HM_HAVE_LIBPQ
    Postgres.reset();
#endif
    return Status;
}
