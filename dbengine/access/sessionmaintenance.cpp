// The session's maintenance of databases (BACKUP, RESTORE, PUBLISH, UNPUBLISH,
// SAVE UPDATES, LOAD UPDATES): the login check, the configuration's read
// lock, the entry, the status messages and the system check around the
// database manager's operation, which opens the database, checks the
// privilege and does the work.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {
namespace {

// The status messages of one maintenance verb.
using TReportStatus = void (TBVXLocalSessionManager::*)(int32_t Kind,
                                                        const TBVXConfigObject& Object);

// One maintenance operation on the database Name as every one of them runs:
// Text names the statement in the errors; CheckWritable asks for a writable
// configuration before the read lock; Work is the database manager's
// operation, which answers false when the session's progress call-back
// stopped it.
//
// The configuration's read lock is held from the lookup to the end and given
// back on every path. Once the entry is found its start message goes out,
// and the end sends the success message or, after a stop or a failure, the
// failure message; a failure then passes on.
void RunMaintenance(TBVXLocalSessionManager& Session, const std::string& Name,
                    const std::string& Text, bool CheckWritable, TReportStatus Report,
                    const std::function<bool(TBVXLocalDatabaseManager&)>& Work) {
    Session.CheckLoggedIn(Text);
    if (CheckWritable) Session.CheckConfigWritable(Text);
    TBVXConfigManager& Config = *Session.ConfigManager;
    Config.BeginRead();
    TBVXDatabaseContainer* Entry = nullptr;
    try {
        // Every database counts here, seen or not: the manager's operation
        // checks the current user's privilege.
        Entry = Session.Config->Databases->FindDatabase(Name, true);
        (Session.*Report)(BVX_STATUS_STARTED, *Entry);
        // Not even the System user backs up, restores, publishes or moves the
        // updates of a system database.
        Entry->CheckNotSystem();
        // The manager is not opened here: its operation opens and closes it.
        const bool Completed = Work(*Session.GetDatabaseManager(*Entry));
        (Session.*Report)(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE, *Entry);
    } catch (...) {
        if (Entry) {
            try {
                (Session.*Report)(BVX_STATUS_INCOMPLETE, *Entry);
            } catch (const std::exception&) {
                // The operation's failure is the one that passes on.
            }
        }
        Config.EndRead();
        throw;
    }
    Config.EndRead();
}

}  // namespace

void TBVXLocalSessionManager::BackupDatabase(const std::string& Name, const std::string& BackupName,
                                             const std::string& StoreName,
                                             const std::vector<std::string>& Tables,
                                             const std::string& Description, int32_t Compression,
                                             bool IncludeCatalog, bool IncludePublishedUpdates,
                                             bool CatalogOnly) {
    RunMaintenance(
        *this, Name, FormatText("BACKUP DATABASE %s", {Name}), false,
        &TBVXLocalSessionManager::ReportBackupStatus, [&](TBVXLocalDatabaseManager& Manager) {
            return Manager.BackupDatabase(BackupName, StoreName, Tables, Description, Compression,
                                          IncludeCatalog, CatalogOnly, IncludePublishedUpdates);
        });
}

void TBVXLocalSessionManager::RestoreDatabase(const std::string& Name,
                                              const std::string& BackupName,
                                              const std::string& StoreName,
                                              const std::vector<std::string>& Tables,
                                              bool IncludeCatalog, bool ResetPublishedTables,
                                              bool CatalogOnly) {
    RunMaintenance(*this, Name, FormatText("RESTORE DATABASE %s", {Name}), false,
                   &TBVXLocalSessionManager::ReportRestoreStatus,
                   [&](TBVXLocalDatabaseManager& Manager) {
                       return Manager.RestoreDatabase(BackupName, StoreName, Tables, IncludeCatalog,
                                                      CatalogOnly, ResetPublishedTables);
                   });
}

void TBVXLocalSessionManager::PublishDatabase(const std::string& Name,
                                              const std::vector<std::string>& Tables,
                                              int32_t PublishColumns) {
    RunMaintenance(*this, Name, FormatText("PUBLISH DATABASE %s", {Name}), true,
                   &TBVXLocalSessionManager::ReportPublishStatus,
                   [&](TBVXLocalDatabaseManager& Manager) {
                       return Manager.PublishDatabase(Tables, PublishColumns);
                   });
}

void TBVXLocalSessionManager::UnpublishDatabase(const std::string& Name,
                                                const std::vector<std::string>& Tables) {
    RunMaintenance(
        *this, Name, FormatText("UNPUBLISH DATABASE %s", {Name}), true,
        &TBVXLocalSessionManager::ReportUnpublishStatus,
        [&](TBVXLocalDatabaseManager& Manager) { return Manager.UnpublishDatabase(Tables); });
}

void TBVXLocalSessionManager::SaveDatabaseUpdates(const std::string& Name,
                                                  const std::string& UpdateName,
                                                  const std::string& StoreName,
                                                  const std::vector<std::string>& Tables,
                                                  const std::string& Description,
                                                  int32_t Compression, bool IfNotEmpty) {
    RunMaintenance(*this, Name, FormatText("SAVE UPDATES TO DATABASE %s", {Name}), false,
                   &TBVXLocalSessionManager::ReportSaveUpdatesStatus,
                   [&](TBVXLocalDatabaseManager& Manager) {
                       return Manager.SaveUpdates(UpdateName, StoreName, Tables, Description,
                                                  Compression, IfNotEmpty);
                   });
}

void TBVXLocalSessionManager::LoadDatabaseUpdates(const std::string& Name,
                                                  const std::string& UpdateName,
                                                  const std::string& StoreName,
                                                  const std::vector<std::string>& Tables,
                                                  bool IgnoreMissingUpdates) {
    RunMaintenance(
        *this, Name, FormatText("LOAD UPDATES FOR DATABASE %s", {Name}), false,
        &TBVXLocalSessionManager::ReportLoadUpdatesStatus, [&](TBVXLocalDatabaseManager& Manager) {
            return Manager.LoadUpdates(UpdateName, StoreName, Tables, IgnoreMissingUpdates);
        });
}

}  // namespace dbengine
