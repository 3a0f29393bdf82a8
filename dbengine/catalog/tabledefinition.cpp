// Data definition of tables and privileges: CREATE, ALTER, DROP, RENAME and
// EMPTY TABLE, and GRANT and REVOKE on tables, views, procedures and
// functions, each under the catalog manager's update bracket with the table
// files worked on through the table managers.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// A user temporary table, a result table or a working copy: in the
// temporary tables, exempt from the transaction and database privilege
// checks, and without files that keep its name.
bool IsTemporaryTable(const TBVXBaseTable& Table) {
    return Table.Temporary || Table.Internal || Table.WorkingCopy;
}

// Takes Object out of its list when it is listed there.
void Unlist(TBVXConfigObject& Object) {
    auto* List = dynamic_cast<TBVXConfigObjects*>(Object.Parent);
    if (List && List->IndexOf(&Object) >= 0) List->Extract(&Object);
}

// Where an object taken out of its list stood, so that a failed statement
// can put it back before the catalog update is cancelled (a re-read keeps
// listed objects, and temporary tables are never re-read).
class TListPlace {
  public:
    void Take(TBVXConfigObject& AObject) {
        auto* Owner = dynamic_cast<TBVXConfigObjects*>(AObject.Parent);
        if (!Owner || Owner->IndexOf(&AObject) < 0) return;
        Position = AObject.Position;
        Owner->Extract(&AObject);
        List = Owner;
        Object = &AObject;
    }
    void PutBack() noexcept {
        if (!List) return;
        try {
            Object->Removed = false;
            List->Insert(Position, Object);
        } catch (...) {
            // Not listed again: the catalog's re-read brings a base table
            // back; the object itself stays the caller's.
        }
        List = nullptr;
    }

  private:
    TBVXConfigObjects* List = nullptr;
    TBVXConfigObject* Object = nullptr;
    int32_t Position = 0;
};

// The table manager of Table, made when it has none.
TBVXTableManager& TableManagerOf(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) {
    return static_cast<TBVXTableManager&>(*Manager.TableManagers->GetManager(Table));
}

// Holds Table's manager exclusively (kind 2), which fails while another
// session has the table open; a manager kept open without users is closed
// so that its files can be renamed or deleted. Release gives the lock back.
class TExclusiveTable {
  public:
    TExclusiveTable(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table)
        : Object(TableManagerOf(Manager, Table)) {
        Locked = Object.LockObject(LOCK_EXCLUSIVE);
        // A table this session still reads cannot lose or change its files
        // under its own cursors either.
        if (Object.RefCount > 0) {
            Release();
            Table.RaiseCannotLock(LOCK_EXCLUSIVE);
        }
        try {
            if (Object.Opened) Object.Close(false, true);
            // A commit journal a writer left is dealt with before the files
            // are renamed or deleted, while its names are still theirs.
            Object.SettleUnfinishedCommit();
        } catch (...) {
            Release();
            throw;
        }
    }
    TExclusiveTable(const TExclusiveTable&) = delete;
    TExclusiveTable& operator=(const TExclusiveTable&) = delete;
    ~TExclusiveTable() { Release(); }

    void Release() noexcept {
        if (!Locked) return;
        Locked = false;
        try {
            Object.UnlockObject(LOCK_EXCLUSIVE);
        } catch (...) {
            // An unlock that fails leaves the byte to the process's exit.
        }
    }

    TBVXTableManager& Object;

  private:
    bool Locked = false;
};

}  // namespace

// ---- CREATE TABLE ----

TBVXBaseTable* TBVXLocalDatabaseManager::BeginCreateTable(const std::string& Name) {
    const std::string Statement = FormatText("CREATE TABLE %s", {Name});
    CheckStatement(*this, Statement, true);
    SessionManager->CheckPrivilege(*Database, piCreate, Statement);
    CheckNotSystemFor(*this, *Database);
    CatalogManager->BeginUpdate();
    std::unique_ptr<TBVXPrivilegedConfigObject> Made;
    try {
        Made = Catalog->DefaultSchema->BaseTables->NewItemFor(SessionManager->GetCurrentUser());
        auto& Table = static_cast<TBVXBaseTable&>(*Made);
        Table.Name = Name;
        Table.StoredName = Name;
        Table.SetLockNumber(Catalog->GetFreeTableNumber());
        Table.GrantDefaultPrivileges();
        SessionManager->ReportCreateStatus(BVX_STATUS_STARTED, Table);
    } catch (...) {
        Made.reset();
        CatalogManager->CancelUpdate();
        throw;
    }
    return static_cast<TBVXBaseTable*>(Made.release());
}

void TBVXLocalDatabaseManager::EndCreateTable(TBVXBaseTable* Table) {
    TBVXTableManager* Files = nullptr;
    bool Made = false;
    try {
        Catalog->DefaultSchema->BaseTables->Add(Table);
        Table->UpdateStructureID();
        // Files left under the stored name (a table dropped by a process that
        // stopped before deleting them) are kept as old copies that no repair
        // takes back; old copies an earlier table left go first, so that
        // none of them is ever taken for the new table's files.
        Files = &TableManagerOf(*this, *Table);
        Files->DeleteOldCopies();
        Files->SaveOldCopies(true, BVX_FILES_ALL, false);
        Files->DeleteFiles();
        // The files of a table on disk are made with it, before the catalog
        // lists it: a file of a listed table that is gone is lost data,
        // never a table not yet opened. Files in memory are made at the
        // first open.
        if (!Files->FileManager->GetInMemory()) {
            Made = true;
            Files->CreateFiles();
        }
        CatalogManager->EndUpdate();
    } catch (...) {
        if (Made) Files->DeleteFiles();
        CancelCreateTable(Table);
        throw;
    }
    SessionManager->ReportCreateStatus(BVX_STATUS_DONE, *Table);
    LastCreatedTable = Table;
}

void TBVXLocalDatabaseManager::CancelCreateTable(TBVXBaseTable* Table) {
    std::exception_ptr Failure;
    if (Table) {
        KeepFirstFailure(
            Failure, [&] { SessionManager->ReportCreateStatus(BVX_STATUS_INCOMPLETE, *Table); });
        // Listed or not, the new table goes before the catalog is read back,
        // so that nothing refers to it afterwards.
        KeepFirstFailure(Failure, [&] { TableManagers->FreeManager(*Table); });
        Unlist(*Table);
        delete Table;
    }
    KeepFirstFailure(Failure, [&] { CatalogManager->CancelUpdate(); });
    LastCreatedTable = nullptr;
    if (Failure) std::rethrow_exception(Failure);
}

// ---- ALTER TABLE ----

namespace {

// Restructure bits that EndAlterTable reads beyond those of tables.h.
constexpr int32_t kIndexWork = 8;
constexpr int32_t kRestartIdentity = 64;
constexpr int32_t kDefinitionOnly = 128;
constexpr int32_t kRebuildIndexes = 2048;
constexpr int32_t kConstraintWork = 4096;
constexpr int32_t kKeyConstraints = 8192 | 16384 | 32768;
constexpr int32_t kCheckedRules = 65536 | 131072;
constexpr int32_t kRulesUnchecked = 262144;

// Whether the NOT NULL and CHECK rules of the new definition are verified
// against every row.
bool ChecksRules(int32_t Flags) {
    return (Flags & kConstraintWork) != 0 && (Flags & kCheckedRules) != 0 &&
           (Flags & kRulesUnchecked) == 0;
}

// The current local date and time as the engine writes it in its texts.
std::string NowText() {
    return TimestampValueText(CurrentTimestampValue());
}

// The prefix of a working copy's stored name: computer name, process ID,
// thread ID and database name, so that the files of two sessions or
// processes sharing the folder never meet.
std::string WorkingCopyPrefix(TBVXLocalSession& Session, const std::string& DatabaseName) {
    static const TBVXEnvironment Standalone;
    const TBVXEngineManager* Engine = Session.GetEngineSession().EngineManager;
    const TBVXEnvironment& Environment =
        Engine && Engine->Environment ? *Engine->Environment : Standalone;
    return Environment.GetComputerName() + std::to_string(Environment.GetProcessID()) +
           std::to_string(Environment.GetThreadID()) + DatabaseName;
}

// The two table managers of a rebuilding ALTER: the table's own (Old) and
// the working copy's on fresh files (New), both held exclusively; closed
// by Close, and at the end in any case. The working copy's manager is freed
// by the caller.
class TAlterManagers {
  public:
    TAlterManagers(TBVXLocalDatabaseManager& AManager, TBVXBaseTable& Table, TBVXBaseTable* Copy)
        : Manager(AManager) {
        Old = static_cast<TBVXTableManager*>(
            Manager.TableManagers->OpenManager(Table, LOCK_EXCLUSIVE));
        // Files this session still reads through a cursor are not replaced.
        if (Old->RefCount > 1) {
            CloseQuietly(Old);
            Table.RaiseCannotLock(LOCK_EXCLUSIVE);
        }
        if (!Copy) return;
        try {
            New = static_cast<TBVXTableManager*>(
                Manager.TableManagers->OpenManager(*Copy, LOCK_EXCLUSIVE));
        } catch (...) {
            CloseQuietly(Old);
            throw;
        }
    }
    TAlterManagers(const TAlterManagers&) = delete;
    TAlterManagers& operator=(const TAlterManagers&) = delete;
    ~TAlterManagers() {
        CloseQuietly(New);
        CloseQuietly(Old);
    }

    // Both closed; the first failure passes on.
    void Close() {
        std::exception_ptr Failure;
        for (TBVXTableManager** Each : {&New, &Old})
            if (*Each) {
                TBVXTableManager* Closing = *Each;
                *Each = nullptr;
                KeepFirstFailure(Failure, [Closing] { Closing->Close(false, true); });
            }
        if (Failure) std::rethrow_exception(Failure);
    }

    TBVXTableManager* Old = nullptr;
    TBVXTableManager* New = nullptr;

  private:
    static void CloseQuietly(TBVXTableManager*& Each) noexcept {
        if (!Each) return;
        TBVXTableManager* Closing = Each;
        Each = nullptr;
        try {
            Closing->Close(false, true);
        } catch (...) {
            // The alteration's own failure is the one passed on.
        }
    }

    TBVXLocalDatabaseManager& Manager;
};

// The table work of a rebuilding ALTER (bit 1): the rows, indexes and
// published updates carried into New's files as Flags select. Files
// answers which of New's files then replace the table's.
bool RebuildTableFiles(TAlterManagers& Managers, int32_t Flags, uint8_t& Files) {
    TBVXTableManager& Old = *Managers.Old;
    TBVXTableManager& New = *Managers.New;
    if ((Flags & BVX_RESTRUCTURE_ENCRYPTION) != 0) {
        Files = BVX_FILES_ALL;
        // Key constraints added, dropped or changed by the same alteration
        // first take or give up their indexes in the new, still empty files;
        // the copied rows then go in through every index and key check.
        if ((Flags & kConstraintWork) != 0 && (Flags & kKeyConstraints) != 0 &&
            !Old.AlterKeyConstraints(New, New, true))
            return false;
        if (!Old.CopyRowsForAlter(New)) return false;
        if ((Flags & kRestartIdentity) != 0) New.ResetIdentityValues(*New.Table);
        return true;
    }
    Files = 0;
    TBVXTableManager* RowsFile = &Old;
    bool Done = true;
    if ((Flags & BVX_RESTRUCTURE_BLOBS) != 0) {
        Done = Old.AlterRowsInPlace(New);
        Files |= BVX_FILE_ROWS | BVX_FILE_BLOB;
        RowsFile = &New;
    } else if (ChecksRules(Flags)) {
        Done = Old.CheckAlteredConstraints(New);
    }
    // The counters restart in the new rows file, which replaces the table's
    // only when the whole alteration succeeds.
    if (Done && (Flags & kRestartIdentity) != 0) New.ResetIdentityValues(*New.Table);
    if (Done && (Flags & kIndexWork) != 0) {
        const bool RebuildAll = (Flags & (BVX_RESTRUCTURE_INDEXES | kRebuildIndexes)) != 0;
        // Key constraints added, dropped or changed take their indexes with
        // them, each checked against every row as its keys go in.
        if ((Flags & kConstraintWork) != 0 && (Flags & kKeyConstraints) != 0)
            Done = Old.AlterKeyConstraints(New, *RowsFile, RebuildAll);
        else
            Done = Old.AlterIndexes(New, *RowsFile, RebuildAll);
        Files |= BVX_FILE_INDEX;
    }
    if (Done && (Flags & BVX_RESTRUCTURE_PUBLISHED) != 0) {
        Done = Old.CopyPublishedUpdates(New);
        Files |= BVX_FILE_PUBLISHED;
    }
    return Done;
}

}  // namespace

TBVXBaseTable* TBVXLocalDatabaseManager::BeginAlterTable(const std::string& Name) {
    const std::string Statement = FormatText("ALTER TABLE %s", {Name});
    CheckOpen(Statement);
    CheckWritable(Statement);
    CatalogManager->BeginUpdate();
    TBVXBaseTable* Table = nullptr;
    try {
        Table = static_cast<TBVXBaseTable*>(Catalog->FindBaseTable(
            Catalog->DefaultSchema, Name, true, true, SessionManager->GetCurrentUser()));
        if (!IsTemporaryTable(*Table)) CheckNoTransaction(Statement);
        SessionManager->ReportAlterStatus(BVX_STATUS_STARTED, *Table);
        SessionManager->CheckPrivilege(*Database, piAlter,
                                       FormatText("ALTER TABLE %s", {Table->Name}));
        Table->CheckNotSystem();
    } catch (...) {
        TBVXBaseTable* None = nullptr;
        try {
            CancelAlterTable(Table, None);
        } catch (...) {
            // The statement's failure is the one passed on.
        }
        throw;
    }
    return Table;
}

TBVXBaseTable* TBVXLocalDatabaseManager::CreateWorkingCopy(TBVXBaseTable* Table) {
    TBVXTemporaryTables& List = *Catalog->DefaultSchema->TemporaryTables;
    std::unique_ptr<TBVXPrivilegedConfigObject> Made =
        List.NewItemFor(SessionManager->GetCurrentUser());
    auto* Copy = static_cast<TBVXBaseTable*>(Made.get());
    Copy->WorkingCopy = true;
    Copy->Assign(*Table);
    Copy->WorkingCopy = true;
    Copy->SetStructureID(Table->StructureID);
    Copy->StoredName = List.GetUniqueStoredName(WorkingCopyPrefix(*SessionManager, Database->Name));
    for (int32_t i = 0; i < Copy->Columns->Count; ++i) {
        TBVXColumn& Column = *Copy->Columns->GetItem(i);
        Column.AlterSourcePosition = i;
        Column.RestartIdentity = false;
    }
    List.Add(Made.release());
    Table->HasWorkingCopy = true;
    return Copy;
}

void TBVXLocalDatabaseManager::CancelAlterTable(TBVXBaseTable* Table, TBVXBaseTable*& Copy) {
    std::exception_ptr Failure;
    if (Table)
        KeepFirstFailure(Failure,
                         [&] { SessionManager->ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Table); });
    KeepFirstFailure(Failure, [&] { DropTemporaryTable(Copy); });
    if (Table) Table->HasWorkingCopy = false;
    CancelCatalogUpdate(*this);
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::EndAlterTable(TBVXBaseTable* Table, TBVXBaseTable*& Copy) {
    TBVXLocalSession& Session = *SessionManager;
    int32_t Flags = Copy->RestructureFlags;
    // A new index page size reaches the index file: its indexes are rebuilt
    // in pages of the new size, else they would read as the old pages.
    if (Copy->IndexPageSize != Table->IndexPageSize)
        Flags |= BVX_RESTRUCTURE_TABLE | kIndexWork | BVX_RESTRUCTURE_INDEXES;
    // A restarted identity counter lives in the rows file: the rows are
    // rewritten, so that the new counter comes with files that replace the
    // table's only when everything else succeeded.
    if ((Flags & kRestartIdentity) != 0 && (Flags & BVX_RESTRUCTURE_ENCRYPTION) == 0)
        Flags |= BVX_RESTRUCTURE_TABLE | BVX_RESTRUCTURE_BLOBS;
    TBVXTableManager* OldFiles = nullptr;
    uint8_t Swapped = 0;
    const uint32_t OldStructureID = Table->StructureID;
    bool SwapStarted = false;
    // No other session opens the table from the copy of its rows until its
    // new files carry the new structure: an update made in between would
    // go to files that the swap puts aside.
    std::unique_ptr<TBVXExclusiveHold> Hold;
    try {
        Hold = std::make_unique<TBVXExclusiveHold>(*this, *Table);
    } catch (...) {
        try {
            CancelAlterTable(Table, Copy);
        } catch (...) {
            // The lock's failure is the one passed on.
        }
        throw;
    }
    try {
        Copy->Validate();
        Session.GetEngineSession().LogMessage(
            FormatText("Alteration of the %s %s started at %s",
                       {Table->GetTypeName(), Table->GetName(), NowText()}));
        bool Done = true;
        if ((Flags & BVX_RESTRUCTURE_TABLE) != 0 || ChecksRules(Flags)) {
            Copy->UpdateStructureID();
            uint8_t Files = 0;
            {
                TAlterManagers Managers(*this, *Table, Copy);
                if ((Flags & BVX_RESTRUCTURE_TABLE) != 0)
                    Done = RebuildTableFiles(Managers, Flags, Files);
                else
                    Done = Managers.Old->CheckAlteredConstraints(*Managers.New);
                Managers.Close();
            }
            auto& New = static_cast<TBVXTableManager&>(*TableManagers->GetManager(*Copy));
            OldFiles = &static_cast<TBVXTableManager&>(*TableManagers->GetManager(*Table));
            if (Done && Files != 0) {
                SwapStarted = true;
                SwapTableFiles(*OldFiles, New, Table->StoredName, Files);
                Swapped = Files;
            } else {
                New.DeleteFiles();
            }
        } else if ((Flags & kDefinitionOnly) != 0) {
            Copy->UpdateStructureID();
        }
        Session.GetEngineSession().LogMessage(
            FormatText("Alteration of the %s %s ended at %s",
                       {Table->GetTypeName(), Table->GetName(), NowText()}));
        if (!Done) {
            CancelAlterTable(Table, Copy);
            return;
        }
        // The table takes the new definition, keeping its name and place.
        const uint32_t NewStructureID = Copy->StructureID;
        const std::string Name = Table->Name;
        const int32_t Position = Table->Position;
        Table->Uncompile();
        Table->Assign(*Copy);
        Table->Name = Name;
        Table->Position = Position;
        Table->SetStructureID(NewStructureID);
        Table->RestructureFlags = Copy->RestructureFlags;
        for (int32_t i = 0; i < Table->Columns->Count; ++i) {
            TBVXColumn& Column = *Table->Columns->GetItem(i);
            Column.AlterSourcePosition = -1;
            Column.RestartIdentity = false;
        }
        DropTemporaryTable(Copy);
        Table->HasWorkingCopy = false;
        Table->Compile();
        Table->Validate();
        CatalogManager->EndUpdate();
        // The catalog holds the new definition: the change is complete and
        // the copies its swap moved aside are no longer the table's.
        if (Swapped) DeleteSwapCopies(*OldFiles);
    } catch (...) {
        if (Swapped) {
            try {
                OldFiles->RestoreOldCopies(true, Swapped);
            } catch (...) {
                // The alteration's failure is the one passed on; REPAIR
                // TABLE puts the old copies back.
            }
        }
        try {
            CancelAlterTable(Table, Copy);
        } catch (...) {
            // As above.
        }
        // With its old definition back, the table takes its files back whole.
        if (SwapStarted) ClearSwapMarks(*this, *Table);
        throw;
    }
    // Files the alteration did not replace record the new structure ID; a
    // change of the description alone touches no file.
    if (Table->StructureID == OldStructureID) {
        Session.ReportAlterStatus(BVX_STATUS_DONE, *Table);
        return;
    }
    // The files open under the reopening mark, which lets their old
    // structure ID pass once.
    Table->SetCreating();
    try {
        auto& Files =
            static_cast<TBVXTableManager&>(*TableManagers->OpenManager(*Table, LOCK_EXCLUSIVE));
        try {
            Files.SetStructureID(Table->StructureID);
            // The statement's change is durable when it ends.
            Files.FlushHeaders();
        } catch (...) {
            Files.Close(false, true);
            throw;
        }
        Files.Close(false, true);
    } catch (...) {
        Table->ClearCreating();
        throw;
    }
    Table->ClearCreating();
    Session.ReportAlterStatus(BVX_STATUS_DONE, *Table);
}

// ---- DROP, RENAME and EMPTY TABLE ----

void TBVXLocalDatabaseManager::DropTable(const std::string& Name) {
    const std::string Statement = FormatText("DROP TABLE %s", {Name});
    CheckStatement(*this, Statement, false);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Drop);
    TBVXBaseTable* Table = nullptr;
    std::unique_ptr<TExclusiveTable> Held;
    TListPlace Place;
    try {
        Table = static_cast<TBVXBaseTable*>(Catalog->FindBaseTable(
            Catalog->DefaultSchema, Name, true, true, SessionManager->GetCurrentUser()));
        Change.Started(*Table);
        if (!IsTemporaryTable(*Table)) {
            CheckNoTransaction(Statement);
            SessionManager->CheckPrivilege(*Database, piDrop, Statement);
        }
        CheckNotSystemFor(*this, *Table);
        CheckTableNotReferenced(*Catalog, *Table, "dropped");
        Held = std::make_unique<TExclusiveTable>(*this, *Table);
        Table->DetachForeignKeys();
        Place.Take(*Table);
        if (IsTemporaryTable(*Table))
            MarkInformationTableUnfilled(*Catalog, TBVXTemporaryTables::GetSystemTableName());
        // The files stay until the catalog no longer names the table: a
        // failed update then leaves the table whole.
        Change.Commit();
    } catch (...) {
        Place.PutBack();
        Change.Fail();
        throw;
    }
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [&] { Held->Object.DeleteFiles(); });
    if (IsTemporaryTable(*Table))
        KeepFirstFailure(Failure, [&] { Held->Object.DeleteOldCopies(); });
    Held.reset();
    KeepFirstFailure(Failure, [&] { TableManagers->FreeManager(*Table); });
    delete Table;
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXLocalDatabaseManager::RenameTable(const std::string& Name, const std::string& NewName) {
    const std::string Statement = FormatText("RENAME TABLE %s TO %s", {Name, NewName});
    CheckStatement(*this, Statement, false);
    TBVXCatalogChange Change(*this, TBVXDefinitionVerb::Rename);
    TBVXBaseTable* Table = nullptr;
    std::unique_ptr<TExclusiveTable> Held;
    std::string OldStoredName;
    bool FilesRenamed = false;
    try {
        Table = static_cast<TBVXBaseTable*>(Catalog->FindBaseTable(
            Catalog->DefaultSchema, Name, true, true, SessionManager->GetCurrentUser()));
        Change.Started(*Table);
        const bool Temporary = IsTemporaryTable(*Table);
        if (!Temporary) {
            CheckNoTransaction(Statement);
            SessionManager->CheckPrivilege(*Database, piAlter, Statement);
        }
        CheckNotSystemFor(*this, *Table);
        static_cast<TBVXConfigObjects*>(Table->Parent)->CheckRename(*Table, NewName);
        Held = std::make_unique<TExclusiveTable>(*this, *Table);
        OldStoredName = Table->StoredName;
        if (!Temporary) {
            Held->Object.RenameFiles(NewName, BVX_FILES_ALL);
            FilesRenamed = true;
        }
        RenameTableReferences(*Catalog, *Table, NewName);
        Table->SetName(NewName);
        if (!Temporary) Table->StoredName = NewName;
        Table->Validate();
        Change.Commit();
    } catch (...) {
        // The files take their old name back, so that files and catalog
        // name the table alike whatever failed.
        if (FilesRenamed) {
            try {
                Table->StoredName = NewName;
                Held->Object.RenameFiles(OldStoredName, BVX_FILES_ALL);
            } catch (...) {
                // The statement's failure is the one passed on.
            }
            Table->StoredName = OldStoredName;
        }
        Change.Fail();
        throw;
    }
}

void TBVXLocalDatabaseManager::EmptyTable(const std::string& Name, bool IgnoreConstraints) {
    const std::string Statement = FormatText("EMPTY TABLE %s", {Name});
    CheckStatement(*this, Statement, false);
    TBVXBaseTable* Table = nullptr;
    CatalogManager->BeginRead();
    try {
        Table = static_cast<TBVXBaseTable*>(Catalog->FindBaseTable(
            Catalog->DefaultSchema, Name, true, true, SessionManager->GetCurrentUser()));
    } catch (...) {
        CatalogManager->EndRead();
        throw;
    }
    CatalogManager->EndRead();
    TBVXLocalSession& Session = *SessionManager;
    Session.ReportEmptyStatus(BVX_STATUS_STARTED, *Table);
    try {
        if (!IsTemporaryTable(*Table)) {
            CheckNoTransaction(Statement);
            if (IgnoreConstraints)
                CheckAdministratorFor(*this, Statement);
            else
                Session.CheckPrivilege(*Table, piDelete, Statement);
        }
        CheckNotSystemFor(*this, *Table);
        auto* Rows =
            static_cast<TBVXTableManager*>(TableManagers->OpenManager(*Table, LOCK_SHARED));
        bool Emptied = false;
        try {
            Emptied = Rows->Empty(IgnoreConstraints);
        } catch (...) {
            Rows->Close(false, true);
            throw;
        }
        Rows->Close(false, true);
        Session.ReportEmptyStatus(Emptied ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE, *Table);
    } catch (...) {
        try {
            Session.ReportEmptyStatus(BVX_STATUS_INCOMPLETE, *Table);
        } catch (...) {
            // The failure of the statement is the one passed on.
        }
        throw;
    }
}

// ---- GRANT and REVOKE on catalog objects ----

namespace {

// The object of a GRANT or REVOKE by its kind: 0 table, 1 view, 2
// procedure, 3 function (401 when missing).
TBVXPrivilegedConfigObject& FindGrantObject(TBVXSchema& Schema, const std::string& Name,
                                            int32_t Kind) {
    TBVXConfigObjects* List = nullptr;
    switch (Kind) {
        case 0:
            List = Schema.BaseTables.get();
            break;
        case 1:
            List = Schema.Views.get();
            break;
        case 2:
            List = Schema.Procedures.get();
            break;
        case 3:
            List = Schema.Functions.get();
            break;
        default:
            RaiseError(TBVXErrorMessage::ObjectNotFound, {"object", Name});
    }
    return *static_cast<TBVXPrivilegedConfigObject*>(List->FindByName(Name, true));
}

// The catalog part of a GRANT or REVOKE: the grantee and the object looked
// up, the privilege changed and saved in the catalog's update bracket, with
// the status messages around it.
void ChangePrivilegeInCatalog(TBVXLocalDatabaseManager& Manager, bool Grant,
                              const std::string& Grantee, const std::string& ObjectName,
                              int32_t ObjectKind, int32_t Privilege,
                              const std::string& PrivilegeName) {
    TBVXLocalSession& Session = *Manager.SessionManager;
    TBVXPrivilegedConfigObject* Object = nullptr;
    auto Report = [&](int32_t Stage) {
        if (Grant)
            Session.ReportGrantPrivilegeStatus(Stage, *Object, PrivilegeName);
        else
            Session.ReportRevokePrivilegeStatus(Stage, *Object, PrivilegeName);
    };
    Manager.CatalogManager->BeginUpdate();
    try {
        TBVXConfig* Config = Session.GetConfig();
        TBVXAuthorization* Who = Config->Authorizations->FindAuthorization(Grantee, true);
        Object = &FindGrantObject(*Manager.Catalog->DefaultSchema, ObjectName, ObjectKind);
        Report(BVX_STATUS_STARTED);
        CheckNotSystemFor(Manager, *Object);
        TBVXUser* Grantor = Session.GetCurrentUser();
        if (Grant && Privilege == piAll)
            Object->GrantAllPrivileges(Grantor, *Who);
        else if (Grant)
            Object->Grant(Grantor, *Who, Privilege);
        else if (Privilege == piAll)
            Object->RevokeAll(*Who);
        else
            Object->Revoke(*Who, Privilege);
        // The grants of a catalog object are written with its catalog.
        Object->Changed(true);
        Manager.CatalogManager->EndUpdate();
    } catch (...) {
        try {
            if (Object) Report(BVX_STATUS_INCOMPLETE);
        } catch (...) {
            // The statement's failure is the one passed on.
        }
        CancelCatalogUpdate(Manager);
        throw;
    }
    Report(BVX_STATUS_DONE);
}

// GRANT (Grant) or REVOKE Privilege on the object to or from Grantee, by
// an administrator, in the configuration's read bracket.
void ChangePrivilege(TBVXLocalDatabaseManager& Manager, bool Grant, const std::string& Grantee,
                     const std::string& ObjectName, int32_t ObjectKind, int32_t Privilege) {
    TBVXLocalSession& Session = *Manager.SessionManager;
    const std::string PrivilegeName = GetPrivilegeName(Privilege);
    const std::string Statement =
        FormatText(Grant ? "GRANT %s ON %s TO %s" : "REVOKE %s ON %s FROM %s",
                   {PrivilegeName, ObjectName, Grantee});
    Manager.CheckOpen(Statement);
    CheckAdministratorFor(Manager, Statement);
    Manager.CheckWritable(Statement);
    // An index outside the vocabulary would be stored as a privilege that
    // nothing can name again.
    if (Privilege < piSelect || Privilege > piAll)
        RaiseError(TBVXErrorMessage::ObjectNotFound, {"privilege", IntToText(Privilege)});
    // Users and roles are looked up under the configuration's read bracket,
    // which first takes in what other sessions and processes changed.
    TBVXConfigManager* ConfigFile = Session.GetConfigManager();
    if (ConfigFile) ConfigFile->BeginRead();
    try {
        ChangePrivilegeInCatalog(Manager, Grant, Grantee, ObjectName, ObjectKind, Privilege,
                                 PrivilegeName);
    } catch (...) {
        if (ConfigFile) {
            try {
                ConfigFile->EndRead();
            } catch (...) {
                // The statement's failure is the one passed on.
            }
        }
        throw;
    }
    if (ConfigFile) ConfigFile->EndRead();
}

}  // namespace

void TBVXLocalDatabaseManager::GrantPrivilege(const std::string& Grantee,
                                              const std::string& ObjectName, int32_t ObjectKind,
                                              int32_t Privilege) {
    ChangePrivilege(*this, true, Grantee, ObjectName, ObjectKind, Privilege);
}

void TBVXLocalDatabaseManager::RevokePrivilege(const std::string& Grantee,
                                               const std::string& ObjectName, int32_t ObjectKind,
                                               int32_t Privilege) {
    ChangePrivilege(*this, false, Grantee, ObjectName, ObjectKind, Privilege);
}

}  // namespace dbengine
