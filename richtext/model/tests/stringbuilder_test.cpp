// The string builder: appending, word readers and pair parsing.
#include "richtext/model/stringbuilder.h"

#include <gtest/gtest.h>

using namespace richtext;

namespace stringbuilder_test {
namespace {

// Gives the readers a filled builder whose reading position is still at the start. AddString drops
// zero characters, so a text that holds them would arrive shortened.
TLXOStringBuilder Of(const std::string& text) {
    TLXOStringBuilder b(0, 0);
    b.AddString(text);
    return b;
}

}  // namespace

TEST(StringBuilder, CapacityGrowthAndModified) {
    TLXOStringBuilder b(0, 0);
    // A requested capacity of 0 becomes 255.
    EXPECT_EQ(b.Capacity, 255);
    EXPECT_FALSE(b.Modified);
    b.AddString(std::string(300, 'x'));
    // Growth leaves 255 characters to spare: 300 + 255 = 555 here, and 2 + 255 = 257 for the small
    // builder below.
    EXPECT_EQ(b.Capacity, 555);
    EXPECT_TRUE(b.Modified);
    EXPECT_LT(b.Count, b.Capacity);
    TLXOStringBuilder small(2, 0);
    small.AddChar('a');
    EXPECT_EQ(small.Capacity, 2);
    small.AddChar('b');
    EXPECT_EQ(small.Capacity, 257);  // Count + 1 reached the capacity
    // Clear resets the count and the modified mark and takes the new code page, but it keeps the
    // buffer, so the capacity stays at 555.
    b.Clear(1250);
    EXPECT_EQ(b.Count, 0);
    EXPECT_EQ(b.Capacity, 555);
    EXPECT_EQ(b.CodePage, 1250);
    EXPECT_FALSE(b.Modified);
}

TEST(StringBuilder, AppendingRules) {
    TLXOStringBuilder b(0, 0);
    b.AddChar(0);
    EXPECT_EQ(b.Count, 0);
    // The explicit length 3 carries the inner zero into the string. AddString drops it, while
    // AddCharAlways below does store a zero.
    b.AddString(std::string("a\0b", 3));
    b.AddCharAlways(0);
    EXPECT_EQ(b.GetString(), std::string("ab\0", 3));
    b.Clear(0);
    // This call removes double quotes and keeps single ones, giving q's'. The next one does the
    // reverse and adds t followed by a double quote.
    b.AddStringNoDoubleQuotes("\"q\"'s'");
    b.AddStringNoQuotes("'t'\"");
    b.AddNameValue("Size", -12);
    // The lowest 32-bit value is written as a difference because 2147483648 does not fit an int.
    b.AddInteger(-2147483647 - 1);
    EXPECT_EQ(b.GetString(), "q's't\"Size:-12;-2147483648");
    b.Clear(0);
    b.AddWideChar(u'\x20AC');
    EXPECT_EQ(b.GetString(), "\x80");
    EXPECT_EQ(b.Copy(0, 5), "\x80");
}

TEST(StringBuilder, BracketedTextCannotCloseItsBrackets) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Such text is stored between [[ and ]]. A blank splits doubled brackets inside it and also
    // shields a bracket at either end, which would otherwise join the enclosing pair.
    const Case cases[] = {
        {"a[[b]]", "a[ [b] ] "}, {"[x", " [x"}, {"x]", "x] "}, {"plain", "plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        TLXOStringBuilder b(0, 0);
        b.AddBracketed(c.in);
        EXPECT_EQ(b.GetString(), c.out);
    }
}

TEST(StringBuilder, NumbersAndUnquoted) {
    int32_t n = 7;
    EXPECT_TRUE(Of("  -12x").GetInteger(n));
    EXPECT_EQ(n, -12);
    // A lone sign is no number: the call fails and also overwrites the earlier -12 with 0.
    EXPECT_FALSE(Of("-").GetInteger(n));
    EXPECT_EQ(n, 0);
    // Too large a number still succeeds, but is held at the 32-bit maximum.
    EXPECT_TRUE(Of("99999999999").GetInteger(n));
    EXPECT_EQ(n, 2147483647);
    EXPECT_EQ(Of("  \"word\"  ").GetUnquoted(), "word");
    EXPECT_EQ(Of(" a b ").GetUnquoted(), "a b");
}

TEST(StringBuilder, WordsAndTokens) {
    TLXOStringBuilder t = Of("first \"two words\" last");
    EXPECT_EQ(t.GetNextToken(), u"first");
    EXPECT_EQ(t.GetNextToken(), u"two words");
    EXPECT_EQ(t.GetNextToken(), u"last");
    EXPECT_EQ(t.GetNextToken(), u"");
    TLXOStringBuilder w = Of("  HYPERLINK \"a b\" \\l rest of it ");
    EXPECT_EQ(w.GetFirstWord(), u"HYPERLINK");
    EXPECT_EQ(w.GetNextWord(), u"a b");
    EXPECT_EQ(w.GetNextWord(), u"\\l");
    // The blank after \l is skipped and the trailing one is kept. Reading the remainder uses up
    // the text.
    EXPECT_EQ(w.GetRemainder(), "rest of it ");
    EXPECT_EQ(w.ReadPos, w.Count);
}

TEST(StringBuilder, PairsOfNamesAndValues) {
    TLXOStringBuilder b =
        Of("Style:'Heading';Size:1100;Color:red;Name:\"x y\";Extra:[[a[[b]]c]];W:12pt;C:#00FF00;");
    ASSERT_TRUE(b.StartCSSParse());
    struct Expect {
        int32_t kind;
        const char* name;
        const char* text;
        int32_t number;
        int32_t color;
    };
    // The kinds are 1 for a colour, 2 for text and 3 for a number. Red is 0x0000FF because it sits
    // in the lowest byte. The zeros matter too: the 1100 of Size must not linger in the pair after
    // it. In Extra, inner [[ ]] pairs are counted, so only the outer pair is stripped.
    const Expect expected[] = {
        {2, "Style", "Heading", 0, 0}, {3, "Size", "", 1100, 0},      {1, "Color", "", 0, 0x0000FF},
        {2, "Name", "x y", 0, 0},      {2, "Extra", "a[[b]]c", 0, 0}, {3, "W", "", 0, 0},
        {1, "C", "", 0, 0x00FF00},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(b.NextCSSProperty(), e.kind);
        EXPECT_EQ(b.PropName, e.name);
        EXPECT_EQ(b.GetPropText(), e.text);
        EXPECT_EQ(b.PropNumber, e.number);
        EXPECT_EQ(b.PropColor, e.color);
    }
    EXPECT_EQ(b.NextCSSProperty(), 0);
    TLXOStringBuilder tail = Of("A:");
    tail.StartCSSParse();
    // A name without a value ends the parse with 0, although PropName has already been set.
    EXPECT_EQ(tail.NextCSSProperty(), 0);
    EXPECT_EQ(tail.PropName, "A");
    TLXOStringBuilder three = Of("T:[[x]]]y]];");
    three.StartCSSParse();
    EXPECT_EQ(three.NextCSSProperty(), 2);
    // Of three closing brackets in a row the last two close the value, so the first belongs to the
    // text, and the y after them is skipped.
    EXPECT_EQ(three.PropText, "x]");
    TLXOStringBuilder unknown = Of("B:   ");
    unknown.StartCSSParse();
    EXPECT_EQ(unknown.NextCSSProperty(), 1);
    // Blanks alone, unlike a missing value, are reported as a colour, and this number stands for
    // one that could not be read.
    EXPECT_EQ(unknown.PropColor, 0x1FFFFFFF);
}

}  // namespace stringbuilder_test
