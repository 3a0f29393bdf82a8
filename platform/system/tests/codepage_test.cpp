// Code-page conversion: the code page behind each number, known characters of
// every code page, default characters, lead bytes and conversions on threads.
#include "platform/system/codepage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace codepage_test {
namespace {

// Writes each byte as two hex digits and a space, so failures on unprintable text can be read. The
// cast to uint8_t prevents sign extension: where char is signed, 0xE9 would otherwise print as
// FFFFFFE9 and be cut off by the four-byte buffer.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
        out += buf;
    }
    return out;
}

// Works on code units and not on characters, so U+1F600 appears as "D83D DE00 ".
std::string Hex16(std::u16string_view text) {
    std::string out;
    char buf[8];
    for (char16_t c : text) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// One known character per code page (two bytes in the double-byte ones), so
// that a wrong converter behind a number shows.
struct KnownChar {
    // Both texts end at their first zero, so a row cannot test the zero character. The bijection
    // and round-trip tests cover byte 0 instead.
    uint32_t codePage;
    const char* bytes;
    const char16_t* wide;
};
const KnownChar kKnownChars[] = {
    {0, "\x80", u"\u20AC"},  // system ANSI = 1252
    {1, "\x82", u"\u00E9"},  // OEM = 437
    {2, "\x8A", u"\u00E4"},  // Macintosh = Mac Roman
    {3, "\x93", u"\u201C"},  // thread ANSI = 1252
    {437, "\x82", u"\u00E9"},
    {437, "\xB0", u"\u2591"},
    {437, "\x1A\x1C\x7F", u"\u001A\u001C\u007F"},  // ASCII below 0x80, as on Windows
    {850, "\x9B", u"\u00F8"},
    {850, "\xD5", u"\u0131"},
    {874, "\xA1", u"\u0E01"},
    {874, "\x80", u"\u20AC"},
    {932, "\x82\xA0", u"\u3042"},
    {932, "\x88\x9F", u"\u4E9C"},
    {932, "\xB1", u"\uFF71"},
    {932, "A\\", u"A\\"},
    {936, "\xC4\xE3", u"\u4F60"},
    {936, "\x80", u"\u20AC"},
    {949, "\xB0\xA1", u"\uAC00"},
    {950, "\xA4\xA4", u"\u4E2D"},
    {1250, "\x8A\xB9", u"\u0160\u0105"},
    {1251, "\xC0\xFF\xA8", u"\u0410\u044F\u0401"},
    {1252, "\x80\x93\x9F\xE9", u"\u20AC\u201C\u0178\u00E9"},
    {1253, "\xC1", u"\u0391"},
    {1254, "\xD0", u"\u011E"},
    {1255, "\xE0", u"\u05D0"},
    {1256, "\xC7", u"\u0627"},
    {1257, "\xC0", u"\u0104"},
    {1258, "\xC3\xFE", u"\u0102\u20AB"},
    {10000, "\x8A\x80", u"\u00E4\u00C4"},
    {20127, "Az", u"Az"},
    {28591, "\xE9", u"\u00E9"},
    {28592, "\xA1", u"\u0104"},
    {28593, "\xA1", u"\u0126"},
    {28594, "\xA2", u"\u0138"},
    {28595, "\xB0", u"\u0410"},
    {28596, "\xC7", u"\u0627"},
    {28597, "\xC1", u"\u0391"},
    {28598, "\xE0", u"\u05D0"},
    {28599, "\xD0", u"\u011E"},
    {28600, "\xA2", u"\u0112"},
    {28601, "\xA1", u"\u0E01"},
    {28603, "\xC0", u"\u0104"},
    {28604, "\xA1", u"\u1E02"},
    {28605, "\xA4", u"\u20AC"},
    {65001, "\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u20AC\U0001F600"},
};

TEST(CodePages, KnownCharactersConvertBothWays) {
    for (const KnownChar& c : kKnownChars) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << Hex(c.bytes));
        EXPECT_TRUE(IsValidCodePage(c.codePage));
        EXPECT_EQ(Hex16(MultiByteToWide(c.codePage, c.bytes)), Hex16(c.wide));
        // Starts as true so that the check below passes only if the conversion itself clears the
        // flag.
        bool used = true;
        EXPECT_EQ(Hex(WideToMultiByte(c.codePage, c.wide, '?', &used)), Hex(c.bytes));
        EXPECT_FALSE(used);
    }
}

// The four special numbers resolve to fixed code pages, while an ordinary number such as 1251
// comes back unchanged.
TEST(CodePages, SpecialNumbersResolve) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(ResolveCodePage(CP_ACP), 1252u);
    EXPECT_EQ(ResolveCodePage(CP_OEMCP), 437u);
    EXPECT_EQ(ResolveCodePage(CP_MACCP), 10000u);
    EXPECT_EQ(ResolveCodePage(CP_THREAD_ACP), 1252u);
    EXPECT_EQ(ResolveCodePage(CP_UTF8), 65001u);
    EXPECT_EQ(ResolveCodePage(1251), 1251u);
}

TEST(CodePages, UnknownCodePagesConvertNothing) {
    // Some of these lie right beside accepted numbers: 4 follows the special numbers 0 to 3, and
    // 28602 sits between 28601 and 28603.
    for (uint32_t cp : {4u, 1200u, 1259u, 12345u, 28602u, 65000u}) {
        SCOPED_TRACE(cp);
        EXPECT_FALSE(IsValidCodePage(cp));
        EXPECT_EQ(MultiByteToWide(cp, "abc"), u"");
        bool used = true;
        EXPECT_EQ(WideToMultiByte(cp, u"abc", '?', &used), "");
        // The flag is cleared even though nothing was converted, so a caller cannot tell an
        // unknown code page from it. The empty result, or IsValidCodePage, shows that.
        EXPECT_FALSE(used);
    }
    EXPECT_EQ(MultiByteToWide(1252, ""), u"");
    EXPECT_EQ(WideToMultiByte(932, u""), "");
}

TEST(CodePages, Windows1252IsABijectionOnAllBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::u16string wide = MultiByteToWide(1252, all);
    ASSERT_EQ(wide.size(), 256u);
    // A set drops duplicates, so 256 entries mean that no two bytes share a character.
    EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
    // Windows-1252 assigns no character to these five bytes. They map to the control character of
    // the same value, for example 0x81 to U+0081, which is what lets the whole byte range
    // round-trip.
    for (uint8_t gap : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(wide[gap], char16_t(gap)) << int(gap);
    bool used = true;
    EXPECT_EQ(WideToMultiByte(1252, wide, '?', &used), all);
    EXPECT_FALSE(used);
}

// Every byte a single-byte code page defines comes back as the same byte.
TEST(CodePages, DefinedBytesOfSingleByteCodePagesRoundTrip) {
    for (uint32_t cp : {437u, 850u, 874u, 1250u, 1251u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u,
                        10000u, 20127u, 28591u, 28592u, 28595u, 28597u, 28605u}) {
        SCOPED_TRACE(cp);
        int defined = 0;
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const std::u16string wide = MultiByteToWide(cp, byte);
            // Even an undefined byte must give exactly one code unit. The assertion stops the test
            // before the unit is looked at if the result has another length.
            ASSERT_EQ(wide.size(), 1u) << b;
            // The lower half must be plain ASCII in every code page of the list, the Macintosh and
            // OEM ones included.
            if (b < 0x80) {
                EXPECT_EQ(wide[0], char16_t(b));
            }
            // U+FFFD marks a byte the code page leaves undefined. Several bytes can share it, so
            // there is no way back to the original byte and the round trip is skipped.
            if (wide[0] == 0xFFFD) continue;
            ++defined;
            bool used = true;
            EXPECT_EQ(Hex(WideToMultiByte(cp, wide, '?', &used)), Hex(byte)) << b;
            EXPECT_FALSE(used);
        }
        // The ASCII half alone gives 128, which is all that code page 20127 defines.
        EXPECT_GE(defined, 128);
    }
    EXPECT_EQ(MultiByteToWide(20127, "\x80\xFF"), u"\uFFFD\uFFFD");
}

// Characters a code page cannot hold: the default character, never a look-alike.
struct DefaultCase {
    // One conversion to bytes: the text, the substitute to use, the bytes expected, and whether
    // the substitute was needed.
    uint32_t codePage;
    const char16_t* wide;
    char defaultChar;
    const char* bytes;
    bool usedDefault;
};
const DefaultCase kDefaultCases[] = {
    {1252, u"A\u0100B", '?', "A?B", true},      // no best fit to "A"
    {1252, u"\uFF21", '?', "?", true},          // fullwidth A is not "A"
    {1252, u"\u221E", '#', "#", true},          // a default character of our own
    {1252, u"x\U0001F600y", '?', "x?y", true},  // a surrogate pair is one character
    {1252, u"x\xD800y", '?', "x?y", true},      // an unpaired surrogate
    {1252, u"plain", '?', "plain", false},
    {1251, u"\u00E9\u0416", '?', "?\xC6", true},
    {437, u"\u20AC", '?', "?", true},
    {932, u"\u00E9\u3042", '?', "?\x82\xA0", true},
    {932, u"\u0100", '*', "*", true},
    {932, u"\u00A5", '?', "?", true},  // yen sign is not a backslash
    {936, u"\u00AA", '?', "?", true},  // ordinal a is not "a"
    {950, u"\u00A1", '?', "?", true},  // inverted ! is not "!"
    {936, u"\u0416\uAC00", '?', "\xA7\xA8?", true},
    {65001, u"a\xDC00", '?', "a?", true},  // unpaired surrogates are not text
    {65001, u"a\xD800", '?', "a?", true},  // also at the end
    {65001, u"\u00E9", '?', "\xC3\xA9", false},
};

TEST(CodePages, UnconvertibleCharactersBecomeTheDefaultCharacter) {
    for (const DefaultCase& c : kDefaultCases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << Hex16(c.wide));
        // Starts as the opposite of the expected answer, so a flag left untouched fails both in
        // rows that substitute and in rows that do not.
        bool used = !c.usedDefault;
        EXPECT_EQ(Hex(WideToMultiByte(c.codePage, c.wide, c.defaultChar, &used)), Hex(c.bytes));
        EXPECT_EQ(used, c.usedDefault);
        // The flag argument is optional, and leaving it out must not change the bytes.
        EXPECT_EQ(Hex(WideToMultiByte(c.codePage, c.wide, c.defaultChar)), Hex(c.bytes));
    }
}

TEST(CodePages, UndefinedAndIncompleteBytesBecomeReplacementCharacters) {
    // A lead byte at the end of the text has no partner and becomes one U+FFFD; it is not dropped.
    EXPECT_EQ(MultiByteToWide(932, "A\x82"), u"A\uFFFD");
    EXPECT_EQ(MultiByteToWide(65001, "a\xC3"), u"a\uFFFD");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one. The broken byte uses up only itself, so the "b" after it survives.
    EXPECT_EQ(MultiByteToWide(65001,
                              "\xFF"
                              "b"),
              u"\uFFFD"
              "b");
    EXPECT_EQ(MultiByteToWide(1253, "\xD2"), u"\uFFFD");
}

// The rows probe the edges of the lead-byte ranges. In code page 932 these are 0x81 to 0x9F and
// 0xE0 to 0xFC, with single-byte characters between them. 0xE2 starts a UTF-8 sequence but is not
// a double-byte lead byte, and an unknown code page has none at all.
struct LeadCase {
    uint32_t codePage;
    uint8_t byte;
    bool lead;
};
const LeadCase kLeadCases[] = {
    {932, 0x81, true},    {932, 0x9F, true},  {932, 0xA0, false}, {932, 0xB1, false},
    {932, 0xE0, true},    {932, 0xFC, true},  {932, 0xFD, false}, {932, 0x41, false},
    {936, 0x80, false},   {936, 0x81, true},  {936, 0xFE, true},  {936, 0xFF, false},
    {949, 0xB0, true},    {949, 0x7F, false}, {950, 0xA4, true},  {950, 0x80, false},
    {1252, 0x81, false},  {0, 0x81, false},   {437, 0xE0, false}, {65001, 0xE2, false},
    {12345, 0x81, false},
};

TEST(CodePages, LeadBytesOfDoubleByteCodePages) {
    for (const LeadCase& c : kLeadCases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " byte " << int(c.byte));
        EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte), c.lead);
    }
}

// The converter takes exactly the lead bytes named lead bytes together with
// the byte after them ("A" is a trail byte in all four code pages).
TEST(CodePages, LeadBytesAgreeWithTheConverters) {
    for (uint32_t cp : {932u, 936u, 949u, 950u}) {
        for (int b = 0x80; b < 0x100; ++b) {
            SCOPED_TRACE(testing::Message() << "code page " << cp << " byte " << b);
            // The braces build a two-character string from the list. With parentheses the first
            // value would be taken as a repeat count.
            const std::string pair{static_cast<char>(b), 'A'};
            // A lead byte swallows the "A" and the pair gives one unit, even where the pair has no
            // character assigned. Any other byte leaves the "A" alone, which gives two.
            EXPECT_EQ(MultiByteToWide(cp, pair).size(), IsDBCSLeadByteEx(cp, uint8_t(b)) ? 1u : 2u);
        }
    }
}

TEST(CodePages, LongTextsRoundTrip) {
    std::u16string wide;
    // Each round adds five code units, 25,000 in all. That becomes 55,000 bytes in UTF-8 and
    // 30,000 in code page 932, with characters of differing widths spread over the whole length.
    for (int i = 0; i < 5000; ++i) wide += u"\u3042a\u4E9C\U0001F600";
    for (uint32_t cp : {65001u, 932u}) {
        SCOPED_TRACE(cp);
        // Code page 932 cannot hold U+1F600, so the text expected back has one "?" for each
        // surrogate pair. UTF-8 returns the text unchanged.
        const std::u16string expected = cp == 65001 ? wide : [&] {
            std::u16string w;
            for (int i = 0; i < 5000; ++i) w += u"\u3042a\u4E9C?";
            return w;
        }();
        bool used = false;
        const std::string bytes = WideToMultiByte(cp, wide, '?', &used);
        EXPECT_EQ(used, cp != 65001);
        EXPECT_EQ(MultiByteToWide(cp, bytes), expected);
    }
}

TEST(CodePages, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<int> failures(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &failures] {
            // Two threads share each code page: 0 and 3 use 932, 1 and 4 use 1252, and 2 and 5 use
            // UTF-8. This mixes conversions within one code page with conversions across several.
            const uint32_t cp = (t % 3 == 0) ? 932 : (t % 3 == 1) ? 1252 : 65001;
            // Code page 1252 has no Japanese characters, so it gets a text of its own that
            // converts without substitutes.
            const std::u16string wide = cp == 1252 ? u"\u20AC\u00E9x" : u"\u3042\u4E9Cx";
            for (int i = 0; i < 300; ++i) {
                bool used = true;
                const std::string bytes = WideToMultiByte(cp, wide, '?', &used);
                // A substitute or a changed text counts as a failure. The threads only count, and
                // the checks run on the main thread.
                if (used || MultiByteToWide(cp, bytes) != wide) ++failures[t];
            }
        });
    }
    // All threads must have ended before the counters are read.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
}  // namespace codepage_test
}  // namespace platform
