// The catalog root's own image and object operations: the round trip of a
// catalog holding tables, views and routines, images of older layouts,
// versions the engine does not know, damaged images, Assign and Equals.
#include "dbengine/catalog/catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"

namespace dbengine {
namespace catalog_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::FillStream;
using testing::ImageBytes;
using testing::kChar;
using testing::kInteger;
using testing::Names;
using testing::TTestCatalog;

// Builds small catalogs in memory, saves them to a stream and loads streams back, then checks the
// names, IDs, versions and error texts that result. The helpers fill the Default schema of the
// inherited Catalog, and each makes an item through its list, sets it up and hands it over to that
// list. Images of older or damaged catalogs are chained together with ImageBytes, where the order
// of the calls is the layout itself. The catalogs of a test share one Config, through which a load
// can turn stored IDs into names. A stream has to be rewound between writing and reading, since
// both move the same position.
class CatalogImages : public CatalogFixture {
  protected:
    // The error texts expected below contain the name Sales, and the refusal test relies on the
    // version set here to show that a failed load leaves it alone.
    void SetUp() override {
        Catalog.Name = "Sales";
        Catalog.Version = BVX_CATALOG_VERSION;
    }

    // Asks the catalog on each call, so it can be used before and after a load.
    TBVXSchema& Schema() { return *Catalog.DefaultSchema; }

    // T must be the class that the list's NewItemFor makes, because the static_cast checks
    // nothing. The list owns the returned object, so callers may go on changing it but must not
    // delete it.
    template <class T>
    static T* Add(TBVXPrivilegedCatalogObjects& List, const std::string& AName) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        auto* object = static_cast<T*>(made.get());
        object->Name = AName;
        List.Add(object);
        // Released after Add has returned: if Add throws, the unique_ptr still frees the object,
        // and without the release the list would be left with a pointer to a deleted one.
        made.release();
        return object;
    }

    // A Length of 0 means that none is set, as for the INTEGER column "id"; "note" passes 40.
    static void AddColumn(TBVXVirtualTable& Table, const std::string& AName, int32_t DataType,
                          int32_t Length = 0) {
        std::unique_ptr<TBVXConfigObject> made = Table.Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = AName;
        column->SetDataType(DataType);
        if (Length) column->SetLength(Length);
        Table.Columns->Add(made.release());
    }

    // Serves procedures and functions alike. A function's return value is not one of these
    // parameters; FillCatalog sets its type through Result.
    static void AddParam(TBVXRoutine& Routine, const std::string& AName, int32_t Mode,
                         int32_t DataType) {
        std::unique_ptr<TBVXConfigObject> made = Routine.Params->NewItem();
        auto* param = static_cast<TBVXRoutineParam*>(made.get());
        param->Name = AName;
        param->SetMode(Mode);
        param->SetDataType(DataType);
        Routine.Params->Add(made.release());
    }

    // A catalog with a table, a view, a procedure and a function, and a
    // temporary table and a derived table beside them.
    void FillCatalog() {
        auto* orders = Add<TBVXBaseTable>(*Schema().BaseTables, "Orders");
        AddColumn(*orders, "id", kInteger);
        AddColumn(*orders, "note", kChar, 40);
        // The lock numbers differ within each group but repeat between them: Orders and BigOrders
        // have 1 and 2, and so have Touch and Twice.
        orders->LockNumber = 1;
        auto* view = Add<TBVXView>(*Schema().Views, "BigOrders");
        view->Definition->SetText("SELECT id FROM Orders WHERE id > 100");
        view->LockNumber = 2;
        auto* touch = Add<TBVXProcedure>(*Schema().Procedures, "Touch");
        touch->Routine->SetText("PROCEDURE \"Touch\" (IN n INTEGER) BEGIN END");
        AddParam(*touch, "n", pmIn, kInteger);
        touch->LockNumber = 1;
        auto* twice = Add<TBVXFunction>(*Schema().Functions, "Twice");
        // The text and the parameter are set separately. The round trip expects exactly one
        // parameter, the "n" added after this.
        twice->Routine->SetText(
            "FUNCTION \"Twice\" (n INTEGER) RETURNS INTEGER BEGIN RETURN n * 2; END");
        AddParam(*twice, "n", pmIn, kInteger);
        twice->Result->SetDataType(kInteger);
        twice->LockNumber = 2;
        // Needs no columns, as its one purpose is to be missing from the saved image.
        Add<TBVXBaseTable>(*Schema().TemporaryTables, "Scratch");
        // Made by hand because Add puts an object into its list with just the name set, while this
        // one gets its stored name and internal mark before it goes in.
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            Schema().TemporaryViews->NewItemFor(nullptr);
        made->Name = "D1";
        made->StoredName = "D";
        made->SetInternal(true);
        Schema().TemporaryViews->Add(made.release());
    }

    // Expects the load to fail. The text is copied into the returned string, so it does not depend
    // on the exception object, and the caller keeps Target to check what the failure left behind.
    static std::string LoadError(TBVXCatalog& Target, const std::vector<uint8_t>& Bytes) {
        TBVXMemoryStream stream;
        FillStream(stream, Bytes);
        return CatchEngineError([&] { Target.LoadFromStream(stream); }).what();
    }
};

TEST_F(CatalogImages, ACatalogRoundTripsItsImageWithoutTemporaryObjects) {
    FillCatalog();
    // Set so that the check after the save proves that saving clears it; the copy is marked the
    // same way before its load.
    Catalog.Modified = true;
    TBVXMemoryStream stream;
    Catalog.SaveToStream(stream, false);
    EXPECT_FALSE(Catalog.Modified);
    // Reads the 16 bytes at the front by hand: the version in 8, then LastID and the number of
    // schemas in 4 each.
    stream.SetPosition(0);
    EXPECT_EQ(stream.ReadCurrency(), BVX_CATALOG_VERSION);
    EXPECT_EQ(stream.ReadInteger(), Catalog.LastID);
    EXPECT_EQ(stream.ReadInteger(), 1);  // the Information schema is never written

    TTestCatalog copy(&Config);
    // The image does not carry the catalog's name, so the copy is given it here.
    copy.Name = "Sales";
    copy.Modified = true;
    // The reads above left the position at 16, and a load from there would take the first schema's
    // bytes for a version.
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    // Ending exactly at the size shows that the load read each byte the save wrote and none
    // beyond.
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_FALSE(copy.Modified);
    EXPECT_EQ(copy.Version, BVX_CATALOG_VERSION);
    EXPECT_EQ(copy.LastID, Catalog.LastID);
    // The source still holds Scratch and D1 and the copy has neither, so this also requires Equals
    // to pass over temporary objects.
    EXPECT_TRUE(copy.Equals(Catalog));
    EXPECT_EQ(Names(*copy.Schemas), (std::vector<std::string>{"Information", "Default"}));
    EXPECT_EQ(copy.Schemas->GetItem(0), copy.InformationSchema);
    EXPECT_EQ(copy.Schemas->GetItem(1), copy.DefaultSchema);
    TBVXSchema& schema = *copy.DefaultSchema;
    EXPECT_EQ(Names(*schema.BaseTables), std::vector<std::string>{"Orders"});
    EXPECT_EQ(Names(*schema.Views), std::vector<std::string>{"BigOrders"});
    // The image has lists for tables, views, procedures and functions but none for VirtualTables
    // or Routines. The load has to fill these two again, tables before views and procedures before
    // functions.
    EXPECT_EQ(Names(*schema.VirtualTables), (std::vector<std::string>{"Orders", "BigOrders"}));
    EXPECT_EQ(Names(*schema.Procedures), std::vector<std::string>{"Touch"});
    EXPECT_EQ(Names(*schema.Functions), std::vector<std::string>{"Twice"});
    EXPECT_EQ(Names(*schema.Routines), (std::vector<std::string>{"Touch", "Twice"}));
    EXPECT_EQ(schema.TemporaryTables->Count, 0);
    EXPECT_EQ(schema.TemporaryViews->Count, 0);
    auto* view = static_cast<TBVXView*>(schema.Views->GetItem(0));
    EXPECT_EQ(view->Definition->Text, "SELECT id FROM Orders WHERE id > 100");
    auto* twice = schema.Functions->GetItem(0);
    EXPECT_EQ(twice->Result->DataType, kInteger);
    ASSERT_EQ(twice->Params->Count, 1);
    EXPECT_EQ(twice->Params->GetItem(0)->Name, "n");
    EXPECT_EQ(schema.BaseTables->GetItem(0)->Columns->Count,
              Schema().BaseTables->GetItem(0)->Columns->Count);

    // Reading the same image again keeps the objects that were there.
    TBVXConfigObject* orders = schema.BaseTables->GetItem(0);
    // The addresses are compared, not the contents: the second load must update objects in place,
    // so that pointers taken before it stay valid.
    TBVXSchema* defaults = copy.DefaultSchema;
    stream.SetPosition(0);
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.DefaultSchema, defaults);
    EXPECT_EQ(schema.BaseTables->GetItem(0), orders);
}

// The image of a new catalog at 2.05, written from its layout: only the
// Default schema, with its Attributes and owner, and its four empty lists.
TEST_F(CatalogImages, TheImageOfANewCatalog) {
    ImageBytes image;
    image.I64(BVX_CATALOG_VERSION).I32(4).I32(1);
    // Spelled out rather than written with Base, which puts an empty string where "Default Schema"
    // stands.
    image.I32(4).Str("Default").Str("Default Schema").Bool(false).Bool(false);
    image.Str("").Str("System").I32(0);  // attributes, owner, no grants
    image.I32(0).I32(0).I32(0).I32(0);   // base tables, views, procedures, functions
    TTestCatalog fresh(&Config);
    fresh.Version = BVX_CATALOG_VERSION;
    // Matches the 4 in the image's header. The schema's own ID, also 4 in the image, is not set by
    // the test and has to come from the new catalog.
    fresh.LastID = 4;
    TBVXMemoryStream stream;
    fresh.SaveToStream(stream, false);
    // Compares the whole image, 85 bytes: 16 of header, 35 from the schema's ID to its two flags,
    // 18 for attributes, owner and grant count, and 16 for the four list counts.
    EXPECT_EQ(testing::StreamBytes(stream), image.B);
}

TEST_F(CatalogImages, AVersionAboveTheEnginesIsRefused) {
    ImageBytes image;
    // Versions are held times 10000, so 20501 is the smallest step above 2.05. With no schemas
    // behind it, the version is the one thing to object to.
    image.I64(20501).I32(4).I32(0);
    EXPECT_EQ(LoadError(Catalog, image.B),
              "Brevantix Error #100 There is an error in the metadata for the catalog Sales (The "
              "object has been updated by a newer version of the engine)");
    // The refused version must not have been stored, nor the schemas touched.
    EXPECT_EQ(Catalog.Version, BVX_CATALOG_VERSION);
    EXPECT_EQ(Names(*Catalog.Schemas), (std::vector<std::string>{"Information", "Default"}));
}

// A damaged image raises and leaves the two schemas of every catalog.
TEST_F(CatalogImages, ADamagedImageRaisesAndKeepsTheTwoSchemas) {
    // The image of a schema at 2.05 with empty lists.
    auto schema = [](ImageBytes& Image, int32_t AID, const std::string& AName) {
        Image.Base(AID, AName).Str("").Str("System").I32(0);
        Image.I32(0).I32(0).I32(0).I32(0);
    };
    // Both schemas are complete and differ in name, so the repeated ID 4 is the sole damage.
    ImageBytes repeated;
    repeated.I64(20500).I32(9).I32(2);
    schema(repeated, 4, "Default");
    schema(repeated, 4, "Other");
    ImageBytes manySchemas;
    // Promises 65535 schemas, but one of 55 bytes follows, so the count must be refused against
    // what is left of the image.
    manySchemas.I64(20500).I32(9).I32(65535);
    schema(manySchemas, 4, "Default");
    ImageBytes manyTables;
    manyTables.I64(20500).I32(9).I32(1);
    // The stream ends right after the table count, so nothing is left that could hold even one of
    // the 1000000 tables.
    manyTables.Base(4, "Default").Str("").Str("System").I32(0).I32(1000000);
    struct Case {
        const char* damage;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // A refused count leaves a blank where the object's name would be, because no object has been
    // read yet. The repeated ID is reported under Default, which had the 4 first, not under Other.
    const Case kCases[] = {
        {"two schemas of one ID", repeated.B,
         "Brevantix Error #100 There is an error in the metadata for the schema Default in the "
         "catalog Sales (The ID 4 is repeated in the image)"},
        {"a schema count the image cannot hold", manySchemas.B,
         "Brevantix Error #100 There is an error in the metadata for the schema  in the catalog "
         "Sales (The number of schemas in the image is not valid (65535))"},
        {"a table count the image cannot hold", manyTables.B,
         "Brevantix Error #100 There is an error in the metadata for the table  in the schema "
         "Default (The number of tables in the image is not valid (1000000))"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.damage);
        // A new target for each case, so that nothing left by one failed load can affect the next.
        TTestCatalog target(&Config);
        target.Name = "Sales";
        EXPECT_EQ(LoadError(target, c.bytes), c.message);
        EXPECT_EQ(Names(*target.Schemas), (std::vector<std::string>{"Information", "Default"}));
        EXPECT_EQ(target.Schemas->GetItem(0), target.InformationSchema);
        EXPECT_EQ(target.Schemas->GetItem(1), target.DefaultSchema);
        EXPECT_TRUE(target.InformationSchema->System);
        // Getting 1 shows that the failed load keeps no table number taken.
        EXPECT_EQ(target.GetFreeTableNumber(), 1);
    }
}

// An image that lost its Default schema and whose LastID lies below the
// IDs it holds: the Default schema is made again under an ID of its own, so
// that the catalog writes an image it can read back.
TEST_F(CatalogImages, AnImageWithoutItsDefaultSchemaGetsOneAgain) {
    ImageBytes image;
    image.I64(20500).I32(9).I32(1);
    // The ID 10 lies one above the LastID of 9 in the header, so counting on from LastID would
    // give an ID that is already in use.
    image.Base(10, "Stray").Str("").Str("System").I32(0).I32(0).I32(0).I32(0).I32(0);
    TTestCatalog target(&Config);
    TBVXMemoryStream stream;
    FillStream(stream, image.B);
    target.LoadFromStream(stream);
    // The new Default schema goes to the end, so it is not at index 1 here as it is in the other
    // catalogs.
    EXPECT_EQ(Names(*target.Schemas),
              (std::vector<std::string>{"Information", "Stray", "Default"}));
    EXPECT_EQ(target.Schemas->GetItem(2), target.DefaultSchema);
    // One above the highest ID in use, 10. Taking LastID + 1 would give 10 again, and the next
    // load would refuse the image for a repeated ID.
    EXPECT_EQ(target.DefaultSchema->ID, 11);
    TBVXMemoryStream again;
    target.SaveToStream(again, false);
    again.SetPosition(0);
    TTestCatalog copy(&Config);
    copy.LoadFromStream(again);
    EXPECT_TRUE(copy.Equals(target));
}

// An image of 2.03, written from its layout: the Default schema under an ID
// of its own, a table with its version in the base-table part and no
// PublishColumns, no views, a procedure and a function without
// ChangedVersion and without Attributes anywhere.
TEST_F(CatalogImages, AnImageOf203Reads) {
    ImageBytes image;
    image.I64(20300).I32(9);
    image.I32(1);                                    // schemas
    image.Base(2, "Default").Str("System").I32(0);   // schema, no grants
    image.I32(1);                                    // base tables
    image.Base(5, "T").Str("Administrator").I32(0);  // owner, no grants
    image.I32(0).I32(0).I32(0).I32(9);               // columns, indexes, triggers, lock
    // Of these values the test checks the 30000, which must arrive in the table's Version; the
    // others have to be there so that the later fields are read from the right place.
    image.I32(77).I64(30000).Bool(true).I32(24).I32(8192).I32(1024).I32(128);
    image.I32(0);                                                   // constraints
    image.I32(4096).I32(8192).I32(4096);                            // buffer sizes
    image.I32(16384).I32(3).Bool(true).I64(123456789).Str("{ID}");  // publishing
    image.I32(0);                                                   // views
    image.I32(1);                                                   // procedures
    image.Base(6, "Touch").Str("Administrator").I32(0);
    image.I32(0).I32(0).Str("PROCEDURE \"Touch\" () BEGIN END").Str("");
    image.I32(0);                                                        // parameters
    // A procedure has a result record too, with the same seven integers after its base part as a
    // parameter, all zero here.
    image.Base(0, "").I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // result
    image.I32(3);                                                        // lock number
    image.I32(1);                                                        // functions
    image.Base(7, "Twice").Str("Administrator").I32(0);
    // The leading 1, where the procedure has 0, makes the function riExternal; its text is empty
    // and "Lib" becomes its ModuleName.
    image.I32(1).I32(0).Str("").Str("Lib");
    image.I32(1).Base(8, "n").I32(pmIn).I32(kInteger).I32(0).I32(0).I32(4).I32(0).I32(0);
    image.Base(0, "Result").I32(pmResult).I32(kInteger).I32(0).I32(0).I32(4).I32(0).I32(0);
    image.I32(4);

    Catalog.Modified = true;
    TBVXMemoryStream stream;
    FillStream(stream, image.B);
    Catalog.LoadFromStream(stream);
    // Reading a field that 2.03 does not have, or leaving out one that it has, would shift all
    // that follows, so the end position checks the layout as a whole.
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_FALSE(Catalog.Modified);
    // Loading keeps the image's version and does not raise it to the engine's.
    EXPECT_EQ(Catalog.Version, 20300);
    EXPECT_EQ(Catalog.LastID, 9);
    EXPECT_EQ(Names(*Catalog.Schemas), (std::vector<std::string>{"Information", "Default"}));
    TBVXSchema& schema = Schema();
    // A new catalog's Default schema has ID 4; the load must replace it with the 2 from the image.
    EXPECT_EQ(schema.ID, 2);
    EXPECT_EQ(Catalog.Schemas->GetItem(1), &schema);
    ASSERT_EQ(schema.BaseTables->Count, 1);
    TBVXBaseTable* t = schema.BaseTables->GetItem(0);
    EXPECT_EQ(t->ID, 5);
    EXPECT_EQ(t->Version, 30000);
    EXPECT_EQ(t->LockNumber, 9);
    // Not in the image, so the load has to settle on 0, as it does for the procedure's
    // ChangedVersion.
    EXPECT_EQ(t->PublishColumns, 0);
    EXPECT_EQ(t->PublishID, "{ID}");
    EXPECT_EQ(schema.Views->Count, 0);
    ASSERT_EQ(schema.Procedures->Count, 1);
    TBVXProcedure* touch = schema.Procedures->GetItem(0);
    EXPECT_EQ(touch->Routine->Text, "PROCEDURE \"Touch\" () BEGIN END");
    EXPECT_EQ(touch->ChangedVersion, 0);
    EXPECT_EQ(touch->LockNumber, 3);
    // A body read from an image of this age is parsed with the legacy flag added to the usual
    // procedure flags.
    EXPECT_EQ(touch->Routine->ParseFlags(), BVX_PROCEDURE_BODY_FLAGS | BVX_LEGACY_BODY_FLAG);
    ASSERT_EQ(schema.Functions->Count, 1);
    TBVXFunction* twice = schema.Functions->GetItem(0);
    EXPECT_EQ(twice->Implementation, riExternal);
    EXPECT_EQ(twice->ModuleName, "Lib");
    ASSERT_EQ(twice->Params->Count, 1);
    EXPECT_EQ(twice->Params->GetItem(0)->Mode, pmIn);
    EXPECT_EQ(twice->Result->Name, "Result");
    EXPECT_EQ(twice->Result->Mode, pmResult);
    EXPECT_EQ(twice->LockNumber, 4);
    EXPECT_EQ(Names(*schema.Routines), (std::vector<std::string>{"Touch", "Twice"}));
}

// An image of 1.02: owners by ID, the table's triggers in its base-table
// part, no buffer sizes and nothing of publishing.
TEST_F(CatalogImages, AnImageOf102Reads) {
    // Taken from Config because the image stores the owner as a number, which the load must find
    // among the same configuration's users.
    const int32_t administrator = Config.AdministratorUser->ID;
    ImageBytes image;
    image.I64(10200).I32(6);
    image.I32(1);
    image.Base(2, "Default").I32(administrator).I32(0);
    image.I32(1);
    image.Base(5, "T").I32(administrator).I32(0);
    image.I32(0).I32(0).I32(9);  // columns, indexes, lock number
    image.I32(77).I64(20000).Bool(false).I32(24).I32(4096).I32(512);
    image.I32(0).I32(0);         // constraints, triggers
    image.I32(0).I32(0).I32(0);  // views, procedures, functions

    TBVXMemoryStream stream;
    FillStream(stream, image.B);
    Catalog.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_EQ(Catalog.Version, 10200);
    TBVXSchema& schema = Schema();
    // The stored ID has been turned into the user's name, for the schema here and for the table
    // below.
    EXPECT_EQ(schema.OwnerName, Config.AdministratorUser->Name);
    ASSERT_EQ(schema.BaseTables->Count, 1);
    TBVXBaseTable* t = schema.BaseTables->GetItem(0);
    EXPECT_EQ(t->OwnerName, Config.AdministratorUser->Name);
    EXPECT_EQ(t->LockNumber, 9);
    EXPECT_EQ(t->Version, 20000);
    // The image has no buffer sizes, so 32768 is what the load supplies by itself.
    EXPECT_EQ(t->MaxRowBufferSize, 32768);
    EXPECT_FALSE(t->Published);
}

// A catalog read from an image before 2.03 names a text index's word
// generator by ID; written at the current version it names it by name.
TEST_F(CatalogImages, AnOlderCatalogWrittenAgainKeepsItsTextIndexGenerators) {
    std::unique_ptr<TBVXConfigObject> made = Config.WordGenerators->NewItem();
    auto* generator = static_cast<TBVXWordGenerator*>(made.get());
    generator->Name = "Blanks";
    Config.WordGenerators->Add(made.release());
    generator->ID = 1000;  // the test configuration's IDs start again beside the built-in ones
    // Has to come before SetWordGenerator: under an old version the setter stores the generator's
    // ID and leaves the name empty, which is the state of a catalog read from an old image.
    Catalog.Version = 20000;
    auto* docs = Add<TBVXBaseTable>(*Schema().BaseTables, "Docs");
    AddColumn(*docs, "body", kChar, 100);
    std::unique_ptr<TBVXConfigObject> madeIndex = docs->Indexes->NewItem();
    auto* words = static_cast<TBVXIndex*>(madeIndex.get());
    words->Name = "Words";
    words->IndexType = itTextIndex;
    docs->Indexes->Add(madeIndex.release());
    words->SetWordGenerator(generator);
    // These are preconditions: with an ID of 0 or a name already filled in, the rest of the test
    // would prove nothing.
    ASSERT_NE(generator->ID, 0);
    ASSERT_EQ(words->WordGeneratorID, generator->ID);
    ASSERT_EQ(words->WordGenerator, "");

    // Raises the version alone. The index still holds ID 1000, so "Blanks" can reach the new image
    // only by looking the generator up in Config.
    Catalog.Version = BVX_CATALOG_VERSION;
    TBVXMemoryStream stream;
    Catalog.SaveToStream(stream, false);
    stream.SetPosition(0);
    TTestCatalog copy(&Config);
    copy.LoadFromStream(stream);
    const TBVXIndex* read = copy.DefaultSchema->BaseTables->GetItem(0)->Indexes->GetItem(0);
    EXPECT_EQ(read->WordGenerator, "Blanks");
    // At the current version the name is the reference, so no ID comes back beside it.
    EXPECT_EQ(read->WordGeneratorID, 0);
}

TEST_F(CatalogImages, AssignCopiesVersionLastIDAndSchemas) {
    FillCatalog();
    TTestCatalog copy(&Config);
    copy.Assign(Catalog);
    EXPECT_EQ(copy.Version, Catalog.Version);
    EXPECT_EQ(copy.LastID, Catalog.LastID);
    EXPECT_TRUE(copy.Equals(Catalog));
    // The copy's shortcuts must point to schemas in its own list, not to those of the source.
    EXPECT_EQ(copy.Schemas->GetItem(0), copy.InformationSchema);
    EXPECT_EQ(copy.Schemas->GetItem(1), copy.DefaultSchema);
    EXPECT_EQ(Names(*copy.DefaultSchema->VirtualTables),
              (std::vector<std::string>{"Orders", "BigOrders"}));
    copy.Version = 20400;
    EXPECT_FALSE(copy.Equals(Catalog));
    // Puts the version back, so that the next inequality can come from the function's text alone.
    copy.Version = Catalog.Version;
    copy.DefaultSchema->Functions->GetItem(0)->Routine->SetText(
        "FUNCTION \"Twice\" () RETURNS INTEGER BEGIN RETURN 2; END");
    EXPECT_FALSE(copy.Equals(Catalog));
}

TEST_F(CatalogImages, ValidationReachesTheSchemas) {
    auto* t = Add<TBVXBaseTable>(*Schema().BaseTables, "T");
    AddColumn(*t, "a", kInteger);
    // Written straight into the field. Validate is called on the catalog and has to go down
    // through the schema to the table to find that 1 is below 4096.
    t->MaxRowBufferSize = 1;
    EXPECT_EQ(std::string(CatchEngineError([&] { Catalog.Validate(); }).what()),
              "Brevantix Error #100 There is an error in the metadata for the table T in the "
              "schema Default (The row buffer size is below the minimum of 4096)");
}

// A list class of the tests that defines a system table "Parts": a name
// column with its index, after the storage settings of every system table.
class TTestParts : public TBVXConfigObjects {
  public:
    // The static is built on the first call and stays at one address, so the case table below can
    // keep a pointer to it. It ties together the parent class, the factory, the system table's
    // name and the function that defines its columns.
    static const TBVXConfigObjectsClassRef& ClassType() {
        static const TBVXConfigObjectsClassRef ref(
            "TTestParts", &TBVXConfigObjects::ClassType(),
            platform::MakeFactory<TTestParts, TBVXConfigObject, TBVXConfig*>(),
            [] { return std::string("Parts"); }, &DefineSystemTable);
        return ref;
    }
    // Static, since it is passed as a plain function and runs without a list object; it changes
    // the table it is given and does not create one.
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table) {
        (void)Catalog;
        Table->SetBlobBlockSize(64);
        Table->SetMaxRowBufferSize(4096);
        std::unique_ptr<TBVXConfigObject> made = Table->Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = "Name";
        column->SetDataType(kChar);
        column->SetLength(40);
        Table->Columns->Add(made.release());
    }
    // The factory in ClassType names TBVXConfig* as its argument, so a constructor taking one is
    // needed.
    explicit TTestParts(TBVXConfig* ARoot) : TBVXConfigObjects(ARoot) {}
};

TEST_F(CatalogImages, ListClassesDefineSystemTablesInTheCatalog) {
    struct Case {
        const TBVXConfigObjectsClassRef* ref;
        std::string table;
        std::vector<std::string> columns;
        int32_t blobBlockSize;
    };
    // One list class of the tests and one of the engine go through the same calls, so the
    // mechanism is checked apart from the real column lists.
    const Case kCases[] = {
        {&TTestParts::ClassType(), "Parts", {"Name"}, 64},
        {&TBVXDatabaseContainers::ClassType(),
         "Databases",
         {"Name", "Description", "Attributes", "Path", "InMemory", "EncryptedCatalog",
          "DefaultCollation", "CatalogVersion"},
         64},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.table);
        // The table gets its name from the class reference, so the later check on the name tests
        // GetSystemTableName and not the definition function.
        auto* table =
            Add<TBVXBaseTable>(*Catalog.InformationSchema->BaseTables, c.ref->GetSystemTableName());
        const int32_t blobBlockSize = table->BlobBlockSize;
        c.ref->DefineSystemTable(&Catalog, table);
        EXPECT_EQ(table->Name, c.table);
        EXPECT_EQ(Names(*table->Columns), c.columns);
        EXPECT_EQ(table->BlobBlockSize, c.blobBlockSize ? c.blobBlockSize : blobBlockSize);
    }
}

}  // namespace
}  // namespace catalog_test
}  // namespace dbengine
