// Round trips through HTML: native pages written by the HTML writer and
// read back by the HTML reader keep what both sides carry: text,
// paragraphs, the six style bits, fonts, sizes and colours, alignment and
// indents, tables with spans and widths, lists by nesting and kind, links,
// bookmarks, merge fields, text objects and pictures (written as files
// beside the page).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/shape.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace htmlreadback_test {
namespace {

struct TDoc : testing::TEditFixture {
    // Pictures decode and encode through the Qt backend.
    TDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterReaders({&TLXOHTMLReader::Class(), &TLETTRIXReader::Class()});
        env.RegisterWriters({&TLXOHTMLWriter::Class(), &TLETTRIXWriter::Class()});
        env.RegisterObjectClasses(
            {&testing::TTestObject::Class(), &TLXOOImage::Class(), &TLXOOShape::Class()});
    }
    TLXORTFDataBlock* Body() { return formats_dump::BodyBlock(doc); }
    bool Load(const std::string& bytes, const std::string& format,
              const std::string& fileName = std::string()) {
        return formats_dump::LoadBytesAs(doc, bytes, format, fileName);
    }
    std::string Save(const std::string& format) {
        platform::TMemoryStream s;
        EXPECT_TRUE(doc.SaveToStream(Body(), s, 0, 0, "", format));
        return std::string(reinterpret_cast<const char*>(s.Memory()),
                           static_cast<size_t>(s.Size()));
    }
    ~TDoc() { platform::SetImageCodec(nullptr); }
    platform::TQtImageCodec codec;
};

// What both the HTML writer and the HTML reader carry of a paragraph
// tree, as "(kind [attributes] text children)": kind T table, R row, C cell
// (h, v: continuation of a horizontal or vertical merge), L list item with
// its numbering kind (b bullet, n number), P any other paragraph; the
// alignment, the indents of paragraphs that are no list items, the cells'
// widths; characters with their six style bits, font, size and colour as
// "{...}" where they change; objects as "@type:name:source" (closing ones
// as "@type"), pictures as
// "@picture" with their size in twips, "placed" when they stand beside the
// text, and the kind, length and hash of the bytes they save.
struct TCarried {
    // Html: the written page, whose `div` rule names the default font.
    // Html: the written page, whose `div` rule names the default font (the
    // first document's default font when it has none).
    TCarried(TLXORTFDataCollection& doc, const std::string& html, TLXORTFDataCollection& first)
        : Props(doc.DocumentProps()) {
        const std::regex rule(R"(div\{font-family:'([^']*)';font-size:([0-9]+)\.([0-9]+)pt;\})");
        std::smatch m;
        if (std::regex_search(html, m, rule)) {
            DefaultFont = m[1];
            DefaultSize = std::stoi(m[2]) * 100 + std::stoi(m[3]);
            return;
        }
        const TLXOCharAttrEntry& defaults = first.DefaultAttributes()->Entry();
        int32_t font = -1;
        if (defaults.Find(AttrCode::CharFont, font))
            DefaultFont = first.DocumentProps()->GetFontName(font);
        defaults.Find(AttrCode::CharFontSize, DefaultSize);
    }
    std::string Dump(TParagraph* first) {
        std::string out;
        for (TParagraph* p = first; p; p = p->Next()) Paragraph(p, out);
        // A page without paragraphs reads back with the read's first,
        // empty paragraph.
        return out == "(P )" ? std::string() : out;
    }
    void Paragraph(TParagraph* p, std::string& out) {
        if (OnlyBlanksAndUncarried(p)) return;
        out += "(";
        TLXOTextStyle* list = p->GetNumberStyle();
        if (p->ParType() == kParTypeTable) {
            out += "T";
        } else if (p->ParType() == kParTypeRow) {
            out += "R";
        } else if (p->HasState(kParCell)) {
            out += "C";
            if (p->HasState(kParHMergeCont)) out += "h";
            if (p->HasState(kParVMergeCont)) out += "v";
        } else if (list) {
            // Bullets, circles and dashes are unordered lists, every other
            // numbering an ordered one.
            const int32_t mode = list->GetAttr(AttrCode::NumberMode, 24);
            const bool bullet = mode == -2 || mode == 19 || mode == 24;
            out += std::string("L") + (bullet ? "b" : "n");
        } else {
            out += "P";
        }
        std::vector<uint8_t> codes = {AttrCode::Alignment};
        if (!list)
            codes.insert(codes.end(),
                         {AttrCode::IndentLeft, AttrCode::IndentRight, AttrCode::IndentFirst});
        if (p->HasState(kParCell))
            codes.insert(codes.end(), {AttrCode::ColWidth, AttrCode::ColWidthPercent});
        for (uint8_t code : codes) {
            int32_t value = 0;
            if (p->FindAttr(code, value) && value != 0)
                out += " " + std::to_string(code) + "=" + std::to_string(value);
        }
        out += " ";
        std::string last;
        TLXOCharAttrInterface chars(Props);
        for (int32_t i = 0; i < p->Count(); ++i) {
            TLXOCharAttrEntry e;
            chars.GetEntry(p->WordAt(i), e);
            int32_t on = 0, font = -1, size = 0, color = -1;
            e.Find(AttrCode::CharStyleON, on);
            std::string key = "{" + std::to_string(on & 0x3F);
            if (Effective(p, e, AttrCode::CharFont, font) &&
                Props->GetFontName(font) != DefaultFont)
                key += " " + Props->GetFontName(font);
            if (Effective(p, e, AttrCode::CharFontSize, size) && size != DefaultSize)
                key += " " + std::to_string(size);
            if (Effective(p, e, AttrCode::CharColor, color))
                key += " #" + std::to_string(Props->GetColor(color));
            key += "}";
            // The marks of links, bookmarks and other paired objects carry
            // no attributes in HTML: only characters and pictures show them.
            TLXOTextObj* mark = p->ObjectAt(i);
            if (!mark || mark->Type == TLXOTextObjType::lxoobjImage) {
                if (key != last) out += key;
                last = key;
            }
            if (TLXOTextObj* obj = mark) {
                if (!Carried(obj)) continue;
                if (obj->Type == TLXOTextObjType::lxoobjImage) {
                    out += Picture(obj);
                    continue;
                }
                out += "@" + std::to_string(static_cast<int>(obj->Type));
                // A closing object repeats its opening one.
                if (!obj->Mode.Contains(TLXOTextObjMode::lxomClosing))
                    out += ":" + obj->Name + ":" + obj->Source;
                continue;
            }
            const char16_t c = p->Text()[i];
            out +=
                c < 128 && c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
        }
        // Children of paragraphs other than tables, rows and cells are read
        // back as the paragraphs after them (a division in a division).
        const bool container = p->IsTableOrRowPar() || p->HasState(kParCell);
        if (container)
            for (TParagraph* c = p->FirstChild(); c; c = c->Next()) Paragraph(c, out);
        out += ")";
        if (!container)
            for (TParagraph* c = p->FirstChild(); c; c = c->Next()) Paragraph(c, out);
    }
    static std::string Picture(TLXOTextObj* obj) {
        auto* image = static_cast<TLXOOCustomImage*>(obj->GetObject());
        std::string out =
            "@picture " + std::to_string(obj->GetWidth()) + "x" + std::to_string(obj->GetHeight());
        if (obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
            obj->HasMode(TLXOTextObjMode::lxomAnchorPage))
            out += " placed";
        platform::TMemoryStream saved;
        image->SaveData(&saved);
        const std::string bytes(reinterpret_cast<const char*>(saved.Memory()),
                                static_cast<size_t>(saved.Size()));
        return out + " " + image->GetDefaultExtension() + ":" + std::to_string(bytes.size()) + ":" +
               std::to_string(std::hash<std::string>()(bytes)) + ";";
    }
    // A paragraph of blanks between objects without an HTML form (shapes):
    // written as blanks alone, which HTML collapses to nothing.
    static bool OnlyBlanksAndUncarried(TParagraph* p) {
        if (p->HasChildren() || p->IsTableOrRowPar() || p->HasState(kParCell)) return false;
        bool uncarried = false;
        for (int32_t i = 0; i < p->Count(); ++i) {
            if (TLXOTextObj* obj = p->ObjectAt(i)) {
                if (Carried(obj)) return false;
                uncarried = true;
            } else if (p->Text()[i] != u' ') {
                return false;
            }
        }
        return uncarried;
    }
    // A character value of the character, else of the paragraph's style,
    // else of the document's default font.
    bool Effective(TParagraph* p, const TLXOCharAttrEntry& e, uint8_t code, int32_t& value) {
        if (e.Find(code, value)) return true;
        if (TLXORTFStyleCollection* sheet = Props->StyleSheet())
            if (TLXORTFStyleElement* style = sheet->FindByID(p->StyleID()))
                if (style->TextStyle()->FindAttr(code, value)) return true;
        return false;
    }
    // Objects the writer writes and the reader reads back.
    static bool Carried(const TLXOTextObj* obj) {
        switch (obj->Type) {
            case TLXOTextObjType::lxoobjMergeField:
            case TLXOTextObjType::lxoobjHyperlink:
            case TLXOTextObjType::lxoobjSPANStyle:
            case TLXOTextObjType::lxoobjTextObject:
                return true;
            case TLXOTextObjType::lxoobjBookmark:
                // An anchor marks a place: where the element closes is HTML's.
                return !obj->Mode.Contains(TLXOTextObjMode::lxomClosing);
            case TLXOTextObjType::lxoobjImage:
                // Pictures; shapes and test objects have no HTML form.
                return dynamic_cast<const TLXOOCustomImage*>(obj->GetObject()) != nullptr;
            default:
                return false;
        }
    }
    TLXORTFProps* Props;
    std::string DefaultFont;
    int32_t DefaultSize = -1;
};

// Reads a native page, writes it as HTML (pictures beside the file),
// reads that back: both documents carry the same by TCarried. What only
// one side carries, and so is not compared:
// - the native format's own paragraph kinds, styles, spacing, borders,
//   shading, protection, sections and page setup, headers and footers
//   (left out with "-ignoreheaderfooter,");
// - the document's default font: written as a `div` rule, which the reader
//   keeps as a style named div, so values equal to it count as the default;
// - number texts and bullet kinds of lists (compared as ordered or not);
// - table widths (written as 100 % when the table has none), the width a
//   cell without one takes from the cell above it when read, cells'
//   vertical alignment (middle when the HTML gives none), header cells
//   (written as ordinary cells) and borders (one `border` for a uniform
//   table gives every cell all four sides);
// - where a bookmark closes (HTML closes the anchor with its element);
// - objects without an HTML form (protection, engine and test objects,
//   shapes), and a paragraph of blanks between such objects;
// - of pictures, their rotation, where a placed picture stands (written as
//   an `align` of left or right) and its wrapping, and the file a picture
//   was loaded from (read back as the source naming the written file);
// - children of ordinary paragraphs, which read back as following
//   paragraphs; a page without paragraphs reads back with one empty one.
std::string ReadBack(const std::string& native, std::string* htmlOut = nullptr) {
    formats_dump::TTempFolder folder;
    TDoc first;
    EXPECT_TRUE(first.Load(native, "LETTRIX"));
    const std::string html =
        first.Save("HTML-ignoreheaderfooter,-imgpath:\"" + folder.Path + "/page\"");
    TDoc back;
    EXPECT_TRUE(back.Load(html, "HTML-nospanobjects,", folder.Path + "/page.html"));
    EXPECT_EQ(TCarried(back.doc, html, first.doc).Dump(back.Body()->FirstPar),
              TCarried(first.doc, html, first.doc).Dump(first.Body()->FirstPar))
        << html;
    if (htmlOut) *htmlOut = html;
    return TCarried(back.doc, html, first.doc).Dump(back.Body()->FirstPar);
}

// A page of the renderer's fixtures (tools/tests/fixtures).
std::string RendererFixture(const std::string& name) {
    const std::string here = __FILE__;
    const std::string root = here.substr(0, here.rfind("richtext/formats/tests/"));
    const std::string bytes = formats_dump::FileBytes(root + "tools/tests/fixtures/" + name);
    EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
    return bytes;
}

TEST(HtmlReadBack, NativeFixturesReadBackAsTheyWere) {
    for (const char* name : {"empty", "fixture", "help-page"}) {
        SCOPED_TRACE(name);
        ReadBack(formats_dump::TestFile("golden", std::string(name) + ".lrx"));
    }
    for (const char* name : {"pictures.lrx", "links-lists-tabs.lrx"}) {
        SCOPED_TRACE(name);
        ReadBack(RendererFixture(name));
    }
}

// Pictures written as files beside the page read back with their size and
// their bytes where they stood: in a line, in table cells, in a list item,
// inside a link and placed beside their paragraph.
TEST(HtmlReadBack, PicturesBesideThePageComeBackInTheirPlaces) {
    std::string html;
    const std::string carried = ReadBack(RendererFixture("picture-places.lrx"), &html);
    const std::regex picture("@picture ([0-9]+x[0-9]+)( placed)? ([A-Z]+):([0-9]+):[0-9]+;");
    EXPECT_EQ(std::regex_replace(carried, picture, "[$1$2 $3]"),
              "(P {1 1400}Pictures in their places)"
              "(P {0}A logo [960x720 PNG] in the middle of a line.)"
              "(P {0}In a table:)(T (R (C {0}Photo: [1440x720 JPG])(C {0}[480x480 BMP])))"
              "(Lb {0}A list item with a picture: [360x360 PNG])"
              "(P {0}A picture that is a link: @2::http://example.com/large.png[600x600 PNG]@2)"
              "(P {0}A picture placed at the right of this paragraph.[1200x1200 placed PNG])"
              "(P {0}The end.)")
        << html;
    // Every picture was read from a file, none from the page's own bytes.
    for (const char* name : {"page_0001.PNG", "page_0001.JPG", "page_0001.BMP", "page_0002.PNG",
                             "page_0003.PNG", "page_0004.PNG"})
        EXPECT_NE(html.find(std::string("src=\"./") + name + "\""), std::string::npos)
            << name << html;
}

// Tables with spans over rows and columns, pixel and percentage widths, a
// table nested in a cell and a cell holding two paragraphs.
TEST(HtmlReadBack, TablesWithSpansWidthsAndNesting) {
    const std::string page =
        "<!Lettrix_Format V=610/>\r\n"
        "<div>Before</div>"
        "<table><tr><td lxosty=[[COLWIDTH:1440;]]>A</td><td mode=2></td>"
        "<td lxosty=[[COLWIDTH_PC:2500;]]>C</td></tr>"
        "<tr><td lxosty=[[COLWIDTH:2880;]]>D</td><td lxosty=[[COLWIDTH:720;]]>E</td>"
        "<td>F<p>G</p></td></tr>"
        "<tr><td mode=4></td><td "
        "lxosty=[[COLWIDTH:1440;]]><table><tr><td>in</td><td>side</td></tr></table></td>"
        "<td lxosty=[[Alignment:2;]]>H</td></tr></table>"
        "<div>After</div>";
    std::string html;
    const std::string carried = ReadBack(page, &html);
    EXPECT_EQ(carried,
              "(P {0}Before)(T (R (C 176=1440 {0}A)(Ch )(C 175=2500 {0}C))"
              "(R (C 176=2880 {0}D)(C 176=720 {0}E)(C {0}F(P {0}G)))"
              "(R (Cv )(C 176=1440 (T (R (C {0}in)(C {0}side))))(C 29=2 {0}H)))(P {0}After)")
        << html;
}

// A bookmark around a link whose text has two fonts: the anchors do not
// nest, and the link keeps all its text.
TEST(HtmlReadBack, ALinkInsideABookmarkKeepsItsText) {
    const std::string page =
        "<!Lettrix_Format V=610/>\r\n"
        "<cs nr=1/><cs nr=2 lxosty=[[CharFont:'Courier New';]]/>"
        "<div><begin Tag=1 lxosty=[[Type:3;Mode:3;Name:[[start]];]] ch=1/><c nr=1/>x"
        "<begin Tag=2 lxosty=[[Type:2;Mode:3;Source:[[http://a.org/]];]] ch=1/>link "
        "<c nr=2/>code<c nr=1/> more<end Tag=2 ch=1/><end Tag=1 ch=1/> after</div>";
    std::string html;
    ReadBack(page, &html);
    // A bookmark inside a link stands as an empty anchor between two parts
    // of the link, which read back as two links to the same place.
    TDoc inner;
    ASSERT_TRUE(inner.Load(
        "<!Lettrix_Format V=610/>\r\n"
        "<div>a <begin Tag=3 lxosty=[[Type:2;Mode:3;Source:[[http://b.org/]];]] ch=1/>in "
        "<begin Tag=4 lxosty=[[Type:3;Mode:3;Name:[[inner]];]] ch=1/>the link"
        "<end Tag=4 ch=1/><end Tag=3 ch=1/></div>",
        "LETTRIX"));
    html += inner.Save("HTML");
    EXPECT_NE(html.find("<div>a <a href=\"http://b.org/\">in </a><a name=\"inner\"></a>"
                        "<a href=\"http://b.org/\">the link</a></div>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<a name=\"start\">x<a"), std::string::npos) << html;
    // No anchor starts while another is open.
    int32_t open = 0;
    for (size_t i = html.find("<a"); i != std::string::npos; i = html.find("<a", i + 1)) {
        const size_t end = html.find("</a>", i);
        const size_t next = html.find("<a", i + 1);
        ASSERT_NE(end, std::string::npos) << html;
        EXPECT_TRUE(next == std::string::npos || next > end) << html;
        ++open;
    }
    EXPECT_GE(open, 4);
}

// A native page of paragraphs whose words carry random mixes of the six
// style bits, with links and bookmarks over some of them (a bookmark never
// around a link), from one seed.
std::string RandomStyledPage(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::string sets;
    std::string body;
    int32_t tag = 0;
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
    const int32_t paragraphs = 1 + static_cast<int32_t>(pick(6));
    for (int32_t p = 0; p < paragraphs; ++p) {
        body += "<div>";
        const int32_t runs = 1 + static_cast<int32_t>(pick(12));
        int32_t objectLeft = 0;
        std::string closing;
        for (int32_t r = 0; r < runs; ++r) {
            if (objectLeft == 0 && pick(5) == 0) {
                ++tag;
                objectLeft = 1 + static_cast<int32_t>(pick(3));
                const bool link = pick(2) == 0;
                body += "<begin Tag=" + std::to_string(tag) + " lxosty=[[Type:" +
                        (link ? "2;Mode:3;Source:[[http://a.org/" + std::to_string(tag) + "]];"
                              : "3;Mode:3;Name:[[mark" + std::to_string(tag) + "]];") +
                        "]] ch=1/>";
                closing = "<end Tag=" + std::to_string(tag) + " ch=1/>";
            }
            // Superscript and subscript exclude each other.
            uint32_t bits = pick(64);
            if ((bits & 48) == 48) bits &= ~16u;
            const int32_t nr = static_cast<int32_t>(bits) + 1;
            sets += "<cs nr=" + std::to_string(nr) +
                    " lxosty=[[CharStyleMask:63;CharStyleON:" + std::to_string(bits) + ";]]/>";
            body += "<c nr=" + std::to_string(nr) + "/>" + kWords[pick(6)];
            if (r + 1 < runs) body += " ";
            if (objectLeft > 0 && --objectLeft == 0) body += closing;
        }
        if (objectLeft > 0) body += closing;
        body += "</div>";
    }
    return "<!Lettrix_Format V=610/>\r\n" + sets + body;
}

// Native pages written as HTML and read back keep their text, the six
// style bits of every character, their links and their bookmarks.
TEST(HtmlReadBack, RandomStyleRunsLinksAndBookmarks) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        ReadBack(RandomStyledPage(seed));
    }
}

}  // namespace
}  // namespace htmlreadback_test
}  // namespace richtext
