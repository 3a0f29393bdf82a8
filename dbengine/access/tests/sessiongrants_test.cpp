// GRANT and REVOKE on tables through real sessions over one configuration
// folder: grants made after another session rewrote the configuration keep
// the database readable, and what REVOKE takes away is what HasPrivilege
// answers in the revoking session and in a new one.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace sessiongrants_test {
namespace {

using testing::AddPublicUser;
using testing::TNamedTempFolder;

class SessionGrants : public ::testing::Test {
  protected:
    std::unique_ptr<TBVXLocalSessionManager> NewSession() {
        auto Session = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
        Session->Settings->SetConfigPath(Folder.Path);
        Session->Open("host:1", "Grants", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        return Session;
    }
    // CREATE DATABASE Sales in the test folder.
    void CreateSales(TBVXLocalSessionManager& Session) {
        std::unique_ptr<TBVXDatabaseContainer> Entry = Session.BeginCreateDatabase("Sales");
        try {
            Entry->SetPath(Folder.Path + "Sales");
            Session.EndCreateDatabase(Entry);
        } catch (...) {
            Session.CancelCreateDatabase(Entry);
            throw;
        }
    }
    static TBVXLocalDatabaseManager& Local(TBVXDatabaseManager* Database) {
        return *static_cast<TBVXLocalDatabaseManager*>(Database);
    }
    static void Run(TBVXLocalDatabaseManager& Database, const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Text));
        Statement->Execute();
    }
    static TBVXBaseTable& Table(TBVXLocalDatabaseManager& Database, const std::string& Name) {
        return *static_cast<TBVXBaseTable*>(
            Database.Catalog->DefaultSchema->BaseTables->FindByName(Name, true));
    }
    static TBVXUser& User(TBVXLocalSessionManager& Session, const std::string& Name) {
        return *Session.Config->Users->FindUser(Name, true);
    }

    TNamedTempFolder Folder{"bvxgrants"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
};

// Session A creates a table, session B then adds a user (writing the
// configuration A had taken further in memory), and A grants on the table
// to that user: the grant's ID is new in the table's grants, so every
// session opens the database afterwards.
TEST_F(SessionGrants, AGrantAfterAnotherSessionRewroteTheConfigurationKeepsTheDatabaseReadable) {
    auto A = NewSession();
    CreateSales(*A);
    TBVXDatabaseManager* Opened = A->OpenDatabase("Sales", LOCK_SHARED);
    TBVXLocalDatabaseManager& Sales = Local(Opened);
    Run(Sales, "CREATE TABLE T (N INTEGER)");
    Run(Sales, "CREATE TABLE U (N INTEGER)");

    auto B = NewSession();
    AddPublicUser(*B, "Clerk");
    AddPublicUser(*B, "Cashier");

    Run(Sales, "GRANT SELECT, INSERT ON TABLE T TO Clerk");
    Run(Sales, "GRANT ALL PRIVILEGES ON TABLE U TO Cashier");
    for (const char* Name : {"T", "U"}) {
        SCOPED_TRACE(Name);
        const TBVXPrivileges& Grants = *Table(Sales, Name).Privileges;
        std::set<int32_t> IDs;
        for (int32_t i = 0; i < Grants.Count; ++i) IDs.insert(Grants.Item(i)->ID);
        EXPECT_EQ(IDs.size(), static_cast<size_t>(Grants.Count)) << "every grant has its own ID";
    }
    A->CloseDatabase(Opened);

    auto C = NewSession();
    TBVXDatabaseManager* Seen = nullptr;
    ASSERT_NO_THROW(Seen = C->OpenDatabase("Sales", LOCK_SHARED));
    TBVXBaseTable& T = Table(Local(Seen), "T");
    TBVXUser& Clerk = User(*C, "Clerk");
    int32_t Position = 0;
    EXPECT_TRUE(T.FindPrivilege(Clerk, piSelect, Position));
    EXPECT_TRUE(T.FindPrivilege(Clerk, piInsert, Position));
    EXPECT_FALSE(T.FindPrivilege(Clerk, piDelete, Position));
    EXPECT_TRUE(Table(Local(Seen), "U").HasPrivilege(User(*C, "Cashier"), piDrop));
    C->CloseDatabase(Seen);
}

// REVOKE INSERT from a user removes the user's own grant at once, in the
// revoking session too; the role Public's default grant still lets the user
// insert until it is revoked from Public as well.
TEST_F(SessionGrants, RevokeTakesAwayTheUsersOwnGrantAndPublicKeepsItsOwn) {
    auto A = NewSession();
    CreateSales(*A);
    AddPublicUser(*A, "Clerk");
    TBVXDatabaseManager* Opened = A->OpenDatabase("Sales", LOCK_SHARED);
    TBVXLocalDatabaseManager& Sales = Local(Opened);
    Run(Sales, "CREATE TABLE T (N INTEGER)");
    Run(Sales, "GRANT INSERT, ALTER ON TABLE T TO Clerk");
    TBVXBaseTable& T = Table(Sales, "T");
    TBVXUser& Clerk = User(*A, "Clerk");
    int32_t Position = 0;
    ASSERT_TRUE(T.FindPrivilege(Clerk, piInsert, Position));
    // Asked first, so that the answer is cached for the user.
    EXPECT_TRUE(T.HasPrivilege(Clerk, piInsert));
    EXPECT_TRUE(T.HasPrivilege(Clerk, piAlter));

    Run(Sales, "REVOKE INSERT, ALTER ON TABLE T FROM Clerk");
    EXPECT_FALSE(T.FindPrivilege(Clerk, piInsert, Position)) << "the user's own grant is gone";
    EXPECT_FALSE(T.HasPrivilege(Clerk, piAlter)) << "no role grants Alter";
    EXPECT_TRUE(T.HasPrivilege(Clerk, piInsert)) << "Public holds Insert by default";
    EXPECT_TRUE(T.FindPrivilege(*A->Config->PublicRole, piInsert, Position));

    Run(Sales, "REVOKE INSERT ON TABLE T FROM Public");
    EXPECT_FALSE(T.HasPrivilege(Clerk, piInsert));
    EXPECT_TRUE(T.HasPrivilege(Clerk, piSelect)) << "Public keeps Select";
    A->CloseDatabase(Opened);

    // A new session reads the same from the catalog file.
    auto C = NewSession();
    TBVXDatabaseManager* Seen = C->OpenDatabase("Sales", LOCK_SHARED);
    TBVXBaseTable& Read = Table(Local(Seen), "T");
    TBVXUser& Again = User(*C, "Clerk");
    EXPECT_FALSE(Read.HasPrivilege(Again, piInsert));
    EXPECT_FALSE(Read.HasPrivilege(Again, piAlter));
    EXPECT_TRUE(Read.HasPrivilege(Again, piSelect));
    C->CloseDatabase(Seen);
}

}  // namespace
}  // namespace sessiongrants_test
}  // namespace dbengine
