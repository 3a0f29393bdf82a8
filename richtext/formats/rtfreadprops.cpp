// The RTF reader's character and paragraph words, paragraph ends, the
// pending paragraph work and the normalisation of paragraph attributes
// after the parse.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Action codes of the character and paragraph words.
namespace Act {
constexpr int32_t Plain = 5, Bold = 6, Italic = 7, Underline = 8, UnderlineKind = 9;
constexpr int32_t UnderlineColour = 10, FontSize = 13, Colour = 14, BackColour = 15;
constexpr int32_t Shadow = 16, Protect = 17, Hidden = 18, NoSuperSub = 19, Super = 20;
constexpr int32_t Sub = 21, Up = 22, Down = 23, Strike = 24, DoubleStrike = 25;
constexpr int32_t Expand = 569, Caps = 574, Lower = 583, SmallCaps = 584;
constexpr int32_t Dash = 44, FootnoteChar = 45;
constexpr int32_t Pard = 26, Left = 27, Right = 28, First = 29, Align = 30, VertAlign = 31;
constexpr int32_t Before = 32, LineSp = 33, LineMult = 34, After = 35, Keep = 36, KeepNext = 37;
constexpr int32_t ParMark = 38, TabKind = 39, TabLeader = 40, TabColour = 41, Tab = 42;
constexpr int32_t BarTab = 43, Shading = 46, BackPattern = 47, ForePattern = 48;
constexpr int32_t ShadingType = 49, Box = 58, ParBorder = 59, RowBorder = 60, CellBorder = 61;
constexpr int32_t StyleBorder = 62, BorderKind = 63, BorderWidth = 64, BorderColour = 65;
constexpr int32_t BorderSpace = 66, CellFrame = 67, MaxPar = 69, NoWrap = 70, ParId = 73;
constexpr int32_t ParHide = 74, ReadOnly = 75, ParFlags = 76, PageBefore = 316, Page = 317;
constexpr int32_t Par = 318, RightToLeft = 321, IgnorePar = 326, LxoPage = 327;
constexpr int32_t Widow = 335, Outline = 568, CharObject = 571, HzOffset = 578;
constexpr int32_t HzColour = 579, HzWidth = 580, HzLine = 581, HzLineTwips = 582;
}  // namespace Act

constexpr uint8_t kParFormat = 152;  // PAR_FORMAT
// The first paragraph code after the character codes and CharStyleSheet.
constexpr int32_t kFirstParCode = 17;
constexpr int32_t kShadowEffect = 0x40;  // CharEffect bit 6
// Palette index that BackPattern falls back on for the value 0, and ForePattern for 0 or less, so
// these cases bypass ColorNr and the colour map.
constexpr int32_t kBlackPalette = 15;

// Per border side 0..8, then side 11 (all sides) at index 9.
struct TSideCodes {
    // Bit is the side's flag, or-ed into the border flags of a paragraph, row or cell. The four
    // byte fields are attribute codes; a Spacing of 0 means the side has no padding code, and
    // BorderSpacing then gives up.
    int32_t Bit;
    uint8_t Type, Width, Colour, Spacing;
};
// Turns a side number into its table entry without ever indexing outside it. Side 11 takes the
// last entry, with bit 512; other numbers are clamped, so 9 and 10 end at entry 8, the bar, and -1
// ends at entry 0, the left side.
const TSideCodes& SideCodes(int32_t side) {
    static const TSideCodes kSides[10] = {
        {1, AttrCode::BorderTypeL, AttrCode::BorderWidthL, AttrCode::BorderColorL,
         AttrCode::PaddingLeft},
        {2, AttrCode::BorderTypeT, AttrCode::BorderWidthT, AttrCode::BorderColorT,
         AttrCode::PaddingTop},
        {4, AttrCode::BorderTypeR, AttrCode::BorderWidthR, AttrCode::BorderColorR,
         AttrCode::PaddingRight},
        {8, AttrCode::BorderTypeB, AttrCode::BorderWidthB, AttrCode::BorderColorB,
         AttrCode::PaddingBottom},
        {128, AttrCode::BorderTypeV, AttrCode::BorderWidthV, AttrCode::BorderColorV, 0},
        {256, AttrCode::BorderTypeH, AttrCode::BorderWidthH, AttrCode::BorderColorH, 0},
        {16, AttrCode::BorderTypeDiaTLBR, AttrCode::BorderWidthDiaTLBR,
         AttrCode::BorderColorDiaTLBR, 0},
        {32, AttrCode::BorderTypeDiaTRBL, AttrCode::BorderWidthDiaTRBL,
         AttrCode::BorderColorDiaTRBL, 0},
        {64, AttrCode::BorderTypeBar, AttrCode::BorderWidthBar, AttrCode::BorderColorBar, 0},
        {512, AttrCode::BorderType, AttrCode::BorderWidth, AttrCode::BorderColor,
         AttrCode::PaddingAll},
    };
    if (side == 11) return kSides[9];
    return kSides[std::clamp(side, 0, 8)];
}

// Style bit numbers of the character words.
constexpr int32_t Bit(TOneWrtStyle s) {
    return static_cast<int32_t>(s);
}

// Accepts null and answers false for it, so callers can pass Current() without a check of their
// own.
bool IsPlainPar(const TParagraph* p) {
    return p && !p->IsTableOrRowPar();
}

}  // namespace

// ---- Shared rules ----

int32_t TLXORTFReader::ColorNr(int32_t n) const {
    // The range test has to come before the lookup, because the number is read straight from the
    // document. Index 1024 itself passes, so ColorMap must have at least 1025 entries.
    if (n < 0 || n > 1024) throw platform::Exception("Colour number out of range");
    return ColorMap[static_cast<size_t>(n)];
}

// Gives null when the current paragraph is a table or a row. The attribute setters below rely on
// this: a paragraph word met there changes the group alone and leaves the table or row as it is.
TParagraph* TLXORTFReader::PlainCurrent() const {
    TParagraph* cur = Current();
    return IsPlainPar(cur) ? cur : nullptr;
}

// While a style is being defined the paragraph words write into it and
// leave the document's paragraphs and the group alone.
void TLXORTFReader::SetParAttr(uint8_t code, int32_t value) {
    if (FDefStyle) {
        FDefStyle->SetAttr(code, value);
        return;
    }
    // The value is written twice. The paragraph gets it for its own text, and the group gets it
    // because EndParagraph and ApplyGroupProps fill later paragraphs from the group's properties.
    // Dropping the second write would lose the setting at the next paragraph end.
    if (TParagraph* p = PlainCurrent()) p->SetAttr(code, value);
    Top()->MutableProps()->SetAttr(code, value);
}

// Follows the same route as SetParAttr, but hands over flag bits instead of a whole value. Border
// sides and the widow setting use it, since several of them share one attribute.
void TLXORTFReader::SetParAttrBits(uint8_t code, int32_t bits) {
    if (FDefStyle) {
        FDefStyle->SetAttrBits(code, bits);
        return;
    }
    if (TParagraph* p = PlainCurrent()) p->SetAttrBits(code, bits);
    Top()->MutableProps()->SetAttrBits(code, bits);
}

void TLXORTFReader::DeleteParAttr(uint8_t code) {
    if (FDefStyle) {
        FDefStyle->DeleteAttr(code);
        return;
    }
    if (TParagraph* p = PlainCurrent()) p->DeleteAttr(code);
    int32_t v = 0;
    // The group is searched first, so MutableProps is asked for only if there is something to
    // delete.
    if (Top()->Props()->FindAttr(code, v)) Top()->MutableProps()->DeleteAttr(code);
}

// Sets a paragraph value with regard to the named style. If the style gives another value, the new
// one has to be stored explicitly even when it is zero. With a style alignment of 2 and a word
// that sets 0, FindAttr yields 2, the values differ, and SetAttr stores the 0 that overrides the
// style.
void TLXORTFReader::SetParAttrStyled(uint8_t code, int32_t value) {
    if (FDefStyle) {
        FDefStyle->SetAttr(code, value);
        return;
    }
    TLXORTFReaderStack* top = Top();
    if (TParagraph* p = PlainCurrent()) {
        // The group's named style; a code it lacks counts as equal.
        TLXOTextStyle* style = nullptr;
        // The probe exists just to resolve the group's style number to a style object. Number 0
        // means no style, so the lookup is skipped and style stays null.
        if (top->FStyleNr > 0) {
            TLXOTextStyle probe(RTFProps);
            probe.SetStyleID(top->FStyleNr);
            style = probe.GetNamedStyle();
        }
        int32_t styleValue = 0;
        if (!style || !style->FindAttr(code, styleValue) || styleValue == value) {
            p->SetAttrOrDelete(code, value);
            top->MutableProps()->SetAttrOrDelete(code, value);
        } else {
            p->SetAttr(code, value);
            top->MutableProps()->SetAttr(code, value);
        }
        return;
    }
    // Reached when the current paragraph is missing, a table or a row. The value then waits in the
    // group for the paragraphs that copy from it.
    SetGroupAttrStyled(code, value);
}

// Group-only form of SetParAttrStyled. It does not look the style up: a group with a style number
// keeps the value explicitly through SetAttr, as the style might say something else.
void TLXORTFReader::SetGroupAttrStyled(uint8_t code, int32_t value) {
    if (FDefStyle) {
        FDefStyle->SetAttr(code, value);
        return;
    }
    TLXORTFReaderStack* top = Top();
    if (top->FStyleNr == 0)
        top->MutableProps()->SetAttrOrDelete(code, value);
    else
        top->MutableProps()->SetAttr(code, value);
}

// ---- Character words ----

bool TLXORTFReader::CharacterAction(int32_t code, int32_t value) {
    // The result tells whether the code belongs to the character words, not whether anything
    // changed. Words suppressed by an option still return true, and only a code without a case
    // returns false.
    TLXOStoredCharAttrInterface* attrs = CharAttrs();
    const bool fontStyles = !IgnoreFontStyles;
    auto onOff = [&](int32_t bit) {
        if (value == 0)
            attrs->ExcludeStyle(bit);
        else
            attrs->IncludeStyle(bit);
    };
    switch (code) {
        case Act::Plain:
            // The stored plain entry has to go in first, since it replaces the current attributes;
            // the default font, charset and size are then laid over it. With IgnoreFonts the plain
            // entry stands alone.
            attrs->SetEntry(FPlainAttrs);
            if (!Options.IgnoreFonts) {
                attrs->SetAttr(AttrCode::CharFont, FDefaultFont);
                // FDefaultRTFFont serves as an index into FFontCharset, so a negative number must
                // be ruled out before the array is read. A charset of 0 is not written.
                if (FDefaultRTFFont >= 0 && FFontCharset[static_cast<size_t>(FDefaultRTFFont)] > 0)
                    attrs->SetAttr(AttrCode::CharCharset,
                                   FFontCharset[static_cast<size_t>(FDefaultRTFFont)]);
                attrs->SetFontSize(FDefaultFontSize);
            }
            return true;
        case Act::Bold:
            if (fontStyles) onOff(Bit(TOneWrtStyle::afsBold));
            return true;
        case Act::Italic:
            if (fontStyles) onOff(Bit(TOneWrtStyle::afsItalic));
            return true;
        case Act::Underline:
            if (!fontStyles) return true;
            if (value == 0) {
                // Switching underline off also removes the colour, so that a later underline does
                // not pick up the old one. Switching it on deletes the mode first, which leaves
                // the plain style bit in charge until an UnderlineKind word sets a mode.
                attrs->ExcludeStyle(Bit(TOneWrtStyle::afsUnderline));
                attrs->SetUnderlineMode(200);
                attrs->DeleteAttr(AttrCode::UnderlineColor);
            } else {
                attrs->DeleteAttr(AttrCode::UnderlineMode);
                attrs->IncludeStyle(Bit(TOneWrtStyle::afsUnderline));
            }
            return true;
        case Act::UnderlineKind:
            if (fontStyles) attrs->SetUnderlineMode(value);
            return true;
        case Act::UnderlineColour:
            // Colour 0 removes the attribute instead of going through the colour map, so the
            // underline has no colour of its own.
            if (value == 0)
                attrs->DeleteAttr(AttrCode::UnderlineColor);
            else
                attrs->SetUnderlineColorNr(ColorNr(value));
            return true;
        case Act::FontSize:
            // The value is in half points, so 24 gives 12.0 points. Values above 1999, and all
            // sizes when either ignore option is set, are consumed without effect.
            if (value > 1999 || (ReaderOptions & kLoadIgnoreFontSizes) || Options.IgnoreFontSize)
                return true;
            attrs->SetFontSize(static_cast<float>(value) / 2.0f);
            return true;
        case Act::Colour:
            attrs->SetColorNr(ColorNr(value));
            return true;
        case Act::BackColour:
            attrs->SetAttr(AttrCode::CharBGColor, ColorNr(value));
            return true;
        case Act::Shadow: {
            // The shadow effect; protection is "\lxoprot".
            int32_t effect = 0;
            // Read, change and write back, because CharEffect holds other effects in its remaining
            // bits. Switching the shadow off turns 0x41 into 0x01, which is kept; 0x40 becomes 0,
            // and the attribute is deleted rather than stored empty. The starting value 0 covers
            // text without the attribute.
            attrs->GetAttr(AttrCode::CharEffect, effect);
            effect = value == 0 ? (effect & ~kShadowEffect) : (effect | kShadowEffect);
            if (effect == 0)
                attrs->DeleteAttr(AttrCode::CharEffect);
            else
                attrs->SetAttr(AttrCode::CharEffect, effect);
            return true;
        }
        case Act::Protect:
            onOff(Bit(TOneWrtStyle::afsProtected));
            return true;
        case Act::Hidden:
            onOff(Bit(TOneWrtStyle::afsHidden));
            return true;
        case Act::NoSuperSub:
            attrs->ExcludeStyle(Bit(TOneWrtStyle::afsSuper));
            attrs->ExcludeStyle(Bit(TOneWrtStyle::afsSub));
            return true;
        case Act::Super:
        case Act::Sub: {
            const int32_t on =
                Bit(code == Act::Super ? TOneWrtStyle::afsSuper : TOneWrtStyle::afsSub);
            const int32_t off =
                Bit(code == Act::Super ? TOneWrtStyle::afsSub : TOneWrtStyle::afsSuper);
            // Super and sub exclude each other, so switching one on clears the other. Switching
            // one off touches just its own bit: a superscript word with 0 leaves a subscript in
            // force.
            if (value == 0) {
                attrs->ExcludeStyle(on);
            } else {
                attrs->IncludeStyle(on);
                attrs->ExcludeStyle(off);
            }
            return true;
        }
        case Act::Up:
            // One number carries both directions: raised text uses 0 to 32767, and lowered text
            // has 32768 added. Up 6 is stored as 6, Down 6 as 32774. The range test keeps a large
            // Up value from being read as a lowered level.
            attrs->SetCharLevel(value >= 0 && value < 32768 ? value : 0);
            return true;
        case Act::Down:
            attrs->SetCharLevel(value >= 0 && value < 32768 ? value + 32768 : 0);
            return true;
        case Act::Strike:
        case Act::DoubleStrike: {
            const int32_t single = Bit(TOneWrtStyle::afsStrikeOut);
            const int32_t twice = Bit(TOneWrtStyle::afsDoubleStrikeOut);
            // Zero on either strike word clears both forms, whereas a nonzero value sets the named
            // form and clears the other, so the two bits are not left on together.
            if (value == 0) {
                attrs->ExcludeStyle(single);
                attrs->ExcludeStyle(twice);
            } else {
                attrs->IncludeStyle(code == Act::Strike ? single : twice);
                attrs->ExcludeStyle(code == Act::Strike ? twice : single);
            }
            return true;
        }
        case Act::Caps:
            onOff(Bit(TOneWrtStyle::afsUppercaseStyle));
            return true;
        case Act::SmallCaps:
            onOff(Bit(TOneWrtStyle::afsSmallCaps));
            return true;
        case Act::Lower:
            onOff(Bit(TOneWrtStyle::afsLowercaseStyle));
            return true;
        case Act::Expand:
            attrs->SetCharSpacing(std::clamp(value, -32767, 32767));
            return true;
        case Act::Dash:
            InsertCharObject("UNICODEC", value == 1 ? 2013 : value == 2 ? 2014 : 8226);
            return true;
        case Act::FootnoteChar:
            // Inside a note the mark is the note's own text: added to the
            // paragraph it would stand beside the mark that the note takes
            // over from the paragraph, and show twice.
            if (Top()->FState == RTFState::Footnote)
                PutChar('#', false);
            else
                AddText('#', false, false);
            return true;
        default:
            return false;
    }
}

void TLXORTFReader::InsertCharObject(const char* name, int32_t cParam) {
    // Calling CurrentParagraph first matters for its side effect: it opens a paragraph or cell if
    // needed, so the object has a place to go. Without a paragraph the word is dropped.
    if (!CurrentParagraph()) return;
    if (TLXOTextObj* obj =
            InsertTextObject(TLXOTextObjType::lxoobjTextObject, name, std::string(), false, false))
        obj->CParam = cParam;
}

// ---- Names and background pictures ----

void TLXORTFReader::StoreCollectedName(uint8_t state) {
    // The text is taken out before the buffer is cleared, and the clearing happens before any
    // early return. Otherwise a name that finds no paragraph would stay in the buffer and run into
    // the text collected next.
    const std::string text = FMainBuffer->GetString();
    ClearBuffer(FMainBuffer.get());
    // Inside a table name group the same state means the table's name. It is parked in
    // FPendingTableName, and the flag is dropped so that the next ParName text names a paragraph
    // again.
    if (state == RTFState::ParName && FTableNameGroup) {
        FPendingTableName = text;
        FTableNameGroup = false;
        return;
    }
    TParagraph* p = CurrentParagraph();
    if (!p) return;
    if (state == RTFState::ParName) {
        p->SetName(text);
        return;
    }
    // These two texts are stored as UTF-16, so the collected bytes must be decoded. Without a
    // positive code page in the buffer, 1252 is assumed. An empty text deletes the attribute, so
    // it can clear an earlier name or command.
    const int32_t codePage = FMainBuffer->CodePage > 0 ? FMainBuffer->CodePage : 1252;
    const std::u16string wide = platform::MultiByteToWide(static_cast<uint32_t>(codePage), text);
    const uint8_t code = state == RTFState::CellName ? AttrCode::ParName : AttrCode::ParCommand;
    if (wide.empty())
        p->DeleteAttr(code);
    else
        p->SetAttrString(code, wide);
}

void TLXORTFReader::ApplyParPicture(TParagraph* p) {
    // Flag and source are both reset before the paragraph is looked at, so a pending picture is
    // used at most once and cannot spill over to a later paragraph. A null paragraph or an empty
    // source merely ends the request.
    if (!FParPicturePending) return;
    FParPicturePending = false;
    const std::string source = FPendingParPicture;
    FPendingParPicture.clear();
    if (p && !source.empty()) p->SetObjectRef(source, Document->BasePath);
}

// ---- Paragraph words ----

bool TLXORTFReader::ParagraphAction(int32_t code, int32_t value) {
    // As with CharacterAction, true means that the code was recognised, even where a state or
    // option makes the word do nothing. Words for the present paragraph go through
    // CurrentParagraph, which may create one; Current only looks.
    TLXORTFReaderStack* top = Top();
    switch (code) {
        case Act::Pard:
            ResetParagraph(false);
            return true;
        case Act::Left:
            SetParAttr(AttrCode::IndentLeft, value);
            return true;
        case Act::Right:
            SetParAttr(AttrCode::IndentRight, value);
            return true;
        case Act::First:
            SetParAttr(AttrCode::IndentFirst, value);
            return true;
        case Act::Before:
        case Act::After:
            SetParAttrStyled(code == Act::Before ? AttrCode::SpaceBefore : AttrCode::SpaceAfter,
                             std::max(value, 0));
            return true;
        case Act::LineSp:
        case Act::LineMult:
            LineSpacing(code == Act::LineMult, value);
            return true;
        case Act::Align: {
            TParagraph* cur = Current();
            // While a table or row is current, the alignment is kept in the group and taken off
            // the table or row. FApplyGroupProps asks EnsureParagraph to copy the group's
            // properties if an ordinary paragraph is current by then.
            if (!FDefStyle && cur && cur->IsTableOrRowPar()) {
                // Not the row: the paragraphs that follow in the group.
                SetGroupAttrStyled(AttrCode::Alignment, value);
                cur->DeleteAttr(AttrCode::Alignment);
                FApplyGroupProps = true;
            } else {
                SetParAttrStyled(AttrCode::Alignment, value);
            }
            return true;
        }
        case Act::VertAlign:
            // In a table the word describes the cell being defined, so it goes to that cell's
            // style. The count test guards the limit of kRTFMaxCells; once the row is full, the
            // value falls through to the paragraph.
            if (!FDefStyle && top->FInTable) {
                TLXORTFTableStack* entry = TableStackEntry(TableLevel());
                if (entry->FCellCount < kRTFMaxCells) {
                    entry->CurrentCellStyle()->SetAttrOrDelete(AttrCode::VertAlignment, value);
                    return true;
                }
            }
            SetParAttrStyled(AttrCode::VertAlignment, value);
            return true;
        case Act::Keep:
            if (!top->FInTable) SetParAttrStyled(AttrCode::ParKeep, 1);
            return true;
        case Act::KeepNext:
            // Producer versions above 0 and below 5.11 have this word ignored, while 0 or less
            // passes. Inside a table it is ignored too, like Keep.
            if (!Options.IgnoreKeepN && !(ProducerVersion > 0 && ProducerVersion < 5.11L) &&
                !top->FInTable)
                SetParAttrStyled(AttrCode::ParKeepN, 1);
            return true;
        case Act::ParMark:
            // 2 "lxoparprot"; the merge marks belong to report bands.
            if (value == 2)
                if (TParagraph* p = CurrentParagraph()) p->SetAttr(AttrCode::ParProtected, 1);
            return true;
        case Act::TabKind:
            FTabKind = value & 7;
            return true;
        case Act::TabLeader:
            FTabLeader = value & 7;
            return true;
        case Act::TabColour:
            FTabColor = ColorNr(value);
            return true;
        case Act::Tab:
        case Act::BarTab: {
            // Kind, leader and colour were collected by the words before this one. A kind from 5
            // to 7 is possible after the mask and is lowered to 4, the kind a bar tab uses.
            const TTabKind kind =
                static_cast<TTabKind>(code == Act::BarTab ? 4 : std::min(FTabKind, 4));
            const uint8_t colour = static_cast<uint8_t>(FTabColor);
            const uint8_t leader = static_cast<uint8_t>(FTabLeader);
            // The collected values belong to one tab stop. They are reset before the style branch
            // returns, so the next stop starts from defaults in both cases.
            FTabKind = FTabLeader = FTabColor = 0;
            // Positions are twips, 1440 to the inch, so the accepted range runs from 10 inches
            // left of the origin to 30 inches right of it.
            const int32_t position = std::clamp(value, -14400, 3 * 14400);
            if (FDefStyle) {
                FDefStyle->TabAdd(position, kind, colour, leader);
                return true;
            }
            if (TParagraph* p = PlainCurrent()) p->TabAdd(position, kind, colour, leader);
            top->MutableProps()->TabAdd(position, kind, colour, leader);
            return true;
        }
        case Act::Shading: {
            // Shading arrives in hundredths of a percent and is stored in whole percent: 2500
            // becomes 25. Values from 1 to 99 are raised to 100, so a faint shading ends as 1 and
            // does not vanish in the division. The 64-bit absolute value also covers the smallest
            // int32_t, whose positive counterpart would not fit.
            int64_t v = std::llabs(static_cast<int64_t>(value));
            if (v >= 1 && v <= 99) v = 100;
            SetParAttrStyled(AttrCode::ShadingValue, static_cast<int32_t>(v / 100));
            return true;
        }
        case Act::BackPattern: {
            // Three cases: 0 keeps the black palette entry, a negative value means white, and a
            // positive one is looked up through ColorNr.
            int32_t colour = kBlackPalette;
            if (value < 0)
                colour = RTFProps->GetColorNr(0xFFFFFF);
            else if (value > 0)
                colour = ColorNr(value);
            SetParAttrStyled(AttrCode::BGColor, colour);
            return true;
        }
        case Act::ForePattern:
            SetParAttrStyled(AttrCode::FGColor, value <= 0 ? kBlackPalette : ColorNr(value));
            return true;
        case Act::ShadingType:
            SetParAttrStyled(AttrCode::ShadingType, value < 0 ? 2 : value);
            return true;
        case Act::Box:
            BorderSide(0, 11);
            return true;
        case Act::ParBorder:
            BorderSide(0, value);
            return true;
        case Act::RowBorder:
            BorderSide(1, value);
            return true;
        case Act::CellBorder:
            BorderSide(2, value);
            return true;
        case Act::StyleBorder:
            BorderSide(3, value);
            return true;
        case Act::BorderKind:
            BorderKind(value);
            return true;
        case Act::BorderWidth:
            BorderWidth(value);
            return true;
        case Act::BorderColour:
            BorderColour(value);
            return true;
        case Act::BorderSpace:
            BorderSpacing(value);
            return true;
        case Act::CellFrame:
            if (TParagraph* p = CurrentParagraph()) p->SetAttr(kParFormat, value);
            return true;
        case Act::MaxPar:
            if (TParagraph* p = CurrentParagraph()) p->SetAttr(AttrCode::CharsPerLine, value);
            return true;
        case Act::NoWrap:
            SetParAttrStyled(AttrCode::NoWrap, 1);
            return true;
        case Act::ParId:
            if (TParagraph* p = CurrentParagraph()) p->SetAttr(AttrCode::ParID, value);
            return true;
        case Act::ParFlags:
            if (TParagraph* p = CurrentParagraph()) p->SetAttr(AttrCode::ParFlags, value);
            return true;
        case Act::ParHide:
            if (TParagraph* p = CurrentParagraph()) p->State().Set(kParHidden, value != 0);
            return true;
        case Act::ReadOnly:
            if (SelectedBlock()) SelectedBlock()->Readonly = value != 0;
            return true;
        case Act::Widow:
            // The word is ignored while the style sheet is read. Elsewhere 1 sets flag 32 and any
            // other value sets flag 64, both within ParFlags.
            if (top->FState != RTFState::StyleSheet)
                SetParAttrBits(AttrCode::ParFlags, value == 1 ? 32 : 64);
            return true;
        case Act::RightToLeft:
            // The direction is held on the stack entry and not among the group's attributes.
            // Raising FApplyGroupProps lets EnsureParagraph carry it over to a paragraph that is
            // already open.
            top->FRightToLeft = value != 0;
            FApplyGroupProps = true;
            return true;
        case Act::Outline: {
            TParagraph* cur = Current();
            if (FDefStyle) {
                FDefStyle->SetAttr(AttrCode::ParIsOutline, value);
            } else if (value == 0) {
                // Also a value still waiting for the next paragraph.
                FOutlinePending = false;
                if (cur) cur->DeleteAttr(AttrCode::ParIsOutline);
            } else if (cur && cur->ParType() == kParTypeDiv && !cur->HasState(kParCell)) {
                // Only a div paragraph that is not a cell takes the value at once. In other cases
                // it waits in FOutlineValue until EnsureParagraph has a paragraph to give it to.
                cur->SetAttr(AttrCode::ParIsOutline, value);
            } else {
                FOutlinePending = true;
                FOutlineValue = value;
            }
            return true;
        }
        case Act::CharObject:
            InsertCharObject(value <= 3 ? "DATE" : value == 4 ? "TIME" : "PAGE", 0);
            return true;
        case Act::HzOffset:
            // The offset, colour and width words come before the line itself, so they just store
            // their values; HzLine or HzLineTwips uses them and sets them back to zero.
            FHzCParam = value;
            return true;
        case Act::HzColour:
            FHzIParam = value;
            return true;
        case Act::HzWidth:
            FHzWidth = value;
            return true;
        case Act::HzLine:
        case Act::HzLineTwips: {
            if (!CurrentParagraph()) return true;
            if (TLXOTextObj* obj = InsertTextObject(TLXOTextObjType::lxoobjHorizontalLine,
                                                    std::string(), std::string(), false, false)) {
                // HzLine gives points and HzLineTwips gives twips, so 3 points become 60. The
                // product is formed in 64 bits, since a large value times 20 could overflow before
                // the clamp limits it.
                const int64_t height = code == Act::HzLine ? int64_t{value} * 20 : value;
                obj->Height = static_cast<int32_t>(std::clamp<int64_t>(height, 0, 14400000));
                obj->Width = FHzWidth;
                obj->IParam = FHzIParam;
                obj->CParam = FHzCParam;
            }
            FHzWidth = FHzIParam = FHzCParam = 0;
            return true;
        }
        case Act::PageBefore: {
            TParagraph* cur = Current();
            // A table cannot stand for the text that follows it, so CurrentParagraph is asked for
            // a paragraph to carry the break; the same happens when there is none yet.
            if (!cur || cur->ParType() == kParTypeTable) cur = CurrentParagraph();
            if (cur) cur->SetPageBreak(true);
            return true;
        }
        case Act::Page:
            PageBreak();
            return true;
        case Act::Par:
            ParagraphEnd();
            return true;
        case Act::IgnorePar:
            // Makes ParagraphEnd swallow exactly one paragraph end. PageBreak also looks at the
            // flag, without clearing it, and then defers its break.
            FIgnorePar = true;
            return true;
        case Act::LxoPage:
            FLxoPage = true;
            return true;
        default:
            return false;
    }
}

// ---- Line spacing ----

void TLXORTFReader::ResetLineSpacing() {
    // FSlMult at -1 means that no multiple word is in force. FSlWaits says that a spacing was
    // applied without one and may still have to be reinterpreted.
    FSlValue = 0;
    FSlWaits = false;
    FSlMult = -1;
}

// Stores the spacing either as a percentage or as a distance and deletes the other attribute, so
// that a paragraph does not carry both. As a multiple, 240 is one line: 360 / 240 * 100 gives
// LineHeight 150.
void TLXORTFReader::ApplyLineSpacing(int32_t value) {
    if (FSlMult == 1) {
        int64_t percent = std::llround(
            static_cast<double>(std::llabs(static_cast<int64_t>(value))) / 240.0 * 100);
        // A style's single spacing is no line height of its own.
        if (FDefStyle && value == 240) percent = 0;
        DeleteParAttr(AttrCode::SpaceBetween);
        SetParAttrStyled(AttrCode::LineHeight,
                         static_cast<int32_t>(std::min<int64_t>(percent, kAttrValueMax)));
    } else {
        DeleteParAttr(AttrCode::LineHeight);
        SetParAttrStyled(AttrCode::SpaceBetween, value);
    }
}

// Copes with both orders of the spacing and multiple words. For 360 followed by multiple 1, the
// 360 is first stored as SpaceBetween and marked as waiting; the multiple then applies it again as
// LineHeight 150. With the multiple first, FSlMult is already 1 and the 360 becomes 150 directly.
void TLXORTFReader::LineSpacing(bool mult, int32_t value) {
    if (!mult) {
        // In RTF a spacing of 1000 stands for automatic line spacing, which is represented here by
        // 0.
        if (value == 1000) value = 0;
        FSlValue = value;
        FSlWaits = FSlMult < 0;
        ApplyLineSpacing(value);
        FSlMult = -1;
        return;
    }
    FSlMult = value;
    // Only a waiting spacing is applied again, and only for multiple 1; for other values the
    // distance already stored is right.
    if (FSlWaits && value == 1) ApplyLineSpacing(FSlValue);
    FSlWaits = false;
}

// ---- Borders ----

void TLXORTFReader::BorderSide(int32_t target, int32_t side) {
    // Selects what the following kind, width, colour and spacing words act on: target 0 is the
    // paragraph, 1 the row, 2 the cell. Target 3, a style border, matches no case in them, so
    // those words have no effect.
    FBorderTarget = target;
    FBorderSide = side == 11 ? 11 : std::clamp(side, 0, 8);
    FBorderBit = SideCodes(FBorderSide).Bit;
}

void TLXORTFReader::BorderKind(int32_t kind) {
    if (kind == 1) return;
    // For producer version 4 the kind applies to all sides, whichever side was selected.
    const int32_t side = ProducerVersion == 4 ? 11 : FBorderSide;
    const TSideCodes& codes = SideCodes(side);
    switch (FBorderTarget) {
        case 0:
            SetParAttrBits(AttrCode::BorderFlags, codes.Bit);
            if (kind != 0) SetParAttr(codes.Type, kind);
            break;
        case 1:
            if (!Top()->FInTable) break;
            if (TLXORTFTableStack* entry = TableStackEntry(TableLevel())) {
                entry->FRowStyle->SetAttrBits(AttrCode::BorderFlags, codes.Bit);
                if (kind != 0) entry->FRowStyle->SetAttr(codes.Type, kind);
                entry->FRowStyle->SetAttr(AttrCode::BorderType, kind);
            }
            break;
        case 2: {
            if (!Top()->FInTable) break;
            TLXORTFTableStack* entry = TableStackEntry(TableLevel());
            // FCellCount is the index of the cell being defined, so this test must precede the
            // access to FCellBorders. Bits are or-ed in, which lets the sides of one cell add up
            // over several words.
            if (entry->FCellCount >= kRTFMaxCells) break;
            entry->FCellBorders[static_cast<size_t>(entry->FCellCount)] |= codes.Bit;
            if (kind != 0) entry->CurrentCellStyle()->SetAttr(codes.Type, kind);
            break;
        }
        default:
            break;
    }
}

void TLXORTFReader::BorderWidth(int32_t width) {
    // Negative widths become 0 and are ignored like a plain 0, leaving an earlier width in place.
    // Larger ones stop at 75, so 200 is stored as 75.
    width = std::clamp(width, 0, 75);
    if (width == 0) return;
    // Producer versions 1 to 4 use the general code for all sides instead of the selected side's
    // own. BorderColour and BorderSpacing make the same distinction.
    const bool old = ProducerVersion > 0 && ProducerVersion < 5;
    const uint8_t code = old ? AttrCode::BorderWidth : SideCodes(FBorderSide).Width;
    switch (FBorderTarget) {
        case 0:
            SetParAttr(code, width);
            break;
        case 1:
            if (Top()->FInTable) TableStackEntry(TableLevel())->FRowStyle->SetAttr(code, width);
            break;
        case 2: {
            if (!Top()->FInTable) break;
            TLXORTFTableStack* entry = TableStackEntry(TableLevel());
            if (entry->FCellCount < kRTFMaxCells) entry->CurrentCellStyle()->SetAttr(code, width);
            break;
        }
        default:
            break;
    }
}

void TLXORTFReader::BorderColour(int32_t colour) {
    // Colour 0 leaves the border's colour alone. This is tested before the lookup, as ColorNr
    // would accept 0 and return a map entry.
    if (colour == 0) return;
    const bool old = ProducerVersion > 0 && ProducerVersion < 5;
    const uint8_t code = old ? AttrCode::BorderColor : SideCodes(FBorderSide).Colour;
    const int32_t index = ColorNr(colour);
    switch (FBorderTarget) {
        case 0:
            SetParAttr(code, index);
            break;
        case 1:
            if (Top()->FInTable) TableStackEntry(TableLevel())->FRowStyle->SetAttr(code, index);
            break;
        case 2: {
            if (!Top()->FInTable) break;
            TLXORTFTableStack* entry = TableStackEntry(TableLevel());
            if (entry->FCellCount < kRTFMaxCells) entry->CurrentCellStyle()->SetAttr(code, index);
            break;
        }
        default:
            break;
    }
}

void TLXORTFReader::BorderSpacing(int32_t value) {
    if (value == 0) return;
    uint8_t code = SideCodes(FBorderSide).Spacing;
    if (ProducerVersion > 0 && ProducerVersion < 5) {
        code = AttrCode::PaddingAll;
        // Version 3 values are scaled by 2.5 and rounded, so 4 becomes 10 and 3 becomes 8. The
        // clamp keeps the result within what an attribute can hold.
        if (ProducerVersion == 3)
            value = static_cast<int32_t>(
                std::clamp<long long>(std::llround(value * 2.5), kAttrValueMin, kAttrValueMax));
    }
    // The inner, diagonal and bar sides have no padding code. The test comes after the version
    // branch because older producers replace the code with PaddingAll, which works for any side.
    if (code == 0) return;
    if (FBorderTarget == 0)
        SetParAttr(code, value);
    else if (FBorderTarget == 1 && Top()->FInTable)
        TableStackEntry(TableLevel())->FRowStyle->SetAttr(code, value);
}

// ---- Paragraph ends ----

bool TLXORTFReader::EndParagraphSteps() {
    // Prepares the current paragraph for its end. True means that the current position was a table
    // and the paragraph behind it has been dealt with here, so ParagraphEnd must stop; going on
    // would add another paragraph. False means that the caller still has to end the paragraph.
    TParagraph* cur = Current();
    if (cur && cur->ParType() == kParTypeTable && !FInTableParStarted &&
        (TableLevel() == 0 || cur->TableNestingLevel() == TableLevel())) {
        // The paragraph after a table takes the group's properties.
        TParagraph* p = NewParagraphAfter(cur);
        if (p) {
            p->CopyFrom(Top()->Props(), false, TLXOTextObjTypes());
            int32_t keep = 0;
            if (Top()->Props()->FindAttr(AttrCode::ParKeepN, keep) && keep)
                p->SetAttr(AttrCode::ParKeepN, 1);
        }
        const int32_t level = std::min(TableLevel(), kRTFMaxTableLevel);
        // Closes the stack entry of this level and of the next deeper one, as far as the maximum
        // allows. At level 0 these are entries 0 and 1. Left open, they would make EnsureParagraph
        // and EndParagraph believe that the text is still in the table.
        for (int32_t l = level; l <= std::min(level + 1, kRTFMaxTableLevel); ++l) {
            TLXORTFTableStack* entry = TableStackEntry(l);
            entry->FTableOpen = entry->FRowOpen = entry->FCellOpen = 0;
        }
        return true;
    }
    if (cur) cur->SetParEndWord(CharAttrs()->GetCharAttrIndex());
    // EnsureParagraph may open another paragraph, so Current is read afresh for the picture and
    // the report band instead of reusing cur.
    EnsureParagraph();
    ApplyParPicture(Current());
    ApplyReportBand(Current());
    return false;
}

void TLXORTFReader::ParagraphEnd() {
    // The flag is good for one paragraph end. It is tested before the style and state checks, so a
    // paragraph end in a skipped group uses it up as well.
    if (FIgnorePar) {
        FIgnorePar = false;
        return;
    }
    // A style being defined has no paragraphs.
    if (FDefStyle) return;
    const uint8_t state = Top()->FState;
    if (state == RTFState::Skipped || state == 2 || state == RTFState::NestTableProps ||
        state == RTFState::ShapeResult)
        return;
    // A paragraph of a note breaks the note's text, not the body: the one
    // note object keeps its paragraphs apart by a line end.
    if (state == RTFState::Footnote) {
        FMainBuffer->AddChar('\r');
        FMainBuffer->AddChar('\n');
        return;
    }
    if (EndParagraphSteps()) return;
    TParagraph* cur = Current();
    if (!cur) return;
    // The paragraph's own codes go to the group, so that the next one
    // inherits them.
    const TLXOTextStyle* group = Top()->Props();
    bool differs = false;
    for (uint32_t e : cur->Attrs()) {
        int32_t v = 0;
        if (!group->FindAttr(AttrEntryCode(e), v) || v != AttrEntryValue(e)) {
            differs = true;
            break;
        }
    }
    if (differs) Top()->MutableProps()->MergeAttrs(cur, true);
    EndParagraph();
}

void TLXORTFReader::PageBreak() {
    if (Options.NoPageBreaks) return;
    // The break is to replace the paragraph end that will be ignored, so it is handed to
    // EnsureParagraph through FLxoPage.
    if (FIgnorePar) {
        FLxoPage = true;
        return;
    }
    TParagraph* cur = Current();
    // With text in the paragraph, or none open, that paragraph is ended and the break goes to the
    // next one. Inside a table the outermost row takes the break, since a page can change only
    // between rows there, and FNewParAfterTable requests a fresh paragraph in the cell.
    if (!cur || cur->Count() > 0) {
        EndParagraphSteps();
        cur = Current();
        if (!cur) return;
        if (TParagraph* row = cur->OutermostRow()) {
            row->State().Include(kParPageBreak);
            FNewParAfterTable = true;
        } else {
            // EndParagraphSteps may already have moved on to a new, empty paragraph. Ending that
            // one too would leave an empty paragraph before the break.
            if (cur->Count() > 0) EndParagraph();
            if (Current()) Current()->State().Include(kParPageBreak);
        }
        return;
    }
    if (TParagraph* row = cur->OutermostRow()) {
        row->State().Include(kParPageBreak);
        FNewParAfterTable = true;
    } else {
        // An empty paragraph is not marked at once; EnsureParagraph sets the break on the
        // paragraph that is really used.
        FPageBreakPending = true;
    }
}

void TLXORTFReader::EndParagraph() {
    // Only a picture right after an engine object is its copy.
    FPictureRead = false;
    TParagraph* cur = Current();
    if (!cur) return;
    cur->TrimCapacity();
    TLXORTFReaderStack* top = Top();
    int32_t v = 0;
    // A start number counts for one paragraph. It must leave the group before the copies below, or
    // the numbering would start again at the next paragraph.
    if (top->Props()->FindAttr(AttrCode::NumberStart, v))
        top->MutableProps()->DeleteAttr(AttrCode::NumberStart);
    TLXORTFTableStack* entry = TableStackEntry(TableLevel());
    TParagraph* p = nullptr;
    // Text in an open cell continues as a child of the cell paragraph, elsewhere as a new
    // paragraph. Both copy the group's properties but drop name and command, which belong to a
    // single paragraph; the second also drops flags and ID.
    if (entry->FCellOpen && cur->HasState(kParCell)) {
        p = NewChildParagraph(100);
        if (!p) return;
        p->CopyFrom(top->Props(), false, TLXOTextObjTypes());
        p->DeleteAttr(AttrCode::ParName);
        p->DeleteAttr(AttrCode::ParCommand);
    } else {
        p = NewParagraph(100);
        if (!p) return;
        p->CopyFrom(top->Props(), false, TLXOTextObjTypes());
        p->DeleteAttr(AttrCode::ParFlags);
        p->DeleteAttr(AttrCode::ParID);
        p->DeleteAttr(AttrCode::ParName);
        p->DeleteAttr(AttrCode::ParCommand);
    }
    p->SetParEndWord(CharAttrs()->GetCharAttrIndex());
    // Style number and direction live on the stack entry, outside the copied properties, so they
    // are set separately.
    p->SetStyleID(top->FStyleNr);
    p->State().Set(kParRightToLeft, top->FRightToLeft != 0);
    // The new paragraph has just received the group's properties, so a copy still requested would
    // be redundant.
    FApplyGroupProps = false;
}

namespace {

// Removes the paragraph codes 17 to 94, the character codes and the
// borders, the style, the tabs and the keep, protection and wrap codes.
void ClearParagraphProps(TLXOTextStyle* s) {
    s->DeleteGroups(true, true, true);
    s->SetStyleID(0);
    s->TabClear();
    for (uint8_t code :
         {AttrCode::ParProtected, AttrCode::ParIsOutline, AttrCode::ParKeepN, AttrCode::NoWrap})
        s->DeleteAttr(code);
}

}  // namespace

// With keepAlignment false this is the full paragraph reset, which also leaves the table and
// forgets the line spacing state. With true it clears the properties but keeps the table position
// and gives the group its alignment back.
void TLXORTFReader::ResetParagraph(bool keepAlignment) {
    FInTableParStarted = false;
    if (FDefStyle) return;
    TLXORTFReaderStack* top = Top();
    // Read before the clearing below removes it; -1 marks a group without an alignment, for which
    // nothing is restored.
    const int32_t alignment = top->Props()->GetAttr(AttrCode::Alignment, -1);
    TParagraph* cur = Current();
    if (cur && cur->ParType() != kParTypeTable) ClearParagraphProps(cur);
    // A group that has no attributes, tabs or style is left alone, which avoids asking for
    // MutableProps without need.
    if (!top->Props()->Attrs().empty() || !top->Props()->Tabs().empty() ||
        top->Props()->StyleID() != 0)
        ClearParagraphProps(top->MutableProps());
    top->FStyleNr = 0;
    if (!keepAlignment) {
        FLastPardPar = cur;
        // The table state falls back to that of the enclosing group, or to 0 in the outermost one,
        // so a reset in a nested group does not leave a table that the outer group is in.
        top->FInTable = top->FParent ? top->FParent->FInTable : 0;
        SetTableLevel(0);
        ResetLineSpacing();
    } else if (alignment >= 0) {
        top->MutableProps()->SetAttr(AttrCode::Alignment, alignment);
    }
}

// Expects a paragraph that is not null; the callers test for that. The same three steps are needed
// wherever a paragraph takes over the group: attributes, style number and direction.
void TLXORTFReader::ApplyGroupProps(TParagraph* p) {
    const TLXORTFReaderStack* top = Top();
    p->CopyFrom(top->Props(), false, TLXOTextObjTypes());
    p->SetStyleID(top->FStyleNr);
    p->State().Set(kParRightToLeft, top->FRightToLeft != 0);
}

// Replaces the base class's plain access with one that does the pending work first, so the caller
// gets the paragraph into which text will go. Code that must not create anything uses Current.
TParagraph* TLXORTFReader::CurrentParagraph() {
    EnsureParagraph();
    return TLXOCustomTextReader::CurrentParagraph();
}

// Brings the document to the state that the words read so far ask for. It first settles where the
// text goes, in a cell, after a table or in a new paragraph, and only then hands out the pending
// breaks, outline, bookmarks and numbering, so that they reach the final paragraph.
void TLXORTFReader::EnsureParagraph() {
    // Top needs a stack entry, so an empty stack has to end the call before it is used.
    if (!SelectedBlock() || FStack.empty()) return;
    TLXORTFReaderStack* top = Top();
    TParagraph* cur = Current();
    if (FApplyGroupProps && cur && !cur->IsTableOrRowPar() && !cur->HasState(3))
        ApplyGroupProps(cur);
    // Cleared even if nothing was copied: a table or row must not take the group's properties, and
    // the paragraphs created for them below get those on their own.
    FApplyGroupProps = false;
    if (FNewParAfterTable && top->FInTable) {
        FNewParAfterTable = false;
        // Inside the cell: a cell paragraph gets a child.
        if (cur && !cur->IsTableOrRowPar()) {
            TParagraph* p = cur->HasState(kParCell) ? NewChildParagraph(100) : NewParagraph(100);
            if (p) p->CopyFrom(top->Props(), false, TLXOTextObjTypes());
        }
        cur = Current();
    }
    TLXORTFTableStack* entry0 = TableStackEntry(0);
    if (top->FInTable) {
        // Cells are ensured from the outside in, as an inner table needs the outer cell to stand
        // in. With a definition level of 0 and table level 2, levels 0, 1 and 2 are visited. A
        // definition level above the table level is lowered to it, so the current level is still
        // handled.
        const int32_t from = std::max(FRowDefLevel, 0);
        const int32_t to = std::min(TableLevel(), kRTFMaxTableLevel);
        for (int32_t level = std::min(from, to); level <= to; ++level) EnsureCell(level);
        ContinueInCell();
    } else if (TParagraph* table = entry0->FTableOpen ? entry0->FTable : nullptr) {
        // The table just ended: the text continues after it.
        for (auto& e : FTableStack) e->FTableOpen = e->FRowOpen = e->FCellOpen = 0;
        if (TParagraph* p = NewParagraphAfter(table)) ApplyGroupProps(p);
    } else if (!cur || cur->ParType() == kParTypeTable || cur->ParType() == kParTypeRow) {
        // After a row the new paragraph goes behind the row's whole table, not between its rows.
        TParagraph* p = cur ? NewParagraphAfter(cur->ParType() == kParTypeRow ? cur->Table() : cur)
                            : NewParagraph(100);
        if (p) {
            ApplyGroupProps(p);
            p->SetParEndWord(CharAttrs()->GetCharAttrIndex());
        }
    }
    TParagraph* p = Current();
    if (!p) return;
    ApplySectionStart(p);
    // Here and below the flag is cleared as its value is handed over, so each pending item reaches
    // one paragraph. If no paragraph could be made, the return above keeps them waiting.
    if (FPageBreakPending) {
        FPageBreakPending = false;
        p->SetPageBreak(true);
    }
    if (FOutlinePending) {
        FOutlinePending = false;
        p->SetAttr(AttrCode::ParIsOutline, FOutlineValue);
    }
    AppendPendingBookmarks(p);
    if (FLxoPage) {
        FLxoPage = false;
        p->SetPageBreak(true);
    }
    if (FNumberStartPending) {
        FNumberStartPending = false;
        p->SetAttr(AttrCode::NumberStart, FNumberStartValue);
    }
}

// ---- Normalisation ----

void TLXORTFReader::Normalise() {
    TLXORTFDataBlock* block = SelectedBlock();
    if (!block) return;
    TParagraph* first = FirstParagraph() ? FirstParagraph() : block->FirstPar;
    const bool normalise = !DontFixAttr && !(ReaderOptions & kLoadNoParNormalise);
    // Without normalisation the attributes stay as read, and only spare capacity is given back.
    if (!normalise) {
        for (TParagraph* p = first; p; p = p->NextPar()) p->TrimCapacity();
        return;
    }
    const bool insert = CreateNewBlock || ContinuePar != nullptr;
    TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
    // The document's defaults are changed only when it is loaded as a whole. On a clipboard
    // operation or an insertion they belong to text that is already there, whose look would
    // change.
    if (!Options.ClipboardOperation && !insert && defaults) {
        defaults->SetAttr(AttrCode::CharFont, FDefaultFont);
        defaults->SetFontSize(FDefaultFontSize);
    }
    // The base entry: what the defaults have exactly.
    TLXOTextStyle base(RTFProps);
    bool known = false;
    int32_t v = 0;
    // Only a value the defaults hold exactly may enter the base entry, because it will be removed
    // from the paragraphs. Removing a font that the defaults do not supply would change the text.
    if (defaults && defaults->GetAttr(AttrCode::CharFont, v) && v == FDefaultFont) {
        base.SetAttr(AttrCode::CharFont, FDefaultFont);
        known = true;
    }
    // Sizes are stored in hundredths of a point, so 12.0 is compared as 1200.
    const int32_t size = static_cast<int32_t>(std::lround(FDefaultFontSize * 100));
    if (defaults && defaults->GetAttr(AttrCode::CharFontSize, v) && v == size) {
        base.SetAttr(AttrCode::CharFontSize, size);
        known = true;
    }
    for (TParagraph* p = first; p; p = p->NextPar()) {
        if (DontUseParStyles) p->SetStyleID(0);
        if (p->ParType() == kParTypeTable && p->StyleID() != 0) p->SetStyleID(0);
        // The style the paragraph is compared with: its own, or in a cell
        // the cell's, merged under its own when they differ.
        const TLXOTextStyle* style = StyleForNormalise(p->StyleID());
        TLXOTextStyle merged(RTFProps);
        const TParagraph* parent = p->Parent();
        // Applies to paragraphs inside a cell, not to the cell paragraph itself or to a nested
        // table. Without a style of its own, or with the same one, such a paragraph is compared
        // with the cell's style alone.
        if (!p->HasState(kParCell) && parent && parent->HasState(kParCell) &&
            parent->StyleID() != 0 && p->ParType() != kParTypeTable) {
            const TLXOTextStyle* cellStyle = StyleForNormalise(parent->StyleID());
            if (!style || p->StyleID() == parent->StyleID()) {
                style = cellStyle;
            } else if (cellStyle) {
                // The paragraph's own style goes in first, and the cell's style then fills only
                // what it leaves open.
                merged.AssignAttrs(style);
                merged.MergeAttrs(cellStyle, false);
                style = &merged;
            }
        }
        if (style && p->ParType() != kParTypeTable && p->ParType() != kParTypeRow) {
            // Explicit zeros where the text left a value of the style unset.
            p->AddMissingCodes(style, kFirstParCode, kAttrLastParCode);
            p->TLXOTextStyle::RemoveAttrsOfStyle(style);
            if (known) {
                TLXOTextStyle rest(RTFProps);
                // Takes out of the base entry the character codes that the style sets itself. If
                // the style names another font, a paragraph with the default font must keep it
                // explicitly; removed, it would show in the style's font.
                rest.AssignAttrs(&base);
                int32_t v = 0;
                for (uint8_t code :
                     {AttrCode::CharFont, AttrCode::CharFontSize, AttrCode::CharCharset,
                      AttrCode::CharColor, AttrCode::CharBGColor})
                    if (style->FindAttr(code, v)) rest.DeleteAttr(code);
                p->TLXOTextStyle::RemoveAttrsOfStyle(&rest);
            }
        } else if (known) {
            // Tables, rows and paragraphs without a style are compared with the document's
            // defaults only.
            p->TLXOTextStyle::RemoveAttrsOfStyle(&base);
        }
        p->TrimCapacity();
    }
}

}  // namespace richtext
