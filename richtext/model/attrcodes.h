// Attribute codes: the vocabulary in which paragraph, style and character
// attributes are stored, with the packed attribute entry and tab-stop word.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system/set.h"

namespace richtext {

// Codes 1..179 have a table row; AttrCode::NextStyle and
// AttrCode::UnresolvedStyle are string codes kept only inside the attribute
// holder and are skipped by every text writer.
constexpr int32_t kAttrCodeCount = 179;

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

// The codes the engine names in its own code: by their long names, written
// in mixed case where the table's name is all capitals, and by their use
// where the table only reserves them.
namespace AttrCode {
constexpr uint8_t CharFont = 1;
constexpr uint8_t CharCharset = 2;
constexpr uint8_t CharFontSize = 3;
constexpr uint8_t CharWidth = 4;
constexpr uint8_t CharEffect = 5;
constexpr uint8_t CharStyleMask = 6;
constexpr uint8_t CharStyleON = 7;
constexpr uint8_t CharColor = 8;
constexpr uint8_t CharBGColor = 9;
constexpr uint8_t CharSpacing = 10;
constexpr uint8_t CharLevel = 11;
constexpr uint8_t CharHighlight = 12;
constexpr uint8_t UnderlineMode = 13;
constexpr uint8_t UnderlineColor = 14;
constexpr uint8_t TextLanguage = 15;
constexpr uint8_t CharStyleSheet = 16;
constexpr uint8_t IndentLeft = 17;
constexpr uint8_t IndentRight = 18;
constexpr uint8_t IndentFirst = 19;
constexpr uint8_t SpaceBefore = 20;
constexpr uint8_t SpaceAfter = 21;
constexpr uint8_t LineHeight = 22;
constexpr uint8_t SpaceBetween = 23;
constexpr uint8_t PaddingLeft = 24;
constexpr uint8_t PaddingRight = 25;
constexpr uint8_t PaddingTop = 26;
constexpr uint8_t PaddingBottom = 27;
constexpr uint8_t WordSpacing = 28;
constexpr uint8_t Alignment = 29;
constexpr uint8_t VertAlignment = 30;
constexpr uint8_t NumberStyle = 31;
constexpr uint8_t NumberLevel = 32;
constexpr uint8_t NumberMode = 33;
constexpr uint8_t NumberTEXTB = 34;
constexpr uint8_t NumberTEXTA = 35;
constexpr uint8_t NumberTEXT = 36;
constexpr uint8_t Number_STARTAT = 37;
constexpr uint8_t Number_ALIGN = 38;
constexpr uint8_t Number_SPACE = 39;
constexpr uint8_t NumberFONT = 40;
constexpr uint8_t NumberFONTSIZE = 41;
constexpr uint8_t NumberFONTColor = 42;
constexpr uint8_t NumberINDENT = 44;
constexpr uint8_t NumberFLAGS = 45;
constexpr uint8_t Number_RES1 = 47;
constexpr uint8_t BGColor = 50;
constexpr uint8_t FGColor = 51;
constexpr uint8_t ShadingValue = 52;
constexpr uint8_t ShadingType = 53;
constexpr uint8_t BGBitMap = 54;
constexpr uint8_t BGBitMapMode = 55;
constexpr uint8_t BorderTypeL = 60;
constexpr uint8_t BorderTypeT = 61;
constexpr uint8_t BorderTypeR = 62;
constexpr uint8_t BorderTypeB = 63;
constexpr uint8_t BorderTypeDiaTLBR = 64;
constexpr uint8_t BorderTypeDiaTRBL = 65;
constexpr uint8_t BorderWidthL = 66;
constexpr uint8_t BorderWidthT = 67;
constexpr uint8_t BorderWidthR = 68;
constexpr uint8_t BorderWidthB = 69;
constexpr uint8_t BorderWidthDiaTLBR = 70;
constexpr uint8_t BorderWidthDiaTRBL = 71;
constexpr uint8_t BorderColorL = 72;
constexpr uint8_t BorderColorT = 73;
constexpr uint8_t BorderColorR = 74;
constexpr uint8_t BorderColorB = 75;
constexpr uint8_t BorderColorDiaTLBR = 76;
constexpr uint8_t BorderColorDiaTRBL = 77;
constexpr uint8_t BorderTypeH = 78;
constexpr uint8_t BorderWidthH = 79;
constexpr uint8_t BorderColorH = 80;
constexpr uint8_t BorderTypeV = 81;
constexpr uint8_t BorderWidthV = 82;
constexpr uint8_t BorderColorV = 83;
constexpr uint8_t BorderTypeBar = 84;
constexpr uint8_t BorderWidthBar = 85;
constexpr uint8_t BorderColorBar = 86;
constexpr uint8_t BorderType = 87;   // all sides
constexpr uint8_t BorderWidth = 88;  // all sides
constexpr uint8_t BorderColor = 89;  // all sides
constexpr uint8_t BorderFlags = 90;  // enable bits of the sides (TBorderCodes::FlagBit) and more
constexpr uint8_t PaddingAll = 91;
constexpr uint8_t ParProtected = 92;
constexpr uint8_t ParKeep = 93;
constexpr uint8_t ParKeepN = 94;
constexpr uint8_t CellSpacing = 95;   // paresD: space between the cells of a page-less table
constexpr uint8_t TablePadding = 96;  // paresE: added to a page-less table's paddings
constexpr uint8_t BoxWidth = 104;
constexpr uint8_t BoxMinWidth = 106;
constexpr uint8_t BoxMinHeight = 107;
constexpr uint8_t BoxMaxWidth = 108;
constexpr uint8_t BoxMaxHeight = 109;
constexpr uint8_t Box_Align = 118;
constexpr uint8_t BoxWidthPercent = 119;  // BoxWidth_PC, hundredths of a percent
constexpr uint8_t BoxMarginLeft = 120;
constexpr uint8_t BoxMarginRight = 121;
constexpr uint8_t NoWrap = 125;
constexpr uint8_t ParID = 126;
constexpr uint8_t ParFlags = 127;
constexpr uint8_t HTMLSyntax = 128;  // bits: 0x1 alignment, 0x2 background from HTML attributes
constexpr uint8_t ParName = 150;     // PAR_NAME
constexpr uint8_t ParCommand = 151;  // PAR_COMMAND
constexpr uint8_t ParesC = 158;      // reserved; shares the short name of ParKeepN
constexpr uint8_t NumberStart = 159;
constexpr uint8_t ParIsOutline = 160;
constexpr uint8_t CharsPerLine = 162;     // paresK: a line breaks after so many characters
constexpr uint8_t ParesO = 166;           // reserved
constexpr uint8_t ParesP = 167;           // reserved; shares the short name of ParesO
constexpr uint8_t UserPropA = 168;        // USERPROPA
constexpr uint8_t UserPropB = 169;        // USERPROPB
constexpr uint8_t ColWidthPercent = 175;  // COLWIDTH_PC, hundredths of a percent
constexpr uint8_t ColWidth = 176;         // COLWIDTH, twips
// A style's own flags: 32 updated automatically, 64 hidden, 512 additive.
constexpr uint8_t StyleFlags = 180;
// String codes beyond the table (see kAttrCodeCount).
constexpr uint8_t NextStyle = 181;        // the next style's name
constexpr uint8_t UnresolvedStyle = 182;  // a base-style name not yet resolved
// Beyond the table: the number of cells a cell has absorbed by joining.
constexpr uint8_t JoinedCells = 215;
}  // namespace AttrCode

// Bits of AttrCode::ParFlags.
constexpr int32_t kParFlagNoSpellCheck = 0x4;   // kept out of spell checking
constexpr int32_t kParFlagKeepSeparate = 0x10;  // never combined with its neighbour
constexpr int32_t kParFlagBreakBefore = 0x100;  // in a named style: a page break before
constexpr int32_t kParFlagBreakAfter = 0x2000;  // a page break after

// Bits of AttrCode::BorderFlags: the sides' enable bits (TBorderCodes::FlagBit
// of the first four border indices) and how the box joins its neighbours.
constexpr int32_t kBorderFlagLeft = 0x1, kBorderFlagTop = 0x2, kBorderFlagRight = 0x4,
                  kBorderFlagBottom = 0x8;
constexpr int32_t kBorderFlagOwnBox = 0x200;  // a box of its own, never joined with its neighbours
constexpr int32_t kBorderFlagBoxEnd = 0x400;  // the last paragraph of a joined box

// Codes fall into ranges that are copied as one: 1..kAttrLastCharCode the
// character attributes, up to kAttrLastParCode the paragraph's own, up to
// kAttrLastBoxCode its box (borders, padding, protection, keep options).
constexpr uint8_t kAttrLastCharCode = AttrCode::CharStyleSheet;
constexpr uint8_t kAttrLastParCode = 59;  // AParRes4
constexpr uint8_t kAttrLastBoxCode = AttrCode::ParKeepN;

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
// True for the character attribute codes 1..kAttrLastCharCode, the only
// ones the character-attribute table holds.
inline bool IsCharAttrCode(int32_t code) {
    return code >= 1 && code <= kAttrLastCharCode;
}

// The character style bits decided by AttrCode::CharStyleMask and switched on
// by AttrCode::CharStyleON.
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

// A border's enable bit in AttrCode::BorderFlags and its own codes.
struct TBorderCodes {
    uint16_t FlagBit;
    uint8_t TypeCode;
    uint8_t WidthCode;
    uint8_t ColorCode;
};
// Border indices 0-8 (left, top, right, bottom, inner vertical, inner
// horizontal, the two diagonals, bar) and kBorderAllSides (AttrCode::BorderType,
// BorderWidth and BorderColor, no flag bit of its own); nullptr for other indices.
const TBorderCodes* BorderCodes(int32_t index);
constexpr int32_t kBorderAllSides = 11;

}  // namespace richtext
