// Database entries of the configuration: kind word, path and in-memory flag
// with their change reports, the references of users, modules and word
// generators inside their catalogs, and the transaction state they pass to
// the tables of the current transaction.
#include "dbengine/catalog/databases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace databases_test {
namespace {

using testing::CatchEngineError;
using testing::Names;
using testing::TTestConfig;

// The entry is built with a null root, so its defaults come from construction alone and need no
// configuration behind them. The second half goes through the class reference, the way code that
// knows only the class makes an entry.
TEST(DatabaseContainer, IsAnOnDiskDatabaseWithoutAPathWhenMade) {
    TBVXDatabaseContainer database(nullptr);
    EXPECT_EQ(database.GetTypeName(), "database");
    EXPECT_EQ(database.Path, "");
    EXPECT_FALSE(database.InMemory);
    const auto& ref = TBVXDatabaseContainer::ClassType();
    EXPECT_EQ(ref.ClassName(), "TBVXDatabaseContainer");
    EXPECT_TRUE(ref.InheritsFrom(&TBVXLockableConfigObject::ClassType()));
    // Create returns a pointer to the base class. A dynamic_cast that does not yield null shows
    // that the object made is a real database container and not just some configuration object.
    std::unique_ptr<TBVXConfigObject> made = ref.Create(nullptr);
    EXPECT_NE(dynamic_cast<TBVXDatabaseContainer*>(made.get()), nullptr);
}

// The rows share one entry and run in order, so whether a row counts as a change depends on the
// values the row before it left behind. Reordering or removing a row alters what the later ones
// mean.
TEST(DatabaseContainer, ReportsAChangeOnlyWhenAValueDiffers) {
    struct Case {
        const char* step;
        std::string path;
        bool inMemory;
        std::string storedPath;
        bool changed;
    };
    // The second row differs from the stored path only in case: it reports nothing and the old
    // spelling "/srv/Sales" stays. The fourth row changes both values, the path to empty and the
    // flag to true. The fifth repeats those same two values and so must leave the configuration
    // unmodified.
    const Case kCases[] = {
        {"first path", "/srv/Sales", false, "/srv/Sales", true},
        {"path differing in case", "/SRV/sales", false, "/srv/Sales", false},
        {"another path", "/srv/Orders", false, "/srv/Orders", true},
        {"into memory", "", true, "", true},
        {"nothing new", "", true, "", false},
    };
    TTestConfig config;
    TBVXDatabaseContainer database(&config);
    database.Parent = &config;  // changes of listed objects reach the root
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        // Cleared before each row, since the flag would otherwise still be set from an earlier
        // change and hide a setter that wrongly reports one.
        config.Modified = false;
        database.SetPath(c.path);
        database.SetInMemory(c.inMemory);
        EXPECT_EQ(database.Path, c.storedPath);
        EXPECT_EQ(database.InMemory, c.inMemory);
        EXPECT_EQ(config.Modified, c.changed);
    }
}

// A catalog whose references are those of its Default schema's tables,
// views and routines.
class TSchemaCatalog : public testing::TTestCatalog {
  public:
    using TTestCatalog::TTestCatalog;
    // Naming TBVXCatalog in the call runs that class's own search, whatever TTestCatalog does in
    // its place. The rename below works the same way.
    void ReportReferencesTo(TBVXConfigObject& Target) override {
        TBVXCatalog::ReportReferencesTo(Target);
    }
    void RenameReferencesTo(TBVXConfigObject& Target, const std::string& NewName) override {
        TBVXCatalog::RenameReferencesTo(Target, NewName);
    }
};

class DatabaseCatalogs : public ::testing::Test {
  protected:
    // Sales gets the fixture's own catalog, so nothing has to be read from a file. The five hooks
    // only note that they were called, which lets a test compare the exact order of steps around a
    // catalog read or update.
    void SetUp() override {
        Catalog.Version = BVX_CATALOG_VERSION;
        Ann = testing::CreateUser(Config, "Ann");
        Sales = testing::CreateDatabase(Config, "Sales", nullptr);
        Sales->Catalog = &Catalog;
        Config.CatalogReadStarting = Recorder("read starting");
        Config.CatalogReadEnded = Recorder("read ended");
        Config.CatalogUpdateStarting = Recorder("update starting");
        Config.CatalogUpdateFailed = Recorder("update failed");
        Config.CatalogUpdateEnded = Recorder("update ended");
    }

    // Records the step of Sales; the built-in databases get their
    // catalogs on demand.
    std::function<void(TBVXDatabaseContainer*)> Recorder(const std::string& Step) {
        // Step is captured by copy because the hook outlives the call to Recorder, whose argument
        // is a temporary string. Sales is read through this when the hook fires, not when it is
        // made.
        return [this, Step](TBVXDatabaseContainer* Database) {
            // Other databases open their catalog here and leave no entry, so Steps can be compared
            // as a whole with the steps of Sales.
            if (Database != Sales) {
                Config.Catalogs.Open(*Database);
                return;
            }
            Steps.push_back(Database->Name + " " + Step);
        };
    }

    // T must be the class that List makes, because the static_cast is not checked. The object is
    // named before it joins the list, and release() ends the unique_ptr's ownership so that it
    // does not delete an object the list now holds.
    template <class T>
    T* Add(TBVXPrivilegedCatalogObjects& List, const std::string& AName,
           const TBVXUser* Owner = nullptr) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(Owner);
        made->Name = AName;
        auto* object = static_cast<T*>(made.release());
        List.Add(object);
        return object;
    }

    // The names of the objects that reported a reference to Target, after
    // the entry asked its catalog.
    std::vector<std::string> Dependants(TBVXConfigObject& Target) {
        // Dependencies from an earlier call are dropped first, so the result holds only what this
        // one report adds.
        Target.ClearDependencies();
        Sales->ReportReferenceTo(Target);
        if (!Target.HasDependencies()) return {};
        return Names(Target.GetDependencies());
    }

    // Config is declared before Catalog because Catalog is constructed with its address. Members
    // are destroyed in reverse order, so the catalog also goes before the configuration it points
    // to.
    TTestConfig Config;
    TSchemaCatalog Catalog{&Config};
    TBVXUser* Ann = nullptr;
    TBVXDatabaseContainer* Sales = nullptr;
    std::vector<std::string> Steps;
};

TEST_F(DatabaseCatalogs, UserReferencesReachTheCatalogsObjects) {
    TBVXSchema& schema = *Catalog.DefaultSchema;
    auto* orders = Add<TBVXBaseTable>(*schema.BaseTables, "Orders", Ann);
    auto* items = Add<TBVXBaseTable>(*schema.BaseTables, "Items");
    // Items has no owner, so this grant is its only tie to Ann. Twice gets neither owner nor grant
    // and must be missing from the list below, which runs through tables, then views, then
    // procedures.
    items->Grant(Config.AdministratorUser, *Ann, piSelect);
    Add<TBVXView>(*schema.Views, "Totals", Ann);
    Add<TBVXProcedure>(*schema.Procedures, "Touch", Ann);
    Add<TBVXFunction>(*schema.Functions, "Twice");

    EXPECT_EQ(Dependants(*Ann), (std::vector<std::string>{"Orders", "Items", "Totals", "Touch"}));
    EXPECT_EQ(Steps, (std::vector<std::string>{"Sales read starting", "Sales read ended"}));

    Steps.clear();
    // One call rewrites both kinds of reference: the owner name of a table and a procedure, and
    // the grantee name inside a privilege.
    Sales->RenameReferenceTo(*Ann, "Anne");
    EXPECT_EQ(orders->OwnerName, "Anne");
    EXPECT_EQ(schema.Procedures->GetItem(0)->OwnerName, "Anne");
    EXPECT_EQ(items->Privileges->Item(0)->GranteeName, "Anne");
    EXPECT_EQ(Steps, (std::vector<std::string>{"Sales update starting", "Sales update ended"}));
    // Renaming references leaves the user's own name to the caller. It is set here so that the
    // drop below works with a user whose name agrees with the entries just rewritten.
    Ann->Name = "Anne";

    Steps.clear();
    Sales->DropReferenceTo(*Ann);
    EXPECT_EQ(items->Privileges->Count, 0);
    EXPECT_EQ(Steps, (std::vector<std::string>{"Sales update starting", "Sales update ended"}));
}

// Without a loaded catalog a report fails and still ends the read; a rename
// or drop records the failed update and lets the caller go on.
TEST_F(DatabaseCatalogs, ADatabaseWithoutItsCatalog) {
    Sales->Catalog = nullptr;
    // The error is caught and compared as text, so the test can go on and check that the read was
    // closed in spite of it.
    EXPECT_EQ(std::string(CatchEngineError([&] { Sales->ReportReferenceTo(*Ann); }).what()),
              "Brevantix Error #100 There is an error in the metadata for the database Sales "
              "(The catalog was not read properly)");
    EXPECT_EQ(Steps, (std::vector<std::string>{"Sales read starting", "Sales read ended"}));
    // Neither call is wrapped in a catch: an error that escaped would fail the test. In both
    // rounds "update failed" stands in the place of "update ended", so a started update still gets
    // exactly one closing step.
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "rename");
        Steps.clear();
        if (drop)
            Sales->DropReferenceTo(*Ann);
        else
            Sales->RenameReferenceTo(*Ann, "Anne");
        EXPECT_EQ(Steps,
                  (std::vector<std::string>{"Sales update starting", "Sales update failed"}));
    }
}

// Here the search starts from the module or generator itself instead of from Sales, and has to
// find its way to the objects in the Sales catalog.
TEST_F(DatabaseCatalogs, ModulesAndWordGeneratorsFindTheirUsersInCatalogs) {
    TBVXModule* module = testing::AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    std::unique_ptr<TBVXConfigObject> madeGenerator = Config.WordGenerators->NewItem();
    auto* generator = static_cast<TBVXWordGenerator*>(madeGenerator.get());
    generator->Name = "Blanks";
    Config.WordGenerators->Add(madeGenerator.release());

    TBVXSchema& schema = *Catalog.DefaultSchema;
    auto* echo = Add<TBVXFunction>(*schema.Functions, "Echo");
    echo->SetImplementation(riExternal);
    // The module is named "Ext" and the generator "Blanks", while the references say "EXT" and
    // "blanks". Finding them below shows that these names match without regard to case.
    echo->SetModuleName("EXT");
    auto* docs = Add<TBVXBaseTable>(*schema.BaseTables, "Docs");
    std::unique_ptr<TBVXConfigObject> madeColumn = docs->Columns->NewItem();
    madeColumn->Name = "body";
    static_cast<TBVXColumn*>(madeColumn.get())->SetDataType(testing::kChar);
    static_cast<TBVXColumn*>(madeColumn.get())->SetLength(100);
    docs->Columns->Add(madeColumn.release());
    std::unique_ptr<TBVXConfigObject> madeIndex = docs->Indexes->NewItem();
    auto* words = static_cast<TBVXIndex*>(madeIndex.get());
    words->Name = "Words";
    words->IndexType = itTextIndex;
    words->WordGenerator = "blanks";
    docs->Indexes->Add(madeIndex.release());

    // The names of the objects that refer to Target.
    auto collected = [](TBVXConfigObject& Target) {
        Target.ClearDependencies();
        Target.CollectDependencies();
        return Target.HasDependencies() ? Names(Target.GetDependencies())
                                        : std::vector<std::string>{};
    };
    EXPECT_EQ(collected(*module), std::vector<std::string>{"Echo"});
    module->BroadcastRename("Library");
    EXPECT_EQ(echo->ModuleName, "Library");
    EXPECT_EQ(collected(*generator), std::vector<std::string>{"Words"});
    generator->BroadcastRename("Spaces");
    EXPECT_EQ(words->WordGenerator, "Spaces");
    // The index now says "Spaces", so the generator takes that name before the drop is broadcast.
    // The drop empties the name held by the index and leaves the index itself in place.
    generator->Name = "Spaces";
    generator->BroadcastDrop();
    EXPECT_EQ(words->WordGenerator, "");
}

// A base table that notes whether its database was still in the transaction
// when the table left it.
class TWatchedTable : public TBVXBaseTable {
  public:
    TWatchedTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXDatabaseContainer& ADatabase)
        : TBVXBaseTable(ARoot, ACatalog, nullptr), Database(ADatabase) {}
    // The database's flag must be read before the base class does its work, at the very moment the
    // table is told to leave. It starts out false, so a call that never came or came too late both
    // show as false.
    void ClearInTransaction() override {
        DatabaseWasInTransaction = (Database.ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
        TBVXBaseTable::ClearInTransaction();
    }
    const TBVXDatabaseContainer& Database;
    bool DatabaseWasInTransaction = false;
};

TEST_F(DatabaseCatalogs, TransactionStateReachesTheTransactionsTables) {
    TWatchedTable orders(&Config, &Catalog, *Sales);
    TWatchedTable items(&Config, &Catalog, *Sales);
    // This table is never added to the transaction's list. It is the control: no state of the
    // database may reach it.
    TWatchedTable other(&Config, &Catalog, *Sales);
    TBVXReferencedTables& tables = *Catalog.DefaultSchema->TransactionTables;
    tables.Add(&orders);
    tables.Add(&items);

    auto inTransaction = [](const TBVXPrivilegedConfigObject& O) {
        return (O.ObjectState & BVX_STATE_IN_TRANSACTION) != 0;
    };
    Sales->SetInTransaction();
    // The casts give the braced list one element type, without which the loop would not compile.
    for (const TBVXPrivilegedConfigObject* o : {static_cast<TBVXPrivilegedConfigObject*>(Sales),
                                                static_cast<TBVXPrivilegedConfigObject*>(&orders),
                                                static_cast<TBVXPrivilegedConfigObject*>(&items)})
        EXPECT_TRUE(inTransaction(*o));
    EXPECT_FALSE(inTransaction(other));

    struct Case {
        uint8_t kind;
        bool reachesTables;
    };
    // Kinds 4 and 5 set on the database show up on both tables, while 3 and 1 stay on the database
    // alone. Each round clears its kind again, so no lock carries over into the next row.
    const Case kCases[] = {{3, false}, {4, true}, {5, true}, {1, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Sales->SetLockState(c.kind);
        EXPECT_TRUE(Sales->HoldsLock(c.kind));
        EXPECT_EQ(orders.HoldsLock(c.kind), c.reachesTables);
        EXPECT_EQ(items.HoldsLock(c.kind), c.reachesTables);
        Sales->ClearLockState(c.kind);
        EXPECT_FALSE(Sales->HoldsLock(c.kind));
        EXPECT_FALSE(orders.HoldsLock(c.kind));
    }
    // The lock count has no kind and goes to the listed tables each time: two up and one down
    // leaves 1 on the database, on orders and on items.
    Sales->IncLockCount();
    Sales->IncLockCount();
    Sales->DecLockCount();
    EXPECT_EQ(Sales->LockCount, 1);
    EXPECT_EQ(orders.LockCount, 1);
    EXPECT_EQ(items.LockCount, 1);
    EXPECT_EQ(other.LockCount, 0);

    Sales->ClearInTransaction();
    EXPECT_FALSE(inTransaction(*Sales));
    EXPECT_FALSE(inTransaction(orders));
    EXPECT_TRUE(orders.DatabaseWasInTransaction);  // the tables leave first
    EXPECT_TRUE(items.DatabaseWasInTransaction);
    // The tables are locals and die at the end of this body, while the catalog lives on in the
    // fixture. Without this the list would be left with pointers to destroyed tables.
    tables.Clear();
}

}  // namespace
}  // namespace databases_test
}  // namespace dbengine
