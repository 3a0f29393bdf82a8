// Routines and schemas: parameters and results, the name rules across a
// schema's lists, free lock numbers, body dependencies and renames, external
// routines in a routines module, and routine images.
#include "dbengine/catalog/routines.h"

#include <gtest/gtest.h>

#include <string>

#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/params.h"

namespace dbengine {
namespace routines_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::kChar;
using testing::kInteger;

// Builds routines, tables and schemas directly in memory and checks the rules their lists and
// setters keep. The first fixtures work on a separate schema named Default, and RoutineDefinitions
// adds statements compiled from CREATE text, whose trees supply parameters, result and
// implementation. The later fixtures use the schemas the catalog itself owns, for lock numbers,
// the limit on tables, working copies and references to modules. New items belong to a unique_ptr
// until a list takes them over.
class Routines : public CatalogFixture {
  protected:
    void SetUp() override {
        // Routines take their ChangedVersion from the catalog, so the version has to be set before
        // a test creates one.
        Catalog.Version = BVX_CATALOG_VERSION;
        // The name appears in the messages about duplicates that the tests compare word for word.
        Schema.Name = "Default";
    }

    TBVXSchema Schema{&Config, &Catalog};

    template <class T>
    T* Add(TBVXPrivilegedCatalogObjects& List, const std::string& AName,
           const std::string& Body = "") {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = List.NewItemFor(nullptr);
        auto* object = static_cast<T*>(made.get());
        object->Name = AName;
        // Tables have no Routine member, so the branch must be discarded at compile time. An
        // ordinary if would not compile for TBVXBaseTable.
        if constexpr (std::is_base_of_v<TBVXRoutine, T>) object->Routine->SetText(Body);
        // The pointer is released only after Add returns. When Add refuses a duplicate name, the
        // unique_ptr still owns the object and frees it.
        List.Add(object);
        made.release();
        return object;
    }
};

TEST_F(Routines, ResultsAndParametersAsTheirKindsGiveThem) {
    auto* f = Add<TBVXFunction>(*Schema.Functions, "f");
    auto* p = Add<TBVXProcedure>(*Schema.Procedures, "p");
    EXPECT_EQ(f->GetTypeName(), "function");
    EXPECT_EQ(p->GetTypeName(), "procedure");
    // A function starts with a named result of mode pmResult, while a procedure has the same
    // Result object with no mode and no name, so callers can read it for either kind.
    EXPECT_EQ(f->Result->Mode, pmResult);
    EXPECT_EQ(f->Result->Name, "Result");
    EXPECT_EQ(p->Result->Mode, pmNone);
    EXPECT_EQ(p->Result->Name, "");
    EXPECT_EQ(p->Params->Count, 0);
    EXPECT_EQ(dynamic_cast<TBVXFunctionParams*>(f->Params.get()) != nullptr, true);
    EXPECT_EQ(dynamic_cast<TBVXProcedureParams*>(p->Params.get()) != nullptr, true);

    TBVXRoutineParam param(&Config, &Catalog);
    param.SetDataType(kChar);
    param.SetLength(40);
    EXPECT_EQ(param.Length, 40);
    EXPECT_EQ(param.StorageSize, 44);  // a parameter's length prefix is 4 bytes
    param.SetScale(2);
    EXPECT_EQ(param.Scale, 0);  // only decimals keep a scale
    // Changing the type discards what belonged to the old one: the length goes from 40 to 0 and
    // the storage from 44 to 4 bytes.
    param.SetDataType(kInteger);
    EXPECT_EQ(param.Length, 0);
    EXPECT_EQ(param.StorageSize, 4);
}

TEST_F(Routines, RoutinesHoldOnlyTheExecutePrivilege) {
    auto* f = Add<TBVXFunction>(*Schema.Functions, "f");
    f->GrantAllPrivileges(nullptr, *Config.PublicRole);
    // Granting all privileges on a routine leaves a single entry, because execution is the only
    // one it has.
    ASSERT_EQ(f->Privileges->Count, 1);
    EXPECT_EQ(f->Privileges->Item(0)->PrivilegeIndex, piExecute);
    f->LockNumber = 2;
    EXPECT_EQ(f->LockOffset(1), 33570817 + 4096);
    EXPECT_EQ(f->LockLength(2), 4096);
    // An argument the routine has no lock for gives 0 instead of an error, for the offset as well
    // as for the length.
    EXPECT_EQ(f->LockOffset(3), 0);
    EXPECT_EQ(f->LockLength(5), 0);
}

TEST_F(Routines, NamesAreUniqueAcrossASchemasLists) {
    Add<TBVXFunction>(*Schema.Functions, "Twice");
    Add<TBVXBaseTable>(*Schema.BaseTables, "Orders");
    EXPECT_EQ(std::string(CatchEngineError([&] {
                              // The comparison ignores case and reaches over to the functions. The
                              // message gives the kind and spelling of the object that was there
                              // first, not of the new one.
                              Add<TBVXProcedure>(*Schema.Procedures, "twice");
                          }).what()),
              "Brevantix Error #400 The function Twice already exists in the schema Default");
    EXPECT_EQ(std::string(CatchEngineError([&] {
                              Add<TBVXBaseTable>(*Schema.TemporaryTables, "ORDERS");
                          }).what()),
              "Brevantix Error #400 The table Orders already exists in the schema Default");
    // Routines and VirtualTables combine the separate lists of the schema. A count of 1 in each
    // shows that the refused objects did not get in by that way either.
    EXPECT_EQ(Schema.Routines->Count, 1);
    EXPECT_EQ(Schema.VirtualTables->Count, 1);
    EXPECT_EQ(Schema.TemporaryTables->Count, 0);
}

TEST_F(Routines, FreeLockNumbersFillTheFirstGap) {
    EXPECT_EQ(Schema.GetFreeTableNumber(), 1);
    EXPECT_EQ(Schema.GetFreeRoutineNumber(), 1);
    // The numbers are assigned out of order and with a gap. The answer 3 shows that the search
    // does not depend on list order and does not just add one to the highest number, which would
    // give 5.
    for (int32_t number : {4, 2, 1}) {
        auto* t = Add<TBVXBaseTable>(*Schema.BaseTables, "T" + std::to_string(number));
        t->LockNumber = number;
    }
    EXPECT_EQ(Schema.GetFreeTableNumber(), 3);
    auto* p = Add<TBVXProcedure>(*Schema.Procedures, "p");
    // Routines are numbered apart from tables: p may hold 1 although the table T1 holds it too,
    // and the next free routine number is then 2.
    p->LockNumber = 1;
    EXPECT_EQ(Schema.GetFreeRoutineNumber(), 2);
}

TEST_F(Routines, AFunctionCallingItselfRecordsNoDependency) {
    auto* f = Add<TBVXFunction>(*Schema.Functions, "f",
                                "FUNCTION f (n SMALLINT) RETURNS BIGINT BEGIN RETURN f(n); END");
    f->Compile();
    // The tree proves that the body was compiled, so the empty list below is not merely a list
    // nobody filled.
    EXPECT_TRUE(f->Routine->Tree != nullptr);
    // A recorded call to itself would make the function its own dependant.
    EXPECT_EQ(f->SelectedFunctions->Count, 0);
    f->Uncompile();
}

TEST_F(Routines, ChangedVersionGatesTheLegacyNameReading) {
    auto* f = Add<TBVXFunction>(*Schema.Functions, "f");
    auto* p = Add<TBVXProcedure>(*Schema.Procedures, "p");
    EXPECT_EQ(f->ChangedVersion, BVX_CATALOG_VERSION);
    EXPECT_EQ(f->Routine->ParseFlags(), BVX_FUNCTION_BODY_FLAGS);
    EXPECT_EQ(p->Routine->ParseFlags(), BVX_PROCEDURE_BODY_FLAGS);
    // Assigned to the field directly, because a setter would put the catalog's version back. The
    // flags follow the current value, so the legacy flag appears at once.
    f->ChangedVersion = 20300;
    EXPECT_EQ(f->Routine->ParseFlags(), BVX_FUNCTION_BODY_FLAGS | BVX_LEGACY_BODY_FLAG);
    f->SetLockNumber(5);  // a change records the catalog's version
    EXPECT_EQ(f->ChangedVersion, BVX_CATALOG_VERSION);
}

TEST_F(Routines, AModuleRenameReachesTheRoutinesUsingIt) {
    TBVXModule* module = testing::AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    auto* echo = Add<TBVXFunction>(*Schema.Functions, "Echo");
    echo->SetImplementation(riExternal);
    // The module is called Ext. The lower-case spelling must still lead to it, both for the
    // dependency and for GetModule.
    echo->SetModuleName("ext");
    auto* other = Add<TBVXFunction>(*Schema.Functions, "Other");

    module->ClearDependencies();
    // Other names no module, so it reports nothing and echo remains the only dependant.
    for (TBVXFunction* f : {echo, other}) f->ReportReferenceTo(*module);
    ASSERT_TRUE(module->HasDependencies());
    EXPECT_EQ(module->GetDependencies().Count, 1);
    EXPECT_EQ(module->GetDependencies().Items[0], echo);

    // The external routine runs in one instance of the module.
    TBVXParamValues values;
    // The call loads the module and leaves a handle behind, which UnloadExternal then gives up.
    echo->CallExternal(values);
    EXPECT_NE(echo->ExternalHandle, nullptr);
    EXPECT_EQ(echo->GetModule(), module);
    echo->UnloadExternal();
    EXPECT_EQ(echo->ExternalHandle, nullptr);

    // Only a routine that uses the module takes the new name. The empty name of Other must not
    // turn into Lib.
    for (TBVXFunction* f : {echo, other}) f->RenameReferenceTo(*module, "Lib");
    EXPECT_EQ(echo->ModuleName, "Lib");
    EXPECT_EQ(other->ModuleName, "");
}

// The parameters, result and implementation of a routine come from its
// validated CREATE statement.
class RoutineDefinitions : public Routines {
  protected:
    // The validated statement of Text; the caller frees it with the
    // statement object.
    const TBVXExprToken* Define(TBVXCatalogStatement& Statement, const std::string& Text) {
        // The catalog and the text have to be in place before Compile. The statement comes from
        // the caller because the returned tree lives only as long as it does; a statement local to
        // this method would leave a dangling pointer.
        Statement.SetCatalog(&Catalog);
        Statement.SetText(Text);
        Statement.Compile();
        return Statement.Tree;
    }
};

TEST_F(RoutineDefinitions, ParametersAndResultComeFromTheStatement) {
    TBVXCatalogStatement statement(nullptr);
    const TBVXExprToken* create =
        Define(statement,
               "CREATE FUNCTION Fit (IN a INTEGER, OUT b VARCHAR(20), INOUT c DECIMAL(10, 2) "
               "DESCRIPTION 'the third', d SMALLINT) RETURNS CHAR(30) BEGIN RETURN 'x'; END");
    auto* f = Add<TBVXFunction>(*Schema.Functions, "Fit");
    std::unique_ptr<TBVXConfigObject> old = f->Params->NewItem();
    old->Name = "old";
    f->Params->Add(old.release());  // a parameter from before goes
    f->DefineParams(create);
    f->DefineResult(create);
    // A statement with a SQL body goes through the same call as an external one and yields riSQL.
    f->SetExternal(create);
    struct Expected {
        const char* name;
        int32_t mode, dataType, subType, length, scale;
        const char* description;
    };
    // VARCHAR is stored as the character type with the variable subtype, and the CHAR result
    // checked further down differs from it only in its subtype and length. Of DECIMAL(10, 2) the
    // scale 2 is kept, while the length stays 0.
    const Expected kParams[] = {
        {"a", pmIn, kInteger, 0, 0, 0, ""},
        {"b", pmOut, kChar, static_cast<int32_t>(SUBTYPE_VARIABLE), 20, 0, ""},
        {"c", pmInOut, static_cast<int32_t>(DATATYPE_DECIMAL), 0, 0, 2, "the third"},
        {"d", pmIn, static_cast<int32_t>(DATATYPE_SMALLINT), 0, 0, 0, ""},  // IN by default
    };
    ASSERT_EQ(f->Params->Count, 4);
    for (int32_t i = 0; i < 4; ++i) {
        const Expected& e = kParams[i];
        SCOPED_TRACE(e.name);
        const TBVXRoutineParam* p = f->Params->GetItem(i);
        EXPECT_EQ(p->Name, e.name);
        EXPECT_EQ(p->Mode, e.mode);
        EXPECT_EQ(p->DataType, e.dataType);
        EXPECT_EQ(p->SubType, e.subType);
        EXPECT_EQ(p->Length, e.length);
        EXPECT_EQ(p->Scale, e.scale);
        EXPECT_EQ(p->Description, e.description);
    }
    EXPECT_EQ(f->Result->Name, "Result");
    EXPECT_EQ(f->Result->Mode, pmResult);
    EXPECT_EQ(f->Result->DataType, kChar);
    EXPECT_EQ(f->Result->SubType, static_cast<int32_t>(SUBTYPE_FIXED));
    EXPECT_EQ(f->Result->Length, 30);
    EXPECT_EQ(f->Implementation, riSQL);

    // A procedure's statement has no RETURNS: its result is reset.
    TBVXCatalogStatement procedure(nullptr);
    const TBVXExprToken* createProcedure =
        Define(procedure, "CREATE PROCEDURE Touch (INOUT n INTEGER) BEGIN END");
    // The statement is applied to the function, which already has a CHAR(30) result, so the check
    // shows existing values being reset and not just untouched defaults.
    f->DefineResult(createProcedure);
    EXPECT_EQ(f->Result->Mode, pmNone);
    EXPECT_EQ(f->Result->Name, "");
    EXPECT_EQ(f->Result->DataType, 0);
    auto* p = Add<TBVXProcedure>(*Schema.Procedures, "Touch");
    p->DefineParams(ItemAt(createProcedure, kDefinitionObject));  // the routine token too
    ASSERT_EQ(p->Params->Count, 1);
    EXPECT_EQ(p->Params->GetItem(0)->Mode, pmInOut);
}

TEST_F(RoutineDefinitions, ExternalRoutinesNameAnExternalRoutinesModule) {
    testing::AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    testing::AddModule(Config, "Strip", BVX_TEST_MODULE_FILTER);
    auto* f = Add<TBVXFunction>(*Schema.Functions, "Echo");
    struct Case {
        const char* text;
        const char* error;  // empty: defined
        int32_t implementation;
        const char* moduleName;
    };
    // One function goes through all the cases, so their order matters. The first stores Ext in the
    // module's own spelling although the text says ext. The second returns to SQL but keeps the
    // module name, and the two failing cases must leave exactly that state, riSQL with Ext.
    const Case kCases[] = {
        {"CREATE FUNCTION Echo (n INTEGER) RETURNS INTEGER EXTERNAL NAME ext", "", riExternal,
         "Ext"},
        {"CREATE FUNCTION Echo (n INTEGER) RETURNS INTEGER BEGIN RETURN n; END", "", riSQL, "Ext"},
        {"CREATE FUNCTION Echo (n INTEGER) RETURNS INTEGER EXTERNAL NAME Nowhere",
         "Brevantix Error #401 The module Nowhere does not exist", riSQL, "Ext"},
        {"CREATE FUNCTION Echo (n INTEGER) RETURNS INTEGER EXTERNAL NAME Strip",
         "Brevantix Error #202 An error occurred with the module Strip (The module is not a "
         "External Routines module)",
         riSQL, "Ext"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXCatalogStatement statement(nullptr);
        const TBVXExprToken* create = Define(statement, c.text);
        if (*c.error)
            EXPECT_EQ(std::string(CatchEngineError([&] { f->SetExternal(create); }).what()),
                      c.error);
        else
            f->SetExternal(create);
        // Checked after failures as well: a refused module must not leave the function half
        // changed.
        EXPECT_EQ(f->Implementation, c.implementation);
        EXPECT_EQ(f->ModuleName, c.moduleName);
    }
}

TEST_F(Routines, ImagesRoundTrip) {
    auto* f = Add<TBVXFunction>(*Schema.Functions, "f",
                                "FUNCTION f (n SMALLINT) RETURNS BIGINT BEGIN RETURN n; END");
    std::unique_ptr<TBVXConfigObject> made = f->Params->NewItem();
    auto* n = static_cast<TBVXRoutineParam*>(made.get());
    n->Name = "n";
    n->SetMode(pmIn);
    n->SetDataType(static_cast<int32_t>(DATATYPE_SMALLINT));
    f->Params->Add(made.release());
    f->Result->SetDataType(static_cast<int32_t>(DATATYPE_BIGINT));
    // The setter also records the catalog's version, which the copy has to bring back from the
    // stream.
    f->SetLockNumber(3);
    TBVXMemoryStream stream;
    f->SaveToStream(stream, false);
    // Saving leaves the position at the end of the image, so reading has to start from the
    // beginning again.
    stream.SetPosition(0);
    TBVXFunction copy(&Config, &Catalog, nullptr);
    copy.LoadFromStream(stream);
    // Loading must use up exactly the bytes that were saved. A field that is written but not read,
    // or the reverse, would show here.
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_TRUE(copy.Equals(*f));
    EXPECT_EQ(copy.ChangedVersion, f->ChangedVersion);
    EXPECT_EQ(copy.Params->GetItem(0)->Mode, pmIn);
}

}  // namespace
}  // namespace routines_test
}  // namespace dbengine

namespace dbengine {
namespace routines_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;

// Uses the catalog of the fixture as it was constructed, without a schema of its own.
class CatalogSchemas : public CatalogFixture {};

TEST_F(CatalogSchemas, ACatalogHoldsTheInformationAndDefaultSchemas) {
    ASSERT_EQ(Catalog.Schemas->Count, 2);
    // The order is fixed: the information schema is at index 0 and the default schema at index 1.
    EXPECT_EQ(Catalog.Schemas->GetItem(0), Catalog.InformationSchema);
    EXPECT_EQ(Catalog.Schemas->GetItem(1), Catalog.DefaultSchema);
    EXPECT_EQ(Catalog.InformationSchema->Name, "Information");
    EXPECT_EQ(Catalog.InformationSchema->Description, "Information Schema");
    EXPECT_TRUE(Catalog.InformationSchema->System);
    EXPECT_EQ(Catalog.DefaultSchema->Name, "Default");
    EXPECT_EQ(Catalog.DefaultSchema->Description, "Default Schema");
    EXPECT_FALSE(Catalog.DefaultSchema->System);
    // Creating the two built-in schemas does not count as a change to the catalog.
    EXPECT_FALSE(Catalog.Modified);
    // The setting passes from the catalog to its schemas and from there to their lists.
    Catalog.SetTemporary(true);
    EXPECT_TRUE(Catalog.DefaultSchema->Temporary);
    EXPECT_TRUE(Catalog.DefaultSchema->BaseTables->Temporary);
    Catalog.SetTemporary(false);
}

TEST_F(CatalogSchemas, LockNumbersReuseTheFirstGap) {
    Catalog.Version = BVX_CATALOG_VERSION;
    EXPECT_EQ(Catalog.GetFreeTableNumber(), 1);
    TBVXBaseTables& tables = *Catalog.DefaultSchema->BaseTables;
    for (int32_t number : {1, 2, 4}) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = tables.NewItemFor(nullptr);
        auto* table = static_cast<TBVXBaseTable*>(made.get());
        table->Name = "T" + std::to_string(number);
        table->LockNumber = number;
        tables.Add(made.release());
    }
    // With 1, 2 and 4 taken, the first gap is 3.
    EXPECT_EQ(Catalog.GetFreeTableNumber(), 3);
    TBVXConfigObject* second = tables.FindByName("T2", true);
    // Extract takes the table out of the list without freeing it, so the test has to delete it.
    // That opens a lower gap, and the next free number drops from 3 to 2.
    tables.Extract(second);
    delete second;
    EXPECT_EQ(Catalog.GetFreeTableNumber(), 2);
    EXPECT_EQ(Catalog.GetFreeRoutineNumber(), 1);
}

// The table that brings the tables and views of a schema to 4096 is refused
// after it was added; its caller cancels the update.
TEST_F(CatalogSchemas, TheTableThatWouldMake4096IsRefused) {
    TBVXBaseTables& tables = *Catalog.DefaultSchema->BaseTables;
    // One table fewer than the limit, so the next Add is the one that reaches 4096.
    for (int32_t i = 1; i <= 4095; ++i) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made = tables.NewItemFor(nullptr);
        made->Name = "T" + std::to_string(i);
        tables.Add(made.release());
    }
    std::unique_ptr<TBVXPrivilegedConfigObject> made = tables.NewItemFor(nullptr);
    made->Name = "Last";
    // Released before Add, unlike in the helper further up: this refusal comes when the list
    // already holds the table, and a unique_ptr that still owned it would delete it a second time.
    TBVXConfigObject* last = made.release();
    EXPECT_EQ(std::string(CatchEngineError([&] { tables.Add(last); }).what()),
              "Brevantix Error #405 The maximum number of table or views in the schema Default "
              "has been reached (4096)");
    ASSERT_EQ(tables.Count, 4096);
    // The table is taken out by hand, and it must vanish from the combined VirtualTables list as
    // well, which goes back to 4095.
    tables.Extract(last);
    delete last;
    EXPECT_EQ(Catalog.DefaultSchema->VirtualTables->Count, 4095);
}

}  // namespace
}  // namespace routines_test
}  // namespace dbengine

namespace dbengine {
namespace routines_test {
namespace {

using testing::CatalogFixture;

// Looks up tables and module references through a catalog whose version is set before objects are
// added.
class CatalogReferences : public CatalogFixture {
  protected:
    void SetUp() override { Catalog.Version = BVX_CATALOG_VERSION; }
};

TEST_F(CatalogReferences, ATableWithAWorkingCopyAnswersWithTheCopy) {
    TBVXSchema& schema = *Catalog.DefaultSchema;
    std::unique_ptr<TBVXPrivilegedConfigObject> made = schema.BaseTables->NewItemFor(nullptr);
    auto* table = static_cast<TBVXBaseTable*>(made.get());
    table->Name = "Orders";
    schema.BaseTables->Add(made.release());
    std::unique_ptr<TBVXPrivilegedConfigObject> copyMade =
        schema.TemporaryTables->NewItemFor(nullptr);
    auto* copy = static_cast<TBVXBaseTable*>(copyMade.get());
    copy->Name = "Orders0001";
    copy->WorkingCopy = true;
    // The copy is tied to its table by the shared ID. Its name and its list are different.
    copy->ID = table->ID;
    schema.TemporaryTables->Add(copyMade.release());

    // The qualified call avoids virtual dispatch, so the answer comes from TBVXCatalog itself and
    // not from an override. The copy exists already, but it is not returned until the table's flag
    // is set.
    EXPECT_EQ(Catalog.TBVXCatalog::FindBaseTableByID(table->ID, true), table);
    table->HasWorkingCopy = true;
    EXPECT_EQ(Catalog.TBVXCatalog::FindBaseTableByID(table->ID, true), copy);
    // Clearing the dependencies also resets HasWorkingCopy, so the lookup returns to the original
    // table although the copy is still in its list.
    table->ClearDependencies();  // the update ended
    EXPECT_FALSE(table->HasWorkingCopy);
    EXPECT_EQ(Catalog.TBVXCatalog::FindBaseTableByID(table->ID, true), table);
}

TEST_F(CatalogReferences, ModulesFindTheRoutinesThatUseThemInTheDefaultSchema) {
    TBVXModule* module = testing::AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    std::unique_ptr<TBVXPrivilegedConfigObject> routine =
        Catalog.DefaultSchema->Procedures->NewItemFor(nullptr);
    auto* echo = static_cast<TBVXProcedure*>(routine.get());
    echo->Name = "Echo";
    echo->SetImplementation(riExternal);
    echo->SetModuleName("Ext");
    Catalog.DefaultSchema->Procedures->Add(routine.release());

    module->ClearDependencies();
    // The request is made to the catalog, which has to find the procedure in its default schema by
    // itself.
    Catalog.TBVXCatalog::ReportReferencesTo(*module);
    ASSERT_TRUE(module->HasDependencies());
    EXPECT_EQ(module->GetDependencies().Items, std::vector<TBVXConfigObject*>{echo});
    // The rename takes the same route through the catalog and changes the module name stored in
    // the procedure.
    Catalog.TBVXCatalog::RenameReferencesTo(*module, "Library");
    EXPECT_EQ(echo->ModuleName, "Library");
}

}  // namespace
}  // namespace routines_test
}  // namespace dbengine
