// The evaluator's operators: arithmetic, concatenation, date and interval
// arithmetic, comparisons, logic, BETWEEN, IN, LIKE, IS NULL and CONTAINS.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "dbengine/eval/calendar.h"
#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/patterns.h"

namespace dbengine {

namespace {

using O = OperatorCode;

bool IsIntegerKind(uint32_t T) {
    return T == DATATYPE_SMALLINT || T == DATATYPE_INTEGER || T == DATATYPE_BIGINT;
}
bool IsIntervalKind(uint32_t T) {
    return T == DATATYPE_YEARMONTH || T == DATATYPE_DAYTIME;
}
// Intervals are left out on purpose: the arithmetic handlers test for numbers first and reach
// their interval branches only when that test fails.
bool IsNumberKind(uint32_t T) {
    return IsIntegerKind(T) || T == DATATYPE_FLOAT || T == DATATYPE_DECIMAL;
}

// Text of a computed number for range errors. Seventeen significant digits tell any two doubles
// apart, and the 64 characters hold the sign, the digits, the point and the longest exponent.
std::string NumberText(long double X) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Lg", X);
    return buffer;
}

// A computed 32-bit integer result: out of range raises 1011, never wraps.
void StoreInteger(TBVXValue& Result, int64_t N) {
    // The caller computes N in 64 bits, so the true result is still intact here and can be both
    // tested and quoted in the error before it is narrowed.
    if (N < std::numeric_limits<int32_t>::min() || N > std::numeric_limits<int32_t>::max())
        Result.RaiseRangeError(std::to_string(N), true);
    Result.SetAsInteger(static_cast<int32_t>(N));
}

// Rounds X to the nearest count, ties to even; a count outside 64 bits
// raises 1011.
int64_t RoundCount(TBVXValue& Result, long double X) {
    // nearbyint follows the current rounding mode, whose default is ties to even: 0.5 gives 0, 1.5
    // gives 2 and 2.5 gives 2.
    const long double r = std::nearbyint(X);
    // The test must come before the cast, because converting an unrepresentable float to int64_t
    // is undefined. The lower limit is inclusive and the upper one exclusive, since -2^63 fits in
    // 64 bits and 2^63 does not. The error text divides by 10,000 to show the Decimal value
    // instead of its scaled count.
    if (!std::isfinite(r) || r < -9223372036854775808.0L || r >= 9223372036854775808.0L)
        Result.RaiseRangeError(NumberText(X / 10000.0L), true);
    return static_cast<int64_t>(r);
}

// Turns the flag of a checked 64-bit operation into a range error. After an overflow N holds only
// the wrapped low bits, so the flag has to be looked at before N is stored; What describes the
// error because the true result is no longer available.
int64_t CheckedBig(TBVXValue& Result, bool Overflow, int64_t N, const char* What) {
    if (Overflow) Result.RaiseRangeError(What, true);
    return N;
}

// +, - and * over numbers; false when the operands are not both numbers.
bool NumericArithmetic(uint8_t Op, TBVXValue& L, TBVXValue& R, TBVXValue& Result) {
    // The kinds are tried in a fixed order: two integers, then any Float, then what remains, which
    // has at least one Decimal. Each later branch relies on the earlier ones having returned.
    // False leaves Result untouched, so the caller can go on to its date and interval cases.
    const uint32_t l = L.DataType, r = R.DataType;
    if (!IsNumberKind(l) || !IsNumberKind(r)) return false;
    // Any code other than add or subtract is computed as a product, so only the handlers of +, -
    // and * may call this.
    const bool add = Op == static_cast<uint8_t>(O::opAdd);
    const bool sub = Op == static_cast<uint8_t>(O::opSubtract);
    if (IsIntegerKind(l) && IsIntegerKind(r)) {
        // Two operands of at most 32 bits give an Integer, never a BigInt: SmallInt 30,000 +
        // 30,000 is stored as Integer 60,000, while Integer 2,000,000,000 + 2,000,000,000 raises
        // the range error.
        if (l != DATATYPE_BIGINT && r != DATATYPE_BIGINT) {
            // Widening first keeps the arithmetic itself from overflowing: the largest product,
            // -2^31 times -2^31, is 2^62 and fits in 64 bits.
            const int64_t i = L.GetAsInteger(), j = R.GetAsInteger();
            StoreInteger(Result, add ? i + j : sub ? i - j : i * j);
            return true;
        }
        // One BigInt operand is enough to make the result a BigInt; the narrower operand is read
        // as 64 bits too.
        const int64_t i = L.GetAsBigInt(), j = R.GetAsBigInt();
        int64_t n = 0;
        // There is no wider integer to compute in here, so the builtins report overflow in place
        // of a check on the result. Plain signed overflow would be undefined behaviour.
        bool overflow = add   ? __builtin_add_overflow(i, j, &n)
                        : sub ? __builtin_sub_overflow(i, j, &n)
                              : __builtin_mul_overflow(i, j, &n);
        Result.SetAsBigInt(CheckedBig(Result, overflow, n, "BIGINT overflow"));
        return true;
    }
    // A Float operand makes the result a Float, whether the other side is an integer or a Decimal.
    if (l == DATATYPE_FLOAT || r == DATATYPE_FLOAT) {
        if (l == DATATYPE_DECIMAL || r == DATATYPE_DECIMAL) {
            // Float with Decimal: the Decimal by its count of ten-thousandths.
            const bool decLeft = l == DATATYPE_DECIMAL;
            // f is always the Float and d the scaled Decimal, whichever side they stood on;
            // decLeft keeps the original order for subtraction, the one operation here where it
            // matters.
            const long double f = decLeft ? R.GetAsFloat() : L.GetAsFloat();
            const long double d = decLeft ? L.GetAsDecimal() : R.GetAsDecimal();
            long double x;
            // Sums are formed at the Decimal's scale and divided once at the end: Float 0.5 +
            // Decimal 1.25 is (5,000 + 12,500) / 10,000 = 1.75. In a product only d carries the
            // scale, so one division removes it.
            if (add)
                x = (f * 10000.0L + d) / 10000.0L;
            else if (sub)
                x = decLeft ? (d - f * 10000.0L) / 10000.0L : (f * 10000.0L - d) / 10000.0L;
            else
                x = f * d / 10000.0L;
            StoreFiniteFloat(Result, x);
            return true;
        }
        // Integers are read as floats as well. The work is done in extended precision and narrowed
        // once, by StoreFiniteFloat.
        const long double f = L.GetAsFloat(), g = R.GetAsFloat();
        StoreFiniteFloat(Result, add ? f + g : sub ? f - g : f * g);
        return true;
    }
    // At least one Decimal, the other an integer or a Decimal.
    if (l == DATATYPE_DECIMAL && r == DATATYPE_DECIMAL) {
        // Both counts have the same scale, so a sum or difference needs no rescaling and stays
        // exact in 64-bit integers.
        const int64_t d = L.GetAsDecimal(), e = R.GetAsDecimal();
        if (!add && !sub) {
            // The product of two scaled counts carries the scale twice, so one factor of 10,000 is
            // divided out: 1.5 * 2.5 is 15,000 * 25,000 / 10,000 = 37,500, which is 3.75. Digits
            // past the fourth decimal are rounded by RoundCount.
            Result.SetAsDecimal(RoundCount(Result, static_cast<long double>(d) * e / 10000.0L));
            return true;
        }
        int64_t n = 0;
        const bool overflow =
            add ? __builtin_add_overflow(d, e, &n) : __builtin_sub_overflow(d, e, &n);
        Result.SetAsDecimal(CheckedBig(Result, overflow, n, "DECIMAL overflow"));
        return true;
    }
    // As in the Float case, i is the integer and d the scaled Decimal regardless of side, with
    // decLeft deciding the direction of a subtraction.
    const bool decLeft = l == DATATYPE_DECIMAL;
    const long double i = decLeft ? R.GetAsBigInt() : L.GetAsBigInt();
    const long double d = decLeft ? L.GetAsDecimal() : R.GetAsDecimal();
    // x is a count of ten-thousandths. A sum must first scale the integer, while a product already
    // has the right scale: 2 + 1.5 is 20,000 + 15,000 = 35,000, and 2 * 1.5 is 2 * 15,000 =
    // 30,000.
    long double x;
    if (add)
        x = i * 10000.0L + d;
    else if (sub)
        x = decLeft ? d - i * 10000.0L : i * 10000.0L - d;
    else
        x = i * d;
    Result.SetAsDecimal(RoundCount(Result, x));
    return true;
}

// Date, Time or Timestamp D plus (Sign 1) or minus (-1) the interval I.
bool AddIntervalToDateTime(TBVXValue& D, TBVXValue& I, int Sign, TBVXValue& Result) {
    const uint32_t t = D.DataType, i = I.DataType;
    // A year-month interval applies to a Date or a Timestamp and keeps that kind; a Time has no
    // month to move, so it falls to the false below.
    if (i == DATATYPE_YEARMONTH) {
        const int32_t months = I.GetAsYearMonthInterval();
        if (t == DATATYPE_DATE) {
            const int32_t d = D.GetAsDate();
            Result.SetAsDate(Sign > 0 ? AddYearMonthIntervalToDate(d, months, I.SubType)
                                      : SubtractYearMonthIntervalFromDate(d, months, I.SubType));
            return true;
        }
        if (t == DATATYPE_TIMESTAMP) {
            const int64_t ts = D.GetAsTimestamp();
            Result.SetAsTimestamp(
                Sign > 0 ? AddYearMonthIntervalToTimestamp(ts, months, I.SubType)
                         : SubtractYearMonthIntervalFromTimestamp(ts, months, I.SubType));
            return true;
        }
        return false;
    }
    if (i != DATATYPE_DAYTIME) return false;
    const int64_t ms = I.GetAsDayTimeInterval();
    // A Time stays a Time and takes only day-time intervals.
    if (t == DATATYPE_TIME) {
        const int32_t tm = D.GetAsTime();
        Result.SetAsTime(Sign > 0 ? AddDayTimeIntervalToTime(tm, ms, I.SubType)
                                  : SubtractDayTimeIntervalFromTime(tm, ms, I.SubType));
        return true;
    }
    if (t == DATATYPE_DATE || t == DATATYPE_TIMESTAMP) {
        // A Date becomes a Timestamp before a day-time interval is applied, and the result stays a
        // Timestamp, because the interval may carry a time of day that a Date could not hold.
        const int64_t ts =
            t == DATATYPE_DATE ? DayNumberToTimestamp(D.GetAsDate()) : D.GetAsTimestamp();
        Result.SetAsTimestamp(Sign > 0 ? AddDayTimeIntervalToTimestamp(ts, ms, I.SubType)
                                       : SubtractDayTimeIntervalFromTimestamp(ts, ms, I.SubType));
        return true;
    }
    return false;
}

// An interval plus or minus another interval or an integer (read as the
// interval's kind: months, or days).
bool IntervalArithmetic(TBVXValue& I, TBVXValue& Other, int Sign, TBVXValue& Result) {
    if (I.DataType == DATATYPE_YEARMONTH) {
        // Both terms are widened before the sign is applied, so neither negating the least 32-bit
        // value nor the sum can overflow; the range is checked afterwards on the exact m.
        const int64_t m =
            int64_t{I.GetAsYearMonthInterval()} + Sign * int64_t{Other.GetAsYearMonthInterval()};
        if (m < std::numeric_limits<int32_t>::min() || m > std::numeric_limits<int32_t>::max())
            Result.RaiseRangeError(std::to_string(m), true);
        Result.SetAsYearMonthInterval(static_cast<int32_t>(m));
        return true;
    }
    if (I.DataType == DATATYPE_DAYTIME) {
        const int64_t a = I.GetAsDayTimeInterval(), b = Other.GetAsDayTimeInterval();
        int64_t n = 0;
        // Subtraction is done directly instead of adding a negated b, since the least 64-bit value
        // has no negative.
        const bool overflow =
            Sign > 0 ? __builtin_add_overflow(a, b, &n) : __builtin_sub_overflow(a, b, &n);
        Result.SetAsDayTimeInterval(CheckedBig(Result, overflow, n, "interval overflow"));
        return true;
    }
    return false;
}

// An interval times an integer.
bool IntervalTimes(TBVXValue& I, TBVXValue& N, TBVXValue& Result) {
    // Refusing anything but an integer in the second place is what lets OperatorMultiply try the
    // operands in both orders without mistaking one for the other.
    if (!IsIntegerKind(N.DataType)) return false;
    if (I.DataType == DATATYPE_YEARMONTH) {
        Result.SetAsYearMonthInterval(
            MultiplyYearMonthInterval(I.GetAsYearMonthInterval(), I.SubType, N.GetAsInteger()));
        return true;
    }
    if (I.DataType == DATATYPE_DAYTIME) {
        Result.SetAsDayTimeInterval(
            MultiplyDayTimeInterval(I.SubType, I.GetAsDayTimeInterval(), N.GetAsBigInt()));
        return true;
    }
    return false;
}

// A combination the validator should not have admitted: refused, never
// left with the previous result.
void Unsupported(TBVXValue& L, TBVXValue& Result) {
    Result.RaiseConversionError(L.GetAsString(), true);
}

// Tests a divisor by its own kind. A Decimal is zero exactly when its scaled count is, so 0.0001,
// with a count of 1, is not; a Float of -0.0 equals 0.0 and counts as zero. Integers and intervals
// are read as 64-bit counts.
bool IsZero(TBVXValue& V) {
    switch (V.DataType) {
        case DATATYPE_FLOAT:
            return V.GetAsFloat() == 0.0;
        case DATATYPE_DECIMAL:
            return V.GetAsDecimal() == 0;
        default:
            return V.GetAsBigInt() == 0;
    }
}

}  // namespace

// Stores a computed Float and refuses infinity and NaN with the range error. It stands outside the
// unnamed namespace because ROUND and TRUNCATE store their Float results through it as well.
void StoreFiniteFloat(TBVXValue& Result, long double X) {
    // Checked after narrowing: an extended value beyond the double range is
    // finite until it is stored.
    const double narrowed = static_cast<double>(X);
    // The error quotes X and not narrowed, which by now may be just an infinity: where long double
    // has the wider range, 1e308 * 10 is reported as 1e+309.
    if (!std::isfinite(narrowed)) Result.RaiseRangeError(NumberText(X), true);
    Result.SetAsFloat(narrowed);
}

// Fills the two handler tables by position. No entry names the operator it serves, so inserting,
// removing or swapping one silently moves handlers to other slots; the order here and the
// numbering used for the lookup must change together.
void TBVXExprEvaluator::InitOperatorHandlers() {
    using E = TBVXExprEvaluator;
    OperatorHandlers = {&E::OperatorAdd,
                        &E::OperatorAnd,
                        &E::OperatorDivide,
                        &E::OperatorEqual,
                        &E::OperatorGreaterOrEqual,
                        &E::OperatorGreater,
                        &E::OperatorLessOrEqual,
                        &E::OperatorLess,
                        &E::OperatorMod,
                        &E::OperatorMultiply,
                        &E::OperatorNotEqual,
                        &E::OperatorNegate,
                        &E::OperatorNot,
                        &E::OperatorOr,
                        &E::OperatorSubtract,
                        &E::OperatorIntervalSubtract};
    ExtendedOperatorHandlers = {&E::OperatorBetween,    &E::OperatorContains,
                                &E::OperatorIn,         &E::OperatorIsNotNull,
                                &E::OperatorIsNull,     &E::OperatorLike,
                                &E::OperatorNotBetween, &E::OperatorDoesNotContain,
                                &E::OperatorNotIn,      &E::OperatorNotLike};
}

// ---- arithmetic ----

bool TBVXExprEvaluator::EvaluateOperands(TBVXExprToken* Token) {
    // Both sides are evaluated before either is tested, so the right operand runs even when the
    // left is NULL. AND and OR avoid this routine for that reason. On false the handler must
    // return at once and leave Token->Value to NullCheck.
    Evaluate(Token->Left);
    Evaluate(Token->Right);
    return !NullCheck(Token, Token->Left, Token->Right);
}

void TBVXExprEvaluator::OperatorAdd(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    // The left operand alone selects concatenation, and the right one is read as text whatever its
    // kind. This has to precede the numeric and interval cases, which know nothing of text.
    if (l.IsTextKind()) {
        StoreText(result, l.GetAsString() + r.GetAsString());
        return;
    }
    if (l.IsBytesKind()) {
        // The bytes are copied out first, so appending changes the copy and not the left operand's
        // value.
        TBVXBytes bytes = l.GetAsBytes();
        const TBVXBytes right = r.GetAsBytes();
        bytes.insert(bytes.end(), right.begin(), right.end());
        result.SetAsBytes(bytes);
        return;
    }
    // From here on each helper either stores a result and returns true or declines with false, so
    // the calls form a chain that ends in Unsupported.
    if (NumericArithmetic(Token->Code, l, r, result)) return;
    if (AddIntervalToDateTime(l, r, 1, result)) return;
    if (IsIntervalKind(l.DataType)) {
        // An interval plus a date or time is the date or time plus it.
        if (AddIntervalToDateTime(r, l, 1, result)) return;
        // Must stay behind the date and time attempt above: IntervalArithmetic checks only the
        // kind of its first operand and would read a Date on the right as an interval.
        if (IntervalArithmetic(l, r, 1, result)) return;
    }
    // An integer plus an interval is the interval plus the integer.
    if (IsIntegerKind(l.DataType) && IntervalArithmetic(r, l, 1, result)) return;
    Unsupported(l, result);
}

void TBVXExprEvaluator::OperatorSubtract(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    // Unlike addition, subtraction has no mirrored attempts: an integer or an interval minus a
    // date has no meaning here and ends in Unsupported.
    if (NumericArithmetic(Token->Code, l, r, result)) return;
    const uint32_t lt = l.DataType, rt = r.DataType;
    // The difference of two points in time is an interval whose unit range comes from
    // Token->SubType, since neither operand has one to give.
    if (lt == DATATYPE_DATE && rt == DATATYPE_DATE) {
        result.SetAsDayTimeInterval(
            DateDifferenceAsDayTime(l.GetAsDate(), r.GetAsDate(), Token->SubType));
        return;
    }
    if (lt == DATATYPE_TIME && rt == DATATYPE_TIME) {
        result.SetAsDayTimeInterval(
            TimeDifferenceAsDayTime(l.GetAsTime(), r.GetAsTime(), Token->SubType));
        return;
    }
    // A Timestamp less a Timestamp, or less a Date taken as its midnight.
    if (lt == DATATYPE_TIMESTAMP && (rt == DATATYPE_TIMESTAMP || rt == DATATYPE_DATE)) {
        const int64_t right =
            rt == DATATYPE_DATE ? DayNumberToTimestamp(r.GetAsDate()) : r.GetAsTimestamp();
        result.SetAsDayTimeInterval(
            TimestampDifferenceAsDayTime(l.GetAsTimestamp(), right, Token->SubType));
        return;
    }
    // Reached once the pairs of two dates or times are gone, so a date or time on the left can
    // only be combined with an interval.
    if (AddIntervalToDateTime(l, r, -1, result)) return;
    if (IsIntervalKind(lt) && IntervalArithmetic(l, r, -1, result)) return;
    Unsupported(l, result);
}

void TBVXExprEvaluator::OperatorMultiply(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    // Token->Code must be neither the add nor the subtract code, as NumericArithmetic takes what
    // is left for multiplication.
    if (NumericArithmetic(Token->Code, l, r, result)) return;
    if (IntervalTimes(l, r, result)) return;
    // An integer times an interval is the interval times the integer.
    if (IntervalTimes(r, l, result)) return;
    Unsupported(l, result);
}

void TBVXExprEvaluator::OperatorDivide(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    // A zero divisor gives NULL in both modes (intervals as well).
    if (IsZero(r)) {
        result.SetNull(true);
        return;
    }
    const uint32_t lt = l.DataType, rt = r.DataType;
    if (IsNumberKind(lt) && IsNumberKind(rt)) {
        // The divisor is known to be nonzero from here on. The left kind is examined first, then
        // the right, because the place of the Decimal scale in the formula depends on both.
        if (lt == DATATYPE_DECIMAL) {
            const long double d = l.GetAsDecimal();
            // By an integer the count is divided directly: 1.0000 / 3 is 10,000 / 3, rounded to
            // 3,333, or 0.3333. By a Float the scale is removed and a Float stored. By a Decimal
            // the two scales cancel and one is put back: 1 / 4 is 10,000 / 40,000 * 10,000 =
            // 2,500, or 0.25.
            if (IsIntegerKind(rt))
                result.SetAsDecimal(
                    RoundCount(result, d / static_cast<long double>(r.GetAsBigInt())));
            else if (rt == DATATYPE_FLOAT)
                StoreFiniteFloat(result, d / r.GetAsFloat() / 10000.0L);
            else
                result.SetAsDecimal(RoundCount(result, d / r.GetAsDecimal() * 10000.0L));
            return;
        }
        if (rt == DATATYPE_DECIMAL) {
            const long double e = r.GetAsDecimal();
            // Dividing by the scaled count e leaves the quotient 10,000 times too small. A Float
            // result multiplies that back once; a Decimal result needs its own scale as well,
            // hence 100,000,000: 1 / 0.5 is 1 / 5,000 * 100,000,000 = 20,000, which is 2.0000.
            if (IsIntegerKind(lt))
                result.SetAsDecimal(RoundCount(
                    result, static_cast<long double>(l.GetAsBigInt()) / e * 100000000.0L));
            else
                StoreFiniteFloat(result, l.GetAsFloat() / e * 10000.0L);
            return;
        }
        // Without a Decimal the quotient is a Float even for two integers: 7 / 2 gives 3.5, not 3.
        // Integers are converted from their 64-bit value directly to extended precision.
        const long double f = IsIntegerKind(lt) ? static_cast<long double>(l.GetAsBigInt())
                                                : static_cast<long double>(l.GetAsFloat());
        const long double g = IsIntegerKind(rt) ? static_cast<long double>(r.GetAsBigInt())
                                                : static_cast<long double>(r.GetAsFloat());
        StoreFiniteFloat(result, f / g);
        return;
    }
    // An interval can be divided only by an integer; the quotient keeps the interval's kind and is
    // computed with its subtype.
    if (lt == DATATYPE_YEARMONTH && IsIntegerKind(rt)) {
        result.SetAsYearMonthInterval(
            DivideYearMonthInterval(l.GetAsYearMonthInterval(), l.SubType, r.GetAsInteger()));
        return;
    }
    if (lt == DATATYPE_DAYTIME && IsIntegerKind(rt)) {
        result.SetAsDayTimeInterval(
            DivideDayTimeInterval(l.SubType, l.GetAsDayTimeInterval(), r.GetAsBigInt()));
        return;
    }
    Unsupported(l, result);
}

void TBVXExprEvaluator::OperatorMod(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    const uint32_t lt = l.DataType, rt = r.DataType;
    // The C++ remainder is used, so the sign follows the left operand: -7 MOD 3 is -1 and 7 MOD -3
    // is 1. The zero test must come first, since an integer remainder by zero is undefined.
    if (IsIntegerKind(lt) && IsIntegerKind(rt)) {
        if (IsZero(r)) {
            result.SetNull(true);
            return;
        }
        if (lt != DATATYPE_BIGINT && rt != DATATYPE_BIGINT) {
            // In 64 bits, so that the least integer MOD -1 is 0, not a trap.
            StoreInteger(result, int64_t{l.GetAsInteger()} % int64_t{r.GetAsInteger()});
        } else {
            const int64_t i = l.GetAsBigInt(), j = r.GetAsBigInt();
            // Every integer is divisible by -1, so 0 is the exact answer. Computing it would
            // overflow when i is the least 64-bit value.
            result.SetAsBigInt(j == -1 ? 0 : i % j);
        }
        return;
    }
    if (lt == DATATYPE_YEARMONTH) {
        // The divisor is read as the same kind of interval as the left side, and zero is tested on
        // that reading, the one actually used below.
        const int32_t j = r.GetAsYearMonthInterval();
        if (j == 0) {
            result.SetNull(true);
            return;
        }
        result.SetAsYearMonthInterval(
            static_cast<int32_t>(int64_t{l.GetAsYearMonthInterval()} % int64_t{j}));
        return;
    }
    if (lt == DATATYPE_DAYTIME) {
        const int64_t j = r.GetAsDayTimeInterval();
        if (j == 0) {
            result.SetNull(true);
            return;
        }
        // The same guard for -1 as with BigInt. The year-month case needs none because it widens
        // 32-bit values to 64 bits.
        result.SetAsDayTimeInterval(j == -1 ? 0 : l.GetAsDayTimeInterval() % j);
        return;
    }
    Unsupported(l, result);
}

// Negation is unary and uses only Left, so it does its own evaluation and NULL test. In two's
// complement the least value of a width has no positive counterpart, which is why the
// integer-based kinds check for it.
void TBVXExprEvaluator::OperatorNegate(TBVXExprToken* Token) {
    Evaluate(Token->Left);
    if (NullCheck(Token, Token->Left)) return;
    TBVXValue& v = *Token->Left->Value;
    TBVXValue& result = *Token->Value;
    switch (v.DataType) {
        case DATATYPE_SMALLINT: {
            // Negated in 32 bits, where -32,768 becomes 32,768 without wrapping and can then be
            // refused as too large for a SmallInt.
            const int32_t n = -int32_t{v.GetAsSmallInt()};
            if (n > std::numeric_limits<int16_t>::max())
                result.RaiseRangeError(std::to_string(n), true);
            result.SetAsSmallInt(static_cast<int16_t>(n));
            return;
        }
        case DATATYPE_INTEGER:
            StoreInteger(result, -int64_t{v.GetAsInteger()});
            return;
        case DATATYPE_BIGINT: {
            const int64_t n = v.GetAsBigInt();
            // No wider type is at hand, so the one value that cannot be negated is caught
            // beforehand.
            if (n == std::numeric_limits<int64_t>::min())
                result.RaiseRangeError(std::to_string(n), true);
            result.SetAsBigInt(-n);
            return;
        }
        case DATATYPE_FLOAT:
            // Changing the sign of a double cannot overflow, so no check is needed.
            result.SetAsFloat(-v.GetAsFloat());
            return;
        case DATATYPE_DECIMAL: {
            const int64_t d = v.GetAsDecimal();
            if (d == std::numeric_limits<int64_t>::min())
                result.RaiseRangeError(std::to_string(d), true);
            result.SetAsDecimal(-d);
            return;
        }
        case DATATYPE_YEARMONTH:
            StoreInteger(result, -int64_t{v.GetAsYearMonthInterval()});
            return;
        case DATATYPE_DAYTIME: {
            const int64_t n = v.GetAsDayTimeInterval();
            if (n == std::numeric_limits<int64_t>::min())
                result.RaiseRangeError(std::to_string(n), true);
            result.SetAsDayTimeInterval(-n);
            return;
        }
        default:
            Unsupported(v, result);
    }
}

// Subtraction whose result kind is fixed by the token: Token->DataType chooses between a
// year-month and a day-time interval, and Token->SubType its units. Only dates, times and
// Timestamps are accepted.
void TBVXExprEvaluator::OperatorIntervalSubtract(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    TBVXValue& l = *Token->Left->Value;
    TBVXValue& r = *Token->Right->Value;
    TBVXValue& result = *Token->Value;
    const uint32_t lt = l.DataType, rt = r.DataType;
    const bool yearMonth = Token->DataType == static_cast<int32_t>(DATATYPE_YEARMONTH);
    if (lt == DATATYPE_TIME && rt == DATATYPE_TIME) {
        result.SetAsDayTimeInterval(
            TimeDifferenceAsDayTime(l.GetAsTime(), r.GetAsTime(), Token->SubType));
        return;
    }
    if ((lt == DATATYPE_DATE || lt == DATATYPE_TIMESTAMP) &&
        (rt == DATATYPE_DATE || rt == DATATYPE_TIMESTAMP)) {
        // The year-month form works on dates alone, so Timestamps are read as their dates first.
        // This test precedes the day-time branches because it holds for every mix of Date and
        // Timestamp.
        if (yearMonth) {
            result.SetAsYearMonthInterval(
                DateDifferenceAsYearMonth(l.GetAsDate(), r.GetAsDate(), Token->SubType));
        } else if (lt == DATATYPE_DATE && rt == DATATYPE_DATE) {
            result.SetAsDayTimeInterval(
                DateDifferenceAsDayTime(l.GetAsDate(), r.GetAsDate(), Token->SubType));
        } else if (lt == DATATYPE_TIMESTAMP && rt == DATATYPE_TIMESTAMP) {
            result.SetAsDayTimeInterval(TimestampDifferenceAsDayTime(
                l.GetAsTimestamp(), r.GetAsTimestamp(), Token->SubType));
        } else {
            // A Timestamp with a Date: the difference of the two dates.
            result.SetAsDayTimeInterval(
                DateDifferenceAsDayTime(l.GetAsDate(), r.GetAsDate(), Token->SubType));
        }
        return;
    }
    Unsupported(l, result);
}

// ---- comparisons ----

namespace {

// Left against Right under the operator's partial length and Left's
// collation: -1, 0 or 1.
int32_t CompareOperands(const TBVXExprToken* Token) {
    // The collation is the left operand's, so exchanging the operands can change which collation
    // decides the comparison.
    return Token->Left->Value->Compare(*Token->Right->Value, Token->PartialLength, false,
                                       static_cast<uint32_t>(Token->Left->Collation));
}

}  // namespace

// The six comparison handlers share one pattern: when EvaluateOperands returns false they write
// nothing more, otherwise they turn the three-way result of CompareOperands into a Boolean.
void TBVXExprEvaluator::OperatorEqual(TBVXExprToken* Token) {
    if (EvaluateOperands(Token)) Token->Value->SetAsBoolean(CompareOperands(Token) == 0);
}

void TBVXExprEvaluator::OperatorNotEqual(TBVXExprToken* Token) {
    if (EvaluateOperands(Token)) Token->Value->SetAsBoolean(CompareOperands(Token) != 0);
}

void TBVXExprEvaluator::OperatorGreater(TBVXExprToken* Token) {
    // The handlers test for the exact values 1, 0 and -1, so Compare has to return these and not
    // just any positive or negative number.
    if (EvaluateOperands(Token)) Token->Value->SetAsBoolean(CompareOperands(Token) == 1);
}

void TBVXExprEvaluator::OperatorGreaterOrEqual(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    const int32_t c = CompareOperands(Token);
    Token->Value->SetAsBoolean(c == 0 || c == 1);
}

void TBVXExprEvaluator::OperatorLess(TBVXExprToken* Token) {
    if (EvaluateOperands(Token)) Token->Value->SetAsBoolean(CompareOperands(Token) == -1);
}

void TBVXExprEvaluator::OperatorLessOrEqual(TBVXExprToken* Token) {
    if (!EvaluateOperands(Token)) return;
    const int32_t c = CompareOperands(Token);
    Token->Value->SetAsBoolean(c == -1 || c == 0);
}

// ---- logic ----

void TBVXExprEvaluator::OperatorNot(TBVXExprToken* Token) {
    Evaluate(Token->Left);
    if (NullCheck(Token, Token->Left)) return;
    Token->Value->SetAsBoolean(!Token->Left->Value->GetAsBoolean());
}

void TBVXExprEvaluator::OperatorAnd(TBVXExprToken* Token) {
    TBVXValue& result = *Token->Value;
    // The left side is evaluated alone, because a false there settles the result and the right
    // side is then never evaluated.
    Evaluate(Token->Left);
    TBVXValue& l = *Token->Left->Value;
    if (l.IsNull()) {
        // A NULL on the left does not settle the result, so the right side is still needed: under
        // standard behavior NULL AND false is false, while NULL AND true and NULL AND NULL are
        // NULL.
        Evaluate(Token->Right);
        TBVXValue& r = *Token->Right->Value;
        if (StandardNullBehavior) {
            if (r.IsNull() || r.GetAsBoolean())
                result.SetNull(true);
            else
                result.SetAsBoolean(false);
        } else {
            result.SetAsBoolean(!r.IsNull() && r.GetAsBoolean());
        }
        return;
    }
    if (!l.GetAsBoolean()) {
        result.SetAsBoolean(false);
        return;
    }
    Evaluate(Token->Right);
    TBVXValue& r = *Token->Right->Value;
    // The left side is true here, so the result is that of the right side, including its NULL
    // under standard behavior. IsNull is tested before GetAsBoolean so that a NULL is not read as
    // a Boolean.
    if (StandardNullBehavior && r.IsNull())
        result.SetNull(true);
    else
        result.SetAsBoolean(!r.IsNull() && r.GetAsBoolean());
}

void TBVXExprEvaluator::OperatorOr(TBVXExprToken* Token) {
    TBVXValue& result = *Token->Value;
    Evaluate(Token->Left);
    TBVXValue& l = *Token->Left->Value;
    // The mirror image of AND: under standard behavior a NULL on the left still gives true when
    // the right side is true, and NULL otherwise.
    if (StandardNullBehavior && l.IsNull()) {
        Evaluate(Token->Right);
        TBVXValue& r = *Token->Right->Value;
        if (r.IsNull() || !r.GetAsBoolean())
            result.SetNull(true);
        else
            result.SetAsBoolean(true);
        return;
    }
    // A true left side settles the result and the right side is not evaluated.
    if (!l.IsNull() && l.GetAsBoolean()) {
        result.SetAsBoolean(true);
        return;
    }
    // The left side is false here, or NULL without standard behavior, so the right side decides
    // alone.
    Evaluate(Token->Right);
    TBVXValue& r = *Token->Right->Value;
    if (StandardNullBehavior && r.IsNull())
        result.SetNull(true);
    else
        result.SetAsBoolean(!r.IsNull() && r.GetAsBoolean());
}

// ---- predicates ----

namespace {

// Like CompareOperands, but for two chosen items of a predicate. The collation comes from A, so
// callers pass the tested value first.
int32_t CompareItems(const TBVXExprToken* Token, const TBVXExprToken* A, const TBVXExprToken* B) {
    return A->Value->Compare(*B->Value, Token->PartialLength, false,
                             static_cast<uint32_t>(A->Collation));
}

}  // namespace

void TBVXExprEvaluator::OperatorBetween(TBVXExprToken* Token) {
    TBVXExprToken* value = ItemAt(Token, kPredicateValue);
    TBVXExprToken* low = ItemAt(Token, kBetweenLow);
    TBVXExprToken* high = ItemAt(Token, kBetweenHigh);
    Evaluate(value);
    // A value that fails this test ends the work before either bound is evaluated.
    if (NullCheck(Token, value)) return;
    Evaluate(low);
    Evaluate(high);
    // Both bounds are tested before any comparison, so a NULL bound is handed to NullCheck even
    // where the other bound alone would have decided.
    if (NullCheck(Token, low, high)) return;
    const int32_t c1 = CompareItems(Token, value, low);
    bool inside = false;
    // Both bounds are inclusive, and the upper one is compared only if the value is not below the
    // lower. Bounds in the wrong order contain nothing: 5 BETWEEN 10 AND 1 fails at the first
    // comparison.
    if (c1 == 0 || c1 == 1) {
        const int32_t c2 = CompareItems(Token, value, high);
        inside = c2 == -1 || c2 == 0;
    }
    Token->Value->SetAsBoolean(inside);
}

void TBVXExprEvaluator::OperatorNotBetween(TBVXExprToken* Token) {
    TBVXExprToken* value = ItemAt(Token, kPredicateValue);
    TBVXExprToken* low = ItemAt(Token, kBetweenLow);
    TBVXExprToken* high = ItemAt(Token, kBetweenHigh);
    Evaluate(value);
    if (NullCheck(Token, value)) return;
    Evaluate(low);
    Evaluate(high);
    if (NullCheck(Token, low, high)) return;
    const int32_t c1 = CompareItems(Token, value, low);
    // The exact opposite of BETWEEN for non-null operands: below the low bound or above the high
    // one. With reversed bounds it is true, as for 5 NOT BETWEEN 10 AND 1.
    bool outside = c1 == -1;
    if (!outside) outside = CompareItems(Token, value, high) == 1;
    Token->Value->SetAsBoolean(outside);
}

void TBVXExprEvaluator::OperatorIn(TBVXExprToken* Token) {
    TBVXExprToken* value = ItemAt(Token, kPredicateValue);
    Evaluate(value);
    if (NullCheck(Token, value)) return;
    TBVXExprToken* first = ItemAt(Token, kInFirstMember);
    // The first member tells the two forms apart: a query stands for the whole list and goes to
    // InQuery, which puts the answer into Token; otherwise the members are expressions compared
    // one by one.
    if (first && first->Kind == TokenKind::tkQuery) {
        Evaluate(first);
        InQuery(value, Token->PartialLength, first, Token);
        return;
    }
    // Set beforehand so that a list without a match, or without members, ends as false and not
    // with the value of an earlier evaluation.
    Token->Value->SetAsBoolean(false);
    for (int32_t i = kInFirstMember; i < Token->Count; ++i) {
        TBVXExprToken* item = ItemAt(Token, i);
        if (!item) continue;
        Evaluate(item);
        if (StandardNullBehavior && item->Value->IsNull()) continue;
        // The first match ends the loop, so later members are not evaluated.
        if (CompareItems(Token, value, item) == 0) {
            Token->Value->SetAsBoolean(true);
            return;
        }
    }
}

void TBVXExprEvaluator::OperatorNotIn(TBVXExprToken* Token) {
    TBVXExprToken* value = ItemAt(Token, kPredicateValue);
    Evaluate(value);
    if (NullCheck(Token, value)) return;
    TBVXExprToken* first = ItemAt(Token, kInFirstMember);
    if (first && first->Kind == TokenKind::tkQuery) {
        Evaluate(first);
        InQuery(value, Token->PartialLength, first, Token);
        // InQuery answers the positive question in Token->Value, and that answer is inverted in
        // place.
        Token->Value->SetAsBoolean(!Token->Value->GetAsBoolean());
        return;
    }
    bool anyNonNull = false, found = false;
    for (int32_t i = kInFirstMember; i < Token->Count; ++i) {
        TBVXExprToken* item = ItemAt(Token, i);
        if (!item) continue;
        // Unlike IN, the loop has no early exit: every member present is evaluated even after a
        // match, and only the comparisons stop.
        Evaluate(item);
        if (item->Value->IsNull()) continue;
        anyNonNull = true;
        if (!found && CompareItems(Token, value, item) == 0) found = true;
    }
    // True takes at least one non-null member and no match among them: 3 NOT IN (1, 2) is true and
    // 1 NOT IN (1, 2) is false.
    Token->Value->SetAsBoolean(anyNonNull && !found);
}

void TBVXExprEvaluator::OperatorIsNull(TBVXExprToken* Token) {
    // There is no NullCheck here, because a NULL operand is the very thing asked about; the answer
    // is always true or false. The predicate value must be present, as it is dereferenced below
    // without a test.
    Evaluate(ItemAt(Token, kPredicateValue));
    // The marker is optional. It is evaluated when present, but its value has no part in the
    // result.
    if (TBVXExprToken* marker = ItemAt(Token, kIsNullMarker)) Evaluate(marker);
    Token->Value->SetAsBoolean(ItemAt(Token, kPredicateValue)->Value->IsNull());
}

void TBVXExprEvaluator::OperatorIsNotNull(TBVXExprToken* Token) {
    Evaluate(ItemAt(Token, kPredicateValue));
    if (TBVXExprToken* marker = ItemAt(Token, kIsNullMarker)) Evaluate(marker);
    Token->Value->SetAsBoolean(!ItemAt(Token, kPredicateValue)->Value->IsNull());
}

namespace {

// Shared by LIKE and NOT LIKE: false when the result was made NULL.
// The text of V, read in place where V holds text; otherwise converted into
// Scratch.
std::string_view TextOf(TBVXValue& V, std::string& Scratch) {
    // A view into V is valid only while V keeps its buffer, and a view into Scratch only while
    // Scratch lives unchanged. The caller must therefore own a Scratch that outlasts the use of
    // the view.
    if (V.IsTextKind() && !V.IsNull()) {
        int32_t length = 0;
        const char* p = V.GetStringBuffer(length);
        if (p) return {p, static_cast<size_t>(length)};
    }
    Scratch = V.GetAsString();
    return Scratch;
}

// Match is written only when true is returned. On false the result is already NULL and the caller
// must not store anything, which is how NOT LIKE keeps a NULL instead of inverting it.
bool EvaluateLike(TBVXExprEvaluator& E, bool Standard, TBVXExprToken* Token, bool& Match) {
    TBVXExprToken* value = ItemAt(Token, kPredicateValue);
    TBVXExprToken* pattern = ItemAt(Token, kLikePattern);
    TBVXExprToken* escape = ItemAt(Token, kLikeEscape);
    E.Evaluate(value);
    // Under standard behavior a NULL value ends the work before the pattern and the escape are
    // evaluated. Otherwise a NULL goes on as the text GetAsString gives for it.
    if (Standard && value->Value->IsNull()) {
        Token->Value->SetNull(true);
        return false;
    }
    E.Evaluate(pattern);
    char escapeChar = 0;
    if (escape) {
        E.Evaluate(escape);
        // An empty escape text means no escape character.
        const std::string text = escape->Value->GetAsString();
        // Only the first char of the escape text counts; the rest is ignored.
        if (!text.empty()) escapeChar = text[0];
    }
    if (Standard && pattern->Value->IsNull()) {
        Token->Value->SetNull(true);
        return false;
    }
    // One scratch for each operand, since both views are in use at once during the match and a
    // shared buffer would let the second conversion overwrite the first text.
    std::string textScratch, patternScratch;
    Match =
        MatchPattern(static_cast<uint32_t>(value->Collation), TextOf(*value->Value, textScratch),
                     TextOf(*pattern->Value, patternScratch), escapeChar, '_', '%');
    return true;
}

}  // namespace

void TBVXExprEvaluator::OperatorLike(TBVXExprToken* Token) {
    bool match = false;
    if (EvaluateLike(*this, StandardNullBehavior, Token, match)) Token->Value->SetAsBoolean(match);
}

void TBVXExprEvaluator::OperatorNotLike(TBVXExprToken* Token) {
    bool match = false;
    // The match is inverted only after EvaluateLike has confirmed that there is one to invert.
    if (EvaluateLike(*this, StandardNullBehavior, Token, match)) Token->Value->SetAsBoolean(!match);
}

void TBVXExprEvaluator::OperatorContains(TBVXExprToken* Token) {
    TBVXExprToken* column = ItemAt(Token, kPredicateValue);
    TBVXExprToken* search = ItemAt(Token, kContainsSearch);
    Evaluate(column);
    // The search expression is evaluated only once the column has passed this test.
    if (NullCheck(Token, column)) return;
    Evaluate(search);
    Contains(column, search, Token);
}

void TBVXExprEvaluator::OperatorDoesNotContain(TBVXExprToken* Token) {
    TBVXExprToken* column = ItemAt(Token, kPredicateValue);
    TBVXExprToken* search = ItemAt(Token, kContainsSearch);
    Evaluate(column);
    if (NullCheck(Token, column)) return;
    Evaluate(search);
    Contains(column, search, Token);
    // Contains leaves its answer in Token->Value, so the inversion has to follow the call.
    Token->Value->SetAsBoolean(!Token->Value->GetAsBoolean());
}

}  // namespace dbengine
