// Coordinate mapping: window points to entries, entry twips and page units,
// positions back to window pixels and page twips, and the entries that show
// positions of the body and of headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/desktop_map.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_desktop_control.h"

using namespace richtext;
using namespace richtext::testing;

namespace mapping_test {
namespace {

// A paragraph long enough to wrap over several lines.
std::u16string Words(int32_t n) {
    // Words are "worda", "wordb" and so on, the last letter starting again at "a" after 26. Each
    // has 5 characters with one space between neighbours and none at the ends, so 60 words make 60
    // * 5 + 59 = 359 characters.
    std::u16string s;
    for (int32_t i = 0; i < n; ++i) {
        if (i) s += u' ';
        s += u"word";
        s += static_cast<char16_t>(u'a' + i % 26);
    }
    return s;
}

// Two pages of wrapped paragraphs and short lines.
void TwoPagesOfText(TDesktopMapFixture& f) {
    // Long paragraphs at both ends and short lines between them put wrapped lines as well as
    // paragraph ends among the mapped positions. The callers still assert the page count, since it
    // depends on the layout.
    f.Add(Words(60));
    f.AddLines(60);
    f.Add(Words(40));
    f.Layout();
}

// Each case builds its own fixture, so no zoom, margin or column setting carries over into the
// next one. The text is laid out once; mode and placing then change only how the finished pages
// are shown.
TEST(Mapping, PositionToWindowAndBackGiveThePosition) {
    struct Case {
        const char* name;
        TLXOLayoutMode mode;
        long double zoom;
        bool hideMargins;
        int32_t columns;
    };
    const Case kCases[] = {
        {"normal view, 100 %", TLXOLayoutMode::lxolayNormal, 1.0L, true, 1},
        {"normal view, 200 %", TLXOLayoutMode::lxolayNormal, 2.0L, true, 1},
        {"full layout, 100 %", TLXOLayoutMode::lxolayFullLayout, 1.0L, false, 1},
        {"full layout, two columns, 75 %", TLXOLayoutMode::lxolayFullLayout, 0.75L, false, 2},
        {"full layout, 200 %, margins hidden", TLXOLayoutMode::lxolayFullLayout, 2.0L, true, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDesktopMapFixture f;
        TwoPagesOfText(f);
        // With a single page the round trip would never leave the first entry, so the case stops
        // here instead of passing on too little text.
        ASSERT_GE(f.engine.GetPageCount(), 2);
        f.engine.LayoutMode = c.mode;
        f.Place(c.zoom, c.hideMargins, c.columns);
        // The count guards against a loop that compares nothing. The two long paragraphs alone
        // hold 359 + 239 = 598 characters, so more than 500 is within reach in every case.
        EXPECT_GT(ExpectRoundTrip(f.engine, f.body), 500);
    }
}

// The same on desktops the engine arranges itself, zoomed to the window's
// width (about 200 % with the margins hidden) or fitting two pages.
TEST(Mapping, RoundTripOnArrangedDesktops) {
    struct Case {
        const char* name;
        TLXOLayoutMode mode;
        TLXOAutoZoom zoom;
        int32_t width;
        int32_t columns;
    };
    const Case kCases[] = {
        {"normal view", TLXOLayoutMode::lxolayNormal, TLXOAutoZoom::lxoAutoZoomOff, 1000, 1},
        {"normal view at the window's width", TLXOLayoutMode::lxolayNormal,
         TLXOAutoZoom::lxoAutoZoomWidth, 1215, 1},
        {"page gap", TLXOLayoutMode::lxolayPageGap, TLXOAutoZoom::lxoAutoZoomOff, 1000, 1},
        {"shrunken layout at the window's width", TLXOLayoutMode::lxolayShrunkenLayout,
         TLXOAutoZoom::lxoAutoZoomWidth, 1600, 1},
        {"full layout, two columns", TLXOLayoutMode::lxolayFullLayout, TLXOAutoZoom::lxoAutoZoomOff,
         1000, 2},
        {"dual page view", TLXOLayoutMode::lxoDualPageView, TLXOAutoZoom::lxoAutoZoomOff, 1000, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDesktopControl control;
        control.Add(Words(60));
        control.AddLines(60);
        control.Add(Words(40));
        // The window gets its size before the layout, because the width zoom is worked out from
        // it. Mode, zoom and columns are likewise set before control.Layout() arranges the pages.
        control.Resize(c.width, 800);
        TLXORTFEnginePaint& engine = *control.Engine;
        engine.LayoutMode = c.mode;
        engine.AutoZoom = c.zoom;
        engine.PageColumns = c.columns;
        control.Layout();
        ASSERT_GE(engine.GetPageCount(), 2);
        // Only the two width cases check the zoom. Without this bound they could stay at 100 % and
        // still pass the round trip, which holds at any zoom.
        if (c.zoom == TLXOAutoZoom::lxoAutoZoomWidth) {
            EXPECT_GT(engine.ZoomFactor, 1.9L);
        }
        EXPECT_GT(ExpectRoundTrip(engine, control.Body()), 500);
    }
}

TEST(Mapping, PositionToWindowAddsTheLineHeightAndSubtractsTheScrollPosition) {
    TDesktopMapFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* second = f.body->GetFirstPar()->Next();
    // FindParLine gives the index of the line that holds position 0 of the paragraph, and LineAt
    // gives its record. The record is copied, so the expected values below don't depend on the
    // page's storage when a paragraph is appended later.
    const TLXOPageLine rec = *f.Page(0)->LineAt(f.Page(0)->FindParLine(second, 0));
    int32_t entry = -1, x = 0, y = 0;
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, second, 0, entry, x, y, 0));
    // Position 0 lies where the text begins, which is the line's X plus its text offset, not the
    // line's own left edge.
    EXPECT_EQ(x, f.WindowX(0, rec.X + rec.TextOffset));
    EXPECT_EQ(y, f.WindowY(0, rec.Y));
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, second, 0, entry, x, y,
                                          TLXORTFEnginePaint::kPosLineBottom));
    // Only y differs from the call before: the flag moves the answer from the top edge of the line
    // to its bottom edge.
    EXPECT_EQ(y, f.WindowY(0, rec.Y + rec.Height));
    // Positions beyond the entries' pages, and paragraphs without lines, map
    // to no entry.
    TParagraph* fresh = f.body->AppendPar(true);
    EXPECT_FALSE(f.engine.PositionToWindow(f.body, fresh, 0, entry, x, y, 0));
    // The successful calls above left a valid index in entry, so -1 shows that a failing call
    // writes it too. The new paragraph has no line because nothing was laid out after it was
    // appended.
    EXPECT_EQ(entry, -1);
    EXPECT_FALSE(f.engine.PositionToWindow(f.body, nullptr, 0, entry, x, y, 0));
}

// Placed at 200 % with hidden margins on purpose: neither may show in the answers, which depend
// only on the line record and on the last argument, page edge or text area.
TEST(Mapping, PositionToPageAnswersTwipsFromThePageOrTheTextArea) {
    TDesktopMapFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(2.0L, true);
    TParagraph* first = f.body->GetFirstPar();
    const TLXOPageLine rec = *f.Page(0)->LineAt(f.Page(0)->FindParLine(first, 0));
    int32_t entry = -1, x = 0, y = 0;
    // The zoom plays no part: twips of the page.
    ASSERT_TRUE(f.engine.PositionToPage(f.body, first, 0, entry, x, y, true));
    EXPECT_EQ(entry, 0);
    // Page units are 600 to the inch and twips 1440. The product comes first because 1440 / 600
    // alone is 2 in whole numbers: 600 units give 1440 twips this way, but 1200 the other way
    // round.
    EXPECT_EQ(x, (rec.X + rec.TextOffset) * 1440 / 600);
    EXPECT_EQ(y, rec.Y * 1440 / 600);
    ASSERT_TRUE(f.engine.PositionToPage(f.body, first, 0, entry, x, y, false));
    // With false the origin is the corner of the text area, one inch or 1440 twips in from the
    // left and the top of the page.
    EXPECT_EQ(x, (rec.X + rec.TextOffset) * 1440 / 600 - 1440);
    EXPECT_EQ(y, rec.Y * 1440 / 600 - 1440);
    // At the paragraph's end: right of its last character.
    const int32_t n = first->Count();
    int32_t endX = 0;
    ASSERT_TRUE(f.engine.PositionToPage(f.body, first, n, entry, endX, y, true));
    int32_t width = 0;
    // Advance is the step from the previous character to this one, so the sum ends at the start of
    // the last character and its Width must be added. With widths 10, 12, 8 and advances 0, 10, 12
    // that is 22 + 8 = 30. The paragraph must not be empty, as index n - 1 is read.
    for (int32_t p = 0; p < n; ++p) width += first->Metrics()[static_cast<size_t>(p)].Advance;
    width += first->Metrics()[static_cast<size_t>(n - 1)].Width;
    // The expected value is computed in floating point while the engine answers whole twips, so
    // half a twip of rounding is allowed.
    EXPECT_NEAR(endX, (rec.X + rec.TextOffset + width) * 1440.0 / 600, 0.5);
}

TEST(Mapping, WindowToPageTakesTheNearestEntryAboveTheFirstPage) {
    TDesktopMapFixture f;
    f.AddLines(70);
    f.Layout();
    f.Place(1.0L, false);
    // 4 pixels above the first page.
    int32_t x = f.Entry(0).Left + 50, y = f.Entry(0).Top - 4;
    EXPECT_EQ(f.engine.WindowToPage(x, y, true, false), 0);
    // At 100 % and 96 pixels to the inch a pixel is 1440 / 96 = 15 twips. Points above the page
    // keep their sign, so 4 pixels above give -60.
    EXPECT_EQ(x, 50 * 15);
    EXPECT_EQ(y, -4 * 15);
    EXPECT_TRUE(f.engine.AboveFirstPage);
    x = f.Entry(0).Left + 50, y = f.Entry(0).Top - 4;
    EXPECT_EQ(f.engine.WindowToPage(x, y, false, false), -1);
    // At 200 % a pixel is half as many twips.
    f.Place(2.0L, false);
    // The entries are read again after Place, since their edges move with the zoom. A pixel is now
    // 7.5 twips, so 10 and 20 pixels become 75 and 150.
    x = f.Entry(1).Left + 10, y = f.Entry(1).Top + 20;
    EXPECT_EQ(f.engine.WindowToPage(x, y, false, false), 1);
    EXPECT_EQ(x, 75);
    EXPECT_EQ(y, 150);
    // The first call set this flag; a hit inside a page must not leave it standing.
    EXPECT_FALSE(f.engine.AboveFirstPage);
}

TEST(Mapping, WindowToPageInTheGapsAndBesidePages) {
    // The offsets start at the second entry, which has a page above and one below it, so a wrong
    // choice in either direction would show in the result.
    struct Case {
        const char* name;
        TLXOLayoutMode mode;
        int32_t dx;  // from the second entry's left edge
        int32_t dy;  // from the second entry's top edge
        bool nearest;
        int32_t entry;
    };
    const Case kCases[] = {
        {"mode 0: far right of the text column", TLXOLayoutMode::lxolayNormal, 5000, 30, false, 1},
        {"full layout: far right, exact", TLXOLayoutMode::lxolayFullLayout, 5000, 30, false, -1},
        {"full layout: far right, nearest", TLXOLayoutMode::lxolayFullLayout, 5000, 30, true, 1},
        {"gap above the second page, nearest", TLXOLayoutMode::lxolayFullLayout, 20, -5, true, 2},
        {"gap above the second page, exact", TLXOLayoutMode::lxolayFullLayout, 20, -5, false, -1},
        {"below every page, nearest", TLXOLayoutMode::lxolayFullLayout, 20, 100000, true, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDesktopMapFixture f;
        f.AddLines(140);
        f.Layout();
        // The gap case reads Entry(2), so a third page has to exist.
        ASSERT_GE(f.engine.GetPageCount(), 3);
        f.engine.LayoutMode = c.mode;
        f.Place(1.0L, false);
        int32_t x = f.Entry(1).Left + c.dx, y = f.Entry(1).Top + c.dy;
        // The gap case asks for the entry below the gap: the third page,
        // counted from the second one's top.
        if (c.entry == 2) y = f.Entry(2).Top + c.dy;
        EXPECT_EQ(f.engine.WindowToPage(x, y, c.nearest, false), c.entry);
    }
}

TEST(Mapping, WindowToPageAreaNamesThePartOfThePage) {
    TDesktopMapFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    const TLXODesktopPage& e = f.Entry(0);
    // The case for the space below the content is measured from this height, so it doesn't depend
    // on how tall three lines turn out.
    const int32_t usedPx = e.UsedHeightPx;
    struct Case {
        const char* name;
        int32_t x, y, area;
    };
    // The margins are an inch, 96 pixels at this zoom. A distance of 40 pixels from an edge is
    // thus inside a margin, while 110 pixels from the top is just past it and still in the first
    // lines.
    const Case kCases[] = {
        {"top margin", 300, 40, 1},
        {"bottom margin", 300, e.HeightPx - 40, 2},
        {"left margin", 40, 300, 3},
        {"right margin", e.WidthPx - 40, 300, 4},
        {"below the content", 300, usedPx + 50, 5},
        {"text area", 300, 110, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int32_t area = -1;
        EXPECT_EQ(f.engine.WindowToPageArea(e.Left + c.x, e.Top + c.y, area, false), 0);
        EXPECT_EQ(area, c.area);
    }
    // Starting from -1 tells a written 0 apart from a variable left alone: a point beside the page
    // has neither an entry nor an area.
    int32_t area = -1;
    EXPECT_EQ(f.engine.WindowToPageArea(e.Right + 300, e.Top + 300, area, false), -1);
    EXPECT_EQ(area, 0);
}

TEST(Mapping, WindowToVirtPageAnswersDeviceUnitsWithTheHiddenMargins) {
    TDesktopMapFixture f;
    f.AddLines(70);
    f.Layout();
    f.Place(2.0L, true);
    int32_t x = f.Entry(1).Left + 20, y = f.Entry(1).Top + 30, pageNo = 0, entry = -1;
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, false, pageNo, entry), f.Page(1));
    EXPECT_EQ(entry, 1);
    // Page numbers count from 1 and entries from 0, so the same page is number 2 and entry 1.
    EXPECT_EQ(pageNo, 2);
    // 20 pixels at 200 % are 62.5 units, beside the hidden inch of margin.
    EXPECT_EQ(x, 600 + 63);
    // 30 pixels at 192 to the inch are 30 * 600 / 192 = 93.75 units, rounded to 94. The hidden
    // inch adds 600, because the answer counts from the page's real corner and not from the
    // visible one.
    EXPECT_EQ(y, 600 + 94);
    // Just above the second page: only with the nearest flag, within the
    // vertical page gap (72 twips are 5 pixels).
    f.Place(1.0L, false);
    x = f.Entry(1).Left + 20, y = f.Entry(1).Top - 2;
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, false, pageNo, entry), nullptr);
    EXPECT_EQ(entry, -1);
    x = f.Entry(1).Left + 20, y = f.Entry(1).Top - 2;
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, true, pageNo, entry), f.Page(1));
    EXPECT_EQ(entry, 1);
    // The exact value is -2 * 600 / 96 = -12.5. Together with 62.5 giving 63 above, this fixes the
    // rounding: halves go away from zero on both sides.
    EXPECT_EQ(y, -13);  // 2 pixels above at 96 per inch, in 600ths
    x = f.Entry(1).Left + 20, y = f.Entry(1).Top - 8;
    // 8 pixels are more than the gap, so even the nearest flag finds no page here.
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, true, pageNo, entry), nullptr);
}

TEST(Mapping, ScrollPositionMovesEveryWindowPoint) {
    TDesktopMapFixture f;
    f.AddLines(140);
    f.Layout();
    f.Place(1.0L, false);
    // A desktop much larger than the 300 pixel window leaves room to scroll by 50 and 30. The
    // assertions on the scroll positions stop the test if a setter took another value, since the
    // differences below would then mean nothing.
    f.engine.DesktopHeight = 10000;
    f.engine.DesktopWidth = 2000;
    f.engine.ClientWidth = 300;
    f.engine.ClientHeight = 300;
    TParagraph* par = f.body->GetFirstPar()->Next()->Next();
    int32_t entry = -1, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The reference point is taken before scrolling; the same call afterwards must differ by
    // exactly the scroll amounts.
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, par, 1, entry, x0, y0,
                                          TLXORTFEnginePaint::kPosWindowRelative));
    f.engine.SetVertScrollPos(50);
    f.engine.SetHorzScrollPos(30);
    ASSERT_EQ(f.engine.VertScrollPos(), 50);
    ASSERT_EQ(f.engine.HorzScrollPos(), 30);
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, par, 1, entry, x1, y1,
                                          TLXORTFEnginePaint::kPosWindowRelative));
    EXPECT_EQ(x1, x0 - 30);
    EXPECT_EQ(y1, y0 - 50);
    TParagraph* back = nullptr;
    int32_t pos = -1;
    // One pixel right and down moves the point off the shared edge into the cell of character 1,
    // near its left side, so the nearest position is 1 and not 2.
    ASSERT_TRUE(f.engine.PointToTextPos(x1 + 1, y1 + 1, back, pos, false));
    EXPECT_EQ(back, par);
    EXPECT_EQ(pos, 1);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(f.engine.GetPageRect(par, 1, left, top, right, bottom, -1));
    // Entries keep their desktop coordinates while scrolling; only the returned rectangle is
    // shifted.
    EXPECT_EQ(left, f.Entry(0).Left - 30);
    EXPECT_EQ(top, f.Entry(0).Top - 50);
    EXPECT_EQ(right, f.Entry(0).Right - 30);
    EXPECT_EQ(bottom, f.Entry(0).Bottom - 50);
}

// An engine that notes the notifications it hears.
class TNotedEngine : public TTestPaintEngine {
  public:
    void Notify(int32_t code, platform::TObject* obj) override {
        // Noted first and then passed on, so the base class still reacts as usual. The object
        // pointer is kept for comparing and is not owned.
        Heard.push_back({code, obj});
        TTestPaintEngine::Notify(code, obj);
    }
    std::vector<std::pair<int32_t, platform::TObject*>> Heard;
};

TEST(Mapping, FindPageOfPosForTheBodyAndForPlacedBlocks) {
    TDesktopMapFixture f;
    // The header has to exist before the layout, which is what places it on the pages.
    TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head");
    f.AddLines(70);
    f.Layout();
    f.Place(1.0L, false);
    ASSERT_EQ(f.engine.GetPageCount(), 2);
    TLXORTFDataBlock* placed = nullptr;
    TParagraph* last = f.body->GetLastPar();
    EXPECT_EQ(f.engine.FindPageOfPos(f.body->GetFirstPar(), 0, placed), 0);
    EXPECT_EQ(f.engine.FindPageOfPos(last, 0, placed), 1);
    EXPECT_EQ(placed, nullptr);
    // The header is found on the pages that place it, from the entry of
    // the last mouse action on.
    int32_t hx = 0, hy = 0;
    ASSERT_TRUE(f.Page(1)->PlacedBlockOffset(header, hx, hy));
    // Both pages can show the same header paragraph, so the paragraph alone doesn't settle the
    // page. Starting the search at entry 1 makes the second page the answer.
    f.engine.PlacedSearchEntry = 1;
    EXPECT_EQ(f.engine.FindPageOfPos(header->GetFirstPar(), 0, placed), 1);
    EXPECT_EQ(placed, header);
    // The search also leaves the block's offset on the found page in the engine, ready for turning
    // positions in the block into page positions.
    EXPECT_EQ(f.engine.PlacedBlockX, hx);
    EXPECT_EQ(f.engine.PlacedBlockY, hy);
    EXPECT_TRUE(f.engine.IsBlockShown(header));
    EXPECT_TRUE(f.engine.IsBlockShown(f.body));
    // This block is created after the layout, so no page has placed it and the search ends with
    // -1.
    TLXORTFDataBlock* unplaced = f.Special(TLXOPagePropertyKind::lxoIsFootnote, u"note");
    EXPECT_FALSE(f.engine.IsBlockShown(unplaced));
    EXPECT_EQ(f.engine.FindPageOfPos(unplaced->GetFirstPar(), 0, placed), -1);
    EXPECT_EQ(f.engine.PageHeaderFooter(1, 1), header);
    // The first argument counts from 0. With two pages, 2 is past the end and gives null.
    EXPECT_EQ(f.engine.PageHeaderFooter(2, 1), nullptr);

    // A header position maps through its block's page and offset.
    int32_t entry = -1, x = 0, y = 0;
    ASSERT_TRUE(f.engine.PositionToWindow(header, header->GetFirstPar(), 0, entry, x, y, 0));
    const TLXOPageLine rec = *header->GetPage(0)->LineAt(0);
    EXPECT_EQ(entry, 1);
    // A line of the header is measured from the block's own page, so the block's offset on the
    // body page is added before the change to pixels. The entry is 1 because the search start set
    // above still holds.
    EXPECT_EQ(x, f.WindowX(1, hx + rec.X + rec.TextOffset));
    EXPECT_EQ(y, f.WindowY(1, hy + rec.Y));
}

TEST(Mapping, APageOfAnotherEngineIsAnnouncedToIt) {
    TDesktopMapFixture f;
    f.AddLines(70);
    f.Layout();
    f.Place(1.0L, false);
    TNotedEngine other;
    other.AssignRTFData(f.doc, nullptr);
    // The page now names the other engine as its own, which is where the notification goes once
    // this engine can't show the page.
    f.Page(1)->SetupEngine = &other;
    // This engine shows only the first page.
    f.engine.DesktopPages.pop_back();
    TLXORTFDataBlock* placed = nullptr;
    // Assigning the document may already have sent notifications; clearing them lets the count of
    // 1 cover the search alone.
    other.Heard.clear();
    EXPECT_EQ(f.engine.FindPageOfPos(f.body->GetLastPar(), 0, placed), -1);
    ASSERT_EQ(other.Heard.size(), 1u);
    EXPECT_EQ(other.Heard[0].first, 1017);
    EXPECT_EQ(other.Heard[0].second, f.Page(1));
}

TEST(Mapping, FirstAndLastTextOfAPage) {
    TDesktopMapFixture f;
    f.AddLines(70);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* par = nullptr;
    int32_t pos = -1;
    ASSERT_TRUE(f.engine.PageFirstTextPos(1, par, pos));
    EXPECT_EQ(par, f.Page(1)->LineAt(f.Page(1)->FirstTextLine())->Par);
    EXPECT_EQ(pos, 0);
    ASSERT_TRUE(f.engine.PageLastTextPos(0, par, pos));
    EXPECT_EQ(par, f.Page(0)->LineAt(f.Page(0)->LowestTextLine())->Par);
    // The end position is one past the last character. The lines are short, so the paragraph's end
    // is also the end of its lowest line on the page.
    EXPECT_EQ(pos, par->Count());
    EXPECT_FALSE(f.engine.PageFirstTextPos(2, par, pos));
    // par still pointed to the last paragraph of page 0, so null shows that a page index past the
    // end clears it.
    EXPECT_EQ(par, nullptr);
}

TEST(Mapping, PlacedBlockOffsetsAreReadAndWritten) {
    TDesktopMapFixture f;
    TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head");
    f.AddLines(3);
    f.Layout();
    int32_t x = -1, y = -1;
    int32_t hx = 0, hy = 0;
    ASSERT_TRUE(f.Page(0)->PlacedBlockOffset(header, hx, hy));
    // The last argument selects the direction: false reads the offset into x and y, true stores
    // them. Reading back after the write proves that the page itself was changed.
    EXPECT_TRUE(f.engine.PlacedBlockOffsetOnPage(0, header, x, y, false));
    EXPECT_EQ(x, hx);
    EXPECT_EQ(y, hy);
    x = 123, y = 456;
    EXPECT_TRUE(f.engine.PlacedBlockOffsetOnPage(0, header, x, y, true));
    EXPECT_TRUE(f.engine.PlacedBlockOffsetOnPage(0, header, x, y, false));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
    for (int32_t page : {-1, 5}) {
        // The 9s make the zeros below meaningful: a failing read clears both values for an index
        // before the first page as well as past the last.
        x = y = 9;
        EXPECT_FALSE(f.engine.PlacedBlockOffsetOnPage(page, header, x, y, false));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    EXPECT_FALSE(f.engine.PlacedBlockOffsetOnPage(0, f.body, x, y, false));
}

TEST(Mapping, ObjectScreenRectIsWherePicturesArePainted) {
    TDesktopMapFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(2.0L, false);
    TParagraph* par = f.body->GetFirstPar();
    TLXOTextObj* obj = par->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.word, false, false);
    ASSERT_NE(obj, nullptr);
    int32_t index = -1;
    // The picture is entered on the page by hand with known numbers, and no layout follows that
    // could move it. The expected rectangle then comes from these values alone.
    f.Page(0)->AddInlineImage(index, obj, 900, 1200, 300, 150, 0);
    int32_t x = 0, y = 0, w = 0, h = 0, entry = -1;
    ASSERT_TRUE(f.engine.GetObjectScreenRect(obj, x, y, w, h, entry));
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(x, f.WindowX(0, 900));
    EXPECT_EQ(y, f.WindowY(0, 1200));
    EXPECT_EQ(w, 96);  // 300 units at 600 dpi are 48 pixels at 96, doubled
    EXPECT_EQ(h, 48);
    // Without a picture on a page there is no rectangle.
    TLXOTextObj* hidden =
        par->InsertNewObject(0, TLXOTextObjType::lxoobjImage, f.word, false, false);
    // This object is in the paragraph, but no page has a picture entry for it. Being in the text
    // is not enough to have a place on the screen.
    EXPECT_FALSE(f.engine.GetObjectScreenRect(hidden, x, y, w, h, entry));
    EXPECT_EQ(entry, -1);
    EXPECT_FALSE(f.engine.GetObjectScreenRect(nullptr, x, y, w, h, entry));
}

TEST(Mapping, NothingToMapWithoutPagesOrZoom) {
    TDesktopMapFixture f;
    int32_t x = 10, y = 10, area = -1, pageNo = 0, entry = 0;
    // The nearest flag is set, so the -1 comes from the lack of pages and not from a point that
    // missed one.
    EXPECT_EQ(f.engine.WindowToPage(x, y, true, true), -1);
    EXPECT_EQ(f.engine.WindowToPageArea(10, 10, area, false), -1);
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, true, pageNo, entry), nullptr);
    TParagraph* par = nullptr;
    int32_t pos = 0;
    EXPECT_FALSE(f.engine.PointToTextPos(10, 10, par, pos, true));
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    // A zoom of 0 or a screen resolution of 0 maps nothing and divides by
    // nothing.
    f.engine.ZoomFactor = 0;
    EXPECT_EQ(f.engine.WindowToPage(x, y, true, true), -1);
    EXPECT_EQ(f.engine.WindowToVirtPage(x, y, true, pageNo, entry), nullptr);
    // The zoom is restored first, so the resolution of 0 is the only reason left for the next call
    // to fail.
    f.engine.ZoomFactor = 1;
    f.engine.ScreenRes = 0;
    EXPECT_EQ(f.engine.WindowToPage(x, y, true, true), -1);
}

}  // namespace
}  // namespace mapping_test
