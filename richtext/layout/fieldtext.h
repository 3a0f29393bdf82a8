// Field texts: what page-number, date, check-box and code fields show, and
// the page numbers in the numbering style of a section or of the field.
// These are the parts of the painting engine's field texts that need no
// engine; the engine's operations build on them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/system/datetimefmt.h"

namespace platform {
class TCanvas;
}

namespace richtext {

class TLXOTextObj;
class TLXOVirtPage;
class TLXORTFEnginePaint;
class TParagraph;

// The editor's field-text events, kept in the painting engine.
// Asked for the text and size of a text object (not for pictures and
// horizontal lines); width and height come in as -1 and are taken when 0
// or more; the object to paint may be set.
using TLXOTextObjGetTextExEvent = std::function<void(
    platform::TCanvas* canvas, TLXOTextObj* obj, std::u16string& text, int32_t& width,
    int32_t& height, TLXOTextObj*& paintObject, int32_t resX, int32_t resY)>;
// May change the number a page field shows.
using TLXOCalcPageNrEvent =
    std::function<void(TLXORTFEnginePaint* sender, TLXOTextObj* obj, int32_t currentPageNr,
                       int32_t pageNo, int32_t& number)>;
// Sizes the closing mark of an editable merge field (twips): the opening
// object's name, the end mark's width and alignment option (in and out),
// the width and character count of the text between the pair, the opening
// object's paragraph and position, and the closing object.
using TLXOEditFieldGetSizeEvent = std::function<void(
    const std::string& name, int32_t& endMarkWidth, int32_t& alignment, int32_t embeddedWidth,
    int32_t charCount, TParagraph* par, int32_t position, TLXOTextObj* closing)>;

// The context of one field-text call of the painting engine.
struct TLXOFieldTextCall {
    uint8_t Mode = 1;  // 1 measuring, 8 painting
    TParagraph* Par = nullptr;
    int32_t Position = 0;
    TLXOTextObj* Obj = nullptr;
    platform::TCanvas* Canvas = nullptr;  // the paint canvas; nil while measuring
    TLXOVirtPage* Page = nullptr;
    int32_t SectionID = 0;
    int32_t PageNo = 0;
    // The reference canvas once prepared, and whether the prepared font is
    // hidden text.
    bool Prepared = false;
    platform::TCanvas* Reference = nullptr;
    bool Hidden = false;
};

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
