// Grants on catalog objects: where their IDs come from, what their changes
// mark modified, and what the effective-privilege cache answers after a
// grant or a revoke.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/users.h"

namespace dbengine {
namespace catalogprivileges_test {
namespace {

using testing::CatalogFixture;
using testing::CreateDatabase;
using testing::CreateUser;
using testing::kInteger;
using testing::TTestTable;

// Whether no two grants of Object share an ID.
bool GrantIDsAreDistinct(const TBVXPrivilegedConfigObject& Object) {
    std::set<int32_t> IDs;
    for (int32_t i = 0; i < Object.Privileges->Count; ++i)
        IDs.insert(Object.Privileges->Item(i)->ID);
    return IDs.size() == static_cast<size_t>(Object.Privileges->Count);
}

class CatalogGrants : public CatalogFixture {
  protected:
    CatalogGrants() : Bob(CreateUser(Config, "Bob")) {}
    TBVXUser* Bob;
};

// A grant made on a stored catalog object takes the catalog's next ID: the
// configuration's counter goes back whenever another session rewrites the
// configuration and is never written with the catalog.
TEST_F(CatalogGrants, AGrantOnAStoredObjectTakesTheCatalogsNextID) {
    TTestTable* T = Catalog.AddTable("T");
    const int32_t ConfigLast = Config.LastID;
    const int32_t CatalogLast = Catalog.LastID;
    Catalog.Modified = false;
    T->Grant(Config.AdministratorUser, *Bob, piInsert);
    int32_t Position = 0;
    ASSERT_TRUE(T->FindPrivilege(*Bob, piInsert, Position));
    EXPECT_EQ(T->Privileges->Item(Position)->ID, CatalogLast + 1);
    EXPECT_EQ(Catalog.LastID, CatalogLast + 1);
    EXPECT_EQ(Config.LastID, ConfigLast);
    EXPECT_TRUE(Catalog.Modified);

    // GRANT ALL: eleven grants, each with a catalog ID of its own (passing
    // over those the default grants hold).
    TBVXUser* Ann = CreateUser(Config, "Ann");
    const int32_t AnnsConfigLast = Config.LastID;
    T->GrantAllPrivileges(Config.AdministratorUser, *Ann);
    EXPECT_EQ(Config.LastID, AnnsConfigLast);
    for (int32_t Index = piSelect; Index <= piExecute; ++Index) {
        ASSERT_TRUE(T->FindPrivilege(*Ann, Index, Position));
        const int32_t ID = T->Privileges->Item(Position)->ID;
        EXPECT_GT(ID, CatalogLast + 1);
        EXPECT_LE(ID, Catalog.LastID);
    }
    EXPECT_TRUE(GrantIDsAreDistinct(*T));
}

// Grants read from older catalogs carry IDs of the configuration, which may
// be the catalog's next ones: a new grant passes over every ID the object's
// grants hold.
TEST_F(CatalogGrants, ANewGrantPassesOverIDsTheObjectsGrantsHold) {
    Catalog.Version = 20500;
    TTestTable* T = Catalog.AddTable("T");
    ASSERT_GT(T->Privileges->Count, 3);
    const int32_t Held1 = T->Privileges->Item(0)->ID;
    const int32_t Held2 = T->Privileges->Item(1)->ID;
    ASSERT_EQ(Held2, Held1 + 1) << "default grants take consecutive IDs";
    Catalog.LastID = Held1 - 1;
    T->Grant(nullptr, *Bob, piUpdate);
    int32_t Position = 0;
    ASSERT_TRUE(T->FindPrivilege(*Bob, piUpdate, Position));
    const int32_t Taken = T->Privileges->Item(Position)->ID;
    EXPECT_GT(Taken, Held2);
    EXPECT_TRUE(GrantIDsAreDistinct(*T));
    // The table image reads back: no ID is repeated in it.
    TBVXMemoryStream Stream;
    T->SaveToStream(Stream, false);
    TTestTable Read(&Config, &Catalog, nullptr);
    Stream.SetPosition(0);
    EXPECT_NO_THROW(Read.LoadFromStream(Stream));
    EXPECT_EQ(Read.Privileges->Count, T->Privileges->Count);
}

// The default grants of a new object keep the IDs they always took, so a new
// object and its columns take the catalog IDs they always had.
TEST_F(CatalogGrants, DefaultGrantsLeaveTheCatalogsCounterAlone) {
    const int32_t CatalogLast = Catalog.LastID;
    TTestTable* T = Catalog.AddTable("T");
    EXPECT_EQ(T->ID, CatalogLast + 1);
    EXPECT_EQ(Catalog.LastID, CatalogLast + 1);
    EXPECT_GT(T->Privileges->Count, 0);
    EXPECT_TRUE(GrantIDsAreDistinct(*T));
    EXPECT_EQ(T->AddColumn("a", kInteger)->ID, CatalogLast + 2);
}

// Grants of objects that are never written with the catalog, and grants of
// configuration objects, take no catalog ID.
TEST_F(CatalogGrants, GrantsOfUnsavedAndConfigurationObjectsTakeNoCatalogID) {
    struct Case {
        const char* name;
        bool internal;
        bool temporary;
    };
    const Case kCases[] = {{"internal", true, false}, {"temporary", false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TTestTable* T = Catalog.AddTable(std::string("T") + c.name);
        if (c.internal) T->SetInternal(true);
        if (c.temporary) T->SetTemporary(true);
        const int32_t CatalogLast = Catalog.LastID;
        T->Grant(nullptr, *Bob, piDelete);
        EXPECT_EQ(Catalog.LastID, CatalogLast);
        EXPECT_TRUE(GrantIDsAreDistinct(*T));
    }

    TBVXDatabaseContainer* Sales = CreateDatabase(Config, "Sales", nullptr);
    const int32_t ConfigLast = Config.LastID;
    const int32_t CatalogLast = Catalog.LastID;
    Sales->Grant(nullptr, *Bob, piBackup);
    int32_t Position = 0;
    ASSERT_TRUE(Sales->FindPrivilege(*Bob, piBackup, Position));
    EXPECT_EQ(Sales->Privileges->Item(Position)->ID, ConfigLast + 1);
    EXPECT_EQ(Catalog.LastID, CatalogLast);
}

// A change of an object's grants is a change of the object: a catalog
// object's marks its catalog (and not the configuration), a database
// entry's the configuration.
TEST_F(CatalogGrants, AChangeOfGrantsMarksTheRootThatWritesThem) {
    TTestTable* T = Catalog.AddTable("T");
    T->Grant(nullptr, *Bob, piInsert);
    TBVXDatabaseContainer* Sales = CreateDatabase(Config, "Sales", nullptr);
    Sales->Grant(nullptr, *Bob, piInsert);
    struct Case {
        const char* name;
        void (*change)(TBVXPrivilegedConfigObject&, TBVXUser&);
    };
    const Case kCases[] = {
        {"revoke", [](TBVXPrivilegedConfigObject& O, TBVXUser& U) { O.Revoke(U, piInsert); }},
        {"grant", [](TBVXPrivilegedConfigObject& O, TBVXUser& U) { O.Grant(nullptr, U, piAlter); }},
        {"a grant's own field",
         [](TBVXPrivilegedConfigObject& O, TBVXUser&) {
             O.Privileges->Item(0)->SetID(O.Privileges->Item(0)->ID + 1000);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Catalog.Modified = false;
        Config.Modified = false;
        c.change(*T, *Bob);
        EXPECT_TRUE(Catalog.Modified);
        EXPECT_FALSE(Config.Modified);

        Catalog.Modified = false;
        Config.Modified = false;
        c.change(*Sales, *Bob);
        EXPECT_FALSE(Catalog.Modified);
        EXPECT_TRUE(Config.Modified);
    }
}

// Dropping a user drops its grants on catalog objects; the catalog that
// holds them is marked so that the file loses them too (a later user of the
// same name must not find them there).
TEST_F(CatalogGrants, DroppingAUsersGrantsMarksTheCatalog) {
    TBVXBaseTable* T = Catalog.AddBaseTable("T");
    T->Grant(nullptr, *Bob, piUpdate);
    Catalog.Modified = false;
    T->DropReferenceTo(*Bob);
    int32_t Position = 0;
    EXPECT_FALSE(T->FindPrivilege(*Bob, piUpdate, Position));
    EXPECT_TRUE(Catalog.Modified);
}

// The effective-privilege cache never outlives a grant or a revoke.
TEST_F(CatalogGrants, TheCacheFollowsGrantsAndRevokes) {
    TTestTable* T = Catalog.AddTable("T");
    T->Revoke(*Config.PublicRole, piInsert);
    EXPECT_FALSE(T->HasPrivilege(*Bob, piInsert));
    T->Grant(nullptr, *Bob, piInsert);
    EXPECT_TRUE(T->HasPrivilege(*Bob, piInsert));
    T->Revoke(*Bob, piInsert);
    EXPECT_FALSE(T->HasPrivilege(*Bob, piInsert));
    T->GrantAllPrivileges(nullptr, *Bob);
    EXPECT_TRUE(T->HasPrivilege(*Bob, piInsert));
    T->RevokeAll(*Bob);
    EXPECT_FALSE(T->HasPrivilege(*Bob, piInsert));
    EXPECT_TRUE(T->HasPrivilege(*Bob, piSelect)) << "through Public";
}

}  // namespace
}  // namespace catalogprivileges_test
}  // namespace dbengine
