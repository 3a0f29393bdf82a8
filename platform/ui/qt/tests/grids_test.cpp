// Grids through real Qt input: a draw grid of 32 x 7 cells and a string
// grid with one fixed row and column; the current cell by the arrows, Home,
// End and clicks, never a fixed cell; the cell at a point and a cell's
// rectangle before and after scrolling; column widths and row heights; cell
// texts; cell painting asked for the visible cells with their state; the
// space of the grid lines only where lines are drawn; Tab by the columns'
// tab stops; rows and columns sized and columns moved by the mouse; the
// in-place editor opened by F2, typing and clicks, taking or dropping its
// text.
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

void Type(const std::string& text) {
    TDriver::Type(text);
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

TEST(Grids, LinesTakeSpaceOnlyWhereTheyAreDrawn) {
    TGridForm f;
    struct Case {
        TGridOptions options;
        int32_t colStep;
        int32_t rowStep;
    };
    const Case kCases[] = {
        {TGridOptions{TGridOption::goVertLine, TGridOption::goHorzLine,
                      TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine},
         25, 25},
        {TGridOptions{TGridOption::goHorzLine}, 24, 25},
        {TGridOptions{TGridOption::goFixedVertLine}, 25, 24},
        {TGridOptions{}, 24, 24},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.colStep * 100 + c.rowStep);
        f.Symbols->SetOptions(c.options);
        EXPECT_EQ(f.Symbols->CellRect(3, 2),
                  (TRect{3 * c.colStep, 2 * c.rowStep, 3 * c.colStep + 24, 2 * c.rowStep + 24}));
        EXPECT_EQ(f.Symbols->MouseCoord(3 * c.colStep, 2 * c.rowStep), (TGridCoord{3, 2}));
        EXPECT_EQ(f.Symbols->MouseCoord(3 * c.colStep - 1, 2 * c.rowStep - 1), (TGridCoord{2, 1}));
    }
    // Without lines, columns that fill the client exactly need no scrolling.
    f.Names->SetOptions(TGridOptions{});
    f.Names->SetFixedCols(0);
    f.Names->SetColCount(3);
    const int32_t width = f.Names->ClientWidth();
    f.Names->SetColWidths(0, width / 3);
    f.Names->SetColWidths(1, width / 3);
    f.Names->SetColWidths(2, width - 2 * (width / 3));
    EXPECT_EQ(f.Names->CellRect(2, 1).Right, width);
    EXPECT_EQ(f.Names->VisibleColCount(), 3);
    f.Names->SetLeftCol(1);
    EXPECT_EQ(f.Names->LeftCol(), 0) << "nothing to scroll";
}

TEST(Grids, TabFollowsTheColumnsTabStops) {
    TGridForm f;
    f.Names->SetOptions(f.Names->Options() + TGridOptions{TGridOption::goTabs});
    f.Names->SetColCount(5);
    f.Names->SetTabStops(2, false);
    EXPECT_FALSE(f.Names->TabStops(2));
    EXPECT_TRUE(f.Names->TabStops(4)) << "new columns stop";
    f.Names->SetFocus();
    Settle();
    struct Step {
        int modifiers;
        int32_t col;
        int32_t row;
    };
    const Step steps[] = {
        {0, 3, 1},
        {0, 4, 1},
        {0, 1, 2},
        {Qt::ShiftModifier, 4, 1},
        {Qt::ShiftModifier, 3, 1},
        {Qt::ShiftModifier, 1, 1},
    };
    for (const Step& s : steps) {
        Key(s.modifiers ? Qt::Key_Backtab : Qt::Key_Tab, s.modifiers);
        EXPECT_EQ(f.Names->Col(), s.col);
        EXPECT_EQ(f.Names->Row(), s.row);
    }
    EXPECT_EQ(TDriver::FocusControl(), f.Names) << "Tab stays in the grid";
}

TEST(Grids, TheMouseSizesRowsAndColumnsAndMovesColumns) {
    TGridForm f;
    f.Names->SetOptions(f.Names->Options() + TGridOptions{TGridOption::goColSizing,
                                                          TGridOption::goRowSizing,
                                                          TGridOption::goColMoving});
    f.Names->SetCells(1, 1, u"one");
    f.Names->SetCells(2, 1, u"two");
    using A = TDriver::TMouseAction;
    // Column 1's right line in the title row, dragged 30 pixels right.
    const TRect title = f.Names->CellRect(1, 0);
    TDriver::Mouse(*f.Names, A::maMove, TMouseButton::mbLeft, title.Right, 10);
    Settle();
    EXPECT_EQ(TDriver::CursorShape(*f.Names), Qt::SplitHCursor);
    TDriver::Mouse(*f.Names, A::maPress, TMouseButton::mbLeft, title.Right, 10);
    TDriver::Mouse(*f.Names, A::maMove, TMouseButton::mbLeft, title.Right + 30, 10);
    TDriver::Mouse(*f.Names, A::maRelease, TMouseButton::mbLeft, title.Right + 30, 10);
    Settle();
    EXPECT_EQ(f.Names->ColWidths(1), 94);
    EXPECT_EQ(f.Names->Col(), 1) << "sizing moves no current cell";
    // Row 2's bottom line in the fixed column, dragged 10 pixels down.
    const TRect side = f.Names->CellRect(0, 2);
    TDriver::Mouse(*f.Names, A::maPress, TMouseButton::mbLeft, 10, side.Bottom);
    TDriver::Mouse(*f.Names, A::maMove, TMouseButton::mbLeft, 10, side.Bottom + 10);
    TDriver::Mouse(*f.Names, A::maRelease, TMouseButton::mbLeft, 10, side.Bottom + 10);
    Settle();
    EXPECT_EQ(f.Names->RowHeights(2), 34);
    // Inside a data cell's edge nothing sizes.
    const TRect inner = f.Names->CellRect(1, 3);
    TDriver::Mouse(*f.Names, A::maPress, TMouseButton::mbLeft, inner.Right, inner.Top + 5);
    TDriver::Mouse(*f.Names, A::maRelease, TMouseButton::mbLeft, inner.Right + 20, inner.Top + 5);
    Settle();
    EXPECT_EQ(f.Names->ColWidths(1), 94);
    // Column 1's title dropped on column 3: its width and texts go along.
    const TRect from = f.Names->CellRect(1, 0), to = f.Names->CellRect(3, 0);
    TDriver::Mouse(*f.Names, A::maPress, TMouseButton::mbLeft, from.Left + 20, 10);
    TDriver::Mouse(*f.Names, A::maMove, TMouseButton::mbLeft, to.Left + 20, 10);
    TDriver::Mouse(*f.Names, A::maRelease, TMouseButton::mbLeft, to.Left + 20, 10);
    Settle();
    EXPECT_EQ(f.Names->ColWidths(3), 94);
    EXPECT_EQ(f.Names->ColWidths(1), 64);
    EXPECT_EQ(f.Names->Cells(3, 1), u"one");
    EXPECT_EQ(f.Names->Cells(1, 1), u"two");
    // Dropped on its own title it stays.
    TDriver::Click(*f.Names, f.Names->CellRect(2, 0).Left + 5, 10);
    Settle();
    EXPECT_EQ(f.Names->Cells(1, 1), u"two");
}

TEST(Grids, InplaceEditorTakesOrDropsItsText) {
    TGridForm f;
    f.Names->SetOptions(f.Names->Options() + TGridOptions{TGridOption::goEditing});
    f.Names->SetCells(1, 1, u"Arial");
    f.Names->SetFocus();
    Settle();
    EXPECT_EQ(f.Names->InplaceEditor(), nullptr);
    // F2 opens it over the current cell with the cell's text.
    Key(Qt::Key_F2);
    TInplaceEdit* editor = f.Names->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(f.Names->EditorShowing());
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(editor->BoundsRect(), f.Names->CellRect(1, 1));
    EXPECT_EQ(editor->Text(), u"Arial");
    EXPECT_EQ(TDriver::FocusControl(), editor);
    // Typing replaces the selected text; Return hands it to the cell.
    Type("Times");
    Key(Qt::Key_Return);
    EXPECT_EQ(f.Names->Cells(1, 1), u"Times");
    EXPECT_FALSE(f.Names->EditorShowing());
    EXPECT_EQ(TDriver::FocusControl(), f.Names);
    // A character typed on the grid opens the editor with it; Escape puts
    // the old text back.
    Type("C");
    ASSERT_TRUE(f.Names->EditorShowing());
    EXPECT_EQ(editor->Text(), u"C");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(f.Names->EditorShowing());
    EXPECT_EQ(f.Names->Cells(1, 1), u"Times");
    // Down from the editor moves to the next row, taking the text along and
    // the editor too.
    Key(Qt::Key_F2);
    Type("Courier");
    Key(Qt::Key_Down);
    EXPECT_EQ(f.Names->Cells(1, 1), u"Courier");
    EXPECT_EQ(f.Names->Row(), 2);
    EXPECT_TRUE(f.Names->EditorShowing());
    EXPECT_EQ(editor->BoundsRect(), f.Names->CellRect(1, 2));
    // A click on another cell moves the editor's text into its cell.
    Type("Mono");
    const TRect other = f.Names->CellRect(2, 3);
    TDriver::Click(*f.Names, other.Left + 5, other.Top + 5);
    Settle();
    EXPECT_EQ(f.Names->Cells(1, 2), u"Mono");
    EXPECT_EQ(f.Names->Col(), 2);
    // Without goEditing nothing opens.
    f.Names->SetOptions(f.Names->Options() - TGridOptions{TGridOption::goEditing});
    EXPECT_FALSE(f.Names->EditorShowing());
    Key(Qt::Key_F2);
    Type("x");
    EXPECT_FALSE(f.Names->EditorShowing());
    EXPECT_EQ(f.Names->Cells(2, 3), u"");
}

}  // namespace
}  // namespace grids_test
