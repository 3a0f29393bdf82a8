// The current-attribute facade: the target rule, the fallbacks of reads,
// numbering, character values, colours and borders.
#include "richtext/ui/setmode.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/system/errors.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/model/startup.h"

namespace richtext {

namespace {

// The model-wide default size of text without any size (points).
constexpr float kDefaultFontSize = 11.0f;
// The last resort of GetFontName, reached only without a selection, when the writing attributes,
// the caret paragraph and the document defaults all give no name.
constexpr const char* kDefaultFontName = "Arial";

// 1 sets Bit in Flags, 2 clears it, anything else leaves it.
int32_t ChangeBit(int32_t flags, int32_t bit, int32_t how) {
    if (how == 1) return flags | bit;
    if (how == 2) return flags & ~bit;
    return flags;
}

// The sides' bits of SetBorders for one paragraph.
int32_t ChangeSides(int32_t flags, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    flags = ChangeBit(flags, kBorderFlagLeft, left);
    flags = ChangeBit(flags, kBorderFlagTop, top);
    flags = ChangeBit(flags, kBorderFlagRight, right);
    return ChangeBit(flags, kBorderFlagBottom, bottom);
}

// Stores a BorderFlags value (0 removes the code).
void StoreBorderFlags(TParagraph* par, int32_t flags) {
    // The stored value is read first so that a paragraph already in the wanted state gets no call
    // at all: neither a delete of a missing code nor a write of an equal value.
    int32_t old = 0;
    const bool had = par->FindAttr(AttrCode::BorderFlags, old);
    if (flags == 0) {
        if (had) par->DeleteAttr(AttrCode::BorderFlags);
    } else if (!had || old != flags) {
        par->SetAttr(AttrCode::BorderFlags, flags);
    }
}

// A style source's decided bits and the on bits among them: CharStyleMask
// decides (CharStyleON alone decides its own bits); an unset CharStyleON
// under a mask means every decided bit is off.
void StyleBitsOf(bool hasMask, int32_t mask, bool hasOn, int32_t value, uint16_t& on,
                 uint16_t& decided) {
    // With mask 3 and value 5, decided is 3 and on is 1: bit 4 lies outside the mask and is
    // dropped. Without a mask, value 5 gives 5 for both, so such a source can only switch bits on,
    // never decide that one is off.
    decided = static_cast<uint16_t>(hasMask ? mask : hasOn ? value : 0);
    on = static_cast<uint16_t>((hasOn ? value : 0) & decided);
}

// A null holder gives 0 for both results, meaning that it decides nothing. Both outputs are
// overwritten on each call, which lets GetStyleBits reuse one pair of variables for all its
// sources.
void HolderStyleBits(const TLXOTextStyle* holder, uint16_t& on, uint16_t& decided) {
    int32_t mask = 0;
    int32_t value = 0;
    const bool hasMask = holder && holder->FindAttr(AttrCode::CharStyleMask, mask);
    const bool hasOn = holder && holder->FindAttr(AttrCode::CharStyleON, value);
    StyleBitsOf(hasMask, mask, hasOn, value, on, decided);
}

void InterfaceStyleBits(TLXOAbstractCharAttrInterface* source, uint16_t& on, uint16_t& decided) {
    int32_t mask = 0;
    int32_t value = 0;
    const bool hasMask = source && source->GetAttr(AttrCode::CharStyleMask, mask);
    const bool hasOn = source && source->GetAttr(AttrCode::CharStyleON, value);
    StyleBitsOf(hasMask, mask, hasOn, value, on, decided);
}

}  // namespace

// ---- Base ----

TLXORTFDataCursor* TLXOSetModeControl::GetCursor() {
    // A null answer is not remembered: the next call asks the control again, so the facade picks
    // up a cursor as soon as there is one.
    if (!FCursor) FCursor = RichText->GetCursor();
    return FCursor;
}

TLXORTFDataCollection* TLXOSetModeControl::Document() {
    return RichText->GetRTFData();
}

// Null without a document; the callers test for it and fall back to a neutral result such as 0,
// lxo_none or no colour.
TLXORTFProps* TLXOSetModeControl::Props() {
    TLXORTFDataCollection* doc = Document();
    return doc ? doc->DocumentProps() : nullptr;
}

bool TLXOSetModeControl::Selected() {
    TLXORTFDataCursor* cursor = GetCursor();
    return cursor && cursor->HasSelection(false);
}

// Worked out afresh on each call and not kept, so calls that belong together, such as BeginUpdate,
// the setters and EndUpdate, reach the same interface only while the selection state stays the
// same.
TLXOSelectedTextAttrInterface* TLXOSetModeControl::Target() {
    TLXORTFDataCursor* cursor = GetCursor();
    if (!cursor) return nullptr;
    if (cursor->HasSelection(false)) return cursor->SelectedTextAttrs();
    return cursor->WritingAttrs();
}

TParagraph* TLXOSetModeControl::CaretPar() {
    TLXORTFDataCursor* cursor = GetCursor();
    return cursor ? cursor->CaretPar : nullptr;
}

bool TLXOSetModeControl::WritableTarget() {
    // With a selection the control is not asked at all; CheckHasBody matters only when the write
    // would go to the writing attributes.
    return Selected() || RichText->CheckHasBody();
}

bool TLXOSetModeControl::FindAttr(int32_t code, int32_t& value) {
    TLXOSelectedTextAttrInterface* target = Target();
    if (!target) return false;
    if (target->GetAttr(code, value)) return true;
    // A code the selection does not give stays unfound. Falling through would pass off the caret
    // paragraph's value as that of the whole selected range.
    if (Selected()) return false;
    TParagraph* par = CaretPar();
    // The range test must come before the cast to eight bits: code 300 would otherwise turn into
    // 44 and read a different attribute.
    return par && code > 0 && code < 256 &&
           par->FindAttrInherited(static_cast<uint8_t>(code), value);
}

int32_t TLXOSetModeControl::GetAttrDef(int32_t code, int32_t defaultValue) {
    int32_t value = 0;
    return FindAttr(code, value) ? value : defaultValue;
}

void TLXOSetModeControl::SetAttr(int32_t code, int32_t value) {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->SetAttr(code, value);
}

void TLXOSetModeControl::DeleteAttr(int32_t code) {
    if (TLXOSelectedTextAttrInterface* target = Target()) target->DeleteAttr(code);
}

void TLXOSetModeControl::BeginUpdate() {
    if (!Selected() && !RichText->CheckHasBody()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->BeginUpdate();
}

void TLXOSetModeControl::EndUpdate() {
    if (TLXOSelectedTextAttrInterface* target = Target()) target->EndUpdate();
}

void TLXOSetModeControl::Assign(const platform::TPersistent* source) {
    // The getters are not const, since they may fill the cursor cache, hence the const_cast. A
    // null source fails the dynamic_cast as well and takes the base class path.
    auto* from = dynamic_cast<TLXOSetModeControl*>(const_cast<platform::TPersistent*>(source));
    if (!from) {
        platform::TPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        // The getters return resolved values, so what the source merely inherits or lacks becomes
        // an explicit value on this target. An indent set nowhere in the source, for example, is
        // written here as 0.
        SetAlignment(from->GetAlignment());
        SetColorNr(from->GetColorNr());
        SetBKColorNr(from->GetBKColorNr());
        SetFontName(from->GetFontName());
        // Only the level is copied, not the source's NumberStyle. SetNumberLevel then picks an
        // outline style if this target has none.
        SetNumberLevel(from->GetNumberLevel());
        SetParIsOutline(from->GetParIsOutline());
        SetFontSize(from->GetFontSize());
        SetParColorNr(from->GetParColorNr());
        SetIndentLeft(from->GetIndentLeft());
        SetIndentRight(from->GetIndentRight());
        SetIndentFirst(from->GetIndentFirst());
        SetSpaceBefore(from->GetSpaceBefore());
        SetSpaceAfter(from->GetSpaceAfter());
        // Exactly one of the two spacing setters may run, because each deletes the other's code
        // and the later call would win. FindAttr is used instead of GetLineHeight because the
        // getter's 0 cannot tell an unset height from a stored 0.
        int32_t lineHeight = 0;
        if (from->FindAttr(AttrCode::LineHeight, lineHeight))
            SetLineHeight(lineHeight);
        else
            SetSpaceBetween(from->GetSpaceBetween());
        SetParID(from->GetParID());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- Paragraph values ----

void TLXOSetModeControl::SetLineHeight(int32_t value) {
    // The two spacing codes exclude each other on the target, so the other one goes before this
    // one is written.
    DeleteAttr(AttrCode::SpaceBetween);
    SetAttr(AttrCode::LineHeight, value);
}

void TLXOSetModeControl::SetSpaceBetween(int32_t value) {
    DeleteAttr(AttrCode::LineHeight);
    SetAttr(AttrCode::SpaceBetween, value);
}

// Off deletes the code instead of storing 0. Without a selection, a later read can therefore still
// find a value that the caret paragraph holds or inherits.
void TLXOSetModeControl::SetParIsOutline(bool value) {
    if (value)
        SetAttr(AttrCode::ParIsOutline, 1);
    else
        DeleteAttr(AttrCode::ParIsOutline);
}

void TLXOSetModeControl::SetNumberStyleNr(int32_t value) {
    if (value <= 0) {
        DeleteAttr(AttrCode::NumberStyle);
        DeleteAttr(AttrCode::NumberLevel);
    } else {
        SetAttr(AttrCode::NumberStyle, value);
    }
}

void TLXOSetModeControl::SetNumberLevel(int32_t value) {
    SetAttr(AttrCode::NumberLevel, value);
    int32_t style = 0;
    // Only the presence of a style counts, not its number: an inherited style stops here, and so
    // does a stored 0 such as SetNumberingKind writes for no numbering.
    if (FindAttr(AttrCode::NumberStyle, style)) return;
    TLXORTFProps* props = Props();
    TLXORTFNumberStyleCollection* styles = props ? props->NumberStyles() : nullptr;
    if (!styles) return;
    if (TLXORTFNumberingStyle* outline = styles->FindOrAddOutlineStyle(1, value))
        SetAttr(AttrCode::NumberStyle, outline->Number());
}

std::string TLXOSetModeControl::GetStyleName() {
    return RichText->GetCurrentStyleName();
}

void TLXOSetModeControl::SetStyleName(const std::string& name) {
    RichText->ApplyParStyle(name);
}

// Tells a stored 0 from a missing code, which GetAttrDef with a default of 0 would report alike.
// GetParColorNr depends on that difference, as missing shading must not switch it to BGColor.
bool TLXOSetModeControl::SetToZero(int32_t code) {
    int32_t value = 0;
    return FindAttr(code, value) && value == 0;
}

int32_t TLXOSetModeControl::GetParColorNr() {
    // With FGColor 5 and BGColor 3, the result is 5 while no shading code is 0, and 3 once either
    // is stored as 0. If BGColor is missing, it is 5 in both cases.
    const int32_t fg = GetAttrDef(AttrCode::FGColor, 0);
    if (SetToZero(AttrCode::ShadingValue) || SetToZero(AttrCode::ShadingType))
        return GetAttrDef(AttrCode::BGColor, fg);
    return fg;
}

void TLXOSetModeControl::SetParColorNr(int32_t index) {
    if (index <= 0) {
        DeleteAttr(AttrCode::FGColor);
        DeleteAttr(AttrCode::BGColor);
        return;
    }
    // Both colour codes get the same index, so GetParColorNr returns it whichever of the two its
    // shading test selects.
    DeleteAttr(AttrCode::ShadingType);
    SetAttr(AttrCode::FGColor, index);
    SetAttr(AttrCode::BGColor, index);
}

// ---- Numbering ----

TLXORTFNumberingStyle* TLXOSetModeControl::GetNumberingStyle() {
    TParagraph* par = CaretPar();
    TLXORTFProps* props = Props();
    if (!par || !props || !props->NumberStyles()) return nullptr;
    int32_t level = 0;
    bool noNumber = false;
    return props->NumberStyles()->NumberStyleOf(par, level, noNumber);
}

void TLXOSetModeControl::SetNumberingStyle(TLXORTFNumberingStyle* element) {
    // Null stores an explicit 0 where SetNumberStyleNr would delete the code. A 0 found on the
    // target ends the search in FindAttr, so an inherited numbering style does not show through.
    SetAttr(AttrCode::NumberStyle, element ? element->Number() : 0);
    SetAttr(AttrCode::NumberLevel, element ? element->LevelInGroup : 0);
}

TLXONumberStyle TLXOSetModeControl::GetNumberingKind() {
    int32_t number = 0;
    TLXORTFProps* props = Props();
    if (!props || !props->NumberStyles() || !FindAttr(AttrCode::NumberStyle, number))
        return TLXONumberStyle::lxo_none;
    // A number that leads to no numbering style in the collection gives lxo_none, just as a
    // missing NumberStyle does.
    auto* style = dynamic_cast<TLXORTFNumberingStyle*>(props->NumberStyles()->FindByID(number));
    return style ? style->Style() : TLXONumberStyle::lxo_none;
}

void TLXOSetModeControl::SetNumberingKind(TLXONumberStyle kind) {
    if (kind == TLXONumberStyle::lxo_none) {
        SetAttr(AttrCode::NumberStyle, 0);
        SetAttr(AttrCode::NumberLevel, 0);
        return;
    }
    TLXORTFProps* props = Props();
    TLXORTFNumberStyleCollection* styles = props ? props->NumberStyles() : nullptr;
    if (!styles) return;
    // Must run before the loop: GetLevelStyle takes only a level, and this call is what selects
    // group 1 for it.
    styles->CollectOutlineGroup(1);
    // Levels count from 1 and the lowest match wins: if levels 2 and 4 both have the kind, style
    // and level of 2 are set. Levels without a style are skipped.
    for (int32_t level = 1; level <= TLXORTFNumberStyleCollection::kLevels; ++level) {
        TLXORTFNumberingStyle* style = styles->GetLevelStyle(level);
        if (style && style->Style() == kind) {
            SetAttr(AttrCode::NumberStyle, style->Number());
            SetAttr(AttrCode::NumberLevel, level);
            return;
        }
    }
    // For any other kind without a matching level, the target stays as it was; only a bullet gets
    // a style made for it.
    if (kind != TLXONumberStyle::lxo_bullet) return;
    const int32_t number = AddNumberingStyle(TLXONumberStyle::lxo_bullet,
                                             std::string(1, static_cast<char>(kBulletChar)),
                                             RichText->NumberingIndent, kBulletFont);
    // AddNumberingStyle reports failure as 0, which must not be stored because 0 stands for no
    // numbering. NumberLevel is not written on this path and keeps its former state.
    if (number > 0) SetAttr(AttrCode::NumberStyle, number);
}

void TLXOSetModeControl::IncNumberLevel() {
    // An unset level reads as 0, so the first step gives 1. This writes the code directly and,
    // unlike SetNumberLevel, does not look for an outline style.
    SetAttr(AttrCode::NumberLevel, GetNumberLevel() + 1);
}

void TLXOSetModeControl::DecNumberLevel() {
    SetAttr(AttrCode::NumberLevel, GetNumberLevel() - 1);
}

void TLXOSetModeControl::SetIndentStep(int32_t width) {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->HangingIndentStep(width);
}

void TLXOSetModeControl::IndentStepIn() {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->IndentStep(1);
}

void TLXOSetModeControl::IndentStepOut() {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->IndentStep(-1);
}

int32_t TLXOSetModeControl::AddNumberingStyle(TLXONumberStyle kind, const std::string& text,
                                              int32_t indent, const std::string& fontName) {
    TLXORTFProps* props = Props();
    TLXORTFNumberStyleCollection* styles = props ? props->NumberStyles() : nullptr;
    if (!styles) return 0;
    // The style joins the document's collection first and is filled in afterwards. The result 0
    // means that none could be made, and an empty font name leaves the new style's font untouched.
    auto* style = dynamic_cast<TLXORTFNumberingStyle*>(styles->AddStyle("", 0));
    if (!style) return 0;
    style->SetStyle(kind);
    style->SetTextB(text);
    style->SetIndent(indent);
    if (!fontName.empty()) style->SetFont(fontName);
    return style->Number();
}

// ---- Character values ----

int32_t TLXOSetModeControl::ColorFallback(int32_t code) {
    int32_t value = -1;
    TLXOSelectedTextAttrInterface* target = Target();
    // At each stage a negative value counts as unset and the search goes on, while index 0 counts
    // as found and ends it. With -1 on the target and 4 in the caret paragraph, the result is 4.
    if (target && target->GetAttr(code, value) && value >= 0) return value;
    TParagraph* par = CaretPar();
    // The cast loses nothing here, since GetAttr has already checked the range and passes on only
    // the two colour codes.
    if (par && par->FindAttrInherited(static_cast<uint8_t>(code), value) && value >= 0)
        return value;
    TLXORTFDataCollection* doc = Document();
    TLXOOwnedCharAttrInterface* defaults = doc ? doc->DefaultAttributes() : nullptr;
    if (defaults && defaults->GetAttr(code, value) && value >= 0) return value;
    return -1;
}

int32_t TLXOSetModeControl::GetAttr(int32_t code) {
    // Negative codes raise as well, before anything is read.
    if (code < 0 || code >= 256) throw platform::ERangeError();
    if (!Selected() && (code == AttrCode::CharColor || code == AttrCode::CharBGColor))
        return ColorFallback(code);
    int32_t value = 0;
    TLXOSelectedTextAttrInterface* target = Target();
    // Codes other than the two colours are read from the target alone. A stored -1 cannot be told
    // from an unset code by the caller.
    return target && target->GetAttr(code, value) ? value : -1;
}

uint16_t TLXOSetModeControl::GetStyleBits() {
    TLXOSelectedTextAttrInterface* target = Target();
    if (!target) return 0;
    uint16_t sourceOn = 0;
    uint16_t sourceDecided = 0;
    if (Selected()) {
        // A selection answers for itself: bits it does not decide come back as off, and no
        // fallback source is asked.
        InterfaceStyleBits(target, sourceOn, sourceDecided);
        return sourceOn;
    }
    uint16_t on = 0;
    uint16_t decided = 0;
    // Each source decides only the bits no earlier source decided.
    auto take = [&]() {
        // Suppose the earlier sources decided bit 1 as off and this source decides bits 1 and 2,
        // both on. Then fresh is 2 and only bit 2 is added to on; bit 1 stays off.
        const uint16_t fresh = static_cast<uint16_t>(sourceDecided & ~decided);
        on = static_cast<uint16_t>(on | (sourceOn & fresh));
        decided = static_cast<uint16_t>(decided | fresh);
    };
    TLXORTFDataCollection* doc = Document();
    // The order of these reads is the order of precedence. Each read overwrites the source pair
    // that take() sees by reference, so take() has to follow every read before the next one.
    InterfaceStyleBits(doc ? doc->WritingAttributes() : nullptr, sourceOn, sourceDecided);
    take();
    if (TParagraph* par = CaretPar()) {
        HolderStyleBits(par, sourceOn, sourceDecided);
        take();
        HolderStyleBits(par->GetNamedStyle(), sourceOn, sourceDecided);
        take();
    }
    InterfaceStyleBits(doc ? doc->DefaultAttributes() : nullptr, sourceOn, sourceDecided);
    take();
    return static_cast<uint16_t>(on & decided);
}

void TLXOSetModeControl::SetStyleBits(uint16_t bits) {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->IncludeStyles(bits);
}

void TLXOSetModeControl::ClearStyleBits(uint16_t bits) {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->RemoveStyles(bits);
}

void TLXOSetModeControl::ChangeStyleBits(uint16_t bits, bool on) {
    if (on)
        SetStyleBits(bits);
    else
        ClearStyleBits(bits);
}

int32_t TLXOSetModeControl::GetColorNr() {
    // GetAttr's -1 for an unset colour becomes 0, the same index ColorToNr returns for no colour.
    return std::max(0, GetAttr(AttrCode::CharColor));
}

void TLXOSetModeControl::SetColorNr(int32_t index) {
    SetAttr(AttrCode::CharColor, index);
}

int32_t TLXOSetModeControl::GetBKColorNr() {
    return std::max(0, GetAttr(AttrCode::CharBGColor));
}

void TLXOSetModeControl::SetBKColorNr(int32_t index) {
    // The attribute interfaces take a negative value as "no background":
    // the code goes from the target.
    SetAttr(AttrCode::CharBGColor, index == 0 ? -1 : index);
}

std::string TLXOSetModeControl::GetFontName() {
    TLXOSelectedTextAttrInterface* target = Target();
    std::string name = target ? target->GetFontName() : std::string();
    // With a selection an empty name is a valid answer and is returned as it is; the fallbacks
    // below describe only the caret.
    if (!name.empty() || Selected()) return name;
    TLXORTFProps* props = Props();
    int32_t font = 0;
    TParagraph* par = CaretPar();
    // The paragraph holds a font number, which the document properties turn into a name. If that
    // name is empty, the search moves on to the defaults.
    if (par && props && par->FindAttrInherited(AttrCode::CharFont, font))
        name = props->GetFontName(font);
    if (!name.empty()) return name;
    TLXORTFDataCollection* doc = Document();
    if (TLXOOwnedCharAttrInterface* defaults = doc ? doc->DefaultAttributes() : nullptr)
        name = defaults->GetFontName();
    return name.empty() ? std::string(kDefaultFontName) : name;
}

void TLXOSetModeControl::SetFontName(const std::string& name) {
    if (name == kNoChangeFontName || !WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->SetFontName(name);
}

float TLXOSetModeControl::GetFontSize() {
    TLXOSelectedTextAttrInterface* target = Target();
    float size = target ? target->GetFontSize() : 0.0f;
    // With a selection, 0 is returned to the caller and not replaced by a default.
    if (size != 0.0f || Selected()) return size;
    int32_t hundredths = 0;
    TParagraph* par = CaretPar();
    TLXOTextStyle* named = par ? par->GetNamedStyle() : nullptr;
    // The style stores hundredths of a point, so 1050 becomes 10.5. A stored size of 0 or less is
    // treated as missing.
    if (named && named->FindAttr(AttrCode::CharFontSize, hundredths) && hundredths > 0)
        return static_cast<float>(hundredths) / 100.0f;
    TLXORTFDataCollection* doc = Document();
    if (TLXOOwnedCharAttrInterface* defaults = doc ? doc->DefaultAttributes() : nullptr)
        size = defaults->GetFontSize();
    return size > 0.0f ? size : kDefaultFontSize;
}

void TLXOSetModeControl::SetFontSize(float size) {
    if (!WritableTarget()) return;
    if (TLXOSelectedTextAttrInterface* target = Target()) target->SetFontSize(size);
}

platform::TColor TLXOSetModeControl::NrToColor(int32_t index) {
    TLXORTFProps* props = Props();
    return props ? props->GetColor(index) : TLXOAbstractCharAttrInterface::kNoColor;
}

int32_t TLXOSetModeControl::ColorToNr(platform::TColor color, bool strict) {
    if (color == TLXOAbstractCharAttrInterface::kNoColor) return 0;
    TLXORTFProps* props = Props();
    if (!props) return 0;
    // A colour the palette holds; else a free entry, or a new index, that
    // a character code can still hold.
    const int32_t size = props->PaletteSize();
    // The last index in use is size - 1. With 65535 entries a new colour would still get index
    // 65535, which fits; with 65536 entries only a free entry can help.
    bool room = size - 1 < kMaxColorIndex;
    // Starts at 1 because index 0 is the answer for no colour. The loop runs on after finding a
    // free entry, since the exact colour may still come later and must be reused.
    for (int32_t i = 1; i < size; ++i) {
        const platform::TColor c = props->GetColor(i);
        if (c == color) return i;
        if (c == TLXOAbstractCharAttrInterface::kNoColor && i <= kMaxColorIndex) room = true;
    }
    if (!room) {
        // A strict caller gets the exception; others get 0 and so cannot tell a full palette from
        // no colour.
        if (strict) throw platform::Exception(GetLXOString(TLXOVCLString::mePaletteCompletelyUsed));
        return 0;
    }
    return props->GetColorNr(color);
}

// ---- Borders ----

void TLXOSetModeControl::SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    int32_t inner) {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = Document();
    if (!cursor || !doc) return;
    if (!cursor->CaretPar && !RichText->CheckHasBody()) return;
    // Opened only after the early returns, so that each opened group is closed by one of the two
    // EndUndoGroup calls below.
    doc->BeginUndoGroup();
    try {
        if (cursor->CellSelCount > 0) {
            std::unique_ptr<TLXOParagraphList> list(cursor->GetSelectedCells(false, false));
            // The selected cells row by row, in document order.
            std::vector<std::vector<TParagraph*>> rows;
            for (int32_t i = 0; list && i < list->Count(); ++i) {
                TParagraph* cell = list->Items(i);
                // Marks every selected cell, even one whose flags turn out equal, for which
                // StoreBorderFlags would make no call.
                cell->SetStateDeep(kParChanged);
                // A row begins when Row() differs from that of the previous cell, so this relies
                // on cells of one row standing together in the list. A row is created only along
                // with its first cell, so front() has an element.
                if (rows.empty() || rows.back().front()->Row() != cell->Row()) rows.emplace_back();
                rows.back().push_back(cell);
            }
            for (size_t r = 0; r < rows.size(); ++r) {
                const std::vector<TParagraph*>& cells = rows[r];
                for (size_t c = 0; c < cells.size(); ++c) {
                    TParagraph* cell = cells[c];
                    int32_t flags = cell->GetAttr(AttrCode::BorderFlags, 0);
                    // A line between two selected cells is kept once: as the top of the lower cell
                    // or the left of the right-hand cell. In a 2 by 2 selection, inner therefore
                    // acts on the tops of row two and the lefts of column two.
                    flags = ChangeBit(flags, kBorderFlagTop, r == 0 ? top : inner);
                    // The value 2 clears the bottom of each row but the last, whatever inner is,
                    // because that line belongs to the row below.
                    flags = ChangeBit(flags, kBorderFlagBottom, r + 1 == rows.size() ? bottom : 2);
                    flags = ChangeBit(flags, kBorderFlagLeft, c == 0 ? left : inner);
                    if (c + 1 < cells.size()) {
                        flags &= ~kBorderFlagRight;
                    } else if (TParagraph* next = cell->NextCellInRow()) {
                        // The selection's right line is the next cell's left
                        // edge.
                        flags &= ~kBorderFlagRight;
                        // The neighbour lies outside the selection, so it is touched only for a
                        // real set or clear; 0 leaves its left line alone.
                        if (right == 1 || right == 2) {
                            StoreBorderFlags(next,
                                             ChangeBit(next->GetAttr(AttrCode::BorderFlags, 0),
                                                       kBorderFlagLeft, right));
                        }
                    } else {
                        // The last cell of the row has no neighbour to carry the line, so it keeps
                        // its own right flag.
                        flags = ChangeBit(flags, kBorderFlagRight, right);
                    }
                    StoreBorderFlags(cell, flags);
                }
            }
        } else if (cursor->HasSelection(false)) {
            int32_t startPos = 0;
            int32_t endPos = 0;
            TParagraph* first = cursor->GetSelStart(startPos);
            TParagraph* last = cursor->GetSelEnd(endPos);
            // A far end at the very start of a later paragraph selects none
            // of its text: the range ends before it.
            if (last && last != first && endPos == 0 && last->PrevPar()) last = last->PrevPar();
            TParagraph* par = first;
            while (par) {
                // The end mark is taken off every paragraph and put back on the last one only, so
                // marks left from earlier calls do not split the range. For three selected
                // paragraphs, only the third ends up with it. The inner value plays no part here.
                int32_t flags = par->GetAttr(AttrCode::BorderFlags, 0) & ~kBorderFlagBoxEnd;
                flags = ChangeSides(flags, left, top, right, bottom);
                if (par == last) flags |= kBorderFlagBoxEnd;
                StoreBorderFlags(par, flags);
                // The test comes after the store so that the last paragraph is included; a chain
                // that runs out first ends the loop too.
                if (par == last) break;
                par = par->NextPar();
            }
        } else {
            // A lone paragraph is both start and end of its box, so it always gets the end mark.
            TParagraph* par = cursor->CaretPar;
            StoreBorderFlags(
                par, ChangeSides(par->GetAttr(AttrCode::BorderFlags, 0), left, top, right, bottom) |
                         kBorderFlagBoxEnd);
        }
    } catch (...) {
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
    // Reached only on success and after the undo group is closed; a failure leaves through the
    // rethrow without telling the control.
    RichText->ChangeApplied();
}

}  // namespace richtext
