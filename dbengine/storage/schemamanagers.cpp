// Schema object managers: reference-counted open and close under the
// object's lock, keep-open with revalidation, and the handle lists.
#include "dbengine/storage/schemamanagers.h"

#include <exception>

#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"

namespace dbengine {

namespace {

// Lock waits of the managers: bounded only by the object's retries.
constexpr int32_t kNoTimeBudget = -1;

}  // namespace

// ---- TBVXSchemaObjectManager ----

TBVXSchemaObjectManager::TBVXSchemaObjectManager(TBVXLocalDatabaseManager* ADatabaseManager,
                                                 TBVXPrivilegedSchemaObject* ASchemaObject)
    : DatabaseManager(ADatabaseManager),
      SchemaObject(ASchemaObject),
      Evaluator(ADatabaseManager && ADatabaseManager->SessionManager
                    ? ADatabaseManager->SessionManager->GetEvaluator()
                    : nullptr),
      Context(std::make_unique<TBVXEvaluatorContext>()) {
    // The back-link is set after the initializer list has built Context, so expressions run
    // through this manager can reach its database.
    Context->SetDatabaseManager(DatabaseManager);
}

TBVXSchemaObjectManager::~TBVXSchemaObjectManager() = default;

bool TBVXSchemaObjectManager::ShouldKeepOpen() {
    return false;
}

// An override that throws midway is followed by DoClose on the same manager, so partly opened
// state must be something DoClose can undo.
void TBVXSchemaObjectManager::DoOpen() {}

void TBVXSchemaObjectManager::Revalidate() {}

void TBVXSchemaObjectManager::AfterOpen() {}

void TBVXSchemaObjectManager::Activate() {}

// Can run without a successful Activate before it: after an Activate that threw, and when an idle
// manager that is kept open is closed again. Overrides have to tolerate both.
void TBVXSchemaObjectManager::Deactivate() {}

void TBVXSchemaObjectManager::BeforeClose() {}

void TBVXSchemaObjectManager::DoClose() {}

// Clearing KeepOpen also covers a Close already in progress: the nested Close returns early, but
// the outer one reads KeepOpen only when it decides whether to run DoClose.
void TBVXSchemaObjectManager::ForceClose() {
    KeepOpen = false;
    Close(true, true);
}

// Activated becomes true only after Activate returns. On failure Deactivate clears what was half
// prepared, and the original exception goes on to Open.
void TBVXSchemaObjectManager::ActivateManager() {
    try {
        Activate();
        Activated = true;
    } catch (...) {
        try {
            Deactivate();
        } catch (const std::exception&) {
            // The activation's own failure is the one reported.
        }
        Activated = false;
        throw;
    }
}

// A nested open skips the whole block and, once Opened is true, only counts a user. Example with
// KeepOpen true: the first Open gives RefCount 1; Close(false, true) takes it to 0 and deactivates
// but leaves Opened true; the next Open revalidates, activates again and returns to 1 without
// DoOpen.
TBVXSchemaObjectManager* TBVXSchemaObjectManager::Open(bool CallAfterOpen) {
    if (!Opening) {
        TGuardFlag Guard(Opening);
        if (!Opened) {
            KeepOpen = ShouldKeepOpen();
            try {
                DoOpen();
                // Set before activation, so that opens and closes made from inside Activate find
                // the manager open and count their users.
                Opened = true;
                ActivateManager();
            } catch (...) {
                try {
                    DoClose();
                } catch (const std::exception&) {
                    // The open's own failure is the one reported.
                }
                Opened = false;
                throw;
            }
        } else if (RefCount == 0) {
            // While the object is in a transaction the kept state is used as it stands: neither
            // Revalidate nor the KeepOpen decision runs.
            if ((SchemaObject->ObjectState & BVX_STATE_IN_TRANSACTION) == 0) {
                Revalidate();
                // KeepOpen can only be lowered here. Under an exclusive lock it becomes false, so
                // the last Close really closes and gives that lock back instead of keeping it
                // while idle.
                KeepOpen = KeepOpen && !SchemaObject->HoldsLock(LOCK_EXCLUSIVE);
            }
            // The last Close deactivates even a manager that stays open, so a reopened one
            // normally needs activating again.
            if (!Activated) ActivateManager();
        }
        // Runs for each open that is not nested, also when there are users already. The new user
        // is not counted yet, so an exception here leaves RefCount as it was.
        if (CallAfterOpen) AfterOpen();
    }
    if (Opened) ++RefCount;
    return this;
}

TBVXVirtualTableManager* TBVXSchemaObjectManager::AsVirtualTable() {
    return nullptr;
}

// Each step runs even if an earlier one failed, and the first failure is rethrown once the state
// is consistent. A nested close only takes its user off.
void TBVXSchemaObjectManager::Close(bool Force, bool CallBeforeClose) {
    // A cursor closed before its first step gives back the read lock kept
    // for that step.
    EndReadKeptForStep();
    if (!Opened) return;
    if (RefCount > 0) --RefCount;
    if (Closing) return;
    TGuardFlag Guard(Closing);
    std::exception_ptr Failure;
    if (CallBeforeClose) KeepFirstFailure(Failure, [this] { BeforeClose(); });
    // Deactivation depends on the users alone, while the closing below also looks at KeepOpen. An
    // idle manager that is kept open therefore ends up Opened but not Activated, still holding its
    // lock.
    if (Force || RefCount == 0) {
        KeepFirstFailure(Failure, [this] { Deactivate(); });
        Activated = false;
    }
    if (Force || (RefCount == 0 && !KeepOpen)) {
        KeepFirstFailure(Failure, [this] { DoClose(); });
        KeepFirstFailure(Failure, [this] {
            UnlockObject(SchemaObject->HoldsLock(LOCK_EXCLUSIVE) ? LOCK_EXCLUSIVE : LOCK_SHARED);
        });
        // A forced close can arrive with users left: with RefCount 3 the decrement gives 2, and
        // this drops the rest. Their later Close calls return at the Opened check.
        RefCount = 0;
        Opened = false;
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXSchemaObjectManager::CheckPrivilege(int32_t Privilege, const std::string& OperationName) {
    DatabaseManager->SessionManager->CheckPrivilege(*SchemaObject, Privilege, OperationName);
}

bool TBVXSchemaObjectManager::LockObject(uint8_t Kind) {
    if (Kind == LOCK_NONE) return false;
    // Opens inside a hold use the hold's lock.
    if (ExclusiveHolds > 0 && (Kind == LOCK_EXCLUSIVE || Kind == LOCK_SHARED)) return false;
    // A statement that writes a table it holds for reading gives that hold
    // up first: its write lock would meet its own read lock, and waiting for
    // another writer's transaction lock under it would keep that writer's
    // commit waiting on this statement in turn.
    if ((Kind == LOCK_WRITE || Kind == LOCK_TRANSACTION) && ReadHolds > 0) {
        // All read holds end at once, not just one level, because any count left would make
        // UnlockObject keep the read lock.
        ReadHolds = 0;
        ReadKeptForStep = false;
        ReadKeptChecked = false;
        if (SchemaObject->HoldsLock(LOCK_READ))
            DatabaseManager->LockManager->UnlockObject(*SchemaObject, LOCK_READ);
    }
    // With users the shared lock is left alone, since their open still relies on it.
    if (Kind == LOCK_EXCLUSIVE && KeepOpen && RefCount == 0 && SchemaObject->HoldsLock(LOCK_SHARED))
        UnlockObject(LOCK_SHARED);
    return DatabaseManager->LockManager->LockObject(*SchemaObject, Kind, kNoTimeBudget);
}

void TBVXSchemaObjectManager::UnlockObject(uint8_t Kind) {
    if (Kind == LOCK_NONE) return;
    // Before a change check the kept hold survives a release: ReadHolds is 1 and the call returns
    // below. After the check this step takes it to 0 and the lock goes. With a statement's hold as
    // well, 2 becomes 1 and the lock stays.
    if (Kind == LOCK_READ && ReadKeptForStep && ReadKeptChecked) {
        ReadKeptForStep = false;
        ReadKeptChecked = false;
        --ReadHolds;
    }
    if (ExclusiveHolds > 0 && (Kind == LOCK_EXCLUSIVE || Kind == LOCK_SHARED)) return;
    if (ReadHolds > 0 && Kind == LOCK_READ) return;
    DatabaseManager->LockManager->UnlockObject(*SchemaObject, Kind);
}

// One flag stands for one count in ReadHolds, so an earlier kept hold must have ended before this
// is called again.
void TBVXSchemaObjectManager::KeepReadForFirstStep() {
    ReadKeptForStep = true;
    ReadKeptChecked = false;
    ++ReadHolds;
}

bool TBVXSchemaObjectManager::ReadKeptSinceOpen() const {
    return ReadKeptForStep && SchemaObject->HoldsLock(LOCK_READ);
}

bool TBVXSchemaObjectManager::TakeReadKeptForStep() {
    if (!ReadKeptSinceOpen()) return false;
    ReadKeptChecked = true;
    return true;
}

// Marking the hold as checked makes UnlockObject drop its count even when no step ever ran. The
// count is lowered before the lock manager is called, so it is right even if the unlock throws.
void TBVXSchemaObjectManager::EndReadKeptForStep() noexcept {
    if (!ReadKeptForStep) return;
    ReadKeptChecked = true;
    try {
        UnlockObject(LOCK_READ);
    } catch (...) {
        // An unlock that fails leaves the byte to the session's close.
    }
}

void TBVXSchemaObjectManager::HoldExclusive() {
    if (ExclusiveHolds > 0) {
        ++ExclusiveHolds;
        return;
    }
    // A table this session still reads cannot lose or change its files
    // under its own cursors.
    if (RefCount > 0) SchemaObject->RaiseCannotLock(LOCK_EXCLUSIVE);
    // Must come before ExclusiveHolds is raised, because LockObject takes nothing while a hold
    // exists. Taken is false when the lock was already held, and then a failure below leaves it in
    // place.
    const bool Taken = LockObject(LOCK_EXCLUSIVE);
    // Raised before the close below, whose UnlockObject would otherwise give the exclusive lock
    // away.
    ExclusiveHolds = 1;
    if (!Opened) return;
    // A manager kept open without users lets its files go, so that the
    // statement can rename or replace them.
    try {
        KeepOpen = false;
        Close(true, true);
    } catch (...) {
        // Reset first, or UnlockObject would see a hold and return without unlocking.
        ExclusiveHolds = 0;
        if (Taken) {
            try {
                UnlockObject(LOCK_EXCLUSIVE);
            } catch (...) {
                // The close's failure is the one passed on.
            }
        }
        throw;
    }
}

// With two nested holds the first release goes from 2 to 1 and returns; the second reaches 0,
// which is what lets UnlockObject pass the exclusive lock on. A surplus call does nothing.
void TBVXSchemaObjectManager::ReleaseExclusiveHold() noexcept {
    if (ExclusiveHolds <= 0) return;
    if (--ExclusiveHolds > 0) return;
    try {
        if (SchemaObject->HoldsLock(LOCK_EXCLUSIVE)) UnlockObject(LOCK_EXCLUSIVE);
    } catch (...) {
        // An unlock that fails leaves the bytes to the process's exit.
    }
}

// ---- TBVXSchemaObjectManagers ----

TBVXSchemaObjectManagers::TBVXSchemaObjectManagers(TBVXLocalDatabaseManager* ADatabaseManager,
                                                   int32_t Capacity)
    : DatabaseManager(ADatabaseManager),
      Handles(std::make_unique<TBVXHandleObjects>(Capacity, false)) {}

TBVXSchemaObjectManagers::~TBVXSchemaObjectManagers() {
    try {
        Clear();
    } catch (...) {
        // Every manager is freed by now; a failed close has nobody to tell.
    }
}

TBVXSchemaObjectManager* TBVXSchemaObjectManagers::GetManager(
    TBVXPrivilegedSchemaObject& SchemaObject) {
    if (SchemaObject.ManagerHandle != 0 && Handles->IsValidHandle(SchemaObject.ManagerHandle)) {
        auto* Found =
            static_cast<TBVXSchemaObjectManager*>(Handles->GetObject(SchemaObject.ManagerHandle));
        // A valid handle is not enough, as it may now belong to another object's manager; the back
        // pointer decides.
        if (Found->SchemaObject == &SchemaObject) return Found;
    }
    std::unique_ptr<TBVXSchemaObjectManager> Made = CreateManager(DatabaseManager, &SchemaObject);
    // Made still owns the manager here, so it is freed if the list is full and Add throws.
    // Ownership passes to the list only after that.
    Handles->Add(Made.get(), false);
    TBVXSchemaObjectManager* Manager = Made.release();
    SchemaObject.ManagerHandle = Manager->Handle;
    return Manager;
}

TBVXSchemaObjectManager* TBVXSchemaObjectManagers::OpenManager(
    TBVXPrivilegedSchemaObject& SchemaObject, uint8_t LockKind) {
    TBVXSchemaObjectManager* Manager = GetManager(SchemaObject);
    try {
        // The outer open has already dealt with the lock, so a nested one neither takes nor
        // returns any.
        if (Manager->Opening) return Manager->Open(true);
        // Only a lock taken now is given back: a lock that was already held
        // belongs to the manager's other users.
        const bool Locked = Manager->LockObject(LockKind);
        try {
            Manager->Open(true);
        } catch (...) {
            // Needed because a failed first open leaves Opened false, and Close then returns
            // before it reaches its own unlock.
            if (Locked) Manager->UnlockObject(LockKind);
            throw;
        }
    } catch (...) {
        // A held manager stays: its hold still owns the object's lock.
        if (Manager->RefCount == 0 && Manager->ExclusiveHolds == 0) FreeManager(SchemaObject);
        throw;
    }
    return Manager;
}

// The handle is cleared and the manager unlisted before it closes, so lookups made during the
// close cannot find it. The unique_ptr frees it even if ForceClose throws.
void TBVXSchemaObjectManagers::FreeManager(TBVXPrivilegedSchemaObject& SchemaObject) {
    if (SchemaObject.ManagerHandle == 0) return;
    auto* Found =
        static_cast<TBVXSchemaObjectManager*>(Handles->GetObject(SchemaObject.ManagerHandle));
    SchemaObject.ManagerHandle = 0;
    if (!Found || Found->SchemaObject != &SchemaObject) return;
    Handles->Remove(Found, false);
    std::unique_ptr<TBVXSchemaObjectManager> Manager(Found);
    Manager->ForceClose();
}

// Force is false, so an idle manager whose KeepOpen is still set is only deactivated; one whose
// KeepOpen has been cleared since is closed and unlocked.
void TBVXSchemaObjectManagers::CloseIdleManagers() {
    std::exception_ptr Failure;
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    while (GetNextManager(Position, Manager))
        if (Manager->RefCount == 0)
            KeepFirstFailure(Failure, [Manager] { Manager->Close(false, true); });
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXSchemaObjectManagers::CloseAllManagers() {
    std::exception_ptr Failure;
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    while (GetNextManager(Position, Manager)) {
        // Without this an idle manager that is kept open would survive the Close below.
        Manager->KeepOpen = false;
        KeepFirstFailure(Failure, [Manager] { Manager->Close(false, true); });
    }
    if (Failure) std::rethrow_exception(Failure);
}

bool TBVXSchemaObjectManagers::GetNextManager(int32_t& Position,
                                              TBVXSchemaObjectManager*& Manager) {
    TBVXHandleObject* Found = nullptr;
    const bool Next = Handles->FindNext(Position, Found);
    Manager = static_cast<TBVXSchemaObjectManager*>(Found);
    return Next;
}

void TBVXSchemaObjectManagers::Clear() {
    std::exception_ptr Failure;
    int32_t Position = 0;
    TBVXSchemaObjectManager* Found = nullptr;
    while (GetNextManager(Position, Found)) {
        Handles->Remove(Found, false);
        std::unique_ptr<TBVXSchemaObjectManager> Manager(Found);
        // Position now holds the handle of the manager just found. An object that already refers
        // to a different manager keeps its handle.
        if (Manager->SchemaObject->ManagerHandle == Position)
            Manager->SchemaObject->ManagerHandle = 0;
        KeepFirstFailure(Failure, [&Manager] { Manager->ForceClose(); });
    }
    if (Failure) std::rethrow_exception(Failure);
}

// ---- the three lists ----

TBVXTableManagers::TBVXTableManagers(TBVXLocalDatabaseManager* ADatabaseManager)
    : TBVXSchemaObjectManagers(ADatabaseManager, BVX_SCHEMA_MANAGERS_CAPACITY) {}

// Reached through GetManager, which registers the result; the subclass only chooses which factory
// of the database manager builds it.
std::unique_ptr<TBVXSchemaObjectManager> TBVXTableManagers::CreateManager(
    TBVXLocalDatabaseManager* ADatabaseManager, TBVXPrivilegedSchemaObject* ASchemaObject) {
    return ADatabaseManager->CreateTableManager(*ASchemaObject);
}

// The constructor passes the same constant directly, since a virtual call made while the base is
// being constructed would not reach this override. The two have to stay equal.
int32_t TBVXTableManagers::GetCapacity() {
    return BVX_SCHEMA_MANAGERS_CAPACITY;
}

TBVXViewManagers::TBVXViewManagers(TBVXLocalDatabaseManager* ADatabaseManager)
    : TBVXSchemaObjectManagers(ADatabaseManager, BVX_SCHEMA_MANAGERS_CAPACITY) {}

std::unique_ptr<TBVXSchemaObjectManager> TBVXViewManagers::CreateManager(
    TBVXLocalDatabaseManager* ADatabaseManager, TBVXPrivilegedSchemaObject* ASchemaObject) {
    return ADatabaseManager->CreateViewManager(*ASchemaObject);
}

int32_t TBVXViewManagers::GetCapacity() {
    return BVX_SCHEMA_MANAGERS_CAPACITY;
}

TBVXRoutineManagers::TBVXRoutineManagers(TBVXLocalDatabaseManager* ADatabaseManager)
    : TBVXSchemaObjectManagers(ADatabaseManager, BVX_SCHEMA_MANAGERS_CAPACITY) {}

std::unique_ptr<TBVXSchemaObjectManager> TBVXRoutineManagers::CreateManager(
    TBVXLocalDatabaseManager* ADatabaseManager, TBVXPrivilegedSchemaObject* ASchemaObject) {
    return ADatabaseManager->CreateRoutineManager(*ASchemaObject);
}

int32_t TBVXRoutineManagers::GetCapacity() {
    return BVX_SCHEMA_MANAGERS_CAPACITY;
}

}  // namespace dbengine
