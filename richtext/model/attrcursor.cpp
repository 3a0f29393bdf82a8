// The attribute interface of the character at the caret (or at a fixed
// place) and the older accessors over it.
#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/undo.h"

namespace richtext {

// A fixed paragraph wins over the cursor. Without one the active paragraph is looked up again on
// each call, so the target moves with the caret. The result is null when neither is there.
TParagraph* TLXOCursorCharAttrInterface::TargetPar() const {
    if (FFixedPar) return FFixedPar;
    return FCursor ? FCursor->GetActivePar() : nullptr;
}

// Resolved apart from the paragraph, so the position may lie outside it. Callers compare it with
// Count() before they touch a word.
int32_t TLXOCursorCharAttrInterface::TargetPos() const {
    if (FFixedPos != kNoFixedPos) return FFixedPos;
    return FCursor ? FCursor->CaretPos : 0;
}

// Target of the paragraph operations: with CellsOnly they go to the cell around the paragraph,
// while the character operations stay on TargetPar().
TParagraph* TLXOCursorCharAttrInterface::ParTarget() const {
    TParagraph* par = TargetPar();
    if (par && CellsOnly) return par->Cell();
    return par;
}

TLXORTFProps* TLXOCursorCharAttrInterface::GetRTFProps() {
    if (TParagraph* par = TargetPar(); par && par->Props()) return par->Props();
    TLXORTFDataCollection* doc = FCursor ? FCursor->Document() : nullptr;
    return doc ? doc->DocumentProps() : nullptr;
}

// Callers run this before they change the paragraph. Nothing is recorded for a fixed paragraph,
// without a cursor, or while the engine's undo is inactive.
void TLXOCursorCharAttrInterface::Undo(TParagraph* par, int32_t kind) const {
    if (FFixedPar || !par || !FCursor) return;
    TLXORTFEngineBasis* engine = FCursor->GetEngine();
    TLXORTFDataCollection* doc = FCursor->Document();
    if (doc && engine && engine->UndoActive())
        doc->AddUndo(par, kind, kAttrUndoCaption, nullptr, false);
}

// Loads the entry once per update. Later calls return at once, because a second read would wipe
// the slots collected so far. The position must be inside a non-empty paragraph; an empty one
// supplies its paragraph end word instead.
void TLXOCursorCharAttrInterface::ReadUpdateEntry(TParagraph* par, int32_t pos) {
    if (FEntryRead) return;
    const uint32_t word = par->Count() == 0 ? par->ParEndWord() : par->WordAt(pos);
    if (TLXORTFProps* props = par->Props())
        props->AttrCache().GetEntry(word, FUpdateEntry);
    else
        FUpdateEntry = TLXOCharAttrEntry{};
    FEntryRead = true;
}

// Swaps the index bits of a word and keeps its flag bits, so a new attribute entry does not
// disturb the character's flags. In an empty paragraph the position is ignored and the end word
// takes the index.
void TLXOCursorCharAttrInterface::WriteIndex(TParagraph* par, int32_t pos, uint32_t index) {
    index &= kAttrWordIndexMask;
    if (par->Count() == 0) {
        par->SetParEndWord((par->ParEndWord() & kAttrWordFlagMask) | index);
    } else if (pos >= 0 && pos < par->Count()) {
        par->EnsureCharAttrs();
        par->SetWordAt(pos, (par->WordAt(pos) & kAttrWordFlagMask) | index);
    }
    par->State().Include(kParChanged);
}

// Returns the whole word, flags included, not the bare index. A position outside a non-empty
// paragraph gives 0.
uint32_t TLXOCursorCharAttrInterface::GetCharAttrIndex() {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    if (!par) return 0;
    if (par->Count() == 0) return par->ParEndWord();
    return pos >= 0 && pos < par->Count() ? par->WordAt(pos) : 0;
}

// Stores the word as given, so the flag bits are replaced too, unlike in WriteIndex. Records no
// undo, and an outside position leaves the paragraph unmarked.
void TLXOCursorCharAttrInterface::SetCharAttrIndex(uint32_t word) {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    if (!par) return;
    if (par->Count() == 0) {
        par->SetParEndWord(word);
    } else if (pos >= 0 && pos < par->Count()) {
        par->EnsureCharAttrs();
        par->SetWordAt(pos, word);
    } else {
        return;
    }
    par->State().Include(kParChanged);
}

// Codes that are not character codes are asked of the paragraph itself. Character codes come from
// the attribute entry behind the word at the position.
bool TLXOCursorCharAttrInterface::GetAttr(int32_t code, int32_t& value) {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    if (!par) return false;
    if (!IsCharAttrCode(code)) {
        if (code < 0 || code > 255) return false;
        return par->FindAttr(static_cast<uint8_t>(code), value);
    }
    TLXOCharAttrEntry entry;
    // Once an update has read its entry, the pending entry answers, so a caller sees its own
    // changes before EndUpdate writes them.
    if (FEntryRead && FUpdateCount > 0) {
        entry = FUpdateEntry;
    } else {
        if (pos < 0 || pos >= par->Count() || !par->Props()) return false;
        par->Props()->AttrCache().GetEntry(par->WordAt(pos), entry);
    }
    return entry.Find(code, value);
}

// Inside an update a character code lands in the pending entry; outside, the word is rewritten at
// once. Paragraph codes go straight to the paragraph in both cases. An empty paragraph takes
// nothing, as no position is below a count of 0.
void TLXOCursorCharAttrInterface::SetAttr(int32_t code, int32_t value) {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    if (!par || pos < 0 || pos >= par->Count()) return;
    if (IsCharAttrCode(code)) {
        if (FUpdateCount > 0) {
            ReadUpdateEntry(par, pos);
            // A negative value empties the slot. Others are cut to 16 bits, so 0x12345 is kept as
            // 0x2345.
            if (value < 0)
                FUpdateEntry.ClearSlot(code);
            else
                FUpdateEntry.SetSlot(code, static_cast<uint16_t>(value & 0xFFFF));
        } else if (TLXORTFProps* props = par->Props()) {
            par->EnsureCharAttrs();
            par->SetWordAt(pos, props->AttrCache().SetEntrySlot(par->WordAt(pos), code, value));
        }
    } else if (code > kAttrLastCharCode && code <= 255) {
        par->SetAttr(static_cast<uint8_t>(code), value);
    } else {
        return;
    }
    par->State().Include(kParChanged);
}

// Character codes are deleted by setting -1, which SetAttr turns into an emptied slot, so its
// position check applies here too.
void TLXOCursorCharAttrInterface::DeleteAttr(int32_t code) {
    TParagraph* par = TargetPar();
    if (!par) return;
    if (IsCharAttrCode(code)) {
        SetAttr(code, -1);
    } else if (code > kAttrLastCharCode && code <= 255) {
        par->DeleteAttr(static_cast<uint8_t>(code));
        par->State().Include(kParChanged);
    } else {
        return;
    }
    // Engines are told at once only outside an update. EndUpdate sends no notification itself; its
    // result says whether a word was written.
    if (FUpdateCount == 0 && FCursor && FCursor->Document()) {
        FCursor->Document()->NotifyEngines(kNotifyTextChanged, nullptr, nullptr);
        FCursor->Document()->NotifyEngines(kNotifyRepaint, nullptr, nullptr);
    }
}

// Outside an update the word is stripped here. Inside one it stays as it is until EndUpdate stores
// the emptied entry.
void TLXOCursorCharAttrInterface::Clear() {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    if (par && par->HasCharAttrs()) {
        Undo(par, kUndoKindParText);
        if (FUpdateCount == 0 && pos >= 0 && pos < par->Count()) {
            // The character loses its attributes, not its flags.
            par->SetWordAt(pos, par->WordAt(pos) & kAttrWordFlagMask);
            par->State().Include(kParChanged);
        }
    }
    FUpdateEntry = TLXOCharAttrEntry{};
    // Inside an update the emptied entry is what the update ends with.
    FEntryRead = FUpdateCount > 0 && par != nullptr;
}

// Updates nest. The outermost one drops any earlier entry, and the first change then reads a fresh
// one.
void TLXOCursorCharAttrInterface::BeginUpdate() {
    if (FUpdateCount == 0) FEntryRead = false;
    ++FUpdateCount;
}

// Only the outermost call writes, and only if a change read the entry. The target is resolved
// again here, so the caret must stay put between the first change and the end; otherwise the entry
// of one character is written to another.
bool TLXOCursorCharAttrInterface::EndUpdate() {
    if (FUpdateCount <= 0) return false;
    if (--FUpdateCount > 0 || !FEntryRead) return false;
    // Cleared before the checks below, so an update that cannot be written drops its entry.
    FEntryRead = false;
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    TLXORTFProps* props = par ? par->Props() : nullptr;
    if (!props) return false;
    const bool inside = pos >= 0 && pos < par->Count();
    // An empty paragraph passes with any position, since its end word takes the result.
    if (!inside && par->Count() != 0) return false;
    Undo(par, kUndoKindParText);
    WriteIndex(par, pos, static_cast<uint32_t>(props->AttrCache().AddEntry(FUpdateEntry)));
    return true;
}

// Unlike SetAttr this also works in an empty paragraph. Outside an update it reads, changes and
// stores the entry in one go; inside one the result waits in the pending entry.
void TLXOCursorCharAttrInterface::SetStyleBits(uint16_t decided, uint16_t on) {
    TParagraph* par = TargetPar();
    const int32_t pos = TargetPos();
    TLXORTFProps* props = par ? par->Props() : nullptr;
    if (!props || pos < 0 || (par->Count() > 0 && pos >= par->Count())) return;
    // Without this a flag left set would make ReadUpdateEntry return early and the change would
    // start from an old entry.
    if (FUpdateCount == 0) FEntryRead = false;
    ReadUpdateEntry(par, pos);
    TLXOCharAttrInterface::SetStyleBits(FUpdateEntry, decided, on);
    if (FUpdateCount == 0) {
        FEntryRead = false;
        WriteIndex(par, pos, static_cast<uint32_t>(props->AttrCache().AddEntry(FUpdateEntry)));
    }
}

// ---- Paragraph operations ----

template <class Change>
void TLXOCursorCharAttrInterface::ChangePar(Change change) {
    // Common frame of the paragraph operations: undo first, then the change, then the changed
    // mark. Without a target the callback does not run.
    TParagraph* par = ParTarget();
    if (!par) return;
    Undo(par, kUndoKindAttributes);
    change(*par);
    par->State().Include(kParChanged);
}

bool TLXOCursorCharAttrInterface::GetParStyleID(int32_t& id) {
    TParagraph* par = ParTarget();
    if (!par) return false;
    id = par->StyleID();
    return true;
}

int32_t TLXOCursorCharAttrInterface::GetParStyleIDValue() {
    TParagraph* par = ParTarget();
    return par ? par->StyleID() : 0;
}

void TLXOCursorCharAttrInterface::SetParStyleID(int32_t id) {
    TParagraph* par = ParTarget();
    if (!par) return;
    // The style number has its own undo kind, which is why ChangePar is not used here.
    Undo(par, kUndoKindStyleNumber);
    par->SetStyleID(id);
    par->State().Include(kParChanged);
}

void TLXOCursorCharAttrInterface::ApplyParStyle(int32_t id, bool parCodes, bool charCodes) {
    TParagraph* par = ParTarget();
    if (!par) return;
    Undo(par, kUndoKindStyleNumber);
    par->ApplyStyleID(id, parCodes, charCodes);
    par->State().Include(kParChanged);
}

void TLXOCursorCharAttrInterface::IncParAttr(int32_t code, int32_t delta, int32_t minimum) {
    // The code is cast to a byte further down; without this check 300 would silently change code
    // 44.
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.IncAttr(static_cast<uint8_t>(code), delta, minimum); });
}

void TLXOCursorCharAttrInterface::SetParAttrColor(int32_t code, platform::TColor color) {
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.SetAttrColor(static_cast<uint8_t>(code), color); });
}

void TLXOCursorCharAttrInterface::SetParAttrBits(int32_t code, int32_t bits) {
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.SetAttrBits(static_cast<uint8_t>(code), bits); });
}

void TLXOCursorCharAttrInterface::ClearParAttrBits(int32_t code, int32_t bits) {
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.ClearAttrBits(static_cast<uint8_t>(code), bits); });
}

void TLXOCursorCharAttrInterface::SetParAttrOrDelete(int32_t code, int32_t value) {
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.SetAttrOrDelete(static_cast<uint8_t>(code), value); });
}

void TLXOCursorCharAttrInterface::DeleteParAttr(int32_t code) {
    if (code < 0 || code > 255) return;
    ChangePar([&](TParagraph& p) { p.DeleteAttr(static_cast<uint8_t>(code)); });
}

int32_t TLXOCursorCharAttrInterface::TabCount() {
    TParagraph* par = ParTarget();
    return par ? par->TabCount() : 0;
}

// Without a target paragraph the base class fills the four results.
void TLXOCursorCharAttrInterface::TabGet(int32_t index, int32_t& position, uint8_t& fillColor,
                                         uint8_t& fill, TTabKind& kind) {
    if (TParagraph* par = ParTarget())
        par->TabGet(index, position, fillColor, fill, kind);
    else
        TLXOAbstractCharParAttrInterface::TabGet(index, position, fillColor, fill, kind);
}

bool TLXOCursorCharAttrInterface::TabAdd(int32_t position, TTabKind kind, uint8_t fillColor,
                                         uint8_t fill) {
    // Stays false when there is no target, so false can mean either no paragraph or no new stop.
    bool added = false;
    ChangePar([&](TParagraph& p) { added = p.TabAdd(position, kind, fillColor, fill); });
    return added;
}

bool TLXOCursorCharAttrInterface::TabDelete(int32_t position) {
    bool deleted = false;
    ChangePar([&](TParagraph& p) { deleted = p.TabDelete(position); });
    return deleted;
}

void TLXOCursorCharAttrInterface::TabMove(int32_t from, int32_t to) {
    ChangePar([&](TParagraph& p) { p.TabMove(from, to); });
}

void TLXOCursorCharAttrInterface::TabClear() {
    ChangePar([&](TParagraph& p) { p.TabClear(); });
}

// ---- Older accessors ----

std::string TLXOTAttrEmulator::GetFontName() const {
    return FCursor ? FCursor->CursorAttrs()->GetFontName() : std::string();
}

int32_t TLXOTAttrEmulator::GetCharset() const {
    // A negative charset, from the attributes or from a missing cursor, is reported as 0.
    const int32_t charset = FCursor ? FCursor->CursorAttrs()->GetCharset() : -1;
    return charset < 0 ? 0 : charset;
}

uint16_t TLXOTAttrEmulator::GetStyle() const {
    uint16_t styles = 0;
    if (FCursor) FCursor->CursorAttrs()->GetStyles(styles);
    return styles;
}

}  // namespace richtext
