// Grids through real Qt input: a draw grid of 32 x 7 cells and a string
// grid with one fixed row and column; the current cell by the arrows, Home,
// End and clicks, never a fixed cell; the cell at a point and a cell's
// rectangle before and after scrolling; column widths and row heights; cell
// texts; cell painting asked for the visible cells with their state.
#include "platform/ui/grids.h"

#include <gtest/gtest.h>

#include <Qt>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;

namespace grids_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

void Key(int key, int modifiers = 0) {
    TDriver::KeyClick(key, modifiers, u"");
    Settle();
}

struct TGridForm {
    TGridForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(50, 50, 460, 360);
        Symbols = new TDrawGrid(Form.get());
        Symbols->SetName("CharacterGrid");
        Symbols->SetParent(Form.get());
        Symbols->SetFixedCols(0);
        Symbols->SetFixedRows(0);
        Symbols->SetColCount(32);
        Symbols->SetRowCount(7);
        Symbols->SetDefaultColWidth(24);
        Symbols->SetDefaultRowHeight(24);
        Symbols->SetBounds(10, 10, 300, 140);
        Symbols->OnDrawCell = [this](TObject*, int32_t c, int32_t r, const TRect& rect,
                                     TGridDrawState state) {
            Painted[{c, r}] = {rect, state};
        };
        Names = new TStringGrid(Form.get());
        Names->SetName("Names");
        Names->SetParent(Form.get());
        Names->SetColCount(4);
        Names->SetRowCount(6);
        Names->SetBounds(10, 170, 300, 150);
        TDriver::ShowActive(*Form);
        Symbols->SetFocus();
        Settle();
    }
    ~TGridForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    std::unique_ptr<TForm> Form;
    TDrawGrid* Symbols = nullptr;
    TStringGrid* Names = nullptr;
    std::map<std::pair<int32_t, int32_t>, std::pair<TRect, TGridDrawState>> Painted;
};

TEST(Grids, KeysAndClicksMoveTheCurrentCellAndScrollIt) {
    TGridForm f;
    // Without fixed cells the current cell stays where it was: (1, 1).
    EXPECT_EQ(f.Symbols->Col(), 1);
    EXPECT_EQ(f.Symbols->Row(), 1);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(f.Symbols->Col(), 0);
    EXPECT_EQ(f.Symbols->Row(), 0);
    struct Step {
        int key;
        int modifiers;
        int32_t col;
        int32_t row;
    };
    const Step steps[] = {
        {Qt::Key_Right, 0, 1, 0},
        {Qt::Key_Down, 0, 1, 1},
        {Qt::Key_End, 0, 31, 1},
        {Qt::Key_Right, 0, 31, 1},
        {Qt::Key_Home, 0, 0, 1},
        {Qt::Key_Left, 0, 0, 1},
        {Qt::Key_End, Qt::ControlModifier, 31, 6},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const Step& s : steps) {
        Key(s.key, s.modifiers);
        EXPECT_EQ(f.Symbols->Col(), s.col) << s.key;
        EXPECT_EQ(f.Symbols->Row(), s.row) << s.key;
        // The current cell is always shown whole.
        TRect r = f.Symbols->CellRect(f.Symbols->Col(), f.Symbols->Row());
        EXPECT_FALSE(r.IsEmpty());
        EXPECT_LE(r.Right, f.Symbols->ClientWidth());
    }
    // Page Down moves by the rows shown whole.
    int32_t page = f.Symbols->VisibleRowCount();
    EXPECT_GE(page, 3);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(f.Symbols->Row(), page);
    Key(Qt::Key_Up);
    EXPECT_EQ(f.Symbols->Row(), page - 1);
    // A click on a cell makes it current.
    TRect target = f.Symbols->CellRect(3, 2);
    TDriver::Click(*f.Symbols, target.Left + 5, target.Top + 5);
    Settle();
    EXPECT_EQ(f.Symbols->Col(), 3);
    EXPECT_EQ(f.Symbols->Row(), 2);

    // The string grid: fixed cells are never current.
    f.Names->SetFocus();
    Settle();
    EXPECT_EQ(f.Names->Col(), 1);
    EXPECT_EQ(f.Names->Row(), 1);
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    EXPECT_EQ(f.Names->Col(), 1);
    EXPECT_EQ(f.Names->Row(), 1);
    TRect fixed = f.Names->CellRect(0, 3);
    TDriver::Click(*f.Names, fixed.Left + 3, fixed.Top + 3);
    Settle();
    EXPECT_EQ(f.Names->Row(), 1) << "a click on a fixed cell moves nothing";
    Key(Qt::Key_Home);
    EXPECT_EQ(f.Names->Col(), 1);
    Key(Qt::Key_End);
    EXPECT_EQ(f.Names->Col(), 3);
    // OnSelectCell can refuse a cell.
    f.Names->OnSelectCell = [](TObject*, int32_t, int32_t row, bool& can) { can = row != 2; };
    Key(Qt::Key_Down);
    EXPECT_EQ(f.Names->Row(), 1);
}

TEST(Grids, CellAtAPointAndCellRectangleFollowScrolling) {
    TGridForm f;
    // 24-pixel cells with 1-pixel lines: cell c starts at 25 * c.
    EXPECT_EQ(f.Symbols->CellRect(2, 1), (TRect{50, 25, 74, 49}));
    EXPECT_EQ(f.Symbols->MouseCoord(51, 26), (TGridCoord{2, 1}));
    EXPECT_EQ(f.Symbols->MouseCoord(74, 26), (TGridCoord{2, 1})) << "the line after the cell";
    EXPECT_EQ(f.Symbols->MouseCoord(75, 26), (TGridCoord{3, 1}));
    int32_t col = 0, row = 0;
    f.Symbols->MouseToCell(-1, 5, col, row);
    EXPECT_EQ(col, -1);
    // Scrolling by the bar moves the columns left.
    TDriver::ClickScrollArrow(*f.Symbols, TScrollBarKind::sbHorizontal, true);
    TDriver::ClickScrollArrow(*f.Symbols, TScrollBarKind::sbHorizontal, true);
    Settle();
    EXPECT_EQ(f.Symbols->LeftCol(), 2);
    EXPECT_TRUE(f.Symbols->CellRect(1, 0).IsEmpty()) << "scrolled out";
    EXPECT_EQ(f.Symbols->CellRect(2, 1), (TRect{0, 25, 24, 49}));
    EXPECT_EQ(f.Symbols->MouseCoord(51, 26), (TGridCoord{4, 1}));
    // The string grid's fixed column stays while the others scroll.
    f.Names->SetColCount(9);
    f.Names->SetLeftCol(2);
    EXPECT_EQ(f.Names->LeftCol(), 2);
    EXPECT_EQ(f.Names->CellRect(0, 2).Left, 0);
    EXPECT_EQ(f.Names->CellRect(2, 2).Left, 65);
    EXPECT_EQ(f.Names->MouseCoord(70, 60).X, 2);
    EXPECT_EQ(f.Names->MouseCoord(10, 60).X, 0);
}

TEST(Grids, WidthsHeightsTextsAndPaintingOfVisibleCells) {
    TGridForm f;
    f.Names->SetColWidths(1, 100);
    f.Names->SetRowHeights(2, 40);
    EXPECT_EQ(f.Names->ColWidths(1), 100);
    EXPECT_EQ(f.Names->RowHeights(2), 40);
    EXPECT_EQ(f.Names->CellRect(2, 3), (TRect{166, 91, 230, 115}));
    f.Names->SetCells(1, 2, u"Helvetica");
    f.Names->SetCells(0, 2, u"2");
    EXPECT_EQ(f.Names->Cells(1, 2), u"Helvetica");
    EXPECT_EQ(f.Names->Cells(3, 5), u"");
    EXPECT_EQ(f.Names->Cells(9, 9), u"") << "outside the grid";
    // The text is painted in its cell.
    TQtBitmap grab;
    f.Form->GrabWindow(grab);
    TRect cell = f.Names->CellRect(1, 2);
    TPoint origin{f.Names->Left() + 1, f.Names->Top() + 1};
    int dark = 0;
    for (int y = cell.Top; y < cell.Bottom; ++y)
        for (int x = cell.Left; x < cell.Right; ++x) {
            TColor c = grab.Pixel(origin.X + x, origin.Y + y);
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200) ++dark;
        }
    EXPECT_GT(dark, 20);

    // Painting asks for the visible cells only, with their state.
    Key(Qt::Key_Home, Qt::ControlModifier);
    f.Painted.clear();
    f.Symbols->Repaint();
    EXPECT_TRUE(f.Painted.count({0, 0}));
    EXPECT_TRUE(f.Painted.count({11, 4}));
    EXPECT_FALSE(f.Painted.count({20, 0})) << "beyond the right edge";
    auto current = f.Painted.at({0, 0}).second;
    EXPECT_TRUE(current.Contains(TGridDrawStateItem::gdSelected));
    EXPECT_TRUE(current.Contains(TGridDrawStateItem::gdFocused));
    auto other = f.Painted.at({1, 1}).second;
    EXPECT_FALSE(other.Contains(TGridDrawStateItem::gdSelected));
    EXPECT_EQ(f.Painted.at({1, 1}).first, (TRect{25, 25, 49, 49}));
    // Fixed cells are painted as fixed.
    bool fixedSeen = false;
    f.Names->OnDrawCell = [&](TObject*, int32_t c, int32_t r, const TRect&, TGridDrawState s) {
        if (c == 0 || r == 0) {
            EXPECT_TRUE(s.Contains(TGridDrawStateItem::gdFixed));
            fixedSeen = true;
        }
    };
    f.Names->Repaint();
    EXPECT_TRUE(fixedSeen);
    // Leaving the grid takes gdFocused from the current cell.
    f.Names->SetFocus();
    Settle();
    f.Painted.clear();
    f.Symbols->Repaint();
    EXPECT_FALSE(f.Painted.at({0, 0}).second.Contains(TGridDrawStateItem::gdFocused));
    EXPECT_TRUE(f.Painted.at({0, 0}).second.Contains(TGridDrawStateItem::gdSelected));
}

}  // namespace
}  // namespace grids_test
