// The attribute code table and the border index table.
#include "richtext/model/attrcodes.h"

#include <algorithm>

#include "platform/system/sysutils.h"

namespace richtext {

namespace {

// Turns the bare kind numbers in the rows below into enum values, so K(7) is ColorIndex and K(2)
// is BitSet. The rows depend on the numeric values in TAttrValueKind: renumbering that enum
// silently changes the kind of the codes here. The macro is undefined after the table so that so
// short a name cannot clash with later code.
#define K(n) static_cast<TAttrValueKind>(n)

// Gives access to the single shared table, whose rows carry no code of their own: a row's position
// is its code, with code n at index n - 1. CharStyleSheet, for instance, is the sixteenth row and
// therefore code 16. Inserting, removing or swapping a row shifts the meaning of the codes after
// it and breaks the match with the constants in AttrCode.
const TAttrCodeInfo* CodeTable() {
    // The explicit size makes a surplus row a compile error, but a missing one still compiles and
    // leaves a last row with null names, which the name search would then try to compare. Keep the
    // number of rows equal to kAttrCodeCount.
    static const TAttrCodeInfo kCodes[kAttrCodeCount] = {
        {"CharFont", "cF", K(5)},
        {"CharCharset", "cCS", K(6)},
        {"CharFontSize", "cS", K(4)},
        {"CharWidth", "cW", K(0)},
        {"CharEffect", "cE", K(2)},
        {"CharStyleMask", "cSM", K(2)},
        {"CharStyleON", "cSO", K(2)},
        {"CharColor", "cC", K(7)},
        {"CharBGColor", "cBC", K(7)},
        {"CharSpacing", "cSP", K(1)},
        {"CharLevel", "cLVL", K(0)},
        {"CharHighlight", "cHigh", K(0)},
        {"UnderlineMode", "cUL", K(0)},
        {"UnderlineColor", "cUC", K(7)},
        {"TextLanguage", "cB", K(0)},
        {"CharStyleSheet", "cSTY", K(0)},
        {"IndentLeft", "IL", K(1)},
        {"IndentRight", "IR", K(1)},
        {"IndentFirst", "IF", K(1)},
        {"SpaceBefore", "SB", K(1)},
        {"SpaceAfter", "SA", K(1)},
        {"LineHeight", "LH", K(3)},
        {"SpaceBetween", "SL", K(1)},
        {"PaddingLeft", "PL", K(1)},
        {"PaddingRight", "PR", K(1)},
        {"PaddingTop", "PT", K(1)},
        {"PaddingBottom", "PB", K(1)},
        {"WordSpacing", "WS", K(0)},
        {"Alignment", "AL", K(0)},
        {"VertAlignment", "VAL", K(0)},
        {"NumberStyle", "NSTY", K(0)},
        {"NumberLevel", "NLVL", K(0)},
        {"NumberMode", "NMOD", K(0)},
        {"NumberTEXTB", "NTB", K(8)},
        {"NumberTEXTA", "NTA", K(8)},
        {"NumberTEXT", "NT", K(8)},
        {"Number_STARTAT", "NST", K(0)},
        {"Number_ALIGN", "NA", K(0)},
        {"Number_SPACE", "NSP", K(0)},
        {"NumberFONT", "NF", K(5)},
        {"NumberFONTSIZE", "NFS", K(0)},
        {"NumberFONTColor", "NFC", K(4)},
        {"NumberFONTSTYLES", "NFSty", K(0)},
        {"NumberINDENT", "NIND", K(1)},
        {"NumberFLAGS", "NFLAGS", K(0)},
        {"NumberPICTURE", "NPIC", K(0)},
        {"Number_RES1", "NRes1", K(0)},
        {"Number_RES2", "NRes2", K(0)},
        {"Number_RES3", "NRes3", K(0)},
        {"BGColor", "bgBC", K(7)},
        {"FGColor", "bgFC", K(7)},
        {"ShadingValue", "shadV", K(3)},
        {"ShadingType", "shadT", K(0)},
        {"BGBitMap", "bgBit", K(0)},
        {"BGBitMapMode", "bgBitM", K(0)},
        {"AParRes1", "parres1", K(0)},
        {"AParRes2", "parres2", K(0)},
        {"AParRes3", "parres3", K(0)},
        {"AParRes4", "parres4", K(0)},
        {"BorderTypeL", "brTL", K(0)},
        {"BorderTypeT", "brTT", K(0)},
        {"BorderTypeR", "brTR", K(0)},
        {"BorderTypeB", "brTB", K(0)},
        {"BorderTypeDiaTLBR", "brTDa", K(0)},
        {"BorderTypeDiaTRBL", "brTDb", K(0)},
        {"BorderWidthL", "brWL", K(0)},
        {"BorderWidthT", "brWT", K(0)},
        {"BorderWidthR", "brWR", K(0)},
        {"BorderWidthB", "brEB", K(0)},
        {"BorderWidthDiaTLBR", "brWDa", K(0)},
        {"BorderWidthDiaTRBL", "brWDb", K(0)},
        {"BorderColorL", "brCL", K(7)},
        {"BorderColorT", "brCT", K(7)},
        {"BorderColorR", "brCR", K(7)},
        {"BorderColorB", "brCB", K(7)},
        {"BorderColorDiaTLBR", "brCDa", K(7)},
        {"BorderColorDiaTRBL", "brCDb", K(7)},
        {"BorderTypeH", "brTH", K(0)},
        {"BorderWidthH", "brWH", K(0)},
        {"BorderColorH", "brCH", K(7)},
        {"BorderTypeV", "brTV", K(0)},
        {"BorderWidthV", "brWV", K(0)},
        {"BorderColorV", "brCV", K(7)},
        {"BorderTypeBar", "brTBa", K(0)},
        {"BorderWidthBar", "brWBa", K(0)},
        {"BorderColorBar", "brCBa", K(7)},
        {"BorderType", "brT", K(0)},
        {"BorderWidth", "brW", K(0)},
        {"BorderColor", "brC", K(7)},
        {"BorderFlags", "brFL", K(0)},
        {"PaddingAll", "Pall", K(0)},
        {"ParProtected", "ParProtect", K(0)},
        {"ParKeep", "ParKeep", K(0)},
        {"ParKeepN", "ParKeepN", K(0)},
        {"paresD", "resD", K(0)},
        {"paresE", "resE", K(0)},
        {"paresF", "resF", K(0)},
        {"paresG", "resG", K(0)},
        {"paresH", "resH", K(0)},
        {"paresI", "resI", K(0)},
        {"paresJ", "resJ", K(0)},
        {"Box_HPositionMode", "bxHM", K(0)},
        {"Box_VPositionMode", "bxVM", K(0)},
        {"BoxWidth", "bxW", K(0)},
        {"BoxHeight", "bxH", K(0)},
        {"BoxMinWidth", "bxMW", K(0)},
        {"BoxMinHeight", "bxMH", K(0)},
        {"BoxMaxWidth", "bxMxW", K(0)},
        {"BoxMaxHeight", "bxMxH", K(0)},
        {"BoxOverflow", "bxOV", K(0)},
        {"Box_XPos", "bxX", K(0)},
        {"Box_YPos", "bxY", K(0)},
        {"Boy_ZIndex", "bxZ", K(0)},
        {"Box_TextDistanceX", "bxDistX", K(0)},
        {"Box_TextDistanceY", "bxDistY", K(0)},
        {"Box_NoWrapMode", "bxNWR", K(0)},
        {"Box_TextFlow", "bxFlow", K(0)},
        {"Box_Align", "bxA", K(0)},
        {"BoxWidth_PC", "bxWpc", K(0)},
        {"BoxMarginLeft", "bxMargL", K(0)},
        {"BoxMarginRight", "bxMargR", K(0)},
        {"Display", "dspl", K(0)},
        {"Visibility", "vis", K(0)},
        {"VisibilityOptions", "visO", K(0)},
        {"NoWrap", "nwrap", K(0)},
        {"ParID", "ID", K(0)},
        {"ParFlags", "FL", K(0)},
        {"HTMLSyntax", "HTMSTX", K(0)},
        {"BANDFLAGS_1", "BANDFLAGS_1", K(0)},
        {"BANDFLAGS_2", "BANDFLAGS_2", K(0)},
        {"BANDPAR_1", "BANDPAR_1", K(0)},
        {"BANDPAR_2", "BANDPAR_2", K(0)},
        {"BANDPAR_STR", "BANDPAR_STR", K(8)},
        {"CounterReset", "CounterReset", K(0)},
        {"CounterID", "CounterID", K(0)},
        {"CounterIncrement", "CounterIncrement", K(0)},
        {"ContentBefore", "ContentBefore", K(0)},
        {"ContentAfter", "ContentAfter", K(0)},
        {"ContentDefault", "ContentDefault", K(0)},
        {"LINENUM_INC", "LINENUM_INC", K(0)},
        {"LINENUM_X", "LINENUM_X", K(0)},
        {"LINENUM_START ", "LINENUM_START", K(0)},
        {"LINENUM_FLAGS", "LINENUM_FLAGS", K(0)},
        {"COLUMNS", "COLUMNS", K(0)},
        {"COLUMN_X", "COLUMN_X", K(0)},
        {"COLFLAGS", "COLFLAGS", K(0)},
        {"COLRES1", "COLRES1", K(0)},
        {"COLRES2", "COLRES2", K(0)},
        {"COLRES3", "COLRES3", K(0)},
        {"PAR_NAME", "PAR_NAME", K(8)},
        {"PAR_COMMAND", "PAR_COMMAND", K(8)},
        {"PAR_FORMAT", "PAR_FORMAT", K(0)},
        {"paresA", "paresA", K(0)},
        {"ParProtectStyle", "ProtectStyle", K(0)},
        {"ParOnlyNumbers", "ParOnlyNum", K(0)},
        {"ParOneLine", "ParOneLine", K(0)},
        {"paresB", "paresB", K(0)},
        {"paresC", "ParKeepN", K(0)},
        {"NumberStart", "NumberStart", K(0)},
        {"ParIsOutline", "ParIsOutline", K(0)},
        {"ParOutlineBreak", "ParOutlineBreak", K(0)},
        {"paresK", "resK", K(0)},
        {"paresL", "resL", K(0)},
        {"paresM", "resM", K(0)},
        {"paresN", "resN", K(0)},
        {"paresO", "resO", K(0)},
        {"paresP", "resO", K(0)},
        {"USERPROPA", "usrA", K(0)},
        {"USERPROPB", "usrB", K(0)},
        {"CellSpaceL", "clSL", K(0)},
        {"CellSpaceR", "clSR", K(0)},
        {"CellSpaceT", "clST", K(0)},
        {"CellSpaceB", "clSB", K(0)},
        {"CELLFlags", "clFL", K(0)},
        {"COLWIDTH_PC", "clWpc", K(3)},
        {"COLWIDTH", "clW", K(0)},
        {"COLRESERVED", "clReserved", K(0)},
        {"CellRes1", "cResA", K(0)},
        {"CellRes2", "cResB", K(0)}};
    return kCodes;
}

#undef K

}  // namespace

// The bounds-checked way to a row. The pointer leads into the static table, so it stays valid for
// the whole run and must not be freed. Codes that exist only beyond the table, such as StyleFlags
// (180) or JoinedCells (215), give nullptr, so callers have to test the result.
const TAttrCodeInfo* AttrCodeInfo(int32_t code) {
    if (code < 1 || code > kAttrCodeCount) return nullptr;
    return &CodeTable()[code - 1];
}

// Runs one or two linear passes over the table. With shortNames set, "IL" gives 17 in the first
// pass, while "il" fails there because case counts, and matches no long name either, so the result
// is 0. "charfont" also misses the short names but is then found as code 1 by its long name.
int32_t FindAttrCode(std::string_view name, bool shortNames, int32_t highest) {
    // Keeps both loops inside the table when a caller passes a larger limit. A limit of zero or
    // less leaves both loops empty, and the result is 0.
    highest = std::min(highest, kAttrCodeCount);
    const TAttrCodeInfo* table = CodeTable();
    if (shortNames)
        for (int32_t code = 1; code <= highest; ++code)
            if (name == table[code - 1].ShortName) return code;
    // Reached with shortNames off, or when no short name matched; a short-name hit therefore takes
    // precedence over a long name with the same spelling.
    for (int32_t code = highest; code >= 1; --code)
        if (platform::SameText(name, table[code - 1].LongName)) return code;
    return 0;
}

// Does the round trip through FindAttrCode over the whole table. Code 94 yields "ParKeepN", which
// is found at 94, so the result is true; code 158 yields the same text, is found at 94 as well,
// and gives false.
bool ShortNameReadsBack(int32_t code) {
    const TAttrCodeInfo* info = AttrCodeInfo(code);
    // The null test must come first: a code outside the table has no name to look up and counts as
    // not reading back.
    return info && FindAttrCode(info->ShortName, true) == code;
}

// Prepares a value for the 24 bits of MakeAttrEntry. Without the limit, 9000000 would be stored
// with bit 23 set and read back as -7777216; here it becomes 8388607.
int32_t ClampAttrValue(int32_t code, int32_t value) {
    const TAttrCodeInfo* info = AttrCodeInfo(code);
    // Clamping would destroy a bit set: 0x800000 is just above the maximum and would turn into
    // 0x7FFFFF, a quite different set of bits. Codes without a row have no known kind and are
    // clamped as numbers.
    if (info && info->Kind == TAttrValueKind::BitSet) return value;
    return std::clamp(value, kAttrValueMin, kAttrValueMax);
}

uint32_t MakeTabStop(int32_t position, TTabKind kind, uint8_t fill, uint8_t fillColor) {
    // Must precede the packing: it keeps position + 14400 within 0..262143, exactly what the 18
    // bits above bit 13 can hold, and prevents the addition from overflowing.
    position = std::clamp(position, kTabPosMin, kTabPosMax);
    // Position 720, tkRight, fill 1 and colour 2 give 15120 << 14 | 128 | 8 | 1, and TabStopPos
    // returns 15120 - 14400 = 720. The masks stop an oversized fill or kind from spilling into the
    // neighbouring field, so fill 9 is stored as 1; the colour needs none, as its type has just
    // eight bits.
    return (static_cast<uint32_t>(position + 14400) << 14) |
           (static_cast<uint32_t>(fillColor) << 6) | ((static_cast<uint32_t>(fill) & 7u) << 3) |
           (static_cast<uint32_t>(kind) & 7u);
}

const TBorderCodes* BorderCodes(int32_t index) {
    using namespace AttrCode;
    // The order of the rows is the border index. The flag bit cannot be computed by shifting 1 by
    // the index: that works for 0 to 3, but index 4 has 0x80, not 0x10, which belongs to index 6.
    static const TBorderCodes kBorders[9] = {
        {0x1, BorderTypeL, BorderWidthL, BorderColorL},
        {0x2, BorderTypeT, BorderWidthT, BorderColorT},
        {0x4, BorderTypeR, BorderWidthR, BorderColorR},
        {0x8, BorderTypeB, BorderWidthB, BorderColorB},
        {0x80, BorderTypeV, BorderWidthV, BorderColorV},
        {0x100, BorderTypeH, BorderWidthH, BorderColorH},
        {0x10, BorderTypeDiaTLBR, BorderWidthDiaTLBR, BorderColorDiaTLBR},
        {0x20, BorderTypeDiaTRBL, BorderWidthDiaTRBL, BorderColorDiaTRBL},
        {0x40, BorderTypeBar, BorderWidthBar, BorderColorBar},
    };
    // With FlagBit 0, masking BorderFlags with it always gives zero, so this entry cannot be used
    // to test whether a border is enabled.
    static const TBorderCodes kAllSides = {0, BorderType, BorderWidth, BorderColor};
    // Index 11 lies outside the array, so it has to be handled before the range check, which would
    // otherwise return nullptr for it. Indices 9 and 10 stay invalid.
    if (index == kBorderAllSides) return &kAllSides;
    if (index < 0 || index > 8) return nullptr;
    return &kBorders[index];
}

}  // namespace richtext
