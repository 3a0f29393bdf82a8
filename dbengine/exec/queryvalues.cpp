// The values that carry a query inside an expression: a set operand's query,
// and the scalar, row, IN and EXISTS sub-query with its kept result cursor.
#include <memory>
#include <string>

#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

// ---------------------------------------------------------------------------
// TBVXQueryManagerValue

TBVXQueryManagerValue::TBVXQueryManagerValue(TBVXLocalExprEvaluator* AEvaluator,
                                             TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {
    SetDataType(static_cast<uint32_t>(Token->DataType));
    SetSubType(Token->SubType);
    SetScale(static_cast<uint32_t>(Token->Scale));
    SetCollation(static_cast<uint32_t>(Token->Collation));
    NullValue.reset(Evaluator->CreateTokenValue(Token));
    QueryManager = std::make_unique<TBVXQueryManager>(Evaluator, Token);
    QueryManager->RequestSensitive = true;
}

TBVXQueryManagerValue::~TBVXQueryManagerValue() = default;

void TBVXQueryManagerValue::Prepare() {
    if (Prepared) return;
    QueryManager->Prepare();
    Prepared = true;
}

void TBVXQueryManagerValue::Evaluate() {
    Prepare();
    bool executed = false;
    std::unique_ptr<TBVXLocalCursor> none;
    QueryManager->ExecuteQuery(false, Token->Name, false, executed, none, true, true);
}

TBVXValue* TBVXQueryManagerValue::GetReferencedValue() {
    return NullValue.get();
}

// ---------------------------------------------------------------------------
// TBVXQueryValue

TBVXQueryValue::TBVXQueryValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXQueryManagerValue(AEvaluator, AToken) {}

TBVXQueryValue::~TBVXQueryValue() {
    // The cursor goes before its query manager's result.
    LookupValues.reset();
    MappedColumns.reset();
    Row.reset();
    Cursor.reset();
}

void TBVXQueryValue::Evaluate() {
    Prepare();
    bool executed = false;
    if (!Cursor) {
        QueryManager->ExecuteQuery(true, Token->Name, false, executed, Cursor, true, true);
        if (Cursor) Row = Cursor->CreateRow();
    } else {
        QueryManager->ExecuteQuery(false, Token->Name, false, executed, Cursor, true, true);
    }
    if (Cursor && Row) Cursor->GetCurrentRow(*Row, false);
}

TBVXValue* TBVXQueryValue::GetFirstColumnValue() {
    if (!Cursor || !Row || Cursor->CursorColumns->Count == 0) return NullValue.get();
    TBVXColumn* column = Cursor->CursorColumns->GetItem(0)->GetSourceColumn();
    return Row->RowValues->RowValue(column->Position);
}

TBVXValue* TBVXQueryValue::GetReferencedValue() {
    return GetFirstColumnValue();
}

bool TBVXQueryValue::Contains(TBVXValue& Left, int32_t PartialLength, bool IgnoreCase) {
    if (!Cursor) Evaluate();
    if (!Cursor) return false;
    if (!MappedColumns) {
        auto columns = std::make_unique<TBVXMappedCursorColumns>(Cursor.get());
        // The visible select items are the result cursor's columns, in order.
        for (int32_t i = 0; i < Cursor->CursorColumns->Count; ++i)
            columns->Add(Cursor->CursorColumns->GetItem(i));
        LookupValues = std::make_unique<TBVXContainedCursorColumnValues>(columns.get());
        MappedColumns = std::move(columns);
    }
    if (LookupValues->Count() == 0) return false;
    // A row value's members go to the columns position by position.
    auto* row = dynamic_cast<TBVXRowValueValue*>(&Left);
    if (row) {
        for (int32_t i = 0; i < LookupValues->Count() && i < row->Token->Count; ++i)
            if (TBVXValue* member = row->ItemValue(i))
                LookupValues->Values[static_cast<size_t>(i)]->Assign(*member);
    } else {
        LookupValues->Values[0]->Assign(Left);
    }
    return Cursor->LocateRow(*MappedColumns, *LookupValues, PartialLength, IgnoreCase);
}

bool TBVXQueryValue::HasRows() {
    if (!Cursor) Evaluate();
    return Cursor && Cursor->GetRowCount() > 0;
}

}  // namespace dbengine
