// The toolbar pack's string grid, the part the date and time picker uses:
// cell colours and alignment asked per cell, cell clicks that may be
// refused, the active row's and the active cell's colours, column widths
// scaled to fill the grid's width, and batch updates.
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

// A cell is painted with, in turn: the fixed colour (fixed cells), the
// active cell's colours as a vertical gradient (the current cell), the
// active row's colour (the current row, with ActiveRowShow), else Color;
// then OnGetCellColor may change brush and font; the text is drawn with
// the alignment OnGetAlignment gives (default left). A left press on a
// cell that OnCanClickCell allows moves the current cell there (when it is
// not fixed) and fires OnClickCell; one it refuses does nothing. Owned as a
// component; not thread-safe.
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
    // The colour of the grid lines drawn after each cell.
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
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void Paint() override;

  private:
    bool FActiveRowShow = false;
    TColor FActiveRowColor = clYellow;
    TColor FActiveCellColor = clHighlight;
    TColor FActiveCellColorTo = clHighlight;
    TColor FGridLineColor = clSilver;
    int32_t FUpdateCount = 0;
};

}  // namespace platform
