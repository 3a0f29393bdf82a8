// The toolbar pack's string grid: cell colours, alignment, clicks, the
// active row and cell, stretched columns and batch updates.
#include "platform/ui/advgrid.h"

#include <algorithm>

namespace platform {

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

void TAdvStringGrid::SetGridLineColor(TColor Value) {
    FGridLineColor = Value;
    Invalidate();
}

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
        width = std::max(width, 1);
        SetColWidths(c, width);
        used += width + GridLineWidth();
    }
}

void TAdvStringGrid::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) Invalidate();
}

void TAdvStringGrid::Paint() {
    if (!Updating()) TStringGrid::Paint();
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
    if (OnGetCellColor) OnGetCellColor(this, aRow, aCol, state, canvas.Brush(), font);
    if (current) {
        // The active cell: a vertical gradient.
        const int32_t h = std::max(rect.Height(), 1);
        for (int32_t y = 0; y < h; ++y) {
            const auto mix = [&](int32_t shift) {
                const int32_t from = (FActiveCellColor >> shift) & 0xFF;
                const int32_t to = (FActiveCellColorTo >> shift) & 0xFF;
                return static_cast<TColor>((from + (to - from) * y / h) & 0xFF) << shift;
            };
            canvas.Brush().Color = mix(0) | mix(8) | mix(16);
            canvas.FillRect(TRect{rect.Left, rect.Top + y, rect.Right, rect.Top + y + 1});
        }
    } else {
        canvas.FillRect(rect);
    }
    // The lines after the cell in the grid line colour.
    canvas.Pen().Color = FGridLineColor;
    canvas.MoveTo(rect.Right, rect.Top);
    canvas.LineTo(rect.Right, rect.Bottom + 1);
    canvas.MoveTo(rect.Left, rect.Bottom);
    canvas.LineTo(rect.Right + 1, rect.Bottom);
    const std::u16string text = Cells(aCol, aRow);
    if (text.empty()) return;
    TAlignment align = TAlignment::taLeftJustify;
    if (OnGetAlignment) OnGetAlignment(this, aRow, aCol, align);
    canvas.Font().Assign(&font);
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.Brush().Style = TBrushStyle::bsClear;
    const int32_t width = canvas.TextWidth(text);
    const int32_t x = align == TAlignment::taRightJustify ? rect.Right - 2 - width
                      : align == TAlignment::taCenter     ? rect.Left + (rect.Width() - width) / 2
                                                          : rect.Left + 2;
    canvas.TextOut(x, rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2, text);
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

void TAdvStringGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const TGridCoord cell = MouseCoord(x, y);
    if (button != TMouseButton::mbLeft || cell.X < 0 || cell.Y < 0)
        return TStringGrid::MouseDown(button, shift, x, y);
    bool allow = true;
    if (OnCanClickCell) OnCanClickCell(this, cell.Y, cell.X, allow);
    if (!allow) return;
    TStringGrid::MouseDown(button, shift, x, y);
    if (OnClickCell) OnClickCell(this, cell.Y, cell.X);
}

}  // namespace platform
