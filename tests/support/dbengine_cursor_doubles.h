// An in-memory cursor for the cursor tests and the row fuzz target: rows kept as images in a
// vector, positions from BOF (-1) to EOF (the row count), large objects in a map and computed
// columns through a test function. Ranges and filters are not supported by it and answer false.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine::testing {

// Stands in for a storage-backed cursor by serving rows from memory, so cursor logic in the base
// class can run without files. Columns are declared first, then indexes, which look their columns
// up by name; Open then fixes the layout, and rows go in after it. Navigation and searches only
// move Pos, and ReadCurrentRow copies the image at Pos into the caller's row. Because images are
// copied byte for byte, the layout has to stay the same once a row is stored. Where a move has to
// respect a row filter, it ends in the base class's SkipFilteredRows, whose answer becomes the
// result.
class TMemoryCursor : public TBVXCursor {
  public:
    struct TStoredRow {
        int32_t RowNumber = 0;
        int32_t RowID = 0;
        TBVXBytes Image;
    };
    std::vector<TStoredRow> Rows;
    // Index into Rows, not a row number: with three rows it runs from -1 to 3, and only 0 to 2 are
    // on a row.
    int32_t Pos = -1;
    int32_t FActive = -1;
    // Shared by AddRow and InsertRow and not turned back by DeleteRow or Empty, so after rows 1 to
    // 3 are added and 3 is deleted, the next one is 4.
    int32_t NextRowNumber = 1;
    std::map<int32_t, TBVXBytes> Blobs;
    int32_t Reads = 0;  // ReadCurrentRow calls
    std::function<void(TBVXExprToken&, TBVXRowValues&)> Compute;

    explicit TMemoryCursor(const std::string& AName, bool AReadOnly = false)
        : TBVXCursor(AName, AReadOnly, false) {}

    TBVXColumn* AddColumn(const std::string& AName, uint32_t DataType, int32_t Length = 0,
                          bool Hidden = false) {
        // The unique_ptr keeps ownership until Add has returned, so an exception while the column
        // is being set up still frees it; release then leaves it to the collection.
        std::unique_ptr<TBVXConfigObject> made = Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = AName;
        // Count is read before Add, so the first column gets ID 1.
        column->ID = Columns->Count + 1;
        column->SetDataType(static_cast<int32_t>(DataType));
        if (Length) column->SetLength(Length);
        column->Hidden = Hidden;
        Columns->Add(column);
        made.release();
        return column;
    }
    TBVXIndex* AddIndex(const std::string& AName, int32_t Type,
                        const std::vector<std::string>& ColumnNames, bool CaseInsensitive = false) {
        std::unique_ptr<TBVXConfigObject> made = Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = AName;
        index->IndexType = Type;
        Indexes->Add(index);
        made.release();
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
            auto* column = static_cast<TBVXIndexColumn*>(key.get());
            // This is the cursor's own column list, not the index's; the column has to be there
            // already because its ID is read on the next line.
            auto* source = static_cast<TBVXColumn*>(Columns->FindByName(name, true));
            column->ColumnID = source->ID;
            column->Column = source;
            if (CaseInsensitive) column->Collation |= BVX_COLLATION_CASE_INSENSITIVE;
            index->Columns->Add(column);
            key.release();
        }
        return index;
    }
    // Lays out the rows, makes the visible columns and the current row.
    void Open() {
        Columns->ComputeLayout();
        Columns->BuildDependentColumns();
        BuildCursorColumns();
        CurrentRow = CreateRow();
    }
    // A new row from the values Fill stores; returns its row number.
    int32_t AddRow(const std::function<void(TBVXRowValues&)>& Fill) {
        // Skips CheckReadOnly and leaves Pos alone, so a test can fill a read-only cursor without
        // moving it.
        std::unique_ptr<TBVXCursorRow> row = CreateRow();
        row->ClearValues();
        row->RowNumber = NextRowNumber++;
        row->RowID = row->RowNumber;
        // The row ID is written into the first column, so a table used with AddRow needs an
        // integer-compatible column there.
        row->RowValues->Values[0]->SetAsInteger(row->RowID);
        // Fill has to run before the push, since the image is a copy and later changes to the row
        // would not reach it.
        Fill(*row->RowValues);
        Rows.push_back(
            {row->RowNumber, row->RowID,
             TBVXBytes(row->RowStream->Memory, row->RowStream->Memory + row->RowStream->Size())});
        return row->RowNumber;
    }
    bool OnRow() const { return Pos >= 0 && Pos < static_cast<int32_t>(Rows.size()); }

    int32_t GetActiveIndex() override { return FActive; }
    void SetActiveIndex(int32_t Index) override {
        // The current index or one out of range is ignored without an error; with two indexes only
        // 0 and 1 are accepted.
        if (Index == FActive || Index < 0 || Index >= Indexes->Count) return;
        // The base class goes first, so if it throws, FActive still names the old index. Rows are
        // not reordered: moves keep following the order of the vector.
        TBVXCursor::SetActiveIndex(Index);
        FActive = Index;
    }
    bool GetRangeActive() override { return false; }
    TBVXContainedCursorKeyValues* GetRangeStartValues() override { return nullptr; }
    TBVXContainedCursorKeyValues* GetRangeEndValues() override { return nullptr; }
    // With no rows both this and GetEOF answer true, whatever Pos holds.
    bool GetBOF() override { return Rows.empty() || Pos < 0; }
    bool GetEOF() override { return Rows.empty() || Pos >= static_cast<int32_t>(Rows.size()); }
    bool GetFiltered() override { return static_cast<bool>(OnRowFilter); }
    double GetFilterExecutionTime() override { return 0; }
    int32_t GetCurrentRowNumber() override { return OnRow() ? Rows[Pos].RowNumber : 0; }
    bool SetToRowNumber(int32_t RowNumber) override {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].RowNumber == RowNumber) {
                Pos = static_cast<int32_t>(i);
                return SkipFilteredRows(BVX_SKIP_HERE);
            }
        return false;
    }
    int32_t GetRowCount() override { return static_cast<int32_t>(Rows.size()); }
    int32_t GetTotalRowCount() override { return static_cast<int32_t>(Rows.size()); }
    void ReadCurrentRow(TBVXCursorRow& Row) override {
        // Counted before the position check, so reads off a row count too, as do those made by
        // Seek and SaveToStream.
        ++Reads;
        if (!OnRow()) {
            Row.ClearValues();
            return;
        }
        const TStoredRow& stored = Rows[Pos];
        Row.RowNumber = stored.RowNumber;
        Row.RowID = stored.RowID;
        // A row just read counts as unchanged, so marks left from its earlier use are dropped
        // before the new image arrives.
        Row.RowValues->ClearModified();
        std::memcpy(Row.RowStream->Memory, stored.Image.data(), stored.Image.size());
    }
    void NextRow() override {
        // Stops one past the last row: with three rows Pos goes from 2 to 3 and stays there.
        if (Pos < static_cast<int32_t>(Rows.size())) ++Pos;
    }
    void PriorRow() override {
        if (Pos >= 0) --Pos;
    }
    void ReadBlob(int32_t /*RowID*/, int32_t Block, bool /*Compressed*/,
                  TBVXMemoryStream& Stream) override {
        const TBVXBytes& b = Blobs[Block];
        // Copies the smaller of the two sizes: a 4-byte object read into a 10-byte stream fills
        // the first 4 bytes and leaves the other 6 as they were.
        const size_t n = std::min(b.size(), static_cast<size_t>(Stream.Size()));
        if (n > 0) std::memcpy(Stream.Memory, b.data(), n);
    }
    void WriteBlob(void* /*Arg*/, int32_t& Block, int32_t& Length, int32_t /*Compression*/,
                   TBVXMemoryStream& Stream) override {
        // Block and Length are results for the caller. Numbers start at 1, so 0 is never handed
        // out; the bytes are kept as given, whatever compression is asked for.
        Block = static_cast<int32_t>(Blobs.size()) + 1;
        Blobs[Block] = TBVXBytes(Stream.Memory, Stream.Memory + Stream.Size());
        Length = Stream.Size();
    }
    void ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) override {
        if (Compute) Compute(*Tree, RowValues);
    }
    bool First() override {
        // Pos has to be set before the base class call, which works from the position it finds.
        Pos = Rows.empty() ? -1 : 0;
        return TBVXCursor::First();
    }
    bool Last() override {
        // With no rows this gives -1, the BOF position.
        Pos = static_cast<int32_t>(Rows.size()) - 1;
        return TBVXCursor::Last();
    }
    bool Refresh() override { return SkipFilteredRows(BVX_SKIP_HERE); }
    void GetCurrentRow(TBVXCursorRow& Row, bool Refresh) override {
        // A refresh only updates the BOF and EOF state and reads the row where Pos stands;
        // otherwise rows the filter rejects are skipped first, which can move Pos.
        if (Refresh)
            UpdateBOFEOF();
        else
            SkipFilteredRows(BVX_SKIP_HERE);
        ReadCurrentRow(Row);
    }
    bool InsertRow(TBVXCursorRow& Row) override {
        CheckReadOnly();
        Row.RowNumber = NextRowNumber++;
        Rows.push_back(
            {Row.RowNumber, Row.RowNumber,
             TBVXBytes(Row.RowStream->Memory, Row.RowStream->Memory + Row.RowStream->Size())});
        // The new row is last in the vector, and the cursor ends up on it.
        Pos = static_cast<int32_t>(Rows.size()) - 1;
        return true;
    }
    bool UpdateRow(TBVXCursorRow& Row) override {
        CheckReadOnly();
        // Finds the row by its number, not by Pos, so the cursor may stand elsewhere; an unknown
        // number changes nothing and answers false.
        for (TStoredRow& stored : Rows)
            if (stored.RowNumber == Row.RowNumber) {
                std::memcpy(stored.Image.data(), Row.RowStream->Memory, stored.Image.size());
                return true;
            }
        return false;
    }
    bool DeleteRow(TBVXCursorRow& Row) override {
        CheckReadOnly();
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].RowNumber == Row.RowNumber) {
                // Pos is not adjusted: deleting the current row at Pos 1 of three leaves Pos 1 on
                // the row that followed it, and deleting the current last row leaves the cursor at
                // EOF.
                Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        return false;
    }
    void CancelRow(TBVXCursorRow& Row) override { UnlockRow(Row); }
    void Flush() override {}  // nothing is buffered
    bool SetToBookmark(TBVXKeyValues& Bookmark) override {
        return Seek([&](TBVXCursorRow& Row) {
            return Row.BookmarkValues->Compare(Bookmark, 0, false) == 0;
        });
    }
    bool SetToSequenceNumber(int32_t N) override {
        // Sequence numbers count from 1, so N = 1 is Pos 0; a number out of range leaves the
        // position as it was.
        if (N < 1 || N > static_cast<int32_t>(Rows.size())) return false;
        Pos = N - 1;
        return SkipFilteredRows(BVX_SKIP_HERE);
    }
    bool SetToRowValues(TBVXRowValues& RowValues) override {
        return Seek(
            [&](TBVXCursorRow& Row) { return Row.RowValues->Compare(RowValues, 0, false) == 0; });
    }
    bool LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                   int32_t PartialLength, bool IgnoreCase) override {
        // The mapped columns are converted once, before the walk, and the comparison for each row
        // shares them.
        TBVXMappedColumns columns;
        columns.Assign(LocateColumns);
        return Seek([&](TBVXCursorRow& Row) {
            return Row.RowValues->CompareColumns(Values, PartialLength, IgnoreCase, columns) == 0;
        });
    }
    bool FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) override {
        const int32_t partial = Partial ? GetPartialKeyLength(KeyValues) : 0;
        return Seek([&](TBVXCursorRow& Row) {
            // ReadCurrentRow fills only the row image, so the key values are built here for each
            // visited row, with as many columns as the searched key has.
            BuildRowKeyValues(Row, KeyValues.Count());
            return Row.KeyValues->Compare(KeyValues, partial, IgnoreCase) == 0;
        });
    }
    bool SetRange(TBVXKeyValues&, TBVXKeyValues&) override { return false; }
    bool CancelRange() override { return false; }
    bool SetSequenceRange(int32_t, int32_t) override { return false; }
    bool CancelSequenceRange() override { return false; }
    int32_t CreateFilter(const std::string&, bool, bool, int32_t) override { return 0; }
    bool DropFilter(int32_t) override { return false; }
    bool ActivateFilter(int32_t) override { return false; }
    bool DeactivateFilter(int32_t) override { return false; }
    // The rows: int32 count, then each cursor row image.
    bool LoadFromStream(TBVXStream& Stream, int64_t /*Size*/) override {
        // Only memory streams are handled; another kind answers false before anything is read.
        auto* memory = dynamic_cast<TBVXMemoryStream*>(&Stream);
        if (!memory) return false;
        const int32_t n = memory->ReadInteger();
        std::unique_ptr<TBVXCursorRow> row = CreateRow();
        // The count is not trusted alone: a count of 1000 followed by two row images ends after
        // two rows. Loaded rows are added behind those already held.
        for (int32_t i = 0; i < n && memory->Remaining() > 0; ++i) {
            row->LoadFromStream(*memory);
            Rows.push_back({row->RowNumber, row->RowID,
                            TBVXBytes(row->RowStream->Memory,
                                      row->RowStream->Memory + row->RowStream->Size())});
        }
        return true;
    }
    bool SaveToStream(TBVXStream& Stream, bool /*WithTotal*/) override {
        auto* memory = dynamic_cast<TBVXMemoryStream*>(&Stream);
        if (!memory) return false;
        memory->WriteInteger(static_cast<int32_t>(Rows.size()));
        std::unique_ptr<TBVXCursorRow> row = CreateRow();
        const int32_t at = Pos;
        // ReadCurrentRow works on Pos, so Pos itself is the loop counter and is put back
        // afterwards. No filter is applied, so the number of images matches the count written
        // before them.
        for (Pos = 0; Pos < static_cast<int32_t>(Rows.size()); ++Pos) {
            ReadCurrentRow(*row);
            row->SaveToStream(*memory);
        }
        Pos = at;
        return true;
    }
    bool ApplyRowFilter() override { return SkipFilteredRows(BVX_SKIP_HERE); }
    bool Empty(bool /*Flag*/) override {
        CheckReadOnly();
        // Blobs and NextRowNumber are kept, so rows added later do not reuse old numbers.
        Rows.clear();
        Pos = -1;
        return true;
    }
    // This cursor keeps no cache.
    TBVXCursor* StartCachedUpdates() override {
        RaiseError(TBVXErrorMessage::CacheUpdatesError, {Name, "Cached updates are not kept"});
    }
    bool ApplyCachedUpdates(bool) override { return false; }
    void CancelCachedUpdates() override {}

  private:
    // Positions on the first row Match accepts (no row filter asked).
    bool Seek(const std::function<bool(TBVXCursorRow&)>& Match) {
        // One row is reused for the whole walk, so Match must not keep a reference to it.
        std::unique_ptr<TBVXCursorRow> row = CreateRow();
        const int32_t at = Pos;
        for (Pos = 0; Pos < static_cast<int32_t>(Rows.size()); ++Pos) {
            ReadCurrentRow(*row);
            // Pos stays on the match, and the filter is consulted only now, so the answer can be
            // false even though a row matched.
            if (Match(*row)) return SkipFilteredRows(BVX_SKIP_HERE);
        }
        // Without a match the cursor returns to where it stood before the search.
        Pos = at;
        return false;
    }
};

}  // namespace dbengine::testing
