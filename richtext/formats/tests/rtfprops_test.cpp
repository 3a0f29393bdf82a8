// RTF character and paragraph formatting through the document: every
// character and paragraph word with the attributes it gives, the options
// that switch words off, the producer versions that change the border and
// keep rules, paragraph ends and page breaks, and what normalisation keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace rtfprops_test {
namespace {

using testing::TEditFixture;

// A document with the RTF reader registered; colour n of the RTF text maps
// to palette index 100 + n.
struct TRTFDoc : TEditFixture {
    // ColorMap has entries 0 to 1024. Entry 0 stays 0 and the rest map n to 100 + n, so the
    // expected texts show that a colour went through the map: "\cf2" gives 102. Index 1025 is the
    // first one past the end, which the "\cf1025" case uses.
    TRTFDoc() {
        env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class()});
        reader.ColorMap.assign(1025, 0);
        for (int32_t n = 1; n <= 1024; ++n) reader.ColorMap[static_cast<size_t>(n)] = 100 + n;
    }
    // Gives the first block of the body kind, or null when the document has none. The tests
    // dereference the result directly, so they rely on a load that leaves a body.
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Reads the bytes through this fixture's own reader, so that the ColorMap filled in the
    // constructor is the one used. The format string goes both to the load parameters and to
    // SetOptions, which reads the option words after "RTF".
    bool Load(const std::string& bytes, const std::string& format = "RTF", uint32_t flags = 0) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Writing leaves the position at the end of the stream; without the rewind the load would
        // start there.
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = format;
        params.ReaderOptions = flags;
        params.Reader = &reader;
        reader.SetOptions(format);
        return doc.LoadFromStream(params);
    }
    // The character attributes of an attribute word, by name.
    std::string CharText(uint32_t word) {
        TLXOStoredCharAttrInterface attrs(&doc);
        // The attribute index is the low 24 bits of the word; the top byte is masked off before
        // the lookup.
        attrs.SetCharAttrIndex(word & 0xFFFFFF);
        return GetCharAttrText(attrs, true, true);
    }
    TLXORTFReader reader{&doc};
};

// One line of RTF with the attributes expected from it. Attributes are written as
// "P<code>:<value>;" and an empty string means that none are set.
struct TAttrCase {
    const char* rtf;      // between "{\rtf1 " and "x}"
    const char* options;  // after "RTF"
    const char* par;      // the attribute text of the first paragraph
    const char* chars;    // the character attributes of "x"
};

// Loads each case into a fresh document, so no attribute carries over from one case to the next.
// The ASSERT macros return from this function, so a failed load or a missing "x" also ends the
// cases after it; a differing attribute text lets the loop go on.
void ExpectAttrs(const std::vector<TAttrCase>& cases) {
    for (const TAttrCase& c : cases) {
        SCOPED_TRACE(std::string(c.rtf) + " " + c.options);
        TRTFDoc d;
        ASSERT_TRUE(d.Load("{\\rtf1 " + std::string(c.rtf) + "x}", std::string("RTF") + c.options,
                           kLoadNoParNormalise));
        // The paragraph that holds "x".
        TParagraph* p = d.Body()->FirstPar;
        ASSERT_NE(p, nullptr);
        // Walks to the first paragraph that ends in "x", or stays on the last one. Cases such as
        // "{\li720 y\par}" put a paragraph before it. The Count() == 0 test must come first,
        // because an empty paragraph would be indexed at -1.
        while (p->NextPar() && (p->Count() == 0 || p->Text()[p->Count() - 1] != u'x'))
            p = p->NextPar();
        EXPECT_EQ(p->WriteAttrString(false, true, true, true, true), c.par);
        // "x" need not be the first character: in "{\b y}x" it is at index 1, and the word at
        // index 0 would show the attributes of "y".
        int32_t x = 0;
        while (x < p->Count() && p->Text()[x] != u'x') ++x;
        ASSERT_LT(x, p->Count());
        EXPECT_EQ(d.CharText(p->WordAt(x)), c.chars);
    }
}

// In the style cases P6 holds the bits a word has decided and P7 those that are on. "\b" gives 1
// in both, while "\b\b0" keeps P6:1 without P7, which differs from bold not being mentioned. Words
// that exclude each other claim both bits: "\super" gives P6:48 (16 + 32) and P7:16, "\sub" P7:32.
TEST(RTFCharacterWords, EachWordGivesItsAttributes) {
    ExpectAttrs({
        {"", "", "", ""},
        {"\\b ", "", "", "P6:1;P7:1;"},
        {"\\b\\b0 ", "", "", "P6:1;"},
        {"{\\b y}", "", "", ""},
        {"\\i ", "", "", "P6:2;P7:2;"},
        {"\\b\\i ", "-ignorefontstyles,", "", ""},
        {"\\ul ", "", "", "P6:4;P7:4;"},
        {"\\ul0 ", "", "", "P6:4;P13:200;"},
        {"\\ulnone ", "", "", "P6:4;P13:200;"},
        {"\\uldb ", "", "", "P13:6;"},
        {"\\ulwave ", "-ignorefontstyles,", "", ""},
        {"\\ulc3 ", "", "", "P14:103;"},
        {"\\ulc3\\ulc0 ", "", "", ""},
        {"\\fs24 ", "", "", "P3:1200;"},
        {"\\fs ", "", "", "P3:5000;"},
        {"\\fs2000 ", "", "", ""},
        {"\\fs24 ", "-ignorefontsize,", "", ""},
        {"\\fs999999999 ", "", "", ""},
        {"\\cf2 ", "", "", "P8:102;"},
        {"\\cf1025 ", "", "", ""},
        {"\\cb4 ", "", "", "P9:104;"},
        {"\\highlight4 ", "", "", "P9:104;"},
        {"\\shad ", "", "", "P5:64;"},
        {"\\shad\\shad0 ", "", "", ""},
        {"\\lxoprot ", "", "", "P6:8192;P7:8192;"},
        {"\\v ", "", "", "P6:64;P7:64;"},
        {"\\super ", "", "", "P6:48;P7:16;"},
        {"\\super\\sub ", "", "", "P6:48;P7:32;"},
        {"\\sub\\nosupersub ", "", "", "P6:48;"},
        {"\\up6 ", "", "", "P11:6;"},
        {"\\dn4 ", "", "", "P11:32772;"},
        {"\\up40000 ", "", "", "P11:0;"},
        {"\\strike ", "", "", "P6:2056;P7:8;"},
        {"\\strike\\striked ", "", "", "P6:2056;P7:2048;"},
        {"\\striked\\strike0 ", "", "", "P6:2056;"},
        {"\\caps ", "", "", "P6:128;P7:128;"},
        {"\\scaps ", "", "", "P6:256;P7:256;"},
        {"\\lower ", "", "", "P6:512;P7:512;"},
        {"\\expndtw20 ", "", "", "P10:20;"},
        {"\\expndtw-20 ", "", "", "P10:32788;"},
        {"\\expndtw999999999 ", "", "", "P10:32767;"},
        {"\\expndtw-999999999 ", "", "", "P10:65535;"},
        {"\\b\\fs30\\plain ", "", "", "P1:0;P3:1100;"},
    });
}

// A tab is one number: the upper 16 bits are 3600 plus a quarter of the position, the low three
// bits the alignment, then the leader, then the colour from bit 6. "\tqr\tldot\tx5760" is (3600 +
// 1440) * 65536 + 8 + 1 = 330301449; "\tlul\tbxcolor2\tx1440" is 3960 * 65536 + 102 * 64 + 32 =
// 259529120.
TEST(RTFParagraphWords, EachWordGivesItsAttributes) {
    // With "\slmult1" the line spacing is a percentage of 240, in either order of the two words:
    // 360 gives 150 and 480 gives 200. Without it the value goes to P23 unchanged, and "\pard"
    // clears the multiple flag. Shading is divided by 100, yet 50 still gives 1 and not 0.
    // "\cbpat0" and "\cbpat-1" give fixed indexes and not entries of the colour map.
    ExpectAttrs({
        {"\\li720\\ri360\\fi-180 ", "", "P17:720;P18:360;P19:-180;", ""},
        {"\\lin720\\rin360\\fin-180 ", "", "P17:720;P18:360;P19:-180;", ""},
        {"\\sb120\\sa240 ", "", "P20:120;P21:240;", ""},
        {"\\sb-120\\sa0 ", "", "", ""},
        {"\\qc ", "", "P29:1;", ""},
        {"\\qr\\ql ", "", "", ""},
        {"\\qj ", "", "P29:3;", ""},
        {"\\vertalc ", "", "P30:1;", ""},
        {"\\keep\\keepn ", "", "P93:1;P94:1;", ""},
        {"\\keepn ", "-ignorekeepn,", "", ""},
        {"\\keepn ", "-lettrix4,", "", ""},
        {"\\lxokeepn ", "-lettrix5,", "", ""},
        {"\\lxoparprot ", "", "P92:1;", ""},
        {"\\tx720\\tqc\\tx2880\\tqr\\tldot\\tx5760\\tqdec\\tlhyph\\tx7200\\tb8000 ", "",
         "Tab:247726080;Tab:283115522;Tab:330301449;Tab:353894427;Tab:367001604;", ""},
        {"\\tlul\\tbxcolor2\\tx1440 ", "", "Tab:259529120;", ""},
        {"\\shading50 ", "", "P52:1;", ""},
        {"\\shading5000 ", "", "P52:50;", ""},
        {"\\shading5000\\shading0 ", "", "", ""},
        {"\\cbpat3 ", "", "P50:103;", ""},
        {"\\cbpat0\\cfpat0 ", "", "P50:15;P51:15;", ""},
        {"\\cbpat-1 ", "", "P50:12;", ""},
        {"\\cfpat5 ", "", "P51:105;", ""},
        {"\\bgdkcross ", "", "P53:7;", ""},
        {"\\bgbnil ", "", "P53:2;", ""},
        {"\\lxocellfrm7 ", "", "P152:7;", ""},
        {"\\lxomaxpar40 ", "", "P162:40;", ""},
        {"\\nowwrap ", "", "P125:1;", ""},
        {"\\lxoparid77 ", "", "P126:77;", ""},
        {"\\lxoparflg5 ", "", "P127:5;", ""},
        {"\\widctlpar ", "", "P127:32;", ""},
        {"\\nowidctlpar ", "", "P127:64;", ""},
        {"\\toc2 ", "", "P160:2;", ""},
        {"\\toc2\\toc0 ", "", "", ""},
        {"\\sl360\\slmult1 ", "", "P22:150;", ""},
        {"\\slmult1\\sl480 ", "", "P22:200;", ""},
        {"\\sl-240\\slmult0 ", "", "P23:-240;", ""},
        {"\\sl240 ", "", "P23:240;", ""},
        {"\\sl1000 ", "", "", ""},
        {"\\sl360\\slmult1\\pard\\sl480 ", "", "P23:480;", ""},
        {"\\li720\\qc\\pard ", "", "", ""},
        // A group's paragraph properties end with the group.
        {"{\\li720 y\\par}", "", "", ""},
        {"\\li720{\\b y}", "", "P17:720;", ""},
    });
}

TEST(RTFParagraphWords, BordersOfTheParagraph) {
    // P90 collects one bit for each side: 1 left, 2 top, 8 bottom, 64 bar, 512 box. Widths stop at
    // 75, so 100 and 999999999 both give 75, and the spacing stops at -8388608. A width of 0
    // writes no width attribute, and "\brdrnone" leaves no trace of the side.
    ExpectAttrs({
        {"\\brdrt\\brdrs\\brdrw15\\brsp40 ", "", "P90:2;P67:15;P26:40;", ""},
        {"\\brdrb\\brdrdb\\brdrw100\\brdrcf2 ", "", "P90:8;P63:4;P69:75;P75:102;", ""},
        {"\\box\\brdrth\\brdrw20\\brsp60 ", "", "P90:512;P87:2;P88:20;P91:60;", ""},
        {"\\brdrl\\brdrnone ", "", "", ""},
        {"\\brdrbar\\brdrdot\\brdrw0 ", "", "P90:64;P84:5;", ""},
        {"\\brdrl\\brdrs\\brdrw999999999\\brsp-999999999 ", "", "P90:1;P66:75;P24:-8388608;", ""},
        // Older producers: one set of words for all sides, widths and
        // spacing for all sides (version 3 spacing times 2.5).
        {"\\brdrt\\brdrdb\\brdrw10\\brsp20\\brdrcf2 ", "-lettrix4,",
         "P90:512;P87:4;P88:10;P91:20;P89:102;", ""},
        {"\\brdrt\\brdrdb\\brdrw10\\brsp20 ", "-lettrix3,", "P90:2;P61:4;P88:10;P91:50;", ""},
    });
}

// In the tree each paragraph is a pair of brackets, "s" and a number is a paragraph state, "#10" a
// line break character and "@" and a number an object by its type.
struct TTreeCase {
    const char* rtf;  // between "{\\rtf1 " and "}"
    const char* options;
    const char* tree;
};

// Paragraph ends, page breaks (state 0) and the pending work before text.
TEST(RTFParagraphEnds, ParagraphsAndPageBreaks) {
    // A last "\par" closes its paragraph without opening an empty one, but two in a row do leave
    // one between. A page break starts a paragraph with state 0 and adds no empty paragraph when
    // "\par" came just before. "\lxoignpar" swallows the next "\par", even with a "\page" in
    // between.
    const TTreeCase kCases[] = {
        {"a\\par b", "", "(0 a)(0 b)"},
        {"a\\par b\\par", "", "(0 a)(0 b)"},
        {"a\\par b\\par }", "", "(0 a)(0 b)"},
        {"a\\par\\par b\\par", "", "(0 a)(0 )(0 b)"},
        {"\\par a", "", "(0 )(0 a)"},
        {"a\\page b", "", "(0 a)(0 s0 b)"},
        {"a\\par\\page b", "", "(0 a)(0 s0 b)"},
        {"a\\page b", "-nopagebreaks,", "(0 ab)"},
        {"a\\lxoignpar\\par b", "", "(0 ab)"},
        {"a\\par\\lxoignpar\\page\\par b", "", "(0 a)(0 s0 b)"},
        {"a\\par\\lxopage b", "", "(0 a)(0 s0 b)"},
        {"a\\par\\pagebb b", "", "(0 a)(0 s0 b)"},
        {"a\\line b", "", "(0 a#10b)"},
        {"\\endash\\emdash\\bullet\\chftn", "", "(0 @7@7@7#)"},
        {"\\chdate\\chtime\\chpgn", "", "(0 @7@7@7)"},
        {"\\lxohzlinw500\\lxohzline2 x", "", "(0 @13x)"},
        {"a\\lxoparhide\\par b", "", "(0 s27 a)(0 b)"},
        {"{\\*\\lxoparname name}a\\par b", "", "(0 a)(0 b)"},
        // Right to left follows the group.
        {"{\\rtlpar a\\par}b", "", "(0 s21 a)(0 b)"},
    };
    for (const TTreeCase& c : kCases) {
        SCOPED_TRACE(std::string(c.rtf) + " " + c.options);
        TRTFDoc d;
        // Loads with flags 0, unlike ExpectAttrs, so these trees are what remains after
        // normalisation.
        ASSERT_TRUE(d.Load("{\\rtf1 " + std::string(c.rtf) + "}", std::string("RTF") + c.options));
        // The list names the states to print: 0 page break, 21 right to left, 27 hidden by
        // "\lxoparhide".
        EXPECT_EQ(formats_dump::BlockTree(d.Body(), false, {0, 21, 27}), c.tree);
    }
}

// The default size is the document's, 11 points when it has none; "\\plain"
// gives it to the characters, and after the parse the document's defaults
// take it unless "-dontfixattr," or load flag 19 leave them as they were.
TEST(RTFNormalisation, DefaultsTakeTheDefaultFontAndSize) {
    struct Case {
        const char* options;
        uint32_t flags;
        float documentSize;  // 0: none
        int32_t charSize;
        int32_t defaultSize;  // 0: none
    };
    // Sizes of the document are in points and the expected ones in hundredths, so 20 becomes 2000.
    // The characters get their size from "\plain" in all four cases; the option and the flag
    // change the defaults alone.
    const Case kCases[] = {
        {"", 0, 0, 1100, 1100},
        {"-dontfixattr,", 0, 0, 1100, 0},
        {"", kLoadNoParNormalise, 0, 1100, 0},
        {"", 0, 20, 2000, 2000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.flags));
        TRTFDoc d;
        // Removes any default size the fixture may have set, so that a documentSize of 0 really
        // means none.
        d.doc.DefaultAttributes()->DeleteAttr(AttrCode::CharFontSize);
        if (c.documentSize > 0) d.doc.DefaultAttributes()->SetFontSize(c.documentSize);
        ASSERT_TRUE(d.Load("{\\rtf1 \\plain x\\par y}", std::string("RTF") + c.options, c.flags));
        int32_t size = 0;
        d.doc.DefaultAttributes()->GetAttr(AttrCode::CharFontSize, size);
        EXPECT_EQ(size, c.defaultSize);
        EXPECT_EQ(d.CharText(d.Body()->FirstPar->WordAt(0)),
                  "P1:0;P3:" + std::to_string(c.charSize) + ";");
    }
}

TEST(RTFParagraphWords, ReadOnlyMarksTheTextBlock) {
    // The first load shows that the flag is off without the word, so the second one proves that
    // "\lxoreadonly" sets it. Body() is called again because the second load may have replaced the
    // block.
    TRTFDoc d;
    ASSERT_TRUE(d.Load("{\\rtf1 x}"));
    EXPECT_FALSE(d.Body()->Readonly);
    ASSERT_TRUE(d.Load("{\\rtf1 \\lxoreadonly x}"));
    EXPECT_TRUE(d.Body()->Readonly);
}

TEST(RTFParagraphEnds, DashObjectsCarryTheirDecimalCodes) {
    TRTFDoc d;
    ASSERT_TRUE(d.Load(
        "{\\rtf1 \\endash\\emdash\\bullet\\lxohzlinw500\\lxohzlinc3\\lxohzlino4\\lxohzline2 }"));
    TParagraph* p = d.Body()->FirstPar;
    ASSERT_EQ(p->Count(), 4);
    // The dashes carry the digits of their hexadecimal code points read as decimal: U+2013 gives
    // 2013, not 8211. The bullet carries the true decimal value of U+2022, 8226. Code that turns
    // CParam into a character must tell the two apart.
    const int32_t kCodes[] = {2013, 2014, 8226};
    for (int32_t i = 0; i < 3; ++i) {
        TLXOTextObj* obj = p->ObjectAt(i);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->Type, TLXOTextObjType::lxoobjTextObject);
        EXPECT_EQ(obj->Name, "UNICODEC");
        EXPECT_EQ(obj->CParam, kCodes[i]);
    }
    // "\lxohzline" makes the object and takes the width, colour and offset words that came before
    // it. Its own parameter is multiplied by 20 for the height, 2 giving 40; the other three
    // values are stored unchanged.
    TLXOTextObj* line = p->ObjectAt(3);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Type, TLXOTextObjType::lxoobjHorizontalLine);
    EXPECT_EQ(line->Height, 40);
    EXPECT_EQ(line->Width, 500);
    EXPECT_EQ(line->IParam, 3);
    EXPECT_EQ(line->CParam, 4);
}

}  // namespace
}  // namespace rtfprops_test
}  // namespace richtext
