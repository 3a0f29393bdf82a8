// Table borders dragged by the mouse: a column border between two cells
// (neither gets narrower than 180 twips), a table's left or right edge, and
// a row's bottom border. A drag line follows the mouse; the drop writes the
// new widths or height as one undo step.
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tablewidths.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

namespace A = AttrCode;

// The border kinds among the hit flags of a table border.
constexpr uint16_t kLeftEdge = 1;
constexpr uint16_t kRightEdge = 2;
constexpr uint16_t kTopEdge = 4;
constexpr uint16_t kRowEdge = 8;
constexpr uint16_t kOuterEdge = 0x800;
// No cell gets narrower than this by a column border drag (twips).
constexpr int32_t kMinCellWidth = 180;
// A row dragged lower than this (twips) loses its fixed height.
constexpr int32_t kMinRowHeight = 11;
// The table's layout option that keeps it at the width it was given.
constexpr uint16_t kLayoutKeepWidth = 0x4000;
// The reason of the delay timer that refreshes a linked view.
constexpr int32_t kReasonLinkedView = 17;
// The drag line's kinds: none, horizontal, vertical.
constexpr int32_t kLineNone = 0;
constexpr int32_t kLineHorizontal = 2;
constexpr int32_t kLineVertical = 3;

// A cell's width in twips: its stored COLWIDTH first, else its measured
// width (or the other way round).
int32_t StoredWidth(const TParagraph* cell) {
    int32_t v = 0;
    return cell->FindAttr(A::ColWidth, v) ? v : 0;
}
int32_t WidthStoredFirst(const TParagraph* cell) {
    const int32_t stored = StoredWidth(cell);
    return stored > 0 ? stored : cell->MeasuredWidthTwips();
}
int32_t WidthMeasuredFirst(const TParagraph* cell) {
    const int32_t measured = cell->MeasuredWidthTwips();
    return measured > 0 ? measured : StoredWidth(cell);
}

// A table's width in twips: its BoxWidth, else its measured width, else
// (not measured as a whole) the widths of its first row.
int32_t TableWidth(const TParagraph* table) {
    int32_t width = table->GetAttr(A::BoxWidth, 0);
    if (width <= 0) width = table->MeasuredWidthTwips();
    if (width <= 0 && table->FirstRow()) {
        width = 0;
        for (TParagraph* c = table->FirstRow()->FirstChild(); c; c = c->Next())
            width += WidthMeasuredFirst(c);
    }
    return width;
}

// Writes Width as the cell's COLWIDTH (its percentage dropped).
void WriteWidth(TParagraph* cell, int32_t width) {
    cell->SetAttr(A::ColWidth, width);
    cell->DeleteAttr(A::ColWidthPercent);
}

}  // namespace

int32_t TLXOCustomRtfEdit::PixelsToTwips(int32_t pixels) const {
    const int32_t zoom = std::max(1, GetZoomPercent());
    return platform::MulDiv(pixels, 1440 * 100, ScreenPixelsPerInch() * zoom);
}

int32_t TLXOCustomRtfEdit::TwipsToPixels(int32_t twips) const {
    const int32_t zoom = std::max(1, GetZoomPercent());
    return platform::MulDiv(twips, ScreenPixelsPerInch() * zoom, 1440 * 100);
}

void TLXOCustomRtfEdit::StartBorderDrag() {
    FResizeStartX = FDownPoint.X;
    FBorderDragging = true;
    FResizeMinX = 0;
    FResizeMaxX = INT_MAX;
    if ((FResizeMode & kRightEdge) && !(FResizeMode & kOuterEdge) && FResizePar) {
        // Between two cells: both keep at least the smallest width.
        FResizeMinX = FResizeStartX - TwipsToPixels(WidthStoredFirst(FResizePar) - kMinCellWidth);
        if (TParagraph* next = FResizePar->NextCellInRow())
            FResizeMaxX = FResizeStartX + TwipsToPixels(WidthStoredFirst(next) - kMinCellWidth);
    }
}

void TLXOCustomRtfEdit::BorderDragMove(int32_t x, int32_t y) {
    if (!FResizePar || !FResizePar->HasState(kParCell)) return;
    if (FResizeMode & (kLeftEdge | kRightEdge))
        FPaintEngine->SetDragLine(kLineVertical, std::clamp(x, FResizeMinX, FResizeMaxX));
    else if (FResizeMode & (kTopEdge | kRowEdge))
        FPaintEngine->SetDragLine(kLineHorizontal, y);
}

void TLXOCustomRtfEdit::DropBorder(int32_t x, int32_t y, platform::TShiftState shift) {
    TParagraph* cell = FResizePar;
    const bool lineShown = FPaintEngine->DragLineKind() != kLineNone;
    if (lineShown) FPaintEngine->SetDragLine(kLineNone, 0);
    if (GetReadonly() || !cell || FResizeMode == 0 || !lineShown) return;
    x = std::max(x, FResizeMinX);
    const int32_t h = PixelsToTwips(std::min(x, FResizeMaxX) - FResizeStartX);
    const bool ctrl = shift.Contains(platform::TShiftStateItem::ssCtrl);
    const bool percent = FPaintEngine->EditOptionsEx.Contains(lxoAlwaysColWidthPC);
    TLXORTFDataCollection* doc = GetDataCollection();
    TParagraph* table = cell->Table();
    bool changed = false;
    doc->StartNewUndoStep();
    doc->BeginUndoGroup();
    try {
        if (FResizeMode & kRowEdge) {
            // The row's top: the window place of its first cell's text.
            TParagraph* row = cell->Row();
            TParagraph* first = row ? row->FirstChild() : nullptr;
            while (first && first->HasChildren()) first = first->FirstChild();
            int32_t entry = 0, wx = 0, top = 0;
            if (first &&
                FPaintEngine->PositionToWindow(first->Block(), first, 0, entry, wx, top,
                                               TLXORTFEnginePaint::kPosWindowRelative) &&
                Changing()) {
                const int32_t height = PixelsToTwips(y - top);
                const bool noMin =
                    doc->HasFormatOption(TLXOFormatOption::lxofIgnoreMinimumRowheight);
                const bool noMax =
                    doc->HasFormatOption(TLXOFormatOption::lxofIgnoreMaximumRowheight);
                if (height < kMinRowHeight) {
                    row->DeleteAttr(A::BoxMinHeight);
                    row->DeleteAttr(A::BoxMaxHeight);
                } else if (noMin == noMax) {
                    row->SetAttr(A::BoxMinHeight, height);
                    if (ctrl)
                        row->SetAttr(A::BoxMaxHeight, height);
                    else
                        row->DeleteAttr(A::BoxMaxHeight);
                } else if (noMin) {
                    row->DeleteAttr(A::BoxMinHeight);
                    row->SetAttr(A::BoxMaxHeight, height);
                } else {
                    row->SetAttr(A::BoxMinHeight, height);
                    row->DeleteAttr(A::BoxMaxHeight);
                }
                changed = true;
            }
        } else if ((FResizeMode & kLeftEdge) && (FResizeMode & kOuterEdge)) {
            if (table && Changing()) {
                table->SetAttr(A::BoxMarginLeft, table->GetAttr(A::BoxMarginLeft, 0) + h);
                if (ctrl) FitTableWidths(table, true, TableWidth(table), percent);
                changed = true;
            }
        } else if ((FResizeMode & kRightEdge) && Changing()) {
            if (FResizeMode & kOuterEdge) {
                if (table) {
                    const int32_t old = TableWidth(table);
                    if (FPaintEngine->GetRTFData()->FormatOptionsEx.Contains(
                            TLXOFormatOptionEx::lxofKeepTablesInTextArea) ||
                        old >= FPageWidthTwips)
                        table->SetLayoutFlags(table->Options() | kLayoutKeepWidth);
                    table->SetAttr(A::BoxWidth, std::max(1, old + h));
                    FitTableWidths(table, ctrl, old + h, percent);
                    changed = true;
                }
            } else if (TParagraph* next = cell->NextCellInRow()) {
                const int32_t mine = WidthMeasuredFirst(cell) + h;
                const int32_t theirs = WidthStoredFirst(next) - h;
                // The one cell, or its whole column.
                const bool oneCell =
                    FPaintEngine->EditOptions.Contains(lxoTableOneCellResizing) != ctrl;
                std::vector<std::pair<TParagraph*, TParagraph*>> pairs;
                if (oneCell || !table) {
                    pairs.emplace_back(cell, next);
                } else {
                    const int32_t index = cell->CellIndex();
                    for (TParagraph* r = table->FirstChild(); r; r = r->Next()) {
                        if (r->ParType() != kParTypeRow) continue;
                        TParagraph* c = r->CellAt(index);
                        if (c) pairs.emplace_back(c, c->NextCellInRow());
                    }
                }
                for (auto& [c, n] : pairs) {
                    if (mine > 0) WriteWidth(c, mine);
                    if (n && theirs > 0) WriteWidth(n, theirs);
                }
                if (percent && table) FitTableWidths(table, true, TableWidth(table), true);
                changed = true;
            }
        }
    } catch (...) {
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
    if (!changed) return;
    ReformatAll(true, true);
    if (FResizeMode & kRowEdge) StartDelayTimer(kReasonLinkedView);
    Repaint();
    DoChange();
    FocusChanged(true);
}

}  // namespace richtext
