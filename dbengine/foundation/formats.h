// Formatted text conversions: dates, times and timestamps under user date and
// time formats (mm/dd/yyyy, hh:mm:ss.zzz n), numbers with a user decimal
// character, and Booleans with user texts for true and false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dbengine {

// A parsed date format: the parts in format order, upper-cased (D, DD, M, MM,
// YY, YYY or YYYY), and the format with each part replaced by '%' and its
// upper-cased letter (mm/dd/yyyy gives %M/%D/%Y).
struct TBVXDateFormat {
    std::array<std::string, 3> Components;
    std::string Template;
};

// A parsed time format: up to five parts (H, HH, M, MM, S, SS, Z, ZZZ, or N
// for the AM/PM marker; missing ones empty), the template as for dates, and
// the texts written and accepted for morning and afternoon hours.
struct TBVXTimeFormat {
    std::array<std::string, 5> Components;
    std::string Template;
    std::string AMText;
    std::string PMText;
};

// Parse a format once; a bad format raises EBVXException 1400 naming the
// format and the rule broken.
void ParseDateFormat(const std::string& Format, TBVXDateFormat& DateFormat);
void ParseTimeFormat(const std::string& Format, const std::string& AMText,
                     const std::string& PMText, TBVXTimeFormat& TimeFormat);

// Raise error 1400 unless Part is a valid part of its letter; an empty Part
// passes when Optional and raises the missing-part error otherwise. A part
// of a letter that is no format letter of its kind is not checked.
void CheckDateFormatPart(const std::string& Format, const std::string& Part, bool Optional);
void CheckTimeFormatPart(const std::string& Format, const std::string& Part, bool Optional);

// Reading never raises: text that does not fit the format, an empty field or
// an invalid date or time gives false and the value 0. Fields the format
// lacks are 0; a YY year falls in the hundred years from the current year
// minus 50. A timestamp text is the date, a blank, then the time.
[[nodiscard]] bool FormattedTextToDate(std::string_view Text, const TBVXDateFormat& DateFormat,
                                       int32_t& Date);
[[nodiscard]] bool FormattedTextToTime(std::string_view Text, const TBVXTimeFormat& TimeFormat,
                                       int32_t& Time);
[[nodiscard]] bool FormattedTextToTimestamp(std::string_view Text, const TBVXDateFormat& DateFormat,
                                            const TBVXTimeFormat& TimeFormat, int64_t& Timestamp);

// The year a two-digit year Value stands for in CurrentYear: the one in the
// hundred years that start at CurrentYear - 50.
int32_t TwoDigitYearToYear(int32_t Value, int32_t CurrentYear);

// Writing: two-letter parts are padded to 2 digits (ZZZ to 3), one-letter
// parts plain, YYYY the year's digits and YY its last two. A time format
// with an N part shows a 12-hour clock with AMText or PMText.
std::string DateToFormattedText(int32_t Date, const TBVXDateFormat& DateFormat);
std::string TimeToFormattedText(int32_t Time, const TBVXTimeFormat& TimeFormat);
// The formatted date, one blank, the formatted time.
std::string TimestampToFormattedText(const TBVXDateFormat& DateFormat,
                                     const TBVXTimeFormat& TimeFormat, int64_t Timestamp);

// Numbers with DecimalChar as the decimal character, read and written by the
// platform's number text in the current locale. Text the parser rejects
// gives false and 0.
[[nodiscard]] bool FormattedTextToFloat(std::string_view Text, char DecimalChar, double& Float);
[[nodiscard]] bool FormattedTextToCurr(std::string_view Text, char DecimalChar, int64_t& Decimal);
std::string FloatToFormattedText(double Float, char DecimalChar);
std::string CurrToFormattedText(int64_t Decimal, char DecimalChar);

// TrueText gives true and FalseText false (both ignoring case); any other
// text gives false with B false.
[[nodiscard]] bool FormattedTextToBoolean(std::string_view Text, std::string_view TrueText,
                                          std::string_view FalseText, bool& B);

// Raises EBVXException 1400 "Error in the format string <Format> (<Message>)".
[[noreturn]] void RaiseFormatStringError(const std::string& Format, const std::string& Message);

}  // namespace dbengine
