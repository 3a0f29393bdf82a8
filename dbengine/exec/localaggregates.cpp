// The aggregate steps of the local evaluator: one accumulation per source row
// into the accumulator an aggregate's value refers to (its column of the
// grouped result row), DISTINCT through the aggregate's set of values seen.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

std::atomic<bool> TypedAggregateSteps{true};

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

// The grouped row's value an aggregate's accumulator stands for, when it is
// of the accumulator's kind, so that a step reads and writes it without a
// look-up through the reference at each access; nullptr for any other
// accumulator. Errors still go through the accumulator, which names them.
TBVXValue* HeldValue(TBVXValue& Accumulator) {
    if (!IsExactly<TBVXAggregateFunctionReferenceValue>(Accumulator) ||
        !TypedAggregateSteps.load(std::memory_order_relaxed))
        return nullptr;
    TBVXValue* held =
        static_cast<TBVXAggregateFunctionReferenceValue&>(Accumulator).GetReferencedValue();
    return held->DataType == Accumulator.DataType ? held : nullptr;
}

// The order of two values of one fixed-width kind as Compare gives it
// (false before true; a float NaN is equal to everything); false for the
// kinds it does not serve (texts, bytes, large objects).
bool CompareFixed(TBVXValue& A, TBVXValue& B, int32_t& Order) {
    switch (A.DataType) {
        case DATATYPE_BOOLEAN:
            Order = static_cast<int32_t>(A.GetBoolean()) - static_cast<int32_t>(B.GetBoolean());
            return true;
        case DATATYPE_SMALLINT:
        case DATATYPE_INTEGER:
        case DATATYPE_DATE:
        case DATATYPE_TIME:
        case DATATYPE_YEARMONTH: {
            const int32_t a = A.DataType == DATATYPE_SMALLINT ? A.GetSmallInt() : A.GetInteger();
            const int32_t b = B.DataType == DATATYPE_SMALLINT ? B.GetSmallInt() : B.GetInteger();
            Order = a < b ? -1 : (a > b ? 1 : 0);
            return true;
        }
        case DATATYPE_BIGINT:
        case DATATYPE_TIMESTAMP:
        case DATATYPE_DAYTIME:
        case DATATYPE_DECIMAL: {
            const bool decimal = A.DataType == DATATYPE_DECIMAL;
            const int64_t a = decimal ? A.GetDecimal() : A.GetBigInt();
            const int64_t b = decimal ? B.GetDecimal() : B.GetBigInt();
            Order = a < b ? -1 : (a > b ? 1 : 0);
            return true;
        }
        case DATATYPE_FLOAT: {
            const double a = A.GetFloat();
            const double b = B.GetFloat();
            Order = a < b ? -1 : (a > b ? 1 : 0);
            return true;
        }
        default:
            return false;
    }
}

// One MIN or MAX step on the held value itself, where Value is of its kind,
// scale and subtype: the comparison Compare makes of such values, and the
// assignment as the accumulator would make it; false where the general
// step must serve.
bool ExtremeInPlace(TBVXValue& Held, TBVXValue& Value, int32_t Direction) {
    if (Value.DataType != Held.DataType || Value.Scale != Held.Scale ||
        Value.SubType != Held.SubType)
        return false;
    int32_t order = 0;
    if (Held.IsNull()) {
        if (!CompareFixed(Value, Value, order)) return false;
    } else if (!CompareFixed(Value, Held, order)) {
        return false;
    } else if (order * Direction <= 0) {
        return true;
    }
    Held.Assign(Value);
    return true;
}

// MAX (Direction 1) or MIN (-1): the argument replaces a NULL accumulator
// or one it passes in Direction under the argument's collation; of equal
// values the first seen stays.
void StepExtreme(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Token, int32_t Direction) {
    Evaluator.PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(Evaluator, Token);
    if (!value) return;
    TBVXValue& accumulator = *Token->Value;
    if (TBVXValue* held = HeldValue(accumulator); held && ExtremeInPlace(*held, *value, Direction))
        return;
    const auto collation = static_cast<uint32_t>(ItemAt(Token, kFirstArgument)->Collation);
    if (accumulator.IsNull() || value->Compare(accumulator, 0, false, collation) * Direction > 0)
        accumulator.Assign(*value);
}

// One SUM step of whole numbers on the held value itself: Value (of a kind
// no wider than the sum's) added as SetAsBigInt of the general step adds it;
// false, with nothing changed, where the general step must serve (other
// kinds, or a sum outside the result's range, whose error it raises).
bool SumWholeInPlace(TBVXValue& Held, TBVXValue& Value) {
    const uint32_t kind = Held.DataType;
    const uint32_t argument = Value.DataType;
    if (kind != DATATYPE_SMALLINT && kind != DATATYPE_INTEGER && kind != DATATYPE_BIGINT)
        return false;
    if (argument != DATATYPE_SMALLINT && argument != DATATYPE_INTEGER &&
        !(argument == DATATYPE_BIGINT && kind == DATATYPE_BIGINT))
        return false;
    int64_t sum = 0;
    const int64_t base = Held.IsNull() ? 0 : RawInteger(Held);
    if (__builtin_add_overflow(base, RawInteger(Value), &sum)) return false;
    switch (kind) {
        case DATATYPE_SMALLINT:
            if (sum < INT16_MIN || sum > INT16_MAX) return false;
            Held.SetNullFlag(false);
            Held.SetSmallInt(static_cast<int16_t>(sum));
            return true;
        case DATATYPE_INTEGER:
            if (sum < INT32_MIN || sum > INT32_MAX) return false;
            Held.SetNullFlag(false);
            Held.SetInteger(static_cast<int32_t>(sum));
            return true;
        case DATATYPE_BIGINT:
            Held.SetNullFlag(false);
            Held.SetBigInt(sum);
            return true;
        default:
            return false;
    }
}

// One SUM step of a FLOAT or DECIMAL sum on the held value itself, as the
// general step adds: a float sum of numbers, a decimal sum of decimals and
// of SMALLINT and INTEGER values (in ten-thousandths, rounded to the
// sum's scale as its store rounds); false, with nothing changed, for
// other kinds and for a sum the general step refuses (not finite, beyond
// 64 bits), whose error it raises.
bool SumFractionInPlace(TBVXValue& Held, TBVXValue& Value) {
    const uint32_t argument = Value.DataType;
    const bool whole = argument == DATATYPE_SMALLINT || argument == DATATYPE_INTEGER;
    switch (Held.DataType) {
        case DATATYPE_FLOAT: {
            if (!whole && argument != DATATYPE_BIGINT && argument != DATATYPE_FLOAT &&
                argument != DATATYPE_DECIMAL)
                return false;
            const double sum = (Held.IsNull() ? 0.0 : Held.GetFloat()) + Value.GetAsFloat();
            if (!std::isfinite(sum)) return false;
            Held.SetNullFlag(false);
            Held.SetFloat(sum);
            return true;
        }
        case DATATYPE_DECIMAL: {
            if (!whole && argument != DATATYPE_DECIMAL) return false;
            int64_t sum = 0;
            if (__builtin_add_overflow(Held.IsNull() ? 0 : Held.GetDecimal(), Value.GetAsDecimal(),
                                       &sum))
                return false;
            Held.SetAsDecimal(sum);
            return true;
        }
        default:
            return false;
    }
}

// Base + Addend; a sum beyond 64 bits is the accumulator's range error for
// the value added.
int64_t CheckedSum(TBVXValue& Accumulator, int64_t Base, int64_t Addend, TBVXValue& Value) {
    int64_t sum = 0;
    if (__builtin_add_overflow(Base, Addend, &sum))
        Accumulator.RaiseRangeError(Value.GetAsString(), false);
    return sum;
}

}  // namespace

void TBVXLocalExprEvaluator::AggregateCount(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue& accumulator = *Token->Value;
    // An INTEGER count counts on the held value as SetAsInteger would.
    TBVXValue* held = HeldValue(accumulator);
    if (held && held->DataType != DATATYPE_INTEGER) held = nullptr;
    const auto countOne = [&] {
        if (held) {
            const int32_t count = held->IsNull() ? 1 : held->GetInteger() + 1;
            held->SetNullFlag(false);
            held->SetInteger(count);
            return;
        }
        accumulator.SetAsInteger(accumulator.IsNull() ? 1 : accumulator.GetAsInteger() + 1);
    };
    if (IsCountStar(ItemAt(Token, kFirstArgument))) {
        countOne();
        return;
    }
    TBVXExprToken* argument = ItemAt(Token, kFirstArgument);
    if (!StepArgument(*this, Token)) {
        // COUNT of nothing but NULLs is 0, not NULL.
        if (argument && argument->Value->IsNull() && accumulator.IsNull())
            accumulator.SetAsInteger(0);
        return;
    }
    countOne();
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
    StepExtreme(*this, Token, 1);
}

void TBVXLocalExprEvaluator::AggregateMin(TBVXExprToken* Token) {
    StepExtreme(*this, Token, -1);
}

void TBVXLocalExprEvaluator::AggregateSum(TBVXExprToken* Token) {
    PrepareTokenValue(Token);
    TBVXValue* value = StepArgument(*this, Token);
    if (!value) return;
    TBVXValue& accumulator = *Token->Value;
    if (TBVXValue* held = HeldValue(accumulator);
        held && static_cast<uint32_t>(Token->DataType) == held->DataType &&
        (SumWholeInPlace(*held, *value) ||
         (held->Scale == accumulator.Scale && SumFractionInPlace(*held, *value))))
        return;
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
        case DATATYPE_BIGINT:
            accumulator.SetAsBigInt(CheckedSum(accumulator, empty ? 0 : accumulator.GetAsBigInt(),
                                               value->GetAsBigInt(), *value));
            return;
        case DATATYPE_FLOAT: {
            const double sum = (empty ? 0.0 : accumulator.GetAsFloat()) + value->GetAsFloat();
            if (!std::isfinite(sum)) accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsFloat(sum);
            return;
        }
        case DATATYPE_DECIMAL:
            // Fixed point in ten-thousandths.
            accumulator.SetAsDecimal(CheckedSum(accumulator, empty ? 0 : accumulator.GetAsDecimal(),
                                                value->GetAsDecimal(), *value));
            return;
        case DATATYPE_YEARMONTH: {
            const int64_t months = (empty ? 0 : int64_t{accumulator.GetAsYearMonthInterval()}) +
                                   value->GetAsYearMonthInterval();
            if (months > INT32_MAX || months < INT32_MIN)
                accumulator.RaiseRangeError(value->GetAsString(), false);
            accumulator.SetAsYearMonthInterval(static_cast<int32_t>(months));
            return;
        }
        case DATATYPE_DAYTIME:
            accumulator.SetAsDayTimeInterval(
                CheckedSum(accumulator, empty ? 0 : accumulator.GetAsDayTimeInterval(),
                           value->GetAsDayTimeInterval(), *value));
            return;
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
