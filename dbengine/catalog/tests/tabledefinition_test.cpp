// Tests of the data definition of tables and privileges on disk: CREATE,
// ALTER, DROP, RENAME and EMPTY TABLE with their checks, status messages and
// files, the failures that must leave table and files as they were, and
// GRANT and REVOKE on catalog objects.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/definitionsteps.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/definition_world.h"
#include "dbengine/catalog/views.h"

namespace dbengine::testing {
namespace tabledefinition_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs data definition against a small database on disk and checks three things after each step:
// the catalog, the table's files and the rows that statements return. Tests either call the
// database manager directly or execute SQL through the world. FailNextCatalogWrite makes the
// coming commit fail, which shows whether a step takes back what it had done. ReadCatalogBack
// loads the catalog again, so that later checks see what was really written and not just objects
// in memory; tables are therefore looked up anew after it. AlterTableTest builds on this fixture
// with a table of its own.
class TableDefinitionTest : public ::testing::Test {
  protected:
    // CREATE TABLE Name (Code INTEGER, Label VARCHAR(10)) as a handler runs it.
    TBVXBaseTable& CreateTable(const std::string& Name) { return World.CreateCodeLabelTable(Name); }

    TRows Customers() { return World.World.StatementRows("SELECT ID, Name FROM Customers"); }
    // A reference to the session's own list, so clearing it in a test really empties it and the
    // next messages can be compared exactly.
    std::vector<std::string>& Status() { return World.World.Session().StatusMessages; }

    // GoogleTest makes a new fixture object for each test, so the changes one test makes to
    // tables, users or the catalog do not reach the next.
    TDefinitionWorld World;
};

TEST_F(TableDefinitionTest, CreateTableCommitsTheCatalogAndTheTableOpens) {
    Status().clear();
    CreateTable("Parts");
    EXPECT_EQ(Status(), (std::vector<std::string>{"Creating the table Parts...",
                                                  "The table Parts was created successfully"}));
    World.ReadCatalogBack();
    // An ASSERT, because the lock number check at the end dereferences the table found under this
    // name.
    ASSERT_NE(World.FindTable("Parts"), nullptr) << "the catalog file holds the table";
    EXPECT_EQ(World.World.StatementRows("SELECT Code FROM Parts"), TRows{});
    World.Execute("INSERT INTO Parts (Code, Label) VALUES (7, 'seven')");
    EXPECT_EQ(World.World.StatementRows("SELECT Code, Label FROM Parts"), (TRows{{"7", "seven"}}));
    EXPECT_EQ(World.FindTable("Parts")->LockNumber, 2) << "the lowest number no table uses";
}

TEST_F(TableDefinitionTest, CreateTableMovesFilesLeftUnderTheNameAside) {
    // A process that stopped after dropping a table left its files.
    const std::string Folder = World.Database().GetDatabasePath() + "/";
    for (const char* Extension : {".BVXTbl", ".BVXIdx"}) {
        // The stream closes at the end of each pass, so both files are complete on disk before
        // CREATE TABLE meets them.
        std::ofstream Stale(Folder + "Parts" + Extension, std::ios::binary);
        Stale << "stale bytes of a dropped table";
    }
    CreateTable("Parts");
    EXPECT_EQ(World.World.StatementRows("SELECT Code FROM Parts"), TRows{})
        << "the new table opens empty, never with the old files";
    // The old files may live on, but only under a name with .Old in it. Content decides here: a
    // file that still holds the stale text under the table's plain name would mean the new table
    // had taken it over.
    for (const auto& [Name, Digest] : World.FilesOf("Parts")) {
        if (World.BytesOf(Name) == "stale bytes of a dropped table") {
            EXPECT_NE(Name.find(".Old"), std::string::npos) << Name << " is kept as an old copy";
        }
    }
}

TEST_F(TableDefinitionTest, FailedCreateLeavesNoTableAndNoFiles) {
    Status().clear();
    // The first half cancels a creation by hand; the second lets the commit itself fail. Both must
    // end the same way, with no table in the catalog and no file under its name.
    TBVXBaseTable* Table = World.Database().BeginCreateTable("Parts");
    World.Database().CancelCreateTable(Table);
    EXPECT_EQ(World.FindTable("Parts"), nullptr);
    EXPECT_TRUE(World.NamesOf("Parts").empty());
    EXPECT_EQ(Status().back(), "The creation of the table Parts did not complete");

    World.FailNextCatalogWrite();
    EXPECT_THROW(CreateTable("Parts"), std::runtime_error);
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Parts"), nullptr);
    EXPECT_TRUE(World.NamesOf("Parts").empty());
    // The exception must not leave the catalog marked as being updated.
    EXPECT_EQ(World.Database().CatalogManager->Updating, false);
}

TEST_F(TableDefinitionTest, ChecksComeInOrderWithTheirCodes) {
    TBVXLocalDatabaseManager& Database = World.Database();
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::function<void()> Work;
        int32_t Code;
    };
    // The lambdas capture by reference and run only in the loop below, Arrange before Work. A
    // table the clerk may not see gives 401, the same code as a table that does not exist. Once
    // Select is granted, the same drop gets as far as the privilege check and gives 503. The loop
    // does not take that grant back, so the row that needs the table hidden has to come first.
    const TCase kCases[] = {
        {"read-only database", [&] { Database.Database->ReadOnly = true; },
         [&] { Database.DropTable("Customers"); }, 403},
        {"active transaction", [&] { Database.StartTransaction({}, -1); },
         [&] { Database.DropTable("Customers"); }, 404},
        {"table the user may not see", [&] { World.BecomeClerk(); },
         [&] { Database.DropTable("Customers"); }, 401},
        {"no Drop privilege on the database",
         [&] { World.FindTable("Customers")->Grant(nullptr, World.BecomeClerk(), piSelect); },
         [&] { Database.DropTable("Customers"); }, 503},
        {"missing table", [] {}, [&] { Database.RenameTable("Nothing", "Other"); }, 401},
        {"name taken",
         [&] {
             World.World.AddTable("Other", {"A INTEGER"});
             World.SaveCatalog();
         },
         [&] { Database.RenameTable("Customers", "Other"); }, 400},
        {"no Create privilege", [&] { World.BecomeClerk(); },
         [&] { Database.BeginCreateTable("Parts"); }, 503},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        Case.Arrange();
        EXPECT_EQ(TDefinitionWorld::ErrorCodeOf(Case.Work), Case.Code);
        // The next three lines undo what Arrange may have set, since all cases share one database.
        // Becoming administrator again also has to come before the row count, because the clerk
        // may not be able to read Customers.
        if (Database.Database->ObjectState & BVX_STATE_IN_TRANSACTION) Database.Rollback();
        Database.Database->ReadOnly = false;
        World.BecomeAdministrator();
        EXPECT_FALSE(Database.CatalogManager->Updating) << "the update was cancelled";
        EXPECT_EQ(Customers().size(), 3u) << "the table is whole";
    }
}

TEST_F(TableDefinitionTest, EmptyIgnoringConstraintsNeedsAnAdministrator) {
    // The clerk may see and delete from the table, yet not skip its checks.
    TBVXBaseTable& Table = *World.FindTable("Customers");
    TBVXUser& Clerk = World.BecomeClerk();
    for (int32_t Privilege : {piSelect, piDelete}) Table.Grant(nullptr, Clerk, Privilege);
    std::string Message;
    // The same clerk with the same grants makes both calls to EmptyTable; only the flag differs.
    // With true the answer is 502, the code for work reserved to administrators, and not 503 for a
    // missing privilege. With false the call goes through and the rows are gone.
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { World.Database().EmptyTable("Customers", true); },
                                            &Message),
              502);
    EXPECT_NE(Message.find("EMPTY TABLE Customers"), std::string::npos) << Message;
    World.Database().EmptyTable("Customers", false);
    World.BecomeAdministrator();
    EXPECT_EQ(Customers(), TRows{});
}

TEST_F(TableDefinitionTest, DropTableDeletesItsFilesOnlyAfterTheCatalogCommitted) {
    ASSERT_FALSE(World.NamesOf("Customers").empty());
    const auto Before = World.FilesOf("Customers");
    World.FailNextCatalogWrite();
    // If the files went before the commit, a failed write would leave a catalog that still lists
    // the table with nothing behind it. Comparing with Before, then reading the three rows, shows
    // that neither names nor contents changed.
    EXPECT_THROW(World.Database().DropTable("Customers"), std::runtime_error);
    EXPECT_EQ(World.FilesOf("Customers"), Before) << "a failed drop leaves the files";
    ASSERT_NE(World.FindTable("Customers"), nullptr);
    EXPECT_EQ(Customers().size(), 3u);

    World.Database().DropTable("Customers");
    EXPECT_EQ(World.FindTable("Customers"), nullptr);
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Customers"), nullptr);
    // Names that remain after the drop are accepted only when they are old copies, marked by .Old.
    for (const std::string& Name : World.NamesOf("Customers"))
        EXPECT_NE(Name.find(".Old"), std::string::npos) << Name << " outlived the drop";
}

TEST_F(TableDefinitionTest, DropOfAReferencedTableRaises201AndChangesNothing) {
    // The view reads Customers, which makes it a dependent of the table. The drop is refused with
    // 201, the message names the view, and the files are the same as before.
    World.World.AddView("Names", "SELECT Name FROM Customers");
    World.SaveCatalog();
    const auto Before = World.FilesOf("Customers");
    std::string Message;
    EXPECT_EQ(
        TDefinitionWorld::ErrorCodeOf([&] { World.Database().DropTable("Customers"); }, &Message),
        201);
    EXPECT_NE(Message.find("Names"), std::string::npos) << Message;
    EXPECT_EQ(World.FilesOf("Customers"), Before);
    EXPECT_EQ(Customers().size(), 3u);
}

TEST_F(TableDefinitionTest, RenameTableRenamesFilesAndTakesThemBackOnFailure) {
    const auto Before = World.FilesOf("Customers");
    World.FailNextCatalogWrite();
    // The files and the catalog must agree on the name. When the commit fails, the files have to
    // be found under Customers again and none under Clients, or the table could not be opened.
    EXPECT_THROW(World.Database().RenameTable("Customers", "Clients"), std::runtime_error);
    EXPECT_EQ(World.FilesOf("Customers"), Before) << "the files keep the table's name";
    EXPECT_TRUE(World.NamesOf("Clients").empty());
    EXPECT_EQ(Customers().size(), 3u) << "the table opens with its rows";

    World.Database().RenameTable("Customers", "Clients");
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Customers"), nullptr);
    ASSERT_NE(World.FindTable("Clients"), nullptr);
    // StoredName must follow the new name as well; the SELECT below then proves that the table
    // opens from its renamed files with all three rows.
    EXPECT_EQ(World.FindTable("Clients")->StoredName, "Clients");
    EXPECT_TRUE(World.NamesOf("Customers").empty());
    EXPECT_EQ(World.World.StatementRows("SELECT ID FROM Clients").size(), 3u);
}

TEST_F(TableDefinitionTest, GrantAllExpandsAndRevokeTakesBack) {
    TBVXUser& Clerk = World.BecomeClerk();
    // BecomeClerk is called first just to get the user; granting needs an administrator, so the
    // session changes back before the grant.
    World.BecomeAdministrator();
    World.Database().GrantPrivilege("Clerk", "Customers", 0, piAll);
    World.ReadCatalogBack();
    TBVXBaseTable& Table = *World.FindTable("Customers");
    // The privilege numbers from piSelect to piDrop are consecutive, so the loop covers the whole
    // range that piAll has to expand to.
    for (int32_t Privilege = piSelect; Privilege <= piDrop; ++Privilege)
        EXPECT_TRUE(Table.HasPrivilege(Clerk, Privilege)) << GetPrivilegeName(Privilege);
    World.Database().RevokePrivilege("Clerk", "Customers", 0, piDelete);
    World.ReadCatalogBack();
    // The table is looked up again, not reached through Table, which was taken before the catalog
    // was read back.
    EXPECT_FALSE(World.FindTable("Customers")->HasPrivilege(Clerk, piDelete));
    EXPECT_TRUE(World.FindTable("Customers")->HasPrivilege(Clerk, piSelect));
}

TEST_F(TableDefinitionTest, GrantByANonAdministratorRaises502WithItsText) {
    World.BecomeClerk();
    std::string Message;
    EXPECT_EQ(
        TDefinitionWorld::ErrorCodeOf(
            [&] { World.Database().GrantPrivilege("Clerk", "Customers", 0, piAll); }, &Message),
        502);
    EXPECT_NE(Message.find("GRANT All ON Customers TO Clerk"), std::string::npos) << Message;
    // As an administrator the caller passes the check that gave 502, so the arguments themselves
    // are now judged. An unknown user and the unknown privilege number 42 both give 401.
    World.BecomeAdministrator();
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf(
                  [&] { World.Database().GrantPrivilege("Nobody", "Customers", 0, piSelect); }),
              401);
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf(
                  [&] { World.Database().GrantPrivilege("Clerk", "Customers", 0, 42); }),
              401);
}

// ---- ALTER TABLE ----

class AlterTableTest : public TableDefinitionTest {
  protected:
    // The altered table is made by CREATE TABLE, with three rows.
    AlterTableTest() {
        // The base class is constructed first, so World is ready for use here.
        CreateTable("Parts");
        for (const char* Row : {"1, 'Ann'", "2, 'Bob'", "3, 'Cid'"})
            World.Execute(std::string("INSERT INTO Parts (Code, Label) VALUES (") + Row + ")");
    }
    TRows Parts() {
        return World.World.StatementRows("SELECT Code, Label FROM Parts ORDER BY Code");
    }

    // ALTER TABLE Customers as a handler runs it: Change fills the working
    // copy and its restructure flags.
    void Alter(const std::function<void(TBVXBaseTable& Copy)>& Change) {
        // The table altered is Parts. Change must set RestructureFlags itself when the files have
        // to be rewritten; left alone, they make the alteration a matter of the catalog only.
        World.AlterTable("Parts", Change);
    }
};

TEST_F(AlterTableTest, ADescriptionAloneTouchesNoFile) {
    const auto Before = World.FilesOf("Parts");
    Status().clear();
    // RestructureFlags is not touched, so the files must stay the same in name and content while
    // the new description reaches the catalog.
    Alter([](TBVXBaseTable& Copy) { Copy.Description = "people who buy"; });
    EXPECT_EQ(World.FilesOf("Parts"), Before);
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Parts")->Description, "people who buy");
    EXPECT_EQ(Status().back(), "The table Parts was altered successfully");
    EXPECT_TRUE(World.Schema().TemporaryTables->Count == 0) << "the working copy is gone";
}

TEST_F(AlterTableTest, AnAddedColumnRewritesEveryRow) {
    Alter([](TBVXBaseTable& Copy) {
        // The order counts: the column is added, LayOutTable then works out the row with it, and
        // the flags, 389 in sum, ask for the rewrite. The three existing rows get NULL in City,
        // and the insert further down shows that the new layout can also be written.
        AddTableColumn(Copy, {"City", DATATYPE_CHAR, 20, SUBTYPE_VARIABLE});
        LayOutTable(Copy);
        Copy.RestructureFlags = 1 + 4 + 128 + 256;
    });
    // A completed alteration keeps no copy of the files it replaced.
    for (const std::string& Name : World.NamesOf("Parts"))
        EXPECT_EQ(Name.find(".Old"), std::string::npos) << Name;
    World.ReadCatalogBack();
    EXPECT_EQ(World.World.StatementRows("SELECT Code, Label, City FROM Parts ORDER BY Code"),
              (TRows{{"1", "Ann", "NULL"}, {"2", "Bob", "NULL"}, {"3", "Cid", "NULL"}}));
    World.Execute("INSERT INTO Parts (Code, Label, City) VALUES (4, 'Dee', 'Rome')");
    EXPECT_EQ(World.World.StatementRows("SELECT City FROM Parts WHERE Code = 4"),
              (TRows{{"Rome"}}));
}

TEST_F(AlterTableTest, ANewIndexPageSizeRebuildsTheIndexFile) {
    Alter([this](TBVXBaseTable& Copy) {
        Copy.SetIndexPageSize(8192);
        // The flags come from comparing the copy with the current table, so the new page size has
        // to be set before this line.
        Copy.RestructureFlags = Copy.CompareStorage(*World.FindTable("Parts"));
    });
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Parts")->IndexPageSize, 8192);
    EXPECT_EQ(World.World.StatementRows("SELECT Label FROM Parts WHERE Code = 2"),
              (TRows{{"Bob"}}));
    // An insert after the rebuild shows that the new index file also takes entries; three rows and
    // this one make four.
    World.Execute("INSERT INTO Parts (Code, Label) VALUES (9, 'Ivy')");
    EXPECT_EQ(World.World.StatementRows("SELECT Label FROM Parts ORDER BY Code").size(), 4u);
}

TEST_F(AlterTableTest, AFailureLeavesTableAndFilesAsTheyWere) {
    const auto Before = World.NamesOf("Parts");
    World.FailNextCatalogWrite();
    // The same change as in AnAddedColumnRewritesEveryRow, so the failure strikes after the same
    // work on the files was asked for. The column must be missing afterwards, the rows intact and
    // the working copy removed.
    EXPECT_THROW(Alter([](TBVXBaseTable& Copy) {
                     AddTableColumn(Copy, {"City", DATATYPE_CHAR, 20, SUBTYPE_VARIABLE});
                     LayOutTable(Copy);
                     Copy.RestructureFlags = 1 + 4 + 128 + 256;
                 }),
                 std::runtime_error);
    // The same files, their headers written again to clear the swap's mark.
    EXPECT_EQ(World.NamesOf("Parts"), Before);
    EXPECT_EQ(World.FindTable("Parts")->Columns->FindByName("City", false), nullptr);
    EXPECT_EQ(Parts(), (TRows{{"1", "Ann"}, {"2", "Bob"}, {"3", "Cid"}}));
    EXPECT_EQ(World.Schema().TemporaryTables->Count, 0);
}

// A change of encryption copies every row into new files; key constraints
// added or dropped by the same ALTER TABLE come and go with their indexes
// there, and a key the rows break leaves the table as it was.
TEST_F(AlterTableTest, KeysChangeTogetherWithTheEncryption) {
    auto Keys = [this] {
        std::vector<std::string> Names;
        TBVXBaseTable& Table = *World.FindTable("Parts");
        // Hidden constraints and indexes are left out. Constraints come before indexes, so a key
        // named OnCode gives "OnCode" and then "index OnCode".
        for (int32_t i = 0; i < Table.Constraints->Count; ++i)
            if (!Table.Constraints->GetItem(i)->Hidden)
                Names.push_back(Table.Constraints->GetItem(i)->Name);
        for (int32_t i = 0; i < Table.Indexes->Count; ++i)
            if (!Table.Indexes->GetItem(i)->Hidden)
                Names.push_back("index " + Table.Indexes->GetItem(i)->Name);
        return Names;
    };
    struct Case {
        const char* alteration;
        bool encrypted;
        std::vector<std::string> keys;
        bool duplicateRefused;  // a second row with Code 1
    };
    // Each row starts from what the one before left: OnCode is added, then dropped, and only then
    // does the primary key come on the same column. The encryption switches along with it, so rows
    // and keys change in one alteration.
    const Case kCases[] = {
        {"ADD CONSTRAINT OnCode UNIQUE (Code) ENCRYPTED", true, {"OnCode", "index OnCode"}, true},
        {"DROP CONSTRAINT OnCode UNENCRYPTED", false, {}, false},
        {"ADD CONSTRAINT Key PRIMARY KEY (Code) ENCRYPTED", true, {"Key", "index Key"}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.alteration);
        World.Execute(std::string("ALTER TABLE Parts ") + c.alteration);
        EXPECT_EQ(World.FindTable("Parts")->Encrypted, c.encrypted);
        EXPECT_EQ(Keys(), c.keys);
        EXPECT_EQ(Parts(), (TRows{{"1", "Ann"}, {"2", "Bob"}, {"3", "Cid"}}));
        const int32_t Code = TDefinitionWorld::ErrorCodeOf(
            [&] { World.Execute("INSERT INTO Parts (Code, Label) VALUES (1, 'Dup')"); });
        // ErrorCodeOf gives 0 when nothing was raised, which is expected in the second case, where
        // no key guards Code.
        EXPECT_EQ(Code, c.duplicateRefused ? 1004 : 0);
        // Needed after the second case, where the duplicate did get in: two rows with Code 1 would
        // make the primary key of the third case fail.
        World.Execute("DELETE FROM Parts WHERE Label = 'Dup'");
    }
    // Label 'Ann' now stands in the rows with Code 1 and Code 4, so a unique key on Label cannot
    // be built. The alteration fails with 1004, and the table stays encrypted although the
    // statement asked for UNENCRYPTED.
    World.Execute("INSERT INTO Parts (Code, Label) VALUES (4, 'Ann')");
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] {
                  World.Execute(
                      "ALTER TABLE Parts ADD CONSTRAINT OnLabel UNIQUE (Label) "
                      "UNENCRYPTED");
              }),
              1004);
    EXPECT_TRUE(World.FindTable("Parts")->Encrypted);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"Key", "index Key"}));
    EXPECT_EQ(World.Schema().TemporaryTables->Count, 0);
    EXPECT_EQ(World.World.StatementRows("SELECT Label FROM Parts WHERE Code = 4"),
              (TRows{{"Ann"}}));
}

// A view compiled while the working copy exists (dropping a column asks
// every view whether it uses it) is bound to the copy; when the alteration
// ends, or fails, the view lets go of the copy and binds to the table again:
// it reads the table's rows and still keeps the table from being dropped.
TEST_F(AlterTableTest, AViewCompiledDuringAnAlterationLetsGoOfTheWorkingCopy) {
    struct Case {
        const char* alteration;
        int32_t code;
    };
    // The second alteration fails because the row with Code 1 breaks the check Code > 1. The view
    // thus has to leave the working copy after a failure as well as after a success.
    const Case kCases[] = {
        {"ALTER TABLE Parts DROP COLUMN Extra", 0},
        {"ALTER TABLE Parts DROP COLUMN Extra, ADD CHECK (Code > 1)", 1004},
        {"ALTER TABLE Parts DROP COLUMN Extra, ADD COLUMN Other INTEGER", 0},
    };
    World.Execute("CREATE VIEW Labels AS SELECT Code, Label FROM Parts");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.alteration);
        World.Execute("ALTER TABLE Parts ADD COLUMN Extra INTEGER");
        // As a session finds a view in the catalog it reads: compiled at
        // its first use, here the alteration's question.
        static_cast<TBVXView*>(World.Schema().Views->FindByName("Labels", true))->Uncompile();
        EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { World.Execute(c.alteration); }), c.code);
        // A failed alteration leaves Extra in place, and the next round could not add a column of
        // that name again.
        if (c.code != 0) World.Execute("ALTER TABLE Parts DROP COLUMN Extra");
        EXPECT_EQ(World.Schema().TemporaryTables->Count, 0);
        std::string Message;
        // The refused drop proves that the view refers to Parts again; a view still bound to the
        // vanished copy would not hold the table.
        EXPECT_EQ(
            TDefinitionWorld::ErrorCodeOf([&] { World.Execute("DROP TABLE Parts"); }, &Message),
            201);
        EXPECT_NE(Message.find("Labels"), std::string::npos) << Message;
        EXPECT_EQ(World.World.StatementRows("SELECT Label FROM Labels ORDER BY Code"),
                  (TRows{{"Ann"}, {"Bob"}, {"Cid"}}));
    }
    World.Execute("DROP VIEW Labels");
    // With the view gone the same statement succeeds, so the view was all that had kept the table.
    World.Execute("DROP TABLE Parts");
    EXPECT_EQ(World.FindTable("Parts"), nullptr);
}

}  // namespace
}  // namespace tabledefinition_test
}  // namespace dbengine::testing
