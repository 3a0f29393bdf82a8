// Colour names, system colours and integer conversions.
#include "platform/system/graphtypes.h"

#include <gtest/gtest.h>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"

using namespace platform;

TEST(Colors, NamesAndNumbersConvertBothWays) {
    struct Case {
        const char* text;
        TColor color;
    };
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
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
}

TEST(Colors, SystemColoursResolveToRgb) {
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(SysUtils, IntegerTextAndMulDiv) {
    EXPECT_EQ(StrToIntDef(" -42", 0), -42);
    EXPECT_EQ(StrToIntDef("0x1F", 0), 31);
    EXPECT_EQ(StrToIntDef("$FFFFFFFF", 0), -1);
    EXPECT_EQ(StrToIntDef("12a", 7), 7);
    EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
    EXPECT_EQ(StrToIntDef("", 7), 7);
    EXPECT_EQ(MulDiv(50, 255, 100), 128);
    EXPECT_EQ(MulDiv(-50, 255, 100), -128);
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
    EXPECT_TRUE(AnsiSameText("\xC9t\xE9", "\xE9T\xC9"));
    EXPECT_EQ(Trim("  x y \t"), "x y");
}
