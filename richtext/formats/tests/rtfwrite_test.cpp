// The RTF writer: golden RTF for small documents (written by hand), the
// escaping of text, the option words and save flags, round trips through
// the RTF reader for the native and RTF fixtures and every object write
// mode, and field groups that a missing closing object would leave open.
#include "richtext/formats/rtfwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/shape.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"
#include "tests/support/richtext_test_objects.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace rtfwrite_test {
namespace {

using testing::TEditFixture;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;

// Native() puts this line in front of its page, and the .lrx fixture files carry a first line of
// their own. A caller that takes such a file through Native() therefore cuts the file's first line
// off, while RoundTrip() hands the whole file to LoadAs() and must not cut it.
constexpr const char* kMarker = "<!Lettrix_Format V=610/>\r\n";

// The string is built from pointer and size, not as a C string, because the streams hold zero
// bytes: pictures written with \bin and UTF-16 text would end at the first one otherwise.
std::string Bytes(platform::TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Looks for the fixture beside this source file first and then below the working directory and its
// parents, so the tests run from the source tree as well as from a build folder. When __FILE__ has
// no slash, find_last_of gives npos, npos + 1 wraps to 0, and the first try becomes the bare
// relative path.
std::string FileText(const std::string& folder, const std::string& name) {
    std::string here = __FILE__;
    std::vector<std::string> tries = {here.substr(0, here.find_last_of('/') + 1) + folder + "/" +
                                      name};
    // up is empty in the first turn and gains one "../" after each, so the five tries reach from
    // the working directory to four levels above it.
    std::string up;
    for (int i = 0; i < 5; ++i, up += "../")
        tries.push_back(up + "richtext/formats/tests/" + folder + "/" + name);
    for (const std::string& path : tries) {
        // Binary mode keeps \r\n and bytes above 127 as they are in the file; the fixtures in
        // word-932 or word-1251 are not text in the platform's encoding.
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // ASSERT_* cannot be used in a function that returns a value, so the failure is recorded and
    // an empty string goes back. The caller runs on with that empty text, and further failures
    // below this message follow from it.
    ADD_FAILURE() << "file missing: " << folder << "/" << name;
    return std::string();
}

// A document of the folder's formats: native pages and RTF are read, RTF
// is written.
struct TRtfDoc : TEditFixture {
    // The image codec is set for the whole platform layer, not for this document: the fixture
    // built last supplies it, and the destructor of whichever fixture goes first clears it. Tests
    // that hold two documents at once therefore finish their reading and writing before either of
    // them leaves scope.
    TRtfDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterReaders({&TLXORTFReader::Class(), &TLETTRIXReader::Class()});
        env.RegisterWriters({&TLXORTFWriter::Class(), &TLETTRIXWriter::Class()});
        env.RegisterObjectClasses(
            {&TLXOOImage::Class(), &TLXOOShape::Class(), &testing::TTestObject::Class()});
    }
    ~TRtfDoc() { platform::SetImageCodec(nullptr); }
    // Picks the first block of kind body, since header, footer and other blocks share the
    // collection with it. A document without a body gives null, which Rtf() passes on to
    // SaveToStream() and the tests would dereference, so load a page before asking.
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == K::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Returns what the reader reports and leaves the judgement to the caller: ASSERT_TRUE where
    // the rest needs the document, EXPECT_TRUE in helpers with a return value. The stream is a
    // local, so the load has to be complete when LoadFromStream() returns.
    bool LoadAs(const std::string& bytes, const std::string& format) {
        platform::TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Writing leaves the position at the end of the data; without the rewind the reader would
        // find nothing to read.
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = format;
        return doc.LoadFromStream(params);
    }
    // A native page (without its marker line).
    void Native(const std::string& page) { ASSERT_TRUE(LoadAs(kMarker + page, "LETTRIX")); }
    // The options are glued to the format name, so "-asciimode," gives the format string
    // "RTF-asciimode,". They have to start with their own dash. The save flags travel separately,
    // which lets the tests compare a flag with the option word of the same effect.
    std::string Rtf(const std::string& options = "", uint32_t flags = 0) {
        platform::TMemoryStream s;
        EXPECT_TRUE(doc.SaveToStream(Body(), s, 0, flags, "", "RTF" + options));
        return Bytes(s);
    }
    // Lives in the fixture because the constructor hands out its address. The destructor's body
    // runs before the members are destroyed, so the platform layer lets go of the pointer while
    // the codec still exists.
    platform::TQtImageCodec codec;
};

// What the writer puts before the body of a plain document: envelope, the
// default font, the page setup of a fresh document, the header and footer
// layout words and the generator.
constexpr const char* kFonts =
    "{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Wingdings;}"
    "{\\f2\\fnil\\fcharset2 Symbol;}";
// Text for comparison by equality: a golden test appends the body group to it. The brace opened by
// "{\rtf1" stays open here, which is why the expected bodies end in "}}", one for the body and one
// for the document. afterFonts is the place of the colour table, between the font table and the
// page setup.
std::string Envelope(const std::string& fonts = kFonts, const std::string& afterFonts = "") {
    return "{\\rtf1\\ansi\\deff0\\uc1\\ansicpg1252\\deftab720{\\fonttbl" + fonts + "}" +
           afterFonts +
           "\\lxoprheadfoot1\\paperw12240\\paperh15840\\margl1880\\margr1880\\margt1440"
           "\\margb1440\\headery720\\footery720\\endnhere\\sectdefaultcl"
           "{\\*\\generator Lettrix_6.060;}";
}

// ---- Escaping ----

TEST(RtfWriterEscaping, EightAndSixteenBitTextAndTheFallbackByte) {
    struct Case {
        const char* name;
        std::u16string text;
        int32_t codePage;
        std::string escaped;
    };
    const Case cases[] = {
        {"syntax characters", u"a\\b{c}d", 1252, "a\\\\b\\{c\\}d"},
        {"control bytes", u"a\tb\x01", 1252, "a\\'09b\\'01"},
        {"Latin-1 under 1252 stays a byte", u"\u00e4", 1252, "\xe4"},
        {"Latin-1 under 1250 becomes \\u", u"\u00e4", 1250, "\\u228 \xe4"},
        {"a fallback byte that is a letter", u"\u0141", 1252, "\\u321 A"},
        {"low byte a brace", u"\u017b", 1252, "\\u379 ?"},
        {"low byte a closing brace", u"\u017d", 1252, "\\u381 ?"},
        {"low byte a backslash", u"\u015c", 1252, "\\u348 ?"},
        {"low byte a control byte", u"\u0100\u010a", 1252, "\\u256 ?\\u266 ?"},
        {"the euro sign", u"\u20ac", 1252, "\\u8364 \xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RTFEscapeWideText(c.text, c.codePage), c.escaped);
    }
    // The 8-bit variant knows no code page: it escapes the three syntax characters and control
    // bytes, the latter as two hex digits, and passes 0xE9 through unchanged.
    EXPECT_EQ(RTFEscapeText("{x}\\y\x02"), "\\{x\\}\\\\y\\'02");
    EXPECT_EQ(RTFEscapeText("plain \xe9"), "plain \xe9");
}

TEST(RtfWriterEscaping, CharactersOfTheText) {
    struct Case {
        const char* name;
        const char* page;
        std::string options;
        std::string text;
    };
    const Case cases[] = {
        {"syntax characters", "<div>a\\b{c}</div>", "", "a\\\\b\\{c\\}"},
        {"177, 188 and 189 as \\u, 228 as a hex byte", "<div>&#177;&#188;&#189;&#228;</div>", "",
         "\\u177 ?\\u188 ?\\u189 ?\\'E4"},
        {"characters above 255 unsigned", "<div>&#8364;&#65000;</div>", "", "\\u8364 ?\\u65000 ?"},
        {"-asciimode, writes every character above 127 as \\u", "<div>&#228;</div>", "-asciimode,",
         "\\u228 ?"},
        {"a tab and a line break", "<div>a&#9;b&#10;c</div>", "", "a\\tab b\\line c"},
        {"a soft hyphen", "<div>Hy<hy/>phen</div>", "", "Hy\\-phen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native(c.page);
        const std::string rtf = fx.Rtf(c.options);
        // A control word ends at the first character that cannot belong to it. Text such as "a"
        // needs a blank after \fs22, and the reader swallows that blank; text that starts with a
        // backslash ends the word by itself, so no blank is written. The expectation has to follow
        // the same rule, and the closing \par pins the end of the run.
        const std::string run = c.text[0] == '\\' ? c.text : " " + c.text;
        EXPECT_NE(rtf.find("\\fs22" + run + "\\par"), std::string::npos) << rtf;
    }
}

TEST(RtfWriterEscaping, CodePage1250WritesItsOwnBytesAndUnicodeForTheRest) {
    TRtfDoc fx;
    fx.Native("<div>&#345;&#228;&#1046;</div>");
    const std::string rtf = fx.Rtf("-codepage1250");
    EXPECT_NE(rtf.find("\\ansicpg1250"), std::string::npos);
    EXPECT_NE(rtf.find("\\fs22\\'F8\\'E4\\u1046 ?\\par"), std::string::npos) << rtf;
}

// ---- Golden RTF of small documents ----

TEST(RtfWriterGolden, AParagraphAndTheEnvelope) {
    TRtfDoc fx;
    fx.Native("<div>Hello</div>");
    // Equality on the full text, so a new word anywhere in the envelope fails here first. The
    // first \plain belongs to the start of the body, the second to the run; words of the paragraph
    // go between the two, as the tests with indents show. \fs22 counts half points and means 11
    // points.
    EXPECT_EQ(fx.Rtf(), Envelope() + "{\\pard\\plain\\plain\\f0\\fs22 Hello\\par\r\n}}");
}

// ---- Round trips ----

// What the reader does not take back of what the writer writes, with the
// reason; the round trips compare both documents without it.
struct TLostAttr {
    uint8_t Code;
    const char* Reason;
};
// An attribute listed here is deleted from both documents before they are compared, so a loss of
// it can no longer show in the dump. Number style and level are covered separately by Numbering(),
// which has to run while they are still there. Add an entry only for something the RTF form cannot
// carry.
const TLostAttr kLostAttrs[] = {
    {AttrCode::ParID, "paragraph ids are the native format's; the RTF reader numbers anew"},
    {AttrCode::NumberStyle, "numbering style ids are the document's own; compared by kind"},
    {AttrCode::NumberLevel, "the reader sets level 1 for simple lists; compared by kind"},
};
// Attributes the reader derives when the document did not set them: the
// widths the writer must give every table and cell (the cell's measured or
// default width, 100 % for a table), and the explicit values of paragraph
// properties that equal what the paragraph inherits.
const uint8_t kDerivedAttrs[] = {AttrCode::ColWidth, AttrCode::BoxWidthPercent, AttrCode::BoxWidth,
                                 AttrCode::VertAlignment, AttrCode::ShadingValue};
// These are deleted only where the paragraph's own value equals the one it would inherit. The
// writer states such values explicitly, for example \li0, and the reader then stores them on the
// paragraph although the look is the same. A value that differs from the inherited one stays and
// is compared.
const uint8_t kRedundantAttrs[] = {
    AttrCode::IndentLeft, AttrCode::IndentFirst, AttrCode::IndentRight,  AttrCode::SpaceBefore,
    AttrCode::SpaceAfter, AttrCode::Alignment,   AttrCode::VertAlignment};
// The element kinds of the native format (named, list item, code, tag,
// comment paragraphs) have no RTF form: they read back as plain paragraphs.
constexpr uint8_t kLastElementKind = 5;

// The border words are written per side: an all-sides code becomes the
// codes of the sides the flags enable.
void SplitBorders(TParagraph* p) {
    // The four sides stand in the order left, top, right, bottom, which is also the order of bits
    // 0 to 3 in the border flags. The loop below relies on that: the index into Sides is the bit
    // number.
    static const struct {
        uint8_t All, Sides[4];
    } kCodes[] = {
        {AttrCode::BorderType,
         {AttrCode::BorderTypeL, AttrCode::BorderTypeT, AttrCode::BorderTypeR,
          AttrCode::BorderTypeB}},
        {AttrCode::BorderWidth,
         {AttrCode::BorderWidthL, AttrCode::BorderWidthT, AttrCode::BorderWidthR,
          AttrCode::BorderWidthB}},
        {AttrCode::BorderColor,
         {AttrCode::BorderColorL, AttrCode::BorderColorT, AttrCode::BorderColorR,
          AttrCode::BorderColorB}},
    };
    // With no flags set the value is 0: the all-sides codes are then still deleted but spread to
    // no side.
    const int32_t flags = p->GetAttr(AttrCode::BorderFlags, 0);
    for (const auto& c : kCodes) {
        int32_t all = 0;
        if (!p->FindAttr(c.All, all)) continue;
        p->DeleteAttr(c.All);
        for (int32_t side = 0; side < 4; ++side) {
            int32_t v = 0;
            // A side that already has its own value keeps it; the all-sides value fills the gaps.
            // With flags 5, which is bits 0 and 2, and an all-sides width of 20, the left and
            // right widths become 20, and top and bottom get none.
            if ((flags & (1 << side)) && !p->FindAttr(c.Sides[side], v))
                p->SetAttr(c.Sides[side], all);
        }
    }
}

// Tables that follow each other become one (the reader starts a new table
// at the second row of a table whose width is not given in twips).
void JoinTables(TParagraph* first) {
    for (TParagraph* p = first; p; p = p->Next()) {
        JoinTables(p->FirstChild());
        // The condition is asked again after each merge, because p then has a new successor: three
        // tables in a row end as one. A table that starts a section or a page stays separate, as
        // the break between them is a visible property, and a table without rows is not merged.
        while (p->ParType() == kParTypeTable && p->Next() &&
               p->Next()->ParType() == kParTypeTable && p->Next()->HasChildren() &&
               !p->Next()->HasState(kParSectionStart) && !p->Next()->HasState(kParPageBreak)) {
            // The successor is held in a variable while its rows are moved one by one from the
            // front to the end of p, which keeps their order. Unlinking empties it, the inner loop
            // ends when no first child is left, and only then is the empty shell deleted.
            TParagraph* next = p->Next();
            while (TParagraph* row = next->FirstChild()) p->AppendChild(row->Unlink());
            next->DeletePar();
        }
    }
}

// RTF has no paragraphs inside paragraphs other than cells: the children
// of any other paragraph follow it.
void FlattenChildren(TParagraph* first) {
    // Children are taken from the back and linked directly behind p. With children A and B, B
    // comes first and gives p, B; then A gives p, A, B, so the reading order is kept. The loop
    // reaches them next as ordinary siblings and flattens their own children in turn.
    for (TParagraph* p = first; p; p = p->Next()) {
        // Tables, rows, cells and report groups keep their children. A cell is recognised by its
        // state and not by its paragraph type, so a test on types alone would empty the cells.
        const bool container = p->ParType() == kParTypeTable || p->ParType() == kParTypeRow ||
                               p->HasState(kParCell) || p->ParType() == kParTypeReportGroup;
        if (!container)
            while (TParagraph* child = p->LastChild()) p->LinkNext(child->Unlink());
        FlattenChildren(p->FirstChild());
    }
}

// A document as both sides of a round trip carry it.
void Normalise(TLXORTFDataCollection& doc) {
    // Changes the document in place, so it must not be written again for a comparison afterwards.
    // The structure is settled before the attributes: flattening gives a paragraph another parent,
    // and what counts as inherited in the second loop depends on that parent.
    for (int32_t i = 0; i < doc.Count(); ++i) {
        JoinTables(doc.Blocks(i)->FirstPar);
        FlattenChildren(doc.Blocks(i)->FirstPar);
    }
    for (int32_t i = 0; i < doc.Count(); ++i)
        for (TParagraph* p = doc.Blocks(i)->FirstPar; p; p = p->NextPar()) {
            for (const TLostAttr& lost : kLostAttrs) p->DeleteAttr(lost.Code);
            if (p->ParType() >= 1 && p->ParType() <= kLastElementKind) p->SetParType(kParTypeDiv);
            // Header rows are marked on the row; a cell's own mark is the
            // native format's.
            if (p->HasState(kParCell)) p->State().Exclude(kParHeaderRow);
            SplitBorders(p);
            // Each value is taken out first, then the paragraph is asked what it has without it,
            // and the value is put back only if the two differ. A SpaceAfter of 120 under a style
            // with 120 disappears, a 0 under the same style stays. Where nothing is inherited the
            // comparison is with 0, so an explicit indent of 0 disappears as well.
            for (uint8_t code : kRedundantAttrs) {
                int32_t own = 0;
                if (!p->FindAttr(code, own)) continue;
                p->DeleteAttr(code);
                int32_t inherited = 0;
                p->FindAttrInherited(code, inherited);
                if (inherited != own) p->SetAttr(code, own);
            }
        }
}

// The colour of the first colour-table entry of written RTF (none: -1).
platform::TColor FirstTableColor(const std::string& rtf) {
    // Builds the colour with red in the lowest byte: red 0, green 128, blue 0 gives 128 * 256 =
    // 32768. The pattern wants the first entry directly behind \colortbl, which matches the
    // writer, as its table has no empty entry at the front.
    static const std::regex kFirst(R"(\\colortbl\\red(\d+)\\green(\d+)\\blue(\d+);)");
    std::smatch m;
    if (!std::regex_search(rtf, m, kFirst)) return -1;
    return std::stoi(m[1]) + std::stoi(m[2]) * 256 + std::stoi(m[3]) * 65536;
}

// Drops from Back the derived attributes that First's paragraph at the same
// place does not have; both trees have the same shape when they are equal.
// A pattern colour of colour-table number 0 reads back as black (the reader
// takes pattern colour 0 for black): it is compared as the colour it was.
void DropDerived(TParagraph* first, TParagraph* back, platform::TColor firstColor) {
    // Walks both trees in step and stops at the shorter list. A difference in the number of
    // paragraphs is not reported here but remains for the dump comparison that follows. An
    // attribute present in First is left alone in Back even if the values differ, so a wrong width
    // is still found.
    for (; first && back; first = first->Next(), back = back->Next()) {
        for (uint8_t code : kDerivedAttrs) {
            int32_t v = 0;
            if (!first->FindAttr(code, v)) back->DeleteAttr(code);
        }
        // The reader takes the width of a nested table from its cells only.
        int32_t width = 0;
        // Here it is First that loses the attribute: the test for Cell() limits it to tables
        // inside a cell, and it applies only when Back came without a width. If Back has one, both
        // are kept and compared.
        if (first->ParType() == kParTypeTable && first->Cell() &&
            !back->FindAttr(AttrCode::BoxWidth, width))
            first->DeleteAttr(AttrCode::BoxWidth);
        // Four things must hold before Back is corrected: both sides have the attribute, Back
        // holds number 15, and the colour in First is the first one of the written table. The
        // replacement is looked up in Back's own palette, since colour numbers belong to one
        // document. Other colour differences stay and fail the dump comparison.
        for (uint8_t code : {AttrCode::BGColor, AttrCode::FGColor}) {
            int32_t a = 0, b = 0;
            if (first->FindAttr(code, a) && back->FindAttr(code, b) && b == 15 &&
                first->GetAttrColor(code) == firstColor)
                back->SetAttr(code, back->Props()->GetColorNr(firstColor));
        }
        DropDerived(first->FirstChild(), back->FirstChild(), firstColor);
    }
}

// The numbering of every numbered paragraph: its position and the kind of
// number (continuations marked).
std::string Numbering(TLXORTFDataCollection& doc) {
    // Answers entries such as "4:1 " for the fifth paragraph with kind 1, or "5:1c " for a
    // continuation without a number. The index runs on through all blocks and also counts
    // paragraphs without numbering, because it is advanced in the loop header that the continue
    // passes through. A list moved by one paragraph therefore shows as a difference.
    std::string out;
    TLXORTFNumberStyleCollection* numbers = doc.DocumentProps()->NumberStyles();
    int32_t index = 0;
    for (int32_t i = 0; i < doc.Count(); ++i)
        for (TParagraph* p = doc.Blocks(i)->FirstPar; p; p = p->NextPar(), ++index) {
            int32_t level = 0;
            bool noNumber = false;
            TLXORTFNumberingStyle* style =
                numbers ? numbers->NumberStyleOf(p, level, noNumber) : nullptr;
            if (!style) continue;
            // A style without a number kind is written as a bullet list.
            const int32_t kind = std::max(static_cast<int32_t>(style->Style()) & 0x7F, 1);
            out += std::to_string(index) + ":" + std::to_string(kind) + (noNumber ? "c" : "") + " ";
        }
    return out;
}

// The attribute lists of a dump in sorted order: the reader sets them in
// the order of the words, not of the document.
std::string SortAttrs(const std::string& dump) {
    // Expects lists between " [" and "] " with entries ended by a semicolon: " [b=2;a=1;] "
    // becomes " [a=1;b=2;] ". The order is that of strings, which is enough because both dumps are
    // sorted alike. A list without its closing mark ends the loop, and the rest is appended
    // unchanged.
    std::string out;
    size_t at = 0;
    while (at < dump.size()) {
        const size_t open = dump.find(" [", at);
        if (open == std::string::npos) break;
        const size_t close = dump.find("] ", open);
        if (close == std::string::npos) break;
        std::vector<std::string> items;
        std::stringstream list(dump.substr(open + 2, close - open - 2));
        for (std::string item; std::getline(list, item, ';');)
            if (!item.empty()) items.push_back(item);
        std::sort(items.begin(), items.end());
        out += dump.substr(at, open + 2 - at);
        for (const std::string& item : items) out += item + ";";
        // Continues at the closing bracket and not behind it. The blank after that bracket can be
        // the first character of the next " [", and skipping it would leave the following list
        // unsorted.
        at = close;
    }
    return out + dump.substr(at);
}

// The blocks of a document as "kind/range[name]:" + compact dump, bodies
// first.
std::string DocumentDump(TLXORTFDataCollection& doc) {
    // Two passes, bodies and then the other blocks, because a document that was read can hold its
    // blocks in another order than one built by hand. Within a pass the order of the collection
    // counts. Kind, range and name are printed before the tree, so a block that came back under
    // another range is seen as such.
    std::string out;
    for (bool bodies : {true, false})
        for (int32_t i = 0; i < doc.Count(); ++i) {
            TLXORTFDataBlock* b = doc.Blocks(i);
            if (b->Kind() == K::lxoIsDeleted || b->Kind() == K::lxoIsLoadedBody) continue;
            if ((b->Kind() == K::lxoIsBody) != bodies) continue;
            out += std::to_string(static_cast<int>(b->Kind())) + "/" +
                   std::to_string(static_cast<int>(b->Range)) + "[" + b->Name + "]:" +
                   SortAttrs(formats_dump::BlockTree(b, true, {0, 1, 10, 12, 13, 14, 16, 17})) +
                   "\n";
        }
    return out;
}

// The page setup of the document and of every section.
std::string PageDump(TLXORTFDataCollection& doc) {
    // A fresh document gives "12240x15840 m1880,1880,1440,1440", the same numbers as in
    // Envelope(). Further sections follow after a bar.
    auto one = [](TLXORTFSectionProps* s) {
        return std::to_string(s->PageWidth()) + "x" + std::to_string(s->PageHeight()) +
               (s->Landscape() ? " landscape" : "") + " m" + std::to_string(s->LeftMargin()) + "," +
               std::to_string(s->RightMargin()) + "," + std::to_string(s->TopMargin()) + "," +
               std::to_string(s->BottomMargin());
    };
    std::string out = one(doc.Header());
    // Several paragraphs can carry the same section id; the set lets each id through once, at its
    // first paragraph. The id itself is not printed, so the reader may number the sections
    // differently, but their order and measures must agree.
    std::set<uint32_t> seen;
    for (int32_t i = 0; i < doc.Count(); ++i)
        for (TParagraph* p = doc.Blocks(i)->FirstPar; p; p = p->NextPar())
            if (p->HasState(kParSectionStart) && seen.insert(p->SectionID).second)
                if (TLXORTFSectionProps* s = doc.GetSectionProps(
                        static_cast<int32_t>(static_cast<uint32_t>(p->SectionID))))
                    out += " | " + one(s);
    return out;
}

// Takes two loaded documents apart for comparison and leaves both altered, so it has to be the
// last use of their text. The page setup is not part of it: RoundTrip() and some tests compare
// PageDump() themselves.
void CompareRoundTrip(TLXORTFDataCollection& first, TLXORTFDataCollection& back,
                      const std::string& rtf) {
    // Has to come before Normalise(), which deletes the number style and level that the list is
    // derived from and moves paragraphs to other places.
    EXPECT_EQ(Numbering(back), Numbering(first)) << rtf;
    Normalise(first);
    Normalise(back);
    // Blocks are paired by kind, range and name and not by index, for the same reason as in
    // DocumentDump(). A block without a partner is left as it is and makes the dumps differ.
    for (int32_t i = 0; i < first.Count(); ++i)
        for (int32_t j = 0; j < back.Count(); ++j) {
            TLXORTFDataBlock* a = first.Blocks(i);
            TLXORTFDataBlock* b = back.Blocks(j);
            if (a->Kind() == b->Kind() && a->Range == b->Range && a->Name == b->Name &&
                a->Kind() != K::lxoIsLoadedBody)
                DropDerived(a->FirstPar, b->FirstPar, FirstTableColor(rtf));
        }
    EXPECT_EQ(DocumentDump(back), DocumentDump(first)) << rtf;
}

// Reads Bytes in Format, writes RTF, reads that back: both documents equal
// by their dumps. Answers the RTF.
std::string RoundTrip(
    const std::string& bytes, const std::string& format, const std::string& options = "",
    uint32_t flags = 0,
    TLXOObjectWriteRTFModeGlobal mode = TLXOObjectWriteRTFModeGlobal::lxoWriteRTF) {
    // The object mode is a property of the document and not a save option, so it is set between
    // loading and writing. The written text goes back to the caller for checks of its own and is
    // attached to the failure messages, since the dumps alone do not show which word went wrong.
    TRtfDoc first;
    EXPECT_TRUE(first.LoadAs(bytes, format));
    first.doc.WriteObjectMode = mode;
    const std::string rtf = first.Rtf(options, flags);
    TRtfDoc second;
    EXPECT_TRUE(second.LoadAs(rtf, "RTF"));
    CompareRoundTrip(first.doc, second.doc, rtf);
    EXPECT_EQ(PageDump(second.doc), PageDump(first.doc)) << rtf;
    return rtf;
}

// The files go in whole, with their own first line, straight to LoadAs().
TEST(RtfWriterRoundTrip, NativeFixturesReadBackAsTheyWere) {
    for (const char* name : {"empty", "fixture", "help-page"}) {
        SCOPED_TRACE(name);
        RoundTrip(FileText("golden", std::string(name) + ".lrx"), "LETTRIX");
    }
}

// Compares what the reader understood before and after a writing, not the RTF text: the fixtures
// come in other dialects and will not match byte for byte. A word the reader ignores in the
// fixture is lost without notice here, and checks for such words belong in the golden tests.
TEST(RtfWriterRoundTrip, RtfFixturesReadBackAsTheyWere) {
    for (const char* name :
         {"fields", "fonts-colours", "letter", "libreoffice-unicode", "pictures", "sections",
          "styles-lists", "tables", "word-1250", "word-1251", "word-932", "wordpad-1252"}) {
        SCOPED_TRACE(name);
        RoundTrip(FileText("rtf", std::string(name) + ".rtf"), "RTF");
    }
}

// The body's notes and links in order (the opening object of a pair):
// type, source and CParam each.
std::string ObjectsOf(TRtfDoc& d) {
    // Gives "type:source:number;" for each object, for example "2:top:1108;" for a link to a place
    // in the document. A pair is counted once, as its closing half is skipped, and other object
    // types are left out, so the strings in the tests stay short.
    std::string out;
    for (TParagraph* p = d.Body()->FirstPar; p; p = p->NextPar())
        for (int32_t i = 0; i < p->Count(); ++i)
            if (const TLXOTextObj* o = p->ObjectAt(i);
                o && !o->HasMode(TLXOTextObjMode::lxomClosing) &&
                (o->Type == TLXOTextObjType::lxoobjHyperlink ||
                 o->Type == TLXOTextObjType::lxoobjFootnote))
                out += std::to_string(static_cast<int32_t>(o->Type)) + ":" + o->GetSource() + ":" +
                       std::to_string(o->CParam) + ";";
    return out;
}

// Written in each format and read back, a note of two paragraphs keeps
// both.
TEST(RtfWriterRoundTrip, NotesOfTwoParagraphsKeepBoth) {
    // The reader turns the \chftn inside the note into "#" and the paragraph end into \r\n, so the
    // note is held as "# one\r\ntwo" in the source of one object. The writer has to turn that line
    // break back into a paragraph end for the second pass to give the same string.
    const std::string rtf =
        "{\\rtf1 a{\\super \\chftn{\\footnote \\pard\\plain{\\super \\chftn } one\\par "
        "two}}b\\par}";
    const std::string expected = "11:# one\r\ntwo:0;";
    for (const char* format : {"RTF", "LETTRIX"}) {
        SCOPED_TRACE(format);
        TRtfDoc first;
        ASSERT_TRUE(first.LoadAs(rtf, "RTF"));
        // Checked before writing, so that a failure further down is due to the writer or the
        // second reading and not to the first.
        ASSERT_EQ(ObjectsOf(first), expected);
        platform::TMemoryStream s;
        ASSERT_TRUE(first.doc.SaveToStream(first.Body(), s, 0, 0, "", format));
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(Bytes(s), format));
        EXPECT_EQ(ObjectsOf(back), expected) << Bytes(s);
    }
}

// Links to a place in the document, with and without an empty address
// before the switch, read back from RTF and the native format as they
// were; HTML has them as fragments of the page.
TEST(RtfWriterRoundTrip, LocalLinksKeepTheirPlace) {
    // In the RTF the switch stands as two backslashes and an l, because the instruction's own
    // backslash is escaped; the literal doubles them again. Both spellings must end in the same
    // object with source "top" and number 1108, whether or not an empty address comes first.
    for (const char* instruction : {"HYPERLINK \"\" \\\\l \"top\"", "HYPERLINK \\\\l \"top\""}) {
        SCOPED_TRACE(instruction);
        const std::string rtf = std::string("{\\rtf1 {\\field{\\*\\fldinst ") + instruction +
                                "}{\\fldrslt back}}\\par}";
        for (const auto& [format, expected] : std::vector<std::pair<std::string, std::string>>{
                 {"RTF", "2:top:1108;"}, {"LETTRIX", "2:top:1108;"}, {"HTML", "2:#top:0;"}}) {
            SCOPED_TRACE(format);
            TRtfDoc first;
            // The HTML formats are added for this test alone, the fixture registers just RTF and
            // the native format. In HTML the place becomes part of the address, so the link reads
            // back as "#top" with number 0 and not as the original pair of values.
            first.env.RegisterReaders({&TLXOHTMLReader::Class()});
            first.env.RegisterWriters({&TLXOHTMLWriter::Class()});
            ASSERT_TRUE(first.LoadAs(rtf, "RTF"));
            ASSERT_EQ(ObjectsOf(first), "2:top:1108;");
            platform::TMemoryStream s;
            ASSERT_TRUE(first.doc.SaveToStream(first.Body(), s, 0, 0, "", format));
            const std::string bytes = Bytes(s);
            if (format == "HTML") {
                EXPECT_NE(bytes.find("<a href=\"#top\""), std::string::npos);
            }
            TRtfDoc back;
            back.env.RegisterReaders({&TLXOHTMLReader::Class()});
            ASSERT_TRUE(back.LoadAs(bytes, format));
            EXPECT_EQ(ObjectsOf(back), expected) << bytes;
        }
    }
}

// ---- Pictures ----

TLXOTextObj* AddPicture(TRtfDoc& fx, const std::string& extension, const std::string& data,
                        TParagraph* p = nullptr) {
    // Builds the picture first and then the text object that carries it. With no paragraph given,
    // a new one with the text "x" is appended to the body, and the picture goes in front of that
    // letter. The text object is returned so that a test can set name or source before writing.
    auto image = std::make_unique<TLXOOImage>(&fx.doc);
    image->FileExtension = extension;
    platform::TMemoryStream s;
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    s.SetPosition(0);
    image->LoadFromStream(&s);
    fx.doc.SuspendParUndo();
    if (!p) {
        p = fx.Body()->AppendParagraph(nullptr);
        p->SetText(u"x", 0);
    }
    fx.doc.ResumeParUndo();
    TLXOTextObj* t = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    // The smart pointer gives up the picture here, so from this line on the text object is
    // responsible for it. Nothing that can leave the function may be put between release() and the
    // call.
    t->SetObject(image.release());
    // Twips: one inch by half an inch. The size is set regardless of the pixels in the file, so a
    // reader that derived it from the image would be caught by the checks for 1440 and 720.
    t->Width = 1440;
    t->Height = 720;
    return t;
}

std::string Png() {
    return testing::PatternFile(platform::TImageFileKind::ifPNG, 8, 6);
}

// The groups a picture gives in each object write mode of the document,
// and the picture read back from each.
TEST(RtfWriterPictures, EachObjectWriteModeWritesItsGroupsAndReadsBack) {
    using G = TLXOObjectWriteRTFModeGlobal;
    // engineGroup stands for the writer's own "{\*\lettrix" group, standard for the "\pngblip"
    // that other programs read, and binary for raw data behind "\bin". The three are searched
    // independently, so a row also fails when a group appears that its mode must leave out.
    struct Case {
        const char* name;
        G mode;
        uint32_t flags;
        std::string options;
        bool engineGroup, standard, binary;
    };
    // Binary data needs three consents: the save flag BinaryPictures, a mode that is not one of
    // the NoBinary ones, and no "-nobinary," among the options. The rows with the flag set and no
    // \bin expected each withdraw one of the other two.
    const Case cases[] = {
        {"standard", G::lxoWriteStandard, 0, "", true, false, false},
        {"RTF", G::lxoWriteRTF, 0, "", false, true, false},
        {"standard and RTF", G::lxoWriteStandardAndRTF, 0, "", true, true, false},
        {"no images", G::lxoWriteNoImages, 0, "", false, false, false},
        {"standard without binary", G::lxoWriteStandardNoBinary, RTFSave::BinaryPictures, "", true,
         false, false},
        {"RTF without binary", G::lxoWriteRTFNoBinary, RTFSave::BinaryPictures, "", false, true,
         false},
        {"RTF with binary", G::lxoWriteRTF, RTFSave::BinaryPictures, "", false, true, true},
        {"RTF with -nobinary,", G::lxoWriteRTF, RTFSave::BinaryPictures, "-nobinary,", false, true,
         false},
        {"standard and RTF with binary", G::lxoWriteStandardAndRTF, RTFSave::BinaryPictures, "",
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native("<div>a</div>");
        TLXOTextObj* t = AddPicture(fx, "PNG", Png());
        // The braces must come out escaped inside \lxopicname; written raw they would close the
        // group early and spill the rest of the picture into the text.
        t->Name = "logo{1}";
        fx.doc.WriteObjectMode = c.mode;
        const std::string rtf = fx.Rtf(c.options, c.flags);
        EXPECT_EQ(rtf.find("{\\*\\lettrix") != std::string::npos, c.engineGroup) << rtf;
        EXPECT_EQ(rtf.find("\\pngblip") != std::string::npos, c.standard) << rtf;
        EXPECT_EQ(rtf.find("\\bin") != std::string::npos, c.binary) << rtf;
        if (c.engineGroup || c.standard) {
            EXPECT_NE(rtf.find("{\\*\\lxopicname{logo\\{1\\}}}"), std::string::npos) << rtf;
        }
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        int32_t pictures = 0;
        // Counts a picture only if the object has its data again. An empty placeholder of type
        // image would otherwise pass as a picture read back.
        for (TParagraph* p = back.Body()->FirstPar; p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* o = p->ObjectAt(i);
                    o && o->Type == TLXOTextObjType::lxoobjImage && o->GetObject()) {
                    ++pictures;
                    // The reader takes a picture's name from the engine's
                    // group only: a "\pict" group starts without one.
                    if (c.engineGroup) {
                        EXPECT_EQ(o->Name, "logo{1}");
                    }
                    EXPECT_EQ(o->GetWidth(), 1440);
                    EXPECT_EQ(o->GetHeight(), 720);
                }
        // One, also in the mode that writes both groups: the reader must take the two as
        // alternatives of the same picture, or the document would gain a copy at each saving. The
        // mode without images leaves none.
        EXPECT_EQ(pictures, c.engineGroup || c.standard ? 1 : 0);
    }
}

// A picture with a source is written as a link field; a brace in its name
// is escaped like every other outside text, so the groups stay whole.
TEST(RtfWriterPictures, ALinkedPictureNameWithBracesKeepsTheGroups) {
    TRtfDoc fx;
    fx.Native("<div>a</div>");
    TLXOTextObj* t = AddPicture(fx, "PNG", Png());
    // The source is escaped at two levels. Inside the field instruction a backslash is doubled
    // once for the field and once more for RTF, which makes four; \lxopicsource holds plain text
    // and has two. Braces mean nothing to the field and are escaped once in both places.
    t->Source = "pics\\a{1}.png";
    const std::string rtf = fx.Rtf();
    EXPECT_NE(rtf.find("{\\field{\\*\\fldinst{INCLUDEPICTURE \"pics\\\\\\\\a\\{1\\}.png\" "
                       "MERGEFORMAT \\\\d \\\\w1440 \\\\h720}}}"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("{\\*\\lxopicsource{pics\\\\a\\{1\\}.png}}"), std::string::npos) << rtf;
    TRtfDoc back;
    ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
    // Compared without Normalise(), since a paragraph with a picture uses nothing that RTF
    // changes. The linked picture must come back with the same source as well.
    EXPECT_EQ(formats_dump::BlockTree(back.Body()), formats_dump::BlockTree(fx.Body()));
}

// The native fixture with a picture added, round-tripped in every object
// write mode that writes pictures (with binary data allowed).
TEST(RtfWriterRoundTrip, EachObjectWriteModeReadsBack) {
    using G = TLXOObjectWriteRTFModeGlobal;
    // The mode without images is not in the list, because the document would come back without its
    // picture and the dumps could not agree.
    for (G mode : {G::lxoWriteStandard, G::lxoWriteRTF, G::lxoWriteStandardAndRTF,
                   G::lxoWriteStandardNoBinary, G::lxoWriteRTFNoBinary}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TRtfDoc first;
        const std::string page = FileText("golden", "fixture.lrx");
        // Drops the file's first line, because Native() adds its own. If the text had no line
        // break, npos + 1 is 0 and the page would be used whole.
        first.Native(page.substr(page.find('\n') + 1));
        AddPicture(first, "PNG", Png());
        first.doc.WriteObjectMode = mode;
        const std::string rtf = first.Rtf("", RTFSave::BinaryPictures);
        TRtfDoc second;
        ASSERT_TRUE(second.LoadAs(rtf, "RTF"));
        CompareRoundTrip(first.doc, second.doc, rtf);
    }
}

// ---- A help page as a person writes one ----

// A help page with a heading, a numbered list, a table with merged cells,
// a hyperlink, a picture, a header and a footer, saved as RTF. With
// HM_RTF_SAMPLE_DIR set the file stays there as help-page.rtf, to be opened
// by LibreOffice and turned into pages to look at.
TEST(RtfWriterHelpPage, SavedWithPictureHeaderAndFooterAndReadBack) {
    // One document with many features at once, to find errors that come from their combination,
    // such as a list directly before a table. The page comes from the fixture; picture, header and
    // footer are added in code.
    TRtfDoc fx;
    const std::string page = FileText("golden", "help-page.lrx");
    ASSERT_FALSE(page.empty());
    fx.Native(page.substr(page.find('\n') + 1));
    AddPicture(fx, "PNG", testing::PatternFile(platform::TImageFileKind::ifPNG, 64, 48));
    for (K kind : {K::lxoIsHeader, K::lxoIsFooter}) {
        TLXORTFDataBlock* b = fx.doc.AddBlock(kind, R::lxoraOnAllPages, "");
        TParagraph* p = b->AppendParagraph(nullptr);
        fx.doc.SuspendParUndo();
        p->SetText(kind == K::lxoIsHeader ? u"Help header" : u"Page footer", 0);
        fx.doc.ResumeParUndo();
    }
    const std::string rtf = fx.Rtf("", 48);
    // Written before the checks, so the file is there to look at even when one of them fails. An
    // unset or empty variable writes nothing, which is the normal run.
    if (const char* keep = std::getenv("HM_RTF_SAMPLE_DIR"); keep && *keep) {
        std::ofstream out(std::string(keep) + "/help-page.rtf", std::ios::binary);
        out << rtf;
    }
    // Searched directly in the text, as a round trip through the project's own reader cannot show
    // that the words are the ones other programs know: \clmgf for the first of the merged cells,
    // \listtext for the number as readable text, \pngblip for the picture.
    EXPECT_NE(rtf.find("{\\header{"), std::string::npos);
    EXPECT_NE(rtf.find("{\\footer{"), std::string::npos);
    EXPECT_NE(rtf.find("HYPERLINK"), std::string::npos);
    EXPECT_NE(rtf.find("\\clmgf"), std::string::npos);
    EXPECT_NE(rtf.find("{\\listtext"), std::string::npos);
    EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);
    TRtfDoc back;
    ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
    CompareRoundTrip(fx.doc, back.doc, rtf);
}

// The body group of written RTF: what stands after the envelope's groups,
// from the "{" of the body to the end.
std::string BodyOf(const std::string& rtf) {
    // The generator is the last group of the plain envelope, so the search goes on behind its
    // closing brace. When style sheet, information or headers follow the generator, they stand in
    // front of the text in the result, and the expected strings start with them. Without a
    // generator the first brace counts, and a text without braces is returned whole.
    const size_t generator = rtf.find("{\\*\\generator");
    const size_t body =
        rtf.find('{', generator == std::string::npos ? 0 : rtf.find('}', generator));
    return body == std::string::npos ? rtf : rtf.substr(body);
}

// The colour table has no empty entry in front, so the first colour used is number 0 and not 1,
// and red is written as \cf0. Of the font name only the part before the dollar sign reaches the
// font table. The used font takes number 1 and moves Wingdings and Symbol to 2 and 3.
TEST(RtfWriterGolden, TheFirstColourIsNumberZeroAndAFontWithADollarSign) {
    TRtfDoc fx;
    fx.Native(
        "<div><cs nr=1 lxosty=[[CharColor:clRed;]]/><c nr=1/>R</div>"
        "<div><cs nr=2 lxosty=[[CharFont:'Tahoma $ Bold';CharColor:clBlue;]]/><c nr=2/>B"
        "</div>");
    EXPECT_EQ(fx.Rtf(),
              Envelope("{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Tahoma;}"
                       "{\\f2\\fnil\\fcharset2 Wingdings;}{\\f3\\fnil\\fcharset2 Symbol;}",
                       "{\\colortbl\\red255\\green0\\blue0;\\red0\\green0\\blue255;}") +
                  "{\\pard\\plain\\plain\\f0\\fs22\\cf0 R\\par\r\n"
                  "\\plain\\f1\\fs22\\cf1 B\\par\r\n}}");
}

TEST(RtfWriterGolden, PageSetupAndPageFrame) {
    struct Case {
        const char* name;
        uint8_t frame;
        std::string words;
    };
    // Bit 0 turns the frame on: 0x7E has the other six low bits set and still writes nothing. In
    // the last row the words come out in a fixed order, each side followed by its width and
    // distance, and \pgbrdropt32 closes the list.
    const Case cases[] = {
        {"no frame", 0, ""},
        {"frame bits without bit 0", 0x7E, ""},
        {"head, foot, top and right", 0x1 | 0x2 | 0x4 | 0x8 | 0x40,
         "\\pgbrdrhead\\pgbrdrfoot\\pgbrdrt\\brdrw10\\brsp480\\pgbrdrr\\brdrw10\\brsp480"
         "\\pgbrdropt32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native("<div>x</div>");
        TTextHeader* page = fx.doc.Header();
        page->SetLandscape(true);
        page->SetPageWidth(15840);
        page->SetPageHeight(12240);
        page->SetMarginMirror(true);
        page->PageFrame = c.frame;
        const std::string rtf = fx.Rtf();
        // The searched text reaches from the font table to the generator without a gap, so nothing
        // else may be written in between. \landscape and \margmirror come before the paper size.
        // The test sets width and height swapped by itself and finds them unchanged, so the writer
        // does not swap them for landscape.
        EXPECT_NE(rtf.find("{\\fonttbl" + std::string(kFonts) +
                           "}\\landscape\\margmirror\\lxoprheadfoot1\\paperw15840\\paperh12240"
                           "\\margl1880\\margr1880\\margt1440\\margb1440\\headery720\\footery720" +
                           c.words + "\\endnhere\\sectdefaultcl{\\*\\generator"),
                  std::string::npos)
            << rtf;
    }
}

// Header and footer groups: the layout words, block names (an unnamed block
// after a named one clears the name), ranges without a standard
// destination, and read-only blocks; and the standard-only mode.
TEST(RtfWriterGolden, HeaderAndFooterGroupsAndTheirLayoutWords) {
    // Builds the same three blocks for both halves of the test, in this order, which the expected
    // text follows. The name with braces checks the escaping, the last-page footer a range that
    // has no RTF word of its own, and the flag set afterwards goes to the block added last.
    auto make = [](TRtfDoc& fx) {
        fx.Native("<div>x</div>");
        struct Block {
            K kind;
            R range;
            const char* name;
            const char16_t* text;
        };
        const Block blocks[] = {{K::lxoIsHeader, R::lxoraOnFirstPage, "Co{v}er", u"first"},
                                {K::lxoIsHeader, R::lxoraOnAllPages, "", u"all"},
                                {K::lxoIsFooter, R::lxoraOnLastPage, "", u"last"}};
        for (const Block& b : blocks) {
            TLXORTFDataBlock* block = fx.doc.AddBlock(b.kind, b.range, b.name);
            TParagraph* p = block->AppendParagraph(nullptr);
            fx.doc.SuspendParUndo();
            p->SetText(b.text, 0);
            fx.doc.ResumeParUndo();
        }
        fx.doc.Blocks(fx.doc.Count() - 1)->Readonly = true;
    };
    TRtfDoc fx;
    make(fx);
    const std::string rtf = fx.Rtf();
    EXPECT_NE(rtf.find("\\endnhere\\sectdefaultcl\\lxospecialhf\\titlepg\\facingp{\\*\\generator"),
              std::string::npos)
        << rtf;
    // The header groups stand inside the body group, hence the two braces at the start. A block
    // name is in force until the next one, so the second header needs an empty \lxoelementname to
    // get rid of the first name. The footer follows an unnamed block and needs none. Its group is
    // marked with \* so that other programs skip it.
    EXPECT_NE(
        rtf.find("{{\\*\\lxoelementname{Co\\{v\\}er}}{\\headerf{\\pard\\plain\\plain\\f0"
                 "\\fs22 first\\par\r\n}}\r\n"
                 "{\\*\\lxoelementname{}}{\\header{\\pard\\plain\\plain\\f0\\fs22 all\\par\r\n"
                 "}}\r\n{\\*\\lxofooter4{\\lxoreadonly1\\pard\\plain\\plain\\f0\\fs22 last"
                 "\\par\r\n}}\r\n"),
        std::string::npos)
        << rtf;
    // Read back: the names, ranges and read-only flag survive.
    TRtfDoc back;
    ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
    TLXORTFDataBlock* first = back.doc.FindBlock(K::lxoIsHeader, R::lxoraOnFirstPage, 0, "Co{v}er");
    ASSERT_NE(first, nullptr);
    TLXORTFDataBlock* all = back.doc.FindBlock(K::lxoIsHeader, R::lxoraOnAllPages, 0, "");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Name, "");
    TLXORTFDataBlock* last = back.doc.FindBlock(K::lxoIsFooter, R::lxoraOnLastPage, 0, "");
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->Readonly);

    // Standard destinations only: with a title page the first-page block
    // and the all-pages block; nothing else, and no names.
    TRtfDoc standard;
    make(standard);
    // Option word and save flag must give the same bytes, which the last line of the test checks.
    // The names go too, since no other program has a use for them.
    const std::string plain = standard.Rtf("-onlystandardheadfoot,");
    EXPECT_NE(plain.find("{\\headerf{"), std::string::npos);
    EXPECT_NE(plain.find("{\\header{"), std::string::npos);
    EXPECT_EQ(plain.find("lxofooter"), std::string::npos);
    EXPECT_EQ(plain.find("lxoelementname"), std::string::npos);
    EXPECT_EQ(standard.Rtf("", RTFSave::StandardHeadFoot), plain);
}

TEST(RtfWriterGolden, InformationUserPropertiesAndBinaryVariables) {
    TRtfDoc fx;
    fx.Native("<div>x</div>");
    TLXORTFExtraDataCollection* vars = fx.doc.RTFVariables();
    // One variable for each way through the writer: a title with a word of its own, "generator",
    // which the writer sets itself and does not take from here, an empty value that is left out, a
    // name that becomes a user property, one excluded from saving, and one with binary data.
    vars->SetText("Title", "A {b} \\c");
    vars->SetText("generator", "ignored");
    vars->SetText("Author", "");
    vars->SetText("Pro{j}", "Help");
    vars->SetText("Hidden", "not saved");
    vars->Find("Hidden", TLXORTFExtraDataKind::lxoxkText)
        ->Options.Exclude(TLXORTFExtraDataOption::lxoxSaveToRTF);
    // The subtype decides \proptype3, not the content: "Help" is written under the number type
    // unchanged.
    TLXORTFExtraDataItem* count = vars->Find("Pro{j}", TLXORTFExtraDataKind::lxoxkText);
    count->SubType = TLXORTFExtraSubType::lxoxNumber;
    TLXORTFExtraDataItem* blob = vars->GetDataItem("Blob");
    blob->GetData().WriteBuffer("\x01\xff", 2);
    const std::string rtf = fx.Rtf();
    // Names other than the standard ones come out in lower case, and that is also how the second
    // half of the test asks for them. The binary value is written as hex digits, so 0x01 0xFF
    // becomes "01ff". The string ends at the brace of the body, which proves that the empty author
    // wrote no group.
    EXPECT_NE(rtf.find("{\\*\\generator Lettrix_6.060;}{\\info{\\*\\title A \\{b\\} \\\\c}\r\n}"
                       "{\\*\\userprops {\\propname pro\\{j\\}}\\proptype3{\\staticval Help}\r\n}"
                       "{\\*\\lxobininfo{\\lxobinname blob}\\proptype30{\\lxobindata 01ff}\r\n}{"),
              std::string::npos)
        << rtf;
    EXPECT_EQ(rtf.find("ignored"), std::string::npos);
    EXPECT_EQ(rtf.find("not saved"), std::string::npos);
    // Read back.
    TRtfDoc back;
    ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
    EXPECT_EQ(back.doc.RTFVariables()->GetText("Title"), "A {b} \\c");
    EXPECT_EQ(back.doc.RTFVariables()->GetText("pro{j}"), "Help");
    // The kind is part of the search: binary data must come back as binary and not as the text
    // "01ff", which is why the size is checked to be 2 and not 4.
    TLXORTFExtraDataItem* data =
        back.doc.RTFVariables()->Find("blob", TLXORTFExtraDataKind::lxoxkBinary);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetData().Size(), 2);
}

TEST(RtfWriterGolden, ListTableOfAnOutlineGroupAndASimpleList) {
    TRtfDoc fx;
    fx.Native("<div>a</div><div>b</div><div>c</div>");
    TLXORTFNumberStyleCollection* numbers = fx.doc.DocumentProps()->NumberStyles();
    // Two styles of the same outline group, levels 1 and 2. They share one \list with a level
    // group each, while the bullet style with an id of its own becomes a second, simple list.
    TLXORTFNumberingStyle* outline1 = numbers->FindOrAddOutlineStyle(1, 1);
    TLXORTFNumberingStyle* outline2 = numbers->FindOrAddOutlineStyle(1, 2);
    outline1->SetStyle(TLXONumberStyle::lxo_1);
    outline2->SetStyle(TLXONumberStyle::lxo_a);
    outline2->SetTextA(")");
    // A list level's colour goes through the colour table.
    outline2->TextStyle()->SetAttr(AttrCode::CharColor,
                                   fx.doc.DocumentProps()->GetColorNrRGB(0, 128, 0));
    TLXORTFNumberingStyle* bullet = numbers->FindOrCreateByID(200);
    bullet->SetStyle(TLXONumberStyle::lxo_bullet);
    bullet->SetIndent(360);
    TParagraph* a = fx.Body()->FirstPar;
    // Levels count from 1 in the document and from 0 in RTF: level 1 is written as \ilvl0 and
    // level 2 as \ilvl1. Both outline paragraphs refer to \ls1, as the number names the list and
    // not the level.
    a->SetAttr(AttrCode::NumberStyle, outline1->ID());
    a->SetAttr(AttrCode::NumberLevel, 1);
    a->Next()->SetAttr(AttrCode::NumberStyle, outline2->ID());
    a->Next()->SetAttr(AttrCode::NumberLevel, 2);
    a->Next()->Next()->SetAttr(AttrCode::NumberStyle, bullet->ID());
    const std::string rtf = fx.Rtf();
    // Only the second level uses a colour, and it is the sole entry of the table. Its number is
    // therefore 0, whatever number the palette of the document gave it.
    EXPECT_NE(rtf.find("{\\colortbl\\red0\\green128\\blue0;}"), std::string::npos) << rtf;
    // The outline group first (id 1), its levels one group each; the second
    // level's colour by its colour-table number (0), not its palette index.
    for (const char* piece :
         {"{\\*\\listtable{\\list\\listtemplateid1\r\n{\\listlevel\\leveljc0\\levelfollow0"
          "\\levelstartat1\\levelspace0\\levelindent360\\levelnfc0{\\leveltext\\'02\\'00.;}"
          "{\\levelnumbers\\'01;}}\r\n",
          "\\levelnfc4{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\cf0}\r\n",
          "\\listid1}{\\list\\listtemplateid2\\listsimple{\\listlevel\\leveljc0\\levelfollow0"
          "\\levelstartat1\\levelspace0\\levelindent360\\levelnfc23{\\leveltext\\'01\\u8226 ?;}"
          "{\\levelnumbers;}}\\listid2}}"
          "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
          "{\\listoverride\\listid2\\listoverridecount0\\ls2}}"})
        EXPECT_NE(rtf.find(piece), std::string::npos) << piece << "\n" << rtf;
    // In \leveltext the first hex pair is the length and a following pair a placeholder for the
    // number of that level: \'02\'00. is two characters, the number of level 0 and a full stop.
    // \levelnumbers gives the position of the placeholder, here 1. The bullet has no placeholder,
    // so its \levelnumbers is empty.
    EXPECT_NE(rtf.find("\\ls1\\ilvl0"), std::string::npos);
    EXPECT_NE(rtf.find("\\ls1\\ilvl1"), std::string::npos);
    EXPECT_NE(rtf.find("\\ls2\\ilvl0"), std::string::npos);
    // Without number properties: no list table and no \ls words.
    const std::string none = fx.Rtf("-nonumberprops,");
    EXPECT_EQ(none.find("listtable"), std::string::npos);
    EXPECT_EQ(none.find("\\ls"), std::string::npos);
}

TEST(RtfWriterGolden, StyleSheetWithBaseAndNextStyle) {
    TRtfDoc fx;
    // Font sizes are hundredths of a point here and half points in RTF, so 1200 becomes \fs24. The
    // names given for base and next style are turned into the numbers \sbasedon1 and \snext1, and
    // the braces in the second name test the escaping.
    fx.Native(
        "<stylesheet><pstyle name=\"Normal\" nr=1 default=1 lxosty=[[Name:'Normal';"
        "SpaceAfter:120;CharFontSize:1200;]]/>"
        "<pstyle name=\"H{1}\" nr=2 base=1 next=\"Normal\" lxosty=[[Name:'H{1}';"
        "Style:'Normal';Next:'Normal';SpaceBefore:240;CharStyleMask:1;CharStyleON:1;]]/>"
        "<pstyle name=\"Unused\" nr=3 lxosty=[[Name:'Unused';IndentLeft:100;]]/>"
        "</stylesheet><div base=2>Head</div>");
    const std::string rtf = fx.Rtf();
    EXPECT_NE(rtf.find("{\\stylesheet\r\n{\\s1\\sa120\\fs24\\sdefault1 Normal;}\r\n"
                       "{\\s2\\sb240\\b\\sbasedon1\\snext1 H\\{1\\};}}\r\n"),
              std::string::npos)
        << rtf;
    // A reader takes no attributes from \s2 alone, so the paragraph repeats them: \sb240 from the
    // style itself and \sa120 from the style it is based on.
    EXPECT_NE(rtf.find("\\pard\\plain\\plain\\s2\\li0\\fi0\\ri0\\sb240\\sa120"), std::string::npos)
        << rtf;
    // Save-flag bit 4: every named style, used or not.
    EXPECT_NE(fx.Rtf("", RTFSave::AllNamedStyles).find("Unused;}"), std::string::npos);
    // The style is neither used by a paragraph nor needed as base or next style, so it appears
    // only with the flag.
    EXPECT_EQ(rtf.find("Unused"), std::string::npos);
}

// ---- Edge cases of the body ----

TEST(RtfWriterBody, RememberedPropertiesAndTheirResets) {
    // Paragraph properties stay in force in RTF until something changes them. The writer keeps
    // track of the last values and writes only changes, so a paragraph that drops a property has
    // to be given an explicit reset. Rows with an empty body are only loaded and written in the
    // loop; their words are checked below it.
    struct Case {
        const char* name;
        const char* page;
        std::string body;
    };
    const Case cases[] = {
        {"the same indents are written once, none afterwards as \\li0",
         "<div lxosty=[[IndentLeft:360;IndentRight:100;]]>a</div>"
         "<div lxosty=[[IndentLeft:360;IndentRight:100;]]>b</div><div>c</div>",
         "{\\pard\\plain\\li360\\ri100\\plain\\f0\\fs22 a\\par\r\n"
         "\\plain\\f0\\fs22 b\\par\r\n"
         "\\li0\\ri0\\plain\\f0\\fs22 c\\par\r\n}}"},
        {"tab stops, then a paragraph without them starts with \\pard",
         "<div lxosty=[[TabR:1440;]]>a</div><div>b</div>", ""},
        {"a foreground colour alone writes both pattern colours",
         "<div lxosty=[[FGColor:clRed;]]>a</div>", ""},
        {"condensed spacing", "<div><cs nr=1 lxosty=[[CharSpacing:32778;]]/><c nr=1/>a</div>",
         "{\\pard\\plain\\plain\\f0\\fs22\\expnd-2\\expndtw-10 a\\par\r\n}}"},
        {"an underline that ends",
         "<div><cs nr=1 lxosty=[[CharStyleMask:4;CharStyleON:4;]]/><cs nr=2 "
         "lxosty=[[CharFontSize:1100;]]/><c nr=1/>u<c nr=2/>n</div>",
         "{\\pard\\plain\\plain\\f0\\fs22\\ul u\\ulnone n\\par\r\n}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native(c.page);
        const std::string rtf = fx.Rtf();
        if (!c.body.empty()) {
            EXPECT_EQ(BodyOf(rtf), c.body) << rtf;
        }
    }
    {
        TRtfDoc fx;
        fx.Native("<div lxosty=[[TabR:1440;]]>a</div><div>b</div>");
        const std::string rtf = fx.Rtf();
        EXPECT_NE(rtf.find("\\tqr\\tx1440"), std::string::npos) << rtf;
        // Tab stops can be added but there is no word to take one away. The only way back to none
        // is \pard, which resets the other paragraph properties too, so whatever the writer
        // remembered about them is void from there on.
        EXPECT_NE(rtf.find("a\\par\r\n\\pard"), std::string::npos) << rtf;
    }
    {
        TRtfDoc fx;
        fx.Native("<div lxosty=[[FGColor:clRed;]]>a</div>");
        const std::string rtf = fx.Rtf();
        EXPECT_NE(rtf.find("\\cfpat0\\cbpat0"), std::string::npos) << rtf;
    }
}

// Every kind of text object, with the names and sources that used to go
// out verbatim now escaped.
TEST(RtfWriterBody, TextObjectsOfEveryType) {
    using T = TLXOTextObjType;
    using M = TLXOTextObjMode;
    // objName, source, params and cParam are copied to the object as they stand. Their meaning
    // depends on the type: for a footnote source is the text and params the mark, for a code
    // object name and source form the instruction and params is the result shown.
    struct Case {
        const char* name;
        T type;
        bool paired;
        std::string objName, source, params;
        int32_t cParam;
        std::string written;
    };
    // Names go through small changes besides the escaping. A merge field name with a blank is put
    // in quotes, a reference turns the blank into an underscore, a link already in quotes gets no
    // second pair, and "__TOC__" is written as a TOC field. 1108 is the number that the reader
    // sets for a link with the \l switch, and the writer gives the switch back for it.
    const Case cases[] = {
        {"merge field with a blank in its name", T::lxoobjMergeField, true, "First Name", "",
         "p{1}", 0,
         "{\\field{\\*\\fldinst{MERGEFIELD \"First "
         "Name\"}}{\\*\\lxofldparam{p\\{1\\}}}{\\fldrslt{"},
        {"table of contents", T::lxoobjMergeField, true, "__TOC__", "", "", 0,
         "{\\field{\\*\\fldinst{TOC \\\\h}}{\\fldrslt{"},
        {"hyperlink already quoted", T::lxoobjHyperlink, true, "", "\"http://x/{a}\"", "", 0,
         "{\\field{\\*\\fldinst{HYPERLINK \"http://x/\\{a\\}\"}}"},
        {"hyperlink with a switch", T::lxoobjHyperlink, true, "", "top", "", 1108,
         "{\\field{\\*\\fldinst{HYPERLINK \\\\l \"top\"}}{\\*\\fldtitle{top}}{\\fldrslt{"},
        {"bookmark pair", T::lxoobjBookmark, true, "b{1}", "", "", 0, "{\\*\\bkmkstart b\\{1\\}}"},
        {"single bookmark", T::lxoobjBookmark, false, "b\\2", "", "", 0,
         "{\\*\\bkmksingle b\\\\2}"},
        {"en dash", T::lxoobjTextObject, false, "UNICODEC", "", "", 2013, "\\endash"},
        {"another character", T::lxoobjTextObject, false, "UNICODEC", "", "", 9731, "\\u9731 ?"},
        {"code object", T::lxoobjTextObject, false, "PA{GE}", "\\* MERGEFORMAT", "3", 0,
         "{\\field{\\*\\fldinst{PA\\{GE\\} \\\\* MERGEFORMAT}}{\\*\\fldrslt{3}}}"},
        {"reference", T::lxoobjReference, false, "my mark", "2", "", 0,
         "{\\field{\\*\\fldinst{PAGEREF my_mark \\\\h}}{\\fldrslt{2}}}"},
        {"footnote", T::lxoobjFootnote, false, "", "the {note}", "*", 0,
         "{\\super *{\\*\\footnote\\pard\\plain\\widctlpar the \\{note\\}}}"},
        {"horizontal line", T::lxoobjHorizontalLine, false, "", "", "", 0,
         "\\lxohzlinw2000\\lxohzlinetw40"},
        {"custom object", T::lxoobjCustom, false, "c{x}", "", "", 0,
         "{\\field{\\*\\lxofldinst{LETTRIXOBJ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native("<div>ab</div>");
        TParagraph* p = fx.Body()->FirstPar;
        // The object goes between the two letters, so there is text on both sides and an
        // unfinished group would swallow the "b".
        TLXOTextObj* o = p->InsertNewObject(1, c.type, 0, false, c.paired);
        o->Name = c.objName;
        o->Source = c.source;
        o->Params = c.params;
        o->CParam = c.cParam;
        if (c.type == T::lxoobjHorizontalLine) {
            o->Width = 2000;
            o->Height = 40;
        }
        if (c.paired) {
            // Opening and closing object belong together through the tag, which the opening one
            // hands out. Without the shared tag the two halves would not be known as a pair.
            TLXOTextObj* closing = p->InsertNewObject(p->Count() - 1, c.type, 0, true, true);
            closing->Name = c.objName;
            closing->Tag = o->NewTag();
            o->Mode.Include(M::lxomOpening);
        }
        const std::string rtf = fx.Rtf();
        EXPECT_NE(rtf.find(c.written), std::string::npos) << rtf;
        // The braces balance.
        int32_t depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
            ASSERT_GE(depth, 0) << rtf;
        }
        EXPECT_EQ(depth, 0) << rtf;
        TRtfDoc back;
        EXPECT_TRUE(back.LoadAs(rtf, "RTF")) << rtf;
    }
}

// An opening merge field or hyperlink whose closing object is missing
// leaves no result group open: the group ends with the block.
TEST(RtfWriterBody, FieldResultsWithoutClosingObjectsEndWithTheirBlock) {
    // Both types open a result group that their closing object would end. Only the opening half is
    // put in, so the writer has to close the group itself at the end of the block.
    for (TLXOTextObjType type :
         {TLXOTextObjType::lxoobjMergeField, TLXOTextObjType::lxoobjHyperlink}) {
        SCOPED_TRACE(static_cast<int>(type));
        TRtfDoc fx;
        fx.Native("<div>a</div><div>b</div>");
        TLXOTextObj* o = fx.Body()->FirstPar->InsertNewObject(0, type, 0, false, true);
        o->Mode.Include(TLXOTextObjMode::lxomOpening);
        o->Name = "F";
        o->Source = "http://x";
        const std::string rtf = fx.Rtf();
        int32_t depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') {
                ++i;
                continue;
            }
            depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
            ASSERT_GE(depth, 0) << rtf;
        }
        EXPECT_EQ(depth, 0) << rtf;
        // What is left at the very end is the usual pair for body and document.
        EXPECT_EQ(rtf.substr(rtf.size() - 2), "}}");
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        // The second paragraph stays a paragraph of its own.
        EXPECT_NE(formats_dump::BlockTree(back.Body()).find(")(0 b)"), std::string::npos);
    }
}

// The attributes of one character of the first paragraph of a block.
TLXOCharAttrEntry CharEntry(TRtfDoc& fx, int32_t pos) {
    // A character's word holds an index into the attribute cache of the document, and other bits
    // that the mask removes. A paragraph without attributes has no words to ask, so index 0 is
    // used. The position counts objects as characters, which matters for paragraphs that contain
    // any.
    TLXOCharAttrEntry entry;
    TParagraph* p = fx.Body()->FirstPar;
    const uint32_t word = p->HasCharAttrs() ? p->WordAt(pos) : 0;
    fx.doc.DocumentProps()->AttrCache().GetEntry(word & kAttrWordIndexMask, entry);
    return entry;
}

// Bit 0 is bold. The slot means something only if the entry has the attribute, hence the order of
// the two tests. The pages in these tests use 2 for italic and 4 for underline in the same value.
bool Bold(const TLXOCharAttrEntry& e) {
    return e.Has(AttrCode::CharStyleON) && (e.Slot(AttrCode::CharStyleON) & 1) != 0;
}

// A case of written RTF: the options and save flags, and the body group.
struct TBodyCase {
    const char* name;
    std::string options;
    uint32_t flags;
    std::string body;
};

// A run with a character style says its style with "\cs" and its
// attributes after it (a reader gets none of them from "\cs" alone); the
// next run ends it with "\plain".
TEST(RtfWriterBody, CharacterStyleAttributesFollowTheirStyleWord) {
    const std::string page =
        "<stylesheet><pstyle name=\"Emph\" nr=1 lxosty=[[Name:'Emph';CharColor:clRed;"
        "CharStyleMask:1;CharStyleON:1;]]/></stylesheet>"
        "<div>a<cs nr=1 base=1/><c nr=1/>b<cs nr=2 lxosty=[[CharFontSize:1100;]]/><c nr=2/>c"
        "</div>";
    // The three rows separate two questions: whether the style is in the style sheet, and whether
    // the run may refer to it. A \cs without its entry in the sheet would point nowhere, so the
    // first row has the attributes alone. The option in the third suppresses the reference and
    // leaves the sheet as it is.
    const TBodyCase cases[] = {
        {"the style is not in the style sheet: its attributes alone", "", 0,
         "{\\pard\\plain\\plain\\f0\\fs22 a\\cf0\\b b\\plain\\f0\\fs22 c\\par\r\n}}"},
        {"every named style written: \\cs and the attributes", "", RTFSave::AllNamedStyles,
         "{\\stylesheet\r\n{\\s1\\cf0\\b Emph;}}\r\n"
         "{\\pard\\plain\\plain\\f0\\fs22 a\\cs1\\cf0\\b b\\plain\\f0\\fs22 c\\par\r\n}}"},
        {"-nocharstyles,: the attributes without \\cs", "-nocharstyles,", RTFSave::AllNamedStyles,
         "{\\stylesheet\r\n{\\s1\\cf0\\b Emph;}}\r\n"
         "{\\pard\\plain\\plain\\f0\\fs22 a\\cf0\\b b\\plain\\f0\\fs22 c\\par\r\n}}"},
    };
    for (const TBodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native(page);
        const std::string rtf = fx.Rtf(c.options, c.flags);
        EXPECT_EQ(BodyOf(rtf), c.body) << rtf;
        EXPECT_NE(rtf.find("{\\colortbl\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
        // Read back: the run keeps its look, and with "\cs" its style.
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        // Position 1 is the "b". The neighbours are checked as well, because a missing \plain
        // would carry bold and colour on into the "c".
        const TLXOCharAttrEntry b = CharEntry(back, 1);
        EXPECT_TRUE(Bold(b)) << rtf;
        EXPECT_TRUE(b.Has(AttrCode::CharColor)) << rtf;
        EXPECT_FALSE(Bold(CharEntry(back, 0))) << rtf;
        EXPECT_FALSE(Bold(CharEntry(back, 2))) << rtf;
        EXPECT_FALSE(CharEntry(back, 2).Has(AttrCode::CharColor)) << rtf;
        int32_t styleID = 0;
        const bool styled = b.Find(AttrCode::CharStyleSheet, styleID) && styleID != 0;
        // The style must come back exactly when the text refers to it, so the expectation is taken
        // from the written RTF and not from the row.
        EXPECT_EQ(styled, rtf.find("\\cs1") != std::string::npos) << rtf;
        if (styled) {
            TLXORTFStyleElement* style = back.doc.DocumentProps()->StyleSheet()->FindByID(styleID);
            ASSERT_NE(style, nullptr);
            EXPECT_EQ(style->Name(), "Emph");
        }
    }
}

// After an opening SPAN object its style's attributes are in force; the
// closing one ends them. "-nospanstyles," drops the objects' fields but
// keeps the look.
TEST(RtfWriterBody, SpanObjectsWriteTheirStyleAndEndIt) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> present;
        bool objects;
    };
    const Case cases[] = {
        {"fields and attributes",
         "",
         {"{\\pard\\plain\\plain\\f0\\fs22 a{\\field{\\lxofopen", "}}}\\b b{\\field{\\lxofclose",
          "\\*\\lxofldinst{LETTRIXOBJ}}}\\plain\\f0\\fs22 c\\par\r\n}}"},
         true},
        {"-nospanstyles,",
         "-nospanstyles,",
         {"{\\pard\\plain\\plain\\f0\\fs22 a\\b b\\plain\\f0\\fs22 c\\par\r\n}}"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native("<div>abc</div>");
        TParagraph* p = fx.Body()->FirstPar;
        // The opening object takes position 1 and moves the "b" to 2 and the "c" to 3, so the
        // closing one goes in at 3 to enclose just the "b". The style is put on the opening object
        // alone.
        TLXOTextObj* open = p->InsertNewObject(1, TLXOTextObjType::lxoobjSPANStyle, 0, false, true);
        open->Mode.Include(TLXOTextObjMode::lxomOpening);
        open->GetStyle()->SetAttr(AttrCode::CharStyleMask, 1);
        open->GetStyle()->SetAttr(AttrCode::CharStyleON, 1);
        TLXOTextObj* closing =
            p->InsertNewObject(3, TLXOTextObjType::lxoobjSPANStyle, 0, true, true);
        closing->Tag = open->NewTag();
        const std::string rtf = fx.Rtf(c.options);
        for (const std::string& part : c.present)
            EXPECT_NE(rtf.find(part), std::string::npos) << part << "\n" << rtf;
        EXPECT_EQ(rtf.find("\\lxofopen") != std::string::npos, c.objects) << rtf;
        // Read back: bold from the opening object to the closing one.
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        TParagraph* q = back.Body()->FirstPar;
        std::string bold;
        int32_t objects = 0;
        // Objects have a position but no character of their own. They are counted and passed over,
        // so the string holds just the bold letters and must be "b".
        for (int32_t pos = 0; pos < q->Count(); ++pos) {
            if (TLXOTextObj* o = q->ObjectAt(pos)) {
                objects += o->Type == TLXOTextObjType::lxoobjSPANStyle ? 1 : 0;
                continue;
            }
            if (Bold(CharEntry(back, pos))) bold += static_cast<char>(q->Text()[pos]);
        }
        EXPECT_EQ(bold, "b") << rtf;
        EXPECT_EQ(objects, c.objects ? 2 : 0) << rtf;
    }
    // Without a style of its own, the SPAN style of its class.
    TRtfDoc fx;
    fx.Native(
        "<stylesheet><pstyle name=\"span.hot\" nr=1 lxosty=[[Name:'span.hot';"
        "CharStyleMask:2;CharStyleON:2;]]/></stylesheet><div>abc</div>");
    TParagraph* p = fx.Body()->FirstPar;
    TLXOTextObj* open = p->InsertNewObject(1, TLXOTextObjType::lxoobjSPANStyle, 0, false, true);
    open->Mode.Include(TLXOTextObjMode::lxomOpening);
    // With a class and no attributes of its own, the object takes those of the style named "span."
    // plus the class, here "span.hot" with italic, so \i follows the opening field.
    open->Class = "hot";
    p->InsertNewObject(3, TLXOTextObjType::lxoobjSPANStyle, 0, true, true)->Tag = open->NewTag();
    const std::string rtf = fx.Rtf();
    EXPECT_NE(rtf.find("}}}\\i b{\\field{\\lxofclose"), std::string::npos) << rtf;
}

// Save-flag bit 10 marks the caret and the selection's other end in their
// paragraphs; the reader takes the marks and drops them.
TEST(RtfWriterBody, SelectionMarksOfTheCaretAndTheOtherEnd) {
    // The number after \lxoparsel is the character position in the paragraph that carries it: the
    // selection starts at 0 in the first and the caret stands at 2 in the second. With the
    // clipboard option the flag has no effect.
    const TBodyCase cases[] = {
        {"marks", "", RTFSave::SelectionMarks,
         "{\\pard\\plain\\lxoparsel0\\plain\\f0\\fs22 ab\\par\r\n"
         "\\lxoparsel2\\plain\\f0\\fs22 cd\\par\r\n}}"},
        {"without the flag", "", 0,
         "{\\pard\\plain\\plain\\f0\\fs22 ab\\par\r\n\\plain\\f0\\fs22 cd\\par\r\n}}"},
        {"clipboard output", "-clipboardoperation,", RTFSave::SelectionMarks,
         "{\\pard\\plain\\plain\\f0\\fs22 ab\\par\r\n\\plain\\f0\\fs22 cd\\par\r\n}}"},
    };
    for (const TBodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRtfDoc fx;
        fx.Native("<div>ab</div><div>cd</div>");
        TLXORTFDataCursor* cursor = fx.doc.Cursor();
        TParagraph* first = fx.Body()->FirstPar;
        // Anchor and caret are in different paragraphs, so each mark can be told from the other.
        // End and caret are set to the same place, as the caret is one end of the selection.
        cursor->AnchorPar = first;
        cursor->AnchorPos = 0;
        cursor->EndPar = cursor->CaretPar = first->Next();
        cursor->EndPos = cursor->CaretPos = 2;
        const std::string rtf = fx.Rtf(c.options, c.flags);
        EXPECT_EQ(BodyOf(rtf), c.body) << rtf;
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        // The documents must agree although one text has marks and the other not: the reader
        // consumes them without leaving an attribute or a character behind.
        CompareRoundTrip(fx.doc, back.doc, rtf);
    }
    // A selected cell.
    for (uint32_t flags : {0u, RTFSave::SelectionMarks}) {
        TRtfDoc fx;
        fx.Native("<table><tr><td>c</td><td>d</td></tr></table>");
        // Steps from the table to its row and on to the first cell.
        TParagraph* cell = fx.Body()->FirstPar->FirstChild()->FirstChild();
        cell->State().Include(kParCellSelected);
        const std::string rtf = fx.Rtf("", flags);
        EXPECT_EQ(rtf.find("\\lxocellsel\\plain\\f0\\fs22 c") != std::string::npos, flags != 0)
            << rtf;
        // First and last occurrence are the same, so the mark stands at most once and the second
        // cell has none. Without the flag both searches give npos, and the line holds as well.
        EXPECT_EQ(rtf.find("\\lxocellsel"), rtf.rfind("\\lxocellsel")) << rtf;
    }
    // A caret without a selection: one mark.
    TRtfDoc fx;
    fx.Native("<div>ab</div><div>cd</div>");
    fx.doc.Cursor()->CaretPar = fx.Body()->FirstPar;
    fx.doc.Cursor()->CaretPos = 1;
    // With anchor and end cleared there is no selection, and the writer may not mark the caret
    // twice or follow the null pointers.
    fx.doc.Cursor()->AnchorPar = fx.doc.Cursor()->EndPar = nullptr;
    EXPECT_EQ(BodyOf(fx.Rtf("", RTFSave::SelectionMarks)),
              "{\\pard\\plain\\lxoparsel1\\plain\\f0\\fs22 ab\\par\r\n"
              "\\plain\\f0\\fs22 cd\\par\r\n}}");
}

// Sections restart footnote numbers when the document says so.
TEST(RtfWriterBody, SectionsRestartFootnoteNumbers) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        TRtfDoc fx;
        fx.Native(
            "<SectionPageFormat id=1 lxocss=\"landscape:1;paperw:15840;paperh:12240;\"/>"
            "<div>a</div><div section=1>s</div>");
        if (restart)
            fx.doc.FormatOptionsEx.Include(TLXOFormatOptionEx::lxofSectionsRestartFootnoteNumbers);
        const std::string rtf = fx.Rtf();
        // The expected text ends in the backslash of the next word. For the case without a restart
        // it would also match in front of \sftnrestart, so the separate search below decides that
        // one.
        EXPECT_NE(rtf.find(restart ? "\\sect}\\sectd\\ltrsect\\sbknone\\sftnrestart\\"
                                   : "\\sect}\\sectd\\ltrsect\\sbknone\\"),
                  std::string::npos)
            << rtf;
        EXPECT_EQ(rtf.find("\\sftnrestart") != std::string::npos, restart) << rtf;
        // The reader does not know the word: the rest reads back.
        TRtfDoc back;
        ASSERT_TRUE(back.LoadAs(rtf, "RTF"));
        CompareRoundTrip(fx.doc, back.doc, rtf);
        EXPECT_EQ(PageDump(back.doc), PageDump(fx.doc)) << rtf;
    }
}

// ---- Option words and save flags ----

TEST(RtfWriterOptions, OptionWordsAndSaveFlags) {
    // A page with something for every option: a header and a footer, a
    // style, a list, a table, colours, a protected and a highlighted run,
    // fields, a bookmark, a keep-with-next paragraph, a second section and
    // variables.
    const std::string page =
        "<numberstyles><nstyle id=129 lxosty=[[NumberMode:24;]]/></numberstyles>"
        "<stylesheet><pstyle name=\"S\" nr=1 lxosty=[[Name:'S';SpaceAfter:60;]]/></stylesheet>"
        "<SectionPageFormat id=1 lxocss=\"landscape:1;paperw:15840;paperh:12240;\"/>"
        "<variables><variable name=\"Title\" data=\"ansi\" text=\"T\"/></variables>"
        "<element kind=\"Header\" Range=\"OnAllPages\"><div>H</div></element>"
        "<element kind=\"Footer\" Range=\"OnAllPages\"><div>F</div></element>"
        "<div base=1 lxosty=[[ParKeepN:1;ParProtected:1;]]><cs nr=1 "
        "lxosty=[[CharColor:clRed;CharBGColor:clYellow;CharStyleMask:8192;CharStyleON:8192;]]/>"
        "<c nr=1/>a</div>"
        "<li lxosty=[[NumberStyle:129;]]>item</li>"
        "<table><tr><td>c</td></tr></table>"
        "<div><begin Tag=1 lxosty=[[Type:3;Mode:3;Name:'bm';]] ch=1/>x<end Tag=1 ch=1/>"
        "<begin Tag=2 lxosty=[[Type:2;Mode:3;Source:'http://x';]] ch=1/>l<end Tag=2 ch=1/>"
        "<begin Tag=3 lxosty=[[Type:1;Mode:3;Name:'m';]] ch=1/>m<end Tag=3 ch=1/></div>"
        "<div section=1>s</div>";
    // present and absent are searched in the whole text. Names with the opening brace, such as
    // "{\header{", tell the group from a word that merely begins alike.
    struct Case {
        const char* name;
        std::string options;
        uint32_t flags;
        std::vector<std::string> present, absent;
    };
    // The first row carries the others: it proves that the page produces each of these words by
    // default, so their absence further down is due to the option or flag. Many flags have an
    // option word of the same effect, and both are listed. Later option words can take back
    // earlier ones, as "-usenumstyles," does, and the last row shows that upper and lower case do
    // not matter.
    const Case cases[] = {
        {"defaults",
         "",
         0,
         {"{\\rtf1\\ansi\\deff0\\uc1\\ansicpg1252", "{\\fonttbl", "{\\colortbl", "\\paperw",
          "{\\info", "{\\*\\listtable", "{\\stylesheet", "{\\header{", "{\\footer{", "\\keepn",
          "\\lxoprot1", "\\lxoparprot1", "{\\*\\bkmkstart bm}", "HYPERLINK", "MERGEFIELD",
          "\\tblstart1", "{\\listtext", "\\sect}", "\\cb"},
         {}},
        {"save-flag 0: no list text", "", RTFSave::NoListText, {"\\ls1"}, {"{\\listtext"}},
        {"save-flag 1: no list numbering",
         "",
         RTFSave::NoListNumbering,
         {},
         {"\\ls1", "listtable"}},
        {"save-flag 3: no styles", "", RTFSave::NoStyles, {}, {"{\\stylesheet", "\\s1"}},
        {"save-flag 8: no headers", "", RTFSave::NoHeaders, {"{\\footer{"}, {"{\\header{"}},
        {"save-flag 9: no footers", "", RTFSave::NoFooters, {"{\\header{"}, {"{\\footer{"}},
        {"save-flag 13: no character attributes",
         "",
         RTFSave::NoCharAttrs,
         {},
         {"\\cf0", "\\lxoprot1"}},
        {"save-flag 14: a fragment", "", RTFSave::NoEnvelope, {"{\\fonttbl"}, {"{\\rtf1"}},
        {"-nostarttags", "-nostarttags", 0, {"{\\fonttbl"}, {"{\\rtf1"}},
        {"save-flag 15: no code page",
         "",
         RTFSave::NoCodePage,
         {"{\\rtf1\\ansi\\deff0\\deftab"},
         {"\\ansicpg"}},
        {"save-flag 16: no font table", "", RTFSave::NoFontTable, {}, {"{\\fonttbl"}},
        {"save-flag 17: no colour table", "", RTFSave::NoColorTable, {}, {"{\\colortbl"}},
        {"save-flag 18: no page setup", "", RTFSave::NoPageSetup, {}, {"\\paperw", "\\sect}"}},
        {"save-flag 19: no section breaks",
         "",
         RTFSave::NoSectionBreaks,
         {"\\paperw"},
         {"\\sect}"}},
        {"save-flag 22: no variables", "", RTFSave::NoVariables, {}, {"{\\info"}},
        {"-nopageinfo,", "-nopageinfo,", 0, {}, {"\\paperw", "\\sect}"}},
        {"-novariables,", "-novariables,", 0, {}, {"{\\info"}},
        {"-nonumstyles,", "-nonumstyles,", 0, {}, {"listtable", "\\ls1"}},
        {"-nonumstyles, cancelled", "-nonumstyles,-usenumstyles,", 0, {"listtable"}, {}},
        {"-nostyles,", "-nostyles,", 0, {}, {"{\\stylesheet"}},
        {"-onlybody,", "-onlybody,", 0, {}, {"{\\header{", "{\\footer{", "\\endnhere"}},
        {"-ignorekeepn,", "-ignorekeepn,", 0, {}, {"\\keepn"}},
        {"-noafsProtected", "-noafsProtected", 0, {}, {"\\lxoprot1", "\\lxoparprot1"}},
        {"-nobookmarks,", "-nobookmarks,", 0, {}, {"bkmkstart"}},
        {"-nohyperlinks,", "-nohyperlinks,", 0, {}, {"HYPERLINK"}},
        {"-nomergefields,", "-nomergefields,", 0, {}, {"MERGEFIELD"}},
        {"-writehighlight,", "-writehighlight,", 0, {"\\highlight"}, {"\\cb"}},
        {"-ignoretablesetags,", "-ignoretablesetags,", 0, {"\\trowd"}, {"\\tblstart"}},
        {"-cellmaxwidth,", "-cellmaxwidth,", 0, {"\\trftsWidth2\\trwWidth5000"}, {}},
        {"-nonumberprops,", "-NoNumberProps,", 0, {"{\\stylesheet"}, {"listtable", "\\ls1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so no state of an earlier writing can influence the next.
        TRtfDoc fx;
        fx.Native(page);
        const std::string rtf = fx.Rtf(c.options, c.flags);
        for (const std::string& word : c.present)
            EXPECT_NE(rtf.find(word), std::string::npos) << word << "\n" << rtf;
        for (const std::string& word : c.absent)
            EXPECT_EQ(rtf.find(word), std::string::npos) << word << "\n" << rtf;
        // What was written must also be readable. Output of the NoEnvelope flag is a fragment, so
        // it is put into a minimal document first; that of "-nostarttags" is given to the reader
        // as it is and has to load without.
        TRtfDoc back;
        EXPECT_TRUE(
            back.LoadAs(c.flags & RTFSave::NoEnvelope ? "{\\rtf1" + rtf + "}" : rtf, "RTF"));
    }
}

// ---- What LibreOffice reads ----

// LibreOffice's text of the RTF written for each native page and RTF
// fixture (the RTF writer step of scripts/compare-rtf-libreoffice
// --goldens) is the document's own plain text.
TEST(RtfWriterLibreOffice, TheTextOfEachWrittenDocumentIsItsOwnPlainText) {
    // Four plain strings, as the two groups of fixtures differ in folder, extension and reader.
    // The name is also the key to the stored text, "rtfw-" plus name.
    struct Input {
        const char* folder;
        const char* name;
        const char* extension;
        const char* format;
    };
    std::vector<Input> inputs;
    for (const char* name : {"empty", "fixture", "help-page"})
        inputs.push_back({"golden", name, ".lrx", "LETTRIX"});
    for (const char* name :
         {"fields", "fonts-colours", "letter", "libreoffice-unicode", "pictures", "sections",
          "styles-lists", "tables", "word-1250", "word-1251", "word-932", "wordpad-1252"})
        inputs.push_back({"rtf", name, ".rtf", "RTF"});
    // Nothing here starts LibreOffice or writes RTF. The stored texts are what it read from the
    // writer's output when the goldens were made, and they are compared with the plain text of the
    // document loaded now. After a change to the writer the script has to be run again before this
    // test says anything about it.
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        TRtfDoc fx;
        fx.env.RegisterWriters({&TLXOUNITextWriter::Class()});
        ASSERT_TRUE(fx.LoadAs(FileText(input.folder, std::string(input.name) + input.extension),
                              input.format));
        platform::TMemoryStream out;
        ASSERT_TRUE(fx.doc.SaveToStream(fx.Body(), out, 0, 0, "", "UNICODE"));
        // The stream holds two bytes for each character, so half its size is the length. The bytes
        // are copied instead of cast, because the buffer is not an array of char16_t; an empty
        // document, as in the first fixture, skips the copy.
        std::u16string text(static_cast<size_t>(out.Size()) / 2, u' ');
        if (!text.empty()) std::memcpy(text.data(), out.Memory(), text.size() * 2);
        const std::string golden = FileText("golden", "rtfw-" + std::string(input.name) + ".txt");
        // 65001 is the code page number of UTF-8, the encoding of the stored texts. Both sides go
        // through Lines() and are compared in that form.
        EXPECT_EQ(formats_dump::Lines(text),
                  formats_dump::Lines(platform::MultiByteToWide(65001, golden)));
    }
}

}  // namespace
}  // namespace rtfwrite_test
}  // namespace richtext
