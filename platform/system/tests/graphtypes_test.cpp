// Colour names, system colours, integer conversions and float text.
#include "platform/system/graphtypes.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"

using namespace platform;

// Runs colour, integer and float text through the conversion calls and compares the results with
// tables of expected values. Each table loop wraps its row in SCOPED_TRACE, so a failure names the
// text that caused it. Where a conversion may be refused, the row holds an optional and nullopt
// stands for refusal. The decimal separator is the one setting changed outside the tests' own
// variables, and the last test saves it and puts it back.
TEST(Colors, NamesAndNumbersConvertBothWays) {
    struct Case {
        const char* text;
        TColor color;
    };
    // Names match without regard to case, as CLWINDOW shows. Numbers come as decimal or as hex
    // after a dollar sign, so "$00FF8000" equals 0xFF8000.
    const Case cases[] = {
        {"clRed", clRed},        {"CLWINDOW", clWindow}, {"clNone", clNone},
        {"$00FF8000", 0xFF8000}, {"255", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToColor(c.text), c.color);
    }
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
    EXPECT_EQ(ColorToString(clWindowText), "clWindowText");
    // A colour without a name is written as a dollar sign and eight hex digits, a form
    // StringToColor also reads.
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

// System colours turn into plain RGB values, while 0x123456 and clNone come back unchanged.
TEST(Colors, SystemColoursResolveToRgb) {
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

// Both widths read integer text alike and differ only in their range: text
// that does not convert answers false (nullopt here).
TEST(SysUtils, IntegerTextInBothWidths) {
    struct Case {
        const char* text;
        std::optional<int32_t> int32;
        std::optional<int64_t> int64;
    };
    const std::optional<int32_t> no32;
    const std::optional<int64_t> no64;
    // Hex digits fill the bits of the width: "$FFFFFFFF" is -1 in 32 bits but 4294967295 in 64. A
    // minus sign then negates that value, so "-$FFFFFFFF" gives 1, and "-$80000000" is refused in
    // 32 bits because 2147483648 does not fit. Blanks are accepted in front but not behind.
    const Case cases[] = {
        {" -42", -42, -42},
        {"+7", 7, 7},
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"$ff", 255, 255},
        {"$FFFFFFFF", -1, 4294967295},
        {"-$FFFFFFFF", 1, -4294967295},
        {"$80000000", -2147483647 - 1, 2147483648},
        {"-$80000000", no32, -2147483648},
        {"$100000000", no32, 4294967296},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", no32, 2147483648},
        {"-2147483648", -2147483647 - 1, -2147483648},
        {"-2147483649", no32, -2147483649},
        {"9223372036854775807", no32, std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", no32, no64},
        {"-9223372036854775808", no32, std::numeric_limits<int64_t>::min()},
        {"-9223372036854775809", no32, no64},
        {"$FFFFFFFFFFFFFFFF", no32, -1},
        {"$10000000000000000", no32, no64},
        {"18446744073709551616", no32, no64},
        {"12a", no32, no64},
        {"", no32, no64},
        {"  ", no32, no64},
        {"-", no32, no64},
        {"$", no32, no64},
        {"0x", no32, no64},
        {"1 ", no32, no64},
        {"--1", no32, no64},
        {"$-1", no32, no64},
        {"0b1", no32, no64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v32 = 0;
        const bool ok32 = TryStrToInt(c.text, v32);
        // The output variable is looked at only after success, so these rows say nothing about its
        // content after a refusal.
        EXPECT_EQ(ok32 ? std::optional<int32_t>(v32) : no32, c.int32);
        int64_t v64 = 0;
        const bool ok64 = TryStrToInt64(c.text, v64);
        EXPECT_EQ(ok64 ? std::optional<int64_t>(v64) : no64, c.int64);
    }
}

TEST(SysUtils, IntegerTextAndMulDiv) {
    EXPECT_EQ(StrToIntDef(" -42", 0), -42);
    EXPECT_EQ(StrToIntDef("0x1F", 0), 31);
    EXPECT_EQ(StrToIntDef("$FFFFFFFF", 0), -1);
    EXPECT_EQ(StrToIntDef("12a", 7), 7);
    EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
    EXPECT_EQ(StrToIntDef("", 7), 7);
    // Halves round away from zero: 50 * 255 / 100 is 127.5 and gives 128, and the negative case
    // gives -128. A zero divisor answers -1.
    EXPECT_EQ(MulDiv(50, 255, 100), 128);
    EXPECT_EQ(MulDiv(-50, 255, 100), -128);
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
    EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));
    EXPECT_EQ(Trim("  x y \t"), "x y");
}

TEST(SysUtils, FloatTextWithAGivenDecimalSeparator) {
    struct Case {
        char separator;
        const char* text;
        std::optional<double> value;
    };
    // Only the separator passed in counts, so "1.5" is refused when it is a comma. Digits may be
    // missing on one side of the separator but not on both.
    const Case cases[] = {
        {'.', "1.5", 1.5},
        {'.', " -2.25 ", -2.25},
        {'.', "+3", 3.0},
        {'.', ".5", 0.5},
        {'.', "7.", 7.0},
        {'.', "1e3", 1000.0},
        {'.', "2.5E-1", 0.25},
        {',', "1,5", 1.5},
        {',', "1.5", std::nullopt},
        {'.', "1,5", std::nullopt},
        {'.', "1.2.3", std::nullopt},
        {'.', "", std::nullopt},
        {'.', "-", std::nullopt},
        {'.', ".", std::nullopt},
        {'.', "1e", std::nullopt},
        {'.', "12abc", std::nullopt},
        {'.', "1 2", std::nullopt},
        // Beyond the double range: no number.
        {'.', "1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -99, so a call that answers true without storing a number fails the
        // comparison below.
        double v = -99;
        const bool ok = TryStrToFloat(c.text, v, c.separator);
        EXPECT_EQ(ok, c.value.has_value());
        if (c.value) {
            EXPECT_DOUBLE_EQ(v, *c.value);
        }
    }
    // The user's separator starts as the C library's and can be set.
    const char saved = DecimalSeparator();
    // The setting outlasts this call, so the saved character has to go back or later tests in the
    // same process would read floats with a comma.
    SetDecimalSeparator(',');
    EXPECT_EQ(DecimalSeparator(), ',');
    SetDecimalSeparator(saved);
}
