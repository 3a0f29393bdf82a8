// Temporary tables and views of a database manager: the internal result
// tables of queries and CREATE TEMPORARY TABLE, the temporary views that
// derived tables become, and their removal, with their managers and files,
// when a query lets go of them or the database closes.
#include <exception>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// A view compiled while a temporary table stood in for a table of its name
// (the working copy of an altered table is found first by name and takes
// the table's references) is bound to it: before the table goes, each such
// view is uncompiled, so that its next use binds it to what is there then.
void LetViewsGoOf(TBVXCatalog& Catalog, const TBVXBaseTable& Dropped) {
    TBVXViews& Views = *Catalog.DefaultSchema->Views;
    for (int32_t i = 0; i < Views.Count; ++i) {
        TBVXView& View = *Views.GetItem(i);
        for (const TBVXConfigObject* Used : View.ReferencedVirtualTables->Items)
            if (Used == &Dropped) {
                View.Uncompile();
                break;
            }
    }
}

// The manager a list keeps for Object, without making one; nullptr when
// there is none (or no list any more).
TBVXSchemaObjectManager* ExistingManager(TBVXSchemaObjectManagers* Managers,
                                         TBVXPrivilegedSchemaObject& Object) {
    if (!Managers || Object.ManagerHandle == 0 ||
        !Managers->Handles->IsValidHandle(Object.ManagerHandle))
        return nullptr;
    auto* Found =
        static_cast<TBVXSchemaObjectManager*>(Managers->Handles->GetObject(Object.ManagerHandle));
    return Found && Found->SchemaObject == &Object ? Found : nullptr;
}

// Takes Object's manager out of use: locked exclusively when asked (which
// fails while the manager is open), closed, for a table its files and their
// old copies deleted, and freed. Nothing when Object has no manager.
void DiscardManager(TBVXSchemaObjectManagers* Managers, TBVXPrivilegedSchemaObject& Object,
                    bool Lock) {
    TBVXSchemaObjectManager* Manager = ExistingManager(Managers, Object);
    if (!Manager) return;
    const bool Locked = Lock && Manager->LockObject(LOCK_EXCLUSIVE);
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [Manager] { Manager->ForceClose(); });
    if (auto* Table = dynamic_cast<TBVXTableManager*>(Manager)) {
        // Deleting ignores missing files; the files are closed by now.
        KeepFirstFailure(Failure, [Table] { Table->DeleteFiles(); });
        KeepFirstFailure(Failure, [Table] { Table->DeleteOldCopies(); });
    }
    if (Locked) KeepFirstFailure(Failure, [Manager] { Manager->UnlockObject(LOCK_EXCLUSIVE); });
    Managers->FreeManager(Object);
    if (Failure) std::rethrow_exception(Failure);
}

// The owning list of a listed object; nullptr for one in no list.
TBVXConfigObjects* ListOf(TBVXConfigObject& Object) {
    auto* List = dynamic_cast<TBVXConfigObjects*>(Object.Parent);
    return List && List->IndexOf(&Object) >= 0 ? List : nullptr;
}

// Takes Object out of its list (when listed) and frees it.
void FreeListed(TBVXConfigObject* Object) {
    if (TBVXConfigObjects* List = ListOf(*Object)) List->Extract(Object);
    delete Object;
}

// Every object of the temporary list that ListIn gives for each schema of
// Catalog, from the last: its manager in Managers taken out of use (locked
// exclusively first), then the object removed and freed. An object whose
// manager cannot be taken is still in use: it stays, the others go, and the
// first failure passes on at the end.
template <class TList>
void DropAllOf(TBVXCatalog& Catalog, TBVXSchemaObjectManagers* Managers, TList ListIn) {
    std::exception_ptr Failure;
    for (int32_t s = 0; s < Catalog.Schemas->Count; ++s) {
        TBVXConfigObjects& List = ListIn(*static_cast<TBVXSchema*>(Catalog.Schemas->Items[s]));
        for (int32_t i = List.Count - 1; i >= 0; --i) {
            auto* Object =
                static_cast<TBVXPrivilegedSchemaObject*>(List.Items[static_cast<size_t>(i)]);
            try {
                DiscardManager(Managers, *Object, true);
            } catch (...) {
                if (!Failure) Failure = std::current_exception();
                continue;
            }
            FreeListed(Object);
        }
    }
    if (Failure) std::rethrow_exception(Failure);
}

// A user's temporary table (CREATE TEMPORARY TABLE), not a query's result
// table nor the working copy of an ALTER.
bool IsUserTable(const TBVXBaseTable& Table) {
    return Table.Temporary && !Table.Internal && !Table.WorkingCopy;
}

// The prefix of a temporary table's stored name: computer name, process ID,
// thread ID and tick count (in decimal) and the database name, so that the
// files of two sessions or processes sharing the folder never meet.
std::string StoredNamePrefix(TBVXLocalSession& Session, const std::string& DatabaseName) {
    auto Prefix = [&](const TBVXEnvironment& Environment) {
        return Environment.GetComputerName() + std::to_string(Environment.GetProcessID()) +
               std::to_string(Environment.GetThreadID()) +
               std::to_string(static_cast<uint32_t>(Session.GetEngineSession().GetTickCount())) +
               DatabaseName;
    };
    const TBVXEngineManager* Engine = Session.GetEngineSession().EngineManager;
    if (Engine && Engine->Environment) return Prefix(*Engine->Environment);
    // A session without an engine (tests of the catalog alone).
    static const TBVXEnvironment Standalone;
    return Prefix(Standalone);
}

// Marks the Information table Name of Catalog for refilling at its next
// open; nothing without the Information schema.
void MarkInformationTable(TBVXCatalog& Catalog, const std::string& Name) {
    TBVXSchema* Schema = Catalog.InformationSchema;
    if (!Schema) return;
    if (auto* Table = static_cast<TBVXBaseTable*>(Schema->BaseTables->FindByName(Name, false)))
        Table->RowsFilled = false;
}

}  // namespace

// ---- temporary tables ----

TBVXBaseTable* TBVXLocalDatabaseManager::CreateTemporaryTable(const std::string& Name,
                                                              bool UserTable) {
    TBVXUser* User = SessionManager->GetCurrentUser();
    if (UserTable) {
        const std::string Operation = FormatText("CREATE TEMPORARY TABLE %s", {Name});
        CheckOpen(Operation);
        CheckWritable(Operation);
        const TBVXConfig* Config = SessionManager->GetConfig();
        if (!Config || !User || User != Config->AdministratorUser) Database->CheckNotSystem();
    }
    TBVXTemporaryTables& List = *Catalog->DefaultSchema->TemporaryTables;
    std::unique_ptr<TBVXPrivilegedConfigObject> Made = List.NewItemFor(User);
    auto* Table = static_cast<TBVXBaseTable*>(Made.get());
    if (UserTable) {
        Table->SetInternal(false);
        Table->SetTemporary(true);
        Table->Name = Name;
    } else {
        // A result table is no user's temporary table: it is listed as such
        // nowhere and its files go when the query drops it.
        Table->SetTemporary(false);
        Table->SetInternal(true);
        if (!Name.empty()) Table->Name = List.GetUniqueName(Name);
    }
    Table->StoredName = List.GetUniqueStoredName(StoredNamePrefix(*SessionManager, Database->Name));
    if (Table->Name.empty()) Table->Name = Table->StoredName;
    Table->GrantDefaultPrivileges();
    if (UserTable) SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, *Table);
    return static_cast<TBVXBaseTable*>(Made.release());
}

void TBVXLocalDatabaseManager::AddTemporaryTable(TBVXBaseTable* Table) {
    Catalog->DefaultSchema->TemporaryTables->Add(Table);
    if (!IsUserTable(*Table)) return;
    MarkInformationTable(*Catalog, TBVXTemporaryTables::GetSystemTableName());
    SessionManager->ReportCreateStatus(BVX_STATUS_DONE, *Table);
}

void TBVXLocalDatabaseManager::ReleaseTemporaryTable(TBVXBaseTable* Table) {
    if (!Table) return;
    if (IsUserTable(*Table)) SessionManager->ReportCreateStatus(BVX_STATUS_INCOMPLETE, *Table);
    if (!ListOf(*Table)) delete Table;
}

void TBVXLocalDatabaseManager::DropTemporaryTable(TBVXBaseTable*& Table) {
    TBVXBaseTable* Dropped = Table;
    if (!Dropped) return;
    Table = nullptr;
    // The manager goes first: it must not outlive the object it serves, and
    // a result table's files are deleted by nobody else.
    std::exception_ptr Failure;
    KeepFirstFailure(Failure,
                     [this, Dropped] { DiscardManager(TableManagers.get(), *Dropped, false); });
    LetViewsGoOf(*Catalog, *Dropped);
    FreeListed(Dropped);
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::DropAllTemporaryTables() {
    DropAllOf(*Catalog, TableManagers.get(),
              [](TBVXSchema& Schema) -> TBVXConfigObjects& { return *Schema.TemporaryTables; });
}

// ---- temporary views ----

void TBVXLocalDatabaseManager::RefreshTemporaryViewsTable() {
    MarkInformationTable(*Catalog, TBVXTemporaryViews::GetSystemTableName());
}

void TBVXLocalDatabaseManager::RemoveTemporaryView(TBVXConfigObject* View) {
    auto* Object = dynamic_cast<TBVXPrivilegedSchemaObject*>(View);
    if (!Object) return;
    std::exception_ptr Failure;
    KeepFirstFailure(Failure,
                     [this, Object] { DiscardManager(ViewManagers.get(), *Object, false); });
    FreeListed(Object);
    RefreshTemporaryViewsTable();
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::ReleaseTemporaryView(TBVXConfigObject* View) {
    auto* Object = dynamic_cast<TBVXPrivilegedSchemaObject*>(View);
    if (!Object) return;
    // A cursor still reads through the view: it stays until the database
    // closes.
    if (TBVXSchemaObjectManager* Manager = ExistingManager(ViewManagers.get(), *Object))
        if (Manager->RefCount > 0 || Manager->Opening) return;
    RemoveTemporaryView(Object);
}

void TBVXLocalDatabaseManager::DropAllTemporaryViews() {
    // The listing is refilled at its next open, also after a failure.
    RefreshTemporaryViewsTable();
    DropAllOf(*Catalog, ViewManagers.get(),
              [](TBVXSchema& Schema) -> TBVXConfigObjects& { return *Schema.TemporaryViews; });
}

}  // namespace dbengine
