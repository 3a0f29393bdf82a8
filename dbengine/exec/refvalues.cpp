// Reference values: what each reference forwards to, array elements and
// assignment, row values item by item, and the distinct sets of aggregates.
#include "dbengine/exec/refvalues.h"

#include <algorithm>
#include <string>

#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/vocabulary.h"
#include "platform/system/object.h"

namespace dbengine {

namespace {

// The reason of a reference that has nothing to refer to.
constexpr const char* kNotAvailable = "The value is not available";
// The distinct set of an aggregate grows by this many copies at a time.
constexpr int32_t kDistinctGrowth = 256;

// Being noreturn, this lets callers go straight on after a failed check: the code below a call may
// use the pointer that was tested, and a function that must return a value may end with the call.
[[noreturn]] void RaiseReferenceError(const std::string& KindWord, const std::string& Name,
                                      const std::string& Reason) {
    RaiseError(TBVXErrorMessage::ValueError, {KindWord, Name, Reason});
}

// The kind word an error of a reference of Kind names its object with.
const char* KindWordOf(TokenKind Kind) {
    // A reference and its declaration share one word, so a message reads the same whichever token
    // is passed. Kinds without a case of their own fall to "column".
    switch (Kind) {
        case TokenKind::tkArrayReference:
        case TokenKind::tkArrayElementReference:
        case TokenKind::tkArray:
            return "array";
        case TokenKind::tkVariableReference:
        case TokenKind::tkVariable:
            return "variable";
        case TokenKind::tkParameterReference:
        case TokenKind::tkDynamicParameterReference:
        case TokenKind::tkParameter:
        case TokenKind::tkDynamicParameter:
            return "parameter";
        case TokenKind::tkCursorReference:
            return "cursor";
        case TokenKind::tkStatementReference:
            return "statement";
        case TokenKind::tkRowVariable:
            return "row";
        default:
            return "column";
    }
}

// Type, subtype, length, scale and collation of a declaration token, applied
// in that order so that the data type rules normalise them.
void ApplyDeclaredType(TBVXValue& Value, const TBVXExprToken& Declaration) {
    Value.SetDataType(static_cast<uint32_t>(Declaration.DataType));
    Value.SetSubType(Declaration.SubType);
    Value.SetLength(Declaration.Length);
    Value.SetScale(static_cast<uint32_t>(Declaration.Scale));
    Value.SetCollation(static_cast<uint32_t>(Declaration.Collation));
}

// Without a declaration the parameter keeps the name, direction and type it was constructed with.
void InitParam(TBVXParamValue& Param, TBVXExprToken* Declaration) {
    if (!Declaration) return;
    Param.Name = Declaration->Name;
    Param.Direction = ParamDirectionOf(*Declaration);
    ApplyDeclaredType(Param, *Declaration);
}

// The operation word of a row reference error by the context's operation.
const char* OperationWord(uint8_t Operation) {
    // Any operation other than these three is reported as "All".
    switch (Operation) {
        case BVX_OPERATION_INSERT:
            return "INSERT";
        case BVX_OPERATION_UPDATE:
            return "UPDATE";
        case BVX_OPERATION_DELETE:
            return "DELETE";
        default:
            return "All";
    }
}

// The value at Index of a row or list; nullptr outside it.
TBVXValue* ValueAt(TBVXValues* List, int32_t Index) {
    // A null list and an index outside it both give nullptr, which the callers here turn into a
    // "not available" error instead of reading past the row.
    if (!List || Index < 0 || Index >= List->Count()) return nullptr;
    return List->Values[static_cast<size_t>(Index)];
}

}  // namespace

int32_t ParamDirectionOf(const TBVXExprToken& Declaration) {
    // The name is tested before the clause code, so a declaration named Result is the result
    // parameter even when its code is ccOut or ccInOut.
    if (SameTextCI(Declaration.Name, "Result")) return PARAM_DIRECTION_RESULT;
    switch (static_cast<ClauseCode>(Declaration.Code)) {
        case ClauseCode::ccOut:
            return PARAM_DIRECTION_OUTPUT;
        case ClauseCode::ccInOut:
            return PARAM_DIRECTION_INPUT_OUTPUT;
        default:
            return PARAM_DIRECTION_INPUT;
    }
}

// ---------------------------------------------------------------------------
// Parameters

TBVXRoutineParamValue::TBVXRoutineParamValue(TBVXExprToken* ADeclaration)
    : Declaration(ADeclaration) {
    InitParam(*this, ADeclaration);
}

TBVXDynamicParamValue::TBVXDynamicParamValue(TBVXExprToken* ADeclaration)
    : Declaration(ADeclaration) {
    InitParam(*this, ADeclaration);
}

// ---------------------------------------------------------------------------
// TBVXTokenReferenceValue

TBVXTokenReferenceValue::TBVXTokenReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                 TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {}

void TBVXTokenReferenceValue::RaiseNotAvailable() {
    // Callers use the pointer they have just tested right after this call, so it must not return.
    RaiseReferenceError(KindWordOf(Token->Kind), Token->Name, kNotAvailable);
}

void TBVXTokenReferenceValue::RaiseTruncationError(const std::string& Text, bool IsSourceValue) {
    // Forwarding lets the referenced object word the error: a truncation reached through a
    // variable reference names the declared variable. If nothing can be referenced,
    // GetReferencedValue raises its own error first.
    GetReferencedValue()->RaiseTruncationError(Text, IsSourceValue);
    TBVXValue::RaiseTruncationError(Text, IsSourceValue);  // a referenced value always raises
}

void TBVXTokenReferenceValue::RaiseRangeError(const std::string& Text, bool IsSourceValue) {
    GetReferencedValue()->RaiseRangeError(Text, IsSourceValue);
    TBVXValue::RaiseRangeError(Text, IsSourceValue);  // a referenced value always raises
}

void TBVXTokenReferenceValue::RaiseConversionError(const std::string& Text, bool IsSourceValue) {
    GetReferencedValue()->RaiseConversionError(Text, IsSourceValue);
    TBVXValue::RaiseConversionError(Text, IsSourceValue);  // a referenced value always raises
}

TBVXValue* TBVXTokenReferenceValue::DeclarationValue() {
    // The value belongs to the declaration token and is prepared on first use. References to the
    // same declaration therefore reach one shared value, and a write through one reference is seen
    // through the others.
    TBVXExprToken* declaration = Token->Reference;
    if (!declaration) RaiseNotAvailable();
    if (!declaration->Value) Evaluator->PrepareTokenValue(declaration);
    return declaration->Value.get();
}

void TBVXTokenReferenceValue::CopyTypeFrom(const TBVXValue& Source) {
    // The fields are set directly, without the setters ApplyDeclaredType goes through, because the
    // source's type has already been settled. Collation is the exception: it comes from the
    // reference's own token, not from the source.
    DataType = Source.DataType;
    SubType = Source.SubType;
    Scale = Source.Scale;
    Collation = static_cast<uint32_t>(Token->Collation);
}

void TBVXTokenReferenceValue::CopyDeclarationType() {
    // The type copy sets the collation from the reference's token, so the declaration's collation
    // has to be stored after it, or it would be overwritten.
    if (!Token->Reference) return;
    CopyTypeFrom(*Token->Reference);
    Collation = static_cast<uint32_t>(Token->Reference->Collation);
}

void TBVXTokenReferenceValue::CopyTypeFrom(const TBVXExprToken& Source) {
    DataType = static_cast<uint32_t>(Source.DataType);
    SubType = Source.SubType;
    Scale = static_cast<uint32_t>(Source.Scale);
    Collation = static_cast<uint32_t>(Token->Collation);
}

TBVXRoutineParamReferenceValue::TBVXRoutineParamReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                               TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    // The type is read from the parameter's value and not from its token, so the declaration is
    // prepared here. A reference without a declaration fails already at construction.
    CopyTypeFrom(*DeclarationValue());
}

TBVXValue* TBVXRoutineParamReferenceValue::GetReferencedValue() {
    return DeclarationValue();
}

TBVXDynamicParamReferenceValue::TBVXDynamicParamReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                               TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    RefreshType();
}

TBVXValue* TBVXDynamicParamReferenceValue::GetReferencedValue() {
    return DeclarationValue();
}

void TBVXDynamicParamReferenceValue::RefreshType() {
    // Reads the type the parameter's value has now, so a call after that value was given another
    // type brings the reference into line with it.
    CopyTypeFrom(*DeclarationValue());
}

int32_t TBVXDynamicParamReferenceValue::GetDirection() {
    // A declaration whose value is not a parameter value is treated as input.
    auto* param = dynamic_cast<TBVXParamValue*>(DeclarationValue());
    return param ? param->Direction : PARAM_DIRECTION_INPUT;
}

// ---------------------------------------------------------------------------
// Variables

TBVXVariableValue::TBVXVariableValue(TBVXExprToken* ADeclaration)
    : TBVXContainedValue(true), Declaration(ADeclaration) {
    if (ADeclaration) ApplyDeclaredType(*this, *ADeclaration);
}

bool TBVXVariableValue::EnforcesLength() {
    return true;
}

// A truncation is always this variable's declared length at work, so it
// names the variable; range and conversion errors of an incoming value take
// the generic wording when the caller asks for it.
void TBVXVariableValue::RaiseTruncationError(const std::string&, bool) {
    RaiseReferenceError("variable", Declaration ? Declaration->Name : std::string(),
                        "The value would result in truncation");
}

void TBVXVariableValue::RaiseRangeError(const std::string& Text, bool IsSourceValue) {
    // IsSourceValue picks the wording: true goes to the base class for the generic message, false
    // names this variable and gives the range reason.
    if (IsSourceValue) TBVXValue::RaiseRangeError(Text, true);
    RaiseReferenceError("variable", Declaration ? Declaration->Name : std::string(),
                        RangeErrorReason());
}

void TBVXVariableValue::RaiseConversionError(const std::string& Text, bool IsSourceValue) {
    if (IsSourceValue) TBVXValue::RaiseConversionError(Text, true);
    RaiseReferenceError("variable", Declaration ? Declaration->Name : std::string(),
                        "A conversion error occurred");
}

TBVXVariableReferenceValue::TBVXVariableReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                       TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    // Unlike the parameter references, this takes the type from the declaration token and does not
    // prepare its value. A missing declaration is no error here; it raises when the value is first
    // read.
    if (AToken->Reference) CopyTypeFrom(*AToken->Reference);
}

TBVXValue* TBVXVariableReferenceValue::GetReferencedValue() {
    return DeclarationValue();
}

// ---------------------------------------------------------------------------
// Arrays

TBVXArrayValues::TBVXArrayValues(TBVXExprToken* ADeclaration) : Declaration(ADeclaration) {}

TBVXValue* TBVXArrayValues::CreateValue(int32_t) {
    // The index plays no part: an element is a variable built from the array's own declaration, so
    // it has the declared element type and its errors carry the array's name. GetElement stores
    // the new object in the list.
    return new TBVXVariableValue(Declaration);
}

void TBVXArrayValues::Resize(int32_t NewSize) {
    // A negative size counts as 0. When shrinking, the elements are released while the count still
    // covers them: going from 5 to 3 calls ReleaseRange(3, 5) and sets the count to 3 afterwards.
    NewSize = std::max(NewSize, 0);
    if (NewSize < FCount) ReleaseRange(NewSize, FCount);
    SetCount(NewSize);
}

TBVXArrayValuesValue::TBVXArrayValuesValue(TBVXExprToken* ADeclaration, int32_t ASize)
    : TBVXContainedValue(true),
      Declaration(ADeclaration),
      Elements(std::make_unique<TBVXArrayValues>(ADeclaration)) {
    if (ADeclaration) ApplyDeclaredType(*this, *ADeclaration);
    // Size is just the upper bound for indexes; no element is created here.
    Size = std::max(ASize, 0);
}

bool TBVXArrayValuesValue::EnforcesLength() {
    return true;
}

const std::string& TBVXArrayValuesValue::GetName() const {
    // The static empty string gives the returned reference something that outlives the call when
    // there is no declaration.
    static const std::string kNone;
    return Declaration ? Declaration->Name : kNone;
}

TBVXVariableValue* TBVXArrayValuesValue::GetElement(int32_t Index) {
    // Indexes run from 1 to Size, so 0 raises as well. The list itself counts from 0, hence the
    // Index - 1 below.
    if (Index < 1 || Index > Size)
        RaiseReferenceError(
            "array", GetName(),
            FormatText("The value %s is out of the range of permissible index values",
                       {std::to_string(Index)}));
    // The list grows to the highest index used, never to the declared size
    // at once: a large ARRAY [n] costs nothing until its elements are used.
    if (Index > Elements->Count()) Elements->Resize(Index);
    // The slot is a reference into the list, so it must be taken after Resize, which may move the
    // storage. Using index 5 first creates that element alone and leaves slots 1 to 4 empty. The
    // cast below holds because CreateValue builds variable values.
    TBVXValue*& slot = Elements->Values[static_cast<size_t>(Index - 1)];
    if (!slot) slot = Elements->CreateValue(Index - 1);
    return static_cast<TBVXVariableValue*>(slot);
}

int32_t TBVXArrayValuesValue::GetCardinality() const {
    // The cardinality is the highest index whose element exists, whether or not that element is
    // NULL. GetElement creates what it returns, so merely reading element 7 makes the result at
    // least 7.
    for (int32_t i = Elements->Count(); i >= 1; --i)
        if (Elements->Values[static_cast<size_t>(i - 1)]) return i;
    return 0;
}

void TBVXArrayValuesValue::Assign(TBVXValue& Source) {
    // The source can be an array, a reference that leads to one, or a single value, and the three
    // are told apart here before anything is changed.
    TBVXArrayValuesValue* other = dynamic_cast<TBVXArrayValuesValue*>(&Source);
    if (!other)
        if (auto* reference = dynamic_cast<TBVXArrayValuesReferenceValue*>(&Source))
            other = reference->GetArray();
    // An array assigned to itself, also by way of a reference, is left as it is.
    if (other == this) return;
    if (other) {
        // The size must be taken over before the copy, since GetElement checks indexes against it:
        // with an old size of 2, copying a fifth element would raise.
        Size = other->Size;
        if (Elements->Count() > Size) Elements->Resize(Size);
        for (int32_t i = 1; i <= other->Elements->Count(); ++i)
            if (TBVXValue* element = other->Elements->Values[static_cast<size_t>(i - 1)])
                GetElement(i)->Assign(*element);
        return;
    }
    // A single value goes to all the elements from 1 to Size. This creates each of them, so the
    // saving for unused elements is gone after such an assignment.
    for (int32_t i = 1; i <= Size; ++i) GetElement(i)->Assign(Source);
}

TBVXArrayValuesReferenceValue::TBVXArrayValuesReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                             TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    if (AToken->Reference) CopyTypeFrom(*AToken->Reference);
}

TBVXValue* TBVXArrayValuesReferenceValue::GetReferencedValue() {
    return GetArray();
}

TBVXArrayValuesValue* TBVXArrayValuesReferenceValue::GetArray() {
    // The cast gives null for a missing value as well as for one that is not an array, and both
    // raise.
    auto* array = dynamic_cast<TBVXArrayValuesValue*>(DeclarationValue());
    if (!array) RaiseNotAvailable();
    return array;
}

void TBVXArrayValuesReferenceValue::Assign(TBVXValue& Source) {
    // The source is passed on unresolved; the array's own Assign recognises a reference to another
    // array.
    GetArray()->Assign(Source);
}

TBVXArrayElementReferenceValue::TBVXArrayElementReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                               TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    // The subscript is a clause holding the index expression, or the
    // expression itself.
    TBVXExprToken* subscript = ItemAt(AToken, kReferenceSubscript);
    IndexExpression = subscript && subscript->Kind == TokenKind::tkClause
                          ? ItemAt(subscript, kClauseContent)
                          : subscript;
    if (AToken->Reference) CopyTypeFrom(*AToken->Reference);
}

TBVXValue* TBVXArrayElementReferenceValue::GetReferencedValue() {
    auto* array = dynamic_cast<TBVXArrayValuesValue*>(DeclarationValue());
    if (!array || !IndexExpression) RaiseNotAvailable();
    // The index expression is evaluated again at each access, so an element reference inside a
    // loop follows its index variable.
    Evaluator->Evaluate(IndexExpression);
    TBVXValue& index = *IndexExpression->Value;
    // NULL is refused here, before the conversion to an integer; the range check is left to
    // GetElement.
    if (index.IsNull())
        RaiseReferenceError(
            "array", array->GetName(),
            FormatText("The value %s is out of the range of permissible index values", {"NULL"}));
    return array->GetElement(index.GetAsInteger());
}

// ---------------------------------------------------------------------------
// Cursors, statements, row variables

TBVXCursorReferenceValue::TBVXCursorReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                   TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    CopyDeclarationType();
}

TBVXValue* TBVXCursorReferenceValue::GetReferencedValue() {
    return DeclarationValue();
}

TBVXStatementReferenceValue::TBVXStatementReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                         TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    CopyDeclarationType();
}

TBVXValue* TBVXStatementReferenceValue::GetReferencedValue() {
    return DeclarationValue();
}

TBVXRowVariableValue::TBVXRowVariableValue(TBVXExprToken* AToken) : Token(AToken) {}

TBVXValue* TBVXRowVariableValue::GetReferencedValue() {
    // A row variable has no value as a whole. Its columns are read one by one through the Row
    // pointer, in TBVXColumnReferenceValue.
    RaiseReferenceError("row", Token ? Token->Name : std::string(), kNotAvailable);
}

void SetRowVariable(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* RowToken,
                    TBVXRowValues* Row) {
    if (!RowToken) return;
    if (!RowToken->Value) Evaluator.PrepareTokenValue(RowToken);
    auto* value = dynamic_cast<TBVXRowVariableValue*>(RowToken->Value.get());
    if (!value) throw platform::Exception("The token " + RowToken->Name + " is not a row variable");
    // The pointer alone is stored, so the row must stay alive while its columns may be read.
    // Setting nullptr makes later column references raise an error.
    value->Row = Row;
}

// ---------------------------------------------------------------------------
// Row values

TBVXRowValueValue::TBVXRowValueValue(TBVXExprToken* AToken) : Token(AToken) {}

TBVXValue* TBVXRowValueValue::ItemValue(int32_t Index) const {
    // nullptr means either that there is no such item or that the item's value has not been
    // prepared; callers must test for it.
    TBVXExprToken* item = ItemAt(Token, Index);
    return item ? item->Value.get() : nullptr;
}

void TBVXRowValueValue::Assign(TBVXValue& Source) {
    auto* other = dynamic_cast<TBVXRowValueValue*>(&Source);
    // A source that is not a row value goes to the plain value assignment and leaves the items
    // alone; assigning a row to itself does nothing.
    if (!other || other == this) {
        if (!other) TBVXContainedValue::Assign(Source);
        return;
    }
    // Items are paired by position up to the shorter row: assigning a row of two to a row of three
    // sets the first two items.
    const int32_t n = std::min(Token->Count, other->Token->Count);
    for (int32_t i = 0; i < n; ++i) {
        TBVXValue* target = ItemValue(i);
        TBVXValue* source = other->ItemValue(i);
        if (target && source) target->Assign(*source);
    }
    // The null flag is that of the source row itself; it is not worked out from the items.
    SetNullFlag(Source.IsNull());
}

int32_t TBVXRowValueValue::Compare(TBVXValue& Other, int32_t PartialLength, bool IgnoreCase,
                                   uint32_t) {
    auto* other = dynamic_cast<TBVXRowValueValue*>(&Other);
    // Here and for a missing item, -1 stands for "not equal" and says nothing about order.
    if (!other || !Token || Token->Count == 0) return -1;
    const int32_t n = std::min(Token->Count, other->Token->Count);
    for (int32_t i = 0; i < n; ++i) {
        TBVXValue* left = ItemValue(i);
        TBVXValue* right = other->ItemValue(i);
        if (!left || !right) return -1;
        // The first pair that differs decides: for (1, 5) against (1, 7) the first pair gives 0
        // and the second gives the result. Each pair uses the left item's collation; the collation
        // argument of this method is ignored.
        const int32_t result = left->Compare(*right, PartialLength, IgnoreCase, left->Collation);
        if (result != 0) return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Columns and the grouped row

TBVXColumnReferenceValue::TBVXColumnReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                   TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    // The reference's own token supplies the type, because its Reference is the table or row it
    // belongs to and not a column declaration.
    CopyTypeFrom(*AToken);
}

TBVXValue* TBVXColumnReferenceValue::GetReferencedValue() {
    TBVXEvaluatorContext& context = Evaluator->GetContext();
    TBVXValue* found = nullptr;
    // Three sources are tried in order: the row variable, the context's current row, then the row
    // of the table's cursor. While a current row is set, a plain column reference reads from it
    // and does not reach the cursor; other column kinds go on to the table.
    if (Token->Kind == TokenKind::tkRowColumnReference) {
        TBVXExprToken* rowToken = Token->Reference;
        auto* row = rowToken ? dynamic_cast<TBVXRowVariableValue*>(rowToken->Value.get()) : nullptr;
        // An unset row means the variable has no row in the running operation, so the message
        // names that operation instead of the general reason.
        if (!row || !row->Row)
            RaiseReferenceError("row", rowToken ? rowToken->Name : Token->QualifierName,
                                FormatText("The row value cannot be referenced in an %s operation",
                                           {OperationWord(context.Operation)}));
        found = ValueAt(row->Row, Token->Index);
    } else if (Token->Kind == TokenKind::tkColumnReference && context.CurrentRow) {
        found = ValueAt(context.CurrentRow, Token->Index);
    } else if (TBVXExprToken* table = Token->Reference;
               table && table->Kind == TokenKind::tkTableReference) {
        // The current row of the cursor the table reference opened.
        TBVXCursorValue* cursor = AsCursorValue(table->Value.get());
        if (cursor && cursor->Row) found = ValueAt(cursor->Row->RowValues.get(), Token->Index);
    }
    if (!found) RaiseNotAvailable();
    return found;
}

TBVXSelectColumnReferenceValue::TBVXSelectColumnReferenceValue(TBVXLocalExprEvaluator* AEvaluator,
                                                               TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    CopyTypeFrom(AToken->Reference ? *AToken->Reference : *AToken);
}

TBVXValue* TBVXSelectColumnReferenceValue::GetReferencedValue() {
    TBVXExprToken* column = Token->Reference;
    // Slot 0 of the aggregate row holds the group id, as UseGroupSet reads it, so columns are
    // shifted by one: the column with index 2 is in slot 3.
    TBVXValue* found =
        column ? ValueAt(Evaluator->GetContext().CurrentAggregateRow, column->Index + 1) : nullptr;
    if (!found) RaiseNotAvailable();
    return found;
}

TBVXAggregateFunctionReferenceValue::TBVXAggregateFunctionReferenceValue(
    TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : TBVXTokenReferenceValue(AEvaluator, AToken) {
    CopyTypeFrom(*AToken);
}

TBVXAggregateFunctionReferenceValue::~TBVXAggregateFunctionReferenceValue() {
    ClearDistinct();
}

TBVXValue* TBVXAggregateFunctionReferenceValue::GetReferencedValue() {
    TBVXExprToken* owner = Token->Parent;
    // The accumulator is found by the position of the token's parent, shifted by one past the
    // group id.
    TBVXValue* found =
        owner ? ValueAt(Evaluator->GetContext().CurrentAggregateRow, owner->Index + 1) : nullptr;
    if (!found) RaiseNotAvailable();
    return found;
}

void TBVXAggregateFunctionReferenceValue::ClearDistinct() {
    // This empties the current group's set and nothing else; the parked sets and DistinctGroup
    // stay as they are.
    DistinctValues.clear();
    DistinctCount = 0;
    DistinctCapacity = 0;
}

void TBVXAggregateFunctionReferenceValue::UseGroupSet() {
    // A missing row, or a NULL id, puts the value in the shared set for kNoDistinctGroup.
    TBVXValue* id = ValueAt(Evaluator->GetContext().CurrentAggregateRow, 0);
    const int64_t group = id && !id->IsNull() ? int64_t{id->GetAsInteger()} : kNoDistinctGroup;
    if (group == DistinctGroup) return;
    // The current set is parked under its old group before the new one is loaded. For rows of
    // groups 1, 2, 1 the first set is parked, then brought back for the third row. The clear
    // afterwards gives the moved-from vector a known, empty state.
    if (DistinctCount > 0) ParkedSets[DistinctGroup] = std::move(DistinctValues);
    DistinctValues.clear();
    auto parked = ParkedSets.find(group);
    if (parked != ParkedSets.end()) {
        DistinctValues = std::move(parked->second);
        // A restored set leaves the map, so a group's values are held in one place at a time.
        ParkedSets.erase(parked);
    }
    DistinctGroup = group;
    // Count and capacity follow the loaded set: 300 values give a capacity of 512, and an empty
    // set gives 0, which makes the next insertion reserve space.
    DistinctCount = static_cast<int32_t>(DistinctValues.size());
    DistinctCapacity = RoundUpToMultiple(DistinctCount, kDistinctGrowth);
    DistinctValues.reserve(static_cast<size_t>(DistinctCapacity));
}

bool TBVXAggregateFunctionReferenceValue::AddDistinct(TBVXValue& Value) {
    // This must come first, because the code below works on the set and count of the current row's
    // group. The result is true when the value is new to that group and false for a duplicate.
    UseGroupSet();
    // A NULL accumulator marks the first row of a new group.
    if (DistinctCount > 0 && GetReferencedValue()->IsNull()) ClearDistinct();
    // The set is kept in ascending order and searched by halving; when nothing matches, low ends
    // at the insertion point. With 10, 20, 30 stored and 25 coming in, 20 moves low to 2, then 30
    // moves high to 1, and 25 goes in at position 2.
    int32_t low = 0;
    int32_t high = DistinctCount - 1;
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        TBVXContainedValue& stored = *DistinctValues[static_cast<size_t>(middle)];
        // Equality follows the stored copy's collation, so texts that the collation treats as
        // equal count as one value.
        const int32_t result = stored.Compare(Value, 0, false, stored.Collation);
        if (result > 0)
            high = middle - 1;
        else if (result < 0)
            low = middle + 1;
        else
            return false;
    }
    // The set keeps its own copy, since the caller's value may hold something else by the next
    // row. The type is set before Assign so that the copy takes the value in the same type.
    auto copy = std::make_unique<TBVXContainedValue>();
    copy->SetDataType(Value.DataType);
    copy->SetSubType(Value.SubType);
    copy->SetLength(Value.GetLength());
    copy->SetScale(Value.Scale);
    copy->SetCollation(Value.Collation);
    copy->Assign(Value);
    // Space is added in steps, not per value: a full set of 256 goes to 512.
    if (DistinctCount == DistinctCapacity) {
        DistinctCapacity = RoundUpToMultiple(DistinctCount + 1, kDistinctGrowth);
        DistinctValues.reserve(static_cast<size_t>(DistinctCapacity));
    }
    // Inserting at low keeps the order the search depends on; appending at the end would break it.
    DistinctValues.insert(DistinctValues.begin() + low, std::move(copy));
    ++DistinctCount;
    return true;
}

}  // namespace dbengine
