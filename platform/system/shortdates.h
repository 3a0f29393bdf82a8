// The short date of the locale: its separator, the order of day, month and
// year in it, the time separator, and the conversion of short-date and time
// text into a date-time.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/variant.h"

namespace platform {

enum class TDateOrder : uint8_t { doMDY = 0, doDMY = 1, doYMD = 2 };

// The separator of the short date ('/' by default, as kShortDateFormat
// has it) and its order (month, day, year by default). Process-wide;
// thread-safe to read; set at start-up (or by a test) before dates are read.
char DateSeparator();
TDateOrder ShortDateOrder();
void SetShortDateFormat(char separator, TDateOrder order);

// Reads a short date: two or three numbers of ASCII digits joined by the
// separator, blanks around the whole allowed. Three numbers take the
// locale's order; two are the day and the month in the locale's order, in
// the current year. A year of one or two digits lies in the hundred years
// that begin fifty years before the current year. False for anything else, for a number of more
// than four digits and for a day, month or year outside the calendar (years 1 to 9999); Value then
// stays. The date has no time part.
[[nodiscard]] bool TryStrToDate(std::string_view text, TDateTime& value);

// The separator of the time of day (':' by default). Process-wide, as the
// date separator.
char TimeSeparator();
void SetTimeSeparator(char separator);
// Reads a time of day: hours and minutes, optionally seconds, each of one or
// two ASCII digits joined by the time separator, blanks around the whole
// allowed; hours 0-23, minutes and seconds 0-59. False for anything else;
// Value then stays. The time has no date part.
[[nodiscard]] bool TryStrToTime(std::string_view text, TDateTime& value);
// Reads a short date (TryStrToDate), optionally followed by blanks and a
// time (TryStrToTime); False (Value unchanged) when either part is not
// read.
[[nodiscard]] bool TryStrToDateTime(std::string_view text, TDateTime& value);

}  // namespace platform
