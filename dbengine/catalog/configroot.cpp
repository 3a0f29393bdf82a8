// The configuration root's contents: its lists, the built-in objects, lock
// slots, administrators, the authorizations list and the configuration image.
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// The smallest index from 1 up that no item of List holds, by LockOf. One
// pass marks the indexes in use (only 1..Count+1 can be the answer), which
// answers what restarting the scan after every taken index answers.
template <class List, class LockOf>
int32_t SmallestFreeLockIndex(const List* L, LockOf&& Of) {
    // A list that has not been made yet, or is already gone, holds no index, so the first one is
    // free.
    if (!L) return 1;
    // Slot 0 stays unused and slots 1 to Count+1 are the candidates. Count items can mark at most
    // Count of them, so one stays false and the search below ends inside the vector. Three items
    // holding 1, 2 and 4 mark three of the slots 1 to 4 and give 3; items holding 1, 2 and 3 give
    // 4.
    std::vector<bool> taken(static_cast<size_t>(L->Count) + 2, false);
    for (int32_t i = 0; i < L->Count; ++i) {
        const int32_t j = Of(*L->Item(i));
        // An index outside 1..Count+1 cannot be the answer and would fall outside the vector, so
        // it is skipped; a repeated index only marks its slot again.
        if (j >= 1 && j <= L->Count + 1) taken[static_cast<size_t>(j)] = true;
    }
    int32_t j = 1;
    while (taken[static_cast<size_t>(j)]) ++j;
    return j;
}

// T must be the class that List.NewItem makes, because the cast is unchecked. The result is
// borrowed: List owns the item from Add on.
template <class T>
T* AddBuiltIn(TBVXConfigObjects& List, const std::string& Name, const std::string& Description,
              bool AsSystem) {
    std::unique_ptr<TBVXConfigObject> made = List.NewItem();
    auto* item = static_cast<T*>(made.get());
    // Add checks the name, so it has to be set first.
    item->Name = Name;
    item->Description = Description;
    // An owning list leaves System items out of its image, so such an object exists in a loaded
    // configuration only because the constructor made it.
    if (AsSystem) item->SetSystem(true);
    List.Add(item);
    // Add takes ownership only on success. Releasing after it lets the smart pointer free the item
    // when Add raises and prevents a double free when it does not.
    made.release();
    return item;
}

// Differs from AddBuiltIn in that the owner goes in at creation through NewItemFor, so the owning
// user must exist before the call.
TBVXDatabaseContainer* AddBuiltInDatabase(TBVXDatabaseContainers& List, TBVXUser* Owner,
                                          const std::string& Name, const std::string& Description) {
    std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(Owner);
    auto* database = static_cast<TBVXDatabaseContainer*>(made.get());
    database->Name = Name;
    database->Description = Description;
    database->SetSystem(true);
    database->SessionPrivate = true;
    List.Add(database);
    made.release();
    return database;
}

}  // namespace

// The configuration is itself the root, so it hands its base no root. Without one AssignID does
// nothing, which is why the ID is set by hand.
TBVXConfig::TBVXConfig() : TBVXLockableConfigObject(nullptr) {
    ID = 1;
    Users = std::make_unique<TBVXUsers>(this);
    Roles = std::make_unique<TBVXRoles>(this);
    DataTypes = std::make_unique<TBVXDataTypes>(this);
    Collations = std::make_unique<TBVXCollations>(this);
    Modules = std::make_unique<TBVXModules>(this);
    TextFilters = std::make_unique<TBVXTextFilters>(this);
    WordGenerators = std::make_unique<TBVXWordGenerators>(this);
    Migrators = std::make_unique<TBVXMigrators>(this);
    Databases = std::make_unique<TBVXDatabaseContainers>(this);
    Jobs = std::make_unique<TBVXJobs>(this);
    Stores = std::make_unique<TBVXStores>(this);
    Authorizations = std::make_unique<TBVXAuthorizations>(this);
    TBVXConfigObjects* lists[] = {Users.get(),          Roles.get(),     DataTypes.get(),
                                  Collations.get(),     Modules.get(),   TextFilters.get(),
                                  WordGenerators.get(), Migrators.get(), Databases.get(),
                                  Jobs.get(),           Stores.get(),    Authorizations.get()};
    // An item or list passes a change to the root only when it has both a root and a parent;
    // without this link, changes to the lists themselves would go unreported.
    for (TBVXConfigObjects* list : lists) list->Parent = this;

    DefaultWordGenerator =
        AddBuiltIn<TBVXWordGenerator>(*WordGenerators, "Default", "Default Word Generator", true);
    // SystemUser comes before the databases and the grants below, which name it as owner and
    // grantor.
    SystemUser = AddBuiltIn<TBVXUser>(*Users, "System", "System User", true);
    SystemUser->LockIndex = 1;
    AdministratorsRole =
        AddBuiltIn<TBVXRole>(*Roles, "Administrators", "Administrators Role", true);
    PublicRole = AddBuiltIn<TBVXRole>(*Roles, "Public", "Public Role", true);
    {
        // Administrator is not a System object, so unlike the System user it is written to the
        // image along with the other users.
        std::unique_ptr<TBVXConfigObject> made = Users->NewItem();
        auto* administrator = static_cast<TBVXUser*>(made.get());
        administrator->Name = "Administrator";
        administrator->Description = "Administrator User";
        administrator->Password = BVX_ADMINISTRATOR_PASSWORD;
        administrator->LockIndex = 2;
        Users->Add(administrator);
        made.release();
        AdministratorUser = administrator;
        // IsAdministrator recognises this user only through the role granted here; SystemUser
        // alone passes without it.
        administrator->GrantRole(SystemUser, *AdministratorsRole);
    }
    ConfigurationDatabase =
        AddBuiltInDatabase(*Databases, SystemUser, "Configuration", "Configuration Database");
    ConfigurationDatabase->SetReadOnly(true);
    ConfigurationDatabase->GrantDefaultPrivileges();
    // Public may only select here, while in the cursor cache database below it gets all
    // privileges.
    ConfigurationDatabase->Grant(SystemUser, *PublicRole, piSelect);
    CursorCacheDatabase =
        AddBuiltInDatabase(*Databases, SystemUser, "__Cursor__Cache", "Cached Cursors Database");
    CursorCacheDatabase->GrantDefaultPrivileges();
    CursorCacheDatabase->GrantAllPrivileges(SystemUser, *PublicRole);
    // Adding the built-in objects reports changes to the root, so the flag is cleared last to let
    // a new configuration start unmodified.
    Modified = false;
}

TBVXConfig::~TBVXConfig() {
    // The lists go in the reverse order of their creation, while the root
    // they report to is still whole.
    Authorizations.reset();
    Stores.reset();
    Jobs.reset();
    Databases.reset();
    Migrators.reset();
    WordGenerators.reset();
    TextFilters.reset();
    Modules.reset();
    Collations.reset();
    DataTypes.reset();
    Roles.reset();
    // Users goes after Authorizations, which lists its items, and after Databases, whose built-in
    // entries have SystemUser as owner.
    Users.reset();
}

// Clears the root's shortcut to an object that is going away, so that no dangling pointer remains.
// The match is by address; other objects change nothing.
void TBVXConfig::ForgetBuiltIn(const TBVXConfigObject* Object) {
    if (Object == AdministratorUser) AdministratorUser = nullptr;
    if (Object == SystemUser) SystemUser = nullptr;
    if (Object == DefaultWordGenerator) DefaultWordGenerator = nullptr;
}

// The first failure raises, so the lists after it stay unchecked.
void TBVXConfig::Validate() {
    TBVXLockableConfigObject::Validate();
    TBVXConfigObjects* lists[] = {Users.get(), Roles.get(),  Databases.get(),
                                  Jobs.get(),  Stores.get(), Modules.get()};
    for (TBVXConfigObjects* list : lists) list->Validate();
}

void TBVXConfig::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    Stream.WriteCurrency(Version);
    Stream.WriteInteger(LastID);
    // The order must match the reads in LoadFromStream, since nothing in the sequence names the
    // lists. DataTypes, Collations and Authorizations are not part of the image.
    TBVXConfigObjects* lists[] = {TextFilters.get(), WordGenerators.get(), Migrators.get(),
                                  Users.get(),       Roles.get(),          Databases.get(),
                                  Jobs.get(),        Stores.get(),         Modules.get()};
    for (TBVXConfigObjects* list : lists) list->SaveToStream(Stream, StructureOnly);
    Modified = false;
}

void TBVXConfig::LoadFromStream(TBVXMemoryStream& Stream) {
    const int64_t version = Stream.ReadCurrency();
    CheckVersion(version);
    // Set before the lists are read, because lockable items ask the root's version whether their
    // Attributes are in the image. A version that is too new has already raised, leaving the old
    // contents in place.
    Version = version;
    LastID = Stream.ReadInteger();
    TextFilters->LoadFromStream(Stream);
    WordGenerators->LoadFromStream(Stream);
    // An image from before a list was introduced has no bytes for it, and reading it anyway would
    // consume those of the next list. This test is strict: an image of exactly this version has no
    // migrators, while the two tests below include their version.
    if (Version > BVX_CONFIG_MIGRATORS_AFTER) Migrators->LoadFromStream(Stream);
    Users->LoadFromStream(Stream);
    Roles->LoadFromStream(Stream);
    Databases->LoadFromStream(Stream);
    Jobs->LoadFromStream(Stream);
    if (Version >= BVX_CONFIG_STORES_VERSION) Stores->LoadFromStream(Stream);
    if (Version >= BVX_CONFIG_MODULES_VERSION) Modules->LoadFromStream(Stream);
    Modified = false;
}

void TBVXConfig::SetVersion(int64_t AVersion) {
    if (Version == AVersion) return;
    Version = AVersion;
    Modified = true;
}

int32_t TBVXConfig::NextUserLockIndex() const {
    // Freed indexes are handed out again. With only System (1) and Administrator (2) listed the
    // answer is 3.
    return SmallestFreeLockIndex(Users.get(), [](const TBVXUser& U) { return U.LockIndex; });
}

int32_t TBVXConfig::NextJobLockIndex() const {
    // Users, jobs, stores and modules are numbered separately, so a job and a store may hold the
    // same index.
    return SmallestFreeLockIndex(Jobs.get(), [](const TBVXJob& J) { return J.LockIndex; });
}

int32_t TBVXConfig::NextStoreLockIndex() const {
    return SmallestFreeLockIndex(Stores.get(), [](const TBVXStore& S) { return S.LockIndex; });
}

int32_t TBVXConfig::NextModuleLockIndex() const {
    return SmallestFreeLockIndex(Modules.get(), [](const TBVXModule& M) { return M.LockIndex; });
}

bool TBVXConfig::IsAdministrator(const TBVXUser* User) const {
    if (!User) return false;
    // Identity is enough for the System user, which needs no role.
    if (User == SystemUser) return true;
    return AdministratorsRole && User->HasRole(*AdministratorsRole);
}

void TBVXConfig::RebuildAuthorizations() {
    // The destructor resets this list first, so a call arriving while the other lists are being
    // freed ends here.
    if (!Authorizations) return;
    // Starting from empty drops users and roles that no longer exist and keeps the others from
    // being listed twice.
    Authorizations->Clear();
    if (Users)
        for (TBVXConfigObject* user : Users->Items) Authorizations->Add(user);
    if (Roles)
        for (TBVXConfigObject* role : Roles->Items) Authorizations->Add(role);
}

// An empty or unknown name gives SystemUser rather than an error, so a caller cannot tell from the
// result that the name was missing.
TBVXUser* TBVXConfig::FindUserOrSystem(const std::string& AName) const {
    if (Users && !AName.empty())
        if (TBVXUser* user = Users->FindUser(AName, false)) return user;
    return SystemUser;
}

std::string TBVXConfig::SystemUserName() const {
    // The literal equals the name the constructor gives, so the answer holds after ForgetBuiltIn
    // has cleared the pointer.
    return SystemUser ? SystemUser->GetName() : std::string("System");
}

}  // namespace dbengine
