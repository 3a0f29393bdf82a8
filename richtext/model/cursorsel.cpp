// The editing cursor's selection: switches, extension with the field and
// word rules, cell rectangles, normalisation, words, sentences, lines,
// paragraphs, cells, rows, columns and objects.
#include <algorithm>

#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr int32_t kNotifySelectionChanged = 1008;
// Passed as the length with a start of 0, this makes SetSelPosLen take the whole block without
// resolving any offset.
constexpr int32_t kWholeLength = 2147483647;

// Both bits are written on each call, so a plain text mark also removes a cell mark left from
// earlier.
void SetMarks(TParagraph* p, bool selected, bool cell) {
    p->State().Set(kParSelected, selected);
    p->State().Set(kParCellSelected, cell);
}

// Bits 6 and 7 on a cell and every paragraph inside it.
void MarkCellDeep(TParagraph* cell) {
    SetMarks(cell, true, true);
    for (TParagraph* p = cell->FirstChild() ? cell->FirstChild() : nullptr;
         p && cell->ContainsPar(p); p = p->NextPar())
        SetMarks(p, true, true);
}

// -1 when B lies before A in document order, 1 after, 0 for A itself, 2
// when B is not found. Walks both ways from A at once, so the cost follows
// the distance between the two.
int32_t Order(TParagraph* a, TParagraph* b) {
    // B must not be null: a walk that runs off the end yields null, which would compare equal to
    // it and return 1.
    if (a == b) return 0;
    TParagraph* f = a;
    TParagraph* r = a;
    while (f || r) {
        if (f && (f = f->NextPar()) == b) return 1;
        if (r && (r = r->PrevPar()) == b) return -1;
    }
    return 2;
}

// Strict order: equal positions give false, and so does a paragraph that Order can't find, because
// only 1 counts.
bool Before(TParagraph* ap, int32_t apos, TParagraph* bp, int32_t bpos) {
    if (ap == bp) return apos < bpos;
    return Order(ap, bp) == 1;
}

bool IsMergeField(const TLXOTextObj* obj) {
    return obj && obj->Type == TLXOTextObjType::lxoobjMergeField;
}

// The code a word selection compares: the whole 16-bit character, 13 at
// the paragraph end.
char16_t CharOf(const TParagraph* p, int32_t pos) {
    // A position outside the text on either side reads as 13, which is in neither delimiter set,
    // so a word scan that begins at the paragraph end goes back into the last word.
    return pos >= 0 && pos < p->Count() ? p->Text()[pos] : u'\r';
}

bool IsWordStartDelimiter(char16_t c) {
    switch (c) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 32:
        case 160:
        case u'(':
        case u')':
        case u'*':
        case u'-':
        case u'/':
        case u'[':
        case u']':
            return true;
        default:
            return false;
    }
}

// Comma, period and semicolon stop a word only on the way forward. In "3,5" a scan from position 2
// runs back over the comma and gives 0 to 3, while one from position 0 stops at the comma and
// gives 0 to 1.
bool IsWordEndDelimiter(char16_t c) {
    return IsWordStartDelimiter(c) || c == u',' || c == u'.' || c == u';';
}

}  // namespace

// ---- Marks ----

void TLXORTFDataCursor::ClearMarks() {
    // Clears the marks using the ends as they stand, so callers must run it before they overwrite
    // AnchorPar or EndPar.
    if (!Block) return;
    TParagraph* from = nullptr;
    TParagraph* to = nullptr;
    // A contiguous range needs only the paragraphs between its ends cleared. Scattered marks, or
    // an end that is missing or in another block, force a sweep from the first paragraph, with no
    // stopping point.
    if (!FMarksScattered && AnchorPar && EndPar && AnchorPar->Block() == Block &&
        EndPar->Block() == Block) {
        from = Reversed ? EndPar : AnchorPar;
        to = Reversed ? AnchorPar : EndPar;
    } else {
        from = Block->FirstPar;
    }
    for (TParagraph* p = from; p; p = p->NextPar()) {
        SetMarks(p, false, false);
        // The test comes after the clearing, so the last paragraph is included; with a null
        // stopping point the walk runs to the end of the block.
        if (p == to) break;
    }
    FMarksScattered = false;
    FObjParsInRange = -1;
}

// Marks the paragraphs strictly between the ends; IsSelected judges the ends themselves by
// position. With the anchor in paragraph 2 and the end in 5, paragraphs 3 and 4 are marked.
// FObjParsInRange counts those holding objects, and stays at -1, meaning unknown, when both ends
// share a paragraph.
void TLXORTFDataCursor::MarkTextRange() {
    FObjParsInRange = -1;
    if (!AnchorPar || !EndPar || AnchorPar == EndPar) return;
    int32_t withObjects = 0;
    if (Reversed) {
        for (TParagraph* p = AnchorPar->PrevPar(); p && p != EndPar; p = p->PrevPar()) {
            SetMarks(p, true, false);
            if (!p->TextObjects().empty()) ++withObjects;
        }
    } else {
        // An empty anchor paragraph has no characters to fall in the range, so it carries the mark
        // itself. This happens only when selecting forward.
        if (AnchorPar->Count() == 0) AnchorPar->State().Include(kParSelected);
        for (TParagraph* p = AnchorPar->NextPar(); p && p != EndPar; p = p->NextPar()) {
            // Going forward, a table paragraph is left unmarked, while the reversed walk above
            // marks it. SelectTo repeats the same distinction when it updates marks step by step.
            SetMarks(p, p->ParType() != kParTypeTable, false);
            if (!p->TextObjects().empty()) ++withObjects;
        }
    }
    FObjParsInRange = withObjects;
}

// ---- Switches ----

void TLXORTFDataCursor::SetSelecting(bool on) {
    // A repeated call with the same value must not move the anchor, so it returns before touching
    // anything. Switching on plants the anchor at the caret with no end yet; switching off keeps
    // the current range.
    if (on == Extending) return;
    Extending = on;
    if (on) {
        AnchorPar = CaretPar;
        AnchorPos = CaretPos;
        EndPar = nullptr;
        Reversed = false;
    }
    // The word lock belongs to one extension, so it is dropped whichever way the switch goes.
    WordLockActive = false;
    EndWordPar = nullptr;
}

void TLXORTFDataCursor::SetLockSelection(bool on) {
    // Locking ends a running extension, and unlocking does not resume it. The selected range
    // itself stays.
    if (on) Extending = false;
    SelectionFrozen = on;
}

// Plants a new anchor and leaves the end null until SelectTo supplies one. The result tells
// whether a range with both ends existed before; a refused call also gives false.
bool TLXORTFDataCursor::BeginSelectionAt(TParagraph* par, int32_t pos) {
    if (SelectionFrozen ||
        (Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)))
        return false;
    const bool had = AnchorPar && EndPar;
    // The old marks go while the old ends still stand, because ClearMarks takes its range from
    // them.
    if (had || CellSelCount > 0) ClearMarks();
    AnchorPar = par;
    AnchorPos = pos;
    EndPar = nullptr;
    Reversed = false;
    WordLockActive = false;
    EndWordPar = nullptr;
    Extending = true;
    FieldSelected = false;
    FObjParsInRange = -1;
    return had;
}

// ---- Extension ----

bool TLXORTFDataCursor::ApplyFieldRule() {
    // Moves the ends so that a merge field is either wholly inside the selection or wholly
    // outside. Returns true when an end moved, and SelectTo then skips the word rule.
    const bool formsMode =
        Engine && Engine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields);
    // These references name the ends in document order but write straight into the anchor and end
    // members. They are bound with Reversed as it is on entry, which is recomputed only at the
    // very end.
    TParagraph*& sPar = Reversed ? EndPar : AnchorPar;
    int32_t& sPos = Reversed ? EndPos : AnchorPos;
    TParagraph*& ePar = Reversed ? AnchorPar : EndPar;
    int32_t& ePos = Reversed ? AnchorPos : EndPos;
    bool changed = false;
    if (Engine &&
        Engine->EditOptions.Contains(TLXOEditOption::lxoSelectCompleteFieldAlsoWhenInside) &&
        !formsMode) {
        // Only the nearest merge field object before the start decides. With an opening at 4 and a
        // closing at 9, a start of 6 moves back to 4, while a start of 12 meets the closing first
        // and stays.
        for (int32_t i = std::min(sPos, sPar->Count()) - 1; i >= 0; --i) {
            TLXOTextObj* obj = sPar->ObjectAt(i);
            if (!IsMergeField(obj)) continue;
            if (obj->HasMode(TLXOTextObjMode::lxomOpening) && i != sPos) {
                sPos = i;
                changed = true;
            }
            break;
        }
    }
    // Without objects between the ends (counted while the marks follow a
    // drag) no field can be cut.
    if (FObjParsInRange == 0 && sPar->TextObjects().empty() && ePar->TextObjects().empty())
        return changed;
    // The objects between start and end: a closing one whose opening lies
    // before the start, an opening one whose closing lies after the end.
    TLXOTextObj* cutAtStart = nullptr;
    TLXOTextObj* cutAtEnd = nullptr;
    std::vector<TLXOTextObj*> open;
    // Collects in "open" the openings that have not met their closing yet; whatever remains after
    // the last paragraph is cut by the end.
    for (TParagraph* p = sPar; p; p = p->NextPar()) {
        if (!p->TextObjects().empty()) {
            const int32_t from = p == sPar ? sPos : 0;
            // The range is half-open, so an object standing exactly at the end position counts as
            // outside.
            const int32_t to = p == ePar ? std::min(ePos, p->Count()) : p->Count();
            for (int32_t i = from; i < to; ++i) {
                TLXOTextObj* obj = p->ObjectAt(i);
                if (!IsMergeField(obj)) continue;
                if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
                    open.push_back(obj);
                } else if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
                    // If the partner is in the open list, the field lies wholly inside and drops
                    // out. Otherwise its opening lies before the start, and the first such opening
                    // is kept.
                    TLXOTextObj* opening = obj->FindOpening();
                    auto it = std::find(open.begin(), open.end(), opening);
                    if (it != open.end())
                        open.erase(it);
                    else if (opening && !cutAtStart)
                        cutAtStart = opening;
                }
            }
        }
        if (p == ePar) break;
    }
    // The earliest opening left is taken, so with nested fields the end moves past the closing of
    // the outer one.
    if (!open.empty()) cutAtEnd = open.front();
    // Turns an object into its paragraph and index, and fails for an object that has no paragraph
    // or isn't found in it.
    auto posOf = [](TLXOTextObj* obj, TParagraph*& par, int32_t& pos) {
        par = obj->Paragraph();
        pos = par ? par->IndexOfObject(obj) : -1;
        return pos >= 0;
    };
    TParagraph* op = nullptr;
    int32_t opos = 0;
    TParagraph* cp = nullptr;
    int32_t cpos = 0;
    if (!Reversed) {
        if (cutAtStart && posOf(cutAtStart, op, opos)) {
            AnchorPar = op;
            AnchorPos = opos;
            changed = true;
        }
        if (cutAtEnd && posOf(cutAtEnd, op, opos) && cutAtEnd->FindClosingPos(cp, cpos)) {
            // A backward step onto the closing drops the whole field instead of taking it again.
            // With a field from 4 to 9 and the anchor at 0, stepping from 10 to 9 puts the end at
            // 4; without this case it would jump back to 10 and never get past the field.
            if (LastStep == -1 && EndPar == cp && EndPos == cpos) {
                EndPar = op;
                EndPos = opos;
            } else {
                EndPar = cp;
                EndPos = cpos + 1;
            }
            changed = true;
        }
        if (changed) {
            // The caret sits at the moving end of the selection, so it follows when the rule
            // shifts that end.
            CaretPar = EndPar;
            CaretPos = EndPos;
        }
    } else {
        if (cutAtStart && posOf(cutAtStart, op, opos)) {
            // The mirror case: a forward step just past the opening leaves the field. With a field
            // from 4 to 9 and the anchor at 12, stepping from 4 to 5 puts the end at 10.
            if (LastStep == 1 && EndPar == op && EndPos == opos + 1 &&
                cutAtStart->FindClosingPos(cp, cpos)) {
                EndPar = cp;
                EndPos = cpos + 1;
            } else {
                EndPar = op;
                EndPos = opos;
            }
            changed = true;
        }
        // In a reversed selection the anchor is the later end, so a field cut there is completed
        // by moving the anchor behind its closing.
        if (cutAtEnd && cutAtEnd->FindClosingPos(cp, cpos)) {
            AnchorPar = cp;
            AnchorPos = cpos + 1;
            changed = true;
        }
        if (changed) {
            CaretPar = EndPar;
            CaretPos = EndPos;
        }
    }
    // Moving an end over a field can carry it past the other one, so the direction is worked out
    // again. Equal ends count as forward.
    if (changed && AnchorPar && EndPar) Reversed = Before(EndPar, EndPos, AnchorPar, AnchorPos);
    return changed;
}

// Keeps character precision while the range stays within one word. Once it crosses a non-letter or
// a paragraph, the ends snap to word borders. In "one two three" with the anchor at 5 and the end
// at 9, the range becomes 4 to 13. Returns false when no border was crossed.
bool TLXORTFDataCursor::ApplyWordRule() {
    if (!AnchorPar || !EndPar) return false;
    auto wordStart = [](TParagraph* p, int32_t pos) {
        while (pos > 0 && !p->IsNonLetterAt(pos - 1)) --pos;
        return pos;
    };
    auto wordEnd = [](TParagraph* p, int32_t pos) {
        while (pos < p->Count() && !p->IsNonLetterAt(pos) && !p->HasObjectAt(pos)) ++pos;
        return pos;
    };
    // Ends in different paragraphs always count as having crossed a word border; within one
    // paragraph each position between them is checked.
    bool boundary = AnchorPar != EndPar;
    if (!boundary) {
        const int32_t lo = std::min(AnchorPos, EndPos), hi = std::max(AnchorPos, EndPos);
        for (int32_t i = lo; i < hi && !boundary; ++i) boundary = AnchorPar->IsNonLetterAt(i);
    }
    if (!boundary) {
        // Back inside the locked word: the anchor returns to where the
        // extension began.
        if (WordLockActive && EndPar == WordLockPar && AnchorPar == WordLockPar)
            AnchorPos = WordLockStart;
        return false;
    }
    // The original anchor is stored once, at the first crossing. Later calls find AnchorPos
    // already snapped, so they must work from the stored values.
    if (!WordLockActive) {
        WordLockActive = true;
        WordLockPar = AnchorPar;
        WordLockStart = AnchorPos;
        WordLockEnd = wordEnd(AnchorPar, AnchorPos);
    }
    // The starting word stays selected in either direction. For "two" at 4 to 7, the anchor sits
    // at 4 when extending forward and at 7 when extending back.
    if (AnchorPar == WordLockPar)
        AnchorPos = Reversed ? WordLockEnd : wordStart(WordLockPar, WordLockStart);
    // When the end comes back into the word it was last snapped to, it keeps its exact position so
    // the selection can shrink by characters. After a snap to 13 in "one two three", an end of 11
    // stays at 11 because it lies between 8 and 13.
    const bool insideLastWord =
        EndWordPar == EndPar && EndPos < EndWordPos && EndPos > wordStart(EndPar, EndWordPos);
    if (!insideLastWord) {
        EndPos = Reversed ? wordStart(EndPar, EndPos) : wordEnd(EndPar, EndPos);
        EndWordPar = EndPar;
        EndWordPos = EndPos;
    }
    const bool fieldsToo =
        !(Engine &&
          (Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoNoAutoWordStartEndFieldSelection) ||
           Engine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields)));
    if (fieldsToo) {
        // When the snapped end stops right before a closing and the anchor lies behind the
        // matching opening, both field ends are taken together. With an opening at 4, a closing at
        // 8 and a range of 5 to 8, the result is 4 to 9.
        TLXOTextObj* obj = EndPar->ObjectAt(EndPos);
        if (!Reversed && IsMergeField(obj) && obj->HasMode(TLXOTextObjMode::lxomClosing)) {
            TLXOTextObj* opening = obj->FindOpening();
            const int32_t at = opening && opening->Paragraph() == AnchorPar
                                   ? AnchorPar->IndexOfObject(opening)
                                   : -1;
            if (at >= 0 && at < AnchorPos) {
                AnchorPos = at;
                ++EndPos;
            }
        } else if (Reversed && IsMergeField(obj) && obj->HasMode(TLXOTextObjMode::lxomOpening)) {
            // Going back, the opening at the end position is already in the range, so only the
            // anchor has to move, to just behind the closing.
            TLXOTextObj* closing = obj->FindClosing();
            const int32_t at = closing && closing->Paragraph() == AnchorPar
                                   ? AnchorPar->IndexOfObject(closing)
                                   : -1;
            if (at >= AnchorPos) AnchorPos = at + 1;
        }
    }
    CaretPar = EndPar;
    CaretPos = EndPos;
    return true;
}

// Marks each cell in the rectangle spanned by two corner cells. AnchorPar and EndPar are left
// alone; only the marks and CellSelCount describe the rectangle.
bool TLXORTFDataCursor::SelectCellRectangle(TParagraph* anchorCell, TParagraph* endCell) {
    TParagraph* table = anchorCell->Table();
    // Cells of different tables, as with a nested table, are replaced by the cells that hold them
    // in the anchor's outermost table. If either has none there, nothing is marked.
    if (table != endCell->Table()) {
        table = anchorCell->OutermostTable();
        anchorCell = anchorCell->CellInTable(table);
        endCell = endCell->CellInTable(table);
        if (!anchorCell || !endCell) return false;
    }
    const int32_t r0 = std::min(anchorCell->RowIndex(), endCell->RowIndex());
    const int32_t r1 = std::max(anchorCell->RowIndex(), endCell->RowIndex());
    const int32_t c0 = std::min(anchorCell->CellIndex(), endCell->CellIndex());
    const int32_t c1 = std::max(anchorCell->CellIndex(), endCell->CellIndex());
    bool toRowEnd = false;
    // If the right edge meets or passes the last cell in one of the rows, all the rows are taken
    // to their end. With rows of 3 and 5 cells and columns 1 to 2, the second row gives cells 1 to
    // 4, so 6 cells are counted.
    for (int32_t r = r0; r <= r1 && !toRowEnd; ++r) {
        TParagraph* row = table->RowAt(r);
        TParagraph* cell = row ? row->CellAt(c1) : nullptr;
        if (!cell || !cell->Next()) toRowEnd = true;
    }
    // ClearMarks resets the scattered flag, so the flag must be set after it. It is needed because
    // a rectangle skips cells between its corners, and the next clearing has to sweep the block.
    ClearMarks();
    FMarksScattered = true;
    CellSelCount = 0;
    for (int32_t r = r0; r <= r1; ++r) {
        TParagraph* row = table->RowAt(r);
        if (!row) continue;
        int32_t c = 0;
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next(), ++c) {
            if (c < c0 || (!toRowEnd && c > c1)) continue;
            MarkCellDeep(cell);
            ++CellSelCount;
        }
    }
    return true;
}

// Extends the selection to a position: settle the anchor, set the end and direction, apply the
// rules, then bring the marks in line. Returns whether the range changed; an unchanged end still
// sends the notification, while a refused call sends none.
bool TLXORTFDataCursor::SelectTo(TParagraph* par, int32_t pos, bool byWords) {
    FieldSelected = false;
    if ((Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) ||
        SelectionFrozen || !CaretPar || !par)
        return false;
    // Without a running extension, or with an anchor in another block than the caret, a new
    // selection begins at the caret.
    if (!Extending || !AnchorPar || AnchorPar->Block() != CaretPar->Block()) {
        if (AnchorPar && EndPar) ClearMarks();
        AnchorPar = CaretPar;
        AnchorPos = CaretPos;
        EndPar = nullptr;
        Reversed = false;
        Extending = true;
    }
    ClickedParEnd = nullptr;
    const bool fieldRule =
        !(Engine && (Engine->EditOptions.Contains(TLXOEditOption::lxoDontSelectCompleteField) ||
                     Engine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields)));
    const bool wordRule =
        byWords &&
        !(Engine && Engine->EditOptions.Contains(TLXOEditOption::lxoNoAutoWordSelection));
    // The word rule runs only when the field rule left the ends alone, so the two never move the
    // same end in one call.
    auto rules = [&] {
        if (!(fieldRule && ApplyFieldRule()) && wordRule) ApplyWordRule();
    };
    bool changed = false;
    if (par == AnchorPar) {
        if (par != EndPar || pos != EndPos) {
            if (AnchorPar && EndPar) ClearMarks();
            if (CellSelCount > 0) ClearMarks();
            CellSelCount = 0;
            // Once the anchor has been snapped it can't tell the direction. With a lock start of 5
            // and the anchor snapped to 7, position 6 is forward, though comparing with 7 would
            // call it reversed.
            if (WordLockActive && par == WordLockPar)
                Reversed = pos < WordLockStart || (EndPar && pos == WordLockStart);
            else
                Reversed = pos < AnchorPos;
            EndPar = par;
            EndPos = pos;
            rules();
            // Within one paragraph positions are enough, but the field rule may have moved an end
            // into another paragraph, and then those between need marks.
            if (AnchorPar != EndPar) MarkTextRange();
            changed = true;
            Repaint();
        }
    } else {
        // An extension that stays on the same side of the anchor updates
        // only the marks between the old and the new end; the walks then
        // cost the distance between the two ends, not the anchor's.
        bool incremental = false;
        int32_t order = 2;
        // The shortcut needs an existing end in another paragraph and contiguous marks. Cells are
        // excluded, since there the selection may turn into a rectangle.
        if (EndPar && EndPar != AnchorPar && !FMarksScattered && CellSelCount == 0 &&
            !EndPar->Cell() && !par->Cell()) {
            const int32_t step = Order(EndPar, par);
            if (step == 2) return false;
            bool crossed = false;
            // Passing the anchor on the way from the old end to the new one means the selection
            // has changed sides, so the old marks are of no use.
            for (TParagraph* p = EndPar; step != 0 && p && p != par;
                 p = step == 1 ? p->NextPar() : p->PrevPar())
                if (p == AnchorPar) crossed = true;
            const int32_t side = Reversed ? -1 : 1;
            order = crossed ? -side : side;
            incremental = !crossed;
            if (incremental && step != 0) {
                // Growing means moving away from the anchor: forward in a forward selection,
                // backward in a reversed one.
                const bool growing = (step == 1) != Reversed;
                if (growing) {
                    // The old end and everything up to the new end join.
                    for (TParagraph* p = EndPar; p && p != par;
                         p = step == 1 ? p->NextPar() : p->PrevPar()) {
                        SetMarks(p, Reversed || p->ParType() != kParTypeTable, false);
                        if (FObjParsInRange >= 0 && !p->TextObjects().empty()) ++FObjParsInRange;
                    }
                } else {
                    // Shrinking clears from the new end up to, but not including, the old one.
                    // With the anchor in paragraph 1 and the end going from 5 to 3, paragraphs 3
                    // and 4 lose their marks and 2 keeps its own.
                    for (TParagraph* p = par; p && p != EndPar;
                         p = step == 1 ? p->PrevPar() : p->NextPar()) {
                        SetMarks(p, false, false);
                        if (FObjParsInRange > 0 && !p->TextObjects().empty()) --FObjParsInRange;
                    }
                }
            }
        } else {
            order = Order(AnchorPar, par);
        }
        if (order == 2) return false;
        // Clearing comes before the new end is stored, since it relies on the old ends to find the
        // marked range.
        if (!incremental) {
            FObjParsInRange = -1;
            if ((AnchorPar && EndPar) || CellSelCount > 0) ClearMarks();
        }
        CellSelCount = 0;
        Reversed = order == -1;
        EndPar = par;
        EndPos = pos;
        // Kept so that a move of the anchor by the rules can be noticed afterwards, as the
        // incremental marks were made for the old one.
        TParagraph* beforeRulesAnchor = AnchorPar;
        const int32_t beforeRulesAnchorPos = AnchorPos;
        rules();
        // Cells are looked up after the rules, which may have moved an end. Two different cells
        // under the same outermost table give a rectangle; if one end is outside the table, the
        // selection remains a text range.
        TParagraph* aCell = AnchorPar->Cell();
        TParagraph* eCell = EndPar->Cell();
        if (aCell && eCell && aCell != eCell &&
            aCell->OutermostTable() == eCell->OutermostTable()) {
            if (!SelectCellRectangle(aCell, eCell)) return false;
        } else if (!incremental || AnchorPar != beforeRulesAnchor ||
                   AnchorPos != beforeRulesAnchorPos || EndPar != par) {
            // The rules moved an end to another paragraph: marks anew.
            if (incremental) {
                // The marks now follow ends that no longer exist, so the flag is set to make
                // ClearMarks sweep the whole block.
                FMarksScattered = true;
                ClearMarks();
            }
            MarkTextRange();
        }
        changed = true;
        Repaint();
    }
    // The step direction that ApplyFieldRule reads is good for one extension only.
    LastStep = 0;
    Notify(kNotifySelectionChanged, nullptr);
    return changed;
}

// The end lands at the object's own index, so in a forward selection the object stays outside
// unless a rule pulls it in.
bool TLXORTFDataCursor::SelectToObject(TLXOTextObj* obj, bool byWords) {
    if (!obj || !obj->Paragraph()) return false;
    const int32_t pos = obj->Paragraph()->IndexOfObject(obj);
    return pos >= 0 && SelectTo(obj->Paragraph(), pos, byWords);
}

// ---- Reading the selection ----

TParagraph* TLXORTFDataCursor::GetSelStart(int32_t& pos) const {
    // Gives the earlier end in document order, or null with position 0 when an end is missing. The
    // result may be a cell or table instead of the stored paragraph.
    pos = 0;
    if (!AnchorPar || !EndPar) return nullptr;
    TParagraph* start = Reversed ? EndPar : AnchorPar;
    pos = Reversed ? EndPos : AnchorPos;
    TParagraph* other = Reversed ? AnchorPar : EndPar;
    if (start->State().Has(kParCell) && other->Parent() == start) return start;
    // A text range that begins at the very start of a table's first cell and ends in another
    // paragraph is reported as starting at the table itself.
    if (pos == 0 && CellSelCount == 0 && start != other && start->State().Has(kParCell) &&
        start->CellIndex() == 0 && start->RowIndex() == 0) {
        if (TParagraph* table = start->Table()) return table;
    }
    // A rectangle can be dragged from its right side, so the start moves back along the row to the
    // first adjoining selected cell.
    if (CellSelCount > 0 && start->State().Has(kParCell))
        while (start->Prev() && start->Prev()->State().Has(kParSelected)) start = start->Prev();
    return start;
}

// Counterpart of GetSelStart: the later end in document order, carried forward along the row over
// adjoining selected cells. It has no table case.
TParagraph* TLXORTFDataCursor::GetSelEnd(int32_t& pos) const {
    pos = 0;
    if (!AnchorPar || !EndPar) return nullptr;
    TParagraph* end = Reversed ? AnchorPar : EndPar;
    pos = Reversed ? AnchorPos : EndPos;
    if (CellSelCount > 0 && end->State().Has(kParCell)) {
        while (end->Next() && end->Next()->State().Has(kParSelected)) end = end->Next();
    }
    return end;
}

// With nonEmpty false, a range whose two ends coincide also counts. Selected cells count either
// way.
bool TLXORTFDataCursor::HasSelection(bool nonEmpty) const {
    if (CellSelCount > 0) return true;
    if (!AnchorPar || !EndPar) return false;
    return !nonEmpty || AnchorPar != EndPar || AnchorPos != EndPos;
}

// A marked paragraph is selected at each position. Only the end paragraphs compare positions,
// half-open: for a range of 3 to 7 in one paragraph, 3 is selected and 7 is not.
bool TLXORTFDataCursor::IsSelected(TParagraph* par, int32_t pos) const {
    if (!AnchorPar || !EndPar || !par || par->Block() != Block) return false;
    if (par->State().Has(kParSelected)) return true;
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    if (par == s && par == e) return pos >= sPos && pos < ePos;
    if (par == s) return pos >= sPos;
    if (par == e) return pos < ePos;
    return false;
}

// Drops the range but leaves the caret where it is. Repaint and notification happen only when
// there was something to drop, and the result says so.
bool TLXORTFDataCursor::HideSelection() {
    Reversed = false;
    FieldSelected = false;
    bool had = false;
    if (!Block) {
        AnchorPar = nullptr;
        EndPar = nullptr;
        CellSelCount = 0;
    } else if ((AnchorPar && EndPar) || CellSelCount > 0) {
        // Clear with the range as it was marked.
        ClearMarks();
        AnchorPar = nullptr;
        EndPar = nullptr;
        CellSelCount = 0;
        had = true;
    }
    Extending = false;
    if (had) {
        Repaint();
        Notify(kNotifySelectionChanged, nullptr);
    }
    return had;
}

// Selects by character offsets within the block. A length of 0 only places the caret and returns
// false, as no selection results.
bool TLXORTFDataCursor::SetSelPosLen(int32_t start, int32_t length) {
    if ((Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) || !Block)
        return false;
    if (length == 0) {
        HideSelection();
        MoveToTextPos(start);
        return false;
    }
    // The whole-block path below leaves the caret alone, so a missing one is supplied first.
    if (!CaretPar) {
        CaretPar = Block->GetFirstPar();
        CaretPos = 0;
    }
    // Here the end paragraphs are marked too. The marks form one run between the ends, so the
    // scattered flag can be cleared.
    if (start == 0 && length == kWholeLength) {
        CellSelCount = 0;
        Reversed = false;
        AnchorPar = Block->GetFirstPar();
        AnchorPos = 0;
        TParagraph* last = AnchorPar;
        for (TParagraph* p = AnchorPar; p; p = p->NextPar()) {
            SetMarks(p, true, false);
            last = p;
        }
        EndPar = last;
        EndPos = last ? last->Count() : 0;
        FMarksScattered = false;
        Notify(kNotifySelectionChanged, nullptr);
        return true;
    }
    HideSelection();
    auto place = [&](int64_t offset, int32_t& pos) -> TParagraph* {
        // The offset is 64-bit so that start plus length can't overflow. A start of 10 with the
        // largest length gives 2147483657, which lands at the end of the last paragraph, as does
        // an offset the block can't resolve.
        if (offset > 2147483646) {
            TParagraph* last = Block->GetLastPar();
            last = last ? last->LastDescendant() : nullptr;
            pos = last ? last->Count() : 0;
            return last;
        }
        TParagraph* par = Block->ParAtCharIndex(static_cast<int32_t>(offset), pos);
        if (!par) {
            par = Block->GetLastPar();
            par = par ? par->LastDescendant() : nullptr;
            pos = par ? par->Count() : 0;
        }
        return par;
    };
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = place(start, sPos);
    if (!s) return false;
    TParagraph* e = place(static_cast<int64_t>(start) + length, ePos);
    // The caret is moved to the anchor before extending because SelectTo refuses to run without
    // one and compares its block with the anchor's.
    BeginSelectionAt(s, sPos);
    CaretPar = s;
    CaretPos = sPos;
    SelectTo(e, ePos, false);
    return true;
}

// ---- Words, sentences, lines, paragraphs ----

bool TLXORTFDataCursor::SelectWordAt(TParagraph* par, int32_t pos, bool cycle) {
    // Selects what surrounds a position: a field, a bracketed stretch or a word. With cycle set,
    // repeated calls widen the range to the sentence, the paragraph and then the cell.
    if (SelectionFrozen) return false;
    Extending = false;
    if (!par) return false;
    pos = std::clamp(pos, 0, par->Count());
    const int32_t count = par->Count();
    const char16_t c = CharOf(par, pos);
    int32_t from = pos, to = pos;
    bool field = false;
    auto select = [&](int32_t a, int32_t b) {
        BeginSelectionAt(par, a);
        CaretPar = par;
        CaretPos = a;
        SelectTo(par, b, false);
        Repaint();
    };
    if (c == 2) {
        int32_t depth = 0;
        // Depth counts nested pairs and drops below 0 at the matching 3. For codes 2, a, 2, b, 3,
        // c, 3 at positions 0 to 6, it runs 1, 0, -1 and selects 0 to 7.
        for (int32_t i = pos + 1; i < count; ++i) {
            const char16_t d = CharOf(par, i);
            if (d == 2) ++depth;
            if (d == 3 && --depth < 0) {
                select(pos, i + 1);
                // Set after the selection is made, because SelectTo resets the flag.
                FieldSelected = true;
                return true;
            }
        }
        to = pos + 1;
    } else if (c == u'(' || c == u'<' || c == u'[' || c == u'{') {
        // Without a partner in the paragraph only the bracket itself is selected. In "(a(b)c)"
        // from position 0 the inner pair cancels out and the end becomes 7.
        const char16_t close = c == u'(' ? u')' : c == u'<' ? u'>' : c == u'[' ? u']' : u'}';
        int32_t depth = 0;
        to = pos + 1;
        for (int32_t i = pos + 1; i < count; ++i) {
            const char16_t d = CharOf(par, i);
            if (d == c) ++depth;
            if (d == close && depth-- == 0) {
                to = i + 1;
                break;
            }
        }
    } else if (c == u')' || c == u'>' || c == u']' || c == u'}') {
        // The same search backwards from a closing bracket; in "(a(b)c)" position 6 pairs with 0
        // and also gives 0 to 7.
        const char16_t open = c == u')' ? u'(' : c == u'>' ? u'<' : c == u']' ? u'[' : u'{';
        int32_t depth = 0;
        to = pos + 1;
        for (int32_t i = pos - 1; i >= 0; --i) {
            const char16_t d = CharOf(par, i);
            if (d == c) ++depth;
            if (d == open && depth-- == 0) {
                from = i;
                break;
            }
        }
    } else {
        while (from >= 0 && !IsWordStartDelimiter(CharOf(par, from))) --from;
        // The scan stops on the delimiter or at -1, so one step forward gives the first character
        // of the word. On a space at 3 in "one two" this leaves from at 4 and to at 3, a reversed
        // range covering the space.
        ++from;
        while (to < count && !IsWordEndDelimiter(CharOf(par, to))) ++to;
    }
    // The current range tells which stage comes next, so widening needs no counter. In "Hi. Go
    // on." at position 5 the stages are 4 to 6, then 4 to 10, then 0 to 10.
    if (cycle && AnchorPar == par && EndPar == par) {
        const int32_t a = std::min(AnchorPos, EndPos), b = std::max(AnchorPos, EndPos);
        // The sentence around pos.
        auto isNumber = [&](int32_t i) { return i >= 0 && i < count && par->IsNumberCharAt(i); };
        int32_t sStart = 0;
        // Looks back for the end of the previous sentence, then skips the spaces after it. A
        // period that follows a number character doesn't count, so "3.5" isn't split.
        for (int32_t i = std::min(pos, count - 1); i >= 0; --i) {
            const char16_t d = CharOf(par, i);
            if (d == u'!' || d == u'?' || (d == u'.' && !isNumber(i - 1))) {
                sStart = i + 1;
                while (sStart < count && CharOf(par, sStart) == 32) ++sStart;
                break;
            }
        }
        int32_t sEnd = count;
        // Looking ahead, a period followed by a number character doesn't count. Trailing spaces
        // belong to the sentence.
        for (int32_t i = pos; i < count; ++i) {
            const char16_t d = CharOf(par, i);
            if (d == u'!' || d == u'?' || (d == u'.' && !isNumber(i + 1))) {
                sEnd = i + 1;
                while (sEnd < count && CharOf(par, sEnd) == 32) ++sEnd;
                break;
            }
        }
        // The word's bounds are ordered before comparing, since a delimiter gives them reversed.
        // If the word already is the whole sentence, this is skipped and the next test goes on to
        // the paragraph.
        if (a == std::min(from, to) && b == std::max(from, to) && (a != sStart || b != sEnd)) {
            select(sStart, sEnd);
            return true;
        }
        if (a == sStart && b == sEnd && (a != 0 || b != count)) {
            select(0, count);
            return true;
        }
        // SelectCell works from the caret, hence the assignment. The result is false although the
        // cell has been selected. Outside a table the code falls through and the cycle begins
        // again with the word.
        if (a == 0 && b == count && par->Cell()) {
            CaretPar = par;
            SelectCell(false);
            return false;
        }
    }
    // Nothing lies between the bounds, as in an empty paragraph or at the end of "one " behind the
    // space.
    if (from == to) return false;
    select(from, to);
    FieldSelected = field;
    return true;
}

// Sets the ends directly, without the field and word rules. No marks are needed because the range
// stays in one paragraph, and the caret doesn't move.
bool TLXORTFDataCursor::SelectLine() {
    if ((Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) ||
        !CaretPar)
        return false;
    HideSelection();
    int32_t start = 0, length = CaretPar->Count();
    // A paragraph that has no lines yet is selected as a whole.
    if (CaretPar->LineCount() > 0) {
        const int32_t line = GetCPLine();
        start = CaretPar->LineStartPos(line);
        length = CaretPar->LineLength(line);
    }
    AnchorPar = CaretPar;
    AnchorPos = start;
    EndPar = CaretPar;
    EndPos = std::min(start + length, CaretPar->Count());
    Reversed = false;
    Notify(kNotifySelectionChanged, nullptr);
    return true;
}

// A null argument stands for the caret's paragraph. An empty paragraph gives a range of length 0
// and still returns true.
bool TLXORTFDataCursor::SelectParagraph(TParagraph* par) {
    if (Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection))
        return false;
    if (!par) par = CaretPar;
    if (!par) return false;
    HideSelection();
    AnchorPar = par;
    AnchorPos = 0;
    EndPar = par;
    EndPos = par->Count();
    Reversed = false;
    Notify(kNotifySelectionChanged, nullptr);
    return true;
}

// ---- Cells, rows, columns ----

void TLXORTFDataCursor::AddSelectedCell(TParagraph* cell) {
    // The first cell added fixes the anchor and each later one moves only the end, so callers must
    // add cells in document order.
    if (!AnchorPar) {
        AnchorPar = cell;
        AnchorPos = 0;
    }
    EndPar = cell->LastDescendant();
    EndPos = EndPar->Count();
    MarkCellDeep(cell);
    ++CellSelCount;
    FMarksScattered = true;
}

// Selects the caret's cell, or with add puts it next to cells already selected. Adding works only
// on a cell selection; a text range is dropped first.
bool TLXORTFDataCursor::SelectCell(bool add) {
    if (Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection))
        return false;
    TParagraph* cell = CaretPar ? CaretPar->Cell() : nullptr;
    if (!cell) return false;
    if (!(add && CellSelCount > 0)) HideSelection();
    // HideSelection leaves an anchor that has no end yet, so the cell count is checked as well as
    // the pointer.
    if (CellSelCount == 0 || !AnchorPar) {
        AnchorPar = cell;
        AnchorPos = 0;
    }
    EndPar = cell->LastDescendant();
    EndPos = EndPar->Count();
    Reversed = false;
    MarkCellDeep(cell);
    FMarksScattered = true;
    ++CellSelCount;
    Notify(kNotifySelectionChanged, nullptr);
    return true;
}

bool TLXORTFDataCursor::SelectRow(bool add) {
    if (Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection))
        return false;
    TParagraph* cell = CaretPar ? CaretPar->Cell() : nullptr;
    bool done = false;
    if (cell) {
        // A reversed selection can't be added to, since cells are appended by moving the end while
        // the anchor stays first.
        if (!(add && CellSelCount > 0 && !Reversed)) HideSelection();
        for (TParagraph* c = cell->Parent()->FirstChild(); c; c = c->Next()) {
            AddSelectedCell(c);
        }
        FMarksScattered = true;
        done = true;
    }
    Notify(kNotifySelectionChanged, nullptr);
    return done;
}

// Takes the cell with the caret cell's index from each row of its table. Rows too short to have
// that index are skipped. The notification is sent even when the caret is in no cell.
bool TLXORTFDataCursor::SelectColumn(bool add) {
    if (Engine && Engine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection))
        return false;
    TParagraph* cell = CaretPar ? CaretPar->Cell() : nullptr;
    bool done = false;
    if (cell) {
        if (!(add && CellSelCount > 0)) HideSelection();
        Reversed = false;
        const int32_t column = cell->CellIndex();
        TParagraph* table = cell->Table();
        for (TParagraph* row = table ? table->FirstChild() : nullptr; row; row = row->Next()) {
            TParagraph* c = row->CellAt(column);
            if (!c) continue;
            AddSelectedCell(c);
        }
        FMarksScattered = true;
        done = true;
    }
    Notify(kNotifySelectionChanged, nullptr);
    return done;
}

// Marks a row, or with toggle unmarks it, and then rebuilds the ends and the count from the marks.
// The result is false when no cell remains selected.
bool TLXORTFDataCursor::SelectRowCells(TParagraph* row, bool keep, bool toggle) {
    if (!row) return false;
    // Setting the flag first forces a sweep of the whole block, whatever the ends say.
    if (!keep) {
        FMarksScattered = true;
        ClearMarks();
    }
    // Any paragraph inside a cell may be passed; its row is found through that cell.
    if (row->ParType() != kParTypeRow) {
        TParagraph* cell = row->Cell();
        row = cell ? cell->Parent() : nullptr;
        if (!row) return false;
    }
    bool any = false;
    for (TParagraph* c = row->FirstChild(); c; c = c->Next())
        any = any || c->State().Has(kParCellSelected) || c->State().Has(kParSelected);
    // One marked cell is enough for toggle to unmark the entire row.
    const bool mark = !(toggle && any);
    for (TParagraph* c = row->FirstChild(); c; c = c->Next()) SetMarks(c, mark, mark);
    FMarksScattered = true;
    AnchorPar = nullptr;
    EndPar = nullptr;
    CellSelCount = 0;
    TParagraph* table = row->Table() ? row->Table() : row->Parent();
    // The anchor becomes the first marked cell of the table and the end the last, even with
    // unmarked rows between. With rows 0 and 2 marked in a table of three columns, the count is 6.
    // Without a table only this row is read.
    for (TParagraph* r = table ? table->FirstChild() : row; r; r = r->Next()) {
        for (TParagraph* c = r->FirstChild(); c; c = c->Next()) {
            if (!c->State().Has(kParCellSelected)) continue;
            if (!AnchorPar) {
                AnchorPar = c;
                AnchorPos = 0;
            }
            EndPar = c->LastDescendant();
            EndPos = EndPar->Count();
            ++CellSelCount;
        }
        if (!table) break;
    }
    Reversed = false;
    return CellSelCount > 0;
}

// ---- Objects ----

TLXOTextObj* TLXORTFDataCursor::GetSelectedObject() const {
    // Recognises a range that covers exactly one object, or exactly one field from opening to
    // closing. A field from 4 to 9 must be selected as 4 to 10, because the last object is read at
    // the end position minus 1.
    if (!AnchorPar || !EndPar) return nullptr;
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    if (!s || !e || ePos < 1) return nullptr;
    TLXOTextObj* first = s->ObjectAt(sPos);
    if (!first) return nullptr;
    if (s == e && ePos == sPos + 1) return first;
    TLXOTextObj* last = e->ObjectAt(ePos - 1);
    if (last && first->HasMode(TLXOTextObjMode::lxomOpening) && first->FindClosing() == last)
        return first;
    return nullptr;
}

// Makes an object the selected one and the range its extent; null only deselects. Asking for the
// object already selected does nothing.
void TLXORTFDataCursor::SelectObject(TLXOTextObj* obj) {
    if (obj && obj == SelectedObject) return;
    // The document is asked first whether the old object was deleted, so that its mode is not
    // touched in that case.
    if (SelectedObject && !(FDocument && FDocument->IsDeletedObject(SelectedObject)))
        SelectedObject->Mode.Exclude(TLXOTextObjMode::lxomAnnounced);
    HideSelection();
    SelectedObject = obj;
    if (!obj || !obj->Paragraph()) return;
    obj->Mode.Include(TLXOTextObjMode::lxomAnnounced);
    Reversed = false;
    TParagraph* par = obj->Paragraph();
    AnchorPar = par;
    AnchorPos = par->IndexOfObject(obj);
    EndPar = par;
    EndPos = AnchorPos + 1;
    // An opening stands for its whole field, so the end moves behind the closing, and paragraphs
    // between the two get their marks.
    if (obj->HasMode(TLXOTextObjMode::lxomOpening)) {
        TParagraph* cp = nullptr;
        int32_t cpos = 0;
        if (obj->FindClosingPos(cp, cpos)) {
            EndPar = cp;
            EndPos = cpos + 1;
            MarkTextRange();
        }
    }
}

TLXOTextObj* TLXORTFDataCursor::GetObjectBeforeSelection() const {
    int32_t pos = 0;
    TParagraph* s = GetSelStart(pos);
    return s && pos > 0 ? s->ObjectAt(pos - 1) : nullptr;
}

// The end is exclusive, so the object at that very position is the first one after the selection.
TLXOTextObj* TLXORTFDataCursor::GetObjectAfterSelection() const {
    int32_t pos = 0;
    TParagraph* e = GetSelEnd(pos);
    return e ? e->ObjectAt(pos) : nullptr;
}

// ---- Ends ----

int32_t TLXORTFDataCursor::GetSelAnchorColumn() const {
    return AnchorPar ? AnchorPar->PosInLine(AnchorPos) : 0;
}

int32_t TLXORTFDataCursor::GetSelEndColumn() const {
    return EndPar ? EndPar->PosInLine(EndPos) : 0;
}

// Only the position changes and the paragraph stays the same, so no marks have to be redone.
void TLXORTFDataCursor::MoveSelAnchorInLine(int32_t col) {
    if (AnchorPar) AnchorPos = AnchorPar->MovePosInLine(AnchorPos, col);
}

void TLXORTFDataCursor::MoveSelEndInLine(int32_t col) {
    if (EndPar) EndPos = EndPar->MovePosInLine(EndPos, col);
}

// Shifts the start within its own paragraph. When both ends share it, the start stops at the other
// end: with a range of 4 to 9, a delta of 7 gives 9, not 11.
void TLXORTFDataCursor::MoveSelStartBy(int32_t delta) {
    if (!AnchorPar || !EndPar) return;
    TParagraph* par = Reversed ? EndPar : AnchorPar;
    int32_t& pos = Reversed ? EndPos : AnchorPos;
    const int32_t other = Reversed ? AnchorPos : EndPos;
    const int32_t limit = AnchorPar == EndPar ? other : par->Count();
    pos = std::clamp(pos + delta, 0, limit);
}

// The lower limit is the start when both ends share a paragraph: with 4 to 9, a delta of -7 gives
// 4, not 2. Otherwise the end may go back to 0.
void TLXORTFDataCursor::MoveSelEndBy(int32_t delta) {
    if (!AnchorPar || !EndPar) return;
    TParagraph* par = Reversed ? AnchorPar : EndPar;
    int32_t& pos = Reversed ? AnchorPos : EndPos;
    const int32_t other = Reversed ? EndPos : AnchorPos;
    const int32_t low = AnchorPar == EndPar ? other : 0;
    pos = std::clamp(pos + delta, low, par->Count());
}

// Within one paragraph the positions are subtracted directly; across paragraphs both ends become
// block character indexes. If either can't be located, the length is 0.
int32_t TLXORTFDataCursor::GetSelLength() const {
    int32_t sPos = 0, ePos = 0;
    TParagraph* s = GetSelStart(sPos);
    TParagraph* e = GetSelEnd(ePos);
    if (!s || !e || !Block) return 0;
    if (s == e) return ePos - sPos;
    const int32_t a = Block->CharIndexOf(s, sPos), b = Block->CharIndexOf(e, ePos);
    return a < 0 || b < 0 ? 0 : b - a;
}

// Returns -1 when nothing is selected, as 0 is a valid position.
int32_t TLXORTFDataCursor::GetSelTextPos() const {
    int32_t sPos = 0;
    TParagraph* s = GetSelStart(sPos);
    return s && Block ? Block->CharIndexOf(s, sPos) : -1;
}

}  // namespace richtext
