// The local script manager as an application drives it: a run with its
// parameters, status messages and result set; failures in the log; the
// breakpoint search; and the debugger on its own thread, which stops at
// breakpoints, on Pause, after a step and at a failing statement, shows the
// declared names, and ends on Stop, also when Stop comes from its own
// handler or the database closes. Threads hand over through the session's
// events and condition variables, never through sleeps.
#include "dbengine/exec/scriptmanager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace scriptmanager_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;
using TTexts = std::vector<std::string>;

// One report of the debug-break event: the line, the engine error's code (0
// without an error) and the paused flag.
struct TStop {
    // The defaults make the empty report {0, 0, false}, which WaitStop returns on a timeout. It
    // equals no stop the tests expect, so the caller's comparison fails too.
    int32_t Line = 0;
    int32_t Code = 0;
    bool Paused = false;
    // Lets EXPECT_EQ compare whole reports, and vectors of them, in one step.
    bool operator==(const TStop&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TStop& Stop) {
    return Out << "{line " << Stop.Line << ", code " << Stop.Code
               << (Stop.Paused ? ", paused}" : ", not paused}");
}

// Watches a session's debugger events from the test's thread. The handlers
// run on the debug thread; every wait is bounded only so that a fault fails
// the test instead of hanging it.
class TDebugProbe {
  public:
    // Without Breaks the session has no debug-break handler: runs never stop.
    explicit TDebugProbe(TBVXSessionManager& ASession, bool Breaks = true) : Session(ASession) {
        // Cleared first, so that a probe made without Breaks does not keep a handler set earlier
        // on the same session.
        Session.OnScriptDebug = nullptr;
        if (Breaks)
            Session.OnScriptDebug = [this](int32_t Line, const std::exception* Error, bool Paused) {
                // The cast gives null for a null Error and also for an exception that is not an
                // engine error, so code 0 covers both.
                const auto* engine = dynamic_cast<const EBVXException*>(Error);
                std::function<void()> inside;
                {
                    // Covers only the bookkeeping. The work is copied out under the lock and
                    // called after it is released, because it may call back into the probe and
                    // Lock is not recursive.
                    std::lock_guard<std::mutex> lock(Lock);
                    Stops.push_back({Line, engine ? engine->ErrorCode : 0, Paused});
                    // While the handler runs every session event is detached.
                    EventsDetachedInHandler = !Session.OnScriptDebug && !Session.OnStatusMessage;
                    inside = InsideHandler;
                }
                if (inside) inside();
                // Waiters are woken after the inside work, but a waiter that arrives meanwhile
                // already finds the report in Stops. A returned WaitStop therefore does not prove
                // that the inside work has finished.
                Changed.notify_all();
            };
        // Gets one entry per finished run, in order, so a probe that watches two runs finds the
        // second one's flag at WaitEnd(2).
        Session.OnScriptDebugEnd = [this](bool Aborted) {
            std::lock_guard<std::mutex> lock(Lock);
            Ends.push_back(Aborted);
            Changed.notify_all();
        };
    }
    ~TDebugProbe() {
        // Both handlers captured this, so they must leave the session before the probe's memory
        // goes.
        Session.OnScriptDebug = nullptr;
        Session.OnScriptDebugEnd = nullptr;
    }
    // A copy would receive no events, as the handlers point at the original, yet its destructor
    // would strip the original's handlers from the session.
    TDebugProbe(const TDebugProbe&) = delete;
    TDebugProbe& operator=(const TDebugProbe&) = delete;

    // The N-th report (from 1), once it came.
    TStop WaitStop(size_t N) {
        std::unique_lock<std::mutex> lock(Lock);
        // The predicate is tested before the first wait, so a report that came earlier is returned
        // at once. Reports count over the probe's whole life, not per run.
        if (!Changed.wait_for(lock, kBound, [&] { return Stops.size() >= N; })) {
            ADD_FAILURE() << "no debug report number " << N;
            return {};
        }
        // Copied out under the lock, since the debug thread may grow the vector at any time. N
        // starts at 1; 0 would index before the first entry.
        return Stops[N - 1];
    }
    // The aborted flag of the N-th debug-finished event (from 1), once it
    // came.
    bool WaitEnd(size_t N = 1) {
        std::unique_lock<std::mutex> lock(Lock);
        if (!Changed.wait_for(lock, kBound, [&] { return Ends.size() >= N; })) {
            ADD_FAILURE() << "the debug run did not end";
            // False is also the answer for a run that reached its end, so only the recorded
            // failure tells a timeout apart.
            return false;
        }
        return Ends[N - 1];
    }
    std::vector<TStop> AllStops() {
        std::lock_guard<std::mutex> lock(Lock);
        // Returns a copy, which the caller can read without the lock while the run goes on.
        return Stops;
    }
    // Runs inside the debug-break handler, on the debug thread.
    void SetInsideHandler(std::function<void()> Work) {
        std::lock_guard<std::mutex> lock(Lock);
        // Takes effect from the next report on. A null function removes the work, because the
        // handler tests it before the call.
        InsideHandler = std::move(Work);
    }
    bool Detached() {
        std::lock_guard<std::mutex> lock(Lock);
        // Holds what the latest report saw, and false before the first one, so wait for a stop
        // before asking.
        return EventsDetachedInHandler;
    }

  private:
    // The bound applies to each wait separately, not to the whole test.
    static constexpr std::chrono::seconds kBound{60};
    TBVXSessionManager& Session;
    // Guards Stops, Ends, InsideHandler and EventsDetachedInHandler, which the debug thread and
    // the test's thread share.
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<TStop> Stops;
    std::function<void()> InsideHandler;
    std::vector<bool> Ends;
    bool EventsDetachedInHandler = false;
};

// Items (Code INTEGER NOT NULL primary key, Name VARCHAR(20)) with four rows.
class ScriptManagerTest : public ::testing::Test {
  protected:
    ScriptManagerTest() {
        World.AddTable("Items", {"Code INTEGER NOT NULL", "Name VARCHAR(20)"}, {"Code"});
        // The expected results below follow from these rows: Code > 2 selects 3 and 4, and DELETE
        // ... WHERE Code > 3 removes just one row and leaves three.
        World.Insert("Items", {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}});
        World.Evaluator().RunBodies = true;
    }
    // Scripts are registered with the session and the database inside World, so they have to go
    // before it.
    ~ScriptManagerTest() override { Scripts.clear(); }

    // Text prepared on the world's database as an application prepares it.
    TBVXLocalScriptManager& Prepare(const std::string& Text) {
        // Holds the new script until its type is known; if the cast below fails, the throw frees
        // it.
        std::unique_ptr<TBVXScriptManager> made(World.DatabaseManager().PrepareScript(Text));
        auto* local = dynamic_cast<TBVXLocalScriptManager*>(made.get());
        if (!local) throw std::logic_error("the database prepared no local script");
        // Ownership moves from the base pointer to the entry in Scripts. The returned reference
        // stays valid while Scripts grows, since the vector holds pointers, and ends with Free or
        // Scripts.clear().
        made.release();
        Scripts.emplace_back(local);
        return *local;
    }
    void Free(TBVXLocalScriptManager& Script) {
        for (auto it = Scripts.begin(); it != Scripts.end(); ++it)
            if (it->get() == &Script) {
                // The erase destroys the script, so the caller's reference dangles from here on.
                // It also invalidates the iterator, hence the immediate return. A script that is
                // not in the list is ignored.
                Scripts.erase(it);
                return;
            }
    }
    // Hands out the session's own list, not a copy: clear() on it drops what earlier steps of the
    // test recorded.
    TTexts& Messages() { return World.Session().StatusMessages; }
    // The function codes of the error entries of the session's log.
    std::vector<int32_t> ErrorCodes() {
        std::vector<int32_t> codes;
        for (const auto& entry : World.Session().LogEntries)
            if (entry.Category == 2) codes.push_back(entry.FunctionCode);
        return codes;
    }
    // The next progress run lasts Milliseconds on the session's clock.
    void RunsFor(int32_t Milliseconds) {
        World.Session().OnProgress = [this, Milliseconds](int32_t, bool& Continue) {
            // Only the first progress call moves the clock, from 0 to Milliseconds; later calls
            // leave it, so the measured time does not depend on how many calls come. Ticks must be
            // set back to 0 before each run.
            if (World.Session().Ticks == 0) World.Session().Ticks = Milliseconds;
            Continue = true;
        };
    }
    static TBVXVariableData Data(TBVXLocalScriptManager& Script, const std::string& Name) {
        // Starts fresh on each call, so nothing from a former lookup can show. A name that is not
        // found comes back with VariableType -1.
        TBVXVariableData data;
        Script.GetVariableData(Name, data);
        return data;
    }

    // Declared before Scripts, so it is destroyed after them.
    TQueryWorld World;
    std::vector<std::unique_ptr<TBVXLocalScriptManager>> Scripts;
};

TEST_F(ScriptManagerTest, ARunTakesItsParametersAndHandsOverItsResultSet) {
    TBVXLocalScriptManager& script = Prepare(
        "SCRIPT (IN Low INTEGER)\n"
        "BEGIN\n"
        "  DECLARE c CURSOR WITH RETURN FOR s;\n"
        "  PREPARE s FROM 'SELECT Code, Name FROM Items WHERE Code > ? ORDER BY Code';\n"
        "  OPEN c USING Low;\n"
        "END");
    ASSERT_EQ(script.Params->Count(), 1);
    // One handle finds the script in both the session's and the database's list; the end of the
    // test checks that freeing it clears both.
    EXPECT_EQ(World.Session().Scripts->GetObject(script.Handle), &script);
    EXPECT_EQ(World.DatabaseManager().Scripts->GetObject(script.Handle), &script);
    // Drops whatever preparing reported, so the comparison after the loop sees the messages of the
    // two runs alone.
    Messages().clear();
    struct Case {
        int32_t low;
        TRows rows;
    };
    // The same prepared script runs twice. Low = 2 gives codes 3 and 4, Low = 3 gives only 4,
    // which shows that each run reads the parameter anew.
    const Case kCases[] = {{2, {{"3", "three"}, {"4", "four"}}}, {3, {{"4", "four"}}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.low);
        script.Params->Values[0]->SetAsInteger(c.low);
        // Rearms RunsFor, whose handler moves the clock only while it stands at 0.
        World.Session().Ticks = 0;
        RunsFor(1500);
        script.Execute();
        std::unique_ptr<TBVXCursor> cursor = script.GetCursor();
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(TQueryWorld::Rows(*cursor), c.rows);
        EXPECT_EQ(script.GetCursor(), nullptr) << "the cursor is handed over once";
        // The 1500 ms set through the progress handler appear here as a number and in the status
        // message as 1.5 seconds.
        EXPECT_EQ(script.GetExecutionTime(), 1500);
    }
    EXPECT_EQ(
        Messages(),
        (TTexts{"Executing the script...", "The script was executed successfully in 1.5 seconds",
                "Executing the script...", "The script was executed successfully in 1.5 seconds"}));
    EXPECT_TRUE(ErrorCodes().empty());
    // Copied first, because the script is gone after Free and its Handle can no longer be read.
    const int32_t handle = script.Handle;
    Free(script);
    EXPECT_EQ(World.Session().Scripts->GetObject(handle), nullptr);
    EXPECT_EQ(World.DatabaseManager().Scripts->GetObject(handle), nullptr);
}

TEST_F(ScriptManagerTest, FailuresAreLoggedWithTheirFunctionCodes) {
    // Not a script, or a script naming what is not there: 700, logged 360.
    for (const char* text : {"SELECT Code FROM Items", "SCRIPT BEGIN DECLARE x INTEGER; END junk",
                             "SCRIPT BEGIN DELETE FROM Nowhere; END"}) {
        SCOPED_TRACE(text);
        World.Session().LogEntries.clear();
        // Prepare throws before it adds to Scripts, so a failed text leaves nothing to free.
        EXPECT_EQ(CatchEngineError([&] { Prepare(text); }).ErrorCode, 700);
        EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{360}));
    }
    // The text inside EXECUTE IMMEDIATE is looked at only when the statement runs, so preparing
    // succeeds and the missing table shows up in Execute.
    TBVXLocalScriptManager& script =
        Prepare("SCRIPT BEGIN EXECUTE IMMEDIATE 'DELETE FROM Nowhere'; END");
    World.Session().LogEntries.clear();
    Messages().clear();
    EXPECT_EQ(CatchEngineError([&] { script.Execute(); }).ErrorCode, 700);
    // The inner statement's prepare logs its own failure first.
    EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{250, 361}));
    // Must be an ASSERT, as the next check indexes the second message.
    ASSERT_EQ(Messages().size(), 2u);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test; the time that follows varies.
    EXPECT_EQ(
        Messages()[1].rfind("The execution of the script did not complete and was stopped at ", 0),
        0u)
        << Messages()[1];
}

// Lines of the script the breakpoint cases search.
constexpr const char* kBranchy =
    "SCRIPT\n"                          // 1
    "BEGIN\n"                           // 2
    "  DECLARE n INTEGER DEFAULT 0;\n"  // 3
    "  SET n = 1;\n"                    // 4
    "  IF n > 0\n"                      // 5
    "  THEN SET n = 2;\n"               // 6
    "  ELSE SET n = 3;\n"               // 7
    "  END IF;\n"                       // 8
    "  WHILE n < 5 DO\n"                // 9
    "    SET n = n + 1;\n"              // 10
    "  END WHILE;\n"                    // 11
    "  REPEAT\n"                        // 12
    "    SET n = n + 1;\n"              // 13
    "  UNTIL n > 6\n"                   // 14
    "  END REPEAT;\n"                   // 15
    "  BEGIN\n"                         // 16
    "    SET n = n + 1;\n"              // 17
    "  EXCEPTION\n"                     // 18
    "    SET n = 0;\n"                  // 19
    "  END;\n"                          // 20
    "END";                              // 21

TEST_F(ScriptManagerTest, BreakpointsGoOnStatementsAndConditionsOnly) {
    TBVXLocalScriptManager& script = Prepare(kBranchy);
    struct Case {
        int32_t line;
        bool found;
    };
    // A line takes a breakpoint if a statement or a tested condition starts there. BEGIN, END, END
    // IF, REPEAT and declarations do not, nor does 99, which lies past the script's 21 lines.
    const Case kCases[] = {
        {1, false},
        {2, false},
        {3, false} /* a declaration */,
        {4, true},
        {5, true} /* IF's condition */,
        {6, true},
        {7, true},
        {8, false},
        {9, true} /* WHILE's condition */,
        {10, true},
        {12, false},
        {13, true},
        {14, true} /* UNTIL */,
        {16, false},
        {17, true},
        {19, true} /* the EXCEPTION section */,
        {21, false},
        {99, false},
    };
    // Each case removes what it set, so no breakpoint carries over. On a refused line
    // SetBreakpoint changes nothing and RemoveBreakpoint also answers false.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(script.IsBreakpoint(c.line));
        EXPECT_EQ(script.SetBreakpoint(c.line), c.found);
        EXPECT_EQ(script.IsBreakpoint(c.line), c.found);
        EXPECT_EQ(script.RemoveBreakpoint(c.line), c.found);
        EXPECT_FALSE(script.IsBreakpoint(c.line));
    }
}

TEST_F(ScriptManagerTest, AControlWithoutADebugRunRaises701) {
    TBVXLocalScriptManager& script = Prepare("SCRIPT BEGIN DECLARE n INTEGER; SET n = 1; END");
    std::vector<std::string> names;
    // The trace shows the index of the failing control, counted in this order: 0 is Pause, 5 is
    // GetVariableNames.
    const std::vector<std::function<void()>> kControls = {
        [&] { script.Pause(); },    [&] { script.StepOver(); },
        [&] { script.StepInto(); }, [&] { script.Resume(); },
        [&] { script.Stop(); },     [&] { script.GetVariableNames(names); },
    };
    for (size_t i = 0; i < kControls.size(); ++i) {
        SCOPED_TRACE(i);
        EBVXException e = CatchEngineError(kControls[i]);
        EXPECT_EQ(e.ErrorCode, 701);
        EXPECT_EQ(e.ErrorMsg, "Debugger error (Debugger not active)");
    }
    // Unlike the controls above, GetVariableData does not raise without a debug run; it reports
    // the name as unknown.
    EXPECT_EQ(Data(script, "n").VariableType, -1) << "nothing shows without a debug run";
}

// Lines of the script the stepping cases run.
constexpr const char* kCounting =
    "SCRIPT\n"                              // 1
    "BEGIN\n"                               // 2
    "  DECLARE Total INTEGER DEFAULT 0;\n"  // 3
    "  DECLARE a INTEGER ARRAY[5];\n"       // 4
    "  SET Total = Total + 1;\n"            // 5
    "  SET a[1] = 1;\n"                     // 6
    "  SET a[3] = 3;\n"                     // 7
    "  SET Total = Total + 10;\n"           // 8
    "  SET Total = Total + 100;\n"          // 9
    "  SET STATUS MESSAGE TO 'done';\n"     // 10
    "END";                                  // 11

TEST_F(ScriptManagerTest, TheDebuggerStopsAtBreakpointsResumesAndSteps) {
    TBVXLocalScriptManager& script = Prepare(kCounting);
    ASSERT_TRUE(script.SetBreakpoint(5));
    ASSERT_TRUE(script.SetBreakpoint(8));
    TDebugProbe probe(World.Session());
    // Debug returns while the script runs on its own thread, so each look at the script's state
    // has to follow a WaitStop or WaitEnd.
    script.Debug();
    EXPECT_EQ(probe.WaitStop(1), (TStop{5, 0, true}));
    EXPECT_TRUE(probe.Detached());
    EXPECT_EQ(Data(script, "Total").Value, "0") << "stopped before the statement";
    script.Resume();
    EXPECT_EQ(probe.WaitStop(2), (TStop{8, 0, true}));
    EXPECT_EQ(Data(script, "Total").Value, "1");
    script.StepOver();
    EXPECT_EQ(probe.WaitStop(3), (TStop{9, 0, true}));

    // Asked for in lower case on purpose: the lookup ignores case and the answer carries the
    // declared spelling.
    TBVXVariableData total = Data(script, "total");
    EXPECT_EQ(total.Name, "Total");
    EXPECT_EQ(total.VariableType, 0);
    EXPECT_EQ(total.Line, 3);
    EXPECT_EQ(total.DataType, "INTEGER");
    EXPECT_EQ(total.Count, 0);
    EXPECT_EQ(total.Value, "11");
    TBVXVariableData array = Data(script, "a");
    EXPECT_EQ(array.VariableType, 1);
    EXPECT_EQ(array.DataType, "INTEGER");
    // Count follows the highest element assigned, not the declared size of 5. Setting a[1] and
    // a[3] gives 3, with the untouched a[2] shown as NULL.
    EXPECT_EQ(array.Count, 3);
    EXPECT_EQ(array.Value, "[1, NULL, 3]");
    EXPECT_EQ(Data(script, "nothing").VariableType, -1);
    std::vector<std::string> names;
    script.GetVariableNames(names);
    EXPECT_EQ(names, (TTexts{"Total", "a"}));

    script.Resume();
    EXPECT_FALSE(probe.WaitEnd()) << "the run reached its end";
    EXPECT_EQ(probe.AllStops().size(), 3u);
    EXPECT_FALSE(script.Debugging);
    // Once the run is over, the controls raise 701 again, as they do before any run.
    EXPECT_EQ(CatchEngineError([&] { script.Resume(); }).ErrorCode, 701);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().rfind("The script was executed successfully in ", 0), 0u);
}

TEST_F(ScriptManagerTest, WithoutADebugBreakHandlerARunDoesNotStop) {
    TBVXLocalScriptManager& script = Prepare(kCounting);
    ASSERT_TRUE(script.SetBreakpoint(5));
    TDebugProbe probe(World.Session(), false);
    script.Debug();
    EXPECT_FALSE(probe.WaitEnd());
    EXPECT_TRUE(probe.AllStops().empty());
}

TEST_F(ScriptManagerTest, ANewDebugRunEndsTheOneStoppedBefore) {
    TBVXLocalScriptManager& script = Prepare(kCounting);
    ASSERT_TRUE(script.SetBreakpoint(8));
    TDebugProbe probe(World.Session());
    script.Debug();
    EXPECT_EQ(probe.WaitStop(1), (TStop{8, 0, true}));
    script.Debug();
    EXPECT_TRUE(probe.WaitEnd(1)) << "the former run was stopped";
    EXPECT_EQ(probe.WaitStop(2), (TStop{8, 0, true}));
    EXPECT_EQ(Data(script, "Total").Value, "1") << "the new run starts afresh";
    script.Resume();
    EXPECT_FALSE(probe.WaitEnd(2));
}

TEST_F(ScriptManagerTest, PauseStopsARunningScriptBeforeItsNextStatement) {
    TBVXLocalScriptManager& script = Prepare(
        "SCRIPT\n"
        "BEGIN\n"
        "  DECLARE n INTEGER DEFAULT 0;\n"
        "  SET n = 1;\n"
        "  SET STATUS MESSAGE TO 'ping';\n"
        "  SET n = 2;\n"
        "  SET n = 3;\n"
        "END");
    // The run waits in its status message until the test has paused it.
    std::mutex lock;
    std::condition_variable changed;
    // The two halves of the handover, both guarded by lock: the run sets pinged and waits for
    // paused, which the test sets after it has called Pause.
    bool pinged = false, paused = false;
    // However the test ends, the run is let go and the handler taken away.
    struct TRelease {
        // Declared after the lock, the condition variable and the flags, so its destructor runs
        // while they still exist. An early return from an ASSERT passes through here too.
        std::function<void()> Work;
        ~TRelease() { Work(); }
    } release{[&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            paused = true;
        }
        changed.notify_all();
        // Comes after paused is set, so that a run still held in the message handler can leave it
        // before its script is freed.
        Scripts.clear();
        // The handler refers to this test's locals, so it must not outlive them.
        World.Session().OnStatusMessage = nullptr;
    }};
    World.Session().OnStatusMessage = [&](const std::string& Text) {
        // The session also sends its own start and end messages through this handler; they must
        // pass without blocking.
        if (Text != "ping") return;
        std::unique_lock<std::mutex> guard(lock);
        pinged = true;
        changed.notify_all();
        // This wait has no bound of its own; the test or the release object ends it by setting
        // paused.
        changed.wait(guard, [&] { return paused; });
    };
    TDebugProbe probe(World.Session());
    script.Debug();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return pinged; }));
    }
    script.Pause();
    {
        std::lock_guard<std::mutex> guard(lock);
        paused = true;
    }
    changed.notify_all();
    EXPECT_EQ(probe.WaitStop(1), (TStop{6, 0, true}));
    EXPECT_EQ(Data(script, "n").Value, "1");
    script.StepOver();
    EXPECT_EQ(probe.WaitStop(2), (TStop{7, 0, true}));
    EXPECT_EQ(Data(script, "n").Value, "2");
    script.Resume();
    EXPECT_FALSE(probe.WaitEnd());
}

TEST_F(ScriptManagerTest, StopEndsTheRunWithTheFailedStatus) {
    // From the controlling thread, and from the debug-break handler on the
    // debug thread, where Stop only asks for the end.
    for (bool fromHandler : {false, true}) {
        SCOPED_TRACE(fromHandler);
        TBVXLocalScriptManager& script = Prepare(kCounting);
        ASSERT_TRUE(script.SetBreakpoint(8));
        TDebugProbe probe(World.Session());
        // Runs on the debug thread in the middle of the break report, so Stop cannot wait there
        // for its own thread to finish.
        if (fromHandler) probe.SetInsideHandler([&] { script.Stop(); });
        Messages().clear();
        script.Debug();
        EXPECT_EQ(probe.WaitStop(1), (TStop{8, 0, true}));
        if (!fromHandler) {
            script.Stop();
            // From the controlling thread Stop returns only after the run is gone, so both values
            // can be checked at once.
            EXPECT_FALSE(script.Debugging);
            EXPECT_EQ(script.DebugThread, nullptr);
        }
        EXPECT_TRUE(probe.WaitEnd()) << "a stopped run did not finish";
        EXPECT_EQ(probe.AllStops().size(), 1u);
        // The statements after the stop did not run.
        std::vector<std::string> messages;
        if (fromHandler) {
            // After a Stop from the handler the thread object remains, and the end event can
            // arrive before the thread has finished. Waiting for it makes the message list
            // complete before it is read.
            script.DebugThread->WaitFor();
        }
        messages = Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], "Executing the script...");
        EXPECT_EQ(messages[1].rfind("The execution of the script did not complete and was "
                                    "stopped at ",
                                    0),
                  0u)
            << messages[1];
        EXPECT_EQ(CatchEngineError([&] { script.Stop(); }).ErrorCode, 701);
        // A new run after the stop goes to its end.
        script.RemoveBreakpoint(8);
        probe.SetInsideHandler(nullptr);
        // Takes over the session's events from the first probe, so its count of ends starts again
        // at 1.
        TDebugProbe again(World.Session());
        script.Debug();
        EXPECT_FALSE(again.WaitEnd());
        // Each pass prepares a script of its own, and this one goes before the next pass starts.
        Free(script);
    }
}

TEST_F(ScriptManagerTest, AFailingStatementStopsOrEndsTheRunByBreakOnError) {
    constexpr const char* kFailing =
        "SCRIPT\n"                                      // 1
        "BEGIN\n"                                       // 2
        "  DECLARE n INTEGER DEFAULT 0;\n"              // 3
        "  SET n = 1;\n"                                // 4
        "  EXECUTE IMMEDIATE 'DELETE FROM Nowhere';\n"  // 5
        "  SET n = 2;\n"                                // 6
        "END";                                          // 7
    struct Case {
        bool breakOnError;
        std::vector<TStop> stops;
    };
    const Case kCases[] = {
        {true, {{5, 700, true}}},
        {false, {{5, 700, false}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.breakOnError);
        TBVXLocalScriptManager& script = Prepare(kFailing);
        script.BreakOnError = c.breakOnError;
        World.Session().LogEntries.clear();
        TDebugProbe probe(World.Session());
        script.Debug();
        // The returned report is not checked here, because the whole list is compared once the run
        // has ended.
        probe.WaitStop(1);
        if (c.breakOnError) {
            EXPECT_EQ(Data(script, "n").Value, "1") << "stopped at the failing statement";
            script.Resume();
        }
        EXPECT_TRUE(probe.WaitEnd());
        EXPECT_EQ(probe.AllStops(), c.stops);
        // The log is read only after the thread has finished, so the script's own entry 361 is
        // surely in it behind the inner 250.
        script.DebugThread->WaitFor();
        EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{250, 361}));
        Free(script);
    }
}

TEST_F(ScriptManagerTest, CursorsAndStatementsShowTheirState) {
    TBVXLocalScriptManager& script = Prepare(
        "SCRIPT\n"                                      // 1
        "BEGIN\n"                                       // 2
        "  DECLARE c CURSOR FOR s;\n"                   // 3
        "  DECLARE t STATEMENT;\n"                      // 4
        "  DECLARE n INTEGER;\n"                        // 5
        "  SET STATUS MESSAGE TO 'one';\n"              // 6
        "  PREPARE s FROM 'SELECT Code FROM Items';\n"  // 7
        "  PREPARE t FROM 'DELETE FROM Items\r\n"       // 8
        "WHERE Code > 3';\n"                            // 9
        "  EXECUTE t;\n"                                // 10
        "  SET STATUS MESSAGE TO 'two';\n"              // 11
        "  OPEN c;\n"                                   // 12
        "  FETCH NEXT FROM c INTO n;\n"                 // 13
        "  FETCH NEXT FROM c INTO n;\n"                 // 14
        "  SET STATUS MESSAGE TO 'three';\n"            // 15
        "END");
    // The status messages serve as places to stop: before any PREPARE, after t has run, and after
    // the two fetches.
    for (int32_t line : {6, 11, 15}) ASSERT_TRUE(script.SetBreakpoint(line));
    TDebugProbe probe(World.Session());
    script.Debug();
    struct Case {
        int32_t line;
        TBVXVariableData c, s, t;
    };
    const Case kCases[] = {
        {6,
         {"c", 3, 3, 11, "", 0, "Not Prepared"},
         {"s", 4, 3, 24, "", 0, "Not Prepared"},
         {"t", 4, 4, 11, "", 0, "Not Prepared"}},
        {11,
         {"c", 3, 3, 11, "", 0, "Not Open"},
         {"s", 4, 3, 24, "", 0, "SELECT Code FROM Items"},
         {"t", 4, 4, 11, "", 1, "DELETE FROM Items WHERE Code > 3"}},
        {15,
         {"c", 3, 3, 11, "", 3, "Sensitive=TRUE, BOF=FALSE, EOF=FALSE"},
         {"s", 4, 3, 24, "", 3, "SELECT Code FROM Items"},
         {"t", 4, 4, 11, "", 1, "DELETE FROM Items WHERE Code > 3"}},
    };
    size_t stop = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(probe.WaitStop(++stop), (TStop{c.line, 0, true}));
        for (const TBVXVariableData* expected : {&c.c, &c.s, &c.t}) {
            SCOPED_TRACE(expected->Name);
            TBVXVariableData shown = Data(script, expected->Name);
            EXPECT_EQ(shown.Name, expected->Name);
            EXPECT_EQ(shown.VariableType, expected->VariableType);
            EXPECT_EQ(shown.Line, expected->Line);
            EXPECT_EQ(shown.Column, expected->Column);
            EXPECT_EQ(shown.DataType, expected->DataType);
            EXPECT_EQ(shown.Count, expected->Count);
            EXPECT_EQ(shown.Value, expected->Value);
        }
        std::vector<std::string> names;
        script.GetVariableNames(names);
        // Names come in order of appearance, so s follows the cursor that introduced it and
        // precedes t.
        EXPECT_EQ(names, (TTexts{"c", "s", "t", "n"}));
        script.Resume();
    }
    EXPECT_FALSE(probe.WaitEnd());
}

TEST_F(ScriptManagerTest, ClosingTheDatabaseEndsADebugRunAndFreesTheScript) {
    TBVXLocalScriptManager& script = Prepare(kCounting);
    ASSERT_TRUE(script.SetBreakpoint(8));
    TDebugProbe probe(World.Session());
    script.Debug();
    EXPECT_EQ(probe.WaitStop(1), (TStop{8, 0, true}));
    // Read now, because closing the database destroys the script and leaves the reference
    // dangling.
    const int32_t handle = script.Handle;
    // The database's close frees its scripts: the test lets go of it.
    Scripts.back().release();
    // Removes the entry that release() has left null. Had the entry kept its pointer, the script
    // would be freed twice.
    Scripts.pop_back();
    // The run is still held at its breakpoint when this is called, so closing has to end it before
    // the script can be freed.
    World.DatabaseManager().Close(true);
    EXPECT_TRUE(probe.WaitEnd());
    EXPECT_EQ(World.Session().Scripts->GetObject(handle), nullptr);
    EXPECT_EQ(World.DatabaseManager().Scripts->GetObject(handle), nullptr);
}

}  // namespace
}  // namespace scriptmanager_test
}  // namespace dbengine::testing
