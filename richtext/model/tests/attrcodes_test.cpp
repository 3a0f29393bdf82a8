// Attribute codes, packed entries, tab-stop words and border indices.
#include "richtext/model/attrcodes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace richtext;

TEST(AttrCodes, TableRowsCarryNamesAndKinds) {
    struct Case {
        int32_t code;
        const char* longName;
        const char* shortName;
        TAttrValueKind kind;
    };
    const Case cases[] = {
        {1, "CharFont", "cF", TAttrValueKind::FontIndex},
        {8, "CharColor", "cC", TAttrValueKind::ColorIndex},
        {36, "NumberTEXT", "NT", TAttrValueKind::StringIndex},
        {42, "NumberFONTColor", "NFC", TAttrValueKind::FontSize},
        {69, "BorderWidthB", "brEB", TAttrValueKind::Number},
        {113, "Boy_ZIndex", "bxZ", TAttrValueKind::Number},
        {142, "LINENUM_START ", "LINENUM_START", TAttrValueKind::Number},
        {158, "paresC", "ParKeepN", TAttrValueKind::Number},
        {175, "COLWIDTH_PC", "clWpc", TAttrValueKind::Percent},
        {179, "CellRes2", "cResB", TAttrValueKind::Number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TAttrCodeInfo* info = AttrCodeInfo(c.code);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->LongName, c.longName);
        EXPECT_STREQ(info->ShortName, c.shortName);
        EXPECT_EQ(info->Kind, c.kind);
    }
    EXPECT_EQ(AttrCodeInfo(0), nullptr);
    EXPECT_EQ(AttrCodeInfo(180), nullptr);
    EXPECT_EQ(AttrCodeInfo(kAttrCodeNextStyle), nullptr);
    // Long names are unique.
    for (int32_t a = 1; a <= kAttrCodeCount; ++a)
        for (int32_t b = a + 1; b <= kAttrCodeCount; ++b)
            EXPECT_STRNE(AttrCodeInfo(a)->LongName, AttrCodeInfo(b)->LongName);
}

TEST(AttrCodes, PackedEntrySignExtendsAndKeepsLow24Bits) {
    struct Case {
        int32_t value;
        int32_t readBack;
    };
    const Case cases[] = {{0, 0},
                          {1100, 1100},
                          {-1, -1},
                          {8388607, 8388607},
                          {-8388608, -8388608},
                          {8388608, -8388608},
                          {0x1000005, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        uint32_t e = MakeAttrEntry(17, c.value);
        EXPECT_EQ(AttrEntryCode(e), 17);
        EXPECT_EQ(AttrEntryValue(e), c.readBack);
    }
}

TEST(AttrCodes, TabStopWordFields) {
    uint32_t t = MakeTabStop(720, TTabKind::tkDecimal, 1, 15);
    EXPECT_EQ(TabStopPos(t), 720);
    EXPECT_EQ(TabStopKind(t), TTabKind::tkDecimal);
    EXPECT_EQ(TabStopFill(t), 1);
    EXPECT_EQ(TabStopFillColor(t), 15);
    EXPECT_EQ(t >> 14, 720u + 14400u);
    EXPECT_TRUE(SameTabPos(t, MakeTabStop(720, TTabKind::tkLeft, 0, 0)));
    EXPECT_EQ(TabStopPos(MakeTabStop(-20000, TTabKind::tkLeft, 0, 0)), kTabPosMin);
    EXPECT_EQ(TabStopPos(MakeTabStop(300000, TTabKind::tkLeft, 0, 0)), kTabPosMax);
}

TEST(AttrCodes, BorderIndices) {
    EXPECT_EQ(BorderCodes(4)->FlagBit, 0x80);
    EXPECT_EQ(BorderCodes(4)->TypeCode, 81);
    EXPECT_EQ(BorderCodes(5)->ColorCode, 80);
    EXPECT_EQ(BorderCodes(8)->WidthCode, 85);
    EXPECT_EQ(BorderCodes(kBorderAllSides)->TypeCode, 87);
    EXPECT_EQ(BorderCodes(9), nullptr);
}
