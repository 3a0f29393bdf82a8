// RTF font and colour tables through the document: names cleaned and
// registered, charsets and code pages of fonts, the "\deff" default font,
// "\f" in the text, the options that switch fonts off, and colour numbers
// reaching the words that use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace rtffonts_test {
namespace {

using testing::TEditFixture;

// Each case builds its own document, loads a string into it and reads the result back from the
// model. The base class supplies the environment, the property tables and the document, and is
// constructed before the reader member, so the reader can be given the address of the document.
struct TRTFDoc : TEditFixture {
    TRTFDoc() { env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class()}); }
    // Gives the first block whose kind is the body, or null when the document has none, which
    // LastChar counts on to report a missing text.
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Runs the bytes through this fixture's own reader, not one picked from the registered
    // classes, so a test can look at the reader's state, such as ColorMap, after the load. The
    // options travel inside the format name: "-ignorefonts," becomes "RTF-ignorefonts,".
    bool Load(const std::string& bytes, const std::string& options, uint32_t flags) {
        platform::TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Writing leaves the position at the end of the stream, so without this step the reader
        // would start behind the last byte and find nothing.
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = "RTF" + options;
        params.ReaderOptions = flags;
        params.Reader = &reader;
        // The same string goes to the reader directly, before the load starts, so the options are
        // in force from the first byte.
        reader.SetOptions(params.Format);
        return doc.LoadFromStream(params);
    }
    // The last character of the first paragraph and its word.
    bool LastChar(char16_t& c, uint32_t& word) {
        // Covers both a missing body and a body without paragraphs. On a false return the two
        // output arguments keep what the caller put there, which is why FontOfLast tests the
        // result first.
        TParagraph* p = Body() ? Body()->FirstPar : nullptr;
        if (!p || p->Count() == 0) return false;
        c = p->Text()[p->Count() - 1];
        word = p->WordAt(p->Count() - 1);
        return true;
    }
    // "font/charset/U+code" of the last character: the font's name ("-"
    // without CharFont) and its charset ("-" without CharCharset).
    std::string FontOfLast() {
        // Joins three independent findings in one string, so a single comparison shows whether the
        // font, the charset and the decoded character agree. Text in Cyrillic Courier New gives
        // "Courier New/204/U+0436".
        char16_t c = 0;
        uint32_t word = 0;
        if (!LastChar(c, word)) return "no text";
        TLXOStoredCharAttrInterface attrs(&doc);
        // The low 24 bits of a character's word are the index of its stored attributes. The upper
        // eight bits are something else and must be masked off before the lookup.
        attrs.SetCharAttrIndex(word & 0xFFFFFF);
        int32_t font = 0, charset = 0;
        std::string out = attrs.GetAttr(AttrCode::CharFont, font) ? props.GetFontName(font) : "-";
        out += "/";
        out += attrs.GetAttr(AttrCode::CharCharset, charset) ? std::to_string(charset) : "-";
        char code[16];
        // The widest output is "/U+" with four digits and the closing zero, eight bytes, because a
        // char16_t never needs more than four hexadecimal digits.
        std::snprintf(code, sizeof code, "/U+%04X", static_cast<unsigned>(c));
        return out + code;
    }
    // The name of the document's default font ("-" when it has none).
    std::string DefaultFont() {
        int32_t font = 0;
        if (!doc.DefaultAttributes() || !doc.DefaultAttributes()->GetAttr(AttrCode::CharFont, font))
            return "-";
        return props.GetFontName(font);
    }
    // Compares whole names exactly, so "Foo" does not match "Foo CE". Empty slots in the font list
    // are passed over.
    bool HasFont(const std::string& name) {
        for (int32_t i = 0; i < props.FontCount(); ++i)
            if (props.Font(i) && props.Font(i)->Name == name) return true;
        return false;
    }
    TLXORTFReader reader{&doc};
};

struct TFontCase {
    const char* rtf;      // after "{\rtf1"; "\'e6}" follows
    const char* options;  // after "RTF"
    uint32_t flags;
    const char* last;   // FontOfLast of the "\'e6"
    const char* deflt;  // the document's default font (the model's is Arial)
};

// The probe is the single byte E6, whose meaning depends on the code page in force: U+00E6 in the
// Western one, U+0436 in the Cyrillic one and U+0107 in the Central European one. The last part of
// each result therefore shows which code page decoded the text, even where no font attribute was
// stored.
TEST(RTFFontTable, NamesCharsetsAndCodePages) {
    // Without "\deff" the default font comes out as the one of "\f0", also when the text itself
    // uses "\f1". A "\deff" number missing from the table leaves the model's Arial in place, and a
    // "\f" number that is unknown, negative or too large leaves the font that was current before
    // it.
    const TFontCase kCases[] = {
        // Names as registered.
        {"{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\\f1 ", "", 0,
         "Symbol/2/U+00E6", "Arial"},
        {"{\\fonttbl{\\f0 Times New Roman (W1);}}\\f0 ", "", 0, "Times New Roman/-/U+00E6",
         "Times New Roman"},
        {"{\\fonttbl{\\f0 Foo (CV);}}\\f0 ", "", 0, "Foo (CV)/-/U+00E6", "Foo (CV)"},
        {"{\\fonttbl{\\f0 Courier New CE;}}\\f0 ", "", 0, "Courier New/-/U+00E6", "Courier New"},
        {"{\\fonttbl{\\f0 Foo$Bar;}}\\f0 ", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0 Foo$;Bar;}}\\f0 ", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0\\fnil   Foo;}}\\f0 ", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0\\froman{\\*\\panose 02020603050405020304}{\\*\\falt Tms}Times;}}\\f0 ",
         "", 0, "Times/-/U+00E6", "Times"},
        {"{\\fonttbl\\f0 Foo;\\f1 Bar;}\\f1 ", "", 0, "Bar/-/U+00E6", "Foo"},
        // Charsets and their code pages.
        {"{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 ", "", 0,
         "Arial Cyr/204/U+0436", "Arial"},
        {"{\\fonttbl{\\f0\\fcharset0 Wingdings;}}\\f0 ", "", 0, "Wingdings/2/U+00E6", "Wingdings"},
        {"{\\fonttbl{\\f0\\fcharset238 Free 3 of 9 Extended;}}\\f0 ", "", 0,
         "Free 3 of 9 Extended/1/U+00E6", "Free 3 of 9 Extended"},
        {"\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 Foo;}}\\f0 ", "", 0, "Foo/1/U+0436", "Foo"},
        // "\deff" names the default font; its code page is current at once.
        {"\\deff1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Courier New;}}", "", 0, "-/-/U+0107",
         "Courier New"},
        {"\\deff1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Courier New;}}\\f0\\plain ", "", 0,
         "Courier New/238/U+00E6", "Courier New"},
        {"\\deff5{\\fonttbl{\\f0 Foo;}}", "", 0, "-/-/U+00E6", "Arial"},
        // "\f" outside the table.
        {"{\\fonttbl{\\f0 Foo;}{\\f1 Bar;}}\\f0{\\f1 y}", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0 Foo;}}\\f0\\f7 ", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0 Foo;}{\\f32000 Bar;}}\\f0\\f32000 ", "", 0, "Foo/-/U+00E6", "Foo"},
        {"{\\fonttbl{\\f0 Foo;}}\\f0\\f-3\\f999999 ", "", 0, "Foo/-/U+00E6", "Foo"},
        // Options that switch fonts off or replace them.
        {"{\\fonttbl{\\f0 Foo;}}\\f0 ", "-ignorefonts,", 0, "-/-/U+00E6", "Arial"},
        {"{\\fonttbl{\\f0 Foo;}}\\f0 ", "", kLoadIgnoreFontNames, "-/-/U+00E6", "Arial"},
        {"{\\fonttbl{\\f0\\fcharset2 Foo;}}\\f0 ", "-ignoreunkownfonts,", 0, "Arial/-/U+00E6",
         "Arial"},
        {"{\\fonttbl{\\f0\\fcharset204 Courier New;}}\\f0 ", "-ignoreunkownfonts,", 0,
         "Courier New/204/U+0436", "Courier New"},
    };
    for (const TFontCase& c : kCases) {
        SCOPED_TRACE(std::string(c.rtf) + " " + c.options);
        // Registered fonts and the default font stay in a document, so sharing one between cases
        // would let an earlier table decide a later result.
        TRTFDoc d;
        ASSERT_TRUE(d.Load("{\\rtf1" + std::string(c.rtf) + "\\'e6}", c.options, c.flags));
        EXPECT_EQ(d.FontOfLast(), c.last);
        EXPECT_EQ(d.DefaultFont(), c.deflt);
    }
}

// Looks at the font list itself and not at the text, since a name could be registered without a
// character using it. The suffix in "Foo CE" also shows that the cleaned name is what gets stored,
// and that the raw name stays out whatever the options are.
TEST(RTFFontTable, OptionsKeepNamesOutOfTheDocument) {
    struct Case {
        const char* options;
        uint32_t flags;
        bool foo;
        int32_t added;  // fonts the read adds to the document
    };
    const Case kCases[] = {
        {"", 0, true, 1},
        {"-ignorefonts,", 0, false, 0},
        {"", kLoadIgnoreFontNames, false, 0},
        {"-ignoreunkownfonts,", 0, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.flags));
        TRTFDoc d;
        // The model already brings fonts of its own, so the test compares the growth of the list
        // and not its size.
        const int32_t before = d.props.FontCount();
        ASSERT_TRUE(d.Load("{\\rtf1{\\fonttbl{\\f0 Foo CE;}}x}", c.options, c.flags));
        EXPECT_EQ(d.HasFont("Foo"), c.foo);
        EXPECT_EQ(d.props.FontCount() - before, c.added);
        EXPECT_FALSE(d.HasFont("Foo CE"));
    }
}

// The palette colour (as 0xBBGGRR) a colour number reaches through a word,
// read from the attribute of the character or paragraph.
struct TColourCase {
    const char* rtf;  // after the colour table; "x}" follows
    bool paragraph;   // the attribute is the paragraph's
    uint8_t code;
    const char* colour;  // hex, or "-" when the attribute is not set
};

// The empty first entry of the table is number 0, so black is 1, red is 2 and the blue tone is 3.
// Expected values have blue in the top byte: red 0, green 128, blue 255 gives FF8000, and pure red
// gives 0000FF.
TEST(RTFColourTable, ColourNumbersReachTheirWords) {
    const std::string table =
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}";
    const TColourCase kCases[] = {
        {"\\cf2 ", false, AttrCode::CharColor, "0000FF"},
        {"\\cf3 ", false, AttrCode::CharColor, "FF8000"},
        {"\\cf1 ", false, AttrCode::CharColor, "000000"},
        {"\\cb3 ", false, AttrCode::CharBGColor, "FF8000"},
        {"\\highlight2 ", false, AttrCode::CharBGColor, "0000FF"},
        {"\\ul\\ulc2 ", false, AttrCode::UnderlineColor, "0000FF"},
        {"\\cf1025 ", false, AttrCode::CharColor, "-"},
        {"\\cbpat3 ", true, AttrCode::BGColor, "FF8000"},
        {"\\cfpat2 ", true, AttrCode::FGColor, "0000FF"},
        {"\\brdrb\\brdrs\\brdrcf3 ", true, AttrCode::BorderColorB, "FF8000"},
    };
    for (const TColourCase& c : kCases) {
        SCOPED_TRACE(c.rtf);
        TRTFDoc d;
        ASSERT_TRUE(d.Load("{\\rtf1" + table + c.rtf + "x}", "", kLoadNoParNormalise));
        TParagraph* p = d.Body()->FirstPar;
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->Count(), 0);
        int32_t index = 0;
        bool found = false;
        // Paragraph attributes are found on the paragraph directly, while those of a character
        // have to be fetched through the index in its word.
        if (c.paragraph) {
            found = p->FindAttr(c.code, index);
        } else {
            TLXOStoredCharAttrInterface attrs(&d.doc);
            attrs.SetCharAttrIndex(p->WordAt(p->Count() - 1) & 0xFFFFFF);
            found = attrs.GetAttr(c.code, index);
        }
        char hex[16] = "-";
        // The attribute holds a palette index and no colour, so it has to be resolved through the
        // property tables. When nothing was found the buffer keeps its "-", which separates an
        // unset attribute from black, "000000".
        if (found)
            std::snprintf(hex, sizeof hex, "%06X",
                          static_cast<unsigned>(d.props.GetColor(index) & 0xFFFFFF));
        EXPECT_EQ(std::string(hex), c.colour);
    }
}

// Checks the translation table the reader keeps from colour numbers to palette indices. The empty
// entry maps to 0, while black that is spelled out gets index 15, so the two stay distinguishable.
TEST(RTFColourTable, EntriesMapToPaletteIndices) {
    TRTFDoc d;
    ASSERT_TRUE(
        d.Load("{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}x}", "", 0));
    // Stops the test here when the table is too short, before the elements are read by index.
    ASSERT_GE(d.reader.ColorMap.size(), 3u);
    EXPECT_EQ(d.reader.ColorMap[0], 0);
    EXPECT_EQ(d.reader.ColorMap[1], 15);
    EXPECT_EQ(d.reader.ColorMap[2], d.props.GetColorNrRGB(255, 0, 0));
    EXPECT_EQ(d.reader.ColorMap[3], 0);
}

// Red and green together encode the entry's number, red + 256 * green, so each of the 2000 colours
// is different and a wrong entry would show. Number 1024 takes effect, and the characters after
// the larger numbers 1025 and 2000 are expected in that same colour.
TEST(RTFColourTable, TwoThousandEntriesStopAtTheLastNumber) {
    std::string rtf = "{\\rtf1{\\colortbl;";
    for (int32_t i = 1; i <= 2000; ++i)
        rtf += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256) + "\\blue1;";
    rtf += "}\\cf1024 x\\cf1025 y\\cf2000 z}";
    TRTFDoc d;
    ASSERT_TRUE(d.Load(rtf, "", kLoadNoParNormalise));
    TParagraph* p = d.Body()->FirstPar;
    // The space after each "\cf" number ends the control word and is not text, so x, y and z are
    // the only characters.
    ASSERT_EQ(p->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TLXOStoredCharAttrInterface attrs(&d.doc);
        attrs.SetCharAttrIndex(p->WordAt(i) & 0xFFFFFF);
        int32_t index = 0;
        ASSERT_TRUE(attrs.GetAttr(AttrCode::CharColor, index));
        // Entry 1024 is the last the table fills: red 0, green 4, blue 1.
        EXPECT_EQ(d.props.GetColor(index) & 0xFFFFFF, 0x010400u);
    }
}

}  // namespace
}  // namespace rtffonts_test
}  // namespace richtext
