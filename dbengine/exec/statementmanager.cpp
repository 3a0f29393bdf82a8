// The compiled client statement and the local statement and procedure
// managers: preparing under the catalog's read bracket, choosing who executes
// a statement, status messages, parameters, and running a stored procedure as
// the "System" user.
#include "dbengine/exec/statementmanager.h"

#include <exception>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/exec/dmlmanagers.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/viewmanager.h"

namespace dbengine {

namespace {

// What a client statement may hold beyond a catalog statement: database
// qualifiers, "?" parameters (also as outputs) and SELECT ... INTO.
constexpr ParsePermissions kClientStatementFlags = BVX_CATALOG_STATEMENT_FLAGS |
                                                   ppDatabaseQualifier | ppDynamicParameters |
                                                   ppOutputParameters | ppInto;

// Function codes of the managers' log entries.
constexpr int32_t kExecuteStatementCode = 251;
// The two "free" codes are logged by the destructors, the two "execute" codes by the managers'
// Execute methods.
constexpr int32_t kFreeStatementCode = 252;
constexpr int32_t kExecuteProcedureCode = 261;
constexpr int32_t kFreeProcedureCode = 262;

}  // namespace

// Turns a missing database or session into an exception, so callers can use the returned reference
// without a test. The destructors test the pointers themselves instead, because they must not
// throw.
TBVXLocalSession& SessionOf(TBVXLocalDatabaseManager* Database) {
    if (!Database || !Database->SessionManager)
        throw platform::Exception("The database manager has no session");
    return *Database->SessionManager;
}

TBVXLocalExprEvaluator& EvaluatorOf(TBVXLocalDatabaseManager* Database) {
    TBVXLocalExprEvaluator* evaluator = SessionOf(Database).GetEvaluator();
    if (!evaluator) throw platform::Exception("The session has no evaluator");
    return *evaluator;
}

// The log entry of a failure; the caller passes the failure on whatever the
// log does with it.
void LogFailure(TBVXLocalSession& Session, const std::exception& Error,
                int32_t FunctionCode) noexcept {
    // This runs inside catch handlers and destructors. An exception leaving the log call would
    // replace the failure being handled or end the process, so it is swallowed here.
    try {
        Session.LogError(Error, FunctionCode);
    } catch (...) {
    }
}

// Registers Manager in the session's Table and, under the same handle, in
// the database's Table; a handle the database's table cannot hold is
// refused as a full table, so that no manager outlives a closed database
// unregistered there.
void RegisterManager(TBVXHandleObject* Manager, TBVXHandleObjects& SessionTable,
                     TBVXHandleObjects& DatabaseTable) {
    // The session's table comes first because both tables file the manager under the handle it
    // gets there. When that handle lies outside the database table's range, the first registration
    // is undone before the throw, so the caller has nothing to clean up.
    SessionTable.Add(Manager, false);
    if (!DatabaseTable.IsHandleInRange(Manager->Handle)) {
        SessionTable.Remove(Manager, false);
        throw platform::Exception(FormatText("Handle objects container capacity (%s) exceeded",
                                             {IntToText(DatabaseTable.Capacity())}));
    }
    DatabaseTable.Attach(Manager);
}

// Takes Manager out of both tables where it is still registered.
void UnregisterManager(TBVXHandleObject* Manager, TBVXHandleObjects* SessionTable,
                       TBVXHandleObjects* DatabaseTable) noexcept {
    // Comparing the stored object with Manager keeps a handle that now belongs to another object,
    // or was already given up, from being removed. That makes the call harmless for a manager
    // registered in only one table or in neither.
    if (DatabaseTable && DatabaseTable->GetObject(Manager->Handle) == Manager)
        DatabaseTable->Detach(Manager);
    if (SessionTable && SessionTable->GetObject(Manager->Handle) == Manager)
        SessionTable->Remove(Manager, false);
}

// Params from the values of the parameter declarations of List, in order
// (evaluating each makes its value).
void BuildParams(TBVXLocalExprEvaluator& Evaluator, TBVXParamValues& Params, TBVXExprToken* List) {
    // The old entries go even when there is no list, so a statement without parameters ends with
    // an empty Params and not with those of the text prepared before it.
    Params.Clear();
    if (!List) return;
    for (int32_t i = 0; i < List->Count; ++i) {
        TBVXExprToken* parameter = List->Items[static_cast<size_t>(i)];
        if (!parameter) continue;
        // Evaluate must come before the Add below: until a declaration has been evaluated its
        // Value may still be null.
        Evaluator.Evaluate(parameter);
        Params.Add(parameter->Value.get());
    }
}

namespace {

// A null token simply answers false, which lets Prepare run its chain of tests on a statement
// without a tree.
bool IsStatement(const TBVXExprToken* Token, StatementCode Code) {
    return Token && Token->Kind == TokenKind::tkStatement && Token->Code == CodeByte(Code);
}

// The query of CREATE TABLE ... AS, or nullptr.
TBVXExprToken* CreateTableQuery(TBVXExprToken* Token) {
    if (!IsStatement(Token, StatementCode::scCreate) ||
        Token->SubCode != static_cast<int32_t>(StatementObjectType::otTable))
        return nullptr;
    return ItemAt(ItemAt(Token, kTableDefQuery), kAsQuery);
}

// Whether an execution resets Token (see ResetTokenValues).
bool IsResetToken(const TBVXExprToken* Token) {
    // The kinds named here must match the branches of ResetToken. A kind added only there would
    // not be reached, because the walk filters with this test first.
    return Token->Kind == TokenKind::tkDynamicParameterReference ||
           Token->Kind == TokenKind::tkQuery;
}

// Before each execution: a "?" reference takes its parameter's type again
// (the application may have changed it), and a sub-query is generated
// afresh once in this execution.
void ResetToken(TBVXExprToken* Token) {
    if (Token->Kind == TokenKind::tkDynamicParameterReference) {
        // A token that has not been evaluated yet has a null Value; dynamic_cast then gives null
        // and the token is left alone.
        if (auto* reference = dynamic_cast<TBVXDynamicParamReferenceValue*>(Token->Value.get()))
            reference->RefreshType();
    } else if (Token->Kind == TokenKind::tkQuery) {
        // A count of zero marks the sub-query as not yet run in this execution. Without the reset,
        // a second execution would start with the count left by the first.
        if (auto* query = dynamic_cast<TBVXQueryManagerValue*>(Token->Value.get()))
            if (query->QueryManager) query->QueryManager->ExecutionCount = 0;
    }
}

// Use on every token of Token's tree that an execution resets, in the order
// of a walk of the tree (the token, its left, its right, its items).
template <typename F>
void ForEachResetToken(TBVXExprToken* Token, F&& Use) {
    // Only Left, Right and Items are followed. Reference links lead to tokens elsewhere in the
    // tree, so following them could visit a token twice or go round in a circle.
    if (!Token) return;
    if (IsResetToken(Token)) Use(Token);
    // Use is handed down as an lvalue, so one function object serves the whole walk and a lambda
    // that collects tokens keeps adding to the same list.
    ForEachResetToken(Token->Left, Use);
    ForEachResetToken(Token->Right, Use);
    for (int32_t i = 0; i < Token->Count; ++i)
        ForEachResetToken(Token->Items[static_cast<size_t>(i)], Use);
}

// Walks the whole tree at each call and keeps nothing, unlike the token list that Execute stores
// for data changes.
void ResetTokenValues(TBVXExprToken* Token) {
    ForEachResetToken(Token, ResetToken);
}

// The context of a manager: its database, and the manager's three call-backs.
template <typename TManager>
std::unique_ptr<TBVXEvaluatorContext> MakeContext(TManager* Manager,
                                                  TBVXLocalDatabaseManager* Database) {
    // The call-backs hold a plain pointer to the manager. The manager owns the context and frees
    // it in its destructor, so the context must not be handed to anything that outlives the
    // manager.
    auto context = std::make_unique<TBVXEvaluatorContext>();
    context->SetDatabaseManager(Database);
    context->OnProgress = [Manager](int32_t Percent, bool& Continue) {
        Manager->DoProgress(Percent, Continue);
    };
    context->OnStatusMessage = [Manager](const std::string& Text) {
        Manager->DoStatusMessage(Text);
    };
    context->OnLogMessage = [Manager](const std::string& Text) { Manager->DoLogMessage(Text); };
    return context;
}

void ForwardProgress(TBVXLocalDatabaseManager* Database, int32_t Percent, bool& Continue) {
    // The incoming value of Continue is ignored: the session's answer alone decides whether the
    // work goes on.
    Continue = SessionOf(Database).GetEngineSession().DoProgress(Percent);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXDatabaseStatement

const TBVXCatalogExpr::ClassRef& TBVXDatabaseStatement::ClassType() {
    // Built at the first call and shared from then on. Naming the parent's ClassRef here makes
    // sure that the parent's is built first, whatever the order in which the classes are first
    // used.
    static const ClassRef ref(
        "TBVXDatabaseStatement", &TBVXCatalogStatement::ClassType(),
        platform::MakeFactory<TBVXDatabaseStatement, TBVXCatalogExpr, TBVXConfigObject*>());
    return ref;
}

TBVXDatabaseStatement::TBVXDatabaseStatement(TBVXConfigObject* AOwner)
    : TBVXCatalogStatement(AOwner) {}

TBVXExprToken* TBVXDatabaseStatement::Parse() {
    return ParseWith(&TBVXExprParser::ParseStatement, kClientStatementFlags);
}

void TBVXDatabaseStatement::Invalidate() {
    // Only the compiled mark is changed here; the statement is compiled again when Compile is next
    // called.
    SetCompiled(false);
}

// ---------------------------------------------------------------------------
// TBVXLocalStatementManager

TBVXLocalStatementManager::TBVXLocalStatementManager(TBVXLocalDatabaseManager* ADatabaseManager)
    : DatabaseManager(ADatabaseManager) {
    // Throws for a missing database or session before anything is registered, so the lines below
    // may use DatabaseManager without a test.
    TBVXLocalSession& session = SessionOf(DatabaseManager);
    RegisterManager(this, *session.GetEngineSession().Statements, *DatabaseManager->Statements);
    try {
        Statement = std::make_unique<TBVXDatabaseStatement>(nullptr);
        Statement->SetCatalog(DatabaseManager->Catalog.get());
        // The user is taken once, when the manager is made. Prepare does not read it again, so
        // later texts prepared by this manager keep the same user.
        Statement->User = session.GetCurrentUser();
        Context = MakeContext(this, DatabaseManager);
        AfterConstruction();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the registration
        // has to be undone here; otherwise both tables would keep a pointer to freed memory.
        UnregisterManager(this, session.GetEngineSession().Statements.get(),
                          DatabaseManager->Statements.get());
        throw;
    }
}

TBVXLocalStatementManager::~TBVXLocalStatementManager() {
    TBVXLocalSession* session = DatabaseManager ? DatabaseManager->SessionManager : nullptr;
    // Unregistering comes first, so that the handle no longer leads to a manager whose parts are
    // being taken down.
    UnregisterManager(this, session ? session->GetEngineSession().Statements.get() : nullptr,
                      DatabaseManager ? DatabaseManager->Statements.get() : nullptr);
    try {
        ReleaseValues();
        Statement.reset();
    } catch (const std::exception& e) {
        // A destructor cannot pass the failure on: the log keeps it.
        if (session) LogFailure(*session, e, kFreeStatementCode);
    }
    Params.reset();
    // The context goes last because ReleaseValues makes it the evaluator's current context while
    // the tree's values are released.
    Context.reset();
}

void TBVXLocalStatementManager::ReleaseValues() {
    // The execution managers close what they opened before the tree goes.
    QueryManager.reset();
    InsertManager.reset();
    UpdateManager.reset();
    DeleteManager.reset();
    // The list holds plain pointers into the statement's tree and must be emptied before the tree
    // is freed.
    ResetTokens.clear();
    ResetTokensOf = nullptr;
    TBVXLocalSession* session = DatabaseManager ? DatabaseManager->SessionManager : nullptr;
    TBVXLocalExprEvaluator* evaluator = session ? session->GetEvaluator() : nullptr;
    if (evaluator && Statement && Statement->Tree) {
        // The values are released under the context they were made in; the swap puts the
        // evaluator's previous context back at the end of the block.
        TBVXContextSwap swap(*evaluator, Context.get());
        evaluator->ReleaseTree(Statement->Tree);
    }
}

std::unique_ptr<TBVXParamValues> TBVXLocalStatementManager::CreateParams() {
    // Referenced values let the parameters work on the values of the tree's own tokens, so what
    // the application sets is what the statement reads.
    return std::make_unique<TBVXReferencedParamValues>();
}

// Compiles the text, builds Params from the declarations in the tree and prepares the execution
// manager that fits the statement. Compiling and preparing both happen between BeginRead and
// EndRead, and each way out gives up the statement's bindings and then the bracket.
void TBVXLocalStatementManager::Prepare(const std::string& SQLText) {
    // The list is recognised by the tree's address alone. A new tree could be allocated where the
    // old one stood, so the list is dropped here and not left for Execute to compare.
    ResetTokens.clear();
    ResetTokensOf = nullptr;
    Statement->SetText(SQLText);
    TBVXCatalogManager& catalog = *DatabaseManager->CatalogManager;
    catalog.BeginRead();
    try {
        Statement->Compile();
        TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
        TBVXContextSwap swap(evaluator, Context.get());
        TBVXExprToken* tree = Statement->Tree;
        if (tree && tree->Kind == TokenKind::tkQuery) {
            // A query carries its parameter list itself; the three data changes below carry it on
            // the query item inside their tree, hence the extra ItemAt there.
            BuildParams(evaluator, *Params, ItemAt(tree, kQueryParameters));
            QueryManager = std::make_unique<TBVXQueryManager>(&evaluator, tree);
            QueryManager->Prepare();
        } else if (IsStatement(tree, StatementCode::scDelete)) {
            BuildParams(evaluator, *Params,
                        ItemAt(ItemAt(tree, kDataChangeQuery), kQueryParameters));
            DeleteManager = std::make_unique<TBVXDeleteManager>(&evaluator, tree);
            DeleteManager->Prepare();
        } else if (IsStatement(tree, StatementCode::scInsert)) {
            BuildParams(evaluator, *Params,
                        ItemAt(ItemAt(tree, kDataChangeQuery), kQueryParameters));
            InsertManager = std::make_unique<TBVXInsertManager>(&evaluator, tree);
            InsertManager->Prepare();
        } else if (IsStatement(tree, StatementCode::scUpdate)) {
            BuildParams(evaluator, *Params,
                        ItemAt(ItemAt(tree, kDataChangeQuery), kQueryParameters));
            UpdateManager = std::make_unique<TBVXUpdateManager>(&evaluator, tree);
            UpdateManager->Prepare();
        } else if (TBVXExprToken* query = CreateTableQuery(tree)) {
            // No execution manager is made for CREATE TABLE ... AS. Only its parameters are needed
            // here, and Execute gives the tree to the evaluator.
            BuildParams(evaluator, *Params, ItemAt(query, kQueryParameters));
        } else {
            Params->Clear();
        }
    } catch (...) {
        // The bindings are given up while the read bracket is still open, in the same order as on
        // the normal path. A new way out of this method must do both, or the catalog would stay
        // open for reading.
        Statement->ReleaseBindings();
        catalog.EndRead();
        throw;
    }
    Statement->ReleaseBindings();
    catalog.EndRead();
}

bool TBVXLocalStatementManager::GetSensitive() {
    return QueryManager ? QueryManager->Sensitive : false;
}

void TBVXLocalStatementManager::GetPlan(std::string& Text) {
    Text.clear();
    // The managers are asked in the order in which Execute tries them: query, delete, insert,
    // update. For any other statement the text stays empty.
    if (QueryManager)
        QueryManager->GetPlan(Text);
    else if (DeleteManager)
        DeleteManager->GetPlan(Text);
    else if (InsertManager)
        InsertManager->GetPlan(Text);
    else if (UpdateManager)
        UpdateManager->GetPlan(Text);
}

int32_t TBVXLocalStatementManager::GetRowsAffected() {
    if (QueryManager) return QueryManager->RowsAffected;
    if (DeleteManager) return DeleteManager->RowsAffected;
    if (InsertManager) return InsertManager->RowsAffected;
    if (UpdateManager) return UpdateManager->RowsAffected;
    // A statement run by the evaluator, such as CREATE TABLE, reports no affected rows.
    return 0;
}

int32_t TBVXLocalStatementManager::GetExecutionTime() {
    if (QueryManager) return QueryManager->ExecutionTime;
    if (DeleteManager) return DeleteManager->ExecutionTime;
    if (InsertManager) return InsertManager->ExecutionTime;
    if (UpdateManager) return UpdateManager->ExecutionTime;
    // Set by Execute after the evaluator has run the statement; the execution managers keep their
    // own times.
    return EvaluatorExecutionTime;
}

// Resets the tokens that hold state from the last execution, runs the statement through its
// manager or the evaluator, and reports start and end for the statements that have a manager. Only
// a query gives a cursor; the others return nullptr. May be called repeatedly after one Prepare.
std::unique_ptr<TBVXCursor> TBVXLocalStatementManager::Execute() {
    TBVXLocalSession& session = SessionOf(DatabaseManager);
    // Only the statements with an execution manager report their status.
    const bool reports = QueryManager || InsertManager || UpdateManager || DeleteManager;
    std::unique_ptr<TBVXCursor> result;
    try {
        if (reports)
            session.ReportExecutionStatus(BVX_STATUS_STARTED, *Statement, 0, false, 0, false);
        TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
        TBVXContextSwap swap(evaluator, Context.get());
        if (InsertManager || UpdateManager || DeleteManager) {
            // The tree of a data change keeps its shape from its preparation on.
            if (ResetTokensOf != Statement->Tree) {
                // Reached at the first execution after Prepare. Later executions find
                // ResetTokensOf equal to the tree and go straight to the loop, which saves walking
                // the tree for each row of a repeated INSERT.
                ResetTokens.clear();
                ForEachResetToken(Statement->Tree,
                                  [&](TBVXExprToken* Token) { ResetTokens.push_back(Token); });
                ResetTokensOf = Statement->Tree;
            }
            for (TBVXExprToken* Token : ResetTokens) ResetToken(Token);
        } else {
            ResetTokenValues(Statement->Tree);
        }
        bool completed = true;
        if (QueryManager) {
            // The requests are copied before each execution, so a change made on this manager
            // between two executions takes effect without preparing again.
            QueryManager->RequestSensitive = RequestSensitive;
            QueryManager->Constrained = Constrained;
            QueryManager->RequestPlan = RequestPlan;
            bool executed = false;
            std::unique_ptr<TBVXLocalCursor> cursor;
            completed =
                QueryManager->ExecuteQuery(true, CursorName, true, executed, cursor, false, true);
            result = std::move(cursor);
        } else if (DeleteManager) {
            DeleteManager->RequestPlan = RequestPlan;
            completed = DeleteManager->Execute();
        } else if (InsertManager) {
            InsertManager->RequestPlan = RequestPlan;
            completed = InsertManager->Execute();
        } else if (UpdateManager) {
            UpdateManager->RequestPlan = RequestPlan;
            completed = UpdateManager->Execute();
        } else {
            // These statements have no manager to measure them, so the time is read from the
            // engine session straight after the run, before another execution can replace it.
            evaluator.ExecuteStatement(Statement->Tree);
            EvaluatorExecutionTime = session.GetEngineSession().GetLastExecutionTime();
        }
        // An execution can stop without an exception: completed is then false and the status is
        // INCOMPLETE, still with the rows and the time reached so far.
        if (reports)
            session.ReportExecutionStatus(completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE,
                                          *Statement, GetRowsAffected(), true,
                                          static_cast<uint32_t>(GetExecutionTime()), true);
    } catch (const std::exception& e) {
        // A cursor can already be here when the closing status report is what failed. It is freed
        // before the failure is reported, since the caller gets the exception and no result.
        result.reset();
        if (reports) {
            // A second failure while reporting is dropped, so the first one is still what gets
            // logged and what the throw below passes on.
            try {
                session.ReportExecutionStatus(BVX_STATUS_INCOMPLETE, *Statement, GetRowsAffected(),
                                              true, static_cast<uint32_t>(GetExecutionTime()),
                                              true);
            } catch (...) {
            }
        }
        LogFailure(session, e, kExecuteStatementCode);
        throw;
    }
    return result;
}

void TBVXLocalStatementManager::DoProgress(int32_t Percent, bool& Continue) {
    ForwardProgress(DatabaseManager, Percent, Continue);
}

void TBVXLocalStatementManager::DoStatusMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoStatusMessage(Text);
}

void TBVXLocalStatementManager::DoLogMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoLogMessage(Text);
}

// ---------------------------------------------------------------------------
// TBVXLocalProcedureManager

namespace {

// The compiled body of the procedure Manager serves.
TBVXRoutine& RoutineOf(TBVXSchemaObjectManager* Manager) {
    // A null Manager also ends in the exception, because dynamic_cast of a null pointer gives
    // null. Calls made before Prepare are therefore refused here.
    auto* routine = dynamic_cast<TBVXRoutineManager*>(Manager);
    if (!routine || !routine->Routine) throw platform::Exception("The procedure is not prepared");
    return *routine->Routine;
}

// Throws for an unprepared procedure but answers nullptr for a routine that has no compiled
// statement.
TBVXExprToken* BodyOf(TBVXSchemaObjectManager* Manager) {
    TBVXRoutine& routine = RoutineOf(Manager);
    return routine.Routine ? routine.Routine->Tree : nullptr;
}

// The RETURNS parameter of a routine tree, or nullptr.
TBVXExprToken* ResultParameter(TBVXExprToken* Tree) {
    return ItemAt(ItemAt(Tree, kRoutineResult), kFirstItem);
}

// The holder of a routine's result set: when the body ends, the statement
// value of its cursor declared WITH RETURN, with the open result cursor, is
// there. nullptr when the routine declares none.
TBVXExprToken* ResultSetHolder(TBVXExprToken* Tree) {
    TBVXExprToken* link = ItemAt(Tree, kRoutineResultCursor);
    return link ? link->Reference : nullptr;
}

// The result cursor, taken over from its statement value (which keeps the
// prepared statement the cursor reads from); nullptr when there is none.
std::unique_ptr<TBVXCursor> TakeResultSet(TBVXExprToken* Tree) {
    TBVXExprToken* holder = ResultSetHolder(Tree);
    auto* value = holder ? dynamic_cast<TBVXStatementValue*>(holder->Value.get()) : nullptr;
    if (!value) return nullptr;
    std::unique_ptr<TBVXCursor> cursor(value->Cursor.get());
    value->CloseCursor(false);
    return cursor;
}

// Frees the statement value of the result set with its cursor.
void FreeResultSet(TBVXExprToken* Tree) noexcept {
    // Called while a failure is being handled as well as on the normal path, so it must not throw.
    // A routine without a result cursor is left as it is.
    if (TBVXExprToken* holder = ResultSetHolder(Tree)) holder->Value.reset();
}

// Params from the values of the procedure's parameters, in order, and of
// its RETURNS parameter last.
void BuildRoutineParams(TBVXLocalProcedureManager& Manager) {
    // Used by Prepare and again by PushArguments and PopArguments, since both of these exchange
    // the values Params refers to. A procedure with three parameters and a RETURNS value gives
    // four entries, the result in the fourth.
    TBVXLocalExprEvaluator& evaluator = EvaluatorOf(Manager.DatabaseManager);
    TBVXContextSwap swap(evaluator, Manager.Context.get());
    TBVXExprToken* tree = BodyOf(Manager.RoutineManager);
    BuildParams(evaluator, *Manager.Params, ItemAt(tree, kRoutineParameters));
    if (TBVXExprToken* result = ResultParameter(tree)) {
        evaluator.Evaluate(result);
        Manager.Params->Add(result->Value.get());
    }
}

}  // namespace

TBVXLocalProcedureManager::TBVXLocalProcedureManager(TBVXLocalDatabaseManager* ADatabaseManager)
    : DatabaseManager(ADatabaseManager) {
    TBVXSessionManager& session = SessionOf(DatabaseManager).GetEngineSession();
    RegisterManager(this, *session.Procedures, *DatabaseManager->Procedures);
    try {
        Context = MakeContext(this, DatabaseManager);
        AfterConstruction();
    } catch (...) {
        // As with the statement manager, a throwing constructor gets no destructor call, so the
        // tables are cleared here.
        UnregisterManager(this, session.Procedures.get(), DatabaseManager->Procedures.get());
        throw;
    }
}

TBVXLocalProcedureManager::~TBVXLocalProcedureManager() {
    TBVXLocalSession* session = DatabaseManager ? DatabaseManager->SessionManager : nullptr;
    UnregisterManager(this, session ? session->GetEngineSession().Procedures.get() : nullptr,
                      DatabaseManager ? DatabaseManager->Procedures.get() : nullptr);
    Params.reset();  // refers to the routine's parameter values
    try {
        if (TBVXSchemaObjectManager* routine = RoutineManager) {
            // The member is cleared before Close, so nothing reached during closing finds a
            // routine that is on its way out.
            RoutineManager = nullptr;
            routine->Close(false, true);
        }
    } catch (const std::exception& e) {
        // A destructor cannot pass the failure on: the log keeps it.
        if (session) LogFailure(*session, e, kFreeProcedureCode);
    }
    Context.reset();
}

std::unique_ptr<TBVXParamValues> TBVXLocalProcedureManager::CreateParams() {
    return std::make_unique<TBVXReferencedParamValues>();
}

int32_t TBVXLocalProcedureManager::GetExecutionTime() {
    return ExecutionTime;
}

void TBVXLocalProcedureManager::Prepare(const std::string& ProcedureName) {
    // The routine stays open from here until the destructor closes it.
    RoutineManager = DatabaseManager->OpenRoutine(std::string(), ProcedureName);
    BuildRoutineParams(*this);
}

// Opens a new level of values for a call: each parameter's present value is set aside and a fresh
// one made, then Params is rebuilt on the new ones. Each call needs a matching PopArguments.
void TBVXLocalProcedureManager::PushArguments(TBVXExprToken* Arguments) {
    (void)Arguments;
    TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
    TBVXContextSwap swap(evaluator, Context.get());
    TBVXExprToken* tree = BodyOf(RoutineManager);
    // Every level of a procedure that calls itself gets values of its own.
    TBVXExprToken* params = ItemAt(tree, kRoutineParameters);
    for (int32_t i = 0; params && i < params->Count; ++i) {
        TBVXExprToken* param = params->Items[static_cast<size_t>(i)];
        if (!param) continue;
        // Pushing comes before Evaluate: the old value is put away first, and Evaluate then makes
        // the value of the new level.
        evaluator.PushTokenValue(param);
        evaluator.Evaluate(param);
    }
    if (TBVXExprToken* result = ResultParameter(tree)) {
        evaluator.PushTokenValue(result);
        evaluator.Evaluate(result);
        // The result starts as NULL, so a body that assigns nothing returns NULL and not a value
        // from an earlier call.
        result->Value->SetNull(true);
    }
    // Without this, Params would still refer to the values of the calling level, and arguments set
    // through it would overwrite the caller's.
    BuildRoutineParams(*this);
}

void TBVXLocalProcedureManager::PopArguments(TBVXExprToken* Arguments) {
    (void)Arguments;
    TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
    TBVXExprToken* tree = BodyOf(RoutineManager);
    // The exact reverse of PushArguments: after pushing p1, p2 and the result, the result is
    // popped first, then p2, then p1.
    if (TBVXExprToken* result = ResultParameter(tree)) evaluator.PopTokenValue(result);
    TBVXExprToken* params = ItemAt(tree, kRoutineParameters);
    for (int32_t i = params ? params->Count - 1 : -1; i >= 0; --i)
        if (TBVXExprToken* param = params->Items[static_cast<size_t>(i)])
            evaluator.PopTokenValue(param);
    // The popped level's values are gone, so Params has to be pointed back at those of the level
    // that is current again.
    BuildRoutineParams(*this);
}

TBVXValue* TBVXLocalProcedureManager::GetResultValue() {
    // The value still belongs to the token. A caller must read it before PopArguments, after which
    // the token holds the outer level's value.
    TBVXExprToken* result = ResultParameter(BodyOf(RoutineManager));
    return result ? result->Value.get() : nullptr;
}

// Runs the body as the "System" user under this manager's context and returns its result cursor,
// if any. Status, progress and timing belong to the outermost call: with Nested set they are
// skipped and ExecutionTime stays 0.
std::unique_ptr<TBVXCursor> TBVXLocalProcedureManager::Execute() {
    TBVXLocalSession& session = SessionOf(DatabaseManager);
    ExecutionTime = 0;
    bool progress = false;
    std::unique_ptr<TBVXCursor> result;
    TBVXRoutine* routine = nullptr;
    try {
        // Looked up inside the try, so an unprepared procedure is logged like any other failure;
        // routine is then still null and the handler reports no status for it.
        routine = &RoutineOf(RoutineManager);
        TBVXExprToken* tree = BodyOf(RoutineManager);
        if (!Nested) {
            session.ReportExecutionStatus(BVX_STATUS_STARTED, *routine->Routine, 0, false, 0,
                                          false);
            session.GetEngineSession().ProgressStart();
            // Remembers that a ProgressFinish is owed, so the failure path calls it only after
            // ProgressStart has succeeded.
            progress = true;
        }
        TBVXLocalExprEvaluator& evaluator = EvaluatorOf(DatabaseManager);
        TBVXConfig* config = session.GetConfig();
        // The body runs with the rights of the "System" user; the caller's
        // user is back however it ends.
        session.PushCurrentUser();
        try {
            // Inside the inner try, so that a failure here also reaches PopCurrentUser. Without a
            // configuration the current user becomes null for the run.
            session.SetCurrentUser(config ? config->SystemUser : nullptr);
            TBVXContextSwap swap(evaluator, Context.get());
            try {
                // An external routine gets its arguments through Params; any other body reads them
                // from the values of its tree's tokens.
                if (routine->Implementation == riExternal)
                    routine->CallExternal(*Params);
                else
                    evaluator.ExecuteRoutine(tree);
            } catch (...) {
                // The result set of a failed body goes with its statement.
                FreeResultSet(tree);
                throw;
            }
            // When the caller wants no result set it is freed at once; otherwise the cursor moves
            // to the caller. Both happen before the user is switched back.
            if (DiscardResultSet)
                FreeResultSet(tree);
            else
                result = TakeResultSet(tree);
        } catch (...) {
            // Pairs with PushCurrentUser on the failing path. The context swap has already been
            // undone by then, because its scope lies inside this try.
            session.PopCurrentUser();
            throw;
        }
        session.PopCurrentUser();
        if (!Nested) {
            // Cleared before the call, so that if ProgressFinish itself throws, the handler does
            // not call it a second time.
            progress = false;
            session.GetEngineSession().ProgressFinish();
            ExecutionTime = session.GetEngineSession().GetLastExecutionTime();
            session.ReportExecutionStatus(BVX_STATUS_DONE, *routine->Routine, 0, false,
                                          static_cast<uint32_t>(ExecutionTime), true);
        }
    } catch (const std::exception& e) {
        // A cursor may already have been taken when the closing report fails; it is freed here
        // because the exception leaves no one to receive it.
        result.reset();
        if (!Nested) {
            try {
                if (progress) session.GetEngineSession().ProgressFinish();
                ExecutionTime = session.GetEngineSession().GetLastExecutionTime();
                if (routine)
                    session.ReportExecutionStatus(BVX_STATUS_INCOMPLETE, *routine->Routine, 0,
                                                  false, static_cast<uint32_t>(ExecutionTime),
                                                  true);
            } catch (...) {
            }
        }
        // Nested calls log as well, so a failure that passes through two levels of Execute is
        // logged by both.
        LogFailure(session, e, kExecuteProcedureCode);
        throw;
    }
    return result;
}

void TBVXLocalProcedureManager::DoProgress(int32_t Percent, bool& Continue) {
    ForwardProgress(DatabaseManager, Percent, Continue);
}

void TBVXLocalProcedureManager::DoStatusMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoStatusMessage(Text);
}

void TBVXLocalProcedureManager::DoLogMessage(const std::string& Text) {
    SessionOf(DatabaseManager).GetEngineSession().DoLogMessage(Text);
}

}  // namespace dbengine
