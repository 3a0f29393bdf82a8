// Literal text conversions: number text, literal tests, and the SQL text
// forms of every datum kind, written and read back.
#include "dbengine/foundation/literals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/tests/date_values.h"
#include "platform/system/object.h"

namespace dbengine {
namespace literals_test {
namespace {

using testing::Day;
using testing::Time;

// The two ends of the 64-bit range. The magnitude of the minimum is one more than the maximum, so
// code that negates first or collects digits as a positive value has no room for it. Many of the
// tests below rest on that.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

TEST(LiteralNumbers, PlatformNumberText) {
    EXPECT_EQ(IntToText(0), "0");
    // The minimum is spelled as a subtraction because 2147483648 does not fit a 32-bit int, so a
    // directly negated literal would have a wider type.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(Int64ToText(kMin64), "-9223372036854775808");
    EXPECT_EQ(Int64ToText(kMax64), "9223372036854775807");
    // Hex text is upper case and padded to the full width of the type: two digits for a byte,
    // eight for a 32-bit value.
    EXPECT_EQ(ByteToHex(0x0A), "0A");
    EXPECT_EQ(ByteToHex(0xFF), "FF");
    EXPECT_EQ(LongToHex(0x00C0FFEEu), "00C0FFEE");

    struct CurrCase {
        int64_t value;
        const char* text;
    };
    // Currency is an integer count of ten-thousandths, so 12345 is 1.2345. Trailing zeros are
    // dropped (125000 gives 12.5, -30000 gives -3). For -5000 the whole part is 0 and carries no
    // sign, so the minus has to be written separately.
    const CurrCase kCurr[] = {
        {0, "0"},
        {12345, "1.2345"},
        {125000, "12.5"},
        {-5000, "-0.5"},
        {10001, "1.0001"},
        {kMin64, "-922337203685477.5808"},
        {kMax64, "922337203685477.5807"},
        {-30000, "-3"},
    };
    for (const CurrCase& c : kCurr) EXPECT_EQ(CurrToText(c.value), c.text);
}

TEST(LiteralNumbers, FloatTextHasFifteenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch to exponent form. 123456789012345 has fifteen
    // digits and is written plainly, while 1e15 needs sixteen and becomes 1E15. At the small end
    // 0.00001 stays plain and 0.000001 becomes 1E-6.
    const Case kCases[] = {
        {0.0, "0"},
        {1.5, "1.5"},
        {-2e10, "-20000000000"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-1.25e-7, "-1.25E-7"},
        {1e300, "1E300"},
        {3.14159265358979, "3.14159265358979"},
        {100.0, "100"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FloatToText(c.value), c.text);
        EXPECT_EQ(FloatToSQLText(c.value), c.text);
    }
}

// These parsers report bad text by throwing EConvertError, unlike the SQLTextTo and TryTextTo
// functions tested further down, which return false and zero their output.
TEST(LiteralNumbers, PlatformParsersRaiseOnMalformedText) {
    // A leading blank is accepted for integers but a trailing one is not: "42 " is among the
    // refused texts below. The currency and float parsers take blanks on both sides.
    EXPECT_EQ(TextToInt(" 42"), 42);
    EXPECT_EQ(TextToInt("+7"), 7);
    EXPECT_EQ(TextToInt("-2147483648"), -2147483647 - 1);
    int32_t value = 0;
    TextToIntValue("-12", value);
    EXPECT_EQ(value, -12);
    EXPECT_EQ(TextToInt64("-9223372036854775808"), kMin64);
    EXPECT_EQ(TextToCurr("1.23456"), 12346);
    EXPECT_EQ(TextToCurr("1.23455"), 12346);      // a tie rounds to even: ...5 up
    EXPECT_EQ(TextToCurr("1.23445"), 12344);      // ...4 stays
    // In ten-thousandths this is 12344.50001, just above the half. Rounding must therefore look at
    // all the remaining digits, not only the fifth decimal.
    EXPECT_EQ(TextToCurr("1.234450001"), 12345);  // past the tie
    EXPECT_EQ(TextToCurr("-922337203685477.5808"), kMin64);
    EXPECT_EQ(TextToCurr(" 12 "), 120000);
    EXPECT_DOUBLE_EQ(TextToFloat(" 1e3 "), 1000.0);
    EXPECT_DOUBLE_EQ(TextToFloat("-.5"), -0.5);
    // A value too small for a double becomes zero without an error, whereas one too large raises.
    EXPECT_DOUBLE_EQ(TextToFloat("1e-400"), 0.0);
    EXPECT_DOUBLE_EQ(TextToFloat("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_THROW(TextToFloat("1" + std::string(400, '0')), platform::EConvertError);
    // The range is judged on the whole number, not on the digits or the exponent alone: 500 zeros
    // with e-100 make 1e400, which is too large, while 300 zeros with e-700 make 1e-400, which
    // reads as zero.
    EXPECT_THROW(TextToFloat("1" + std::string(500, '0') + "e-100"), platform::EConvertError);
    EXPECT_DOUBLE_EQ(TextToFloat("1" + std::string(300, '0') + "e-700"), 0.0);
    const char* kBadIntegers[] = {"", " ", "-", "+", "1a", "1.0", "2147483648", "- 1", "42 "};
    for (const char* t : kBadIntegers) EXPECT_THROW(TextToInt(t), platform::EConvertError) << t;
    EXPECT_THROW(TextToInt64("9223372036854775808"), platform::EConvertError);
    // 922337203685477.5808 is one unit past the largest currency value and is refused, yet the
    // same digits with a minus sign are the minimum, accepted above. Exponents are not currency
    // syntax.
    const char* kBadCurrencies[] = {"",    "-",  ".", "1.2.3", "1e3", "922337203685477.5808",
                                    "abc", "1 2"};
    for (const char* t : kBadCurrencies) EXPECT_THROW(TextToCurr(t), platform::EConvertError) << t;
    // The C library's strtod would accept "nan", "inf" and the hexadecimal "0x1p3", so a parser
    // built on it has to check the characters first.
    const char* kBadFloats[] = {"",      ".",   "-",   "e5",  "1e",  "1e+",
                                "1e400", "nan", "inf", "1,5", "1 2", "0x1p3"};
    for (const char* t : kBadFloats) EXPECT_THROW(TextToFloat(t), platform::EConvertError) << t;
}

TEST(LiteralTests, IntegerAndByteTexts) {
    struct Case {
        const char* text;
        bool int64, integer, positiveInteger, byteValue;
    };
    // These tests are strict: no blanks and no plus sign, although TextToInt takes "+7". "0"
    // passes the positiveInteger column, so that column really means not negative. A byte value
    // may be plain digits or '#' and digits, up to 255 in both forms.
    const Case kCases[] = {
        {"0", true, true, true, true},
        {"00012", true, true, true, true},
        {"-5", true, true, false, false},
        {"2147483647", true, true, true, false},
        {"2147483648", true, false, false, false},
        {"-2147483648", true, true, false, false},
        {"9223372036854775807", true, false, false, false},
        {"9223372036854775808", false, false, false, false},
        {"-9223372036854775808", true, false, false, false},
        {"-9223372036854775809", false, false, false, false},
        {"255", true, true, true, true},
        {"256", true, true, true, false},
        {"#255", false, false, false, true},
        {"#256", false, false, false, false},
        {"#-1", false, false, false, false},
        {"#", false, false, false, false},
        {"", false, false, false, false},
        {"-", false, false, false, false},
        {"+1", false, false, false, false},
        {" 1", false, false, false, false},
        {"1 ", false, false, false, false},
        {"1.0", false, false, false, false},
        {"--1", false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Starting at 99 shows that a refused text overwrites the output with 0 instead of leaving
        // the caller's old value.
        int64_t value = 99;
        EXPECT_EQ(TryTextToInt64(c.text, value), c.int64);
        if (!c.int64) {
            EXPECT_EQ(value, 0);
        }
        EXPECT_EQ(IsInt64Text(c.text), c.int64);
        // The flag says whether a minus sign is allowed; "-5" passes with true and fails with
        // false.
        EXPECT_EQ(IsIntegerText(c.text, true), c.integer);
        EXPECT_EQ(IsIntegerText(c.text, false), c.positiveInteger);
        EXPECT_EQ(IsByteValueText(c.text), c.byteValue);
    }
    int64_t value = 0;
    EXPECT_TRUE(TryTextToInt64("-9223372036854775808", value));
    EXPECT_EQ(value, kMin64);

    uint8_t byte = 0;
    EXPECT_TRUE(CharCodeTextToByte("#65", byte));
    EXPECT_EQ(byte, 65);
    // 321 is 256 + 65, so 65 remains. IsByteValueText is narrower and refuses codes above 255,
    // such as "#256"; the two functions do not accept the same texts.
    EXPECT_TRUE(CharCodeTextToByte("#321", byte));  // the low 8 bits
    EXPECT_EQ(byte, 65);
    // The '#' is required here, although IsByteValueText also takes plain digits. The byte still
    // held 65 before these calls, so the final check for 0 proves that refusal clears it.
    EXPECT_FALSE(CharCodeTextToByte("65", byte));
    EXPECT_FALSE(CharCodeTextToByte("#", byte));
    EXPECT_FALSE(CharCodeTextToByte("#x", byte));
    EXPECT_EQ(byte, 0);
}

TEST(LiteralTests, BooleansAndBytes) {
    struct Case {
        const char* text;
        bool ok, value;
    };
    // Letter case and trailing blanks do not matter, but the whole word must match: "TRUEX" and
    // "1" are refused.
    const Case kCases[] = {
        {"TRUE", true, true},   {"true", true, true},    {"True  ", true, true},
        {"FALSE", true, false}, {"false", true, false},  {"yes", false, false},
        {"", false, false},     {"TRUEX", false, false}, {"1", false, false},
    };
    for (const Case& c : kCases) {
        // The variable starts as the opposite of the expected result, so a parser that forgot to
        // write it would fail on accepted and refused rows alike.
        bool b = !c.value;
        EXPECT_EQ(SQLTextToBoolean(c.text, b), c.ok) << c.text;
        EXPECT_EQ(b, c.value) << c.text;
    }
    EXPECT_EQ(BooleanToSQLText(true), "TRUE");
    EXPECT_EQ(BooleanToSQLText(false), "FALSE");

    TBVXBytes bytes;
    EXPECT_TRUE(HexTextToBytes("0aFF", bytes));
    EXPECT_EQ(bytes, TBVXBytes({0x0A, 0xFF}));
    EXPECT_FALSE(HexTextToBytes("ABC", bytes));
    EXPECT_FALSE(HexTextToBytes("0G", bytes));
    // Where char is signed these two bytes are negative, so a digit lookup must convert to
    // unsigned before using them as an index.
    EXPECT_FALSE(HexTextToBytes("\xC0\xC1", bytes));
    // The vector held 0A FF after the first call, so this proves that refusal empties it. Empty
    // text is valid and also yields no bytes, which means only the return value tells the two
    // apart.
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(HexTextToBytes("", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(BytesToHexText({}), "");
    TBVXBytes all;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
    const std::string hex = BytesToHexText(all);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    EXPECT_EQ(hex.substr(hex.size() - 4), "FEFF");
    EXPECT_TRUE(HexTextToBytes(hex, bytes));
    EXPECT_EQ(bytes, all);
}

TEST(LiteralNumbers, SQLFloatText) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A point may lack digits on one side but not on both, and a plus sign is allowed only in the
    // exponent. "1e999" is well formed but too large; here that gives false and 0, where
    // TextToFloat would raise.
    const Case kCases[] = {
        {"1.5E-3", true, 1.5e-3}, {"-2e10", true, -2e10}, {"1.", true, 1.0}, {".5", true, 0.5},
        {"1e+2", true, 100.0},    {"007", true, 7.0},     {"1,5", false, 0}, {"+1", false, 0},
        {"1e2e3", false, 0},      {"-", false, 0},        {"", false, 0},    {"1e", false, 0},
        {"1..2", false, 0},       {"1e+-2", false, 0},    {"--1", false, 0}, {" 1", false, 0},
        {"1 ", false, 0},         {"e5", false, 0},       {".", false, 0},   {"1e5.5", false, 0},
        {"1e999", false, 0},      {"1-2", false, 0},
    };
    for (const Case& c : kCases) {
        double value = 42;
        EXPECT_EQ(SQLTextToFloat(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(IsFloatText(c.text), c.ok) << c.text;
    }
}

TEST(LiteralNumbers, FloatsReadBackToFifteenDigits) {
    // The fixed seed repeats the same run, but the standard does not fix the algorithms of the
    // distributions, so values can differ between standard libraries. The failure messages print
    // the text for that reason.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    // With a mantissa of at most 10 the values stay within about 1e301, below the overflow limit
    // of a double near 1.8e308.
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 5000; ++i) {
        const double x = mantissa(random) * std::pow(10.0, exponent(random));
        const std::string text = FloatToSQLText(x);
        double back = 0;
        ASSERT_TRUE(SQLTextToFloat(text, back)) << text;
        // Fifteen digits do not identify a double exactly; that can take seventeen. The rounding
        // error is at most 5 parts in 1e15, so 1e-14 leaves a little slack.
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-14) << text;
        // Though the number may change slightly, the text must not: a decimal of fifteen digits
        // survives the trip through a double, so a second write gives the same text.
        EXPECT_EQ(FloatToSQLText(back), text);
    }
}

TEST(LiteralNumbers, SQLDecimalText) {
    struct WriteCase {
        int64_t value;
        int32_t scale;
        const char* text;
    };
    // The scale is the least number of decimals, not a limit. 120000 at scale 2 is padded to
    // 12.00, while 123456 at scale 2 keeps all four decimals as 12.3456.
    const WriteCase kWrites[] = {
        {120000, 2, "12.00"},
        {125000, 2, "12.50"},
        {123456, 2, "12.3456"},
        {-5000, 4, "-0.5000"},
        {0, 0, "0"},
        {7, 0, "0.0007"},
        {kMin64, 4, "-922337203685477.5808"},
    };
    for (const WriteCase& c : kWrites) EXPECT_EQ(CurrToSQLText(c.value, c.scale), c.text);
    struct ReadCase {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Ties go to the even unit as in TextToCurr: 0.00005 is 0.5 units and gives 0, 0.00015 is 1.5
    // units and gives 2. Unlike TextToCurr, this reader refuses surrounding blanks.
    const ReadCase kReads[] = {
        {"12.5", true, 125000},
        {"-0.5", true, -5000},
        {"1.23455", true, 12346},
        {"0.00005", true, 0},
        {"0.00015", true, 2},
        {"12.", true, 120000},
        {".5", true, 5000},
        {".", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"1e3", false, 0},
        {"1.2.3", false, 0},
        {" 1", false, 0},
        {"+1", false, 0},
        {"922337203685477.5808", false, 0},
        {"-922337203685477.5808", true, kMin64},
    };
    for (const ReadCase& c : kReads) {
        int64_t value = 42;
        EXPECT_EQ(SQLTextToCurr(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Scale 2 loses nothing here because further decimals are still written when they are not
    // zero; -9999 becomes -0.9999. The braces give the list a single element type, which the
    // range-for needs to deduce it.
    for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{-9999}, int64_t{123456789}, kMax64, kMin64}) {
        int64_t back = 0;
        ASSERT_TRUE(SQLTextToCurr(CurrToSQLText(v, 2), back));
        EXPECT_EQ(back, v);
    }
}

TEST(LiteralDates, EveryDayReadsBack) {
    // Day 1 is 0001-01-01; day 0 is left out because its text, 0000-00-00, names no calendar day.
    // The loop makes over 3.6 million round trips, so it uses a plain test and FAIL, which leaves
    // at the first mismatch instead of reporting each one.
    for (int32_t date = 1; date <= MaxDayNumber; ++date) {
        int32_t back = 0;
        if (!SQLTextToDate(DateToSQLText(date), back) || back != date)
            FAIL() << DateToSQLText(date);
    }
    EXPECT_EQ(DateToSQLText(0), "0000-00-00");
    EXPECT_EQ(DateToSQLText(1), "0001-01-01");
    EXPECT_EQ(DateToSQLText(MaxDayNumber), "9999-12-31");
}

TEST(LiteralDates, AcceptedAndRefusedDateTexts) {
    struct Case {
        const char* text;
        // Year 0 can serve as the mark because the parser itself refuses it, as the row
        // "0000-01-01" shows.
        int32_t y, m, d;
    };  // y 0: refused
    // Month and day need no leading zeros, and outer blanks and tabs are ignored. A short year is
    // taken literally: "24-01-01" is the year 24, with no century added. The eleven-digit year
    // checks that a field too big for 32 bits is refused, not wrapped.
    const Case kCases[] = {
        {"2024-02-29", 2024, 2, 29},
        {"2023-02-29", 0, 0, 0},
        {"2024-2-9", 2024, 2, 9},
        {"  2024-02-29\t", 2024, 2, 29},
        {"2024-02-29-1", 0, 0, 0},
        {"24-01-01", 24, 1, 1},
        {"0000-01-01", 0, 0, 0},
        {"10000-01-01", 0, 0, 0},
        {"2024-13-01", 0, 0, 0},
        {"2024-00-10", 0, 0, 0},
        {"2024-01", 0, 0, 0},
        {"2024", 0, 0, 0},
        {"", 0, 0, 0},
        {"-2024-01-01", 0, 0, 0},
        {"2024/01/01", 0, 0, 0},
        {"2024-01-01 10:00", 0, 0, 0},
        {"9999-12-31", 9999, 12, 31},
        {"0001-01-01", 1, 1, 1},
        {"2024--01", 0, 0, 0},
        {"99999999999-01-01", 0, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        int32_t date = 77;
        const bool ok = SQLTextToDate(c.text, date);
        EXPECT_EQ(ok, c.y != 0);
        EXPECT_EQ(IsDateText(c.text), ok);
        EXPECT_EQ(date, ok ? Day(c.y, c.m, c.d) : 0);
    }
}

TEST(LiteralTimes, WrittenForms) {
    struct Case {
        int32_t time;
        const char* text;
    };
    // The part after the point is a count of milliseconds padded to four digits, not a decimal
    // fraction: 500 ms is .0500 and 2 ms is .0002. Seconds are left out only when both seconds and
    // milliseconds are zero.
    const Case kCases[] = {
        {Time(9, 5), "09:05"},
        {Time(9, 5, 7), "09:05:07"},
        {Time(9, 5, 7, 500), "09:05:07.0500"},
        {Time(9, 5, 0, 20), "09:05:00.0020"},
        {Time(9, 5, 0, 2), "09:05:00.0002"},
        {Time(10, 30, 0, 500), "10:30:00.0500"},
        {0, "00:00"},
        {86399999, "23:59:59.0999"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(TimeToSQLText(c.time), c.text);
        int32_t back = -1;
        EXPECT_TRUE(SQLTextToTime(c.text, back)) << c.text;
        EXPECT_EQ(back, c.time) << c.text;
    }
    // 997 shares no factor with 1000, so the millisecond part runs through all its values while
    // the loop covers the day in under 90000 steps.
    for (int32_t t = 0; t < 86400000; t += 997) {
        int32_t back = -1;
        if (!SQLTextToTime(TimeToSQLText(t), back) || back != t) FAIL() << TimeToSQLText(t);
    }
}

TEST(LiteralTimes, AcceptedAndRefusedTimeTexts) {
    struct Case {
        const char* text;
        bool ok;
        int32_t time;
    };
    // Empty text is midnight and a lone hour is enough, yet "1 PM" is refused: the suffix needs
    // minutes. 12 AM is hour 0 and 12 PM stays 12. As the last part counts milliseconds, ".5" is 5
    // ms and ".1000" is out of range. The row with 2147483647 would overflow 32 bits if twelve
    // were added before the hour is checked.
    const Case kCases[] = {
        {"12:30 PM", true, Time(12, 30)},
        {"12:30 AM", true, Time(0, 30)},
        {"1:15 pm", true, Time(13, 15)},
        {"11:59:59 pm", true, Time(23, 59, 59)},
        {"12:00:00.5 am", true, Time(0, 0, 0, 5)},
        {"7", true, Time(7, 0)},
        {"", true, 0},
        {"  10:20  ", true, Time(10, 20)},
        {"1 PM", false, 0},
        {"10:20:30.5", true, Time(10, 20, 30, 5)},
        {"10:20:30.0500", true, Time(10, 20, 30, 500)},
        {"24:00", false, 0},
        {"10:61", false, 0},
        {"10:20:30.1000", false, 0},
        {"10:20:60", false, 0},
        {"1:00 XM", false, 0},
        {"13:00 PM", false, 0},
        {"-1:00", false, 0},
        {"10:-5", false, 0},
        {"ab:cd", false, 0},
        {"10:20:30:40", false, 0},
        {"10:20 PM extra", false, 0},
        {"2147483647:00 PM", false, 0},
        {"10.5", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        int32_t time = -1;
        EXPECT_EQ(SQLTextToTime(c.text, time), c.ok);
        EXPECT_EQ(IsTimeText(c.text), c.ok);
        EXPECT_EQ(time, c.time);
    }
}

TEST(LiteralTimestamps, WrittenAndRead) {
    EXPECT_EQ(TimestampToSQLText(DayNumberToTimestamp(1)), "0001-01-01 00:00");
    // A timestamp counts milliseconds, so a time of day is simply added to the start of its day.
    const int64_t ts = DayNumberToTimestamp(Day(2024, 2, 29)) + Time(10, 20, 30, 500);
    EXPECT_EQ(TimestampToSQLText(ts), "2024-02-29 10:20:30.0500");
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // The date is required and the time is optional, with midnight as the default. Both halves
    // must be valid: a good date with 25:00 fails, and so does a good time with February 30.
    const Case kCases[] = {
        {"2024-02-29 10:20:30.0500", true, ts},
        {" 2024-02-29 ", true, DayNumberToTimestamp(Day(2024, 2, 29))},
        {"2024-02-29 1:15 pm", true, DayNumberToTimestamp(Day(2024, 2, 29)) + Time(13, 15)},
        {"2024-02-29 x", false, 0},
        {"2024-02-30 10:00", false, 0},
        {" ", false, 0},
        {"", false, 0},
        {"10:00", false, 0},
        {"2024-02-29 25:00", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        int64_t value = -1;
        EXPECT_EQ(SQLTextToTimestamp(c.text, value), c.ok);
        EXPECT_EQ(IsTimestampText(c.text), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(LiteralIntervals, YearMonthForms) {
    struct Case {
        int32_t months, kind;
        const char* text;
        // Differs from months only where the kind drops something: 30 months written as years is
        // "2", which reads back as 24.
        int32_t readBack;
    };
    // A single sign covers the whole interval, so -14 is one year and two months, both negative.
    // The 32-bit minimum is 178956970 years and 8 months; its magnitude does not fit the type and
    // has to be handled in a wider or unsigned one.
    const Case kCases[] = {
        {-14, IntervalYearToMonth, "-1-02", -14},
        {14, IntervalYearToMonth, "1-02", 14},
        {-6, IntervalYearToMonth, "-0-06", -6},  // the sign survives a zero year
        {6, IntervalYearToMonth, "0-06", 6},
        {0, IntervalYearToMonth, "0-00", 0},
        {-6, IntervalMonth, "-6", -6},
        {30, IntervalYear, "2", 24},  // the months left over are not written
        {-30, IntervalYear, "-2", -24},
        {std::numeric_limits<int32_t>::min(), IntervalYearToMonth, "-178956970-08",
         std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<int32_t>::max(), IntervalMonth, "2147483647",
         std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(YearMonthIntervalToText(c.months, c.kind), c.text);
        int32_t back = 0;
        EXPECT_TRUE(TextToYearMonthInterval(c.text, c.kind, back));
        EXPECT_EQ(back, c.readBack);
    }
    int32_t months = 0;
    // The month field may exceed 11 and is simply added: 12 + 14 = 26.
    EXPECT_TRUE(TextToYearMonthInterval("1-14", IntervalYearToMonth, months));
    EXPECT_EQ(months, 26);
    // Kind 8 belongs to the day-time intervals below. The writer answers a foreign kind with empty
    // text, and the test at the end of this case answers false.
    EXPECT_EQ(YearMonthIntervalToText(5, 8), "");
    // Both fields are required and only one leading minus is allowed. 178956971 years would be
    // 2147483652 months, past the 32-bit maximum of 2147483647.
    const char* kRefused[] = {"",    "-",   "1-",   "-1",    "1--2",   "1-2-3",
                              "a-1", "1-a", "1- 2", "+1-02", "--1-02", "178956971-00"};
    for (const char* t : kRefused) {
        months = 9;
        EXPECT_FALSE(TextToYearMonthInterval(t, IntervalYearToMonth, months)) << t;
        EXPECT_EQ(months, 0) << t;
        EXPECT_FALSE(IsYearMonthIntervalText(t, IntervalYearToMonth)) << t;
    }
    EXPECT_FALSE(IsYearMonthIntervalText("1.5", IntervalMonth));
    EXPECT_FALSE(
        IsYearMonthIntervalText("178956971", IntervalYear));  // years beyond the 32-bit months
    EXPECT_FALSE(IsYearMonthIntervalText("1", 8));
}

TEST(LiteralIntervals, DayTimeForms) {
    struct Case {
        int32_t kind;
        const char* text;
    };
    // The sample is one day, hour, minute, second and millisecond: 86400000 + 3600000 + 60000 +
    // 1000 + 1. A kind is the sum of its fields: 128 days, 64 hours, 32 minutes, 16 seconds, 8
    // milliseconds. The first field takes in all larger units, so the day shows up as 25 hours in
    // kind 64 and as 1501 minutes in kind 32.
    const Case kCases[] = {
        {8, "90061001"},
        {16, "90061"},
        {24, "90061.0001"},
        {32, "1501"},
        {48, "1501:01"},
        {56, "1501:01.0001"},
        {64, "25"},
        {96, "25:01"},
        {112, "25:01:01"},
        {120, "25:01:01.0001"},
        {128, "1"},
        {192, "1 1"},
        {224, "1 1:01"},
        {240, "1 1:01:01"},
        {248, "1 1:01:01.0001"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(DayTimeIntervalToText(90061001, c.kind), c.text);
        int64_t back = 0;
        EXPECT_TRUE(TextToDayTimeInterval(c.text, c.kind, back));
        // For example, kind 64 keeps only whole hours, so "25" must read back as 90000000 and not
        // as the original 90061001.
        EXPECT_EQ(back,
                  TimestampDifferenceAsDayTime(90061001, 0, c.kind));  // the value cut to the kind
    }
    EXPECT_EQ(DayTimeIntervalToText(-90061001, 248), "-1 1:01:01.0001");
    int64_t ms = 0;
    EXPECT_TRUE(TextToDayTimeInterval("-1 1:01:01.0001", 248, ms));
    EXPECT_EQ(ms, -90061001);
    // Minus five hours keeps its sign through a zero day.
    EXPECT_EQ(DayTimeIntervalToText(-5 * 3600000LL, 192), "-0 5");
    EXPECT_TRUE(TextToDayTimeInterval("-0 5", 192, ms));
    EXPECT_EQ(ms, -5 * 3600000LL);
    EXPECT_EQ(DayTimeIntervalToText(-1, 24), "-0.0001");
    EXPECT_TRUE(TextToDayTimeInterval(" -0.0001 ", 24, ms));
    EXPECT_EQ(ms, -1);
    EXPECT_TRUE(TextToDayTimeInterval("1 25", 192, ms));  // later fields are not range-limited
    // One day and 25 hours are 49 hours, which is two days and one hour.
    EXPECT_EQ(ms, 2 * 86400000LL + 3600000);
    EXPECT_EQ(DayTimeIntervalToText(5, 6), "");
    // Kind 248 demands all five fields with their exact separators. The last row is refused for
    // its day count, which exceeds 32 bits, although the total in milliseconds would still fit 64.
    const char* kRefused[] = {"",
                              "1",
                              "1 ",
                              "1 -1",
                              "1 1:",
                              "1 1:01:01.",
                              "1 1:01:01.0001.5",
                              "a 1:01:01.0001",
                              "1 1:01:01:01",
                              "1 1-01:01.0001",
                              "1 1:01:01.0001 x",
                              "--1 1:01:01.0001",
                              "2147483648 0:00:00.0000"};
    for (const char* t : kRefused) {
        ms = 9;
        EXPECT_FALSE(TextToDayTimeInterval(t, 248, ms)) << t;
        EXPECT_EQ(ms, 0) << t;
        EXPECT_FALSE(IsDayTimeIntervalText(t, 248)) << t;
    }
    EXPECT_FALSE(IsDayTimeIntervalText("5", 6));
    // A first field below days is read at 64 bits; the total must fit them.
    for (int32_t kind : {8, 16, 64, 120}) {
        // The lower value is the minimum plus one, whose magnitude equals the maximum and so fits
        // 64 bits when the sign is handled apart.
        for (int64_t v :
             {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min() + 1}) {
            // The value is cut to the kind before writing; otherwise seconds, for instance, would
            // lose the last 807 ms of the maximum and the comparison would fail.
            const int64_t value = TimestampDifferenceAsDayTime(v, 0, kind);
            EXPECT_TRUE(TextToDayTimeInterval(DayTimeIntervalToText(value, kind), kind, ms))
                << kind;
            EXPECT_EQ(ms, value) << kind;
        }
    }
    EXPECT_FALSE(
        IsDayTimeIntervalText("9223372036854775807", 16));  // seconds beyond the milliseconds
    EXPECT_FALSE(IsDayTimeIntervalText("9223372036854775807:00", 96));
    // Here the digits alone are one past the 64-bit maximum, while in the two checks above the
    // number fits and only the conversion to milliseconds overflows.
    EXPECT_FALSE(IsDayTimeIntervalText("9223372036854775808", 8));
}

TEST(LiteralIntervals, EveryKindReadsBackItsOwnText) {
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int64_t> anyInterval(-400LL * 86400000 * 365,
                                                       400LL * 86400000 * 365);
    const int32_t kKinds[] = {8, 16, 24, 32, 48, 56, 64, 96, 112, 120, 128, 192, 224, 240, 248};
    for (int i = 0; i < 3000; ++i) {
        // The first forty rounds use -20 to 19 ms, so zero and small negative values, whose larger
        // fields are all zero, are sure to be covered.
        const int64_t raw = i < 40 ? (i - 20) : anyInterval(random);
        for (int32_t kind : kKinds) {
            const int64_t value =
                TimestampDifferenceAsDayTime(raw, 0, kind);  // reduced to the kind
            const std::string text = DayTimeIntervalToText(value, kind);
            int64_t back = 0;
            ASSERT_TRUE(TextToDayTimeInterval(text, kind, back)) << kind << " " << text;
            ASSERT_EQ(back, value) << kind << " " << text;
        }
        // The remainder keeps the sign of raw and stays below 200000 in size, so the cast loses
        // nothing and negative month counts are tested too.
        const int32_t months = static_cast<int32_t>(raw % 200000);
        for (int32_t kind : {IntervalMonth, IntervalYear, IntervalYearToMonth}) {
            // The year form does not write leftover months, so the value is first cut to whole
            // years, towards zero: -30 becomes -24.
            const int32_t value = kind == IntervalYear ? months / 12 * 12 : months;
            int32_t back = 0;
            ASSERT_TRUE(TextToYearMonthInterval(YearMonthIntervalToText(value, kind), kind, back))
                << value;
            ASSERT_EQ(back, value);
        }
    }
}

// Truncated literals and random junk: every parser answers, none crashes.
TEST(LiteralParsers, MalformedTextNeverCrashes) {
    const std::string kValid[] = {"2024-02-29 10:20:30.0500 PM",
                                  "-1 1:01:01.0001",
                                  "-1-02",
                                  "1.5E-3",
                                  "#255",
                                  "0aFF",
                                  "-922337203685477.5808",
                                  "TRUE"};
    std::vector<std::string> texts;
    // Cuts at both ends are taken at each position. The bounds include 0 and the full length, so
    // the empty text and the whole literal are in the list as well.
    for (const std::string& v : kValid)
        for (size_t n = 0; n <= v.size(); ++n) {
            texts.push_back(v.substr(0, n));
            texts.push_back(v.substr(n));
        }
    // Mostly characters that occur in the literals, so random texts get past the first checks,
    // plus two bytes outside ASCII. A hex escape takes as many hex digits as follow it, so new
    // characters such as digits or A to F must not be added right after \x80.
    const std::string alphabet = "0123456789-:. #eE+aApPmMxX\t\xff\x80";
    std::mt19937 random(2024);
    for (int i = 0; i < 4000; ++i) {
        std::string t;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k) t += alphabet[random() % alphabet.size()];
        texts.push_back(t);
    }
    texts.push_back(std::string(300, '9'));
    // Very long but equal to -1: a parser must not take length alone for overflow, nor copy the
    // text into a small fixed buffer.
    texts.push_back("-" + std::string(300, '0') + "1");
    // An octal escape ends after three digits, so this is '1', a zero byte and '2'. The explicit
    // length is needed because the string would otherwise stop at the zero byte.
    texts.push_back(std::string("1\0002", 3));
    int accepted = 0;
    for (const std::string& t : texts) {
        int64_t i64 = 0;
        int32_t i32 = 0;
        double f = 0;
        bool b = false;
        uint8_t byte = 0;
        TBVXBytes bytes;
        // Several calls share i64 and i32, and the language leaves their order within the sum
        // open, so the values mean nothing here; only the returned flags are counted.
        accepted += TryTextToInt64(t, i64) + IsIntegerText(t, true) + IsByteValueText(t) +
                    CharCodeTextToByte(t, byte) + SQLTextToBoolean(t, b) +
                    HexTextToBytes(t, bytes) + SQLTextToFloat(t, f) + SQLTextToCurr(t, i64) +
                    SQLTextToDate(t, i32) + SQLTextToTime(t, i32) + SQLTextToTimestamp(t, i64);
        // Both interval parsers get all the kinds, including those of the other family and ones
        // that fit neither, and must answer without failing.
        for (int32_t kind : {2, 4, 6, 8, 24, 120, 248, 0, 255}) {
            accepted += TextToYearMonthInterval(t, kind, i32);
            accepted += TextToDayTimeInterval(t, kind, i64);
        }
    }
    // The list contains complete literals such as "TRUE", so a count of zero would mean that the
    // parsers refuse everything and the loop proves little.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace literals_test
}  // namespace dbengine
