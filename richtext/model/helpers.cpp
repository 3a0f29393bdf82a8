// Helper routines and tables of the rich-text model.
#include "richtext/model/helpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"

namespace richtext {

namespace {

// A name may stand in several rows; the earliest row decides its code when Entities builds the
// indexes.
struct Entity {
    const char* Name;
    int32_t Code;
};

// Built on the first call and kept for the life of the program. The row order matters, because the
// indexes keep the first code for a name.
const std::vector<Entity>& EntityTable() {
    static const std::vector<Entity> kTable = [] {
        std::vector<Entity> t = {
            {"quot", 34},  {"amp", 38},   {"lt", 60},     {"gt", 62},
            {"8364", 128}, {"copy", 169}, {"euro", 8364}, {"trade", 153},
            {"8260", 47},  {"frasl", 47}, {"ndash", 150}, {"mdash", 151},
        };
        static const char* const kLatin1[96] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
            "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
        };
        // The position in the array is the code: "nbsp" at 0 gives 160, "Agrave" at 32 gives 192
        // and "yuml" at 95 gives 255. Adding or dropping a name would shift the codes of all names
        // after it.
        for (int32_t i = 0; i < 96; ++i) t.push_back({kLatin1[i], 160 + i});
        // "pound" and "shy" repeat names of the run above with the same codes, 163 and 173, so the
        // first-match rule changes nothing for them.
        const Entity tail[] = {
            {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},  {"ldquo", 8220},
            {"rdquo", 8221}, {"bdquo", 8222}, {"permil", 8240}, {"Scaron", 352},
            {"scaron", 353}, {"pound", 163},  {"shy", 173},
        };
        t.insert(t.end(), std::begin(tail), std::end(tail));
        return t;
    }();
    return kTable;
}

// Indexed by character set 0 to 256, hence 257 entries. CharsetToCodePage reads it directly and
// CodePageToCharset searches it from the start.
const std::array<int32_t, 257>& CharsetTable() {
    static const std::array<int32_t, 257> kTable = [] {
        std::array<int32_t, 257> t;
        // Sets not named below keep 1252, so the table has an answer for each index.
        t.fill(1252);
        t[77] = 2;
        t[128] = 932;
        t[129] = 949;
        t[134] = 936;
        t[136] = 950;
        t[161] = 1253;
        t[162] = 1254;
        t[163] = 1258;
        t[177] = 1255;
        t[178] = 1256;
        t[186] = 1257;
        t[204] = 1251;
        t[222] = 874;
        t[238] = 1250;
        return t;
    }();
    return kTable;
}

struct NamedColor {
    const char* Name;
    TColor Color;
};

// Red sits in the low byte and blue in the high one: "red" is 0x0000FF and "navy" is 0x800000. The
// 16 values are all different, so a search by colour finds at most one name.
const NamedColor* HTMLColors() {
    static const NamedColor kColors[16] = {
        {"aqua", 0xFFFF00},  {"navy", 0x800000},   {"black", 0x000000},   {"blue", 0xFF0000},
        {"olive", 0x008080}, {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"red", 0x0000FF},
        {"gray", 0x808080},  {"silver", 0xC0C0C0}, {"green", 0x008000},   {"teal", 0x808000},
        {"lime", 0x00FF00},  {"white", 0xFFFFFF},  {"maroon", 0x000080},  {"yellow", 0x00FFFF},
    };
    return kColors;
}

// The position of a text is the numeric value of its TLXOVCLString, so entries must keep their
// order and the empty ones must stay as place holders. The array is writable because SetLXOString
// replaces texts in it.
std::string* MessageTable() {
    static std::string kTexts[kLXOVCLStringCount] = {
        "INCH",
        "Inch",
        "Cm",
        "",
        "0",
        "RTF files (*.rtf)|*.RTF",
        "HTML files (*.htm,*.html)|*.HTM;*.HTML",
        "Text files (*.txt)|*.TXT",
        "XML files (*.xml)|*.XML",
        "CSS files (*.css)|*.CSS",
        "All files (*.*)|*.*",
        "RTF files (*.rtf)|*.RTF|HTML files (*.htm,*.html)|*.HTM;*.HTML|Webarchives "
        "(*.mht,*.msg)|*.MHT;*.MSG|Text files (*.txt)|*.TXT|Lettrix Files (*.LRX)|*.LRX|All files "
        "(*.*)|*.*",
        "Cancelled by the user",
        "Ready",
        "Reading...",
        "Writing...",
        "Formatting...",
        "Formatting page %d",
        "Clearing memory...",
        "Nothing is selected",
        "Rich Text",
        "Plain Text",
        "System error",
        "Clear all tabs",
        "Graphic Files|*.BMP;*.WMF;*.EMF;*.JPG;*.JPEG;*.GIF;*.PNG",
        "Graphic Files (*.BMP,*.WMF,*.JPG,*.GIF,*.PNG)|*.BMP;*.WMF;*.EMF;*.JPG;*.JPEG;*.GIF;*.PNG",
        "Text Files|*.TXT;*.RTF;*.HTM;*.HTML",
        "This object is not supported",
        "The graphic is not linked",
        "Delete object",
        "Insert object",
        "Save changed text?",
        "Discard the changed text?",
        "Cannot rename the file",
        "Error writing to the file",
        "Error reading the file",
        "A toolbar cannot be used recursively",
        "Wrong screen mode",
        "Text not found",
        "Undefined insert point",
        "This property is not supported",
        "Only bitmaps can be used here",
        "Wrong usage of fast append",
        "All colors in palette in use",
        "No writer for this format",
        "No reader for this format",
        "Wrong argument",
        "Input/output class error",
        "Not supported",
        "",
        "Changes",
        "Input",
        "Delete",
        "Attribute Modification",
        "Indent Modification",
        "Spacing Modification",
        "Align{ ment Modification",
        "Tabs Modification",
        "Border Modification",
        "Deletion",
        "Drag and Drop",
        "Paste",
        "Change Table",
        "Change Graphic",
        "Change Code",
        "Update Style",
        "Change Template",
        "Insert Bookmark",
        "Insert Hyperlink",
        "Insert Field",
        "Left",
        "Center",
        "Right",
        "Justified",
        "Yes",
        "No",
        "Left",
        "Center",
        "Right",
        "Decimal",
        "multiple",
        "at least",
        "exactly",
        "Custom Size",
        "Wrong format",
        "Error in the report template",
        "The Unicode mode is not activated",
        "undefined",
        "<default>",
        "Transparent",
        "Automatic",
        "<New Style...>",
        "New style name",
        "<Edit Style...>",
        "Found and replaced text %d times!",
        "Cannot insert the object",
        "Insert Text Field",
        "Fieldname",
        "Insert Mailmerge Field",
        "Fieldname",
        "Insert Bookmark",
        "Name",
        "Insert Edit Field",
        "Fieldname",
        "Insert Hyperlink",
        "Text",
        "URL",
        "Normal",
        "100%",
        "Page Width",
        "Page Height",
        "Two Pages",
        "Thumbnails",
    };
    return kTexts;
}

// Indexed by the numeric value of TLXOPagePropertyKind; the setter overwrites entries in place, so
// the order here has to follow the enumeration.
std::string* PagePropertyKindNames() {
    static std::string kNames[kPagePropertyKindCount] = {
        "Body", "Header", "Footer", "Unused", "LoadedBody", "Deleted", "OwnerSelected",
    };
    return kNames;
}

// Indexed by the numeric value of TLXOPagePropertyRange, with the same need for matching order.
std::string* PagePropertyRangeNames() {
    static std::string kNames[kPagePropertyRangeCount] = {
        "All pages",         "Odd pages",      "Even pages",
        "First page only",   "Last page only", "Not on first and last pages",
        "Not on last page",  "Named",          "Ignored",
        "Not on first page",
    };
    return kNames;
}

// The name getters return references, so their answer for an index out of range has to be an
// object that outlives the call.
const std::string& EmptyText() {
    static const std::string kEmpty;
    return kEmpty;
}

// A null entry marks a free slot; all slots start free.
TLXOLanguageProc* LanguageSlots() {
    static TLXOLanguageProc kSlots[kLanguageCallbackSlots] = {};
    return kSlots;
}

bool IsAsciiAlnum(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Values beyond the 32-bit range are held at its ends, since casting them would be undefined. With
// the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int32_t RoundToInt32(double value) {
    double r = std::nearbyint(value);  // halves to even
    // The comparison is negated so that NaN, for which every comparison is false, also ends here
    // and gives the smallest integer.
    if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

}  // namespace

namespace {

// The entity table as two indexes built once: exact names, and lower-case
// names, each giving the code of the first entry that matches (the answers
// of a scan through the table in its order).
struct EntityIndex {
    // Keeps letter case apart: "Agrave" is 192 and "agrave" is 224.
    std::unordered_map<std::string, int32_t> Exact;
    // Used only after Exact fails. Names that differ only in case share one key here, and the
    // earlier row wins: "agrave" leads to 192.
    std::unordered_map<std::string, int32_t> Folded;
    // Length in bytes of the longest name in the table.
    size_t Longest = 0;
};

const EntityIndex& Entities() {
    static const EntityIndex kIndex = [] {
        EntityIndex index;
        // emplace leaves an existing key alone, which is what makes the first row win. Assigning
        // through operator[] would let later rows replace it.
        for (const Entity& e : EntityTable()) {
            index.Exact.emplace(e.Name, e.Code);
            index.Folded.emplace(platform::LowerCase(e.Name), e.Code);
            index.Longest = std::max(index.Longest, std::string(e.Name).size());
        }
        return index;
    }();
    return kIndex;
}

}  // namespace

// Answers -1 for an unknown name but 0 for a "#" form that does not read as a number, so callers
// have to tell the two apart.
int32_t HTMLEntityToChar(const std::string& name) {
    // At most 19 characters after the "#" are read: "#65" gives 65. A lone "#" hands over an empty
    // string, as substr may start at the end of the text.
    if (!name.empty() && name[0] == '#') return platform::StrToIntDef(name.substr(1, 19), 0);
    const EntityIndex& index = Entities();
    // A name longer than the longest entry cannot match, so long input is neither hashed nor
    // lower-cased.
    if (name.size() > index.Longest) return -1;
    const auto exact = index.Exact.find(name);
    if (exact != index.Exact.end()) return exact->second;
    // Catches spellings such as "NBSP", which gives 160. A mixed spelling of a name that exists in
    // two cases gets the code of the earlier row, so "AGRAVE" gives 192.
    const auto folded = index.Folded.find(platform::LowerCase(name));
    return folded == index.Folded.end() ? -1 : folded->second;
}

// Covers the names in the table only; a numeric form starting with "#" can be longer.
size_t HTMLEntityMaxLength() {
    return Entities().Longest;
}

int32_t CharsetToCodePage(int32_t charset) {
    // Character sets outside the table, among them the -1 that CodePageToCharset gives for an
    // unknown page, take the system's ANSI code page.
    if (charset < 0 || charset > 256) return static_cast<int32_t>(platform::GetACP());
    return CharsetTable()[static_cast<size_t>(charset)];
}

// The reverse of CharsetToCodePage, except that several character sets share 1252, so going there
// and back need not return the same set.
int32_t CodePageToCharset(int32_t codePage) {
    if (codePage == 0) return -1;
    const auto& table = CharsetTable();
    // The lowest matching index wins: 1252 gives 0, because entry 0 holds the fill value, and 1251
    // gives 204.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == codePage) return static_cast<int32_t>(i);
    return -1;
}

const std::string& GetLXOString(TLXOVCLString id) {
    size_t index = static_cast<size_t>(id);
    // Converted to size_t, a negative value becomes very large, so one comparison covers both ends
    // of the range.
    if (index >= static_cast<size_t>(kLXOVCLStringCount)) return EmptyText();
    // This is a reference into the shared table, so a later SetLXOString for the same id changes
    // the text the caller sees. Copy it to keep the old one.
    return MessageTable()[index];
}

// Replaces the text for all later readers in the program; an id outside the table is ignored.
void SetLXOString(TLXOVCLString id, const std::string& text) {
    size_t index = static_cast<size_t>(id);
    if (index < static_cast<size_t>(kLXOVCLStringCount)) MessageTable()[index] = text;
}

// Like GetLXOString, returns a reference into a writable table and an empty text for a value out
// of range.
const std::string& PagePropertyKindName(TLXOPagePropertyKind kind) {
    size_t index = static_cast<size_t>(kind);
    if (index >= static_cast<size_t>(kPagePropertyKindCount)) return EmptyText();
    return PagePropertyKindNames()[index];
}

// A kind outside the table is ignored, so the write stays inside the array.
void SetPagePropertyKindName(TLXOPagePropertyKind kind, const std::string& text) {
    size_t index = static_cast<size_t>(kind);
    if (index < static_cast<size_t>(kPagePropertyKindCount)) PagePropertyKindNames()[index] = text;
}

const std::string& PagePropertyRangeName(TLXOPagePropertyRange range) {
    size_t index = static_cast<size_t>(range);
    if (index >= static_cast<size_t>(kPagePropertyRangeCount)) return EmptyText();
    return PagePropertyRangeNames()[index];
}

// Follows the same rule as the setter for kinds: a range outside the table changes nothing.
void SetPagePropertyRangeName(TLXOPagePropertyRange range, const std::string& text) {
    size_t index = static_cast<size_t>(range);
    if (index < static_cast<size_t>(kPagePropertyRangeCount))
        PagePropertyRangeNames()[index] = text;
}

// Hands out the variable itself, so assigning to the result changes the default unit for every
// later caller.
TLXOUnit& DefaultMeasureUnit() {
    static TLXOUnit unit = static_cast<TLXOUnit>(1);  // UnitIn, as the default "INCH" says
    return unit;
}

bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Gives 0 for a character that is no hex digit, the same as for '0'. Where the difference matters,
// test with IsHexDigit first, as HexPairValue and HexDecodeBuffer do.
uint8_t HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

// Places the digit in the upper four bits: 'A' gives 0xA0.
uint8_t HexDigitHighValue(uint8_t c) {
    return static_cast<uint8_t>(HexDigitValue(c) << 4);
}

// "4F" gives 79. The 255 for a bad pair is also the value of "FF", so the result alone does not
// show whether the digits were valid.
uint8_t HexPairValue(uint8_t high, uint8_t low) {
    if (!IsHexDigit(high) || !IsHexDigit(low)) return 255;
    return static_cast<uint8_t>(HexDigitHighValue(high) | HexDigitValue(low));
}

// Decodes up to pairCount digit pairs and stops at the first pair that is not hex; blanks are not
// skipped. The caller must provide room for targetOffset + pairCount bytes. sourceOffset is left
// behind the last decoded pair, so a further call can go on from there: "4A6F0" from 0 writes 0x4A
// and 0x6F, returns 2 and leaves the offset at 4.
int32_t HexDecodeBuffer(std::string_view source, int32_t& sourceOffset, uint8_t* target,
                        int32_t pairCount, int32_t targetOffset) {
    int32_t written = 0;
    // Has to come before the casts below, which would turn a negative offset into a huge index.
    if (sourceOffset < 0) sourceOffset = 0;
    // Asking for offset + 1 inside the text guarantees both digits of the pair; a single digit at
    // the end is left unread.
    while (written < pairCount && static_cast<size_t>(sourceOffset) + 1 < source.size()) {
        uint8_t h = static_cast<uint8_t>(source[static_cast<size_t>(sourceOffset)]);
        uint8_t l = static_cast<uint8_t>(source[static_cast<size_t>(sourceOffset) + 1]);
        if (!IsHexDigit(h) || !IsHexDigit(l)) break;
        target[targetOffset + written] =
            static_cast<uint8_t>(HexDigitHighValue(h) | HexDigitValue(l));
        ++written;
        sourceOffset += 2;
    }
    return written;
}

// Replaces the hex text in the stream by the bytes it stands for. When a bad digit stops the
// decoding, the stream keeps only the bytes before it and the result is false.
bool HexDecodeStream(platform::TMemoryStream& stream) {
    int64_t size = stream.Size();
    // Too short for one pair: contents and position stay as they are, and this counts as success.
    if (size < 2) return true;
    std::string_view text(reinterpret_cast<const char*>(stream.Memory()),
                          static_cast<size_t>(size));
    // The division drops an odd last character without making the result false. The cap keeps the
    // count within the 32-bit range that HexDecodeBuffer takes.
    int32_t pairs =
        static_cast<int32_t>(std::min<int64_t>(size / 2, std::numeric_limits<int32_t>::max()));
    // The text is a view of the stream's own memory, so the bytes go to a separate buffer first.
    // Clearing or writing the stream before the decoding is done would destroy the source.
    std::vector<uint8_t> decoded(static_cast<size_t>(pairs));
    int32_t offset = 0;
    int32_t written = HexDecodeBuffer(text, offset, decoded.data(), pairs, 0);
    stream.Clear();
    stream.WriteBuffer(decoded.data(), written);
    // Rewinds so that the caller reads from the first decoded byte.
    stream.SetPosition(0);
    return written == pairs;
}

// Tries the given code page first and takes an empty answer for non-empty text as a failure; then,
// as for code page 0, the system's ANSI code page is used.
std::u16string AnsiToWide(int32_t codePage, std::string_view text) {
    if (codePage != 0 && !text.empty()) {
        std::u16string r = platform::MultiByteToWide(static_cast<uint32_t>(codePage), text);
        if (!r.empty()) return r;
    }
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// Takes the same two steps as AnsiToWide in the other direction, so an unusable code page ends in
// the system's ANSI code page and not in lost text.
std::string WideToAnsi(int32_t codePage, std::u16string_view text) {
    if (codePage != 0 && !text.empty()) {
        std::string r = platform::WideToMultiByte(static_cast<uint32_t>(codePage), text, '?');
        if (!r.empty()) return r;
    }
    return platform::WideToMultiByte(platform::CP_ACP, text, '?');
}

// Adds to the text without clearing it. Numbers below 1 add nothing, and there is no upper limit:
// 5000 gives "MMMMM".
void AppendRoman(int32_t number, bool lowerCase, std::string& text) {
    static const int32_t kValues[13] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* const kUpper[13] = {"M",  "CM", "D",  "CD", "C",  "XC", "L",
                                           "XL", "X",  "IX", "V",  "IV", "I"};
    static const char* const kLower[13] = {"m",  "cm", "d",  "cd", "c",  "xc", "l",
                                           "xl", "x",  "ix", "v",  "iv", "i"};
    // The values fall from 1000 to 1 and include pairs such as 900 and 4, so taking the largest
    // that fits gives the usual form: 1994 becomes M, CM, XC, IV. The two name arrays must stay in
    // step with kValues.
    for (int32_t i = 0; i < 13 && number >= 1; ++i)
        while (number >= kValues[i]) {
            text += lowerCase ? kLower[i] : kUpper[i];
            number -= kValues[i];
        }
}

// The mode picks the numbering: 1 decimal, 2 and 3 Roman in upper and lower case, 4 and 5 letters
// in upper and lower case. Modes without a case give an empty text.
std::string NumberToText(int32_t number, int32_t mode) {
    std::string text;
    switch (mode) {
        case 1:
            return platform::IntToStr(number);
        case 2:
        case 3:
            AppendRoman(number, mode == 3, text);
            return text;
        case 4:
        case 5: {
            // Letters have no zero, so 0 and negative numbers give an empty text, as they do in
            // the Roman modes.
            if (number < 1) return text;
            char a = mode == 4 ? 'A' : 'a';
            // There are 26 one-letter and 26 * 26 two-letter labels, 702 in all. The remainder is
            // taken from number - 1 so that 702 stays "ZZ" and 703 starts again at "A".
            int32_t n = (number - 1) % 702 + 1;
            if (n <= 26) {
                text += static_cast<char>(a + n - 1);
            } else {
                // Makes the two-letter labels count from 0, so quotient and remainder by 26 are
                // the letters: 27 gives 0 and "AA", 53 gives 26 and "BA", 702 gives 675 and "ZZ".
                n -= 27;
                text += static_cast<char>(a + n / 26);
                text += static_cast<char>(a + n % 26);
            }
            return text;
        }
        case 23:
            return "0" + platform::IntToStr(number);
        default:
            return text;
    }
}

// Changes width and height in place and returns the divisor used. The larger of the two ratios
// decides, so both sides fit and the proportions stay: 400 x 100 into 200 x 200 has ratios 2 and
// 0.5, giving 200 x 50 and 2. A smaller size is enlarged, with a factor below 1.
float ScaleToFit(int32_t& width, int32_t& height, int32_t maxWidth, int32_t maxHeight) {
    // An empty or negative size is left alone; going on could make the factor 0 or negative.
    if (width <= 0 || height <= 0) return 1.0f;
    // Limits below 1 count as 1, which keeps the divisions below away from zero.
    if (maxWidth <= 0) maxWidth = 1;
    if (maxHeight <= 0) maxHeight = 1;
    float factor = std::max(static_cast<float>(height) / static_cast<float>(maxHeight),
                            static_cast<float>(width) / static_cast<float>(maxWidth));
    // A thin side can round down to 0: 1000 x 1 into 10 x 10 has the factor 100 and ends as 10 x
    // 0.
    width = RoundToInt32(static_cast<double>(static_cast<float>(width) / factor));
    height = RoundToInt32(static_cast<double>(static_cast<float>(height) / factor));
    return factor;
}

// The result depends on the order of the bytes: 1 then 2 gives 1, rotated to 32, then 34. A length
// of 0 or less gives 0 without reading the buffer.
uint16_t RotateXorHash16(const uint8_t* buffer, int32_t length) {
    uint16_t h = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Rotates left by five bits. The shift is done in int, so the cast is needed to drop the
        // bits above 16, which h >> 11 has brought back in at the bottom.
        h = static_cast<uint16_t>((h << 5) | (h >> 11));
        h ^= buffer[i];
    }
    return h;
}

// Mixes the colour with white: 100 percent keeps it and 0 gives white. Percentages outside that
// range are held at its ends.
TColor TintColor(TColor color, int32_t percent) {
    percent = std::clamp(percent, 0, 100);
    if (color == 0xFFFFFF) return color;
    TColor rgb;
    // A colour code that cannot be resolved to red, green and blue is returned unchanged, so
    // callers need not handle the exception.
    try {
        rgb = platform::ColorToRGB(color);
    } catch (const platform::Exception&) {
        return color;
    }
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t c = (rgb >> shift) & 0xFF;
        // Scales the channel's distance from white, so the result stays within 0 to 255. Black at
        // 20 percent gives 255 - 51 = 204 in each channel, 0xCCCCCC.
        int32_t tinted = 255 - platform::MulDiv(percent, 255 - c, 100);
        result |= tinted << shift;
    }
    return result;
}

// Replaces the list's contents. Empty parts are left out and blanks are kept: "a,, b" gives "a"
// and " b".
void SplitCommaList(platform::TStrings& list, std::string_view text) {
    // Every BeginUpdate needs its EndUpdate, so the handler below calls it before passing an
    // exception on; otherwise the list would stay in its updating state.
    list.BeginUpdate();
    try {
        list.Clear();
        size_t start = 0;
        // After a trailing comma start equals the size, where find is still allowed; it finds
        // nothing and the loop ends without adding a part.
        while (start <= text.size()) {
            size_t comma = text.find(',', start);
            size_t end = comma == std::string_view::npos ? text.size() : comma;
            if (end > start) list.Add(std::string(text.substr(start, end - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

// Drops the callback from its slot first and then, when adding, puts it in the first free one.
// Registering twice therefore never stores it twice, though its slot number may change.
void RegisterLanguageCallback(TLXOLanguageProc proc, bool add) {
    TLXOLanguageProc* slots = LanguageSlots();
    for (int32_t i = 0; i < kLanguageCallbackSlots; ++i)
        if (slots[i] == proc) slots[i] = nullptr;
    if (!add || !proc) return;
    // With all slots taken the callback is not stored, and nothing tells the caller.
    for (int32_t i = 0; i < kLanguageCallbackSlots; ++i)
        if (!slots[i]) {
            slots[i] = proc;
            return;
        }
}

// Null stands for a free slot as well as a number out of range, and removals leave gaps, so a
// caller going through the slots must test each one and not stop at the first null.
TLXOLanguageProc LanguageCallback(int32_t slot) {
    if (slot < 0 || slot >= kLanguageCallbackSlots) return nullptr;
    return LanguageSlots()[slot];
}

// Tries the forms in turn: empty or "transparent", platform names starting with "cl", the 16 HTML
// names, then hex digits. Text that fits none gives the default.
TColor ParseColor(const std::string& text, TColor defaultColor) {
    if (text.empty() || platform::SameText(text, "transparent")) return defaultColor;
    // The prefix is tested in lower case only. None of the HTML names starts with "cl", so
    // returning from this branch hides none of them.
    if (text.size() >= 3 && text[0] == 'c' && text[1] == 'l') {
        // A stored page may name a colour this platform does not know: it
        // takes the default instead of failing the load.
        try {
            return platform::StringToColor(text);
        } catch (const platform::EConvertError&) {
            return defaultColor;
        }
    }
    const NamedColor* names = HTMLColors();
    for (int32_t i = 0; i < 16; ++i)
        if (platform::SameText(text, names[i].Name)) return names[i].Color;
    // The caller checks the length first, as the index is not tested here. A pair that is not hex
    // counts as 255, from HexPairValue.
    auto pair = [&text](size_t at) {
        return static_cast<TColor>(
            HexPairValue(static_cast<uint8_t>(text[at]), static_cast<uint8_t>(text[at + 1])));
    };
    // The text has red first while TColor has it in the low byte, so the pairs change places:
    // "#FF8000" gives 0x0080FF.
    if (text.size() == 7 && text[0] == '#') return (pair(5) << 16) | (pair(3) << 8) | pair(1);
    // In the nine-character form the first pair is skipped and the other three keep their order,
    // the first of them going to the high byte: "$00FF0000" gives 0xFF0000.
    if (text.size() == 9 && (text[0] == '#' || text[0] == '$'))
        return (pair(3) << 16) | (pair(5) << 8) | pair(7);
    return defaultColor;
}

// Works on the value as it is, without ColorToRGB, so only the low three bytes reach the hex form.
// ColorToHTML resolves the colour first.
std::string CSSColorText(TColor color) {
    // The same value as TLXOFont::kNoColor; ColorToHTML tests for it too.
    if (color == 0x1FFFFFFF) return "transparent";
    const NamedColor* names = HTMLColors();
    for (int32_t i = 0; i < 16; ++i)
        if (names[i].Color == color) return names[i].Name;
    // Room for "#", six digits and the closing zero. The masks below keep each channel at two
    // digits, so the text always fits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(color & 0xFF),
                  static_cast<unsigned>((color >> 8) & 0xFF),
                  static_cast<unsigned>((color >> 16) & 0xFF));
    return text;
}

std::string ColorToHTML(TColor color) {
    if (color == 0x1FFFFFFF) return "transparent";
    // Must follow the test for no colour, which is not a colour to resolve. An exception from
    // ColorToRGB reaches the caller here, unlike in TintColor.
    const TColor rgb = platform::ColorToRGB(color);
    const NamedColor* names = HTMLColors();
    for (int32_t i = 0; i < 16; ++i)
        if (names[i].Color == rgb) return names[i].Name;
    char text[8];
    std::snprintf(text, sizeof text, "#%.2x%.2x%.2x", static_cast<unsigned>(rgb & 0xFF),
                  static_cast<unsigned>((rgb >> 8) & 0xFF),
                  static_cast<unsigned>((rgb >> 16) & 0xFF));
    return text;
}

// Type 1 has no width at all; types 2 to 28 get at least twice their table entry; other types keep
// the given width.
int32_t MinBorderWidth(int32_t borderType, int32_t width) {
    static const int32_t kMinimum[27] = {60, 30, 30, 10, 10, 2,  20,  10, 10,  10,  20, 50, 40, 40,
                                         40, 60, 60, 70, 90, 90, 110, 60, 100, 100, 40, 40, 10};
    if (borderType == 1) return 0;
    // The table starts at type 2, hence the offset. Type 5 reads entry 3, which is 10, so a width
    // of 15 becomes 20 and a width of 30 stays.
    if (borderType >= 2 && borderType <= 28) return std::max(width, 2 * kMinimum[borderType - 2]);
    return width;
}

// An inch is 1440 twips or 2.54 cm, which makes about 566.929 twips per centimetre. 2.54 cm rounds
// to 1440, and results too large for 32 bits are held at the limit.
int32_t CmToTwips(double cm) {
    return RoundToInt32(cm * 566.929);
}

int32_t InchToTwips(double inches) {
    return RoundToInt32(inches * 1440.0);
}

// Uses the same constant as CmToTwips, so whole twips survive the way there and back: 567 gives
// about 1.000125 cm, which rounds to 567 again.
double TwipsToCm(int32_t twips) {
    return static_cast<double>(twips) / 566.929;
}

void SwapIntegers(int32_t& a, int32_t& b) {
    std::swap(a, b);
}

char16_t ChangeCharCase(char16_t c, bool upper) {
    return upper ? platform::WideCharUpper(c) : platform::WideCharLower(c);
}

// Splits one selector into its parts: "x:p.note#top" gives prefix "x", tag "p", class "note" and
// id "top". False reports an unexpected character, but the outputs are filled all the same.
bool SplitCSSSelector(std::string_view selector, std::string& prefix, std::string& id,
                      std::string& cls, std::string& tag) {
    bool result = true;
    prefix.clear();
    id.clear();
    cls.clear();
    tag.clear();
    size_t start = 0, end = selector.size();
    while (start < end && static_cast<uint8_t>(selector[start]) < 33) ++start;
    while (end > start && static_cast<uint8_t>(selector[end - 1]) < 33) --end;
    std::string_view s = selector.substr(start, end - start);
    // Only the first colon separates the prefix; a later one stays in the run and makes the result
    // false.
    size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
        prefix.assign(s.substr(0, colon));
        if (prefix.find_first_of("#.") != std::string::npos) result = false;
        s = s.substr(colon + 1);
    }
    size_t i = 0;
    while (i < s.size()) {
        char kind = 0;
        // Consuming the mark here keeps the loop moving even when the run after it is empty. A run
        // without a mark can only be the first, since runs end at a mark, so the tag is set at
        // most once.
        if (s[i] == '.' || s[i] == '#') kind = s[i++];
        size_t runStart = i;
        while (i < s.size() && s[i] != '.' && s[i] != '#') {
            // Anything but ASCII letters and digits, "-" and "_" included, turns the result false
            // but stays part of the run.
            if (!IsAsciiAlnum(static_cast<uint8_t>(s[i]))) result = false;
            ++i;
        }
        std::string run(s.substr(runStart, i - runStart));
        // A repeated kind overwrites the earlier one: ".a.b" gives the class "b".
        if (kind == '.')
            cls = run;
        else if (kind == '#')
            id = run;
        else
            tag = run;
    }
    return result;
}

// Reports each rule and top-level comment to the callback and the list, either of which may be
// absent. "h1,h2{color:red}" calls back for "h1" and for "h2", both with "color:red", and adds the
// single line "#h1,h2=color:red". False means a line break inside quotes or a second "{" in a
// rule; parsing goes on after both.
bool ParseCSSRules(std::string_view text, platform::TStrings* list,
                   const TLXOCSSRuleCallback& callback) {
    bool result = true;
    if (list) list->Clear();
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && static_cast<uint8_t>(text[i]) < 33) ++i;
    };
    // Answers a zero character past the end, so the tests for two-character marks need no bounds
    // check of their own.
    auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
    skipBlanks();
    // Passes over an HTML comment opener such as "<!--" around the style text; this is done once,
    // before the first rule.
    if (at(i) == '<' && (at(i + 1) == '!' || at(i + 2) == '!'))
        while (i < n && (text[i] == '!' || text[i] == '-' || text[i] == '/' || text[i] == '<')) ++i;
    while (true) {
        skipBlanks();
        if (i >= n) break;
        if (text[i] == '/' && at(i + 1) == '*') {
            size_t close = text.find("*/", i + 2);
            size_t end = close == std::string_view::npos ? n : close + 2;
            std::string comment(text.substr(i, end - i));
            i = end;
            if (callback) callback(std::string(), comment, true);
            // The first character of a line tells its kind: "*" for a block comment, "/" for a
            // line comment and "#" for a rule. The comment's own marks follow it unchanged.
            if (list) list->Add("*" + comment);
            continue;
        }
        if (text[i] == '/' && at(i + 1) == '/') {
            size_t end = i;
            while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
            std::string comment(text.substr(i, end - i));
            i = end;
            if (callback) callback(std::string(), comment, true);
            if (list) list->Add("/" + comment);
            continue;
        }
        // A rule: selector, "{", declarations, "}".
        std::string selector, declarations;
        bool inDeclarations = false;
        char quote = 0;
        // The first "{" moves collecting from the selector to the declarations. The brace itself
        // is not stored, and a further one before "}" only turns the result false.
        auto openBrace = [&] {
            if (inDeclarations)
                result = false;
            else
                inDeclarations = true;
        };
        while (i < n) {
            char c = text[i];
            // Inside quotes "}" and comment marks are plain text, so a quoted "}" does not end the
            // rule.
            if (quote) {
                ++i;
                if (c == '{') {
                    openBrace();
                    continue;
                }
                if (c == quote) {
                    quote = 0;
                } else if (c == '\r' || c == '\n') {
                    // A line break ends an unclosed quote, so that it cannot swallow the rules
                    // that follow.
                    quote = 0;
                    result = false;
                }
                (inDeclarations ? declarations : selector) += c;
                continue;
            }
            if (c == '}') {
                ++i;
                break;
            }
            // Comments inside a rule are dropped: they reach neither the callback nor the list,
            // unlike those between rules.
            if (c == '/' && at(i + 1) == '/') {
                while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
                continue;
            }
            if (c == '/' && at(i + 1) == '*') {
                size_t close = text.find("*/", i + 2);
                i = close == std::string_view::npos ? n : close + 2;
                continue;
            }
            ++i;
            if (c == '{') {
                openBrace();
                continue;
            }
            if (c == '"' || c == '\'') quote = c;
            (inDeclarations ? declarations : selector) += c;
        }
        // The list gets the undivided selector, and only for rules with declarations; the callback
        // below is also called when the declarations are empty.
        if (!declarations.empty() && list) list->Add("#" + selector + "=" + declarations);
        if (callback) {
            std::string rest = selector;
            size_t comma;
            while ((comma = rest.find(',')) != std::string::npos) {
                // Parts are passed on untrimmed, so "h1, h2" gives "h1" and " h2";
                // SplitCSSSelector removes blanks at the ends itself.
                callback(rest.substr(0, comma), declarations, false);
                rest = rest.substr(comma + 1, 255);
            }
            // The last part is skipped when blank, so a trailing comma or a stray "}" causes no
            // extra call.
            if (!platform::Trim(rest).empty()) callback(rest, declarations, false);
        }
    }
    return result;
}

}  // namespace richtext
