// Tests of the data definition of views, indexes, triggers, functions and
// procedures on disk: creation, alteration, drop and rename with their
// checks, the references that follow a rename or refuse a drop (201), index
// changes undone from the old index file, and triggers' places and their
// enabled flag kept in memory only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tests/definition_world.h"

namespace dbengine::testing {
namespace objectdefinition_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs data definition through the local database manager: a Begin call hands out an object, the
// test edits it, and the matching End or Cancel call takes it back, while drops and renames are
// single calls. ReadCatalogBack then rereads the catalog, so the checks after it see stored state
// and not objects left over in memory. The helpers wrap these sequences for the table Customers,
// which starts with Ann, Bob and Cid under the IDs 1 to 3. Refusals are compared as error codes
// through ErrorCodeOf.
class ObjectDefinitionTest : public ::testing::Test {
  protected:
    TBVXLocalDatabaseManager& Database() { return World.Database(); }
    TRows Rows(const std::string& Text) { return World.World.StatementRows(Text); }

    // CREATE INDEX Name ON Customers (Columns) as a handler runs it.
    void CreateIndex(const std::string& Name, int32_t Type,
                     const std::vector<std::string>& Columns) {
        TBVXIndex* Index = Database().BeginCreateIndex(Name, "Customers");
        try {
            FillIndex(*Index, Type, Columns);
        } catch (...) {
            // A failure in FillIndex is answered with a cancel before the exception goes on, so
            // the Begin call does not stay without its counterpart. EndCreateIndex stands outside
            // the try block: when the build itself fails there, no second call follows from here.
            Database().CancelCreateIndex(Index);
            throw;
        }
        Database().EndCreateIndex(Index);
    }
    static void FillIndex(TBVXIndex& Index, int32_t Type, const std::vector<std::string>& Columns) {
        Index.IndexType = Type;
        // Emptying the list makes the outcome depend on Columns alone, so the same helper serves a
        // new index and one handed out for alteration. The order of Columns becomes the order of
        // the keys.
        Index.Columns->Clear();
        for (const std::string& Name : Columns) {
            // Key owns the item until Add takes it, so an exception from the column lookup frees
            // it. Column is only a typed pointer to the same item.
            std::unique_ptr<TBVXConfigObject> Key = Index.Columns->NewItem();
            auto* Column = static_cast<TBVXIndexColumn*>(Key.get());
            Column->SetColumn(
                static_cast<TBVXColumn*>(Index.GetTableColumns()->FindByName(Name, true)));
            Index.Columns->Add(Key.release());
        }
    }

    // CREATE TRIGGER Name ON Customers, at Position when given.
    void CreateTrigger(const std::string& Name, bool AtPosition, int32_t Position) {
        TBVXTrigger* Trigger = Database().BeginCreateTrigger(Name, "Customers");
        Trigger->SetActionTime(ttAfter);
        Trigger->SetActionType(ttInsert);
        Trigger->Body->SetText("TRIGGER " + Name + " BEGIN END");
        // Position is handed over even when AtPosition is false, and then has no effect: the case
        // Second passes false and 0 and still lands behind First.
        Database().EndCreateTrigger(Trigger, AtPosition, Position);
    }
    std::vector<std::string> TriggerNames() {
        std::vector<std::string> Names;
        // The table is looked up on each call, so after ReadCatalogBack the names come from the
        // reread triggers, in list order.
        TBVXTriggers& Triggers = *World.FindTable("Customers")->Triggers;
        for (int32_t i = 0; i < Triggers.Count; ++i)
            Names.push_back(Triggers.Items[static_cast<size_t>(i)]->Name);
        return Names;
    }

    // GoogleTest constructs a new fixture object for each test, so each one starts from its own
    // world.
    TDefinitionWorld World;
};

// ---- views ----

TEST_F(ObjectDefinitionTest, ViewsAreCreatedAlteredAndDropped) {
    TBVXView* View = Database().BeginCreateView("Names");
    View->Definition->SetText("SELECT Name FROM Customers");
    View->Compile();
    Database().EndCreateView(View);
    World.ReadCatalogBack();
    EXPECT_EQ(Rows("SELECT Name FROM Names ORDER BY Name"), (TRows{{"Ann"}, {"Bob"}, {"Cid"}}));

    View = Database().BeginAlterView("Names");
    // The condition leaves out Ann, whose ID is 1, so the rows tell the new definition from the
    // old one.
    View->Definition->SetText("SELECT Name FROM Customers WHERE ID > 1");
    View->Compile();
    Database().EndAlterView(View);
    World.ReadCatalogBack();
    EXPECT_EQ(Rows("SELECT Name FROM Names ORDER BY Name"), (TRows{{"Bob"}, {"Cid"}}));

    View = Database().BeginAlterView("Names");
    View->Definition->SetText("SELECT Nothing FROM Customers");
    // This text has no column Name. Had it reached the stored view, the query below could not
    // return Bob and Cid.
    Database().CancelAlterView(View);
    EXPECT_EQ(Rows("SELECT Name FROM Names ORDER BY Name"), (TRows{{"Bob"}, {"Cid"}}))
        << "a cancelled alteration keeps the stored definition";

    Database().DropView("Names");
    World.ReadCatalogBack();
    EXPECT_EQ(World.Schema().Views->FindByName("Names", false), nullptr);
}

TEST_F(ObjectDefinitionTest, DropOfAViewAnotherSelectsFromRaises201) {
    World.World.AddView("Names", "SELECT ID, Name FROM Customers");
    World.SaveCatalog();
    World.World.AddView("FirstNames", "SELECT Name FROM Names WHERE ID = 1");
    World.SaveCatalog();
    std::string Message;
    // The refusal has to do three things: raise 201, name the view that stands in the way, and
    // leave Names in the schema.
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { Database().DropView("Names"); }, &Message), 201);
    EXPECT_NE(Message.find("FirstNames"), std::string::npos) << Message;
    EXPECT_NE(World.Schema().Views->FindByName("Names", false), nullptr);
    // The exception must not leave the catalog marked as being updated.
    EXPECT_FALSE(Database().CatalogManager->Updating);
}

TEST_F(ObjectDefinitionTest, RenameViewCarriesTheNewNameIntoTheViewsThatUseIt) {
    World.World.AddView("Names", "SELECT ID, Name FROM Customers");
    World.SaveCatalog();
    World.World.AddView("FirstNames", "SELECT Name FROM Names WHERE ID = 1");
    World.SaveCatalog();
    Database().RenameView("Names", "People");
    World.ReadCatalogBack();
    auto* Renamed = static_cast<TBVXView*>(World.Schema().Views->FindByName("People", true));
    EXPECT_EQ(Renamed->StoredName, "People");
    EXPECT_EQ(Rows("SELECT Name FROM FirstNames"), (TRows{{"Ann"}}))
        << "the referring view reads through the new name";
    // The refusal now applies to People, so the dependency of FirstNames followed the rename
    // instead of staying with the old name.
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { Database().DropView("People"); }), 201);
}

// ---- indexes ----

TEST_F(ObjectDefinitionTest, CreateIndexBuildsItsKeysAndDropIndexRemovesThem) {
    // The three rows are already in the table, so the index has to be filled from existing data
    // and not by later inserts.
    CreateIndex("ByName", itIndex, {"Name"});
    World.ReadCatalogBack();
    TBVXBaseTable& Table = *World.FindTable("Customers");
    ASSERT_NE(Table.Indexes->FindByName("ByName", false), nullptr);
    EXPECT_EQ(Rows("SELECT ID FROM Customers WHERE Name = 'Bob'"), (TRows{{"2"}}));
    EXPECT_EQ(Rows("SELECT Name FROM Customers ORDER BY Name DESC"),
              (TRows{{"Cid"}, {"Bob"}, {"Ann"}}));

    // An index is addressed together with its table, because it is looked up in that table's own
    // Indexes list.
    Database().RenameIndex("ByName", "Customers", "ByLabel");
    World.ReadCatalogBack();
    EXPECT_NE(World.FindTable("Customers")->Indexes->FindByName("ByLabel", false), nullptr);

    Database().DropIndex("ByLabel", "Customers");
    World.ReadCatalogBack();
    EXPECT_EQ(World.FindTable("Customers")->Indexes->FindByName("ByLabel", false), nullptr);
    // Filtering on the formerly indexed column must still find the row once the index is gone.
    EXPECT_EQ(Rows("SELECT ID FROM Customers WHERE Name = 'Cid'"), (TRows{{"3"}}));
}

TEST_F(ObjectDefinitionTest, AnIndexThatCannotBeBuiltLeavesCatalogAndFilesUnchanged) {
    // A second Ann, with ID 4, makes Name ambiguous, which is what stops a unique index from being
    // built below.
    World.World.Insert("Customers", {{4, "Ann"}});
    // The files are captured after the insert, so a difference found later can only come from the
    // failed creation.
    const auto Before = World.FilesOf("Customers");
    EXPECT_NE(TDefinitionWorld::ErrorCodeOf([&] { CreateIndex("Unique", itUnique, {"Name"}); }), 0);
    EXPECT_EQ(World.FindTable("Customers")->Indexes->FindByName("Unique", false), nullptr);
    EXPECT_EQ(World.FilesOf("Customers"), Before);

    // A plain index accepts the duplicate Ann, so this creation succeeds and the same two rows can
    // then make only the change to itUnique fail.
    CreateIndex("ByName", itIndex, {"Name"});
    TBVXIndex* Index = Database().BeginAlterIndex("ByName", "Customers");
    FillIndex(*Index, itUnique, {"Name"});
    // The failure is expected at the End call, where the altered index is built; editing the
    // object before that raises nothing.
    EXPECT_NE(TDefinitionWorld::ErrorCodeOf([&] { Database().EndAlterIndex(Index); }), 0);
    World.ReadCatalogBack();
    EXPECT_EQ(
        static_cast<TBVXIndex*>(World.FindTable("Customers")->Indexes->FindByName("ByName", true))
            ->IndexType,
        itIndex);
    // Both rows named Ann must be found. A half-finished unique index could hold at most one of
    // them.
    EXPECT_EQ(Rows("SELECT ID FROM Customers WHERE Name = 'Ann' ORDER BY ID"),
              (TRows{{"1"}, {"4"}}))
        << "the index keeps its keys";
}

// ---- triggers ----

TEST_F(ObjectDefinitionTest, TriggersTakeTheirPlaces) {
    struct TCase {
        const char* Name;
        bool AtPosition;
        int32_t Position;
        std::vector<std::string> Expected;
    };
    // The cases build on each other, each starting from the list the previous one left. Position
    // -3 is drawn to the front, 1 falls between Front and First, and 100 goes behind the four
    // triggers already there, so a position out of range ends at the nearer end.
    const TCase kCases[] = {
        {"First", false, 0, {"First"}},
        {"Second", false, 0, {"First", "Second"}},
        {"Front", true, -3, {"Front", "First", "Second"}},
        {"Middle", true, 1, {"Front", "Middle", "First", "Second"}},
        {"Last", true, 100, {"Front", "Middle", "First", "Second", "Last"}},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        CreateTrigger(Case.Name, Case.AtPosition, Case.Position);
        World.ReadCatalogBack();
        EXPECT_EQ(TriggerNames(), Case.Expected);
    }
    TBVXTrigger* Moved = Database().BeginAlterTrigger("Last", "Customers");
    // Altering with a position moves the trigger: Last goes from index 4 to 0 and the others keep
    // their order behind it.
    Database().EndAlterTrigger(Moved, true, 0);
    World.ReadCatalogBack();
    EXPECT_EQ(TriggerNames(),
              (std::vector<std::string>{"Last", "Front", "Middle", "First", "Second"}));
    // A rename keeps the place, so Centre stands where Middle stood, and dropping Front closes the
    // gap between Last and Centre.
    Database().RenameTrigger("Middle", "Customers", "Centre");
    Database().DropTrigger("Front", "Customers");
    World.ReadCatalogBack();
    EXPECT_EQ(TriggerNames(), (std::vector<std::string>{"Last", "Centre", "First", "Second"}));
}

TEST_F(ObjectDefinitionTest, DisabledTriggerIsEnabledAgainWhenTheCatalogIsRead) {
    CreateTrigger("Audit", false, 0);
    // The trigger is looked up anew for each check, since a pointer kept across ReadCatalogBack
    // could refer to an object that was replaced.
    auto Trigger = [&] {
        return static_cast<TBVXTrigger*>(
            World.FindTable("Customers")->Triggers->FindByName("Audit", true));
    };
    // Captured after the trigger was created, so the comparison covers DisableTrigger alone.
    const auto Before = World.FilesOf("BVXDatabase");
    Database().DisableTrigger("Audit", "Customers");
    EXPECT_FALSE(Trigger()->Enabled);
    EXPECT_EQ(World.FilesOf("BVXDatabase"), Before) << "the flag is not written";
    World.ReadCatalogBack();
    EXPECT_TRUE(Trigger()->Enabled);
    // The reread has switched the trigger on again, so it is disabled once more to give
    // EnableTrigger something to change.
    Database().DisableTrigger("Audit", "Customers");
    Database().EnableTrigger("Audit", "Customers");
    EXPECT_TRUE(Trigger()->Enabled);
    EXPECT_EQ(World.World.Session().StatusMessages.back(),
              "The trigger Audit was enabled successfully");
}

// ---- functions and procedures ----

TEST_F(ObjectDefinitionTest, RenameFunctionRenamesItsTextAndItsCallers) {
    World.World.AddRoutine("FUNCTION Twice (IN a INTEGER) RETURNS INTEGER BEGIN RETURN a * 2; END");
    World.World.AddRoutine(
        "PROCEDURE Show (IN a INTEGER, OUT b INTEGER) BEGIN SET b = Twice(a); END");
    World.SaveCatalog();
    // Show calls Twice, which is enough to refuse the drop.
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { Database().DropFunction("Twice"); }), 201);

    Database().RenameFunction("Twice", "Double");
    World.ReadCatalogBack();
    auto* Function =
        static_cast<TBVXRoutine*>(World.Schema().Functions->FindByName("Double", true));
    EXPECT_EQ(Function->StoredName, "Double");
    EXPECT_NE(Function->Routine->Text.find("Double"), std::string::npos);
    auto* Caller = static_cast<TBVXRoutine*>(World.Schema().Procedures->FindByName("Show", true));
    // The opening parenthesis ties the match to the call inside the body of Show.
    EXPECT_NE(Caller->Routine->Text.find("Double("), std::string::npos) << Caller->Routine->Text;

    // The caller goes first. While Show exists, dropping Double would be refused with 201, as it
    // was for Twice above.
    Database().DropProcedure("Show");
    Database().DropFunction("Double");
    World.ReadCatalogBack();
    EXPECT_EQ(World.Schema().Functions->Count + World.Schema().Procedures->Count, 0);
}

TEST_F(ObjectDefinitionTest, RoutinesAreCreatedAndACancelledOneLeavesNothing) {
    TBVXProcedure* Procedure = Database().BeginCreateProcedure("Nothing");
    Database().CancelCreateProcedure(Procedure);
    EXPECT_EQ(World.Schema().Procedures->FindByName("Nothing", false), nullptr);

    const std::string Text = "FUNCTION One () RETURNS INTEGER BEGIN RETURN 1; END";
    // The parameters and the result are read from the tree of a compiled CREATE statement, while
    // the routine keeps the text without the word CREATE. The statement has to stay alive until
    // both Define calls are done, because they read its tree.
    TBVXCatalogStatement Create(nullptr);
    Create.SetCatalog(&World.World.Catalog());
    Create.SetText("CREATE " + Text);
    Create.Compile();
    TBVXFunction* Function = Database().BeginCreateFunction("One");
    Function->DefineParams(Create.Tree);
    Function->DefineResult(Create.Tree);
    Function->Routine->SetText(Text);
    Database().EndCreateFunction(Function);
    World.ReadCatalogBack();
    auto* Stored = static_cast<TBVXRoutine*>(World.Schema().Functions->FindByName("One", true));
    // The first routine gets lock number 1, so the cancelled procedure before it used none up.
    EXPECT_EQ(Stored->LockNumber, 1);
    World.BecomeClerk();
    // The missing right is noticed in the Begin call, so there is no object to cancel and the
    // catalog must not remain in an update.
    EXPECT_EQ(TDefinitionWorld::ErrorCodeOf([&] { Database().BeginCreateFunction("Two"); }), 503);
    EXPECT_FALSE(Database().CatalogManager->Updating);
}

}  // namespace
}  // namespace objectdefinition_test
}  // namespace dbengine::testing
