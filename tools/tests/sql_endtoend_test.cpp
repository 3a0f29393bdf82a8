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
#include <random>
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

// A peer without the shop's tables.
struct TEmptyPeer {};

class TSqlitePeer {
  public:
    explicit TSqlitePeer(TEmptyPeer) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        FDb.reset(db);
    }
    // The shop's tables, then the rows that shop_setup.sql inserts: its
    // INSERT statements without a "-- sqlite:" line (those with one are
    // refused on both sides, which the setup's own test checks).
    TSqlitePeer() : TSqlitePeer(TEmptyPeer{}) {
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

// Joins and sorts whose results are many times what a result table keeps
// in memory (50,000 rows) give SQLite's rows, every one of them: their rows
// go to the result's file on disk in runs and come back through read-ahead,
// and their sort keys go to sorted runs that are merged. The output, too
// large to keep as golden text, is compared with SQLite's answers alone; it
// runs on the local route (the server's result tables are the same).
TEST_P(SqlEndToEnd, JoinsAndSortsPastAResultsMemoryGiveSQLitesRows) {
    if (GetParam() != TRoute::Local) GTEST_SKIP() << "the result tables of every route are one";
    MakeShop();
    const std::string output = Run("shop_large.sql");
    EXPECT_EQ(output.find("\nERROR "), std::string::npos) << output.substr(0, 4000);
    TSqlitePeer peer;
    ASSERT_EQ(peer.Exec(ReadWholeFile(ScriptPath("shop_large_sqlite.sql"))), "");
    ExpectPeerAgrees("shop_large.sql", output, peer);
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
                              "shop_routines.sql", "shop_setops.sql"};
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

TEST_P(SqlEndToEnd, SetOperationsOverGroupsGiveSQLitesRows) {
    RunAndCompare("shop_setops.sql");
}

// Set operations over small tables with NULLs, built from a seed: two or
// three operands, some grouped (with HAVING and DISTINCT at times, by
// columns they do not show), the others plain. A chain is written for SQLite
// as the engine merges it, from the right. HM_SETOP_QUERIES sets how many
// (300 by default), HM_SETOP_SEED the seed.
class TSetOperationGenerator {
  public:
    explicit TSetOperationGenerator(uint32_t Seed) : FRandom(Seed) {}

    // Two tables G1 and G2 (a INTEGER, b INTEGER, c VARCHAR(10)): one
    // statement a line.
    std::string Tables() {
        std::string text;
        for (const char* table : {"G1", "G2"}) {
            text +=
                std::string("CREATE TABLE ") + table + " (a INTEGER, b INTEGER, c VARCHAR(10));\n";
            const int rows = Pick(4, 9);
            for (int i = 0; i < rows; ++i) {
                const auto valueOr = [&](const std::string& Value) {
                    return Chance(15) ? std::string("NULL") : Value;
                };
                const char* texts[] = {"'p'", "'q'", "'r'"};
                text += std::string("INSERT INTO ") + table + " VALUES (" +
                        valueOr(std::to_string(Pick(0, 4))) + ", " +
                        valueOr(std::to_string(Pick(0, 3))) + ", " + valueOr(texts[Pick(0, 2)]) +
                        ");\n";
            }
        }
        return text;
    }

    struct TQuery {
        std::string Engine;
        std::string Sqlite;
    };

    TQuery Next() {
        std::vector<bool> texts(static_cast<size_t>(Pick(1, 2)));
        for (size_t i = 0; i < texts.size(); ++i) texts[i] = Chance(30);
        const int operands = Chance(30) ? 3 : 2;
        const int grouped = Pick(0, operands - 1);  // at least this one is grouped
        std::vector<std::string> parts;
        for (int i = 0; i < operands; ++i)
            parts.push_back(Operand(texts, i == grouped || Chance(40)));
        const char* kOperators[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
        const std::string first = kOperators[Pick(0, 3)];
        TQuery query;
        query.Engine = parts[0] + " " + first + " " + parts[1];
        query.Sqlite = query.Engine;
        if (operands == 3) {
            const std::string second = kOperators[Pick(0, 3)];
            query.Engine += " " + second + " " + parts[2];
            query.Sqlite = parts[0] + " " + first + " SELECT * FROM (" + parts[1] + " " + second +
                           " " + parts[2] + ")";
        }
        return query;
    }

  private:
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
    bool Chance(int Percent) { return Pick(1, 100) <= Percent; }

    // One operand whose select columns are of the kinds asked (text where
    // Texts says so, else whole numbers).
    std::string Operand(const std::vector<bool>& Texts, bool Grouped) {
        const std::string table = Chance(50) ? "G1" : "G2";
        std::vector<std::string> groups;
        if (Grouped) {
            for (const char* column : {"a", "b", "c"})
                if (Chance(45)) groups.push_back(column);
            if (groups.empty()) groups.push_back(Chance(50) ? "b" : "c");
        }
        const auto groupedBy = [&](const std::string& Column) {
            return std::find(groups.begin(), groups.end(), Column) != groups.end();
        };
        std::string items;
        for (const bool text : Texts) {
            std::vector<std::string> choices;
            if (Grouped && text) {
                choices = {"MIN(c)", "MAX(c)", "'p'"};
                if (groupedBy("c")) choices.insert(choices.end(), {"c", "c"});
            } else if (Grouped) {
                choices = {"COUNT(*)", "COUNT(b)", "SUM(a)",      "MIN(b)",
                           "MAX(a)",   "1",        "COUNT(*) * 0"};
                for (const char* column : {"a", "b"})
                    if (groupedBy(column)) choices.insert(choices.end(), {column, column});
            } else if (text) {
                choices = {"c", "c", "'q'"};
            } else {
                choices = {"a", "b", "b", "2", "a + 1"};
            }
            if (!items.empty()) items += ", ";
            items += choices[static_cast<size_t>(Pick(0, static_cast<int>(choices.size()) - 1))];
        }
        std::string text =
            std::string("SELECT ") + (Chance(20) ? "DISTINCT " : "") + items + " FROM " + table;
        if (!Grouped) {
            if (Chance(30)) {
                const char* kWheres[] = {"a > 1", "b IS NOT NULL", "c = 'p'", "a < b"};
                text += std::string(" WHERE ") + kWheres[Pick(0, 3)];
            }
            return text;
        }
        text += " GROUP BY ";
        for (size_t i = 0; i < groups.size(); ++i) text += (i ? ", " : "") + groups[i];
        if (Chance(30)) {
            const char* kHavings[] = {"COUNT(*) > 1", "COUNT(*) < 3", "MIN(b) >= 1",
                                      "MAX(a) IS NOT NULL"};
            text += std::string(" HAVING ") + kHavings[Pick(0, 3)];
        }
        return text;
    }

    std::mt19937 FRandom;
};

int EnvNumber(const char* Name, int Default) {
    const char* text = std::getenv(Name);
    return text && *text ? std::atoi(text) : Default;
}

TEST(SqlSetOperations, GeneratedGroupedSetOperationsGiveSQLitesRows) {
    const int count = EnvNumber("HM_SETOP_QUERIES", 300);
    const auto seed = static_cast<uint32_t>(EnvNumber("HM_SETOP_SEED", 154));
    TSetOperationGenerator generator(seed);
    const std::string tables = generator.Tables();
    TSqlTempFolder temp;
    ASSERT_FALSE(temp.Path.empty());
    std::filesystem::create_directories(temp / "setops");
    const std::string database =
        "CREATE DATABASE SetOps PATH '" + (temp / "setops") + "';\n.database SetOps\n";
    std::vector<TSetOperationGenerator::TQuery> queries;
    std::string script = database + tables;
    for (int i = 0; i < count; ++i) {
        queries.push_back(generator.Next());
        script += queries.back().Engine + ";\n";
    }
    const std::string scriptPath = temp.Write("setops.sql", script);
    const TSqlRun run = RunSql({"--config", temp / "config", "--echo", scriptPath}, "", temp);
    const auto blocks = SplitOutput(run.Out);
    const size_t statements =
        static_cast<size_t>(std::count(script.begin(), script.end(), '\n')) - queries.size();
    ASSERT_EQ(blocks.size(), statements + queries.size()) << run.Err;
    TSqlitePeer peer{TEmptyPeer{}};
    ASSERT_EQ(peer.Exec(tables), "");
    // The first wrong answer ends the comparison: its seed and number say
    // how to see it again.
    for (size_t i = 0; i < queries.size() && !::testing::Test::HasFailure(); ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", query " + std::to_string(i + 1));
        CompareWithPeer({queries[i].Engine, queries[i].Sqlite, true}, blocks[statements + i], peer);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, SqlEndToEnd,
                         ::testing::Values(TRoute::Local, TRoute::Server, TRoute::EncryptedServer),
                         RouteName);

}  // namespace
}  // namespace sql_endtoend_test
}  // namespace runsql::testing

#endif  // HM_RUN_SQL && HM_RUN_SERVER
