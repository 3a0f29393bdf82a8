// The local session as the engine's storage and catalog code see it: its
// identity, its own copy of the engine settings, its compression manager, and
// the log and status reports of table maintenance.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"

namespace dbengine {

class TBVXCompiledExpr;
class TBVXConfig;
class TBVXConfigLockManager;
class TBVXConfigObject;
class TBVXDatabaseContainer;
class TBVXLocalExprEvaluator;
class TBVXLocalSessionManager;
class TBVXPrivilegedConfigObject;
class TBVXUser;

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

// TBVXLocalSessionManager: a session that runs the engine in this process.
// Its number is its registry Handle; ClientID and SessionName come with Open.
//
// Ownership: owns Settings and CompressionManager (made by the constructor).
// Threading: one thread at a time, as every session.
// Failures: the constructor passes on the registry's errors; LogEvent passes
// on what writing the log raises.
class TBVXLocalSessionManager : public TBVXEngineSessionManager {
  public:
    // Registers the session and copies the engine manager's settings.
    TBVXLocalSessionManager(TBVXEngineManager* AEngineManager, bool Lock);
    ~TBVXLocalSessionManager() override;

    // ---- fields ----
    std::unique_ptr<TBVXLocalSessionEngineManagerSettings> Settings;
    std::unique_ptr<TBVXCompressionManager> CompressionManager;

    // ---- virtual operations added, in slot order ----
    // A log entry of Category (0 information, 1 warning, 2 error) with the
    // function code and text, written to the session's log.
    virtual void LogEvent(int32_t Category, int32_t FunctionCode, const std::string& Text) = 0;
    // Verification status of Object: stage 0 "Verifying the <kind> <name>..."
    // (" - Detail" after the name when given), 1 "The verify of the ... did
    // not complete", 2 "The <kind> <name> was verified successfully"; sent as
    // an unforced status message.
    virtual void ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                                    const std::string& Detail);
    // The session's configuration and the manager of its lock file, made at
    // session start-up; nullptr before.
    virtual TBVXConfig* GetConfig() = 0;
    virtual TBVXConfigLockManager* GetConfigLockManager() = 0;
    // The user the session acts as (CURRENT_USER); nullptr before a login.
    virtual TBVXUser* GetCurrentUser() = 0;
    // Saves the current user on the session's stack of users; SetCurrentUser
    // then switches to another (the configuration's System user while system
    // work runs) and PopCurrentUser brings the saved one back.
    virtual void PushCurrentUser() = 0;
    virtual void SetCurrentUser(TBVXUser* User) = 0;
    // The user that was current before the last PushCurrentUser (the current
    // user when nothing is pushed).
    virtual TBVXUser* GetSavedUser() = 0;
    virtual void PopCurrentUser() = 0;
    // The "Administrator" user or a holder of the "Administrators" role.
    virtual bool IsAdministrator(const TBVXUser* User) = 0;
    // Error 503 "The current user does not have the proper privileges to
    // perform this operation (StatementText)" unless the current user holds
    // the privilege of PrivilegeIndex on Object.
    virtual void CheckPrivilege(TBVXPrivilegedConfigObject& Object, int32_t PrivilegeIndex,
                                const std::string& StatementText) = 0;

    // ---- added for the local evaluator's statement handlers ----
    // An error-category log entry of Error (an engine error or any other
    // exception) with the handler's function code; the caller re-raises.
    virtual void LogError(const std::exception& Error, int32_t FunctionCode) = 0;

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
    virtual TBVXLocalExprEvaluator* GetEvaluator() = 0;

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
