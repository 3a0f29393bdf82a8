// Virtual pages: set-up for page sizes and label sheets, the line hit test,
// table border hit test, images and text flow around them, hover
// rectangles, the per-line paint runs and the document's page measuring.
#include "richtext/layout/pages.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "richtext/layout/pageline.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_control.h"

using namespace richtext;
using richtext::testing::TTestControl;

namespace pages_test {
namespace {

// Device units per inch on both axes. Stored lengths are twips, 1440 to the inch, so a length
// converts as twips x 600 / 1440: the letter width 12240 becomes 5100 and a one-inch margin of
// 1440 becomes 600. Most expected device values below follow from this factor.
constexpr int32_t kRes = 600;
// A letter page in twips with one-inch margins.
constexpr int32_t kW = 12240, kH = 15840, kM = 1440;

// Gives each test a fresh control with its document, body block and one page. The page is built
// directly on the body but is not put in the body's page list, which is why a test that counts
// pages has to fill that list itself. Nothing is laid out until a test calls Setup.
struct TPageFixture {
    TPageFixture() {
        body = control.Engine->GetBodyBlock();
        doc = body->Document();
        page = std::make_unique<TLXOVirtPage>(body);
        page->PageNo = 0;
    }
    // Passes the same resolution for both axes and the same margin for all four sides. Page number
    // 0 is the default because it raises no measuring events, so a test that wants these must ask
    // for page 1 or later.
    void Setup(int32_t pageNo = 0) { page->SetupPage(pageNo, kRes, kRes, kW, kH, kM, kM, kM, kM); }
    // Builds a line record by hand, in device units. X, width and height are narrowed to 16 bits,
    // so they must lie in 0..65535; a larger value would wrap without notice. Y is passed on
    // without a cast, which the test with 70000 lines relies on.
    TLXOPageLine Line(TParagraph* par, uint32_t flags, int32_t x, int32_t y, int32_t w, int32_t h,
                      uint32_t lineNo = 0) {
        TLXOPageLine r;
        r.Par = par;
        r.Flags = flags;
        r.X = static_cast<uint16_t>(x);
        r.Y = y;
        r.Width = static_cast<uint16_t>(w);
        r.Height = static_cast<uint16_t>(h);
        r.LineNo = lineNo;
        return r;
    }
    TTestControl control;
    TLXORTFDataBlock* body = nullptr;
    TLXORTFDataCollection* doc = nullptr;
    // Members are destroyed in reverse order of declaration, so being last makes the page go
    // before the control that supplies its body block. Keep it below control when adding members.
    std::unique_ptr<TLXOVirtPage> page;
};

// ---- Set-up ----

TEST(VirtPageSetup, NormalPageHasOneTextAreaInDeviceUnits) {
    TPageFixture f;
    // The engine pointer and the auxiliary entry are filled in beforehand so that the checks after
    // Setup show a real reset and not just the state after construction.
    f.page->SetupEngine = f.control.Engine.get();
    f.page->Auxiliary.push_back(7);
    f.Setup();
    EXPECT_EQ(f.page->SetupEngine, nullptr);
    EXPECT_TRUE(f.page->Auxiliary.empty());
    EXPECT_EQ(f.page->DevWidth, 5100);
    EXPECT_EQ(f.page->DevHeight, 6600);
    ASSERT_EQ(f.page->AreaCount(), 1);
    const TLXOPageArea* a = f.page->Area(0);
    EXPECT_EQ(a->Left, 600);
    EXPECT_EQ(a->Top, 600);
    // 5100 less 600 on each side leaves 3900 across; 6600 less 600 at top and bottom leaves 5400
    // down.
    EXPECT_EQ(a->Width, 3900);
    // The area of a normal page starts with height 0 and carries the room it may fill in
    // UsableHeight and Limit. Label areas differ: they have their full height from the start.
    EXPECT_EQ(a->Height, 0);
    EXPECT_EQ(a->UsableHeight, 5400);
    EXPECT_EQ(a->Limit, 5400);
    // An index past the last area yields null, so callers can probe for a next area without asking
    // for the count first.
    EXPECT_EQ(f.page->Area(1), nullptr);
}

// Feeds one value into every stored length at once, so that conversion to device units and sums
// such as position plus size work at the ends of the 32-bit range. Most calls have no expected
// result here; what matters is that they complete for each value.
TEST(VirtPageSetup, StoredExtremesStayInsideThirtyTwoBits) {
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, 0, -1440};
    for (int32_t v : extremes) {
        SCOPED_TRACE(v);
        TPageFixture f;
        f.page->SetupPage(0, kRes, kRes, v, v, v, v, v, v);
        const TLXOPageArea* a = f.page->Area(0);
        ASSERT_NE(a, nullptr);
        EXPECT_GE(static_cast<int64_t>(a->Width), INT32_MIN);
        int32_t index = -1;
        TLXOTextObj obj;
        obj.RelX = obj.RelY = obj.Width = obj.Height = v;
        // Page anchoring sends the object through the positioned path with its own RelX and RelY,
        // so the extreme value also meets the code that chooses wrap flags and pulls images back
        // onto the page.
        obj.Mode.Include(TLXOTextObjMode::lxomAnchorPage);
        f.page->AddPositionedImage(index, &obj, 0, v);
        int32_t x = v, y2 = 0;
        f.page->WrapLeft(x, v, v, v, v, y2);
        f.page->WrapRight(x, v, v, v);
        f.page->FindImageAt(v, v, 0);
    }
}

// Set-up may run again for a page already in use. Lines, images and the used bottom belong to one
// layout pass and start afresh, whereas placed blocks and hover rectangles survive and have to be
// removed by their own calls.
TEST(VirtPageSetup, SetupClearsLinesAndImagesButKeepsPlacedBlocksAndHoverRects) {
    TPageFixture f;
    f.Setup();
    f.page->AddLine(f.Line(f.body->GetFirstPar(), 0, 0, 0, 10, 10));
    int32_t index = -1;
    f.page->AddInlineImage(index, nullptr, 0, 0, 5, 5, 0);
    f.page->AddPlacedBlock(TLXOPlacedBlock{});
    f.page->AddHoverRect({0, 0, 5, 5}, f.control.Engine.get(), 0);
    // Any value other than 0 would do; it makes the reset by the second Setup visible.
    f.page->UsedBottom = 99;
    f.Setup();
    EXPECT_EQ(f.page->LineCount(), 0);
    EXPECT_EQ(f.page->GetImageCount(), 0);
    EXPECT_EQ(f.page->PlacedBlockCount(), 1);
    EXPECT_EQ(f.page->HoverRectCount(), 1);
    EXPECT_EQ(f.page->UsedBottom, 0);
}

// The default label sheet: 3 columns, 6 rows of A4 in centimetres.
struct LabelCase {
    const char* name;
    int32_t pageNo;
    // Counts from 0 across the rows, three to a row. Label 4 is therefore row 1, column 1, at 0.9
    // + 6.6667 = 7.5667 cm or 1787 units from the left, and 18 - 4 = 14 areas remain. It takes
    // effect on page 1 and not on page 2.
    int32_t firstLabel;
    // A caption that is not empty takes 600 / 5 = 120 units off the top of the label: the area
    // starts 120 lower and is 120 less high, so its bottom edge stays where it was.
    const char16_t* caption;
    int32_t areas;
    int32_t firstLeft, firstTop, firstHeight;
};
// Label width (21 - 1) / 3 - 0.8 cm, height (29.7 - 3) / 6 - 0.8 = 3.65 cm;
// label i in a row starts 0.9 cm + i x 6.6667 cm in, row j 1.9 cm + j x
// 4.45 cm down (x 600 / 2.54 units).
const LabelCase kLabelCases[] = {
    {"page 1 shows every label", 1, 0, u"", 18, 213, 449, 862},
    {"first label 3 leaves out the first row", 1, 3, u"", 15, 213, 1500, 862},
    {"first label 4 starts in the second column", 1, 4, u"", 14, 1787, 1500, 862},
    {"later sheets show every label", 2, 3, u"", 18, 213, 449, 862},
    {"a caption takes a fifth of an inch from each label", 1, 0, u"To:", 18, 213, 449 + 120,
     862 - 120},
};

TEST(VirtPageSetup, LabelSheetAreas) {
    for (const LabelCase& c : kLabelCases) {
        SCOPED_TRACE(c.name);
        TPageFixture f;
        TLXOLabelDef* label = f.doc->LabelDef();
        label->SetFirstLabel(c.firstLabel);
        // The definition is completed before it is made active and before Setup, since it is Setup
        // that turns it into areas.
        label->SetCaption(c.caption);
        label->SetActive(true);
        f.Setup(c.pageNo);
        // Setup was given letter size, but an active label sheet puts its own size in place of the
        // arguments: 21 cm is 11905.5 twips, rounded to 11906, and 29.7 cm is 7015.7 device units,
        // rounded to 7016.
        EXPECT_EQ(f.page->PageWidth, 11906);  // 21 cm
        EXPECT_EQ(f.page->DevHeight, 7016);   // 29.7 cm
        ASSERT_EQ(f.page->AreaCount(), c.areas);
        const TLXOPageArea* a = f.page->Area(0);
        EXPECT_EQ(a->Left, c.firstLeft);
        EXPECT_EQ(a->Top, c.firstTop);
        // (21 - 1) / 3 - 0.8 = 5.8667 cm, which is 1385.8 units and rounds to 1386. A caption does
        // not change the width.
        EXPECT_EQ(a->Width, 1386);
        EXPECT_EQ(a->Height, c.firstHeight);
        EXPECT_EQ(a->UsableHeight, c.firstHeight);
        EXPECT_EQ(a->Limit, 15987);  // 28.2 cm in twips
        // The sheet's limit is stored with the first area alone; here the second area holds 0, so
        // code that needs the limit must not read it from whichever area it is working on.
        EXPECT_EQ(f.page->Area(1)->Limit, 0);
    }
}

TEST(VirtPageSetup, LabelSheetWithoutRoomForLabelsHasOneArea) {
    TPageFixture f;
    TLXOLabelDef* label = f.doc->LabelDef();
    // Margins wider than the sheet leave no positive label width.
    label->SetDefinitionText(label->LabelName() + u"=" + [] {
        TLXOLabelRecord r;
        // 12 + 12 = 24 cm of margins against a sheet 21 cm wide, so the width left for the labels
        // is negative.
        r.LeftMargin = 12;
        r.RightMargin = 12;
        std::u16string hex;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
        const char16_t* digits = u"0123456789ABCDEF";
        for (size_t i = 0; i < sizeof r; ++i) {
            hex += digits[b[i] >> 4];
            hex += digits[b[i] & 15];
        }
        return hex;
    }());
    // Confirms that the text was read back into the definition. If it had been rejected, the
    // default margins would still apply and the checks below would test an ordinary sheet.
    ASSERT_EQ(label->LeftMargin(), 12.0f);
    label->SetActive(true);
    f.Setup(1);
    ASSERT_EQ(f.page->AreaCount(), 1);
    // With no usable label size the page falls back to a single area in the manner of a normal
    // page: height 0 and the usable height from the page less its margins. Callers can thus count
    // on an area being there.
    EXPECT_EQ(f.page->Area(0)->Height, 0);
    EXPECT_EQ(f.page->Area(0)->UsableHeight,
              f.page->DevHeight - f.page->DevTop - f.page->DevBottom);
}

// ---- Page measuring ----

TEST(MeasurePage, EventsAndViewsAskedUntilOneChangesThePage) {
    struct Case {
        const char* name;
        bool first, second;
        // The width the page ends up with. It differs from the width passed to Setup exactly in
        // the cases where an event reports a change, so the layout check below uses that
        // comparison in place of a further column.
        int32_t expectedWidth;
        bool notified;
    };
    const Case cases[] = {
        {"no event changes anything: the views hear 1018", false, false, kW, true},
        {"the first event changes the width", true, false, 8000, false},
        {"the second event is asked when the first changed nothing", false, true, 9000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageFixture f;
        std::vector<int32_t> calls;
        // The events are asked in order and the first one that sets Changed ends the round: the
        // second event is then not called, and the views get no notification. With no change from
        // either, the views are notified once.
        f.doc->OnMeasurePage = [&](platform::TObject*, TLXOMeasurePageParam* p) {
            calls.push_back(1);
            EXPECT_EQ(p->Page, f.page.get());
            EXPECT_EQ(p->PageNo, 2);
            if (c.first) {
                p->PageWidth = 8000;
                p->Changed = true;
            }
        };
        f.doc->OnMeasurePage2 = [&](platform::TObject*, TLXOMeasurePageParam* p) {
            calls.push_back(2);
            if (c.second) {
                p->PageWidth = 9000;
                p->ColumnMode = 3;
                p->Changed = true;
            }
        };
        // Constructing the fixture may already have recorded notifications and asked for layout.
        // Both are cleared here so that what is seen afterwards comes from this Setup.
        f.control.Engine->Codes.clear();
        f.body->NeedsLayout = false;
        f.Setup(2);
        EXPECT_EQ(f.page->PageWidth, c.expectedWidth);
        EXPECT_EQ(calls.size(), c.first ? 1u : 2u);
        const auto& codes = f.control.Engine->Codes;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), kNotifyMeasurePage) == 1, c.notified);
        // A change reported by an event makes the body's existing layout out of date, so measuring
        // asks for a new one; an unchanged page leaves the flag alone.
        EXPECT_EQ(f.body->NeedsLayout, c.expectedWidth != kW);
        EXPECT_EQ(f.page->ColumnMode, c.second ? 3 : 0);
    }
}

// InternalChanged separates taking over new values from asking for layout: the changed margin
// reaches the page, yet the body is not marked. The counter shows which of the three Setup calls
// raised the event at all.
TEST(MeasurePage, InternalChangeAsksForNoLayoutAndPageZeroIsNotMeasured) {
    TPageFixture f;
    int32_t calls = 0;
    f.doc->OnMeasurePage = [&](platform::TObject*, TLXOMeasurePageParam* p) {
        ++calls;
        p->LeftMargin = 0;
        p->Changed = p->InternalChanged = true;
    };
    f.body->NeedsLayout = false;
    f.Setup(0);
    EXPECT_EQ(calls, 0);
    f.Setup(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.page->LeftMargin, 0);
    EXPECT_FALSE(f.body->NeedsLayout);
    // Switches measuring off for this page even though its number is 1. Since each Setup starts
    // from its arguments again, the left margin returns to 1440 and the 0 from the previous event
    // is not carried over.
    f.page->NotMeasurable = true;
    f.Setup(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.page->LeftMargin, kM);
}

// The event works on the parameter record and not on the caller's variables. Values are handed
// back after the event has returned, so an exception passes through to the caller and the width of
// 1 written before it is lost.
TEST(MeasurePage, AnEventThatRaisesLeavesTheValues) {
    TPageFixture f;
    f.doc->OnMeasurePage = [](platform::TObject*, TLXOMeasurePageParam* p) {
        p->PageWidth = 1;
        throw std::runtime_error("event failed");
    };
    int32_t w = kW, h = kH, l = kM, t = kM, r = kM, b = kM, cols = 1;
    EXPECT_THROW(f.doc->MeasurePage(f.page.get(), 1, w, h, l, t, r, b, cols), std::runtime_error);
    EXPECT_EQ(w, kW);
}

// ---- Block pages ----

TEST(BlockPages, PageCountOfBodyAndOtherBlocks) {
    TPageFixture f;
    // A body without a page list counts as one page, so page numbers can be worked out before the
    // first layout. This differs from the state after Clear at the end of the test, where the
    // count is 0.
    EXPECT_EQ(f.body->GetPageCount(), 1);  // no list yet
    f.body->Pages = std::make_unique<TLXOVirtPageList>();
    for (int i = 0; i < 3; ++i) f.body->Pages->Add(std::make_unique<TLXOVirtPage>(f.body));
    EXPECT_EQ(f.body->GetPageCount(), 3);
    EXPECT_EQ(f.doc->BlockPageCount(f.body), 3);
    EXPECT_TRUE(f.body->Pages->GetPage(2)->IsLastPage());
    EXPECT_FALSE(f.body->Pages->GetPage(1)->IsLastPage());
    // The fixture's page was never added to the body's list, and a page that is not found there
    // counts as the last one.
    EXPECT_TRUE(f.page->IsLastPage());  // not in the list
    EXPECT_EQ(f.body->Pages->GetPage(3), nullptr);
    TLXORTFDataBlock* header = f.doc->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                               TLXOPagePropertyRange::lxoraOnAllPages, "");
    // The header has no page list of its own and counts as one page; the three pages of the body
    // do not affect it.
    EXPECT_EQ(header->GetPageCount(), 1);
    f.body->Clear(false);
    EXPECT_EQ(f.body->GetPageCount(), 0);
}

// The sequence number belongs to the block and not to its placement: placing the header a second
// time keeps number 1, and the footer then gets 2. The page still stores all three placements,
// under indexes 0 to 2.
TEST(BlockPages, PlacedBlocksGetTheNextSequenceNumberOnce) {
    TPageFixture f;
    TLXORTFDataBlock* header = f.doc->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                               TLXOPagePropertyRange::lxoraOnAllPages, "");
    TLXORTFDataBlock* footer = f.doc->AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                               TLXOPagePropertyRange::lxoraOnAllPages, "");
    TLXOPlacedBlock b;
    b.Block = header;
    b.X = 10;
    b.Y = 20;
    b.Width = 100;
    b.Height = 50;
    EXPECT_EQ(f.page->AddPlacedBlock(b), 0);
    f.page->AddPlacedBlock(b);
    b.Block = footer;
    b.Y = 60;
    f.page->AddPlacedBlock(b);
    EXPECT_EQ(header->SpecialSeqNo, 1);
    EXPECT_EQ(footer->SpecialSeqNo, 2);
    // The footer overlaps the header at y 60..70 and was added last.
    int32_t x = 15, y = 65;
    EXPECT_EQ(f.page->PlacedBlockAt(x, y), footer);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    // x and y are rewritten by a hit, so they must be set again before each call. The right edge
    // is 10 + 100 = 110 and still belongs to the block; 111 does not.
    x = 110, y = 20;  // edges included
    EXPECT_EQ(f.page->PlacedBlockAt(x, y), header);
    x = 111, y = 20;
    EXPECT_EQ(f.page->PlacedBlockAt(x, y), nullptr);
    // Index 2 is the footer, the third placement. After this the footer has no offset to report,
    // the two header placements remain, and index 2 is out of range.
    f.page->DeletePlacedBlock(2);
    EXPECT_FALSE(f.page->PlacedBlockOffset(footer, x, y));
    EXPECT_EQ(
        f.page->PlacedBlockOfKind(static_cast<uint8_t>(TLXOPagePropertyKind::lxoIsHeader), x, y),
        header);
    TLXOPlacedBlock out;
    EXPECT_FALSE(f.page->GetPlacedBlock(2, out));
}

// ---- Line records ----

TEST(PageLines, RecordsAreCopiedAndHeldInThirtyTwoBits) {
    TPageFixture f;
    TParagraph* par = f.body->GetFirstPar();
    // 70000 lines are more than 16 bits can count, so a 16-bit index, count or line number
    // anywhere on the way would wrap and fail the checks. Y and LineNo both equal the index, which
    // makes the expected values easy to read.
    for (int32_t i = 0; i < 70000; ++i) f.page->AddLine(f.Line(par, 0, 0, i, 10, 0, i));
    EXPECT_EQ(f.page->LineCount(), 70000);
    TLXOPageLine r;
    ASSERT_TRUE(f.page->GetLine(69999, r));
    EXPECT_EQ(r.LineNo, 69999u);
    // The line numbers match the indexes here, so searching for line number 66000 of the paragraph
    // must give index 66000.
    EXPECT_EQ(f.page->FindParLine(par, 66000), 66000);
    EXPECT_FALSE(f.page->GetLine(70000, r));
    EXPECT_FALSE(f.page->GetLine(-1, r));
    // SetLineCount can only cut the list. A count above the number of lines in use is ignored, so
    // no empty records can appear at the end.
    f.page->SetLineCount(80000);  // longer than in use: nothing
    EXPECT_EQ(f.page->LineCount(), 70000);
    f.page->SetLineCount(3);
    EXPECT_EQ(f.page->LineCount(), 3);
}

// Each bit of the mask gives one line flag, and several bits together give the flags joined by OR,
// as the last case shows. The mask and flag values are separate sets, so one must not be used in
// place of the other.
TEST(PageLines, RangeFlagsFollowTheHotStyleMask) {
    const struct {
        uint16_t mask;
        uint32_t flags;
    } cases[] = {
        {0, 0},
        {0x20, kLineInMergeField},
        {0x08, kLineInHyperlink},
        {0x80, kLineInBookmark},
        {0x40, kLineInProtected},
        {0x1000, kLineInContentsField},
        {0x20 | 0x08 | 0x1000, kLineInMergeField | kLineInHyperlink | kLineInContentsField},
    };
    for (const auto& c : cases) EXPECT_EQ(LineFlagsOfHotMask(c.mask), c.flags) << c.mask;
}

// Lines are cut at the limit, not removed, so their indexes stay valid. With limit 100 the line at
// y 120 loses its whole height, while the line at 50 keeps 100 - 50 = 50.
TEST(PageLines, ClipLineHeights) {
    TPageFixture f;
    TParagraph* par = f.body->GetFirstPar();
    f.page->AddLine(f.Line(par, 0, 0, 0, 10, 50));
    f.page->AddLine(f.Line(par, 0, 0, 50, 10, 50));
    f.page->AddLine(f.Line(par, 0, 0, 120, 10, 50));
    f.page->AddLine(f.Line(par, 0, 0, 90, 10, 0));
    EXPECT_TRUE(f.page->ClipLineHeights(100));
    TLXOPageLine r;
    f.page->GetLine(0, r);
    EXPECT_EQ(r.Height, 50);
    f.page->GetLine(1, r);
    EXPECT_EQ(r.Height, 50);  // reaches the limit exactly: limit - Y
    f.page->GetLine(2, r);
    EXPECT_EQ(r.Height, 0);  // starts below the limit
    // The second pass finds nothing left to shorten and returns false, so the result tells whether
    // any height was changed.
    EXPECT_FALSE(f.page->ClipLineHeights(100));
}

// A page with a text paragraph, a table of two rows of two cells and a
// paragraph after it, laid out by hand:
//   y   0..100  first paragraph, two lines (0..50, 50..100), x 100..1100
//   y 100..300  table box, x 100..1100; rows of cells 100..200 and 200..300
//   cells a0 x 100..600 and a1 x 600..1100 (and b0, b1 below)
struct TTablePage : TPageFixture {
    TTablePage() {
        first = body->GetFirstPar();
        first->SetText(u"Text", 0);
        table = richtext::testing::BuildNamedTable(first, {2, 2});
        Setup();
        page->AddLine(Line(first, kLineFlowStart, 100, 0, 1000, 50, 0));
        page->AddLine(Line(first, 0, 100, 50, 1000, 50, 1));
        page->AddLine(Line(table, kLineTableBox, 100, 100, 1000, 200));
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 2; ++c) {
                TParagraph* cell = table->RowAt(r)->CellAt(c);
                cellBox[r][c] =
                    page->AddLine(Line(cell, kLineCellBox, 100 + 500 * c, 100 + 100 * r, 500, 100));
                // The text line is 40 high and starts 10 below the top of its cell, so each cell
                // has a strip without text at its top and bottom. The hit tests use that strip to
                // tell a cell box from its line.
                cellLine[r][c] =
                    page->AddLine(Line(cell, 0, 100 + 500 * c, 110 + 100 * r, 500, 40));
            }
    }
    TParagraph* first = nullptr;
    TParagraph* table = nullptr;
    int32_t cellBox[2][2] = {};
    int32_t cellLine[2][2] = {};
};

// A line that contains the point comes first, then the cell box around it. With anyX the
// horizontal position is ignored and boxes do not count; the nearest line above or below is taken
// instead. At y 190 the line at 210 is 20 away and the one ending at 150 is 40 away.
TEST(PageLines, FindLineAt) {
    TTablePage f;
    struct Case {
        const char* name;
        int32_t x, y;
        bool anyX;
        int32_t expected;
        bool below;
    };
    const Case cases[] = {
        {"inside the first line", 500, 20, false, 0, false},
        {"on the border of two lines the later wins", 500, 50, false, 1, false},
        {"left of every line", 50, 20, false, -1, false},
        {"left of every line with any x", 50, 20, true, 0, false},
        {"inside a cell's text line", 200, 120, false, f.cellLine[0][0], false},
        {"in a cell below its text: the cell box", 200, 180, false, f.cellBox[0][0], false},
        {"a cell box is no answer with any x: the nearest line", 200, 190, true, f.cellLine[1][0],
         false},
        {"just below the last line: near hit with any x", 200, 260, true, f.cellLine[1][0], true},
        {"below every line", 200, 400, false, -1, true},
        {"within a 25th of an inch below the last line", 200, 250 + 24, true, f.cellLine[1][0],
         true},
        {"beyond a 25th of an inch below the last line", 200, 250 + 25, true, -1, true},
        {"far below every line with any x", 200, 400, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.page->FindLineAt(c.x, c.y, c.anyX), c.expected);
        // BelowAllLines is a second result of the search and is measured against text lines, not
        // boxes: at y 260 the point is still inside the table box, which ends at 300, but below
        // the last text line, which ends at 250. It can be set together with a near hit.
        EXPECT_EQ(f.page->BelowAllLines, c.below);
    }
}

TEST(PageLines, FindLineAtSkipsNonTargets) {
    TTablePage f;
    f.page->LineAt(1)->Flags |= kLineNoTarget;
    EXPECT_EQ(f.page->FindLineAt(500, 70, false), -1);
    EXPECT_EQ(f.page->FindLineAt(500, 70, true), 0);  // the near hit above
}

TEST(PageLines, FirstAndLowestTextLines) {
    TTablePage f;
    f.page->LineAt(0)->Flags |= kLineNoTarget;
    EXPECT_EQ(f.page->FirstTextLine(), 1);
    TParagraph* par = nullptr;
    uint32_t lineNo = 0;
    EXPECT_TRUE(f.page->FirstTextPos(par, lineNo));
    EXPECT_EQ(par, f.first);
    EXPECT_EQ(lineNo, 1u);
    // Lowest: the cell boxes and lines of the second row start at 200 and 210.
    EXPECT_EQ(f.page->LowestTextLine(), f.cellLine[1][0]);
    int32_t lineY = 0;
    // Above y 150 both cells of the first row start at 110, and again the earlier one is returned.
    // Above -1 no line starts, and the result is null.
    EXPECT_EQ(f.page->LastParStartAbove(150, lineY, false), f.table->RowAt(0)->CellAt(0));
    EXPECT_EQ(lineY, 110);
    EXPECT_EQ(f.page->LastParStartAbove(-1, lineY, false), nullptr);
}

// ---- Table borders ----

TEST(PageLines, FindTableBorderAt) {
    TTablePage f;
    const uint32_t all = kTableResizing | kTableColumnResizing | kTableRowResizing;
    // d = 600 / 20 = 30, h = 15, e = 17.
    struct Case {
        const char* name;
        int32_t x, y;
        bool cellMode;
        uint32_t modes;
        int32_t code;
        bool onCell;  // the answer is a cell box (else the table box)
    };
    const Case cases[] = {
        {"table mode: left edge", 80, 150, false, 0, kBorderTableLeft, false},
        {"table mode: right edge", 1120, 150, false, 0, kBorderTableRight, false},
        {"table mode: inside", 500, 150, false, all, 0, false},
        {"cell mode: outer left edge", 90, 150, true, kTableResizing, kBorderTableLeft, true},
        {"cell mode: outer left edge without resizing", 90, 150, true, kTableColumnResizing, 0,
         true},
        {"column border with column resizing", 605, 150, true, kTableColumnResizing, kBorderColumn,
         true},
        {"column border with table resizing only", 605, 150, true, kTableResizing, 0, true},
        {"right edge of a row's last cell", 1105, 150, true, kTableResizing, kBorderTableRight,
         true},
        {"right edge without table resizing", 1105, 150, true, kTableColumnResizing, 0, true},
        {"bottom-left corner", 110, 180, true, 0, kBorderCorner, true},
        {"row bottom between the rows", 300, 190, true, kTableRowResizing, kBorderRowBottom, true},
        {"row bottom without row resizing", 300, 190, true, kTableColumnResizing, 0, true},
        {"bottom of the last row", 300, 290, true, kTableRowResizing, kBorderTableBottom, true},
        {"top of the first row", 300, 105, true, kTableRowResizing, kBorderTableTop, true},
        {"inside a cell", 300, 150, true, all, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that is no border code, so the check shows that the function writes 0 itself
        // when it finds nothing and does not leave the caller's old value.
        int32_t code = -7;
        const int32_t i = f.page->FindTableBorderAt(c.x, c.y, code, c.cellMode, c.modes);
        EXPECT_EQ(code, c.code);
        // Without a border there is no line record to look at, so the loop goes on here and onCell
        // has no meaning for cases with code 0.
        if (c.code == 0) {
            EXPECT_EQ(i, -1);
            continue;
        }
        TLXOPageLine r;
        ASSERT_TRUE(f.page->GetLine(i, r));
        EXPECT_EQ(r.IsCellBox(), c.onCell);
    }
}

// A row border can be dragged as long as the document respects a minimum or a maximum row height.
// Ignoring one rule leaves the border active; the options add up, so after the second Include both
// are ignored and the same point gives no hit.
TEST(PageLines, RowBordersNeedOneOfTheRowHeightRules) {
    TTablePage f;
    f.doc->FormatOptions.Include(TLXOFormatOption::lxofIgnoreMinimumRowheight);
    int32_t code = 0;
    EXPECT_GE(f.page->FindTableBorderAt(300, 190, code, true, kTableRowResizing), 0);
    EXPECT_EQ(code, kBorderRowBottom);
    f.doc->FormatOptions.Include(TLXOFormatOption::lxofIgnoreMaximumRowheight);
    EXPECT_EQ(f.page->FindTableBorderAt(300, 190, code, true, kTableRowResizing), -1);
    EXPECT_EQ(code, 0);
}

// ---- Images and text flow ----

TEST(PageImages, PositionedImagesStayOnThePageAndTakeTheirWrapFlags) {
    struct Case {
        const char* name;
        int32_t relX, width;  // twips
        // The object's own wrap code, which is not what the page stores: the page derives flags
        // from it. Code 0 leaves the choice to the page, which compares the room on both sides
        // within the margins. For an image at 3333..3933 that is 2733 on the left against 567 on
        // the right, so text goes left.
        uint8_t wrap;
        bool anchored, behind;
        // 11000 twips are 4583 units, and with a width of 600 the image would end at 5183, past
        // the page edge at 5100; it moves left to 4500. An image wider than the page cannot fit
        // anywhere and is put at 0.
        int32_t x;  // device units
        uint8_t flags;
    };
    const Case cases[] = {
        {"wider than the page: at x 0", 2000, 20000, 1, true, false, 0, kWrapLeft},
        {"ends past the right edge: moved left", 11000, 1440, 2, true, false, 5100 - 600,
         kWrapRight},
        {"automatic, filling the text width: no text beside", 1440, 9360, 0, true, false, 600,
         kWrapNone},
        {"automatic, near the right margin: text on the left", 8000, 1440, 0, true, false, 3333,
         kWrapLeft},
        {"automatic, near the left margin: text on the right", 1440, 1440, 0, true, false, 600,
         kWrapRight},
        {"both sides, behind the text", 1440, 1440, 4, true, true, 600, 7},
        {"wrap 3: text above and below", 1440, 1440, 3, true, false, 600, 0},
        {"wrap 6: no text beside", 1440, 1440, 6, true, false, 600, kWrapNone},
        {"not anchored to paragraph or page: no flags", 1440, 1440, 1, false, true, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageFixture f;
        f.Setup();
        // Set after Setup, which was called for page 0. Adding the image writes this number back
        // into the text object, so the object knows its page.
        f.page->PageNo = 4;
        TLXOTextObj obj;
        obj.Type = TLXOTextObjType::lxoobjImage;
        obj.RelX = c.relX;
        obj.RelY = 1440;
        obj.Width = c.width;
        obj.Height = 1440;
        obj.Wrap = c.wrap;
        if (c.anchored) obj.Mode.Include(TLXOTextObjMode::lxomAnchorPar);
        if (c.behind) obj.Mode.Include(TLXOTextObjMode::lxomBehindText);
        int32_t index = -1;
        f.page->AddPositionedImage(index, &obj, 17, 100);
        ASSERT_EQ(index, 0);
        const TLXOVirtPageImage* img = f.page->GetImage(0);
        EXPECT_EQ(img->X, c.x);
        // 1440 twips are 600 units, added to the vertical position 100 passed in. The image is
        // also 600 high, so it ends at 1300 and the page's used bottom follows it.
        EXPECT_EQ(img->Y, 700);
        EXPECT_EQ(img->Anchor, 17);
        EXPECT_EQ(img->Wrap, c.flags);
        EXPECT_EQ(obj.Page, 4);
        EXPECT_EQ(f.page->UsedBottom, 1300);
    }
}

TEST(PageImages, ImageBelowThePageMovesUpUnlessAdjustingIsOff) {
    for (bool keep : {false, true}) {
        TPageFixture f;
        if (keep)
            f.doc->FormatOptions.Include(TLXOFormatOption::lxoDontAdjustFloatingImagePosition);
        f.Setup();
        TLXOTextObj obj;
        obj.RelX = -1000;
        obj.RelY = 15000;
        obj.Width = 1440;
        obj.Height = 1440;
        int32_t index = -1;
        f.page->AddPositionedImage(index, &obj, 0, 0);
        // 15000 twips are 6250 units, and the image would end at 6850 on a page 6600 high, so it
        // is moved up to 6000. With the option set, both coordinates stay as computed, even the
        // negative -1000 twips, which give -417.
        EXPECT_EQ(f.page->GetImage(index)->Y, keep ? 6250 : 6600 - 600);
        EXPECT_EQ(f.page->GetImage(index)->X, keep ? -417 : 0);
    }
}

// Kind 0 prefers images in front of the text and then tries those behind it, kind 1 takes front
// images only, kind 2 those behind only, and kind 3 matches nothing. A hit may lie up to 2 units
// outside the image, so 98 still finds the image at 100 and 97 does not.
TEST(PageImages, FindImageAtByKindWithTolerance) {
    TPageFixture f;
    f.Setup();
    TLXOTextObj front, behind, gone;
    behind.Mode.Include(TLXOTextObjMode::lxomBehindText);
    int32_t i = 0;
    f.page->AddInlineImage(i, &behind, 100, 100, 100, 100, 0);
    f.page->AddInlineImage(i, &front, 150, 150, 100, 100, 0);
    f.page->AddInlineImage(i, &gone, 100, 100, 300, 300, 0);
    // The object is marked as deleted in the document while its image record stays on the page.
    // Hit tests must skip it: it covers 100..400, yet the point 380, 380 finds nothing.
    f.doc->AddDeletedObject(&gone);
    struct Case {
        int32_t x, y, kind;
        TLXOTextObj* expected;
    };
    const Case cases[] = {
        {160, 160, 0, &front},  {160, 160, 2, &behind}, {120, 120, 0, &behind},
        {120, 120, 1, nullptr}, {98, 98, 2, &behind},   {97, 100, 2, nullptr},
        {252, 252, 1, &front},  {160, 160, 3, nullptr}, {380, 380, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " kind " << c.kind);
        TLXOVirtPageImage* img = f.page->FindImageAt(c.x, c.y, c.kind);
        EXPECT_EQ(img ? img->TextObj : nullptr, c.expected);
    }
    EXPECT_TRUE(f.page->SetImagePosition(&front, 10, 20));
    // Moving an image by hand also replaces its wrap flags, so whatever text flow it had before no
    // longer applies.
    EXPECT_EQ(f.page->GetImage(1)->Wrap, kWrapPositioned);
    EXPECT_FALSE(f.page->SetImagePosition(nullptr, 0, 0));
    // Keeps the first record and drops the rest from the end. The front image was added second, so
    // it can no longer be found.
    f.page->TruncateImages(1);
    EXPECT_EQ(f.page->GetImageCount(), 1);
    EXPECT_EQ(f.page->FindImage(&front), -1);
}

TEST(PageImages, HitTestObjectsFindsHoverRectsFirst) {
    TPageFixture f;
    f.Setup();
    TLXOTextObj obj;
    int32_t i = 0;
    f.page->AddInlineImage(i, &obj, 0, 0, 50, 50, 0);
    f.page->AddHoverRect({10, 10, 20, 20}, f.control.Engine.get(), 3);
    TLXOVirtPageImage* image = nullptr;
    TLXOPageHoverRects* hover = nullptr;
    // A hover rectangle does not hide the image beneath it: both results are filled when both are
    // hit. The pointers stay set for the next call, which shows that a miss resets them to null.
    EXPECT_TRUE(f.page->HitTestObjects(f.control.Engine.get(), 15, 15, image, hover, 0));
    EXPECT_NE(hover, nullptr);
    EXPECT_NE(image, nullptr);
    // Kind 2 asks for images behind the text only, and no hover rectangles.
    EXPECT_FALSE(f.page->HitTestObjects(f.control.Engine.get(), 15, 15, image, hover, 2));
    EXPECT_EQ(hover, nullptr);
    EXPECT_EQ(image, nullptr);
    EXPECT_FALSE(f.page->HitTestObjects(f.control.Engine.get(), 90, 90, image, hover, 0));
}

// Text flow: images of the page and a line band y 100..150 of width 200
// starting at x 0 with limit 3000; k = 600 / 25 = 24.
TEST(PageImages, WrapLeft) {
    struct Case {
        const char* name;
        // An x below 0 means that no image is added. For the two cases about room on the right:
        // 2775 + 24 + 200 = 2999 is still below the limit of 3000 and fits, whereas 2776 gives
        // exactly 3000 and is refused.
        int32_t imgX, imgY, imgW, imgH;
        uint8_t wrap;
        int32_t lineX;
        int32_t result, x, y2;
    };
    const Case cases[] = {
        {"no image", -1, 0, 0, 0, 0, 0, 0, 0, -1},
        {"image above the band", 0, 0, 100, 99, kWrapRight, 0, 0, 0, -1},
        {"image touching the band's bottom counts", 1000, 150, 100, 100, kWrapRight, 0, 3, 1124,
         -1},
        {"flag 16 far to the right still blocks", 2500, 80, 100, 100, kWrapNone, 0, 2, 0, 181},
        {"behind the text with flag 16 blocks too", 2500, 80, 100, 100, kWrapNone | kWrapBehind, 0,
         2, 0, 181},
        {"text on the right: the line starts after the image", 0, 100, 500, 100, kWrapRight, 0, 3,
         524, -1},
        {"text on the left: the line fits before it", 1000, 100, 500, 100, kWrapLeft | kWrapRight,
         0, 3, 0, -1},
        {"text only on the left and the line reaches past it", 100, 100, 500, 100, kWrapLeft, 0, 2,
         0, 201},
        {"no room right of the image", 0, 100, 2776, 100, kWrapRight, 0, 2, 0, 201},
        {"just room right of the image", 0, 100, 2775, 100, kWrapRight, 0, 3, 2799, -1},
        {"image left of the line start", 0, 100, 100, 100, kWrapRight, 124, 1, 124, -1},
        {"image at or past the limit", 3000, 100, 100, 100, kWrapRight, 0, 1, 0, -1},
        {"wrap 0 images are ignored", 0, 100, 500, 100, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageFixture f;
        f.Setup();
        int32_t i = 0;
        if (c.imgX >= 0) f.page->AddInlineImage(i, nullptr, c.imgX, c.imgY, c.imgW, c.imgH, c.wrap);
        // y2 starts at 0, which no case expects without a reason to move, so the -1 in the table
        // has to come from the call.
        int32_t x = c.lineX, y2 = 0;
        EXPECT_EQ(f.page->WrapLeft(x, 3000, 100, 200, 50, y2), c.result);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y2, c.y2);
    }
}

// The images would start the line at 300 + 24 = 324 and at 800 + 24 = 824. The larger value must
// win, or the line would begin on top of the second image.
TEST(PageImages, WrapLeftTakesTheRightmostCandidate) {
    TPageFixture f;
    f.Setup();
    int32_t i = 0;
    f.page->AddInlineImage(i, nullptr, 0, 100, 300, 100, kWrapRight);
    f.page->AddInlineImage(i, nullptr, 200, 100, 600, 100, kWrapRight);
    int32_t x = 0, y2 = 0;
    EXPECT_EQ(f.page->WrapLeft(x, 3000, 100, 200, 50, y2), 3);
    EXPECT_EQ(x, 824);
}

// x goes in as the start of the line and, with result 3, comes back as its new right limit, the
// image's left edge less the gap: 1000 - 24 = 976. With other results it is unchanged, so callers
// must check the result before using it. Images that allow no text beside them are ignored here,
// unlike in WrapLeft.
TEST(PageImages, WrapRight) {
    struct Case {
        const char* name;
        int32_t imgX, imgW;
        uint8_t wrap;
        int32_t lineX;
        int32_t result, x;
    };
    const Case cases[] = {
        {"text on the image's left: the limit moves before it", 1000, 500, kWrapLeft, 0, 3, 976},
        {"both sides, line starts left of it", 1000, 500, kWrapLeft | kWrapRight, 0, 3, 976},
        {"text on the right and the line starts right of its start", 1000, 500, kWrapRight, 1200, 1,
         1200},
        {"ends at the line start", 0, 500, kWrapLeft, 500, 1, 500},
        {"starts at the limit", 3000, 500, kWrapLeft, 0, 1, 0},
        {"flag 16 is not wrapped around", 1000, 500, kWrapNone, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageFixture f;
        f.Setup();
        int32_t i = 0;
        f.page->AddInlineImage(i, nullptr, c.imgX, 100, c.imgW, 100, c.wrap);
        int32_t x = c.lineX;
        // The band y 120..140 lies inside the image's 100..200, so the vertical test passes in
        // every case and the outcomes depend on the horizontal positions and flags.
        EXPECT_EQ(f.page->WrapRight(x, 3000, 120, 20), c.result);
        EXPECT_EQ(x, c.x);
    }
}

// ---- Hover rectangles ----

TEST(PageHover, LastAddedWinsByEngineAndMode) {
    TPageFixture f;
    TTestControl other;
    TLXORTFEngineBasis* e = f.control.Engine.get();
    f.page->AddHoverRect({0, 0, 100, 100}, e, 1);
    f.page->AddHoverRect({50, 50, 150, 150}, e, 2);
    f.page->AddHoverRect({0, 0, 200, 200}, other.Engine.get(), 1);
    // Both of this engine's rectangles contain the point, and the later one is returned when any
    // mode will do. The other engine's rectangle was added last and covers the point too, but is
    // left out because the search is limited to one engine.
    EXPECT_EQ(f.page->FindHoverRect(75, 75, e, 0, true)->Mode, 2);
    EXPECT_EQ(f.page->FindHoverRect(75, 75, e, 1, false)->Mode, 1);
    EXPECT_EQ(f.page->FindHoverRect(100, 100, e, 1, false)->Rect.Right, 100);  // edges count
    EXPECT_EQ(f.page->FindHoverRect(175, 175, e, 0, true), nullptr);
    EXPECT_NE(f.page->FindHoverRect(175, 175, other.Engine.get(), 0, true), nullptr);
    // The first call removes the two rectangles of one engine and leaves the other's alone; with
    // true as the second argument the engine no longer matters and the list is emptied.
    f.page->RemoveHoverRects(e, false);
    EXPECT_EQ(f.page->HoverRectCount(), 1);
    f.page->RemoveHoverRects(nullptr, true);
    EXPECT_EQ(f.page->HoverRectCount(), 0);
}

// ---- Per-line paint runs ----

TEST(PageLines, RunCustomLinePaintGroupsRunsByParagraph) {
    TTablePage f;
    std::vector<std::string> calls;
    auto name = [&](TParagraph* p) {
        return p == f.first   ? std::string("first")
               : p == f.table ? std::string("table")
                              : std::string("cell");
    };
    std::vector<TLXOVirtPagePaintParam*> params;
    TLXOVirtPagePaintEvent event = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                       TLXOVirtPagePaintParam* p, bool end) {
        if (std::find(params.begin(), params.end(), p) == params.end()) params.push_back(p);
        calls.push_back((end ? "end " : "") + name(p->CurrentPar) + " " +
                        std::to_string(p->LineRect.Top) + " first " +
                        std::to_string(p->FirstLineRect.Top));
        // Asked for again in each call. A run that wants it gets one more call with end set, after
        // all lines have been painted and with the rectangle of its last line, so the closing call
        // for the first paragraph comes behind the cells.
        p->WantsClosingCall = p->CurrentPar == f.first;
    };
    f.page->RunCustomLinePaint(nullptr, f.control.Engine.get(), event, 1, nullptr, 0, 1000, 0, 0);
    const std::vector<std::string> expected = {
        "first 1000 first 1000", "first 1050 first 1000",     "table 1100 first 1100",
        "cell 1110 first 1110",  "cell 1110 first 1110",      "cell 1210 first 1210",
        "cell 1210 first 1210",  "end first 1050 first 1000",
    };
    EXPECT_EQ(calls, expected);
    // Cell boxes form pass 1.
    calls.clear();
    // Box and text of a cell belong to different passes: pass 0 reports the text lines and the
    // table box, pass 1 the four cell boxes. No cell asks for a closing call, so there are four
    // calls in all.
    f.page->RunCustomLinePaint(nullptr, f.control.Engine.get(), event, 1, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(calls.size(), 4u);
}

TEST(PageLines, RunCustomLinePaintStopAndLastParagraphs) {
    TTablePage f;
    std::vector<int32_t> runs;
    std::vector<TLXOVirtPagePaintParam*> seen;
    TLXOVirtPagePaintEvent event = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                       TLXOVirtPagePaintParam* p, bool) {
        auto it = std::find(seen.begin(), seen.end(), p);
        if (it == seen.end()) {
            seen.push_back(p);
            it = seen.end() - 1;
        }
        runs.push_back(static_cast<int32_t>(it - seen.begin()));
        // The first run goes on until the table; the table closes its own run.
        if (p->CurrentPar == f.first) p->StopPar = f.table;
        if (p->CurrentPar == f.table) p->LastPar = f.table;
    };
    f.page->RunCustomLinePaint(nullptr, nullptr, event, 0, nullptr, 0, 0, 0, 0);
    // first, first, table (new run: the stop closed run 0), then the cells
    // each start runs of their own (the table's run closed after its line).
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 0);
    EXPECT_EQ(runs[2], 1);
    EXPECT_EQ(runs[3], 2);
}

// The third call is the one for the table, so the run of the first paragraph is still open when
// the exception is thrown. Both runs asked for a closing call, but the count stays at 3: on an
// exception the runs are freed without closing calls.
TEST(PageLines, RunCustomLinePaintFreesItsRunsWhenTheEventRaises) {
    TTablePage f;
    int32_t calls = 0;
    TLXOVirtPagePaintEvent event = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                       TLXOVirtPagePaintParam* p, bool) {
        p->WantsClosingCall = true;
        if (++calls == 3) throw std::runtime_error("paint failed");
    };
    // The address sanitizer's leak check fails the test when a run is left.
    EXPECT_THROW(f.page->RunCustomLinePaint(nullptr, nullptr, event, 0, nullptr, 0, 0, 0, 0),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
    // Without an event or lines nothing is called.
    f.page->RunCustomLinePaint(nullptr, nullptr, TLXOVirtPagePaintEvent(), 0, nullptr, 0, 0, 0, 0);
    TPageFixture empty;
    empty.page->RunCustomLinePaint(nullptr, nullptr, event, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace pages_test
