// The abstract cursor's own behaviour: index selection, the row-filter walk,
// key matching, column lists, row-lock bookkeeping and its two errors.
#include "dbengine/foundation/cursor.h"

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Carries the navigation, index and row-lock work that does not depend on where the rows are
// stored; positioning and reading go through virtual calls. First, Next, Prior and Last end in
// SkipFilteredRows, which refreshes the cached FBOF and FEOF and then steps with NextRow or
// PriorRow until OnRowFilter accepts a row. Selecting an index copies its columns into
// BookmarkColumns, and key building and partial-key lengths follow whichever index GetActiveIndex
// reports. Columns and Indexes have to be filled before BuildCursorColumns and the index selectors
// are of use, and CurrentRow has to exist before a filtered walk.
TBVXCursor::TBVXCursor(const std::string& AName, bool AReadOnly, bool AExclusive)
    : Name(AName),
      ReadOnly(AReadOnly),
      Exclusive(AExclusive),
      Columns(std::make_unique<TBVXColumns>(nullptr, nullptr)),
      CursorColumns(std::make_unique<TBVXCursorColumns>(this)),
      BookmarkColumns(std::make_unique<TBVXBookmarkColumns>(Columns.get())),
      Indexes(std::make_unique<TBVXCursorIndexes>(this)),
      RowLocks(std::make_unique<TBVXRowLocks>()) {}

// Members go in reverse order of construction: rows hold a pointer to this cursor, and
// BookmarkColumns was built on Columns, so Columns goes last.
TBVXCursor::~TBVXCursor() {
    CurrentRow.reset();
    RowLocks.reset();
    Indexes.reset();
    BookmarkColumns.reset();
    CursorColumns.reset();
    Columns.reset();
}

// As a destroying delete this runs before the destructor, so KeepForReuse is asked of a complete
// object. When it answers true, neither the destructor nor the memory release happens.
void TBVXCursor::operator delete(TBVXCursor* Cursor, std::destroying_delete_t) {
    if (Cursor->KeepForReuse()) return;
    // The cursor may be a base part of its object: the whole object's
    // memory goes.
    void* whole = dynamic_cast<void*>(Cursor);
    // The destructor is virtual and ends the derived parts too. The block's address had to be
    // taken beforehand, because dynamic_cast needs a living object.
    Cursor->~TBVXCursor();
    ::operator delete(whole);
}

bool TBVXCursor::KeepForReuse() noexcept {
    return false;
}

TBVXIndex* TBVXCursor::ActiveIndex() {
    const int32_t at = GetActiveIndex();
    return at >= 0 && at < Indexes->Count ? Indexes->GetItem(at) : nullptr;
}

int32_t TBVXCursor::GetActiveIndex() {
    return -1;
}

// An index that is already active or out of range is ignored without an error.
void TBVXCursor::SetActiveIndex(int32_t Index) {
    if (Index == GetActiveIndex() || Index < 0 || Index >= Indexes->Count) return;
    TBVXIndex* index = Indexes->GetItem(Index);
    BookmarkColumns->Assign(*index->Columns);
    NonPrimaryIndex = index->IndexType != itPrimaryKey;
    ActiveIndexName = index->Name;
    // Must follow the Assign above, since the row's bookmark values are rebuilt for the new
    // index's columns.
    if (CurrentRow) CurrentRow->BuildBookmarkValues();
}

void TBVXCursor::RaiseReadOnlyError() {
    RaiseError(TBVXErrorMessage::CursorError,
               {Name, "An attempt was made to update a read-only cursor"});
}

bool TBVXCursor::GetBOF() {
    return FBOF;
}

bool TBVXCursor::GetEOF() {
    return FEOF;
}

void TBVXCursor::RaiseFilterError(const std::string& Text) {
    RaiseError(TBVXErrorMessage::FilterError, {Text});
}

bool TBVXCursor::IsCurrentRowLocked() {
    return RowLocks->IsLocked(GetCurrentRowNumber());
}

// Does no positioning itself: the filter walk starts from wherever the cursor already stands, so
// an override has to move to the first row beforehand.
bool TBVXCursor::First() {
    return SkipFilteredRows(BVX_SKIP_FORWARD);
}

bool TBVXCursor::Next() {
    NextRow();
    return SkipFilteredRows(BVX_SKIP_FORWARD);
}

bool TBVXCursor::Prior() {
    PriorRow();
    return SkipFilteredRows(BVX_SKIP_BACKWARD);
}

bool TBVXCursor::Last() {
    return SkipFilteredRows(BVX_SKIP_BACKWARD);
}

void TBVXCursor::LockRow(TBVXCursorRow& Row, int32_t /*P2*/, int32_t /*P3*/) {
    RowLocks->AddLock(this, Row.RowNumber, true);
}

void TBVXCursor::UnlockRow(TBVXCursorRow& Row) {
    RowLocks->DeleteLock(Row.RowNumber);
}

void TBVXCursor::UnlockAllRows() {
    RowLocks->ClearLocks();
}

std::unique_ptr<TBVXCursorRow> TBVXCursor::CreateRow() {
    return std::make_unique<TBVXCursorRow>(this);
}

void TBVXCursor::InitializeRow(TBVXCursorRow& Row) {
    Row.ClearValues();
}

// The row number and version are zeroed so that the copy does not pass for the stored row it came
// from.
std::unique_ptr<TBVXCursorRow> TBVXCursor::CopyCurrentRow() {
    std::unique_ptr<TBVXCursorRow> row = CreateRow();
    GetCurrentRow(*row, false);
    row->RowNumber = 0;
    row->RowVersion = 0;
    TBVXRowValues& values = *row->RowValues;
    if (values.Count() > 0) values.Values[0]->SetAsInteger(0);
    values.LoadBlobs();
    values.SetModified(true);
    return row;
}

int32_t TBVXCursor::BuildRowKeyValues(TBVXCursorRow& Row, int32_t Count) {
    Row.KeyValues->Clear();
    TBVXIndex* index = ActiveIndex();
    if (!index) return 0;
    int32_t n = index->Columns->Count;
    // Count is clamped to the index: with 3 key columns, 5 gives 3, 2 gives 2, and a negative
    // other than -1 gives 0.
    if (Count != -1) n = std::min(n, std::max(0, Count));
    for (int32_t i = 0; i < n; ++i) {
        TBVXColumn* column = index->Columns->GetItem(i)->GetColumn();
        // Position is the column's place in the row's values; a missing column becomes -1 and so
        // fails the same range check.
        const int32_t at = column ? column->Position : -1;
        if (at < 0 || at >= Row.RowValues->Count())
            RaiseError(TBVXErrorMessage::ObjectCorrupt,
                       {"index", index->Name, "A key column is not in the row"});
        Row.KeyValues->Add(Row.RowValues->Values[static_cast<size_t>(at)]);
    }
    return n;
}

void TBVXCursor::CheckReadOnly() {
    if (ReadOnly) RaiseReadOnlyError();
}

void TBVXCursor::UpdateBOFEOF() {
    FBOF = GetBOF();
    FEOF = GetEOF();
}

bool TBVXCursor::CurrentRowMatchesKey(TBVXMappedCursorColumns& KeyColumns, TBVXValues& KeyValues,
                                      int32_t PartialLength, bool IgnoreCase) {
    // Relies on the cached flags, so they must be current when this is called.
    if (FBOF && FEOF) return false;
    // Reading into a temporary row leaves CurrentRow and any edits in it untouched.
    std::unique_ptr<TBVXCursorRow> row = CreateRow();
    ReadCurrentRow(*row);
    TBVXMappedColumns columns;
    columns.Assign(KeyColumns);
    return row->RowValues->CompareColumns(KeyValues, PartialLength, IgnoreCase, columns) == 0;
}

// With an index on an integer and a character column, the values 7 and "Smi" give 3, while 7 alone
// gives 0. More values than index columns also give 0.
int32_t TBVXCursor::GetPartialKeyLength(TBVXValues& KeyValues) {
    TBVXIndex* index = ActiveIndex();
    const int32_t last = KeyValues.Count() - 1;
    if (last < 0 || !index || last >= index->Columns->Count) return 0;
    TBVXColumn* column = index->Columns->GetItem(last)->GetColumn();
    TBVXValue* value = KeyValues.Values[static_cast<size_t>(last)];
    if (!column || !value || column->DataType != static_cast<int32_t>(DATATYPE_CHAR)) return 0;
    return TextLength(value->GetAsString());
}

bool TBVXCursor::SkipFilteredRows(int32_t Direction) {
    bool result = true;
    // Comes before the early return so that the flags are refreshed even when no filter is set.
    UpdateBOFEOF();
    if (!OnRowFilter || GetRowCount() <= 0) return true;
    // Reads the current row and asks the filter. The answer starts as accept,
    // so a handler that says nothing never leaves it undefined.
    auto accepted = [&] {
        ReadCurrentRow(*CurrentRow);
        bool accept = true;
        OnRowFilter(accept);
        return accept;
    };
    // Only FEOF is refreshed here. FBOF keeps its value from the start, so a walk that began at
    // BOF and skipped rows still reports BOF on the first accepted row.
    auto forward = [&] {
        while (!FEOF) {
            if (accepted()) return true;
            NextRow();
            FEOF = GetEOF();
            result = false;
        }
        return false;
    };
    auto backward = [&] {
        while (!FBOF) {
            if (accepted()) return true;
            PriorRow();
            FBOF = GetBOF();
            result = false;
        }
        return false;
    };
    // The second walk runs only if the first met its end. With rows 1 to 5, the cursor on 4 and
    // only row 2 accepted, forward rejects 4 and 5 and sets FEOF, then backward stops on 2 and the
    // result is false. If FBOF was already set at the start, backward does nothing, as forward has
    // seen every row.
    if (Direction == BVX_SKIP_BACKWARD) {
        if (!backward()) forward();
    } else {
        if (!forward()) backward();
    }
    KeepFilterWalkEnds();
    return result;
}

void TBVXCursor::BuildCursorColumns() {
    for (int32_t i = 0; i < Columns->Count; ++i) {
        TBVXColumn* column = Columns->GetItem(i);
        if (column->Hidden) continue;
        std::unique_ptr<TBVXConfigObject> made = CursorColumns->NewItem();
        auto* cursorColumn = static_cast<TBVXCursorColumn*>(made.get());
        cursorColumn->SetSourceColumn(column);
        cursorColumn->Name = column->Name;
        cursorColumn->Description = column->Description;
        cursorColumn->ReadOnly = column->ReadOnly;
        // The unique_ptr stays the owner until Add has returned, so an exception before then still
        // frees the item; release then leaves it to the list.
        CursorColumns->Add(cursorColumn);
        made.release();
    }
}

// An empty name picks the primary key, or failing that the first ordinary index; if neither exists
// the selection stays as it is.
void TBVXCursor::SetActiveIndexName(const std::string& AName) {
    if (SameTextCI(AName, ActiveIndexName)) return;
    int32_t at = -1;
    if (!AName.empty()) {
        at = Indexes->IndexOf(Indexes->FindByName(AName, true));
    } else {
        at = Indexes->FindByType(itPrimaryKey);
        if (at < 0) at = Indexes->FindByType(itIndex);
    }
    if (at >= 0) SetActiveIndex(at);
}

// "ID; Name" yields ID and Name: leading spaces are dropped, trailing ones stay part of the name.
// A final semicolon adds no entry.
std::unique_ptr<TBVXMappedCursorColumns> TBVXCursor::GetColumnList(const std::string& Names) {
    auto list = std::make_unique<TBVXMappedCursorColumns>(this);
    size_t start = 0;
    while (start < Names.size()) {
        size_t end = Names.find(';', start);
        if (end == std::string::npos) end = Names.size();
        size_t from = start;
        while (from < end && Names[from] == ' ') ++from;
        list->Add(CursorColumns->FindByName(Names.substr(from, end - from), true));
        start = end + 1;
    }
    return list;
}

std::unique_ptr<TBVXMappedCursorColumns> TBVXCursor::GetActiveIndexColumns() {
    auto list = std::make_unique<TBVXMappedCursorColumns>(this);
    TBVXIndex* index = ActiveIndex();
    if (!index) return list;
    for (int32_t i = 0; i < index->Columns->Count; ++i) {
        TBVXColumn* column = index->Columns->GetItem(i)->GetColumn();
        list->Add(CursorColumns->FindByName(column ? column->Name : std::string(), true));
    }
    return list;
}

// Columns must match by position from the start of the index: an index on A, B, C serves A, B but
// not B, A.
TBVXIndex* TBVXCursor::FindIndexForColumns(TBVXMappedCursorColumns& IndexColumns, bool IgnoreCase) {
    for (int32_t i = 0; i < Indexes->Count; ++i) {
        TBVXIndex* index = Indexes->GetItem(i);
        if (index->IndexType == itTextIndex || index->Columns->Count < IndexColumns.Count) continue;
        bool matches = true;
        for (int32_t c = 0; c < IndexColumns.Count && matches; ++c) {
            TBVXIndexColumn* key = index->Columns->GetItem(c);
            TBVXColumn* wanted = IndexColumns.GetItem(c)->GetSourceColumn();
            matches = wanted && key->ColumnID == wanted->ID;
            if (matches && wanted->DataType == static_cast<int32_t>(DATATYPE_CHAR))
                matches = ((key->Collation & BVX_COLLATION_CASE_INSENSITIVE) != 0) == IgnoreCase;
        }
        if (matches) return index;
    }
    return nullptr;
}

}  // namespace dbengine
