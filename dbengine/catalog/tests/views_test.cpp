// Views and the schema's view lists: one namespace for tables and views, the
// combined list of tables and views and its limit, temporary views that never
// mark the catalog changed, view images, and the schema's image.
#include "dbengine/catalog/views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/real_catalog.h"

namespace dbengine {
namespace views_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::kInteger;

class SchemaViews : public CatalogFixture {
  protected:
    void SetUp() override { Catalog.Version = BVX_CATALOG_VERSION; }

    TBVXSchema& Schema() { return *Catalog.DefaultSchema; }

    // A new item of List named AName (and stored under StoredAs), added.
    template <class T>
    T* Add(TBVXPrivilegedCatalogObjects& List, const std::string& AName,
           const std::string& StoredAs = "") {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        auto* object = static_cast<T*>(made.get());
        object->Name = AName;
        // A stored name that differs: a derived table, Internal as the
        // binding makes it.
        object->StoredName = StoredAs;
        if (!StoredAs.empty()) object->SetInternal(true);
        List.Add(object);
        made.release();
        return object;
    }

    std::string AddError(TBVXPrivilegedCatalogObjects& List, const std::string& AName) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        made->Name = AName;
        return CatchEngineError([&] { List.Add(made.get()); }).what();
    }
};

TEST_F(SchemaViews, ListsNameTheirKindsAndSystemTables) {
    EXPECT_EQ(Schema().Views->GetTypeName(), "view");
    EXPECT_EQ(Schema().TemporaryViews->GetTypeName(), "derived table");
    EXPECT_EQ(TBVXViews::GetSystemTableName(), "Views");
    EXPECT_EQ(TBVXTemporaryViews::GetSystemTableName(), "TemporaryViews");
    EXPECT_EQ(TBVXViewColumns::GetSystemTableName(), "ViewColumns");
    EXPECT_EQ(TBVXViewPrivileges::GetSystemTableName(), "ViewPrivileges");
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    EXPECT_EQ(view->GetTypeName(), "view");
    EXPECT_NE(dynamic_cast<TBVXViewPrivileges*>(view->Privileges.get()), nullptr);
    auto* derived = Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");
    EXPECT_EQ(derived->GetTypeName(), "derived table");
    EXPECT_TRUE(derived->Temporary);
}

// Base tables, temporary tables, views and temporary views share one
// namespace; a temporary view is named by the name the user wrote.
TEST_F(SchemaViews, TablesAndViewsShareOneNamespace) {
    Add<TBVXBaseTable>(*Schema().BaseTables, "T");
    Add<TBVXView>(*Schema().Views, "V");
    Add<TBVXBaseTable>(*Schema().TemporaryTables, "Work");
    Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");
    struct Case {
        TBVXPrivilegedCatalogObjects* List;
        const char* Name;
        const char* Message;
    };
    const Case kCases[] = {
        {Schema().Views.get(), "t",
         "Brevantix Error #400 The table T already exists in the schema Default"},
        {Schema().BaseTables.get(), "V",
         "Brevantix Error #400 The view V already exists in the schema Default"},
        {Schema().Views.get(), "WORK",
         "Brevantix Error #400 The temporary table Work already exists in the schema Default"},
        {Schema().BaseTables.get(), "d1",
         "Brevantix Error #400 The derived table D already exists in the schema Default"},
        {Schema().TemporaryViews.get(), "v",
         "Brevantix Error #400 The view V already exists in the schema Default"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AddError(*c.List, c.Name), c.Message);
    }
    TBVXConfigObject* view = Schema().Views->FindByName("V", true);
    EXPECT_EQ(CatchEngineError([&] { Schema().Views->CheckRename(*view, "T"); }).what(),
              std::string("Brevantix Error #400 The table T already exists in the schema Default"));
    Schema().Views->CheckRename(*view, "V2");
    EXPECT_TRUE(Schema().TableNameTaken("d1"));
    EXPECT_TRUE(Schema().TableNameTaken("work"));
    EXPECT_FALSE(Schema().TableNameTaken("V2"));
}

TEST_F(SchemaViews, TheCombinedListHoldsBaseTablesThenViews) {
    Add<TBVXView>(*Schema().Views, "V");
    Add<TBVXBaseTable>(*Schema().BaseTables, "T");
    Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");
    Add<TBVXBaseTable>(*Schema().TemporaryTables, "Work");
    ASSERT_EQ(Schema().VirtualTables->Count, 2);
    EXPECT_EQ(Schema().VirtualTables->GetItem(0)->Name, "T");
    EXPECT_EQ(Schema().VirtualTables->GetItem(1)->Name, "V");
    TBVXConfigObject* view = Schema().Views->FindByName("V", true);
    Schema().Views->Extract(view);
    delete view;
    ASSERT_EQ(Schema().VirtualTables->Count, 1);
}

// The view that brings the tables and views to 4096 is refused after it was
// added; its caller takes it out again.
TEST_F(SchemaViews, TheViewThatWouldMake4096IsRefused) {
    TBVXBaseTables& tables = *Schema().BaseTables;
    for (int32_t i = 1; i <= 4000; ++i) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = tables.NewItemFor(nullptr);
        made->Name = "T" + std::to_string(i);
        tables.Add(made.release());
    }
    for (int32_t i = 1; i <= 95; ++i) Add<TBVXView>(*Schema().Views, "V" + std::to_string(i));
    // Temporary views do not count.
    Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");
    std::unique_ptr<TBVXPrivilegedConfigObject> made = Schema().Views->NewItemFor(nullptr);
    made->Name = "Last";
    TBVXConfigObject* last = made.release();
    EXPECT_EQ(std::string(CatchEngineError([&] { Schema().Views->Add(last); }).what()),
              "Brevantix Error #405 The maximum number of table or views in the schema Default "
              "has been reached (4096)");
    Schema().Views->Extract(last);
    delete last;
    EXPECT_EQ(Schema().VirtualTables->Count, 4095);
}

TEST_F(SchemaViews, TemporaryViewsNeverMarkTheCatalogChanged) {
    Catalog.Modified = false;
    auto* derived = Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");
    derived->SetWithCheck(true);
    EXPECT_FALSE(Catalog.Modified);
    Add<TBVXView>(*Schema().Views, "V");
    EXPECT_TRUE(Catalog.Modified);
}

TEST_F(SchemaViews, SettersMarkTheViewChangedOnlyOnADifference) {
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    Catalog.Modified = false;
    view->SetWithCheck(false);
    view->SetUpdateable(false);
    EXPECT_FALSE(Catalog.Modified);
    view->SetWithCheck(true);
    EXPECT_TRUE(Catalog.Modified);
    Catalog.Modified = false;
    view->SetUpdateable(true);
    EXPECT_TRUE(Catalog.Modified);
}

TEST_F(SchemaViews, AViewGrantsSelectInsertUpdateAndDeleteOnly) {
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    TBVXUser user(&Config);
    user.Name = "Ann";
    view->GrantAllPrivileges(nullptr, user);
    ASSERT_EQ(view->Privileges->Count, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(view->Privileges->Item(i)->PrivilegeIndex, i);
    view->RevokeAll(user);
    view->GrantStandardPrivileges(nullptr, user);
    EXPECT_EQ(view->Privileges->Count, 4);
}

// A view's image: the virtual table's, then its text, WithCheck and
// Updateable; the same fields in the structure-only image.
TEST_F(SchemaViews, AViewRoundTripsItsImage) {
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    view->Definition->SetText("SELECT a FROM T");
    view->SetWithCheck(true);
    view->SetUpdateable(true);
    view->SetLockNumber(7);
    for (bool structureOnly : {false, true}) {
        SCOPED_TRACE(structureOnly);
        TBVXMemoryStream stream;
        view->SaveToStream(stream, structureOnly);
        // The three fields of the view close the image.
        const std::vector<uint8_t> bytes = testing::StreamBytes(stream);
        const std::vector<uint8_t> tail =
            testing::ImageBytes().Str("SELECT a FROM T").Bool(true).Bool(true).B;
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                       bytes.end()),
                  tail);
        if (structureOnly) continue;
        stream.SetPosition(0);
        TBVXView copy(&Config, &Catalog, nullptr);
        copy.LoadFromStream(stream);
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        EXPECT_TRUE(copy.Equals(*view));
        EXPECT_EQ(copy.Definition->Text, "SELECT a FROM T");
    }
    TBVXView other(&Config, &Catalog, nullptr);
    other.Assign(*view);
    EXPECT_TRUE(other.Equals(*view));
    other.Definition->SetText("SELECT b FROM T");
    EXPECT_FALSE(other.Equals(*view));
    other.Assign(*view);
    other.WithCheck = false;
    EXPECT_FALSE(other.Equals(*view));
}

// The schema's image holds its base tables, views, procedures and functions;
// temporary tables and temporary views vanish on the way.
TEST_F(SchemaViews, TheSchemaImageHoldsOnlyWhatIsSaved) {
    auto* table = Add<TBVXBaseTable>(*Schema().BaseTables, "T");
    table->AddRowIDColumn();
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    view->Definition->SetText("SELECT * FROM T");
    Add<TBVXProcedure>(*Schema().Procedures, "P");
    Add<TBVXFunction>(*Schema().Functions, "F");
    Add<TBVXBaseTable>(*Schema().TemporaryTables, "Work");
    Add<TBVXView>(*Schema().TemporaryViews, "D1", "D");

    TBVXMemoryStream stream;
    Schema().SaveToStream(stream, false);
    stream.SetPosition(0);
    TBVXSchema copy(&Config, &Catalog);
    copy.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_EQ(copy.Name, "Default");
    EXPECT_EQ(copy.BaseTables->Count, 1);
    ASSERT_EQ(copy.Views->Count, 1);
    EXPECT_EQ(copy.Views->GetItem(0)->Definition->Text, "SELECT * FROM T");
    EXPECT_EQ(copy.Procedures->Count, 1);
    EXPECT_EQ(copy.Functions->Count, 1);
    EXPECT_EQ(copy.TemporaryTables->Count, 0);
    EXPECT_EQ(copy.TemporaryViews->Count, 0);
    EXPECT_EQ(copy.VirtualTables->Count, 2);
    EXPECT_EQ(copy.Routines->Count, 2);
    EXPECT_TRUE(copy.Equals(Schema()));

    // The image is the inherited one followed by the four list images.
    TBVXMemoryStream own;
    static_cast<TBVXPrivilegedCatalogObject&>(Schema()).TBVXPrivilegedCatalogObject::SaveToStream(
        own, false);
    for (TBVXConfigObjects* list : {static_cast<TBVXConfigObjects*>(Schema().BaseTables.get()),
                                    static_cast<TBVXConfigObjects*>(Schema().Views.get()),
                                    static_cast<TBVXConfigObjects*>(Schema().Procedures.get()),
                                    static_cast<TBVXConfigObjects*>(Schema().Functions.get())})
        list->SaveToStream(own, false);
    EXPECT_EQ(testing::StreamBytes(own), testing::StreamBytes(stream));

    TBVXSchema assigned(&Config, &Catalog);
    assigned.Assign(Schema());
    EXPECT_TRUE(assigned.Equals(Schema()));
    EXPECT_EQ(assigned.Views->Count, 1);
    assigned.Views->GetItem(0)->SetWithCheck(true);
    EXPECT_FALSE(assigned.Equals(Schema()));
}

TEST_F(SchemaViews, FlagsAndValidationReachTheViews) {
    auto* view = Add<TBVXView>(*Schema().Views, "V");
    Schema().SetTemporary(true);
    EXPECT_TRUE(view->Temporary);
    Schema().SetTemporary(false);
    EXPECT_FALSE(view->Temporary);
    view->Name = "";
    EXPECT_EQ(CatchEngineError([&] { Schema().Validate(); }).ErrorCode, 406);
}

using testing::kChar;
using testing::Names;

class Views : public testing::RealCatalogFixture {
  protected:
    // The columns of a table or view as "name:type:source column".
    static std::vector<std::string> ColumnsOf(const TBVXVirtualTable& Table) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Table.Columns->Count; ++i) {
            const TBVXColumn* column = Table.Columns->GetItem(i);
            out.push_back(column->Name + ":" + std::to_string(column->DataType) + ":" +
                          column->SourceColumnName);
        }
        return out;
    }
};

// A view of one table's columns is live; GROUP BY makes it read-only at the
// next compile, with result-table columns; neither compile marks the catalog
// for saving.
TEST_F(Views, UpdateableFollowsTheQueryAndColumnsAreRebuiltQuietly) {
    TBVXView* view = AddView("V", "SELECT a, b FROM T");
    Catalog.Modified = false;
    view->Compile();
    EXPECT_TRUE(view->Updateable);
    EXPECT_EQ(ColumnsOf(*view),
              (std::vector<std::string>{"__RowID:" + std::to_string(kInteger) + ":",
                                        "a:" + std::to_string(kInteger) + ":T.a",
                                        "b:" + std::to_string(kChar) + ":T.b"}));
    EXPECT_EQ(Names(*view->ReferencedVirtualTables), (std::vector<std::string>{"T"}));
    EXPECT_FALSE(Catalog.Modified);

    view->Definition->SetText("SELECT a, COUNT(*) AS n FROM T GROUP BY a");
    Catalog.Modified = false;
    view->Compile();
    EXPECT_FALSE(view->Updateable);
    EXPECT_EQ(Names(*view->Columns), (std::vector<std::string>{"__RowID", "a", "n"}));
    EXPECT_EQ(Names(*view->Indexes), (std::vector<std::string>{"__GroupBy"}));
    EXPECT_FALSE(Catalog.Modified);
}

TEST_F(Views, StoredColumnsThatMatchTheQueryAreKept) {
    TBVXView* view = AddView("V", "SELECT a, b FROM T");
    view->Compile();
    const TBVXColumn* kept = view->Columns->GetItem(1);
    view->Uncompile();
    EXPECT_EQ(view->ReferencedVirtualTables->Count, 0);
    Catalog.Modified = true;
    view->Compile();
    EXPECT_EQ(view->Columns->GetItem(1), kept);
    EXPECT_TRUE(Catalog.Modified);  // put back as it was, not cleared
    // A changed column type no longer matches.
    static_cast<TBVXColumn*>(T->Columns->FindByName("a", true))->SetDataType(testing::kBigInt);
    view->Uncompile();
    Catalog.Modified = false;
    view->Compile();
    // (The old column is freed, so its address may come back for the new
    // one: the type tells them apart.)
    EXPECT_EQ(view->Columns->GetItem(1)->DataType, testing::kBigInt);
    EXPECT_FALSE(Catalog.Modified);
}

// A rebuild that fails leaves the catalog's modified flag as it was.
TEST_F(Views, AFailedRebuildLeavesTheModifiedFlag) {
    TBVXView* view =
        AddView("V", "SELECT a AS a2345678901234567890123456789012345678901 FROM T GROUP BY a");
    for (bool modified : {false, true}) {
        Catalog.Modified = modified;
        EXPECT_EQ(CatchEngineError([&] { view->Compile(); }).ErrorCode, 406);
        EXPECT_EQ(Catalog.Modified, modified);
    }
}

// A live view's column leads to its source column; a computed column is
// numbered after the base table's columns.
TEST_F(Views, ALiveViewsColumnLeadsToItsSourceColumn) {
    AddIndex(*T, "Words", itTextIndex, {"b"});
    TBVXView* view = AddView("LV", "SELECT b AS bb, a + 1 AS c FROM T");
    view->Compile();  // as its definition does
    TBVXCatalogStatement statement(nullptr);
    ASSERT_EQ(Compile(statement, "SELECT bb, c FROM LV"), "ok");
    EXPECT_TRUE(view->Updateable);
    const TBVXExprToken* list = ItemAt(statement.Tree, kQuerySelectList);
    const TBVXExprToken* bb = ItemAt(ItemAt(list, 0), kSelectExpression);
    EXPECT_EQ(bb->Index, T->Columns->FindByName("b", true)->Position);
    EXPECT_EQ(bb->DataType, kChar);
    EXPECT_EQ(bb->Length, 10);
    const TBVXExprToken* c = ItemAt(ItemAt(list, 1), kSelectExpression);
    EXPECT_EQ(c->Index, T->Columns->Count);
    EXPECT_EQ(static_cast<TBVXColumn*>(view->Columns->FindByName("c", true))->LiveViewNumber,
              T->Columns->Count);

    TBVXExprToken column;
    column.Kind = TokenKind::tkColumnReference;
    column.Name = "bb";
    EXPECT_TRUE(Catalog.ColumnHasTextIndex(&column, nullptr, "LV", "", nullptr));
    column.Name = "c";
    EXPECT_FALSE(Catalog.ColumnHasTextIndex(&column, nullptr, "LV", "", nullptr));

    // A live view over a live view numbers after the inner one's columns.
    TBVXView* outer = AddView("LV2", "SELECT bb, c, c * 2 AS d FROM LV");
    outer->Compile();
    ASSERT_TRUE(outer->Updateable);
    EXPECT_EQ(static_cast<TBVXColumn*>(outer->Columns->FindByName("d", true))->LiveViewNumber,
              T->Columns->Count + 1);
    ASSERT_EQ(Compile(statement, "SELECT bb FROM LV2"), "ok");
    EXPECT_EQ(ItemAt(ItemAt(ItemAt(statement.Tree, kQuerySelectList), 0), kSelectExpression)->Index,
              T->Columns->FindByName("b", true)->Position);
}

// A new name for a table a view selects from is written into the view's
// text; a new name for another table leaves the view alone.
TEST_F(Views, RenamingASelectedTableRewritesTheViewsText) {
    TBVXView* view = AddView("V", "SELECT T.a, b FROM T WHERE a > 1");
    TBVXView* other = AddView("W", "SELECT x FROM U");
    Catalog.Modified = false;
    Catalog.RenameReferencesTo(*U, "U2");
    EXPECT_EQ(view->Definition->Text, "SELECT T.a, b FROM T WHERE a > 1");
    Catalog.Modified = false;
    Catalog.RenameReferencesTo(*T, "T2");
    EXPECT_EQ(view->Definition->Text, "SELECT T.a, b FROM T2 WHERE a > 1");
    EXPECT_TRUE(Catalog.Modified);
    EXPECT_EQ(other->Definition->Text, "SELECT x FROM U2");
}

TEST_F(Views, ViewsReportTheTablesAndFunctionsTheyUse) {
    auto* f = AddRoutine<TBVXFunction>(*Schema().Functions, "F",
                                       "FUNCTION F (n INTEGER) RETURNS INTEGER BEGIN RETURN n; END",
                                       {{"n", kInteger}}, kInteger);
    TBVXView* view = AddView("V", "SELECT F(a) AS fa FROM T");
    AddView("W", "SELECT x FROM U");
    Catalog.ReportReferencesTo(*T);
    ASSERT_TRUE(T->HasDependencies());
    EXPECT_EQ(Names(T->GetDependencies()), (std::vector<std::string>{"V"}));
    Catalog.ReportReferencesTo(*f);
    EXPECT_EQ(Names(f->GetDependencies()), (std::vector<std::string>{"V"}));
    EXPECT_EQ(Names(*view->SelectedFunctions), (std::vector<std::string>{"F"}));
    Catalog.RenameReferencesTo(*f, "G");
    EXPECT_EQ(view->Definition->Text, "SELECT G(a) AS fa FROM T");
}

// A derived table is an internal temporary view under a name no table or
// view has, for as long as its tree lives; it never enters the tables an
// enclosing view depends on.
TEST_F(Views, ADerivedTableLivesAsAnInternalTemporaryView) {
    AddTable("d1", {{"z", kInteger}});
    std::vector<std::string> events;
    Catalog.OnTemporaryViewCreated = [&](TBVXConfigObject* View) {
        events.push_back("created " + View->Name + " " + View->StoredName + " " +
                         View->GetTypeName());
    };
    Catalog.OnTemporaryViewReleased = [&](TBVXConfigObject* View) {
        events.push_back("released " + View->Name);
        Schema().TemporaryViews->Extract(View);
        delete View;
    };
    {
        TBVXCatalogStatement statement(nullptr);
        ASSERT_EQ(Compile(statement,
                          "SELECT d.a FROM (SELECT a FROM T) AS d, "
                          "(SELECT x FROM U) AS e"),
                  "ok");
        ASSERT_EQ(Schema().TemporaryViews->Count, 2);
        auto* d = Schema().TemporaryViews->GetItem(0);
        EXPECT_TRUE(d->Internal);
        EXPECT_EQ(Names(*d->Columns).size(), 2u);
    }
    EXPECT_EQ(events,
              (std::vector<std::string>{"created d2 d derived table", "created e1 e derived table",
                                        "released d2", "released e1"}));
    EXPECT_EQ(Schema().TemporaryViews->Count, 0);

    TBVXView* view = AddView("V", "SELECT a FROM (SELECT a FROM T) AS d");
    events.clear();
    view->Compile();
    EXPECT_EQ(Names(*view->ReferencedVirtualTables), (std::vector<std::string>{"T"}));
    EXPECT_EQ(events, (std::vector<std::string>{"created d2 d derived table"}));
    view->Uncompile();
    EXPECT_EQ(events, (std::vector<std::string>{"created d2 d derived table", "released d2"}));
}

// A handler that fails leaves no half-made view behind.
TEST_F(Views, AFailedCreationLeavesNoTemporaryView) {
    Catalog.OnTemporaryViewCreated = [](TBVXConfigObject*) { throw EBVXException(999, "refused"); };
    TBVXCatalogStatement statement(nullptr);
    EXPECT_EQ(Compile(statement, "SELECT a FROM (SELECT a FROM T) AS d"),
              "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at "
              "line 1 and column 15 (Brevantix Error #999 refused)");
    EXPECT_EQ(Schema().TemporaryViews->Count, 0);
}

// A column of a view that is not live is the view's own stored column.
TEST_F(Views, AReadOnlyViewsColumnsAreItsOwn) {
    TBVXView* view = AddView("V", "SELECT a, COUNT(*) AS n FROM T GROUP BY a");
    view->Compile();
    ASSERT_FALSE(view->Updateable);
    TBVXCatalogStatement statement(nullptr);
    ASSERT_EQ(Compile(statement, "SELECT n FROM V"), "ok");
    const TBVXExprToken* n =
        ItemAt(ItemAt(ItemAt(statement.Tree, kQuerySelectList), 0), kSelectExpression);
    const TBVXColumn* column = static_cast<TBVXColumn*>(view->Columns->FindByName("n", true));
    EXPECT_EQ(n->Index, column->Position);
    EXPECT_EQ(n->DataType, column->DataType);
    EXPECT_EQ(column->SourceColumnName, "");
}

TEST_F(Views, ANewIDReachesTheViewsDependencyLists) {
    TBVXView* view = AddView("V", "SELECT a FROM T");
    view->Compile();
    ASSERT_EQ(view->ReferencedVirtualTables->Count, 1);
    const int32_t old = T->ID;
    view->ChangeReferenceID(*T, old + 1000);
    EXPECT_EQ(view->ReferencedVirtualTables->Items[0]->ID, old + 1000);
}

// Without a handler for released views the view stays listed but lets go of
// the freed tree; a derived table already bound is left alone.
TEST_F(Views, AReleasedDerivedTableLetsGoOfItsTree) {
    {
        TBVXCatalogStatement statement(nullptr);
        ASSERT_EQ(Compile(statement, "SELECT a FROM (SELECT a FROM T) AS d"), "ok");
        TBVXExprToken* derived = ItemAt(ItemAt(statement.Tree, kQueryFrom), kFirstItem);
        ASSERT_NE(derived->SubCode, 0);
        EXPECT_EQ(derived->Name, "d1");
        Catalog.BindToken(derived, TokenKind::tkTableReference, "", "", nullptr, nullptr);
        EXPECT_EQ(Schema().TemporaryViews->Count, 1);
    }
    ASSERT_EQ(Schema().TemporaryViews->Count, 1);
    EXPECT_EQ(Schema().TemporaryViews->GetItem(0)->Definition->Tree, nullptr);
}

TEST_F(Views, AViewTheUserHoldsNoPrivilegeOnIsReportedAsMissing) {
    TBVXView* view = AddView("V", "SELECT a FROM T");
    view->Compile();
    TBVXUser* ann = testing::CreateUser(Config, "Ann");
    view->Revoke(*Config.PublicRole, piSelect);
    TBVXCatalogStatement statement(nullptr);
    statement.User = ann;
    EXPECT_EQ(Compile(statement, "SELECT a FROM V"),
              "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at "
              "line 1 and column 15 (Brevantix Error #401 The table or view V does not exist in "
              "the schema Default)");
    EXPECT_EQ(Compile(statement, "SELECT a FROM T"), "ok");
}

// A copy of a statement's tree names the derived table's view but did not
// make it: freeing the copy leaves the view to the tree that made it.
TEST_F(Views, OnlyTheTreeThatMadeADerivedTableReleasesIt) {
    std::vector<std::string> released;
    Catalog.OnTemporaryViewReleased = [&](TBVXConfigObject* View) {
        released.push_back(View->Name);
    };
    TBVXCatalogStatement statement(nullptr);
    ASSERT_EQ(Compile(statement, "SELECT a FROM (SELECT a FROM T) AS d"), "ok");
    {
        TBVXCatalogStatement copy(nullptr);
        copy.SetCatalog(&Catalog);
        copy.Assign(statement);
        ASSERT_NE(copy.Tree, statement.Tree);
    }
    EXPECT_TRUE(released.empty());
    ASSERT_EQ(Schema().TemporaryViews->Count, 1);
    EXPECT_EQ(Schema().TemporaryViews->GetItem(0)->Definition->Tree,
              ItemAt(ItemAt(ItemAt(statement.Tree, kQueryFrom), kFirstItem), kTableDerivedQuery));
    statement.Uncompile();
    EXPECT_EQ(released, (std::vector<std::string>{"d1"}));
}

}  // namespace
}  // namespace views_test
}  // namespace dbengine
