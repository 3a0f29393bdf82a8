// Small text and number routines of the platform's runtime library that the
// engines expect: integer text conversion, text comparison, MulDiv.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decimal text of a number ("-" for negative values).
std::string IntToStr(int64_t value);

// Reads an integer: optional blanks before, optional sign, then decimal digits
// or hexadecimal digits after "$", "0x" or "0X"; nothing may follow. A value
// outside the 32-bit range does not convert. Returns false when it does not.
[[nodiscard]] bool TryStrToInt(std::string_view text, int32_t& value);
// As TryStrToInt for a 64-bit integer; hexadecimal text gives the 64-bit
// pattern ($FFFFFFFFFFFFFFFF is -1).
[[nodiscard]] bool TryStrToInt64(std::string_view text, int64_t& value);
// As TryStrToInt, raising EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);
// As TryStrToInt, answering defaultValue when the text does not convert.
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

// Comparison ignoring the case of ASCII letters: < 0, 0 or > 0, bytes
// compared as unsigned.
int32_t CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Byte-wise comparison as unsigned: < 0, 0 or > 0.
int32_t CompareStr(std::string_view a, std::string_view b);

// Comparison in the process code page (1252), ignoring case through the code
// page's case mapping; the order is that of the mapped byte values.
int32_t AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII-only case mapping of 8-bit text.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Removes characters <= 32 at both ends, at the start, at the end.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// number * numerator / denominator computed in 64 bits and rounded half away
// from zero; -1 when denominator is 0 or the result leaves the 32-bit range.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// The decimal separator of the user's number format: the C library's
// numeric locale's at first use; an application (or a test) may set
// another. Not thread-safe.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

}  // namespace platform
