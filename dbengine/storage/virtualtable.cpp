// The virtual table manager: read-only and privilege tests, row locks and
// row-state tests around the row writes, trigger states and the firing of
// BEFORE, AFTER and ERROR triggers.
#include "dbengine/storage/virtualtable.h"

#include <exception>
#include <utility>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/sql/vocabulary.h"
#include "dbengine/storage/rowset.h"

namespace dbengine {

namespace {

// Function code of the log entry of a failing trigger: "Execute Trigger".
constexpr int32_t kExecuteTrigger = 153;

// Privileges of the row operations.
constexpr int32_t kInsertPrivilege = 1;
constexpr int32_t kUpdatePrivilege = 2;
constexpr int32_t kDeletePrivilege = 3;

// The row variable a trigger body declares at Slot (old or new row), its
// value made now when the body has not run yet; nullptr when the body
// declares no such row.
TBVXRowVariableValue* RowVariable(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* Body,
                                  int32_t Slot) {
    // The body's item at kRoutineRows lists its row variables and Slot picks one of them. A body
    // that lacks the list or the slot ends in nullptr, which the callers take as nothing to bind.
    TBVXExprToken* token = ItemAt(ItemAt(Body, kRoutineRows), Slot);
    if (!token) return nullptr;
    // The value is made on demand because the row has to be bound before the body runs for the
    // first time.
    if (!token->Value) Evaluator.PrepareTokenValue(token);
    return dynamic_cast<TBVXRowVariableValue*>(token->Value.get());
}

// Binds a trigger body's row variables for one firing and puts back what
// they held, together with the context's fields of the firing (operation,
// loading-updates flag, error, abort and retry requests), however the firing
// ends: a body that changes rows of its own table fires triggers of this
// manager again, and the outer body goes on with its own rows and requests.
class TFiringScope {
  public:
    // The initialisers save the context's fields before anything is changed; the body then rebinds
    // just the variables the trigger declares. OldRow is null for an insert and NewRow for a
    // delete, and that null is bound as it is.
    TFiringScope(TBVXLocalExprEvaluator& Evaluator, TBVXEvaluatorContext& AContext,
                 TBVXExprToken* Body, TBVXRowValues* OldRow, TBVXRowValues* NewRow)
        : Context(AContext),
          OldVariable(RowVariable(Evaluator, Body, TriggerOldRow)),
          NewVariable(RowVariable(Evaluator, Body, TriggerNewRow)),
          SavedOperation(AContext.Operation),
          SavedLoadingUpdates(AContext.LoadingUpdates),
          SavedException(AContext.CurrentException),
          SavedAborted(AContext.Aborted),
          SavedRetry(AContext.Retry) {
        if (OldVariable) {
            SavedOldRow = OldVariable->Row;
            OldVariable->Row = OldRow;
        }
        if (NewVariable) {
            SavedNewRow = NewVariable->Row;
            NewVariable->Row = NewRow;
        }
    }
    // Puts the abort and retry requests back too, so a caller that wants the body's requests has
    // to read them while the scope is still alive, as FireTrigger does.
    ~TFiringScope() {
        if (OldVariable) OldVariable->Row = SavedOldRow;
        if (NewVariable) NewVariable->Row = SavedNewRow;
        Context.Operation = SavedOperation;
        Context.LoadingUpdates = SavedLoadingUpdates;
        Context.CurrentException = SavedException;
        Context.Aborted = SavedAborted;
        Context.Retry = SavedRetry;
    }
    // A copy would restore the same variables and context fields a second time, possibly over
    // newer values.
    TFiringScope(const TFiringScope&) = delete;
    TFiringScope& operator=(const TFiringScope&) = delete;

  private:
    TBVXEvaluatorContext& Context;
    TBVXRowVariableValue* OldVariable;
    TBVXRowVariableValue* NewVariable;
    // Borrowed, and used only when the matching variable exists; the rows themselves belong to
    // whoever runs the operation.
    TBVXRowValues* SavedOldRow = nullptr;
    TBVXRowValues* SavedNewRow = nullptr;
    uint8_t SavedOperation;
    bool SavedLoadingUpdates;
    const EBVXException* SavedException;
    bool SavedAborted;
    bool SavedRetry;
};

// Switches the session's current user to the configuration's System user for
// the scope and brings the former one back however it ends.
class TSystemUserScope {
  public:
    explicit TSystemUserScope(TBVXLocalSession& ASession) : Session(ASession) {
        TBVXConfig* config = Session.GetConfig();
        Session.PushCurrentUser();
        Session.SetCurrentUser(config ? config->SystemUser : nullptr);
    }
    ~TSystemUserScope() { Session.PopCurrentUser(); }
    TSystemUserScope(const TSystemUserScope&) = delete;
    TSystemUserScope& operator=(const TSystemUserScope&) = delete;

  private:
    TBVXLocalSession& Session;
};

bool AnyValueModified(TBVXRowValues& Values) {
    for (int32_t i = 0; i < Values.Count(); ++i)
        if (Values.RowValue(i)->Modified) return true;
    return false;
}

// Whether two values differ: one NULL and not the other, or unequal.
bool ValuesDiffer(TBVXValue& New, TBVXValue* Old) {
    // Without an old value the new one counts as different unless it is NULL. With both present,
    // NULL to NULL is no change, NULL to 5 is one, and 5 to 5 goes to Compare, whose 0 means
    // equal. Text is compared under the new value's collation.
    if (!Old) return !New.IsNull();
    if (New.IsNull() || Old->IsNull()) return New.IsNull() != Old->IsNull();
    return New.Compare(*Old, 0, false, New.Collation) != 0;
}

}  // namespace

// ---- TBVXTriggerState ----

TBVXTriggerState::TBVXTriggerState(TBVXVirtualTableManager* AManager) : Manager(AManager) {}

// OldRow is set on RowBuffer's row, so it is freed before the buffer it reads from.
TBVXTriggerState::~TBVXTriggerState() {
    OldRow.reset();
    RowBuffer.reset();
    ReadValues.reset();
}

// ---- TBVXVirtualTableManager ----

TBVXVirtualTableManager::TBVXVirtualTableManager(TBVXLocalDatabaseManager* ADatabaseManager,
                                                 TBVXVirtualTable* ATable)
    : TBVXSchemaObjectManager(ADatabaseManager, ATable), Table(ATable) {
    // The context is tied to the table once, here; the swaps in this class then hand that same
    // context to the evaluator.
    Context->CurrentTable = Table;
}

TBVXVirtualTableManager::~TBVXVirtualTableManager() {
    TriggerState.reset();
    TriggerStates.reset();
}

TBVXLocalSession& TBVXVirtualTableManager::GetSession() {
    return *DatabaseManager->SessionManager;
}

bool TBVXVirtualTableManager::HasTriggers() const {
    // A working copy of a table counts as having no triggers, so row operations on it neither fire
    // any nor build trigger states.
    return !Table->WorkingCopy && Table->Triggers && Table->Triggers->Count > 0;
}

// ---- triggers prepared with the manager ----

void TBVXVirtualTableManager::PrepareTriggers() {
    // Ends before the evaluator is asked for, so a manager without triggers can be activated
    // without one.
    if (!HasTriggers()) return;
    if (!Evaluator) throw platform::Exception("The table manager has no evaluator");
    TBVXContextSwap swap(*Evaluator, Context.get());
    for (int32_t i = 0; i < Table->Triggers->Count; ++i) {
        TBVXTrigger* trigger = Table->Triggers->GetItem(i);
        // Compile comes first because the body and WHEN trees prepared below are its result. The
        // WHEN tree is prepared only if the trigger has a condition text.
        trigger->Compile();
        Evaluator->PrepareRoutineTree(trigger->Body->Tree);
        if (!trigger->WhenExpr->Text.empty()) Evaluator->PrepareTree(trigger->WhenExpr->Tree);
    }
}

void TBVXVirtualTableManager::UnprepareTriggers() {
    if (!HasTriggers() || !Evaluator) return;
    TBVXContextSwap swap(*Evaluator, Context.get());
    for (int32_t i = 0; i < Table->Triggers->Count; ++i) {
        TBVXTrigger* trigger = Table->Triggers->GetItem(i);
        // Tests the trees and not the condition text, so a trigger that was never compiled, for
        // instance because an earlier one failed in PrepareTriggers, is passed over.
        if (trigger->WhenExpr->Tree) Evaluator->ReleaseTree(trigger->WhenExpr->Tree);
        if (trigger->Body->Tree) Evaluator->ReleaseTree(trigger->Body->Tree);
    }
}

// ---- errors ----

void TBVXVirtualTableManager::RaiseRowLockError() {
    RaiseError(TBVXErrorMessage::RowLockError, {Table->GetTypeName(), Table->Name});
}

void TBVXVirtualTableManager::RaiseRowUnlockError() {
    RaiseError(TBVXErrorMessage::RowUnlockError, {Table->GetTypeName(), Table->Name});
}

void TBVXVirtualTableManager::RaiseRowDeletedError() {
    RaiseError(TBVXErrorMessage::RowDeleted, {Table->GetTypeName(), Table->Name});
}

void TBVXVirtualTableManager::RaiseRowModifiedError() {
    RaiseError(TBVXErrorMessage::RowModified, {Table->GetTypeName(), Table->Name});
}

void TBVXVirtualTableManager::RaiseRowNotVisibleError() {
    RaiseError(TBVXErrorMessage::RowNotVisible, {Table->GetTypeName(), Table->Name});
}

void TBVXVirtualTableManager::RaiseReadOnlyError(const std::string& OperationName) {
    RaiseError(TBVXErrorMessage::ObjectReadOnly,
               {Table->GetTypeName(), Table->Name, OperationName});
}

void TBVXVirtualTableManager::ApplyDefaults(TBVXRowValues& /*Values*/) {}

// The base class has nothing to remove and answers true, which lets an override such as the view's
// go on with its own part.
bool TBVXVirtualTableManager::Empty(bool /*SkipCheck*/) {
    return true;
}

TBVXVirtualTableManager* TBVXVirtualTableManager::AsVirtualTable() {
    return this;
}

std::unique_ptr<TBVXLocalCursor> TBVXVirtualTableManager::OpenCursor(const std::string& Name,
                                                                     bool ReadOnly, bool Indexed,
                                                                     bool CursorFlag) {
    // The table's own flag wins over the caller's wish. Unlike CheckReadOnly, this makes no
    // exception for system tables.
    const bool readOnly = ReadOnly || Table->ReadOnly;
    std::unique_ptr<TBVXLocalCursor> cursor;
    // The try covers construction alone. Until a cursor exists the caller's open has no owner and
    // is closed here; once it exists its destructor does that, and a second close would give back
    // one open too many.
    try {
        if (Indexed)
            cursor = std::make_unique<TBVXIndexedLocalCursor>(this, CursorFlag, readOnly, Name);
        else
            cursor = std::make_unique<TBVXLocalCursor>(this, CursorFlag, readOnly, Name);
    } catch (...) {
        // No cursor took over the caller's open of this manager.
        Close(false, true);
        throw;
    }
    // A failure from here frees the cursor, which closes this manager.
    if (Indexed) {
        // An indexed cursor starts in primary key order. A table without a primary key gives a
        // negative position and the cursor keeps its initial order.
        const int32_t key = cursor->Indexes->FindByType(itPrimaryKey);
        if (key >= 0) cursor->SetActiveIndex(key);
    }
    cursor->BuildCursorColumns();
    return cursor;
}

void TBVXVirtualTableManager::CheckReadOnly(const std::string& OperationName) {
    // System tables pass even when marked read-only, so the engine's own row writes to them go
    // through.
    if (Table->ReadOnly && !Table->System) RaiseReadOnlyError(OperationName);
}

// ---- row operations ----

template <class Write>
bool TBVXVirtualTableManager::RunRowOperation(uint8_t Operation, TBVXRowValues* NewRow,
                                              TBVXRowValues* OldRow, Write WriteRow) {
    // Drives BEFORE triggers, the write and AFTER triggers as one attempt, repeated as long as an
    // ERROR trigger asks for a retry. The result tells whether the row was written: an abort in a
    // BEFORE trigger returns false, one in an AFTER trigger returns true because the write has
    // already happened.
    const bool fires = HasTriggers();
    bool result = false;
    bool retry = true;
    while (retry) {
        retry = false;
        // Requests left from the previous attempt are cleared, or an old abort or retry would be
        // read as one made by the triggers of this attempt.
        Context->Retry = false;
        Context->Aborted = false;
        try {
            if (fires) {
                TBVXReferencedTriggers& before = GetTriggerList(ttBefore, Operation);
                if (before.Count > 0 && FireBeforeTriggers(before, Operation, NewRow, OldRow))
                    break;
            }
            // Calls the virtual InsertRowValues, UpdateRowValues or DeleteRowValues, which is how
            // a view fires its own triggers here and still stores the row through its base table.
            WriteRow();
            result = true;
            if (fires) {
                TBVXReferencedTriggers& after = GetTriggerList(ttAfter, Operation);
                if (after.Count > 0 && FireAfterTriggers(after, Operation, NewRow, OldRow)) break;
            }
        } catch (const EBVXException& e) {
            // Only engine exceptions come to the ERROR triggers; any other type leaves the loop
            // directly. Without triggers the error passes on unchanged.
            if (!fires) throw;
            TBVXReferencedTriggers& errors = GetTriggerList(ttError, Operation);
            if (errors.Count == 0) throw;
            bool abort = false;
            // If no ERROR trigger actually fired, because each was disabled or its condition did
            // not hold, the original error is thrown on. If one fired, the error counts as
            // handled: retry set to true starts another attempt, and otherwise the loop ends
            // without an error.
            if (!FireErrorTriggers(errors, Operation, e, NewRow, OldRow, abort, retry)) throw;
            // An abort outranks a retry requested at the same time.
            if (abort) break;
        }
    }
    return result;
}

bool TBVXVirtualTableManager::InsertRow(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                                        int32_t ReadAheadHint, int32_t& RowVersion) {
    CheckReadOnly("INSERT");
    CheckPrivilege(kInsertPrivilege, "INSERT");
    // There is no stored row yet, so no trigger state is pushed, no row lock is taken and the old
    // row is null. The lambda works on the caller's references, so a repeated attempt fills the
    // same RowNumber and RowVersion.
    return RunRowOperation(toInsert, &Values, nullptr, [&] {
        InsertRowValues(Values, RowNumber, KeepRowID, ReadAheadHint, RowVersion);
    });
}

bool TBVXVirtualTableManager::UpdateRow(TBVXHandleObject* Owner, TBVXRowValues& Values,
                                        int32_t RowVersion, int32_t RowID, int32_t RowNumber) {
    // Taken and cleared in one step, before anything can return or throw, so a proof given for one
    // update cannot serve a later one.
    const bool proven = std::exchange(RowStateProven, false);
    CheckReadOnly("UPDATE");
    CheckPrivilege(kUpdatePrivilege, "UPDATE");
    // An update that changes nothing ends before any lock, trigger or write and reports false.
    if (!AnyValueModified(Values)) return false;
    bool locked = false;
    // Under the optimistic protocol the row is locked only now, with its version compared to the
    // one the caller read. Under the other protocol no lock is taken here; the row's state is
    // checked instead, unless the caller has already proven it.
    if (GetSession().GetEngineSession().RecordLockProtocol == lpOptimistic)
        locked = LockRow(Owner, RowNumber, true, true, false, RowVersion, RowID);
    else if (!proven)
        CheckRowState(RowNumber, RowID, RowVersion);
    return RunLockedRowOperation(toUpdate, &Values, RowNumber, locked,
                                 [&] { UpdateRowValues(Values, RowNumber, RowVersion); });
}

bool TBVXVirtualTableManager::DeleteRow(TBVXHandleObject* Owner, TBVXRowValues& Values,
                                        int32_t RowVersion, int32_t RowID, int32_t RowNumber) {
    CheckReadOnly("DELETE");
    CheckPrivilege(kDeletePrivilege, "DELETE");
    // A delete asks for the lock under either protocol; the session's change detection setting
    // decides whether the version is compared as well. The new row passed on is null.
    const bool locked =
        LockRow(Owner, RowNumber, true, GetSession().GetEngineSession().RecordChangeDetection,
                false, RowVersion, RowID);
    return RunLockedRowOperation(toDelete, nullptr, RowNumber, locked,
                                 [&] { DeleteRowValues(Values, RowNumber, RowVersion); });
}

template <class Write>
bool TBVXVirtualTableManager::RunLockedRowOperation(uint8_t Operation, TBVXRowValues* NewRow,
                                                    int32_t RowNumber, bool Locked,
                                                    Write WriteRow) {
    // Failures are held and rethrown at the end so that the trigger state is popped and the lock
    // released on every path.
    std::exception_ptr failure;
    bool result = false;
    bool pushed = false;
    try {
        PushTriggerState(RowNumber);
        // Set only after PushTriggerState has returned: if that threw, no state was added and
        // popping would remove an outer operation's state.
        pushed = HasTriggers();
        result = RunRowOperation(Operation, NewRow,
                                 TriggerState ? TriggerState->OldRow.get() : nullptr, WriteRow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (pushed) PopTriggerState();
    if (Locked) {
        try {
            UnlockRow(RowNumber);
        } catch (...) {
            // A failing unlock is reported only if the operation itself went well; otherwise the
            // earlier error is the one that matters to the caller.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

// ---- trigger states ----

void TBVXVirtualTableManager::PushTriggerState(int32_t RowNumber) {
    // Builds the old row for the triggers before the write changes it. The new state is installed
    // only at the very end, so a failure on the way leaves TriggerState and the stack as they
    // were.
    if (!HasTriggers()) return;
    TBVXColumns* columns = Table->Columns.get();
    auto state = std::make_unique<TBVXTriggerState>(this);
    state->RowBuffer = CreateRow();
    state->OldRow = std::make_unique<TBVXRowsetRowValues>(GetRowsetManager(), columns);
    state->OldRow->SetRow(state->RowBuffer.get());
    // Columns that are not copied below stay NULL in the old row, and so does the whole row when
    // GetRow returns nothing.
    state->OldRow->SetAllNull();
    state->ReadValues = std::make_unique<TBVXRowsetRowValues>(GetRowsetManager(), columns);
    state->StoredRow = GetRow(RowNumber, false);
    if (state->StoredRow) {
        // Only the columns a trigger reads through OldRow or names in UPDATE
        // OF are copied (the latter so that a changed value can be told from
        // an unchanged one); the block goes back whatever happens.
        auto copy = [&](TBVXColumn* Column) {
            // Skips a column that no longer resolves or whose position lies outside the old row.
            // With 4 columns, positions 0 to 3 are copied.
            if (!Column || Column->Position < 0 || Column->Position >= state->OldRow->Count())
                return;
            state->OldRow->RowValue(Column->Position)
                ->Assign(*state->ReadValues->RowValue(Column->Position));
        };
        try {
            state->ReadValues->SetRow(state->StoredRow);
            for (int32_t i = 0; i < Table->Triggers->Count; ++i) {
                TBVXTrigger* trigger = Table->Triggers->GetItem(i);
                for (int32_t c = 0; c < trigger->OldRowColumns->Count; ++c)
                    copy(trigger->OldRowColumns->GetItem(c));
                for (int32_t c = 0; c < trigger->Columns->Count; ++c)
                    copy(trigger->Columns->GetItem(c)->GetColumn());
            }
        } catch (...) {
            // ReadValues is detached before the row is released, so it does not keep pointing at a
            // row that was given back. StoredRow is set to null in the same step as the release.
            state->ReadValues->SetRow(nullptr);
            ReleaseRow(std::exchange(state->StoredRow, nullptr));
            throw;
        }
        state->ReadValues->SetRow(nullptr);
        ReleaseRow(std::exchange(state->StoredRow, nullptr));
        // Copying marks values as modified; the old row should look like stored data and not like
        // a change.
        state->OldRow->ClearModified();
    }
    if (!TriggerStates) TriggerStates = std::make_unique<TBVXObjectStack>();
    // The outer state goes onto the stack, as a null entry for the outermost operation. Example:
    // an update pushes null and installs S1; a trigger body updating the same table pushes S1 and
    // installs S2; the pops bring back S1 and then null.
    TriggerStates->Push(TriggerState.release());
    TriggerState = std::move(state);
}

void TBVXVirtualTableManager::PopTriggerState() {
    // The finished state is freed before the outer one is taken back from the stack, which passes
    // its ownership to TriggerState again.
    TriggerState.reset();
    if (TriggerStates) TriggerState.reset(static_cast<TBVXTriggerState*>(TriggerStates->Pop()));
}

// ---- firing ----

TBVXReferencedTriggers& TBVXVirtualTableManager::GetTriggerList(int32_t Time, int32_t Operation) {
    return Table->Triggers->GetFiringList(Time, Operation);
}

bool TBVXVirtualTableManager::FireBeforeTriggers(TBVXReferencedTriggers& List, uint8_t Operation,
                                                 TBVXRowValues* NewRow, TBVXRowValues* OldRow) {
    // A retry request has a meaning only after an error, so the one FireList reports is dropped
    // here and for AFTER triggers.
    bool abort = false;
    bool retry = false;
    FireList(List, Operation, nullptr, NewRow, OldRow, false, abort, retry);
    return abort;
}

bool TBVXVirtualTableManager::FireAfterTriggers(TBVXReferencedTriggers& List, uint8_t Operation,
                                                TBVXRowValues* NewRow, TBVXRowValues* OldRow) {
    return FireBeforeTriggers(List, Operation, NewRow, OldRow);
}

bool TBVXVirtualTableManager::FireErrorTriggers(TBVXReferencedTriggers& List, uint8_t Operation,
                                                const EBVXException& Error, TBVXRowValues* NewRow,
                                                TBVXRowValues* OldRow, bool& Abort, bool& Retry) {
    return FireList(List, Operation, &Error, NewRow, OldRow, true, Abort, Retry);
}

bool TBVXVirtualTableManager::FireList(TBVXReferencedTriggers& List, uint8_t Operation,
                                       const EBVXException* Error, TBVXRowValues* NewRow,
                                       TBVXRowValues* OldRow, bool StopOnRetry, bool& Abort,
                                       bool& Retry) {
    Abort = false;
    Retry = false;
    bool anyFired = false;
    // All triggers of the list run as the System user, so their bodies do not depend on the
    // privileges of the user who changed the row. The former user is back once the list ends or
    // throws.
    TSystemUserScope systemUser(GetSession());
    for (int32_t i = 0; i < List.Count; ++i) {
        bool abort = false;
        bool retry = false;
        if (FireTrigger(*List.GetItem(i), Operation, Error, NewRow, OldRow, abort, retry))
            anyFired = true;
        Abort = Abort || abort;
        Retry = Retry || retry;
        // An abort stops the list for every kind of trigger, a retry only for ERROR triggers.
        // Triggers later in the list are then not fired.
        if (abort || (StopOnRetry && retry)) break;
    }
    return anyFired;
}

bool TBVXVirtualTableManager::UpdatedColumnChanged(TBVXTrigger& Trigger, TBVXRowValues& NewRow,
                                                   TBVXRowValues* OldRow, bool Previous) {
    // One listed column that was assigned and really differs is enough. For UPDATE OF a, b with a
    // set from 5 to 5 and b from 1 to 2, a is passed over and b gives true; with only the first
    // assignment the answer is false.
    for (int32_t i = 0; i < Trigger.Columns->Count; ++i) {
        TBVXColumn* column = Trigger.Columns->GetItem(i)->GetColumn();
        if (!column || column->Position < 0 || column->Position >= NewRow.Count()) continue;
        TBVXRowValue* value = NewRow.RowValue(column->Position);
        // After the write the marks of this update are looked up in PreviousModified, before it in
        // Modified, so FireTrigger sets Previous for AFTER triggers only.
        if (!(Previous ? value->PreviousModified : value->Modified)) continue;
        TBVXValue* old = OldRow && column->Position < OldRow->Count()
                             ? OldRow->RowValue(column->Position)
                             : nullptr;
        if (ValuesDiffer(*value, old)) return true;
    }
    return false;
}

bool TBVXVirtualTableManager::FireTrigger(TBVXTrigger& Trigger, uint8_t Operation,
                                          const EBVXException* Error, TBVXRowValues* NewRow,
                                          TBVXRowValues* OldRow, bool& Abort, bool& Retry) {
    Abort = false;
    Retry = false;
    if (!Trigger.Enabled) return false;
    // The column test applies only to updates with a column list; a trigger without one fires on
    // each update. It comes before the context is touched, so a trigger that does not apply costs
    // little.
    if (Operation == toUpdate && Trigger.Columns->Count > 0 && NewRow &&
        !UpdatedColumnChanged(Trigger, *NewRow, OldRow, Trigger.ActionTime == ttAfter))
        return false;
    if (!Evaluator) throw platform::Exception("The table manager has no evaluator");
    try {
        TBVXContextSwap swap(*Evaluator, Context.get());
        // Made after the swap and therefore destroyed before it. The context's fields are assigned
        // only below, once their former values are saved.
        TFiringScope scope(*Evaluator, *Context, Trigger.Body->Tree, OldRow, NewRow);
        Context->LoadingUpdates = dynamic_cast<TBVXBaseTable*>(Table) && ApplyingUpdates;
        Context->Operation = Operation;
        Context->CurrentException = Error;
        if (!Trigger.WhenExpr->Text.empty() && Trigger.WhenExpr->Tree) {
            TBVXExprToken* condition = Trigger.WhenExpr->Tree;
            Evaluator->Evaluate(condition);
            // A condition that yields NULL counts as not met, like false. The trigger is then
            // reported as not fired, which for ERROR triggers decides whether the error passes on.
            if (!condition->Value || condition->Value->IsNull() || !condition->Value->GetBoolean())
                return false;
        }
        Evaluator->ExecuteRoutine(Trigger.Body->Tree);
        // Read before the scope ends, since its destructor puts the former requests back into the
        // context.
        Abort = Context->Aborted;
        Retry = Context->Retry;
        return true;
    } catch (const std::exception& e) {
        try {
            GetSession().LogError(e, kExecuteTrigger);
        } catch (...) {
            // The trigger's own failure is the one that passes on.
        }
        // Rethrows the trigger's own exception even if logging it failed, because the inner
        // handler has ended by then.
        throw;
    }
}

}  // namespace dbengine
