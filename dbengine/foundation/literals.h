// Literal text conversions: the one text form of every typed datum, as SQL
// literals are written and read, and the tests that tell whether a text is a
// valid literal of a type. The SQL forms do not depend on the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dbengine/foundation/types.h"

namespace dbengine {

// The engine's two copies of the current locale's decimal separator: one for
// the Decimal conversions, one for the float conversions. Both are refreshed
// from the locale at the start of every conversion that uses them; the SQL
// forms swap them for '.'.
void CaptureDecimalSeparator();
char CurrDecimalSeparator();
char FloatDecimalSeparator();

// Platform number text, in the current locale.
std::string IntToText(int32_t Value);
std::string Int64ToText(int64_t Value);
// Two and eight upper-case hexadecimal digits.
std::string ByteToHex(uint8_t Value);
std::string LongToHex(uint32_t Value);
// Up to four fraction digits, no trailing zeros.
std::string CurrToText(int64_t Value);
// Fifteen significant digits; exponent form ("1.5E-6", "1E20") for values
// below 0.00001 or with more than fifteen whole digits; "NAN", "INF", "-INF".
std::string FloatToText(double Value);

// The platform's parsers. TextToInt is the platform's StrToInt (blanks
// before, a sign, decimal or "$"/"0x" hexadecimal digits); the others allow
// blanks around an optional sign and decimal digits (Decimals and floats with
// the locale's separator, floats with an exponent). Malformed or
// out-of-range text raises platform::EConvertError. TextToCurr rounds to four
// fraction digits, ties to even.
int32_t TextToInt(std::string_view Text);
// TextToInt with the value passed back through Value.
void TextToIntValue(std::string_view Text, int32_t& Value);
int64_t TextToInt64(std::string_view Text);
int64_t TextToCurr(std::string_view Text);
double TextToFloat(std::string_view Text);

// Literal tests and SQL text forms. Every parser returns false for text it
// does not accept (leaving its value 0) and never raises; each Is...Text test
// is its parser with the value thrown away.

// An optional '-' and one or more digits whose value fits 64 bits signed.
[[nodiscard]] bool TryTextToInt64(std::string_view Text, int64_t& Value);
// A 32-bit integer text, negative only when AllowNegative.
[[nodiscard]] bool IsIntegerText(std::string_view Text, bool AllowNegative);
[[nodiscard]] bool IsInt64Text(std::string_view Text);
// An optional '#' and an integer 0..255.
[[nodiscard]] bool IsByteValueText(std::string_view Text);
// '#' and an integer; Byte is its low 8 bits.
[[nodiscard]] bool CharCodeTextToByte(std::string_view Text, uint8_t& Byte);

std::string BooleanToSQLText(bool B);
// "TRUE" or "FALSE", case and trailing blanks aside.
[[nodiscard]] bool SQLTextToBoolean(std::string_view Text, bool& B);

// Two upper-case hexadecimal digits per byte, no prefix.
std::string BytesToHexText(const TBVXBytes& Bytes);
// An even number of hexadecimal digits (either case).
[[nodiscard]] bool HexTextToBytes(std::string_view Text, TBVXBytes& Bytes);

std::string FloatToSQLText(double Value);
[[nodiscard]] bool SQLTextToFloat(std::string_view Text, double& Value);
[[nodiscard]] bool IsFloatText(std::string_view Text);

// Padded with zeros to Scale fraction digits, never cut.
std::string CurrToSQLText(int64_t Value, int32_t Scale);
[[nodiscard]] bool SQLTextToCurr(std::string_view Text, int64_t& Value);

// yyyy-mm-dd; day number 0 gives 0000-00-00.
std::string DateToSQLText(int32_t Date);
[[nodiscard]] bool SQLTextToDate(std::string_view Text, int32_t& Date);
[[nodiscard]] bool IsDateText(std::string_view Text);

// hh:mm, then :ss when seconds or milliseconds are non-zero, then .ffff (the
// milliseconds padded to four digits) when they are non-zero. Reading also
// takes an AM/PM marker after the minutes or seconds.
std::string TimeToSQLText(int32_t Time);
[[nodiscard]] bool SQLTextToTime(std::string_view Text, int32_t& Time);
[[nodiscard]] bool IsTimeText(std::string_view Text);

// The date text, a blank, the time text.
std::string TimestampToSQLText(int64_t Timestamp);
[[nodiscard]] bool SQLTextToTimestamp(std::string_view Text, int64_t& Timestamp);
[[nodiscard]] bool IsTimestampText(std::string_view Text);

// Intervals in the fields of their kind: MONTH "m", YEAR "y", YEAR TO MONTH
// "y-mm"; day-time kinds from "d h:mm:ss.ffff" cut to the kind's fields. The
// first field is signed; a negative value whose first field is 0 is written
// with a leading '-' ("-0-06", "-0 5") so that it reads back negative. An
// invalid kind gives the empty text and accepts no text.
std::string YearMonthIntervalToText(int32_t Months, int32_t Kind);
[[nodiscard]] bool TextToYearMonthInterval(std::string_view Text, int32_t Kind, int32_t& Months);
[[nodiscard]] bool IsYearMonthIntervalText(std::string_view Text, int32_t Kind);
std::string DayTimeIntervalToText(int64_t Milliseconds, int32_t Kind);
[[nodiscard]] bool TextToDayTimeInterval(std::string_view Text, int32_t Kind,
                                         int64_t& Milliseconds);
[[nodiscard]] bool IsDayTimeIntervalText(std::string_view Text, int32_t Kind);

}  // namespace dbengine
