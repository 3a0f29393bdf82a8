// Views and the schema's view lists: one namespace for tables and views, the
// combined list of tables and views and its limit, temporary views that never
// mark the catalog changed, view images, and the schema's image.
#include "dbengine/catalog/views.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"

namespace dbengine {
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

}  // namespace
}  // namespace dbengine
