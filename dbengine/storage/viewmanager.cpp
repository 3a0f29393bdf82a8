// View managers: the view query's life with the manager's, the base table
// found through nested views, and the table operations handed to it; routine
// managers: the SQL body prepared or the module instance opened as the
// System user.
#include "dbengine/storage/viewmanager.h"

#include <exception>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The evaluator a manager's expressions need; a plain exception (a wiring
// fault of the session) without one.
TBVXLocalExprEvaluator& EvaluatorOf(TBVXSchemaObjectManager& Manager) {
    // Tested before any TBVXContextSwap is built, because the swap takes the evaluator by
    // reference and cannot be made from a null pointer.
    if (!Manager.Evaluator) throw platform::Exception("The manager has no evaluator");
    return *Manager.Evaluator;
}

}  // namespace

// ---- TBVXViewManager ----

TBVXViewManager::TBVXViewManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXView* AView)
    : TBVXVirtualTableManager(ADatabaseManager, AView), View(AView) {}

// Defined here and not in the header, which only forward-declares TBVXViewQueryManager: unique_ptr
// needs the complete type to delete ViewQuery.
TBVXViewManager::~TBVXViewManager() = default;

// The order matters: the view is compiled first because ViewQuery is built over
// View->Definition->Tree. No query runs here; ResultManager and BaseTableManager are settled only
// in Activate.
void TBVXViewManager::DoOpen() {
    View->Compile();
    TriggerStates = std::make_unique<TBVXObjectStack>();
    TBVXLocalExprEvaluator& Eval = EvaluatorOf(*this);
    TBVXContextSwap Swap(Eval, Context.get());
    ViewQuery = std::make_unique<TBVXViewQueryManager>(&Eval, View->Definition->Tree, this);
    ViewQuery->RequestSensitive = View->Updateable;
}

// Prepares and runs the query once without a cursor, then looks up the base table, then prepares
// the view's own triggers. The inner block ends the context swap before PrepareTriggers, which
// makes its own.
void TBVXViewManager::Activate() {
    {
        TBVXContextSwap Swap(EvaluatorOf(*this), Context.get());
        ViewQuery->Prepare();
        // The first execution (without a cursor) settles the result: the
        // source's manager for a live view, the result table for another.
        bool Executed = false;
        std::unique_ptr<TBVXLocalCursor> NoCursor;
        ViewQuery->ExecuteQuery(false, View->Name, false, Executed, NoCursor, true, false);
    }
    // Has to follow ExecuteQuery, since the search starts at the query's ResultManager.
    FindBaseTableManager();
    PrepareTriggers();
}

// Undoes Activate with the triggers first and the query result last. Each step runs even when an
// earlier one failed; the first failure is kept and rethrown at the end, so one bad step does not
// leave the others undone.
void TBVXViewManager::Deactivate() {
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { UnprepareTriggers(); });
    // Evaluator is tested directly and not through EvaluatorOf, whose exception would leave the
    // method before the remaining steps. The definition tree of an internal view is not released
    // here.
    if (Evaluator && View->Definition->Tree && !View->Internal) {
        TBVXContextSwap Swap(*Evaluator, Context.get());
        KeepFirstFailure(Failure, [this] { Evaluator->ReleaseTree(View->Definition->Tree); });
    }
    // Cleared before the result is released, so the borrowed pointer does not outlive the result
    // it was found through.
    BaseTableManager = nullptr;
    if (ViewQuery) KeepFirstFailure(Failure, [this] { ViewQuery->ReleaseResult(); });
    if (Failure) std::rethrow_exception(Failure);
}

// The query goes before the compiled definition because it was constructed over that definition's
// tree. As in Deactivate, a failure does not stop the later steps and is rethrown last.
void TBVXViewManager::DoClose() {
    std::exception_ptr Failure;
    BaseTableManager = nullptr;
    KeepFirstFailure(Failure, [this] { ViewQuery.reset(); });
    KeepFirstFailure(Failure, [this] { View->Uncompile(); });
    // TriggerState holds the current state and TriggerStates the suspended ones beneath it, so
    // both have to be dropped.
    TriggerState.reset();
    TriggerStates.reset();
    if (Failure) std::rethrow_exception(Failure);
}

// Example: view A selects from view B, which selects from table T. A's ResultManager is B's
// manager, so the loop steps on to B's ResultManager, which is T's manager; that is no view
// manager and ends the loop. A nested view without a view query yields nullptr, which ends it too.
void TBVXViewManager::FindBaseTableManager() {
    TBVXVirtualTableManager* Source = ViewQuery ? ViewQuery->ResultManager : nullptr;
    while (auto* Inner = dynamic_cast<TBVXViewManager*>(Source))
        Source = Inner->ViewQuery ? Inner->ViewQuery->ResultManager : nullptr;
    BaseTableManager = Source;
}

TBVXVirtualTableManager& TBVXViewManager::Base() {
    // The pointer may be empty because activation has not run or has been undone, so the search is
    // tried once more before the error is raised.
    if (!BaseTableManager) FindBaseTableManager();
    if (!BaseTableManager)
        RaiseError(TBVXErrorMessage::ObjectNotOpen,
                   {View->GetTypeName(), View->Name, "base table of the view"});
    return *BaseTableManager;
}

std::unique_ptr<TBVXLocalCursor> TBVXViewManager::OpenCursor(const std::string& Name, bool ReadOnly,
                                                             bool Indexed, bool /*CursorFlag*/) {
    // The caller's one open of this manager goes to the cursor (as its
    // manager, or in its list of views); an open the view query takes for
    // the cursor beyond that is given back, and on failure so is the
    // caller's.
    const int32_t Held = RefCount;
    // Closes this manager until its open count is down to Count. With Held at 3 and one extra open
    // taken by the query, RefCount is 4: success closes once, back to 3, while failure closes
    // twice, down to 2. The Opened test ends the loop if the manager closes altogether.
    auto GiveBackTo = [this](int32_t Count) {
        while (Opened && RefCount > Count) Close(false, true);
    };
    std::unique_ptr<TBVXLocalCursor> Cursor;
    try {
        TBVXContextSwap Swap(EvaluatorOf(*this), Context.get());
        bool Executed = false;
        // A read-only view forces a read-only cursor even when the caller asked for a writable
        // one.
        ViewQuery->ExecuteQuery(true, Name, false, Executed, Cursor, ReadOnly || View->ReadOnly,
                                Indexed);
        // Running the query again may settle another result manager, so the base table is looked
        // up anew and not kept from activation.
        FindBaseTableManager();
    } catch (...) {
        // The cursor is freed before the opens are counted, since freeing it can itself close this
        // manager. GiveBackTo then compares with the count that is really left and does not close
        // twice.
        Cursor.reset();
        GiveBackTo(Held - 1);
        throw;
    }
    // A run that yields no cursor is treated like a failure as far as the opens go: nobody is left
    // to give the caller's open back, so it is returned here.
    if (!Cursor) {
        GiveBackTo(Held - 1);
        return nullptr;
    }
    GiveBackTo(Held);
    return Cursor;
}

// ---- forwarded to the base table's manager ----

TBVXRowsetManager* TBVXViewManager::GetRowsetManager() {
    // Like the other forwarders it goes through Base() and not through BaseTableManager directly,
    // so a view without a base table raises an error where a null pointer would be used.
    return Base().GetRowsetManager();
}

TBVXIndexManager* TBVXViewManager::GetIndexManager() {
    return Base().GetIndexManager();
}

TBVXBlobManager* TBVXViewManager::GetBlobManager() {
    return Base().GetBlobManager();
}

TBVXPublishedUpdatesManager* TBVXViewManager::GetPublishedUpdatesManager() {
    return Base().GetPublishedUpdatesManager();
}

int32_t TBVXViewManager::GetRowCount() {
    return Base().GetRowCount();
}

int32_t TBVXViewManager::GetRowBlockCount() {
    return Base().GetRowBlockCount();
}

int32_t TBVXViewManager::GetRowBlockSize() {
    return Base().GetRowBlockSize();
}

int32_t TBVXViewManager::GetChangeCount() {
    return Base().GetChangeCount();
}

int32_t TBVXViewManager::GetRowBufferCount() {
    return Base().GetRowBufferCount();
}

bool TBVXViewManager::IsEncrypted() {
    return Base().IsEncrypted();
}

TBVXColumns* TBVXViewManager::GetColumns() {
    return Base().GetColumns();
}

TBVXIndexes* TBVXViewManager::GetIndexes() {
    return Base().GetIndexes();
}

// Reached from InsertRow of the base class after the view's BEFORE triggers. RowNumber and
// RowVersion are references, so what the base table's manager sets in them gets back to the view's
// caller.
void TBVXViewManager::InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                                      int32_t ReadAheadHint, int32_t& RowVersion) {
    Base().InsertRowValues(Values, RowNumber, KeepRowID, ReadAheadHint, RowVersion);
}

void TBVXViewManager::UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber,
                                      int32_t RowVersion) {
    Base().UpdateRowValues(Values, RowNumber, RowVersion);
}

void TBVXViewManager::DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber,
                                      int32_t RowVersion) {
    Base().DeleteRowValues(Values, RowNumber, RowVersion);
}

bool TBVXViewManager::CheckForChanges(bool Force) {
    // The caller gives the read lock of the check back through this manager,
    // which cannot reach the base table's: a read lock the check takes on the
    // base table is given back here, or it would stay and make every later
    // write to the table wait and fail.
    TBVXVirtualTableManager& Table = Base();
    // Asked before the check, because afterwards a lock the session already had could not be told
    // from one the check took. Only the latter may be given back.
    const bool Held = Table.SchemaObject->HoldsLock(LOCK_READ);
    bool Changed = false;
    try {
        Changed = Table.CheckForChanges(Force);
    } catch (...) {
        // A failing check can leave its read lock behind as well, so the same test is made on this
        // path before the error passes on.
        if (!Held) Table.UnlockObject(LOCK_READ);
        throw;
    }
    if (!Held) Table.UnlockObject(LOCK_READ);
    return Changed;
}

void TBVXViewManager::StartTableTransaction() {
    Base().StartTableTransaction();
}

void TBVXViewManager::FlushTableTransaction() {
    Base().FlushTableTransaction();
}

void TBVXViewManager::CommitTableTransaction() {
    Base().CommitTableTransaction();
}

void TBVXViewManager::RollbackTableTransaction() {
    Base().RollbackTableTransaction();
}

void TBVXViewManager::FlushHeaders() {
    Base().FlushHeaders();
}

void TBVXViewManager::CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) {
    Base().CheckRowState(RowNumber, RowID, RowVersion);
}

// Row locks live in the base table's manager, so two views over one table compete for the same
// locks. The result tells the row operations of the base class whether they have to call UnlockRow
// afterwards.
bool TBVXViewManager::LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep,
                              bool CompareVersion, bool SkipVersion, int32_t RowVersion,
                              int32_t RowID) {
    return Base().LockRow(Owner, RowNumber, Keep, CompareVersion, SkipVersion, RowVersion, RowID);
}

void TBVXViewManager::CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) {
    Base().CheckRowPosition(RowNumber, NewRowNumber);
}

void TBVXViewManager::UnlockRow(int32_t RowNumber) {
    Base().UnlockRow(RowNumber);
}

void TBVXViewManager::UnlockAllRows() {
    Base().UnlockAllRows();
}

std::unique_ptr<TBVXRowsetRow> TBVXViewManager::CreateRow() {
    return Base().CreateRow();
}

// A row obtained here has to go back through ReleaseRow; both reach the same base table manager as
// long as BaseTableManager does not change in between.
TBVXRowsetRow* TBVXViewManager::GetRow(int32_t RowNumber, bool ForWrite) {
    return Base().GetRow(RowNumber, ForWrite);
}

void TBVXViewManager::ReleaseRow(TBVXRowsetRow* Row) {
    Base().ReleaseRow(Row);
}

bool TBVXViewManager::AddIndex(int32_t IndexPosition, bool EmptyTable) {
    return Base().AddIndex(IndexPosition, EmptyTable);
}

void TBVXViewManager::DropIndex(int32_t IndexPosition) {
    Base().DropIndex(IndexPosition);
}

bool TBVXViewManager::RebuildIndex(int32_t IndexPosition) {
    return Base().RebuildIndex(IndexPosition);
}

void TBVXViewManager::CancelIndexChange() {
    Base().CancelIndexChange();
}

bool TBVXViewManager::RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) {
    return Base().RemoveIndex(IndexPosition, KeepOldCopy);
}

// Both results have to be true: a refusal by the base class behaviour returns before the base
// table is touched.
bool TBVXViewManager::Empty(bool SkipCheck) {
    if (!TBVXVirtualTableManager::Empty(SkipCheck)) return false;
    return Base().Empty(SkipCheck);
}

void TBVXViewManager::ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                               bool Compressed) {
    Base().ReadBlob(RowVersion, FirstBlock, Stream, Compressed);
}

// FirstBlock and StoredSize are references, so the values set by the base table's manager reach
// the caller.
void TBVXViewManager::WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                                int32_t CompressionLevel, int32_t& StoredSize) {
    Base().WriteBlob(RowVersion, FirstBlock, Stream, CompressionLevel, StoredSize);
}

void TBVXViewManager::ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                                          bool Compressed) {
    Base().ReadPublishedUpdate(EntryNumber, Stream, Compressed);
}

void TBVXViewManager::WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) {
    Base().WritePublishedUpdate(Stream, CompressionLevel);
}

// ---- TBVXRoutineManager ----

TBVXRoutineManager::TBVXRoutineManager(TBVXLocalDatabaseManager* ADatabaseManager,
                                       TBVXRoutine* ARoutine)
    : TBVXSchemaObjectManager(ADatabaseManager, ARoutine), Routine(ARoutine) {}

TBVXRoutineManager::~TBVXRoutineManager() = default;

// The user is pushed before the try and popped on both ways out, so the pushes and pops stay
// paired whether compiling, loading or preparing fails.
void TBVXRoutineManager::DoOpen() {
    TBVXLocalSession& Session = *DatabaseManager->SessionManager;
    TBVXConfig* Config = Session.GetConfig();
    Session.PushCurrentUser();
    try {
        // Without a configuration the current user is set to nullptr for the duration of the open.
        Session.SetCurrentUser(Config ? Config->SystemUser : nullptr);
        Routine->Compile();
        if (Routine->Implementation == riExternal) {
            // An instance already open is kept; a failed open gives the
            // module's use back before the error passes on.
            Routine->LoadExternal();
        } else {
            // Only an SQL body needs the evaluator, so an external routine opens without one. The
            // tree exists only after Compile, which is why preparing comes second.
            TBVXContextSwap Swap(EvaluatorOf(*this), Context.get());
            Evaluator->PrepareRoutineTree(Routine->Routine->Tree);
        }
    } catch (...) {
        Session.PopCurrentUser();
        throw;
    }
    Session.PopCurrentUser();
}

// The two kinds part at once: an external routine unloads its module instance and returns, while
// an SQL routine releases its prepared tree.
void TBVXRoutineManager::DoClose() {
    if (Routine->Implementation == riExternal) {
        Routine->UnloadExternal();
        return;
    }
    std::exception_ptr Failure;
    // The tree is released before Uncompile, which gives up the definition it belongs to. A
    // missing evaluator or tree skips the release, but Uncompile still runs.
    if (Evaluator && Routine->Routine->Tree) {
        TBVXContextSwap Swap(*Evaluator, Context.get());
        KeepFirstFailure(Failure, [this] { Evaluator->ReleaseTree(Routine->Routine->Tree); });
    }
    KeepFirstFailure(Failure, [this] { Routine->Uncompile(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace dbengine
