// The local session's SET statements (which store or migrator the
// Configuration tables list) and its COPY, RENAME and DELETE FILE in stores.
#include <cmath>
#include <exception>
#include <initializer_list>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessionprotocol.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/sysutils.h"

namespace dbengine {
namespace {

using TSession = TBVXLocalSessionManager;

// The Configuration tables whose rows follow a setting: filled anew on their
// next read.
void MarkUnfilled(TSession& Session, std::initializer_list<const char*> Tables) {
    // A session without a configuration database, catalog or default schema has no rows to mark,
    // so the setting is still taken and nothing is raised.
    if (!Session.ConfigurationDatabase || !Session.ConfigurationDatabase->Catalog) return;
    TBVXSchema* Schema = Session.ConfigurationDatabase->Catalog->DefaultSchema;
    if (!Schema) return;
    // A name that finds no table is skipped, and the other tables are still marked.
    for (const char* Name : Tables)
        if (auto* Table = static_cast<TBVXBaseTable*>(Schema->BaseTables->FindByName(Name, false)))
            Table->RowsFilled = false;
}

// One SET statement under the configuration's read lock: a non-empty Name is
// checked by Find (401 when it names nothing the user may use), then the
// session's Field takes it and the tables are marked.
template <class Find>
void ApplySetting(TSession& Session, const char* Statement, const std::string& Name,
                  std::string& Field, const char* Setting,
                  std::initializer_list<const char*> Tables, Find&& Check) {
    // This runs before the lock is taken, so a failure here leaves no read to end.
    CheckConfigured(Session, FormatText(Statement, {Name}));
    Session.ConfigManager->BeginRead();
    try {
        // An empty Name skips the check, so a SET with no name clears the setting.
        if (!Name.empty()) Check();
        // The field changes after the check has passed; a refused name leaves the old setting and
        // the filled rows as they were.
        Field = Name;
        MarkUnfilled(Session, Tables);
    } catch (...) {
        // The catch ends the read on failure and the line after it ends it on success, so a path
        // through the body ends it once.
        Session.ConfigManager->EndRead();
        throw;
    }
    Session.ConfigManager->EndRead();
    // The message goes out after the lock is given back. With "backups store" it reads "The
    // backups store setting was set successfully".
    Session.ReportSetStatus(Setting);
}

// The store found is thrown away; the call matters for the error it raises when the current user
// has no such store.
void CheckVisibleStore(TSession& Session, const std::string& Name) {
    Session.Config->Stores->FindByNameFor(Name, Session.GetCurrentUser(), true);
}

// A store opened through OPEN STORE for one file statement and closed again
// however the statement ends.
class TOpenedStore {
  public:
    // Passing false for a local operation lets a remote store be opened too. The manager is opened
    // first, then the catalog entry is looked up for privilege checks and messages.
    TOpenedStore(TSession& ASession, const std::string& Name) : Session(ASession) {
        Manager = Session.OpenStore(Name, LOCK_SHARED, false);
        try {
            Entry = Session.Config->Stores->FindStore(Name, true);
        } catch (...) {
            // A constructor that throws never gets its destructor run, so the open made above has
            // to be closed here.
            Quietly([this] { Session.CloseStore(Manager); });
            throw;
        }
    }
    ~TOpenedStore() {
        // An exception leaving a destructor can end the program, hence the Quietly around the
        // close.
        Quietly([this] { Session.CloseStore(Manager); });
    }
    // A copy would close the same manager a second time, so copying is ruled out.
    TOpenedStore(const TOpenedStore&) = delete;
    TOpenedStore& operator=(const TOpenedStore&) = delete;

    TSession& Session;
    // Borrowed from the session: it is closed here and never deleted.
    TBVXStoreManager* Manager = nullptr;
    TBVXStore* Entry = nullptr;
};

// Copies File of Source to TargetFile of Target block by block; answers
// whether the copy ran to its end (false when the progress call-back stopped
// it, which cancels the target file). A failure cancels both transfers.
bool CopyBetweenStores(TSession& Session, TOpenedStore& Source, const std::string& File,
                       TOpenedStore& Target, const std::string& TargetFile) {
    TBVXMemoryStream Buffer;
    Buffer.SetSize(BVX_STORE_COPY_BUFFER);
    bool Continue = true;
    try {
        // The size is read once and decides when the loop ends. An empty file skips the loop,
        // which also avoids dividing by zero below, and ends as an empty target file.
        const int64_t Size = Source.Manager->BeginReadFile(File);
        Target.Manager->BeginWriteFile(TargetFile);
        int64_t Copied = 0;
        while (Continue && Copied < Size) {
            // One buffer serves every block, so it is rewound before the read to overwrite the
            // previous block.
            Buffer.SetPosition(0);
            const int32_t Got = Source.Manager->ReadFile(Buffer, BVX_STORE_COPY_BUFFER);
            // No bytes before Size is reached is an error; without this check the loop would never
            // end.
            if (Got <= 0) Session.RaiseStoreReadError(*Source.Entry, File);
            Copied += Got;
            // The percentage is rounded: 65536 bytes copied of 100000 give 66. When the call-back
            // answers false, the block in hand is still written and then the loop stops.
            Continue = Session.ProgressUpdate(static_cast<int32_t>(
                std::lround(static_cast<double>(Copied) / static_cast<double>(Size) * 100.0)));
            // The read left the position behind the data, so the write needs a rewind to start at
            // the block's first byte.
            Buffer.SetPosition(0);
            // Got may be less than the buffer size, so the write is given and measured against
            // Got.
            if (Target.Manager->WriteFile(Buffer, Got) < Got)
                Session.RaiseStoreWriteError(*Target.Entry, TargetFile);
        }
        // A stopped copy cancels the target but still ends the source's read in the normal way.
        if (Continue)
            Target.Manager->EndWriteFile();
        else
            Target.Manager->CancelWriteFile();
        Source.Manager->EndReadFile();
    } catch (...) {
        // Both cancels run even when BeginReadFile itself failed. Quietly keeps their errors from
        // replacing the one rethrown below.
        Quietly([&] { Target.Manager->CancelWriteFile(); });
        Quietly([&] { Source.Manager->CancelReadFile(); });
        throw;
    }
    return Continue;
}

}  // namespace

// ---- SET statements ----

void TBVXLocalSessionManager::SetBackupsStore(const std::string& Name) {
    ApplySetting(*this, "SET BACKUPS STORE TO %s", Name, BackupsStore, "backups store", {"Backups"},
                 [&] { CheckVisibleStore(*this, Name); });
}

void TBVXLocalSessionManager::SetUpdatesStore(const std::string& Name) {
    ApplySetting(*this, "SET UPDATES STORE TO %s", Name, UpdatesStore, "updates store", {"Updates"},
                 [&] { CheckVisibleStore(*this, Name); });
}

void TBVXLocalSessionManager::SetFilesStore(const std::string& Name) {
    ApplySetting(*this, "SET FILES STORE TO %s", Name, FilesStore, "files store", {"Files"},
                 [&] { CheckVisibleStore(*this, Name); });
}

// Five tables follow the migrator, where a store setting marks one. The name is looked up without
// regard to a user, unlike the store settings.
void TBVXLocalSessionManager::SetMigrator(const std::string& Name) {
    ApplySetting(*this, "SET MIGRATOR TO %s", Name, Migrator, "migrator",
                 {"MigratorParams", "MigratorTables", "MigratorViews", "MigratorFunctions",
                  "MigratorProcedures"},
                 [&] { Config->Migrators->FindByName(Name, true); });
}

// ---- files of stores ----

void TBVXLocalSessionManager::CopyStoreFile(const std::string& Store, const std::string& File,
                                            const std::string& TargetStore,
                                            const std::string& TargetFile) {
    // The one statement text serves both privilege checks below.
    const std::string Statement = FormatText("COPY FILE %s TO %s", {File, TargetFile});
    TOpenedStore Source(*this, Store);
    // An empty target store means the source store. The store's own manager then copies the file,
    // with no progress run and no status messages from here.
    if (TargetStore.empty() || platform::SameText(TargetStore, Store)) {
        CheckPrivilege(*Source.Entry, piCreate, Statement);
        Source.Manager->CopyFile(File, TargetFile);
        return;
    }
    // Declared after Source, so it is closed first; if opening it fails, Source is still closed.
    TOpenedStore Target(*this, TargetStore);
    // The create privilege is asked of the store that receives the file, not of the one it is read
    // from.
    CheckPrivilege(*Target.Entry, piCreate, Statement);
    // Sent after the opens and the privilege check, so a refusal there gives no status text, and
    // before ProgressStart, since a progress run drops unforced messages.
    ReportCopyFileStatus(BVX_STATUS_STARTED, *Source.Entry, File);
    bool Completed = false;
    try {
        ProgressStart();
        try {
            Completed = CopyBetweenStores(*this, Source, File, Target, TargetFile);
        } catch (...) {
            // The progress run has to be finished before the outer catch reports, or its message
            // would be dropped.
            Quietly([this] { ProgressFinish(); });
            throw;
        }
        ProgressFinish();
    } catch (...) {
        Quietly([&] { ReportCopyFileStatus(BVX_STATUS_INCOMPLETE, *Source.Entry, File); });
        throw;
    }
    // A copy stopped by the call-back is no exception: the method returns normally and reports the
    // copy as incomplete.
    ReportCopyFileStatus(Completed ? BVX_STATUS_DONE : BVX_STATUS_INCOMPLETE, *Source.Entry, File);
}

void TBVXLocalSessionManager::RenameStoreFile(const std::string& Store, const std::string& File,
                                              const std::string& NewName) {
    TOpenedStore Opened(*this, Store);
    // Renaming a file counts as altering the store, so the privilege is checked on the store's
    // entry.
    CheckPrivilege(*Opened.Entry, piAlter,
                   FormatText("RENAME FILE %s IN STORE %s TO %s", {File, Store, NewName}));
    ReportRenameFileStatus(BVX_STATUS_STARTED, *Opened.Entry, File);
    try {
        Opened.Manager->RenameFile(File, NewName);
    } catch (...) {
        // The failed report is kept quiet so that the caller gets the rename's own error.
        Quietly([&] { ReportRenameFileStatus(BVX_STATUS_INCOMPLETE, *Opened.Entry, File); });
        throw;
    }
    ReportRenameFileStatus(BVX_STATUS_DONE, *Opened.Entry, File);
}

void TBVXLocalSessionManager::DeleteStoreFile(const std::string& Store, const std::string& File) {
    TOpenedStore Opened(*this, Store);
    // The drop privilege on the store is checked before the start is reported, so a refused delete
    // sends no status.
    CheckPrivilege(*Opened.Entry, piDrop, FormatText("DELETE FILE %s", {File}));
    ReportDeleteFileStatus(BVX_STATUS_STARTED, *Opened.Entry, File);
    try {
        Opened.Manager->DeleteFile(File);
    } catch (...) {
        Quietly([&] { ReportDeleteFileStatus(BVX_STATUS_INCOMPLETE, *Opened.Entry, File); });
        throw;
    }
    ReportDeleteFileStatus(BVX_STATUS_DONE, *Opened.Entry, File);
}

}  // namespace dbengine
