// Users and roles of the configuration ("authorizations"): passwords, lock
// slots, the roles granted to a user, and the one namespace users and roles
// share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXRole;
class TBVXUser;
class TBVXUserRoles;

// TBVXAuthorization: the common base of users and roles, kind word
// "authorization". Its dependency walks ask the configuration's users, roles,
// databases, jobs and stores lists, which refer to authorizations by name
// (owners, grantees, grantors, run-as users) and by ID (granted roles).
class TBVXAuthorization : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    std::string GetTypeName() const override;  // "authorization"
    bool HasAttributes() const override;       // True
    void CollectDependencies() override;
    void BroadcastRename(const std::string& NewName) override;
    void BroadcastDrop() override;

    explicit TBVXAuthorization(TBVXConfig* ARoot);
};

// TBVXRole: a role, kind word "role"; holds privileges only through grants.
class TBVXRole : public TBVXAuthorization {
  public:
    static const ClassRef& ClassType();

    std::string GetTypeName() const override;  // "role"

    explicit TBVXRole(TBVXConfig* ARoot);
};

// TBVXUserRole: one role granted to one user, kind word "granted role". It
// has no name of its own: GetName answers the role's name, looked up by
// RoleID (error 401 when the role is gone).
class TBVXUserRole : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    TBVXRole* Role = nullptr;  // the last role found by RoleID; not owned
    int32_t RoleID = 0;
    TBVXUser* GrantedByUser = nullptr;  // the last user found by GrantedBy; not owned
    std::string GrantedBy;              // the granting user's name

    bool HasName() const override;  // False
    std::string GetName() const override;
    std::string GetTypeName() const override;  // "granted role"
    void ClearDependencies() override;         // also forgets the cached role and grantor
    void Assign(const TBVXConfigObject& Source) override;  // RoleID, GrantedBy
    // The nameless base image, RoleID, GrantedBy.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // The granted role (401 when no role has RoleID).
    TBVXRole& GetRole() const;

    explicit TBVXUserRole(TBVXConfig* ARoot);
};

// TBVXUser: a user, kind word "user".
class TBVXUser : public TBVXAuthorization {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    std::string Password;                  // never empty; compared case-sensitively
    int64_t PasswordLastChanged = 0;       // timestamp of the last password change
    bool Disabled = false;                 // every password check fails while set
    int32_t LockIndex = 0;                 // slot in the configuration lock file
    int32_t Setting32 = 4096;              // stored and copied, not interpreted
    std::unique_ptr<TBVXUserRoles> Roles;  // owned

    ~TBVXUser() override;

    // ---- overrides ----
    std::string GetTypeName() const override;  // "user"
    // Shared and exclusive locks at 8194 + 4096 x LockIndex, 4096 bytes.
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;
    // Password, PasswordLastChanged, Disabled, Setting32 and the roles (not
    // LockIndex).
    void Assign(const TBVXConfigObject& Source) override;
    // After the lockable image: Password, PasswordLastChanged (read from
    // images of 2.04 on), Disabled, LockIndex, Setting32, the roles' image.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // Itself for each granted role with Target's ID and for each granted role
    // whose grantor is Target.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    // Grantor names of the dropped user become the System user's name;
    // granted roles naming a dropped role stay (the drop then fails with 201).
    void DropReferenceTo(TBVXConfigObject& Target) override;

    // ---- virtual operations added, in slot order ----
    // False for the System user and while Disabled; else case-sensitive
    // equality with Password.
    virtual bool CheckPassword(const std::string& Text) const;

    // ---- non-virtual operations ----
    // Error 100 "The user password cannot be blank" for an empty text; an
    // unchanged text does nothing; else stores it with the current timestamp.
    void SetPassword(const std::string& Text);
    void SetLockIndex(int32_t Value);
    // Nothing when a role of that name is granted already; else a new granted
    // role (freed again when the list refuses it).
    void GrantRole(const TBVXUser* Grantor, const TBVXRole& Role);
    void RevokeRole(const TBVXRole& Role);
    bool HasRole(const TBVXRole& Role) const;
    bool HasRoleNamed(const std::string& RoleName) const;

    explicit TBVXUser(TBVXConfig* ARoot);
};

// TBVXUserRoles: the owned list of a user's granted roles, kind word
// "granted role"; two items are the same when their RoleID is equal.
class TBVXUserRoles : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "UserRoles"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "granted role"
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXUserRole* Item(int32_t Index) const;

    explicit TBVXUserRoles(TBVXConfig* ARoot);
};

// TBVXUsers: the configuration's users, kind word "user", at most 4,096.
// Users and roles share one namespace: a name taken by a role raises 400
// naming the role, on adding and on renaming. Every change of membership
// rebuilds the configuration's authorizations list.
class TBVXUsers : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Users"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "user"
    int32_t MaxCount() const override;         // 4,096
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    void CheckDuplicate(TBVXConfigObject& Item) override;
    void CheckRename(TBVXConfigObject& Item, const std::string& NewName) override;
    void ListChanged() override;

    TBVXUser* Item(int32_t Index) const;
    TBVXUser* FindUser(const std::string& AName, bool MustExist);

    explicit TBVXUsers(TBVXConfig* ARoot);

    bool Checking = false;  // guards the cross-check with the roles
};

// TBVXRoles: the configuration's roles, kind word "role", no maximum; the
// namespace rule of the users, the other way round.
class TBVXRoles : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Roles"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "role"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    void CheckDuplicate(TBVXConfigObject& Item) override;
    void CheckRename(TBVXConfigObject& Item, const std::string& NewName) override;
    void ListChanged() override;

    TBVXRole* Item(int32_t Index) const;
    TBVXRole* FindRole(const std::string& AName, bool MustExist);

    explicit TBVXRoles(TBVXConfig* ARoot);

    bool Checking = false;  // guards the cross-check with the users
};

// TBVXAuthorizations: every user followed by every role; not owning.
class TBVXAuthorizations : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Authorizations"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "authorization"
    bool OwnsObjects() const override;         // False

    TBVXAuthorization* FindAuthorization(const std::string& AName, bool MustExist);

    explicit TBVXAuthorizations(TBVXConfig* ARoot);
};

}  // namespace dbengine
