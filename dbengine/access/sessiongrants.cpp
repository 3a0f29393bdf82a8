// The local session's GRANT and REVOKE of roles to users and of privileges on
// databases and stores: one call per (role or privilege, grantee) pair of a
// statement, each inside the configuration's update bracket with its own
// status messages.
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessionprotocol.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {
namespace {

using TSession = TBVXLocalSessionManager;

// "All" stands for every single privilege of the object's kind.
constexpr int32_t kAllPrivileges = 11;
constexpr int32_t kDatabaseObject = 0;

// The role grant or revoke of Role to UserName: Change runs between the
// start and success messages; a failure after the start message sends the
// failure message, and every failure reads the configuration file back.
template <class Change, class Report>
void ChangeRole(TSession& Session, const std::string& Text, const std::string& UserName,
                const std::string& RoleName, Report&& Status, Change&& Work) {
    BeginConfigUpdate(Session, Text);
    TBVXUser* User = nullptr;
    TBVXRole* Role = nullptr;
    try {
        User = Session.Config->Users->FindUser(UserName, true);
        // The check concerns the user: any administrator may hand out the
        // system roles.
        if (!Session.IsSystemUser(nullptr)) User->CheckNotSystem();
        Role = Session.Config->Roles->FindRole(RoleName, true);
        Status(BVX_STATUS_STARTED, *User, *Role);
        Work(*User, *Role);
        Session.ConfigManager->EndUpdate();
        Status(BVX_STATUS_DONE, *User, *Role);
    } catch (...) {
        if (Role) Quietly([&] { Status(BVX_STATUS_INCOMPLETE, *User, *Role); });
        CancelConfigUpdate(Session);
        throw;
    }
}

// The database (Kind 0) or store (otherwise) named Name; 401 when missing.
TBVXPrivilegedConfigObject& PrivilegedObject(TSession& Session, const std::string& Name,
                                             int32_t Kind) {
    if (Kind == kDatabaseObject) return *Session.Config->Databases->FindDatabase(Name, true);
    return *Session.Config->Stores->FindStore(Name, true);
}

// The privilege grant or revoke on ObjectName to Grantee, as ChangeRole.
template <class Change, class Report>
void ChangePrivilege(TSession& Session, const std::string& Text, const std::string& Grantee,
                     const std::string& ObjectName, int32_t PrivilegeIndex, int32_t Kind,
                     Report&& Status, Change&& Work) {
    BeginConfigUpdate(Session, Text);
    TBVXPrivilegedConfigObject* Object = nullptr;
    const std::string PrivilegeName = GetPrivilegeName(PrivilegeIndex);
    try {
        TBVXAuthorization* Who = Session.Config->Authorizations->FindAuthorization(Grantee, true);
        Object = &PrivilegedObject(Session, ObjectName, Kind);
        Status(BVX_STATUS_STARTED, *Object, PrivilegeName);
        if (!Session.IsSystemUser(nullptr)) Object->CheckNotSystem();
        Work(*Object, *Who);
        Session.ConfigManager->EndUpdate();
        Status(BVX_STATUS_DONE, *Object, PrivilegeName);
    } catch (...) {
        if (Object) Quietly([&] { Status(BVX_STATUS_INCOMPLETE, *Object, PrivilegeName); });
        CancelConfigUpdate(Session);
        throw;
    }
}

}  // namespace

void TBVXLocalSessionManager::GrantRole(const std::string& Grantee, const std::string& Role) {
    ChangeRole(
        *this, FormatText("GRANT %s TO %s", {Role, Grantee}), Grantee, Role,
        [this](int32_t Stage, TBVXUser& User, TBVXRole& Granted) {
            ReportGrantRoleStatus(Stage, User, Granted);
        },
        // A role held already stays as it is.
        [this](TBVXUser& User, TBVXRole& Granted) { User.GrantRole(CurrentUser, Granted); });
}

void TBVXLocalSessionManager::RevokeRole(const std::string& Grantee, const std::string& Role) {
    ChangeRole(
        *this, FormatText("REVOKE %s FROM %s", {Role, Grantee}), Grantee, Role,
        [this](int32_t Stage, TBVXUser& User, TBVXRole& Revoked) {
            ReportRevokeRoleStatus(Stage, User, Revoked);
        },
        [](TBVXUser& User, TBVXRole& Revoked) { User.RevokeRole(Revoked); });
}

void TBVXLocalSessionManager::GrantPrivilege(const std::string& Grantee,
                                             const std::string& ObjectName, int32_t PrivilegeIndex,
                                             int32_t Kind) {
    ChangePrivilege(
        *this,
        FormatText("GRANT %s ON %s TO %s", {GetPrivilegeName(PrivilegeIndex), ObjectName, Grantee}),
        Grantee, ObjectName, PrivilegeIndex, Kind,
        [this](int32_t Stage, TBVXConfigObject& Object, const std::string& Name) {
            ReportGrantPrivilegeStatus(Stage, Object, Name);
        },
        [this, PrivilegeIndex](TBVXPrivilegedConfigObject& Object, TBVXAuthorization& Who) {
            if (PrivilegeIndex == kAllPrivileges)
                Object.GrantAllPrivileges(CurrentUser, Who);
            else
                Object.Grant(CurrentUser, Who, PrivilegeIndex);
        });
}

void TBVXLocalSessionManager::RevokePrivilege(const std::string& Grantee,
                                              const std::string& ObjectName, int32_t PrivilegeIndex,
                                              int32_t Kind) {
    ChangePrivilege(
        *this,
        FormatText("REVOKE %s ON %s FROM %s",
                   {GetPrivilegeName(PrivilegeIndex), ObjectName, Grantee}),
        Grantee, ObjectName, PrivilegeIndex, Kind,
        [this](int32_t Stage, TBVXConfigObject& Object, const std::string& Name) {
            ReportRevokePrivilegeStatus(Stage, Object, Name);
        },
        [PrivilegeIndex](TBVXPrivilegedConfigObject& Object, TBVXAuthorization& Who) {
            // All takes away each of the eleven single privileges, whatever
            // the object's kind grants.
            if (PrivilegeIndex == kAllPrivileges)
                Object.RevokeAll(Who);
            else
                Object.Revoke(Who, PrivilegeIndex);
        });
}

}  // namespace dbengine
