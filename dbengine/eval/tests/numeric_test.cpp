// Numeric routines: counters, floating-point functions and decimal rounding.
#include "dbengine/eval/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "platform/system/object.h"

namespace dbengine {
namespace numeric_test {
namespace {

// The largest 32-bit value is where both counter routines restart, so the counter cases sit on it
// or a few steps below it.
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// The restart happens only when the counter holds exactly the largest value: it then continues as
// if from 0, so a step of 10 gives 10. One below that value there is no restart, and a step of 5
// wraps into the negative range.
TEST(NumericCounters, IncrementCounterRestartsAtTheLargestValue) {
    struct Case {
        int32_t counter, step, expected;
    };
    const Case kCases[] = {
        {kMax32, 1, 1},
        {kMax32 - 1, 1, kMax32},
        {kMax32, 10, 10},
        {5, 3, 8},
        {kMax32 - 1, 5, std::numeric_limits<int32_t>::min() + 3},  // 32-bit wrap, no trap
    };
    for (const Case& c : kCases) {
        int32_t counter = c.counter;
        // The routine changes its argument and also returns the new value, so the constant table
        // entry is copied first and both results are compared.
        EXPECT_EQ(IncrementCounter(counter, c.step), c.expected) << c.counter << "+" << c.step;
        EXPECT_EQ(counter, c.expected);
    }
}

// Unlike IncrementCounter, a step that would pass the largest value stops at that value, and the
// call after it restarts with the step. From two steps short of a wrap, a step of 7 therefore
// gives kMax32 and then 7, never a negative ID.
TEST(NumericCounters, InterlockedNextIDRestarts) {
    std::atomic<int32_t> counter{kMax32};
    EXPECT_EQ(InterlockedNextID(counter, 1), 1);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(InterlockedNextID(counter, 1), 2);
    counter = kMax32 - 1;
    EXPECT_EQ(InterlockedNextID(counter, 7), kMax32);
    EXPECT_EQ(InterlockedNextID(counter, 7), 7);
}

TEST(NumericCounters, InterlockedNextIDHandsOutEveryValueOnceAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::atomic<int32_t> counter{kMax32 - 3000};  // passes the restart on the way
    // Sized before the threads start, so each thread appends to its own inner vector and the
    // threads share nothing but the atomic counter.
    std::vector<std::vector<int32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) got[t].push_back(InterlockedNextID(counter, 1));
        });
    // The joins must come before the vectors and the final counter are read; until then the
    // threads may still be appending.
    for (std::thread& th : threads) th.join();
    std::vector<int32_t> all;
    for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    // Duplicates are neighbours only because the values were sorted just before.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end())
        << "a value was handed out twice";
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    // 3000 values up to the largest, then the rest from 1 on.
    EXPECT_EQ(all.front(), 1);
    // Of the 8000 values 3000 lie at the top of the range, so the sorted list starts with 1 to
    // 5000. Index 4999 is the last of that low run and must hold 5000, which shows the run has no
    // gaps.
    EXPECT_EQ(all[kThreads * kPerThread - 3001], kThreads * kPerThread - 3000);
    EXPECT_EQ(all.back(), kMax32);
    EXPECT_EQ(counter.load(), kThreads * kPerThread - 3000);
}

TEST(NumericMinMax, GiveTheSmallerOrLarger) {
    EXPECT_EQ(MinInteger(-3, 2), -3);
    EXPECT_EQ(MaxInteger(-3, 2), 2);
    EXPECT_EQ(MinInt64(INT64_MIN, 0), INT64_MIN);
    EXPECT_EQ(MaxInt64(INT64_MAX, 0), INT64_MAX);
}

TEST(NumericFloats, FunctionsGiveTheirValues) {
    const long double pi = 3.141592653589793238462643383279502884L;
    struct Case {
        const char* what;
        long double got, expected;
    };
    // The calls run while the table is built, so an exception from one of them ends the test
    // before any comparison is made.
    const Case kCases[] = {
        {"acos 1", MathArcCos(1), 0},
        {"acos 0", MathArcCos(0), pi / 2},
        {"acos -1", MathArcCos(-1), pi},
        {"asin 1", MathArcSin(1), pi / 2},
        {"asin -0.5", MathArcSin(-0.5L), -pi / 6},
        {"atan2 (1, 0)", MathArcTan2(1, 0), pi / 2},
        {"atan2 (-1, -1)", MathArcTan2(-1, -1), -3 * pi / 4},
        {"tan pi/4", MathTan(pi / 4), 1},
        {"cot is the cotangent", MathCot(pi / 3), 0.5773502691896258L},
        {"degrees", RadiansToDegrees(pi), 180},
        {"radians", DegreesToRadians(90), pi / 2},
        {"log10", MathLog10(1000), 3},
        {"power 2^0.5", MathPower(2, 0.5L), 1.4142135623730951L},
        {"power -2^3", MathPower(-2, 3), -8},
        {"power 2^10", MathPower(2, 10), 1024},
        {"power 2^-2", MathPower(2, -2), 0.25L},
        {"power x^0", MathPower(-7, 0), 1},
        {"power 0^3", MathPower(0, 3), 0},
        {"power 0^0.5", MathPower(0, 0.5L), 0},
        {"int power 0", FloatIntPower(5, 0), 1},
        {"int power 1", FloatIntPower(5, 1), 5},
        {"int power of 0", FloatIntPower(0, -3), 0},
        {"int power -3", FloatIntPower(2, -3), 0.125L},
        {"int power 0.1^3", FloatIntPower(0.1L, 3), 0.001L},
        {"intfloat", IntFloat(-2.7L), -2},
    };
    // The tolerance is absolute. For results such as 180 or 1024 it is smaller than the gap
    // between neighbouring doubles, so these must match exactly once converted to double.
    for (const Case& c : kCases)
        EXPECT_NEAR(static_cast<double>(c.got), static_cast<double>(c.expected), 1e-15) << c.what;
}

TEST(NumericFloats, DomainErrorsRaiseTheFloatingPointError) {
    EXPECT_THROW(MathArcCos(2), platform::Exception);
    EXPECT_THROW(MathArcSin(-1.5L), platform::Exception);
    EXPECT_THROW(MathCot(0), platform::Exception);
    EXPECT_THROW(MathLog10(0), platform::Exception);
    EXPECT_THROW(MathLog10(-1), platform::Exception);
    // A negative base is accepted with a whole exponent, as -2^3 shows above, but raises with a
    // fractional one, even though -8 has a real cube root.
    EXPECT_THROW(MathPower(-8, 1.0L / 3), platform::Exception);
    // MathPower raises for zero to a negative power, while FloatIntPower returns 0 for it.
    EXPECT_THROW(MathPower(0, -2), platform::Exception);
    EXPECT_THROW(MathPower(10, 1e6L), platform::Exception);  // overflow
    EXPECT_THROW(MathPower(10.5L, 1e6L), platform::Exception);
}

TEST(NumericFloats, CeilAndFloor) {
    struct Case {
        long double x, ceil, floor;
    };
    const Case kCases[] = {
        {2.1L, 3, 2},
        {-2.1L, -2, -3},
        {5, 5, 5},
        {-0.5L, 0, -1},
        {0.5L, 1, 0},
        // Past the 32-bit range the result is still the right whole number.
        {3e9L + 0.5L, 3e9L + 1, 3e9L},
        {-3e9L - 0.5L, -3e9L, -3e9L - 1},
        // Past the 64-bit range the value is already whole and comes back.
        {1e30L, 1e30L, 1e30L},
        {-1e300L, -1e300L, -1e300L},
    };
    // The comparison is exact. The ceiling of -0.5 may come back as negative zero, which still
    // compares equal to 0.
    for (const Case& c : kCases) {
        EXPECT_EQ(MathCeil(c.x), c.ceil) << static_cast<double>(c.x);
        EXPECT_EQ(MathFloor(c.x), c.floor) << static_cast<double>(c.x);
    }
}

TEST(NumericRounding, RoundAndTruncateFloats) {
    struct Case {
        int32_t digits;
        long double x;
        double round, truncate;
    };
    // Halves round away from zero, while truncation always goes towards it. With 3 digits 2.0007
    // scales to 2000.7, which rounds to 2001 and truncates to 2000, giving 2.001 and 2.0.
    const Case kCases[] = {
        {0, -2.5L, -3, -2},
        {0, 2.5L, 3, 2},
        {-1, 15.5L, 16, 15},  // negative digits still give whole numbers
        {2, -3.14159L, -3.14, -3.14},
        {2, 3.14159L, 3.14, 3.14},
        {3, 2.0007L, 2.001, 2.0},
        {1, 0.06L, 0.1, 0.0},
        {0, 0, 0, 0},
        {4, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.digits << " " << static_cast<double>(c.x));
        EXPECT_DOUBLE_EQ(static_cast<double>(RoundFloat(c.digits, c.x)), c.round);
        EXPECT_DOUBLE_EQ(static_cast<double>(TruncateFloat(c.digits, c.x)), c.truncate);
    }
}

TEST(NumericRounding, DigitsAbove20CountAs20) {
    for (long double x : {1.25L, -7.123456789L, 1e-18L}) {
        EXPECT_EQ(TruncateFloat(25, x), TruncateFloat(20, x));
        EXPECT_EQ(RoundFloat(25, x), RoundFloat(20, x));
    }
    // 20 decimals of 1e-18: 100 units of 1e-20.
    EXPECT_NEAR(static_cast<double>(TruncateFloat(25, 1e-18L)), 1e-18, 1e-30);
}

TEST(NumericRounding, TruncateFloatBeyondTheIntegerRangeReturnsTheValue) {
    struct Case {
        int32_t digits;
        long double x;
    };
    // What counts is the value after scaling: 1e18 fits 64 bits, but with 2 digits it becomes 1e20
    // and does not. Likewise 123.456 is too large once scaled by 20 digits.
    const Case kCases[] = {
        {0, 1e19L}, {0, -1e30L}, {-3, 1e300L}, {2, 1e18L}, {20, 123.456L}, {20, -1e10L},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(TruncateFloat(c.digits, c.x), c.x) << c.digits << " " << static_cast<double>(c.x);
    EXPECT_TRUE(std::isinf(TruncateFloat(0, std::numeric_limits<long double>::infinity())));
}

TEST(NumericDecimals, RoundAndTruncateDecimals) {
    struct Case {
        int32_t digits;
        int64_t d, round, truncate;
    };
    // A Decimal is a 64-bit count of ten-thousandths, so 4 or more digits leave it unchanged. With
    // 2 digits the unit is 100: 12350 lies halfway between 12300 and 12400 and rounds away from
    // zero to 12400.
    const Case kCases[] = {
        {2, 12350, 12400, 12300},  // 1.2350 -> 1.24 / 1.23
        {2, -12350, -12400, -12300},
        {0, 25000, 30000, 20000},  // 2.5 -> 3 / 2
        {0, -25000, -30000, -20000},
        {1, -70999, -71000, -70000},  // -7.0999 -> -7.1 / -7.0
        {0, 99999, 100000, 90000},    // 9.9999 -> 10 / 9
        {2, 12399, 12400, 12300},     // 1.2399
        {3, 12345, 12350, 12340},
        {4, 12345, 12345, 12345},
        {9, -12345, -12345, -12345},
        {-2, 15000, 20000, 10000},  // negative digits give whole numbers
        {2, 0, 0, 0},
        // Either side of where 64-bit arithmetic gives way to 128 bits.
        {0, 4611686018427387902, 4611686018427390000, 4611686018427380000},
        {0, 4611686018427387903, 4611686018427390000, 4611686018427380000},
        {0, -4611686018427387902, -4611686018427390000, -4611686018427380000},
        {0, -4611686018427387903, -4611686018427390000, -4611686018427380000},
        {2, INT64_MAX, INT64_MAX / 100 * 100, INT64_MAX / 100 * 100},
        {2, INT64_MIN, INT64_MIN / 100 * 100, INT64_MIN / 100 * 100},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.digits << " " << c.d);
        EXPECT_EQ(RoundDecimalValue(c.digits, c.d), c.round);
        EXPECT_EQ(TruncateDecimalValue(c.digits, c.d), c.truncate);
    }
}

TEST(NumericDecimals, RoundingPastTheRangeRaises) {
    // The whole number nearest to the largest Decimal lies beyond it.
    EXPECT_THROW(RoundDecimalValue(0, INT64_MAX), platform::Exception);
    // The last four digits of both limits are above 5000, so rounding moves outwards past the
    // range. Truncation moves towards zero and cannot leave it.
    EXPECT_THROW(RoundDecimalValue(0, INT64_MIN), platform::Exception);
    EXPECT_EQ(TruncateDecimalValue(0, INT64_MAX), INT64_MAX / 10000 * 10000);
    EXPECT_EQ(TruncateDecimalValue(0, INT64_MIN), INT64_MIN / 10000 * 10000);
}

TEST(NumericDecimals, WholeAndIntPower) {
    EXPECT_EQ(WholeDecimalValue(-79999), -70000);
    EXPECT_EQ(WholeDecimalValue(79999), 70000);
    struct Case {
        int32_t n;
        int64_t d, expected;
    };
    // Products are rounded to four decimals at each step. In the last case 5000 times 0.9999 is
    // 4999.5, which rounds back to 5000, so the power stays at 0.5 instead of falling towards 0.
    const Case kCases[] = {
        {0, 0, 10000},
        {0, 123, 10000},
        {1, 12345, 12345},
        {5, 0, 0},
        {2, 15000, 22500},    // 1.5^2 = 2.25
        {3, -20000, -80000},  // -2^3
        {-1, 20000, 5000},    // 2^-1 = 0.5
        {-2, 30000, 1111},    // 1/9 rounded to four decimals
        {2, 101, 1},          // 0.0101^2 = 0.00010201 rounds to 0.0001
        {3, 101, 0},
        {4, 100000, 100000000},        // 10^4
        {2000000000, 10000, 10000},    // 1 to any power, without two billion steps
        {2000000001, -10000, -10000},  // -1 to an odd power
        {2000000000, -10000, 10000},
        {2000000000, 9999, 5000},  // 0.9999^n sticks where each step rounds back
    };
    for (const Case& c : kCases)
        EXPECT_EQ(DecimalIntPower(c.n, c.d), c.expected) << c.n << " " << c.d;
    EXPECT_THROW(DecimalIntPower(30, 100000), platform::Exception);  // 10^30 leaves the range
    // A negative power is the reciprocal of the positive one, so a power that has rounded to 0
    // leads to a division by zero.
    EXPECT_THROW(DecimalIntPower(-3, 1), platform::Exception);       // 0.0001^3 is 0, then 1/0
}

}  // namespace
}  // namespace numeric_test
}  // namespace dbengine
