// Cursor navigators: the storage navigators with the row count, acceptance,
// ranges and key restriction of their cursor, and the walk of the cursor's
// filter bitmap.
#include "dbengine/exec/cursornav.h"

#include <algorithm>

#include "dbengine/exec/localcursor.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

// ---- TBVXCursorRowsetNavigator ----------------------------------------------

TBVXCursorRowsetNavigator::TBVXCursorRowsetNavigator(TBVXLocalCursor* ACursor,
                                                     TBVXRowsetManager* ARowsFile)
    : TBVXRowsetNavigator(ARowsFile), Cursor(ACursor) {}

bool TBVXCursorRowsetNavigator::Filtered() {
    return Cursor->GetFiltered();
}

int32_t TBVXCursorRowsetNavigator::GetRowCount() {
    return Cursor->GetRowCount();
}

bool TBVXCursorRowsetNavigator::IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) {
    if (!TBVXRowsetNavigator::IsRowAccepted(RowID, Direction, Stop)) return false;
    // A free block is a deleted row: never shown, filtered or not.
    if (RowID == GetRowNumber() && CurrentRow->Status() == BVX_ROW_STATUS_FREE) return false;
    return Cursor->IsRowNumberSelected(RowID);
}

int32_t TBVXCursorRowsetNavigator::GetReadAheadCount(int32_t Position, int32_t Direction,
                                                     int32_t Maximum) {
    if (!Filtered()) return RowsFile->GetReadAheadCount();
    if (Direction != BVX_NAVIGATE_FORWARD && Direction != BVX_NAVIGATE_BACKWARD) return 1;
    const int32_t limit = std::max(Maximum, 1);
    const TBVXSparseBitmap& selected = *Cursor->FilterBitmap;
    // The run that starts at Position itself: the members that follow the
    // position before it (or precede the one after it) without a gap.
    const int32_t run = Direction == BVX_NAVIGATE_FORWARD
                            ? selected.RunLengthAfter(Position - 1, limit)
                            : selected.RunLengthBefore(Position + 1, limit);
    return std::clamp(run, 1, limit);
}

void TBVXCursorRowsetNavigator::ClearBoth() {
    ClearCurrentRow();
    FBOF = true;
    FEOF = true;
}

bool TBVXCursorRowsetNavigator::VisitSelected(int32_t Position, int32_t Direction, bool& Retry,
                                              bool& Used) {
    Used = false;
    const int32_t count = GetReadAheadCount(Position, Direction, RowsFile->GetReadAheadCount());
    const int32_t read = Direction == BVX_NAVIGATE_BACKWARD ? BVX_READ_BACKWARD : BVX_READ_FORWARD;
    TBVXRowsetRow* row = RowsFile->GetRow(Position, true, Retry, count, read);
    if (!row) {
        Retry = true;
        return false;
    }
    VisitedRow = row;
    try {
        Used = row->Status() != BVX_ROW_STATUS_FREE;
        if (Used) SetCurrentRow(row);
    } catch (...) {
        VisitedRow = nullptr;
        RowsFile->ReleaseBlock(row);
        throw;
    }
    VisitedRow = nullptr;
    RowsFile->ReleaseBlock(row);
    return true;
}

namespace {

// A selected position names a row block only while it lies within the rows
// file: a bitmap older than the file's last shrink must not make the cache
// append a block.
bool Within(int32_t Position, TBVXRowsetManager& RowsFile) {
    return Position >= 1 && Position <= RowsFile.GetBlockCount();
}

}  // namespace

bool TBVXCursorRowsetNavigator::SeekSelected(int32_t From, int32_t Direction, bool& Retry) {
    const TBVXSparseBitmap& selected = *Cursor->FilterBitmap;
    int32_t position = From;
    for (;;) {
        const bool found = Direction == BVX_NAVIGATE_BACKWARD ? selected.FindPriorSet(position)
                                                              : selected.FindNextSet(position);
        if (!found || !Within(position, *RowsFile)) return false;
        // A selected row deleted since the filters last ran is passed over.
        bool used = false;
        if (!VisitSelected(position, Direction, Retry, used)) return false;
        if (used) return true;
    }
}

bool TBVXCursorRowsetNavigator::First(bool& Restart) {
    if (!Filtered()) return TBVXRowsetNavigator::First(Restart);
    Restart = false;
    if (Cursor->FilterBitmap->Size > 0 && SeekSelected(0, BVX_NAVIGATE_FORWARD, Restart)) {
        FBOF = true;
        FEOF = false;
        return true;
    }
    if (!Restart) ClearBoth();
    return false;
}

void TBVXCursorRowsetNavigator::Next(bool& Restart) {
    if (!Filtered()) {
        TBVXRowsetNavigator::Next(Restart);
        return;
    }
    Restart = false;
    if (Cursor->FilterBitmap->Size < 1) {
        ClearBoth();
        return;
    }
    if (SeekSelected(GetRowNumber(), BVX_NAVIGATE_FORWARD, Restart)) {
        FBOF = false;
        FEOF = false;
    } else if (!Restart) {
        FBOF = false;
        FEOF = true;
    }
}

void TBVXCursorRowsetNavigator::Prior(bool& Restart) {
    if (!Filtered()) {
        TBVXRowsetNavigator::Prior(Restart);
        return;
    }
    Restart = false;
    if (Cursor->FilterBitmap->Size < 1) {
        ClearBoth();
        return;
    }
    const int32_t from = std::min(GetRowNumber(), RowsFile->GetBlockCount() + 1);
    if (SeekSelected(from, BVX_NAVIGATE_BACKWARD, Restart)) {
        FBOF = false;
        FEOF = false;
    } else if (!Restart) {
        FBOF = true;
        FEOF = false;
    }
}

bool TBVXCursorRowsetNavigator::Last(bool& Restart) {
    if (!Filtered()) return TBVXRowsetNavigator::Last(Restart);
    Restart = false;
    // The highest selected position that is still a block of the file.
    const int32_t bound = std::min(Cursor->FilterBitmap->Size, RowsFile->GetBlockCount());
    if (bound > 0 && SeekSelected(bound + 1, BVX_NAVIGATE_BACKWARD, Restart)) {
        FBOF = false;
        FEOF = true;
        return true;
    }
    if (!Restart) ClearBoth();
    return false;
}

int32_t TBVXCursorRowsetNavigator::FindRow(TBVXValues& Values, int32_t PartialLength, bool& Retry,
                                           bool IgnoreCase) {
    if (!Filtered()) return TBVXRowsetNavigator::FindRow(Values, PartialLength, Retry, IgnoreCase);
    Retry = false;
    if (Cursor->FilterBitmap->Size < 1 || !SeekSelected(0, BVX_NAVIGATE_FORWARD, Retry)) {
        if (!Retry) ClearBoth();
        return 1;
    }
    do {
        if (CurrentValues->Compare(Values, PartialLength, IgnoreCase) == 0) {
            FBOF = false;
            FEOF = false;
            return 0;
        }
    } while (SeekSelected(GetRowNumber(), BVX_NAVIGATE_FORWARD, Retry));
    if (Retry) return 1;
    FBOF = false;
    FEOF = true;
    return 1;
}

// ---- TBVXCursorIndexNavigator -------------------------------------------------

TBVXCursorIndexNavigator::TBVXCursorIndexNavigator(TBVXLocalCursor* ACursor, int32_t AIndexNumber,
                                                   TBVXIndexManager* AIndexFile)
    : TBVXIndexNavigator(AIndexFile, AIndexNumber), Cursor(ACursor) {}

int32_t TBVXCursorIndexNavigator::GetRowCount() {
    return Cursor->GetRowCount();
}

bool TBVXCursorIndexNavigator::IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) {
    if (!TBVXIndexNavigator::IsRowAccepted(RowID, Direction, Stop)) return false;
    return Cursor->IsRowNumberSelected(RowID);
}

bool TBVXCursorIndexNavigator::HasRange() {
    // A range on another index than the cursor's active one does not limit
    // this navigator: its keys are not the range's.
    return Cursor->GetRangeActive() && Cursor->GetActiveIndex() == IndexNumber;
}

TBVXKeyValues* TBVXCursorIndexNavigator::GetRangeStart() {
    return Cursor->GetRangeStartValues();
}

TBVXKeyValues* TBVXCursorIndexNavigator::GetRangeEnd() {
    return Cursor->GetRangeEndValues();
}

int32_t TBVXCursorIndexNavigator::CompareWithRange(TBVXKeyValues& Key) {
    if (!Cursor->GetRangeActive() || Cursor->GetActiveIndex() != IndexNumber) return 0;
    if (TBVXKeyValues* start = Cursor->GetRangeStartValues())
        if (start->Compare(Key, 0, false) > 0) return -1;
    if (TBVXKeyValues* end = Cursor->GetRangeEndValues())
        if (end->Compare(Key, 0, false) < 0) return 1;
    return 0;
}

bool TBVXCursorIndexNavigator::HasKeyRestriction() {
    return Cursor->KeyRestriction;
}

int32_t TBVXCursorIndexNavigator::CompareWithKeyRestriction(TBVXKeyValues& Key) {
    if (!Cursor->KeyRestriction || !Cursor->KeyRestrictionValues) return 0;
    return Key.Compare(*Cursor->KeyRestrictionValues, Cursor->KeyRestrictionLength,
                       Cursor->KeyRestrictionIgnoreCase);
}

}  // namespace dbengine
