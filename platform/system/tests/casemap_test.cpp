// Case mapping: Unicode simple case mapping of 16-bit characters and case
// mapping of 8-bit text through its code page.
#include "platform/system/casemap.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace casemap_test {
namespace {

struct WideCase {
    char16_t c;
    char16_t upper;
    char16_t lower;
};
const WideCase kWideCases[] = {
    {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},
    {u'5', u'5', u'5'},       {0x00E9, 0x00C9, 0x00E9},  // e acute
    {0x00FF, 0x0178, 0x00FF},  // y diaeresis: its capital lies outside Latin-1
    {0x00DF, 0x00DF, 0x00DF},  // sharp s: no one-character upper case
    {0x1E9E, 0x1E9E, 0x00DF},  // capital sharp s
    {0x0131, u'I', 0x0131},    // dotless i, without regard to language
    {0x0130, 0x0130, u'i'},    // dotted capital I
    {0x03C2, 0x03A3, 0x03C2},  // final sigma
    {0x01C5, 0x01C4, 0x01C6},  // title-case digraph
    {0x0416, 0x0416, 0x0436},  // Cyrillic
    {0xFF41, 0xFF21, 0xFF41},  // full-width letters
    {0x3042, 0x3042, 0x3042},  // no case
    {0xD801, 0xD801, 0xD801},  // a surrogate code unit alone
};

TEST(WideCaseMapping, SimpleMappingsOfSingleCharacters) {
    for (const WideCase& c : kWideCases) {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(c.c));
        EXPECT_EQ(unsigned(WideCharUpper(c.c)), unsigned(c.upper));
        EXPECT_EQ(unsigned(WideCharLower(c.c)), unsigned(c.lower));
    }
}

TEST(WideCaseMapping, TextsKeepTheirLengthAndMapSurrogatePairs) {
    EXPECT_EQ(WideUpperCase(u"Stra\u00DFe \u00E9t\u00E9 \U00010428!"),
              u"STRA\u00DFE \u00C9T\u00C9 \U00010400!");
    EXPECT_EQ(WideLowerCase(u"\u0130STANBUL \U00010400 \u03A3"), u"istanbul \U00010428 \u03C3");
    EXPECT_EQ(WideUpperCase(u"x\xDC00y\xD801"), u"X\xDC00Y\xD801");
    EXPECT_EQ(WideUpperCase(u""), u"");
}

struct AnsiCase {
    uint32_t codePage;
    uint8_t c;
    uint8_t upper;
    uint8_t lower;
};
const AnsiCase kAnsiCases[] = {
    {0, 'a', 'A', 'a'},        {0, 'Q', 'Q', 'q'},
    {0, '1', '1', '1'},        {0, 0xE9, 0xC9, 0xE9},  // e acute
    {0, 0xC9, 0xC9, 0xE9},     {0, 0xFF, 0x9F, 0xFF},  // y diaeresis upper is U+0178, byte 0x9F
    {0, 0x9F, 0x9F, 0xFF},     {0, 0x9A, 0x8A, 0x9A},  // s caron
    {0, 0x8A, 0x8A, 0x9A},     {0, 0x9C, 0x8C, 0x9C},  // oe
    {0, 0x9E, 0x8E, 0x9E},                             // z caron
    {0, 0xDF, 0xDF, 0xDF},                             // sharp s stays
    {0, 0xB5, 0xB5, 0xB5},  // micro sign: its capital is not in the code page
    {0, 0xD7, 0xD7, 0xD7},  // multiplication sign
    {0, 0x81, 0x81, 0x81},  // a gap of the code page
    {1252, 0xE0, 0xC0, 0xE0},  {1251, 0xE0, 0xC0, 0xE0},   // Cyrillic a
    {1251, 0xB8, 0xA8, 0xB8},                              // Cyrillic io
    {1251, 0xA8, 0xA8, 0xB8},  {1250, 0x9A, 0x8A, 0x9A},   // s caron
    {1253, 0xE1, 0xC1, 0xE1},                              // alpha
    {1253, 0xF2, 0xD3, 0xF2},                              // final sigma upper is sigma
    {1253, 0xD3, 0xD3, 0xF3},  {1254, 0xFD, 'I', 0xFD},    // dotless i
    {1254, 0xDD, 0xDD, 'i'},                               // dotted capital I
    {437, 0x82, 0x90, 0x82},                               // e acute
    {437, 0x87, 0x80, 0x87},                               // c cedilla
    {10000, 0x8A, 0x80, 0x8A},                             // a diaeresis
    {932, 0x82, 0x82, 0x82},                               // a lead byte alone
    {932, 'b', 'B', 'b'},      {65001, 0xC3, 0xC3, 0xC3},  // part of a sequence alone
};

TEST(AnsiCaseMapping, CharactersThroughTheirCodePage) {
    for (const AnsiCase& c : kAnsiCases) {
        SCOPED_TRACE(testing::Message()
                     << "code page " << c.codePage << " byte " << std::hex << int(c.c));
        EXPECT_EQ(int(AnsiCharUpper(c.c, c.codePage)), int(c.upper));
        EXPECT_EQ(int(AnsiCharLower(c.c, c.codePage)), int(c.lower));
        const std::string one(1, static_cast<char>(c.c));
        EXPECT_EQ(AnsiUpperCase(one, c.codePage), std::string(1, static_cast<char>(c.upper)));
        EXPECT_EQ(AnsiLowerCase(one, c.codePage), std::string(1, static_cast<char>(c.lower)));
    }
}

// Upper then lower case of every byte in the system code page agrees with the
// character-by-character mapping.
TEST(AnsiCaseMapping, SystemCodePageTextAgreesWithCharacters) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string upper = AnsiUpperCase(all);
    const std::string lower = AnsiLowerCase(all);
    ASSERT_EQ(upper.size(), 256u);
    ASSERT_EQ(lower.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(uint8_t(upper[b]), AnsiCharUpper(uint8_t(b), 1252));
        EXPECT_EQ(uint8_t(lower[b]), AnsiCharLower(uint8_t(b), 1252));
    }
    EXPECT_EQ(AnsiUpperCase("caf\xE9 \xFF", 3), "CAF\xC9 \x9F");
}

struct AnsiTextCase {
    uint32_t codePage;
    const char* text;
    const char* upper;
    const char* lower;
};
const AnsiTextCase kAnsiTextCases[] = {
    // Full-width a and A, then a two-byte character whose trail byte is "a".
    {932,
     "\x82\x81"
     "a\x83\x61",
     "\x82\x60"
     "A\x83\x61",
     "\x82\x81"
     "a\x83\x61"},
    {932, "x\x82", "X\x82", "x\x82"},              // a lead byte at the end stays
    {936, "\xA3\xE1z", "\xA3\xC1Z", "\xA3\xE1z"},  // full-width a in GBK
    {65001, "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
    {65001, "\xC3\x9F\xC4\xB1", "\xC3\x9F\xC4\xB1",
     "\xC3\x9F\xC4\xB1"},  // sharp s; dotless i would shrink
    {65001,
     "\xC3"
     "a\xE2\x82",
     "\xC3"
     "A\xE2\x82",
     "\xC3"
     "a\xE2\x82"},  // broken sequences
    {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xD0\xC8\xC2\xC5\xD2", "\xEF\xF0\xE8\xE2\xE5\xF2"},
};

TEST(AnsiCaseMapping, MultiByteTextsKeepTheirLength) {
    for (const AnsiTextCase& c : kAnsiTextCases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << c.text);
        EXPECT_EQ(AnsiUpperCase(c.text, c.codePage), c.upper);
        EXPECT_EQ(AnsiLowerCase(c.text, c.codePage), c.lower);
    }
}

}  // namespace
}  // namespace casemap_test
}  // namespace platform
