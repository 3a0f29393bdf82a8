// Grids: the grid base (fixed and scrolling rows and columns of their own
// widths and heights, the current cell moved by keys and the mouse, the cell
// at a point and a cell's rectangle, scrolling, cell painting through the
// canvas with the cell's state, rows and columns sized and columns moved by
// the mouse, per-column tab stops, and the in-place editor with its pick
// list and ellipsis button), the draw grid that leaves painting to
// OnDrawCell, and the string grid that keeps a text per cell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/set.h"
#include "platform/ui/controls.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TCustomGrid;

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

// How the in-place editor of a cell looks: a plain edit, one with a button
// that runs the grid's edit-button click, or one with a button that drops
// down a list of values to pick from.
enum class TEditStyle : uint8_t { esSimple = 0, esEllipsis = 1, esPickList = 2 };

// The in-place editor: an edit without frame placed over the grid's current
// cell. It shows the grid's edit text; what the user changed goes to the
// grid (SetEditText) when the editor hides or leaves the cell (UpdateText).
// It hands the grid the keys that move between cells (Up, Down, the page
// keys, Tab, Return, Escape, F2; Left at the start and Right at the end).
// Owned by its grid as a component.
class TInplaceEdit : public TCustomEdit {
  public:
    explicit TInplaceEdit(TCustomGrid* grid);
    std::string ClassName() const override { return "TInplaceEdit"; }
    TCustomGrid* Grid() const { return FGrid; }
    // Places the editor over a cell's rectangle (client pixels of the grid)
    // and shows it.
    virtual void Move(const TRect& rect);
    // Takes the current cell's text, limit and style from the grid.
    virtual void UpdateContents();
    TEditStyle EditStyle() const { return FEditStyle; }

    void WndProc(TMessage& message) override;

  protected:
    // OnChange, not while UpdateContents sets the text.
    void Change() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void DoExit() override;
    // The place of the text inside the editor (the button's room taken off).
    virtual void UpdateEditRect();
    // The grid handles the key (and uses it up).
    void SendToGrid(uint16_t& key, TShiftState shift);
    TCustomGrid* FGrid;
    TEditStyle FEditStyle = TEditStyle::esSimple;
    bool FUpdating = false;
};

// An in-place editor with a button at its right for the ellipsis and pick
// list styles: a click on the button (or Ctrl+Return) runs the grid's
// edit-button click for an ellipsis; for a pick list the button, Alt+Down or
// F4 drops down the values the grid gives (GetPickListItems) under the
// cell, where the arrows browse, Return or a click picks (the text takes
// the value) and Escape, Alt+Up or a press elsewhere closes without one.
class TInplaceEditList : public TInplaceEdit {
  public:
    explicit TInplaceEditList(TCustomGrid* grid);
    ~TInplaceEditList() override;
    std::string ClassName() const override { return "TInplaceEditList"; }
    int32_t ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int32_t value);
    // The button's rectangle in the editor's client pixels (empty for
    // esSimple).
    TRect ButtonRect();
    // Whether the pick list shows now, and its window (nullptr before the
    // first drop-down).
    bool ListVisible() const;
    TWinControl* PickListWindow() const;
    const std::vector<std::string>& PickItems() const { return FItems; }
    // Drops the pick list down (esPickList) and closes it; Accept puts the
    // value browsed to into the text.
    void DropDown();
    void CloseUp(bool accept);
    void UpdateContents() override;
    // The key handling as the user's keys reach it (Alt+Down drops down).
    void DoKey(uint16_t key, TShiftState shift) { KeyDown(key, shift); }

  protected:
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void DoExit() override;
    void UpdateEditRect() override;

  private:
    // The list closed, with the value chosen (-1: none).
    void Closed(int32_t index);
    void Pick(int32_t index);
    int32_t FButtonWidth = 16;
    bool FButtonDown = false;
    std::vector<std::string> FItems;
    std::unique_ptr<TPopupList> FList;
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
    // Whether Tab stops at a column (true for new columns).
    bool TabStops(int32_t index) const;
    void SetTabStops(int32_t index, bool value);
    // The pixels between two columns (rows): GridLineWidth where lines of
    // that direction are drawn, else nothing.
    int32_t ColLineWidth() const;
    int32_t RowLineWidth() const;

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

    // ---- the in-place editor ----
    // Editor mode: the editor shows over the current cell when CanEditShow
    // allows it (goEditing, no goRowSelect). Leaving editor mode hides it.
    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool value);
    // The editor (nullptr until first shown).
    TInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    bool EditorShowing() const;
    void ShowEditor();
    // Hands the editor's text to the grid (UpdateText) and hides it,
    // ending editor mode.
    virtual void HideEditor();
    // Re-reads the current cell's text into a shown editor.
    void InvalidateEditor();

    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;

    void WndProc(TMessage& message) override;

  protected:
    friend class TInplaceEdit;
    friend class TInplaceEditList;
    // Whether the current cell may move there (fires OnSelectCell).
    virtual bool SelectCell(int32_t aCol, int32_t aRow);
    // The editor this grid makes (owned by the grid): a list editor, which
    // shows as a plain edit for esSimple cells.
    virtual TInplaceEdit* CreateEditor();
    // Whether the editor may show now: goEditing, no goRowSelect, editor
    // mode or goAlwaysShowEditor, a current cell that is not fixed.
    virtual bool CanEditShow();
    // Whether the current cell may be changed (asked before the editor
    // takes a key that changes the text).
    virtual bool CanEditModify();
    virtual bool CanEditAcceptKey(char16_t key);
    virtual std::u16string GetEditText(int32_t aCol, int32_t aRow);
    virtual void SetEditText(int32_t aCol, int32_t aRow, const std::u16string& value);
    // The most characters the editor takes (0: no limit).
    virtual int32_t GetEditLimit();
    virtual TEditStyle GetEditStyle(int32_t aCol, int32_t aRow);
    // The values the pick list of a cell offers.
    virtual void GetPickListItems(int32_t aCol, int32_t aRow, std::vector<std::string>& items);
    // The ellipsis button was clicked.
    virtual void EditButtonClick();
    // Hands the editor's text to the grid (SetEditText) when the user
    // changed it.
    void UpdateText();
    // Shows, moves or hides the editor as CanEditShow and the current
    // cell's place say.
    void UpdateEditor();
    // Whether a press at a client point would size a column or row.
    bool OnSizingLine(int32_t x, int32_t y) {
        return SizingColAt(x, y) >= 0 || SizingRowAt(x, y) >= 0;
    }
    // A mouse drag sizes a column or row now.
    bool LineSizing() const {
        return FSizing == TSizingState::gsColSizing || FSizing == TSizingState::gsRowSizing;
    }
    // Hides the editor without handing its text over, ending editor mode.
    void HideEdit();
    // The next column after From (before it with Back) with a tab stop
    // among the scrolling ones; -1 when there is none.
    int32_t NextTabStop(int32_t from, bool back) const;
    // The grid or its editor has the focus.
    bool GridFocused() const;
    // After the user sized columns or rows, moved a column.
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void ColumnMoved(int32_t fromIndex, int32_t toIndex);
    // Moves a column (its width and tab stop, the current column with it),
    // then ColumnMoved.
    void MoveColumn(int32_t fromIndex, int32_t toIndex);
    // A left press on a title with goColMoving started a column move; the
    // release drops the column there.
    bool ColumnMoving() const { return FSizing == TSizingState::gsColMoving; }
    // Paints one cell on Canvas inside Rect (clipped to it).
    virtual void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) = 0;
    virtual void TopLeftChanged();
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;
    void CreateWnd() override;
    // The scroll bars from the rows and columns beyond the view; a scroll
    // bar's message moves the view (descendants that show other rows than
    // their own, a dataset's, keep their own bar).
    virtual void UpdateScrollBars();
    virtual void Scroll(TScrollBarKind kind, uint16_t code, int32_t position);

  private:
    enum class TSizingState : uint8_t { gsNormal, gsRowSizing, gsColSizing, gsColMoving };
    // The line at a client point that the mouse can size: the column (row)
    // before it, or -1.
    int32_t SizingColAt(int32_t x, int32_t y);
    int32_t SizingRowAt(int32_t x, int32_t y);
    void PlaceEditor();
    void MoveCurrent(int32_t aCol, int32_t aRow);
    void ScrollToCurrent();
    void ClampTopLeft();
    int32_t LineX(int32_t col) const;
    int32_t FixedWidth() const;
    int32_t FixedHeight() const;
    int32_t MaxLeftCol();
    int32_t MaxTopRow();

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
    std::vector<bool> FTabStops;
    TInplaceEdit* FInplaceEdit = nullptr;
    bool FEditorMode = false;
    bool FEditorShowing = false;
    TGridCoord FEditorCell{-1, -1};
    TSizingState FSizing = TSizingState::gsNormal;
    int32_t FSizingIndex = -1;
    int32_t FSizingOrigin = 0;
    int32_t FSizingStart = 0;
    int32_t FMoveFrom = -1;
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
// cell's left and top unless OnDrawCell paints it. Its editor edits the
// cell's text; a moved column takes its texts along.
class TStringGrid : public TDrawGrid {
  public:
    explicit TStringGrid(TComponent* owner) : TDrawGrid(owner) {}
    std::string ClassName() const override { return "TStringGrid"; }
    // The text of cell (ACol, ARow); empty outside the grid.
    std::u16string Cells(int32_t aCol, int32_t aRow) const;
    void SetCells(int32_t aCol, int32_t aRow, const std::u16string& text);

  protected:
    void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) override;
    std::u16string GetEditText(int32_t aCol, int32_t aRow) override;
    void SetEditText(int32_t aCol, int32_t aRow, const std::u16string& value) override;
    void ColumnMoved(int32_t fromIndex, int32_t toIndex) override;

  private:
    std::vector<std::vector<std::u16string>> FCells;
};

}  // namespace platform
