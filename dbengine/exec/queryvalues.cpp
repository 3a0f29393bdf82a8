// The values that carry a query inside an expression: a set operand's query,
// and the scalar, row, IN and EXISTS sub-query with its kept result cursor.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/tablemanager.h"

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
// Answers kept per outer value
//
// A scalar or EXISTS sub-query whose answer depends on nothing but the
// tables it reads and the outer columns it names gives the same answer for
// the same outer values as long as those tables stay as they are. While a
// query generates its result table, its statement's reads hold every table
// its sub-queries read (no other session or process commits meanwhile), so
// the sub-query keeps its answers under the exact images of its outer
// values for that generation; a change count of its tables that moves (a
// write of this session) drops them. Outer values are told apart by kind
// and exact datum: values of different kinds that compare equal are kept
// apart, and so are texts that differ in case or trailing blanks.

namespace {

std::atomic<uint64_t> GenerationNumbers{0};

// Kept answers at most per generation: past them, the query runs.
constexpr size_t kMaxAnswers = 4096;

// Built-in functions whose result depends on their arguments alone.
bool IsPlainFunction(uint8_t Code) {
    using F = SQLFunctionCode;
    switch (static_cast<F>(Code)) {
        case F::fcAbs:
        case F::fcAcos:
        case F::fcAsin:
        case F::fcAtan:
        case F::fcAtan2:
        case F::fcCaseConditions:
        case F::fcCaseResults:
        case F::fcCast:
        case F::fcCeiling:
        case F::fcCoalesce:
        case F::fcConcat:
        case F::fcCos:
        case F::fcCot:
        case F::fcDegrees:
        case F::fcExists:
        case F::fcExp:
        case F::fcExtractDay:
        case F::fcExtractDayOfWeek:
        case F::fcExtractDayOfYear:
        case F::fcExtractHour:
        case F::fcExtractMinute:
        case F::fcExtractMonth:
        case F::fcExtractMSecond:
        case F::fcExtractSecond:
        case F::fcExtractWeek:
        case F::fcExtractYear:
        case F::fcFloor:
        case F::fcCase:
        case F::fcIfNull:
        case F::fcIf:
        case F::fcLeft:
        case F::fcLength:
        case F::fcLn:
        case F::fcLog10:
        case F::fcLower:
        case F::fcNullIf:
        case F::fcOccurs:
        case F::fcPi:
        case F::fcPosition:
        case F::fcPower:
        case F::fcQuotedStr:
        case F::fcRadians:
        case F::fcRepeat:
        case F::fcReplace:
        case F::fcRight:
        case F::fcRound:
        case F::fcSign:
        case F::fcSin:
        case F::fcSqrt:
        case F::fcSubstring:
        case F::fcTan:
        case F::fcAllTrim:
        case F::fcLTrim:
        case F::fcRTrim:
        case F::fcTruncate:
        case F::fcUpper:
            return true;
        default:
            return false;
    }
}

// Walks a sub-query's tree: false when a token may read anything but its
// operands, the tables it names and the statement's parameters (routines,
// variables, aggregates, the clock, cursor state, derived tables, views).
// Collects the table references the tree declares and its column references.
bool CollectPlainTree(TBVXExprToken* Node, std::unordered_set<const TBVXExprToken*>& Tables,
                      std::vector<TBVXExprToken*>& Columns) {
    if (!Node) return true;
    using K = TokenKind;
    switch (Node->Kind) {
        case K::tkBinaryOperator:
        case K::tkUnaryOperator:
        case K::tkExtendedOperator:
        case K::tkClause:
        case K::tkConstant:
        case K::tkJoin:
        case K::tkQuery:
        case K::tkSelectItem:
        case K::tkRowValue:
        case K::tkCollation:
        case K::tkDataType:
        case K::tkDynamicParameterReference:
            break;
        case K::tkColumnReference:
        case K::tkOtherTableColumnReference:
            Columns.push_back(Node);
            break;
        case K::tkFunctionCall:
            if (!IsPlainFunction(Node->Code)) return false;
            break;
        case K::tkTableReference: {
            if (Node->Code == CodeByte(ClauseCode::ccDerivedTable)) return false;
            // A base table opened directly: a view's query is not this tree's.
            TBVXCursorValue* value = AsCursorValue(Node->Value.get());
            auto* cursor = value ? dynamic_cast<TBVXLocalCursor*>(value->Cursor.get()) : nullptr;
            if (!cursor || !dynamic_cast<TBVXTableManager*>(cursor->Manager) ||
                cursor->QueryManager || !cursor->ViewManagers.empty())
                return false;
            Tables.insert(Node);
            break;
        }
        default:
            return false;
    }
    if (!CollectPlainTree(Node->Left, Tables, Columns) ||
        !CollectPlainTree(Node->Right, Tables, Columns))
        return false;
    for (int32_t i = 0; i < Node->Count; ++i)
        if (!CollectPlainTree(Node->Items[static_cast<size_t>(i)], Tables, Columns)) return false;
    return true;
}

void PutBytes(std::string& Key, const void* Data, size_t Size) {
    Key.append(static_cast<const char*>(Data), Size);
}

template <class T>
void PutDatum(std::string& Key, T Datum) {
    PutBytes(Key, &Datum, sizeof Datum);
}

// Appends Value's kind and exact datum to Key; false for a large object.
bool PutValue(std::string& Key, TBVXValue& Value) {
    PutDatum(Key, Value.DataType);
    PutDatum(Key, Value.SubType);
    PutDatum(Key, Value.Scale);
    const bool null = Value.IsNull();
    Key.push_back(null ? '\0' : '\1');
    if (null) return true;
    switch (Value.DataType) {
        case DATATYPE_CHAR: {
            int32_t length = 0;
            const char* text = Value.GetStringBuffer(length);
            PutDatum(Key, length);
            PutBytes(Key, text, static_cast<size_t>(length));
            return true;
        }
        case DATATYPE_BYTE: {
            int32_t length = 0;
            const uint8_t* bytes = Value.GetBytesBuffer(length);
            PutDatum(Key, length);
            PutBytes(Key, bytes, static_cast<size_t>(length));
            return true;
        }
        case DATATYPE_BOOLEAN:
            PutDatum(Key, Value.GetBoolean());
            return true;
        case DATATYPE_SMALLINT:
            PutDatum(Key, Value.GetSmallInt());
            return true;
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH:
            PutDatum(Key, Value.GetInteger());
            return true;
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
            PutDatum(Key, Value.GetBigInt());
            return true;
        case DATATYPE_DECIMAL:
            PutDatum(Key, Value.GetDecimal());
            return true;
        case DATATYPE_FLOAT:
            PutDatum(Key, Value.GetFloat());
            return true;
        default:
            return false;
    }
}

}  // namespace

TBVXGenerationMark::TBVXGenerationMark(TBVXEvaluatorContext& AContext)
    : Context(AContext), Former(AContext.GenerationSerial) {
    Context.GenerationSerial = ++GenerationNumbers;
}

// The answers of one sub-query for one generation.
class TBVXSubqueryAnswers {
  public:
    struct TAnswer {
        bool Rows = false;
        std::unique_ptr<TBVXContainedValue> First;  // scalar use: the first column
    };
    bool Scalar = true;                 // else EXISTS: whether rows came
    std::vector<TBVXExprToken*> Outer;  // the outer columns named
    uint64_t Generation = 0;
    int32_t ChangeCount = 0;
    std::unordered_map<std::string, TAnswer> Kept;
    std::string Key;  // the current evaluation's outer values

    // Key := the outer columns' kinds and values, each read from the current
    // row of its table's cursor (under Context, with no row of its own);
    // false when one cannot be read here (the query then runs and reports
    // what it meets).
    bool MakeKey(TBVXLocalExprEvaluator& Evaluator, TBVXEvaluatorContext& Context) {
        Key.clear();
        TBVXContextSwap swap(Evaluator, &Context);
        struct TRowBack {
            TBVXEvaluatorContext& Context;
            TBVXRowValues* Former;
            ~TRowBack() { Context.CurrentRow = Former; }
        } back{Context, Context.CurrentRow};
        Context.CurrentRow = nullptr;
        try {
            for (TBVXExprToken* column : Outer) {
                if (!column->Value) Evaluator.PrepareTokenValue(column);
                TBVXValue* value = column->Value.get();
                if (auto* reference = dynamic_cast<TBVXReferenceValue*>(value))
                    value = reference->GetReferencedValue();
                if (!value || !PutValue(Key, *value)) return false;
            }
        } catch (...) {
            return false;
        }
        return true;
    }
    // Starts over for another generation or after the tables changed.
    void Follow(uint64_t AGeneration, int32_t AChangeCount) {
        if (Generation == AGeneration && ChangeCount == AChangeCount) return;
        Kept.clear();
        Generation = AGeneration;
        ChangeCount = AChangeCount;
    }
};

namespace {

// The kept answers of Value's query, or nullptr when it cannot keep them.
std::unique_ptr<TBVXSubqueryAnswers> AnswersFor(TBVXQueryValue& Value) {
    TBVXExprToken* token = Value.Token;
    if (token->Code != BVX_QUERY_CORRELATED && token->Code != BVX_QUERY_SUBQUERY) return nullptr;
    const TBVXExprToken* parent = token->Parent;
    if (!parent || parent->Kind == TokenKind::tkQuery ||
        parent->Kind == TokenKind::tkTableReference)
        return nullptr;
    if (parent->Code == CodeByte(OperatorCode::opIn) ||
        parent->Code == CodeByte(OperatorCode::opNotIn))
        return nullptr;  // IN looks the left value up in the result cursor
    if (ItemAt(token, kQueryRightOperand) || ItemAt(token, kQueryInto)) return nullptr;
    std::unordered_set<const TBVXExprToken*> tables;
    std::vector<TBVXExprToken*> columns;
    if (!CollectPlainTree(token, tables, columns)) return nullptr;
    auto answers = std::make_unique<TBVXSubqueryAnswers>();
    answers->Scalar = parent->Code != CodeByte(SQLFunctionCode::fcExists);
    for (TBVXExprToken* column : columns) {
        TBVXExprToken* table = column->Reference;
        if (!table || table->Kind != TokenKind::tkTableReference) return nullptr;
        if (tables.count(table) != 0) continue;
        if (std::find(answers->Outer.begin(), answers->Outer.end(), column) == answers->Outer.end())
            answers->Outer.push_back(column);
    }
    return answers;
}

}  // namespace

std::atomic<bool> TBVXQueryValue::KeepAnswers{true};
std::atomic<int64_t> TBVXQueryValue::AnswersServed{0};

// ---------------------------------------------------------------------------
// TBVXQueryValue

TBVXQueryValue::TBVXQueryValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXQueryManagerValue(AEvaluator, AToken) {}

TBVXQueryValue::~TBVXQueryValue() {
    Answers.reset();
    // The cursor goes before its query manager's result.
    LookupValues.reset();
    MappedColumns.reset();
    Row.reset();
    Cursor.reset();
}

void TBVXQueryValue::Evaluate() {
    Prepare();
    AnswerServed = false;
    if (!AnswersChecked) {
        AnswersChecked = true;
        if (KeepAnswers) Answers = AnswersFor(*this);
    }
    const uint64_t generation =
        Answers && KeepAnswers ? Evaluator->GetContext().GenerationSerial : 0;
    const bool keyed = generation != 0 && Answers->MakeKey(*Evaluator, *QueryManager->Context);
    if (keyed) {
        Answers->Follow(generation, QueryManager->SumSourceChangeCounts());
        const auto kept = Answers->Kept.find(Answers->Key);
        if (kept != Answers->Kept.end() && Cursor && Row) {
            TBVXValue* first = GetFirstColumnValue();
            if (kept->second.First && first != NullValue.get()) first->Assign(*kept->second.First);
            AnswerServed = true;
            ServedRows = kept->second.Rows;
            AnswersServed.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    bool executed = false;
    if (!Cursor) {
        QueryManager->ExecuteQuery(true, Token->Name, false, executed, Cursor, true, true);
        if (Cursor) Row = Cursor->CreateRow();
    } else {
        QueryManager->ExecuteQuery(false, Token->Name, false, executed, Cursor, true, true);
    }
    if (Cursor && Row) Cursor->GetCurrentRow(*Row, false);
    if (keyed && Cursor && Row) KeepAnswer();
}

void TBVXQueryValue::KeepAnswer() {
    // The run itself may have read the tables' new state.
    Answers->Follow(Answers->Generation, QueryManager->SumSourceChangeCounts());
    if (Answers->Kept.size() >= kMaxAnswers) return;
    TBVXSubqueryAnswers::TAnswer answer;
    answer.Rows = Cursor->GetRowCount() > 0;
    if (Answers->Scalar) {
        TBVXValue& first = *GetFirstColumnValue();
        if (first.DataType == DATATYPE_LOB) {
            Answers.reset();  // a large object is read where it lies
            return;
        }
        answer.First = std::make_unique<TBVXContainedValue>();
        answer.First->SetDataType(first.DataType);
        answer.First->SetSubType(first.SubType);
        answer.First->SetLength(first.GetLength());
        answer.First->SetScale(first.Scale);
        answer.First->SetCollation(first.Collation);
        answer.First->Assign(first);
    }
    Answers->Kept.emplace(Answers->Key, std::move(answer));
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
    if (AnswerServed) return ServedRows;
    if (!Cursor) Evaluate();
    return Cursor && Cursor->GetRowCount() > 0;
}

}  // namespace dbengine
