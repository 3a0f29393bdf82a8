// The local cursor: registration, navigation under the operation protocol,
// reading the current row, row locks, row editing, refresh, fixed row-set
// mode, view nesting, the table-local write transaction and closing.
#include "dbengine/exec/localcursor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/evaluator.h"
#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filternav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/viewmanager.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

// ---- TBVXLocalCursorRow -------------------------------------------------------

void TBVXLocalCursorRow::LoadFromStream(TBVXMemoryStream& Stream) {
    LoadFromStreamEx(Stream, false);
}

void TBVXLocalCursorRow::LoadFromStreamEx(TBVXMemoryStream& Stream, bool WithModified) {
    TBVXCursorRow::LoadFromStreamEx(Stream, WithModified);
    LoadBlobContents(Stream);
}

namespace {

[[noreturn]] void RaiseBadBlobSection(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"row", "", Detail});
}

// An int32 of the stream, or 601 when fewer than four bytes remain.
int32_t ReadSectionInt(TBVXMemoryStream& Stream) {
    if (Stream.Size() - Stream.Position() < 4)
        RaiseBadBlobSection("The BLOB section of the row image is cut short");
    int32_t value = 0;
    Stream.ReadInt32(value);
    return value;
}

}  // namespace

void TBVXLocalCursorRow::LoadBlobContents(TBVXMemoryStream& Stream) {
    const int32_t count = ReadSectionInt(Stream);
    if (count < 0) RaiseBadBlobSection("The BLOB section of the row image is cut short");
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = ReadSectionInt(Stream);
        const int32_t length = ReadSectionInt(Stream);
        if (column < 0 || column >= RowValues->Count())
            RaiseBadBlobSection("The BLOB section names a column the row does not have");
        if (length < 0 || length > Stream.Size() - Stream.Position())
            RaiseBadBlobSection("The BLOB section of the row image is cut short");
        auto* value = dynamic_cast<TBVXStaticRowValue*>(RowValues->RowValue(column));
        if (!value || value->DataType != DATATYPE_LOB || !value->BlobStream)
            RaiseBadBlobSection("The BLOB section names a column that holds no BLOB");
        // The entry replaces the stored value: nothing is loaded first. No
        // bytes for a value the row image holds as NULL leave it NULL (the
        // client emptied it), as a local cursor stores it.
        const bool emptied = value->IsNull() && length == 0;
        value->MarkBlobLoaded();
        TBVXMemoryStream& blob = *value->BlobStream;
        blob.SetSize(length);
        blob.SetPosition(0);
        if (length > 0) Stream.Read(blob.Memory, length);
        value->SetNullFlag(emptied);
    }
}

// ---- TBVXLocalCursor: creation and closing ------------------------------------

namespace {

// Row takes the header and values of the stored row numbered Number.
void TakeStoredRow(TBVXCursorRow& Row, int32_t Number, const TBVXRowsetRow& Stored,
                   TBVXRowValues& Values) {
    Row.RowNumber = Number;
    Row.Status = Stored.Status();
    Row.RowID = Stored.GetRowID();
    Row.RowVersion = Stored.RowVersion();
    Row.HeaderExtra = Stored.Reserved;
    Row.RowValues->Assign(Values);
    Row.RowValues->SetRowVersion(Stored.RowVersion());
}

// The session of the manager's database (the cursor's handle tables).
TBVXLocalSession& SessionOf(TBVXVirtualTableManager& Manager) {
    if (!Manager.DatabaseManager || !Manager.DatabaseManager->SessionManager)
        throw platform::Exception("The cursor's table is not open in a database of a session");
    return *Manager.DatabaseManager->SessionManager;
}

// Copies Source's indexes into the cursor's list. Each copy is made while
// it belongs to no list, so that its key columns, blank while the copy is
// under way, are not looked up among the cursor's columns; then it joins the
// list and finds its columns there (by ID) on first use.
void CopyIndexes(TBVXIndexes& Target, TBVXIndexes& Source) {
    Target.Clear();
    for (int32_t i = 0; i < Source.Count; ++i) {
        std::unique_ptr<TBVXConfigObject> made = Target.NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Parent = nullptr;
        index->Assign(*Source.GetItem(i));
        index->Parent = &Target;
        index->ClearDependencies();
        Target.Add(index);
        made.release();
    }
}

}  // namespace

TBVXLocalCursor::TBVXLocalCursor(TBVXVirtualTableManager* AManager, bool AFlag, bool AReadOnly,
                                 const std::string& AName)
    : TBVXCursor(AName, AReadOnly, AFlag), Manager(AManager) {
    Register();
    try {
        Columns->Assign(*Manager->GetColumns());
        CopyIndexes(*Indexes, *Manager->GetIndexes());
        MakeNavigators();
        CurrentRow = CreateRow();
        FilterBitmap = std::make_unique<TBVXSparseBitmap>(true, true, 0);
        PushFilterLevel();
        ViewManagers.reserve(BVX_MAX_VIEW_NESTING);
        ViewManagerCount = 0;
        ChangeCount = Manager->GetChangeCount();
        SelectedColumns = std::make_unique<TBVXMappedCursorColumns>(this);
    } catch (...) {
        Unregister();
        throw;
    }
}

void TBVXLocalCursor::MakeNavigators() {
    RowsetNavigator =
        std::make_unique<TBVXCursorRowsetNavigator>(this, Manager->GetRowsetManager());
    for (int32_t i = 0; i < Indexes->Count; ++i) {
        IndexNavigators.push_back(
            std::make_unique<TBVXCursorIndexNavigator>(this, i, Manager->GetIndexManager()));
        TBVXIndex* index = Indexes->GetItem(i);
        auto key = std::make_unique<TBVXIndexKeyValues>(index);
        key->SetCapacity(index->Columns->Count);
        IndexKeyValues.push_back(std::move(key));
    }
}

void TBVXLocalCursor::Register() {
    TBVXSessionManager& session = SessionOf(*Manager).GetEngineSession();
    TBVXHandleObjects& cursors = *Manager->DatabaseManager->Cursors;
    session.Cursors->Add(this, false);
    // The session's table is four times the database's: a handle the
    // database cannot hold would leave the cursor unregistered there and
    // outliving the database's close, so it is refused as a full table.
    if (!cursors.IsHandleInRange(Handle)) {
        session.Cursors->Remove(this, false);
        throw platform::Exception(FormatText("Handle objects container capacity (%s) exceeded",
                                             {IntToText(cursors.Capacity())}));
    }
    cursors.Attach(this);
    SessionCursors = session.Cursors.get();
    DatabaseCursors = &cursors;
}

bool TBVXLocalCursor::Unregister() noexcept {
    try {
        if (!Manager || !Manager->DatabaseManager) return false;
        TBVXHandleObjects& cursors = *Manager->DatabaseManager->Cursors;
        TBVXHandleObjects& session = *SessionOf(*Manager).GetEngineSession().Cursors;
        if (Handle == 0 || cursors.GetObject(Handle) != this || session.GetObject(Handle) != this)
            return false;
        cursors.Detach(this);
        session.Remove(this, false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TBVXLocalCursor::IsReusable() {
    if (Closed || Closing || CacheTable || UnrecordedLockRow != 0 || HoldingReadLock ||
        RowSetFixed || KeyRestriction || Positioned || DerivingRow || RequestRow || OnRowFilter ||
        Exclusive || RowBlockSize != 1 || ViewManagerCount != 0 || FilterLevelCount != 1 ||
        SequenceRangeSet.empty() || SequenceRangeSet[0] || RangeFilter[0]->Active() ||
        UserFilters[0]->Count() != 0 || UserFilters[0]->IDCounter != 0 ||
        (SelectedColumns && SelectedColumns->Count != 0))
        return false;
    // Writes of a transaction (also the table-local one of writes through
    // the cursor) end as the cursor's close leaves them.
    auto* table = CastByClass<TBVXTableManager>(Manager);
    constexpr uint8_t kWriting = BVX_STATE_IN_TRANSACTION | BVX_STATE_TABLE_TRANSACTION;
    if (!table || !table->Table || (table->Table->ObjectState & kWriting) != 0) return false;
    int32_t row = 0;
    return !RowLocks || !RowLocks->FindNextLockedRow(row);
}

bool TBVXLocalCursor::KeepForReuse() noexcept {
    const std::shared_ptr<TBVXResultCursorTie> tie = ResultTie;
    if (!tie || !tie->Manager || tie->Delivered != this) return false;
    return tie->Manager->KeepResultCursor(*this);
}

// ---- kept with its table for the session's next statement ------------------

namespace {

// The manager of a plain base table of a session's database that Cursor is
// open on, which may keep it; nullptr otherwise.
TBVXTableManager* KeepingManager(TBVXLocalCursor& Cursor) {
    auto* table = CastByClass<TBVXTableManager>(Cursor.Manager);
    if (!table || CastByClass<TBVXQueryResultTableManager>(table) || !table->Table ||
        !table->DatabaseManager)
        return nullptr;
    const TBVXBaseTable& definition = *table->Table;
    if (definition.Internal || definition.Temporary || definition.System || definition.Encrypted ||
        definition.WorkingCopy || definition.QueryResult)
        return nullptr;
    return table;
}

// The ranges of Cursor's filter level Level.
std::array<TBVXRangeFilter*, 4> LevelRanges(TBVXLocalCursor& Cursor, size_t Level) {
    return {Cursor.RangeFilter[Level].get(), Cursor.CombinedRange[Level].get(),
            Cursor.ExprRange[Level].get(), Cursor.SequenceRange[Level].get()};
}

// Whether Cursor's cursor columns are those BuildCursorColumns makes of its
// columns: one for each visible column, in their order, with its ID, name,
// description and read-only mark.
bool CursorColumnsAsBuilt(TBVXCursor& Cursor) {
    const TBVXCursorColumns& shown = *Cursor.CursorColumns;
    int32_t at = 0;
    for (int32_t i = 0; i < Cursor.Columns->Count; ++i) {
        TBVXColumn* column = Cursor.Columns->GetItem(i);
        if (column->Hidden) continue;
        if (at >= shown.Count) return false;
        const TBVXCursorColumn& made = *shown.GetItem(at++);
        if (made.SourceColumn != column || made.ColumnID != column->ID ||
            made.Name != column->Name || made.Description != column->Description ||
            made.ReadOnly != column->ReadOnly)
            return false;
    }
    return at == shown.Count;
}

}  // namespace

bool TBVXLocalCursor::ParkWithManager(std::unique_ptr<TBVXCursor>& Cursor) noexcept {
    if (!Cursor || !IsExactly<TBVXIndexedLocalCursor>(*Cursor)) return false;
    auto* cursor = static_cast<TBVXIndexedLocalCursor*>(Cursor.get());
    if (cursor->Parked || cursor->ResultTie) return false;
    TBVXTableManager* table = nullptr;
    try {
        table = KeepingManager(*cursor);
        if (!table || table->ParkedCursor || table->InTransaction() ||
            table->DatabaseManager->Closing || table->DatabaseManager->Releasing ||
            !cursor->IsReusable())
            return false;
    } catch (...) {
        return false;
    }
    if (!cursor->Unregister()) return false;
    (void)Cursor.release();
    cursor->FreeStatementObjects(true);
    cursor->QueryManager = nullptr;
    cursor->ForgetStatementState();
    cursor->ParkedCatalogLoads = table->DatabaseManager->CatalogLoads;
    cursor->ParkedStructureID = table->Table->StructureID;
    cursor->Parked = true;
    table->ParkedCursor.reset(cursor);
    // The cursor's use of the manager goes back as its close gives it: the
    // manager's own close parks the files with the cursor, or drops it.
    try {
        table->Close(false, true);
    } catch (const std::exception& error) {
        table->DropParkedCursor();
        try {
            table->GetSessionManager().LogError(error, fcFreeCursor);
        } catch (...) {  // a log that cannot be written must not hide the close
        }
    } catch (...) {
        table->DropParkedCursor();
    }
    return true;
}

std::unique_ptr<TBVXLocalCursor> TBVXLocalCursor::TakeParked(TBVXVirtualTableManager& Manager,
                                                             const std::string& Name,
                                                             bool ReadOnly) {
    auto* table = CastByClass<TBVXTableManager>(&Manager);
    if (!table || !table->ParkedCursor) return nullptr;
    // A kept cursor that does not fit goes when this returns.
    std::unique_ptr<TBVXLocalCursor> cursor = std::move(table->ParkedCursor);
    if (cursor->Manager != &Manager || !table->Table || !table->DatabaseManager ||
        cursor->ReadOnly != (ReadOnly || table->Table->ReadOnly) ||
        cursor->ParkedCatalogLoads != table->DatabaseManager->CatalogLoads ||
        cursor->ParkedStructureID != table->Table->StructureID ||
        cursor->Columns->Count != Manager.GetColumns()->Count ||
        cursor->Indexes->Count != Manager.GetIndexes()->Count || !Manager.GetRowsetManager())
        return nullptr;
    cursor->Register();
    try {
        cursor->Parked = false;
        cursor->Name = Name;
        cursor->FBOF = false;
        cursor->FEOF = false;
        // Navigators parked with the cursor serve while they fit the files
        // and indexes; else new ones are made.
        if (!cursor->NavigatorsFit()) {
            cursor->FreeStatementObjects();
            cursor->MakeNavigators();
        }
        cursor->CurrentRow = cursor->CreateRow();
        // The filter level parked emptied serves as a new one.
        if (cursor->FilterLevelCount == 1) {
            cursor->IndexNumber[0] = cursor->GetActiveIndex();
            TBVXRowsetManager& rows = *Manager.GetRowsetManager();
            for (TBVXRangeFilter* range : LevelRanges(*cursor, 0))
                if (range->RowsetNavigator && !range->RowsetNavigator->FitsRowsFile(rows))
                    range->RowsetNavigator.reset();
        } else {
            cursor->FilterBitmap = std::make_unique<TBVXSparseBitmap>(true, true, 0);
            cursor->PushFilterLevel();
        }
        cursor->ChangeCount = Manager.GetChangeCount();
        cursor->SelectedColumns = std::make_unique<TBVXMappedCursorColumns>(cursor.get());
        cursor->Constrained = false;
        cursor->InsertsUnread = false;
        cursor->FilterExecutionTime = 0;
        cursor->FilteredRowCount = 0;
        // As OpenCursor readies a new indexed cursor, from no active index.
        cursor->BookmarkColumns->Clear();
        cursor->NonPrimaryIndex = false;
        cursor->ActiveIndexName.clear();
        const int32_t key = cursor->Indexes->FindByType(itPrimaryKey);
        if (key >= 0) cursor->SetActiveIndex(key);
        if (!CursorColumnsAsBuilt(*cursor)) {
            cursor->CursorColumns->Clear();
            cursor->BuildCursorColumns();
        }
    } catch (...) {
        // Freed as a kept cursor: the caller's open of the manager stays the
        // caller's.
        cursor->Unregister();
        cursor->FreeStatementObjects();
        cursor->Parked = true;
        throw;
    }
    return cursor;
}

TBVXLocalCursor::~TBVXLocalCursor() {
    try {
        if (!Parked && DatabaseCursors && DatabaseCursors->GetObject(Handle) == this)
            DatabaseCursors->Detach(this);
        if (!Parked && SessionCursors && SessionCursors->GetObject(Handle) == this)
            SessionCursors->Remove(this, false);
    } catch (...) {  // a destructor lets nothing out
    }
    try {
        Close();
    } catch (const std::exception& error) {
        try {
            LogFailure(error, fcFreeCursor);
        } catch (...) {
        }
    } catch (...) {
    }
}

void TBVXLocalCursor::FreeStatementObjects(bool KeepNavigators) {
    if (KeepNavigators) KeepFilterNavigators();
    SelectedColumns.reset();
    KeyRestrictionValues.reset();
    KeyRestriction = false;
    if (!KeepNavigators || !EmptyFilterLevel()) {
        SequenceRange.clear();
        SequenceRangeSet.clear();
        ExprRange.clear();
        CombinedRange.clear();
        RangeFilter.clear();
        IndexNumber.clear();
        UserFilters.clear();
        QueryFilters.clear();
        FilterLevelCount = 0;
        FilterBitmap.reset();
    }
    FiltersActive = false;
    if (KeepNavigators && ParkNavigators()) return;
    SpareFilterNavigators.clear();
    IndexKeyValues.clear();
    IndexNavigators.clear();
    RowsetNavigator.reset();
}

bool TBVXLocalCursor::EmptyFilterLevel() noexcept {
    if (FilterLevelCount != 1 || !FilterBitmap || QueryFilters.size() != 1 ||
        UserFilters.size() != 1 || IndexNumber.size() != 1 || RangeFilter.size() != 1 ||
        CombinedRange.size() != 1 || ExprRange.size() != 1 || SequenceRange.size() != 1 ||
        SequenceRangeSet.size() != 1)
        return false;
    try {
        for (TBVXLocalFilters* list : {QueryFilters[0].get(), UserFilters[0].get()}) {
            list->Clear();
            list->IDCounter = 0;
        }
        // Each range as a new level's: off, without keys, rows, build or
        // navigators (those worth keeping are spares now).
        // Its rows navigator is parked: it serves the next statement's
        // range while it fits the rows file (TakeParked).
        for (TBVXRangeFilter* range : LevelRanges(*this, 0)) {
            range->SetActive(false);
            range->Unprepare();
            range->ForgetBuild();
            range->IndexNumber = -1;
            range->RowBitmap->ClearAll();
            range->RowBitmap->Size = 0;
            if (range->RowsetNavigator && !range->RowsetNavigator->CursorRow)
                range->RowsetNavigator->Park();
            else
                range->RowsetNavigator.reset();
            for (std::unique_ptr<TBVXFilterIndexNavigator>& navigator : range->IndexNavigators)
                navigator.reset();
        }
        SequenceRange[0]->FirstSequence = 0;
        SequenceRange[0]->LastSequence = 0;
        SequenceRangeSet[0] = false;
        IndexNumber[0] = -1;
        FilterBitmap->ClearAll();
        FilterBitmap->Size = 0;
    } catch (...) {
        return false;
    }
    return true;
}

bool TBVXLocalCursor::ParkNavigators() noexcept {
    if (!RowsetNavigator || IndexNavigators.size() != IndexKeyValues.size()) return false;
    try {
        RowsetNavigator->Park();
        for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator : IndexNavigators)
            navigator->ParkWithCursor();
    } catch (...) {
        return false;
    }
    // The keys point at values of rows the statement read.
    for (const std::unique_ptr<TBVXIndexKeyValues>& key : IndexKeyValues) {
        key->Clear();
        key->RowID = 0;
    }
    return true;
}

void TBVXLocalCursor::KeepNavigatorsOf(TBVXLocalFilter& Filter) noexcept {
    try {
        const auto count = static_cast<size_t>(Indexes->Count);
        if (SpareFilterNavigators.size() != count) SpareFilterNavigators.resize(count);
        for (size_t i = 0; i < Filter.IndexNavigators.size() && i < count; ++i) {
            std::unique_ptr<TBVXFilterIndexNavigator>& navigator = Filter.IndexNavigators[i];
            if (!navigator || SpareFilterNavigators[i]) continue;
            navigator->ParkForCursor();
            SpareFilterNavigators[i] = std::move(navigator);
        }
    } catch (...) {
        SpareFilterNavigators.clear();
    }
}

void TBVXLocalCursor::KeepFilterNavigators() noexcept {
    for (const auto* lists : {&QueryFilters, &UserFilters})
        for (const std::unique_ptr<TBVXLocalFilters>& list : *lists)
            for (int32_t i = 0; list && i < list->Count(); ++i) KeepNavigatorsOf(*list->GetItem(i));
    for (const auto* ranges : {&RangeFilter, &CombinedRange})
        for (const std::unique_ptr<TBVXRangeFilter>& range : *ranges)
            if (range) KeepNavigatorsOf(*range);
    for (const std::unique_ptr<TBVXExprRangeFilter>& range : ExprRange)
        if (range) KeepNavigatorsOf(*range);
    for (const std::unique_ptr<TBVXSeqRangeFilter>& range : SequenceRange)
        if (range) KeepNavigatorsOf(*range);
}

std::unique_ptr<TBVXFilterIndexNavigator> TBVXLocalCursor::TakeFilterNavigator(
    TBVXLocalFilter& Filter, int32_t IndexNumber) {
    if (IndexNumber < 0 || IndexNumber >= static_cast<int32_t>(SpareFilterNavigators.size()))
        return nullptr;
    std::unique_ptr<TBVXFilterIndexNavigator> navigator =
        std::move(SpareFilterNavigators[static_cast<size_t>(IndexNumber)]);
    TBVXIndexManager* file = Manager->GetIndexManager();
    if (!navigator || !file || navigator->IndexNumber != IndexNumber ||
        !navigator->FitsIndexFile(*file))
        return nullptr;
    navigator->ServeFilter(Filter);
    return navigator;
}

bool TBVXLocalCursor::NavigatorsFit() {
    const auto count = static_cast<size_t>(Indexes->Count);
    if (!RowsetNavigator || IndexNavigators.size() != count || IndexKeyValues.size() != count ||
        !RowsetNavigator->FitsRowsFile(*Manager->GetRowsetManager()))
        return false;
    TBVXIndexManager* file = Manager->GetIndexManager();
    for (size_t i = 0; i < count; ++i) {
        TBVXCursorIndexNavigator& navigator = *IndexNavigators[i];
        if (!file || navigator.IndexNumber != static_cast<int32_t>(i) ||
            !navigator.FitsIndexFile(*file) ||
            IndexKeyValues[i]->Index != Indexes->GetItem(static_cast<int32_t>(i)))
            return false;
    }
    return true;
}

void TBVXLocalCursor::Close() {
    // A kept cursor gave its manager's use back when it was parked and holds
    // nothing else to let go but its emptied filter level and parked
    // navigators.
    if (Parked && !Closed) {
        Closed = true;
        FreeStatementObjects();
        return;
    }
    if (Closed || Closing) return;
    Closing = true;
    std::exception_ptr failure;
    auto step = [&](auto&& Run) {
        try {
            Run();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    step([&] { SelectedColumns.reset(); });
    step([&] {
        delete CacheTable;
        CacheTable = nullptr;
    });
    step([&] { UnlockAllRows(); });
    step([&] { ReleaseUnrecordedLock(); });
    step([&] { FreeStatementObjects(); });
    QueryManager = nullptr;
    for (int32_t i = 0; i < ViewManagerCount; ++i)
        step([&] { ViewManagers[static_cast<size_t>(i)]->Close(false, true); });
    ViewManagers.clear();
    ViewManagerCount = 0;
    step([&] { Manager->Close(false, true); });
    Closed = true;
    Closing = false;
    if (failure) std::rethrow_exception(failure);
}

// ---- the protocol -----------------------------------------------------------

TBVXLocalSession& TBVXLocalCursor::GetSession() {
    return SessionOf(*Manager);
}

void TBVXLocalCursor::ReleaseReadLock() {
    if (HoldingReadLock) return;
    // A lock this session does not hold has nothing to give back: every
    // operation ends here, and most of them (a step onto a cached row, a
    // result's own rows) took none.
    if (Manager->SchemaObject && !Manager->SchemaObject->HoldsLock(LOCK_READ)) return;
    Manager->UnlockObject(LOCK_READ);
}

void TBVXLocalCursor::ReleaseAfterFailure() noexcept {
    try {
        ReleaseReadLock();
    } catch (...) {  // the operation's own failure is the one reported
    }
}

void TBVXLocalCursor::LogFailure(const std::exception& Error, int32_t FunctionCode) {
    try {
        GetSession().LogError(Error, FunctionCode);
    } catch (...) {  // a log that cannot be written must not hide the failure
    }
}

bool TBVXLocalCursor::ChangeCheck(bool Force) {
    if (RowSetFixed) return false;
    // Blocks already cached are served without a look at the files, so the
    // file headers are read here (under the read lock the operation gives
    // back): a change another session or process made shows at once.
    Manager->CheckForChanges(false);
    const int32_t count = Manager->GetChangeCount();
    if (!Force && count == ChangeCount) return false;
    ChangeCount = count;
    FiltersChanged();
    return true;
}

bool TBVXLocalCursor::StepChangeCheck() {
    if (!QueryManager) return ChangeCheck(false);
    if (RowSetFixed) return false;
    const int32_t count = Manager->GetChangeCount();
    if (count == ChangeCount) return false;
    ChangeCount = count;
    FiltersChanged();
    return true;
}

void TBVXLocalCursor::PositionToRowNumber(int32_t RowNumber, bool& Retry) {
    Retry = false;
    ResyncOwed = false;
    if (RowNumber == 0) {
        RowsetNavigator->ClearCurrentRow();
        return;
    }
    SetNavigatorTo(RowNumber, Retry);
    if (Retry) ChangeCheck(false);
}

void TBVXLocalCursor::SetNavigatorTo(int32_t RowNumber, bool& Retry) {
    TBVXCursorRowsetNavigator& navigator = *RowsetNavigator;
    navigator.SetToRow(RowNumber, Retry);
    if (Retry) return;
    // A row that still qualifies stays, and so do BOF and EOF: Resync's
    // first test, at the end the row was set to (one flag at most is set),
    // accepts it there. Only a row that no longer qualifies is left for the
    // nearest one that does.
    bool stop = false;
    if (!navigator.Resyncing && !(navigator.FBOF && navigator.FEOF) &&
        navigator.GetRowCount() > 0 &&
        navigator.IsRowAccepted(navigator.GetRowID(),
                                navigator.FEOF ? BVX_NAVIGATE_BACKWARD : BVX_NAVIGATE_FORWARD,
                                stop))
        return;
    navigator.Resync(0, Retry);
}

void TBVXLocalCursor::Resync() {
    bool retry = true;
    while (retry) PositionToRowNumber(GetCurrentRowNumber(), retry);
}

void TBVXLocalCursor::ResyncWritten() {
    if (RowSetFixed) {
        ResyncOwed = true;
        return;
    }
    Resync();
}

// ---- TBVXCursor's slots ---------------------------------------------------------

bool TBVXLocalCursor::GetRangeActive() {
    return false;
}

TBVXContainedCursorKeyValues* TBVXLocalCursor::GetRangeStartValues() {
    return nullptr;
}

TBVXContainedCursorKeyValues* TBVXLocalCursor::GetRangeEndValues() {
    return nullptr;
}

bool TBVXLocalCursor::GetBOF() {
    return RowsetNavigator->FBOF;
}

bool TBVXLocalCursor::GetEOF() {
    return RowsetNavigator->FEOF;
}

void TBVXLocalCursor::KeepFilterWalkEnds() {
    RowsetNavigator->SetBOF(FBOF);
    RowsetNavigator->SetEOF(FEOF);
}

bool TBVXLocalCursor::GetFiltered() {
    return FiltersActive || RowSetFixed;
}

double TBVXLocalCursor::GetFilterExecutionTime() {
    return FilterExecutionTime;
}

int32_t TBVXLocalCursor::GetCurrentRowNumber() {
    return RowsetNavigator->GetRowNumber();
}

bool TBVXLocalCursor::SetToRowNumber(int32_t RowNumber) {
    RunOperation(fcSetToRowNumber, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) { SetNavigatorTo(RowNumber, Retry); });
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

int32_t TBVXLocalCursor::GetRowCount() {
    return GetFiltered() ? FilteredRowCount : Manager->GetRowCount();
}

int32_t TBVXLocalCursor::GetTotalRowCount() {
    return Manager->GetRowCount();
}

void TBVXLocalCursor::ReadCurrentRow(TBVXCursorRow& Row) {
    const int32_t number = GetCurrentRowNumber();
    if (number != 0) {
        TakeStoredRow(Row, number, *RowsetNavigator->CurrentRow, *RowsetNavigator->CurrentValues);
    } else {
        Row.RowNumber = 0;
        Row.Status = 0;
        Row.RowID = 0;
        Row.RowVersion = 0;
        Row.HeaderExtra = 0;
        Row.RowValues->SetAllNull();
        Row.RowValues->SetRowVersion(0);
    }
    ComputeDerivedColumns(Row);
}

void TBVXLocalCursor::NextRow() {
    RunOperation(fcNextRow, [&] {
        if (StepChangeCheck()) Resync();
        WithRetries([&](bool& Retry) { RowsetNavigator->Next(Retry); });
    });
}

void TBVXLocalCursor::PriorRow() {
    RunOperation(fcPriorRow, [&] {
        if (StepChangeCheck()) Resync();
        WithRetries([&](bool& Retry) { RowsetNavigator->Prior(Retry); });
    });
}

void TBVXLocalCursor::ReadBlob(int32_t RowID, int32_t Block, bool Compressed,
                               TBVXMemoryStream& Stream) {
    RunOperation(fcReadBLOB, [&] {
        // A negative block names a value with no stored chain: the derived
        // column at position -(Block + 1) of the row numbered RowID.
        if (Block < 0) {
            ReadDerivedBlob(RowID, -(Block + 1), Stream);
            return;
        }
        // A chain belongs to the version of the row that wrote it: the
        // current row's when the value is of that row.
        const TBVXRowsetRow& current = *RowsetNavigator->CurrentRow;
        const bool isCurrent = current.BlockNumber != 0 && current.GetRowID() == RowID;
        int32_t version = isCurrent ? current.RowVersion() : RowID;
        if (!isCurrent && DerivingRow && DerivingRow->RowID == RowID)
            version = DerivingRow->RowVersion;
        Manager->CheckForChanges(false);
        Manager->ReadBlob(version, Block, Stream, Compressed);
    });
}

void TBVXLocalCursor::ReadDerivedBlob(int32_t RowNumber, int32_t Position,
                                      TBVXMemoryStream& Stream) {
    Stream.SetSize(0);
    Stream.SetPosition(0);
    if (!QueryManager || !QueryManager->Sensitive) return;
    const bool derived =
        std::any_of(QueryManager->DerivedColumns.begin(), QueryManager->DerivedColumns.end(),
                    [&](const auto& Column) { return Column.ColumnIndex == Position; });
    // Only a row the cursor selects: its filters hold for this read too.
    if (!derived || !IsRowNumberSelected(RowNumber)) return;
    Manager->CheckForChanges(false);
    std::unique_ptr<TBVXCursorRow> row = CreateRow();
    if (Position >= row->RowValues->Count()) return;
    bool found = false;
    WithRetries([&](bool& Retry) { found = ReadRowAt(RowNumber, *row, Retry); });
    if (!found) return;
    TBVXCursorRow* former = DerivingRow;
    DerivingRow = row.get();
    try {
        ComputeDerivedColumns(*row);
    } catch (...) {
        DerivingRow = former;
        throw;
    }
    DerivingRow = former;
    TBVXRowValue& value = *row->RowValues->RowValue(Position);
    if (value.IsNull()) return;
    TBVXMemoryStream* data = value.GetBlobStream();
    if (!data || data->Size() == 0) return;
    Stream.SetSize(data->Size());
    std::memcpy(Stream.Memory, data->Memory, static_cast<size_t>(data->Size()));
}

bool TBVXLocalCursor::ReadRowAt(int32_t RowNumber, TBVXCursorRow& Row, bool& Retry) {
    TBVXRowsetManager& file = *RowsetNavigator->RowsFile;
    if (RowNumber < 1 || RowNumber > file.GetBlockCount()) return false;
    bool retry = false;
    TBVXRowsetRow* block = file.GetRow(RowNumber, false, retry, 1, BVX_READ_NONE);
    if (!block) {
        Retry = true;
        return false;
    }
    // The navigator's scratch buffer reads the pinned block in place.
    TBVXRowsetRowValues& values = *RowsetNavigator->ScratchValues;
    bool found = false;
    try {
        values.SetRow(block);
        found = block->Status() != BVX_ROW_STATUS_FREE;
        if (found) TakeStoredRow(Row, RowNumber, *block, values);
    } catch (...) {
        values.SetRow(nullptr);
        file.ReleaseBlock(block);
        throw;
    }
    values.SetRow(nullptr);
    file.ReleaseBlock(block);
    return found;
}

void TBVXLocalCursor::WriteBlob(void* Arg, int32_t& Block, int32_t& Length, int32_t Compression,
                                TBVXMemoryStream& Stream) {
    RunOperation(fcWriteBLOB, [&] {
        // Arg is the cursor row whose value is stored (its version owns the chain).
        const auto* row = static_cast<const TBVXCursorRow*>(Arg);
        Manager->WriteBlob(row ? row->RowVersion : 0, Block, Stream, Compression, Length);
    });
}

void TBVXLocalCursor::ComputeColumn(TBVXExprToken* Tree, TBVXRowValues& RowValues) {
    if (!Manager->Evaluator || !Manager->Context)
        throw platform::Exception("The cursor's table has no evaluator");
    TBVXContextSwap swap(*Manager->Evaluator, Manager->Context.get());
    TBVXRowValues* former = Manager->Context->CurrentRow;
    Manager->Context->CurrentRow = &RowValues;
    try {
        Manager->Evaluator->Evaluate(Tree);
    } catch (...) {
        Manager->Context->CurrentRow = former;
        throw;
    }
    Manager->Context->CurrentRow = former;
}

TBVXExprToken* TBVXLocalCursor::ComputedColumnTree(TBVXColumn* Column) {
    TBVXColumns* source = Manager ? Manager->GetColumns() : nullptr;
    if (!source || Column->Position < 0 || Column->Position >= source->Count) return nullptr;
    TBVXColumn* original = source->GetItem(Column->Position);
    if (original->ID != Column->ID || !original->ComputeExpr) return nullptr;
    return original->ComputeExpr->Tree;
}

bool TBVXLocalCursor::First() {
    RunOperation(fcFirstRow, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) { RowsetNavigator->First(Retry); });
    });
    return SkipFilteredRows(BVX_SKIP_FORWARD);
}

bool TBVXLocalCursor::Last() {
    RunOperation(fcLastRow, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) { RowsetNavigator->Last(Retry); });
    });
    return SkipFilteredRows(BVX_SKIP_BACKWARD);
}

bool TBVXLocalCursor::Refresh() {
    const bool refreshed = RunOperation(fcRefreshCursor, [&] {
        const bool changed = Manager->CheckForChanges(false) || NeedsRefresh();
        if (changed) {
            ChangeCheck(true);
            Resync();
        }
        return changed;
    });
    SkipFilteredRows(BVX_SKIP_HERE);
    return refreshed;
}

bool TBVXLocalCursor::NeedsRefresh() {
    if (Manager->GetChangeCount() != ChangeCount) return true;
    if (!QueryManager || !QueryManager->Sensitive) return false;
    if (QueryManager->RegenerateAlways) {
        // The query is evaluated afresh at every execution (its conditions
        // read parameters or outer rows): re-run its filters.
        bool executed = false;
        std::unique_ptr<TBVXLocalCursor> none;
        QueryManager->ExecuteQuery(false, Name, false, executed, none, ReadOnly, false);
        if (executed) return true;
    }
    return !QueryManager->DerivedColumns.empty();
}

void TBVXLocalCursor::ComputeDerivedColumns(TBVXCursorRow& Row) {
    DeriveColumns(Row, true);
}

void TBVXLocalCursor::ComputeDerivedColumnsForFilter(TBVXCursorRow& Row) {
    DeriveColumns(Row, false);
}

void TBVXLocalCursor::DeriveColumns(TBVXCursorRow& Row, bool RaiseErrors) {
    if (!QueryManager || !QueryManager->Sensitive) return;
    // Expressions over the query's table (and those of sensitive views over
    // it) see this row as that table's current row.
    QueryManager->ShowRowInSources(Row);
    for (TBVXVirtualTableManager* manager : ViewManagers) {
        auto* view = dynamic_cast<TBVXViewManager*>(manager);
        if (view && view->ViewQuery && view->ViewQuery->Sensitive)
            view->ViewQuery->ShowRowInSources(Row);
    }
    if (QueryManager->DerivedColumns.empty() || Row.RowNumber == 0) return;
    TBVXRowValues& values = *Row.RowValues;
    for (const auto& derived : QueryManager->DerivedColumns) {
        if (derived.ColumnIndex >= values.Count()) continue;
        TBVXValue* target = values.RowValue(derived.ColumnIndex);
        try {
            ComputeColumn(derived.Expression, values);
            if (derived.Expression->Value)
                target->Assign(*derived.Expression->Value);
            else
                target->SetNull(true);
            // A computed large object has no stored chain: the image holds
            // its length and block 0, and a client reads it by its column
            // (see ReadBlob).
            TBVXRowValue& value = *values.RowValue(derived.ColumnIndex);
            value.SetBlobBlock(0);
            value.SetBlobLength(value.IsNull() ? 0 : value.GetDataSize());
        } catch (...) {
            target->SetNull(true);
            if (RaiseErrors) throw;
        }
    }
}

// ---- row locks --------------------------------------------------------------

void TBVXLocalCursor::LockRow(TBVXCursorRow& Row, int32_t /*P2*/, int32_t /*P3*/) {
    RunOperation(fcLockRow, [&] {
        if (RowLocks->IsLocked(Row.RowNumber)) return;
        Manager->LockRow(this, Row.RowNumber, true, true, false, Row.RowVersion, Row.RowID);
        RowLocks->AddLock(this, Row.RowNumber, false);
        // The lock of an edit under way is now a recorded one.
        if (UnrecordedLockRow == Row.RowNumber) UnrecordedLockRow = 0;
    });
}

void TBVXLocalCursor::UnlockRow(TBVXCursorRow& Row) {
    RunOperation(fcUnlockRow, [&] {
        if (!RowLocks->IsLocked(Row.RowNumber)) return;
        Manager->UnlockRow(Row.RowNumber);
        RowLocks->DeleteLock(Row.RowNumber);
    });
}

void TBVXLocalCursor::UnlockAllRows() {
    RunOperation(fcUnlockAllRows, [&] {
        int32_t number = 0;
        while (RowLocks->FindNextLockedRow(number)) {
            // The record goes also when the unlock fails; the failure ends it.
            try {
                Manager->UnlockRow(number);
            } catch (...) {
                RowLocks->DeleteLock(number);
                throw;
            }
            RowLocks->DeleteLock(number);
        }
    });
}

void TBVXLocalCursor::ReleaseUnrecordedLock() {
    const int32_t number = UnrecordedLockRow;
    if (number == 0) return;
    UnrecordedLockRow = 0;
    CheckedLockRow = 0;
    if (!RowLocks->IsLocked(number)) Manager->UnlockRow(number);
}

// ---- rows -------------------------------------------------------------------

std::unique_ptr<TBVXCursorRow> TBVXLocalCursor::CreateRow() {
    return std::make_unique<TBVXLocalCursorRow>(this);
}

void TBVXLocalCursor::InitializeRow(TBVXCursorRow& Row) {
    RunOperation(fcInitializeRow, [&] {
        TBVXCursor::InitializeRow(Row);
        Manager->ApplyDefaults(*Row.RowValues);
    });
}

void TBVXLocalCursor::GetCurrentRow(TBVXCursorRow& Row, bool Lock) {
    if (!Lock) {
        RunOperation(fcGetCurrentRow, [&] { ReadCurrentRow(Row); });
        SkipFilteredRows(BVX_SKIP_HERE);
        return;
    }
    CheckedLockRow = 0;
    RunOperation(fcGetCurrentRow, [&] {
        const int32_t before = Row.RowNumber;
        if (GetSession().GetEngineSession().RecordLockProtocol == lpOptimistic) {
            Manager->CheckRowState(Row.RowNumber, Row.RowID, Row.RowVersion);
        } else if (!RowLocks->IsLocked(before) && UnrecordedLockRow != before) {
            // One edit at a time holds an unrecorded lock: one left behind by
            // an edit that neither posted nor cancelled goes first.
            ReleaseUnrecordedLock();
            if (Manager->LockRow(this, before, true, true, false, Row.RowVersion, Row.RowID)) {
                UnrecordedLockRow = before;
                CheckedLockRow = before;
            }
        }
        if (ChangeCheck(false)) Resync();
        ReadCurrentRow(Row);
        if (Row.RowNumber != before && UnrecordedLockRow == before) UnrecordedLockRow = 0;
        Manager->CheckRowPosition(before, Row.RowNumber);
        UpdateBOFEOF();
    });
}

void TBVXLocalCursor::NoteOwnWrite() {
    // The filters learn the cursor's own writes row by row, so these need no
    // re-run; in fixed row-set mode they learn nothing, and the change stays
    // pending for the first change check after the mode ends.
    if (!RowSetFixed) ChangeCount = Manager->GetChangeCount();
}

void TBVXLocalCursor::TakeWrittenRow(TBVXCursorRow& Row, uint8_t Status) {
    TBVXRowsetRow& current = *RowsetNavigator->CurrentRow;
    current.SetBlockNumber(Row.RowNumber);
    current.FStatus = Status;
    current.FRowVersion = Row.RowVersion;
    RowsetNavigator->CurrentValues->Assign(*Row.RowValues);
    Row.Status = Status;
}

bool TBVXLocalCursor::InsertRow(TBVXCursorRow& Row) {
    const bool written = RunOperation(fcInsertRow, [&] {
        CheckReadOnly();
        if (Constrained && !IsRowInFilters(*Row.RowValues)) RaiseConstraintError();
        int32_t number = 0;
        int32_t version = 0;
        if (!Manager->InsertRow(*Row.RowValues, number, false, 0, version)) return false;
        NoteOwnWrite();
        Row.RowNumber = number;
        Row.RowID = Row.RowValues->Count() > 0 ? Row.RowValues->Values[0]->GetAsInteger() : 0;
        Row.RowVersion = version;
        Row.RowValues->SetRowVersion(version);
        TakeWrittenRow(Row, BVX_ROW_STATUS_USED);
        NotifyRowChange(number, BVX_ROW_STATUS_USED, *Row.RowValues);
        if (!InsertsUnread) Resync();
        return true;
    });
    SkipFilteredRows(BVX_SKIP_HERE);
    return written;
}

bool TBVXLocalCursor::UpdateLockedRow(TBVXCursorRow& Row) {
    // The lock must still be the one taken with the test, on this row.
    LockProvesState = CheckedLockRow != 0 && CheckedLockRow == Row.RowNumber &&
                      UnrecordedLockRow == Row.RowNumber;
    return UpdateRow(Row);
}

bool TBVXLocalCursor::UpdateRow(TBVXCursorRow& Row) {
    const bool proven = std::exchange(LockProvesState, false);
    const bool written = RunOperation(fcUpdateRow, [&] {
        CheckReadOnly();
        if (Constrained && !IsRowInFilters(*Row.RowValues)) RaiseConstraintError();
        Manager->RowStateProven = proven;
        const bool done =
            Manager->UpdateRow(this, *Row.RowValues, Row.RowVersion, Row.RowID, Row.RowNumber);
        if (GetSession().GetEngineSession().RecordLockProtocol == lpPessimistic &&
            UnrecordedLockRow == Row.RowNumber)
            ReleaseUnrecordedLock();
        if (!done) return false;
        NoteOwnWrite();
        if (Row.RowValues->RowVersion != 0) Row.RowVersion = Row.RowValues->RowVersion;
        TakeWrittenRow(Row, Row.Status);
        NotifyRowChange(Row.RowNumber, Row.Status, *Row.RowValues);
        ResyncWritten();
        return true;
    });
    SkipFilteredRows(BVX_SKIP_HERE);
    return written;
}

bool TBVXLocalCursor::DeleteRow(TBVXCursorRow& Row) {
    const bool deleted = RunOperation(fcDeleteRow, [&] {
        CheckReadOnly();
        const bool done =
            Manager->DeleteRow(this, *Row.RowValues, Row.RowVersion, Row.RowID, Row.RowNumber);
        if (RowLocks->IsLocked(Row.RowNumber)) {
            RowLocks->DeleteLock(Row.RowNumber);
            Manager->UnlockRow(Row.RowNumber);
        }
        // The lock an edit took on the row goes with it.
        if (UnrecordedLockRow == Row.RowNumber) ReleaseUnrecordedLock();
        if (!done) return false;
        NoteOwnWrite();
        TakeWrittenRow(Row, BVX_ROW_STATUS_FREE);
        NotifyRowChange(Row.RowNumber, BVX_ROW_STATUS_FREE, *Row.RowValues);
        Resync();
        return true;
    });
    SkipFilteredRows(BVX_SKIP_HERE);
    return deleted;
}

void TBVXLocalCursor::CancelRow(TBVXCursorRow& Row) {
    RunOperation(fcCancelRow, [&] {
        if (GetSession().GetEngineSession().RecordLockProtocol == lpPessimistic &&
            UnrecordedLockRow == Row.RowNumber)
            ReleaseUnrecordedLock();
        Row.RowValues->ClearModified();
    });
}

void TBVXLocalCursor::Flush() {
    RunOperation(fcFlushCursor, [&] { Manager->FlushHeaders(); });
}

bool TBVXLocalCursor::SetToBookmark(TBVXKeyValues& /*Bookmark*/) {
    SkipFilteredRows(BVX_SKIP_HERE);
    return false;
}

bool TBVXLocalCursor::SetToSequenceNumber(int32_t N) {
    RunOperation(fcSetToSequenceNumber, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) { RowsetNavigator->SetToPosition(N, Retry); });
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::SetToRowValues(TBVXRowValues& RowValues) {
    RunOperation(0, [&] {
        ChangeCheck(false);
        WithRetries([&](bool& Retry) {
            RowsetNavigator->FindRow(RowValues, 0, Retry, false);
            if (!Retry) PositionToRowNumber(RowsetNavigator->GetRowNumber(), Retry);
        });
    });
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::FindKey(TBVXKeyValues& /*KeyValues*/, bool /*Partial*/, bool /*IgnoreCase*/) {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::SetRange(TBVXKeyValues& /*StartValues*/, TBVXKeyValues& /*EndValues*/) {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::CancelRange() {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::SetSequenceRange(int32_t /*FirstNumber*/, int32_t /*LastNumber*/) {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::CancelSequenceRange() {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::ApplyRowFilter() {
    return SkipFilteredRows(BVX_SKIP_HERE);
}

bool TBVXLocalCursor::Empty(bool /*Flag*/) {
    const bool emptied = RunOperation(fcEmptyCursor, [&] {
        CheckReadOnly();
        // Emptying deletes every row: it needs the right that EMPTY TABLE and
        // the row deletes need.
        Manager->CheckPrivilege(piDelete, "DELETE");
        const bool done = Manager->Empty(false);
        // The rows are gone: the filters and the position follow at once.
        ChangeCheck(false);
        Resync();
        return done;
    });
    SkipFilteredRows(BVX_SKIP_HERE);
    return emptied;
}

// ---- own slots ----------------------------------------------------------------

int32_t TBVXLocalCursor::GetReadAheadCount(int32_t Position, int32_t Direction, int32_t Maximum) {
    return RowsetNavigator->GetReadAheadCount(Position, Direction, Maximum);
}

void TBVXLocalCursor::RaiseViewNestingError(const std::string& ViewName) {
    RaiseError(TBVXErrorMessage::ViewError,
               {ViewName, FormatText("Views cannot be nested more than %s levels deep",
                                     {IntToText(BVX_MAX_VIEW_NESTING)})});
}

void TBVXLocalCursor::RaiseConstraintError() {
    RaiseError(TBVXErrorMessage::CursorConstraint, {});
}

bool TBVXLocalCursor::IsRowInRange(TBVXRangeFilter* /*Range*/, TBVXRowValues& /*RowValues*/,
                                   int32_t /*IndexNumber*/) {
    return false;
}

// ---- for the managers of statements and views -----------------------------------

void TBVXLocalCursor::AddViewManager(TBVXVirtualTableManager* ViewManager) {
    if (!ViewManager) return;
    if (ViewManagerCount >= BVX_MAX_VIEW_NESTING)
        RaiseViewNestingError(ViewManager->SchemaObject ? ViewManager->SchemaObject->Name : "");
    ViewManagers.push_back(ViewManager);
    ++ViewManagerCount;
}

void TBVXLocalCursor::LinkQueryManager(TBVXQueryManager* AQueryManager) {
    QueryManager = AQueryManager;
    if (QueryManager) QueryManager->LinkedCursor = this;
}

void TBVXLocalCursor::BeginWrites() {
    CheckReadOnly();
    RunOperation(0, [&] {
        Manager->StartTableTransaction();
        ChangeCheck(false);
    });
}

void TBVXLocalCursor::FlushWrites() {
    Manager->FlushTableTransaction();
}

void TBVXLocalCursor::CommitWrites() {
    Manager->CommitTableTransaction();
}

void TBVXLocalCursor::RollbackWrites() {
    RunOperation(0, [&] {
        Manager->RollbackTableTransaction();
        ChangeCheck(false);
    });
}

void TBVXLocalCursor::SetRowSetFixed(bool Fixed) {
    if (!Fixed) {
        // The mode ends also when finding the last written row again fails.
        struct TEnd {
            bool& Fixed;
            ~TEnd() { Fixed = false; }
        } end{RowSetFixed};
        if (std::exchange(ResyncOwed, false)) RunOperation(0, [&] { Resync(); });
        return;
    }
    RowSetFixed = true;
    if (FiltersActive) return;
    // Every row present now: positions of deleted rows are never shown (the
    // walk passes over free blocks), so the count is that of rows in use.
    FilterBitmap->Size = Manager->GetRowBlockCount();
    FilterBitmap->SetAll();
    FilteredRowCount = Manager->GetRowCount();
}

void TBVXLocalCursor::SelectColumns(const std::vector<std::string>& Names) {
    SelectedColumns->Clear();
    if (Names.empty()) {
        // The cursor's columns are its visible ones.
        for (int32_t i = 0; i < CursorColumns->Count; ++i)
            SelectedColumns->Add(CursorColumns->GetItem(i));
        return;
    }
    for (const std::string& name : Names)
        SelectedColumns->Add(CursorColumns->FindByName(name, true));
}

void TBVXLocalCursor::SyncToBookmark(TBVXKeyValues& /*Bookmark*/, bool /*Bof*/, bool /*Eof*/) {
    Positioned = true;
}

TBVXCursorRow* TBVXLocalCursor::AllocateRequestRow() {
    if (!RequestRow) RequestRow = CreateRow();
    return RequestRow.get();
}

}  // namespace dbengine
