// The server's statement, procedure and script requests through a real
// connection: prepare with parameter definitions, execution replies with
// and without a result cursor, compile errors, the progress, status and log
// call-backs and their handlers' lifetime, a client that goes away during a
// run, and the script debugger driven over the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace serverstatements_test {
namespace {

using server_test::TAnswer;
using server_test::TServerRequests;
using server_test::TTestClient;

// What a run sent back before its reply, and how progress is answered.
struct TCallbacks {
    // Call-back codes in the order they came. The code that ends the run, 0 or a failure, is not
    // put here.
    std::vector<int32_t> Codes;
    std::vector<std::string> Status;
    std::vector<std::string> Log;
    // One line number for each debugger-stopped notice, in the order the notices came.
    std::vector<int32_t> BreakLines;
    // Raised before Continue is asked, so the first report passes 1, the second 2.
    int32_t Progress = 0;
    // The debugger's notices (9004 and 9005) among the codes, in order.
    std::vector<int32_t> Debugger() const {
        std::vector<int32_t> Result;
        for (int32_t Code : Codes)
            if (Code == BVX_MESSAGE_DEBUGGER_STOPPED || Code == BVX_MESSAGE_DEBUGGER_FINISHED)
                Result.push_back(Code);
        return Result;
    }
    // The answer to the n-th progress call-back (from 1).
    std::function<bool(int32_t)> Continue = [](int32_t) { return true; };
};

// Sends Call and answers the call-backs until its reply, which is read into
// Call.
template <class C>
TAnswer RunCall(TTestClient& Client, C& Call, TCallbacks& Seen) {
    // The request goes out once; everything received after it is either a call-back to answer or
    // the reply that ends the loop.
    Client.SendCall(Call);
    const int64_t V = Client.Version;
    for (;;) {
        const int32_t Code = Client.Receive();
        TBVXMemoryStream& In = *Client.Comms->ReceiveMsg;
        // This relies on the call-back codes forming one unbroken range from progress to debugger
        // finished. A code outside it is taken as the reply, so a new call-back outside the range
        // would be misread as a failure.
        if (Code >= BVX_MESSAGE_PROGRESS && Code <= BVX_MESSAGE_DEBUGGER_FINISHED) {
            Seen.Codes.push_back(Code);
            bool Answer = true;
            if (Code == BVX_MESSAGE_PROGRESS) {
                TBVXProgressCallback P;
                ReadRequest(In, P, V);
                // A False from Continue becomes the answer sent back below, which is how a test
                // stops a run.
                Answer = Seen.Continue(++Seen.Progress);
            } else if (Code == BVX_MESSAGE_STATUS || Code == BVX_MESSAGE_LOG) {
                // Status and log call-backs share one layout; the code alone decides which list
                // gets the text.
                TBVXStatusMessageCallback M;
                ReadRequest(In, M, V);
                (Code == BVX_MESSAGE_STATUS ? Seen.Status : Seen.Log).push_back(M.Text);
            } else if (Code == BVX_MESSAGE_DEBUGGER_STOPPED) {
                TBVXScriptBreakCallback B;
                ReadRequest(In, B, V);
                Seen.BreakLines.push_back(B.Line);
            } else {
                // What is left of the range is the finished notice. Its body is read but only its
                // code is kept.
                TBVXScriptEndCallback E;
                ReadRequest(In, E, V);
            }
            // Status, log and debugger notices are answered as well, with True, since only a
            // progress report can change Answer. The answer goes out before the next message is
            // received.
            Client.Send(fcGeneralCallbackResponse,
                        [&](TBVXMemoryStream& S) { S.WriteBoolean(Answer); });
            continue;
        }
        TAnswer Result;
        Result.Code = Code;
        // Only a reply of 0 has the layout of Call; with another code Call's result fields are not
        // read, and the body is a failure reply instead.
        if (Code == 0) {
            ReadReply(In, Call, V);
            EXPECT_EQ(In.Remaining(), 0) << "the reply is read whole";
        } else {
            Result.Failure.Code = Code;
            ReadFailureReply(In, Result.Failure, V);
        }
        return Result;
    }
}

// Every test starts with Items holding the IDs 1 to 5, and the expected row counts rest on that:
// "ID > 2" gives 3 rows, "ID > 3" gives 2, and an UPDATE without a condition touches 5.
class ServerRuns : public TServerRequests {
  protected:
    void SetUp() override {
        ASSERT_GT(Db, 0);
        for (int32_t Id = 1; Id <= 5; ++Id)
            ASSERT_EQ(Exec("INSERT INTO Items (ID) VALUES (" + std::to_string(Id) + ")"), 1);
    }
    // Prepare of any kind into Params; the handle, or the failure code
    // negated (its reply in LastFailure).
    template <class C>
    int32_t Prepare(const std::string& Text, TBVXParamValues& Params, TTestClient* On = nullptr,
                    int32_t Database = 0) {
        // The call type C picks statement, procedure or script. A Database of 0 means the
        // fixture's Db and a null On the fixture's Client; a test that passes its own client must
        // also pass the database handle which that client opened.
        C Call;
        Call.Database = Database ? Database : Db;
        Call.Text = Text;
        Call.Params = &Params;
        const TAnswer A = (On ? *On : *Client).Call(Call);
        // Overwritten by successful calls too, so a test has to look at it before the next
        // Prepare.
        LastFailure = A.Failure;
        // Handles are positive, so the sign tells the outcomes apart: code 1103 comes back as
        // -1103.
        return A.Code == 0 ? Call.Handle : -A.Code;
    }
    // The line, column and message of the latest Prepare, for tests that expect it to fail.
    TBVXFailureReply LastFailure;
};

// One SELECT and one UPDATE go through the same prepare and execute path; the result handle tells
// them apart, non-zero for a cursor to fetch from and 0 for none.
TEST_F(ServerRuns, PrepareAndExecuteWithAndWithoutAResultCursor) {
    TBVXParamValues Params;
    const int32_t Select =
        Prepare<TBVXPrepareStatementCall>("SELECT ID FROM Items WHERE ID > ?", Params);
    ASSERT_GT(Select, 0);
    ASSERT_EQ(Params.Count(), 1) << "the parameter list comes with its definitions";

    // The list that Prepare filled is given its value and sent back as the input. With 2 the rows
    // 3, 4 and 5 match, hence the row count of 3 below.
    Params.Values[0]->SetAsInteger(2);
    TBVXExecuteStatementCall Run;
    Run.Statement = Select;
    Run.Params = &Params;
    Run.OutParams = &Params;
    testing::TMemoryCursor Result("result");
    // The cursor is attached before the run because reading the reply fills in its columns, which
    // are checked below.
    Run.Result.AttachCursor(Result);
    TCallbacks Seen;
    ASSERT_EQ(RunCall(*Client, Run, Seen).Code, 0);
    EXPECT_TRUE(Seen.Codes.empty()) << "nothing was asked for";
    ASSERT_NE(Run.Result.Handle, 0);
    EXPECT_EQ(Run.Result.State.RowCount, 3);
    EXPECT_GE(Run.ExecutionTime, 0);
    EXPECT_GE(Result.Columns->Count, 1);
    // The result cursor is served like a table's.
    TBVXFirstRowCall First;
    First.Cursor = Run.Result.Handle;
    // More than the three rows there are, so the fetch size does not cut the result short.
    First.RowsPerFetch = 10;
    ASSERT_EQ(Client->Call(First).Code, 0);
    EXPECT_EQ(First.Result.State.RowCount, 3);
    EXPECT_FALSE(First.Result.Block.Entries.empty());

    // An UPDATE: the rows affected and a description of a single 0.
    TBVXParamValues None;
    const int32_t Update = Prepare<TBVXPrepareStatementCall>("UPDATE Items SET ID = ID + 10", None);
    ASSERT_GT(Update, 0);
    TBVXExecuteStatementCall Change;
    Change.Statement = Update;
    Change.Params = &None;
    Change.OutParams = &None;
    TCallbacks Quiet;
    ASSERT_EQ(RunCall(*Client, Change, Quiet).Code, 0);
    EXPECT_EQ(Change.RowsAffected, 5);
    EXPECT_EQ(Change.Result.Handle, 0);

    // The first free succeeds. From then on the handle is unknown, and both a second free and an
    // execution get 1103.
    EXPECT_EQ(Client->HandleRequest<fcFreeStatement>(Update), 0);
    EXPECT_EQ(Client->HandleRequest<fcFreeStatement>(Update), 1103);
    TBVXExecuteStatementCall Freed;
    Freed.Statement = Update;
    Freed.Params = &None;
    EXPECT_EQ(Client->Call(Freed).Code, 1103);
}

TEST_F(ServerRuns, CompileErrorsCarryTheirLineAndColumn) {
    TBVXParamValues Params;
    EXPECT_LT(Prepare<TBVXPrepareStatementCall>("SELECT ID\nFROM Items WHERE", Params), 0);
    EXPECT_EQ(LastFailure.Line, 2);
    EXPECT_GT(LastFailure.Column, 0);
    EXPECT_FALSE(LastFailure.Message.empty());
    // The script itself is complete; the word after its END is what makes the compilation fail.
    EXPECT_LT(Prepare<TBVXPrepareScriptCall>("SCRIPT BEGIN DECLARE x INTEGER; END junk", Params),
              0);
    EXPECT_GT(LastFailure.Line, 0);
    // A database handle the client does not hold.
    EXPECT_EQ(Prepare<TBVXPrepareStatementCall>("SELECT ID FROM Items", Params, nullptr, 999),
              -1103);
}

TEST_F(ServerRuns, ProgressCallbacksAndAStopAnswer) {
    TTestClient Fast(World.Port);
    // Set before connecting, on a client of its own, so the fixture's Client keeps its interval.
    Fast.ProgressInterval = 0;
    ASSERT_EQ(Fast.Connect().Code, 0);
    ASSERT_EQ(Fast.LoginAsAdministrator().Code, 0);
    const int32_t Database = Fast.OpenDatabase("Db");
    TBVXParamValues None;
    const int32_t Update =
        Prepare<TBVXPrepareStatementCall>("UPDATE Items SET ID = ID + 100", None, &Fast, Database);
    ASSERT_GT(Update, 0);
    // Runs the one prepared statement again and again; only the wish for progress and the record
    // of call-backs differ between the runs.
    auto Execute = [&](bool Progress, TCallbacks& Seen) {
        TBVXExecuteStatementCall Call;
        Call.Statement = Update;
        Call.Want.Progress = Progress;
        Call.Params = &None;
        Call.OutParams = &None;
        return RunCall(Fast, Call, Seen);
    };
    TCallbacks All;
    ASSERT_EQ(Execute(true, All).Code, 0);
    // The stopped run below refuses its second report, so a full run has to make at least two for
    // the comparison to mean anything.
    EXPECT_GE(All.Progress, 2);

    TCallbacks Stopped;
    // Report 1 is answered True, report 2 and later ones False.
    Stopped.Continue = [](int32_t N) { return N < 2; };
    const TAnswer A = Execute(true, Stopped);
    EXPECT_NE(A.Code, 0) << "a False answer stops the run with a failure";
    // After the stop only the run's closing report comes.
    EXPECT_LE(Stopped.Progress, 3);
    // The stop comes at the second report, so this holds only if the full run made three or more.
    // Keep that in mind when changing the table's size or the interval.
    EXPECT_LT(Stopped.Progress, All.Progress);

    // The handlers went with the runs: without progress wanted nothing comes.
    TCallbacks None2;
    // It also shows that the connection and the prepared statement still work after a stopped run.
    EXPECT_EQ(Execute(false, None2).Code, 0);
    EXPECT_TRUE(None2.Codes.empty());
}

TEST_F(ServerRuns, StatusAndLogMessagesOfAScript) {
    TBVXParamValues Params;
    const int32_t Script = Prepare<TBVXPrepareScriptCall>(
        "SCRIPT\nBEGIN\n  SET STATUS MESSAGE TO 'hello';\n  SET LOG MESSAGE TO 'world';\nEND",
        Params);
    ASSERT_GT(Script, 0);
    // The order matters: the run that wants messages goes first, so the second would show any
    // handler left over from it.
    for (const bool Want : {true, false}) {
        SCOPED_TRACE(Want);
        TBVXExecuteScriptCall Run;
        Run.Script = Script;
        Run.Want.StatusMessages = Want;
        Run.Want.LogMessages = Want;
        Run.Params = &Params;
        Run.OutParams = &Params;
        testing::TMemoryCursor Result("r");
        Run.Result.AttachCursor(Result);
        TCallbacks Seen;
        ASSERT_EQ(RunCall(*Client, Run, Seen).Code, 0);
        EXPECT_EQ(Run.Result.Handle, 0);
        if (Want) {
            // Other status texts may come beside "hello", so it is searched for, while the log has
            // to hold "world" and nothing else.
            EXPECT_NE(std::find(Seen.Status.begin(), Seen.Status.end(), "hello"),
                      Seen.Status.end());
            EXPECT_EQ(Seen.Log, (std::vector<std::string>{"world"}));
        } else {
            EXPECT_TRUE(Seen.Codes.empty());
        }
    }
}

TEST_F(ServerRuns, ProceduresAnswerTheirOutputsAndScriptsTheirResult) {
    ASSERT_EQ(Exec("CREATE PROCEDURE Twice (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a * 2; END"),
              0);
    TBVXParamValues Params;
    // The text here is the procedure's name, not SQL. The parameters come back in the order of
    // their declaration: a at 0, b at 1.
    const int32_t Procedure = Prepare<TBVXPrepareProcedureCall>("Twice", Params);
    ASSERT_GT(Procedure, 0);
    ASSERT_EQ(Params.Count(), 2);
    Params.Values[0]->SetAsInteger(21);
    TBVXExecuteProcedureCall Call;
    Call.Procedure = Procedure;
    Call.Params = &Params;
    // Input and output share one list, so the reply writes b into the list that carried a: 21 goes
    // in and 42 is read from index 1.
    Call.OutParams = &Params;
    TCallbacks Seen;
    ASSERT_EQ(RunCall(*Client, Call, Seen).Code, 0);
    EXPECT_EQ(Params.Values[1]->GetAsInteger(), 42);
    EXPECT_EQ(Call.Result.Handle, 0);
    EXPECT_EQ(Client->HandleRequest<fcFreeProcedure>(Procedure), 0);

    TBVXParamValues ScriptParams;
    const int32_t Script = Prepare<TBVXPrepareScriptCall>(
        "SCRIPT (IN Low INTEGER)\nBEGIN\n  DECLARE c CURSOR WITH RETURN FOR s;\n"
        "  PREPARE s FROM 'SELECT ID FROM Items WHERE ID > ?';\n  OPEN c USING Low;\nEND",
        ScriptParams);
    ASSERT_GT(Script, 0);
    // Low is 3, so the cursor that the script leaves open holds the rows 4 and 5.
    ScriptParams.Values[0]->SetAsInteger(3);
    TBVXExecuteScriptCall Run;
    Run.Script = Script;
    Run.Params = &ScriptParams;
    Run.OutParams = &ScriptParams;
    testing::TMemoryCursor Result("r");
    Run.Result.AttachCursor(Result);
    ASSERT_EQ(RunCall(*Client, Run, Seen).Code, 0);
    ASSERT_NE(Run.Result.Handle, 0);
    EXPECT_EQ(Run.Result.State.RowCount, 2);
}

TEST_F(ServerRuns, AClientThatGoesAwayStopsTheRunAtItsNextReport) {
    ASSERT_EQ(Exec("CREATE TABLE Big (ID INTEGER, V INTEGER)"), 0);
    ASSERT_EQ(Exec("INSERT INTO Big (ID, V) VALUES (1, 0)"), 1);
    // Each step copies the table into itself and doubles it: 1, 2, 4 and so on, up to 32768 rows
    // after 15 steps. The size gives the UPDATE enough work to be still running when its client
    // goes.
    for (int32_t Step = 0; Step < 15; ++Step)
        ASSERT_GT(Exec("INSERT INTO Big SELECT ID, V FROM Big"), 0);
    const int32_t Total = 1 << 15;
    {
        TTestClient Gone(World.Port);
        ASSERT_EQ(Gone.Connect().Code, 0);
        ASSERT_EQ(Gone.LoginAsAdministrator().Code, 0);
        const int32_t Database = Gone.OpenDatabase("Db");
        TBVXParamValues None;
        const int32_t Update =
            Prepare<TBVXPrepareStatementCall>("UPDATE Big SET V = 1", None, &Gone, Database);
        ASSERT_GT(Update, 0);
        TBVXExecuteStatementCall Call;
        Call.Statement = Update;
        Call.Params = &None;
        // Sent without receiving anything, so the connection is closed while the request is still
        // unanswered.
        Gone.SendCall(Call);
        Gone.Close();
        // The session stays as a dead one once its connection has ended.
        for (int32_t Wait = 0; Wait < 600; ++Wait) {
            // A session that is gone and one without a connection both end the wait. Passing false
            // looks it up without locking it, so no unlock follows. The wait lasts at most 600
            // times 50 ms, or 30 seconds.
            TBVXServerSessionManager* S = World.Engine->FindServerSession(Gone.SessionID, false);
            if (!S || !S->IsAttached()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The checks inside use EXPECT because ASSERT returns without a value, which does not compile
    // in a lambda that returns a vector.
    const std::vector<int64_t> Counts = [&] {
        TBVXParamValues None;
        const int32_t Count =
            Prepare<TBVXPrepareStatementCall>("SELECT COUNT(*) FROM Big WHERE V = 1", None);
        TBVXExecuteStatementCall Call;
        Call.Statement = Count;
        Call.Params = &None;
        Call.OutParams = &None;
        server_test::TMirror M;
        Call.Result.AttachCursor(*M.Cursor);
        TCallbacks Seen;
        EXPECT_EQ(RunCall(*Client, Call, Seen).Code, 0);
        // The mirror needs the state from the execution reply, and Ready called on it, before
        // Column can read values out of a fetched block.
        M.State = Call.Result.State;
        M.Ready();
        TBVXFirstRowCall First;
        First.Cursor = Call.Result.Handle;
        EXPECT_EQ(Client->Call(First).Code, 0);
        const std::vector<int32_t> Values = M.Column(First.Result.Block, 0);
        return std::vector<int64_t>(Values.begin(), Values.end());
    }();
    // COUNT gives a single row; checking that first keeps the index below in range.
    ASSERT_EQ(Counts.size(), 1u);
    // A count of 0 passes as well. Only 32768, a finished UPDATE, fails.
    EXPECT_LT(Counts[0], Total) << "the run stopped before its end";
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

// The helpers all work on the one script prepared here. Debug starts a run, Control moves or ends
// it, and both return once the server has replied, at a stop or at the end; Line and Variable can
// then be used between them.
class ServerDebugger : public ServerRuns {
  protected:
    void SetUp() override {
        // Has to come first, as Prepare uses the database handle and the client that the base
        // fixture sets up.
        ServerRuns::SetUp();
        Script = Prepare<TBVXPrepareScriptCall>(kCounting, Params);
        ASSERT_GT(Script, 0);
    }
    bool Line(int32_t Code, int32_t At) {
        TBVXScriptLineCall<fcSetScriptBreakpoint> Call;  // the fields of all three
        Call.Script = Script;
        Call.Line = At;
        // The code is passed separately from the call type, because setting, removing and asking
        // about a breakpoint send the same fields. Call's own code is not used here.
        Client->Send(Code, [&](TBVXMemoryStream& S) { WriteRequest(S, Call, Client->Version); });
        const TAnswer A =
            Client->Answer([&](TBVXMemoryStream& S) { ReadReply(S, Call, Client->Version); });
        EXPECT_EQ(A.Code, 0);
        // When asking, true means that the line has a breakpoint; setting and removing answer true
        // on success.
        return Call.Result;
    }
    TAnswer Debug(bool Notices, TCallbacks& Seen) {
        TBVXDebugScriptCall Call;
        Call.Script = Script;
        Call.Want.StatusMessages = true;
        // Turns only the stopped and finished notices on or off; status messages are wanted either
        // way, so 'done' can arrive in both forms.
        Call.WantDebuggerEvents = Notices;
        Call.Params = &Params;
        return RunCall(*Client, Call, Seen);
    }
    template <int32_t Code>
    TAnswer Control(TCallbacks& Seen) {
        TBVXHandleCall<Code> Call;
        Call.Handle = Script;
        // Goes through RunCall because notices and status messages of the continued run can come
        // before the reply.
        return RunCall(*Client, Call, Seen);
    }
    std::string Variable(const std::string& Name) {
        TBVXGetScriptVariableDataCall Call;
        Call.Script = Script;
        Call.VariableName = Name;
        EXPECT_EQ(Client->Call(Call).Code, 0);
        return Call.ValueText;
    }
    TBVXParamValues Params;
    int32_t Script = 0;
};

TEST_F(ServerDebugger, NoticesComeBeforeTheRepliesOfDebugAndStep) {
    EXPECT_TRUE(Line(fcSetScriptBreakpoint, 5));
    EXPECT_TRUE(Line(fcScriptBreakpoint, 5));
    EXPECT_FALSE(Line(fcScriptBreakpoint, 4));

    TCallbacks Seen;
    ASSERT_EQ(Debug(true, Seen).Code, 0);
    EXPECT_EQ(Seen.Debugger(), (std::vector<int32_t>{BVX_MESSAGE_DEBUGGER_STOPPED}))
        << "answered only after the break notice";
    EXPECT_EQ(Seen.Codes.back(), BVX_MESSAGE_DEBUGGER_STOPPED);
    EXPECT_EQ(Seen.BreakLines, (std::vector<int32_t>{5}));
    EXPECT_EQ(Variable("Total"), "1");
    TBVXGetScriptVariableNamesCall Names;
    Names.Script = Script;
    ASSERT_EQ(Client->Call(Names).Code, 0);
    EXPECT_EQ(Names.Names, (std::vector<std::string>{"Total"}));

    TCallbacks Step;
    ASSERT_EQ(Control<fcStepOverScript>(Step).Code, 0);
    EXPECT_EQ(Step.BreakLines, (std::vector<int32_t>{6})) << "answered after the next stop";
    EXPECT_EQ(Step.Debugger(), (std::vector<int32_t>{BVX_MESSAGE_DEBUGGER_STOPPED}));
    EXPECT_EQ(Variable("Total"), "11");

    EXPECT_TRUE(Line(fcRemoveScriptBreakpoint, 5));
    EXPECT_FALSE(Line(fcScriptBreakpoint, 5));
    TCallbacks Rest;
    ASSERT_EQ(Control<fcResumeScript>(Rest).Code, 0);
    EXPECT_EQ(Rest.Debugger(), (std::vector<int32_t>{BVX_MESSAGE_DEBUGGER_FINISHED}))
        << "answered after the end";
    EXPECT_NE(std::find(Rest.Status.begin(), Rest.Status.end(), "done"), Rest.Status.end());

    // The outcome of a debugged run is fetched separately after its end. This script opens no
    // cursor, so the handle is 0.
    TBVXGetScriptCursorCall Take;
    Take.Script = Script;
    Take.OutParams = &Params;
    TCallbacks After;
    ASSERT_EQ(RunCall(*Client, Take, After).Code, 0);
    EXPECT_EQ(Take.Result.Handle, 0);
    TCallbacks Late;
    EXPECT_EQ(Control<fcResumeScript>(Late).Code, 701) << "the run is over";
    EXPECT_TRUE(Late.Codes.empty()) << "the handlers were cleared";
}

TEST_F(ServerDebugger, WithoutNoticesRequestsAreAnsweredAtTheNextStopOrTheEnd) {
    ASSERT_TRUE(Line(fcSetScriptBreakpoint, 5));
    TCallbacks Seen;
    ASSERT_EQ(Debug(false, Seen).Code, 0);
    EXPECT_TRUE(std::count(Seen.Codes.begin(), Seen.Codes.end(), BVX_MESSAGE_DEBUGGER_STOPPED) ==
                0);
    EXPECT_EQ(Variable("Total"), "1") << "stopped at the breakpoint";
    TCallbacks Rest;
    ASSERT_EQ(Control<fcResumeScript>(Rest).Code, 0);
    EXPECT_TRUE(Rest.Debugger().empty());

    // No breakpoint: the request is answered when the run ends.
    ASSERT_TRUE(Line(fcRemoveScriptBreakpoint, 5));
    // A second run of the same script handle, now with no breakpoint to stop it.
    TCallbacks Whole;
    ASSERT_EQ(Debug(false, Whole).Code, 0);
    TCallbacks Late;
    // The refusal shows that the run had already ended when the debug request was answered.
    EXPECT_EQ(Control<fcResumeScript>(Late).Code, 701);
}

TEST_F(ServerDebugger, StopEndsTheRunAfterItsEndNotice) {
    ASSERT_TRUE(Line(fcSetScriptBreakpoint, 4));
    TCallbacks Seen;
    ASSERT_EQ(Debug(true, Seen).Code, 0);
    EXPECT_EQ(Seen.BreakLines, (std::vector<int32_t>{4}));
    TCallbacks Stopped;
    ASSERT_EQ(Control<fcStopScript>(Stopped).Code, 0);
    // Exactly one notice: the run ends without another stop on the way.
    EXPECT_EQ(Stopped.Debugger(), (std::vector<int32_t>{BVX_MESSAGE_DEBUGGER_FINISHED}));
    // The script runs again from the start.
    TCallbacks Again;
    ASSERT_EQ(Debug(true, Again).Code, 0);
    EXPECT_EQ(Again.BreakLines, (std::vector<int32_t>{4}));
    EXPECT_EQ(Variable("Total"), "0");
    TCallbacks End;
    // The second run is still held at its breakpoint, so it is ended before the script is freed.
    ASSERT_EQ(Control<fcStopScript>(End).Code, 0);
    EXPECT_EQ(Client->HandleRequest<fcFreeScript>(Script), 0);
}

// A script that never stops again keeps its Debug Script waiting; closing
// the connection (here: removing the session) ends that wait, so that the
// session's lock comes free and the session goes.
TEST_F(ServerRuns, ClosingTheConnectionEndsARequestWaitingForTheDebugger) {
    TTestClient Waiting(World.Port);
    ASSERT_EQ(Waiting.Connect().Code, 0);
    ASSERT_EQ(Waiting.LoginAsAdministrator().Code, 0);
    const int32_t Database = Waiting.OpenDatabase("Db");
    TBVXParamValues Params;
    // n is set to 1 on every pass, so "n >= 0" stays true and the script cannot end by itself.
    const int32_t Script = Prepare<TBVXPrepareScriptCall>(
        "SCRIPT\nBEGIN\n  DECLARE n INTEGER DEFAULT 0;\n  WHILE n >= 0 DO\n    SET n = 1;\n"
        "  END WHILE;\nEND",
        Params, &Waiting, Database);
    ASSERT_GT(Script, 0);
    TBVXDebugScriptCall Call;
    Call.Script = Script;
    Call.Params = &Params;
    // The reply is not waited for, since receiving here would block the test on a script that does
    // not end.
    Waiting.SendCall(Call);
    // Gives the server time to take up the request, so that the removal meets one that is really
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto Start = std::chrono::steady_clock::now();
    // Called straight on the engine from the test's thread. The time it takes is measured, because
    // a request that kept the session's lock would hold it up.
    EXPECT_TRUE(World.Engine->RemoveSession(Waiting.SessionID));
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(20));
    EXPECT_EQ(World.Engine->FindServerSession(Waiting.SessionID, false), nullptr);
}

}  // namespace
}  // namespace serverstatements_test
}  // namespace dbengine
