// Pages read from HTML and the native format, laid out and painted on the
// recording canvas: each run of text is drawn in the font its characters,
// their paragraph's style and the document's default say, whatever was
// painted before it; pictures in a line stand on the text's baseline; the
// cells of a table row end at the row's bottom.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/document.h"

using namespace richtext;
using namespace richtext::testing;

namespace readpages_test {
namespace {

using platform::TCanvasRecordKind;
using platform::TFontStyle;

// A page read into the painting engine's document, laid out and printed at
// 600 dots per inch.
struct TReadPage : TPagePaintFixture {
    TReadPage() { StartupRichTextFormats(); }
    ~TReadPage() { ShutdownRichTextFormats(); }
    bool Read(const std::string& bytes, const std::string& format) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        return engine.LoadFromStream(s, false, format, false, nullptr, 0, nullptr);
    }
    std::string Write(const std::string& format) {
        platform::TMemoryStream s;
        EXPECT_TRUE(engine.SaveToStream(s, format));
        return std::string(reinterpret_cast<const char*>(s.Memory()),
                           static_cast<size_t>(s.Size()));
    }
    void Paint() {
        body = engine.GetBodyBlock();
        Layout();
        canvas.ClearRecords();
        PaintAt600(0);
    }
    // The text records drawing Text (or a part of it), in order.
    std::vector<const platform::TCanvasRecord*> Drawn(const std::u16string& text) const {
        std::vector<const platform::TCanvasRecord*> out;
        for (const auto& r : canvas.Records())
            if (r.Kind == TCanvasRecordKind::rkText && !r.Text.Text.empty() &&
                text.find(r.Text.Text) != std::u16string::npos)
                out.push_back(&r);
        return out;
    }
    // "bold", "plain", "mixed" or "none": how Text was drawn.
    std::string Weight(const std::u16string& text) const {
        int32_t bold = 0, plain = 0;
        for (const platform::TCanvasRecord* r : Drawn(text))
            ++(r->Text.Font.Style.Contains(TFontStyle::fsBold) ? bold : plain);
        return bold && plain ? "mixed" : bold ? "bold" : plain ? "plain" : "none";
    }
    // The font height of the first record drawing Text (0 when none).
    int32_t Height(const std::u16string& text) const {
        const auto drawn = Drawn(text);
        return drawn.empty() ? 0 : drawn.front()->Text.Font.Height;
    }
};

// Bold text before a paragraph does not make that paragraph bold: read from
// HTML and painted at once, and written natively and read back.
TEST(ReadPages, BoldEndsWithItsElement) {
    const std::string html =
        "<div><b>Title</b></div><div><span style=\"font-size:11pt\">Plain</span></div>"
        "<div>Also <i>slanted</i> and <b>strong</b> text</div>";
    TReadPage first;
    ASSERT_TRUE(first.Read(html, "HTML"));
    first.Paint();
    TReadPage again;
    ASSERT_TRUE(again.Read(first.Write("LETTRIX"), "LETTRIX"));
    again.Paint();
    for (TReadPage* page : {&first, &again}) {
        SCOPED_TRACE(page == &first ? "read from HTML" : "read back natively");
        EXPECT_EQ(page->Weight(u"Title"), "bold");
        EXPECT_EQ(page->Weight(u"Plain"), "plain");
        EXPECT_EQ(page->Weight(u"Also "), "plain");
        EXPECT_EQ(page->Weight(u"strong"), "bold");
        EXPECT_EQ(page->Weight(u" text"), "plain");
    }
}

// A paragraph style's character attributes show in its paragraphs' text;
// what a character decides itself wins, and other paragraphs keep the
// document's default.
TEST(ReadPages, AParagraphStyleGivesItsTextItsLook) {
    const std::string page =
        "<!Lettrix_Format V=610/>\r\n"
        "<StandardFont lxocss=\"CharFont:'Arial';CharFontSize:1100;\"/>\r\n"
        "<stylesheet><pstyle name=\"Heading\" nr=1 "
        "lxosty=[[Name:'Heading';CharFontSize:2000;CharStyleMask:1;CharStyleON:1;]]/>"
        "</stylesheet>\r\n"
        "<div base=1>Styled</div>\r\n"
        "<div base=1><cs nr=1 lxosty=[[CharStyleMask:1;]]/><c nr=1/>Unbold</div>\r\n"
        "<div>Body</div>\r\n"
        "<div base=1></div>\r\n"
        "<div>End</div>\r\n";
    TReadPage f;
    ASSERT_TRUE(f.Read(page, "LETTRIX"));
    f.Paint();
    EXPECT_EQ(f.Weight(u"Styled"), "bold");
    EXPECT_EQ(f.Weight(u"Unbold"), "plain");
    EXPECT_EQ(f.Weight(u"Body"), "plain");
    // 20 and 11 points at 600 dots per inch.
    EXPECT_EQ(f.Height(u"Styled"), -167);
    EXPECT_EQ(f.Height(u"Unbold"), -167);
    EXPECT_EQ(f.Height(u"Body"), -92);
    // The empty paragraph of the style is as high as a line of its text.
    TParagraph* styled = f.body->FirstPar;
    TParagraph* empty = styled->Next()->Next()->Next();
    ASSERT_EQ(empty->Count(), 0);
    ASSERT_FALSE(styled->Lines().empty());
    ASSERT_FALSE(empty->Lines().empty());
    EXPECT_EQ(empty->Lines().front().Height, styled->Lines().front().Height);
}

// A picture in a line stands on the baseline of the line's text, however
// tall it is, and the text is drawn on that baseline too.
TEST(ReadPages, APictureInALineStandsOnTheTextsBaseline) {
    for (const int32_t twips : {90, 360, 720, 2880}) {
        SCOPED_TRACE(twips);
        TReadPage f;
        TParagraph* par = f.Add(u"Ag  gA");
        TLXOTextObj* picture =
            par->InsertNewObject(3, TLXOTextObjType::lxoobjImage, par->WordAt(0), false, false);
        picture->SetWidth(720);
        picture->SetHeight(twips);
        f.Layout();
        f.canvas.ClearRecords();
        f.PaintAt600(0);
        ASSERT_EQ(par->Lines().size(), 1u);
        TLXOVirtPage* page = f.Page(0);
        ASSERT_NE(page, nullptr);
        const TLXOPageLine* line = page->LineAt(par->Lines().front().PageLineRef - 1);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(page->GetImageCount(), 1);
        const TLXOVirtPageImage* image = page->GetImage(0);
        const int32_t baseline = line->Y + line->Baseline;
        EXPECT_EQ(image->Height, (twips * 600 + 720) / 1440);
        EXPECT_EQ(image->Y + image->Height, baseline);
        // Inside the line, the text's descent below the baseline.
        EXPECT_GE(image->Y, line->Y);
        EXPECT_GT(line->Y + line->Height, baseline);
        const auto drawn = f.Drawn(u"Ag  gA");
        ASSERT_FALSE(drawn.empty());
        for (const platform::TCanvasRecord* r : drawn) EXPECT_EQ(r->Text.Origin.Y, baseline);
    }
}

// The cell boxes of the first page by the row of their cell, in page order.
std::vector<std::vector<const TLXOPageLine*>> CellBoxesByRow(TReadPage& f) {
    std::vector<std::vector<const TLXOPageLine*>> rows;
    std::vector<const TParagraph*> seen;
    TLXOVirtPage* page = f.Page(0);
    for (int32_t i = 0; page && i < page->LineCount(); ++i) {
        const TLXOPageLine* line = page->LineAt(i);
        if (!line || !line->IsCellBox() || !line->Par) continue;
        const TParagraph* row = line->Par->Parent();
        size_t k = 0;
        while (k < seen.size() && seen[k] != row) ++k;
        if (k == seen.size()) {
            seen.push_back(row);
            rows.emplace_back();
        }
        rows[k].push_back(line);
    }
    return rows;
}

// The cells of a row end together at the row's bottom, whatever their
// widths, alignment and nested tables: no cell's bottom line is drawn
// below its row.
TEST(ReadPages, TheCellsOfARowEndAtItsBottom) {
    const std::string rule = "<style>td { border: 1px solid #999; padding: 4px }</style>";
    const std::string nested =
        "<table border=\"1\"><tr><td>Phone</td><td>0123 4567</td></tr>"
        "<tr><td>Mail</td><td>office@example.org</td></tr></table>";
    const struct {
        const char* name;
        std::string html;
    } kCases[] = {
        {"widths and a nested table",
         "<html><head>" + rule +
             "</head><body><table width=\"480\"><tr>"
             "<td width=\"160\" valign=\"top\">Office</td><td width=\"320\">" +
             nested +
             "</td></tr><tr><td>Coach</td><td>Ann M&uuml;ller</td></tr></table>"
             "<p>After.</p></body></html>"},
        {"a nested table without widths",
         "<html><head>" + rule + "</head><body><table width=\"480\"><tr><td>Office</td><td>" +
             nested + "</td></tr><tr><td>Coach</td><td>Ann</td></tr></table></body></html>"},
        {"cells of one and three lines",
         "<table width=\"480\" border=\"1\"><tr><td width=\"160\">a</td>"
         "<td width=\"320\">b<br>c<br>d</td></tr><tr><td width=\"160\">e<br>f</td>"
         "<td>g</td></tr></table>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TReadPage f;
        ASSERT_TRUE(f.Read(c.html, "HTML"));
        f.Paint();
        const auto rows = CellBoxesByRow(f);
        ASSERT_GE(rows.size(), 2u);
        for (const auto& row : rows) {
            ASSERT_FALSE(row.empty());
            const int32_t top = row.front()->Y;
            const int32_t bottom = row.front()->Y + row.front()->Height + row.front()->Below;
            for (const TLXOPageLine* box : row) {
                EXPECT_EQ(box->Y, top);
                EXPECT_EQ(box->Y + box->Height + box->Below, bottom);
            }
        }
    }
}

// Where a cell's text starts inside its cell box: the left edge and the
// baseline of the first run drawing Text, from the box's left and top.
struct TCellTextPlace {
    int32_t Left = -1, Baseline = -1;
};
TCellTextPlace CellTextPlace(TReadPage& f, const std::u16string& text) {
    TCellTextPlace place;
    const auto drawn = f.Drawn(text);
    if (drawn.empty()) return place;
    const platform::TPoint at = drawn.front()->Text.Origin;
    for (const auto& row : CellBoxesByRow(f))
        for (const TLXOPageLine* box : row)
            if (at.X >= box->X && at.X < box->X + box->Width && at.Y >= box->Y &&
                at.Y < box->Y + box->Height + box->Below) {
                place.Left = at.X - box->X;
                place.Baseline = at.Y - box->Y;
            }
    return place;
}

// A cell's text starts inside its padding, whether the padding came from
// the table's cellpadding or from CSS on the cell, also when the page is
// laid out again without measuring anew. The cellpadding of a table is the
// padding of its rows: the first cell's left, every cell's top.
TEST(ReadPages, CellTextStartsInsideTheCellsPadding) {
    const std::string plain = "<table><tr><td>Alpha</td><td>Beta</td></tr></table>";
    constexpr int32_t kPad = 75;  // 12 pixels, 180 twips, at 600 dots per inch
    const struct {
        const char* name;
        std::string html;
        int32_t betaLeft, betaTop;  // the second cell's extra offsets
    } kCases[] = {
        {"cellpadding", "<table cellpadding=\"12\"><tr><td>Alpha</td><td>Beta</td></tr></table>", 0,
         kPad},
        {"cellpadding, two rows",
         "<table cellpadding=\"12\"><tr><td>Alpha</td><td>Beta</td></tr>"
         "<tr><td>Gamma</td><td>Delta</td></tr></table>",
         0, kPad},
        {"td rule",
         "<html><head><style>td { padding: 12px }</style></head><body><table>"
         "<tr><td>Alpha</td><td>Beta</td></tr></table></body></html>",
         kPad, kPad},
        // The row grows by both paddings; the other cell stays centred in it.
        {"td style", "<table><tr><td style=\"padding: 12px\">Alpha</td><td>Beta</td></tr></table>",
         0, kPad},
    };
    TReadPage reference;
    ASSERT_TRUE(reference.Read(plain, "HTML"));
    reference.Paint();
    const TCellTextPlace alpha0 = CellTextPlace(reference, u"Alpha");
    const TCellTextPlace beta0 = CellTextPlace(reference, u"Beta");
    ASSERT_GE(alpha0.Left, 0);
    ASSERT_GE(beta0.Left, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TReadPage f;
        ASSERT_TRUE(f.Read(c.html, "HTML"));
        for (int32_t pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "measured" : "laid out again");
            if (pass == 0) {
                f.Paint();
            } else {
                f.engine.ReformatAll(false, false);
                f.engine.CollectPages();
                f.canvas.ClearRecords();
                f.PaintAt600(0);
            }
            const TCellTextPlace alpha = CellTextPlace(f, u"Alpha");
            const TCellTextPlace beta = CellTextPlace(f, u"Beta");
            EXPECT_EQ(alpha.Left - alpha0.Left, kPad);
            EXPECT_EQ(alpha.Baseline - alpha0.Baseline, kPad);
            EXPECT_EQ(beta.Left - beta0.Left, c.betaLeft);
            EXPECT_EQ(beta.Baseline - beta0.Baseline, c.betaTop);
            // The padded text still fits its cell on one line.
            EXPECT_EQ(f.Drawn(u"Alpha").size(), 1u);
        }
    }
}

}  // namespace
}  // namespace readpages_test
