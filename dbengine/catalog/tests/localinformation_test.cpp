// Tests of a database manager's Information schema: the 21 tables it
// defines, and their filling as the "System" user inside the table's own
// transaction, for the rows the session's user may see, refilled after the
// catalog changes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_database_doubles.h"

namespace dbengine::testing {
namespace localinformation_test {
namespace {

using TSteps = std::vector<std::string>;

// The order matters: DefinesTheTwentyOneTablesOnce compares entry i with the i-th table of the
// Information schema, so this list follows the order in which the tables are defined.
// "Dependencies" coming before "Tables" also explains the count in
// FailedDefinitionTakesBackTheTablesItAdded.
const char* const kInformationTables[] = {
    "Dependencies",        "Tables",          "TemporaryTables",   "TablePrivileges",
    "TableColumns",        "Constraints",     "ConstraintColumns", "Indexes",
    "IndexColumns",        "Triggers",        "TriggerColumns",    "Views",
    "TemporaryViews",      "ViewPrivileges",  "ViewColumns",       "Procedures",
    "ProcedurePrivileges", "ProcedureParams", "Functions",         "FunctionPrivileges",
    "FunctionParams",
};

// One session's manager of "Books" with its catalog file open.
struct TBooks {
    // The session is opened first because the manager is given its address. The manager's locks
    // are then activated before its catalog file is opened.
    TBooks(TBVXEngineManager* Engine, TBVXConfig& Config, TBVXFileManager* Files,
           TBVXDatabaseContainer& Database, bool HasInformation = true)
        : Owner(Engine, Config, Files) {
        Owner.Open();
        Manager = std::make_unique<TTestDatabaseManager>(&Database, HasInformation, &Owner.Session,
                                                         Files);
        Manager->LockManager->Activate();
        Manager->CatalogManager->Open();
    }

    // Builds a table complete with row ID column, primary key and a free lock number before adding
    // it to the default schema. It changes only this manager's catalog in memory; a test that
    // wants other sessions to see the table wraps the call in BeginUpdate and EndUpdate.
    TBVXBaseTable& AddTable(const std::string& Name) {
        TBVXBaseTables& Tables = *Manager->Catalog->DefaultSchema->BaseTables;
        std::unique_ptr<TBVXPrivilegedConfigObject> Made = Tables.NewItemFor(nullptr);
        auto* Table = static_cast<TBVXBaseTable*>(Made.get());
        Table->Name = Name;
        Table->AddRowIDColumn();
        Table->AddRowIDPrimaryKey(false);
        Table->SetLockNumber(Manager->Catalog->GetFreeTableNumber());
        Tables.Add(Table);
        // Ownership is given up only after Add has returned. Were Add to throw, Made would still
        // delete the table; released any earlier, it would leak.
        Made.release();
        // These defaults let "Public" select from the table, which is why a test that wants it
        // hidden from a plain user has to revoke piSelect afterwards.
        Table->GrantDefaultPrivileges();
        return *Table;
    }

    // The result of the lookup is dereferenced unchecked, so DefineInformationTables must have run
    // and Name must be one of its tables.
    TBVXBaseTable& Information(const std::string& Name) {
        return *static_cast<TBVXBaseTable*>(
            Manager->Catalog->InformationSchema->BaseTables->FindByName(Name, true));
    }

    TBVXSchemaObjectManager& TargetOf(const std::string& Name) {
        return *Manager->TableManagers->GetManager(Information(Name));
    }

    // The Name column of the rows Table got.
    std::vector<std::string> Names(const std::string& Table) {
        // Row[0] is the Name column although column 0 of the table itself is the hidden __RowID:
        // the rows collected here start at the definer's own columns. They come back in the order
        // they were inserted.
        std::vector<std::string> Result;
        for (const TBVXInformationRow& Row : Manager->Rows[Table])
            Result.push_back(Row[0].AsString());
        return Result;
    }

    // Declared before Manager, and so destroyed after it: the manager holds a pointer to this
    // session.
    TDatabaseSession Owner;
    std::unique_ptr<TTestDatabaseManager> Manager;
};

// Holds what the sessions of one test share. Two TBooks built on the same Files and Config act as
// two sessions over one catalog file, which lives in memory, so no disk folder is needed.
class LocalInformationTest : public ::testing::Test {
  protected:
    LocalInformationTest() { Database.Name = "Books"; }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    TDatabaseTestConfig Config;
    // Takes the address of Config, which therefore has to be declared above it.
    TBVXDatabaseContainer Database{&Config};
};

TEST_F(LocalInformationTest, DefinesTheTwentyOneTablesOnce) {
    TBooks Books(Engine.get(), Config, &Files, Database);
    TBVXCatalog& Catalog = *Books.Manager->Catalog;
    Books.Manager->DefineInformationTables();
    EXPECT_TRUE(Books.Manager->InformationDefined);
    EXPECT_FALSE(Catalog.IsModified()) << "the tables are never saved";

    TBVXBaseTables& Tables = *Catalog.InformationSchema->BaseTables;
    ASSERT_EQ(Tables.Count, 21);
    for (int32_t i = 0; i < Tables.Count; ++i) {
        TBVXBaseTable& Table = *Tables.GetItem(i);
        SCOPED_TRACE(Table.Name);
        EXPECT_EQ(Table.Name, kInformationTables[i]);
        EXPECT_EQ(Table.StoredName, Table.Name);
        EXPECT_TRUE(Table.System);
        EXPECT_TRUE(Table.Internal);
        EXPECT_TRUE(Table.ReadOnly);
        EXPECT_EQ(Table.Columns->GetItem(0)->Name, "__RowID");
        EXPECT_TRUE(Table.Columns->GetItem(0)->Hidden);
        EXPECT_GT(Table.Columns->Count, 1) << "the definer's columns follow";
        EXPECT_NE(Table.Constraints->FindByName("__PrimaryKey", false), nullptr);
        EXPECT_EQ(Table.BlobBlockSize, 64);
        EXPECT_EQ(Table.MaxRowBufferSize, 4096);
        EXPECT_EQ(Table.MaxIndexBufferSize, 8192);
        EXPECT_EQ(Table.MaxBlobBufferSize, 4096);
        EXPECT_TRUE(static_cast<bool>(Table.Filler));
        EXPECT_FALSE(Table.AlwaysRefill);
        // Defining a table does not fill it; the first RefreshInformationTable does.
        EXPECT_FALSE(Table.RowsFilled);
        int32_t Position = 0;
        EXPECT_TRUE(Table.FindPrivilege(*Config.PublicRole, piSelect, Position))
            << "every user may read it";
        EXPECT_FALSE(Table.FindPrivilege(*Config.PublicRole, piInsert, Position));
    }

    // A second call has to add nothing and raise nothing. Trying to define the names again would
    // end in error 400, as the next test shows for a name already taken.
    Books.Manager->DefineInformationTables();
    EXPECT_EQ(Tables.Count, 21);
}

TEST_F(LocalInformationTest, FailedDefinitionTakesBackTheTablesItAdded) {
    TBooks Books(Engine.get(), Config, &Files, Database);
    TBVXBaseTables& Tables = *Books.Manager->Catalog->InformationSchema->BaseTables;
    // Takes the second name on the list in advance. The definer then adds Dependencies, bringing
    // the count from 1 to 2, fails on Tables, and must remove Dependencies again, leaving 1.
    std::unique_ptr<TBVXPrivilegedConfigObject> Made = Tables.NewItemFor(nullptr);
    Made->Name = "Tables";
    Made->SetInternal(true);
    Tables.Add(Made.get());
    // The plain pointer is kept to check identity later: the table left in the schema must be this
    // one, which the definer did not add and so must not remove.
    TBVXConfigObject* Squatter = Made.release();
    try {
        Books.Manager->DefineInformationTables();
        FAIL() << "a second table named Tables was made";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 400);
        EXPECT_EQ(Error.ErrorMsg,
                  "The temporary table Tables already exists in the schema Information");
    }
    EXPECT_FALSE(Books.Manager->InformationDefined);
    ASSERT_EQ(Tables.Count, 1) << "Dependencies is taken back";
    EXPECT_EQ(Tables.Items[0], Squatter);
}

TEST_F(LocalInformationTest, CursorCacheHasNoInformationTables) {
    TBooks Books(Engine.get(), Config, &Files, Database, false);
    // With HasInformation false the call returns quietly, with no table added and no exception.
    Books.Manager->DefineInformationTables();
    EXPECT_FALSE(Books.Manager->InformationDefined);
    EXPECT_EQ(Books.Manager->Catalog->InformationSchema->BaseTables->Count, 0);
}

TEST_F(LocalInformationTest, FillsAsSystemWithTheRowsTheUserMaySee) {
    TBVXUser* Bob = CreateUser(Config, "Bob");
    TBooks Books(Engine.get(), Config, &Files, Database);
    TBVXBaseTable& Loans = Books.AddTable("Loans");
    TBVXBaseTable& Fines = Books.AddTable("Fines");
    // Withheld from "Public": Bob may select from neither.
    Loans.Revoke(*Config.PublicRole, piSelect);
    Fines.Revoke(*Config.PublicRole, piSelect);
    Books.Manager->DefineInformationTables();
    // The filling runs as System but must still choose rows by this user's privileges, so Bob is
    // set before the refresh and his view is what the rows are checked against.
    Books.Owner.Session.CurrentUser = Bob;
    TBVXSchemaObjectManager& Target = Books.TargetOf("Tables");

    Books.Manager->RefreshInformationTable(Target, false);
    EXPECT_EQ(Books.Manager->Steps,
              (TSteps{"start Tables as System", "empty Tables", "commit Tables"}));
    EXPECT_EQ(Books.Names("Tables"), TSteps{});
    // No row was visible to Bob, yet the table counts as filled: the flag records that a filling
    // was committed, not that it produced rows.
    EXPECT_TRUE(Books.Information("Tables").RowsFilled);
    EXPECT_EQ(Books.Owner.Session.CurrentUser, Bob) << "the user is restored";
    EXPECT_TRUE(Books.Owner.Session.SavedUsers.empty());
    EXPECT_EQ(Books.Manager->RefreshTarget, nullptr);

    // Filled rows stay until the table is closed (which clears RowsFilled).
    Loans.Grant(nullptr, *Bob, piSelect);
    Books.Manager->Steps.clear();
    Books.Manager->RefreshInformationTable(Target, false);
    // Asking for currency does not refill either, since AlwaysRefill is false and no catalog save
    // or reload has cleared RowsFilled. Bob's new grant on Loans therefore goes unnoticed until
    // the flag is cleared below.
    Books.Manager->RefreshInformationTable(Target, true);
    EXPECT_EQ(Books.Manager->Steps, TSteps{});
    Books.Information("Tables").RowsFilled = false;
    Books.Manager->RefreshInformationTable(Target, false);
    // Only Loans was granted to Bob directly; Fines is still withheld from him.
    EXPECT_EQ(Books.Names("Tables"), TSteps{"Loans"});

    // An administrator sees every table.
    Books.Owner.Session.CurrentUser = Config.AdministratorUser;
    Books.Information("Tables").RowsFilled = false;
    Books.Manager->RefreshInformationTable(Target, false);
    EXPECT_EQ(Books.Names("Tables"), (TSteps{"Loans", "Fines"}));
}

TEST_F(LocalInformationTest, AlwaysRefilledTableIsRefilledWhenCurrencyIsAsked) {
    TBooks Books(Engine.get(), Config, &Files, Database);
    Books.Manager->DefineInformationTables();
    Books.Owner.Session.CurrentUser = Config.AdministratorUser;
    TBVXSchemaObjectManager& Target = Books.TargetOf("Tables");
    // Both conditions are needed for this refill. Here AlwaysRefill with false leaves the old
    // empty rows, and the same table with true picks up Loans. The test before this one shows true
    // without AlwaysRefill doing nothing.
    Books.Information("Tables").AlwaysRefill = true;
    Books.Manager->RefreshInformationTable(Target, false);
    Books.AddTable("Loans");
    Books.Manager->RefreshInformationTable(Target, false);
    EXPECT_EQ(Books.Names("Tables"), TSteps{});
    Books.Manager->RefreshInformationTable(Target, true);
    EXPECT_EQ(Books.Names("Tables"), TSteps{"Loans"});
}

TEST_F(LocalInformationTest, TableCreatedByAnotherSessionIsListedAfterTheCatalogReload) {
    TBooks Mine(Engine.get(), Config, &Files, Database);
    Mine.Manager->DefineInformationTables();
    Mine.Owner.Session.CurrentUser = Config.AdministratorUser;
    TBVXSchemaObjectManager& Target = Mine.TargetOf("Tables");
    Mine.Manager->RefreshInformationTable(Target, true);
    EXPECT_EQ(Mine.Names("Tables"), TSteps{});
    TBVXBaseTable* Constraints = &Mine.Information("Constraints");
    // Set by hand, without a filling, so that the reload has a flag to clear on a table other than
    // the one being refreshed.
    Constraints->RowsFilled = true;

    TBooks Theirs(Engine.get(), Config, &Files, Database);
    // The update bracket saves the new table to the shared catalog file, where the other session
    // can find it.
    Theirs.Manager->CatalogManager->BeginUpdate();
    Theirs.AddTable("Loans");
    Theirs.Manager->CatalogManager->EndUpdate();

    // AlwaysRefill is off, so the refill comes from the reload: asking for currency rereads the
    // changed catalog, which clears RowsFilled, and Tables is then filled again with Loans.
    Mine.Manager->RefreshInformationTable(Target, true);
    EXPECT_EQ(Mine.Names("Tables"), TSteps{"Loans"});
    EXPECT_EQ(&Mine.Information("Constraints"), Constraints) << "kept through the reload";
    EXPECT_FALSE(Constraints->RowsFilled) << "the reload marks every table unfilled";
    EXPECT_EQ(Mine.Manager->Catalog->InformationSchema->BaseTables->Count, 21);

    // Saving the catalog marks the tables unfilled as well.
    Constraints->RowsFilled = true;
    Mine.Manager->CatalogManager->BeginUpdate();
    Mine.AddTable("Fines");
    Mine.Manager->CatalogManager->EndUpdate();
    EXPECT_FALSE(Constraints->RowsFilled);
}

TEST_F(LocalInformationTest, FailedFillingRollsBackAndLeavesTheTableUnfilled) {
    TBooks Books(Engine.get(), Config, &Files, Database);
    Books.AddTable("Loans");
    Books.Manager->DefineInformationTables();
    Books.Owner.Session.CurrentUser = Config.AdministratorUser;
    TBVXSchemaObjectManager& Target = Books.TargetOf("Tables");
    // Loans gives the filling a row to insert, and that insert fails. The exception is a
    // std::runtime_error rather than an EBVXException, so the rollback and the restoring of the
    // user must not depend on the engine's own exception type.
    Books.Manager->FailInsertAt = 1;
    try {
        Books.Manager->RefreshInformationTable(Target, false);
        FAIL() << "the filling did not fail";
    } catch (const std::runtime_error& Error) {
        EXPECT_EQ(std::string(Error.what()), "the insert failed");
    }
    EXPECT_EQ(Books.Manager->Steps,
              (TSteps{"start Tables as System", "empty Tables", "rollback Tables"}));
    // Were the flag set here, the table emptied by the failed filling would pass as filled and the
    // retry below would do nothing.
    EXPECT_FALSE(Books.Information("Tables").RowsFilled);
    EXPECT_EQ(Books.Owner.Session.CurrentUser, Config.AdministratorUser);
    EXPECT_TRUE(Books.Owner.Session.SavedUsers.empty());
    EXPECT_EQ(Books.Manager->RefreshTarget, nullptr);

    // The next open tries again.
    Books.Manager->RefreshInformationTable(Target, false);
    EXPECT_EQ(Books.Names("Tables"), TSteps{"Loans"});
    EXPECT_TRUE(Books.Information("Tables").RowsFilled);
}

TEST_F(LocalInformationTest, OnlyInformationTablesAreFilledAndNeverWithinAFilling) {
    TBooks Books(Engine.get(), Config, &Files, Database);
    TBVXBaseTable& Loans = Books.AddTable("Loans");
    Books.Manager->DefineInformationTables();
    Books.Owner.Session.CurrentUser = Config.AdministratorUser;
    // An ordinary table is passed over without a transaction; emptying it as if it were an
    // Information table would destroy its rows.
    Books.Manager->RefreshInformationTable(*Books.Manager->TableManagers->GetManager(Loans), false);
    EXPECT_EQ(Books.Manager->Steps, TSteps{});
    EXPECT_FALSE(Loans.RowsFilled);

    TBVXSchemaObjectManager& Columns = Books.TargetOf("TableColumns");
    // Asks for a second filling from inside the first one. Loans is what makes the hook run, as
    // the filling of Tables needs a row to insert.
    Books.Manager->OnInsert = [&] { Books.Manager->RefreshInformationTable(Columns, false); };
    Books.Manager->RefreshInformationTable(Books.TargetOf("Tables"), false);
    EXPECT_EQ(Books.Manager->Steps,
              (TSteps{"start Tables as System", "empty Tables", "commit Tables"}));
    // The nested request is ignored, not queued: TableColumns stays unfilled after Tables is
    // committed, and its own flag still says so.
    EXPECT_FALSE(Books.Information("TableColumns").RowsFilled);
}

}  // namespace
}  // namespace localinformation_test
}  // namespace dbengine::testing
