// The values through which procedural code holds a prepared statement (and
// the result cursor of its last execution) or calls a procedure or function:
// preparing on the current database, binding the arguments to the
// parameters, and errors re-raised at the place of the call.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// The message of an exception without the engine's prefix.
std::string InnerMessage(const std::exception& Error) {
    if (const auto* engine = dynamic_cast<const EBVXException*>(&Error)) return engine->ErrorMsg;
    return Error.what();
}

// Raises Error again at Line and Column with Message (the wrapping text
// filled around the inner message): an engine error keeps its code, any
// other error gets OtherCode.
[[noreturn]] void RaiseAt(const std::exception& Error, int32_t OtherCode,
                          const std::string& Message, int32_t Line, int32_t Column) {
    const auto* engine = dynamic_cast<const EBVXException*>(&Error);
    throw EBVXException(engine ? engine->ErrorCode : OtherCode, Message, Line, Column);
}

// "An error occurred with the statement at line %s and column %s (%s)".
std::string StatementMessage(int32_t Line, int32_t Column, const std::string& Inner) {
    return FormatErrorMessage(TBVXErrorMessage::StatementError,
                              {IntToText(Line), IntToText(Column), Inner});
}

// The cursor declaration whose source is the statement declaration Token,
// or nullptr.
TBVXExprToken* LinkedCursor(TBVXExprToken* Token) {
    TBVXExprToken* parent = Token ? Token->Parent : nullptr;
    if (parent && parent->Kind == TokenKind::tkCursorDeclaration &&
        ItemAt(parent, kCursorStatement) == Token)
        return parent;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXStatementValue

TBVXStatementValue::TBVXStatementValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {}

TBVXStatementValue::~TBVXStatementValue() {
    try {
        Unprepare();
    } catch (...) {
        // Freeing a value raises nothing; the managers log their own failures.
    }
}

TBVXValue* TBVXStatementValue::GetReferencedValue() {
    return nullptr;
}

void TBVXStatementValue::Prepare(const std::string& SQLText, int32_t Line, int32_t Column) {
    Unprepare();
    TBVXLocalDatabaseManager* database = Evaluator->GetContext().CurrentDatabase;
    if (!database) throw platform::Exception("The evaluation context has no current database");
    database->Open(0);
    DatabaseManager = database;
    auto manager = std::make_unique<TBVXLocalStatementManager>(database);
    manager->Statement->ErrorLine = Line;
    manager->Statement->ErrorColumn = Column;
    manager->Prepare(SQLText);
    StatementManager = std::move(manager);
}

void TBVXStatementValue::Unprepare() {
    CloseCursor(true);
    StatementManager.reset();
    if (TBVXLocalDatabaseManager* database = DatabaseManager) {
        DatabaseManager = nullptr;
        database->Close(false);
    }
}

void TBVXStatementValue::Execute(TBVXExprToken* Arguments, int32_t Line, int32_t Column) {
    CloseCursor(true);
    CheckPrepared(Line, Column);
    try {
        StatementManager->RequestSensitive = RequestSensitive;
        Evaluator->CopyArgumentsIn(Arguments, *StatementManager->Params);
        if (TBVXExprToken* cursor = LinkedCursor(Token))
            StatementManager->CursorName = cursor->Name;
        Cursor = StatementManager->Execute();
        Evaluator->CopyArgumentsOut(Arguments, *StatementManager->Params);
        if (Cursor) {
            Row = Cursor->CreateRow();
            // An empty result has no row to read.
            if (Cursor->GetCurrentRowNumber() != 0) Cursor->GetCurrentRow(*Row, false);
        }
    } catch (const std::exception& e) {
        RaiseAt(e, 900, StatementMessage(Line, Column, InnerMessage(e)), Line, Column);
    }
}

void TBVXStatementValue::CloseCursor(bool FreeCursor) {
    Row.reset();
    if (FreeCursor)
        Cursor.reset();
    else
        (void)Cursor.release();  // the caller took it over
}

void TBVXStatementValue::CheckPrepared(int32_t Line, int32_t Column) {
    if (StatementManager) return;
    const std::string inner =
        FormatText("An attempt was made to execute the unprepared statement %s",
                   {Token ? Token->Name : std::string()});
    throw EBVXException(900, StatementMessage(Line, Column, inner), Line, Column);
}

namespace {

// 1000 around Inner, naming the cursor of the statement declaration Token
// (its own name when no cursor is declared over it).
[[noreturn]] void RaiseCursorError(TBVXExprToken* Token, const std::string& Inner, int32_t Line,
                                   int32_t Column) {
    TBVXExprToken* cursor = LinkedCursor(Token);
    const std::string name = cursor ? cursor->Name : (Token ? Token->Name : std::string());
    RaiseErrorWithPosition(TBVXErrorMessage::CursorErrorAt, Line, Column,
                           {name, IntToText(Line), IntToText(Column), Inner});
}

}  // namespace

void TBVXStatementValue::CheckCursorOpen(int32_t Line, int32_t Column) {
    if (!Cursor)
        RaiseCursorError(Token, "An attempt was made to access a closed cursor", Line, Column);
}

void TBVXStatementValue::CheckActiveRow(int32_t Line, int32_t Column) {
    CheckCursorOpen(Line, Column);
    if (Cursor->GetCurrentRowNumber() == 0)
        RaiseCursorError(Token, "The cursor has no active row", Line, Column);
}

void TBVXStatementValue::RaiseColumnCountMismatch(const std::string& Clause, int32_t Line,
                                                  int32_t Column) {
    RaiseCursorError(
        Token,
        FormatText("The number of columns in the cursor does not match the source or target "
                   "values for the %s",
                   {Clause}),
        Line, Column);
}

}  // namespace dbengine
