// The managers of a database's open tables, views and routines: one per
// schema object, opened and closed by reference count under the object's
// lock in the database lock file, kept in three handle lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/handles.h"

namespace dbengine {

class TBVXEvaluatorContext;
class TBVXLocalDatabaseManager;
class TBVXLocalExprEvaluator;
class TBVXPrivilegedSchemaObject;
class TBVXVirtualTableManager;

// TBVXSchemaObjectManager: the manager of one base table, view, function or
// procedure. The first Open does the expensive work (DoOpen, Activate) and
// the last Close undoes it; with KeepOpen the last Close leaves it open, and
// the next Open only revalidates. The lock of the open (shared or exclusive)
// is taken by the list's OpenManager and released by the closing Close.
//
// Ownership: the list owns the manager; DatabaseManager, SchemaObject and
// Evaluator are borrowed (the object's list frees its manager before the
// object goes); Context is owned.
// Threading: the session's thread; Opening and Closing make nested opens and
// closes of the same manager harmless, they are not thread guards.
// Failures: a failed first open is undone (DoClose) and passes on; a failed
// close still leaves the manager closed, without users and without its lock,
// and passes the first failure on; lock errors 300 and 301 from the object.
//
// The virtual operations are declared in their slot order.
class TBVXSchemaObjectManager : public TBVXHandleObject {
  public:
    // Create(DatabaseManager, SchemaObject): closed, no users; the session's
    // evaluator and a context of its own for the database manager.
    TBVXSchemaObjectManager(TBVXLocalDatabaseManager* ADatabaseManager,
                            TBVXPrivilegedSchemaObject* ASchemaObject);
    ~TBVXSchemaObjectManager() override;
    TBVXSchemaObjectManager(const TBVXSchemaObjectManager&) = delete;
    TBVXSchemaObjectManager& operator=(const TBVXSchemaObjectManager&) = delete;

    // ---- fields, in order ----
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    TBVXPrivilegedSchemaObject* SchemaObject = nullptr;
    // The session's evaluator, and the context every expression of this
    // manager (triggers, defaults, checks, routine bodies) runs in.
    TBVXLocalExprEvaluator* Evaluator = nullptr;
    std::unique_ptr<TBVXEvaluatorContext> Context;
    bool Activated = false;
    bool Opened = false;
    bool Opening = false;
    bool Closing = false;
    int32_t RefCount = 0;
    bool KeepOpen = false;
    bool SavedKeepOpen = false;
    // Nesting depth of HoldExclusive: while above 0 the object's exclusive
    // lock stays taken whatever opens and closes the statement makes.
    int32_t ExclusiveHolds = 0;
    // Nesting depth of a statement's hold of the read lock (kind 3): while
    // above 0, the read lock that row reads give back after each step stays.
    int32_t ReadHolds = 0;
    // Set while the read lock under which an open looked at the table's
    // files is kept for the first step of the cursor that open serves
    // (KeepReadForFirstStep): that step's change check finds the files
    // looked at under the same hold and reads nothing again.
    bool ReadKeptForStep = false;
    // Set once a change check ran under that kept lock (TakeReadKeptForStep):
    // the next release of the read lock, that step's end, gives it back.
    bool ReadKeptChecked = false;

    // ---- virtual operations, in slot order ----
    virtual bool ShouldKeepOpen();  // false
    // The work of the first open and of the last close; nothing here.
    virtual void DoOpen();
    // A kept-open manager is opened again; nothing here.
    virtual void Revalidate();
    virtual void AfterOpen();
    // Prepares and drops the per-use state; nothing here.
    virtual void Activate();
    virtual void Deactivate();
    virtual void BeforeClose();
    virtual void DoClose();
    // KeepOpen := false, then Close(true, true): closes even with users.
    virtual void ForceClose();
    // Counts a user; the first opens (KeepOpen := ShouldKeepOpen, DoOpen,
    // Activate), a kept-open manager revalidates unless its object is in a
    // transaction. Answers the manager itself.
    virtual TBVXSchemaObjectManager* Open(bool CallAfterOpen);
    // Counts a user off; with Force or the last user gone it deactivates,
    // and unless kept open it closes (DoClose) and releases the open's lock
    // (exclusive when held, else shared).
    virtual void Close(bool Force, bool CallBeforeClose);
    // The manager as a table's or view's, nullptr for any other: a query
    // sums its sources' change counts at each step without a type search.
    virtual TBVXVirtualTableManager* AsVirtualTable();

    // ---- non-virtual operations ----
    void SaveKeepOpen() { SavedKeepOpen = KeepOpen; }
    void RestoreKeepOpen() { KeepOpen = SavedKeepOpen; }
    // The session's privilege check on SchemaObject: Privilege 1 Insert, 2
    // Update, 3 Delete; OperationName ("INSERT", "UPDATE", "DELETE") is what
    // error 503 names.
    void CheckPrivilege(int32_t Privilege, const std::string& OperationName);
    // Kind 0: nothing (false). An exclusive lock over the shared lock that a
    // kept-open manager without users still holds first gives that shared
    // lock back. Then the database lock manager's lock with no time budget
    // (the object's retries bound the wait): true when taken now, false when
    // none was needed; error 300 when refused.
    bool LockObject(uint8_t Kind);
    // Kind 0: nothing; a kind not held is ignored. The exclusive lock of a
    // hold, and the read lock of a statement's hold, stay until the hold ends.
    // The read lock kept for a first step is given back with the first
    // release of the read lock after a change check used it (the end of
    // that step), as a close does.
    void UnlockObject(uint8_t Kind);
    // Keeps the read lock the caller holds (taken by LockObject) past the
    // open for the first step of its cursor, as one hold with ReadHolds.
    void KeepReadForFirstStep();
    // Whether the read lock is held and kept since the open looked at the
    // files under it.
    bool ReadKeptSinceOpen() const;
    // A change check's use of the kept lock: true (the files are as the
    // open found them) when it is kept, and the check's step then ends it.
    bool TakeReadKeptForStep();
    // Ends the hold KeepReadForFirstStep made, giving the read lock back
    // unless a statement's hold still keeps it; nothing without one.
    void EndReadKeptForStep() noexcept;
    // Holds the object exclusively (kind 2) for the whole run of a statement
    // that rebuilds or replaces its files (ALTER, OPTIMIZE, REPAIR, index
    // changes), across the opens and closes the statement makes on the way:
    // no other session or process opens it in between. A manager kept open
    // without users is closed first; one this session still uses through a
    // cursor cannot be held (300). Holds nest; each ends with
    // ReleaseExclusiveHold, and the last gives the lock back.
    void HoldExclusive();
    void ReleaseExclusiveHold() noexcept;

  private:
    // Activate, Activated := true; undone (Deactivate) when it fails.
    void ActivateManager();
};

// TBVXSchemaObjectManagers: the managers of one kind of schema object of a
// database, by handle; the object keeps its manager's handle in
// ManagerHandle so that the next GetManager finds it at once.
//
// Ownership: owns every manager in Handles; DatabaseManager is the owner.
// Threading: the session's thread.
// Failures: "Handle objects container capacity (%s) exceeded" when full; what
// opening and closing raise passes on.
//
// The virtual operations are declared in their slot order.
class TBVXSchemaObjectManagers : public platform::TObject {
  public:
    TBVXSchemaObjectManagers(const TBVXSchemaObjectManagers&) = delete;
    TBVXSchemaObjectManagers& operator=(const TBVXSchemaObjectManagers&) = delete;
    // Clear; raises nothing.
    ~TBVXSchemaObjectManagers() override;

    // ---- fields ----
    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    std::unique_ptr<TBVXHandleObjects> Handles;  // no lock counters

    // ---- virtual operations, in slot order ----
    // A new closed manager of SchemaObject.
    virtual std::unique_ptr<TBVXSchemaObjectManager> CreateManager(
        TBVXLocalDatabaseManager* ADatabaseManager, TBVXPrivilegedSchemaObject* ASchemaObject) = 0;
    virtual int32_t GetCapacity() = 0;

    // ---- operations ----
    // The object's manager, made and registered on first use.
    TBVXSchemaObjectManager* GetManager(TBVXPrivilegedSchemaObject& SchemaObject);
    // The opened manager: a manager that is opening (a nested open) only
    // counts a user; otherwise the object's lock of LockKind, then Open(true)
    // (the lock taken now is given back when that fails). When anything fails
    // and the manager has no users, it is freed. The caller ends with
    // Close(false, true).
    TBVXSchemaObjectManager* OpenManager(TBVXPrivilegedSchemaObject& SchemaObject,
                                         uint8_t LockKind);
    // Nothing when the object has no manager; else the manager leaves the
    // list, is force-closed and freed (also when closing raises).
    void FreeManager(TBVXPrivilegedSchemaObject& SchemaObject);
    // Close(false, true) of every manager without users; of every manager
    // after KeepOpen := false. Every manager is closed; the first failure
    // passes on.
    void CloseIdleManagers();
    void CloseAllManagers();
    // The next manager after handle Position (0 starts), in ascending
    // handle order; false when there is none.
    bool GetNextManager(int32_t& Position, TBVXSchemaObjectManager*& Manager);
    // Frees every manager (each force-closed first); the first failure
    // passes on after all are freed.
    void Clear();

  protected:
    // Create(DatabaseManager) with the handle capacity of the subclass.
    TBVXSchemaObjectManagers(TBVXLocalDatabaseManager* ADatabaseManager, int32_t Capacity);
};

// The three lists a local database manager owns. Their managers' classes
// (table, query result table, view and routine managers) are made through
// the database manager's CreateTableManager, CreateViewManager and
// CreateRoutineManager.
constexpr int32_t BVX_SCHEMA_MANAGERS_CAPACITY = 4096;

class TBVXTableManagers : public TBVXSchemaObjectManagers {
  public:
    explicit TBVXTableManagers(TBVXLocalDatabaseManager* ADatabaseManager);
    std::unique_ptr<TBVXSchemaObjectManager> CreateManager(
        TBVXLocalDatabaseManager* ADatabaseManager,
        TBVXPrivilegedSchemaObject* ASchemaObject) override;
    int32_t GetCapacity() override;  // 4096
};

class TBVXViewManagers : public TBVXSchemaObjectManagers {
  public:
    explicit TBVXViewManagers(TBVXLocalDatabaseManager* ADatabaseManager);
    std::unique_ptr<TBVXSchemaObjectManager> CreateManager(
        TBVXLocalDatabaseManager* ADatabaseManager,
        TBVXPrivilegedSchemaObject* ASchemaObject) override;
    int32_t GetCapacity() override;  // 4096
};

class TBVXRoutineManagers : public TBVXSchemaObjectManagers {
  public:
    explicit TBVXRoutineManagers(TBVXLocalDatabaseManager* ADatabaseManager);
    std::unique_ptr<TBVXSchemaObjectManager> CreateManager(
        TBVXLocalDatabaseManager* ADatabaseManager,
        TBVXPrivilegedSchemaObject* ASchemaObject) override;
    int32_t GetCapacity() override;  // 4096
};

}  // namespace dbengine
