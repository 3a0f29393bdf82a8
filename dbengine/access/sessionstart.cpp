// Opening and closing a local session: its objects made and freed, the slot,
// the configuration, the log and the "Configuration" database started and
// stopped.
#include <exception>

#include "dbengine/access/cachedupdates.h"
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/storefiles.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

// Builds the session's objects in dependency order: the parser, validator and builder before the
// configuration that points at them, and the lock manager before the configuration and log
// managers that are handed it. A second call while SetUp holds does nothing. A failure on the way
// frees whatever was already made and passes the exception on, so the session ends up either fully
// set up or empty.
void TBVXLocalSessionManager::CreateSessionObjects() {
    if (SetUp) return;
    // Stands outside the try because nothing has been made yet that would need freeing.
    CheckConfigPath();
    try {
        const bool NullBehavior = Settings->StandardNullBehavior();
        Evaluator = std::make_unique<TBVXLocalExprEvaluator>(this, NullBehavior);
        EvaluatorContext = std::make_unique<TBVXEvaluatorContext>();
        // The handlers capture this session by plain pointer. Continue is an output: what
        // ProgressUpdate returns is handed back to the evaluator's caller through it.
        EvaluatorContext->OnProgress = [this](int32_t Percent, bool& Continue) {
            Continue = ProgressUpdate(Percent);
        };
        EvaluatorContext->OnStatusMessage = [this](const std::string& Text) {
            StatusMessage(Text, false);
        };
        EvaluatorContext->OnLogMessage = [this](const std::string& Text) { LogMessage(Text); };
        Evaluator->SetContext(EvaluatorContext.get());
        CompressionManager = std::make_unique<TBVXCompressionManager>();
        Parser = std::make_unique<TBVXExprParser>();
        Validater = std::make_unique<TBVXExprValidater>(NullBehavior);
        Builder = std::make_unique<TBVXExprBuilder>();

        Config = std::make_unique<TBVXConfig>();
        Config->Name = Settings->ConfigName();
        Config->ConfigPath = Settings->ConfigPath();
        // These are plain pointers to objects the session owns, so FreeSessionObjects must reset
        // Config before Builder, Validater and Parser.
        Config->Parser = Parser.get();
        Config->Validator = Validater.get();
        Config->Builder = Builder.get();
        // Through these callbacks the configuration reaches the session for catalog reads and
        // updates and for module locks. They are set before any manager that works on the
        // configuration is made.
        Config->ObjectRemoved = [this](TBVXConfigObject* Object) { ConfigObjectRemoved(Object); };
        Config->CatalogReadStarting = [this](TBVXDatabaseContainer* D) { BeginCatalogRead(D); };
        Config->CatalogReadEnded = [this](TBVXDatabaseContainer* D) { EndCatalogRead(D); };
        Config->CatalogUpdateStarting = [this](TBVXDatabaseContainer* D) { BeginCatalogUpdate(D); };
        Config->CatalogUpdateFailed = [this](TBVXDatabaseContainer* D) { CancelCatalogUpdate(D); };
        Config->CatalogUpdateEnded = [this](TBVXDatabaseContainer* D) { EndCatalogUpdate(D); };
        Config->ModuleUseStarting = [this](TBVXModule* M) { LockModule(M); };
        Config->ModuleUseFailed = [this](TBVXModule* M, const std::exception& E) {
            ModuleLoadFailed(M, E);
        };
        Config->ModuleUseEnded = [this](TBVXModule* M) { UnlockModule(M); };

        // The file manager comes from the engine manager and is shared by the configuration and
        // log managers below. The session only clears its pointer at the end and does not free it.
        FileManager =
            EngineManager->GetFileManager(Settings->ConfigMemory(), Settings->LargeFileSupport());
        Config->DataTypes->Fill();
        Config->Collations->Fill(*EngineManager->Environment);

        ConfigLockManager = CreateConfigLockManager();
        ConfigLockManager->SetLockFileName(Settings->ConfigName() + Settings->LockExtension());

        ConfigManager = std::make_unique<TBVXConfigManager>(Config.get(), this, FileManager,
                                                            ConfigLockManager.get());
        ConfigManager->InitializeHeader();
        ConfigManager->FileName = Settings->ConfigName() + Settings->ConfigExtension();
        // The backup's extension is appended to the full file name, not swapped for the first one:
        // a name "cfg" with extensions ".a" and ".b" gives "cfg.a" and "cfg.a.b".
        ConfigManager->BackupFileName = ConfigManager->FileName + Settings->OldExtension();
        ConfigManager->OnAfterLoadSave = [this](TBVXLockableConfigObject*) { ConfigChanged(); };
        ConfigManager->OnBeforeSave = [this](TBVXLockableConfigObject*) { BeforeConfigSave(); };

        Log = std::make_unique<TBVXLog>(Config.get());
        LogManager = std::make_unique<TBVXLocalLogManager>(Log.get(), this, FileManager,
                                                           ConfigLockManager.get());
        LogManager->LogFileName = Settings->ConfigName() + Settings->LogExtension();
        LogManager->MaxLogFileSize = Settings->MaxLogFileSize();
        LogManager->OnChange = [this](TBVXLog*) { LogChanged(); };

        EventRecord = std::make_unique<TBVXLogEvent>();
        BackupsStore.clear();
        FilesStore.clear();
        UpdatesStore.clear();
        Migrator.clear();
        // Set last, so that SetUp is true only when every object above exists. Close relies on it
        // to decide whether StopSession can run.
        SetUp = true;
    } catch (...) {
        FreeSessionObjects();
        throw;
    }
}

// Takes the objects down with users before what they use. It also runs after a
// CreateSessionObjects that failed halfway, so it must cope with members that were never made: a
// reset of an empty pointer is harmless, and the others are tested first.
void TBVXLocalSessionManager::FreeSessionObjects() {
    // The managers of databases left over from a stop that failed go before
    // the configuration whose entries they read.
    if (Databases) Databases->FreeAll();
    if (Stores) Stores->FreeAll();
    ConfigurationDatabase = nullptr;
    // An object still being created belongs to the configuration's tree.
    PendingObject.reset();
    // AlterLocked and, below, CurrentUser and the user stack refer to objects of the configuration
    // without owning them, so they are cleared before Config goes.
    AlterLocked = nullptr;
    EventRecord.reset();
    LogManager.reset();
    Log.reset();
    ConfigManager.reset();
    ConfigLockManager.reset();
    CurrentUser = nullptr;
    UserStack.clear();
    UserStackTop = 0;
    Config.reset();
    Builder.reset();
    Validater.reset();
    Parser.reset();
    CompressionManager.reset();
    // The evaluator lets go of its context first, as it would otherwise hold a pointer to a freed
    // one until its own reset.
    if (Evaluator) Evaluator->SetContext(nullptr);
    EvaluatorContext.reset();
    Evaluator.reset();
    FileManager = nullptr;
    SetUp = false;
}

// Does nothing on an active session. The base class's Open comes before StartSession, which builds
// a path from the client ID, session number and session name.
void TBVXLocalSessionManager::Open(const std::string& AClientID, const std::string& ASessionName,
                                   const std::string& ASessionDescription) {
    if (Active) return;
    CreateSessionObjects();
    TBVXSessionManager::Open(AClientID, ASessionName, ASessionDescription);
    try {
        StartSession();
    } catch (...) {
        // The start may have failed at any step, so the stop has to work on a half-started
        // session.
        try {
            StopSession();
        } catch (...) {
            // The start's own failure is the one reported.
        }
        TBVXSessionManager::Close();
        FreeSessionObjects();
        throw;
    }
}

// Logs out, stops, then frees. A failure of the stop is held back until the session is marked
// closed and its objects are gone, and only then raised.
void TBVXLocalSessionManager::Close() {
    if (!Active) return;
    Logout();
    std::exception_ptr Failure;
    if (SetUp) KeepFirstFailure(Failure, [this] { StopSession(); });
    // A session whose stop failed counts as closed all the same: its objects
    // are gone, and a later Open builds them anew.
    TBVXSessionManager::Close();
    FreeSessionObjects();
    if (Failure) std::rethrow_exception(Failure);
}

// The lock manager is activated first because the configuration and log managers work with it.
// StopSession gives it up last for the same reason.
void TBVXLocalSessionManager::StartSession() {
    ConfigLockManager->Activate();
    ConfigManager->Open();
    LogManager->Open();
    // The "Configuration" database lives in memory; its path only keeps the
    // sessions of one client apart.
    std::string Path;
    std::string Part;
    // Part is overwritten for each name and appended to Path. Client "c", number 7 and session "s"
    // give c, 7 and s, each ending in a separator, and the database's name follows.
    for (const std::string& Name : {ClientID, std::to_string(GetSessionNumber()), SessionName}) {
        IncludeTrailingBackslash(Name, Part);
        Path += Part;
    }
    Config->ConfigurationDatabase->Path = Path + Config->ConfigurationDatabase->Name;
    OpenConfigurationDatabase();
    if (WithSystemTables) DefineSystemTables();
    // FreeSessionObjects leaves this manager alone, so a reopened session starts the one it
    // already has. The creation may yield none, hence the second test.
    if (!CachedUpdatesManager) CachedUpdatesManager = CreateCachedUpdatesManager();
    if (CachedUpdatesManager) CachedUpdatesManager->Start();
}

void TBVXLocalSessionManager::OpenConfigurationDatabase() {
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(*Config->ConfigurationDatabase);
    Manager->Open(LOCK_SHARED);
    // Set only after Open has succeeded, so StopSession and PurgeConfiguration skip a database
    // that never opened.
    ConfigurationDatabase = Manager;
}

// Purges as the System user with PurgingConfiguration raised. A failure is held until the flag and
// the previous user are restored, since the session would otherwise go on as System.
void TBVXLocalSessionManager::PurgeConfiguration() {
    if (!ConfigurationDatabase) return;
    PushCurrentUser();
    SetCurrentUser(Config->SystemUser);
    PurgingConfiguration = true;
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [this] { ConfigurationDatabase->Purge(); });
    PurgingConfiguration = false;
    PopCurrentUser();
    if (Failure) std::rethrow_exception(Failure);
}

// Steps run through KeepFirstFailure do not stop the ones after them: the first failure is
// remembered and raised at the end. The order matters, from the databases' contents down to the
// lock file.
void TBVXLocalSessionManager::StopSession() {
    std::exception_ptr Failure;
    if (Config) {
        KeepFirstFailure(Failure, [this] { Config->TextFilters->CloseAll(); });
        KeepFirstFailure(Failure, [this] { Config->WordGenerators->CloseAll(); });
    }
    // What one database holds may read another: everything is released
    // before any database closes.
    int32_t Position = 0;
    // FindNext advances Position and fills Object, so Position must go back to 0 before each new
    // pass.
    TBVXHandleObject* Object = nullptr;
    while (Databases->FindNext(Position, Object))
        KeepFirstFailure(
            Failure, [Object] { static_cast<TBVXLocalDatabaseManager*>(Object)->ReleaseAll(); });
    Position = 0;
    while (Databases->FindNext(Position, Object))
        KeepFirstFailure(Failure,
                         [Object] { static_cast<TBVXLocalDatabaseManager*>(Object)->Close(true); });
    Position = 0;
    while (Stores->FindNext(Position, Object))
        KeepFirstFailure(Failure,
                         [Object] { static_cast<TBVXStoreManager*>(Object)->Close(true); });
    // The cursors that held cache cursors are gone: the cache goes next.
    if (CachedUpdatesManager) KeepFirstFailure(Failure, [this] { CachedUpdatesManager->Stop(); });
    if (ConfigurationDatabase)
        KeepFirstFailure(Failure, [this] { ConfigurationDatabase->Close(true); });
    // The purge needs the pointer that the next line clears, and comes after the close.
    KeepFirstFailure(Failure, [this] { PurgeConfiguration(); });
    ConfigurationDatabase = nullptr;
    // The entries forget their managers before these go.
    Position = 0;
    while (Databases->FindNext(Position, Object))
        static_cast<TBVXLocalDatabaseManager*>(Object)->Database->Handle = 0;
    KeepFirstFailure(Failure, [this] { Databases->FreeAll(); });
    FreeStoreManagers();
    // Both settings must hold for the files to be deleted; otherwise they are only closed. In
    // either branch the lock manager comes last, after the configuration and log managers that use
    // it.
    if (Settings->ConfigMemory() && Settings->PrivateConfig()) {
        // Deleting keeps a backup copy of the file: a private configuration
        // in memory leaves neither behind.
        if (ConfigManager)
            KeepFirstFailure(Failure, [this] {
                ConfigManager->Delete();
                const std::string Backup = ConfigManager->GetBackupFileName();
                if (FileManager->FileExists(Backup)) FileManager->DeleteFile(Backup);
            });
        if (LogManager) KeepFirstFailure(Failure, [this] { LogManager->DeleteLogFile(); });
        if (ConfigLockManager)
            KeepFirstFailure(Failure, [this] { ConfigLockManager->DeleteLockFile(); });
    } else {
        if (ConfigManager) KeepFirstFailure(Failure, [this] { ConfigManager->Close(); });
        if (LogManager) KeepFirstFailure(Failure, [this] { LogManager->Close(); });
        if (ConfigLockManager)
            KeepFirstFailure(Failure, [this] { ConfigLockManager->Deactivate(); });
    }
    // Close raises this again after freeing the objects, while Open drops it in favour of the
    // start's failure.
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace dbengine
