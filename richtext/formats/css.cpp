// The CSS parser: rules, declarations and atoms, lengths in twips and
// colours, and the mappings onto text styles and character attributes.
#include "richtext/formats/css.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/linked.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

// The property table, by index; 0 is the placeholder of unknown names.
const char* const kProperties[kCSSPropertyCount + 1] = {
    "XXnameXX",
    "direction",
    "font",
    "font-family",
    "font-size",
    "font-style",
    "font-variant",
    "font-weight",
    "ime-mode",
    "layout-grid",
    "layout-grid-char",
    "layout-grid-line",
    "layout-grid-mode",
    "layout-grid-type",
    "letter-spacing",
    "line-break",
    "line-height",
    "min-height",
    "ruby-align",
    "ruby-overhang",
    "ruby-position",
    "text-align",
    "text-autospace",
    "text-decoration",
    "text-indent",
    "text-justify",
    "text-kashida-space",
    "text-overflow",
    "text-transform",
    "text-underline-position",
    "unicode-bidi",
    "vertical-align",
    "white-space",
    "word-break",
    "word-spacing",
    "word-wrap",
    "writing-mode",
    "background-attachment",
    "background-color",
    "background-image",
    "background-position",
    "background-position-x",
    "background-position-y",
    "background-repeat",
    "color",
    "border",
    "border-bottom",
    "border-bottom-color",
    "border-bottom-style",
    "border-bottom-width",
    "border-collapse",
    "border-color",
    "border-left",
    "border-left-color",
    "border-left-style",
    "border-left-width",
    "border-right",
    "border-right-color",
    "border-right-style",
    "border-right-width",
    "border-style",
    "border-top",
    "border-top-color",
    "border-top-style",
    "border-top-width",
    "border-width",
    "clear",
    "float",
    "layout-flow",
    "margin",
    "margin-bottom",
    "margin-left",
    "margin-right",
    "margin-top",
    "padding",
    "padding-bottom",
    "padding-left",
    "padding-right",
    "padding-top",
    "scrollbar-3dlight-color",
    "scrollbar-arrow-color",
    "scrollbar-base-color",
    "scrollbar-darkshadow-color",
    "scrollbar-face-color",
    "scrollbar-highlight-color",
    "scrollbar-shadow-color",
    "table-layout",
    "zoom",
    "list-style",
    "list-style-image",
    "list-style-position",
    "list-style-type",
    "clip",
    "height",
    "left",
    "overflow",
    "overflow-x",
    "overflow-y",
    "position",
    "right",
    "top",
    "visibility",
    "width",
    "z-index",
    "page-break-after",
    "page-break-before",
    "tabstop",
    "tabstop-left",
    "tabstop-right",
    "tabstop-center",
    "tabstop-decimal",
    "page-rotate",
    "mso-style-next",
    "mso-style-parent",
};

// Property indices the mappings use.
namespace Prop {
// Each constant is the position of its name in kProperties, counted from 0: "font" is the third
// entry, so Font is 2. CSSPropertyIndex hands out these positions and the mappings switch on them,
// so a name inserted in the middle of the table shifts every constant after it. New names fit at
// the end, with kCSSPropertyCount raised to match.
constexpr int32_t Font = 2, FontFamily = 3, FontSize = 4, FontStyle = 5, FontVariant = 6,
                  FontWeight = 7, LineHeight = 16, TextAlign = 21, TextDecoration = 23,
                  TextIndent = 24, TextTransform = 28, VerticalAlign = 31, BackgroundColor = 38,
                  BackgroundImage = 39, Color = 44, Border = 45, BorderBottom = 46,
                  BorderBottomColor = 47, BorderBottomStyle = 48, BorderBottomWidth = 49,
                  BorderColor = 51, BorderLeft = 52, BorderLeftColor = 53, BorderLeftStyle = 54,
                  BorderLeftWidth = 55, BorderRight = 56, BorderRightColor = 57,
                  BorderRightStyle = 58, BorderRightWidth = 59, BorderStyle = 60, BorderTop = 61,
                  BorderTopColor = 62, BorderTopStyle = 63, BorderTopWidth = 64, BorderWidth = 65,
                  Margin = 69, MarginBottom = 70, MarginLeft = 71, MarginRight = 72, MarginTop = 73,
                  Padding = 74, PaddingBottom = 75, PaddingLeft = 76, PaddingRight = 77,
                  PaddingTop = 78, ListStyle = 88, Width = 102, PageBreakAfter = 104,
                  PageBreakBefore = 105, TabStop = 106, TabStopLeft = 107, TabStopRight = 108,
                  TabStopCenter = 109, TabStopDecimal = 110, MsoStyleNext = 112,
                  MsoStyleParent = 113;
}  // namespace Prop

// Colours are stored with blue in the high byte and red in the low one, the reverse of the order
// CSS writes them in.
struct TNamedColor {
    const char* Name;
    platform::TColor Color;  // 0x00BBGGRR
};
// The byte order shows in "blue", 0xFF0000 here but #0000FF in a style sheet, and in "maroon",
// 0x000080 here but #800000 there.
const TNamedColor kNamedColors[] = {
    {"aqua", 0xFFFF00},    {"black", 0x000000}, {"blue", 0xFF0000},   {"fuchsia", 0xFF00FF},
    {"gray", 0x808080},    {"green", 0x008000}, {"lime", 0x00FF00},   {"maroon", 0x000080},
    {"navy", 0x800000},    {"olive", 0x008080}, {"purple", 0x800080}, {"red", 0x0000FF},
    {"silver", 0xC0C0C0},  {"teal", 0x808000},  {"white", 0xFFFFFF},  {"yellow", 0x00FFFF},
    {"magenta", 0xFF00FF},
};

// List-style names and the numbering mode each sets; later rows win.
struct TListStyle {
    const char* Name;
    int32_t Mode;
};
// ApplyCSSToStyle walks the whole table and sets the mode for each name the declaration holds, so
// the table order decides and not the order in the source. With "decimal none" the row "none" sets
// 0 first and the row "decimal" then sets 1.
const TListStyle kListStyles[] = {
    {"none", 0},        {"circle", 24},
    {"disc", 19},       {"decimal", 1},
    {"upper-roman", 2}, {"lower-roman", 3},
    {"upper-alpha", 4}, {"lower-alpha", 5},
    {"square", 16},     {"decimal-leading-zero", 23},
};

// The border styles of a side and the border type each gives.
struct TBorderStyle {
    const char* Name;
    int32_t Type;
};
// Several names share a type, so a type cannot be turned back into the name it came from.
// BorderTypeOf takes the first match and compares without regard to case.
const TBorderStyle kBorderStyles[] = {
    {"none", 1},    {"hidden", 1}, {"dotted", 5}, {"dashed", 6},  {"double", 4}, {"groove", 8},
    {"grooved", 8}, {"ridge", 12}, {"inset", 8},  {"outset", 12}, {"solid", 0},
};

// Style bits of CharStyleMask and CharStyleON.
constexpr int32_t kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8, kSuper = 16, kSub = 32,
                  kUpperCase = 128, kSmallCaps = 256;

// Longest run of digits taken before and after the point.
constexpr int32_t kMaxDigits = 9;
// Small enough that the rounded result fits an int32_t on either side of zero, which the cast in
// RoundClamped relies on.
constexpr double kTwipsLimit = 1073741824.0;  // 2^30
// Margins and paddings below this many twips are raised to it.
constexpr int32_t kLowestMargin = -36;
// A side's width counts only below this many twips.
constexpr int32_t kWidestSide = 360;
// The size "font-size" takes for a value that is no length: 11 points.
constexpr int32_t kDefaultSizeTwips = 220;

// One setting for the whole process. An atom keeps its pixel value and unit and converts at each
// ToTwips call, so a change here also alters the result of atoms parsed earlier.
std::atomic<int32_t> gPixelsPerInch{96};

// The cast to unsigned matters where char is signed: bytes from 128 up, as in accented letters,
// would be negative and count as blanks without it. Control characters, line breaks and NUL do
// count as blanks.
bool IsBlank(char c) {
    return static_cast<uint8_t>(c) < 33;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ASCII letters only, whatever the locale. An atom that starts with a byte from 128 up therefore
// does not become an identifier by this test.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of Count hex digits from From; -1 when one is not a hex digit.
int64_t HexValue(const std::string& text, size_t from, size_t count) {
    // The whole range is checked before the loop, so the index stays inside the text. A text that
    // is too short gives the same -1 as a bad digit.
    if (from + count > text.size()) return -1;
    int64_t value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const int32_t d = HexDigit(text[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Compares without regard to case, so "URL(" matches "url(".
bool StartsWithNoCase(const std::string& text, size_t from, const char* prefix) {
    const std::string_view p(prefix);
    // The length test has to come first: substr throws when the start lies past the end, and the
    // && keeps it from being reached for a non-empty prefix.
    return text.size() - std::min(from, text.size()) >= p.size() &&
           platform::SameText(std::string_view(text).substr(from, p.size()), p);
}

// Rounds halves away from zero after limiting the value, so 2.5 gives 3 and -2.5 gives -3.
// Limiting comes first because lround has no defined result for a value outside the range of long.
int32_t RoundClamped(double value, double limit) {
    // A NaN passes through clamp unchanged and cannot be rounded, so it is turned into 0
    // beforehand.
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -limit, limit)));
}

// A number without trailing zeros ("1.5", "2", "-0.25").
std::string NumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    // The four fixed decimals guarantee a point in the text, and the trimming of zeros stops
    // there. So 100 goes from "100.0000" to "100." to "100" and keeps its own zeros.
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00001 prints as "-0.0000" and is trimmed to "-0"; the sign
    // is dropped here.
    return s == "-0" ? std::string("0") : s;
}

// The parts must already be within 0 to 255; a larger one would spill into the byte of its
// neighbour.
platform::TColor RGBColor(int64_t r, int64_t g, int64_t b) {
    return static_cast<platform::TColor>((b << 16) | (g << 8) | r);
}

// "rgb(r, g, b)": three numbers (a number followed by "%" is a share of
// 255) as "#rrggbb"; missing numbers count 0.
std::string RGBText(const std::string& text, size_t from) {
    // The parts start at 0 and a part that finds no digits stays 0. The scan does not step over
    // ")", so in "rgb(10)" the second and third parts stop at the bracket and remain 0.
    int64_t parts[3] = {0, 0, 0};
    size_t i = from;
    for (int64_t& part : parts) {
        while (i < text.size() && (IsBlank(text[i]) || text[i] == ',')) ++i;
        double value = 0;
        int32_t digits = 0;
        bool point = false;
        double scale = 1;
        // Whole digits beyond the ninth are dropped without scaling the value. That does no harm
        // here, since such a number is limited to 255 anyway.
        for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
            if (text[i] == '.') {
                point = true;
            } else if (!point && digits < kMaxDigits) {
                value = value * 10 + (text[i] - '0');
                ++digits;
            } else if (point && scale > 1e-6) {
                scale /= 10;
                value += (text[i] - '0') * scale;
            }
        }
        if (i < text.size() && text[i] == '%') {
            // In "rgb(100%, 50%, 0)" the 50 becomes 127.5 and is rounded to 128, so the result is
            // "#FF8000".
            value = value * 255 / 100;
            ++i;
        }
        // Limiting to one byte keeps each part at two hex digits, which the size of the buffer
        // below depends on. After this the rest of the part is skipped up to a blank, comma or
        // closing bracket, so stray characters do not leak into the next part.
        part = std::clamp<int64_t>(std::llround(value), 0, 255);
        while (i < text.size() && !IsBlank(text[i]) && text[i] != ',' && text[i] != ')') ++i;
    }
    // Exactly enough for "#", six digits and the terminating NUL.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<unsigned>(parts[0]),
                  static_cast<unsigned>(parts[1]), static_cast<unsigned>(parts[2]));
    return hex;
}

// Text between a quote at From and its closing quote (a doubled quote
// stands for one); to the end when it is not closed.
std::string Unquoted(const std::string& text, size_t from) {
    const char quote = text[from];
    std::string out;
    for (size_t i = from + 1; i < text.size(); ++i) {
        if (text[i] == quote) {
            // Looks one character ahead: in "a""b" the second and third quotes add one quote to
            // the result and the scan goes on, giving a"b. A quote followed by anything else ends
            // the string.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                out += quote;
                ++i;
                continue;
            }
            break;
        }
        out += text[i];
    }
    return out;
}

// Takes off one pair of matching quotes after trimming the outside. A lone quote character is
// shorter than two and stays as it is, and blanks inside the quotes are kept.
std::string StripQuotes(std::string text) {
    text = platform::Trim(text);
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

// ---- Tables ----

int32_t CSSPropertyIndex(const std::string& name) {
    // Starts at 1 so that the placeholder entry can never be matched, which leaves 0 free to mean
    // an unknown name. The comparison ignores case.
    for (int32_t i = 1; i <= kCSSPropertyCount; ++i)
        if (platform::SameText(name, kProperties[i])) return i;
    return 0;
}

// An index outside the table yields the placeholder name, so callers need no null check for a bad
// index.
const char* CSSPropertyName(int32_t index) {
    return index >= 1 && index <= kCSSPropertyCount ? kProperties[index] : kProperties[0];
}

int32_t CSSPixelsPerInch() {
    return gPixelsPerInch.load();
}

// Zero and negative values are ignored because ToTwips divides by this number.
void SetCSSPixelsPerInch(int32_t value) {
    if (value > 0) gPixelsPerInch.store(value);
}

// On a name that is not in the table the colour argument is left untouched, so the return value
// must be checked.
bool CSSNamedColor(const std::string& name, platform::TColor& color) {
    for (const TNamedColor& c : kNamedColors)
        if (platform::SameText(name, c.Name)) {
            color = c.Color;
            return true;
        }
    return false;
}

// ---- Atoms ----

void TLXOCSSParserAtom::Parse(const std::string& source) {
    // The kind is decided by how the text begins, and the order of the tests matters: "url(" and
    // "rgb(" start with letters and must be recognised before the general test for identifiers.
    // Whatever is none of these is read as a number with a unit.
    size_t start = 0;
    while (start < source.size() && static_cast<uint8_t>(source[start]) <= 32) ++start;
    Text = source.substr(start);
    Value = 0;
    Kind = CSSAtom::Unknown;
    if (Text.empty()) return;
    const char first = Text[0];
    if (first == '"' || first == '\'') {
        Kind = CSSAtom::String;
        const std::string inner = Unquoted(Text, 0);
        // For an empty string the Text keeps its two quote characters; FontFamily strips them
        // later and passes the name over.
        if (!inner.empty()) Text = inner;
        return;
    }
    if (StartsWithNoCase(Text, 0, "url(")) {
        Kind = CSSAtom::URL;
        // The search starts behind "url(". Without a closing bracket the rest of the text is the
        // address, and quotes around the address are removed, so url("a b.png") gives a b.png.
        const size_t close = Text.find(')', 4);
        Text =
            StripQuotes(Text.substr(4, close == std::string::npos ? std::string::npos : close - 4));
        return;
    }
    if (StartsWithNoCase(Text, 0, "rgb(")) {
        Kind = CSSAtom::Identifier;
        // The colour is rewritten as "#RRGGBB" and becomes an ordinary identifier, so AsColor
        // needs no case of its own for "rgb(". AsCSS then writes this form, too.
        Text = RGBText(Text, 4);
        return;
    }
    if (IsLetter(first) || first == '#') {
        // The text is kept as written; whether it is a colour, a keyword or a name is left to the
        // method that reads it.
        Kind = CSSAtom::Identifier;
        return;
    }
    // A number: digits, a point or comma before the decimals, a sign flip
    // for each "-"; then its unit.
    double whole = 0, decimals = 0, scale = 1;
    // For "1.5pt" the 1 goes to the whole part, the point switches to decimals, the 5 adds 0.5,
    // and the loop stops at "p" with the unit "pt" left over.
    int32_t wholeDigits = 0;
    bool negative = false, point = false;
    size_t i = 0;
    for (; i < Text.size(); ++i) {
        const char c = Text[i];
        if (c == '-') {
            // Each minus flips the sign wherever it stands among the digits, so "--5" is 5.
            negative = !negative;
        } else if (c == '.' || c == ',') {
            // A comma counts as a decimal point, but a declaration is split at commas before its
            // atoms are parsed, so this serves a text given to the atom directly.
            point = true;
        } else if (IsDigit(c)) {
            // Digits after the ninth are ignored, which bounds the value: "1234567890" reads as
            // 123456789.
            if (!point && wholeDigits < kMaxDigits) {
                whole = whole * 10 + (c - '0');
                ++wholeDigits;
            } else if (point && scale > 1e-9) {
                scale /= 10;
                decimals += (c - '0') * scale;
            }
        } else {
            break;
        }
    }
    Value = (negative ? -1 : 1) * (whole + decimals);
    // What follows the number is the unit, compared in lower case. An unlisted one such as "em"
    // leaves the kind at Unknown although Value already holds the number, so readers must look at
    // the kind first.
    const std::string unit = platform::LowerCase(platform::Trim(Text.substr(i)));
    if (unit.empty())
        Kind = point ? CSSAtom::Number : CSSAtom::Integer;
    else if (unit == "%")
        Kind = CSSAtom::Percent;
    else if (unit == "in")
        Kind = CSSAtom::Inches;
    else if (unit == "pt")
        Kind = CSSAtom::Points;
    else if (unit == "px")
        Kind = CSSAtom::Pixels;
    else if (unit == "mm")
        Kind = CSSAtom::Millimetres;
    else if (unit == "cm")
        Kind = CSSAtom::Centimetres;
}

// Converts by 1440 twips to the inch and 20 to the point: 12pt gives 240, 16px at 96 pixels per
// inch also 240, and 10mm gives 566.93, rounded to 567. The mode matters for numbers without a
// unit and for nothing else.
int32_t TLXOCSSParserAtom::ToTwips(int32_t mode) const {
    double twips = 0;
    switch (Kind) {
        case CSSAtom::Points:
            twips = Value * 20;
            break;
        case CSSAtom::Pixels:
            twips = Value * 1440 / CSSPixelsPerInch();
            break;
        case CSSAtom::Inches:
            twips = Value * 1440;
            break;
        case CSSAtom::Millimetres:
            twips = Value * 1440 / 25.4;
            break;
        case CSSAtom::Centimetres:
            twips = Value * 1440 / 2.54;
            break;
        case CSSAtom::Integer:
        case CSSAtom::Number:
            // A bare number means points in mode 1 and inches in any other mode: 12 gives 240
            // twips for a font size but 17280 for an indent.
            twips = mode == 1 ? Value * 20 : Value * 1440;
            break;
        default:
            // Percentages, words and unknown units have no length. The 0 cannot be told from a
            // real zero, so callers test the kind before they convert.
            return 0;
    }
    return RoundClamped(twips, kTwipsLimit);
}

// Gives the number as written with its unit dropped, so 12pt is 12 and not 240. Kinds that are not
// listed throw an exception, so a caller must be prepared for that with input it has not checked.
int32_t TLXOCSSParserAtom::AsInteger() const {
    switch (Kind) {
        case CSSAtom::Points:
        case CSSAtom::Pixels:
        case CSSAtom::Inches:
        case CSSAtom::Integer:
        case CSSAtom::Number:
            return RoundClamped(Value, kTwipsLimit);
        default:
            throw platform::Exception("Wrong value type " + std::to_string(Kind));
    }
}

// Answers kNoColor for whatever it cannot read, and the forms are tried from names to hex digits.
platform::TColor TLXOCSSParserAtom::AsColor() const {
    if (IsNumber()) {
        // A bare number is taken as a finished colour value with red in the low byte, so 255 is
        // red. Negative numbers and those above 0xFFFFFF are no colours.
        const int32_t value = RoundClamped(Value, kTwipsLimit);
        return value >= 0 && value <= 0xFFFFFF ? static_cast<platform::TColor>(value) : kNoColor;
    }
    if (!IsWord()) return kNoColor;
    // A name starting with "cl" is tried as an identifier of the platform first. If it is not
    // known there, the text still goes through the CSS names and hex forms below.
    if (Text.size() >= 3 && StartsWithNoCase(Text, 0, "cl")) {
        platform::TColor color = 0;
        if (platform::IdentToColor(Text, color)) return platform::ColorToRGB(color);
    }
    const std::string text = platform::Trim(Text);
    platform::TColor named = 0;
    if (CSSNamedColor(text, named)) return named;
    if (text.size() == 7 && text[0] == '#') {
        // "#FF8000" is read as 0xFF8000 and taken apart into 255, 128 and 0, because the stored
        // colour needs the bytes in reverse: 0x0080FF.
        const int64_t rgb = HexValue(text, 1, 6);
        if (rgb >= 0) return RGBColor(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    if (text.size() == 4 && text[0] == '#') {
        // Multiplying by 17 doubles the hex digit: in "#F80" the 8 becomes 136, which is 0x88, so
        // the short form equals "#FF8800".
        const int64_t r = HexValue(text, 1, 1), g = HexValue(text, 2, 1), b = HexValue(text, 3, 1);
        if (r >= 0 && g >= 0 && b >= 0) return RGBColor(r * 17, g * 17, b * 17);
    }
    // Eight digits are already in the stored order, so the last six are taken over without
    // swapping: "$000000FF" is red. The first two must be hex digits but do not enter the result.
    if (text.size() == 9 && (text[0] == '#' || text[0] == '$')) {
        const int64_t bgr = HexValue(text, 3, 6);
        if (bgr >= 0 && HexValue(text, 1, 2) >= 0) return static_cast<platform::TColor>(bgr);
    }
    return kNoColor;
}

// Lengths come out as a plain count of twips with bare numbers left as they are: "12pt" gives
// "240". AsCSS is the counterpart that keeps the unit.
std::string TLXOCSSParserAtom::AsText() const {
    if (IsLength()) return std::to_string(ToTwips(0));
    if (Kind == CSSAtom::Percent) return NumberText(Value) + "%";
    if (IsNumber()) return NumberText(Value);
    return Text;
}

std::string TLXOCSSParserAtom::AsCSS() const {
    switch (Kind) {
        case CSSAtom::Points:
            return NumberText(Value) + "pt";
        case CSSAtom::Pixels:
            return NumberText(Value) + "px";
        case CSSAtom::Inches:
            return NumberText(Value) + "in";
        case CSSAtom::Millimetres:
            return NumberText(Value) + "mm";
        case CSSAtom::Centimetres:
            return NumberText(Value) + "cm";
        case CSSAtom::Percent:
            // Percentages are written as whole numbers here, so 12.5% becomes "13%", while AsText
            // keeps the decimals.
            return std::to_string(RoundClamped(Value, kTwipsLimit)) + "%";
        case CSSAtom::Integer:
        case CSSAtom::Number:
            return NumberText(Value);
        case CSSAtom::String:
            return "\"" + Text + "\"";
        case CSSAtom::URL:
            return "url(" + Text + ")";
        default:
            // Identifiers and values of unknown kind go out as they were read, so a unit the
            // parser does not know, as in "2em", survives being written again.
            return Text;
    }
}

// ---- Declarations ----

void TLXOCSSParserStyleElement::Parse(const std::string& source) {
    // Everything of an earlier parse is reset first, so an element can be parsed again; atom
    // pointers handed out by GetAtom are invalid from here on.
    FAtoms.clear();
    Property = 0;
    Comment.clear();
    const std::string text = platform::Trim(source);
    if (text.compare(0, 2, "/*") == 0) {
        Kind = kBlockComment;
        std::string inner = text.substr(2);
        // The end mark is removed only if it is there, so a comment that is never closed keeps all
        // its text.
        if (inner.size() >= 2 && inner.compare(inner.size() - 2, 2, "*/") == 0)
            inner.resize(inner.size() - 2);
        Comment = platform::Trim(inner);
        Name.clear();
        return;
    }
    if (text.compare(0, 2, "//") == 0) {
        Kind = kLineComment;
        Comment = platform::Trim(text.substr(2));
        Name.clear();
        return;
    }
    Kind = kDeclaration;
    const size_t colon = text.find(':');
    // Without a colon the position is npos and substr takes the whole text, which then counts as
    // the name.
    Name = platform::Trim(text.substr(0, colon));
    Property = CSSPropertyIndex(Name);
    if (Property == 0) {
        // A name with a dot gets a second try with its first dot read as a dash, so "font.size"
        // finds "font-size". Name keeps the written form, while PropertyName answers the one from
        // the table.
        if (const size_t dot = Name.find('.'); dot != std::string::npos) {
            std::string dashed = Name;
            dashed[dot] = '-';
            Property = CSSPropertyIndex(dashed);
        }
    }
    // Such a declaration has a name and perhaps a property but no atoms, and so has one with
    // nothing after the colon. Readers therefore have to expect GetAtom(0) to be null.
    if (colon == std::string::npos) return;
    // Further colons before the value are skipped along with blanks, so "color:: red" still yields
    // the value "red".
    size_t i = colon + 1;
    while (i < text.size() && (text[i] == ':' || IsBlank(text[i]))) ++i;
    const std::string value = platform::TrimRight(text.substr(i));
    if (value.empty()) return;
    // Blank pieces are dropped here, so a stored atom has been parsed from non-blank text.
    auto add = [&](const std::string& atomText) {
        const std::string trimmed = platform::Trim(atomText);
        if (trimmed.empty()) return;
        auto atom = std::make_unique<TLXOCSSParserAtom>();
        atom->Parse(trimmed);
        FAtoms.push_back(std::move(atom));
    };
    // A value without blanks and commas is a single atom and needs no splitting.
    bool separated = false;
    for (char c : value) separated = separated || c == ',' || IsBlank(c);
    if (!separated) {
        add(value);
        return;
    }
    // Atoms from left to right: a quoted value to its closing quote, any
    // other to the next blank or comma outside parentheses, so that
    // "rgb(1, 2, 3)" and "url(a b.png)" stay one atom.
    size_t p = 0;
    const size_t n = value.size();
    while (p < n) {
        while (p < n && (IsBlank(value[p]) || value[p] == ',')) ++p;
        if (p >= n) break;
        const size_t begin = p;
        if (value[p] == '"' || value[p] == '\'') {
            // The closing quote must be the same character as the opening one, so an apostrophe
            // inside double quotes does not end the name. An unclosed quote takes the rest of the
            // value.
            const size_t close = value.find(value[p], p + 1);
            p = close == std::string::npos ? n : close + 1;
        } else {
            // In "1px solid rgb(1, 2, 3)" the blanks and commas after the bracket are seen at
            // depth 1 and do not split, which gives three atoms. A stray ")" cannot push the depth
            // below 0, and an unclosed "(" takes the rest of the value.
            int32_t depth = 0;
            for (; p < n; ++p) {
                const char c = value[p];
                if (c == '(') ++depth;
                if (c == ')' && depth > 0) --depth;
                if (depth == 0 && (IsBlank(c) || c == ',')) break;
            }
        }
        add(value.substr(begin, p - begin));
    }
}

// A known property is answered in the spelling of the table, whatever case the source used; an
// unknown one as it was written.
std::string TLXOCSSParserStyleElement::PropertyName() const {
    return Property > 0 ? std::string(CSSPropertyName(Property)) : Name;
}

// Null for an index out of range. The element keeps ownership, and the pointer holds until the
// next Parse.
TLXOCSSParserAtom* TLXOCSSParserStyleElement::GetAtom(int32_t index) const {
    return index >= 0 && index < AtomCount() ? FAtoms[static_cast<size_t>(index)].get() : nullptr;
}

// Looks at the first atom alone and falls back to the default when it is missing or not a word, as
// with a number.
std::string TLXOCSSParserStyleElement::ValueText(const std::string& defaultValue) const {
    const TLXOCSSParserAtom* atom = GetAtom(0);
    return atom && atom->IsWord() ? atom->Text : defaultValue;
}

int32_t TLXOCSSParserStyleElement::ValueTwipsAt(int32_t index, int32_t defaultValue,
                                                int32_t mode) const {
    const TLXOCSSParserAtom* atom = GetAtom(index);
    // The default covers both a missing atom and one that is neither length nor number. A real
    // zero passes through as 0 and does not turn into the default.
    return atom && (atom->IsLength() || atom->IsNumber()) ? atom->ToTwips(mode) : defaultValue;
}

platform::TColor TLXOCSSParserStyleElement::ValueColor(platform::TColor defaultValue) const {
    const TLXOCSSParserAtom* atom = GetAtom(0);
    if (!atom) return defaultValue;
    const platform::TColor color = atom->AsColor();
    // An unreadable colour and a missing one look the same to the caller. To tell them from a real
    // colour, the mappings pass kNoColor itself as the default.
    return color == TLXOCSSParserAtom::kNoColor ? defaultValue : color;
}

// Tests the first atom only, ignoring case: for "underline line-through" it is true for
// "underline" and false for "line-through". HasIdent searches all atoms.
bool TLXOCSSParserStyleElement::IsValue(const std::string& text) const {
    const TLXOCSSParserAtom* atom = GetAtom(0);
    return atom && atom->IsWord() && platform::SameText(atom->Text, text);
}

bool TLXOCSSParserStyleElement::HasIdent(const std::string& text) const {
    for (const auto& atom : FAtoms)
        if (atom->IsWord() && platform::SameText(atom->Text, text)) return true;
    return false;
}

std::string TLXOCSSParserStyleElement::AsText() const {
    // Both comment kinds are written in the block form. A "//" comment would swallow whatever is
    // put behind it on the same line.
    if (Kind != kDeclaration) return "/* " + Comment + " */";
    std::string out = PropertyName() + ":";
    // Each atom is followed by a blank, the last one included, so the text ends in a blank.
    for (const auto& atom : FAtoms) out += atom->AsCSS() + " ";
    return out;
}

std::string TLXOCSSParserStyleElement::AsList(bool withName) const {
    if (Kind != kDeclaration) return "/* " + Comment + " */";
    std::string out = withName ? PropertyName() + ":" : std::string();
    // Joined by commas with none at the end, as lists of fonts need it: "font-family:Arial,serif".
    for (size_t i = 0; i < FAtoms.size(); ++i) out += (i ? "," : "") + FAtoms[i]->AsCSS();
    return out;
}

// ---- Rules ----

TLXOCSSParserStyle::~TLXOCSSParserStyle() = default;

// Null outside the range; the rule keeps ownership and ParseDeclarations destroys the old
// elements.
TLXOCSSParserStyleElement* TLXOCSSParserStyle::GetDeclaration(int32_t index) const {
    return index >= 0 && index < DeclarationCount()
               ? FDeclarations[static_cast<size_t>(index)].get()
               : nullptr;
}

void TLXOCSSParserStyle::AddDeclaration(const std::string& text) {
    // Empty pieces, such as those between the semicolons of ";;", leave no element behind.
    if (platform::Trim(text).empty()) return;
    auto element = std::make_unique<TLXOCSSParserStyleElement>();
    element->Parse(text);
    // Declarations of unknown properties are stored as well, with Property 0; the mappings pass
    // over them.
    FDeclarations.push_back(std::move(element));
}

// Cuts the text into declarations and comments and hands each piece to AddDeclaration. Errors do
// not stop it: it goes on with what it can read and clears AllOK.
void TLXOCSSParserStyle::ParseDeclarations(const std::string& source) {
    FDeclarations.clear();
    AllOK = true;
    // The hook runs when the old declarations are gone and AllOK is set, and before any text is
    // read. Its partner AfterParse runs when all declarations are in place.
    BeforeParse();
    // Quotes around the whole text are removed, layer by layer, so that a quoted attribute value
    // is read as declarations and not as one long string.
    std::string text = source;
    while (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
           text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    const size_t n = text.size();
    size_t i = 0;
    auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
    while (i < n) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '/' && at(i + 1) == '*') {
            const size_t close = text.find("*/", i + 2);
            const size_t end = close == std::string::npos ? n : close + 2;
            // The markers are passed along, since the element recognises a comment by them. An
            // unclosed comment reaches to the end of the text.
            AddDeclaration(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (text[i] == '/' && at(i + 1) == '/') {
            // Stops before the line break, which the main loop then skips as a blank.
            size_t end = i;
            while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
            AddDeclaration(text.substr(i, end - i));
            i = end;
            continue;
        }
        // One declaration up to ";" or "}" outside quotes and comments.
        std::string declaration;
        // The state of one declaration. In "font-family: 'A;B'; color: red" the first semicolon
        // lies inside quotes and is kept, and the second one ends the declaration.
        char quote = 0;
        int32_t colons = 0;
        int32_t depth = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            if (quote) {
                // A string may not run over a line end. The quote is treated as closed there, so a
                // forgotten quote cannot swallow the declarations that follow; the line break
                // itself is dropped.
                if (c == '\r' || c == '\n') {
                    quote = 0;
                    AllOK = false;
                    continue;
                }
                if (c == quote) quote = 0;
                declaration += c;
                continue;
            }
            if (c == ';' || c == '}') {
                // The end mark is consumed here because break skips the increment of the loop;
                // otherwise the next round would begin with it.
                ++i;
                break;
            }
            if (c == '/' && at(i + 1) == '*') {
                const size_t close = text.find("*/", i + 2);
                // One less than the end of the comment, since continue still adds 1. Comments
                // inside a declaration are dropped, unlike those between declarations, which
                // become elements.
                i = (close == std::string::npos ? n : close + 2) - 1;
                continue;
            }
            // A line comment, but not the "//" of an address in "url(...)".
            if (c == '/' && at(i + 1) == '/' && depth == 0) {
                while (i + 1 < n && text[i + 1] != '\r' && text[i + 1] != '\n') ++i;
                continue;
            }
            if (c == '"' || c == '\'') quote = c;
            // The depth tells the "//" and ":" of an address in brackets from a comment and from a
            // second declaration.
            if (c == '(') ++depth;
            if (c == ')' && depth > 0) --depth;
            // A second colon outside brackets hints at a missing semicolon, as in "color: red
            // font-size: 12pt". The text still goes in as one declaration, and AllOK reports the
            // doubt.
            if (c == ':' && ++colons == 2 && depth == 0) AllOK = false;
            declaration += c;
        }
        AddDeclaration(declaration);
    }
    AfterParse();
}

// ---- Parser ----

TLXOCSSParser::TLXOCSSParser(TLXOCSSRuleFactory ruleClass, TLXOCustomTextReader* reader)
    : FRuleClass(ruleClass ? ruleClass : &MakeCSSRule<TLXOCSSParserStyle>), FReader(reader) {}

TLXOCSSParser::~TLXOCSSParser() = default;

void TLXOCSSParser::Clear() {
    // Destroys the rules, so pointers obtained from GetRule or AddRule are invalid afterwards.
    FRules.clear();
}

bool TLXOCSSParser::Parse(const std::string& text) {
    // Each parse starts afresh; rules of an earlier text are not kept. ParseCSSRules finds the
    // rules and calls back for each one, and its result is passed on.
    Clear();
    return ParseCSSRules(text, nullptr,
                         [this](const std::string& selector, const std::string& declarations,
                                bool comment) { AddRule(selector, declarations, comment); });
}

// Null outside the range; the parser keeps ownership.
TLXOCSSParserStyle* TLXOCSSParser::GetRule(int32_t index) const {
    return index >= 0 && index < RuleCount() ? FRules[static_cast<size_t>(index)].get() : nullptr;
}

// For a comment the declarations argument carries the comment's text and the selector is not used.
TLXOCSSParserStyle* TLXOCSSParser::AddRule(const std::string& selector,
                                           const std::string& declarations, bool comment) {
    // The factory given to the constructor decides the class of the rule. That is how a rule can
    // be a TLXOCSSParserStyleLXO, which IsCharRule looks for.
    std::unique_ptr<TLXOCSSParserStyle> rule = FRuleClass(FReader);
    if (comment) {
        rule->IsComment = true;
        // No declarations are parsed for a comment, so applying such a rule changes nothing in the
        // style.
        rule->CommentText = declarations;
    } else {
        rule->Selector = platform::Trim(selector);
        // The parts of the selector are filled in before the declarations are parsed, so they are
        // already there when BeforeParse and AfterParse run.
        SplitCSSSelector(rule->Selector, rule->Prefix, rule->ID, rule->Class, rule->Tag);
        rule->ParseDeclarations(declarations);
    }
    FRules.push_back(std::move(rule));
    // The vector holds pointers to the rules, so the answer stays good while more rules are added,
    // until Clear or the next Parse.
    return FRules.back().get();
}

// ---- Mappings ----

namespace {

using Element = TLXOCSSParserStyleElement;

// The font names of a declaration joined by ",": surrounding quotes and a
// leading "@" removed, "MS Sans Serif" read as "Arial".
std::string FontFamily(const Element& e) {
    std::string names;
    for (int32_t i = 0; i < e.AtomCount(); ++i) {
        std::string name = StripQuotes(e.GetAtom(i)->Text);
        // The "@" goes before the comparison below, so "@MS Sans Serif" is replaced as well.
        if (!name.empty() && name[0] == '@') name.erase(0, 1);
        if (platform::SameText(name, "ms sans serif")) name = "Arial";
        if (name.empty()) continue;
        // Empty names were skipped before, so no doubled comma can arise: "@MS Mincho", "", serif
        // gives "MS Mincho,serif".
        names += (names.empty() ? "" : ",") + name;
    }
    return names;
}

// A point has 20 twips, so one twip is five hundredths: 240 twips give 1200. The limit of 13107
// twips is applied before multiplying and makes 65535 the largest result, the most a 16-bit slot
// holds; negative sizes become 0.
int32_t FontSizeOf(int32_t twips) {
    return std::clamp(twips, 0, 65535 / 5) * 5;  // hundredths of a point
}

// The character style bits a declaration switches on (Set) and off (Clear).
void StyleBitsOf(const Element& e, int32_t& set, int32_t& clear) {
    // A value that is not recognised leaves both at 0, and the callers then change nothing. At
    // most one of the two is set by a declaration.
    set = clear = 0;
    switch (e.Property) {
        case Prop::FontStyle:
            if (e.IsValue("normal")) clear = kItalic;
            if (e.IsValue("italic") || e.IsValue("oblique")) set = kItalic;
            break;
        case Prop::FontVariant:
            if (e.IsValue("normal")) clear = kSmallCaps;
            if (e.IsValue("small-caps")) set = kSmallCaps;
            break;
        case Prop::FontWeight:
            if (e.IsValue("normal") || e.IsValue("lighter")) clear = kBold;
            if (e.IsValue("bold") || e.IsValue("bolder")) set = kBold;
            // A numeric weight counts as bold from 600 up: 700 sets the bit, 400 clears it. The
            // words above do not match a number, so the cases do not overlap.
            if (const TLXOCSSParserAtom* a = e.GetAtom(0); a && a->Kind == CSSAtom::Integer)
                (a->Value >= 600 ? set : clear) = kBold;
            break;
        default:
            break;
    }
}

// A rule of another class counts as a paragraph rule. The answer decides where vertical-align and
// background-color go in both mappings.
bool IsCharRule(const TLXOCSSParserStyle& rule) {
    const auto* lxo = dynamic_cast<const TLXOCSSParserStyleLXO*>(&rule);
    return lxo && lxo->CharRule;
}

// The border type of a side's style name; -1 for "inherit" and unknown
// names.
int32_t BorderTypeOf(const std::string& name) {
    for (const TBorderStyle& s : kBorderStyles)
        if (platform::SameText(name, s.Name)) return s.Type;
    return -1;
}

// The attribute codes and the flag of one border side, so that ApplySide can serve every side with
// the same code.
struct TSide {
    uint8_t Type, Width, Color;
    int32_t Flag;
};
const TSide kLeft{AttrCode::BorderTypeL, AttrCode::BorderWidthL, AttrCode::BorderColorL,
                  kBorderFlagLeft};
const TSide kTop{AttrCode::BorderTypeT, AttrCode::BorderWidthT, AttrCode::BorderColorT,
                 kBorderFlagTop};
const TSide kRight{AttrCode::BorderTypeR, AttrCode::BorderWidthR, AttrCode::BorderColorR,
                   kBorderFlagRight};
const TSide kBottom{AttrCode::BorderTypeB, AttrCode::BorderWidthB, AttrCode::BorderColorB,
                    kBorderFlagBottom};
// All sides at once use the general type, width and colour codes instead of the four separate
// ones, and 15 sets four flag bits together.
const TSide kAllSides{AttrCode::BorderType, AttrCode::BorderWidth, AttrCode::BorderColor, 15};

// A side's width: the first atom that is a length below 360 twips.
bool SideWidth(const Element& e, int32_t& width) {
    // Bare numbers are read as inches here, so 1 gives 1440 twips and is passed over, while 0 is a
    // valid width. The search then goes on with the next atom; without a match the width argument
    // is not touched.
    for (int32_t i = 0; i < e.AtomCount(); ++i) {
        const TLXOCSSParserAtom* a = e.GetAtom(i);
        if (!a->IsLength() && !a->IsNumber()) continue;
        const int32_t twips = a->ToTwips(0);
        if (twips < kWidestSide) {
            width = twips;
            return true;
        }
    }
    return false;
}

// The style ('s', "-style"), width ('w', "-width"), colour ('c', "-color")
// or all three (0, the shorthand) of one side or of all sides; answers the
// flag bits to add.
int32_t ApplySide(const Element& e, TLXOTextStyle* style, const TSide& side, char part) {
    int32_t flags = 0;
    if (part == 's' || part == 0) {
        if (part == 's') {
            // The first atom decides; an unknown name gives 0.
            const std::string name = e.ValueText(std::string());
            // With "inherit" the type stays as it is, though the side's flag is still added below.
            if (!platform::SameText(name, "inherit")) {
                const int32_t type = BorderTypeOf(name);
                style->SetAttr(side.Type, type < 0 ? 0 : type);
            }
        } else {
            for (int32_t i = 0; i < e.AtomCount(); ++i) {
                const TLXOCSSParserAtom* a = e.GetAtom(i);
                // The words may come in any order: each is tried as a border style first and as a
                // colour second, and one that is neither is ignored. Lengths are left to the width
                // part further down.
                if (!a->IsWord()) continue;
                const int32_t type = BorderTypeOf(a->Text);
                if (type >= 0) {
                    style->SetAttr(side.Type, type);
                } else if (const platform::TColor c = a->AsColor();
                           c != TLXOCSSParserAtom::kNoColor) {
                    style->SetAttrColor(side.Color, c);
                }
            }
        }
        // Naming a side in a style or shorthand declaration turns it on even if no type was
        // recognised.
        flags |= side.Flag;
    }
    // A colour by itself adds no flag, so "border-left-color" does not make a side appear.
    if (part == 'c') {
        const platform::TColor c = e.ValueColor(TLXOCSSParserAtom::kNoColor);
        if (c != TLXOCSSParserAtom::kNoColor) style->SetAttrColor(side.Color, c);
    }
    // For "1px solid red" at 96 pixels per inch the part above has set type 0 and the colour
    // 0x0000FF, and this one sets the width 15.
    if (part == 'w' || part == 0) {
        int32_t width = 0;
        if (SideWidth(e, width)) {
            style->SetAttr(side.Width, width);
            flags |= side.Flag;
        }
    }
    return flags;
}

// "margin" and "padding": one to four values (top, right, bottom, left as
// CSS orders them); values that are no lengths leave their sides alone.
void ApplyBox(const Element& e, TLXOTextStyle* style, uint8_t top, uint8_t right, uint8_t bottom,
              uint8_t left) {
    // Values after the fourth are ignored. With no value at all the row index n - 1 would be
    // negative, hence the early return.
    const int32_t n = std::min(e.AtomCount(), 4);
    if (n == 0) return;
    // The value index of each side for 1, 2, 3 and 4 values.
    static const int32_t kOrder[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    const uint8_t codes[4] = {top, right, bottom, left};
    for (int32_t side = 0; side < 4; ++side) {
        // Each entry in row n - 1 is below n, so the atom exists. With "1pt 2pt" top and bottom
        // take value 0, which is 20 twips, and right and left take value 1, which is 40.
        const TLXOCSSParserAtom* a = e.GetAtom(kOrder[n - 1][side]);
        if (!a->IsLength() && !a->IsNumber()) continue;
        // A negative value is allowed down to -36 twips, so -5pt, or -100 twips, is stored as -36.
        style->SetAttr(codes[side], std::max(a->ToTwips(0), kLowestMargin));
    }
}

// The form for a single side, with the same lower limit as ApplyBox. A missing value or a word
// such as "auto" leaves the attribute alone.
void ApplyMargin(const Element& e, TLXOTextStyle* style, uint8_t code) {
    const TLXOCSSParserAtom* a = e.GetAtom(0);
    if (a && (a->IsLength() || a->IsNumber()))
        style->SetAttr(code, std::max(a->ToTwips(0), kLowestMargin));
}

// Each length in the list adds one tab: "1in 2in" gives tabs at 1440 and 2880 twips. Atoms that
// are no lengths or numbers are passed over.
void ApplyTabs(const Element& e, TLXOTextStyle* style, TTabKind kind) {
    for (int32_t i = 0; i < e.AtomCount(); ++i) {
        const TLXOCSSParserAtom* a = e.GetAtom(i);
        if (a->IsLength() || a->IsNumber()) style->TabAdd(a->ToTwips(0), kind, 0, 0);
    }
}

// "background-image": the picture of "url(...)" found in the document's
// folder (nothing outside it) and kept by the style; the document owns the
// picture object.
void ApplyPicture(const Element& e, TLXOCustomTextReader* reader, TLXOTextStyle* style) {
    const TLXOCSSParserAtom* a = e.GetAtom(0);
    // A picture needs a document to own it and a base folder to be found in, so a rule parsed
    // without a reader skips the property.
    if (!reader || !reader->Document || !a || a->Kind != CSSAtom::URL || a->Text.empty()) return;
    TLXORTFDataCollection* doc = reader->Document;
    const std::string path = ContainedLinkedFile(a->Text, doc->BasePath);
    if (path.empty()) return;
    const TLXOObjectClass* cls = FindObjectClassFor(doc, platform::ExtractFileExt(path));
    if (!cls) return;
    // The object is held by the unique_ptr until it has loaded; if loading fails it is destroyed
    // here, and neither the document nor the style has seen it.
    std::unique_ptr<TLXOObject> object = cls->Create(doc);
    if (!object->LoadFromFile(path)) return;
    // Ownership passes to the document's object list, and the style then refers to the same
    // object. Deleting it through the style would free it twice.
    TLXOObject* kept = object.release();
    doc->Objects()->Add(kept);
    style->SetEmbeddedObject(kept);
}

// The bytes of the text are read as Windows code page 1252, whatever the code page of the system.
std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(1252, text);
}

}  // namespace

// Applies the declarations in source order, so a later one overrides an earlier one that sets the
// same attribute. A null style does nothing; without props there is no font table and fonts are
// skipped. Attributes the rule does not mention keep their values, except where two attributes
// exclude each other.
void ApplyCSSToStyle(const TLXOCSSParserStyle& rule, TLXORTFProps* props, TLXOTextStyle* style,
                     int32_t numberLevel) {
    if (!style) return;
    const bool charRule = IsCharRule(rule);
    // Collects the sides turned on by the separate border properties; they are written once after
    // the loop.
    int32_t borderFlags = 0;
    for (int32_t d = 0; d < rule.DeclarationCount(); ++d) {
        const Element& e = *rule.GetDeclaration(d);
        if (e.Kind != Element::kDeclaration) continue;
        switch (e.Property) {
            case Prop::Font:
                for (int32_t i = 0; i < e.AtomCount(); ++i) {
                    const TLXOCSSParserAtom* a = e.GetAtom(i);
                    // A number without a unit is not taken as a size here, so in "font: 700 12pt"
                    // the 700 does not become one.
                    if (a->IsLength()) {
                        style->SetAttr(AttrCode::CharFontSize, FontSizeOf(a->ToTwips(1)));
                    } else if (a->Kind == CSSAtom::Identifier) {
                        const platform::TColor c = a->AsColor();
                        if (c != TLXOCSSParserAtom::kNoColor)
                            style->SetAttrColor(AttrCode::CharColor, c);
                    } else if (a->Kind == CSSAtom::String && props) {
                        const int32_t font = props->GetFontNr(a->Text);
                        // A negative number means there is no font to set, and the style keeps the
                        // one it has.
                        if (font >= 0) style->SetAttr(AttrCode::CharFont, font);
                    }
                }
                break;
            case Prop::FontFamily:
                if (props) {
                    const std::string names = FontFamily(e);
                    const int32_t font = names.empty() ? -1 : props->GetFontNr(names);
                    if (font >= 0) style->SetAttr(AttrCode::CharFont, font);
                }
                break;
            case Prop::FontSize:
                // This property sets a size even if its value is a word: "font-size: large" takes
                // the default of 220 twips, stored as 1100.
                style->SetAttr(AttrCode::CharFontSize,
                               FontSizeOf(e.ValueTwipsAt(0, kDefaultSizeTwips, 1)));
                break;
            case Prop::FontStyle:
            case Prop::FontVariant:
            case Prop::FontWeight: {
                int32_t set = 0, clear = 0;
                StyleBitsOf(e, set, clear);
                if (set) style->SetCharStyles(set);
                if (clear) style->ClearCharStyles(clear);
                break;
            }
            case Prop::LineHeight: {
                const TLXOCSSParserAtom* a = e.GetAtom(0);
                // Line height is held either as a percentage or as a distance. Each branch deletes
                // the attribute of the other, so a style never ends up with both from this
                // property; "120%" stores 120.
                if (a && a->Kind == CSSAtom::Percent) {
                    style->SetAttr(AttrCode::LineHeight, RoundClamped(a->Value, kAttrValueMax));
                    style->DeleteAttr(AttrCode::SpaceBetween);
                } else if (a && (a->IsLength() || a->IsNumber())) {
                    style->SetAttr(AttrCode::SpaceBetween, a->ToTwips(0));
                    style->DeleteAttr(AttrCode::LineHeight);
                }
                break;
            }
            case Prop::TextAlign: {
                // The position in the list is the attribute value: left 0, center 1, right 2,
                // justify 3. Reordering the names would change the meaning of the stored numbers.
                static const char* const kAlign[] = {"left", "center", "right", "justify"};
                for (int32_t i = 0; i < 4; ++i)
                    if (e.IsValue(kAlign[i])) style->SetAttr(AttrCode::Alignment, i);
                break;
            }
            case Prop::TextDecoration:
                if (e.IsValue("normal") || e.IsValue("none"))
                    style->ClearCharStyles(kUnderline | kStrikeOut);
                else if (e.IsValue("underline"))
                    style->SetCharStyles(kUnderline);
                else if (e.IsValue("line-through"))
                    style->SetCharStyles(kStrikeOut);
                break;
            case Prop::TextIndent:
                if (const TLXOCSSParserAtom* a = e.GetAtom(0);
                    a && (a->IsLength() || a->IsNumber()))
                    style->SetAttr(AttrCode::IndentFirst, a->ToTwips(0));
                break;
            case Prop::VerticalAlign:
                // In a character rule the property means raised or lowered text, in any other rule
                // the vertical position of the content, with 0 for top, 1 for middle and 2 for
                // bottom.
                if (charRule) {
                    if (e.IsValue("normal") || e.IsValue("baseline")) {
                        style->ClearCharStyles(kSuper | kSub);
                    } else if (e.IsValue("super")) {
                        // Superscript and subscript exclude each other, so setting one clears the
                        // other, which an earlier declaration may have set.
                        style->SetCharStyles(kSuper);
                        style->ClearCharStyles(kSub);
                    } else if (e.IsValue("sub")) {
                        style->SetCharStyles(kSub);
                        style->ClearCharStyles(kSuper);
                    }
                } else {
                    static const char* const kVert[] = {"top", "middle", "bottom"};
                    for (int32_t i = 0; i < 3; ++i)
                        if (e.IsValue(kVert[i])) style->SetAttr(AttrCode::VertAlignment, i);
                }
                break;
            case Prop::BackgroundColor: {
                const platform::TColor c = e.ValueColor(TLXOCSSParserAtom::kNoColor);
                // An unreadable colour leaves the background as it was, the shading included.
                if (c == TLXOCSSParserAtom::kNoColor) break;
                if (charRule) {
                    style->SetAttrColor(AttrCode::CharBGColor, c);
                } else {
                    style->SetAttrColor(AttrCode::BGColor, c);
                    style->SetAttr(AttrCode::ShadingValue, 100);
                }
                break;
            }
            case Prop::BackgroundImage:
                ApplyPicture(e, rule.Reader, style);
                break;
            case Prop::Color: {
                const platform::TColor c = e.ValueColor(TLXOCSSParserAtom::kNoColor);
                if (c != TLXOCSSParserAtom::kNoColor) style->SetAttrColor(AttrCode::CharColor, c);
                break;
            }
            case Prop::Border:
                for (int32_t i = 0; i < e.AtomCount(); ++i) {
                    const TLXOCSSParserAtom* a = e.GetAtom(i);
                    if (a->IsLength()) {
                        const int32_t width = a->ToTwips(1);
                        // The shorthand writes width and colour to the four separate sides but the
                        // type to the general code.
                        for (uint8_t code : {AttrCode::BorderWidthL, AttrCode::BorderWidthT,
                                             AttrCode::BorderWidthR, AttrCode::BorderWidthB})
                            style->SetAttr(code, width);
                        // Only a width turns the sides on in this property. The bits go straight
                        // to the style and do not pass through borderFlags.
                        style->SetAttrBits(AttrCode::BorderFlags, 15);
                    } else if (a->IsWord()) {
                        static const TBorderStyle kTypes[] = {
                            {"solid", 0}, {"double", 4}, {"dashed", 6}, {"dotted", 5}};
                        // Keeps a word already understood as a border type from being looked up as
                        // a colour as well.
                        bool typed = false;
                        for (const TBorderStyle& t : kTypes)
                            if (platform::SameText(a->Text, t.Name)) {
                                style->SetAttr(AttrCode::BorderType, t.Type);
                                typed = true;
                            }
                        const platform::TColor c =
                            typed ? TLXOCSSParserAtom::kNoColor : a->AsColor();
                        if (c != TLXOCSSParserAtom::kNoColor)
                            for (uint8_t code : {AttrCode::BorderColorL, AttrCode::BorderColorT,
                                                 AttrCode::BorderColorR, AttrCode::BorderColorB})
                                style->SetAttrColor(code, c);
                    }
                }
                break;
            case Prop::BorderLeft:
                borderFlags |= ApplySide(e, style, kLeft, 0);
                break;
            case Prop::BorderTop:
                borderFlags |= ApplySide(e, style, kTop, 0);
                break;
            case Prop::BorderRight:
                borderFlags |= ApplySide(e, style, kRight, 0);
                break;
            case Prop::BorderBottom:
                borderFlags |= ApplySide(e, style, kBottom, 0);
                break;
            case Prop::BorderLeftStyle:
                borderFlags |= ApplySide(e, style, kLeft, 's');
                break;
            case Prop::BorderTopStyle:
                borderFlags |= ApplySide(e, style, kTop, 's');
                break;
            case Prop::BorderRightStyle:
                borderFlags |= ApplySide(e, style, kRight, 's');
                break;
            case Prop::BorderBottomStyle:
                borderFlags |= ApplySide(e, style, kBottom, 's');
                break;
            case Prop::BorderStyle:
                borderFlags |= ApplySide(e, style, kAllSides, 's');
                break;
            case Prop::BorderLeftColor:
                // The result is dropped because the colour part of ApplySide adds no flags.
                ApplySide(e, style, kLeft, 'c');
                break;
            case Prop::BorderTopColor:
                ApplySide(e, style, kTop, 'c');
                break;
            case Prop::BorderRightColor:
                ApplySide(e, style, kRight, 'c');
                break;
            case Prop::BorderBottomColor:
                ApplySide(e, style, kBottom, 'c');
                break;
            case Prop::BorderColor:
                ApplySide(e, style, kAllSides, 'c');
                break;
            case Prop::BorderLeftWidth:
                borderFlags |= ApplySide(e, style, kLeft, 'w');
                break;
            case Prop::BorderTopWidth:
                borderFlags |= ApplySide(e, style, kTop, 'w');
                break;
            case Prop::BorderRightWidth:
                borderFlags |= ApplySide(e, style, kRight, 'w');
                break;
            case Prop::BorderBottomWidth:
                borderFlags |= ApplySide(e, style, kBottom, 'w');
                break;
            case Prop::BorderWidth:
                borderFlags |= ApplySide(e, style, kAllSides, 'w');
                break;
            case Prop::Margin:
                // The codes are given in the order top, right, bottom, left. "margin: 6pt 0 12pt"
                // sets the space before to 120, the space after to 240 and both indents to 0.
                ApplyBox(e, style, AttrCode::SpaceBefore, AttrCode::IndentRight,
                         AttrCode::SpaceAfter, AttrCode::IndentLeft);
                break;
            case Prop::MarginTop:
                ApplyMargin(e, style, AttrCode::SpaceBefore);
                break;
            case Prop::MarginBottom:
                ApplyMargin(e, style, AttrCode::SpaceAfter);
                break;
            case Prop::MarginLeft:
                ApplyMargin(e, style, AttrCode::IndentLeft);
                break;
            case Prop::MarginRight:
                ApplyMargin(e, style, AttrCode::IndentRight);
                break;
            case Prop::Padding:
                ApplyBox(e, style, AttrCode::PaddingTop, AttrCode::PaddingRight,
                         AttrCode::PaddingBottom, AttrCode::PaddingLeft);
                break;
            case Prop::PaddingTop:
                ApplyMargin(e, style, AttrCode::PaddingTop);
                break;
            case Prop::PaddingBottom:
                ApplyMargin(e, style, AttrCode::PaddingBottom);
                break;
            case Prop::PaddingLeft:
                ApplyMargin(e, style, AttrCode::PaddingLeft);
                break;
            case Prop::PaddingRight:
                ApplyMargin(e, style, AttrCode::PaddingRight);
                break;
            case Prop::ListStyle:
                for (const TListStyle& s : kListStyles)
                    if (e.HasIdent(s.Name)) style->SetAttr(AttrCode::NumberMode, s.Mode);
                break;
            case Prop::Width: {
                const TLXOCSSParserAtom* a = e.GetAtom(0);
                // Percentages are stored in hundredths, so 50% becomes 5000 and 12.5% keeps its
                // fraction as 1250. A length goes to a separate attribute in twips.
                if (a && a->Kind == CSSAtom::Percent)
                    style->SetAttr(AttrCode::ColWidthPercent,
                                   RoundClamped(a->Value * 100, kAttrValueMax));
                else if (a && (a->IsLength() || a->IsNumber()))
                    style->SetAttr(AttrCode::ColWidth, a->ToTwips(0));
                break;
            }
            case Prop::PageBreakAfter:
                if (e.IsValue("always")) style->SetAttrBits(AttrCode::ParFlags, kParFlagBreakAfter);
                break;
            case Prop::PageBreakBefore:
                if (!e.IsValue("always")) break;
                // A paragraph records the break in its own state; any other style has a flag bit
                // for it.
                if (auto* par = dynamic_cast<TParagraph*>(style))
                    par->State().Include(kParPageBreak);
                else
                    style->SetAttrBits(AttrCode::ParFlags, kParFlagBreakBefore);
                break;
            case Prop::TabStop:
            case Prop::TabStopLeft:
                ApplyTabs(e, style, TTabKind::tkLeft);
                break;
            case Prop::TabStopRight:
                ApplyTabs(e, style, TTabKind::tkRight);
                break;
            case Prop::TabStopCenter:
                ApplyTabs(e, style, TTabKind::tkCenter);
                break;
            case Prop::TabStopDecimal:
                ApplyTabs(e, style, TTabKind::tkDecimal);
                break;
            case Prop::MsoStyleNext:
            case Prop::MsoStyleParent:
                // The name has to be a single atom, so one with blanks must be quoted: "Heading 1"
                // without quotes makes two atoms and is ignored.
                if (e.AtomCount() == 1)
                    style->SetAttrString(e.Property == Prop::MsoStyleNext
                                             ? AttrCode::NextStyle
                                             : AttrCode::UnresolvedStyle,
                                         Wide(e.GetAtom(0)->Text));
                break;
            default:
                break;
        }
    }
    // Written once at the end, so sides named in different declarations, such as
    // "border-left-style" and "border-top-width", are turned on together.
    if (borderFlags != 0) style->SetAttrBits(AttrCode::BorderFlags, borderFlags);
    // A level of 0 or less means no numbering level was asked for and leaves the attribute alone.
    if (numberLevel > 0) style->SetAttr(AttrCode::NumberLevel, numberLevel);
}

namespace {

// A slot of the character record is 16 bits wide. Limiting the value keeps a larger one from
// wrapping around to an unrelated small number, and negative ones become 0.
uint16_t Clamp16(int32_t value) {
    return static_cast<uint16_t>(std::clamp(value, 0, 65535));
}

// The palette entry of a colour as a character attribute holds it: black
// is entry 15, entry 0 means no colour.
uint16_t PaletteEntry(TLXORTFProps* props, platform::TColor color) {
    // Black is settled before the palette is consulted, so it works without props, too. Any other
    // colour without props gives 0, and so does a negative number from the palette.
    if (color == 0) return 15;
    return props ? Clamp16(props->GetColorNr(color)) : 0;
}

// Two slots work together: the mask says which styles are decided, the other which of those are
// on. A style switched off must therefore stay in the mask. Starting from bold on, with mask 1 and
// on 1, clearing italic gives mask 3 and on 1.
void SetStyleBits(TLXOCharAttrEntry& record, int32_t set, int32_t clear) {
    if (!set && !clear) return;
    // The present slots are read first so that the bits add to those of earlier declarations; a
    // missing slot counts as 0.
    int32_t decided =
        record.Has(AttrCode::CharStyleMask) ? record.Slot(AttrCode::CharStyleMask) : 0;
    int32_t on = record.Has(AttrCode::CharStyleON) ? record.Slot(AttrCode::CharStyleON) : 0;
    decided |= set | clear;
    // Clearing is applied last, so it wins for a bit that is in both arguments.
    on = (on | set) & ~clear;
    record.SetSlot(AttrCode::CharStyleMask, Clamp16(decided));
    record.SetSlot(AttrCode::CharStyleON, Clamp16(on));
}

}  // namespace

// The counterpart of ApplyCSSToStyle for a single character record: it handles character
// properties and passes over borders, margins and other paragraph properties. Values go into
// 16-bit slots, and colours are stored as palette numbers instead of colour values.
void ApplyCSSToCharAttr(const TLXOCSSParserStyle& rule, TLXORTFProps* props,
                        TLXOCharAttrEntry& record) {
    const bool charRule = IsCharRule(rule);
    for (int32_t d = 0; d < rule.DeclarationCount(); ++d) {
        const Element& e = *rule.GetDeclaration(d);
        if (e.Kind != Element::kDeclaration) continue;
        switch (e.Property) {
            case Prop::Font:
                for (int32_t i = 0; i < e.AtomCount(); ++i) {
                    const TLXOCSSParserAtom* a = e.GetAtom(i);
                    // Bare numbers count as sizes here and mean points, so "font: 12" stores 1200.
                    // If several sizes are given, the last one stays.
                    if (a->IsLength() || a->IsNumber()) {
                        record.SetSlot(AttrCode::CharFontSize, Clamp16(FontSizeOf(a->ToTwips(1))));
                    } else if (a->Kind == CSSAtom::String && props) {
                        const int32_t font = props->GetFontNr(a->Text);
                        if (font >= 0) record.SetSlot(AttrCode::CharFont, Clamp16(font));
                    }
                }
                break;
            case Prop::FontFamily:
                if (props) {
                    const std::string names = FontFamily(e);
                    const int32_t font = names.empty() ? -1 : props->GetFontNr(names);
                    if (font >= 0) record.SetSlot(AttrCode::CharFont, Clamp16(font));
                }
                break;
            case Prop::FontSize:
                // As in the style mapping, a value that is no length still sets a size, the
                // default of 1100.
                record.SetSlot(AttrCode::CharFontSize,
                               Clamp16(FontSizeOf(e.ValueTwipsAt(0, kDefaultSizeTwips, 1))));
                break;
            case Prop::FontStyle:
            case Prop::FontVariant:
            case Prop::FontWeight: {
                int32_t set = 0, clear = 0;
                StyleBitsOf(e, set, clear);
                SetStyleBits(record, set, clear);
                break;
            }
            case Prop::TextDecoration:
                if (e.IsValue("none") || e.IsValue("normal"))
                    SetStyleBits(record, 0, kUnderline);
                else if (e.IsValue("underline"))
                    SetStyleBits(record, kUnderline, 0);
                else if (e.IsValue("line-through"))
                    SetStyleBits(record, kStrikeOut, 0);
                break;
            case Prop::TextTransform:
                // Capitals are a single style bit, so "capitalize" is shown like "uppercase", and
                // "lowercase" just switches the bit off.
                if (e.IsValue("none") || e.IsValue("lowercase"))
                    SetStyleBits(record, 0, kUpperCase);
                else if (e.IsValue("uppercase") || e.IsValue("capitalize"))
                    SetStyleBits(record, kUpperCase, 0);
                break;
            case Prop::VerticalAlign:
                // In a paragraph rule this property concerns the position of the content, which a
                // character record does not hold.
                if (!charRule) break;
                if (e.IsValue("super"))
                    SetStyleBits(record, kSuper, 0);
                else if (e.IsValue("normal") || e.IsValue("baseline"))
                    SetStyleBits(record, 0, kSuper | kSub);
                else if (e.IsValue("sub"))
                    SetStyleBits(record, kSub, 0);
                break;
            case Prop::BackgroundColor:
                // For an unreadable colour white is looked up in the palette, so a character rule
                // with this property sets the slot in any case.
                if (charRule)
                    record.SetSlot(AttrCode::CharBGColor,
                                   PaletteEntry(props, e.ValueColor(0xFFFFFF)));
                break;
            case Prop::Color:
                // An unreadable or missing colour counts as black and stores entry 15, whereas
                // ApplyCSSToStyle leaves the colour alone then.
                record.SetSlot(AttrCode::CharColor, PaletteEntry(props, e.ValueColor(0)));
                break;
            default:
                break;
        }
    }
}

}  // namespace richtext
