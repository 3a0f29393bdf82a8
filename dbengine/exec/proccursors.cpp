// Cursor, statement, transaction and USE statements of the procedural language.
//
// A declared cursor is the statement value of its source statement: OPEN runs
// that statement and keeps its result cursor and row buffer there, and every
// other cursor statement works on them. PREPARE, EXECUTE and UNPREPARE drive a
// declared statement's value; EXECUTE IMMEDIATE prepares, runs and frees a
// statement of its own. Transactions and USE act on the context's current
// database.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

using PS = ProceduralStatementCode;

// The line and column of the first token of an expression: the smallest
// position of the tree (tokens the compiler made without a position count
// for nothing). 0, 0 when the tree has none.
void FindFirstPosition(const TBVXExprToken* Token, int32_t& Line, int32_t& Column) {
    if (!Token) return;
    if (Token->Line > 0 &&
        (Line == 0 || Token->Line < Line || (Token->Line == Line && Token->Column < Column))) {
        Line = Token->Line;
        Column = Token->Column;
    }
    FindFirstPosition(Token->Left, Line, Column);
    FindFirstPosition(Token->Right, Line, Column);
    for (int32_t i = 0; i < Token->Count; ++i)
        FindFirstPosition(Token->Items[static_cast<size_t>(i)], Line, Column);
}

std::pair<int32_t, int32_t> FirstPosition(const TBVXExprToken* Token) {
    int32_t line = 0, column = 0;
    FindFirstPosition(Token, line, column);
    return {line, column};
}

// The statement value named by the statement reference at Index of Statement.
TBVXStatementValue& StatementOf(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Statement,
                                int32_t Index) {
    TBVXExprToken* reference = ItemAt(Statement, Index);
    return DeclaredStatementValue(Evaluator, reference ? reference->Reference : nullptr);
}

// The statement value of the cursor named at Index of Statement: the value of
// the cursor declaration's source statement.
TBVXStatementValue& CursorOf(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Statement,
                             int32_t Index) {
    return CursorStatementValue(Evaluator, ItemAt(Statement, Index));
}

// The cursor of an open cursor statement value (1000 when it is closed).
TBVXCursor& OpenCursorOf(TBVXStatementValue& Value, const TBVXExprToken& Statement) {
    Value.CheckCursorOpen(Statement.Line, Statement.Column);
    return *Value.Cursor;
}

// The row buffer of the value's cursor, made when the cursor has none yet.
TBVXCursorRow& RowBufferOf(TBVXStatementValue& Value) {
    if (!Value.Row) Value.Row = Value.Cursor->CreateRow();
    return *Value.Row;
}

// The value in Row of the Index-th pair's column: the one the pair's name
// names, or the cursor column at the same position (the column-count error
// of Clause when there is none).
TBVXValue& PairColumnValue(TBVXLocalExprEvaluator& Evaluator, TBVXStatementValue& Value,
                           TBVXCursorRow& Row, TBVXExprToken* Pair, int32_t Index,
                           const std::string& Clause, const TBVXExprToken& Statement) {
    TBVXCursor& cursor = *Value.Cursor;
    TBVXCursorColumn* column = nullptr;
    if (Pair->Left) {
        Evaluator.Evaluate(Pair->Left);
        column = static_cast<TBVXCursorColumn*>(
            cursor.CursorColumns->FindByName(Pair->Left->Value->GetAsString(), true));
    } else {
        if (Index >= cursor.CursorColumns->Count)
            Value.RaiseColumnCountMismatch(Clause, Statement.Line, Statement.Column);
        column = cursor.CursorColumns->GetItem(Index);
    }
    return *Row.RowValues->RowValue(column->GetSourceColumn()->Position);
}

// OPEN and EXECUTE: the USING arguments evaluated in order, then the
// statement run with them (errors come back at the statement's place).
void ExecuteUsing(TBVXLocalExprEvaluator& Evaluator, TBVXStatementValue& Value,
                  TBVXExprToken* Statement) {
    TBVXExprToken* arguments = ItemAt(Statement, kUsingArguments);
    if (arguments) Evaluator.EvaluateArguments(arguments);
    Value.Execute(arguments, Statement->Line, Statement->Column);
}

// The context's current database; a programming fault when there is none.
TBVXLocalDatabaseManager& CurrentDatabaseOf(TBVXEvaluatorContext& Context) {
    if (!Context.CurrentDatabase)
        throw platform::Exception("The evaluation context has no current database");
    return *Context.CurrentDatabase;
}

int32_t Members(const TBVXExprToken* List) {
    return List ? List->Count : 0;
}

}  // namespace

void TBVXLocalExprEvaluator::RegisterCursorHandlers() {
    struct Entry {
        PS Code;
        TStatementHandler Handler;
    };
    static constexpr Entry kEntries[] = {
        {PS::psClose, &TBVXLocalExprEvaluator::ExecuteClose},
        {PS::psCommit, &TBVXLocalExprEvaluator::ExecuteCommit},
        {PS::psDelete, &TBVXLocalExprEvaluator::ExecuteCursorDelete},
        {PS::psExecute, &TBVXLocalExprEvaluator::ExecuteExecute},
        {PS::psExecuteImmediate, &TBVXLocalExprEvaluator::ExecuteExecuteImmediate},
        {PS::psFetch, &TBVXLocalExprEvaluator::ExecuteFetch},
        {PS::psInsert, &TBVXLocalExprEvaluator::ExecuteCursorInsert},
        {PS::psOpen, &TBVXLocalExprEvaluator::ExecuteOpen},
        {PS::psPrepare, &TBVXLocalExprEvaluator::ExecutePrepare},
        {PS::psRefresh, &TBVXLocalExprEvaluator::ExecuteRefresh},
        {PS::psRollback, &TBVXLocalExprEvaluator::ExecuteRollback},
        {PS::psStart, &TBVXLocalExprEvaluator::ExecuteStartTransaction},
        {PS::psUnprepare, &TBVXLocalExprEvaluator::ExecuteUnprepare},
        {PS::psUpdate, &TBVXLocalExprEvaluator::ExecuteCursorUpdate},
        {PS::psUse, &TBVXLocalExprEvaluator::ExecuteUse},
    };
    for (const Entry& e : kEntries)
        ProceduralHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstProceduralCode)] = e.Handler;
}

// ---------------------------------------------------------------------------
// Cursors

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteOpen(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    // The declaration's sensitivity is the cursor's request, whoever made
    // the value: only INSENSITIVE asks for a result of its own.
    TBVXExprToken* declaration = ItemAt(Statement, kStatementObject)->Reference;
    value.RequestSensitive =
        declaration->SubCode != static_cast<int32_t>(CursorSensitivity::csInsensitive);
    ExecuteUsing(*this, value, Statement);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteFetch(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kFetchCursor);
    TBVXCursor& cursor = OpenCursorOf(value, *Statement);
    TBVXExprToken* orientation = ItemAt(Statement, kFetchOrientation);
    const auto direction = static_cast<FetchDirection>(orientation ? orientation->SubCode : 0);
    auto offset = [&]() {
        TBVXExprToken* amount = ItemAt(orientation, kClauseContent);
        if (!amount) return 0;
        Evaluate(amount);
        return amount->Value->IsNull() ? 0 : amount->Value->GetAsInteger();
    };
    switch (direction) {
        case FetchDirection::fdNext:
            cursor.Next();
            break;
        case FetchDirection::fdPrior:
            cursor.Prior();
            break;
        case FetchDirection::fdFirst:
            cursor.First();
            break;
        case FetchDirection::fdLast:
            cursor.Last();
            break;
        case FetchDirection::fdAbsolute:
            cursor.SetToRowNumber(offset());
            break;
        case FetchDirection::fdRelative: {
            // Step by step, so that the walk stops at either end of the rows.
            const int32_t n = offset();
            for (int32_t i = 0; i < n && !cursor.GetEOF(); ++i) cursor.Next();
            for (int32_t i = 0; i < -static_cast<int64_t>(n) && !cursor.GetBOF(); ++i)
                cursor.Prior();
            break;
        }
        default:  // no direction: the current row is read where it is
            break;
    }
    TBVXCursorRow& row = RowBufferOf(value);
    cursor.GetCurrentRow(row, false);

    TBVXExprToken* pairs = ItemAt(Statement, kFetchPairs);
    for (int32_t i = 0; i < Members(pairs); ++i) {
        TBVXExprToken* pair = pairs->Items[static_cast<size_t>(i)];
        if (!pair) continue;
        if (!pair->Right)
            value.RaiseColumnCountMismatch("FETCH", Statement->Line, Statement->Column);
        TBVXValue& source = PairColumnValue(*this, value, row, pair, i, "FETCH", *Statement);
        Evaluate(pair->Right);
        pair->Right->Value->Assign(source);
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCursorInsert(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    TBVXCursor& cursor = OpenCursorOf(value, *Statement);
    TBVXCursorRow& row = RowBufferOf(value);
    cursor.InitializeRow(row);
    TBVXExprToken* pairs = ItemAt(Statement, kCursorPairs);
    for (int32_t i = 0; i < Members(pairs); ++i) {
        TBVXExprToken* pair = pairs->Items[static_cast<size_t>(i)];
        if (!pair) continue;
        if (!pair->Right)
            value.RaiseColumnCountMismatch("INSERT", Statement->Line, Statement->Column);
        TBVXValue& target = PairColumnValue(*this, value, row, pair, i, "INSERT", *Statement);
        Evaluate(pair->Right);
        target.Assign(*pair->Right->Value);
    }
    cursor.InsertRow(row);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCursorUpdate(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    TBVXCursor& cursor = OpenCursorOf(value, *Statement);
    value.CheckActiveRow(Statement->Line, Statement->Column);
    TBVXCursorRow& row = RowBufferOf(value);
    try {
        cursor.GetCurrentRow(row, true);
        TBVXExprToken* pairs = ItemAt(Statement, kCursorPairs);
        for (int32_t i = 0; i < Members(pairs); ++i) {
            TBVXExprToken* pair = pairs->Items[static_cast<size_t>(i)];
            if (!pair || !pair->Right) continue;
            Evaluate(pair->Right);
            TBVXValue& target = PairColumnValue(*this, value, row, pair, i, "UPDATE", *Statement);
            target.Assign(*pair->Right->Value);
        }
        cursor.UpdateRow(row);
    } catch (...) {
        // The row operation is given up; the failure the statement met is
        // the one that passes on, even when cancelling fails as well.
        try {
            cursor.CancelRow(row);
        } catch (...) {
        }
        throw;
    }
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCursorDelete(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    TBVXCursor& cursor = OpenCursorOf(value, *Statement);
    value.CheckActiveRow(Statement->Line, Statement->Column);
    TBVXCursorRow& row = RowBufferOf(value);
    if (row.RowNumber == 0) cursor.GetCurrentRow(row, false);
    cursor.DeleteRow(row);
    cursor.GetCurrentRow(row, false);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRefresh(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    OpenCursorOf(value, *Statement).Refresh();
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteClose(TBVXExprToken* Statement) {
    TBVXStatementValue& value = CursorOf(*this, Statement, kStatementObject);
    OpenCursorOf(value, *Statement);
    value.CloseCursor(true);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Statements

TBVXExprToken* TBVXLocalExprEvaluator::ExecutePrepare(TBVXExprToken* Statement) {
    TBVXStatementValue& value = StatementOf(*this, Statement, kStatementObject);
    TBVXExprToken* text = ItemAt(Statement, kPrepareText);
    Evaluate(text);
    const auto [line, column] = FirstPosition(text);
    value.Prepare(text->Value->GetAsString(), line, column);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteExecute(TBVXExprToken* Statement) {
    ExecuteUsing(*this, StatementOf(*this, Statement, kStatementObject), Statement);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteExecuteImmediate(TBVXExprToken* Statement) {
    TBVXExprToken* text = ItemAt(Statement, kExecuteText);
    TBVXExprToken* arguments = ItemAt(Statement, kUsingArguments);
    const auto [line, column] = FirstPosition(text);
    // A statement value of its own: freeing it frees the result cursor and
    // the prepared statement and releases the database.
    TBVXStatementValue immediate(this, Statement);
    try {
        Evaluate(text);
        const std::string sql = text->Value->GetAsString();
        if (arguments) EvaluateArguments(arguments);
        immediate.Prepare(sql, line, column);
    } catch (const std::exception& e) {
        const auto* engine = dynamic_cast<const EBVXException*>(&e);
        const std::string inner = engine ? engine->ErrorMsg : std::string(e.what());
        throw EBVXException(
            engine ? engine->ErrorCode : ErrorCodeOf(TBVXErrorMessage::StatementError),
            FormatErrorMessage(TBVXErrorMessage::StatementError,
                               {std::to_string(line), std::to_string(column), inner}),
            line, column);
    }
    // Execution failures come back wrapped the same way, at the same place.
    immediate.Execute(arguments, line, column);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteUnprepare(TBVXExprToken* Statement) {
    StatementOf(*this, Statement, kStatementObject).Unprepare();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Transactions and databases

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteStartTransaction(TBVXExprToken* Statement) {
    std::vector<std::string> tables;
    TBVXExprToken* names = ItemAt(Statement, kStartTables);
    for (int32_t i = 0; i < Members(names); ++i) {
        TBVXExprToken* name = names->Items[static_cast<size_t>(i)];
        if (!name) continue;
        Evaluate(name);
        tables.push_back(name->Value->GetAsString());
    }
    int32_t timeout = -1;
    if (TBVXExprToken* limit = ItemAt(Statement, kStartTimeout)) {
        Evaluate(limit);
        if (!limit->Value->IsNull()) timeout = limit->Value->GetAsInteger();
    }
    CurrentDatabaseOf(GetContext()).StartTransaction(tables, timeout);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCommit(TBVXExprToken* Statement) {
    const bool noFlush = ItemAt(Statement, kCommitNoFlush) != nullptr;
    CurrentDatabaseOf(GetContext()).Commit(!noFlush, false);
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRollback(TBVXExprToken*) {
    CurrentDatabaseOf(GetContext()).Rollback();
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteUse(TBVXExprToken* Statement) {
    UseDatabase(Statement);
    return nullptr;
}

void TBVXLocalExprEvaluator::UseDatabase(TBVXExprToken* Statement) {
    TBVXEvaluatorContext& context = GetContext();
    context.ResetCurrentDatabase();
    TBVXExprToken* database = ItemAt(Statement, kUseDatabase);
    if (!database) return;
    TBVXLocalDatabaseManager* current = context.CurrentDatabase;
    if (current && current->Database && SameTextCI(current->Database->Name, database->Name)) return;
    if (!SessionManager) throw platform::Exception("USE needs a session");
    TBVXDatabaseManager* opened =
        SessionManager->GetEngineSession().OpenDatabase(database->Name, LOCK_SHARED);
    auto* local = dynamic_cast<TBVXLocalDatabaseManager*>(opened);
    if (!local) {
        if (opened) opened->Close(false);
        throw platform::Exception("The database " + database->Name + " is not a local database");
    }
    context.SetCurrentDatabase(local);
}

}  // namespace dbengine
