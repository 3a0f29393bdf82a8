// The local cursor: one open table, view or query-result table walked in
// physical order through the storage layer's navigators, with its filter
// levels, row locks and row editing through the object's virtual table
// manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/sparse_bitmap.h"

namespace dbengine {

class TBVXContainedIndexKeyValues;
class TBVXCursorIndexNavigator;
class TBVXCursorRowsetNavigator;
class TBVXEvaluatorContext;
class TBVXExprRangeFilter;
class TBVXExprToken;
class TBVXFilterIndexNavigator;
class TBVXIndexKeyValues;
class TBVXLocalCursor;
class TBVXLocalFilter;
class TBVXLocalFilters;
class TBVXLocalSession;
class TBVXQueryFilter;
class TBVXQueryManager;
class TBVXRangeFilter;
class TBVXSeqRangeFilter;
class TBVXVirtualTableManager;

// The most views one cursor may be opened through.
constexpr int32_t BVX_MAX_VIEW_NESTING = 6;

// The text forms of IMPORT and EXPORT.
constexpr int32_t BVX_TEXT_DELIMITED = 0;
constexpr int32_t BVX_TEXT_XML = 1;
constexpr int32_t BVX_TEXT_AUTO = -1;
constexpr int32_t BVX_TEXT_ANSI = 0;
constexpr int32_t BVX_TEXT_UNICODE = 1;

// The clauses of IMPORT TABLE and EXPORT TABLE, each with the value an
// absent clause gives; Headers is USE HEADERS on import and INCLUDE HEADERS
// on export. A QuoteChar of 0 means no quoting.
struct TBVXTextTransferOptions {
    std::vector<std::string> Columns;
    int32_t Format = BVX_TEXT_DELIMITED;
    int32_t Encoding = BVX_TEXT_AUTO;
    char DelimiterChar = ',';
    char QuoteChar = '"';
    std::string DateFormat = "yyyy-mm-dd";
    std::string TimeFormat = "hh:mm:ss.zzz";
    std::string AMText = "AM";
    std::string PMText = "PM";
    char DecimalChar = '.';
    std::string TrueText = "TRUE";
    std::string FalseText = "FALSE";
    bool Headers = false;
    int32_t MaxRows = -1;
};

// TBVXLocalCursorRow: a cursor row whose stream readers also take BLOB
// contents after the row image: an int32 count n and n entries of {int32
// column index, int32 byte length, the bytes}; each entry replaces the BLOB
// data of that column's value and marks the value modified.
//
// Failures: an entry that runs past the stream's end or names a column the
// row does not have raises 601 and leaves the values read so far.
class TBVXLocalCursorRow : public TBVXCursorRow {
  public:
    using TBVXCursorRow::TBVXCursorRow;

    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void LoadFromStreamEx(TBVXMemoryStream& Stream, bool WithModified) override;

  private:
    // The BLOB section after the row image.
    void LoadBlobContents(TBVXMemoryStream& Stream);
};

// The tie between a query and the result cursor it delivered last: the
// query clears Manager when it goes, so that a cursor freed later never
// reaches a query that is gone. Delivered is only compared, never followed.
struct TBVXResultCursorTie {
    TBVXQueryManager* Manager = nullptr;
    const TBVXLocalCursor* Delivered = nullptr;
};

// TBVXLocalCursor: the local engine's cursor, in physical order (a row's
// position is its row block number, 0 = no current row); the indexed cursor
// adds index order.
//
// Every public operation follows one protocol: a change check, the
// navigator's move repeated while the storage layer asks for a retry, the
// table's read lock released at the end (also on failure), an error entry
// in the session's log with the operation's function code before an
// exception passes on, and SkipFilteredRows at the end of positioning.
//
// Ownership: owns its navigators, key buffers, filter levels, FilterBitmap,
// KeyRestrictionValues, RequestRow and SelectedColumns; Manager, the view
// managers and QueryManager are borrowed (Close closes Manager and each view
// manager once). While it exists the cursor is registered under one handle
// in its session's cursor table and in its database manager's cursor table,
// except while a query keeps it for reuse after its caller freed it (then
// the query owns it).
// Threading: one session's thread at a time.
// Failures: 902, 1000, 1001, 1002, 1009, the handle tables' capacity error
// (also when the handle is beyond the database manager's cursor table), and
// what the manager raises, unchanged.
//
// The virtual operations are declared in their slot order: those of
// TBVXCursor that it overrides, then its own from IsRowInFilters on.
class TBVXLocalCursor : public TBVXCursor {
  public:
    // Create(Manager, Flag, ReadOnly, Name): registers the cursor, copies the
    // object's columns and indexes, makes the navigators and key buffers,
    // pushes the first filter level and notes the manager's change count.
    // The caller has opened Manager once; the cursor closes it once.
    TBVXLocalCursor(TBVXVirtualTableManager* AManager, bool AFlag, bool AReadOnly,
                    const std::string& AName);
    // Unregisters, then Close (a failure is logged with 184 and not raised).
    ~TBVXLocalCursor() override;
    TBVXLocalCursor(const TBVXLocalCursor&) = delete;
    TBVXLocalCursor& operator=(const TBVXLocalCursor&) = delete;

    // ---- fields, in order ----
    TBVXVirtualTableManager* Manager = nullptr;  // not owned
    int32_t FilterLevelCount = 0;
    int32_t FilteredRowCount = 0;
    std::unique_ptr<TBVXSparseBitmap> FilterBitmap;
    // IsRowNumberSelected's questions of FilterBitmap: a walk's rows mostly
    // lie in the leaf asked last.
    TBVXSparseBitmapProbe SelectedProbe;
    bool FiltersActive = false;
    // The filter levels, one entry per level in each array (the last is the
    // current level).
    std::vector<std::unique_ptr<TBVXLocalFilters>> QueryFilters;
    std::vector<std::unique_ptr<TBVXLocalFilters>> UserFilters;
    std::vector<int32_t> IndexNumber;
    std::vector<std::unique_ptr<TBVXRangeFilter>> RangeFilter;
    std::vector<std::unique_ptr<TBVXRangeFilter>> CombinedRange;
    std::vector<std::unique_ptr<TBVXExprRangeFilter>> ExprRange;
    std::vector<bool> SequenceRangeSet;
    std::vector<std::unique_ptr<TBVXSeqRangeFilter>> SequenceRange;
    double FilterExecutionTime = 0;  // seconds
    std::unique_ptr<TBVXCursorRowsetNavigator> RowsetNavigator;
    std::vector<std::unique_ptr<TBVXCursorIndexNavigator>> IndexNavigators;
    std::vector<std::unique_ptr<TBVXIndexKeyValues>> IndexKeyValues;
    int32_t ChangeCount = 0;
    int32_t ViewManagerCount = 0;
    // The view managers (the virtual table managers of the views), room for
    // 6, innermost first; each is closed once by Close.
    std::vector<TBVXVirtualTableManager*> ViewManagers;
    bool Constrained = false;
    bool RowSetFixed = false;
    platform::TObject* CacheTable = nullptr;   // the cached-updates object
    TBVXQueryManager* QueryManager = nullptr;  // not owned
    bool Closed = false;
    bool Closing = false;
    bool KeyRestriction = false;
    int32_t KeyRestrictionLength = 0;
    bool KeyRestrictionIgnoreCase = false;
    std::unique_ptr<TBVXContainedIndexKeyValues> KeyRestrictionValues;
    // The positioned mark of a cursor served to a remote client: set while
    // the cursor stands on the row the client holds as current; the server
    // clears it after each row block it reads.
    bool Positioned = false;
    // Set by a statement that only inserts through the cursor and never
    // reads it (INSERT ... VALUES): a row inserted does not become the
    // cursor's index position (no search of the row's key); a change check
    // that meets another writer's change positions the cursor again.
    bool InsertsUnread = false;
    std::unique_ptr<TBVXCursorRow> RequestRow;
    std::unique_ptr<TBVXMappedCursorColumns> SelectedColumns;
    // The index navigators of the filters a parked cursor's statement made,
    // parked, at most one an index: the next statement's filters over the
    // same index take them (TakeFilterNavigator) instead of making their own.
    std::vector<std::unique_ptr<TBVXFilterIndexNavigator>> SpareFilterNavigators;
    // A spare navigator of index IndexNumber serving Filter, while it fits
    // the index file; nullptr when there is none.
    std::unique_ptr<TBVXFilterIndexNavigator> TakeFilterNavigator(TBVXLocalFilter& Filter,
                                                                  int32_t IndexNumber);
    // Parks the index navigators of Filter, which goes, as spare ones where
    // their index has none.
    void KeepNavigatorsOf(TBVXLocalFilter& Filter) noexcept;

    // ---- TBVXCursor's slots ----
    bool GetRangeActive() override;                                // false
    TBVXContainedCursorKeyValues* GetRangeStartValues() override;  // nullptr
    TBVXContainedCursorKeyValues* GetRangeEndValues() override;    // nullptr
    bool GetBOF() override;                                        // the rowset navigator's
    bool GetEOF() override;                                        // the rowset navigator's
    bool GetFiltered() override;                                   // FiltersActive or RowSetFixed
    double GetFilterExecutionTime() override;                      // FilterExecutionTime
    int32_t GetCurrentRowNumber() override;                        // 0 = none
    bool SetToRowNumber(int32_t RowNumber) override;               // 215
    int32_t GetRowCount() override;                                // filtered or the manager's
    int32_t GetTotalRowCount() override;                           // the manager's
    void ReadCurrentRow(TBVXCursorRow& Row) override;
    void NextRow() override;   // 212
    void PriorRow() override;  // 213
    void ReadBlob(int32_t RowID, int32_t Block, bool Compressed,
                  TBVXMemoryStream& Stream) override;  // 190
    void WriteBlob(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                   TBVXMemoryStream& Stream) override;  // 191
    // The expression with the evaluator switched to the manager's database
    // and RowValues as the current row; the evaluator's state is restored.
    void ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) override;
    // The cursor's columns are copies of the table's, never compiled: a
    // computed column evaluates with the table column's tree, which the
    // table keeps compiled while its manager is open.
    TBVXExprToken* ComputedColumnTree(TBVXColumn* Column) override;
    bool First() override;                                              // 210
    bool Last() override;                                               // 211
    bool Refresh() override;                                            // 180; whether it refreshed
    void LockRow(TBVXCursorRow& Row, int32_t P2, int32_t P3) override;  // 230
    void UnlockRow(TBVXCursorRow& Row) override;                        // 231
    void UnlockAllRows() override;                                      // 232
    std::unique_ptr<TBVXCursorRow> CreateRow() override;                // a TBVXLocalCursorRow
    void InitializeRow(TBVXCursorRow& Row) override;                    // 233
    void GetCurrentRow(TBVXCursorRow& Row, bool Lock) override;         // 234
    bool InsertRow(TBVXCursorRow& Row) override;                        // 235
    bool UpdateRow(TBVXCursorRow& Row) override;                        // 236
    bool DeleteRow(TBVXCursorRow& Row) override;                        // 237
    void CancelRow(TBVXCursorRow& Row) override;                        // 238
    void Flush() override;                                              // 181
    bool SetToBookmark(TBVXKeyValues& Bookmark) override;               // no move in physical order
    bool SetToSequenceNumber(int32_t N) override;                       // 214
    bool SetToRowValues(TBVXRowValues& RowValues) override;
    // 218; defined in localcursorfilters.cpp.
    bool LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                   int32_t PartialLength, bool IgnoreCase) override;
    // Only SkipFilteredRows(0) in physical order.
    bool FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) override;
    bool SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) override;
    bool CancelRange() override;
    bool SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) override;
    bool CancelSequenceRange() override;
    // 222-225; defined in localcursorfilters.cpp.
    int32_t CreateFilter(const std::string& Text, bool CaseInsensitive, bool NoPartialCompare,
                         int32_t Option) override;
    bool DropFilter(int32_t FilterID) override;
    bool ActivateFilter(int32_t FilterID) override;
    bool DeactivateFilter(int32_t FilterID) override;
    // 240, 241; defined in cursorstream.cpp.
    bool LoadFromStream(TBVXStream& Stream, int64_t Size) override;
    bool SaveToStream(TBVXStream& Stream, bool WithTotal) override;
    // CheckFilteredPosition: SkipFilteredRows(0).
    bool ApplyRowFilter() override;
    // EmptyCursor (183): read-only check, the manager's Empty, SkipFilteredRows(0).
    bool Empty(bool Flag) override;
    // 242-244; defined in cursorstream.cpp.
    TBVXCursor* StartCachedUpdates() override;
    bool ApplyCachedUpdates(bool IgnoreMissingRows) override;
    void CancelCachedUpdates() override;

    // ---- own virtual operations, in slot order ----
    // Defined in localcursorfilters.cpp.
    virtual bool IsRowInFilters(TBVXRowValues& RowValues);
    // Defined in localcursorfilters.cpp.
    virtual bool IsRowNumberSelected(int32_t RowNumber);
    virtual bool NeedsRefresh();
    // The derived columns of a row that is read: an expression that fails
    // raises its error, as it does when a result table is generated.
    virtual void ComputeDerivedColumns(TBVXCursorRow& Row);
    virtual void Resync();
    virtual void PositionToRowNumber(int32_t RowNumber, bool& Retry);
    virtual int32_t GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum);
    // A query filter for a statement's condition against a table reference,
    // added to QueryFilters, not active. Defined in localcursorfilters.cpp.
    virtual TBVXQueryFilter* CreateQueryFilter(TBVXEvaluatorContext* Context,
                                               TBVXExprToken* Condition, bool OwnsCondition,
                                               TBVXExprToken* TableReference, bool AnalyzeIndexes,
                                               bool EstimateCosts, bool InCostOrder,
                                               bool IgnoreCase, bool NoPartialCompare);
    // Defined in localcursorfilters.cpp.
    virtual void ApplyFilters();
    // Defined in localcursorfilters.cpp.
    virtual void FiltersChanged();
    // 1003 "An error occurred in the cursor stream (%s)". Defined in
    // cursorstream.cpp.
    [[noreturn]] virtual void RaiseStreamError(const std::string& Message);
    // 902 "An error occurred with the view %s (%s)" around "Views cannot be
    // nested more than 6 levels deep".
    [[noreturn]] virtual void RaiseViewNestingError(const std::string& ViewName);
    // 1009.
    [[noreturn]] virtual void RaiseConstraintError();
    // 1002 "A locate error occurred (%s)". Defined in localcursorfilters.cpp.
    [[noreturn]] virtual void RaiseLocateError(const std::string& Message);
    virtual void Close();
    // False here; the indexed cursor tests the row's key against Range.
    virtual bool IsRowInRange(TBVXRangeFilter* Range, TBVXRowValues& RowValues,
                              int32_t IndexNumber);
    // The position check of a served cursor: nothing while Positioned;
    // otherwise the cursor goes to the row of the client's Bookmark through
    // the active index and Positioned is set. When that row is gone, the
    // client's Bof puts the cursor on the first row, its Eof (or a bookmark
    // beyond the last key) on the last, and else it stands on the row that
    // followed the bookmark. In physical order a bookmark names no row: the
    // cursor stays where it is and only the mark is set.
    virtual void SyncToBookmark(TBVXKeyValues& Bookmark, bool Bof, bool Eof);

    // ---- for the managers of statements and views ----
    // Re-runs the filters when Force or the manager's change count moved;
    // nothing (false) in fixed row-set mode.
    bool ChangeCheck(bool Force);
    // ChangeCheck for a step to the next or prior row. A statement's result
    // cursor had the files checked when the statement ran and when its walk
    // began; a block its step reads from a file is checked at that read, and
    // this session's own writes show in the change count, so the step
    // compares the count alone. A cursor of no statement checks the files.
    bool StepChangeCheck();
    // Raises 902 when 6 views are recorded; nullptr is ignored.
    void AddViewManager(TBVXVirtualTableManager* ViewManager);
    void LinkQueryManager(TBVXQueryManager* AQueryManager);
    // The table-local transaction of a bulk write through this cursor.
    void BeginWrites();
    void FlushWrites();
    void CommitWrites();
    void RollbackWrites();
    // In fixed row-set mode a written row is not found again at once: the
    // walk positions itself on each next row, and only the row it ends on is
    // found again, when the mode ends.
    void SetRowSetFixed(bool Fixed);
    // UpdateRow right after GetCurrentRow(Row, true) under the pessimistic
    // protocol, for a caller that ran nothing in between that could change
    // the row (its new values read only the row): a lock GetCurrentRow took
    // then, with its test of the row's state, stands for the table's test of
    // that state before the write.
    bool UpdateLockedRow(TBVXCursorRow& Row);
    // While On, the cursor follows the rows of a walk by row number alone
    // (an UPDATE's or DELETE's fixed row set) and keeps no index position;
    // turned off, an indexed cursor finds its row's key again.
    virtual void FollowRowsOnly(bool /*On*/) {}
    // The cursor columns named (the lookup error for an unknown name), or
    // every visible column for an empty list.
    void SelectColumns(const std::vector<std::string>& Names);
    // The request row of a remote client, made once.
    TBVXCursorRow* AllocateRequestRow();

    // ---- reuse by the query that delivered the cursor ----
    // Set by the query on the result cursor it hands out: a delete of the
    // cursor then offers it back to the query (KeepForReuse).
    std::shared_ptr<TBVXResultCursorTie> ResultTie;
    // Whether the cursor holds nothing that its users made of it beyond its
    // position, current row and active index: no user filter, filter level,
    // range, sequence range, key restriction, row lock, cached updates,
    // selected columns, row filter handler, fetch size or served-client
    // state, and it is open on a table of its own manager, not a view.
    bool IsReusable();
    // Takes the cursor out of its session's and database's cursor tables;
    // false (nothing changed) when it is not in both.
    bool Unregister() noexcept;
    // Registers the cursor in both tables under a new handle, as the
    // constructor does; raises the tables' capacity error.
    void Register();
    // The two tables the cursor was registered in last (the session's and
    // the database's): a closed cursor leaves them on its free without
    // reaching its manager, which a closing database may have freed.
    TBVXHandleObjects* SessionCursors = nullptr;
    TBVXHandleObjects* DatabaseCursors = nullptr;
    // Forgets what the last walk learnt about the rows (read ahead, counted),
    // as a new cursor knows nothing. Nothing here.
    virtual void ForgetWalkState() {}

    // ---- kept with its table for the session's next statement ----
    // Hands Cursor, the cursor of a statement's table reference that the
    // statement lets go of, to its table's manager instead of freeing it:
    // only a reusable indexed cursor (IsReusable) on a base table of the
    // session's database outside a transaction, when the manager keeps none.
    // What the statement made of it (filters, navigators and their pages,
    // position) goes now, its filter level and navigators emptied and
    // parked, and the manager's use is given back as a close
    // does: the manager parks its files without the table's lock, or drops
    // the cursor with them. False: nothing changed, Cursor is the caller's.
    static bool ParkWithManager(std::unique_ptr<TBVXCursor>& Cursor) noexcept;
    // The cursor Manager keeps (the caller has just opened Manager for a
    // cursor: its lock taken and the catalog and files checked), made ready
    // as OpenCursor makes a new indexed cursor named Name: registered, its
    // navigators and filter level as new ones (the parked ones while they
    // fit), the primary key active, its cursor columns as built (the parked
    // ones while they are those the columns give). nullptr (the kept cursor
    // freed) when the catalog was loaded or the table's structure changed
    // since it was parked, or it does not fit ReadOnly; a failure frees it
    // and passes on.
    static std::unique_ptr<TBVXLocalCursor> TakeParked(TBVXVirtualTableManager& Manager,
                                                       const std::string& Name, bool ReadOnly);
    // Set while the cursor is kept by its manager (ParkWithManager): its use
    // of the manager was given back and it is in no cursor table.
    bool Parked = false;
    // What the cursor was made for, compared when it is taken: the catalog
    // loads of its database and the table's structure when it was parked.
    int64_t ParkedCatalogLoads = 0;
    uint32_t ParkedStructureID = 0;
    // Forgets what statements made of the cursor beyond the walk (the active
    // index, a row-only walk, the counted filter), as a new cursor stands
    // before its first use. ForgetWalkState here.
    virtual void ForgetStatementState() { ForgetWalkState(); }

    // ---- filter levels, locate and key values; defined in localcursorfilters.cpp ----
    void PushFilterLevel();
    void PopFilterLevel();
    TBVXQueryFilter* DropQueryFilter(int32_t Handle);
    // Activates a statement's filter and builds its bitmap. Position false
    // leaves the cursor unpositioned for a caller that positions it next
    // (First, Last or a search) before anything reads its row or ends.
    void ActivateQueryFilter(int32_t Handle, bool Position = true);
    void NotifyRowChange(int32_t RowNumber, uint8_t Status, TBVXRowValues& RowValues);
    // The active filter of Level whose build's equality walk met Row alone
    // in the level's index (see TBVXLocalFilter::KeyOfWalkedRow); nullptr
    // when none did.
    TBVXLocalFilter* FilterOfWalkedRow(size_t Level, int32_t Row);
    void RebuildFilters();
    // True when the current level's lists hold an active filter or its
    // sequence range is active.
    void RecomputeFiltersActive();
    void BuildIndexKey(TBVXRowValues& RowValues, int32_t Index);
    TBVXIndexKeyValues* GetIndexKeyValues(int32_t Index);
    void CopyIndexKeyToRow(TBVXRowValues& Target, int32_t Index);
    void SetKeyRestriction(int32_t Index, TBVXKeyValues& Values, bool IgnoreCase,
                           int32_t PartialLength);
    void ClearKeyRestriction();
    void ScanSequenceRange(TBVXSparseBitmap& Bitmap, int32_t Index,
                           TBVXContainedIndexKeyValues& StartKey,
                           TBVXContainedIndexKeyValues& EndKey, int32_t Last, int32_t First);

    // ---- cursor stream and cached updates (cursorstream.cpp) ----
    // Applies the published-updates entries in the Size bytes at Stream's
    // position to the cursor's table in one table-local transaction:
    // 1305 without a primary key, for a damaged entry or, unless
    // IgnoreMissingRows, an update of a missing row; nothing stays applied
    // after a failure.
    virtual bool ApplyUpdatesFromStream(TBVXStream& Stream, int64_t Size, bool IgnoreMissingRows);

    // ---- IMPORT and EXPORT text (cursortext.cpp) ----
    // IMPORT: reads Stream from its position as DELIMITED (Format 0) or XML
    // (1) text in ANSI (Encoding 0), UTF-16 little-endian (1) or either
    // (-1: a leading FF FE mark, or a 0 among the first two bytes, means
    // UTF-16) and inserts one row per line (per "row" element) into the
    // columns named in Columns (every visible one for none; with UseHeaders
    // the first line, or the "columns" element, names them). Values are read
    // in the forms of the other parameters; an empty value leaves the
    // column's default. A last line without a line end is a row as well. The
    // rows are written in one table-local transaction, flushed every
    // GetRowBufferCount rows (at least 256); at most MaxRows rows (-1: no
    // limit). False when the progress call-back asked to stop: the rows read
    // so far are committed.
    // Failures: 904 at the value's line and column for a value that does not
    // convert, a bad tag or a truncated file (column 0 for a refused insert,
    // with the insert's message); 1400 for a bad date or time format; 1000
    // for a read-only cursor. Rows not yet flushed are rolled back.
    bool ImportRows(TBVXStream& Stream, const std::vector<std::string>& Columns, int32_t MaxRows,
                    bool UseHeaders, const std::string& FalseText, const std::string& TrueText,
                    char DecimalChar, const std::string& PMText, const std::string& AMText,
                    const std::string& TimeFormat, const std::string& DateFormat, char QuoteChar,
                    char DelimiterChar, int32_t Format, int32_t Encoding);
    // EXPORT: writes the cursor's rows from the first on, in the same forms,
    // to Stream at its position (UTF-16 with the FF FE mark for Encoding 1,
    // ANSI otherwise); IncludeHeaders writes the column names first. At most
    // MaxRows rows (-1: all). The table's read lock is held for the whole
    // export. False when the progress call-back asked to stop.
    // Failures: 905 "Error writing to the file" on a short write (what was
    // written stays); 1400 for a bad format.
    bool ExportRows(TBVXStream& Stream, const std::vector<std::string>& Columns, int32_t MaxRows,
                    bool IncludeHeaders, const std::string& FalseText, const std::string& TrueText,
                    char DecimalChar, const std::string& PMText, const std::string& AMText,
                    const std::string& TimeFormat, const std::string& DateFormat, char QuoteChar,
                    char DelimiterChar, int32_t Format, int32_t Encoding);
    // 904 "Error importing the file %s into the %s %s at line %s and column
    // %s (%s)" with the object's type name and name.
    [[noreturn]] void RaiseImportError(const std::string& FileName, const std::string& Message,
                                       int32_t Column, int32_t Line);
    // 905 "Error exporting the %s %s to the file %s (%s)".
    [[noreturn]] void RaiseExportError(const std::string& FileName, const std::string& Message);
    // Set while an export holds the table's read lock: the operations it
    // runs leave the lock in place.
    bool HoldingReadLock = false;

    // ---- the protocol, for the subclass and the filter code ----
    TBVXLocalSession& GetSession();
    // Releases the table's read lock (kind 3) when this session holds it,
    // unless an export holds it for its whole run.
    void ReleaseReadLock();
    // Writes an error entry for Error with FunctionCode to the session log.
    void LogFailure(const std::exception& Error, int32_t FunctionCode);
    // Runs Move (which answers through its Retry flag) until it completes
    // without a retry, with ChangeCheck(false) between attempts.
    template <class Move>
    void WithRetries(Move&& Step) {
        bool retry = true;
        while (retry) {
            retry = false;
            Step(retry);
            if (retry) ChangeCheck(false);
        }
    }
    // Runs Body under the protocol's end: the read lock released on every
    // exit, a failure logged with FunctionCode (0: not logged) and re-raised.
    template <class Body>
    auto RunOperation(int32_t FunctionCode, Body&& Run) -> decltype(Run()) {
        try {
            if constexpr (std::is_void_v<decltype(Run())>) {
                Run();
                ReleaseReadLock();
            } else {
                auto result = Run();
                ReleaseReadLock();
                return result;
            }
        } catch (const std::exception& error) {
            ReleaseAfterFailure();
            if (FunctionCode != 0) LogFailure(error, FunctionCode);
            throw;
        }
    }

    // The derived columns of a row that a filter condition tests: the row
    // may not pass, so an expression that fails leaves its value NULL.
    void ComputeDerivedColumnsForFilter(TBVXCursorRow& Row);
    // The row a filter tests through values of its own (nullptr once it is
    // done): the stored large objects they read are read with that row's
    // version, as those of a row whose derived columns are computed.
    TBVXCursorRow* TestedRow() const { return DerivingRow; }
    void SetTestedRow(TBVXCursorRow* Row) { DerivingRow = Row; }

  protected:
    // The ends a row-filter walk met, kept on the rowset navigator that
    // answers GetBOF and GetEOF.
    void KeepFilterWalkEnds() override;
    // A result cursor its caller frees goes back to the query that
    // delivered it when that query takes it (see TBVXQueryManager).
    bool KeepForReuse() noexcept override;

  private:
    // The rowset navigator, one navigator and key buffer per index, as a
    // new cursor has them.
    void MakeNavigators();
    // Frees what a statement made of the cursor (filters and their levels,
    // navigators, key restriction, selected columns), as Close does;
    // KeepNavigators (a cursor being parked) empties its one filter level
    // for the next statement (EmptyFilterLevel) and parks the navigators and
    // their key buffers (ParkNavigators) instead, when they can be.
    void FreeStatementObjects(bool KeepNavigators = false);
    // The one filter level of a reusable cursor made as PushFilterLevel
    // makes a new one (no filters, ranges off and empty, no index), its
    // lists, ranges and bitmaps kept; false when the cursor has not exactly
    // one level or a part cannot be emptied (the caller frees it then).
    bool EmptyFilterLevel() noexcept;
    // Parks the rowset and index navigators and empties the key buffers,
    // so that a statement taking the kept cursor uses them as new ones;
    // false, with none kept, when one cannot be parked.
    bool ParkNavigators() noexcept;
    // Parks the index navigators of the filters about to go as the spare
    // ones (see SpareFilterNavigators).
    void KeepFilterNavigators() noexcept;
    // Whether the parked navigators serve the manager's files and indexes
    // as they are now (see TakeParked).
    bool NavigatorsFit();
    // The derived columns of Row; RaiseErrors false leaves a failing
    // expression's value NULL.
    void DeriveColumns(TBVXCursorRow& Row, bool RaiseErrors);
    // The read lock released without raising (the first failure is what
    // passes on).
    void ReleaseAfterFailure() noexcept;
    // The rowset navigator onto RowNumber (below 1: the first row, beyond the
    // blocks: the last), then onto the nearest row it accepts.
    void SetNavigatorTo(int32_t RowNumber, bool& Retry);
    // The row of the lock GetCurrentRow(Lock) took under the pessimistic
    // protocol without recording it (0: none); UpdateRow, CancelRow,
    // DeleteRow and Close give it back.
    int32_t UnrecordedLockRow = 0;
    // The row of that lock when GetCurrentRow(Lock) took it with the test of
    // the row's state (0: none), and, for the one UpdateRow that
    // UpdateLockedRow runs, whether that lock proves the row's state.
    int32_t CheckedLockRow = 0;
    bool LockProvesState = false;
    // A row written in fixed row-set mode that was not found again yet.
    bool ResyncOwed = false;
    // After a row write: the position found again (or owed, see
    // SetRowSetFixed).
    void ResyncWritten();
    // Gives that lock back unless the row has become a recorded one.
    void ReleaseUnrecordedLock();
    // ChangeCount follows a write of this cursor's own.
    void NoteOwnWrite();
    // A large object with no stored chain, asked for by a served client: the
    // value of the derived column at Position of the row numbered RowNumber,
    // computed again from that row while the navigator stays where it is.
    // Empty when there is no such row or column, the cursor's filters leave
    // the row out, or the value is NULL.
    void ReadDerivedBlob(int32_t RowNumber, int32_t Position, TBVXMemoryStream& Stream);
    // Row takes the header and values of row RowNumber (false: no such row,
    // or a deleted one); the navigator does not move.
    bool ReadRowAt(int32_t RowNumber, TBVXCursorRow& Row, bool& Retry);
    // The row whose derived columns ReadDerivedBlob computes: its stored
    // large objects are read with its version.
    TBVXCursorRow* DerivingRow = nullptr;
    // The navigator's current row takes the header and values of a row just
    // written.
    void TakeWrittenRow(TBVXCursorRow& Row, uint8_t Status);
};

}  // namespace dbengine
