// The aggregate steps of the local evaluator: one accumulation per source row
// into the accumulator an aggregate's value refers to (its column of the
// grouped result row), DISTINCT through the aggregate's set of values seen.
#include <cmath>
#include <cstdint>
#include <string>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

// COUNT(*): its argument is the column reference named "*".
bool IsCountStar(const TBVXExprToken* Argument) {
    return Argument && Argument->Kind == TokenKind::tkColumnReference && Argument->Name == "*";
}

TBVXAggregateFunctionReferenceValue* DistinctSetOf(TBVXExprToken* Token) {
    if (Token->SubCode != AggregateDistinct) return nullptr;
    return dynamic_cast<TBVXAggregateFunctionReferenceValue*>(Token->Value.get());
}

// The argument of one step, evaluated; nullptr when the step adds nothing: a
// NULL argument, or under DISTINCT a value already seen in this group. A NULL
// accumulator starts a group, so its distinct set is emptied first, also when
// the group's first argument is NULL (else the values of the group before
// would still count as seen). Each grouped row has its own set.
TBVXValue* StepArgument(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Token) {
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    if (!argument) return nullptr;
    Evaluator.Evaluate(argument);
    TBVXValue& value = *argument->Value;
    TBVXAggregateFunctionReferenceValue* distinct = DistinctSetOf(Token);
    if (distinct) {
        distinct->UseGroupSet();
        if (distinct->DistinctCount > 0 && Token->Value->IsNull()) distinct->ClearDistinct();
    }
    if (value.IsNull()) return nullptr;
    if (distinct && !distinct->AddDistinct(value)) return nullptr;
    return &value;
}

}  // namespace

void TBVXLocalExprEvaluator::AggregateCount(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue& accumulator = *Token->Value;
    if (IsCountStar(ItemAt(Token, kFirstArgument))) {
        accumulator.SetAsInteger(accumulator.IsNull() ? 1 : accumulator.GetAsInteger() + 1);
        return;
    }
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    if (!StepArgument(*this, Token)) {
        // COUNT of nothing but NULLs is 0, not NULL.
        if (argument && argument->Value->IsNull() && accumulator.IsNull())
            accumulator.SetAsInteger(0);
        return;
    }
    accumulator.SetAsInteger(accumulator.IsNull() ? 1 : accumulator.GetAsInteger() + 1);
}

void TBVXLocalExprEvaluator::AggregateList(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    std::string separator = ",";
    if (TBVXExprToken* second = ItemAt(Token, kSecondArgument)) {
        Evaluate(second);
        separator = second->Value->GetAsString();
    }
    TBVXValue& accumulator = *Token->Value;
    if (accumulator.IsNull())
        accumulator.SetAsString(value->GetAsString());
    else
        accumulator.SetAsString(accumulator.GetAsString() + separator + value->GetAsString());
}

void TBVXLocalExprEvaluator::AggregateMax(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    TBVXValue& accumulator = *Token->Value;
    const auto collation = static_cast<uint32_t>(ItemAt(Token, kFirstArgument)->Collation);
    if (accumulator.IsNull() || value->Compare(accumulator, 0, false, collation) > 0)
        accumulator.Assign(*value);
}

void TBVXLocalExprEvaluator::AggregateMin(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    TBVXValue& accumulator = *Token->Value;
    const auto collation = static_cast<uint32_t>(ItemAt(Token, kFirstArgument)->Collation);
    if (accumulator.IsNull() || value->Compare(accumulator, 0, false, collation) < 0)
        accumulator.Assign(*value);
}

void TBVXLocalExprEvaluator::AggregateSum(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    TBVXValue& accumulator = *Token->Value;
    const bool empty = accumulator.IsNull();
    switch (static_cast<uint32_t>(Token->DataType)) {
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER: {
            // 32-bit addition; a sum outside the result type is its range
            // error, raised by the store.
            const int64_t sum =
                (empty ? 0 : int64_t{accumulator.GetAsInteger()}) + value->GetAsInteger();
            accumulator.SetAsBigInt(sum);
            return;
        }
        case DATATYPE_BIGINT: {
            const int64_t base = empty ? 0 : accumulator.GetAsBigInt();
            int64_t sum = 0;
            if (__builtin_add_overflow(base, value->GetAsBigInt(), &sum))
                accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsBigInt(sum);
            return;
        }
        case DATATYPE_FLOAT: {
            const double sum = (empty ? 0.0 : accumulator.GetAsFloat()) + value->GetAsFloat();
            if (!std::isfinite(sum)) accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsFloat(sum);
            return;
        }
        case DATATYPE_DECIMAL: {
            // Fixed point in ten-thousandths.
            const int64_t base = empty ? 0 : accumulator.GetAsDecimal();
            int64_t sum = 0;
            if (__builtin_add_overflow(base, value->GetAsDecimal(), &sum))
                accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsDecimal(sum);
            return;
        }
        case DATATYPE_YEARMONTH: {
            const int64_t months = (empty ? 0 : int64_t{accumulator.GetAsYearMonthInterval()}) +
                                   value->GetAsYearMonthInterval();
            if (months > INT32_MAX || months < INT32_MIN)
                accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsYearMonthInterval(static_cast<int32_t>(months));
            return;
        }
        case DATATYPE_DAYTIME: {
            const int64_t base = empty ? 0 : accumulator.GetAsDayTimeInterval();
            int64_t sum = 0;
            if (__builtin_add_overflow(base, value->GetAsDayTimeInterval(), &sum))
                accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsDayTimeInterval(sum);
            return;
        }
        default:
            return;
    }
}

void TBVXLocalExprEvaluator::AggregateSumOfSquares(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    switch (value->DataType) {
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_BIGINT:
        case DATATYPE_FLOAT:
        case DATATYPE_DECIMAL:
            break;
        default:
            return;
    }
    TBVXValue& accumulator = *Token->Value;
    // The square in floating point: exact for every SmallInt and Integer.
    const double x = value->GetAsFloat();
    const double sum = (accumulator.IsNull() ? 0.0 : accumulator.GetAsFloat()) + x * x;
    if (!std::isfinite(sum)) accumulator.RaiseRangeError(value->GetAsString(), false);
    accumulator.SetAsFloat(sum);
}

}  // namespace dbengine
