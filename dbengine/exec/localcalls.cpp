// Routine calls, queries in expressions, CONTAINS and the cursor and statement functions of the
// local evaluator.
#include <memory>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

namespace {

// The text index that serves CONTAINS on Column: its base table's, or,
// for a column of a live view, that of the base column it shows; nullptr
// when there is none. 401 when the column's table or the column is missing.
TBVXIndex* TextIndexOfColumn(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Column) {
    if (Column->Kind != TokenKind::tkColumnReference &&
        Column->Kind != TokenKind::tkOtherTableColumnReference)
        return nullptr;
    TBVXVirtualTable* table = Evaluator.FindColumnTable(Column);
    table->Columns->FindByName(Column->Name, true);
    return table->Catalog ? table->Catalog->FindColumnTextIndex(table, Column) : nullptr;
}

// Whether the words of Text, as Index builds them, hold every search word.
// A search with a wildcard matches every search word against each word of
// the text in turn (so that the row test and the index search, which
// matches against index words, agree); otherwise every search word must be
// one of the text's words. No search word at all never matches.
bool TextHoldsWords(TBVXIndex& Index, const std::string& Text, const std::string& Search,
                    int32_t PartialLength) {
    std::unique_ptr<TBVXWordList> search = Index.BuildWordList(Search, true);
    if (search->Count == 0) return false;
    std::unique_ptr<TBVXWordList> words = Index.BuildWordList(Text, false);
    if (!search->HasWildcards()) {
        for (int32_t i = 0; i < search->Count; ++i)
            if (!words->ContainsWord(search->Words[static_cast<size_t>(i)]->Text, PartialLength))
                return false;
        return true;
    }
    for (int32_t i = 0; i < search->Count; ++i) {
        const std::string& pattern = search->Words[static_cast<size_t>(i)]->Text;
        bool found = false;
        for (int32_t w = 0; w < words->Count && !found; ++w)
            found = MatchPattern(search->Collation, words->Words[static_cast<size_t>(w)]->Text,
                                 pattern, 0, 0, '*');
        if (!found) return false;
    }
    return true;
}

// The routine value of a call token (a user function or a CALL's
// procedure), made when the token has none yet.
TBVXRoutineValue& RoutineValueOf(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Call) {
    Evaluator.PrepareTokenValue(Call);
    auto* routine = dynamic_cast<TBVXRoutineValue*>(Call->Value.get());
    if (!routine) throw platform::Exception("The call " + Call->Name + " has no routine value");
    return *routine;
}

bool IsRoutineCall(const TBVXExprToken* Token) {
    return Token->Kind == TokenKind::tkProcedureCall ||
           (Token->Kind == TokenKind::tkFunctionCall &&
            Token->Code == CodeByte(SQLFunctionCode::fcUserFunction));
}

}  // namespace

void TBVXLocalExprEvaluator::CallFunction(TBVXExprToken* Token) {
    EvaluateArguments(Token);
    RoutineValueOf(*this, Token).Execute(Token);
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteCall(TBVXExprToken* Statement) {
    TBVXExprToken* call = ItemAt(Statement, kCallProcedure);
    if (!call) return nullptr;
    EvaluateArguments(call);
    RoutineValueOf(*this, call).Execute(call);
    return nullptr;
}

void TBVXLocalExprEvaluator::PrepareRoutineCall(TBVXExprToken* Token) {
    // A call met again while its own routine is being prepared (a routine
    // that calls itself) already has its value: preparing it once more
    // would never end.
    if (!IsRoutineCall(Token) || Token->Value) return;
    RoutineValueOf(*this, Token).Prepare(Token->Name);
}

void TBVXLocalExprEvaluator::InQuery(TBVXExprToken* Operand, int32_t PartialLength,
                                     TBVXExprToken* QueryToken, TBVXExprToken* Token) {
    PrepareTokenValue(QueryToken);
    auto* query = dynamic_cast<TBVXQueryValue*>(QueryToken->Value.get());
    const bool ignoreCase = (Operand->Collation & BVX_COLLATION_CASE_INSENSITIVE) != 0;
    Token->Value->SetAsBoolean(query &&
                               query->Contains(*Operand->Value, PartialLength, ignoreCase));
}

void TBVXLocalExprEvaluator::Exists(TBVXExprToken* QueryToken, TBVXExprToken* Token) {
    PrepareTokenValue(QueryToken);
    auto* query = dynamic_cast<TBVXQueryValue*>(QueryToken->Value.get());
    Token->Value->SetAsBoolean(query && query->HasRows());
}

void TBVXLocalExprEvaluator::Contains(TBVXExprToken* ColumnToken, TBVXExprToken* SearchToken,
                                      TBVXExprToken* Token) {
    Token->Value->SetAsBoolean(false);
    TBVXIndex* index = TextIndexOfColumn(*this, ColumnToken);
    if (!index) return;
    TBVXValue& column = *ColumnToken->Value;
    TBVXValue& search = *SearchToken->Value;
    const std::string text = column.IsNull() ? std::string() : column.GetAsString();
    const std::string words = search.IsNull() ? std::string() : search.GetAsString();
    if (TextHoldsWords(*index, text, words, Token->PartialLength)) Token->Value->SetAsBoolean(true);
}

void TBVXLocalExprEvaluator::CursorFunction(TBVXExprToken* Token) {
    TBVXExprToken* reference = ItemAt(Token, kFirstArgument);
    if (reference) Evaluate(reference);
    TBVXStatementValue& statement = CursorStatementValue(*this, reference);
    statement.CheckCursorOpen(Token->Line, Token->Column);
    TBVXCursor* cursor = statement.Cursor.get();
    TBVXValue& result = *Token->Value;
    using F = SQLFunctionCode;
    switch (static_cast<F>(Token->Code)) {
        case F::fcBof:
            result.SetAsBoolean(cursor->GetBOF());
            return;
        case F::fcEof:
            result.SetAsBoolean(cursor->GetEOF());
            return;
        case F::fcColumnCount:
            result.SetAsInteger(cursor->CursorColumns->Count);
            return;
        case F::fcColumnName: {
            TBVXExprToken* number = ItemAt(Token, kSecondArgument);
            int32_t n = 0;
            if (number) {
                Evaluate(number);
                if (!number->Value->IsNull()) n = number->Value->GetAsInteger();
            }
            // Columns count from 1; a number outside them names no column.
            if (n < 1 || n > cursor->CursorColumns->Count)
                StoreText(result, std::string());
            else
                StoreText(result, cursor->CursorColumns->GetItem(n - 1)->GetName());
            return;
        }
        case F::fcRowCount:
            result.SetAsInteger(cursor->GetRowCount());
            return;
        case F::fcSensitive:
            result.SetAsBoolean(statement.StatementManager &&
                                statement.StatementManager->GetSensitive());
            return;
        default:
            return;
    }
}

void TBVXLocalExprEvaluator::RowsAffected(TBVXExprToken* Token) {
    TBVXExprToken* reference = ItemAt(Token, kFirstArgument);
    if (reference) Evaluate(reference);
    TBVXStatementValue& statement =
        DeclaredStatementValue(*this, reference ? reference->Reference : nullptr);
    statement.CheckPrepared(Token->Line, Token->Column);
    Token->Value->SetAsInteger(statement.StatementManager->GetRowsAffected());
}

void TBVXLocalExprEvaluator::RegisterCallHandlers() {
    ProceduralHandlers[static_cast<size_t>(CodeByte(ProceduralStatementCode::psCall) -
                                           FirstProceduralCode)] =
        &TBVXLocalExprEvaluator::ExecuteCall;
}

}  // namespace dbengine
