// Table borders as a person drags them: real mouse events sent to the
// editor in its form find the borders by their cursors, drag column
// borders (never narrower than 180 twips), a table's left and right edges
// and a row's bottom border, each undone in one step, with widths kept as
// percentages by the option for it; a click in a cell's selection zone
// selects the cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace borderdrag_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using testing::TEditorForm;
using TAction = TUiDriver::TMouseAction;
namespace A = AttrCode;

constexpr int32_t kCtrlModifier = 0x04000000;
// Qt's cursor shapes.
constexpr int32_t kUpArrowShape = 1;
constexpr int32_t kSizeHorShape = 6;
constexpr int32_t kSplitVShape = 11;
constexpr int32_t kSplitHShape = 12;

// A 3 x 2 table of cells 2000 twips wide between two paragraphs, every
// table border draggable, undo on.
struct TTableForm {
    TTableForm() {
        const uint32_t word = f.Look();
        f.Add(u"Before the table", word);
        f.Show();
        TLXOCustomRtfEdit& e = *f.Editor;
        for (TLXOEditOption o :
             {TLXOEditOption::lxoTableResizing, TLXOEditOption::lxoTableColumnResizing,
              TLXOEditOption::lxoTableRowResizing, TLXOEditOption::lxoActivateUndo})
            f.Engine().EditOptions.Include(o);
        e.SetSelPosLen(16, 0, false);
        TParagraph* first = e.InsertTable(3, 2, true);
        table = first->ParType() == kParTypeTable ? first : first->Table();
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                TParagraph* cell = table->RowAt(r)->CellAt(c);
                cell->SetText(u"cell " + std::u16string(1, static_cast<char16_t>(u'a' + r * 3 + c)),
                              word);
                cell->SetAttr(A::ColWidth, 2000);
                cell->DeleteAttr(A::ColWidthPercent);
            }
        e.ReformatAll(true, true);
        e.SetFocus();
        TEditorForm::Settle();
        // Nothing recorded so far is undone by the tests.
        f.Document()->ClearUndo();
    }
    TParagraph* Cell(int32_t r, int32_t c) { return table->RowAt(r)->CellAt(c); }
    int32_t Width(int32_t r, int32_t c) { return Cell(r, c)->GetAttr(A::ColWidth, 0); }
    platform::TPoint At(int32_t r, int32_t c, int32_t pos) {
        return testing::PointAt(f, Cell(r, c), pos);
    }
    void Mouse(TAction action, platform::TPoint p, int32_t modifiers = 0) {
        TUiDriver::Mouse(*f.Editor, action, TMouseButton::mbLeft, p.X, p.Y, modifiers);
        TEditorForm::Settle();
    }
    // Hovers along a line from From in steps of (Dx, Dy) until the editor
    // finds a border of Mode under the mouse; {-1, -1} when none is found.
    platform::TPoint Find(platform::TPoint from, int32_t dx, int32_t dy, uint16_t mode,
                          int32_t modifiers = 0) {
        for (int32_t i = 0; i < 400; ++i) {
            const platform::TPoint p{from.X + i * dx, from.Y + i * dy};
            Mouse(TAction::maMove, p, modifiers);
            if (f.Editor->ResizeMode() == mode) return p;
        }
        return {-1, -1};
    }
    // The cell selection zone near the lower left corner of cell (R, C).
    platform::TPoint FindZone(int32_t r, int32_t c, int32_t modifiers = 0) {
        const platform::TPoint start = At(r, c, 0);
        for (int32_t dy = 0; dy < 60; ++dy)
            for (int32_t dx = -10; dx <= 2; ++dx) {
                const platform::TPoint p{start.X + dx, start.Y + dy};
                Mouse(TAction::maMove, p, modifiers);
                if (f.Editor->ResizeMode() == 16) return p;
            }
        return {-1, -1};
    }
    void Drag(platform::TPoint from, platform::TPoint to, int32_t modifiers = 0) {
        Mouse(TAction::maPress, from, modifiers);
        Mouse(TAction::maMove, {(from.X + to.X) / 2, (from.Y + to.Y) / 2}, modifiers);
        Mouse(TAction::maMove, to, modifiers);
        Mouse(TAction::maRelease, to, modifiers);
    }
    TEditorForm f{800, 600};
    TParagraph* table = nullptr;
};

TEST(EditorBorderDrag, TheBordersShowTheirCursorsUnderTheMouse) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    struct TCase {
        const char* name;
        platform::TPoint from;
        int32_t dx, dy;
        uint16_t mode;
        int32_t shape;
    };
    const platform::TPoint a = t.At(0, 0, 2);
    const TCase cases[] = {
        {"column border", a, 1, 0, 2, kSplitHShape},
        {"table's right edge", t.At(0, 2, 2), 1, 0, 0x802, kSizeHorShape},
        {"row border", a, 0, 1, 8, kSplitVShape},
    };
    for (const TCase& c : cases) {
        const platform::TPoint p = t.Find(c.from, c.dx, c.dy, c.mode);
        ASSERT_GE(p.X, 0) << c.name;
        EXPECT_EQ(TUiDriver::CursorShape(e), c.shape) << c.name;
    }
    // Back on the text the cursor is the editor's again.
    t.Mouse(TAction::maMove, a);
    EXPECT_EQ(e.ResizeMode(), 0);
    EXPECT_NE(TUiDriver::CursorShape(e), kSplitVShape);
    // Rows dragged only with Ctrl: the row border answers only with it.
    t.f.Engine().EditOptionsEx.Include(lxoTableRowResizingWithCTRL);
    EXPECT_LT(t.Find(a, 0, 1, 8).X, 0);
    const platform::TPoint row = t.Find(a, 0, 1, 8, kCtrlModifier);
    ASSERT_GE(row.X, 0);
    EXPECT_EQ(TUiDriver::CursorShape(e), kSplitVShape);
}

TEST(EditorBorderDrag, AColumnBorderStopsWhereACellWouldBeNarrowerThan180Twips) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    const platform::TPoint border = t.Find(t.At(0, 0, 2), 1, 0, 2);
    ASSERT_GE(border.X, 0);
    t.Mouse(TAction::maPress, border);
    EXPECT_TRUE(e.BorderDragging());
    // The range: 2000 - 180 twips either way, in pixels at the zoom.
    const int32_t reach = (2000 - 180) * 96 / 1440;
    EXPECT_NEAR(e.ResizeMinX(), border.X - reach, 1);
    EXPECT_NEAR(e.ResizeMaxX(), border.X + reach, 1);
    // Far to the left: the drag line stops at the bound.
    t.Mouse(TAction::maMove, {border.X - 150, border.Y});
    t.Mouse(TAction::maMove, {border.X - 300, border.Y});
    EXPECT_EQ(t.f.Engine().DragLineKind(), 3);
    EXPECT_EQ(t.f.Engine().DragLinePos(), e.ResizeMinX());
    // The drag line as the window shows it.
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> grab = t.f.Grab();
    testing::SavePng(*grab, "/tmp/w110b_border_drag.png");
    t.Mouse(TAction::maRelease, {border.X - 300, border.Y});
    EXPECT_FALSE(e.BorderDragging());
    EXPECT_EQ(t.f.Engine().DragLineKind(), 0);
    // The left cell is 180 twips wide (within a pixel), the right one took
    // the rest; the whole column changed, the third column did not.
    for (int32_t r = 0; r < 2; ++r) {
        EXPECT_GE(t.Width(r, 0), 180 - 15) << r;
        EXPECT_LE(t.Width(r, 0), 180 + 15) << r;
        EXPECT_NEAR(t.Width(r, 0) + t.Width(r, 1), 4000, 60) << r;
        EXPECT_EQ(t.Width(r, 2), 2000) << r;
    }
    // One undo step puts both rows back.
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    for (int32_t r = 0; r < 2; ++r) {
        EXPECT_EQ(t.Width(r, 0), 2000) << r;
        EXPECT_EQ(t.Width(r, 1), 2000) << r;
    }
}

TEST(EditorBorderDrag, WithCtrlOrTheOneCellOptionOnlyTheCellChanges) {
    struct TCase {
        bool oneCellOption;
        int32_t modifiers;
        bool wholeColumn;
    };
    const TCase cases[] = {
        {false, 0, true},
        {false, kCtrlModifier, false},
        {true, 0, false},
        {true, kCtrlModifier, true},
    };
    for (const TCase& c : cases) {
        TTableForm t;
        if (c.oneCellOption) t.f.Engine().EditOptions.Include(lxoTableOneCellResizing);
        const platform::TPoint border = t.Find(t.At(0, 0, 2), 1, 0, 2);
        ASSERT_GE(border.X, 0);
        t.Drag(border, {border.X + 30, border.Y}, c.modifiers);
        // 30 pixels are 450 twips.
        EXPECT_NEAR(t.Width(0, 0), 2450, 30) << c.oneCellOption << c.modifiers;
        EXPECT_NEAR(t.Width(0, 1), 1550, 30) << c.oneCellOption << c.modifiers;
        EXPECT_EQ(t.Width(1, 0) != 2000, c.wholeColumn) << c.oneCellOption << c.modifiers;
    }
}

TEST(EditorBorderDrag, TheTablesRightEdgeSetsItsWidth) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    const platform::TPoint edge = t.Find(t.At(0, 2, 2), 1, 0, 0x802);
    ASSERT_GE(edge.X, 0);
    const int32_t before = 6000;
    t.Drag(edge, {edge.X + 40, edge.Y});
    // 40 pixels are 600 twips, shared by the last cells.
    EXPECT_NEAR(t.table->GetAttr(A::BoxWidth, 0), before + 600, 30);
    EXPECT_NEAR(t.Width(0, 0) + t.Width(0, 1) + t.Width(0, 2), before + 600, 60);
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    EXPECT_EQ(t.table->GetAttr(A::BoxWidth, 0), 0);
    EXPECT_EQ(t.Width(0, 2), 2000);
}

TEST(EditorBorderDrag, ARowBorderSetsTheRowsHeightAndBelowElevenTwipsRemovesIt) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TParagraph* row = t.table->RowAt(0);
    const platform::TPoint border = t.Find(t.At(0, 0, 2), 0, 1, 8);
    ASSERT_GE(border.X, 0);
    // 60 pixels below the border: the row at least that high.
    const platform::TPoint top = t.At(0, 0, 0);
    t.Drag(border, {border.X, border.Y + 60});
    int32_t minHeight = 0;
    ASSERT_TRUE(row->FindAttr(A::BoxMinHeight, minHeight));
    EXPECT_GT(minHeight, (border.Y + 60 - top.Y) * 15 - 200);
    EXPECT_FALSE(row->FindAttr(A::BoxMaxHeight, minHeight));
    // With Ctrl the height is exact: the maximum too.
    TEditorForm::Settle();
    const platform::TPoint lower = t.Find(t.At(0, 0, 2), 0, 1, 8);
    ASSERT_GE(lower.X, 0);
    EXPECT_GT(lower.Y, border.Y + 40);
    t.Drag(lower, {lower.X, lower.Y - 20}, kCtrlModifier);
    int32_t maxHeight = 0;
    ASSERT_TRUE(row->FindAttr(A::BoxMaxHeight, maxHeight));
    EXPECT_EQ(row->GetAttr(A::BoxMinHeight, 0), maxHeight);
    EXPECT_LT(maxHeight, minHeight);
    // Dragged above the row's top: the fixed height goes.
    const platform::TPoint again = t.Find(t.At(0, 0, 2), 0, 1, 8);
    ASSERT_GE(again.X, 0);
    t.Drag(again, {again.X, t.At(0, 0, 0).Y - 30});
    EXPECT_FALSE(row->FindAttr(A::BoxMinHeight, minHeight));
    EXPECT_FALSE(row->FindAttr(A::BoxMaxHeight, maxHeight));
    // Each drag is one undo step.
    ASSERT_TRUE(e.Undo());
    TEditorForm::Settle();
    EXPECT_TRUE(row->FindAttr(A::BoxMaxHeight, maxHeight));
}

TEST(EditorBorderDrag, AReadOnlyEditorShowsTheBordersButKeepsTheTable) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    e.SetReadonly(true);
    const platform::TPoint border = t.Find(t.At(0, 0, 2), 1, 0, 2);
    ASSERT_GE(border.X, 0);
    t.Drag(border, {border.X + 30, border.Y});
    EXPECT_FALSE(e.BorderDragging());
    EXPECT_EQ(t.Width(0, 0), 2000);
    EXPECT_EQ(t.Width(0, 1), 2000);
}

TEST(EditorBorderDrag, AClickInACellsSelectionZoneSelectsTheCellAndCtrlAddsOne) {
    TTableForm t;
    TLXOCustomRtfEdit& e = *t.f.Editor;
    TLXORTFDataCursor* cursor = t.f.Engine().GetCursor();
    // The zone lies at the cell's lower left corner.
    const platform::TPoint zone = t.FindZone(0, 1);
    ASSERT_GE(zone.X, 0);
    EXPECT_EQ(TUiDriver::CursorShape(e), kUpArrowShape);
    t.Mouse(TAction::maPress, zone);
    t.Mouse(TAction::maRelease, zone);
    TEditorForm::Settle();
    EXPECT_EQ(cursor->CellSelCount, 1);
    EXPECT_TRUE(t.Cell(0, 1)->State().Has(kParCellSelected));
    // Ctrl keeps the cells selected before with the field option for it.
    e.FieldOptions = 0x80;
    const platform::TPoint other = t.FindZone(1, 2, kCtrlModifier);
    ASSERT_GE(other.X, 0);
    t.Mouse(TAction::maPress, other, kCtrlModifier);
    t.Mouse(TAction::maRelease, other, kCtrlModifier);
    TEditorForm::Settle();
    // The second cell joined the first: the selection ends in it.
    EXPECT_EQ(cursor->CellSelCount, 2);
    EXPECT_TRUE(t.Cell(0, 1)->State().Has(kParCellSelected));
    ASSERT_NE(cursor->EndPar, nullptr);
    EXPECT_TRUE(cursor->EndPar == t.Cell(1, 2) || cursor->EndPar->Cell() == t.Cell(1, 2));
    // Without the zone option nothing is offered there.
    t.f.Engine().EditOptionsEx.Include(TLXOEditOptionEx::lxoIgnoreSingleCellSelection);
    EXPECT_LT(t.FindZone(0, 0).X, 0);
}

TEST(EditorBorderDrag, TheTablesLeftEdgeMovesItAndCtrlFitsItsCellsByTheOptions) {
    struct TCase {
        const char* name;
        bool percentOption;
        int32_t modifiers;
        bool percentages;
    };
    const TCase cases[] = {
        {"plain", false, 0, false},
        {"percent option without Ctrl", true, 0, false},
        {"percent option with Ctrl", true, kCtrlModifier, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTableForm t;
        TLXOCustomRtfEdit& e = *t.f.Editor;
        if (c.percentOption) t.f.Engine().EditOptionsEx.Include(lxoAlwaysColWidthPC);
        const platform::TPoint edge = t.Find(t.At(0, 0, 0), -1, 0, 0x801);
        ASSERT_GE(edge.X, 0);
        EXPECT_EQ(TUiDriver::CursorShape(e), kSizeHorShape);
        t.Mouse(TAction::maPress, edge, c.modifiers);
        // The table's edges are not bounded.
        EXPECT_EQ(e.ResizeMinX(), 0);
        t.Mouse(TAction::maMove, {edge.X + 15, edge.Y}, c.modifiers);
        t.Mouse(TAction::maMove, {edge.X + 30, edge.Y}, c.modifiers);
        EXPECT_EQ(t.f.Engine().DragLinePos(), edge.X + 30);
        t.Mouse(TAction::maRelease, {edge.X + 30, edge.Y}, c.modifiers);
        // 30 pixels are 450 twips.
        EXPECT_NEAR(t.table->GetAttr(A::BoxMarginLeft, 0), 450, 30);
        for (int32_t r = 0; r < 2; ++r) {
            int32_t sum = 0;
            for (int32_t col = 0; col < 3; ++col) {
                int32_t v = 0;
                EXPECT_EQ(t.Cell(r, col)->FindAttr(A::ColWidth, v), !c.percentages);
                if (!c.percentages) {
                    EXPECT_EQ(v, 2000);
                }
                sum += t.Cell(r, col)->GetAttr(A::ColWidthPercent, 0);
            }
            EXPECT_NEAR(sum, c.percentages ? 10000 : 0, 2) << r;
        }
        // The table is painted where it was dropped.
        TEditorForm::Settle();
        const platform::TPoint moved = t.Find(t.At(0, 0, 0), -1, 0, 0x801);
        EXPECT_NEAR(moved.X, edge.X + 30, 3);
        ASSERT_TRUE(e.Undo());
        TEditorForm::Settle();
        EXPECT_EQ(t.table->GetAttr(A::BoxMarginLeft, 0), 0);
        EXPECT_EQ(t.Width(1, 2), 2000);
    }
}

TEST(EditorBorderDrag, WithThePercentOptionDraggedWidthsAreStoredAsPercentages) {
    struct TCase {
        const char* name;
        int32_t column;
        uint16_t mode;
        int32_t boxWidth;     // the table's width after the drop, 0 none
        int32_t percents[3];  // hundredths of a percent
    };
    // 30 pixels are 450 twips: a border between 2000-twip cells makes
    // 2450 and 1550 of 6000; the right edge makes the table 6450 twips
    // wide, its cells keeping their share.
    const TCase cases[] = {
        {"column border", 0, 2, 0, {4083, 2583, 3333}},
        {"table's right edge", 2, 0x802, 6450, {3333, 3333, 3333}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTableForm t;
        TLXOCustomRtfEdit& e = *t.f.Editor;
        t.f.Engine().EditOptionsEx.Include(lxoAlwaysColWidthPC);
        const platform::TPoint border = t.Find(t.At(0, c.column, 2), 1, 0, c.mode);
        ASSERT_GE(border.X, 0);
        t.Drag(border, {border.X + 30, border.Y});
        EXPECT_NEAR(t.table->GetAttr(A::BoxWidth, 0), c.boxWidth, 30);
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t col = 0; col < 3; ++col) {
                SCOPED_TRACE(r * 3 + col);
                int32_t v = 0;
                EXPECT_FALSE(t.Cell(r, col)->FindAttr(A::ColWidth, v));
                EXPECT_NEAR(t.Cell(r, col)->GetAttr(A::ColWidthPercent, 0), c.percents[col], 60);
            }
        ASSERT_TRUE(e.Undo());
        TEditorForm::Settle();
        for (int32_t col = 0; col < 3; ++col) {
            EXPECT_EQ(t.Width(0, col), 2000);
            EXPECT_EQ(t.Cell(0, col)->GetAttr(A::ColWidthPercent, 0), 0);
        }
    }
}

}  // namespace
}  // namespace borderdrag_test
}  // namespace richtext
