// Scripts of a local session: the compiled client script, the script manager
// that the database manager prepares, and the debugger that runs a script on
// a thread of its own and stops it before statements.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/threads.h"

namespace dbengine {

class TBVXLocalDatabaseManager;
class TBVXLocalScriptManager;

// What a client script may hold: result cursors and database operations,
// and nothing after its END.
constexpr ParsePermissions BVX_CLIENT_SCRIPT_FLAGS =
    ppEndOfText | ppResultCursors | ppDatabaseOperations;

// The breakpoint search: the first statement or condition on Line of the
// script tree Script (the routine token), walking its body in the order the
// script runs: a block's statements (nested blocks inside), then those of
// its FINALLY or EXCEPTION section; IF and CASE each condition and then its
// branch, LOOP its block, REPEAT its block and then its UNTIL condition,
// WHILE its condition and then its block. nullptr when there is none.
TBVXExprToken* FindScriptStatement(TBVXExprToken* Script, int32_t Line);

// TBVXDatabaseScript: the compiled form of one client script (SCRIPT
// [(parameters)] BEGIN ... END). Its description is "script".
class TBVXDatabaseScript : public TBVXScriptRoutine {
  public:
    static const ClassRef& ClassType();
    explicit TBVXDatabaseScript(TBVXConfigObject* AOwner);
    // BeginParse on the session's parser, then the script with the
    // permissions of a client script (result cursors and database
    // operations, nothing after its END).
    TBVXExprToken* Parse() override;
    // The compiled tree is dropped.
    void Invalidate() override;
};

// TBVXScriptDebugThread: runs one debug run of its manager's script as soon
// as it is resumed, and stops the run before a statement (or a condition of
// IF, CASE, WHILE and REPEAT) at a breakpoint, after Pause or a step, and,
// with the manager's BreakOnError, at a failing statement. Each stop is told
// to the session's debug-break event on this thread; the thread then waits
// on Event until a control lets it go on.
//
// Ownership: owned by its manager, which outlives it.
// Threading: the flags are atomic, so that the controlling thread may set
// them while the run goes on; Event hands the run over. A stop request is
// carried out by this thread itself: the hook ends the run at the next
// statement, so that a Stop from inside the debug-break handler (which runs
// here) only asks for the end and never waits for its own thread.
// The destructor ends a run still going (stop requested, Event signalled,
// the thread joined); it may not run on this thread.
class TBVXScriptDebugThread : public TBVXThread {
  public:
    // Suspended, below normal priority (index 2); its manager resumes it.
    explicit TBVXScriptDebugThread(TBVXLocalScriptManager* AManager);
    ~TBVXScriptDebugThread() override;

    // ---- fields, in order ----
    TBVXLocalScriptManager* Manager = nullptr;  // not owned
    std::unique_ptr<TBVXEvent> Event;           // auto-reset
    std::atomic<bool> PauseRequested{false};    // stop before the next statement
    // The run is over (ended, failed or told to finish): no more stops.
    // Hides the base thread's flag of the same name, which says that the
    // operating-system thread has ended.
    std::atomic<bool> Finished{false};
    // Stop asked for the end of the run: the hook ends it at the next
    // statement instead of stopping there.
    std::atomic<bool> StopRequested{false};

    // The evaluation context's statement call-back during a debug run; on
    // this thread.
    void StatementHook(TBVXExprToken* Statement, const std::exception* Error);
    // Asks the run to end at its next statement: the flags are set and a
    // waiting run woken. Any thread.
    void RequestStop();
    // Whether the caller runs on this thread (inside a handler of the run).
    bool IsCurrentThread() const;

  protected:
    // Runs the script; then Finished and the session's debug-finished event.
    // A failure that did not stop the run (BreakOnError off) is told to the
    // debug-break event first, at its line, not paused.
    void Execute() override;

  private:
    // The failure last told to the hook and the line of its statement: the
    // line a failure ends the run at when it carries none of its own.
    const std::exception* FLastError = nullptr;
    int32_t FLastErrorLine = 0;
};

// TBVXLocalScriptManager: one script prepared on a database of a local
// session, run at once (Execute) or under the debugger (Debug).
//
// Ownership: owns Script, Context, the debug thread, and the result cursor
// until GetCursor hands it over; registered in the session's script handles
// and the database manager's Scripts list from construction to destruction.
// Threading: the session's thread controls it. A debug run goes on the
// debug thread, which shares the session's evaluator: while a run goes on,
// the controlling thread may only Pause or Stop it; the other controls,
// GetVariableNames and GetVariableData belong to the time the run is
// stopped at a statement (its debug-break handler, or after it returned).
// Breakpoints are set and removed while no run goes on or while it is
// stopped. Debug, Release and the destructor wait for a running debug thread
// and may not be called on it.
// Failures: Execute logs with 361 "Execute Script" and re-raises; the
// controls raise 701 "Debugger error (Debugger not active)" without an
// active debug run; the destructor logs its failure with 362 "Free Script".
class TBVXLocalScriptManager : public TBVXScriptManager {
  public:
    // Create(DatabaseManager): registered in both handle tables, Script bound
    // to the catalog and the current user, Context with the call-backs.
    explicit TBVXLocalScriptManager(TBVXLocalDatabaseManager* ADatabaseManager);
    ~TBVXLocalScriptManager() override;
    TBVXLocalScriptManager(const TBVXLocalScriptManager&) = delete;
    TBVXLocalScriptManager& operator=(const TBVXLocalScriptManager&) = delete;

    // ---- fields, in order ----
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;  // not owned
    std::unique_ptr<TBVXDatabaseScript> Script;
    int32_t ExecutionTime = 0;  // milliseconds of the last run
    std::unique_ptr<TBVXCursor> ResultCursor;
    std::unique_ptr<TBVXEvaluatorContext> Context;
    std::unique_ptr<TBVXScriptDebugThread> DebugThread;
    std::atomic<bool> Debugging{false};

    // ---- the abstract script manager's slots ----
    std::unique_ptr<TBVXParamValues> CreateParams() override;  // referenced parameters
    int32_t GetExecutionTime() override;
    // Runs the script on the caller's thread; its result set waits in
    // ResultCursor for GetCursor.
    void Execute() override;
    // Sets, tells or clears the breakpoint of the first statement or
    // condition on Line (in the order the script runs them); false when
    // there is none.
    bool SetBreakpoint(int32_t Line) override;
    bool IsBreakpoint(int32_t Line) override;
    bool RemoveBreakpoint(int32_t Line) override;
    // Starts a debug run on a new thread (a former one is ended first).
    void Debug() override;
    // The result cursor of the last run, handed to the caller; nullptr when
    // there is none.
    std::unique_ptr<TBVXCursor> GetCursor() override;
    // Stop before the next statement.
    void Pause() override;
    // Go on to the next statement and stop there.
    void StepOver() override;
    // Only the check of an active debug run.
    void StepInto() override;
    // Go on to the next breakpoint.
    void Resume() override;
    // Ends the run at its next statement (failed status, debug-finished
    // event), waits for the thread and frees it. On the debug thread itself
    // only the end is asked for.
    void Stop() override;
    // The declared names of the script in order (a cursor's statement after
    // the cursor).
    void GetVariableNames(std::vector<std::string>& List) override;
    // What the debugger shows of the declared name Name (the last
    // declaration of that name wins); VariableType -1 when there is none or
    // no debug run is active.
    void GetVariableData(const std::string& Name, TBVXVariableData& Data) override;

    // ---- virtual operations added ----
    // 701 "Debugger error (Detail)".
    [[noreturn]] virtual void RaiseDebuggerError(const std::string& Detail);

    // Compiles SQLText under the catalog read lock, builds Params from the
    // script's parameters and prepares the values of the whole script. The
    // database manager's.
    void Prepare(const std::string& SQLText);
    // When the database closes: a debug run is ended, the result cursor not
    // handed over freed, the values of the script released and the compiled
    // script dropped. A released script no longer runs.
    void Release();
    // One run with its status messages and progress; the statement hook of
    // Debugger (nullptr: none) sees every statement. True unless the run was
    // stopped. Failures are logged with 361 and re-raised.
    bool RunScript(TBVXScriptDebugThread* Debugger);
    // The end of a debug run: Debugging false, then the session's
    // debug-finished event with Finished. On the debug thread.
    void DebugFinished(bool Finished);

    // The context's call-backs: forwarded to the session unchanged.
    void DoProgress(int32_t Percent, bool& Continue);
    void DoStatusMessage(const std::string& Text);
    void DoLogMessage(const std::string& Text);

  private:
    // RaiseDebuggerError("Debugger not active") unless a debug run is active.
    void CheckDebugging();
    // The debug thread, made sure to be running.
    TBVXScriptDebugThread& ActiveThread();
    // Ends and frees a debug thread; nothing without one.
    void EndDebugThread();
};

}  // namespace dbengine
