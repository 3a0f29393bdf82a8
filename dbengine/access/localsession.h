// The local session: the engine's session over a configuration folder, with
// its own settings copy, configuration, log, evaluator, databases, logged-in
// user and the privilege checks every administrative operation calls.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/systemlists.h"
#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCachedUpdatesManager;
class TBVXCompiledExpr;
class TBVXConfig;
class TBVXConfigLockManager;
class TBVXConfigManager;
class TBVXConfigObject;
class TBVXCursor;
class TBVXDatabaseContainer;
class TBVXEvaluatorContext;
class TBVXInformationRowSink;
class TBVXStoreFile;
class TBVXExprBuilder;
class TBVXExprParser;
class TBVXExprValidater;
class TBVXLocalDatabaseManager;
class TBVXLocalExprEvaluator;
class TBVXLocalLogManager;
class TBVXLocalSessionManager;
class TBVXLocalStoreManager;
class TBVXLockableConfigObject;
class TBVXLog;
class TBVXLogEvent;
class TBVXModule;
class TBVXPrivilegedConfigObject;
class TBVXTableManager;
class TBVXUser;
struct TBVXConfigTableKind;

// TBVXLocalSessionEngineManagerSettings: a session's own copy of the engine
// settings; a change is refused while its session is open (instead of while
// the engine is started).
//
// Ownership: the session owns its copy; SessionManager is the owner.
// Failures: error 408 from every setter that changes a value while the session
// is Active.
class TBVXLocalSessionEngineManagerSettings : public TBVXEngineManagerSettings {
  public:
    TBVXLocalSessionEngineManagerSettings(TBVXEngineManager* AEngineManager,
                                          TBVXLocalSessionManager* ASessionManager);

    TBVXLocalSessionManager* SessionManager = nullptr;  // the owner

    // RaiseEngineActive(Operation) when the session is Active.
    void CheckNotActive(const std::string& Operation) override;
};

// The configuration objects that the definition statements build.
class TBVXJob;
class TBVXMigrator;
class TBVXModule;
class TBVXRole;
class TBVXStore;
class TBVXTextFilter;
class TBVXWordGenerator;

// The engine's edition tag sent to clients and servers: the class prefix and
// the edition word. Log records carry the edition word alone.
constexpr const char* BVX_EDITION_TAG = "BVXServer";

// What a server session shows of itself: the row of the ServerSessions
// table and the record of the engine component's server session events.
// Times are engine timestamps.
struct TBVXServerSessionInfo {
    int32_t ID = 0;
    std::string Name;
    std::string Description;
    int64_t Created = 0;
    int64_t LastConnected = 0;
    bool Connected = false;
    bool Encrypted = false;
    std::string IPAddress;
    std::string User;
    std::string Process;
};

// TBVXLocalSessionManager: a session that runs the engine in this process over
// a configuration folder (or a configuration in memory with ConfigMemory).
// Its number is its registry Handle; ClientID and SessionName come with Open.
// The catalog, the storage layer and the statements reach it as the
// foundation's TBVXLocalSession (dbengine/foundation/localsession.h), whose
// operations it implements.
//
// Lifecycle: created -> set up (SetUp: the session objects made) -> open
// (Active: slot claimed in the configuration's lock file, configuration and
// log open, the "Configuration" database open) -> logged in (CurrentUser
// set). Open and Close do nothing the second time; a failed Open leaves no
// slot, open file or session object; a closed session can be opened again
// and builds its objects anew.
//
// Ownership: owns Settings and every session object (made by Open, freed in
// the reverse order by Close); database managers through the Databases
// handle table. The configuration refers back through its hooks only.
// Threading: one thread at a time, as every session; other sessions and
// processes stay apart through the configuration's lock file.
// Failures: 409 for an empty configuration path, 504 without a free slot,
// the configuration file's 100 family, 500-503 and 403 from the checks; the
// failures of Login and Logout are logged (3, 4) before they pass on.
// LogEvent passes on what writing the log raises.
class TBVXLocalSessionManager : public TBVXEngineSessionManager, public TBVXLocalSession {
  public:
    // Class descriptor: Create(EngineManager, Lock) makes a local session
    // with system tables; its parent is the engine session's descriptor.
    using ClassRef = TBVXEngineSessionManager::ClassRef;
    static const ClassRef& ClassType();

    // Create(EngineManager, WithSystemTables): registers the session (taking
    // its registry lock at once when Lock is set) and copies the engine
    // manager's settings. Without system tables (the private cache session)
    // the "Configuration" database gets none.
    TBVXLocalSessionManager(TBVXEngineManager* AEngineManager, bool Lock,
                            bool AWithSystemTables = true);
    // Close (what it raises is dropped), then the settings.
    ~TBVXLocalSessionManager() override;

    // ---- fields, in order ----
    bool SetUp = false;  // the session objects exist
    std::unique_ptr<TBVXLocalSessionEngineManagerSettings> Settings;
    bool WithSystemTables = true;
    std::unique_ptr<TBVXCompressionManager> CompressionManager;
    std::unique_ptr<TBVXExprParser> Parser;
    std::unique_ptr<TBVXExprValidater> Validater;
    std::unique_ptr<TBVXExprBuilder> Builder;
    std::unique_ptr<TBVXConfig> Config;
    std::unique_ptr<TBVXConfigManager> ConfigManager;
    // The engine manager's configuration file manager; not owned.
    TBVXFileManager* FileManager = nullptr;
    std::unique_ptr<TBVXConfigLockManager> ConfigLockManager;
    std::unique_ptr<TBVXLog> Log;
    std::unique_ptr<TBVXLocalLogManager> LogManager;
    int32_t CurrentUserID = 0;  // kept after a logout
    TBVXUser* CurrentUser = nullptr;
    // The users saved by PushCurrentUser; UserStackTop of them are in use.
    std::vector<TBVXUser*> UserStack;
    int32_t UserStackTop = 0;
    // The manager of the database "Configuration" while the session is open;
    // owned through the Databases handle table.
    TBVXLocalDatabaseManager* ConfigurationDatabase = nullptr;
    bool PurgingConfiguration = false;
    std::unique_ptr<TBVXLogEvent> EventRecord;  // reused for every record
    // Set by the administrative SET statements; empty after start-up.
    std::string BackupsStore;
    std::string FilesStore;
    std::string UpdatesStore;
    std::string Migrator;
    std::unique_ptr<TBVXLocalExprEvaluator> Evaluator;
    // The object a BeginCreate... made, held until its End or Cancel.
    std::unique_ptr<TBVXConfigObject> PendingObject;
    // The object a BeginAlter... locked exclusively until its End or Cancel.
    TBVXLockableConfigObject* AlterLocked = nullptr;
    // The session's own context, installed on Evaluator: its progress, status
    // and log call-backs are the session's.
    std::unique_ptr<TBVXEvaluatorContext> EvaluatorContext;
    // The session's cache of cursor edits: made by the first StartSession
    // (CreateCachedUpdatesManager), started and stopped with the session.
    std::unique_ptr<TBVXCachedUpdatesManager> CachedUpdatesManager;

    // ---- overrides of the abstract session manager, in slot order ----
    // The user at the bottom of the user stack (the one really logged in)
    // while the stack is not empty, else CurrentUser's name, else empty.
    void GetCurrentUserName(std::string& Name) override;
    // The engine environment's millisecond ticks and their difference.
    int32_t GetTickCount() override;
    int32_t TicksBetween(int32_t Start, int32_t Stop) override;
    // Nothing when open; else the session objects, the base Open and
    // StartSession. A failure of StartSession runs StopSession, closes and
    // frees the session objects again and passes on.
    void Open(const std::string& AClientID, const std::string& ASessionName,
              const std::string& ASessionDescription) override;
    // Nothing when closed; else Logout (a failure passes on and leaves the
    // session open), then StopSession and the base Close, and in every case
    // the session objects are freed and the session counts as closed.
    void Close() override;
    // Logs UserName in (see the class comment of sessionlogin.cpp): at most
    // three password checks, the login call-back asked for further pairs.
    // Nothing while a user is logged in. Error 501 "Login failed (...)".
    void Login(const std::string& UserName, const std::string& Password) override;
    // Releases the user's region, logs record 4 and clears CurrentUser.
    void Logout() override;
    // The engine manager's name of the collation.
    void GetCollationName(int32_t Collation, std::string& Name) override;
    // OPEN STORE (sessionstores.cpp): after the login check (500, "OPEN
    // STORE <name>"), under the configuration's read lock, the store the
    // current user may see (401 otherwise); with LocalOperation a remote
    // store raises RaiseRemoteStoreTarget; then the session's manager of the
    // store (GetStoreManager) opened once more with LockKind. Failures are
    // logged with 38 and pass on. CloseStore is the base's: the manager's
    // Close without Force; the manager stays in the Stores table until the
    // session stops or the store goes.
    TBVXStoreManager* OpenStore(const std::string& Name, uint8_t LockKind,
                                bool LocalOperation) override;

    // ---- virtual operations added, in slot order ----
    // One log record (see LogEvent below); Text is its description.
    void LogEvent(int32_t Category, int32_t FunctionCode, const std::string& Text) override;
    // Errors 1008 and 1010 are written as warnings, whatever Category says;
    // a category not in the settings' LogCategories writes nothing, as does a
    // session whose log is not open. Otherwise EventRecord is filled, stamped
    // (StampLogEvent) and appended to the log file.
    virtual void LogEvent(int32_t Category, int32_t FunctionCode, int32_t ErrorCode,
                          const std::string& Message);
    // The session part of EventRecord: version, build, edition, user, client,
    // thread and the session's number, name and description.
    virtual void StampLogEvent();
    // 501 "Login failed (Detail)".
    [[noreturn]] virtual void RaiseLoginError(const std::string& Detail);
    // 500 "A user must be logged in in order to perform this operation
    // (Operation)".
    [[noreturn]] virtual void RaiseNotLoggedIn(const std::string& Operation);
    virtual bool IsLoggedIn();
    virtual void CheckLoggedIn(const std::string& Operation);
    // 409 with Message as its text.
    [[noreturn]] virtual void RaiseConfigError(const std::string& Message);
    // The configuration's lock manager over Config, this session and
    // FileManager.
    virtual std::unique_ptr<TBVXConfigLockManager> CreateConfigLockManager();
    // 409 "The configuration path is empty" for an empty ConfigPath unless
    // ConfigMemory is set.
    virtual void CheckConfigPath();
    // 502 "Administrator privileges are required to perform this operation
    // (Operation)".
    [[noreturn]] virtual void RaiseAdministratorError(const std::string& Operation);
    // 403 "The configuration <name> is read-only and this operation cannot
    // be performed (Operation)".
    [[noreturn]] virtual void RaiseConfigReadOnly(const std::string& Operation);
    // 503 "The current user does not have the proper privileges to perform
    // this operation (Operation)".
    [[noreturn]] virtual void RaisePrivilegeError(const std::string& Operation);
    // Act on other sessions of a server; nothing in a local session.
    void DisconnectSession(int32_t SessionID) override;
    void RemoveSession(int32_t SessionID) override;
    // Claims the slot, opens (or creates) the configuration and the log,
    // opens the "Configuration" database.
    virtual void StartSession();
    // Releases what every open database holds, closes the databases and
    // stores, purges the "Configuration" database, frees the managers and
    // closes the configuration, the log and the slot (deleting the files of a
    // private configuration in memory). Every step runs; the first failure
    // passes on.
    virtual void StopSession();
    // A new local database manager of the entry, not yet in the handle table.
    virtual std::unique_ptr<TBVXLocalDatabaseManager> CreateDatabaseManager(
        TBVXDatabaseContainer* Database, bool HasInformationSchema);
    // Verification status of Object: stage 0 "Verifying the <kind> <name>..."
    // (" - Detail" after the name when given), 1 "The verify of the ... did
    // not complete", 2 "The <kind> <name> was verified successfully"; sent as
    // an unforced status message.
    void ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                            const std::string& Detail) override;
    // The configuration and its lock manager, the user stack and the privilege
    // check: see TBVXLocalSession.
    TBVXConfig* GetConfig() override;
    TBVXConfigLockManager* GetConfigLockManager() override;
    TBVXUser* GetCurrentUser() override;
    void PushCurrentUser() override;
    void SetCurrentUser(TBVXUser* User) override;
    TBVXUser* GetSavedUser() override;
    void PopCurrentUser() override;
    bool IsAdministrator(const TBVXUser* User) override;
    void CheckPrivilege(TBVXPrivilegedConfigObject& Object, int32_t PrivilegeIndex,
                        const std::string& StatementText) override;

    // ---- added for the local evaluator's statement handlers ----
    // See TBVXLocalSession. An engine error gives its code and bare text,
    // any other exception 9999 and its text.
    void LogError(const std::exception& Error, int32_t FunctionCode) override;

    // ---- added for cached updates ----
    // A new cached-updates manager of this session, not yet started.
    virtual std::unique_ptr<TBVXCachedUpdatesManager> CreateCachedUpdatesManager();
    // Passed to CachedUpdatesManager (see TBVXLocalSession). A session
    // without a started one raises 1307 "Error caching updates for the
    // cursor %s (%s)" naming the operation.
    std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor) override;
    void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor) override;
    void SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                           bool WithTotal) override;
    void ClearCachedUpdates(TBVXCursor& CacheCursor) override;

    // ---- added for stores (sessionstores.cpp) ----
    // A new local store manager of Store with this session and the engine
    // manager's disk file manager, not yet in the handle table.
    virtual std::unique_ptr<TBVXLocalStoreManager> CreateStoreManager(TBVXStore* Store);
    // 1306 "Error with the store <name> (A remote store cannot be the target
    // of a local operation)".
    [[noreturn]] virtual void RaiseRemoteStoreTarget(const TBVXStore& Store);
    // See TBVXLocalSession.
    [[noreturn]] void RaiseStoreReadError(const TBVXStore& Store,
                                          const std::string& FileName) override;
    [[noreturn]] void RaiseStoreWriteError(const TBVXStore& Store,
                                           const std::string& FileName) override;
    // The session's manager of the store (found through the entry's Handle),
    // else a new one from CreateStoreManager added to the Stores table with
    // its handle stored in the entry.
    TBVXLocalStoreManager* GetStoreManager(TBVXStore& Store);
    // When the entry holds a handle: the manager leaves the Stores table and
    // is freed (closing what it holds); the entry's handle becomes 0.
    void ReleaseStoreManager(TBVXStore& Store);
    // Every store manager freed and every entry's handle cleared (the end of
    // a session; what freeing raises is dropped).
    void FreeStoreManagers() noexcept;
    // ---- added for scripts and their debugger ----

    // ---- added for temporary tables ----
    // Creation status of Object: stage 0 "Creating the <kind> <name>...", 1
    // "The creation of the <kind> <name> did not complete", 2 "The <kind>
    // <name> was created successfully"; sent as an unforced status message.
    void ReportCreateStatus(int32_t Stage, const TBVXConfigObject& Object) override;

    // ---- added for the statement and procedure managers ----
    // See TBVXLocalSession.
    void ReportExecutionStatus(int32_t Kind, TBVXCompiledExpr& Expr, int32_t RowsAffected,
                               bool WithRows, uint32_t Milliseconds, bool WithTime) override;

    // ---- added for the table and view managers ----
    // See TBVXLocalSession.
    TBVXLocalExprEvaluator* GetEvaluator() override;

    // ---- what the catalog, storage and execution reach through the
    // foundation's TBVXLocalSession: this session, its number, Settings,
    // CompressionManager, ConfigManager and ConfigurationDatabase ----
    TBVXEngineSessionManager& GetEngineSession() override;
    int32_t GetSessionNumber() const override { return Handle; }
    TBVXEngineManagerSettings& GetSettings() override;
    TBVXCompressionManager& GetCompressionManager() override;
    TBVXConfigManager* GetConfigManager() override;
    TBVXLocalDatabaseManager* GetConfigurationDatabase() override;

    // ---- the session's own operations ----
    // User (nullptr: the current user) is the configuration's "System" user.
    bool IsSystemUser(const TBVXUser* User);
    // RaiseAdministratorError(Operation) unless the current user is an
    // administrator.
    void CheckAdministrator(const std::string& Operation);
    // RaiseConfigReadOnly(Operation) when the configuration is read-only.
    void CheckConfigWritable(const std::string& Operation);
    // The session's open manager of the entry (found through the entry's
    // Handle), else a new one added to the Databases handle table with its
    // handle stored in the entry. Its file manager is the engine manager's
    // for that database; it has an Information schema unless the entry is
    // "__Cursor__Cache".
    TBVXLocalDatabaseManager* GetDatabaseManager(TBVXDatabaseContainer& Database);
    // When the entry holds a handle: the manager leaves the handle table and
    // is freed; the entry's handle becomes 0.
    void ReleaseDatabaseManager(TBVXDatabaseContainer& Database);
    // 202 "An error occurred with the <module kind> <name> (Detail)".
    [[noreturn]] void RaiseModuleError(const TBVXConfigObject& Module, const std::string& Detail);
    // Clears the six cache counters of every open table file of every open
    // database but "Configuration": rows and index always, the BLOB file of
    // a table with BLOB columns, the published-updates file of a published
    // table. Information, internal and inactive tables are left alone
    // (sessionlocklists.cpp, the walk of BuildStatisticsList).
    void ResetStatistics() override;
    // Outside a server no client's session can be named: the session's own
    // statistics are reset, whatever the number.
    void ResetSessionStatistics(int32_t SessionID) override;
    // Fills Info when this is a server's session of a client; false here.
    virtual bool GetServerSessionInfo(TBVXServerSessionInfo& Info);
    // The locks and the table-file statistics of this session, built by
    // BuildLockList and BuildStatisticsList for the time of one filling and
    // emptied again by ClearLocks and ClearStatistics (sessionlocklists.cpp).
    TBVXSystemList<TBVXLock> LockList;
    TBVXSystemList<TBVXStatistics> StatisticsList;
    // For each database open in this session but "Configuration": one entry
    // per lock kind held (LockState bits 1, 2, 4, 8, 16 give kinds 1 to 5)
    // on its catalog, its entry, every table and view of its Default
    // schema, every temporary table and every routine; then a row lock
    // (kind 6) for each row an open table's manager holds locked, and, when
    // the table holds the transaction lock, for each row of the
    // transaction's row set. Information, internal and inactive table
    // managers are left out.
    void BuildLockList();
    void ClearLocks();
    // For each open table manager of each open database but
    // "Configuration" (the same exclusions): the rows and index files, the
    // BLOB file of a table with BLOB columns, the published-updates file of
    // a published table.
    void BuildStatisticsList();
    void ClearStatistics();

    // ---- the steps of Open and Close ----
    // Nothing when set up; else CheckConfigPath and every session object in
    // order (evaluator and context, compression manager, parser, validator,
    // builder, configuration with its data types and collations, lock,
    // configuration and log managers, the event record). A failure frees
    // what was made and passes on.
    void CreateSessionObjects();
    // Frees the session objects in the reverse order; SetUp := false.
    void FreeSessionObjects();
    // ConfigurationDatabase := the opened manager of "Configuration".
    void OpenConfigurationDatabase();
    // Drops what the "Configuration" database holds and deletes its files
    // from memory, acting as "System".
    void PurgeConfiguration();

    // ---- the configuration's call-backs ----
    // After the configuration was written or read again: with a user logged
    // in, every table of the "Configuration" database is to be filled anew.
    void ConfigChanged();
    // Before the configuration is written: it takes the engine's version.
    void BeforeConfigSave();
    // The log file moved on: with a user logged in, the LogEvents table is to
    // be filled anew.
    void LogChanged();
    // An entry vanished while the configuration was read again: a database's
    // manager is released; a table's, view's or routine's manager is released
    // by its database's manager; anything else is ignored.
    void ConfigObjectRemoved(TBVXConfigObject* Object);
    // Carrying a change of a user or role into one database's catalog: the
    // database opened with its catalog's read lock (or update bracket), then
    // released (update ended or cancelled) and the database closed.
    void BeginCatalogRead(TBVXDatabaseContainer* Database);
    void EndCatalogRead(TBVXDatabaseContainer* Database);
    void BeginCatalogUpdate(TBVXDatabaseContainer* Database);
    void CancelCatalogUpdate(TBVXDatabaseContainer* Database);
    void EndCatalogUpdate(TBVXDatabaseContainer* Database);
    // A shared lock on the module while its library is in use, unless this
    // session holds its exclusive lock; a load failure releases it and is
    // logged with 1 "Open Session".
    void LockModule(TBVXModule* Module);
    void ModuleLoadFailed(TBVXModule* Module, const std::exception& Error);
    void UnlockModule(TBVXModule* Module);

    // ---- the Configuration system tables (sessionsystemtables.cpp) ----
    // Set while the tables are registered, and while one is filled.
    bool DefiningSystemTables = false;
    bool RefreshingSystemTable = false;
    // The manager of the table being filled; nullptr when none is.
    TBVXTableManager* RefreshTable = nullptr;
    // The logged-in user (CurrentUserID) for whom the filled tables were
    // filled: their rows follow his rights.
    int32_t SystemTablesUserID = 0;
    // With WithSystemTables: one table per kind of ConfigTableKinds, in
    // order, in the "Configuration" database's Default schema (each
    // DefineSystemTable), acting as "System" and with the database entry
    // writable meanwhile. The tables made stay when a later one fails; the
    // failure passes on.
    void DefineSystemTables();
    // One table inside an update bracket of the "Configuration" catalog:
    // made as DefineConfigSystemTable makes it, with the lowest free table
    // number and a filler that hands its rows to FillSystemTable. A failure
    // frees the table, cancels the bracket and passes on.
    void DefineSystemTable(const TBVXConfigTableKind& Kind);
    // Brings the source of Table's rows up to date, which may clear its
    // filled mark through ConfigChanged or LogChanged: for "LogEvents" the
    // log file's read lock is taken and released (its header is read
    // again), for the others the configuration's (the file is read again
    // when another session or process wrote it).
    void RefreshSystemTableSource(TBVXBaseTable& Table) override;
    // When another user has logged in since the tables were filled, every
    // table of the "Configuration" database is to be filled anew: what a
    // user sees depends on his rights.
    void CheckSystemTablesUser() override;
    // Empties the table of Manager and fills it again inside the table's own
    // transaction, acting as "System"; the table is then filled. Nothing
    // while the tables are registered or another is filled. A failure rolls
    // the transaction back, leaves the table unfilled and passes on; the
    // user is restored in every case.
    void RefreshSystemTable(TBVXTableManager& Manager) override;
    // The rows of the system table Table (of Kind) for the real user
    // (GetSavedUser): one Sink.InsertRow per row, values in column order
    // after "__RowID" (systemtablerows.cpp). Every table but the server's
    // three is listed; those stay empty outside a server. Modules loads each
    // library for its row; the five migrator tables read the session's
    // Migrator through its module (401 when it is gone) and let the module
    // go again.
    virtual void FillSystemTable(TBVXBaseTable& Table, const TBVXConfigTableKind& Kind,
                                 TBVXInformationRowSink& Sink);
    // Each file of the store StoreName whose name matches Pattern, the
    // store opened (shared) for the listing and closed again in every case.
    void ListStoreFiles(const std::string& StoreName, const std::string& Pattern,
                        const std::function<void(const TBVXStoreFile& File)>& Each);

    // ---- status and progress messages (statusmessages.cpp) ----
    // Every builder sends an unforced status message as TBVXLocalSession
    // says of its Report...Status operations (the stages, the texts of an
    // object, the Detail).
    void ReportAlterStatus(int32_t Kind, const TBVXConfigObject& Object,
                           const std::string& Detail = "") override;
    void ReportDropStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportRenameStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportEmptyStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportOptimizeStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportImportStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportExportStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportBackupStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportRestoreStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportMigrateStatus(int32_t Kind, const TBVXConfigObject& Object) override;
    void ReportPublishStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportUnpublishStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportSaveUpdatesStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportLoadUpdatesStatus(int32_t Kind, const TBVXConfigObject& Object);
    // A file of Store: "Copying the file F in the store S...", "The copy of
    // the file F in the store S did not complete", "The file F in the store S
    // was copied successfully" (rename: renaming/rename/renamed; delete:
    // deleting/deletion/deleted).
    void ReportCopyFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                              const std::string& FileName) override;
    void ReportRenameFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                const std::string& FileName);
    void ReportDeleteFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                const std::string& FileName);
    // A privilege on Object: see TBVXLocalSession.
    void ReportGrantPrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                    const std::string& PrivilegeName) override;
    void ReportRevokePrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                     const std::string& PrivilegeName) override;
    // Role granted to or revoked from User: "Granting the role R on the user
    // U...", "The grant of the role R on the user U did not complete", "The
    // role R was granted successfully on the user U".
    void ReportGrantRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                               const TBVXConfigObject& Role);
    void ReportRevokeRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                                const TBVXConfigObject& Role);
    // After success only: "The <Setting> setting was set successfully".
    void ReportSetStatus(const std::string& Setting);
    // After success only: see TBVXLocalSession.
    void ReportEnabledStatus(const TBVXConfigObject& Object) override;
    void ReportDisabledStatus(const TBVXConfigObject& Object) override;
    // "Fixed" or "Not Fixed": the outcome of a repaired finding.
    static std::string FixedText(bool Fixed);

    // ---- the session's operations on databases (sessiondatabases.cpp) ----
    // The statements CREATE, ALTER, DROP and RENAME DATABASE: the checks and
    // the configuration's update bracket of TBVXLocalSession, each check
    // naming its statement text ("CREATE DATABASE <name>", ...). Start,
    // failure and success status messages are sent around the work; a system
    // database raises 200 (always for ALTER, unless the current user is
    // System for DROP and RENAME).

    // CREATE DATABASE Name, first half: a new entry named Name, owned by the
    // current user with the default privileges, not yet in the
    // configuration. The configuration stays locked for the update until
    // EndCreateDatabase or CancelCreateDatabase, one of which must follow; a
    // failure here gives the lock back itself.
    std::unique_ptr<TBVXDatabaseContainer> BeginCreateDatabase(const std::string& Name) override;
    // Adds the entry to the configuration's databases (400 for a name in
    // use, 405 when the list is full) and writes the file. On success the
    // configuration owns the entry and Database is empty.
    void EndCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) override;
    // The creation failure message; the entry is freed (the file's state is
    // read back, which also takes out an entry already added); Database is
    // empty afterwards.
    void CancelCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) override;
    // ALTER DATABASE Name, first half: the configuration's entry, the
    // configuration locked for the update until EndAlterDatabase or
    // CancelAlterDatabase. The caller changes an internal copy of the entry,
    // never the entry. A failure here cancels by itself.
    TBVXDatabaseContainer* BeginAlterDatabase(const std::string& Name) override;
    // Gives Database the attributes of Copy. When the database's folder
    // exists the database is opened exclusively (failing while any session
    // has it open); a change of the catalog encryption alone rewrites the
    // catalog in place, a change of folder or of in-memory writes the catalog
    // at the new place (the table files stay where they are). Copy is freed
    // and emptied.
    void EndAlterDatabase(TBVXDatabaseContainer* Database,
                          std::unique_ptr<TBVXDatabaseContainer>& Copy) override;
    // Frees Copy, sends the alteration failure message (when Database is
    // known) and cancels the update.
    void CancelAlterDatabase(TBVXDatabaseContainer* Database,
                             std::unique_ptr<TBVXDatabaseContainer>& Copy) override;
    // DROP DATABASE Name [KEEP CONTENTS]: under an exclusive lock on the
    // database its tables, views and routines with their files, the catalog
    // and lock files and the folder go (unless KeepContents, which leaves
    // every file), then the entry.
    void DropDatabase(const std::string& Name, bool KeepContents) override;
    // RENAME DATABASE Name TO NewName (400 when another database has
    // NewName, ignoring case); the folder keeps its name.
    void RenameDatabase(const std::string& Name, const std::string& NewName) override;
    // OPEN DATABASE Name (function code 33): the session's database manager
    // of Name, opened once more with LockKind (1 shared, 2 exclusive); a
    // second open returns the same manager. 500 without a logged-in user;
    // 401 when the current user holds neither Select nor Execute on it, as
    // for a missing one. Failures are logged with 33 and passed on. The
    // manager stays the session's; CloseDatabase gives the open back.
    TBVXDatabaseManager* OpenDatabase(const std::string& Name, uint8_t LockKind) override;

    // ---- maintenance of databases (sessionmaintenance.cpp) ----
    // See TBVXLocalSession.
    void BackupDatabase(const std::string& Name, const std::string& BackupName,
                        const std::string& StoreName, const std::vector<std::string>& Tables,
                        const std::string& Description, int32_t Compression, bool IncludeCatalog,
                        bool IncludePublishedUpdates, bool CatalogOnly) override;
    void RestoreDatabase(const std::string& Name, const std::string& BackupName,
                         const std::string& StoreName, const std::vector<std::string>& Tables,
                         bool IncludeCatalog, bool ResetPublishedTables, bool CatalogOnly) override;
    void PublishDatabase(const std::string& Name, const std::vector<std::string>& Tables,
                         int32_t PublishColumns) override;
    void UnpublishDatabase(const std::string& Name,
                           const std::vector<std::string>& Tables) override;
    void SaveDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                             const std::string& StoreName, const std::vector<std::string>& Tables,
                             const std::string& Description, int32_t Compression,
                             bool IfNotEmpty) override;
    void LoadDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                             const std::string& StoreName, const std::vector<std::string>& Tables,
                             bool IgnoreMissingUpdates) override;
    // ---- the SET statements and the files of stores (sessionstorefiles.cpp) ----
    // SET BACKUPS, UPDATES and FILES STORE and SET MIGRATOR: a non-empty
    // name must be a store the current user may see (a migrator for SET
    // MIGRATOR), else 401; an empty one clears the setting. No login,
    // administrator or write check; the configuration's read lock is held
    // meanwhile. The Configuration tables listing what the setting chooses
    // (Backups, Updates, Files, the five Migrator... tables) are filled anew
    // on their next read; the success message follows.
    void SetMigrator(const std::string& Name) override;
    void SetBackupsStore(const std::string& Name) override;
    void SetFilesStore(const std::string& Name) override;
    void SetUpdatesStore(const std::string& Name) override;
    // COPY FILE: Store is opened (OPEN STORE) and closed again. Without a
    // TargetStore, or with Store's own name, the store manager copies the
    // file within the store after the Create privilege check (503) on it;
    // the session adds no messages. Between two stores the target is opened
    // too and needs Create; the file goes across in 65,536-byte blocks with
    // the start message and one progress step per block. A stop through the
    // progress call-back cancels the target file and ends with the failure
    // message, raising nothing; a failure cancels both files and passes on
    // after the failure message. A block read empty is 1306 on the source,
    // one written short 1306 on the target.
    void CopyStoreFile(const std::string& Store, const std::string& File,
                       const std::string& TargetStore, const std::string& TargetFile) override;
    // RENAME FILE (privilege Alter) and DELETE FILE (privilege Drop) in a
    // store opened for the call, with start, success or failure messages.
    void RenameStoreFile(const std::string& Store, const std::string& File,
                         const std::string& NewName) override;
    void DeleteStoreFile(const std::string& Store, const std::string& File) override;

    // ---- jobs run by a server's scheduler (sessionjobs.cpp) ----
    // PREPARE JOB Name: after the login and administrator checks, under the
    // configuration's read lock, the job's body compiled against the
    // "Configuration" catalog and its tree prepared by the evaluator; the
    // job, or nullptr after any failure, which is logged with 93 and never
    // raised.
    TBVXJob* PrepareJob(const std::string& Name);
    // EXECUTE JOB: the prepared body run under the job's exclusive lock
    // (logged as information record 94 first), its tree released, and the
    // run's time stored in the configuration file as the job's LastRun. Any
    // failure is logged with 94 and never raised.
    void ExecuteJob(TBVXJob* Job);

    // ---- definition of the other configuration objects (sessionobjects.cpp) ----
    // See TBVXLocalSession. Every operation checks the logged-in user (500),
    // administrator rights (502; ALTER USER of oneself needs none) and a
    // writable configuration (403) naming its statement ("CREATE USER
    // <name>", ...), and runs inside the configuration's update bracket: a
    // failure reads the configuration file back, so memory holds what the
    // file holds. A name that is missing gives 401, one in use 400, a full
    // list 405; start, failure and success messages go around the work.
    //
    // BeginCreate... answers a new object, named and initialised (the lowest
    // free lock region for users, jobs, stores and modules; a store is owned
    // by System with the default privileges), which the session holds until
    // EndCreate... adds it to its list (a user is then granted "Public" by
    // the current user) or CancelCreate... frees it. BeginAlter... answers
    // the configuration's object for the caller to change in place; users
    // other than the current one, jobs, stores and modules are held under an
    // exclusive lock (300 while any session holds theirs) until End or
    // Cancel. Users and roles that are system objects are never altered;
    // Drop and Rename refuse system objects (200) unless the current user is
    // System, and for modules, text filters, word generators and migrators
    // even then. Drops release references where the object kind allows it
    // and refuse an object still referenced (201); users, jobs and modules
    // are locked exclusively for their drop and rename (300).
    TBVXUser* BeginCreateUser(const std::string& Name) override;
    void EndCreateUser(TBVXUser* User) override;
    void CancelCreateUser(TBVXUser* User) override;
    TBVXUser* BeginAlterUser(const std::string& Name) override;
    void EndAlterUser(TBVXUser* User) override;
    void CancelAlterUser(TBVXUser* User) override;
    void DropUser(const std::string& Name) override;
    void RenameUser(const std::string& Name, const std::string& NewName) override;
    TBVXRole* BeginCreateRole(const std::string& Name) override;
    void EndCreateRole(TBVXRole* Role) override;
    void CancelCreateRole(TBVXRole* Role) override;
    TBVXRole* BeginAlterRole(const std::string& Name) override;
    void EndAlterRole(TBVXRole* Role) override;
    void CancelAlterRole(TBVXRole* Role) override;
    void DropRole(const std::string& Name) override;
    void RenameRole(const std::string& Name, const std::string& NewName) override;
    TBVXJob* BeginCreateJob(const std::string& Name) override;
    void EndCreateJob(TBVXJob* Job) override;
    void CancelCreateJob(TBVXJob* Job) override;
    TBVXJob* BeginAlterJob(const std::string& Name) override;
    void EndAlterJob(TBVXJob* Job) override;
    void CancelAlterJob(TBVXJob* Job) override;
    void DropJob(const std::string& Name) override;
    void RenameJob(const std::string& Name, const std::string& NewName) override;
    TBVXStore* BeginCreateStore(const std::string& Name) override;
    void EndCreateStore(TBVXStore* Store) override;
    void CancelCreateStore(TBVXStore* Store) override;
    TBVXStore* BeginAlterStore(const std::string& Name) override;
    void EndAlterStore(TBVXStore* Store) override;
    void CancelAlterStore(TBVXStore* Store) override;
    // KEEP CONTENTS leaves the store's folder and files.
    void DropStore(const std::string& Name, bool KeepContents) override;
    void RenameStore(const std::string& Name, const std::string& NewName) override;
    TBVXModule* BeginCreateModule(const std::string& Name) override;
    void EndCreateModule(TBVXModule* Module) override;
    void CancelCreateModule(TBVXModule* Module) override;
    TBVXModule* BeginAlterModule(const std::string& Name) override;
    void EndAlterModule(TBVXModule* Module) override;
    void CancelAlterModule(TBVXModule* Module) override;
    void DropModule(const std::string& Name) override;
    void RenameModule(const std::string& Name, const std::string& NewName) override;
    TBVXMigrator* BeginCreateMigrator(const std::string& Name) override;
    void EndCreateMigrator(TBVXMigrator* Migrator) override;
    void CancelCreateMigrator(TBVXMigrator* Migrator) override;
    TBVXMigrator* BeginAlterMigrator(const std::string& Name) override;
    void EndAlterMigrator(TBVXMigrator* Migrator) override;
    void CancelAlterMigrator(TBVXMigrator* Migrator) override;
    void DropMigrator(const std::string& Name) override;
    void RenameMigrator(const std::string& Name, const std::string& NewName) override;
    TBVXTextFilter* BeginCreateTextFilter(const std::string& Name) override;
    void EndCreateTextFilter(TBVXTextFilter* TextFilter) override;
    void CancelCreateTextFilter(TBVXTextFilter* TextFilter) override;
    TBVXTextFilter* BeginAlterTextFilter(const std::string& Name) override;
    void EndAlterTextFilter(TBVXTextFilter* TextFilter) override;
    void CancelAlterTextFilter(TBVXTextFilter* TextFilter) override;
    void DropTextFilter(const std::string& Name) override;
    void RenameTextFilter(const std::string& Name, const std::string& NewName) override;
    TBVXWordGenerator* BeginCreateWordGenerator(const std::string& Name) override;
    void EndCreateWordGenerator(TBVXWordGenerator* WordGenerator) override;
    void CancelCreateWordGenerator(TBVXWordGenerator* WordGenerator) override;
    TBVXWordGenerator* BeginAlterWordGenerator(const std::string& Name) override;
    void EndAlterWordGenerator(TBVXWordGenerator* WordGenerator) override;
    void CancelAlterWordGenerator(TBVXWordGenerator* WordGenerator) override;
    void DropWordGenerator(const std::string& Name) override;
    void RenameWordGenerator(const std::string& Name, const std::string& NewName) override;
    // GRANT and REVOKE of privileges on databases and stores (sessiongrants.cpp):
    // the grantee is a user or role, the object a database (Kind 0) or store
    // (Kind 1); a system object is refused unless the current user is
    // System. All grants the object kind's full set and revokes all eleven
    // single privileges. GRANT and REVOKE of a role to a user (a system user
    // refused unless the current user is System); granting a role held
    // already, or revoking one not held, changes nothing.
    void GrantPrivilege(const std::string& Grantee, const std::string& ObjectName,
                        int32_t PrivilegeIndex, int32_t Kind) override;
    void RevokePrivilege(const std::string& Grantee, const std::string& ObjectName,
                         int32_t PrivilegeIndex, int32_t Kind) override;
    void GrantRole(const std::string& Grantee, const std::string& Role) override;
    void RevokeRole(const std::string& Grantee, const std::string& Role) override;
};

}  // namespace dbengine
