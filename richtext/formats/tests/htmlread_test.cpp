// The HTML reader: sniffing, entities and references, blanks and `pre`,
// implicit closing, UTF-8 and code pages, fragments, BBCode, block and list
// tags, character formatting, links, SPAN objects, style sheets, pictures,
// lines, sections, and input at its extremes.
#include "richtext/formats/htmlread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/image.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tagparser.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace htmlread_test {
namespace {

using formats_dump::BlockTree;
using testing::TEditFixture;

// A document with the registered formats of the system, reading HTML.
struct THtmlRead : TEditFixture {
    // The fixture registers four readers rather than just the HTML one because the "AUTO" loads
    // must choose among them. The HTML writer is there for TodaysPagesReadWhole, which saves every
    // page again after reading it.
    THtmlRead() {
        // The codec is a member, so it is already constructed when this body runs and its address
        // can be handed out. The call copies nothing visible here, so the member must outlive its
        // use.
        platform::SetImageCodec(&codec);
        env.RegisterReaders({&TLXOTextReader::Class(), &TLXORTFReader::Class(),
                             &TLXOHTMLReader::Class(), &TLETTRIXReader::Class()});
        env.RegisterWriters({&TLXOHTMLWriter::Class()});
        env.RegisterObjectClasses({&TLXOOImage::Class()});
    }
    // Takes the codec out before the member behind the pointer is destroyed: a destructor's body
    // runs before its members go. With two fixtures alive at once, as in BoldUrlEmailAndColour,
    // the one built last has set the codec.
    ~THtmlRead() { platform::SetImageCodec(nullptr); }
    // Finds the body by its kind, not by its position among the blocks, and gives null when there
    // is none. It is looked up on each call instead of kept, so that tests which load several
    // times into one document see the current body.
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    // Bytes read as "HTML" followed by Options, with the HTML reading
    // options.
    bool Load(const std::string& bytes, const std::string& options = "", uint16_t setting = 0,
              const std::string& format = "HTML") {
        // No reader is set in the parameters, so the document has to find one from the format
        // string: "HTML" names it, "AUTO" leaves the choice to the content. Each load replaces the
        // text of the one before, which RegistryTakesHtmlOnlyWhenNoOtherReaderAccepts relies on.
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Writing leaves the stream's position behind the last byte; without going back to 0 the
        // reader would start at the end and find nothing.
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        // Options follow the name directly, each with a leading "-" and a closing comma: "HTML"
        // and "-usebbcodes,-usecr," give "HTML-usebbcodes,-usecr,". The numeric setting travels
        // separately, in ReaderSetting.
        params.Format = format + options;
        params.ReaderSetting = setting;
        return doc.LoadFromStream(params);
    }
    // The default state bits 0, 10, 16 and 26 stay in the dump, so a paragraph with one of them
    // set would print as "(0 s10 a)". Expected trees without such marks therefore also check that
    // these bits are clear.
    std::string Tree(bool attrs = false) { return BlockTree(Body(), attrs); }
    // The text of every paragraph in document order, "|" between them;
    // objects as "@" and their type, other characters below 32 or above 126
    // as "#" and their code.
    std::string Text() {
        // Walks with NextPar, which gives one flat sequence, while the tree dump goes down through
        // FirstChild and Next. Nesting is thus invisible here, and tests that care about it use
        // Tree.
        std::string out;
        for (TParagraph* p = Body() ? Body()->FirstPar : nullptr; p; p = p->NextPar()) {
            // The test is for the first paragraph, not for an empty result, so an empty paragraph
            // still gets its bar: "<pre>a\r\nb\n\nc</pre>" gives "a|b||c".
            if (p != Body()->FirstPar) out += "|";
            for (int32_t i = 0; i < p->Count(); ++i) {
                // An object takes up one character position of the paragraph, so it is asked for
                // first and the character stored at that position is passed over.
                if (TLXOTextObj* obj = p->ObjectAt(i)) {
                    out += "@" + std::to_string(static_cast<int>(obj->Type));
                    continue;
                }
                const char16_t c = p->Text()[i];
                // The code is written in decimal with nothing after it, so the euro sign followed
                // by A reads "#8364A". Characters beyond U+FFFF appear as their two UTF-16 units.
                // Code 127 is printed as "#127" here, but as itself by the tree dump.
                out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c))
                                          : "#" + std::to_string(c);
            }
        }
        return out;
    }
    std::vector<TParagraph*> Pars() {
        std::vector<TParagraph*> out;
        for (TParagraph* p = Body() ? Body()->FirstPar : nullptr; p; p = p->NextPar())
            out.push_back(p);
        return out;
    }
    // Characters carry only an attribute word; the interface built on the document's property
    // tables turns that word into an entry in which single codes can be looked up.
    TLXOCharAttrEntry EntryAt(TParagraph* p, int32_t i) {
        TLXOCharAttrEntry e;
        TLXOCharAttrInterface(&props).GetEntry(p->WordAt(i), e);
        return e;
    }
    // Two conditions have to hold: the entry has the CharStyleON code at all, and the bit at the
    // style's ordinal is set in its value. A character without the code counts as unstyled.
    bool Styled(TParagraph* p, int32_t i, TOneWrtStyle s) {
        int32_t on = 0;
        return EntryAt(p, i).Find(AttrCode::CharStyleON, on) &&
               (on & (1 << static_cast<int32_t>(s))) != 0;
    }
    // The text with every character that has style S in brackets.
    std::string Marked(TOneWrtStyle s) {
        std::string out;
        for (TParagraph* p : Pars()) {
            if (!out.empty()) out += "|";
            // Starts anew for each paragraph, so a run of styled text never carries its open
            // bracket across a bar.
            bool open = false;
            for (int32_t i = 0; i < p->Count(); ++i) {
                const bool on = Styled(p, i, s);
                // A bracket is written only where the style changes between neighbours, so a run
                // gets one pair: for bold in "a<b>bc</b>d" the result is "a[bc]d". Objects take
                // part as well, because they have attribute words of their own.
                if (on != open) out += on ? "[" : "]";
                open = on;
                const char16_t c = p->Text()[i];
                out += p->ObjectAt(i) ? "@" : std::string(1, static_cast<char>(c < 127 ? c : '?'));
            }
            // A run that reaches the end of the paragraph meets no change that would close it, so
            // it is closed here: "<p><b>a</p><p>b</p>" gives "[a]|b".
            if (open) out += "]";
        }
        return out;
    }
    int32_t Slot(TParagraph* p, int32_t i, int32_t code) {
        // Find leaves the value alone when the code is missing, so -1 means "not set". The tests
        // use it to tell that formatting has ended.
        int32_t v = -1;
        EntryAt(p, i).Find(code, v);
        return v;
    }
    // Lists the objects in document order. An element with a start and an end gives two entries,
    // so one link counts as two, with the opening object directly before its closing one if
    // nothing lies between. The vector does not own what it points to.
    std::vector<TLXOTextObj*> Objects() {
        std::vector<TLXOTextObj*> out;
        for (TParagraph* p : Pars())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* obj = p->ObjectAt(i)) out.push_back(obj);
        return out;
    }
    platform::TQtImageCodec codec;
};

// Takes three bytes as one 24-bit number and writes it as four groups of six bits. A short last
// group is filled with zero bits and padded: "M" is 0x4D, which makes the groups 19 and 16 and the
// result "TQ==".
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte matters for picture data: a char of 0x80 or more may be
        // negative, and its sign bits would run over the whole number. A PNG begins with such a
        // byte, 0x89.
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

TEST(HtmlReaderSniffing, AcceptsTextWhoseFirstCompleteTagIsAPlainStartTag) {
    struct Case {
        const char* sample;
        bool html;
    };
    // The refused samples mark the borders: a brace or percent sign in front rules out HTML even
    // with tags behind it, a lone DOCTYPE is not enough, a tag with attributes does not count, nor
    // does one that is cut off before its ">" or has an overlong name.
    const Case kCases[] = {
        {"<html><body>x</body></html>", true},
        {"<!DOCTYPE html>\n<html>", true},
        {"<!DOCTYPE html>", false},
        {"{\\rtf1 <b>bold</b>}", false},
        {"%PDF-1.4 <b>", false},
        {"<!Lettrix_Format V=610/><p>", false},
        {"\xEF\xBB\xBF \r\n<!Lettrix_Format V=610/><p>", false},
        // A page that only mentions the marker is HTML.
        {"<p>the marker <!Lettrix_Format V=610/></p>", true},
        {"a > b <p>", false},
        {"<<p>", false},
        {"<p class=x>text", false},
        {"<averyveryverylongname>", false},
        {"<BR/>", true},
        {"plain text", false},
        {"<p", false},
    };
    for (const Case& c : kCases) {
        // The cases share one assertion, so the trace is what tells from a failure which sample
        // was at fault. The other tables do the same.
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(TLXOHTMLReader::CanRead(c.sample), c.html);
    }
}

TEST(HtmlReaderSniffing, RegistryTakesHtmlOnlyWhenNoOtherReaderAccepts) {
    THtmlRead d;
    ASSERT_TRUE(d.Load("<html><body><b>x</b></body></html>", "", 0, "AUTO"));
    EXPECT_EQ(d.Text(), "x");
    // The RTF reader accepts this sample, so the tags inside it are plain characters and come out
    // as text.
    ASSERT_TRUE(d.Load("{\\rtf1 <b>y</b>}", "", 0, "AUTO"));
    EXPECT_EQ(d.Text(), "<b>y</b>");
    // The native reader takes a page whose first line is its marker, and
    // only such a page.
    ASSERT_TRUE(d.Load("\xEF\xBB\xBF\r\n<!Lettrix_Format V=610/>\r\n<div>n</div>", "", 0, "AUTO"));
    EXPECT_EQ(d.Text(), "n");
    // Here the marker is on the second line, so the page falls to the plain text reader. The line
    // end after it opens one more, empty paragraph, hence the bar at the end of the expected text.
    ASSERT_TRUE(d.Load("notes\r\nsee <!Lettrix_Format V=610/>\r\n", "", 0, "AUTO"));
    EXPECT_EQ(d.Text(), "notes|see <!Lettrix_Format V=610/>|");
    // With null and an empty string for the other arguments, "htm" alone has to lead to the HTML
    // reader. The class is then compared by name.
    const TLettrixReaderWriterClass* cls = d.doc.SelectReader(nullptr, "htm", "");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->ClassName(), "TLXOHTMLReader");
}

TEST(HtmlReaderText, EntitiesReferencesAndBlanks) {
    struct Case {
        const char* html;
        const char* text;
    };
    // A reference may lack its semicolon, and an unknown name stays as written, but "&#xZ;" loses
    // its "&#" and keeps "xZ;". Number 128512 is 0x1F600; less 0x10000 it splits into 0x3D and
    // 0x200, which give the units 55357 and 56832. Blanks and line ends shrink to one blank and
    // vanish after a break or at the start, while a no-break space stays.
    const Case kCases[] = {
        {"<p>a &amp; b</p>", "a & b"},
        {"<p>&ampx</p>", "&x"},
        {"<p>&#65;&#66</p>", "AB"},
        {"<p>&#x20AC;&#X41;</p>", "#8364A"},
        {"<p>&#xZ;</p>", "xZ;"},
        {"<p>&unknown; &amp</p>", "&unknown; &"},
        {"<p>&lt;b&gt;</p>", "<b>"},
        {"<p>&Eacute;&eacute;</p>", "#201#233"},
        {"<p>&EACUTE;</p>", "#201"},
        {"<p>&ndash;&trade;</p>", "#8211#8482"},
        {"<p>&#128512;</p>", "#55357#56832"},
        {"<p>&#-5;x</p>", "x"},
        // References to control characters other than a tab or line feed
        // give no text.
        {"<p>a&#12;b&#xD;c&#7;d&#9;e&#10;f</p>", "abcd#9e#10f"},
        {"<p>a  \r\n b</p>", "a b"},
        {"<p>a<br>\r\nb</p>", "a#10b"},
        {"<p>  lead</p>", "lead"},
        {"<p>a &nbsp;b</p>", "a #160b"},
        {"<p>x&endless", "x&endless"},
        {"<p>a &\r\namp; b</p>", "a & b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        // A new document for each case keeps styles, colours and variables of one page from
        // reaching the next.
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Text(), c.text);
    }
}

TEST(HtmlReaderText, SoftHyphenMarksTheNextCharacter) {
    THtmlRead d;
    ASSERT_TRUE(d.Load("<p>ab&shy;cd</p>"));
    // The hyphen is no character of its own: four characters remain, and the mark is a bit in the
    // attribute word of the one that follows it. So "b" at index 1 must be clear and "c" at index
    // 2 must be set.
    TParagraph* p = d.Pars()[0];
    EXPECT_EQ(d.Text(), "abcd");
    EXPECT_EQ(p->WordAt(1) & kAttrWordOptionalHyphen, 0u);
    EXPECT_NE(p->WordAt(2) & kAttrWordOptionalHyphen, 0u);
}

TEST(HtmlReaderText, PreformattedLinesAndImplicitClosing) {
    struct Case {
        const char* html;
        const char* tree;
    };
    // The number is the paragraph type: 1 from p and headings, 2 from list items, 0 from loose
    // text, divisions and preformatted lines. No expected tree has brackets within brackets, so a
    // division or list puts its paragraphs side by side and is no parent of them.
    const Case kCases[] = {
        // CR LF, CR and a line feed alone each break a line in pre.
        {"<pre>a  b\r\nc\nd\re</pre>", "(0 a  b)(0 c)(0 d)(0 e)"},
        // A second p closes the first.
        {"<p>one<p>two", "(1 one)(1 two)"},
        {"<h1>T</h1><p>x</p>", "(1 T)(1 x)"},
        // An end tag without start tag changes nothing.
        {"<p>a</i>b</p>", "(1 ab)"},
        {"<ul><li>a<li>b</ul>", "(2 a)(2 b)"},
        // The end of a division closes what is open inside it.
        {"<div><p>a</div>b", "(1 a)(0 b)"},
        {"<p>a<div>b</div>", "(1 a)(0 b)"},
        {"text<hr size=2>more", "(0 text)(0 @13more)"},
        // Code is inline: its text stays in the paragraph, also in a list.
        {"a<code>b</code>c", "(0 abc)"},
        {"<ul><li>item with <code>code</code></li><li>b</li></ul><p>after</p>",
         "(2 item with code)(2 b)(1 after)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Tree(), c.tree);
    }
}

TEST(HtmlReaderText, UnmatchedItalicEndLeavesBoldOn) {
    THtmlRead d;
    // The stray italic end comes while only bold is open and must neither close bold nor start
    // anything, so "c" is still bold. All four styles are read from the same text, so one that
    // leaked into its neighbours would show up.
    ASSERT_TRUE(d.Load("<p>a<b>b</i>c</b>d <i>e</i> <u>f</u><s>g</s></p>"));
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsBold), "a[bc]d e fg");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsItalic), "abcd [e] fg");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsUnderline), "abcd e [f]g");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsStrikeOut), "abcd e f[g]");
}

// Pages as today's sites, browsers and other programs write them: the
// text of every paragraph ("|" between paragraphs).
TEST(HtmlReaderPages, TodaysPagesReadWhole) {
    struct Case {
        std::string html;
        const char* text;
    };
    // The bytes C3 BC are 252 in UTF-8 but 195 and 188 in code page 1252, so the expected numbers
    // show which way a page was read. A late charset changes only what follows it; the first
    // paragraph keeps its 252. C0 AF is no valid UTF-8, so that page falls back to 1252. Unlike
    // "&amp", "&hellip" without its semicolon stays text.
    const Case kCases[] = {
        // A section that is no section marker is a block, as div is.
        {"<p>before</p><section id=\"a\">text</section><p>after</p>", "before|text|after"},
        {"<section><h1>T</h1><p>x</p></section>y", "T|x|y"},
        // The engine's marker keeps the text around it.
        {"<p>a</p><section/><p>b</p>", "a|b"},
        // Blocks of today's pages start and end paragraphs.
        {"<header>Head</header><main>Main text</main><article>Art</article>", "Head|Main text|Art"},
        {"<dl><dt>Term</dt><dd>Definition.</dd></dl><blockquote>Quote.</blockquote>",
         "Term|Definition.|Quote."},
        {"<nav>n</nav><aside>a</aside><footer>f</footer><address>ad</address>", "n|a|f|ad"},
        {"<figure><figcaption>cap</figcaption></figure><details><summary>s</summary>d"
         "</details>",
         "cap|s|d"},
        {"<p>open<article>inside</article>", "open|inside"},
        // Undeclared UTF-8.
        {"<p>Z\xC3\xBCrich \xE2\x80\x93 caf\xC3\xA9\xE2\x80\xA6</p>",
         "Z#252rich #8211 caf#233#8230"},
        // A charset named later wins over the guess.
        {"<p>\xC3\xBC</p><meta charset=\"windows-1252\"><p>\xC3\xBC</p>", "#252|#195#188"},
        {"<meta charset=\"windows-1252\"><p>\xC3\xBC</p>", "#195#188"},
        // A broken sequence anywhere in the sample: code page 1252.
        {"<p>\xC3\xBC \xFC</p>", "#195#188 #252"},
        {"<p>\xC0\xAF</p>", "#192#175"},
        // Preformatted text with Unix line ends.
        {"<pre>line one\nline two</pre>", "line one|line two"},
        {"<pre>a\r\nb\n\nc</pre>", "a|b||c"},
        // The other character entities of HTML 4.
        {"<p>&hellip; &bull; &alpha; &rarr;</p>", "#8230 #8226 #945 #8594"},
        {"<p>&thetasym;&Omega;&lArr;</p>", "#977#937#8656"},
        {"<p>&Hellip; &madeup; &hellip</p>", "&Hellip; &madeup; &hellip"},
        {"<p>&sup2;&sube;</p>", "#178#8838"},
        {"<p>&eacute;&trade;</p>", "#233#8482"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Text(), c.text);
        // The body is still found as the body, so that every save finds it.
        EXPECT_EQ(d.doc.FindBlock(TLXOPagePropertyKind::lxoIsBody,
                                  TLXOPagePropertyRange::lxoraIgnored, 0, ""),
                  d.Body());
        platform::TMemoryStream out;
        // Only the success of the save is checked, not what is written.
        EXPECT_TRUE(d.doc.SaveToStream(d.Body(), out, 0, 0, "", "HTML"));
    }
}

TEST(HtmlReaderPages, EntitiesOfHtml4InAttributeValues) {
    // The result is in the code page passed in: alpha is byte E1 in 1253. The expected text is in
    // two literals because a hex escape takes in every hex digit after it, and the "b" would
    // become part of the number.
    EXPECT_EQ(DecodeAttrValue("a&alpha;b&lt;", 1253),
              "a\xE1"
              "b<");
    // An unknown name stays as it is, ampersand and semicolon included, while the low quotation
    // mark becomes byte 84 of code page 1252.
    EXPECT_EQ(DecodeAttrValue("&bdquo;&madeup;", 1252), "\x84&madeup;");
}

// Overlapping character tags read as they look: formatting that an end
// tag closes on the way goes on after it.
TEST(HtmlReaderPages, FormattingClosedOnTheWayIsReopened) {
    struct Case {
        const char* html;
        TOneWrtStyle style;
        const char* marked;
    };
    // In the first case "</b>" finds italic opened after bold: italic is closed, bold is closed,
    // and italic is opened again, so "ef" is italic but not bold. The link case shows the order of
    // these steps, since the closing link object stands between the two bold runs and is itself
    // not bold.
    const Case kCases[] = {
        {"<p><b>ab<i>cd</b>ef</i></p>", TOneWrtStyle::afsItalic, "ab[cdef]"},
        {"<p><b>ab<i>cd</b>ef</i></p>", TOneWrtStyle::afsBold, "[abcd]ef"},
        {"<p><u>a<s>b<sup>c</u>d</s>e</sup>f</p>", TOneWrtStyle::afsStrikeOut, "a[bcd]ef"},
        {"<p><u>a<s>b<sup>c</u>d</s>e</sup>f</p>", TOneWrtStyle::afsSuper, "ab[cde]f"},
        {"<p><a href=\"x\"><b>a</a>b</b>c</p>", TOneWrtStyle::afsBold, "@[a]@[b]c"},
        // A block end closes formatting for good.
        {"<p><b>a</p><p>b</p>", TOneWrtStyle::afsBold, "[a]|b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Marked(c.style), c.marked);
    }
}

TEST(HtmlReaderPages, FontsClosedOnTheWayAreReopened) {
    THtmlRead d;
    // "</font>" has to close bold on its way and open it again, so "c" is bold but no longer red.
    // Characters 0 and 1 share a colour and character 2 must differ.
    ASSERT_TRUE(d.Load("<p><font color=red>a<b>b</font>c</b></p>"));
    std::vector<TParagraph*> pars = d.Pars();
    // Checked with an assertion that ends the test, because the lines below index the first
    // paragraph.
    ASSERT_EQ(pars.size(), 1u);
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsBold), "a[bc]");
    EXPECT_EQ(d.Slot(pars[0], 1, AttrCode::CharColor), d.Slot(pars[0], 0, AttrCode::CharColor));
    EXPECT_NE(d.Slot(pars[0], 2, AttrCode::CharColor), d.Slot(pars[0], 0, AttrCode::CharColor));
}

TEST(HtmlReaderText, SubscriptAndSuperscriptExcludeEachOther) {
    THtmlRead d;
    // The inner subscript switches superscript off for "c". Its end does not bring superscript
    // back: "d" carries neither style, although "</sup>" comes only after it.
    ASSERT_TRUE(d.Load("<p>a<sup>b<sub>c</sub>d</sup>e</p>"));
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsSuper), "a[b]cde");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsSub), "ab[c]de");
}

TEST(HtmlReaderCodePages, Utf8AndCharsets) {
    struct Case {
        std::string html;
        std::string options;
        const char* text;
    };
    // With UTF-8 announced by a mark, a lead byte without its continuation is dropped alone, so
    // the "<b>" behind C3 is still read as a tag. The option forces UTF-8 without a mark. A
    // charset that is not known leaves the page at 1252, where E9 is 233.
    const Case kCases[] = {
        // With a byte-order mark and no meta tag: UTF-8; a reference and
        // its bytes give the same character.
        {"\xEF\xBB\xBF<p>\xC3\xA9&#233;\xE2\x82\xAC</p>", "", "#233#233#8364"},
        // Without a mark, bytes that are not all UTF-8 are code page 1252.
        {"<p>\xE9\xC3\xA9</p>", "", "#233#195#169"},
        {"<p>\xC3\xA9</p>", "-UTF8,", "#233"},
        // Four bytes: a surrogate pair.
        {"\xEF\xBB\xBF<p>\xF0\x9F\x98\x80</p>", "", "#55357#56832"},
        // A broken sequence keeps the markup after it.
        {"\xEF\xBB\xBF<p>\xC3<b>x</b></p>", "", "x"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
         "<p>\xC0\xE1</p>",
         "", "#1040#1073"},
        // The charset attribute of current pages is read as well.
        {"<head><meta charset=\"utf-8\"></head><body><p>\xC3\xA9</p></body>", "", "#233"},
        {"<head><meta charset=\"windows-1251\"></head><body><p>\xC0</p></body>", "", "#1040"},
        {"<meta content=\"charset=unknown-9\"><p>\xE9</p>", "", "#233"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html, c.options));
        EXPECT_EQ(d.Text(), c.text);
    }
}

TEST(HtmlReaderCodePages, TableFindsTheFirstPrefix) {
    struct Case {
        const char* name;
        int32_t codePage;
    };
    // An unknown name gives 0, as does an empty one, so 0 stands for "no code page found" and a
    // caller must not take it for a real one.
    const Case kCases[] = {
        {"windows-1251", 1251}, {"iso-8859-2", 28592},
        {"shift_jis", 932},     {"koi8-r", 20866},
        {"latin1", 1252},       {"us-ascii", 1252},
        {"big5", 950},          {"ks_c_5601-1987", 949},
        {"utf-7", 0},           {"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTMLCharsetCodePage(c.name), c.codePage);
    }
}

TEST(HtmlReaderFrame, HeadTitleScriptStyleAndBody) {
    THtmlRead d;
    // The script contains "<b then x", which would start a bold tag if its content were parsed, so
    // it has to be taken as raw text up to its end tag. The title, in contrast, has its entities
    // decoded.
    ASSERT_TRUE(
        d.Load("<html><head><title>My &amp; Page</title>"
               "<script language=\"VBScript\">if a<b then x</script>"
               "<style>.note { color: red }</style></head>"
               "<body>Body <i>text</i></body></html>"));
    EXPECT_EQ(d.Text(), "Body text");
    EXPECT_EQ(d.doc.RTFVariables()->GetText("Title"), "My & Page");
    // The variable's name is "Script_" followed by the language attribute as written.
    EXPECT_EQ(d.doc.RTFVariables()->GetText("Script_VBScript"), "if a<b then x");
    // The name must be spelled exactly like this, since it is the key under which the style text
    // is kept. The same text is also parsed into styles, which the next check shows.
    EXPECT_EQ(d.doc.RTFVariables()->GetText("_STLYESHEET_"), ".note { color: red }");
    EXPECT_NE(d.props.StyleSheet()->FindStyle(".note", "", TLXORTFStyleCollection::kAnyUser),
              nullptr);
}

TEST(HtmlReaderFrame, OnlyBodyTextUnderPasteOptions) {
    THtmlRead d;
    // The setting and the option differ at the end of the body: with 0x0200 the text after
    // "</body>" is left out, while "-onlyinbodytag," skips only what comes before the body. With
    // neither, all three pieces join into one paragraph.
    ASSERT_TRUE(d.Load("<html>before<body>inside</body>after</html>", "", 0x0200));
    EXPECT_EQ(d.Text(), "inside");
    ASSERT_TRUE(d.Load("<html>before<body>inside</body>after</html>", "-onlyinbodytag,"));
    EXPECT_EQ(d.Text(), "insideafter");
    ASSERT_TRUE(d.Load("<html>before<body>inside</body>after</html>"));
    EXPECT_EQ(d.Text(), "beforeinsideafter");
}

TEST(HtmlReaderFrame, ClipboardFragment) {
    const std::string clip =
        "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000300\r\n"
        "StartFragment:0000000141\r\nEndFragment:0000000264\r\n"
        "<html><body>\r\n<!--StartFragment--><b>Bold</b> text<!--EndFragment-->\r\n"
        "after</body></html>";
    THtmlRead d;
    // Neither the header lines nor "after" may appear: only what stands between the two fragment
    // comments is text. The line ends around the comments leave no blank or paragraph either.
    ASSERT_TRUE(d.Load(clip, "-waitforfragment,-IgnoreSpan,-UTF8,", 0x0200));
    EXPECT_EQ(d.Text(), "Bold text");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsBold), "[Bold] text");
}

TEST(HtmlReaderFrame, SelectOptionsAreTextAndLaterTagsRead) {
    THtmlRead d;
    // The option tags add neither blanks nor paragraphs, so "one" and "two" run together. Bold
    // inside the list has no effect, but the bold after "</select>" must work, so the reader has
    // to leave that state at the end tag.
    ASSERT_TRUE(d.Load("<p>pick <select><option>one<option><b>two</b></select> <b>bold</b></p>"));
    EXPECT_EQ(d.Text(), "pick onetwo bold");
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsBold), "pick onetwo [bold]");
}

TEST(HtmlReaderBBCode, CodesAndPlainBrackets) {
    struct Case {
        const char* text;
        const char* options;
        const char* result;
    };
    // Codes that are not known, empty brackets and brackets broken by a line end stay as text, the
    // line end turning into a blank. Without the option even "[b]" is text. A link becomes a pair
    // of objects of type 2, and "-usecr," makes a bare CR start a new paragraph.
    const Case kCases[] = {
        {"[b]bold[/b] [x]y[/x]", "-usebbcodes,", "bold [x]y[/x]"},
        {"a[]b", "-usebbcodes,", "a[]b"},
        {"a[b\nc]", "-usebbcodes,", "a[b c]"},
        {"[b]x[/b]", "", "[b]x[/b]"},
        {"[url=http://x.org]site[/url]", "-usebbcodes,", "@2site@2"},
        {"[list][*]one[*]two[/list]", "-usebbcodes,", "one|two"},
        {"l1\rl2", "-usebbcodes,-usecr,", "l1|l2"},
        {"<b>x</b>", "-ignorehtml,", "<b>x</b>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.text, c.options));
        EXPECT_EQ(d.Text(), c.result);
    }
}

TEST(HtmlReaderBBCode, BoldUrlEmailAndColour) {
    THtmlRead d;
    ASSERT_TRUE(
        d.Load("[b]B[/b] [url=http://x.org]L[/url] [email=a@b.c]M[/email] "
               "[color=red]R[/color][size=20]S[/size]",
               "-usebbcodes,"));
    EXPECT_EQ(d.Marked(TOneWrtStyle::afsBold), "[B] @L@ @M@ RS");
    THtmlRead u;
    ASSERT_TRUE(u.Load("meets on [u]Saturday[/u] [i]now[/i]", "-usebbcodes,"));
    EXPECT_EQ(u.Marked(TOneWrtStyle::afsUnderline), "meets on [Saturday] now");
    EXPECT_EQ(u.Marked(TOneWrtStyle::afsItalic), "meets on Saturday [now]");
    std::vector<TLXOTextObj*> objs = d.Objects();
    // Link and mail address each give an opening and a closing object. The shared Tag ties a pair
    // together.
    ASSERT_EQ(objs.size(), 4u);
    EXPECT_EQ(objs[0]->Source, "http://x.org");
    EXPECT_EQ(objs[0]->Tag, objs[1]->Tag);
    EXPECT_TRUE(objs[1]->HasMode(TLXOTextObjMode::lxomClosing));
    EXPECT_EQ(objs[2]->Source, "mailto:a@b.c");
    EXPECT_EQ(objs[2]->Class, "maillink");
    TParagraph* p = d.Pars()[0];
    // Counting from the end avoids counting the link objects in front: "R" and "S" are the last
    // two characters of the paragraph.
    const int32_t r = p->Count() - 2;
    // Colours have red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. A character
    // stores the number that GetColorNr gives for a colour, not the colour itself.
    EXPECT_EQ(d.Slot(p, r, AttrCode::CharColor), d.props.GetColorNr(0x0000FF));
    // Sizes are in hundredths of a point, so 20 is stored as 2000.
    EXPECT_EQ(d.Slot(p, r + 1, AttrCode::CharFontSize), 2000);
}

TEST(HtmlReaderBlocks, ParagraphsHeadingsAndDefaults) {
    THtmlRead d;
    // No rule exists for the class "none", so the second paragraph shows the built-in values of p:
    // 9 points and 150 of space after it.
    ASSERT_TRUE(d.Load("<h1 align=center>Title</h1><p class=none>Body</p>"));
    std::vector<TParagraph*> pars = d.Pars();
    ASSERT_EQ(pars.size(), 2u);
    EXPECT_EQ(pars[0]->GetTagName(), "h1");
    EXPECT_EQ(pars[0]->GetAttr(AttrCode::CharFontSize, 0), 2400);
    // The second argument is what comes back when the attribute is missing, so -1 would mean "not
    // set". Centred text is 1, and right-aligned text, as the division test shows, is 2.
    EXPECT_EQ(pars[0]->GetAttr(AttrCode::Alignment, -1), 1);
    EXPECT_EQ(pars[0]->GetAttr(AttrCode::HTMLSyntax, 0), 1);
    EXPECT_EQ(pars[1]->GetAttr(AttrCode::SpaceAfter, 0), 150);
    EXPECT_EQ(pars[1]->GetAttr(AttrCode::CharFontSize, 0), 900);
}

TEST(HtmlReaderBlocks, DivisionsReachTheirParagraphs) {
    THtmlRead d;
    ASSERT_TRUE(
        d.Load("before<div align=right bgcolor=yellow>in<br>side</div>after"
               "<center>mid</center>"));
    std::vector<TParagraph*> pars = d.Pars();
    // Fixes the number of paragraphs at four before they are indexed. The break inside the
    // division is a character 10 within its paragraph and starts no new one.
    ASSERT_EQ(d.Text(), "before|in#10side|after|mid");
    // The paragraphs before and after the division must show no alignment at all: its attributes
    // reach what is inside it and end with it.
    EXPECT_EQ(pars[0]->GetAttr(AttrCode::Alignment, -1), -1);
    EXPECT_EQ(pars[1]->GetAttr(AttrCode::Alignment, -1), 2);
    EXPECT_EQ(pars[1]->GetAttr(AttrCode::ShadingValue, 0), 100);
    // Yellow is full red and full green; with red in the lowest byte that is 0x00FFFF.
    EXPECT_EQ(pars[1]->GetAttrColor(AttrCode::BGColor), 0x00FFFF);
    EXPECT_EQ(pars[2]->GetAttr(AttrCode::Alignment, -1), -1);
    EXPECT_EQ(pars[3]->GetAttr(AttrCode::Alignment, -1), 1);
}

TEST(HtmlReaderLists, IndentsKindsAndLevels) {
    THtmlRead d;
    ASSERT_TRUE(
        d.Load("<ul><li>a<ul><li>b</li></ul><ol type=I><li>c</li></ol></ul>"
               "<li>loose</li><ol type=a><li>d</ol>"));
    std::vector<TParagraph*> pars = d.Pars();
    // Also ensures five paragraphs, as many as the table below has rows, so the loop over the
    // paragraphs stays within it.
    ASSERT_EQ(d.Text(), "a|b|c|loose|d");
    TLXORTFNumberStyleCollection* numbering = d.props.NumberStyles();
    // Follows the paragraph's number style ID to the style. An item without one asks for ID 0, and
    // a result that is null or no numbering style fails the cast and counts as "none".
    const auto kindOf = [&](TParagraph* p) {
        auto* s = dynamic_cast<TLXORTFNumberingStyle*>(
            numbering->FindByID(p->GetAttr(AttrCode::NumberStyle, 0)));
        return s ? s->Style() : TLXONumberStyle::lxo_none;
    };
    struct Expect {
        int32_t left, level;
        TLXONumberStyle kind;
    };
    // Each list around an item adds 360 to its left indent: "a" has one, "b" and "c" have two, and
    // "loose" has none. The level does not follow the indent: "c" is indented twice but is at
    // level 1, as only one numbered list holds it, and bullets have no level.
    const Expect kExpect[] = {
        {360, -1, TLXONumberStyle::lxo_bullet}, {720, -1, TLXONumberStyle::lxo_bullet},
        {720, 1, TLXONumberStyle::lxo_lg_i},    {0, -1, TLXONumberStyle::lxo_none},
        {360, 1, TLXONumberStyle::lxo_a},
    };
    for (size_t i = 0; i < pars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pars[i]->ParType(), kParTypeListItem);
        EXPECT_EQ(pars[i]->GetAttr(AttrCode::IndentLeft, -1), kExpect[i].left);
        // The first line hangs back by 360 even for the item outside any list, so the offset comes
        // with the item, not with the list.
        EXPECT_EQ(pars[i]->GetAttr(AttrCode::IndentFirst, 0), -360);
        EXPECT_EQ(pars[i]->GetAttr(AttrCode::NumberLevel, -1), kExpect[i].level);
        EXPECT_EQ(kindOf(pars[i]), kExpect[i].kind);
    }
    auto* bullet = dynamic_cast<TLXORTFNumberingStyle*>(
        numbering->FindByID(pars[0]->GetAttr(AttrCode::NumberStyle, 0)));
    ASSERT_NE(bullet, nullptr);
    // Font and text belong together: the letter "l" is a bullet only when drawn in Wingdings.
    EXPECT_EQ(bullet->Font(), "Wingdings");
    EXPECT_EQ(bullet->TextB(), "l");
    auto* roman = dynamic_cast<TLXORTFNumberingStyle*>(
        numbering->FindByID(pars[2]->GetAttr(AttrCode::NumberStyle, 0)));
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(roman->TextA(), ")");
    // The nested bullet list uses the number style of the outer one again; only the indent
    // differs.
    EXPECT_EQ(pars[0]->GetAttr(AttrCode::NumberStyle, 0),
              pars[1]->GetAttr(AttrCode::NumberStyle, 0));
}

TEST(HtmlReaderCharacters, FontSizesColoursAndFaces) {
    struct Case {
        const char* html;
        int32_t size;  // hundredths of a point; -1 none
    };
    // Plain numbers are steps from 1 to 7, so 5 gives 18 points and 7 gives 36. Numbers outside,
    // here 0 and 9, set nothing. With a unit the value is the size itself: "12pt" is 1200.
    const Case kCases[] = {
        {"<font size=5>x</font>", 1800}, {"<font size=\"12pt\">x</font>", 1200},
        {"<font size=9>x</font>", -1},   {"<font size=1>x</font>", 800},
        {"<font size=7>x</font>", 3600}, {"<font size=0>x</font>", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.html);
        THtmlRead d;
        ASSERT_TRUE(d.Load(c.html));
        EXPECT_EQ(d.Slot(d.Pars()[0], 0, AttrCode::CharFontSize), c.size);
    }
    THtmlRead d;
    // The inner font changes only the colour. At its end "c" must be red again and still in
    // Courier New, and after the outer end "d" has no colour set.
    ASSERT_TRUE(d.Load("<font color=red face=\"Courier New\">a<font color=blue>b</font>c</font>d"));
    TParagraph* p = d.Pars()[0];
    EXPECT_EQ(d.Slot(p, 0, AttrCode::CharColor), d.props.GetColorNr(0x0000FF));
    EXPECT_EQ(d.Slot(p, 1, AttrCode::CharColor), d.props.GetColorNr(0xFF0000));
    EXPECT_EQ(d.Slot(p, 2, AttrCode::CharColor), d.props.GetColorNr(0x0000FF));
    EXPECT_EQ(d.props.GetFontName(d.Slot(p, 2, AttrCode::CharFont)), "Courier New");
    EXPECT_EQ(d.Slot(p, 3, AttrCode::CharColor), -1);
}

TEST(HtmlReaderObjects, SpanObjectsAndSpanAttributes) {
    {
        THtmlRead d;
        ASSERT_TRUE(d.Load("<p>a<span style=\"color:red\" class=k>b</span>c</p>"));
        // Each span leaves two objects in the text, so "b" moves from index 1 to index 2.
        EXPECT_EQ(d.Text(), "a@5b@5c");
        std::vector<TLXOTextObj*> objs = d.Objects();
        ASSERT_EQ(objs.size(), 2u);
        EXPECT_EQ(objs[0]->Tag, objs[1]->Tag);
        EXPECT_NE(objs[0]->Tag, 0);
        EXPECT_TRUE(objs[0]->HasMode(TLXOTextObjMode::lxomOpening));
        EXPECT_TRUE(objs[1]->HasMode(TLXOTextObjMode::lxomClosing));
        EXPECT_EQ(objs[0]->Source, "color:red");
        EXPECT_EQ(objs[0]->Class, "k");
        // The style text is kept as written in Source and is also parsed into a style that belongs
        // to the object. GetAttrColor gives the colour itself, so no colour number is needed for
        // the comparison.
        ASSERT_NE(objs[0]->Style(), nullptr);
        EXPECT_EQ(objs[0]->Style()->GetAttrColor(AttrCode::CharColor), 0x0000FF);
    }
    {
        THtmlRead d;
        // Without span objects the style has to go to the characters themselves. No objects shift
        // the text, so "b" is at index 1.
        ASSERT_TRUE(d.Load("<p>a<span style=\"color:red\">b</span>c</p>", "-nospanobjects,"));
        EXPECT_EQ(d.Text(), "abc");
        TParagraph* p = d.Pars()[0];
        EXPECT_EQ(d.Slot(p, 1, AttrCode::CharColor), d.props.GetColorNr(0x0000FF));
        EXPECT_EQ(d.Slot(p, 2, AttrCode::CharColor), -1);
    }
    struct Case {
        const char* options;
        uint16_t setting;
        const char* text;
    };
    // The setting 0x0008 does the same as "-ignorespan,". "-ignoreemptyspan," drops the span
    // because it has no attributes. The last row is the control: without any option even a bare
    // span gives its two objects.
    const Case kCases[] = {
        {"-ignorespan,", 0, "abc"},
        {"", 0x0008, "abc"},
        {"-ignoreemptyspan,", 0, "abc"},
        {"", 0, "a@5b@5c"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options);
        THtmlRead d;
        ASSERT_TRUE(d.Load("<p>a<span>b</span>c</p>", c.options, c.setting));
        EXPECT_EQ(d.Text(), c.text);
    }
}

TEST(HtmlReaderObjects, LinksAndBookmarks) {
    THtmlRead d;
    // An anchor with a name becomes a bookmark and its href is dropped, hence the empty Source of
    // the first pair. In a link, both "%20" and "&amp;" are decoded in the address, the title goes
    // to Name, and an id without a class gives "a#i".
    ASSERT_TRUE(
        d.Load("<p><a name=\"top\" href=\"x.htm\">T</a> "
               "<a href=\"a%20b.htm?x=1&amp;y=2\" title=Tip class=c>L</a> "
               "<a href=y id=i style=\"color:blue\">M</a></p>"));
    // Three anchors give six objects: 0 and 1, 2 and 3, 4 and 5 are the opening and closing object
    // of one anchor each. The closing one repeats the address.
    std::vector<TLXOTextObj*> objs = d.Objects();
    ASSERT_EQ(objs.size(), 6u);
    EXPECT_EQ(objs[0]->Type, TLXOTextObjType::lxoobjBookmark);
    EXPECT_EQ(objs[0]->Name, "top");
    EXPECT_EQ(objs[0]->Source, "");
    EXPECT_EQ(objs[1]->Type, TLXOTextObjType::lxoobjBookmark);
    EXPECT_EQ(objs[2]->Type, TLXOTextObjType::lxoobjHyperlink);
    EXPECT_EQ(objs[2]->Source, "a b.htm?x=1&y=2");
    EXPECT_EQ(objs[2]->Name, "Tip");
    EXPECT_EQ(objs[2]->Class, "c");
    EXPECT_EQ(objs[3]->Source, "a b.htm?x=1&y=2");
    EXPECT_EQ(objs[3]->Tag, objs[2]->Tag);
    EXPECT_EQ(objs[4]->Class, "a#i");
    ASSERT_NE(objs[4]->Style(), nullptr);
    EXPECT_EQ(objs[4]->Style()->GetAttrColor(AttrCode::CharColor), 0xFF0000);
    EXPECT_EQ(d.Text(), "@3T@3 @2L@2 @2M@2");
}

TEST(HtmlReaderObjects, EngineObjectsAndTabs) {
    THtmlRead d;
    // The tab tag writes a character 9 and also sets the tab stops. The text inside textobj does
    // not reach the paragraph but becomes the object's parameters, with its entity decoded.
    ASSERT_TRUE(
        d.Load("<p>p<pagenr> of <pagecount><pageref name=\"b1\" text=\"see\"/>"
               "<tab clear left=720 decimal=2880>x"
               "<mergefield name=\"Name\" command=\"c\">N</mergefield>"
               "<textobj name=\"t\" source=\"s\" iparam=7>par&amp;ams</textobj></p>"));
    EXPECT_EQ(d.Text(), "p@7 of @7@8#9x@1N@1@7");
    std::vector<TLXOTextObj*> objs = d.Objects();
    // Two page fields, the page reference, the opening and closing merge field, and the single
    // text object.
    ASSERT_EQ(objs.size(), 6u);
    EXPECT_EQ(objs[0]->Name, "PAGE");
    EXPECT_EQ(objs[1]->Name, "NUMPAGES");
    EXPECT_EQ(objs[2]->Name, "b1");
    EXPECT_EQ(objs[2]->Source, "see");
    EXPECT_EQ(objs[3]->Name, "Name");
    EXPECT_EQ(objs[4]->Tag, objs[3]->Tag);
    EXPECT_EQ(objs[5]->IParam, 7);
    EXPECT_EQ(objs[5]->Params, "par&ams");
    TParagraph* p = d.Pars()[0];
    // One tab tag defines two stops, left at 720 and decimal at 2880; index 1 is the decimal one.
    ASSERT_EQ(p->TabCount(), 2);
    int32_t pos = 0;
    uint8_t color = 0, fill = 0;
    TTabKind kind{};
    p->TabGet(1, pos, color, fill, kind);
    EXPECT_EQ(pos, 2880);
    EXPECT_EQ(static_cast<int32_t>(kind), 3);
}

TEST(HtmlReaderPictures, DataUriPercentSizesAndSizeToContents) {
    const std::string png = testing::PatternFile(platform::TImageFileKind::ifPNG, 4, 2);
    THtmlRead d;
    // There is a blank between "base64," and the data on purpose: it must not keep the picture
    // from being decoded.
    ASSERT_TRUE(d.Load("<p><img src=\"data:image/png;base64, " + Base64(png) +
                       "\" alt=\"pic\" width=\"50%\" align=right>"
                       "<img src=\"missing.png\" width=96 height=48 class=k>"
                       "<img src=\"missing.png\">"
                       "<img src=\"missing.png\" style=\"width:1in;height:50%\" width=10%></p>"));
    std::vector<TLXOTextObj*> objs = d.Objects();
    ASSERT_EQ(objs.size(), 4u);
    EXPECT_EQ(objs[0]->Type, TLXOTextObjType::lxoobjImage);
    EXPECT_EQ(objs[0]->Name, "pic");
    // The embedded picture has no file to refer to, so Source is empty and the object itself holds
    // the image.
    EXPECT_EQ(objs[0]->Source, "");
    ASSERT_NE(objs[0]->GetObject(), nullptr);
    EXPECT_EQ(objs[0]->Width, 5760);  // half of 12240 less two margins of 360
    EXPECT_TRUE(objs[0]->HasMode(TLXOTextObjMode::lxomAlignRight));
    EXPECT_TRUE(objs[0]->HasMode(TLXOTextObjMode::lxomAnchorPar));
    EXPECT_FALSE(objs[0]->HasMode(TLXOTextObjMode::lxomSizeFromContent));
    EXPECT_EQ(objs[1]->Source, "missing.png");
    // Plain numbers are pixels of 15 units each: 96 gives 1440 and 48 gives 720.
    EXPECT_EQ(objs[1]->Width, 1440);
    EXPECT_EQ(objs[1]->Height, 720);
    EXPECT_EQ(objs[1]->Class, "k");
    EXPECT_EQ(objs[2]->Width, 180);
    // With no size given, the object is marked to take its size from the content; any given size,
    // as for the last picture, leaves the mark off.
    EXPECT_TRUE(objs[2]->HasMode(TLXOTextObjMode::lxomSizeFromContent));
    // The width in the style wins over the attribute: one inch is 1440, while 10% of the 11520
    // between the margins would be 1152.
    EXPECT_EQ(objs[3]->Width, 1440);
    EXPECT_EQ(objs[3]->Height, 90);
    EXPECT_FALSE(objs[3]->HasMode(TLXOTextObjMode::lxomSizeFromContent));
    // The percentage above was worked out with this margin, so a changed default would show here
    // as the cause.
    EXPECT_EQ(d.doc.Header()->LeftMargin(), 360);
}

TEST(HtmlReaderPictures, NoImagesOption) {
    THtmlRead d;
    ASSERT_TRUE(d.Load("<p>a<img src=\"x.png\">b</p>", "-noimages,"));
    EXPECT_EQ(d.Text(), "ab");
}

TEST(HtmlReaderStyleSheets, RulesBecomeStylesAndBodyTheDefaultFont) {
    THtmlRead d;
    // The body rule makes no style for the paragraphs but sets the document's default font and
    // size. "..warn" is stored as ".warn", and a rule for table makes no style.
    ASSERT_TRUE(
        d.Load("<html><head><style>\n"
               "body { font-family: \"Times New Roman\"; font-size: 14pt }\n"
               "p.note { color: blue; margin-left: 1in }\n"
               "..warn { font-weight: bold }\n"
               "table { color: red }\n"
               "</style></head><body><p class=note>N</p><p>P</p></body></html>"));
    TLXORTFStyleCollection* sheet = d.props.StyleSheet();
    TLXOTextStyle* note = sheet->FindTextStyle("p.note", "", TLXORTFStyleCollection::kAnyUser);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetAttr(AttrCode::IndentLeft, 0), 1440);
    EXPECT_NE(sheet->FindStyle(".warn", "", TLXORTFStyleCollection::kAnyUser), nullptr);
    EXPECT_EQ(sheet->FindStyle("table", "", TLXORTFStyleCollection::kAnyUser), nullptr);
    std::vector<TParagraph*> pars = d.Pars();
    ASSERT_EQ(pars.size(), 2u);
    // The paragraph has only class "note", yet it must be linked to the style stored as "p.note".
    EXPECT_EQ(pars[0]->StyleID(), sheet->FindIDByTextStyle(note));
    int32_t size = 0;
    ASSERT_TRUE(d.doc.DefaultAttributes()->GetAttr(AttrCode::CharFontSize, size));
    EXPECT_EQ(size, 1400);
    EXPECT_EQ(d.doc.DefaultAttributes()->GetFontName(), "Times New Roman");
}

TEST(HtmlReaderStyleSheets, StyleElementsSkippedUnderOption) {
    THtmlRead d;
    // The rule must be neither turned into a style nor left in the text as characters.
    ASSERT_TRUE(d.Load("<style>.x { color: red }</style><p>a</p>", "", 0x0002));
    EXPECT_EQ(d.props.StyleSheet()->FindStyle(".x", "", TLXORTFStyleCollection::kAnyUser), nullptr);
    EXPECT_EQ(d.Text(), "a");
}

TEST(HtmlReaderLines, HorizontalLinesAndSections) {
    THtmlRead d;
    // Size and height count differently: size 2 gives 40, 20 units each, while height 3 gives 45,
    // 15 units each. The text after the second line stays in that line's paragraph.
    ASSERT_TRUE(
        d.Load("<p>a</p><hr size=2 width=\"50%\"><hr height=3 width=48>"
               "b<section style=\"margin-left:2in;page-rotate:yes\">c<page>d"));
    std::vector<TLXOTextObj*> objs = d.Objects();
    ASSERT_GE(objs.size(), 2u);
    EXPECT_EQ(objs[0]->Type, TLXOTextObjType::lxoobjHorizontalLine);
    EXPECT_EQ(objs[0]->Height, 40);
    EXPECT_EQ(objs[0]->Width, 5760);
    EXPECT_EQ(objs[1]->Height, 45);
    EXPECT_EQ(objs[1]->Width, 720);
    EXPECT_EQ(d.Text(), "a|@13|@13b|c|d");
    std::vector<TParagraph*> pars = d.Pars();
    ASSERT_EQ(pars.size(), 5u);
    // The section begins with the paragraph "c", which also gets a page break; the page tag gives
    // "d" a break without starting a section.
    EXPECT_TRUE(pars[3]->HasState(kParSectionStart));
    EXPECT_TRUE(pars[3]->GetPageBreak());
    EXPECT_TRUE(pars[4]->GetPageBreak());
    // The margin and the rotation are not in the paragraph but in the section it names by ID. Two
    // inches are 2880.
    TLXORTFSectionProps* section = d.doc.GetSectionByID(pars[3]->SectionID);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->LeftMargin(), 2880);
    EXPECT_TRUE(section->Landscape());
}

// The fixtures as browsers, word processors and the clipboard save them:
// their text equals LibreOffice's (scripts/compare-rtf-libreoffice
// --htmlread --goldens, with the differences listed beside the script
// applied), paragraph by paragraph.
TEST(HtmlReaderFixtures, TextMatchesTheGoldenPlainTexts) {
    struct Case {
        const char* file;
        const char* format;
        const char* golden;
    };
    const Case kCases[] = {
        {"page.html", "HTML", "htmlread-page.txt"},
        {"clipboard.html", "HTML-waitforfragment,-IgnoreSpan,-UTF8,", "htmlread-clipboard.txt"},
        {"bbcode.txt", "HTML-usebbcodes,-usecr,", "htmlread-bbcode.txt"},
        {"tables-browser.html", "HTML", "htmlread-tables-browser.txt"},
        {"tables-word.html", "HTML", "htmlread-tables-word.txt"},
        {"tables-wide.html", "HTML", "htmlread-tables-wide.txt"},
        {"html5.html", "HTML", "htmlread-html5.txt"},
        {"utf8-undeclared.html", "HTML", "htmlread-utf8-undeclared.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        THtmlRead d;
        // Adds the writer for the save as "UNICODE", which the fixture does not register itself.
        d.env.RegisterWriters({&TLXOUNITextWriter::Class()});
        const std::string bytes = formats_dump::TestFile("html", c.file);
        platform::TMemoryStream in;
        in.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        in.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &in;
        params.Format = c.format;
        // The file name is the reason for not using Load: its folder is the base for files the
        // page refers to.
        params.FileName = formats_dump::TestFilePath("html", c.file);
        ASSERT_TRUE(d.doc.LoadFromStream(params));
        platform::TMemoryStream out;
        ASSERT_TRUE(d.doc.SaveToStream(d.Body(), out, 0, 0, "", "UNICODE"));
        // The saved stream is UTF-16, two bytes to a unit, so the string has half as many units as
        // the stream has bytes.
        std::u16string text(static_cast<size_t>(out.Size()) / 2, u' ');
        std::memcpy(text.data(), out.Memory(), text.size() * 2);
        // Both sides are UTF-8 with one line per paragraph. Normalising drops a byte-order mark,
        // trailing blanks and empty lines, so differences in these do not count.
        EXPECT_EQ(formats_dump::NormalisedText(text), formats_dump::GoldenFile(c.golden));
    }
}

// The page fixture: its style sheet's class rules, lists, link and both
// pictures arrive in the document.
TEST(HtmlReaderFixtures, PageKeepsStylesListsLinksAndPictures) {
    THtmlRead d;
    const std::string bytes = formats_dump::TestFile("html", "page.html");
    platform::TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    in.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &in;
    // Reading as "AUTO" also checks that a real page is recognised as HTML from its content.
    params.Format = "AUTO";
    params.FileName = formats_dump::TestFilePath("html", "page.html");
    ASSERT_TRUE(d.doc.LoadFromStream(params));
    EXPECT_EQ(d.doc.RTFVariables()->GetText("Title"), "Garden notes & plans");
    TLXORTFStyleCollection* sheet = d.props.StyleSheet();
    TLXORTFStyleElement* warn = sheet->FindStyle("p.warn", "", TLXORTFStyleCollection::kAnyUser);
    // The loop below reads the style's ID, so the test has to stop here if there is none.
    ASSERT_NE(warn, nullptr);
    int32_t items = 0, bulletsDeep = 0, warned = 0;
    for (TParagraph* p : d.Pars()) {
        if (p->ParType() == kParTypeListItem) ++items;
        // An indent of 720 means two lists deep, at 360 for each list.
        if (p->GetAttr(AttrCode::IndentLeft, 0) == 720) ++bulletsDeep;
        if (p->StyleID() == warn->ID()) ++warned;
    }
    EXPECT_EQ(items, 6);
    EXPECT_EQ(bulletsDeep, 2);
    EXPECT_EQ(warned, 1);
    int32_t links = 0, pictures = 0;
    for (TLXOTextObj* obj : d.Objects()) {
        if (obj->Type == TLXOTextObjType::lxoobjHyperlink) {
            ++links;
            EXPECT_EQ(obj->Source, "https://example.org/garden?a=1&b=2");
        }
        if (obj->Type == TLXOTextObjType::lxoobjImage) {
            ++pictures;
            EXPECT_NE(obj->GetObject(), nullptr) << obj->Name;
        }
    }
    // One link in the page: its opening and its closing object are counted separately, and both
    // carry the address.
    EXPECT_EQ(links, 2);
    EXPECT_EQ(pictures, 2);
}

TEST(HtmlReaderRobustness, DeepNestingAndUnmatchedEndTags) {
    struct Case {
        const char* open;
        const char* close;
    };
    // The ends do not always match the starts: "</ul>" also has to close the open item, and "</i>"
    // never matches "<b>", so bold is still open at the end of the input.
    const Case kCases[] = {{"<div>", "</div>"},          {"<ul><li>", "</ul>"},
                           {"<font size=7>", "</font>"}, {"<span>", "</span>"},
                           {"<code>", "</code>"},        {"<b>", "</i>"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.open);
        std::string html;
        // Each start tag is followed by one "x", which lets the check below tell whether text was
        // lost at any depth.
        for (int i = 0; i < 10000; ++i) html += std::string(c.open) + "x";
        for (int i = 0; i < 10000; ++i) html += c.close;
        THtmlRead d;
        ASSERT_TRUE(d.Load(html));
        int32_t deepest = 0;
        int32_t chars = 0;
        for (TParagraph* p : d.Pars()) {
            int32_t depth = 0;
            // Counts the parents up to the top, so a top-level paragraph has depth 0.
            for (TParagraph* q = p->Parent(); q; q = q->Parent()) ++depth;
            deepest = std::max(deepest, depth);
            for (int32_t i = 0; i < p->Count(); ++i)
                if (p->Text()[i] == 'x') ++chars;
        }
        // However deep the input goes, the paragraph tree has to stop at its limit, and what lies
        // deeper must still be kept: all 10000 characters are counted.
        EXPECT_LE(deepest, kMaxParDepth);
        EXPECT_EQ(chars, 10000);
    }
}

TEST(HtmlReaderRobustness, ExtremeSizesStayInRange) {
    THtmlRead d;
    // The width does not fit into 32 bits, the height is negative, and 2147483647 is the largest
    // 32-bit value, so any scaling of it would overflow. The last picture has a width of nothing.
    ASSERT_TRUE(
        d.Load("<img width=999999999999 height=-5><hr size=2147483647 width=\"999999%\">"
               "<font size=\"99999999pt\">x</font><img width=\"0%\">"));
    for (TLXOTextObj* obj : d.Objects()) {
        // A size that wrapped around would show as negative, so the lower bound catches overflow
        // as well as the negative input.
        EXPECT_GE(obj->Width, 0);
        EXPECT_GE(obj->Height, 0);
        EXPECT_LE(obj->Width, kAttrValueMax);
    }
}

}  // namespace
}  // namespace htmlread_test
}  // namespace richtext
