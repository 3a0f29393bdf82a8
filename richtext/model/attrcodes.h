// Attribute codes: the vocabulary in which paragraph, style and character
// attributes are stored, with the packed attribute entry and tab-stop word.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/set.h"

namespace richtext {

// Codes 1..179 have a table row; 181 and 182 are string codes kept only
// inside the attribute holder (the next style's name, an unresolved
// base-style name) and are skipped by every text writer.
constexpr int32_t kAttrCodeCount = 179;
constexpr uint8_t kAttrCodeNextStyle = 181;
constexpr uint8_t kAttrCodeUnresolvedStyle = 182;

// Value kinds of the codes. Only colour indices and string indices change
// how a value is treated; the others describe it.
enum class TAttrValueKind : uint8_t {
    Number = 0,  // flags, modes, counts, reserved values
    Twips = 1,   // a length in twips
    BitSet = 2,
    Percent = 3,
    FontSize = 4,     // hundredths of a point
    FontIndex = 5,    // index into the document's font list
    Charset = 6,      // font character set number
    ColorIndex = 7,   // palette index: 0 no colour, black stored as 15
    StringIndex = 8,  // index into the document's string table
};

struct TAttrCodeInfo {
    const char* LongName;
    const char* ShortName;
    TAttrValueKind Kind;
};

// The codes the model names in its own code, by their long names.
namespace AttrCode {
constexpr uint8_t CharFont = 1;
constexpr uint8_t CharCharset = 2;
constexpr uint8_t CharFontSize = 3;
constexpr uint8_t CharStyleMask = 6;
constexpr uint8_t CharStyleON = 7;
constexpr uint8_t CharColor = 8;
constexpr uint8_t CharBGColor = 9;
constexpr uint8_t IndentLeft = 17;
constexpr uint8_t IndentRight = 18;
constexpr uint8_t IndentFirst = 19;
constexpr uint8_t SpaceBefore = 20;
constexpr uint8_t SpaceAfter = 21;
constexpr uint8_t LineHeight = 22;
constexpr uint8_t SpaceBetween = 23;
constexpr uint8_t PaddingLeft = 24;
constexpr uint8_t PaddingBottom = 27;
constexpr uint8_t Alignment = 29;
constexpr uint8_t VertAlignment = 30;
constexpr uint8_t NumberStyle = 31;
constexpr uint8_t NumberLevel = 32;
constexpr uint8_t NumberMode = 33;
constexpr uint8_t NumberTEXTB = 34;
constexpr uint8_t NumberTEXTA = 35;
constexpr uint8_t NumberTEXT = 36;
constexpr uint8_t NumberINDENT = 44;
constexpr uint8_t NumberFLAGS = 45;
constexpr uint8_t Number_RES1 = 47;
constexpr uint8_t BGColor = 50;
constexpr uint8_t FGColor = 51;
constexpr uint8_t ShadingValue = 52;
constexpr uint8_t BorderType = 87;
constexpr uint8_t BorderWidth = 88;
constexpr uint8_t BorderColor = 89;
constexpr uint8_t ParKeep = 93;
constexpr uint8_t ParKeepN = 94;
}  // namespace AttrCode

// The row of a code; nullptr outside 1..179. Short names are not unique
// (94 and 158 share "ParKeepN", 166 and 167 "resO"); the long name of 142
// ends with a blank.
const TAttrCodeInfo* AttrCodeInfo(int32_t code);
// The code of an item name of the attribute text forms among codes 1..Highest
// (at most 179); 0 when unknown. With short names a name is first compared
// exactly with the short names, then (always) without regard to case with
// the long names, from the highest code down. Short names are searched from
// code 1 up, so that a shared short name ("ParKeepN", "resO") reads back as
// the lower code, the one written under it.
int32_t FindAttrCode(std::string_view name, bool shortNames, int32_t highest = kAttrCodeCount);
// True when a code's short name reads back as the code itself; the higher
// code of a shared short name is written raw instead.
bool ShortNameReadsBack(int32_t code);
// True for the character attribute codes 1..16, the only ones the
// character-attribute table holds.
inline bool IsCharAttrCode(int32_t code) {
    return code >= 1 && code <= 16;
}

// The character style bits decided by CharStyleMask (6) and switched on by
// CharStyleON (7).
enum class TOneWrtStyle : uint8_t {
    afsBold = 0,
    afsItalic = 1,
    afsUnderline = 2,
    afsStrikeOut = 3,
    afsSuper = 4,
    afsSub = 5,
    afsHidden = 6,
    afsUppercaseStyle = 7,
    afsSmallCaps = 8,
    afsLowercaseStyle = 9,
    afsNoProof = 10,
    afsDoubleStrikeOut = 11,
    afsButton = 12,
    afsProtected = 13,
    afsUserdefined = 14,
};
using WrtStyle = platform::TSet<TOneWrtStyle, 16>;

// Packed attribute entry: the code in bits 24-31, the value in bits 0-23 as
// two's complement (read sign-extended: -8388608..8388607; written as its
// low 24 bits).
constexpr uint32_t MakeAttrEntry(uint8_t code, int32_t value) {
    return (static_cast<uint32_t>(code) << 24) | (static_cast<uint32_t>(value) & 0xFFFFFFu);
}
constexpr uint8_t AttrEntryCode(uint32_t entry) {
    return static_cast<uint8_t>(entry >> 24);
}
constexpr int32_t AttrEntryValue(uint32_t entry) {
    uint32_t v = entry & 0xFFFFFFu;
    return (v & 0x800000u) ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v);
}

// The range a value of a packed entry holds. SetAttr clamps a number to it
// rather than let its low 24 bits wrap; a bit set (value kind 2) keeps its
// low 24 bits, all the bits an entry has.
constexpr int32_t kAttrValueMin = -8388608;
constexpr int32_t kAttrValueMax = 8388607;
int32_t ClampAttrValue(int32_t code, int32_t value);

enum class TTabKind : uint8_t {
    tkLeft = 0,
    tkRight = 1,
    tkCenter = 2,
    tkDecimal = 3,
    tkBarTab = 4
};

// Tab-stop word: kind in bits 0-2, fill (0 none, 1 dots, 2 middle dots,
// 3 hyphens, 4 underline, 5 thick line, 6 equal signs, 7 arrow) in bits
// 3-5, fill colour (palette index) in bits 6-13, position + 14400 in bits
// 14-31. Positions outside -14400..247743 are clamped to that range.
constexpr int32_t kTabPosMin = -14400;
constexpr int32_t kTabPosMax = 247743;
uint32_t MakeTabStop(int32_t position, TTabKind kind, uint8_t fill, uint8_t fillColor);
inline int32_t TabStopPos(uint32_t tab) {
    return static_cast<int32_t>(tab >> 14) - 14400;
}
inline TTabKind TabStopKind(uint32_t tab) {
    return static_cast<TTabKind>(tab & 7u);
}
inline uint8_t TabStopFill(uint32_t tab) {
    return static_cast<uint8_t>((tab >> 3) & 7u);
}
inline uint8_t TabStopFillColor(uint32_t tab) {
    return static_cast<uint8_t>((tab >> 6) & 0xFFu);
}
// Stops are compared by position alone.
inline bool SameTabPos(uint32_t a, uint32_t b) {
    return (a >> 14) == (b >> 14);
}

// A border's enable bit in BorderFlags (90) and its own codes.
struct TBorderCodes {
    uint16_t FlagBit;
    uint8_t TypeCode;
    uint8_t WidthCode;
    uint8_t ColorCode;
};
// Border indices 0-8 (left, top, right, bottom, inner vertical, inner
// horizontal, the two diagonals, bar) and 11 (all sides: codes 87, 88, 89,
// no flag bit of its own); nullptr for other indices.
const TBorderCodes* BorderCodes(int32_t index);
constexpr int32_t kBorderAllSides = 11;
constexpr uint8_t kAttrBorderFlags = 90;

}  // namespace richtext
