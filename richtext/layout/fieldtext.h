// Field texts: what page-number, date, check-box and code fields show, and
// the page numbers in the numbering style of a section or of the field.
// These are the parts of the painting engine's field texts that need no
// engine; the engine's operations build on them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/datetimefmt.h"

namespace richtext {

class TLXOTextObj;

// The page-numbering styles of a section's page setup.
constexpr int32_t kPageNumbersByField = 0;  // the field's Source decides
constexpr int32_t kPageNumbersDecimal = 1;
constexpr int32_t kPageNumbersLowerRoman = 2;
constexpr int32_t kPageNumbersUpperRoman = 3;

// Number as text in a numbering mode: 1 (and any other non-zero mode)
// decimal, 2 lower-case and 3 upper-case roman; 0 by the field's Source,
// tested in this order with case: "ROMAN", "roman", "ArabicDash" ("- 7 -"),
// "alphabetic", "ALPHABETIC", else decimal. Roman numerals and letters are
// empty for numbers below 1.
std::string PageNumberText(int32_t number, int32_t numberingMode, const std::string& source);

// Two blanks per digit of Number: the room a number would take.
std::string NumberBlanks(int32_t number);

// The glyph of a check-box field ("Wingdings") for its Params, compared
// without case: "true" and "yes" 253, "", "false" and "no" 112, "on" 164,
// "off" 161; any other text stands as it is.
std::string CheckBoxText(const std::string& params);

// A DATE (or, with Time, TIME) field: Now formatted with the picture of the
// field command "@", else "\@", else "\\@"; without a picture, or when the
// formatter rejects it, the short date (long time) format.
std::string DateTimeFieldText(const std::string& source, bool time, platform::TDateTime now);

// A form edit field's text: its Params up to the first "@@HINT@@".
std::string FormEditFieldText(const std::string& params);

// A hot style's code text for an object: the first "%N", "%S", "%Y" and
// "%P" are replaced by the object's Name, Source, Class and Params.
std::string ExpandCodeText(const std::string& text, const TLXOTextObj& obj);

}  // namespace richtext
