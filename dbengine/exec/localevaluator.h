// The local evaluator: the session's one expression evaluator with what needs
// a session, a database or a cursor, the evaluation context that each
// statement, routine, manager and filter brings to it, and the dispatch of
// statements to their handlers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

class TBVXVirtualTable;
class TBVXLocalDatabaseManager;
class TBVXLocalSession;
struct TBVXMigratorAssignment;
struct TBVXTextTransferOptions;

// Whether aggregate steps work on the grouped row's value itself where its
// kind allows (true, the default); false takes every step through the
// accumulator's general path, which tests compare the typed steps with.
extern std::atomic<bool> TypedAggregateSteps;

// Row operations of a running trigger (the context's Operation).
constexpr uint8_t BVX_OPERATION_INSERT = 0;
constexpr uint8_t BVX_OPERATION_UPDATE = 1;
constexpr uint8_t BVX_OPERATION_DELETE = 2;

// Exit states of a context.
constexpr uint8_t BVX_EXIT_RUNNING = 0;
constexpr uint8_t BVX_EXIT_STOP = 3;  // the debugger's stop: every statement runner returns

// TBVXEvaluatorContext: the state one statement, procedure, script, job run,
// schema-object manager, execution manager or filter brings to the session's
// evaluator.
//
// Ownership: owned by whoever made it; the evaluator never frees it. The
// database managers, table, rows and exception are borrowed: the owner keeps
// them alive while they are set.
// Threading: the session's thread.
class TBVXEvaluatorContext : public platform::TObject {
  public:
    // ---- fields, in order ----
    TBVXLocalDatabaseManager* HomeDatabase = nullptr;
    TBVXLocalDatabaseManager* CurrentDatabase = nullptr;  // USE changes it
    // SET PROGRESS; Continue false asks the work to stop.
    std::function<void(int32_t Percent, bool& Continue)> OnProgress;
    std::function<void(const std::string& Text)> OnStatusMessage;  // SET STATUS MESSAGE
    std::function<void(const std::string& Text)> OnLogMessage;     // SET LOG MESSAGE
    // Before each procedural statement (Error nullptr) and after a failing
    // one (the exception); the script debugger's hook.
    std::function<void(TBVXExprToken* Statement, const std::exception* Error)> OnStatement;
    bool Aborted = false;  // ABORT, or a progress call-back that asked to stop
    uint8_t ExitState = BVX_EXIT_RUNNING;
    // The exception an EXCEPTION block handles, or the error handed to an
    // ERROR trigger; read by ERRORCODE(), ERRORMSG() and a bare RAISE.
    const EBVXException* CurrentException = nullptr;
    bool Retry = false;                        // RETRY reached the block it names
    bool LoadingUpdates = false;               // published updates are being loaded into the table
    uint8_t Operation = BVX_OPERATION_INSERT;  // of the running trigger
    // The table unqualified column names of CONTAINS resolve against.
    TBVXVirtualTable* CurrentTable = nullptr;
    // When set, plain column references read this row instead of a cursor's.
    TBVXRowValues* CurrentRow = nullptr;
    // The grouped result row that select-column and aggregate references read.
    TBVXValues* CurrentAggregateRow = nullptr;
    // Non-zero while a query generates its result table under this context:
    // the generation's own number, under which sub-queries keep their
    // answers per outer value (the tables read stay as they are meanwhile).
    uint64_t GenerationSerial = 0;

    // Home and current database.
    void SetDatabaseManager(TBVXLocalDatabaseManager* Manager);
    // The current database only.
    void SetCurrentDatabase(TBVXLocalDatabaseManager* Manager);
    // When the current database is not the home one, closes it (USE opened it
    // with a use count); in every case the current database becomes the home
    // database again.
    void ResetCurrentDatabase();
};

// TBVXLocalExprEvaluator: the evaluator of the local engine, one per session.
//
// Ownership: owns its value stack and handler tables; the session and the
// installed context are borrowed.
// Threading: one session's thread; re-entrancy (routines inside routines) is
// served by swapping contexts and by the value stack, never by locks.
// Failures: handlers raise EBVXException; what an evaluation raises passes
// on after the statement call-back has been told.
//
// The trigger, job, procedure and script bodies run through ExecuteRoutine
// (procedural.cpp).
class TBVXLocalExprEvaluator : public TBVXExprEvaluator {
  public:
    // A statement handler; the procedural ones answer a control token
    // (ITERATE, LEAVE, RAISE, RETRY) or nullptr.
    using TStatementHandler = TBVXExprToken* (TBVXLocalExprEvaluator::*)(TBVXExprToken* Statement);

    // The object types (StatementObjectType) the object tables are indexed by.
    static constexpr int32_t FirstObjectType =
        static_cast<int32_t>(StatementObjectType::otDatabase);
    static constexpr int32_t LastObjectType = static_cast<int32_t>(StatementObjectType::otModule);
    // The six SQL statements that dispatch a second time by object type, in
    // the order of ObjectHandlers.
    enum TObjectTable : int32_t {
        otCreate = 0,
        otAlter = 1,
        otDrop = 2,
        otRename = 3,
        otEnable = 4,
        otDisable = 5
    };
    using TObjectHandlers = std::array<TStatementHandler, LastObjectType - FirstObjectType + 1>;

    // Create(SessionManager, StandardNullBehavior): the base, the value
    // stack, then the handler tables.
    TBVXLocalExprEvaluator(TBVXLocalSession* ASessionManager, bool AStandardNullBehavior);
    ~TBVXLocalExprEvaluator() override;

    // ---- fields ----
    TBVXLocalSession* SessionManager = nullptr;  // the owner
    std::array<TStatementHandler, LastProceduralCode - FirstProceduralCode + 1>
        ProceduralHandlers{};
    std::array<TStatementHandler, LastStatementCode - FirstStatementCode + 1> SQLHandlers{};
    std::array<TObjectHandlers, 6> ObjectHandlers{};
    std::unique_ptr<TBVXValues> ValueStack;
    TBVXEvaluatorContext* Context = nullptr;  // the installed context, not owned

    // ---- overrides of the base, in slot order ----
    void PrepareTokenValue(TBVXExprToken* Token) override;
    // The query value of a sub-query produces its result.
    void EvaluateQuery(TBVXExprToken* Token) override;
    // A table reference's cursor value opens its table (or refreshes its
    // open cursor) and reads the first row.
    void EvaluateTable(TBVXExprToken* Token) override;
    // One accumulation step each for the current source row (localaggregates.cpp):
    // a NULL argument adds nothing (COUNT turns a NULL accumulator into 0),
    // nor does a value already seen under DISTINCT; COUNT(*) counts every row.
    void AggregateCount(TBVXExprToken* Token) override;
    void AggregateList(TBVXExprToken* Token) override;
    void AggregateMax(TBVXExprToken* Token) override;
    void AggregateMin(TBVXExprToken* Token) override;
    void AggregateSum(TBVXExprToken* Token) override;
    void AggregateSumOfSquares(TBVXExprToken* Token) override;
    void ErrorFunction(TBVXExprToken* Token) override;  // ERRORCODE(), ERRORMSG()
    void Aborted(TBVXExprToken* Token) override;        // ABORTED()
    void Cardinality(TBVXExprToken* Token) override;
    void CurrentComputer(TBVXExprToken* Token) override;
    void CurrentDatabase(TBVXExprToken* Token) override;
    void CurrentUser(TBVXExprToken* Token) override;
    void CurrentVersion(TBVXExprToken* Token) override;
    void InTransaction(TBVXExprToken* Token) override;
    void LoadingUpdates(TBVXExprToken* Token) override;
    void Operation(TBVXExprToken* Token) override;
    // Before a tree first runs (children first): a `?` parameter reference
    // gets its value, so that the statement's parameters can be set; a
    // routine call gets its routine value, which prepares the routine; a
    // query that is not a derived table's gets its query value, whose query
    // manager is prepared.
    void PrepareToken(TBVXExprToken* Token) override;

    // ---- virtual operations added ----
    // Runs the body block of a procedure, function, trigger, job or script
    // with the context's aborted flag, exit state and retry flag cleared,
    // then ResetCurrentDatabase on the context. Trigger firing reads the
    // context's Aborted and Retry afterwards.
    virtual void ExecuteRoutine(TBVXExprToken* Routine);

    // ---- interface ----
    // Installs Context and returns the one it replaces (nullptr for none).
    TBVXEvaluatorContext* SwapContext(TBVXEvaluatorContext* AContext);
    void SetContext(TBVXEvaluatorContext* AContext);
    // The installed context; a plain exception (a programming fault) when
    // none is installed.
    TBVXEvaluatorContext& GetContext();
    // Runs a SQL statement (codes 211..250) through its handler; CREATE,
    // ALTER, DROP, RENAME, ENABLE and DISABLE by their object type. A handler
    // with a function code (BACKUP DATABASE 51, CREATE TABLE 120, ...) has its
    // failures, engine errors or not, written to the session's log with that
    // code before they pass on.
    void ExecuteStatement(TBVXExprToken* Statement);
    // Runs one procedural statement (codes 178..210) and answers its control
    // token or nullptr. CASE, IF and WHILE run directly; every other one is
    // announced to the statement call-back first, skipped once a stop is
    // requested, and reported to the call-back when it fails.
    TBVXExprToken* ExecuteProceduralStatement(TBVXExprToken* Statement);
    // Moves the token's value onto the value stack, leaving the token without
    // one; PopTokenValue frees the token's value and gives it back the value
    // pushed last (nothing when the stack is empty).
    void PushTokenValue(TBVXExprToken* Token);
    void PopTokenValue(TBVXExprToken* Token);
    // The context's statement call-back, when assigned.
    void NotifyStatement(TBVXExprToken* Token, const std::exception* Error);
    // Announces Token, does nothing once a stop is requested, evaluates it,
    // and reports a failure to the call-back before passing it on.
    void EvaluateStep(TBVXExprToken* Token);
    // The table or view of a column reference: the context's current table
    // when the column has no table reference and a current table is set;
    // otherwise the one its table reference names, in the named schema or
    // the default schema of the current database's catalog (401 when it or
    // the schema is missing, or there is no current database).
    TBVXVirtualTable* FindColumnTable(TBVXExprToken* Column);
    // Evaluates every argument of a call in order.
    void EvaluateArguments(TBVXExprToken* Call);
    // Position by position: a parameter without an argument becomes NULL; an
    // IN or INOUT parameter takes its argument's value, and first its type
    // (type, subtype, length, scale, collation) when it has none yet.
    void CopyArgumentsIn(TBVXExprToken* Call, TBVXParamValues& Params);
    // Every OUT, INOUT and RESULT parameter that has an argument (a variable
    // or parameter reference) is assigned back to that argument's value.
    void CopyArgumentsOut(TBVXExprToken* Call, TBVXParamValues& Params);

    // ---- procedural statements: blocks, control flow and values (procedural.cpp) ----
    // Runs a block: its declarations made, its statement list run, its
    // RETURN assigned, its FINALLY or EXCEPTION section; answers the control
    // token that leaves it, or nullptr.
    TBVXExprToken* ExecuteBlock(TBVXExprToken* Block);
    // Runs the items of a statement list; Reraise is set when a bare RAISE
    // asks for the handled exception to be raised again.
    TBVXExprToken* ExecuteStatementList(TBVXExprToken* List, bool& Reraise);
    // Make and free the values of a block's declarations (each name's former
    // value kept on the value stack meanwhile).
    void DeclareBlockItems(TBVXExprToken* Declarations);
    void ReleaseBlockItems(TBVXExprToken* Declarations);
    // The result cursor of a cursor declared WITH RETURN: handed back (Keep)
    // and the statement value left without it, or the statement value freed.
    std::unique_ptr<TBVXCursor> DetachResultCursor(TBVXExprToken* CursorToken, bool Keep);
    // Prepares the body of a procedure, function, trigger, job or script:
    // its USE statements switch the current database as they are prepared,
    // so that the statements after them prepare against it; afterwards, also
    // on failure, the current database is the home one again, where the
    // body starts when it runs.
    void PrepareRoutineTree(TBVXExprToken* Tree);
    TBVXExprToken* ExecuteAbort(TBVXExprToken* Statement);             // 178
    TBVXExprToken* ExecuteCase(TBVXExprToken* Statement);              // 180
    TBVXExprToken* ExecuteDeclare(TBVXExprToken* Statement);           // 183
    TBVXExprToken* ExecuteIf(TBVXExprToken* Statement);                // 189
    TBVXExprToken* ExecuteIterate(TBVXExprToken* Statement);           // 191
    TBVXExprToken* ExecuteLeave(TBVXExprToken* Statement);             // 192
    TBVXExprToken* ExecuteLoop(TBVXExprToken* Statement);              // 193
    TBVXExprToken* ExecuteRaise(TBVXExprToken* Statement);             // 196
    TBVXExprToken* ExecuteRepeat(TBVXExprToken* Statement);            // 198
    TBVXExprToken* ExecuteRetry(TBVXExprToken* Statement);             // 199
    TBVXExprToken* ExecuteReturn(TBVXExprToken* Statement);            // 200
    TBVXExprToken* ExecuteSet(TBVXExprToken* Statement);               // 202
    TBVXExprToken* ExecuteSetLogMessage(TBVXExprToken* Statement);     // 203
    TBVXExprToken* ExecuteSetProgress(TBVXExprToken* Statement);       // 204
    TBVXExprToken* ExecuteSetStatusMessage(TBVXExprToken* Statement);  // 205
    TBVXExprToken* ExecuteWhile(TBVXExprToken* Statement);             // 210

    // ---- procedural statements: cursors, statements, transactions (proccursors.cpp) ----
    TBVXExprToken* ExecuteClose(TBVXExprToken* Statement);             // 181
    TBVXExprToken* ExecuteCommit(TBVXExprToken* Statement);            // 182
    TBVXExprToken* ExecuteCursorDelete(TBVXExprToken* Statement);      // 184
    TBVXExprToken* ExecuteExecute(TBVXExprToken* Statement);           // 185
    TBVXExprToken* ExecuteExecuteImmediate(TBVXExprToken* Statement);  // 186
    TBVXExprToken* ExecuteFetch(TBVXExprToken* Statement);             // 187
    TBVXExprToken* ExecuteCursorInsert(TBVXExprToken* Statement);      // 190
    TBVXExprToken* ExecuteOpen(TBVXExprToken* Statement);              // 194
    TBVXExprToken* ExecutePrepare(TBVXExprToken* Statement);           // 195
    TBVXExprToken* ExecuteRefresh(TBVXExprToken* Statement);           // 197
    TBVXExprToken* ExecuteRollback(TBVXExprToken* Statement);          // 201
    TBVXExprToken* ExecuteStartTransaction(TBVXExprToken* Statement);  // 206
    TBVXExprToken* ExecuteUnprepare(TBVXExprToken* Statement);         // 207
    TBVXExprToken* ExecuteCursorUpdate(TBVXExprToken* Statement);      // 208
    TBVXExprToken* ExecuteUse(TBVXExprToken* Statement);               // 209
    // What USE does, when it runs and when it is prepared: the home database
    // becomes current again (the database an earlier USE opened is closed),
    // then the named one, opened through the session, unless it is the home
    // one.
    void UseDatabase(TBVXExprToken* Statement);

    // ---- routine calls, sub-queries, CONTAINS, cursor functions (localcalls.cpp) ----
    // CALL: the arguments evaluated in order, then the procedure run with
    // them through the call's routine value (OUT and INOUT arguments get
    // their values back).
    // CALL: the arguments evaluated in order, then the procedure run with
    // them through the call's routine value (OUT and INOUT arguments get
    // their values back).
    TBVXExprToken* ExecuteCall(TBVXExprToken* Statement);  // 179
    // A user function in an expression: as CALL; the function's result
    // becomes the call's value.
    void CallFunction(TBVXExprToken* Token) override;
    // For PrepareToken: a routine call (user function or CALL's procedure)
    // gets its routine value, which prepares the routine by name in the
    // current database. A call that has a value already keeps it.
    void PrepareRoutineCall(TBVXExprToken* Token);
    // Left IN (sub-query): the left value (a row value's items in order)
    // searched in the sub-query's result, ignoring case when the left
    // operand's collation does.
    void InQuery(TBVXExprToken* Operand, int32_t PartialLength, TBVXExprToken* QueryToken,
                 TBVXExprToken* Token) override;
    // EXISTS (sub-query): the sub-query's result has a row.
    void Exists(TBVXExprToken* QueryToken, TBVXExprToken* Token) override;
    // The CONTAINS row test: FALSE unless the column comes from a base-table
    // column with a text index; then the column's text, cut into words by
    // that index, must hold every word of the search text (a wildcard word
    // is matched against each of them). 401 when the column's table or the
    // column is missing.
    void Contains(TBVXExprToken* ColumnToken, TBVXExprToken* SearchToken,
                  TBVXExprToken* Token) override;
    // BOF, EOF, COLUMNCOUNT, COLUMNNAME (an empty text for a number outside
    // 1..column count), ROWCOUNT and SENSITIVE of a declared cursor; 1000
    // when the cursor is not open.
    void CursorFunction(TBVXExprToken* Token) override;
    // ROWSAFFECTED(statement): the rows the statement's last execution
    // affected; 900 when it is not prepared.
    void RowsAffected(TBVXExprToken* Token) override;

    // ---- data-definition statement handlers (ddlhandlers.cpp) ----
    // Each evaluates the statement's clauses and has the owner of the object
    // carry it out: the session for configuration objects, the current
    // database's manager for catalog objects. CREATE and ALTER fill the
    // object between its owner's Begin and End; any failure in between runs
    // the owner's Cancel and passes on.
    // CREATE and ALTER, DROP, RENAME of databases, users, roles, jobs,
    // stores, modules, migrators, text filters and word generators
    // (confighandlers.cpp).
    TBVXExprToken* ExecuteDefineConfigObject(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDropConfigObject(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRenameConfigObject(TBVXExprToken* Statement);
    // GRANT and REVOKE of roles: each role in order, for each grantee in
    // order.
    TBVXExprToken* ExecuteGrantRoles(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRevokeRoles(TBVXExprToken* Statement);
    // CREATE [TEMPORARY] TABLE: columns, constraints with their enforcing
    // indexes (default names "Check_", "ForeignKey_", "UniqueKey_" followed
    // by the column's name or by 1, 2, 3 ..., and "PrimaryKey") and LIKE; or
    // AS query, whose rows WITH DATA copies into the new table.
    TBVXExprToken* ExecuteCreateTable(TBVXExprToken* Statement);
    // ALTER TABLE: options and changes applied to a working copy whose
    // RestructureFlags tell the database manager which files to rewrite.
    TBVXExprToken* ExecuteAlterTable(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDropTable(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRenameTable(TBVXExprToken* Statement);
    // CREATE and ALTER INDEX and TEXT INDEX; DROP and RENAME INDEX.
    TBVXExprToken* ExecuteDefineIndex(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDropIndex(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRenameIndex(TBVXExprToken* Statement);
    // CREATE and ALTER TRIGGER (AT n places it), DROP, RENAME, ENABLE and
    // DISABLE TRIGGER.
    TBVXExprToken* ExecuteDefineTrigger(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDropTrigger(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRenameTrigger(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteEnableTrigger(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDisableTrigger(TBVXExprToken* Statement);
    // CREATE and ALTER VIEW, FUNCTION and PROCEDURE; DROP and RENAME of the
    // three.
    TBVXExprToken* ExecuteDefineView(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDefineRoutine(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteDropSchemaObject(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRenameSchemaObject(TBVXExprToken* Statement);
    // GRANT and REVOKE of privileges: each privilege in order, for each
    // grantee in order; a database or store goes to the session, a table,
    // view, procedure or function to the current database. The first
    // failure stops the statement and the grants made stay.
    TBVXExprToken* ExecuteGrantPrivileges(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteRevokePrivileges(TBVXExprToken* Statement);

    // ---- table maintenance statement handlers (maintenancehandlers.cpp) ----
    // REPAIR TABLE [STRUCTURE ONLY] (STATISTICS is not passed on), VERIFY
    // TABLE [STRUCTURE ONLY], OPTIMIZE TABLE [USING index] (none: the
    // primary key's order) and EMPTY TABLE [IGNORE CONSTRAINTS], on the
    // current database.
    TBVXExprToken* ExecuteRepairTable(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteVerifyTable(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteOptimizeTable(TBVXExprToken* Statement);
    TBVXExprToken* ExecuteEmptyTable(TBVXExprToken* Statement);

    // ---- administration statement handlers (adminhandlers.cpp) ----
    // BACKUP and RESTORE DATABASE, SAVE and LOAD UPDATES, PUBLISH and
    // UNPUBLISH DATABASE: the session's operation with the statement's
    // clauses (no TABLES clause: every table; COMPRESSION 6 when not
    // given); after it succeeds, an information entry in the session's log
    // with the statement's function code and its options as text.
    TBVXExprToken* ExecuteBackupDatabase(TBVXExprToken* Statement);     // 212
    TBVXExprToken* ExecuteRestoreDatabase(TBVXExprToken* Statement);    // 239
    TBVXExprToken* ExecuteSaveUpdates(TBVXExprToken* Statement);        // 243
    TBVXExprToken* ExecuteLoadUpdates(TBVXExprToken* Statement);        // 230
    TBVXExprToken* ExecutePublishDatabase(TBVXExprToken* Statement);    // 233
    TBVXExprToken* ExecuteUnpublishDatabase(TBVXExprToken* Statement);  // 247
    // MIGRATE DATABASE FROM m [USING ...] [WITH DATA] on the current
    // database, the USING values evaluated.
    TBVXExprToken* ExecuteMigrateDatabase(TBVXExprToken* Statement);  // 231
    // SET MIGRATOR (its USING list is not passed on), SET BACKUPS, FILES and
    // UPDATES STORE: the session's setting.
    TBVXExprToken* ExecuteSetMigrator(TBVXExprToken* Statement);      // 246
    TBVXExprToken* ExecuteSetBackupsStore(TBVXExprToken* Statement);  // 213
    TBVXExprToken* ExecuteSetFilesStore(TBVXExprToken* Statement);    // 224
    TBVXExprToken* ExecuteSetUpdatesStore(TBVXExprToken* Statement);  // 249
    // COPY FILE (without a second IN STORE within its store), RENAME FILE
    // and DELETE FILE in stores, through the session.
    TBVXExprToken* ExecuteCopyFile(TBVXExprToken* Statement);    // 214
    TBVXExprToken* ExecuteRenameFile(TBVXExprToken* Statement);  // 236
    TBVXExprToken* ExecuteDeleteFile(TBVXExprToken* Statement);  // 217
    // IMPORT and EXPORT TABLE on the current database with the options
    // ReadTransferOptions reads.
    TBVXExprToken* ExecuteImportTable(TBVXExprToken* Statement);  // 228
    TBVXExprToken* ExecuteExportTable(TBVXExprToken* Statement);  // 223
    // DISCONNECT and REMOVE SERVER SESSION n and RESET SERVER SESSION
    // STATISTICS n (n evaluated as an integer) through the session.
    TBVXExprToken* ExecuteDisconnectServerSession(TBVXExprToken* Statement);       // 219
    TBVXExprToken* ExecuteRemoveServerSession(TBVXExprToken* Statement);           // 234
    TBVXExprToken* ExecuteResetServerSessionStatistics(TBVXExprToken* Statement);  // 238
    // The USING name = value pairs of MIGRATE DATABASE in order, each value
    // evaluated.
    void ReadMigratorAssignments(TBVXExprToken* Statement,
                                 std::vector<TBVXMigratorAssignment>& Assignments);
    // The options of IMPORT or EXPORT TABLE: every clause evaluated, every
    // clause not written left at its default (delimited text, encoding
    // detected, ",", the double quote, ".", "yyyy-mm-dd", "hh:mm:ss.zzz",
    // "AM", "PM", "TRUE", "FALSE", no headers, no row limit, every column).
    void ReadTransferOptions(TBVXExprToken* Statement, TBVXTextTransferOptions& Options);

  protected:
    // The SQL entry of CREATE, ALTER, DROP, RENAME, ENABLE and DISABLE: the
    // entry of the statement's object type (its SubCode) in its table.
    TBVXExprToken* ExecuteObjectStatement(TBVXExprToken* Statement);
    // Runs a SQL handler; a failure is written to the session's log with
    // FunctionCode (none for 0) and passed on.
    void RunLogged(TStatementHandler Handler, TBVXExprToken* Statement, int32_t FunctionCode);
    // Each fills the procedural handler table with the handlers of its file.
    void RegisterBlockHandlers();        // procedural.cpp
    void RegisterCursorHandlers();       // proccursors.cpp
    void RegisterCallHandlers();         // localcalls.cpp
    void RegisterDefinitionHandlers();   // ddlhandlers.cpp
    void RegisterMaintenanceHandlers();  // maintenancehandlers.cpp
    void RegisterAdminHandlers();        // adminhandlers.cpp
};

// Installs Context on Evaluator for the life of the guard and puts the former
// one back however the scope ends.
class TBVXContextSwap {
  public:
    TBVXContextSwap(TBVXLocalExprEvaluator& AEvaluator, TBVXEvaluatorContext* AContext)
        : Evaluator(AEvaluator), Former(AEvaluator.SwapContext(AContext)) {}
    ~TBVXContextSwap() { Evaluator.SetContext(Former); }
    TBVXContextSwap(const TBVXContextSwap&) = delete;
    TBVXContextSwap& operator=(const TBVXContextSwap&) = delete;

  private:
    TBVXLocalExprEvaluator& Evaluator;
    TBVXEvaluatorContext* Former;
};

// TBVXGenerationMark: gives Context a new generation number for its
// lifetime (a query's generation of its result table), the former one back
// after it.
class TBVXGenerationMark {
  public:
    explicit TBVXGenerationMark(TBVXEvaluatorContext& AContext);
    ~TBVXGenerationMark() { Context.GenerationSerial = Former; }
    TBVXGenerationMark(const TBVXGenerationMark&) = delete;
    TBVXGenerationMark& operator=(const TBVXGenerationMark&) = delete;

  private:
    TBVXEvaluatorContext& Context;
    uint64_t Former;
};

}  // namespace dbengine
