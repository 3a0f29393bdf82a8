// The validator's type algebra: operand rules and result types of operators,
// assignability, CAST, "?" inference, literal checks and common result types.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "dbengine/catalog/datatypes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/validator.h"

namespace dbengine {
namespace {

using K = TokenKind;
using O = OperatorCode;
using namespace sqltypes;

// Interval subtypes are bit sets with one bit per unit, so a range is the OR of its units: Year to
// Month is 4 | 2 = 6. The day-time units take the bits 8 to 128, with Day as the highest, which is
// why a single AND tells whether an interval has a day part.
constexpr int32_t kMonth = 2;
constexpr int32_t kYear = 4;
constexpr int32_t kYearToMonth = 6;
constexpr int32_t kDayUnit = 128;

uint8_t Op(O Code) {
    return CodeByte(Code);
}

// ---- classes of types ----

bool IsInteger(int32_t T) {
    return T == kSmallInt || T == kInteger || T == kBigInt;
}
// Relies on the numeric type codes forming one run from kSmallInt to kDecimal. A code added inside
// that run would count as numeric here but stay missing from NumericTypes(), so change both
// together.
bool IsNumeric(int32_t T) {
    return T >= kSmallInt && T <= kDecimal;
}
bool IsInterval(int32_t T) {
    return T == kYearMonth || T == kDayTime;
}
// True for exactly one unit bit; a range such as 24 (8 | 16) fails. The rules below use it to
// decide whether a bare integer may stand beside an interval, because a plain count has a meaning
// only when there is one unit to count.
bool IsDayTimeSingle(int32_t S) {
    return S == 8 || S == 16 || S == 32 || S == 64 || S == 128;
}
bool IsYearMonthSingle(int32_t S) {
    return S == kMonth || S == kYear;
}
// A day-time qualifier that starts below Day (8 to 120).
bool IsWithoutDayPart(int32_t T, int32_t S) {
    return T == kDayTime && S > 0 && S < kDayUnit;
}
bool IsDynamicParameter(const TBVXExprToken* T) {
    return T->Kind == K::tkDynamicParameterReference;
}

// ---- sets ----

TBVXByteSet IntegerTypes() {
    return {kSmallInt, kInteger, kBigInt};
}
TBVXByteSet NumericTypes() {
    return {kSmallInt, kInteger, kBigInt, kFloat, kDecimal};
}
TBVXByteSet StringSubTypes() {
    return {SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID};
}
TBVXByteSet YearMonthSubTypes() {
    return {kMonth, kYear, kYearToMonth};
}
// Each value is an unbroken run of the five unit bits: 24 is 8 | 16 and 248 is all five. A mask
// with a gap, such as 40 (8 | 32), is no valid qualifier and is missing on purpose.
// AssignableTypes repeats this list, so the two must stay in step.
TBVXByteSet DayTimeSubTypes() {
    return {8, 16, 24, 32, 48, 56, 64, 96, 112, 120, 128, 192, 224, 240, 248};
}
TBVXByteSet IntervalSubTypes() {
    return YearMonthSubTypes() + DayTimeSubTypes();
}
TBVXByteSet SingleUnitSubTypes() {
    return {kMonth, kYear, 8, 16, 32, 64, 128};
}
// The day-time runs that leave out bit 128. They are the qualifiers that may be added to or
// subtracted from a time of day.
TBVXByteSet WithoutDaySubTypes() {
    return {8, 16, 24, 32, 48, 56, 64, 96, 112, 120};
}
// Every subtype any type can carry.
TBVXByteSet AllSubTypes() {
    return TBVXByteSet{SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID, SUBTYPE_CLOB} +
           IntervalSubTypes();
}
// Includes both ends and every code between them, so the result depends on the numeric order of
// the type codes; callers exclude what they do not want from the middle.
TBVXByteSet TypesFrom(int32_t First, int32_t Last) {
    TBVXByteSet s;
    for (int32_t t = First; t <= Last; ++t) s.Include(t);
    return s;
}
// Types and subtypes are two separate sets: CheckAssignable tests each on its own, not as pairs. A
// rule that needs a particular subtype for one type must therefore not list another type's
// subtypes carelessly, since they widen the match for every listed type.
TBVXTypeSets Sets(TBVXByteSet Types, TBVXByteSet SubTypes) {
    return {std::move(Types), std::move(SubTypes)};
}
TBVXTypeSets Numeric() {
    return Sets(NumericTypes(), {0});
}

// Text or bytes of the other side's length class: a LOB only matches a LOB
// of the same kind, a non-LOB a Char or Byte of any subtype.
TBVXTypeSets TextLike(const TBVXExprToken* Right) {
    if (Right->DataType == kLob) return Sets({kLob}, {SUBTYPE_CLOB});
    return Sets({kChar}, StringSubTypes());
}
// The right operand picks the set it is then tested against. Byte plus a binary LOB and a binary
// LOB plus Byte both pass, while Byte plus a CLOB fails on the subtype.
TBVXTypeSets BytesLike(const TBVXExprToken* Right) {
    if (Right->DataType == kLob) return Sets({kLob}, {SUBTYPE_VARIABLE});
    return Sets({kByte}, StringSubTypes());
}

bool IsTextType(int32_t T, int32_t S) {
    return T == kChar || (T == kLob && S == SUBTYPE_CLOB);
}
bool IsBytesType(int32_t T, int32_t S) {
    return T == kByte || (T == kLob && S != SUBTYPE_CLOB);
}

// ---- operand sets of the binary operators ----

TBVXTypeSets AddLeft() {
    // Boolean is the one type taken out of the range. Which pairs make sense is left to AddRight,
    // which sees the left type once it has passed here.
    return Sets(TypesFrom(kChar, kDayTime).Exclude(kBoolean), AllSubTypes());
}

TBVXTypeSets AddRight(const TBVXExprToken* L, const TBVXExprToken* R) {
    const int32_t t = L->DataType, s = L->SubType;
    if (IsTextType(t, s)) return TextLike(R);
    if (IsBytesType(t, s)) return BytesLike(R);
    // An integer joins an interval of one unit only, because the number is a count of that unit.
    // With subtype 128 it counts days; with 192 it would be unclear which unit is meant, so ranges
    // are not in the set.
    if (IsInteger(t))
        return Sets(NumericTypes() + TBVXByteSet{kYearMonth, kDayTime},
                    TBVXByteSet{0} + SingleUnitSubTypes());
    if (t == kFloat || t == kDecimal) return Numeric();
    if (t == kDate || t == kTimestamp) return Sets({kYearMonth, kDayTime}, IntervalSubTypes());
    if (t == kTime) return Sets({kDayTime}, WithoutDaySubTypes());
    // An interval plus a Time is the Time plus it: only a day-time interval
    // without a day part moves a time of day; the evaluator has no other.
    if (t == kYearMonth) {
        TBVXByteSet types{kDate, kTimestamp, kYearMonth};
        // Integers are offered only beside Year or Month alone. Year to Month (6) still combines
        // with dates, timestamps and other year-month intervals.
        if (s != kYearToMonth) types = types + IntegerTypes();
        return Sets(types, TBVXByteSet{0} + YearMonthSubTypes());
    }
    if (t == kDayTime) {
        TBVXByteSet types{kDate, kTimestamp, kDayTime};
        // Two independent tests on the left qualifier. For 24 the day bit is clear, so Time is
        // allowed, but it is a range, so integers are not; for 128 it is the other way round; 192
        // gets neither.
        if ((s & kDayUnit) == 0) types = types + TBVXByteSet{kTime};
        if (IsDayTimeSingle(s)) types = types + IntegerTypes();
        return Sets(types, TBVXByteSet{0} + DayTimeSubTypes());
    }
    // Empty sets contain no type, so a left operand without a rule above accepts no right operand
    // at all.
    return Sets({}, {});
}

TBVXTypeSets SubtractLeft() {
    // A left type in this range that has no branch in SubtractRight, such as Boolean, gets empty
    // sets for its right operand there.
    return Sets(TypesFrom(kSmallInt, kDayTime), TBVXByteSet{0} + IntervalSubTypes());
}

TBVXTypeSets SubtractRight(const TBVXExprToken* L) {
    const int32_t t = L->DataType, s = L->SubType;
    if (IsNumeric(t)) return Numeric();
    // From a Date only whole days, months or years can be taken away: the one day-time qualifier
    // listed is Day. This is stricter than adding, where Date plus an interval with time units is
    // accepted and becomes a Timestamp.
    if (t == kDate)
        return Sets({kDate, kYearMonth, kDayTime}, TBVXByteSet{0, kDayUnit} + YearMonthSubTypes());
    if (t == kTime) return Sets({kTime, kDayTime}, TBVXByteSet{0} + WithoutDaySubTypes());
    // A Timestamp may have a Date subtracted, but the Date rule above does not list Timestamp, so
    // the order of the operands matters.
    if (t == kTimestamp)
        return Sets({kDate, kTimestamp, kYearMonth, kDayTime}, TBVXByteSet{0} + IntervalSubTypes());
    if (t == kYearMonth) {
        // Year to Month has no single unit for an integer to count, so it accepts year-month
        // intervals only. Year or Month alone also accepts integers, whose subtype 0 is added for
        // that reason.
        if (s == kYearToMonth) return Sets({kYearMonth}, YearMonthSubTypes());
        return Sets(IntegerTypes() + TBVXByteSet{kYearMonth}, TBVXByteSet{0} + YearMonthSubTypes());
    }
    if (t == kDayTime) {
        if (IsDayTimeSingle(s))
            return Sets(IntegerTypes() + TBVXByteSet{kDayTime}, TBVXByteSet{0} + DayTimeSubTypes());
        return Sets({kDayTime}, DayTimeSubTypes());
    }
    return Sets({}, {});
}

TBVXTypeSets MultiplyLeft() {
    // Intervals may be scaled only when they have a single unit; a range such as Year to Month is
    // refused as a factor.
    return Sets(NumericTypes() + TBVXByteSet{kYearMonth, kDayTime},
                TBVXByteSet{0} + SingleUnitSubTypes());
}

TBVXTypeSets MultiplyRight(uint8_t Operator, const TBVXExprToken* L) {
    const int32_t t = L->DataType;
    // Multiplying works in both orders, so an integer on the left accepts the same operands on the
    // right that may stand on the left. Dividing does not: an integer divided by an interval falls
    // through to the numeric rule and is refused.
    if (IsInteger(t) && Operator == Op(O::opMultiply)) return MultiplyLeft();
    if (IsNumeric(t)) return Numeric();
    // An interval is multiplied and divided by an integer only: by another
    // interval it would have no type of result.
    if (t == kYearMonth || t == kDayTime) return Sets(IntegerTypes(), {0});
    return Sets({}, {});
}

TBVXTypeSets ModLeft() {
    return Sets(IntegerTypes() + TBVXByteSet{kYearMonth, kDayTime},
                TBVXByteSet{0} + SingleUnitSubTypes());
}

TBVXTypeSets ModRight(const TBVXExprToken* L) {
    const int32_t t = L->DataType;
    // An interval MOD an integer (counted in the interval's unit); MOD by
    // another interval would have no type of result.
    if (IsInteger(t) || t == kYearMonth || t == kDayTime) return Sets(IntegerTypes(), {0});
    return Sets({}, {});
}

TBVXTypeSets EqualRight(bool Ordering, const TBVXExprToken* L, const TBVXExprToken* R) {
    const int32_t t = L->DataType, s = L->SubType;
    if (IsTextType(t, s)) return TextLike(R);
    if (IsBytesType(t, s)) return BytesLike(R);
    // Booleans compare with integers in both orders; the integer rule below lists Boolean in
    // return.
    if (t == kBoolean) return Sets({kBoolean, kSmallInt, kInteger, kBigInt}, {0});
    if (IsInteger(t))
        return Sets(NumericTypes() + TBVXByteSet{kBoolean, kYearMonth, kDayTime},
                    TBVXByteSet{0} + SingleUnitSubTypes());
    if (t == kFloat || t == kDecimal) return Numeric();
    // Equality wants a Date on both sides, while the ordering operators also take a Timestamp on
    // the right of a Date. With the Timestamp on the left, both kinds of comparison accept a Date.
    if (t == kDate) return Ordering ? Sets({kDate, kTimestamp}, {0}) : Sets({kDate}, {0});
    if (t == kTime) return Sets({kTime}, {0});
    if (t == kTimestamp) return Sets({kDate, kTimestamp}, {0});
    if (t == kYearMonth) {
        if (s == kYearToMonth) return Sets({kYearMonth}, {kYearToMonth});
        // Intervals compare only under the same qualifier. For Month (2) the subtypes are 0 and 2:
        // 0 admits the integers and 2 another Month, while a Year interval is refused.
        return Sets(IntegerTypes() + TBVXByteSet{kYearMonth}, {0, s});
    }
    if (t == kDayTime) {
        if (IsDayTimeSingle(s)) return Sets(IntegerTypes() + TBVXByteSet{kDayTime}, {0, s});
        return Sets({kDayTime}, {s});
    }
    return Sets({}, {});
}

// Operator 16: the difference of two dates or times read as an interval.
TBVXTypeSets IntervalSubtractLeft(int32_t ResultType, int32_t ResultSubType) {
    // A result in years, months or days needs a calendar date on both sides, so a Time is refused
    // as soon as the requested qualifier is year-month or contains the Day bit. For 120, which has
    // no Day bit, a Time is accepted.
    const bool dayBased = ResultType == kYearMonth || (ResultSubType & kDayUnit) != 0;
    if (dayBased) return Sets({kDate, kTimestamp}, {0});
    return Sets({kDate, kTime, kTimestamp}, {0});
}

TBVXTypeSets IntervalSubtractRight(int32_t /*ResultType*/, int32_t /*ResultSubType*/,
                                   const TBVXExprToken* L) {
    const int32_t t = L->DataType;
    if (t == kDate) return Sets({kDate}, {0});
    if (t == kTime) return Sets({kTime}, {0});
    // A Timestamp less a Time has no difference the evaluator computes.
    if (t == kTimestamp) return Sets({kDate, kTimestamp}, {0});
    return Sets({}, {});
}

// The operators whose "?" operands take the other operand's type.
bool InfersParameters(uint8_t Operator) {
    // Mod and the interval difference are not in the list, so CheckBinaryOperands passes a "?"
    // there on to the operand checks with whatever type it already has.
    switch (static_cast<O>(Operator)) {
        case O::opAdd:
        case O::opAnd:
        case O::opDivide:
        case O::opEqual:
        case O::opGreaterOrEqual:
        case O::opGreater:
        case O::opLessOrEqual:
        case O::opLess:
        case O::opMultiply:
        case O::opNotEqual:
        case O::opOr:
        case O::opSubtract:
            return true;
        default:
            return false;
    }
}

bool RefusesRowValues(uint8_t Operator) {
    // Comparisons are left out because CheckBinaryOperands takes rows apart for them, member by
    // member. For the operators listed here a row has no meaning.
    switch (static_cast<O>(Operator)) {
        case O::opAdd:
        case O::opSubtract:
        case O::opMultiply:
        case O::opDivide:
        case O::opMod:
        case O::opAnd:
        case O::opOr:
            return true;
        default:
            return false;
    }
}

// A NULL literal operand borrows the other operand's type for the length of
// one operand check and gets DataType 0 and SubType 0 back afterwards, also
// when the check raises.
class NullOperandTyping {
  public:
    // Both pointers are decided before either type is written, so borrowing for one side cannot
    // change the test for the other. When both operands are NULL they copy each other's empty type
    // and nothing is gained. With Active false nothing is touched.
    NullOperandTyping(TBVXExprToken* Left, TBVXExprToken* Right, bool Active)
        : FLeft(Active && Left->IsNullConstant() ? Left : nullptr),
          FRight(Active && Right->IsNullConstant() ? Right : nullptr) {
        if (FLeft) {
            FLeft->DataType = Right->DataType;
            FLeft->SubType = Right->SubType;
        }
        if (FRight) {
            FRight->DataType = Left->DataType;
            FRight->SubType = Left->SubType;
        }
    }
    // Runs on a normal return and also while an exception unwinds the stack, so a NULL literal
    // does not keep a borrowed type in the expression tree.
    ~NullOperandTyping() {
        for (TBVXExprToken* t : {FLeft, FRight}) {
            if (!t) continue;
            t->DataType = kNone;
            t->SubType = 0;
        }
    }
    // A copy would reset the operands a second time, possibly while the original check is still
    // using the borrowed type.
    NullOperandTyping(const NullOperandTyping&) = delete;
    NullOperandTyping& operator=(const NullOperandTyping&) = delete;

  private:
    TBVXExprToken* FLeft;
    TBVXExprToken* FRight;
};

// Member Index of a row value: an item of a row, or the expression of the
// Index-th visible select column of a query.
TBVXExprToken* RowMember(TBVXExprToken* Row, int32_t Index) {
    if (Row->Kind == K::tkRowValue) return ItemAt(Row, Index);
    TBVXExprToken* list = SelectList(Row);
    // Counts visible columns only, skipping the same items as RowValueCount, so an Index below
    // that count finds its column. In a list of a, hidden b and c, Index 1 gives c. An Index past
    // the end gives nullptr, which callers test for.
    int32_t n = 0;
    for (int32_t i = 0; list && i < list->Count; ++i) {
        TBVXExprToken* item = ItemAt(list, i);
        if (!item || item->Hidden) continue;
        if (n == Index) return ItemAt(item, kSelectExpression);
        ++n;
    }
    return nullptr;
}

// Where a wrong member count is reported: the row itself, or a query's
// select list.
TBVXExprToken* RowMembersToken(TBVXExprToken* Row) {
    if (Row->Kind == K::tkQuery && SelectList(Row)) return SelectList(Row);
    return Row;
}

// Clears every type attribute, so that the data type rules start afresh.
void ResetType(TBVXExprToken* Token) {
    Token->DataType = kNone;
    Token->SubType = 0;
    Token->Length = 0;
    Token->Scale = 0;
    Token->Collation = 0;
}

int32_t ClampLength(int64_t Length) {
    // The minimum is taken in 64 bits before the cast. Two lengths near the 32-bit maximum then
    // give that maximum instead of a wrapped negative number.
    return static_cast<int32_t>(std::min<int64_t>(Length, std::numeric_limits<int32_t>::max()));
}

// A constant's text as a positive length; false for anything else.
bool ConstantLength(const TBVXExprToken* Token, int32_t& Length) {
    int64_t v = 0;
    // Length is written only on success, so a caller must not read it after a false result unless
    // it has set it first.
    if (!Token || Token->Kind != K::tkConstant || !TryTextToInt64(Token->Text, v)) return false;
    if (v <= 0 || v > std::numeric_limits<int32_t>::max()) return false;
    Length = static_cast<int32_t>(v);
    return true;
}

TBVXTypeSets TextSetsOf(const TBVXExprToken* Token) {
    // Passing the token as its own model leaves a plain test for text: a LOB must be a CLOB,
    // anything else must be a Char of a string subtype.
    return TextLike(Token);
}

// What a text operand (a character value or a CLOB) is expected to be.
constexpr const char* kExpectedText = "Char, GUID, VarChar, or CLOB expression";

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void TBVXExprValidater::InitTypingHandlers() {
    // Binds each node kind to the method here that types it. CAST is a function call rather than a
    // kind of its own, so it is registered by function code.
    SetKindHandler(K::tkBinaryOperator, &TBVXExprValidater::ValidateBinaryOperator);
    SetKindHandler(K::tkUnaryOperator, &TBVXExprValidater::ValidateUnaryOperator);
    SetKindHandler(K::tkExtendedOperator, &TBVXExprValidater::ValidateExtendedOperator);
    SetKindHandler(K::tkConstant, &TBVXExprValidater::ValidateConstant);
    SetKindHandler(K::tkRowValue, &TBVXExprValidater::ValidateRowValue);
    SetFunctionHandler(CodeByte(SQLFunctionCode::fcCast), &TBVXExprValidater::ValidateCastFunction);
}

// ---------------------------------------------------------------------------
// Operand checks and "?" typing
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckNoRowValue(TBVXExprToken* Token) {
    // Tests the token kind alone. A query with several visible columns, which IsRowValue does
    // count as a row, passes this check.
    if (Token && Token->Kind == K::tkRowValue) RaiseInvalid(Token, "row values not allowed");
}

void TBVXExprValidater::CheckNoArrayReference(TBVXExprToken* Token) {
    if (Token && Token->Kind == K::tkArrayReference)
        RaiseInvalid(Token, "array references not allowed");
}

void TBVXExprValidater::ValidateArgument(TBVXExprToken* Argument) {
    // The argument is validated before the two kind checks, so an error inside it is reported
    // ahead of a complaint about its kind.
    ValidateToken(Argument);
    CheckNoRowValue(Argument);
    CheckNoArrayReference(Argument);
}

bool TBVXExprValidater::IsRowValue(const TBVXExprToken* Token) const {
    if (!Token) return false;
    if (Token->Kind == K::tkRowValue) return true;
    // A query with one visible column acts as a plain value; from two columns on it is a row. A
    // written row value counts as a row whatever its number of members.
    return Token->Kind == K::tkQuery && RowValueCount(Token) > 1;
}

// The number of members a row comparison or assignment has to match. Anything that is neither a
// row value nor a query, a null token included, has none.
int32_t TBVXExprValidater::RowValueCount(const TBVXExprToken* Token) const {
    if (!Token) return 0;
    if (Token->Kind == K::tkRowValue) return Token->Count;
    if (Token->Kind != K::tkQuery) return 0;
    const TBVXExprToken* list = SelectList(Token);
    int32_t n = 0;
    for (int32_t i = 0; list && i < list->Count; ++i) {
        const TBVXExprToken* item = ItemAt(list, i);
        if (item && !item->Hidden) ++n;
    }
    return n;
}

void TBVXExprValidater::InferParameterType(TBVXExprToken* Marker, TBVXExprToken* Model) {
    // A marker may point to a parameter definition. The definition is typed first and the marker
    // copies from it, so both end up with the same type; any earlier type is overwritten.
    TBVXExprToken* definition = Marker->Reference;
    if (!definition) {
        // Without a definition the marker takes the type directly, by the
        // same rule a definition follows.
        Marker->CopyDataType(*Model);
        // For a Char or Byte of subtype 0 the model's length is dropped. Compared with a column of
        // length 20, the parameter becomes a Char of length 0, so its later value is not tied to
        // those 20 characters.
        if ((Model->DataType == kChar || Model->DataType == kByte) && Model->SubType == 0)
            Marker->Length = 0;
        return;
    }
    definition->CopyDataType(*Model);
    if ((Model->DataType == kChar || Model->DataType == kByte) && Model->SubType == 0)
        definition->Length = 0;
    // Must come after the length has been cleared on the definition, or the marker would keep the
    // model's length.
    Marker->CopyDataType(*definition);
}

// For places where the context alone fixes the type, such as the operand of NOT or the search text
// of CONTAINS. The old attributes are cleared first so that no length or scale of an earlier type
// survives.
void TBVXExprValidater::SetParameterType(TBVXExprToken* Marker, int32_t DataType) {
    TBVXExprToken* target = Marker->Reference ? Marker->Reference : Marker;
    ResetType(target);
    target->SetDataType(DataType);
    if (target != Marker) Marker->CopyDataType(*target);
}

// ---------------------------------------------------------------------------
// Binary operators
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckBinaryOperands(uint8_t Operator, int32_t AResultType,
                                            TBVXExprToken* Left, TBVXExprToken* Right,
                                            int32_t AResultSubType) {
    // Stands first so that it covers every check in the method, and its destructor undoes the
    // borrowing on each way out. Under standard NULL behavior it is inactive, and the checks see
    // the NULL literal as untyped.
    NullOperandTyping nulls(Left, Right, !StandardNullBehavior);

    if (IsComparisonOperatorCode(Operator)) {
        const bool leftRow = IsRowValue(Left);
        const bool rightRow = IsRowValue(Right);
        // Either both sides are rows or neither is. The side that is not a row is the one
        // reported.
        if (leftRow != rightRow) RaiseExpected(leftRow ? Right : Left, "row value");
        if (leftRow) {
            const int32_t n = RowValueCount(Left);
            if (RowValueCount(Right) != n)
                RaiseInvalid(RowMembersToken(Right),
                             "invalid number of row value members specified");
            // Each pair runs through the whole method again, so NULL borrowing and "?" inference
            // work per member. In (a, ?) = (1, b) the marker takes its type from b, not from a.
            // Nested rows are handled by the same recursion.
            for (int32_t i = 0; i < n; ++i) {
                TBVXExprToken* l = RowMember(Left, i);
                TBVXExprToken* r = RowMember(Right, i);
                if (l && r) CheckBinaryOperands(Operator, AResultType, l, r, AResultSubType);
            }
            // The rows themselves carry no type to test, so the scalar checks below are skipped.
            return;
        }
    }

    // Inference has to precede the type checks, since an untyped marker would otherwise be tested
    // before it has received a type. With a marker on both sides there is no type to copy, so that
    // is an error.
    if (InfersParameters(Operator)) {
        const bool leftMarker = IsDynamicParameter(Left);
        const bool rightMarker = IsDynamicParameter(Right);
        if (leftMarker && rightMarker)
            RaiseInvalid(Left, "dynamic parameter type cannot be inferred");
        if (leftMarker)
            InferParameterType(Left, Right);
        else if (rightMarker)
            InferParameterType(Right, Left);
    }

    if (RefusesRowValues(Operator)) {
        CheckNoRowValue(Left);
        CheckNoRowValue(Right);
    }

    // The left operand is checked first because the set for the right one is derived from the left
    // type. A bad left operand is thus reported as such and does not show up as a puzzling error
    // on the right.
    switch (static_cast<O>(Operator)) {
        case O::opAdd:
            CheckType(Left, AddLeft());
            CheckType(Right, AddRight(Left, Right));
            break;
        case O::opSubtract:
            CheckType(Left, SubtractLeft());
            CheckType(Right, SubtractRight(Left));
            break;
        case O::opMultiply:
        case O::opDivide:
            CheckType(Left, MultiplyLeft());
            CheckType(Right, MultiplyRight(Operator, Left));
            break;
        case O::opMod:
            CheckType(Left, ModLeft());
            CheckType(Right, ModRight(Left));
            break;
        case O::opAnd:
        case O::opOr:
            CheckType(Left, {kBoolean}, {0});
            CheckType(Right, {kBoolean}, {0});
            break;
        // Equality allows Boolean on the left; the ordering operators below exclude it.
        case O::opEqual:
        case O::opNotEqual:
            CheckType(Left, TypesFrom(kChar, kDayTime), AllSubTypes());
            CheckType(Right, EqualRight(false, Left, Right));
            break;
        case O::opLess:
        case O::opLessOrEqual:
        case O::opGreater:
        case O::opGreaterOrEqual:
            CheckType(Left, TypesFrom(kChar, kDayTime).Exclude(kBoolean), AllSubTypes());
            CheckType(Right, EqualRight(true, Left, Right));
            break;
        // The operands depend on the interval asked for, which the operator token carries as its
        // own type, so the result type is an input here and not something worked out from the
        // operands.
        case O::opIntervalSubtract:
            CheckType(Left, IntervalSubtractLeft(AResultType, AResultSubType));
            CheckType(Right, IntervalSubtractRight(AResultType, AResultSubType, Left));
            break;
        default:
            break;
    }
}

// Works from the types alone and returns kNone where a pair has no result. It mirrors the operand
// sets above, so a pair newly allowed there needs a result here and a qualifier in ResultSubType.
int32_t TBVXExprValidater::ResultType(uint8_t Operator, int32_t LeftType, int32_t LeftSubType,
                                      int32_t RightType, int32_t RightSubType) {
    const int32_t l = LeftType, r = RightType;
    // integer, Float and Decimal combined as + - * do: the wider side wins,
    // two small integers give Integer.
    auto numeric = [&]() -> int32_t {
        if (!IsNumeric(r)) return kNone;
        // The order of the tests is the ranking. Decimal with Float gives Float, BigInt with
        // Decimal gives Decimal, and SmallInt with SmallInt falls through to Integer. Only the
        // right side is tested for being numeric, so callers must have established that for the
        // left.
        if (l == kFloat || r == kFloat) return kFloat;
        if (l == kDecimal || r == kDecimal) return kDecimal;
        if (l == kBigInt || r == kBigInt) return kBigInt;
        return kInteger;
    };
    switch (static_cast<O>(Operator)) {
        case O::opAnd:
        case O::opOr:
        case O::opEqual:
        case O::opNotEqual:
        case O::opLess:
        case O::opLessOrEqual:
        case O::opGreater:
        case O::opGreaterOrEqual:
            return kBoolean;
        case O::opAdd:
            if (l == kChar) return r == kChar ? kChar : r == kLob ? kLob : kNone;
            if (l == kByte) return r == kByte ? kByte : r == kLob ? kLob : kNone;
            if (l == kLob) return (r == kChar || r == kByte || r == kLob) ? kLob : kNone;
            // The integer counts units of the interval, so the sum is an interval of the same
            // type.
            if (IsInteger(l)) return IsInterval(r) ? r : numeric();
            if (l == kFloat || l == kDecimal) return numeric();
            if (l == kDate) {
                // Whole months, years or days leave a Date a Date. Any other day-time qualifier
                // carries units below Day, so adding 192 or 24 to a Date yields a Timestamp.
                if (r == kYearMonth || (r == kDayTime && RightSubType == kDayUnit)) return kDate;
                return r == kDayTime ? kTimestamp : kNone;
            }
            if (l == kTime) return IsWithoutDayPart(r, RightSubType) ? kTime : kNone;
            if (l == kTimestamp) return IsInterval(r) ? kTimestamp : kNone;
            if (l == kYearMonth) {
                if (IsInteger(r) || r == kYearMonth) return kYearMonth;
                if (r == kDate) return kDate;
                return (r == kTime || r == kTimestamp) ? kTimestamp : kNone;
            }
            if (l == kDayTime) {
                if (IsInteger(r) || r == kDayTime) return kDayTime;
                // The same rule as for Date plus interval with the sides exchanged, so here the
                // left subtype decides: Day plus Date is a Date, 24 plus Date is a Timestamp.
                if (r == kDate) return LeftSubType == kDayUnit ? kDate : kTimestamp;
                if (r == kTime) return IsWithoutDayPart(l, LeftSubType) ? kTime : kNone;
                return r == kTimestamp ? kTimestamp : kNone;
            }
            return kNone;
        case O::opMultiply:
            if (IsInteger(l)) return IsInterval(r) ? r : numeric();
            if (l == kFloat || l == kDecimal) return numeric();
            if (IsInterval(l)) return IsInteger(r) ? l : kNone;
            return kNone;
        case O::opDivide:
            if (IsInteger(l)) {
                // Dividing two integers gives Float, not an integer, so 7 / 2 keeps its fraction.
                // Only a Decimal divisor makes the result Decimal.
                if (IsInteger(r) || r == kFloat) return kFloat;
                return r == kDecimal ? kDecimal : kNone;
            }
            if (l == kFloat || l == kDecimal) return numeric();
            if (IsInterval(l)) return IsInteger(r) ? l : kNone;
            return kNone;
        case O::opMod:
            if (IsInteger(l)) {
                if (!IsInteger(r)) return kNone;
                // The remainder of two integers is Integer unless one side is BigInt; two SmallInt
                // operands also give Integer.
                return (l == kBigInt || r == kBigInt) ? kBigInt : kInteger;
            }
            if (IsInterval(l)) return IsInteger(r) ? l : kNone;
            return kNone;
        case O::opSubtract:
            if (IsNumeric(l)) return numeric();
            if (l == kDate) {
                // The difference of two dates is a day-time interval; ResultSubType supplies the
                // matching Day qualifier.
                if (r == kDate) return kDayTime;
                // No Timestamp result here: an interval with units below Day has no result when
                // taken from a Date, in line with SubtractRight.
                return (r == kYearMonth || (r == kDayTime && RightSubType == kDayUnit)) ? kDate
                                                                                        : kNone;
            }
            if (l == kTime) {
                if (r == kTime) return kDayTime;
                return IsWithoutDayPart(r, RightSubType) ? kTime : kNone;
            }
            if (l == kTimestamp) {
                if (r == kDate || r == kTimestamp) return kDayTime;
                return IsInterval(r) ? kTimestamp : kNone;
            }
            // Interval minus interval needs the same class on both sides. A year-month and a
            // day-time interval have no common unit, so that pair gives kNone.
            if (IsInterval(l)) return (IsInteger(r) || r == l) ? l : kNone;
            return kNone;
        default:
            return kNone;
    }
}

// The companion of ResultType: both must be asked with the same operands, since a subtype has a
// meaning only beside its type.
int32_t TBVXExprValidater::ResultSubType(uint8_t Operator, int32_t LeftType, int32_t LeftSubType,
                                         int32_t RightType, int32_t RightSubType) {
    const int32_t l = LeftType, r = RightType;
    // An interval left: its own subtype, or both units together when the
    // right is an interval too.
    auto intervalLeft = [&]() {
        // OR joins the units of both sides: a Year (4) plus a Month (2) gives Year to Month (6).
        // With an integer on the right, the left qualifier stays as it is.
        return IsInterval(r) ? (LeftSubType | RightSubType) : LeftSubType;
    };
    switch (static_cast<O>(Operator)) {
        case O::opAdd:
            if (l == kChar || l == kByte) {
                if (r == kLob) return RightSubType;
                // Equal subtypes come out of the AND unchanged; differing ones keep just the bits
                // they share.
                if (r == kChar || r == kByte) return LeftSubType & RightSubType;
                return 0;
            }
            if (l == kLob) return LeftSubType;
            if (IsInteger(l)) return IsInterval(r) ? RightSubType : LeftSubType;
            if (IsInterval(l)) return intervalLeft();
            return 0;
        case O::opMultiply:
            if (IsInteger(l)) return IsInterval(r) ? RightSubType : LeftSubType;
            if (IsInterval(l)) return intervalLeft();
            return 0;
        case O::opDivide:
        case O::opMod:
            return IsInterval(l) ? intervalLeft() : 0;
        case O::opSubtract:
            // Two dates differ by whole days, so the qualifier is Day alone.
            if (l == kDate && r == kDate) return kDayUnit;
            // Two times differ by the units below Day: 64 | 32 | 16 | 8 = 120. The Timestamp case
            // adds the Day bit to that, 128 | 120 = 248.
            if (l == kTime && r == kTime) return 120;
            if (l == kTimestamp && (r == kDate || r == kTimestamp)) return 248;
            if (IsInterval(l)) return intervalLeft();
            return 0;
        default:
            return 0;
    }
}

int32_t TBVXExprValidater::ResultCollation(uint8_t Operator, TBVXExprToken* Left,
                                           TBVXExprToken* /*Right*/) {
    // The left operand decides the collation of a concatenation; the right one is not consulted.
    // Every other operator gives 0.
    if (Operator == Op(O::opAdd) && IsTextType(Left->DataType, Left->SubType))
        return Left->Collation;
    return 0;
}

void TBVXExprValidater::ValidateBinaryOperator(TBVXExprToken* Token) {
    // Operands come first, since every step below reads their types.
    ValidateToken(Token->Left);
    ValidateToken(Token->Right);
    TBVXExprToken* left = Token->Left;
    TBVXExprToken* right = Token->Right;
    CheckNoArrayReference(left);
    CheckNoArrayReference(right);
    // The token still carries its original type here, which the interval difference needs as
    // input; it must not be reset before this call.
    CheckBinaryOperands(Token->Code, Token->DataType, left, right, Token->SubType);
    // An interval difference keeps the interval type it came with. Going on would replace it, as
    // ResultType has no rule for this operator and returns kNone.
    if (Token->Code == Op(O::opIntervalSubtract)) return;

    const uint8_t op = Token->Code;
    // The operand check has ended by now and a NULL literal is untyped again, so an Integer plus
    // NULL yields kNone, while a comparison with NULL is still Boolean. A "?" keeps the type it
    // was given.
    const int32_t type =
        ResultType(op, left->DataType, left->SubType, right->DataType, right->SubType);
    const int32_t subType =
        ResultSubType(op, left->DataType, left->SubType, right->DataType, right->SubType);
    const int32_t collation = ResultCollation(op, left, right);
    ResetType(Token);
    Token->SetDataType(type);
    Token->SetSubType(subType);
    // Needs the final type and subtype, so it follows both setters.
    ApplyCollation(Token->DataType, Token->SubType, collation, Token->Collation);

    auto charOrLob = [](const TBVXExprToken* T) {
        return T->DataType == kChar || T->DataType == kLob;
    };
    if (op == Op(O::opAdd) && charOrLob(left) && charOrLob(right)) {
        // Concatenation adds the lengths: 10 and 20 give 30. The sum is formed in 64 bits and then
        // clamped, because two large LOB lengths could overflow 32 bits.
        Token->SetLength(ClampLength(int64_t{left->Length} + right->Length));
    } else {
        if (Token->DataType == kChar) Token->SetLength(std::max(left->Length, right->Length));
        // A Decimal result takes the larger scale for every operator, multiplication and division
        // included: scales 2 and 4 give 4.
        if (Token->DataType == kDecimal) Token->SetScale(std::max(left->Scale, right->Scale));
    }
}

// ---------------------------------------------------------------------------
// Unary and extended operators, constants, row values
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateUnaryOperator(TBVXExprToken* Token) {
    ValidateToken(Token->Left);
    TBVXExprToken* operand = Token->Left;
    CheckNoRowValue(operand);
    CheckNoArrayReference(operand);
    if (Token->Code == Op(O::opNegate)) {
        // A minus sign fits numbers and intervals alike, so it tells nothing about a parameter's
        // type. NOT below does: its operand can only be Boolean.
        if (IsDynamicParameter(operand))
            RaiseInvalid(operand, "dynamic parameter type cannot be inferred");
        CheckType(operand, NumericTypes() + TBVXByteSet{kYearMonth, kDayTime},
                  TBVXByteSet{0} + IntervalSubTypes());
        ResetType(Token);
        Token->DataType = operand->DataType;
        Token->SubType = operand->SubType;
    } else if (Token->Code == Op(O::opNot)) {
        if (IsDynamicParameter(operand)) SetParameterType(operand, kBoolean);
        CheckType(operand, {kBoolean}, {0});
        ResetType(Token);
        Token->DataType = kBoolean;
    } else {
        // Other operators keep the type they already have; length and scale are left alone too.
        return;
    }
    // Follows ResetType, which cleared both. A negated Decimal thus keeps the scale of its
    // operand.
    Token->Length = operand->Length;
    Token->Scale = operand->Scale;
}

void TBVXExprValidater::ValidateExtendedOperator(TBVXExprToken* Token) {
    switch (static_cast<O>(Token->Code)) {
        case O::opIsNull:
        case O::opIsNotNull:
            // The test applies to any value, so the operand's type is not checked, and a row value
            // or a "?" is accepted.
            ValidateToken(ItemAt(Token, kPredicateValue));
            CheckNoArrayReference(ItemAt(Token, kPredicateValue));
            return;

        case O::opContains:
        case O::opDoesNotContain: {
            for (int32_t i : {kPredicateValue, kContainsSearch}) ValidateToken(ItemAt(Token, i));
            TBVXExprToken* column = ItemAt(Token, kPredicateValue);
            TBVXExprToken* search = ItemAt(Token, kContainsSearch);
            for (TBVXExprToken* t : {column, search}) {
                CheckNoRowValue(t);
                CheckNoArrayReference(t);
            }
            // Typed before the text check below, which an untyped marker would fail.
            if (IsDynamicParameter(search)) SetParameterType(search, kChar);
            // Only a column can have a text index, so an expression is refused even if it yields
            // text.
            RequireKinds(column, {K::tkColumnReference});
            for (TBVXExprToken* t : {column, search})
                if (!IsTextType(t->DataType, t->SubType)) RaiseExpected(t, kExpectedText);
            ResetType(Token);
            Token->SetDataType(kBoolean);
            if (!HasTextIndex(column))
                RaiseInvalid(column,
                             "CONTAINS or DOES NOT CONTAIN can only be used with a text-indexed "
                             "column with a matching collation");
            return;
        }

        case O::opLike:
        case O::opNotLike: {
            for (int32_t i = 0; i < Token->Count; ++i) ValidateToken(ItemAt(Token, i));
            for (int32_t i = 0; i < Token->Count; ++i) {
                CheckNoRowValue(ItemAt(Token, i));
                CheckNoArrayReference(ItemAt(Token, i));
            }
            TBVXExprToken* value = ItemAt(Token, kPredicateValue);
            TBVXExprToken* pattern = ItemAt(Token, kLikePattern);
            const bool valueMarker = IsDynamicParameter(value);
            const bool patternMarker = IsDynamicParameter(pattern);
            // One side must have a type of its own. A marked value is simply text, but a marked
            // pattern follows the value, so the pattern for a CLOB column becomes a CLOB.
            if (valueMarker && patternMarker)
                RaiseInvalid(value, "dynamic parameter type cannot be inferred");
            if (valueMarker) SetParameterType(value, kChar);
            if (patternMarker) InferParameterType(pattern, value);
            for (TBVXExprToken* t : {value, pattern})
                if (!IsTextType(t->DataType, t->SubType)) RaiseExpected(t, kExpectedText);
            // The ESCAPE part is optional. It must be a literal of at most one character, since
            // the check runs now and not on the value at run time; an empty text passes the length
            // test.
            if (TBVXExprToken* escape = ItemAt(Token, kLikeEscape)) {
                RequireKinds(escape, {K::tkConstant});
                CheckType(escape, TextSetsOf(escape));
                if (escape->Text.size() > 1)
                    RaiseInvalid(escape, "only a single character allowed");
            }
            ResetType(Token);
            Token->SetDataType(kBoolean);
            return;
        }

        case O::opBetween:
        case O::opNotBetween:
        case O::opIn:
        case O::opNotIn: {
            for (int32_t i = 0; i < Token->Count; ++i) {
                ValidateToken(ItemAt(Token, i));
                CheckNoArrayReference(ItemAt(Token, i));
            }
            // The first item that is not a marker lends its type to all markers, wherever it
            // stands. In ? IN (1, 2) the value takes the type of 1; in x IN (?, ?) both members
            // take the type of x.
            TBVXExprToken* model = nullptr;
            for (int32_t i = 0; i < Token->Count && !model; ++i) {
                TBVXExprToken* item = ItemAt(Token, i);
                if (item && !IsDynamicParameter(item)) model = item;
            }
            if (!model)
                RaiseInvalid(ItemAt(Token, kPredicateValue),
                             "dynamic parameter type cannot be inferred");
            for (int32_t i = 0; i < Token->Count; ++i) {
                TBVXExprToken* item = ItemAt(Token, i);
                if (item && IsDynamicParameter(item)) InferParameterType(item, model);
            }
            // BETWEEN's bounds and IN's members, each against the value.
            TBVXExprToken* tested = ItemAt(Token, kPredicateValue);
            // Members are compared with the tested value, not with each other. The equality rules
            // serve for BETWEEN as well, so a Date tested against Timestamp bounds is refused
            // although Date < Timestamp is allowed.
            for (int32_t i = kPredicateValue + 1; i < Token->Count; ++i)
                if (TBVXExprToken* item = ItemAt(Token, i))
                    CheckBinaryOperands(Op(O::opEqual), kBoolean, tested, item, 0);
            ResetType(Token);
            Token->SetDataType(kBoolean);
            return;
        }

        default:
            return;
    }
}

void TBVXExprValidater::ValidateConstant(TBVXExprToken* Token) {
    const int32_t t = Token->DataType;
    bool valid = true;
    // Used only to describe the expected type in the error; the test itself is the text check of
    // each case.
    TBVXByteSet subTypes{0};
    switch (t) {
        case kDate:
            valid = IsDateText(Token->Text);
            break;
        case kTime:
            valid = IsTimeText(Token->Text);
            break;
        case kTimestamp:
            valid = IsTimestampText(Token->Text);
            break;
        case kYearMonth:
            // The text is judged against the literal's own qualifier, so the same text can be
            // valid for one interval subtype and invalid for another.
            valid = IsYearMonthIntervalText(Token->Text, Token->SubType);
            subTypes = YearMonthSubTypes();
            break;
        case kDayTime:
            valid = IsDayTimeIntervalText(Token->Text, Token->SubType);
            subTypes = DayTimeSubTypes();
            break;
        default:
            // Other literals have no text format to verify here.
            return;
    }
    if (!valid) RaiseExpectedTypes(Token, {t}, subTypes);
}

void TBVXExprValidater::ValidateRowValue(TBVXExprToken* Token) {
    // Only the members are typed; the row itself gets no type. Whoever uses the row checks its
    // members one by one.
    for (int32_t i = 0; i < Token->Count; ++i) {
        ValidateToken(ItemAt(Token, i));
        CheckNoArrayReference(ItemAt(Token, i));
    }
}

// ---------------------------------------------------------------------------
// Assignment, CAST and written types
// ---------------------------------------------------------------------------

TBVXTypeSets TBVXExprValidater::AssignableTypes(TBVXExprToken* Value, int32_t TargetType,
                                                int32_t TargetSubType) {
    // A LOB value is offered only the LOB kind that matches the target, so a CLOB may go into a
    // Char and a binary LOB into a Byte, but not crosswise. The sets also feed the error text, so
    // they follow the class of the value.
    const bool lob = Value->DataType == kLob;
    const int32_t s = TargetSubType;
    switch (TargetType) {
        case kChar:
            return lob ? Sets({kLob}, {SUBTYPE_CLOB}) : Sets({kNone, kChar}, StringSubTypes());
        case kByte:
            return lob ? Sets({kLob}, {SUBTYPE_VARIABLE}) : Sets({kNone, kByte}, StringSubTypes());
        case kLob:
            // A CLOB accepts text and a binary LOB accepts bytes. For a value of any other type
            // only the untyped NULL remains, which makes the check fail for it.
            if (s == SUBTYPE_CLOB) {
                if (lob) return Sets({kLob}, {SUBTYPE_CLOB});
                if (Value->DataType == kChar) return Sets({kChar}, StringSubTypes());
                return Sets({kNone}, {0});
            }
            if (lob) return Sets({kLob}, {SUBTYPE_VARIABLE});
            if (Value->DataType == kByte) return Sets({kByte}, StringSubTypes());
            return Sets({kNone}, {0});
        case kBoolean:
            // kNone stands in these sets for an untyped value such as the NULL literal, which may
            // be assigned to any of these types.
            return Sets({kNone, kBoolean, kSmallInt, kInteger, kBigInt}, {0});
        case kSmallInt:
        case kInteger:
        case kBigInt:
            // Any number may go into an integer target, Float and Decimal included. An interval
            // may too if it has a single unit, as it then reads as a plain count.
            return Sets(TBVXByteSet{kNone, kYearMonth, kDayTime} + NumericTypes(),
                        TBVXByteSet{0} + SingleUnitSubTypes());
        case kFloat:
        case kDecimal:
            return Sets(TBVXByteSet{kNone} + NumericTypes(), {0});
        case kDate:
            return Sets({kNone, kDate}, {0});
        case kTime:
            return Sets({kNone, kTime}, {0});
        case kTimestamp:
            // A Date widens to a Timestamp, but the Date case above does not accept a Timestamp.
            return Sets({kNone, kDate, kTimestamp}, {0});
        case kYearMonth:
            // A single unit accepts the same unit or an integer count of it; Year does not accept
            // Month. Year to Month accepts all three year-month qualifiers but no integer.
            if (IsYearMonthSingle(s))
                return Sets(TBVXByteSet{kNone, kYearMonth} + IntegerTypes(), {0, s});
            return Sets({kNone, kYearMonth}, TBVXByteSet{0} + YearMonthSubTypes());
        case kDayTime: {
            if (IsDayTimeSingle(s))
                return Sets(TBVXByteSet{kNone, kDayTime} + IntegerTypes(), {0, s});
            // A range accepts every qualifier that starts with its first unit.
            TBVXByteSet subTypes{0};
            int32_t first = 0;
            // Scans from Day downwards, so the first hit is the largest unit of the target. For 56
            // (32 | 16 | 8) that is 32.
            for (int32_t bit = kDayUnit; bit >= 8 && first == 0; bit >>= 1)
                if (s & bit) first = bit;
            // A target without any day-time unit sets no limit, so every qualifier is accepted.
            if (first == 0) return Sets({kNone, kDayTime}, subTypes + DayTimeSubTypes());
            for (int32_t m : {8, 16, 24, 32, 48, 56, 64, 96, 112, 120, 128, 192, 224, 240, 248}) {
                int32_t top = 0;
                for (int32_t bit = kDayUnit; bit >= 8 && top == 0; bit >>= 1)
                    if (m & bit) top = bit;
                // Keeps the qualifiers whose largest unit equals the target's. With a target of 56
                // these are 32, 48 and 56; 24 starts too low and 96 too high.
                if (top == first) subTypes.Include(m);
            }
            return Sets({kNone, kDayTime}, subTypes);
        }
        default:
            return Sets({}, {});
    }
}

void TBVXExprValidater::CheckAssignable(TBVXExprToken* Value, TBVXExprToken* Target) {
    // Rows and plain values do not mix. Both mismatches are reported at the value, as the target
    // is taken as given.
    const bool targetRow = IsRowValue(Target);
    const bool valueRow = IsRowValue(Value);
    if (targetRow && !valueRow) RaiseExpected(Value, "row value");
    if (valueRow && !targetRow) RaiseExpected(Value, "expression");
    if (valueRow) {
        const int32_t n = RowValueCount(Target);
        if (RowValueCount(Value) != n)
            RaiseInvalid(RowMembersToken(Value), "invalid number of row value members specified");
        for (int32_t i = 0; i < n; ++i) {
            TBVXExprToken* v = RowMember(Value, i);
            TBVXExprToken* t = RowMember(Target, i);
            // Members are assigned pairwise, each with its own "?" inference and its own error
            // position.
            if (v && t) CheckAssignable(v, t);
        }
        return;
    }
    // Comes before the sets are built, because AssignableTypes looks at the value's type. A marker
    // then passes through the same check as any other value.
    if (IsDynamicParameter(Value)) InferParameterType(Value, Target);
    const TBVXTypeSets sets = AssignableTypes(Value, Target->DataType, Target->SubType);
    if (sets.Types.Contains(Value->DataType) && sets.SubTypes.Contains(Value->SubType)) return;
    // A value stored into a column says which column refuses it.
    std::string expected = DescribeTypes(sets.Types, sets.SubTypes);
    if (NamingStoredColumn && Target->Kind == TokenKind::tkColumnReference && !Target->Name.empty())
        expected += " for the column " + Target->Name;
    RaiseExpected(Value, expected);
}

// Explicit conversion is wider than assignment: text and bytes may become any of the other types,
// and a Timestamp may lose its date or its time part. GUID strings are not among the accepted
// string subtypes except for string and LOB targets.
void TBVXExprValidater::CheckCast(TBVXExprToken* Value, TBVXExprToken* Target) {
    const int32_t t = Target->DataType, s = Target->SubType;
    const TBVXByteSet strings{kChar, kByte};
    const TBVXByteSet stringSubs{SUBTYPE_VARIABLE, SUBTYPE_FIXED};
    TBVXTypeSets sets;
    switch (t) {
        case kBoolean:
        case kFloat:
        case kDecimal:
            sets = Sets(strings + NumericTypes() + TBVXByteSet{kBoolean}, stringSubs);
            break;
        case kSmallInt:
        case kInteger:
        case kBigInt:
            // An interval becomes an integer only if it has a single unit, the same condition as
            // in an assignment.
            sets = Sets(strings + NumericTypes() + TBVXByteSet{kBoolean, kYearMonth, kDayTime},
                        stringSubs + SingleUnitSubTypes());
            break;
        case kDate:
            sets = Sets(strings + TBVXByteSet{kDate, kTimestamp}, stringSubs);
            break;
        case kTime:
            sets = Sets(strings + TBVXByteSet{kTime, kTimestamp}, stringSubs);
            break;
        case kTimestamp:
            sets = Sets(strings + TBVXByteSet{kDate, kTime, kTimestamp}, stringSubs);
            break;
        case kYearMonth:
            sets = Sets(strings + TBVXByteSet{kYearMonth}, stringSubs + YearMonthSubTypes());
            // An integer becomes an interval only where the target names one unit to count. For
            // Year to Month, as for day-time ranges below, integers stay out.
            if (s != kYearToMonth) sets.Types = sets.Types + IntegerTypes();
            break;
        case kDayTime:
            sets = Sets(strings + TBVXByteSet{kDayTime}, stringSubs + DayTimeSubTypes());
            if (IsDayTimeSingle(s)) sets.Types = sets.Types + IntegerTypes();
            break;
        case kChar:
        case kByte:
        case kLob:
            // Nearly everything can be written as text or bytes, so the whole range of types is
            // accepted.
            sets = Sets(TypesFrom(kChar, kDayTime), AllSubTypes());
            break;
        default:
            sets = Sets({}, {});
            break;
    }
    CheckType(Value, sets);
}

void TBVXExprValidater::ValidateCastFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kCastOperand));
    TBVXExprToken* value = ItemAt(Token, kCastOperand);
    TBVXExprToken* type = ItemAt(Token, kCastType);
    ValidateTypeSpec(type);
    // Follows ValidateTypeSpec so that the length, scale and collation settled there reach the
    // result. CheckCast below reads the target from the token, so the copy has to come before it
    // as well.
    Token->CopyDataType(*type);
    // A NULL literal and a "?" have no source type to test. The target type and the format
    // literals are still checked for them.
    const bool untyped = value->IsNullConstant() || IsDynamicParameter(value);
    if (!untyped) CheckCast(value, Token);

    // Each format narrows the source type further than CheckCast did, for instance a date format
    // to Date and Timestamp. Formats apply to casts to text, so every block below also requires a
    // text target.
    auto checkValue = [&](const TBVXTypeSets& S) {
        if (!untyped) CheckType(value, S);
    };
    auto textConstant = [&](TBVXExprToken* Item) {
        // Parts of a format may be missing, such as the AM and PM literals. What is present must
        // be a text literal.
        if (!Item) return;
        RequireKinds(Item, {K::tkConstant});
        CheckType(Item, TextSetsOf(Item));
    };

    if (TBVXExprToken* dateFormat = ItemAt(Token, kCastFormats + kDateFormat)) {
        checkValue(Sets({kDate, kTimestamp}, {0}));
        CheckType(type, TextSetsOf(type));
        textConstant(dateFormat);
    }
    if (TBVXExprToken* timeFormat = ItemAt(Token, kCastFormats + kTimeFormat)) {
        checkValue(Sets({kTime, kTimestamp}, {0}));
        CheckType(type, TextSetsOf(type));
        // The AM and PM literals hang on the format.
        TBVXExprToken* am = ItemAt(timeFormat, kAmLiteral);
        TBVXExprToken* pm = ItemAt(timeFormat, kPmLiteral);
        textConstant(timeFormat);
        textConstant(am);
        textConstant(pm);
    }
    if (TBVXExprToken* decimalChar = ItemAt(Token, kCastFormats + kDecimalChar)) {
        checkValue(Numeric());
        CheckType(type, TextSetsOf(type));
        textConstant(decimalChar);
        // The kind check in textConstant comes first, so the text read here belongs to a literal.
        if (decimalChar->Text.empty())
            RaiseInvalid(decimalChar, "the decimal character cannot be empty");
    }
    if (TBVXExprToken* booleans = ItemAt(Token, kCastFormats + kBooleanLiterals)) {
        // Integers may be written with the true and false literals too, not just Booleans.
        checkValue(Sets({kBoolean, kSmallInt, kInteger, kBigInt}, {0}));
        CheckType(type, TextSetsOf(type));
        textConstant(ItemAt(booleans, kTrueLiteral));
        textConstant(ItemAt(booleans, kFalseLiteral));
    }
}

void TBVXExprValidater::ValidateTypeSpec(TBVXExprToken* TypeToken) {
    const int32_t t = TypeToken->DataType;
    // Rejects codes outside the known types before any of the rules below is applied.
    if (t <= kNone || t > kDayTime)
        RaiseInvalid(TypeToken, "an invalid or unknown data type was specified");

    // ( n ) of a Char or Byte: an integer constant applied by the data type
    // rules; anything that leaves no length is refused at the item.
    auto applyLength = [&]() {
        TBVXExprToken* item = ItemAt(TypeToken, kTypeLength);
        if (!item) return;
        CheckType(item, IntegerTypes(), {0});
        int32_t length = 0;
        // Zero, negative and too large numbers all fail in ConstantLength, as does anything but a
        // literal.
        if (!ConstantLength(item, length)) RaiseInvalid(item, "an invalid length was specified");
        TypeToken->SetLength(length);
        // A second test, because the setter may itself leave the length at 0.
        if (TypeToken->Length == 0) RaiseInvalid(item, "an invalid length was specified");
    };
    auto applyCollation = [&]() {
        TBVXExprToken* item = ItemAt(TypeToken, kTypeCollation);
        if (!item) return;
        // The name has to be bound first; the collation read from the item on the next line comes
        // from that.
        BindName(item, K::tkCollation);
        ApplyCollation(TypeToken->DataType, TypeToken->SubType, item->Collation,
                       TypeToken->Collation);
    };

    switch (t) {
        case kChar:
            // A GUID has a fixed size, 38 as Char and 16 as Byte. A written length is not
            // consulted for it.
            if (TypeToken->SubType == SUBTYPE_GUID)
                TypeToken->SetLength(38);
            else
                applyLength();
            applyCollation();
            break;
        case kByte:
            if (TypeToken->SubType == SUBTYPE_GUID)
                TypeToken->SetLength(16);
            else
                applyLength();
            break;
        case kLob:
            // Only a CLOB holds text to compare, so a binary LOB takes no collation.
            if (TypeToken->SubType == SUBTYPE_CLOB) applyCollation();
            break;
        case kDecimal:
            if (TBVXExprToken* scale = ItemAt(TypeToken, kTypeScale)) {
                CheckType(scale, IntegerTypes(), {0});
                int64_t v = 0;
                // Unlike a length, a scale of 0 is valid. The upper bound is tested before the
                // cast to 32 bits.
                if (scale->Kind == K::tkConstant && TryTextToInt64(scale->Text, v) && v >= 0 &&
                    v <= std::numeric_limits<int32_t>::max())
                    TypeToken->SetScale(static_cast<int32_t>(v));
            }
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Alternatives
// ---------------------------------------------------------------------------

void TBVXExprValidater::ResolveAlternatives(TBVXExprToken* Token, int32_t First) {
    TBVXExprToken* model = nullptr;
    // The first alternative with a type of its own becomes the model; NULL literals and markers
    // cannot serve. First lets a caller skip leading items that are not alternatives.
    for (int32_t i = First; i < Token->Count && !model; ++i) {
        TBVXExprToken* item = ItemAt(Token, i);
        if (item && !item->IsNullConstant() && !IsDynamicParameter(item)) model = item;
    }
    if (!model) {
        // With no model, a marker is reported ahead of the all-NULL error, because it is the
        // marker whose type stays unknown.
        for (int32_t i = First; i < Token->Count; ++i) {
            TBVXExprToken* item = ItemAt(Token, i);
            if (item && IsDynamicParameter(item))
                RaiseInvalid(item, "dynamic parameter type cannot be inferred");
        }
        RaiseInvalid(ItemAt(Token, First) ? ItemAt(Token, First) : Token,
                     "at least one of the result expressions must be non-NULL");
    }
    // Markers are typed before the assignability check so that they count as ordinary alternatives
    // from then on.
    for (int32_t i = First; i < Token->Count; ++i) {
        TBVXExprToken* item = ItemAt(Token, i);
        if (item && IsDynamicParameter(item)) InferParameterType(item, model);
    }
    // Every alternative is checked against the model, not against its neighbours. The model may be
    // narrower than a later item: a Float is assignable to a SmallInt model, and the loop below
    // then widens the result.
    for (int32_t i = First; i < Token->Count; ++i)
        if (TBVXExprToken* item = ItemAt(Token, i)) CheckAssignable(item, model);
    Token->CopyDataType(*model);
    // Starts from the model's type and grows item by item. SmallInt, Decimal, Float goes from
    // SmallInt to Decimal to Float. Meeting the model itself changes nothing.
    for (int32_t i = First; i < Token->Count; ++i)
        if (TBVXExprToken* item = ItemAt(Token, i)) WidenType(Token, item);
}

// Changes Result in place and moves it upwards only. It does not refuse a pair: an alternative
// without a rule leaves the type as it is, so incompatible ones must have been turned away
// beforehand.
void TBVXExprValidater::WidenType(TBVXExprToken* Result, TBVXExprToken* Alternative) {
    const int32_t a = Alternative->DataType;
    switch (Result->DataType) {
        case kChar:
        case kByte:
            if (a == Result->DataType) {
                // A fixed or GUID string beside a variable one becomes variable, since the results
                // may now differ in length. The length grows to the longer one: 10 and 20 give 20.
                if ((Result->SubType == SUBTYPE_FIXED || Result->SubType == SUBTYPE_GUID) &&
                    Alternative->SubType == SUBTYPE_VARIABLE)
                    Result->SubType = SUBTYPE_VARIABLE;
                Result->Length = std::max(Result->Length, Alternative->Length);
            } else if (a == kLob &&
                       (Result->DataType == kByte || Alternative->SubType == SUBTYPE_CLOB)) {
                // Takes over the whole type of the LOB. A Char turns into a CLOB only, never into
                // a binary LOB.
                Result->CopyDataType(*Alternative);
            }
            break;
        case kSmallInt:
            // The ladder is SmallInt, Integer, BigInt, Decimal, Float. Each case lists just the
            // steps above it, so an Integer after a BigInt leaves the BigInt alone.
            if (a == kInteger || a == kBigInt || a == kFloat || a == kDecimal)
                Result->CopyDataType(*Alternative);
            break;
        case kInteger:
            if (a == kBigInt || a == kFloat || a == kDecimal) Result->CopyDataType(*Alternative);
            break;
        case kBigInt:
            if (a == kFloat || a == kDecimal) Result->CopyDataType(*Alternative);
            break;
        case kDecimal:
            // Float outranks Decimal. Against any other alternative the Decimal stays and keeps
            // the larger scale, so scales 2 and 4 give 4.
            if (a == kFloat)
                Result->CopyDataType(*Alternative);
            else
                Result->Scale = std::max(Result->Scale, Alternative->Scale);
            break;
        default:
            break;
    }
}

}  // namespace dbengine
