// The remote statement, procedure and script managers: proxies of what a
// remote database prepared on the server, holding the server's handle and
// the parameter list. A run sends the parameters and the run options, the
// server forwards the run's progress, status and log messages as
// call-backs, and the reply brings the output parameters, the run's figures
// and, when the run made one, a result cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/managers.h"

namespace dbengine {

class TBVXRemoteCursor;
class TBVXRemoteDatabaseManager;

// TBVXRemoteStatementManager: one SQL statement prepared on the server.
//
// Lifecycle: prepared (handle and parameter list from the prepare reply) ->
// executed any number of times (each run replaces the figures and returns a
// new cursor or nullptr, which the caller owns) -> freed (request 252).
// Ownership: Database is borrowed and keeps the statement in its Statements
// table while it lives.
// Threading: the session's request cycle.
// Failures: the server's errors (compile errors with their line and
// column); the progress run is ended before one leaves Execute. The
// destructor raises nothing.
class TBVXRemoteStatementManager : public TBVXStatementManager {
  public:
    TBVXRemoteStatementManager(TBVXRemoteDatabaseManager* ADatabase, int32_t AServerHandle);
    ~TBVXRemoteStatementManager() override;
    TBVXRemoteStatementManager(const TBVXRemoteStatementManager&) = delete;
    TBVXRemoteStatementManager& operator=(const TBVXRemoteStatementManager&) = delete;

    // ---- fields, in order ----
    TBVXRemoteDatabaseManager* Database = nullptr;
    int32_t ServerHandle = 0;
    bool Sensitive = false;
    std::string Plan;
    int32_t RowsAffected = 0;
    int32_t ExecutionTime = 0;  // milliseconds

    // ---- the abstract statement manager's slots ----
    std::unique_ptr<TBVXParamValues> CreateParams() override;  // a plain list
    int32_t GetExecutionTime() override;
    bool GetSensitive() override;
    void GetPlan(std::string& Text) override;
    int32_t GetRowsAffected() override;
    // 251: the output parameters into Params, the figures, and the result
    // cursor (positioned by the caller) or nullptr.
    std::unique_ptr<TBVXCursor> Execute() override;
};

// TBVXRemoteProcedureManager: one procedure call prepared on the server.
// As the statement, with request 261 and free request 262.
class TBVXRemoteProcedureManager : public TBVXProcedureManager {
  public:
    TBVXRemoteProcedureManager(TBVXRemoteDatabaseManager* ADatabase, int32_t AServerHandle);
    ~TBVXRemoteProcedureManager() override;
    TBVXRemoteProcedureManager(const TBVXRemoteProcedureManager&) = delete;
    TBVXRemoteProcedureManager& operator=(const TBVXRemoteProcedureManager&) = delete;

    TBVXRemoteDatabaseManager* Database = nullptr;
    int32_t ServerHandle = 0;
    int32_t ExecutionTime = 0;

    std::unique_ptr<TBVXParamValues> CreateParams() override;
    int32_t GetExecutionTime() override;
    // 261: the Want flags only for servers of 1.02 on; the time only from
    // servers of 1.06 on (else the last one stays).
    std::unique_ptr<TBVXCursor> Execute() override;
};

// TBVXRemoteScriptManager: one script prepared on the server, with the
// server's debugger.
//
// Lifecycle: as the statement; a debug run (Debug) stays on the server
// between requests, each control (Pause, StepOver, StepInto, Resume, Stop)
// returning once the run stopped again or ended; GetCursor after the end
// brings its outputs and result cursor.
// Ownership: owns the result cursor of the last Execute until GetCursor
// hands it over.
// Failures: the server's errors, 701 "Debugger error (...)" among them. The
// destructor raises nothing.
class TBVXRemoteScriptManager : public TBVXScriptManager {
  public:
    TBVXRemoteScriptManager(TBVXRemoteDatabaseManager* ADatabase, int32_t AServerHandle);
    ~TBVXRemoteScriptManager() override;
    TBVXRemoteScriptManager(const TBVXRemoteScriptManager&) = delete;
    TBVXRemoteScriptManager& operator=(const TBVXRemoteScriptManager&) = delete;

    TBVXRemoteDatabaseManager* Database = nullptr;
    int32_t ServerHandle = 0;
    int32_t ExecutionTime = 0;
    // The result cursor of the last Execute, until GetCursor.
    std::unique_ptr<TBVXCursor> ResultCursor;
    // A debug run was started and its result not yet fetched.
    bool DebugRun = false;
    // The debug run's progress run is open (until GetCursor).
    bool DebugProgress = false;

    std::unique_ptr<TBVXParamValues> CreateParams() override;
    int32_t GetExecutionTime() override;
    // 361: the outputs into Params, the time, the result cursor kept for
    // GetCursor.
    void Execute() override;
    bool SetBreakpoint(int32_t Line) override;     // 365
    bool IsBreakpoint(int32_t Line) override;      // 366
    bool RemoveBreakpoint(int32_t Line) override;  // 367
    // 363: replies once the run first stopped or ended (reported first by
    // the break or end call-back); the progress run stays open.
    void Debug() override;
    // The cursor of the last Execute; after a debug run 364 (ending its
    // progress run): the outputs, the time and the result cursor.
    std::unique_ptr<TBVXCursor> GetCursor() override;
    void Pause() override;                                                           // 368
    void StepOver() override;                                                        // 369
    void StepInto() override;                                                        // 370
    void Resume() override;                                                          // 371
    void Stop() override;                                                            // 372
    void GetVariableNames(std::vector<std::string>& List) override;                  // 373
    void GetVariableData(const std::string& Name, TBVXVariableData& Data) override;  // 374
};

}  // namespace dbengine
