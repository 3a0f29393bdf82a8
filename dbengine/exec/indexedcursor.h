// The indexed local cursor, which walks its table in the order of its active
// index (ranges, bookmarks, sequence numbers, key search), and the cursor
// value a table reference of a FROM list evaluates to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

class TBVXCursorIndexNavigator;
class TBVXDatabaseManager;
class TBVXExprToken;
class TBVXLocalExprEvaluator;

// TBVXIndexedLocalCursor: a local cursor in index order. Every positioning
// moves the active index's navigator, which walks only the keys within the
// cursor's range and key restriction whose rows the filters select, and then
// sets the rowset navigator on the same row, so that reading and editing act
// on that row.
//
// The range it reports (GetRangeActive and the start and end values) is the
// current filter level's combined range: SetRange's range, a small selection
// turned into a key range and the sequence range, as the filters were last
// applied.
//
// Ownership: as the local cursor; also owns RangeStartValues and
// RangeEndValues (copies of the combined range's keys).
// Threading: one session's thread at a time.
// Failures: as the local cursor; positioning operations log their function
// code (in brackets below) before an exception passes on.
class TBVXIndexedLocalCursor : public TBVXLocalCursor {
  public:
    // Create: the local cursor with no active index.
    TBVXIndexedLocalCursor(TBVXVirtualTableManager* AManager, bool AFlag, bool AReadOnly,
                           const std::string& AName);
    // Frees the request row, then the local cursor.
    ~TBVXIndexedLocalCursor() override;

    // ---- fields added ----
    int32_t ActiveIndex = -1;
    // The combined range's start and end keys as cursor key values, renewed
    // whenever the filters are applied.
    std::unique_ptr<TBVXContainedCursorKeyValues> RangeStartValues;
    std::unique_ptr<TBVXContainedCursorKeyValues> RangeEndValues;
    // Whether the two keys hold the combined range of the last application,
    // and the active index they were made for: they are kept between
    // applications and refilled while that index stays active.
    bool RangeValuesSet = false;
    int32_t RangeValuesIndex = -1;
    // Whether an unfiltered forward walk steps within the index navigator's
    // private leaf without the navigator's full step (StepWithinLeaf); tests
    // turn it off to compare with the full step.
    bool StepsWithinLeaf = true;
    // Whether a forward walk of a filtered cursor goes on from selected row
    // to selected row of the filter bitmap, in row order, where the active
    // index's selection meets its rows in that order (see RowWalk); tests
    // turn it off to compare with the walk by index.
    bool WalksInRowOrder = true;
    // The forward steps taken in row order since the cursor was made.
    int64_t StepsInRowOrder = 0;
    // Set on the cursor of a statement's table reference: its forward steps
    // within a leaf, or in the rows file's order, onto a row of the run read
    // ahead (which read no file) compare the change count alone (this
    // session's writes); the files are checked at the other steps, as at
    // every move of a cursor of no statement. The statement sees what
    // another session or process commits at its next run of rows or leaf;
    // the next statement checks the files at its start.
    bool StatementSource = false;

    // ---- overrides, in slot order ----
    int32_t GetActiveIndex() override;
    // 200: a different index clears the level's key range, small-selection
    // range and combined range, deactivates the key range and re-applies the
    // filters for the new index.
    void SetActiveIndex(int32_t Index) override;
    bool GetRangeActive() override;
    TBVXContainedCursorKeyValues* GetRangeStartValues() override;
    TBVXContainedCursorKeyValues* GetRangeEndValues() override;
    bool GetBOF() override;                  // the active index navigator's
    bool GetEOF() override;                  // the active index navigator's
    int32_t GetCurrentRowNumber() override;  // the current key's row; 0 = none
    // The local cursor's, which moves the rowset navigator alone.
    bool SetToRowNumber(int32_t RowNumber) override;
    void NextRow() override;   // 212
    void PriorRow() override;  // 213
    bool First() override;     // 210
    bool Last() override;      // 211
    // 217: true when the bookmark's key was found exactly.
    bool SetToBookmark(TBVXKeyValues& Bookmark) override;
    bool SetToSequenceNumber(int32_t N) override;  // 214
    // 216: positions on the row with the key built from RowValues.
    bool SetToRowValues(TBVXRowValues& RowValues) override;
    // 219: Partial asks for the nearest key (the first not below KeyValues,
    // compared up to the partial length of the last value); otherwise only an
    // equal key is taken. True when an equal key was found.
    bool FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) override;
    // 220, 221: the level's key range on the active index; a row ID of 0 at
    // both ends.
    bool SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) override;
    bool CancelRange() override;
    // 226, 227: the rows whose sequence numbers in the level's index lie
    // between FirstNumber and LastNumber (1 is the first key).
    bool SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) override;
    bool CancelSequenceRange() override;
    void Resync() override;
    int32_t GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum) override;
    // The filters' combination, then the combined range's keys copied for
    // the index navigator's walk limits.
    void ApplyFilters() override;
    // True when Range is not active; else whether the row's key for Index
    // lies between Range's start and end key.
    bool IsRowInRange(TBVXRangeFilter* Range, TBVXRowValues& RowValues,
                      int32_t IndexNumber) override;
    // Through the active index's navigator; logged with 217.
    void SyncToBookmark(TBVXKeyValues& Bookmark, bool Bof, bool Eof) override;
    // The read-ahead run and the walk count start afresh.
    void ForgetWalkState() override;
    // The walk state, no active index, no row-only walk, no counted filter,
    // no range keys: as the constructor leaves them.
    void ForgetStatementState() override;

  protected:
    // The ends a row-filter walk met, kept on the active index's navigator.
    void KeepFilterWalkEnds() override;
    void FollowRowsOnly(bool On) override;

  private:
    // Set by FollowRowsOnly: the cursor is moved by row number and reads as a
    // cursor without an active index until the walk ends.
    bool RowsOnly = false;
    // Set while a forward walk goes on in row order: the active index's
    // selection meets its rows in rising row order
    // (TBVXCursorIndexNavigator::SelectionInRowOrder), so each Next takes
    // the next selected row of the filter bitmap through the rowset
    // navigator, which reads the rows ahead in row order under one lock,
    // instead of a step of the index navigator and a positioning. The cursor
    // reads as a cursor without an active index meanwhile (the rowset
    // navigator's row, BOF and EOF); the index navigator stays where the
    // walk began until EndRowWalk puts it on the walk's row, before any
    // other move and at a change of the table or of the filters.
    bool RowWalk = false;
    // The active index's navigator; nullptr without an active index and
    // while the cursor follows rows only or walks in row order.
    TBVXCursorIndexNavigator* Navigator();
    // The active index's navigator, also during the walk in row order.
    TBVXCursorIndexNavigator* IndexNavigator();
    // Starts the walk in row order when the cursor stands on a selected key
    // of a selection in row order (after First or a forward step).
    void BeginRowWalk();
    // Next in row order; a change of the table seen before the step, or met
    // by its read, ends the walk in row order and the step is the index
    // navigator's.
    void StepRowWalk();
    // Ends the walk in row order. Position: the index navigator goes to the
    // key of the walk's row, with the walk's BOF and EOF, as the walk by
    // index would stand there; otherwise only the flags are copied (the
    // caller positions the cursor anew).
    void EndRowWalk(bool Position);
    // The index navigator onto the key of the rowset navigator's row, the
    // rowset navigator following (Resync with an active index).
    void ResyncIndex(TBVXCursorIndexNavigator& Navigator);
    // Sets the rowset navigator on the index navigator's row.
    void FollowIndex(bool& Retry);
    // The same with that row's number read already (Row: the navigator's
    // GetRowID, 0 without an active index).
    void FollowRow(int32_t Row, bool& Retry);
    // First (AtStart) and Last through the index navigator.
    bool GoToEnd(bool AtStart);
    // The navigator's First from the entry the filter build found, when the
    // filters select one row alone and the equality walk of an active filter
    // of the current level met it in the active index (the key is not
    // searched twice); false, for a First of its own, when not so.
    bool FirstFromFoundEntry(TBVXCursorIndexNavigator& Navigator);
    // NextRow (Forward) and PriorRow through the index navigator.
    void StepIndex(bool Forward);
    // Whether a forward step can stay on the navigator's private leaf: an
    // unfiltered walk with an entry after the current one there.
    bool CanStepWithinLeaf(TBVXCursorIndexNavigator& Navigator);
    // Where CanStepWithinLeaf: the forward step onto the next entry of the
    // navigator's private leaf, then onto its row (taken in place from the
    // rows read ahead where it is there), as the navigator's Next and the
    // positioning would end.
    void StepWithinLeaf(TBVXCursorIndexNavigator& Navigator);
    // After the navigator's step onto the next entry of its leaf, accepted
    // there (TBVXCursorIndexNavigator::NextOnLeaf): onto its row as the
    // positioning would end, and counted as a step of the walk.
    void FollowLeafStep(TBVXCursorIndexNavigator& Navigator);
    // The change check of a step of a statement's walk within the leaf and
    // the run read ahead: the change count alone (see StatementSource).
    bool CountChangeCheck();
    // Before the positioning on the index navigator's row: when that row is
    // outside the run read last, the run of rows whose numbers follow it in
    // the walk's direction on the index leaf (the navigator's read-ahead
    // count) comes in one file read, so that the rows that follow are found
    // cached. False with Retry when the table changed.
    void ReadAheadRows(bool Forward, bool& Retry);
    // The same with the navigator's row number (its GetRowID) read already.
    void ReadAheadRows(bool Forward, int32_t Row, bool& Retry);
    // ReadAheadRows of a walk whose rows lie apart in the rows file (a file
    // larger than its cache): the rows of the entries from Row's on to the
    // end of the private leaf (the selected ones of a filtered walk) are
    // read in rising row order and kept by the rows file
    // (TBVXRowsetManager::KeepRowsRead) for the visits that follow, so that
    // the walk takes the read lock and looks at the file headers once a leaf
    // instead of once a row. Retry is set when the table changed.
    void KeepRowsAhead(TBVXCursorIndexNavigator& Navigator, bool Forward, int32_t Row, bool& Retry);
    std::vector<int32_t> RowsAhead;  // KeepRowsAhead's row numbers
    // The row numbers of the run read last (a hint only: a row evicted since
    // is read again by the positioning).
    int32_t AheadFirst = 0;
    int32_t AheadLast = -1;
    // A forward walk from First over a filtered cursor counts the selected
    // rows it has met (WalkSeen, -1 when no such walk is under way): once it
    // has met every row of the filter bitmap (WalkTotal) no selected row lies
    // ahead, and the next step ends the walk at once on the row it stands on,
    // as the navigator's walk to the index's end and back would. The count
    // holds while the navigator stays on WalkRow, the table's change count
    // stays WalkChangeCount and the filters are not applied again.
    int32_t WalkSeen = -1;
    int32_t WalkTotal = 0;
    int32_t WalkRow = 0;
    int32_t WalkChangeCount = 0;
    // The bitmap's size when the filters were last applied whole, the
    // filtered row count then being its count of members; -1 when not so
    // (not filtered, a fixed row set, an application that failed).
    int32_t CountedSize = -1;
    // Starts the count on the row First found.
    void StartWalkCount();
    // After a forward step that moved onto a new row: counts it, else stops
    // counting. RowSelected: the navigator's row is known to pass the
    // filters (its step's test accepted it).
    void CountWalkStep(bool Moved, bool RowSelected = false);
    // Whether the walk has met every selected row while standing where it
    // counted last.
    bool WalkComplete();
    // Deactivates the level's key range (when active) and re-applies the
    // filters.
    void DropRange();
    // The combined range's keys into RangeStartValues and RangeEndValues.
    void CopyCombinedRange();
};

// Target's leading values take Source's, position by position; Target keeps
// only as many positions as Source has (an owning Target frees the others),
// so that a shorter key limits by its leading columns.
void CopyLeadingKeyValues(TBVXValues& Target, TBVXValues& Source);

// TBVXCursorValue: the value of a table reference during evaluation. Open
// opens the referenced table's cursor in the database the reference names
// (else in the evaluation context's current database) and reads its first
// row; the value then reads as the row's first column.
//
// Ownership: owns Cursor and Row; DatabaseManager is opened for this value
// and closed when it goes; Evaluator and Token are borrowed.
// Threading: the session's thread.
// Failures: 1000 "An error occurred with the cursor %s at line %s and column
// %s (%s)" with "An attempt was made to access a closed cursor" when read
// before Open; what opening the database and the table raises.
class TBVXCursorValue : public TBVXReferenceValue {
  public:
    TBVXCursorValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    // Frees Row and Cursor, then closes DatabaseManager; raises nothing.
    ~TBVXCursorValue() override;
    TBVXCursorValue(const TBVXCursorValue&) = delete;
    TBVXCursorValue& operator=(const TBVXCursorValue&) = delete;

    // ---- fields, in order ----
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;               // not owned
    TBVXDatabaseManager* DatabaseManager = nullptr;
    std::unique_ptr<TBVXCursor> Cursor;
    std::unique_ptr<TBVXCursorRow> Row;

    // An open cursor is refreshed; otherwise the database and the table are
    // opened (a failure closes the database again). Then the cursor moves to
    // its first row and Row reads it.
    void Open();
    // The value of the cursor's first column in Row.
    TBVXValue* GetValue();
    TBVXValue* GetReferencedValue() override;  // GetValue

  private:
    void CloseDatabase() noexcept;
};

// Value as a cursor value; nullptr when it is none. A value made as a cursor
// value is told by its dynamic type alone, without a search of the class
// tree (FROM items and table references ask at every row).
inline TBVXCursorValue* AsCursorValue(TBVXValue* Value) {
    if (!Value) return nullptr;
    if (IsExactly<TBVXCursorValue>(*Value)) return static_cast<TBVXCursorValue*>(Value);
    return dynamic_cast<TBVXCursorValue*>(Value);
}

}  // namespace dbengine
