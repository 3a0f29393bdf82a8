// Helper routines: entities, code pages, hex, list numbers, colours, hashing,
// units, case mapping and CSS splitting.
#include "richtext/model/helpers.h"

#include <gtest/gtest.h>

#include "platform/system/streams.h"
#include "platform/system/strings.h"

using namespace richtext;

TEST(Helpers, EntitiesAndCharsets) {
    EXPECT_EQ(HTMLEntityToChar("amp"), 38);
    EXPECT_EQ(HTMLEntityToChar("AMP"), 38);
    EXPECT_EQ(HTMLEntityToChar("#169"), 169);
    EXPECT_EQ(HTMLEntityToChar("#x"), 0);
    // 153 is the place of the trade mark sign in Windows-1252, not its Unicode value, while Scaron
    // below gives the Unicode 352. Callers have to expect both.
    EXPECT_EQ(HTMLEntityToChar("trade"), 153);
    EXPECT_EQ(HTMLEntityToChar("yuml"), 255);
    EXPECT_EQ(HTMLEntityToChar("Scaron"), 352);
    EXPECT_EQ(HTMLEntityToChar("nosuch"), -1);
    EXPECT_EQ(CharsetToCodePage(204), 1251);
    EXPECT_EQ(CharsetToCodePage(0), 1252);
    EXPECT_EQ(CharsetToCodePage(77), 2);
    // Unknown charsets fall back on 1252, but the way back has no such default: an unknown code
    // page gives -1.
    EXPECT_EQ(CharsetToCodePage(300), 1252);
    EXPECT_EQ(CodePageToCharset(1251), 204);
    EXPECT_EQ(CodePageToCharset(1252), 0);
    EXPECT_EQ(CodePageToCharset(0), -1);
    EXPECT_EQ(CodePageToCharset(437), -1);
}

TEST(Helpers, CodePageConversion) {
    EXPECT_EQ(AnsiToWide(0, "\x80"), u"\x20AC");
    EXPECT_EQ(AnsiToWide(1251, "\xC0"), u"\x0410");
    EXPECT_EQ(AnsiToWide(2, "\x8E"), u"\x00E9");  // the Mac code page is Mac Roman
    EXPECT_EQ(WideToAnsi(2, u"\x00E9"), "\x8E");
    EXPECT_EQ(WideToAnsi(1252, u"a\x4E00"), "a?");
    EXPECT_EQ(WideToAnsi(0, u""), "");
}

TEST(Helpers, HexPairsBuffersAndStreams) {
    EXPECT_EQ(HexPairValue('f', 'F'), 255);
    EXPECT_EQ(HexPairValue('1', 'a'), 0x1A);
    // 255 also stands for a bad digit, so the result alone cannot be told from a real FF.
    EXPECT_EQ(HexPairValue('g', '0'), 255);
    uint8_t out[4] = {};
    int32_t pos = 1;
    // Reading starts at index 1, past the x, and the first byte lands in out[1]. Two pairs are
    // taken, ZZ ends the run, and pos moves to 1 + 2 * 2 = 5.
    EXPECT_EQ(HexDecodeBuffer("x0A0bZZ", pos, out, 4, 1), 2);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(out[1], 0x0A);
    EXPECT_EQ(out[2], 0x0B);
    platform::TMemoryStream s;
    s.WriteBuffer("4142zz", 6);
    // Decoded in place: the stream shrinks from six characters to the bytes 'A' and 'B', and the
    // false reports the bad pair after them. A single digit without a partner, below, still
    // returns true.
    EXPECT_FALSE(HexDecodeStream(s));
    EXPECT_EQ(s.Size(), 2);
    EXPECT_EQ(s.Memory()[1], 'B');
    platform::TMemoryStream one;
    one.WriteBuffer("4", 1);
    EXPECT_TRUE(HexDecodeStream(one));
    EXPECT_EQ(one.Size(), 1);
}

TEST(Helpers, ListNumberTexts) {
    struct Case {
        int32_t number;
        int32_t mode;
        const char* text;
    };
    // Letters count without a zero: 27 is 26 + 1 and gives AA, 53 is 2 * 26 + 1 and gives BA, 702
    // is 26 * 26 + 26 and gives ZZ. 703 begins again at A. Modes 0 and 6 give an empty text.
    const Case cases[] = {
        {1, 4, "A"},    {26, 4, "Z"},  {27, 4, "AA"}, {52, 4, "AZ"},   {53, 4, "BA"},
        {702, 4, "ZZ"}, {703, 4, "A"}, {0, 4, ""},    {28, 5, "ab"},   {1994, 2, "MCMXCIV"},
        {14, 3, "xiv"}, {0, 2, ""},    {5, 23, "05"}, {12, 23, "012"}, {-3, 1, "-3"},
        {5, 6, ""},     {5, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(NumberToText(c.number, c.mode), c.text);
    }
}

TEST(Helpers, ColourTexts) {
    struct Case {
        const char* text;
        TColor color;
    };
    // The 7 is the default handed in, so it marks texts that yield no colour of their own. Six
    // digits are read as red, green, blue and turned round, while eight digits are taken as the
    // value itself. In #GG0000 the bad pair counts as 255, which gives full red.
    const Case cases[] = {
        {"#FF0000", 0x0000FF},
        {"red", 0x0000FF},
        {"Transparent", 7},
        {"TRANSPARENT", 7},
        {"#FF00", 7},
        {"", 7},
        {"clRed", 0x0000FF},
        {"clWindow", platform::clWindow},
        {"clNoSuchName", 7},
        {"#00123456", 0x123456},
        {"$00ABCDEF", 0xABCDEF},
        {"#GG0000", 0x0000FF},
        {"Navy", 0x800000},
        {"bogus", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColor(c.text, 7), c.color);
    }
    // The percentage is how much of the colour is left over white: 255 * 50 / 100 is 127.5, cut to
    // 127, or 0x7F. Above 100 it counts as 100.
    EXPECT_EQ(TintColor(0x000000, 50), 0x7F7F7F);
    EXPECT_EQ(TintColor(0x123456, 0), 0xFFFFFF);
    EXPECT_EQ(TintColor(0x123456, 100), 0x123456);
    EXPECT_EQ(TintColor(0x123456, 250), 0x123456);
    EXPECT_EQ(TintColor(platform::clWindowText, 100), 0x000000);
}

TEST(Helpers, ScalingHashingBordersUnits) {
    int32_t w = 400, h = 200;
    // The larger of 400 / 100 and 200 / 100 wins, so both sides are divided by 4 and the
    // proportions stay.
    EXPECT_FLOAT_EQ(ScaleToFit(w, h, 100, 100), 4.0f);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    w = 10;
    h = 5;
    EXPECT_FLOAT_EQ(ScaleToFit(w, h, 40, 0), 5.0f);  // a maximum of 0 counts as 1
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    w = 0;
    EXPECT_FLOAT_EQ(ScaleToFit(w, h, 10, 10), 1.0f);
    const uint8_t one[] = {0xAB};
    EXPECT_EQ(RotateXorHash16(one, 1), 0xAB);
    const uint8_t two[] = {0x01, 0x02};
    // The hash so far is rotated left by 5 before the next byte is mixed in: 0x20 ^ 0x02 = 0x22.
    EXPECT_EQ(RotateXorHash16(two, 2), (0x01 << 5) ^ 0x02);
    EXPECT_EQ(MinBorderWidth(2, 10), 120);
    EXPECT_EQ(MinBorderWidth(1, 50), 0);
    EXPECT_EQ(MinBorderWidth(30, 50), 50);
    EXPECT_EQ(MinBorderWidth(28, 50), 50);
    EXPECT_EQ(CmToTwips(1.0), 567);
    EXPECT_EQ(InchToTwips(0.5), 720);
    EXPECT_NEAR(TwipsToCm(567), 1.0001, 0.0001);
    int32_t a = 1, b = 2;
    SwapIntegers(a, b);
    EXPECT_EQ(a, 2);
}

TEST(Helpers, CaseMappingUsesUnicode) {
    EXPECT_EQ(ChangeCharCase(u'a', true), u'A');
    EXPECT_EQ(ChangeCharCase(u'\x00E9', true), u'\x00C9');
    EXPECT_EQ(ChangeCharCase(u'\x00FF', true), u'\x0178');   // no 8-bit upper case in 1252's range
    EXPECT_EQ(ChangeCharCase(u'\x0416', false), u'\x0436');  // Cyrillic, beyond the code page
    EXPECT_EQ(ChangeCharCase(u'1', true), u'1');
}

TEST(Helpers, CommaListsLanguageProcsAndMessages) {
    platform::TStringList list;
    SplitCommaList(list, "Arial,, Times,Courier");
    // The empty item between the commas is dropped, but the blank before Times is kept.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(1), " Times");
    static int calls = 0;
    TLXOLanguageProc p = [] { ++calls; };
    RegisterLanguageCallback(p, true);
    // Registering twice must take one slot, so that a single removal is enough.
    RegisterLanguageCallback(p, true);
    int listed = 0;
    for (int32_t i = 0; i < kLanguageCallbackSlots; ++i)
        if (LanguageCallback(i) == p) ++listed;
    EXPECT_EQ(listed, 1);
    RegisterLanguageCallback(p, false);
    for (int32_t i = 0; i < kLanguageCallbackSlots; ++i) EXPECT_NE(LanguageCallback(i), p);
    EXPECT_EQ(GetLXOString(TLXOVCLString::meDefaultUnit_INCH_or_CM), "INCH");
    EXPECT_EQ(GetLXOString(TLXOVCLString::meutChangeAlignment), "Align{ ment Modification");
    EXPECT_EQ(GetLXOString(TLXOVCLString::meutInsertField), "Insert Field");
    EXPECT_EQ(GetLXOString(TLXOVCLString::meEditCurrStyle), "<Edit Style...>");
    EXPECT_EQ(GetLXOString(TLXOVCLString::lxoInsertHyperlink_URL), "URL");
    EXPECT_EQ(static_cast<int>(TLXOVCLString::lxoThumbnails), 112);
}

TEST(Helpers, CssSelectorsAndRules) {
    std::string prefix, id, cls, tag;
    EXPECT_TRUE(SplitCSSSelector(" p.note#x1 ", prefix, id, cls, tag));
    EXPECT_EQ(tag, "p");
    EXPECT_EQ(cls, "note");
    EXPECT_EQ(id, "x1");
    EXPECT_FALSE(SplitCSSSelector("p.my-note", prefix, id, cls, tag));
    EXPECT_EQ(cls, "my-note");
    EXPECT_TRUE(SplitCSSSelector("a:hover", prefix, id, cls, tag));
    EXPECT_EQ(prefix, "a");
    EXPECT_EQ(tag, "hover");

    platform::TStringList list;
    std::vector<std::string> seen;
    auto cb = [&](const std::string& s, const std::string& d, bool comment) {
        seen.push_back((comment ? "!" : "") + s + "|" + d);
    };
    // The list gets one entry per rule with the selectors together, the callback one call per
    // selector, hence 4 entries against 5 calls. The quoted brace in a}b does not end the rule,
    // and the comment within the braces is dropped. List entries begin with * or / for comments
    // and # for rules.
    EXPECT_TRUE(
        ParseCSSRules("<!-- /* c */ h1,h2 {color:red} // x\np{font:'a}b'/* in */}", &list, cb));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(0), "*/* c */");
    EXPECT_EQ(list.Strings(1), "#h1,h2 =color:red");
    EXPECT_EQ(list.Strings(2), "/// x");
    EXPECT_EQ(list.Strings(3), "#p=font:'a}b'");
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "!|/* c */");
    EXPECT_EQ(seen[1], "h1|color:red");
    EXPECT_EQ(seen[2], "h2 |color:red");
    EXPECT_EQ(seen[3], "!|// x");
    EXPECT_EQ(seen[4], "p|font:'a}b'");
    EXPECT_FALSE(ParseCSSRules("a{b{c}", &list, nullptr));
    EXPECT_FALSE(ParseCSSRules("p{x:'a{b'}", nullptr, nullptr));  // a brace in quotes still counts
    EXPECT_FALSE(ParseCSSRules("a{x:'open\n}", nullptr, nullptr));
}
