// Record-buffer forms of the dataset's field types: sizes, packed decimals,
// native dates and times, strings and bytes.
#include "platform/data/fieldbuffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace fieldbuffers_test {
namespace {

// Checks how field values are laid out as raw bytes in a record buffer, mostly by writing a value,
// looking at some bytes and reading it back. Tables of cases cover sizes, packed decimals and
// dates, while the refusals and the plain layouts are checked one after another on reused
// variables. Money values are whole counts of ten-thousandths, so 15000 stands for 1.5.
TEST(FieldBuffers, SizesByFieldType) {
    struct Case {
        TFieldType type;
        int32_t size;
        int32_t bytes;
    };
    // Strings take one byte more than their size for the closing zero, and variable bytes two more
    // for the length in front. A packed decimal takes 34 bytes whatever its size says, and blob
    // types take none in the record.
    const Case cases[] = {
        {TFieldType::ftString, 10, 11}, {TFieldType::ftFixedChar, 3, 4},
        {TFieldType::ftGuid, 38, 39},   {TFieldType::ftBytes, 5, 5},
        {TFieldType::ftVarBytes, 5, 7}, {TFieldType::ftBoolean, 0, 2},
        {TFieldType::ftSmallint, 0, 2}, {TFieldType::ftInteger, 0, 4},
        {TFieldType::ftDate, 0, 4},     {TFieldType::ftTime, 0, 4},
        {TFieldType::ftDateTime, 0, 8}, {TFieldType::ftLargeint, 0, 8},
        {TFieldType::ftFloat, 0, 8},    {TFieldType::ftBCD, 2, 34},
        {TFieldType::ftBlob, 0, 0},     {TFieldType::ftMemo, 0, 0},
        {TFieldType::ftUnknown, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(FieldDataSize(c.type, c.size), c.bytes);
    }
    EXPECT_TRUE(IsBlobFieldType(TFieldType::ftGraphic));
    EXPECT_FALSE(IsBlobFieldType(TFieldType::ftVarBytes));
}

TEST(FieldBuffers, PackedDecimalsRoundTrip) {
    struct Case {
        int64_t curr;
        int32_t precision, decimals;
        uint8_t signPlaces;
        std::vector<uint8_t> leading;  // the first bytes of Fraction
        int64_t back;
    };
    // 123456 is 12.3456, which two decimals round to 12.35. With 32 digits at two per byte the
    // value fills 16 bytes from the right, so 1235 ends up in the last two. An odd precision
    // leaves the final half byte unused: 1.5 with three digits and one decimal is 015, stored as
    // 0x01 0x50.
    const Case cases[] = {
        {123456,
         32,
         2,
         0x02,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12,
          0x35},
         123500},
        {-15000, 5, 4, 0x84, {0x15, 0x00, 0x00}, -15000},
        {15000, 3, 1, 0x01, {0x01, 0x50}, 15000},
        {0, 32, 0, 0x00, {0x00}, 0},
        {-4, 10, 2, 0x02, {0x00}, 0},  // rounds to zero: no negative zero
        {INT64_MAX, 64, 4, 0x04, {}, INT64_MAX},
        {INT64_MIN, 64, 4, 0x84, {}, INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curr);
        TBcd bcd;
        ASSERT_TRUE(CurrToBCD(c.curr, bcd, c.precision, c.decimals));
        EXPECT_EQ(bcd.Precision, c.precision);
        // The low bits hold the number of decimals and 0x80 marks a negative value, so four
        // decimals below zero give 0x84.
        EXPECT_EQ(bcd.SignSpecialPlaces, c.signPlaces);
        for (size_t i = 0; i < c.leading.size(); ++i) EXPECT_EQ(bcd.Fraction[i], c.leading[i]) << i;
        int64_t back = 0;
        ASSERT_TRUE(BCDToCurr(bcd, back));
        EXPECT_EQ(back, c.back);
    }
}

TEST(FieldBuffers, PackedDecimalRefusals) {
    TBcd bcd;
    EXPECT_FALSE(CurrToBCD(1000000, bcd, 2, 0));  // 100 needs three digits
    EXPECT_FALSE(CurrToBCD(1, bcd, 65, 0));
    EXPECT_FALSE(CurrToBCD(1, bcd, 4, 5));
    int64_t curr = 0;
    TBcd bad;
    bad.Precision = 2;
    bad.Fraction[0] = 0x1A;  // a nibble above 9
    EXPECT_FALSE(BCDToCurr(bad, curr));
    // The digits are made valid again, so that only the three decimals on a two-digit number can
    // cause the next refusal.
    bad.Fraction[0] = 0x12;
    bad.SignSpecialPlaces = 3;  // more decimals than digits
    EXPECT_FALSE(BCDToCurr(bad, curr));
    TBcd huge;
    huge.Precision = 20;
    std::memset(huge.Fraction, 0x99, 10);  // 20 nines do not fit a count
    EXPECT_FALSE(BCDToCurr(huge, curr));
    // Six decimals: the fifth rounds half away from zero.
    TBcd six;
    six.Precision = 7;
    six.SignSpecialPlaces = 0x86;
    const uint8_t digits[] = {0x12, 0x34, 0x56, 0x00};  // -1.234560
    std::memcpy(six.Fraction, digits, sizeof digits);
    ASSERT_TRUE(BCDToCurr(six, curr));
    // The seven digits fill three and a half bytes. Scaled to ten-thousandths, -1.234560 is
    // -12345.6, which rounds to -12346.
    EXPECT_EQ(curr, -12346);
}

TEST(FieldBuffers, NativeDatesAndTimes) {
    struct Case {
        TDateTime value;
        int32_t date, time;
    };
    // Day 693594 is the date of value 0, with 0001-01-01 as day 1. For a negative value the whole
    // part counts days back but the fraction still runs forward: -1.25 is one day earlier at
    // 06:00, or 21600000 ms. In the last case the time rounds to a full 86400000 ms, which has to
    // carry into the next day.
    const Case cases[] = {
        {0.0, 693594, 0},
        {0.5, 693594, 43200000},
        {-1.25, 693593, 21600000},
        {-693593.0, 1, 0},             // 0001-01-01
        {36585.999999999, 730180, 0},  // the last millisecond rounds up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TTimeStamp ts = DateTimeToTimeStamp(c.value);
        EXPECT_EQ(ts.Date, c.date);
        EXPECT_EQ(ts.Time, c.time);
        EXPECT_NEAR(TimeStampToDateTime(ts), c.value, 1e-6);
        const TTimeStamp again = MSecsToTimeStamp(TimeStampToMSecs(ts));
        EXPECT_EQ(again.Date, ts.Date);
        EXPECT_EQ(again.Time, ts.Time);
    }
    // The time comes first in the structure and the date second, so this is day 2 and 1000 ms.
    EXPECT_DOUBLE_EQ(TimeStampToMSecs(TTimeStamp{1000, 2}), 2.0 * 86400000 + 1000);
}

TEST(FieldBuffers, StringsBytesAndNumbersAtTheirLayout) {
    uint8_t buffer[16];
    // Filling with a value other than zero shows that the closing zero checked below was written
    // by the call and was not there before.
    std::memset(buffer, 0xEE, sizeof buffer);
    PutFieldString(buffer, "ab\xE9");
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(GetFieldString(buffer), "ab\xE9");
    EXPECT_EQ(GetFieldString(buffer, 2), "ab");

    const uint8_t data[] = {1, 2, 3};
    PutFieldVarBytes(buffer, data, 3);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(GetFieldVarBytes(buffer), (std::vector<uint8_t>{1, 2, 3}));
    // The length in front has two bytes and holds at most 65535. The refusal has to come before
    // any copying, since data has only three bytes and buffer sixteen.
    EXPECT_THROW(PutFieldVarBytes(buffer, data, 70000), EConvertError);
    PutFieldBytes(buffer + 1, data, 3);
    EXPECT_EQ(GetFieldBytes(buffer + 1, 3), (std::vector<uint8_t>{1, 2, 3}));

    PutFieldWordBool(buffer + 1, true);  // unaligned on purpose
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(buffer[2], 0xFF);
    EXPECT_TRUE(GetFieldWordBool(buffer + 1));
    // True is written as 0xFFFF, but reading accepts any value other than zero, here 1.
    PutFieldInt16(buffer + 1, 1);
    EXPECT_TRUE(GetFieldWordBool(buffer + 1));
    PutFieldWordBool(buffer + 1, false);
    EXPECT_FALSE(GetFieldWordBool(buffer + 1));

    // 258 is 1 * 256 + 2 and the low byte is stored first, so the bytes are 2 and 1. The odd
    // offsets here and below show that no alignment is needed.
    PutFieldInt32(buffer + 3, 258);
    EXPECT_EQ(buffer[3], 2);
    EXPECT_EQ(buffer[4], 1);
    EXPECT_EQ(GetFieldInt32(buffer + 3), 258);
    PutFieldInt64(buffer + 1, -2);
    EXPECT_EQ(GetFieldInt64(buffer + 1), -2);
    PutFieldDouble(buffer + 5, 1.5);
    EXPECT_EQ(GetFieldDouble(buffer + 5), 1.5);
    PutFieldInt16(buffer, -300);
    EXPECT_EQ(GetFieldInt16(buffer), -300);

    uint8_t bcdBuffer[40];
    TBcd bcd;
    // 12345 is 1.2345, and four decimals hold it without rounding, so the same count has to come
    // back from the unaligned copy.
    ASSERT_TRUE(CurrToBCD(12345, bcd, 32, 4));
    PutFieldBCD(bcdBuffer + 1, bcd);
    int64_t curr = 0;
    ASSERT_TRUE(BCDToCurr(GetFieldBCD(bcdBuffer + 1), curr));
    EXPECT_EQ(curr, 12345);
}

}  // namespace
}  // namespace fieldbuffers_test
}  // namespace platform
