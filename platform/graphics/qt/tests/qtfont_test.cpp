// Fonts of the Qt backend: the font table's faces realised by file, with the
// metrics and advances a Windows device gives for the same faces.
#include "platform/graphics/qt/qtfont.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TFontData Font(const char* name, int32_t height, TFontStyles style = {}) {
    TFontData d;
    d.Name = name;
    d.Height = height;
    d.Style = style;
    return d;
}

}  // namespace

// Expected values come from the faces' design units: Liberation Sans (as
// Arial) has 2048 units per em, Windows ascent 1854, descent 434, line gap
// 67, "A" 1366, "a" 1139, the blank 569; Liberation Serif (as Times New
// Roman) ascent 1825, descent 443; Liberation Mono advances 1229.
TEST(QtFonts, MetricsAreThoseOfTheFaceFiles) {
    struct Case {
        const char* name;
        int32_t height;
        int32_t cell, ascent, descent, internal, external;
        int32_t widthA, widtha, blank;
    };
    const Case cases[] = {
        {"Arial", -100, 112, 91, 21, 12, 3, 67, 56, 28},
        {"Arial", 112, 112, 91, 21, 12, 3, 67, 56, 28},  // the cell height asked
        {"Arial", -16, 17, 14, 3, 1, 1, 11, 9, 4},
        {"MS Sans Serif", -100, 112, 91, 21, 12, 3, 67, 56, 28},
        {"Times New Roman", -100, 111, 89, 22, 11, 4, 72, 44, 25},
        {"Courier New", -100, 113, 83, 30, 13, 0, 60, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.height));
        auto f = TQtFont::Realise(Font(c.name, c.height), 96);
        const TTextMetric& m = f->Metrics();
        EXPECT_EQ(m.Height, c.cell);
        EXPECT_EQ(m.Ascent, c.ascent);
        EXPECT_EQ(m.Descent, c.descent);
        EXPECT_EQ(m.InternalLeading, c.internal);
        EXPECT_EQ(m.ExternalLeading, c.external);
        EXPECT_EQ(f->CharWidth(u'A'), c.widthA);
        EXPECT_EQ(f->CharWidth(u'a'), c.widtha);
        EXPECT_EQ(f->CharWidth(u' '), c.blank);
        EXPECT_EQ(m.Charset, ANSI_CHARSET);
    }
}

TEST(QtFonts, HeightZeroIsTwelvePointsAndEqualRequestsShareOneFont) {
    auto f = TQtFont::Realise(Font("Arial", 0), 96);
    EXPECT_DOUBLE_EQ(f->EmPixels(), 16.0);
    EXPECT_EQ(f.get(), TQtFont::Realise(Font("Arial", -16), 96).get());
    EXPECT_NE(f.get(), TQtFont::Realise(Font("Arial", -16, {TFontStyle::fsBold}), 96).get());
    EXPECT_EQ(TQtFont::Realise(Font("Arial", 0), 600)->EmPixels(), 100.0);
}

TEST(QtFonts, RunsAddRoundedWidthsOrKernedAdvances) {
    auto f = TQtFont::Realise(Font("Arial", -100), 96);
    const std::u16string text = u"AVAWAY To";
    std::vector<int32_t> plain, kerned;
    f->RunEnds(text, false, plain);
    f->RunEnds(text, true, kerned);
    ASSERT_EQ(plain.size(), text.size());
    int32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        sum += f->CharWidth(text[i]);
        EXPECT_EQ(plain[i], sum) << i;
    }
    // The face's kerning pairs pull "AV", "VA", "AW", "WA", "AY" and "To" together.
    EXPECT_LT(kerned.back(), plain.back() - 30);
    EXPECT_LE(kerned[0], plain[0]);
    // A surrogate pair is one character: its low unit advances nothing.
    f->RunEnds(u"a\U0001D400b", false, plain);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[2], plain[1]);
    EXPECT_EQ(f->Glyphs(u"a\U0001D400b")[2], 0u);
}

TEST(QtFonts, SymbolFacesFindTheirGlyphsByCode) {
    // Wine's Wingdings holds only some of the codes ("G" and "l" among them).
    struct Case {
        const char* name;
        std::u16string codes;
    };
    const Case cases[] = {{"Symbol", u"a0"}, {"Wingdings", u"Gl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = TQtFont::Realise(Font(c.name, -100), 96);
        EXPECT_EQ(f->Metrics().Charset, SYMBOL_CHARSET);
        const std::vector<quint32> glyphs = f->Glyphs(c.codes);
        EXPECT_NE(glyphs[0], 0u);
        EXPECT_NE(glyphs[1], 0u);
        EXPECT_NE(glyphs[0], glyphs[1]);
        // The private-use characters 0xF000 + code are the same symbols.
        std::u16string privateUse = c.codes;
        for (char16_t& ch : privateUse) ch = static_cast<char16_t>(0xF000 | ch);
        EXPECT_EQ(f->Glyphs(privateUse), glyphs);
        EXPECT_GT(f->CharWidth(c.codes[0]), 0);
    }
}

TEST(QtFonts, StylesWithoutTheirFileAreMadeUp) {
    // Tahoma has a bold file but no italic one; Symbol has neither.
    auto regular = TQtFont::Realise(Font("Tahoma", -64), 96);
    auto italic = TQtFont::Realise(Font("Tahoma", -64, {TFontStyle::fsItalic}), 96);
    auto bold = TQtFont::Realise(Font("Tahoma", -64, {TFontStyle::fsBold}), 96);
    EXPECT_TRUE(italic->Slanted());
    EXPECT_FALSE(bold->Slanted());
    EXPECT_EQ(bold->BoldStrength(), 0);
    EXPECT_EQ(italic->CharWidth(u'W'), regular->CharWidth(u'W'));
    EXPECT_NE(bold->CharWidth(u'W'), regular->CharWidth(u'W'));
    auto symbol = TQtFont::Realise(Font("Symbol", -64), 96);
    auto symbolBold = TQtFont::Realise(Font("Symbol", -64, {TFontStyle::fsBold}), 96);
    EXPECT_EQ(symbolBold->BoldStrength(), 2);  // 64 / 32
    for (char16_t c : {u'a', u'W', u' ', u'\x2200'})
        EXPECT_EQ(symbolBold->CharWidth(c), symbol->CharWidth(c) + 2) << int(c);
    std::vector<int32_t> plain, thick;
    symbol->RunEnds(u"abc", true, plain);
    symbolBold->RunEnds(u"abc", true, thick);
    EXPECT_EQ(thick.back(), plain.back() + 6);
    EXPECT_EQ(symbolBold->Metrics().MaxCharWidth, symbol->Metrics().MaxCharWidth + 2);
}

TEST(QtFonts, CharsetsNameTheirCodePages) {
    struct Case {
        TFontCharset charset;
        uint32_t codePage;
    };
    const Case cases[] = {{ANSI_CHARSET, 1252},
                          {DEFAULT_CHARSET, 1252},
                          {SYMBOL_CHARSET, 0},
                          {204, 1251},
                          {238, 1250},
                          {128, 932},
                          {161, 1253},
                          {77, 10000},
                          {99, 1252}};
    for (const Case& c : cases) EXPECT_EQ(CharsetCodePage(c.charset), c.codePage) << int(c.charset);
}
