// The session's statements on databases: CREATE, ALTER, DROP, RENAME and OPEN
// DATABASE. The changing ones work inside the configuration's update bracket,
// so that a failure leaves memory equal to the configuration file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessionprotocol.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/sysutils.h"

namespace dbengine {

void CheckConfigured(TBVXLocalSessionManager& Session, const std::string& Text) {
    if (!Session.Config || !Session.ConfigManager)
        RaiseError(TBVXErrorMessage::ConfigurationError,
                   {"This session cannot change its configuration (" + Text + ")"});
}

void BeginConfigUpdate(TBVXLocalSessionManager& Session, const std::string& Text) {
    CheckConfigured(Session, Text);
    Session.CheckLoggedIn(Text);
    Session.CheckAdministrator(Text);
    Session.CheckConfigWritable(Text);
    Session.ConfigManager->BeginUpdate();
}

void CancelConfigUpdate(TBVXLocalSessionManager& Session) noexcept {
    TBVXConfigManager& Manager = *Session.ConfigManager;
    if (!Manager.Updating) return;
    try {
        Session.Config->Changed(true);
        Manager.CancelUpdate();
    } catch (const std::exception&) {
        // The lock is given back in any case; the operation's failure counts.
    }
}

namespace {

// The manager this session keeps for Entry; refused with the database's lock
// error while the session itself has it open (an exclusive lock could not
// be had, and the manager must not be freed under its user).
TBVXLocalDatabaseManager& ClosedManager(TBVXLocalSessionManager& Session,
                                        TBVXDatabaseContainer& Entry) {
    TBVXLocalDatabaseManager& Manager = *Session.GetDatabaseManager(Entry);
    if (Manager.Active) Entry.RaiseCannotLock(LOCK_EXCLUSIVE);
    return Manager;
}

// Writes the catalog of Manager anew after Entry took the attributes of Copy:
// the catalog takes the encryption that its database entry now has, with the
// session's signature and password. A failure puts the catalog's state back
// and passes on.
void RewriteCatalog(TBVXLocalDatabaseManager& Manager, TBVXDatabaseContainer& Entry,
                    const TBVXDatabaseContainer& Copy) {
    TBVXCatalogManager& Catalog = *Manager.CatalogManager;
    const bool WasEncrypted = Entry.EncryptedCatalog;
    Catalog.BeginUpdate();
    try {
        Entry.Assign(Copy);
        Manager.Catalog->Changed(true);
        Catalog.GetSignatureDigest(*Catalog.SignatureDigest);
        Catalog.GetPasswordDigest(*Catalog.PasswordDigest);
        Catalog.EndUpdate();
    } catch (...) {
        // The file is read back with the encryption it was written with.
        if (Manager.Database == &Entry) Entry.EncryptedCatalog = WasEncrypted;
        Quietly([&] {
            Manager.Catalog->Changed(true);
            Catalog.CancelUpdate();
        });
        throw;
    }
}

// The system error that making the missing folder Folder would meet, or 0:
// the nearest folder above it that exists must be a folder that may be
// written. A folder that exists already is taken as it is (a database may
// be read-only).
int32_t FolderCreationError(std::string Folder) {
    std::replace(Folder.begin(), Folder.end(), '\\', '/');
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    bool Missing = false;
    for (;;) {
        struct stat Info {};
        if (::stat(Folder.c_str(), &Info) == 0) {
            if (!S_ISDIR(Info.st_mode)) return ENOTDIR;
            if (!Missing || ::access(Folder.c_str(), W_OK | X_OK) == 0) return 0;
            return errno;
        }
        if (errno != ENOENT) return errno;
        Missing = true;
        const size_t Slash = Folder.find_last_of('/');
        Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Folder.substr(0, Slash);
    }
}

// CREATE DATABASE refuses a folder on disk that could not be made with the
// file error before anything is written; MakeDatabaseFiles then makes it.
void CheckDatabaseFolder(TBVXLocalSessionManager& Session, const TBVXDatabaseContainer& Entry) {
    if (Entry.InMemory) return;
    TBVXFileManager* Files =
        Session.EngineManager->GetDatabaseFileManager(Entry, Session.Settings->LargeFileSupport());
    if (!Files || Files->GetInMemory()) return;
    std::string Folder = Entry.Path;
    if (IsRelativePath(Folder)) {
        IncludeTrailingBackslash(Session.Settings->ConfigPath(), Folder);
        Folder += Entry.Path;
    }
    const int32_t Code = FolderCreationError(Folder);
    if (Code == 0) return;
    std::string Reason = TrimBlanks(SystemErrorText(Code));
    if (Reason.empty()) Reason = "System error " + std::to_string(Code);
    Files->RaiseCannotCreate(Folder, Reason);
}

// Makes the folder and the empty catalog of the new database Entry, so that
// its first open finds them; answers whether the catalog was made now (a
// folder that holds a database already keeps it).
bool MakeDatabaseFiles(TBVXLocalSessionManager& Session, TBVXDatabaseContainer& Entry) {
    TBVXLocalDatabaseManager& Manager = *Session.GetDatabaseManager(Entry);
    const bool Existed = Manager.FileManager->DirectoryExists(Manager.GetDatabasePath()) &&
                         Manager.FileManager->FileExists(Manager.CatalogManager->GetFileName());
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [&] { Manager.CreateFiles(); });
    Session.ReleaseDatabaseManager(Entry);
    if (Failure) std::rethrow_exception(Failure);
    return !Existed;
}

}  // namespace

// ---- CREATE DATABASE ----

std::unique_ptr<TBVXDatabaseContainer> TBVXLocalSessionManager::BeginCreateDatabase(
    const std::string& Name) {
    BeginConfigUpdate(*this, FormatText("CREATE DATABASE %s", {Name}));
    try {
        std::unique_ptr<TBVXPrivilegedConfigObject> Item =
            Config->Databases->NewItemFor(CurrentUser);
        std::unique_ptr<TBVXDatabaseContainer> Entry(
            static_cast<TBVXDatabaseContainer*>(Item.release()));
        Entry->SetName(Name);
        Entry->GrantDefaultPrivileges();
        ReportCreateStatus(BVX_STATUS_STARTED, *Entry);
        return Entry;
    } catch (...) {
        CancelConfigUpdate(*this);
        throw;
    }
}

void TBVXLocalSessionManager::EndCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) {
    TBVXDatabaseContainer& Entry = *Database;
    // A name the configuration could not read back is never written.
    Entry.Validate();
    CheckDatabaseFolder(*this, Entry);
    TBVXDatabaseContainers& List = *Config->Databases;
    List.Add(&Entry);
    bool MadeCatalog = false;
    try {
        MadeCatalog = MakeDatabaseFiles(*this, Entry);
        ConfigManager->EndUpdate();
    } catch (...) {
        if (MadeCatalog) Quietly([&] { GetDatabaseManager(Entry)->DeleteFiles(false); });
        ReleaseDatabaseManager(Entry);
        // The caller keeps the entry, for CancelCreateDatabase to free.
        List.Extract(&Entry);
        Entry.Removed = false;
        throw;
    }
    Database.release();
    ReportCreateStatus(BVX_STATUS_DONE, Entry);
}

void TBVXLocalSessionManager::CancelCreateDatabase(
    std::unique_ptr<TBVXDatabaseContainer>& Database) {
    if (Database) Quietly([&] { ReportCreateStatus(BVX_STATUS_INCOMPLETE, *Database); });
    // An entry the list already holds is taken back before it is freed.
    if (Database && Config->Databases->IndexOf(Database.get()) >= 0)
        Config->Databases->Extract(Database.get());
    Database.reset();
    CancelConfigUpdate(*this);
}

// ---- ALTER DATABASE ----

TBVXDatabaseContainer* TBVXLocalSessionManager::BeginAlterDatabase(const std::string& Name) {
    BeginConfigUpdate(*this, FormatText("ALTER DATABASE %s", {Name}));
    TBVXDatabaseContainer* Entry = nullptr;
    try {
        Entry = Config->Databases->FindDatabase(Name, true);
        ReportAlterStatus(BVX_STATUS_STARTED, *Entry);
        // Not even the System user alters a system database.
        Entry->CheckNotSystem();
        return Entry;
    } catch (...) {
        std::unique_ptr<TBVXDatabaseContainer> NoCopy;
        CancelAlterDatabase(Entry, NoCopy);
        throw;
    }
}

void TBVXLocalSessionManager::EndAlterDatabase(TBVXDatabaseContainer* Database,
                                               std::unique_ptr<TBVXDatabaseContainer>& Copy) {
    TBVXDatabaseContainer& Entry = *Database;
    TBVXLocalDatabaseManager& Manager = ClosedManager(*this, Entry);
    if (Manager.FileManager->DirectoryExists(Manager.GetDatabasePath())) {
        std::exception_ptr Failure;
        KeepFirstFailure(Failure, [&] {
            // Fails while any other session has the database open.
            Manager.Open(LOCK_EXCLUSIVE);
            if (Copy->InMemory == Entry.InMemory && platform::SameText(Copy->Path, Entry.Path)) {
                if (Copy->EncryptedCatalog == Entry.EncryptedCatalog)
                    Entry.Assign(*Copy);
                else
                    RewriteCatalog(Manager, Entry, *Copy);
                return;
            }
            // The catalog is written at the new place through a manager of
            // an entry like the copy: the copy itself is internal, and
            // internal objects have no files. The table files stay.
            TBVXDatabaseContainer Target(Config.get(), CurrentUser);
            Target.Assign(*Copy);
            Target.Name = Entry.Name;
            Target.SessionPrivate = Entry.SessionPrivate;
            TBVXLocalDatabaseManager& Moved = *GetDatabaseManager(Target);
            std::exception_ptr MoveFailure;
            KeepFirstFailure(MoveFailure, [&] {
                Moved.CreateFiles();
                Moved.Open(LOCK_EXCLUSIVE);
                RewriteCatalog(Moved, Entry, *Copy);
            });
            KeepFirstFailure(MoveFailure, [&] { Moved.Close(true); });
            ReleaseDatabaseManager(Target);
            if (MoveFailure) std::rethrow_exception(MoveFailure);
        });
        KeepFirstFailure(Failure, [&] { Manager.Close(true); });
        ReleaseDatabaseManager(Entry);
        if (Failure) std::rethrow_exception(Failure);
    } else {
        Entry.Assign(*Copy);
    }
    Copy.reset();
    ConfigManager->EndUpdate();
    ReportAlterStatus(BVX_STATUS_DONE, Entry);
}

void TBVXLocalSessionManager::CancelAlterDatabase(TBVXDatabaseContainer* Database,
                                                  std::unique_ptr<TBVXDatabaseContainer>& Copy) {
    Copy.reset();
    if (Database) Quietly([&] { ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Database); });
    CancelConfigUpdate(*this);
}

// ---- DROP and RENAME DATABASE ----

void TBVXLocalSessionManager::DropDatabase(const std::string& Name, bool KeepContents) {
    BeginConfigUpdate(*this, FormatText("DROP DATABASE %s", {Name}));
    TBVXDatabaseContainer* Entry = nullptr;
    // The entry once it has left the list: freed however the drop ends.
    std::unique_ptr<TBVXDatabaseContainer> Dropped;
    try {
        TBVXDatabaseContainers& List = *Config->Databases;
        Entry = List.FindDatabase(Name, true);
        ReportDropStatus(BVX_STATUS_STARTED, *Entry);
        if (!IsSystemUser(nullptr)) Entry->CheckNotSystem();
        // Under an exclusive lock on the database, which fails while any
        // session has it open.
        ClosedManager(*this, *Entry).DeleteFiles(KeepContents);
        ReleaseDatabaseManager(*Entry);
        List.Extract(Entry);
        Dropped.reset(Entry);
        ConfigManager->EndUpdate();
        ReportDropStatus(BVX_STATUS_DONE, *Entry);
    } catch (...) {
        if (Entry) Quietly([&] { ReportDropStatus(BVX_STATUS_INCOMPLETE, *Entry); });
        Dropped.reset();
        CancelConfigUpdate(*this);
        throw;
    }
}

void TBVXLocalSessionManager::RenameDatabase(const std::string& Name, const std::string& NewName) {
    BeginConfigUpdate(*this, FormatText("RENAME DATABASE %s TO %s", {Name, NewName}));
    TBVXDatabaseContainer* Entry = nullptr;
    std::string OldName;
    std::string OldStoredName;
    try {
        TBVXDatabaseContainers& List = *Config->Databases;
        Entry = List.FindDatabase(Name, true);
        OldName = Entry->Name;
        OldStoredName = Entry->StoredName;
        ReportRenameStatus(BVX_STATUS_STARTED, *Entry);
        if (!IsSystemUser(nullptr)) Entry->CheckNotSystem();
        List.CheckRename(*Entry, NewName);
        Entry->SetName(NewName);
        Entry->StoredName = NewName;
        // A name the configuration could not read back is never written.
        Entry->Validate();
        ConfigManager->EndUpdate();
        ReportRenameStatus(BVX_STATUS_DONE, *Entry);
    } catch (...) {
        if (Entry) {
            // The failure names the database as it was; reading the file
            // back restores the rest.
            Entry->Name = OldName;
            Entry->StoredName = OldStoredName;
            Quietly([&] { ReportRenameStatus(BVX_STATUS_INCOMPLETE, *Entry); });
        }
        CancelConfigUpdate(*this);
        throw;
    }
}

// ---- OPEN DATABASE ----

TBVXDatabaseManager* TBVXLocalSessionManager::OpenDatabase(const std::string& Name,
                                                           uint8_t LockKind) {
    // The database manager's Open logs its own failures.
    bool Opening = false;
    try {
        CheckLoggedIn(FormatText("OPEN DATABASE %s", {Name}));
        ConfigManager->BeginRead();
        TBVXLocalDatabaseManager* Manager = nullptr;
        try {
            auto* Entry = static_cast<TBVXDatabaseContainer*>(
                Config->Databases->FindByNameFor(Name, CurrentUser, true));
            Manager = GetDatabaseManager(*Entry);
            Opening = true;
            Manager->Open(LockKind);
            Opening = false;
        } catch (...) {
            ConfigManager->EndRead();
            throw;
        }
        ConfigManager->EndRead();
        return Manager;
    } catch (const std::exception& Error) {
        if (!Opening) LogError(Error, fcOpenDatabase);
        throw;
    }
}

}  // namespace dbengine
