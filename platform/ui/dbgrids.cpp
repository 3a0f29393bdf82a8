// The data-aware grid: rows of a data link's window, columns bound to
// fields, selected rows and the default cell painting.
#include "platform/ui/dbgrids.h"

#include <algorithm>

#include "platform/system/codepage.h"
#include "platform/ui/drawing.h"
#include "platform/ui/messages.h"
#include "platform/ui/scrollbars.h"

namespace platform {

namespace {

// Shows a window of dataset records in a cell grid and carries cursor moves and edits back to the
// dataset. Dataset events arrive through TGridDataLink, whose handlers rebuild the layout, refresh
// the rows or repaint; keys, clicks and the scroll bar go the other way, moving the dataset, after
// which the grid's row follows the link's active record. FUpdating is raised while the grid
// adjusts itself, so that SelectCell does not take its own focus changes for the user's. Typed
// text waits in FEditText under FEditField, flagged by FEditModified, until UpdateData writes it.
// Painting points the link at each drawn row's record in turn and then restores it.
constexpr int32_t kIndicatorWidth = 11;

// Field text, captions and typed text are kept as single-byte strings in code page 1252;
// UpdateData makes the reverse conversion with the same page, so both must change together.
std::u16string Wide(const std::string& text) {
    return MultiByteToWide(1252, text);
}

}  // namespace

// ---- TColumn ----

TColumn::TColumn(TCustomDBGrid* grid) : FGrid(grid) {
    // Font and colours are copied once, here. A later change of the grid's font or colour does not
    // reach the column through this code until RestoreDefaults copies them again.
    if (grid) {
        FFont.Assign(&grid->Font());
        FTitle.Font.Assign(&grid->TitleFont());
        FColor = grid->Color();
    }
}

void TColumn::SetFieldName(const std::string& value) {
    FFieldName = value;
    if (FGrid) FGrid->Invalidate();
}

// Looks the field up by name on each call instead of keeping a pointer, so a closed or replaced
// dataset leaves nothing stale behind. Callers must expect null: with no grid, an inactive link,
// no dataset or an unknown name.
TField* TColumn::Field() const {
    if (!FGrid || !FGrid->DataLink().Active()) return nullptr;
    TDataSet* ds = FGrid->DataLink().DataSet();
    return ds ? ds->FindField(FFieldName) : nullptr;
}

void TColumn::SetColor(TColor value) {
    FColor = value;
    if (FGrid) FGrid->Invalidate();
}

void TColumn::SetAlignment(TAlignment value) {
    FAlignment = value;
    if (FGrid) FGrid->Invalidate();
}

void TColumn::SetVisible(bool value) {
    FVisible = value;
    // Visibility changes the raw column widths, so a repaint alone would not do; the layout pass
    // sets them again through SetColumnAttributes.
    if (FGrid) FGrid->LayoutChanged();
}

void TColumn::SetWidth(int32_t value) {
    // FWidth is stored before the grid is told, so ColWidthsChanged finds both widths equal and
    // does not call back here. Negative widths become 0, since -1 is what SetColumnAttributes
    // gives a hidden column.
    FWidth = std::max(value, 0);
    if (FGrid && Index() >= 0) FGrid->SetColWidths(Index(), FWidth);
}

void TColumn::RestoreDefaults() {
    FTitle.Caption.clear();
    if (FGrid) {
        FColor = FGrid->Color();
        FFont.Assign(&FGrid->Font());
    }
    FAlignment = TAlignment::taLeftJustify;
    FWidth = 64;
}

// The first that exists wins: a caption set on the title, the display name of the bound field,
// then the bare field name, which still gives a heading while the dataset is closed.
std::string TColumn::TitleCaption() const {
    if (!FTitle.Caption.empty()) return FTitle.Caption;
    if (TField* field = Field()) return field->DisplayName();
    return FFieldName;
}

// Returns the raw grid column, with the indicator counted, not the position in the column list:
// with the indicator on, the first column gives 1. A column not yet in the list gives -1, which
// SetWidth tests for.
int32_t TColumn::Index() const {
    if (!FGrid) return -1;
    const TDBGridColumns& cols = FGrid->Columns();
    for (int32_t i = 0; i < cols.Count(); ++i)
        if (cols.Items(i) == this) return FGrid->DataToRawColumn(i);
    return -1;
}

// ---- TDBGridColumns ----

TColumn* TDBGridColumns::Items(int32_t index) const {
    // Out-of-range indexes give null, and callers lean on that: they pass the result of
    // RawToDataColumn unchecked, which need not match a column on the indicator or in a grid
    // without columns.
    if (index < 0 || index >= Count()) return nullptr;
    return FItems[static_cast<size_t>(index)].get();
}

TColumn* TDBGridColumns::Add() {
    // The first explicit column replaces the whole default set, whose TColumn pointers die here.
    // Setting FCustom then keeps RebuildDefault from overwriting the list on the next layout pass.
    if (!FCustom) FItems.clear();
    FCustom = true;
    FItems.push_back(FGrid->CreateColumn());
    FGrid->LayoutChanged();
    // The list keeps ownership; the pointer is good until the column is removed or the list is
    // cleared.
    return FItems.back().get();
}

void TDBGridColumns::Clear() {
    FItems.clear();
    // FCustom must drop before RebuildDefault, which returns at once for a custom list. Clearing
    // therefore does not leave the grid empty but brings back one column per visible field, if a
    // dataset is active.
    FCustom = false;
    RebuildDefault();
    FGrid->LayoutChanged();
}

// Runs on every layout pass, so default columns are new objects each time and a pointer to one
// must not be held across LayoutChanged. With no active dataset the list stays empty.
void TDBGridColumns::RebuildDefault() {
    if (FCustom) return;
    FItems.clear();
    TDataSet* ds = FGrid->DataLink().Active() ? FGrid->DataLink().DataSet() : nullptr;
    if (!ds) return;
    const int32_t digit = MeasuringCanvas().TextWidth(u"0");
    for (int32_t i = 0; i < ds->Fields().Count(); ++i) {
        TField* field = ds->Fields()[i];
        if (!field->Visible()) continue;
        std::unique_ptr<TColumn> column = FGrid->CreateColumn();
        column->SetFieldName(field->FieldName());
        // Width in pixels from the field's width in characters, held between 4 and 40, plus 4 for
        // margins. With a digit 7 pixels wide, a field of 60 characters counts as 40 and gets 40 *
        // 7 + 4 = 284. FWidth is set directly because the column is not in the list yet and has no
        // raw index.
        column->FWidth = std::clamp(field->DisplayWidth(), 4, 40) * digit + 4;
        FItems.push_back(std::move(column));
    }
}

// ---- TBookmarkList ----

bool TBookmarkList::Find(const TBookmark& bookmark, int32_t& index) const {
    // With a dataset its own comparison decides the order; without one the bookmarks are compared
    // by value.
    TDataSet* ds = FGrid->DataLink().DataSet();
    int32_t lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t c = ds ? ds->CompareBookmarks(FList[static_cast<size_t>(mid)], bookmark)
                             : (FList[static_cast<size_t>(mid)] < bookmark    ? -1
                                : FList[static_cast<size_t>(mid)] == bookmark ? 0
                                                                              : 1);
        if (c == 0) {
            index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // On a miss, index is where the bookmark would have to go to keep the order.
    // SetCurrentRowSelected inserts exactly there; for a list of three and a bookmark after the
    // last, that is 3.
    index = lo;
    return false;
}

bool TBookmarkList::CurrentRowSelected() const {
    if (!FGrid->DataLink().Active()) return false;
    TDataSet* ds = FGrid->DataLink().DataSet();
    if (!ds || ds->IsEmpty()) return false;
    int32_t index;
    // Asks about the record the link currently stands on. During painting that is the row being
    // drawn, because DrawCell has called ActivateRow first.
    return Find(ds->GetBookmark(), index);
}

void TBookmarkList::SetCurrentRowSelected(bool value) {
    if (!FGrid->DataLink().Active()) return;
    TDataSet* ds = FGrid->DataLink().DataSet();
    if (!ds || ds->IsEmpty()) return;
    TBookmark current = ds->GetBookmark();
    if (current.empty()) return;
    int32_t index;
    const bool found = Find(current, index);
    // Stops a second insert of the same bookmark and an erase of one that is not there. Past this
    // line, index is an insertion point when value is true and an existing entry when it is false.
    if (found == value) return;
    if (value)
        FList.insert(FList.begin() + index, std::move(current));
    else
        FList.erase(FList.begin() + index);
    FGrid->Invalidate();
}

void TBookmarkList::Clear() {
    if (FList.empty()) return;
    FList.clear();
    FGrid->Invalidate();
}

// The vertical bar of a dataset whose records have no numbers: five
// places, the first and last record at its ends.
constexpr int32_t kUnnumberedBarEnd = 4;

// ---- TGridDataLink ----

void TGridDataLink::ActiveChanged() {
    // Opening, closing and a changed field layout all take the same full path, since columns, row
    // count and active row may each differ afterwards.
    FGrid->LinkActive(Active());
}

void TGridDataLink::DataSetChanged() {
    FGrid->DataChanged();
}

void TGridDataLink::DataSetScrolled(int32_t distance) {
    // A scroll is handled like a data change; the distance is not used, as the grid reads the new
    // active record from the link.
    FGrid->Scrolled(distance);
}

void TGridDataLink::LayoutChanged() {
    FGrid->LinkActive(Active());
}

void TGridDataLink::EditingChanged() {
    FGrid->Invalidate();
}

void TGridDataLink::RecordChanged(TField*) {
    FGrid->Invalidate();
}

void TGridDataLink::UpdateData() {
    // The moment for pending editor text to reach its field, before the record is stored.
    FGrid->UpdateData();
}

// ---- TCustomDBGrid ----

TCustomDBGrid::TCustomDBGrid(TComponent* owner)
    : TCustomGrid(owner),
      FDataLink(std::make_unique<TGridDataLink>(this)),
      FColumns(std::make_unique<TDBGridColumns>(this)),
      FSelectedRows(this) {
    // The title font starts as a copy of the grid's font and is a separate object from then on.
    FTitleFont.Assign(&Font());
    SetOptions(TDBGridOptions{
        TDBGridOption::dgEditing, TDBGridOption::dgTitles, TDBGridOption::dgIndicator,
        TDBGridOption::dgColumnResize, TDBGridOption::dgColLines, TDBGridOption::dgRowLines,
        TDBGridOption::dgTabs, TDBGridOption::dgConfirmDelete, TDBGridOption::dgCancelOnExit});
    SetDefaultRowHeight(18);
    LayoutChanged();
}

TCustomDBGrid::~TCustomDBGrid() {
    // An exception must not leave a destructor, as that would end the program, so a failure while
    // detaching is swallowed. Detaching comes first, while the grid's members still exist for any
    // notification it sets off.
    try {
        FDataLink->SetDataSource(nullptr);
    } catch (...) {
    }
}

std::unique_ptr<TDBGridColumns> TCustomDBGrid::CreateColumns() {
    return std::make_unique<TDBGridColumns>(this);
}

std::unique_ptr<TColumn> TCustomDBGrid::CreateColumn() {
    return std::make_unique<TColumn>(this);
}

void TCustomDBGrid::InitColumns() {
    // Destroys the previous column set with all its columns; pointers to them end here. The layout
    // pass then fills the new set and sizes the raw columns.
    FColumns = CreateColumns();
    LayoutChanged();
}

void TCustomDBGrid::SetDataSource(TDataSource* value) {
    FDataLink->SetDataSource(value);
    LinkActive(FDataLink->Active());
}

// The number of raw columns before the first data column. Data column i sits at raw column i plus
// this value, hidden columns included.
int32_t TCustomDBGrid::IndicatorOffset() const {
    return FOptions.Contains(TDBGridOption::dgIndicator) ? 1 : 0;
}

// The number of raw rows before the first record. Record r of the link's window sits at raw row r
// plus this value, so with titles on, record 0 is on row 1.
int32_t TCustomDBGrid::TitleOffset() const {
    return FOptions.Contains(TDBGridOption::dgTitles) ? 1 : 0;
}

void TCustomDBGrid::SetOptions(TDBGridOptions value) {
    FOptions = value;
    // The base grid's options are built anew from the data grid's, so a flag set directly on the
    // base is lost here, row sizing excepted. One option may switch two base flags: column
    // resizing also permits moving columns.
    TGridOptions grid;
    if (value.Contains(TDBGridOption::dgColLines)) {
        grid.Include(TGridOption::goFixedVertLine);
        grid.Include(TGridOption::goVertLine);
    }
    if (value.Contains(TDBGridOption::dgRowLines)) {
        grid.Include(TGridOption::goFixedHorzLine);
        grid.Include(TGridOption::goHorzLine);
    }
    if (value.Contains(TDBGridOption::dgRowSelect)) grid.Include(TGridOption::goRowSelect);
    if (value.Contains(TDBGridOption::dgTabs)) grid.Include(TGridOption::goTabs);
    if (value.Contains(TDBGridOption::dgColumnResize)) {
        grid.Include(TGridOption::goColSizing);
        grid.Include(TGridOption::goColMoving);
    }
    if (value.Contains(TDBGridOption::dgEditing)) grid.Include(TGridOption::goEditing);
    if (value.Contains(TDBGridOption::dgAlwaysShowEditor))
        grid.Include(TGridOption::goAlwaysShowEditor);
    // Row sizing is the grid base's own choice.
    if (TCustomGrid::Options().Contains(TGridOption::goRowSizing))
        grid.Include(TGridOption::goRowSizing);
    TCustomGrid::SetOptions(grid);
    // The indicator and title offsets may have changed, which shifts every raw row and column.
    LayoutChanged();
}

int32_t TCustomDBGrid::SelectedIndex() const {
    return RawToDataColumn(Col());
}

void TCustomDBGrid::SetSelectedIndex(int32_t value) {
    SetCol(DataToRawColumn(value));
}

TField* TCustomDBGrid::SelectedField() const {
    TColumn* column = FColumns->Items(SelectedIndex());
    return column ? column->Field() : nullptr;
}

// Tells whether the grid as a whole may change data; KeyDown uses it before inserting.
// CanEditModify adds the checks for a single column and field.
bool TCustomDBGrid::CanModify() const {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    return ds && !FReadOnly && !FDataLink->ReadOnly() && ds->CanModify();
}

// The argument is ignored: each step of LayoutChanged asks the link itself whether it is active.
void TCustomDBGrid::LinkActive(bool) {
    LayoutChanged();
}

void TCustomDBGrid::LayoutChanged() {
    // A counter, not a flag, because these passes can nest. While it is above 0, SelectCell does
    // not move the dataset and Resize starts no further layout pass. It must come down on the
    // exception path too, or the grid would stop following the user.
    ++FUpdating;
    try {
        // The column list comes first, since UpdateColumns sizes the raw grid from its count.
        FColumns->RebuildDefault();
        UpdateColumns();
        UpdateRowCount();
    } catch (...) {
        --FUpdating;
        throw;
    }
    --FUpdating;
    UpdateActive();
    // An editor that always shows comes with the data; a shown one goes
    // when it no longer may show.
    if (EditorShowing() || TCustomGrid::Options().Contains(TGridOption::goAlwaysShowEditor))
        UpdateEditor();
    Invalidate();
}

void TCustomDBGrid::UpdateColumns() {
    const int32_t offset = IndicatorOffset();
    // At least one data column remains even with an empty list, so the grid always has a cell to
    // stand on; Items(0) is then null and the cell is painted blank.
    const int32_t count = std::max(FColumns->Count(), 1);
    // The fixed count goes to 0 before the column count changes and is set again after it, so it
    // is never at odds with the total in between.
    SetFixedCols(0);
    SetColCount(count + offset);
    SetFixedCols(offset);
    SetColumnAttributes();
}

void TCustomDBGrid::SetColumnAttributes() {
    const int32_t offset = IndicatorOffset();
    if (offset > 0) SetColWidths(0, kIndicatorWidth);
    for (int32_t i = 0; i < FColumns->Count(); ++i) {
        TColumn* column = FColumns->Items(i);
        // A hidden column keeps its raw place and gets width -1. Removing it would break the plain
        // offset between data and raw columns that the rest of the grid counts on.
        SetColWidths(i + offset, column->Visible() ? column->Width() : -1);
    }
}

void TCustomDBGrid::UpdateRowCount() {
    const int32_t titles = TitleOffset();
    // The link's window holds the rows that fit below the titles.
    int32_t room = ClientRect().Height() - (titles ? RowHeights(0) + GridLineWidth() : 0);
    // Only whole rows count, and at least one. With 181 pixels of room, rows of 18 and a line of
    // 1, that is 181 / 19 = 9 rows.
    const int32_t rows = std::max(1, room / std::max(1, DefaultRowHeight() + GridLineWidth()));
    if (FDataLink->Active() && FDataLink->BufferCount() != rows) FDataLink->SetBufferCount(rows);
    // An empty or closed dataset still gets one data row, which has no record behind it;
    // ActivateRow returns -1 for it and DrawCell leaves it blank.
    const int32_t records = FDataLink->Active() ? std::max(FDataLink->RecordCount(), 1) : 1;
    // Read before the rows are rebuilt and put back afterwards, so that a title row of its own
    // height survives the new row count.
    const int32_t titleHeight = RowHeights(0);
    SetFixedRows(0);
    SetRowCount(titles + records);
    SetFixedRows(titles);
    if (titles) SetRowHeights(0, titleHeight);
}

void TCustomDBGrid::UpdateActive() {
    if (!FDataLink->Active()) return;
    ++FUpdating;
    try {
        const int32_t row = TitleOffset() + FDataLink->ActiveRecord();
        // The row follows the link, not the other way round: with FUpdating raised, SelectCell
        // accepts the cell without moving the dataset. The check against RowCount guards against a
        // record for which no row has been made yet.
        if (row != Row() && row < RowCount()) FocusCell(Col(), row);
    } catch (...) {
        --FUpdating;
        throw;
    }
    --FUpdating;
}

void TCustomDBGrid::DataChanged() {
    ++FUpdating;
    try {
        // The row count must be right before UpdateActive, which refuses a row beyond it.
        UpdateRowCount();
    } catch (...) {
        --FUpdating;
        throw;
    }
    --FUpdating;
    UpdateActive();
    UpdateScrollBars();
    // The editor follows the record unless its text waits to be written.
    if (EditorShowing() && !FEditModified && !InplaceEditor()->Modified()) InvalidateEditor();
    Invalidate();
}

void TCustomDBGrid::Scrolled(int32_t) {
    DataChanged();
}

// Points the link at the record of a raw row and returns the record that was active, which the
// caller must hand back to SetActiveRecord. On -1 nothing was changed and nothing may be restored.
// Only the link's window position shifts; the dataset is not asked to move.
int32_t TCustomDBGrid::ActivateRow(int32_t aRow) {
    if (!FDataLink->Active()) return -1;
    const int32_t record = aRow - TitleOffset();
    if (record < 0 || record >= FDataLink->RecordCount()) return -1;
    const int32_t previous = FDataLink->ActiveRecord();
    FDataLink->SetActiveRecord(record);
    return previous;
}

bool TCustomDBGrid::SelectCell(int32_t aCol, int32_t aRow) {
    if (!TCustomGrid::SelectCell(aCol, aRow)) return false;
    // During the grid's own adjustments, or with no data, any cell the base accepts is fine and
    // the dataset stays where it is.
    if (FUpdating > 0 || !FDataLink->Active()) return true;
    // Leaving a column writes what was typed in it.
    if (aCol != Col()) {
        UpdateText();
        if (FEditModified) FDataLink->UpdateRecord();
    }
    const int32_t current = TitleOffset() + FDataLink->ActiveRecord();
    if (aRow == current) return true;
    // The row difference is the distance in records. With titles on and record 2 active, the
    // current row is 3, and choosing row 5 moves by 2.
    FDataLink->DataSet()->MoveBy(aRow - current);
    ++FUpdating;
    try {
        // The row is worked out afresh after the move, as the dataset may have gone less far than
        // asked or the window may have scrolled, so aRow need not be right any more.
        FocusCell(aCol, TitleOffset() + FDataLink->ActiveRecord());
    } catch (...) {
        --FUpdating;
        throw;
    }
    --FUpdating;
    // False because the focus has already been placed above; true would let the base go on to the
    // requested row.
    return false;
}

void TCustomDBGrid::KeyDown(uint16_t& key, TShiftState shift) {
    TDataSet* ds = FDataLink->Active() ? FDataLink->DataSet() : nullptr;
    if (!ds) {
        TCustomGrid::KeyDown(key, shift);
        return;
    }
    const bool ctrl = shift.Contains(TShiftStateItem::ssCtrl);
    const bool canInsert = CanModify() && FOptions.Contains(TDBGridOption::dgEditing);
    switch (key) {
        case VK_UP:
            // An untouched new record at the end is dropped when the user goes up, which undoes
            // the one that the down key appended.
            if (ds->State() == TDataSetState::dsInsert && !ds->Modified() && ds->Eof())
                ds->Cancel();
            else
                ds->Prior();
            break;
        case VK_DOWN:
            // An untouched new record stops the down key, so that holding it does not add one
            // blank record after another.
            if (ds->State() == TDataSetState::dsInsert && !ds->Modified()) break;
            ds->Next();
            if (ds->Eof() && canInsert) ds->Append();
            break;
        case VK_PRIOR:
            ds->MoveBy(-VisibleRowCount());
            break;
        case VK_NEXT:
            ds->MoveBy(VisibleRowCount());
            break;
        case VK_HOME:
            // With Ctrl the dataset goes to its end first. The base then gets the key without
            // Ctrl, so it handles only the column move and does not change the row itself.
            if (ctrl) ds->First();
            TCustomGrid::KeyDown(key, TShiftState{});
            return;
        case VK_END:
            if (ctrl) ds->Last();
            TCustomGrid::KeyDown(key, TShiftState{});
            return;
        case VK_INSERT:
            if (canInsert) ds->Insert();
            break;
        case VK_ESCAPE:
            // Escape in the editor drops what was typed; on the grid it
            // cancels the record's changes.
            if (EditorShowing()) {
                // The flag must fall before the editor is hidden, since HideEditor passes on text
                // still marked as modified.
                FEditModified = false;
                HideEdit();
            } else if (ds->State() == TDataSetState::dsEdit ||
                       ds->State() == TDataSetState::dsInsert) {
                ds->Cancel();
            }
            break;
        case VK_TAB: {
            if (!FOptions.Contains(TDBGridOption::dgTabs) || shift.Contains(TShiftStateItem::ssAlt))
                return;
            const bool back = shift.Contains(TShiftStateItem::ssShift);
            const int32_t next = NextTabStop(Col(), back);
            if (next >= 0) {
                SetCol(next);
                break;
            }
            // Past the last (first) tab stop: the next (previous) record.
            if (ds->MoveBy(back ? -1 : 1) == 0) break;
            // The search starts one place outside the data columns, so the first stop itself can
            // be found: with the indicator on, going forward starts from 0 and looks at column 1
            // first; going back starts from ColCount.
            const int32_t first = NextTabStop(back ? ColCount() : IndicatorOffset() - 1, back);
            if (first >= 0) SetCol(first);
            break;
        }
        default:
            TCustomGrid::KeyDown(key, shift);
            return;
    }
    // Marks the key as used. The paths that return earlier leave it as it is or as the base set
    // it.
    key = 0;
}

void TCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    const TGridCoord cell = MouseCoord(x, y);
    // Cleared before the base runs, so a press that turns out not to be on a title leaves no older
    // one for MouseUp to match.
    FTitlePress = {-1, -1};
    TCustomGrid::MouseDown(button, shift, x, y);
    // A press on the indicator moves to its row's record.
    if (button == TMouseButton::mbLeft && !LineSizing() && FDataLink->Active() && cell.X >= 0 &&
        cell.X < IndicatorOffset() && cell.Y >= TitleOffset()) {
        // Fixed cells do not go through the normal cell selection, so the dataset is moved here by
        // the row difference.
        const int32_t current = TitleOffset() + FDataLink->ActiveRecord();
        if (cell.Y != current) FDataLink->DataSet()->MoveBy(cell.Y - current);
    }
    // A press that sizes a column is no title press.
    if (button == TMouseButton::mbLeft && cell.Y >= 0 && cell.Y < TitleOffset() &&
        cell.X >= IndicatorOffset() && !LineSizing())
        FTitlePress = cell;
}

void TCustomDBGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // The cell as the press saw it: a moved column is no title click.
    const TGridCoord cell = MouseCoord(x, y);
    // Copied and cleared before the base call and the handlers, so each press can give one title
    // click at most.
    const TGridCoord press = FTitlePress;
    if (button == TMouseButton::mbLeft) FTitlePress = {-1, -1};
    TCustomGrid::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    if (cell.X < IndicatorOffset()) return;
    TColumn* column = FColumns->Items(RawToDataColumn(cell.X));
    if (!column) return;
    if (cell.Y >= 0 && cell.Y < TitleOffset()) {
        // A title click needs press and release on the same title; a press that sized a column
        // left FTitlePress at -1 and cannot match.
        if (press == cell) TitleClick(column);
    } else if (cell.Y >= TitleOffset()) {
        CellClick(column);
    }
}

bool TCustomDBGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // Event handling in TCustomControl comes first and may use up the wheel step. The base grid's
    // own wheel handling is bypassed, so one step moves one record.
    if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
    if (!FDataLink->Active()) return false;
    FDataLink->DataSet()->Next();
    return true;
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
    if (!FDataLink->Active()) return false;
    FDataLink->DataSet()->Prior();
    return true;
}

void TCustomDBGrid::UpdateScrollBars() {
    TCustomGrid::UpdateScrollBars();
    if (!HandleAllocated()) return;
    // Stays at its defaults when there is no data or when a dataset without record numbers fits
    // the window.
    TScrollInfo bar;
    if (FDataLink->Active()) {
        TDataSet* ds = FDataLink->DataSet();
        const int32_t count = ds->RecordCount();
        const int32_t current = ds->RecNo();
        const int32_t rows = std::max(1, FDataLink->BufferCount());
        if (count > 0 && current > 0) {
            // The thumb stands at the first record on show.
            const int32_t top = std::max(0, current - 1 - FDataLink->ActiveRecord());
            // With record 25 current in window place 4, top is 25 - 1 - 4 = 20. The page is the
            // window's row count, so the thumb shows its share of the records.
            bar = TScrollInfo{0, count - 1, rows, top, top};
        } else if (count > rows || (count < 0 && FDataLink->RecordCount() >= rows)) {
            // Records without numbers: the thumb at the top on the first,
            // at the bottom on the last, in the middle between.
            const int32_t at = ds->Bof()   ? 0
                               : ds->Eof() ? kUnnumberedBarEnd
                                           : kUnnumberedBarEnd / 2;
            bar = TScrollInfo{0, kUnnumberedBarEnd, 1, at, at};
        }
    }
    SetScrollInfo(*this, TScrollBarKind::sbVertical, bar);
}

void TCustomDBGrid::Scroll(TScrollBarKind kind, uint16_t code, int32_t position) {
    if (kind != TScrollBarKind::sbVertical) {
        TCustomGrid::Scroll(kind, code, position);
        return;
    }
    if (!FDataLink->Active()) return;
    TDataSet* ds = FDataLink->DataSet();
    const int32_t page = std::max(1, FDataLink->BufferCount());
    switch (code) {
        case SB_LINEUP:
            ds->MoveBy(-1);
            break;
        case SB_LINEDOWN:
            ds->MoveBy(1);
            break;
        case SB_PAGEUP:
            ds->MoveBy(-page);
            break;
        case SB_PAGEDOWN:
            ds->MoveBy(page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The record at the thumb comes to the top, the current row
            // keeping its place on screen; without record numbers the ends
            // of the bar are the first and the last record.
            const int32_t current = ds->RecNo();
            if (current > 0)
                ds->MoveBy(position + 1 + FDataLink->ActiveRecord() - current);
            else if (position <= 0)
                ds->First();
            else if (position >= kUnnumberedBarEnd)
                ds->Last();
            break;
        }
        case SB_TOP:
            ds->First();
            break;
        case SB_BOTTOM:
            ds->Last();
            break;
        default:
            return;
    }
    // Puts the thumb where the dataset really ended up, which may differ from the requested place
    // at either end.
    UpdateScrollBars();
}

void TCustomDBGrid::Resize() {
    TCustomGrid::Resize();
    // A new height changes how many records the link must hold, so the whole layout is redone,
    // unless a layout pass caused the resize itself.
    if (FUpdating == 0) LayoutChanged();
}

void TCustomDBGrid::TitleClick(TColumn* column) {
    if (OnTitleClick) OnTitleClick(column);
}

void TCustomDBGrid::CellClick(TColumn* column) {
    if (OnCellClick) OnCellClick(column);
}

bool TCustomDBGrid::HighlightCell(int32_t, int32_t, const std::string&, TGridDrawState state) {
    // With multiple selection a marked row is highlighted in all its columns, focused or not. This
    // reads the link's current record, so it is valid only between ActivateRow and the restore in
    // DrawCell.
    if (FOptions.Contains(TDBGridOption::dgMultiSelect) && FDataLink->Active() &&
        FSelectedRows.CurrentRowSelected())
        return true;
    return state.Contains(TGridDrawStateItem::gdSelected) &&
           (FOptions.Contains(TDBGridOption::dgAlwaysShowSelection) || Focused());
}

void TCustomDBGrid::DrawCell(int32_t aCol, int32_t aRow, const TRect& rect, TGridDrawState state) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    const int32_t dataCol = RawToDataColumn(aCol);
    // Null for the indicator column and for a grid without columns; both are painted with the
    // grid's own colours.
    TColumn* column = FColumns->Items(dataCol);
    if (aCol < IndicatorOffset() || aRow < TitleOffset()) {
        canvas.Brush().Color =
            aRow < TitleOffset() && column ? column->Title().Color : FixedColor();
        canvas.FillRect(rect);
        if (aRow < TitleOffset() && column) {
            canvas.Font().Assign(&column->Title().Font);
            canvas.SetBkMode(TBkMode::bkTransparent);
            canvas.ExtTextOut(rect.Left + 2, rect.Top + 2,
                              TTextOutOptions{TTextOutOption::toClipped}, rect,
                              Wide(column->TitleCaption()));
        } else if (FDataLink->Active() && aRow == TitleOffset() + FDataLink->ActiveRecord()) {
            DrawArrow(canvas, rect, TArrowDirection::adRight, clBlack);
        }
        return;
    }
    // From here until the restore, fields and bookmarks read as those of the row being painted,
    // for the default drawing and for handlers alike.
    const int32_t previous = ActivateRow(aRow);
    try {
        TField* field = column ? column->Field() : nullptr;
        const bool highlight =
            previous >= 0 && HighlightCell(dataCol, aRow - TitleOffset(),
                                           field ? field->DisplayText() : std::string(), state);
        // The font goes in before the highlight, so the highlight's text colour is not overwritten
        // by the column's.
        if (column) canvas.Font().Assign(&column->Font());
        if (highlight) {
            canvas.Brush().Color = clHighlight;
            canvas.SetTextColor(clHighlightText);
        } else {
            canvas.Brush().Color = column ? column->Color() : Color();
        }
        if (previous < 0) {
            canvas.FillRect(rect);
        } else {
            // Default painting first, so that a handler can draw over it. With FDefaultDrawing off
            // nothing fills the cell here, and the handler has to paint the background too.
            if (FDefaultDrawing) DefaultDrawColumnCell(rect, dataCol, column, state);
            DrawColumnCell(rect, dataCol, column, state);
        }
    } catch (...) {
        // If the link stayed on the painted row, every later row difference would be counted from
        // the wrong record, so the exception path restores it as well.
        if (previous >= 0) FDataLink->SetActiveRecord(previous);
        throw;
    }
    if (previous >= 0) FDataLink->SetActiveRecord(previous);
}

// ---- editing ----

bool TCustomDBGrid::CanEditShow() {
    return FDataLink->Active() && FOptions.Contains(TDBGridOption::dgEditing) &&
           SelectedField() != nullptr && TCustomGrid::CanEditShow();
}

bool TCustomDBGrid::CanEditModify() {
    if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly() ||
        !FOptions.Contains(TDBGridOption::dgEditing))
        return false;
    TColumn* column = FColumns->Items(SelectedIndex());
    TField* field = column ? column->Field() : nullptr;
    if (!field || column->ReadOnly() || !field->CanModify() || field->IsBlob()) return false;
    // Last on purpose: this puts the dataset into edit mode, which must not happen for a column or
    // field that would refuse the change anyway.
    return FDataLink->Edit();
}

std::u16string TCustomDBGrid::GetEditText(int32_t aCol, int32_t) {
    TColumn* column = FColumns->Items(RawToDataColumn(aCol));
    TField* field = column ? column->Field() : nullptr;
    // Loads the editor and notes the field by name. Whatever was pending is replaced, so
    // DataChanged reloads only when no typed text waits.
    FEditText = field ? Wide(field->Text()) : std::u16string();
    FEditField = field ? field->FieldName() : std::string();
    FEditModified = false;
    return FEditText;
}

void TCustomDBGrid::SetEditText(int32_t aCol, int32_t aRow, const std::u16string& value) {
    // Only for the row of the active record: the editor's last text is
    // handed over after the dataset moved on.
    if (!FDataLink->Active() || aRow != TitleOffset() + FDataLink->ActiveRecord()) return;
    // The text belongs to the field the editor was filled from, even when
    // the columns changed since.
    if (FEditField.empty()) {
        TColumn* column = FColumns->Items(RawToDataColumn(aCol));
        TField* field = column ? column->Field() : nullptr;
        if (!field) return;
        FEditField = field->FieldName();
    }
    FEditText = value;
    // The text is only held here; the field is written later, in UpdateData.
    FEditModified = true;
}

void TCustomDBGrid::UpdateData() {
    // What the editor holds first.
    UpdateText();
    if (!FEditModified) return;
    // By name: the columns may have changed since.
    TDataSet* ds = FDataLink->DataSet();
    TField* field = ds ? ds->FindField(FEditField) : nullptr;
    // If the field rejects the text and throws, the flag below is not reached, so the typed text
    // stays pending. Text whose field no longer exists is dropped.
    if (field) field->SetText(WideToMultiByte(1252, FEditText));
    FEditModified = false;
}

void TCustomDBGrid::HideEditor() {
    TCustomGrid::HideEditor();

    // After the base call, so that the editor's last text has had its chance to arrive. Escape
    // avoids this write by clearing the flag first.
    if (FEditModified && FDataLink->Active()) FDataLink->UpdateRecord();
}

int32_t TCustomDBGrid::GetEditLimit() {
    TField* field = SelectedField();
    return field && field->DataType() == TFieldType::ftString ? field->Size() : 0;
}

TEditStyle TCustomDBGrid::GetEditStyle(int32_t aCol, int32_t) {
    TColumn* column = FColumns->Items(RawToDataColumn(aCol));
    if (!column) return TEditStyle::esSimple;
    // An explicit style wins even over a filled pick list; only the automatic style looks at the
    // list.
    switch (column->ButtonStyle()) {
        case TColumnButtonStyle::cbsEllipsis:
            return TEditStyle::esEllipsis;
        case TColumnButtonStyle::cbsNone:
            return TEditStyle::esSimple;
        case TColumnButtonStyle::cbsAuto:
            break;
    }
    return column->PickList().empty() ? TEditStyle::esSimple : TEditStyle::esPickList;
}

void TCustomDBGrid::GetPickListItems(int32_t aCol, int32_t, std::vector<std::string>& items) {
    TColumn* column = FColumns->Items(RawToDataColumn(aCol));
    items = column ? column->PickList() : std::vector<std::string>();
}

void TCustomDBGrid::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

// ---- sizing and moving by the mouse ----

void TCustomDBGrid::ColWidthsChanged() {
    const int32_t offset = IndicatorOffset();
    for (int32_t i = 0; i < FColumns->Count(); ++i) {
        TColumn* column = FColumns->Items(i);
        // Hidden columns are skipped, or their -1 would overwrite the width they need when shown
        // again. Equal widths are skipped so that SetWidth and this handler do not keep calling
        // each other.
        if (column->Visible() && column->Width() != ColWidths(i + offset))
            column->SetWidth(ColWidths(i + offset));
    }
}

void TCustomDBGrid::RowHeightsChanged() {
    const int32_t titles = TitleOffset();
    for (int32_t r = titles; r < RowCount(); ++r) {
        if (RowHeights(r) == DefaultRowHeight()) continue;
        // Every data row shows a record of the same height.
        const int32_t height = RowHeights(r);
        const int32_t titleHeight = titles ? RowHeights(0) : 0;
        // The first data row with a different height sets the height for all of them. The title
        // row is saved before and put back after, because a new default height would otherwise
        // apply to it too.
        TCustomGrid::SetDefaultRowHeight(height);
        if (titles) SetRowHeights(0, titleHeight);
        break;
    }
    LayoutChanged();
}

void TCustomDBGrid::ColumnMoved(int32_t fromIndex, int32_t toIndex) {
    const int32_t from = RawToDataColumn(fromIndex), to = RawToDataColumn(toIndex);
    const int32_t count = FColumns->Count();
    // Moves that involve the indicator, or the placeholder column of an empty list, have no column
    // to carry along.
    if (from < 0 || to < 0 || from >= count || to >= count) return;
    auto& items = FColumns->FItems;
    std::unique_ptr<TColumn> column = std::move(items[static_cast<size_t>(from)]);
    items.erase(items.begin() + from);
    // After the erase, to is the final position in either direction. Moving A from 0 to 2 in A B C
    // D leaves B C D, and inserting at 2 gives B C A D.
    items.insert(items.begin() + to, std::move(column));
    // The moved order is the grid's own from now on.
    FColumns->FCustom = true;
    // Widths belong to the columns, so they are set again by the new order.
    SetColumnAttributes();
    Invalidate();
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

void TCustomDBGrid::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(rect);
    if (!field) return;
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.ExtTextOut(rect.Left + 2, rect.Top + 2, TTextOutOptions{TTextOutOption::toClipped}, rect,
                      Wide(field->DisplayText()));
}

void TCustomDBGrid::DefaultDrawColumnCell(const TRect& rect, int32_t, TColumn* column,
                                          TGridDrawState) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(rect);
    // The background is already filled at this point, so a cell without a field ends up blank and
    // not unpainted.
    TField* field = column ? column->Field() : nullptr;
    if (!field) return;
    const std::u16string text = Wide(field->DisplayText());
    int32_t x = rect.Left + 2;
    if (column->Alignment() == TAlignment::taRightJustify)
        x = rect.Right - 3 - canvas.TextWidth(text);
    else if (column->Alignment() == TAlignment::taCenter)
        x = rect.Left + (rect.Width() - canvas.TextWidth(text)) / 2;
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.ExtTextOut(x, rect.Top + 2, TTextOutOptions{TTextOutOption::toClipped}, rect, text);
}

void TCustomDBGrid::DrawDataCell(const TRect&, TField*, TGridDrawState) {}

void TCustomDBGrid::DrawColumnCell(const TRect& rect, int32_t dataCol, TColumn* column,
                                   TGridDrawState state) {
    if (OnDrawColumnCell) OnDrawColumnCell(this, rect, dataCol, column, state);
}

}  // namespace platform
