// Header and footer areas painted on body pages: stale records, grey text
// outside the block being edited, frames, layers and a header shown on its
// own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecord;
using platform::TCanvasRecordKind;

namespace placedpaint_test {
using K = TLXOPagePropertyKind;
using M = TLXOPaintMode;

namespace {

// Three body lines plus a footer and a header area, laid out before the test starts, so that page
// 0 already carries a placed record for each area. A test that changes the document or the records
// afterwards works on that finished layout until it runs another one.
struct TPlacedFixture : TPagePaintFixture {
    TPlacedFixture() {
        AddLines(3);
        footer = Special(K::lxoIsFooter, u"Foot");
        header = Special(K::lxoIsHeader, u"Head");
        Layout();
    }
    // The placed record of Block on the first page.
    bool Record(TLXORTFDataBlock* block, TLXOPlacedBlock& rec) {
        // The caller's rec doubles as the scratch variable of the search, so it holds the wanted
        // record only when the result is true. GetPlacedBlock returns false past the last index,
        // which ends the loop.
        TLXOVirtPage* page = Page(0);
        for (int32_t i = 0; page->GetPlacedBlock(i, rec); ++i)
            if (rec.Block == block) return true;
        return false;
    }
    // The colour of the first text output of Text; -1 when none.
    int64_t ColourOf(const std::u16string& text) const {
        const int32_t i = FindText(text);
        return i < 0 ? -1 : canvas.Records()[static_cast<size_t>(i)].Text.Color;
    }
    TLXORTFDataBlock* footer = nullptr;
    TLXORTFDataBlock* header = nullptr;
};

TEST(PlacedPaint, HeaderAndFooterArePaintedOnTheBodyPage) {
    TPlacedFixture f;
    TLXOPlacedBlock rec;
    ASSERT_TRUE(f.Record(f.header, rec));
    ASSERT_TRUE(f.Record(f.footer, rec));
    f.PaintAt600(0);
    EXPECT_GE(f.FindText(u"Head"), 0);
    EXPECT_GE(f.FindText(u"Foot"), 0);
    // Moved to where the record stands on the body page.
    const int32_t foot = f.FindText(u"Foot");
    EXPECT_GE(f.canvas.Records()[static_cast<size_t>(foot)].Text.Origin.Y, rec.Y);
    // Not with lxopNoHeaderFooter.
    f.canvas.ClearRecords();
    f.PaintAt600(0, {M::lxopNoHeaderFooter});
    EXPECT_LT(f.FindText(u"Head"), 0);
    EXPECT_LT(f.FindText(u"Foot"), 0);
    EXPECT_GE(f.FindText(u"LineA"), 0);
}

TEST(PlacedPaint, ADeletedFootersRecordGoesWhileTheNextBlockStillPaints) {
    TPlacedFixture f;
    TLXOPlacedBlock foot, head;
    ASSERT_TRUE(f.Record(f.footer, foot));
    ASSERT_TRUE(f.Record(f.header, head));
    TLXOVirtPage* page = f.Page(0);
    // The footer's record first, the header's right after it, one layer.
    page->ClearPlacedBlocks();
    // With equal InFront values both records belong to the same pass. Once the footer's record at
    // index 0 is removed, the header's slides from index 1 to 0, so a loop that stepped on after
    // the removal would miss it.
    foot.InFront = head.InFront = 0;
    page->AddPlacedBlock(foot);
    page->AddPlacedBlock(head);
    // No layout runs while the block goes.
    ++f.doc->FormatLockCount;
    f.doc->DeleteBlock(f.footer);
    --f.doc->FormatLockCount;
    // The deletion leaves the record behind; the count falls from 2 to 1 only during the paint,
    // which drops the record of a block the document no longer has.
    ASSERT_EQ(page->PlacedBlockCount(), 2);
    f.PaintAt600(0);
    ASSERT_EQ(page->PlacedBlockCount(), 1);
    TLXOPlacedBlock left;
    ASSERT_TRUE(page->GetPlacedBlock(0, left));
    EXPECT_EQ(left.Block, f.header);
    EXPECT_GE(f.FindText(u"Head"), 0);
    EXPECT_LT(f.FindText(u"Foot"), 0);
}

TEST(PlacedPaint, TextOutsideTheEditedBlockIsGrey) {
    const TLXOPaintModes modes{M::lxopGrayHeaderFooter, M::lxopShowFocusOptional,
                               M::lxopInPaintDesktop};
    struct TCase {
        const char* Caret;
        bool HeadGrey, FootGrey, BodyGrey;
    };
    // The area with the caret keeps its own colour and the other two turn grey: with the caret in
    // the header, the footer and the body are grey.
    const TCase cases[] = {
        {"header", false, true, true},
        {"body", true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caret);
        TPlacedFixture f;
        f.engine.GetCursor()->SetBlock(std::string(c.Caret) == "header" ? f.header : f.body);
        f.PaintAt600(0, modes);
        EXPECT_EQ(f.ColourOf(u"Head") == 0x808080, c.HeadGrey);
        EXPECT_EQ(f.ColourOf(u"Foot") == 0x808080, c.FootGrey);
        EXPECT_EQ(f.ColourOf(u"LineA") == 0x808080, c.BodyGrey);
    }
    // Only in desktop paints.
    TPlacedFixture f;
    f.engine.GetCursor()->SetBlock(f.header);
    f.PaintAt600(0, {M::lxopGrayHeaderFooter, M::lxopShowFocusOptional});
    EXPECT_NE(f.ColourOf(u"LineA"), 0x808080);
    EXPECT_NE(f.ColourOf(u"Foot"), 0x808080);
}

TEST(PlacedPaint, AreasAreFramedDownToThePageBottom) {
    TPlacedFixture f;
    TLXOVirtPage* page = f.Page(0);
    TLXOPlacedBlock foot;
    ASSERT_TRUE(f.Record(f.footer, foot));
    // A footer taller than the room below it.
    for (int32_t i = 0; i < page->PlacedBlockCount(); ++i) {
        TLXOPlacedBlock rec;
        page->GetPlacedBlock(i, rec);
        if (rec.Block != f.footer) continue;
        // rec is a copy, so a new height reaches the page only by removing the old record and
        // adding the changed one. The indices have shifted by then, hence the break.
        page->DeletePlacedBlock(i);
        // A record as tall as the whole page runs past the bottom edge from any Y above 0, so the
        // frame has to be cut at DevHeight.
        rec.Height = page->DevHeight;
        page->AddPlacedBlock(rec);
        break;
    }
    f.PaintAt600(0, {M::lxopShowSpecialTextAreas, M::lxopInPaintDesktop});
    std::vector<platform::TRect> frames;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkRectangle))
        if (r->Pen.Style == platform::TPenStyle::psDot && r->Pen.Color == 0x808080)
            frames.push_back(r->Rect);
    ASSERT_EQ(frames.size(), 2u);
    // Integer division gives 6. The frame is expected 6 units inside the record on the left and
    // the right, at the record's own top, and ending at the page bottom.
    const int32_t p = 600 / 96;
    EXPECT_NE(
        std::find(frames.begin(), frames.end(),
                  platform::TRect{foot.X + p, foot.Y, foot.X + foot.Width - p, page->DevHeight}),
        frames.end());
}

TEST(PlacedPaint, TheEditedBlockIsFramedInBlue) {
    TPlacedFixture f;
    f.engine.GetCursor()->SetBlock(f.header);
    TLXOPlacedBlock head;
    ASSERT_TRUE(f.Record(f.header, head));
    f.PaintAt600(0, {M::lxopPrintPageFrame, M::lxopShowFocusOptional, M::lxopInPaintDesktop,
                     M::lxopShowSpecialTextAreas});
    std::vector<const TCanvasRecord*> blue;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkRectangle))
        if (r->Pen.Style == platform::TPenStyle::psDot && r->Pen.Color == 0xFF0000)
            blue.push_back(r);
    // One blue frame only: the header has the caret, and the footer gets none. The colour value
    // keeps blue in its high byte, so 0xFF0000 is blue and not red.
    ASSERT_EQ(blue.size(), 1u);
    // This frame follows the record's rectangle exactly, without the 6 units by which the grey
    // area frames are drawn in.
    EXPECT_EQ(blue[0]->Rect,
              (platform::TRect{head.X, head.Y, head.X + head.Width, head.Y + head.Height}));
}

TEST(PlacedPaint, BeforePaintLayerSeesEachBlockArea) {
    TPlacedFixture f;
    std::vector<TLXORTFDataBlock*> blocks;
    std::vector<bool> editing;
    f.engine.GetCursor()->SetBlock(f.footer);
    f.engine.BeforePaintLayer = [&](platform::TComponent*, TLXORTFEnginePaint*,
                                    TLXORTFDataBlock* block, platform::TCanvas* c,
                                    const platform::TRect&, bool, bool isEditing) {
        blocks.push_back(block);
        editing.push_back(isEditing);
        EXPECT_EQ(c->Brush().Color, 0xEEEEEE);
    };
    f.PaintAt600(0);
    ASSERT_EQ(blocks.size(), 2u);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(editing[i], blocks[i] == f.footer);
}

TEST(PlacedPaint, AHeaderShownOnItsOwnPaintsNoPlacedBlocks) {
    TPlacedFixture f;
    TLXOVirtPage* body = f.Page(0);
    TLXOPagePaintContext ctx;
    ctx.Engine = &f.engine;
    ctx.Canvas = &f.canvas;
    ctx.Document = f.doc;
    ctx.Cursor = f.engine.GetCursor();
    ctx.BodyPage = true;
    ctx.PixelUnit = 6;
    f.engine.PaintContext = &ctx;
    f.engine.PaintPlacedBlocks(body, true);
    f.engine.PaintPlacedBlocks(body, false);
    EXPECT_GE(f.FindText(u"Head"), 0);
    EXPECT_FALSE(ctx.InPlacedBlock);
    f.canvas.ClearRecords();
    f.engine.SetDisplayedBlock(f.header);
    f.engine.PaintPlacedBlocks(body, true);
    f.engine.PaintPlacedBlocks(body, false);
    EXPECT_TRUE(f.canvas.Records().empty());
    EXPECT_FALSE(ctx.InPlacedBlock);
    // ctx is a local variable that goes before the fixture does, so the engine must not keep its
    // address.
    f.engine.PaintContext = nullptr;
    // The header's own page shows its text once, without placed blocks.
    f.engine.CollectPages();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    f.PaintAt600(0);
    // FindText would be content with one hit; counting all texts also catches a header painted
    // twice.
    int32_t heads = 0;
    for (const std::u16string& t : f.Texts()) heads += t == u"Head" ? 1 : 0;
    EXPECT_EQ(heads, 1);
    EXPECT_LT(f.FindText(u"Foot"), 0);
}

// The left end of the footer line "Page n" as painted: the x of the first
// text output below the body.
int32_t FooterLeft(const TPagePaintFixture& f, int32_t belowY) {
    // INT32_MAX stays when no text lies below belowY. The minimum is taken over all matching
    // outputs, because the line can be painted in several pieces and in any order.
    int32_t left = INT32_MAX;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkText))
        if (r->Text.Origin.Y > belowY) left = std::min(left, r->Text.Origin.X);
    return left;
}

TEST(PlacedPaint, ACentredPageNumberIsCentredAgainOnEveryPage) {
    TPagePaintFixture f;
    f.engine.RealObjectTexts = true;
    f.AddLines(700);
    TLXORTFDataBlock* footer = f.Special(K::lxoIsFooter, u"Page ");
    TParagraph* line = footer->GetFirstPar();
    line->InsertNewObject(5, TLXOTextObjType::lxoobjTextObject, f.word, false, false)
        ->SetName("PAGE");
    line->SetAttr(AttrCode::Alignment, 1);
    f.Layout();
    ASSERT_GE(f.engine.GetPageCount(), 12);
    // One inch above the paper's bottom edge, turned from 1440 units an inch into 600; multiplying
    // first keeps the division from losing the fraction early.
    const int32_t belowBody = (kA4Height - kOneInch) * 600 / 1440;
    std::vector<std::u16string> texts;
    auto paint = [&](int32_t page) {
        f.canvas.ClearRecords();
        f.PaintAt600(page);
        std::u16string all;
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkText))
            if (r->Text.Origin.Y > belowBody) all += r->Text.Text;
        texts.push_back(all);
        return FooterLeft(f, belowBody);
    };
    const int32_t one = paint(0);
    // Page 12 is painted last, so the canvas still holds its records when "12" is looked up below.
    const int32_t twelve = paint(11);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Page 1", u"Page 12"}));
    // One digit more moves the centred line left by half a digit (the
    // digits of the font are equally wide).
    const int32_t at = f.FindText(u"12");
    ASSERT_GE(at, 0);
    const std::vector<int32_t>& x = f.canvas.Records()[static_cast<size_t>(at)].Text.Positions;
    ASSERT_GE(x.size(), 2u);
    const int32_t digit = x[1] - x[0];
    EXPECT_GT(digit, 10);
    // For a digit 50 wide the line has to start 25 further left, give or take 2. The check above
    // makes the expected shift at least 5, so a line that did not move cannot pass.
    EXPECT_NEAR(one - twelve, digit / 2, 2) << one << " " << twelve;
    // The field texts measured for the paint are gone afterwards.
    EXPECT_FALSE(f.engine.MeasuringForPaint);
}

}  // namespace
}  // namespace placedpaint_test
