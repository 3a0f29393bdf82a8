// The Configuration system tables: each list class's definition (columns with
// their types, lengths and collations, indexes, storage settings), the order
// and flags in which a session registers them, and the shape every
// registered table takes.
#include "dbengine/catalog/configtables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/real_catalog.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"

namespace dbengine {
namespace configtables_test {
namespace {

using testing::RealCatalogFixture;

// One list class and the table it must define. Columns read "Name TYPE",
// with " CI" for a case-insensitive collation, "__RowID" first; indexes
// "Name(Column)" after the hidden primary key's.
struct TableCase {
    // Held as a function and called when a test runs the case, so the table of cases keeps no
    // class reference of its own. The result supplies both the system table's name and its
    // definition.
    const TBVXConfigObjectsClassRef& (*ListClass)();
    // The expected result of GetSystemTableName, also given to the table under test. It can differ
    // from the class name: TBVXServerStatistics defines "ServerSessionStatistics" and
    // TBVXStoreFiles defines "Files".
    const char* TableName;
    // Compared as a whole vector with the result of ColumnLayout, so the order of the columns
    // counts as much as their text. A column added to a list class needs its entry here at the
    // same position.
    std::vector<std::string> Columns;
    // Compared in order with the result of IndexLayout. Each entry here is a plain index over one
    // column; another index type would carry a " type N" suffix and fail to match.
    std::vector<std::string> Indexes;
};

// Shared by the DatabasePrivileges and StorePrivileges cases, which differ in name and class but
// not in columns. A change to one of the two tables alone means giving that case its own list.
const std::vector<std::string> kPrivilegeColumns = {
    "__RowID INTEGER", "Name VARCHAR(40) CI", "Privilege VARCHAR(15) CI",
    "GrantedTo VARCHAR(40) CI", "GrantedBy VARCHAR(40) CI"};

// Holds one case more than the registered kinds in kKinds: Authorizations has a list class with a
// definition, yet no registration. A new list class needs an entry here, and one in kKinds as well
// if sessions register it.
const std::vector<TableCase>& Cases() {
    // Built on the first call, from a test body, and kept until the program ends. By then
    // kPrivilegeColumns is initialized, so copying it into the two privilege cases is sound.
    static const std::vector<TableCase> cases = {
        {&TBVXDataTypes::ClassType,
         "DataTypes",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "BinarySize INTEGER"},
         {"Name(Name)"}},
        {&TBVXCollations::ClassType,
         "Collations",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB"},
         {"Name(Name)"}},
        {&TBVXModules::ClassType,
         "Modules",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "FilePath VARCHAR(255) CI",
          "FileVersion VARCHAR(15) CI", "FileDescription CLOB", "Type VARCHAR(30) CI",
          "CharacterSet VARCHAR(30) CI"},
         {"Name(Name)"}},
        {&TBVXTextFilters::ClassType,
         "TextFilters",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Type VARCHAR(15) CI",
          "ModuleName VARCHAR(255) CI"},
         {"Name(Name)"}},
        {&TBVXWordGenerators::ClassType,
         "WordGenerators",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB",
          "ModuleName VARCHAR(255) CI"},
         {"Name(Name)"}},
        {&TBVXMigrators::ClassType,
         "Migrators",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB",
          "ModuleName VARCHAR(255) CI"},
         {"Name(Name)"}},
        {&TBVXMigratorParams::ClassType,
         "MigratorParams",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Mode VARCHAR(15) CI", "Type VARCHAR(30) CI",
          "Collation VARCHAR(40) CI", "Length INTEGER", "Precision INTEGER", "Scale INTEGER",
          "DefaultValue VARCHAR(60)", "OrdinalPos INTEGER"},
         {"Name(Name)"}},
        {&TBVXMigratorTables::ClassType,
         "MigratorTables",
         {"__RowID INTEGER", "Name VARCHAR(40) CI"},
         {"Name(Name)"}},
        {&TBVXMigratorViews::ClassType,
         "MigratorViews",
         {"__RowID INTEGER", "Name VARCHAR(40) CI"},
         {"Name(Name)"}},
        {&TBVXMigratorFunctions::ClassType,
         "MigratorFunctions",
         {"__RowID INTEGER", "Name VARCHAR(40) CI"},
         {"Name(Name)"}},
        {&TBVXMigratorProcedures::ClassType,
         "MigratorProcedures",
         {"__RowID INTEGER", "Name VARCHAR(40) CI"},
         {"Name(Name)"}},
        {&TBVXLogEvents::ClassType,
         "LogEvents",
         {"__RowID INTEGER", "Category VARCHAR(15) CI", "Function VARCHAR(40) CI",
          "ErrorCode INTEGER", "Description CLOB", "LogTimeStamp TIMESTAMP",
          "Version DECIMAL(19,2)", "Build INTEGER", "ProductType VARCHAR(40) CI",
          "User VARCHAR(40) CI", "Process VARCHAR(40) CI", "ThreadID INTEGER", "SessionID INTEGER",
          "SessionName VARCHAR(40) CI", "SessionDescription CLOB", "IPAddress VARCHAR(16) CI",
          "Encrypted BOOLEAN"},
         {"Category(Category)", "Version(Version)", "User(User)", "Process(Process)"}},
        {&TBVXBackups::ClassType,
         "Backups",
         {"__RowID INTEGER", "Name VARCHAR(255) CI", "Description CLOB",
          "DatabaseName VARCHAR(40) CI", "DatabasePath VARCHAR(255) CI", "CreatedOn TIMESTAMP",
          "CreatedBy VARCHAR(40)", "CompressionLevel INTEGER", "Size BIGINT",
          "IncludesCatalog BOOLEAN", "CatalogVersion DECIMAL(19,2)", "NumTables INTEGER",
          "Tables CLOB"},
         {"Name(Name)", "CreatedOn(CreatedOn)"}},
        {&TBVXServerSessions::ClassType,
         "ServerSessions",
         {"__RowID INTEGER", "ID INTEGER", "Name VARCHAR(40) CI", "Description CLOB",
          "Created TIMESTAMP", "LastConnected TIMESTAMP", "Connected BOOLEAN", "Encrypted BOOLEAN",
          "IPAddress VARCHAR(16) CI", "User VARCHAR(40) CI", "Process VARCHAR(40) CI"},
         {"ID(ID)", "Name(Name)"}},
        {&TBVXServerSessionLocks::ClassType,
         "ServerSessionLocks",
         {"__RowID INTEGER", "SessionID INTEGER", "SessionName VARCHAR(40) CI",
          "DatabaseName VARCHAR(40) CI", "ObjectName VARCHAR(40) CI", "ObjectType VARCHAR(15) CI",
          "LockType VARCHAR(15) CI", "Number INTEGER"},
         {"SessionID(SessionID)", "SessionName(SessionName)", "DatabaseName(DatabaseName)"}},
        {&TBVXServerStatistics::ClassType,
         "ServerSessionStatistics",
         {"__RowID INTEGER", "SessionID INTEGER", "SessionName VARCHAR(40) CI",
          "DatabaseName VARCHAR(40) CI", "TableName VARCHAR(40) CI", "BufferMgr VARCHAR(40) CI",
          "MaxBufferSize INTEGER", "CurrentBufferSize INTEGER", "Hits BIGINT", "Misses BIGINT",
          "HitRatio DECIMAL(19,2)", "Reads BIGINT", "BytesRead BIGINT", "Writes BIGINT",
          "BytesWritten BIGINT"},
         {"SessionID(SessionID)", "SessionName(SessionName)", "DatabaseName(DatabaseName)",
          "TableName(TableName)"}},
        {&TBVXUpdates::ClassType,
         "Updates",
         {"__RowID INTEGER", "Name VARCHAR(255) CI", "Description CLOB",
          "DatabaseName VARCHAR(40) CI", "DatabasePath VARCHAR(255) CI", "CreatedOn TIMESTAMP",
          "CreatedBy VARCHAR(40)", "CompressionLevel INTEGER", "Size BIGINT", "NumTables INTEGER",
          "Tables CLOB"},
         {"Name(Name)", "CreatedOn(CreatedOn)"}},
        {&TBVXUsers::ClassType,
         "Users",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Password VARCHAR(40)",
          "PasswordLastChanged TIMESTAMP", "Description CLOB", "Attributes CLOB"},
         {"Name(Name)"}},
        {&TBVXRoles::ClassType,
         "Roles",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB"},
         {"Name(Name)"}},
        {&TBVXUserRoles::ClassType,
         "UserRoles",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "GrantedTo VARCHAR(40) CI",
          "GrantedBy VARCHAR(40) CI"},
         {"Name(Name)", "GrantedTo(GrantedTo)"}},
        {&TBVXDatabaseContainers::ClassType,
         "Databases",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Path VARCHAR(255) CI", "InMemory BOOLEAN", "EncryptedCatalog BOOLEAN",
          "DefaultCollation VARCHAR(40) CI", "CatalogVersion DECIMAL(19,2)"},
         {"Name(Name)"}},
        {&TBVXDatabasePrivileges::ClassType,
         "DatabasePrivileges",
         kPrivilegeColumns,
         {"Name(Name)", "GrantedTo(GrantedTo)"}},
        {&TBVXJobs::ClassType,
         "Jobs",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB",
          "Version DECIMAL(19,2)", "Category VARCHAR(15) CI", "UserName VARCHAR(40) CI",
          "StartDate DATE", "EndDate DATE", "Type VARCHAR(15) CI", "Interval INTEGER",
          "Days VARCHAR(60) CI", "DayNumber INTEGER", "DayOfMonth VARCHAR(15) CI",
          "Months VARCHAR(60) CI", "StartTime TIME", "EndTime TIME", "Definition CLOB",
          "LastRun TIMESTAMP"},
         {"Name(Name)"}},
        {&TBVXStores::ClassType,
         "Stores",
         {"__RowID INTEGER",
          "Name VARCHAR(40) CI",
          "Description CLOB",
          "Attributes CLOB",
          "Type VARCHAR(15) CI",
          "Path VARCHAR(255) CI",
          "Address VARCHAR(16) CI",
          "Host VARCHAR(60) CI",
          "Port INTEGER",
          "Service VARCHAR(60) CI",
          "UserName VARCHAR(40) CI",
          "Password VARCHAR(60)",
          "RemoteStore VARCHAR(40) CI",
          "Signature VARCHAR(60)",
          "Encrypted BOOLEAN",
          "EncryptionPassword VARCHAR(60)",
          "Compression INTEGER",
          "Timeout INTEGER",
          "Ping BOOLEAN",
          "PingInterval INTEGER"},
         {"Name(Name)"}},
        {&TBVXStoreFiles::ClassType,
         "Files",
         {"__RowID INTEGER", "Name VARCHAR(255) CI", "CreatedOn TIMESTAMP", "ModifiedOn TIMESTAMP",
          "Size BIGINT"},
         {"Name(Name)", "CreatedOn(CreatedOn)", "ModifiedOn(ModifiedOn)"}},
        {&TBVXStorePrivileges::ClassType,
         "StorePrivileges",
         kPrivilegeColumns,
         {"Name(Name)", "GrantedTo(GrantedTo)"}},
        {&TBVXAuthorizations::ClassType,
         "Authorizations",
         {"__RowID INTEGER", "Name VARCHAR(40) CI", "Description CLOB", "Attributes CLOB"},
         {"Name(Name)"}},
    };
    // Returned by reference to the static vector, so callers may keep references to single cases
    // for as long as the tests run.
    return cases;
}

// Turns the column list into text so that one vector comparison covers order, names, types,
// lengths, scales and case sensitivity, and a failure prints both layouts. Hidden columns are
// included, which is why "__RowID" heads each expected list.
std::vector<std::string> ColumnLayout(const TBVXBaseTable& Table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Table.Columns->Count; ++i) {
        const TBVXColumn* c = Table.Columns->GetItem(i);
        // The type text is built from type, subtype, length and scale together, so a VARCHAR of
        // length 40 reads "Name VARCHAR(40)" and a decimal of scale 2 reads "Version
        // DECIMAL(19,2)". A wrong length or scale therefore shows up as a different string.
        std::string text =
            c->Name + " " + GetDataTypeDefinition(c->DataType, c->SubType, c->Length, c->Scale);
        // Tests one bit of the collation and ignores the rest. "CreatedBy VARCHAR(40)" in Backups
        // has no suffix because that bit is expected to be clear there, while "Name VARCHAR(255)
        // CI" expects it set.
        if (c->Collation & BVX_COLLATION_CASE_INSENSITIVE) text += " CI";
        out.push_back(text);
    }
    return out;
}

// The indexes after the hidden primary key's, each of type Index unless
// marked otherwise.
std::vector<std::string> IndexLayout(const TBVXBaseTable& Table) {
    // An empty result means that the table has no visible index, not that it has no index at all.
    std::vector<std::string> out;
    for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
        TBVXIndex* index = Table.Indexes->GetItem(i);
        // Skipping hidden indexes lets a table with the row ID primary key compare equal to one
        // without it, which the registered-table test relies on.
        if (index->Hidden) continue;
        std::string text = index->Name + "(";
        for (int32_t k = 0; k < index->Columns->Count; ++k) {
            // The separator goes before each column but the first, so an index over A and B would
            // read "Name(A, B)" and one over a single column has no comma.
            if (k) text += ", ";
            // The name comes from the column the index entry links to, so this also shows that the
            // link resolves within the table.
            text += index->Columns->GetItem(k)->GetColumn()->Name;
        }
        text += ")";
        // Written only for an index that is not of type itIndex. As no expected list has this
        // suffix, a definition that made a unique index by mistake would fail the comparison.
        if (index->IndexType != itIndex) text += " type " + std::to_string(index->IndexType);
        out.push_back(text);
    }
    return out;
}

// Builds on a real catalog because the definitions need working schemas, users and roles: NewTable
// draws on the Default schema's table list, and the privilege checks look at the fixture's system
// user and roles.
class ConfigTables : public RealCatalogFixture {
  protected:
    // A new base table of the Default schema, not listed, owned by the test.
    std::unique_ptr<TBVXBaseTable> NewTable() {
        // NewItemFor makes the item without adding it to BaseTables, so tests can define many
        // tables, even under one name, without them meeting in the schema.
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            Schema().BaseTables->NewItemFor(Config.SystemUser);
        // A unique_ptr to the base type does not convert to one of the derived type, so the
        // pointer is released and wrapped again at once, leaving one owner. The static_cast has no
        // run-time check and relies on BaseTables making TBVXBaseTable items.
        return std::unique_ptr<TBVXBaseTable>(static_cast<TBVXBaseTable*>(made.release()));
    }
    // Whether Grantee holds privilege Index on Table.
    static bool Holds(const TBVXBaseTable& Table, const TBVXAuthorization& Grantee, int32_t Index) {
        // FindPrivilege needs somewhere to write a position. The tests want just the yes or no, so
        // the value is dropped.
        int32_t position = 0;
        return Table.FindPrivilege(Grantee, Index, position);
    }
};

// Repeats by hand the steps of a registration that shape the table: name, row ID column, hidden
// key, then the class's own definition. This checks each list class apart from
// DefineConfigSystemTable, and reaches Authorizations, which is not registered.
TEST_F(ConfigTables, EachListClassDefinesItsTable) {
    for (const TableCase& c : Cases()) {
        SCOPED_TRACE(c.TableName);
        const TBVXConfigObjectsClassRef& listClass = c.ListClass();
        // The name the class reports is checked before the same literal is given to the table, so
        // a wrong name shows here and not as an odd failure further down.
        EXPECT_EQ(listClass.GetSystemTableName(), c.TableName);
        std::unique_ptr<TBVXBaseTable> table = NewTable();
        table->Name = c.TableName;
        // The row ID column has to come first: the primary key added next is built over it, and
        // the expected layouts start with "__RowID".
        table->AddRowIDColumn();
        table->AddRowIDPrimaryKey(false);
        // Appends the class's columns and indexes to what the table already holds. Indexes refer
        // to columns of the same table, so both have to land in this one object.
        listClass.DefineSystemTable(&Catalog, table.get());
        EXPECT_EQ(ColumnLayout(*table), c.Columns);
        EXPECT_EQ(IndexLayout(*table), c.Indexes);
        // These four storage values are the same for every case, from two-column tables such as
        // Roles' neighbour MigratorTables to wide ones such as Stores. A class that needs other
        // sizes would need them as fields of TableCase.
        EXPECT_EQ(table->BlobBlockSize, 64);
        EXPECT_EQ(table->MaxRowBufferSize, 4096);
        EXPECT_EQ(table->MaxIndexBufferSize, 8192);
        EXPECT_EQ(table->MaxBlobBufferSize, 4096);
        // The definition is whole: the table validates as any base table,
        // and its pages hold the keys of every index.
        EXPECT_NO_THROW(table->Validate());
        // This loop does not skip hidden indexes, so the row ID key is covered too. The widest
        // keys come from columns such as the VARCHAR(255) Name of Backups, where the page size
        // matters most.
        for (int32_t i = 0; i < table->Indexes->Count; ++i)
            EXPECT_GE(table->IndexPageSize, table->Indexes->GetItem(i)->Columns->MinimumPageSize);
    }
}

// Uses Backups because it has both kinds of VARCHAR column: Name ignores case and CreatedBy does
// not. An index column with a collation other than its column's would sort and search by different
// rules than comparisons on the column.
TEST_F(ConfigTables, IndexesOverVarCharColumnsCompareAsTheirColumn) {
    std::unique_ptr<TBVXBaseTable> table = NewTable();
    table->AddRowIDColumn();
    TBVXBackups::DefineSystemTable(&Catalog, table.get());
    // The lookup by name yields a general catalog object; its Position is fed back into GetItem to
    // obtain the same entry as a TBVXIndex without a cast.
    TBVXIndex* name = table->Indexes->GetItem(table->Indexes->FindByName("Name", true)->Position);
    // The mask on the left keeps just the case-insensitive bit, so the check holds whatever locale
    // or other flags the collation carries.
    EXPECT_EQ(name->Columns->GetItem(0)->Collation & BVX_COLLATION_CASE_INSENSITIVE,
              BVX_COLLATION_CASE_INSENSITIVE);
    const TBVXColumn* createdBy =
        static_cast<const TBVXColumn*>(table->Columns->FindByName("CreatedBy", true));
    // The counterpart: the flag is set column by column and not for VARCHAR in general. CreatedBy
    // is in no index of Backups, so the column itself is checked.
    EXPECT_EQ(createdBy->Collation & BVX_COLLATION_CASE_INSENSITIVE, 0);
}

// The registration order of the session, with who may read each table and
// whether it is filled again on every check that asks for currency.
struct KindCase {
    // The system table name, which serves as the expected name at this position and as the key for
    // the lookup by name.
    const char* Name;
    // When true, the "Public" role gets no privilege on the table; when false it gets piSelect and
    // nothing else.
    bool AdminOnly;
    // Expected in the registration entry and, once a table has been defined from that entry, in
    // the table's own AlwaysRefill.
    bool AlwaysRefill;
};

// The position in this array is part of the expectation, since entry i is compared with kind i.
// Inserting a kind shifts the later ones, and with them the literal positions 11 and 24 used in
// the lookup test.
const KindCase kKinds[] = {
    {"DataTypes", false, false},
    {"Collations", false, false},
    {"Modules", false, false},
    {"TextFilters", false, false},
    {"WordGenerators", false, false},
    {"Migrators", false, false},
    {"MigratorParams", false, false},
    {"MigratorTables", false, false},
    {"MigratorViews", false, false},
    {"MigratorFunctions", false, false},
    {"MigratorProcedures", false, false},
    {"LogEvents", true, false},
    {"Backups", false, true},
    {"ServerSessions", true, true},
    {"ServerSessionLocks", true, true},
    {"ServerSessionStatistics", true, true},
    {"Updates", false, true},
    {"Users", false, false},
    {"Roles", false, false},
    {"UserRoles", false, false},
    {"Databases", false, false},
    {"DatabasePrivileges", false, false},
    {"Jobs", true, false},
    {"Stores", false, false},
    {"Files", false, true},
    {"StorePrivileges", false, false},
};

TEST(ConfigTableKinds, OrderAndFlagsOfRegistration) {
    const auto& kinds = ConfigTableKinds();
    // An assertion that stops the test, because the loop below runs to kinds.size() and indexes
    // kKinds with it. With more kinds than entries it would read past the end of the array.
    ASSERT_EQ(std::size(kKinds), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kKinds[i].Name);
        EXPECT_EQ(kinds[i].ListClass().GetSystemTableName(), kKinds[i].Name);
        EXPECT_EQ(kinds[i].AdminOnly, kKinds[i].AdminOnly);
        EXPECT_EQ(kinds[i].AlwaysRefill, kKinds[i].AlwaysRefill);
        // Compares addresses, not contents: the lookup has to return the entry inside the
        // registration list itself and not a copy or another entry.
        EXPECT_EQ(FindConfigTableKind(kKinds[i].Name), &kinds[i]);
    }
}

TEST(ConfigTableKinds, FoundByNameIgnoringCaseAndNeverTheUnregisteredOnes) {
    // Counting from zero, LogEvents is entry 11 and Files is entry 24. One name is given in lower
    // case and one in upper case, so both directions of case folding are covered.
    EXPECT_EQ(FindConfigTableKind("logevents"), &ConfigTableKinds()[11]);
    EXPECT_EQ(FindConfigTableKind("FILES"), &ConfigTableKinds()[24]);
    // "Authorizations" has a list class but no registration, and "ServerStatistics" follows the
    // class name where the table is called ServerSessionStatistics. The empty name has to give
    // null as well, not the first entry.
    for (const char* name : {"Authorizations", "Dependencies", "Tables", "", "ServerStatistics"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindConfigTableKind(name), nullptr);
    }
}

// Covers what DefineConfigSystemTable adds around a class's own definition: names, flags, the row
// ID with its key, and the privileges. It runs over the live registration list, so a new kind is
// checked without an edit here.
TEST_F(ConfigTables, ARegisteredTableIsSystemReadOnlyKeyedAndGranted) {
    for (const TBVXConfigTableKind& kind : ConfigTableKinds()) {
        const std::string name = kind.ListClass().GetSystemTableName();
        SCOPED_TRACE(name);
        std::unique_ptr<TBVXBaseTable> table = NewTable();
        // Receives a table with no columns added by the test; the row ID column, its key and the
        // grants checked below all come from this call.
        DefineConfigSystemTable(&Catalog, *table, kind);
        EXPECT_EQ(table->Name, name);
        EXPECT_EQ(table->StoredName, name);
        EXPECT_TRUE(table->System);
        EXPECT_TRUE(table->ReadOnly);
        EXPECT_FALSE(table->Internal);
        // Defining the table must leave it marked as unfilled; otherwise its rows would seem to be
        // present before anything had produced them.
        EXPECT_FALSE(table->RowsFilled);
        EXPECT_EQ(table->AlwaysRefill, kind.AlwaysRefill);
        // "__RowID" first and hidden, keyed by the hidden primary key.
        ASSERT_GT(table->Columns->Count, 1);
        EXPECT_EQ(table->Columns->GetItem(0)->Name, "__RowID");
        EXPECT_TRUE(table->Columns->GetItem(0)->Hidden);
        // Looked up with false as the second argument, and the result is tested for null before it
        // is used, so a missing key ends the test with a clear failure and not a crash.
        TBVXConstraint* key =
            static_cast<TBVXConstraint*>(table->Constraints->FindByName("__PrimaryKey", false));
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->Hidden);
        // The class's own definition follows.
        std::unique_ptr<TBVXBaseTable> plain = NewTable();
        // The comparison table gets the row ID column but no primary key. The layouts still match,
        // because ColumnLayout shows the hidden column while IndexLayout leaves out the hidden
        // index.
        plain->AddRowIDColumn();
        kind.ListClass().DefineSystemTable(&Catalog, plain.get());
        EXPECT_EQ(ColumnLayout(*table), ColumnLayout(*plain));
        EXPECT_EQ(IndexLayout(*table), IndexLayout(*plain));
        // System and the administrators hold every privilege of a table;
        // "Public" may read only what is not for administrators, and nothing
        // more.
        for (int32_t index = piSelect; index <= piDrop; ++index) {
            EXPECT_TRUE(Holds(*table, *Config.SystemUser, index)) << "privilege " << index;
            EXPECT_TRUE(Holds(*table, *Config.AdministratorsRole, index)) << "privilege " << index;
            // Compares two booleans for each privilege. For Databases the right side is true at
            // piSelect and false for the rest; for LogEvents, which is AdminOnly, it is false
            // throughout. An extra grant to "Public" fails just as a missing one does.
            EXPECT_EQ(Holds(*table, *Config.PublicRole, index),
                      index == piSelect && !kind.AdminOnly)
                << "privilege " << index;
        }
        // Validated last, so that the check covers the finished table with its flags, key and
        // grants in place.
        EXPECT_NO_THROW(table->Validate());
    }
}

}  // namespace
}  // namespace configtables_test
}  // namespace dbengine
