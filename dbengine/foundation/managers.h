// The abstract managers under a session: one per open database, and the
// prepared statements, procedure calls and scripts of a database. The local
// family runs the engine in this process; the remote family sends each
// operation as one request (its function code in the comment).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

class TBVXStatementManager;
class TBVXProcedureManager;
class TBVXScriptManager;

// TBVXDatabaseManager: one open database of a session.
//
// Ownership: owns its four handle tables and every object registered in
// them (the remote family's cursors, statements, procedures and scripts).
// Threading: the session's thread.
class TBVXDatabaseManager : public TBVXHandleObject {
  public:
    bool Active = false;
    std::unique_ptr<TBVXHandleObjects> Cursors;
    std::unique_ptr<TBVXHandleObjects> Statements;
    std::unique_ptr<TBVXHandleObjects> Procedures;
    std::unique_ptr<TBVXHandleObjects> Scripts;

    TBVXDatabaseManager();
    // Frees Scripts, Procedures, Statements, Cursors, in this order.
    ~TBVXDatabaseManager() override;

    // ---- virtual operations, in slot order ----
    virtual void Open(uint8_t LockKind);  // base: Active
    // Base: not Active, then every script, procedure, statement and cursor
    // still registered is freed, in this order.
    virtual void Close(bool Force);
    // 123: the caller takes the cursor over.
    virtual std::unique_ptr<TBVXCursor> OpenTable(const std::string& SchemaName,
                                                  const std::string& TableName, bool Exclusive,
                                                  bool ReadOnly) = 0;
    virtual TBVXStatementManager* PrepareStatement(const std::string& Text) = 0;  // 250
    virtual TBVXProcedureManager* PrepareProcedure(const std::string& Name) = 0;  // 260
    virtual TBVXScriptManager* PrepareScript(const std::string& Text) = 0;        // 360
    // 40: no tables means every table; Timeout in milliseconds, -1 without limit.
    virtual void StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout) = 0;
    virtual void Commit(bool ForceFlush, bool KeepTransaction) = 0;  // 41
    virtual void Rollback() = 0;                                     // 42
};

// The options and parameters shared by statements, procedure calls and
// scripts. Whoever constructs one calls AfterConstruction, which makes
// Params through CreateParams (no base constructor may run a subclass's
// override).
class TBVXPreparedManager : public TBVXHandleObject {
  public:
    std::unique_ptr<TBVXParamValues> Params;
    bool ReportProgress = false;
    bool ReportStatusMessages = false;
    bool ReportLogMessages = false;

    // Makes Params through CreateParams; nothing a second time.
    void AfterConstruction();
    // A plain (remote) or referenced (local) parameter list.
    virtual std::unique_ptr<TBVXParamValues> CreateParams() = 0;
    // Milliseconds of the last execution.
    virtual int32_t GetExecutionTime() = 0;
};

// TBVXStatementManager: one prepared SQL statement.
class TBVXStatementManager : public TBVXPreparedManager {
  public:
    bool RequestSensitive = true;
    bool Constrained = false;
    bool RequestPlan = false;

    virtual bool GetSensitive() = 0;
    virtual void GetPlan(std::string& Text) = 0;
    virtual int32_t GetRowsAffected() = 0;
    // 251: a query's result cursor (the caller takes it over), else nullptr.
    virtual std::unique_ptr<TBVXCursor> Execute() = 0;
};

// TBVXProcedureManager: one prepared call of a stored procedure.
class TBVXProcedureManager : public TBVXPreparedManager {
  public:
    // 261: the result set as a cursor, or nullptr; outputs land in Params.
    virtual std::unique_ptr<TBVXCursor> Execute() = 0;
};

// TBVXVariableData: what the script debugger tells of one declared name.
// VariableType: -1 not found, 0 variable, 1 array, 2 row variable, 3 cursor,
// 4 statement; Line and Column of the declaration; DataType the SQL type
// text; Count and Value as the kind gives them.
struct TBVXVariableData {
    std::string Name;
    int32_t VariableType = -1;
    int32_t Line = 0;
    int32_t Column = 0;
    std::string DataType;
    int32_t Count = 0;
    std::string Value;
};

// TBVXScriptManager: one prepared script, with its debugger.
class TBVXScriptManager : public TBVXPreparedManager {
  public:
    bool ReportDebugEvents = false;
    bool BreakOnError = false;

    virtual void Execute() = 0;                                         // 361
    virtual bool SetBreakpoint(int32_t Line) = 0;                       // 365
    virtual bool IsBreakpoint(int32_t Line) = 0;                        // 366
    virtual bool RemoveBreakpoint(int32_t Line) = 0;                    // 367
    virtual void Debug() = 0;                                           // 363
    virtual std::unique_ptr<TBVXCursor> GetCursor() = 0;                // 364
    virtual void Pause() = 0;                                           // 368
    virtual void StepOver() = 0;                                        // 369
    virtual void StepInto() = 0;                                        // 370
    virtual void Resume() = 0;                                          // 371
    virtual void Stop() = 0;                                            // 372
    virtual void GetVariableNames(std::vector<std::string>& List) = 0;  // 373
    // 374: Data is filled anew (VariableType -1 for an unknown name).
    virtual void GetVariableData(const std::string& Name, TBVXVariableData& Data) = 0;
};

}  // namespace dbengine
