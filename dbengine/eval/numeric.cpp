// Numeric routines: counters that restart instead of overflowing, the
// floating-point functions, and decimal rounding of floats and Decimals.
#include "dbengine/eval/numeric.h"

#include <cmath>
#include <limits>
#include <thread>

#include "dbengine/foundation/threads.h"
#include "platform/system/object.h"

namespace dbengine {
namespace {

constexpr int32_t kCounterMax = std::numeric_limits<int32_t>::max();
// 2^63 as a float: every long double at or beyond it is already whole (the
// 64-bit mantissa holds no fraction there) and no longer fits an int64_t.
constexpr long double kTwoPow63 = 9223372036854775808.0L;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// A finite computation whose result is not finite overflowed (or was invalid).
long double CheckResult(long double R) {
    if (std::isnan(R)) RaiseInvalidOp();
    if (std::isinf(R)) RaiseOverflow();
    return R;
}

// The Decimal of a scaled float, rounded to nearest (ties to even, as the
// floating-point unit stores it); raises when it leaves the 64-bit range.
int64_t StoreDecimal(long double Scaled) {
    if (std::isnan(Scaled)) RaiseInvalidOp();
    const long double r = std::nearbyint(Scaled);
    if (r >= kTwoPow63 || r < -kTwoPow63) RaiseInvalidOp();
    return static_cast<int64_t>(r);
}

// One step of DecimalIntPower: the product of two Decimals rounded to four
// decimals.
int64_t MultiplyDecimals(int64_t A, int64_t B) {
    return StoreDecimal(static_cast<long double>(A) * static_cast<long double>(B) / DecimalScale);
}

// 10^(4 - Digits) for Digits 1..3: the Decimal unit of the last kept decimal.
int64_t DecimalUnit(int32_t Digits) {
    int64_t unit = 1;
    for (int32_t i = Digits; i < 4; ++i) unit *= 10;
    return unit;
}

int64_t CheckedDecimal(__int128 V) {
    if (V > std::numeric_limits<int64_t>::max() || V < std::numeric_limits<int64_t>::min())
        RaiseInvalidOp();
    return static_cast<int64_t>(V);
}

}  // namespace

void RaiseInvalidOp() {
    throw platform::Exception("Invalid floating point operation");
}
void RaiseOverflow() {
    throw platform::Exception("Floating point overflow");
}
void RaiseZeroDivide() {
    throw platform::Exception("Floating point division by zero");
}

int32_t MinInteger(int32_t A, int32_t B) {
    return A < B ? A : B;
}
int32_t MaxInteger(int32_t A, int32_t B) {
    return A > B ? A : B;
}
int64_t MinInt64(int64_t A, int64_t B) {
    return A < B ? A : B;
}
int64_t MaxInt64(int64_t A, int64_t B) {
    return A > B ? A : B;
}

int32_t IncrementCounter(int32_t& Counter, int32_t Step) {
    if (Counter == kCounterMax)
        Counter = Step;
    else
        Counter =
            static_cast<int32_t>(static_cast<uint32_t>(Counter) + static_cast<uint32_t>(Step));
    return Counter;
}

int32_t InterlockedNextID(std::atomic<int32_t>& Counter, int32_t Restart) {
    for (;;) {
        const int32_t current = Counter.load(std::memory_order_relaxed);
        const int32_t next = current == kCounterMax ? Restart : current + 1;
        const bool stored = CompareExchange(Counter, next, current) == current;
        std::this_thread::yield();
        if (stored) return next;
    }
}

long double MathArcCos(long double X) {
    const long double s = (1 + X) * (1 - X);
    if (std::isnan(X) || s < 0) RaiseInvalidOp();
    return std::atan2(std::sqrt(s), X);
}

long double MathArcSin(long double X) {
    const long double s = 1 - X * X;
    if (std::isnan(X) || s < 0) RaiseInvalidOp();
    return std::atan2(X, std::sqrt(s));
}

long double MathArcTan2(long double Y, long double X) {
    return std::atan2(Y, X);
}

long double MathTan(long double X) {
    return std::tan(X);
}

long double MathCot(long double X) {
    const long double t = std::tan(X);
    if (t == 0) RaiseZeroDivide();  // a tangent of 0 has no cotangent
    return 1.0L / t;
}

long double RadiansToDegrees(long double X) {
    return X * (180.0L / kPi);
}

long double DegreesToRadians(long double X) {
    return X * (kPi / 180.0L);
}

long double MathLog10(long double X) {
    if (X == 0) RaiseZeroDivide();
    if (!(X > 0)) RaiseInvalidOp();
    return std::log10(X);
}

long double FloatIntPower(long double X, int32_t N) {
    if (N == 0) return 1;
    if (X == 0 || N == 1) return X;
    // Square and multiply over abs(N), taken unsigned so that the most
    // negative N has a magnitude.
    uint32_t n = N < 0 ? 0u - static_cast<uint32_t>(N) : static_cast<uint32_t>(N);
    long double result = 1;
    long double base = X;
    while (n != 0) {
        if (n & 1u) result *= base;
        n >>= 1;
        if (n != 0) base *= base;
    }
    if (N < 0) {
        if (result == 0) RaiseZeroDivide();
        result = 1 / result;
    }
    if (std::isfinite(X)) CheckResult(result);
    return result;
}

long double MathPower(long double Base, long double Exponent) {
    if (Exponent == 0) return 1;
    if (Base == 0) {
        if (Exponent > 0) return 0;
        RaiseZeroDivide();  // zero to a negative power
    }
    if (std::trunc(Exponent) == Exponent && std::fabs(Exponent) <= kCounterMax)
        return FloatIntPower(Base, static_cast<int32_t>(Exponent));
    if (Base < 0 || std::isnan(Base) || std::isnan(Exponent)) RaiseInvalidOp();
    return CheckResult(std::exp(Exponent * std::log(Base)));
}

long double MathCeil(long double X) {
    if (!std::isfinite(X) || std::fabs(X) >= kTwoPow63) return X;
    const long double whole = static_cast<long double>(static_cast<int64_t>(X));
    return X > whole ? whole + 1 : whole;
}

long double MathFloor(long double X) {
    if (!std::isfinite(X) || std::fabs(X) >= kTwoPow63) return X;
    const long double whole = static_cast<long double>(static_cast<int64_t>(X));
    return X < whole ? whole - 1 : whole;
}

long double IntFloat(long double X) {
    return std::trunc(X);
}

long double TruncateFloat(int32_t Digits, long double X) {
    if (X == 0) return X;
    if (Digits > 20) Digits = 20;
    if (Digits <= 0) {
        // Through a 64-bit integer; a value beyond its range is already whole.
        if (!std::isfinite(X) || std::fabs(X) >= kTwoPow63) return X;
        return static_cast<long double>(static_cast<int64_t>(X));
    }
    const long double p = FloatIntPower(10, Digits);
    const long double scaled = X * p;
    // Beyond the 64-bit range X has no more decimals at this scale.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= kTwoPow63) return X;
    return static_cast<long double>(static_cast<int64_t>(scaled)) / p;
}

long double RoundFloat(int32_t Digits, long double X) {
    if (X == 0) return X;
    if (Digits > 20) Digits = 20;
    if (Digits <= 0) return X > 0 ? IntFloat(X + 0.5L) : IntFloat(X - 0.5L);
    const long double q = FloatIntPower(0.1L, Digits);
    return X > 0 ? IntFloat(X / q + 0.5L) * q : IntFloat(X / q - 0.5L) * q;
}

int64_t DecimalIntPower(int32_t N, int64_t D) {
    if (N == 0) return DecimalScale;
    if (D == 0 || N == 1) return D;
    const uint32_t count = N < 0 ? 0u - static_cast<uint32_t>(N) : static_cast<uint32_t>(N);
    int64_t result = DecimalScale;
    // Each step depends only on the previous product, so once the products
    // repeat (a fixed point, or a two-step cycle for a negative D) the rest
    // of the steps are known without running them.
    int64_t before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t next = MultiplyDecimals(result, D);
        if (next == result) break;
        if (i >= 1 && next == before) {
            if (((count - 1 - i) & 1u) == 0) result = next;
            break;
        }
        before = result;
        result = next;
    }
    if (N < 0) {
        if (result == 0) RaiseZeroDivide();
        result = StoreDecimal(static_cast<long double>(DecimalScale) * DecimalScale / result);
    }
    return result;
}

int64_t WholeDecimalValue(int64_t D) {
    return D / DecimalScale * DecimalScale;
}

int64_t TruncateDecimalValue(int32_t Digits, int64_t D) {
    if (D == 0 || Digits >= 4) return D;
    if (Digits <= 0) return WholeDecimalValue(D);
    // Exact in integers: truncate(D * 10^Digits) / 10^Digits on the scale.
    const int64_t unit = DecimalUnit(Digits);
    return D / unit * unit;
}

int64_t RoundDecimalValue(int32_t Digits, int64_t D) {
    if (D == 0 || Digits >= 4) return D;
    const int64_t unit = Digits <= 0 ? DecimalScale : DecimalUnit(Digits);
    // Half away from zero on the magnitude; 64 bits serve wherever the half
    // added cannot overflow, 128 bits near the ends of the range.
    constexpr int64_t kSafe = std::numeric_limits<int64_t>::max() / 2;
    if (D > -kSafe && D < kSafe) {
        const int64_t m = ((D < 0 ? -D : D) + unit / 2) / unit * unit;
        return D < 0 ? -m : m;
    }
    __int128 magnitude = D < 0 ? -static_cast<__int128>(D) : static_cast<__int128>(D);
    magnitude = (magnitude + unit / 2) / unit * unit;
    return CheckedDecimal(D < 0 ? -magnitude : magnitude);
}

}  // namespace dbengine
