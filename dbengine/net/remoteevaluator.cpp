// The remote evaluator of computed columns and its column reference values.
#include "dbengine/net/remoteevaluator.h"

#include "dbengine/foundation/rowvalues.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

namespace {

// The column's type as the token carries it, through the value's setters.
void TakeTokenType(TBVXValue& Value, const TBVXExprToken& Token) {
    Value.SetDataType(static_cast<uint32_t>(Token.DataType));
    Value.SetSubType(Token.SubType);
    Value.SetScale(static_cast<uint32_t>(Token.Scale));
    Value.SetCollation(static_cast<uint32_t>(Token.Collation));
}

}  // namespace

TBVXRemoteExprEvaluator::TBVXRemoteExprEvaluator(bool AStandardNullBehavior)
    : TBVXExprEvaluator(AStandardNullBehavior) {}

void TBVXRemoteExprEvaluator::PrepareTokenValue(TBVXExprToken* Token) {
    // Lets a tree be prepared again without replacing values that are already in use.
    if (Token->Value) return;
    if (Token->Kind == TokenKind::tkColumnReference) {
        Token->Value = std::make_unique<TBVXRemoteColumnReferenceValue>(this, Token);
        return;
    }
    TBVXExprEvaluator::PrepareTokenValue(Token);
}

TBVXValue* TBVXRemoteExprEvaluator::ComputeColumn(TBVXExprToken* Expression, TBVXRowValues& Row) {
    if (!Expression->Value) PrepareTree(Expression);
    // Set before Evaluate, because column references look up CurrentRow only when they are read.
    // This is what lets a tree prepared once serve the next row.
    CurrentRow = &Row;
    Evaluate(Expression);
    // The result belongs to Expression and is reused when the same expression is computed for
    // another row, so it should be taken before then.
    return Expression->Value.get();
}

TBVXRemoteColumnReferenceValue::TBVXRemoteColumnReferenceValue(TBVXRemoteExprEvaluator* AEvaluator,
                                                               TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {
    // The type comes from the token, so it is known before any row is set.
    TakeTokenType(*this, *Token);
}

TBVXValue* TBVXRemoteColumnReferenceValue::GetReferencedValue() {
    TBVXRowValues* row = Evaluator ? Evaluator->CurrentRow : nullptr;
    // In a row of 3 columns, positions 0 to 2 are read; -1 or 3 falls through to the NULL below,
    // as does an empty slot.
    if (row && Token->Index >= 0 && Token->Index < row->Count()) {
        if (TBVXValue* value = row->Values[static_cast<size_t>(Token->Index)]) return value;
    }
    // Nothing to read: a NULL of the column's type.
    if (!FNoRow) {
        // Made at the first need and kept for later reads, so the caller gets a value object even
        // without a row.
        FNoRow = std::make_unique<TBVXContainedValue>();
        TakeTokenType(*FNoRow, *Token);
        FNoRow->SetNullFlag(true);
    }
    return FNoRow.get();
}

}  // namespace dbengine
