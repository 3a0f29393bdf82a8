// Grids: geometry, the current cell, scrolling and painting by cell.
#include "platform/ui/grids.h"

#include <algorithm>

#include "platform/system/codepage.h"
#include "platform/ui/drawing.h"

namespace platform {

namespace {

// How near a line the mouse must be to size it, pixels.
constexpr int32_t kSizingMargin = 2;
// The values a pick list shows before it scrolls.
constexpr int32_t kDropDownCount = 7;

// Pick list values are bytes in code page 1252. Drawing them, comparing them with the editor's
// text and storing a picked one all go through this one conversion, so the three agree.
std::u16string Wide(const std::string& text) {
    return MultiByteToWide(1252, text);
}

}  // namespace

// The width, height and tab stop lists are filled to the counts first, because geometry code such
// as MaxLeftCol indexes the last entry without a check. Whatever resizes a list must keep its size
// equal to its count.
TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    FColWidths.assign(FColCount, FDefaultColWidth);
    FRowHeights.assign(FRowCount, FDefaultRowHeight);
    FTabStops.assign(FColCount, true);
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
            // The base class answers first and the grid adds its bits to that result; the other
            // order would lose them.
            TCustomControl::WndProc(message);
            message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (FOptions.Contains(TGridOption::goTabs)) message.Result |= DLGC_WANTTAB;
            return;
        case WM_ERASEBKGND:
            // A result of 1 tells the system that the background is done. Paint fills the whole
            // client area itself, so erasing before it would only flicker.
            message.Result = 1;
            return;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The low word of WParam is the scroll code and the part above it the thumb position,
            // which Scroll uses for the two thumb codes alone.
            Scroll(message.Msg == WM_HSCROLL ? TScrollBarKind::sbHorizontal
                                             : TScrollBarKind::sbVertical,
                   static_cast<uint16_t>(message.WParam & 0xFFFF),
                   static_cast<int32_t>(message.WParam >> 16));
            return;
        default:
            TCustomControl::WndProc(message);
    }
}

// At least one column stays, and at most value - 1 of them are fixed, so there is a scrolling
// column for the current cell and the clamp below has a valid range. With 5 columns, 2 of them
// fixed, a count of 2 leaves 1 fixed column and puts the current column at 1. The move goes
// through MoveCurrent, so OnSelectCell is not asked. Added columns get the default width and a tab
// stop.
void TCustomGrid::SetColCount(int32_t value) {
    value = std::max(value, 1);
    FColWidths.resize(value, FDefaultColWidth);
    FTabStops.resize(value, true);
    FColCount = value;
    FFixedCols = std::min(FFixedCols, value - 1);
    MoveCurrent(std::clamp(FCol, FFixedCols, value - 1), FRow);
    ClampTopLeft();
    Invalidate();
}

// The same rules as SetColCount, for rows: at least one row, at least one of them scrolling, and a
// current row inside the scrolling ones.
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
    // The current column moves only when it has just become a fixed one; it then goes to the first
    // scrolling column.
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

// This overwrites the widths set for single columns too, so a caller sets the default first and
// the exceptions after it.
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

// An index outside the grid answers the default width, so callers need no range check.
int32_t TCustomGrid::ColWidths(int32_t index) const {
    return index >= 0 && index < FColCount ? FColWidths[index] : FDefaultColWidth;
}

// The order matters: ClampTopLeft may change the left column, since narrower columns let more of
// them fit, and PlaceEditor then works out the cell's place from that left column.
void TCustomGrid::SetColWidths(int32_t index, int32_t value) {
    if (index < 0 || index >= FColCount) return;
    FColWidths[index] = std::max(value, 0);
    ClampTopLeft();
    PlaceEditor();
    Invalidate();
}

int32_t TCustomGrid::RowHeights(int32_t index) const {
    return index >= 0 && index < FRowCount ? FRowHeights[index] : FDefaultRowHeight;
}

void TCustomGrid::SetRowHeights(int32_t index, int32_t value) {
    if (index < 0 || index >= FRowCount) return;
    FRowHeights[index] = std::max(value, 0);
    ClampTopLeft();
    PlaceEditor();
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int32_t value) {
    FGridLineWidth = std::max(value, 0);
    Invalidate();
}

// Whole-row selection and editing exclude each other, so FEditorMode is dropped when the new
// options rule editing out. UpdateEditor then hides an editor that CanEditShow no longer allows,
// or shows one that goAlwaysShowEditor now asks for.
void TCustomGrid::SetOptions(TGridOptions value) {
    const bool lines = ColLineWidth() != 0 || RowLineWidth() != 0;
    FOptions = value;
    if (value.Contains(TGridOption::goRowSelect) || !value.Contains(TGridOption::goEditing))
        FEditorMode = false;
    if (lines != (ColLineWidth() != 0 || RowLineWidth() != 0)) ClampTopLeft();
    UpdateEditor();
    Invalidate();
}

// One spacing serves all columns: either option reserves it, and Paint decides by cell whether a
// line is drawn there. With goFixedVertLine alone the scrolling cells stay a line width apart,
// with the grid's colour showing in the gap. Keeping it uniform lets titles and cells below them
// line up.
int32_t TCustomGrid::ColLineWidth() const {
    return FOptions.Contains(TGridOption::goVertLine) ||
                   FOptions.Contains(TGridOption::goFixedVertLine)
               ? FGridLineWidth
               : 0;
}

int32_t TCustomGrid::RowLineWidth() const {
    return FOptions.Contains(TGridOption::goHorzLine) ||
                   FOptions.Contains(TGridOption::goFixedHorzLine)
               ? FGridLineWidth
               : 0;
}

bool TCustomGrid::TabStops(int32_t index) const {
    return index >= 0 && index < FColCount && FTabStops[static_cast<size_t>(index)];
}

void TCustomGrid::SetTabStops(int32_t index, bool value) {
    if (index < 0 || index >= FColCount) return;
    FTabStops[static_cast<size_t>(index)] = value;
}

// The search starts beside From and leaves From itself out, so From may lie one place outside the
// columns: FFixedCols - 1 going forward or FColCount going back covers the whole row. Fixed
// columns are not answered, and -1 means no stop that way.
int32_t TCustomGrid::NextTabStop(int32_t from, bool back) const {
    for (int32_t c = from + (back ? -1 : 1); c >= FFixedCols && c < FColCount; c += back ? -1 : 1)
        if (FTabStops[static_cast<size_t>(c)]) return c;
    return -1;
}

void TCustomGrid::SetFixedColor(TColor value) {
    FFixedColor = value;
    Invalidate();
}

// Counts the line after each fixed column, so the result is the x at which the scrolling columns
// begin: two fixed columns of 64 with a line of 1 give 130.
int32_t TCustomGrid::FixedWidth() const {
    int32_t w = 0;
    for (int32_t c = 0; c < FFixedCols; ++c) w += FColWidths[c] + ColLineWidth();
    return w;
}

int32_t TCustomGrid::FixedHeight() const {
    int32_t h = 0;
    for (int32_t r = 0; r < FFixedRows; ++r) h += FRowHeights[r] + RowLineWidth();
    return h;
}

// Answers the cell without its grid lines, in client pixels. The rectangle is empty for a cell
// outside the grid, scrolled away, or starting beyond the client area, and callers test for that.
// With one fixed column of 20, other columns of 64, a line of 1 and a left column of 3, column 4
// starts at 21 + 65 = 86 and ends at 150.
TRect TCustomGrid::CellRect(int32_t aCol, int32_t aRow) {
    if (aCol < 0 || aRow < 0 || aCol >= FColCount || aRow >= FRowCount) return TRect{};
    if ((aCol >= FFixedCols && aCol < FLeftCol) || (aRow >= FFixedRows && aRow < FTopRow))
        return TRect{};
    const int32_t cl = ColLineWidth(), rl = RowLineWidth();
    int32_t x = 0;
    if (aCol < FFixedCols) {
        for (int32_t c = 0; c < aCol; ++c) x += FColWidths[c] + cl;
    } else {
        x = FixedWidth();
        for (int32_t c = FLeftCol; c < aCol; ++c) x += FColWidths[c] + cl;
    }
    int32_t y = 0;
    if (aRow < FFixedRows) {
        for (int32_t r = 0; r < aRow; ++r) y += FRowHeights[r] + rl;
    } else {
        y = FixedHeight();
        for (int32_t r = FTopRow; r < aRow; ++r) y += FRowHeights[r] + rl;
    }
    TRect client = ClientRect();
    // The test looks at the left and top edges alone, so a cell cut off at the right or bottom is
    // answered at full size.
    if (x >= client.Right || y >= client.Bottom) return TRect{};
    return TRect{x, y, x + FColWidths[aCol], y + FRowHeights[aRow]};
}

// The reverse of CellRect. A grid line belongs to the cell on its left or above it, because each
// edge includes the line. With a fixed column of 20, a line of 1 and a left column of 3, x = 20 is
// column 0 and x = 21 is column 3. Unless both a column and a row are found, both answers are -1.
TGridCoord TCustomGrid::MouseCoord(int32_t x, int32_t y) {
    TGridCoord result{-1, -1};
    TRect client = ClientRect();
    if (x < 0 || y < 0 || x >= client.Right || y >= client.Bottom) return result;
    auto find = [](int32_t at, int32_t fixed, int32_t first, int32_t count,
                   const std::vector<int32_t>& sizes, int32_t line) {
        int32_t edge = 0;
        for (int32_t i = 0; i < fixed; ++i) {
            edge += sizes[i] + line;
            if (at < edge) return i;
        }
        // The columns between the fixed ones and the first shown one take no room, so the walk
        // jumps straight to First.
        for (int32_t i = first; i < count; ++i) {
            edge += sizes[i] + line;
            if (at < edge) return i;
        }
        return -1;
    };
    int32_t col = find(x, FFixedCols, FLeftCol, FColCount, FColWidths, ColLineWidth());
    int32_t row = find(y, FFixedRows, FTopRow, FRowCount, FRowHeights, RowLineWidth());
    if (col < 0 || row < 0) return result;
    return TGridCoord{col, row};
}

void TCustomGrid::MouseToCell(int32_t x, int32_t y, int32_t& aCol, int32_t& aRow) {
    TGridCoord c = MouseCoord(x, y);
    aCol = c.X;
    aRow = c.Y;
}

// Counts whole columns with their lines. A room of 200 with columns of 64 and a line of 1 holds
// three, as a fourth would need 260. The answer is at least 1, even when no column fits, so that a
// page step still moves.
int32_t TCustomGrid::VisibleColCount() {
    int32_t room = ClientRect().Width() - FixedWidth(), n = 0;
    for (int32_t c = FLeftCol; c < FColCount; ++c) {
        room -= FColWidths[c] + ColLineWidth();
        if (room < 0) break;
        ++n;
    }
    return std::max(n, 1);
}

int32_t TCustomGrid::VisibleRowCount() {
    int32_t room = ClientRect().Height() - FixedHeight(), n = 0;
    for (int32_t r = FTopRow; r < FRowCount; ++r) {
        room -= FRowHeights[r] + RowLineWidth();
        if (room < 0) break;
        ++n;
    }
    return std::max(n, 1);
}

// The last LeftCol that still fills the width with whole columns.
int32_t TCustomGrid::MaxLeftCol() {
    // Walks back from the last column while one more still fits. With 10 columns of 64, one of
    // them fixed, a line of 1 and a room of 200, columns 9, 8 and 7 use 195 and the answer is 7. A
    // last column wider than the room is its own answer.
    int32_t room = ClientRect().Width() - FixedWidth();
    int32_t col = FColCount - 1;
    const int32_t line = ColLineWidth();
    int32_t used = FColWidths[col] + line;
    while (col - 1 >= FFixedCols && used + FColWidths[col - 1] + line <= room) {
        --col;
        used += FColWidths[col] + line;
    }
    // Not below FFixedCols, which std::clamp in ClampTopLeft and SetLeftCol needs for its upper
    // bound.
    return std::max(col, FFixedCols);
}

// The same walk as MaxLeftCol, over the rows.
int32_t TCustomGrid::MaxTopRow() {
    int32_t room = ClientRect().Height() - FixedHeight();
    int32_t row = FRowCount - 1;
    const int32_t line = RowLineWidth();
    int32_t used = FRowHeights[row] + line;
    while (row - 1 >= FFixedRows && used + FRowHeights[row - 1] + line <= room) {
        --row;
        used += FRowHeights[row] + line;
    }
    return std::max(row, FFixedRows);
}

// Brings the first shown column and row back into range after a change of counts, sizes or window.
// It does not repaint or move the editor, which SetLeftCol and SetTopRow do themselves.
void TCustomGrid::ClampTopLeft() {
    int32_t left = std::clamp(FLeftCol, FFixedCols, MaxLeftCol());
    int32_t top = std::clamp(FTopRow, FFixedRows, MaxTopRow());
    bool changed = left != FLeftCol || top != FTopRow;
    FLeftCol = left;
    FTopRow = top;
    // Runs even when the position stays, because the range of the bars may have changed.
    UpdateScrollBars();
    if (changed) TopLeftChanged();
}

// Takes a value out of range and clamps it, which Scroll, KeyDown and ScrollToCurrent rely on.
// Nothing is repainted or notified when the clamped value is the present one. The editor is placed
// before the notification, so an OnTopLeftChanged handler finds it at its new position.
void TCustomGrid::SetLeftCol(int32_t value) {
    int32_t left = std::clamp(value, FFixedCols, MaxLeftCol());
    if (left == FLeftCol) return;
    FLeftCol = left;
    UpdateScrollBars();
    Invalidate();
    PlaceEditor();
    TopLeftChanged();
}

void TCustomGrid::SetTopRow(int32_t value) {
    int32_t top = std::clamp(value, FFixedRows, MaxTopRow());
    if (top == FTopRow) return;
    FTopRow = top;
    UpdateScrollBars();
    Invalidate();
    PlaceEditor();
    TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TCustomGrid::UpdateScrollBars() {
    // Without a window there are no bars to set; CreateWnd calls this again once the window
    // exists.
    if (!HandleAllocated()) return;
    int32_t maxLeft = MaxLeftCol(), maxTop = MaxTopRow();
    // Positions run over the scrolling columns (rows): Pos = LeftCol.
    SetScrollInfo(*this, TScrollBarKind::sbHorizontal,
                  TScrollInfo{FFixedCols, maxLeft, 1, FLeftCol, FLeftCol});
    SetScrollInfo(*this, TScrollBarKind::sbVertical,
                  TScrollInfo{FFixedRows, maxTop, 1, FTopRow, FTopRow});
}

// Works out a target and leaves the range to SetLeftCol and SetTopRow. With one fixed column
// SB_TOP asks for 0 and ends at 1, and SB_BOTTOM asks for the count and ends at MaxLeftCol or
// MaxTopRow.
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
            // Other codes, such as the end of a scroll, move nothing.
            return;
    }
    if (horizontal)
        SetLeftCol(next);
    else
        SetTopRow(next);
}

// Without a handler each cell may be selected; a handler refuses by clearing the flag. FocusCell
// asks this, MoveCurrent does not.
bool TCustomGrid::SelectCell(int32_t aCol, int32_t aRow) {
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, aCol, aRow, can);
    return can;
}

// Changes the current cell without a range check or a question to OnSelectCell, so callers clamp
// first. Moves made by the user or by SetCol and SetRow go through FocusCell instead.
void TCustomGrid::MoveCurrent(int32_t aCol, int32_t aRow) {
    if (aCol == FCol && aRow == FRow) return;
    // The editor's text belongs to the cell it leaves.
    if (FEditorShowing) UpdateText();
    InvalidateCell(FCol, FRow);
    FCol = aCol;
    FRow = aRow;
    InvalidateCell(FCol, FRow);
    // FEditorMode carries the editor along from cell to cell until it is closed. UpdateEditor
    // loads the new cell's text, so FCol and FRow must be set by now.
    if (FEditorShowing || FEditorMode || FOptions.Contains(TGridOption::goAlwaysShowEditor))
        UpdateEditor();
}

// The way to move the current cell by key, mouse or code. Clamping comes before the comparison, so
// an arrow pressed at the border counts as no move and does not reach OnSelectCell. A refused cell
// leaves both the current cell and the view as they were.
void TCustomGrid::FocusCell(int32_t aCol, int32_t aRow) {
    aCol = std::clamp(aCol, FFixedCols, FColCount - 1);
    aRow = std::clamp(aRow, FFixedRows, FRowCount - 1);
    if (aCol == FCol && aRow == FRow) return;
    if (!SelectCell(aCol, aRow)) return;
    MoveCurrent(aCol, aRow);
    // If the new cell was out of sight, MoveCurrent has hidden an open editor but left
    // FEditorShowing set. The scroll here then reaches PlaceEditor, which shows the editor at the
    // cell.
    ScrollToCurrent();
}

void TCustomGrid::SetCol(int32_t value) {
    FocusCell(value, FRow);
}

void TCustomGrid::SetRow(int32_t value) {
    FocusCell(FCol, value);
}

void TCustomGrid::ScrollToCurrent() {
    // With whole rows selected the current column is no place to go to:
    // the view keeps its columns.
    if (!FOptions.Contains(TGridOption::goRowSelect)) {
        if (FCol < FLeftCol) SetLeftCol(FCol);
        // Goes one column at a time because VisibleColCount depends on the widths from the left
        // column on. With three equal columns visible, a left column of 1 and a current column of
        // 6, it stops at 4. The MaxLeftCol test ends the loop when a column can't be shown whole.
        while (FCol >= FLeftCol + VisibleColCount() && FLeftCol < MaxLeftCol())
            SetLeftCol(FLeftCol + 1);
    }
    if (FRow < FTopRow) SetTopRow(FRow);
    while (FRow >= FTopRow + VisibleRowCount() && FTopRow < MaxTopRow()) SetTopRow(FTopRow + 1);
}

void TCustomGrid::InvalidateCell(int32_t aCol, int32_t aRow) {
    TRect r = CellRect(aCol, aRow);
    // One pixel more on each side takes in thin grid lines next to the cell.
    if (!r.IsEmpty()) InvalidateRect(InflatedRect(r, 1, 1));
}

// Works out a target cell that may lie outside the grid and leaves the limits to FocusCell: Page
// Down by 10 from row 95 of 100 asks for 105 and lands on 99. The in-place editor sends its
// navigation keys here as well. A key that the base class sets to 0 ends in the default case.
void TCustomGrid::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    bool ctrl = shift.Contains(TShiftStateItem::ssCtrl);
    int32_t col = FCol, row = FRow;
    const bool editing =
        FOptions.Contains(TGridOption::goEditing) && !FOptions.Contains(TGridOption::goRowSelect);
    // With whole rows selected the arrows across move the view.
    if (FOptions.Contains(TGridOption::goRowSelect) && (key == VK_LEFT || key == VK_RIGHT)) {
        SetLeftCol(FLeftCol + (key == VK_LEFT ? -1 : 1));
        return;
    }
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
        case VK_TAB: {
            if (!FOptions.Contains(TGridOption::goTabs) || shift.Contains(TShiftStateItem::ssAlt))
                return;
            const bool back = shift.Contains(TShiftStateItem::ssShift);
            // Tab goes to the next column with a tab stop and wraps into the neighbouring row. At
            // the last row, or at the first one with Shift, there is nowhere to wrap to and the
            // cell stays.
            int32_t next = NextTabStop(FCol, back);
            if (next < 0) {
                // Past the last (first) stop: the first (last) of the next row.
                const int32_t nextRow = FRow + (back ? -1 : 1);
                if (nextRow < FFixedRows || nextRow >= FRowCount) return;
                // Starts just outside the scrolling columns, so the outermost one is looked at
                // too. With 5 columns, 1 of them fixed, Shift+Tab from column 1 of row 4 starts at
                // 5 and lands on column 4 of row 3, if that is a stop.
                next = NextTabStop(back ? FColCount : FFixedCols - 1, back);
                if (next < 0) return;
                row = nextRow;
            }
            col = next;
            break;
        }
        case VK_F2:
            if (editing) SetEditorMode(true);
            // F2 is used up even when the grid can't be edited.
            key = 0;
            return;
        // Return opens the editor, or stores its text and closes it. With goAlwaysShowEditor it
        // stores the text and the editor stays.
        case VK_RETURN:
            if (!editing) return;
            if (FEditorShowing && !FOptions.Contains(TGridOption::goAlwaysShowEditor))
                HideEditor();
            else if (FEditorShowing)
                UpdateText();
            else
                SetEditorMode(true);
            key = 0;
            return;
        case VK_ESCAPE:
            if (!FEditorShowing) return;
            // The cell keeps its text; the editor takes it back.
            if (FInplaceEdit) FInplaceEdit->UpdateContents();
            // HideEdit and not HideEditor: Escape must not store anything.
            if (!FOptions.Contains(TGridOption::goAlwaysShowEditor)) HideEdit();
            key = 0;
            return;
        default:
            return;
    }
    FocusCell(col, row);
}

void TCustomGrid::KeyPress(char16_t& key) {
    TCustomControl::KeyPress(key);
    // A character typed on the grid opens the editor with it.
    if (key < u' ' || key == 0x7F || !FOptions.Contains(TGridOption::goEditing) ||
        FOptions.Contains(TGridOption::goRowSelect))
        return;
    // The editor opens with all its text selected, so the character passed on below replaces it:
    // typing x on a cell holding abc leaves x. A character the grid refuses does not open the
    // editor at all.
    if (!FEditorShowing) {
        if (!CanEditAcceptKey(key)) return;
        SetEditorMode(true);
        // The editor may stay closed, for instance when CanEditShow says no, and FInplaceEdit may
        // then be null.
        if (!FEditorShowing) return;
        FInplaceEdit->SelectAll();
    }
    FInplaceEdit->Perform(WM_CHAR, key, 0);
    key = 0;
}

// Lines are sized from the title rows, so without fixed rows the answer is -1. With a cell ending
// at 150 and a line of 1, x from 148 to 152 hits.
int32_t TCustomGrid::SizingColAt(int32_t x, int32_t y) {
    if (!FOptions.Contains(TGridOption::goColSizing) || y < 0 || y >= FixedHeight()) return -1;
    int32_t found = -1;
    for (int32_t c = 0; c < FColCount; ++c) {
        if (c >= FFixedCols && c < FLeftCol) continue;
        const TRect r = CellRect(c, 0);
        if (r.IsEmpty()) continue;
        const int32_t edge = r.Right + ColLineWidth() / 2;
        // The search goes on after a hit, so of two lines within reach the right one wins. A very
        // narrow column can thus be widened again.
        if (std::abs(x - edge) <= kSizingMargin) found = c;
    }
    return found;
}

// The rule of SizingColAt for rows: their lines are grabbed within the fixed columns, and the
// lower of two near lines wins.
int32_t TCustomGrid::SizingRowAt(int32_t x, int32_t y) {
    if (!FOptions.Contains(TGridOption::goRowSizing) || x < 0 || x >= FixedWidth()) return -1;
    int32_t found = -1;
    for (int32_t r = 0; r < FRowCount; ++r) {
        if (r >= FFixedRows && r < FTopRow) continue;
        const TRect rect = CellRect(0, r);
        if (rect.IsEmpty()) continue;
        const int32_t edge = rect.Bottom + RowLineWidth() / 2;
        if (std::abs(y - edge) <= kSizingMargin) found = r;
    }
    return found;
}

// A left press does one of three things: it starts sizing a line, starts moving a column by its
// title, or selects a cell. The first two only record where the drag began and capture the mouse;
// MouseMove and MouseUp do the rest according to FSizing.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // Sizing lines first, then a column's title to move it.
    const int32_t sizeCol = SizingColAt(x, y);
    const int32_t sizeRow = sizeCol < 0 ? SizingRowAt(x, y) : -1;
    if (sizeCol >= 0 || sizeRow >= 0) {
        // Stores the typed text and closes the editor, so it need not follow the line during the
        // drag.
        if (FEditorShowing) HideEditor();
        FSizing = sizeCol >= 0 ? TSizingState::gsColSizing : TSizingState::gsRowSizing;
        FSizingIndex = sizeCol >= 0 ? sizeCol : sizeRow;
        // The start position and start size are kept because MouseMove derives each size from them
        // and not from the last size. Rounding at zero therefore does not pile up when the mouse
        // goes back.
        FSizingOrigin = sizeCol >= 0 ? x : y;
        FSizingStart = sizeCol >= 0 ? FColWidths[static_cast<size_t>(sizeCol)]
                                    : FRowHeights[static_cast<size_t>(sizeRow)];
        SetMouseCapture(true);
        return;
    }
    TGridCoord cell = MouseCoord(x, y);
    if (FOptions.Contains(TGridOption::goColMoving) && cell.Y >= 0 && cell.Y < FFixedRows &&
        cell.X >= FFixedCols) {
        FSizing = TSizingState::gsColMoving;
        FMoveFrom = cell.X;
        SetMouseCapture(true);
        return;
    }
    // This also stops a press beside the cells: MouseCoord then answers -1, which is below any
    // fixed count.
    if (cell.X < FFixedCols || cell.Y < FFixedRows) return;
    // Read before FocusCell, which would make the clicked cell the current one and so open the
    // editor on a first click.
    const bool wasCurrent = cell.X == FCol && cell.Y == FRow;
    FocusCell(cell.X, cell.Y);
    // A click on the current cell opens its editor.
    if (wasCurrent && FOptions.Contains(TGridOption::goEditing) &&
        !FOptions.Contains(TGridOption::goRowSelect) && !shift.Contains(TShiftStateItem::ssDouble))
        SetEditorMode(true);
}

void TCustomGrid::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseMove(shift, x, y);
    switch (FSizing) {
        case TSizingState::gsColSizing:
            // The start size plus the distance moved, not below 0: from 64 with the press at 150,
            // x = 170 gives 84, while x = 80 would give -6 and becomes 0.
            SetColWidths(FSizingIndex, std::max(FSizingStart + x - FSizingOrigin, 0));
            return;
        case TSizingState::gsRowSizing:
            SetRowHeights(FSizingIndex, std::max(FSizingStart + y - FSizingOrigin, 0));
            return;
        case TSizingState::gsColMoving:
            if (Cursor() != crDrag) SetCursor(crDrag);
            return;
        case TSizingState::gsNormal:
            break;
    }
    // The cursor tells where a press would size a line.
    const TCursor cursor = SizingColAt(x, y) >= 0   ? crHSplit
                           : SizingRowAt(x, y) >= 0 ? crVSplit
                                                    : crDefault;
    if (cursor != Cursor()) SetCursor(cursor);
}

// Ends what MouseDown began. FSizing goes back to normal before the capture is released, so code
// reached from the calls below finds the grid at rest. ColWidthsChanged and RowHeightsChanged run
// once, at the end of a drag, while SetColWidths and SetRowHeights run at each move.
void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const TSizingState sizing = FSizing;
    if (sizing != TSizingState::gsNormal && button == TMouseButton::mbLeft) {
        FSizing = TSizingState::gsNormal;
        SetMouseCapture(false);
        SetCursor(crDefault);
        if (sizing == TSizingState::gsColSizing) {
            SetColWidths(FSizingIndex, std::max(FSizingStart + x - FSizingOrigin, 0));
            ColWidthsChanged();
        } else if (sizing == TSizingState::gsRowSizing) {
            SetRowHeights(FSizingIndex, std::max(FSizingStart + y - FSizingOrigin, 0));
            RowHeightsChanged();
        } else {
            // Dropped on another scrolling column (past the last: the last).
            const TGridCoord cell =
                MouseCoord(x, std::clamp(y, 0, std::max(ClientHeight() - 1, 0)));
            int32_t to = cell.X;
            // No cell under the mouse, but right of the fixed columns, counts as the last column.
            // A drop on a fixed column, or left of the grid, moves nothing.
            if (to < 0 && x >= FixedWidth()) to = FColCount - 1;
            const int32_t from = FMoveFrom;
            FMoveFrom = -1;
            if (to >= FFixedCols && to != from) MoveColumn(from, to);
        }
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

// ToIndex is the column's place after the move, as the item is taken out before it is put back:
// with widths A B C D, moving 0 to 2 gives B C A D. The current column is adjusted the same way,
// so a current column of 1 becomes 0 and one of 3 stays. FCol is set directly, since the current
// cell keeps its contents and OnSelectCell has nothing to decide.
void TCustomGrid::MoveColumn(int32_t fromIndex, int32_t toIndex) {
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= FColCount || toIndex >= FColCount ||
        fromIndex == toIndex)
        return;
    // The text is stored while FCol and the columns still match; after the move it would go to
    // another column.
    if (FEditorShowing) HideEditor();
    auto move = [&](auto& list) {
        auto item = list[static_cast<size_t>(fromIndex)];
        list.erase(list.begin() + fromIndex);
        list.insert(list.begin() + toIndex, item);
    };
    move(FColWidths);
    move(FTabStops);
    // The current column goes with its column.
    if (FCol == fromIndex)
        FCol = toIndex;
    else if (fromIndex < FCol && toIndex >= FCol)
        --FCol;
    else if (fromIndex > FCol && toIndex <= FCol)
        ++FCol;
    // Called when widths and current column are already in the new order, and before the repaint,
    // so a grid with data by column can follow in time.
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
}

// Runs after the user has sized a column with the mouse; SetColWidths from code does not call it.
void TCustomGrid::ColWidthsChanged() {}

void TCustomGrid::RowHeightsChanged() {}

// A grid that keeps data by column reorders it here, by the same take out and put back as
// MoveColumn. This one holds none.
void TCustomGrid::ColumnMoved(int32_t, int32_t) {}

// The wheel moves the current cell by a row, and the view follows through FocusCell. The message
// counts as handled even at the last row, where FocusCell's clamp leaves the cell in place.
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
    // The current cell looks different with the focus, so it is repainted here and again in
    // DoExit.
    InvalidateCell(FCol, FRow);
    TCustomControl::DoEnter();
    // The editor takes the focus while it shows.
    if (FEditorShowing && FInplaceEdit && FInplaceEdit->Visible()) FInplaceEdit->SetFocus();
}

void TCustomGrid::DoExit() {
    InvalidateCell(FCol, FRow);
    TCustomControl::DoExit();
}

void TCustomGrid::Resize() {
    TCustomControl::Resize();
    // A larger window lets more columns fit, so the view may have to go back: if MaxLeftCol falls
    // from 7 to 5, a left column of 7 becomes 5 and no empty space stays at the right.
    ClampTopLeft();
}

// UpdateScrollBars and CanEditShow both need the window, so what they held back before is made up
// for here.
void TCustomGrid::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateScrollBars();
    if (FOptions.Contains(TGridOption::goAlwaysShowEditor)) UpdateEditor();
}

// Fills the background, then paints four blocks of cells: the fixed corner, the titles, the row
// heads and the scrolling cells. DrawCell draws the inside of a cell; lines and the focus frame
// are drawn here.
void TCustomGrid::Paint() {
    TCanvas& canvas = Canvas();
    TRect client = ClientRect();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(client);
    bool focused = GridFocused();
    auto paintRange = [&](int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c) {
                TRect cell = CellRect(c, r);
                if (cell.IsEmpty()) continue;
                bool fixed = c < FFixedCols || r < FFixedRows;
                TGridDrawState state;
                if (fixed) state.Include(TGridDrawStateItem::gdFixed);
                // With goRowSelect all scrolling cells of the current row are selected, but
                // gdFocused still goes to the one in the current column.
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
                // The lines lie outside the cell's rectangle, so they are drawn before the clip
                // below is set. Both reach into the corner where they meet, which would otherwise
                // stay open.
                canvas.Brush().Style = TBrushStyle::bsSolid;
                canvas.Brush().Color = fixed ? clBlack : clSilver;
                const int32_t cl = ColLineWidth(), rl = RowLineWidth();
                if (vert && cl > 0)
                    canvas.FillRect(TRect{cell.Right, cell.Top, cell.Right + cl, cell.Bottom + rl});
                if (horz && rl > 0)
                    canvas.FillRect(
                        TRect{cell.Left, cell.Bottom, cell.Right + cl, cell.Bottom + rl});
                // The saved state keeps the clip and the font of one cell from reaching the next.
                // It is restored on an exception too, or later painting would stay clipped to this
                // cell.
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
                // Drawn after DrawCell so that the cell's own background does not cover it. With
                // goRowSelect no single cell is framed.
                if (state.Contains(TGridDrawStateItem::gdFocused) &&
                    !FOptions.Contains(TGridOption::goRowSelect))
                    DrawFocusRect(canvas, cell);
            }
    };
    // One more than the whole columns, for the one cut off at the right edge; the minimum keeps
    // the index inside the grid.
    int32_t lastCol = std::min(FColCount, FLeftCol + VisibleColCount() + 1);
    int32_t lastRow = std::min(FRowCount, FTopRow + VisibleRowCount() + 1);
    paintRange(0, FFixedCols, 0, FFixedRows);
    paintRange(FLeftCol, lastCol, 0, FFixedRows);
    paintRange(0, FFixedCols, FTopRow, lastRow);
    paintRange(FLeftCol, lastCol, FTopRow, lastRow);
}

// ---- the in-place editor ----

bool TCustomGrid::GridFocused() const {
    // The editor is a child with its own focus. Counting it as the grid's keeps the current cell's
    // focused look while the user types.
    return Focused() || (FInplaceEdit && FInplaceEdit->Focused());
}

// Called by UpdateEditor the first time an editor is needed. The grid becomes its owner and
// parent, and the same editor then serves all cells.
TInplaceEdit* TCustomGrid::CreateEditor() {
    return new TInplaceEditList(this);
}

// The one place that decides whether an editor may show: editing is on, rows are not selected
// whole, the editor was opened or is shown permanently, the current cell is a scrolling one, and
// the window exists.
bool TCustomGrid::CanEditShow() {
    return FOptions.Contains(TGridOption::goEditing) &&
           !FOptions.Contains(TGridOption::goRowSelect) &&
           (FEditorMode || FOptions.Contains(TGridOption::goAlwaysShowEditor)) &&
           FCol >= FFixedCols && FRow >= FFixedRows && FCol < FColCount && FRow < FRowCount &&
           HandleAllocated();
}

bool TCustomGrid::CanEditModify() {
    return FOptions.Contains(TGridOption::goEditing);
}

bool TCustomGrid::CanEditAcceptKey(char16_t) {
    return true;
}

std::u16string TCustomGrid::GetEditText(int32_t, int32_t) {
    return {};
}

void TCustomGrid::SetEditText(int32_t, int32_t, const std::u16string&) {}

// Goes to the editor's SetMaxLength each time the contents are loaded.
int32_t TCustomGrid::GetEditLimit() {
    return 0;
}

TEditStyle TCustomGrid::GetEditStyle(int32_t, int32_t) {
    return TEditStyle::esSimple;
}

void TCustomGrid::GetPickListItems(int32_t, int32_t, std::vector<std::string>& items) {
    items.clear();
}

// Reached from the ellipsis button and from Ctrl+Return in such a cell.
void TCustomGrid::EditButtonClick() {}

bool TCustomGrid::EditorShowing() const {
    // Stays true while the editor's window is hidden because its cell is scrolled out of sight; it
    // says that editing is in progress, not that the editor can be seen.
    return FEditorShowing;
}

void TCustomGrid::SetEditorMode(bool value) {
    if (value) {
        ShowEditor();
    } else {
        HideEditor();
    }
}

void TCustomGrid::ShowEditor() {
    FEditorMode = true;
    UpdateEditor();
}

// Stores the text and then closes; HideEdit alone closes without storing. UpdateText must come
// first, as it does nothing once FEditorShowing is cleared.
void TCustomGrid::HideEditor() {
    if (FEditorShowing) UpdateText();
    HideEdit();
}

void TCustomGrid::HideEdit() {
    FEditorMode = false;
    if (!FEditorShowing) return;
    // Cleared before the editor is hidden, because losing the focus can run TInplaceEdit::DoExit,
    // which calls UpdateText. With the flag off that call stores nothing.
    FEditorShowing = false;
    // Asked before hiding, since a hidden control can't keep the focus. The grid takes it over so
    // that the keys go on working.
    const bool hadFocus = FInplaceEdit && FInplaceEdit->Focused();
    if (FInplaceEdit) FInplaceEdit->Hide();
    if (hadFocus) SetFocus();
    InvalidateCell(FCol, FRow);
}

void TCustomGrid::UpdateText() {
    if (!FEditorShowing || !FInplaceEdit || !FInplaceEdit->Modified()) return;
    // The mark goes off before the text is handed over, so a second call from within SetEditText
    // does not store it again.
    FInplaceEdit->SetModified(false);
    SetEditText(FCol, FRow, FInplaceEdit->Text());
}

void TCustomGrid::InvalidateEditor() {
    // Loads the cell's text again and drops what was typed.
    if (FEditorShowing && FInplaceEdit) FInplaceEdit->UpdateContents();
}

// Brings the editor in line with the options and the current cell: it hides, creates, loads,
// places and focuses it as needed. Calling it again without a change does no harm to typed text,
// so scrolling and resizing can use it freely.
void TCustomGrid::UpdateEditor() {
    if (!CanEditShow()) {
        if (FEditorShowing) HideEdit();
        return;
    }
    const TRect rect = CellRect(FCol, FRow);
    if (rect.IsEmpty()) {
        // Scrolled out of sight: shown again when the cell comes back.
        if (FInplaceEdit && FEditorShowing) FInplaceEdit->Hide();
        // FEditorShowing and FEditorCell stay as they are, so typed text is still there when the
        // cell returns.
        return;
    }
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        FInplaceEdit->Font().Assign(&Font());
    }
    // False as well for an editor hidden by scrolling, so it can get the focus again when it
    // reappears. The focus is given only if the grid had it; an editor shown by code does not take
    // it from another control.
    const bool wasShowing = FEditorShowing && FInplaceEdit->Visible();
    const bool focus = GridFocused();
    // What the user typed stays while the editor only moves.
    const bool sameCell = FEditorShowing && FEditorCell == TGridCoord{FCol, FRow};
    FEditorShowing = true;
    FEditorCell = TGridCoord{FCol, FRow};
    // Loads the text for a new cell, or when nothing was typed; otherwise the user's text would be
    // lost by a mere scroll.
    if (!sameCell || !FInplaceEdit->Modified()) FInplaceEdit->UpdateContents();
    FInplaceEdit->Move(rect);
    if (focus && !wasShowing) FInplaceEdit->SetFocus();
}

void TCustomGrid::PlaceEditor() {
    // Follows an open editor but does not open one.
    if (FEditorShowing) UpdateEditor();
}

// ---- TInplaceEdit ----

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : TCustomEdit(grid), FGrid(grid) {
    // Hidden before it gets its parent, so it does not appear until Move has given it a place. It
    // is no tab stop, as Tab goes through the grid's own stops.
    SetVisible(false);
    SetBorderStyle(TBorderStyle::bsNone);
    SetAutoSize(false);
    SetTabStop(false);
    SetParent(grid);
}

void TInplaceEdit::WndProc(TMessage& message) {
    TCustomEdit::WndProc(message);
    // The keys that move between cells reach the editor first.
    if (message.Msg == WM_GETDLGCODE) {
        // DLGC_WANTALLKEYS also brings Return and Escape here; the form would otherwise offer them
        // to its default and cancel buttons.
        message.Result |= DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        if (FGrid->Options().Contains(TGridOption::goTabs)) message.Result |= DLGC_WANTTAB;
    }
}

// The bounds come first: UpdateEditRect works from the new client size, and showing last avoids a
// flash at the old place.
void TInplaceEdit::Move(const TRect& rect) {
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    UpdateEditRect();
    if (!Visible()) Show();
}

// The offset of 2 by 2 is the one TStringGrid::DrawCell writes with, so the text does not jump
// when the editor opens. The lower limit of 2 keeps the rectangle from turning inside out in a
// tiny cell.
void TInplaceEdit::UpdateEditRect() {
    // The text stands where the grid writes a cell's text.
    SetEditRect(TRect{2, 2, std::max(ClientWidth() - 2, 2), std::max(ClientHeight(), 2)});
}

// Loads the current cell into the editor. FUpdating silences Change meanwhile, because loading is
// no edit by the user. It is reset on an exception too, or later typing would go unreported.
void TInplaceEdit::UpdateContents() {
    FUpdating = true;
    try {
        FEditStyle = FGrid->GetEditStyle(FGrid->Col(), FGrid->Row());
        SetMaxLength(FGrid->GetEditLimit());
        SetText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
        // After SetText, so that the loaded text does not count as typed and UpdateText does not
        // write it back.
        SetModified(false);
        SelectAll();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    UpdateEditRect();
    Invalidate();
}

void TInplaceEdit::Change() {
    if (FUpdating) return;
    TCustomEdit::Change();
}

void TInplaceEdit::SendToGrid(uint16_t& key, TShiftState shift) {
    FGrid->KeyDown(key, shift);
    // Used up whatever the grid made of it, so the edit does not act on the same key.
    key = 0;
}

// Shares the keys between text and grid. Left and Right leave the cell only from the end of the
// text, without a selection, Ctrl or Shift: in abc, Right moves on with the caret at 3 but not at
// 2. Since the text is selected when the editor opens, the first arrow stays in it unless the cell
// is empty.
void TInplaceEdit::KeyDown(uint16_t& key, TShiftState shift) {
    const bool ctrl = shift.Contains(TShiftStateItem::ssCtrl);
    const bool shiftKey = shift.Contains(TShiftStateItem::ssShift);
    const int32_t length = static_cast<int32_t>(Text().size());
    switch (key) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_ESCAPE:
        case VK_RETURN:
        case VK_F2:
            SendToGrid(key, shift);
            return;
        case VK_TAB:
            if (!shift.Contains(TShiftStateItem::ssAlt)) SendToGrid(key, shift);
            return;
        case VK_LEFT:
            if (!ctrl && !shiftKey && SelLength() == 0 && CaretPos() == 0) {
                SendToGrid(key, shift);
                return;
            }
            break;
        case VK_RIGHT:
            if (!ctrl && !shiftKey && SelLength() == 0 && CaretPos() == length) {
                SendToGrid(key, shift);
                return;
            }
            break;
        case VK_DELETE:
            // In a grid that can't be modified the keys that change the text are dropped: Delete,
            // Shift+Insert, Ctrl+V and Ctrl+X. Ctrl+C passes, so the text can still be copied.
            if (!FGrid->CanEditModify()) key = 0;
            break;
        case VK_INSERT:
            if (shiftKey && !FGrid->CanEditModify()) key = 0;
            break;
        case 'V':
        case 'X':
            if (ctrl && !FGrid->CanEditModify()) key = 0;
            break;
        default:
            break;
    }
    if (key != 0) TCustomEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(char16_t& key) {
    // Return, Escape and Tab did their work as keys.
    if (key == u'\r' || key == 0x1B || key == u'\t') {
        key = 0;
        return;
    }
    // Backspace changes the text, so it is checked like a printed character. A grid whose
    // CanEditAcceptKey takes only digits must therefore accept backspace as well.
    if ((key >= u' ' || key == u'\b') &&
        (!FGrid->CanEditAcceptKey(key) || !FGrid->CanEditModify())) {
        key = 0;
        return;
    }
    TCustomEdit::KeyPress(key);
}

void TInplaceEdit::DoExit() {
    TCustomEdit::DoExit();
    // Leaving for another control hands the text to the grid.
    FGrid->UpdateText();
    FGrid->InvalidateCell(FGrid->Col(), FGrid->Row());
}

// ---- TInplaceEditList ----

TInplaceEditList::TInplaceEditList(TCustomGrid* grid) : TInplaceEdit(grid) {}

TInplaceEditList::~TInplaceEditList() = default;

void TInplaceEditList::SetButtonWidth(int32_t value) {
    FButtonWidth = std::max(value, 0);
    // The text ends before the button, so its rectangle depends on the button's width.
    UpdateEditRect();
    Invalidate();
}

// The button fills the cell's height at the right: in a client width of 100 a button of 16 runs
// from 84 to 100. A simple cell has an empty rectangle, which turns off both drawing and clicks.
TRect TInplaceEditList::ButtonRect() {
    if (FEditStyle == TEditStyle::esSimple) return TRect{};
    const TRect client = ClientRect();
    return TRect{std::max(client.Right - FButtonWidth, 0), 0, client.Right, client.Bottom};
}

bool TInplaceEditList::ListVisible() const {
    return FList && FList->Visible();
}

TWinControl* TInplaceEditList::PickListWindow() const {
    // The editor keeps ownership; the answer is null until the list was first dropped down.
    return FList.get();
}

void TInplaceEditList::UpdateContents() {
    // The open list draws from FItems by index, so it has to be closed before the values are
    // replaced.
    if (ListVisible()) CloseUp(false);
    TInplaceEdit::UpdateContents();
    // The base call above has set FEditStyle for the current cell, which decides whether values
    // are fetched.
    FItems.clear();
    if (FEditStyle == TEditStyle::esPickList)
        FGrid->GetPickListItems(FGrid->Col(), FGrid->Row(), FItems);
}

void TInplaceEditList::UpdateEditRect() {
    const int32_t button = FEditStyle == TEditStyle::esSimple ? 0 : FButtonWidth;
    SetEditRect(TRect{2, 2, std::max(ClientWidth() - 2 - button, 2), std::max(ClientHeight(), 2)});
}

// Opens the list for a pick list cell with values. The popup is made once and reused; it belongs
// to the editor, so its handlers can hold This.
void TInplaceEditList::DropDown() {
    if (FEditStyle != TEditStyle::esPickList || ListVisible() || FItems.empty()) return;
    if (!FList) {
        // A press on the editor (its button) leaves the list to the editor.
        FList = std::make_unique<TPopupList>(this);
        FList->SetName("PickList");
        FList->OnChoose = [this](int32_t index) { Closed(index); };
        FList->OnCancel = [this](TObject*) { Closed(-1); };
        FList->OnDrawItem = [this](TCanvas& canvas, int32_t index, const TRect& rect, bool hot) {
            canvas.Brush().Style = TBrushStyle::bsSolid;
            canvas.Brush().Color = hot ? clHighlight : clWindow;
            canvas.FillRect(rect);
            canvas.SetTextColor(hot ? clHighlightText : clWindowText);
            canvas.SetBkMode(TBkMode::bkTransparent);
            // A clear brush keeps the text from painting its own background over the highlight; it
            // is set back to solid for the drawing that follows.
            canvas.Brush().Style = TBrushStyle::bsClear;
            canvas.TextOut(rect.Left + 2, rect.Top + 1, Wide(FItems[static_cast<size_t>(index)]));
            canvas.Brush().Style = TBrushStyle::bsSolid;
        };
    }
    // The value shown is the one browsed to first.
    int32_t hot = -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (Wide(FItems[i]) == Text()) hot = static_cast<int32_t>(i);
    TCanvas& measure = MeasuringCanvas();
    measure.Font().Assign(&Font());
    // The 2 extra pixels leave one above and one below the text, which OnDrawItem writes one pixel
    // down.
    const int32_t height = measure.TextHeight(u"Wg") + 2;
    FList->Font().Assign(&Font());
    FList->Open(*this, std::vector<int32_t>(FItems.size(), height), kDropDownCount, hot, height);
    Invalidate();
}

void TInplaceEditList::CloseUp(bool accept) {
    if (!ListVisible()) return;
    // The hot item is read before Closed closes the list.
    Closed(accept ? FList->Hot() : -1);
}

// The common end of a choice, a cancel and CloseUp. The list is closed before the value is taken,
// and -1 takes none.
void TInplaceEditList::Closed(int32_t index) {
    FList->Close();
    Invalidate();
    if (index >= 0) Pick(index);
}

void TInplaceEditList::Pick(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(FItems.size())) return;
    if (!FGrid->CanEditModify()) return;
    SetText(Wide(FItems[static_cast<size_t>(index)]));
    // The value reaches the grid later through UpdateText, which passes over text not marked as
    // modified.
    SetModified(true);
    SelectAll();
}

void TInplaceEditList::Paint() {
    // The button goes on top of what the edit paints.
    TInplaceEdit::Paint();
    const TRect button = ButtonRect();
    if (button.IsEmpty()) return;
    TCanvas& canvas = Canvas();
    DrawButtonFace(canvas, button, FButtonDown, false, false);
    // A pressed button moves its sign by one pixel right and down.
    const int32_t shift = FButtonDown ? 1 : 0;
    if (FEditStyle == TEditStyle::esPickList) {
        const TRect arrow{button.Left + 3 + shift, button.Top + shift, button.Right - 3 + shift,
                          button.Bottom + shift};
        DrawArrow(canvas, arrow, TArrowDirection::adDown, clBtnText);
        return;
    }
    // Three dots for the ellipsis.
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = clBtnText;
    const int32_t cx = (button.Left + button.Right) / 2 + shift;
    const int32_t cy = (button.Top + button.Bottom) / 2 + shift;
    // Each dot is 2 by 2 pixels: on a button from 84 to 100 the middle is 92 and the dots start at
    // 87, 91 and 95.
    for (int32_t dx : {-4, 0, 4}) canvas.FillRect(TRect{cx + dx - 1, cy, cx + dx + 1, cy + 2});
}

// The keys of the list and the ellipsis are taken first, as the base class would send Down and
// Return on to the grid. Alt+Down or F4 opens the list, or closes it taking the hot value. F4 with
// Alt is left alone, being the usual key to close a window.
void TInplaceEditList::KeyDown(uint16_t& key, TShiftState shift) {
    const bool alt = shift.Contains(TShiftStateItem::ssAlt);
    if (FEditStyle == TEditStyle::esPickList &&
        ((key == VK_DOWN && alt) || (key == VK_F4 && !alt))) {
        if (ListVisible())
            CloseUp(true);
        else
            DropDown();
        key = 0;
        return;
    }
    if (FEditStyle == TEditStyle::esEllipsis && key == VK_RETURN &&
        shift.Contains(TShiftStateItem::ssCtrl)) {
        FGrid->EditButtonClick();
        key = 0;
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

void TInplaceEditList::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft && PointInRect(ButtonRect(), x, y)) {
        FButtonDown = true;
        Invalidate();
        if (FEditStyle == TEditStyle::esPickList) {
            // A press on the button while the list is open closes it without taking a value.
            if (ListVisible())
                CloseUp(false);
            else
                DropDown();
        }
        // The press does not reach the edit, so caret and selection stay.
        return;
    }
    TInplaceEdit::MouseDown(button, shift, x, y);
}

void TInplaceEditList::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (FButtonDown && button == TMouseButton::mbLeft) {
        FButtonDown = false;
        Invalidate();
        // The ellipsis acts on release, and only if the mouse is still on the button, so a press
        // can be taken back by moving off. A pick list has already acted on the press.
        if (FEditStyle == TEditStyle::esEllipsis && PointInRect(ButtonRect(), x, y))
            FGrid->EditButtonClick();
        return;
    }
    TInplaceEdit::MouseUp(button, shift, x, y);
}

void TInplaceEditList::DoExit() {
    // An open list is given up before the base class hands the text to the grid.
    CloseUp(false);
    TInplaceEdit::DoExit();
}

// Fills the cell and sets the text colour, then lets OnDrawCell draw on top with both in place. A
// focused cell keeps the normal colour unless goDrawFocusSelected is set; the frame drawn by Paint
// marks it.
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
    // Reads the brush back, so the text colour follows the background chosen above without
    // repeating its conditions.
    canvas.SetTextColor(state.Contains(TGridDrawStateItem::gdSelected) &&
                                canvas.Brush().Color == clHighlight
                            ? clHighlightText
                            : Font().Color());
    if (OnDrawCell) OnDrawCell(this, aCol, aRow, rect, state);
}

// Storage reaches only as far as texts were written, so a cell beyond it reads as empty.
std::u16string TStringGrid::Cells(int32_t aCol, int32_t aRow) const {
    if (aCol < 0 || aRow < 0 || aCol >= static_cast<int32_t>(FCells.size()) ||
        aRow >= static_cast<int32_t>(FCells[aCol].size()))
        return {};
    return FCells[aCol][aRow];
}

// Grows the storage just far enough: a first write to column 3, row 5 makes four columns, of which
// only the last has rows, six of them. A cell outside the grid is ignored.
void TStringGrid::SetCells(int32_t aCol, int32_t aRow, const std::u16string& text) {
    if (aCol < 0 || aRow < 0 || aCol >= ColCount() || aRow >= RowCount()) return;
    if (static_cast<int32_t>(FCells.size()) <= aCol) FCells.resize(aCol + 1);
    if (static_cast<int32_t>(FCells[aCol].size()) <= aRow) FCells[aCol].resize(aRow + 1);
    FCells[aCol][aRow] = text;
    InvalidateCell(aCol, aRow);
}

// With an OnDrawCell handler the cell's text is left to the handler; otherwise it is written here
// over the background.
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

std::u16string TStringGrid::GetEditText(int32_t aCol, int32_t aRow) {
    return Cells(aCol, aRow);
}

// Where UpdateText delivers the editor's text; SetCells stores it and repaints the cell.
void TStringGrid::SetEditText(int32_t aCol, int32_t aRow, const std::u16string& value) {
    SetCells(aCol, aRow, value);
}

// Moves the texts in the same way MoveColumn moves the widths, so each column keeps its own. The
// storage may be shorter than the grid and is first extended to cover both places: with two stored
// columns, moving 1 to 4 makes five before the column is taken out.
void TStringGrid::ColumnMoved(int32_t fromIndex, int32_t toIndex) {
    if (static_cast<int32_t>(FCells.size()) <= std::max(fromIndex, toIndex))
        FCells.resize(static_cast<size_t>(std::max(fromIndex, toIndex) + 1));
    std::vector<std::u16string> column = std::move(FCells[static_cast<size_t>(fromIndex)]);
    FCells.erase(FCells.begin() + fromIndex);
    FCells.insert(FCells.begin() + toIndex, std::move(column));
}

}  // namespace platform
