// The abstract cursor: the one interface through which sessions, datasets and
// the server see the rows of an open table, view or query result. The base
// keeps index selection, the row-filter walk, key matching, column lists and
// the row-lock bookkeeping; the local and remote cursors do the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/rowlocks.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

// Directions of SkipFilteredRows.
constexpr int32_t BVX_SKIP_HERE = 0;      // forward first, from where the cursor stands
constexpr int32_t BVX_SKIP_FORWARD = 1;   // forward first
constexpr int32_t BVX_SKIP_BACKWARD = 2;  // backward first

// The row filter: Accept starts true; the handler clears it to skip the row
// it reads from CurrentRow.
using TBVXRowFilterEvent = std::function<void(bool& Accept)>;

// TBVXCursor: abstract; its handle is its number in its database's cursor table.
//
// Ownership: owns Columns, CursorColumns, BookmarkColumns, Indexes, RowLocks
// and CurrentRow (which the implementation creates).
// Threading: one session's thread at a time; nothing here locks.
// Failures: 1000 for an edit of a read-only cursor, 1001 for a filter error,
// the catalog lists' not-found errors for unknown index and column names.
//
// The virtual operations are declared in their slot order; the function code
// of each is in its comment.
class TBVXCursor : public TBVXHandleObject {
  public:
    std::string Name;
    bool ReadOnly = false;
    bool Exclusive = false;
    // The cached answers of GetBOF and GetEOF.
    bool FBOF = false;
    bool FEOF = false;
    int32_t RowBlockSize = 1;
    std::string ActiveIndexName;
    std::unique_ptr<TBVXColumns> Columns;
    std::unique_ptr<TBVXCursorColumns> CursorColumns;
    std::unique_ptr<TBVXBookmarkColumns> BookmarkColumns;
    bool NonPrimaryIndex = false;
    std::unique_ptr<TBVXCursorIndexes> Indexes;
    std::unique_ptr<TBVXRowLocks> RowLocks;
    TBVXRowFilterEvent OnRowFilter;
    std::unique_ptr<TBVXCursorRow> CurrentRow;

    // Create(Name, ReadOnly, Exclusive): the lists empty; the implementation
    // fills Columns and Indexes and calls BuildCursorColumns.
    TBVXCursor(const std::string& AName, bool AReadOnly, bool AExclusive);
    ~TBVXCursor() override;

    // ---- virtual operations, in slot order ----
    virtual int32_t GetActiveIndex();            // base: -1
    virtual void SetActiveIndex(int32_t Index);  // 200; base: the bookkeeping
    virtual bool GetRangeActive() = 0;
    virtual TBVXContainedCursorKeyValues* GetRangeStartValues() = 0;
    virtual TBVXContainedCursorKeyValues* GetRangeEndValues() = 0;
    [[noreturn]] virtual void RaiseReadOnlyError();                       // 1000
    virtual bool GetBOF();                                                // base: the cached BOF
    virtual bool GetEOF();                                                // base: the cached EOF
    [[noreturn]] virtual void RaiseFilterError(const std::string& Text);  // 1001
    virtual bool GetFiltered() = 0;
    virtual double GetFilterExecutionTime() = 0;
    virtual int32_t GetCurrentRowNumber() = 0;
    virtual bool SetToRowNumber(int32_t RowNumber) = 0;  // 215
    virtual bool IsCurrentRowLocked();                   // base
    virtual int32_t GetRowCount() = 0;
    virtual int32_t GetTotalRowCount() = 0;
    virtual void ReadCurrentRow(TBVXCursorRow& Row) = 0;
    virtual void NextRow() = 0;   // 212
    virtual void PriorRow() = 0;  // 213
    virtual void ReadBlob(int32_t RowID, int32_t Block, bool Compressed,
                          TBVXMemoryStream& Stream) = 0;  // 190
    virtual void WriteBlob(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                           TBVXMemoryStream& Stream) = 0;  // 191
    virtual void ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) = 0;
    // The compiled tree of a computed column of this cursor; nil here (the
    // column's own is used).
    virtual TBVXExprToken* ComputedColumnTree(TBVXColumn* Column) {
        (void)Column;
        return nullptr;
    }
    virtual bool First();        // 210
    virtual bool Next();         // NextRow, then rejected rows skipped forward
    virtual bool Prior();        // PriorRow, then rejected rows skipped backward
    virtual bool Last();         // 211
    virtual bool Refresh() = 0;  // 180
    virtual void LockRow(TBVXCursorRow& Row, int32_t P2, int32_t P3);  // 230; base
    virtual void UnlockRow(TBVXCursorRow& Row);                        // 231; base
    virtual void UnlockAllRows();                                      // 232; base
    virtual std::unique_ptr<TBVXCursorRow> CreateRow();                // base
    virtual void InitializeRow(TBVXCursorRow& Row);                    // 233; base: all NULL
    virtual void GetCurrentRow(TBVXCursorRow& Row, bool Refresh) = 0;  // 234
    virtual std::unique_ptr<TBVXCursorRow> CopyCurrentRow();           // base
    virtual bool InsertRow(TBVXCursorRow& Row) = 0;                    // 235
    virtual bool UpdateRow(TBVXCursorRow& Row) = 0;                    // 236
    virtual bool DeleteRow(TBVXCursorRow& Row) = 0;                    // 237
    virtual void CancelRow(TBVXCursorRow& Row) = 0;                    // 238
    virtual void Flush() = 0;                                          // 181
    virtual bool SetToBookmark(TBVXKeyValues& Bookmark) = 0;           // 217
    virtual bool SetToSequenceNumber(int32_t N) = 0;                   // 214
    virtual bool SetToRowValues(TBVXRowValues& RowValues) = 0;         // 216
    virtual bool LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                           int32_t PartialLength, bool IgnoreCase) = 0;  // 218
    // Row's key values: the row's values of the first Count (-1: all)
    // columns of the active index; returns how many.
    virtual int32_t BuildRowKeyValues(TBVXCursorRow& Row, int32_t Count);               // base
    virtual bool FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) = 0;  // 219
    virtual bool SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) = 0;    // 220
    virtual bool CancelRange() = 0;                                                     // 221
    virtual bool SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) = 0;         // 226
    virtual bool CancelSequenceRange() = 0;                                             // 227
    virtual int32_t CreateFilter(const std::string& Text, bool CaseInsensitive,
                                 bool NoPartialCompare, int32_t Option) = 0;  // 222
    virtual bool DropFilter(int32_t FilterID) = 0;                            // 223
    virtual bool ActivateFilter(int32_t FilterID) = 0;                        // 224
    virtual bool DeactivateFilter(int32_t FilterID) = 0;                      // 225
    // Inserts the rows of the cursor stream at Stream's position, reading
    // at most Size bytes (0: to the end of Stream).
    virtual bool LoadFromStream(TBVXStream& Stream, int64_t Size) = 0;  // 240
    // Writes the cursor's rows as a cursor stream at Stream's position, after
    // an int32 total of the bytes that follow when WithTotal.
    virtual bool SaveToStream(TBVXStream& Stream, bool WithTotal) = 0;  // 241
    virtual bool ApplyRowFilter() = 0;
    virtual bool Empty(bool Flag) = 0;  // 183
    // Cached updates: Start copies the rows into the cache and answers the
    // cursor over it (owned by this cursor); Apply writes the edits made
    // there to this cursor's table in one transaction; Cancel forgets them.
    virtual TBVXCursor* StartCachedUpdates() = 0;                 // 242
    virtual bool ApplyCachedUpdates(bool IgnoreMissingRows) = 0;  // 243
    virtual void CancelCachedUpdates() = 0;                       // 244

    // ---- non-virtual ----
    void CheckReadOnly();
    void UpdateBOFEOF();
    // Whether the current row's values of KeyColumns equal KeyValues; false
    // at once on an empty cursor (BOF and EOF both cached).
    bool CurrentRowMatchesKey(TBVXMappedCursorColumns& KeyColumns, TBVXValues& KeyValues,
                              int32_t PartialLength, bool IgnoreCase);
    // The characters of the last key value when its index column is a
    // character column; else 0.
    int32_t GetPartialKeyLength(TBVXValues& KeyValues);
    // Moves to the nearest row OnRowFilter accepts; true when the row that
    // was current is accepted where it is.
    bool SkipFilteredRows(int32_t Direction);
    void BuildCursorColumns();
    const std::string& GetActiveIndexName() const { return ActiveIndexName; }
    void SetActiveIndexName(const std::string& AName);
    // The visible columns named in Names (separated by ';'); owned by the caller.
    std::unique_ptr<TBVXMappedCursorColumns> GetColumnList(const std::string& Names);
    std::unique_ptr<TBVXMappedCursorColumns> GetActiveIndexColumns();
    // The first non-text index led by the given columns with the matching
    // case rule for character columns; nullptr when none.
    TBVXIndex* FindIndexForColumns(TBVXMappedCursorColumns& IndexColumns, bool IgnoreCase);

    // The active index, or nullptr.
    TBVXIndex* ActiveIndex();

    // A cursor its owner frees (a delete through any cursor type) is
    // destroyed, unless KeepForReuse answers true: the engine part that made
    // it then holds it for its next use of the same kind and destroys it
    // itself later. Raises nothing.
    void operator delete(TBVXCursor* Cursor, std::destroying_delete_t);

  protected:
    // Asked once by a delete, before anything of the cursor has gone; true
    // hands the cursor over whole to whoever keeps it. False here.
    virtual bool KeepForReuse() noexcept;
    // The end of a row-filter walk: FBOF and FEOF tell the ends it met (a
    // walk that met an end and turned back stands on the nearest accepted
    // row with that end's flag). A cursor whose GetBOF and GetEOF answer
    // from a state of its own keeps them there, so that a walk to that end
    // stops. Nothing here.
    virtual void KeepFilterWalkEnds() {}
};

}  // namespace dbengine
