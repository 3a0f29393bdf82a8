// The evaluator's conditional functions (CASE, COALESCE, IF, IFNULL, NULLIF),
// the final steps of AVG, STDDEV and RUNSUM, and EXISTS.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "dbengine/eval/evaluator.h"

namespace dbengine {

namespace {

// Computes conditional results, the last step of two aggregates, a running total and EXISTS. Each
// handler fetches its token's items by position, evaluates those it needs and leaves the outcome
// in the token's own Value. CASE, COALESCE, IF and IFNULL evaluate lazily, so a branch that isn't
// reached is never run and cannot raise an error. The aggregate handlers switch on the type of the
// evaluated sum, and the running total also reads its previous result back from the token.
constexpr uint8_t kElseMarker = CodeByte(ClauseCode::ccDefault);

}  // namespace

void TBVXExprEvaluator::InitConditionalHandlers() {
    using F = SQLFunctionCode;
    using E = TBVXExprEvaluator;
    SetFunctionHandler(F::fcCase, &E::FunctionCase);
    SetFunctionHandler(F::fcCoalesce, &E::FunctionCoalesce);
    SetFunctionHandler(F::fcIf, &E::FunctionIf);
    SetFunctionHandler(F::fcIfNull, &E::FunctionIfNull);
    SetFunctionHandler(F::fcNullIf, &E::FunctionNullIf);
    SetFunctionHandler(F::fcAvg, &E::FunctionAvg);
    SetFunctionHandler(F::fcStdDev, &E::FunctionStdDev);
    SetFunctionHandler(F::fcRunSum, &E::FunctionRunSum);
    SetFunctionHandler(F::fcExists, &E::FunctionExists);
}

// Walks conditions and results in step and stops at the first condition that holds; later
// conditions and the results of the other branches stay unevaluated.
void TBVXExprEvaluator::FunctionCase(TBVXExprToken* Token) {
    TBVXExprToken* conditions = ItemAt(Token, kCaseConditions);
    TBVXExprToken* results = ItemAt(Token, kCaseResults);
    // Pairs are matched by index, so the shorter list sets the limit and neither is read past its
    // end.
    const int32_t n = std::min(conditions->Count, results->Count);
    for (int32_t i = 0; i < n; ++i) {
        TBVXExprToken* condition = ItemAt(conditions, i);
        // The ELSE entry is a marker recognised by its code. It is tested before Evaluate, so the
        // marker itself is never evaluated as a condition.
        bool chosen = condition->Code == kElseMarker;
        if (!chosen) {
            Evaluate(condition);
            // A NULL condition counts as not true, and the walk goes on to the next pair.
            chosen = !condition->Value->IsNull() && condition->Value->GetAsBoolean();
        }
        if (!chosen) continue;
        TBVXExprToken* result = ItemAt(results, i);
        Evaluate(result);
        if (StandardNullBehavior && result->Value->IsNull())
            Token->Value->SetNull(true);
        else
            Token->Value->Assign(*result->Value);
        return;
    }
    // The parser always ends with ELSE; a list without it chooses nothing.
    Token->Value->SetNull(true);
}

void TBVXExprEvaluator::FunctionCoalesce(TBVXExprToken* Token) {
    // NULL is set up front so that an empty list, or one whose items are all NULL, needs no
    // further step after the loop.
    Token->Value->SetNull(true);
    for (int32_t i = 0; i < Token->Count; ++i) {
        TBVXExprToken* item = ItemAt(Token, i);
        if (!item) continue;
        Evaluate(item);
        if (!item->Value->IsNull()) {
            Token->Value->Assign(*item->Value);
            return;
        }
    }
}

// Only the chosen branch is evaluated. A NULL condition selects the else branch, just as false
// does.
void TBVXExprEvaluator::FunctionIf(TBVXExprToken* Token) {
    TBVXExprToken* condition = ItemAt(Token, kIfCondition);
    Evaluate(condition);
    const bool holds = !condition->Value->IsNull() && condition->Value->GetAsBoolean();
    TBVXExprToken* chosen = ItemAt(Token, holds ? kIfThen : kIfElse);
    Evaluate(chosen);
    Token->Value->Assign(*chosen->Value);
}

// Uses the same item positions as IF: the tested value sits in the condition's place, the result
// for NULL in the then place and the result for any other value in the else place.
void TBVXExprEvaluator::FunctionIfNull(TBVXExprToken* Token) {
    TBVXExprToken* tested = ItemAt(Token, kIfCondition);
    Evaluate(tested);
    TBVXExprToken* chosen = ItemAt(Token, tested->Value->IsNull() ? kIfThen : kIfElse);
    Evaluate(chosen);
    Token->Value->Assign(*chosen->Value);
}

void TBVXExprEvaluator::FunctionNullIf(TBVXExprToken* Token) {
    TBVXExprToken* a = ItemAt(Token, kFirstArgument);
    TBVXExprToken* b = ItemAt(Token, kSecondArgument);
    Evaluate(a);
    Evaluate(b);
    // A NULL on either side never counts as equal, so the first argument is returned: (5, 5) gives
    // NULL, (5, 6) gives 5 and (5, NULL) gives 5. The comparison goes by the first argument's
    // collation.
    if (!a->Value->IsNull() && !b->Value->IsNull() &&
        a->Value->Compare(*b->Value, Token->PartialLength, false,
                          static_cast<uint32_t>(a->Collation)) == 0) {
        Token->Value->SetNull(true);
        return;
    }
    Token->Value->Assign(*a->Value);
}

// Divides the accumulated sum by the count, keeping the sum's type for the result. A count of 0
// gives 0 instead of a division by zero.
void TBVXExprEvaluator::FunctionAvg(TBVXExprToken* Token) {
    TBVXExprToken* sum = ItemAt(Token, kAggregateSum);
    TBVXExprToken* count = ItemAt(Token, kAvgCount);
    Evaluate(sum);
    Evaluate(count);
    if (NullCheck(Token, sum)) return;
    TBVXValue& s = *sum->Value;
    TBVXValue& result = *Token->Value;
    const int64_t n = count->Value->GetAsBigInt();
    switch (s.DataType) {
        case DATATYPE_SMALLINT:
            // Integer division truncates toward zero: a sum of 7 over 2 rows gives 3, and -7 gives
            // -3.
            result.SetAsSmallInt(static_cast<int16_t>(n == 0 ? 0 : s.GetAsSmallInt() / n));
            return;
        case DATATYPE_INTEGER:
            result.SetAsInteger(static_cast<int32_t>(n == 0 ? 0 : s.GetAsInteger() / n));
            return;
        case DATATYPE_BIGINT: {
            const int64_t v = s.GetAsBigInt();
            result.SetAsBigInt(n == 0 ? 0 : (n == -1 ? -v : v / n));
            return;
        }
        case DATATYPE_FLOAT:
            StoreFiniteFloat(result, n == 0 ? 0.0L : s.GetAsFloat() / static_cast<long double>(n));
            return;
        // The division works on the decimal's 64-bit integer form, so rounding falls on its last
        // unit: 5 units over 2 give 2, while 7 over 2 give 4.
        case DATATYPE_DECIMAL:
            // Ties to even: the processor's default rounding.
            result.SetAsDecimal(n == 0 ? 0
                                       : static_cast<int64_t>(std::nearbyint(
                                             static_cast<long double>(s.GetAsDecimal()) / n)));
            return;
        // Intervals truncate like the integers: 7 months over 2 rows give 3 months.
        case DATATYPE_YEARMONTH:
            result.SetAsYearMonthInterval(
                static_cast<int32_t>(n == 0 ? 0 : s.GetAsYearMonthInterval() / n));
            return;
        case DATATYPE_DAYTIME:
            result.SetAsDayTimeInterval(n == 0 ? 0 : s.GetAsDayTimeInterval() / n);
            return;
        default:
            result.RaiseConversionError(s.GetAsString(), true);
    }
}

// Sample standard deviation from three running figures, without a second pass over the rows. For
// 2, 4 and 6 the sum is 12, the squares 56 and the count 3: 12 * 12 / 3 = 48, (56 - 48) / 2 = 4,
// and the root is 2.
void TBVXExprEvaluator::FunctionStdDev(TBVXExprToken* Token) {
    TBVXExprToken* sum = ItemAt(Token, kAggregateSum);
    TBVXExprToken* squares = ItemAt(Token, kStdDevSquares);
    TBVXExprToken* count = ItemAt(Token, kStdDevCount);
    Evaluate(sum);
    Evaluate(squares);
    Evaluate(count);
    if (NullCheck(Token, sum, squares)) return;
    const long double s = sum->Value->GetAsFloat();
    const long double q = squares->Value->GetAsFloat();
    const int64_t n = count->Value->GetAsBigInt();
    const long double b = n != 0 ? s * s / n : 0.0L;
    // With one row the divisor n - 1 would be 0, so one row or none gives 0.
    if (n == 1 || n == 0) {
        Token->Value->SetAsFloat(0.0);
        return;
    }
    // Equal values leave a radicand that rounding may push just below 0.
    long double radicand = (q - b) / (n - 1);
    // Written as a negated test so that a NaN, which fails every comparison, also becomes 0 before
    // the square root.
    if (!(radicand > 0.0L)) radicand = 0.0L;
    StoreFiniteFloat(*Token->Value, std::sqrt(radicand));
}

// The token's Value is both the previous total and the new one, so it must keep its content
// between calls: inputs 10, 5 and -3 on a total of 0 leave 10, 15 and 12.
void TBVXExprEvaluator::FunctionRunSum(TBVXExprToken* Token) {
    TBVXExprToken* sum = ItemAt(Token, kAggregateSum);
    Evaluate(sum);
    TBVXValue& s = *sum->Value;
    TBVXValue& total = *Token->Value;
    // A NULL input leaves the total as it stands, so the row shows the sum so far.
    if (StandardNullBehavior && s.IsNull()) return;
    switch (s.DataType) {
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER: {
            // Added in 64 bits so that the range test sees the true sum: 2,147,483,647 + 1 is
            // caught as 2,147,483,648 and not wrapped. SMALLINT input shares this branch, so its
            // total may grow to the 32-bit range.
            const int64_t n = int64_t{total.GetAsInteger()} + s.GetAsInteger();
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                total.RaiseRangeError(std::to_string(n), true);
            total.SetAsInteger(static_cast<int32_t>(n));
            return;
        }
        case DATATYPE_BIGINT: {
            int64_t n = 0;
            // No wider integer type is at hand here, so the builtin reports the overflow; a plain
            // signed addition that overflowed would be undefined behaviour.
            if (__builtin_add_overflow(total.GetAsBigInt(), s.GetAsBigInt(), &n))
                total.RaiseRangeError("BIGINT overflow", true);
            total.SetAsBigInt(n);
            return;
        }
        case DATATYPE_FLOAT:
            StoreFiniteFloat(total, static_cast<long double>(total.GetAsFloat()) + s.GetAsFloat());
            return;
        case DATATYPE_DECIMAL: {
            int64_t n = 0;
            if (__builtin_add_overflow(total.GetAsDecimal(), s.GetAsDecimal(), &n))
                total.RaiseRangeError("DECIMAL overflow", true);
            total.SetAsDecimal(n);
            return;
        }
        case DATATYPE_YEARMONTH:
            total.SetAsYearMonthInterval(total.GetAsYearMonthInterval() +
                                         s.GetAsYearMonthInterval());
            return;
        case DATATYPE_DAYTIME:
            total.SetAsDayTimeInterval(total.GetAsDayTimeInterval() + s.GetAsDayTimeInterval());
            return;
        default:
            total.RaiseConversionError(s.GetAsString(), true);
    }
}

// The query item is evaluated first; Exists then receives it together with this token, and nothing
// else here sets the result.
void TBVXExprEvaluator::FunctionExists(TBVXExprToken* Token) {
    TBVXExprToken* query = ItemAt(Token, kFirstArgument);
    Evaluate(query);
    Exists(query, Token);
}

}  // namespace dbengine
