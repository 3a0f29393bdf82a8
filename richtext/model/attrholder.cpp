// Attribute holder: storing, inheriting and changing packed attributes and
// tab stops, borders, character attributes and attribute commands.
#include "richtext/model/attrholder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr int32_t kUndoAttributes = 5;
// Serves twice: as the tab distance when the document gives none, and as the text width that
// IndentStep leaves free before the right indent.
constexpr int32_t kNoTabDefault = 360;
constexpr uint32_t kAnyUser = 0xFFFFFFFFu;

template <class T>
bool Contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Callers compute in 64 bits and saturate here, so INT32_MAX + 100 ends as INT32_MAX instead of
// wrapping to a negative number.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The biased position field of a tab position (clamped to the storable range).
uint32_t TabPosField(int32_t position) {
    // Clamping first keeps the difference from going negative. Positions beyond the same limit
    // share one field and therefore name the same stop.
    return static_cast<uint32_t>(std::clamp(position, kTabPosMin, kTabPosMax) - kTabPosMin);
}

// Overlays a holder's own codes 1-16 on an entry. Without OverrideSlots a slot
// already set keeps its value and only undecided style bits are taken.
bool OverlayOwnCharCodes(const std::vector<uint32_t>& attrs, TLXOCharAttrEntry& entry,
                         bool overrideSlots) {
    // The two style codes are only collected in the loop and merged after it, because they can
    // stand in either order in the list and each is meaningless without the other.
    uint32_t decided = 0;
    int32_t on = -1;
    bool any = false;
    for (uint32_t e : attrs) {
        const int32_t code = AttrEntryCode(e);
        if (code < 1 || code > kAttrLastCharCode) continue;
        const int32_t value = AttrEntryValue(e);
        if (code == AttrCode::CharStyleMask) {
            decided = static_cast<uint32_t>(value);
        } else if (code == AttrCode::CharStyleON) {
            on = value;
        } else {
            if (!overrideSlots && entry.Has(code)) continue;
            entry.SetSlot(code, static_cast<uint16_t>(value & 0xFFFF));
            any = true;
        }
    }
    decided &= 0xFFFFu;
    // Bits the entry has decided already are taken out: with an entry mask of 0b01 and an own mask
    // of 0b11 only 0b10 is left to apply.
    if (!overrideSlots) decided &= ~static_cast<uint32_t>(entry.Slot(AttrCode::CharStyleMask));
    if (decided != 0 && on > 0) {
        const uint32_t onBits = static_cast<uint32_t>(on);
        const uint32_t s6 = entry.Slot(AttrCode::CharStyleMask) | decided;
        // Newly decided bits take this holder's state, the others keep the entry's. With decided
        // 0b011, on 0b001 and an entry state of 0b110 the result is 0b001 | 0b100 = 0b101.
        const uint32_t s7 = (decided & onBits) | (entry.Slot(AttrCode::CharStyleON) & ~decided);
        entry.SetSlot(AttrCode::CharStyleMask, static_cast<uint16_t>(s6));
        entry.SetSlot(AttrCode::CharStyleON, static_cast<uint16_t>(s7));
        any = true;
    }
    return any;
}

[[noreturn]] void RaiseNotStringCode(uint8_t code) {
    throw platform::Exception(std::to_string(code) + " is is not a string property number!");
}

// String operations accept the string-table codes of the table and every
// code above it.
void CheckStringCode(uint8_t code) {
    const TAttrCodeInfo* info = AttrCodeInfo(code);
    if (info && info->Kind != TAttrValueKind::StringIndex) RaiseNotStringCode(code);
}

}  // namespace

// The tables may be absent: reads through them then give empty results, and a font name or a
// colour other than black is not stored.
TLXOTextStyle::TLXOTextStyle(TLXORTFProps* props) : FProps(props) {}

TLXOTextStyle::~TLXOTextStyle() = default;

// ---------------------------------------------------------------------------
// Internal helpers

int32_t TLXOTextStyle::FindIndex(uint8_t code) const {
    // Searched from the end, so the last entry counts if a code stands twice in the list.
    for (int32_t i = static_cast<int32_t>(FAttrs.size()) - 1; i >= 0; --i)
        if (AttrEntryCode(FAttrs[static_cast<size_t>(i)]) == code) return i;
    return -1;
}

// Turns a style number into that style's attributes. Numbers of 0 and below mean no style, and an
// unknown sheet gives null.
TLXOTextStyle* TLXOTextStyle::StyleTextStyle(int32_t id) const {
    if (id <= 0 || !FProps) return nullptr;
    TLXORTFStyleCollection* sheet = FProps->StyleSheet();
    return sheet ? sheet->GetTextStyle(id) : nullptr;
}

// The owner's document wins. A holder without an owner, such as a style, falls back on the first
// document that uses the same tables.
TLXORTFDataCollection* TLXOTextStyle::Document() const {
    if (FOwner) return FOwner->Document();
    if (FProps && FProps->DocumentCount() > 0) return FProps->Documents(0);
    return nullptr;
}

// The object is also entered in the owner document's object list, once. Setting null only drops
// the reference here; the list keeps the object.
void TLXOTextStyle::SetEmbeddedObject(TLXOObject* object) {
    FEmbeddedObject = object;
    TLXORTFDataCollection* doc = FOwner ? FOwner->Document() : nullptr;
    if (object && doc && doc->Objects()->IndexOf(object) < 0) doc->Objects()->Add(object);
}

// On failure the holder keeps the object it had, since the reference is changed only after the
// picture has loaded.
bool TLXOTextStyle::SetObjectRef(const std::string& source, const std::string& basePath) {
    TLXORTFDataCollection* doc = FOwner ? FOwner->Document() : nullptr;
    if (!doc) return false;
    // The document loads into a text object; the holder keeps what it got.
    TLXOTextObj resolver;
    resolver.Document = doc;
    if (!doc->LoadLinkedPicture(nullptr, basePath, &resolver, source) || !resolver.GetObject())
        return false;
    SetEmbeddedObject(resolver.GetObject());
    return true;
}

// Must run before the list is touched. Most callers record even when the change then turns out to
// have no effect. Tables without a document record nothing.
void TLXOTextStyle::RecordUndo() {
    if (!FProps || FProps->DocumentCount() <= 0) return;
    if (TLXORTFDataCollection* doc = Document())
        doc->AddUndo(this, kUndoAttributes, 0, nullptr, false);
}

// Removes matching entries and keeps the order of the rest. Recording undo is left to the caller,
// and AttrChanged runs only if something really went and the caller asked for it.
void TLXOTextStyle::RemoveWhere(const std::function<bool(uint32_t)>& drop, bool notify) {
    const auto end = std::remove_if(FAttrs.begin(), FAttrs.end(), drop);
    const bool removed = end != FAttrs.end();
    FAttrs.erase(end, FAttrs.end());
    if (removed && notify) AttrChanged();
}

// ---------------------------------------------------------------------------
// Virtual operations

int32_t TLXOTextStyle::GetCharAttrIndex() {
    // Packs the holder's own character codes, without those of its style, into an entry and
    // returns that entry's index in the shared cache.
    if (!FProps) return 0;
    TLXOCharAttrEntry entry;
    MergeCharAttrs(entry, false, true);
    return FProps->AttrCache().AddEntry(entry);
}

// The old character codes go first, so index 0 is the way to clear them and slots the new entry
// leaves open do not keep an old value.
void TLXOTextStyle::SetCharAttrIndex(uint32_t index) {
    DeleteAttrRange(1, kAttrLastCharCode);
    if ((index & kAttrWordIndexMask) == 0 || !FProps) return;
    TLXOCharAttrEntry entry;
    if (!FProps->AttrCache().GetEntry(index, entry)) return;
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code)
        if (entry.Has(code)) SetAttr(static_cast<uint8_t>(code), entry.Slot(code));
}

// Tab stops go as well unless kTabsLocked holds them. No undo is recorded here.
void TLXOTextStyle::ClearAttrs() {
    FAttrs.clear();
    if ((FOptions & kTabsLocked) == 0) FTabs.clear();
}

// A deep clear runs on through the paragraph codes up to kAttrLastParCode.
void TLXOTextStyle::ClearCharAttrs(bool deep) {
    DeleteAttrRange(1, deep ? kAttrLastParCode : kAttrLastCharCode);
}

// A plain holder keeps no layout; paragraphs override.
void TLXOTextStyle::Reformat() {}

// Hashes the holder's own entries for four codes, so that holders with the same borders and
// indents get the same value. A missing code counts as a zero word, and style values are not
// consulted.
void TLXOTextStyle::CalcBorderHash() {
    static const uint8_t kCodes[4] = {AttrCode::BorderFlags, AttrCode::IndentLeft,
                                      AttrCode::IndentRight, AttrCode::IndentFirst};
    uint32_t words[4];
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t at = FindIndex(kCodes[i]);
        words[i] = at >= 0 ? FAttrs[static_cast<size_t>(at)] : 0;
    }
    // Without one of the low seven flag bits the hash is 0, whatever the indents are.
    if ((words[0] & 0x7Fu) != 0) {
        uint8_t bytes[16];
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t b = 0; b < 4; ++b)
                bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        FBorderHash = RotateXorHash16(bytes, 16);
    } else {
        FBorderHash = 0;
    }
    FStateFlags = static_cast<uint16_t>(FStateFlags & ~kBorderHashOutdated);
}

// Only marks the hash as outdated; CalcBorderHash computes it and takes the mark away.
void TLXOTextStyle::AttrChanged() {
    FStateFlags = static_cast<uint16_t>(FStateFlags | kBorderHashOutdated);
}

// Finds the holder whose attributes describe the numbering. Normally the numbering collection
// decides and also supplies the numbering style. In outline mode the named-style chain is searched
// and numberStyle stays null, so callers must not take a non-null result to mean that numberStyle
// is set.
TLXOTextStyle* TLXOTextStyle::FindNumberStyle(int32_t& level, bool& noNumber,
                                              TLXORTFNumberingStyle*& numberStyle) {
    level = 0;
    noNumber = false;
    numberStyle = nullptr;
    TLXORTFDataCollection* doc = FOwner ? FOwner->Document() : nullptr;
    if (!doc || !doc->OutlineMode()) {
        TLXORTFNumberStyleCollection* numbering = FProps ? FProps->NumberStyles() : nullptr;
        if (!numbering) return nullptr;
        numberStyle = numbering->NumberStyleOf(this, level, noNumber);
        return numberStyle ? numberStyle->TextStyle() : nullptr;
    }
    // Outline mode: the first holder of the named-style chain that numbers
    // itself.
    std::vector<TLXOTextStyle*> visited;
    for (TLXOTextStyle* h = this; h && !Contains(visited, h); h = h->GetNamedStyle()) {
        visited.push_back(h);
        // Reads each holder's own value, so the level below comes from the same holder that
        // switched the numbering on.
        if (h->GetAttr(AttrCode::NumberMode, 0) > 0) {
            level = h->GetAttr(AttrCode::NumberLevel, 0);
            return h;
        }
    }
    noNumber = true;
    return nullptr;
}

// Nearest value first: this holder with its base-style events, then the named style, then the
// style that one names. On failure value is left as it was.
bool TLXOTextStyle::FindAttrInherited(uint8_t code, int32_t& value) const {
    if (FindAttr(code, value)) return true;
    if (FStyleID <= 0) return false;
    const TLXOTextStyle* s = StyleTextStyle(FStyleID);
    // A style naming itself has been asked already.
    if (s == this) return false;
    // At most ten styles, so that a circular chain read from text ends.
    for (int32_t n = 0; n < 10 && s; ++n) {
        if (s->FindAttr(code, value)) return true;
        if (s->FStyleID <= 0) return false;
        s = StyleTextStyle(s->FStyleID);
    }
    return false;
}

// Joins bits instead of letting the nearer value win: own 0x1 and style 0x4 give 0x5. Only the
// directly named style is asked, not the chain behind it.
bool TLXOTextStyle::FindAttrBitsInherited(uint8_t code, int32_t& value) const {
    value = 0;
    int32_t own = 0;
    const bool found = FindAttr(code, own);
    if (found) value = own;
    if (FStyleID > 0) {
        const TLXOTextStyle* s = StyleTextStyle(FStyleID);
        int32_t styleValue = 0;
        if (s && s != this && s->FindAttr(code, styleValue)) {
            value = (found ? own : 0) | styleValue;
            return true;
        }
    }
    return found;
}

// Compares whole entries, so a code goes only where the value is equal too. DeleteAttrsOfCodes is
// the variant that compares codes alone. Neither undo nor AttrChanged is triggered here.
void TLXOTextStyle::RemoveAttrsOfStyle(const TLXOTextStyle* other) {
    if (!other) return;
    RemoveWhere([other](uint32_t e) { return Contains(other->FAttrs, e); }, false);
}

bool TLXOTextStyle::GetKeep(bool keepWithNext) const {
    return GetAttrInherited(keepWithNext ? AttrCode::ParKeepN : AttrCode::ParKeep, 0) != 0;
}

// An id of 0 or below, or one the sheet does not know, ends as a null style and so removes the
// style reference.
void TLXOTextStyle::ApplyStyleID(int32_t id, bool parCodes, bool charCodes) {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    ApplyStyleElement(id > 0 && sheet ? sheet->FindByID(id) : nullptr, parCodes, charCodes);
}

// Own entries would hide the style's values, so those whose code the style also sets are removed
// after the number is stored. With a null style only the reference is reset and the own entries
// stay.
void TLXOTextStyle::ApplyStyleElement(TLXORTFStyleElement* style, bool parCodes, bool charCodes) {
    if (!style) {
        SetStyleID(0);
        return;
    }
    SetStyleID(style->ID());
    const TLXOTextStyle* ts = style->TextStyle();
    if (FAttrs.empty() || !ts || ts->FAttrs.empty()) return;
    RemoveWhere(
        [ts, parCodes, charCodes](uint32_t e) {
            const uint8_t code = AttrEntryCode(e);
            if (ts->FindIndex(code) < 0) return false;
            // Codes below CharStyleSheet are governed by charCodes, all the rest by parCodes.
            return code < AttrCode::CharStyleSheet ? charCodes : parCodes;
        },
        true);
}

// An empty or unknown name removes the style reference, as a null style does.
void TLXOTextStyle::ApplyStyleName(const std::string& name, bool parCodes, bool charCodes) {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    TLXORTFStyleElement* style =
        sheet && !name.empty() ? sheet->FindStyle(name, StyleLookupElement(), kAnyUser) : nullptr;
    ApplyStyleElement(style, parCodes, charCodes);
}

void TLXOTextStyle::SetAttrOrDelete(uint8_t code, int32_t value) {
    if (value != 0) {
        SetAttr(code, value);
    } else {
        DeleteAttr(code);
    }
}

// Page width less both margins of the first section: 12000 with margins of 1000 and 1500 gives
// 9500. INT32_MAX means that no limit is known.
int32_t TLXOTextStyle::GetTextAreaWidth() const {
    if (!FProps) return INT32_MAX;
    TLXORTFDataCollection* doc = Document();
    if (!doc || doc->SectionCount() <= 0) return INT32_MAX;
    const TLXORTFSectionProps* section = doc->GetSectionProperty(0);
    if (!section) return INT32_MAX;
    return ClampToInt32(static_cast<int64_t>(section->PageWidth()) - section->LeftMargin() -
                        section->RightMargin());
}

// ---------------------------------------------------------------------------
// Reading

int32_t TLXOTextStyle::GetAttr(uint8_t code, int32_t defaultValue) const {
    // Looks at the own list alone. FindAttr adds the base-style events, and GetAttrInherited adds
    // the styles.
    const int32_t at = FindIndex(code);
    return at >= 0 ? AttrEntryValue(FAttrs[static_cast<size_t>(at)]) : defaultValue;
}

bool TLXOTextStyle::FindAttr(uint8_t code, int32_t& value) const {
    std::vector<const TLXOTextStyle*> asked;
    return FindAttrVisited(code, value, asked);
}

// The own list, then the base-style events: a base holder that has the code
// wins over the own list. Each holder's event is asked at most once.
bool TLXOTextStyle::FindAttrVisited(uint8_t code, int32_t& value,
                                    std::vector<const TLXOTextStyle*>& asked) const {
    bool found = false;
    const int32_t at = FindIndex(code);
    if (at >= 0) {
        value = AttrEntryValue(FAttrs[static_cast<size_t>(at)]);
        found = true;
    }
    const TLXOTextStyle* inHand = this;
    // The asked list is shared with the recursion, so callbacks that lead back to an earlier
    // holder end the search instead of running forever.
    while (inHand && inHand->OnGetBaseStyle && !Contains(asked, inHand)) {
        asked.push_back(inHand);
        const TLXOTextStyle* base = nullptr;
        inHand->OnGetBaseStyle(inHand, code, base);
        if (!base) break;
        // A separate variable, so that a failed search in the base leaves the own value found
        // above in place.
        int32_t baseValue = 0;
        if (base->FindAttrVisited(code, baseValue, asked)) {
            value = baseValue;
            return true;
        }
        inHand = base;
    }
    return found;
}

int32_t TLXOTextStyle::GetAttrInherited(uint8_t code, int32_t defaultValue) const {
    int32_t value = 0;
    return FindAttrInherited(code, value) ? value : defaultValue;
}

// Three answers: 0 when the code is absent, 1 when at least one of the bits is set, 2 when the
// code is there but all of them are clear. A value of 0b0100 tested with 0b0110 gives 1, tested
// with 0b0010 it gives 2.
int32_t TLXOTextStyle::TestAttrBits(uint8_t code, int32_t bits) const {
    int32_t value = 0;
    if (!FindAttr(code, value)) return 0;
    return (value & bits) != 0 ? 1 : 2;
}

int32_t TLXOTextStyle::TestAttrBitsInherited(uint8_t code, int32_t bits) const {
    int32_t result = TestAttrBits(code, bits);
    std::vector<const TLXOTextStyle*> visited{this};
    const TLXOTextStyle* s = StyleTextStyle(FStyleID);
    // Only 0 passes the question on to the next style; a 2 stops the search, so a bit switched off
    // nearby hides one switched on further up.
    while (result == 0 && s && !Contains(visited, s)) {
        visited.push_back(s);
        result = s->TestAttrBits(code, bits);
        s = StyleTextStyle(s->FStyleID);
    }
    return result;
}

// Meant to be called for one holder after another, nearest first: bits already in decidedBits are
// left alone. With on 0b011, mask 0b111 and 0b001 decided before, onBits gains 0b010 and
// decidedBits becomes 0b111.
bool TLXOTextStyle::GetStyleBits(uint16_t& onBits, uint16_t& decidedBits) const {
    int32_t on = 0;
    if (!FindAttr(AttrCode::CharStyleON, on)) return false;
    int32_t mask = 0;
    const bool hasMask = FindAttr(AttrCode::CharStyleMask, mask);
    uint32_t add = static_cast<uint32_t>(on) & ~static_cast<uint32_t>(decidedBits);
    if (hasMask) add &= static_cast<uint32_t>(mask);
    onBits = static_cast<uint16_t>(onBits | add);
    // Without a mask entry the bits that are on count as the decided ones.
    decidedBits = static_cast<uint16_t>(decidedBits | static_cast<uint32_t>(hasMask ? mask : on));
    return true;
}

// The order of the entries does not matter. Equal size plus each own entry found over there is
// enough as long as no list repeats an entry. Null compares like an empty holder.
bool TLXOTextStyle::AttrsEqual(const TLXOTextStyle* other) const {
    const std::vector<uint32_t> none;
    const std::vector<uint32_t>& theirs = other ? other->FAttrs : none;
    if (theirs.size() != FAttrs.size()) return false;
    for (uint32_t e : FAttrs)
        if (!Contains(theirs, e)) return false;
    return true;
}

// Here the order counts, so the same stops added in a different order compare as different until
// both lists are sorted.
bool TLXOTextStyle::TabsEqual(const TLXOTextStyle* other) const {
    return other ? FTabs == other->FTabs : FTabs.empty();
}

// Asks this holder and its base-style events, not the named styles; GetFontName below does follow
// them.
platform::TColor TLXOTextStyle::GetAttrColor(uint8_t code) const {
    int32_t index = 0;
    if (!FProps || !FindAttr(code, index)) return kLXONoColor;
    return FProps->GetColor(index);
}

std::string TLXOTextStyle::GetFontName() const {
    int32_t index = 0;
    if (!FProps || !FindAttrInherited(AttrCode::CharFont, index)) return std::string();
    return FProps->GetFontName(index);
}

// Throws for a code that is known to hold something other than a string. A code stored with index
// 0 gives true and an empty text, a missing code gives false.
bool TLXOTextStyle::GetAttrString(uint8_t code, std::u16string& text) const {
    CheckStringCode(code);
    int32_t index = 0;
    if (!FindAttr(code, index)) {
        text.clear();
        return false;
    }
    text = IndexToString(index);
    return true;
}

// Index 0 stands for the empty string in both directions and is not looked up in the table.
std::u16string TLXOTextStyle::IndexToString(int32_t index) const {
    if (!FProps || index == 0) return std::u16string();
    return FProps->GetString(index);
}

int32_t TLXOTextStyle::StringToIndex(const std::u16string& text) const {
    if (!FProps || text.empty()) return 0;
    return FProps->AddString(text);
}

std::string TLXOTextStyle::GetStyleName() const {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    if (FStyleID <= 0 || !sheet) return std::string();
    return sheet->GetStyleName(FStyleID);
}

// ---------------------------------------------------------------------------
// Writing

int32_t TLXOTextStyle::SetAttr(uint8_t code, int32_t value) {
    // Returns the replaced value, or 0 when the code is new or the value is the same, so 0 does
    // not tell these apart. The result is the raw 24 bits: a replaced -1 comes back as 16777215.
    RecordUndo();
    value = ClampAttrValue(code, value);
    const uint32_t entry = MakeAttrEntry(code, value);
    const int32_t at = FindIndex(code);
    if (at < 0) {
        FAttrs.push_back(entry);
        AttrChanged();
        return 0;
    }
    // The given 32 bits against the stored 24: a negative value always counts
    // as a change.
    const uint32_t stored = FAttrs[static_cast<size_t>(at)] & 0xFFFFFFu;
    if (static_cast<uint32_t>(value) == stored) return 0;
    FAttrs[static_cast<size_t>(at)] = entry;
    AttrChanged();
    return static_cast<int32_t>(stored);
}

void TLXOTextStyle::DeleteAttr(uint8_t code) {
    RecordUndo();
    const int32_t at = FindIndex(code);
    if (at < 0) return;
    FAttrs.erase(FAttrs.begin() + at);
    AttrChanged();
}

// A missing code counts as 0, and the minimum is applied after the addition: 100 with a delta of
// -150 and a minimum of 0 gives 0.
void TLXOTextStyle::IncAttr(uint8_t code, int32_t delta, int32_t minimum) {
    int32_t value = 0;
    int64_t result = FindAttr(code, value) ? static_cast<int64_t>(value) + delta : delta;
    result = std::max<int64_t>(result, minimum);
    SetAttr(code, ClampToInt32(result));
}

void TLXOTextStyle::SetAttrBits(uint8_t code, int32_t bits) {
    RecordUndo();
    // Cut to the 24 value bits, as the code sits in the top byte and a stray high bit would turn
    // the entry into one for another code.
    const uint32_t low = static_cast<uint32_t>(bits) & 0xFFFFFFu;
    const int32_t at = FindIndex(code);
    if (at < 0) {
        FAttrs.push_back(MakeAttrEntry(code, bits));
        AttrChanged();
        return;
    }
    uint32_t& e = FAttrs[static_cast<size_t>(at)];
    if ((e | low) == e) return;
    e |= low;
    AttrChanged();
}

// The entry stays even when its value reaches 0, so the code still counts as set: TestAttrBits
// then answers 2, not 0.
void TLXOTextStyle::ClearAttrBits(uint8_t code, int32_t bits) {
    RecordUndo();
    const int32_t at = FindIndex(code);
    if (at < 0) return;
    uint32_t& e = FAttrs[static_cast<size_t>(at)];
    const uint32_t cleared = e & ~(static_cast<uint32_t>(bits) & 0xFFFFFFu);
    if (cleared == e) return;
    e = cleared;
    AttrChanged();
}

// Mode 1 sets the bits, 0 does nothing, and any other mode clears them. It starts from the own
// list and writes through SetAttr, so the code exists afterwards even if only clearing was asked
// for.
void TLXOTextStyle::ChangeAttrBits(uint8_t code, int32_t bits, int32_t mode) {
    if (mode == 0) return;
    const int32_t own = GetAttr(code, 0);
    SetAttr(code, mode == 1 ? (own | bits) : (own & ~bits));
}

// The mask says which styles this holder decides, the ON code which of them are on. Both need the
// bits for a style to be switched on.
void TLXOTextStyle::SetCharStyles(int32_t styleBits) {
    SetAttrBits(AttrCode::CharStyleMask, styleBits);
    SetAttrBits(AttrCode::CharStyleON, styleBits);
}

// Keeps the bits in the mask and takes them from the ON code, which means switched off here rather
// than left to the style.
void TLXOTextStyle::ClearCharStyles(int32_t styleBits) {
    SetAttrBits(AttrCode::CharStyleMask, styleBits);
    ClearAttrBits(AttrCode::CharStyleON, styleBits);
}

// Mode 0 leaves the styles undecided, so that they are inherited again, 1 switches them on and 2
// switches them off. Other modes change nothing.
void TLXOTextStyle::SetCharStyleMode(int32_t mode, int32_t styleBits) {
    switch (mode) {
        case 0:
            ClearAttrBits(AttrCode::CharStyleMask, styleBits);
            ClearAttrBits(AttrCode::CharStyleON, styleBits);
            break;
        case 1:
            SetAttrBits(AttrCode::CharStyleMask, styleBits);
            SetAttrBits(AttrCode::CharStyleON, styleBits);
            break;
        case 2:
            SetAttrBits(AttrCode::CharStyleMask, styleBits);
            ClearAttrBits(AttrCode::CharStyleON, styleBits);
            break;
        default:
            break;
    }
}

void TLXOTextStyle::SetCharStylesTo(bool on, int32_t styleBits) {
    SetCharStyleMode(on ? 1 : 2, styleBits);
}

// The no-colour value removes the code. Other colours need the tables to get an index; without
// them the old colour stays.
void TLXOTextStyle::SetAttrColor(uint8_t code, platform::TColor color) {
    if (color == kLXONoColor) {
        DeleteAttr(code);
    } else if (color == 0) {
        SetAttr(code, 15);  // black is stored as palette index 15; index 0 means no colour
    } else if (FProps) {
        SetAttr(code, FProps->GetColorNr(color));
    }
}

void TLXOTextStyle::SetAttrColorName(uint8_t code, const std::string& text) {
    if (text.empty()) {
        DeleteAttr(code);
    } else {
        // Text that is no colour parses to kLXONoColor, so it deletes the code just as empty text
        // does.
        SetAttrColor(code, ParseColor(text, kLXONoColor));
    }
}

void TLXOTextStyle::SetFontName(const std::string& name) {
    if (name.empty()) {
        DeleteAttr(AttrCode::CharFont);
        return;
    }
    if (!FProps) return;
    // A name the font list refuses leaves the font as it was.
    const int32_t index = FProps->GetFontNr(name);
    if (index >= 0) SetAttr(AttrCode::CharFont, index);
}

// Empty text is stored as index 0 and does not delete the code, unlike an empty font or colour
// name.
void TLXOTextStyle::SetAttrString(uint8_t code, const std::u16string& text) {
    CheckStringCode(code);
    SetAttr(code, StringToIndex(text));
}

// The lock is tested before the assignment, so the old name survives the exception.
void TLXOTextStyle::SetName(const std::string& name) {
    if ((FStateFlags & kNameLocked) != 0) throw platform::Exception("Name cannot be modified");
    FName = name;
}

// ---------------------------------------------------------------------------
// Bulk operations

void TLXOTextStyle::DeleteAttrs(const std::vector<uint8_t>& codes) {
    RecordUndo();
    RemoveWhere([&codes](uint32_t e) { return Contains(codes, AttrEntryCode(e)); }, true);
}

// Both ends belong to the range. The whole deletion asks for one undo record and one AttrChanged.
void TLXOTextStyle::DeleteAttrRange(int32_t first, int32_t last) {
    RecordUndo();
    RemoveWhere(
        [first, last](uint32_t e) {
            const int32_t code = AttrEntryCode(e);
            return code >= first && code <= last;
        },
        true);
}

void TLXOTextStyle::DeleteGroups(bool parCodes, bool charCodes, bool borderCodes) {
    RecordUndo();
    // A table over all codes, since the border codes are not one block: the type, width and colour
    // codes of the nine borders plus the run from BorderType to BorderFlags.
    bool border[256] = {};
    if (borderCodes) {
        for (int32_t i = 0; i <= 8; ++i) {
            const TBorderCodes* b = BorderCodes(i);
            border[b->TypeCode] = border[b->WidthCode] = border[b->ColorCode] = true;
        }
        for (int32_t code = AttrCode::BorderType; code <= AttrCode::BorderFlags; ++code)
            border[code] = true;
    }
    RemoveWhere(
        [&](uint32_t e) {
            const uint8_t code = AttrEntryCode(e);
            // The groups are joined by or, so a border code also goes when only parCodes is set
            // and the code lies in the paragraph and box range.
            return (parCodes && code > kAttrLastCharCode && code <= kAttrLastBoxCode) ||
                   (charCodes && code >= 1 && code <= kAttrLastCharCode) || border[code];
        },
        true);
}

// Replaces the whole list. An index means something only within its own tables, so a plain copy is
// used when both holders share them; otherwise the attributes take the way through text. Name and
// style number are carried over on that way alone.
void TLXOTextStyle::AssignAttrs(const TLXOTextStyle* other) {
    if (!other || other == this) return;
    if (FProps && other->FProps && FProps != other->FProps) {
        // Fonts, colours and strings travel by name and value, so that this
        // document's own tables give their indices. The text is read into a
        // detached holder first: assigning records no undo, and a paragraph's
        // undo must not see its attributes half read. Locked tabs stay as
        // they are, as they do below.
        const bool tabs = (FOptions & kTabsLocked) == 0;
        TLXOTextStyle read(FProps);
        read.ReadAttrString(other->WriteAttrString(true, true, true, false, tabs), false, true);
        FAttrs = std::move(read.FAttrs);
        if (tabs) FTabs = std::move(read.FTabs);
        if (!read.FName.empty() && (FStateFlags & kNameLocked) == 0) FName = read.FName;
        if (read.FStyleID != 0) SetStyleID(read.FStyleID);
        return;
    }
    FAttrs = other->FAttrs;
    if ((FOptions & kTabsLocked) == 0) FTabs = other->FTabs;
}

void TLXOTextStyle::AssignTabs(const TLXOTextStyle* other) {
    if (other == this) return;
    if (other) {
        FTabs = other->FTabs;
    } else {
        FTabs.clear();
    }
}

// The list is replaced as a whole, so own codes outside the range are lost too. A null source
// empties it. Entries are gathered in a separate list first, which keeps the call correct when the
// source is this holder.
void TLXOTextStyle::AssignAttrRange(const TLXOTextStyle* other, int32_t first, int32_t last) {
    RecordUndo();
    // Code 0 is not copied, even when the range starts there.
    if (first == 0) first = 1;
    std::vector<uint32_t> taken;
    if (other) {
        for (uint32_t e : other->FAttrs) {
            const int32_t code = AttrEntryCode(e);
            if (code < first || code > last) continue;
            if (taken.size() >= 256) break;
            taken.push_back(e);
        }
    }
    FAttrs = std::move(taken);
    AttrChanged();
}

void TLXOTextStyle::MergeAttrs(const TLXOTextStyle* other, bool overwrite) {
    MergeAttrRange(other, overwrite, 255, 0);
}

// Codes this holder lacks are added. Codes it has are kept, except with overwrite, and except for
// the two style codes, which are joined bit by bit.
void TLXOTextStyle::MergeAttrRange(const TLXOTextStyle* other, bool overwrite, int32_t last,
                                   int32_t first) {
    if (!other || other == this) return;
    RecordUndo();
    // An empty holder asked for the full range takes everything through AssignAttrs, tab stops
    // included.
    if (FAttrs.empty() && first <= 1 && last >= 255) {
        AssignAttrs(other);
        return;
    }
    // Read before the loop, because the loop may widen the own mask before it reaches the ON code.
    // Own mask 0b01 with state 0b00, merged with mask and state 0b11, gives state 0b10 and mask
    // 0b11; a mask read too late would lose the second style.
    const uint32_t decided = static_cast<uint32_t>(GetAttr(AttrCode::CharStyleMask, 0)) & 0xFFFFFFu;
    std::vector<uint32_t> missing;
    for (uint32_t e : other->FAttrs) {
        const uint8_t code = AttrEntryCode(e);
        if (code < first || code > last) continue;
        const int32_t at = FindIndex(code);
        if (at < 0) {
            // Of a code that stands twice in the other list the first entry is taken, so no
            // duplicate gets into this one.
            bool listed = false;
            for (uint32_t m : missing) listed = listed || AttrEntryCode(m) == code;
            if (!listed) missing.push_back(e);
            continue;
        }
        uint32_t& own = FAttrs[static_cast<size_t>(at)];
        const uint32_t theirs = e & 0xFFFFFFu;
        if (overwrite) {
            own = e;
        } else if (code == AttrCode::CharStyleON) {
            own |= theirs & ~decided;  // only the bits this holder leaves undecided
        } else if (code == AttrCode::CharStyleMask) {
            own |= theirs;
        }
    }
    FAttrs.insert(FAttrs.end(), missing.begin(), missing.end());
}

// Brings in the codes alone, each with the value 0. Codes this holder already has keep their
// value.
void TLXOTextStyle::AddMissingCodes(const TLXOTextStyle* other, int32_t first, int32_t last) {
    if (!other) return;
    bool had[256] = {};
    for (uint32_t e : FAttrs) had[AttrEntryCode(e)] = true;
    for (uint32_t e : other->FAttrs) {
        const uint8_t code = AttrEntryCode(e);
        if (static_cast<int32_t>(code) < first || static_cast<int32_t>(code) > last || had[code])
            continue;
        had[code] = true;
        FAttrs.push_back(MakeAttrEntry(code, 0));
    }
}

// Keeps the entries that agree in both code and value. A null or empty holder is not treated as
// having nothing in common: the list then stays whole.
void TLXOTextStyle::KeepCommonAttrs(const TLXOTextStyle* other) {
    if (!other || other->FAttrs.empty()) return;
    RemoveWhere([other](uint32_t e) { return !Contains(other->FAttrs, e); }, false);
}

// The value does not matter here: an own entry goes as soon as the other holder has its code.
void TLXOTextStyle::DeleteAttrsOfCodes(const TLXOTextStyle* other) {
    if (!other || FAttrs.empty() || other->FAttrs.empty()) return;
    RecordUndo();
    RemoveWhere([other](uint32_t e) { return other->FindIndex(AttrEntryCode(e)) >= 0; }, false);
}

// ---------------------------------------------------------------------------
// Style references

void TLXOTextStyle::SetStyleID(int32_t number) {
    // The border hash is brought up to date at once. No undo is recorded, so callers that need one
    // do it first.
    FStyleID = number;
    CalcBorderHash();
}

// Not a pure read: a holder found to be its own style loses the reference, which spares the chain
// walks that use this method from the shortest circle.
TLXOTextStyle* TLXOTextStyle::GetNamedStyle() {
    TLXOTextStyle* s = StyleTextStyle(FStyleID);
    if (s == this) {
        FStyleID = 0;
        return nullptr;
    }
    return s;
}

TLXORTFStyleElement* TLXOTextStyle::GetStyleElement() const {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    return FStyleID > 0 && sheet ? sheet->FindByID(FStyleID) : nullptr;
}

void TLXOTextStyle::SetNamedStyle(const TLXOTextStyle* textStyle) {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    int32_t id = sheet && textStyle ? sheet->FindIDByTextStyle(textStyle) : 0;
    // A style that the sheet's chain check refuses is dropped, leaving the holder without a style.
    // The id can differ from 0 only if the sheet exists.
    if (id != 0 && sheet->CheckStyleChain(this, id) != 0) id = 0;
    SetStyleID(id);
}

// An empty name, an unknown one and one refused by the chain check all end with style number 0.
void TLXOTextStyle::SetStyleName(const std::string& name) {
    TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
    int32_t id = 0;
    if (sheet && !name.empty()) {
        if (TLXORTFStyleElement* style = sheet->FindStyle(name, StyleLookupElement(), kAnyUser))
            id = style->ID();
        if (id != 0 && sheet->CheckStyleChain(this, id) != 0) id = 0;
    }
    SetStyleID(id);
}

TLXOTextStyle* TLXOTextStyle::GetNumberStyle() {
    int32_t level = 0;
    bool noNumber = false;
    TLXORTFNumberingStyle* numberStyle = nullptr;
    return FindNumberStyle(level, noNumber, numberStyle);
}

// ---------------------------------------------------------------------------
// Tabs

bool TLXOTextStyle::TabAdd(int32_t position, TTabKind kind, uint8_t fillColor, uint8_t fill) {
    // Packs kind into bits 0-2, fill into 3-5 and colour into 6-13; TabSet puts the position above
    // them. Kind 1, fill 2 and colour 3 give 1 + 16 + 192 = 209.
    const uint32_t word = (static_cast<uint32_t>(kind) & 7u) |
                          ((static_cast<uint32_t>(fill) & 7u) << 3) |
                          (static_cast<uint32_t>(fillColor) << 6);
    return TabSet(position, word);
}

// One position holds one stop: an existing stop there is overwritten and the result is false; true
// means a stop was added. New stops go to the end, so the list is unsorted until TabSort runs.
bool TLXOTextStyle::TabSet(int32_t position, uint32_t tabWord) {
    const uint32_t field = TabPosField(position);
    // The position bits of the incoming word are cut off, so the position argument alone decides
    // the place.
    const uint32_t word = (tabWord & 0x3FFFu) | (field << 14);
    for (uint32_t& t : FTabs) {
        if ((t >> 14) == field) {
            t = word;
            return false;
        }
    }
    FTabs.push_back(word);
    return true;
}

bool TLXOTextStyle::TabDelete(int32_t position) {
    const int32_t at = TabFind(position);
    if (at < 0) return false;
    FTabs.erase(FTabs.begin() + at);
    return true;
}

// Taken out and set again, so the stop keeps its kind and fill but moves to the end of the list. A
// stop already at the target is replaced.
void TLXOTextStyle::TabMove(int32_t from, int32_t to) {
    const int32_t at = TabFind(from);
    if (at < 0) return;
    const uint32_t word = FTabs[static_cast<size_t>(at)];
    FTabs.erase(FTabs.begin() + at);
    TabSet(to, word & 0x3FFFu);
}

void TLXOTextStyle::TabClear() {
    FTabs.clear();
}

// Compares the clamped field and not the raw position, so a stop stored at a limit is found again
// by the out-of-range position it was added with.
int32_t TLXOTextStyle::TabFind(int32_t position) const {
    const uint32_t field = TabPosField(position);
    for (size_t i = 0; i < FTabs.size(); ++i)
        if ((FTabs[i] >> 14) == field) return static_cast<int32_t>(i);
    return -1;
}

void TLXOTextStyle::TabGet(int32_t index, int32_t& position, uint8_t& fillColor, uint8_t& fill,
                           TTabKind& kind) const {
    // A bad index gives a plain left tab at 0, so the results are defined in either case.
    if (index < 0 || index >= TabCount()) {
        position = 0;
        fillColor = 0;
        fill = 0;
        kind = TTabKind::tkLeft;
        return;
    }
    const uint32_t t = FTabs[static_cast<size_t>(index)];
    position = TabStopPos(t);
    fillColor = TabStopFillColor(t);
    fill = TabStopFill(t);
    kind = TabStopKind(t);
}

int32_t TLXOTextStyle::TabSort() {
    const size_t n = FTabs.size();
    // Written as pass + 1 < n because n is unsigned: n - 1 would wrap round for an empty list.
    for (size_t pass = 0; pass + 1 < n; ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < n - pass; ++i) {
            // Thanks to the bias the fields compare correctly as unsigned numbers, negative
            // positions first.
            if ((FTabs[i] >> 14) > (FTabs[i + 1] >> 14)) {
                std::swap(FTabs[i], FTabs[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    return TabCount();
}

// Asks for the smallest stop above 0 and below 65535. If there is just a right tab at or beyond
// that limit, 65535 is returned.
int32_t TLXOTextStyle::FirstTabPos() const {
    TTabKind kind = TTabKind::tkLeft;
    int32_t position = 0;
    return TabFindNext(0, 65535, 0, kind, position) >= 0 ? position : 0;
}

// Finds the nearest stop strictly between x and limit, then falls back on a right tab and last on
// the default distance. The index returned counts in the list of the holder that supplied the
// stops, which may be a style, not this one.
int32_t TLXOTextStyle::TabFindNext(int32_t x, int32_t limit, int32_t defaultTab, TTabKind& kind,
                                   int32_t& position) const {
    // A holder without stops takes those of its style chain.
    const TLXOTextStyle* h = this;
    std::vector<const TLXOTextStyle*> visited{this};
    while (h->FTabs.empty() && h->FStyleID > 0) {
        const TLXOTextStyle* s = h->StyleTextStyle(h->FStyleID);
        if (!s || Contains(visited, s)) break;
        visited.push_back(s);
        h = s;
    }
    int64_t best = limit;
    int32_t candidate = -1;
    int32_t rightStop = -1;
    for (size_t i = 0; i < h->FTabs.size(); ++i) {
        const uint32_t t = h->FTabs[i];
        const TTabKind k = TabStopKind(t);
        // Bar tabs do not stop the text and are passed over.
        if (k == TTabKind::tkBarTab) continue;
        const int32_t p = TabStopPos(t);
        if (x < p && p < best) {
            position = p;
            kind = k;
            best = p;
            candidate = static_cast<int32_t>(i);
        } else if (k == TTabKind::tkRight && p >= best) {
            rightStop = static_cast<int32_t>(i);
        }
    }
    if (candidate >= 0) return candidate;
    // Reached only without a nearer stop, so best is still the limit here: a right tab at or
    // beyond it is pulled back to the limit.
    if (rightStop >= 0) {
        position = limit;
        kind = TTabKind::tkRight;
        return rightStop;
    }
    if (defaultTab <= 0) return -1;
    const int64_t d = defaultTab;
    // The next multiple of the distance: for x = 500 and 360 it is 360 * (861 / 360) = 720. The
    // extra 1 skips a multiple just one unit ahead, so x = 719 goes on to 1080.
    const int64_t p = d * ((static_cast<int64_t>(x) + d + 1) / d);
    position = ClampToInt32(p);
    if (p >= best) return 0;
    kind = TTabKind::tkLeft;
    return kDefaultTabIndex;
}

// Finds the nearest stop strictly between 0 and x. Unlike TabFindNext it looks at this holder's
// stops and not at those of its styles.
int32_t TLXOTextStyle::TabFindPrev(int32_t x, int32_t& position, int32_t defaultTab,
                                   TTabKind& kind) const {
    int32_t best = 0;
    int32_t candidate = -1;
    bool anyStop = false;
    for (size_t i = 0; i < FTabs.size(); ++i) {
        const uint32_t t = FTabs[i];
        const TTabKind k = TabStopKind(t);
        if (k == TTabKind::tkBarTab) continue;
        anyStop = true;
        const int32_t p = TabStopPos(t);
        if (best < p && p < x) {
            position = p;
            kind = k;
            best = p;
            candidate = static_cast<int32_t>(i);
        }
    }
    if (defaultTab <= 0) return candidate;
    const int64_t d = defaultTab;
    // The largest multiple of the distance below x: 1000 and 360 give 720, while x = 720 itself
    // gives 360.
    const int32_t q = ClampToInt32(d * ((static_cast<int64_t>(x) - 1) / d));
    if (candidate < 0) {
        kind = TTabKind::tkLeft;
        // A holder with stops of its own, none of them before x, goes back to 0 and not to a
        // default stop.
        if (anyStop) {
            position = 0;
            return -1;
        }
        position = q;
        return q > 0 ? kDefaultTabIndex : -1;
    }
    // The one closer to x wins: with x = 1000, a stop at 500 and a default multiple of 720, the
    // default is taken.
    if (position >= q) return candidate;
    position = q;
    kind = TTabKind::tkLeft;
    return kDefaultTabIndex;
}

// ---------------------------------------------------------------------------
// Borders

namespace {

// The border codes of an index whose border is switched on by BorderFlags;
// nullptr otherwise. All sides (11) count as on when any flag is set.
const TBorderCodes* EnabledBorder(const TLXOTextStyle& holder, int32_t index) {
    const TBorderCodes* codes = BorderCodes(index);
    int32_t flags = 0;
    if (!codes || !holder.FindAttr(AttrCode::BorderFlags, flags)) return nullptr;
    if (index == kBorderAllSides) return flags != 0 ? codes : nullptr;
    return (flags & codes->FlagBit) != 0 ? codes : nullptr;
}

}  // namespace

// The border's own type comes first, then the type common to all sides, then 0. A border that is
// switched off gives -1.
int32_t TLXOTextStyle::GetBorderType(int32_t index) const {
    const TBorderCodes* codes = EnabledBorder(*this, index);
    if (!codes) return -1;
    int32_t value = 0;
    return FindAttr(codes->TypeCode, value) ? value : GetAttr(AttrCode::BorderType, 0);
}

platform::TColor TLXOTextStyle::GetBorderColor(int32_t index) const {
    const TBorderCodes* codes = EnabledBorder(*this, index);
    if (!codes) return kLXONoColor;
    int32_t value = 0;
    const int32_t colorIndex =
        FindAttr(codes->ColorCode, value) ? value : GetAttr(AttrCode::BorderColor, 0);
    // Index 0 is answered with colour 0 without asking the palette.
    if (colorIndex == 0) return 0;
    return FProps ? FProps->GetColor(colorIndex) : kLXONoColor;
}

int32_t TLXOTextStyle::GetBorderWidth(int32_t index) const {
    const TBorderCodes* codes = EnabledBorder(*this, index);
    if (!codes) return -1;
    int32_t value = 0;
    const int32_t width =
        FindAttr(codes->WidthCode, value) ? value : GetAttr(AttrCode::BorderWidth, 0);
    // Widths up to 10 are reported as 0.
    return width <= 10 ? 0 : width;
}

// With clear off the result adds to what info holds, so several holders can be read into one info.
// Without overrideSlots a slot that is not 0 keeps its value.
bool TLXOTextStyle::GetBorders(TLXOBorderInfo& info, bool overrideSlots, bool clear) const {
    if (clear) info = TLXOBorderInfo{};
    int32_t flags = 0;
    FindAttr(AttrCode::BorderFlags, flags);
    for (int32_t i = 0; i <= 8; ++i)
        if ((flags & BorderCodes(i)->FlagBit) != 0)
            info.Enabled = static_cast<uint16_t>(info.Enabled | (1u << i));
    // Bit 9 says that some flag is set, bits 0-8 name the single borders.
    if (flags != 0) info.Enabled = static_cast<uint16_t>(info.Enabled | (1u << 9));

    // One kind of value: the all-sides code fills every slot, else each
    // enabled border's own code fills its slot.
    auto fill = [&](uint8_t allCode, int32_t(&slots)[9], int32_t& allField,
                    uint8_t TBorderCodes::*own) {
        int32_t value = 0;
        if (FindAttr(allCode, value)) {
            allField = value;
            for (int32_t& s : slots)
                if (overrideSlots || s == 0) s = value;
            return true;
        }
        for (int32_t i = 0; i <= 8; ++i) {
            // Tests the collected bits, so a border enabled by an earlier holder also takes values
            // from this one.
            if ((info.Enabled & (1u << i)) == 0) continue;
            if (FindAttr(BorderCodes(i)->*own, value) && (overrideSlots || slots[i] == 0))
                slots[i] = value;
        }
        return false;
    };
    const bool allTypes =
        fill(AttrCode::BorderType, info.Types, info.AllType, &TBorderCodes::TypeCode);
    const bool allColors =
        fill(AttrCode::BorderColor, info.Colors, info.AllColor, &TBorderCodes::ColorCode);
    const bool allWidths =
        fill(AttrCode::BorderWidth, info.Widths, info.AllWidth, &TBorderCodes::WidthCode);
    // The three calls stand in separate statements so that each runs even when an earlier one
    // gives false.
    if (allTypes && allColors && allWidths) info.AllSides = 1;
    return flags != 0;
}

// Computed on each call, whether or not the hash is marked as outdated.
uint16_t TLXOTextStyle::GetBorderHash() {
    CalcBorderHash();
    return FBorderHash;
}

// ---------------------------------------------------------------------------
// Character attributes

bool TLXOTextStyle::GetCharAttrs(TLXOCharAttrEntry& entry, bool withStyles, bool clear) {
    // Builds the effective character attributes: the style chain is collected first and then laid
    // on from the far end, so nearer styles overwrite farther ones and the own codes come last.
    if (clear) entry = TLXOCharAttrEntry{};
    bool any = false;
    if (withStyles) {
        std::vector<TLXOTextStyle*> chain;
        std::vector<TLXOTextStyle*> visited{this};
        TLXOTextStyle* current = this;
        for (;;) {
            TLXOTextStyle* s = current->GetNamedStyle();
            if (!s) {
                // The block's style closes the chain of a paragraph.
                if (FOwner && FOwner->StyleNumber != 0) {
                    TLXOTextStyle* blockStyle = StyleTextStyle(FOwner->StyleNumber);
                    if (blockStyle && !Contains(visited, blockStyle)) chain.push_back(blockStyle);
                }
                break;
            }
            if (Contains(visited, s)) {
                current->FStyleID = 0;  // break the circle where it closes
                break;
            }
            visited.push_back(s);
            chain.push_back(s);
            current = s;
        }
        // The call stands left of the || so that it runs even when any is already true; the other
        // order would skip the remaining styles.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            any = (*it)->GetCharAttrs(entry, false, false) || any;
    }
    return OverlayOwnCharCodes(FAttrs, entry, true) || any;
}

bool TLXOTextStyle::MergeCharAttrs(TLXOCharAttrEntry& entry, bool withNamedStyle,
                                   bool overrideSlots) {
    std::vector<const TLXOTextStyle*> visited;
    return MergeCharAttrsVisited(entry, withNamedStyle, overrideSlots, visited);
}

bool TLXOTextStyle::MergeCharAttrsVisited(TLXOCharAttrEntry& entry, bool withNamedStyle,
                                          bool overrideSlots,
                                          std::vector<const TLXOTextStyle*>& visited) {
    // Entered before the style is followed, so a circular chain ends at the first holder met
    // again. Unlike GetCharAttrs this walk does not take in the block's style.
    visited.push_back(this);
    bool any = false;
    if (withNamedStyle) {
        TLXOTextStyle* s = GetNamedStyle();
        if (s && !Contains(visited, static_cast<const TLXOTextStyle*>(s)))
            any = s->MergeCharAttrsVisited(entry, true, overrideSlots, visited);
    }
    return OverlayOwnCharCodes(FAttrs, entry, overrideSlots) || any;
}

// ---------------------------------------------------------------------------
// Attribute commands

int32_t TLXOTextStyle::DefaultTab() const {
    // The document's own distance counts from 1 upwards. Without an owner or a header, or with a
    // smaller value, 360 is used, so the steps that divide by it never get 0 from here.
    if (FOwner) {
        TLXORTFDataCollection* doc = FOwner->Document();
        const TTextHeader* header = doc ? doc->Header() : nullptr;
        if (header && header->DefaultTabstop() >= 1) return header->DefaultTabstop();
    }
    return kNoTabDefault;
}

// A holder without an owner, such as a style, is not bound by numbering rules. An owner without a
// document still is.
bool TLXOTextStyle::NumberingRulesActive() const {
    if (!FOwner) return false;
    TLXORTFDataCollection* doc = FOwner->Document();
    return !(doc && doc->IgnoreNumberingStyles());
}

// Null in outline mode, where FindNumberStyle gives a holder but no numbering style.
TLXORTFNumberingStyle* TLXOTextStyle::NumberingStyleForRules() {
    int32_t level = 0;
    bool noNumber = false;
    TLXORTFNumberingStyle* numberStyle = nullptr;
    FindNumberStyle(level, noNumber, numberStyle);
    return numberStyle;
}

namespace {

// The numbering style's own IndentLeft and IndentFirst, when it has both.
bool NumberingIndents(const TLXORTFNumberingStyle* style, int32_t& left, int32_t& first) {
    // left may already be written when the result is false, so callers use the pair only on true.
    const TLXOTextStyle* ts = style ? style->TextStyle() : nullptr;
    return ts && ts->FindAttr(AttrCode::IndentLeft, left) &&
           ts->FindAttr(AttrCode::IndentFirst, first);
}

}  // namespace

// Moves the left indent to the previous or next tab stop and then adjusts the first line to it. A
// numbering style in a group that has both indents overrules this: its indents are taken as they
// are and the direction is ignored.
void TLXOTextStyle::IndentStep(int32_t value, int32_t defaultTab) {
    const int64_t t = defaultTab;
    if (NumberingRulesActive()) {
        const TLXORTFNumberingStyle* ns = NumberingStyleForRules();
        int32_t left = 0;
        int32_t first = 0;
        if (ns && ns->Group > 0 && NumberingIndents(ns, left, first)) {
            SetAttrOrDelete(AttrCode::IndentFirst, first);
            SetAttrOrDelete(AttrCode::IndentLeft, left);
            return;
        }
    }
    const int64_t l = GetAttr(AttrCode::IndentLeft, 0);
    TTabKind kind = TTabKind::tkLeft;
    int32_t position = 0;
    int64_t next;
    if (value < 0) {
        TabFindPrev(static_cast<int32_t>(l), position, defaultTab, kind);
        next = position;
        // A stop more than three default distances away is not used: with 360 and a left indent of
        // 3000, a stop at 500 is 2500 off, so the step goes to 2640 instead. The branch below does
        // the same to the right.
        if (std::llabs(next - l) > 3 * t) next = l - t;
    } else {
        TabFindNext(static_cast<int32_t>(l), INT32_MAX, defaultTab, kind, position);
        next = position;
        if (std::llabs(next - l) > 3 * t) next = l + t;
        const int64_t width =
            static_cast<int64_t>(GetTextAreaWidth()) - GetAttrInherited(AttrCode::IndentRight, 0);
        // Leaves at least 360 for the text: with 9360 between the margins and no right indent the
        // left one ends at 9000.
        next = std::min(next, width - kNoTabDefault);
    }
    if (next > 0) {
        SetAttr(AttrCode::IndentLeft, ClampToInt32(next));
    } else {
        DeleteAttr(AttrCode::IndentLeft);
    }

    // Keep a hanging indent consistent with the new left indent.
    int64_t o = GetAttr(AttrCode::IndentLeft, 0);
    TLXOTextStyle* numberText = GetNumberStyle();
    const int64_t f = GetAttr(AttrCode::IndentFirst, 0);
    // A hanging first line needs room to hang: with a first indent of -360 and a left indent of 0,
    // the left indent becomes 360.
    if (f < 0 && o == 0) {
        o = -f;
    } else if (numberText) {
        // A numbered paragraph is not moved to the left of its numbering's indent; the first line
        // then hangs back to 0 by the same amount.
        const int64_t numberLeft = numberText->GetAttr(AttrCode::IndentLeft, defaultTab);
        if (numberLeft > o) {
            o = numberLeft;
            SetAttr(AttrCode::IndentFirst, ClampToInt32(-o));
        }
    }
    o = std::max<int64_t>(o, 0);
    SetAttr(AttrCode::IndentLeft, ClampToInt32(o));
    // Stops the first line from starting left of 0: a left indent of 200 with a first indent of
    // -360 ends as -200.
    if (f < 0 && o + f < 0) SetAttr(AttrCode::IndentFirst, ClampToInt32(-o));
}

// A positive value replaces the default distance for this step. A numbering style with both
// indents decides here even without a group, unlike in IndentStep.
void TLXOTextStyle::HangingIndentStep(int32_t value, int32_t defaultTab) {
    const int32_t step = value > 0 ? value : defaultTab;
    if (NumberingRulesActive()) {
        int32_t left = 0;
        int32_t first = 0;
        if (NumberingIndents(NumberingStyleForRules(), left, first)) {
            SetAttrOrDelete(AttrCode::IndentFirst, first);
            SetAttrOrDelete(AttrCode::IndentLeft, left);
            return;
        }
    }
    const int64_t l = GetAttr(AttrCode::IndentLeft, 0);
    TTabKind kind = TTabKind::tkLeft;
    int32_t position = 0;
    TabFindPrev(static_cast<int32_t>(l), position, step, kind);
    int64_t p = position;
    // With no stop before the left indent the text itself moves right. From 0 with a step of 360
    // the next stop is 360, so the left indent becomes 360 and the first one 0 - 360 = -360.
    if (p == 0) {
        position = 0;
        TabFindNext(static_cast<int32_t>(l), INT32_MAX, step, kind, position);
        p = position;
        // A stop more than four steps away counts as too far, and the indent grows by one step
        // instead.
        if (std::llabs(l - p) > 4 * static_cast<int64_t>(step)) p = l + step;
        SetAttr(AttrCode::IndentLeft, ClampToInt32(p));
    }
    SetAttr(AttrCode::IndentFirst, ClampToInt32(l - p));
}

// Runs the commands in order, each on the result of those before it. highIndex is the last valid
// index: a count that is negative or too large is cut to highIndex + 1, so a count of -1 runs them
// all.
void TLXOTextStyle::ApplyCommands(const TLXOAttrCommand* records, int32_t highIndex,
                                  int32_t count) {
    if (!records || highIndex < 0) return;
    if (count < 0 || count > highIndex + 1) count = highIndex + 1;
    // Read once, so all indent commands of one call use the same distance.
    const int32_t defaultTab = DefaultTab();
    // Codes travel as bytes; a command naming another value is skipped.
    auto asCode = [](int32_t v, uint8_t& code) {
        if (v < 0 || v > 255) return false;
        code = static_cast<uint8_t>(v);
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        const TLXOAttrCommand& r = records[i];
        uint8_t code = 0;
        switch (static_cast<TLXOAttrOpcode>(r.Opcode)) {
            case TLXOAttrOpcode::ClearAttrs:
                // Drops the attributes but leaves the tab stops, which have their own command; the
                // ClearAttrs method takes both.
                if (!FAttrs.empty()) {
                    FAttrs.clear();
                    AttrChanged();
                }
                break;
            case TLXOAttrOpcode::SetStyleID:
                SetStyleID(r.Value);
                break;
            case TLXOAttrOpcode::SetAttr:
                if (asCode(r.Code, code)) SetAttr(code, r.Value);
                break;
            case TLXOAttrOpcode::DeleteAttr:
                if (asCode(r.Code, code)) DeleteAttr(code);
                break;
            case TLXOAttrOpcode::SetAttrBits:
                if (asCode(r.Code, code)) SetAttrBits(code, r.Value2);
                break;
            case TLXOAttrOpcode::ClearAttrBits:
                if (asCode(r.Code, code)) ClearAttrBits(code, r.Value2);
                break;
            case TLXOAttrOpcode::IncAttr:
                // The fields are used differently here: Value2 holds the code, Value the change
                // and Code the minimum.
                if (!asCode(r.Value2, code)) break;
                if (code == AttrCode::NumberLevel) {
                    // The level starts from the inherited value, so a paragraph numbered by its
                    // style steps on from the style's level. IncAttr would start from 0 there.
                    int64_t level =
                        static_cast<int64_t>(GetAttrInherited(AttrCode::NumberLevel, 0)) + r.Value;
                    level = std::max<int64_t>(level, r.Code);
                    if (NumberingRulesActive() && (level < 1 || level > 9)) {
                        const TLXORTFNumberingStyle* ns = NumberingStyleForRules();
                        // A style in a group has levels 1 to 9: raising level 9 by one gives 10,
                        // which is brought back to 9.
                        if (ns && ns->Group > 0) level = std::clamp<int64_t>(level, 1, 9);
                    }
                    SetAttr(AttrCode::NumberLevel, ClampToInt32(level));
                } else {
                    IncAttr(code, r.Value, r.Code);
                }
                break;
            case TLXOAttrOpcode::TabClear:
                TabClear();
                break;
            case TLXOAttrOpcode::TabSet:
                TabSet(r.Value, static_cast<uint32_t>(r.Value2));
                break;
            case TLXOAttrOpcode::TabMove:
                TabMove(r.Value, r.Code);
                // The Code field carries the target position here, so it is not limited to a byte.
                break;
            case TLXOAttrOpcode::TabDelete:
                TabDelete(r.Value);
                break;
            case TLXOAttrOpcode::ApplyStyleID:
                // Bit 0 lets the style replace paragraph codes, bit 1 character codes; 3 does both
                // and 0 sets the style alone.
                ApplyStyleID(r.Value, (r.Value2 & 1) != 0, (r.Value2 & 2) != 0);
                break;
            case TLXOAttrOpcode::IndentStep:
                IndentStep(r.Value, defaultTab);
                break;
            case TLXOAttrOpcode::HangingIndentStep:
                HangingIndentStep(r.Value, defaultTab);
                break;
            case TLXOAttrOpcode::DeleteParCodes:
                DeleteAttrRange(kAttrLastCharCode + 1, kAttrLastParCode);
                break;
            case TLXOAttrOpcode::DeleteCharCodes:
                DeleteAttrRange(1, kAttrLastCharCode);
                break;
            case TLXOAttrOpcode::DeleteStyleCodes:
                // Without a style GetNamedStyle gives null, and the call then does nothing.
                DeleteAttrsOfCodes(GetNamedStyle());
                break;
            default:
                break;  // character commands run on character entries and words
        }
    }
}

}  // namespace richtext
