// Calendar and interval arithmetic over day numbers and milliseconds, in the
// proleptic Gregorian calendar.
#include "dbengine/eval/calendar.h"

#include <cmath>
#include <ctime>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/object.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"

namespace dbengine {
namespace {

// 400 years of 365 days plus 97 leap days. It is also a whole number of weeks (20871), so weekdays
// repeat with the cycle too.
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerMinute = 60000;
constexpr int64_t kMsPerSecond = 1000;

// Month must already be 1..12, since it indexes the table unchecked. Callers check or normalize it
// first.
int32_t MonthLength(int32_t Year, int32_t Month) {
    static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : kLengths[Month - 1];
}

// Quotient and remainder of a floor division (remainder in 0..B-1, B > 0).
void FloorDivide(int64_t A, int64_t B, int64_t& Quotient, int64_t& Remainder) {
    // C++ division truncates toward zero, so a negative remainder is moved up by one divisor: -1
    // by 12 gives 0 and -1, corrected to -1 and 11. A is taken by value, so a caller may pass the
    // same variable as A and Remainder.
    Quotient = A / B;
    Remainder = A % B;
    if (Remainder < 0) {
        Remainder += B;
        --Quotient;
    }
}

// The day number of a valid year (1..9999), month and day, unchecked.
int64_t DayNumberOf(int64_t Year, int32_t Month, int64_t Day) {
    // Counts the days of the y full years before Year, then the full months before Month. For 1
    // March 2000, y is 1999: 729635 + 499 - 19 + 4 = 730119, plus 31 and 29 for January and
    // February, plus 1, gives 730180. 1 January of year 1 is day 1.
    const int64_t y = Year - 1;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int32_t m = 1; m < Month; ++m) days += MonthLength(static_cast<int32_t>(Year), m);
    return days + Day;
}

// The calendar date of any day number, years outside 1..9999 included: the
// Gregorian calendar repeats every 400 years, so the number is moved into
// the first cycle, decoded, and the cycles are added back to the year.
void DecodeAnyDayNumber(int64_t Date, int64_t& Year, int64_t& Month, int64_t& Day) {
    int64_t cycles = 0, inCycle = 0;
    // Day numbers start at 1, so one is taken off before the split and put back for decoding. Day
    // 0 gives cycle -1 and position 146096, which decodes as 31 December 400 and becomes 31
    // December of year 0.
    FloorDivide(Date - 1, kDaysPer400Years, cycles, inCycle);
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(static_cast<int32_t>(inCycle + 1), y, m, d);
    Year = y + cycles * 400;
    Month = m;
    Day = d;
}

// Every field that a day-time kind holds, largest first, with its unit and bit.
struct TDayTimeField {
    int32_t Bit;
    int64_t Unit;
};
// DecodeDayTimeInterval uses the index here as the position of its result, so the order must stay
// day, hour, minute, second, millisecond.
const TDayTimeField (&DayTimeFields())[5] {
    static const TDayTimeField kFields[5] = {
        {IntervalDay, MillisecondsPerDay},
        {IntervalHour, kMsPerHour},
        {IntervalMinute, kMsPerMinute},
        {IntervalSecond, kMsPerSecond},
        {IntervalMSecond, 1},
    };
    return kFields;
}

// Wrapping arithmetic, as the engine's integer operators wrap.
int64_t WrapAdd(int64_t A, int64_t B) {
    // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, which
    // wraps modulo 2^64.
    return static_cast<int64_t>(static_cast<uint64_t>(A) + static_cast<uint64_t>(B));
}
int64_t WrapSubtract(int64_t A, int64_t B) {
    return static_cast<int64_t>(static_cast<uint64_t>(A) - static_cast<uint64_t>(B));
}
int64_t WrapMultiply(int64_t A, int64_t B) {
    return static_cast<int64_t>(static_cast<uint64_t>(A) * static_cast<uint64_t>(B));
}
int32_t WrapMultiply32(int32_t A, int32_t B) {
    return static_cast<int32_t>(static_cast<uint32_t>(A) * static_cast<uint32_t>(B));
}
// Truncating division; the one quotient that overflows (the smallest value
// divided by -1) wraps to itself.
int64_t TruncDivide(int64_t A, int64_t B) {
    if (B == 0) throw platform::Exception("Division by zero");
    // The smallest 64-bit value divided by -1 has no representable quotient, and the plain
    // division would be undefined. Subtracting from 0 with wrapping gives the same answer for
    // every other value.
    if (B == -1) return WrapSubtract(0, A);
    return A / B;
}

// Value error 1011 for a calendar result that cannot be encoded.
[[noreturn]] void RaiseCalendarRangeError(const std::string& ValueText, const char* TypeName) {
    RaiseError(TBVXErrorMessage::ValueError,
               {"value", ValueText,
                FormatText("The value is out of the range of permissible values for the %s type",
                           {TypeName})});
}

// The range test runs on the 64-bit parts before they are narrowed. Otherwise a year such as
// 4294967297 would narrow to 1 and pass. Date is 0 on failure.
[[nodiscard]] bool EncodeDateParts64(int64_t Year, int64_t Month, int64_t Day, bool Clamp,
                                     int32_t& Date) {
    Date = 0;
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > 31) return false;
    return EncodeDayNumber(static_cast<int32_t>(Year), static_cast<int32_t>(Month),
                           static_cast<int32_t>(Day), Clamp, Date);
}

// Tests the 64-bit parts before narrowing, as EncodeDateParts64 does. Time is 0 on failure, which
// is also midnight, so the return value has to be looked at.
[[nodiscard]] bool EncodeTimeParts64(int64_t Hour, int64_t Minute, int64_t Second,
                                     int64_t Millisecond, int32_t& Time) {
    Time = 0;
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 ||
        Millisecond < 0 || Millisecond > 999)
        return false;
    return EncodeTimeOfDay(static_cast<int32_t>(Hour), static_cast<int32_t>(Minute),
                           static_cast<int32_t>(Second), static_cast<int32_t>(Millisecond), Time);
}

// Sign is 1 to add and -1 to subtract. The date is taken apart, years and months are added
// separately, and NormalizeDateParts settles the result. A day past the end of the target month
// runs on into the next: 31 January 2024 plus one month is 31 February, which becomes 2 March
// 2024.
int32_t AddYearMonthToDate(int32_t Date, int32_t Interval, int32_t Kind, int32_t Sign) {
    int32_t y = 0, m = 0, d = 0, years = 0, months = 0;
    DecodeDayNumber(Date, y, m, d);
    DecodeYearMonthInterval(Interval, Kind, years, months);
    // Widening before the multiplication lets even the smallest 32-bit interval part be negated
    // without overflow.
    int64_t year = y + Sign * static_cast<int64_t>(years);
    int64_t month = m + Sign * static_cast<int64_t>(months);
    int64_t day = d;
    NormalizeDateParts(year, month, day);
    int32_t result = 0;
    if (!EncodeDateParts64(year, month, day, true, result))
        RaiseCalendarRangeError(DayNumberText(Date), "Date");
    return result;
}

// The same month arithmetic as for a date, done on the day part only. A result outside years
// 1..9999 raises an error that quotes the original timestamp.
int64_t AddYearMonthToTimestamp(int64_t Timestamp, int32_t Interval, int32_t Kind, int32_t Sign) {
    const int32_t date = TimestampToDayNumber(Timestamp);
    int32_t y = 0, m = 0, d = 0, years = 0, months = 0;
    DecodeDayNumber(date, y, m, d);
    DecodeYearMonthInterval(Interval, Kind, years, months);
    int64_t year = y + Sign * static_cast<int64_t>(years);
    int64_t month = m + Sign * static_cast<int64_t>(months);
    int64_t day = d;
    NormalizeDateParts(year, month, day);
    int32_t result = 0;
    if (!EncodeDateParts64(year, month, day, true, result))
        RaiseCalendarRangeError(TimestampValueText(Timestamp), "Timestamp");
    // The time of day is untouched by a year or month interval, so it is put back as it was.
    return DayNumberToTimestamp(result) + TimestampToTimeOfDay(Timestamp);
}

// true when an interval's fields, reduced to their kind, span at least
// Limit milliseconds either way: no valid result can then be reached, and the
// field sums below stay far from the 64-bit limits when it is not so.
bool SpansAtLeast(int32_t Days, int64_t Hours, int64_t Minutes, int64_t Seconds,
                  int64_t Milliseconds, int64_t Limit) {
    // The fields come from a decoded interval, so units outside its kind are already gone. The
    // limit itself counts as reached.
    const int64_t reduced = EncodeDayTimeInterval(Days, Hours, Minutes, Seconds, Milliseconds);
    return reduced >= Limit || reduced <= -Limit;
}

// Works field by field: the timestamp and the interval are both decoded, added with the sign, then
// normalized and encoded again.
int64_t AddDayTimeToTimestamp(int64_t Timestamp, int64_t Interval, int32_t Kind, int32_t Sign) {
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, days = 0;
    DecodeTimestampValue(Timestamp, y, mo, d, h, mi, s, ms);
    int64_t hours = 0, minutes = 0, seconds = 0, msecs = 0;
    DecodeDayTimeInterval(Kind, Interval, days, hours, minutes, seconds, msecs);
    // Must come before the sums. An interval longer than the whole date range cannot lead to a
    // valid timestamp from any start.
    if (SpansAtLeast(days, hours, minutes, seconds, msecs,
                     (static_cast<int64_t>(MaxDayNumber) + 1) * MillisecondsPerDay))
        RaiseCalendarRangeError(TimestampValueText(Timestamp), "Timestamp");
    int64_t year = y, month = mo;
    int64_t day = d + Sign * static_cast<int64_t>(days);
    int64_t hour = h + Sign * hours;
    int64_t minute = mi + Sign * minutes;
    int64_t second = s + Sign * seconds;
    int64_t msec = ms + Sign * msecs;
    // Fields may be negative or too large here. 1 March 2024 00:00 minus one millisecond arrives
    // with msec -1; the borrow gives 23:59:59.999 and day 0, which becomes 29 February.
    NormalizeTimestampParts(year, month, day, hour, minute, second, msec);
    int32_t date = 0, time = 0;
    if (!EncodeDateParts64(year, month, day, true, date) ||
        !EncodeTimeParts64(hour, minute, second, msec, time))
        RaiseCalendarRangeError(TimestampValueText(Timestamp), "Timestamp");
    return DayNumberToTimestamp(date) + time;
}

// The result must stay within the same day, as nothing wraps at midnight: 01:30 plus 23 hours
// gives hour 24, which fails to encode and raises the error.
int32_t AddDayTimeToTime(int32_t Time, int64_t Interval, int32_t Kind, int32_t Sign) {
    int32_t h = 0, mi = 0, s = 0, ms = 0, days = 0;
    DecodeTimeOfDay(Time, h, mi, s, ms);
    int64_t hours = 0, minutes = 0, seconds = 0, msecs = 0;
    DecodeDayTimeInterval(Kind, Interval, days, hours, minutes, seconds, msecs);
    // Days are passed as 0 because the day field of the interval plays no part in a time of day.
    // With a day-to-hour kind, one day and two hours adds two hours. With an hour kind the same
    // interval is 26 hours and is refused.
    if (SpansAtLeast(0, hours, minutes, seconds, msecs, MillisecondsPerDay))
        RaiseCalendarRangeError(TimeOfDayText(Time), "Time");
    int64_t hour = h + Sign * hours;
    int64_t minute = mi + Sign * minutes;
    int64_t second = s + Sign * seconds;
    int64_t msec = ms + Sign * msecs;
    NormalizeTimeParts(hour, minute, second, msec);
    int32_t result = 0;
    if (!EncodeTimeParts64(hour, minute, second, msec, result))
        RaiseCalendarRangeError(TimeOfDayText(Time), "Time");
    return result;
}

// Decoding and encoding again drops whatever the kind has no field for. 5400000 ms (90 minutes) as
// IntervalHour becomes 3600000, and -5400000 becomes -3600000.
int64_t ReduceDayTime(int64_t Milliseconds, int32_t Kind) {
    int32_t days = 0;
    int64_t hours = 0, minutes = 0, seconds = 0, msecs = 0;
    DecodeDayTimeInterval(Kind, Milliseconds, days, hours, minutes, seconds, msecs);
    return EncodeDayTimeInterval(days, hours, minutes, seconds, msecs);
}

// The local or UTC calendar fields of the clock, with milliseconds.
void ReadClock(bool UTC, int32_t& Date, int32_t& Time) {
    timespec now{};
    // Date and time come from one reading, so they belong to the same instant even around
    // midnight.
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm fields{};
    if (UTC)
        gmtime_r(&seconds, &fields);
    else
        localtime_r(&seconds, &fields);
    // The C library counts years from 1900 and months from 0. A clock outside years 1..9999 gives
    // date 0.
    if (!EncodeDayNumber(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, false, Date))
        Date = 0;
    // A leap second shows as second 60; it counts as the last one of the minute.
    const int32_t second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
    if (!EncodeTimeOfDay(fields.tm_hour, fields.tm_min, second,
                         static_cast<int32_t>(now.tv_nsec / 1000000), Time))
        Time = 0;
}

}  // namespace

bool IsYearMonthIntervalKind(int32_t Kind) {
    return Kind == IntervalMonth || Kind == IntervalYear || Kind == IntervalYearToMonth;
}

// Accepts a single field or neighbouring fields such as day to minute, but not a kind with a gap
// between its fields.
bool IsDayTimeIntervalKind(int32_t Kind) {
    // Field bits 8..128 forming one contiguous run.
    if (Kind < IntervalMSecond || Kind > 248 || (Kind & 7) != 0) return false;
    const uint32_t bits = static_cast<uint32_t>(Kind) >> 3;
    // The lowest set bit is moved to position 0, after which a run without gaps is one less than a
    // power of two. Kind 24 gives 3, and 3 & 4 is 0. Kind 40 gives 5, and 5 & 6 is 4, which shows
    // a gap. The builtin is undefined for 0, so the range test above must come first.
    const uint32_t run = bits >> __builtin_ctz(bits);
    return (run & (run + 1)) == 0;
}

// 2000 is a leap year and 1900 is not.
bool IsLeapYear(int32_t Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

// Inverse of EncodeDayNumber. Numbers of 0 and below stand for no date and give 0 in all three
// parts, which callers can test through the year.
void DecodeDayNumber(int32_t Date, int32_t& Year, int32_t& Month, int32_t& Day) {
    if (Date <= 0) {
        Year = Month = Day = 0;
        return;
    }
    // From here n counts days from 0 and is split into 400-year, 100-year, 4-year and single-year
    // blocks. For 730180: four cycles leave 145791, three centuries leave 36219, 24 blocks of 1461
    // leave 1155, three years leave 60. That is year 2000, and 60 less 31 and 29 is 1 March.
    int32_t n = Date - 1;
    int32_t year = 1;
    year += 400 * (n / 146097);
    n %= 146097;
    int32_t c = n / 36524;
    int32_t r = n % 36524;
    // The fourth century of a cycle has one day more than 36524, so the last day of the cycle
    // divides to 4. It belongs to the fourth century, index 3.
    if (c == 4) {
        c = 3;
        r += 36524;
    }
    year += 100 * c;
    year += 4 * (r / 1461);
    r %= 1461;
    int32_t y = r / 365;
    r %= 365;
    // The same correction for 31 December of a leap year, day 366, which would otherwise fall into
    // a fifth year of the block.
    if (y == 4) {
        y = 3;
        r += 365;
    }
    year += y;
    int32_t month = 1;
    // r is the day of the year from 0 and is always less than the length of the year, so the loop
    // stops by December.
    while (r >= MonthLength(year, month)) {
        r -= MonthLength(year, month);
        ++month;
    }
    Year = year;
    Month = month;
    Day = r + 1;
}

// Clamp only lowers a day beyond the end of the month: 30 February 2023 becomes 28 February with
// it and fails without it. A day below 1 fails either way. Date is 0 after a failure.
bool EncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, bool Clamp, int32_t& Date) {
    Date = 0;
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
    const int32_t length = MonthLength(Year, Month);
    if (Day > length) {
        if (!Clamp) return false;
        Day = length;
    }
    Date = static_cast<int32_t>(DayNumberOf(Year, Month, Day));
    return true;
}

// Expects a value within one day and does not check it. 45296789 gives 12, then 754 % 60 = 34,
// then 56 and 789, so 12:34:56.789.
void DecodeTimeOfDay(int32_t Time, int32_t& Hour, int32_t& Minute, int32_t& Second,
                     int32_t& Millisecond) {
    Hour = Time / 3600000;
    Minute = Time / 60000 % 60;
    Second = Time % 60000 / 1000;
    Millisecond = Time % 1000;
}

// The largest result is 86399999, so the sum fits in 32 bits.
bool EncodeTimeOfDay(int32_t Hour, int32_t Minute, int32_t Second, int32_t Millisecond,
                     int32_t& Time) {
    Time = 0;
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 ||
        Millisecond < 0 || Millisecond > 999)
        return false;
    Time = Hour * 3600000 + Minute * 60000 + Second * 1000 + Millisecond;
    return true;
}

// A timestamp shorter than one day has day number 0, so its year, month and day all come back as
// 0.
void DecodeTimestampValue(int64_t Timestamp, int32_t& Year, int32_t& Month, int32_t& Day,
                          int32_t& Hour, int32_t& Minute, int32_t& Second, int32_t& Millisecond) {
    DecodeDayNumber(TimestampToDayNumber(Timestamp), Year, Month, Day);
    DecodeTimeOfDay(TimestampToTimeOfDay(Timestamp), Hour, Minute, Second, Millisecond);
}

// Clamp affects the day of the month only; time fields out of range always fail. Timestamp stays 0
// unless both halves encode.
bool EncodeTimestampValue(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute,
                          int32_t Second, int32_t Millisecond, bool Clamp, int64_t& Timestamp) {
    Timestamp = 0;
    int32_t date = 0, time = 0;
    if (!EncodeDayNumber(Year, Month, Day, Clamp, date) ||
        !EncodeTimeOfDay(Hour, Minute, Second, Millisecond, time))
        return false;
    Timestamp = DayNumberToTimestamp(date) + time;
    return true;
}

// Timestamps of the date range have day numbers well within 32 bits; any
// other narrows modulo 2^32.
int32_t TimestampToDayNumber(int64_t Timestamp) {
    return static_cast<int32_t>(Timestamp / MillisecondsPerDay);
}
// The remainder takes the sign of the timestamp, so a negative timestamp gives a negative time of
// day.
int32_t TimestampToTimeOfDay(int64_t Timestamp) {
    return static_cast<int32_t>(Timestamp % MillisecondsPerDay);
}
// The day number is widened first because the product exceeds 32 bits from day 25 on.
int64_t DayNumberToTimestamp(int32_t Date) {
    return static_cast<int64_t>(Date) * MillisecondsPerDay;
}

// Date 0 or below decodes to zeros and is written as 0000-00-00.
std::string DayNumberText(int32_t Date) {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(Date, y, m, d);
    return PadWithZeros(platform::IntToStr(y), 4) + "-" + PadWithZeros(platform::IntToStr(m), 2) +
           "-" + PadWithZeros(platform::IntToStr(d), 2);
}

// Seconds are left out only when seconds and milliseconds are both zero, so five past nine is
// written 09:05.
std::string TimeOfDayText(int32_t Time) {
    int32_t h = 0, m = 0, s = 0, ms = 0;
    DecodeTimeOfDay(Time, h, m, s, ms);
    std::string text =
        PadWithZeros(platform::IntToStr(h), 2) + ":" + PadWithZeros(platform::IntToStr(m), 2);
    if (s != 0 || ms != 0) text += ":" + PadWithZeros(platform::IntToStr(s), 2);
    if (ms != 0) text += "." + PadWithZeros(platform::IntToStr(ms), 4);
    return text;
}

std::string TimestampValueText(int64_t Timestamp) {
    return DayNumberText(TimestampToDayNumber(Timestamp)) + " " +
           TimeOfDayText(TimestampToTimeOfDay(Timestamp));
}

// The result is a timestamp on day number 0, one with a time but no date.
int64_t TimeOfDayToTimestamp(int32_t Time) {
    return Time;
}

// 30 months give 2 years as IntervalYear, with the odd months dropped, and 2 years 6 months as
// IntervalYearToMonth. Both parts carry the sign, so -30 gives -2 and -6. Any other kind gives
// zeros, which makes the additions above leave the date as it is.
void DecodeYearMonthInterval(int32_t Months, int32_t Kind, int32_t& Years, int32_t& MonthsPart) {
    Years = 0;
    MonthsPart = 0;
    switch (Kind) {
        case IntervalMonth:
            MonthsPart = Months;
            break;
        case IntervalYear:
            Years = Months / 12;
            break;
        case IntervalYearToMonth:
            Years = Months / 12;
            MonthsPart = Months % 12;
            break;
        default:
            break;
    }
}

// The stored form is a plain count of months: 2 years 6 months is 30. Results beyond 32 bits wrap.
int32_t EncodeYearMonthInterval(int32_t Years, int32_t Months) {
    return static_cast<int32_t>(static_cast<uint32_t>(WrapMultiply32(Years, 12)) +
                                static_cast<uint32_t>(Months));
}

// 93784005 ms with all five fields is 1 day, 2 hours, 3 minutes, 4 seconds and 5 ms. As day to
// minute the last 4005 ms are dropped, and as IntervalMinute alone it is 1563 minutes. Fields the
// kind lacks come back as 0.
void DecodeDayTimeInterval(int32_t Kind, int64_t Milliseconds, int32_t& Days, int64_t& Hours,
                           int64_t& Minutes, int64_t& Seconds, int64_t& MillisecondsPart) {
    int64_t values[5] = {0, 0, 0, 0, 0};
    int64_t rest = Milliseconds;
    for (int i = 0; i < 5; ++i) {
        const TDayTimeField& field = DayTimeFields()[i];
        if ((Kind & field.Bit) == 0) continue;
        // The first field takes the whole quotient, each later one what the
        // fields before left over; what remains below the last is dropped.
        // Truncation toward zero gives every field the sign of the value.
        values[i] = rest / field.Unit;
        rest %= field.Unit;
    }
    Days = static_cast<int32_t>(values[0]);
    Hours = values[1];
    Minutes = values[2];
    Seconds = values[3];
    MillisecondsPart = values[4];
}

// Takes no kind, so the caller passes 0 for fields its kind lacks. The fields need not be in their
// usual ranges, and an overflowing total wraps.
int64_t EncodeDayTimeInterval(int32_t Days, int64_t Hours, int64_t Minutes, int64_t Seconds,
                              int64_t Milliseconds) {
    int64_t total = WrapMultiply(Days, MillisecondsPerDay);
    total = WrapAdd(total, WrapMultiply(Hours, kMsPerHour));
    total = WrapAdd(total, WrapMultiply(Minutes, kMsPerMinute));
    total = WrapAdd(total, WrapMultiply(Seconds, kMsPerSecond));
    return WrapAdd(total, Milliseconds);
}

// Any month and day are accepted, zero and negative ones included. The resulting year may lie
// outside 1..9999, so callers still have to test it when encoding.
void NormalizeDateParts(int64_t& Year, int64_t& Month, int64_t& Day) {
    // Months into 1..12 by whole years; then borrowing from earlier months
    // and carrying into later ones, one month at a time, lands on the day
    // that lies Day - 1 days after the first of the month.
    int64_t years = 0, month0 = 0;
    // Counting months from 0 keeps December in its own year. Month 14 gives 1 and 1, February of
    // the next year; month 0 gives -1 and 11, December of the year before.
    FloorDivide(Month - 1, 12, years, month0);
    Year += years;
    Month = month0 + 1;
    // A date that is already valid needs no conversion. The year range is tested first, before the
    // year is narrowed for MonthLength.
    if (Day >= 1 && Year >= 1 && Year <= 9999 &&
        Day <= MonthLength(static_cast<int32_t>(Year), static_cast<int32_t>(Month)))
        return;
    // DayNumberOf needs a positive year, so the year is mapped to 1..400 and its cycles are added
    // back as days. For 31 February 2024 the first of February plus 30 days decodes to 2 March.
    int64_t cycles = 0, yearInCycle = 0;
    FloorDivide(Year - 1, 400, cycles, yearInCycle);
    const int64_t first =
        cycles * kDaysPer400Years + DayNumberOf(yearInCycle + 1, static_cast<int32_t>(Month), 1);
    DecodeAnyDayNumber(first + Day - 1, Year, Month, Day);
}

// The smallest unit goes first so that each carry reaches the next one before that is reduced.
// Hour takes the last carry and is not reduced: 23:59:59 with 1000 ms becomes 24:00:00.
void NormalizeTimeParts(int64_t& Hour, int64_t& Minute, int64_t& Second, int64_t& Millisecond) {
    int64_t carry = 0;
    FloorDivide(Millisecond, 1000, carry, Millisecond);
    Second += carry;
    FloorDivide(Second, 60, carry, Second);
    Minute += carry;
    FloorDivide(Minute, 60, carry, Minute);
    Hour += carry;
}

void NormalizeTimestampParts(int64_t& Year, int64_t& Month, int64_t& Day, int64_t& Hour,
                             int64_t& Minute, int64_t& Second, int64_t& Millisecond) {
    // The time must be settled before the date, since hours beyond a day, or borrowed from the day
    // before, change Day.
    NormalizeTimeParts(Hour, Minute, Second, Millisecond);
    int64_t carry = 0;
    FloorDivide(Hour, 24, carry, Hour);
    Day += carry;
    NormalizeDateParts(Year, Month, Day);
}

int32_t AddYearMonthIntervalToDate(int32_t Date, int32_t Interval, int32_t Kind) {
    return AddYearMonthToDate(Date, Interval, Kind, 1);
}
// Subtraction passes a sign instead of negating the interval, because the smallest 32-bit interval
// has no positive counterpart.
int32_t SubtractYearMonthIntervalFromDate(int32_t Date, int32_t Interval, int32_t Kind) {
    return AddYearMonthToDate(Date, Interval, Kind, -1);
}
int64_t AddYearMonthIntervalToTimestamp(int64_t Timestamp, int32_t Interval, int32_t Kind) {
    return AddYearMonthToTimestamp(Timestamp, Interval, Kind, 1);
}
int64_t SubtractYearMonthIntervalFromTimestamp(int64_t Timestamp, int32_t Interval, int32_t Kind) {
    return AddYearMonthToTimestamp(Timestamp, Interval, Kind, -1);
}
int64_t AddDayTimeIntervalToTimestamp(int64_t Timestamp, int64_t Interval, int32_t Kind) {
    return AddDayTimeToTimestamp(Timestamp, Interval, Kind, 1);
}
int64_t SubtractDayTimeIntervalFromTimestamp(int64_t Timestamp, int64_t Interval, int32_t Kind) {
    return AddDayTimeToTimestamp(Timestamp, Interval, Kind, -1);
}
int32_t AddDayTimeIntervalToTime(int32_t Time, int64_t Interval, int32_t Kind) {
    return AddDayTimeToTime(Time, Interval, Kind, 1);
}
int32_t SubtractDayTimeIntervalFromTime(int32_t Time, int64_t Interval, int32_t Kind) {
    return AddDayTimeToTime(Time, Interval, Kind, -1);
}

// The result is A minus B, negative when A is earlier, cut to the fields of Kind. The subtraction
// is done in 64 bits.
int64_t DateDifferenceAsDayTime(int32_t A, int32_t B, int32_t Kind) {
    return ReduceDayTime((static_cast<int64_t>(A) - B) * MillisecondsPerDay, Kind);
}

// Both times are taken to lie on the same day: 01:00 minus 23:00 is -22 hours, not 2.
int64_t TimeDifferenceAsDayTime(int32_t A, int32_t B, int32_t Kind) {
    return ReduceDayTime(static_cast<int64_t>(A) - B, Kind);
}

int64_t TimestampDifferenceAsDayTime(int64_t A, int64_t B, int32_t Kind) {
    return ReduceDayTime(WrapSubtract(A, B), Kind);
}

// Numbers the months consecutively across years, so subtracting two indexes gives a count of
// calendar months.
int32_t MonthIndexOf(int32_t Date) {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(Date, y, m, d);
    return y * 12 + m - 1;
}

// Days of the month are ignored: from 31 January to 1 February counts as one month. As
// IntervalYear the difference is cut to whole years, so December to the following January is 0.
int32_t DateDifferenceAsYearMonth(int32_t A, int32_t B, int32_t Kind) {
    int32_t years = 0, months = 0;
    DecodeYearMonthInterval(MonthIndexOf(A) - MonthIndexOf(B), Kind, years, months);
    return EncodeYearMonthInterval(years, months);
}

// Truncates toward zero, so -1500 ms gives -1 second.
int64_t TimestampDifferenceSeconds(int64_t A, int64_t B) {
    return WrapSubtract(A, B) / 1000;
}

// A year interval is cut to whole years before multiplying: 30 months times 2 is 4 years, or 48
// months. Kinds other than month and year are returned unchanged.
int32_t MultiplyYearMonthInterval(int32_t Interval, int32_t Kind, int32_t N) {
    switch (Kind) {
        case IntervalMonth:
            return WrapMultiply32(Interval, N);
        case IntervalYear:
            return EncodeYearMonthInterval(WrapMultiply32(Interval / 12, N), 0);
        default:
            return Interval;
    }
}

// Quotients are cut to the unit of the kind: 30 months by 4 is 7 months, and 84 months as years by
// 2 is 3 years, or 36 months. An N of 0 raises an error for these two kinds.
int32_t DivideYearMonthInterval(int32_t Interval, int32_t Kind, int32_t N) {
    switch (Kind) {
        case IntervalMonth:
            return static_cast<int32_t>(TruncDivide(Interval, N));
        case IntervalYear:
            return EncodeYearMonthInterval(static_cast<int32_t>(TruncDivide(Interval / 12, N)), 0);
        default:
            return Interval;
    }
}

// Only single-field kinds are multiplied; the others are returned unchanged. The interval is first
// cut to whole units, so 90 minutes as IntervalHour times 2 is 2 hours, not 3.
int64_t MultiplyDayTimeInterval(int32_t Kind, int64_t Interval, int64_t N) {
    switch (Kind) {
        case IntervalDay: {
            const int32_t days = static_cast<int32_t>(Interval / MillisecondsPerDay);
            // Days are multiplied in 32 bits, the width of the day field, and wrap there; the
            // other kinds wrap at 64 bits.
            return EncodeDayTimeInterval(WrapMultiply32(days, static_cast<int32_t>(N)), 0, 0, 0, 0);
        }
        case IntervalHour:
            return WrapMultiply(WrapMultiply(Interval / kMsPerHour, N), kMsPerHour);
        case IntervalMinute:
            return WrapMultiply(WrapMultiply(Interval / kMsPerMinute, N), kMsPerMinute);
        case IntervalSecond:
            return WrapMultiply(WrapMultiply(Interval / kMsPerSecond, N), kMsPerSecond);
        case IntervalMSecond:
            return WrapMultiply(Interval, N);
        default:
            return Interval;
    }
}

// The mirror of MultiplyDayTimeInterval: whole units are divided and the quotient is truncated, so
// 3 hours by 2 is 1 hour, or 3600000 ms.
int64_t DivideDayTimeInterval(int32_t Kind, int64_t Interval, int64_t N) {
    switch (Kind) {
        case IntervalDay: {
            const int32_t days = static_cast<int32_t>(Interval / MillisecondsPerDay);
            const int32_t quotient =
                static_cast<int32_t>(TruncDivide(days, static_cast<int32_t>(N)));
            return EncodeDayTimeInterval(quotient, 0, 0, 0, 0);
        }
        case IntervalHour:
            return WrapMultiply(TruncDivide(Interval / kMsPerHour, N), kMsPerHour);
        case IntervalMinute:
            return WrapMultiply(TruncDivide(Interval / kMsPerMinute, N), kMsPerMinute);
        case IntervalSecond:
            return WrapMultiply(TruncDivide(Interval / kMsPerSecond, N), kMsPerSecond);
        case IntervalMSecond:
            return TruncDivide(Interval, N);
        default:
            return Interval;
    }
}

// Day 1 is a Monday, so the result runs from 1 for Monday to 7 for Sunday. Day 730180 gives 730179
// % 7 + 1 = 3, a Wednesday. Date 0 gives 0.
int32_t DayOfWeekNumber(int32_t Date) {
    return static_cast<int32_t>((static_cast<int64_t>(Date) - 1) % 7 + 1);
}

int32_t DayOfYearNumber(int32_t Date) {
    int32_t y = 0, m = 0, d = 0, first = 0;
    DecodeDayNumber(Date, y, m, d);
    // 1 January of a year that decoding gave always encodes (no date decodes
    // to year 0, which leaves first at 0).
    (void)EncodeDayNumber(y, 1, 1, false, first);
    return Date - first + 1;
}

// Returns the Monday that starts week 1, the week with at least four days in the year, as in ISO
// 8601. It may lie in the previous December. The year is not limited to 1..9999 because
// WeekOfYearNumber also asks for the years on either side.
int32_t FirstWeekStart(int32_t Year) {
    // 1 January of any year, valid or one beyond either end of the range.
    const int64_t y = static_cast<int64_t>(Year) - 1;
    int64_t q = 0, r = 0;
    FloorDivide(y, 400, q, r);
    const int64_t january1 = q * kDaysPer400Years + r * 365 + r / 4 - r / 100 + r / 400 + 1;
    int64_t weeks = 0, weekday0 = 0;
    FloorDivide(january1 - 1, 7, weeks, weekday0);  // 0 is Monday
    // Takes the first Monday on or after 1 January, and steps back a week if that is later than 4
    // January. In 2021, 1 January is a Friday and the start is 4 January. In 2020 it is a
    // Wednesday, the next Monday is the 6th, and the start becomes 30 December 2019.
    int64_t monday = weekday0 == 0 ? january1 : january1 + 7 - weekday0;
    if (monday > january1 + 3) monday -= 7;
    return static_cast<int32_t>(monday);
}

int32_t WeekOfYearNumber(int32_t Date) {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(Date, y, m, d);
    const int32_t start = FirstWeekStart(y);
    const int32_t previous = FirstWeekStart(y - 1);
    const int32_t next = FirstWeekStart(y + 1);
    // The first days of January can belong to the last week of the previous year, and the last
    // days of December to week 1 of the next. 30 December 2019 is in week 1 of 2020.
    const int32_t base = Date >= next ? next : Date < start ? previous : start;
    // Rounds the days since the start up to full weeks. 1 January 2021 is 368 days after 30
    // December 2019, so (368 + 1 + 6) / 7 gives week 53.
    return (Date - base + 1 + 6) / 7;
}

int32_t LastDayOfMonth(int32_t Date) {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(Date, y, m, d);
    // With no date the month is 0, which MonthLength cannot index.
    if (y == 0) return 0;
    return Date - d + MonthLength(y, m);
}

// Which is 1..4 for the first to fourth such weekday and 5 for the last one. When a month has only
// four of them, the same date matches both 4 and 5.
bool IsNthWeekdayOfMonth(int32_t Date, int32_t Which, int32_t Weekday) {
    if (Date <= 0 || DayOfWeekNumber(Date) != Weekday) return false;
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(Date, y, m, d);
    if (Which >= 1 && Which <= 4) return (d - 1) / 7 + 1 == Which;
    // It is the last one when the same weekday a week later falls outside the month.
    if (Which == 5) return d + 7 > MonthLength(y, m);
    return false;
}

int32_t CurrentDayNumber(bool UTC) {
    int32_t date = 0, time = 0;
    ReadClock(UTC, date, time);
    return date;
}

int32_t CurrentTimeOfDay(bool UTC) {
    int32_t date = 0, time = 0;
    ReadClock(UTC, date, time);
    return time;
}

// Uses a single clock reading. Combining CurrentDayNumber and CurrentTimeOfDay could pair the old
// date with the new time at midnight.
int64_t CurrentTimestampValue(bool UTC) {
    int32_t date = 0, time = 0;
    ReadClock(UTC, date, time);
    return DayNumberToTimestamp(date) + time;
}

int32_t CurrentYear() {
    int32_t y = 0, m = 0, d = 0;
    DecodeDayNumber(CurrentDayNumber(false), y, m, d);
    return y;
}

// DateTimeDayOffset is the day number that maps to 0.0; earlier dates become negative.
double DayNumberToDateTime(int32_t Date) {
    return static_cast<double>(Date) - DateTimeDayOffset;
}

double TimeOfDayToDateTime(int32_t Time) {
    return static_cast<double>(Time) / MillisecondsPerDay;
}

double TimestampValueToDateTime(int64_t Timestamp) {
    const int32_t date = TimestampToDayNumber(Timestamp);
    // Day number 0 means a time without a date, so only the fraction is returned.
    const double days = date == 0 ? 0.0 : DayNumberToDateTime(date);
    const double fraction = TimeOfDayToDateTime(TimestampToTimeOfDay(Timestamp));
    // In this format the fraction is the time of day by its size alone, whatever the sign of the
    // whole part. Day -2 at 06:00 is therefore -2.25, not -1.75.
    return days < 0 ? days - fraction : days + fraction;
}

int64_t DateTimeToTimestampValue(double DateTime) {
    const double lowest = 1.0 - DateTimeDayOffset;
    const double highest = static_cast<double>(MaxDayNumber - DateTimeDayOffset) + 1.0;
    // For negative values the time extends downwards, so day 1 at 18:00 is lowest - 0.75 and the
    // bound lies one whole day lower. The negated form also rejects NaN, for which both
    // comparisons are false, before the conversion to an integer.
    if (!(DateTime > lowest - 1.0 && DateTime < highest))
        RaiseCalendarRangeError(platform::FloatToStr(DateTime), "Timestamp");
    const double whole = std::trunc(DateTime);
    int64_t date = static_cast<int64_t>(whole) + DateTimeDayOffset;
    int64_t time = std::llround(std::fabs(DateTime - whole) * MillisecondsPerDay);
    // Rounding to milliseconds can reach a full day: a fraction of 0.9999999999 rounds to 86400000
    // ms, which becomes midnight of the next day.
    if (time >= MillisecondsPerDay) {
        time -= MillisecondsPerDay;
        ++date;
    }
    // Tested again because that carry can move the last permitted day past MaxDayNumber.
    if (date < 1 || date > MaxDayNumber)
        RaiseCalendarRangeError(platform::FloatToStr(DateTime), "Timestamp");
    return date * MillisecondsPerDay + time;
}

// Goes through the full timestamp, so a value that rounds up to midnight yields the following day.
int32_t DateTimeToDayNumber(double DateTime) {
    return TimestampToDayNumber(DateTimeToTimestampValue(DateTime));
}

// The whole part is ignored, so no date range applies, and the sign of the fraction is dropped:
// -2.25 gives 06:00.
int32_t DateTimeToTimeOfDay(double DateTime) {
    if (!std::isfinite(DateTime)) RaiseCalendarRangeError(platform::FloatToStr(DateTime), "Time");
    double whole = 0;
    const double fraction = std::fabs(std::modf(DateTime, &whole));
    const int64_t time = std::llround(fraction * MillisecondsPerDay);
    // There is no day to carry into here, so a fraction that rounds to a full day becomes
    // midnight, 0.
    return static_cast<int32_t>(time >= MillisecondsPerDay ? time - MillisecondsPerDay : time);
}

}  // namespace dbengine
