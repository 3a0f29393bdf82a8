// The definers of the Information tables: the columns after "__RowID" with
// their types and collations, the indexes named after their column, and the
// storage settings of every table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/information_support.h"
#include "dbengine/catalog/views.h"

namespace dbengine {
namespace information_define_test {
namespace {

using testing::DefineInformationTableIn;
using testing::kInteger;
using testing::RealCatalogFixture;

// One definer and what it must build.
struct DefinerCase {
    // Plain pointers to static functions, so a case can ask for the name and run the definer
    // without making an object of the list class.
    TBVXConfigObjectsClassRef::SystemTableNameFunc Name;
    TBVXConfigObjectsClassRef::DefineSystemTableFunc Define;
    // The name the definer's class must report, spelled out here so that Name() is checked against
    // a text of its own. It also labels the failures of the case.
    const char* TableName;
    // "Name TYPE", with " CI" for a case-insensitive collation; "__RowID"
    // first.
    std::vector<std::string> Columns;
    // "Index Name(Column)" per index after the hidden primary key's.
    std::vector<std::string> Indexes;
};

// The four privilege tables share this layout and the indexes below, so a change to one of them
// alone needs a list of its own in Cases().
const std::vector<std::string> kPrivilegeColumns = {
    "__RowID INTEGER", "Name VARCHAR(40) CI", "Privilege VARCHAR(15) CI",
    "GrantedTo VARCHAR(40) CI", "GrantedBy VARCHAR(40) CI"};
// Only the object's name and the grantee are indexed; Privilege and GrantedBy have no index.
const std::vector<std::string> kPrivilegeIndexes = {"Name(Name)", "GrantedTo(GrantedTo)"};

// One case for each of the 21 Information tables. The lists are compared as whole vectors, so the
// order of the columns and of the indexes counts as much as their content. The test defines all
// the cases in one catalog, so each table name may occur just once.
std::vector<DefinerCase> Cases() {
    return {
        {&TBVXDependencies::GetSystemTableName,
         &TBVXDependencies::DefineSystemTable,
         "Dependencies",
         {"__RowID INTEGER", "ParentName VARCHAR(40) CI", "ParentType VARCHAR(15) CI",
          "Name VARCHAR(40) CI", "Type VARCHAR(15) CI", "DependentParentName VARCHAR(40) CI",
          "DependentParentType VARCHAR(15) CI", "DependentName VARCHAR(40) CI",
          "DependentType VARCHAR(40) CI"},
         {"ParentName(ParentName)", "ParentType(ParentType)", "Name(Name)", "Type(Type)",
          "DependentParentName(DependentParentName)", "DependentParentType(DependentParentType)",
          "DependentName(DependentName)", "DependentType(DependentType)"}},
        {&TBVXBaseTables::GetSystemTableName,
         &TBVXBaseTables::DefineSystemTable,
         "Tables",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "ReadOnly BOOLEAN", "Encrypted BOOLEAN", "RowSize INTEGER",
          "IndexPageSize INTEGER", "BlobBlockSize INTEGER", "PublishBlockSize INTEGER",
          "PublishCompression INTEGER", "MaxRowBufferSize INTEGER", "MaxIndexBufferSize INTEGER",
          "MaxBlobBufferSize INTEGER", "MaxPublishBufferSize INTEGER", "Published BOOLEAN",
          "PublishedOn TIMESTAMP", "PublishID VARCHAR(60) CI"},
         {"Name(Name)"}},
        {&TBVXTemporaryTables::GetSystemTableName,
         &TBVXTemporaryTables::DefineSystemTable,
         "TemporaryTables",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "ReadOnly BOOLEAN", "Encrypted BOOLEAN", "RowSize INTEGER",
          "IndexPageSize INTEGER", "BlobBlockSize INTEGER", "MaxRowBufferSize INTEGER",
          "MaxIndexBufferSize INTEGER", "MaxBlobBufferSize INTEGER"},
         {"Name(Name)"}},
        {&TBVXTablePrivileges::GetSystemTableName, &TBVXTablePrivileges::DefineSystemTable,
         "TablePrivileges", kPrivilegeColumns, kPrivilegeIndexes},
        {&TBVXColumns::GetSystemTableName,
         &TBVXColumns::DefineSystemTable,
         "TableColumns",
         {"__RowID INTEGER",
          "TableName VARCHAR(40) CI",
          "Name VARCHAR(40) CI",
          "Description CLOB",
          "Type VARCHAR(30) CI",
          "Collation VARCHAR(40) CI",
          "Length INTEGER",
          "Precision INTEGER",
          "Scale INTEGER",
          "BlobCompression INTEGER",
          "Nullable BOOLEAN",
          "ErrorCode INTEGER",
          "ErrorMessage CLOB",
          "Generated BOOLEAN",
          "GeneratedWhen VARCHAR(15) CI",
          "GenerateExpr CLOB",
          "Identity BOOLEAN",
          "IdentitySeed INTEGER",
          "IdentityIncrement INTEGER",
          "Computed BOOLEAN",
          "ComputeExpr CLOB",
          "DefaultExpr CLOB",
          "OrdinalPos INTEGER"},
         {"TableName(TableName)", "Name(Name)"}},
        {&TBVXConstraints::GetSystemTableName,
         &TBVXConstraints::DefineSystemTable,
         "Constraints",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "Name VARCHAR(40) CI", "Description CLOB",
          "Type VARCHAR(15) CI", "EnforcingIndex VARCHAR(40) CI", "TargetTable VARCHAR(40) CI",
          "TargetTableConstraint VARCHAR(40) CI", "UpdateAction VARCHAR(15) CI",
          "DeleteAction VARCHAR(15) CI", "CheckExpr CLOB", "ErrorCode INTEGER",
          "ErrorMessage CLOB"},
         {"TableName(TableName)", "Name(Name)", "Type(Type)", "TargetTable(TargetTable)"}},
        {&TBVXConstraintColumns::GetSystemTableName,
         &TBVXConstraintColumns::DefineSystemTable,
         "ConstraintColumns",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "ConstraintName VARCHAR(40) CI",
          "ColumnName VARCHAR(40) CI", "OrdinalPos INTEGER"},
         {"TableName(TableName)", "ConstraintName(ConstraintName)", "ColumnName(ColumnName)"}},
        {&TBVXIndexes::GetSystemTableName,
         &TBVXIndexes::DefineSystemTable,
         "Indexes",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "Name VARCHAR(40) CI", "Description CLOB",
          "Type VARCHAR(15) CI", "OwnerConstraint VARCHAR(40) CI", "IndexedWordLength INTEGER",
          "FilterTypeColumn VARCHAR(40) CI", "WordGenerator VARCHAR(40) CI"},
         {"TableName(TableName)", "Name(Name)", "Type(Type)"}},
        {&TBVXIndexColumns::GetSystemTableName,
         &TBVXIndexColumns::DefineSystemTable,
         "IndexColumns",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "IndexName VARCHAR(40) CI",
          "ColumnName VARCHAR(40) CI", "Descending BOOLEAN", "Collation VARCHAR(40) CI",
          "OrdinalPos INTEGER"},
         {"TableName(TableName)", "IndexName(IndexName)", "ColumnName(ColumnName)"}},
        {&TBVXTriggers::GetSystemTableName,
         &TBVXTriggers::DefineSystemTable,
         "Triggers",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "Name VARCHAR(40) CI", "Description CLOB",
          "ActionTime VARCHAR(15) CI", "ActionType VARCHAR(15) CI", "Condition CLOB",
          "Definition CLOB", "Enabled BOOLEAN", "OrdinalPos INTEGER"},
         {"TableName(TableName)", "Name(Name)"}},
        {&TBVXTriggerColumns::GetSystemTableName,
         &TBVXTriggerColumns::DefineSystemTable,
         "TriggerColumns",
         {"__RowID INTEGER", "TableName VARCHAR(40) CI", "TriggerName VARCHAR(40) CI",
          "ColumnName VARCHAR(40) CI", "OrdinalPos INTEGER"},
         {"TableName(TableName)", "TriggerName(TriggerName)", "ColumnName(ColumnName)"}},
        {&TBVXViews::GetSystemTableName,
         &TBVXViews::DefineSystemTable,
         "Views",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "Definition CLOB", "Updateable BOOLEAN", "WithCheck BOOLEAN"},
         {"Name(Name)"}},
        {&TBVXTemporaryViews::GetSystemTableName,
         &TBVXTemporaryViews::DefineSystemTable,
         "TemporaryViews",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Definition CLOB",
          "Updateable BOOLEAN"},
         {"Name(Name)"}},
        {&TBVXViewPrivileges::GetSystemTableName, &TBVXViewPrivileges::DefineSystemTable,
         "ViewPrivileges", kPrivilegeColumns, kPrivilegeIndexes},
        {&TBVXViewColumns::GetSystemTableName,
         &TBVXViewColumns::DefineSystemTable,
         "ViewColumns",
         {"__RowID INTEGER", "ViewName VARCHAR(40) CI", "Name VARCHAR(40) CI",
          "Origin VARCHAR(120) CI", "Type VARCHAR(30) CI", "Collation VARCHAR(40) CI",
          "Length INTEGER", "Precision INTEGER", "Scale INTEGER", "OrdinalPos INTEGER"},
         {"ViewName(ViewName)", "Name(Name)"}},
        {&TBVXProcedures::GetSystemTableName,
         &TBVXProcedures::DefineSystemTable,
         "Procedures",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "Implementation VARCHAR(15) CI", "Definition CLOB",
          "ModuleName VARCHAR(60) CI", "NumParams INTEGER"},
         {"Name(Name)"}},
        {&TBVXProcedurePrivileges::GetSystemTableName, &TBVXProcedurePrivileges::DefineSystemTable,
         "ProcedurePrivileges", kPrivilegeColumns, kPrivilegeIndexes},
        {&TBVXProcedureParams::GetSystemTableName,
         &TBVXProcedureParams::DefineSystemTable,
         "ProcedureParams",
         {"__RowID INTEGER", "ProcedureName VARCHAR(40) CI", "Name VARCHAR(40) CI",
          "Description CLOB", "Mode VARCHAR(15) CI", "Type VARCHAR(30) CI",
          "Collation VARCHAR(40) CI", "Length INTEGER", "Precision INTEGER", "Scale INTEGER",
          "OrdinalPos INTEGER"},
         {"ProcedureName(ProcedureName)", "Name(Name)"}},
        {&TBVXFunctions::GetSystemTableName,
         &TBVXFunctions::DefineSystemTable,
         "Functions",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "Implementation VARCHAR(15) CI", "Definition CLOB",
          "ModuleName VARCHAR(60) CI", "NumParams INTEGER", "Type VARCHAR(30) CI",
          "Collation VARCHAR(40) CI", "Length INTEGER", "Precision INTEGER", "Scale INTEGER"},
         {"Name(Name)"}},
        {&TBVXFunctionPrivileges::GetSystemTableName, &TBVXFunctionPrivileges::DefineSystemTable,
         "FunctionPrivileges", kPrivilegeColumns, kPrivilegeIndexes},
        {&TBVXFunctionParams::GetSystemTableName,
         &TBVXFunctionParams::DefineSystemTable,
         "FunctionParams",
         {"__RowID INTEGER", "FunctionName VARCHAR(40) CI", "Name VARCHAR(40) CI",
          "Description CLOB", "Mode VARCHAR(15) CI", "Type VARCHAR(30) CI",
          "Collation VARCHAR(40) CI", "Length INTEGER", "Precision INTEGER", "Scale INTEGER",
          "OrdinalPos INTEGER"},
         {"FunctionName(FunctionName)", "Name(Name)"}},
    };
}

// Writes each column in the notation of DefinerCase::Columns, in the order of their positions.
// "__RowID" is not skipped, so it comes first in every expected list.
std::vector<std::string> ColumnLayout(const TBVXBaseTable& Table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Table.Columns->Count; ++i) {
        const TBVXColumn* c = Table.Columns->GetItem(i);
        // The type text is built from all four type fields, so a wrong subtype, length or scale
        // shows up as a different text. A Name of length 40 becomes "Name VARCHAR(40)", and a
        // Version with scale 2 becomes "Version DECIMAL(19,2)".
        std::string text =
            c->Name + " " + GetDataTypeDefinition(c->DataType, c->SubType, c->Length, c->Scale);
        // Only this one bit of the collation is looked at. A text column without it, such as
        // "Description CLOB", gets no suffix, so an expected entry without " CI" also asserts that
        // the bit is clear.
        if (c->Collation & BVX_COLLATION_CASE_INSENSITIVE) text += " CI";
        out.push_back(text);
    }
    return out;
}

// The indexes after the hidden primary key's: "Name(Column, ...)", each
// checked to be of type Index.
std::vector<std::string> IndexLayout(const TBVXBaseTable& Table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
        TBVXIndex* index = Table.Indexes->GetItem(i);
        // The index of the primary key over "__RowID" is hidden and the same for each table, so
        // the expected lists leave it out.
        if (index->Hidden) continue;
        std::string text = index->Name + "(";
        for (int32_t k = 0; k < index->Columns->Count; ++k) {
            // The separator goes before each column but the first, so a single column gives
            // "Name(Name)" and two would give "X(A, B)".
            if (k) text += ", ";
            // The name is read from the table column that the key points to, so a key bound to the
            // wrong column is noticed even when the index has the right name.
            text += index->Columns->GetItem(k)->GetColumn()->Name;
        }
        text += ")";
        // An index of another type is not reported here. It gets a suffix with its type number
        // that no expected entry has, so the comparison in the test fails and its output shows the
        // type.
        if (index->IndexType != itIndex) text += " type " + std::to_string(index->IndexType);
        out.push_back(text);
    }
    return out;
}

// Adds nothing to the base fixture; the class gives these tests a suite name of their own and a
// catalog to define tables in.
class InformationDefiners : public RealCatalogFixture {};

// Runs each definer on a new table in the same catalog, then compares the result with the case and
// checks the settings that the tables have in common.
TEST_F(InformationDefiners, ColumnsIndexesAndStorageOfEachTable) {
    for (const DefinerCase& c : Cases()) {
        // The checks below are shared by all the cases, so without the trace a failure would not
        // say which table it belongs to.
        SCOPED_TRACE(c.TableName);
        EXPECT_EQ(c.Name(), c.TableName);
        // The table is registered under the name its class reports, not under the text of the
        // case, so both functions of the pair are used together.
        TBVXBaseTable& table = DefineInformationTableIn(Catalog, c.Name(), c.Define);
        EXPECT_EQ(ColumnLayout(table), c.Columns);
        EXPECT_EQ(IndexLayout(table), c.Indexes);
        // The storage settings are the same for each Information table and much smaller than those
        // of ordinary tables: the rows expected in the fill tests show a blob block of 512 and
        // buffers of 32768, 65536 and 32768 for T.
        EXPECT_EQ(table.BlobBlockSize, 64);
        EXPECT_EQ(table.MaxRowBufferSize, 4096);
        EXPECT_EQ(table.MaxIndexBufferSize, 8192);
        EXPECT_EQ(table.MaxBlobBufferSize, 4096);
        // The definition is whole: the table validates as any base table.
        EXPECT_NO_THROW(table.Validate());
        // One page size serves all the indexes of a table, so it must suit the index with the
        // widest key. Hidden indexes count too, which is why this loop does not skip them as
        // IndexLayout does.
        for (int32_t i = 0; i < table.Indexes->Count; ++i)
            EXPECT_GE(table.IndexPageSize, table.Indexes->GetItem(i)->Columns->MinimumPageSize);
    }
}

// The column layouts above show only the collation of the table columns. An index column carries a
// collation of its own, and this test checks that the flag has reached it.
TEST_F(InformationDefiners, IndexedVarCharColumnsCompareIgnoringCase) {
    TBVXBaseTable& table =
        DefineInformationTableIn(Catalog, "Tables", &TBVXBaseTables::DefineSystemTable);
    // FindByName finds the index by its name, and its Position then fetches the same item through
    // GetItem, which returns it as a TBVXIndex without a cast.
    TBVXIndex* index = table.Indexes->GetItem(table.Indexes->FindByName("Name", true)->Position);
    // The mask leaves just the one flag, so other collation bits do not disturb the comparison.
    EXPECT_EQ(index->Columns->GetItem(0)->Collation & BVX_COLLATION_CASE_INSENSITIVE,
              BVX_COLLATION_CASE_INSENSITIVE);
}

// The definer of the base class leaves the table as it got it. The second half calls the functions
// of a derived class through its class reference instead of by their addresses.
TEST_F(InformationDefiners, TheListBaseAddsNothing) {
    TBVXBaseTable& table =
        DefineInformationTableIn(Catalog, "Nothing", &TBVXConfigObjects::DefineSystemTable);
    // The one column left proves that "__RowID" comes from DefineInformationTableIn and not from
    // the definers.
    EXPECT_EQ(ColumnLayout(table), (std::vector<std::string>{"__RowID INTEGER"}));
    EXPECT_EQ(IndexLayout(table), std::vector<std::string>{});
    EXPECT_EQ(TBVXDependencies::ClassType().GetSystemTableName(), "Dependencies");
    // The lambda captures nothing, so it converts to the plain function pointer that the helper
    // takes. It passes the call on through ClassType(), which must reach the definer of
    // TBVXDependencies and not the empty one of the base.
    TBVXBaseTable& dependencies =
        DefineInformationTableIn(Catalog, "Dependencies", [](TBVXCatalog* C, TBVXBaseTable* T) {
            TBVXDependencies::ClassType().DefineSystemTable(C, T);
        });
    // Eight columns of its own and "__RowID".
    EXPECT_EQ(ColumnLayout(dependencies).size(), 9u);
}

// The class of a Privileges list ties the grants of an object to one of the four privilege tables,
// so each kind of object must create the list of its own kind.
TEST_F(InformationDefiners, EachSecurableKindKeepsItsGrantsInTheListOfItsTable) {
    TBVXView* view = AddView("V", "SELECT a FROM T");
    auto* procedure = AddRoutine<TBVXProcedure>(*Schema().Procedures, "P", "BEGIN END", {});
    auto* function =
        AddRoutine<TBVXFunction>(*Schema().Functions, "F", "BEGIN RETURN 1; END", {}, kInteger);
    // The casts are dynamic so that they give null for a list of another class; a static cast
    // would hide the mistake.
    EXPECT_NE(dynamic_cast<TBVXTablePrivileges*>(T->Privileges.get()), nullptr);
    EXPECT_NE(dynamic_cast<TBVXViewPrivileges*>(view->Privileges.get()), nullptr);
    EXPECT_NE(dynamic_cast<TBVXProcedurePrivileges*>(procedure->Privileges.get()), nullptr);
    EXPECT_NE(dynamic_cast<TBVXFunctionPrivileges*>(function->Privileges.get()), nullptr);
    // The list points back to the object whose grants it holds.
    EXPECT_EQ(procedure->Privileges->Parent, procedure);
    // Nothing was granted here by hand, so the grants counted are those a new function gets by
    // itself.
    EXPECT_GT(function->Privileges->Count, 0);
}

// Calls DefineInformationTable directly with faulty lists, since the real definers should never
// meet these two errors.
TEST_F(InformationDefiners, AColumnGivenTwiceOrAMissingIndexColumnIsRefused) {
    // The table is never added to the schema. It stays with this pointer and is freed at the end
    // of the test, so no half-built table is left in the catalog.
    std::unique_ptr<TBVXPrivilegedConfigObject> made =
        Catalog.InformationSchema->BaseTables->NewItemFor(nullptr);
    auto* table = static_cast<TBVXBaseTable*>(made.get());
    // Both messages below quote the table's name, so it must be set before the first call.
    table->Name = "Twice";
    table->AddRowIDColumn();
    using enum TBVXInformationType;
    try {
        // "Name" is added first, then "NAME" is refused, because names that differ only in case
        // count as the same. The message quotes the spelling of the column already there.
        DefineInformationTable(*table, {{"Name", icVarChar, 40}, {"NAME", icInteger}}, {});
        // Reached only when nothing was thrown. The failure does not end the test, so the second
        // error is still tried.
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 400);
        EXPECT_STREQ(e.what(),
                     "Brevantix Error #400 The column Name already exists in the table Twice");
    }
    try {
        // No columns are given, so what the first call left in the table does not matter; only the
        // index column "Missing" can fail.
        DefineInformationTable(*table, {}, {"Missing"});
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        // The code differs from the 400 of the duplicate, so a caller can tell the two apart
        // without reading the text.
        EXPECT_EQ(e.ErrorCode, 401);
        EXPECT_STREQ(e.what(),
                     "Brevantix Error #401 The column Missing does not exist in the table Twice");
    }
}

}  // namespace
}  // namespace information_define_test
}  // namespace dbengine
