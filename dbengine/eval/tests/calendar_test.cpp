// Calendar and interval arithmetic: day numbers, fields, normalisation,
// arithmetic, weeks, the clock and the platform's floating date-time.
#include "dbengine/eval/calendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/date_values.h"
#include "platform/system/object.h"

namespace dbengine {
namespace calendar_test {
namespace {

using namespace std::chrono;
using testing::Day;
using testing::Time;

// 1970-01-01, where the platform clock's day count starts.
constexpr int32_t kUnixEpochDay = 719163;

// Builds a timestamp for use as input or expected value. Clamping is off, so a mistyped date such
// as February 30 fails the expectation here instead of quietly becoming another day.
int64_t Stamp(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
              int32_t ms = 0) {
    int64_t ts = 0;
    EXPECT_TRUE(EncodeTimestampValue(y, mo, d, h, mi, s, ms, false, ts));
    return ts;
}

// Formats through DecodeDayNumber without padding, so 2024-01-01 reads "2024-1-1". It stays apart
// from DayNumberText, which has its own tests, and serves for failure messages and for readable
// comparisons.
std::string DateText(int32_t date) {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(date, y, m, d);
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
}

// Runs F and expects the value error 1011 with the given message.
template <class F>
void ExpectValueError(F f, const std::string& message) {
    // Only EBVXException is caught; another exception type leaves the helper and fails the test by
    // itself. ADD_FAILURE reports without returning, so a case that raises nothing does not stop
    // the cases after it.
    try {
        f();
        ADD_FAILURE() << "no error raised";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011);
        EXPECT_EQ(e.ErrorMsg, message);
    }
}

// Walks every day number from 1 to MaxDayNumber and uses std::chrono as the independent reference.
// FAIL leaves the test at the first mismatch, as a systematic error would otherwise print millions
// of lines.
TEST(CalendarDays, EveryDayOfTheRangeRoundTripsAndMatchesTheCivilCalendar) {
    for (int32_t date = 1; date <= MaxDayNumber; ++date) {
        int32_t y = 0, m = 0, d = 0;
        DecodeDayNumber(date, y, m, d);
        // sys_days counts from 1970-01-01 as 0, so the day number is shifted by kUnixEpochDay:
        // 719163 becomes 0 and 1 becomes -719162, which is 0001-01-01.
        const year_month_day civil{sys_days{days{date - kUnixEpochDay}}};
        if (y != static_cast<int>(civil.year()) ||
            m != static_cast<int32_t>(static_cast<unsigned>(civil.month())) ||
            d != static_cast<int32_t>(static_cast<unsigned>(civil.day()))) {
            FAIL() << "day " << date << " decodes to " << y << "-" << m << "-" << d;
        }
        // Encoding the decoded parts must lead back to the same number. Clamping is off, so a
        // wrong day of the month cannot be corrected on the way and hidden.
        int32_t back = 0;
        if (!EncodeDayNumber(y, m, d, false, back) || back != date)
            FAIL() << "day " << date << " encodes to " << back;
        // iso_encoding numbers Monday as 1 and Sunday as 7, the numbering DayOfWeekNumber has to
        // follow.
        const int32_t iso =
            static_cast<int32_t>(weekday{sys_days{days{date - kUnixEpochDay}}}.iso_encoding());
        if (DayOfWeekNumber(date) != iso)
            FAIL() << "day " << date << " weekday " << DayOfWeekNumber(date);
        // The distance from January 1 is 0 on that day itself, hence the added 1.
        const int32_t ordinal =
            (sys_days{civil} - sys_days{civil.year() / January / 1}).count() + 1;
        if (DayOfYearNumber(date) != ordinal)
            FAIL() << "day " << date << " day of year " << DayOfYearNumber(date);
    }
}

// The ISO week by the ordinal-day rule, independently of the week starts.
int32_t IsoWeek(int32_t date) {
    const year_month_day civil{sys_days{days{date - kUnixEpochDay}}};
    const int civilYear = static_cast<int>(civil.year());
    const int ordinal = (sys_days{civil} - sys_days{civil.year() / January / 1}).count() + 1;
    const int wd = static_cast<int>(weekday{sys_days{civil}}.iso_encoding());
    // A year has 53 ISO weeks when January 1 is a Thursday, or a Wednesday in a leap year. 2020 is
    // a leap year that began on a Wednesday, so it has 53.
    auto weeksIn = [](int y) {
        const int jan1 = static_cast<int>(weekday{sys_days{year{y} / January / 1}}.iso_encoding());
        const bool leap = year{y}.is_leap();
        return jan1 == 4 || (leap && jan1 == 3) ? 53 : 52;
    };
    // A result of 0 means the day belongs to the last week of the year before. 2021-01-03 is day 3
    // and a Sunday: (3 - 7 + 10) / 7 is 0, so the answer is the 53 weeks of 2020.
    const int week = (ordinal - wd + 10) / 7;
    if (week < 1) return weeksIn(civilYear - 1);
    // Late December can belong to week 1 of the next year. 2024-12-30 is day 365 and a Monday:
    // (365 - 1 + 10) / 7 is 53, but 2024 has 52 weeks.
    if (week > weeksIn(civilYear)) return 1;
    return week;
}

// Two separate derivations are compared over the whole range, so the turns of the year, where week
// numbers are easiest to get wrong, are all covered.
TEST(CalendarDays, WeekOfYearIsTheIsoWeekEverywhere) {
    for (int32_t date = 1; date <= MaxDayNumber; ++date)
        if (WeekOfYearNumber(date) != IsoWeek(date))
            FAIL() << DateText(date) << " week " << WeekOfYearNumber(date);
}

// The one text form of dates, times and timestamps, as literals and the
// calendar's own messages write them.
TEST(CalendarText, DatesTimesAndTimestamps) {
    EXPECT_EQ(DayNumberText(Day(2024, 1, 1)), "2024-01-01");
    EXPECT_EQ(DayNumberText(1), "0001-01-01");
    EXPECT_EQ(DayNumberText(MaxDayNumber), "9999-12-31");
    // Day number 0 is no calendar day, yet it has a text form: all zeros.
    EXPECT_EQ(DayNumberText(0), "0000-00-00");
    // Seconds are written only when the seconds or the milliseconds are not zero. The milliseconds
    // are padded to four digits, so 45 reads ".0045" and 500 reads ".0500".
    EXPECT_EQ(TimeOfDayText(Time(9, 5)), "09:05");
    EXPECT_EQ(TimeOfDayText(Time(9, 5, 3)), "09:05:03");
    EXPECT_EQ(TimeOfDayText(Time(23, 59, 0, 45)), "23:59:00.0045");
    EXPECT_EQ(TimeOfDayText(0), "00:00");
    EXPECT_EQ(TimestampValueText(Stamp(2024, 2, 29, 13, 7, 2, 500)), "2024-02-29 13:07:02.0500");
    EXPECT_EQ(TimestampValueText(Stamp(1899, 12, 30)), "1899-12-30 00:00");
}

TEST(CalendarDays, KnownDays) {
    struct Case {
        int32_t date, y, m, d;
    };
    // Beside the two ends of the range, this fixes what happens below it: 0 and negative day
    // numbers decode to three zeros and raise no error.
    const Case kCases[] = {
        {693594, 1899, 12, 30},  {738886, 2024, 1, 1}, {1, 1, 1, 1},
        {3652059, 9999, 12, 31}, {0, 0, 0, 0},         {-5, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        // The parts start at -1 so that the zeros expected for days 0 and -5 must really have been
        // written by the call.
        int32_t y = -1, m = -1, d = -1;
        DecodeDayNumber(c.date, y, m, d);
        EXPECT_EQ(y, c.y) << c.date;
        EXPECT_EQ(m, c.m) << c.date;
        EXPECT_EQ(d, c.d) << c.date;
    }
    EXPECT_EQ(DayOfWeekNumber(1), 1);       // a Monday
    EXPECT_EQ(DayOfWeekNumber(738886), 1);  // 2024-01-01
}

TEST(CalendarDays, LeapYears) {
    // Covers the century rule both ways: 400 and 2000 are leap years, 100 and 1900 are not.
    for (int32_t y : {2000, 2024, 4, 400, 9996}) EXPECT_TRUE(IsLeapYear(y)) << y;
    for (int32_t y : {1900, 2023, 1, 100, 9999}) EXPECT_FALSE(IsLeapYear(y)) << y;
}

TEST(CalendarDays, EncodeRefusesInvalidPartsAndClamps) {
    struct Case {
        int32_t y, m, d;
        bool clamp;
        bool ok;
        int32_t expectedDay;
    };
    // Clamping only lowers a day that is too large for its month, as 2023-02-29 becomes the 28th.
    // A year outside 1 to 9999, a month outside 1 to 12 or a day below 1 is refused even with
    // clamping on.
    const Case kCases[] = {
        {2023, 2, 29, false, false, 0}, {2023, 2, 29, true, true, 28},
        {2024, 2, 30, true, true, 29},  {2024, 4, 31, true, true, 30},
        {2024, 2, 29, false, true, 29}, {0, 1, 1, true, false, 0},
        {10000, 1, 1, true, false, 0},  {2024, 0, 1, true, false, 0},
        {2024, 13, 1, true, false, 0},  {2024, 1, 0, true, false, 0},
        {2024, 1, -3, true, false, 0},
    };
    for (const Case& c : kCases) {
        // Starts at a value that is neither 0 nor an expected result, so the check after a refusal
        // proves that the output was reset to 0.
        int32_t date = 77;
        EXPECT_EQ(EncodeDayNumber(c.y, c.m, c.d, c.clamp, date), c.ok)
            << c.y << "-" << c.m << "-" << c.d;
        if (!c.ok) {
            EXPECT_EQ(date, 0);
            continue;
        }
        int32_t y = 0, m = 0, d = 0;
        DecodeDayNumber(date, y, m, d);
        EXPECT_EQ(d, c.expectedDay);
    }
}

TEST(CalendarTimes, SplitAndJoin) {
    int32_t h = 0, m = 0, s = 0, ms = 0;
    // 86399999 is the last millisecond of a day, which puts every field at its maximum.
    DecodeTimeOfDay(86399999, h, m, s, ms);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(ms, 999);
    // The nonzero start shows that a refused time resets its output. The calls that follow push
    // one field at a time just past its range.
    int32_t time = 5;
    EXPECT_FALSE(EncodeTimeOfDay(24, 0, 0, 0, time));
    EXPECT_EQ(time, 0);
    EXPECT_FALSE(EncodeTimeOfDay(10, 60, 0, 0, time));
    EXPECT_FALSE(EncodeTimeOfDay(10, 0, 60, 0, time));
    EXPECT_FALSE(EncodeTimeOfDay(10, 0, 0, 1000, time));
    EXPECT_FALSE(EncodeTimeOfDay(-1, 0, 0, 0, time));
    EXPECT_TRUE(EncodeTimeOfDay(10, 30, 15, 250, time));
    // 10:30:15.250 is 36000000 + 1800000 + 15000 + 250 milliseconds.
    EXPECT_EQ(time, 37815250);

    // A timestamp is the day number times 86400000 plus the time of day. The first calendar day
    // has number 1, so its midnight is 86400000 and not 0.
    EXPECT_EQ(Stamp(1, 1, 1), 86400000);
    // A time alone becomes a timestamp on day number 0, so its value stays the plain milliseconds
    // since midnight.
    EXPECT_EQ(TimeOfDayToTimestamp(Time(12, 0)), 43200000);
    const int64_t ts = Stamp(2024, 2, 29, 13, 14, 15, 16);
    EXPECT_EQ(TimestampToDayNumber(ts), Day(2024, 2, 29));
    EXPECT_EQ(TimestampToTimeOfDay(ts), Time(13, 14, 15, 16));
    EXPECT_EQ(DayNumberToTimestamp(Day(2024, 2, 29)) + Time(13, 14, 15, 16), ts);
    int32_t y, mo, d, hh, mi, ss, mss;
    DecodeTimestampValue(ts, y, mo, d, hh, mi, ss, mss);
    EXPECT_EQ(std::vector<int32_t>({y, mo, d, hh, mi, ss, mss}),
              std::vector<int32_t>({2024, 2, 29, 13, 14, 15, 16}));
    int64_t bad = 9;
    EXPECT_FALSE(EncodeTimestampValue(2023, 2, 29, 0, 0, 0, 0, false, bad));
    EXPECT_EQ(bad, 0);
    // Clamping reaches only the day of the month: hour 24 is refused even with it on, while the
    // next call lowers February 29 to the 28th.
    EXPECT_FALSE(EncodeTimestampValue(2023, 2, 28, 24, 0, 0, 0, true, bad));
    EXPECT_TRUE(EncodeTimestampValue(2023, 2, 29, 0, 0, 0, 0, true, bad));
    EXPECT_EQ(bad, DayNumberToTimestamp(Day(2023, 2, 28)));
}

TEST(CalendarIntervals, SplitIntoTheKindsFields) {
    struct Case {
        int32_t kind;
        int64_t ms;
        int32_t d;
        int64_t h, m, s, f;
    };
    // 90061001 is one day, hour, minute, second and millisecond together. Fields below the kind's
    // last one are dropped, and the first field takes in everything above it: without a day field
    // the hours are 24 + 1 = 25. A negative interval gives its sign to each nonzero field.
    const Case kCases[] = {
        {224, 90061001, 1, 1, 1, 0, 0},   // DAY TO MINUTE drops seconds and milliseconds
        {112, 90061001, 0, 25, 1, 1, 0},  // HOUR TO SECOND
        {248, -90061001, -1, -1, -1, -1, -1}, {8, 90061001, 0, 0, 0, 0, 90061001},
        {128, 90061001, 1, 0, 0, 0, 0},       {56, 3723004, 0, 0, 62, 3, 4},  // MINUTE TO MSECOND
        {24, -1500, 0, 0, 0, -1, -500},
    };
    for (const Case& c : kCases) {
        // Every output starts at 9, a value no case expects, so a field the kind does not use must
        // be set to 0 and not merely left alone.
        int32_t d = 9;
        int64_t h = 9, m = 9, s = 9, f = 9;
        DecodeDayTimeInterval(c.kind, c.ms, d, h, m, s, f);
        EXPECT_EQ(std::vector<int64_t>({d, h, m, s, f}),
                  std::vector<int64_t>({c.d, c.h, c.m, c.s, c.f}))
            << c.kind << " " << c.ms;
    }
    // Encoding is the plain sum of the fields in milliseconds, so equally signed fields restore
    // the values split above.
    EXPECT_EQ(EncodeDayTimeInterval(1, 1, 1, 1, 1), 90061001);
    EXPECT_EQ(EncodeDayTimeInterval(-1, -1, -1, -1, -1), -90061001);

    int32_t years = 0, months = 0;
    // The division truncates toward zero, so -14 months splits into -1 year and -2 months, both
    // with the same sign.
    DecodeYearMonthInterval(-14, IntervalYearToMonth, years, months);
    EXPECT_EQ(years, -1);
    EXPECT_EQ(months, -2);
    // The same 18 months read differently by kind: YEAR keeps 1 year and drops the other 6 months,
    // MONTH keeps all 18 without forming a year.
    DecodeYearMonthInterval(18, IntervalYear, years, months);
    EXPECT_EQ(years, 1);
    EXPECT_EQ(months, 0);
    DecodeYearMonthInterval(18, IntervalMonth, years, months);
    EXPECT_EQ(years, 0);
    EXPECT_EQ(months, 18);
    EXPECT_EQ(EncodeYearMonthInterval(-1, -2), -14);
}

TEST(CalendarIntervals, KindsAreRecognised) {
    // The values are the fifteen unbroken runs of the bits 8, 16, 32, 64 and 128. A sum with a
    // gap, such as 8 + 32 = 40, is no kind.
    const int32_t kDayTime[] = {8, 16, 24, 32, 48, 56, 64, 96, 112, 120, 128, 192, 224, 240, 248};
    int32_t count = 0;
    for (int32_t kind = -10; kind < 300; ++kind) {
        if (IsDayTimeIntervalKind(kind)) {
            ++count;
            EXPECT_NE(std::find(std::begin(kDayTime), std::end(kDayTime), kind), std::end(kDayTime))
                << kind;
        }
        EXPECT_EQ(IsYearMonthIntervalKind(kind), kind == 2 || kind == 4 || kind == 6) << kind;
    }
    // The loop only shows that each accepted value is in the list. The count closes the other
    // direction: fifteen accepted values, all among fifteen listed ones, leave none out.
    EXPECT_EQ(count, 15);
}

TEST(CalendarArithmetic, YearMonthIntervalsOnDates) {
    struct Case {
        int32_t date;
        int32_t interval, kind, sign;
        int32_t expected;
    };
    // The month moves first and a day it lacks runs over into the next month. January 31, 2023
    // plus one month is February 31, three days past the 28th, so March 3; in 2024 it is March 2.
    // Subtracting follows the same rule and is not clamped to the month's end.
    const Case kCases[] = {
        {Day(2023, 1, 31), 1, IntervalMonth, 1, Day(2023, 3, 3)},
        {Day(2024, 1, 31), 1, IntervalMonth, 1, Day(2024, 3, 2)},
        {Day(2024, 2, 29), 12, IntervalYear, 1, Day(2025, 3, 1)},
        {Day(2024, 3, 31), 1, IntervalMonth, -1, Day(2024, 3, 2)},
        {Day(2024, 5, 15), 14, IntervalYearToMonth, 1, Day(2025, 7, 15)},
        {Day(2024, 5, 15), 14, IntervalYear, 1,
         Day(2025, 5, 15)},  // YEAR drops the months left over
        {Day(2024, 5, 15), -14, IntervalYearToMonth, 1, Day(2023, 3, 15)},
        {Day(2024, 1, 15), 1, IntervalMonth, -1, Day(2023, 12, 15)},
        {Day(2024, 12, 15), 1, IntervalMonth, 1, Day(2025, 1, 15)},
        {Day(1, 1, 1), 9998 * 12 + 11, IntervalYearToMonth, 1, Day(9999, 12, 1)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(DateText(c.date));
        // The intervals here may themselves be negative, so sign only selects between the adding
        // and the subtracting function.
        const int32_t got = c.sign > 0
                                ? AddYearMonthIntervalToDate(c.date, c.interval, c.kind)
                                : SubtractYearMonthIntervalFromDate(c.date, c.interval, c.kind);
        EXPECT_EQ(DateText(got), DateText(c.expected));
        // Repeats each case with a time of day attached. The date must move as before and the
        // 07:08:09.010 must come through unchanged.
        const int64_t ts = DayNumberToTimestamp(c.date) + Time(7, 8, 9, 10);
        const int64_t gotTs = c.sign > 0
                                  ? AddYearMonthIntervalToTimestamp(ts, c.interval, c.kind)
                                  : SubtractYearMonthIntervalFromTimestamp(ts, c.interval, c.kind);
        EXPECT_EQ(gotTs, DayNumberToTimestamp(c.expected) + Time(7, 8, 9, 10));
    }
}

TEST(CalendarArithmetic, DayTimeIntervalsOnTimestampsAndTimes) {
    const int64_t ts = Stamp(2024, 2, 28, 23, 30);
    EXPECT_EQ(AddDayTimeIntervalToTimestamp(ts, 3600000, IntervalHour), Stamp(2024, 2, 29, 0, 30));
    EXPECT_EQ(AddDayTimeIntervalToTimestamp(ts, 2 * 86400000LL, IntervalDay),
              Stamp(2024, 3, 1, 23, 30));
    // February 28 is the 59th day of the year, so 59 days back lands on December 31 of the year
    // before.
    EXPECT_EQ(SubtractDayTimeIntervalFromTimestamp(ts, 59LL * 86400000, IntervalDay),
              Stamp(2023, 12, 31, 23, 30));
    // DAY TO MINUTE drops the seconds of the interval.
    EXPECT_EQ(AddDayTimeIntervalToTimestamp(ts, 90061001, 224), Stamp(2024, 3, 1, 0, 31));
    // One millisecond before midnight on January 1 has to borrow through every field up to the
    // year.
    EXPECT_EQ(SubtractDayTimeIntervalFromTimestamp(Stamp(2024, 1, 1), 1, IntervalMSecond),
              Stamp(2023, 12, 31, 23, 59, 59, 999));
    // A day-time interval on a date goes through its timestamp.
    EXPECT_EQ(AddDayTimeIntervalToTimestamp(DayNumberToTimestamp(Day(2024, 12, 31)), 86400000,
                                            IntervalDay),
              DayNumberToTimestamp(Day(2025, 1, 1)));

    EXPECT_EQ(AddDayTimeIntervalToTime(Time(10, 0), 90 * 60000, IntervalMinute), Time(11, 30));
    EXPECT_EQ(AddDayTimeIntervalToTime(Time(10, 0), 86400000, IntervalDay),
              Time(10, 0));  // days are ignored
    // Kind 192 combines days and hours. A time of day ignores the day part but still adds the
    // hour, giving 11:00.
    EXPECT_EQ(AddDayTimeIntervalToTime(Time(10, 0), 86400000 + 3600000, 192), Time(11, 0));
    EXPECT_EQ(SubtractDayTimeIntervalFromTime(Time(10, 0), 1500, 24), Time(9, 59, 58, 500));
}

TEST(CalendarArithmetic, WholeRangeAgreesWithPlainDayCounting) {
    // The fixed seed makes the generator's sequence the same on every run, so a failure can be
    // reproduced with the same build.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> anyDay(1, MaxDayNumber);
    for (int i = 0; i < 20000; ++i) {
        const int32_t a = anyDay(random), b = anyDay(random);
        // The difference of two day numbers fits in 32 bits, but its milliseconds do not, so it is
        // widened before the multiplication. It is negative when b lies before a, which covers
        // both directions.
        const int64_t offset = static_cast<int64_t>(b - a) * 86400000;
        EXPECT_EQ(AddDayTimeIntervalToTimestamp(DayNumberToTimestamp(a), offset, IntervalDay),
                  DayNumberToTimestamp(b));
        // The offset is a whole number of days, so these kinds have nothing to drop and must all
        // reach the same day as IntervalDay.
        for (int32_t kind : {IntervalSecond, IntervalHour, IntervalMSecond, 248})
            EXPECT_EQ(AddDayTimeIntervalToTimestamp(DayNumberToTimestamp(a), offset, kind),
                      DayNumberToTimestamp(b));
        EXPECT_EQ(
            SubtractDayTimeIntervalFromTimestamp(DayNumberToTimestamp(b), offset, IntervalMinute),
            DayNumberToTimestamp(a));
        EXPECT_EQ(DateDifferenceAsDayTime(b, a, IntervalDay), offset);
    }
}

TEST(CalendarArithmetic, ResultsOutsideTheRangeRaiseTheValueError) {
    const std::string dateRange =
        "The value is out of the range of permissible values for the Date type";
    const std::string timeRange =
        "The value is out of the range of permissible values for the Time type";
    const std::string stampRange =
        "The value is out of the range of permissible values for the Timestamp type";
    // The message names the value the calculation started from, not the result that fell outside
    // the range.
    ExpectValueError([] { AddYearMonthIntervalToDate(MaxDayNumber, 1, IntervalMonth); },
                     "An error occurred with the value 9999-12-31 (" + dateRange + ")");
    ExpectValueError([] { SubtractYearMonthIntervalFromDate(1, 1, IntervalMonth); },
                     "An error occurred with the value 0001-01-01 (" + dateRange + ")");
    ExpectValueError(
        [] {
            // The largest 32-bit month count must end in the same value error; a month sum that
            // wrapped around could land on a valid date instead.
            AddYearMonthIntervalToDate(Day(2024, 1, 1), std::numeric_limits<int32_t>::max(),
                                       IntervalMonth);
        },
        "An error occurred with the value 2024-01-01 (" + dateRange + ")");
    // A time of day does not wrap at midnight: 23:00 plus two hours is an error and not 01:00. The
    // next case checks the same below 00:00.
    ExpectValueError([] { AddDayTimeIntervalToTime(Time(23, 0), 2 * 3600000, IntervalHour); },
                     "An error occurred with the value 23:00 (" + timeRange + ")");
    ExpectValueError([] { SubtractDayTimeIntervalFromTime(Time(0, 30), 3600000, IntervalHour); },
                     "An error occurred with the value 00:30 (" + timeRange + ")");
    ExpectValueError(
        [] {
            AddDayTimeIntervalToTimestamp(DayNumberToTimestamp(MaxDayNumber), 86400000,
                                          IntervalDay);
        },
        "An error occurred with the value 9999-12-31 00:00 (" + stampRange + ")");
    ExpectValueError(
        [] {
            AddYearMonthIntervalToTimestamp(DayNumberToTimestamp(MaxDayNumber), 12, IntervalYear);
        },
        "An error occurred with the value 9999-12-31 00:00 (" + stampRange + ")");
    // The largest intervals neither hang nor overflow on their way to the error.
    for (int32_t kind : {8, 16, 32, 64, 128, 248}) {
        SCOPED_TRACE(kind);
        EXPECT_THROW(AddDayTimeIntervalToTimestamp(Stamp(2024, 1, 1),
                                                   std::numeric_limits<int64_t>::max(), kind),
                     EBVXException);
        EXPECT_THROW(SubtractDayTimeIntervalFromTimestamp(
                         Stamp(2024, 1, 1), std::numeric_limits<int64_t>::max(), kind),
                     EBVXException);
        // min() + 1 is used because min() itself has no positive counterpart in 64 bits. Kind 128
        // is replaced by 64 since days are ignored on a time of day, and a pure DAY interval would
        // therefore raise nothing.
        EXPECT_THROW(AddDayTimeIntervalToTime(Time(1, 0), std::numeric_limits<int64_t>::min() + 1,
                                              kind == 128 ? 64 : kind),
                     EBVXException);
    }
}

TEST(CalendarArithmetic, Differences) {
    // Month differences compare months and ignore the day: March 15 minus January 31 counts as 2,
    // although fewer than two full months lie between them.
    EXPECT_EQ(DateDifferenceAsYearMonth(Day(2024, 3, 15), Day(2024, 1, 31), IntervalMonth), 2);
    // The same two dates as a day interval are 44 days apart, 29 to the end of February and 15
    // more.
    EXPECT_EQ(DateDifferenceAsDayTime(Day(2024, 3, 15), Day(2024, 1, 31), IntervalDay),
              44LL * 86400000);
    // The dates are 14 months apart. YEAR keeps only whole years but still gives the result in
    // months, so 12; the next check keeps all 14.
    EXPECT_EQ(DateDifferenceAsYearMonth(Day(2025, 2, 1), Day(2023, 12, 31), IntervalYear), 12);
    EXPECT_EQ(DateDifferenceAsYearMonth(Day(2025, 2, 1), Day(2023, 12, 31), IntervalYearToMonth),
              14);
    EXPECT_EQ(DateDifferenceAsYearMonth(Day(2023, 12, 31), Day(2025, 2, 1), IntervalYear), -12);
    // The index is year * 12 plus the month counted from 0, so March adds 2.
    EXPECT_EQ(MonthIndexOf(Day(2024, 3, 15)), 2024 * 12 + 2);
    // The difference is 1:30:15. MINUTE drops the 15 seconds, while kind 112 in the next check
    // reaches down to seconds and keeps them, with the sign reversed.
    EXPECT_EQ(TimeDifferenceAsDayTime(Time(11, 30, 15), Time(10, 0), IntervalMinute), 90 * 60000);
    EXPECT_EQ(TimeDifferenceAsDayTime(Time(10, 0), Time(11, 30, 15), 112), -(90 * 60000 + 15000));
    EXPECT_EQ(TimestampDifferenceAsDayTime(Stamp(2024, 1, 2, 1, 1, 1, 1), Stamp(2024, 1, 1), 224),
              90060000);
    // 1.999 seconds counts as 1 and the reverse as -1, so the division truncates toward zero in
    // both directions.
    EXPECT_EQ(TimestampDifferenceSeconds(Stamp(2024, 1, 1, 0, 0, 1, 999), Stamp(2024, 1, 1)), 1);
    EXPECT_EQ(TimestampDifferenceSeconds(Stamp(2024, 1, 1), Stamp(2024, 1, 1, 0, 0, 1, 999)), -1);
}

TEST(CalendarArithmetic, MultiplyAndDivide) {
    // A combined kind is returned as it came and the factor has no effect. Only single-field kinds
    // are multiplied, after the part below their field is dropped.
    EXPECT_EQ(MultiplyYearMonthInterval(18, IntervalYearToMonth, 2), 18);  // 1-6 stays 1-6
    EXPECT_EQ(MultiplyYearMonthInterval(18, IntervalMonth, 2), 36);
    EXPECT_EQ(MultiplyYearMonthInterval(30, IntervalYear, 2),
              48);  // 2 years (6 months dropped) x 2
    // 36 months are 3 years; halved in whole years that is 1, given back as 12 months. The
    // division works on the field's own unit and not on the months.
    EXPECT_EQ(DivideYearMonthInterval(36, IntervalYear, 2), 12);
    EXPECT_EQ(DivideYearMonthInterval(-7, IntervalMonth, 2), -3);
    EXPECT_EQ(DivideDayTimeInterval(IntervalDay, 3LL * 86400000, 2), 86400000);  // DAY 3 / 2 is 1
    // The 5 milliseconds below the hour are dropped before the multiplication, so they do not turn
    // up as 15 in the result.
    EXPECT_EQ(MultiplyDayTimeInterval(IntervalHour, 2LL * 3600000 + 5, 3), 6LL * 3600000);
    EXPECT_EQ(MultiplyDayTimeInterval(224, 90061001, 3), 90061001);  // combined kinds stay
    EXPECT_EQ(DivideDayTimeInterval(IntervalMSecond, -7, 2), -3);
    // The true quotient is one more than int64_t can hold, and a plain C++ division of these
    // operands is undefined, so this pair needs handling of its own.
    EXPECT_EQ(DivideDayTimeInterval(IntervalMSecond, std::numeric_limits<int64_t>::min(), -1),
              std::numeric_limits<int64_t>::min());  // wraps like the engine's integers
    // Twice 2147483647 is 4294967294, which wraps to -2 in 32 bits; no error is raised.
    EXPECT_EQ(MultiplyYearMonthInterval(std::numeric_limits<int32_t>::max(), IntervalMonth, 2), -2);
    // Dividing a single-field interval by zero raises the platform's exception, not the value
    // error that out-of-range results give.
    EXPECT_THROW(DivideYearMonthInterval(12, IntervalMonth, 0), platform::Exception);
    EXPECT_THROW(DivideDayTimeInterval(IntervalDay, 86400000, 0), platform::Exception);
    EXPECT_EQ(DivideDayTimeInterval(248, 86400000, 0), 86400000);  // combined kinds do not divide
}

TEST(CalendarWeeks, KnownWeeks) {
    // A Sunday early in January still belongs to the last week of 2020; the Monday after it opens
    // week 1.
    EXPECT_EQ(WeekOfYearNumber(Day(2021, 1, 3)), 53);
    EXPECT_EQ(WeekOfYearNumber(Day(2021, 1, 4)), 1);
    EXPECT_EQ(WeekOfYearNumber(Day(2024, 12, 30)), 1);
    // The three years show the first week's Monday on January 1, after it, and before it in the
    // preceding December.
    EXPECT_EQ(FirstWeekStart(2024), Day(2024, 1, 1));
    EXPECT_EQ(FirstWeekStart(2021), Day(2021, 1, 4));
    EXPECT_EQ(FirstWeekStart(2020), Day(2019, 12, 30));
    EXPECT_EQ(WeekOfYearNumber(1), 1);  // 0001-01-01 is a Monday
    EXPECT_EQ(WeekOfYearNumber(MaxDayNumber), 52);
}

// Expected values come from stepping through days instead of from a formula. The three years
// include a leap year, so February is tried with both lengths.
TEST(CalendarWeeks, LastDayAndNthWeekdayOfMonthMatchCounting) {
    for (int32_t date = Day(2023, 1, 1); date <= Day(2025, 12, 31); ++date) {
        int32_t y, m, d;
        DecodeDayNumber(date, y, m, d);
        int32_t last = date;
        // Steps forward while the next day is still in the same month; last then holds the month's
        // final day.
        for (;;) {
            int32_t ny, nm, nd;
            DecodeDayNumber(last + 1, ny, nm, nd);
            if (nm != m) break;
            ++last;
        }
        ASSERT_EQ(LastDayOfMonth(date), last) << DateText(date);
        // Count this weekday's occurrences in the month up to and after today.
        int32_t before = 0;
        // date - d + 1 is the first of the month, so the loop counts the earlier days in the month
        // with the same weekday. On the 15th it finds the 8th and the 1st, making the 15th the
        // third.
        for (int32_t k = date - 7; k >= date - d + 1; k -= 7) ++before;
        // No later day of this weekday fits in the month. The value 5 asks for this and not for a
        // fifth occurrence, so February 28, 2024, the fourth and last Wednesday, matches both 4
        // and 5.
        const bool isLast = date + 7 > last;
        for (int32_t which = 1; which <= 5; ++which)
            for (int32_t weekday = 1; weekday <= 7; ++weekday) {
                const bool expected =
                    weekday == DayOfWeekNumber(date) && (which == 5 ? isLast : before + 1 == which);
                ASSERT_EQ(IsNthWeekdayOfMonth(date, which, weekday), expected)
                    << DateText(date) << " " << which << " " << weekday;
            }
        // Values on either side of 1 to 5 match no day, even with the right weekday.
        EXPECT_FALSE(IsNthWeekdayOfMonth(date, 0, DayOfWeekNumber(date)));
        EXPECT_FALSE(IsNthWeekdayOfMonth(date, 6, DayOfWeekNumber(date)));
    }
}

TEST(CalendarNormalise, BorrowsAndCarries) {
    struct Case {
        int64_t y, m, d, ey, em, ed;
    };
    // Day 0 is the last day of the month before and month 0 is December of the year before, so
    // month -11 of 2024 is January 2023. The last two cases leave the range of dates: normalising
    // gives the years 10000 and 0 and does not refuse them.
    const Case kCases[] = {
        {2023, 2, 31, 2023, 3, 3},   {2024, 2, 31, 2024, 3, 2},    {2024, 3, 0, 2024, 2, 29},
        {2024, 1, 0, 2023, 12, 31},  {2024, 13, 1, 2025, 1, 1},    {2024, 0, 15, 2023, 12, 15},
        {2024, -11, 1, 2023, 1, 1},  {2024, 1, 366, 2024, 12, 31}, {2024, 1, -365, 2022, 12, 31},
        {9999, 12, 32, 10000, 1, 1}, {1, 1, 0, 0, 12, 31},
    };
    for (const Case& c : kCases) {
        int64_t y = c.y, m = c.m, d = c.d;
        NormalizeDateParts(y, m, d);
        EXPECT_EQ(std::vector<int64_t>({y, m, d}), std::vector<int64_t>({c.ey, c.em, c.ed}))
            << c.y << "-" << c.m << "-" << c.d;
    }
    // One missing millisecond borrows through seconds and minutes. With no day field to borrow
    // from, the hour ends at -1.
    int64_t h = 0, mi = 0, s = 0, ms = -1;
    NormalizeTimeParts(h, mi, s, ms);
    EXPECT_EQ(std::vector<int64_t>({h, mi, s, ms}),
              std::vector<int64_t>({-1, 59, 59, 999}));  // hours left as they fall
    // 1000 milliseconds make a second, 60 minutes raise hour 25 to 26, and 26 hours carry one day
    // and leave 2.
    int64_t y = 2024, mo = 1, d = 1, hh = 25, m2 = 60, s2 = 0, ms2 = 1000;
    NormalizeTimestampParts(y, mo, d, hh, m2, s2, ms2);
    EXPECT_EQ(std::vector<int64_t>({y, mo, d, hh, m2, s2, ms2}),
              std::vector<int64_t>({2024, 1, 2, 2, 0, 1, 0}));
}

TEST(CalendarClock, CurrentValuesFollowTheSystemClock) {
    // The clock is read before and after the call, so the result can be checked between two bounds
    // without assuming how long the call takes. Adding kUnixEpochDay days moves the count to the
    // calendar's own start.
    const int64_t before = (system_clock::now().time_since_epoch() / milliseconds(1)) +
                           int64_t{kUnixEpochDay} * 86400000;
    const int64_t now = CurrentTimestampValue(true);
    const int64_t after = (system_clock::now().time_since_epoch() / milliseconds(1)) +
                          int64_t{kUnixEpochDay} * 86400000;
    EXPECT_GE(now, before - 1000);  // a leap second may hold the clock at :59
    EXPECT_LE(now, after);
    const int32_t today = CurrentDayNumber(true);
    EXPECT_GE(today, TimestampToDayNumber(before));
    // One more day is allowed because midnight may pass between reading after and asking for
    // today.
    EXPECT_LE(today, TimestampToDayNumber(after) + 1);
    EXPECT_GE(CurrentTimeOfDay(false), 0);
    EXPECT_LT(CurrentTimeOfDay(false), 86400000);
    const int32_t year = CurrentYear();
    EXPECT_GE(year, 2024);
    EXPECT_LE(year, 9999);
    // The local date is checked only against a loose lower bound, since it can differ from the UTC
    // date by the time zone.
    EXPECT_GT(CurrentDayNumber(false), 738000);
}

TEST(CalendarDateTime, PlatformDateTimeBothWays) {
    // The floating date-time counts days from 1899-12-30, which is day number 693594, with the
    // time as a fraction of a day. 2024-01-01 is 738886 - 693594 = 45292.
    EXPECT_EQ(DayNumberToDateTime(693594), 0.0);
    EXPECT_EQ(TimeOfDayToDateTime(43200000), 0.5);
    EXPECT_EQ(TimestampValueToDateTime(TimeOfDayToTimestamp(43200000)), 0.5);
    EXPECT_EQ(TimestampValueToDateTime(Stamp(2024, 1, 1, 6)), 45292.25);
    // Before 1899-12-30 the fraction counts away from zero.
    EXPECT_EQ(TimestampValueToDateTime(Stamp(1899, 12, 29, 6)), -1.25);
    EXPECT_EQ(DateTimeToTimestampValue(-1.25), Stamp(1899, 12, 29, 6));
    EXPECT_EQ(DateTimeToTimestampValue(45292.25), Stamp(2024, 1, 1, 6));
    EXPECT_EQ(DateTimeToDayNumber(45292.9999), Day(2024, 1, 1));
    EXPECT_EQ(DateTimeToTimeOfDay(45292.5), 43200000);
    // The fraction is read without its sign: 0.25 of a day is 06:00, or 21600000 milliseconds, for
    // a negative value too.
    EXPECT_EQ(DateTimeToTimeOfDay(-1.25), 21600000);
    // A fraction that rounds to a whole day moves to the next midnight.
    EXPECT_EQ(DateTimeToTimestampValue(45292.9999999999), DayNumberToTimestamp(Day(2024, 1, 2)));
    EXPECT_EQ(DateTimeToTimeOfDay(45292.9999999999), 0);
    // Goes to floating point and back at both ends of the range, one millisecond after the zero
    // point and on a date before it. Each timestamp must return to the exact millisecond.
    for (int64_t ts : {Stamp(1, 1, 1), Stamp(9999, 12, 31, 23, 59, 59, 999),
                       Stamp(1899, 12, 30, 0, 0, 0, 1), Stamp(1700, 6, 1, 12, 0, 0, 500)})
        EXPECT_EQ(DateTimeToTimestampValue(TimestampValueToDateTime(ts)), ts);
    // 9999-12-31 is 3652059 - 693594 = 2958465, so 2958466 is the first day too many; -693594
    // would be day number 0, just before the first day. NaN makes every ordered comparison false,
    // so a range check has to be written to refuse it.
    for (double bad : {-693594.5, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
        EXPECT_THROW(DateTimeToTimestampValue(bad), EBVXException) << bad;
    // The time of day does not depend on the date, but NaN has no usable fraction either and must
    // raise the same exception.
    EXPECT_THROW(DateTimeToTimeOfDay(std::numeric_limits<double>::quiet_NaN()), EBVXException);
}

}  // namespace
}  // namespace calendar_test
}  // namespace dbengine
