// Helper routines and tables of the rich-text model shared by the model,
// formats, painter and user interface: entities, colours, code pages, hex
// pairs, list numbers, scaling, hashing, message texts, units, CSS splitting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system/graphtypes.h"

namespace platform {
class TStrings;
class TMemoryStream;
}  // namespace platform

namespace richtext {

using platform::TColor;

// The colour value that means "no colour" wherever an RGB colour is passed.
constexpr TColor kLXONoColor = 0x1FFFFFFF;

// The engine's message texts, in table order.
enum class TLXOVCLString : uint8_t {
    meDefaultUnit_INCH_or_CM = 0,
    meUnitInch = 1,
    meUnitCm = 2,
    meDecimalSeperator = 3,
    meDefaultCharSet = 4,
    meFilterRTF = 5,
    meFilterHTML = 6,
    meFilterTXT = 7,
    meFilterXML = 8,
    meFilterCSS = 9,
    meFilterALL = 10,
    meFilter = 11,
    meUserCancel = 12,
    meReady = 13,
    meReading = 14,
    meWriting = 15,
    meFormatA = 16,
    meFormatB = 17,
    meClearMemory = 18,
    meNoSelection = 19,
    meRichText = 20,
    mePlainText = 21,
    meSysError = 22,
    meClearTabs = 23,
    meObjGraphicFilter = 24,
    meObjGraphicFilterExt = 25,
    meObjTextFilter = 26,
    meObjNotSupported = 27,
    meObjGraphicNotLinked = 28,
    meObjDelete = 29,
    meObjInsert = 30,
    meSaveChangedText = 31,
    meClearChangedText = 32,
    meCannotRenameFile = 33,
    meErrorWriteToFile = 34,
    meErrorReadingFile = 35,
    meRecursiveToolbarUsage = 36,
    meWrongScreenmode = 37,
    meTextNotFound = 38,
    meUndefinedInsertpoint = 39,
    meNotSupportedProperty = 40,
    meUseOnlyBitmaps = 41,
    meWrongUsageOfFastAppend = 42,
    mePaletteCompletelyUsed = 43,
    meWriterClassNotFound = 44,
    meReaderClassNotFound = 45,
    meWrongArgumentError = 46,
    meIOClassError = 47,
    meNotSupportedError = 48,
    meutNone = 49,
    meutAny = 50,
    meutInput = 51,
    meutDeleteText = 52,
    meutChangeAttributes = 53,
    meutChangeIndent = 54,
    meutChangeSpacing = 55,
    meutChangeAlignment = 56,
    meutChangeTabs = 57,
    meutChangeBorder = 58,
    meutDeleteSelection = 59,
    meutDragAndDrop = 60,
    meutPaste = 61,
    meutChangeTable = 62,
    meutChangeGraphic = 63,
    meutChangeCode = 64,
    meutUpdateStyle = 65,
    meutChangeTemplate = 66,
    meutInsertBookmark = 67,
    meutInsertHyperlink = 68,
    meutInsertField = 69,
    meDiaAlLeft = 70,
    meDiaAlCenter = 71,
    meDiaAlRight = 72,
    meDiaAlJustified = 73,
    meDiaYes = 74,
    meDiaNo = 75,
    meTkLeft = 76,
    meTkCenter = 77,
    meTkRight = 78,
    meTkDecimal = 79,
    meSpacingMultiple = 80,
    meSpacingAtLeast = 81,
    meSpacingExact = 82,
    mePaperCustom = 83,
    meWrongFormat = 84,
    meReportTemplateErr = 85,
    meUnicodeModeNotActivated = 86,
    meUndefinedValue = 87,
    meUndefinedStyle = 88,
    meTransparent = 89,
    meNeutralColor = 90,
    meCreateNewStyle = 91,
    meNewStyleName = 92,
    meEditCurrStyle = 93,
    meTextFoundAndReplaced = 94,
    lxoCannotInsObject = 95,
    lxoInsertTextField = 96,
    lxoInsertTextField_Name = 97,
    lxoInsertMailmergeField = 98,
    lxoInsertMailmergeField_Name = 99,
    lxoInsertBookmark = 100,
    lxoInsertBookmark_Name = 101,
    lxoInsertEditField = 102,
    lxoInsertEditField_Name = 103,
    lxoInsertHyperlink = 104,
    lxoInsertHyperlink_Name = 105,
    lxoInsertHyperlink_URL = 106,
    lxoZoomNormal = 107,
    lxoZoom100 = 108,
    lxoZoomPageWidth = 109,
    lxoZoomPageHeight = 110,
    lxoZoomTwoPages = 111,
    lxoThumbnails = 112,
};
constexpr int32_t kLXOVCLStringCount = 113;

// Named HTML entity (or "#" and a decimal number) to a character code; -1
// when unknown. Exact matches win over matches that ignore case.
int32_t HTMLEntityToChar(const std::string& name);
// The length of the longest entity name: a longer name is never known.
size_t HTMLEntityMaxLength();

// Font character set to Windows code page (the system ANSI code page above
// 256 or below 0), and back (the first charset from 0 with that code page;
// -1 for code page 0 or no match).
int32_t CharsetToCodePage(int32_t charset);
int32_t CodePageToCharset(int32_t codePage);

// The current text of an engine message.
const std::string& GetLXOString(TLXOVCLString id);
// Replaces the current text of an engine message (the localisation's
// procedure does); ids outside the table are ignored.
void SetLXOString(TLXOVCLString id, const std::string& text);

// The display names of the page-property kinds and ranges (document.h) and
// the model-wide default measuring unit (pagesetup.h: UnitIn or UnitCm):
// process-wide values with English defaults ("Body" ... "OwnerSelected",
// "All pages" ... "Not on first page"; inches) that the localisation's
// procedure replaces. Values outside the enumerations answer "" and are
// ignored. For the user-interface thread only.
enum class TLXOPagePropertyKind : uint8_t;
enum class TLXOPagePropertyRange : uint8_t;
enum class TLXOUnit : uint8_t;
constexpr int32_t kPagePropertyKindCount = 7;
constexpr int32_t kPagePropertyRangeCount = 10;
const std::string& PagePropertyKindName(TLXOPagePropertyKind kind);
void SetPagePropertyKindName(TLXOPagePropertyKind kind, const std::string& text);
const std::string& PagePropertyRangeName(TLXOPagePropertyRange range);
void SetPagePropertyRangeName(TLXOPagePropertyRange range, const std::string& text);
TLXOUnit& DefaultMeasureUnit();

// Hex digits: whether a code is one, its value and its value times 16.
bool IsHexDigit(uint8_t c);
uint8_t HexDigitValue(uint8_t c);
uint8_t HexDigitHighValue(uint8_t c);
// The value of two hex digits; 255 when either is not a hex digit.
uint8_t HexPairValue(uint8_t high, uint8_t low);
// Decodes up to PairCount pairs of Source from SourceOffset (0-based) into
// Target from TargetOffset, stopping before the first pair with a non-hex
// character or at the end of Source. Answers the bytes written; SourceOffset
// is left at the position reached.
int32_t HexDecodeBuffer(std::string_view source, int32_t& sourceOffset, uint8_t* target,
                        int32_t pairCount, int32_t targetOffset);
// Replaces the stream's hex text by the decoded bytes (position 0); true when
// every pair decoded, also for a stream shorter than 2 bytes, which stays as
// it is.
bool HexDecodeStream(platform::TMemoryStream& stream);

// 8-bit text in a code page to 16-bit text and back (code page 0: the
// process code page; 2: Mac Roman). Characters a code page lacks become "?".
std::u16string AnsiToWide(int32_t codePage, std::string_view text);
std::string WideToAnsi(int32_t codePage, std::u16string_view text);

// Appends the roman numeral of Number (nothing below 1).
void AppendRoman(int32_t number, bool lowerCase, std::string& text);
// List-number text: mode 1 decimal, 2 and 3 upper and lower roman, 4 and 5
// upper and lower letters (a..z, aa..zz, then again), 23 "0" and the
// decimal text; other modes give "".
std::string NumberToText(int32_t number, int32_t mode);

// Scales a size to fit a box (also up); answers the divisor; sizes of 0 or
// less stay and answer 1.
float ScaleToFit(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight);
// 16-bit hash: rotate left by 5, XOR the byte into the low 8 bits.
uint16_t RotateXorHash16(const uint8_t* buffer, int32_t length);
// The colour mixed with white: 100 percent keeps it, 0 gives white.
TColor TintColor(TColor color, int32_t percent);
// Fills the list with the non-empty comma-separated parts, blanks kept.
void SplitCommaList(platform::TStrings& list, std::string_view text);

// The language-change procedures: 11 slots; a procedure is never listed
// twice; an add beyond 11 is ignored. For the user-interface thread only.
using TLXOLanguageProc = void (*)();
void RegisterLanguageCallback(TLXOLanguageProc proc, bool add);
// The registered procedures in slot order (empty slots are nullptr).
TLXOLanguageProc LanguageCallback(int32_t slot);
constexpr int32_t kLanguageCallbackSlots = 11;

// Colour of a colour text: "" or "transparent" give the default; "cl" names
// (clRed, clWindow); the sixteen HTML names; "#RRGGBB"; nine characters
// "#" or "$" then xxBBGGRR; anything else, an unknown "cl" name included,
// gives the default.
TColor ParseColor(const std::string& text, TColor defaultColor);
// The CSS text of a colour: "transparent" for no colour (0x1FFFFFFF), the
// HTML name of the sixteen basic colours, else "#RRGGBB" in upper case.
std::string CSSColorText(TColor color);
// The HTML text of a colour: "transparent" for no colour (0x1FFFFFFF), the
// HTML name of the sixteen basic colours, else "#rrggbb" in lower case;
// system colours are resolved first.
std::string ColorToHTML(TColor color);

// The width raised to the border type's minimum (type 1 gives 0).
int32_t MinBorderWidth(int32_t borderType, int32_t width);

int32_t CmToTwips(double cm);
int32_t InchToTwips(double inches);
double TwipsToCm(int32_t twips);
void SwapIntegers(int32_t& a, int32_t& b);

// Upper or lower case of one 16-bit character by Unicode case mapping.
char16_t ChangeCharCase(char16_t c, bool upper);

// Splits a CSS selector into prefix (before ":"), id, class and tag; false
// when a part holds a character other than an ASCII letter or digit.
bool SplitCSSSelector(std::string_view selector, std::string& prefix, std::string& id,
                      std::string& cls, std::string& tag);

// Called for each selector of a rule (Comment false) and for each comment
// (no selector, the comment with its markers, Comment true).
using TLXOCSSRuleCallback =
    std::function<void(const std::string& selector, const std::string& declarations, bool comment)>;
// Splits CSS text into rules and comments; the list (when given) gets
// "#selector=declarations" per rule, "*" + a block comment and "/" + a line
// comment. False when a quote met a line end or a second "{" appeared.
bool ParseCSSRules(std::string_view text, platform::TStrings* list,
                   const TLXOCSSRuleCallback& callback);

}  // namespace richtext
