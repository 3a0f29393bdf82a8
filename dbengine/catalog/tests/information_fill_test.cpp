// The fillers of the Information tables: the rows each table gets from a
// catalog for administrators and for plain users (visibility through grants
// and roles, definitions for owners only, grants that reach the user), with
// their value vocabularies, ordinal positions and type values.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/information_support.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/views.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/values.h"

namespace dbengine {
namespace information_fill_test {
namespace {

using testing::CreateRole;
using testing::CreateUser;
using testing::DefineInformationTableIn;
using testing::kChar;
using testing::kDecimal;
using testing::kInteger;
using testing::kLob;
using testing::kSmallInt;
using testing::RealCatalogFixture;
using Rows = std::vector<std::string>;

// Keeps a copy of each row in the order of insertion, so the rows can be read after the filler has
// returned. Inside the class, Rows is this member and not the alias above.
class TCollectingSink : public TBVXInformationRowSink {
  public:
    std::vector<TBVXInformationRow> Rows;
    void InsertRow(const TBVXInformationRow& Row) override { Rows.push_back(Row); }
};

// A value as the rows below show it: NULL, 'text', a number, TRUE or FALSE,
// a decimal with two places, or "ts <date-time>".
std::string ValueText(const platform::Variant& V) {
    switch (V.VarType()) {
        // Written without quotes, so that NULL, an empty text '' and a text 'NULL' stay distinct
        // in the expected rows.
        case platform::varNull:
            return "NULL";
        case platform::varString:
            return "'" + V.AsString() + "'";
        case platform::varInteger:
            return std::to_string(V.AsInteger());
        case platform::varBoolean:
            return V.AsBoolean() ? "TRUE" : "FALSE";
        case platform::varCurrency: {
            // The value counts ten-thousandths, so dividing by 100 leaves hundredths and drops the
            // last two places: 12500 becomes 125, which is shown as "1.25".
            const int64_t hundredths = V.AsCurrency() / 100;
            const int64_t cents = hundredths % 100;
            // The padding keeps two places: 10000 gives 100 hundredths, so 1 and 0 cents, and
            // "1.00" instead of "1.0".
            return std::to_string(hundredths / 100) + "." + (cents < 10 ? "0" : "") +
                   std::to_string(cents);
        }
        case platform::varDate:
            return "ts " + V.AsString();
        default:
            // A variant of an unexpected type becomes a text that no expected row contains, so the
            // comparison fails and names the type number.
            return "type " + std::to_string(V.VarType());
    }
}

// Joins the values in column order. Nothing is escaped, so test data should contain no "|" of its
// own, or two different rows could look alike.
std::string RowText(const TBVXInformationRow& Row) {
    std::string out;
    for (size_t i = 0; i < Row.size(); ++i) {
        if (i) out += "|";
        out += ValueText(Row[i]);
    }
    return out;
}

// Collation names as a session would give them, distinct for each value.
std::string TestCollationName(int32_t Collation) {
    // The number includes the flags, so a case-insensitive column shows as 'C1048576' where a
    // plain one shows as 'C0'.
    return "C" + std::to_string(Collation);
}

// Holds all the Information tables, defined but without rows, and a plain user. A test adds
// objects to the catalog, then calls Admin or AsBob, which run one filler and return its rows as
// texts. Nothing is kept between two calls, so the same table can be read again after a change of
// grants.
class InformationFillers : public RealCatalogFixture {
  protected:
    // Starts without the Administrators role; what he sees by default comes from the grants to
    // Public.
    TBVXUser* Bob = nullptr;

    void SetUp() override {
        // Must come first, because the lines below already use the Catalog and Config of the base
        // fixture.
        RealCatalogFixture::SetUp();
        // A filler needs the definition of its table to find the columns, so each one is defined
        // before a test can call Fill.
        for (const TBVXInformationTableKind& kind : InformationTableKinds())
            DefineInformationTableIn(Catalog, kind.GetSystemTableName(), kind.DefineSystemTable);
        Bob = CreateUser(Config, "Bob");
    }

    // The rows the filler of the named table gives User, each as its
    // values joined by "|".
    Rows Fill(const std::string& TableName, const TBVXUser& User) {
        // Points into what InformationTableKinds() returns, and is used after the loop, so those
        // entries must outlive it.
        const TBVXInformationTableKind* found = nullptr;
        for (const TBVXInformationTableKind& kind : InformationTableKinds())
            if (kind.GetSystemTableName() == TableName) found = &kind;
        // ASSERT_NE cannot be used in a function that returns a value. The check therefore only
        // records the failure, and the next line leaves before the null pointer is used.
        EXPECT_NE(found, nullptr) << TableName;
        if (!found) return {};
        auto* table = static_cast<TBVXBaseTable*>(
            Catalog.InformationSchema->BaseTables->FindByName(TableName, true));
        TCollectingSink sink;
        // The administrator flag is worked out from the user's roles by the same function that has
        // a test of its own below, so Fill cannot give a user a view that does not fit his roles.
        TBVXInformationFillContext context{Catalog, User, IsInformationAdministrator(Config, User),
                                           *table,  sink, &TestCollationName};
        found->Filler(context);
        Rows out;
        for (const TBVXInformationRow& row : sink.Rows) {
            // The filler supplies no value for "__RowID", so a row is one shorter than the table:
            // TemporaryTables has 13 columns and gets 12 values.
            EXPECT_EQ(row.size(), static_cast<size_t>(table->Columns->Count - 1)) << TableName;
            out.push_back(RowText(row));
        }
        return out;
    }
    // The Administrator sees every object, so this gives the full content to compare a user's
    // share with.
    Rows Admin(const std::string& TableName) { return Fill(TableName, *Config.AdministratorUser); }
    Rows AsBob(const std::string& TableName) { return Fill(TableName, *Bob); }

    // Takes every grant of the Public role off the object.
    void Withhold(TBVXPrivilegedConfigObject& Object) { Object.RevokeAll(*Config.PublicRole); }

    TBVXColumn* ColumnOf(TBVXVirtualTable& Table, const std::string& AName) {
        return static_cast<TBVXColumn*>(Table.Columns->FindByName(AName, true));
    }

    // A constraint of Type over the named columns of Table.
    TBVXConstraint* AddConstraint(TBVXBaseTable& Table, const std::string& AName, int32_t Type,
                                  const std::vector<std::string>& ColumnNames) {
        // The new constraint belongs to this pointer until the list has taken it, so it is freed
        // if a step in between throws.
        std::unique_ptr<TBVXConfigObject> made = Table.Constraints->NewItem();
        auto* constraint = static_cast<TBVXConstraint*>(made.get());
        constraint->Name = AName;
        constraint->SetConstraintType(Type);
        // The columns keep the order of the names given, which may differ from the table's; that
        // order becomes OrdinalPos in ConstraintColumns. A check constraint passes no names.
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
            static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(ColumnOf(Table, name));
            constraint->Columns->Add(key.get());
            // Released only after Add has succeeded. Releasing earlier would leak the item if Add
            // threw, and not releasing would free an item that the list still holds.
            key.release();
        }
        // Added last, when its type and columns are complete.
        Table.Constraints->Add(constraint);
        made.release();
        return constraint;
    }

    // A key constraint with its enforcing index of the same name.
    TBVXConstraint* AddKey(TBVXBaseTable& Table, const std::string& AName, int32_t Type,
                           int32_t IndexType, const std::vector<std::string>& ColumnNames) {
        TBVXConstraint* key = AddConstraint(Table, AName, Type, ColumnNames);
        TBVXIndex* index = AddIndex(Table, AName, IndexType, ColumnNames);
        // The link is set on both sides, because each table reads its own: Indexes shows the
        // constraint in OwnerConstraint, and Constraints shows the index in EnforcingIndex. The
        // target of a foreign key is left to the caller.
        index->SetConstraint(key);
        key->SetIndex(index);
        return key;
    }

    // Builds the trigger in the same way as AddConstraint, with ownership passed on after each
    // Add. An empty When means no condition, and an empty list of names means that the trigger is
    // not tied to columns.
    TBVXTrigger* AddTrigger(TBVXBaseTable& Table, const std::string& AName, int32_t Time,
                            int32_t Type, const std::string& When, const std::string& Body,
                            const std::vector<std::string>& ColumnNames) {
        std::unique_ptr<TBVXConfigObject> made = Table.Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = AName;
        trigger->SetActionTime(Time);
        trigger->SetActionType(Type);
        trigger->WhenExpr->SetText(When);
        trigger->Body->SetText(Body);
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> column = trigger->Columns->NewItem();
            static_cast<TBVXTriggerColumn*>(column.get())->SetColumn(ColumnOf(Table, name));
            trigger->Columns->Add(column.get());
            column.release();
        }
        Table.Triggers->Add(trigger);
        made.release();
        return trigger;
    }
};

// The order is part of the contract: the last tests of this suite pick Tables as entry 1 and
// TableColumns as entry 4, counted from 0.
TEST_F(InformationFillers, TheKindsComeInTheirOrder) {
    std::vector<std::string> names;
    for (const TBVXInformationTableKind& kind : InformationTableKinds()) {
        names.push_back(kind.GetSystemTableName());
        EXPECT_NE(kind.DefineSystemTable, nullptr);
        EXPECT_NE(kind.Filler, nullptr);
    }
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "Dependencies",        "Tables",          "TemporaryTables",   "TablePrivileges",
            "TableColumns",        "Constraints",     "ConstraintColumns", "Indexes",
            "IndexColumns",        "Triggers",        "TriggerColumns",    "Views",
            "TemporaryViews",      "ViewPrivileges",  "ViewColumns",       "Procedures",
            "ProcedurePrivileges", "ProcedureParams", "Functions",         "FunctionPrivileges",
            "FunctionParams"}));
}

TEST_F(InformationFillers, AdministratorsAreTheAdministratorAndHoldersOfTheirRole) {
    EXPECT_TRUE(IsInformationAdministrator(Config, *Config.AdministratorUser));
    // The System user counts as an administrator as well, though this test has granted him
    // nothing.
    EXPECT_TRUE(IsInformationAdministrator(Config, *Config.SystemUser));
    EXPECT_FALSE(IsInformationAdministrator(Config, *Bob));
    // The role alone is enough: the same user who was refused one line earlier is accepted now.
    Bob->GrantRole(Config.AdministratorUser, *Config.AdministratorsRole);
    EXPECT_TRUE(IsInformationAdministrator(Config, *Bob));
    // The Administrator stays one without the role.
    Config.AdministratorUser->RevokeRole(*Config.AdministratorsRole);
    EXPECT_TRUE(IsInformationAdministrator(Config, *Config.AdministratorUser));
}

// T sets the descriptive values and U the publishing ones, so each row also shows the defaults of
// the other half.
TEST_F(InformationFillers, TablesListEveryBaseTableWithItsStorage) {
    T->Description = "The first table";
    T->Attributes = "KIND=LOG";
    // The version counts ten-thousandths, so 12500 is listed as 1.25. U keeps its default, listed
    // as 1.00.
    T->Version = 12500;
    T->Encrypted = true;
    T->Validate();
    U->SetPublished(true);
    // Asserted, because a failed conversion would leave no usable time to compare in U's row.
    ASSERT_TRUE(EncodeTimestampValue(2023, 3, 6, 1, 0, 0, 0, false, U->PublishedOn));
    U->PublishID = "{PUBLISHED}";
    // A description or attributes that were never set are listed as '', while PublishedOn and
    // PublishID of an unpublished table are NULL.
    EXPECT_EQ(Admin("Tables"),
              (Rows{"'T'|'The first table'|'KIND=LOG'|1.25|FALSE|TRUE|40|4096|512|512|0|32768|"
                    "65536|32768|32768|FALSE|NULL|NULL",
                    "'U'|''|''|1.00|FALSE|FALSE|32|4096|512|512|0|32768|65536|32768|32768|TRUE|"
                    "ts 2023-03-06 01:00:00|'{PUBLISHED}'"}));
}

// Follows Bob from no access, through a grant of his own, to a grant that reaches him by a role.
// The tables about columns and constraints must follow the visibility of the table they describe.
TEST_F(InformationFillers, AUserSeesOnlyTheTablesHeMaySelectFrom) {
    // Both constraints are added without an index, so EnforcingIndex is NULL in the rows below.
    AddConstraint(*T, "Positive", ctCheck, {})->CheckExpr->SetText("a > 0");
    AddConstraint(*U, "UX", ctUnique, {"x"});
    // New tables are open to Public, so these grants must go before Bob's view can be empty.
    Withhold(*T);
    Withhold(*U);
    for (const char* table : {"Tables", "TableColumns", "Constraints", "ConstraintColumns",
                              "TablePrivileges", "Dependencies"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(AsBob(table), Rows{});
    }
    // The withheld grants change nothing for the Administrator.
    EXPECT_EQ(Admin("Tables").size(), 2u);

    T->Grant(Config.AdministratorUser, *Bob, piSelect);
    EXPECT_EQ(AsBob("Tables"), (Rows{"'T'|''|''|1.00|FALSE|FALSE|40|4096|512|512|0|32768|65536|"
                                     "32768|32768|FALSE|NULL|NULL"}));
    // OrdinalPos counts table columns from 1, while the positions in ConstraintColumns further
    // down start at 0.
    EXPECT_EQ(AsBob("TableColumns"),
              (Rows{"'T'|'a'|''|'Integer'|NULL|NULL|NULL|0|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|1",
                    "'T'|'b'|''|'VarChar'|'C0'|10|NULL|NULL|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|2"}));
    EXPECT_EQ(AsBob("Constraints"),
              (Rows{"'T'|'Positive'|''|'Check'|NULL|NULL|NULL|NULL|NULL|'a > 0'|NULL|NULL"}));
    // T also has grants to others, but Bob is shown only the one that reaches him.
    EXPECT_EQ(AsBob("TablePrivileges"), (Rows{"'T'|'Select'|'Bob'|'Administrator'"}));

    // Select granted to a role that he holds shows the other table too.
    TBVXRole* readers = CreateRole(Config, "Readers");
    U->Grant(Config.AdministratorUser, *readers, piSelect);
    // Still one table: the role may read U, but Bob does not hold the role yet.
    EXPECT_EQ(AsBob("Tables").size(), 1u);
    Bob->GrantRole(Config.AdministratorUser, *readers);
    // U's rights were already worked out for Bob before he got the role. They are dropped here so
    // that the role counts in the next query.
    U->InvalidateEffectivePrivileges();
    EXPECT_EQ(AsBob("Constraints"),
              (Rows{"'T'|'Positive'|''|'Check'|NULL|NULL|NULL|NULL|NULL|'a > 0'|NULL|NULL",
                    "'U'|'UX'|''|'Unique'|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
    // The check constraint has no columns of its own, so it adds no row although its expression
    // names a.
    EXPECT_EQ(AsBob("ConstraintColumns"), (Rows{"'U'|'UX'|'x'|0"}));
}

// Each column of W brings out one group of values, and the rest of its row must then be NULL. That
// makes the test the reference for which value applies to which type.
TEST_F(InformationFillers, TableColumnsDescribeEveryKindOfColumn) {
    TBVXBaseTable* W = AddTable("W", {{"id", kInteger},
                                      {"name", kChar, 20},
                                      {"doc", kLob},
                                      {"price", kDecimal},
                                      {"ratio", static_cast<int32_t>(DATATYPE_FLOAT)},
                                      {"code", kChar, 4},
                                      {"pic", kLob},
                                      {"small", kSmallInt},
                                      {"upper", kChar, 20}});
    TBVXColumn* id = ColumnOf(*W, "id");
    // An identity column also counts as generated. Its row therefore has Generated TRUE and 'By
    // Default' beside the seed 5 and the increment 2, but no GenerateExpr.
    id->SetIdentity(true);
    id->SetIdentityByDefault(true);
    id->SetIdentitySeed(5);
    id->SetIdentityIncrement(2);
    TBVXColumn* name = ColumnOf(*W, "name");
    name->SetNotNull(true);
    name->SetErrorCode(1234);
    name->SetErrorMessage("A name is needed");
    name->Description = "Who it is";
    TBVXColumn* doc = ColumnOf(*W, "doc");
    // The subtype makes this LOB a CLOB, with a collation in its row. The column pic keeps the
    // default and is listed as a BLOB without one.
    doc->SetSubType(SUBTYPE_CLOB);
    doc->SetCompression(6);
    // Given without a message, to show that the code is listed by itself and ErrorMessage stays
    // NULL.
    doc->SetErrorCode(77);
    TBVXColumn* price = ColumnOf(*W, "price");
    // A decimal is listed with precision 19 and its own scale; the float column ratio gets
    // precision 16 and no scale.
    price->SetScale(2);
    price->SetHasDefault(true);
    price->DefaultExpr->SetText("0");
    TBVXColumn* ratio = ColumnOf(*W, "ratio");
    ratio->SetComputed(true);
    ratio->ComputeExpr->SetText("price * 2");
    TBVXColumn* code = ColumnOf(*W, "code");
    code->SetSubType(SUBTYPE_FIXED);
    // Sets a flag in the collation, so code is listed with 'C1048576' where the other text columns
    // have 'C0'.
    code->SetCaseInsensitive(true);
    ColumnOf(*W, "pic")->SetCompression(3);
    TBVXColumn* upper = ColumnOf(*W, "upper");
    upper->SetGenerated(true);
    upper->GenerateExpr->SetText("UPPER(name)");
    // With T and U hidden, only W is left, so the expected rows need not repeat the columns of the
    // fixture's tables.
    Withhold(*T);
    Withhold(*U);
    // Read as a plain user on purpose: default, computed and generated expressions are shown to
    // whoever may see the table, unlike the definitions of views and routines. Generated, Identity
    // and Computed are NULL, not FALSE, where they do not apply.
    EXPECT_EQ(AsBob("TableColumns"),
              (Rows{"'W'|'id'|''|'Integer'|NULL|NULL|NULL|0|NULL|TRUE|NULL|NULL|TRUE|'By "
                    "Default'|NULL|TRUE|5|2|NULL|NULL|NULL|1",
                    "'W'|'name'|'Who it is'|'VarChar'|'C0'|20|NULL|NULL|NULL|FALSE|1234|'A name "
                    "is needed'|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|2",
                    "'W'|'doc'|''|'CLOB'|'C0'|NULL|NULL|NULL|6|TRUE|77|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|3",
                    "'W'|'price'|''|'Decimal'|NULL|NULL|19|2|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|'0'|4",
                    "'W'|'ratio'|''|'Float'|NULL|NULL|16|NULL|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|TRUE|'price * 2'|NULL|5",
                    "'W'|'code'|''|'Char'|'C1048576'|4|NULL|NULL|NULL|TRUE|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|NULL|6",
                    "'W'|'pic'|''|'BLOB'|NULL|NULL|NULL|NULL|3|TRUE|NULL|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|7",
                    "'W'|'small'|''|'SmallInt'|NULL|NULL|NULL|0|NULL|TRUE|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|NULL|8",
                    "'W'|'upper'|''|'VarChar'|'C0'|20|NULL|NULL|NULL|TRUE|NULL|NULL|TRUE|'Always'|"
                    "'UPPER(name)'|NULL|NULL|NULL|NULL|NULL|NULL|9"}));
    // An identity column without BY DEFAULT is generated always.
    id->SetIdentityByDefault(false);
    EXPECT_EQ(AsBob("TableColumns")[0],
              "'W'|'id'|''|'Integer'|NULL|NULL|NULL|0|NULL|TRUE|NULL|NULL|TRUE|'Always'|NULL|"
              "TRUE|5|2|NULL|NULL|NULL|1");
}

TEST_F(InformationFillers, KeysIndexesAndTheirColumns) {
    TBVXBaseTable* K = AddTable("K", {{"k", kInteger}, {"label", kChar, 20}});
    // Takes away the built-in primary key over the row ID, so that PK_K can be the primary key of
    // the table.
    ASSERT_TRUE(K->RemoveRowIDPrimaryKey(false));
    TBVXConstraint* pk = AddKey(*K, "PK_K", ctPrimaryKey, itPrimaryKey, {"k"});
    TBVXConstraint* fk = AddKey(*U, "FK_U", ctForeignKey, itForeignKey, {"x"});
    // Target table and target constraint are two separate settings, listed as TargetTable 'K' and
    // TargetTableConstraint 'PK_K'.
    fk->SetTargetTable(K);
    fk->SetTargetConstraint(pk);
    // Only the delete action is set, so UpdateAction shows the default 'No Action'. Constraints
    // that are not foreign keys have NULL for both.
    fk->SetDeleteAction(raRestrict);
    fk->Description = "Every U names a K";
    TBVXConstraint* check = AddConstraint(*T, "Positive", ctCheck, {});
    check->CheckExpr->SetText("a > 0");
    check->SetErrorCode(5000);
    check->SetErrorMessage("a must be positive");
    // The key order is the reverse of the table order, so the rows can prove that ordinal 0 is b
    // and 1 is a.
    AddKey(*T, "UB", ctUnique, itUnique, {"b", "a"});
    AddIndex(*T, "IA", itIndex, {"a"})->Columns->GetItem(0)->SetDescending(true);
    TBVXIndex* text = AddIndex(*T, "TX", itTextIndex, {"b"});
    text->Description = "Words of b";
    text->SetWordGenerator(Config.DefaultWordGenerator);
    // The name is read from the configuration, so the expected rows hold whatever the default
    // generator is called.
    const std::string generator = Config.DefaultWordGenerator->GetName();

    // Rows come table by table, T, U and K, and within a table in the order the constraints were
    // added.
    EXPECT_EQ(Admin("Constraints"),
              (Rows{"'T'|'Positive'|''|'Check'|NULL|NULL|NULL|NULL|NULL|'a > 0'|5000|'a must be "
                    "positive'",
                    "'T'|'UB'|''|'Unique'|'UB'|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                    "'U'|'FK_U'|'Every U names a K'|'Foreign Key'|'FK_U'|'K'|'PK_K'|'No "
                    "Action'|'Restrict'|NULL|NULL|NULL",
                    "'K'|'PK_K'|''|'Primary Key'|'PK_K'|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
    EXPECT_EQ(Admin("ConstraintColumns"),
              (Rows{"'T'|'UB'|'b'|0", "'T'|'UB'|'a'|1", "'U'|'FK_U'|'x'|0", "'K'|'PK_K'|'k'|0"}));
    // OwnerConstraint is filled only where AddKey linked the index to a constraint; IA and TX
    // stand alone. The word length 30 was not set here, so it is the default of a text index.
    EXPECT_EQ(
        Admin("Indexes"),
        (Rows{"'T'|'UB'|''|'Unique'|'UB'|NULL|NULL|NULL", "'T'|'IA'|''|'Index'|NULL|NULL|NULL|NULL",
              "'T'|'TX'|'Words of b'|'Text Index'|NULL|30|NULL|'" + generator + "'",
              "'U'|'FK_U'|''|'Foreign Key'|'FK_U'|NULL|NULL|NULL",
              "'K'|'PK_K'|''|'Primary Key'|'PK_K'|NULL|NULL|NULL"}));
    // The collation belongs to the index column, not to the table column: b has 'C0' in UB but the
    // case-insensitive 'C1048576' in the text index. Integer keys have none.
    EXPECT_EQ(Admin("IndexColumns"),
              (Rows{"'T'|'UB'|'b'|FALSE|'C0'|0", "'T'|'UB'|'a'|FALSE|NULL|1",
                    "'T'|'IA'|'a'|TRUE|NULL|0", "'T'|'TX'|'b'|FALSE|'C1048576'|0",
                    "'U'|'FK_U'|'x'|FALSE|NULL|0", "'K'|'PK_K'|'k'|FALSE|NULL|0"}));

    // A text index with a filter-type column names it.
    text->SetFilterTypeColumn(ColumnOf(*T, "b"));
    // Entry 2 is TX, the third index of T after UB and IA.
    EXPECT_EQ(Admin("Indexes")[2],
              "'T'|'TX'|'Words of b'|'Text Index'|NULL|30|'b'|'" + generator + "'");
}

TEST_F(InformationFillers, TriggersWithTheirTimesTypesAndColumns) {
    // The five triggers together use each of the times After, Before and Error, and the types
    // Insert, Update, Load, All and Delete.
    AddTrigger(*T, "Stamp", ttAfter, ttInsert, "NewRow.a > 0", "BEGIN END", {});
    AddTrigger(*T, "Guard", ttBefore, ttUpdate, "", "BEGIN END", {"b", "a"});
    TBVXTrigger* load = AddTrigger(*T, "Loaded", ttError, ttLoad, "", "BEGIN END", {});
    load->Enabled = false;
    AddTrigger(*U, "Every", ttAfter, ttAll, "", "BEGIN END", {});
    AddTrigger(*U, "Gone", ttBefore, ttDelete, "", "BEGIN END", {});
    // An empty condition is listed as NULL. OrdinalPos is the trigger's place within its own
    // table, so it starts again at 0 for U.
    EXPECT_EQ(Admin("Triggers"),
              (Rows{"'T'|'Stamp'|''|'After'|'Insert'|'NewRow.a > 0'|'BEGIN END'|TRUE|0",
                    "'T'|'Guard'|''|'Before'|'Update'|NULL|'BEGIN END'|TRUE|1",
                    "'T'|'Loaded'|''|'Error'|'Load'|NULL|'BEGIN END'|FALSE|2",
                    "'U'|'Every'|''|'After'|'All'|NULL|'BEGIN END'|TRUE|0",
                    "'U'|'Gone'|''|'Before'|'Delete'|NULL|'BEGIN END'|TRUE|1"}));
    // Guard is the only trigger with columns, listed in the order given and not in the order of
    // the table.
    EXPECT_EQ(Admin("TriggerColumns"), (Rows{"'T'|'Guard'|'b'|0", "'T'|'Guard'|'a'|1"}));
    Withhold(*T);
    // Bob owns neither table, yet he is shown the trigger bodies of U, since seeing the table is
    // enough.
    EXPECT_EQ(AsBob("Triggers"), (Rows{"'U'|'Every'|''|'After'|'All'|NULL|'BEGIN END'|TRUE|0",
                                       "'U'|'Gone'|''|'Before'|'Delete'|NULL|'BEGIN END'|TRUE|1"}));
    EXPECT_EQ(AsBob("TriggerColumns"), Rows{});
}

TEST_F(InformationFillers, TemporaryTablesListOnlyTheUsersTemporaryTables) {
    // Two temporary tables that differ only in their name and the WorkingCopy flag; the one with
    // the flag must not be listed.
    for (const char* name : {"Scratch", "WorkingCopy"}) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            Schema().TemporaryTables->NewItemFor(nullptr);
        auto* table = static_cast<TBVXBaseTable*>(made.get());
        table->Name = name;
        table->AddRowIDColumn();
        table->SetTemporary(true);
        // Turned into a std::string so that the text is compared and not the pointers.
        table->WorkingCopy = std::string(name) == "WorkingCopy";
        Schema().TemporaryTables->Add(table);
        made.release();
        // This table is built by hand, without the fixture's AddTable, so its default grants have
        // to be given explicitly for Bob to see it.
        table->GrantDefaultPrivileges();
    }
    EXPECT_EQ(Admin("TemporaryTables"),
              (Rows{"'Scratch'|''|''|1.00|FALSE|FALSE|24|4096|512|32768|65536|32768"}));
    EXPECT_EQ(AsBob("TemporaryTables"), Admin("TemporaryTables"));
}

// Seeing a view and reading its definition are separate rights: a user who may see a view but does
// not own it gets its row with Definition NULL.
TEST_F(InformationFillers, ViewDefinitionsGoToAdministratorsAndOwners) {
    TBVXView* V = AddView("V", "SELECT a, b FROM T");
    TBVXView* Mine = AddView("Mine", "SELECT x FROM U");
    Mine->SetOwnerName("Bob");
    Mine->Description = "Bob's own";
    Mine->SetWithCheck(true);
    // Only V is compiled. That is why V is updateable and has rows in ViewColumns, while Mine is
    // listed as not updateable and has no columns.
    V->Compile();
    const Rows all = {"'V'|''|''|1.00|'SELECT a, b FROM T'|TRUE|FALSE",
                      "'Mine'|'Bob's own'|''|1.00|'SELECT x FROM U'|FALSE|TRUE"};
    EXPECT_EQ(Admin("Views"), all);
    // V's row differs from the Administrator's only in the Definition; Bob's own view is the same
    // for both.
    EXPECT_EQ(AsBob("Views"), (Rows{"'V'|''|''|1.00|NULL|TRUE|FALSE", all[1]}));
    // Types and lengths come from the columns of T, and Origin names the source as table and
    // column.
    EXPECT_EQ(Admin("ViewColumns"), (Rows{"'V'|'a'|'T.a'|'Integer'|NULL|NULL|NULL|0|1",
                                          "'V'|'b'|'T.b'|'VarChar'|'C0'|10|NULL|NULL|2"}));
    Withhold(*V);
    EXPECT_EQ(AsBob("Views"), Rows{all[1]});
    // V is hidden now, and Mine was not compiled, so no columns remain.
    EXPECT_EQ(AsBob("ViewColumns"), Rows{});
}

TEST_F(InformationFillers, TemporaryViewsShowTheNameTheUserGave) {
    std::unique_ptr<TBVXPrivilegedConfigObject> made = Schema().TemporaryViews->NewItemFor(nullptr);
    auto* view = static_cast<TBVXView*>(made.get());
    // The view is held under Name in the list, but the filler must show StoredName, so the two are
    // given different values.
    view->Name = "__View1";
    view->StoredName = "Recent";
    view->Definition->SetText("SELECT a FROM T");
    view->SetTemporary(true);
    Schema().TemporaryViews->Add(view);
    made.release();
    view->GrantDefaultPrivileges();
    EXPECT_EQ(Admin("TemporaryViews"), (Rows{"'Recent'|''|'SELECT a FROM T'|FALSE"}));
    // Temporary views follow the same rule as the others: Bob is not the owner, so the definition
    // is NULL.
    EXPECT_EQ(AsBob("TemporaryViews"), (Rows{"'Recent'|''|NULL|FALSE"}));
}

TEST_F(InformationFillers, ProceduresFunctionsAndTheirParameters) {
    auto* P = AddRoutine<TBVXProcedure>(
        *Schema().Procedures, "P", "BEGIN END",
        {{"first", kInteger}, {"second", kChar}, {"third", kDecimal}, {"fourth", kLob}});
    // The first parameter keeps the default mode, listed as 'In'. The others cover 'Out', 'InOut'
    // and, for pmNone, 'Unknown'.
    P->Params->GetItem(1)->SetMode(pmOut);
    P->Params->GetItem(1)->SetLength(5);
    P->Params->GetItem(2)->SetMode(pmInOut);
    P->Params->GetItem(2)->SetScale(3);
    P->Params->GetItem(3)->SetMode(pmNone);
    P->Params->GetItem(3)->SetSubType(SUBTYPE_CLOB);
    P->Params->GetItem(0)->Description = "The first one";
    auto* PX = AddRoutine<TBVXProcedure>(*Schema().Procedures, "PX", "", {});
    // An external routine has a module and an empty definition. A routine in SQL has a NULL
    // ModuleName.
    PX->SetImplementation(riExternal);
    PX->SetModuleName("mathlib");
    PX->SetOwnerName("Bob");
    auto* F = AddRoutine<TBVXFunction>(*Schema().Functions, "F", "BEGIN RETURN 1; END",
                                       {{"n", kSmallInt}}, kDecimal);
    F->Result->SetScale(2);
    AddRoutine<TBVXFunction>(*Schema().Functions, "G", "BEGIN RETURN 1; END", {}, kInteger);
    EXPECT_EQ(Admin("Procedures"), (Rows{"'P'|''|''|1.00|'SQL'|'BEGIN END'|NULL|4",
                                         "'PX'|''|''|1.00|'External'|''|'mathlib'|0"}));
    // Bob owns PX, so he gets its real definition, which is an empty text. For P, which he does
    // not own, the value is NULL.
    EXPECT_EQ(AsBob("Procedures"), (Rows{"'P'|''|''|1.00|'SQL'|NULL|NULL|4",
                                         "'PX'|''|''|1.00|'External'|''|'mathlib'|0"}));
    // Parameters count from 0, and a decimal has precision 19 with the scale set above.
    EXPECT_EQ(Admin("ProcedureParams"),
              (Rows{"'P'|'first'|'The first one'|'In'|'Integer'|NULL|NULL|NULL|0|0",
                    "'P'|'second'|''|'Out'|'VarChar'|'C0'|5|NULL|NULL|1",
                    "'P'|'third'|''|'InOut'|'Decimal'|NULL|NULL|19|3|2",
                    "'P'|'fourth'|''|'Unknown'|'CLOB'|'C0'|NULL|NULL|NULL|3"}));
    // A function's row also describes its result. An integer result has a NULL scale, while an
    // integer parameter has 0. The result does not count in NumParams.
    EXPECT_EQ(Admin("Functions"),
              (Rows{"'F'|''|''|1.00|'SQL'|'BEGIN RETURN 1; END'|NULL|1|'Decimal'|NULL|NULL|19|2",
                    "'G'|''|''|1.00|'SQL'|'BEGIN RETURN 1; END'|NULL|0|'Integer'|NULL|NULL|NULL|"
                    "NULL"}));
    EXPECT_EQ(Admin("FunctionParams"), (Rows{"'F'|'n'|''|'In'|'SmallInt'|NULL|NULL|NULL|0|0"}));
    Withhold(*F);
    EXPECT_EQ(AsBob("Functions"),
              (Rows{"'G'|''|''|1.00|'SQL'|NULL|NULL|0|'Integer'|NULL|NULL|NULL|NULL"}));
    // The only parameter belongs to F, so withholding F leaves this table empty.
    EXPECT_EQ(AsBob("FunctionParams"), Rows{});
}

// A grant is listed for a user when he may see the object and the grantee is either himself or a
// role he holds. The Administrator sees the grants to all existing grantees.
TEST_F(InformationFillers, PrivilegeTablesListGrantsThatReachTheUser) {
    TBVXView* V = AddView("V", "SELECT a FROM T");
    auto* P = AddRoutine<TBVXProcedure>(*Schema().Procedures, "P", "BEGIN END", {});
    auto* F =
        AddRoutine<TBVXFunction>(*Schema().Functions, "F", "BEGIN RETURN 1; END", {}, kInteger);
    TBVXUser* carol = CreateUser(Config, "Carol");
    for (TBVXPrivilegedConfigObject* object :
         std::vector<TBVXPrivilegedConfigObject*>{U, V, P, F}) {
        // Together with the next line this leaves only the grants of System on the four objects. T
        // is not touched and shows the full default set.
        Withhold(*object);
        object->RevokeAll(*Config.AdministratorsRole);
        object->Grant(Config.AdministratorUser, *carol,
                      object == P || object == F ? piExecute : piSelect);
        // Carol is the grantor here, which shows in GrantedBy. On U and V Public gets only Update,
        // which does not make them visible; Execute on the routines does.
        object->Grant(carol, *Config.PublicRole, object == P || object == F ? piExecute : piUpdate);
        // A grant whose grantee is gone is never listed.
        std::unique_ptr<TBVXConfigObject> ghost = object->Privileges->NewItem();
        auto* grant = static_cast<TBVXPrivilege*>(ghost.get());
        grant->PrivilegeIndex = piDelete;
        grant->GranteeName = "Ghost";
        grant->GrantorName = "System";
        // Added straight to the list, since Grant takes an existing user or role and could not
        // make such an entry.
        object->Privileges->Add(grant);
        ghost.release();
    }
    // Rows follow the order of the grants: T has seven for Administrators, seven for System and
    // four for Public, then U has its seven for System and the two made above. No row names Ghost.
    EXPECT_EQ(
        Admin("TablePrivileges"),
        (Rows{"'T'|'Select'|'Administrators'|'System'", "'T'|'Insert'|'Administrators'|'System'",
              "'T'|'Update'|'Administrators'|'System'", "'T'|'Delete'|'Administrators'|'System'",
              "'T'|'Create'|'Administrators'|'System'", "'T'|'Alter'|'Administrators'|'System'",
              "'T'|'Drop'|'Administrators'|'System'",   "'T'|'Select'|'System'|'System'",
              "'T'|'Insert'|'System'|'System'",         "'T'|'Update'|'System'|'System'",
              "'T'|'Delete'|'System'|'System'",         "'T'|'Create'|'System'|'System'",
              "'T'|'Alter'|'System'|'System'",          "'T'|'Drop'|'System'|'System'",
              "'T'|'Select'|'Public'|'System'",         "'T'|'Insert'|'Public'|'System'",
              "'T'|'Update'|'Public'|'System'",         "'T'|'Delete'|'Public'|'System'",
              "'U'|'Select'|'System'|'System'",         "'U'|'Insert'|'System'|'System'",
              "'U'|'Update'|'System'|'System'",         "'U'|'Delete'|'System'|'System'",
              "'U'|'Create'|'System'|'System'",         "'U'|'Alter'|'System'|'System'",
              "'U'|'Drop'|'System'|'System'",           "'U'|'Select'|'Carol'|'Administrator'",
              "'U'|'Update'|'Public'|'Carol'"}));
    // Bob holds Public: he sees its grants on both tables, but not Carol's.
    EXPECT_EQ(AsBob("TablePrivileges"),
              (Rows{"'T'|'Select'|'Public'|'System'", "'T'|'Insert'|'Public'|'System'",
                    "'T'|'Update'|'Public'|'System'", "'T'|'Delete'|'Public'|'System'"}));
    // Carol may select from U, so she sees both her own grant on it and the one to Public.
    EXPECT_EQ(Fill("TablePrivileges", *carol),
              (Rows{"'T'|'Select'|'Public'|'System'", "'T'|'Insert'|'Public'|'System'",
                    "'T'|'Update'|'Public'|'System'", "'T'|'Delete'|'Public'|'System'",
                    "'U'|'Select'|'Carol'|'Administrator'", "'U'|'Update'|'Public'|'Carol'"}));
    EXPECT_EQ(Fill("ViewPrivileges", *carol),
              (Rows{"'V'|'Select'|'Carol'|'Administrator'", "'V'|'Update'|'Public'|'Carol'"}));
    EXPECT_EQ(Fill("ProcedurePrivileges", *carol),
              (Rows{"'P'|'Execute'|'Carol'|'Administrator'", "'P'|'Execute'|'Public'|'Carol'"}));
    EXPECT_EQ(Fill("FunctionPrivileges", *carol),
              (Rows{"'F'|'Execute'|'Carol'|'Administrator'", "'F'|'Execute'|'Public'|'Carol'"}));
    // Bob does not see the view (Public holds only Update on it); he sees
    // the procedure through the Execute that Carol granted to Public.
    EXPECT_EQ(AsBob("ViewPrivileges"), Rows{});
    // The grant to Carol on the same procedure does not reach Bob and is left out.
    EXPECT_EQ(AsBob("ProcedurePrivileges"), (Rows{"'P'|'Execute'|'Public'|'Carol'"}));
}

TEST_F(InformationFillers, DependenciesOfColumnsIndexesAndRoutinesAsTheUserMaySeeThem) {
    AddView("V", "SELECT a FROM T");
    AddIndex(*T, "IA", itIndex, {"a"});
    TBVXBaseTable* W = AddTable("W", {{"n", kInteger}, {"twice", kInteger}});
    TBVXColumn* twice = ColumnOf(*W, "twice");
    twice->SetComputed(true);
    // Makes twice depend on n, a dependency between two columns of one table.
    twice->ComputeExpr->SetText("n * 2");
    AddConstraint(*T, "Positive", ctCheck, {})->CheckExpr->SetText("a > 0");
    auto* F =
        AddRoutine<TBVXFunction>(*Schema().Functions, "F",
                                 "FUNCTION F () RETURNS INTEGER BEGIN RETURN 1; END", {}, kInteger);
    // The call of F in the body gives the dependency between the two routines.
    auto* P = AddRoutine<TBVXProcedure>(
        *Schema().Procedures, "P", "PROCEDURE P () BEGIN DECLARE v INTEGER; SET v = F(); END", {});
    // Each row names the object first and then what depends on it, each with its parent: index IA
    // needs column a of T. The parent of a routine is its schema.
    const Rows all = {"'T'|'Table'|'a'|'Column'|'T'|'Table'|'IA'|'Index'",
                      "'T'|'Table'|'a'|'Column'|'T'|'Table'|'Positive'|'Constraint'",
                      "'W'|'Table'|'n'|'Column'|'W'|'Table'|'twice'|'Column'",
                      "'Default'|'Schema'|'F'|'Function'|'Default'|'Schema'|'P'|'Procedure'"};
    EXPECT_EQ(Admin("Dependencies"), all);
    EXPECT_EQ(AsBob("Dependencies"), all);
    // A routine he may not see is left out, as an object and as a
    // dependent; so is every object of a table he may not see.
    Withhold(*F);
    // The last row goes because its object F is hidden, although Bob may still see P.
    EXPECT_EQ(AsBob("Dependencies"), (Rows{all[0], all[1], all[2]}));
    F->Grant(Config.SystemUser, *Config.PublicRole, piExecute);
    EXPECT_EQ(AsBob("Dependencies"), all);
    Withhold(*P);
    // The same row goes again, this time because its dependent P is hidden.
    EXPECT_EQ(AsBob("Dependencies"), (Rows{all[0], all[1], all[2]}));
    Withhold(*T);
    // Both rows of T go together, and the row of W stays.
    EXPECT_EQ(AsBob("Dependencies"), Rows{all[2]});
    EXPECT_EQ(Admin("Dependencies"), all);
}

// A sink that refuses the second row.
class TRefusingSink : public TBVXInformationRowSink {
  public:
    int32_t Count = 0;
    void InsertRow(const TBVXInformationRow&) override {
        // The first row is accepted, so the error arises in the middle of the filling. Count
        // includes the refused row.
        if (++Count == 2) throw EBVXException(999, "refused");
    }
};

TEST_F(InformationFillers, AFailingInsertOrAForeignTableEndsTheFilling) {
    TRefusingSink sink;
    // Returns a reference, since the context takes the table itself and not a pointer to it.
    auto information = [&](const char* AName) -> TBVXBaseTable& {
        return *static_cast<TBVXBaseTable*>(
            Catalog.InformationSchema->BaseTables->FindByName(AName, true));
    };
    // No function for collation names is needed, because Tables has no collation column.
    TBVXInformationFillContext context{
        Catalog, *Config.AdministratorUser, true, information("Tables"), sink, nullptr};
    try {
        InformationTableKinds()[1].Filler(context);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 999);
        // The filler lets the sink's exception through with its code and text unchanged.
        EXPECT_STREQ(e.what(), "Brevantix Error #999 refused");
    }
    EXPECT_EQ(sink.Count, 2);
    // The filler of Tables run on the Views table: its first column that
    // Views lacks is not found.
    TBVXInformationFillContext foreign{
        Catalog, *Config.AdministratorUser, true, information("Views"), sink, nullptr};
    try {
        InformationTableKinds()[1].Filler(foreign);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& e) {
        // Name, Description, Attributes and Version exist in both tables, so ReadOnly is the first
        // one missing. The message calls Views a temporary table, as the Information tables are.
        EXPECT_EQ(e.ErrorCode, 401);
        EXPECT_STREQ(
            e.what(),
            "Brevantix Error #401 The column ReadOnly does not exist in the temporary table "
            "Views");
    }
}

TEST_F(InformationFillers, WithoutCollationNamesCollationsAreEmpty) {
    TCollectingSink sink;
    auto* table = static_cast<TBVXBaseTable*>(
        Catalog.InformationSchema->BaseTables->FindByName("TableColumns", true));
    TBVXInformationFillContext context{Catalog, *Config.AdministratorUser, true, *table, sink,
                                       nullptr};
    // Entry 4 is TableColumns. The filler is called directly, because Fill would always pass a
    // function for the names.
    InformationTableKinds()[4].Filler(context);
    // Two columns of T and one of U. Asserted, because the next check reads the second row.
    ASSERT_EQ(sink.Rows.size(), 3u);
    // A text column has a collation even if nothing can name it, so the value is '' here and not
    // the NULL of columns without one.
    EXPECT_EQ(RowText(sink.Rows[1]),
              "'T'|'b'|''|'VarChar'|''|10|NULL|NULL|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
              "NULL|NULL|NULL|NULL|2");
}

}  // namespace
}  // namespace information_fill_test
}  // namespace dbengine
