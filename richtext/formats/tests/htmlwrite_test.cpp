// The HTML writer: golden HTML for paragraphs, styles, runs, lists, tables,
// links and the engine's objects; option words and writing options; picture
// files; escaping of outside text; refused output.
#include "richtext/formats/htmlwrite.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/shape.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace htmlwrite_test {
namespace {

using testing::TEditFixture;

// Load puts this line in front of the page text it is given. A page that already has a first line
// of its own, such as a golden .lrx file, must lose that line first, or the text would hold two.
constexpr const char* kMarker = "<!Lettrix_Format V=610/>\r\n";

// Copies by Memory() and Size(), so the stream's current position does not matter and zero bytes
// in the content are kept. The result is a copy and outlives the stream.
std::string Bytes(platform::TMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// A document read from the native format and written as HTML.
struct THtmlDoc : TEditFixture {
    // The codec is installed as a plain pointer to a member of this fixture. Members are built
    // before this body runs, so the pointer is valid here. The readers, writers and object classes
    // registered below are what lets LETTRIX pages load, and HTML and LETTRIX be written; a test
    // that saves in another format has to register its writer itself.
    THtmlDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterReaders({&TLETTRIXReader::Class()});
        env.RegisterWriters({&TLXOHTMLWriter::Class(), &TLETTRIXWriter::Class()});
        env.RegisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()});
    }
    // Runs before the codec member is destroyed, so the global pointer never outlives its target.
    // The setting is shared: with two fixtures alive the later one's codec is in use, and the
    // first one destroyed leaves none for the other.
    ~THtmlDoc() { platform::SetImageCodec(nullptr); }
    // Header and footer blocks stand in the same list as the body, so the body is searched by kind
    // and not taken from index 0. Returns null when no block has that kind; the tests dereference
    // the result directly and therefore need a document with a body.
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Takes a native page without its marker line. The ASSERT leaves only this function: after a
    // failed load the calling test is marked as failed but goes on running with whatever the
    // document holds.
    void Load(const std::string& page) {
        platform::TMemoryStream s;
        const std::string text = kMarker + page;
        s.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        // Writing leaves the position behind the last byte, and the reader would find nothing
        // there without the rewind.
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = "LETTRIX";
        ASSERT_TRUE(doc.LoadFromStream(params));
    }
    // The option text is joined straight onto "HTML", so it has to bring its own leading "-", as
    // in "-onlybody,". The numeric kHTML... flags travel separately as the save's option argument.
    // EXPECT instead of ASSERT lets a failed save still return its bytes, which then show up in
    // the caller's comparison.
    std::string Html(const std::string& options = "", uint16_t htmlOptions = 0) {
        platform::TMemoryStream s;
        EXPECT_TRUE(doc.SaveToStream(Body(), s, htmlOptions, 0, "", "HTML" + options));
        return Bytes(s);
    }
    // Owned here because SetImageCodec is given only its address; it has to live as long as the
    // fixture has it installed.
    platform::TQtImageCodec codec;
};

// The HTML of a page; Body is what stands between "<body>\r\n" and
// "</body></html>" when the document has no styles.
std::string Page(const std::string& body) {
    return "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
           "charset=windows-1252\"></head><body>\r\n" +
           body + "</body></html>";
}

// Character sets used by the cases: 1 bold, 2 bold italic, 3 italic, 4
// underlined superscript, 5 strike-out subscript.
constexpr const char* kSets =
    "<cs nr=1 lxosty=[[CharStyleMask:1;CharStyleON:1;]]/>"
    "<cs nr=2 lxosty=[[CharStyleMask:3;CharStyleON:3;]]/>"
    "<cs nr=3 lxosty=[[CharStyleMask:2;CharStyleON:2;]]/>"
    "<cs nr=4 lxosty=[[CharStyleMask:20;CharStyleON:20;]]/>"
    "<cs nr=5 lxosty=[[CharStyleMask:40;CharStyleON:40;]]/>";

// The cases fill this struct by position, so a new field or a changed order has to be carried
// through each table that uses it.
struct TGoldenCase {
    const char* name;
    std::string page;
    // Option words with their leading "-", or empty for the writer's defaults.
    std::string options;
    uint16_t htmlOptions;
    // The complete expected output, compared byte for byte, line ends included.
    std::string html;
};

// Each case gets a new document, so character sets, style sheets and number styles of one case
// cannot reach the next. The trace carries the case name into the failure message, since all cases
// share one EXPECT.
void RunCases(const std::vector<TGoldenCase>& cases) {
    for (const TGoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        THtmlDoc fx;
        fx.Load(c.page);
        EXPECT_EQ(fx.Html(c.options, c.htmlOptions), c.html);
    }
}

// Blanks show the rule HTML forces on the writer, as browsers fold runs of them: in "a   b" the
// first blank stays plain and the other two become &nbsp;. A tab inside the text stays &#9;, while
// a tab at the start of a paragraph becomes eight &nbsp;. An empty paragraph is filled with one
// &nbsp; so that it keeps its height, unless kHTMLNoEmptyParSpace is set.
TEST(HtmlWriterGolden, ParagraphsCharactersAndEmptyParagraphs) {
    RunCases({
        {"a document without styles", "<div>Hello</div>", "", 0, Page("<div>Hello</div>\r\n")},
        {"blanks and tabs", "<div>a   b&#9;c</div><div>&#9;x</div>", "", 0,
         Page("<div>a &nbsp;&nbsp;b&#9;c</div>\r\n"
              "<div>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;x</div>\r\n")},
        {"markup characters, quotes and characters above 255",
         "<div>&lt;a&gt; &amp; &#34;q&#34; &#163;&#160;&#8364;&#1049;</div>", "", 0,
         Page("<div>&lt;a&gt; &amp; &#34;q&#34; &pound;&nbsp;&#8364;&#1049;</div>\r\n")},
        {"the euro sign under another code page", "<div>&#8364;&#233;</div>", "-codepage1250", 0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1250\"></head><body>\r\n<div>&#8364;&#233;</div>\r\n</body></html>"},
        {"a soft line break and a soft hyphen", "<div>a&#10;b<hy/>c</div>", "", 0,
         Page("<div>a<br/>b&shy;c</div>\r\n")},
        {"an empty paragraph", "<div></div>", "", 0, Page("<div>&nbsp;</div>\r\n")},
        {"an empty paragraph with option 2", "<div></div>", "", kHTMLNoEmptyParSpace,
         Page("<div></div>\r\n")},
        {"a page break and a paragraph name", "<div mode=64 name=\"a&quot;b\">x</div>", "", 0,
         Page("<div style=\"page-break-before:always;\" name=\"a&#34;b\">x</div>\r\n")},
        {"alignment as an attribute", "<div lxosty=[[Alignment:1;]]>x</div>",
         "-dontwritestyleparam,", 0, Page("<div align=center>x</div>\r\n")},
        {"only the body", "<div>x</div>", "-onlybody,", 0, "<div>x</div>\r\n"},
        {"no head and body with option 4", "<div>x</div>", "", kHTMLNoHeadBody,
         "<html>\r\n<div>x</div>\r\n"},
    });
}

// Going from one run to the next, the writer keeps the tags both runs share. From bold to bold
// italic only <i> is opened. From bold italic to italic, <b> has to go, but <i> was opened inside
// it, so both are closed and <i> is opened again. With kHTMLReopenAllStyleTags nothing is shared,
// and each run closes its own tags.
TEST(HtmlWriterGolden, StyleTagsOpenAndCloseByDifference) {
    // The second paragraph uses sets 4 and 5, whose masks are sums: 20 is 4 plus 16, giving <u>
    // and <sup>, and 40 is 8 plus 32, giving <s> and <sub>. These two runs share no tag, so their
    // expected HTML is the same with and without the reopen option.
    const std::string page = std::string(kSets) +
                             "<div><c nr=1/>B<c nr=2/>BI<c nr=3/>I</div>"
                             "<div><c nr=4/>u<c nr=5/>s</div>";
    RunCases({
        {"by difference", page, "", 0,
         Page("<div><b>B<i>BI</i></b><i>I</i></div>\r\n"
              "<div><u><sup>u</sup></u><s><sub>s</sub></s></div>\r\n")},
        {"a tag closes only after the tags opened after it",
         std::string(kSets) + "<cs nr=6 lxosty=[[CharStyleMask:4;CharStyleON:4;]]/>" +
             "<cs nr=7 lxosty=[[CharStyleMask:7;CharStyleON:7;]]/>" +
             "<div><c nr=6/>U<c nr=7/>UBI<c nr=1/>B<c nr=3/>I</div>",
         "", 0, Page("<div><u>U<i><b>UBI</b></i></u><b>B</b><i>I</i></div>\r\n")},
        {"all reopened with option 1", page, "", kHTMLReopenAllStyleTags,
         Page("<div><b>B</b><i><b>BI</b></i><i>I</i></div>\r\n"
              "<div><u><sup>u</sup></u><s><sub>s</sub></s></div>\r\n")},
    });
}

TEST(HtmlWriterGolden, RunFontsAsSpansOrFontElements) {
    // Font sizes are stored in hundredths of a point, so 1200 becomes 12.00pt and 850 becomes
    // 8.50pt. Colours hold red in the low byte: $00123456 has red 56, green 34 and blue 12 and is
    // written as #563412.
    const std::string page =
        "<cs nr=1 lxosty=[[CharFont:'Georgia';CharFontSize:1200;CharColor:clRed;]]/>"
        "<cs nr=2 lxosty=[[CharFontSize:850;CharBGColor:clYellow;]]/>"
        "<cs nr=3 lxosty=[[CharFontSize:3000;CharColor:$00123456;]]/>"
        "<div><c nr=1/>a<c nr=2/>b<c nr=3/>c</div>";
    // Font elements know only the sizes 1 to 7, so 12pt is written as 3 and 30pt as 7. The run at
    // 8.50pt gets no font element, and its background colour, which <font> cannot express, stays
    // in a span. kHTMLSpanCSS wins over -writefont: the third case expects the same HTML as the
    // first.
    RunCases({
        {"css in spans", page, "", 0,
         Page("<div><span style=\"color:red;font-family:'Georgia';font-size:12.00pt;\">a</span>"
              "<span style=\"background-color:yellow;font-size:8.50pt;\">b</span>"
              "<span style=\"color:#563412;font-size:30.00pt;\">c</span></div>\r\n")},
        {"font elements", page, "-writefont,", 0,
         Page("<div><font face=\"Georgia\" size=3 color=\"red\">a</font>"
              "<span style=\"background-color:yellow;\">b</span>"
              "<font size=7 color=\"#563412\">c</font></div>\r\n")},
        {"spans even under -writefont, with option 0x40", page, "-writefont,", kHTMLSpanCSS,
         Page("<div><span style=\"color:red;font-family:'Georgia';font-size:12.00pt;\">a</span>"
              "<span style=\"background-color:yellow;font-size:8.50pt;\">b</span>"
              "<span style=\"color:#563412;font-size:30.00pt;\">c</span></div>\r\n")},
        {"the default font named in runs without one", std::string(kSets) + "<div><c nr=1/>b</div>",
         "-usedefaultfont,-writeallfontnames,", 0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body style=\"font-family:Arial;font-size:11.00pt\">\r\n"
         "<div><b><span style=\"font-family:'Arial';\">b</span></b></div>\r\n</body></html>"},
        {"style tags only", page, "-dontwritefontparams,", 0, Page("<div>abc</div>\r\n")},
    });
}

TEST(HtmlWriterGolden, StyleSheetRulesAndClasses) {
    // The names test how a style turns into a selector. A blank is not allowed there, so "Heading
    // 1" becomes Heading_1. "p.note" is split at the dot: the paragraph is written as <p> with
    // class "note" in place of <div>.
    const std::string sheet =
        "<stylesheet>"
        "<pstyle name=\"Heading 1\" nr=1 lxosty=[[CharFontSize:1400;]]/>"
        "<pstyle name=\"p.note\" nr=2 lxosty=[[CharFontSize:900;]]/>"
        "</stylesheet>";
    // The expected rules keep the order of the style sheet, and the rule for div with the default
    // font follows them. The paragraphs still repeat the style's size in a span, so the text looks
    // the same when the style block is left out, as in the second case.
    const std::string head =
        "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=windows-1252\">\r\n<style><!--\r\n"
        "Heading_1{font-size:14.00pt;}\r\n"
        "p.note{font-size:9.00pt;}\r\n"
        "div{font-family:'Arial';font-size:11.00pt;}\r\n"
        "\r\n--></style></head><body>\r\n";
    RunCases({
        {"a blank and a dot in style names",
         sheet + "<div base=1>Title</div><div base=2>Note</div>", "", 0,
         head +
             "<div class=\"Heading_1\"><span style=\"font-size:14.00pt;\">Title</span></div>\r\n"
             "<p class=\"note\"><span style=\"font-size:9.00pt;\">Note</span></p>\r\n" +
             "</body></html>"},
        {"no style block with option 8", sheet + "<div base=1>T</div>", "", kHTMLNoStyleBlock,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body>\r\n"
         "<div class=\"Heading_1\"><span style=\"font-size:14.00pt;\">T</span></div>\r\n"
         "</body></html>"},
        {"a linked style sheet", sheet + "<div base=1>T</div>", "-csspath:\"C:\\Help\\Site.css\"",
         0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"><link rel=\"stylesheet\" "
         "href=\"C:\\Help\\Site.css\"/></head><body>\r\n"
         "<div class=\"Heading_1\"><span style=\"font-size:14.00pt;\">T</span></div>\r\n"
         "</body></html>"},
    });
}

TEST(HtmlWriterGolden, DefaultFontOnBodyOrAsBaseFont) {
    // Used by the cases that move the default font or leave it in the runs. The first case writes
    // its own page, since it also needs a bold run to show that <b> stands outside the font span.
    const std::string page =
        "<StandardFont lxocss=\"CharFont:'Verdana';CharFontSize:1000;\"/><div>x</div>";
    // The default font is written in one place. Without -usedefaultfont it completes each run's
    // span; with it, it goes into the body style, or into <basefont> when -writebasefont or
    // kHTMLBaseFont is given, and the runs carry no font. -pageinfo alone moves only the margins,
    // so the span stays in the last case.
    RunCases({
        {"runs are completed with the default font",
         std::string("<StandardFont lxocss=\"CharFont:'Verdana';CharFontSize:1000;\"/>") +
             "<cs nr=1 lxosty=[[CharStyleMask:1;CharStyleON:1;]]/><div><c nr=1/>x</div>",
         "", 0,
         Page("<div><b><span style=\"font-family:'Verdana';font-size:10.00pt;\">x</span></b>"
              "</div>\r\n")},
        {"the default font on body", page, "-usedefaultfont,", 0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body style=\"font-family:Verdana;font-size:10.00pt\">\r\n"
         "<div>x</div>\r\n</body></html>"},
        {"the default font as basefont", page, "-usedefaultfont,-writebasefont,", 0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body>\r\n"
         "<basefont style=\"font-family:'Verdana';font-size:10.00pt;\"/><div>x</div>\r\n"
         "</body></html>"},
        {"basefont with option 0x10", page, "-usedefaultfont,", kHTMLBaseFont,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body>\r\n"
         "<basefont style=\"font-family:'Verdana';font-size:10.00pt;\"/><div>x</div>\r\n"
         "</body></html>"},
        {"page margins on body", page, "-pageinfo,", 0,
         "<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=windows-1252\"></head><body style=\"margin-left:1.31in;margin-right:1.31in;"
         "margin-top:1.00in;margin-bottom:1.00in\">\r\n"
         "<div><span style=\"font-family:'Verdana';font-size:10.00pt;\">x</span></div>\r\n"
         "</body></html>"},
    });
}

TEST(HtmlWriterGolden, TablesWithSpansAndBorders) {
    // The opening tag is cut in two because a uniform border puts its border=1 between these
    // parts.
    const std::string open = "<table cellpadding=\"0\" cellspacing=\"0\"";
    const std::string tail = " width=100% style=\"padding:0px;margin:0px;\">";
    // In the native page mode=2 marks a cell merged into its left neighbour and mode=4 one merged
    // into the cell above. Empty ones produce no <td> but are counted in the span of the cell they
    // belong to: one cell and two mode=4 cells below it give rowspan=3. Widths are in twips, 1440
    // to the inch, so 1440 becomes 96 pixels and 2160 becomes 1.50in; COLWIDTH_PC is in hundredths
    // of a percent, so 2500 is 25%.
    RunCases({
        {"colspan and its continuation cell",
         "<table><tr><td>A</td><td mode=2></td><td>C</td></tr>"
         "<tr><td>D</td><td>E</td><td>F</td></tr></table>",
         "", 0,
         Page(open + tail + "<tr valign=top><td colspan=2>A</td>\r\n<td>C</td>\r\n</tr>\r\n" +
              "<tr valign=top><td>D</td>\r\n<td>E</td>\r\n<td>F</td>\r\n</tr>\r\n" +
              "</table>\r\n")},
        {"rowspan over three rows",
         "<table><tr><td>A</td><td>B</td></tr><tr><td mode=4></td><td>C</td></tr>"
         "<tr><td mode=4></td><td>D</td></tr></table>",
         "", 0,
         Page(open + tail + "<tr valign=top><td rowspan=3>A</td>\r\n<td>B</td>\r\n</tr>\r\n" +
              "<tr valign=top><td>C</td>\r\n</tr>\r\n<tr valign=top><td>D</td>\r\n</tr>\r\n" +
              "</table>\r\n")},
        // Merged-away cells that hold text become cells of their own and
        // end the span before them.
        {"a merged-away cell with text",
         "<table><tr><td>A</td><td mode=2>B</td><td>C</td></tr>"
         "<tr><td>D</td><td mode=2></td><td>F</td></tr></table>",
         "", 0,
         Page(open + tail + "<tr valign=top><td>A</td>\r\n<td>B</td>\r\n<td>C</td>\r\n</tr>\r\n" +
              "<tr valign=top><td colspan=2>D</td>\r\n<td>F</td>\r\n</tr>\r\n" + "</table>\r\n")},
        {"a cell merged from above with text",
         "<table><tr><td>E</td><td>F</td></tr><tr><td mode=4>G</td><td>H</td></tr>"
         "<tr><td mode=4></td><td>I</td></tr></table>",
         "", 0,
         Page(open + tail + "<tr valign=top><td>E</td>\r\n<td>F</td>\r\n</tr>\r\n" +
              "<tr valign=top><td rowspan=2>G</td>\r\n<td>H</td>\r\n</tr>\r\n" +
              "<tr valign=top><td>I</td>\r\n</tr>\r\n</table>\r\n")},
        {"a short last row",
         "<table><tr><td>A</td><td>B</td><td>C</td></tr><tr><td>D</td><td></td></tr></table>", "",
         kHTMLNoEmptyParSpace,
         Page(open + tail + "<tr valign=top><td>A</td>\r\n<td>B</td>\r\n<td>C</td>\r\n" +
              "</tr>\r\n<tr valign=top><td>D</td>\r\n<td colspan=2></td>\r\n</tr>\r\n" +
              "</table>\r\n")},
        {"uniform borders",
         "<table><tr><td lxosty=[[BorderFlags:7;BorderColor:clRed;]]>A</td></tr>"
         "<tr><td lxosty=[[BorderFlags:15;BorderColor:clRed;]]>B</td></tr></table>",
         "", 0,
         Page(open + " border=1" + tail + "<tr valign=top><td>A</td>\r\n</tr>\r\n" +
              "<tr valign=top><td>B</td>\r\n</tr>\r\n</table>\r\n")},
        {"cell widths, alignment and a name",
         "<table><tr lxosty=[[VertAlignment:2;]]><td lxosty=[[COLWIDTH:1440;VertAlignment:1;]]"
         " name=\"n1\">A</td><td lxosty=[[COLWIDTH_PC:2500;]]>B</td></tr></table>",
         "", 0,
         Page(open + tail + "<tr valign=bottom style=\"vertical-align:bottom;\">" +
              "<td width=96 valign=middle style=\"vertical-align:middle;\" name=\"n1\">A</td>\r\n" +
              "<td width=25%>B</td>\r\n</tr>\r\n</table>\r\n")},
        {"measured widths for cells without their own", "<table><tr><td>A</td></tr></table>",
         "-writeallcolwidths,", 0,
         Page(open + tail + "<tr valign=top><td width=0>A</td>\r\n</tr>\r\n</table>\r\n")},
        {"cell widths in inches", "<table><tr><td lxosty=[[COLWIDTH:2160;]]>A</td></tr></table>",
         "-nostdwidthheight,", 0,
         Page(open + tail + "<tr valign=top><td style=\"width:1.50in;\">A</td>\r\n</tr>\r\n" +
              "</table>\r\n")},
    });
}

TEST(HtmlWriterGolden, ACellHoldingOnlyATableKeepsItsStartAndEnd) {
    // The outer cell has no text of its own, only the inner table. It must still be written as a
    // <td>, or "B" would move into the first column.
    const std::string page =
        "<table><tr><td><table><tr><td>in</td></tr></table></td>"
        "<td>B</td></tr></table>";
    const std::string table =
        "<table cellpadding=\"0\" cellspacing=\"0\" width=100% "
        "style=\"padding:0px;margin:0px;\">";
    THtmlDoc fx;
    fx.Load(page);
    EXPECT_EQ(fx.Html(), Page(table + "<tr valign=top><td>" + table +
                              "<tr valign=top><td>in</td>\r\n</tr>\r\n</table>\r\n</td>\r\n"
                              "<td>B</td>\r\n</tr>\r\n</table>\r\n"));
    // The native page keeps the cell too, and reads back with both cells.
    platform::TMemoryStream s;
    // Saves the same document again, this time through the native writer, to check that the outer
    // cell survives there as well.
    ASSERT_TRUE(fx.doc.SaveToStream(fx.Body(), s, 0, 0, "", "LETTRIX"));
    const std::string native = Bytes(s);
    EXPECT_NE(native.find("<tr><td><table>"), std::string::npos) << native;
    THtmlDoc back;
    // The saved text starts with its own marker line. It is cut off up to the first line end
    // because Load adds one.
    back.Load(native.substr(native.find('\n') + 1));
    // The first paragraph of the body is the table and its first child the row, so the child count
    // of the row is the number of outer cells.
    TParagraph* row = back.Body()->FirstPar->FirstChild();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ChildCount(), 2);
    EXPECT_EQ(back.Html("-usedefaultfont,"), fx.Html("-usedefaultfont,"));
}

TEST(HtmlWriterGolden, BordersOfANonUniformTableGoIntoEachCell) {
    // With 15 in every cell the last row, without its bottom bit, gives 7,
    // not the reference 15; a first row that differs makes it non-uniform
    // too.
    for (const char* firstRow : {"15", "7"}) {
        // With "15" the reference is 15 and the first row agrees with it, but C and D count as 7.
        // With "7" the reference is 7, and B, at 15 in a row that is not the last, already
        // differs.
        SCOPED_TRACE(firstRow);
        THtmlDoc fx;
        fx.Load(std::string("<table><tr><td lxosty=[[BorderFlags:") + firstRow +
                ";]]>A</td><td lxosty=[[BorderFlags:15;]]>B</td></tr>"
                "<tr><td lxosty=[[BorderFlags:15;]]>C</td><td lxosty=[[BorderFlags:15;]]>D</td>"
                "</tr></table>");
        const std::string html = fx.Html();
        // The blank before "border=" matters: it finds the table's attribute and does not match
        // the border properties inside a cell's style text.
        EXPECT_EQ(html.find(" border="), std::string::npos) << html;
        EXPECT_NE(html.find("<td style=\"border"), std::string::npos) << html;
    }
}

TEST(HtmlWriterGolden, ListsOfEveryKind) {
    // The start and end texts are stored whole because the line ends after them are not uniform.
    struct Case {
        int32_t mode;
        std::string start, end;
    };
    // Line ends are part of the expectation. Modes -2 and -1 have one after the opening tag and
    // the typed lists have none; after the closing tag only -2 and 24 have one. A change that
    // evens these out makes this test fail.
    const Case kCases[] = {
        {-2, "<ul>\r\n", "</ul>\r\n"},
        {-1, "<ol>\r\n", "</ol>"},
        {2, "<ol type=\"I\">", "</ol>"},
        {3, "<ol type=\"i\">", "</ol>"},
        {4, "<ol type=\"A\">", "</ol>"},
        {5, "<ol type=\"a\">", "</ol>"},
        {19, "<ul style=\"list-style-type:circle;\">", "</ul>"},
        {24, "<ul style=\"list-style-type:bullet;\">", "</ul>\r\n"},
        {1, "<ol type=\"1\">", "</ol>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        THtmlDoc fx;
        // Two items with the same style must end up in one list, and the plain paragraph after
        // them shows that the list is closed before other content begins.
        fx.Load("<numberstyles><nstyle id=129 lxosty=[[NumberMode:" + std::to_string(c.mode) +
                ";]]/></numberstyles>"
                "<li lxosty=[[NumberStyle:129;]]>one</li><li lxosty=[[NumberStyle:129;]]>two</li>"
                "<div>after</div>");
        EXPECT_EQ(fx.Html(), Page(c.start + "<li>one</li>\r\n<li>two</li>\r\n" + c.end +
                                  "<div>after</div>\r\n"));
    }
}

TEST(HtmlWriterGolden, ListsInCellsAndAListThatChanges) {
    // Two styles with different ids, one giving <ul> and one giving <ol>, so that a change of
    // style between neighbouring items is visible in the tags.
    const std::string styles =
        "<numberstyles><nstyle id=129 lxosty=[[NumberMode:-2;]]/>"
        "<nstyle id=130 lxosty=[[NumberMode:-1;]]/></numberstyles>";
    // When the numbering style changes, the open list is closed before the next one starts. A list
    // inside a cell is closed before </td>, so that it cannot reach into the next cell. The last
    // list paragraph of a document has nothing after it, and its list still has to be closed ahead
    // of </body>.
    RunCases({
        {"two lists in a row",
         styles + "<li lxosty=[[NumberStyle:129;]]>a</li>"
                  "<li lxosty=[[NumberStyle:130;]]>b</li>",
         "", 0, Page("<ul>\r\n<li>a</li>\r\n</ul>\r\n<ol>\r\n<li>b</li>\r\n</ol>")},
        {"a cell with a numbering style",
         styles + "<table><tr><td lxosty=[[NumberStyle:129;]]>a</td><td>b</td></tr></table>", "", 0,
         Page("<table cellpadding=\"0\" cellspacing=\"0\" width=100% "
              "style=\"padding:0px;margin:0px;\"><tr valign=top><td><ul>\r\n<li>a</ul>\r\n</td>\r\n"
              "<td>b</td>\r\n</tr>\r\n</table>\r\n")},
        {"list paragraphs in a cell",
         styles + "<table><tr><td><li lxosty=[[NumberStyle:130;]]>a</li>"
                  "<li lxosty=[[NumberStyle:130;]]>b</li></td></tr></table>",
         "", 0,
         Page("<table cellpadding=\"0\" cellspacing=\"0\" width=100% "
              "style=\"padding:0px;margin:0px;\"><tr valign=top><td><ol>\r\n<li>a</li>\r\n"
              "<li>b</li>\r\n</ol></td>\r\n</tr>\r\n</table>\r\n")},
    });
}

TEST(HtmlWriterGolden, LinksBookmarksFieldsAndSpans) {
    // The begin and end marks belong together by their Tag number. The object's type picks the
    // element: 2 a link, 3 a bookmark, 1 a merge field and 5 a span. The quotes around a stored
    // name are not part of the title, so '"Tip"' gives title="Tip", and a bookmark class starting
    // with "#" is written as an id. The span's source is written as its style even under
    // -dontwritestyleparam, because it is content of the document and not a paragraph style.
    RunCases({
        // Links to a place in the document are fragments of the page.
        {"a hyperlink with a \\l source",
         "<div>see <begin Tag=1 lxosty=[[Type:2;Mode:3;Source:[[\\l &#34;Topic 2&#34;]];]] ch=1/>"
         "here<end Tag=1 ch=1/>.</div>",
         "", 0, Page("<div>see <a href=\"#Topic 2\">here</a>.</div>\r\n")},
        {"a hyperlink read with the \\l switch",
         "<div>see <begin Tag=1 lxosty=[[Type:2;Mode:3;Source:[[top]];CParam:1108;]] ch=1/>"
         "here<end Tag=1 ch=1/>.</div>",
         "", 0, Page("<div>see <a href=\"#top\">here</a>.</div>\r\n")},
        {"a hyperlink with a title",
         "<div><begin Tag=1 lxosty=[[Type:2;Mode:3;Name:'&#34;Tip&#34;';"
         "Source:[[http://x.org/?a=1&amp;b=2]];]] ch=1/>x<end Tag=1 ch=1/></div>",
         "", 0, Page("<div><a href=\"http://x.org/?a=1&amp;b=2\" title=\"Tip\">x</a></div>\r\n")},
        {"a bookmark with a title and a class",
         "<div><begin Tag=1 class=\"#top\" lxosty=[[Type:3;Mode:3;Name:&#34;b1&#34;;"
         "Source:[[Start]];]] ch=1/>x<end Tag=1 ch=1/></div>",
         "", 0, Page("<div><a name=\"b1\" title=\"Start\" id=\"top\">x</a></div>\r\n")},
        {"a merge field",
         "<div><begin Tag=1 lxosty=[[Type:1;Mode:3;Name:&#34;City&#34;;Source:[[upper]];]] ch=1/>"
         "x<end Tag=1 ch=1/></div>",
         "", 0, Page("<div><mergefield name=\"City\" command=\"upper\">x</mergefield></div>\r\n")},
        {"a span with its source as style",
         "<div><begin Tag=1 class=\"warn\" lxosty=[[Type:5;Mode:3;Name:&#34;t&#34;;"
         "Source:[[color:red;]];]] ch=1/>x<end Tag=1 ch=1/></div>",
         "-dontwritestyleparam,", 0,
         Page("<div><span class=\"warn\" title=\"t\" style=\"color:red;\">x</span></div>\r\n")},
        {"links left out",
         "<div><begin Tag=1 lxosty=[[Type:2;Mode:3;Source:[[a]];]] ch=1/>x"
         "<end Tag=1 ch=1/></div>",
         "-nohyperlinks,", 0, Page("<div>x</div>\r\n")},
    });
}

TEST(HtmlWriterGolden, SingleTextObjects) {
    // HTMLCODE is the one object here whose source goes out unescaped, so its text can bring real
    // tags. UNICODEC writes both 8211 and 8212 as a single "-", which is why two dashes give "--",
    // while 8364 becomes a character reference. Other objects become <textobj>: their Params text
    // is escaped and written as content, and without it the element closes itself.
    RunCases({
        {"a horizontal line", "<div><txtobj lxosty=[[Type:13;]] ch=1/></div>", "", 0,
         Page("<div><hr/></div>\r\n")},
        {"a footnote", "<div><txtobj lxosty=[[Type:11;CParam:3;]] ch=1/></div>", "", 0,
         Page("<div><footnote><sup>3</sup></footnote></div>\r\n")},
        {"HTMLCODE stays raw",
         "<div><txtobj lxosty=[[Type:7;Name:&#34;HTMLCODE&#34;;Source:[[<b>raw</b>]];]] ch=1/>"
         "</div>",
         "", 0, Page("<div><b>raw</b></div>\r\n")},
        {"UNICODEC dashes and characters",
         "<div><txtobj lxosty=[[Type:7;Name:&#34;UNICODEC&#34;;CParam:8211;]] ch=1/>"
         "<txtobj lxosty=[[Type:7;Name:&#34;UNICODEC&#34;;CParam:8212;]] ch=1/>"
         "<txtobj lxosty=[[Type:7;Name:&#34;UNICODEC&#34;;CParam:8364;]] ch=1/></div>",
         "", 0, Page("<div>--&#8364;</div>\r\n")},
        {"other text objects",
         "<div><txtobj lxosty=[[Type:7;Name:&#34;PAGE&#34;;]] ch=1/>"
         "<txtobj lxosty=[[Type:7;Name:&#34;DATE&#34;;Source:[[d&lt;m]];IParam:4;"
         "Params:[[a&amp;b]];]] ch=1/></div>",
         "", 0,
         Page("<div><textobj name=\"PAGE\"/><textobj name=\"DATE\" source=\"d&lt;m\" iparam=4>"
              "a&amp;b</textobj></div>\r\n")},
    });
}

TEST(HtmlWriterGolden, HeaderBlocksComeBeforeTheBodyAndFootersAfterIt) {
    // The footer stands before the body text in the native page and is still expected after it:
    // the position in the output follows the block's kind and not its place in the document.
    const std::string page =
        "<element kind=\"Header\" Range=\"OnAllPages\"><div>H</div>"
        "</element><element kind=\"Footer\" Range=\"OnAllPages\">"
        "<div>F</div></element><div>B</div>";
    // Html passes only the body block to the save, yet the header and footer are written as well.
    // Only -ignoreheaderfooter limits the output to the body.
    RunCases({
        {"all blocks", page, "", 0, Page("<div>H</div>\r\n<div>B</div>\r\n<div>F</div>\r\n")},
        {"only the body", page, "-ignoreheaderfooter,", 0, Page("<div>B</div>\r\n")},
    });
}

// The writer's option words: any case, any order, at the end without their
// comma, and not inside a quoted image or style-sheet path.
TEST(HtmlWriterOptions, OptionWordsOfTheFormatString) {
    using Flag = bool TLXOHTMLWriter::*;
    // The flag is a pointer to member, so one loop can check a different field of the writer for
    // each row.
    struct Case {
        const char* format;
        Flag flag;
        bool on;
    };
    // The rows with false hold the matching rules. "-writefonts," must not count as "-writefont,",
    // and words inside a quoted path belong to the path even when they have the form of an option.
    // "-WRITEALLFONTNAMES" ends the string and therefore needs no comma.
    const Case kCases[] = {
        {"HTML-writebasefont,", &TLXOHTMLWriter::WriteBaseFont, true},
        {"HTML-UseDefaultFont,", &TLXOHTMLWriter::UseDefaultFont, true},
        {"HTML-x,-WRITEALLFONTNAMES", &TLXOHTMLWriter::WriteAllFontNames, true},
        {"HTML-pageinfo,", &TLXOHTMLWriter::PageInfo, true},
        {"HTML-writefont,", &TLXOHTMLWriter::WriteFont, true},
        {"HTML-dontwritestyleparam,", &TLXOHTMLWriter::DontWriteStyleParam, true},
        {"HTML-writeallcolwidths,", &TLXOHTMLWriter::WriteAllColWidths, true},
        {"HTML-nostdwidthheight,", &TLXOHTMLWriter::NoStdWidthHeight, true},
        {"HTML-dontwritefontparams,", &TLXOHTMLWriter::DontWriteFontParams, true},
        {"HTML-ignoreheaderfooter,", &TLXOHTMLWriter::IgnoreHeaderFooter, true},
        {"HTML", &TLXOHTMLWriter::WriteFont, false},
        {"HTML-writefonts,", &TLXOHTMLWriter::WriteFont, false},
        {"HTML-imgpath:\"/tmp/-writefont,/p\"", &TLXOHTMLWriter::WriteFont, false},
        {"HTML-csspath:\"/-pageinfo,.css\"-onlybody,", &TLXOHTMLWriter::PageInfo, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        THtmlDoc fx;
        // The writer is made directly and nothing is saved, as SetOptions alone sets the flags. A
        // new one for each row keeps a flag set by an earlier row from passing a later check.
        TLXOHTMLWriter writer(&fx.doc);
        writer.SetOptions(c.format);
        EXPECT_EQ(writer.*c.flag, c.on);
    }
    THtmlDoc fx;
    TLXOHTMLWriter writer(&fx.doc);
    // Nothing separates the closing quote from "-onlybody,", so reading has to resume right behind
    // the quote. The path is stored without its quotes, and the words after it take effect
    // whatever their case.
    writer.SetOptions("HTML-imgpath:\"/tmp/-writefont,/p\"-onlybody,-NoImages,");
    EXPECT_EQ(writer.ImagePath, "/tmp/-writefont,/p");
    EXPECT_TRUE(writer.Options.OnlyBody);
    EXPECT_TRUE(writer.Options.NoImages);
    // Format names match without regard to case, but only as whole names: "XHTML" contains "html"
    // and is still refused.
    EXPECT_TRUE(TLXOHTMLWriter::Class().SupportsFormat("htm"));
    EXPECT_TRUE(TLXOHTMLWriter::Class().SupportsFormat("Html"));
    EXPECT_FALSE(TLXOHTMLWriter::Class().SupportsFormat("XHTML"));
}

// ---- Pictures ----

using formats_dump::FileBytes;
using formats_dump::TTempFolder;

// A picture in a paragraph of its own, 1440 x 720 twips.
TLXOTextObj* AddPicture(THtmlDoc& fx, const std::string& extension, const std::string& data) {
    // Works on a document that was never loaded, as long as it has a body block. The returned
    // object is part of that document, so callers may change it but must not delete it or use it
    // after the fixture is gone.
    auto image = std::make_unique<TLXOOImage>(&fx.doc);
    image->FileExtension = extension;
    platform::TMemoryStream s;
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    s.SetPosition(0);
    image->LoadFromStream(&s);
    TParagraph* p = fx.Body()->AppendParagraph(nullptr);
    // The text is set with paragraph undo suspended. The two calls must stay paired, or undo would
    // remain off for the rest of the test.
    fx.doc.SuspendParUndo();
    p->SetText(u"x", 0);
    fx.doc.ResumeParUndo();
    // Inserted at position 0, ahead of the "x". The expected HTML therefore shows the picture
    // first and the letter after it.
    TLXOTextObj* t = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    // release() gives up the local ownership at the moment the text object takes the image; with
    // get() the image would be deleted at the end of this function while still in use.
    t->SetObject(image.release());
    t->Width = 1440;
    t->Height = 720;
    return t;
}

// The 8 by 6 pixels of the file differ on purpose from the 96 by 48 at which the picture is shown,
// which comes from 1440 by 720 twips at 15 to the pixel. Repeated calls have to give equal bytes,
// because a test compares a saved file with a new call.
std::string Png() {
    return testing::PatternFile(platform::TImageFileKind::ifPNG, 8, 6);
}
std::string Jpeg() {
    return testing::PatternFile(platform::TImageFileKind::ifJPEG, 16, 8);
}

TEST(HtmlWriterPictures, FilesBesideTheDocumentHoldTheKeptBytes) {
    TTempFolder folder;
    THtmlDoc fx;
    const std::string png = Png(), jpeg = Jpeg();
    AddPicture(fx, "PNG", png);
    AddPicture(fx, "JPG", jpeg);
    // The document's file name supplies both the folder and the stem "help" of the picture files,
    // so it has to be set before the save.
    fx.doc.FileName = folder.Path + "/help.lrx";
    fx.doc.CollectSavedPictures = true;
    const std::string html = fx.Html();
    // Both names carry 0001 and differ only in their extension: the number is not a running count
    // over the pictures of the document.
    const std::string first = folder.Path + "/help_0001.PNG";
    const std::string second = folder.Path + "/help_0001.JPG";
    // Equal bytes show that the picture data is written as it was loaded and not encoded again,
    // which matters for JPEG, where a new encoding loses quality.
    EXPECT_EQ(FileBytes(first), png);
    EXPECT_EQ(FileBytes(second), jpeg);
    EXPECT_NE(html.find("<img src=\"./help_0001.PNG\" border=\"0\" width=\"96\" height=\"48\"/>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<img src=\"./help_0001.JPG\""), std::string::npos) << html;
    EXPECT_EQ(fx.doc.SavedPictureNames.Count(), 2);
}

TEST(HtmlWriterPictures, ImagePathAndListedNames) {
    TTempFolder folder;
    THtmlDoc fx;
    AddPicture(fx, "PNG", Png());
    // The last part of the path, "page", is the stem of the file names and "pics" the folder,
    // which the test does not create itself. With -listimages the src is the bare file name,
    // without the "./" seen when files lie beside the document.
    const std::string html = fx.Html("-imgpath:\"" + folder.Path + "/pics/page\"-listimages,");
    EXPECT_EQ(FileBytes(folder.Path + "/pics/page_0001.PNG"), Png());
    EXPECT_NE(html.find("<img src=\"page_0001.PNG\""), std::string::npos) << html;
}

// The prepare hook may refuse a picture: it is left out, no file is made,
// and the after-image hook hears only of the picture that was written.
TEST(HtmlWriterPictures, PrepareAndAfterImageHooks) {
    TTempFolder folder;
    THtmlDoc fx;
    TLXOTextObj* refused = AddPicture(fx, "PNG", Png());
    TLXOTextObj* written = AddPicture(fx, "JPG", Jpeg());
    // The hooks below capture these lists by reference, so saves that call them must happen while
    // the lists are in scope.
    std::vector<TLXOTextObj*> prepared, after;
    fx.doc.OnPrepareImageforSaving = [&](TLXORTFDataCollection*, TLXOCustomTextWriter*,
                                         TLXOTextObj* object, bool& dontSave) {
        // Recorded before the decision, so the list shows that the hook is asked about both
        // pictures, in document order, and not only about those that get written.
        prepared.push_back(object);
        // dontSave is the hook's answer to the writer: true leaves the picture out of the HTML and
        // keeps its file from being made.
        dontSave = object == refused;
    };
    fx.doc.OnAfterImageSaving = [&](TLXORTFDataCollection* doc, TLXOCustomTextWriter* writer,
                                    TLXOTextObj* object) {
        EXPECT_EQ(doc, &fx.doc);
        EXPECT_NE(writer, nullptr);
        after.push_back(object);
    };
    const std::string html = fx.Html("-imgpath:\"" + folder.Path + "/pics/page\"");
    EXPECT_EQ(prepared, (std::vector<TLXOTextObj*>{refused, written}));
    EXPECT_EQ(after, std::vector<TLXOTextObj*>{written});
    EXPECT_EQ(html.find(".PNG"), std::string::npos) << html;
    EXPECT_NE(html.find(".JPG\""), std::string::npos) << html;
    EXPECT_FALSE(std::filesystem::exists(folder.Path + "/pics/page_0001.PNG"));
}

TEST(HtmlWriterPictures, AlignmentSizesAndLinkedPictures) {
    // The expected img text is the whole tag, or empty when the picture is to be left out.
    struct Case {
        const char* name;
        std::vector<TLXOTextObjMode> modes;
        int32_t relX;
        std::string options;
        std::string img;
    };
    // An inline picture gets no align attribute. An anchored one takes it from its align mode, or,
    // lacking one, from its position: RelX 6000 lies right of the middle and gives "right", 100
    // gives "left". Under -nostdwidthheight the size moves from attributes in pixels to a style in
    // inches, 1440 twips being 1.00in.
    const std::vector<Case> kCases = {
        {"in line", {}, 0, "", "<img src=\"logo.png\" border=\"0\" width=\"96\" height=\"48\"/>"},
        {"centred",
         {TLXOTextObjMode::lxomAnchorPar, TLXOTextObjMode::lxomAlignCenter},
         0,
         "",
         "<img src=\"logo.png\" border=\"0\" width=\"96\" height=\"48\" align=\"center\"/>"},
        {"right",
         {TLXOTextObjMode::lxomAnchorPage, TLXOTextObjMode::lxomAlignRight},
         0,
         "",
         "<img src=\"logo.png\" border=\"0\" width=\"96\" height=\"48\" align=\"right\"/>"},
        {"placed right of the middle",
         {TLXOTextObjMode::lxomAnchorPar},
         6000,
         "",
         "<img src=\"logo.png\" border=\"0\" width=\"96\" height=\"48\" align=\"right\"/>"},
        {"placed left of the middle",
         {TLXOTextObjMode::lxomAnchorPar},
         100,
         "",
         "<img src=\"logo.png\" border=\"0\" width=\"96\" height=\"48\" align=\"left\"/>"},
        {"sizes in inches",
         {},
         0,
         "-nostdwidthheight,",
         "<img src=\"logo.png\" border=\"0\" style=\"width:1.00in;height:0.50in;\"/>"},
        {"left out", {}, 0, "-noimages,", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        THtmlDoc fx;
        TLXOTextObj* t = AddPicture(fx, "PNG", Png());
        // A picture with a file name of its own is linked: the src is that name as it stands, and
        // no numbered file name appears in the HTML.
        t->GetObject()->FileName = "logo.png";
        TLXOTextObjModes modes;
        for (TLXOTextObjMode m : c.modes) modes.Include(m);
        t->SetModeFlags(modes);
        t->RelX = c.relX;
        EXPECT_EQ(fx.Html(c.options), Page("<div>" + c.img + "x</div>\r\n"));
    }
}

// ---- A whole help page ----

std::string GoldenFile(const std::string& name) {
    // The first place tried is the golden folder beside this source file. If __FILE__ has no
    // slash, find_last_of gives npos, npos + 1 wraps to 0, and the path becomes "golden/" under
    // the current folder.
    std::string here = __FILE__;
    std::vector<std::string> tries = {here.substr(0, here.find_last_of('/') + 1) + "golden/" +
                                      name};
    std::string up;
    // Covers a test started from another folder: up is empty on the first round and grows by one
    // "../" each time, so the current folder and four levels above it are tried.
    for (int i = 0; i < 5; ++i, up += "../")
        tries.push_back(up + "richtext/formats/tests/golden/" + name);
    for (const std::string& path : tries) {
        // Binary mode keeps the \r\n line ends, which are part of the byte comparison.
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Reports the failure but does not stop the test, as the function has to return a value.
    // Callers get an empty string and go on, so one that needs the content checks for it.
    ADD_FAILURE() << "golden file missing: " << name;
    return std::string();
}

TEST(HtmlWriterHelpPage, HeadingsListsATableAndALinkAsWrittenByHand) {
    THtmlDoc fx;
    const std::string page = GoldenFile("help-page.lrx");
    // Stops here on a missing page, so that a missing file is not followed by a misleading
    // difference in the HTML.
    ASSERT_FALSE(page.empty());
    // The golden page has its own marker line, which is cut off because Load adds one.
    fx.Load(page.substr(page.find('\n') + 1));
    EXPECT_EQ(fx.Html(), GoldenFile("help-page.html"));
}

// The help page with a picture, saved as a person saves it: an HTML file
// with its picture file beside it. With HM_HTML_SAMPLE_DIR set the files
// stay in that folder, to be opened in a browser or converted by
// LibreOffice.
TEST(HtmlWriterHelpPage, SavedWithItsPictureFile) {
    TTempFolder temp;
    const char* keep = std::getenv("HM_HTML_SAMPLE_DIR");
    // An unset variable and an empty one are treated alike, and both fall back to the temporary
    // folder.
    const std::string folder = keep && *keep ? std::string(keep) : temp.Path;
    std::filesystem::create_directories(folder);
    THtmlDoc fx;
    const std::string page = GoldenFile("help-page.lrx");
    fx.Load(page.substr(page.find('\n') + 1));
    const std::string png = testing::PatternFile(platform::TImageFileKind::ifPNG, 64, 48);
    TLXOTextObj* picture = AddPicture(fx, "PNG", png);
    // 960 by 720 twips are 64 by 48 pixels, the picture's own size, so a browser shows it
    // unscaled.
    picture->Width = 960;
    picture->Height = 720;
    fx.doc.CollectSavedPictures = true;
    // Must be set before Html runs: the picture file is named after it and lands in the same
    // folder as the page, where the relative src "./help-page_0001.PNG" finds it.
    fx.doc.FileName = folder + "/help-page.lrx";
    const std::string html = fx.Html();
    {
        // The inner block closes the stream and so puts the page completely on disk before the
        // checks.
        std::ofstream out(folder + "/help-page.html", std::ios::binary);
        out << html;
    }
    EXPECT_EQ(FileBytes(folder + "/help-page_0001.PNG"), png);
    // AddPicture appends its paragraph at the end of the body, so the picture is looked for
    // together with the closing tags.
    EXPECT_NE(html.find("<div><img src=\"./help-page_0001.PNG\" border=\"0\" width=\"64\" "
                        "height=\"48\"/>x</div>\r\n</body></html>"),
              std::string::npos)
        << html;
}

// LibreOffice's text of each native page written as HTML (body only; the
// HTML step of scripts/compare-rtf-libreoffice --goldens) is the page's own
// plain text.
TEST(HtmlWriterHelpPage, LibreOfficeReadsThePlainTextOfEachPage) {
    for (const char* name : {"empty", "fixture", "help-page"}) {
        SCOPED_TRACE(name);
        THtmlDoc fx;
        // The fixture registers only the HTML and LETTRIX writers; without this one the save as
        // "UNICODE" has no writer to use.
        fx.env.RegisterWriters({&TLXOUNITextWriter::Class()});
        const std::string page = GoldenFile(std::string(name) + ".lrx");
        fx.Load(page.substr(page.find('\n') + 1));
        platform::TMemoryStream out;
        ASSERT_TRUE(fx.doc.SaveToStream(fx.Body(), out, 0, 0, "", "UNICODE"));
        // The stream holds two bytes per character, so its size is halved to get the length, and
        // the copy below doubles it again.
        std::u16string text(static_cast<size_t>(out.Size()) / 2, u' ');
        // An empty document may leave the stream without a buffer, and memcpy must not be given a
        // null pointer even for zero bytes.
        if (!text.empty()) std::memcpy(text.data(), out.Memory(), text.size() * 2);
        const std::string golden = GoldenFile("html-" + std::string(name) + ".txt");
        // The golden text is UTF-8, code page 65001, and is widened before the comparison. The
        // HTML writer is not called here: the stored texts stand for its output, so they have to
        // be made again when that output changes.
        EXPECT_EQ(formats_dump::Lines(text),
                  formats_dump::Lines(platform::MultiByteToWide(65001, golden)));
    }
}

// ---- Outside text is escaped ----

TEST(HtmlWriterEscaping, NamesLinksClassesAndTheTitleCannotAddMarkup) {
    THtmlDoc fx;
    // The references in this page are resolved on loading, so the document holds real quotes and
    // angle brackets. The style name, for example, becomes x"><i, which would end the class
    // attribute and open a tag if it were written as it is.
    fx.Load(
        "<variables><variable name=\"Title\" data=\"ansi\" text=\"A &lt;b&gt; &amp; "
        "&#34;c&#34;\"/></variables>"
        "<stylesheet><pstyle name=\"x&#34;&gt;&lt;i\" nr=1/></stylesheet>"
        "<div base=1><begin Tag=1 lxosty=[[Type:2;Mode:3;Name:'t&#34;&lt;';"
        "Source:[[a&#34;&gt;&lt;script&gt;]];]] ch=1/>x<end Tag=1 ch=1/>"
        "<begin Tag=2 lxosty=[[Type:3;Mode:3;Name:&#34;&lt;b&gt;&#34;;]] ch=1/>y"
        "<end Tag=2 ch=1/></div>");
    const std::string html = fx.Html();
    EXPECT_NE(html.find("<title>A &lt;b&gt; &amp; &#34;c&#34;</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("class=\"x&#34;&gt;&lt;i\""), std::string::npos) << html;
    EXPECT_NE(html.find("<a href=\"a&#34;&gt;&lt;script&gt;\" title=\"t&#34;&lt;\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<a name=\"&lt;b&gt;\">"), std::string::npos) << html;
    // These two look for tags that the outside text would have opened. "<i" also matches "<img",
    // so this page must stay without pictures and italic text.
    EXPECT_EQ(html.find("<script"), std::string::npos) << html;
    EXPECT_EQ(html.find("<i"), std::string::npos) << html;
}

// ---- Colours and the model's pieces ----

TEST(HtmlWriterModel, ColorToHTML) {
    struct Case {
        platform::TColor color;
        const char* text;
    };
    // Colours with an HTML name are written by name, the others as # with six lower-case digits.
    // Red is in the low byte, so 0x0000FF is red and 0xABCDEF becomes #efcdab, its bytes in
    // reverse order.
    const Case kCases[] = {{0x1FFFFFFF, "transparent"}, {0x0000FF, "red"},
                           {0xFFFF00, "aqua"},          {0x000000, "black"},
                           {0x123456, "#563412"},       {0xABCDEF, "#efcdab"}};
    for (const Case& c : kCases) EXPECT_EQ(ColorToHTML(c.color), c.text) << c.text;
}

TEST(HtmlWriterModel, MergedCellsRightCountsContinuationCells) {
    THtmlDoc fx;
    fx.Load("<table><tr><td>A</td><td mode=2></td><td mode=2></td><td>D</td></tr></table>");
    TParagraph* row = fx.Body()->FirstPar->FirstChild();
    ASSERT_NE(row, nullptr);
    // The count has three kinds of answer: a leading cell gives the number of continuation cells
    // after it, here 2; a cell without any gives 0; -1 means that the question does not apply, as
    // for a continuation cell or for the row itself.
    EXPECT_EQ(row->ChildAt(0)->MergedCellsRight(), 2);
    EXPECT_EQ(row->ChildAt(1)->MergedCellsRight(), -1);
    EXPECT_EQ(row->ChildAt(3)->MergedCellsRight(), 0);
    EXPECT_EQ(row->MergedCellsRight(), -1);
}

TEST(HtmlWriterModel, CompleteFromAndRemoveStyleAttrs) {
    THtmlDoc fx;
    TLXOStoredCharAttrInterface run(&fx.doc), other(&fx.doc);
    run.SetFontSize(12);
    other.SetFontSize(9);
    other.SetFontName("Georgia");
    // Fills gaps only: the size 12 that run already has stays, and the font name it lacks comes
    // from other. The source is the first argument and the target the second, so swapping them
    // would change the wrong object.
    TLXOAbstractCharAttrInterface::CompleteFrom(other, run);
    EXPECT_EQ(run.GetFontSize(), 12.0f);
    EXPECT_EQ(run.GetFontName(), "Georgia");

    TLXOTextStyle style(&fx.props);
    // The style is given the run's own size, 1200 being 12 points, and bold. Attributes that
    // repeat the style can be removed from the run without changing how the text looks.
    style.SetAttr(AttrCode::CharFontSize, 1200);
    style.SetAttr(AttrCode::CharStyleMask, 1);
    style.SetAttr(AttrCode::CharStyleON, 1);
    // 3 is bold plus italic. The style supplies the bold bit, so after the removal only italic, 2,
    // is left, and the font name, which the style does not set, stays.
    run.SetStyles(3);
    EXPECT_TRUE(run.RemoveStyleAttrs(&style));
    EXPECT_FALSE(run.HasAttr(AttrCode::CharFontSize));
    EXPECT_EQ(run.GetFontName(), "Georgia");
    uint16_t styles = 0;
    run.GetStyles(styles);
    EXPECT_EQ(styles, 2);
    // A null style is allowed: nothing is removed, and the result says so.
    EXPECT_FALSE(run.RemoveStyleAttrs(nullptr));
}

// ---- Failures ----

// A stream that takes only its first Limit bytes.
class TRefusingStream : public platform::TMemoryStream {
  public:
    // The limit is a position in the stream and not a count per call, so it holds across many
    // small writes.
    explicit TRefusingStream(int64_t limit) : FLimit(limit) {}
    int32_t Write(const void* buffer, int32_t count) override {
        // Never below zero: a position past the limit would otherwise pass a negative count on to
        // the base class. A write that crosses the limit is cut, and the short count returned is
        // how the caller learns of it.
        const int64_t room = std::max<int64_t>(0, FLimit - Position());
        return platform::TMemoryStream::Write(buffer,
                                              static_cast<int32_t>(std::min<int64_t>(count, room)));
    }

  private:
    int64_t FLimit;
};

TEST(HtmlWriterFailure, ARefusedWriteFailsTheSave) {
    THtmlDoc fx;
    std::string page;
    // Each paragraph takes at least 24 bytes of HTML, such as "<div>paragraph 0</div>" with its
    // line end, and the 400 together take more than 10000. The page must stay longer than the
    // largest limit below, or that save would succeed.
    for (int i = 0; i < 400; ++i) page += "<div>paragraph " + std::to_string(i) + "</div>";
    fx.Load(page);
    // 0 refuses the very first byte, 10 stops inside the head, and 9000 stops deep in the body, so
    // that a refusal is noticed early and late.
    for (int64_t limit : {0, 10, 9000}) {
        SCOPED_TRACE(limit);
        TRefusingStream s(limit);
        EXPECT_FALSE(fx.doc.SaveToStream(fx.Body(), s, 0, 0, "", "HTML"));
    }
    // The same stream class with room for 1048576 bytes lets the same document through. This shows
    // that the failures above came from the limit, and that a failed save leaves the document fit
    // for another one.
    TRefusingStream wide(1 << 20);
    EXPECT_TRUE(fx.doc.SaveToStream(fx.Body(), wide, 0, 0, "", "HTML"));
}

}  // namespace
}  // namespace htmlwrite_test
}  // namespace richtext
