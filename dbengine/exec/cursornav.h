// The navigators of a local cursor: the rows file in physical order and each
// index in key order, with the row count, acceptance, key range and key
// restriction answered by the cursor, and a walk of the filter bitmap in
// place of the row blocks while the cursor is filtered.
#pragma once

#include <cstdint>

#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/rowset.h"

namespace dbengine {

class TBVXLocalCursor;

// TBVXCursorRowsetNavigator: the rows file of the cursor's table. Positions
// are row block numbers (1 to the block count).
//
// Unfiltered it walks the blocks as the storage navigator does and refuses
// free blocks (deleted rows); filtered it steps from selected position to
// selected position of the cursor's FilterBitmap, reading ahead only along
// runs of selected positions.
// Ownership: Cursor and the rows file are borrowed. Threading: the cursor's.
// Failures: the rows file's; a fetch that meets a changed table returns at
// once with Retry set.
class TBVXCursorRowsetNavigator : public TBVXRowsetNavigator {
  public:
    TBVXCursorRowsetNavigator(TBVXLocalCursor* ACursor, TBVXRowsetManager* ARowsFile);

    TBVXLocalCursor* Cursor = nullptr;  // not owned

    int32_t GetRowCount() override;  // the cursor's (filtered) row count
    // Refuses a free block; else the cursor's IsRowNumberSelected decides.
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override;
    bool First(bool& Restart) override;
    void Next(bool& Restart) override;
    void Prior(bool& Restart) override;
    bool Last(bool& Restart) override;
    int32_t FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                    bool IgnoreCase) override;
    // Unfiltered: the rows file's read-ahead count; filtered: 1 for direction
    // 0, else the run of selected positions from Position in Direction (1 to
    // Maximum).
    using TBVXRowsetNavigator::GetReadAheadCount;
    int32_t GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum);

  private:
    bool Filtered();
    // Fetches block Position with the read-ahead of the filtered walk, makes
    // it current unless it is free (Used false) and releases it; false on
    // Retry.
    bool VisitSelected(int32_t Position, int32_t Direction, bool& Retry, bool& Used);
    // Onto the next (or prior) selected row in use after (before) From;
    // false when there is none or on Retry.
    bool SeekSelected(int32_t From, int32_t Direction, bool& Retry);
    // No current row, BOF and EOF set.
    void ClearBoth();
};

// TBVXCursorIndexNavigator: one index of the cursor's table in key order,
// limited to the cursor's range (when it is on the cursor's active index)
// and key restriction, accepting only keys whose row the filters select.
//
// Ownership: Cursor and the index file are borrowed. Threading: the cursor's.
class TBVXCursorIndexNavigator : public TBVXIndexNavigator {
  public:
    TBVXCursorIndexNavigator(TBVXLocalCursor* ACursor, int32_t AIndexNumber,
                             TBVXIndexManager* AIndexFile);

    TBVXLocalCursor* Cursor = nullptr;  // not owned

    int32_t GetRowCount() override;
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override;
    bool HasRange() override;
    TBVXKeyValues* GetRangeStart() override;
    TBVXKeyValues* GetRangeEnd() override;
    // 0 inside (or without a range on this index), -1 before, 1 beyond.
    int32_t CompareWithRange(TBVXKeyValues& Key) override;
    bool HasKeyRestriction() override;
    int32_t CompareWithKeyRestriction(TBVXKeyValues& Key) override;
};

}  // namespace dbengine
