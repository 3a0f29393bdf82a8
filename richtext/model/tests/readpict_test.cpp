// The RTF reader's picture record and the number texts of the HTML and CSS
// writers.
#include "richtext/model/readpict.h"

#include <gtest/gtest.h>

#include <string>

#include "richtext/model/docprops.h"

namespace richtext {
namespace readpict_test {
namespace {

// The fields fall into two groups. BitsPerPixel, Planes and OS2Value go back to 1, while the flags
// and the other numbers go back to false or 0. DataCapacity is a high-water mark and survives
// Clear, unlike the data, whose size drops to 0.
TEST(ReadPictData, ClearGivesTheResetValuesAndKeepsTheLargestCapacity) {
    TLXORTFProps props;
    TLXOReadPictData pict(&props);
    EXPECT_EQ(pict.DataCapacity(), TLXOReadPictData::kInitialCapacity);
    // Each field gets a value different from its reset value, so a field that Clear forgets shows
    // up below. A new field of the record needs a line here and a check after Clear.
    pict.Active = pict.Binary = pict.SizeGiven = pict.IsBitmap = true;
    pict.Kind = 5;
    pict.BitsPerPixel = pict.Planes = pict.OS2Value = 24;
    pict.RowBytes = pict.MetafileMode = pict.Width = pict.Height = 7;
    pict.GoalWidth = pict.GoalHeight = pict.ScaleX = pict.ScaleY = pict.Rotation = 9;
    pict.CropLeft = pict.CropTop = pict.CropRight = pict.CropBottom = pict.UnitsPerInch = 3;
    pict.Tag = pict.PositionMode = pict.OffsetX = pict.OffsetY = pict.Wrap = 2;
    pict.ModeFlags = pict.FrameFlags = 0x40;
    pict.Name = "logo";
    pict.SetAttr(AttrCode::SpaceBefore, 120);
    // ExtraData is created on demand by EnsureExtraData. Clear must drop it again, so that
    // ExtraData returns null.
    pict.EnsureExtraData().WriteBuffer("x", 1);
    const std::string big(150000, 'a');
    pict.Data().WriteBuffer(big.data(), static_cast<int32_t>(big.size()));

    pict.Clear();
    EXPECT_FALSE(pict.Active);
    EXPECT_FALSE(pict.Binary);
    EXPECT_FALSE(pict.SizeGiven);
    EXPECT_FALSE(pict.IsBitmap);
    EXPECT_EQ(pict.Kind, 0);
    EXPECT_EQ(pict.BitsPerPixel, 1);
    EXPECT_EQ(pict.Planes, 1);
    EXPECT_EQ(pict.OS2Value, 1);
    for (int32_t value :
         {pict.RowBytes,     pict.MetafileMode, pict.Width,      pict.Height,       pict.GoalWidth,
          pict.GoalHeight,   pict.ScaleX,       pict.ScaleY,     pict.Rotation,     pict.CropLeft,
          pict.CropTop,      pict.CropRight,    pict.CropBottom, pict.UnitsPerInch, pict.Tag,
          pict.PositionMode, pict.OffsetX,      pict.OffsetY,    pict.Wrap,         pict.ModeFlags,
          pict.FrameFlags})
        EXPECT_EQ(value, 0);
    EXPECT_EQ(pict.Name, "");
    EXPECT_EQ(pict.ExtraData(), nullptr);
    EXPECT_EQ(pict.Data().Size(), 0);
    // The capacity equals the 150000 bytes written above. The two bytes of the second picture
    // leave it there.
    EXPECT_EQ(pict.DataCapacity(), 150000);
    EXPECT_EQ(pict.GetAttr(AttrCode::SpaceBefore, -1), -1);
    // A smaller picture does not lower the capacity.
    pict.Data().WriteBuffer("ab", 2);
    pict.Clear();
    EXPECT_EQ(pict.DataCapacity(), 150000);
}

TEST(NumberTexts, FixedNotationWithTwoDecimals) {
    struct Case {
        double value;
        const char* text;
    };
    // 1.005 has no exact double and is stored slightly below, so it rounds down to 1.00.
    // 12345678901 has eleven digits before the point and changes to exponent form with ten
    // significant digits, while seven digits still stay in fixed form.
    const Case kCases[] = {
        {0, "0.00"},
        {1.005, "1.00"},
        {2.5, "2.50"},
        {-3.14159, "-3.14"},
        {1234567.891, "1234567.89"},
        {12345678901.0, "1.234567890E+10"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFixed2(c.value), c.text);
    }
}

TEST(NumberTexts, TwipsAsInches) {
    struct Case {
        int32_t twips;
        const char* text;
    };
    // An inch has 1440 twips: -2160 / 1440 = -1.5 and 100 / 1440 = 0.069, rounded to 0.07. The
    // largest int32 gives about 1491308 inches, which comes out in exponent form with five
    // significant digits.
    const Case kCases[] = {
        {1440, "1.00in"},   {720, "0.50in"}, {0, "0.00in"},
        {-2160, "-1.50in"}, {100, "0.07in"}, {2147483647, "1.4913E+06in"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TwipsToInchText(c.twips), c.text);
    }
}

}  // namespace
}  // namespace readpict_test
}  // namespace richtext
