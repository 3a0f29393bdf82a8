// Grids: the grid base (fixed and scrolling rows and columns of their own
// widths and heights, the current cell moved by keys and the mouse, the cell
// at a point and a cell's rectangle, scrolling, and cell painting through
// the canvas with the cell's state), the draw grid that leaves painting to
// OnDrawCell, and the string grid that keeps a text per cell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/set.h"
#include "platform/ui/controls.h"

namespace platform {

enum class TGridDrawStateItem : uint8_t { gdSelected = 0, gdFocused = 1, gdFixed = 2 };
using TGridDrawState = TSet<TGridDrawStateItem, 8>;

enum class TGridOption : uint8_t {
    goFixedVertLine = 0,
    goFixedHorzLine = 1,
    goVertLine = 2,
    goHorzLine = 3,
    goRangeSelect = 4,
    goDrawFocusSelected = 5,
    goRowSizing = 6,
    goColSizing = 7,
    goRowMoving = 8,
    goColMoving = 9,
    goEditing = 10,
    goTabs = 11,
    goRowSelect = 12,
    goAlwaysShowEditor = 13,
    goThumbTracking = 14,
};
using TGridOptions = TSet<TGridOption, 16>;

// A cell by column and row.
struct TGridCoord {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TGridCoord&) const = default;
};

using TSelectCellEvent =
    std::function<void(TObject* sender, int32_t aCol, int32_t aRow, bool& canSelect)>;
using TDrawCellEvent = std::function<void(TObject* sender, int32_t aCol, int32_t aRow,
                                          const TRect& rect, TGridDrawState state)>;

// The grid base. Columns and rows count from 0; the first FixedCols columns
// and FixedRows rows stay in place, the others scroll (LeftCol and TopRow
// are the first scrolling ones shown). The current cell (Col, Row) is never
// a fixed cell; the arrows, Home, End (with Ctrl: of the whole grid), Page
// Up and Page Down move it, and so does a click on a scrolling cell; each
// move asks SelectCell first and scrolls the new cell into view. Painting
// asks DrawCell for each visible cell with its state: gdFixed for fixed
// cells, gdSelected and gdFocused for the current cell (gdFocused only
// while the grid has the focus).
class TCustomGrid : public TCustomControl {
  public:
    explicit TCustomGrid(TComponent* owner);
    std::string ClassName() const override { return "TCustomGrid"; }

    int32_t ColCount() const { return FColCount; }
    void SetColCount(int32_t value);
    int32_t RowCount() const { return FRowCount; }
    void SetRowCount(int32_t value);
    int32_t FixedCols() const { return FFixedCols; }
    void SetFixedCols(int32_t value);
    int32_t FixedRows() const { return FFixedRows; }
    void SetFixedRows(int32_t value);
    int32_t DefaultColWidth() const { return FDefaultColWidth; }
    // Sets every column's width.
    void SetDefaultColWidth(int32_t value);
    int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int32_t value);
    int32_t ColWidths(int32_t index) const;
    void SetColWidths(int32_t index, int32_t value);
    int32_t RowHeights(int32_t index) const;
    void SetRowHeights(int32_t index, int32_t value);
    int32_t GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int32_t value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor value);

    int32_t Col() const { return FCol; }
    void SetCol(int32_t value);
    int32_t Row() const { return FRow; }
    void SetRow(int32_t value);
    // Moves the current cell (SelectCell decides; a fixed cell is refused).
    void FocusCell(int32_t aCol, int32_t aRow);
    int32_t LeftCol() const { return FLeftCol; }
    void SetLeftCol(int32_t value);
    int32_t TopRow() const { return FTopRow; }
    void SetTopRow(int32_t value);
    // The scrolling columns and rows shown whole.
    int32_t VisibleColCount();
    int32_t VisibleRowCount();

    // The cell at a client point; (-1, -1) outside every cell.
    TGridCoord MouseCoord(int32_t x, int32_t y);
    void MouseToCell(int32_t x, int32_t y, int32_t& aCol, int32_t& aRow);
    // A cell's rectangle in client pixels (without the grid lines after
    // it); an empty rectangle for a cell not shown.
    TRect CellRect(int32_t aCol, int32_t aRow);
    // Repaints one cell.
    void InvalidateCell(int32_t aCol, int32_t aRow);

    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;

    void WndProc(TMessage& message) override;

  protected:
    // Whether the current cell may move there (fires OnSelectCell).
    virtual bool SelectCell(int32_t aCol, int32_t aRow);
    // Paints one cell on Canvas inside Rect (clipped to it).
    virtual void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) = 0;
    virtual void TopLeftChanged();
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;
    void CreateWnd() override;

  private:
    void MoveCurrent(int32_t aCol, int32_t aRow);
    void ScrollToCurrent();
    void ClampTopLeft();
    void UpdateScrollBars();
    int32_t LineX(int32_t col) const;
    int32_t FixedWidth() const;
    int32_t FixedHeight() const;
    int32_t MaxLeftCol();
    int32_t MaxTopRow();
    void Scroll(TScrollBarKind kind, uint16_t code, int32_t position);

    int32_t FColCount = 5;
    int32_t FRowCount = 5;
    int32_t FFixedCols = 1;
    int32_t FFixedRows = 1;
    int32_t FDefaultColWidth = 64;
    int32_t FDefaultRowHeight = 24;
    std::vector<int32_t> FColWidths;
    std::vector<int32_t> FRowHeights;
    int32_t FGridLineWidth = 1;
    TGridOptions FOptions;
    TColor FFixedColor = clBtnFace;
    int32_t FCol = 1;
    int32_t FRow = 1;
    int32_t FLeftCol = 1;
    int32_t FTopRow = 1;
};

// A grid painted by OnDrawCell (an unset handler leaves the cells empty).
class TDrawGrid : public TCustomGrid {
  public:
    explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
    std::string ClassName() const override { return "TDrawGrid"; }
    TDrawCellEvent OnDrawCell;

  protected:
    // Fills the cell (fixed colour, highlight for a selected one, else the
    // grid's colour), then fires OnDrawCell.
    void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) override;
};

// A draw grid with a text per cell (16-bit), drawn 2 pixels in from the
// cell's left and top unless OnDrawCell paints it.
class TStringGrid : public TDrawGrid {
  public:
    explicit TStringGrid(TComponent* owner) : TDrawGrid(owner) {}
    std::string ClassName() const override { return "TStringGrid"; }
    // The text of cell (ACol, ARow); empty outside the grid.
    std::u16string Cells(int32_t aCol, int32_t aRow) const;
    void SetCells(int32_t aCol, int32_t aRow, const std::u16string& text);

  protected:
    void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) override;

  private:
    std::vector<std::vector<std::u16string>> FCells;
};

}  // namespace platform
