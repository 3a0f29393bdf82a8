// The editor's editing interface: the document, engine and cursor it
// works on, the caret and selection by character offset and by paragraph,
// typed input, the modified state, the update lock and reformatting.
#include <algorithm>
#include <climits>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// A table drag line that shows is removed and its paragraph forgotten.
void EndDragLine(TLXORTFEnginePaint& engine, TLXORTFDataCursor* cursor) {
    // ClearSelection calls this before its own null test, so the cursor can be null here; the
    // engine's line is still removed then. A kind of 0 means no line is showing.
    if (engine.DragLineKind() != 0) engine.SetDragLine(0, 0);
    if (cursor) cursor->DragLinePar = nullptr;
}

// Bits 6 and 7 on a cell and on every paragraph inside it, or off.
void MarkCell(TParagraph* cell, bool on) {
    cell->State().Set(kParSelected, on);
    cell->State().Set(kParCellSelected, on);
    // The walk follows text order and NextPar can step out of the cell, so ContainsPar ends it. A
    // cell without children gets only its own two bits changed.
    for (TParagraph* p = cell->FirstChild(); p && cell->ContainsPar(p); p = p->NextPar()) {
        p->State().Set(kParSelected, on);
        p->State().Set(kParCellSelected, on);
    }
}

}  // namespace

// ---- Document, engine and cursor ----

TLXORTFDataCursor* TLXOCustomRtfEdit::GetCursor() {
    return FPaintEngine->GetCursor();
}

// A missing document, missing properties and a missing environment all end in the same exception,
// so callers can use the result without a null test.
TLettrixBasicEnviroment* TLXOCustomRtfEdit::GetEnviroment() {
    TLXORTFDataCollection* doc = GetDataCollection();
    TLettrixBasicEnviroment* env =
        doc && doc->DocumentProps() ? doc->DocumentProps()->GetEnviroment() : nullptr;
    if (!env) throw platform::Exception("No Lettrix Enviroment created!");
    return env;
}

// Throws instead of returning null. CheckHasBody asks the engine directly, because there a missing
// body is an ordinary answer.
TLXORTFDataBlock* TLXOCustomRtfEdit::GetBodyBlock() {
    TLXORTFDataBlock* body = FPaintEngine->GetBodyBlock();
    if (!body) throw platform::Exception("The text has no body yet");
    return body;
}

TParagraph* TLXOCustomRtfEdit::GetFirstDisplayedPar() {
    // CheckHasBody may set up blocks and caret as a side effect. The engine is asked for its data
    // only if that leaves no caret paragraph.
    if (!CheckHasBody() && !FPaintEngine->HasRTFData()) return nullptr;
    return FPaintEngine->GetDisplayedFirstPar();
}

// More than a test: it fills in what is missing, in an order where each step needs the one before.
// The displayed block comes from the body, the cursor's block from the displayed block, and the
// caret from that block's first paragraph. Blocks and a caret already set are kept. The result is
// false when no caret paragraph could be found.
bool TLXOCustomRtfEdit::CheckHasBody() {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (!e.GetDisplayedBlock()) e.SetDisplayedBlock(e.GetBodyBlock());
    TLXORTFDataCursor* cursor = e.GetCursor();
    if (!cursor->Block) e.SetCursorBlock(e.GetDisplayedBlock());
    if (cursor->Block && !cursor->CaretPar) {
        cursor->CaretPar = cursor->Block->GetFirstPar();
        cursor->CaretPos = 0;
        // Posted only when the caret has just been placed; a call that finds a caret asks for no
        // layout or painting.
        PostUpdate(UpdateCode::Reformat);
        PostUpdate(UpdateCode::Repaint);
    }
    // Posted on every call, even when nothing had to be filled in.
    PostUpdate(UpdateCode::UndoState);
    return cursor->CaretPar != nullptr;
}

void TLXOCustomRtfEdit::CheckActiveText() {
    if (!GetActiveBlock())
        throw platform::Exception("Undefined ActiveText - please use CheckHasBody()");
}

TParagraph* TLXOCustomRtfEdit::ActiveParagraph() {
    TLXORTFDataCursor* cursor = GetCursor();
    // One attempt to place the caret comes before the exception. CurrentParagraph is the variant
    // that returns null instead of throwing.
    if (!cursor->CaretPar) CheckHasBody();
    if (!cursor->CaretPar)
        throw platform::Exception("The ActiveParagraph has not been set. Please use CPPosition");
    return cursor->CaretPar;
}

TParagraph* TLXOCustomRtfEdit::CurrentParagraph() {
    if (!CheckHasBody()) return nullptr;
    return GetCursor()->CaretPar;
}

void TLXOCustomRtfEdit::SetActivePar(TParagraph* par) {
    GetCursor()->SetActivePar(par);
}

void TLXOCustomRtfEdit::SetRTFData(TLXORTFDataCollection* document) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    // A view of this editor leaves the document that goes and follows to
    // the new one below.
    TLXOCustomRtfEdit* view = LinkedView;
    // The view is remembered in a local because it is needed again at the end, after the links
    // have been dropped and the engine emptied.
    if (view) view->DropSourceLink();
    DropSourceLink();
    ResetEngine();
    e.AssignRTFData(document, nullptr);
    TLXORTFDataCursor* cursor = e.GetCursor();
    cursor->SetEngine(&e);
    TLXORTFDataBlock* body = e.GetBodyBlock();
    // The engine has the new document by now, so the body is the new one. Both the displayed block
    // and the cursor's block must move to it before the caret is placed.
    e.SetDisplayedBlock(body);
    e.SetCursorBlock(body);
    if (!cursor->CaretPar) cursor->MoveTo(body->GetFirstPar(), 0, false, false);
    // The view is connected again only once the new document has its displayed block and caret.
    if (view) view->SetSourceEditor(this);
    ChangeApplied();
}

void TLXOCustomRtfEdit::ResetEngine() {
    // A view of this editor leaves the document that goes and shows the
    // one made next.
    TLXOCustomRtfEdit* view = LinkedView;
    if (view) view->DropSourceLink();
    // What the editor remembers of the document that goes.
    FLastCaretPar = nullptr;
    // These pointers refer to things in the old document, so they are cleared before
    // ReleaseRTFData and none of them outlives what it points to.
    FLastActiveRow = nullptr;
    FFocusField = nullptr;
    FFocusFieldName.clear();
    FFocusPar = nullptr;
    FHoveredObject = nullptr;
    FHintedObject = nullptr;
    FSectionForDialog = nullptr;
    // Attribute indexes saved by PushWritingAttr go too; a PopWritingAttr that comes later without
    // a new push does nothing.
    FAttrStack.clear();
    FPaintEngine->ReleaseRTFData();
    // A document made anew takes the editor's settings and hooks as the
    // first one did.
    if (!FOffscreen) FDocumentBound = false;
    FPaintEngine->SetDesktopBufferValid(false);
    if (view) view->SetSourceEditor(this);
    Invalidate();
}

// ---- Caret and selection ----

void TLXOCustomRtfEdit::SetCPPosition(int32_t offset) {
    TLXORTFDataCursor* cursor = GetCursor();
    // With a block but no caret, the caret is put at the block's start here. CheckHasBody then
    // finds it in place and does not post its reformat and repaint.
    if (cursor->Block && !cursor->CaretPar) {
        cursor->CaretPar = cursor->Block->GetFirstPar();
        cursor->CaretPos = 0;
    }
    if (!CheckHasBody()) return;
    if (!cursor->Block) FPaintEngine->SetCursorBlock(FPaintEngine->GetDisplayedBlock());
    cursor->SetSelecting(false);
    // A selection left elsewhere would be replaced by what is typed next.
    HideSelection();
    cursor->MoveToTextPos(offset);
    // Comes after the move, so that it works from the new caret position and not the old one.
    cursor->ReadCPAttr();
}

int32_t TLXOCustomRtfEdit::GetCPTextPos() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return 0;
    // A negative offset from the cursor becomes 0, which is also the answer when there is no
    // caret.
    return std::max(cursor->GetCPTextPos(), 0);
}

int32_t TLXOCustomRtfEdit::GetCPPosInPar() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar ? cursor->CaretPos : 0;
}

void TLXOCustomRtfEdit::SetCPPosInPar(int32_t pos) {
    TLXORTFDataCursor* cursor = Cursor();
    if (cursor && cursor->CaretPar) cursor->MoveTo(cursor->CaretPar, pos, false, true);
}

char TLXOCustomRtfEdit::GetCPChar() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return 0;
    const TParagraph* par = cursor->CaretPar;
    // The paragraph's end reads as a carriage return: in "abc", position 1 gives 'b' and position
    // 3 gives '\r'. A result of 0 means there is no caret.
    if (cursor->CaretPos < 0 || cursor->CaretPos >= par->Count()) return '\r';
    return static_cast<char>(par->CharAt(cursor->CaretPos));
}

char TLXOCustomRtfEdit::GetCharBeforeCP() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return 0;
    const TParagraph* par = cursor->CaretPar;
    // The valid range is shifted by one against GetCPChar: in "abc", position 3 gives 'c', while
    // position 0 has nothing before it in the paragraph and gives '\r'.
    if (cursor->CaretPos <= 0 || cursor->CaretPos > par->Count()) return '\r';
    return static_cast<char>(par->CharAt(cursor->CaretPos - 1));
}

bool TLXOCustomRtfEdit::HasSelection() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->HasSelection(true);
}

int32_t TLXOCustomRtfEdit::GetSelStart() {
    TLXORTFDataCursor* cursor = Cursor();
    // Without a selection the caret position stands in, so the start stays usable while
    // GetSelLength gives 0. The value is also kept in the field on each call.
    FRememberedSelStart =
        cursor && cursor->HasSelection(true) ? cursor->GetSelTextPos() : GetCPPosition();
    return FRememberedSelStart;
}

int32_t TLXOCustomRtfEdit::GetSelLength() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->HasSelection(true) ? cursor->GetSelLength() : 0;
}

void TLXOCustomRtfEdit::SetSelPosLen(int32_t start, int32_t length, bool repaint) {
    // The old selection goes first, and it goes even if the check for a body then fails and no new
    // one is set.
    HideSelection();
    if (!CheckHasBody()) return;
    GetCursor()->SetSelPosLen(start, length);
    if (repaint) {
        FPaintEngine->SetDesktopBufferValid(false);
        Repaint();
    }
}

bool TLXOCustomRtfEdit::HideSelection() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return false;
    EndDragLine(*FPaintEngine, cursor);
    // The drag line has ended by now whether or not anything was selected; the result reports only
    // the selection. The window is invalidated only if one was removed.
    const bool had = cursor->HideSelection();
    if (had) {
        FPaintEngine->SetDesktopBufferValid(false);
        Invalidate();
    }
    return had;
}

bool TLXOCustomRtfEdit::ClearSelection(bool flag) {
    // Selection contents: some cells of a table, all of a table.
    constexpr int32_t kSelCells = 0x04;
    constexpr int32_t kSelWholeTable = 0x08;
    TLXORTFDataCursor* cursor = Cursor();
    EndDragLine(*FPaintEngine, cursor);
    if (!cursor || !cursor->Block) return false;
    bool deleted = false;
    const int32_t contents = cursor->GetSelectionContents();
    // A selection of only some cells (0x04) is left alone unless a cut is running. With the whole
    // table in it as well (0x0C), or with no cells at all (0x00), it is deleted.
    if (CutRunning || (contents & kSelCells) == 0 || (contents & kSelWholeTable) != 0) {
        deleted = cursor->DeleteSelection(flag, true);
        FPaintEngine->SetDesktopBufferValid(false);
    }
    // Runs even if nothing was deleted, so the return value is what tells a caller whether text
    // went.
    ChangeApplied();
    return deleted;
}

void TLXOCustomRtfEdit::SelectCell(TParagraph* par, bool add) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return;
    // A null paragraph stands for the caret's own. Outside a table the method returns before it
    // touches the existing selection.
    if (!par) par = cursor->CaretPar;
    TParagraph* cell = par ? par->Cell() : nullptr;
    TParagraph* table = cell ? cell->Table() : nullptr;
    if (!table) return;
    // A selection that is not one of this table's cells is replaced.
    const bool anchorHere = cursor->AnchorPar && cursor->CellSelCount > 0 &&
                            cursor->AnchorPar->Cell() &&
                            cursor->AnchorPar->Cell()->Table() == table;
    bool select = true;
    if (!add || !anchorHere) {
        cursor->HideSelection();
    } else {
        // Adding works as a toggle: a cell already selected is taken out again. In the other
        // branch the cell is always selected.
        select = !cell->State().Has(kParCellSelected);
    }
    MarkCell(cell, select);
    // The cell selection again from the table, row by row, cell by cell. An
    // anchor that is no longer a selected cell gives way to the first one.
    TParagraph* anchor = cursor->AnchorPar;
    // If cells A and C are selected with A as anchor and A is toggled off, A fails this test and
    // C, the first cell still marked, becomes the anchor.
    if (anchor && !(anchor->State().Has(kParCellSelected) && anchor->Cell() == anchor &&
                    anchor->Table() == table))
        anchor = nullptr;
    TParagraph* first = nullptr;
    TParagraph* last = nullptr;
    int32_t count = 0;
    for (TParagraph* row = table->FirstChild(); row; row = row->Next())
        for (TParagraph* c = row->FirstChild(); c; c = c->Next()) {
            if (!c->State().Has(kParCellSelected)) continue;
            if (!first) first = c;
            last = c;
            ++count;
        }
    // Toggling can leave selected cells apart from each other, with unselected ones between them,
    // so the marks need not form one run from anchor to end.
    cursor->SetMarksScattered();
    cursor->Reversed = false;
    // Toggling off the last selected cell leaves nothing to anchor, so the selection as a whole
    // ends.
    if (count == 0) {
        cursor->HideSelection();
    } else {
        cursor->CellSelCount = count;
        cursor->AnchorPar = anchor ? anchor : first;
        if (!anchor) cursor->AnchorPos = 0;
        // The selection ends at the end of the last paragraph inside the last marked cell in table
        // order, which need not be the cell just passed in.
        cursor->EndPar = last->LastDescendant();
        cursor->EndPos = cursor->EndPar->Count();
    }
    FPaintEngine->SetDesktopBufferValid(false);
    Repaint();
}

TLXOTextObj* TLXOCustomRtfEdit::GetSelectedObject() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor ? cursor->GetSelectedObject() : nullptr;
}

platform::TRect TLXOCustomRtfEdit::GetSelectionRect() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return {};
    // Without a selection both ends are the caret, so the rectangle covers the character after it,
    // or has no width at a paragraph's end.
    TParagraph* startPar = cursor->CaretPar;
    int32_t startPos = cursor->CaretPos;
    TParagraph* endPar = startPar;
    int32_t endPos = startPos;
    if (cursor->HasSelection(true)) {
        startPar = cursor->GetSelStart(startPos);
        endPar = cursor->GetSelEnd(endPos);
        if (!startPar || !endPar) return {};
    }
    TLXORTFEnginePaint& e = *FPaintEngine;
    constexpr int32_t kWindow = TLXORTFEnginePaint::kPosWindowRelative;
    int32_t entry = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The first call gives the top of the start line. The second adds kPosLineBottom, so y2 is the
    // bottom of the end line. If either position cannot be found, the result is an empty
    // rectangle.
    if (!e.PositionToWindow(startPar->Block(), startPar, startPos, entry, x1, y1, kWindow) ||
        !e.PositionToWindow(endPar->Block(), endPar, endPos, entry, x2, y2,
                            kWindow | TLXORTFEnginePaint::kPosLineBottom))
        return {};
    // The character at the end widens it (none at a paragraph's end).
    int32_t right = x2;
    int32_t cx = 0, cy = 0, cw = 0, ch = 0;
    if (endPos < endPar->Count() &&
        e.CaretPosition(endPar, endPos, cx, cy, cw, ch, true, -1, -1, false))
        right += std::max(cw, 0);
    // Over several lines the end can lie left of the start: with x1 at 300 and right at 50 the
    // rectangle runs from 50 to 300. It spans the two end points, not the full width of the lines
    // between them.
    return {std::min(x1, right), y1, std::max(x1, right), y2};
}

TParagraph* TLXOCustomRtfEdit::GetDragLinePar() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor ? cursor->DragLinePar : nullptr;
}

void TLXOCustomRtfEdit::SetDragLinePar(TParagraph* par) {
    if (TLXORTFDataCursor* cursor = Cursor()) cursor->DragLinePar = par;
}

TParagraph* TLXOCustomRtfEdit::GetMouseSizePar() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor ? cursor->MouseSizePar : nullptr;
}

void TLXOCustomRtfEdit::SetMouseSizePar(TParagraph* par) {
    if (TLXORTFDataCursor* cursor = Cursor()) cursor->MouseSizePar = par;
}

void TLXOCustomRtfEdit::SetSelText(const std::string& text) {
    if (!CheckHasBody()) return;
    TLXORTFDataCursor* cursor = GetCursor();
    // Cleared first, so that the test further down sees only a protection hit raised by this call.
    cursor->ProtectionHit = false;
    int32_t start = 0;
    if (HasSelection()) {
        // Read before the deletion, since the selection's start can no longer be asked for
        // afterwards.
        start = GetSelStart();
        ClearSelection(false);
    } else {
        start = GetCPPosition();
    }
    // Protected text stopped the deletion, so nothing is inserted beside it.
    if (cursor->ProtectionHit) return;
    // The engine's keyboard code page wins; 0 means none is set and the system's ANSI code page is
    // used. The number becomes part of the format name, as in "ANSI-codepage1252".
    const int32_t codePage = FPaintEngine->KeyboardCodePage() != 0
                                 ? FPaintEngine->KeyboardCodePage()
                                 : static_cast<int32_t>(platform::GetACP());
    platform::TMemoryStream stream;
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // Writing leaves the stream at its end, so it must be wound back for the load to read the
    // text.
    stream.SetPosition(0);
    FPaintEngine->LoadFromStream(stream, true, "ANSI-codepage" + std::to_string(codePage), false,
                                 nullptr, 0, nullptr);
    // Loading moves the caret behind the new text. From start 10, five inserted characters put it
    // at 15, and positions 10 to 15 are selected. If the caret did not advance, nothing is.
    const int32_t end = GetCPPosition();
    if (end > start) GetCursor()->SetSelPosLen(start, end - start);
}

// ---- Text input ----

// Typed text is laid out by the engine as it goes in: its lines re-wrapped
// in place (only their area invalidated), or a partial pass asked for by
// its notification. A complete pass and a repaint of the whole window on
// top of that would only repeat the work; input that needs a complete pass
// (the document's reformat-needed flag set by its notification) ends as
// any edit does.
void TLXOCustomRtfEdit::InputString(const std::string& text) {
    if (!CheckHasBody()) return;
    // The reformat flag is read last, because it is the input itself that can set it.
    if (FPaintEngine->InputString(text, true, 0) && FPaintEngine->LastInputReformat() != 0 &&
        !GetDataCollection()->ReformatNeeded())
        TypedInputApplied();
    else
        ChangeApplied();
}

// Splits the text into plain runs and the control characters that act as keys. "ab", tab, "cd",
// CR, LF, "ef" becomes a run, key 9, a run, key 13 with the LF swallowed, and a last run.
void TLXOCustomRtfEdit::InputWideString(const std::u16string& text) {
    if (!CheckHasBody()) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    // Whether every piece went in and was laid out by the engine.
    bool shown = true;
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != 13 && c != 12 && c != 127 && c != 8 && c != 9) continue;
        // The earlier result stands on the right of the &&, so a run still goes in after a
        // previous piece has failed.
        if (i > runStart) shown = e.InsertText(text.substr(runStart, i - runStart), true) && shown;
        shown = e.InputString(std::string(1, static_cast<char>(c)), true, 0) &&
                e.LastInputReformat() != 0 && shown;
        // Only an LF directly after a CR is skipped; any other LF stays part of its run.
        if (c == 13 && i + 1 < text.size() && text[i + 1] == 10) ++i;
        runStart = i + 1;
    }
    // What follows the last key goes in whole, however short.
    if (runStart < text.size()) shown = e.InsertText(text.substr(runStart), true) && shown;
    if (shown && !text.empty() && !GetDataCollection()->ReformatNeeded())
        TypedInputApplied();
    else
        ChangeApplied();
}

// Finds the word at the caret and leaves it in FWordStart and FWordLength for the two methods
// below. In "the cat" with the caret at 7, the search goes back to the space at 3 and gives start
// 4, length 3. With the caret at 5 the result is the same, since the word is followed to its end.
bool TLXOCustomRtfEdit::ScanWordBeforeCP(TParagraph*& par) {
    TLXORTFDataCursor* cursor = Cursor();
    par = cursor ? cursor->CaretPar : nullptr;
    if (!par) return false;
    const int32_t caret = std::clamp(cursor->CaretPos, 0, par->Count());
    int32_t pos = caret;
    // While a word is completed the typed separator may already stand
    // before the caret (the word ends before it) or not yet (the keyboard
    // completes the word before it inserts the separator).
    const bool separatorTyped = CompletingWord && caret > 0 && par->IsWordDelimiterAt(caret - 1);
    if (separatorTyped) --pos;
    // A caret right behind a word stands on the delimiter after it. In "cat dog" with the caret at
    // 3, the backward search would stop at once and find "dog" without this step.
    if (pos > 0 && par->IsWordDelimiterAt(pos)) --pos;
    while (pos > 0 && !par->IsWordDelimiterAt(pos)) --pos;
    FWordAfterDelimiter = false;
    if (pos < par->Count() && par->IsWordDelimiterAt(pos)) {
        ++pos;
        FWordAfterDelimiter = true;
        // An object directly after the delimiter is not part of the word, which then starts behind
        // it.
        if (pos < par->Count() && par->HasObjectAt(pos)) ++pos;
    }
    // A separator already typed bounds the word: in "the cat " with the caret at 8 the limit is 7,
    // and the word is still "cat".
    const int32_t limit = separatorTyped ? caret - 1 : par->Count();
    int32_t end = pos;
    while (end < par->Count() && end < std::max(limit, pos) && !par->IsWordDelimiterAt(end)) ++end;
    FWordStart = pos;
    // The length can be 0, for instance after two delimiters in a row; the method still returns
    // true then.
    FWordLength = end - pos;
    return true;
}

std::string TLXOCustomRtfEdit::GetWordBeforeCP() {
    TParagraph* par = nullptr;
    // An empty string comes back both when there is no caret and when the word has no characters.
    if (!ScanWordBeforeCP(par)) return "";
    return platform::WideToMultiByte(platform::GetACP(), par->GetSubText(FWordStart, FWordLength));
}

void TLXOCustomRtfEdit::ReplaceWordBeforeCP(const std::string& text) {
    TParagraph* par = nullptr;
    if (!ScanWordBeforeCP(par)) return;
    par->ReplaceAnsiText(FWordStart, FWordLength, text);
    // Counted in wide characters, because paragraph positions are and the text's bytes are not; a
    // double-byte code page can use two bytes for one character. "cat" at 4 replaced by "tiger"
    // puts the caret at 9.
    const int32_t length =
        static_cast<int32_t>(platform::MultiByteToWide(platform::GetACP(), text).size());
    TLXORTFDataCursor* cursor = GetCursor();
    cursor->CaretPar = par;
    cursor->CaretPos = std::min(FWordStart + length, par->Count());
    FPaintEngine->MeasureParagraph(par->Block(), par, 0, INT32_MAX);
    WordReplaced = true;
    // An InputString or InputWideString during which the word is replaced sees this flag and
    // finishes with ChangeApplied instead of the shorter path for typed input.
    if (TLXORTFDataCollection* doc = GetDataCollection()) doc->SetReformatNeeded(true);
    PostUpdate(UpdateCode::Reformat);
}

// ---- Attributes at the caret ----

TLXOCurrentWritingmodeAttrInterface* TLXOCustomRtfEdit::GetWritingAttr() {
    return GetCursor()->WritingAttrs();
}

TLXOSelectedTextAttrInterface* TLXOCustomRtfEdit::GetSelectedTextAttr() {
    return GetCursor()->SelectedTextAttrs();
}

TLXOOwnedCharAttrInterface* TLXOCustomRtfEdit::GetDefaultAttr() {
    return GetDataCollection()->DefaultAttributes();
}

void TLXOCustomRtfEdit::PushWritingAttr() {
    // Saves only the index of the attributes. Pushes nest, and each pop restores the most recent
    // one.
    FAttrStack.push_back(GetWritingAttr()->GetCharAttrIndex());
}

void TLXOCustomRtfEdit::PopWritingAttr() {
    if (FAttrStack.empty()) return;
    GetWritingAttr()->SetCharAttrIndex(FAttrStack.back());
    FAttrStack.pop_back();
}

// ---- Change and state ----

bool TLXOCustomRtfEdit::Changing() {
    // A read-only editor refuses the change and its modified state stays as it was. Otherwise the
    // state is set before the caller makes its change.
    if (FReadonly) return false;
    SetModified(true);
    return true;
}

void TLXOCustomRtfEdit::DoChange() {
    // Set before the handler runs, so that the handler already finds the editor modified.
    SetModified(true);
    if (OnChange) OnChange(this);
}

void TLXOCustomRtfEdit::BeginUpdate() {
    // Protection goes off only with the outermost lock; nested calls just raise the count. The
    // document is told of every call.
    if (UpdateLock == 0) FPaintEngine->DisableProtection();
    ++UpdateLock;
    GetDataCollection()->BeginUpdate();
}

void TLXOCustomRtfEdit::EndUpdate() {
    GetDataCollection()->EndUpdate();
    // The document's EndUpdate has run by now even without a lock here. This test keeps a surplus
    // call from taking the count below zero.
    if (UpdateLock <= 0) return;
    --UpdateLock;
    // After two BeginUpdate calls the first EndUpdate stops here at 1. The second reaches 0, turns
    // protection on again and applies the collected changes once.
    if (UpdateLock > 0) return;
    FPaintEngine->EnableProtection();
    ChangeApplied();
}

void TLXOCustomRtfEdit::ReformatAll(bool reMeasure, bool repaint) {
    // A request made under the lock is dropped here, not stored.
    if (UpdateLock > 0) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (CheckHasBody()) {
        TLXORTFDataCollection* doc = GetDataCollection();
        // Cleared before the pass, so that a request raised while it runs is not lost.
        doc->SetReformatNeeded(false);
        e.ReformatAll(reMeasure, false);
        if (repaint) e.Repaint();
    }
    TLXORTFDataBlock* shown = e.GetDisplayedBlock();
    // The displayed block may no longer belong to the document; the view then falls back to the
    // body. This and the scroll bar update also happen when there was no body to format.
    if (shown && !GetDataCollection()->HasBlock(shown)) e.SetDisplayedBlock(e.GetBodyBlock());
    PostUpdate(UpdateCode::ScrollBars);
}

}  // namespace richtext
