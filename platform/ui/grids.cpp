// Grids: geometry, the current cell, scrolling and painting by cell.
#include "platform/ui/grids.h"

#include <algorithm>

#include "platform/ui/drawing.h"

namespace platform {

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    FColWidths.assign(FColCount, FDefaultColWidth);
    FRowHeights.assign(FRowCount, FDefaultRowHeight);
    SetTabStop(true);
    SetColor(clWindow);
    SetBorderStyle(TBorderStyle::bsSingle);
    SetScrollBars(TScrollStyle::ssBoth);
    SetBounds(0, 0, 320, 120);
    FOptions.Include(TGridOption::goFixedVertLine);
    FOptions.Include(TGridOption::goFixedHorzLine);
    FOptions.Include(TGridOption::goVertLine);
    FOptions.Include(TGridOption::goHorzLine);
}

void TCustomGrid::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_GETDLGCODE:
            TCustomControl::WndProc(message);
            message.Result |= DLGC_WANTARROWS;
            return;
        case WM_ERASEBKGND:
            message.Result = 1;
            return;
        case WM_HSCROLL:
        case WM_VSCROLL:
            Scroll(message.Msg == WM_HSCROLL ? TScrollBarKind::sbHorizontal
                                             : TScrollBarKind::sbVertical,
                   static_cast<uint16_t>(message.WParam & 0xFFFF),
                   static_cast<int32_t>(message.WParam >> 16));
            return;
        default:
            TCustomControl::WndProc(message);
    }
}

void TCustomGrid::SetColCount(int32_t value) {
    value = std::max(value, 1);
    FColWidths.resize(value, FDefaultColWidth);
    FColCount = value;
    FFixedCols = std::min(FFixedCols, value - 1);
    MoveCurrent(std::clamp(FCol, FFixedCols, value - 1), FRow);
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetRowCount(int32_t value) {
    value = std::max(value, 1);
    FRowHeights.resize(value, FDefaultRowHeight);
    FRowCount = value;
    FFixedRows = std::min(FFixedRows, value - 1);
    MoveCurrent(FCol, std::clamp(FRow, FFixedRows, value - 1));
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetFixedCols(int32_t value) {
    FFixedCols = std::clamp(value, 0, FColCount - 1);
    // The scrolling columns show from the first.
    FLeftCol = FFixedCols;
    MoveCurrent(std::max(FCol, FFixedCols), FRow);
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetFixedRows(int32_t value) {
    FFixedRows = std::clamp(value, 0, FRowCount - 1);
    FTopRow = FFixedRows;
    MoveCurrent(FCol, std::max(FRow, FFixedRows));
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int32_t value) {
    FDefaultColWidth = std::max(value, 0);
    std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int32_t value) {
    FDefaultRowHeight = std::max(value, 0);
    std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
    ClampTopLeft();
    Invalidate();
}

int32_t TCustomGrid::ColWidths(int32_t index) const {
    return index >= 0 && index < FColCount ? FColWidths[index] : FDefaultColWidth;
}

void TCustomGrid::SetColWidths(int32_t index, int32_t value) {
    if (index < 0 || index >= FColCount) return;
    FColWidths[index] = std::max(value, 0);
    ClampTopLeft();
    Invalidate();
}

int32_t TCustomGrid::RowHeights(int32_t index) const {
    return index >= 0 && index < FRowCount ? FRowHeights[index] : FDefaultRowHeight;
}

void TCustomGrid::SetRowHeights(int32_t index, int32_t value) {
    if (index < 0 || index >= FRowCount) return;
    FRowHeights[index] = std::max(value, 0);
    ClampTopLeft();
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int32_t value) {
    FGridLineWidth = std::max(value, 0);
    Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions value) {
    FOptions = value;
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor value) {
    FFixedColor = value;
    Invalidate();
}

int32_t TCustomGrid::FixedWidth() const {
    int32_t w = 0;
    for (int32_t c = 0; c < FFixedCols; ++c) w += FColWidths[c] + FGridLineWidth;
    return w;
}

int32_t TCustomGrid::FixedHeight() const {
    int32_t h = 0;
    for (int32_t r = 0; r < FFixedRows; ++r) h += FRowHeights[r] + FGridLineWidth;
    return h;
}

TRect TCustomGrid::CellRect(int32_t aCol, int32_t aRow) {
    if (aCol < 0 || aRow < 0 || aCol >= FColCount || aRow >= FRowCount) return TRect{};
    if ((aCol >= FFixedCols && aCol < FLeftCol) || (aRow >= FFixedRows && aRow < FTopRow))
        return TRect{};
    int32_t x = 0;
    if (aCol < FFixedCols) {
        for (int32_t c = 0; c < aCol; ++c) x += FColWidths[c] + FGridLineWidth;
    } else {
        x = FixedWidth();
        for (int32_t c = FLeftCol; c < aCol; ++c) x += FColWidths[c] + FGridLineWidth;
    }
    int32_t y = 0;
    if (aRow < FFixedRows) {
        for (int32_t r = 0; r < aRow; ++r) y += FRowHeights[r] + FGridLineWidth;
    } else {
        y = FixedHeight();
        for (int32_t r = FTopRow; r < aRow; ++r) y += FRowHeights[r] + FGridLineWidth;
    }
    TRect client = ClientRect();
    if (x >= client.Right || y >= client.Bottom) return TRect{};
    return TRect{x, y, x + FColWidths[aCol], y + FRowHeights[aRow]};
}

TGridCoord TCustomGrid::MouseCoord(int32_t x, int32_t y) {
    TGridCoord result{-1, -1};
    TRect client = ClientRect();
    if (x < 0 || y < 0 || x >= client.Right || y >= client.Bottom) return result;
    auto find = [this](int32_t at, int32_t fixed, int32_t first, int32_t count,
                       const std::vector<int32_t>& sizes) {
        int32_t edge = 0;
        for (int32_t i = 0; i < fixed; ++i) {
            edge += sizes[i] + FGridLineWidth;
            if (at < edge) return i;
        }
        for (int32_t i = first; i < count; ++i) {
            edge += sizes[i] + FGridLineWidth;
            if (at < edge) return i;
        }
        return -1;
    };
    int32_t col = find(x, FFixedCols, FLeftCol, FColCount, FColWidths);
    int32_t row = find(y, FFixedRows, FTopRow, FRowCount, FRowHeights);
    if (col < 0 || row < 0) return result;
    return TGridCoord{col, row};
}

void TCustomGrid::MouseToCell(int32_t x, int32_t y, int32_t& aCol, int32_t& aRow) {
    TGridCoord c = MouseCoord(x, y);
    aCol = c.X;
    aRow = c.Y;
}

int32_t TCustomGrid::VisibleColCount() {
    int32_t room = ClientRect().Width() - FixedWidth(), n = 0;
    for (int32_t c = FLeftCol; c < FColCount; ++c) {
        room -= FColWidths[c] + FGridLineWidth;
        if (room < 0) break;
        ++n;
    }
    return std::max(n, 1);
}

int32_t TCustomGrid::VisibleRowCount() {
    int32_t room = ClientRect().Height() - FixedHeight(), n = 0;
    for (int32_t r = FTopRow; r < FRowCount; ++r) {
        room -= FRowHeights[r] + FGridLineWidth;
        if (room < 0) break;
        ++n;
    }
    return std::max(n, 1);
}

// The last LeftCol that still fills the width with whole columns.
int32_t TCustomGrid::MaxLeftCol() {
    int32_t room = ClientRect().Width() - FixedWidth();
    int32_t col = FColCount - 1;
    int32_t used = FColWidths[col] + FGridLineWidth;
    while (col - 1 >= FFixedCols && used + FColWidths[col - 1] + FGridLineWidth <= room) {
        --col;
        used += FColWidths[col] + FGridLineWidth;
    }
    return std::max(col, FFixedCols);
}

int32_t TCustomGrid::MaxTopRow() {
    int32_t room = ClientRect().Height() - FixedHeight();
    int32_t row = FRowCount - 1;
    int32_t used = FRowHeights[row] + FGridLineWidth;
    while (row - 1 >= FFixedRows && used + FRowHeights[row - 1] + FGridLineWidth <= room) {
        --row;
        used += FRowHeights[row] + FGridLineWidth;
    }
    return std::max(row, FFixedRows);
}

void TCustomGrid::ClampTopLeft() {
    int32_t left = std::clamp(FLeftCol, FFixedCols, MaxLeftCol());
    int32_t top = std::clamp(FTopRow, FFixedRows, MaxTopRow());
    bool changed = left != FLeftCol || top != FTopRow;
    FLeftCol = left;
    FTopRow = top;
    UpdateScrollBars();
    if (changed) TopLeftChanged();
}

void TCustomGrid::SetLeftCol(int32_t value) {
    int32_t left = std::clamp(value, FFixedCols, MaxLeftCol());
    if (left == FLeftCol) return;
    FLeftCol = left;
    UpdateScrollBars();
    Invalidate();
    TopLeftChanged();
}

void TCustomGrid::SetTopRow(int32_t value) {
    int32_t top = std::clamp(value, FFixedRows, MaxTopRow());
    if (top == FTopRow) return;
    FTopRow = top;
    UpdateScrollBars();
    Invalidate();
    TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::UpdateScrollBars() {
    if (!HandleAllocated()) return;
    int32_t maxLeft = MaxLeftCol(), maxTop = MaxTopRow();
    // Positions run over the scrolling columns (rows): Pos = LeftCol.
    SetScrollInfo(*this, TScrollBarKind::sbHorizontal,
                  TScrollInfo{FFixedCols, maxLeft, 1, FLeftCol, FLeftCol});
    SetScrollInfo(*this, TScrollBarKind::sbVertical,
                  TScrollInfo{FFixedRows, maxTop, 1, FTopRow, FTopRow});
}

void TCustomGrid::Scroll(TScrollBarKind kind, uint16_t code, int32_t position) {
    bool horizontal = kind == TScrollBarKind::sbHorizontal;
    int32_t current = horizontal ? FLeftCol : FTopRow;
    int32_t page = horizontal ? VisibleColCount() : VisibleRowCount();
    int32_t next = current;
    switch (code) {
        case SB_LINEUP:
            next = current - 1;
            break;
        case SB_LINEDOWN:
            next = current + 1;
            break;
        case SB_PAGEUP:
            next = current - page;
            break;
        case SB_PAGEDOWN:
            next = current + page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            next = position;
            break;
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = horizontal ? FColCount : FRowCount;
            break;
        default:
            return;
    }
    if (horizontal)
        SetLeftCol(next);
    else
        SetTopRow(next);
}

bool TCustomGrid::SelectCell(int32_t aCol, int32_t aRow) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, aCol, aRow, can);
    return can;
}

void TCustomGrid::MoveCurrent(int32_t aCol, int32_t aRow) {
    if (aCol == FCol && aRow == FRow) return;
    InvalidateCell(FCol, FRow);
    FCol = aCol;
    FRow = aRow;
    InvalidateCell(FCol, FRow);
}

void TCustomGrid::FocusCell(int32_t aCol, int32_t aRow) {
    aCol = std::clamp(aCol, FFixedCols, FColCount - 1);
    aRow = std::clamp(aRow, FFixedRows, FRowCount - 1);
    if (aCol == FCol && aRow == FRow) return;
    if (!SelectCell(aCol, aRow)) return;
    MoveCurrent(aCol, aRow);
    ScrollToCurrent();
}

void TCustomGrid::SetCol(int32_t value) {
    FocusCell(value, FRow);
}

void TCustomGrid::SetRow(int32_t value) {
    FocusCell(FCol, value);
}

void TCustomGrid::ScrollToCurrent() {
    if (FCol < FLeftCol) SetLeftCol(FCol);
    while (FCol >= FLeftCol + VisibleColCount() && FLeftCol < MaxLeftCol())
        SetLeftCol(FLeftCol + 1);
    if (FRow < FTopRow) SetTopRow(FRow);
    while (FRow >= FTopRow + VisibleRowCount() && FTopRow < MaxTopRow()) SetTopRow(FTopRow + 1);
}

void TCustomGrid::InvalidateCell(int32_t aCol, int32_t aRow) {
    TRect r = CellRect(aCol, aRow);
    if (!r.IsEmpty()) InvalidateRect(InflatedRect(r, 1, 1));
}

void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    bool ctrl = shift.Contains(TShiftStateItem::ssCtrl);
    int32_t col = FCol, row = FRow;
    switch (key) {
        case VK_LEFT:
            --col;
            break;
        case VK_RIGHT:
            ++col;
            break;
        case VK_UP:
            --row;
            break;
        case VK_DOWN:
            ++row;
            break;
        case VK_PRIOR:
            row -= VisibleRowCount();
            break;
        case VK_NEXT:
            row += VisibleRowCount();
            break;
        case VK_HOME:
            col = FFixedCols;
            if (ctrl) row = FFixedRows;
            break;
        case VK_END:
            col = FColCount - 1;
            if (ctrl) row = FRowCount - 1;
            break;
        default:
            return;
    }
    FocusCell(col, row);
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    TGridCoord cell = MouseCoord(x, y);
    if (cell.X < FFixedCols || cell.Y < FFixedRows) return;
    FocusCell(cell.X, cell.Y);
}

bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
    FocusCell(FCol, FRow + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
    FocusCell(FCol, FRow - 1);
    return true;
}

void TCustomGrid::DoEnter() {
    InvalidateCell(FCol, FRow);
    TCustomControl::DoEnter();
}

void TCustomGrid::DoExit() {
    InvalidateCell(FCol, FRow);
    TCustomControl::DoExit();
}

void TCustomGrid::Resize() {
    TCustomControl::Resize();
    ClampTopLeft();
}

void TCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateScrollBars();
}

void TCustomGrid::Paint() {
    TCanvas& canvas = Canvas();
    TRect client = ClientRect();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(client);
    bool focused = Focused();
    auto paintRange = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c) {
                TRect cell = CellRect(c, r);
                if (cell.IsEmpty()) continue;
                bool fixed = c < FFixedCols || r < FFixedRows;
                TGridDrawState state;
                if (fixed) state.Include(TGridDrawStateItem::gdFixed);
                bool current = (c == FCol && r == FRow) ||
                               (FOptions.Contains(TGridOption::goRowSelect) && r == FRow && !fixed);
                if (current && !fixed) {
                    state.Include(TGridDrawStateItem::gdSelected);
                    if (focused && c == FCol) state.Include(TGridDrawStateItem::gdFocused);
                }
                // Grid lines: right and bottom of the cell.
                bool vert = FOptions.Contains(fixed ? TGridOption::goFixedVertLine
                                                    : TGridOption::goVertLine);
                bool horz = FOptions.Contains(fixed ? TGridOption::goFixedHorzLine
                                                    : TGridOption::goHorzLine);
                canvas.Brush().Style = TBrushStyle::bsSolid;
                canvas.Brush().Color = fixed ? clBlack : clSilver;
                if (vert && FGridLineWidth > 0)
                    canvas.FillRect(TRect{cell.Right, cell.Top, cell.Right + FGridLineWidth,
                                          cell.Bottom + FGridLineWidth});
                if (horz && FGridLineWidth > 0)
                    canvas.FillRect(TRect{cell.Left, cell.Bottom, cell.Right + FGridLineWidth,
                                          cell.Bottom + FGridLineWidth});
                int32_t level = canvas.SaveState();
                try {
                    canvas.IntersectClipRect(cell);
                    canvas.Font().Assign(&Font());
                    DrawCell(c, r, cell, state);
                } catch (...) {
                    canvas.RestoreState(level);
                    throw;
                }
                canvas.RestoreState(level);
                if (state.Contains(TGridDrawStateItem::gdFocused) &&
                    !FOptions.Contains(TGridOption::goRowSelect))
                    DrawFocusRect(canvas, cell);
            }
    };
    int32_t lastCol = std::min(FColCount, FLeftCol + VisibleColCount() + 1);
    int32_t lastRow = std::min(FRowCount, FTopRow + VisibleRowCount() + 1);
    paintRange(0, FFixedCols, 0, FFixedRows);
    paintRange(FLeftCol, lastCol, 0, FFixedRows);
    paintRange(0, FFixedCols, FTopRow, lastRow);
    paintRange(FLeftCol, lastCol, FTopRow, lastRow);
}

void TDrawGrid::DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    if (state.Contains(TGridDrawStateItem::gdFixed))
        canvas.Brush().Color = FixedColor();
    else if (state.Contains(TGridDrawStateItem::gdSelected) &&
             (!state.Contains(TGridDrawStateItem::gdFocused) ||
              Options().Contains(TGridOption::goDrawFocusSelected)))
        canvas.Brush().Color = clHighlight;
    else
        canvas.Brush().Color = Color();
    canvas.FillRect(rect);
    canvas.SetTextColor(state.Contains(TGridDrawStateItem::gdSelected) &&
                                canvas.Brush().Color == clHighlight
                            ? clHighlightText
                            : Font().Color());
    if (OnDrawCell) OnDrawCell(this, aCol, aRow, rect, state);
}

std::u16string TStringGrid::Cells(int32_t aCol, int32_t aRow) const {
    if (aCol < 0 || aRow < 0 || aCol >= static_cast<int32_t>(FCells.size()) ||
        aRow >= static_cast<int32_t>(FCells[aCol].size()))
        return {};
    return FCells[aCol][aRow];
}

void TStringGrid::SetCells(int32_t aCol, int32_t aRow, const std::u16string& text) {
    if (aCol < 0 || aRow < 0 || aCol >= ColCount() || aRow >= RowCount()) return;
    if (static_cast<int32_t>(FCells.size()) <= aCol) FCells.resize(aCol + 1);
    if (static_cast<int32_t>(FCells[aCol].size()) <= aRow) FCells[aCol].resize(aRow + 1);
    FCells[aCol][aRow] = text;
    InvalidateCell(aCol, aRow);
}

void TStringGrid::DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) {
    if (OnDrawCell) {
        TDrawGrid::DrawCell(aCol, aRow, rect, state);
        return;
    }
    TDrawGrid::DrawCell(aCol, aRow, rect, state);
    TCanvas& canvas = Canvas();
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(rect.Left + 2, rect.Top + 2, Cells(aCol, aRow));
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

}  // namespace platform
