// Character attribute interfaces: the operations every interface builds on
// its slots, the detached (stored) entry and the entry a document owns.
#include "richtext/model/attrinterfaces.h"

#include <algorithm>
#include <cmath>

#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/stylesheet.h"

namespace richtext {

namespace {

// The UnderlineMode that switching underline on through a style set drops.
constexpr int32_t kUnderlineModeDropped = 200;

// The entry of an attribute word in the properties' table (empty without
// properties).
void EntryOfWord(TLXORTFProps* props, uint32_t word, TLXOCharAttrEntry& entry) {
    if (props)
        props->AttrCache().GetEntry(word, entry);
    else
        entry = TLXOCharAttrEntry{};
}

// Gives 0 for a bit number outside 0 to 14, which ChangeStyleBits takes as nothing to do, so
// IncludeStyle(15) leaves both style codes alone. Bit number 3 gives 8.
uint16_t StyleBit(int32_t bit) {
    return bit >= 0 && bit <= 14 ? static_cast<uint16_t>(1u << bit) : 0;
}

}  // namespace

// ---- Abstract interface ----

int32_t TLXOAbstractCharAttrInterface::SlotOr(int32_t code, int32_t defaultValue) {
    // A stored 0 counts as present and is returned as 0. Callers that must tell it from a missing
    // code pass a default such as -1.
    int32_t value = 0;
    return GetAttr(code, value) ? value : defaultValue;
}

void TLXOAbstractCharAttrInterface::SetAttrColorName(int32_t code, const std::string& text) {
    if (text.empty()) {
        DeleteAttr(code);
        return;
    }
    // kNoColor is also the fallback for text that does not parse, so unreadable text deletes the
    // code just as empty text does, instead of leaving the former colour in place.
    const platform::TColor color = ParseColor(text, kNoColor);
    TLXORTFProps* props = GetRTFProps();
    if (color == kNoColor || !props) {
        DeleteAttr(code);
        return;
    }
    SetAttr(code, props->GetColorNr(color));
}

// An empty name, a size of 0 or a colour value of 0 leaves its code unset after the clearing. The
// setters run inside one update, so an owned interface reports them together, and the result is
// that of EndUpdate.
bool TLXOAbstractCharAttrInterface::SetFontSizeColor(const std::string& fontName,
                                                     platform::TColor color, float size) {
    Clear();
    BeginUpdate();
    if (!fontName.empty()) SetFontName(fontName);
    if (size != 0) SetFontSize(size);
    if (color != 0) SetColor(color);
    const bool result = EndUpdate();
    // SetCharset skips a value equal to FCharset. The reset lets the next real charset through,
    // now that Clear has emptied the slots behind it.
    FCharset = -1;
    return result;
}

// Copies the holder's own entries through FindAttr; nothing inherited through its style chain is
// taken over. Without a holder the interface just ends up cleared.
bool TLXOAbstractCharAttrInterface::AssignStyle(const TLXOTextStyle* holder) {
    BeginUpdate();
    Clear();
    if (holder) {
        for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
            int32_t value = 0;
            if (holder->FindAttr(static_cast<uint8_t>(code), value)) SetAttr(code, value);
        }
    }
    return EndUpdate();
}

// Goes through a store because font and colour numbers refer to the tables of one set of
// properties; the store also carries the font name and the colour values, which LoadFromStore
// turns into numbers of this side. It is filled before Clear, so assigning an interface to itself
// keeps its attributes.
void TLXOAbstractCharAttrInterface::Assign(TLXOAbstractCharAttrInterface* other) {
    if (!other) {
        Clear();
        return;
    }
    TLXOAbstractCharAttrStore store;
    other->SaveToStore(store);
    BeginUpdate();
    Clear();
    LoadFromStore(store);
    EndUpdate();
}

// CharStyleMask holds the decided bits and CharStyleON those decided on. Starting from mask 5 and
// on 1, bits 4 give mask 5, on 5 when switched on; mask 5, on 1 when switched off; and mask 1, on
// 1 with removeFromMask, which makes the bit undecided again.
void TLXOAbstractCharAttrInterface::ChangeStyleBits(uint16_t bits, bool on, bool removeFromMask) {
    if (bits == 0) return;
    int32_t mask = SlotOr(AttrCode::CharStyleMask, 0);
    int32_t onBits = SlotOr(AttrCode::CharStyleON, 0);
    mask = removeFromMask ? (mask & ~bits) : (mask | bits);
    onBits = on ? (onBits | bits) : (onBits & ~bits);
    // A slot that comes out as 0 is deleted rather than stored as 0, so a later GetAttr finds no
    // code there.
    if (mask != 0)
        SetAttr(AttrCode::CharStyleMask, mask);
    else
        DeleteAttr(AttrCode::CharStyleMask);
    if (onBits != 0)
        SetAttr(AttrCode::CharStyleON, onBits);
    else
        DeleteAttr(AttrCode::CharStyleON);
}

void TLXOAbstractCharAttrInterface::IncludeStyle(int32_t bit) {
    BeginUpdate();
    ChangeStyleBits(StyleBit(bit), true, false);
    EndUpdate();
}

// Leaves the bit in the mask, so the style is decided off; RemoveStyle takes it out of the mask as
// well and leaves the style undecided.
void TLXOAbstractCharAttrInterface::ExcludeStyle(int32_t bit) {
    BeginUpdate();
    ChangeStyleBits(StyleBit(bit), false, false);
    EndUpdate();
}

bool TLXOAbstractCharAttrInterface::RemoveStyle(int32_t bit) {
    BeginUpdate();
    ChangeStyleBits(StyleBit(bit), false, true);
    return EndUpdate();
}

// Takes a set of bits, not a bit number as IncludeStyle does. Bits outside kStyleBits are dropped
// first.
void TLXOAbstractCharAttrInterface::IncludeStyles(uint16_t styles) {
    styles &= kStyleBits;
    BeginUpdate();
    // The default of -1 can never equal the compared mode, so a missing UnderlineMode causes no
    // deletion, and other modes survive the switch.
    if ((styles & kUnderlineStyle) && SlotOr(AttrCode::UnderlineMode, -1) == kUnderlineModeDropped)
        DeleteAttr(AttrCode::UnderlineMode);
    if (styles != 0) ChangeStyleBits(styles, true, false);
    EndUpdate();
}

void TLXOAbstractCharAttrInterface::RemoveStyles(uint16_t styles) {
    styles &= kStyleBits;
    if (styles == 0) return;
    BeginUpdate();
    ChangeStyleBits(styles, false, true);
    EndUpdate();
}

// Without a mask every on bit counts as decided; with one, on bits outside it are left out: on 5
// with mask 4 gives 4. When CharStyleON is missing the answer is false and styles keeps its former
// value.
bool TLXOAbstractCharAttrInterface::GetStyles(uint16_t& styles) {
    int32_t on = 0;
    if (!GetAttr(AttrCode::CharStyleON, on)) return false;
    const int32_t decided = SlotOr(AttrCode::CharStyleMask, on);
    styles = static_cast<uint16_t>(on & decided & kStyleBits);
    return true;
}

// The result tells whether the styles are known at all; the state of the bit is in on, which is
// not written when the result is false.
bool TLXOAbstractCharAttrInterface::HasStyle(int32_t bit, bool& on) {
    uint16_t styles = 0;
    if (!GetStyles(styles)) return false;
    on = (styles & StyleBit(bit)) != 0;
    return true;
}

bool TLXOAbstractCharAttrInterface::HasAttr(int32_t code) {
    int32_t value = 0;
    return IsCharAttrCode(code) && GetAttr(code, value);
}

// Writes the same bits to both codes, so the given styles are decided on and no other style stays
// decided, on or off.
void TLXOAbstractCharAttrInterface::SetStyles(uint16_t styles) {
    BeginUpdate();
    if (styles == 0) {
        DeleteAttr(AttrCode::CharStyleMask);
        DeleteAttr(AttrCode::CharStyleON);
    } else {
        SetAttr(AttrCode::CharStyleMask, styles);
        SetAttr(AttrCode::CharStyleON, styles);
    }
    EndUpdate();
}

// Adds to what the caller has already gathered, and bits decided earlier win. With decidedBits 2
// and onBits 0 coming in, on 6 and mask 7 here add just bit 4: onBits becomes 4 and decidedBits 7.
// Call it from the nearest source to the farthest, with both arguments 0 at the start.
bool TLXOAbstractCharAttrInterface::GetStyleBits(uint16_t& onBits, uint16_t& decidedBits) {
    int32_t on = 0;
    if (!GetAttr(AttrCode::CharStyleON, on)) return false;
    int32_t mask = 0;
    const bool hasMask = GetAttr(AttrCode::CharStyleMask, mask);
    uint32_t add = static_cast<uint32_t>(on) & ~static_cast<uint32_t>(decidedBits);
    if (hasMask) add &= static_cast<uint32_t>(mask);
    onBits = static_cast<uint16_t>(onBits | add);
    decidedBits = static_cast<uint16_t>(decidedBits | static_cast<uint32_t>(hasMask ? mask : on));
    return true;
}

std::string TLXOAbstractCharAttrInterface::GetFontName() {
    int32_t index = 0;
    TLXORTFProps* props = GetRTFProps();
    if (!props || !GetAttr(AttrCode::CharFont, index)) return std::string();
    return props->GetFontName(index);
}

void TLXOAbstractCharAttrInterface::SetFontName(const std::string& name) {
    if (name.empty()) {
        DeleteAttr(AttrCode::CharFont);
        return;
    }
    TLXORTFProps* props = GetRTFProps();
    if (!props) return;
    const int32_t index = props->GetFontNr(name);
    // A negative number means the properties gave no usable font index; the current font then
    // stays.
    if (index < 0) return;
    BeginUpdate();
    SetAttr(AttrCode::CharFont, index);
    // A stored charset of 2 does not outlive a change of font by name; a missing charset or
    // another value is left as it is.
    if (SlotOr(AttrCode::CharCharset, -1) == 2) SetAttr(AttrCode::CharCharset, 1);
    EndUpdate();
}

int32_t TLXOAbstractCharAttrInterface::GetFontNr() {
    return SlotOr(AttrCode::CharFont, -1);
}

void TLXOAbstractCharAttrInterface::SetFontNr(int32_t index) {
    SetAttr(AttrCode::CharFont, index);
}

int32_t TLXOAbstractCharAttrInterface::GetCharset() {
    return SlotOr(AttrCode::CharCharset, -1);
}

// Compares with FCharset, the value last passed here, and not with the slot. Code that replaces
// the slots in bulk therefore has to reset FCharset, or a wanted value could be skipped.
void TLXOAbstractCharAttrInterface::SetCharset(int32_t value) {
    if (value == FCharset) return;
    FCharset = value;
    SetAttr(AttrCode::CharCharset, value);
}

float TLXOAbstractCharAttrInterface::GetFontSize() {
    return static_cast<float>(SlotOr(AttrCode::CharFontSize, 0)) / 100.0f;
}

void TLXOAbstractCharAttrInterface::SetFontSize(float size) {
    // Written as a negation so that NaN also deletes the code, along with 0 and negative sizes.
    if (!(size > 0)) {
        DeleteAttr(AttrCode::CharFontSize);
        return;
    }
    // Sizes are stored in hundredths: 10.5 becomes 1050. The limit is applied before the cast,
    // because converting a double beyond the int32_t range is undefined.
    const double hundredths = std::min(std::round(static_cast<double>(size) * 100.0), 65534.0);
    SetAttr(AttrCode::CharFontSize, static_cast<int32_t>(hundredths));
}

// One unsigned slot holds both signs: 1 to 32767 stand for themselves and larger values for
// negative spacing, so -20 is stored as 32788. Zero deletes the code.
void TLXOAbstractCharAttrInterface::SetCharSpacing(int32_t twips) {
    if (twips == 0) {
        DeleteAttr(AttrCode::CharSpacing);
    } else if (twips > 0) {
        SetAttr(AttrCode::CharSpacing, std::min(twips, 32767));
    } else {
        // 32768 - v, kept inside the 16-bit slot.
        const int64_t stored = 32768 - static_cast<int64_t>(twips);
        SetAttr(AttrCode::CharSpacing, static_cast<int32_t>(std::min<int64_t>(stored, 65535)));
    }
}

// kNoColor stands both for a missing code and for missing properties, since the slot holds just a
// palette index that the properties must resolve.
platform::TColor TLXOAbstractCharAttrInterface::GetColorOf(int32_t code) {
    int32_t index = 0;
    TLXORTFProps* props = GetRTFProps();
    if (!props || !GetAttr(code, index)) return kNoColor;
    return props->GetColor(index);
}

void TLXOAbstractCharAttrInterface::SetColorOf(int32_t code, platform::TColor color) {
    if (color == kNoColor) {
        DeleteAttr(code);
        return;
    }
    // Without properties there is no palette to number the colour in, so the slot keeps its value;
    // deleting with kNoColor works without them.
    if (TLXORTFProps* props = GetRTFProps()) SetAttr(code, props->GetColorNr(color));
}

void TLXOAbstractCharAttrInterface::SetCharStyleOfTextStyle(const TLXOTextStyle* holder) {
    TLXORTFProps* props = GetRTFProps();
    TLXORTFStyleCollection* sheet = props ? props->StyleSheet() : nullptr;
    if (!holder || !sheet) return;
    // A holder belongs to one style, so the sheet's own search answers the
    // style a search from the last style would find.
    const int32_t id = sheet->FindIDByTextStyle(holder);
    if (id != 0) SetCharStyleSheet(id);
}

// Drops a font, size or colour code when the holder defines it, whatever the two values are. Style
// bits in the holder's mask become undecided here, and other codes stay. True means the removal
// ran, not that something was removed.
bool TLXOAbstractCharAttrInterface::RemoveAttrsOfTextStyle(const TLXOTextStyle* holder) {
    if (!holder || !GetRTFProps()) return false;
    BeginUpdate();
    int32_t value = 0;
    for (int32_t code :
         {AttrCode::CharFont, AttrCode::CharFontSize, AttrCode::CharColor, AttrCode::CharBGColor})
        if (holder->FindAttr(static_cast<uint8_t>(code), value)) DeleteAttr(code);
    if (holder->FindAttr(static_cast<uint8_t>(AttrCode::CharStyleMask), value))
        ChangeStyleBits(static_cast<uint16_t>(value), false, true);
    EndUpdate();
    return true;
}

// The two style codes need just be a subset: own bits 4 fit an entry with 6, but not the reverse.
// Other codes must match exactly. An interface with no attributes is contained in any entry.
bool TLXOAbstractCharAttrInterface::IsContainedIn(const TLXOCharAttrEntry& entry) {
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        int32_t value = 0;
        if (!GetAttr(code, value)) continue;
        if (!entry.Has(code)) return false;
        if (code == AttrCode::CharStyleMask || code == AttrCode::CharStyleON) {
            if ((static_cast<uint32_t>(value) & ~static_cast<uint32_t>(entry.Slot(code))) != 0)
                return false;
        } else if (entry.Slot(code) != value) {
            return false;
        }
    }
    return true;
}

void TLXOAbstractCharAttrInterface::CopyMissingTo(TLXOStoredCharAttrInterface& stored) {
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        int32_t mine = 0, theirs = 0;
        if (!stored.GetAttr(code, theirs) && GetAttr(code, mine)) stored.SetAttr(code, mine);
    }
}

// Code n goes to Values[n - 1] and to bit n - 1 of Present, so code 3 uses Values[2] and bit value
// 4. The name and the two colours are resolved now, while the properties that give the numbers
// their meaning are at hand.
void TLXOAbstractCharAttrInterface::SaveToStore(TLXOAbstractCharAttrStore& store) {
    store = TLXOAbstractCharAttrStore{};
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        int32_t value = 0;
        if (!GetAttr(code, value)) continue;
        store.Values[code - 1] = value;
        store.Present |= 1u << (code - 1);
    }
    store.FontName = GetFontName();
    store.TextColor = GetColorOf(AttrCode::CharColor);
    store.BackColor = GetColorOf(AttrCode::CharBGColor);
}

bool TLXOAbstractCharAttrInterface::LoadFromStore(const TLXOAbstractCharAttrStore& store) {
    Clear();
    bool any = false;
    BeginUpdate();
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        // These three numbers belong to the tables of the saving side. They are set further down
        // from the name and colour values, which number them afresh in this side's properties.
        if (code == AttrCode::CharFont || code == AttrCode::CharColor ||
            code == AttrCode::CharBGColor)
            continue;
        if (!(store.Present & (1u << (code - 1)))) continue;
        SetAttr(code, store.Values[code - 1]);
        any = true;
    }
    if (!store.FontName.empty()) {
        SetFontName(store.FontName);
        any = true;
    }
    if (store.TextColor != kNoColor) {
        SetColorOf(AttrCode::CharColor, store.TextColor);
        any = true;
    }
    if (store.BackColor != kNoColor) {
        SetColorOf(AttrCode::CharBGColor, store.BackColor);
        any = true;
    }
    EndUpdate();
    FCharset = -1;
    // Tells whether the store held something to load; a value that SetAttr refused still counts.
    return any;
}

// ---- Paragraph operations ----

void TLXOAbstractCharParAttrInterface::TabGet(int32_t index, int32_t& position, uint8_t& fillColor,
                                              uint8_t& fill, TTabKind& kind) {
    (void)index;
    // The defaults for an interface without tab stops: the outputs are always written, whatever
    // the index, so callers need not set them beforehand.
    position = 0;
    fillColor = 0;
    fill = 0;
    kind = TTabKind::tkLeft;
}

void TLXOAbstractCharParAttrInterface::DifferingTabGet(int32_t index, int32_t& position,
                                                       uint8_t& fillColor, uint8_t& fill,
                                                       TTabKind& kind) {
    // The qualified call uses the defaults of this class even where a derived class has its own
    // TabGet, so its ordinary tabs do not pass for differing ones.
    TLXOAbstractCharParAttrInterface::TabGet(index, position, fillColor, fill, kind);
}

// ---- Stored interface ----

TLXOStoredCharAttrInterface::TLXOStoredCharAttrInterface(TLXORTFDataCollection* document)
    : FDocument(document) {}

TLXOStoredCharAttrInterface::TLXOStoredCharAttrInterface(TLXORTFProps* props) : FProps(props) {}

TLXORTFProps* TLXOStoredCharAttrInterface::GetRTFProps() {
    // Properties given directly take precedence over the document. The document is asked anew on
    // each call, so its current properties are used.
    if (FProps) return FProps;
    return FDocument ? FDocument->DocumentProps() : nullptr;
}

bool TLXOStoredCharAttrInterface::GetAttr(int32_t code, int32_t& value) {
    return FEntry.Find(code, value);
}

void TLXOStoredCharAttrInterface::SetAttr(int32_t code, int32_t value) {
    // A value above 65535 is refused and the old slot stays, whereas the owned interface limits it
    // to 65535. A negative value clears the slot.
    if (!IsCharAttrCode(code) || value > 65535) return;
    // Ignored codes can be neither set nor cleared here; SetEntry and SetCharAttrIndex replace the
    // whole entry without this check.
    if (IgnoredCodes & TLXOCharAttrEntry::Bit(code)) return;
    if (value < 0)
        FEntry.ClearSlot(code);
    else
        FEntry.SetSlot(code, static_cast<uint16_t>(value));
    FCacheValid = false;
}

void TLXOStoredCharAttrInterface::Clear() {
    // A default entry takes precedence and replaces the slots entirely, ignored codes included.
    // Without one, the slots of ignored codes are carried over, as SetAttr would refuse to put
    // them back.
    if (FHasDefault) {
        FEntry = FDefaultEntry;
    } else if (IgnoredCodes != 0) {
        TLXOCharAttrEntry kept;
        for (int32_t code = 1; code <= kAttrLastCharCode; ++code)
            if ((IgnoredCodes & TLXOCharAttrEntry::Bit(code)) && FEntry.Has(code))
                kept.SetSlot(code, FEntry.Slot(code));
        FEntry = kept;
    } else {
        FEntry = TLXOCharAttrEntry{};
    }
    FCachedIndex = 0;
    FCacheValid = true;
}

uint32_t TLXOStoredCharAttrInterface::GetCharAttrIndex() {
    // The entry is added to the table on demand, not at each change, so a series of SetAttr calls
    // leaves no intermediate entries there.
    if (!FCacheValid) {
        TLXORTFProps* props = GetRTFProps();
        FCachedIndex = props ? static_cast<uint32_t>(props->AttrCache().AddEntry(FEntry)) : 0;
        FCacheValid = true;
    }
    return FCachedIndex;
}

void TLXOStoredCharAttrInterface::SetCharAttrIndex(uint32_t word) {
    EntryOfWord(GetRTFProps(), word, FEntry);
    // The word can carry flags above the index; the mask keeps them out of the cached index.
    FCachedIndex = word & kAttrWordIndexMask;
    FCacheValid = true;
}

// Keeps no update count, so the answer is true at any nesting depth, and methods that pass on this
// result answer true for a stored interface.
bool TLXOStoredCharAttrInterface::EndUpdate() {
    FCacheValid = false;
    return true;
}

void TLXOStoredCharAttrInterface::SetStyleBits(uint16_t decided, uint16_t on) {
    TLXOCharAttrInterface::SetStyleBits(FEntry, decided, on);
    FCacheValid = false;
}

void TLXOStoredCharAttrInterface::SetEntry(const TLXOCharAttrEntry& entry) {
    FEntry = entry;
    FCacheValid = false;
}

// Takes effect at the next Clear; the current slots stay as they are.
void TLXOStoredCharAttrInterface::SetDefaultEntry(const TLXOCharAttrEntry& entry) {
    FDefaultEntry = entry;
    FHasDefault = true;
}

// The caller must make sure that the index belongs to the current slots: nothing compares them,
// and GetCharAttrIndex returns it until the next change.
void TLXOStoredCharAttrInterface::SetCachedIndex(uint32_t index) {
    FCachedIndex = index & kAttrWordIndexMask;
    FCacheValid = true;
}

// ---- Owned interface ----

TLXORTFProps* TLXOOwnedCharAttrInterface::GetRTFProps() {
    return FDocument ? FDocument->DocumentProps() : nullptr;
}

bool TLXOOwnedCharAttrInterface::GetAttr(int32_t code, int32_t& value) {
    return FEntry.Find(code, value);
}

void TLXOOwnedCharAttrInterface::SetAttr(int32_t code, int32_t value) {
    if (FChangeLock > 0 || !IsCharAttrCode(code)) return;
    // The change record describes slots that were set, so clearing one returns before it and sends
    // no report of its own.
    if (value < 0) {
        FEntry.ClearSlot(code);
        return;
    }
    const uint16_t stored = static_cast<uint16_t>(std::min(value, 65535));
    FEntry.SetSlot(code, stored);
    // Recorded apart from the entry so that OnChange receives just the slots set since the last
    // report. Outside an update the report goes out at once, otherwise at the outermost EndUpdate.
    FChange.SetSlot(code, stored);
    FFirst = false;
    ReportChange();
}

void TLXOOwnedCharAttrInterface::DeleteAttr(int32_t code) {
    if (FChangeLock > 0 || !IsCharAttrCode(code)) return;
    FEntry.ClearSlot(code);
}

void TLXOOwnedCharAttrInterface::Clear() {
    if (FChangeLock > 0) return;
    FEntry = TLXOCharAttrEntry{};
    // Forgets changes not yet reported, so after a Clear inside an update, as in AssignStyle, the
    // report covers just what is set afterwards.
    FChange = TLXOCharAttrEntry{};
    FFirst = true;
}

bool TLXOOwnedCharAttrInterface::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored and cannot drive the count negative. With
    // two open updates the first call answers false, and the second reports and answers true.
    if (FUpdateCount <= 0) return false;
    if (--FUpdateCount > 0) return false;
    ReportChange();
    return true;
}

void TLXOOwnedCharAttrInterface::ReportChange() {
    if (FChangeLock > 0 || FUpdateCount > 0 || FChange.Mask == 0) return;
    // The record is copied and emptied before the handler runs, so a slot the handler sets starts
    // a new record and is not mixed with the one being delivered.
    const TLXOCharAttrEntry change = FChange;
    FChange = TLXOCharAttrEntry{};
    if (OnChange) OnChange(this, change);
}

uint32_t TLXOOwnedCharAttrInterface::GetCharAttrIndex() {
    TLXORTFProps* props = GetRTFProps();
    return props ? static_cast<uint32_t>(props->AttrCache().AddEntry(FEntry)) : 0;
}

void TLXOOwnedCharAttrInterface::SetCharAttrIndex(uint32_t word) {
    if (FChangeLock > 0) return;
    // Replaces the slots without entering them in the change record, so OnChange is not called for
    // it.
    EntryOfWord(GetRTFProps(), word, FEntry);
}

void TLXOOwnedCharAttrInterface::SetStyleBits(uint16_t decided, uint16_t on) {
    if (FChangeLock > 0) return;
    TLXOCharAttrInterface::SetStyleBits(FEntry, decided, on);
    // The style codes count as set for the change record.
    for (int32_t code : {AttrCode::CharStyleMask, AttrCode::CharStyleON})
        if (FEntry.Has(code)) FChange.SetSlot(code, FEntry.Slot(code));
    ReportChange();
}

void TLXOOwnedCharAttrInterface::SetEntry(const TLXOCharAttrEntry& entry) {
    if (FChangeLock > 0) return;
    FEntry = entry;
}

}  // namespace richtext
