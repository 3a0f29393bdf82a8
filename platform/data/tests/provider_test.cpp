// A provider's fall-backs: the table a statement names, the order its ORDER
// BY gives over a dataset's fields, the indexes of chosen kinds and the
// fields marked as key.
#include "platform/data/provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/tests/rows_dataset.h"

namespace platform {
namespace provider_test {
namespace {

using rows_dataset::TColumn;
using rows_dataset::TRowsDataSet;

TEST(Provider, TheTableAStatementNames) {
    struct Case {
        const char* Text;
        const char* Table;
    };
    // A name counts only when the statement uses one table, so a comma, a JOIN or a subquery in
    // its place gives "". A FROM inside a string, a comment or brackets is passed over: in the
    // nested case the answer is Outer, not Inner. Quotes are removed and doubled ones become one,
    // while the case of the name and its schema prefix stay as written. Text that breaks off
    // inside a quote or comment also gives "".
    const Case kCases[] = {
        {"SELECT * FROM Items", "Items"},
        {"select Name from items where ID = 1", "items"},
        {"SELECT * FROM Items AS i ORDER BY i.Name", "Items"},
        {"SELECT * FROM Items i WHERE i.ID > 2", "Items"},
        {"SELECT * FROM Default.Items", "Default.Items"},
        {"SELECT * FROM \"Odd \"\"Items\"\"\" WHERE 1=1", "Odd \"Items\""},
        {"SELECT * FROM [Odd Items]", "Odd Items"},
        {"SELECT 'FROM Quoted', (SELECT MAX(N) FROM Inner) FROM Outer", "Outer"},
        {"SELECT 1 -- FROM Commented\n FROM Real", "Real"},
        {"SELECT /* FROM Commented */ 1 FROM Real", "Real"},
        {"SELECT * FROM Items, Others", ""},
        {"SELECT * FROM Items i, Others o", ""},
        {"SELECT * FROM Items JOIN Others ON Items.ID = Others.ID", ""},
        {"SELECT * FROM Items i LEFT OUTER JOIN Others o ON i.ID = o.ID", ""},
        {"SELECT * FROM (SELECT * FROM Items) d", ""},
        {"SELECT 1", ""},
        {"UPDATE Items SET Price = 1", "Items"},
        {"INSERT INTO Items VALUES (1)", "Items"},
        {"DELETE FROM Default.Items WHERE ID = 1", "Default.Items"},
        {"CREATE TABLE Items (ID INTEGER)", ""},
        {"", ""},
        {"SELECT * FROM 'Items", ""},
        {"SELECT * FROM /* unclosed", ""},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(GetTableNameFromSQL(C.Text), C.Table);
    }
}

TEST(Provider, TheOrderAnOrderByGives) {
    // The order of the columns matters: ORDER BY may name a field by its position, and here ID is
    // 1, Name 2 and Price 3.
    TRowsDataSet DataSet(
        nullptr, {TColumn{"ID", TFieldType::ftInteger}, TColumn{"Name", TFieldType::ftString, 10},
                  TColumn{"Price", TFieldType::ftInteger}});
    // The dataset creates its fields when it opens, and the order is worked out against those
    // fields.
    DataSet.Open();
    struct Case {
        const char* Text;
        const char* Fields;  // nullptr: no order
        const char* Desc;
    };
    // Terms become field names in the spelling of the dataset, and descending ones are listed a
    // second time: "3 DESCENDING, 1 ASC" gives "Price;ID" with "Price" descending. One term that
    // is no plain field spoils the whole order, whether an expression, an unknown name, a position
    // outside 1 to 3 or nothing after a comma. An ORDER BY inside brackets belongs to the subquery
    // and is ignored.
    const Case kCases[] = {
        {"SELECT * FROM Items ORDER BY Name", "Name", ""},
        {"SELECT * FROM Items ORDER BY name DESC, ID", "Name;ID", "Name"},
        {"SELECT * FROM Items ORDER BY 3 DESCENDING, 1 ASC", "Price;ID", "Price"},
        {"SELECT * FROM Items i ORDER BY i.Price COLLATE UNI_CI ASCENDING;", "Price", ""},
        {"SELECT * FROM Items ORDER BY \"Name\"", "Name", ""},
        {"SELECT * FROM Items", nullptr, ""},
        {"SELECT * FROM Items ORDER BY Missing", nullptr, ""},
        {"SELECT * FROM Items ORDER BY 4", nullptr, ""},
        {"SELECT * FROM Items ORDER BY 0", nullptr, ""},
        {"SELECT * FROM Items ORDER BY Price * 2", nullptr, ""},
        {"SELECT * FROM Items ORDER BY UPPER(Name)", nullptr, ""},
        {"SELECT * FROM Items ORDER BY", nullptr, ""},
        {"SELECT * FROM Items ORDER BY Name,", nullptr, ""},
        {"SELECT * FROM Items WHERE ID IN (SELECT ID FROM T ORDER BY ID)", nullptr, ""},
        {"SELECT * FROM (SELECT * FROM T ORDER BY ID) d ORDER BY Price", "Price", ""},
        {"SELECT * FROM Items -- ORDER BY Name", nullptr, ""},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Text);
        std::unique_ptr<TIndexDef> Def = GetIndexForOrderBy(C.Text, DataSet);
        // No order is reported as a null pointer, not as an empty definition, so the fields are
        // compared only past this point.
        if (!C.Fields) {
            EXPECT_EQ(Def, nullptr);
            continue;
        }
        ASSERT_NE(Def, nullptr);
        EXPECT_EQ(Def->Fields(), C.Fields);
        EXPECT_EQ(Def->DescFields(), C.Desc);
        // The definition describes an order and stands for no existing index, so it has no name.
        EXPECT_EQ(Def->Name(), "");
    }
}

TEST(Provider, IndexesOfChosenKindsAndKeyFields) {
    TIndexDefs Defs;
    Defs.Add("Primary", "ID", TIndexOptions{TIndexOption::ixPrimary});
    Defs.Add("Code", "Code", TIndexOptions{TIndexOption::ixUnique});
    Defs.Add("Both", "A;B", TIndexOptions{TIndexOption::ixPrimary, TIndexOption::ixUnique});
    Defs.Add("Plain", "Name", TIndexOptions());
    // Item 3 is Plain, as items count from 0. It has descending fields but not the ixDescending
    // option, so the last case below still finds nothing.
    Defs.Items(3)->SetDescFields("Name");
    struct Case {
        TIndexOptions Types;
        std::vector<std::string> Names;
    };
    // An empty set of kinds means no restriction. Otherwise an index is taken when it has the kind
    // asked for, so Both turns up under primary and under unique. The chosen ones keep the order
    // of the original list.
    const Case kCases[] = {
        {TIndexOptions(), {"Primary", "Code", "Both", "Plain"}},
        {TIndexOptions{TIndexOption::ixPrimary}, {"Primary", "Both"}},
        {TIndexOptions{TIndexOption::ixUnique}, {"Code", "Both"}},
        {TIndexOptions{TIndexOption::ixDescending}, {}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Names.size());
        std::unique_ptr<TIndexDefs> Chosen = GetIndexDefs(Defs, C.Types);
        // The count is asserted first because the loop then takes items by number.
        ASSERT_EQ(Chosen->Count(), static_cast<int32_t>(C.Names.size()));
        for (size_t i = 0; i < C.Names.size(); ++i) {
            const TIndexDef& Copy = *Chosen->Items(static_cast<int32_t>(i));
            const TIndexDef& Original = *Defs.Find(C.Names[i]);
            EXPECT_EQ(Copy.Name(), C.Names[i]);
            EXPECT_EQ(Copy.Fields(), Original.Fields());
            EXPECT_EQ(Copy.Options(), Original.Options());
            // The result holds its own definitions, so changing one leaves the dataset's list
            // alone.
            EXPECT_NE(&Copy, &Original);
        }
    }
    // The descending fields are no part of the options, so their copying is checked separately.
    EXPECT_EQ(GetIndexDefs(Defs, TIndexOptions())->Items(3)->DescFields(), "Name");

    TRowsDataSet DataSet(
        nullptr, {TColumn{"ID", TFieldType::ftInteger}, TColumn{"Name", TFieldType::ftString, 10},
                  TColumn{"Price", TFieldType::ftInteger}});
    DataSet.Open();
    // A field is not marked as key by default, so nothing is listed yet; by default it takes part
    // in the update and in the WHERE.
    EXPECT_EQ(GetKeyFields(DataSet), "");
    TField* Price = DataSet.FieldByName("Price");
    EXPECT_TRUE(Price->ProviderFlags().Contains(TProviderFlag::pfInUpdate));
    EXPECT_TRUE(Price->ProviderFlags().Contains(TProviderFlag::pfInWhere));
    // The setter replaces the whole set, so Price loses both of its default flags here.
    Price->SetProviderFlags(TProviderFlags{TProviderFlag::pfInKey});
    DataSet.FieldByName("ID")->SetProviderFlags(
        TProviderFlags{TProviderFlag::pfInKey, TProviderFlag::pfInWhere});
    // Price was marked first but is listed second: the names come in field order, not in the order
    // of marking.
    EXPECT_EQ(GetKeyFields(DataSet), "ID;Price");
}

}  // namespace
}  // namespace provider_test
}  // namespace platform
