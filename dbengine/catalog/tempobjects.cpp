// Temporary tables and views of a database manager: the internal result
// tables of queries and CREATE TEMPORARY TABLE, the temporary views that
// derived tables become, and their removal, with their managers and files,
// when a query lets go of them or the database closes.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablefiles.h"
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
    if (auto* Table = CastByClass<TBVXTableManager>(Manager)) {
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
    auto* List = CastByClass<TBVXConfigObjects>(Object.Parent);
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

// How many result tables a database keeps for reuse.
constexpr size_t kSpareResultTables = 4;

// The provisional name of a result table whose query has none: the table
// takes its stored name once it is listed.
const char* const kUnnamedResult = "__Result";

void PutShape(std::string& Shape, int64_t Value) {
    Shape.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

void PutShape(std::string& Shape, const std::string& Text) {
    PutShape(Shape, static_cast<int64_t>(Text.size()));
    Shape += Text;
}

// All that a reader of a result table can tell of it besides its name and
// rows: its owner, sizes and encryption, each column's name, type, layout
// and source, each index's columns and order. Two result tables of one shape
// serve a query alike.
std::string ResultTableShape(TBVXBaseTable& Table) {
    std::string shape;
    shape.reserve(256);
    PutShape(shape, Table.OwnerName);
    for (int64_t value : {int64_t{Table.Encrypted}, int64_t{Table.QueryResult},
                          int64_t{Table.RowSize}, int64_t{Table.IndexPageSize},
                          int64_t{Table.BlobBlockSize}, int64_t{Table.MaxRowBufferSize},
                          int64_t{Table.MaxIndexBufferSize}, int64_t{Table.MaxBlobBufferSize},
                          int64_t{Table.Columns->Count}, int64_t{Table.Indexes->Count}})
        PutShape(shape, value);
    for (int32_t i = 0; i < Table.Columns->Count; ++i) {
        const TBVXColumn& column = *Table.Columns->GetItem(i);
        PutShape(shape, column.Name);
        PutShape(shape, column.Description);
        PutShape(shape, column.SourceColumnName);
        for (int64_t value :
             {int64_t{column.Hidden}, int64_t{column.ReadOnly}, int64_t{column.Offset},
              int64_t{column.DataType}, int64_t{column.SubType}, int64_t{column.Length},
              int64_t{column.StorageSize}, int64_t{column.Scale}, int64_t{column.Collation},
              int64_t{column.NotNull}, int64_t{column.Compression}, int64_t{column.Generated},
              int64_t{column.Identity}, int64_t{column.Computed}, int64_t{column.HasDefault},
              int64_t{column.SourceInUniqueKey}, int64_t{column.SourceInPrimaryKey}})
            PutShape(shape, value);
    }
    for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
        TBVXIndex& index = *Table.Indexes->GetItem(i);
        PutShape(shape, index.Name);
        PutShape(shape, int64_t{index.Hidden});
        PutShape(shape, int64_t{index.IndexType});
        PutShape(shape, int64_t{index.Columns->Count});
        for (int32_t k = 0; k < index.Columns->Count; ++k) {
            TBVXIndexColumn& key = *index.Columns->GetItem(k);
            const TBVXColumn* column = key.GetColumn();
            PutShape(shape, column ? int64_t{column->Position} : -1);
            PutShape(shape, int64_t{key.Collation});
            PutShape(shape, int64_t{key.CollationFromColumn});
            PutShape(shape, int64_t{key.Descending});
        }
    }
    return shape;
}

// Whether a file of Manager lives on disk: a result table whose files moved
// there (past the spill size) goes, files and all, as it always did; only
// those still in memory are kept for reuse.
bool OnDisk(TBVXTableManager& Manager) {
    for (TBVXTableFileManager* File : Manager.GetFiles()) {
        if (!File->FileStream) continue;
        const auto* Spill = dynamic_cast<const TBVXSpillFile*>(File->FileStream->File);
        if (!Spill || Spill->Spilled()) return true;
    }
    return false;
}

// A new internal table's stored name of its own, and its name when it has
// none yet.
void NameStoredTable(TBVXLocalSession& Session, const std::string& DatabaseName,
                     TBVXTemporaryTables& List, TBVXBaseTable& Table) {
    if (!Table.StoredName.empty()) return;
    Table.StoredName = List.GetUniqueStoredName(StoredNamePrefix(Session, DatabaseName));
    if (Table.Name.empty()) Table.Name = Table.StoredName;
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
    if (!UserTable) {
        std::unique_ptr<TBVXBaseTable> Result = NewResultTable(Name);
        if (Result->Name == kUnnamedResult) Result->Name.clear();
        NameStoredTable(*SessionManager, Database->Name, List, *Result);
        Result->GrantDefaultPrivileges();
        return Result.release();
    }
    std::unique_ptr<TBVXPrivilegedConfigObject> Made = List.NewItemFor(User);
    auto* Table = static_cast<TBVXBaseTable*>(Made.get());
    Table->SetInternal(false);
    Table->SetTemporary(true);
    Table->Name = Name;
    Table->StoredName = List.GetUniqueStoredName(StoredNamePrefix(*SessionManager, Database->Name));
    if (Table->Name.empty()) Table->Name = Table->StoredName;
    Table->GrantDefaultPrivileges();
    SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, *Table);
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

// ---- result tables kept for reuse ----

std::unique_ptr<TBVXBaseTable> TBVXLocalDatabaseManager::NewResultTable(const std::string& Name) {
    TBVXTemporaryTables& List = *Catalog->DefaultSchema->TemporaryTables;
    std::unique_ptr<TBVXPrivilegedConfigObject> Made =
        List.NewItemFor(SessionManager->GetCurrentUser());
    std::unique_ptr<TBVXBaseTable> Table(static_cast<TBVXBaseTable*>(Made.release()));
    // A result table is no user's temporary table: it is listed as such
    // nowhere and its files go when the query drops it.
    Table->SetTemporary(false);
    Table->SetInternal(true);
    Table->Name = Name.empty() ? kUnnamedResult : List.GetUniqueName(Name);
    return Table;
}

TBVXBaseTable* TBVXLocalDatabaseManager::AddResultTable(std::unique_ptr<TBVXBaseTable> Defined,
                                                        TBVXSchemaObjectManager*& Opened,
                                                        std::unique_ptr<TBVXCursor>& Cursor,
                                                        std::string* Shape) {
    Opened = nullptr;
    Cursor.reset();
    if (Shape) Shape->clear();
    TBVXTemporaryTables& List = *Catalog->DefaultSchema->TemporaryTables;
    TSpareResultTable Spare;
    if (!SpareResultTables.empty()) {
        const std::string Shape = ResultTableShape(*Defined);
        for (auto At = SpareResultTables.begin(); At != SpareResultTables.end(); ++At)
            if (At->Shape == Shape) {
                Spare = std::move(*At);
                SpareResultTables.erase(At);
                break;
            }
    }
    const bool Unnamed = Defined->Name == kUnnamedResult;
    if (!Spare.Table) {
        if (Unnamed) Defined->Name.clear();
        NameStoredTable(*SessionManager, Database->Name, List, *Defined);
        Defined->GrantDefaultPrivileges();
        AddTemporaryTable(Defined.get());
        return Defined.release();
    }
    // The spare takes the name the new table was given.
    const std::string Name = Unnamed ? Spare.Table->StoredName : Defined->Name;
    Defined.reset();
    if (Shape) *Shape = std::move(Spare.Shape);
    return ListSpare(Spare, Name, Opened, Cursor);
}

TBVXBaseTable* TBVXLocalDatabaseManager::ListSpare(TSpareResultTable& Spare,
                                                   const std::string& Name,
                                                   TBVXSchemaObjectManager*& Opened,
                                                   std::unique_ptr<TBVXCursor>& Cursor) {
    try {
        // Validated whole when it was first listed; only its name is new.
        Spare.Table->Name = Name;
        Catalog->DefaultSchema->TemporaryTables->AddUnchanged(Spare.Table);
    } catch (...) {
        Spare.Cursor.reset();
        try {
            DiscardManager(TableManagers.get(), *Spare.Table, false);
        } catch (...) {  // the listing's own failure is the one reported
        }
        FreeListed(Spare.Table);
        throw;
    }
    Opened = Spare.Manager;
    Cursor = std::move(Spare.Cursor);
    return Spare.Table;
}

TBVXBaseTable* TBVXLocalDatabaseManager::TakeResultTableByDefinition(
    const std::string& Definition, const std::string& Name, TBVXSchemaObjectManager*& Opened,
    std::unique_ptr<TBVXCursor>& Cursor, std::string& Shape) {
    Opened = nullptr;
    Cursor.reset();
    if (Definition.empty()) return nullptr;
    for (auto At = SpareResultTables.begin(); At != SpareResultTables.end(); ++At) {
        if (At->Definition != Definition) continue;
        TSpareResultTable Spare = std::move(*At);
        SpareResultTables.erase(At);
        // Named as NewResultTable names a table, while the spare is listed
        // nowhere.
        TBVXTemporaryTables& List = *Catalog->DefaultSchema->TemporaryTables;
        Shape = std::move(Spare.Shape);
        return ListSpare(Spare, Name.empty() ? Spare.Table->StoredName : List.GetUniqueName(Name),
                         Opened, Cursor);
    }
    return nullptr;
}

bool TBVXLocalDatabaseManager::ParkResultTable(TBVXBaseTable*& Table,
                                               TBVXSchemaObjectManager& Manager,
                                               std::unique_ptr<TBVXCursor>& Cursor,
                                               const std::string& Definition, std::string Shape) {
    auto* Files = CastByClass<TBVXTableManager>(&Manager);
    // The query's use of the manager, and the parked cursor's.
    const int32_t Uses = Cursor ? 2 : 1;
    if (!Table || !Files || Releasing || Closing || !Manager.Opened || Manager.RefCount != Uses ||
        Manager.ExclusiveHolds > 0 || !Table->QueryResult || !ListOf(*Table) ||
        (Table->ObjectState & BVX_STATE_IN_TRANSACTION) != 0 ||
        (Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0 || OnDisk(*Files))
        return false;
    // The rows go now: a spare holds no data, whatever its query read. Its
    // rows file keeps its cached buffers (at most its cache's capacity) for
    // the row blocks of the next query of this shape.
    try {
        Files->Empty(true);
        Files->WriteHeaders(false);
    } catch (...) {
        return false;  // the caller drops the table as usual
    }
    // The manager stays open with the query's use of it (and its exclusive
    // lock), which the next query of this shape takes over.
    TBVXBaseTable* Parked = Table;
    Table = nullptr;
    std::unique_ptr<TBVXCursor> ParkedCursor = std::move(Cursor);
    try {
        LetViewsGoOf(*Catalog, *Parked);
        ListOf(*Parked)->Extract(Parked);
        if (Shape.empty()) Shape = ResultTableShape(*Parked);
        SpareResultTables.push_back(
            {Parked, &Manager, std::move(Shape), std::move(ParkedCursor), Definition});
    } catch (...) {
        if (ListOf(*Parked)) {
            ParkedCursor.reset();
            DropTemporaryTable(Parked);
        } else {
            DropSpare(Parked, std::move(ParkedCursor));
        }
        throw;
    }
    if (SpareResultTables.size() > kSpareResultTables) {
        TSpareResultTable Oldest = std::move(SpareResultTables.front());
        SpareResultTables.erase(SpareResultTables.begin());
        DropSpare(Oldest.Table, std::move(Oldest.Cursor));
    }
    return true;
}

void TBVXLocalDatabaseManager::DropSpare(TBVXBaseTable* Table, std::unique_ptr<TBVXCursor> Cursor) {
    // The cursor closes its use of the manager (logging a failure) first.
    Cursor.reset();
    std::exception_ptr Failure;
    KeepFirstFailure(Failure,
                     [this, Table] { DiscardManager(TableManagers.get(), *Table, false); });
    delete Table;
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::DropSpareResultTables() {
    std::exception_ptr Failure;
    std::vector<TSpareResultTable> Spares = std::move(SpareResultTables);
    SpareResultTables.clear();
    for (TSpareResultTable& Spare : Spares)
        KeepFirstFailure(Failure,
                         [this, &Spare] { DropSpare(Spare.Table, std::move(Spare.Cursor)); });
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
