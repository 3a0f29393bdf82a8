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

class TCollectingSink : public TBVXInformationRowSink {
  public:
    std::vector<TBVXInformationRow> Rows;
    void InsertRow(const TBVXInformationRow& Row) override { Rows.push_back(Row); }
};

// A value as the rows below show it: NULL, 'text', a number, TRUE or FALSE,
// a decimal with two places, or "ts <date-time>".
std::string ValueText(const platform::Variant& V) {
    switch (V.VarType()) {
        case platform::varNull:
            return "NULL";
        case platform::varString:
            return "'" + V.AsString() + "'";
        case platform::varInteger:
            return std::to_string(V.AsInteger());
        case platform::varBoolean:
            return V.AsBoolean() ? "TRUE" : "FALSE";
        case platform::varCurrency: {
            const int64_t hundredths = V.AsCurrency() / 100;
            const int64_t cents = hundredths % 100;
            return std::to_string(hundredths / 100) + "." + (cents < 10 ? "0" : "") +
                   std::to_string(cents);
        }
        case platform::varDate:
            return "ts " + V.AsString();
        default:
            return "type " + std::to_string(V.VarType());
    }
}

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
    return "C" + std::to_string(Collation);
}

class InformationFillers : public RealCatalogFixture {
  protected:
    TBVXUser* Bob = nullptr;

    void SetUp() override {
        RealCatalogFixture::SetUp();
        for (const TBVXInformationTableKind& kind : InformationTableKinds())
            DefineInformationTableIn(Catalog, kind.GetSystemTableName(), kind.DefineSystemTable);
        Bob = CreateUser(Config, "Bob");
    }

    // The rows the filler of the named table gives User, each as its
    // values joined by "|".
    Rows Fill(const std::string& TableName, const TBVXUser& User) {
        const TBVXInformationTableKind* found = nullptr;
        for (const TBVXInformationTableKind& kind : InformationTableKinds())
            if (kind.GetSystemTableName() == TableName) found = &kind;
        EXPECT_NE(found, nullptr) << TableName;
        if (!found) return {};
        auto* table = static_cast<TBVXBaseTable*>(
            Catalog.InformationSchema->BaseTables->FindByName(TableName, true));
        TCollectingSink sink;
        TBVXInformationFillContext context{Catalog, User, IsInformationAdministrator(Config, User),
                                           *table,  sink, &TestCollationName};
        found->Filler(context);
        Rows out;
        for (const TBVXInformationRow& row : sink.Rows) {
            EXPECT_EQ(row.size(), static_cast<size_t>(table->Columns->Count - 1)) << TableName;
            out.push_back(RowText(row));
        }
        return out;
    }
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
        std::unique_ptr<TBVXConfigObject> made = Table.Constraints->NewItem();
        auto* constraint = static_cast<TBVXConstraint*>(made.get());
        constraint->Name = AName;
        constraint->SetConstraintType(Type);
        for (const std::string& name : ColumnNames) {
            std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
            static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(ColumnOf(Table, name));
            constraint->Columns->Add(key.get());
            key.release();
        }
        Table.Constraints->Add(constraint);
        made.release();
        return constraint;
    }

    // A key constraint with its enforcing index of the same name.
    TBVXConstraint* AddKey(TBVXBaseTable& Table, const std::string& AName, int32_t Type,
                           int32_t IndexType, const std::vector<std::string>& ColumnNames) {
        TBVXConstraint* key = AddConstraint(Table, AName, Type, ColumnNames);
        TBVXIndex* index = AddIndex(Table, AName, IndexType, ColumnNames);
        index->SetConstraint(key);
        key->SetIndex(index);
        return key;
    }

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
    EXPECT_TRUE(IsInformationAdministrator(Config, *Config.SystemUser));
    EXPECT_FALSE(IsInformationAdministrator(Config, *Bob));
    Bob->GrantRole(Config.AdministratorUser, *Config.AdministratorsRole);
    EXPECT_TRUE(IsInformationAdministrator(Config, *Bob));
    // The Administrator stays one without the role.
    Config.AdministratorUser->RevokeRole(*Config.AdministratorsRole);
    EXPECT_TRUE(IsInformationAdministrator(Config, *Config.AdministratorUser));
}

TEST_F(InformationFillers, TablesListEveryBaseTableWithItsStorage) {
    T->Description = "The first table";
    T->Attributes = "KIND=LOG";
    T->Version = 12500;
    T->Encrypted = true;
    T->Validate();
    U->SetPublished(true);
    ASSERT_TRUE(EncodeTimestampValue(2023, 3, 6, 1, 0, 0, 0, false, U->PublishedOn));
    U->PublishID = "{PUBLISHED}";
    EXPECT_EQ(Admin("Tables"),
              (Rows{"'T'|'The first table'|'KIND=LOG'|1.25|FALSE|TRUE|40|4096|512|512|0|32768|"
                    "65536|32768|32768|FALSE|NULL|NULL",
                    "'U'|''|''|1.00|FALSE|FALSE|32|4096|512|512|0|32768|65536|32768|32768|TRUE|"
                    "ts 2023-03-06 01:00:00|'{PUBLISHED}'"}));
}

TEST_F(InformationFillers, AUserSeesOnlyTheTablesHeMaySelectFrom) {
    AddConstraint(*T, "Positive", ctCheck, {})->CheckExpr->SetText("a > 0");
    AddConstraint(*U, "UX", ctUnique, {"x"});
    Withhold(*T);
    Withhold(*U);
    for (const char* table : {"Tables", "TableColumns", "Constraints", "ConstraintColumns",
                              "TablePrivileges", "Dependencies"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(AsBob(table), Rows{});
    }
    EXPECT_EQ(Admin("Tables").size(), 2u);

    T->Grant(Config.AdministratorUser, *Bob, piSelect);
    EXPECT_EQ(AsBob("Tables"), (Rows{"'T'|''|''|1.00|FALSE|FALSE|40|4096|512|512|0|32768|65536|"
                                     "32768|32768|FALSE|NULL|NULL"}));
    EXPECT_EQ(AsBob("TableColumns"),
              (Rows{"'T'|'a'|''|'Integer'|NULL|NULL|NULL|0|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|1",
                    "'T'|'b'|''|'VarChar'|'C0'|10|NULL|NULL|NULL|TRUE|NULL|NULL|NULL|NULL|NULL|"
                    "NULL|NULL|NULL|NULL|NULL|NULL|2"}));
    EXPECT_EQ(AsBob("Constraints"),
              (Rows{"'T'|'Positive'|''|'Check'|NULL|NULL|NULL|NULL|NULL|'a > 0'|NULL|NULL"}));
    EXPECT_EQ(AsBob("TablePrivileges"), (Rows{"'T'|'Select'|'Bob'|'Administrator'"}));

    // Select granted to a role that he holds shows the other table too.
    TBVXRole* readers = CreateRole(Config, "Readers");
    U->Grant(Config.AdministratorUser, *readers, piSelect);
    EXPECT_EQ(AsBob("Tables").size(), 1u);
    Bob->GrantRole(Config.AdministratorUser, *readers);
    U->InvalidateEffectivePrivileges();
    EXPECT_EQ(AsBob("Constraints"),
              (Rows{"'T'|'Positive'|''|'Check'|NULL|NULL|NULL|NULL|NULL|'a > 0'|NULL|NULL",
                    "'U'|'UX'|''|'Unique'|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}));
    EXPECT_EQ(AsBob("ConstraintColumns"), (Rows{"'U'|'UX'|'x'|0"}));
}

}  // namespace
}  // namespace dbengine
