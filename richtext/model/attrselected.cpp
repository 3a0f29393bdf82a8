// The attribute interfaces over a range of text: the selection, the text
// the finder found and the writing attributes with the caret paragraph.
// Changes are recorded as attribute commands and applied in one walk.
#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textfinder.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

using Op = TLXOAttrOpcode;

// The codes a paragraph's own or inherited value completes in the
// selection's common entry when no character sets them.
constexpr int32_t kInheritedCodes[] = {1, 2, 3, 4, 8, 9, 10, 11, 14};
// The codes the document's default attributes complete.
constexpr int32_t kDefaultCodes[] = {1, 3, 8, 9, 2};

// The callers narrow the code to uint8_t after this test. Without it 257 would wrap to 1 and reach
// a different attribute.
bool ValidCode(int32_t code) {
    return code >= 0 && code <= 255;
}

// Tabs of From whose positions To lacks.
std::vector<uint32_t> TabsMissingIn(const TLXOTextStyle& from, const TLXOTextStyle& to) {
    // The result is a separate copy, so CollectPar can delete tabs from the source style while it
    // walks this list. Tabs are matched by SameTabPos alone, so differences SameTabPos does not
    // look at do not make a tab missing.
    std::vector<uint32_t> out;
    for (uint32_t tab : from.Tabs()) {
        const bool held = std::any_of(to.Tabs().begin(), to.Tabs().end(),
                                      [&](uint32_t t) { return SameTabPos(t, tab); });
        if (!held) out.push_back(tab);
    }
    return out;
}

}  // namespace

// ---- Selected text ----

TLXOSelectedTextAttrInterface::TLXOSelectedTextAttrInterface(TLXORTFDataCursor* cursor)
    : FCursor(cursor) {}

// Defined here and not in the header, where TLXOTextStyle and TLXOAttrCommand are only
// forward-declared: destroying the two holders and the command list needs the complete types.
TLXOSelectedTextAttrInterface::~TLXOSelectedTextAttrInterface() = default;

// Null without a cursor or a document. SetParAttrColor tests for it, and the two holders below are
// then made for null properties.
TLXORTFProps* TLXOSelectedTextAttrInterface::GetRTFProps() {
    TLXORTFDataCollection* doc = FCursor ? FCursor->Document() : nullptr;
    return doc ? doc->DocumentProps() : nullptr;
}

TLXOTextStyle& TLXOSelectedTextAttrInterface::ParAttrs() {
    TLXORTFProps* props = GetRTFProps();
    // A holder is tied to the properties it was made for, so it is replaced when the cursor's
    // document has others. The new one starts empty, and a reference obtained from an earlier call
    // is then dangling.
    if (!FParAttrs || FParAttrs->Props() != props)
        FParAttrs = std::make_unique<TLXOTextStyle>(props);
    return *FParAttrs;
}

TLXOTextStyle& TLXOSelectedTextAttrInterface::DiffTabs() {
    TLXORTFProps* props = GetRTFProps();
    if (!FDiffTabs || FDiffTabs->Props() != props)
        FDiffTabs = std::make_unique<TLXOTextStyle>(props);
    return *FDiffTabs;
}

bool TLXOSelectedTextAttrInterface::GetRange(TParagraph*& startPar, int32_t& startPos,
                                             TParagraph*& endPar, int32_t& endPos) {
    // Null paragraphs together with a true result mean the cursor's own selection; ReadAttrs then
    // asks the cursor for the start. An override must return false when FCursor is null, because
    // ReadAttrs uses the cursor unchecked after a true result.
    startPar = endPar = nullptr;
    startPos = endPos = 0;
    return FCursor && FCursor->HasSelection(false);
}

// The first paragraph is copied whole as the starting point, and each later one can only narrow
// it: what differs is taken out of the collected style. FLastPar lets the walk in ReadAttrs skip a
// paragraph that was collected just before.
void TLXOSelectedTextAttrInterface::CollectPar(TParagraph* par, bool first) {
    TLXOTextStyle& collected = ParAttrs();
    if (first) {
        collected.AssignAttrs(par);
        collected.AssignTabs(par);
        collected.SetStyleID(par->StyleID());
        FLastPar = par;
        return;
    }
    // Tabs the collected set has and this paragraph lacks move to the differing tabs. With
    // collected 100 and 200 and a paragraph holding 200 and 300, 100 moves over and 200 stays
    // shared; 300 is listed as differing only when FAddAllDifferingTabs is set.
    if (!collected.TabsEqual(par)) {
        TLXOTextStyle& differing = DiffTabs();
        for (uint32_t tab : TabsMissingIn(collected, *par)) {
            collected.TabDelete(TabStopPos(tab));
            differing.TabSet(TabStopPos(tab), tab);
        }
        if (FAddAllDifferingTabs)
            for (uint32_t tab : TabsMissingIn(*par, collected))
                differing.TabSet(TabStopPos(tab), tab);
    }
    collected.KeepCommonAttrs(par);
    // A style number of 0 can mean that the paragraphs all have 0 or that they disagree.
    // FBaseStyleDiffers tells the two apart and stays set for the rest of the walk.
    if (par->StyleID() != collected.StyleID()) {
        collected.SetStyleID(0);
        FBaseStyleDiffers = true;
    }
    FLastPar = par;
}

// The first character seeds FCommon with its own entry and fills the gaps from its paragraph;
// later characters narrow it. Must run after ReadAttrs has reset FFirstChar, FCommon and FLocked.
void TLXOSelectedTextAttrInterface::CollectChar(TParagraph* par, uint32_t word) {
    TLXORTFProps* props = par->Props();
    if (!props) return;
    TLXOAttrCache& cache = props->AttrCache();
    if (FFirstChar) {
        FFirstChar = false;
        cache.GetEntry(word, FCommon);
        for (int32_t code : kInheritedCodes) {
            // A code the character sets itself wins over the inherited value. Slots hold 16 bits,
            // so an inherited value is clamped: 70000 is stored as 65535 and a negative one as 0.
            int32_t value = 0;
            if (FCommon.Has(code) || (FLocked & TLXOCharAttrEntry::Bit(code))) continue;
            if (par->FindAttrInherited(static_cast<uint8_t>(code), value))
                FCommon.SetSlot(code, static_cast<uint16_t>(std::clamp(value, 0, 65535)));
        }
        // Style bits are merged bit by bit, since a character may decide some and inherit others.
        // If it decides 0x0001 as off and the paragraph has on bits 0x0003 with mask 0x0002, the
        // result is on 0x0002 and mask 0x0003: the character's off bit holds, and an inherited on
        // bit counts as decided even when the mask lacks it.
        int32_t on = 0, mask = 0;
        const bool hasOn = par->FindAttrInherited(AttrCode::CharStyleON, on);
        const bool hasMask = par->FindAttrInherited(AttrCode::CharStyleMask, mask);
        if (hasOn || hasMask) {
            const uint32_t decided = FCommon.Slot(AttrCode::CharStyleMask);
            const uint32_t onBits = static_cast<uint32_t>(on) & 0xFFFFu;
            FCommon.SetSlot(
                AttrCode::CharStyleON,
                static_cast<uint16_t>(FCommon.Slot(AttrCode::CharStyleON) | (onBits & ~decided)));
            FCommon.SetSlot(
                AttrCode::CharStyleMask,
                static_cast<uint16_t>(decided | (static_cast<uint32_t>(mask) & 0xFFFFu) | onBits));
        }
        // Remembers which codes the first character had, its own or inherited. If a later
        // character takes such a code out of FCommon, the selection is mixed there, and ReadAttrs
        // must not fill the gap with the document's default as if all the text shared it.
        FLocked = FCommon.Mask;
        return;
    }
    cache.IntersectEntry(FCommon, word);
    // A slot is kept when this paragraph inherits nothing for the code or the same value. The
    // comparison clamps just as the seeding did, so an inherited 70000 still matches the stored
    // 65535.
    for (int32_t code : kInheritedCodes) {
        if (!FCommon.Has(code)) continue;
        int32_t value = 0;
        if (par->FindAttrInherited(static_cast<uint8_t>(code), value) &&
            std::clamp(value, 0, 65535) != FCommon.Slot(code))
            FCommon.ClearSlot(code);
    }
}

// Results are cached until Apply, ResetRecorder or MarkReadNeeded sets FReadNeeded. A moved
// selection is not noticed here, so whoever changes the range has to mark the read or pass force.
bool TLXOSelectedTextAttrInterface::ReadAttrs(bool force) {
    if (!force && !FReadNeeded) return true;
    ParAttrs().ClearAttrs();
    ParAttrs().TabClear();
    ParAttrs().SetStyleID(0);
    DiffTabs().TabClear();
    FCommon = TLXOCharAttrEntry{};
    FLocked = 0;
    FFirstChar = true;
    FLastPar = nullptr;
    FBaseStyleDiffers = false;
    FAddAllDifferingTabs = false;
    TParagraph *startPar = nullptr, *endPar = nullptr;
    int32_t startPos = 0, endPos = 0;
    // The collections are already emptied at this point, so without a range the reads answer unset
    // and not the values of an earlier selection. FReadNeeded is cleared only once a range is
    // found.
    if (!GetRange(startPar, startPos, endPar, endPos)) return false;
    FReadNeeded = false;

    bool first = true;
    TParagraph* caretPar = FCursor->GetActivePar();
    int32_t selPos = startPos;
    TParagraph* selStart = startPar ? startPar : FCursor->GetSelStart(selPos);
    // The caret paragraph seeds the collection before the walk, except when it is the start
    // paragraph with the caret at 0; then the first paragraph of the walk does. Only with this
    // seed, and a caret outside a table cell, do tabs that just the later paragraphs have count as
    // differing.
    if (caretPar && !(caretPar == selStart && FCursor->CaretPos == 0)) {
        CollectPar(caretPar, true);
        first = false;
        FAddAllDifferingTabs = !caretPar->HasState(kParCell);
    }
    FCursor->EnumSelection(
        0, kEnumAttrChanges, startPar, startPos, endPar, endPos, nullptr, nullptr,
        [&](intptr_t, uint32_t* word, bool&, int32_t, TParagraph* par) {
            if (word && par) CollectChar(par, *word);
        },
        [&](intptr_t, TParagraph* par, bool&, int32_t endIndex, int32_t, int32_t) {
            // Table and row paragraphs are left out so that their attributes do not narrow what
            // the text paragraphs share.
            if (!par || endIndex < 0 || par->IsTableOrRowPar()) return;
            // The caret paragraph may have been collected above and be the first one the walk
            // reports; this keeps it from being collected twice in a row.
            if (par == FLastPar && !first) return;
            CollectPar(par, first);
            first = false;
        });

    TLXORTFEngineBasis* engine = FCursor->GetEngine();
    TLXORTFDataCollection* doc = FCursor->Document();
    // Document defaults fill only codes that neither FCommon nor FLocked holds. If the first
    // character had font 5 and a later one removed the code from FCommon, the font stays unset
    // here although a default font exists. The engine can switch this filling off.
    if (doc && !(engine && engine->KeepsDefaultAttrsOutOfSelection)) {
        const TLXOCharAttrEntry& defaults = doc->DefaultAttributes()->Entry();
        for (int32_t code : kDefaultCodes)
            if (!FCommon.Has(code) && !(FLocked & TLXOCharAttrEntry::Bit(code)) &&
                defaults.Has(code))
                FCommon.SetSlot(code, defaults.Slot(code));
    }
    // TabGet and DifferingTabGet answer by index, so both lists are put in order once the walk can
    // no longer change them.
    ParAttrs().TabSort();
    DiffTabs().TabSort();
    return true;
}

bool TLXOSelectedTextAttrInterface::GetAttr(int32_t code, int32_t& value) {
    // Character codes are answered from the common entry and others from the collected paragraph
    // style. The result of ReadAttrs can be ignored, because a read without a range leaves both
    // empty and the search then fails.
    if (!IsCharAttrCode(code)) return GetParAttr(code, value);
    ReadAttrs(false);
    return FCommon.Find(code, value);
}

// Does not divert character codes: for 1-16 it answers the value set on the paragraphs themselves,
// where GetAttr answers that of the characters. False covers both a code no paragraph sets and one
// on which they differ.
bool TLXOSelectedTextAttrInterface::GetParAttr(int32_t code, int32_t& value) {
    if (!ValidCode(code)) return false;
    ReadAttrs(false);
    return ParAttrs().FindAttr(static_cast<uint8_t>(code), value);
}

// Looks in the attributes the paragraphs share, then in their common named style, then in what the
// caret paragraph has or inherits. A code on which the paragraphs differ falls through to the
// later steps, so a true answer does not prove that the whole selection agrees.
bool TLXOSelectedTextAttrInterface::GetInheritedParAttr(int32_t code, int32_t& value) {
    if (!ValidCode(code)) return false;
    ReadAttrs(false);
    const auto c = static_cast<uint8_t>(code);
    if (ParAttrs().FindAttr(c, value)) return true;
    if (TLXOTextStyle* style = ParAttrs().GetNamedStyle();
        style && style->FindAttrInherited(c, value))
        return true;
    TParagraph* caret = FCursor ? FCursor->GetActivePar() : nullptr;
    return caret && caret->FindAttrInherited(c, value);
}

bool TLXOSelectedTextAttrInterface::GetParStyleID(int32_t& id) {
    // True with an id of 0 is possible, for paragraphs of different styles among others; false
    // means there was no range to read. GetParStyleIDValue answers 0 in both cases.
    if (!ReadAttrs(false)) return false;
    id = ParAttrs().StyleID();
    return true;
}

int32_t TLXOSelectedTextAttrInterface::GetParStyleIDValue() {
    ReadAttrs(false);
    return ParAttrs().StyleID();
}

int32_t TLXOSelectedTextAttrInterface::TabCount() {
    ReadAttrs(false);
    return ParAttrs().TabCount();
}

void TLXOSelectedTextAttrInterface::TabGet(int32_t index, int32_t& position, uint8_t& fillColor,
                                           uint8_t& fill, TTabKind& kind) {
    ReadAttrs(false);
    ParAttrs().TabGet(index, position, fillColor, fill, kind);
}

int32_t TLXOSelectedTextAttrInterface::DifferingTabCount() {
    ReadAttrs(false);
    return DiffTabs().TabCount();
}

void TLXOSelectedTextAttrInterface::DifferingTabGet(int32_t index, int32_t& position,
                                                    uint8_t& fillColor, uint8_t& fill,
                                                    TTabKind& kind) {
    ReadAttrs(false);
    DiffTabs().TabGet(index, position, fillColor, fill, kind);
}

// ---- Recording ----

void TLXOSelectedTextAttrInterface::Record(uint8_t opcode, int32_t code, int32_t value,
                                           int32_t value2) {
    // Commands keep the order of the calls. Outside an update each one is applied by itself, with
    // its own walk over the range, so related changes belong between BeginUpdate and EndUpdate.
    TLXOAttrCommand command;
    command.Opcode = opcode;
    command.Code = code;
    command.Value = value;
    command.Value2 = value2;
    FCommands.push_back(command);
    if (FUpdateCount == 0) Apply();
}

void TLXOSelectedTextAttrInterface::Apply() {
    // The style sets become bit commands on CharStyleON (recorded while the
    // update is still counted, so that Record does not apply again).
    ++FUpdateCount;
    // The collected style bits join the list behind every command recorded earlier, whatever the
    // order of the calls was. The bits travel in Value2, and no bit is in both sets, because each
    // method that adds to one set takes the bit out of the other.
    if (FStylesToAdd != 0)
        Record(static_cast<uint8_t>(Op::CharSetBits), AttrCode::CharStyleON, 0, FStylesToAdd);
    if (FStylesToRemove != 0)
        Record(static_cast<uint8_t>(Op::CharClearBits), AttrCode::CharStyleON, 0, FStylesToRemove);
    --FUpdateCount;
    FStylesToAdd = FStylesToRemove = 0;
    // An update that recorded nothing ends here, without a walk, a new read or a message to the
    // engines.
    if (FCommands.empty()) return;
    ApplyChanges();
    FCommands.clear();
    // The text no longer matches what was collected, so the next read has to walk the range again.
    // The engines are told afterwards, first of the changed text and then to repaint.
    FReadNeeded = true;
    TLXORTFDataCollection* doc = FCursor ? FCursor->Document() : nullptr;
    if (doc && !NoReformat) {
        doc->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        doc->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
    }
}

// Passes null paragraphs, which stand for the cursor's selection. It neither converts the style
// sets nor empties the list; Apply does both around this call, so a direct call leaves the
// commands recorded.
void TLXOSelectedTextAttrInterface::ApplyChanges() {
    if (!FCursor || FCommands.empty()) return;
    FCursor->ApplyAttrChanges(true, true, 0, 0, nullptr, nullptr,
                              static_cast<int32_t>(FCommands.size()), FCommands.data());
}

bool TLXOSelectedTextAttrInterface::EndUpdate() {
    // A call without an open update changes nothing. True comes from the outermost call alone, and
    // also when there was nothing to apply.
    if (FUpdateCount <= 0) return false;
    if (--FUpdateCount > 0) return false;
    Apply();
    return true;
}

void TLXOSelectedTextAttrInterface::ResetRecorder() {
    // An open update stays open: its commands are the ones after this.
    FReadNeeded = true;
    FCommon = TLXOCharAttrEntry{};
    FStylesToAdd = FStylesToRemove = 0;
    FCommands.clear();
}

// The selected text keeps its attributes; what goes is the commands and style bits not yet
// applied. Removal from the text is recorded by DeleteCharCodes and DeleteParCodes.
void TLXOSelectedTextAttrInterface::Clear() {
    ResetRecorder();
}

void TLXOSelectedTextAttrInterface::SetAttr(int32_t code, int32_t value) {
    // Negative values mean removal for character codes only. For paragraph codes they are recorded
    // as they are, so -200 stays -200. A character value of 0 is stored, not removed.
    if (!IsCharAttrCode(code)) {
        SetParAttr(code, value);
        return;
    }
    if (value < 0)
        Record(static_cast<uint8_t>(Op::CharRemoveSlot), code, 0, 0);
    else
        Record(static_cast<uint8_t>(Op::CharSetSlot), code, value, 0);
}

void TLXOSelectedTextAttrInterface::DeleteAttr(int32_t code) {
    if (IsCharAttrCode(code))
        Record(static_cast<uint8_t>(Op::CharRemoveSlot), code, 0, 0);
    else if (ValidCode(code))
        Record(static_cast<uint8_t>(Op::DeleteAttr), code, 0, 0);
}

void TLXOSelectedTextAttrInterface::SetStyleBits(uint16_t decided, uint16_t on) {
    // The on bits go in the Code field and the decided bits in Value, so Code is not an attribute
    // code here. Whatever runs the commands must not check it as one.
    Record(static_cast<uint8_t>(Op::CharStyleBits), on, decided, 0);
}

// Within an update the bits gather in two sets and the last call for a bit wins: IncludeStyle(0)
// followed by ExcludeStyle(0) leaves bit 0 in the remove set alone. Outside an update EndUpdate
// applies at once.
void TLXOSelectedTextAttrInterface::IncludeStyle(int32_t bit) {
    if (bit < 0 || bit > 14) return;
    BeginUpdate();
    FStylesToAdd = static_cast<uint16_t>(FStylesToAdd | (1u << bit));
    FStylesToRemove = static_cast<uint16_t>(FStylesToRemove & ~(1u << bit));
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::ExcludeStyle(int32_t bit) {
    if (bit < 0 || bit > 14) return;
    BeginUpdate();
    const uint16_t b = static_cast<uint16_t>(1u << bit);
    // Underline mode and colour have codes of their own, which clearing the style bit would leave
    // behind, so they are removed with it.
    if (b == kUnderlineStyle) {
        Record(static_cast<uint8_t>(Op::CharRemoveSlot), AttrCode::UnderlineMode, 0, 0);
        Record(static_cast<uint8_t>(Op::CharRemoveSlot), AttrCode::UnderlineColor, 0, 0);
    }
    FStylesToRemove = static_cast<uint16_t>(FStylesToRemove | b);
    FStylesToAdd = static_cast<uint16_t>(FStylesToAdd & ~b);
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::IncludeStyles(uint16_t styles) {
    styles &= kStyleBits;
    if (styles == 0) return;
    BeginUpdate();
    // Drops an explicit underline mode so that the plain style bit decides; the underline colour
    // is kept.
    if (styles & kUnderlineStyle)
        Record(static_cast<uint8_t>(Op::CharRemoveSlot), AttrCode::UnderlineMode, 0, 0);
    FStylesToAdd = static_cast<uint16_t>(FStylesToAdd | styles);
    FStylesToRemove = static_cast<uint16_t>(FStylesToRemove & ~styles);
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::RemoveStyles(uint16_t styles) {
    styles &= kStyleBits;
    if (styles == 0) return;
    BeginUpdate();
    FStylesToRemove = static_cast<uint16_t>(FStylesToRemove | styles);
    FStylesToAdd = static_cast<uint16_t>(FStylesToAdd & ~styles);
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::ToggleStyles(uint16_t styles) {
    styles &= kStyleBits;
    if (styles == 0) return;
    // One shared on bit is enough to switch the whole set off. For styles 0x0003 and shared on
    // bits 0x0001 both bits are removed; with neither on, both are added. The state read is that
    // of the text, without commands still waiting, so two toggles inside one update do not cancel
    // each other.
    int32_t on = 0;
    const bool anyOn =
        GetAttr(AttrCode::CharStyleON, on) && (static_cast<uint32_t>(on) & styles) != 0;
    BeginUpdate();
    if (anyOn) {
        if (styles & kUnderlineStyle) {
            Record(static_cast<uint8_t>(Op::CharRemoveSlot), AttrCode::UnderlineMode, 0, 0);
            Record(static_cast<uint8_t>(Op::CharRemoveSlot), AttrCode::UnderlineColor, 0, 0);
        }
        FStylesToRemove = static_cast<uint16_t>(FStylesToRemove | styles);
        FStylesToAdd = static_cast<uint16_t>(FStylesToAdd & ~styles);
    } else {
        FStylesToAdd = static_cast<uint16_t>(FStylesToAdd | styles);
        FStylesToRemove = static_cast<uint16_t>(FStylesToRemove & ~styles);
    }
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::SetParAttr(int32_t code, int32_t value) {
    // Addresses the paragraphs even for codes 1-16, which SetAttr would send to the characters.
    // Codes outside 0-255 are ignored.
    if (ValidCode(code)) Record(static_cast<uint8_t>(Op::SetAttr), code, value, 0);
}

void TLXOSelectedTextAttrInterface::SetParStyleID(int32_t id) {
    Record(static_cast<uint8_t>(Op::SetStyleID), 0, id, 0);
}

void TLXOSelectedTextAttrInterface::DeleteParAttr(int32_t code) {
    if (ValidCode(code)) Record(static_cast<uint8_t>(Op::DeleteAttr), code, 0, 0);
}

void TLXOSelectedTextAttrInterface::SetParAttrBits(int32_t code, int32_t bits) {
    if (ValidCode(code)) Record(static_cast<uint8_t>(Op::SetAttrBits), code, 0, bits);
}

void TLXOSelectedTextAttrInterface::ClearParAttrBits(int32_t code, int32_t bits) {
    if (ValidCode(code)) Record(static_cast<uint8_t>(Op::ClearAttrBits), code, 0, bits);
}

void TLXOSelectedTextAttrInterface::IncParAttr(int32_t code, int32_t delta, int32_t minimum) {
    // The two commands use their fields differently. The character command has the code in Code
    // and the minimum in Value2; the paragraph command has them the other way round.
    // IncParAttr(20, 5, 0) records Code 0, Value 5 and Value2 20.
    if (IsCharAttrCode(code))
        Record(static_cast<uint8_t>(Op::CharIncSlot), code, delta, minimum);
    else if (ValidCode(code))
        Record(static_cast<uint8_t>(Op::IncAttr), minimum, delta, code);
}

void TLXOSelectedTextAttrInterface::SetParAttrColor(int32_t code, platform::TColor color) {
    TLXORTFProps* props = GetRTFProps();
    // No colour, missing properties and a colour whose palette index is 0 all give 0, which
    // SetParAttrOrDelete turns into a removal.
    const int32_t index = color == kNoColor || !props ? 0 : props->GetColorNr(color);
    SetParAttrOrDelete(code, index);
}

void TLXOSelectedTextAttrInterface::SetParAttrOrDelete(int32_t code, int32_t value) {
    // Zero removes the paragraph's own value, so an inherited one can show through. To have an
    // explicit 0 override a style, use SetParAttr.
    if (value == 0)
        DeleteParAttr(code);
    else
        SetParAttr(code, value);
}

void TLXOSelectedTextAttrInterface::TabClear() {
    Record(static_cast<uint8_t>(Op::TabClear), 0, 0, 0);
}

bool TLXOSelectedTextAttrInterface::TabAdd(int32_t position, TTabKind kind, uint8_t fillColor,
                                           uint8_t fill) {
    // The position is recorded alone and again inside the packed tab stop. MakeTabStop takes fill
    // before fillColor, the reverse of this method's parameters; both are uint8_t, so the compiler
    // would not notice a swap.
    Record(static_cast<uint8_t>(Op::TabSet), 0, position,
           static_cast<int32_t>(MakeTabStop(position, kind, fill, fillColor)));
    return true;
}

void TLXOSelectedTextAttrInterface::TabMove(int32_t from, int32_t to) {
    // The new position goes in Code and the old one in Value.
    Record(static_cast<uint8_t>(Op::TabMove), to, from, 0);
}

bool TLXOSelectedTextAttrInterface::TabDelete(int32_t position) {
    Record(static_cast<uint8_t>(Op::TabDelete), 0, position, 0);
    // True says that the command was recorded, not that a tab existed at the position.
    return true;
}

void TLXOSelectedTextAttrInterface::ApplyParStyle(int32_t id, bool parCodes, bool charCodes) {
    // Value2 is a bit set: 1 for the paragraph codes, 2 for the character codes, 3 for both.
    Record(static_cast<uint8_t>(Op::ApplyStyleID), 0, id, (parCodes ? 1 : 0) | (charCodes ? 2 : 0));
}

void TLXOSelectedTextAttrInterface::SetCharFlags(uint32_t bitsOn, uint32_t bitsOff) {
    // Bits outside kAttrWordFlagMask are dropped, so the rest of the attribute word cannot be
    // changed this way. The update joins both commands in one walk; a bit given in both masks is
    // recorded as on first and off second.
    BeginUpdate();
    if (bitsOn & kAttrWordFlagMask)
        Record(static_cast<uint8_t>(Op::WordFlagsOn), 0, 0,
               static_cast<int32_t>(bitsOn & kAttrWordFlagMask));
    if (bitsOff & kAttrWordFlagMask)
        Record(static_cast<uint8_t>(Op::WordFlagsOff), 0, 0,
               static_cast<int32_t>(bitsOff & kAttrWordFlagMask));
    EndUpdate();
}

void TLXOSelectedTextAttrInterface::IndentStep(int32_t step) {
    // Only the sign counts: -5 is one step out, and 0 is one step in like any positive value.
    Record(static_cast<uint8_t>(Op::IndentStep), 0, step < 0 ? -1 : 1, 0);
}

void TLXOSelectedTextAttrInterface::HangingIndentStep(int32_t value) {
    Record(static_cast<uint8_t>(Op::HangingIndentStep), 0, value, 0);
}

void TLXOSelectedTextAttrInterface::DeleteParCodes() {
    Record(static_cast<uint8_t>(Op::DeleteParCodes), 0, 0, 0);
}

void TLXOSelectedTextAttrInterface::DeleteCharCodes() {
    Record(static_cast<uint8_t>(Op::DeleteCharCodes), 0, 0, 0);
}

// ---- Found text ----

bool TLXOFoundTextAttrInterface::GetRange(TParagraph*& startPar, int32_t& startPos,
                                          TParagraph*& endPar, int32_t& endPos) {
    TLXOTextFinder* finder = FCursor ? FCursor->Finder() : nullptr;
    // Both ends of the match are required. A missing cursor gives a null finder and so ends here
    // too, which is why ApplyChanges can use FCursor without a test of its own.
    if (!finder || !finder->MatchPar || !finder->MatchEndPar) return false;
    startPar = finder->MatchPar;
    startPos = finder->MatchPos;
    endPar = finder->MatchEndPar;
    endPos = finder->MatchEndPos;
    if (finder->SearchBackward) {
        std::swap(startPar, endPar);
        std::swap(startPos, endPos);
    }
    return true;
}

void TLXOFoundTextAttrInterface::ApplyChanges() {
    TParagraph *startPar = nullptr, *endPar = nullptr;
    int32_t startPos = 0, endPos = 0;
    if (FCommands.empty() || !GetRange(startPar, startPos, endPar, endPos)) return;
    // The end is handed over before the start, while EnumSelection in ReadAttrs takes the start
    // first. The types are the same, so the compiler accepts either order.
    FCursor->ApplyAttrChanges(true, true, endPos, startPos, endPar, startPar,
                              static_cast<int32_t>(FCommands.size()), FCommands.data());
}

// ---- Writing attributes ----

TLXOOwnedCharAttrInterface* TLXOCurrentWritingmodeAttrInterface::Writing() const {
    TLXORTFDataCollection* doc = FCursor ? FCursor->Document() : nullptr;
    return doc ? doc->WritingAttributes() : nullptr;
}

bool TLXOCurrentWritingmodeAttrInterface::GetRange(TParagraph*& startPar, int32_t& startPos,
                                                   TParagraph*& endPar, int32_t& endPos) {
    startPar = endPar = FCursor ? FCursor->GetActivePar() : nullptr;
    startPos = endPos = FCursor ? FCursor->CaretPos : 0;
    return startPar != nullptr;
}

uint32_t TLXOCurrentWritingmodeAttrInterface::GetCharAttrIndex() {
    TLXOOwnedCharAttrInterface* writing = Writing();
    return writing ? writing->GetCharAttrIndex() : 0;
}

void TLXOCurrentWritingmodeAttrInterface::SetCharAttrIndex(uint32_t word) {
    if (TLXOOwnedCharAttrInterface* writing = Writing()) writing->SetCharAttrIndex(word);
    // The reads of this class collect afresh whatever this flag says; setting it keeps ReadNeeded
    // truthful for callers.
    FReadNeeded = true;
}

bool TLXOCurrentWritingmodeAttrInterface::GetAttr(int32_t code, int32_t& value) {
    // Paragraph codes go through GetParAttr, which reads the caret paragraph again. Character
    // codes skip that reading and come from the live entry, not from the copy in FCommon.
    if (!IsCharAttrCode(code)) return GetParAttr(code, value);
    TLXOOwnedCharAttrInterface* writing = Writing();
    return writing && writing->GetAttr(code, value);
}

bool TLXOCurrentWritingmodeAttrInterface::ReadAttrs(bool force) {
    // Always read: the caret paragraph is one paragraph, and the caret may
    // have moved since the last reading.
    TLXOOwnedCharAttrInterface* writing = Writing();
    FCommon = TLXOCharAttrEntry{};
    if (writing) {
        writing->ReadAttrs(force);
        FCommon = writing->Entry();
    }
    // Emptied before the caret is tested, so that without a caret paragraph the paragraph codes
    // read as unset and not as those of the previous one. The character attributes in FCommon are
    // filled in even then.
    TLXOTextStyle& collected = ParAttrs();
    collected.ClearAttrs();
    collected.TabClear();
    collected.SetStyleID(0);
    FReadNeeded = false;
    TParagraph* caret = FCursor ? FCursor->GetActivePar() : nullptr;
    if (!caret) return false;
    collected.AssignAttrs(caret);
    collected.AssignTabs(caret);
    collected.SetStyleID(caret->StyleID());
    collected.TabSort();
    return true;
}

void TLXOCurrentWritingmodeAttrInterface::Clear() {
    // Unlike the selection's Clear this also empties the target itself, the document's writing
    // attributes, besides dropping the waiting commands.
    ResetRecorder();
    if (TLXOOwnedCharAttrInterface* writing = Writing()) writing->Clear();
}

void TLXOCurrentWritingmodeAttrInterface::ToggleStyles(uint16_t styles) {
    TLXOOwnedCharAttrInterface* writing = Writing();
    styles &= kStyleBits;
    if (!writing || styles == 0) return;
    // Works directly on the writing attributes and records no command, so it takes effect even
    // inside an open update of this interface.
    int32_t on = 0, mask = 0;
    writing->GetAttr(AttrCode::CharStyleON, on);
    const bool hasMask = writing->GetAttr(AttrCode::CharStyleMask, mask);
    if (hasMask && (static_cast<uint32_t>(on) & styles) != 0)
        on &= ~static_cast<int32_t>(styles);
    else
        on |= styles;
    writing->BeginUpdate();
    // The mask gains the bits in both directions, so a style switched off is decided as off and
    // not merely left open. With on and mask both 0x0001, toggling 0x0003 leaves no on bits and
    // the mask 0x0003; the on code is then deleted.
    writing->SetAttr(AttrCode::CharStyleMask, mask | styles);
    if (on != 0)
        writing->SetAttr(AttrCode::CharStyleON, on);
    else
        writing->DeleteAttr(AttrCode::CharStyleON);
    writing->EndUpdate();
    FReadNeeded = true;
}

bool TLXOCurrentWritingmodeAttrInterface::GetInheritedParAttr(int32_t code, int32_t& value) {
    if (!ValidCode(code)) return false;
    ReadAttrs(false);
    const auto c = static_cast<uint8_t>(code);
    if (ParAttrs().FindAttr(c, value)) return true;
    // After the caret paragraph's own values comes its named style. Unlike the version for the
    // selection, there is no further step.
    TParagraph* caret = FCursor ? FCursor->GetActivePar() : nullptr;
    TLXOTextStyle* style = caret ? caret->GetNamedStyle() : nullptr;
    return style && style->FindAttrInherited(c, value);
}

void TLXOCurrentWritingmodeAttrInterface::ApplyChanges() {
    // Splits the list by target, keeping the order within each part. DeleteCharCodes joins the
    // character commands whatever IsCharEntryOpcode says about it, because the writing attributes
    // have to be emptied too.
    std::vector<TLXOAttrCommand> parCommands, charCommands;
    for (const TLXOAttrCommand& r : FCommands) {
        const uint8_t op = r.Opcode;
        const bool charOp = TLXORTFDataCursor::IsCharEntryOpcode(op);
        const bool both = op == static_cast<uint8_t>(Op::DeleteCharCodes);
        if (charOp || both) charCommands.push_back(r);
        if (!charOp) parCommands.push_back(r);
    }
    TLXORTFDataCollection* doc = FCursor ? FCursor->Document() : nullptr;
    TParagraph* caret = FCursor ? FCursor->GetActivePar() : nullptr;
    // Without a caret paragraph or a document the paragraph commands are dropped, while the
    // character commands below can still run.
    if (!parCommands.empty() && caret && doc) {
        doc->SetReformatNeeded(true);
        TLXORTFEngineBasis* engine = FCursor->GetEngine();
        const bool undo = engine && engine->UndoActive();
        // The undo entry is made before the commands change the paragraph. The group opened here
        // has to be closed on both ways out, which is why the exception is caught and passed on.
        if (undo) {
            doc->BeginUndoGroup();
            doc->AddUndo(caret, kUndoKindAttributes, kAttrUndoCaption, nullptr, false);
        }
        try {
            // The second argument is the index of the last command and the third is their number.
            caret->ApplyCommands(parCommands.data(), static_cast<int32_t>(parCommands.size()) - 1,
                                 static_cast<int32_t>(parCommands.size()));
        } catch (...) {
            if (undo) doc->EndUndoGroup();
            throw;
        }
        if (undo) doc->EndUndoGroup();
        caret->State().Include(kParChanged);
    }
    TLXOOwnedCharAttrInterface* writing = Writing();
    if (charCommands.empty() || !writing) return;
    // The commands run on a copy; the interface then takes the differences
    // in one update, so that it reports one change. The clearing opcodes
    // carry no attribute code and act whatever their code field holds;
    // steps start from the document's defaults.
    const TLXOCharAttrEntry before = writing->Entry();
    // The starting entry is kept as a copy because Entry() returns a reference to the very entry
    // that SetAttr and DeleteAttr change in the loop at the end.
    TLXOCharAttrEntry entry = before;
    TLXOCharAttrEntry defaults;
    if (doc) defaults = doc->DefaultAttributes()->Entry();
    for (const TLXOAttrCommand& r : charCommands) {
        const int32_t code = r.Code;
        if (r.Opcode == static_cast<uint8_t>(Op::DeleteCharCodes)) {
            entry = TLXOCharAttrEntry{};
        } else if (r.Opcode == static_cast<uint8_t>(Op::CharIncSlot)) {
            if (!IsCharAttrCode(code) || r.Value > 65535) continue;
            // A step starts from the entry's own value, else the document's default, else 0. With
            // a default of 1000 and a minimum of 400, a step of 200 stores 1200, a step of -900
            // gives 100 and is raised to 400, and a step of 65000 is capped at 65535.
            int64_t current = entry.Has(code)      ? entry.Slot(code)
                              : defaults.Has(code) ? defaults.Slot(code)
                                                   : 0;
            current += r.Value;
            current = std::min<int64_t>(std::max<int64_t>(current, r.Value2), 65535);
            // A negative minimum can let the result fall below 0, which a slot cannot hold; the
            // entry then stays as it was.
            if (current >= 0) entry.SetSlot(code, static_cast<uint16_t>(current));
        } else if (r.Opcode == static_cast<uint8_t>(Op::CharClearAll) ||
                   r.Opcode == static_cast<uint8_t>(Op::CharStyleBits) ||
                   (IsCharAttrCode(code) && r.Value <= 65535)) {
            TLXORTFDataCursor::ApplyCharCommands(entry, &r, 1, caret);
        }
    }
    writing->BeginUpdate();
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        // Compares the final entry with the starting one, so a code that was changed and changed
        // back is not touched, and one that was removed and set again to the same value is not
        // written.
        if (entry.Has(code)) {
            if (!before.Has(code) || before.Slot(code) != entry.Slot(code))
                writing->SetAttr(code, entry.Slot(code));
        } else if (before.Has(code)) {
            writing->DeleteAttr(code);
        }
    }
    writing->EndUpdate();
}

}  // namespace richtext
