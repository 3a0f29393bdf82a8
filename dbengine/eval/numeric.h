// Numeric routines of the engine: minimum and maximum, wrap-around counters,
// the floating-point functions behind SQL's numeric functions, and rounding
// and truncation of floats and of four-decimal fixed-point (Decimal) values.
#pragma once

#include <atomic>
#include <cstdint>

namespace dbengine {

// The smaller or larger operand.
int32_t MinInteger(int32_t A, int32_t B);
int32_t MaxInteger(int32_t A, int32_t B);
int64_t MinInt64(int64_t A, int64_t B);
int64_t MaxInt64(int64_t A, int64_t B);

// When Counter is 2,147,483,647 it becomes Step, otherwise Step is added
// (32-bit, wrapping). Returns the new value. Not atomic: callers hold their
// own lock.
int32_t IncrementCounter(int32_t& Counter, int32_t Step);

// Atomically replaces Counter by Counter + 1, or by Restart when Counter is
// 2,147,483,647, through CompareExchange in a loop; the thread yields after
// every attempt. Returns the value stored. The only routine here that may be
// used on a counter shared between threads without a lock.
int32_t InterlockedNextID(std::atomic<int32_t>& Counter, int32_t Restart);

// Floating-point functions, in extended precision. A domain error (logarithm
// of zero or of a negative number, arc sine or cosine outside -1..1, a
// negative base with a fractional exponent, zero to a negative power) or a
// result that overflows raises the floating-point error (a plain
// platform::Exception with the platform's message).
long double MathArcCos(long double X);
long double MathArcSin(long double X);
// The angle of the point (X, Y), by quadrant.
long double MathArcTan2(long double Y, long double X);
long double MathTan(long double X);
// The routine behind COT: the cotangent 1 / tan X; raises division by zero
// where the tangent is 0.
long double MathCot(long double X);
long double RadiansToDegrees(long double X);
long double DegreesToRadians(long double X);
long double MathLog10(long double X);
// 1 when the exponent is 0; 0 when the base is 0 and the exponent positive;
// FloatIntPower when the exponent is a whole number within the 32-bit range;
// otherwise exp(Exponent * ln Base).
long double MathPower(long double Base, long double Exponent);
// The integer part toward zero, plus 1 (ceiling) or minus 1 (floor) when a
// positive or negative fraction remains, as a whole float. Values beyond the
// 64-bit integer range are already whole and are returned unchanged.
long double MathCeil(long double X);
long double MathFloor(long double X);
// The integer part toward zero, as a float.
long double IntFloat(long double X);
// 1 when N = 0; X when X = 0 or N = 1; otherwise X to the power abs(N),
// inverted when N < 0.
long double FloatIntPower(long double X, int32_t N);

// Rounding and truncation of floats to Digits decimals (at most 20; Digits
// <= 0 gives whole numbers). Rounding is half away from zero.
long double TruncateFloat(int32_t Digits, long double X);
long double RoundFloat(int32_t Digits, long double X);

// Decimal values are 64-bit integers scaled by 10,000.
constexpr int64_t DecimalScale = 10000;

// D raised to the integer power N, each product rounded to four decimals.
// Raises the floating-point error when a step overflows the Decimal range or
// divides by zero.
int64_t DecimalIntPower(int32_t N, int64_t D);
// The integer part of D toward zero.
int64_t WholeDecimalValue(int64_t D);
// D truncated toward zero to Digits decimals (4 or more: unchanged).
int64_t TruncateDecimalValue(int32_t Digits, int64_t D);
// D rounded half away from zero to Digits decimals (4 or more: unchanged).
// Raises the floating-point error when the result leaves the Decimal range.
int64_t RoundDecimalValue(int32_t Digits, int64_t D);

// The platform's arithmetic errors, as the numeric routines raise them
// (plain exceptions; callers that need the engine's coded error catch them).
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseZeroDivide();

}  // namespace dbengine
