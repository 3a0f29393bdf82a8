// The steps the session layer takes on configuration objects (create, rename,
// drop, grant), as the configuration tests need them.
#pragma once

#include <memory>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/users.h"

namespace dbengine::testing {

// A new user added with its password and lock index, given the Public role
// by Grantor (the Administrator when nullptr).
inline TBVXUser* CreateUser(TBVXConfig& Config, const std::string& Name,
                            const std::string& Password = "secret",
                            const TBVXUser* Grantor = nullptr) {
    std::unique_ptr<TBVXConfigObject> made = Config.Users->NewItem();
    auto* user = static_cast<TBVXUser*>(made.get());
    user->Name = Name;
    user->SetPassword(Password);
    user->LockIndex = Config.NextUserLockIndex();
    Config.Users->Add(user);
    made.release();
    user->GrantRole(Grantor ? Grantor : Config.AdministratorUser, *Config.PublicRole);
    return user;
}

inline TBVXRole* CreateRole(TBVXConfig& Config, const std::string& Name) {
    std::unique_ptr<TBVXConfigObject> made = Config.Roles->NewItem();
    auto* role = static_cast<TBVXRole*>(made.get());
    role->Name = Name;
    Config.Roles->Add(role);
    made.release();
    return role;
}

// A database owned by Owner with the default grants.
inline TBVXDatabaseContainer* CreateDatabase(TBVXConfig& Config, const std::string& Name,
                                             const TBVXUser* Owner, const std::string& Path = "") {
    std::unique_ptr<TBVXPrivilegedConfigObject> made = Config.Databases->NewItemFor(Owner);
    auto* database = static_cast<TBVXDatabaseContainer*>(made.get());
    database->Name = Name;
    database->SetPath(Path);
    database->SetInMemory(Path.empty());
    Config.Databases->Add(database);
    made.release();
    database->GrantDefaultPrivileges();
    return database;
}

// A new module of the library at Path with the first free lock index.
inline TBVXModule* AddModule(TBVXConfig& Config, const std::string& Name, const std::string& Path) {
    std::unique_ptr<TBVXConfigObject> made = Config.Modules->NewItem();
    auto* module = static_cast<TBVXModule*>(made.get());
    module->Name = Name;
    module->Path = Path;
    module->LockIndex = Config.NextModuleLockIndex();
    Config.Modules->Add(module);
    made.release();
    return module;
}

// DROP: not System, references dropped, no referrer left, taken out, freed.
inline void DropObject(TBVXConfigObjects& List, TBVXConfigObject* Object) {
    Object->CheckNotSystem();
    Object->DropReferences();
    Object->CheckNotReferenced("dropped");
    List.Extract(Object);
    delete Object;
}

// RENAME: not System, the name free in the list, references renamed while
// the object still has its old name, then the new name.
inline void RenameObject(TBVXConfigObjects& List, TBVXConfigObject* Object,
                         const std::string& NewName) {
    Object->CheckNotSystem();
    List.CheckRename(*Object, NewName);
    Object->RenameReferences(NewName);
    Object->SetName(NewName);
}

}  // namespace dbengine::testing
