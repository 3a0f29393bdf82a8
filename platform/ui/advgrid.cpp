// The toolbar pack's string grid: cell colours, alignment, clicks, the
// active row and cell, the selected range, stretched columns and batch
// updates.
#include "platform/ui/advgrid.h"

#include <algorithm>

namespace platform {

// Paints a string grid cell by cell and tracks the range of cells selected with the mouse. The
// setters store a value and invalidate, so their effect shows at the next Paint, which does
// nothing while an update batch is open. Paint lets the base grid draw the cells, then lays the
// grid lines and the selection frame over them. MouseDown anchors a range at the current cell,
// MouseMove stretches it and SelectCell drops it. Painting reads that range through Selection,
// which works it out afresh from the range fields and the current cell.
void TAdvStringGrid::SetActiveRowShow(bool Value) {
    FActiveRowShow = Value;
    Invalidate();
}

void TAdvStringGrid::SetActiveRowColor(TColor Value) {
    FActiveRowColor = Value;
    Invalidate();
}

void TAdvStringGrid::SetActiveCellColors(TColor From, TColor To) {
    FActiveCellColor = From;
    FActiveCellColorTo = To;
    Invalidate();
}

void TAdvStringGrid::SetSelectionColor(TColor Value) {
    FSelectionColor = Value;
    Invalidate();
}

void TAdvStringGrid::SetSelectionRectangle(bool Value) {
    FSelectionRectangle = Value;
    Invalidate();
}

void TAdvStringGrid::SetSelectionRectangleColor(TColor Value) {
    FSelectionRectangleColor = Value;
    Invalidate();
}

// A stored range counts only while its anchor is still the current cell; otherwise the answer is
// that one cell. A drag may run up or left, so the corners are sorted: current cell (3,4) and
// range end (1,6) give columns 1 to 3 and rows 4 to 6.
TGridRect TAdvStringGrid::Selection() const {
    const TGridCoord current{Col(), Row()};
    if (!(FRangeFrom == current) || FRangeTo.X < 0)
        return TGridRect{current.X, current.Y, current.X, current.Y};
    return TGridRect{std::min(current.X, FRangeTo.X), std::min(current.Y, FRangeTo.Y),
                     std::max(current.X, FRangeTo.X), std::max(current.Y, FRangeTo.Y)};
}

void TAdvStringGrid::SetGridLineColor(TColor Value) {
    FGridLineColor = Value;
    Invalidate();
}

// Each share includes the column's line. With one-pixel lines, widths 50, 50 and 100 total 203; in
// a client width of 300 the first two get 51 * 300 / 203 - 1 = 74 and the last gets 300 - 150 - 1
// = 149.
void TAdvStringGrid::StretchColumns() {
    int32_t total = 0;
    for (int32_t c = 0; c < ColCount(); ++c) total += ColWidths(c) + GridLineWidth();
    const int32_t room = ClientWidth();
    if (total <= 0 || room <= 0 || ColCount() == 0) return;
    int32_t used = 0;
    for (int32_t c = 0; c < ColCount(); ++c) {
        const int32_t span = ColWidths(c) + GridLineWidth();
        int32_t width =
            c + 1 == ColCount()
                ? room - used - GridLineWidth()
                : static_cast<int32_t>(static_cast<int64_t>(span) * room / total) - GridLineWidth();
        // At least one pixel stays, also when the earlier columns leave the last one no room.
        width = std::max(width, 1);
        SetColWidths(c, width);
        used += width + GridLineWidth();
    }
}

void TAdvStringGrid::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot go below zero.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) Invalidate();
}

void TAdvStringGrid::Paint() {
    if (Updating()) return;
    TStringGrid::Paint();
    // The lines after the scrolling cells in the grid line colour (a cell
    // paints clipped to itself, so they are drawn over the base's here).
    TCanvas& lines = Canvas();
    lines.Brush().Style = TBrushStyle::bsSolid;
    lines.Brush().Color = FGridLineColor;
    const int32_t cl = Options().Contains(TGridOption::goVertLine) ? ColLineWidth() : 0;
    const int32_t rl = Options().Contains(TGridOption::goHorzLine) ? RowLineWidth() : 0;
    // One row and one column past the visible counts are tried too, within the grid's size; cells
    // with an empty rectangle are skipped below.
    const int32_t lastRow = std::min(RowCount(), TopRow() + VisibleRowCount() + 1);
    const int32_t lastCol = std::min(ColCount(), LeftCol() + VisibleColCount() + 1);
    for (int32_t r = TopRow(); r < lastRow; ++r)
        for (int32_t c = LeftCol(); c < lastCol; ++c) {
            const TRect cell = CellRect(c, r);
            if (cell.IsEmpty()) continue;
            // Both strips include the corner where the lines cross. For a cell 0,0,50,20 with
            // one-pixel lines they are 50,0,51,21 and 0,20,51,21.
            if (cl > 0)
                lines.FillRect(TRect{cell.Right, cell.Top, cell.Right + cl, cell.Bottom + rl});
            if (rl > 0)
                lines.FillRect(TRect{cell.Left, cell.Bottom, cell.Right + cl, cell.Bottom + rl});
        }
    if (!FSelectionRectangle) return;
    // A two-pixel frame on the selection's outer edge (only where shown).
    const TGridRect sel = Selection();
    const TRect first = CellRect(sel.Left, sel.Top);
    const TRect last = CellRect(sel.Right, sel.Bottom);
    // Both corner cells need a rectangle; without one of them no frame is drawn.
    if (first.IsEmpty() || last.IsEmpty()) return;
    const TRect frame{first.Left, first.Top, last.Right, last.Bottom};
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = FSelectionRectangleColor;
    canvas.FillRect(TRect{frame.Left, frame.Top, frame.Right, frame.Top + 2});
    canvas.FillRect(TRect{frame.Left, frame.Bottom - 2, frame.Right, frame.Bottom});
    canvas.FillRect(TRect{frame.Left, frame.Top, frame.Left + 2, frame.Bottom});
    canvas.FillRect(TRect{frame.Right - 2, frame.Top, frame.Right, frame.Bottom});
}

void TAdvStringGrid::DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    const bool fixed = state.Contains(TGridDrawStateItem::gdFixed);
    const bool current = !fixed && aCol == Col() && aRow == Row();
    canvas.Brush().Color = fixed                                         ? FixedColor()
                           : FActiveRowShow && aRow == Row() && !current ? FActiveRowColor
                                                                         : Color();
    TFont font;
    font.Assign(&Font());
    // The handler gets a local copy of the font, so its changes hold for this cell and leave the
    // grid's own font alone.
    if (OnGetCellColor) OnGetCellColor(this, aRow, aCol, state, canvas.Brush(), font);
    const TGridRect sel = Selection();
    if (!fixed && aCol >= sel.Left && aCol <= sel.Right && aRow >= sel.Top && aRow <= sel.Bottom)
        canvas.Brush().Color = FSelectionColor;
    if (current) {
        // The active cell: a vertical gradient. System colours (the default
        // highlight) are mixed by the colour they stand for, not their index.
        const int32_t h = std::max(rect.Height(), 1);
        const TColor fromColor = ColorToRGB(FActiveCellColor);
        const TColor toColor = ColorToRGB(FActiveCellColorTo);
        for (int32_t y = 0; y < h; ++y) {
            const auto mix = [&](int32_t shift) {
                const int32_t from = (fromColor >> shift) & 0xFF;
                const int32_t to = (toColor >> shift) & 0xFF;
                // Each colour channel is interpolated by pixel row. From 0 to 200 over 20 rows,
                // row 10 gets 100 and row 19 gets 190, so the end colour itself is approached but
                // not reached.
                return static_cast<TColor>((from + (to - from) * y / h) & 0xFF) << shift;
            };
            canvas.Brush().Color = mix(0) | mix(8) | mix(16);
            canvas.FillRect(TRect{rect.Left, rect.Top + y, rect.Right, rect.Top + y + 1});
        }
    } else {
        canvas.FillRect(rect);
    }
    const std::u16string text = Cells(aCol, aRow);
    // An empty cell ends here, with its background filled and OnGetAlignment not asked.
    if (text.empty()) return;
    TAlignment align = TAlignment::taLeftJustify;
    if (OnGetAlignment) OnGetAlignment(this, aRow, aCol, align);
    canvas.Font().Assign(&font);
    canvas.SetBkMode(TBkMode::bkTransparent);
    // A clear brush keeps the text from covering the gradient or fill; the solid style is put back
    // after the text.
    canvas.Brush().Style = TBrushStyle::bsClear;
    const int32_t width = canvas.TextWidth(text);
    // In a cell from 0 to 100, text 30 wide starts at 68 when right-aligned, 35 when centred and 2
    // otherwise.
    const int32_t x = align == TAlignment::taRightJustify ? rect.Right - 2 - width
                      : align == TAlignment::taCenter     ? rect.Left + (rect.Width() - width) / 2
                                                          : rect.Left + 2;
    canvas.TextOut(x, rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2, text);
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

bool TAdvStringGrid::SelectCell(int32_t aCol, int32_t aRow) {
    // A move the base refuses leaves the range as it was.
    if (!TStringGrid::SelectCell(aCol, aRow)) return false;
    // This must be compared before the reset below; a range of one cell needs no repaint of the
    // whole grid.
    if (!(FRangeTo == FRangeFrom)) Invalidate();
    FRangeFrom = FRangeTo = TGridCoord{-1, -1};
    FRangeDragging = false;
    return true;
}

void TAdvStringGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const TGridCoord cell = MouseCoord(x, y);
    if (button != TMouseButton::mbLeft || cell.X < 0 || cell.Y < 0)
        return TStringGrid::MouseDown(button, shift, x, y);
    bool allow = true;
    if (OnCanClickCell) OnCanClickCell(this, cell.Y, cell.X, allow);
    if (!allow) return;
    // The base goes first because it may move the current cell, and SelectCell clears the range;
    // the anchor is taken from the result.
    TStringGrid::MouseDown(button, shift, x, y);
    // A drag from here stretches the selection from the current cell.
    FRangeFrom = TGridCoord{Col(), Row()};
    FRangeTo = FRangeFrom;
    // The pressed cell must have become the current one, so a press on a fixed cell starts no
    // drag, nor does one that sizes a line or moves a column.
    FRangeDragging = Options().Contains(TGridOption::goRangeSelect) && !LineSizing() &&
                     !ColumnMoving() && cell == FRangeFrom;
    Invalidate();
    if (OnClickCell) OnClickCell(this, cell.Y, cell.X);
}

void TAdvStringGrid::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TStringGrid::MouseMove(shift, x, y);
    if (!FRangeDragging) return;
    // The drag also ends if the button is found released or the current cell has left the anchor.
    // The range end is not touched here.
    if (!shift.Contains(TShiftStateItem::ssLeft) || !(FRangeFrom == TGridCoord{Col(), Row()})) {
        FRangeDragging = false;
        return;
    }
    // The scrolling cell nearest the mouse.
    TGridCoord to = MouseCoord(std::clamp(x, 0, std::max(ClientWidth() - 1, 0)),
                               std::clamp(y, 0, std::max(ClientHeight() - 1, 0)));
    if (to.X < 0 || to.Y < 0) return;
    // Over fixed cells the range stops at the first scrolling cell: with one fixed column, column
    // 0 becomes 1.
    to.X = std::max(to.X, FixedCols());
    to.Y = std::max(to.Y, FixedRows());
    // Repaints only when the mouse reaches another cell, not at each pixel of movement.
    if (to == FRangeTo) return;
    FRangeTo = to;
    Invalidate();
}

void TAdvStringGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // Only the dragging stops; the range fields stay, so the selection outlasts the release.
    if (button == TMouseButton::mbLeft) FRangeDragging = false;
    TStringGrid::MouseUp(button, shift, x, y);
}

}  // namespace platform
