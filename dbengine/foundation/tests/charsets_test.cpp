// Character sets: the fixed sets over Windows-1252, their invariants, and the
// set class itself.
#include "dbengine/foundation/charsets.h"

#include <gtest/gtest.h>

#include <vector>

namespace dbengine {
namespace charsets_test {
namespace {

// Counts by asking Contains about each of the 256 codes, so a set's size is measured without
// relying on any count the class might keep. The loop variable is an int because a uint8_t would
// wrap from 255 to 0 and the loop would never end.
int32_t CountMembers(const TBVXCharSet& set) {
    int32_t n = 0;
    for (int c = 0; c < 256; ++c) n += set.Contains(static_cast<uint8_t>(c)) ? 1 : 0;
    return n;
}

TEST(CharSets, SizesOfTheFixedSets) {
    struct Case {
        const char* name;
        const TBVXCharSet& set;
        int32_t members;
    };
    // The sizes support each other: 10 digits, 122 word letters and 124 separators add up to 256,
    // and 123 identifier starts plus blank, '-' and 10 digits give the 135 object-name characters.
    // A change to one set usually means changing several rows.
    const Case kCases[] = {
        {"DateFormatChars", DateFormatChars(), 6},
        {"TimeFormatChars", TimeFormatChars(), 10},
        {"AmPmChars", AmPmChars(), 6},
        {"BlankChars", BlankChars(), 33},
        {"ObjectNameChars", ObjectNameChars(), 135},
        {"IdentStartChars", IdentStartChars(), 123},
        {"LowerCaseLetters", LowerCaseLetters(), 56},
        {"UpperCaseLetters", UpperCaseLetters(), 56},
        {"AlphaNumericChars", AlphaNumericChars(), 62},
        {"DigitChars", DigitChars(), 10},
        {"WordLetterChars", WordLetterChars(), 122},
        {"WordSeparatorChars", WordSeparatorChars(), 124},
        {"LineEndChars", LineEndChars(), 2},
        {"ExponentChars", ExponentChars(), 2},
        {"SignChars", SignChars(), 2},
        {"FormatSpecifierChars", FormatSpecifierChars(), 2},
        {"CommaTextQuoteChars", CommaTextQuoteChars(), 34},
        {"AngleBracketChars", AngleBracketChars(), 2},
    };
    for (const Case& c : kCases) EXPECT_EQ(CountMembers(c.set), c.members) << c.name;
}

// Matching sizes alone could hide an overlap that is balanced by a gap, so each code is checked on
// its own: a sum of 0 means no set holds it, 2 or 3 means sets overlap.
TEST(CharSets, DigitsLettersAndSeparatorsPartitionAllCodes) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<uint8_t>(code);
        const int in = (DigitChars().Contains(c) ? 1 : 0) +
                       (WordLetterChars().Contains(c) ? 1 : 0) +
                       (WordSeparatorChars().Contains(c) ? 1 : 0);
        // Prints code rather than c, since a uint8_t would be streamed as a character.
        EXPECT_EQ(in, 1) << code;
    }
}

TEST(CharSets, InvariantsBetweenSets) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const auto c = static_cast<uint8_t>(code);
        // Word letters are the identifier-start characters without '_'.
        EXPECT_EQ(WordLetterChars().Contains(c), IdentStartChars().Contains(c) && c != '_');
        // Object names add blank, '-' and the digits to identifier starts.
        EXPECT_EQ(ObjectNameChars().Contains(c), IdentStartChars().Contains(c) || c == ' ' ||
                                                     c == '-' || DigitChars().Contains(c));
        // Lower and upper case letters pair at a distance of 32.
        if (LowerCaseLetters().Contains(c)) {
            // With the reverse check below, this makes the pairing one to one: 'a' (97) needs 'A'
            // (65), and 224 needs 192. A letter added to only one of the two sets fails here or
            // there.
            EXPECT_TRUE(UpperCaseLetters().Contains(static_cast<uint8_t>(c - 32)));
        }
        if (UpperCaseLetters().Contains(c)) {
            EXPECT_TRUE(LowerCaseLetters().Contains(static_cast<uint8_t>(c + 32)));
        }
        EXPECT_EQ(AlphaNumericChars().Contains(c),
                  (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
}

TEST(CharSets, ChosenCodes) {
    struct Case {
        uint8_t c;
        bool wordLetter, separator, identStart, lower, upper;
    };
    // Mostly codes where a simple range would go wrong. 223 and 255 lie 32 apart but are not a
    // case pair in Windows-1252, so both are word letters without case; 215 and 247 are the
    // multiplication and division signs inside the letter ranges. 138 and 154 are a real case
    // pair, but only 16 apart, so neither is in the case sets. '5' is false throughout because
    // digits form their own class.
    const Case kCases[] = {
        {'*', false, true, false, false, false}, {223, true, false, true, false, false},
        {255, true, false, true, false, false},  {215, false, true, false, false, false},
        {247, false, true, false, false, false}, {170, false, true, false, false, false},
        {181, false, true, false, false, false}, {186, false, true, false, false, false},
        {'_', false, true, true, false, false},  {131, true, false, true, false, false},
        {154, true, false, true, false, false},  {138, true, false, true, false, false},
        {159, true, false, true, false, false},  {224, true, false, true, true, false},
        {222, true, false, true, false, true},   {160, false, true, false, false, false},
        {128, false, true, false, false, false}, {'5', false, false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(WordLetterChars().Contains(c.c), c.wordLetter);
        EXPECT_EQ(WordSeparatorChars().Contains(c.c), c.separator);
        EXPECT_EQ(IdentStartChars().Contains(c.c), c.identStart);
        EXPECT_EQ(LowerCaseLetters().Contains(c.c), c.lower);
        EXPECT_EQ(UpperCaseLetters().Contains(c.c), c.upper);
    }
}

TEST(CharSets, Predicates) {
    EXPECT_TRUE(IsIdentStartChar('a'));
    EXPECT_TRUE(IsIdentStartChar('_'));
    EXPECT_FALSE(IsIdentStartChar('1'));
    EXPECT_TRUE(IsIdentChar('1'));
    // Blank and '-' are what separates the two notions of a name: an identifier refuses them,
    // while ObjectNameChars accepts both.
    EXPECT_FALSE(IsIdentChar(' '));
    EXPECT_FALSE(IsIdentChar('-'));
    EXPECT_TRUE(ObjectNameChars().Contains(' '));
    EXPECT_TRUE(ObjectNameChars().Contains('-'));
    EXPECT_TRUE(IsDigitChar('0'));
    EXPECT_FALSE(IsDigitChar('a'));
    EXPECT_TRUE(IsWhitespaceChar(0));
    EXPECT_TRUE(IsWhitespaceChar(32));
    // 160, the no-break space of Windows-1252, does not count as whitespace, although code 0 does.
    EXPECT_FALSE(IsWhitespaceChar(160));
    EXPECT_TRUE(IsLineEndChar('\r'));
    EXPECT_TRUE(IsLineEndChar('\n'));
    EXPECT_FALSE(IsLineEndChar('\t'));
    EXPECT_TRUE(IsSignChar('+'));
    EXPECT_TRUE(IsSignChar('-'));
    EXPECT_FALSE(IsSignChar('*'));
    EXPECT_TRUE(IsExponentChar('e'));
    EXPECT_TRUE(IsExponentChar('E'));
    EXPECT_FALSE(IsExponentChar('d'));
    EXPECT_TRUE(FormatSpecifierChars().Contains('S'));
    EXPECT_TRUE(CommaTextQuoteChars().Contains(','));
    EXPECT_TRUE(AngleBracketChars().Contains('>'));
}

TEST(CharSetClass, IncludeAndContains) {
    TBVXCharSet set;
    for (int c = 0; c < 256; ++c) EXPECT_FALSE(set.Contains(static_cast<uint8_t>(c)));
    // A range whose first code is above its last adds nothing.
    set.IncludeRange(65, 64);
    EXPECT_EQ(CountMembers(set), 0);
    set.Include(0);
    set.Include(255);
    // Ends at the highest code, where an 8-bit loop counter would wrap before passing the end.
    set.IncludeRange(250, 255);
    set.IncludeRange('a', 'c');
    // 255 was included twice but counts once: 1 for code 0, 6 for 250..255 and 3 for 'a'..'c' make
    // 10.
    EXPECT_EQ(CountMembers(set), 1 + 6 + 3);
    EXPECT_TRUE(set.Contains(0));
    EXPECT_TRUE(set.Contains(255));
    EXPECT_TRUE(set.Contains('b'));
    // 'd' and 249 are the neighbours just outside the two ranges, so a bound off by one would
    // show.
    EXPECT_FALSE(set.Contains('d'));
    EXPECT_FALSE(set.Contains(249));
}

}  // namespace
}  // namespace charsets_test
}  // namespace dbengine
