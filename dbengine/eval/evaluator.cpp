// The evaluator's framework: token values, the dispatch of a token to its
// handler, tree preparation and release, and the hooks the base answers.
#include "dbengine/eval/evaluator.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/wordlists.h"

namespace dbengine {

// Turns a token of an expression tree into a result by looking its code up in a table of member
// pointers and calling the handler found there. The constructor fills those tables, and Evaluate
// first makes sure the token has a value, because handlers write into it unchecked. Handlers
// evaluate their own operands by calling back into Evaluate, so recursion follows the tree. Values
// stay on the tokens between evaluations and are reused until ReleaseTree drops them, after which
// the next Evaluate creates them anew. Hooks left empty here keep the value as it was prepared,
// and a subclass overrides them to supply rows and session data.
TBVXExprEvaluator::TBVXExprEvaluator(bool AStandardNullBehavior)
    : StandardNullBehavior(AStandardNullBehavior) {
    InitFrameworkHandlers();
    InitOperatorHandlers();
    InitConditionalHandlers();
    InitCastHandlers();
    InitStringHandlers();
    InitNumericHandlers();
    InitDateHandlers();
}

// The slot is the code minus FirstFunctionCode, with no range check, so Code must lie between
// FirstFunctionCode and LastFunctionCode. Registering a code a second time replaces the earlier
// handler.
void TBVXExprEvaluator::SetFunctionHandler(SQLFunctionCode Code, THandler Handler) {
    FunctionHandlers[static_cast<size_t>(CodeByte(Code) - FirstFunctionCode)] = Handler;
}

void TBVXExprEvaluator::InitFrameworkHandlers() {
    using F = SQLFunctionCode;
    // Codes served by a virtual operation: a pointer to a virtual member
    // calls the instance's own override.
    SetFunctionHandler(F::fcAborted, &TBVXExprEvaluator::Aborted);
    SetFunctionHandler(F::fcCardinality, &TBVXExprEvaluator::Cardinality);
    SetFunctionHandler(F::fcCount, &TBVXExprEvaluator::AggregateCount);
    SetFunctionHandler(F::fcCurrentComputer, &TBVXExprEvaluator::CurrentComputer);
    SetFunctionHandler(F::fcCurrentDatabase, &TBVXExprEvaluator::CurrentDatabase);
    SetFunctionHandler(F::fcCurrentUser, &TBVXExprEvaluator::CurrentUser);
    SetFunctionHandler(F::fcCurrentVersion, &TBVXExprEvaluator::CurrentVersion);
    SetFunctionHandler(F::fcInTransaction, &TBVXExprEvaluator::InTransaction);
    SetFunctionHandler(F::fcList, &TBVXExprEvaluator::AggregateList);
    SetFunctionHandler(F::fcLoadingUpdates, &TBVXExprEvaluator::LoadingUpdates);
    SetFunctionHandler(F::fcMax, &TBVXExprEvaluator::AggregateMax);
    SetFunctionHandler(F::fcMin, &TBVXExprEvaluator::AggregateMin);
    SetFunctionHandler(F::fcOperation, &TBVXExprEvaluator::Operation);
    SetFunctionHandler(F::fcSum, &TBVXExprEvaluator::AggregateSum);
    SetFunctionHandler(F::fcSumSquare, &TBVXExprEvaluator::AggregateSumOfSquares);
    // Handlers that forward to a virtual operation.
    for (F code :
         {F::fcBof, F::fcEof, F::fcColumnCount, F::fcColumnName, F::fcRowCount, F::fcSensitive})
        SetFunctionHandler(code, &TBVXExprEvaluator::FunctionCursor);
    // Both error codes share one handler that passes on only the token, so an override of
    // ErrorFunction has to read the token's Code to tell them apart. The same holds for the six
    // codes sent to FunctionCursor.
    SetFunctionHandler(F::fcErrorCode, &TBVXExprEvaluator::FunctionError);
    SetFunctionHandler(F::fcErrorMsg, &TBVXExprEvaluator::FunctionError);
    SetFunctionHandler(F::fcRowsAffected, &TBVXExprEvaluator::FunctionRowsAffected);
    SetFunctionHandler(F::fcUserFunction, &TBVXExprEvaluator::FunctionUser);
}

void TBVXExprEvaluator::FunctionCursor(TBVXExprToken* Token) {
    CursorFunction(Token);
}
void TBVXExprEvaluator::FunctionError(TBVXExprToken* Token) {
    ErrorFunction(Token);
}
void TBVXExprEvaluator::FunctionRowsAffected(TBVXExprToken* Token) {
    RowsAffected(Token);
}
void TBVXExprEvaluator::FunctionUser(TBVXExprToken* Token) {
    CallFunction(Token);
}

TBVXTokenContainedValue::TBVXTokenContainedValue() : TBVXContainedValue(false) {}

TBVXTokenContainedValue::TBVXTokenContainedValue(bool AEnforcesLength)
    : TBVXContainedValue(AEnforcesLength) {}

// Only a variable-length CHAR or BYTE takes the short path that records the number. For example, a
// VarChar declared with 2,147,483,647 merely sets FLength, while a fixed CHAR goes to the base
// class, which may fail on a size it cannot hold.
void TBVXTokenContainedValue::SetLength(int32_t NewLength) {
    // Reads DataType and SubType, so both must be set before the length is.
    const bool variable =
        (DataType == DATATYPE_CHAR || DataType == DATATYPE_BYTE) && SubType == SUBTYPE_VARIABLE;
    if (!variable) {
        // A fixed length is held in full; one that no value can hold is the
        // range error of the type, not the memory stream's refusal.
        try {
            TBVXContainedValue::SetLength(NewLength);
        } catch (const EBVXException&) {
            // An engine exception leaves unchanged and keeps its own error code; only other
            // platform exceptions become the range error below.
            throw;
        } catch (const platform::Exception&) {
            RaiseRangeError(std::to_string(NewLength), false);
        }
        return;
    }
    // The length rule of the type; the storing setters grow Data to the
    // text they are given.
    FLength = NewLength;
}

TBVXValue* TBVXExprEvaluator::CreateTokenValue(TBVXExprToken* Token) {
    TBVXContainedValue* v;
    // The length test matters: a CAST whose type carries no length has nothing to cut to and gets
    // the ordinary token value.
    if (Token->Kind == TokenKind::tkFunctionCall &&
        Token->Code == static_cast<uint8_t>(SQLFunctionCode::fcCast) && Token->Length > 0)
        v = new TBVXCastContainedValue();
    else
        v = new TBVXTokenContainedValue();
    v->RaiseOnTruncation = false;
    return v;
}

void TBVXExprEvaluator::PrepareTokenValue(TBVXExprToken* Token) {
    // An existing value is kept with its last result, so evaluating a tree for many rows neither
    // allocates again nor converts constants again.
    if (Token->Value) return;
    // Held by a smart pointer because the setters below can throw; the half-built value is then
    // freed and the token stays without one.
    std::unique_ptr<TBVXValue> v(CreateTokenValue(Token));
    // Type and subtype come before the length, since SetLength decides by them whether the length
    // is only recorded or also held in full.
    v->SetDataType(static_cast<uint32_t>(Token->DataType));
    v->SetSubType(Token->SubType);
    v->SetLength(Token->Length);
    v->SetScale(static_cast<uint32_t>(Token->Scale));
    v->SetCollation(static_cast<uint32_t>(Token->Collation));
    // Text is converted only after type, length, scale and collation are in place. A NULL constant
    // skips the conversion and is cleared like any non-constant token.
    if (Token->Kind == TokenKind::tkConstant && !Token->IsNullConstant())
        v->SetAsString(Token->Text);
    else
        v->ClearData();
    // Linked last, so a token never shows a value whose constant failed to convert; the next call
    // starts over.
    Token->Value = std::move(v);
}

// The row's own value carries only a null flag, while the data stays in the items. With
// StandardNullBehavior, (1, NULL) makes the row NULL; without it the same row is not NULL. A row
// without items is not NULL either way.
void TBVXExprEvaluator::EvaluateRowValue(TBVXExprToken* Token) {
    bool anyNull = false;
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* item = Token->Items[static_cast<size_t>(i)];
        if (!item) continue;
        // The loop does not stop at the first NULL, so every item present has a current value
        // afterwards.
        Evaluate(item);
        if (item->Value->IsNull()) anyNull = true;
    }
    if (StandardNullBehavior && anyNull)
        Token->Value->SetNull(true);
    else
        Token->Value->SetNull(false);
}

// An empty hook leaves the token's value alone: NULL after the first preparation, and no error is
// raised.
void TBVXExprEvaluator::EvaluateQuery(TBVXExprToken*) {}
void TBVXExprEvaluator::EvaluateTable(TBVXExprToken*) {}
void TBVXExprEvaluator::CallFunction(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateCount(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateList(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateMax(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateMin(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateSum(TBVXExprToken*) {}
void TBVXExprEvaluator::AggregateSumOfSquares(TBVXExprToken*) {}
void TBVXExprEvaluator::InQuery(TBVXExprToken*, int32_t, TBVXExprToken*, TBVXExprToken*) {}
void TBVXExprEvaluator::Exists(TBVXExprToken*, TBVXExprToken*) {}

void TBVXExprEvaluator::Contains(TBVXExprToken* ColumnToken, TBVXExprToken* SearchToken,
                                 TBVXExprToken* Token) {
    // FALSE is stored first, so both the early return on a missing word and a search without words
    // end with the right answer.
    Token->Value->SetAsBoolean(false);
    // The words of the column's text as the text index holds them: under the
    // column's collation, case-insensitive.
    const uint32_t collation = TextIndexCollation(static_cast<uint32_t>(ColumnToken->Collation));
    std::vector<std::string> words;
    const std::string text = ColumnToken->Value->GetAsString();
    // Positions count from 1, and ExtractNextWord moves this one forward; an empty word marks the
    // end of the text.
    int32_t position = 1;
    for (;;) {
        std::string word = ExtractNextWord(collation, text, position, false);
        if (word.empty()) break;
        words.push_back(std::move(word));
    }
    // Every search word must be among them, under the same collation; a
    // word with '*' matches as a pattern.
    const std::string search = SearchToken->Value->GetAsString();
    position = 1;
    bool any = false;
    for (;;) {
        // The last argument is true here and false for the column's text, because '*' is a
        // wildcard only in the search.
        const std::string word = ExtractNextWord(collation, search, position, true);
        if (word.empty()) break;
        any = true;
        bool found = false;
        // For the column text "red fox", the search "fo* red" finds fox and then red and gives
        // TRUE, while "red dog" stops at dog and stays FALSE. Word order does not matter.
        for (size_t i = 0; i < words.size() && !found; ++i)
            found = MatchPattern(collation, words[i], word, 0, 0, '*');
        if (!found) return;
    }
    // A search that yields no words, such as an empty text, must not count as a match merely
    // because nothing was missing.
    if (any) Token->Value->SetAsBoolean(true);
}

void TBVXExprEvaluator::ErrorFunction(TBVXExprToken*) {}
void TBVXExprEvaluator::Aborted(TBVXExprToken* Token) {
    Token->Value->SetAsBoolean(false);
}
void TBVXExprEvaluator::CursorFunction(TBVXExprToken*) {}
void TBVXExprEvaluator::RowsAffected(TBVXExprToken*) {}
void TBVXExprEvaluator::Cardinality(TBVXExprToken*) {}
void TBVXExprEvaluator::CurrentComputer(TBVXExprToken*) {}
void TBVXExprEvaluator::CurrentDatabase(TBVXExprToken*) {}
void TBVXExprEvaluator::CurrentUser(TBVXExprToken*) {}
void TBVXExprEvaluator::CurrentVersion(TBVXExprToken*) {}
void TBVXExprEvaluator::InTransaction(TBVXExprToken*) {}
void TBVXExprEvaluator::LoadingUpdates(TBVXExprToken*) {}
void TBVXExprEvaluator::Operation(TBVXExprToken*) {}
void TBVXExprEvaluator::PrepareToken(TBVXExprToken*) {}

// Children are prepared before their parent, so an override of PrepareToken can rely on operands
// that are already prepared.
void TBVXExprEvaluator::PrepareTokens(TBVXExprToken* Token) {
    if (Token->Left) PrepareTokens(Token->Left);
    if (Token->Right) PrepareTokens(Token->Right);
    for (int32_t i = 0; i < Token->Count; ++i)
        if (TBVXExprToken* item = Token->Items[static_cast<size_t>(i)]) PrepareTokens(item);
    PrepareToken(Token);
}

// Frees values only; the tokens and their links remain, so the tree can be evaluated again.
void TBVXExprEvaluator::ReleaseTokens(TBVXExprToken* Token) {
    if (Token->Left) ReleaseTokens(Token->Left);
    if (Token->Right) ReleaseTokens(Token->Right);
    for (int32_t i = 0; i < Token->Count; ++i)
        if (TBVXExprToken* item = Token->Items[static_cast<size_t>(i)]) ReleaseTokens(item);
    ReleaseTokenValue(Token);
}

void TBVXExprEvaluator::ReleaseTokenValue(TBVXExprToken* Token) {
    if (!Token->Value) return;
    // Unlink first, so that nothing reaches a value being freed.
    std::unique_ptr<TBVXValue> former = std::move(Token->Value);
    Token->Value = nullptr;
    former.reset();
}

void TBVXExprEvaluator::EvaluateToken(TBVXExprToken* Token) {
    if (Token) Evaluate(Token);
}

void TBVXExprEvaluator::Evaluate(TBVXExprToken* Token) {
    // Must precede the dispatch, since handlers and hooks write through Token->Value, and a caller
    // reads the operand's value right after this returns.
    PrepareTokenValue(Token);
    THandler handler = nullptr;
    switch (Token->Kind) {
        case TokenKind::tkBinaryOperator:
        case TokenKind::tkUnaryOperator:
            // The range check guards the table index. A code outside it leaves the handler null,
            // and the value then stays as it was.
            if (Token->Code >= FirstOperatorCode && Token->Code <= LastOperatorCode)
                handler = OperatorHandlers[static_cast<size_t>(Token->Code - FirstOperatorCode)];
            break;
        case TokenKind::tkExtendedOperator:
            if (Token->Code >= FirstExtendedOperatorCode && Token->Code <= LastExtendedOperatorCode)
                handler = ExtendedOperatorHandlers[static_cast<size_t>(Token->Code -
                                                                       FirstExtendedOperatorCode)];
            break;
        case TokenKind::tkFunctionCall:
            if (Token->Code >= FirstFunctionCode && Token->Code <= LastFunctionCode)
                handler = FunctionHandlers[static_cast<size_t>(Token->Code - FirstFunctionCode)];
            break;
        case TokenKind::tkQuery:
            EvaluateQuery(Token);
            return;
        case TokenKind::tkRowValue:
            EvaluateRowValue(Token);
            return;
        case TokenKind::tkTableReference:
            EvaluateTable(Token);
            return;
        // Other kinds have no handler to run; a constant, for one, already got its result from
        // PrepareTokenValue.
        default:
            return;
    }
    if (handler) (this->*handler)(Token);
}

void TBVXExprEvaluator::PrepareTree(TBVXExprToken* Token) {
    if (Token) PrepareTokens(Token);
}

void TBVXExprEvaluator::ReleaseTree(TBVXExprToken* Token) {
    if (Token) ReleaseTokens(Token);
}

// Compares the pointer now in the table with the one this class would register. If a subclass puts
// its own function in the slot for opAdd, the pointers differ and the answer is false; an empty
// slot also gives false.
bool TBVXExprEvaluator::ServesWithOwnHandler(const TBVXExprToken* Token) const {
    using E = TBVXExprEvaluator;
    using O = OperatorCode;
    THandler own = nullptr;
    THandler set = nullptr;
    const uint8_t code = Token->Code;
    if (Token->Kind == TokenKind::tkFunctionCall) {
        if (code != CodeByte(SQLFunctionCode::fcIf)) return false;
        own = &E::FunctionIf;
        set = FunctionHandlers[static_cast<size_t>(code - FirstFunctionCode)];
        return set == own;
    }
    if (Token->Kind != TokenKind::tkBinaryOperator && Token->Kind != TokenKind::tkUnaryOperator)
        return false;
    // Has to come before the table is indexed, as the code is taken straight from the token.
    if (code < FirstOperatorCode || code > LastOperatorCode) return false;
    set = OperatorHandlers[static_cast<size_t>(code - FirstOperatorCode)];
    switch (static_cast<O>(code)) {
        case O::opAdd:
            own = &E::OperatorAdd;
            break;
        case O::opSubtract:
            own = &E::OperatorSubtract;
            break;
        case O::opMultiply:
            own = &E::OperatorMultiply;
            break;
        case O::opEqual:
            own = &E::OperatorEqual;
            break;
        case O::opNotEqual:
            own = &E::OperatorNotEqual;
            break;
        case O::opLess:
            own = &E::OperatorLess;
            break;
        case O::opLessOrEqual:
            own = &E::OperatorLessOrEqual;
            break;
        case O::opGreater:
            own = &E::OperatorGreater;
            break;
        case O::opGreaterOrEqual:
            own = &E::OperatorGreaterOrEqual;
            break;
        case O::opAnd:
            own = &E::OperatorAnd;
            break;
        case O::opOr:
            own = &E::OperatorOr;
            break;
        case O::opNot:
            own = &E::OperatorNot;
            break;
        // Operators not listed above, division among them, answer false even when their handler
        // was never replaced.
        default:
            return false;
    }
    return set == own;
}

// A must already be evaluated, because its value is read directly. On false, Token's value is
// untouched and the handler must still store a result; without StandardNullBehavior, that includes
// the case where A is NULL.
bool TBVXExprEvaluator::NullCheck(TBVXExprToken* Token, TBVXExprToken* A) {
    if (StandardNullBehavior && A->Value->IsNull()) {
        Token->Value->SetNull(true);
        return true;
    }
    return false;
}

// One NULL operand is enough: for 5 + NULL under StandardNullBehavior the result becomes NULL and
// the handler must not go on to compute.
bool TBVXExprEvaluator::NullCheck(TBVXExprToken* Token, TBVXExprToken* A, TBVXExprToken* B) {
    if (StandardNullBehavior && (A->Value->IsNull() || B->Value->IsNull())) {
        Token->Value->SetNull(true);
        return true;
    }
    return false;
}

}  // namespace dbengine
