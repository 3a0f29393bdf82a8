// The SQL driver against tools/run_server as people use the two: a new user
// runs statements while another client watches, a server killed inside a
// client's transaction loses no committed row, and threads and driver
// processes load one server together with mixed SQL, after which the sums
// balance, no row is there twice and the server keeps nothing of theirs; and
// the encryption password that a site gives both programs.
#if defined(HM_RUN_SQL) && defined(HM_RUN_SERVER)

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "dbengine/net/commsstream.h"
#include "dbengine/net/remotesession.h"
#include "tools/tests/run_server_process.h"
#include "tools/tests/run_sql_runner.h"

namespace runsql::testing {
namespace run_sql_server_test {
namespace {

using namespace dbengine;

// The lines of Text.
std::vector<std::string> LinesOf(const std::string& Text) {
    std::vector<std::string> Lines;
    for (size_t Start = 0, End; Start < Text.size(); Start = End + 1) {
        End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        Lines.push_back(Text.substr(Start, End - Start));
    }
    return Lines;
}

// Entries of a folder, without "." and "..".
int32_t CountEntries(const std::string& Folder) {
    int32_t Count = 0;
    if (DIR* Dir = ::opendir(Folder.c_str())) {
        while (const dirent* Entry = ::readdir(Dir))
            if (Entry->d_name[0] != '.') ++Count;
        ::closedir(Dir);
    }
    return Count;
}

// Polls Condition for up to ten seconds: a server thread ends its
// connection just after the client has gone.
bool Eventually(const std::function<bool()>& Condition) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < Deadline) {
        if (Condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Condition();
}

class RunSqlServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Temp.Path.empty());
        ASSERT_TRUE(Server.Start(Config(), Temp / "server-errors.txt")) << Server.Error;
    }

    std::string Config() const { return Temp / "config"; }

    // A run of the driver on the server as the administrator (or with the
    // login options in Args).
    TSqlRun Run(const std::string& Input, std::vector<std::string> Args = {}) {
        Args.insert(Args.begin(), {"--server", Server.Address()});
        return RunSql(Args, Input, Temp);
    }

    // The database Name in the test's folder, made with Statements in it by
    // one run that must succeed.
    void MakeDatabase(const std::string& Name, const std::string& Statements) {
        const TSqlRun Made = Run("CREATE DATABASE " + Name + " PATH '" + (Temp / Name) +
                                 "';\n.database " + Name + "\n" + Statements);
        ASSERT_EQ(Made.Status, 0) << Made.Out << Made.Err;
    }

    TSqlTempFolder Temp;
    TServerProcess Server;
};

// A new user, given a database by the administrator, works in it from one
// terminal; a second terminal sees his committed rows and nothing of his open
// transaction until he commits.
TEST_F(RunSqlServer, ANewUserRunsStatementsAndAnotherClientSeesOnlyWhatHeCommitted) {
    const TSqlRun Admin = Run("CREATE DATABASE Notes PATH '" + (Temp / "notes") +
                              "';\n"
                              "CREATE USER Robin PASSWORD 'first';\n"
                              "GRANT ALL PRIVILEGES ON DATABASE Notes TO Robin;\n"
                              ".database Notes\n"
                              "CREATE TABLE Lines (No INTEGER NOT NULL, Said VARCHAR(30),\n"
                              "  CONSTRAINT LinesKey PRIMARY KEY (No));\n"
                              "GRANT ALL PRIVILEGES ON TABLE Lines TO Robin;\n");
    ASSERT_EQ(Admin.Status, 0) << Admin.Out << Admin.Err;

    const std::vector<std::string> AsRobin = {"--server",   Server.Address(), "--user",
                                              "Robin",      "--password",     "first",
                                              "--database", "Notes"};
    TSqlConversation Robin(AsRobin, Temp / "robin-errors.txt");
    TSqlConversation Other(AsRobin, Temp / "other-errors.txt");
    const std::string Count = "SELECT COUNT(*) AS N FROM Lines;";

    EXPECT_EQ(Robin.Say("INSERT INTO Lines VALUES (1, 'first line');"), "OK (1 rows affected)\n");
    EXPECT_EQ(Robin.Say("INSERT INTO Lines VALUES (2, 'second line');"), "OK (1 rows affected)\n");
    EXPECT_EQ(Other.Say("SELECT No, Said FROM Lines ORDER BY No;"),
              "No | Said\n1 | first line\n2 | second line\n(2 rows)\n");

    EXPECT_EQ(Robin.Say(".start"), "OK\n");
    EXPECT_EQ(Robin.Say("INSERT INTO Lines VALUES (3, 'not yet');"), "OK (1 rows affected)\n");
    EXPECT_EQ(Robin.Say("UPDATE Lines SET Said = 'changed' WHERE No = 1;"),
              "OK (1 rows affected)\n");
    EXPECT_EQ(Robin.Say(Count), "N\n3\n(1 rows)\n") << "his own transaction's rows";
    EXPECT_EQ(Other.Say("SELECT No, Said FROM Lines ORDER BY No;"),
              "No | Said\n1 | first line\n2 | second line\n(2 rows)\n")
        << "nothing of the open transaction";

    EXPECT_EQ(Robin.Say(".commit"), "OK\n");
    EXPECT_EQ(Other.Say("SELECT No, Said FROM Lines ORDER BY No;"),
              "No | Said\n1 | changed\n2 | second line\n3 | not yet\n(3 rows)\n");

    // What he may not do is refused with the engine's code, and he goes on.
    EXPECT_EQ(Robin.Say("CREATE USER Mallory PASSWORD 'x';").rfind("ERROR 502: ", 0), 0u);
    EXPECT_EQ(Robin.Say(Count), "N\n3\n(1 rows)\n");
    EXPECT_EQ(Robin.Finish(), 1) << ReadWholeFile(Temp / "robin-errors.txt");
    EXPECT_EQ(Other.Finish(), 0) << ReadWholeFile(Temp / "other-errors.txt");
}

// A server killed with SIGKILL while a client's transaction is open: the
// client's next statement fails with the lost or refused connection, and
// the restarted server has every committed row and nothing of the open
// transaction.
TEST_F(RunSqlServer, AKilledServerLosesNoCommittedRowAndTheClientIsTold) {
    MakeDatabase("Crash",
                 "CREATE TABLE Items (Id INTEGER NOT NULL,\n"
                 "  CONSTRAINT ItemsKey PRIMARY KEY (Id));\n");
    if (HasFatalFailure()) return;

    TSqlConversation Client({"--server", Server.Address(), "--database", "Crash"},
                            Temp / "client-errors.txt");
    for (int Round = 0; Round < 3; ++Round) {
        EXPECT_EQ(Client.Say(".start"), "OK\n");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(
                Client.Say("INSERT INTO Items VALUES (" + std::to_string(Round * 5 + i) + ");"),
                "OK (1 rows affected)\n");
        EXPECT_EQ(Client.Say(Round == 1 ? ".commit NO FLUSH" : ".commit"), "OK\n");
    }
    EXPECT_EQ(Client.Say("INSERT INTO Items VALUES (100);"), "OK (1 rows affected)\n");
    EXPECT_EQ(Client.Say(".start"), "OK\n");
    EXPECT_EQ(Client.Say("INSERT INTO Items VALUES (200);"), "OK (1 rows affected)\n");
    EXPECT_EQ(Client.Say("DELETE FROM Items WHERE Id < 3;"), "OK (3 rows affected)\n");

    EXPECT_EQ(Server.Kill(), 128 + SIGKILL);
    const std::string Lost = Client.Say("INSERT INTO Items VALUES (201);");
    EXPECT_TRUE(Lost.rfind("ERROR 1101: ", 0) == 0 || Lost.rfind("ERROR 1100: ", 0) == 0) << Lost;
    EXPECT_EQ(Client.Finish(), 1);

    ASSERT_TRUE(Server.Start(Config(), Temp / "server-errors-2.txt")) << Server.Error;
    const TSqlRun After =
        Run("SELECT COUNT(*) AS N, MIN(Id) AS Low, MAX(Id) AS High FROM Items;\n"
            "SELECT Id FROM Items WHERE Id >= 15 ORDER BY Id;\n",
            {"--database", "Crash"});
    EXPECT_EQ(After.Status, 0) << After.Err;
    EXPECT_EQ(After.Out,
              "N | Low | High\n16 | 0 | 100\n(1 rows)\n"
              "Id\n100\n(1 rows)\n");
}

// The first row of Sql on the database Texts through a remote session of
// this process, encrypted at compression level Compression, and the
// compression words of the replies of more than 2 KB it received.
struct TFirstRow {
    std::vector<std::string> Values;
    std::vector<int32_t> LargeReplyWords;
};

TFirstRow FirstRowOf(int32_t Port, const std::string& Sql, int32_t Compression) {
    TFirstRow First;
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    Engine->Start();
    {
        TBVXRemoteSessionManager Session(Engine.get(), false);
        Session.RemotePort = Port;
        Session.RemotePing = false;
        Session.RemoteTrace = true;
        Session.SetRemoteEncryption(true);
        Session.SetRemoteCompression(Compression);
        Session.OnRemoteTrace = [&](const TBVXRemoteSessionTrace& Trace) {
            if (Trace.ReplyCode != -1 && Trace.Size > 2048)
                First.LargeReplyWords.push_back(Trace.Compression);
        };
        Session.Open("tester:1", "Squeezed", "");
        Session.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        TBVXDatabaseManager* Texts = Session.OpenDatabase("Texts", LOCK_SHARED);
        {
            std::unique_ptr<TBVXStatementManager> Statement(Texts->PrepareStatement(Sql));
            std::unique_ptr<TBVXCursor> Result = Statement->Execute();
            std::unique_ptr<TBVXCursorRow> Row = Result->CreateRow();
            Result->First();
            if (!Result->GetEOF()) {
                Result->GetCurrentRow(*Row, false);
                for (int32_t c = 0; c < Result->CursorColumns->Count; ++c)
                    First.Values.push_back(
                        Row->RowValues
                            ->RowValue(
                                Result->CursorColumns->GetItem(c)->GetSourceColumn()->Position)
                            ->GetAsString());
            }
        }
        Session.CloseDatabase(Texts);
        Session.Logout();
        Session.Close();
    }
    Engine->Stop();
    return First;
}

class RunSqlServerTexts : public RunSqlServer {
  protected:
    void SetUp() override {
        RunSqlServer::SetUp();
        if (HasFatalFailure()) return;
        MakeDatabase("Texts",
                     "CREATE TABLE Notes (C CLOB);\n"
                     "INSERT INTO Notes VALUES (REPEAT('squeeze me ', 400));\n");
    }
};

// What --encrypted and --compression 6 ask of the session: the server
// answers a large reply at the level the client asked for.
TEST_F(RunSqlServerTexts, AnEncryptedSessionAtCompressionSixIsAnsweredAtThatLevel) {
    const TFirstRow First = FirstRowOf(Server.Port, "SELECT C, CHAR_LENGTH(C) AS N FROM Notes", 6);
    ASSERT_EQ(First.Values.size(), 2u);
    EXPECT_EQ(First.Values[0].size(), 4400u);
    EXPECT_EQ(First.Values[1], "4400");
    ASSERT_FALSE(First.LargeReplyWords.empty()) << "no large reply";
    for (const int32_t Word : First.LargeReplyWords) {
        EXPECT_EQ(UsedCompressionLevel(Word), 6) << Word;
        EXPECT_EQ(RequestedCompressionLevel(Word), 6) << Word;
    }
}

// A large object that a live result computes (an expression over its
// table's columns, or a long text) has no stored chain: the client reads it
// from the server's row by its column, whole as through a local session.
TEST_F(RunSqlServerTexts, ALargeObjectALiveResultComputesReadsWhole) {
    const TFirstRow First =
        FirstRowOf(Server.Port, "SELECT C || '!' AS E, CHAR_LENGTH(C || '!') AS N FROM Notes", 0);
    ASSERT_EQ(First.Values.size(), 2u);
    EXPECT_EQ(First.Values[1], "4401");
    EXPECT_EQ(First.Values[0].size(), 4401u);
    const TFirstRow Repeated =
        FirstRowOf(Server.Port, "SELECT REPEAT('long ', 300) AS R FROM Notes", 0);
    ASSERT_EQ(Repeated.Values.size(), 1u);
    EXPECT_EQ(Repeated.Values[0].size(), 1500u);
}

// ---- the load ----

// The encryption password as a site sets it in the two programs: the server
// and the driver take it from BVX_ENCRYPTION_PASSWORD or from the file that
// --encryption-password-file names, a driver without it cannot log in to the
// server, it keys an encrypted catalog, and it shows in no output, error,
// help text or file of the configuration.
constexpr const char* kPassword = "Quartz-owl 93 site phrase";
// The environment variable that gives the two programs kPassword.
std::string PasswordVariable() {
    return std::string("BVX_ENCRYPTION_PASSWORD=") + kPassword;
}

// Whether any file under Folder holds Text.
bool AnyFileHolds(const std::string& Folder, const std::string& Text) {
    std::error_code Ignored;
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder, Ignored))
        if (Entry.is_regular_file() &&
            ReadWholeFile(Entry.path().string()).find(Text) != std::string::npos)
            return true;
    return false;
}

TEST(ToolPasswords, TheServerAndTheDriverShareThePasswordAndShowItNowhere) {
    const std::string Variable = PasswordVariable();
    TSqlTempFolder Temp;
    ASSERT_FALSE(Temp.Path.empty());
    const std::string PasswordFile = Temp.Write("password.txt", std::string(kPassword) + "\n");
    const std::string Config = Temp / "config";
    std::vector<std::string> Shown;

    // The driver on the folder first: the password keys the configuration
    // and the catalog it encrypts, and a run without the password cannot
    // open them.
    TSqlRun Made =
        RunSql({"--config", Config},
               "CREATE DATABASE Vault PATH '" + (Temp / "vault") +
                   "' ENCRYPTED CATALOG;\n.database Vault\nCREATE TABLE Notes (N INTEGER);\n"
                   "INSERT INTO Notes VALUES (7);\n",
               Temp, {Variable});
    ASSERT_EQ(Made.Status, 0) << Made.Out << Made.Err;
    Shown.insert(Shown.end(), {Made.Out, Made.Err});
    const TSqlRun Without = RunSql({"--config", Config, "--database", "Vault"}, "", Temp);
    EXPECT_EQ(Without.Status, 2) << Without.Out;
    EXPECT_NE(Without.Err.find("The encryption password does not match"), std::string::npos)
        << Without.Err;
    Shown.insert(Shown.end(), {Without.Out, Without.Err});

    // The server with the password from its variable serves that folder.
    TServerProcess Server;
    ASSERT_TRUE(Server.Start(Config, Temp / "server-errors.txt", {}, {Variable})) << Server.Error;
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        std::vector<std::string> Environment;
        int Status;
        const char* Out;
        const char* InErrors;
    };
    const std::vector<Case> Cases = {
        {"encrypted, the password from a file",
         {"--encrypted", "--encryption-password-file", PasswordFile},
         {},
         0,
         "N\n7\n(1 rows)\n",
         ""},
        {"in clear, the password from the variable", {}, {Variable}, 0, "N\n7\n(1 rows)\n", ""},
        {"without the password", {}, {}, 2, "", "cannot log in: ERROR 501"},
        {"encrypted without the password", {"--encrypted"}, {}, 2, "", "warning: --encrypted"},
        {"a password file that is not there",
         {"--encryption-password-file", Temp / "missing.txt"},
         {Variable},
         2,
         "",
         "cannot read the encryption password file"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.What);
        std::vector<std::string> Args = {"--server", Server.Address(), "--database", "Vault"};
        Args.insert(Args.end(), Each.Args.begin(), Each.Args.end());
        const TSqlRun Run = RunSql(Args, "SELECT N FROM Notes;\n", Temp, Each.Environment);
        EXPECT_EQ(Run.Status, Each.Status) << Run.Out << Run.Err;
        EXPECT_EQ(Run.Out, Each.Out) << Run.Err;
        EXPECT_NE(Run.Err.find(Each.InErrors), std::string::npos) << Run.Err;
        Shown.insert(Shown.end(), {Run.Out, Run.Err});
    }
    // A password file with an empty first line is refused, and the help
    // texts tell where the password comes from.
    const std::string Empty = Temp.Write("empty.txt", "\n" + std::string(kPassword) + "\n");
    const TSqlRun Refused =
        RunSql({"--server", Server.Address(), "--encryption-password-file", Empty}, "", Temp);
    EXPECT_EQ(Refused.Status, 2);
    Shown.insert(Shown.end(), {Refused.Out, Refused.Err});
    const TSqlRun SqlHelp = RunSql({"--help"}, "", Temp, {Variable});
    EXPECT_NE(SqlHelp.Err.find("BVX_ENCRYPTION_PASSWORD"), std::string::npos);
    const TSqlRun ServerHelp = RunProgramWithInput(HM_RUN_SERVER, {"--help"}, "", Temp, {Variable});
    // Asked for, the help goes to standard output and the program succeeds.
    EXPECT_EQ(ServerHelp.Status, 0);
    EXPECT_NE(ServerHelp.Out.find("--encryption-password-file"), std::string::npos);
    Shown.insert(Shown.end(), {SqlHelp.Out, SqlHelp.Err, ServerHelp.Out, ServerHelp.Err});
    const TSqlRun ServerRefused = RunProgramWithInput(
        HM_RUN_SERVER, {"--config", Config, "--encryption-password-file", Empty}, "", Temp);
    EXPECT_EQ(ServerRefused.Status, 2);
    Shown.insert(Shown.end(), {ServerRefused.Out, ServerRefused.Err});

    EXPECT_EQ(Server.Stop(), 0);
    Shown.push_back(ReadWholeFile(Temp / "server-errors.txt"));
    for (const std::string& Text : Shown)
        EXPECT_EQ(Text.find(kPassword), std::string::npos) << Text;
    // Nor in the log or any other file the engines wrote.
    EXPECT_FALSE(AnyFileHolds(Config, kPassword));
    EXPECT_FALSE(AnyFileHolds(Temp / "vault", kPassword));
}

constexpr int32_t kAccounts = 20;
constexpr int32_t kOpening = 1000;  // every account's first balance

// The bank the clients work on: accounts whose balances move in
// transactions, each move logged once in Moves (no key, so that a row
// written twice would show), and a procedure that counts a client's moves.
std::string BankSetup(const std::string& Folder) {
    std::string Sql =
        "CREATE DATABASE Bank PATH '" + Folder +
        "';\n"
        ".database Bank\n"
        "CREATE TABLE Accounts (Id INTEGER NOT NULL, Balance INTEGER NOT NULL,\n"
        "  CONSTRAINT AccountsKey PRIMARY KEY (Id));\n"
        "CREATE TABLE Moves (Client INTEGER NOT NULL, Seq INTEGER NOT NULL,\n"
        "  FromId INTEGER NOT NULL, ToId INTEGER NOT NULL, Amount INTEGER NOT NULL);\n"
        "CREATE INDEX MovesClient ON Moves (Client, Seq);\n"
        ".delimiter //\n"
        "CREATE PROCEDURE MovesOf (IN Who INTEGER, OUT N INTEGER)\n"
        "BEGIN\n"
        "  DECLARE s STATEMENT;\n"
        "  PREPARE s FROM 'SELECT COUNT(*) INTO ? FROM Moves WHERE Client = ?';\n"
        "  EXECUTE s USING N, Who;\n"
        "END\n"
        "//\n"
        ".delimiter ;\n";
    for (int32_t Id = 0; Id < kAccounts; ++Id)
        Sql += "INSERT INTO Accounts VALUES (" + std::to_string(Id) + ", " +
               std::to_string(kOpening) + ");\n";
    return Sql;
}

// What a client does in one round, and what it must see. Client numbers
// and rounds make every choice, so the rounds of one client are the same
// whoever runs them.
struct TRound {
    enum class TKind { Move, PointSelect, Walk, Call } Kind;
    bool Commit = false;  // a move that commits (else it rolls back)
    int32_t From = 0, To = 0, Amount = 0;
    int32_t Account = 0;   // of a point SELECT
    int32_t OwnMoves = 0;  // the client's committed moves before this round
};

std::vector<TRound> RoundsOf(int32_t Client, int32_t Count) {
    std::vector<TRound> Rounds;
    int32_t Committed = 0;
    for (int32_t r = 0; r < Count; ++r) {
        TRound Round{static_cast<TRound::TKind>(r % 4)};
        Round.OwnMoves = Committed;
        Round.From = (Client * 7 + r) % kAccounts;
        Round.To = (Round.From + 1 + (r % (kAccounts - 1))) % kAccounts;
        Round.Amount = 1 + (Client + r) % 9;
        Round.Account = (Client + r * 3) % kAccounts;
        // Every third move rolls back.
        Round.Commit = (r / 4) % 3 != 2;
        if (Round.Kind == TRound::TKind::Move && Round.Commit) ++Committed;
        Rounds.push_back(Round);
    }
    return Rounds;
}

int32_t CommittedMoves(int32_t Client, int32_t Count) {
    int32_t Committed = 0;
    for (const TRound& Round : RoundsOf(Client, Count))
        if (Round.Kind == TRound::TKind::Move && Round.Commit) ++Committed;
    return Committed;
}

std::string MoveUpdate(const TRound& Round, bool Out) {
    return "UPDATE Accounts SET Balance = Balance " + std::string(Out ? "- " : "+ ") +
           std::to_string(Round.Amount) +
           " WHERE Id = " + std::to_string(Out ? Round.From : Round.To);
}

std::string MoveInsert(int32_t Client, int32_t Seq, const TRound& Round) {
    return "INSERT INTO Moves VALUES (" + std::to_string(Client) + ", " + std::to_string(Seq) +
           ", " + std::to_string(Round.From) + ", " + std::to_string(Round.To) + ", " +
           std::to_string(Round.Amount) + ")";
}

// The rounds as a driver script, and the output they must give.
std::pair<std::string, std::string> DriverScript(int32_t Client, int32_t Count) {
    std::string Script;
    std::string Out;
    const std::vector<TRound> Rounds = RoundsOf(Client, Count);
    for (int32_t r = 0; r < Count; ++r) {
        const TRound& Round = Rounds[static_cast<size_t>(r)];
        switch (Round.Kind) {
            case TRound::TKind::Move:
                Script += ".start Accounts, Moves\n" + MoveUpdate(Round, true) + ";\n" +
                          MoveUpdate(Round, false) + ";\n" + MoveInsert(Client, r, Round) + ";\n" +
                          (Round.Commit ? ".commit\n" : ".rollback\n");
                Out += "OK\n";
                for (int i = 0; i < 3; ++i) Out += "OK (1 rows affected)\n";
                Out += "OK\n";
                break;
            case TRound::TKind::PointSelect:
                Script +=
                    "SELECT Id FROM Accounts WHERE Id = " + std::to_string(Round.Account) + ";\n";
                Out += "Id\n" + std::to_string(Round.Account) + "\n(1 rows)\n";
                break;
            case TRound::TKind::Walk:
                Script += "SELECT Client FROM Moves WHERE Client = " + std::to_string(Client) +
                          " ORDER BY Seq;\n";
                Out += "Client\n";
                for (int32_t i = 0; i < Round.OwnMoves; ++i) Out += std::to_string(Client) + "\n";
                Out += "(" + std::to_string(Round.OwnMoves) + " rows)\n";
                break;
            case TRound::TKind::Call:
                Script += ".call MovesOf(" + std::to_string(Client) + ", NULL)\n";
                Out += "N = " + std::to_string(Round.OwnMoves) + "\nOK\n";
                break;
        }
    }
    return {Script, Out};
}

// One client thread: a remote session of this process, its statements
// prepared once where they take parameters.
class TThreadClient {
  public:
    TThreadClient(TBVXEngineManager* Engine, int32_t APort, int32_t AClient)
        : Client(AClient), Session(std::make_unique<TBVXRemoteSessionManager>(Engine, false)) {
        Session->RemotePort = APort;
        Session->RemotePing = false;
        Session->Open("loader:" + std::to_string(Client), "Loader", "a load test client");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Database = Session->OpenDatabase("Bank", LOCK_SHARED);
    }
    ~TThreadClient() {
        Point.reset();
        Session->CloseDatabase(Database);
        Session->Logout();
        Session->Close();
    }
    TThreadClient(const TThreadClient&) = delete;
    TThreadClient& operator=(const TThreadClient&) = delete;

    // Runs the rounds; the first thing that went otherwise than it must.
    std::string RunRounds(int32_t Count) {
        const std::vector<TRound> Rounds = RoundsOf(Client, Count);
        for (int32_t r = 0; r < Count; ++r) {
            const std::string Wrong = RunRound(r, Rounds[static_cast<size_t>(r)]);
            if (!Wrong.empty())
                return "client " + std::to_string(Client) + " round " + std::to_string(r) + ": " +
                       Wrong;
        }
        return "";
    }

  private:
    std::string RunRound(int32_t r, const TRound& Round) {
        switch (Round.Kind) {
            case TRound::TKind::Move: {
                Database->StartTransaction({"Accounts", "Moves"}, -1);
                for (const std::string& Sql : {MoveUpdate(Round, true), MoveUpdate(Round, false),
                                               MoveInsert(Client, r, Round)})
                    if (const int32_t Rows = Affected(Sql); Rows != 1)
                        return Sql + " changed " + std::to_string(Rows) + " rows";
                if (Round.Commit)
                    Database->Commit(true, false);
                else
                    Database->Rollback();
                return "";
            }
            case TRound::TKind::PointSelect: {
                if (!Point)
                    Point.reset(Database->PrepareStatement(
                        "SELECT Id, Balance FROM Accounts WHERE Id = ?"));
                Point->Params->Values[0]->SetAsString(std::to_string(Round.Account));
                std::unique_ptr<TBVXCursor> Result = Point->Execute();
                const std::vector<std::string> Ids = Column(*Result);
                if (Ids != std::vector<std::string>{std::to_string(Round.Account)})
                    return "the point SELECT gave " + std::to_string(Ids.size()) + " rows";
                return "";
            }
            case TRound::TKind::Walk: {
                std::unique_ptr<TBVXStatementManager> Walk(Database->PrepareStatement(
                    "SELECT Seq FROM Moves WHERE Client = " + std::to_string(Client) +
                    " ORDER BY Seq"));
                std::unique_ptr<TBVXCursor> Result = Walk->Execute();
                const std::vector<std::string> Seqs = Column(*Result);
                if (static_cast<int32_t>(Seqs.size()) != Round.OwnMoves)
                    return "the walk gave " + std::to_string(Seqs.size()) + " of " +
                           std::to_string(Round.OwnMoves) + " moves";
                if (std::set<std::string>(Seqs.begin(), Seqs.end()).size() != Seqs.size())
                    return "the walk met a move twice";
                return "";
            }
            case TRound::TKind::Call: {
                std::unique_ptr<TBVXProcedureManager> Call(Database->PrepareProcedure("MovesOf"));
                Call->Params->Values[0]->SetAsString(std::to_string(Client));
                Call->Params->Values[1]->SetNull(true);
                std::unique_ptr<TBVXCursor> Result = Call->Execute();
                const std::string N = Call->Params->Values[1]->GetAsString();
                if (N != std::to_string(Round.OwnMoves))
                    return "MovesOf gave " + N + ", not " + std::to_string(Round.OwnMoves);
                return "";
            }
        }
        return "";
    }

    int32_t Affected(const std::string& Sql) {
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Sql));
        Statement->Execute();
        return Statement->GetRowsAffected();
    }

    // The first column of every row, walked from the first row on.
    static std::vector<std::string> Column(TBVXCursor& Cursor) {
        std::vector<std::string> Values;
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        const int32_t Position = Cursor.CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
            Cursor.GetCurrentRow(*Row, false);
            Values.push_back(Row->RowValues->RowValue(Position)->GetAsString());
        }
        return Values;
    }

    int32_t Client = 0;
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    std::unique_ptr<TBVXStatementManager> Point;
};

// The load: Threads client threads of this process and Processes driver
// processes, Rounds rounds each, all at once.
void RunLoad(const TServerProcess& Server, TBVXEngineManager* Engine, int32_t Threads,
             int32_t Processes, int32_t Rounds) {
    std::mutex Lock;
    std::vector<std::string> Wrongs;
    const auto Report = [&](const std::string& Wrong) {
        if (Wrong.empty()) return;
        const std::lock_guard<std::mutex> Guard(Lock);
        Wrongs.push_back(Wrong);
    };
    std::vector<std::thread> Running;
    for (int32_t p = 0; p < Processes; ++p) {
        const int32_t Client = Threads + p;
        Running.emplace_back([&, Client] {
            const TSqlTempFolder Own;
            const auto [Script, Expected] = DriverScript(Client, Rounds);
            const TSqlRun Run = RunSql(
                {"--server", Server.Address(), "--database", "Bank", Own.Write("load.sql", Script)},
                "", Own);
            if (Run.Status != 0 || Run.Out != Expected)
                Report("driver " + std::to_string(Client) + " ended with " +
                       std::to_string(Run.Status) + ": " + Run.Err + "\n" + Run.Out);
        });
    }
    for (int32_t t = 0; t < Threads; ++t) {
        Running.emplace_back([&, t] {
            try {
                TThreadClient Client(Engine, Server.Port, t);
                Report(Client.RunRounds(Rounds));
            } catch (const EBVXException& Error) {
                Report("client " + std::to_string(t) + ": ERROR " +
                       std::to_string(Error.ErrorCode) + ": " + Error.ErrorMsg);
            } catch (const std::exception& Error) {
                Report("client " + std::to_string(t) + ": " + Error.what());
            }
        });
    }
    for (std::thread& Each : Running) Each.join();
    for (const std::string& Wrong : Wrongs) ADD_FAILURE() << Wrong;
}

class RunSqlServerLoad : public RunSqlServer {
  protected:
    void SetUp() override {
        RunSqlServer::SetUp();
        if (HasFatalFailure()) return;
        const TSqlRun Made = Run(BankSetup(Temp / "bank"));
        ASSERT_EQ(Made.Status, 0) << Made.Out << Made.Err;
        Engine.reset(TBVXEngineManager::ClassType().Create().release());
        Engine->Start();
    }
    void TearDown() override {
        if (Engine) Engine->Stop();
    }

    int32_t ServerThreads() const {
        return CountEntries("/proc/" + std::to_string(Server.Child) + "/task");
    }
    int32_t ServerDescriptors() const {
        return CountEntries("/proc/" + std::to_string(Server.Child) + "/fd");
    }

    // The load, then the invariants and the server's resources.
    void LoadAndCheck(int32_t Threads, int32_t Processes, int32_t Rounds) {
        // More connections at once than the load makes first, so that the
        // server's cache of connection threads is as full before as after.
        {
            std::vector<std::unique_ptr<TThreadClient>> Warming;
            for (int32_t c = 0; c <= Threads + Processes; ++c)
                Warming.push_back(std::make_unique<TThreadClient>(Engine.get(), Server.Port, c));
        }
        ASSERT_TRUE(Eventually([&] { return ServerSessions() == "N\n1\n(1 rows)\n"; }));
        const int32_t ThreadsBefore = ServerThreads();
        const int32_t DescriptorsBefore = ServerDescriptors();

        RunLoad(Server, Engine.get(), Threads, Processes, Rounds);

        // The sums moved balance: each account holds its opening balance
        // moved by the committed moves that name it, and the moves are the
        // committed ones, each once.
        const TSqlRun Read =
            Run("SELECT Id, Balance FROM Accounts ORDER BY Id;\n"
                "SELECT Client, Seq, FromId, ToId, Amount FROM Moves ORDER BY Client, Seq;\n",
                {"--database", "Bank"});
        ASSERT_EQ(Read.Status, 0) << Read.Err;
        std::map<int32_t, int64_t> Expected;
        for (int32_t Id = 0; Id < kAccounts; ++Id) Expected[Id] = kOpening;
        std::map<int32_t, int64_t> Balances;
        std::set<std::pair<int32_t, int32_t>> Seen;
        int64_t Moves = 0;
        bool InMoves = false;
        for (const std::string& Line : LinesOf(Read.Out)) {
            if (Line.rfind("Client |", 0) == 0) InMoves = true;
            if (Line.empty() || Line[0] < '0' || Line[0] > '9') continue;
            std::vector<int64_t> Values;
            for (size_t Start = 0, End; Start < Line.size(); Start = End + 3) {
                End = Line.find(" | ", Start);
                if (End == std::string::npos) End = Line.size();
                Values.push_back(std::stoll(Line.substr(Start, End - Start)));
            }
            if (!InMoves) {
                Balances[static_cast<int32_t>(Values[0])] = Values[1];
                continue;
            }
            ++Moves;
            EXPECT_TRUE(
                Seen.insert({static_cast<int32_t>(Values[0]), static_cast<int32_t>(Values[1])})
                    .second)
                << "a move twice: " << Line;
            Expected[static_cast<int32_t>(Values[2])] -= Values[4];
            Expected[static_cast<int32_t>(Values[3])] += Values[4];
        }
        EXPECT_EQ(Balances, Expected);
        int64_t Committed = 0;
        for (int32_t Client = 0; Client < Threads + Processes; ++Client)
            Committed += CommittedMoves(Client, Rounds);
        EXPECT_EQ(Moves, Committed);
        int64_t Total = 0;
        for (const auto& [Id, Balance] : Balances) Total += Balance;
        EXPECT_EQ(Total, int64_t{kAccounts} * kOpening);

        // The server keeps no session, thread or descriptor of the clients:
        // the one session left is the one that asks.
        EXPECT_TRUE(Eventually([&] { return ServerSessions() == "N\n1\n(1 rows)\n"; }))
            << ServerSessions();
        EXPECT_TRUE(Eventually([&] { return ServerDescriptors() <= DescriptorsBefore; }))
            << ServerDescriptors() << " descriptors, " << DescriptorsBefore << " before";
        EXPECT_TRUE(Eventually([&] { return ServerThreads() <= ThreadsBefore; }))
            << ServerThreads() << " threads, " << ThreadsBefore << " before";
    }

    // The count of server sessions as the administrator's driver prints it.
    std::string ServerSessions() { return Run("SELECT COUNT(*) AS N FROM ServerSessions;\n").Out; }

    std::unique_ptr<TBVXEngineManager> Engine;
};

TEST_F(RunSqlServerLoad, ThreadsAndDriverProcessesLoadOneServerAndTheInvariantsHold) {
    LoadAndCheck(8, 2, 24);
}

// A longer load with more clients, outside the everyday run: set
// HM_SERVER_LOAD to "<threads>,<processes>,<rounds>" (for example
// "32,4,400").
TEST_F(RunSqlServerLoad, ALongerLoadWithMoreClients) {
    const char* Counts = std::getenv("HM_SERVER_LOAD");
    if (!Counts) GTEST_SKIP() << "set HM_SERVER_LOAD=<threads>,<processes>,<rounds> to run it";
    int Threads = 0, Processes = 0, Rounds = 0;
    ASSERT_EQ(std::sscanf(Counts, "%d,%d,%d", &Threads, &Processes, &Rounds), 3) << Counts;
    LoadAndCheck(Threads, Processes, Rounds);
}

}  // namespace
}  // namespace run_sql_server_test
}  // namespace runsql::testing

#endif  // HM_RUN_SQL && HM_RUN_SERVER
