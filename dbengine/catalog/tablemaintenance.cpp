// REPAIR, VERIFY and OPTIMIZE TABLE: the checks, the table taken in the lock
// the work needs, the table manager's verification, repair or rewrite in
// index order (with the swap of its files), and the status messages. None
// of them changes the catalog.
#include <exception>
#include <functional>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// The start every maintenance statement shares (Format is its statement
// text with the name as "%s"), then Work on the table found, all under the
// catalog's read lock.
void RunOnTable(TBVXLocalDatabaseManager& D, const char* Format, const std::string& TableName,
                const std::function<void(TBVXBaseTable&)>& Work) {
    const std::string Statement = FormatText(Format, {TableName});
    D.CheckOpen(Statement);
    D.CheckWritable(Statement);
    D.CheckNoTransaction(Statement);
    TBVXLocalSession& Session = *D.SessionManager;
    D.CatalogManager->BeginRead();
    try {
        auto* Table = dynamic_cast<TBVXBaseTable*>(D.Catalog->FindBaseTable(
            D.Catalog->DefaultSchema, TableName, false, true, Session.GetCurrentUser()));
        if (!Table) RaiseError(TBVXErrorMessage::ObjectNotFound, {"table", TableName});
        Session.CheckPrivilege(*D.Database, piMaintain, FormatText(Format, {Table->Name}));
        TBVXConfig* Config = Session.GetConfig();
        const bool BuiltInAdministrator = Config && Config->AdministratorUser &&
                                          Session.GetCurrentUser() == Config->AdministratorUser;
        if (!BuiltInAdministrator) Table->CheckNotSystem();
        Work(*Table);
    } catch (...) {
        D.CatalogManager->EndRead();
        throw;
    }
    D.CatalogManager->EndRead();
}

TBVXTableManager& OpenTableManager(TBVXLocalDatabaseManager& D, TBVXBaseTable& Table,
                                   uint8_t LockKind) {
    return static_cast<TBVXTableManager&>(*D.TableManagers->OpenManager(Table, LockKind));
}

// Closes Manager; a failure while another is on its way out is dropped.
void CloseQuietly(TBVXSchemaObjectManager& Manager) {
    try {
        Manager.Close(false, true);
    } catch (...) {
        // The failure that is passing is the one reported.
    }
}

// Runs the verification Verify with the verify status messages around it;
// the manager is closed in every case.
void VerifyWithStatus(TBVXLocalSession& Session, TBVXBaseTable& Table, TBVXTableManager& Manager,
                      const std::function<bool()>& Verify) {
    bool Completed = false;
    try {
        Session.ReportVerifyStatus(BVX_STATUS_STARTED, Table, "");
        Completed = Verify();
    } catch (...) {
        Session.ReportVerifyStatus(BVX_STATUS_INCOMPLETE, Table, "");
        CloseQuietly(Manager);
        throw;
    }
    Session.ReportVerifyStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE, Table, "");
    Manager.Close(false, true);
}

// The position of the index OPTIMIZE orders the rows by: the named index
// (401 when the table has none of that name), else the primary key (the
// first index when the table has no primary key).
int32_t OrderIndexOf(TBVXBaseTable& Table, const std::string& IndexName) {
    TBVXIndexes& Indexes = *Table.Indexes;
    if (!IndexName.empty()) return Indexes.FindByName(IndexName, true)->Position;
    const int32_t Primary = Indexes.FindByType(itPrimaryKey);
    if (Primary >= 0) return Primary;
    if (Indexes.Count > 0) return 0;
    RaiseError(TBVXErrorMessage::ObjectNotFoundIn,
               {"index", "__PrimaryKey", Table.GetTypeName(), Table.GetName()});
}

// Closes each manager that is set, dropping what closing raises: the
// failure on its way out is the one reported.
void CloseBoth(TBVXTableManager* First, TBVXTableManager* Second) {
    for (TBVXTableManager* Each : {First, Second})
        if (Each) CloseQuietly(*Each);
}

// The rewrite of OPTIMIZE into the working copy Copy's fresh files and the
// swap of the files; Copy itself is the caller's.
void OptimizeInto(TBVXLocalDatabaseManager& D, TBVXBaseTable& Table, TBVXBaseTable& Copy,
                  int32_t OrderIndex) {
    TBVXLocalSession& Session = *D.SessionManager;
    // Held from the copy of the rows to the end of the swap: an update in
    // between would go to files that the swap puts aside.
    TBVXExclusiveHold Hold(D, Table);
    TBVXTableManager& Old = OpenTableManager(D, Table, LOCK_EXCLUSIVE);
    // Files this session still reads through a cursor are not replaced.
    if (Old.RefCount > 1) {
        CloseQuietly(Old);
        Table.RaiseCannotLock(LOCK_EXCLUSIVE);
    }
    TBVXTableManager* New = nullptr;
    try {
        New = &OpenTableManager(D, Copy, LOCK_EXCLUSIVE);
    } catch (...) {
        CloseQuietly(Old);
        throw;
    }
    bool Completed = false;
    try {
        Session.ReportOptimizeStatus(BVX_STATUS_STARTED, Table);
        Completed = Old.OptimizeTable(*New, OrderIndex);
        TBVXTableManager* Closing = New;
        New = nullptr;
        Closing->Close(false, true);
        Old.Close(false, true);
    } catch (...) {
        CloseBoth(New, &Old);
        try {
            Session.ReportOptimizeStatus(BVX_STATUS_INCOMPLETE, Table);
        } catch (...) {
            // The copy's failure is the one passed on.
        }
        throw;
    }
    TBVXTableManager& Fresh = static_cast<TBVXTableManager&>(*D.TableManagers->GetManager(Copy));
    if (!Completed) {
        Fresh.DeleteFiles();
        Session.ReportOptimizeStatus(BVX_STATUS_INCOMPLETE, Table);
        return;
    }
    try {
        SwapTableFiles(Old, Fresh, Table.StoredName, BVX_FILES_ALL);
    } catch (...) {
        // The old files are back, still marked by the swap: a repair's
        // opening clears the marks.
        ClearSwapMarks(D, Table);
        try {
            Session.ReportOptimizeStatus(BVX_STATUS_INCOMPLETE, Table);
        } catch (...) {
            // As above.
        }
        throw;
    }
    // The swap is complete: its marked copies go, so that no later repair
    // takes the rows as they were before the optimization.
    DeleteSwapCopies(Old);
    Session.ReportOptimizeStatus(BVX_STATUS_DONE, Table);
    D.Catalog->ResetDependencies();
}

}  // namespace

void TBVXLocalDatabaseManager::RepairTable(const std::string& TableName, bool StructureOnly) {
    RunOnTable(*this, "REPAIR TABLE %s", TableName, [&](TBVXBaseTable& Table) {
        Table.ObjectState |= BVX_STATE_REPAIRING;
        try {
            TBVXExclusiveHold Hold(*this, Table);
            // Files a swap moved aside and did not finish are the table's:
            // they come back before anything else is looked at.
            auto& Idle = static_cast<TBVXTableManager&>(*TableManagers->GetManager(Table));
            if (!Idle.Opened) Idle.RestoreStrandedOldCopies();
            TBVXTableManager& Manager = OpenTableManager(*this, Table, LOCK_EXCLUSIVE);
            VerifyWithStatus(*SessionManager, Table, Manager, [&] {
                const bool Completed = Manager.VerifyTable(true, StructureOnly);
                // What the repair mended is durable when the statement ends.
                Manager.FlushHeaders();
                return Completed;
            });
        } catch (...) {
            Table.ObjectState = static_cast<uint8_t>(Table.ObjectState & ~BVX_STATE_REPAIRING);
            throw;
        }
        Table.ObjectState = static_cast<uint8_t>(Table.ObjectState & ~BVX_STATE_REPAIRING);
    });
}

void TBVXLocalDatabaseManager::VerifyTable(const std::string& TableName, bool StructureOnly) {
    RunOnTable(*this, "VERIFY TABLE %s", TableName, [&](TBVXBaseTable& Table) {
        TBVXTableManager& Manager = OpenTableManager(*this, Table, LOCK_SHARED);
        // The verification holds the table's read lock for its run itself.
        VerifyWithStatus(*SessionManager, Table, Manager,
                         [&] { return Manager.VerifyTable(false, StructureOnly); });
    });
}

void TBVXLocalDatabaseManager::OptimizeTable(const std::string& TableName,
                                             const std::string& IndexName) {
    RunOnTable(*this, "OPTIMIZE TABLE %s", TableName, [&](TBVXBaseTable& Table) {
        const int32_t OrderIndex = OrderIndexOf(Table, IndexName);
        TBVXBaseTable* Copy = CreateWorkingCopy(&Table);
        // The working copy goes in every case, its manager and any files
        // of its own with it.
        auto DropCopy = [&] {
            Table.HasWorkingCopy = false;
            DropTemporaryTable(Copy);
        };
        try {
            OptimizeInto(*this, Table, *Copy, OrderIndex);
        } catch (...) {
            try {
                DropCopy();
            } catch (...) {
                // The optimization's failure is the one passed on.
            }
            throw;
        }
        DropCopy();
    });
}

}  // namespace dbengine
