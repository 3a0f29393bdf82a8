// The validator's handlers of the built-in function calls: argument checks,
// default types of "?" arguments and the result type of each call.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/validator.h"

namespace dbengine {
namespace {

using K = TokenKind;
using F = SQLFunctionCode;
using namespace sqltypes;

// Passed as the default type when "?" must keep whatever type validation gave it. Both argument
// helpers compare against it, so 0 cannot serve as a real default type.
constexpr int32_t kNoDefault = 0;

// Each value is a sum of neighbouring unit bits: 128 day, 64 hour, 32 minute, 16 second, 8
// millisecond, as the EXTRACT handler uses them. So 224 is 128 + 64 + 32, day to minute. Sums with
// a gap, such as 160 (128 + 32), are left out because a qualifier spans an unbroken run of units.
constexpr int32_t kDayTimeMasks[] = {8,   16,  24,  32,  48,  56,  64, 96,
                                     112, 120, 128, 192, 224, 240, 248};

TBVXByteSet IntegerTypes() {
    return {kSmallInt, kInteger, kBigInt};
}
TBVXByteSet NumericTypes() {
    return {kSmallInt, kInteger, kBigInt, kFloat, kDecimal};
}
TBVXByteSet DayTimeSubTypes() {
    TBVXByteSet s;
    for (int32_t m : kDayTimeMasks) s.Include(m);
    return s;
}
// The day-time qualifiers that have the unit Bit.
TBVXByteSet DayTimeWithUnit(int32_t Bit) {
    TBVXByteSet s;
    // For Bit 64 this keeps 64, 96, 112, 120, 192, 224, 240 and 248, and drops 128 because a
    // day-only interval has no hours.
    for (int32_t m : kDayTimeMasks)
        if (m & Bit) s.Include(m);
    return s;
}
TBVXByteSet AllSubTypes() {
    // 2, 4 and 6 are the year-month qualifiers: 2 holds months, 4 holds years and 6 holds both,
    // matching the sets used for EXTRACT.
    return TBVXByteSet{SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID, SUBTYPE_CLOB, 2, 4, 6} +
           DayTimeSubTypes();
}

// A TBVXTypeSets pairs the accepted data types with the accepted subtypes. Plain numbers have only
// subtype 0.
TBVXTypeSets Numeric() {
    return {NumericTypes(), {0}};
}
TBVXTypeSets Integer() {
    return {IntegerTypes(), {0}};
}
TBVXTypeSets NumericOrInterval() {
    // Intervals carry their qualifier in the subtype, so the subtype set has to grow together with
    // the type set. Adding only kYearMonth and kDayTime would still refuse an interval with a
    // qualifier such as 6 or 248.
    return {NumericTypes() + TBVXByteSet{kYearMonth, kDayTime},
            TBVXByteSet{0, 2, 4, 6} + DayTimeSubTypes()};
}
// Integers pass as conditions beside Booleans; Float and Decimal do not.
TBVXTypeSets BooleanLike() {
    return {TBVXByteSet{kBoolean} + IntegerTypes(), {0}};
}
// Char of any subtype, CLOB or BLOB.
TBVXTypeSets CharOrLob() {
    return {{kChar, kLob}, {SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID, SUBTYPE_CLOB}};
}
// Text: a large object passes only as a CLOB, anything else only as a Char.
TBVXTypeSets TextSetsOf(const TBVXExprToken* Token) {
    if (Token->DataType == kLob) return {{kLob}, {SUBTYPE_CLOB}};
    return {{kChar}, {SUBTYPE_VARIABLE, SUBTYPE_FIXED, SUBTYPE_GUID}};
}
TBVXTypeSets NotALob() {
    TBVXByteSet types;
    // Relies on the type codes from kChar to kDayTime being consecutive. A new type placed inside
    // that range is accepted by MIN and MAX at once, and one placed outside it is refused.
    for (int32_t t = kChar; t <= kDayTime; ++t)
        if (t != kLob) types.Include(t);
    return {types, AllSubTypes()};
}

// Accepts a null token and answers false for it.
bool IsDynamicParameter(const TBVXExprToken* T) {
    return T && T->Kind == K::tkDynamicParameterReference;
}

// Clears all the type attributes before setting the new type, so nothing from an earlier type
// lingers on the token. Callers that need a subtype or a length must set it after this call, or it
// is wiped.
void SetResultType(TBVXExprToken* Token, int32_t DataType) {
    Token->DataType = 0;
    Token->SubType = 0;
    Token->Length = 0;
    Token->Scale = 0;
    Token->Collation = 0;
    Token->SetDataType(DataType);
}

// A constant count or length; false when the argument is not a constant
// holding a non-negative 32-bit integer.
bool ConstantCount(const TBVXExprToken* Token, int32_t& Count) {
    int64_t v = 0;
    // A null token returns false, which lets SUBSTRING pass its optional third argument without
    // testing it first. Count is written only on success, so callers must look at the returned
    // value.
    if (!Token || Token->Kind != K::tkConstant || !TryTextToInt64(Token->Text, v)) return false;
    // The range test makes the narrowing below lossless: "12" gives 12, while "-1" and
    // "2147483648" both return false.
    if (v < 0 || v > std::numeric_limits<int32_t>::max()) return false;
    Count = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void TBVXExprValidater::InitFunctionTypingHandlers() {
    struct Binding {
        F code;
        TBVXValidateHandler handler;
    };
    using V = TBVXExprValidater;
    // Built once and shared by all validators, since it holds only codes and member pointers.
    // Functions with the same typing rule share a handler; a shared handler that must tell them
    // apart reads Token->Code, as ValidateExtractFunction does.
    static const Binding kBindings[] = {
        {F::fcAbs, &V::ValidateAbsFunction},
        {F::fcAcos, &V::ValidateFloatFunction},
        {F::fcAsin, &V::ValidateFloatFunction},
        {F::fcAtan, &V::ValidateFloatFunction},
        {F::fcCos, &V::ValidateFloatFunction},
        {F::fcCot, &V::ValidateFloatFunction},
        {F::fcDegrees, &V::ValidateFloatFunction},
        {F::fcExp, &V::ValidateFloatFunction},
        {F::fcLn, &V::ValidateFloatFunction},
        {F::fcLog10, &V::ValidateFloatFunction},
        {F::fcRadians, &V::ValidateFloatFunction},
        {F::fcSin, &V::ValidateFloatFunction},
        {F::fcSqrt, &V::ValidateFloatFunction},
        {F::fcTan, &V::ValidateFloatFunction},
        {F::fcAtan2, &V::ValidateFloatPairFunction},
        {F::fcPower, &V::ValidateFloatPairFunction},
        {F::fcAvg, &V::ValidateAvgFunction},
        {F::fcBof, &V::ValidateCursorFunction},
        {F::fcColumnCount, &V::ValidateCursorFunction},
        {F::fcEof, &V::ValidateCursorFunction},
        {F::fcRowCount, &V::ValidateCursorFunction},
        {F::fcSensitive, &V::ValidateCursorFunction},
        {F::fcCardinality, &V::ValidateCardinalityFunction},
        {F::fcCaseConditions, &V::ValidateCaseConditions},
        {F::fcCaseResults, &V::ValidateCaseResults},
        {F::fcCeiling, &V::ValidateCeilingFunction},
        {F::fcFloor, &V::ValidateCeilingFunction},
        {F::fcCoalesce, &V::ValidateCoalesceFunction},
        {F::fcColumnName, &V::ValidateColumnNameFunction},
        {F::fcConcat, &V::ValidateConcatFunction},
        {F::fcCount, &V::ValidateCountFunction},
        {F::fcExists, &V::ValidateExistsFunction},
        {F::fcExtractDay, &V::ValidateExtractFunction},
        {F::fcExtractDayOfWeek, &V::ValidateExtractFunction},
        {F::fcExtractDayOfYear, &V::ValidateExtractFunction},
        {F::fcExtractHour, &V::ValidateExtractFunction},
        {F::fcExtractMinute, &V::ValidateExtractFunction},
        {F::fcExtractMonth, &V::ValidateExtractFunction},
        {F::fcExtractMSecond, &V::ValidateExtractFunction},
        {F::fcExtractSecond, &V::ValidateExtractFunction},
        {F::fcExtractWeek, &V::ValidateExtractFunction},
        {F::fcExtractYear, &V::ValidateExtractFunction},
        {F::fcCase, &V::ValidateCaseFunction},
        {F::fcIfNull, &V::ValidateIfNullFunction},
        {F::fcIf, &V::ValidateIfFunction},
        {F::fcInTransaction, &V::ValidateInTransactionFunction},
        {F::fcLeft, &V::ValidateLeftRightFunction},
        {F::fcRight, &V::ValidateLeftRightFunction},
        {F::fcLength, &V::ValidateLengthFunction},
        {F::fcList, &V::ValidateListFunction},
        {F::fcLower, &V::ValidateCaseMappingFunction},
        {F::fcUpper, &V::ValidateCaseMappingFunction},
        {F::fcMax, &V::ValidateMinMaxFunction},
        {F::fcMin, &V::ValidateMinMaxFunction},
        {F::fcNullIf, &V::ValidateNullIfFunction},
        {F::fcOccurs, &V::ValidatePositionFunction},
        {F::fcPosition, &V::ValidatePositionFunction},
        {F::fcPi, &V::ValidatePiFunction},
        {F::fcQuotedStr, &V::ValidateQuotedStrFunction},
        {F::fcRand, &V::ValidateRandFunction},
        {F::fcRepeat, &V::ValidateRepeatFunction},
        {F::fcReplace, &V::ValidateReplaceFunction},
        {F::fcRound, &V::ValidateRoundFunction},
        {F::fcTruncate, &V::ValidateRoundFunction},
        {F::fcRowsAffected, &V::ValidateRowsAffectedFunction},
        {F::fcRunSum, &V::ValidateSumFunction},
        {F::fcSum, &V::ValidateSumFunction},
        {F::fcSign, &V::ValidateSignFunction},
        {F::fcStdDev, &V::ValidateStdDevFunction},
        {F::fcSubstring, &V::ValidateSubstringFunction},
        {F::fcSumSquare, &V::ValidateSumOfSquaresFunction},
        {F::fcTrim, &V::ValidateTrimFunction},
        {F::fcAllTrim, &V::ValidateTrimFunction},
        {F::fcLTrim, &V::ValidateTrimFunction},
        {F::fcRTrim, &V::ValidateTrimFunction},
    };
    // The handlers are stored under the byte form of the function code. A new built-in function
    // needs a row in the table to get its handler here.
    for (const Binding& b : kBindings) SetFunctionHandler(CodeByte(b.code), b.handler);
}

// ---------------------------------------------------------------------------
// The common argument step
// ---------------------------------------------------------------------------

void TBVXExprValidater::CheckFunctionArgument(TBVXExprToken* Token, int32_t Index,
                                              const TBVXTypeSets& Sets, int32_t DefaultType) {
    // Validation comes first because the later steps depend on the argument's kind and type.
    ValidateArgument(ItemAt(Token, Index));
    // The slot is read again after validation, so if the argument node was replaced there, the new
    // node is the one typed and checked.
    TBVXExprToken* argument = ItemAt(Token, Index);
    // Only a bare "?" takes the default type; an expression that merely contains one keeps the
    // type it was given. This must precede the check, which would otherwise see the parameter
    // without its default.
    if (DefaultType != kNoDefault && IsDynamicParameter(argument))
        SetParameterType(argument, DefaultType);
    CheckType(argument, Sets);
}

namespace {

// A text argument: the sets depend on whether the argument is a LOB, so they
// are chosen after it is validated and typed.
void CheckTextArgument(TBVXExprValidater& V, TBVXExprToken* Token, int32_t Index,
                       int32_t DefaultType) {
    V.ValidateArgument(ItemAt(Token, Index));
    TBVXExprToken* argument = ItemAt(Token, Index);
    // The default has to be in place before TextSetsOf reads DataType. A "?" given kChar is
    // therefore checked against the Char subtypes and not against the CLOB set.
    if (DefaultType != kNoDefault && IsDynamicParameter(argument))
        V.SetParameterType(argument, DefaultType);
    V.CheckType(argument, TextSetsOf(argument));
}

// A single-character constant (or a "?", which becomes a Char): the trim
// character of TRIM, the quote of QUOTEDSTR.
void CheckSingleCharacter(TBVXExprValidater& V, TBVXExprToken* Token, int32_t Index) {
    V.ValidateArgument(ItemAt(Token, Index));
    TBVXExprToken* argument = ItemAt(Token, Index);
    // Columns and computed expressions are refused even when they would yield one character,
    // because the length is tested here on the constant's text.
    V.RequireKinds(argument, {K::tkConstant, K::tkDynamicParameterReference});
    if (IsDynamicParameter(argument)) V.SetParameterType(argument, kChar);
    V.CheckType(argument, TextSetsOf(argument));
    // An empty constant is refused as well as a longer one. A "?" has no text to measure at this
    // point, so only its type is settled.
    if (argument->Kind == K::tkConstant && argument->Text.size() != 1)
        V.RaiseInvalid(argument, "only a single character allowed");
}

}  // namespace

// ---------------------------------------------------------------------------
// Numeric functions
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateAbsFunction(TBVXExprToken* Token) {
    // The result type is copied after the argument is checked, so ABS(?) is a Float and ABS of an
    // interval stays an interval.
    CheckFunctionArgument(Token, kFirstArgument, NumericOrInterval(), kFloat);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

void TBVXExprValidater::ValidateFloatFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kFloat);
    // The result is Float whatever numeric type came in, so an Integer argument does not give an
    // Integer result.
    SetResultType(Token, kFloat);
}

void TBVXExprValidater::ValidateFloatPairFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kFloat);
    // Each argument gets its own default, so both may be "?" in the same call.
    CheckFunctionArgument(Token, kSecondArgument, Numeric(), kFloat);
    SetResultType(Token, kFloat);
}

void TBVXExprValidater::ValidateCeilingFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kFloat);
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidateSignFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kFloat);
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidatePiFunction(TBVXExprToken* Token) {
    // There is no argument to look at; the type is fixed.
    SetResultType(Token, kFloat);
}

void TBVXExprValidater::ValidateRandFunction(TBVXExprToken* Token) {
    // The call without an argument may show up as an empty list or as an empty slot. Count is
    // tested first so that no item is asked for in an empty list.
    if (Token->Count == 0 || !ItemAt(Token, kFirstArgument)) {
        SetResultType(Token, kFloat);
        return;
    }
    CheckFunctionArgument(Token, kFirstArgument, Integer(), kInteger);
    // With an argument the result follows its integer type instead of Float, so a BigInt argument
    // gives a BigInt and "?" gives an Integer.
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

void TBVXExprValidater::ValidateRoundFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kFloat);
    // The number of places is optional and must be an integer type. It has no influence on the
    // result type.
    if (ItemAt(Token, kSecondArgument))
        CheckFunctionArgument(Token, kSecondArgument, Integer(), kInteger);
    // The result keeps the type of the rounded value: a Decimal stays a Decimal, and ROUND(?)
    // becomes a Float through the default.
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

// ---------------------------------------------------------------------------
// Aggregates
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateAvgFunction(TBVXExprToken* Token) {
    // The sets are wider than those of SUM: dates, times and timestamps can be averaged but not
    // summed. There is no default type for "?".
    CheckFunctionArgument(
        Token, kFirstArgument,
        {NumericTypes() + TBVXByteSet{kDate, kTime, kTimestamp, kYearMonth, kDayTime},
         TBVXByteSet{0, 2, 4, 6} + DayTimeSubTypes()},
        kNoDefault);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

void TBVXExprValidater::ValidateCountFunction(TBVXExprToken* Token) {
    // The argument is validated but its type is not restricted, since the result is an Integer
    // count whatever is counted.
    ValidateArgument(ItemAt(Token, kFirstArgument));
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidateListFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kNoDefault);
    // The separator is optional and is held to the same text rules as the listed value.
    if (ItemAt(Token, kSecondArgument))
        CheckTextArgument(*this, Token, kSecondArgument, kNoDefault);
    // The result is a CLOB even for Char input. The subtype must be set second, because
    // SetResultType resets it to zero.
    SetResultType(Token, kLob);
    Token->SetSubType(SUBTYPE_CLOB);
}

void TBVXExprValidater::ValidateMinMaxFunction(TBVXExprToken* Token) {
    // Every type from kChar to kDayTime except large objects is accepted, and the result below has
    // the argument's own type.
    CheckFunctionArgument(Token, kFirstArgument, NotALob(), kNoDefault);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

void TBVXExprValidater::ValidateSumFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kFirstArgument, NumericOrInterval(), kNoDefault);
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    // Sums of the smaller integers move up one size to leave room for the total: SmallInt gives
    // Integer and Integer gives BigInt. BigInt, Float, Decimal and intervals keep their own type.
    // RUNSUM shares this rule.
    if (argument->DataType == kSmallInt)
        SetResultType(Token, kInteger);
    else if (argument->DataType == kInteger)
        SetResultType(Token, kBigInt);
    else
        Token->CopyDataType(*argument);
}

void TBVXExprValidater::ValidateStdDevFunction(TBVXExprToken* Token) {
    // Differs from ValidateFloatFunction only in giving "?" no default type.
    CheckFunctionArgument(Token, kFirstArgument, Numeric(), kNoDefault);
    SetResultType(Token, kFloat);
}

void TBVXExprValidater::ValidateSumOfSquaresFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kFirstArgument));
    SetResultType(Token, kFloat);
}

// ---------------------------------------------------------------------------
// Names of cursors, arrays and statements; EXISTS
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateCursorFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kFirstArgument));
    // The argument has to name a cursor, not yield a value. This handler checks the argument only
    // and does not touch the type of the call itself.
    RequireKinds(ItemAt(Token, kFirstArgument), {K::tkCursorReference});
}

void TBVXExprValidater::ValidateColumnNameFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kFirstArgument));
    RequireKinds(ItemAt(Token, kFirstArgument), {K::tkCursorReference});
    // The column is chosen by an integer expression, which need not be constant. A "?" here
    // receives no default.
    CheckFunctionArgument(Token, kSecondArgument, Integer(), kNoDefault);
}

void TBVXExprValidater::ValidateCardinalityFunction(TBVXExprToken* Token) {
    // The argument must be an array reference, so only row values are refused.
    ValidateToken(ItemAt(Token, kFirstArgument));
    CheckNoRowValue(ItemAt(Token, kFirstArgument));
    RequireKinds(ItemAt(Token, kFirstArgument), {K::tkArrayReference});
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidateRowsAffectedFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kFirstArgument));
    // Only a reference to a statement is accepted; as with the cursor functions, the type of the
    // call is not set here.
    RequireKinds(ItemAt(Token, kFirstArgument), {K::tkStatementReference});
}

void TBVXExprValidater::ValidateExistsFunction(TBVXExprToken* Token) {
    ValidateArgument(ItemAt(Token, kFirstArgument));
    // EXISTS takes a query and nothing else. The columns of the query do not matter to the result,
    // which is Boolean.
    RequireKinds(ItemAt(Token, kFirstArgument), {K::tkQuery});
    SetResultType(Token, kBoolean);
}

void TBVXExprValidater::ValidateInTransactionFunction(TBVXExprToken* Token) {
    // The argument is optional; when present it must be text, and a "?" gets no default type.
    if (ItemAt(Token, kFirstArgument)) CheckTextArgument(*this, Token, kFirstArgument, kNoDefault);
}

// ---------------------------------------------------------------------------
// Conditional functions
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateCaseConditions(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i)
        if (ItemAt(Token, i)) CheckFunctionArgument(Token, i, BooleanLike(), kBoolean);
}

void TBVXExprValidater::ValidateCaseResults(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i)
        if (ItemAt(Token, i)) ValidateArgument(ItemAt(Token, i));
    // Runs after the loop because a common type can be settled only once each result has its own.
    // ValidateCaseFunction then copies the type found on this list token.
    ResolveAlternatives(Token, kFirstArgument);
}

void TBVXExprValidater::ValidateCaseFunction(TBVXExprToken* Token) {
    // The children of CASE are two lists, one of conditions and one of results, validated as
    // tokens in their own right.
    ValidateToken(ItemAt(Token, kCaseConditions));
    ValidateToken(ItemAt(Token, kCaseResults));
    // Must follow the validation of the results list, which is what gives that list its type. The
    // conditions add nothing to the type of the CASE.
    Token->CopyDataType(*ItemAt(Token, kCaseResults));
}

void TBVXExprValidater::ValidateCoalesceFunction(TBVXExprToken* Token) {
    // Count is the number of items, so COALESCE(a) is refused and COALESCE(a, b) passes.
    if (Token->Count < 2)
        RaiseInvalid(Token, "the COALESCE function must contain more than one argument");
    for (int32_t i = 0; i < Token->Count; ++i) ValidateArgument(ItemAt(Token, i));
    ResolveAlternatives(Token, kFirstArgument);
}

void TBVXExprValidater::ValidateIfNullFunction(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i) ValidateArgument(ItemAt(Token, i));
    // All the arguments are validated, but only those from kIfThen onward are resolved as
    // alternatives; what stands before them does not shape the result type.
    ResolveAlternatives(Token, kIfThen);
}

void TBVXExprValidater::ValidateIfFunction(TBVXExprToken* Token) {
    CheckFunctionArgument(Token, kIfCondition, BooleanLike(), kBoolean);
    // The condition was already validated by the call above, so the loop starts at the first
    // alternative. The same starting index is used for the resolution, which keeps the condition
    // out of the result type.
    for (int32_t i = kIfThen; i < Token->Count; ++i) ValidateArgument(ItemAt(Token, i));
    ResolveAlternatives(Token, kIfThen);
}

void TBVXExprValidater::ValidateNullIfFunction(TBVXExprToken* Token) {
    for (int32_t i = 0; i < Token->Count; ++i) ValidateArgument(ItemAt(Token, i));
    // Resolution starts at the first argument, so both compared values take part in it, unlike the
    // leading argument of IF.
    ResolveAlternatives(Token, kFirstArgument);
}

// ---------------------------------------------------------------------------
// Date and time parts
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateExtractFunction(TBVXExprToken* Token) {
    TBVXTypeSets sets;
    // One handler serves ten function codes. They differ only in the accepted argument; the
    // default type and the result type are common to all.
    switch (static_cast<F>(Token->Code)) {
        case F::fcExtractDay:
            // Subtype 0 covers dates and timestamps. For intervals the qualifier must include
            // days: 128, 192, 224, 240 and 248. An hour-to-second interval, 112, is refused.
            sets = {{kDate, kTimestamp, kDayTime}, TBVXByteSet{0} + DayTimeWithUnit(128)};
            break;
        case F::fcExtractHour:
            // kTime replaces kDate because a date has no hours. The three cases below follow the
            // same pattern with a smaller unit bit.
            sets = {{kTime, kTimestamp, kDayTime}, TBVXByteSet{0} + DayTimeWithUnit(64)};
            break;
        case F::fcExtractMinute:
            sets = {{kTime, kTimestamp, kDayTime}, TBVXByteSet{0} + DayTimeWithUnit(32)};
            break;
        case F::fcExtractSecond:
            sets = {{kTime, kTimestamp, kDayTime}, TBVXByteSet{0} + DayTimeWithUnit(16)};
            break;
        case F::fcExtractMSecond:
            // Bit 8 leaves only the qualifiers that reach down to milliseconds: 8, 24, 56, 120 and
            // 248.
            sets = {{kTime, kTimestamp, kDayTime}, TBVXByteSet{0} + DayTimeWithUnit(8)};
            break;
        case F::fcExtractMonth:
            // Months are present in qualifiers 2 and 6; a years-only interval, 4, is refused.
            sets = {{kDate, kTimestamp, kYearMonth}, {0, 2, 6}};
            break;
        case F::fcExtractYear:
            // Years are present in qualifiers 4 and 6; a months-only interval, 2, is refused.
            sets = {{kDate, kTimestamp, kYearMonth}, {0, 4, 6}};
            break;
        default:  // DAYOFWEEK, DAYOFYEAR, WEEK
            // These parts depend on a calendar date, so no interval and no plain time is accepted.
            sets = {{kDate, kTimestamp}, {0}};
            break;
    }
    // kTimestamp is a member of every set chosen above, so the default for "?" suits each of the
    // parts.
    CheckFunctionArgument(Token, kFirstArgument, sets, kTimestamp);
    SetResultType(Token, kInteger);
}

// ---------------------------------------------------------------------------
// String functions
// ---------------------------------------------------------------------------

void TBVXExprValidater::ValidateConcatFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    CheckTextArgument(*this, Token, kSecondArgument, kChar);
    TBVXExprToken* left = ItemAt(Token, kFirstArgument);
    TBVXExprToken* right = ItemAt(Token, kSecondArgument);
    const uint8_t add = CodeByte(OperatorCode::opAdd);
    // Concatenation is typed by the same rules as the addition operator. Both sides must already
    // be validated and have their defaults, since their types and subtypes are the input.
    const int32_t type =
        ResultType(add, left->DataType, left->SubType, right->DataType, right->SubType);
    const int32_t subType =
        ResultSubType(add, left->DataType, left->SubType, right->DataType, right->SubType);
    // Type first, then subtype and length: SetResultType clears the other two.
    SetResultType(Token, type);
    Token->SetSubType(subType);
    // Added in 64 bits and then capped. Lengths 10 and 5 give 15, while 2147483647 plus 10 stays
    // at 2147483647 instead of overflowing.
    const int64_t length = int64_t{left->Length} + right->Length;
    Token->SetLength(
        static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max())));
}

void TBVXExprValidater::ValidateLeftRightFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    CheckFunctionArgument(Token, kSecondArgument, Integer(), kInteger);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
    // The result may hold fewer characters than the source, so a fixed-length source must not give
    // a fixed-length result.
    Token->MakeVariableLength();
    int32_t count = 0;
    // A constant count is known now and becomes the length: LEFT(s, 3) gets length 3. For a
    // column, an expression or a "?", the type set above is left as it is.
    if (ConstantCount(ItemAt(Token, kSecondArgument), count)) Token->SetLength(count);
}

void TBVXExprValidater::ValidateLengthFunction(TBVXExprToken* Token) {
    // The one string function here that also takes a BLOB; the others go through the text check,
    // which admits a large object only as a CLOB.
    CheckFunctionArgument(Token, kFirstArgument, CharOrLob(), kChar);
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidateCaseMappingFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    // Changing case keeps the whole type of the argument, so unlike LEFT or TRIM a fixed-length
    // text is not made variable.
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
}

void TBVXExprValidater::ValidatePositionFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    CheckTextArgument(*this, Token, kSecondArgument, kChar);
    SetResultType(Token, kInteger);
}

void TBVXExprValidater::ValidateQuotedStrFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    // The quote character is optional. When given, it must be a single-character constant or a
    // "?".
    if (ItemAt(Token, kSecondArgument)) CheckSingleCharacter(*this, Token, kSecondArgument);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
    // The added quotes change the length of the text, so the result cannot stay fixed-length.
    Token->MakeVariableLength();
}

void TBVXExprValidater::ValidateRepeatFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    CheckFunctionArgument(Token, kSecondArgument, Integer(), kInteger);
    TBVXExprToken* text = ItemAt(Token, kFirstArgument);
    Token->CopyDataType(*text);
    Token->MakeVariableLength();
    int32_t count = 0;
    if (ConstantCount(ItemAt(Token, kSecondArgument), count)) {
        // The product of two 32-bit values fits in 64 bits, so it is exact before the cap. A count
        // of 5 on length 20 gives 100, and 0 gives 0; 200000 on length 20000 would be 4000000000
        // and is capped at 2147483647.
        const int64_t length = int64_t{count} * text->Length;
        Token->SetLength(
            static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max())));
    }
}

void TBVXExprValidater::ValidateReplaceFunction(TBVXExprToken* Token) {
    for (int32_t i : {kFirstArgument, kSecondArgument, kThirdArgument})
        CheckTextArgument(*this, Token, i, kChar);
    // The result type comes from the third argument, not from the first as in most functions of
    // this group. All three were checked in the loop, so a "?" there is already a Char.
    Token->CopyDataType(*ItemAt(Token, kThirdArgument));
    Token->MakeVariableLength();
}

void TBVXExprValidater::ValidateSubstringFunction(TBVXExprToken* Token) {
    CheckTextArgument(*this, Token, kFirstArgument, kChar);
    CheckFunctionArgument(Token, kSecondArgument, Integer(), kInteger);
    // The length argument may be left out, in which case no length is computed below.
    if (ItemAt(Token, kThirdArgument))
        CheckFunctionArgument(Token, kThirdArgument, Integer(), kInteger);
    Token->CopyDataType(*ItemAt(Token, kFirstArgument));
    Token->MakeVariableLength();
    int32_t length = 0;
    // Only a constant third argument sets the length: SUBSTRING(s, 2, 5) gets 5. The start
    // position is not taken into account.
    if (ConstantCount(ItemAt(Token, kThirdArgument), length)) Token->SetLength(length);
}

void TBVXExprValidater::ValidateTrimFunction(TBVXExprToken* Token) {
    // The trim character comes first and the text second, for all four trim functions.
    CheckSingleCharacter(*this, Token, kFirstArgument);
    CheckTextArgument(*this, Token, kSecondArgument, kChar);
    // Copied from the second argument because that is the text; the first is only the character to
    // remove.
    Token->CopyDataType(*ItemAt(Token, kSecondArgument));
    Token->MakeVariableLength();
}

}  // namespace dbengine
