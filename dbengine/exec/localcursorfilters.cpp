// The local cursor's filter levels: making, dropping, activating and
// combining filters into the cursor's filter bitmap, keeping them current as
// rows change, the key values the cursor builds for its indexes, and locate.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "dbengine/catalog/indexes.h"
#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// A selection below this share of the rows (in percent, rounded) becomes an
// index range, so that an indexed cursor walks only that key range.
constexpr int32_t kSmallSelectionPercent = 2;

// The index's key carries the row ID for the kinds whose keys may repeat
// (plain, unique and foreign-key indexes); a primary key and a text index
// do not.
bool KeyCarriesRowID(const TBVXIndex& Index) {
    return Index.IndexType != itPrimaryKey && Index.IndexType != itTextIndex;
}

// Removes a filter of List and re-runs what depended on it.
bool DropFromList(TBVXLocalCursor& Cursor, TBVXLocalFilters& List, int32_t Handle) {
    // Takes the filter out of the topmost level's list, rebuilds what leaned on it, combines the
    // bitmaps anew and then puts the cursor on a selected row. At least one level must have been
    // pushed: with a count of 0 the index below would wrap around to a huge number.
    Cursor.ChangeCheck(false);
    const auto level = static_cast<size_t>(Cursor.FilterLevelCount - 1);
    TBVXLocalFilter* filter = List.FindFilter(Handle);
    // Both answers are read while the filter is still in its list, because the pointer is not to
    // be used once Remove has run.
    const bool dependants = filter->Reevaluate();
    const int32_t position = filter->Position();
    filter->Unprepare();
    List.Remove(filter);
    Cursor.RecomputeFiltersActive();
    Cursor.FilterBitmap->Size = Cursor.Manager->GetRowBlockCount();
    // After the removal the filter that followed stands at the dropped one's position, so the
    // rebuild starts at that position itself. Dropping position 2 of five moves the old 3 to 2,
    // and 2 is where building begins.
    if (dependants)
        List.BuildFilters(position, Cursor.FilterBitmap->Size, Cursor.IndexNumber[level]);
    // The bitmap has to be combined before the cursor is synchronised, since the skip that follows
    // judges the current row by the new selection.
    Cursor.ApplyFilters();
    Cursor.Resync();
    return Cursor.SkipFilteredRows(BVX_SKIP_HERE);
}

// The key of the one row the filter bitmap selects in the level's index,
// when an equality walk of one of the level's active filters met that row:
// the selection's key range without a read of the row. nullptr else.
TBVXKeyValues* WalkedKeyOf(TBVXLocalCursor& Cursor, size_t Level) {
    // FindNextSet takes its starting point from row and leaves the row it found there. An empty
    // bitmap ends the search with nullptr. The caller uses this for a selection of exactly one
    // row, so the first set bit is the whole selection.
    int32_t row = 0;
    if (!Cursor.FilterBitmap->FindNextSet(row)) return nullptr;
    TBVXLocalFilter* filter = Cursor.FilterOfWalkedRow(Level, row);
    return filter ? filter->KeyOfWalkedRow(Cursor.IndexNumber[Level], row) : nullptr;
}

// Activates a filter of List and builds its bitmap (and those of the filters
// that depend on it); Timed measures the build as the session's progress run.
// Position false leaves the cursor where it stood: its caller positions it
// next (First), which makes a resync here a wasted key search and row read.
bool ActivateInList(TBVXLocalCursor& Cursor, TBVXLocalFilters& List, int32_t Handle, bool Timed,
                    bool Position = true) {
    Cursor.ChangeCheck(false);
    const auto level = static_cast<size_t>(Cursor.FilterLevelCount - 1);
    TBVXLocalFilter* filter = List.FindFilter(Handle);
    // The former state is kept for the failure path: a filter that was active before a failed
    // rebuild stays active, a newly activated one is switched off again.
    const bool wasActive = filter->Active();
    filter->SetActive(true);
    Cursor.FiltersActive = true;
    TBVXSessionManager& session = Cursor.GetSession().GetEngineSession();
    if (Timed) session.ProgressStart();
    try {
        // The row block count can have changed since the last build, so the size is refreshed
        // before it is handed to the list as the extent of the new bitmaps.
        Cursor.FilterBitmap->Size = Cursor.Manager->GetRowBlockCount();
        // A filter with dependants is rebuilt together with what follows it, starting at its own
        // position. Without dependants its own bitmap is enough and the others keep theirs.
        if (filter->Reevaluate())
            List.BuildFilters(filter->Position(), Cursor.FilterBitmap->Size,
                              Cursor.IndexNumber[level]);
        else
            List.BuildFilter(*filter, Cursor.FilterBitmap->Size, Cursor.IndexNumber[level]);
    } catch (...) {
        // A half-built bitmap must not take part in later combinations: the
        // filter goes back to where it was and the cursor's bitmap stays as
        // it was combined before.
        if (!wasActive) filter->SetActive(false);
        // The flag was set to true before the build started, so it has to be worked out again from
        // the filters that are really active.
        Cursor.RecomputeFiltersActive();
        if (Timed) session.ProgressFinish();
        throw;
    }
    // The time is read after the progress run is finished. Dividing by 1000.0 rather than 1000
    // keeps the fraction, so 250 becomes 0.25.
    if (Timed) {
        session.ProgressFinish();
        Cursor.FilterExecutionTime = session.GetLastExecutionTime() / 1000.0;
    }
    Cursor.ApplyFilters();
    // The answer true here says nothing about the current row, which has not been tested against
    // the new selection.
    if (!Position) return true;
    Cursor.Resync();
    return Cursor.SkipFilteredRows(BVX_SKIP_HERE);
}

}  // namespace

// Makes Target hold the first values of Source and no others. With two source values and a target
// of three, two are assigned and the third is removed; with three source values and a target of
// two, the third source value is ignored. Values are assigned into the target's existing objects,
// so the two collections share nothing afterwards.
void CopyLeadingKeyValues(TBVXValues& Target, TBVXValues& Source) {
    const int32_t n = std::min(Source.Count(), Target.Count());
    for (int32_t i = 0; i < n; ++i) {
        TBVXValue* from = Source.Values[static_cast<size_t>(i)];
        TBVXValue* to = Target.Values[static_cast<size_t>(i)];
        // An empty slot in the target has no object to assign to and is left as it is, whereas an
        // empty slot in the source turns the target's value into NULL.
        if (!to) continue;
        if (from)
            to->Assign(*from);
        else
            to->SetNull(true);
    }
    // Runs from the end downwards, so that deleting a slot does not shift the slots still to be
    // visited.
    for (int32_t i = Target.Count() - 1; i >= n; --i) {
        // The pointer is fetched before Delete takes the slot away. The value itself is freed
        // here, and solely when the collection owns its values; otherwise it belongs to somebody
        // else.
        TBVXValue* dropped = Target.Values[static_cast<size_t>(i)];
        Target.Delete(i);
        if (Target.OwnsValues()) delete dropped;
    }
}

namespace {

// A key of Index holding the leading values of Values, with no row ID.
void CopyIntoKey(TBVXContainedIndexKeyValues& Key, TBVXValues& Values) {
    // Shortening the key to the values given is what makes a search by leading columns possible: a
    // key of an index on three columns that receives one value keeps one.
    CopyLeadingKeyValues(Key, Values);
    Key.RowID = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Filter levels

void TBVXLocalCursor::PushFilterLevel() {
    // The vectors run in parallel and are indexed by level, so each of them gets one entry here
    // and loses one in PopFilterLevel. The level remembers the index active at this moment, and
    // its filters are built against that index later on. The count goes up last, when the entries
    // are all in place.
    QueryFilters.push_back(std::make_unique<TBVXLocalFilters>(this));
    UserFilters.push_back(std::make_unique<TBVXLocalFilters>(this));
    IndexNumber.push_back(GetActiveIndex());
    RangeFilter.push_back(std::make_unique<TBVXRangeFilter>(this));
    CombinedRange.push_back(std::make_unique<TBVXRangeFilter>(this));
    ExprRange.push_back(std::make_unique<TBVXExprRangeFilter>(this));
    SequenceRangeSet.push_back(false);
    SequenceRange.push_back(std::make_unique<TBVXSeqRangeFilter>(this));
    ++FilterLevelCount;
}

// Undoes PushFilterLevel, and does nothing when there is no level. The count goes down first, so
// that loops bounded by it no longer reach the level while its parts are being destroyed.
void TBVXLocalCursor::PopFilterLevel() {
    if (FilterLevelCount <= 0) return;
    --FilterLevelCount;
    // The lists first: their filters may ask the level's ranges while they go.
    QueryFilters.pop_back();
    UserFilters.pop_back();
    SequenceRange.pop_back();
    SequenceRangeSet.pop_back();
    ExprRange.pop_back();
    CombinedRange.pop_back();
    RangeFilter.pop_back();
    IndexNumber.pop_back();
    if (FilterLevelCount > 0) RecomputeFiltersActive();
}

// Judges the topmost level alone. The expression range and the combined range are not asked,
// because ApplyFilters derives them from the filters and ranges looked at here.
void TBVXLocalCursor::RecomputeFiltersActive() {
    if (FilterLevelCount <= 0) {
        FiltersActive = false;
        return;
    }
    const auto level = static_cast<size_t>(FilterLevelCount - 1);
    FiltersActive = QueryFilters[level]->AnyActive() || UserFilters[level]->AnyActive() ||
                    RangeFilter[level]->Active() || SequenceRangeSet[level];
}

// ---------------------------------------------------------------------------
// Application filters

int32_t TBVXLocalCursor::CreateFilter(const std::string& Text, bool CaseInsensitive,
                                      bool NoPartialCompare, int32_t Option) {
    // The new filter is stored inactive as far as this method goes: no bitmap is built and the
    // cursor does not move until ActivateFilter is called with the returned ID. The order matters,
    // as the expression has to be compiled and prepared before the filter works out its use of
    // indexes from it.
    return RunOperation(fcCreateFilter, [&] {
        ChangeCheck(false);
        const auto level = static_cast<size_t>(FilterLevelCount - 1);
        auto filter = std::make_unique<TBVXExprFilter>(this);
        TBVXFilterExpr& expression = *filter->Expression;
        // Any Option other than 0 asks for cost estimates. The setting is made before the
        // expression is compiled and prepared.
        expression.EstimateCosts = Option != 0;
        expression.SetText(Text);
        expression.Compile();
        expression.PrepareFilter(CaseInsensitive, NoPartialCompare);
        filter->Compile();
        filter->Prepare(IndexNumber[level]);
        // The plain pointer is taken before the move empties the unique_ptr. If a step above
        // throws, the unique_ptr frees the filter and the list has not been touched.
        TBVXLocalFilter* made = filter.get();
        UserFilters[level]->Add(std::move(filter), false);
        return made->ID;
    });
}

// The ID is looked up among the topmost level's application filters, so a filter made on a lower
// level cannot be dropped until the levels above it are popped. The result is that of the final
// skip to a selected row.
bool TBVXLocalCursor::DropFilter(int32_t FilterID) {
    return RunOperation(fcDropFilter, [&] {
        return DropFromList(*this, *UserFilters[static_cast<size_t>(FilterLevelCount - 1)],
                            FilterID);
    });
}

// Unlike the statement filters, an application filter has its build timed, which updates
// FilterExecutionTime, and the cursor is repositioned before the call returns.
bool TBVXLocalCursor::ActivateFilter(int32_t FilterID) {
    return RunOperation(fcActivateFilter, [&] {
        return ActivateInList(*this, *UserFilters[static_cast<size_t>(FilterLevelCount - 1)],
                              FilterID, true);
    });
}

// The filter keeps its place in the list and can be activated again by the same ID.
bool TBVXLocalCursor::DeactivateFilter(int32_t FilterID) {
    return RunOperation(fcDeactivateFilter, [&] {
        ChangeCheck(false);
        const auto level = static_cast<size_t>(FilterLevelCount - 1);
        TBVXLocalFilters& list = *UserFilters[level];
        TBVXLocalFilter* filter = list.FindFilter(FilterID);
        // An inactive filter needs no rebuild, yet the steps after this block still combine the
        // bitmaps and settle the cursor.
        if (filter->Active()) {
            filter->SetActive(false);
            RecomputeFiltersActive();
            FilterBitmap->Size = Manager->GetRowBlockCount();
            // The filter itself stays in the list, so the rebuild begins one place after it.
            // DropFromList starts at the position itself, because there the followers have moved
            // up.
            if (filter->Reevaluate())
                list.BuildFilters(filter->Position() + 1, FilterBitmap->Size, IndexNumber[level]);
        }
        ApplyFilters();
        Resync();
        return SkipFilteredRows(BVX_SKIP_HERE);
    });
}

// ---------------------------------------------------------------------------
// Statement filters

TBVXQueryFilter* TBVXLocalCursor::CreateQueryFilter(TBVXEvaluatorContext* Context,
                                                    TBVXExprToken* Condition, bool OwnsCondition,
                                                    TBVXExprToken* TableReference,
                                                    bool AnalyzeIndexes, bool EstimateCosts,
                                                    bool InCostOrder, bool IgnoreCase,
                                                    bool NoPartialCompare) {
    // Makes a filter from a condition the statement has already compiled and adds it to the
    // topmost level, not yet activated. The list owns the filter; the returned pointer is a
    // borrowed one that is good until DropQueryFilter or the level's end.
    const auto level = static_cast<size_t>(FilterLevelCount - 1);
    auto filter = std::make_unique<TBVXQueryFilter>(this);
    auto& expression = static_cast<TBVXQueryFilterExpr&>(*filter->Expression);
    // Ownership of the tree is settled before the tree is attached. With false, the statement must
    // keep the condition alive for as long as this filter exists.
    expression.FOwnsTree = OwnsCondition;
    expression.EstimateCosts = EstimateCosts;
    // SetDatabaseManager sets the home and the current database alike, so the current one has to
    // be set second. The other way round it would be overwritten by the home database.
    if (Context && filter->Context) {
        filter->Context->SetDatabaseManager(Context->HomeDatabase);
        filter->Context->SetCurrentDatabase(Context->CurrentDatabase);
    }
    // The condition was compiled with its statement: the tree is taken as it
    // is, and freed with the filter only when it was handed over.
    expression.Tree = Condition;
    expression.Compiled = Condition != nullptr;
    // References to tables outside TableReference are marked before PrepareFilter, which then
    // works on a tree that already carries the marks.
    if (TableReference) expression.MarkOuterReferences(TableReference);
    expression.PrepareFilter(IgnoreCase, NoPartialCompare);
    // Without index analysis the filter skips this step and is prepared directly for the level's
    // index.
    if (AnalyzeIndexes) filter->Compile();
    filter->Prepare(IndexNumber[level]);
    TBVXQueryFilter* made = filter.get();
    QueryFilters[level]->Add(std::move(filter), InCostOrder);
    return made;
}

// Returns nullptr after a successful drop, which lets a caller clear its own pointer in the same
// assignment. If the drop throws, that assignment does not happen and the pointer stays.
TBVXQueryFilter* TBVXLocalCursor::DropQueryFilter(int32_t Handle) {
    RunOperation(fcDropFilter, [&] {
        return DropFromList(*this, *QueryFilters[static_cast<size_t>(FilterLevelCount - 1)],
                            Handle);
    });
    return nullptr;
}

// Runs untimed, so the session's progress run and FilterExecutionTime are not touched. With
// Position false the caller has to position the cursor before relying on its current row.
void TBVXLocalCursor::ActivateQueryFilter(int32_t Handle, bool Position) {
    RunOperation(fcActivateFilter, [&] {
        return ActivateInList(*this, *QueryFilters[static_cast<size_t>(FilterLevelCount - 1)],
                              Handle, false, Position);
    });
}

// ---------------------------------------------------------------------------
// Row tests and row changes

bool TBVXLocalCursor::IsRowInFilters(TBVXRowValues& RowValues) {
    // Tests the values themselves and not the bitmap, so it can judge a row that has no bit yet.
    // The row has to pass each level, the lower ones included. Sequence ranges take no part, as
    // they depend on a row's place in the index and not on its values.
    if (!GetFiltered()) return true;
    for (size_t level = 0; level < static_cast<size_t>(FilterLevelCount); ++level) {
        if (!QueryFilters[level]->RowPassesAll(RowValues)) return false;
        if (RangeFilter[level]->Active() && !RangeFilter[level]->RowPasses(RowValues)) return false;
        if (!UserFilters[level]->RowPassesAll(RowValues)) return false;
    }
    return true;
}

// Row numbers start at 1. With a bitmap of size 100, rows 0 and 101 are answered with false before
// the probe is asked, so it never sees a number outside the bitmap. An unfiltered cursor selects
// any row number.
bool TBVXLocalCursor::IsRowNumberSelected(int32_t RowNumber) {
    if (!GetFiltered()) return true;
    return RowNumber >= 1 && RowNumber <= FilterBitmap->Size &&
           SelectedProbe.IsSet(*FilterBitmap, RowNumber);
}

// Keeps the filters' bitmaps current for one inserted, changed or deleted row without building
// them again. A fixed row set ignores the change altogether.
void TBVXLocalCursor::NotifyRowChange(int32_t RowNumber, uint8_t Status, TBVXRowValues& RowValues) {
    if (RowSetFixed) return;
    // An insert may have enlarged the table, so the size is brought up to date before the new
    // row's bit is set and before ApplyFilters takes its size from this bitmap.
    FilterBitmap->Size = Manager->GetRowBlockCount();
    if (GetFiltered()) {
        // A freed row is simply excluded, as its values need not be tested any more. Any other
        // status has the values judged again, which can both select and deselect the row.
        const bool deleted = Status == BVX_ROW_STATUS_FREE;
        auto tell = [&](TBVXLocalFilters& List) {
            if (deleted)
                List.ExcludeRowAll(RowNumber);
            else
                List.TestRowAll(RowNumber, RowValues);
        };
        for (size_t level = 0; level < static_cast<size_t>(FilterLevelCount); ++level) {
            tell(*QueryFilters[level]);
            // The level's key range belongs to neither list and has to be told separately. Left
            // out, its bitmap would still show the old state when ApplyFilters combines it.
            if (TBVXRangeFilter& range = *RangeFilter[level]; range.Active()) {
                if (deleted)
                    range.ExcludeRow(RowNumber);
                else
                    range.TestRow(RowNumber, RowValues);
            }
            tell(*UserFilters[level]);
        }
    }
    ApplyFilters();
}

// Looks through the statement filters first and the application filters after them, and returns
// the first active one that holds a key for Row in the level's index. The filter still belongs to
// its list.
TBVXLocalFilter* TBVXLocalCursor::FilterOfWalkedRow(size_t Level, int32_t Row) {
    const int32_t index = IndexNumber[Level];
    for (TBVXLocalFilters* list : {QueryFilters[Level].get(), UserFilters[Level].get()})
        for (int32_t i = 0; i < list->Count(); ++i) {
            TBVXLocalFilter& filter = *list->GetItem(i);
            if (filter.Active() && filter.KeyOfWalkedRow(index, Row)) return &filter;
        }
    return nullptr;
}

// For a change that touches more than one row: the bitmaps are built from scratch before they are
// combined. NotifyRowChange is the cheaper way for a single row.
void TBVXLocalCursor::FiltersChanged() {
    if (!GetFiltered()) return;
    RebuildFilters();
    ApplyFilters();
}

// Leaves the cursor's own bitmap uncombined, so ApplyFilters has to follow before the selection
// can be used. The size is refreshed even for an unfiltered cursor.
void TBVXLocalCursor::RebuildFilters() {
    const int32_t size = Manager->GetRowBlockCount();
    FilterBitmap->Size = size;
    if (!GetFiltered()) return;
    // Each level is built against the index it recorded when it was pushed, which may differ from
    // level to level.
    for (size_t level = 0; level < static_cast<size_t>(FilterLevelCount); ++level) {
        QueryFilters[level]->BuildFilters(0, size, IndexNumber[level]);
        if (TBVXRangeFilter& range = *RangeFilter[level]; range.Active() && size > 0) {
            range.RowBitmap->Size = size;
            range.BuildBitmap(BVX_BUILD_FILL, IndexNumber[level]);
        }
        UserFilters[level]->BuildFilters(0, size, IndexNumber[level]);
    }
}

// ---------------------------------------------------------------------------
// Combining the levels

void TBVXLocalCursor::ApplyFilters() {
    // The level's derived ranges are switched off and combined again: a
    // range that takes part again overwrites its bitmap (a look-up per
    // statement then reuses the bitmap's nodes), one that stays off is
    // emptied on the way out, whichever way that is.
    for (size_t level = 0; level < static_cast<size_t>(FilterLevelCount); ++level) {
        ExprRange[level]->SwitchOffKeepingRows();
        SequenceRange[level]->SwitchOffKeepingRows();
        CombinedRange[level]->SwitchOffKeepingRows();
    }
    struct TDropStaleRows {
        TBVXLocalCursor& Cursor;
        ~TDropStaleRows() {
            for (size_t level = 0; level < static_cast<size_t>(Cursor.FilterLevelCount); ++level) {
                Cursor.ExprRange[level]->DropStaleRows();
                Cursor.SequenceRange[level]->DropStaleRows();
                Cursor.CombinedRange[level]->DropStaleRows();
            }
        }
    } dropStaleRows{*this};
    // The rows of a fixed row set stay those selected when it was fixed.
    if (!GetFiltered() || RowSetFixed) return;
    // The size is taken from the bitmap and not from the table, which is why the callers refresh
    // it beforehand.
    const int32_t size = FilterBitmap->Size;
    if (size <= 0) {
        FilteredRowCount = 0;
        return;
    }
    FilteredRowCount = size;
    // False until the bitmap holds this run's first result. The first contributor overwrites the
    // bitmap and later ones are ANDed in; since the flag outlives the loop over the levels, a
    // higher level narrows what the lower ones selected.
    bool started = false;
    // The selected rows' count when the last level left the bitmap as it
    // counted it; -1 when unknown.
    int32_t counted = -1;
    for (size_t level = 0; level < static_cast<size_t>(FilterLevelCount); ++level) {
        TBVXRangeFilter& combined = *CombinedRange[level];
        // The two flags note what kinds of filter the level contributed, key ranges or
        // expressions. They decide below whether a small selection is worth a range and whether
        // the combined range alone describes the level.
        bool rangeSeen = false;
        bool expressionSeen = false;
        // The level's combined range is the small selection's alone, whose
        // rows are the filter bitmap's as they stand: ANDing them in again
        // changes nothing.
        bool selectionOnly = false;
        counted = -1;
        QueryFilters[level]->CombineFilters(*FilterBitmap, combined, started, rangeSeen,
                                            expressionSeen);
        // The level's key range (SetRange) leads its application filters.
        auto combineUserFilters = [&] {
            if (TBVXRangeFilter& range = *RangeFilter[level]; range.Active()) {
                combined.Combine(range);
                rangeSeen = true;
                if (started) {
                    FilterBitmap->AndWith(*range.RowBitmap);
                } else {
                    FilterBitmap->Assign(*range.RowBitmap);
                    started = true;
                }
            }
            UserFilters[level]->CombineFilters(*FilterBitmap, combined, started, rangeSeen,
                                               expressionSeen);
        };
        // With a sequence range these filters wait until the range has been built, and are applied
        // to its rows further down.
        if (!SequenceRangeSet[level]) combineUserFilters();

        if (started) {
            // An expression result is turned into a key range only when both the cursor and the
            // level have an index to walk.
            if (expressionSeen && GetActiveIndex() >= 0 && IndexNumber[level] >= 0) {
                const int32_t count = FilterBitmap->CountSet();
                // With 1000 rows, 14 selected give 1.4, rounded to 1, and become a range; 15 give
                // 1.5, rounded to 2, and do not. An empty selection is left alone, as it has no
                // keys to span.
                const auto percent =
                    static_cast<int32_t>(std::lround(100.0 * count / static_cast<double>(size)));
                if (count > 0 && percent < kSmallSelectionPercent) {
                    TBVXExprRangeFilter& small = *ExprRange[level];
                    small.RowBitmap->Assign(*FilterBitmap);
                    // A single row whose key a filter has already met supplies the range directly.
                    // In the other cases the range is worked out from the copied bitmap.
                    if (TBVXKeyValues* key = count == 1 ? WalkedKeyOf(*this, level) : nullptr)
                        small.TakeKeyRange(IndexNumber[level], *key);
                    else
                        small.BuildBitmap(BVX_BUILD_FILL, IndexNumber[level]);
                    small.SetActive(true);
                    combined.Combine(small);
                    selectionOnly = !rangeSeen;
                    if (selectionOnly) counted = count;
                }
            }
        } else {
            // Nothing has filtered so far, which can happen on level 0 alone because started is
            // true from here on. Every row is selected, and a sequence range set on this level can
            // then narrow that.
            started = true;
            if (level == 0) {
                FilterBitmap->Size = size;
                FilterBitmap->SetAll();
            }
        }

        TBVXSeqRangeFilter& sequence = *SequenceRange[level];
        if (SequenceRangeSet[level]) {
            sequence.RowBitmap->Size = size;
            sequence.BuildBitmap(BVX_BUILD_FILL, IndexNumber[level]);
            sequence.SetActive(true);
            combined.Combine(sequence);
        }

        // The combined range becomes active as soon as one key range exists, whether it came from
        // a filter, a small selection or a sequence.
        if (rangeSeen || ExprRange[level]->Active() || sequence.Active()) {
            combined.SetActive(true);
            if (selectionOnly && !sequence.Active()) continue;
            counted = -1;
            // On level 0 without expressions the combined range describes the selection
            // completely, so its bitmap replaces the old one. Otherwise rows already ruled out by
            // expressions or lower levels must stay out, hence the AND.
            if (level == 0 && !expressionSeen)
                FilterBitmap->Assign(*combined.RowBitmap);
            else
                FilterBitmap->AndWith(*combined.RowBitmap);
            // The filters held back above are applied now. The flag again is true so that they
            // narrow the bitmap and do not overwrite it, and a throwaway range takes their key
            // ranges so that the level's combined range stays as it is.
            if (sequence.Active()) {
                bool again = true;
                bool ignoredRanges = false;
                bool ignoredExpressions = false;
                TBVXRangeFilter unused(this);
                if (TBVXRangeFilter& range = *RangeFilter[level]; range.Active())
                    FilterBitmap->AndWith(*range.RowBitmap);
                UserFilters[level]->CombineFilters(*FilterBitmap, unused, again, ignoredRanges,
                                                   ignoredExpressions);
            }
        }
    }
    FilterBitmap->Size = size;
    // The bits are counted again unless the last level ended with a small selection, whose count
    // is still right.
    FilteredRowCount = counted >= 0 ? counted : FilterBitmap->CountSet();
}

// ---------------------------------------------------------------------------
// Key values

void TBVXLocalCursor::BuildIndexKey(TBVXRowValues& RowValues, int32_t Index) {
    // Fills the cursor's key for an index from a row. The slots point at the row's own value
    // objects, so the key is good only while those values live and changes along with them.
    TBVXIndexKeyValues* key = GetIndexKeyValues(Index);
    if (!key) return;
    TBVXIndex& index = *key->Index;
    TBVXIndexColumns& columns = *index.Columns;
    key->Clear();
    key->SetCount(columns.Count);
    for (int32_t i = 0; i < columns.Count; ++i) {
        TBVXColumn* column = columns.GetItem(i)->GetColumn();
        // A column that is missing, or whose position lies beyond the row's values, leaves its
        // slot empty.
        key->Values[static_cast<size_t>(i)] = column && column->Position < RowValues.Count()
                                                  ? RowValues.RowValue(column->Position)
                                                  : nullptr;
    }
    // The row ID is value 0 of the row. A row without values, or an index whose keys carry no row
    // ID, gives 0.
    key->RowID =
        KeyCarriesRowID(index) && RowValues.Count() > 0 ? RowValues.RowValue(0)->GetAsInteger() : 0;
}

// A negative Index means the active one. If that is negative too, or the number is beyond the
// list, the answer is nullptr, which callers have to check.
TBVXIndexKeyValues* TBVXLocalCursor::GetIndexKeyValues(int32_t Index) {
    const int32_t at = Index < 0 ? GetActiveIndex() : Index;
    if (at < 0 || at >= static_cast<int32_t>(IndexKeyValues.size())) return nullptr;
    return IndexKeyValues[static_cast<size_t>(at)].get();
}

// The reverse of BuildIndexKey, but with copies: the row's values are assigned to, so later
// changes of the key do not reach the row. Columns outside the index keep what they held.
void TBVXLocalCursor::CopyIndexKeyToRow(TBVXRowValues& Target, int32_t Index) {
    TBVXIndexKeyValues* key = GetIndexKeyValues(Index);
    if (!key) return;
    TBVXIndexColumns& columns = *key->Index->Columns;
    for (int32_t i = 0; i < columns.Count && i < key->Count(); ++i) {
        TBVXColumn* column = columns.GetItem(i)->GetColumn();
        TBVXValue* value = key->Values[static_cast<size_t>(i)];
        if (!column || column->Position >= Target.Count()) continue;
        TBVXValue& target = *Target.RowValue(column->Position);
        if (value)
            target.Assign(*value);
        else
            target.SetNull(true);
    }
    // Value 0 is written last, after the columns. A key without a row ID stores 0, so that no row
    // ID from an earlier use of Target survives.
    if (Target.Count() > 0) {
        if (KeyCarriesRowID(*key->Index))
            Target.RowValue(0)->SetAsInteger(key->RowID);
        else
            Target.RowValue(0)->SetAsInteger(0);
    }
}

void TBVXLocalCursor::SetKeyRestriction(int32_t Index, TBVXKeyValues& Values, bool IgnoreCase,
                                        int32_t PartialLength) {
    TBVXIndexKeyValues* key = GetIndexKeyValues(Index);
    if (!key) return;
    // The restriction gets its own copy of the values, which the caller may then discard. It is
    // complete before any member changes, so a failure while copying leaves the former restriction
    // in force.
    auto restriction = std::make_unique<TBVXContainedIndexKeyValues>(key->Index);
    CopyIntoKey(*restriction, Values);
    KeyRestrictionValues = std::move(restriction);
    KeyRestrictionLength = PartialLength;
    KeyRestrictionIgnoreCase = IgnoreCase;
    KeyRestriction = true;
}

void TBVXLocalCursor::ClearKeyRestriction() {
    // The flag goes off before the values are freed, so the restriction is never marked as set
    // without a key behind it.
    KeyRestriction = false;
    KeyRestrictionValues.reset();
    KeyRestrictionLength = 0;
    KeyRestrictionIgnoreCase = false;
}

// ---------------------------------------------------------------------------
// Locate

bool TBVXLocalCursor::LocateRow(TBVXMappedCursorColumns& LocateColumns, TBVXValues& Values,
                                int32_t PartialLength, bool IgnoreCase) {
    bool found = RunOperation(fcLocateRow, [&] {
        bool hit = false;
        // An index that fits the columns gives a key search. Without one, or when it has no
        // navigator, the rows are read one after the other.
        TBVXIndex* index = FindIndexForColumns(LocateColumns, IgnoreCase);
        const int32_t number = index ? Indexes->IndexOf(index) : -1;
        if (number >= 0 && number < static_cast<int32_t>(IndexNavigators.size())) {
            ChangeCheck(false);
            TBVXCursorIndexNavigator& navigator = *IndexNavigators[static_cast<size_t>(number)];
            TBVXContainedIndexKeyValues search(index);
            CopyIntoKey(search, Values);
            bool retry = true;
            // FindRow and PositionToRowNumber can both ask for another try through retry. The
            // whole search is then repeated, since the place found before may no longer hold.
            while (retry) {
                retry = false;
                SetKeyRestriction(number, search, IgnoreCase, PartialLength);
                int32_t answer = 1;
                try {
                    answer = navigator.FindRow(search, PartialLength, retry, IgnoreCase);
                } catch (...) {
                    // The restriction serves this one search and is lifted on failure as well.
                    // Left in place, it would go on limiting the cursor's later moves.
                    ClearKeyRestriction();
                    throw;
                }
                ClearKeyRestriction();
                // A hit needs a search that was not interrupted, the answer 0, a navigator that
                // has not run off the end, and a real row ID.
                hit = !retry && answer == 0 && !navigator.FEOF && navigator.GetRowID() > 0;
                if (retry) {
                    ChangeCheck(false);
                    continue;
                }
                PositionToRowNumber(navigator.GetRowID(), retry);
            }
        } else {
            std::unique_ptr<TBVXCursorRow> row = CreateRow();
            TBVXMappedColumns columns;
            columns.Assign(LocateColumns);
            // The scan starts at the cursor's first row and moves the cursor itself, so a hit
            // leaves it on the matching row and a miss leaves it at the end.
            First();
            while (!GetEOF()) {
                ReadCurrentRow(*row);
                // Row number 0 stands for no row read, and its values must not be compared.
                if (row->RowNumber != 0 && row->RowValues->CompareColumns(
                                               Values, PartialLength, IgnoreCase, columns) == 0) {
                    hit = true;
                    break;
                }
                Next();
            }
        }
        Resync();
        UpdateBOFEOF();
        // The resync can leave the cursor on another row than the one found, so the hit is
        // confirmed against the row it really stands on.
        if (hit) hit = CurrentRowMatchesKey(LocateColumns, Values, PartialLength, IgnoreCase);
        return hit;
    });
    // The filters have the last word. When the skip answers false, the earlier result no longer
    // counts and the current row is compared once more.
    if (!SkipFilteredRows(BVX_SKIP_HERE))
        found = CurrentRowMatchesKey(LocateColumns, Values, PartialLength, IgnoreCase);
    return found;
}

void TBVXLocalCursor::RaiseLocateError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::LocateError, {Message});
}

// ---------------------------------------------------------------------------
// Sequence ranges

void TBVXLocalCursor::ScanSequenceRange(TBVXSparseBitmap& Bitmap, int32_t Index,
                                        TBVXContainedIndexKeyValues& StartKey,
                                        TBVXContainedIndexKeyValues& EndKey, int32_t Last,
                                        int32_t First) {
    // Marks the rows whose places in the index run from First to Last, counted from 1, and hands
    // back keys for the range. An unknown index gives an empty bitmap and keys of NULLs.
    Bitmap.ClearAll();
    if (Index < 0 || Index >= static_cast<int32_t>(IndexNavigators.size())) {
        StartKey.SetAllNull();
        EndKey.SetAllNull();
        return;
    }
    // Sequence numbers count every key of the index: a plain navigator walks
    // it, untouched by the cursor's filters, range and key restriction (the
    // filter bitmap is being combined while this runs).
    TBVXIndexNavigator navigator(Manager->GetIndexManager(), Index);
    auto takeKey = [&](TBVXContainedIndexKeyValues& Key) {
        TBVXIndexKey& current = *navigator.PositionKey;
        current.ReadValues();
        // CopyIntoKey sets the row ID to 0, so the real one has to be assigned after it.
        CopyIntoKey(Key, current);
        Key.RowID = current.RowID;
    };
    bool retry = true;
    while (retry) {
        retry = false;
        // An interrupted pass may have left bits behind, and the next one starts from an empty
        // bitmap again.
        Bitmap.ClearAll();
        navigator.SetToPosition(First, retry);
        // The index has fewer keys than First, so the range is empty.
        if (!retry && navigator.FEOF) {
            StartKey.SetAllNull();
            EndKey.SetAllNull();
            return;
        }
        if (!retry) takeKey(StartKey);
        // A First below 1 counts as 1. From First 3 to Last 5 the loop marks three rows, for the
        // sequences 3, 4 and 5, or fewer if the index ends before that.
        int32_t sequence = std::max(First, 1);
        while (!retry && !navigator.FEOF && sequence <= Last) {
            const int32_t row = navigator.GetRowID();
            // A row beyond the bitmap's size is counted in the sequence but gets no bit.
            if (row >= 1 && row <= Bitmap.Size) Bitmap.SetBit(row);
            navigator.Next(retry);
            ++sequence;
        }
        if (retry) {
            ChangeCheck(false);
            continue;
        }
        // At the end of the index the range ends at its last key.
        if (navigator.FEOF) navigator.Last(retry);
        if (retry) {
            ChangeCheck(false);
            continue;
        }
        takeKey(EndKey);
    }
}

}  // namespace dbengine
