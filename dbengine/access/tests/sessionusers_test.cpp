// Users, roles, role grants and privileges on databases and stores as SQL
// through real sessions on a configuration folder: what a new user gets, who
// may alter whom, the user locks that keep a logged-in user in place, what ALL
// grants and revokes, the system roles, and refusals that leave the
// configuration file and memory as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/users.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace sessionusers_test {
namespace {

// Each test starts from a new temporary folder where an administrator session has made the user
// Bob, the role Clerks, the database Shop and the store Vault. Statements run through Admin or
// through a session opened by As, and their effect is looked for in three places: the live
// configuration of Admin, the bytes of the configuration file, and the configuration of a session
// opened afterwards, which shows what was written. A session keeps its user locked while it lives,
// so when a session is opened and let go decides what later statements may do.
class SessionUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        Admin = std::make_unique<TAdminSession>(Folder.Path, "Administrator",
                                                BVX_ADMINISTRATOR_PASSWORD);
        Admin->Run("CREATE USER Bob PASSWORD 'bobpw'");
        Admin->Run("CREATE ROLE Clerks");
        Admin->Run("CREATE DATABASE Shop PATH '" + Folder.Path + "Shop'");
        Admin->Run("CREATE STORE Vault AS LOCAL PATH '" + Folder.Path + "Vault'");
    }

    // A refused login comes out of this call as an engine error. The login lasts as long as the
    // returned pointer, so a call whose result is dropped logs in and out within one statement.
    std::unique_ptr<TAdminSession> As(const std::string& User, const std::string& Password) {
        return std::make_unique<TAdminSession>(Folder.Path, User, Password);
    }

    // The single privileges Grantee holds by a grant of its own on Object.
    static std::set<int32_t> Held(TBVXPrivilegedConfigObject& Object, const std::string& Grantee) {
        std::set<int32_t> Indexes;
        for (int32_t i = 0; i < Object.Privileges->Count; ++i) {
            const TBVXPrivilege* Grant = Object.Privileges->Item(i);
            // Names are compared exactly, so Grantee must be spelled as it is stored. Several
            // grants of one privilege to the same grantee count once in the set.
            if (Grant->GranteeName == Grantee) Indexes.insert(Grant->PrivilegeIndex);
        }
        return Indexes;
    }

    // Declared before Admin, so it is destroyed after it: the session closes while its folder
    // still exists.
    TNamedTempFolder Folder{"bvxusers"};
    std::unique_ptr<TAdminSession> Admin;
};

TEST_F(SessionUsers, ANewUserTakesTheLowestFreeLockRegionAndPublicFromItsCreator) {
    Admin->Run("CREATE USER Carl PASSWORD 'c'");
    Admin->Run("CREATE USER Dora PASSWORD 'd'");
    TBVXUsers& Users = *Admin->Config().Users;
    // The numbers are copied out, because Bob's is needed again after his user is dropped.
    const int32_t BobRegion = Users.FindUser("Bob", true)->LockIndex;
    const int32_t CarlRegion = Users.FindUser("Carl", true)->LockIndex;
    const int32_t DoraRegion = Users.FindUser("Dora", true)->LockIndex;
    EXPECT_LT(BobRegion, CarlRegion);
    EXPECT_LT(CarlRegion, DoraRegion);

    // Bob's region is free again and lower than those still taken.
    Admin->Run("DROP USER Bob");
    Admin->Run("CREATE USER Eve PASSWORD 'e'");

    // What the file holds, as another session reads it.
    auto Reader = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXUser& Eve = *Reader->Config().Users->FindUser("Eve", true);
    EXPECT_EQ(Eve.LockIndex, BobRegion);
    ASSERT_EQ(Eve.Roles->Count, 1);
    EXPECT_EQ(Eve.Roles->Item(0)->GetRole().Name, "Public");
    EXPECT_EQ(Eve.Roles->Item(0)->GrantedBy, "Administrator");
    EXPECT_TRUE(Eve.CheckPassword("e"));
    // Messages also holds what the earlier statements said, so just the last two are taken. There
    // must be at least two, or the range would begin before the vector does.
    const std::vector<std::string> Said(Admin->Messages.end() - 2, Admin->Messages.end());
    EXPECT_EQ(Said, (std::vector<std::string>{"Creating the user Eve...",
                                              "The user Eve was created successfully"}));
}

TEST_F(SessionUsers, AUserWithoutAdministratorRightsAltersItselfOnly) {
    auto Bob = As("Bob", "bobpw");
    const std::string Before = WholeFile(ConfigFileOf(Folder.Path));
    struct Case {
        const char* Statement;
        const char* Named;  // the statement as the error names it
    };
    // Named is not a prefix of Statement: the password and the words PRIVILEGES, DATABASE and
    // STORE are missing, and ALL becomes All. The grant on Shop, for example, is named "GRANT All
    // ON Shop TO Bob".
    const Case kRefused[] = {
        {"ALTER USER Administrator PASSWORD 'x'", "ALTER USER Administrator"},
        {"CREATE USER Mallory PASSWORD 'm'", "CREATE USER Mallory"},
        {"DROP USER Administrator", "DROP USER Administrator"},
        {"GRANT Administrators TO Bob", "GRANT Administrators TO Bob"},
        {"GRANT ALL PRIVILEGES ON DATABASE Shop TO Bob", "GRANT All ON Shop TO Bob"},
        {"REVOKE SELECT ON STORE Vault FROM Public", "REVOKE Select ON Vault FROM Public"},
        {"CREATE ROLE Bobs", "CREATE ROLE Bobs"},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.Statement);
        const TSqlError Refused = SqlErrorOf([&] { Bob->Run(c.Statement); });
        EXPECT_EQ(Refused.Code, 502);
        // Searching with both parentheses pins the whole name. A message that went on with the
        // password after "ALTER USER Administrator" would not match.
        EXPECT_NE(Refused.Message.find(std::string("(") + c.Named + ")"), std::string::npos)
            << Refused.Message;
    }
    EXPECT_EQ(WholeFile(ConfigFileOf(Folder.Path)), Before);

    // Its own password it may change, while logged in.
    Bob->Run("ALTER USER bob PASSWORD 'changed'");
    Bob.reset();
    // Both logins open sessions of their own, so they test the password that was written, not the
    // one in the memory of the session that changed it.
    EXPECT_EQ(SqlErrorOf([&] { As("Bob", "bobpw"); }).Code, 501);
    EXPECT_NO_THROW(As("Bob", "changed"));
}

TEST_F(SessionUsers, AUserLoggedInElsewhereIsNeitherAlteredNorDropped) {
    TProcessLink Link;
    // Bob logs in from a child process, so the lock the parent meets belongs to another process.
    // His session is local to the lambda and ends when the lambda returns, before the child
    // reports its exit.
    Link.Fork([&] {
        TAdminSession Bob(Folder.Path, "Bob", "bobpw");
        Link.Send(1);
        Link.Next();  // until the parent is done
        return 0;
    });
    // Waits for the child's 1, sent after the login. Without it the statements below could run
    // before Bob's lock is taken.
    ASSERT_EQ(Link.Next(), 1);
    const std::string Before = WholeFile(ConfigFileOf(Folder.Path));
    const std::string Memory = Admin->MemoryImage();
    struct Case {
        const char* Statement;
        int32_t Code;
    };
    const Case kLocked[] = {
        {"ALTER USER Bob PASSWORD 'x'", 300},
        {"DROP USER Bob", 300},
        {"RENAME USER Bob TO Robert", 300},
        // The administrator's own session holds its user's lock.
        {"DROP USER Administrator", 300},
    };
    for (const Case& c : kLocked) {
        SCOPED_TRACE(c.Statement);
        EXPECT_EQ(Admin->CodeOf(c.Statement), c.Code);
        EXPECT_EQ(WholeFile(ConfigFileOf(Folder.Path)), Before);
        EXPECT_EQ(Admin->MemoryImage(), Memory);
    }
    // Any message wakes the child. Waiting for its exit makes sure Bob's lock is gone before the
    // next ALTER, which could otherwise still end in 300.
    Link.Send(0);
    EXPECT_EQ(Link.Wait(), 0);

    // Once Bob has gone the same statements go through.
    Admin->Run("ALTER USER Bob PASSWORD 'x'");
    Admin->Run("RENAME USER Bob TO Robert");
    // This session ends with the statement. Were it kept in a variable, Robert would still be
    // logged in and the drop below would be refused.
    EXPECT_NO_THROW(As("Robert", "x"));
    Admin->Run("DROP USER Robert");
    EXPECT_EQ(Admin->Config().Users->FindUser("Robert", false), nullptr);
}

TEST_F(SessionUsers, AllGrantsTheKindsSetAndRevokesEveryPrivilege) {
    Admin->Run("GRANT ALL PRIVILEGES ON STORE Vault TO Clerks");
    Admin->Run("GRANT ALL PRIVILEGES ON DATABASE Shop TO Clerks");
    {
        // The block ends this reader, and the check after the revokes opens a new one that reads
        // the file as it is then.
        auto Reader = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        EXPECT_EQ(Held(*Reader->Config().Stores->FindStore("Vault", true), "Clerks"),
                  (std::set<int32_t>{piSelect, piCreate, piAlter, piDrop}));
        EXPECT_EQ(Held(*Reader->Config().Databases->FindDatabase("Shop", true), "Clerks"),
                  (std::set<int32_t>{piSelect, piCreate, piAlter, piDrop, piMaintain, piBackup,
                                     piRestore}));
    }
    // The whole list is searched because the messages of the grant on Shop come after this one.
    EXPECT_NE(std::find(Admin->Messages.begin(), Admin->Messages.end(),
                        "The privilege All was granted successfully on the store Vault"),
              Admin->Messages.end());

    // Single grants of what ALL leaves out go too.
    Admin->Run("GRANT INSERT, UPDATE, DELETE, EXECUTE ON STORE Vault TO Clerks");
    // Clerks now holds eight privileges on Vault, four from ALL and four single ones, and nine on
    // Shop, seven and two. The revokes must bring both to none.
    Admin->Run("GRANT INSERT, EXECUTE ON DATABASE Shop TO Clerks");
    Admin->Run("REVOKE ALL PRIVILEGES ON STORE Vault FROM Clerks");
    Admin->Run("REVOKE ALL PRIVILEGES ON DATABASE Shop FROM Clerks");
    auto Reader = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_TRUE(Held(*Reader->Config().Stores->FindStore("Vault", true), "Clerks").empty());
    EXPECT_TRUE(Held(*Reader->Config().Databases->FindDatabase("Shop", true), "Clerks").empty());
    // The grants of others stay.
    EXPECT_EQ(Held(*Reader->Config().Stores->FindStore("Vault", true), "Public"),
              (std::set<int32_t>{piSelect}));
}

TEST_F(SessionUsers, GrantingARoleHeldAlreadyChangesNothing) {
    Admin->Run("GRANT Clerks TO Bob");
    // Taken after the first grant, so that an equal image later means the second grant added
    // nothing. The messages cannot tell, as they report success either way.
    const std::string Before = Admin->MemoryImage();
    Admin->Messages.clear();
    Admin->Run("GRANT Clerks TO Bob");
    EXPECT_EQ(Admin->Messages,
              (std::vector<std::string>{"Granting the role Clerks on the user Bob...",
                                        "The role Clerks was granted successfully on the user "
                                        "Bob"}));
    EXPECT_EQ(Admin->MemoryImage(), Before);
    EXPECT_TRUE(Admin->Config().Users->FindUser("Bob", true)->HasRoleNamed("Clerks"));

    Admin->Run("REVOKE Clerks FROM Bob");
    // The second revoke finds no such role on Bob and must still pass without an error.
    Admin->Run("REVOKE Clerks FROM Bob");
    auto Reader = As("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    EXPECT_FALSE(Reader->Config().Users->FindUser("Bob", true)->HasRoleNamed("Clerks"));
    EXPECT_TRUE(Reader->Config().Users->FindUser("Bob", true)->HasRoleNamed("Public"));
}

TEST_F(SessionUsers, OnlySystemDropsOrRenamesTheSystemRolesAndNobodyAltersThem) {
    struct Case {
        const char* Statement;
        bool AsSystem;
        int32_t Code;
    };
    // The order matters: the rename run as System takes the name Public away in this session, so
    // the cases that name Public stand before it. Code 0 means the statement went through.
    const Case kCases[] = {
        {"ALTER ROLE Public DESCRIPTION 'x'", false, 200},
        {"ALTER ROLE Administrators DESCRIPTION 'x'", true, 200},
        {"DROP ROLE Administrators", false, 200},
        {"RENAME ROLE Public TO Everyone", false, 200},
        {"ALTER USER System PASSWORD 'x'", true, 200},
        // System passes the check; the users holding the role keep it.
        {"DROP ROLE Public", true, 201},
        {"RENAME ROLE Public TO Everyone", true, 0},
        // Any administrator hands out a system role.
        {"GRANT Administrators TO Bob", false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Statement);
        if (c.AsSystem) {
            // The administrator is put aside while System runs the statement in the same session.
            // CodeOf hands back the error as a number, so the pop below is reached after a refusal
            // too, and the next case does not run as System by mistake.
            Admin->Session->PushCurrentUser();
            Admin->Session->SetCurrentUser(Admin->Config().SystemUser);
        }
        EXPECT_EQ(Admin->CodeOf(c.Statement), c.Code);
        if (c.AsSystem) Admin->Session->PopCurrentUser();
    }
    // Built-in roles are made anew by every session, never read from the
    // file: the new name lives in this session.
    EXPECT_NE(Admin->Config().Roles->FindRole("Everyone", false), nullptr);
    // Bob's new session reads the file, so this shows that the last grant was written.
    auto Reader = As("Bob", "bobpw");
    EXPECT_TRUE(Reader->Config().Users->FindUser("Bob", true)->HasRoleNamed("Administrators"));
}

TEST_F(SessionUsers, ARefusedStatementLeavesTheFileAndMemoryAsTheyWere) {
    // Gives DROP ROLE Clerks a grant to stumble over. The images are taken after it, so it is part
    // of the state to be kept.
    Admin->Run("GRANT Clerks TO Bob");
    const std::string Before = WholeFile(ConfigFileOf(Folder.Path));
    const std::string Memory = Admin->MemoryImage();
    struct Case {
        const char* Statement;
        int32_t Code;
    };
    // 400 is a name already taken, 401 a name not found. Users and roles share one set of names,
    // compared without regard to case: the user Bob blocks both the user bob and the role BOB. The
    // privileges of the database Configuration are refused with 200 even to an administrator.
    const Case kRefused[] = {
        {"CREATE USER bob PASSWORD 'x'", 400},
        {"CREATE USER Clerks PASSWORD 'x'", 400},
        {"CREATE ROLE BOB", 400},
        {"ALTER USER Nobody PASSWORD 'x'", 401},
        {"DROP USER Nobody", 401},
        {"RENAME ROLE Clerks TO public", 400},
        {"RENAME USER Bob TO Administrator", 400},
        // The drop releases the role's references first, then finds Bob's
        // grant still naming it.
        {"DROP ROLE Clerks", 201},
        {"GRANT Clerks TO Nobody", 401},
        {"GRANT Nothing TO Bob", 401},
        {"GRANT SELECT ON DATABASE Nowhere TO Bob", 401},
        {"GRANT SELECT ON STORE Vault TO Nobody", 401},
        {"GRANT ALL PRIVILEGES ON DATABASE Configuration TO Bob", 200},
        {"REVOKE SELECT ON DATABASE Configuration FROM Public", 200},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.Statement);
        EXPECT_EQ(Admin->CodeOf(c.Statement), c.Code);
        EXPECT_EQ(WholeFile(ConfigFileOf(Folder.Path)), Before);
        // The file alone would not show a statement undone by half. The drop of Clerks changes
        // memory before it fails, and this comparison shows that the change was taken back.
        EXPECT_EQ(Admin->MemoryImage(), Memory);
    }
    // The session goes on working.
    Admin->Run("DROP USER Bob");
    Admin->Run("DROP ROLE Clerks");
}

}  // namespace
}  // namespace sessionusers_test
}  // namespace dbengine::testing
