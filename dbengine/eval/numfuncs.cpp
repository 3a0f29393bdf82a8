// The evaluator's handlers of the built-in numeric functions: the
// floating-point functions, ABS, CEILING, FLOOR, SIGN, ROUND, TRUNCATE, PI
// and RAND.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>

#include "dbengine/eval/evaluator.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/exceptions.h"
#include "platform/system/object.h"

namespace dbengine {
namespace {

using F = SQLFunctionCode;

// Whether a failure of the computation makes the result NULL (caught) or
// reaches the caller.
enum class FloatErrors : int32_t { feNotCaught = 0, feCaught = 1 };

long double ArgumentOf(TBVXExprToken* Item) {
    return static_cast<long double>(Item->Value->GetAsFloat());
}

// The arguments of a function as they appear in an error message: their
// texts, comma-separated.
std::string ArgumentsText(std::initializer_list<TBVXExprToken*> Items) {
    std::string text;
    for (TBVXExprToken* item : Items) {
        if (!text.empty()) text += ", ";
        text += item->Value->GetAsString();
    }
    return text;
}

// The value error 1011 for an arithmetic error of the numeric routines:
// names the arguments and gives the arithmetic error as the reason.
[[noreturn]] void RaiseArithmeticError(std::initializer_list<TBVXExprToken*> Arguments,
                                       const platform::Exception& Error) {
    RaiseError(TBVXErrorMessage::ValueError, {"value", ArgumentsText(Arguments), Error.Message()});
}

// Computes in extended precision and stores the result as a Float. A result
// that is not a finite double (a domain error the C library would turn into
// NaN, an overflow into infinity) is an arithmetic error, so no NaN or
// infinity ever becomes a value. Caught errors make the result NULL; the
// others reach the caller as the value error 1011 over Arguments.
void StoreFloatResult(TBVXExprToken* Token, const std::function<long double()>& Compute,
                      FloatErrors Errors, std::initializer_list<TBVXExprToken*> Arguments) {
    double result = 0;
    try {
        const long double r = Compute();
        if (std::isnan(r)) RaiseInvalidOp();
        result = static_cast<double>(r);
        if (std::isinf(result)) RaiseOverflow();
    } catch (const platform::Exception& e) {
        if (Errors == FloatErrors::feNotCaught) RaiseArithmeticError(Arguments, e);
        Token->Value->SetNull(true);
        return;
    }
    Token->Value->SetAsFloat(result);
}

long double SquareRoot(long double X) {
    if (X < 0) RaiseInvalidOp();
    return std::sqrt(X);
}

long double NaturalLog(long double X) {
    if (X == 0) RaiseZeroDivide();
    if (X < 0) RaiseInvalidOp();
    return std::log(X);
}

// The absolute value of a two's-complement integer; the most negative value
// has none in its width and stays as it is.
template <typename T>
T WrappingAbs(T N) {
    using U = std::make_unsigned_t<T>;
    return N < 0 ? static_cast<T>(U{0} - static_cast<U>(N)) : N;
}

// The process-wide generator of the C library, never seeded here: a
// pseudo-random float in [0, 1).
long double RandomFraction() {
    return static_cast<long double>(std::rand()) / (static_cast<long double>(RAND_MAX) + 1.0L);
}

}  // namespace

void TBVXExprEvaluator::InitNumericHandlers() {
    using E = TBVXExprEvaluator;
    SetFunctionHandler(F::fcAcos, &E::FunctionAcos);
    SetFunctionHandler(F::fcAsin, &E::FunctionAsin);
    SetFunctionHandler(F::fcAtan, &E::FunctionAtan);
    SetFunctionHandler(F::fcAtan2, &E::FunctionAtan2);
    SetFunctionHandler(F::fcCos, &E::FunctionCos);
    SetFunctionHandler(F::fcCot, &E::FunctionCot);
    SetFunctionHandler(F::fcDegrees, &E::FunctionDegrees);
    SetFunctionHandler(F::fcExp, &E::FunctionExp);
    SetFunctionHandler(F::fcLn, &E::FunctionLn);
    SetFunctionHandler(F::fcLog10, &E::FunctionLog10);
    SetFunctionHandler(F::fcPower, &E::FunctionPower);
    SetFunctionHandler(F::fcRadians, &E::FunctionRadians);
    SetFunctionHandler(F::fcSin, &E::FunctionSin);
    SetFunctionHandler(F::fcSqrt, &E::FunctionSqrt);
    SetFunctionHandler(F::fcTan, &E::FunctionTan);
    SetFunctionHandler(F::fcPi, &E::FunctionPi);
    SetFunctionHandler(F::fcAbs, &E::FunctionAbs);
    SetFunctionHandler(F::fcCeiling, &E::FunctionCeiling);
    SetFunctionHandler(F::fcFloor, &E::FunctionFloor);
    SetFunctionHandler(F::fcSign, &E::FunctionSign);
    SetFunctionHandler(F::fcRound, &E::FunctionRound);
    SetFunctionHandler(F::fcTruncate, &E::FunctionTruncate);
    SetFunctionHandler(F::fcRand, &E::FunctionRand);
}

// ---- one-argument floating-point functions ----

void TBVXExprEvaluator::EvaluateFloatFunction(TBVXExprToken* Token, long double (*Fn)(long double),
                                              bool ErrorsGiveNull) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    StoreFloatResult(Token, [x, Fn] { return Fn(ArgumentOf(x)); },
                     ErrorsGiveNull ? FloatErrors::feCaught : FloatErrors::feNotCaught, {x});
}

void TBVXExprEvaluator::FunctionAcos(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, MathArcCos, true);
}

void TBVXExprEvaluator::FunctionAsin(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, MathArcSin, true);
}

void TBVXExprEvaluator::FunctionAtan(TBVXExprToken* Token) {
    EvaluateFloatFunction(
        Token, [](long double v) { return std::atan(v); }, false);
}

void TBVXExprEvaluator::FunctionCos(TBVXExprToken* Token) {
    EvaluateFloatFunction(
        Token, [](long double v) { return std::cos(v); }, false);
}

void TBVXExprEvaluator::FunctionCot(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, MathCot, true);
}

void TBVXExprEvaluator::FunctionDegrees(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, RadiansToDegrees, false);
}

void TBVXExprEvaluator::FunctionExp(TBVXExprToken* Token) {
    EvaluateFloatFunction(
        Token, [](long double v) { return std::exp(v); }, true);
}

void TBVXExprEvaluator::FunctionLn(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, NaturalLog, true);
}

void TBVXExprEvaluator::FunctionLog10(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, MathLog10, true);
}

void TBVXExprEvaluator::FunctionRadians(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, DegreesToRadians, false);
}

void TBVXExprEvaluator::FunctionSin(TBVXExprToken* Token) {
    EvaluateFloatFunction(
        Token, [](long double v) { return std::sin(v); }, false);
}

void TBVXExprEvaluator::FunctionSqrt(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, SquareRoot, false);
}

void TBVXExprEvaluator::FunctionTan(TBVXExprToken* Token) {
    EvaluateFloatFunction(Token, MathTan, false);
}

// ---- two-argument floating-point functions ----

void TBVXExprEvaluator::FunctionAtan2(TBVXExprToken* Token) {
    TBVXExprToken* y = ItemAt(Token, kFirstArgument);
    TBVXExprToken* x = ItemAt(Token, kSecondArgument);
    Evaluate(y);
    Evaluate(x);
    if (NullCheck(Token, y, x)) return;
    StoreFloatResult(Token, [y, x] { return MathArcTan2(ArgumentOf(y), ArgumentOf(x)); },
                     FloatErrors::feNotCaught, {y, x});
}

void TBVXExprEvaluator::FunctionPower(TBVXExprToken* Token) {
    TBVXExprToken* base = ItemAt(Token, kFirstArgument);
    TBVXExprToken* exponent = ItemAt(Token, kSecondArgument);
    Evaluate(base);
    Evaluate(exponent);
    if (NullCheck(Token, base, exponent)) return;
    StoreFloatResult(Token,
                     [base, exponent] { return MathPower(ArgumentOf(base), ArgumentOf(exponent)); },
                     FloatErrors::feNotCaught, {base, exponent});
}

void TBVXExprEvaluator::FunctionPi(TBVXExprToken* Token) {
    Token->Value->SetAsFloat(3.141592653589793);
}

// ---- functions that keep or choose an exact kind ----

void TBVXExprEvaluator::FunctionAbs(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    TBVXValue& v = *x->Value;
    TBVXValue& result = *Token->Value;
    switch (v.DataType) {
        case DATATYPE_SMALLINT:
            result.SetAsSmallInt(WrappingAbs(v.GetAsSmallInt()));
            break;
        case DATATYPE_INTEGER:
            result.SetAsInteger(WrappingAbs(v.GetAsInteger()));
            break;
        case DATATYPE_BIGINT:
            result.SetAsBigInt(WrappingAbs(v.GetAsBigInt()));
            break;
        case DATATYPE_FLOAT:
            result.SetAsFloat(std::fabs(v.GetAsFloat()));
            break;
        case DATATYPE_DECIMAL:
            result.SetAsDecimal(WrappingAbs(v.GetAsDecimal()));
            break;
        case DATATYPE_YEARMONTH:
            result.SetAsYearMonthInterval(WrappingAbs(v.GetAsYearMonthInterval()));
            break;
        case DATATYPE_DAYTIME:
            result.SetAsDayTimeInterval(WrappingAbs(v.GetAsDayTimeInterval()));
            break;
        default:
            // The validator admits no other kind; never leave an earlier result.
            result.SetNull(true);
            break;
    }
}

namespace {

// CEILING and FLOOR: the whole float in the result's integer kind; a value
// beyond the 64-bit range reaches the setter as a float, which refuses it
// with the range error.
void StoreWholeFloat(TBVXValue& Result, long double Whole) {
    constexpr long double kTwoPow63 = 9223372036854775808.0L;
    if (Whole >= -kTwoPow63 && Whole < kTwoPow63)
        Result.SetAsBigInt(static_cast<int64_t>(Whole));
    else
        Result.SetAsFloat(static_cast<double>(Whole));
}

}  // namespace

void TBVXExprEvaluator::FunctionCeiling(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    StoreWholeFloat(*Token->Value, MathCeil(ArgumentOf(x)));
}

void TBVXExprEvaluator::FunctionFloor(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    StoreWholeFloat(*Token->Value, MathFloor(ArgumentOf(x)));
}

void TBVXExprEvaluator::FunctionSign(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    const double f = x->Value->GetAsFloat();
    int32_t sign = 0;
    if (f < 0 || std::isnan(f))
        sign = -1;
    else if (f > 0)
        sign = 1;
    Token->Value->SetAsInteger(sign);
}

namespace {

enum class DigitsMode : int32_t { dmRound = 0, dmTruncate = 1 };

// ROUND and TRUNCATE once x and N are known: integers stay as they are,
// floats and Decimals go to N decimals.
void StoreRounded(TBVXValue& X, int32_t Digits, DigitsMode Mode, TBVXValue& Result) {
    switch (X.DataType) {
        case DATATYPE_SMALLINT:
            Result.SetAsSmallInt(X.GetAsSmallInt());
            break;
        case DATATYPE_INTEGER:
            Result.SetAsInteger(X.GetAsInteger());
            break;
        case DATATYPE_BIGINT:
            Result.SetAsBigInt(X.GetAsBigInt());
            break;
        case DATATYPE_FLOAT: {
            const long double x = X.GetAsFloat();
            const long double r =
                Mode == DigitsMode::dmRound ? RoundFloat(Digits, x) : TruncateFloat(Digits, x);
            StoreFiniteFloat(Result, r);
            break;
        }
        case DATATYPE_DECIMAL: {
            const int64_t d = X.GetAsDecimal();
            int64_t rounded = 0;
            try {
                rounded = Mode == DigitsMode::dmRound ? RoundDecimalValue(Digits, d)
                                                      : TruncateDecimalValue(Digits, d);
            } catch (const platform::Exception&) {
                // Rounding up past the largest Decimal.
                Result.RaiseRangeError(X.GetAsString(), true);
            }
            Result.SetAsDecimal(rounded);
            break;
        }
        default:
            // The validator admits only numbers; never leave an earlier result.
            Result.SetNull(true);
            break;
    }
}

}  // namespace

void TBVXExprEvaluator::FunctionRound(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    int32_t digits = 0;
    if (TBVXExprToken* n = ItemAt(Token, kSecondArgument)) {
        Evaluate(n);
        digits = n->Value->GetAsInteger();
    }
    StoreRounded(*x->Value, digits, DigitsMode::dmRound, *Token->Value);
}

void TBVXExprEvaluator::FunctionTruncate(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    Evaluate(x);
    if (NullCheck(Token, x)) return;
    int32_t digits = 0;
    if (TBVXExprToken* n = ItemAt(Token, kSecondArgument)) {
        Evaluate(n);
        digits = n->Value->GetAsInteger();
    }
    StoreRounded(*x->Value, digits, DigitsMode::dmTruncate, *Token->Value);
}

void TBVXExprEvaluator::FunctionRand(TBVXExprToken* Token) {
    TBVXExprToken* n = ItemAt(Token, kFirstArgument);
    if (n) Evaluate(n);
    if (!n || n->Value->IsNull()) {
        Token->Value->SetAsFloat(static_cast<double>(RandomFraction()));
        return;
    }
    // A count of 0 or less leaves only 0 to choose.
    const int32_t count = n->Value->GetAsInteger();
    const long double choice = count > 0 ? std::floor(RandomFraction() * count) : 0.0L;
    Token->Value->SetAsFloat(static_cast<double>(choice));
}

}  // namespace dbengine
