// Statement execution of a local session: the compiled client statement, the
// statement and procedure managers that the database manager prepares, and
// the two values through which procedural code holds a prepared statement or
// a procedure called like a function.
#pragma once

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
#include "dbengine/foundation/values.h"

namespace dbengine {

class TBVXDeleteManager;
class TBVXInsertManager;
class TBVXLocalDatabaseManager;
class TBVXQueryManager;
class TBVXLocalSession;
class TBVXSchemaObjectManager;
class TBVXUpdateManager;

// TBVXDatabaseStatement: the compiled form of one client statement ("?"
// parameters and SELECT ... INTO admitted). Its description is "statement".
// ErrorLine and ErrorColumn, when not 0, are where every compile error of
// the statement is reported (a statement prepared from procedural code).
class TBVXDatabaseStatement : public TBVXCatalogStatement {
  public:
    static const ClassRef& ClassType();
    explicit TBVXDatabaseStatement(TBVXConfigObject* AOwner);
    // BeginParse on the session's parser, then the statement with the
    // permissions of a client statement.
    TBVXExprToken* Parse() override;
    // The compiled tree is dropped.
    void Invalidate() override;
};

// TBVXLocalStatementManager: one statement prepared on a database of a
// local session. The database manager makes it and calls Prepare; the
// application executes it and asks for its cursor, plan, rows and time.
//
// Ownership: owns Statement, Context and the one execution manager Prepare
// made; registered in the session's statement handles and the database
// manager's Statements list from construction to destruction.
// Threading: the session's thread.
// Failures: Prepare raises 700 for a compile error (at ErrorLine and
// ErrorColumn when set); Execute logs its failure with 251 "Execute
// Statement" and re-raises; the destructor logs with 252 "Free Statement".
class TBVXLocalStatementManager : public TBVXStatementManager {
  public:
    explicit TBVXLocalStatementManager(TBVXLocalDatabaseManager* ADatabaseManager);
    ~TBVXLocalStatementManager() override;
    TBVXLocalStatementManager(const TBVXLocalStatementManager&) = delete;
    TBVXLocalStatementManager& operator=(const TBVXLocalStatementManager&) = delete;

    // ---- fields, in order ----
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;  // not owned
    std::unique_ptr<TBVXDatabaseStatement> Statement;
    std::string CursorName = "Query";
    std::unique_ptr<TBVXQueryManager> QueryManager;
    std::unique_ptr<TBVXInsertManager> InsertManager;
    std::unique_ptr<TBVXUpdateManager> UpdateManager;
    std::unique_ptr<TBVXDeleteManager> DeleteManager;
    std::unique_ptr<TBVXEvaluatorContext> Context;
    int32_t EvaluatorExecutionTime = 0;  // milliseconds

    // ---- the abstract statement manager's slots ----
    std::unique_ptr<TBVXParamValues> CreateParams() override;  // referenced parameters
    int32_t GetExecutionTime() override;
    bool GetSensitive() override;
    void GetPlan(std::string& Text) override;
    int32_t GetRowsAffected() override;
    std::unique_ptr<TBVXCursor> Execute() override;

    // Compiles SQLText under the catalog read lock and makes the execution
    // manager of a SELECT, INSERT, UPDATE or DELETE; Params then holds the
    // statement's "?" parameters in text order. The database manager's.
    void Prepare(const std::string& SQLText);
    // Frees the execution managers (they close what they opened), then the
    // values of the compiled tree under Context. The destructor's first
    // step, and the database manager's at its last close, before the
    // managers of its tables go.
    void ReleaseValues();

    // The context's call-backs: forwarded to the session unchanged.
    void DoProgress(int32_t Percent, bool& Continue);
    void DoStatusMessage(const std::string& Text);
    void DoLogMessage(const std::string& Text);

  private:
    // The tokens of a data change's tree that each execution resets, listed
    // at its first execution: a statement run once per row need not walk
    // its whole tree every time. Listed for ResetTokensOf only.
    std::vector<TBVXExprToken*> ResetTokens;
    TBVXExprToken* ResetTokensOf = nullptr;
};

// TBVXLocalProcedureManager: one stored procedure prepared for calls, from
// the application or (Nested) from procedural code.
//
// Ownership: owns Context; the routine manager is opened by Prepare and
// closed by the destructor. Registered in the session's procedure handles
// and the database manager's Procedures list.
// Threading: the session's thread.
// Failures: Execute logs with 261 "Execute Procedure", the destructor with
// 262 "Free Procedure"; both re-raise.
class TBVXLocalProcedureManager : public TBVXProcedureManager {
  public:
    explicit TBVXLocalProcedureManager(TBVXLocalDatabaseManager* ADatabaseManager);
    ~TBVXLocalProcedureManager() override;
    TBVXLocalProcedureManager(const TBVXLocalProcedureManager&) = delete;
    TBVXLocalProcedureManager& operator=(const TBVXLocalProcedureManager&) = delete;

    // ---- fields, in order ----
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;  // not owned
    TBVXSchemaObjectManager* RoutineManager = nullptr;    // opened by Prepare
    bool DiscardResultSet = false;
    std::unique_ptr<TBVXEvaluatorContext> Context;
    int32_t ExecutionTime = 0;  // milliseconds of the last Execute
    bool Nested = false;        // a call from procedural code: no status, no progress

    std::unique_ptr<TBVXParamValues> CreateParams() override;  // referenced parameters
    int32_t GetExecutionTime() override;
    // The body runs as the "System" user; answers the declared result set's
    // cursor, or nullptr.
    std::unique_ptr<TBVXCursor> Execute() override;

    // Opens the procedure's routine manager and builds Params from its
    // parameters (and the RETURNS parameter last). The database manager's.
    void Prepare(const std::string& ProcedureName);
    // Around a call from procedural code: saves (Push) and gives back (Pop)
    // the parameter values of a procedure that calls itself.
    void PushArguments(TBVXExprToken* Arguments);
    void PopArguments(TBVXExprToken* Arguments);
    // The RETURNS parameter's value, or nullptr.
    TBVXValue* GetResultValue();

    void DoProgress(int32_t Percent, bool& Continue);
    void DoStatusMessage(const std::string& Text);
    void DoLogMessage(const std::string& Text);
};

// TBVXStatementValue: the value of a statement declaration (DECLARE s
// STATEMENT, and the source of a declared cursor) that PREPARE, EXECUTE,
// OPEN, FETCH and CLOSE work through.
//
// Ownership: owns StatementManager, Cursor and Row; DatabaseManager is
// opened by Prepare (lock kind 0) and closed by Unprepare.
// Failures: 900 and 1000 with the line and column given (texts in the .cpp).
class TBVXStatementValue : public TBVXReferenceValue {
  public:
    TBVXStatementValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    // Unprepare; raises nothing.
    ~TBVXStatementValue() override;
    TBVXStatementValue(const TBVXStatementValue&) = delete;
    TBVXStatementValue& operator=(const TBVXStatementValue&) = delete;

    // ---- fields, after the base value's ----
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;               // the declaring token, not owned
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    std::unique_ptr<TBVXLocalStatementManager> StatementManager;
    bool RequestSensitive = true;
    std::unique_ptr<TBVXCursor> Cursor;
    std::unique_ptr<TBVXCursorRow> Row;

    TBVXValue* GetReferencedValue() override;  // nullptr

    void Prepare(const std::string& SQLText, int32_t Line, int32_t Column);
    void Unprepare();
    // Runs the prepared statement with Arguments (the USING list, or
    // nullptr) bound to its parameters; errors re-raised at Line, Column.
    void Execute(TBVXExprToken* Arguments, int32_t Line, int32_t Column);
    // Frees Row, and Cursor unless the caller took it over.
    void CloseCursor(bool FreeCursor);
    void CheckPrepared(int32_t Line, int32_t Column);
    void CheckCursorOpen(int32_t Line, int32_t Column);
    void CheckActiveRow(int32_t Line, int32_t Column);
    [[noreturn]] void RaiseColumnCountMismatch(const std::string& Clause, int32_t Line,
                                               int32_t Column);
};

// TBVXRoutineValue: the value of a routine call (a function in an
// expression, or CALL); holds the function's result.
class TBVXRoutineValue : public TBVXContainedValue {
  public:
    TBVXRoutineValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXRoutineValue() override;
    TBVXRoutineValue(const TBVXRoutineValue&) = delete;
    TBVXRoutineValue& operator=(const TBVXRoutineValue&) = delete;

    // ---- fields, after the base value's ----
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;               // the routine token, not owned
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    std::unique_ptr<TBVXLocalProcedureManager> ProcedureManager;
    std::unique_ptr<TBVXCursor> Cursor;
    std::unique_ptr<TBVXCursorRow> Row;

    void Prepare(const std::string& ProcedureName);
    void Unprepare();  // also sets the value NULL
    void Execute(TBVXExprToken* Arguments);
    void CheckPrepared();
    void CloseCursor(bool FreeCursor);
    std::string GetRoutineName() const;
};

// The live statement value of a statement declaration (its own, or the
// source statement of a declared cursor), made when the declaration has none
// yet, so that its checks report what is missing. A plain exception (a
// compiler fault) when Declaration is nullptr or holds another value.
TBVXStatementValue& DeclaredStatementValue(TBVXLocalExprEvaluator& Evaluator,
                                           TBVXExprToken* Declaration);
// The statement value that holds the result of the cursor CursorReference
// names: that of the cursor declaration's source statement.
TBVXStatementValue& CursorStatementValue(TBVXLocalExprEvaluator& Evaluator,
                                         TBVXExprToken* CursorReference);

// ---- shared by the statement, procedure and script managers ----
// The session and the evaluator of Database; a plain exception (a
// programming fault) when it has none.
TBVXLocalSession& SessionOf(TBVXLocalDatabaseManager* Database);
TBVXLocalExprEvaluator& EvaluatorOf(TBVXLocalDatabaseManager* Database);
// Writes the log entry of a failure with FunctionCode; raises nothing (the
// caller passes the failure on).
void LogFailure(TBVXLocalSession& Session, const std::exception& Error,
                int32_t FunctionCode) noexcept;
// Registers Manager in the session's table and, under the same handle, in
// the database's; a handle the database's table cannot hold is refused.
void RegisterManager(TBVXHandleObject* Manager, TBVXHandleObjects& SessionTable,
                     TBVXHandleObjects& DatabaseTable);
// Takes Manager out of both tables where it is still registered.
void UnregisterManager(TBVXHandleObject* Manager, TBVXHandleObjects* SessionTable,
                       TBVXHandleObjects* DatabaseTable) noexcept;
// Params from the values of the parameter declarations of List, in order
// (evaluating each makes its value).
void BuildParams(TBVXLocalExprEvaluator& Evaluator, TBVXParamValues& Params, TBVXExprToken* List);

}  // namespace dbengine
