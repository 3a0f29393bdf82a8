// The local session's CREATE, ALTER, DROP and RENAME of users, roles, jobs,
// stores, modules, text filters, word generators and migrators. One protocol
// serves every kind; what differs between them (initialisation, system
// checks, locks, references) is said where each kind's operations call it.
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/access/sessionprotocol.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/sysutils.h"

namespace dbengine {
namespace {

using TSession = TBVXLocalSessionManager;

// Whether the System user, too, is refused a system object.
enum class SystemCheck { None, ExemptSystem, Always };

void CheckSystemObject(TSession& Session, TBVXConfigObject& Object, SystemCheck Check) {
    if (Check == SystemCheck::None) return;
    if (Check == SystemCheck::ExemptSystem && Session.IsSystemUser(nullptr)) return;
    Object.CheckNotSystem();
}

// An exclusive lock on an object of the configuration's lock file, given
// back when the holder goes (also after a failure) unless Release came first.
class TExclusiveLock {
  public:
    TExclusiveLock(TSession& ASession, TBVXLockableConfigObject& AObject)
        : Session(ASession), Object(AObject) {
        Took = Session.ConfigLockManager->LockObject(Object, LOCK_EXCLUSIVE, -1);
    }
    ~TExclusiveLock() {
        Quietly([this] { Release(); });
    }
    TExclusiveLock(const TExclusiveLock&) = delete;
    TExclusiveLock& operator=(const TExclusiveLock&) = delete;
    void Release() {
        if (!Took) return;
        Took = false;
        Session.ConfigLockManager->UnlockObject(Object, LOCK_EXCLUSIVE);
    }

  private:
    TSession& Session;
    TBVXLockableConfigObject& Object;
    bool Took = false;
};

// ---- create ----

// The first half of every CREATE: the checks and the update bracket, a new
// object of List named Name, the kind's Init, the start message. The session
// holds the object until End or Cancel. A failure gives the bracket back.
template <class T, class L, class Init>
T* BeginCreate(TSession& Session, std::unique_ptr<L> TBVXConfig::*Member, const std::string& Text,
               const std::string& Name, Init&& Initialise) {
    BeginConfigUpdate(Session, Text);
    TBVXConfigObjects& List = *(Session.Config.get()->*Member);
    try {
        std::unique_ptr<TBVXConfigObject> Made = List.NewItem();
        auto* Object = static_cast<T*>(Made.get());
        Object->SetName(Name);
        Initialise(*Object);
        Session.ReportCreateStatus(BVX_STATUS_STARTED, *Object);
        Session.PendingObject = std::move(Made);
        return Object;
    } catch (...) {
        CancelConfigUpdate(Session);
        throw;
    }
}

// The second half: the object joins List (400 for a name in use, 405 for a
// full list), the kind's Complete runs, the file is written. After a failure
// the session holds the object again for Cancel to free.
template <class Complete>
void EndCreate(TSession& Session, TBVXConfigObject* Object, TBVXConfigObjects& List,
               Complete&& Finish) {
    // A name the configuration could not read back is never written.
    Object->Validate();
    List.Add(Object);
    if (Session.PendingObject.get() == Object) Session.PendingObject.release();
    try {
        Finish();
        Session.ConfigManager->EndUpdate();
    } catch (...) {
        List.Extract(Object);
        Object->Removed = false;
        Session.PendingObject.reset(Object);
        throw;
    }
    Session.ReportCreateStatus(BVX_STATUS_DONE, *Object);
}

void EndCreate(TSession& Session, TBVXConfigObject* Object, TBVXConfigObjects& List) {
    EndCreate(Session, Object, List, [] {});
}

// The failure message, the object freed (taken out of its list first should
// it be there), the bracket given back.
void CancelCreate(TSession& Session, TBVXConfigObject* Object, TBVXConfigObjects& List) {
    if (Object) Quietly([&] { Session.ReportCreateStatus(BVX_STATUS_INCOMPLETE, *Object); });
    if (Object && List.IndexOf(Object) >= 0) {
        List.Extract(Object);
        Object->Removed = false;
        if (!Session.PendingObject) Session.PendingObject.reset(Object);
    }
    if (Session.PendingObject.get() == Object) Session.PendingObject.reset();
    CancelConfigUpdate(Session);
}

// ---- alter ----

// The first half of every ALTER after its checks and BeginUpdate: the object
// found (401), the start message, the system check, and the exclusive lock
// when Lock is set (kept in AlterLocked until End or Cancel). A failure here
// cancels by itself.
template <class T>
T* FindForAlter(TSession& Session, TBVXConfigObjects& List, const std::string& Name,
                SystemCheck Check, bool Lock) {
    TBVXConfigObject* Found = nullptr;
    try {
        Found = List.FindByName(Name, true);
        Session.ReportAlterStatus(BVX_STATUS_STARTED, *Found);
        CheckSystemObject(Session, *Found, Check);
        if (Lock) {
            auto& Lockable = static_cast<TBVXLockableConfigObject&>(*Found);
            if (Session.ConfigLockManager->LockObject(Lockable, LOCK_EXCLUSIVE, -1))
                Session.AlterLocked = &Lockable;
        }
        return static_cast<T*>(Found);
    } catch (...) {
        if (Found) Quietly([&] { Session.ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Found); });
        CancelConfigUpdate(Session);
        throw;
    }
}

template <class T, class L>
T* BeginAlter(TSession& Session, std::unique_ptr<L> TBVXConfig::*Member, const std::string& Text,
              const std::string& Name, SystemCheck Check, bool Lock) {
    BeginConfigUpdate(Session, Text);
    return FindForAlter<T>(Session, *(Session.Config.get()->*Member), Name, Check, Lock);
}

void ReleaseAlterLock(TSession& Session) {
    TBVXLockableConfigObject* Locked = Session.AlterLocked;
    Session.AlterLocked = nullptr;
    if (Locked) Session.ConfigLockManager->UnlockObject(*Locked, LOCK_EXCLUSIVE);
}

// The changes made in place are written; the lock is given back first.
void EndAlter(TSession& Session, TBVXConfigObject* Object) {
    ReleaseAlterLock(Session);
    Object->Validate();
    Session.ConfigManager->EndUpdate();
    Session.ReportAlterStatus(BVX_STATUS_DONE, *Object);
}

// The changes made in place are dropped by reading the file back.
void CancelAlter(TSession& Session, TBVXConfigObject* Object) {
    Quietly([&] { ReleaseAlterLock(Session); });
    if (Object) Quietly([&] { Session.ReportAlterStatus(BVX_STATUS_INCOMPLETE, *Object); });
    CancelConfigUpdate(Session);
}

// ---- drop and rename ----

// What a kind does while its object is dropped: between the system check
// and the object's leaving its list (Steps), and whether the object is held
// under an exclusive lock from before Steps until the drop has ended.
template <class L, class Steps>
void Drop(TSession& Session, std::unique_ptr<L> TBVXConfig::*Member, const std::string& Text,
          const std::string& Name, SystemCheck Check, bool Lock, Steps&& Work) {
    BeginConfigUpdate(Session, Text);
    TBVXConfigObjects& List = *(Session.Config.get()->*Member);
    TBVXConfigObject* Object = nullptr;
    // The object once it has left the list: freed however the drop ends,
    // after the lock is given back.
    std::unique_ptr<TBVXConfigObject> Dropped;
    try {
        Object = List.FindByName(Name, true);
        Session.ReportDropStatus(BVX_STATUS_STARTED, *Object);
        CheckSystemObject(Session, *Object, Check);
        std::unique_ptr<TExclusiveLock> Held;
        if (Lock)
            Held = std::make_unique<TExclusiveLock>(
                Session, static_cast<TBVXLockableConfigObject&>(*Object));
        Work(*Object);
        List.Extract(Object);
        Dropped.reset(Object);
        Session.ConfigManager->EndUpdate();
        Session.ReportDropStatus(BVX_STATUS_DONE, *Object);
    } catch (...) {
        if (Object) Quietly([&] { Session.ReportDropStatus(BVX_STATUS_INCOMPLETE, *Object); });
        Dropped.reset();
        CancelConfigUpdate(Session);
        throw;
    }
}

// Every rename: the checks, the object (401), the start message, the system
// check, the list's CheckRename (400), then the kind's Work, which gives the
// object its new name, under an exclusive lock when Lock is set.
template <class L, class Steps>
void Rename(TSession& Session, std::unique_ptr<L> TBVXConfig::*Member, const std::string& Text,
            const std::string& Name, const std::string& NewName, SystemCheck Check, bool Lock,
            Steps&& Work) {
    BeginConfigUpdate(Session, Text);
    TBVXConfigObjects& List = *(Session.Config.get()->*Member);
    TBVXConfigObject* Object = nullptr;
    std::string OldName;
    try {
        Object = List.FindByName(Name, true);
        OldName = Object->Name;
        Session.ReportRenameStatus(BVX_STATUS_STARTED, *Object);
        CheckSystemObject(Session, *Object, Check);
        List.CheckRename(*Object, NewName);
        {
            std::unique_ptr<TExclusiveLock> Held;
            if (Lock)
                Held = std::make_unique<TExclusiveLock>(
                    Session, static_cast<TBVXLockableConfigObject&>(*Object));
            Work(*Object);
            // A name the configuration could not read back is never written.
            Object->Validate();
        }
        Session.ConfigManager->EndUpdate();
        Session.ReportRenameStatus(BVX_STATUS_DONE, *Object);
    } catch (...) {
        if (Object) {
            // The failure names the object as it was; reading the file back
            // restores the rest.
            Object->Name = OldName;
            Quietly([&] { Session.ReportRenameStatus(BVX_STATUS_INCOMPLETE, *Object); });
        }
        CancelConfigUpdate(Session);
        throw;
    }
}

// The rename of an object that others name: they follow, then the object.
void RenameWithReferences(TBVXConfigObject& Object, const std::string& NewName) {
    Object.RenameReferences(NewName);
    Object.SetName(NewName);
}

std::string Text(const char* Pattern, const std::string& Name) {
    return FormatText(Pattern, {Name});
}

std::string Text(const char* Pattern, const std::string& Name, const std::string& NewName) {
    return FormatText(Pattern, {Name, NewName});
}

}  // namespace

// ---- users ----

TBVXUser* TBVXLocalSessionManager::BeginCreateUser(const std::string& Name) {
    return BeginCreate<TBVXUser>(
        *this, &TBVXConfig::Users, Text("CREATE USER %s", Name), Name,
        [this](TBVXUser& User) { User.SetLockIndex(Config->NextUserLockIndex()); });
}

void TBVXLocalSessionManager::EndCreateUser(TBVXUser* User) {
    EndCreate(*this, User, *Config->Users, [this, User] {
        if (Config->PublicRole) User->GrantRole(CurrentUser, *Config->PublicRole);
    });
}

void TBVXLocalSessionManager::CancelCreateUser(TBVXUser* User) {
    CancelCreate(*this, User, *Config->Users);
}

TBVXUser* TBVXLocalSessionManager::BeginAlterUser(const std::string& Name) {
    const std::string Statement = Text("ALTER USER %s", Name);
    CheckConfigured(*this, Statement);
    CheckLoggedIn(Statement);
    // Every user may alter itself, its password above all.
    const bool Self = platform::SameText(Name, CurrentUser->Name);
    if (!Self) CheckAdministrator(Statement);
    CheckConfigWritable(Statement);
    ConfigManager->BeginUpdate();
    // Nobody alters the System user; another user is locked out of the
    // configuration's users while it is changed.
    return FindForAlter<TBVXUser>(*this, *Config->Users, Name, SystemCheck::Always, !Self);
}

void TBVXLocalSessionManager::EndAlterUser(TBVXUser* User) {
    EndAlter(*this, User);
}

void TBVXLocalSessionManager::CancelAlterUser(TBVXUser* User) {
    CancelAlter(*this, User);
}

void TBVXLocalSessionManager::DropUser(const std::string& Name) {
    // The lock fails while any session is logged in as the user, this one
    // included.
    Drop(*this, &TBVXConfig::Users, Text("DROP USER %s", Name), Name, SystemCheck::ExemptSystem,
         true, [](TBVXConfigObject& User) {
             User.DropReferences();
             User.CheckNotReferenced("dropped");
         });
}

void TBVXLocalSessionManager::RenameUser(const std::string& Name, const std::string& NewName) {
    // The stored name stays: the user's grants name it by ID and name.
    Rename(*this, &TBVXConfig::Users, Text("RENAME USER %s TO %s", Name, NewName), Name, NewName,
           SystemCheck::ExemptSystem, true,
           [&NewName](TBVXConfigObject& User) { RenameWithReferences(User, NewName); });
}

// ---- roles ----

TBVXRole* TBVXLocalSessionManager::BeginCreateRole(const std::string& Name) {
    return BeginCreate<TBVXRole>(*this, &TBVXConfig::Roles, Text("CREATE ROLE %s", Name), Name,
                                 [](TBVXRole&) {});
}

void TBVXLocalSessionManager::EndCreateRole(TBVXRole* Role) {
    EndCreate(*this, Role, *Config->Roles);
}

void TBVXLocalSessionManager::CancelCreateRole(TBVXRole* Role) {
    CancelCreate(*this, Role, *Config->Roles);
}

TBVXRole* TBVXLocalSessionManager::BeginAlterRole(const std::string& Name) {
    return BeginAlter<TBVXRole>(*this, &TBVXConfig::Roles, Text("ALTER ROLE %s", Name), Name,
                                SystemCheck::Always, false);
}

void TBVXLocalSessionManager::EndAlterRole(TBVXRole* Role) {
    EndAlter(*this, Role);
}

void TBVXLocalSessionManager::CancelAlterRole(TBVXRole* Role) {
    CancelAlter(*this, Role);
}

void TBVXLocalSessionManager::DropRole(const std::string& Name) {
    Drop(*this, &TBVXConfig::Roles, Text("DROP ROLE %s", Name), Name, SystemCheck::ExemptSystem,
         false, [](TBVXConfigObject& Role) {
             Role.DropReferences();
             Role.CheckNotReferenced("dropped");
         });
}

void TBVXLocalSessionManager::RenameRole(const std::string& Name, const std::string& NewName) {
    Rename(*this, &TBVXConfig::Roles, Text("RENAME ROLE %s TO %s", Name, NewName), Name, NewName,
           SystemCheck::ExemptSystem, false,
           [&NewName](TBVXConfigObject& Role) { RenameWithReferences(Role, NewName); });
}

// ---- jobs ----

TBVXJob* TBVXLocalSessionManager::BeginCreateJob(const std::string& Name) {
    return BeginCreate<TBVXJob>(
        *this, &TBVXConfig::Jobs, Text("CREATE JOB %s", Name), Name,
        [this](TBVXJob& Job) { Job.SetLockIndex(Config->NextJobLockIndex()); });
}

void TBVXLocalSessionManager::EndCreateJob(TBVXJob* Job) {
    EndCreate(*this, Job, *Config->Jobs);
}

void TBVXLocalSessionManager::CancelCreateJob(TBVXJob* Job) {
    CancelCreate(*this, Job, *Config->Jobs);
}

TBVXJob* TBVXLocalSessionManager::BeginAlterJob(const std::string& Name) {
    // A running job holds its exclusive lock: it is not changed under it.
    return BeginAlter<TBVXJob>(*this, &TBVXConfig::Jobs, Text("ALTER JOB %s", Name), Name,
                               SystemCheck::None, true);
}

void TBVXLocalSessionManager::EndAlterJob(TBVXJob* Job) {
    EndAlter(*this, Job);
}

void TBVXLocalSessionManager::CancelAlterJob(TBVXJob* Job) {
    CancelAlter(*this, Job);
}

void TBVXLocalSessionManager::DropJob(const std::string& Name) {
    // The lock fails while the job runs.
    Drop(*this, &TBVXConfig::Jobs, Text("DROP JOB %s", Name), Name, SystemCheck::ExemptSystem, true,
         [](TBVXConfigObject& Job) { Job.CheckNotReferenced("dropped"); });
}

void TBVXLocalSessionManager::RenameJob(const std::string& Name, const std::string& NewName) {
    Rename(*this, &TBVXConfig::Jobs, Text("RENAME JOB %s TO %s", Name, NewName), Name, NewName,
           SystemCheck::ExemptSystem, true, [&NewName](TBVXConfigObject& Object) {
               auto& Job = static_cast<TBVXJob&>(Object);
               Job.SetName(NewName);
               // The body's text starts with the job's name.
               if (Job.Definition && !Job.Definition->Text.empty()) Job.Definition->Rename(NewName);
           });
}

// ---- stores ----

TBVXStore* TBVXLocalSessionManager::BeginCreateStore(const std::string& Name) {
    const std::string Statement = Text("CREATE STORE %s", Name);
    BeginConfigUpdate(*this, Statement);
    try {
        // A store belongs to the System user, whoever creates it.
        std::unique_ptr<TBVXPrivilegedConfigObject> Made =
            Config->Stores->NewItemFor(Config->SystemUser);
        auto* Store = static_cast<TBVXStore*>(Made.get());
        Store->SetName(Name);
        Store->SetLockIndex(Config->NextStoreLockIndex());
        Store->GrantDefaultPrivileges();
        ReportCreateStatus(BVX_STATUS_STARTED, *Store);
        PendingObject = std::move(Made);
        return Store;
    } catch (...) {
        CancelConfigUpdate(*this);
        throw;
    }
}

void TBVXLocalSessionManager::EndCreateStore(TBVXStore* Store) {
    EndCreate(*this, Store, *Config->Stores);
}

void TBVXLocalSessionManager::CancelCreateStore(TBVXStore* Store) {
    CancelCreate(*this, Store, *Config->Stores);
}

TBVXStore* TBVXLocalSessionManager::BeginAlterStore(const std::string& Name) {
    return BeginAlter<TBVXStore>(*this, &TBVXConfig::Stores, Text("ALTER STORE %s", Name), Name,
                                 SystemCheck::None, true);
}

void TBVXLocalSessionManager::EndAlterStore(TBVXStore* Store) {
    EndAlter(*this, Store);
}

void TBVXLocalSessionManager::CancelAlterStore(TBVXStore* Store) {
    CancelAlter(*this, Store);
}

void TBVXLocalSessionManager::DropStore(const std::string& Name, bool KeepContents) {
    Drop(*this, &TBVXConfig::Stores, Text("DROP STORE %s", Name), Name, SystemCheck::ExemptSystem,
         false, [this, KeepContents](TBVXConfigObject& Object) {
             auto& Store = static_cast<TBVXStore&>(Object);
             // Under the store's exclusive lock; its files and folder go
             // unless KeepContents.
             GetStoreManager(Store)->DropStore(KeepContents);
             ReleaseStoreManager(Store);
         });
}

void TBVXLocalSessionManager::RenameStore(const std::string& Name, const std::string& NewName) {
    Rename(*this, &TBVXConfig::Stores, Text("RENAME STORE %s TO %s", Name, NewName), Name, NewName,
           SystemCheck::ExemptSystem, false, [&NewName](TBVXConfigObject& Store) {
               Store.SetName(NewName);
               Store.StoredName = NewName;
           });
}

// ---- modules ----

TBVXModule* TBVXLocalSessionManager::BeginCreateModule(const std::string& Name) {
    return BeginCreate<TBVXModule>(
        *this, &TBVXConfig::Modules, Text("CREATE MODULE %s", Name), Name,
        [this](TBVXModule& Module) { Module.LockIndex = Config->NextModuleLockIndex(); });
}

void TBVXLocalSessionManager::EndCreateModule(TBVXModule* Module) {
    EndCreate(*this, Module, *Config->Modules);
}

void TBVXLocalSessionManager::CancelCreateModule(TBVXModule* Module) {
    CancelCreate(*this, Module, *Config->Modules);
}

TBVXModule* TBVXLocalSessionManager::BeginAlterModule(const std::string& Name) {
    // Every session using the library holds the module's shared lock.
    return BeginAlter<TBVXModule>(*this, &TBVXConfig::Modules, Text("ALTER MODULE %s", Name), Name,
                                  SystemCheck::None, true);
}

void TBVXLocalSessionManager::EndAlterModule(TBVXModule* Module) {
    EndAlter(*this, Module);
}

void TBVXLocalSessionManager::CancelAlterModule(TBVXModule* Module) {
    CancelAlter(*this, Module);
}

void TBVXLocalSessionManager::DropModule(const std::string& Name) {
    Drop(*this, &TBVXConfig::Modules, Text("DROP MODULE %s", Name), Name, SystemCheck::Always, true,
         [](TBVXConfigObject& Module) {
             Module.DropReferences();
             Module.CheckNotReferenced("dropped");
         });
}

void TBVXLocalSessionManager::RenameModule(const std::string& Name, const std::string& NewName) {
    Rename(*this, &TBVXConfig::Modules, Text("RENAME MODULE %s TO %s", Name, NewName), Name,
           NewName, SystemCheck::Always, true,
           [&NewName](TBVXConfigObject& Module) { RenameWithReferences(Module, NewName); });
}

// ---- migrators ----

TBVXMigrator* TBVXLocalSessionManager::BeginCreateMigrator(const std::string& Name) {
    return BeginCreate<TBVXMigrator>(*this, &TBVXConfig::Migrators,
                                     Text("CREATE MIGRATOR %s", Name), Name, [](TBVXMigrator&) {});
}

void TBVXLocalSessionManager::EndCreateMigrator(TBVXMigrator* Migrator) {
    EndCreate(*this, Migrator, *Config->Migrators);
}

void TBVXLocalSessionManager::CancelCreateMigrator(TBVXMigrator* Migrator) {
    CancelCreate(*this, Migrator, *Config->Migrators);
}

TBVXMigrator* TBVXLocalSessionManager::BeginAlterMigrator(const std::string& Name) {
    return BeginAlter<TBVXMigrator>(*this, &TBVXConfig::Migrators, Text("ALTER MIGRATOR %s", Name),
                                    Name, SystemCheck::None, false);
}

void TBVXLocalSessionManager::EndAlterMigrator(TBVXMigrator* Migrator) {
    EndAlter(*this, Migrator);
}

void TBVXLocalSessionManager::CancelAlterMigrator(TBVXMigrator* Migrator) {
    CancelAlter(*this, Migrator);
}

void TBVXLocalSessionManager::DropMigrator(const std::string& Name) {
    Drop(*this, &TBVXConfig::Migrators, Text("DROP MIGRATOR %s", Name), Name, SystemCheck::Always,
         false, [](TBVXConfigObject& Migrator) { Migrator.CheckNotReferenced("dropped"); });
}

void TBVXLocalSessionManager::RenameMigrator(const std::string& Name, const std::string& NewName) {
    Rename(*this, &TBVXConfig::Migrators, Text("RENAME MIGRATOR %s TO %s", Name, NewName), Name,
           NewName, SystemCheck::Always, false,
           [&NewName](TBVXConfigObject& Migrator) { Migrator.SetName(NewName); });
}

// ---- text filters ----

TBVXTextFilter* TBVXLocalSessionManager::BeginCreateTextFilter(const std::string& Name) {
    return BeginCreate<TBVXTextFilter>(*this, &TBVXConfig::TextFilters,
                                       Text("CREATE TEXT FILTER %s", Name), Name,
                                       [](TBVXTextFilter&) {});
}

void TBVXLocalSessionManager::EndCreateTextFilter(TBVXTextFilter* TextFilter) {
    EndCreate(*this, TextFilter, *Config->TextFilters);
}

void TBVXLocalSessionManager::CancelCreateTextFilter(TBVXTextFilter* TextFilter) {
    CancelCreate(*this, TextFilter, *Config->TextFilters);
}

TBVXTextFilter* TBVXLocalSessionManager::BeginAlterTextFilter(const std::string& Name) {
    return BeginAlter<TBVXTextFilter>(*this, &TBVXConfig::TextFilters,
                                      Text("ALTER TEXT FILTER %s", Name), Name, SystemCheck::None,
                                      false);
}

void TBVXLocalSessionManager::EndAlterTextFilter(TBVXTextFilter* TextFilter) {
    EndAlter(*this, TextFilter);
}

void TBVXLocalSessionManager::CancelAlterTextFilter(TBVXTextFilter* TextFilter) {
    CancelAlter(*this, TextFilter);
}

void TBVXLocalSessionManager::DropTextFilter(const std::string& Name) {
    Drop(*this, &TBVXConfig::TextFilters, Text("DROP TEXT FILTER %s", Name), Name,
         SystemCheck::Always, false,
         [](TBVXConfigObject& TextFilter) { TextFilter.CheckNotReferenced("dropped"); });
}

void TBVXLocalSessionManager::RenameTextFilter(const std::string& Name,
                                               const std::string& NewName) {
    Rename(*this, &TBVXConfig::TextFilters, Text("RENAME TEXT FILTER %s TO %s", Name, NewName),
           Name, NewName, SystemCheck::Always, false,
           [&NewName](TBVXConfigObject& TextFilter) { TextFilter.SetName(NewName); });
}

// ---- word generators ----

TBVXWordGenerator* TBVXLocalSessionManager::BeginCreateWordGenerator(const std::string& Name) {
    return BeginCreate<TBVXWordGenerator>(*this, &TBVXConfig::WordGenerators,
                                          Text("CREATE WORD GENERATOR %s", Name), Name,
                                          [](TBVXWordGenerator&) {});
}

void TBVXLocalSessionManager::EndCreateWordGenerator(TBVXWordGenerator* WordGenerator) {
    EndCreate(*this, WordGenerator, *Config->WordGenerators);
}

void TBVXLocalSessionManager::CancelCreateWordGenerator(TBVXWordGenerator* WordGenerator) {
    CancelCreate(*this, WordGenerator, *Config->WordGenerators);
}

TBVXWordGenerator* TBVXLocalSessionManager::BeginAlterWordGenerator(const std::string& Name) {
    return BeginAlter<TBVXWordGenerator>(*this, &TBVXConfig::WordGenerators,
                                         Text("ALTER WORD GENERATOR %s", Name), Name,
                                         SystemCheck::None, false);
}

void TBVXLocalSessionManager::EndAlterWordGenerator(TBVXWordGenerator* WordGenerator) {
    EndAlter(*this, WordGenerator);
}

void TBVXLocalSessionManager::CancelAlterWordGenerator(TBVXWordGenerator* WordGenerator) {
    CancelAlter(*this, WordGenerator);
}

void TBVXLocalSessionManager::DropWordGenerator(const std::string& Name) {
    // The text indexes naming it let go of it instead of refusing the drop.
    Drop(*this, &TBVXConfig::WordGenerators, Text("DROP WORD GENERATOR %s", Name), Name,
         SystemCheck::Always, false,
         [](TBVXConfigObject& WordGenerator) { WordGenerator.DropReferences(); });
}

void TBVXLocalSessionManager::RenameWordGenerator(const std::string& Name,
                                                  const std::string& NewName) {
    Rename(*this, &TBVXConfig::WordGenerators,
           Text("RENAME WORD GENERATOR %s TO %s", Name, NewName), Name, NewName,
           SystemCheck::Always, false, [&NewName](TBVXConfigObject& WordGenerator) {
               RenameWithReferences(WordGenerator, NewName);
           });
}

}  // namespace dbengine
