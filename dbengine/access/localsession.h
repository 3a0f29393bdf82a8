// The local session: the engine's session over a configuration folder, with
// its own settings copy, configuration, log, evaluator, databases, logged-in
// user and the privilege checks every administrative operation calls.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"

namespace dbengine {

class TBVXBaseTable;
class TBVXCompiledExpr;
class TBVXConfig;
class TBVXConfigLockManager;
class TBVXConfigManager;
class TBVXConfigObject;
class TBVXCursor;
class TBVXDatabaseContainer;
class TBVXEvaluatorContext;
class TBVXInformationRowSink;
class TBVXExprBuilder;
class TBVXExprParser;
class TBVXExprValidater;
class TBVXLocalDatabaseManager;
class TBVXLocalExprEvaluator;
class TBVXLocalLogManager;
class TBVXLocalSessionManager;
class TBVXLocalStoreManager;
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

// Stages of the Report...Status messages.
constexpr int32_t BVX_STATUS_STARTED = 0;
constexpr int32_t BVX_STATUS_INCOMPLETE = 1;
constexpr int32_t BVX_STATUS_DONE = 2;

// The engine's edition tag sent to clients and servers: the class prefix and
// the edition word. Log records carry the edition word alone.
constexpr const char* BVX_EDITION_TAG = "BVXServer";

// TBVXLocalSessionManager: a session that runs the engine in this process over
// a configuration folder (or a configuration in memory with ConfigMemory).
// Its number is its registry Handle; ClientID and SessionName come with Open.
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
class TBVXLocalSessionManager : public TBVXEngineSessionManager {
  public:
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
    // The session's own context, installed on Evaluator: its progress, status
    // and log call-backs are the session's.
    std::unique_ptr<TBVXEvaluatorContext> EvaluatorContext;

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
    virtual void LogEvent(int32_t Category, int32_t FunctionCode, const std::string& Text);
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
    virtual void DisconnectSession(int32_t SessionID);
    virtual void RemoveSession(int32_t SessionID);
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
    virtual void ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                                    const std::string& Detail);
    // The session's configuration and the manager of its lock file, made at
    // session start-up; nullptr before.
    virtual TBVXConfig* GetConfig();
    virtual TBVXConfigLockManager* GetConfigLockManager();
    // The user the session acts as (CURRENT_USER); nullptr before a login.
    virtual TBVXUser* GetCurrentUser();
    // Saves the current user (possibly nullptr) on the session's stack of
    // users; SetCurrentUser then switches to another (the configuration's
    // System user while system work runs) and PopCurrentUser brings the saved
    // one back (nothing on an empty stack).
    virtual void PushCurrentUser();
    virtual void SetCurrentUser(TBVXUser* User);
    // The user that was current before the last PushCurrentUser; nullptr
    // when nothing is pushed.
    virtual TBVXUser* GetSavedUser();
    virtual void PopCurrentUser();
    // User (nullptr: the current user) is the configuration's "System" user
    // or holds the role "Administrators"; false for nobody.
    virtual bool IsAdministrator(const TBVXUser* User);
    // Error 503 "The current user does not have the proper privileges to
    // perform this operation (StatementText)" unless the current user holds
    // the privilege of PrivilegeIndex on Object, directly or through a role.
    virtual void CheckPrivilege(TBVXPrivilegedConfigObject& Object, int32_t PrivilegeIndex,
                                const std::string& StatementText);

    // ---- added for the local evaluator's statement handlers ----
    // An error-category log entry of Error (an engine error or any other
    // exception) with the handler's function code; the caller re-raises. An
    // engine error gives its code and bare text, any other exception 9999
    // and its text.
    virtual void LogError(const std::exception& Error, int32_t FunctionCode);

    // ---- added for cached updates ----
    // The session's cached-updates manager as a caching cursor calls it.
    // This session keeps no cache: each raises 1307 "Error caching updates
    // for the cursor %s (%s)" naming the operation.
    // CreateCacheTable: a cursor over a new cache table with Cursor's
    // columns and indexes, owned by the caller.
    virtual std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor);
    // Fills the cache table with Cursor's rows, recording no edits.
    virtual void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor);
    // The edits recorded in the cache table as published-updates entries,
    // each an int32 length and its bytes, after an int32 total of the bytes
    // that follow when WithTotal.
    virtual void SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                                   bool WithTotal);
    // Forgets the edits recorded in the cache table.
    virtual void ClearCachedUpdates(TBVXCursor& CacheCursor);

    // ---- added for stores (sessionstores.cpp) ----
    // A new local store manager of Store with this session and the engine
    // manager's disk file manager, not yet in the handle table.
    virtual std::unique_ptr<TBVXLocalStoreManager> CreateStoreManager(TBVXStore* Store);
    // 1306 "Error with the store <name> (A remote store cannot be the target
    // of a local operation)".
    [[noreturn]] virtual void RaiseRemoteStoreTarget(const TBVXStore& Store);
    // 1306 around "Error reading from the file <FileName>" and "Error
    // writing to the file <FileName>".
    [[noreturn]] virtual void RaiseStoreReadError(const TBVXStore& Store,
                                                  const std::string& FileName);
    [[noreturn]] virtual void RaiseStoreWriteError(const TBVXStore& Store,
                                                   const std::string& FileName);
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
    virtual void ReportCreateStatus(int32_t Stage, const TBVXConfigObject& Object);

    // ---- added for the statement and procedure managers ----
    // The status of running a statement, procedure or script, named by
    // Expr's description ("statement", ...): Kind BVX_STATUS_STARTED
    // "Executing the %s...", BVX_STATUS_INCOMPLETE "The execution of the %s
    // did not complete" and BVX_STATUS_DONE "The %s was executed
    // successfully"; with WithTime the last two go on with ", %s rows were
    // affected in %s seconds" when WithRows too, else with " and was stopped
    // at %s seconds" and " in %s seconds". The seconds are Milliseconds /
    // 1000 in the locale's number form. Sent as an unforced status message.
    virtual void ReportExecutionStatus(int32_t Kind, TBVXCompiledExpr& Expr, int32_t RowsAffected,
                                       bool WithRows, uint32_t Milliseconds, bool WithTime);

    // ---- added for the table and view managers ----
    // The session's one evaluator, made at session start-up; nullptr before.
    virtual TBVXLocalExprEvaluator* GetEvaluator();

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
    // table. Information and internal tables are left alone.
    void ResetStatistics();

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
    void RefreshSystemTableSource(TBVXBaseTable& Table);
    // When another user has logged in since the tables were filled, every
    // table of the "Configuration" database is to be filled anew: what a
    // user sees depends on his rights.
    void CheckSystemTablesUser();
    // Empties the table of Manager and fills it again inside the table's own
    // transaction, acting as "System"; the table is then filled. Nothing
    // while the tables are registered or another is filled. A failure rolls
    // the transaction back, leaves the table unfilled and passes on; the
    // user is restored in every case.
    void RefreshSystemTable(TBVXTableManager& Manager);
    // The rows of the system table Table (of Kind) for the real user
    // (GetSavedUser): one Sink.InsertRow per row, values in column order
    // after "__RowID". The rows themselves come with the fill procedures of
    // each table; this session gives none.
    virtual void FillSystemTable(TBVXBaseTable& Table, const TBVXConfigTableKind& Kind,
                                 TBVXInformationRowSink& Sink);

    // ---- status and progress messages (statusmessages.cpp) ----
    // Every builder sends an unforced status message. Kind (or Stage) is
    // BVX_STATUS_STARTED before the work, BVX_STATUS_INCOMPLETE after a
    // failure and BVX_STATUS_DONE after success; any other value sends
    // nothing. The object builders say "<Verb> the <kind> <name>...", "The
    // <noun> of the <kind> <name> did not complete" and "The <kind> <name>
    // was <participle> successfully"; a Detail (alter, verify) follows the
    // name as " - Detail" in the start message only.
    void ReportAlterStatus(int32_t Kind, const TBVXConfigObject& Object,
                           const std::string& Detail = "");
    void ReportDropStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportRenameStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportEmptyStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportOptimizeStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportImportStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportExportStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportBackupStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportRestoreStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportMigrateStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportPublishStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportUnpublishStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportSaveUpdatesStatus(int32_t Kind, const TBVXConfigObject& Object);
    void ReportLoadUpdatesStatus(int32_t Kind, const TBVXConfigObject& Object);
    // A file of Store: "Copying the file F in the store S...", "The copy of
    // the file F in the store S did not complete", "The file F in the store S
    // was copied successfully" (rename: renaming/rename/renamed; delete:
    // deleting/deletion/deleted).
    void ReportCopyFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                              const std::string& FileName);
    void ReportRenameFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                const std::string& FileName);
    void ReportDeleteFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                const std::string& FileName);
    // A privilege on Object: "Granting the privilege P on the table T...",
    // "The grant of the privilege P on the table T did not complete", "The
    // privilege P was granted successfully on the table T" (revoke alike).
    void ReportGrantPrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                    const std::string& PrivilegeName);
    void ReportRevokePrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                     const std::string& PrivilegeName);
    // Role granted to or revoked from User: "Granting the role R on the user
    // U...", "The grant of the role R on the user U did not complete", "The
    // role R was granted successfully on the user U".
    void ReportGrantRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                               const TBVXConfigObject& Role);
    void ReportRevokeRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                                const TBVXConfigObject& Role);
    // After success only: "The <Setting> setting was set successfully".
    void ReportSetStatus(const std::string& Setting);
    // After success only: "The <kind> <name> was enabled successfully"
    // (disabled alike).
    void ReportEnabledStatus(const TBVXConfigObject& Object);
    void ReportDisabledStatus(const TBVXConfigObject& Object);
    // "Fixed" or "Not Fixed": the outcome of a repaired finding.
    static std::string FixedText(bool Fixed);

    // ---- the session's operations on databases (sessiondatabases.cpp) ----
    // The statements CREATE, ALTER, DROP and RENAME DATABASE. Each first
    // checks a logged-in user (500), administrator rights (502) and a
    // writable configuration (403), naming its statement text ("CREATE
    // DATABASE <name>", ...), and then works inside the configuration's
    // update bracket: the change is written to the configuration file when
    // the operation ends, and any failure cancels the bracket, which reads
    // the file back, so that memory holds exactly what the file holds. Start,
    // failure and success status messages are sent around the work. A name
    // that no database has raises 401; a system database raises 200 (always
    // for ALTER, unless the current user is System for DROP and RENAME).
    // The caller logs a failure with the statement's function code.

    // CREATE DATABASE Name, first half: a new entry named Name, owned by the
    // current user with the default privileges, not yet in the
    // configuration. The configuration stays locked for the update until
    // EndCreateDatabase or CancelCreateDatabase, one of which must follow; a
    // failure here gives the lock back itself.
    virtual std::unique_ptr<TBVXDatabaseContainer> BeginCreateDatabase(const std::string& Name);
    // Adds the entry to the configuration's databases (400 for a name in
    // use, 405 when the list is full) and writes the file. On success the
    // configuration owns the entry and Database is empty.
    virtual void EndCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database);
    // The creation failure message; the entry is freed (the file's state is
    // read back, which also takes out an entry already added); Database is
    // empty afterwards.
    virtual void CancelCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database);
    // ALTER DATABASE Name, first half: the configuration's entry, the
    // configuration locked for the update until EndAlterDatabase or
    // CancelAlterDatabase. The caller changes an internal copy of the entry,
    // never the entry. A failure here cancels by itself.
    virtual TBVXDatabaseContainer* BeginAlterDatabase(const std::string& Name);
    // Gives Database the attributes of Copy. When the database's folder
    // exists the database is opened exclusively (failing while any session
    // has it open); a change of the catalog encryption alone rewrites the
    // catalog in place, a change of folder or of in-memory writes the catalog
    // at the new place (the table files stay where they are). Copy is freed
    // and emptied.
    virtual void EndAlterDatabase(TBVXDatabaseContainer* Database,
                                  std::unique_ptr<TBVXDatabaseContainer>& Copy);
    // Frees Copy, sends the alteration failure message (when Database is
    // known) and cancels the update.
    virtual void CancelAlterDatabase(TBVXDatabaseContainer* Database,
                                     std::unique_ptr<TBVXDatabaseContainer>& Copy);
    // DROP DATABASE Name [KEEP CONTENTS]: under an exclusive lock on the
    // database its tables, views and routines with their files, the catalog
    // and lock files and the folder go (unless KeepContents, which leaves
    // every file), then the entry.
    virtual void DropDatabase(const std::string& Name, bool KeepContents);
    // RENAME DATABASE Name TO NewName (400 when another database has
    // NewName, ignoring case); the folder keeps its name.
    virtual void RenameDatabase(const std::string& Name, const std::string& NewName);
    // OPEN DATABASE Name (function code 33): the session's database manager
    // of Name, opened once more with LockKind (1 shared, 2 exclusive); a
    // second open returns the same manager. 500 without a logged-in user;
    // 401 when the current user holds neither Select nor Execute on it, as
    // for a missing one. Failures are logged with 33 and passed on. The
    // manager stays the session's; CloseDatabase gives the open back.
    TBVXDatabaseManager* OpenDatabase(const std::string& Name, uint8_t LockKind) override;

    // ---- maintenance of databases (sessionmaintenance.cpp) ----
    // BACKUP, RESTORE, PUBLISH, UNPUBLISH, SAVE UPDATES and LOAD UPDATES on
    // the database Name: the session's checks and status messages around the
    // database manager's operation, which gets the options unchanged.
    virtual void BackupDatabase(const std::string& Name, const std::string& BackupName,
                                const std::string& StoreName,
                                const std::vector<std::string>& Tables,
                                const std::string& Description, int32_t Compression,
                                bool IncludeCatalog, bool IncludePublishedUpdates,
                                bool CatalogOnly);
    virtual void RestoreDatabase(const std::string& Name, const std::string& BackupName,
                                 const std::string& StoreName,
                                 const std::vector<std::string>& Tables, bool IncludeCatalog,
                                 bool ResetPublishedTables, bool CatalogOnly);
    virtual void PublishDatabase(const std::string& Name, const std::vector<std::string>& Tables,
                                 int32_t PublishColumns);
    virtual void UnpublishDatabase(const std::string& Name, const std::vector<std::string>& Tables);
    virtual void SaveDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                                     const std::string& StoreName,
                                     const std::vector<std::string>& Tables,
                                     const std::string& Description, int32_t Compression,
                                     bool IfNotEmpty);
    virtual void LoadDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                                     const std::string& StoreName,
                                     const std::vector<std::string>& Tables,
                                     bool IgnoreMissingUpdates);
    // ---- the session operations of the administration statements (sessionmaintenance.cpp) ----
    // SET MIGRATOR, SET BACKUPS STORE, SET FILES STORE and SET UPDATES STORE
    // TO Name (an empty name clears the setting); COPY FILE File IN STORE
    // Store TO TargetFile [IN STORE TargetStore] (an empty TargetStore: the
    // same store), RENAME FILE File IN STORE Store TO NewName and DELETE FILE
    // File FROM STORE Store. This session keeps no store settings or file
    // work of its own: each raises 409 naming its statement; a session that
    // carries them out overrides them. DISCONNECT and REMOVE SERVER SESSION
    // go to DisconnectSession and RemoveSession, RESET SERVER SESSION
    // STATISTICS to ResetStatistics.
    virtual void SetMigrator(const std::string& Name);
    virtual void SetBackupsStore(const std::string& Name);
    virtual void SetFilesStore(const std::string& Name);
    virtual void SetUpdatesStore(const std::string& Name);
    virtual void CopyStoreFile(const std::string& Store, const std::string& File,
                               const std::string& TargetStore, const std::string& TargetFile);
    virtual void RenameStoreFile(const std::string& Store, const std::string& File,
                                 const std::string& NewName);
    virtual void DeleteStoreFile(const std::string& Store, const std::string& File);

    // ---- definition of the other configuration objects, for their statements ----
    // CREATE, ALTER, DROP and RENAME of users, roles, jobs, stores, modules,
    // migrators, text filters and word generators, one set per kind:
    // BeginCreate<kind>(Name) answers a new object to fill and BeginAlter<kind>
    // the existing one prepared for change (both owned by the session);
    // End... validates and stores it, Cancel... undoes it; exactly one of
    // End and Cancel follows a Begin. Drop<kind> and Rename<kind> are one call.
    // This session keeps no configuration of its own to change: every one
    // raises 409 naming the statement; a session with a configuration
    // overrides them.
    virtual TBVXUser* BeginCreateUser(const std::string& Name);
    virtual void EndCreateUser(TBVXUser* User);
    virtual void CancelCreateUser(TBVXUser* User);
    virtual TBVXUser* BeginAlterUser(const std::string& Name);
    virtual void EndAlterUser(TBVXUser* User);
    virtual void CancelAlterUser(TBVXUser* User);
    virtual void DropUser(const std::string& Name);
    virtual void RenameUser(const std::string& Name, const std::string& NewName);
    virtual TBVXRole* BeginCreateRole(const std::string& Name);
    virtual void EndCreateRole(TBVXRole* Role);
    virtual void CancelCreateRole(TBVXRole* Role);
    virtual TBVXRole* BeginAlterRole(const std::string& Name);
    virtual void EndAlterRole(TBVXRole* Role);
    virtual void CancelAlterRole(TBVXRole* Role);
    virtual void DropRole(const std::string& Name);
    virtual void RenameRole(const std::string& Name, const std::string& NewName);
    virtual TBVXJob* BeginCreateJob(const std::string& Name);
    virtual void EndCreateJob(TBVXJob* Job);
    virtual void CancelCreateJob(TBVXJob* Job);
    virtual TBVXJob* BeginAlterJob(const std::string& Name);
    virtual void EndAlterJob(TBVXJob* Job);
    virtual void CancelAlterJob(TBVXJob* Job);
    virtual void DropJob(const std::string& Name);
    virtual void RenameJob(const std::string& Name, const std::string& NewName);
    virtual TBVXStore* BeginCreateStore(const std::string& Name);
    virtual void EndCreateStore(TBVXStore* Store);
    virtual void CancelCreateStore(TBVXStore* Store);
    virtual TBVXStore* BeginAlterStore(const std::string& Name);
    virtual void EndAlterStore(TBVXStore* Store);
    virtual void CancelAlterStore(TBVXStore* Store);
    virtual void DropStore(const std::string& Name);
    virtual void RenameStore(const std::string& Name, const std::string& NewName);
    virtual TBVXModule* BeginCreateModule(const std::string& Name);
    virtual void EndCreateModule(TBVXModule* Module);
    virtual void CancelCreateModule(TBVXModule* Module);
    virtual TBVXModule* BeginAlterModule(const std::string& Name);
    virtual void EndAlterModule(TBVXModule* Module);
    virtual void CancelAlterModule(TBVXModule* Module);
    virtual void DropModule(const std::string& Name);
    virtual void RenameModule(const std::string& Name, const std::string& NewName);
    virtual TBVXMigrator* BeginCreateMigrator(const std::string& Name);
    virtual void EndCreateMigrator(TBVXMigrator* Migrator);
    virtual void CancelCreateMigrator(TBVXMigrator* Migrator);
    virtual TBVXMigrator* BeginAlterMigrator(const std::string& Name);
    virtual void EndAlterMigrator(TBVXMigrator* Migrator);
    virtual void CancelAlterMigrator(TBVXMigrator* Migrator);
    virtual void DropMigrator(const std::string& Name);
    virtual void RenameMigrator(const std::string& Name, const std::string& NewName);
    virtual TBVXTextFilter* BeginCreateTextFilter(const std::string& Name);
    virtual void EndCreateTextFilter(TBVXTextFilter* TextFilter);
    virtual void CancelCreateTextFilter(TBVXTextFilter* TextFilter);
    virtual TBVXTextFilter* BeginAlterTextFilter(const std::string& Name);
    virtual void EndAlterTextFilter(TBVXTextFilter* TextFilter);
    virtual void CancelAlterTextFilter(TBVXTextFilter* TextFilter);
    virtual void DropTextFilter(const std::string& Name);
    virtual void RenameTextFilter(const std::string& Name, const std::string& NewName);
    virtual TBVXWordGenerator* BeginCreateWordGenerator(const std::string& Name);
    virtual void EndCreateWordGenerator(TBVXWordGenerator* WordGenerator);
    virtual void CancelCreateWordGenerator(TBVXWordGenerator* WordGenerator);
    virtual TBVXWordGenerator* BeginAlterWordGenerator(const std::string& Name);
    virtual void EndAlterWordGenerator(TBVXWordGenerator* WordGenerator);
    virtual void CancelAlterWordGenerator(TBVXWordGenerator* WordGenerator);
    virtual void DropWordGenerator(const std::string& Name);
    virtual void RenameWordGenerator(const std::string& Name, const std::string& NewName);
    // GRANT and REVOKE of privileges on a database (Kind 0) or a store
    // (Kind 1), PrivilegeIndex 0..11 as the privilege names are numbered, and
    // GRANT and REVOKE of a role; 409 here as above.
    virtual void GrantPrivilege(const std::string& Grantee, const std::string& ObjectName,
                                int32_t PrivilegeIndex, int32_t Kind);
    virtual void RevokePrivilege(const std::string& Grantee, const std::string& ObjectName,
                                 int32_t PrivilegeIndex, int32_t Kind);
    virtual void GrantRole(const std::string& Grantee, const std::string& Role);
    virtual void RevokeRole(const std::string& Grantee, const std::string& Role);

    // ---- non-virtual ----
    // The session number: its handle in the engine manager's registry.
    int32_t GetSessionNumber() const { return Handle; }
};

}  // namespace dbengine
