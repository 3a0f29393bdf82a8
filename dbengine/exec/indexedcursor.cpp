// The indexed local cursor: positioning through the active index's navigator
// with the rowset navigator following on the same row; and the cursor value of
// a table reference.
#include "dbengine/exec/indexedcursor.h"

#include <algorithm>
#include <string>

#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filternav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/navigator.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// How many entries ahead of the one read a walk over a query result's
// ordering index fetches its row: about the rows read while memory answers.
constexpr int32_t kPrefetchDistance = 8;

// Key values of an index holding a copy of Source's leading values only, so
// that a shorter key limits by its leading columns.
void CopyLeadingKey(TBVXContainedIndexKeyValues& Target, TBVXValues& Source) {
    CopyLeadingKeyValues(Target, Source);
    Target.RowID = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TBVXIndexedLocalCursor::TBVXIndexedLocalCursor(TBVXVirtualTableManager* AManager, bool AFlag,
                                               bool AReadOnly, const std::string& AName)
    : TBVXLocalCursor(AManager, AFlag, AReadOnly, AName) {
    ActiveIndex = -1;
}

TBVXIndexedLocalCursor::~TBVXIndexedLocalCursor() {
    RequestRow.reset();
}

TBVXCursorIndexNavigator* TBVXIndexedLocalCursor::Navigator() {
    if (RowsOnly || RowWalk) return nullptr;
    return IndexNavigator();
}

TBVXCursorIndexNavigator* TBVXIndexedLocalCursor::IndexNavigator() {
    if (ActiveIndex < 0 || ActiveIndex >= static_cast<int32_t>(IndexNavigators.size()))
        return nullptr;
    return IndexNavigators[static_cast<size_t>(ActiveIndex)].get();
}

void TBVXIndexedLocalCursor::FollowIndex(bool& Retry) {
    TBVXCursorIndexNavigator* navigator = Navigator();
    FollowRow(navigator ? navigator->GetRowID() : 0, Retry);
}

void TBVXIndexedLocalCursor::FollowRow(int32_t Row, bool& Retry) {
    PositionToRowNumber(Row, Retry);
}

// ---------------------------------------------------------------------------
// The active index

int32_t TBVXIndexedLocalCursor::GetActiveIndex() {
    return ActiveIndex;
}

void TBVXIndexedLocalCursor::SetActiveIndex(int32_t Index) {
    RunOperation(fcSetActiveIndex, [&] {
        if (Index != ActiveIndex && Index >= 0 && Index < Indexes->Count) {
            EndRowWalk(false);  // the new index's navigator finds the row below
            TBVXCursor::SetActiveIndex(Index);
            ActiveIndex = Index;
            const auto level = static_cast<size_t>(FilterLevelCount - 1);
            IndexNumber[level] = Index;
            for (TBVXRangeFilter* range : {RangeFilter[level].get(), CombinedRange[level].get(),
                                           static_cast<TBVXRangeFilter*>(ExprRange[level].get())}) {
                range->SetActive(false);
                range->Unprepare();
            }
            RecomputeFiltersActive();
            FilterBitmap->Size = Manager->GetRowBlockCount();
            ApplyFilters();
            Resync();
        }
        SkipFilteredRows(BVX_SKIP_HERE);
    });
}

// ---------------------------------------------------------------------------
// The range the index navigator walks

bool TBVXIndexedLocalCursor::GetRangeActive() {
    if (FilterLevelCount <= 0) return false;
    return CombinedRange[static_cast<size_t>(FilterLevelCount - 1)]->Active() && RangeValuesSet;
}

TBVXContainedCursorKeyValues* TBVXIndexedLocalCursor::GetRangeStartValues() {
    return GetRangeActive() ? RangeStartValues.get() : nullptr;
}

TBVXContainedCursorKeyValues* TBVXIndexedLocalCursor::GetRangeEndValues() {
    return GetRangeActive() ? RangeEndValues.get() : nullptr;
}

void TBVXIndexedLocalCursor::ApplyFilters() {
    // The selection changes: the callers position the cursor next (a
    // resync from the row it stands on, or First).
    EndRowWalk(false);
    WalkSeen = -1;
    // The selected walks' keys belong to the selection about to change.
    for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator : IndexNavigators)
        if (navigator) navigator->ForgetSelection();
    CountedSize = -1;
    TBVXLocalCursor::ApplyFilters();
    if (GetFiltered() && !RowSetFixed && FilterBitmap->Size > 0) CountedSize = FilterBitmap->Size;
    CopyCombinedRange();
}

void TBVXIndexedLocalCursor::CopyCombinedRange() {
    RangeValuesSet = false;
    if (FilterLevelCount <= 0 || ActiveIndex < 0) return;
    TBVXRangeFilter& combined = *CombinedRange[static_cast<size_t>(FilterLevelCount - 1)];
    if (!combined.Active() || !combined.StartValues || !combined.EndValues) return;
    // The combined keys belong to the level's index; a range of another
    // index limits nothing here.
    if (combined.IndexNumber != ActiveIndex) return;
    // A key made for the active index with room for the combined key's
    // values is refilled (a look-up per statement makes no keys); the copy
    // drops the positions past the combined key's count as a new key's would.
    const bool reuse = RangeValuesIndex == ActiveIndex;
    auto copy = [&](std::unique_ptr<TBVXContainedCursorKeyValues>& Values,
                    TBVXContainedIndexKeyValues& Key) {
        if (!reuse || !Values || Values->Count() < Key.Count())
            Values = std::make_unique<TBVXContainedCursorKeyValues>(this);
        CopyLeadingKeyValues(*Values, Key);
        Values->RowID = Key.RowID;
    };
    copy(RangeStartValues, *combined.StartValues);
    copy(RangeEndValues, *combined.EndValues);
    RangeValuesIndex = ActiveIndex;
    RangeValuesSet = true;
}

// ---------------------------------------------------------------------------
// State answered by the index navigator

bool TBVXIndexedLocalCursor::GetBOF() {
    TBVXCursorIndexNavigator* navigator = Navigator();
    return navigator ? navigator->FBOF : TBVXLocalCursor::GetBOF();
}

bool TBVXIndexedLocalCursor::GetEOF() {
    TBVXCursorIndexNavigator* navigator = Navigator();
    return navigator ? navigator->FEOF : TBVXLocalCursor::GetEOF();
}

void TBVXIndexedLocalCursor::KeepFilterWalkEnds() {
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::KeepFilterWalkEnds();
    navigator->SetBOF(FBOF);
    navigator->SetEOF(FEOF);
}

int32_t TBVXIndexedLocalCursor::GetCurrentRowNumber() {
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::GetCurrentRowNumber();
    if (navigator->FBOF && navigator->FEOF) return 0;
    return navigator->GetRowID();
}

bool TBVXIndexedLocalCursor::SetToRowNumber(int32_t RowNumber) {
    // The index navigator stays on the row the cursor stood on.
    if (RowWalk) RunOperation(fcSetToRowNumber, [&] { EndRowWalk(true); });
    return TBVXLocalCursor::SetToRowNumber(RowNumber);
}

int32_t TBVXIndexedLocalCursor::GetReadAheadCount(int32_t Position, int32_t Direction,
                                                  int32_t Maximum) {
    if (RowWalk) RunOperation(0, [&] { EndRowWalk(true); });
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::GetReadAheadCount(Position, Direction, Maximum);
    return navigator->GetReadAheadCount(Position, Direction, Maximum);
}

// ---------------------------------------------------------------------------
// Positioning

bool TBVXIndexedLocalCursor::First() {
    EndRowWalk(false);
    if (!Navigator()) return TBVXLocalCursor::First();
    return RunOperation(fcFirstRow, [&] { return GoToEnd(true); });
}

bool TBVXIndexedLocalCursor::Last() {
    EndRowWalk(false);
    if (!Navigator()) return TBVXLocalCursor::Last();
    return RunOperation(fcLastRow, [&] { return GoToEnd(false); });
}

bool TBVXIndexedLocalCursor::GoToEnd(bool AtStart) {
    TBVXCursorIndexNavigator& navigator = *Navigator();
    ChangeCheck(false);
    WalkSeen = -1;
    bool found = AtStart && FirstFromFoundEntry(navigator);
    WithRetries([&](bool& Retry) {
        if (found)
            found = false;  // a retry goes to the start anew
        else if (AtStart)
            navigator.First(Retry);
        else
            navigator.Last(Retry);
        if (!Retry) ReadAheadRows(AtStart, Retry);
        if (!Retry) FollowIndex(Retry);
    });
    if (AtStart) {
        StartWalkCount();
        BeginRowWalk();
    }
    return SkipFilteredRows(AtStart ? BVX_SKIP_FORWARD : BVX_SKIP_BACKWARD);
}

bool TBVXIndexedLocalCursor::FirstFromFoundEntry(TBVXCursorIndexNavigator& Navigator) {
    if (!GetFiltered() || RowSetFixed || FilterLevelCount <= 0) return false;
    const auto level = static_cast<size_t>(FilterLevelCount - 1);
    if (IndexNumber[level] != ActiveIndex) return false;
    // One member, as the last whole application counted (the bitmap is
    // as it left it), else counted here.
    int32_t row = 0;
    if (FilterBitmap->Size == CountedSize) {
        if (FilteredRowCount != 1 || !FilterBitmap->FindNextSet(row)) return false;
    } else {
        if (!FilterBitmap->FindNextSet(row)) return false;
        int32_t next = row;
        if (FilterBitmap->FindNextSet(next)) return false;
    }
    TBVXLocalFilter* filter = FilterOfWalkedRow(level, row);
    if (!filter || ActiveIndex >= static_cast<int32_t>(filter->IndexNavigators.size()))
        return false;
    TBVXFilterIndexNavigator* source =
        filter->IndexNavigators[static_cast<size_t>(ActiveIndex)].get();
    return source && Navigator.TakeFoundEntry(*source, row);
}

void TBVXIndexedLocalCursor::NextRow() {
    if (RowWalk) {
        RunOperation(fcNextRow, [&] { StepRowWalk(); });
        return;
    }
    if (!Navigator()) {
        // A statement's unfiltered walk in the rows file's order onto a row
        // of the run read ahead reads no file: the change count alone.
        if (StatementSource && !GetFiltered() &&
            RowsetNavigator->HoldsAheadRow(RowsetNavigator->GetRowNumber() + 1)) {
            RunOperation(fcNextRow, [&] {
                if (CountChangeCheck()) Resync();
                WithRetries([&](bool& Retry) { RowsetNavigator->Next(Retry); });
            });
            return;
        }
        TBVXLocalCursor::NextRow();
        return;
    }
    RunOperation(fcNextRow, [&] { StepIndex(true); });
}

void TBVXIndexedLocalCursor::PriorRow() {
    if (RowWalk) RunOperation(fcPriorRow, [&] { EndRowWalk(true); });
    if (!Navigator()) {
        TBVXLocalCursor::PriorRow();
        return;
    }
    RunOperation(fcPriorRow, [&] { StepIndex(false); });
}

void TBVXIndexedLocalCursor::StepIndex(bool Forward) {
    TBVXCursorIndexNavigator& navigator = *Navigator();
    const bool withinLeaf = Forward && CanStepWithinLeaf(navigator);
    // A statement's step onto a row of the run read ahead reads no file:
    // the change count alone tells this session's writes.
    const bool countOnly = withinLeaf && StatementSource &&
                           RowsetNavigator->HoldsAheadRow(navigator.PointerAhead(1, true));
    const bool changed = countOnly ? CountChangeCheck() : StepChangeCheck();
    if (changed) Resync();
    // A change met may have moved the navigator: the conditions again.
    if (withinLeaf && (!changed || CanStepWithinLeaf(navigator))) {
        StepWithinLeaf(navigator);
        return;
    }
    if (!Forward) {
        WalkSeen = -1;
    } else if (WalkComplete()) {
        // Every selected row lies behind: the walk ends on this row.
        WalkSeen = -1;
        navigator.FBOF = false;
        navigator.FEOF = true;
        WithRetries([&](bool& Retry) { FollowIndex(Retry); });
        return;
    }
    // A filtered walk's step onto the next entry of the private leaf that
    // the step's own test accepts.
    if (Forward && StepsWithinLeaf && navigator.NextOnLeaf()) {
        FollowLeafStep(navigator);
        return;
    }
    // The step is taken once; a retry repeats only the positioning.
    bool moved = false;
    int32_t attempts = 0;
    WithRetries([&](bool& Retry) {
        ++attempts;
        if (!moved) {
            if (Forward)
                navigator.Next(Retry);
            else
                navigator.Prior(Retry);
            if (Retry) return;
            moved = true;
        }
        const int32_t row = navigator.GetRowID();
        ReadAheadRows(Forward, row, Retry);
        if (Retry) return;
        FollowRow(row, Retry);
    });
    if (Forward) {
        CountWalkStep(moved && attempts == 1);
        BeginRowWalk();
    }
}

void TBVXIndexedLocalCursor::BeginRowWalk() {
    if (!WalksInRowOrder || RowWalk || RowSetFixed || !GetFiltered()) return;
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator || navigator->FEOF) return;
    const int32_t row = RowsetNavigator->GetRowNumber();
    if (row == 0 || navigator->GetRowID() != row || !navigator->SelectionInRowOrder()) return;
    // The rowset navigator answers BOF and EOF from here on, as the index
    // navigator stands.
    RowsetNavigator->SetBOF(navigator->FBOF);
    RowsetNavigator->SetEOF(false);
    WalkSeen = -1;
    RowWalk = true;
}

void TBVXIndexedLocalCursor::StepRowWalk() {
    // The change check of the walk by index: the change count alone for a
    // query's cursor (a block its step reads from a file is checked at that
    // read), the files for a cursor of no query.
    if (!QueryManager) Manager->CheckForChanges(false);
    bool retry = false;
    if (Manager->GetChangeCount() == ChangeCount) {
        RowsetNavigator->Next(retry);
        if (!retry) {
            ++StepsInRowOrder;
            return;
        }
    }
    // The table changed: the rows may no longer lie in the index's order,
    // and the walk by index goes on from the row the walk stands on.
    EndRowWalk(true);
    if (retry && ChangeCheck(false)) Resync();
    StepIndex(true);
}

void TBVXIndexedLocalCursor::EndRowWalk(bool Position) {
    if (!RowWalk) return;
    RowWalk = false;
    TBVXCursorIndexNavigator* navigator = IndexNavigator();
    if (!navigator) return;
    const bool bof = RowsetNavigator->FBOF;
    const bool eof = RowsetNavigator->FEOF;
    const int32_t row = RowsetNavigator->GetRowNumber();
    if (Position) ResyncIndex(*navigator);
    // Where the walk by index would stand: on the walk's row, with its ends.
    if (!Position || (row != 0 && navigator->GetRowID() == row)) {
        navigator->SetBOF(bof);
        navigator->SetEOF(eof);
    }
}

bool TBVXIndexedLocalCursor::CanStepWithinLeaf(TBVXCursorIndexNavigator& Navigator) {
    // Every key is shown: the step's own test of the key it meets (range,
    // restriction, selection) would accept it, and the walk count is not
    // kept (it counts filtered walks only).
    return StepsWithinLeaf && !GetFiltered() && Navigator.HasEntryAfter() && GetRowCount() > 0 &&
           !Navigator.WalksSelection();
}

bool TBVXIndexedLocalCursor::CountChangeCheck() {
    const int32_t count = Manager->GetChangeCount();
    if (count == ChangeCount) return false;
    ChangeCount = count;
    FiltersChanged();
    return true;
}

void TBVXIndexedLocalCursor::StepWithinLeaf(TBVXCursorIndexNavigator& Navigator) {
    Navigator.StepWithinLeaf();
    WalkSeen = -1;
    WithRetries([&](bool& Retry) {
        // The entry's row number is read once for the read-ahead, the take
        // and the positioning (a change check between attempts may move
        // the navigator: each attempt reads it anew).
        const int32_t row = Navigator.GetRowID();
        ReadAheadRows(true, row, Retry);
        if (Retry) return;
        // The row of the run read ahead, or a query result's row held in
        // memory, is taken in place where it is there and in use (the
        // positioning would take it so and keep it: the walk shows every
        // row); else the positioning reads it.
        TBVXCursorRowsetNavigator& rows = *RowsetNavigator;
        const bool taken = row != 0 && (rows.TakeAheadRow(row) ||
                                        (this->Navigator() && rows.TakeRowInMemory(row, Retry)));
        if (Retry) {
            ChangeCheck(false);  // as the positioning's own retry
            return;
        }
        if (!taken || rows.CurrentRow->Status() == BVX_ROW_STATUS_FREE)
            FollowRow(this->Navigator() ? row : 0, Retry);
    });
}

void TBVXIndexedLocalCursor::FollowLeafStep(TBVXCursorIndexNavigator& Navigator) {
    int32_t attempts = 0;
    WithRetries([&](bool& Retry) {
        ++attempts;
        const int32_t row = Navigator.GetRowID();
        ReadAheadRows(true, row, Retry);
        if (Retry) return;
        // The entry's row passed the filters: the positioning would keep it
        // where it is in use, so it is taken in place where the rows read
        // ahead or a query result's memory hold it (see StepWithinLeaf).
        TBVXCursorRowsetNavigator& rows = *RowsetNavigator;
        const bool taken = row != 0 && (rows.TakeAheadRow(row) || rows.TakeRowInMemory(row, Retry));
        if (Retry) {
            ChangeCheck(false);  // as the positioning's own retry
            return;
        }
        if (!taken || rows.CurrentRow->Status() == BVX_ROW_STATUS_FREE) FollowRow(row, Retry);
    });
    // One attempt leaves the navigator on the entry its test accepted.
    CountWalkStep(attempts == 1, attempts == 1);
}

void TBVXIndexedLocalCursor::StartWalkCount() {
    WalkSeen = -1;
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator || !GetFiltered() || navigator->FEOF) return;
    const int32_t row = navigator->GetRowID();
    if (row == 0 || !IsRowNumberSelected(row)) return;
    // The application's count serves while the bitmap is as it left it
    // (every change of its members applies the filters again).
    WalkTotal = FilterBitmap->Size == CountedSize ? FilteredRowCount : FilterBitmap->CountSet();
    WalkRow = row;
    WalkChangeCount = Manager->GetChangeCount();
    WalkSeen = 1;
}

void TBVXIndexedLocalCursor::CountWalkStep(bool Moved, bool RowSelected) {
    if (WalkSeen < 0) return;
    TBVXCursorIndexNavigator* navigator = Navigator();
    const int32_t row = navigator && !navigator->FEOF ? navigator->GetRowID() : 0;
    if (!Moved || row == 0 || row == WalkRow || (!RowSelected && !IsRowNumberSelected(row)) ||
        Manager->GetChangeCount() != WalkChangeCount) {
        WalkSeen = -1;
        return;
    }
    ++WalkSeen;
    WalkRow = row;
}

bool TBVXIndexedLocalCursor::WalkComplete() {
    if (WalkSeen < 0) return false;
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator || navigator->FEOF || navigator->GetRowID() != WalkRow || !GetFiltered() ||
        Manager->GetChangeCount() != WalkChangeCount) {
        WalkSeen = -1;
        return false;
    }
    // The bitmap counted again: a change of its rows since First stops the
    // count.
    if (WalkSeen < WalkTotal) return false;
    if (FilterBitmap->CountSet() != WalkTotal) {
        WalkSeen = -1;
        return false;
    }
    return true;
}

void TBVXIndexedLocalCursor::ForgetWalkState() {
    EndRowWalk(false);
    AheadFirst = 0;
    AheadLast = -1;
    WalkSeen = -1;
}

void TBVXIndexedLocalCursor::ForgetStatementState() {
    ForgetWalkState();
    StatementSource = false;
    ActiveIndex = -1;
    RowsOnly = false;
    WalkTotal = 0;
    WalkRow = 0;
    WalkChangeCount = 0;
    CountedSize = -1;
    RangeValuesSet = false;
    RangeValuesIndex = -1;
}

void TBVXIndexedLocalCursor::ReadAheadRows(bool Forward, bool& Retry) {
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (navigator && navigator->CurrentLeaf) ReadAheadRows(Forward, navigator->GetRowID(), Retry);
}

void TBVXIndexedLocalCursor::ReadAheadRows(bool Forward, int32_t Row, bool& Retry) {
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator || navigator->FEOF || navigator->FBOF || !navigator->CurrentLeaf ||
        navigator->CurrentLeaf->KeyCount == 0)
        return;
    const int32_t row = Row;  // the navigator's GetRowID
    TBVXRowsetManager& rows = *RowsetNavigator->RowsFile;
    // A query result's rows read in its ordering index's order lie all over
    // its file: the row some entries on is fetched while this one is read.
    if (rows.ReadsAloneBesideCache()) {
        rows.PrefetchRow(navigator->PointerAhead(kPrefetchDistance, Forward));
        // Its row held in memory is taken from there in place (see
        // TBVXRowsetScan::AloneInPlace): a run read ahead would copy it once
        // more before the visit copies it again.
        if (rows.RowInMemory(row)) return;
    }
    if (row >= AheadFirst && row <= AheadLast) return;
    if (row < 1 || row > rows.GetBlockCount()) return;
    // The selected walk read its rows when it gathered their keys.
    if (navigator->SelectedRowsRead() && navigator->WalksSelection()) return;
    // A filtered walk reads ahead no further than the run of selected rows
    // from here, as the rowset walk does: the rows beyond it are not shown.
    int32_t most = rows.GetReadAheadCount();
    if (GetFiltered() && row <= FilterBitmap->Size)
        most = Forward ? FilterBitmap->RunLengthAfter(row - 1, most)
                       : FilterBitmap->RunLengthBefore(row + 1, most);
    const int32_t count =
        most <= 1 ? 1
                  : navigator->GetReadAheadCount(
                        row, Forward ? BVX_NAVIGATE_FORWARD : BVX_NAVIGATE_BACKWARD, most);
    if (count <= 1) {
        KeepRowsAhead(*navigator, Forward, row, Retry);
        return;
    }
    if (!RowsetNavigator->ReadAheadFrom(row, count, Forward ? BVX_READ_FORWARD : BVX_READ_BACKWARD,
                                        Retry)) {
        Retry = true;
        return;
    }
    AheadFirst = Forward ? row : row - count + 1;
    AheadLast = Forward ? row + count - 1 : row;
}

void TBVXIndexedLocalCursor::KeepRowsAhead(TBVXCursorIndexNavigator& Navigator, bool Forward,
                                           int32_t Row, bool& Retry) {
    TBVXRowsetManager& rows = *RowsetNavigator->RowsFile;
    // A file its cache holds whole comes into the cache row by row, once; a
    // query result's rows visited alone are read beside the cache already.
    if (!rows.WalkPassesCache() || rows.ReadsAloneBesideCache() || rows.HoldsBlock(Row) ||
        rows.IsRowKept(Row))
        return;
    Navigator.PointersAhead(rows.KeptRowRoom(), Forward, RowsAhead);
    // A filtered walk shows the selected rows only.
    if (GetFiltered())
        RowsAhead.erase(
            std::remove_if(RowsAhead.begin(), RowsAhead.end(),
                           [&](int32_t N) { return N != Row && !IsRowNumberSelected(N); }),
            RowsAhead.end());
    std::sort(RowsAhead.begin(), RowsAhead.end());
    RowsAhead.erase(std::unique(RowsAhead.begin(), RowsAhead.end()), RowsAhead.end());
    rows.KeepRowsRead(RowsAhead, Retry);
}

bool TBVXIndexedLocalCursor::SetToBookmark(TBVXKeyValues& Bookmark) {
    EndRowWalk(false);  // a search of its own
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::SetToBookmark(Bookmark);
    return RunOperation(fcSetToRowBookmark, [&] {
        ChangeCheck(false);
        bool found = false;
        WithRetries([&](bool& Retry) {
            const int32_t answer = navigator->FindKey(Bookmark, Retry);
            if (Retry) return;
            found = answer == 0 && !navigator->FEOF;
            FollowIndex(Retry);
        });
        SkipFilteredRows(BVX_SKIP_HERE);
        return found;
    });
}

bool TBVXIndexedLocalCursor::SetToSequenceNumber(int32_t N) {
    EndRowWalk(false);  // a search of its own
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::SetToSequenceNumber(N);
    return RunOperation(fcSetToSequenceNumber, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) {
            navigator->SetToPosition(N, Retry);
            if (!Retry) FollowIndex(Retry);
        });
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

bool TBVXIndexedLocalCursor::SetToRowValues(TBVXRowValues& RowValues) {
    EndRowWalk(false);  // a search of its own
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::SetToRowValues(RowValues);
    return RunOperation(fcSetToRowValues, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) {
            BuildIndexKey(RowValues, ActiveIndex);
            navigator->FindKey(*GetIndexKeyValues(ActiveIndex), Retry);
            if (!Retry) FollowIndex(Retry);
        });
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

bool TBVXIndexedLocalCursor::FindKey(TBVXKeyValues& KeyValues, bool Partial, bool IgnoreCase) {
    EndRowWalk(false);  // a search of its own
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) return TBVXLocalCursor::FindKey(KeyValues, Partial, IgnoreCase);
    bool found = RunOperation(fcFindRowByKey, [&] {
        ChangeCheck(false);
        navigator->SelectIndex();
        bool hit = false;
        WithRetries([&](bool& Retry) {
            int32_t answer = 1;
            if (Partial) {
                answer = navigator->FindRow(KeyValues, GetPartialKeyLength(KeyValues), Retry,
                                            IgnoreCase);
            } else {
                SetKeyRestriction(ActiveIndex, KeyValues, IgnoreCase, 0);
                try {
                    answer = navigator->FindRow(KeyValues, 0, Retry, IgnoreCase);
                } catch (...) {
                    ClearKeyRestriction();
                    throw;
                }
                ClearKeyRestriction();
            }
            if (Retry) return;
            hit = answer == 0 && !navigator->FEOF;
            FollowIndex(Retry);
        });
        return hit;
    });
    if (!SkipFilteredRows(BVX_SKIP_HERE)) {
        std::unique_ptr<TBVXMappedCursorColumns> columns = GetActiveIndexColumns();
        found = columns && CurrentRowMatchesKey(*columns, KeyValues, 0, IgnoreCase);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Key ranges and sequence ranges

bool TBVXIndexedLocalCursor::SetRange(TBVXKeyValues& StartValues, TBVXKeyValues& EndValues) {
    if (ActiveIndex < 0) return TBVXLocalCursor::SetRange(StartValues, EndValues);
    return RunOperation(fcSetRange, [&] {
        ChangeCheck(false);
        const auto level = static_cast<size_t>(FilterLevelCount - 1);
        TBVXRangeFilter& range = *RangeFilter[level];
        range.SetActive(false);
        range.Unprepare();
        range.IndexNumber = ActiveIndex;
        range.Prepare(ActiveIndex);
        CopyLeadingKey(*range.StartValues, StartValues);
        CopyLeadingKey(*range.EndValues, EndValues);
        range.SetActive(true);
        FiltersActive = true;
        TBVXSessionManager& session = GetSession().GetEngineSession();
        session.ProgressStart();
        try {
            const int32_t size = Manager->GetRowBlockCount();
            FilterBitmap->Size = size;
            range.RowBitmap->Size = size;
            if (size > 0) range.BuildBitmap(BVX_BUILD_FILL, ActiveIndex);
        } catch (...) {
            range.SetActive(false);
            RecomputeFiltersActive();
            session.ProgressFinish();
            throw;
        }
        session.ProgressFinish();
        FilterExecutionTime = session.GetLastExecutionTime() / 1000.0;
        ApplyFilters();
        Resync();
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

void TBVXIndexedLocalCursor::DropRange() {
    const auto level = static_cast<size_t>(FilterLevelCount - 1);
    TBVXRangeFilter& range = *RangeFilter[level];
    if (!range.Active()) return;
    range.SetActive(false);
    RecomputeFiltersActive();
    FilterBitmap->Size = Manager->GetRowBlockCount();
    ApplyFilters();
    Resync();
}

bool TBVXIndexedLocalCursor::CancelRange() {
    return RunOperation(fcCancelRange, [&] {
        ChangeCheck(false);
        DropRange();
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

bool TBVXIndexedLocalCursor::SetSequenceRange(int32_t FirstNumber, int32_t LastNumber) {
    return RunOperation(fcSetSequenceRange, [&] {
        ChangeCheck(false);
        const auto level = static_cast<size_t>(FilterLevelCount - 1);
        TBVXSeqRangeFilter& sequence = *SequenceRange[level];
        SequenceRangeSet[level] = true;
        sequence.SetActive(false);
        sequence.Unprepare();
        sequence.IndexNumber = IndexNumber[level];
        sequence.Prepare(IndexNumber[level]);
        sequence.FirstSequence = FirstNumber;
        sequence.LastSequence = LastNumber;
        FiltersActive = true;
        FilterBitmap->Size = Manager->GetRowBlockCount();
        try {
            ApplyFilters();
        } catch (...) {
            SequenceRangeSet[level] = false;
            RecomputeFiltersActive();
            throw;
        }
        Resync();
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

bool TBVXIndexedLocalCursor::CancelSequenceRange() {
    return RunOperation(fcCancelSequenceRange, [&] {
        ChangeCheck(false);
        const auto level = static_cast<size_t>(FilterLevelCount - 1);
        if (SequenceRangeSet[level]) {
            SequenceRangeSet[level] = false;
            RecomputeFiltersActive();
            FilterBitmap->Size = Manager->GetRowBlockCount();
            ApplyFilters();
            Resync();
        }
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

bool TBVXIndexedLocalCursor::IsRowInRange(TBVXRangeFilter* Range, TBVXRowValues& RowValues,
                                          int32_t IndexNumber) {
    if (!Range || !Range->Active()) return true;
    if (!Range->StartValues || !Range->EndValues) return true;
    BuildIndexKey(RowValues, IndexNumber);
    TBVXIndexKeyValues* key = GetIndexKeyValues(IndexNumber);
    if (!key) return true;
    // The range's keys may be shorter than the row's: the comparison looks at
    // the positions they have, with the key's collations and directions.
    return Range->StartValues->Compare(*key, 0, false) <= 0 &&
           Range->EndValues->Compare(*key, 0, false) >= 0;
}

// ---------------------------------------------------------------------------
// Following the rowset navigator

void TBVXIndexedLocalCursor::Resync() {
    // The key of the row the cursor stands on is searched below.
    EndRowWalk(false);
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) {
        TBVXLocalCursor::Resync();
        return;
    }
    ResyncIndex(*navigator);
}

void TBVXIndexedLocalCursor::ResyncIndex(TBVXCursorIndexNavigator& Navigator) {
    WithRetries([&](bool& Retry) {
        if (RowsetNavigator->GetRowID() != 0 && RowsetNavigator->CurrentValues) {
            BuildIndexKey(*RowsetNavigator->CurrentValues, ActiveIndex);
            Navigator.FindKey(*GetIndexKeyValues(ActiveIndex), Retry);
            if (Retry) return;
        }
        FollowIndex(Retry);
    });
}

void TBVXIndexedLocalCursor::FollowRowsOnly(bool On) {
    EndRowWalk(false);  // the walk by row number, or the resync below, positions
    if (On == RowsOnly) return;
    RowsOnly = On;
    if (On) {
        ForgetWalkState();
        return;
    }
    // The index navigator goes to the key of the row the walk left the
    // cursor on.
    RunOperation(0, [&] { Resync(); });
}

void TBVXIndexedLocalCursor::SyncToBookmark(TBVXKeyValues& Bookmark, bool Bof, bool Eof) {
    if (Positioned) return;
    EndRowWalk(false);  // a search of its own
    TBVXCursorIndexNavigator* navigator = Navigator();
    if (!navigator) {
        TBVXLocalCursor::SyncToBookmark(Bookmark, Bof, Eof);
        return;
    }
    RunOperation(fcSetToRowBookmark, [&] {
        ChangeCheck(false);
        bool found = false;
        WithRetries([&](bool& Retry) {
            const int32_t answer = navigator->FindKey(Bookmark, Retry);
            if (Retry) return;
            found = answer == 0 && !navigator->FEOF;
            if (!found) {
                // The client's row is gone: its BOF and EOF tell which end
                // it stood at; a bookmark past the last key stands at the
                // last row.
                if (Bof)
                    navigator->First(Retry);
                else if (Eof || navigator->FEOF)
                    navigator->Last(Retry);
            }
            if (!Retry) FollowIndex(Retry);
        });
        SkipFilteredRows(found || !Eof ? BVX_SKIP_HERE : BVX_SKIP_BACKWARD);
    });
    Positioned = true;
}

// ---------------------------------------------------------------------------
// The cursor value of a table reference

TBVXCursorValue::TBVXCursorValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken)
    : Evaluator(AEvaluator), Token(AToken) {
    if (Token) {
        SetDataType(static_cast<uint32_t>(Token->DataType));
        SetSubType(Token->SubType);
        SetScale(static_cast<uint32_t>(Token->Scale));
        SetCollation(static_cast<uint32_t>(Token->Collation));
    }
}

TBVXCursorValue::~TBVXCursorValue() {
    Row.reset();
    // The table's manager keeps the cursor for the session's next statement
    // when it can.
    if (!TBVXLocalCursor::ParkWithManager(Cursor)) Cursor.reset();
    CloseDatabase();
}

void TBVXCursorValue::CloseDatabase() noexcept {
    TBVXDatabaseManager* database = DatabaseManager;
    DatabaseManager = nullptr;
    if (!database) return;
    try {
        database->Close(false);
    } catch (...) {
        // Closing a database of a finished evaluation has nothing to hand its
        // failure to; the session's close releases what is left.
    }
}

void TBVXCursorValue::Open() {
    if (Cursor) {
        Cursor->Refresh();
    } else {
        TBVXEvaluatorContext& context = Evaluator->GetContext();
        try {
            if (!Token->DatabaseName.empty()) {
                DatabaseManager = Evaluator->SessionManager->GetEngineSession().OpenDatabase(
                    Token->DatabaseName, LOCK_SHARED);
            } else {
                TBVXLocalDatabaseManager* current = context.CurrentDatabase;
                if (!current)
                    RaiseError(TBVXErrorMessage::ObjectNotFound, {"database", Token->DatabaseName});
                // The table's open below checks the catalog: an open database
                // only counts this user.
                if (!current->CountAnotherUser()) current->Open(LOCK_NONE);
                DatabaseManager = current;
            }
            auto* local = CastByClass<TBVXLocalDatabaseManager>(DatabaseManager);
            Cursor =
                local ? local->OpenStatementTable(Token->QualifierName, Token->Name)
                      : DatabaseManager->OpenTable(Token->QualifierName, Token->Name, false, false);
            Row = Cursor->CreateRow();
            // The value reads as the cursor's first column.
            if (Row->RowValues->Count() > 0) {
                TBVXValue& first = *Row->RowValues->RowValue(0);
                SetDataType(first.DataType);
                SetSubType(first.SubType);
                SetScale(first.Scale);
                SetCollation(first.Collation);
            }
        } catch (...) {
            Row.reset();
            Cursor.reset();
            CloseDatabase();
            throw;
        }
    }
    // The statement's walk checks the files once a leaf.
    auto* indexed = CastByClass<TBVXIndexedLocalCursor>(Cursor.get());
    if (indexed) indexed->StatementSource = true;
    Cursor->First();
    // The read lock the table's open kept for this first step ends with it
    // (the step gave it back unless it took none).
    if (indexed && indexed->Manager) indexed->Manager->EndReadKeptForStep();
    Cursor->GetCurrentRow(*Row, false);
}

TBVXValue* TBVXCursorValue::GetValue() {
    if (!Cursor || !Row)
        RaiseError(TBVXErrorMessage::CursorErrorAt,
                   {Token ? Token->Name : std::string(), std::to_string(Token ? Token->Line : 0),
                    std::to_string(Token ? Token->Column : 0),
                    "An attempt was made to access a closed cursor"});
    TBVXRowValues& values = *Row->RowValues;
    if (values.Count() == 0)
        RaiseError(TBVXErrorMessage::CursorErrorAt,
                   {Token->Name, std::to_string(Token->Line), std::to_string(Token->Column),
                    "An attempt was made to access a closed cursor"});
    return values.RowValue(0);
}

TBVXValue* TBVXCursorValue::GetReferencedValue() {
    return GetValue();
}

}  // namespace dbengine
