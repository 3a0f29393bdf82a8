// The platform variant: types, conversions by the class library's rules,
// arrays, and the date-time calendar beneath them.
#include "platform/system/variant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace variant_test {
namespace {

// Exercises the variant through its public calls: building values of the type codes, converting
// them to numbers, text, Booleans and date-times, refusing what cannot be converted, and reading
// and writing arrays. Several tests walk a table of cases, where SCOPED_TRACE names the row in a
// failure, since the line number alone would not tell the rows apart. The tests share no state, so
// they can run in any order. The expected texts assume a point as the decimal separator, which the
// "C" locale that a program starts in supplies.
TEST(Variant, ConstructorsGiveTheirTypeCodes) {
    struct Case {
        Variant v;
        TVarType type;
        const char* name;
    };
    const Case cases[] = {
        {Variant(), varEmpty, "Empty"},
        {Variant::Null(), varNull, "Null"},
        {Variant(int16_t{-2}), varSmallint, "Smallint"},
        {Variant(int32_t{7}), varInteger, "Integer"},
        {Variant(1.5f), varSingle, "Single"},
        {Variant(2.5), varDouble, "Double"},
        {Variant::FromCurrency(12345), varCurrency, "Currency"},
        {Variant::FromDateTime(1.0), varDate, "Date"},
        {Variant(u"wide"), varOleStr, "OleStr"},
        {Variant(true), varBoolean, "Boolean"},
        {Variant(int8_t{-1}), varShortInt, "ShortInt"},
        {Variant(uint8_t{200}), varByte, "Byte"},
        {Variant(uint16_t{60000}), varWord, "Word"},
        {Variant(uint32_t{4000000000u}), varLongWord, "LongWord"},
        {Variant(int64_t{1} << 40), varInt64, "Int64"},
        {Variant("text"), varString, "String"},
        {Variant::FromBytes({1, 2}), varArray | varByte, "Array Byte"},
        {VarArrayOf({Variant(1), Variant("a")}), varArray | varVariant, "Array Variant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarType(c.v), c.type);
        EXPECT_EQ(c.v.TypeName(), c.name);
        // varArray is a flag beside the element type, so varArray | varByte must count as an array
        // while plain varByte must not.
        EXPECT_EQ(VarIsArray(c.v), (c.type & varArray) != 0);
    }
    EXPECT_TRUE(VarIsEmpty(Variant()));
    EXPECT_TRUE(VarIsNull(Variant::Null()));
}

// Pins the numeric rules of ToInt64, AsDouble and AsCurrency: true counts as -1, an empty variant
// as 0, and ties go to the even neighbour, except for the surplus digits of currency text.
TEST(Variant, NumbersConvertWithTheLibraryRules) {
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(false).AsInteger(), 0);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    // The count 25000 stands for 2.5: quotient 2 with a remainder of exactly 5000, and 2 is even,
    // so it stays. In the next check the quotient 3 is odd and becomes 4.
    EXPECT_EQ(Variant::FromCurrency(25000).AsInteger(), 2);
    EXPECT_EQ(Variant::FromCurrency(35000).AsInteger(), 4);
    // -1.5001 lies just past the tie, so it rounds away to -2 whatever the parity of the quotient.
    EXPECT_EQ(Variant::FromCurrency(-15001).AsInteger(), -2);
    EXPECT_EQ(Variant("  -42").AsInteger(), -42);
    // The float reader refuses '$', so this passes only through the integer reader that is tried
    // first.
    EXPECT_EQ(Variant("$FF").AsInteger(), 255);
    // Not an integer text, so it falls back to the float reader, and the tie at 1.5 goes to the
    // even 2.
    EXPECT_EQ(Variant("1.5").AsInteger(), 2);
    EXPECT_EQ(Variant(u"17").AsInt64(), 17);
    EXPECT_EQ(Variant(uint32_t{4000000000u}).AsInt64(), 4000000000LL);
    EXPECT_DOUBLE_EQ(Variant::FromCurrency(12345).AsDouble(), 1.2345);
    EXPECT_DOUBLE_EQ(Variant("1.25e2").AsDouble(), 125.0);
    EXPECT_EQ(Variant(1.25).AsCurrency(), 12500);
    EXPECT_EQ(Variant(int32_t{3}).AsCurrency(), 30000);
    // The fifth fraction digit is a 5, so the exact digits 123456 go up to 123457 before the sign
    // is applied: half away from zero, unlike the number conversions above.
    EXPECT_EQ(Variant("-12.34565").AsCurrency(), -123457);
    EXPECT_EQ(Variant("0.5").AsCurrency(), 5000);
}

// The message names the type held and the type asked for, so a conversion that works through
// another one must still report its own target.
TEST(Variant, RefusedConversionsNameBothTypes) {
    struct Case {
        Variant v;
        int which;  // 0 integer, 1 double, 2 string, 3 Boolean, 4 date-time
        const char* message;
    };
    const Case cases[] = {
        {Variant::Null(), 0, "Could not convert variant of type (Null) into type (Integer)"},
        {Variant("abc"), 1, "Could not convert variant of type (String) into type (Double)"},
        {Variant::FromBytes({1}), 2,
         "Could not convert variant of type (Array Byte) into type (String)"},
        {Variant("maybe"), 3, "Could not convert variant of type (String) into type (Boolean)"},
        {Variant(int64_t{1} << 40), 0,
         "Could not convert variant of type (Int64) into type (Integer)"},
        {Variant(1e300), 0, "Could not convert variant of type (Double) into type (Integer)"},
        {Variant("2021-02-30"), 4, "Could not convert variant of type (String) into type (Date)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            switch (c.which) {
                case 0:
                    (void)c.v.AsInteger();
                    break;
                case 1:
                    (void)c.v.AsDouble();
                    break;
                case 2:
                    (void)c.v.AsString();
                    break;
                case 3:
                    (void)c.v.AsBoolean();
                    break;
                default:
                    (void)c.v.AsDateTime();
                    break;
            }
            // Reached only when the conversion returned a value. Without it a conversion that
            // wrongly succeeds would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EVariantTypeCastError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Covers the text forms and the words and numbers read as Booleans. The number texts have no '+'
// and no leading zeros in the exponent.
TEST(Variant, TextAndBooleanForms) {
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(int16_t{-7}).AsString(), "-7");
    EXPECT_EQ(Variant(0.1).AsString(), "0.1");
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    EXPECT_EQ(Variant(0.00001).AsString(), "1E-5");
    // Fifteen significant digits are written, which is also why 0.1 comes out as "0.1" and not
    // with its binary remainder.
    EXPECT_EQ(Variant(1.0 / 3.0).AsString(), "0.333333333333333");
    EXPECT_EQ(Variant::FromCurrency(15000).AsString(), "1.5");
    EXPECT_EQ(Variant::FromCurrency(-20000).AsString(), "-2");
    // The escape \xE9 is one byte in the ANSI code page, so this check and the next depend on that
    // page mapping it to U+00E9.
    EXPECT_EQ(Variant(u"caf\u00e9").AsString(), "caf\xE9");
    EXPECT_EQ(Variant("caf\xE9").AsWideString(), u"caf\u00e9");
    // VarToStr gives an empty text for Null, where AsString would raise.
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToStr(Variant()), "");
    EXPECT_TRUE(Variant("TRUE").AsBoolean());
    EXPECT_FALSE(Variant("false").AsBoolean());
    EXPECT_TRUE(Variant("-1").AsBoolean());
    EXPECT_TRUE(Variant(int32_t{-5}).AsBoolean());
    EXPECT_FALSE(Variant(0.0).AsBoolean());
    // The smallest currency step, 0.0001, is already true.
    EXPECT_TRUE(Variant::FromCurrency(1).AsBoolean());
}

// Takes each moment through encoding, decoding, writing and reading, so the four functions are
// held to the same calendar.
TEST(Variant, DateTimesFollowThePlatformCalendar) {
    struct Case {
        int32_t y, mo, d, h, mi, s, ms;
        double value;
        const char* text;
    };
    // The rows sit at the edges: day zero, a time without a date, a negative day, the leap day of
    // a century year, and the first and last years accepted. In -1.25 the time still counts
    // forward: day -1 plus a quarter day, 06:00.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0, "1899-12-30"},
        {1899, 12, 30, 6, 0, 0, 0, 0.25, "06:00:00"},
        {1900, 1, 1, 12, 0, 0, 0, 2.5, "1900-01-01 12:00:00"},
        {1899, 12, 29, 6, 0, 0, 0, -1.25, "1899-12-29 06:00:00"},
        {2000, 2, 29, 0, 0, 0, 0, 36585.0, "2000-02-29"},
        {1, 1, 1, 0, 0, 0, 0, -693593.0, "0001-01-01"},
        {9999, 12, 31, 23, 59, 59, 0, 2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime dt = 0;
        ASSERT_TRUE(TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, dt));
        // Near day 2958465 neighbouring doubles lie about 4.7e-10 apart, so the tolerance leaves
        // room for roughly two steps.
        EXPECT_NEAR(dt, c.value, 1e-9);
        int32_t y, mo, d, h, mi, s, ms;
        DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
        EXPECT_EQ((std::vector<int32_t>{y, mo, d, h, mi, s, ms}),
                  (std::vector<int32_t>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}));
        EXPECT_EQ(Variant::FromDateTime(dt).AsString(), c.text);
        // Text without a date, such as "06:00:00", must read back as a fraction of day zero.
        EXPECT_NEAR(Variant(c.text).AsDateTime(), dt, 1e-9);
    }
    TDateTime dt = 0;
    // 2001 is no leap year, and the next check shows that hour 24 is refused instead of carried
    // into the next day.
    EXPECT_FALSE(TryEncodeDateTime(2001, 2, 29, 0, 0, 0, 0, dt));
    EXPECT_FALSE(TryEncodeDateTime(2001, 1, 1, 24, 0, 0, 0, dt));
    // The text is neither a date nor a time, so it is read as a plain count of days.
    EXPECT_DOUBLE_EQ(Variant("36585.5").AsDateTime(), 36585.5);
    EXPECT_DOUBLE_EQ(Variant(int32_t{2}).AsDateTime(), 2.0);
}

// Covers both storages, bytes and variants, with bounds that need not start at 0.
TEST(Variant, ArraysKeepBoundsAndElements) {
    Variant bytes = VarArrayCreate(1, 3, varByte);
    EXPECT_EQ(VarArrayLowBound(bytes), 1);
    EXPECT_EQ(VarArrayHighBound(bytes), 3);
    bytes.SetElement(3, Variant(int32_t{255}));
    EXPECT_EQ(bytes.ByteArray(), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(VarType(bytes.GetElement(3)), varByte);
    // 256 does fit an Integer, so it is the separate byte range check that must refuse it.
    EXPECT_THROW(bytes.SetElement(2, Variant(int32_t{256})), EVariantTypeCastError);
    EXPECT_THROW(bytes.GetElement(0), EVariantArrayError);
    EXPECT_THROW(bytes.GetElement(4), EVariantArrayError);

    Variant values = VarArrayOf({Variant(int32_t{1}), Variant::Null(), Variant("x")});
    EXPECT_EQ(values.ArrayCount(), 3);
    EXPECT_TRUE(values.GetElement(1).IsNull());
    EXPECT_EQ(values.GetElement(2).AsString(), "x");
    Variant copy = values;
    copy.SetElement(0, Variant("changed"));
    EXPECT_EQ(values.GetElement(0).AsInteger(), 1);  // copies are independent

    // A high bound one below the low bound is the valid form of an empty array.
    EXPECT_EQ(VarArrayCreate(0, -1, varVariant).ArrayCount(), 0);
    EXPECT_THROW(VarArrayCreate(0, 1, varDouble), EVariantArrayError);
    EXPECT_THROW(Variant(int32_t{1}).ArrayCount(), EVariantArrayError);
    // An array of variants has no byte storage to hand out, so it is refused like a value that is
    // no array.
    EXPECT_THROW(values.ByteArray(), EVariantArrayError);

    Variant cleared = Variant::FromBytes({9});
    cleared.Clear();
    EXPECT_TRUE(cleared.IsEmpty());
}

TEST(Variant, FloatTextReadsTheLocaleForm) {
    double x = 0;
    EXPECT_TRUE(TryStrToFloat(" -1.5E3 ", x));
    EXPECT_DOUBLE_EQ(x, -1500.0);
    // A leading '+' and a missing whole part are both accepted.
    EXPECT_TRUE(TryStrToFloat("+.5", x));
    EXPECT_DOUBLE_EQ(x, 0.5);
    // The blank inside "1 2" is refused because only the ends are trimmed, and "1e" because an
    // exponent needs a digit.
    for (const char* bad : {"", "-", "1e", "1.2.3", "1,5", "abc", "1 2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TryStrToFloat(bad, x));
    }
    EXPECT_EQ(FloatToStr(-123456789012345.0), "-123456789012345");
    // Sixteen digits exceed the fifteen written, so the number is rounded and takes the exponent
    // form. The fifteen-digit number above still fits the plain form.
    EXPECT_EQ(FloatToStr(1234567890123456.0), "1.23456789012346E15");
}

}  // namespace
}  // namespace variant_test
}  // namespace platform
