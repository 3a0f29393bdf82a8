// The data-aware grid: a grid base whose rows show the records of a data
// link's window (a title row and an indicator column in front), with its
// columns bound to fields, the dg options, selected rows as a bookmark list
// and the cell painting and highlighting that descendants override.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/system/set.h"
#include "platform/ui/grids.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TCustomDBGrid;

enum class TDBGridOption : uint8_t {
    dgEditing = 0,
    dgAlwaysShowEditor = 1,
    dgTitles = 2,
    dgIndicator = 3,
    dgColumnResize = 4,
    dgColLines = 5,
    dgRowLines = 6,
    dgTabs = 7,
    dgRowSelect = 8,
    dgAlwaysShowSelection = 9,
    dgConfirmDelete = 10,
    dgCancelOnExit = 11,
    dgMultiSelect = 12,
};
using TDBGridOptions = TSet<TDBGridOption, 16>;

enum class TColumnButtonStyle : uint8_t { cbsAuto = 0, cbsEllipsis = 1, cbsNone = 2 };

// A column's title: caption (the field's display name unless set), font,
// colour and alignment.
class TColumnTitle {
  public:
    std::string Caption;
    TFont Font;
    TColor Color = clBtnFace;
    TAlignment Alignment = TAlignment::taLeftJustify;
};

// One column of a data grid, bound to a field of the dataset by name.
// Owned by its grid's column list.
class TColumn : public TPersistent {
  public:
    explicit TColumn(TCustomDBGrid* grid);
    std::string ClassName() const override { return "TColumn"; }

    TCustomDBGrid* Grid() const { return FGrid; }
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& value);
    // The field of the grid's dataset named FieldName; nullptr when the
    // dataset is closed or has no such field.
    TField* Field() const;
    TColumnTitle& Title() { return FTitle; }
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    std::vector<std::string>& PickList() { return FPickList; }
    TColumnButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TColumnButtonStyle value) { FButtonStyle = value; }
    // The column's width in pixels (64 until set).
    virtual int32_t Width() const { return FWidth; }
    virtual void SetWidth(int32_t value);
    // Forgets what was set: caption, colours, alignment and width.
    virtual void RestoreDefaults();
    // The title's caption (the field's display name when none is set).
    std::string TitleCaption() const;
    // The grid column index of this column (indicator included).
    int32_t Index() const;

  protected:
    TCustomDBGrid* FGrid;

  private:
    friend class TDBGridColumns;
    std::string FFieldName;
    TColumnTitle FTitle;
    TFont FFont;
    TColor FColor = clWindow;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    bool FVisible = true;
    bool FReadOnly = false;
    std::vector<std::string> FPickList;
    TColumnButtonStyle FButtonStyle = TColumnButtonStyle::cbsAuto;
    int32_t FWidth = 64;
};

// The columns of a data grid. Empty, the grid shows one column per visible
// field (the columns "in their default state"); Add makes them the grid's
// own. The list owns its columns.
class TDBGridColumns {
  public:
    explicit TDBGridColumns(TCustomDBGrid* grid) : FGrid(grid) {}
    virtual ~TDBGridColumns() = default;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TColumn* Items(int32_t index) const;
    TColumn* operator[](int32_t index) const { return Items(index); }
    // A new column at the end, made by the grid's column factory.
    TColumn* Add();
    void Clear();
    // Whether the columns follow the dataset's fields (none added).
    bool DefaultState() const { return !FCustom; }
    // Rebuilds the default columns from the dataset's fields.
    void RebuildDefault();

  private:
    friend class TCustomDBGrid;
    TCustomDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems;
    bool FCustom = false;
};

// The selected rows of a grid: bookmarks in the dataset's order.
class TBookmarkList {
  public:
    explicit TBookmarkList(TCustomDBGrid* grid) : FGrid(grid) {}
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    const TBookmark& Items(int32_t index) const { return FList[static_cast<size_t>(index)]; }
    // Whether the dataset's current record is in the list; setting adds or
    // removes it.
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    bool Find(const TBookmark& bookmark, int32_t& index) const;
    void Clear();

  private:
    TCustomDBGrid* FGrid;
    std::vector<TBookmark> FList;
};

using TDrawColumnCellEvent = std::function<void(TObject* sender, const TRect& rect, int32_t dataCol,
                                                TColumn* column, TGridDrawState state)>;
using TDBGridClickEvent = std::function<void(TColumn* column)>;

// The grid's view of its data source: forwards the notices to the grid.
class TGridDataLink : public TDataLink {
  public:
    explicit TGridDataLink(TCustomDBGrid* grid) : FGrid(grid) {}
    std::string ClassName() const override { return "TGridDataLink"; }

  protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int32_t distance) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

  private:
    TCustomDBGrid* FGrid;
};

// The data grid. Grid row 0 is the title row with dgTitles; the data rows
// after it show the link's window of records, the current record's row
// being the grid's current row. Grid column 0 is the indicator with
// dgIndicator (IndicatorOffset 1); the data columns follow. Up and Down (and
// the page keys) move the dataset; Down on its last record appends one when
// the grid may edit and insert. A click on a data row moves the dataset to
// that row's record. With dgEditing the in-place editor edits the current
// field: its text waits in the grid's edit buffer and goes into the field
// when the editor hides, the column changes or the record is posted; Escape
// in the editor drops it, Escape on the grid cancels the record's changes.
// A column's pick list or ellipsis button shows in its editor. With
// dgColumnResize columns are sized at their titles' edges and moved by
// dragging their titles.
//
// Ownership: the data source is not owned. Threading: the UI thread.
class TCustomDBGrid : public TCustomGrid {
  public:
    explicit TCustomDBGrid(TComponent* owner);
    ~TCustomDBGrid() override;
    std::string ClassName() const override { return "TCustomDBGrid"; }

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* value);
    TGridDataLink& DataLink() { return *FDataLink; }
    TDBGridColumns& Columns() { return *FColumns; }
    virtual TDBGridOptions Options() const { return FOptions; }
    virtual void SetOptions(TDBGridOptions value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value) { FDefaultDrawing = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    TFont& TitleFont() { return FTitleFont; }
    TBookmarkList& SelectedRows() { return FSelectedRows; }
    // 1 with dgIndicator, else 0.
    int32_t IndicatorOffset() const;
    // The data column of the current cell (0-based) and its field.
    int32_t SelectedIndex() const;
    void SetSelectedIndex(int32_t value);
    TField* SelectedField() const;
    // The data column count (the grid's columns less the indicator).
    int32_t DataColCount() const { return FColumns->Count(); }
    // The row height every data row takes.
    int32_t RowHeight() const { return DefaultRowHeight(); }

    TDrawColumnCellEvent OnDrawColumnCell;
    TDBGridClickEvent OnCellClick;
    TDBGridClickEvent OnTitleClick;
    // The ellipsis button of a column's editor was clicked.
    TNotifyEvent OnEditButtonClick;
    // After the user moved a column (data column indices).
    std::function<void(TObject* sender, int32_t fromIndex, int32_t toIndex)> OnColumnMoved;

    // Paints a data cell the default way: the field's text 2 pixels in from
    // the left and top on the current brush, aligned as the column says.
    void DefaultDrawColumnCell(const TRect& rect, int32_t dataCol, TColumn* column,
                               TGridDrawState state);
    // Paints a cell's text the default way on the canvas.
    void DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState state);

    // Called by the data link.
    virtual void LinkActive(bool value);
    void DataChanged();
    void Scrolled(int32_t distance);
    // Writes the edit buffer into its field when it was changed.
    void UpdateData();
    void HideEditor() override;

  protected:
    // The columns this grid makes (descendants make their own kind).
    virtual std::unique_ptr<TDBGridColumns> CreateColumns();
    virtual std::unique_ptr<TColumn> CreateColumn();
    // Replaces the column list by one from CreateColumns (a descendant's
    // constructor calls it once).
    void InitColumns();
    virtual void LayoutChanged();
    virtual void SetColumnAttributes();
    void DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) override;
    virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
    virtual void DrawColumnCell(const TRect& rect, int32_t dataCol, TColumn* column,
                                TGridDrawState state);
    // Whether a data cell shows as selected: the current row with
    // dgRowSelect, or a row in SelectedRows.
    virtual bool HighlightCell(int32_t dataCol, int32_t dataRow, const std::string& value,
                               TGridDrawState state);
    virtual void TitleClick(TColumn* column);
    virtual void CellClick(TColumn* column);
    // Moves the dataset when the current row moves.
    bool SelectCell(int32_t aCol, int32_t aRow) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    void Resize() override;
    // The vertical bar stands for the dataset's records (where the dataset
    // counts them), the rows on show its page; moving it moves the dataset.
    void UpdateScrollBars() override;
    void Scroll(TScrollBarKind kind, uint16_t code, int32_t position) override;
    // The editor: shown for a column with a field; the text is the field's,
    // a change goes to the edit buffer; a column that may be changed puts
    // the dataset into edit state.
    bool CanEditShow() override;
    bool CanEditModify() override;
    std::u16string GetEditText(int32_t aCol, int32_t aRow) override;
    void SetEditText(int32_t aCol, int32_t aRow, const std::u16string& value) override;
    int32_t GetEditLimit() override;
    TEditStyle GetEditStyle(int32_t aCol, int32_t aRow) override;
    void GetPickListItems(int32_t aCol, int32_t aRow, std::vector<std::string>& items) override;
    // Fires OnEditButtonClick.
    void EditButtonClick() override;
    // Sized columns take their widths; a sized data row sets the height of
    // every data row; a moved column moves in Columns.
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void ColumnMoved(int32_t fromIndex, int32_t toIndex) override;
    // The grid column of a data column and back.
    int32_t RawToDataColumn(int32_t aCol) const { return aCol - IndicatorOffset(); }
    int32_t DataToRawColumn(int32_t aCol) const { return aCol + IndicatorOffset(); }
    // The row of the grid that shows the link's active record.
    int32_t TitleOffset() const;
    // Whether the grid may change the dataset.
    bool CanModify() const;
    // Makes the row's record the link's active record; answers the previous
    // one (restore with SetActiveRecord); -1 when the row has no record.
    int32_t ActivateRow(int32_t aRow);
    bool Updating() const { return FUpdating > 0; }

  private:
    friend class TColumn;
    friend class TDBGridColumns;
    void UpdateRowCount();
    void UpdateActive();
    void UpdateColumns();

    std::unique_ptr<TGridDataLink> FDataLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    TBookmarkList FSelectedRows;
    TDBGridOptions FOptions;
    TFont FTitleFont;
    bool FDefaultDrawing = true;
    bool FReadOnly = false;
    int32_t FUpdating = 0;
    // The edit buffer: the editor's text for a field, not yet in it.
    std::u16string FEditText;
    std::string FEditField;
    bool FEditModified = false;
    TGridCoord FTitlePress{-1, -1};
};

// The published data grid.
class TDBGrid : public TCustomDBGrid {
  public:
    using TCustomDBGrid::TCustomDBGrid;
    std::string ClassName() const override { return "TDBGrid"; }
};

}  // namespace platform
