// The root of the engine configuration: the source of object IDs, the image
// version and the modified flag of every object below it, and the lock
// regions of the configuration in its lock file.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXAuthorizations;
class TBVXCollations;
class TBVXDatabaseContainer;
class TBVXDatabaseContainers;
class TBVXDataTypes;
class TBVXExprBuilder;
class TBVXExprParser;
class TBVXExprValidater;
class TBVXJobs;
class TBVXMigrators;
class TBVXModule;
class TBVXModules;
class TBVXRole;
class TBVXRoles;
class TBVXStores;
class TBVXTextFilters;
class TBVXUser;
class TBVXUsers;
class TBVXWordGenerator;
class TBVXWordGenerators;

// The default password of the built-in "Administrator" user.
constexpr const char* BVX_ADMINISTRATOR_PASSWORD = "Kwplantern";
// Image versions at which the configuration's lists appeared.
constexpr int64_t BVX_CONFIG_MIGRATORS_AFTER = 10200;  // migrators: newer than 1.02
constexpr int64_t BVX_CONFIG_STORES_VERSION = 20000;   // stores: 2.00 on
constexpr int64_t BVX_CONFIG_MODULES_VERSION = 20400;  // modules: 2.04 on

// TBVXConfig: ID 1; its objects take their version, their IDs and their
// change reports from it. It owns every configuration list, makes the
// built-in objects, hands out lock slots and carries the image version.
//
// Ownership: one per session manager; borrowed by every object below it.
// The lists are freed in the reverse order of their creation.
// Threading: none (the configuration manager's brackets serialise use).
// Failures: reading raises 100 for a newer or damaged image and the list
// errors (400, 401, 405, 406) unchanged; the configuration manager restores
// the previous state.
class TBVXConfig : public TBVXLockableConfigObject {
  public:
    // ---- fields after the base's, in order ----
    int32_t LastID = 2;   // the source of every ID
    int64_t Version = 0;  // Currency: the version of the image last read
    // Called with each stored object that vanished while an image was re-read,
    // before the object is freed; may be unset.
    std::function<void(TBVXConfigObject*)> ObjectRemoved;
    bool Modified = false;   // set by Changed(true) and by every new ID
    std::string ConfigPath;  // relative paths of databases, stores and modules start here

    // The built-in objects, each owned by its list; nullptr once a stored one
    // (the Administrator user) has gone.
    TBVXWordGenerator* DefaultWordGenerator = nullptr;
    TBVXUser* SystemUser = nullptr;
    TBVXUser* AdministratorUser = nullptr;
    TBVXRole* AdministratorsRole = nullptr;
    TBVXRole* PublicRole = nullptr;
    TBVXDatabaseContainer* ConfigurationDatabase = nullptr;
    TBVXDatabaseContainer* CursorCacheDatabase = nullptr;

    // The owned lists, in the order of their creation.
    std::unique_ptr<TBVXUsers> Users;
    std::unique_ptr<TBVXRoles> Roles;
    std::unique_ptr<TBVXDataTypes> DataTypes;
    std::unique_ptr<TBVXCollations> Collations;
    std::unique_ptr<TBVXModules> Modules;
    std::unique_ptr<TBVXTextFilters> TextFilters;
    std::unique_ptr<TBVXWordGenerators> WordGenerators;
    std::unique_ptr<TBVXMigrators> Migrators;
    std::unique_ptr<TBVXDatabaseContainers> Databases;
    std::unique_ptr<TBVXJobs> Jobs;
    std::unique_ptr<TBVXStores> Stores;
    // Every user, then every role; not owning.
    std::unique_ptr<TBVXAuthorizations> Authorizations;
    // The session's SQL tools, with which objects compile their SQL; not
    // owned, may be unset (nothing is then parsed).
    TBVXExprParser* Parser = nullptr;
    TBVXExprValidater* Validator = nullptr;
    TBVXExprBuilder* Builder = nullptr;

    // Hooks of the session; an unset hook is skipped.
    std::function<void(TBVXDatabaseContainer*)> CatalogReadStarting;
    std::function<void(TBVXDatabaseContainer*)> CatalogReadEnded;
    std::function<void(TBVXDatabaseContainer*)> CatalogUpdateStarting;
    std::function<void(TBVXDatabaseContainer*)> CatalogUpdateFailed;
    std::function<void(TBVXDatabaseContainer*)> CatalogUpdateEnded;
    std::function<void(TBVXModule*)> ModuleUseStarting;
    std::function<void(TBVXModule*, const std::exception&)> ModuleUseFailed;
    std::function<void(TBVXModule*)> ModuleUseEnded;

    // ---- overrides ----
    int64_t GetVersion() const override;       // Version
    bool IsModified() const override;          // Modified
    void Changed(bool AModified) override;     // Modified := AModified
    bool HasName() const override;             // false: the image carries no name
    std::string GetTypeName() const override;  // "configuration"
    // Read and write at 4097 (4096 bytes), transaction at 4096 (1 byte).
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;
    // The base, then the users, roles, databases, jobs, stores and modules.
    void Validate() override;
    // Version (Currency), LastID, then the lists of text filters, word
    // generators, migrators, users, roles, databases, jobs, stores and
    // modules; only their stored items. Clears Modified.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    // The same, merging into the lists; the lists an older version lacks are
    // left as they are. Error 100 for a version above the engine's.
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // LastID + 1 (2,147,483,647 is followed by 1); marks the configuration
    // modified.
    int32_t NextID();
    void SetVersion(int64_t AVersion);
    // The smallest lock index from 1 up that no user (job, store, module)
    // holds.
    int32_t NextUserLockIndex() const;
    int32_t NextJobLockIndex() const;
    int32_t NextStoreLockIndex() const;
    int32_t NextModuleLockIndex() const;
    // The System user, or a holder of the "Administrators" role.
    bool IsAdministrator(const TBVXUser* User) const;
    // Every user, then every role.
    void RebuildAuthorizations();
    // The user named Name, else the System user (nullptr without one).
    TBVXUser* FindUserOrSystem(const std::string& AName) const;
    // The System user's name ("System").
    std::string SystemUserName() const;

    // Create(Root nullptr): ID 1, LastID 2 before the built-in objects take their
    // IDs, version 0; every list, then the built-in objects; not modified.
    TBVXConfig();
    ~TBVXConfig() override;

    // A built-in object is going away: the reference to it is dropped.
    void ForgetBuiltIn(const TBVXConfigObject* Object);
};

}  // namespace dbengine
