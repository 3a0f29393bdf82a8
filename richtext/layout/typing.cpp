// Typed input: characters, Backspace, Delete, Enter and page breaks turned
// into document changes at the caret, and the choice between re-wrapping
// the edited lines in place, laying out the pages around the caret again
// and laying out the whole block.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

using PM = TLXOProtectedModeItem;
using PP = TProtectPropItem;

// Paragraph state bits: a page break after the paragraph; lines ending at
// hyphen points.
constexpr int32_t kParPageBreakAfter = 3;
constexpr int32_t kParHyphenated = 30;
// Values of the Alignment attribute. The lookups below fall back to 0 when neither the paragraph
// nor what it inherits from sets one, and 0 counts as neither centred, right-aligned nor
// justified.
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignRight = 2;
constexpr int32_t kAlignJustify = 3;
// Characters measured again on each side of the caret while typing.
constexpr int32_t kFastMeasureReach = 5;

// A null object is accepted and is no tag, so callers can pass what they found at a position, or
// null when the position lies outside the text.
bool IsMergeTag(const TLXOTextObj* obj, bool closing) {
    return obj && obj->Type == TLXOTextObjType::lxoobjMergeField &&
           obj->HasMode(closing ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening);
}

// Centred or right-aligned, by the paragraph's own or inherited alignment.
bool IsCentredOrRight(const TParagraph* par) {
    const int32_t a = par->GetAttrInherited(AttrCode::Alignment, 0);
    return a == kAlignCentre || a == kAlignRight;
}

// A report band: group, header, data or footer.
bool IsReportBand(const TParagraph* par) {
    // The test relies on the band types having consecutive codes from group to footer. A type code
    // placed between them would count as a band here as well.
    return par->ParType() >= kParTypeReportGroup && par->ParType() <= kParTypeReportFooter;
}

// An ordinary paragraph without characters or children: not a band, a
// table, a row or a cell.
bool IsPlainEmpty(const TParagraph* par) {
    return par->Count() == 0 && !par->HasChildren() && !IsReportBand(par) &&
           !par->IsTableOrRowPar() && !par->HasState(kParCell);
}

// The nearest paragraph before Par (document order) that holds characters,
// optionally skipping cells; nil when none.
TParagraph* PrevNonEmpty(TParagraph* par, bool skipCells) {
    // The walk starts before the given paragraph, so that paragraph itself is not returned. A
    // result has at least one character, which is why callers may use Count() - 1 as a valid
    // position without a further test.
    for (TParagraph* p = par ? par->PrevPar() : nullptr; p; p = p->PrevPar()) {
        if (p->Count() == 0) continue;
        if (skipCells && p->HasState(kParCell)) continue;
        return p;
    }
    return nullptr;
}

// The paragraph holds nothing but merge fields, hyperlinks, bookmarks and
// blanks (an empty list item).
bool OnlyFieldsAndBlanks(const TParagraph* par) {
    TLXOTextObjTypes kinds;
    kinds.Include(TLXOTextObjType::lxoobjMergeField);
    kinds.Include(TLXOTextObjType::lxoobjHyperlink);
    kinds.Include(TLXOTextObjType::lxoobjBookmark);
    return !par->HasContent(kinds, true);
}

// Breaks Par's lines again for the width its lines had, in place: true
// when the paragraph keeps its number of lines, so that the records of its
// pages still hold. False (the paragraph must be laid out again) for lines
// the uniform width cannot reproduce: a first-line indent, numbering, tabs,
// justified or right-to-left text, hyphenation, or no known width. Never
// in a table: the text of a cell sizes its column, and a column that grows
// or shrinks moves the lines of every cell of the table. Never beside
// objects: only layout sizes them.
bool RewrapInPlace(TParagraph* par) {
    std::vector<TLXOParLine>& lines = par->Lines();
    const auto& objects = par->TextObjects();
    const bool hasObjects = std::any_of(objects.begin(), objects.end(),
                                        [](const TLXOTextObj* o) { return o != nullptr; });
    // These tests come before anything is touched, so a refusal here leaves the old lines as they
    // were. The caller answers a false result by asking for a layout.
    if (lines.empty() || par->Cell() || hasObjects || par->HasState(kParRightToLeft) ||
        par->HasState(kParHyphenated) || par->HasState(kParNoQuickWrap1) ||
        par->HasState(kParNoQuickWrap2) || par->TabCount() > 0 ||
        par->GetAttrInherited(AttrCode::IndentFirst, 0) != 0 ||
        par->GetAttrInherited(AttrCode::NumberStyle, 0) != 0 ||
        par->GetAttrInherited(AttrCode::Alignment, 0) == kAlignJustify)
        return false;
    // A full line records no width: the widest of the others is the width.
    int32_t width = 0;
    // Lines with widths 0, 8400 and 9000 give 9000. A paragraph whose lines are all full has only
    // zeros, so no width is known and the method gives up.
    for (const TLXOParLine& l : lines) width = std::max(width, l.AvailWidth);
    if (width <= 0) return false;
    // The count has to be taken before the call: lines refers to the paragraph's live vector, so
    // the second size() sees the result. Three lines that become four give false even when
    // RewrapLines returns 0. By then the lines may already be broken anew, so a false result must
    // be followed by a layout.
    const size_t count = lines.size();
    return par->RewrapLines(false, width, 1) == 0 && lines.size() == count;
}

// After a character of Par was deleted: its lines are broken again in
// place, as after typed text, since a word of a later line may now fit on
// an earlier one. False when they cannot be (see RewrapInPlace): the
// pages must be laid out again.
bool RewrapAfterDeletion(TLXORTFEnginePaint& engine, TParagraph* par) {
    // For a missing paragraph, a table or a row there are no lines to break, and true means that
    // this step asks for no layout. A deletion that changed the structure has set FInputReformat
    // itself.
    if (!par || par->IsTableOrRowPar()) return true;
    engine.MeasureParagraph(par->Block(), par, 0, INT32_MAX);
    return RewrapInPlace(par);
}

// Records Par for undo, as the text primitives do (caption of typing).
void RecordUndo(TLXORTFDataCollection* doc, TParagraph* par, int32_t kind) {
    // Does nothing when the document records no undo, so callers need no test of their own. The
    // order matters at the call: a state or a paragraph with its children is recorded before it is
    // changed, an inserted paragraph after it has been made.
    constexpr int32_t kCaptionTyping = 2;
    if (doc->RecordsUndo()) doc->AddUndo(par, kind, kCaptionTyping, nullptr, false);
}

// Restores a flag when a scope ends, exceptions included.
struct TFlagRestore {
    // Flag is bound to the live variable while Saved copies its value, so the object must be
    // created before the flag is changed. Should such scopes nest, the inner one puts back true
    // and the outer one the value from before both.
    bool& Flag;
    bool Saved;
    ~TFlagRestore() { Flag = Saved; }
};

}  // namespace

// ---- The input string ----

bool TLXORTFEnginePaint::InputString(const std::string& text, bool update, int32_t codePage) {
    // Cuts the text into runs of characters and single control characters, passes each to
    // InputChar and finally lets ShowInput choose how much to lay out. The result is false when
    // there is no cursor, block or paragraph to type into; input refused by protection still
    // returns true.
    TLXORTFDataCollection* doc = GetRTFData();
    TLXORTFDataCursor* cursor = GetCursor();
    doc->TypedSinceLoad = true;
    TLXORTFDataBlock* block = cursor ? cursor->GetBlock() : nullptr;
    if (!block || !block->FirstPar) return false;
    // The pieces of one input share these flags: each piece may raise them, and ShowInput reads
    // the sum at the end. A block with a single top-level paragraph starts with the layout already
    // requested, so re-wrapping in place is not tried for it.
    FInputReformat = block->FirstPar->Next() == nullptr;
    FInputStructure = false;
    FPageBreakRemoved = false;
    FParRemoved = false;
    FLastInputReformat = 0;
    const bool savedUndo = FTypingUndo;
    // The keyboard's character set becomes the writing attributes'.
    if (codePage != 0) {
        // The character set is looked up again just when the code page differs from the last one,
        // since this runs for every input.
        if (codePage != FInputCodePage) {
            FInputCodePage = codePage;
            FInputCharset = CodePageToCharset(codePage);
        }
        // Both sides of the comparison below use -1 for "no character set": a looked-up value of 1
        // is turned into it, and so is an empty slot. A value such as 204 is kept as it is and
        // stored in the slot.
        const int32_t charset = FInputCharset == 1 ? -1 : FInputCharset;
        // The entry is set directly: the next typed text takes it, and no
        // text changes, so nothing is laid out again for it.
        TLXOOwnedCharAttrInterface* writing = doc->WritingAttributes();
        TLXOCharAttrEntry entry = writing->Entry();
        int32_t current = -1;
        if (!entry.Find(AttrCode::CharCharset, current)) current = -1;
        if (current != charset) {
            if (charset < 0)
                entry.ClearSlot(AttrCode::CharCharset);
            else
                entry.SetSlot(AttrCode::CharCharset, static_cast<uint16_t>(charset));
            writing->SetEntry(entry);
        }
    }
    // One undo step for the whole input.
    bool groupOpen = false;
    if (cursor->CaretPar) {
        // Undo for typing is on when it was on already or when the edit options ask for it. The
        // old value comes back at the end through the closing object below, so the option does not
        // leak into other operations.
        FTypingUndo = savedUndo || EditOptions.Contains(TLXOEditOption::lxoActivateUndo);
        if (FTypingUndo && doc->UndoRecordingOn()) {
            // A step of its own: not merged with the input before.
            doc->StartNewUndoStep();
            doc->BeginUndoGroup();
            groupOpen = true;
            doc->AddUndo(cursor->CaretPar, kUndoKindCaret, 1, nullptr, false);
        }
    }
    // Runs on every way out, exceptions included, and after ShowInput, so the layout request still
    // falls inside the undo group. The flag is restored first and thus does not depend on
    // EndUndoGroup succeeding. An exception must not leave the destructor, because that would end
    // the program.
    struct TCloseGroup {
        TLXORTFDataCollection* Doc;
        bool Open;
        bool& Flag;
        bool Saved;
        ~TCloseGroup() {
            Flag = Saved;
            if (!Open) return;
            try {
                Doc->EndUndoGroup();
            } catch (...) {
            }
        }
    } close{doc, groupOpen, FTypingUndo, savedUndo};
    try {
        // Input that was held back goes in first, so the characters keep their order. The member
        // is cleared before the nested call, which would otherwise find the same text again and
        // call itself without end.
        if (!PendingInput.empty()) {
            const std::string pending = std::move(PendingInput);
            PendingInput.clear();
            // With text of its own still to come, the nested call shows nothing. The flags it
            // raised are not reset afterwards, so the one ShowInput below covers both the
            // held-back and the new text.
            InputString(pending, update && text.empty(), codePage);
        }
        // A text that is just one break asks for a layout in advance. In the longer texts below a
        // line feed does the same, but it does not cut the text and stays in its run.
        if (text == "\n" || text == "\r" || text == "\f") FInputReformat = true;
        if (text.size() == 1) {
            InputChar(text);
        } else {
            // start marks the first character not yet passed on. For "ab", a carriage return and
            // "cd", the cut at index 2 sends "ab" and then the return, start becomes 3, and the
            // rest "cd" goes out after the loop.
            size_t start = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                const uint8_t c = static_cast<uint8_t>(text[i]);
                if (c == 10) FInputReformat = true;
                if (c != 8 && c != 12 && c != 13 && c != 127) continue;
                if (i > start) InputChar(text.substr(start, i - start));
                InputChar(text.substr(i, 1));
                start = i + 1;
            }
            if (start < text.size()) InputChar(text.substr(start));
        }
        if (update) ShowInput();
    } catch (...) {
        // The undo group is still open here, since its closing object lives outside the try block.
        // The caller still receives the original exception.
        RecoverFromInputError();
        throw;
    }
    return true;
}

// The failed input may have left the caret on a paragraph that was half changed or taken out.
// Putting it at the start of the block gives it a valid place, and the full layout replaces
// whatever lines the broken-off edit left behind. An exception raised in here is dropped.
void TLXORTFEnginePaint::RecoverFromInputError() {
    try {
        TLXORTFDataCursor* cursor = GetCursor();
        TLXORTFDataBlock* block = cursor ? cursor->GetBlock() : nullptr;
        if (block && block->GetFirstPar()) {
            cursor->CaretPar = block->GetFirstPar();
            cursor->CaretPos = 0;
            cursor->CaretAtLineEnd = false;
        }
        FLastInputReformat = 3;
        GetRTFData()->NotifyEngines(kNotifyFullReformat, nullptr, nullptr);
    } catch (...) {
        // The first exception is the one that passes on.
    }
}

// Takes the cheapest update the flags allow and notes it in FLastInputReformat: 1 for lines
// re-wrapped in place, 2 for a range of pages, 3 for the whole block. InputString resets it to 0,
// so 0 means that nothing has been shown for the current input.
void TLXORTFEnginePaint::ShowInput() {
    TLXORTFDataCollection* doc = GetRTFData();
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* caretPar = cursor ? cursor->CaretPar : nullptr;
    if (!FInputReformat) {
        // The edit was re-wrapped in place: only its lines are painted again.
        FLastInputReformat = 1;
        SetDesktopBufferValid(false);
        InvalidateEditor(caretPar);
        return;
    }
    InvalidateEditor(nullptr);
    // The text of a cell sizes its column: the rows and tables around the
    // caret are measured again, so that their columns fit the text as they
    // do after a complete layout.
    for (TParagraph* p = caretPar; p; p = p->Parent())
        if (p->IsTableOrRowPar() || p->HasState(kParCell)) p->State().Include(kParChanged);
    TLXORTFDataBlock* block = cursor ? cursor->GetBlock() : nullptr;
    // Page ranges apply to the body block. A caret in another block, or no caret paragraph at all,
    // leads to the full layout.
    const bool bodyCaret = block && block == GetBodyBlock();
    bool full = FInputStructure || FPageBreakRemoved || FParRemoved ||
                LayoutMode == TLXOLayoutMode::lxolayNormal ||
                LayoutMode == TLXOLayoutMode::lxoWordWrapView ||
                doc->HasFormatOption(TLXOFormatOptionEx2::lxoDisableSpeedReformat) || !cursor ||
                !bodyCaret || !caretPar;
    // A paragraph break changes the structure, yet only the pages around it
    // move: it is the case the partial reformat exists for. A removed
    // paragraph is not: pages beyond the range may still show its lines.
    if (full && FInputStructure && !FPageBreakRemoved && !FParRemoved && cursor && bodyCaret &&
        caretPar && LayoutMode != TLXOLayoutMode::lxolayNormal &&
        LayoutMode != TLXOLayoutMode::lxoWordWrapView &&
        !doc->HasFormatOption(TLXOFormatOptionEx2::lxoDisableSpeedReformat))
        full = false;
    if (!full) {
        // A caret in a table makes the outermost table the unit, because the rows and columns
        // around the caret are sized together. The range then reaches past the paragraph after the
        // table, or to the end of the document when nothing follows it.
        TParagraph* table = caretPar->OutermostTable();
        TParagraph* ref = table ? table : caretPar;
        const int32_t page = ParPageNumber(ref);
        const int32_t first = page - PartialPagesBefore;
        int32_t last = INT32_MAX;
        if (table) {
            if (TParagraph* next = table->Next())
                last = ParPageNumber(next) + PartialPagesAfter + 1;
        } else {
            last = page + PartialPagesAfter + 1;
        }
        const int32_t pageCount = block->GetPageCount();
        // With one page before and two after, a caret on page 10 of 40 gives 9 to 13, a partial
        // layout. On page 2 of 5 the range is 1 to 5, which covers nearly everything, so the whole
        // block is laid out. A page of 0 means the position is unknown and has the same effect.
        if (page <= 0 || (first <= 1 && last >= pageCount - 2)) {
            full = true;
        } else {
            // Pages count from 1 here. A caret on page 1 with one page before gives 0, which is
            // raised to 1. The range must be stored before the engines are notified, since the
            // notification carries no range itself.
            doc->PartialReformatFirst = std::max(first, 1);
            doc->PartialReformatLast = last;
            FLastInputReformat = 2;
            doc->NotifyEngines(kNotifyPartialReformat, nullptr, nullptr);
            return;
        }
    }
    // Clears the range of an earlier partial layout, so that it does not linger in the document
    // while the whole block is laid out.
    doc->PartialReformatFirst = -1;
    doc->PartialReformatLast = -1;
    FLastInputReformat = 3;
    doc->NotifyEngines(kNotifyFullReformat, nullptr, nullptr);
}

// Returns a page number counted from 1, while the lines store an index counted from 0. Without any
// laid-out paragraph to go by it returns 0, which ShowInput takes as a reason for a full layout.
int32_t TLXORTFEnginePaint::ParPageNumber(TParagraph* par) {
    // A paragraph made by the input has no lines yet: the page of the
    // nearest laid-out paragraph before it stands for it.
    for (TParagraph* p = par; p; p = p->PrevPar()) {
        // Tables and rows are passed over, even when the walk starts at one. A table therefore
        // gets the page of the nearest laid-out paragraph before it, and the search inside it is
        // reached when nothing before it has lines.
        if (p->IsTableOrRowPar()) continue;
        if (!p->Lines().empty() && !p->HasState(kParLinesOutdated))
            return p->Lines().front().PageIndex + 1;
        // Outdated lines of an earlier paragraph are still good enough for an estimate, taken from
        // its last line. Outdated lines of the paragraph asked for are not used, as the edit may
        // have moved it.
        if (p != par && !p->Lines().empty()) return p->Lines().back().PageIndex + 1;
    }
    // Descend into a table for the page of its first cell.
    for (TParagraph* p = par ? par->NextPar() : nullptr; p && par->ContainsPar(p); p = p->NextPar())
        if (!p->IsTableOrRowPar() && !p->Lines().empty()) return p->Lines().front().PageIndex + 1;
    return 0;
}

void TLXORTFEnginePaint::InvalidateEditor(TParagraph* par) {
    // Without a handler there is no one to tell. Otherwise a null paragraph, one without lines, or
    // one whose place cannot be expressed as a single rectangle leads to the whole window being
    // invalidated.
    if (!OnInvalidate) return;
    platform::TRect whole{0, 0, ClientWidth, ClientHeight};
    if (par && par->LineCount() > 0) {
        TLXORTFDataBlock* block = par->Block();
        int32_t e1 = -1, e2 = -1, x = 0, top = 0, bottom = 0;
        const int32_t lastPos = std::max(par->Count(), 0);
        // The top of the first line and the bottom of the last must lie on the same page. A
        // paragraph that runs over a page boundary fails the test e1 == e2, and the whole window
        // is painted.
        if (PositionToWindow(block, par, 0, e1, x, top, kPosWindowRelative) &&
            PositionToWindow(block, par, lastPos, e2, x, bottom,
                             kPosWindowRelative | kPosLineBottom) &&
            e1 == e2 && e1 >= 0 && bottom >= top) {
            // The rectangle takes the full width of the page, so remains of longer old lines are
            // painted over too. Page edges still need the horizontal scroll taken off, while top
            // and bottom are window positions already. A page from 200 to 1000 scrolled by 300
            // gives -100 to 700, clipped to 0 to 700.
            const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(e1)];
            platform::TRect area{e.Left - HorzScrollPos(), top, e.Right - HorzScrollPos(),
                                 bottom + 1};
            area.Left = std::max(area.Left, 0);
            area.Top = std::max(area.Top, 0);
            area.Right = std::min(area.Right, ClientWidth);
            area.Bottom = std::min(area.Bottom, ClientHeight);
            if (area.Right > area.Left && area.Bottom > area.Top) {
                OnInvalidate(this, area);
                return;
            }
            // The edited lines lie outside the window: nothing to paint.
            return;
        }
    }
    OnInvalidate(this, whole);
}

// ---- One piece ----

void TLXORTFEnginePaint::InputChar(const std::string& piece) {
    if (piece.empty()) return;
    // Control characters are recognised when they stand alone, which is how InputString cuts them
    // out. Anything else, including other single bytes, is text.
    if (piece.size() == 1) {
        switch (static_cast<uint8_t>(piece[0])) {
            case 8:
                InputBackspace();
                return;
            case 127:
                InputDelete();
                return;
            case 13:
                InputParagraphBreak(false);
                return;
            case 12:
                InputParagraphBreak(true);
                return;
            default:
                break;
        }
    }
    InputText(piece);
}

void TLXORTFEnginePaint::DeleteSelectionForInput() {
    TLXORTFDataCursor* cursor = GetCursor();
    // Without a selection no flag is touched, so each kind of input can call this first. Callers
    // must read the caret paragraph again afterwards, because the deletion may have moved the
    // caret to another one.
    if (!cursor || !cursor->HasSelection(true)) return;
    TLXORTFDataCollection* doc = GetRTFData();
    const int32_t objects = doc->Objects() ? doc->Objects()->Count() : 0;
    TFlagRestore running{FInputRunning, FInputRunning};
    FInputRunning = true;
    const bool deleted = cursor->DeleteSelection(false, true);
    const int32_t after = doc->Objects() ? doc->Objects()->Count() : 0;
    // A change is seen either from the result or from a higher object count. A deleted selection
    // also counts as a removed paragraph, whatever it spanned, which makes ShowInput lay out the
    // whole block.
    if (deleted || after > objects) FInputReformat = true;
    if (deleted) FParRemoved = true;
}

// Backspace.
void TLXORTFEnginePaint::InputBackspace() {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    FLastTypedPar = nullptr;
    // This has to be asked before the deletion, since afterwards the selection is gone. When there
    // was one, the key has done its work and no further character goes.
    const bool hadSelection = cursor->HasSelection(true);
    DeleteSelectionForInput();
    if (hadSelection) return;
    TParagraph* par = cursor->CaretPar;
    if (!par) return;
    if (FTypingUndo && doc->UndoRecordingOn()) doc->AddUndo(par, kUndoKindCaret, 1, nullptr, false);
    const int32_t pos = cursor->CaretPos;
    if (pos == 0 && par->GetPageBreak()) {
        par->SetPageBreak(false);
        FPageBreakRemoved = true;
        FInputReformat = true;
    }
    if (pos == 0 && IsCentredOrRight(par) && !par->HasState(kParCell)) {
        // The first Backspace only takes the centring away. A centring the
        // paragraph inherits is overridden: the next Backspace must join.
        par->DeleteAttr(AttrCode::Alignment);
        if (IsCentredOrRight(par)) par->SetAttr(AttrCode::Alignment, 0);
        par->State().Include(kParChanged);
        FInputReformat = true;
        doc->NotifyEngines(kNotifyParChanged, par, nullptr);
        return;
    }
    const bool insertPoint = ProtectedProp.Contains(PP::ppIsInsertpoint);
    TLXOTextObj* before = pos > 0 ? par->ObjectAt(pos - 1) : nullptr;
    // A closing tag before the caret has three outcomes. In insert-point mode the caret may jump
    // over the field; with field names shown outside that mode the whole field is deleted;
    // otherwise the tag is treated like an ordinary character further down.
    if (IsMergeTag(before, true)) {
        TParagraph* openPar = par;
        int32_t openPos = pos - 1;
        if (insertPoint && (ShowMergeFieldNames || ProtectedProp.Contains(PP::ppIsMergedText))) {
            // The caret jumps to the field's opening tag; nothing is deleted.
            if (before->FindOpeningPos(openPar, openPos))
                cursor->MoveTo(openPar, openPos, false, true);
            return;
        }
        if (ShowMergeFieldNames && !insertPoint) {
            // The field goes in one piece just when it begins in the same paragraph; if not, the
            // key does nothing. With the opening tag at 4 and the caret at 12, eight characters
            // from position 4 go, both tags included, and the caret lands on 4.
            if (before->FindOpeningPos(openPar, openPos) && openPar == par) {
                par->DeleteChars(openPos, pos - openPos);
                cursor->MoveTo(par, openPos, false, true);
                FInputReformat = true;
            }
            return;
        }
    }
    // Backspace is a step to the left followed by a deletion at the new caret. From the start of a
    // paragraph the step leads to the end of the one before, where DeleteAtCaret joins the two.
    // When the caret cannot move, there is nothing to delete.
    if (!cursor->MoveLeft(1, false)) return;
    if (!CheckProtection(cursor->CaretPar, cursor->CaretPos, false).Contains(PM::lxoNoDeleteChar)) {
        bool changed = false;
        DeleteAtCaret(changed);
        // The order of the tests matters: re-wrapping is tried just when the text changed and no
        // layout is pending, because a pending layout breaks the lines anyway. A failed attempt
        // turns into a layout request.
        if (changed && !FInputReformat && !RewrapAfterDeletion(*this, cursor->CaretPar))
            FInputReformat = true;
    }
}

// Delete.
void TLXORTFEnginePaint::InputDelete() {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    cursor->CaretAtLineEnd = false;
    FLastTypedPar = nullptr;
    const bool hadSelection = cursor->HasSelection(true);
    DeleteSelectionForInput();
    TParagraph* par = cursor->CaretPar;
    // Deleting the selection can leave the caret without a paragraph. It is then sent to the start
    // of the text, and the key does nothing more.
    if (!par) {
        cursor->MoveToTextPos(0);
        return;
    }
    if (!hadSelection) {
        const int32_t pos = cursor->CaretPos;
        const int32_t n = par->Count();
        const bool insertPoint = ProtectedProp.Contains(PP::ppIsInsertpoint);
        TLXOTextObj* at = pos < n ? par->ObjectAt(pos) : nullptr;
        // In an empty centred or right-aligned paragraph the first Delete takes the alignment
        // away, like Backspace at the start of a line. Joining with the next paragraph needs
        // another key press. Cells and right-to-left paragraphs keep their alignment here.
        if (pos == 0 && n == 0 && !par->HasState(kParCell) && !par->HasState(kParRightToLeft) &&
            IsCentredOrRight(par)) {
            par->DeleteAttr(AttrCode::Alignment);
            if (IsCentredOrRight(par)) par->SetAttr(AttrCode::Alignment, 0);
            par->State().Include(kParChanged);
            FInputReformat = true;
            doc->NotifyEngines(kNotifyParChanged, par, nullptr);
        } else if (IsMergeTag(at, false) &&
                   ((insertPoint &&
                     (ShowMergeFieldNames || ProtectedProp.Contains(PP::ppIsMergedText))) ||
                    (ShowMergeFieldNames && !insertPoint))) {
            // The counterpart of Backspace on a closing tag: the search runs forward from the
            // opening tag. In insert-point mode the caret jumps behind the closing tag, which may
            // be in another paragraph.
            TParagraph* closePar = par;
            int32_t closePos = pos;
            if (at->FindClosingPos(closePar, closePos)) {
                if (insertPoint) {
                    cursor->MoveTo(closePar, closePos + 1, false, true);
                } else if (closePar == par) {
                    // The closing tag is included, hence the + 1: with the opening tag at 4 and
                    // the closing one at 11, eight characters are removed.
                    par->DeleteChars(pos, closePos + 1 - pos);
                    FInputReformat = true;
                }
            }
        } else if (pos >= n && par->HasState(kParPageBreakAfter)) {
            // A page break can be stored after this paragraph or on the next one, and this branch
            // and the following one cover both. Each takes away just the break and leaves the
            // paragraphs apart, so they must come before the branch that joins.
            par->State().Exclude(kParPageBreakAfter);
            FPageBreakRemoved = true;
            FInputReformat = true;
        } else if (pos >= n && par->NextPar() && par->NextPar()->GetPageBreak()) {
            par->NextPar()->SetPageBreak(false);
            FPageBreakRemoved = true;
            FInputReformat = true;
        } else if (pos < n || par->NextPar()) {
            // This covers both a character under the caret and the join at the paragraph's end,
            // where pos equals n. DeleteAtCaret tells the two apart and makes its own checks for
            // each.
            if (!CheckProtection(par, pos, false).Contains(PM::lxoNoDeleteChar)) {
                bool changed = false;
                DeleteAtCaret(changed);
                if (changed && !FInputReformat && !RewrapAfterDeletion(*this, cursor->CaretPar))
                    FInputReformat = true;
            }
        } else if (par->ParType() == kParTypeReportGroup && !par->NextPar()) {
            if (!CheckProtection(par, pos, false).Contains(PM::lxoNoDeleteChar)) {
                // A group with nothing after it has nothing to join, so the band itself goes. The
                // block is fetched first because the paragraph must not be used once it is
                // deleted; its first paragraph takes the caret when DeletePar names no successor.
                TLXORTFDataBlock* block = par->Block();
                TParagraph* next = par->DeletePar();
                if (!next && block) next = block->GetFirstPar();
                if (next) cursor->MoveTo(next, 0, false, true);
                FInputStructure = true;
                FParRemoved = true;
                FInputReformat = true;
            }
        }
    }
    // Placed outside the branches above, so it also runs after a selection was deleted, when the
    // caret's paragraph may be a different one from before.
    if (GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks) && cursor->CaretPar)
        MeasureParagraph(cursor->CaretPar->Block(), cursor->CaretPar, 0, INT32_MAX);
}

// Enter and page break.
void TLXORTFEnginePaint::InputParagraphBreak(bool pageBreak) {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    // On its own this flag still allows a layout of just the pages around the caret. A selection
    // deleted further down raises FParRemoved as well, and then the whole block is laid out.
    FInputStructure = true;
    TParagraph* par = cursor->CaretPar;
    // Enter in an empty list item ends the list.
    if (par && par->GetAttrInherited(AttrCode::NumberStyle, 0) != 0 && OnlyFieldsAndBlanks(par)) {
        par->DeleteAttr(AttrCode::NumberStyle);
        par->DeleteAttr(AttrCode::NumberLevel);
        int32_t left = 0, first = 0;
        const bool hasLeft = par->FindAttr(AttrCode::IndentLeft, left);
        const bool hasFirst = par->FindAttr(AttrCode::IndentFirst, first);
        if (hasLeft || hasFirst) {
            // The first-line indent is relative to the left one, so their sum is where the item's
            // first line began. A left indent of 720 with a first-line indent of -360 becomes a
            // plain left indent of 360, and the hanging part goes.
            if (left == first) {
                par->DeleteAttr(AttrCode::IndentLeft);
            } else {
                par->SetAttr(AttrCode::IndentLeft, left + first);
            }
            par->DeleteAttr(AttrCode::IndentFirst);
        }
        par->State().Include(kParChanged);
        FInputReformat = true;
        return;
    }
    FLastTypedPar = nullptr;
    DeleteSelectionForInput();
    par = cursor->CaretPar;
    if (!par) return;
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    // Protection.
    TLXOProtectedMode protection;
    if (ProtectedProp.Contains(PP::ppNoEditAfterProtection) && pos >= par->Count()) {
        // At a paragraph's end the character before the caret decides. An empty paragraph has
        // none, so the nearest earlier paragraph with text answers for it, and without one the
        // break is allowed.
        TParagraph* prev = par->Count() > 0 ? par : PrevNonEmpty(par, false);
        if (prev && CheckProtection(prev, prev->Count() - 1, false).Contains(PM::lxoNoOverwrite))
            protection.Include(PM::lxoNoInsertPar);
    } else if (ProtectedProp.Contains(PP::ppInsertBetweenProtectedPar) && pos >= par->Count()) {
        // Nothing forbids a new paragraph between protected paragraphs.
    } else if (pos == 0) {
        // A break at position 0 falls between two paragraphs, so the last character of the earlier
        // one decides. If that is a closing tag, or no earlier paragraph has text, the protection
        // at the start of this paragraph is used instead.
        TParagraph* prev = PrevNonEmpty(par, false);
        TLXOTextObj* last = prev ? prev->ObjectAt(prev->Count() - 1) : nullptr;
        if (prev && !(last && last->HasMode(TLXOTextObjMode::lxomClosing)))
            protection = CheckProtection(prev, prev->Count() - 1, false);
        else
            protection = CheckProtection(par, 0, false);
    } else {
        protection = CheckProtection(par, pos, false);
    }
    if (protection.Contains(PM::lxoNoInsertPar)) return;
    const bool noOutside = EditOptions.Contains(TLXOEditOption::lxoNoEditOutsideTable);
    // The cases below run from the special ones to the plain split, and the first match wins. A
    // page break typed in an empty cell of the first row can thus open a paragraph above the table
    // instead of marking the row. When created stays null, the caret keeps its place.
    TParagraph* created = nullptr;
    TParagraph* row = par->ParType() == kParTypeRow ? par : nullptr;
    TParagraph* cell = par->Cell();
    TParagraph* table = cell ? cell->Table() : nullptr;
    if (par->ParType() == kParTypeReportGroup) {
        // A band cannot be split like text. The new paragraph becomes its first child, or goes in
        // front of it when the band is the first paragraph of the document.
        created = new TParagraph(par->Block());
        if (par->PrevPar())
            par->LinkFirstChild(created);
        else
            par->LinkPrev(created);
        RecordUndo(doc, created, kUndoKindInserted);
    } else if (cell && table && pos == 0 && par->Count() == 0 && cell->Row() == table->FirstRow() &&
               !noOutside &&
               (!table->Prev() || table->Prev()->ParType() == kParTypeTable ||
                (table->Prev()->ParType() >= kParTypeReportGroup &&
                 table->Prev()->ParType() <= kParTypeReportFooter))) {
        // Enter in an empty cell of the first row opens a line above the table. It applies when a
        // table, a band or nothing at all precedes the table, so that no ordinary paragraph is
        // there to type in.
        created = new TParagraph(par->Block());
        table->LinkPrev(created);
        RecordUndo(doc, created, kUndoKindInserted);
    } else if (row) {
        // Without the option, or in the last row, Enter adds a copy of the row and the caret goes
        // to its first cell. With the option and rows still to follow, the table is divided
        // instead.
        const bool breakTable = EditOptions.Contains(TLXOEditOption::lxoBreakTableOnReturnInRow);
        if (!breakTable || !row->Next()) {
            TParagraph* copy = row->DuplicatePar(false, true, false, false);
            if (copy) {
                if (pageBreak) copy->State().Include(kParPageBreak);
                RecordUndo(doc, copy, kUndoKindInserted);
                created = copy->FirstCell() ? copy->FirstCell() : copy;
            }
        } else if (TParagraph* t = row->Table()) {
            // The rows after the caret's row become a table of their own.
            // Undo takes the new table away and gives the first its rows.
            RecordUndo(doc, t, kUndoKindParWithChildren);
            TParagraph* second = t->DuplicatePar(false, false, false, false);
            if (second) {
                // The row has a successor here, since a last row took the copying branch. In a
                // table of five rows with the caret in row 2, rows 3 to 5 are detached as a chain
                // and appended to the new table, while rows 1 and 2 stay. They must be detached
                // before they get a new parent.
                TParagraph* chain = row->Next();
                chain->DetachChain();
                second->AppendChildChain(chain);
                RecordUndo(doc, second, kUndoKindInserted);
                created = second->FirstRow() ? second->FirstRow()->FirstCell() : second;
            }
        }
    } else if (pageBreak && table) {
        // A page break inside a table makes no paragraph: it marks the row, or the whole table
        // when the row is a header row, and in addition the row's first cell. Both states are
        // recorded for undo before they change.
        TParagraph* r = par->Row();
        TParagraph* holder = r && r->HasState(kParHeaderRow) ? table : r;
        if (holder) {
            RecordUndo(doc, holder, kUndoKindState);
            holder->State().Include(kParPageBreak);
        }
        if (r && r->FirstCell()) {
            RecordUndo(doc, r->FirstCell(), kUndoKindState);
            r->FirstCell()->State().Include(kParPageBreak);
        }
        FInputReformat = true;
    } else if (cell && table && pos >= par->Count() && !par->NextPar() && !noOutside &&
               !table->Next()) {
        // At the end of the last cell, with nothing behind the table, Enter leads out of the
        // table. This gives the user a paragraph to go on in, which a split inside the cell would
        // not.
        created = new TParagraph(par->Block());
        // After the outermost table: nothing follows any of them.
        TParagraph* outer = table->OutermostTable();
        (outer ? outer : table)->LinkNext(created);
        RecordUndo(doc, created, kUndoKindInserted);
    } else {
        created = par->SplitAt(pos, false);
        if (created) {
            if (pageBreak) {
                created->State().Include(kParPageBreak);
            } else if (cell && pos >= par->Count()) {
                // An Enter at the end of a cell passes no border codes on.
                for (int32_t code = AttrCode::BorderTypeL; code <= AttrCode::BorderFlags; ++code)
                    created->DeleteAttr(static_cast<uint8_t>(code));
            } else {
                MeasureParagraph(created->Block(), created, 0, INT32_MAX);
            }
        }
    }
    if (created && created != par) {
        // While caret moves are blocked, MoveTo is bypassed and the position is set directly, so
        // the caret still ends up in the new paragraph.
        if (cursor->MovesBlocked) {
            cursor->CaretPar = created;
            cursor->CaretPos = 0;
        } else {
            cursor->MoveTo(created, 0, false, true);
        }
        cursor->CaretAtLineEnd = true;
        // The paragraph end takes the current writing attributes, stored as an index into the
        // attribute cache. A paragraph that has no characters yet carries the look of the typed
        // text this way.
        if (TLXOOwnedCharAttrInterface* writing = doc->WritingAttributes()) {
            if (TLXORTFProps* props = doc->DocumentProps()) {
                TLXOCharAttrEntry entry = writing->Entry();
                created->SetParEndWord(static_cast<uint32_t>(props->AttrCache().AddEntry(entry)));
            }
        }
    }
    // Reached by the branches above even when no paragraph was made. New lines and marks have no
    // place on the pages yet, so re-wrapping in place would not be enough.
    FInputReformat = true;
}

// Text.
void TLXORTFEnginePaint::InputText(const std::string& piece) {
    TLXORTFDataCursor* cursor = GetCursor();
    FLastTypedPar = cursor->CaretPar;
    // The bytes are converted with the keyboard's code page, or with the system's when none is set
    // or the first attempt yields nothing. This happens before the selection is deleted, so input
    // that cannot be converted leaves the selection in place.
    std::u16string wide;
    if (FInputCodePage != 0)
        wide = platform::MultiByteToWide(static_cast<uint32_t>(FInputCodePage), piece);
    if (wide.empty()) wide = platform::MultiByteToWide(platform::GetACP(), piece);
    if (wide.empty()) return;
    DeleteSelectionForInput();
    TParagraph* par = cursor->CaretPar;
    if (!par || par->IsTableOrRowPar()) return;
    // Set a second time because deleting the selection may have moved the caret to another
    // paragraph, and the value from above may then name one that is gone.
    FLastTypedPar = par;
    cursor->CaretAtLineEnd = false;
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    // Must be read before the text goes in. The first characters of an empty paragraph lead to a
    // layout instead of a re-wrap.
    const bool wasEmpty = par->Count() == 0;
    if (!PutTypedText(par, wide)) return;
    if (wasEmpty || ShowMergeFieldNames) FInputReformat = true;
    // Counts UTF-16 units, so a character outside the basic plane adds 2. Together with pos it
    // bounds the quick measuring: one character typed at 20 has positions 15 to 26 measured.
    const int32_t len = static_cast<int32_t>(wide.size());
    const int32_t paddingLeft = par->PaddingLeft;
    // A paragraph in a table is measured whole: its widest word and line
    // size its column, and a few characters around the caret would give
    // the widths of those characters alone.
    if (EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableFastInitOnTyping) || FInputReformat ||
        par->Cell())
        MeasureParagraph(par->Block(), par, 0, INT32_MAX);
    else
        MeasureParagraph(par->Block(), par, std::max(pos - kFastMeasureReach, 0),
                         pos + len + kFastMeasureReach);
    // Measuring can change the left padding, which shifts where the text begins. The old lines no
    // longer fit then, so a layout is requested even for a small edit.
    if (par->PaddingLeft != paddingLeft) FInputReformat = true;
    cursor->CaretPos = std::min(pos + len, par->Count());
    if (!FInputReformat) {
        if (ShowMergeFieldNames || !RewrapInPlace(par)) FInputReformat = true;
    }
}

// Shared by InputText and InsertText. It puts the text in at the caret but leaves the caret and
// the measuring to the caller. False means protection refused the text and the paragraph is
// unchanged.
bool TLXORTFEnginePaint::PutTypedText(TParagraph* par, const std::u16string& text) {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    TLXOProtectedMode protection;
    if (ProtectedProp.Contains(PP::ppNoEditAfterProtection) && pos >= par->Count()) {
        // At a paragraph end the last character before decides: text may
        // not be added to protected text.
        TParagraph* prev = par->Count() > 0 ? par : PrevNonEmpty(par, true);
        if (prev) {
            const TLXOProtectedMode p = CheckProtection(prev, prev->Count() - 1, false);
            if (p.Contains(PM::lxoNoOverwrite)) {
                protection.Include(PM::lxoNoOverwrite);
                protection.Include(PM::lxoNoInsertChar);
            }
        }
    } else {
        protection = CheckProtection(par, pos, false);
    }
    TLXOOwnedCharAttrInterface* writing = doc->WritingAttributes();
    // Inserting and overwriting are forbidden by different protection bits, so a place may refuse
    // one and allow the other. The branch above that looks at the preceding character therefore
    // sets both.
    if (cursor->InsertMode) {
        if (protection.Contains(PM::lxoNoInsertChar)) return false;
        // This is a copy: taking the protected bit out of it below changes the inserted text
        // alone, and the writing attributes keep theirs. The other style bits stay as they are.
        TLXOCharAttrEntry entry = writing ? writing->Entry() : TLXOCharAttrEntry();
        // Text typed next to protected text is not protected itself.
        if (!protection.Empty()) {
            if (entry.Has(AttrCode::CharStyleON)) {
                const uint16_t styleOn = static_cast<uint16_t>(
                    entry.Slot(AttrCode::CharStyleON) &
                    ~(1u << static_cast<uint32_t>(TOneWrtStyle::afsProtected)));
                entry.SetSlot(AttrCode::CharStyleON, styleOn);
            }
        }
        par->InsertTextWithEntry(pos, text, entry);
    } else {
        if (protection.Contains(PM::lxoNoOverwrite)) return false;
        par->OverwriteText(pos, text, writing ? writing->GetCharAttrIndex() : 0);
    }
    return true;
}

// ---- Insertions and deletions for the editor ----

bool TLXORTFEnginePaint::InsertText(const std::u16string& text, bool reformat) {
    // The entry point for text that is already Unicode. It goes in as one piece without looking
    // for control characters, and it has an undo step of its own. Without reformat nothing is
    // measured or painted, so the caller has to see to that.
    TLXORTFDataCollection* doc = GetRTFData();
    TLXORTFDataCursor* cursor = GetCursor();
    doc->TypedSinceLoad = true;
    if (!cursor || !cursor->CaretPar) return false;
    FLastTypedPar = cursor->CaretPar;
    const bool savedUndo = FTypingUndo;
    FTypingUndo = savedUndo || EditOptions.Contains(TLXOEditOption::lxoActivateUndo);
    const bool group = FTypingUndo && doc->UndoRecordingOn();
    if (group) {
        doc->StartNewUndoStep();
        doc->BeginUndoGroup();
        doc->AddUndo(cursor->CaretPar, kUndoKindCaret, 1, nullptr, false);
    }
    struct TClose {
        TLXORTFDataCollection* Doc;
        bool Open;
        bool& Flag;
        bool Saved;
        ~TClose() {
            Flag = Saved;
            if (!Open) return;
            try {
                Doc->EndUndoGroup();
            } catch (...) {
            }
        }
    } close{doc, group, FTypingUndo, savedUndo};
    DeleteSelectionForInput();
    TParagraph* par = cursor->CaretPar;
    if (!par || par->IsTableOrRowPar()) return false;
    const int32_t pos = std::clamp(cursor->CaretPos, 0, par->Count());
    if (!PutTypedText(par, text)) return false;
    if (reformat) MeasureParagraph(par->Block(), par, 0, INT32_MAX);
    cursor->CaretPos = std::min(pos + static_cast<int32_t>(text.size()), par->Count());
    if (reformat) {
        // The paragraph has been measured whole just before, as breaking the lines needs current
        // widths. If they cannot be kept in place, the whole block is laid out; a range of pages
        // is not tried here.
        if (RewrapInPlace(par)) {
            SetDesktopBufferValid(false);
            InvalidateEditor(par);
            return true;
        }
        doc->NotifyEngines(kNotifyFullReformat, nullptr, nullptr);
    }
    return true;
}

// Deletes the selection, the character at the caret, the break to the next paragraph or an empty
// paragraph, whichever applies. changed tells the caller that the document was altered. Structural
// cases also raise FInputReformat, while a plain character leaves the choice between re-wrapping
// and layout to the caller.
bool TLXORTFEnginePaint::DeleteAtCaret(bool& changed) {
    changed = false;
    TLXORTFDataCollection* doc = GetRTFData();
    TLXORTFDataCursor* cursor = GetCursor();
    if (!cursor) return false;
    TParagraph* par = cursor->CaretPar;
    // Inside a report group the deletion is bracketed as a block undo. The object below closes the
    // bracket on each of the several returns.
    const bool inGroup = par && par->ReportGroupOf() && doc->UndoRecordingOn();
    if (inGroup) doc->BeginBlockUndo(1);
    struct TEndBlockUndo {
        TLXORTFDataCollection* Doc;
        bool Open;
        ~TEndBlockUndo() {
            if (!Open) return;
            try {
                Doc->EndBlockUndo();
            } catch (...) {
            }
        }
    } endUndo{doc, inGroup};
    doc->TypedSinceLoad = true;
    TFlagRestore running{FInputRunning, FInputRunning};
    FInputRunning = true;
    if (cursor->HasSelection(true)) {
        if (cursor->DeleteSelection(false, true)) {
            changed = true;
            return true;
        }
    }
    if (!par || par->IsTableOrRowPar() || cursor->CaretPos < 0) return false;
    const int32_t pos = std::min(cursor->CaretPos, par->Count());
    const int32_t n = par->Count();
    bool result = false;
    // An empty cell counts with the paragraphs that have content, so it is not removed as an empty
    // paragraph: that would take a cell out of its row.
    if (n > 0 || par->HasState(kParCell) || par->HasChildren()) {
        if (pos >= n) {
            // For a paragraph with children the text that follows is its first child, not its
            // sibling. A table or row in that place is not joined, and the method then reports no
            // change.
            TParagraph* next = par->HasChildren() ? par->FirstChild() : par->Next();
            if (next && !next->IsTableOrRowPar()) {
                TLXOProtectedMode p = CheckProtection(next, -1, false);
                // With this option a protected last character also shields the paragraph's end, so
                // that no following text can be pulled up against it.
                if (ProtectedProp.Contains(PP::ppNoEditAfterProtection) && n > 0) {
                    const TLXOProtectedMode here = CheckProtection(par, n - 1, false);
                    if (here.Contains(PM::lxoNoOverwrite) || here.Contains(PM::lxoNoDeletePar))
                        p.Include(PM::lxoNoDeletePar);
                }
                if (!p.Contains(PM::lxoNoDeletePar) && par->CombineWithNext()) {
                    changed = true;
                    FInputStructure = true;
                    FParRemoved = true;
                    FInputReformat = true;
                    result = true;
                }
            }
        } else if (!CheckProtection(par, pos, false).Contains(PM::lxoNoDeleteChar)) {
            TLXOTextObj* obj = par->ObjectAt(pos);
            // Embedded objects stay unless the options allow their deletion. The return comes
            // before any change, so changed is still false.
            if (obj && obj->GetObject() && !EditOptions.Contains(TLXOEditOption::lxoObjectDeletion))
                return false;
            bool deleted = false;
            if (obj && obj->HasMode(TLXOTextObjMode::lxomPaired)) {
                TParagraph* partnerPar = par;
                int32_t partnerPos = pos;
                const bool found = obj->HasMode(TLXOTextObjMode::lxomClosing)
                                       ? obj->FindOpeningPos(partnerPar, partnerPos)
                                       : obj->FindClosingPos(partnerPar, partnerPos);
                if (found && partnerPar) {
                    // The later character goes first so that the earlier
                    // position stays valid.
                    if (partnerPar == par && partnerPos < pos) {
                        // With the opening tag at 3 and the closing one at 9, position 9 goes
                        // first and then 3. One character before the caret has gone, so the caret
                        // moves from 9 to 8. In the other direction the partner lies later or in
                        // another paragraph, and the caret position holds.
                        par->DeleteChar(pos);
                        partnerPar->DeleteChar(partnerPos);
                        cursor->CaretPar = par;
                        cursor->CaretPos = pos - 1;
                    } else {
                        partnerPar->DeleteChar(partnerPos);
                        par->DeleteChar(pos);
                    }
                    deleted = true;
                    FInputReformat = true;
                } else {
                    // A tag whose partner cannot be found is deleted alone, like an ordinary
                    // character.
                    deleted = par->DeleteChar(pos);
                }
            } else {
                deleted = par->DeleteChar(pos);
            }
            if (deleted) {
                changed = true;
                result = true;
                SpellCheckParagraph(par, false);
                if (EditorInitializePar) EditorInitializePar(Owner(), this, par, par->Block());
            }
        }
    } else {
        // An empty paragraph goes.
        if (!CheckProtection(par, -1, false).Contains(PM::lxoNoDeletePar)) {
            // Block and neighbours are read now, because the paragraph can no longer be asked once
            // it has been deleted.
            TLXORTFDataBlock* block = par->Block();
            TParagraph* next = par->NextPar();
            TParagraph* firstChild = par->FirstChild();
            // A band stays when an empty paragraph follows it: that one goes.
            TParagraph* gone =
                IsReportBand(par) && next && IsPlainEmpty(next) &&
                        !CheckProtection(next, -1, false).Contains(PM::lxoNoDeletePar)
                    ? next
                    : par;
            if (firstChild && firstChild->ParType() == kParTypeRow) {
                par->SetParType(kParTypeTable);
            } else {
                // The page break and section start go to the paragraph
                // that follows.
                TParagraph* heir = gone->NextPar();
                if (heir && !gone->HasChildren()) {
                    if (gone->GetPageBreak()) heir->SetPageBreak(true);
                    // An heir that starts a section itself keeps its own section; otherwise it
                    // takes over both the mark and the section number, which belong together.
                    if (gone->HasState(kParSectionStart) && !heir->HasState(kParSectionStart)) {
                        heir->State().Include(kParSectionStart);
                        heir->SectionID = gone->SectionID;
                    }
                }
                // When the band stays and the empty paragraph after it goes, the caret goes to the
                // start of the band. Otherwise DeletePar names the place to go on, with the
                // block's first paragraph as the last resort.
                TParagraph* place = par;
                if (gone == par)
                    place = par->DeletePar();
                else
                    gone->DeletePar();
                if (!place && block) place = block->GetFirstPar();
                if (place) cursor->MoveTo(place, 0, false, true);
            }
            changed = true;
            FInputStructure = true;
            FParRemoved = true;
            FInputReformat = true;
            result = true;
        }
    }
    // Joining or deleting may have left the cursor without a paragraph. As long as the block has
    // one, the caret is put there, so the next input finds a place.
    if (!cursor->CaretPar && cursor->GetBlock() && cursor->GetBlock()->GetFirstPar()) {
        cursor->CaretPar = cursor->GetBlock()->GetFirstPar();
        cursor->CaretPos = 0;
    }
    return result;
}

// Removes one character within the caret's paragraph. At its start the method returns false and
// does not join paragraphs. It neither measures, lays out nor repaints, so a caller that needs the
// result on screen must ask for that itself.
bool TLXORTFEnginePaint::DeleteCharBefore() {
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    if (!par || par->IsTableOrRowPar()) return false;
    const int32_t pos = std::min(cursor->CaretPos, par->Count());
    if (pos <= 0) return false;
    const TLXOProtectedMode p = CheckProtection(par, pos - 1, false);
    if (p.Contains(PM::lxoNoOverwrite) || p.Contains(PM::lxoNoDeleteChar)) return false;
    if (!par->DeleteChar(pos - 1)) return false;
    cursor->CaretPos = pos - 1;
    GetRTFData()->TypedSinceLoad = true;
    return true;
}

TParagraph* TLXORTFEnginePaint::LastTypedPar() {
    if (!FLastTypedPar) return nullptr;
    TLXORTFDataCollection* doc = GetRTFData();
    // The stored pointer can outlive its paragraph, so it is handed out just while the document
    // still knows it. A stale one is cleared, and later calls return null at once.
    if (!doc->HasParagraph(FLastTypedPar)) FLastTypedPar = nullptr;
    return FLastTypedPar;
}

}  // namespace richtext
