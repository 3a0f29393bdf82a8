// The local session as the catalog, storage and execution see it: what they
// ask of the session that runs the engine in this process.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace dbengine {

class TBVXBaseTable;
class TBVXCompiledExpr;
class TBVXCompressionManager;
class TBVXConfig;
class TBVXConfigLockManager;
class TBVXConfigManager;
class TBVXConfigObject;
class TBVXCursor;
class TBVXDatabaseContainer;
class TBVXEngineManagerSettings;
class TBVXEngineSessionManager;
class TBVXJob;
class TBVXLocalDatabaseManager;
class TBVXLocalExprEvaluator;
class TBVXMemoryStream;
class TBVXMigrator;
class TBVXModule;
class TBVXPrivilegedConfigObject;
class TBVXRole;
class TBVXStore;
class TBVXTableManager;
class TBVXTextFilter;
class TBVXUser;
class TBVXWordGenerator;

// Stages of the Report...Status messages.
constexpr int32_t BVX_STATUS_STARTED = 0;
constexpr int32_t BVX_STATUS_INCOMPLETE = 1;
constexpr int32_t BVX_STATUS_DONE = 2;

// TBVXLocalSession: the local session's operations that the catalog, the
// storage layer and the statements call beyond those of the session manager
// (GetEngineSession): its settings copy and compression, the configuration,
// the user stack and the privilege checks, the evaluator, log records, status
// messages and the session operations of the statements. The local session
// manager of dbengine/access implements it.
//
// Ownership: the session owns everything an accessor answers; a caller
// borrows it for as long as the session is open.
// Threading: one thread at a time, as every session.
// Failures: as each operation says; the checks raise the session's errors
// (500-503, 403) and the statements' operations the errors of their work.
class TBVXLocalSession {
  public:
    // ---- the session itself ----
    // The session manager this session is: its progress, status and log
    // messages, identity, record-lock settings, handle tables and engine.
    virtual TBVXEngineSessionManager& GetEngineSession() = 0;
    // The session number: its handle in the engine manager's registry.
    virtual int32_t GetSessionNumber() const = 0;
    // The session's own copy of the engine settings (paths, extensions,
    // signature, encryption, log size).
    virtual TBVXEngineManagerSettings& GetSettings() = 0;
    // The compressor of table files, backups and published updates.
    virtual TBVXCompressionManager& GetCompressionManager() = 0;

    // ---- the configuration ----
    // The session's configuration, the manager of its file and the manager of
    // its lock file, made at session start-up; nullptr before.
    virtual TBVXConfig* GetConfig() = 0;
    virtual TBVXConfigManager* GetConfigManager() = 0;
    virtual TBVXConfigLockManager* GetConfigLockManager() = 0;
    // The manager of the database "Configuration" while the session is open;
    // nullptr otherwise.
    virtual TBVXLocalDatabaseManager* GetConfigurationDatabase() = 0;
    // The Configuration system tables: CheckSystemTablesUser marks every one
    // to be filled anew when another user logged in since they were filled;
    // RefreshSystemTableSource brings the source of Table's rows up to date;
    // RefreshSystemTable empties the table of Manager and fills it again.
    virtual void CheckSystemTablesUser() = 0;
    virtual void RefreshSystemTableSource(TBVXBaseTable& Table) = 0;
    virtual void RefreshSystemTable(TBVXTableManager& Manager) = 0;

    // ---- users and privileges ----
    // The user the session acts as (CURRENT_USER); nullptr before a login.
    virtual TBVXUser* GetCurrentUser() = 0;
    // Saves the current user (possibly nullptr) on the session's stack of
    // users; SetCurrentUser then switches to another (the configuration's
    // System user while system work runs) and PopCurrentUser brings the saved
    // one back (nothing on an empty stack).
    virtual void PushCurrentUser() = 0;
    virtual void SetCurrentUser(TBVXUser* User) = 0;
    // The user that was current before the last PushCurrentUser; nullptr
    // when nothing is pushed.
    virtual TBVXUser* GetSavedUser() = 0;
    virtual void PopCurrentUser() = 0;
    // User (nullptr: the current user) is the configuration's "System" user
    // or holds the role "Administrators"; false for nobody.
    virtual bool IsAdministrator(const TBVXUser* User) = 0;
    // Error 503 "The current user does not have the proper privileges to
    // perform this operation (StatementText)" unless the current user holds
    // the privilege of PrivilegeIndex on Object, directly or through a role.
    virtual void CheckPrivilege(TBVXPrivilegedConfigObject& Object, int32_t PrivilegeIndex,
                                const std::string& StatementText) = 0;

    // ---- the evaluator ----
    // The session's one evaluator, made at session start-up; nullptr before.
    virtual TBVXLocalExprEvaluator* GetEvaluator() = 0;

    // ---- the log ----
    // One log record of Category with FunctionCode; Text is its description.
    virtual void LogEvent(int32_t Category, int32_t FunctionCode, const std::string& Text) = 0;
    // An error-category log entry of Error (an engine error or any other
    // exception) with the operation's function code; the caller re-raises.
    virtual void LogError(const std::exception& Error, int32_t FunctionCode) = 0;

    // ---- status messages ----
    // Each sends an unforced status message. Kind (or Stage) is
    // BVX_STATUS_STARTED before the work, BVX_STATUS_INCOMPLETE after a
    // failure and BVX_STATUS_DONE after success; any other value sends
    // nothing. The object messages say "<Verb> the <kind> <name>...", "The
    // <noun> of the <kind> <name> did not complete" and "The <kind> <name>
    // was <participle> successfully"; a Detail (alter, verify) follows the
    // name as " - Detail" in the start message only.
    virtual void ReportCreateStatus(int32_t Stage, const TBVXConfigObject& Object) = 0;
    virtual void ReportAlterStatus(int32_t Kind, const TBVXConfigObject& Object,
                                   const std::string& Detail = "") = 0;
    virtual void ReportDropStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportRenameStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportEmptyStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportOptimizeStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                                    const std::string& Detail) = 0;
    virtual void ReportImportStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportExportStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    virtual void ReportMigrateStatus(int32_t Kind, const TBVXConfigObject& Object) = 0;
    // A file of Store: "Copying the file F in the store S...", "The copy of
    // the file F in the store S did not complete", "The file F in the store S
    // was copied successfully".
    virtual void ReportCopyFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                      const std::string& FileName) = 0;
    // A privilege on Object: "Granting the privilege P on the table T...",
    // "The grant of the privilege P on the table T did not complete", "The
    // privilege P was granted successfully on the table T" (revoke alike).
    virtual void ReportGrantPrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                            const std::string& PrivilegeName) = 0;
    virtual void ReportRevokePrivilegeStatus(int32_t Kind, const TBVXConfigObject& Object,
                                             const std::string& PrivilegeName) = 0;
    // After success only: "The <kind> <name> was enabled successfully"
    // (disabled alike).
    virtual void ReportEnabledStatus(const TBVXConfigObject& Object) = 0;
    virtual void ReportDisabledStatus(const TBVXConfigObject& Object) = 0;
    // The status of running a statement, procedure or script, named by
    // Expr's description ("statement", ...): Kind BVX_STATUS_STARTED
    // "Executing the %s...", BVX_STATUS_INCOMPLETE "The execution of the %s
    // did not complete" and BVX_STATUS_DONE "The %s was executed
    // successfully"; with WithTime the last two go on with ", %s rows were
    // affected in %s seconds" when WithRows too, else with " and was stopped
    // at %s seconds" and " in %s seconds". The seconds are Milliseconds /
    // 1000 in the locale's number form.
    virtual void ReportExecutionStatus(int32_t Kind, TBVXCompiledExpr& Expr, int32_t RowsAffected,
                                       bool WithRows, uint32_t Milliseconds, bool WithTime) = 0;

    // ---- stores ----
    // 1306 "Error with the store <name> (Error reading from the file
    // <FileName>)" and "(Error writing to the file <FileName>)".
    [[noreturn]] virtual void RaiseStoreReadError(const TBVXStore& Store,
                                                  const std::string& FileName) = 0;
    [[noreturn]] virtual void RaiseStoreWriteError(const TBVXStore& Store,
                                                   const std::string& FileName) = 0;

    // ---- cached updates ----
    // The session's cached-updates manager as a caching cursor calls it.
    // CreateCacheTable: a cursor over a new cache table with Cursor's columns
    // and indexes, owned by the caller.
    virtual std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor) = 0;
    // Fills the cache table with Cursor's rows, recording no edits.
    virtual void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor) = 0;
    // The edits recorded in the cache table as published-updates entries,
    // each an int32 length and its bytes, after an int32 total of the bytes
    // that follow when WithTotal.
    virtual void SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                                   bool WithTotal) = 0;
    // Forgets the edits recorded in the cache table.
    virtual void ClearCachedUpdates(TBVXCursor& CacheCursor) = 0;

    // ---- the statements' operations on databases ----
    // CREATE, ALTER, DROP and RENAME DATABASE. Each first checks a logged-in
    // user (500), administrator rights (502) and a writable configuration
    // (403) and then works inside the configuration's update bracket: the
    // change is written to the configuration file when the operation ends,
    // and a failure reads the file back, so that memory holds exactly what the
    // file holds. A name that no database has raises 401. The caller logs a
    // failure with the statement's function code.
    //
    // CREATE DATABASE Name, first half: a new entry named Name, not yet in
    // the configuration; EndCreateDatabase or CancelCreateDatabase must
    // follow. End adds the entry to the configuration, which then owns it;
    // Cancel frees it. Database is empty after either.
    virtual std::unique_ptr<TBVXDatabaseContainer> BeginCreateDatabase(const std::string& Name) = 0;
    virtual void EndCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) = 0;
    virtual void CancelCreateDatabase(std::unique_ptr<TBVXDatabaseContainer>& Database) = 0;
    // ALTER DATABASE Name, first half: the configuration's entry; the caller
    // changes a copy, never the entry. EndAlterDatabase gives Database the
    // attributes of Copy, CancelAlterDatabase drops them; Copy is freed and
    // emptied by either.
    virtual TBVXDatabaseContainer* BeginAlterDatabase(const std::string& Name) = 0;
    virtual void EndAlterDatabase(TBVXDatabaseContainer* Database,
                                  std::unique_ptr<TBVXDatabaseContainer>& Copy) = 0;
    virtual void CancelAlterDatabase(TBVXDatabaseContainer* Database,
                                     std::unique_ptr<TBVXDatabaseContainer>& Copy) = 0;
    // DROP DATABASE Name [KEEP CONTENTS] and RENAME DATABASE Name TO NewName.
    virtual void DropDatabase(const std::string& Name, bool KeepContents) = 0;
    virtual void RenameDatabase(const std::string& Name, const std::string& NewName) = 0;
    // BACKUP, RESTORE, PUBLISH, UNPUBLISH, SAVE UPDATES and LOAD UPDATES on
    // the database Name: the session's checks and status messages around the
    // database manager's operation, which gets the options unchanged.
    virtual void BackupDatabase(const std::string& Name, const std::string& BackupName,
                                const std::string& StoreName,
                                const std::vector<std::string>& Tables,
                                const std::string& Description, int32_t Compression,
                                bool IncludeCatalog, bool IncludePublishedUpdates,
                                bool CatalogOnly) = 0;
    virtual void RestoreDatabase(const std::string& Name, const std::string& BackupName,
                                 const std::string& StoreName,
                                 const std::vector<std::string>& Tables, bool IncludeCatalog,
                                 bool ResetPublishedTables, bool CatalogOnly) = 0;
    virtual void PublishDatabase(const std::string& Name, const std::vector<std::string>& Tables,
                                 int32_t PublishColumns) = 0;
    virtual void UnpublishDatabase(const std::string& Name,
                                   const std::vector<std::string>& Tables) = 0;
    virtual void SaveDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                                     const std::string& StoreName,
                                     const std::vector<std::string>& Tables,
                                     const std::string& Description, int32_t Compression,
                                     bool IfNotEmpty) = 0;
    virtual void LoadDatabaseUpdates(const std::string& Name, const std::string& UpdateName,
                                     const std::string& StoreName,
                                     const std::vector<std::string>& Tables,
                                     bool IgnoreMissingUpdates) = 0;

    // ---- the statements' administration operations ----
    // SET MIGRATOR, SET BACKUPS STORE, SET FILES STORE and SET UPDATES STORE
    // TO Name (an empty name clears the setting).
    virtual void SetMigrator(const std::string& Name) = 0;
    virtual void SetBackupsStore(const std::string& Name) = 0;
    virtual void SetFilesStore(const std::string& Name) = 0;
    virtual void SetUpdatesStore(const std::string& Name) = 0;
    // COPY FILE File IN STORE Store TO TargetFile [IN STORE TargetStore] (an
    // empty TargetStore: the same store), RENAME FILE File IN STORE Store TO
    // NewName and DELETE FILE File FROM STORE Store.
    virtual void CopyStoreFile(const std::string& Store, const std::string& File,
                               const std::string& TargetStore, const std::string& TargetFile) = 0;
    virtual void RenameStoreFile(const std::string& Store, const std::string& File,
                                 const std::string& NewName) = 0;
    virtual void DeleteStoreFile(const std::string& Store, const std::string& File) = 0;
    // DISCONNECT and REMOVE SERVER SESSION: act on other sessions of a server.
    virtual void DisconnectSession(int32_t SessionID) = 0;
    virtual void RemoveSession(int32_t SessionID) = 0;
    // RESET SERVER SESSION STATISTICS: clears the cache counters of every
    // open table file of every open database but "Configuration".
    virtual void ResetStatistics() = 0;
    // RESET SERVER SESSION STATISTICS n: the statistics of the server
    // session numbered SessionID.
    virtual void ResetSessionStatistics(int32_t SessionID) = 0;

    // ---- the statements' definition of the other configuration objects ----
    // CREATE, ALTER, DROP and RENAME of users, roles, jobs, stores, modules,
    // migrators, text filters and word generators, one set per kind:
    // BeginCreate<kind>(Name) answers a new object to fill and BeginAlter<kind>
    // the existing one prepared for change (both owned by the session);
    // End... validates and stores it, Cancel... undoes it; exactly one of
    // End and Cancel follows a Begin. Drop<kind> and Rename<kind> are one call.
    virtual TBVXUser* BeginCreateUser(const std::string& Name) = 0;
    virtual void EndCreateUser(TBVXUser* User) = 0;
    virtual void CancelCreateUser(TBVXUser* User) = 0;
    virtual TBVXUser* BeginAlterUser(const std::string& Name) = 0;
    virtual void EndAlterUser(TBVXUser* User) = 0;
    virtual void CancelAlterUser(TBVXUser* User) = 0;
    virtual void DropUser(const std::string& Name) = 0;
    virtual void RenameUser(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXRole* BeginCreateRole(const std::string& Name) = 0;
    virtual void EndCreateRole(TBVXRole* Role) = 0;
    virtual void CancelCreateRole(TBVXRole* Role) = 0;
    virtual TBVXRole* BeginAlterRole(const std::string& Name) = 0;
    virtual void EndAlterRole(TBVXRole* Role) = 0;
    virtual void CancelAlterRole(TBVXRole* Role) = 0;
    virtual void DropRole(const std::string& Name) = 0;
    virtual void RenameRole(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXJob* BeginCreateJob(const std::string& Name) = 0;
    virtual void EndCreateJob(TBVXJob* Job) = 0;
    virtual void CancelCreateJob(TBVXJob* Job) = 0;
    virtual TBVXJob* BeginAlterJob(const std::string& Name) = 0;
    virtual void EndAlterJob(TBVXJob* Job) = 0;
    virtual void CancelAlterJob(TBVXJob* Job) = 0;
    virtual void DropJob(const std::string& Name) = 0;
    virtual void RenameJob(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXStore* BeginCreateStore(const std::string& Name) = 0;
    virtual void EndCreateStore(TBVXStore* Store) = 0;
    virtual void CancelCreateStore(TBVXStore* Store) = 0;
    virtual TBVXStore* BeginAlterStore(const std::string& Name) = 0;
    virtual void EndAlterStore(TBVXStore* Store) = 0;
    virtual void CancelAlterStore(TBVXStore* Store) = 0;
    virtual void DropStore(const std::string& Name, bool KeepContents) = 0;
    virtual void RenameStore(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXModule* BeginCreateModule(const std::string& Name) = 0;
    virtual void EndCreateModule(TBVXModule* Module) = 0;
    virtual void CancelCreateModule(TBVXModule* Module) = 0;
    virtual TBVXModule* BeginAlterModule(const std::string& Name) = 0;
    virtual void EndAlterModule(TBVXModule* Module) = 0;
    virtual void CancelAlterModule(TBVXModule* Module) = 0;
    virtual void DropModule(const std::string& Name) = 0;
    virtual void RenameModule(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXMigrator* BeginCreateMigrator(const std::string& Name) = 0;
    virtual void EndCreateMigrator(TBVXMigrator* Migrator) = 0;
    virtual void CancelCreateMigrator(TBVXMigrator* Migrator) = 0;
    virtual TBVXMigrator* BeginAlterMigrator(const std::string& Name) = 0;
    virtual void EndAlterMigrator(TBVXMigrator* Migrator) = 0;
    virtual void CancelAlterMigrator(TBVXMigrator* Migrator) = 0;
    virtual void DropMigrator(const std::string& Name) = 0;
    virtual void RenameMigrator(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXTextFilter* BeginCreateTextFilter(const std::string& Name) = 0;
    virtual void EndCreateTextFilter(TBVXTextFilter* TextFilter) = 0;
    virtual void CancelCreateTextFilter(TBVXTextFilter* TextFilter) = 0;
    virtual TBVXTextFilter* BeginAlterTextFilter(const std::string& Name) = 0;
    virtual void EndAlterTextFilter(TBVXTextFilter* TextFilter) = 0;
    virtual void CancelAlterTextFilter(TBVXTextFilter* TextFilter) = 0;
    virtual void DropTextFilter(const std::string& Name) = 0;
    virtual void RenameTextFilter(const std::string& Name, const std::string& NewName) = 0;
    virtual TBVXWordGenerator* BeginCreateWordGenerator(const std::string& Name) = 0;
    virtual void EndCreateWordGenerator(TBVXWordGenerator* WordGenerator) = 0;
    virtual void CancelCreateWordGenerator(TBVXWordGenerator* WordGenerator) = 0;
    virtual TBVXWordGenerator* BeginAlterWordGenerator(const std::string& Name) = 0;
    virtual void EndAlterWordGenerator(TBVXWordGenerator* WordGenerator) = 0;
    virtual void CancelAlterWordGenerator(TBVXWordGenerator* WordGenerator) = 0;
    virtual void DropWordGenerator(const std::string& Name) = 0;
    virtual void RenameWordGenerator(const std::string& Name, const std::string& NewName) = 0;
    // GRANT and REVOKE of privileges on a database (Kind 0) or a store
    // (Kind 1), PrivilegeIndex 0..11 as the privilege names are numbered, and
    // GRANT and REVOKE of a role.
    virtual void GrantPrivilege(const std::string& Grantee, const std::string& ObjectName,
                                int32_t PrivilegeIndex, int32_t Kind) = 0;
    virtual void RevokePrivilege(const std::string& Grantee, const std::string& ObjectName,
                                 int32_t PrivilegeIndex, int32_t Kind) = 0;
    virtual void GrantRole(const std::string& Grantee, const std::string& Role) = 0;
    virtual void RevokeRole(const std::string& Grantee, const std::string& Role) = 0;

  protected:
    ~TBVXLocalSession() = default;
};

}  // namespace dbengine
