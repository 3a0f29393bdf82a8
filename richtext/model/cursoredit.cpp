// The editing cursor's operations on the selected content: the walk with
// callbacks, the selected text, a summary of what it holds, the selected
// cells, the protection test and deletion of ranges and of the selection.
#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/model/stringbuilder.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

using M = TLXOProtectedModeItem;
using P = TProtectPropItem;

constexpr int32_t kNotifyCaretMoved = 1007;
// Sent at the end of DeleteSelection whether or not anything went; the early returns skip it.
constexpr int32_t kNotifySelectionDeleted = 1039;
constexpr int32_t kCaptionDelete = 3;

// Any one of the three restrictions is enough to refuse.
bool StopsDeletion(const TLXOProtectedMode& m) {
    return m.Contains(M::lxoNoOverwrite) || m.Contains(M::lxoNoDeletePar) ||
           m.Contains(M::lxoNoDeleteChar);
}

// Turns the paragraph primitives' own undo off for a scope; with Group an
// undo group spans the scope.
class DeletionScope {
  public:
    // With the primitives' own undo off, the deletion methods must record each paragraph
    // themselves through AddUndo before they change it. Scopes nest, as DeleteSelection calls
    // DeleteText, which can call itself. A null document makes the scope do nothing.
    DeletionScope(TLXORTFDataCollection* doc, bool group) : FDoc(doc), FGroup(group && doc) {
        if (!FDoc) return;
        if (FGroup) FDoc->BeginUndoGroup();
        FDoc->SuspendParUndo();
    }
    // Undoes the constructor's steps in reverse order. Undo resumes even if closing the group
    // throws, and the exception is held back because it must not leave a destructor.
    ~DeletionScope() {
        if (!FDoc) return;
        FDoc->ResumeParUndo();
        try {
            if (FGroup) FDoc->EndUndoGroup();
        } catch (...) {
        }
    }
    // A copy would resume undo and end the group a second time.
    DeletionScope(const DeletionScope&) = delete;
    DeletionScope& operator=(const DeletionScope&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
    bool FGroup;
};

// The positions [From, To) of Par that a range from (S, SPos) to (E, EPos)
// covers.
void RangeIn(TParagraph* p, TParagraph* s, int32_t sPos, TParagraph* e, int32_t ePos, int32_t& from,
             int32_t& to) {
    // For a range from position 3 of a 5-character paragraph to position 2 of a later one, the
    // first gives [3, 5), the last [0, 2) and those between their full length. The start isn't
    // limited to Count, but then the range is empty for a rising loop.
    from = p == s ? std::max(0, sPos) : 0;
    to = p == e ? std::min(ePos, p->Count()) : p->Count();
}

// A paired object in a range whose partner lies outside it, with the data
// needed to put its character back.
struct Kept {
    // Once the object has been detached, the code holding this entry must insert it again or
    // delete it.
    TLXOTextObj* Obj;
    char16_t Char;
    uint32_t Word;
};

// Collects, in text order, the paired objects of [From, To) of Par whose
// partner is not in the range: an opening object is listed, a closing one
// removes the listed opening object of its pair or is listed itself.
void CollectPaired(TParagraph* par, int32_t from, int32_t to, std::vector<Kept>& list,
                   bool keepStructure, TLXORTFEngineBasis* engine) {
    // The list is shared across calls for successive paragraphs, so a pair that spans them still
    // cancels out. For O1 O2 C2 C3, where C3's opening lies before the range, C2 removes O2 and
    // the list ends as O1, C3.
    for (int32_t i = from; i < to; ++i) {
        TLXOTextObj* obj = par->ObjectAt(i);
        if (!obj) continue;
        const uint32_t word =
            static_cast<size_t>(i) < par->Words().size() ? par->Words()[static_cast<size_t>(i)] : 0;
        if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
            list.push_back({obj, par->Text()[i], word});
        } else if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
            // With keepStructure, a closing bookmark or merge field object is listed even if its
            // opening one is, so both ends of the pair remain in the list.
            const bool structure =
                keepStructure && engine &&
                ((obj->Type == TLXOTextObjType::lxoobjBookmark &&
                  engine->ProtectedProp.Contains(P::ppBookmarkKeepStructure)) ||
                 (obj->Type == TLXOTextObjType::lxoobjMergeField &&
                  engine->ProtectedProp.Contains(P::ppInsertpointKeepStructure)));
            TLXOTextObj* opening = obj->FindOpening();
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const Kept& k) { return k.Obj == opening; });
            if (it != list.end() && !structure)
                list.erase(it);
            else
                list.push_back({obj, par->Text()[i], word});
        }
    }
}

// Deletes [From, To) of Par but the characters of the given objects.
void DeleteKeeping(TParagraph* par, int32_t from, int32_t to,
                   const std::vector<TLXOTextObj*>& keep) {
    // Works from the end to the start so that a deletion doesn't shift the positions still to be
    // visited. For [2, 8) with a kept object at 5, it deletes two characters at 6, then three at
    // 2.
    int32_t end = std::min(to, par->Count());
    for (int32_t i = end - 1; i >= from - 1; --i) {
        // The extra pass at from - 1 acts as a stop mark that flushes the run at the front of the
        // range; no object is looked up there.
        const bool stop = i < from;
        TLXOTextObj* obj = stop ? nullptr : par->ObjectAt(i);
        if (stop || (obj && std::find(keep.begin(), keep.end(), obj) != keep.end())) {
            if (end > i + 1) par->DeleteChars(i + 1, end - (i + 1));
            end = i;
        }
    }
}

}  // namespace

// ---- Walk ----

void TLXORTFDataCursor::EnumSelection(intptr_t user, int32_t flags, TParagraph* startPar,
                                      int32_t startPos, TParagraph* endPar, int32_t endPos,
                                      const TLXOEnumObjEvent& onObject,
                                      const TLXOEnumCharEvent& onChar,
                                      const TLXOEnumAttrEvent& onAttr,
                                      const TLXOEnumParEvent& onPar) {
    // One missing end replaces both by the selection's ends. Each callback may be null, and the
    // first one to set stop ends the walk before another callback is made.
    if (!startPar || !endPar) {
        startPar = GetSelStart(startPos);
        endPar = GetSelEnd(endPos);
    }
    if (!startPar || !endPar) return;
    bool stop = false;
    // Lives across paragraphs, so with kEnumAttrChanges a new paragraph with the same index as the
    // last character brings no new attribute call.
    uint32_t lastIndex = 0xFFFFFFFFu;
    auto chars = [&](TParagraph* p, int32_t from, int32_t to) {
        // Count is read again at each step, so the loop still ends correctly if a callback
        // shortens the paragraph. For each character the order is character, attribute, object.
        for (int32_t i = std::max(0, from); i < std::min(to, p->Count()) && !stop; ++i) {
            if (onChar) onChar(user, p->Text() + i, stop, i, p);
            if (onAttr && !stop && static_cast<size_t>(i) < p->Words().size()) {
                uint32_t& word = p->Words()[static_cast<size_t>(i)];
                // The callback gets the address of the word itself and can change it. The index is
                // taken beforehand, so the comparison for the next character uses the value before
                // that change.
                const uint32_t index = word & static_cast<uint32_t>(kMaxAttrIndex);
                if (!(flags & kEnumAttrChanges) || index != lastIndex)
                    onAttr(user, &word, stop, i, p);
                lastIndex = index;
            }
            if (onObject && !stop)
                if (TLXOTextObj* obj = p->ObjectAt(i)) onObject(user, obj, stop, i, p);
        }
    };
    // Marker 1 with the range -1, 0 stands for a table or row, marker 0 for a paragraph. An end
    // index of Count + 1 means that the paragraph's end is included.
    auto report = [&](TParagraph* p, int32_t endIndex, int32_t startIndex, int32_t marker) {
        if (onPar && p && !stop) onPar(user, p, stop, endIndex, startIndex, marker);
    };
    TParagraph* startTable = startPar->ParType() == kParTypeTable ? startPar : startPar->Table();
    // Marked cells are visited row by row, not as a range of text, because the cells between two
    // marked ones need not be marked.
    if (CellSelCount > 0 && startTable) {
        if (flags & kEnumTables) report(startTable, -1, 0, 1);
        for (TParagraph* row = startTable->FirstChild(); row && !stop; row = row->Next()) {
            bool rowReported = false;
            for (TParagraph* cell = row->FirstChild(); cell && !stop; cell = cell->Next()) {
                if (!cell->State().Has(kParCellSelected)) continue;
                // Reported at the row's first marked cell, so a row without marked cells isn't
                // reported.
                if ((flags & kEnumRows) && !rowReported) {
                    report(row, -1, 0, 1);
                    rowReported = true;
                }
                report(cell, cell->Count() + 1, 0, 0);
                chars(cell, 0, cell->Count());
                // NextPar would run on into the next cell; ContainsPar ends the walk at the last
                // descendant of this one.
                for (TParagraph* c = cell->FirstChild(); c && !stop && cell->ContainsPar(c);
                     c = c->NextPar())
                    report(c, c->Count() + 1, 0, 0);
            }
        }
        return;
    }
    TParagraph* endTable = endPar->Table();
    TParagraph* startRow = startPar->Row();
    TParagraph* endRow = endPar->Row();
    // Reports the table and row around a paragraph. With kEnumOnlyOtherTable they are left out if
    // they are the same as those passed in.
    auto structure = [&](TParagraph* p, TParagraph* otherTable, TParagraph* otherRow) {
        TParagraph* table = p->Table();
        TParagraph* row = p->Row();
        if ((flags & kEnumTables) && table &&
            (!(flags & kEnumOnlyOtherTable) || table != otherTable))
            report(table, -1, 0, 1);
        if ((flags & kEnumRows) && row && (!(flags & kEnumOnlyOtherTable) || row != otherRow))
            report(row, -1, 0, 1);
    };
    // The first paragraph is compared with the table and row of the range's end, the later ones
    // with those of its start. A range inside one table thus doesn't report that table under
    // kEnumOnlyOtherTable.
    structure(startPar, endTable, endRow);
    TParagraph* startTableOfPar = startPar->Table();
    for (TParagraph* p = startPar; p && !stop; p = p->NextPar()) {
        const bool last = p == endPar;
        // A range that ends at position 0 of a later paragraph holds nothing of it, so on request
        // that paragraph isn't visited.
        if (last && p != startPar && (flags & kEnumStopBeforeEmptyEnd) && endPos == 0) break;
        // The flag leaves out only the paragraph callback; the characters of the first paragraph
        // are still visited.
        if (!(p == startPar && (flags & kEnumSkipFirstPar)))
            report(p, last ? endPos : p->Count() + 1, p == startPar ? startPos : 0, 0);
        int32_t from, to;
        RangeIn(p, startPar, startPos, endPar, endPos, from, to);
        chars(p, from, to);
        if (p != startPar) structure(p, startTableOfPar, startRow);
        if (last) break;
    }
}

std::string TLXORTFDataCursor::GetSelectedText(int32_t codePage) {
    TLXOStringBuilder builder(500, codePage);
    bool first = true;
    EnumSelection(
        0, 0, nullptr, 0, nullptr, 0, nullptr,
        [&](intptr_t, const char16_t* c, bool&, int32_t, TParagraph*) {
            // The builder converts to its code page (the process code page
            // for 0).
            if (*c == 150)
                builder.AddCharAlways('-');
            else
                builder.AddWideChar(*c);
        },
        nullptr,
        [&](intptr_t, TParagraph*, bool&, int32_t, int32_t, int32_t) {
            // The walk reports a paragraph before its characters, so the separator lands between
            // paragraphs: three paragraphs give two separators and none at the end.
            if (!first) builder.AddCharAlways(13);
            first = false;
        });
    return builder.GetString();
}

// Builds a set of bits in one of two ways: from the cell marks if any cell is marked, otherwise
// from the range. The same bit can be reached by different tests in the two parts, so a change to
// one part needs a look at the other.
int32_t TLXORTFDataCursor::GetSelectionContents() const {
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    TParagraph* table = s ? (s->ParType() == kParTypeTable ? s : s->Table()) : nullptr;
    if (CellSelCount > 0 && table) {
        // Both bits start set and are taken away by counterexamples: 0x08 by any unmarked cell,
        // 0x10 by a row marked only in part. In a 2 by 2 table, one full row gives 0x14, a single
        // cell 0x04 and the whole table 0x1C.
        int32_t bits = 0x08 | 0x10;
        int32_t marked = 0;
        for (TParagraph* row = table->FirstChild(); row; row = row->Next()) {
            bool any = false, all = true;
            for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next()) {
                if (cell->State().Has(kParCellSelected)) {
                    if (cell->State().Has(kParHMergeCont)) bits |= 0x40;
                    if (cell->State().Has(kParVMergeCont)) bits |= 0x80;
                    ++marked;
                    any = true;
                } else {
                    bits &= ~0x08;
                    all = false;
                }
            }
            if (any && !all) bits &= ~0x10;
        }
        // If no cell of this table carries the mark, the result is worked out from the range
        // instead.
        if (marked > 0) return bits | 0x04;
    }
    int32_t bits = 0;
    if (s && e) {
        for (TParagraph* p = s; p; p = p->NextPar()) {
            int32_t from, to;
            RangeIn(p, s, sPos, e, ePos, from, to);
            // Paragraphs without objects are passed over, which saves a lookup for each character.
            if (!p->TextObjects().empty())
                for (int32_t i = from; i < to; ++i)
                    if (TLXOTextObj* obj = p->ObjectAt(i)) {
                        if (obj->Type == TLXOTextObjType::lxoobjMergeField) bits |= 0x100;
                        if (obj->Type == TLXOTextObjType::lxoobjHyperlink) bits |= 0x200;
                        if (obj->Type == TLXOTextObjType::lxoobjImage) bits |= 0x400;
                    }
            if (p == e) break;
        }
    }
    // Inside a single paragraph the object bits are the whole answer.
    if (!s || !e || s == e) return bits;
    bool metCell = false;
    bool reached = false;
    // Looks ahead for a row, or a cell other than the start paragraph, before the end. If the end
    // comes first, the range crosses no cells and the function returns without the structure bits
    // set below.
    for (TParagraph* p = s; p; p = p->NextPar()) {
        if (p == e) {
            reached = true;
            break;
        }
        if (p->ParType() == kParTypeTable) bits |= 0x08;
        if (p->ParType() == kParTypeRow || (p != s && p->State().Has(kParCell) && p->Parent() &&
                                            p->Parent()->ParType() == kParTypeRow)) {
            bits |= 0x04;
            metCell = true;
            break;
        }
    }
    if (reached && !metCell) return bits;
    // Both ends are at the top level. 0x20 is added if the range also runs from position 0 of a
    // paragraph with nothing before it to the end of one with nothing after it.
    if (!s->Parent() && !e->Parent()) {
        bits |= 0x08;
        if (!s->Prev() && !e->Next() && sPos == 0 && ePos >= e->Count()) bits |= 0x20;
    }
    bits |= 0x01;
    // The end paragraph itself isn't examined. Once a cell has been met, a paragraph that is the
    // last at its level and has no children sets 0x04.
    for (TParagraph* p = s; p && p != e; p = p->NextPar()) {
        if (p->State().Has(kParCell)) {
            metCell = true;
            if (p->State().Has(kParHMergeCont)) bits |= 0x40;
            if (p->State().Has(kParVMergeCont)) bits |= 0x80;
        }
        if (metCell && !p->Next() && !p->HasChildren()) bits |= 0x04;
        bits |= 0x02;
    }
    if (!metCell) bits &= ~0x08;
    return bits;
}

// The caller owns the returned list and must delete it. It is never null: without marked cells it
// comes back empty. With skipMerged, cells that continue a horizontal merge are left out.
TLXOParagraphList* TLXORTFDataCursor::GetSelectedCells(bool wholeRows, bool skipMerged) const {
    auto* list = new TLXOParagraphList();
    if (CellSelCount <= 0) return list;
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    if (!s || !e) return list;
    auto add = [&](TParagraph* c) {
        if (!(skipMerged && c->State().Has(kParHMergeCont))) list->Add(c);
    };
    if (wholeRows) {
        TParagraph* cell = s->State().Has(kParCell) ? s : s->Cell();
        if (s->ParType() == kParTypeTable) cell = s->FirstCell();
        // A start inside a nested table climbs outwards as long as the cell around that table is
        // marked too, so the rows listed are those of the outermost marked table.
        while (cell && cell->Table() && cell->Table()->Cell() &&
               cell->Table()->Cell()->State().Has(kParCellSelected))
            cell = cell->Table()->Cell();
        // Runs from the row of the start cell to the last row of the table, not to the selection's
        // end; the cell mark decides what is listed.
        for (TParagraph* row = cell ? cell->Parent() : nullptr; row; row = row->Next())
            for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                if (c->State().Has(kParCellSelected)) add(c);
        return list;
    }
    // Follows the text order from start to end, so marked cells of nested tables are listed as
    // well.
    for (TParagraph* p = s; p; p = p->NextPar()) {
        if (p->State().Has(kParCellSelected) && p->State().Has(kParCell)) add(p);
        if (p == e) break;
    }
    return list;
}

// Stops at the first character or empty paragraph that can't be deleted. ProtectionHit is set on a
// hit but not reset otherwise, so an earlier hit stays visible.
bool TLXORTFDataCursor::IsSelectionProtected() {
    if (!HasSelection(false) || !Engine || Engine->ProtectedProp.Empty()) return false;
    bool hit = false;
    EnumSelection(
        0, 0, nullptr, 0, nullptr, 0, nullptr,
        [&](intptr_t, const char16_t*, bool& stop, int32_t i, TParagraph* p) {
            if (StopsDeletion(Engine->CheckProtection(p, i, true))) stop = hit = true;
        },
        nullptr,
        [&](intptr_t, TParagraph* p, bool& stop, int32_t, int32_t, int32_t marker) {
            // An empty paragraph has no characters for the callback above, so the paragraph itself
            // is asked, with position -1. Tables and rows carry marker 1 and are left out.
            if (marker == 0 && p->Count() == 0 &&
                StopsDeletion(Engine->CheckProtection(p, -1, true)))
                stop = hit = true;
        });
    if (hit) ProtectionHit = true;
    return hit;
}

// ---- Deletion ----

bool TLXORTFDataCursor::DeleteText(TParagraph* S, int32_t sPos, bool force, bool recordUndo,
                                   int32_t ePos, TParagraph* E) {
    // Reset at each call, so the flag describes the latest deletion only. Both end paragraphs are
    // required here; unlike EnumSelection, this method doesn't fall back to the selection.
    ProtectionHit = false;
    if (!S || !E) return false;
    sPos = std::clamp(sPos, 0, S->Count());
    ePos = std::clamp(ePos, 0, E->Count());
    TLXORTFDataCollection* doc = FDocument;
    // Visits each paragraph with its share of the range and stops as soon as a visit returns true,
    // so the checks below end at the first obstacle.
    auto walk = [&](const std::function<bool(TParagraph*, int32_t, int32_t)>& visit) {
        for (TParagraph* p = S; p; p = p->NextPar()) {
            int32_t from, to;
            RangeIn(p, S, sPos, E, ePos, from, to);
            if (visit(p, from, to)) return true;
            if (p == E) break;
        }
        return false;
    };
    // Forms mode: an edit field in the range refuses the deletion.
    if (!force && Engine && Engine->ProtectedProp.Contains(P::ppAllExceptForEditFields) &&
        walk([](TParagraph* p, int32_t from, int32_t to) {
            for (int32_t i = from; i < to; ++i) {
                TLXOTextObj* obj = p->ObjectAt(i);
                if (obj && obj->Type == TLXOTextObjType::lxoobjMergeField &&
                    obj->HasMode(TLXOTextObjMode::lxomEditable))
                    return true;
            }
            return false;
        }))
        return false;
    if (!force && Engine && !Engine->ProtectedProp.Empty() &&
        Engine->ProtectedProp.Contains(P::ppProtectSelectedTextToo)) {
        // All of the range is tested before anything is changed, so a refusal leaves the text
        // whole.
        const bool hit = walk([this](TParagraph* p, int32_t from, int32_t to) {
            if (p->Count() == 0) return StopsDeletion(Engine->CheckProtection(p, -1, true));
            for (int32_t i = from; i < to; ++i) {
                if (!StopsDeletion(Engine->CheckProtection(p, i, true))) continue;
                // A protected bookmark or merge field object whose structure is to be kept doesn't
                // refuse the deletion; the search goes on with the next character.
                TLXOTextObj* obj = p->ObjectAt(i);
                if (obj && ((obj->Type == TLXOTextObjType::lxoobjBookmark &&
                             Engine->ProtectedProp.Contains(P::ppBookmarkKeepStructure)) ||
                            (obj->Type == TLXOTextObjType::lxoobjMergeField &&
                             Engine->ProtectedProp.Contains(P::ppInsertpointKeepStructure))))
                    continue;
                return true;
            }
            return false;
        });
        if (hit) {
            // A protected range returns true with nothing removed, so a caller has to look at
            // ProtectionHit to tell this from a real deletion.
            ProtectionHit = true;
            return true;
        }
    }
    // Opened only after the checks, so a refusal by them leaves no undo group behind.
    DeletionScope scope(doc, recordUndo);
    // Has to be called before the paragraph is changed. With recordUndo off it does nothing, which
    // the inner call below uses because its caller has already recorded the cell.
    auto record = [&](TParagraph* p, int32_t kind) {
        if (recordUndo && doc && p) doc->AddUndo(p, kind, kCaptionDelete, nullptr, false);
    };
    // Keeping objects is the default and also applies without an engine; only the option switches
    // it off.
    const bool preserve = !(Engine && Engine->EditOptionsEx.Contains(
                                          TLXOEditOptionEx::lxoDontPreserveObjectsAgainstDeletion));
    bool result = false;
    // A range that ends in the first cell of a following table stops
    // before the table.
    if (S->Parent() != E->Parent() && E->Parent() && E->Parent()->ParType() == kParTypeRow &&
        !E->Prev() && !E->Parent()->Prev() && E->Parent()->Parent() &&
        E->Parent()->Parent()->Parent() == S->Parent()) {
        // With paragraphs A and B before the table, a range from A into the first cell becomes A
        // to the end of B. If nothing stands before the table, the deletion is given up.
        TParagraph* before = E->Parent()->Parent()->Prev();
        if (!before) return false;
        E = before->LastDescendant();
        ePos = E->Count();
    }
    TParagraph* first = Block ? Block->FirstPar : nullptr;
    TParagraph* lastTop = Block ? Block->GetLastPar() : nullptr;
    TParagraph* last = lastTop ? lastTop->LastDescendant() : nullptr;
    // If the text begins with a table, its first cell counts as the start of the text, since no
    // paragraph text comes before it.
    const bool leadingTableCell =
        first && first->ParType() == kParTypeTable && S == first->FirstCell();
    TParagraph* sTable = S->State().Has(kParCell) ? S->Table() : nullptr;
    TParagraph* sLastCell = sTable && sTable->LastRow() ? sTable->LastRow()->LastChild() : nullptr;
    // The whole text is cleared through the block and not paragraph by paragraph. Block can't be
    // null here, because S matched a paragraph taken from it. The caret is set anew, as its old
    // paragraph may be gone.
    if (sPos == 0 && (S == first || leadingTableCell) && E == last && ePos >= E->Count()) {
        record(first, kUndoKindBlock);
        Block->Clear(false);
        CaretPar = Block->GetFirstPar();
        CaretPos = 0;
        result = true;
    } else if (S == E && ePos == sPos + 1) {
        record(S, kUndoKindParText);
        TLXOTextObj* obj = S->ObjectAt(sPos);
        TLXOTextObj* partner = nullptr;
        // Deleting one half of a pair takes the other half with it, but only when undo is
        // recorded. A partner in another paragraph needs a record of its own; one in S is covered
        // by S's.
        if (recordUndo && obj) {
            if (obj->HasMode(TLXOTextObjMode::lxomOpening))
                partner = obj->FindClosing();
            else if (obj->HasMode(TLXOTextObjMode::lxomClosing))
                partner = obj->FindOpening();
            if (partner && partner->Paragraph() != S)
                record(partner->Paragraph(), kUndoKindParText);
        }
        S->DeleteChar(sPos);
        // The partner's paragraph and index are read after the first deletion. With the opening at
        // 2 and the closing at 6, deleting the opening moves the closing to 5, so an index taken
        // earlier would be off by one.
        if (partner && partner->Paragraph()) {
            TParagraph* pp = partner->Paragraph();
            pp->DeleteChar(pp->IndexOfObject(partner));
        }
        if (CaretPar == S && CaretPos > sPos) --CaretPos;
        result = true;
    } else if (sTable && sPos == 0 && S == sTable->FirstCell() && sLastCell &&
               E == sLastCell->LastDescendant() && ePos >= E->Count()) {
        const bool oneCell = sTable->RowCount() == 1 && sTable->FirstRow()->ChildCount() == 1;
        // A table that goes is recorded as deleted, so that undo puts it
        // back in its place; a one-cell table keeps its place.
        record(sTable, oneCell ? kUndoKindParWithChildren : kUndoKindDeleted);
        if (oneCell) {
            S->ClearText(true);
            CaretPar = S;
            CaretPos = 0;
        } else {
            // Must be asked before the table is deleted, since the test reads the table's tree.
            const bool caretInside =
                CaretPar && (CaretPar == sTable || sTable->ContainsPar(CaretPar));
            TParagraph* next = sTable->DeletePar();
            if (caretInside || !CaretPar) {
                // If another table follows, its first cell takes the caret, as the table paragraph
                // itself is no place for text.
                CaretPar = next && next->ParType() == kParTypeTable ? next->FirstCell() : next;
                CaretPos = 0;
            }
        }
        result = true;
    } else {
        // The caret keeps its place in the text that remains.
        if (CaretPar == S) {
            // A caret inside the deleted range goes to its start. For the range [2, 5) in one
            // paragraph, a caret at 4 goes to 2 and one at 8 goes to 5.
            if (S == E && CaretPos > sPos && CaretPos <= ePos)
                CaretPos = sPos;
            else if (CaretPos > sPos)
                CaretPos = std::max(0, CaretPos - (ePos - sPos));
        } else if (CaretPar == E) {
            // Here the position is counted from what remains of E: 7 with an ePos of 3 becomes 4.
            // The length left in S is added further down, when the two paragraphs are joined.
            if (CaretPos > ePos) {
                CaretPos -= ePos;
            } else {
                CaretPar = S;
                CaretPos = sPos;
            }
        }
        if (S == E) {
            record(S, kUndoKindParText);
            std::vector<Kept> listed;
            // Unpaired objects are looked for only in a recorded, unforced deletion; in the other
            // cases the list is empty and the whole range goes.
            if (recordUndo && !force) CollectPaired(S, sPos, ePos, listed, true, Engine);
            std::vector<TLXOTextObj*> keep;
            std::vector<TLXOTextObj*> partners;
            for (const Kept& k : listed) {
                const bool opening = k.Obj->HasMode(TLXOTextObjMode::lxomOpening);
                const bool structure =
                    !opening && Engine &&
                    ((k.Obj->Type == TLXOTextObjType::lxoobjBookmark &&
                      Engine->ProtectedProp.Contains(P::ppBookmarkKeepStructure)) ||
                     (k.Obj->Type == TLXOTextObjType::lxoobjMergeField &&
                      Engine->ProtectedProp.Contains(P::ppInsertpointKeepStructure)));
                // An unpaired opening object stays in any case, a closing one if its structure or
                // objects in general are to be preserved. Otherwise the closing one goes and its
                // opening partner outside the range has to follow.
                if (opening || structure || preserve)
                    keep.push_back(k.Obj);
                else if (TLXOTextObj* partner = k.Obj->FindOpening())
                    partners.push_back(partner);
            }
            // Runs before the partners are deleted, because removing a partner in front of the
            // range would shift sPos and ePos.
            DeleteKeeping(S, sPos, ePos, keep);
            for (TLXOTextObj* partner : partners)
                if (TParagraph* pp = partner->Paragraph()) {
                    if (pp != S) record(pp, kUndoKindParText);
                    pp->DeleteChar(pp->IndexOfObject(partner));
                }
            result = true;
        } else if (S->State().Has(kParCell) && E->Parent() == S) {
            // The range starts in a cell's own text and ends in one of its child paragraphs. One
            // record of the cell with its children covers all changes inside it.
            record(S, kUndoKindParWithChildren);
            std::vector<Kept> listed;
            if (recordUndo && !force) {
                CollectPaired(S, sPos, S->Count(), listed, false, Engine);
                for (TParagraph* p = S->FirstChild(); p && S->ContainsPar(p); p = p->NextPar()) {
                    int32_t from, to;
                    RangeIn(p, S, sPos, E, ePos, from, to);
                    CollectPaired(p, from, to, listed, false, Engine);
                    if (p == E) break;
                }
            }
            // Kept objects leave their places now and come back at the end
            // of the range; the others go with the text, and so do their
            // partners once the range is gone.
            std::vector<Kept> moved;
            std::vector<TLXOTextObj*> partners;
            for (const Kept& k : listed) {
                if (preserve) {
                    k.Obj->Detach();
                    moved.push_back(k);
                } else if (TLXOTextObj* partner = k.Obj->HasMode(TLXOTextObjMode::lxomOpening)
                                                      ? k.Obj->FindClosing()
                                                      : k.Obj->FindOpening()) {
                    partners.push_back(partner);
                }
            }
            S->DeleteChars(sPos, S->Count() - sPos);
            // Removes the part of the range in the children. It is forced because the checks above
            // covered the whole range, and unrecorded because the cell's record holds the
            // children.
            DeleteText(S->FirstChild(), 0, true, false, ePos, E);
            TParagraph* rest = S->FirstChild();
            int32_t at = 0;
            for (const Kept& k : moved) {
                // Objects go in at 0, 1, 2 and so on, which keeps their order. If an insertion
                // fails, the detached object has no other holder and is deleted here.
                if (!rest || rest->InsertObject(at, k.Obj, k.Char, k.Word) < 0)
                    delete k.Obj;
                else
                    ++at;
            }
            // Joins the text that remains after the range to the cell's own text, so this has to
            // come after the kept objects are back in place.
            S->CombineWithNext();
            for (TLXOTextObj* partner : partners)
                if (TParagraph* pp = partner->Paragraph()) {
                    // Partners inside the cell are covered by its record; only one in a paragraph
                    // outside it needs its own.
                    if (pp != S && !S->ContainsPar(pp)) record(pp, kUndoKindParText);
                    pp->DeleteChar(pp->IndexOfObject(partner));
                }
            result = true;
        } else if (S->Parent() != E->Parent()) {
            TParagraph* st = S->Table();
            TParagraph* et = E->Table();
            // Start and end lie in different cells of one table. Ranges with different parents
            // that don't share a table are left alone, and the result stays false.
            if (st && st == et) {
                record(st, kUndoKindParWithChildren);
                E->DeleteChars(0, ePos);
                CaretPar = E;
                CaretPos = 0;
                // Empties the cells from S's up to but not including E's, so the grid itself keeps
                // its shape. The table test leaves out cells of nested tables met on the way.
                for (TParagraph* p = S->Cell(); p && p != E->Cell(); p = p->NextPar())
                    if (p->State().Has(kParCell) && p->Table() == st) p->ClearText(true);
                result = true;
            }
        } else {
            if (S->ParType() == kParTypeTable) {
                record(S, kUndoKindParWithChildren);
                while (TParagraph* row = S->FirstChild()) delete row->Unlink();
                // With its rows gone, the table paragraph becomes an ordinary one and can be
                // handled as the start of a text range; sPos is fitted to its own text.
                S->SetParType(kParTypeDiv);
                sPos = std::min(sPos, S->Count());
            }
            record(S, kUndoKindParText);
            record(E, kUndoKindParText);
            std::vector<Kept> listed;
            if (recordUndo) {
                CollectPaired(S, sPos, S->Count(), listed, false, Engine);
                for (TParagraph* p = S->NextPar(); p && p != E; p = p->NextPar())
                    CollectPaired(p, 0, p->Count(), listed, false, Engine);
                CollectPaired(E, 0, ePos, listed, false, Engine);
            }
            // Puts the closing objects first and keeps the order within each group, so that a
            // closing object doesn't end up behind an opening one it doesn't belong to. A list O1,
            // C3 becomes C3, O1.
            std::stable_partition(listed.begin(), listed.end(), [](const Kept& k) {
                return k.Obj->HasMode(TLXOTextObjMode::lxomClosing);
            });
            // Objects are inserted right behind the part of E that is about to go. With an ePos of
            // 3, two objects go in at 3 and 4, and after DeleteChars(0, 3) they stand at 0 and 1.
            int32_t at = ePos;
            for (const Kept& k : listed) {
                k.Obj->Detach();
                if (E->InsertObject(at, k.Obj, k.Char, k.Word) < 0)
                    delete k.Obj;
                else
                    ++at;
            }
            S->DeleteChars(sPos, S->Count() - sPos);
            E->DeleteChars(0, ePos);
            // Nothing of S's own text is left, so the joined paragraph takes over E's attributes 1
            // to 94.
            if (sPos == 0) S->AssignAttrRange(E, 1, 94);
            for (TParagraph* p = S->Next(); p && p != E;) {
                // The next paragraph must be read first, as this one is about to be unlinked or
                // deleted.
                TParagraph* next = p->Next();
                record(p, kUndoKindDeleted);
                // The caret must leave a paragraph, or any descendant of it, before that paragraph
                // goes; the end of S's remaining text is where the deleted part began.
                if (CaretPar && (CaretPar == p || p->ContainsPar(CaretPar))) {
                    CaretPar = S;
                    CaretPos = S->Count();
                }
                if (p->IsTableOrRowPar())
                    delete p->Unlink();
                else
                    p->DeletePar();
                p = next;
            }
            if (S->Next() == E) {
                if (CaretPar == E) {
                    // S still has only its own text here, so its Count is the offset. With 4
                    // characters left in S, a caret at 2 in E goes to 6. After the joining, this
                    // length could no longer be read.
                    CaretPar = S;
                    CaretPos += S->Count();
                }
                if (S->HasChildren()) {
                    record(S, kUndoKindParWithChildren);
                    S->FirstChild()->DeletePar();
                }
                // Two paragraphs of different styles stay separate if the document option asks for
                // it, as they do if S carries the keep-separate flag. The text in the range is
                // gone in either case.
                const bool differentStyles =
                    doc &&
                    doc->HasFormatOption(TLXOFormatOption::lxofDontCombineDifferentStylePars) &&
                    S->StyleID() != E->StyleID();
                if (!(S->GetAttr(AttrCode::ParFlags, 0) & kParFlagKeepSeparate) &&
                    !differentStyles) {
                    if (E->ParType() == kParTypeDiv) record(E, kUndoKindDeleted);
                    S->CombineWithNext();
                }
            }
            result = true;
        }
    }
    // Last correction for all branches, so that the position fits the caret paragraph's final
    // length before it is reported.
    if (CaretPar) CaretPos = std::clamp(CaretPos, 0, CaretPar->Count());
    if (result) Notify(kNotifyCaretMoved, CaretPar);
    return result;
}

// Deletes a text range through DeleteText, or marked cells directly: a fully marked table goes,
// then fully marked rows, and other marked cells only lose their text. ClearedPars lists those
// emptied cells until the next call. With caretToStart the caret is set to the start of a
// non-empty range first.
bool TLXORTFDataCursor::DeleteSelection(bool force, bool caretToStart) {
    if (!Block) return false;
    ClearedPars.clear();
    ProtectionHit = false;
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    if (!s || !e) {
        if (CellSelCount == 0) return false;
    }
    TLXORTFDataCollection* doc = FDocument;
    // Read before the scope below suspends the paragraphs' undo, and then used for all records of
    // this deletion.
    const bool wasOn = doc && doc->RecordsUndo();
    // The whole deletion is one undo step.
    DeletionScope step(doc, wasOn);
    auto record = [&](TParagraph* p, int32_t kind) {
        if (wasOn && doc) doc->AddUndo(p, kind, kCaptionDelete, nullptr, false);
    };
    bool widened = false;
    // Whole tables: a range from outside a table (or a table's very
    // start) to outside one (or the end of a table's last row).
    if (s && e && (s != e || s->State().Has(kParSelected))) {
        TParagraph* sTable = s->ParType() == kParTypeTable ? s : s->Table();
        TParagraph* eTable = e->Table();
        // For the start to count, it must be outside a table, be the table itself, or be position
        // 0 of its first cell. The end must be outside a table or in the last cell of the last
        // row.
        const bool startOk = !sTable || s == sTable || (sPos == 0 && s == sTable->FirstCell());
        TParagraph* eCell = e->Cell();
        const bool endOk =
            !eTable || (eCell && !eCell->Next() && eCell->Parent() && !eCell->Parent()->Next());
        if (startOk && endOk && (sTable || eTable)) {
            if (sTable) {
                s = sTable;
                sPos = 0;
            }
            if (eTable) {
                // Moving the end to position 0 of the paragraph after the table puts the whole
                // table inside the range. A table that stands last gets a new paragraph behind it,
                // recorded so that undo can remove it.
                TParagraph* after = eTable->Next();
                if (!after) {
                    after = new TParagraph(eTable->Block());
                    eTable->LinkNext(after);
                    record(after, kUndoKindInserted);
                }
                e = after;
                ePos = 0;
            }
            widened = true;
        } else if (s->ParType() == kParTypeTable && s->ContainsPar(e)) {
            s = s->FirstCell();
            sPos = 0;
        }
    }
    Extending = false;
    bool result = false;
    // A widened range is deleted as text even if cells are marked, because the table goes as a
    // whole.
    if (CellSelCount == 0 || widened) {
        // Done before the deletion, so that DeleteText can adjust the new position along with the
        // text.
        if (caretToStart && !(s == e && sPos == ePos)) {
            CaretPar = s;
            CaretPos = std::clamp(sPos, 0, s->Count());
        }
        HideSelection();
        const bool endInTable = e->Table() && !s->Table() && s->ParType() != kParTypeTable;
        const bool startInTable = s->Table() && !e->Table();
        // The range is split at the table's edge: first the text before the table, then from its
        // first cell to the range's end.
        if (endInTable) {
            TParagraph* table = e->Table();
            TParagraph* cell = e->Cell();
            // Row and column are noted because the first deletion may change the table. The end
            // cell is then looked up again, and the second part is left out if it no longer
            // exists.
            const int32_t row = cell ? cell->RowIndex() : 0, col = cell ? cell->CellIndex() : 0;
            DeleteText(s, sPos, force, wasOn, 0, table);
            TParagraph* target = table->RowAt(row) ? table->RowAt(row)->CellAt(col) : nullptr;
            if (target && table->FirstCell())
                DeleteText(table->FirstCell(), 0, force, wasOn, ePos, e == cell ? target : e);
            result = true;
        } else if (startInTable) {
            // The mirror case: first from the start to the end of the table's last descendant,
            // then from the paragraph after the table to the range's end.
            TParagraph* table = s->Table();
            TParagraph* lastDesc = table->LastDescendant();
            DeleteText(s, sPos, force, wasOn, lastDesc->Count(), lastDesc);
            if (TParagraph* after = table->Next()) DeleteText(after, 0, force, wasOn, ePos, e);
            result = true;
        } else {
            result = DeleteText(s, sPos, force, wasOn, ePos, e);
        }
    } else {
        TParagraph* table = AnchorPar ? AnchorPar->Table() : nullptr;
        if (!table) return false;
        const bool protectionActive = Engine &&
                                      Engine->ProtectedProp.Contains(P::ppProtectSelectedTextToo) &&
                                      !Engine->ProtectionDisabled() && !force;
        // Protection found in any row, marked or not, refuses the whole deletion before anything
        // is recorded or changed.
        if (protectionActive)
            for (TParagraph* row = table->FirstChild(); row; row = row->Next())
                if (Engine->ContainsProtection(row, true)) return false;
        bool allRows = true;
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                if (!c->State().Has(kParCellSelected)) allRows = false;
        if (allRows) {
            record(table, kUndoKindDeleted);
            const bool caretInside = CaretPar && table->ContainsPar(CaretPar);
            // A neighbour must exist to take over the caret. A table standing alone first gets a
            // new empty paragraph behind it, recorded as inserted.
            TParagraph* near = table->Prev() ? table->Prev() : table->Next();
            if (!near) {
                near = new TParagraph(table->Block());
                table->LinkNext(near);
                record(near, kUndoKindInserted);
            }
            delete table->Unlink();
            if (caretInside) {
                CaretPar = near->ParType() == kParTypeTable ? near->FirstCell() : near;
                CaretPos = 0;
            }
            // These pointers may lead into the deleted table, so the selection is dropped along
            // with it.
            AnchorPar = EndPar = nullptr;
            CellSelCount = 0;
            FMarksScattered = false;
            result = true;
        } else {
            for (TParagraph* row = table->FirstChild(); row;) {
                TParagraph* next = row->Next();
                // A row without cells doesn't count as fully marked and stays.
                bool all = row->FirstChild() != nullptr;
                for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                    if (!c->State().Has(kParCellSelected)) all = false;
                if (all) {
                    record(row, kUndoKindDeleted);
                    if (CaretPar && row->ContainsPar(CaretPar)) {
                        // Prefers the row below and takes the one above if there is none. If the
                        // row below is deleted in its turn, the caret moves on again. Not all
                        // cells were marked, so at least one row stays.
                        TParagraph* other = next ? next : row->Prev();
                        CaretPar = other ? other->FirstChild() : nullptr;
                        CaretPos = 0;
                    }
                    delete row->Unlink();
                    result = true;
                }
                row = next;
            }
            // The cells still marked lose their text, unless protected.
            std::vector<TParagraph*> marked;
            // The cells are gathered first because the marks that identify them are cleared next.
            for (TParagraph* row = table->FirstChild(); row; row = row->Next())
                for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                    if (c->State().Has(kParCellSelected)) marked.push_back(c);
            AnchorPar = EndPar = nullptr;
            FMarksScattered = true;
            ClearMarks();
            for (TParagraph* c : marked) {
                c->ClearStateDeep(kParSelected);
                c->ClearStateDeep(kParCellSelected);
                if (protectionActive &&
                    Engine->CheckProtection(c, -1, true).Contains(M::lxoNoDeletePar))
                    continue;
                record(c, c->HasChildren() ? kUndoKindParWithChildren : kUndoKindParText);
                // ClearText may remove the child paragraph that holds the caret, so the pointer is
                // dropped beforehand.
                if (CaretPar && c->ContainsPar(CaretPar)) CaretPar = nullptr;
                c->ClearText(true);
                // The first cell that is really emptied takes the caret; cells passed over for
                // protection don't count.
                if (ClearedPars.empty()) {
                    CaretPar = c;
                    CaretPos = 0;
                }
                ClearedPars.push_back(c);
                result = true;
            }
            CellSelCount = 0;
        }
    }
    // Listeners hear of a changed text only if something was deleted.
    if (result) {
        Notify(kNotifyTextChanged, nullptr);
        Notify(kNotifyRepaint, nullptr);
    }
    Notify(kNotifySelectionDeleted, nullptr);
    return result;
}

}  // namespace richtext
