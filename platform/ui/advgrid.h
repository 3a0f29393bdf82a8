// The toolbar pack's string grid, the part the date and time picker uses:
// cell colours and alignment asked per cell, cell clicks that may be
// refused, the active row's and the active cell's colours, a selected range
// with its colour and rectangle, column widths scaled to fill the grid's
// width, and batch updates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/grids.h"
#include "platform/ui/stdctrls.h"

namespace platform {

using TGetCellColorEvent = std::function<void(TObject* Sender, int32_t ARow, int32_t ACol,
                                              TGridDrawState AState, TBrush& ABrush, TFont& AFont)>;
using TGetAlignmentEvent =
    std::function<void(TObject* Sender, int32_t ARow, int32_t ACol, TAlignment& HAlign)>;
using TClickCellEvent = std::function<void(TObject* Sender, int32_t ARow, int32_t ACol)>;
using TCanClickCellEvent =
    std::function<void(TObject* Sender, int32_t ARow, int32_t ACol, bool& Allow)>;

// Cells by column and row, Left/Top the first, Right/Bottom the last.
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TGridRect&) const = default;
};

// A cell is painted with, in turn: the fixed colour (fixed cells), the
// active row's colour (the current row, with ActiveRowShow), else Color;
// then OnGetCellColor may change brush and font; over that a selected cell
// takes SelectionColor and the current cell the active cell's colours as a
// vertical gradient. The text is drawn with the alignment OnGetAlignment
// gives (default left). With SelectionRectangle a two-pixel frame in
// SelectionRectangleColor lies on the outer edge of the selection.
//
// A left press on a cell that OnCanClickCell allows moves the current cell
// there (when it is not fixed) and fires OnClickCell; one it refuses does
// nothing. The selection is the current cell; with goRangeSelect a drag
// begun by an allowed press stretches it from the current cell to the
// scrolling cell under the mouse (the current cell stays), and any move of
// the current cell shrinks it back. Owned as a component; not thread-safe.
class TAdvStringGrid : public TStringGrid {
  public:
    explicit TAdvStringGrid(TComponent* owner) : TStringGrid(owner) {}
    std::string ClassName() const override { return "TAdvStringGrid"; }

    bool ActiveRowShow() const { return FActiveRowShow; }
    void SetActiveRowShow(bool Value);
    TColor ActiveRowColor() const { return FActiveRowColor; }
    void SetActiveRowColor(TColor Value);
    TColor ActiveCellColor() const { return FActiveCellColor; }
    TColor ActiveCellColorTo() const { return FActiveCellColorTo; }
    void SetActiveCellColors(TColor From, TColor To);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value);
    bool SelectionRectangle() const { return FSelectionRectangle; }
    void SetSelectionRectangle(bool Value);
    TColor SelectionRectangleColor() const { return FSelectionRectangleColor; }
    void SetSelectionRectangleColor(TColor Value);
    // The selected cells (at least the current cell).
    TGridRect Selection() const;
    // The colour of the lines after each scrolling cell.
    TColor GridLineColor() const { return FGridLineColor; }
    void SetGridLineColor(TColor Value);

    // Scales the column widths in proportion so that they fill the client
    // width (the last column takes what rounding leaves).
    void StretchColumns();
    // Between BeginUpdate and the last EndUpdate nothing repaints; the
    // last EndUpdate repaints the whole grid.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    TGetCellColorEvent OnGetCellColor;
    TGetAlignmentEvent OnGetAlignment;
    TClickCellEvent OnClickCell;
    TCanClickCellEvent OnCanClickCell;

  protected:
    void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) override;
    // A move of the current cell drops a stretched selection.
    bool SelectCell(int32_t aCol, int32_t aRow) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void Paint() override;

  private:
    bool FActiveRowShow = false;
    TColor FActiveRowColor = clYellow;
    TColor FActiveCellColor = clHighlight;
    TColor FActiveCellColorTo = clHighlight;
    TColor FGridLineColor = clSilver;
    TColor FSelectionColor = clHighlight;
    bool FSelectionRectangle = false;
    TColor FSelectionRectangleColor = clBlack;
    // The range a drag stretched: from the current cell it began on to the
    // cell under the mouse; it holds while the current cell is still there.
    TGridCoord FRangeFrom{-1, -1};
    TGridCoord FRangeTo{-1, -1};
    bool FRangeDragging = false;
    int32_t FUpdateCount = 0;
};

}  // namespace platform
