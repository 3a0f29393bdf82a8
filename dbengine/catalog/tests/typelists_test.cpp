// The data types and collations lists of the configuration.
#include "dbengine/catalog/typelists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/datatypes.h"
#include "dbengine/foundation/environment.h"

namespace dbengine {
namespace typelists_test {
namespace {

// Checks the two lists that the configuration fills on request: the data types, which need no
// input, and the collations, which are built from the locales of an environment. Fill replaces
// what a list held, so it can be called again after the environment has changed. The first test
// pins down every type in its order, the second how locales that share a name become one entry.
TEST(DataTypesList, HoldsTheThirtyFourTypesInOrder) {
    TBVXConfig config;
    config.DataTypes->Fill();
    struct Row {
        const char* name;
        int32_t type;
        int32_t subType;
    };
    // The interval subtypes are sums of one bit per unit: 4 year, 2 month, 128 day, 64 hour, 32
    // minute, 16 second and 8 millisecond. A range includes the units between its ends, so Day To
    // Minute is 128 + 64 + 32 = 224.
    const Row kRows[] = {
        {"Char", 1, 130},
        {"VarChar", 1, 0},
        {"GUID", 1, 140},
        {"Byte", 2, 130},
        {"VarByte", 2, 0},
        {"BLOB", 3, 0},
        {"CLOB", 3, 150},
        {"Boolean", 4, 0},
        {"SmallInt", 5, 0},
        {"Integer", 6, 0},
        {"BigInt", 7, 0},
        {"Float", 8, 0},
        {"Decimal", 9, 0},
        {"Date", 10, 0},
        {"Time", 11, 0},
        {"Timestamp", 12, 0},
        {"Interval Year", 13, 4},
        {"Interval Year To Month", 13, 6},
        {"Interval Month", 13, 2},
        {"Interval Day", 14, 128},
        {"Interval Day To Hour", 14, 192},
        {"Interval Day To Minute", 14, 224},
        {"Interval Day To Second", 14, 240},
        {"Interval Day To MSecond", 14, 248},
        {"Interval Hour", 14, 64},
        {"Interval Hour To Minute", 14, 96},
        {"Interval Hour To Second", 14, 112},
        {"Interval Hour To MSecond", 14, 120},
        {"Interval Minute", 14, 32},
        {"Interval Minute To Second", 14, 48},
        {"Interval Minute To MSecond", 14, 56},
        {"Interval Second", 14, 16},
        {"Interval Second To MSecond", 14, 24},
        {"Interval MSecond", 14, 8},
    };
    // A wrong count has to stop the test here, since the loop reads 34 entries by index.
    ASSERT_EQ(config.DataTypes->Count, 34);
    for (int32_t i = 0; i < 34; ++i) {
        SCOPED_TRACE(kRows[i].name);
        const TBVXDataType* t = config.DataTypes->Item(i);
        EXPECT_EQ(t->Name, kRows[i].name);
        EXPECT_EQ(t->DataType, kRows[i].type);
        EXPECT_EQ(t->SubType, kRows[i].subType);
        EXPECT_EQ(t->ID, 0);
        // Every entry names its type as the type rules do.
        EXPECT_EQ(GetDataTypeName(t->DataType, t->SubType), t->Name);
        EXPECT_EQ(t->GetStorageSize(), GetDataTypeStorageSize(t->DataType, 0));
    }
    EXPECT_EQ(config.DataTypes->Item(0)->Description, "Fixed-length character type");
    EXPECT_EQ(config.DataTypes->Item(12)->Description,
              "Fixed-point numeric type with a maximum scale of 4");
    EXPECT_EQ(config.DataTypes->Item(33)->Description,
              "Interval between two dates and/or times in milliseconds");
    // BigInt takes 8 bytes. VarChar, at index 1, gives 0 because its entry carries no length.
    EXPECT_EQ(config.DataTypes->Item(10)->GetStorageSize(), 8);
    EXPECT_EQ(config.DataTypes->Item(1)->GetStorageSize(), 0);
    config.DataTypes->Fill();
    EXPECT_EQ(config.DataTypes->Count, 34) << "filling again replaces the content";
    EXPECT_EQ(TBVXDataTypes::GetSystemTableName(), "DataTypes");
    // Both calls of Fill lie behind this check, so neither marks the configuration as changed.
    EXPECT_FALSE(config.Modified) << "the lists are not part of the image";
}

TEST(CollationsList, OneEntryPerLocaleNameInTheEnvironmentsOrder) {
    TBVXEnvironment environment;
    TBVXConfig config;
    config.Collations->Fill(environment);
    // Stops the test if the list is too short for the entries read below.
    ASSERT_GT(config.Collations->Count, 1);
    EXPECT_EQ(config.Collations->Item(0)->Name, "ANSI");
    EXPECT_EQ(config.Collations->Item(0)->ID, 0);
    EXPECT_EQ(config.Collations->Item(0)->Description, "ANSI (Binary)");
    // Inserting into the set reports false for a name it already holds, so a duplicate fails with
    // its name.
    std::set<std::string> names;
    for (int32_t i = 0; i < config.Collations->Count; ++i)
        EXPECT_TRUE(names.insert(config.Collations->Item(i)->Name).second)
            << config.Collations->Item(i)->Name;

    // Two locales sharing a name: the first stays.
    environment.Locales.push_back(std::make_unique<TBVXLocale>(0x7777, "Another", "ANSI"));
    environment.Locales.push_back(std::make_unique<TBVXLocale>(0x7778, "Twin", "TWN"));
    environment.Locales.push_back(std::make_unique<TBVXLocale>(0x7779, "Twin again", "TWN"));
    const int32_t before = config.Collations->Count;
    config.Collations->Fill(environment);
    // Three locales were added but only one entry: ANSI is in the list already, the first TWN is
    // new, and the second TWN is skipped.
    EXPECT_EQ(config.Collations->Count, before + 1);
    const TBVXCollation* twin = config.Collations->Item(config.Collations->Count - 1);
    EXPECT_EQ(twin->Name, "TWN");
    // The ID and description are those of the first TWN locale, 0x7778, and not of the later
    // 0x7779.
    EXPECT_EQ(twin->ID, 0x7778);
    EXPECT_EQ(twin->Description, "Twin");
    EXPECT_EQ(TBVXCollations::GetSystemTableName(), "Collations");
}

}  // namespace
}  // namespace typelists_test
}  // namespace dbengine
