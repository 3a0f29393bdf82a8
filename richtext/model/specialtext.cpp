// The looks of special text: setters with their change kinds, the hidden
// styles kept by the document, copies.
#include "richtext/model/specialtext.h"

#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Holds the display settings of one kind of special text per object and reports changes through
// OnChange. Setters built on Store drop a write of an equal value and otherwise fire with a kind
// that tells re-measuring from repainting. Hidden is no field here but a bit in the document's
// HiddenStyles, so Document has to be set before it can be stored. MakeSpecialTextAttr keeps that
// order: it attaches the document, then applies the defaults of the number through the same
// setters, while no handler is connected yet.
constexpr platform::TColor kButtonFaceColor = static_cast<platform::TColor>(0xFF00000F);
// Red is the low byte: red 255, green 255 and blue 0 give 0x00FFFF, which would be cyan if read as
// RRGGBB.
constexpr platform::TColor kYellow = 0x00FFFF;

// SetTextColor and SetCodeColor both ask this, which keeps the two colours equal for these three
// looks.
bool TextColorIsCodeColor(uint8_t number) {
    return number == 1 || number == 2 || number == 11;
}

// Walks a sibling chain and recurses into the children, so nested paragraphs are reached too. A
// null start ends at once, and null entries in the object list do not count as objects.
void MarkObjectParagraphs(TParagraph* par) {
    for (TParagraph* p = par; p; p = p->Next()) {
        bool hasObject = false;
        for (const TLXOTextObj* obj : p->TextObjects()) hasObject = hasObject || obj;
        if (hasObject) p->State().Include(kParChanged);
        MarkObjectParagraphs(p->FirstChild());
    }
}

}  // namespace

TCharacterAttr::TCharacterAttr(uint8_t styleNumber) : FStyleNumber(styleNumber) {}

void TCharacterAttr::Fire(int32_t kind) {
    if (OnChange) OnChange(this, FStyleNumber, kind);
}

// The field is written before the event, so a handler that reads the look sees the new value. The
// equality test also stops a handler that sets the same value again from looping.
template <class T>
void TCharacterAttr::Store(T& field, T v, int32_t kind) {
    if (field == v) return;
    field = v;
    Fire(kind);
}

void TCharacterAttr::SetBold(TThreeState v) {
    Store(FBold, v, 1);
}
void TCharacterAttr::SetItalic(TThreeState v) {
    Store(FItalic, v, 1);
}
void TCharacterAttr::SetSubScript(TThreeState v) {
    Store(FSubScript, v, 1);
}
void TCharacterAttr::SetSuperScript(TThreeState v) {
    Store(FSuperScript, v, 1);
}
void TCharacterAttr::SetUnderline(TThreeState v) {
    Store(FUnderline, v, 0);
}
// Switching on can fire twice, once here and once for Underline. Switching off leaves Underline as
// it is.
void TCharacterAttr::SetDoubleUnderline(bool v) {
    Store(FDoubleUnderline, v, 0);
    if (v) SetUnderline(TThreeState::tsTRUE);
}
void TCharacterAttr::SetStrikeOut(TThreeState v) {
    Store(FStrikeOut, v, 0);
}
// Without an active underline the switch changes nothing visible, so the value is stored silently.
void TCharacterAttr::SetUseUnderlineColor(bool v) {
    if (FUseUnderlineColor == v) return;
    FUseUnderlineColor = v;
    if (FUnderline == TThreeState::tsTRUE) Fire(0);
}
void TCharacterAttr::SetUseTextColor(bool v) {
    Store(FUseTextColor, v, 0);
}
void TCharacterAttr::SetUseBackgroundColor(bool v) {
    Store(FUseBackgroundColor, v, 0);
}
void TCharacterAttr::SetUnderlineColor(platform::TColor v) {
    Store(FUnderlineColor, v, 0);
}
void TCharacterAttr::SetTextColor(platform::TColor v) {
    // Set before Store, because Store returns early on an equal text colour and fires its event
    // before coming back.
    if (TextColorIsCodeColor(FStyleNumber)) FCodeColor = v;
    Store(FTextColor, v, 0);
}
void TCharacterAttr::SetBackgroundColor(platform::TColor v) {
    Store(FBackgroundColor, v, 0);
}
// For looks 1, 2 and 11 SetTextColor writes the code colour once more and may fire; for the others
// the change is silent.
void TCharacterAttr::SetCodeColor(platform::TColor v) {
    FCodeColor = v;
    if (TextColorIsCodeColor(FStyleNumber)) SetTextColor(v);
}

void TCharacterAttr::SetHotUnderlineColor(platform::TColor v) {
    FHotUnderlineColor = v;
    HotStyleIsActive = true;
}
void TCharacterAttr::SetHotBackgroundColor(platform::TColor v) {
    FHotBackgroundColor = v;
    HotStyleIsActive = true;
}
void TCharacterAttr::SetHotTextColor(platform::TColor v) {
    FHotTextColor = v;
    HotStyleIsActive = true;
}
// lxoeffNone does not switch the hot style off again, and lxoeffTextColor leaves HotEffectColor
// alone.
void TCharacterAttr::SetHotEffect(TLXOTextEffect v) {
    FHotEffect = v;
    if (v != TLXOTextEffect::lxoeffNone) HotStyleIsActive = true;
    if (v == TLXOTextEffect::lxoeffPopup) HotEffectColor = kButtonFaceColor;
    if (v == TLXOTextEffect::lxoeffOutline) HotEffectColor = kYellow;
}

// Bit n belongs to look n: look 3 is hidden when HiddenStyles has the value 8 set.
bool TCharacterAttr::Hidden() const {
    if (!Document || FStyleNumber > 15) return false;
    return (Document->HiddenStyles >> FStyleNumber) & 1u;
}

// The paragraphs are marked before the event, so a handler that formats at once finds them
// flagged. Unlike the Store setters this fires even when the value stays the same or there is no
// document.
void TCharacterAttr::SetHidden(bool v) {
    if (Document && FStyleNumber <= 15) {
        const uint16_t bit = static_cast<uint16_t>(1u << FStyleNumber);
        Document->HiddenStyles =
            static_cast<uint16_t>(v ? Document->HiddenStyles | bit : Document->HiddenStyles & ~bit);
        for (int32_t i = 0; i < Document->Count(); ++i)
            MarkObjectParagraphs(Document->Blocks(i)->FirstPar);
    }
    Fire(1);
}

// Goes through the setters, so one call can raise several events. The code colour follows the text
// colour by this look's own number, not the source's.
void TCharacterAttr::Assign(const platform::TPersistent* source) {
    auto* other = dynamic_cast<const TCharacterAttr*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetBold(other->FBold);
    SetItalic(other->FItalic);
    SetUnderline(other->FUnderline);
    SetStrikeOut(other->FStrikeOut);
    SetSuperScript(other->FSuperScript);
    SetSubScript(other->FSubScript);
    // Read from the source's document and written to this look's document under this look's
    // number.
    SetHidden(other->Hidden());
    SetUseUnderlineColor(other->FUseUnderlineColor);
    SetUseTextColor(other->FUseTextColor);
    SetUseBackgroundColor(other->FUseBackgroundColor);
    SetUnderlineColor(other->FUnderlineColor);
    SetTextColor(other->FTextColor);
    SetBackgroundColor(other->FBackgroundColor);
    AlsoUseForPrintout = other->AlsoUseForPrintout;
    SetHotUnderlineColor(other->FHotUnderlineColor);
    UseHotUnderlineColor = other->UseHotUnderlineColor;
    SetHotBackgroundColor(other->FHotBackgroundColor);
    UseHotBackgroundColor = other->UseHotBackgroundColor;
    SetHotTextColor(other->FHotTextColor);
    UseHotTextColor = other->UseHotTextColor;
    HotUnderline = other->HotUnderline;
    // Has to come after the hot colour setters, since each of them turns the flag on.
    HotStyleIsActive = other->HotStyleIsActive;
}

std::unique_ptr<TCharacterAttr> MakeSpecialTextAttr(int32_t number,
                                                    TLXORTFDataCollection* document) {
    const uint8_t n = static_cast<uint8_t>(number);
    const bool tagged = number == kInsertPointAttr || number == kHyperlinkTextAttr ||
                        number == kSPANObjectTextAttr || number == kBookmarkTextAttr;
    std::unique_ptr<TCharacterAttr> look =
        tagged ? std::make_unique<TCharacterAttrTags>(n) : std::make_unique<TCharacterAttr>(n);
    // Needed before the switch: without a document SetHidden for look 0 would store nothing.
    // SetHidden also walks the document's blocks, so Count and Blocks must already work at this
    // point.
    look->Document = document;
    TCharacterAttr& a = *look;
    auto codes = [&](const char* opening, const char* closing, const char* single,
                     platform::TColor color) {
        a.CodeOpening = opening;
        a.CodeClosing = closing;
        a.CodeSingular = single;
        a.SetCodeColor(color);
    };
    switch (number) {
        case kHiddenTextAttr:
            a.SetHidden(true);
            break;
        case kFootnoteRefAttr:
            a.SetSuperScript(TThreeState::tsTRUE);
            break;
        case kInsertPointAttr:
            a.SetUseTextColor(true);
            a.SetTextColor(platform::clRed);
            // The markers are codes 171 and 187, the same as kInsertPointOpen and
            // kInsertPointClose. For this look the code colour also sets the text colour, so both
            // calls use red.
            codes("\xAB", "\xBB", ":", platform::clRed);
            break;
        case kHyperlinkTextAttr:
            a.SetUnderline(TThreeState::tsTRUE);
            a.SetUseUnderlineColor(true);
            a.SetUnderlineColor(platform::clBlue);
            a.HotUnderline = TThreeState::tsTRUE;
            // This setter and the next also leave HotStyleIsActive on.
            a.SetHotUnderlineColor(platform::clRed);
            a.SetHotTextColor(platform::clRed);
            codes("[a]", "[/a]", "[a/]", platform::clRed);
            break;
        case kSPANObjectTextAttr:
            codes("[s %Y]", "[/s]", "[s/]", platform::clGray);
            break;
        case kBookmarkTextAttr:
            codes("[b:%N]", "[/b]", "[b:%N/]", platform::clGreen);
            break;
        case 8:
            a.SetTextColor(platform::clGreen);
            break;
        case 9:
            a.SetStrikeOut(TThreeState::tsTRUE);
            a.UseStrikeOutColor = true;
            a.StrikeOutColor = platform::clRed;
            break;
        case 10:
            a.SetBackgroundColor(platform::clYellow);
            a.SetUseBackgroundColor(true);
            break;
        default:
            break;
    }
    return look;
}

}  // namespace richtext
