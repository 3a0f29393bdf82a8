// The local database manager: construction of the catalog with its files,
// the database folder, the errors and checks.
#include "dbengine/catalog/localdatabase.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/preparemanager.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/commitjournal.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/takebacklocks.h"
#include "dbengine/storage/virtualtable.h"

namespace dbengine {

namespace {

// Error M filled with the database's type name, its name and Detail.
[[noreturn]] void RaiseAboutDatabase(const TBVXDatabaseContainer& Database, TBVXErrorMessage M,
                                     const std::string& Detail) {
    RaiseError(M, {Database.GetTypeName(), Database.Name, Detail});
}

// Error 404 around Format filled the same way.
[[noreturn]] void RaiseTransactionText(const TBVXDatabaseContainer& Database, const char* Format,
                                       const std::string& Detail) {
    RaiseError(TBVXErrorMessage::TransactionError,
               {FormatText(Format, {Database.GetTypeName(), Database.Name, Detail})});
}

}  // namespace

TBVXLocalDatabaseManager::TBVXLocalDatabaseManager(TBVXDatabaseContainer* ADatabase,
                                                   bool AHasInformationSchema,
                                                   TBVXLocalSession* ASessionManager,
                                                   TBVXFileManager* AFileManager)
    : SessionManager(ASessionManager), Database(ADatabase), FileManager(AFileManager) {
    Catalog = std::make_unique<TBVXCatalog>(Database->Root);
    Catalog->Parent = Database;
    Catalog->Name = Database->Name;
    Catalog->SetSystem(Database->System);
    Catalog->SetInternal(Database->Internal);
    Database->Catalog = Catalog.get();
    try {
        LockManager = std::make_unique<TBVXDatabaseLockManager>(Database, this, FileManager);
        CatalogManager = std::make_unique<TBVXCatalogManager>(Catalog.get(), this, FileManager,
                                                              LockManager.get());
        CatalogManager->InitializeHeader();
        const TBVXEngineManagerSettings& Settings = SessionManager->GetSettings();
        CatalogManager->FileName = Settings.CatalogName() + Settings.CatalogExtension();
        CatalogManager->BackupFileName = CatalogManager->FileName + Settings.OldExtension();
        CatalogManager->OnAfterLoadSave = [this](TBVXLockableConfigObject*) {
            ++CatalogLoads;
            MarkInformationUnfilled();
        };
        CatalogManager->OnBeforeSave = [this](TBVXLockableConfigObject*) {
            const TBVXEngineManager* Engine = SessionManager->GetEngineSession().EngineManager;
            Catalog->SetVersion(Engine ? Engine->Version : BVX_ENGINE_VERSION);
        };
        // A derived table's temporary view shows in the Information table
        // and goes when its statement lets go of it, unless a cursor still
        // reads through it.
        Catalog->OnTemporaryViewCreated = [this](TBVXConfigObject*) {
            RefreshTemporaryViewsTable();
        };
        Catalog->OnTemporaryViewReleased = [this](TBVXConfigObject* View) {
            ReleaseTemporaryView(View);
        };
        // A manager never outlives its object: a catalog load that no longer
        // holds a table (or a failed one that put back a copy of the old
        // image) frees the managers of what it frees.
        Catalog->OnSchemaObjectFreeing = [this](TBVXPrivilegedSchemaObject& Object) {
            FreeSchemaObjectManager(Object);
        };
        TableManagers = std::make_unique<TBVXTableManagers>(this);
        ViewManagers = std::make_unique<TBVXViewManagers>(this);
        RoutineManagers = std::make_unique<TBVXRoutineManagers>(this);
        HasInformationSchema = AHasInformationSchema;
    } catch (...) {
        Database->Catalog = nullptr;
        throw;
    }
}

TBVXLocalDatabaseManager::~TBVXLocalDatabaseManager() {
    try {
        Close(true);
    } catch (...) {
        // The handles and files go with the manager in any case.
    }
    // The lists below free every manager; the catalog freed after them
    // has none to tell.
    Catalog->OnSchemaObjectFreeing = nullptr;
    RoutineManagers.reset();
    ViewManagers.reset();
    TableManagers.reset();
    CatalogManager.reset();
    LockManager.reset();
    if (Database->Catalog == Catalog.get()) Database->Catalog = nullptr;
    Catalog.reset();
}

void TBVXLocalDatabaseManager::FreeSchemaObjectManager(TBVXPrivilegedSchemaObject& Object) {
    TBVXSchemaObjectManagers* Managers = nullptr;
    if (dynamic_cast<TBVXBaseTable*>(&Object))
        Managers = TableManagers.get();
    else if (dynamic_cast<TBVXView*>(&Object))
        Managers = ViewManagers.get();
    else if (dynamic_cast<TBVXRoutine*>(&Object))
        Managers = RoutineManagers.get();
    if (!Managers) return;
    try {
        Managers->FreeManager(Object);
    } catch (...) {
        // The manager is freed all the same; its failed close has nobody
        // to tell while its object goes.
    }
}

// ---- opening tables and views ----

TBVXSchemaObjectManager* TBVXLocalDatabaseManager::OpenSchemaObject(const std::string& SchemaName,
                                                                    const std::string& Name,
                                                                    bool Exclusive,
                                                                    bool KeepReadForStep) {
    TBVXVirtualTable* object = nullptr;
    CatalogManager->BeginRead();
    try {
        TBVXConfigObject* schema = SchemaName.empty()
                                       ? static_cast<TBVXConfigObject*>(Catalog->DefaultSchema)
                                       : Catalog->Schemas->FindByName(SchemaName, true);
        object = CastByClass<TBVXVirtualTable>(
            Catalog->FindTableOrView(schema, Name, true, true, SessionManager->GetCurrentUser()));
        if (!object) RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", Name});
    } catch (...) {
        CatalogManager->EndRead();
        throw;
    }
    CatalogManager->EndRead();
    const uint8_t lockKind = Exclusive ? LOCK_EXCLUSIVE : LOCK_SHARED;
    const bool internalView = CastByClass<TBVXView>(object) && object->Internal;
    TBVXSchemaObjectManager* manager = nullptr;
    // An open that opens a table's files, or takes back a table kept open
    // without users, reads the header of each file under the read lock
    // itself: the open's change check then does not read them again.
    bool headersRead = false;
    if (auto* table = CastByClass<TBVXBaseTable>(object)) {
        if (!table->ReadOnly) table->ReadOnly = Database->ReadOnly;
        const TBVXSchemaObjectManager* before = TableManagers->GetManager(*table);
        headersRead = !before->Opening && (!before->Opened || before->RefCount == 0) &&
                      (table->ObjectState & BVX_STATE_IN_TRANSACTION) == 0 &&
                      (Database->ObjectState & BVX_STATE_IN_TRANSACTION) == 0;
        auto* files = CastByClass<TBVXTableManager>(TableManagers->GetManager(*table));
        if (files) files->KeepReadForStepAsked = KeepReadForStep && headersRead;
        try {
            manager = TableManagers->OpenManager(*table, lockKind);
        } catch (...) {
            if (files && table->ManagerHandle != 0) files->KeepReadForStepAsked = false;
            throw;
        }
        if (files) files->KeepReadForStepAsked = false;
    } else {
        manager = ViewManagers->OpenManager(*object, lockKind);
    }
    if (internalView) return manager;
    try {
        if (auto* rows = CastByClass<TBVXVirtualTableManager>(manager)) {
            try {
                // An open asks for current rows: system tables are brought
                // up to date from their sources.
                auto* files = headersRead ? CastByClass<TBVXTableManager>(rows) : nullptr;
                if (files)
                    files->RefreshMadeRows(true);
                else
                    rows->CheckForChanges(true);
            } catch (...) {
                rows->UnlockObject(LOCK_READ);
                throw;
            }
            // The read lock kept for the cursor's first step stays for it.
            if (!rows->ReadKeptSinceOpen()) rows->UnlockObject(LOCK_READ);
        }
    } catch (...) {
        manager->Close(false, true);
        throw;
    }
    return manager;
}

namespace {

// The open database's check before a table's cursor opens: the operation's
// text is made for the refusal only (a statement opens its tables at each run).
void CheckOpenForTable(TBVXLocalDatabaseManager& Database, const std::string& TableName) {
    if (!Database.Active) Database.CheckOpen(FormatText("OPEN TABLE %s", {TableName}));
}

// The cursor of OPEN TABLE and of IMPORT and EXPORT: the object's manager
// opened for it, then the manager's cursor, which takes that open over (and
// gives it back itself when it fails).
// TakeKept: a cursor the table's manager kept from the session's last
// statement over it serves when it fits (TBVXLocalCursor::TakeParked); the
// statement's cursor steps at once, so the open may keep its read lock for
// that step.
std::unique_ptr<TBVXCursor> OpenObjectCursor(TBVXLocalDatabaseManager& Database,
                                             const std::string& SchemaName,
                                             const std::string& TableName, bool Exclusive,
                                             bool ReadOnly, bool Indexed, bool TakeKept = false) {
    TBVXSchemaObjectManager* manager =
        Database.OpenSchemaObject(SchemaName, TableName, Exclusive, TakeKept);
    auto* rows = CastByClass<TBVXVirtualTableManager>(manager);
    if (!rows) {
        manager->Close(false, true);
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", TableName});
    }
    if (TakeKept) {
        std::unique_ptr<TBVXLocalCursor> kept;
        try {
            kept = TBVXLocalCursor::TakeParked(*rows, TableName, ReadOnly);
        } catch (...) {
            // No cursor took over this open of the manager.
            manager->Close(false, true);
            throw;
        }
        if (kept) return kept;
    }
    return rows->OpenCursor(TableName, ReadOnly, Indexed, false);
}

}  // namespace

std::unique_ptr<TBVXCursor> TBVXLocalDatabaseManager::OpenTable(const std::string& SchemaName,
                                                                const std::string& TableName,
                                                                bool Exclusive, bool ReadOnly) {
    try {
        CheckOpenForTable(*this, TableName);
        return OpenObjectCursor(*this, SchemaName, TableName, Exclusive, ReadOnly, true);
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcOpenTable);
        throw;
    }
}

std::unique_ptr<TBVXCursor> TBVXLocalDatabaseManager::OpenStatementTable(
    const std::string& SchemaName, const std::string& TableName) {
    try {
        CheckOpenForTable(*this, TableName);
        return OpenObjectCursor(*this, SchemaName, TableName, false, false, true, true);
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcOpenTable);
        throw;
    }
}

std::unique_ptr<TBVXCursor> TBVXLocalDatabaseManager::OpenInternalCursor(
    const std::string& SchemaName, const std::string& TableName, bool ReadOnly) {
    try {
        CheckOpenForTable(*this, TableName);
        return OpenObjectCursor(*this, SchemaName, TableName, false, ReadOnly, false);
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcOpenTable);
        throw;
    }
}

// ---- prepare ----

TBVXStatementManager* TBVXLocalDatabaseManager::PrepareStatement(const std::string& Text) {
    return PrepareStatementAt(Text, 0, 0);
}

TBVXLocalStatementManager* TBVXLocalDatabaseManager::PrepareStatementAt(const std::string& SQLText,
                                                                        int32_t Line,
                                                                        int32_t Column) {
    return PrepareManager<TBVXLocalStatementManager>(*this, "PREPARE STATEMENT %s", SQLText,
                                                     fcPrepareStatement,
                                                     [&](TBVXLocalStatementManager& Manager) {
                                                         Manager.Statement->ErrorLine = Line;
                                                         Manager.Statement->ErrorColumn = Column;
                                                         Manager.Prepare(SQLText);
                                                     });
}

TBVXProcedureManager* TBVXLocalDatabaseManager::PrepareProcedure(const std::string& Name) {
    return PrepareManager<TBVXLocalProcedureManager>(
        *this, "PREPARE PROCEDURE %s", Name, fcPrepareProcedure,
        [&](TBVXLocalProcedureManager& Manager) { Manager.Prepare(Name); });
}

// ---- open and close ----

void TBVXLocalDatabaseManager::Open(uint8_t LockKind) {
    try {
        const std::string Path = GetDatabasePath();
        if (FileManager->GetInMemory()) {
            // Files in memory never outlive the process: they are made anew.
            if (!FileManager->DirectoryExists(Path) && !FileManager->CreateDirectory(Path))
                RaisePathNotFound(Path);
        } else if (!Active) {
            // A database on disk was made by CREATE DATABASE (CreateFiles): a
            // folder or catalog that is gone is lost data, never a new database.
            if (!FileManager->DirectoryExists(Path)) RaisePathNotFound(Path);
            const std::string Catalog = CatalogManager->GetFileName();
            if (!FileManager->FileExists(Catalog))
                RaiseAboutDatabase(*Database, TBVXErrorMessage::MetadataError,
                                   FormatText("The file %s is missing", {Catalog}));
            // A catalog cut to nothing holds no database either.
            if (FileManager->OpenFile(Catalog, false, true, false)->GetSize() == 0)
                RaiseAboutDatabase(*Database, TBVXErrorMessage::MetadataError,
                                   FormatText("The file %s is empty", {Catalog}));
        }
        LockManager->Activate();
        try {
            CatalogManager->Open();
            // A commit that a writer left unfinished is taken back before
            // any table of the database is read, under the locks of its
            // tables; while a live writer or another session holds them it
            // stays, and the first session to find its marks takes it back.
            if (UseCount == 0 && !Database->ReadOnly) {
                TBVXTakeBackLocks Tables(*this);
                TBVXCommitJournal::Recover(*FileManager, LockManager->Stream.get(),
                                           LockManager->GetLockFileName(), Database->Name, false,
                                           &Tables);
            }
            const bool Locked =
                LockKind != LOCK_NONE && LockManager->LockObject(*Database, LockKind, -1);
            try {
                if (!Active) {
                    if (!Database->ReadOnly) Database->ReadOnly = Catalog->ReadOnly;
                    DefineInformationTables();
                    TBVXDatabaseManager::Open(LockKind);
                }
            } catch (...) {
                if (Locked) LockManager->UnlockObject(*Database, LockKind);
                throw;
            }
        } catch (...) {
            if (UseCount == 0) {
                CatalogManager->Close();
                LockManager->Deactivate();
            }
            throw;
        }
        ++UseCount;
    } catch (const std::exception& Error) {
        SessionManager->LogError(Error, fcOpenDatabase);
        throw;
    }
}

bool TBVXLocalDatabaseManager::CountAnotherUser() {
    if (!Active || UseCount == 0 || Closing || Releasing || !LockManager->Active) return false;
    ++UseCount;
    return true;
}

void TBVXLocalDatabaseManager::CreateFiles() {
    const std::string Path = GetDatabasePath();
    if (!FileManager->DirectoryExists(Path) && !FileManager->CreateDirectory(Path))
        RaisePathNotFound(Path);
    if (Active || FileManager->FileExists(CatalogManager->GetFileName())) return;
    // The catalog manager makes the file it does not find, under the lock
    // file's transaction lock.
    const bool WasActive = LockManager->Active;
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] {
        LockManager->Activate();
        CatalogManager->Open();
    });
    KeepFirstFailure(Failure, [this] { CatalogManager->Close(); });
    if (!WasActive) KeepFirstFailure(Failure, [this] { LockManager->Deactivate(); });
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::Close(bool Force) {
    if (Closing || !Active) return;
    Closing = true;
    std::exception_ptr Failure;
    if (UseCount > 0) --UseCount;
    if (!Releasing && (Force || UseCount == 0)) {
        if ((Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0)
            KeepFirstFailure(Failure, [this] { Rollback(); });
        KeepFirstFailure(Failure, [this] { ReleaseAll(); });
        KeepFirstFailure(Failure, [this] { DropSpareResultTables(); });
        // A subclass may have freed its lists before the destructor's close.
        for (TBVXSchemaObjectManagers* List :
             {static_cast<TBVXSchemaObjectManagers*>(RoutineManagers.get()),
              static_cast<TBVXSchemaObjectManagers*>(ViewManagers.get()),
              static_cast<TBVXSchemaObjectManagers*>(TableManagers.get())})
            if (List) KeepFirstFailure(Failure, [List] { List->CloseAllManagers(); });
        // A cursor a table kept for the session's next statement goes with
        // the database's close.
        if (TableManagers) {
            int32_t Position = 0;
            TBVXSchemaObjectManager* Manager = nullptr;
            while (TableManagers->GetNextManager(Position, Manager))
                if (auto* Table = dynamic_cast<TBVXTableManager*>(Manager))
                    Table->DropParkedCursor();
        }
        KeepFirstFailure(Failure, [this, Force] { TBVXDatabaseManager::Close(Force); });
        KeepFirstFailure(Failure, [this] { DropAllTemporaryViews(); });
        KeepFirstFailure(Failure, [this] { DropAllTemporaryTables(); });
        if (LockManager->Active)
            KeepFirstFailure(Failure, [this] {
                LockManager->UnlockObject(
                    *Database, Database->HoldsLock(LOCK_EXCLUSIVE) ? LOCK_EXCLUSIVE : LOCK_SHARED);
            });
        KeepFirstFailure(Failure, [this] { CatalogManager->Close(); });
        KeepFirstFailure(Failure, [this] { LockManager->Deactivate(); });
        UseCount = 0;
    }
    Closing = false;
    if (!Failure) return;
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& Error) {
        try {
            SessionManager->LogError(Error, fcCloseDatabase);
        } catch (...) {
            // The close's own failure is the one reported.
        }
        throw;
    }
}

void TBVXLocalDatabaseManager::ReleaseAll() {
    if (Releasing) return;
    Releasing = true;
    std::exception_ptr Failure;
    int32_t Handle = 0;
    TBVXHandleObject* Object = nullptr;
    // The cursors close first: a cursor reads the result and the tables of
    // the statement, procedure or script that made it, and a statement
    // executed again while its earlier cursor is open no longer knows that
    // cursor. What they read is released after.
    while (Cursors->FindNext(Handle, Object))
        if (auto* Cursor = dynamic_cast<TBVXLocalCursor*>(Object))
            KeepFirstFailure(Failure, [Cursor] { Cursor->Close(); });
    Handle = 0;
    KeepFirstFailure(Failure, [this] { ReleaseScripts(); });
    // Procedures and statements themselves are freed with the handles.
    while (Procedures->FindNext(Handle, Object))
        if (auto* Procedure = dynamic_cast<TBVXLocalProcedureManager*>(Object))
            KeepFirstFailure(Failure, [Procedure] {
                if (TBVXSchemaObjectManager* Routine = Procedure->RoutineManager) {
                    Procedure->RoutineManager = nullptr;
                    Routine->Close(false, true);
                }
            });
    Handle = 0;
    while (Statements->FindNext(Handle, Object))
        if (auto* Statement = dynamic_cast<TBVXLocalStatementManager*>(Object))
            KeepFirstFailure(Failure, [Statement] { Statement->ReleaseValues(); });
    Releasing = false;
    if (Failure) std::rethrow_exception(Failure);
}

// ---- the files of DROP and RENAME DATABASE ----

namespace {

// Runs Body with the database's lock file and catalog open and the database
// object locked exclusively (which fails while any session has it open);
// the lock is given back, and what this call opened closed again, however
// Body ends. Nothing when the folder is missing.
template <class Body>
void UnderExclusiveLock(TBVXLocalDatabaseManager& Manager, Body body) {
    if (!Manager.FileManager->DirectoryExists(Manager.GetDatabasePath())) return;
    TBVXDatabaseLockManager& Locks = *Manager.LockManager;
    const bool WasActive = Locks.Active;
    const bool WasOpen = Manager.CatalogManager->Opened;
    std::exception_ptr Failure;
    try {
        Locks.Activate();
        Manager.CatalogManager->Open();
        const bool Locked = Locks.LockObject(*Manager.Database, LOCK_EXCLUSIVE, -1);
        KeepFirstFailure(Failure, body);
        if (Locked)
            KeepFirstFailure(Failure,
                             [&] { Locks.UnlockObject(*Manager.Database, LOCK_EXCLUSIVE); });
    } catch (...) {
        if (!Failure) Failure = std::current_exception();
    }
    if (!WasOpen) KeepFirstFailure(Failure, [&] { Manager.CatalogManager->Close(); });
    if (!WasActive) KeepFirstFailure(Failure, [&] { Locks.Deactivate(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace

void TBVXLocalDatabaseManager::DeleteFiles(bool KeepContents) {
    std::exception_ptr Failure;
    bool Locked = false;
    KeepFirstFailure(Failure, [&] {
        UnderExclusiveLock(*this, [&] {
            Locked = true;
            if (!KeepContents) DropSchemaObjects();
        });
    });
    // Without the exclusive lock another session has the database open: its
    // files stay.
    if (Locked && !KeepContents) {
        KeepFirstFailure(Failure, [this] { DeleteCatalogFiles(); });
        // A folder that holds other files than the database's stays.
        FileManager->RemoveDirectory(GetDatabasePath());
    }
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::Rename(const std::string& NewName) {
    UnderExclusiveLock(*this, [&] { Catalog->Name = NewName; });
}

int64_t TBVXLocalDatabaseManager::GetCatalogVersion() {
    try {
        if (Active) {
            CatalogManager->BeginRead();
            const int64_t Version = Catalog->GetVersion();
            CatalogManager->EndRead();
            return Version;
        }
        // Only an existing catalog is read: asking must not create one.
        if (!FileManager->DirectoryExists(GetDatabasePath()) ||
            !FileManager->FileExists(CatalogManager->GetFileName()))
            return 0;
        int64_t Version = 0;
        LockManager->Activate();
        try {
            CatalogManager->Open();
            Version = Catalog->GetVersion();
        } catch (...) {
            CatalogManager->Close();
            LockManager->Deactivate();
            throw;
        }
        CatalogManager->Close();
        LockManager->Deactivate();
        return Version;
    } catch (const std::exception&) {
        return 0;
    }
}

TBVXSchema* TBVXLocalDatabaseManager::FindSchema(const std::string& Name) {
    if (Name.empty()) return Catalog->DefaultSchema;
    return static_cast<TBVXSchema*>(Catalog->Schemas->FindByName(Name, true));
}

TBVXSchemaObjectManager* TBVXLocalDatabaseManager::OpenRoutine(const std::string& SchemaName,
                                                               const std::string& ProcedureName) {
    TBVXPrivilegedSchemaObject* Routine = nullptr;
    CatalogManager->BeginRead();
    try {
        TBVXSchema& Schema = *FindSchema(SchemaName);
        auto* User = SessionManager->GetCurrentUser();
        // A user function in an expression is prepared as a procedure is.
        TBVXConfigObject* Found = Schema.Procedures->FindByNameFor(ProcedureName, User, false);
        if (!Found) Found = Schema.Functions->FindByNameFor(ProcedureName, User, false);
        if (!Found) Found = Schema.Procedures->FindByNameFor(ProcedureName, User, true);
        Routine = static_cast<TBVXPrivilegedSchemaObject*>(Found);
    } catch (...) {
        CatalogManager->EndRead();
        throw;
    }
    CatalogManager->EndRead();
    return RoutineManagers->OpenManager(*Routine, LOCK_SHARED);
}

// ---- errors and checks ----

void TBVXLocalDatabaseManager::RaiseNotOpen(const std::string& Operation) {
    RaiseAboutDatabase(*Database, TBVXErrorMessage::ObjectNotOpen, Operation);
}

void TBVXLocalDatabaseManager::RaiseReadOnly(const std::string& Operation) {
    RaiseAboutDatabase(*Database, TBVXErrorMessage::ObjectReadOnly, Operation);
}

void TBVXLocalDatabaseManager::RaisePathNotFound(const std::string& Path) {
    RaiseAboutDatabase(*Database, TBVXErrorMessage::PathNotFound, Path);
}

void TBVXLocalDatabaseManager::RaiseSaveUpdatesError(const std::string& Detail) {
    RaiseAboutDatabase(*Database, TBVXErrorMessage::SaveUpdatesError, Detail);
}

void TBVXLocalDatabaseManager::RaiseLoadUpdatesError(const std::string& Detail) {
    RaiseAboutDatabase(*Database, TBVXErrorMessage::LoadUpdatesError, Detail);
}

void TBVXLocalDatabaseManager::RaiseTransactionError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::TransactionError, {Message});
}

void TBVXLocalDatabaseManager::RaiseActiveTransaction(const std::string& Operation) {
    RaiseTransactionText(
        *Database,
        "This operation cannot be performed while the %s %s has an active transaction (%s)",
        Operation);
}

void TBVXLocalDatabaseManager::RaiseNoTransaction(const std::string& Operation) {
    RaiseTransactionText(
        *Database,
        "This operation cannot be performed without an active transaction on the %s %s (%s)",
        Operation);
}

void TBVXLocalDatabaseManager::CheckOpen(const std::string& Operation) {
    if (!Active) RaiseNotOpen(Operation);
}

void TBVXLocalDatabaseManager::CheckWritable(const std::string& Operation) {
    if (Database->ReadOnly) RaiseReadOnly(Operation);
}

void TBVXLocalDatabaseManager::CheckNoTransaction(const std::string& Operation) {
    if ((Database->ObjectState & BVX_STATE_IN_TRANSACTION) != 0) RaiseActiveTransaction(Operation);
}

void TBVXLocalDatabaseManager::CheckTransaction(const std::string& Operation) {
    if ((Database->ObjectState & BVX_STATE_IN_TRANSACTION) == 0) RaiseNoTransaction(Operation);
}

// ---- folders and file managers ----

std::string TBVXLocalDatabaseManager::GetDatabasePath() {
    if (!IsRelativePath(Database->Path)) return Database->Path;
    std::string Folder;
    IncludeTrailingBackslash(SessionManager->GetSettings().ConfigPath(), Folder);
    return Folder + Database->Path;
}

TBVXFileManager* TBVXLocalDatabaseManager::GetSchemaFileManager(const std::string& SchemaName) {
    if (SchemaName.empty() || SameTextCI(SchemaName, "Default")) return FileManager;
    if (SameTextCI(SchemaName, "Information")) {
        TBVXEngineManager* Engine = SessionManager->GetEngineSession().EngineManager;
        return Engine ? Engine->ConfigMemoryFileManager.get() : nullptr;
    }
    return nullptr;
}

// ---- the Information schema ----

bool TBVXLocalDatabaseManager::IsInformationTable(const TBVXBaseTable& Table) const {
    TBVXSchema* Schema = Catalog->InformationSchema;
    return Schema && Table.Parent == Schema->BaseTables.get();
}

void TBVXLocalDatabaseManager::MarkInformationUnfilled() {
    TBVXSchema* Schema = Catalog->InformationSchema;
    if (!Schema) return;
    for (int32_t i = 0; i < Schema->BaseTables->Count; ++i)
        Schema->BaseTables->GetItem(i)->RowsFilled = false;
}

}  // namespace dbengine
