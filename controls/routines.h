// Free-standing routines that the control library and the help windows
// share: new entry codes, character counting, the temporary folder,
// control-character stripping, field extraction, and the reading of typed
// date entries with their day arithmetic. No state; thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/variant.h"

namespace controls {

// A new entry code: a freshly generated random GUID as 36 characters, 32
// upper-case hexadecimal digits in groups 8-4-4-4-12 joined by hyphens.
std::string NewCode();

// How many characters of Text equal Ch; a Ch of other than one character
// never matches.
int32_t CountChar(const std::string& Text, const std::string& Ch);

// The temporary folder ($TMPDIR or /tmp) with a trailing '/'.
std::string GetTempDir();

// Text without its characters below 32.
std::string StripControlChars(const std::string& Text);

// The N-th field (from 1) of Text split at Separator: "" when Text has fewer
// than N fields, the first field for N below 1.
std::string GetField(const std::string& Text, char Separator, int32_t N);

// Puts Sep into a typed date as the date entries read it: with one
// separator, the split of day and month or of month and year the digits
// give; without any, runs of 5 to 8 digits into day, month and year. Other
// texts stay as they are.
void InsertDateSeparators(std::string& Text, char Sep);

// Turns what a user typed into a date (the separator and day-month order
// are the locale's short date):
// - "0": today, an empty Message, true;
// - "+" or "-", a number and an optional unit letter d, w, m or y (the
//   first of those letters that occurs, in that priority; days without
//   one): Value moved by that amount. Days keep Value's time part; months
//   and years keep its day and drop the time, and fail when the month
//   leaves 1-12 or the day does not exist in it. Message "+ or - ERROR"
//   when the second character is not a digit, "+ or - ERROR (i)" when the
//   number does not convert or the date falls outside the calendar; false.
// - digits and separators: separators inserted by the length of the entry,
//   then read as a short date; true with Value set, else Value today,
//   Message "ERROR" and false.
// Anything else (and entries shorter than two characters) gives false and
// leaves Value and Message as they are. Never raises.
bool ParseDateEntry(const std::string& Entry, platform::TDateTime& Value, std::string& Message);

// The days of a month: 28 for month 0 and for months above 12; February 29
// in years divisible by 4 (no century rule), else 28; April, June,
// September and November 30; the others 31.
int32_t DaysInMonth(uint16_t Year, uint16_t Month);

// Normalises a day number that runs past the end of its month into the
// following months (a month above 12 carries into the following years);
// with SkipWeekend, a result on a Saturday or Sunday moves to the following
// Monday (a date that is not on the calendar stays as it is). Raises
// platform::EConvertError "Date out of range" when the year would pass
// 65535.
void AddDays(uint16_t& Year, uint16_t& Month, uint16_t& Day, bool SkipWeekend);

}  // namespace controls
