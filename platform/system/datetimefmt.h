// Date and time pictures: dates and times as days since 30 December 1899,
// the clock that gives the current one (which tests may fix), and the
// formatter that turns a picture such as "dddd, MMMM d, yyyy" or "HH:mm"
// into text with the fixed default formats of this system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/variant.h"

namespace platform {

// The fixed default formats (the pictures "ddddd", "dddddd", "t" and "tt"
// and the parts of "c").
constexpr const char* kShortDateFormat = "M/d/yyyy";
constexpr const char* kLongDateFormat = "dddd, MMMM d, yyyy";
constexpr const char* kShortTimeFormat = "h:mm AMPM";
constexpr const char* kLongTimeFormat = "h:mm:ss AMPM";

// The current local date and time, or the time a test fixed. Thread-safe.
TDateTime Now();
// Fixes the clock at Value (nullopt: the system clock again). For tests.
void SetFixedClock(std::optional<TDateTime> value);

// The picture's text for Value. Letters are read without regard to case:
// d, dd day; ddd, dddd day name; ddddd, dddddd the short and long date;
// m, mm month (minutes straight after an hour); mmm, mmmm month name;
// y, yy two-digit year; yyy and longer the full year; h, hh hour (12-hour
// when the picture holds an AM/PM part); n, nn minute; s, ss second; z,
// zzz millisecond; t, tt the short and long time; c the short date and,
// unless Value has no time, the long time; "am/pm", "a/p", "ampm"; "/" and
// ":" separators; text in single or double quotes as it stands; anything
// else as it stands. False (Out empty) for a picture with an open quote, a
// result longer than 4,096 bytes or a value outside the years 1 to 9999.
[[nodiscard]] bool TryFormatDateTime(const std::string& picture, TDateTime value, std::string& out);
// As TryFormatDateTime, raising EConvertError for a rejected picture.
std::string FormatDateTime(const std::string& picture, TDateTime value);

}  // namespace platform
