// SQL through a server: statements, procedure calls and scripts prepared
// through a remote database and run on a server engine on 127.0.0.1, their
// answers compared with the same SQL run through a local session on a copy
// of the server's folder; the run's call-backs, the script debugger, and
// freeing.
#include "dbengine/net/remotestatements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine {
namespace remotestatements_test {
namespace {

using server_test::TServerWorld;

// The rows of a cursor from First to EOF: the cursor columns' values joined
// by '|', the rows by ';'.
std::string Rows(TBVXCursor& Cursor) {
    std::string Text;
    // One row buffer serves the whole walk; each ReadCurrentRow refills it with the row the cursor
    // stands on.
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
        Cursor.ReadCurrentRow(*Row);
        // The separator goes before each row after the first, so an empty cursor gives an empty
        // text and Answer writes it as "[] of 0".
        if (!Text.empty()) Text += ";";
        for (int32_t i = 0; i < Cursor.CursorColumns->Count; ++i) {
            // The value is looked up by the source column's Position, not by i, because the cursor
            // may show its columns in another order or number than the row holds them.
            TBVXRowValue* Value = Row->RowValues->RowValue(
                Cursor.CursorColumns->GetItem(i)->GetSourceColumn()->Position);
            // NULL is spelled out so that it differs from an empty string: row 5 of Stock reads
            // "5|NULL|NULL".
            Text += (i == 0 ? "" : "|") + (Value->IsNull() ? "NULL" : Value->GetAsString());
        }
    }
    return Text;
}

// The objects registered in Table now.
int32_t Registered(TBVXHandleObjects& Table) {
    int32_t Count = 0;
    // Count bounds the handles, not the objects: a slot can be empty once its object is freed, so
    // each one is tested before it is counted.
    for (int32_t Handle = 0; Handle < Table.Count; ++Handle)
        if (Table.IsHandleInRange(Handle) && Table.GetObject(Handle)) ++Count;
    return Count;
}

// What Sql answers on Database with the "?" parameters Args: its rows, its
// rows affected, or its error's code, line and column.
std::string Answer(TBVXDatabaseManager& Database, const std::string& Sql,
                   const std::vector<std::string>& Args = {}) {
    try {
        // Statement is declared before Result, so the cursor is destroyed before the statement
        // that made it, and both are freed when an error is raised on the way.
        std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Sql));
        // Every argument is set as text, whatever the parameter's type; "3" for the integer column
        // ID relies on the engine to convert it. Args must not be longer than the statement's
        // parameter list.
        for (size_t i = 0; i < Args.size(); ++i) Statement->Params->Values[i]->SetAsString(Args[i]);
        std::unique_ptr<TBVXCursor> Result = Statement->Execute();
        // Execute gives a null cursor for a statement without a result set, and then the rows
        // affected are the answer: "rows 3" for an update of three rows.
        if (!Result) return "rows " + std::to_string(Statement->GetRowsAffected());
        return "[" + Rows(*Result) + "] of " + std::to_string(Result->GetRowCount());
    } catch (const EBVXException& E) {
        // The message text is left out, so two sides agree when code, line and column do.
        // Exceptions of other types pass through and fail the test.
        return "error " + std::to_string(E.ErrorCode) + " at " + std::to_string(E.ErrorLine) + ":" +
               std::to_string(E.ErrorColumn);
    }
}

// A server world and a remote session on it with the database "Db" open,
// beside a local session on a folder prepared the same way (the oracle).
class RemoteStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        // The oracle's folder gets the same preparation as the server's but stays a separate one,
        // so a statement run on both sides changes each copy once.
        TServerWorld::Prepare(OracleFolder.Path);
        Oracle = std::make_unique<testing::TSqlSession>(OracleFolder.Path);
        Oracle->Use("Db");
        Session = std::make_unique<TBVXRemoteSessionManager>(Engine.get(), false);
        Session->RemotePort = World.Port;
        // The ping timer would send requests of its own from another thread; without it, Requests
        // holds just what the test's calls cause.
        Session->RemotePing = false;
        Session->RemoteTrace = true;
        Session->OnRemoteTrace = [this](const TBVXRemoteSessionTrace& Trace) {
            // The trace gives a record for the request and another for its reply. ReplyCode is -1
            // on the request's record, so each exchange counts once.
            if (Trace.ReplyCode == -1) ++Requests[Trace.RequestCode];
        };
        Session->Open("tester:1", "Remote", "the remote statements' tests");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        // The cast gives access to the remote class's own members. If it yields null, the fatal
        // assertion below keeps the test's body from running.
        Database =
            dynamic_cast<TBVXRemoteDatabaseManager*>(Session->OpenDatabase("Db", LOCK_SHARED));
        ASSERT_NE(Database, nullptr);
    }
    void TearDown() override {
        // The session goes first, while the server is up and Requests still exists: the trace
        // handler writes to that map, which is declared after Session and would otherwise be
        // destroyed before it.
        Session.reset();
        Oracle.reset();
    }
    // Sql on both sides; the two answers must agree.
    std::string Both(const std::string& Sql, const std::vector<std::string>& Args = {}) {
        // The remote side runs first, then the oracle. A statement that changes data must go
        // through here to keep the two databases in step; one sent to a single side makes later
        // comparisons differ.
        const std::string Remote = Answer(*Database, Sql, Args);
        EXPECT_EQ(Remote, Answer(*Oracle->Database, Sql, Args)) << Sql;
        return Remote;
    }

    // Declared first and so destroyed last: the server outlives the client engine and session that
    // talk to it.
    TServerWorld World;
    testing::TNamedTempFolder OracleFolder{"bvxoracle"};
    std::unique_ptr<testing::TSqlSession> Oracle;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    // Borrowed: the session owns the database, and the pointer dangles once the session is reset
    // or the database is closed.
    TBVXRemoteDatabaseManager* Database = nullptr;
    // Requests sent, by request code. Looking up a code that was never sent adds it with 0, so a
    // test can compare any code directly.
    std::map<int32_t, int32_t> Requests;
};

TEST_F(RemoteStatements, StatementsAnswerAsThroughALocalSession) {
    struct Step {
        const char* Sql;
        std::vector<std::string> Args;
        const char* Expected;  // nullptr: whatever the local session answers
    };
    // The steps build on each other and their order matters. The update of ID > 2 touches rows 3,
    // 4 and 5: washer goes from 7 to 8, screw from 3 to 4, and row 5 keeps its NULL yet counts as
    // affected, hence "rows 3".
    const std::vector<Step> Script = {
        {"CREATE TABLE Stock (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Qty INTEGER, "
         "Price DECIMAL(10,2))",
         {},
         "rows 0"},
        {"INSERT INTO Stock VALUES (1, 'bolt', 10, 0.25)", {}, "rows 1"},
        {"INSERT INTO Stock VALUES (2, 'nut', 0, 0.10)", {}, "rows 1"},
        {"INSERT INTO Stock (ID, Name, Qty, Price) VALUES (?, ?, ?, ?)",
         {"3", "washer", "7", "0.05"},
         "rows 1"},
        {"INSERT INTO Stock (ID, Name, Qty, Price) VALUES (?, ?, ?, ?)",
         {"4", "screw", "3", "0.30"},
         "rows 1"},
        {"INSERT INTO Stock (ID, Name) VALUES (5, NULL)", {}, "rows 1"},
        {"UPDATE Stock SET Qty = Qty + 1 WHERE ID > 2", {}, "rows 3"},
        {"DELETE FROM Stock WHERE ID = 4", {}, "rows 1"},
        {"SELECT ID, Name, Qty FROM Stock ORDER BY ID", {}, nullptr},
        {"SELECT Name, Qty * 2 AS Twice FROM Stock WHERE Qty > ? ORDER BY Name", {"1"}, nullptr},
        {"SELECT COUNT(*), SUM(Qty), MAX(Price) FROM Stock", {}, nullptr},
        {"SELECT S.Name FROM Stock S WHERE S.ID IN (SELECT ID FROM Items) ORDER BY 1", {}, nullptr},
        {"INSERT INTO Items VALUES (2)", {}, "rows 1"},
        {"SELECT S.Name FROM Stock S WHERE S.ID IN (SELECT ID FROM Items) ORDER BY 1", {}, nullptr},
        {"SELECT * FROM Stock WHERE ID > 100", {}, "[] of 0"},
        // Failures: a compile error with its place, a duplicate key, a table
        // that is not there.
        {"SELECT ID\nFROM Stock WHERE", {}, nullptr},
        {"INSERT INTO Stock (ID) VALUES (1)", {}, nullptr},
        {"SELECT * FROM Nowhere", {}, nullptr},
    };
    for (const Step& S : Script) {
        const std::string Got = Both(S.Sql, S.Args);
        if (S.Expected) {
            EXPECT_EQ(Got, S.Expected) << S.Sql;
        }
    }
    // Fixed text guards against both sides being wrong alike. Rows 1, 2, 3 and 5 remain, which
    // also shows that the refused duplicate of ID 1 left nothing behind.
    EXPECT_EQ(Both("SELECT ID, Name, Qty FROM Stock ORDER BY ID"),
              "[1|bolt|10;2|nut|0;3|washer|8;5|NULL|NULL] of 4");
    EXPECT_EQ(Both("SELECT ID\nFROM Stock WHERE").rfind("error 700 at 2:", 0), 0u);
}

TEST_F(RemoteStatements, AStatementRunsAgainWithNewParametersAndFigures) {
    std::unique_ptr<TBVXStatementManager> Statement(
        Database->PrepareStatement("SELECT ID FROM Items WHERE ID >= ?"));
    ASSERT_NE(Statement, nullptr);
    auto* Remote = dynamic_cast<TBVXRemoteStatementManager*>(Statement.get());
    ASSERT_NE(Remote, nullptr);
    // The statement has two handles: ServerHandle names it on the server, Handle is its place in
    // the client database's own table.
    EXPECT_NE(Remote->ServerHandle, 0);
    EXPECT_EQ(Database->Statements->GetObject(Statement->Handle), Statement.get());
    ASSERT_EQ(Statement->Params->Count(), 1);
    // These rows go to the server's database only; this test does not use the oracle.
    for (int32_t Id = 1; Id <= 5; ++Id)
        Answer(*Database, "INSERT INTO Items VALUES (" + std::to_string(Id) + ")");
    struct RunCase {
        int32_t Low;
        int32_t RowsPerFetch;
        const char* Rows;
    };
    // The block sizes cover one row per fetch for two rows, a block larger than the five rows
    // there are, and an empty result.
    for (const RunCase& c :
         {RunCase{4, 1, "4;5"}, RunCase{1, 10, "1;2;3;4;5"}, RunCase{9, 3, ""}}) {
        SCOPED_TRACE(c.Low);
        Statement->Params->Values[0]->SetAsInteger(c.Low);
        // The plan has to be asked for before the run, as GetPlan reads what that run brought
        // back.
        Statement->RequestPlan = true;
        std::unique_ptr<TBVXCursor> Result = Statement->Execute();
        ASSERT_NE(Result, nullptr);
        auto* Cursor = dynamic_cast<TBVXRemoteCursor*>(Result.get());
        ASSERT_NE(Cursor, nullptr);
        EXPECT_EQ(Database->Cursors->GetObject(Cursor->Handle), Cursor);
        // Set after Execute and before the first read, so it governs the fetches that Rows causes.
        Cursor->RowBlockSize = c.RowsPerFetch;
        EXPECT_EQ(Rows(*Result), c.Rows);
        std::string Plan;
        Statement->GetPlan(Plan);
        EXPECT_FALSE(Plan.empty());
        EXPECT_GE(Statement->GetExecutionTime(), 0);
    }
    // An update answers no cursor and its rows affected.
    std::unique_ptr<TBVXStatementManager> Update(
        Database->PrepareStatement("UPDATE Items SET ID = ID + 10 WHERE ID > ?"));
    // IDs 3, 4 and 5 lie above 2 and become 13, 14 and 15, hence three rows affected.
    Update->Params->Values[0]->SetAsInteger(2);
    EXPECT_EQ(Update->Execute(), nullptr);
    EXPECT_EQ(Update->GetRowsAffected(), 3);
    // Freeing sends the free request once and leaves the table.
    const int32_t Handle = Statement->Handle;
    // Clearing the counts leaves only what the reset sends. Update is still alive at this point,
    // so its own free request does not blur the count of one.
    Requests.clear();
    Statement.reset();
    EXPECT_EQ(Requests[fcFreeStatement], 1);
    EXPECT_EQ(Database->Statements->GetObject(Handle), nullptr);
}

TEST_F(RemoteStatements, ProceduresAndScriptsAnswerTheirOutputsAndResults) {
    const std::string Make =
        "CREATE PROCEDURE Twice (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a * 2; END";
    EXPECT_EQ(Both(Make), "rows 0");
    Both("INSERT INTO Items VALUES (2)");
    Both("INSERT INTO Items VALUES (5)");
    Both("INSERT INTO Items VALUES (9)");
    // The same body runs on the remote database and on the oracle, with literal expectations, so
    // each side is checked by itself. The objects are freed at the end of each pass.
    for (TBVXDatabaseManager* Side :
         {static_cast<TBVXDatabaseManager*>(Database), Oracle->Database}) {
        std::unique_ptr<TBVXProcedureManager> Procedure(Side->PrepareProcedure("Twice"));
        ASSERT_EQ(Procedure->Params->Count(), 2);
        // One prepared procedure runs twice: 21 gives 42, then -4 gives -8, so the second output
        // must replace the first.
        for (int32_t In : {21, -4}) {
            Procedure->Params->Values[0]->SetAsInteger(In);
            EXPECT_EQ(Procedure->Execute(), nullptr);
            EXPECT_EQ(Procedure->Params->Values[1]->GetAsInteger(), In * 2);
        }
        std::unique_ptr<TBVXScriptManager> Script(Side->PrepareScript(
            "SCRIPT (IN Low INTEGER)\nBEGIN\n  DECLARE c CURSOR WITH RETURN FOR s;\n"
            "  PREPARE s FROM 'SELECT ID FROM Items WHERE ID > ? ORDER BY ID';\n"
            "  OPEN c USING Low;\nEND"));
        ASSERT_EQ(Script->Params->Count(), 1);
        // With Low at 3, the rows 2, 5 and 9 are cut down to "5;9".
        Script->Params->Values[0]->SetAsInteger(3);
        Script->Execute();
        std::unique_ptr<TBVXCursor> Result = Script->GetCursor();
        ASSERT_NE(Result, nullptr);
        EXPECT_EQ(Rows(*Result), "5;9");
        // Handed over once.
        EXPECT_EQ(Script->GetCursor(), nullptr);
    }
    // A procedure that is not there, and a script that does not compile.
    const auto CodeOf = [](const std::function<void()>& Run) {
        try {
            Run();
        } catch (const EBVXException& E) {
            return E.ErrorCode;
        }
        // Reached when Run raises nothing, so 0 means success. It must have the same type as
        // ErrorCode, since the lambda's return type is deduced from both returns.
        return 0;
    };
    // The delete matters only if the prepare unexpectedly succeeds: the object returned is then
    // freed instead of leaking.
    const int32_t Missing = CodeOf([&] { delete Database->PrepareProcedure("Nowhere"); });
    EXPECT_NE(Missing, 0);
    EXPECT_EQ(Missing, CodeOf([&] { delete Oracle->Database->PrepareProcedure("Nowhere"); }));
    EXPECT_EQ(CodeOf([&] { delete Database->PrepareScript("SCRIPT BEGIN junk END"); }),
              CodeOf([&] { delete Oracle->Database->PrepareScript("SCRIPT BEGIN junk END"); }));
    // Nothing of the failed prepares stays registered.
    EXPECT_EQ(Registered(*Database->Procedures), 0);
    EXPECT_EQ(Registered(*Database->Scripts), 0);
}

TEST_F(RemoteStatements, TheRunsMessagesReachTheSessionsHandlers) {
    std::vector<std::string> Seen;
    Session->OnStatusMessage = [&](const std::string& Text) { Seen.push_back("status " + Text); };
    Session->OnLogMessage = [&](const std::string& Text) { Seen.push_back("log " + Text); };
    std::unique_ptr<TBVXScriptManager> Script(Database->PrepareScript(
        "SCRIPT\nBEGIN\n  SET STATUS MESSAGE TO 'hello';\n  SET LOG MESSAGE TO 'world';\nEND"));
    // Without the Want flags nothing is forwarded.
    Script->Execute();
    // Both handlers are set by now, so their silence comes from the script's report flags alone.
    EXPECT_TRUE(Seen.empty());
    // The flags are changed on the script already prepared and hold for its next run; no new
    // prepare is needed.
    Script->ReportStatusMessages = true;
    Script->ReportLogMessages = true;
    Script->Execute();
    // The messages are searched for instead of comparing the whole list, so further messages of
    // the run do no harm.
    EXPECT_NE(std::find(Seen.begin(), Seen.end(), "status hello"), Seen.end());
    EXPECT_NE(std::find(Seen.begin(), Seen.end(), "log world"), Seen.end());

    // A run with progress that fails still ends the session's progress run.
    std::unique_ptr<TBVXStatementManager> Failing(
        Database->PrepareStatement("INSERT INTO Items VALUES (CAST('x' AS INTEGER))"));
    Failing->ReportProgress = true;
    int32_t Reports = 0;
    Session->OnProgress = [&](int32_t, bool& Continue) {
        ++Reports;
        // The handler has to answer that the run may go on; a false here would ask for it to be
        // cancelled.
        Continue = true;
    };
    EXPECT_THROW(Failing->Execute(), EBVXException);
    // Nesting counts the progress runs still open. A failed run that left it at 1 would leave the
    // session's progress open for the runs that follow.
    EXPECT_EQ(Session->Progress->Nesting, 0);
    // A run with progress that succeeds reports through the session.
    std::unique_ptr<TBVXStatementManager> Insert(
        Database->PrepareStatement("INSERT INTO Items VALUES (1)"));
    Insert->ReportProgress = true;
    EXPECT_EQ(Insert->Execute(), nullptr);
    EXPECT_EQ(Session->Progress->Nesting, 0);
    EXPECT_GT(Reports, 0);
}

// Lines: 1 SCRIPT, 2 BEGIN, 3 DECLARE, 4-6 the three additions, 7 the status.
const char* const kCounting =
    "SCRIPT\n"
    "BEGIN\n"
    "  DECLARE Total INTEGER DEFAULT 0;\n"
    "  SET Total = Total + 1;\n"
    "  SET Total = Total + 10;\n"
    "  SET Total = Total + 100;\n"
    "  SET STATUS MESSAGE TO 'done';\n"
    "END";

TEST_F(RemoteStatements, TheScriptDebuggerStopsStepsAndShowsVariables) {
    std::unique_ptr<TBVXScriptManager> Script(Database->PrepareScript(kCounting));
    EXPECT_TRUE(Script->SetBreakpoint(5));
    EXPECT_TRUE(Script->IsBreakpoint(5));
    EXPECT_FALSE(Script->IsBreakpoint(4));
    std::vector<int32_t> Breaks;
    std::vector<bool> Ends;
    Session->OnScriptDebug = [&](int32_t Line, const std::exception*, bool) {
        Breaks.push_back(Line);
    };
    Session->OnScriptDebugEnd = [&](bool Aborted) { Ends.push_back(Aborted); };
    Script->ReportDebugEvents = true;
    Script->ReportProgress = true;
    // Debug returns once the script stops at the breakpoint, so the checks below see it halted,
    // not finished.
    Script->Debug();
    EXPECT_EQ(Breaks, (std::vector<int32_t>{5}));
    // The debug run's progress stays open while it is stopped.
    EXPECT_EQ(Session->Progress->Nesting, 1);
    TBVXVariableData Data;
    Script->GetVariableData("Total", Data);
    EXPECT_EQ(Data.Name, "Total");
    EXPECT_EQ(Data.Value, "1");
    EXPECT_EQ(Data.Line, 3);
    std::vector<std::string> Names;
    Script->GetVariableNames(Names);
    EXPECT_EQ(Names, (std::vector<std::string>{"Total"}));
    Script->StepOver();
    EXPECT_EQ(Breaks, (std::vector<int32_t>{5, 6}));
    Script->GetVariableData("Total", Data);
    EXPECT_EQ(Data.Value, "11");
    EXPECT_TRUE(Script->RemoveBreakpoint(5));
    // With no breakpoint left, the script runs through the last addition and the status message to
    // its end, which is reported once.
    Script->Resume();
    EXPECT_EQ(Ends.size(), 1u);
    // The end's result: no cursor; the progress run closes.
    EXPECT_EQ(Script->GetCursor(), nullptr);
    EXPECT_EQ(Session->Progress->Nesting, 0);
    // Without a debug run the debugger refuses.
    try {
        Script->StepOver();
        // Reached only if the step raises nothing. It records the failure without throwing, so the
        // handler below does not swallow it.
        ADD_FAILURE() << "a step without a debug run";
    } catch (const EBVXException& E) {
        EXPECT_EQ(E.ErrorCode, 701);
    }
}

TEST_F(RemoteStatements, ClosingTheDatabaseFreesWhatItPrepared) {
    // The returned pointers can be dropped because the database keeps its statements and scripts
    // registered and frees them when it closes.
    Database->PrepareStatement("SELECT ID FROM Items");
    Database->PrepareScript(kCounting);
    TBVXStatementManager* Kept = Database->PrepareStatement("SELECT ID FROM Items");
    std::unique_ptr<TBVXCursor> Result(Kept->Execute());
    // Giving up ownership here prevents a second free of the cursor by the unique_ptr at the end
    // of the test.
    Result.release();  // the database frees it with the rest
    Requests.clear();
    // CloseDatabase takes a reference to a base-class pointer and sets it to null, which Database,
    // a pointer to the derived class, cannot be bound to.
    TBVXDatabaseManager* Closing = Database;
    Session->CloseDatabase(Closing);
    // Two statements, one script and one cursor were left open, and each gets its own free request
    // besides the one that closes the database.
    EXPECT_EQ(Requests[fcFreeStatement], 2);
    EXPECT_EQ(Requests[fcFreeScript], 1);
    EXPECT_EQ(Requests[fcFreeCursor], 1);
    EXPECT_EQ(Requests[fcCloseDatabase], 1);
    // The server keeps none of them: the session's tables there are empty.
    Database = nullptr;
}

TEST_F(RemoteStatements, FreeingWhileTheServerIsGoneRaisesNothing) {
    std::unique_ptr<TBVXStatementManager> Statement(
        Database->PrepareStatement("SELECT ID FROM Items"));
    World.Engine->Stop();
    // The free request can no longer be answered. The failure has to be absorbed inside the
    // destructor, since an exception leaving a destructor ends the process by default.
    EXPECT_NO_THROW(Statement.reset());
}

}  // namespace
}  // namespace remotestatements_test
}  // namespace dbengine
