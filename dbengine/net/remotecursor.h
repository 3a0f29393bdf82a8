// The remote cursor: a cursor of a remote session whose every operation is a
// request to the server's cursor of the same handle. Each positioning reply
// carries a block of rows; the client walks inside the block without a
// request and sends its current position (bookmark, BOF, EOF) with every
// later request, so that the server first returns to the client's row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/values.h"
#include "dbengine/net/requestfields.h"

namespace dbengine {

class TBVXCachedUpdatesManager;
class TBVXRemoteDatabaseManager;
class TBVXRemoteSessionManager;

// TBVXRemoteRowValue: a stored-column value of a remote cursor's row. A
// large object with a value and a length but no stored chain is one the
// server's cursor computes (an expression of a live result): it is read
// from the server's row of the same number, the request naming its column
// by a negative block, -(position + 1). Unlike a local cursor's, such a value
// is let go with the row it was read for, since the server can give it again.
class TBVXRemoteRowValue : public TBVXStaticRowValue {
  public:
    using TBVXStaticRowValue::TBVXStaticRowValue;

    void LoadBlob() override;
    void ReleaseBlob() override;

  private:
    bool HasNoChain();
};

// TBVXRemoteCursorRowValues: the values of a remote cursor's row, stored
// columns as TBVXRemoteRowValue.
class TBVXRemoteCursorRowValues : public TBVXCursorRowValues {
  public:
    TBVXRemoteCursorRowValues(TBVXCursorRow* ARow, TBVXColumns* AColumns);

    TBVXValue* CreateValue(int32_t Index) override;
};

// TBVXRemoteCursorRow: a row of a remote cursor. Its changed large-object
// columns travel after the row image of an insert or update request.
class TBVXRemoteCursorRow : public TBVXCursorRow {
  public:
    explicit TBVXRemoteCursorRow(TBVXCursor* ACursor);

    // The row's large-object values marked modified (and loaded), each with
    // its column number and the bytes its SaveBlob hands to the cursor's
    // WriteBlob.
    std::vector<TBVXBlobColumn> ChangedBlobs();
};

// TBVXRemoteFilter: a filter made on the server's cursor; its handle is its
// number in the cursor's Filters table.
class TBVXRemoteFilter : public TBVXHandleObject {
  public:
    explicit TBVXRemoteFilter(int32_t AServerFilter) : ServerFilter(AServerFilter) {}
    int32_t ServerFilter = 0;
};

// TBVXRemoteCursor: a table opened through a remote database, or the result
// of a remote statement, procedure or script.
//
// Lifecycle: created with its server handle -> its lists loaded and its
// first state read (Ready) -> positioned by First, Last, a search or a
// result block -> moved, read, edited -> freed (request 184, failures
// dropped).
// Ownership: owns the row block, the bookmark, the range values, the
// filters and the scratch row; Database is borrowed and keeps the cursor in
// its cursor table while it lives.
// Threading: one thread at a time; every request runs under the session's
// lock.
// Failures: the server's errors as EBVXException; 1100 and 1101 for the
// connection; 1001 "A filter error occurred (Filter not found)" for an
// unknown filter handle, before any request; 601 for a reply whose row block
// does not hold whole rows of this cursor. The destructor raises nothing.
class TBVXRemoteCursor : public TBVXCursor {
  public:
    // Registered in Database's cursor table; the block and filter table
    // made; no index yet.
    TBVXRemoteCursor(TBVXRemoteDatabaseManager* ADatabase, int32_t AServerHandle,
                     const std::string& AName, bool AReadOnly, bool AExclusive);
    ~TBVXRemoteCursor() override;

    // ---- fields, in order ----
    TBVXRemoteDatabaseManager* Database = nullptr;
    int32_t ServerHandle = 0;
    std::unique_ptr<TBVXContainedBookmarkValues> Bookmark;
    // The active index the server reported last; -1 at creation.
    int32_t ServerActiveIndex = -1;
    bool CursorBOF = false;
    bool CursorEOF = false;
    std::unique_ptr<TBVXHandleObjects> Filters;
    bool Filtered = false;
    double FilterTime = 0;
    bool RangeActive = false;
    std::unique_ptr<TBVXContainedCursorKeyValues> RangeStart;
    std::unique_ptr<TBVXContainedCursorKeyValues> RangeEnd;
    int32_t CurrentRowNumber = 0;
    int32_t RowCount = 0;
    int32_t TotalRowCount = 0;
    // The last row block's entries; its position is at the current entry's
    // row image (just after the entry's row number).
    TBVXMemoryStream Block;
    // One entry's bytes: the row number and the row image.
    int32_t EntrySize = 4;
    // The cache of cached updates (the session's cached-updates manager
    // makes it at the first start).
    std::unique_ptr<TBVXCursor> CacheTable;

    // After the lists were loaded: computed columns compiled with the
    // session's compiler, cursor columns built for servers older than 2.03,
    // then the state read.
    void Ready(const TBVXCursorState& State, bool CursorColumnsLoaded);

    // ---- the abstract cursor's operations, in slot order ----
    int32_t GetActiveIndex() override;
    void SetActiveIndex(int32_t Index) override;  // 200
    bool GetRangeActive() override;
    TBVXContainedCursorKeyValues* GetRangeStartValues() override;
    TBVXContainedCursorKeyValues* GetRangeEndValues() override;
    bool GetBOF() override;
    bool GetEOF() override;
    bool GetFiltered() override;
    double GetFilterExecutionTime() override;
    int32_t GetCurrentRowNumber() override;
    bool SetToRowNumber(int32_t RowNumber) override;  // 215
    int32_t GetRowCount() override;
    int32_t GetTotalRowCount() override;
    void ReadCurrentRow(TBVXCursorRow& Row) override;
    void NextRow() override;   // in the block, else 212
    void PriorRow() override;  // in the block, else 213
    // 190: the reply's bytes replace Stream's content.
    void ReadBlob(int32_t RowID, int32_t BlockNumber, bool Compressed,
                  TBVXMemoryStream& Stream) override;
    // No request: appends Stream's size and bytes to the TBVXMemoryStream
    // that Arg points at; Length := the size.
    void WriteBlob(void* Arg, int32_t& BlockNumber, int32_t& Length, int32_t Compression,
                   TBVXMemoryStream& Stream) override;
    // The session's remote evaluator over RowValues.
    void ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) override;
    bool First() override;                                              // 210
    bool Next() override;                                               // NextRow
    bool Prior() override;                                              // PriorRow
    bool Last() override;                                               // 211
    bool Refresh() override;                                            // 180
    void LockRow(TBVXCursorRow& Row, int32_t P2, int32_t P3) override;  // 230
    void UnlockRow(TBVXCursorRow& Row) override;                        // 231
    void UnlockAllRows() override;                                      // 232
    std::unique_ptr<TBVXCursorRow> CreateRow() override;
    void InitializeRow(TBVXCursorRow& Row) override;                // 233
    void GetCurrentRow(TBVXCursorRow& Row, bool Refresh) override;  // 234 when Refresh
    bool InsertRow(TBVXCursorRow& Row) override;                    // 235
    bool UpdateRow(TBVXCursorRow& Row) override;                    // 236
    bool DeleteRow(TBVXCursorRow& Row) override;                    // 237
    void CancelRow(TBVXCursorRow& Row) override;                    // 238
    void Flush() override;                                          // 181
    bool SetToBookmark(TBVXKeyValues& Values) override;             // 217
    bool SetToSequenceNumber(int32_t N) override;                   // 214
    bool SetToRowValues(TBVXRowValues& RowValues) override;         // 216
    bool LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                   int32_t PartialLength, bool IgnoreCase) override;                 // 218
    bool FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) override;  // 219
    bool SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) override;    // 220
    bool CancelRange() override;                                                     // 221
    bool SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) override;         // 226
    bool CancelSequenceRange() override;                                             // 227
    // 222: the server's number kept in a new filter; its local handle.
    int32_t CreateFilter(const std::string& Text, bool CaseInsensitive, bool NoPartialCompare,
                         int32_t Option) override;
    bool DropFilter(int32_t FilterID) override;        // 223
    bool ActivateFilter(int32_t FilterID) override;    // 224
    bool DeactivateFilter(int32_t FilterID) override;  // 225
    // 240: the bytes from Stream's position (Size of them, 0: to its end).
    bool LoadFromStream(TBVXStream& Stream, int64_t Size) override;
    // 241: the server's cursor stream written to Stream (after its int32
    // total when WithTotal).
    bool SaveToStream(TBVXStream& Stream, bool WithTotal) override;
    // No request: the filter call-back asked again where the cursor stands.
    bool ApplyRowFilter() override;
    bool Empty(bool Flag) override;  // 183
    // No request: the cache table made at the first start, then loaded with
    // this cursor's rows.
    TBVXCursor* StartCachedUpdates() override;
    // 243 with the cached edits (the block emptied first); the edits are
    // cleared once the server applied them and stay cached when it failed.
    // Nothing is sent before the first start.
    bool ApplyCachedUpdates(bool IgnoreMissingRows) override;
    // No request: the cached edits cleared, the block emptied.
    void CancelCachedUpdates() override;

    // ---- the row block ----
    // State: a changed active index resets the scratch row and key values.
    void ReadCursorState(const TBVXCursorState& State);
    // The block replaces the last one; its current entry's row is loaded
    // into the scratch row. 601 for a block that does not hold whole rows.
    void ReadRowBlock(const TBVXRowBlock& RowBlock);
    void LoadRowFromBlock(TBVXCursorRow& Row);
    bool NextInBlock();
    bool PriorInBlock();
    // The block emptied (after applying or cancelling cached updates).
    void EmptyBlock();

  protected:
    // A walk that met an end and turned back stands on the nearest accepted
    // row with that end's flag: the cursor reports it too.
    void KeepFilterWalkEnds() override;

  private:
    TBVXRemoteSessionManager& Session() const;
    // The session's cached-updates manager (1103 when it has none).
    TBVXCachedUpdatesManager& Cache() const;
    // The scratch row, bookmark and range values for the active index.
    void ResetPositionValues();
    // Every move's request: the cursor's handle, its position and the block
    // size with the operation's own fields, sent and answered.
    template <class C>
    void Send(C& Call);
    // The reply's state, then its row block.
    template <class C>
    void TakeStateAndBlock(C& Call);
    // Send, then the state and block.
    template <class C>
    void Move(C& Call);
    // Move, then the row filter's walk from the new row (a BVX_SKIP_ kind);
    // whether the row it started on was accepted.
    template <class C>
    bool Move(C& Call, int32_t Skip);
    template <class C>
    bool EditRow(C& Call, TBVXCursorRow& Row);
    TBVXRemoteFilter& FindFilter(int32_t Handle);
};

}  // namespace dbengine
