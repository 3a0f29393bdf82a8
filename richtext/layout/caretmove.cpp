// Caret movement of the painting engine: the editor's keys arrive as move
// kinds 0 to 21, and this decides where the caret goes; the cursor does the
// moving, selecting and notifying.
#include <algorithm>

#include "richtext/layout/enginepaint.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Whether the character at Pos was measured with width 0 (merge-field tags
// and other hidden characters); false for unmeasured text.
bool ZeroWidthAt(const TParagraph* par, int32_t pos) {
    // Positions outside the text give false, so loops that step over hidden characters stop at the
    // paragraph's ends.
    return pos >= 0 && pos < par->Count() && static_cast<size_t>(pos) < par->Metrics().size() &&
           par->Metrics()[static_cast<size_t>(pos)].Width == 0;
}

bool IsMergeField(const TLXOTextObj* obj) {
    return obj && obj->Type == TLXOTextObjType::lxoobjMergeField;
}

bool IsOpeningField(const TLXOTextObj* obj) {
    return IsMergeField(obj) && obj->HasMode(TLXOTextObjMode::lxomOpening);
}

bool IsClosingField(const TLXOTextObj* obj) {
    return IsMergeField(obj) && obj->HasMode(TLXOTextObjMode::lxomClosing);
}

bool IsHeaderOrFooter(const TLXORTFDataBlock* block) {
    return block && (block->Kind() == TLXOPagePropertyKind::lxoIsHeader ||
                     block->Kind() == TLXOPagePropertyKind::lxoIsFooter);
}

}  // namespace

// Returns the cursor only if it has both a block and a caret paragraph. The move methods use both
// without checking, so they depend on MoveCursor getting its cursor here.
TLXORTFDataCursor* TLXORTFEnginePaint::CaretCursor() {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    return cursor && cursor->GetBlock() && cursor->CaretPar ? cursor : nullptr;
}

// Settles the selection state first, then the page step carried over, and only then hands the move
// to a helper or to the cursor. The result tells whether the caret moved; a page key that just
// scrolls gives false.
bool TLXORTFEnginePaint::MoveCursor(uint8_t kind, bool extend) {
    TLXORTFDataCursor* cursor = CaretCursor();
    if (!cursor || kind > kMoveNextTable) return false;
    // The two moves to an end of the selection need the selection intact to find their target, so
    // they skip this step.
    if (kind != kMoveSelEnd && kind != kMoveSelStart) {
        cursor->SetSelecting(extend);
        // Switching selecting off alone would leave the old selection in
        // place; a move without extending drops it (a page key that only
        // scrolls moves nothing).
        const bool scrollOnly = (kind == kMovePageUp || kind == kMovePageDown) &&
                                !EditOptions.Contains(TLXOEditOption::lxoMoveCPOnPageUpDown);
        if (!extend && !scrollOnly && cursor->HasSelection(false)) cursor->HideSelection();
    }
    // PageStepRemainder holds page steps that found no text yet, and another movement key in this
    // group makes it stale. The test compares kinds by number, so it depends on the order of the
    // kMove constants.
    if (kind <= kMoveWordRight || kind == kMovePrevField || kind == kMoveNextField) {
        if (kind != kMovePageUp && kind != kMovePageDown) PageStepRemainder = 0;
    }
    TParagraph* P = cursor->CaretPar;
    const int32_t p = cursor->CaretPos;
    switch (kind) {
        case kMoveSelEnd:
        case kMoveSelStart: {
            if (!cursor->HasSelection(false)) return false;
            int32_t pos = 0;
            TParagraph* par =
                kind == kMoveSelStart ? cursor->GetSelStart(pos) : cursor->GetSelEnd(pos);
            return par && cursor->MoveTo(par, pos, false, true);
        }
        case kMoveLineStart: {
            const int32_t line = cursor->GetCPLine();
            int32_t s = P->LineStartPos(line);
            // Where a line wraps, one position is both the end of a line and the start of the
            // next, and CaretAtLineEnd tells which is meant. With lines starting at 0 and 40 and
            // the caret at 40 shown at the line's end, s goes from 40 back to 0.
            if (cursor->CaretAtLineEnd && s > 0 && p == s) s = P->LineStartPos(line - 1);
            cursor->CaretAtLineEnd = false;
            const bool moved = cursor->MoveTo(P, s, false, true);
            PlaceCaret();
            return moved;
        }
        case kMoveLineEnd: {
            const int32_t n = P->Count();
            // With the caret shown at a line's end, the character before it decides the line, so
            // pressing the key again stays on that line.
            const int32_t line =
                cursor->CaretAtLineEnd && p > 0 ? P->LineOfPos(p - 1, false) : cursor->GetCPLine();
            // LineEndPos is the line's last character, so the place after it is one more. For "one
            // two" wrapped after the blank, 3 gives 4, and the rule for a single blank below takes
            // it back to 3.
            int32_t target = P->LineCount() > 0 ? P->LineEndPos(line) + 1 : n;
            target = std::clamp(target, 0, n);
            // A line ended by a line break: the caret stands before the
            // break, not on the next line.
            if (target > P->LineStartPos(line) && target > 0 && target <= n &&
                P->Text()[target - 1] == 10)
                --target;
            // A single blank after the line's last word: the caret stands
            // before it.
            else if (target > 1 && target < n - 1 && P->IsWhiteSpaceAt(target - 1) &&
                     !P->IsWhiteSpaceAt(target) && !P->IsWhiteSpaceAt(target - 2))
                --target;
            const bool moved = cursor->MoveTo(P, target, false, true);
            // The target may also be the first position of the next line; the flag, set before
            // PlaceCaret, keeps the caret at the end of this one.
            cursor->CaretAtLineEnd = true;
            PlaceCaret();
            return moved;
        }
        case kMovePageUp:
        case kMovePageDown:
            return MovePage(*cursor, kind == kMovePageDown);
        case kMoveTextStart: {
            cursor->CaretAtLineEnd = false;
            TParagraph* first = cursor->GetBlock()->GetFirstPar();
            const bool moved = first && cursor->MoveTo(first, 0, false, true);
            PlaceCaret();
            return moved;
        }
        case kMoveTextEnd: {
            TParagraph* last = cursor->GetBlock()->GetLastPar();
            // The last paragraph may be a container such as a table, so the move goes down to the
            // innermost last paragraph.
            if (last) last = last->LastDescendant();
            const bool moved = last && cursor->MoveTo(last, last->Count(), false, true);
            cursor->CaretAtLineEnd = true;
            PlaceCaret();
            return moved;
        }
        case kMoveCharLeft:
            return cursor->MoveLeft(1, ShowMergeFieldNames);
        case kMoveCharRight:
            cursor->CaretAtLineEnd = false;
            // When only edit fields may be changed, a caret in front of a closing tag jumps on to
            // the next editable field and does not step into the text between fields.
            if (ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields) &&
                IsClosingField(P->ObjectAt(p)))
                return MoveToFieldAfterClosing(*cursor);
            return cursor->MoveRight(1, ShowMergeFieldNames);
        case kMoveLineUp:
        case kMoveLineDown:
            return MoveVertically(*cursor, kind == kMoveLineDown);
        case kMoveWordLeft:
            return MoveWordLeft(*cursor);
        case kMoveWordRight:
            return MoveWordRight(*cursor);
        case kMovePrevField:
        case kMoveNextField:
            return MoveToField(*cursor, kind == kMoveNextField);
        case kMoveCellAbove:
        case kMoveCellBelow:
        case kMovePrevCell:
        case kMoveNextCell:
            return MoveToCell(*cursor, kind);
        case kMovePrevTable:
        case kMoveNextTable:
            return MoveToTable(*cursor, kind == kMoveNextTable);
        default:
            return false;
    }
}

// A page step is four fifths of the window height, 800 pixels for a height of 1000, so a strip of
// the old view stays visible. Without the option to move the caret, the view scrolls and the caret
// keeps its place.
bool TLXORTFEnginePaint::MovePage(TLXORTFDataCursor& cursor, bool down) {
    const int32_t d = ClientHeight * 4 / 5;
    if (!EditOptions.Contains(TLXOEditOption::lxoMoveCPOnPageUpDown)) {
        SetVertScrollPos(VertScrollPos() + (down ? d : -d));
        Repaint();
        return false;
    }
    const int32_t x = down ? CaretX : 0;
    // The target height is one step from the last caret position plus any steps that found no
    // text. After one miss of 800 pixels downwards, the next press aims at CaretY + 1600, as long
    // as CaretY is unchanged.
    const int32_t y = down ? CaretY + d + PageStepRemainder : CaretY + PageStepRemainder - d;
    TParagraph* par = nullptr;
    int32_t pos = 0;
    if (PointToTextPos(x, y, par, pos, true) && par) {
        bool moved;
        // If the point leads back to the caret's own position, the caret moves by one line, so the
        // key still has an effect.
        if (par == cursor.CaretPar && pos == cursor.CaretPos)
            moved = down ? cursor.MoveDown() : cursor.MoveUp();
        else
            moved = cursor.MoveTo(par, pos, false, true);
        CaretY = down ? CaretY + d : CaretY - d + PageStepRemainder;
        PageStepRemainder = 0;
        PlaceCaret();
        return moved;
    }
    // No text at the target: the step is remembered for the next press and the view scrolls by the
    // same distance.
    PageStepRemainder += down ? d : -d;
    SetVertScrollPos(VertScrollPos() + (down ? d : -d));
    bool moved = false;
    // Asked after SetVertScrollPos, as it is about that scroll. If the view could still scroll,
    // the caret stays put and the result is false.
    if (VertScrollClamped()) {
        // The view cannot scroll further: the caret goes to the text's
        // start or end.
        if (down) {
            TParagraph* last = cursor.GetBlock()->GetLastPar();
            if (last) last = last->LastDescendant();
            moved = last && cursor.MoveTo(last, last->Count(), false, true);
        } else {
            TParagraph* first = cursor.GetBlock()->GetFirstPar();
            moved = first && cursor.MoveTo(first, 0, false, true);
        }
    }
    Repaint();
    return moved;
}

bool TLXORTFEnginePaint::MoveToFieldAfterClosing(TLXORTFDataCursor& cursor) {
    // The next edit field after the closing tag at the caret, across
    // paragraphs; none: one character right.
    TParagraph* par = cursor.CaretPar;
    // The search begins behind the closing tag in the caret's paragraph. The loop sets i to 0 for
    // each later paragraph, including after one skipped for having no objects.
    int32_t i = cursor.CaretPos + 1;
    for (; par; par = par->NextPar(), i = 0) {
        if (!par->HasTextObjects(true, {})) continue;
        for (; i < par->Count(); ++i) {
            TLXOTextObj* obj = par->ObjectAt(i);
            // The caret goes to i + 1, just behind the opening tag and so inside the field.
            if (IsOpeningField(obj) && obj->HasMode(TLXOTextObjMode::lxomEditable))
                return cursor.MoveTo(par, i + 1, false, true);
        }
    }
    return cursor.MoveRight(1, false);
}

// The cursor tries the move first. Only if it fails is a neighbouring header or footer looked for,
// and after that the view may scroll. Paragraph and block are read before the move, as the later
// steps start from them.
bool TLXORTFEnginePaint::MoveVertically(TLXORTFDataCursor& cursor, bool down) {
    TParagraph* P = cursor.CaretPar;
    TLXORTFDataBlock* block = cursor.GetBlock();
    if (down ? cursor.MoveDown() : cursor.MoveUp()) return true;
    // From a header or footer on to the neighbouring one by number.
    if (IsHeaderOrFooter(block) && block->SpecialSeqNo > 0 && HasRTFData()) {
        TLXORTFDataCollection* doc = GetRTFData();
        TLXORTFDataBlock* best = nullptr;
        // Blocks need not be in order, so all are scanned for the nearest number. With 1, 2 and 5
        // present and the caret in 2, down picks 5 and up picks 1. Blocks numbered 0 or less are
        // passed over.
        for (int32_t i = 0; i < doc->Count(); ++i) {
            TLXORTFDataBlock* b = doc->Blocks(i);
            if (b == block || !IsHeaderOrFooter(b) || b->SpecialSeqNo <= 0) continue;
            if (down ? (b->SpecialSeqNo > block->SpecialSeqNo &&
                        (!best || b->SpecialSeqNo < best->SpecialSeqNo))
                     : (b->SpecialSeqNo < block->SpecialSeqNo &&
                        (!best || b->SpecialSeqNo > best->SpecialSeqNo)))
                best = b;
        }
        if (best) {
            // Going down enters the neighbour at its start, going up at its end, as if the blocks
            // followed one another.
            TParagraph* target = down ? best->GetFirstPar() : best->GetLastPar();
            if (target && !down) target = target->LastDescendant();
            if (target && cursor.MoveTo(target, down ? 0 : target->Count(), false, true))
                return true;
        }
    }
    // At the block's last paragraph in the single-column modes the view
    // shows what lies below.
    if (down && static_cast<int32_t>(LayoutMode) <= 2 && P && !P->NextPar()) {
        // Just the view moves here, so the result remains false.
        SetVertScrollPos(VertScrollPos() + 100);
        Repaint();
    }
    return false;
}

// Steps back over hidden characters, then over delimiters, then over the word itself. At the
// paragraph's start, or with nothing but hidden characters before the caret, MoveLeft takes over.
bool TLXORTFEnginePaint::MoveWordLeft(TLXORTFDataCursor& cursor) {
    TParagraph* P = cursor.CaretPar;
    const int32_t p = cursor.CaretPos;
    const int32_t n = P->Count();
    if (p == 0) return cursor.MoveLeft(1, false);
    int32_t q = std::min(p, n);
    while (q > 0 && ZeroWidthAt(P, q - 1)) --q;
    if (q == 0) return cursor.MoveLeft(1, false);
    --q;
    // Punctuation right before the caret is a step of its own and is not skipped together with a
    // word.
    if (P->IsPunctuationAt(q)) return cursor.MoveLeft(1, false);
    while (q >= 0 && P->IsWordDelimiterAt(q) && !P->IsPunctuationAt(q)) --q;
    while (q >= 0 && !P->IsWordDelimiterAt(q)) --q;
    // The loops stop on the delimiter before the word or at -1, so the word starts one further on.
    // In "one two", a caret at 7 stops at 3 and lands on 4; from 4 the loops run to -1 and it
    // lands on 0.
    q = std::clamp(q + 1, 0, std::max(0, n - 1));
    // If the word follows an opening tag, the caret goes in front of the tag, and the loop below
    // goes on over hidden characters before it.
    if (q > 0 && IsOpeningField(P->ObjectAt(q - 1))) --q;
    while (q > 0 && ZeroWidthAt(P, q - 1)) --q;
    return cursor.MoveTo(P, q, false, true);
}

// First steps off the character at the caret, then finishes the word or blanks it is in, and last
// deals with fields and hidden characters. The position moves only within this paragraph, except
// past a field that closes in another.
bool TLXORTFEnginePaint::MoveWordRight(TLXORTFDataCursor& cursor) {
    TParagraph* P = cursor.CaretPar;
    const int32_t n = P->Count();
    int32_t q = cursor.CaretPos;
    // At the paragraph's end there is no character to look at, so MoveRight takes over.
    if (q > n - 1) return cursor.MoveRight(1, false);
    auto skipWhite = [&] {
        while (q < n && P->IsWhiteSpaceAt(q)) ++q;
    };
    // Punctuation is passed together with the blanks after it: in "a, b", a caret at 1 goes over
    // the comma to 2 and over the blank to 3.
    if (P->IsPunctuationAt(q)) {
        ++q;
        skipWhite();
    } else if (P->IsWordDelimiterAt(q)) {
        // A delimiter other than a blank is stepped over too, or the caret
        // would stay in front of it for good.
        if (!P->IsWhiteSpaceAt(q)) ++q;
        skipWhite();
    } else {
        // Steps into the word, so that the test below sees a word character before q. In "one
        // two", 0 becomes 1, the word ends at 3 and the blank after it brings the caret to 4.
        ++q;
    }
    // Reached when the step above ended a word, as in "a b", where 0 becomes 1 and the blank leads
    // on to 2.
    if (q < n && P->IsWordDelimiterAt(q)) {
        skipWhite();
    } else if (q < n && q > 0 && !P->IsWordDelimiterAt(q - 1)) {
        // Inside a word: to its end and over the delimiters after it, up to
        // punctuation.
        while (q < n && !P->IsWordDelimiterAt(q)) ++q;
        while (q < n && P->IsWordDelimiterAt(q) && !P->IsPunctuationAt(q)) ++q;
    }
    q = std::min(q, n);
    if (q > 0) {
        TLXOTextObj* obj = P->ObjectAt(q - 1);
        TParagraph* closePar = nullptr;
        int32_t closePos = 0;
        // A caret that would stop just behind an opening tag goes behind the matching closing tag
        // instead, so the field is passed in one step. The closing tag may be in another
        // paragraph.
        if (IsOpeningField(obj) && obj->FindClosingPos(closePar, closePos) && closePar)
            return cursor.MoveTo(closePar, closePos + 1, false, true);
    }
    while (q < n && ZeroWidthAt(P, q)) ++q;
    // Hidden characters at the target have been passed by now; if they run to the paragraph's end,
    // the caret stands at n.
    return cursor.MoveTo(P, q, false, true);
}

// Forward, the caret stops in front of a closing tag, at the end of a field's text; backward, it
// stops behind an opening tag, at the start. Paragraphs without text objects are skipped
// unscanned.
bool TLXORTFEnginePaint::MoveToField(TLXORTFDataCursor& cursor, bool forward) {
    // Searching starts one place away from the caret, so that a caret
    // standing at a field's start (end) reaches the previous (next) field.
    TParagraph* par = cursor.CaretPar;
    bool moved = false;
    if (forward) {
        int32_t i = cursor.CaretPos + 1;
        for (; par && !moved; par = par->NextPar(), i = 0) {
            if (!par->HasTextObjects(true, {})) continue;
            for (; i < par->Count(); ++i)
                if (IsClosingField(par->ObjectAt(i))) {
                    moved = cursor.MoveTo(par, i, false, true);
                    break;
                }
            if (moved || i < par->Count()) break;
        }
    } else {
        // With an opening tag at 5 the caret at the field's start is at 6, so the search begins at
        // 4 and misses that tag. Near the paragraph's start i is negative, and the search goes on
        // in the paragraph before.
        int32_t i = cursor.CaretPos - 2;
        for (; par; par = par->PrevPar(), i = par ? par->Count() - 1 : 0) {
            if (!par->HasTextObjects(true, {})) continue;
            bool found = false;
            for (; i >= 0; --i)
                if (IsOpeningField(par->ObjectAt(i))) {
                    moved = cursor.MoveTo(par, i + 1, false, true);
                    found = true;
                    break;
                }
            if (found) break;
        }
    }
    PlaceCaret();
    return moved;
}

// Finds a cell relative to the one holding the caret. Outside a table, or with no cell in that
// direction, above and below turn to the previous or next table, while the moves along the row
// give false.
bool TLXORTFEnginePaint::MoveToCell(TLXORTFDataCursor& cursor, uint8_t kind) {
    TParagraph* cell = cursor.CaretPar->Cell();
    TParagraph* target = nullptr;
    if (cell) {
        switch (kind) {
            case kMoveCellAbove:
                target = cell->CellAboveAt(cell->CellIndex());
                break;
            case kMoveCellBelow:
                target = cell->NextCellInColumn();
                break;
            case kMovePrevCell:
                // Cells marked kParHMergeCont are passed over, so the caret does not land in the
                // covered part of a horizontal merge. The way to the next cell does the same.
                target = cell->PrevCellInRow();
                while (target && target->HasState(kParHMergeCont)) target = target->PrevCellInRow();
                break;
            default:
                target = cell->NextCellInRow();
                while (target && target->HasState(kParHMergeCont)) target = target->NextCellInRow();
                break;
        }
    }
    if (!target) {
        if (kind == kMoveCellAbove) return MoveToTable(cursor, false);
        if (kind == kMoveCellBelow) return MoveToTable(cursor, true);
        return false;
    }
    cursor.SetActivePar(target);
    // The caret is set here without MoveTo, so the position has to be fitted to the new cell: 12
    // becomes 5 in a cell of 5 characters.
    cursor.CaretPos = std::clamp(cursor.CaretPos, 0, target->Count());
    cursor.CaretAtLineEnd = false;
    Repaint();
    return true;
}

// Goes to the first row of the next table or the last row of the previous one and keeps the column
// if it can. The result is false if there is no such table or its row has no cell.
bool TLXORTFEnginePaint::MoveToTable(TLXORTFDataCursor& cursor, bool forward) {
    TParagraph* P = cursor.CaretPar;
    TParagraph* cell = P->Cell();
    const int32_t column = cell ? cell->CellIndex() : -1;
    // The search starts from the enclosing table if there is one, so that its own cells do not
    // lead it astray.
    TParagraph* start = P->Table() ? P->Table() : P;
    TParagraph* table = nullptr;
    if (forward) {
        // Past the enclosing table's own rows and cells.
        for (TParagraph* q = start->ParType() == kParTypeTable ? start->NextSiblingOrUp()
                                                               : start->NextPar();
             q && !table; q = q->NextPar())
            if (q->ParType() == kParTypeTable) table = q;
    } else {
        // Walking back can reach a table that encloses the start; it is passed over, as the caret
        // is already inside it.
        for (TParagraph* q = start->PrevPar(); q && !table; q = q->PrevPar())
            if (q->ParType() == kParTypeTable && !q->ContainsPar(start)) table = q;
    }
    TParagraph* row = table ? (forward ? table->FirstRow() : table->LastRow()) : nullptr;
    if (!row) return false;
    // Column -1 stands for a caret outside any cell. Then, or if the row has no cell at that
    // column, the row's first cell is taken.
    TParagraph* target = column >= 0 ? row->CellAt(column) : nullptr;
    if (!target) target = row->FirstCell();
    if (!target) return false;
    cursor.SetActivePar(target);
    cursor.CaretPos = std::clamp(cursor.CaretPos, 0, target->Count());
    cursor.CaretAtLineEnd = false;
    Repaint();
    return true;
}

}  // namespace richtext
