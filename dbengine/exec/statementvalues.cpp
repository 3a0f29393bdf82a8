// The values through which procedural code holds a prepared statement (and
// the result cursor of its last execution) or calls a procedure or function:
// preparing on the current database, binding the arguments to the
// parameters, and errors re-raised at the place of the call.
#include <exception>
#include <memory>
#include <string>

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

// "An error occurred with the %s routine at line %s and column %s (%s)".
std::string RoutineMessage(const std::string& Name, int32_t Line, int32_t Column,
                           const std::string& Inner) {
    return FormatErrorMessage(TBVXErrorMessage::RoutineError,
                              {Name, IntToText(Line), IntToText(Column), Inner});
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
    StatementManager.reset(database->PrepareStatementAt(SQLText, Line, Column));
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
        RaiseAt(e, ErrorCodeOf(TBVXErrorMessage::StatementError),
                StatementMessage(Line, Column, InnerMessage(e)), Line, Column);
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
    throw EBVXException(ErrorCodeOf(TBVXErrorMessage::StatementError),
                        StatementMessage(Line, Column, inner), Line, Column);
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

// ---------------------------------------------------------------------------
// TBVXRoutineValue

namespace {

// A value of its own holding a copy of Source, type and all.
std::unique_ptr<TBVXValue> CopyOf(TBVXValue& Source) {
    auto copy = std::make_unique<TBVXContainedValue>();
    copy->SetDataType(Source.DataType);
    copy->SetSubType(Source.SubType);
    copy->SetLength(Source.GetLength());
    copy->SetScale(Source.Scale);
    copy->SetCollation(Source.Collation);
    copy->Assign(Source);
    return copy;
}

// An argument list holding copies of the values of Arguments (slot for slot,
// nullptr where no argument is written): what the call passes, taken before
// the called routine's own parameters are pushed, which arguments may read.
class TArgumentCopies {
  public:
    TArgumentCopies(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Arguments)
        : List(new TBVXExprToken()) {
        List->Kind = TokenKind::tkClause;
        for (int32_t i = 0; Arguments && i < Arguments->Count; ++i) {
            TBVXExprToken* argument = Arguments->Items[static_cast<size_t>(i)];
            TBVXExprToken* copy = nullptr;
            if (argument) {
                if (!argument->Value) Evaluator.PrepareTokenValue(argument);
                copy = new TBVXExprToken();
                copy->Kind = TokenKind::tkConstant;
                copy->Value = CopyOf(*argument->Value);
            }
            List->AddItem(copy);
        }
    }
    ~TArgumentCopies() { FreeExprTree(List); }
    TArgumentCopies(const TArgumentCopies&) = delete;
    TArgumentCopies& operator=(const TArgumentCopies&) = delete;

    TBVXExprToken* List;
};

// Copies of the parameters that pass values back (OUT, INOUT, RESULT),
// kept while the called level's values are given back.
std::unique_ptr<TBVXParamValues> OutputCopies(TBVXParamValues& Params) {
    auto copies = std::make_unique<TBVXParamValues>();
    for (int32_t i = 0; i < Params.Count(); ++i) {
        auto* param = static_cast<TBVXParamValue*>(Params.Values[static_cast<size_t>(i)]);
        auto copy = std::make_unique<TBVXParamValue>();
        if (param) {
            copy->Direction = param->Direction;
            copy->Name = param->Name;
            copy->SetDataType(param->DataType);
            copy->SetSubType(param->SubType);
            copy->SetLength(param->GetLength());
            copy->SetScale(param->Scale);
            copy->SetCollation(param->Collation);
            copy->Assign(*param);
        }
        copies->Add(copy.release());
    }
    return copies;
}

}  // namespace

TBVXRoutineValue::TBVXRoutineValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {
    if (Token) {
        SetDataType(static_cast<uint32_t>(Token->DataType));
        SetSubType(Token->SubType);
        SetLength(Token->Length);
        SetScale(static_cast<uint32_t>(Token->Scale));
    }
}

TBVXRoutineValue::~TBVXRoutineValue() {
    try {
        Unprepare();
    } catch (...) {
        // Freeing a value raises nothing; the managers log their own failures.
    }
}

std::string TBVXRoutineValue::GetRoutineName() const {
    return Token ? Token->Name : std::string();
}

void TBVXRoutineValue::Prepare(const std::string& ProcedureName) {
    Unprepare();
    TBVXLocalDatabaseManager* database = Evaluator->GetContext().CurrentDatabase;
    if (!database) throw platform::Exception("The evaluation context has no current database");
    database->Open(0);
    DatabaseManager = database;
    std::unique_ptr<TBVXProcedureManager> prepared(database->PrepareProcedure(ProcedureName));
    auto* manager = dynamic_cast<TBVXLocalProcedureManager*>(prepared.get());
    if (!manager) throw platform::Exception("The database prepared no local procedure");
    (void)prepared.release();
    ProcedureManager.reset(manager);
    ProcedureManager->Nested = true;
    ProcedureManager->DiscardResultSet = true;
}

void TBVXRoutineValue::Unprepare() {
    CloseCursor(true);
    ProcedureManager.reset();
    if (TBVXLocalDatabaseManager* database = DatabaseManager) {
        DatabaseManager = nullptr;
        database->Close(false);
    }
    SetNull(true);
}

void TBVXRoutineValue::CheckPrepared() {
    if (ProcedureManager) return;
    const std::string inner = FormatText(
        "An attempt was made to execute the unprepared procedure %s", {GetRoutineName()});
    const int32_t line = Token ? Token->Line : 0;
    const int32_t column = Token ? Token->Column : 0;
    throw EBVXException(ErrorCodeOf(TBVXErrorMessage::RoutineError),
                        RoutineMessage(GetRoutineName(), line, column, inner), line, column);
}

void TBVXRoutineValue::CloseCursor(bool FreeCursor) {
    Row.reset();
    if (FreeCursor)
        Cursor.reset();
    else
        (void)Cursor.release();  // the caller took it over
}

void TBVXRoutineValue::Execute(TBVXExprToken* Arguments) {
    const int32_t line = Token ? Token->Line : 0;
    const int32_t column = Token ? Token->Column : 0;
    CloseCursor(true);
    CheckPrepared();
    try {
        TBVXLocalProcedureManager& procedure = *ProcedureManager;
        // The arguments are read before this level's parameters take fresh
        // values: an argument may name a parameter of the calling level of
        // the same procedure.
        TArgumentCopies passed(*Evaluator, Arguments);
        std::unique_ptr<TBVXParamValues> outputs;
        std::unique_ptr<TBVXCursor> cursor;
        procedure.PushArguments(Arguments);
        try {
            Evaluator->CopyArgumentsIn(passed.List, *procedure.Params);
            cursor = procedure.Execute();
            outputs = OutputCopies(*procedure.Params);
            if (TBVXValue* result = procedure.GetResultValue())
                Assign(*result);
            else
                SetNull(true);
        } catch (...) {
            procedure.PopArguments(Arguments);
            throw;
        }
        procedure.PopArguments(Arguments);
        // The outputs land in the calling level's arguments.
        Evaluator->CopyArgumentsOut(Arguments, *outputs);
        Cursor = std::move(cursor);
        if (Cursor) {
            Row = Cursor->CreateRow();
            if (Cursor->GetCurrentRowNumber() != 0) Cursor->GetCurrentRow(*Row, false);
        }
    } catch (const std::exception& e) {
        RaiseAt(e, ErrorCodeOf(TBVXErrorMessage::RoutineError),
                RoutineMessage(GetRoutineName(), line, column, InnerMessage(e)), line, column);
    }
}

// ---------------------------------------------------------------------------
// Finding a declaration's statement value

TBVXStatementValue& DeclaredStatementValue(TBVXLocalExprEvaluator& Evaluator,
                                           TBVXExprToken* Declaration) {
    if (!Declaration) throw platform::Exception("The statement is not bound to its declaration");
    if (!Declaration->Value) Evaluator.PrepareTokenValue(Declaration);
    auto* value = dynamic_cast<TBVXStatementValue*>(Declaration->Value.get());
    if (!value)
        throw platform::Exception("The declaration " + Declaration->Name + " holds no statement");
    return *value;
}

TBVXStatementValue& CursorStatementValue(TBVXLocalExprEvaluator& Evaluator,
                                         TBVXExprToken* CursorReference) {
    TBVXExprToken* declaration = CursorReference ? CursorReference->Reference : nullptr;
    return DeclaredStatementValue(Evaluator, ItemAt(declaration, kCursorStatement));
}

}  // namespace dbengine
