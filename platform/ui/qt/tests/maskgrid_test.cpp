// The mask edit and the toolbar pack's string grid through real Qt input:
// typing, Backspace, Delete, paste and cut position by position; refused
// and allowed cell clicks, the active cell's colours and stretched columns;
// a selection stretched by a drag with its colour and rectangle.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/advgrid.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/mask.h"
#include "platform/ui/qt/tests/probe.h"

using namespace platform;
using namespace platform::uitest;

namespace maskgrid_test {
namespace {

using TDriver = TUiDriver;

// Types Text and delivers it.
void Typed(const std::string& text) {
    TDriver::Type(text);
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

struct TMaskCase {
    const char* what;
    const char* mask;
    std::function<void(TMaskEdit&)> act;
    std::u16string text;
    std::u16string clipboard;  // empty: not looked at
};

TEST(MaskEdit, TypingPastingAndCuttingFollowTheMask) {
    const auto home = [](TMaskEdit& e) {
        e.SetSelStart(0);
        e.SetSelLength(0);
    };
    const TMaskCase cases[] = {
        {"the picture", "99/99/0000;1;_", [](TMaskEdit&) {}, u"__/__/____", u""},
        {"typing skips literals and refuses letters", "99/99/0000;1;_",
         [&](TMaskEdit& e) {
             home(e);
             TDriver::Type("12a25");
         },
         u"12/25/____", u""},
        {"a custom blank and upper case", ">LL-00;1;*",
         [&](TMaskEdit& e) {
             home(e);
             TDriver::Type("ab7");
         },
         u"AB-7*", u""},
        {"Backspace blanks the position before the caret", "99/99/0000;1;_",
         [&](TMaskEdit& e) {
             home(e);
             TDriver::Type("123");
             TDriver::KeyClick(Qt::Key_Backspace, 0, u"\b");
         },
         u"12/__/____", u""},
        {"a paste fits position by position and stops at a refused character", "99/99/0000;1;_",
         [&](TMaskEdit& e) {
             SetClipboardText(u"11/03/20x6");
             home(e);
             TDriver::KeyClick('V', Qt::ControlModifier, u"");
         },
         u"11/03/20__", u""},
        {"a cut copies the selection and blanks it", "99/99/0000;1;_",
         [&](TMaskEdit& e) {
             home(e);
             Typed("11032026");
             e.SetSelStart(3);
             e.SetSelLength(2);
             TDriver::KeyClick('X', Qt::ControlModifier, u"");
         },
         u"11/__/2026", u"03"},
        {"Delete blanks the position at the caret", "99/99/0000;1;_",
         [&](TMaskEdit& e) {
             home(e);
             Typed("11032026");
             e.SetSelStart(6);
             TDriver::KeyClick(Qt::Key_Delete, 0, u"");
         },
         u"11/03/_026", u""},
    };
    for (const TMaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFormFixture f;
        auto* edit = new TMaskEdit(f.Form.get());
        edit->SetParent(f.Form.get());
        edit->SetBounds(10, 120, 150, 24);
        edit->SetEditMask(c.mask);
        edit->SetFocus();
        TDriver::WaitFor([edit] { return edit->Focused(); });
        f.Settle();
        c.act(*edit);
        f.Settle();
        EXPECT_TRUE(edit->IsMasked());
        EXPECT_EQ(edit->Text(), c.text);
        if (!c.clipboard.empty()) {
            EXPECT_EQ(ClipboardText(), c.clipboard);
        }
    }
}

TEST(MaskEdit, WithoutAMaskItIsAPlainEdit) {
    TFormFixture f;
    auto* edit = new TMaskEdit(f.Form.get());
    edit->SetParent(f.Form.get());
    edit->SetBounds(10, 120, 150, 24);
    edit->SetFocus();
    TDriver::WaitFor([edit] { return edit->Focused(); });
    TDriver::Type("ab1/");
    f.Settle();
    EXPECT_FALSE(edit->IsMasked());
    EXPECT_EQ(edit->Text(), u"ab1/");
}

TEST(AdvStringGrid, ClicksAskFirstAndColumnsStretchToTheWidth) {
    TFormFixture f;
    auto* grid = new TAdvStringGrid(f.Form.get());
    grid->SetParent(f.Form.get());
    grid->SetBounds(10, 100, 200, 80);
    grid->SetScrollBars(TScrollStyle::ssNone);
    grid->SetColCount(4);
    grid->SetRowCount(3);
    grid->SetColWidths(0, 40);
    for (int32_t c = 1; c < 4; ++c) grid->SetColWidths(c, 20);
    grid->SetDefaultRowHeight(20);
    for (int32_t c = 0; c < 4; ++c) grid->SetCells(c, 1, c == 2 ? u"" : u"x");
    std::vector<std::pair<int32_t, int32_t>> clicked;
    grid->OnCanClickCell = [&](TObject*, int32_t row, int32_t col, bool& allow) {
        allow = !grid->Cells(col, row).empty();
    };
    grid->OnClickCell = [&](TObject*, int32_t row, int32_t col) { clicked.push_back({row, col}); };
    grid->SetActiveCellColors(0x0000FF, 0x0000FF);
    f.Settle();
    grid->StretchColumns();
    int32_t total = 0;
    for (int32_t c = 0; c < 4; ++c) total += grid->ColWidths(c) + grid->GridLineWidth();
    EXPECT_EQ(total, grid->ClientWidth());
    EXPECT_GT(grid->ColWidths(0), 2 * grid->ColWidths(1) - 4);  // in proportion
    // A refused cell: nothing moves, no click.
    TRect empty = grid->CellRect(2, 1);
    TDriver::Click(*grid, empty.Left + 3, empty.Top + 3);
    f.Settle();
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(grid->Col(), 1);
    TRect cell = grid->CellRect(3, 1);
    TDriver::Click(*grid, cell.Left + 3, cell.Top + 3);
    f.Settle();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], std::make_pair(1, 3));
    EXPECT_EQ(grid->Col(), 3);
    // The active cell shows its colour.
    auto grab = GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    cell = grid->CellRect(3, 1);
    EXPECT_EQ(grab->Pixel(grid->Left() + cell.Right - 2, grid->Top() + cell.Top + 2) & 0xFFFFFF,
              0x0000FFu);
}

// A grid of 6 x 4 cells of 30 x 20 (one fixed row and column), every cell
// clickable but column 5, on the fixture's form.
struct TRangeGrid {
    explicit TRangeGrid(TFormFixture& f, bool rangeSelect) {
        Grid = new TAdvStringGrid(f.Form.get());
        Grid->SetParent(f.Form.get());
        Grid->SetBounds(10, 95, 190, 90);
        Grid->SetScrollBars(TScrollStyle::ssNone);
        Grid->SetBorderStyle(TBorderStyle::bsNone);
        Grid->SetColCount(6);
        Grid->SetRowCount(4);
        Grid->SetDefaultColWidth(30);
        Grid->SetDefaultRowHeight(20);
        TGridOptions options = Grid->Options();
        if (rangeSelect) options.Include(TGridOption::goRangeSelect);
        Grid->SetOptions(options);
        Grid->SetColor(clWhite);
        Grid->SetActiveCellColors(0x0000FF, 0x0000FF);
        Grid->SetSelectionColor(0x00FF00);
        Grid->SetSelectionRectangle(true);
        Grid->SetSelectionRectangleColor(0xFF0000);
        Grid->SetGridLineColor(0xD0D5E5);
        Grid->OnCanClickCell = [](TObject*, int32_t, int32_t col, bool& allow) {
            allow = col != 5;
        };
        Grid->OnClickCell = [this](TObject*, int32_t row, int32_t col) {
            Clicked.push_back({row, col});
        };
        f.Settle();
    }
    // The grabbed colour at a point of a cell (dx, dy from its top left).
    TColor At(TFormFixture& f, int32_t col, int32_t row, int32_t dx, int32_t dy) {
        f.Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        f.Form->GrabWindow(*grab);
        const TRect cell = Grid->CellRect(col, row);
        return grab->Pixel(Grid->Left() + cell.Left + dx, Grid->Top() + cell.Top + dy) & 0xFFFFFF;
    }
    TPoint Centre(int32_t col, int32_t row) {
        const TRect cell = Grid->CellRect(col, row);
        return TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
    }
    void Drag(TFormFixture& f, TPoint from, TPoint to) {
        using TAction = TUiDriver::TMouseAction;
        TDriver::Mouse(*Grid, TAction::maPress, TMouseButton::mbLeft, from.X, from.Y);
        f.Settle();
        TDriver::Mouse(*Grid, TAction::maMove, TMouseButton::mbLeft, (from.X + to.X) / 2,
                       (from.Y + to.Y) / 2);
        TDriver::Mouse(*Grid, TAction::maMove, TMouseButton::mbLeft, to.X, to.Y);
        TDriver::Mouse(*Grid, TAction::maRelease, TMouseButton::mbLeft, to.X, to.Y);
        f.Settle();
    }
    TAdvStringGrid* Grid = nullptr;
    std::vector<std::pair<int32_t, int32_t>> Clicked;
};

TEST(AdvStringGrid, ADragStretchesTheSelectionWithItsColourAndRectangle) {
    TFormFixture f;
    TRangeGrid g(f, true);
    // Unstretched, the selection is the current cell, framed.
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{1, 1, 1, 1}));
    EXPECT_EQ(g.At(f, 1, 1, 0, 0), 0xFF0000u);
    EXPECT_EQ(g.At(f, 1, 1, 10, 10), 0x0000FFu);
    // A drag from (2, 1) to (4, 3): one click, the current cell stays where
    // the press was, the range is selected and framed.
    g.Drag(f, g.Centre(2, 1), g.Centre(4, 3));
    ASSERT_EQ(g.Clicked.size(), 1u);
    EXPECT_EQ(g.Clicked[0], std::make_pair(1, 2));
    EXPECT_EQ(g.Grid->Col(), 2);
    EXPECT_EQ(g.Grid->Row(), 1);
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{2, 1, 4, 3}));
    EXPECT_EQ(g.At(f, 3, 2, 10, 10), 0x00FF00u);  // selected
    EXPECT_EQ(g.At(f, 2, 1, 10, 10), 0x0000FFu);  // current
    EXPECT_EQ(g.At(f, 1, 2, 10, 10), 0xFFFFFFu);  // outside
    EXPECT_EQ(g.At(f, 1, 2, 30, 10), 0xD0D5E5u);  // the line after a cell
    EXPECT_EQ(g.At(f, 2, 2, 0, 10), 0xFF0000u);   // left edge of the frame
    EXPECT_EQ(g.At(f, 4, 3, 29, 19), 0xFF0000u);  // bottom right corner
    EXPECT_EQ(g.At(f, 3, 2, 0, 10), 0x00FF00u);   // no frame inside
    // Dragging back towards the fixed cells stops at the first scrolling
    // ones; a drag may end over a cell that refuses clicks.
    g.Drag(f, g.Centre(3, 2), TPoint{1, 1});
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{1, 1, 3, 2}));
    g.Drag(f, g.Centre(3, 2), g.Centre(5, 2));
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{3, 2, 5, 2}));
    // A key that moves the current cell shrinks the selection back.
    TDriver::KeyClick(Qt::Key_Down, 0, u"");
    f.Settle();
    EXPECT_EQ(g.Grid->Row(), 3);
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{3, 3, 3, 3}));
    EXPECT_EQ(g.At(f, 4, 2, 10, 10), 0xFFFFFFu);
    // A press that the grid refuses starts no range.
    g.Drag(f, g.Centre(5, 1), g.Centre(1, 1));
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{3, 3, 3, 3}));
    EXPECT_EQ(g.Clicked.size(), 3u);
}

TEST(AdvStringGrid, WithoutRangeSelectADragSelectsOnlyTheCurrentCell) {
    TFormFixture f;
    TRangeGrid g(f, false);
    g.Drag(f, g.Centre(2, 1), g.Centre(4, 3));
    EXPECT_EQ(g.Grid->Col(), 2);
    EXPECT_EQ(g.Grid->Selection(), (TGridRect{2, 1, 2, 1}));
    EXPECT_EQ(g.At(f, 3, 2, 10, 10), 0xFFFFFFu);
}

TEST(AdvStringGrid, TheDefaultActiveCellIsPaintedInTheHighlightColour) {
    // The default active-cell colours are the system highlight: the cell is
    // painted in the colour it stands for, not in the colour of its index.
    TFormFixture f;
    auto* grid = new TAdvStringGrid(f.Form.get());
    grid->SetParent(f.Form.get());
    grid->SetBounds(10, 95, 190, 90);
    grid->SetScrollBars(TScrollStyle::ssNone);
    grid->SetDefaultColWidth(30);
    grid->SetDefaultRowHeight(20);
    f.Settle();
    auto grab = GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    const TRect cell = grid->CellRect(grid->Col(), grid->Row());
    EXPECT_EQ(grab->Pixel(grid->Left() + cell.Left + 10, grid->Top() + cell.Top + 10) & 0xFFFFFF,
              ColorToRGB(clHighlight) & 0xFFFFFF);
}

}  // namespace
}  // namespace maskgrid_test
