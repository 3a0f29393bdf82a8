// The local session's definition of configuration objects other than
// databases: what a session without a configuration of its own answers.
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {
namespace {

// 409 with the statement the session cannot carry out.
[[noreturn]] void RaiseNotSupported(const std::string& Statement) {
    RaiseError(TBVXErrorMessage::ConfigurationError,
               {"This session cannot change its configuration (" + Statement + ")"});
}

std::string NameOf(const TBVXConfigObject* Object) {
    return Object ? Object->Name : std::string();
}

}  // namespace

TBVXUser* TBVXLocalSessionManager::BeginCreateUser(const std::string& Name) {
    RaiseNotSupported("CREATE USER " + Name);
}

void TBVXLocalSessionManager::EndCreateUser(TBVXUser* User) {
    RaiseNotSupported("CREATE USER " + NameOf(User));
}

void TBVXLocalSessionManager::CancelCreateUser(TBVXUser* User) {
    RaiseNotSupported("CREATE USER " + NameOf(User));
}

TBVXUser* TBVXLocalSessionManager::BeginAlterUser(const std::string& Name) {
    RaiseNotSupported("ALTER USER " + Name);
}

void TBVXLocalSessionManager::EndAlterUser(TBVXUser* User) {
    RaiseNotSupported("ALTER USER " + NameOf(User));
}

void TBVXLocalSessionManager::CancelAlterUser(TBVXUser* User) {
    RaiseNotSupported("ALTER USER " + NameOf(User));
}

void TBVXLocalSessionManager::DropUser(const std::string& Name) {
    RaiseNotSupported("DROP USER " + Name);
}

void TBVXLocalSessionManager::RenameUser(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME USER " + Name + " TO " + NewName);
}

TBVXRole* TBVXLocalSessionManager::BeginCreateRole(const std::string& Name) {
    RaiseNotSupported("CREATE ROLE " + Name);
}

void TBVXLocalSessionManager::EndCreateRole(TBVXRole* Role) {
    RaiseNotSupported("CREATE ROLE " + NameOf(Role));
}

void TBVXLocalSessionManager::CancelCreateRole(TBVXRole* Role) {
    RaiseNotSupported("CREATE ROLE " + NameOf(Role));
}

TBVXRole* TBVXLocalSessionManager::BeginAlterRole(const std::string& Name) {
    RaiseNotSupported("ALTER ROLE " + Name);
}

void TBVXLocalSessionManager::EndAlterRole(TBVXRole* Role) {
    RaiseNotSupported("ALTER ROLE " + NameOf(Role));
}

void TBVXLocalSessionManager::CancelAlterRole(TBVXRole* Role) {
    RaiseNotSupported("ALTER ROLE " + NameOf(Role));
}

void TBVXLocalSessionManager::DropRole(const std::string& Name) {
    RaiseNotSupported("DROP ROLE " + Name);
}

void TBVXLocalSessionManager::RenameRole(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME ROLE " + Name + " TO " + NewName);
}

TBVXJob* TBVXLocalSessionManager::BeginCreateJob(const std::string& Name) {
    RaiseNotSupported("CREATE JOB " + Name);
}

void TBVXLocalSessionManager::EndCreateJob(TBVXJob* Job) {
    RaiseNotSupported("CREATE JOB " + NameOf(Job));
}

void TBVXLocalSessionManager::CancelCreateJob(TBVXJob* Job) {
    RaiseNotSupported("CREATE JOB " + NameOf(Job));
}

TBVXJob* TBVXLocalSessionManager::BeginAlterJob(const std::string& Name) {
    RaiseNotSupported("ALTER JOB " + Name);
}

void TBVXLocalSessionManager::EndAlterJob(TBVXJob* Job) {
    RaiseNotSupported("ALTER JOB " + NameOf(Job));
}

void TBVXLocalSessionManager::CancelAlterJob(TBVXJob* Job) {
    RaiseNotSupported("ALTER JOB " + NameOf(Job));
}

void TBVXLocalSessionManager::DropJob(const std::string& Name) {
    RaiseNotSupported("DROP JOB " + Name);
}

void TBVXLocalSessionManager::RenameJob(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME JOB " + Name + " TO " + NewName);
}

TBVXStore* TBVXLocalSessionManager::BeginCreateStore(const std::string& Name) {
    RaiseNotSupported("CREATE STORE " + Name);
}

void TBVXLocalSessionManager::EndCreateStore(TBVXStore* Store) {
    RaiseNotSupported("CREATE STORE " + NameOf(Store));
}

void TBVXLocalSessionManager::CancelCreateStore(TBVXStore* Store) {
    RaiseNotSupported("CREATE STORE " + NameOf(Store));
}

TBVXStore* TBVXLocalSessionManager::BeginAlterStore(const std::string& Name) {
    RaiseNotSupported("ALTER STORE " + Name);
}

void TBVXLocalSessionManager::EndAlterStore(TBVXStore* Store) {
    RaiseNotSupported("ALTER STORE " + NameOf(Store));
}

void TBVXLocalSessionManager::CancelAlterStore(TBVXStore* Store) {
    RaiseNotSupported("ALTER STORE " + NameOf(Store));
}

void TBVXLocalSessionManager::DropStore(const std::string& Name) {
    RaiseNotSupported("DROP STORE " + Name);
}

void TBVXLocalSessionManager::RenameStore(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME STORE " + Name + " TO " + NewName);
}

TBVXModule* TBVXLocalSessionManager::BeginCreateModule(const std::string& Name) {
    RaiseNotSupported("CREATE MODULE " + Name);
}

void TBVXLocalSessionManager::EndCreateModule(TBVXModule* Module) {
    RaiseNotSupported("CREATE MODULE " + NameOf(Module));
}

void TBVXLocalSessionManager::CancelCreateModule(TBVXModule* Module) {
    RaiseNotSupported("CREATE MODULE " + NameOf(Module));
}

TBVXModule* TBVXLocalSessionManager::BeginAlterModule(const std::string& Name) {
    RaiseNotSupported("ALTER MODULE " + Name);
}

void TBVXLocalSessionManager::EndAlterModule(TBVXModule* Module) {
    RaiseNotSupported("ALTER MODULE " + NameOf(Module));
}

void TBVXLocalSessionManager::CancelAlterModule(TBVXModule* Module) {
    RaiseNotSupported("ALTER MODULE " + NameOf(Module));
}

void TBVXLocalSessionManager::DropModule(const std::string& Name) {
    RaiseNotSupported("DROP MODULE " + Name);
}

void TBVXLocalSessionManager::RenameModule(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME MODULE " + Name + " TO " + NewName);
}

TBVXMigrator* TBVXLocalSessionManager::BeginCreateMigrator(const std::string& Name) {
    RaiseNotSupported("CREATE MIGRATOR " + Name);
}

void TBVXLocalSessionManager::EndCreateMigrator(TBVXMigrator* Migrator) {
    RaiseNotSupported("CREATE MIGRATOR " + NameOf(Migrator));
}

void TBVXLocalSessionManager::CancelCreateMigrator(TBVXMigrator* Migrator) {
    RaiseNotSupported("CREATE MIGRATOR " + NameOf(Migrator));
}

TBVXMigrator* TBVXLocalSessionManager::BeginAlterMigrator(const std::string& Name) {
    RaiseNotSupported("ALTER MIGRATOR " + Name);
}

void TBVXLocalSessionManager::EndAlterMigrator(TBVXMigrator* Migrator) {
    RaiseNotSupported("ALTER MIGRATOR " + NameOf(Migrator));
}

void TBVXLocalSessionManager::CancelAlterMigrator(TBVXMigrator* Migrator) {
    RaiseNotSupported("ALTER MIGRATOR " + NameOf(Migrator));
}

void TBVXLocalSessionManager::DropMigrator(const std::string& Name) {
    RaiseNotSupported("DROP MIGRATOR " + Name);
}

void TBVXLocalSessionManager::RenameMigrator(const std::string& Name, const std::string& NewName) {
    RaiseNotSupported("RENAME MIGRATOR " + Name + " TO " + NewName);
}

TBVXTextFilter* TBVXLocalSessionManager::BeginCreateTextFilter(const std::string& Name) {
    RaiseNotSupported("CREATE TEXT FILTER " + Name);
}

void TBVXLocalSessionManager::EndCreateTextFilter(TBVXTextFilter* TextFilter) {
    RaiseNotSupported("CREATE TEXT FILTER " + NameOf(TextFilter));
}

void TBVXLocalSessionManager::CancelCreateTextFilter(TBVXTextFilter* TextFilter) {
    RaiseNotSupported("CREATE TEXT FILTER " + NameOf(TextFilter));
}

TBVXTextFilter* TBVXLocalSessionManager::BeginAlterTextFilter(const std::string& Name) {
    RaiseNotSupported("ALTER TEXT FILTER " + Name);
}

void TBVXLocalSessionManager::EndAlterTextFilter(TBVXTextFilter* TextFilter) {
    RaiseNotSupported("ALTER TEXT FILTER " + NameOf(TextFilter));
}

void TBVXLocalSessionManager::CancelAlterTextFilter(TBVXTextFilter* TextFilter) {
    RaiseNotSupported("ALTER TEXT FILTER " + NameOf(TextFilter));
}

void TBVXLocalSessionManager::DropTextFilter(const std::string& Name) {
    RaiseNotSupported("DROP TEXT FILTER " + Name);
}

void TBVXLocalSessionManager::RenameTextFilter(const std::string& Name,
                                               const std::string& NewName) {
    RaiseNotSupported("RENAME TEXT FILTER " + Name + " TO " + NewName);
}

TBVXWordGenerator* TBVXLocalSessionManager::BeginCreateWordGenerator(const std::string& Name) {
    RaiseNotSupported("CREATE WORD GENERATOR " + Name);
}

void TBVXLocalSessionManager::EndCreateWordGenerator(TBVXWordGenerator* WordGenerator) {
    RaiseNotSupported("CREATE WORD GENERATOR " + NameOf(WordGenerator));
}

void TBVXLocalSessionManager::CancelCreateWordGenerator(TBVXWordGenerator* WordGenerator) {
    RaiseNotSupported("CREATE WORD GENERATOR " + NameOf(WordGenerator));
}

TBVXWordGenerator* TBVXLocalSessionManager::BeginAlterWordGenerator(const std::string& Name) {
    RaiseNotSupported("ALTER WORD GENERATOR " + Name);
}

void TBVXLocalSessionManager::EndAlterWordGenerator(TBVXWordGenerator* WordGenerator) {
    RaiseNotSupported("ALTER WORD GENERATOR " + NameOf(WordGenerator));
}

void TBVXLocalSessionManager::CancelAlterWordGenerator(TBVXWordGenerator* WordGenerator) {
    RaiseNotSupported("ALTER WORD GENERATOR " + NameOf(WordGenerator));
}

void TBVXLocalSessionManager::DropWordGenerator(const std::string& Name) {
    RaiseNotSupported("DROP WORD GENERATOR " + Name);
}

void TBVXLocalSessionManager::RenameWordGenerator(const std::string& Name,
                                                  const std::string& NewName) {
    RaiseNotSupported("RENAME WORD GENERATOR " + Name + " TO " + NewName);
}

void TBVXLocalSessionManager::GrantPrivilege(const std::string& Grantee,
                                             const std::string& ObjectName, int32_t, int32_t) {
    RaiseNotSupported("GRANT ON " + ObjectName + " TO " + Grantee);
}

void TBVXLocalSessionManager::RevokePrivilege(const std::string& Grantee,
                                              const std::string& ObjectName, int32_t, int32_t) {
    RaiseNotSupported("REVOKE ON " + ObjectName + " FROM " + Grantee);
}

void TBVXLocalSessionManager::GrantRole(const std::string& Grantee, const std::string& Role) {
    RaiseNotSupported("GRANT " + Role + " TO " + Grantee);
}

void TBVXLocalSessionManager::RevokeRole(const std::string& Grantee, const std::string& Role) {
    RaiseNotSupported("REVOKE " + Role + " FROM " + Grantee);
}

}  // namespace dbengine
