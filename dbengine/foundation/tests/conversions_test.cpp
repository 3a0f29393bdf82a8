// Conversions of typed values between kinds, with the platform variant and
// with dataset record buffers, and the errors they report.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/values.h"
#include "platform/data/fieldbuffers.h"
#include "platform/system/variant.h"

namespace dbengine {
namespace conversions_test {
namespace {

using platform::Variant;

// The settings that Make applies to a fresh value before it takes data; the test tables pair one
// with an input and the result it should give.
struct Kind {
    uint32_t type;
    // A SUBTYPE_ constant for character, byte and large object kinds, but the interval qualifier
    // for the two interval types, so its meaning depends on type.
    int32_t subType;
    // Zero means no length is set, because Make passes on only lengths above zero.
    int32_t length;
    uint32_t scale;
};

constexpr Kind kVarChar{DATATYPE_CHAR, 0, 20, 0};
constexpr Kind kClob{DATATYPE_LOB, SUBTYPE_CLOB, 0, 0};
constexpr Kind kBlob{DATATYPE_LOB, 0, 0, 0};
constexpr Kind kVarByte{DATATYPE_BYTE, 0, 10, 0};
constexpr Kind kBoolean{DATATYPE_BOOLEAN, 0, 0, 0};
constexpr Kind kSmallInt{DATATYPE_SMALLINT, 0, 0, 0};
constexpr Kind kInteger{DATATYPE_INTEGER, 0, 0, 0};
constexpr Kind kBigInt{DATATYPE_BIGINT, 0, 0, 0};
constexpr Kind kFloat{DATATYPE_FLOAT, 0, 0, 0};
// Decimals are counted in ten-thousandths whatever their scale, so 7 reads as 70000. The scale
// only decides how far a stored number is rounded: 12.3456 stays whole at scale 4 and becomes
// 12.35 at scale 2.
constexpr Kind kDecimal{DATATYPE_DECIMAL, 0, 0, 4};
constexpr Kind kDecimal2{DATATYPE_DECIMAL, 0, 0, 2};
constexpr Kind kDate{DATATYPE_DATE, 0, 0, 0};
constexpr Kind kTime{DATATYPE_TIME, 0, 0, 0};
constexpr Kind kTimestamp{DATATYPE_TIMESTAMP, 0, 0, 0};
constexpr Kind kIntervalMonth{DATATYPE_YEARMONTH, IntervalMonth, 0, 0};
constexpr Kind kIntervalYear{DATATYPE_YEARMONTH, IntervalYear, 0, 0};
constexpr Kind kIntervalYearToMonth{DATATYPE_YEARMONTH, IntervalYearToMonth, 0, 0};
constexpr Kind kIntervalHour{DATATYPE_DAYTIME, IntervalHour, 0, 0};
constexpr Kind kIntervalDay{DATATYPE_DAYTIME, IntervalDay, 0, 0};
// A qualifier that spans two fields, days and hours. Plain numbers do not convert to or from such
// an interval, since one count cannot say which field it fills.
constexpr Kind kIntervalDayToHour{DATATYPE_DAYTIME, 192, 0, 0};
constexpr Kind kNone{DATATYPE_NONE, 0, 0, 0};

// The width matters to the typed getters: an Integer is read from four bytes and a SmallInt from
// two, and three bytes are refused as an Integer.
Kind FixedBytes(int32_t width) {
    return Kind{DATATYPE_BYTE, SUBTYPE_FIXED, width, 0};
}

// A value with a name of its own, which it gives in reports about itself.
class TNamedValue : public TBVXContainedValue {
  public:
    std::string Name = "Quantity";
    // Must throw, as the attribute promises. A number handed in from elsewhere is reported by its
    // own text, as in "column 40000", while text that this value itself cannot hold is reported
    // under Name, as in "column Quantity".
    [[noreturn]] void RaiseRangeError(const std::string& Text, bool IsSourceValue) override {
        RaiseValueError("column", IsSourceValue ? Text : Name, RangeErrorReason());
    }
};

// The result is NULL until a setter stores something, which the tests use to check that storing
// clears the NULL state. T lets a test put in a subclass with its own error reports.
template <class T = TBVXContainedValue>
std::unique_ptr<T> Make(const Kind& k) {
    auto v = std::make_unique<T>();
    v->SetDataType(k.type);
    v->SetSubType(k.subType);
    if (k.length > 0) v->SetLength(k.length);
    v->SetScale(k.scale);
    return v;
}

// The text goes through SetAsString, so the starting datum is already converted and rounded for
// the kind: "12.3456" at scale 2 starts out as 12.35. A text the kind refuses raises here, so the
// text must suit the kind.
std::unique_ptr<TBVXContainedValue> Make(const Kind& k, const std::string& text) {
    auto v = Make(k);
    v->SetAsString(text);
    return v;
}

// The bare message of the 1011 report that Action raises, or "" when it
// raises nothing.
template <class F>
std::string ErrorOf(F action) {
    // Only EBVXException is caught; another exception leaves the helper and fails the test. The
    // code check does not stop the test, so the message is still returned and compared.
    try {
        action();
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
        return e.ErrorMsg;
    }
    return "";
}

// The text is whatever value the report names. Depending on the path that is the incoming value,
// the value's own datum or the source of an assignment, and it is empty where there is no text to
// give.
std::string Conversion(const std::string& text) {
    return "An error occurred with the value " + text + " (A conversion error occurred)";
}
// The type is the one the report names: the value's own type when a getter fails, and the target's
// type when a setter fails.
std::string Range(const std::string& text, const std::string& type) {
    return "An error occurred with the value " + text +
           " (The value is out of the range of permissible values for the " + type + " type)";
}

// Each text is parsed into its kind and formatted again, so the output is the canonical form and
// need not match the input.
TEST(ValueConversions, TextFormsOfEveryKind) {
    struct Case {
        Kind kind;
        const char* in;
        const char* out;
    };
    // Hex digits come back in upper case. Rounding to the scale takes a tie away from zero, so
    // -0.005 gives -0.01. Day to Hour drops the leading zero of the hours, "3 04" to "3 4", while
    // Year to Month keeps it in "2-03".
    const Case cases[] = {
        {kVarChar, "abc", "abc"},
        {kClob, "long text", "long text"},
        {kVarByte, "00ff10", "00FF10"},
        {kBlob, "00FF", "00FF"},
        {kBoolean, "true", "TRUE"},
        {kSmallInt, "-32768", "-32768"},
        {kInteger, "2147483647", "2147483647"},
        {kBigInt, "-9223372036854775808", "-9223372036854775808"},
        {kFloat, "1.5", "1.5"},
        {kDecimal, "12.3456", "12.3456"},
        {kDecimal2, "12.3456", "12.35"},
        {kDecimal2, "-0.005", "-0.01"},
        {kDate, "2024-02-29", "2024-02-29"},
        {kTime, "13:45:10", "13:45:10"},
        {kTimestamp, "2024-02-29 13:45", "2024-02-29 13:45"},
        {kIntervalYearToMonth, "2-03", "2-03"},
        {kIntervalDayToHour, "3 04", "3 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto v = Make(c.kind, c.in);
        EXPECT_FALSE(v->IsNull());
        EXPECT_EQ(v->GetAsString(), c.out);
    }
}

// Reads each value through getters of other kinds, which convert the result and leave the stored
// datum as it is.
TEST(ValueConversions, GettersReadOtherKinds) {
    EXPECT_EQ(Make(kVarChar, "42")->GetAsSmallInt(), 42);
    EXPECT_EQ(Make(kVarChar, "-32768")->GetAsSmallInt(), -32768);
    EXPECT_EQ(Make(kFloat, "2.5")->GetAsInteger(), 2);  // half to even
    EXPECT_EQ(Make(kFloat, "3.5")->GetAsInteger(), 4);
    // Decimals use the same half-to-even rule as floats here: 2.5 goes to 2 and -3.5 to -4.
    // Rounding to a decimal's scale treats ties differently.
    EXPECT_EQ(Make(kDecimal, "2.5")->GetAsBigInt(), 2);
    EXPECT_EQ(Make(kDecimal, "-3.5")->GetAsBigInt(), -4);
    EXPECT_EQ(Make(kBoolean, "TRUE")->GetAsInteger(), 1);
    // A negative number reads as true here, yet storing -1 into a Boolean gives false. The two
    // directions follow different rules, so do not merge them.
    EXPECT_TRUE(Make(kSmallInt, "-1")->GetAsBoolean());
    EXPECT_FALSE(Make(kDecimal, "0")->GetAsBoolean());
    // The result is a count of ten-thousandths, so 7 gives 70000, 1.25 gives 12500 and TRUE gives
    // 10000.
    EXPECT_EQ(Make(kInteger, "7")->GetAsDecimal(), 70000);
    EXPECT_EQ(Make(kFloat, "1.25")->GetAsDecimal(), 12500);
    EXPECT_EQ(Make(kBoolean, "TRUE")->GetAsDecimal(), 10000);
    EXPECT_DOUBLE_EQ(Make(kDecimal, "1.25")->GetAsFloat(), 1.25);

    auto date = Make(kDate, "2000-01-01");
    int32_t day = 0;
    // Asserted rather than expected, because the date and timestamp checks below are worked out
    // from this day number.
    ASSERT_TRUE(EncodeDayNumber(2000, 1, 1, false, day));
    EXPECT_EQ(date->GetAsInteger(), day);
    EXPECT_EQ(date->GetAsTimestamp(), DayNumberToTimestamp(day));
    // The platform's date-time is a double with the day in its whole part and the time of day in
    // its fraction, so 06:00 adds a quarter and gives 36526.25 below.
    EXPECT_DOUBLE_EQ(date->GetAsDateTime(), 36526.0);

    auto ts = Make(kTimestamp, "2000-01-01 06:00");
    // Timestamps count milliseconds, so six hours add 21600000 to the count for midnight of that
    // day.
    EXPECT_EQ(ts->GetAsBigInt(), DayNumberToTimestamp(day) + 6 * 3600000LL);
    EXPECT_EQ(ts->GetAsDate(), day);
    EXPECT_EQ(ts->GetAsTime(), 6 * 3600000);
    EXPECT_DOUBLE_EQ(ts->GetAsDateTime(), 36526.25);
    // A timestamp reads as BigInt but is refused as Integer, even though a date and a time both
    // read as Integer.
    EXPECT_EQ(ErrorOf([&] { ts->GetAsInteger(); }), Conversion("2000-01-01 06:00"));

    auto time = Make(kTime, "12:00");
    // Read as a timestamp, a time is just its milliseconds since midnight, 12 * 3600000, with no
    // date added. Storing a time into a timestamp does add the current day.
    EXPECT_EQ(time->GetAsTimestamp(), 43200000);
    EXPECT_DOUBLE_EQ(time->GetAsDateTime(), 0.5);
    EXPECT_EQ(time->GetAsInteger(), 43200000);

    // Year-month intervals are held in months, so "1-06" is 12 + 6 = 18, and a plain number is
    // taken as months.
    EXPECT_EQ(Make(kVarChar, "1-06")->GetAsYearMonthInterval(), 18);
    EXPECT_EQ(Make(kInteger, "5")->GetAsYearMonthInterval(), 5);
    EXPECT_EQ(Make(kVarChar, "1 02:00:00.0000")->GetAsDayTimeInterval(), 26 * 3600000LL);
    // Without a qualifier a plain number is taken as days here, not as milliseconds, which is the
    // unit the interval is held in.
    EXPECT_EQ(Make(kSmallInt, "2")->GetAsDayTimeInterval(), 2 * 86400000LL);
}

// The qualified getters scale a plain number by the unit of the qualifier and cut an interval down
// to whole units of it.
TEST(ValueConversions, QualifiedIntervalReads) {
    EXPECT_EQ(Make(kInteger, "3")->GetAsYearMonthIntervalIn(IntervalYear), 36);
    EXPECT_EQ(Make(kInteger, "3")->GetAsYearMonthIntervalIn(IntervalMonth), 3);
    // 14 months cut to whole years leave 12 months; the result is still counted in months, not
    // years.
    EXPECT_EQ(Make(kIntervalMonth, "14")->GetAsYearMonthIntervalIn(IntervalYear), 12);
    EXPECT_EQ(Make(kIntervalMonth, "14")->GetAsYearMonthIntervalIn(IntervalYearToMonth), 14);
    EXPECT_EQ(Make(kVarChar, "2")->GetAsYearMonthIntervalIn(IntervalYear), 24);
    // A single number cannot be split between years and months, so a two-field qualifier refuses
    // it. The day-time check with 192 below follows the same rule.
    EXPECT_EQ(ErrorOf([] { Make(kInteger, "3")->GetAsYearMonthIntervalIn(IntervalYearToMonth); }),
              Conversion("3"));

    EXPECT_EQ(Make(kInteger, "5")->GetAsDayTimeIntervalIn(IntervalHour), 5 * 3600000LL);
    EXPECT_EQ(Make(kBigInt, "5")->GetAsDayTimeIntervalIn(IntervalMSecond), 5);
    // The number is rounded before it is scaled: 1.5 goes to the even 2 and then to two full days,
    // not to 36 hours.
    EXPECT_EQ(Make(kFloat, "1.5")->GetAsDayTimeIntervalIn(IntervalDay), 2 * 86400000LL);
    // Day To Hour cut to hours: the days go into the hours, minutes drop.
    auto dh = Make(kIntervalDayToHour, "1 02");
    EXPECT_EQ(dh->GetAsDayTimeIntervalIn(IntervalHour), 26 * 3600000LL);
    EXPECT_EQ(dh->GetAsDayTimeIntervalIn(IntervalDay), 86400000LL);
    EXPECT_EQ(ErrorOf([] { Make(kInteger, "1")->GetAsDayTimeIntervalIn(192); }), Conversion("1"));
    EXPECT_EQ(ErrorOf([] { Make(kDate, "2000-01-01")->GetAsDayTimeIntervalIn(IntervalDay); }),
              Conversion("2000-01-01"));
}

// Two kinds of refusal are told apart: a value that is understood but too large gives a range
// error, while text that does not parse, or a pair of kinds with no conversion, gives a conversion
// error.
TEST(ValueConversions, GetterRefusalsAndRangeErrors) {
    struct Case {
        Kind kind;
        const char* in;
        int getter;  // 0 SmallInt, 1 Integer, 2 BigInt, 3 Boolean, 4 Date, 5 Float, 6 blob stream
        std::string message;
    };
    const Case cases[] = {
        // A getter's range report names this value's own text and type.
        {kVarChar, "32768", 0, Range("32768", "VarChar")},
        {kVarChar, "abc", 1, Conversion("abc")},
        {kBigInt, "3000000000", 1, Range("3000000000", "BigInt")},
        {kFloat, "40000", 0, Range("40000", "Float")},
        {kDate, "2000-01-01", 2, Conversion("2000-01-01")},
        {kTime, "10:00", 3, Conversion("10:00")},
        {kBlob, "00FF", 3, Conversion("00FF")},
        {kInteger, "1", 4, Conversion("1")},
        {kIntervalHour, "5", 5, Conversion("5")},
        {kVarChar, "abc", 6, Conversion("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto v = Make(c.kind, c.in);
        // The results of the getters are dropped, since only the raised message counts. A getter
        // that raises nothing yields an empty string and so fails the comparison.
        EXPECT_EQ(ErrorOf([&] {
                      switch (c.getter) {
                          case 0:
                              v->GetAsSmallInt();
                              break;
                          case 1:
                              v->GetAsInteger();
                              break;
                          case 2:
                              v->GetAsBigInt();
                              break;
                          case 3:
                              v->GetAsBoolean();
                              break;
                          case 4:
                              v->GetAsDate();
                              break;
                          case 5:
                              v->GetAsFloat();
                              break;
                          default:
                              v->GetAsBlobStream();
                              break;
                      }
                  }),
                  c.message);
    }
    // A value with no data type has no text of its own, so the report about it names an empty
    // value.
    auto none = Make(kNone);
    EXPECT_EQ(ErrorOf([&] { none->GetAsString(); }), Conversion(""));
    EXPECT_EQ(ErrorOf([&] { none->GetAsBytes(); }), Conversion(""));
}

// Between a fixed-width byte value and another kind the bytes are taken as the raw memory image,
// low byte first, and not as text or as a number to convert.
TEST(ValueConversions, FixedBytesReinterpretTheRawImage) {
    EXPECT_EQ(Make(kInteger, "1")->GetAsBytes(), (TBVXBytes{1, 0, 0, 0}));
    EXPECT_EQ(Make(kBoolean, "TRUE")->GetAsBytes(), (TBVXBytes{1}));
    // 258 is 0x0102, so the low byte 2 comes first and the high byte 1 second.
    EXPECT_EQ(Make(kSmallInt, "258")->GetAsBytes(), (TBVXBytes{2, 1}));
    EXPECT_EQ(Make(kVarChar, "ab")->GetAsBytes(), (TBVXBytes{'a', 'b'}));
    EXPECT_EQ(Make(FixedBytes(4), "01000000")->GetAsInteger(), 1);
    EXPECT_EQ(ErrorOf([] { Make(FixedBytes(3), "010000")->GetAsInteger(); }), Conversion("010000"));
    EXPECT_EQ(Make(FixedBytes(2), "FFFF")->GetAsSmallInt(), -1);
    EXPECT_TRUE(Make(FixedBytes(1), "01")->GetAsBoolean());
    EXPECT_EQ(Make(FixedBytes(8), "0100000000000000")->GetAsBigInt(), 1);

    // The setter writes the four-byte image of the number: 258 is 0x00000102 and is stored as 02
    // 01 00 00.
    auto image = Make(FixedBytes(4));
    image->SetAsInteger(258);
    EXPECT_EQ(image->GetAsString(), "02010000");
    image->SetAsDate(5);
    EXPECT_EQ(image->GetAsDate(), 5);
    // Floats and timestamps have eight-byte images, hence the wider value.
    auto eight = Make(FixedBytes(8));
    eight->SetAsFloat(1.5);
    EXPECT_DOUBLE_EQ(eight->GetAsFloat(), 1.5);
    eight->SetAsTimestamp(123);
    EXPECT_EQ(eight->GetAsTimestamp(), 123);

    auto f = Make(kFloat);
    f->SetAsBytes(Make(kFloat, "2.25")->GetAsBytes());
    EXPECT_DOUBLE_EQ(f->GetAsFloat(), 2.25);
    auto d = Make(kDecimal2);
    d->SetAsBytes(TBVXBytes{0x8F, 0x30, 0, 0, 0, 0, 0, 0});  // 12431: 1.2431
    // The image is still rounded to the scale after it is read: 1.2431 becomes 1.24 at scale 2,
    // which is 12400 ten-thousandths.
    EXPECT_EQ(d->GetAsDecimal(), 12400);
    // An image shorter than the kind is refused, not read past its end.
    auto i = Make(kInteger, "9");
    // The report shows the refused bytes in hex, and the earlier datum 9 survives the refusal.
    EXPECT_EQ(ErrorOf([&] { i->SetAsBytes(TBVXBytes{1, 2}); }), Conversion("0102"));
    EXPECT_EQ(i->GetAsInteger(), 9);
}

// Stores plain numbers, dates and times into values of other kinds. Some results are read back
// through getters of the unscaled datum, to show what is really held.
TEST(ValueConversions, SettersStoreIntoEveryKind) {
    // Of the numbers stored here only the one above zero gives true. The decimal argument is a
    // count, so -1 stands for -0.0001 and is still false.
    auto b = Make(kBoolean);
    b->SetAsSmallInt(-1);
    EXPECT_FALSE(b->GetAsBoolean());
    b->SetAsFloat(0.5);
    EXPECT_TRUE(b->GetAsBoolean());
    b->SetAsDecimal(-1);
    EXPECT_FALSE(b->GetAsBoolean());

    auto i = Make(kInteger);
    i->SetAsFloat(2.5);
    EXPECT_EQ(i->GetAsInteger(), 2);
    i->SetAsFloat(3.5);
    EXPECT_EQ(i->GetAsInteger(), 4);
    // The argument is a count of ten-thousandths, so 25000 is 2.5 and goes to the even 2, just as
    // the float did.
    i->SetAsDecimal(25000);
    EXPECT_EQ(i->GetAsInteger(), 2);
    i->SetAsBoolean(true);
    EXPECT_EQ(i->GetAsInteger(), 1);

    auto dec = Make(kDecimal2);
    // 1.0051 lies just above the midpoint between 1.00 and 1.01, so the result does not depend on
    // how ties are rounded.
    dec->SetAsFloat(1.0051);
    EXPECT_EQ(dec->GetAsString(), "1.01");
    dec->SetAsInteger(3);
    EXPECT_EQ(dec->GetAsDecimal(), 30000);
    dec->SetAsDecimal(12345);
    EXPECT_EQ(dec->GetAsDecimal(), 12300);

    auto text = Make(kVarChar);
    text->SetAsBoolean(false);
    EXPECT_EQ(text->GetAsString(), "FALSE");
    text->SetAsDecimal(15000);
    EXPECT_EQ(text->GetAsString(), "1.5");
    text->SetAsYearMonthInterval(14);
    EXPECT_EQ(text->GetAsString(), "1-02");
    // Day numbers start at 1 for the first day of year 1.
    text->SetAsDate(1);
    EXPECT_EQ(text->GetAsString(), "0001-01-01");

    auto years = Make(kIntervalYear);
    years->SetAsInteger(5);
    // GetInteger returns the stored count of months, so the 5 that came in as years shows as 60.
    // GetBigInt below shows stored milliseconds in the same way.
    EXPECT_EQ(years->GetInteger(), 60);
    auto ym = Make(kIntervalYearToMonth, "1-00");
    // This report names the interval's old datum and not the number 5 that came in, unlike the
    // setter refusals for dates and times. The Day to Hour case below does the same.
    EXPECT_EQ(ErrorOf([&] { ym->SetAsInteger(5); }), Conversion("1-00"));
    auto hours = Make(kIntervalHour);
    hours->SetAsBigInt(3);
    EXPECT_EQ(hours->GetBigInt(), 3 * 3600000LL);
    auto days = Make(kIntervalDay);
    days->SetAsSmallInt(2);
    EXPECT_EQ(days->GetBigInt(), 2 * 86400000LL);
    auto dayToHour = Make(kIntervalDayToHour, "1 00");
    EXPECT_EQ(ErrorOf([&] { dayToHour->SetAsInteger(1); }), Conversion("1 0"));

    auto ts = Make(kTimestamp);
    ts->SetAsDate(10);
    EXPECT_EQ(ts->GetAsBigInt(), DayNumberToTimestamp(10));
    // A time stored into a timestamp is combined with the current day.
    ts->SetAsTime(1000);
    // The day is read after the store, so if midnight passes in between, the stored day can only
    // be the one before. Reading it first would need the opposite allowance below.
    const int32_t today = CurrentDayNumber();
    const int64_t stored = ts->GetAsBigInt();
    // The call may straddle midnight.
    EXPECT_TRUE(stored == DayNumberToTimestamp(today) + 1000 ||
                stored == DayNumberToTimestamp(today - 1) + 1000);
    ts->SetAsDateTime(36526.25);
    EXPECT_EQ(ts->GetAsString(), "2000-01-01 06:00");

    auto date = Make(kDate);
    // A date keeps only the day, so the five milliseconds are dropped, as is the .75 of the next
    // date-time.
    date->SetAsTimestamp(DayNumberToTimestamp(20) + 5);
    EXPECT_EQ(date->GetAsDate(), 20);
    date->SetAsDateTime(36526.75);
    EXPECT_EQ(date->GetAsString(), "2000-01-01");
    auto time = Make(kTime);
    // A time keeps only the fraction: .75 of 24 hours is 18:00.
    time->SetAsDateTime(36526.75);
    EXPECT_EQ(time->GetAsString(), "18:00");
}

// A refused setter still clears the NULL state and leaves the datum alone, so afterwards the value
// shows its old content as not NULL.
TEST(ValueConversions, SetterRefusalsKeepTheOldDatumAndClearNull) {
    struct Case {
        Kind kind;
        const char* before;
        int setter;  // 0 text, 1 SmallInt, 2 Integer, 3 BigInt, 4 Float, 5 Decimal, 6 Date, 7 Time,
                     // 8 Boolean
        const char* text;
        std::string message;
    };
    // Range errors here name the target's type, including the interval qualifier. Numbers are
    // rounded before the range check, so 40000.4 and 40000.5 are both reported as 40000, the
    // second by half to even.
    const Case cases[] = {
        {kInteger, "5", 0, "abc", Conversion("abc")},
        {kSmallInt, "5", 0, "99999", Range("99999", "SmallInt")},
        {kInteger, "5", 0, "3000000000", Range("3000000000", "Integer")},
        {kSmallInt, "5", 2, "40000", Range("40000", "SmallInt")},
        {kInteger, "5", 3, "3000000000", Range("3000000000", "Integer")},
        {kIntervalMonth, "5", 3, "3000000000", Range("3000000000", "Interval Month")},
        {kSmallInt, "5", 4, "40000.4", Range("40000", "SmallInt")},
        {kSmallInt, "5", 5, "40000.5", Range("40000", "SmallInt")},
        {kDate, "2000-01-01", 1, "7", Conversion("7")},
        {kTimestamp, "2000-01-01 00:00", 2, "7", Conversion("7")},
        {kTime, "10:00", 3, "7", Conversion("7")},
        {kDate, "2000-01-01", 4, "1.5", Conversion("1.5")},
        {kIntervalHour, "1", 5, "1.5", Conversion("1.5")},
        {kInteger, "5", 6, "2000-01-01", Conversion("2000-01-01")},
        {kBoolean, "TRUE", 7, "10:00", Conversion("10:00")},
        {kDate, "2000-01-01", 8, "TRUE", Conversion("TRUE")},
        {kBlob, "00", 2, "7", Conversion("7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto v = Make(c.kind, c.before);
        const std::string before = v->GetAsString();
        v->SetNull(true);
        // Stored again after SetNull, so that a datum is certainly present when the next step
        // marks the value NULL.
        v->SetAsString(c.before);
        v->SetNullFlag(true);  // NULL state only; the datum stays
        const std::string text = c.text;
        EXPECT_EQ(ErrorOf([&] {
                      switch (c.setter) {
                          case 0:
                              v->SetAsString(text);
                              break;
                          case 1:
                              v->SetAsSmallInt(static_cast<int16_t>(std::stoi(text)));
                              break;
                          case 2:
                              v->SetAsInteger(static_cast<int32_t>(std::stoll(text)));
                              break;
                          case 3:
                              v->SetAsBigInt(std::stoll(text));
                              break;
                          case 4:
                              v->SetAsFloat(std::stod(text));
                              break;
                          case 5:
                              // The setter takes ten-thousandths, so "1.5" is passed as 15000 and
                              // "40000.5" as 400005000.
                              v->SetAsDecimal(static_cast<int64_t>(std::stod(text) * 10000));
                              break;
                          case 6:
                              // Date, Time and Boolean pass fixed arguments and ignore the row's
                              // text. A new row for these setters must expect the message for
                              // 2000-01-01, 10:00 or TRUE.
                              v->SetAsDate(730120);
                              break;  // 2000-01-01
                          case 7:
                              // Ten hours in milliseconds.
                              v->SetAsTime(36000000);
                              break;
                          default:
                              v->SetAsBoolean(true);
                              break;
                      }
                  }),
                  c.message);
        EXPECT_FALSE(v->IsNull());
        EXPECT_EQ(v->GetAsString(), before);
    }
}

// A plain value's range error names the text that was typed rather than the
// datum it held before, which tells the user nothing about the refusal.
TEST(ValueConversions, RangeErrorNamesTheTypedTextNotTheOldDatumOrTheNamedValue) {
    // A plain value names the text that does not fit, never its old datum.
    auto plain = Make(kSmallInt, "5");
    EXPECT_EQ(ErrorOf([&] { plain->SetAsString("99999"); }), Range("99999", "SmallInt"));
    // A value with a name of its own names itself.
    auto named = Make<TNamedValue>(kSmallInt);
    named->SetAsString("5");
    EXPECT_EQ(ErrorOf([&] { named->SetAsString("99999"); }),
              "An error occurred with the column Quantity (The value is out of the range of "
              "permissible values "
              "for the SmallInt type)");
    // An incoming number that does not fit is the source's fault.
    EXPECT_EQ(ErrorOf([&] { named->SetAsInteger(40000); }),
              "An error occurred with the column 40000 (The value is out of the range of "
              "permissible values "
              "for the SmallInt type)");
    // Neither refusal, by text or by number, touched the stored 5.
    EXPECT_EQ(named->GetAsSmallInt(), 5);
}

// Assign converts according to the source's kind. An interval with a single field hands over its
// count in that unit, and one with two fields goes into text but not into a number.
TEST(ValueConversions, ConvertedAssignmentByTheSourceKind) {
    auto hours = Make(kIntervalHour, "5");
    auto big = Make(kBigInt);
    big->Assign(*hours);
    // The result is 5 hours, not the 18000000 milliseconds the interval holds.
    EXPECT_EQ(big->GetAsBigInt(), 5);
    auto years = Make(kIntervalYear, "2");
    auto small = Make(kSmallInt);
    small->Assign(*years);
    EXPECT_EQ(small->GetAsSmallInt(), 2);
    auto ym = Make(kIntervalYearToMonth, "1-02");
    // The report names the source interval, not the 2 that the target holds.
    EXPECT_EQ(ErrorOf([&] { small->Assign(*ym); }), Conversion("1-02"));
    auto text = Make(kVarChar);
    text->Assign(*ym);
    EXPECT_EQ(text->GetAsString(), "1-02");
    auto dayToHour = Make(kIntervalDayToHour, "2 03");
    text->Assign(*dayToHour);
    EXPECT_EQ(text->GetAsString(), "2 3");
    EXPECT_EQ(ErrorOf([&] { big->Assign(*dayToHour); }), Conversion("2 3"));
    auto days = Make(kIntervalDay, "3");
    auto integer = Make(kInteger);
    integer->Assign(*days);
    EXPECT_EQ(integer->GetAsInteger(), 3);

    auto blob = Make(kBlob, "41FF");
    auto clobTarget = Make(kVarChar);
    clobTarget->Assign(*blob);
    // Assigning a BLOB to text copies its bytes as characters, 0x41 becoming "A", whereas
    // GetAsString on the BLOB itself gives hex digits.
    EXPECT_EQ(clobTarget->GetAsString(), "A\xFF");
    auto bytes = Make(kVarByte, "0102");
    auto blobTarget = Make(kBlob);
    blobTarget->Assign(*bytes);
    EXPECT_EQ(blobTarget->GetAsString(), "0102");
    // A BLOB goes only into text or another large object.
    auto blobCopy = Make(kVarByte);
    // Here the report names the target's own content: it is empty because this value was never
    // filled, and "3" in the next check because the integer still holds its earlier result.
    EXPECT_EQ(ErrorOf([&] { blobCopy->Assign(*blob); }), Conversion(""));
    EXPECT_EQ(ErrorOf([&] { integer->Assign(*blob); }), Conversion("3"));

    auto fromText = Make(kDate);
    fromText->Assign(*Make(kVarChar, "2001-02-03"));
    EXPECT_EQ(fromText->GetAsString(), "2001-02-03");
    auto timestamp = Make(kTimestamp);
    timestamp->Assign(*fromText);
    EXPECT_EQ(timestamp->GetAsString(), "2001-02-03 00:00");
    auto decimal = Make(kDecimal2);
    decimal->Assign(*Make(kFloat, "2.346"));
    EXPECT_EQ(decimal->GetAsString(), "2.35");
}

// Checks both the variant type chosen for each kind and its text. That text is formatted by the
// variant, hence "True" and "06:00:00" where the engine writes "TRUE" and "06:00".
TEST(ValueConversions, VariantsOutByKind) {
    struct Case {
        Kind kind;
        const char* in;
        platform::TVarType type;
        const char* text;
    };
    // Intervals go out as their stored counts, so one hour is 3600000 and not 1, unlike in an
    // assignment to a number.
    const Case cases[] = {
        {kVarChar, "abc", platform::varString, "abc"},
        {kClob, "abc", platform::varString, "abc"},
        {kBoolean, "TRUE", platform::varBoolean, "True"},
        {kSmallInt, "-3", platform::varSmallint, "-3"},
        {kInteger, "70000", platform::varInteger, "70000"},
        {kBigInt, "5000000000", platform::varInt64, "5000000000"},
        {kFloat, "0.25", platform::varDouble, "0.25"},
        {kDecimal, "1.5", platform::varCurrency, "1.5"},
        {kDate, "2000-01-01", platform::varDate, "2000-01-01"},
        {kTime, "06:00", platform::varDate, "06:00:00"},
        {kTimestamp, "2000-01-01 06:00", platform::varDate, "2000-01-01 06:00:00"},
        {kIntervalMonth, "14", platform::varInteger, "14"},
        {kIntervalHour, "1", platform::varInt64, "3600000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Variant v = Make(c.kind, c.in)->GetAsVariant();
        EXPECT_EQ(v.VarType(), c.type);
        EXPECT_EQ(v.AsString(), c.text);
    }
    const Variant bytes = Make(kVarByte, "00FF")->GetAsVariant();
    EXPECT_EQ(bytes.VarType(), platform::varArray | platform::varByte);
    EXPECT_EQ(bytes.ByteArray(), (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(Make(kBlob, "00FF")->GetAsVariant().ByteArray(), (std::vector<uint8_t>{0, 255}));
    // A value that was never filled is NULL and gives a Null variant, not a zero.
    EXPECT_TRUE(Make(kInteger)->GetAsVariant().IsNull());
    // Currency uses the same ten-thousandths as the engine's decimals, so the count passes over
    // unchanged.
    EXPECT_EQ(Make(kDecimal, "1.5")->GetAsVariant().AsCurrency(), 15000);
}

TEST(ValueConversions, VariantsInByTheirType) {
    auto text = Make(kVarChar, "old");
    // An Empty variant makes the value NULL and also clears its datum, which shows once the NULL
    // state is lifted below.
    text->SetAsVariant(Variant());
    EXPECT_TRUE(text->IsNull());
    text->SetNull(false);
    EXPECT_EQ(text->GetAsString(), "");  // Empty cleared the datum

    struct Case {
        Kind kind;
        Variant in;
        const char* out;
    };
    // Wide text is narrowed for a character value, so the accented letter becomes the single byte
    // E9, but goes into a byte value as its raw two-byte units, so "A" gives 4100. An array of
    // variants gives one byte per element.
    const Case cases[] = {
        {kVarChar, Variant(int16_t{-2}), "-2"},
        {kVarChar, Variant(uint8_t{200}), "200"},
        {kInteger, Variant(uint16_t{60000}), "60000"},
        {kBigInt, Variant(uint32_t{4000000000u}), "4000000000"},
        {kFloat, Variant(1.5f), "1.5"},
        {kDecimal, Variant::FromCurrency(12345), "1.2345"},
        {kTimestamp, Variant::FromDateTime(36526.5), "2000-01-01 12:00"},
        {kVarChar, Variant(true), "TRUE"},
        {kInteger, Variant(true), "1"},
        {kSmallInt, Variant("12"), "12"},
        {kVarChar, Variant(u"caf\u00e9"), "caf\xE9"},
        {kVarByte, Variant("AB"), "4142"},
        {kVarByte, Variant(u"A"), "4100"},
        {kBlob, Variant::FromBytes({1, 2}), "0102"},
        {kVarByte, platform::VarArrayOf({Variant(int32_t{1}), Variant(uint8_t{255})}), "01FF"},
        {kDate, Variant("2000-01-01"), "2000-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        auto v = Make(c.kind);
        v->SetAsVariant(c.in);
        EXPECT_FALSE(v->IsNull());
        EXPECT_EQ(v->GetAsString(), c.out);
    }
    auto integer = Make(kInteger, "4");
    EXPECT_EQ(ErrorOf([&] { integer->SetAsVariant(Variant::FromBytes({1})); }), Conversion("01"));
    // A signed one-byte variant is refused even though 1 would fit, and the report has no text to
    // name.
    EXPECT_EQ(ErrorOf([&] { integer->SetAsVariant(Variant(int8_t{1})); }), Conversion(""));
    EXPECT_EQ(ErrorOf([&] { integer->SetAsVariant(Variant("x")); }), Conversion("x"));
    // The old datum outlives all three refusals.
    EXPECT_EQ(integer->GetAsInteger(), 4);
    auto bytes = Make(kVarByte);
    // A text element that is not a number cannot become a byte, so the whole array is refused.
    EXPECT_EQ(ErrorOf([&] { bytes->SetAsVariant(platform::VarArrayOf({Variant("a")})); }),
              Conversion(""));
}

// Writes each value to a record buffer and reads it into a fresh value of the same kind, once in
// the plain layout and once in the native one.
TEST(ValueConversions, RecordBuffersRoundTripInBothFormats) {
    struct Case {
        Kind kind;
        const char* in;
        // Text takes one byte more than its characters, so "abc" needs 4 and a fixed length of 5
        // needs 6. Variable bytes take two more than their data to hold the length, while fixed
        // bytes take just their width.
        int32_t size;  // the bytes the layout takes
    };
    const Case cases[] = {
        {kVarChar, "abc", 4},
        {Kind{DATATYPE_CHAR, SUBTYPE_FIXED, 5, 0}, "ab", 6},
        {kVarByte, "0102", 4},
        {FixedBytes(3), "010203", 3},
        {kBoolean, "TRUE", 1},
        {kSmallInt, "-300", 2},
        {kInteger, "-70000", 4},
        {kBigInt, "5000000000", 8},
        {kFloat, "0.5", 8},
        {kDecimal2, "-12.34", 8},
        {kDate, "2000-01-01", 4},
        {kTime, "10:30", 4},
        {kTimestamp, "2000-01-01 10:30", 8},
        {kIntervalMonth, "7", 4},
        {kIntervalHour, "3", 8},
    };
    for (bool native : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.in) + (native ? " native" : ""));
            auto v = Make(c.kind, c.in);
            uint8_t buffer[64];
            // The filler shows where writing stopped. For this to work a row's last byte must not
            // itself be 0xEE, and its layout must be shorter than the buffer.
            std::memset(buffer, 0xEE, sizeof buffer);
            ASSERT_TRUE(v->GetFieldData(buffer, native));
            int32_t expected = c.size;
            // In the native layout a Boolean is a 16-bit word and a decimal is a packed TBcd, so
            // only these two kinds differ in size from the table.
            if (native && c.kind.type == DATATYPE_BOOLEAN) expected = 2;
            if (native && c.kind.type == DATATYPE_DECIMAL)
                expected = static_cast<int32_t>(sizeof(platform::TBcd));
            EXPECT_NE(buffer[expected - 1], 0xEE);
            EXPECT_EQ(buffer[expected], 0xEE);  // nothing written beyond the layout
            auto back = Make(c.kind);
            back->SetFieldData(buffer, native);
            EXPECT_FALSE(back->IsNull());
            // Compared with the first value's text rather than the input, so both sides are in
            // canonical form.
            EXPECT_EQ(back->GetAsString(), v->GetAsString());
        }
    }
}

// Pins down the exact bytes behind the round trip, which alone would not notice a mistake made the
// same way in both directions. The buffer is reused, so each check reads only what was just
// written.
TEST(ValueConversions, RecordBufferLayouts) {
    uint8_t buffer[40] = {};
    ASSERT_TRUE(Make(kBoolean, "TRUE")->GetFieldData(buffer, true));
    // Native true is -1, with every bit of the word set, while the plain layout uses a single byte
    // holding 1.
    EXPECT_EQ(platform::GetFieldInt16(buffer), -1);
    ASSERT_TRUE(Make(kBoolean, "TRUE")->GetFieldData(buffer, false));
    EXPECT_EQ(buffer[0], 1);
    ASSERT_TRUE(Make(kTimestamp, "0001-01-02 00:00:01")->GetFieldData(buffer, true));
    // The native double counts milliseconds with day 1 as one full day, so the second day gives 2
    // * 86400000 and the one second adds 1000.
    EXPECT_DOUBLE_EQ(platform::GetFieldDouble(buffer), 2.0 * 86400000 + 1000);
    ASSERT_TRUE(Make(kVarByte, "0A0B")->GetFieldData(buffer, false));
    EXPECT_EQ(platform::GetFieldVarBytes(buffer), (std::vector<uint8_t>{10, 11}));
    ASSERT_TRUE(Make(kDecimal2, "1.25")->GetFieldData(buffer, true));
    const platform::TBcd bcd = platform::GetFieldBCD(buffer);
    // The digits are aligned to the right over 32 places, two to a byte. 1.25 therefore ends with
    // 25 in byte 15 and 01 in byte 14.
    EXPECT_EQ(bcd.Precision, 32);
    EXPECT_EQ(bcd.SignSpecialPlaces, 2);
    EXPECT_EQ(bcd.Fraction[15], 0x25);
    EXPECT_EQ(bcd.Fraction[14], 0x01);

    // A native date field is the engine's day number; a native timestamp
    // double is rounded to the nearest count.
    auto date = Make(kDate);
    const platform::TTimeStamp stamp = platform::DateTimeToTimeStamp(36526.0);
    platform::PutFieldInt32(buffer, stamp.Date);
    date->SetFieldData(buffer, true);
    EXPECT_EQ(date->GetAsString(), "2000-01-01");
    auto ts = Make(kTimestamp);
    // The extra 0.6 tells rounding from cutting: 86400000.6 must become 86400001.
    platform::PutFieldDouble(buffer, 86400000.0 + 0.6);
    ts->SetFieldData(buffer, true);
    EXPECT_EQ(ts->GetAsBigInt(), 86400001);

    // Nothing for a NULL value, NULL for no buffer.
    auto nullValue = Make(kInteger);
    std::memset(buffer, 0xEE, sizeof buffer);
    // The filler must stay untouched, so a caller has to look at the result and not at the buffer
    // to detect NULL.
    EXPECT_FALSE(nullValue->GetFieldData(buffer, false));
    EXPECT_EQ(buffer[0], 0xEE);
    auto v = Make(kInteger, "4");
    // Without a buffer the call only answers whether there is a value, and nothing is written.
    EXPECT_TRUE(v->GetFieldData(nullptr, false));
    v->SetFieldData(nullptr, false);
    EXPECT_TRUE(v->IsNull());

    // A malformed packed decimal does not convert.
    platform::TBcd bad;
    bad.Precision = 2;
    // The high half of this byte is 15, which is not a decimal digit.
    bad.Fraction[0] = 0xF0;
    platform::PutFieldBCD(buffer, bad);
    auto dec = Make(kDecimal2);
    EXPECT_EQ(ErrorOf([&] { dec->SetFieldData(buffer, true); }), Conversion(""));
}

// A CLOB converts like ordinary text, while a BLOB refuses numbers in both directions.
TEST(ValueConversions, BlobsAndClobs) {
    EXPECT_EQ(Make(kBlob, "00FF")->GetAsString(), "00FF");
    auto blob = Make(kBlob, "0102");
    // The stream counts raw bytes, so the four hex digits give a size of 2.
    EXPECT_EQ(blob->GetAsBlobStream()->GetSize(), 2);
    // The getter's refusal names the BLOB's own content in hex, and the setter's refusal below
    // names the incoming number.
    EXPECT_EQ(ErrorOf([&] { blob->GetAsInteger(); }), Conversion("0102"));
    EXPECT_EQ(ErrorOf([&] { blob->SetAsInteger(1); }), Conversion("1"));
    auto clob = Make(kClob, "42");
    EXPECT_EQ(clob->GetAsInteger(), 42);
    clob->SetAsFloat(2.5);
    EXPECT_EQ(clob->GetAsString(), "2.5");
    // Only large objects have a stream; a character value is refused and named by its text.
    EXPECT_EQ(ErrorOf([&] { Make(kVarChar, "x")->GetAsBlobStream(); }), Conversion("x"));
}

}  // namespace
}  // namespace conversions_test
}  // namespace dbengine
