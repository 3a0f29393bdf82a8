// The engine's calendar: dates, times, timestamps and intervals as plain
// integers in the proleptic Gregorian calendar (years 1 to 9999), their
// calendar fields, date and interval arithmetic, weeks and weekdays, the
// clock, and the platform's floating date-time.
#pragma once

#include <cstdint>
#include <string>

namespace dbengine {

// Representations:
//   date        32-bit day number, 1 = 0001-01-01; 0 means no date
//   time        32-bit milliseconds since midnight, 0..86,399,999
//   timestamp   64-bit milliseconds: day number * 86,400,000 + time
//   year-month interval  32-bit number of months
//   day-time interval    64-bit number of milliseconds
constexpr int32_t MillisecondsPerDay = 86400000;
constexpr int32_t MaxDayNumber = 3652059;  // 9999-12-31
// The platform's floating date-time counts days from 1899-12-30.
constexpr int32_t DateTimeDayOffset = 693594;

// Interval kinds (the SubType of interval values). Year-month kinds are 2, 4
// and 6; day-time kinds are contiguous ranges of the field bits.
constexpr int32_t IntervalMonth = 2;
constexpr int32_t IntervalYear = 4;
constexpr int32_t IntervalYearToMonth = 6;
constexpr int32_t IntervalMSecond = 8;
constexpr int32_t IntervalSecond = 16;
constexpr int32_t IntervalMinute = 32;
constexpr int32_t IntervalHour = 64;
constexpr int32_t IntervalDay = 128;

bool IsYearMonthIntervalKind(int32_t Kind);
// 8, 16, 24, 32, 48, 56, 64, 96, 112, 120, 128, 192, 224, 240, 248.
bool IsDayTimeIntervalKind(int32_t Kind);

// Divisible by 4, and not by 100 unless by 400.
bool IsLeapYear(int32_t Year);

// Splitting and joining. The Encode functions return false on invalid parts
// and then give 0.

// A day number of 0 or less gives 0/0/0.
void DecodeDayNumber(int32_t Date, int32_t& Year, int32_t& Month, int32_t& Day);
// Year 1..9999, month 1..12, day 1..the month's length; with Clamp a larger
// day becomes the month's last day instead of failing.
[[nodiscard]] bool EncodeDayNumber(int32_t Year, int32_t Month, int32_t Day, bool Clamp,
                                   int32_t& Date);
void DecodeTimeOfDay(int32_t Time, int32_t& Hour, int32_t& Minute, int32_t& Second,
                     int32_t& Millisecond);
// Hour 0..23, minute 0..59, second 0..59, millisecond 0..999.
[[nodiscard]] bool EncodeTimeOfDay(int32_t Hour, int32_t Minute, int32_t Second,
                                   int32_t Millisecond, int32_t& Time);
void DecodeTimestampValue(int64_t Timestamp, int32_t& Year, int32_t& Month, int32_t& Day,
                          int32_t& Hour, int32_t& Minute, int32_t& Second, int32_t& Millisecond);
// Needs both the date and the time half valid.
[[nodiscard]] bool EncodeTimestampValue(int32_t Year, int32_t Month, int32_t Day, int32_t Hour,
                                        int32_t Minute, int32_t Second, int32_t Millisecond,
                                        bool Clamp, int64_t& Timestamp);
int32_t TimestampToDayNumber(int64_t Timestamp);
int32_t TimestampToTimeOfDay(int64_t Timestamp);
int64_t DayNumberToTimestamp(int32_t Date);

// The one text form of each kind, as SQL literals and messages write it: a
// date as yyyy-mm-dd (no date gives 0000-00-00); a time as hh:mm, then :ss
// when the seconds or milliseconds are not 0, then .mmmm (four digits) when
// the milliseconds are not 0; a timestamp as its date, a blank and its time.
std::string DayNumberText(int32_t Date);
std::string TimeOfDayText(int32_t Time);
std::string TimestampValueText(int64_t Timestamp);
// The milliseconds with date part 0.
int64_t TimeOfDayToTimestamp(int32_t Time);

// MONTH gives (0, Months); YEAR (Months div 12, 0); YEAR TO MONTH (Months div
// 12, Months mod 12), truncating toward zero.
void DecodeYearMonthInterval(int32_t Months, int32_t Kind, int32_t& Years, int32_t& MonthsPart);
int32_t EncodeYearMonthInterval(int32_t Years, int32_t Months);
// The kind's first field takes the whole quotient in its unit, each further
// field the remainder in its unit; units below the kind's last field are
// dropped. Every field of a negative value is negative or 0.
void DecodeDayTimeInterval(int32_t Kind, int64_t Milliseconds, int32_t& Days, int64_t& Hours,
                           int64_t& Minutes, int64_t& Seconds, int64_t& MillisecondsPart);
int64_t EncodeDayTimeInterval(int32_t Days, int64_t Hours, int64_t Minutes, int64_t Seconds,
                              int64_t Milliseconds);

// Normalising after field arithmetic, from the smallest unit up: borrows and
// carries of 1,000 ms, 60 s, 60 min (and for timestamps 24 h against the
// days); a day below 1 borrows the previous month's length, the month is
// brought into 1..12 by whole years, a day past its month's length carries
// into the following months. Time hours are left as they fall (possibly
// outside 0..23). Parts are 64-bit so that interval-sized offsets fit.
void NormalizeDateParts(int64_t& Year, int64_t& Month, int64_t& Day);
void NormalizeTimeParts(int64_t& Hour, int64_t& Minute, int64_t& Second, int64_t& Millisecond);
void NormalizeTimestampParts(int64_t& Year, int64_t& Month, int64_t& Day, int64_t& Hour,
                             int64_t& Minute, int64_t& Second, int64_t& Millisecond);

// Arithmetic; Kind is the interval's kind. Field by field, normalised, and
// encoded (dates and timestamps with Clamp). A result that cannot be encoded
// (a date outside years 1..9999, a time whose hour leaves 0..23) raises
// EBVXException 1011 naming the operand.
int32_t AddYearMonthIntervalToDate(int32_t Date, int32_t Interval, int32_t Kind);
int32_t SubtractYearMonthIntervalFromDate(int32_t Date, int32_t Interval, int32_t Kind);
int64_t AddYearMonthIntervalToTimestamp(int64_t Timestamp, int32_t Interval, int32_t Kind);
int64_t SubtractYearMonthIntervalFromTimestamp(int64_t Timestamp, int32_t Interval, int32_t Kind);
// A date gets a day-time interval by becoming a timestamp first.
int64_t AddDayTimeIntervalToTimestamp(int64_t Timestamp, int64_t Interval, int32_t Kind);
int64_t SubtractDayTimeIntervalFromTimestamp(int64_t Timestamp, int64_t Interval, int32_t Kind);
// The interval's days are ignored.
int32_t AddDayTimeIntervalToTime(int32_t Time, int64_t Interval, int32_t Kind);
int32_t SubtractDayTimeIntervalFromTime(int32_t Time, int64_t Interval, int32_t Kind);

// Differences reduced to the kind's fields (decoded, then encoded).
int64_t DateDifferenceAsDayTime(int32_t A, int32_t B, int32_t Kind);
int64_t TimeDifferenceAsDayTime(int32_t A, int32_t B, int32_t Kind);
int64_t TimestampDifferenceAsDayTime(int64_t A, int64_t B, int32_t Kind);
// Whole calendar months between the two (the days do not count).
int32_t DateDifferenceAsYearMonth(int32_t A, int32_t B, int32_t Kind);
// Year * 12 + month - 1.
int32_t MonthIndexOf(int32_t Date);
// (A - B) div 1,000.
int64_t TimestampDifferenceSeconds(int64_t A, int64_t B);

// MONTH scales the months, YEAR the years (the months left over are dropped);
// YEAR TO MONTH and the combined day-time kinds return the interval
// unchanged; the single-field day-time kinds scale their one field (days as
// 32-bit). Products wrap like the engine's integer arithmetic; quotients
// truncate toward zero. Dividing by 0 raises platform::Exception.
int32_t MultiplyYearMonthInterval(int32_t Interval, int32_t Kind, int32_t N);
int32_t DivideYearMonthInterval(int32_t Interval, int32_t Kind, int32_t N);
int64_t MultiplyDayTimeInterval(int32_t Kind, int64_t Interval, int64_t N);
int64_t DivideDayTimeInterval(int32_t Kind, int64_t Interval, int64_t N);

// Calendar functions.
// Monday is 1 and Sunday 7 (day 1 was a Monday).
int32_t DayOfWeekNumber(int32_t Date);
int32_t DayOfYearNumber(int32_t Date);
// The Monday of the week that holds 4 January (may lie in the year before).
int32_t FirstWeekStart(int32_t Year);
// The ISO 8601 week number.
int32_t WeekOfYearNumber(int32_t Date);
// The day number of the last day of Date's month.
int32_t LastDayOfMonth(int32_t Date);
// true when Date is the Which-th (1..4) occurrence of Weekday (Monday 1 ..
// Sunday 7) in its month, or for Which 5 its last occurrence.
bool IsNthWeekdayOfMonth(int32_t Date, int32_t Which, int32_t Weekday);

// The operating system's clock, in UTC when asked, else local time.
int32_t CurrentDayNumber(bool UTC = false);
int32_t CurrentTimeOfDay(bool UTC = false);
int64_t CurrentTimestampValue(bool UTC = false);
// The year of the local date.
int32_t CurrentYear();

// The platform's floating date-time: whole days from 1899-12-30 plus the
// fraction of the day; before that date the fraction is subtracted (the
// platform's convention). A date part of 0 in a timestamp counts as
// 1899-12-30, so a time-only timestamp gives a pure fraction.
double DayNumberToDateTime(int32_t Date);
double TimeOfDayToDateTime(int32_t Time);
double TimestampValueToDateTime(int64_t Timestamp);
// Through the split into whole days and rounded milliseconds. A date-time
// outside years 1..9999 (or not a number) raises EBVXException 1011.
int32_t DateTimeToDayNumber(double DateTime);
int32_t DateTimeToTimeOfDay(double DateTime);
int64_t DateTimeToTimestampValue(double DateTime);

}  // namespace dbengine
