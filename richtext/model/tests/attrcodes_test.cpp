// Attribute codes, packed entries, tab-stop words and border indices.
#include "richtext/model/attrcodes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace richtext;

// Samples rows across the code range, then checks its two ends and the uniqueness of long names.
// The samples pin code numbers as well as names, so a row inserted or dropped in the middle shifts
// the later codes and fails here.
TEST(AttrCodes, TableRowsCarryNamesAndKinds) {
    struct Case {
        int32_t code;
        const char* longName;
        const char* shortName;
        TAttrValueKind kind;
    };
    // Names are compared character by character: the long name of 142 ends in a blank that its
    // short name lacks. A short name cannot be worked out from the long one either, as 158 pairs
    // paresC with ParKeepN.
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
        // Must be an assertion, since the next lines read through the pointer. A missing row ends
        // the whole test, not just this case.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->LongName, c.longName);
        EXPECT_STREQ(info->ShortName, c.shortName);
        EXPECT_EQ(info->Kind, c.kind);
    }
    // Codes start at 1, and 179 is the last sampled row, so 0 and 180 are the nearest values
    // outside the table on either side.
    EXPECT_EQ(AttrCodeInfo(0), nullptr);
    EXPECT_EQ(AttrCodeInfo(180), nullptr);
    // A code can have a name in AttrCode and still have no row, so callers have to expect nil even
    // for a named constant.
    EXPECT_EQ(AttrCodeInfo(AttrCode::NextStyle), nullptr);
    // Long names are unique.
    for (int32_t a = 1; a <= kAttrCodeCount; ++a)
        for (int32_t b = a + 1; b <= kAttrCodeCount; ++b)
            EXPECT_STRNE(AttrCodeInfo(a)->LongName, AttrCodeInfo(b)->LongName);
}

// The names the engine uses are the rows' long names, or, where the table's
// name is all capitals or only reserves the code, the row they stand for.
TEST(AttrCodes, NamedCodesAreTheirRows) {
    struct Case {
        uint8_t code;
        const char* longName;
    };
    // Where the two names differ, the row keeps its own: CellSpacing is the row paresD,
    // TablePadding is paresE and CharsPerLine is paresK. ParKeepN is the long name of its own row
    // but also the short name of row 158, so a name identifies a row only together with the column
    // it comes from.
    const Case cases[] = {
        {AttrCode::CharFont, "CharFont"},
        {AttrCode::CharCharset, "CharCharset"},
        {AttrCode::CharFontSize, "CharFontSize"},
        {AttrCode::CharWidth, "CharWidth"},
        {AttrCode::CharEffect, "CharEffect"},
        {AttrCode::CharStyleMask, "CharStyleMask"},
        {AttrCode::CharStyleON, "CharStyleON"},
        {AttrCode::CharColor, "CharColor"},
        {AttrCode::CharBGColor, "CharBGColor"},
        {AttrCode::CharSpacing, "CharSpacing"},
        {AttrCode::CharLevel, "CharLevel"},
        {AttrCode::CharHighlight, "CharHighlight"},
        {AttrCode::UnderlineMode, "UnderlineMode"},
        {AttrCode::UnderlineColor, "UnderlineColor"},
        {AttrCode::TextLanguage, "TextLanguage"},
        {AttrCode::CharStyleSheet, "CharStyleSheet"},
        {AttrCode::IndentLeft, "IndentLeft"},
        {AttrCode::IndentRight, "IndentRight"},
        {AttrCode::IndentFirst, "IndentFirst"},
        {AttrCode::SpaceBefore, "SpaceBefore"},
        {AttrCode::SpaceAfter, "SpaceAfter"},
        {AttrCode::LineHeight, "LineHeight"},
        {AttrCode::SpaceBetween, "SpaceBetween"},
        {AttrCode::PaddingLeft, "PaddingLeft"},
        {AttrCode::PaddingRight, "PaddingRight"},
        {AttrCode::PaddingTop, "PaddingTop"},
        {AttrCode::PaddingBottom, "PaddingBottom"},
        {AttrCode::WordSpacing, "WordSpacing"},
        {AttrCode::Alignment, "Alignment"},
        {AttrCode::VertAlignment, "VertAlignment"},
        {AttrCode::NumberStyle, "NumberStyle"},
        {AttrCode::NumberLevel, "NumberLevel"},
        {AttrCode::NumberMode, "NumberMode"},
        {AttrCode::NumberTEXTB, "NumberTEXTB"},
        {AttrCode::NumberTEXTA, "NumberTEXTA"},
        {AttrCode::NumberTEXT, "NumberTEXT"},
        {AttrCode::Number_STARTAT, "Number_STARTAT"},
        {AttrCode::NumberFONT, "NumberFONT"},
        {AttrCode::NumberFONTSIZE, "NumberFONTSIZE"},
        {AttrCode::NumberFONTColor, "NumberFONTColor"},
        {AttrCode::NumberINDENT, "NumberINDENT"},
        {AttrCode::NumberFLAGS, "NumberFLAGS"},
        {AttrCode::Number_RES1, "Number_RES1"},
        {AttrCode::BGColor, "BGColor"},
        {AttrCode::FGColor, "FGColor"},
        {AttrCode::ShadingValue, "ShadingValue"},
        {AttrCode::ShadingType, "ShadingType"},
        {AttrCode::BGBitMap, "BGBitMap"},
        {AttrCode::BGBitMapMode, "BGBitMapMode"},
        {AttrCode::BorderTypeL, "BorderTypeL"},
        {AttrCode::BorderTypeT, "BorderTypeT"},
        {AttrCode::BorderTypeR, "BorderTypeR"},
        {AttrCode::BorderTypeB, "BorderTypeB"},
        {AttrCode::BorderTypeDiaTLBR, "BorderTypeDiaTLBR"},
        {AttrCode::BorderTypeDiaTRBL, "BorderTypeDiaTRBL"},
        {AttrCode::BorderWidthL, "BorderWidthL"},
        {AttrCode::BorderWidthT, "BorderWidthT"},
        {AttrCode::BorderWidthR, "BorderWidthR"},
        {AttrCode::BorderWidthB, "BorderWidthB"},
        {AttrCode::BorderWidthDiaTLBR, "BorderWidthDiaTLBR"},
        {AttrCode::BorderWidthDiaTRBL, "BorderWidthDiaTRBL"},
        {AttrCode::BorderColorL, "BorderColorL"},
        {AttrCode::BorderColorT, "BorderColorT"},
        {AttrCode::BorderColorR, "BorderColorR"},
        {AttrCode::BorderColorB, "BorderColorB"},
        {AttrCode::BorderColorDiaTLBR, "BorderColorDiaTLBR"},
        {AttrCode::BorderColorDiaTRBL, "BorderColorDiaTRBL"},
        {AttrCode::BorderTypeH, "BorderTypeH"},
        {AttrCode::BorderWidthH, "BorderWidthH"},
        {AttrCode::BorderColorH, "BorderColorH"},
        {AttrCode::BorderTypeV, "BorderTypeV"},
        {AttrCode::BorderWidthV, "BorderWidthV"},
        {AttrCode::BorderColorV, "BorderColorV"},
        {AttrCode::BorderTypeBar, "BorderTypeBar"},
        {AttrCode::BorderWidthBar, "BorderWidthBar"},
        {AttrCode::BorderColorBar, "BorderColorBar"},
        {AttrCode::BorderType, "BorderType"},
        {AttrCode::BorderWidth, "BorderWidth"},
        {AttrCode::BorderColor, "BorderColor"},
        {AttrCode::BorderFlags, "BorderFlags"},
        {AttrCode::PaddingAll, "PaddingAll"},
        {AttrCode::ParProtected, "ParProtected"},
        {AttrCode::ParKeep, "ParKeep"},
        {AttrCode::ParKeepN, "ParKeepN"},
        {AttrCode::CellSpacing, "paresD"},
        {AttrCode::TablePadding, "paresE"},
        {AttrCode::BoxWidth, "BoxWidth"},
        {AttrCode::BoxMinWidth, "BoxMinWidth"},
        {AttrCode::BoxMinHeight, "BoxMinHeight"},
        {AttrCode::BoxMaxWidth, "BoxMaxWidth"},
        {AttrCode::BoxMaxHeight, "BoxMaxHeight"},
        {AttrCode::Box_Align, "Box_Align"},
        {AttrCode::BoxWidthPercent, "BoxWidth_PC"},
        {AttrCode::BoxMarginLeft, "BoxMarginLeft"},
        {AttrCode::BoxMarginRight, "BoxMarginRight"},
        {AttrCode::NoWrap, "NoWrap"},
        {AttrCode::ParID, "ParID"},
        {AttrCode::ParFlags, "ParFlags"},
        {AttrCode::ParName, "PAR_NAME"},
        {AttrCode::ParCommand, "PAR_COMMAND"},
        {AttrCode::ParesC, "paresC"},
        {AttrCode::NumberStart, "NumberStart"},
        {AttrCode::ParIsOutline, "ParIsOutline"},
        {AttrCode::CharsPerLine, "paresK"},
        {AttrCode::ParesO, "paresO"},
        {AttrCode::ParesP, "paresP"},
        {AttrCode::UserPropA, "USERPROPA"},
        {AttrCode::UserPropB, "USERPROPB"},
        {AttrCode::ColWidthPercent, "COLWIDTH_PC"},
        {AttrCode::ColWidth, "COLWIDTH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longName);
        // Checked before the read below, so a constant without a row is reported under its name
        // instead of crashing the test.
        ASSERT_NE(AttrCodeInfo(c.code), nullptr);
        EXPECT_STREQ(AttrCodeInfo(c.code)->LongName, c.longName);
    }
    // Named codes without a row, like NextStyle above. Giving either one a row would have to
    // change these expectations.
    EXPECT_EQ(AttrCodeInfo(AttrCode::UnresolvedStyle), nullptr);
    EXPECT_EQ(AttrCodeInfo(AttrCode::JoinedCells), nullptr);
}

// An entry keeps a code beside a signed 24-bit value, so values run from -8388608 to 8388607.
// Nothing is clamped: a value outside that range wraps silently, and callers that need it whole
// must check it before packing.
TEST(AttrCodes, PackedEntrySignExtendsAndKeepsLow24Bits) {
    struct Case {
        int32_t value;
        int32_t readBack;
    };
    // The last two cases show the loss. 8388608 is 0x800000, which sets only the sign bit of the
    // 24 and reads back as -8388608. 0x1000005 has a bit above the 24, which is dropped, leaving
    // 5.
    const Case cases[] = {{0, 0},
                          {1100, 1100},
                          {-1, -1},
                          {8388607, 8388607},
                          {-8388608, -8388608},
                          {8388608, -8388608},
                          {0x1000005, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        uint32_t e = MakeAttrEntry(AttrCode::IndentLeft, c.value);
        // Checked for negative values too: the high bits of -1 must not spill over into the code.
        EXPECT_EQ(AttrEntryCode(e), 17);
        EXPECT_EQ(AttrEntryValue(e), c.readBack);
    }
}

// One word holds the position in its upper 18 bits and the kind, fill and fill color in the lower
// 14. Each field gets a distinct nonzero value where it is read back, so fields that overlap or
// swap places show up.
TEST(AttrCodes, TabStopWordFields) {
    uint32_t t = MakeTabStop(720, TTabKind::tkDecimal, 1, 15);
    EXPECT_EQ(TabStopPos(t), 720);
    EXPECT_EQ(TabStopKind(t), TTabKind::tkDecimal);
    EXPECT_EQ(TabStopFill(t), 1);
    EXPECT_EQ(TabStopFillColor(t), 15);
    // Positions are stored with 14400 added, which keeps negative ones unsigned: 720 is held as
    // 15120. Code that compares or builds raw words has to allow for this offset.
    EXPECT_EQ(t >> 14, 720u + 14400u);
    // Two stops count as the same place whatever their kind, fill and color, so the lower 14 bits
    // are left out of the comparison.
    EXPECT_TRUE(SameTabPos(t, MakeTabStop(720, TTabKind::tkLeft, 0, 0)));
    // Unlike attribute entries, positions are clamped. With the offset, -20000 would be -5600,
    // below 0, and 300000 would be 314400, above the 262143 that 18 bits can hold.
    EXPECT_EQ(TabStopPos(MakeTabStop(-20000, TTabKind::tkLeft, 0, 0)), kTabPosMin);
    EXPECT_EQ(TabStopPos(MakeTabStop(300000, TTabKind::tkLeft, 0, 0)), kTabPosMax);
}

// Maps a border index to its flag bit and its type, width and color codes. The mapping has to be
// looked up and not calculated, as the first checks show.
TEST(AttrCodes, BorderIndices) {
    // The flag is not 1 shifted by the index, which would be 0x10 for index 4.
    EXPECT_EQ(BorderCodes(4)->FlagBit, 0x80);
    EXPECT_EQ(BorderCodes(4)->TypeCode, 81);
    // Index order is not code order: index 5 has color code 80, below the type code 81 of index 4.
    EXPECT_EQ(BorderCodes(5)->ColorCode, 80);
    EXPECT_EQ(BorderCodes(8)->WidthCode, 85);
    EXPECT_EQ(BorderCodes(kBorderAllSides)->TypeCode, 87);
    // 8 is the last single index with codes. Beyond it the answer is nil, so a loop over borders
    // must stop there or test the pointer.
    EXPECT_EQ(BorderCodes(9), nullptr);
}
