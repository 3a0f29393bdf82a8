// Hit testing: characters, line ends, resize handles, table borders,
// headers in the top margin, pictures behind the text; the caret steps of
// mouse drags with the block changes they refuse; the hot text under the
// mouse; scrolling a position into view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/desktop_map.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;

namespace hittest_test {
namespace {

// What one hit test answered.
struct THit {
    bool found = false;
    TLXORTFDataBlock* block = nullptr;
    TParagraph* par = nullptr;
    int32_t pos = -1;
    uint16_t flags = 0;
    TLXOTextObj* obj = nullptr;
    int32_t handle = 0;
};

struct THitFixture : TDesktopMapFixture {
    THitFixture() { engine.EditOptions.Include(TLXOEditOption::lxoTableColumnResizing); }
    // A hit test at page units (X, Y) of entry I.
    THit At(int32_t i, int32_t x, int32_t y, int32_t flags = 0) {
        THit h;
        TLXOPageHoverRects* hover = nullptr;
        h.found = engine.HitTest(i, x, y, h.block, h.par, h.pos, h.flags, h.obj, h.handle, hover,
                                 false, flags);
        return h;
    }
    TLXORTFDataCursor* Cursor() { return doc->Cursor(); }
    // The record of Par's line LineNo on page I.
    TLXOPageLine Line(int32_t i, const TParagraph* p, uint32_t lineNo = 0) {
        const int32_t k = Page(i)->FindParLine(p, lineNo);
        return k >= 0 ? *Page(i)->LineAt(k) : TLXOPageLine();
    }
    // The x of position Pos of Par's line LineNo on page I.
    int32_t CharX(int32_t i, TParagraph* p, int32_t pos, uint32_t lineNo = 0) {
        const TLXOPageLine rec = Line(i, p, lineNo);
        return rec.X + rec.TextOffset +
               p->LinePosX(static_cast<int32_t>(lineNo), pos - p->Lines()[lineNo].StartPos);
    }
};

TEST(HitTest, CharactersLineEndsAndTheLeftOfTheText) {
    THitFixture f;
    f.Add(u"Hello world");
    f.AddLines(2);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* par = f.body->GetFirstPar();
    const TLXOPageLine rec = f.Line(0, par);
    const int32_t midY = rec.Y + rec.Height / 2;
    const int32_t lineEnd = par->Count();
    struct Case {
        const char* name;
        int32_t x;
        int32_t pos;
        uint16_t set;    // flags that must be set
        uint16_t clear;  // flags that must be clear
        bool pastEnd;
    };
    const Case kCases[] = {
        {"on the first character", f.CharX(0, par, 0) + 5, 0, TLXORTFEnginePaint::kHitInText,
         TLXORTFEnginePaint::kHitRightOfText, false},
        {"on the 'w'", f.CharX(0, par, 6) + 5, 6, TLXORTFEnginePaint::kHitInText, 0, false},
        {"right of the text, inside the text area", f.CharX(0, par, lineEnd) + 300, lineEnd, 0,
         TLXORTFEnginePaint::kHitInText | TLXORTFEnginePaint::kHitRightOfText, true},
        {"in the right margin", f.Page(0)->DevWidth - 100, lineEnd,
         TLXORTFEnginePaint::kHitRightOfText, TLXORTFEnginePaint::kHitInText, true},
        {"in the left margin", 100, 0, TLXORTFEnginePaint::kHitLeftOfText,
         TLXORTFEnginePaint::kHitRightOfText, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const THit h = f.At(0, c.x, midY);
        EXPECT_TRUE(h.found);
        EXPECT_EQ(h.par, par);
        EXPECT_EQ(h.block, f.body);
        EXPECT_EQ(h.pos, c.pos);
        EXPECT_EQ(h.flags & c.set, c.set);
        EXPECT_EQ(h.flags & c.clear, 0);
        EXPECT_EQ(f.engine.PastLineEnd, c.pastEnd);
    }
}

TEST(HitTest, AClickRightOfALineEndShowsTheCaretAtTheLineEnd) {
    THitFixture f;
    TParagraph* shortPar = f.Add(u"Short line");
    // A paragraph wrapping over several lines: the first line ends with a
    // blank whose next position starts the second line.
    std::u16string text;
    for (int32_t i = 0; i < 40; ++i) text += u"wordy ";
    TParagraph* par = f.Add(text);
    f.Layout();
    f.Place(1.0L, false);
    ASSERT_GE(par->LineCount(), 2);
    // Twips of the entry in the right margin beside a line.
    const int32_t x = (f.Page(0)->DevWidth - 100) * 1440 / 600;
    auto yOf = [&](TParagraph* p) {
        const TLXOPageLine rec = f.Line(0, p);
        return (rec.Y + rec.Height / 2) * 1440 / 600;
    };
    f.Cursor()->MoveTo(par, 3, false, false);
    ASSERT_TRUE(f.engine.DragSelectStep(0, x, yOf(shortPar), false));
    EXPECT_EQ(f.Cursor()->CaretPar, shortPar);
    EXPECT_EQ(f.Cursor()->CaretPos, shortPar->Count());
    EXPECT_TRUE(f.Cursor()->CaretAtLineEnd);
    // Beside the wrapped line: back over its closing blank, so that the
    // caret stays on the first line.
    const TLXOParLine& first = par->Lines()[0];
    ASSERT_TRUE(f.engine.DragSelectStep(0, x, yOf(par), false));
    EXPECT_EQ(f.Cursor()->CaretPar, par);
    EXPECT_EQ(f.Cursor()->CaretPos, first.StartPos + first.CharCount - 1);
    EXPECT_EQ(par->LineOfPos(f.Cursor()->CaretPos, false), 0);
    // A click on a character does not show the caret at the line end.
    ASSERT_TRUE(f.engine.DragSelectStep(0, (f.CharX(0, par, 2) + 5) * 1440 / 600, yOf(par), false));
    EXPECT_EQ(f.Cursor()->CaretPos, 2);
    EXPECT_FALSE(f.Cursor()->CaretAtLineEnd);
}

TEST(HitTest, ResizeHandlesAnswerTheSelectedObjectAndTheirCodes) {
    THitFixture f;
    f.AddLines(2);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* par = f.body->GetFirstPar();
    TLXOTextObj* obj = par->InsertNewObject(0, TLXOTextObjType::lxoobjImage, f.word, false, false);
    ASSERT_NE(obj, nullptr);
    f.Cursor()->SelectObject(obj);
    ASSERT_EQ(f.Cursor()->GetSelectedObject(), obj);
    // The painter recorded the handles of a picture at (1000, 1000), 400
    // units square, with handles 56 units wide.
    f.engine.SizerPageEntry = 0;
    const int32_t s = 56;
    const platform::TRect rects[9] = {
        {},
        {1000, 1000, 1000 + s, 1000 + s},
        {1172, 1000, 1172 + s, 1000 + s},
        {1344, 1000, 1400, 1000 + s},
        {1344, 1172, 1400, 1172 + s},
        {1344, 1344, 1400, 1400},
        {1172, 1344, 1172 + s, 1400},
        {1000, 1344, 1000 + s, 1400},
        {1000, 1172, 1000 + s, 1172 + s},
    };
    for (int32_t h = 0; h < 9; ++h) f.engine.SizerRects[static_cast<size_t>(h)] = rects[h];
    struct Case {
        int32_t x, y, handle;
        uint16_t code;
    };
    const Case kCases[] = {
        {1390, 1390, 5, 10},  {1200, 1010, 2, 256}, {1010, 1010, 1, 1}, {1380, 1010, 3, 2},
        {1390, 1200, 4, 128}, {1200, 1390, 6, 256}, {1010, 1390, 7, 9}, {1000, 1200, 8, 128},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.handle);
        const THit h = f.At(0, c.x, c.y);
        EXPECT_FALSE(h.found);
        EXPECT_EQ(h.handle, c.handle);
        EXPECT_EQ(h.flags, c.code);
        EXPECT_EQ(h.obj, obj);
        EXPECT_EQ(h.par, nullptr);
    }
    // The handles of another entry's page are not this page's.
    f.engine.SizerPageEntry = 1;
    EXPECT_EQ(f.At(0, 1390, 1390).handle, 0);
}

TEST(HitTest, TheTopMarginAnswersTheHeaderWhenAsked) {
    THitFixture f;
    TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head line");
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    int32_t hx = 0, hy = 0;
    ASSERT_TRUE(f.Page(0)->PlacedBlockOffset(header, hx, hy));
    const TLXOPageLine rec = *header->GetPage(0)->LineAt(0);
    const int32_t x = hx + rec.X + rec.TextOffset + 20;
    const int32_t y = hy + rec.Y + rec.Height / 2;
    ASSERT_LT(y, f.Page(0)->DevTop);
    f.Cursor()->MoveTo(f.body->GetFirstPar(), 0, false, false);
    // With the caret in the body, only flag bit 1 looks into the header.
    THit h = f.At(0, x, y, TLXORTFEnginePaint::kHitPlacedBlocks);
    EXPECT_TRUE(h.found);
    EXPECT_EQ(h.block, header);
    EXPECT_EQ(h.par, header->GetFirstPar());
    EXPECT_EQ(h.pos, 0);
    // Without it the caret's block, the body, keeps the click.
    h = f.At(0, x, y);
    EXPECT_NE(h.block, header);
    EXPECT_NE(h.par, header->GetFirstPar());
}

TEST(HitTest, DragStepsIntoTheHeaderAndTheRefusals) {
    struct Case {
        const char* name;
        bool refuseInHook;
        bool readOnly;
        bool stayInBlock;
        bool moved;
    };
    const Case kCases[] = {
        {"allowed", false, false, false, true},
        {"refused by the editor's hook", true, false, false, false},
        {"a read-only header", false, true, false, false},
        {"while the caret must stay in its block", false, false, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        THitFixture f;
        TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head line");
        f.AddLines(3);
        f.Layout();
        f.Place(1.0L, false);
        header->Readonly = c.readOnly;
        std::vector<TLXORTFDataBlock*> asked;
        f.engine.OnLeaveRTFDataBlock = [&](TLXORTFEnginePaint* engine, TLXORTFDataBlock* block,
                                           bool& allow) {
            EXPECT_EQ(engine, &f.engine);
            asked.push_back(block);
            if (c.refuseInHook) allow = false;
        };
        TParagraph* start = f.body->GetFirstPar();
        f.Cursor()->MoveTo(start, 1, false, false);
        // Above the top margin, where no body line is: the page's header.
        const int32_t x = 2000, y = 300;
        const bool moved = f.engine.DragSelectStep(0, x, y, c.stayInBlock);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(asked.size(), 1u);
        if (c.moved) {
            EXPECT_EQ(f.Cursor()->Block, header);
            EXPECT_EQ(f.Cursor()->CaretPar, header->GetFirstPar());
        } else {
            EXPECT_EQ(f.Cursor()->Block, f.body);
            EXPECT_EQ(f.Cursor()->CaretPar, start);
            EXPECT_EQ(f.Cursor()->CaretPos, 1);
        }
    }
}

TEST(HitTest, DragStepsBelowTheTextTakeTheLastLine) {
    THitFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* last = f.body->GetLastPar();
    // Far below the text, inside the text area.
    ASSERT_TRUE(f.engine.DragSelectStep(0, 3000, 10000, false));
    EXPECT_EQ(f.Cursor()->CaretPar, last);
    EXPECT_EQ(f.Cursor()->CaretPos, last->Count());
    EXPECT_TRUE(f.engine.BelowAllLines);
    // Entries that do not exist place nothing.
    EXPECT_FALSE(f.engine.DragSelectStep(5, 3000, 10000, false));
    EXPECT_FALSE(f.engine.DragSelectStep(-1, 3000, 10000, false));
}

TEST(HitTest, TableBordersAnswerTheirCodeAndCell) {
    THitFixture f;
    f.Add(u"Before");
    TParagraph* table = TParagraph::CreateTable(f.body->GetFirstPar());
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    TParagraph* left = builder->AddCell();
    TParagraph* right = builder->AddCell();
    left->SetText(u"Left", f.word);
    right->SetText(u"Right", f.word);
    TParagraph::EndRow(builder);
    f.AddLines(1);
    f.Layout();
    f.Place(1.0L, false);
    TLXOVirtPage* page = f.Page(0);
    TLXOPageLine box;
    for (int32_t i = 0; i < page->LineCount(); ++i)
        if (page->LineAt(i)->Par == left && page->LineAt(i)->IsCellBox()) box = *page->LineAt(i);
    ASSERT_EQ(box.Par, left);
    const int32_t y = box.Y + box.Height / 2;
    // The border between the two cells.
    THit h = f.At(0, box.X + box.Width, y);
    EXPECT_TRUE(h.found);
    EXPECT_EQ(h.flags, kBorderColumn);
    EXPECT_EQ(h.par, left);
    EXPECT_EQ(h.pos, 0);
    EXPECT_EQ(h.block, f.body);
    EXPECT_EQ(f.engine.HitBorderEntry, 0);
    EXPECT_GE(f.engine.HitBorderLine, 0);
    // Without column resizing the border is no border: the cell's text is
    // hit instead.
    f.engine.EditOptions.Exclude(TLXOEditOption::lxoTableColumnResizing);
    h = f.At(0, box.X + box.Width, y);
    EXPECT_NE(h.flags, kBorderColumn);
}

TEST(HitTest, PicturesBehindTheTextAnswerBesideTheText) {
    THitFixture f;
    f.AddLines(2);
    TParagraph* par = f.body->GetFirstPar();
    TParagraph* holder = par->Next();
    TLXOTextObj* behind = holder->InsertNewObject(holder->Count(), TLXOTextObjType::lxoobjImage,
                                                  f.word, false, false);
    ASSERT_NE(behind, nullptr);
    behind->Mode.Include(TLXOTextObjMode::lxomBehindText);
    f.Layout();
    f.Place(1.0L, false);
    int32_t index = -1;
    // Across the text area, the two lines included.
    f.Page(0)->AddInlineImage(index, behind, 650, 500, 3000, 3000, kWrapBehind);
    const TLXOPageLine rec = f.Line(0, par);
    struct Case {
        const char* name;
        int32_t x, y;
        bool text;
    };
    const Case kCases[] = {
        {"below the lines", 1500, 3000, false},
        {"right of the line's text", 3000, rec.Y + rec.Height / 2, false},
        {"on a character", f.CharX(0, par, 3) + 5, rec.Y + rec.Height / 2, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const THit h = f.At(0, c.x, c.y);
        EXPECT_EQ(h.found, c.text);
        EXPECT_EQ(h.par, c.text ? par : nullptr);
        EXPECT_EQ(h.obj, c.text ? nullptr : behind);
    }
}

TEST(HitTest, PointToCaretMovesTheCaret) {
    THitFixture f;
    f.AddLines(3);
    f.Layout();
    f.Place(1.0L, false);
    TParagraph* second = f.body->GetFirstPar()->Next();
    int32_t entry = -1, x = 0, y = 0;
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, second, 2, entry, x, y,
                                          TLXORTFEnginePaint::kPosWindowRelative));
    EXPECT_TRUE(f.engine.PointToCaret(x + 1, y + 1, false));
    EXPECT_EQ(f.Cursor()->CaretPar, second);
    EXPECT_EQ(f.Cursor()->CaretPos, 2);
    EXPECT_FALSE(f.engine.PointToCaret(-500, -500, false));
}

TEST(HitTest, HotTextEvents) {
    THitFixture f;
    f.AddLines(4);
    f.Layout();
    TParagraph* a = f.body->GetFirstPar();
    TParagraph* b = a->Next();
    TParagraph* c = b->Next();
    std::vector<std::string> events;
    f.engine.OnActivatingHotStyle = [&](platform::TObject* sender, TParagraph* par, int32_t pos) {
        EXPECT_EQ(sender, &f.engine);
        events.push_back("on " +
                         std::to_string(par == a   ? 0
                                        : par == b ? 1
                                                   : 2) +
                         ":" + std::to_string(pos));
    };
    f.engine.OnDeactivateHotStyle = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, &f.engine);
        events.push_back("off");
    };
    TLXORTFDataCursor* cursor = f.Cursor();
    // Nothing recorded, nothing given.
    EXPECT_FALSE(f.engine.SetHotText(nullptr, nullptr, 0, 0, 0));
    EXPECT_TRUE(events.empty());
    // A range over three paragraphs stamps them all with a new number.
    const int32_t before = cursor->HotCounter;
    EXPECT_TRUE(f.engine.SetHotText(a, c, 2, 3, 0));
    EXPECT_EQ(cursor->HotCounter, before + 1);
    for (TParagraph* p : {a, b, c}) EXPECT_EQ(p->HotID, cursor->HotCounter);
    EXPECT_NE(c->Next()->HotID, cursor->HotCounter);
    // The same values again: nothing happens.
    EXPECT_TRUE(f.engine.SetHotText(a, c, 2, 3, 0));
    EXPECT_EQ(cursor->HotCounter, before + 1);
    // One paragraph alone: the range ends at its end.
    EXPECT_TRUE(f.engine.SetHotText(b, nullptr, 1, 0, 0));
    EXPECT_EQ(cursor->HotState[1], b->Count());
    EXPECT_EQ(cursor->HotLastPar, b);
    // The mouse leaves.
    EXPECT_TRUE(f.engine.SetHotText(nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ(cursor->HotFirstPar, nullptr);
    EXPECT_FALSE(f.engine.SetHotText(nullptr, nullptr, 0, 0, 0));
    const std::vector<std::string> expected = {"on 0:2", "on 1:1", "off"};
    EXPECT_EQ(events, expected);
}

TEST(HitTest, ScrollToPositionBringsThePositionIntoTheWindow) {
    THitFixture f;
    f.AddLines(140);
    f.Layout();
    f.Place(1.0L, false);
    f.engine.DesktopHeight = f.engine.DesktopPages.back().Bottom + 10;
    f.engine.DesktopWidth = 1000;
    f.engine.ClientWidth = 900;
    f.engine.ClientHeight = 600;
    f.Cursor()->MoveTo(f.body->GetFirstPar(), 0, false, false);
    TParagraph* far = f.body->GetLastPar();
    int32_t entry = -1, x = 0, y = 0;
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, far, 0, entry, x, y, 0));
    // Below the window: scrolled so that the margin lies above it.
    EXPECT_TRUE(f.engine.ScrollToPosition(far, 0, nullptr, 400, false));
    EXPECT_EQ(f.engine.VertScrollPos(), y - 400);
    // Inside the window now: nothing changes.
    EXPECT_FALSE(f.engine.ScrollToPosition(far, 0, nullptr, 400, false));
    // Above the window: 10 pixels above it.
    TParagraph* near = f.body->GetFirstPar()->Next();
    int32_t ny = 0;
    ASSERT_TRUE(f.engine.PositionToWindow(f.body, near, 0, entry, x, ny, 0));
    EXPECT_TRUE(f.engine.ScrollToPosition(near, 0, nullptr, 400, false));
    EXPECT_EQ(f.engine.VertScrollPos(), ny - 10);
    // Centred: the margin above it in any case.
    EXPECT_TRUE(f.engine.ScrollToPosition(far, 0, nullptr, 300, true));
    EXPECT_EQ(f.engine.VertScrollPos(), y - 300);
    // Line-wise: the line's height below the window's bottom edge.
    f.engine.SetVertScrollPos(0);
    f.engine.EditOptionsEx.Include(TLXOEditOptionEx::lxoScrollLineWise);
    EXPECT_TRUE(f.engine.ScrollToPosition(far, 0, nullptr, 400, false));
    const int32_t h = std::max(16, far->Metrics()[0].Height * 96 / 600 + 2);
    EXPECT_NEAR(f.engine.VertScrollPos(), y + h - 600, 1);
    // Only positions of the caret's block scroll.
    TLXORTFDataBlock* header = f.Special(TLXOPagePropertyKind::lxoIsHeader, u"H");
    EXPECT_FALSE(f.engine.ScrollToPosition(header->GetFirstPar(), 0, nullptr, 0, true));
}

}  // namespace
}  // namespace hittest_test
