// Users, roles and privileges: built-in authorizations, default grants,
// effective privileges through roles, visibility, the shared namespace, and
// renames and drops carried through owners, grantees, grantors and granted
// roles.
#include "dbengine/catalog/users.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace users_test {
namespace {

using testing::CatchEngineError;
using testing::CreateDatabase;
using testing::CreateRole;
using testing::CreateUser;
using testing::DropObject;
using testing::RenameObject;

// "Privilege grantee<-grantor" for every grant of an object, in list order.
std::vector<std::string> Grants(const TBVXPrivilegedConfigObject& O) {
    // The text is built from stored names, so a grant of Select to Bob made by System reads
    // "Select Bob<-System". The tests below use front() and back() on the result, which makes the
    // order of the grants part of what they check.
    std::vector<std::string> out;
    for (int32_t i = 0; i < O.Privileges->Count; ++i) {
        const TBVXPrivilege* p = O.Privileges->Item(i);
        out.push_back(p->GetName() + " " + p->GranteeName + "<-" + p->GrantorName);
    }
    return out;
}

using testing::Names;

// Names and indexes map both ways over 0 to 11. An index on either side of that range gives an
// empty name, and an unknown or empty name gives -1. Lookup by name ignores case, so "mAiNtAiN"
// finds 7.
TEST(PrivilegeNames, ByIndexAndByName) {
    const char* const kNames[] = {"Select", "Insert",   "Update", "Delete",  "Create",  "Alter",
                                  "Drop",   "Maintain", "Backup", "Restore", "Execute", "All"};
    for (int32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetPrivilegeName(i), kNames[i]);
        EXPECT_EQ(GetPrivilegeIndex(kNames[i]), i);
    }
    EXPECT_EQ(GetPrivilegeName(-1), "");
    EXPECT_EQ(GetPrivilegeName(12), "");
    EXPECT_EQ(GetPrivilegeIndex("mAiNtAiN"), 7);
    EXPECT_EQ(GetPrivilegeIndex("Usage"), -1);
    EXPECT_EQ(GetPrivilegeIndex(""), -1);
}

TEST(Authorizations, BuiltInsAndTheAuthorizationsList) {
    TBVXConfig config;
    EXPECT_EQ(Names(*config.Users), (std::vector<std::string>{"System", "Administrator"}));
    EXPECT_EQ(Names(*config.Roles), (std::vector<std::string>{"Administrators", "Public"}));
    // The combined list puts users before roles, each group in the order of its own list.
    EXPECT_EQ(Names(*config.Authorizations),
              (std::vector<std::string>{"System", "Administrator", "Administrators", "Public"}));
    EXPECT_TRUE(config.SystemUser->System);
    EXPECT_FALSE(config.AdministratorUser->System);
    // Lock indexes are handed out in order of creation: System has 1, Administrator 2, and Bob,
    // made further down, gets 3.
    EXPECT_EQ(config.SystemUser->LockIndex, 1);
    EXPECT_EQ(config.AdministratorUser->LockIndex, 2);
    EXPECT_TRUE(config.AdministratorUser->HasRole(*config.AdministratorsRole));
    EXPECT_EQ(config.AdministratorUser->Roles->Item(0)->GrantedBy, "System");
    EXPECT_TRUE(config.AdministratorUser->CheckPassword("Kwplantern"));
    // An empty text does not match here either, so System cannot be entered with a blank password.
    EXPECT_FALSE(config.SystemUser->CheckPassword(""));
    EXPECT_TRUE(config.IsAdministrator(config.SystemUser));
    EXPECT_TRUE(config.IsAdministrator(config.AdministratorUser));

    TBVXUser* bob = CreateUser(config, "Bob", "Tr0ub4dor");
    EXPECT_FALSE(config.IsAdministrator(bob));
    EXPECT_TRUE(bob->HasRole(*config.PublicRole));
    // The first granted role of a new user is Public. The test names no creator for Bob, and the
    // grant is recorded as made by Administrator.
    EXPECT_EQ(bob->Roles->Item(0)->GrantedBy, "Administrator");
    EXPECT_EQ(bob->LockIndex, 3);
    // Bob lands behind the users and ahead of the roles, not at the end: a new user shifts the
    // position of every role in this list.
    EXPECT_EQ(
        Names(*config.Authorizations),
        (std::vector<std::string>{"System", "Administrator", "Bob", "Administrators", "Public"}));
    // Administrator rights follow from holding the role, so the same user passes IsAdministrator
    // as soon as the role is granted.
    bob->GrantRole(config.SystemUser, *config.AdministratorsRole);
    EXPECT_TRUE(config.IsAdministrator(bob));
}

TEST(Authorizations, PasswordsAreCaseSensitiveAndNeverBlank) {
    TBVXConfig config;
    TBVXUser* bob = CreateUser(config, "Bob", "Tr0ub4dor");
    EXPECT_NE(bob->PasswordLastChanged, 0);
    struct Case {
        const char* text;
        bool accepted;
    };
    // A change of case is refused, while a trailing space still matches the stored password.
    const Case kCases[] = {
        {"Tr0ub4dor", true}, {"tr0ub4dor", false}, {"Tr0ub4dor ", true}, {"", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bob->CheckPassword(c.text), c.accepted);
    }
    // Disabling refuses even the right password. The flag is taken back at once because the check
    // after the failed SetPassword expects that password to work again.
    bob->Disabled = true;
    EXPECT_FALSE(bob->CheckPassword("Tr0ub4dor"));
    bob->Disabled = false;

    // The refusal must come before anything is stored: the old password is still accepted
    // afterwards.
    const EBVXException e = CatchEngineError([&] { bob->SetPassword(""); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the user Bob (The user password cannot be "
              "blank)");
    EXPECT_TRUE(bob->CheckPassword("Tr0ub4dor"));

    // Modified and the time stamp get known values first, so that a write by SetPassword would
    // show. Setting the same password leaves false and 5 in place; a different one sets Modified
    // and moves the stamp above 5.
    config.Modified = false;
    bob->PasswordLastChanged = 5;
    bob->SetPassword("Tr0ub4dor");
    EXPECT_FALSE(config.Modified) << "an unchanged password changes nothing";
    EXPECT_EQ(bob->PasswordLastChanged, 5);
    bob->SetPassword("n3w");
    EXPECT_TRUE(config.Modified);
    EXPECT_GT(bob->PasswordLastChanged, 5);
}

TEST(Authorizations, UsersAndRolesShareOneNamespace) {
    TBVXConfig config;
    CreateUser(config, "Bob");
    TBVXRole* editors = CreateRole(config, "Editors");
    struct Case {
        const char* step;
        std::function<void()> run;
        const char* message;
    };
    // Each message names the kind and the stored spelling of the object that is in the way, not
    // the name asked for: creating the user "PUBLIC" reports the role Public. Renames go through
    // the same check as creation, in both directions.
    const Case kCases[] = {
        {"user named like a role", [&] { CreateUser(config, "PUBLIC"); },
         "The role Public already exists"},
        {"role named like a user", [&] { CreateRole(config, "bob"); },
         "The user Bob already exists"},
        {"user named like a user", [&] { CreateUser(config, "Bob"); },
         "The user Bob already exists"},
        {"user renamed to a role",
         [&] { RenameObject(*config.Users, config.Users->FindUser("Bob", true), "editors"); },
         "The role Editors already exists"},
        {"role renamed to a user", [&] { RenameObject(*config.Roles, editors, "ADMINISTRATOR"); },
         "The user Administrator already exists"},
    };
    // The steps run against one configuration, so a step that left something behind would disturb
    // the later ones and the two lists compared at the end.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        const EBVXException e = CatchEngineError(c.run);
        EXPECT_EQ(e.ErrorCode, 400);
        EXPECT_EQ(e.ErrorMsg, c.message);
    }
    // A refused creation adds nothing and a refused rename keeps the old name: Bob and Editors are
    // still there as they were made.
    EXPECT_EQ(Names(*config.Users), (std::vector<std::string>{"System", "Administrator", "Bob"}));
    EXPECT_EQ(Names(*config.Roles),
              (std::vector<std::string>{"Administrators", "Public", "Editors"}));
}

TEST(Authorizations, TheUsersListHoldsAtMost4096Users) {
    TBVXConfig config;
    // The built-in users count towards the limit. The loop starts at the present count of 2 and
    // makes U2 to U4095, 4094 users, which fills the list to exactly 4096.
    for (int32_t i = config.Users->Count; i < 4096; ++i)
        CreateUser(config, "U" + std::to_string(i));
    const EBVXException e = CatchEngineError([&] { CreateUser(config, "OneTooMany"); });
    EXPECT_EQ(e.ErrorCode, 405);
    EXPECT_EQ(e.ErrorMsg, "The maximum number of users has been reached (4096)");
}

TEST(Privileges, DefaultGrantsOfANewDatabase) {
    TBVXConfig config;
    TBVXUser* bob = CreateUser(config, "Bob");
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", bob);
    const std::vector<std::string> all = {"Select",   "Create", "Alter",  "Drop",
                                          "Maintain", "Backup", "Restore"};
    // The expected order is System, Administrators, the owner, then Public. Three grantees with
    // seven privileges each and the single Select for Public make 22 grants, all with System as
    // grantor, although Bob owns the database.
    std::vector<std::string> want;
    for (const char* grantee : {"System", "Administrators", "Bob"})
        for (const std::string& p : all) want.push_back(p + " " + grantee + "<-System");
    want.push_back("Select Public<-System");
    EXPECT_EQ(Grants(*sales), want);
    EXPECT_EQ(sales->OwnerName, "Bob");
    EXPECT_EQ(&sales->GetOwner(), bob);

    // Owned by System: no separate grants to System as the non-owner.
    TBVXDatabaseContainer* own = CreateDatabase(config, "Own", nullptr);
    // With no owner given, System becomes the owner. Its block appears once instead of twice,
    // which leaves 2 * 7 + 1 = 15 grants, and the list now begins with Administrators.
    EXPECT_EQ(own->OwnerName, "System");
    EXPECT_EQ(Grants(*own).size(), 2u * all.size() + 1u);
    EXPECT_EQ(Grants(*own).front(), "Select Administrators<-System");
}

TEST(Privileges, BuiltInDatabasesHaveTheirOwnGrants) {
    TBVXConfig config;
    const std::vector<std::string> config_grants = Grants(*config.ConfigurationDatabase);
    // Fifteen is the same count as for an ordinary database owned by System: two blocks of seven
    // and Select for Public.
    EXPECT_EQ(config_grants.size(), 15u);
    EXPECT_EQ(config_grants.back(), "Select Public<-System");
    EXPECT_TRUE(config.ConfigurationDatabase->System);
    EXPECT_TRUE(config.ConfigurationDatabase->ReadOnly);
    EXPECT_TRUE(config.ConfigurationDatabase->SessionPrivate);
    EXPECT_TRUE(config.ConfigurationDatabase->Privileges->System);

    // Bob has no grants of his own on either database. What he may do comes through the Public
    // role each new user holds: seeing Configuration, and creating and dropping, but not
    // inserting, in the cursor cache.
    TBVXUser* bob = CreateUser(config, "Bob");
    EXPECT_TRUE(config.ConfigurationDatabase->IsVisibleToUser(*bob));
    EXPECT_FALSE(config.ConfigurationDatabase->HasPrivilege(*bob, piDrop));
    EXPECT_TRUE(config.CursorCacheDatabase->HasPrivilege(*bob, piCreate));
    EXPECT_TRUE(config.CursorCacheDatabase->HasPrivilege(*bob, piDrop));
    EXPECT_FALSE(config.CursorCacheDatabase->HasPrivilege(*bob, piInsert));

    const EBVXException e =
        CatchEngineError([&] { config.ConfigurationDatabase->CheckNotSystem(); });
    EXPECT_EQ(e.ErrorCode, 200);
    EXPECT_EQ(e.ErrorMsg,
              "This operation cannot be performed on the system database Configuration or any "
              "privileges granted to it");
}

TEST(Privileges, EffectivePrivilegesComeFromOwnGrantsAndGrantedRoles) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXUser* bob = CreateUser(config, "Bob");
    TBVXRole* readers = CreateRole(config, "Readers");
    TBVXPrivilegedConfigObject object(&config);
    object.Parent = config.Databases.get();
    // Three grants, each reaching the users another way: Select only through the Readers role,
    // which nobody holds yet, Execute for Bob directly, and Update for Ann directly.
    object.Grant(ann, *readers, piSelect);
    object.Grant(ann, *bob, piExecute);
    object.Grant(ann, *ann, piUpdate);

    EXPECT_FALSE(object.IsVisibleToUser(*ann)) << "Update alone does not show the object";
    // Holding a privilege and seeing the object are separate questions: Ann has Update, yet the
    // object stays hidden from her until she gains Select.
    EXPECT_TRUE(object.HasPrivilege(*ann, piUpdate));
    EXPECT_TRUE(object.IsVisibleToUser(*bob)) << "Execute shows it";
    EXPECT_FALSE(object.HasPrivilege(*bob, piSelect));

    // The effective privileges are cached for one user at a time. Asking for Bob first replaces
    // what was cached for Ann, so the next question about her is computed afresh and finds the new
    // role.
    ann->GrantRole(config.AdministratorUser, *readers);
    EXPECT_TRUE(object.IsVisibleToUser(*bob));
    EXPECT_TRUE(object.IsVisibleToUser(*ann)) << "the cache is computed again for Ann";
    // Ann was the last user asked about, so her cached privileges still stand and the revoked role
    // goes on counting. Code that changes roles must call InvalidateEffectivePrivileges before the
    // object gives the new answer.
    ann->RevokeRole(*readers);
    EXPECT_TRUE(object.IsVisibleToUser(*ann)) << "a role change keeps the cache of the same user";
    object.InvalidateEffectivePrivileges();
    EXPECT_FALSE(object.IsVisibleToUser(*ann));

    // The Administrators role has rights only through grants.
    EXPECT_FALSE(object.HasPrivilege(*config.AdministratorUser, piSelect));
}

TEST(Privileges, GrantAllStoresElevenAndOneGrantPerGrantee) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXRole* staff = CreateRole(config, "Staff");
    TBVXPrivilegedConfigObject object(&config);
    // "All" is index 11 in the name table but is not stored as a grant itself: it is spread out
    // into the eleven privileges at 0 to 10.
    object.GrantAllPrivileges(ann, *staff);
    EXPECT_EQ(object.Privileges->Count, 11);
    // A second grant of a privilege the grantee already holds adds no entry and does not replace
    // the grantor, even when it comes from someone else.
    object.Grant(config.AdministratorUser, *staff, piSelect);
    EXPECT_EQ(object.Privileges->Count, 11);
    EXPECT_EQ(object.Privileges->Item(0)->GrantorName, "Ann") << "the first grantor stays";
    object.RevokeAll(*staff);
    EXPECT_EQ(object.Privileges->Count, 0);
    object.Revoke(*staff, piSelect);  // what is not held: nothing
    EXPECT_EQ(object.Privileges->Count, 0);
}

TEST(Privileges, FindForHidesObjectsAUserMayNotSee) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXUser* bob = CreateUser(config, "Bob");
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", ann);
    // A new database grants Select to Public, which would let Bob see it. That grant has to go
    // before the database is hidden from him.
    sales->RevokeAll(*config.PublicRole);
    // The last argument asks for an error when nothing is found, and the visibility check shows
    // only with it. With false, Bob still gets the hidden database; with true, he gets the same
    // error as for a missing name. A null user is not checked at all.
    EXPECT_EQ(config.Databases->FindByNameFor("sales", ann, true), sales);
    EXPECT_EQ(config.Databases->FindByNameFor("Sales", bob, false), sales);
    EXPECT_EQ(config.Databases->FindByNameFor("Sales", nullptr, true), sales);
    const EBVXException e =
        CatchEngineError([&] { config.Databases->FindByNameFor("Sales", bob, true); });
    EXPECT_EQ(e.ErrorCode, 401);
    EXPECT_EQ(e.ErrorMsg, "The database Sales does not exist");
    EXPECT_EQ(config.Databases->FindByNameFor("Nowhere", bob, false), nullptr);
}

TEST(AuthorizationReferences, RenamingAUserRenamesEveryReference) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXUser* bob = CreateUser(config, "Bob", "secret", ann);
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", ann);
    sales->Grant(ann, *bob, piBackup);
    // The new job stays with the unique_ptr until Add has succeeded, so a failing Add frees it.
    // release() follows because the list holds the job from then on.
    std::unique_ptr<TBVXConfigObject> made = config.Jobs->NewItem();
    auto* job = static_cast<TBVXJob*>(made.get());
    job->Name = "Nightly";
    // The name is stored in another case than the user's on purpose: the rename must match it
    // regardless of case and write "Anna" in its place.
    job->UserName = "ann";
    config.Jobs->Add(job);
    made.release();

    config.Modified = false;
    RenameObject(*config.Users, ann, "Anna");
    EXPECT_TRUE(config.Modified);
    EXPECT_EQ(ann->Name, "Anna");
    EXPECT_EQ(sales->OwnerName, "Anna");
    EXPECT_EQ(&sales->GetOwner(), ann);
    // In the text of a grant the grantee is followed by "<", so "Ann<" finds a grant still made
    // out to the old name, while "Anna<" does not match.
    for (const std::string& g : Grants(*sales)) EXPECT_EQ(g.find("Ann<"), std::string::npos) << g;
    EXPECT_NE(std::find(Grants(*sales).begin(), Grants(*sales).end(), "Backup Bob<-Anna"),
              Grants(*sales).end());
    // Ann was the creator of Bob, so she is recorded as the one who granted him Public, and that
    // record follows the rename too.
    EXPECT_EQ(bob->Roles->Item(0)->GrantedBy, "Anna");
    EXPECT_EQ(job->UserName, "Anna");
}

TEST(AuthorizationReferences, RenamingARoleRenamesItsGrants) {
    TBVXConfig config;
    TBVXRole* staff = CreateRole(config, "Staff");
    TBVXUser* ann = CreateUser(config, "Ann");
    ann->GrantRole(nullptr, *staff);
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", ann);
    sales->Grant(ann, *staff, piMaintain);
    RenameObject(*config.Roles, staff, "Crew");
    // The grant to Staff was added after the default ones and is therefore the last. The rename
    // changes its grantee in place and leaves its position and grantor alone.
    EXPECT_EQ(Grants(*sales).back(), "Maintain Crew<-Ann");
    EXPECT_TRUE(ann->HasRoleNamed("crew")) << "granted roles follow by ID";
    EXPECT_TRUE(sales->HasPrivilege(*ann, piMaintain));
}

TEST(AuthorizationReferences, DroppingAUserCarriesTheDropThroughTheConfiguration) {
    TBVXConfig config;
    testing::TCatalogsOnDemand catalogs(config);
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXUser* bob = CreateUser(config, "Bob", "secret", ann);
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", ann);
    sales->Grant(ann, *bob, piBackup);
    // Bob now appears in two ways on Sales: as grantee of Backup and as grantor of Create. The
    // drop treats them differently, removing the first and handing the second to System.
    sales->Grant(bob, *config.PublicRole, piCreate);
    std::unique_ptr<TBVXConfigObject> made = config.Stores->NewItem();
    auto* store = static_cast<TBVXStore*>(made.get());
    store->Name = "Backups";
    store->OwnerName = "Bob";
    config.Stores->Add(store);
    made.release();
    std::unique_ptr<TBVXConfigObject> madeJob = config.Jobs->NewItem();
    auto* job = static_cast<TBVXJob*>(madeJob.get());
    job->Name = "Nightly";
    job->SetRunAsUser(bob);
    config.Jobs->Add(job);
    madeJob.release();

    DropObject(*config.Users, bob);
    EXPECT_EQ(config.Users->FindUser("Bob", false), nullptr);
    // What Bob owned is kept and passes to System rather than being dropped with him.
    EXPECT_EQ(store->OwnerName, "System");
    // This was "Create Public<-Bob". Public keeps the privilege, since only the grantor has gone.
    EXPECT_EQ(Grants(*sales).back(), "Create Public<-System");
    // The leading space and the "<" pin the match to Bob as grantee.
    for (const std::string& g : Grants(*sales)) EXPECT_EQ(g.find(" Bob<"), std::string::npos) << g;
    // The job survives with an empty user name, and an empty name resolves to System, so it now
    // runs as System.
    EXPECT_EQ(job->UserName, "");
    EXPECT_EQ(job->GetRunAsUser(), config.SystemUser);
    EXPECT_EQ(
        Names(*config.Authorizations),
        (std::vector<std::string>{"System", "Administrator", "Ann", "Administrators", "Public"}));

    // Dropping the owner of a database works the same way: both the stored owner name and the
    // owner resolved from it become System.
    DropObject(*config.Users, ann);
    EXPECT_EQ(sales->OwnerName, "System");
    EXPECT_EQ(&sales->GetOwner(), config.SystemUser);
}

TEST(AuthorizationReferences, ARoleStillGrantedCannotBeDropped) {
    TBVXConfig config;
    testing::TCatalogsOnDemand catalogs(config);
    TBVXRole* staff = CreateRole(config, "Staff");
    TBVXUser* ann = CreateUser(config, "Ann");
    ann->GrantRole(nullptr, *staff);
    // Grants of a role to users block the drop, unlike the references to a user, which are carried
    // along. The error names the user in the way, and the role stays in the list.
    const EBVXException e = CatchEngineError([&] { DropObject(*config.Roles, staff); });
    EXPECT_EQ(e.ErrorCode, 201);
    EXPECT_EQ(e.ErrorMsg,
              "The role Staff cannot be dropped because it is still referenced by the user Ann");
    EXPECT_EQ(config.Roles->FindRole("Staff", false), staff);
    // Taking the role from Ann removes the reference itself; the dependencies noted on the role
    // are cleared separately before the drop is tried again.
    ann->RevokeRole(*staff);
    staff->ClearDependencies();
    DropObject(*config.Roles, staff);
    EXPECT_EQ(config.Roles->FindRole("Staff", false), nullptr);

    // Built-in roles are refused with error 200, the code that also guards system databases,
    // instead of the 201 for a role in use.
    const EBVXException s = CatchEngineError([&] { DropObject(*config.Roles, config.PublicRole); });
    EXPECT_EQ(s.ErrorCode, 200);
}

TEST(Privileges, ObjectStateBitsAreSetAndClearedOneByOne) {
    // The object is made without a configuration, which the state bits do not need.
    TBVXPrivilegedConfigObject object(nullptr);
    using Op = void (TBVXPrivilegedConfigObject::*)();
    struct Case {
        const char* step;
        Op op;
        uint8_t state;
    };
    // The order matters, because each expected state builds on the one before. The bits are 1, 2,
    // 4 and 8: setting them in turn gives 1, 3, 7, 15, and clearing them in the same order gives
    // 14, 12, 8, 0. A setter that touched a neighbouring bit would break the sequence.
    const Case kCases[] = {
        {"in transaction", &TBVXPrivilegedConfigObject::SetInTransaction, 1},
        {"table transaction", &TBVXPrivilegedConfigObject::SetTableTransaction, 3},
        {"repairing", &TBVXPrivilegedConfigObject::SetRepairing, 7},
        {"creating", &TBVXPrivilegedConfigObject::SetCreating, 15},
        {"not in transaction", &TBVXPrivilegedConfigObject::ClearInTransaction, 14},
        {"no table transaction", &TBVXPrivilegedConfigObject::ClearTableTransaction, 12},
        {"not repairing", &TBVXPrivilegedConfigObject::ClearRepairing, 8},
        {"not creating", &TBVXPrivilegedConfigObject::ClearCreating, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        (object.*c.op)();
        EXPECT_EQ(object.ObjectState, c.state);
    }
    EXPECT_EQ(object.OwnerName, "") << "no configuration, no System user to own it";
}

TEST(AuthorizationReferences, AGrantedRoleNamesItsRoleByID) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXUserRole* granted = ann->Roles->Item(0);
    // A granted role has no name of its own. GetName looks the role up by RoleID in the
    // configuration, which is why renaming a role needs no change in the users that hold it.
    EXPECT_FALSE(granted->HasName());
    EXPECT_EQ(granted->GetName(), "Public");
    EXPECT_EQ(granted->GetTypeName(), "granted role");
    // No role has this ID, so the lookup fails, and the message can only give the number where a
    // name would stand.
    granted->RoleID = 999;
    const EBVXException e = CatchEngineError([&] { granted->GetName(); });
    EXPECT_EQ(e.ErrorCode, 401);
    EXPECT_EQ(e.ErrorMsg, "The role 999 does not exist");
}

TEST(AuthorizationReferences, ImagesKeepGrantsAndGrantedRoles) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann", "pw");
    TBVXRole* staff = CreateRole(config, "Staff");
    ann->GrantRole(config.AdministratorUser, *staff);
    ann->SetAttributes("x=1");
    TBVXMemoryStream image;
    config.Version = 20500;
    ann->SaveToStream(image, false);
    // Loading reads from the current position, which the save left at the end of the image.
    image.SetPosition(0);
    // The copy shares the configuration with Ann: its granted roles are resolved by ID there, and
    // without it the name "Staff" could not be found.
    TBVXUser copy(&config);
    copy.LoadFromStream(image);
    EXPECT_EQ(copy.Name, "Ann");
    EXPECT_EQ(copy.Password, "pw");
    EXPECT_EQ(copy.PasswordLastChanged, ann->PasswordLastChanged);
    EXPECT_EQ(copy.Attributes, "x=1");
    EXPECT_EQ(copy.LockIndex, ann->LockIndex);
    EXPECT_EQ(copy.Setting32, 4096);
    // The count is asserted, so that a short list stops the test before Item(1) is read. Public
    // comes first, from the creation of the user, and Staff second.
    ASSERT_EQ(copy.Roles->Count, 2);
    EXPECT_EQ(copy.Roles->Item(1)->GetName(), "Staff");
    EXPECT_EQ(copy.Roles->Item(1)->GrantedBy, "Administrator");
    EXPECT_TRUE(copy.Equals(*ann));
    // The load must consume exactly what the save wrote; a field read or written on one side only
    // would leave the position short of the end or upset the values above.
    EXPECT_EQ(image.GetPosition(), image.Size());
}

}  // namespace
}  // namespace users_test
}  // namespace dbengine
