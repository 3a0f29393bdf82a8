// Data type rules: normalisation of subtype, length, storage size, scale and
// collation, and the display names and SQL texts of types.
#include "dbengine/catalog/datatypes.h"

#include <gtest/gtest.h>

namespace dbengine {
namespace datatypes_test {
namespace {

// The attributes a holder keeps.
struct Attrs {
    // The rules take these fields by reference and adjust several at once, which is why the tests
    // check the neighbours of the field being set as well.
    int32_t DataType = 0, SubType = 0, Length = 0, DataSize = 0, Scale = 0, Collation = 0;
};

// The type goes first because the length and collation rules depend on it. With a length of 40 and
// the two-byte prefix of a column, the storage size becomes 42.
Attrs VarChar40Column() {
    Attrs a;
    ApplyDataType(1, a.DataType, a.SubType, a.Length, a.DataSize, a.Scale, a.Collation);
    ApplyDataLength(a.DataType, a.SubType, 40, true, a.DataSize, a.Length);
    ApplyCollation(a.DataType, a.SubType, 1033, a.Collation);
    return a;
}

// The starting values are all different from zero so that a reset can be told from a value left
// alone. Only the type is sure to be stored as given; the rest is kept or cleared according to it.
TEST(DataTypeRules, ApplyDataTypeNormalisesEveryKind) {
    struct Case {
        int32_t type;
        int32_t subIn;
        int32_t sub, length, size, scale, collation;
    };
    // Start from subtype subIn, length 7, size 9, scale 3, collation 5.
    const Case kCases[] = {
        {1, 130, 130, 7, 9, 0, 5}, {1, 150, 0, 7, 9, 0, 5},   {2, 140, 140, 7, 9, 0, 0},
        {2, 7, 0, 7, 9, 0, 0},     {3, 150, 150, 0, 0, 0, 5}, {3, 130, 0, 0, 0, 0, 0},
        {4, 130, 0, 0, 1, 0, 0},   {5, 0, 0, 0, 2, 0, 0},     {6, 0, 0, 0, 4, 0, 0},
        {7, 0, 0, 0, 8, 0, 0},     {8, 0, 0, 0, 8, 0, 0},     {9, 0, 0, 0, 8, 0, 0},
        {10, 0, 0, 0, 4, 0, 0},    {11, 0, 0, 0, 4, 0, 0},    {12, 0, 0, 0, 8, 0, 0},
        {13, 6, 6, 0, 4, 0, 0},    {13, 8, 0, 0, 4, 0, 0},    {14, 248, 248, 0, 8, 0, 0},
        {14, 80, 0, 0, 8, 0, 0},   {14, 6, 0, 0, 8, 0, 0},    {99, 130, 130, 7, 9, 3, 5},
    };
    // Type 1 keeps length 7, size 9 and collation 5 but loses the scale, and subtype 150 falls
    // back to 0. Type 3 keeps its collation with subtype 150 and loses it when 130 is turned into
    // 0. The fixed-size types clear the length and set their own size. For type 99, which has no
    // rule, the type is stored and nothing else moves.
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.subIn);
        Attrs a;
        a.SubType = c.subIn;
        a.Length = 7;
        a.DataSize = 9;
        a.Scale = 3;
        a.Collation = 5;
        ApplyDataType(c.type, a.DataType, a.SubType, a.Length, a.DataSize, a.Scale, a.Collation);
        EXPECT_EQ(a.DataType, c.type);
        EXPECT_EQ(a.SubType, c.sub);
        EXPECT_EQ(a.Length, c.length);
        EXPECT_EQ(a.DataSize, c.size);
        EXPECT_EQ(a.Scale, c.scale);
        EXPECT_EQ(a.Collation, c.collation);
    }
}

TEST(DataTypeRules, ChangingAVarCharColumn) {
    Attrs a = VarChar40Column();
    EXPECT_EQ(a.DataSize, 42);  // two-byte prefix of a column
    ApplyDataType(1, a.DataType, a.SubType, a.Length, a.DataSize, a.Scale, a.Collation);
    // Moving to Char leaves length and size as they were, so the size is still 42. It is
    // ApplyDataLength that works out the size anew, and for Char it adds no prefix.
    ApplyDataSubType(a.DataType, 130, a.SubType, a.Collation, a.Scale, a.DataSize, a.Length);
    EXPECT_EQ(a.SubType, 130);
    EXPECT_EQ(a.Length, 40);
    EXPECT_EQ(a.DataSize, 42);
    EXPECT_EQ(a.Collation, 1033);
    // Integer has a fixed size, so the old length and collation go and the size becomes 4,
    // whatever the text column held before.
    ApplyDataType(6, a.DataType, a.SubType, a.Length, a.DataSize, a.Scale, a.Collation);
    EXPECT_EQ(a.Length, 0);
    EXPECT_EQ(a.DataSize, 4);
    EXPECT_EQ(a.Collation, 0);

    // A routine parameter of the same length carries a four-byte prefix.
    Attrs p;
    ApplyDataType(1, p.DataType, p.SubType, p.Length, p.DataSize, p.Scale, p.Collation);
    ApplyDataLength(p.DataType, p.SubType, 40, false, p.DataSize, p.Length);
    EXPECT_EQ(p.DataSize, 44);
}

// Length plus prefix is held at 2147483647, the largest int32_t, since a signed sum beyond it
// would be undefined. The length itself is stored unchanged, so at the very top length and size
// are equal.
TEST(DataTypeRules, StorageSizeOfTheLongestLengthsStaysInRange) {
    struct Case {
        int32_t type, sub, newLength;
        bool twoBytePrefix;
        int32_t length, size;
    };
    // With two bytes, 2147483645 is the last length whose sum fits exactly: 2147483645 + 2 =
    // 2147483647. One more is held at the limit. With four bytes the last exact fit is 2147483643.
    // Char and CLOB add no prefix and reach the limit by their length alone.
    const Case kCases[] = {
        {1, 0, 2147483647, false, 2147483647, 2147483647},  // VarChar, 4-byte prefix
        {1, 0, 2147483647, true, 2147483647, 2147483647},   // VarChar column
        {1, 0, 2147483646, true, 2147483646, 2147483647},
        {1, 0, 2147483645, true, 2147483645, 2147483647},
        {1, 0, 2147483644, true, 2147483644, 2147483646},
        {2, 0, 2147483644, false, 2147483644, 2147483647},  // VarByte
        {2, 0, 2147483643, false, 2147483643, 2147483647},
        {2, 0, 2147483642, false, 2147483642, 2147483646},
        {1, 130, 2147483647, false, 2147483647, 2147483647},  // Char: no prefix
        {3, 150, 2147483647, false, 2147483647, 2147483647},  // CLOB
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.type << "/" << c.sub << " " << c.newLength);
        int32_t size = 0, length = 0;
        ApplyDataLength(c.type, c.sub, c.newLength, c.twoBytePrefix, size, length);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(size, c.size);
    }
    // The same limit checked on the helper directly: 40 + 4 gives 44, and from 2147483644 on a
    // four-byte prefix no longer raises the result.
    EXPECT_EQ(AddLengthPrefix(40, 4), 44);
    EXPECT_EQ(AddLengthPrefix(2147483643, 4), 2147483647);
    EXPECT_EQ(AddLengthPrefix(2147483644, 4), 2147483647);
    EXPECT_EQ(AddLengthPrefix(2147483647, 2), 2147483647);
}

// Subtype 140 is the one that also fixes the length: 38 for type 1 and 16 for type 2, with the
// size equal to it, in place of the 10 and 14 set before. Every other row leaves length and size
// alone, and collation 7 survives throughout.
TEST(DataTypeRules, ApplyDataSubTypeStoresOnlyValidSubtypes) {
    struct Case {
        int32_t type;
        int32_t newSub;
        int32_t sub, length, size, collation;
    };
    // Start from subtype 0, length 10, size 14, collation 7.
    const Case kCases[] = {
        {1, 140, 140, 38, 38, 7}, {2, 140, 140, 16, 16, 7}, {1, 130, 130, 10, 14, 7},
        {1, 150, 0, 10, 14, 7},   {3, 150, 150, 10, 14, 7}, {3, 130, 0, 10, 14, 7},
        {13, 4, 4, 10, 14, 7},    {13, 3, 0, 10, 14, 7},    {14, 56, 56, 10, 14, 7},
        {14, 80, 0, 10, 14, 7},   {6, 130, 0, 10, 14, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.newSub);
        Attrs a;
        a.DataType = c.type;
        a.Length = 10;
        a.DataSize = 14;
        a.Collation = 7;
        ApplyDataSubType(a.DataType, c.newSub, a.SubType, a.Collation, a.Scale, a.DataSize,
                         a.Length);
        EXPECT_EQ(a.SubType, c.sub);
        EXPECT_EQ(a.Length, c.length);
        EXPECT_EQ(a.DataSize, c.size);
        EXPECT_EQ(a.Collation, c.collation);
    }
    // An interval keeps its valid subtype when given an invalid one.
    Attrs d;
    // The rows above start from subtype 0, so they cannot tell a refused subtype from one reset to
    // 0. Starting from 192 settles it: 80 is refused and 192 stays.
    d.DataType = 14;
    d.SubType = 192;
    ApplyDataSubType(14, 80, d.SubType, d.Collation, d.Scale, d.DataSize, d.Length);
    EXPECT_EQ(d.SubType, 192);
}

TEST(DataTypeRules, LargeObjectCollation) {
    Attrs clob;
    // The subtype is set before the type is applied, because type 3 keeps a collation only if it
    // finds the text subtype 150 already there.
    clob.SubType = 150;
    clob.Collation = 1033;
    ApplyDataType(3, clob.DataType, clob.SubType, clob.Length, clob.DataSize, clob.Scale,
                  clob.Collation);
    EXPECT_EQ(clob.Collation, 1033);
    ApplyDataType(3, clob.DataType, clob.SubType, clob.Length, clob.DataSize, clob.Scale,
                  clob.Collation);
    EXPECT_EQ(clob.Collation, 1033);  // re-applied: kept
    ApplyCollation(clob.DataType, clob.SubType, 1031, clob.Collation);
    EXPECT_EQ(clob.Collation, 1031);
    // Subtype 0 is valid for type 3, so it is stored and takes the collation with it. A refused
    // subtype such as 130 leaves the collation as it was, as the table in the test above shows.
    ApplyDataSubType(clob.DataType, 0, clob.SubType, clob.Collation, clob.Scale, clob.DataSize,
                     clob.Length);
    EXPECT_EQ(clob.SubType, 0);
    EXPECT_EQ(clob.Collation, 0);
    ApplyCollation(clob.DataType, clob.SubType, 1031, clob.Collation);
    EXPECT_EQ(clob.Collation, 0);  // a BLOB has none
}

// Length starts at 5 and size at 3, so the last row can show what a type without a length does:
// Integer turns the length to 0 and leaves the size at 3. For the others the prefix decides: 40
// becomes 42 or 44 for VarChar and stays 40 for Char, while large objects add none.
TEST(DataTypeRules, LengthAndScale) {
    struct Case {
        int32_t type, sub, newLength;
        bool twoByte;
        int32_t length, size;
    };
    const Case kCases[] = {
        {1, 0, 40, true, 40, 42},       {1, 0, 40, false, 40, 44},  {1, 130, 40, false, 40, 40},
        {2, 0, 8, true, 8, 10},         {2, 140, 16, true, 16, 16}, {3, 0, 100, true, 100, 100},
        {3, 150, 100, false, 100, 100}, {6, 0, 40, true, 0, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.sub);
        int32_t length = 5, size = 3;
        ApplyDataLength(c.type, c.sub, c.newLength, c.twoByte, size, length);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(size, c.size);
    }
    int32_t scale = 2;
    // For type 9 a scale of 5 or -1 is refused and the old value 2 stays, while 4 is accepted.
    // Type 6 has no scale, so there the result is 0 and not the old value.
    ApplyDataScale(9, 5, scale);
    EXPECT_EQ(scale, 2);
    ApplyDataScale(9, -1, scale);
    EXPECT_EQ(scale, 2);
    ApplyDataScale(9, 4, scale);
    EXPECT_EQ(scale, 4);
    ApplyDataScale(6, 3, scale);
    EXPECT_EQ(scale, 0);
}

TEST(DataTypeRules, StorageSizes) {
    // The index is the type. Types 1 to 3 give back the length passed in, without any prefix; the
    // others ignore it. Types 0 and 15 lie just outside the known range and give 0.
    const int32_t kSizes[] = {0, 25, 25, 25, 1, 2, 4, 8, 8, 8, 4, 4, 8, 4, 8, 0};
    for (int32_t type = 0; type <= 15; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(GetDataTypeStorageSize(type, 25), kSizes[type]);
    }
}

TEST(DataTypeNames, DisplayNamesAndDefinitions) {
    struct Case {
        int32_t type, sub, length, scale;
        const char* name;
        const char* definition;
    };
    // A length or scale of 0 drops the parentheses, so VARCHAR and DECIMAL stand alone, and a GUID
    // never shows its length. With an invalid subtype the name is "Unknown" in each case, but the
    // definition differs: types 1 and 3 fall back to VARCHAR and BLOB, while the interval types 13
    // and 14 give an empty text.
    const Case kCases[] = {
        {1, 0, 40, 0, "VarChar", "VARCHAR(40)"},
        {1, 0, 0, 0, "VarChar", "VARCHAR"},
        {1, 130, 10, 0, "Char", "CHAR(10)"},
        {1, 130, 0, 0, "Char", "CHAR"},
        {1, 140, 38, 0, "GUID", "GUID"},
        {1, 7, 0, 0, "Unknown", "VARCHAR"},
        {2, 0, 8, 0, "VarByte", "VARBYTE(8)"},
        {2, 130, 4, 0, "Byte", "BYTE(4)"},
        {2, 140, 16, 0, "GUID", "GUID"},
        {3, 0, 0, 0, "BLOB", "BLOB"},
        {3, 150, 0, 0, "CLOB", "CLOB"},
        {3, 7, 0, 0, "Unknown", "BLOB"},
        {4, 0, 0, 0, "Boolean", "BOOLEAN"},
        {5, 0, 0, 0, "SmallInt", "SMALLINT"},
        {6, 0, 0, 0, "Integer", "INTEGER"},
        {7, 0, 0, 0, "BigInt", "BIGINT"},
        {8, 0, 0, 0, "Float", "FLOAT"},
        {9, 0, 0, 2, "Decimal", "DECIMAL(19,2)"},
        {9, 0, 0, 0, "Decimal", "DECIMAL"},
        {10, 0, 0, 0, "Date", "DATE"},
        {11, 0, 0, 0, "Time", "TIME"},
        {12, 0, 0, 0, "Timestamp", "TIMESTAMP"},
        {13, 2, 0, 0, "Interval Month", "INTERVAL MONTH"},
        {13, 4, 0, 0, "Interval Year", "INTERVAL YEAR"},
        {13, 6, 0, 0, "Interval Year To Month", "INTERVAL YEAR TO MONTH"},
        {13, 8, 0, 0, "Unknown", ""},
        {14, 8, 0, 0, "Interval MSecond", "INTERVAL MSECOND"},
        {14, 24, 0, 0, "Interval Second To MSecond", "INTERVAL SECOND TO MSECOND"},
        {14, 112, 0, 0, "Interval Hour To Second", "INTERVAL HOUR TO SECOND"},
        {14, 192, 0, 0, "Interval Day To Hour", "INTERVAL DAY TO HOUR"},
        {14, 248, 0, 0, "Interval Day To MSecond", "INTERVAL DAY TO MSECOND"},
        {14, 80, 0, 0, "Unknown", ""},
        {0, 0, 0, 0, "Unknown", ""},
        {15, 0, 0, 0, "Unknown", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.sub);
        EXPECT_EQ(GetDataTypeName(c.type, c.sub), c.name);
        EXPECT_EQ(GetDataTypeDefinition(c.type, c.sub, c.length, c.scale), c.definition);
    }
}

// The subtype is a sum of one bit per unit, and the text names the largest and the smallest: 48 is
// 32 + 16, MINUTE TO SECOND, and 224 is 128 + 64 + 32, DAY TO MINUTE. The bits belong to their
// type, so 2 under type 14 and 16 under type 13 give an empty text.
TEST(DataTypeNames, IntervalQualifiers) {
    struct Case {
        int32_t type, sub;
        const char* text;
    };
    const Case kCases[] = {
        {13, 2, "MONTH"},
        {13, 4, "YEAR"},
        {13, 6, "YEAR TO MONTH"},
        {14, 16, "SECOND"},
        {14, 48, "MINUTE TO SECOND"},
        {14, 56, "MINUTE TO MSECOND"},
        {14, 64, "HOUR"},
        {14, 96, "HOUR TO MINUTE"},
        {14, 120, "HOUR TO MSECOND"},
        {14, 128, "DAY"},
        {14, 224, "DAY TO MINUTE"},
        {14, 240, "DAY TO SECOND"},
        {14, 32, "MINUTE"},
        {14, 2, ""},
        {13, 16, ""},
        {6, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " subtype " << c.sub);
        EXPECT_EQ(GetIntervalQualifierText(c.type, c.sub), c.text);
    }
    int32_t valid = 0;
    // A valid mask is an unbroken run of the five bits from 8 to 128. There are 5 runs of one bit,
    // 4 of two, 3 of three, 2 of four and 1 of five, 15 together. A mask with a gap, such as 80 =
    // 64 + 16, is not counted, nor is 0.
    for (int32_t mask = 0; mask < 256; ++mask)
        if (IsValidDayTimeSubType(mask)) ++valid;
    EXPECT_EQ(valid, 15);
}

}  // namespace
}  // namespace datatypes_test
}  // namespace dbengine
