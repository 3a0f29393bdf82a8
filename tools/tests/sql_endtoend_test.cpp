// The engine as a whole, through the SQL driver on a fresh configuration
// folder: the shop scripts in tools/tests/sql (a database with keys,
// constraints and indexes; queries; changes; transactions; procedures and
// triggers; word searches) are run by run_sql, and what it prints is compared
// with the golden output beside each script. Where the two dialects agree, a
// "-- sqlite:" line in the script gives the statement SQLite runs on its own
// copy of the rows (shop_sqlite.sql, in memory), and the rows, affected-row
// counts and refusals of both must agree. Every script runs through a local
// session on a configuration folder and through a remote session on
// tools/run_server serving that folder (plainly, and encrypted at compression
// 6), against the same golden files. To write the golden files anew after
// a deliberate change, run the test program with HM_UPDATE_GOLDENS=1 and read
// the differences before committing them.
#if defined(HM_RUN_SQL) && defined(HM_RUN_SERVER)

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sqlscript.h"
#include "tools/tests/run_server_process.h"
#include "tools/tests/run_sql_runner.h"

namespace runsql::testing {
namespace sql_endtoend_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tools/tests/"));
}
std::string ScriptPath(const std::string& name) {
    return SourceDir() + "/tools/tests/sql/" + name;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One statement or driver command of a script, as the driver reads it, with
// the SQLite text that its "-- sqlite:" line asks for (empty: not compared).
struct TScriptStep {
    std::string Text;
    std::string SqliteText;
    bool Unordered = false;
};

// The steps of a script: the driver's own reader splits it; the comment line
// right above a step's first line gives its SQLite text.
std::vector<TScriptStep> SplitScript(const std::string& Script) {
    const std::vector<std::string> lines = Lines(Script);
    std::vector<TScriptStep> steps;
    std::istringstream in(Script);
    TScriptReader reader(in);
    TScriptItem item;
    size_t at = 0;  // the raw line after the previous step
    while (reader.Next(item)) {
        TScriptStep step;
        step.Text = item.IsCommand ? item.Lines.front() : item.Text;
        while (at < lines.size() && lines[at] != item.Lines.front()) ++at;
        if (at > 0 && at < lines.size()) {
            const std::string& above = lines[at - 1];
            for (const char* mark : {"-- sqlite:", "-- sqlite unordered:"}) {
                if (!StartsWith(above, mark)) continue;
                step.SqliteText = above.substr(std::string(mark).size());
                step.SqliteText.erase(0, step.SqliteText.find_first_not_of(' '));
                step.Unordered = std::string(mark) == "-- sqlite unordered:";
            }
        }
        if (step.SqliteText == "same") step.SqliteText = item.Text;
        at += item.Lines.size();
        steps.push_back(step);
    }
    return steps;
}

// The driver's output of one step: the lines after its echo.
std::vector<std::vector<std::string>> SplitOutput(const std::string& Output) {
    std::vector<std::vector<std::string>> blocks;
    bool inEcho = false;
    for (const std::string& line : Lines(Output)) {
        if (StartsWith(line, "> ")) {
            if (!inEcho) blocks.emplace_back();
            inEcho = true;
            continue;
        }
        inEcho = false;
        if (blocks.empty()) blocks.emplace_back();
        blocks.back().push_back(line);
    }
    return blocks;
}

std::vector<std::string> SplitRow(const std::string& Line) {
    std::vector<std::string> values;
    size_t from = 0;
    for (size_t at = Line.find(" | "); at != std::string::npos; at = Line.find(" | ", from)) {
        values.push_back(Line.substr(from, at - from));
        from = at + 3;
    }
    values.push_back(Line.substr(from));
    return values;
}

// What SQLite answers for one statement, in the driver's text form.
struct TPeerAnswer {
    bool Failed = false;
    std::string Error;
    bool IsQuery = false;
    TRows Rows;
    int Changes = 0;
};

class TSqlitePeer {
  public:
    // The shop's tables, then the rows that shop_setup.sql inserts: its
    // INSERT statements without a "-- sqlite:" line (those with one are
    // refused on both sides, which the setup's own test checks).
    TSqlitePeer() {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        FDb.reset(db);
        Exec("PRAGMA foreign_keys = ON");
        EXPECT_EQ(Exec(ReadWholeFile(ScriptPath("shop_sqlite.sql"))), "")
            << "the shop's tables do not load into SQLite";
        for (const TScriptStep& step : SplitScript(ReadWholeFile(ScriptPath("shop_setup.sql")))) {
            if (!StartsWith(step.Text, "INSERT") || !step.SqliteText.empty()) continue;
            EXPECT_EQ(Exec(step.Text), "") << step.Text;
        }
    }

    // Runs a script of statements; answers the first error text or "".
    std::string Exec(const std::string& Text) {
        char* message = nullptr;
        if (sqlite3_exec(FDb.get(), Text.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return "";
        std::string error = message ? message : "error";
        sqlite3_free(message);
        return error;
    }

    TPeerAnswer Run(const std::string& Text) {
        TPeerAnswer answer;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FDb.get(), Text.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            answer.Failed = true;
            answer.Error = sqlite3_errmsg(FDb.get());
            return answer;
        }
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, sqlite3_finalize);
        const int columns = sqlite3_column_count(raw);
        answer.IsQuery = columns > 0;
        // The count of the last change statement lasts past a CREATE, which
        // changes no rows: count this statement's own changes.
        const int64_t before = sqlite3_total_changes64(FDb.get());
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < columns; ++i) {
                const unsigned char* text = sqlite3_column_text(raw, i);
                row.push_back(sqlite3_column_type(raw, i) == SQLITE_NULL
                                  ? "NULL"
                                  : std::string(reinterpret_cast<const char*>(text)));
            }
            answer.Rows.push_back(row);
        }
        if (step != SQLITE_DONE) {
            answer.Failed = true;
            answer.Error = sqlite3_errmsg(FDb.get());
            return answer;
        }
        answer.Changes = static_cast<int>(sqlite3_total_changes64(FDb.get()) - before);
        return answer;
    }

  private:
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> FDb{nullptr, sqlite3_close};
};

// Compares one step's driver output with SQLite's answer to its peer text.
void CompareWithPeer(const TScriptStep& Step, const std::vector<std::string>& Block,
                     TSqlitePeer& Peer) {
    SCOPED_TRACE(Step.Text);
    const TPeerAnswer answer = Peer.Run(Step.SqliteText);
    ASSERT_FALSE(Block.empty()) << "the driver printed nothing";
    const bool engineFailed = StartsWith(Block.front(), "ERROR ");
    if (answer.Failed || engineFailed) {
        EXPECT_EQ(engineFailed, answer.Failed)
            << "engine: " << Block.front() << "\nSQLite: " << answer.Error;
        return;
    }
    if (!answer.IsQuery) {
        EXPECT_EQ(Block.front(), "OK (" + std::to_string(answer.Changes) + " rows affected)");
        return;
    }
    ASSERT_GE(Block.size(), 2u);
    const std::string count = Block.back();
    TRows rows;
    for (size_t i = 1; i + 1 < Block.size(); ++i) rows.push_back(SplitRow(Block[i]));
    EXPECT_EQ(count, "(" + std::to_string(rows.size()) + " rows)");
    TRows expected = answer.Rows;
    if (Step.Unordered) {
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(rows, expected);
}

// How run_sql reaches the engine: a local session on the configuration
// folder, or a remote session on the server serving it.
enum class TRoute { Local, Server, EncryptedServer };

std::string RouteName(const ::testing::TestParamInfo<TRoute>& Info) {
    switch (Info.param) {
        case TRoute::Local:
            return "Local";
        case TRoute::Server:
            return "Server";
        case TRoute::EncryptedServer:
            return "EncryptedServer";
    }
    return "Unknown";
}

class SqlEndToEnd : public ::testing::TestWithParam<TRoute> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Temp.Path.empty());
        ConfigFolder = Temp.Path + "/config";
        DatabaseFolder = Temp.Path + "/shop";
        std::filesystem::create_directories(DatabaseFolder);
        StartServer();
    }

    // The server on the configuration folder, for the routes through one.
    void StartServer() {
        if (GetParam() == TRoute::Local) return;
        ASSERT_TRUE(Server.Start(ConfigFolder, Temp.Path + "/server-errors.txt")) << Server.Error;
    }

    // The options that choose the session: the folder, or the server.
    std::vector<std::string> SessionArgs() const {
        switch (GetParam()) {
            case TRoute::Local:
                break;
            case TRoute::Server:
                return {"--server", Server.Address()};
            case TRoute::EncryptedServer:
                return {"--server", Server.Address(), "--encrypted", "--compression", "6"};
        }
        return {"--config", ConfigFolder};
    }

    // Runs a script of tools/tests/sql with --echo (against Shop unless it
    // is the script that creates it), checks the exit status against the
    // errors it printed, and answers the output with the temporary folder
    // written as @FOLDER@ so that it can be kept as golden text.
    std::string Run(const std::string& Name) {
        std::string script = ReadWholeFile(ScriptPath(Name));
        EXPECT_FALSE(script.empty()) << Name;
        ReplaceAll(script, "@FOLDER@", DatabaseFolder);
        const std::string scriptPath = Temp.Path + "/" + Name;
        WriteAll(scriptPath, script);
        std::vector<std::string> args = SessionArgs();
        args.push_back("--echo");
        if (Components) args.push_back("--components");
        if (Name != "shop_setup.sql") args.insert(args.end(), {"--database", "Shop"});
        args.push_back(scriptPath);
        const TSqlRun run = RunSql(args, "", Temp);
        std::string output = run.Out;
        ReplaceAll(output, DatabaseFolder, "@FOLDER@");
        const bool anyError = output.find("\nERROR ") != std::string::npos;
        EXPECT_EQ(run.Status, anyError ? 1 : 0) << Name << ": " << run.Err;
        return output;
    }

    // The output must be the golden text beside the script.
    void ExpectGolden(const std::string& Name, const std::string& Output) {
        const std::string golden = ScriptPath(Name.substr(0, Name.rfind('.')) + ".out");
        if (std::getenv("HM_UPDATE_GOLDENS") != nullptr) WriteAll(golden, Output);
        EXPECT_EQ(Output, ReadWholeFile(golden)) << "golden output of " << Name;
    }

    // Every step with a "-- sqlite:" line agrees with SQLite's copy.
    void ExpectPeerAgrees(const std::string& Name, const std::string& Output, TSqlitePeer& Peer) {
        const std::vector<TScriptStep> steps = SplitScript(ReadWholeFile(ScriptPath(Name)));
        const auto blocks = SplitOutput(Output);
        ASSERT_EQ(blocks.size(), steps.size()) << "one echoed step per statement of " << Name;
        int compared = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].SqliteText.empty()) continue;
            CompareWithPeer(steps[i], blocks[i], Peer);
            ++compared;
        }
        EXPECT_GT(compared, 0) << Name << " compares nothing with SQLite";
    }

    // Builds the shop; every script but the first runs on it.
    void MakeShop() {
        const std::string output = Run("shop_setup.sql");
        ASSERT_NE(output.find("OK"), std::string::npos) << output;
    }

    void RunAndCompare(const std::string& Name) {
        MakeShop();
        const std::string output = Run(Name);
        ExpectGolden(Name, output);
        TSqlitePeer peer;
        ExpectPeerAgrees(Name, output, peer);
    }

    // A fresh configuration and shop folder, as a new test has (and a new
    // server on them).
    void StartAfresh() {
        if (GetParam() != TRoute::Local) {
            EXPECT_EQ(Server.Stop(), 0);
        }
        std::filesystem::remove_all(ConfigFolder);
        std::filesystem::remove_all(DatabaseFolder);
        std::filesystem::create_directories(DatabaseFolder);
        StartServer();
    }

    TSqlTempFolder Temp;
    TServerProcess Server;
    std::string ConfigFolder;
    std::string DatabaseFolder;
    // Runs go through the engine's components (run_sql --components).
    bool Components = false;
};

TEST_P(SqlEndToEnd, SetupBuildsTheShopAndRefusesRowsThatBreakItsConstraints) {
    const std::string output = Run("shop_setup.sql");
    ExpectGolden("shop_setup.sql", output);
    // SQLite refuses the same rows and ends with the same tables.
    TSqlitePeer peer;
    ExpectPeerAgrees("shop_setup.sql", output, peer);
}

TEST_P(SqlEndToEnd, QueriesGiveTheirRows) {
    RunAndCompare("shop_queries.sql");
}

TEST_P(SqlEndToEnd, UpdatesAndDeletesChangeTheRowsTheyName) {
    RunAndCompare("shop_changes.sql");
}

// Joins in both forms, with and without an index on the joined column, give
// SQLite's rows over thousands of rows, and so do grouping and sorting.
TEST_P(SqlEndToEnd, JoinsGroupsAndSortsOverThousandsOfRows) {
    MakeShop();
    const std::string output = Run("shop_joins.sql");
    ExpectGolden("shop_joins.sql", output);
    TSqlitePeer peer;
    ASSERT_EQ(peer.Exec(ReadWholeFile(ScriptPath("shop_joins_sqlite.sql"))), "");
    ExpectPeerAgrees("shop_joins.sql", output, peer);
}

TEST_P(SqlEndToEnd, WordSearchesUseTheTextIndex) {
    RunAndCompare("shop_contains.sql");
}

TEST_P(SqlEndToEnd, TransactionsRollBackAndCommit) {
    MakeShop();
    ExpectGolden("shop_transactions.sql", Run("shop_transactions.sql"));
}

TEST_P(SqlEndToEnd, ProceduresAndTriggersRun) {
    MakeShop();
    ExpectGolden("shop_routines.sql", Run("shop_routines.sql"));
}

TEST_P(SqlEndToEnd, GeneratedAndComputedColumnsFollowTheColumnsTheyRead) {
    RunAndCompare("shop_columns.sql");
}

// Through the engine, session, database and query components every script
// prints what it prints through the session.
TEST_P(SqlEndToEnd, TheComponentsGiveTheSameOutput) {
    Components = true;
    ExpectGolden("shop_setup.sql", Run("shop_setup.sql"));
    const char* kScripts[] = {"shop_queries.sql",  "shop_changes.sql", "shop_joins.sql",
                              "shop_contains.sql", "shop_columns.sql", "shop_transactions.sql",
                              "shop_routines.sql"};
    for (const char* Name : kScripts) {
        SCOPED_TRACE(Name);
        StartAfresh();
        MakeShop();
        ExpectGolden(Name, Run(Name));
    }
}

// What one session committed is there for the next one on the same folder.
TEST_P(SqlEndToEnd, ASecondRunSeesWhatTheFirstCommitted) {
    MakeShop();
    Run("shop_transactions.sql");
    std::vector<std::string> args = SessionArgs();
    args.insert(args.end(), {"--database", "Shop"});
    const TSqlRun run =
        RunSql(args, "SELECT Id, Name FROM Customers WHERE Id >= 10 ORDER BY Id;\n", Temp);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Id | Name\n11 | Kai\n12 | Lea\n(2 rows)\n");
}

// Through the server the driver's session is the server's one session,
// encrypted when the route asks for it, through the components too.
TEST_P(SqlEndToEnd, TheDriversSessionIsTheServersOneSession) {
    if (GetParam() == TRoute::Local) GTEST_SKIP() << "no server on this route";
    const std::string encrypted = GetParam() == TRoute::EncryptedServer ? "TRUE" : "FALSE";
    for (const bool components : {false, true}) {
        SCOPED_TRACE(components);
        std::vector<std::string> args = SessionArgs();
        if (components) args.push_back("--components");
        const TSqlRun run = RunSql(args, "SELECT Name, Encrypted FROM ServerSessions;\n", Temp);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "Name | Encrypted\nrun_sql | " + encrypted + "\n(1 rows)\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, SqlEndToEnd,
                         ::testing::Values(TRoute::Local, TRoute::Server, TRoute::EncryptedServer),
                         RouteName);

}  // namespace
}  // namespace sql_endtoend_test
}  // namespace runsql::testing

#endif  // HM_RUN_SQL && HM_RUN_SERVER
