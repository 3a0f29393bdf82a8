// The local evaluator: contexts, the value factory, statement dispatch with
// the statement call-back, the value stack, argument copying, and the
// session functions (error, abort, cardinality, computer, database, user,
// version, transaction, loading updates, operation).
#include "dbengine/exec/localevaluator.h"

#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/vocabulary.h"
#include "platform/system/object.h"

namespace dbengine {

namespace {

// Decides in PrepareTokenValue which function calls get an aggregate's value object. A new
// aggregate function has to be added here, or its calls fall through to the base evaluator.
bool IsAggregateCode(uint8_t Code) {
    using F = SQLFunctionCode;
    for (F code : {F::fcAvg, F::fcCount, F::fcList, F::fcMax, F::fcMin, F::fcStdDev, F::fcSum,
                   F::fcSumSquare})
        if (Code == CodeByte(code)) return true;
    return false;
}

// The table of the six object statements that a SQL statement code uses;
// -1 for every other code.
int32_t ObjectTableOf(uint8_t Code) {
    using S = StatementCode;
    // The result is the first index into ObjectHandlers, and for the first four statements also
    // the column of the log codes in ObjectLogCode. The constructor uses the same test to find the
    // codes that dispatch a second time.
    if (Code == CodeByte(S::scCreate)) return TBVXLocalExprEvaluator::otCreate;
    if (Code == CodeByte(S::scAlter)) return TBVXLocalExprEvaluator::otAlter;
    if (Code == CodeByte(S::scDrop)) return TBVXLocalExprEvaluator::otDrop;
    if (Code == CodeByte(S::scRename)) return TBVXLocalExprEvaluator::otRename;
    if (Code == CodeByte(S::scEnableTrigger)) return TBVXLocalExprEvaluator::otEnable;
    if (Code == CodeByte(S::scDisableTrigger)) return TBVXLocalExprEvaluator::otDisable;
    return -1;
}

// The function code a failing SQL statement handler logs with; 0: it does
// not log.
int32_t StatementLogCode(uint8_t Code) {
    // The object statements are missing from this table on purpose of the second dispatch: they
    // get 0 here and their own code from ObjectLogCode.
    struct Entry {
        StatementCode Code;
        int32_t FunctionCode;
    };
    using S = StatementCode;
    static constexpr Entry kEntries[] = {
        {S::scBackupDatabase, 51},    {S::scSetBackupsStore, 52}, {S::scCopyFile, 410},
        {S::scDeleteFile, 412},       {S::scEmptyTable, 129},     {S::scExportTable, 127},
        {S::scSetFilesStore, 400},    {S::scGrantPrivileges, 80}, {S::scGrantRole, 82},
        {S::scImportTable, 126},      {S::scLoadUpdates, 59},     {S::scMigrateDatabase, 54},
        {S::scOptimizeTable, 125},    {S::scPublishDatabase, 55}, {S::scRenameFile, 411},
        {S::scRepairTable, 124},      {S::scRestoreDatabase, 53}, {S::scRevokePrivileges, 81},
        {S::scRevokeRole, 83},        {S::scSaveUpdates, 57},     {S::scSetMigrator, 50},
        {S::scUnpublishDatabase, 56}, {S::scSetUpdatesStore, 58}, {S::scVerifyTable, 119},
    };
    // A plain search through the entries; a GRANT of a role, for instance, finds 82. Codes without
    // an entry end at the 0 below.
    for (const Entry& e : kEntries)
        if (CodeByte(e.Code) == Code) return e.FunctionCode;
    return 0;
}

// The function code of an object statement by its table and object type
// (1..16); 0 where the table has no entry.
int32_t ObjectLogCode(int32_t Table, int32_t ObjectType) {
    // CREATE, ALTER, DROP, RENAME per object type.
    static constexpr int32_t kCodes[16][4] = {
        {30, 31, 32, 35},      // Database
        {160, 161, 162, 163},  // Function
        {140, 141, 142, 143},  // Index
        {90, 91, 92, 95},      // Job
        {420, 421, 422, 423},  // Store
        {114, 115, 116, 117},  // Migrator
        {170, 171, 172, 173},  // Procedure
        {70, 71, 72, 73},      // Role
        {120, 121, 122, 128},  // Table
        {100, 101, 102, 103},  // Text Filter
        {140, 141, 0, 0},      // Text Index: dropped and renamed as an index
        {150, 151, 152, 154},  // Trigger
        {60, 61, 62, 63},      // User
        {130, 131, 132, 134},  // View
        {110, 111, 112, 113},  // Word Generator
        {20, 21, 22, 23},      // Module
    };
    constexpr int32_t kTrigger = static_cast<int32_t>(StatementObjectType::otTrigger);
    // Object types count from 1, and anything outside the known span is answered before it can
    // index the table.
    if (ObjectType < TBVXLocalExprEvaluator::FirstObjectType ||
        ObjectType > TBVXLocalExprEvaluator::LastObjectType)
        return 0;
    // Enabling and disabling exist for triggers alone and have no column in the table, so they
    // must be answered before the look-up, which has room for four statements.
    if (Table == TBVXLocalExprEvaluator::otEnable) return ObjectType == kTrigger ? 155 : 0;
    if (Table == TBVXLocalExprEvaluator::otDisable) return ObjectType == kTrigger ? 156 : 0;
    // Type 1 is the first row. RENAME of a table has type 9, so it reads row 8, column 3, and gets
    // 128. Table must not be negative, which ExecuteObjectStatement checks beforehand.
    return kCodes[ObjectType - 1][Table];
}

// A statement that reaches the evaluator without a handler for its code (or
// its object type) is refused, never passed over as if it had run: 900 at
// the statement, naming the operation when it has a function code.
[[noreturn]] void RaiseUnsupported(const TBVXExprToken& Statement, int32_t FunctionCode) {
    std::string operation;
    // An operation without a name leaves the text empty, and the general wording is used in its
    // place.
    if (FunctionCode != 0) GetFunctionName(FunctionCode, operation);
    const std::string detail = operation.empty()
                                   ? std::string("The statement is not supported")
                                   : FormatText("The operation %s is not supported", {operation});
    // The position goes into the message text and also into the exception's own fields, so a
    // caller can find the statement without taking the text apart.
    throw EBVXException(
        ErrorCodeOf(TBVXErrorMessage::StatementError),
        FormatErrorMessage(TBVXErrorMessage::StatementError,
                           {IntToText(Statement.Line), IntToText(Statement.Column), detail}),
        Statement.Line, Statement.Column);
}

bool RunsWithoutAnnouncement(uint8_t Code) {
    using P = ProceduralStatementCode;
    // These three have inner parts that are announced one by one, so ExecuteProceduralStatement
    // runs them without a call-back of its own.
    return Code == CodeByte(P::psCase) || Code == CodeByte(P::psIf) || Code == CodeByte(P::psWhile);
}

// The ARRAY [n] size of an array declaration: the DECLARE statement holds it
// beside the list of names the declaration stands in.
int32_t DeclaredArraySize(TBVXExprEvaluator& Evaluator, TBVXExprToken* Declaration) {
    // The declaration's parent is the list of names and the list's parent is the DECLARE
    // statement, which holds the size for the names together.
    TBVXExprToken* names = Declaration->Parent;
    TBVXExprToken* declare = names ? names->Parent : nullptr;
    TBVXExprToken* size = ItemAt(declare, kDeclareArraySize);
    if (!size) return 0;
    // The size is an expression and is evaluated when the array's value object is made. A missing
    // size and a NULL one both give 0.
    Evaluator.Evaluate(size);
    return size->Value->IsNull() ? 0 : size->Value->GetAsInteger();
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXEvaluatorContext

void TBVXEvaluatorContext::SetDatabaseManager(TBVXLocalDatabaseManager* Manager) {
    // Starts the context afresh in one database. A caller that wants a different current database
    // has to call SetCurrentDatabase after this, not before.
    HomeDatabase = Manager;
    CurrentDatabase = Manager;
}

// Leaves the home database alone, which is what allows ResetCurrentDatabase to find the way back.
void TBVXEvaluatorContext::SetCurrentDatabase(TBVXLocalDatabaseManager* Manager) {
    CurrentDatabase = Manager;
}

void TBVXEvaluatorContext::ResetCurrentDatabase() {
    // The home database is back even when closing the other one fails.
    TBVXLocalDatabaseManager* former = CurrentDatabase;
    CurrentDatabase = HomeDatabase;
    // The home database is not closed here, since the context goes on using it.
    if (former && former != HomeDatabase) former->Close(false);
}

// ---------------------------------------------------------------------------
// Construction, contexts, dispatch

TBVXLocalExprEvaluator::TBVXLocalExprEvaluator(TBVXLocalSession* ASessionManager,
                                               bool AStandardNullBehavior)
    : TBVXExprEvaluator(AStandardNullBehavior),
      SessionManager(ASessionManager),
      ValueStack(std::make_unique<TBVXValues>()) {
    // The six statements that name an object dispatch again by its type.
    for (int32_t code = FirstStatementCode; code <= LastStatementCode; ++code)
        if (ObjectTableOf(static_cast<uint8_t>(code)) >= 0)
            SQLHandlers[static_cast<size_t>(code - FirstStatementCode)] =
                &TBVXLocalExprEvaluator::ExecuteObjectStatement;
    // Each of these fills its own share of the handler tables. ExecuteStatement and
    // ExecuteObjectStatement refuse a statement whose slot is empty, so a new statement needs its
    // handler registered in one of them.
    RegisterBlockHandlers();
    RegisterCursorHandlers();
    RegisterCallHandlers();
    RegisterDefinitionHandlers();
    RegisterMaintenanceHandlers();
    RegisterAdminHandlers();
}

TBVXLocalExprEvaluator::~TBVXLocalExprEvaluator() = default;

// Hands back the former context so that a caller can install its own for a nested run and restore
// the old one afterwards. The evaluator keeps a plain pointer and does not free either of them.
TBVXEvaluatorContext* TBVXLocalExprEvaluator::SwapContext(TBVXEvaluatorContext* AContext) {
    TBVXEvaluatorContext* former = Context;
    Context = AContext;
    return former;
}

void TBVXLocalExprEvaluator::SetContext(TBVXEvaluatorContext* AContext) {
    Context = AContext;
}

// For code that cannot work without a context: it throws where NotifyStatement quietly does
// nothing.
TBVXEvaluatorContext& TBVXLocalExprEvaluator::GetContext() {
    if (!Context) throw platform::Exception("The evaluator has no context installed");
    return *Context;
}

// Finds the handler by the statement's code and runs it with logging. CREATE, ALTER, DROP, RENAME
// and the two trigger switches arrive at ExecuteObjectStatement this way, which dispatches again
// by object type.
void TBVXLocalExprEvaluator::ExecuteStatement(TBVXExprToken* Statement) {
    const uint8_t code = Statement->Code;
    // The range test has to come before the look-up, since the code less the first code is used
    // directly as an index.
    if (code < FirstStatementCode || code > LastStatementCode) RaiseUnsupported(*Statement, 0);
    TStatementHandler handler = SQLHandlers[static_cast<size_t>(code - FirstStatementCode)];
    if (!handler) RaiseUnsupported(*Statement, StatementLogCode(code));
    // For an object statement the log code is 0 at this point. Its error is logged once, by the
    // inner RunLogged, and passes through the outer one without a second entry.
    RunLogged(handler, Statement, StatementLogCode(code));
}

// The second stage of the dispatch: the statement chooses the row of handlers and SubCode, counted
// from the first object type, chooses the handler in it. The nullptr returned merely fits the
// handlers' common signature.
TBVXExprToken* TBVXLocalExprEvaluator::ExecuteObjectStatement(TBVXExprToken* Statement) {
    const int32_t table = ObjectTableOf(Statement->Code);
    const int32_t type = Statement->SubCode;
    if (table < 0 || type < FirstObjectType || type > LastObjectType)
        RaiseUnsupported(*Statement, 0);
    TStatementHandler handler =
        ObjectHandlers[static_cast<size_t>(table)][static_cast<size_t>(type - FirstObjectType)];
    // Here the refusal can name the operation, because table and type are both known to be in
    // range.
    if (!handler) RaiseUnsupported(*Statement, ObjectLogCode(table, type));
    RunLogged(handler, Statement, ObjectLogCode(table, type));
    return nullptr;
}

void TBVXLocalExprEvaluator::RunLogged(TStatementHandler Handler, TBVXExprToken* Statement,
                                       int32_t FunctionCode) {
    // Runs the handler and, when it fails with a standard exception, writes the error to the
    // session's log before passing it on. A function code of 0 or an evaluator without a session
    // skips the log.
    try {
        (this->*Handler)(Statement);
    } catch (const std::exception& e) {
        if (FunctionCode != 0 && SessionManager) {
            // The statement's error is what the caller gets, even when the
            // log cannot take the entry.
            try {
                SessionManager->LogError(e, FunctionCode);
            } catch (...) {
            }
        }
        // The inner handler is finished by now, so this throws the statement's own exception
        // again, with its type intact, and not one raised by the log.
        throw;
    }
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteProceduralStatement(TBVXExprToken* Statement) {
    const uint8_t code = Statement->Code;
    // A code outside the range is passed over with nullptr, unlike in ExecuteStatement, which
    // raises an error for it.
    if (code < FirstProceduralCode || code > LastProceduralCode) return nullptr;
    TStatementHandler handler = ProceduralHandlers[static_cast<size_t>(code - FirstProceduralCode)];
    // CASE, IF and WHILE announce their conditions and inner statements
    // themselves.
    if (RunsWithoutAnnouncement(code)) return handler ? (this->*handler)(Statement) : nullptr;
    // The call-back hears of the statement before it runs. It is thereby given the chance to set
    // the exit state, which is why that state is read after the call and not before it.
    NotifyStatement(Statement, nullptr);
    if (GetContext().ExitState == BVX_EXIT_STOP) return nullptr;
    if (!handler) return nullptr;
    try {
        return (this->*handler)(Statement);
    } catch (const std::exception& e) {
        // A failing statement is announced a second time, now with its error, and the error then
        // travels on. Each enclosing statement that is announced does the same, so one error can
        // be reported at several levels.
        NotifyStatement(Statement, &e);
        throw;
    }
}

void TBVXLocalExprEvaluator::NotifyStatement(TBVXExprToken* Token, const std::exception* Error) {
    // Both the context and its call-back are optional, and without them nothing is announced.
    if (Context && Context->OnStatement) Context->OnStatement(Token, Error);
}

// The same protocol as in ExecuteProceduralStatement, for a token that is evaluated: announce,
// stop if the call-back asked for it, evaluate, and report an error before passing it on. After a
// stop the token keeps whatever value it had, so a caller has to look at the exit state before
// using it.
void TBVXLocalExprEvaluator::EvaluateStep(TBVXExprToken* Token) {
    NotifyStatement(Token, nullptr);
    if (GetContext().ExitState == BVX_EXIT_STOP) return;
    try {
        Evaluate(Token);
    } catch (const std::exception& e) {
        NotifyStatement(Token, &e);
        throw;
    }
}

namespace {

// The query follows another one in a set operation: its item 1 carries one
// of the six set-operation codes.
bool FollowsInSetOperation(const TBVXExprToken* Query) {
    // The answer chooses the value class in PrepareTokenValue: a query that follows in a set
    // operation gets a manager's value, any other a query value.
    const TBVXExprToken* holder = ItemAt(Query, kQuerySetOperation);
    if (!holder) return false;
    switch (holder->Code) {
        case BVX_SETOP_EXCEPT:
        case BVX_SETOP_EXCEPT_ALL:
        case BVX_SETOP_INTERSECT:
        case BVX_SETOP_INTERSECT_ALL:
        case BVX_SETOP_UNION:
        case BVX_SETOP_UNION_ALL:
            return true;
        default:
            return false;
    }
}

// A query inside an expression or a set operation. A statement's own query,
// the source of INSERT ... SELECT and a derived table's query are run by
// their statement's manager or through their table reference instead.
bool IsExpressionQuery(const TBVXExprToken* Query) {
    // A query without a parent is the statement's own, and one under a table reference is a
    // derived table.
    const TBVXExprToken* parent = Query->Parent;
    if (!parent || parent->Kind == TokenKind::tkTableReference) return false;
    // A query below another query still counts, as the members of a set operation do, unless it is
    // the very item that feeds the INSERT.
    return !(parent->Kind == TokenKind::tkQuery && ItemAt(parent, kQueryInsertSource) == Query);
}

}  // namespace

void TBVXLocalExprEvaluator::PrepareToken(TBVXExprToken* Token) {
    // USE is carried out during preparation already, and none of the steps below apply to it.
    if (Token->Kind == TokenKind::tkProceduralStatement &&
        Token->Code == CodeByte(ProceduralStatementCode::psUse)) {
        UseDatabase(Token);
        return;
    }
    // The reference gets its value object now, ahead of the first evaluation; most other tokens
    // receive theirs when it is first needed.
    if (Token->Kind == TokenKind::tkDynamicParameterReference) PrepareTokenValue(Token);
    PrepareRoutineCall(Token);
    if (Token->Kind == TokenKind::tkQuery && IsExpressionQuery(Token)) {
        // The value has to exist before it can be asked to prepare. The cast then picks the values
        // that are run by a query manager, and other kinds are left as they are.
        PrepareTokenValue(Token);
        if (auto* query = dynamic_cast<TBVXQueryManagerValue*>(Token->Value.get()))
            query->Prepare();
    }
}

// Finds the table a column belongs to. A column without a table reference is taken from the
// context's current table; one with a reference is looked up by name in the current database's
// catalog, so the answer depends on the database in use.
TBVXVirtualTable* TBVXLocalExprEvaluator::FindColumnTable(TBVXExprToken* Column) {
    TBVXEvaluatorContext& context = GetContext();
    TBVXExprToken* reference = Column->Reference;
    if (!reference && context.CurrentTable) return context.CurrentTable;
    TBVXLocalDatabaseManager* database = context.CurrentDatabase;
    // Without a reference there is no current table either at this point, and the message names
    // the column's qualifier instead.
    if (!reference || !database || !database->Catalog)
        RaiseError(TBVXErrorMessage::ObjectNotFound,
                   {"table", reference ? reference->Name : Column->QualifierName});
    TBVXCatalog& catalog = *database->Catalog;
    TBVXConfigObject* schema = catalog.FindSchemaOfToken(reference, true);
    TBVXConfigObject* table = catalog.FindTableOrView(schema, reference->Name, true, true, nullptr);
    auto* found = dynamic_cast<TBVXVirtualTable*>(table);
    // The catalog may return an object that is no table with rows and columns of this kind. That
    // is treated like a name that was not found.
    if (!found) RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", reference->Name});
    return found;
}

// ---------------------------------------------------------------------------
// The value stack and arguments

void TBVXLocalExprEvaluator::PushTokenValue(TBVXExprToken* Token) {
    // Moves the token's value to the stack and leaves the token empty, so the next
    // PrepareTokenValue makes a fresh one. Adding comes before releasing: if Add throws, the token
    // still owns its value and nothing is lost.
    ValueStack->Add(Token->Value.get());
    (void)Token->Value.release();  // the stack owns it now
}

// Gives back the value pushed last, so tokens have to be popped in the reverse order of pushing:
// after A and B, first B and then A. An empty stack leaves the token as it is.
void TBVXLocalExprEvaluator::PopTokenValue(TBVXExprToken* Token) {
    const int32_t count = ValueStack->Count();
    if (count == 0) return;
    TBVXValue* pushed = ValueStack->Values[static_cast<size_t>(count - 1)];
    // The stack lets go of its slot first, so that the value has a single owner once the token
    // takes it.
    ValueStack->Delete(count - 1);
    // Whatever value the token acquired since the push is freed by this reset.
    Token->Value.reset(pushed);
}

void TBVXLocalExprEvaluator::EvaluateArguments(TBVXExprToken* Call) {
    // Arguments are evaluated from left to right, and empty slots are passed over.
    for (int32_t i = 0; i < Call->Count; ++i)
        if (TBVXExprToken* argument = Call->Items[static_cast<size_t>(i)]) Evaluate(argument);
}

// Parameter i is fed from argument i. The arguments' values are taken as they stand, so
// EvaluateArguments has to run first where they must be computed.
void TBVXLocalExprEvaluator::CopyArgumentsIn(TBVXExprToken* Call, TBVXParamValues& Params) {
    for (int32_t i = 0; i < Params.Count(); ++i) {
        auto* param = static_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
        if (!param) continue;
        TBVXExprToken* argument = ItemAt(Call, i);
        // A parameter without an argument becomes NULL whatever its direction, so it does not keep
        // a value from an earlier call.
        if (!argument) {
            param->SetNull(true);
            continue;
        }
        // An output parameter is not given the argument's value, and it keeps what it holds.
        if (param->Direction != PARAM_DIRECTION_INPUT &&
            param->Direction != PARAM_DIRECTION_INPUT_OUTPUT)
            continue;
        if (!argument->Value) PrepareTokenValue(argument);
        TBVXValue& source = *argument->Value;
        // A parameter declared without a type takes the type, length, scale and collation of its
        // argument. This comes before the assignment, so the value arrives in a parameter that can
        // hold it.
        if (param->DataType == DATATYPE_NONE) {
            param->SetDataType(source.DataType);
            param->SetSubType(source.SubType);
            param->SetLength(source.GetLength());
            param->SetScale(source.Scale);
            param->SetCollation(source.Collation);
        }
        param->Assign(source);
    }
}

// The way back after the call. Every direction except input and unknown is written, so
// input-output parameters travel both ways. The argument must be something that can be assigned
// to, and it receives a value object first if it has none.
void TBVXLocalExprEvaluator::CopyArgumentsOut(TBVXExprToken* Call, TBVXParamValues& Params) {
    for (int32_t i = 0; i < Params.Count(); ++i) {
        auto* param = static_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
        TBVXExprToken* argument = ItemAt(Call, i);
        if (!param || !argument || param->Direction == PARAM_DIRECTION_INPUT ||
            param->Direction == PARAM_DIRECTION_UNKNOWN)
            continue;
        if (!argument->Value) PrepareTokenValue(argument);
        argument->Value->Assign(*param);
    }
}

// ---------------------------------------------------------------------------
// The value factory

void TBVXLocalExprEvaluator::PrepareTokenValue(TBVXExprToken* Token) {
    // A token keeps its first value object for good, unless PushTokenValue takes it away, so this
    // can be called before each use at little cost.
    if (Token->Value) return;
    using K = TokenKind;
    // The new object is held here until it is complete. If a constructor throws, the token stays
    // without a value and a later call starts over.
    std::unique_ptr<TBVXValue> value;
    switch (Token->Kind) {
        case K::tkArray:
            // The size expression is evaluated at this moment, which makes it the one case here
            // that runs part of the statement while preparing a value.
            value = std::make_unique<TBVXArrayValuesValue>(Token, DeclaredArraySize(*this, Token));
            break;
        case K::tkArrayReference:
            value = std::make_unique<TBVXArrayValuesReferenceValue>(this, Token);
            break;
        case K::tkArrayElementReference:
            value = std::make_unique<TBVXArrayElementReferenceValue>(this, Token);
            break;
        case K::tkColumnReference:
        case K::tkOtherTableColumnReference:
        case K::tkRowColumnReference:
            value = std::make_unique<TBVXColumnReferenceValue>(this, Token);
            break;
        case K::tkCursorReference:
            value = std::make_unique<TBVXCursorReferenceValue>(this, Token);
            break;
        case K::tkDynamicParameter:
            value = std::make_unique<TBVXDynamicParamValue>(Token);
            break;
        case K::tkDynamicParameterReference:
            value = std::make_unique<TBVXDynamicParamReferenceValue>(this, Token);
            break;
        case K::tkFunctionCall:
            // Aggregates and user functions get objects of their own. For any other function the
            // value stays empty and the base evaluator provides it below.
            if (IsAggregateCode(Token->Code))
                value = std::make_unique<TBVXAggregateFunctionReferenceValue>(this, Token);
            else if (Token->Code == CodeByte(SQLFunctionCode::fcUserFunction))
                value = std::make_unique<TBVXRoutineValue>(this, Token);
            break;
        case K::tkProcedureCall:
            value = std::make_unique<TBVXRoutineValue>(this, Token);
            break;
        case K::tkParameter:
            value = std::make_unique<TBVXRoutineParamValue>(Token);
            break;
        case K::tkParameterReference:
            value = std::make_unique<TBVXRoutineParamReferenceValue>(this, Token);
            break;
        case K::tkQuery:
            if (FollowsInSetOperation(Token))
                value = std::make_unique<TBVXQueryManagerValue>(this, Token);
            else
                value = std::make_unique<TBVXQueryValue>(this, Token);
            break;
        case K::tkRowValue:
            value = std::make_unique<TBVXRowValueValue>(Token);
            break;
        case K::tkRowVariable:
            value = std::make_unique<TBVXRowVariableValue>(Token);
            break;
        case K::tkSelectColumnReference:
            value = std::make_unique<TBVXSelectColumnReferenceValue>(this, Token);
            break;
        case K::tkStatementDeclaration:
            value = std::make_unique<TBVXStatementValue>(this, Token);
            break;
        case K::tkStatementReference:
            value = std::make_unique<TBVXStatementReferenceValue>(this, Token);
            break;
        case K::tkTableReference:
            value = std::make_unique<TBVXCursorValue>(this, Token);
            break;
        case K::tkVariable:
            value = std::make_unique<TBVXVariableValue>(Token);
            break;
        case K::tkVariableReference:
            value = std::make_unique<TBVXVariableReferenceValue>(this, Token);
            break;
        default:
            break;
    }
    // Reached without a value by the kinds this class does not know and by ordinary function
    // calls. The base evaluator sets the token's value itself, hence the return.
    if (!value) {
        TBVXExprEvaluator::PrepareTokenValue(Token);
        return;
    }
    Token->Value = std::move(value);
}

void TBVXLocalExprEvaluator::EvaluateQuery(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    // A query of the other value class is not run here; for it this call merely makes sure that
    // the value object exists.
    if (auto* query = dynamic_cast<TBVXQueryManagerValue*>(Token->Value.get())) query->Evaluate();
}

void TBVXLocalExprEvaluator::EvaluateTable(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    // Opening is asked for on each evaluation, while the cursor's value object is made once.
    if (auto* cursor = dynamic_cast<TBVXCursorValue*>(Token->Value.get())) cursor->Open();
}

// ---------------------------------------------------------------------------
// Session functions

void TBVXLocalExprEvaluator::ErrorFunction(TBVXExprToken* Token) {
    // Serves two functions and tells them apart by the token's code. Outside of an exception the
    // code is 0 and the message is empty, so neither function returns NULL.
    const EBVXException* error = GetContext().CurrentException;
    if (Token->Code == CodeByte(SQLFunctionCode::fcErrorCode))
        Token->Value->SetAsInteger(error ? error->ErrorCode : 0);
    else
        StoreText(*Token->Value, error ? error->ErrorMsg : std::string());
}

void TBVXLocalExprEvaluator::Aborted(TBVXExprToken* Token) {
    Token->Value->SetAsBoolean(GetContext().Aborted);
}

void TBVXLocalExprEvaluator::Cardinality(TBVXExprToken* Token) {
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    // Without an argument the token's value is left as it was.
    if (!argument) return;
    Evaluate(argument);
    // The argument may be the array itself or a reference to one, and the reference is followed to
    // the array behind it. Anything else gives NULL and no error.
    TBVXArrayValuesValue* array = dynamic_cast<TBVXArrayValuesValue*>(argument->Value.get());
    if (!array)
        if (auto* reference = dynamic_cast<TBVXArrayValuesReferenceValue*>(argument->Value.get()))
            array = reference->GetArray();
    if (!array) {
        Token->Value->SetNull(true);
        return;
    }
    Token->Value->SetAsInteger(array->GetCardinality());
}

void TBVXLocalExprEvaluator::CurrentComputer(TBVXExprToken* Token) {
    // Session, engine and environment are each allowed to be missing, and the result is then an
    // empty text.
    TBVXEngineManager* engine =
        SessionManager ? SessionManager->GetEngineSession().EngineManager : nullptr;
    StoreText(*Token->Value, engine && engine->Environment ? engine->Environment->GetComputerName()
                                                           : std::string());
}

void TBVXLocalExprEvaluator::CurrentDatabase(TBVXExprToken* Token) {
    // Reports the database currently in use, which differs from the home database after a switch.
    TBVXLocalDatabaseManager* database = GetContext().CurrentDatabase;
    StoreText(*Token->Value,
              database && database->Database ? database->Database->Name : std::string());
}

void TBVXLocalExprEvaluator::CurrentUser(TBVXExprToken* Token) {
    TBVXUser* user = SessionManager ? SessionManager->GetCurrentUser() : nullptr;
    StoreText(*Token->Value, user ? user->Name : std::string());
}

void TBVXLocalExprEvaluator::CurrentVersion(TBVXExprToken* Token) {
    Token->Value->SetAsDecimal(BVX_ENGINE_VERSION);
}

void TBVXLocalExprEvaluator::InTransaction(TBVXExprToken* Token) {
    TBVXLocalDatabaseManager* database = GetContext().CurrentDatabase;
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    bool result = false;
    if (!argument) {
        // Without an argument the question is about the current database as a whole, and no
        // current database means false.
        result = database && database->Database &&
                 (database->Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
    } else {
        Evaluate(argument);
        // With a name the question is about that one table. A NULL name, or a database without a
        // catalog, leaves the answer at false.
        if (database && database->Catalog && !argument->Value->IsNull()) {
            TBVXCatalog& catalog = *database->Catalog;
            // The name is searched for in the catalog's default schema, so a table of another
            // schema is not found under its bare name.
            auto* table = dynamic_cast<TBVXPrivilegedConfigObject*>(catalog.FindBaseTable(
                catalog.DefaultSchema, argument->Value->GetAsString(), true, false, nullptr));
            result = table && (table->ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
        }
    }
    Token->Value->SetAsBoolean(result);
}

void TBVXLocalExprEvaluator::LoadingUpdates(TBVXExprToken* Token) {
    Token->Value->SetAsBoolean(GetContext().LoadingUpdates);
}

void TBVXLocalExprEvaluator::Operation(TBVXExprToken* Token) {
    // Update and delete are named outright. Any other state, including that of no row operation at
    // all, is reported as an insert.
    switch (GetContext().Operation) {
        case BVX_OPERATION_UPDATE:
            StoreText(*Token->Value, "Update");
            break;
        case BVX_OPERATION_DELETE:
            StoreText(*Token->Value, "Delete");
            break;
        default:
            StoreText(*Token->Value, "Insert");
            break;
    }
}

}  // namespace dbengine
