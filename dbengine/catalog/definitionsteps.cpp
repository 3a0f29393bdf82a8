// The steps every data-definition operation of the database manager shares:
// checks, status messages and the catalog update bracket.
#include "dbengine/catalog/definitionsteps.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

// Supplies the steps that data-definition operations put around their own work: user and state
// checks, a search for references, status messages, and the swapping of table files. A catalog
// change starts its update on construction, and the caller must end it with Commit, or with Fail
// from its catch. Clean-up after a failure swallows its own exceptions so that the first error
// reaches the caller. The administrator test compares pointers, so only the configuration's own
// built-in user passes, and a missing configuration or user gives false.
bool IsAdministratorUser(TBVXLocalDatabaseManager& Manager) {
    TBVXLocalSession& Session = *Manager.SessionManager;
    const TBVXConfig* Config = Session.GetConfig();
    const TBVXUser* User = Session.GetCurrentUser();
    return Config && User && User == Config->AdministratorUser;
}

void CheckNotSystemFor(TBVXLocalDatabaseManager& Manager, TBVXConfigObject& Object) {
    if (!IsAdministratorUser(Manager)) Object.CheckNotSystem();
}

void CheckAdministratorFor(TBVXLocalDatabaseManager& Manager, const std::string& Statement) {
    TBVXLocalSession& Session = *Manager.SessionManager;
    // This asks the session about the user's rights; it does not require the built-in user as
    // IsAdministratorUser does.
    if (!Session.IsAdministrator(Session.GetCurrentUser()))
        RaiseError(TBVXErrorMessage::AdministratorRequired, {Statement});
}

void CheckStatement(TBVXLocalDatabaseManager& Manager, const std::string& Statement,
                    bool NoTransaction) {
    // The order decides which error the user sees when several checks would fail.
    Manager.CheckOpen(Statement);
    Manager.CheckWritable(Statement);
    if (NoTransaction) Manager.CheckNoTransaction(Statement);
}

void ReportDefinitionStatus(TBVXLocalDatabaseManager& Manager, TBVXDefinitionVerb Verb,
                            int32_t Stage, const TBVXConfigObject& Object) {
    TBVXLocalSession& Session = *Manager.SessionManager;
    switch (Verb) {
        case TBVXDefinitionVerb::Create:
            Session.ReportCreateStatus(Stage, Object);
            break;
        case TBVXDefinitionVerb::Alter:
            Session.ReportAlterStatus(Stage, Object, "");
            break;
        case TBVXDefinitionVerb::Drop:
            Session.ReportDropStatus(Stage, Object);
            break;
        case TBVXDefinitionVerb::Rename:
            Session.ReportRenameStatus(Stage, Object);
            break;
        case TBVXDefinitionVerb::Empty:
            Session.ReportEmptyStatus(Stage, Object);
            break;
        case TBVXDefinitionVerb::Optimize:
            Session.ReportOptimizeStatus(Stage, Object);
            break;
    }
}

void CheckTableNotReferenced(TBVXCatalog& Catalog, TBVXConfigObject& Object,
                             const std::string& Verb) {
    // Collecting marks a scan already running for this object; a nested call returns at once
    // instead of starting over and clearing the list in use.
    if (Object.Collecting) return;
    TBVXSelectedConfigObjects& Found = Object.GetDependencies();
    // The list belongs to the object and may hold results of an earlier scan.
    Found.Clear();
    {
        TGuardFlag Guard(Object.Collecting);
        Catalog.ReportReferencesTo(Object);
    }
    // Going backwards keeps the remaining indexes valid after a Delete.
    for (int32_t i = Found.Count - 1; i >= 0; --i)
        if (Found.Items[static_cast<size_t>(i)] == &Object) Found.Delete(i);
    // Sorting makes the object named in the error depend on IDs and not on the order of the scan.
    Found.SortByID();
    Found.RemoveDuplicateIDs();
    if (Found.Count > 0) Object.RaiseStillReferenced(*Found.Items[0], Verb);
}

void RenameTableReferences(TBVXCatalog& Catalog, TBVXConfigObject& Object,
                           const std::string& NewName) {
    if (Object.Collecting) return;
    TGuardFlag Guard(Object.Collecting);
    Catalog.RenameReferencesTo(Object, NewName);
}

void MarkInformationTableUnfilled(TBVXCatalog& Catalog, const std::string& Name) {
    TBVXSchema* Schema = Catalog.InformationSchema;
    if (!Schema) return;
    // A name that is not found is ignored. The cast relies on BaseTables holding TBVXBaseTable
    // objects.
    if (auto* Table = static_cast<TBVXBaseTable*>(Schema->BaseTables->FindByName(Name, false)))
        Table->RowsFilled = false;
}

// ---- the catalog update of one statement ----

void CancelCatalogUpdate(TBVXLocalDatabaseManager& Manager) noexcept {
    try {
        Manager.CatalogManager->CancelUpdate();
    } catch (...) {
        // The statement's own failure is the one passed on.
    }
}

TBVXCatalogChange::TBVXCatalogChange(TBVXLocalDatabaseManager& AManager, TBVXDefinitionVerb AVerb)
    : Manager(AManager), Verb(AVerb) {
    // If this raises, the change object never exists, so there is no Fail to call.
    Manager.CatalogManager->BeginUpdate();
}

void TBVXCatalogChange::Started(const TBVXConfigObject& AObject) {
    // Stored before the report, so that Fail can still name the object if the report itself
    // raises. The pointer is borrowed: the object must outlive the change unless Forget is called.
    Object = &AObject;
    ReportDefinitionStatus(Manager, Verb, BVX_STATUS_STARTED, AObject);
}

void TBVXCatalogChange::Commit() {
    // Success is reported only after the update has ended; if EndUpdate raises, Object is still
    // set for Fail.
    Manager.CatalogManager->EndUpdate();
    if (Object) ReportDefinitionStatus(Manager, Verb, BVX_STATUS_DONE, *Object);
}

void TBVXCatalogChange::Fail() noexcept {
    // The report has its own try so that the update is cancelled even when reporting raises.
    try {
        if (Object) ReportDefinitionStatus(Manager, Verb, BVX_STATUS_INCOMPLETE, *Object);
    } catch (...) {
        // The statement's own failure is the one passed on.
    }
    CancelCatalogUpdate(Manager);
}

TBVXExclusiveHold::TBVXExclusiveHold(TBVXLocalDatabaseManager& AManager, TBVXBaseTable& ATable)
    : Manager(AManager), Table(ATable) {
    auto& Files = static_cast<TBVXTableManager&>(*Manager.TableManagers->GetManager(Table));
    Files.HoldExclusive();
    // A commit journal a writer left is dealt with before the files change:
    // taken back later, its images would land on the files made here.
    try {
        Files.SettleUnfinishedCommit();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the hold is released by
        // hand here.
        Files.ReleaseExclusiveHold();
        throw;
    }
}

TBVXExclusiveHold::~TBVXExclusiveHold() {
    try {
        // The manager is looked up again through Table, so Table must outlive the hold.
        Manager.TableManagers->GetManager(Table)->ReleaseExclusiveHold();
    } catch (...) {
        // A manager that cannot be had any more leaves the lock to the
        // database's close.
    }
}

void SwapTableFiles(TBVXTableManager& Old, TBVXTableManager& New, const std::string& StoredName,
                    uint8_t Files) {
    // The old files move first because the new ones take over StoredName. This stands outside the
    // try: a failure here passes on without a restore.
    Old.SaveOldCopies(true, Files);
    try {
        New.RenameFiles(StoredName, Files);
    } catch (...) {
        try {
            Old.RestoreOldCopies(true, Files);
        } catch (...) {
            // The swap's own failure is the one passed on; REPAIR TABLE puts
            // the old copies back.
        }
        throw;
    }
    New.DeleteFiles();
}

void DeleteSwapCopies(TBVXTableManager& Old) noexcept {
    try {
        Old.DeleteOldCopies();
    } catch (...) {
        // The change stands; a copy left behind is only disk space.
    }
}

void ClearSwapMarks(TBVXLocalDatabaseManager& Manager, TBVXBaseTable& Table) noexcept {
    // The repairing state must be set before the open, since the files still carry the mark of an
    // unfinished write.
    Table.SetRepairing();
    try {
        auto& Files = static_cast<TBVXTableManager&>(
            *Manager.TableManagers->OpenManager(Table, LOCK_EXCLUSIVE));
        // Nothing else in the table has changed, so the headers are marked by hand before the
        // flush.
        Files.MarkHeadersChanged();
        Files.FlushHeaders();
        Files.Close(false, true);
    } catch (...) {
        // The files stay marked: REPAIR TABLE clears them.
    }
    // Reached after a failure too, because the catch swallows it, so the table does not remain in
    // the repairing state.
    Table.ClearRepairing();
}

}  // namespace dbengine
