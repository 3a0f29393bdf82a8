// Privileges: the privilege vocabulary, granted privileges, and the base of
// every object that can be secured (owner, grants, default grants, the
// per-user effective-privilege cache and visibility).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/users.h"

namespace dbengine {

// Privilege indexes; 11 "All" is never stored: it stands for 0 to 10.
enum TBVXPrivilegeIndex : int32_t {
    piSelect = 0,
    piInsert = 1,
    piUpdate = 2,
    piDelete = 3,
    piCreate = 4,
    piAlter = 5,
    piDrop = 6,
    piMaintain = 7,
    piBackup = 8,
    piRestore = 9,
    piExecute = 10,
    piAll = 11,
};

// "Select" .. "All" for 0..11; empty otherwise.
std::string GetPrivilegeName(int32_t Index);
// The index of Name ignoring case; -1 when none.
int32_t GetPrivilegeIndex(const std::string& Name);

// TBVXPrivilege: one privilege granted to a user or role, kind word
// "privilege"; nameless (GetName answers the privilege's name).
class TBVXPrivilege : public TBVXConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    int32_t PrivilegeIndex = 0;            // 0..10
    TBVXAuthorization* Grantee = nullptr;  // the last grantee found; not owned
    std::string GranteeName;
    TBVXUser* Grantor = nullptr;  // the last grantor found; not owned
    std::string GrantorName;

    bool HasName() const override;  // False
    std::string GetName() const override;
    std::string GetTypeName() const override;  // "privilege"
    // A change is one of the list and so of the privileged object that holds it.
    void Changed(bool Modified) override;
    void ClearDependencies() override;  // also forgets the cached grantee and grantor
    void Assign(const TBVXConfigObject& Source) override;
    // Same index, grantee and grantor names ignoring case.
    bool Equals(const TBVXConfigObject& Other) const override;
    // The nameless base image, PrivilegeIndex, GranteeName, GrantorName.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // The user or role named GranteeName; nullptr when there is none.
    TBVXAuthorization* GetGrantee();
    // The user named GrantorName, else the System user.
    TBVXUser* GetGrantor();

    explicit TBVXPrivilege(TBVXConfig* ARoot);
};

// TBVXPrivileges: the owned grants of one privileged object (its parent);
// one grantee holds a privilege once, whoever granted it.
class TBVXPrivileges : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();

    std::string GetTypeName() const override;  // "privilege"
    // Reports to the privileged object that holds the list, so that grants
    // of a catalog object mark its catalog and not the configuration.
    void Changed(bool Modified) override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    std::unique_ptr<TBVXConfigObject> CreateItem() override;

    TBVXPrivilege* Item(int32_t Index) const;

    explicit TBVXPrivileges(TBVXConfig* ARoot);
};

// The grants of databases and of stores, as their system tables show them.
class TBVXDatabasePrivileges : public TBVXPrivileges {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "DatabasePrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXDatabasePrivileges(TBVXConfig* ARoot);
};

class TBVXStorePrivileges : public TBVXPrivileges {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "StorePrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXStorePrivileges(TBVXConfig* ARoot);
};

// ObjectState bits of a privileged object; set by the managers, never streamed.
constexpr uint8_t BVX_STATE_IN_TRANSACTION = 1;
constexpr uint8_t BVX_STATE_TABLE_TRANSACTION = 2;
constexpr uint8_t BVX_STATE_REPAIRING = 4;
constexpr uint8_t BVX_STATE_CREATING = 8;

// TBVXPrivilegedConfigObject: the base of every securable object, kind word
// "privileged object". Users and roles are named, never held: the owner,
// grantees and grantors are found again by name when needed, so renames and
// drops of authorizations reach them through the reference walks.
//
// Failures: 401 for an owner that no longer exists; what the privileges list
// raises.
class TBVXPrivilegedConfigObject : public TBVXLockableConfigObject {
  public:
    static const ClassRef& ClassType();

    ~TBVXPrivilegedConfigObject() override;

    // ---- fields after the base's, in order ----
    TBVXUser* Owner = nullptr;  // the last owner found; not owned
    int32_t OwnerID = 0;        // the owner's ID in images before 2.00
    std::string OwnerName;
    std::unique_ptr<TBVXPrivileges> Privileges;  // owned
    int32_t EffectiveUserID = 0;
    bool EffectiveValid = false;
    uint32_t EffectivePrivileges = 0;  // bit i for privilege index i
    uint8_t ObjectState = 0;

    // ---- overrides ----
    std::string GetTypeName() const override;  // "privileged object"
    bool HasAttributes() const override;       // True
    void SetSystem(bool Value) override;       // the privileges too
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    // Also invalidates the cache and forgets the cached owner.
    void ClearDependencies() override;
    void Assign(const TBVXConfigObject& Source) override;  // OwnerName, Privileges
    bool Equals(const TBVXConfigObject& Other) const override;
    // After the lockable image (full image only): OwnerName (OwnerID before
    // 2.00), then the privileges' image.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // Itself when Target owns it, holds one of its privileges or granted one.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    // The owner becomes System; grants to Target are dropped; grants made by
    // Target show the System user as grantor.
    void DropReferenceTo(TBVXConfigObject& Target) override;

    // ---- virtual operations added, in slot order ----
    // (Create(Root, Owner) is the second constructor.)
    virtual void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee);
    virtual void GrantStandardPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee);
    virtual void SetInTransaction();
    virtual void ClearInTransaction();
    virtual void SetTableTransaction();
    virtual void ClearTableTransaction();
    virtual void SetRepairing();
    virtual void ClearRepairing();
    virtual void SetCreating();
    virtual void ClearCreating();

    // ---- non-virtual operations ----
    // Nothing when Grantee holds Index already; Grantor nullptr means System.
    // The new grant's ID comes from NewGrantID, except for the default
    // grants of GrantDefaultPrivileges, which take the root's next IDs.
    void Grant(const TBVXUser* Grantor, const TBVXAuthorization& Grantee, int32_t Index);
    void Revoke(const TBVXAuthorization& Grantee, int32_t Index);
    void RevokeAll(const TBVXAuthorization& Grantee);
    bool FindPrivilege(const TBVXAuthorization& Grantee, int32_t Index, int32_t& Position) const;
    // All to System (unless it owns the object) and to Administrators, all
    // to the owner, the standard ones to Public unless the object is System.
    void GrantDefaultPrivileges();
    void GrantOwnerPrivileges();
    // The owner by OwnerName (or by OwnerID when the name is empty); 401 when
    // it does not exist.
    TBVXUser& GetOwner();
    void SetOwnerName(const std::string& Value);
    void ComputeEffectivePrivileges(const TBVXUser& User);
    bool HasPrivilege(const TBVXUser& User, int32_t Index);
    // Select or Execute is held.
    bool IsVisibleToUser(const TBVXUser& User);
    void InvalidateEffectivePrivileges();

    // Create(Root): owned by the System user.
    explicit TBVXPrivilegedConfigObject(TBVXConfig* ARoot);
    // Create(Root, Owner): owned by Owner (System when nullptr).
    TBVXPrivilegedConfigObject(TBVXConfig* ARoot, const TBVXUser* AOwner);

  protected:
    // Replaces the empty privileges list by one of the subclass's list class
    // (databases and stores name theirs for their system tables).
    void UsePrivileges(std::unique_ptr<TBVXPrivileges> List);
    // The ID of a new grant; 0 here, so that the privileges list gives it
    // the configuration's next ID when it is added.
    virtual int32_t NewGrantID();

  private:
    // Set while GrantDefaultPrivileges runs.
    bool FGrantingDefaults = false;
};

// TBVXPrivilegedConfigObjects: a list of privileged objects whose look-ups
// can hide objects a user may not see.
class TBVXPrivilegedConfigObjects : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();

    // ---- virtual operations added, in slot order ----
    // A new unlisted item owned by Owner; nullptr here.
    virtual std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner);
    // CreateItemFor with Parent := the list and the list's flags.
    virtual std::unique_ptr<TBVXPrivilegedConfigObject> NewItemFor(const TBVXUser* Owner);
    // The look-ups of the base; a found object that User may not see raises
    // 401 as if it did not exist (only with a User and MustExist).
    virtual TBVXPrivilegedConfigObject* FindByIDFor(int32_t AID, const TBVXUser* User,
                                                    bool MustExist);
    virtual TBVXPrivilegedConfigObject* FindByNameFor(const std::string& AName,
                                                      const TBVXUser* User, bool MustExist);
    virtual TBVXPrivilegedConfigObject* FindByStoredNameFor(const std::string& AName,
                                                            const TBVXUser* User, bool MustExist);

    explicit TBVXPrivilegedConfigObjects(TBVXConfig* ARoot);

  private:
    TBVXPrivilegedConfigObject* Visible(TBVXConfigObject* Found, const std::string& Key,
                                        const TBVXUser* User, bool MustExist, bool ByID);
};

}  // namespace dbengine
