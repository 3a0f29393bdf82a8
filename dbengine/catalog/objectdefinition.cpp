// Data definition of views, indexes, triggers, functions and procedures:
// CREATE and ALTER as Begin, End and Cancel around the statement handler's
// own work, DROP and RENAME as one call, each under the catalog manager's
// update bracket with the object's manager locked while it changes.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Takes Object out of its list (when listed there) and frees it.
void FreeUnlisted(TBVXConfigObject* Object) {
    if (!Object) return;
    auto* List = dynamic_cast<TBVXConfigObjects*>(Object->Parent);
    if (List && List->IndexOf(Object) >= 0) List->Extract(Object);
    delete Object;
}

// Holds the exclusive lock (kind 2) of an object's manager, which fails
// while another session has the object open; given back by Release or at
// the end of the scope.
class TExclusiveLock {
  public:
    TExclusiveLock(TBVXSchemaObjectManagers& Managers, TBVXPrivilegedSchemaObject& Object)
        : Manager(Managers.GetManager(Object)) {
        Locked = Manager->LockObject(LOCK_EXCLUSIVE);
    }
    TExclusiveLock(const TExclusiveLock&) = delete;
    TExclusiveLock& operator=(const TExclusiveLock&) = delete;
    ~TExclusiveLock() { Release(); }

    void Release() noexcept {
        if (!Locked) return;
        Locked = false;
        try {
            Manager->UnlockObject(LOCK_EXCLUSIVE);
        } catch (...) {
            // An unlock that fails leaves the byte to the process's exit.
        }
    }

  private:
    TBVXSchemaObjectManager* Manager;
    bool Locked = false;
};

// ---- the schema objects: views, functions and procedures ----

// What tells the three kinds of schema object apart in the shapes below.
struct TSchemaKind {
    const char* Noun;  // "VIEW", "FUNCTION", "PROCEDURE"
    bool TableNumber;  // lock numbers shared with the tables
    TBVXSchemaObjectManagers* Managers;
};

TSchemaKind ViewKind(TBVXLocalDatabaseManager& Manager) {
    return {"VIEW", true, Manager.ViewManagers.get()};
}
TSchemaKind FunctionKind(TBVXLocalDatabaseManager& Manager) {
    return {"FUNCTION", false, Manager.RoutineManagers.get()};
}
TSchemaKind ProcedureKind(TBVXLocalDatabaseManager& Manager) {
    return {"PROCEDURE", false, Manager.RoutineManagers.get()};
}

std::string StatementText(const char* Verb, const TSchemaKind& Kind, const std::string& Name) {
    return FormatText(std::string(Verb) + " " + Kind.Noun + " %s", {Name});
}

// CREATE: the checks, the catalog update begun, a new object of List owned
// by the current user, named, numbered and with its default privileges.
template <class TObject>
TObject* BeginCreateSchemaObject(TBVXLocalDatabaseManager& Manager,
                                 TBVXPrivilegedConfigObjects& List, const TSchemaKind& Kind,
                                 const std::string& Name) {
    const std::string Statement = StatementText("CREATE", Kind, Name);
    CheckStatement(Manager, Statement, true);
    Manager.SessionManager->CheckPrivilege(*Manager.Database, piCreate, Statement);
    CheckNotSystemFor(Manager, *Manager.Database);
    Manager.CatalogManager->BeginUpdate();
    std::unique_ptr<TBVXPrivilegedConfigObject> Made;
    try {
        Made = List.NewItemFor(Manager.SessionManager->GetCurrentUser());
        auto& Object = static_cast<TObject&>(*Made);
        Object.Name = Name;
        Object.StoredName = Name;
        Object.SetLockNumber(Kind.TableNumber ? Manager.Catalog->GetFreeTableNumber()
                                              : Manager.Catalog->GetFreeRoutineNumber());
        Object.GrantDefaultPrivileges();
        Manager.SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, Object);
    } catch (...) {
        Made.reset();
        CancelCatalogUpdate(Manager);
        throw;
    }
    return static_cast<TObject*>(Made.release());
}

// The end of a CREATE that failed: the status, the new object freed, the
// update cancelled.
void CancelCreateObject(TBVXLocalDatabaseManager& Manager, TBVXConfigObject* Object) {
    std::exception_ptr Failure;
    if (Object)
        KeepFirstFailure(Failure, [&] {
            Manager.SessionManager->ReportCreateStatus(BVX_STATUS_INCOMPLETE, *Object);
        });
    FreeUnlisted(Object);
    CancelCatalogUpdate(Manager);
    if (Failure) std::rethrow_exception(Failure);
}

// The end of a CREATE: Object joins List and the update commits; a failure
// cancels the creation and passes on.
void EndCreateObject(TBVXLocalDatabaseManager& Manager, TBVXConfigObjects& List,
                     TBVXConfigObject* Object) {
    try {
        List.Add(Object);
        Manager.CatalogManager->EndUpdate();
    } catch (...) {
        CancelCreateObject(Manager, Object);
        throw;
    }
    Manager.SessionManager->ReportCreateStatus(BVX_STATUS_DONE, *Object);
}

// ALTER: the checks, the catalog update begun, the object found and its
// manager locked exclusively until End or Cancel.
template <class TObject>
TObject* BeginAlterSchemaObject(TBVXLocalDatabaseManager& Manager,
                                TBVXPrivilegedConfigObjects& List, const TSchemaKind& Kind,
                                const std::string& Name) {
    const std::string Statement = StatementText("ALTER", Kind, Name);
    CheckStatement(Manager, Statement, true);
    TBVXCatalogChange Change(Manager, TBVXDefinitionVerb::Alter);
    try {
        auto& Object = static_cast<TObject&>(
            *List.FindByNameFor(Name, Manager.SessionManager->GetCurrentUser(), true));
        Change.Started(Object);
        Manager.SessionManager->CheckPrivilege(*Manager.Database, piAlter, Statement);
        Kind.Managers->GetManager(Object)->LockObject(LOCK_EXCLUSIVE);
        return &Object;
    } catch (...) {
        Change.Fail();
        throw;
    }
}

// Gives back the lock BeginAlterSchemaObject took.
void UnlockAltered(const TSchemaKind& Kind, TBVXPrivilegedSchemaObject& Object) {
    try {
        Kind.Managers->GetManager(Object)->UnlockObject(LOCK_EXCLUSIVE);
    } catch (...) {
        // An unlock that fails leaves the byte to the process's exit.
    }
}

void CancelAlterSchemaObject(TBVXLocalDatabaseManager& Manager, const TSchemaKind& Kind,
                             TBVXPrivilegedSchemaObject* Object) {
    if (Object) UnlockAltered(Kind, *Object);
    std::exception_ptr Failure;
    if (Object)
        KeepFirstFailure(Failure, [&] {
            Manager.SessionManager->ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Object);
        });
    CancelCatalogUpdate(Manager);
    if (Failure) std::rethrow_exception(Failure);
}

void EndAlterSchemaObject(TBVXLocalDatabaseManager& Manager, const TSchemaKind& Kind,
                          TBVXPrivilegedSchemaObject* Object) {
    try {
        Object->Validate();
        Manager.CatalogManager->EndUpdate();
    } catch (...) {
        CancelAlterSchemaObject(Manager, Kind, Object);
        throw;
    }
    UnlockAltered(Kind, *Object);
    Manager.SessionManager->ReportAlterStatus(BVX_STATUS_DONE, *Object);
}

// DROP: the object (looked up in Lists in order) leaves its list under its
// manager's exclusive lock, and goes with its manager once the update has
// committed. The database's Drop privilege is checked unless the object is
// temporary.
void DropSchemaObject(TBVXLocalDatabaseManager& Manager, const TSchemaKind& Kind,
                      std::initializer_list<TBVXPrivilegedConfigObjects*> Lists,
                      const std::string& Name) {
    const std::string Statement = StatementText("DROP", Kind, Name);
    CheckStatement(Manager, Statement, true);
    TBVXCatalogChange Change(Manager, TBVXDefinitionVerb::Drop);
    TBVXPrivilegedSchemaObject* Object = nullptr;
    TBVXConfigObjects* Owner = nullptr;
    int32_t Position = -1;
    try {
        TBVXUser* User = Manager.SessionManager->GetCurrentUser();
        for (TBVXPrivilegedConfigObjects* List : Lists)
            if (!Object)
                Object = static_cast<TBVXPrivilegedSchemaObject*>(
                    List->FindByNameFor(Name, User, false));
        if (!Object) (*Lists.begin())->RaiseNotFoundByName(Name);
        Change.Started(*Object);
        if (!Object->Temporary)
            Manager.SessionManager->CheckPrivilege(*Manager.Database, piDrop, Statement);
        CheckNotSystemFor(Manager, *Object);
        if (Kind.TableNumber)
            CheckTableNotReferenced(*Manager.Catalog, *Object, "dropped");
        else
            Object->CheckNotReferenced("dropped");
        TExclusiveLock Lock(*Kind.Managers, *Object);
        Owner = static_cast<TBVXConfigObjects*>(Object->Parent);
        Position = Object->Position;
        Owner->Extract(Object);
        Change.Commit();
    } catch (...) {
        if (Position >= 0) {
            try {
                Object->Removed = false;
                Owner->Insert(Position, Object);
            } catch (...) {
                // A base object comes back with the catalog's re-read.
            }
        }
        Change.Fail();
        throw;
    }
    Kind.Managers->FreeManager(*Object);
    if (Object->Temporary) Manager.RefreshTemporaryViewsTable();
    delete Object;
}

// RENAME: under the manager's exclusive lock every object that refers to
// this one takes the new name, then the object itself (and its stored name
// unless it is temporary).
void RenameSchemaObject(TBVXLocalDatabaseManager& Manager, const TSchemaKind& Kind,
                        TBVXPrivilegedConfigObjects& List, const std::string& Name,
                        const std::string& NewName, TBVXPrivilegedSchemaObject* Found) {
    const std::string Statement =
        FormatText(std::string("RENAME ") + Kind.Noun + " %s TO %s", {Name, NewName});
    CheckStatement(Manager, Statement, true);
    TBVXCatalogChange Change(Manager, TBVXDefinitionVerb::Rename);
    try {
        TBVXPrivilegedSchemaObject* Object =
            Found ? Found
                  : static_cast<TBVXPrivilegedSchemaObject*>(
                        List.FindByNameFor(Name, Manager.SessionManager->GetCurrentUser(), true));
        Change.Started(*Object);
        if (!Object->Temporary)
            Manager.SessionManager->CheckPrivilege(*Manager.Database, piAlter, Statement);
        CheckNotSystemFor(Manager, *Object);
        auto* Owner = static_cast<TBVXConfigObjects*>(Object->Parent);
        Owner->CheckRename(*Object, NewName);
        TExclusiveLock Lock(*Kind.Managers, *Object);
        if (Kind.TableNumber)
            RenameTableReferences(*Manager.Catalog, *Object, NewName);
        else
            Object->RenameReferences(NewName);
        Object->SetName(NewName);
        if (!Object->Temporary) Object->StoredName = NewName;
        if (auto* Routine = dynamic_cast<TBVXRoutine*>(Object)) Routine->Routine->Rename(NewName);
        Object->Validate();
        Change.Commit();
    } catch (...) {
        Change.Fail();
        throw;
    }
}

// ---- objects of a table: triggers and indexes ----

// The table a trigger or index statement names: a base table, or with
// Temporary also a temporary one (found first), looked up with the current
// user's privilege check (401 when missing).
TBVXBaseTable& FindOwningTable(TBVXLocalDatabaseManager& Manager, const std::string& Name,
                               bool Temporary) {
    TBVXUser* User = Manager.SessionManager->GetCurrentUser();
    TBVXSchema& Schema = *Manager.Catalog->DefaultSchema;
    if (Temporary)
        return *static_cast<TBVXBaseTable*>(
            Manager.Catalog->FindBaseTable(&Schema, Name, true, true, User));
    return *static_cast<TBVXBaseTable*>(Schema.BaseTables->FindByNameFor(Name, User, true));
}

// The table that owns a trigger or index through its list.
TBVXBaseTable& OwningTable(const TBVXConfigObject& Object) {
    return *static_cast<TBVXBaseTable*>(Object.Parent->Parent);
}

// The opened table manager of Table, held exclusively (kind 2, which fails
// while another session has the table open).
TBVXTableManager& OpenTableExclusive(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) {
    return static_cast<TBVXTableManager&>(
        *Manager.TableManagers->OpenManager(Table, LOCK_EXCLUSIVE));
}

// Closes the open that OpenTableExclusive made; in a failure path what
// closing raises is dropped, so that the statement's failure passes on.
void CloseTable(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) {
    Manager.TableManagers->GetManager(Table)->Close(false, true);
}
void CloseTableQuietly(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) noexcept {
    try {
        CloseTable(Manager, Table);
    } catch (...) {
        // The statement's own failure is the one passed on.
    }
}

// A position a statement gave for a trigger among Count triggers: negative
// counts as 0, beyond the end appends.
int32_t TriggerPosition(int32_t Position, int32_t Count) {
    if (Position < 0) return 0;
    return Position > Count ? Count : Position;
}

// The trigger of a table-owned statement, with its table; 401 when either
// is missing.
TBVXTrigger& FindTrigger(TBVXBaseTable& Table, const std::string& Name) {
    return *static_cast<TBVXTrigger*>(Table.Triggers->FindByName(Name, true));
}

}  // namespace

// ---- views ----

TBVXView* TBVXLocalDatabaseManager::BeginCreateView(const std::string& Name) {
    return BeginCreateSchemaObject<TBVXView>(*this, *Catalog->DefaultSchema->Views, ViewKind(*this),
                                             Name);
}

void TBVXLocalDatabaseManager::EndCreateView(TBVXView* View) {
    EndCreateObject(*this, *Catalog->DefaultSchema->Views, View);
}

void TBVXLocalDatabaseManager::CancelCreateView(TBVXView* View) {
    CancelCreateObject(*this, View);
}

TBVXView* TBVXLocalDatabaseManager::BeginAlterView(const std::string& Name) {
    return BeginAlterSchemaObject<TBVXView>(*this, *Catalog->DefaultSchema->Views, ViewKind(*this),
                                            Name);
}

void TBVXLocalDatabaseManager::EndAlterView(TBVXView* View) {
    EndAlterSchemaObject(*this, ViewKind(*this), View);
}

void TBVXLocalDatabaseManager::CancelAlterView(TBVXView* View) {
    CancelAlterSchemaObject(*this, ViewKind(*this), View);
}

void TBVXLocalDatabaseManager::DropView(const std::string& Name) {
    TBVXSchema& Schema = *Catalog->DefaultSchema;
    DropSchemaObject(*this, ViewKind(*this), {Schema.TemporaryViews.get(), Schema.Views.get()},
                     Name);
}

void TBVXLocalDatabaseManager::RenameView(const std::string& Name, const std::string& NewName) {
    TBVXSchema& Schema = *Catalog->DefaultSchema;
    // A session's temporary view is found first, as DROP VIEW finds it.
    auto* Temporary = static_cast<TBVXPrivilegedSchemaObject*>(
        Schema.TemporaryViews->FindByNameFor(Name, SessionManager->GetCurrentUser(), false));
    RenameSchemaObject(*this, ViewKind(*this), *Schema.Views, Name, NewName, Temporary);
}

// ---- functions and procedures ----

TBVXFunction* TBVXLocalDatabaseManager::BeginCreateFunction(const std::string& Name) {
    return BeginCreateSchemaObject<TBVXFunction>(*this, *Catalog->DefaultSchema->Functions,
                                                 FunctionKind(*this), Name);
}

void TBVXLocalDatabaseManager::EndCreateFunction(TBVXFunction* Function) {
    EndCreateObject(*this, *Catalog->DefaultSchema->Functions, Function);
}

void TBVXLocalDatabaseManager::CancelCreateFunction(TBVXFunction* Function) {
    CancelCreateObject(*this, Function);
}

TBVXFunction* TBVXLocalDatabaseManager::BeginAlterFunction(const std::string& Name) {
    return BeginAlterSchemaObject<TBVXFunction>(*this, *Catalog->DefaultSchema->Functions,
                                                FunctionKind(*this), Name);
}

void TBVXLocalDatabaseManager::EndAlterFunction(TBVXFunction* Function) {
    EndAlterSchemaObject(*this, FunctionKind(*this), Function);
}

void TBVXLocalDatabaseManager::CancelAlterFunction(TBVXFunction* Function) {
    CancelAlterSchemaObject(*this, FunctionKind(*this), Function);
}

void TBVXLocalDatabaseManager::DropFunction(const std::string& Name) {
    DropSchemaObject(*this, FunctionKind(*this), {Catalog->DefaultSchema->Functions.get()}, Name);
}

void TBVXLocalDatabaseManager::RenameFunction(const std::string& Name, const std::string& NewName) {
    RenameSchemaObject(*this, FunctionKind(*this), *Catalog->DefaultSchema->Functions, Name,
                       NewName, nullptr);
}

TBVXProcedure* TBVXLocalDatabaseManager::BeginCreateProcedure(const std::string& Name) {
    return BeginCreateSchemaObject<TBVXProcedure>(*this, *Catalog->DefaultSchema->Procedures,
                                                  ProcedureKind(*this), Name);
}

void TBVXLocalDatabaseManager::EndCreateProcedure(TBVXProcedure* Procedure) {
    EndCreateObject(*this, *Catalog->DefaultSchema->Procedures, Procedure);
}

void TBVXLocalDatabaseManager::CancelCreateProcedure(TBVXProcedure* Procedure) {
    CancelCreateObject(*this, Procedure);
}

TBVXProcedure* TBVXLocalDatabaseManager::BeginAlterProcedure(const std::string& Name) {
    return BeginAlterSchemaObject<TBVXProcedure>(*this, *Catalog->DefaultSchema->Procedures,
                                                 ProcedureKind(*this), Name);
}

void TBVXLocalDatabaseManager::EndAlterProcedure(TBVXProcedure* Procedure) {
    EndAlterSchemaObject(*this, ProcedureKind(*this), Procedure);
}

void TBVXLocalDatabaseManager::CancelAlterProcedure(TBVXProcedure* Procedure) {
    CancelAlterSchemaObject(*this, ProcedureKind(*this), Procedure);
}

void TBVXLocalDatabaseManager::DropProcedure(const std::string& Name) {
    DropSchemaObject(*this, ProcedureKind(*this), {Catalog->DefaultSchema->Procedures.get()}, Name);
}

void TBVXLocalDatabaseManager::RenameProcedure(const std::string& Name,
                                               const std::string& NewName) {
    RenameSchemaObject(*this, ProcedureKind(*this), *Catalog->DefaultSchema->Procedures, Name,
                       NewName, nullptr);
}

// ---- triggers ----

TBVXTrigger* TBVXLocalDatabaseManager::BeginCreateTrigger(const std::string& TriggerName,
                                                          const std::string& TableName) {
    const std::string Statement = FormatText("CREATE TRIGGER %s ON %s", {TriggerName, TableName});
    CheckStatement(*this, Statement, true);
    CatalogManager->BeginUpdate();
    TBVXBaseTable* Table = nullptr;
    std::unique_ptr<TBVXConfigObject> Made;
    try {
        TBVXBaseTable& Found = FindOwningTable(*this, TableName, false);
        SessionManager->CheckPrivilege(Found, piCreate, Statement);
        CheckNotSystemFor(*this, Found);
        OpenTableExclusive(*this, Found);
        Table = &Found;
        Made = Found.Triggers->NewItem();
        Made->Name = TriggerName;
        SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, *Made);
    } catch (...) {
        Made.reset();
        if (Table) CloseTableQuietly(*this, *Table);
        CancelCatalogUpdate(*this);
        throw;
    }
    return static_cast<TBVXTrigger*>(Made.release());
}

void TBVXLocalDatabaseManager::EndCreateTrigger(TBVXTrigger* Trigger, bool AtPosition,
                                                int32_t Position) {
    TBVXBaseTable& Table = OwningTable(*Trigger);
    try {
        TBVXTriggers& Triggers = *Table.Triggers;
        if (AtPosition)
            Triggers.Insert(TriggerPosition(Position, Triggers.Count), Trigger);
        else
            Triggers.Add(Trigger);
        CatalogManager->EndUpdate();
    } catch (...) {
        CancelCreateTrigger(Trigger);
        throw;
    }
    CloseTable(*this, Table);
    SessionManager->ReportCreateStatus(BVX_STATUS_DONE, *Trigger);
}

void TBVXLocalDatabaseManager::CancelCreateTrigger(TBVXTrigger* Trigger) {
    if (!Trigger) {
        CancelCatalogUpdate(*this);
        return;
    }
    TBVXBaseTable& Table = OwningTable(*Trigger);
    CloseTableQuietly(*this, Table);
    CancelCreateObject(*this, Trigger);
}

TBVXTrigger* TBVXLocalDatabaseManager::BeginAlterTrigger(const std::string& TriggerName,
                                                         const std::string& TableName) {
    const std::string Statement = FormatText("ALTER TRIGGER %s ON %s", {TriggerName, TableName});
    CheckStatement(*this, Statement, true);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Alter);
    try {
        TBVXBaseTable& Table = FindOwningTable(*this, TableName, false);
        TBVXTrigger& Trigger = FindTrigger(Table, TriggerName);
        Change.Started(Trigger);
        SessionManager->CheckPrivilege(Table, piAlter, Statement);
        OpenTableExclusive(*this, Table);
        return &Trigger;
    } catch (...) {
        Change.Fail();
        throw;
    }
}

void TBVXLocalDatabaseManager::EndAlterTrigger(TBVXTrigger* Trigger, bool AtPosition,
                                               int32_t Position) {
    TBVXBaseTable& Table = OwningTable(*Trigger);
    try {
        if (AtPosition) {
            TBVXTriggers& Triggers = *Table.Triggers;
            Triggers.Extract(Trigger);
            Trigger->Removed = false;
            Triggers.Insert(TriggerPosition(Position, Triggers.Count), Trigger);
        } else {
            Trigger->Validate();
        }
        CatalogManager->EndUpdate();
    } catch (...) {
        CancelAlterTrigger(Trigger);
        throw;
    }
    CloseTable(*this, Table);
    SessionManager->ReportAlterStatus(BVX_STATUS_DONE, *Trigger);
}

void TBVXLocalDatabaseManager::CancelAlterTrigger(TBVXTrigger* Trigger) {
    if (Trigger) {
        TBVXBaseTable& Table = OwningTable(*Trigger);
        // A trigger a failed move left unlisted goes back before the catalog
        // is read again, which then restores its place and definition.
        if (Table.Triggers->IndexOf(Trigger) < 0) {
            try {
                Trigger->Removed = false;
                Table.Triggers->Add(Trigger);
            } catch (...) {
                // Read back with the catalog as a new object; this one goes.
                delete Trigger;
                Trigger = nullptr;
            }
        }
        CloseTableQuietly(*this, Table);
    }
    std::exception_ptr Failure;
    if (Trigger)
        KeepFirstFailure(
            Failure, [&] { SessionManager->ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Trigger); });
    CancelCatalogUpdate(*this);
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::DropTrigger(const std::string& TriggerName,
                                           const std::string& TableName) {
    const std::string Statement = FormatText("DROP TRIGGER %s FROM %s", {TriggerName, TableName});
    CheckStatement(*this, Statement, true);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Drop);
    TBVXBaseTable* Table = nullptr;
    TBVXTrigger* Trigger = nullptr;
    int32_t Position = -1;
    try {
        TBVXBaseTable& Found = FindOwningTable(*this, TableName, false);
        Trigger = &FindTrigger(Found, TriggerName);
        Change.Started(*Trigger);
        SessionManager->CheckPrivilege(Found, piDrop, Statement);
        CheckNotSystemFor(*this, Found);
        Trigger->CheckNotReferenced("dropped");
        OpenTableExclusive(*this, Found);
        Table = &Found;
        Position = Trigger->Position;
        Found.Triggers->Extract(Trigger);
        Change.Commit();
    } catch (...) {
        if (Position >= 0) {
            try {
                Trigger->Removed = false;
                Table->Triggers->Insert(Position, Trigger);
            } catch (...) {
                // The catalog's re-read brings the trigger back.
                delete Trigger;
            }
        }
        if (Table) CloseTableQuietly(*this, *Table);
        Change.Fail();
        throw;
    }
    delete Trigger;
    CloseTable(*this, *Table);
}

void TBVXLocalDatabaseManager::RenameTrigger(const std::string& TriggerName,
                                             const std::string& TableName,
                                             const std::string& NewName) {
    const std::string Statement =
        FormatText("RENAME TRIGGER %s ON %s TO %s", {TriggerName, TableName, NewName});
    CheckStatement(*this, Statement, true);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Rename);
    TBVXBaseTable* Table = nullptr;
    try {
        TBVXBaseTable& Found = FindOwningTable(*this, TableName, false);
        TBVXTrigger& Trigger = FindTrigger(Found, TriggerName);
        Change.Started(Trigger);
        SessionManager->CheckPrivilege(Found, piAlter, Statement);
        CheckNotSystemFor(*this, Found);
        Found.Triggers->CheckRename(Trigger, NewName);
        OpenTableExclusive(*this, Found);
        Table = &Found;
        Trigger.RenameReferences(NewName);
        Trigger.SetName(NewName);
        Trigger.Validate();
        Change.Commit();
    } catch (...) {
        if (Table) CloseTableQuietly(*this, *Table);
        Change.Fail();
        throw;
    }
    CloseTable(*this, *Table);
}

namespace {

// ENABLE or DISABLE TRIGGER: the flag changes in the loaded catalog only,
// under its read bracket; it is not stored, so the next reading of the
// catalog enables the trigger again.
void SetTriggerEnabled(TBVXLocalDatabaseManager& Manager, const std::string& TriggerName,
                       const std::string& TableName, bool Enabled) {
    const std::string Statement = FormatText(
        Enabled ? "ENABLE TRIGGER %s ON %s" : "DISABLE TRIGGER %s ON %s", {TriggerName, TableName});
    CheckStatement(Manager, Statement, true);
    TBVXTrigger* Trigger = nullptr;
    Manager.CatalogManager->BeginRead();
    try {
        TBVXBaseTable& Table = FindOwningTable(Manager, TableName, false);
        Trigger = &FindTrigger(Table, TriggerName);
        Manager.SessionManager->CheckPrivilege(Table, piAlter, Statement);
        CheckNotSystemFor(Manager, Table);
        Trigger->Enabled = Enabled;
        MarkInformationTableUnfilled(*Manager.Catalog, TBVXTriggers::GetSystemTableName());
    } catch (...) {
        Manager.CatalogManager->EndRead();
        throw;
    }
    Manager.CatalogManager->EndRead();
    if (Enabled)
        Manager.SessionManager->ReportEnabledStatus(*Trigger);
    else
        Manager.SessionManager->ReportDisabledStatus(*Trigger);
}

}  // namespace

void TBVXLocalDatabaseManager::EnableTrigger(const std::string& TriggerName,
                                             const std::string& TableName) {
    SetTriggerEnabled(*this, TriggerName, TableName, true);
}

void TBVXLocalDatabaseManager::DisableTrigger(const std::string& TriggerName,
                                              const std::string& TableName) {
    SetTriggerEnabled(*this, TriggerName, TableName, false);
}

// ---- indexes ----

namespace {

// The index of a table-owned statement; 401 when missing.
TBVXIndex& FindIndex(TBVXBaseTable& Table, const std::string& Name) {
    return *static_cast<TBVXIndex*>(Table.Indexes->FindByName(Name, true));
}

// Commits an index change the table's files already carry, with the
// table's new structure ID for their headers; when the catalog cannot be
// written the files take the change back before the failure passes on.
void CommitIndexChange(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table,
                       TBVXTableManager& Files) {
    Table.UpdateStructureID();
    try {
        Files.SetStructureID(Table.StructureID);
        Manager.CatalogManager->EndUpdate();
    } catch (...) {
        try {
            Files.CancelIndexChange();
        } catch (...) {
            // The failure of the catalog write is the one passed on.
        }
        throw;
    }
}

// The end of an index change that went in: the table closed, and the undo
// copy of its index file, no longer needed, deleted.
void FinishIndexChange(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) {
    auto* Files = static_cast<TBVXTableManager*>(Manager.TableManagers->GetManager(Table));
    // The changed index is durable before the statement ends.
    Files->FlushHeaders();
    CloseTable(Manager, Table);
    Files->DeleteOldCopies();
}

}  // namespace

TBVXIndex* TBVXLocalDatabaseManager::BeginCreateIndex(const std::string& IndexName,
                                                      const std::string& TableName) {
    const std::string Statement = FormatText("CREATE INDEX %s ON %s", {IndexName, TableName});
    CheckStatement(*this, Statement, false);
    CatalogManager->BeginUpdate();
    std::unique_ptr<TBVXConfigObject> Made;
    try {
        TBVXBaseTable& Table = FindOwningTable(*this, TableName, true);
        if (!Table.Temporary && !Table.Internal) {
            CheckNoTransaction(Statement);
            SessionManager->CheckPrivilege(Table, piCreate, Statement);
        }
        CheckNotSystemFor(*this, Table);
        Made = Table.Indexes->NewItem();
        Made->Name = IndexName;
        SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, *Made);
    } catch (...) {
        Made.reset();
        CancelCatalogUpdate(*this);
        throw;
    }
    return static_cast<TBVXIndex*>(Made.release());
}

void TBVXLocalDatabaseManager::EndCreateIndex(TBVXIndex* Index) {
    TBVXBaseTable& Table = OwningTable(*Index);
    TBVXTableManager* Files = nullptr;
    bool Built = false;
    std::unique_ptr<TBVXExclusiveHold> Hold;
    try {
        // Held until the undo copy of the index file is gone.
        Hold = std::make_unique<TBVXExclusiveHold>(*this, Table);
        Files = &OpenTableExclusive(*this, Table);
        Table.Indexes->Add(Index);
        Built = Files->AddIndex(Index->Position, false);
        if (Built) CommitIndexChange(*this, Table, *Files);
    } catch (...) {
        if (Files) CloseTableQuietly(*this, Table);
        CancelCreateIndex(Index);
        throw;
    }
    if (!Built) {
        CloseTableQuietly(*this, Table);
        CancelCreateIndex(Index);
        return;
    }
    SessionManager->ReportCreateStatus(BVX_STATUS_DONE, *Index);
    FinishIndexChange(*this, Table);
}

void TBVXLocalDatabaseManager::CancelCreateIndex(TBVXIndex* Index) {
    CancelCreateObject(*this, Index);
}

TBVXIndex* TBVXLocalDatabaseManager::BeginAlterIndex(const std::string& IndexName,
                                                     const std::string& TableName) {
    const std::string Statement = FormatText("ALTER INDEX %s ON %s", {IndexName, TableName});
    CheckStatement(*this, Statement, true);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Alter);
    TBVXBaseTable* Opened = nullptr;
    try {
        TBVXBaseTable& Table = FindOwningTable(*this, TableName, false);
        TBVXIndex& Index = FindIndex(Table, IndexName);
        Change.Started(Index);
        SessionManager->CheckPrivilege(Table, piAlter, Statement);
        CheckNotSystemFor(*this, Index);
        // The table stays open and held until End or Cancel, so that its
        // index file and the undo copy DropIndex takes stay this session's.
        TBVXTableManager& Files = OpenTableExclusive(*this, Table);
        Opened = &Table;
        Files.DropIndex(Index.Position);
        return &Index;
    } catch (...) {
        if (Opened) CloseTableQuietly(*this, *Opened);
        Change.Fail();
        throw;
    }
}

void TBVXLocalDatabaseManager::EndAlterIndex(TBVXIndex* Index) {
    TBVXBaseTable& Table = OwningTable(*Index);
    auto& Files = static_cast<TBVXTableManager&>(*TableManagers->GetManager(Table));
    bool Built = false;
    try {
        Index->Validate();
        Built = Files.RebuildIndex(Index->Position);
        if (Built) CommitIndexChange(*this, Table, Files);
    } catch (...) {
        CancelAlterIndex(Index);
        throw;
    }
    if (!Built) {
        CancelAlterIndex(Index);
        return;
    }
    SessionManager->ReportAlterStatus(BVX_STATUS_DONE, *Index);
    FinishIndexChange(*this, Table);
}

void TBVXLocalDatabaseManager::CancelAlterIndex(TBVXIndex* Index) {
    std::exception_ptr Failure;
    if (Index) {
        TBVXBaseTable& Table = OwningTable(*Index);
        auto& Files = static_cast<TBVXTableManager&>(*TableManagers->GetManager(Table));
        // The keys BeginAlterIndex dropped come back from the undo copy.
        KeepFirstFailure(Failure, [&] { Files.CancelIndexChange(); });
        CloseTableQuietly(*this, Table);
        KeepFirstFailure(Failure,
                         [&] { SessionManager->ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Index); });
    }
    CancelCatalogUpdate(*this);
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::DropIndex(const std::string& IndexName,
                                         const std::string& TableName) {
    const std::string Statement = FormatText("DROP INDEX %s FROM %s", {IndexName, TableName});
    CheckStatement(*this, Statement, false);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Drop);
    TBVXBaseTable* Table = nullptr;
    TBVXTableManager* Files = nullptr;
    TBVXIndex* Index = nullptr;
    int32_t Position = -1;
    try {
        TBVXBaseTable& Found = FindOwningTable(*this, TableName, true);
        Index = &FindIndex(Found, IndexName);
        Change.Started(*Index);
        if (!Found.Temporary && !Found.Internal) {
            CheckNoTransaction(Statement);
            SessionManager->CheckPrivilege(Found, piDrop, Statement);
        }
        CheckNotSystemFor(*this, *Index);
        Index->CheckNotReferenced("dropped");
        Files = &OpenTableExclusive(*this, Found);
        Table = &Found;
        if (!Files->RemoveIndex(Index->Position, true)) {
            // The index file could not finish: the index stays.
            CloseTableQuietly(*this, Found);
            Change.Fail();
            return;
        }
        Position = Index->Position;
        Found.Indexes->Extract(Index);
        CommitIndexChange(*this, Found, *Files);
    } catch (...) {
        if (Position >= 0) {
            try {
                Index->Removed = false;
                Table->Indexes->Insert(Position, Index);
            } catch (...) {
                // The catalog's re-read brings the index back.
                delete Index;
            }
        }
        if (Table) CloseTableQuietly(*this, *Table);
        Change.Fail();
        throw;
    }
    SessionManager->ReportDropStatus(BVX_STATUS_DONE, *Index);
    delete Index;
    FinishIndexChange(*this, *Table);
}

void TBVXLocalDatabaseManager::RenameIndex(const std::string& IndexName,
                                           const std::string& TableName,
                                           const std::string& NewName) {
    const std::string Statement =
        FormatText("RENAME INDEX %s ON %s TO %s", {IndexName, TableName, NewName});
    CheckStatement(*this, Statement, false);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Rename);
    TBVXBaseTable* Table = nullptr;
    try {
        TBVXBaseTable& Found = FindOwningTable(*this, TableName, true);
        TBVXIndex& Index = FindIndex(Found, IndexName);
        Change.Started(Index);
        if (!Found.Temporary && !Found.Internal) {
            CheckNoTransaction(Statement);
            SessionManager->CheckPrivilege(Found, piAlter, Statement);
        }
        CheckNotSystemFor(*this, Index);
        Found.Indexes->CheckRename(Index, NewName);
        OpenTableExclusive(*this, Found);
        Table = &Found;
        Index.RenameReferences(NewName);
        Index.SetName(NewName);
        Index.Validate();
        Change.Commit();
    } catch (...) {
        if (Table) CloseTableQuietly(*this, *Table);
        Change.Fail();
        throw;
    }
    CloseTable(*this, *Table);
}

}  // namespace dbengine
