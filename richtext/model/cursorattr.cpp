// The editing cursor's attribute interfaces and its attribute changes:
// character opcodes on attribute entries and words, paragraph commands, over
// a text or cell selection; the writing attributes read at the caret.
#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textfinder.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

using Op = TLXOAttrOpcode;

constexpr int32_t kCaptionAttributes = 4;
// Serves as an end position meaning the whole paragraph: ApplyAttrChanges clamps it to the
// paragraph's Count, so a 12-character paragraph gets 12.
constexpr int32_t kWhole = 2147483647;

// Guards each slot access in ApplyCharCommands that takes its code from a record. Code 0 is out of
// range, as is anything above kAttrLastCharCode.
bool IsCharCode(int32_t code) {
    return code >= 1 && code <= kAttrLastCharCode;
}

bool IsEntryOpcode(uint8_t op) {
    return TLXORTFDataCursor::IsCharEntryOpcode(op);
}

// Splits a command list in two: records with these opcodes act on attribute entries and words, and
// whatever is rejected here is handed to the paragraph as a paragraph command. A new character
// opcode therefore has to be accepted here, or ApplyAttrChanges would send it to the paragraph.
bool IsCharOpcode(uint8_t op) {
    return IsEntryOpcode(op) || op == static_cast<uint8_t>(Op::WordFlagsOn) ||
           op == static_cast<uint8_t>(Op::WordFlagsOff) ||
           op == static_cast<uint8_t>(Op::DeleteCharCodes);
}

// Such structural paragraphs take no paragraph commands. The report types are tested as a range,
// so the test depends on the numeric order of the kParTypeReport constants.
bool Bypassed(const TParagraph* p) {
    const uint8_t t = p->ParType();
    return t == kParTypeTable || t == kParTypeRow ||
           (t >= kParTypeReportGroup && t <= kParTypeReportFooter);
}

}  // namespace

// Accepts the opcodes that ApplyCharCommands carries out on an entry. The range test relies on the
// order of the enum from CharClearAll to CharIncSlot; CharRemoveParSlots lies outside it and is
// named separately.
bool TLXORTFDataCursor::IsCharEntryOpcode(uint8_t opcode) {
    return (opcode >= static_cast<uint8_t>(Op::CharClearAll) &&
            opcode <= static_cast<uint8_t>(Op::CharIncSlot)) ||
           opcode == static_cast<uint8_t>(Op::CharRemoveParSlots);
}

// The helpers are handed this while the cursor is still being built, so at that moment they can
// keep the pointer but can't count on the cursor being complete.
TLXORTFDataCursor::TLXORTFDataCursor(TLXORTFDataCollection* document)
    : FDocument(document),
      FAttrEmulator(std::make_unique<TLXOTAttrEmulator>(this)),
      FCursorAttrs(std::make_unique<TLXOCursorCharAttrInterface>(this)),
      FSelectedAttrs(std::make_unique<TLXOSelectedTextAttrInterface>(this)),
      FWritingAttrs(std::make_unique<TLXOCurrentWritingmodeAttrInterface>(this)),
      FFinder(std::make_unique<TLXOTextFinder>(this)) {}

TLXORTFDataCursor::~TLXORTFDataCursor() = default;

// The caller gets a pointer to an object that the cursor keeps and must not delete it. The choice
// is made anew at each call, so a pointer held across a change of selection may be the wrong
// interface.
TLXOAbstractCharParAttrInterface* TLXORTFDataCursor::GetAttrInterface() const {
    if (HasSelection(false)) return FSelectedAttrs.get();
    return FWritingAttrs.get();
}

// Pins the writing attributes to the present caret place: as long as the caret stays there,
// ReadCPAttr doesn't overwrite them with those of the text. Without a caret paragraph, a call with
// on set unfreezes instead.
void TLXORTFDataCursor::FreezeCPAttr(bool on) {
    if (on && CaretPar) {
        FrozenAttrPar = CaretPar;
        // Uses the same clamp as ReadCPAttr, since the two positions are compared for equality. A
        // caret at 5 in a 5-character paragraph is stored as 4, and an empty paragraph gives 0.
        FrozenAttrPos = std::clamp(CaretPos, 0, std::max(0, CaretPar->Count() - 1));
    } else {
        FrozenAttrPar = nullptr;
        FrozenAttrPos = 0;
    }
}

// Compares addresses only and drops the pointers that match, so nothing here reads from the
// paragraph.
void TLXORTFDataCursor::ParagraphGone(const TParagraph* par) {
    if (FFinder) FFinder->ParagraphGone(par);
    if (DragLinePar == par) DragLinePar = nullptr;
    if (MouseSizePar == par) MouseSizePar = nullptr;
}

// Loads the writing attributes from the text at the caret. KeepWritingAttr blocks this altogether,
// whereas a frozen caret place blocks only the loading and still marks the selection's attributes
// for a new read.
void TLXORTFDataCursor::ReadCPAttr() {
    if (KeepWritingAttr || !CaretPar || !FDocument) return;
    TParagraph* par = CaretPar;
    const int32_t pos = std::clamp(CaretPos, 0, std::max(0, par->Count() - 1));
    TLXOOwnedCharAttrInterface* writing = FDocument->WritingAttributes();
    TLXORTFProps* props = par->Props();
    if (writing && !(FrozenAttrPar == par && FrozenAttrPos == pos)) {
        const bool skipProtected =
            Engine && Engine->ProtectedProp.Contains(TProtectPropItem::ppDontUseAttrOfProtected);
        TLXOSkipCharTest skip;
        // Stays empty unless the protection option asks for it. When set, it is true for a
        // character whose protection is not empty; the const_cast is there because CheckProtection
        // takes a non-const paragraph.
        if (skipProtected)
            skip = [](const TParagraph* p, int32_t at, TLXORTFEngineBasis* engine) {
                return engine &&
                       !engine->CheckProtection(const_cast<TParagraph*>(p), at, false).Empty();
            };
        TLXOTextObj* obj = par->ObjectAt(pos);
        TLXOTextObj* before = pos > 0 ? par->ObjectAt(pos - 1) : nullptr;
        TLXOCharAttrEntry entry;
        // The caret stands between an opening object and its own closing one, for example at 5
        // with the opening at 4. Comparing FindOpening with the object before the caret rules out
        // two neighbours from different pairs.
        if (obj && before && obj->HasMode(TLXOTextObjMode::lxomClosing) &&
            before->HasMode(TLXOTextObjMode::lxomOpening) && obj->FindOpening() == before) {
            // An empty pair: the opening object's attributes.
            if (props) props->AttrCache().GetEntry(par->WordAt(pos - 1), entry);
            writing->SetEntry(entry);
        } else if (par->Count() == 0 && par->ParEndWord() != 0 && !skipProtected) {
            // An empty paragraph has no character to read from, so the index kept in its end word
            // is used. An end word of 0 goes to the general read below.
            writing->SetCharAttrIndex(par->ParEndWord());
        } else {
            par->GetCharAttrEntryAt(pos, entry, skip, Engine);
            writing->SetEntry(entry);
        }
    }
    FSelectedAttrs->MarkReadNeeded();
}

// Runs the records in order on the entry in place, so a later record sees the result of an earlier
// one. Records with a code or value out of range are passed over without stopping the rest. The
// paragraph supplies inherited values and the named style, and may be null.
void TLXORTFDataCursor::ApplyCharCommands(TLXOCharAttrEntry& entry, const TLXOAttrCommand* records,
                                          int32_t count, const TParagraph* par) {
    for (int32_t i = 0; i < count; ++i) {
        const TLXOAttrCommand& r = records[i];
        const int32_t code = r.Code;
        switch (static_cast<Op>(r.Opcode)) {
            case Op::CharClearAll:
                // Its code field is no attribute code.
                entry = TLXOCharAttrEntry{};
                break;
            case Op::CharSetSlot:
                // A slot holds 16 bits, so a larger or negative value is dropped here rather than
                // cut down by the cast.
                if (IsCharCode(code) && r.Value >= 0 && r.Value <= 65535)
                    entry.SetSlot(code, static_cast<uint16_t>(r.Value));
                break;
            case Op::CharSetBits:
            case Op::CharClearBits: {
                if (!IsCharCode(code) || r.Value2 < 0 || r.Value2 > 65535) break;
                const uint16_t bits = static_cast<uint16_t>(r.Value2);
                // An unset slot counts as 0. With an old value of 0x05 and bits 0x04, clearing
                // gives 0x01, while setting leaves 0x05.
                const uint16_t old = entry.Has(code) ? entry.Slot(code) : 0;
                const bool on = static_cast<Op>(r.Opcode) == Op::CharSetBits;
                entry.SetSlot(code, static_cast<uint16_t>(on ? old | bits : old & ~bits));
                // For CharStyleON the touched bits join the mask on clearing too, because a style
                // switched off is also decided. A mask of 0x01 becomes 0x05 when bit 0x04 is
                // cleared.
                const uint16_t mask =
                    entry.Has(AttrCode::CharStyleMask) ? entry.Slot(AttrCode::CharStyleMask) : 0;
                entry.SetSlot(
                    AttrCode::CharStyleMask,
                    static_cast<uint16_t>(code == AttrCode::CharStyleON ? mask | bits : mask));
                break;
            }
            case Op::CharRemoveSlot:
                if (IsCharCode(code)) entry.ClearSlot(code);
                break;
            // The code is checked as a 16-bit value and not with IsCharCode, since it carries bits
            // here. A value of 0x06 with code 0x02 decides two styles, one on and one off.
            case Op::CharStyleBits:
                // The value holds the decided bits and the code field the on
                // bits among them (0 switches the styles off).
                if (r.Value >= 0 && r.Value <= 65535 && code >= 0 && code <= 65535)
                    TLXOCharAttrInterface::SetStyleBits(entry, static_cast<uint16_t>(r.Value),
                                                        static_cast<uint16_t>(code));
                break;
            case Op::CharIncSlot: {
                if (!IsCharCode(code)) break;
                // The starting value is the entry's own slot, then the paragraph's inherited
                // value, then Value2. The sum is formed in 64 bits so that a large Value can't
                // overflow it.
                int64_t current = entry.Has(code) ? entry.Slot(code)
                                  : par
                                      ? par->GetAttrInherited(static_cast<uint8_t>(code), r.Value2)
                                      : r.Value2;
                current += r.Value;
                // Value2 is also the lower bound: 20 with a Value of -15 and a Value2 of 8 gives
                // 5, raised to 8. The upper bound is what fits in a slot.
                current = std::max<int64_t>(current, r.Value2);
                current = std::min<int64_t>(current, 65535);
                // The result can be negative only if Value2 is, and then the slot is left as it
                // was.
                if (current >= 0) entry.SetSlot(code, static_cast<uint16_t>(current));
                break;
            }
            case Op::CharRemoveParSlots: {
                TLXOTextStyle* style =
                    par ? const_cast<TParagraph*>(par)->GetNamedStyle() : nullptr;
                if (!style) break;
                // Clears slots 1 to 15, but only where the named style has that attribute; the
                // value found is not used. Without a named style the entry stays unchanged.
                for (int32_t c = 1; c < 16; ++c) {
                    int32_t value = 0;
                    if (style->FindAttr(static_cast<uint8_t>(c), value)) entry.ClearSlot(c);
                }
                break;
            }
            default:
                break;
        }
    }
}

// Works on the given range, or on the selection if either end paragraph is null. Within each
// paragraph, character changes come first and paragraph commands after them. The two switches only
// permit a kind of change; it also needs matching records. Note that the end comes before the
// start in the parameters.
void TLXORTFDataCursor::ApplyAttrChanges(bool parSwitch, bool charSwitch, int32_t endPos,
                                         int32_t startPos, TParagraph* endPar, TParagraph* startPar,
                                         int32_t count, const TLXOAttrCommand* records) {
    if (!records || count <= 0) return;
    TLXORTFDataCollection* doc = FDocument;
    // A list made up only of word flag commands opens no undo group and records nothing.
    const bool undo = doc && Engine && Engine->UndoActive() &&
                      std::any_of(records, records + count, [](const TLXOAttrCommand& r) {
                          return r.Opcode != static_cast<uint8_t>(Op::WordFlagsOn) &&
                                 r.Opcode != static_cast<uint8_t>(Op::WordFlagsOff);
                      });
    // Closes the undo group on each way out, including the early returns below. The destructor
    // swallows exceptions, since one leaving it would end the program.
    struct Group {
        TLXORTFDataCollection* doc;
        bool on;
        Group(TLXORTFDataCollection* d, bool o) : doc(d), on(o) {
            if (on) doc->BeginUndoGroup();
        }
        ~Group() {
            try {
                if (on) doc->EndUndoGroup();
            } catch (...) {
            }
        }
    } group(doc, undo);
    // Only a call without a range takes this path. The calls made for the single cells pass both
    // paragraphs and so don't come back here.
    const bool cells = !startPar && !endPar && CellSelCount > 0;
    if (cells) {
        int32_t pos = 0;
        TParagraph* start = GetSelStart(pos);
        TParagraph* table =
            start ? (start->ParType() == kParTypeTable ? start : start->Table()) : nullptr;
        if (!table) return;
        // Each marked cell is changed as a range of its own, from the start of the cell to the end
        // of its last descendant, so unmarked cells in between stay untouched.
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
                if (cell->State().Has(kParCellSelected))
                    ApplyAttrChanges(parSwitch, charSwitch, kWhole, 0, cell->LastDescendant(), cell,
                                     count, records);
        return;
    }
    // While cells are marked, the walk below changes only paragraphs in the selected state, even
    // when the caller passed a range.
    const bool cellMarks = CellSelCount > 0;
    // One missing end replaces both ends and their positions by those of the selection.
    if (!startPar || !endPar) {
        startPar = GetSelStart(startPos);
        endPar = GetSelEnd(endPos);
    }
    if (!startPar || !endPar) return;
    bool hasReset = false, hasFlags = false, hasEntry = false, has26 = false, hasPar = false;
    uint32_t flagsOn = 0, flagsOff = 0;
    // Sorts out in one pass which stages are needed. Several flag records are merged, and the mask
    // keeps stray bits of Value2 away from the attribute index in the same word.
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t op = records[i].Opcode;
        if (op == static_cast<uint8_t>(Op::DeleteCharCodes)) hasReset = true;
        if (op == static_cast<uint8_t>(Op::WordFlagsOn)) {
            hasFlags = true;
            flagsOn |= static_cast<uint32_t>(records[i].Value2) & kAttrWordFlagMask;
        }
        if (op == static_cast<uint8_t>(Op::WordFlagsOff)) {
            hasFlags = true;
            flagsOff |= static_cast<uint32_t>(records[i].Value2) & kAttrWordFlagMask;
        }
        if (IsEntryOpcode(op)) hasEntry = true;
        if (op == static_cast<uint8_t>(Op::CharRemoveParSlots)) has26 = true;
        if (!IsCharOpcode(op)) hasPar = true;
    }
    // The paragraph commands alone: the character opcodes (24 above all)
    // mean something else to a holder.
    std::vector<TLXOAttrCommand> parRecords;
    for (int32_t i = 0; i < count; ++i)
        if (!IsCharOpcode(records[i].Opcode)) parRecords.push_back(records[i]);
    charSwitch = charSwitch && (hasReset || hasFlags || hasEntry);
    parSwitch = parSwitch && hasPar;
    if (!charSwitch && !parSwitch) return;
    const bool protect =
        Engine && Engine->ProtectedProp.Contains(TProtectPropItem::ppProtectSelectedTextToo) &&
        !Engine->ProtectedProp.Contains(TProtectPropItem::ppDontProtectAttributes) &&
        !Engine->ProtectionDisabled();
    // True if protection forbids changing this character; position -1 asks about the paragraph
    // itself.
    auto locked = [&](TParagraph* p, int32_t pos) {
        return protect && Engine->CheckProtection(p, pos, false)
                              .Contains(TLXOProtectedModeItem::lxoNoOverwrite);
    };
    // Remembers the last index and what it became. A run of 100 characters with index 7 thus costs
    // one cache entry lookup and one AddEntry.
    uint32_t lastOld = 0xFFFFFFFFu, lastNew = 0;
    // A word holds flag bits and an attribute index. The index is replaced by that of the changed
    // entry, and the flag bits are carried over.
    auto transform = [&](TParagraph* p, uint32_t word) {
        const uint32_t index = word & static_cast<uint32_t>(kMaxAttrIndex);
        if (index != lastOld) {
            TLXOCharAttrEntry entry;
            TLXORTFProps* props = p->Props();
            if (props) props->AttrCache().GetEntry(index, entry);
            ApplyCharCommands(entry, records, count, p);
            lastOld = index;
            lastNew = props ? static_cast<uint32_t>(props->AttrCache().AddEntry(entry)) : 0;
        }
        return (word & kAttrWordFlagMask) | lastNew;
    };
    for (TParagraph* p = startPar; p; p = p->NextPar()) {
        const bool last = p == endPar;
        if ((cellMarks && !p->State().Has(kParSelected)) || locked(p, -1)) {
            if (last) break;
            continue;
        }
        // The undo step must be recorded before the first change to the paragraph. Character
        // changes touch the words, so they need the text kind; otherwise the attribute kind is
        // enough.
        if (undo && doc)
            doc->AddUndo(p, charSwitch ? kUndoKindParText : kUndoKindAttributes, kCaptionAttributes,
                         nullptr, false);
        if (charSwitch) {
            const int32_t from = p == startPar ? std::clamp(startPos, 0, p->Count()) : 0;
            const int32_t to = last ? std::clamp(endPos, 0, p->Count()) : p->Count();
            // CharRemoveParSlots depends on the paragraph's named style, so a result remembered
            // from the previous paragraph can't be reused.
            if (has26) lastOld = 0xFFFFFFFFu;
            if (hasEntry) p->State().Include(kParChanged);
            if (p->Count() > 0) p->EnsureCharAttrs();
            std::vector<uint32_t>& words = p->Words();
            // The order of the stages matters: the reset puts the index to 0 but keeps the flags,
            // then flags are changed, then the entry commands run. A reset and a set command in
            // one list therefore build on index 0.
            if (hasReset) {
                for (int32_t i = from; i < to && static_cast<size_t>(i) < words.size(); ++i)
                    if (!locked(p, i)) words[static_cast<size_t>(i)] &= kAttrWordFlagMask;
                if (from == 0) p->SetParEndWord(0);
            }
            if (hasFlags)
                for (int32_t i = from; i < to && static_cast<size_t>(i) < words.size(); ++i)
                    if (!locked(p, i)) {
                        uint32_t& w = words[static_cast<size_t>(i)];
                        // If a flag is in both sets, switching off wins.
                        w = (w | flagsOn) & ~flagsOff;
                    }
            if (hasEntry) {
                // With no characters, the end word is the only place that can carry the new
                // attributes.
                if (p->Count() == 0) {
                    p->SetParEndWord(transform(p, p->ParEndWord()));
                } else {
                    for (int32_t i = from; i < to && static_cast<size_t>(i) < words.size(); ++i)
                        if (!locked(p, i))
                            words[static_cast<size_t>(i)] =
                                transform(p, words[static_cast<size_t>(i)]);
                }
            }
        }
        // A range that ends at position 0 of a later, non-empty paragraph doesn't give that
        // paragraph the commands. From the first paragraph to the start of the third, only the
        // first two change.
        if (parSwitch && !Bypassed(p) &&
            !(last && p != startPar && !cellMarks && endPos == 0 && p->Count() > 0))
            p->ApplyCommands(parRecords.data(), static_cast<int32_t>(parRecords.size()) - 1,
                             static_cast<int32_t>(parRecords.size()));
        if (last) break;
    }
}

}  // namespace richtext
