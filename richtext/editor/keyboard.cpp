// Keyboard input of the editor: key-down messages move the caret, select
// and run editing keys; character messages type text, with a short
// type-ahead while further keys wait, a ring of the last typed characters
// and automatic links made of typed web and mail addresses.
#include <algorithm>
#include <cctype>

#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using E = TLXORTFEnginePaint;

// The shift-state bits of the key table.
constexpr int32_t kShift = 1;
constexpr int32_t kAlt = 2;
constexpr int32_t kCtrl = 4;

// Keeps the three key bits and drops the rest of the set, such as mouse buttons, so that exact
// tests like m == kCtrl work. Ctrl+Shift gives 4 + 1 = 5.
int32_t Mods(platform::TShiftState shift) {
    return static_cast<int32_t>(shift.ToMask() & 7u);
}

// The longest type-ahead.
constexpr size_t kMaxTypeAhead = 10;
// The places of the ring of typed characters.
constexpr int32_t kRingSize = 40;

// The optional-hyphen bit of the character-attribute word.
constexpr uint32_t kOptionalHyphenBit = 1u << 24;

// Clears InputActive when a handler ends, also on exceptions.
class TInputActiveScope {
  public:
    // The flag is not counted: when scopes nest, the end of the inner one already clears it for
    // the outer one.
    explicit TInputActiveScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TInputActiveScope() { FFlag = false; }
    TInputActiveScope(const TInputActiveScope&) = delete;
    TInputActiveScope& operator=(const TInputActiveScope&) = delete;

  private:
    bool& FFlag;
};

// These characters end a link as soon as they are typed. The full stop and the question mark are
// missing because they also occur inside addresses; FinishAutoLink deals with them when they turn
// out to be the last character.
bool IsLinkCloser(char16_t c) {
    return c == u'!' || c == u')' || c == u',' || c == u'>';
}

bool IsTrailingPunctuation(char16_t c) {
    return c == u'!' || c == u')' || c == u',' || c == u'.' || c == u'?' || c == u']' || c == u'}';
}

// Blanks of the word-delete rule: tab, line break, space, no-break space.
bool IsBlankChar(char16_t c) {
    // 13, which CharOf returns at a paragraph end, is not a blank here.
    return c == 9 || c == 10 || c == 32 || c == 160;
}

// The character at Pos (13 at the paragraph end).
char16_t CharOf(const TParagraph* par, int32_t pos) {
    const std::u16string s = par->GetSubText(pos, 1);
    return s.empty() ? char16_t{13} : s[0];
}

std::u16string Lower(std::u16string s) {
    // Only ASCII letters change, which is enough for the address prefixes compared with the
    // result. The bound also keeps the argument of tolower in its valid range.
    for (char16_t& c : s)
        if (c < 128) c = static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::u16string Trim(const std::u16string& s) {
    // Control characters count as blank, a no-break space does not. Text made of blanks alone
    // gives an empty string.
    size_t a = 0, b = s.size();
    while (a < b && s[a] <= 32) ++a;
    while (b > a && s[b - 1] <= 32) --b;
    return s.substr(a, b - a);
}

}  // namespace

// ---- The ring of typed characters ----

void TLXOCustomRtfEdit::PushTypedChar(char16_t ch) {
    // FTypedIndex is the place of the newest character and runs from 1 to 40; 0 means that nothing
    // has been typed yet. Backspace empties the newest place and steps back, from 1 round to 40,
    // so "wwx", backspace, "w" reads as "www" again.
    if (ch == 8) {
        if (FTypedIndex > 0) FTypedChars[static_cast<size_t>(FTypedIndex)] = 0;
        --FTypedIndex;
        if (FTypedIndex < 1) FTypedIndex = kRingSize;
        return;
    }
    // Place 40 is followed by place 1. A pushed 0 is stored like a character and acts as a barrier
    // for GetTypedChars, which is how callers cut off text typed before a caret move.
    if (FTypedIndex == kRingSize) FTypedIndex = 0;
    ++FTypedIndex;
    FTypedChars[static_cast<size_t>(FTypedIndex)] = ch;
}

// Returns the newest characters in typing order, at most 40. A negative count also stops at the
// start of the word. After "mail bob@site", a count of 3 gives "ite" and -40 gives "bob@site".
std::u16string TLXOCustomRtfEdit::GetTypedChars(int32_t count) const {
    const bool wordMode = count < 0;
    const int32_t wanted = std::min(std::abs(count), kRingSize);
    std::u16string result;
    if (FTypedIndex <= 0) return result;
    int32_t i = FTypedIndex;
    // The bound on places read ends the loop even when the ring is full and holds no 0.
    for (int32_t read = 0; read < kRingSize && static_cast<int32_t>(result.size()) < wanted;
         ++read) {
        const char16_t c = FTypedChars[static_cast<size_t>(i)];
        if (c == 0) break;
        if (wordMode && (c < u'!' || c == u'!' || c == u'(' || c == u')' || c == u',' || c == u'?'))
            break;
        // The ring is read from newest to oldest, so each character goes in front.
        result.insert(result.begin(), c);
        if (--i < 1) i = kRingSize;
    }
    return result;
}

// ---- Automatic links ----

void TLXOCustomRtfEdit::StartAutoLink(int32_t back) {
    // The characters still waiting ahead belong to the address.
    FlushTypeAhead();
    // A caret already inside a link starts no second one within it.
    if (HyperlinkAtCP()) return;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar || back <= 0 || cursor->CaretPos < back || !CanEdit()) return;
    TParagraph* par = cursor->CaretPar;
    const int32_t end = cursor->CaretPos;
    // The rest of the address will be typed directly in front of the closing object, so input has
    // to insert and not overwrite.
    cursor->InsertMode = true;
    cursor->HideSelection();
    TLXOObjectEnv* env = GetObjectEnv();
    // The opening object before the typed address, the closing one behind
    // it; the target of the link is its own text.
    cursor->MoveTo(par, end - back, false, false);
    TLXOTextObj* opening =
        env->InsertTextObjectAtCursor(TLXOTextObjType::lxoobjHyperlink, true, false);
    if (!opening) return;
    // The opening object takes up one position and pushes the text along. With "www" at 0 to 2,
    // back and end are both 3: the opening object lands at 0, the text at 1 to 3 and the closing
    // object at 4, which is end + 1.
    cursor->MoveTo(par, end + 1, false, false);
    TLXOTextObj* closing =
        env->InsertTextObjectAtCursor(TLXOTextObjType::lxoobjHyperlink, true, true);
    if (!closing) return;
    // The shared tag pairs the two objects.
    closing->Tag = opening->NewTag();
    TLXOTextObjModes mode = opening->Mode;
    // This mode marks the link as one whose target is its text; FinishAutoLink leaves links
    // without it alone.
    mode.Include(TLXOTextObjMode::lxomLinkIsText);
    opening->SetModeFlags(mode);
    // Puts the caret on the closing object, so that the following characters still fall inside the
    // link.
    cursor->MoveTo(par, end + 1, false, true);
    // From now on blanks, closers, Tab, Return and Escape call FinishAutoLink.
    FLinkTyping = true;
    ChangeApplied();
}

// Ends the typing of a link: an empty one is removed, a trailing punctuation mark is moved out,
// and otherwise the caret steps behind the closing object. The flag is cleared first, so each
// early return also leaves link typing.
void TLXOCustomRtfEdit::FinishAutoLink() {
    FLinkTyping = false;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return;
    // If the caret no longer stands on the closing object, for instance after an arrow key, the
    // link stays as it is.
    TLXOTextObj* at = cursor->GetObjectAtCP();
    if (!at || at->Type != TLXOTextObjType::lxoobjHyperlink ||
        !at->HasMode(TLXOTextObjMode::lxomClosing))
        return;
    TLXOTextObj* opening = at->FindOpening();
    if (!opening || !opening->HasMode(TLXOTextObjMode::lxomLinkIsText)) return;
    FlushTypeAhead();
    TParagraph* par = cursor->CaretPar;
    // Read only after the flush, because characters that were still waiting lengthen the text and
    // shift the closing object.
    const int32_t closePos = cursor->CaretPos;
    const int32_t openPos = opening->Paragraph() == par ? opening->GetCharPos() : -1;
    const std::u16string text =
        openPos >= 0 ? Trim(par->GetSubText(openPos + 1, closePos - openPos - 1)) : u"x";
    if (text.empty()) {
        RemoveHyperlink(false);
        return;
    }
    // The second test makes sure the mark lies inside the link and is not the opening object
    // itself.
    if (closePos > 0 && closePos - 1 > openPos &&
        IsTrailingPunctuation(CharOf(par, closePos - 1))) {
        // The mark and the closing object change places.
        const char16_t mark = CharOf(par, closePos - 1);
        cursor->MoveTo(par, closePos - 1, false, false);
        InputString(std::string(1, static_cast<char>(127)));
        cursor->MoveTo(par, closePos, false, false);
        InputWideString(std::u16string(1, mark));
        ChangeApplied();
        return;
    }
    cursor->MoveTo(par, closePos + 1, false, true);
    ShowCursor();
}

// Called before the key enters the ring or the text, so the comparisons cover only what came
// before it: "https:/" is matched when the second slash arrives. The key itself is typed
// afterwards and lands inside the new link.
void TLXOCustomRtfEdit::CheckAutoLink(char16_t key) {
    if (key == u'.') {
        if (Lower(GetTypedChars(3)) == u"www") {
            StartAutoLink(3);
            return;
        }
        // A mail address is recognised at the first full stop after the @: "bob@site" followed by
        // "." starts a link 8 characters back.
        const std::u16string word = GetTypedChars(-40);
        if (word.find(u'@') != std::u16string::npos)
            StartAutoLink(static_cast<int32_t>(word.size()));
    } else if (key == u'/') {
        const std::u16string last = Lower(GetTypedChars(7));
        if (last == u"https:/") {
            StartAutoLink(7);
            return;
        }
        // Up to seven characters were read, so shorter prefixes are compared with the tail: "
        // http:/" matches on its last six.
        const std::u16string six = last.size() >= 6 ? last.substr(last.size() - 6) : last;
        if (six == u"http:/" || six == u"link:/") {
            StartAutoLink(6);
            return;
        }
        const std::u16string five = last.size() >= 5 ? last.substr(last.size() - 5) : last;
        if (five == u"ftp:/") StartAutoLink(5);
    } else if (key == u':') {
        if (Lower(GetTypedChars(6)) == u"mailto") StartAutoLink(6);
    }
}

// ---- Word completion ----

void TLXOCustomRtfEdit::DoCompleteWord(char16_t& lastChar) {
    FCompletingWord = true;
    CompletingWord = true;
    WordCorrected = false;
    try {
        bool ignore = false;
        if (WordCompletionHook) WordCompletionHook(this, lastChar, ignore);
        if (!ignore && AfterCompleteWordEvent) AfterCompleteWordEvent(this, lastChar);
    } catch (...) {
        FCompletingWord = false;
        CompletingWord = false;
        throw;
    }
    FCompletingWord = false;
    CompletingWord = false;
}

// ---- Key-down ----

void TLXOCustomRtfEdit::KeyDown(uint16_t& key, platform::TShiftState shift) {
    // Kept in a field because KeyPress receives no shift state and has to tell a plain space or
    // backspace from one with modifiers.
    FKeyShiftState = platform::TShiftState::FromMask(shift.ToMask() & 7u);
    // Ctrl and Shift on their own do not end the drag.
    if (FPaintEngine->DragLineKind() != 0 && key != platform::VK_CONTROL &&
        key != platform::VK_SHIFT) {
        // A key ends a table border drag.
        FPaintEngine->SetDragLine(0, 0);
        FResizePar = nullptr;
    }
    TLXOCustomRTFControl::KeyDown(key, shift);
    // The inherited handler gets the key by reference; a key it set to 0 is taken as dealt with.
    if (key == 0 || InputSuspended || !FPaintEngine->HasRTFData()) return;
    TInputActiveScope active(FInputActive);
    DispatchKey(key, FKeyShiftState);
    // The arrow keys have adjacent codes, and so do Page Up, Page Down, End and Home below. A key
    // that a handler set to 0 falls into neither range.
    if (key >= platform::VK_LEFT && key <= platform::VK_DOWN) {
        if (HasSelection()) {
            Update();
        } else {
            ShowCursor();
            PushTypedChar(0);
        }
    } else if (key >= platform::VK_PRIOR && key <= platform::VK_HOME) {
        if (LinkedView && !LinkedView->Destroying()) LinkedView->StartDelayTimer(17);
    }
}

// Closes a caret movement: the attributes are read at the new place, later typing becomes an undo
// step of its own, and the barrier in the ring stops characters from two places being joined into
// one word.
void TLXOCustomRtfEdit::AfterCaretKey() {
    if (TLXORTFDataCursor* cursor = Cursor()) cursor->ReadCPAttr();
    GetDataCollection()->StartNewUndoStep();
    PushTypedChar(0);
}

void TLXOCustomRtfEdit::DispatchKey(uint16_t& key, platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    switch (key) {
        case platform::VK_BACK:
            KeyBackspace(shift);
            break;
        case platform::VK_TAB:
            KeyTab(shift);
            break;
        case platform::VK_RETURN:
            KeyReturn(shift);
            break;
        case platform::VK_ESCAPE:
            KeyEscape();
            break;
        case platform::VK_SPACE:
            KeySpace(shift);
            break;
        case platform::VK_PRIOR:
        case platform::VK_NEXT:
            KeyPage(key == platform::VK_NEXT, shift);
            break;
        case platform::VK_END:
        case platform::VK_HOME:
            KeyHomeEnd(key == platform::VK_END, shift);
            break;
        case platform::VK_LEFT:
        case platform::VK_RIGHT:
        case platform::VK_UP:
        case platform::VK_DOWN:
            KeyArrow(key, shift);
            break;
        case platform::VK_INSERT:
            KeyInsert(shift);
            break;
        case platform::VK_DELETE:
            KeyDelete(shift);
            break;
        case platform::VK_SUBTRACT:
        case platform::VK_OEM_MINUS:
            if (m == kCtrl) KeyOptionalHyphen(key);
            break;
        // The modifiers are compared exactly, so Ctrl+Alt, which is also what AltGr produces on
        // Windows, triggers nothing here.
        case 'Z':
            if (m == (kCtrl | kShift) &&
                FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateRedoHotkey)) {
                Redo();
            } else if (m == kCtrl &&
                       FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateUndoHotkey)) {
                Undo();
                // Undo changes the text behind the ring's back, so what was typed before must not
                // count any longer.
                PushTypedChar(0);
            }
            break;
        case 'Y':
            if (m == kCtrl &&
                FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateRedoHotkey))
                Redo();
            break;
        case 'A':
            if (m == kCtrl) SelectAll();
            break;
        default:
            break;
    }
}

// Handles Backspace with Alt or Ctrl only. A plain one does nothing here and reaches KeyPress as
// character 8.
void TLXOCustomRtfEdit::KeyBackspace(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    const TLXOEditOptions& options = FPaintEngine->EditOptions;
    // Tested before the undo branch, which would otherwise take every combination with Alt.
    if ((m & kAlt) && (m & kShift) && options.Contains(TLXOEditOption::lxoActivateRedoHotkey)) {
        Redo();
        return;
    }
    if (m & kAlt) {
        if (options.Contains(TLXOEditOption::lxoActivateUndoHotkey)) Undo();
        return;
    }
    if (!(m & kCtrl) || !CanEdit()) return;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return;
    FlushTypeAhead();
    bool deleted = false;
    // Evaluated anew for each test, since every deletion moves the caret.
    auto before = [cursor] { return CharOf(cursor->CaretPar, cursor->CaretPos - 1); };
    // Blanks go first, then the word before them: "one two  " becomes "one ". A line break stops
    // both loops, so directly behind one the key deletes nothing. A refused deletion ends the loop
    // as well.
    while (cursor->CaretPos > 0 && IsBlankChar(before()) && before() != 10 &&
           FPaintEngine->DeleteCharBefore())
        deleted = true;
    while (cursor->CaretPos > 0 && before() > 32 && FPaintEngine->DeleteCharBefore())
        deleted = true;
    if (deleted) {
        ChangeApplied();
        DoChange();
        return;
    }
    if (cursor->CaretPos != 0) return;
    // At a paragraph start the paragraph joins the one before.
    if (cursor->MoveLeft(1, false)) {
        InputString(std::string(1, static_cast<char>(127)));
        DoChange();
        ShowCursor();
    }
}

void TLXOCustomRtfEdit::KeyTab(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if (m == (kCtrl | kShift)) {
        PostUpdate(51);
        return;
    }
    // Comes before the WantTabs and read-only tests, so moving between edit fields does not depend
    // on either. Ctrl alone decides the direction.
    if (FPaintEngine->EditOptionsEx.Contains(lxoTABMovesToNextEditField)) {
        std::string name;
        if (m & kCtrl)
            PrevEditField(false, name);
        else
            NextEditField(false, name);
        return;
    }
    if (!WantTabs()) return;
    // Ctrl+Tab is left out, so it types a tab character into a cell. Moving between cells comes
    // before the read-only test and works there too.
    if (m != kCtrl &&
        FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoSpreadsheetCursorMovement) &&
        InTable()) {
        if (FLinkTyping) FinishAutoLink();
        MoveToCellByTab(m == kShift);
        return;
    }
    if (GetReadonly()) return;
    if (FLinkTyping) FinishAutoLink();
    GetDataCollection()->StartNewUndoStep();
    InputString("\t");
    DoChange();
    ShowCursor();
}

// Looks for the neighbouring cell, then for the nearest cell of the adjacent row, then for the
// paragraph outside the table unless lxoNoEditOutsideTable forbids that. Shift+Tab in the first
// cell of row 2 thus goes to the last cell of row 1.
void TLXOCustomRtfEdit::MoveToCellByTab(bool back) {
    TParagraph* par = CurrentParagraph();
    TParagraph* cell = par ? par->Cell() : nullptr;
    if (!cell) return;
    TParagraph* table = cell->Table();
    const bool noOutside =
        FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoNoEditOutsideTable);
    TParagraph* target = nullptr;
    if (back) {
        target = cell->Prev();
        if (!target && cell->Row() && cell->Row()->Prev())
            target = cell->Row()->Prev()->LastChild();
        if (!target) {
            if (noOutside) return;
            target = table ? table->PrevPar() : nullptr;
        }
    } else {
        TParagraph* next = cell->Next();
        if (!next && cell->Row() && cell->Row()->Next()) next = cell->Row()->Next()->FirstChild();
        // Tab in the very last cell adds a row instead of leaving the table. This is tested before
        // lxoNoEditOutsideTable, so rows can be added under that option as well.
        if (!next && FPaintEngine->EditOptions.Contains(lxoAutoInsertRow) && CanEdit()) {
            InsertRowBelow();
            DoChange();
            return;
        }
        target = next;
        if (!target) {
            if (noOutside) return;
            target = table ? table->NextSiblingOrUp() : nullptr;
        }
    }
    if (!target) return;
    // A cell's text lies in the cell itself or in its first paragraph.
    TParagraph* place = target;
    // The target may itself be a table or a row, for example when another table borders on this
    // one. The caret needs a paragraph with text, so the first children are followed down.
    while (place->ParType() == kParTypeTable || place->ParType() == kParTypeRow) {
        if (!place->FirstChild()) break;
        place = place->FirstChild();
    }
    TLXORTFDataCursor* cursor = GetCursor();
    cursor->HideSelection();
    if (!cursor->MoveTo(place, 0, false, true)) return;
    cursor->ReadCPAttr();
    // Selecting the content lets the next typed character replace it; an empty cell just receives
    // the caret.
    if (!FPaintEngine->EditOptionsEx.Contains(lxoDontSelectCellOnSpreadsheetMovement) &&
        place->Count() > 0) {
        cursor->BeginSelectionAt(place, 0);
        cursor->SelectTo(place, place->Count(), false);
        cursor->Extending = false;
        Invalidate();
    }
    ShowCursor();
}

void TLXOCustomRtfEdit::KeyReturn(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    // In a read-only report, Return folds or unfolds the caret's group
    // (its collapsed bit is that of a hidden row).
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    // Runs before the WantReturns test, so groups fold even in an editor that takes no Return
    // keys. A band paint handler must be installed.
    if (GetReadonly() && par && par->ParType() == kParTypeReportGroup &&
        GetDataCollection()->OnPaintReportBand) {
        par->State().Set(kParHiddenRow, !par->State().Has(kParHiddenRow));
        ReformatAll(false, false);
        Repaint();
    }
    if (!WantReturns || !CanEdit()) return;
    // Ended before the break goes in, so that the break falls behind the link.
    if (FLinkTyping) FinishAutoLink();
    PushTypedChar(13);
    GetDataCollection()->StartNewUndoStep();
    // 13 starts a paragraph; Shift sends 10, a line feed, and Ctrl sends 12, a form feed. With
    // both keys held Shift wins.
    char c = 13;
    if (m & kShift)
        c = 10;
    else if (m & kCtrl)
        c = 12;
    InputString(std::string(1, c));
    DoChange();
    ShowCursor();
}

void TLXOCustomRtfEdit::KeyEscape() {
    if (FLinkTyping) FinishAutoLink();
    TLXORTFDataCursor* cursor = Cursor();
    TLXORTFDataBlock* block = cursor ? cursor->GetBlock() : nullptr;
    // Escape leads back to the start of the body only from a block other than the displayed one,
    // and not when the caret is in a body block already.
    if (!block || block == FPaintEngine->GetDisplayedBlock()) return;
    const TLXOPagePropertyKind kind = block->Kind();
    if (kind == TLXOPagePropertyKind::lxoIsBody) return;
    TLXORTFDataBlock* body = FPaintEngine->GetBodyBlock();
    if (!body) return;
    cursor->HideSelection();
    cursor->SetBlock(body);
    cursor->MoveTo(body->GetFirstPar(), 0, false, true);
    cursor->ReadCPAttr();
    ShowCursor();
}

// Handles the space bar with modifiers only. Shift types an ordinary space and Ctrl+Shift a
// no-break space. KeyPress takes a space only with an empty shift state, so these are not entered
// twice.
void TLXOCustomRtfEdit::KeySpace(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if (m == kCtrl) {
        PostUpdate(50);
        return;
    }
    if ((m != kShift && m != (kCtrl | kShift)) || !CanEdit()) return;
    if (FLinkTyping) FinishAutoLink();
    if (m == kShift)
        InputString(" ");
    else
        InputWideString(std::u16string(1, char16_t{160}));
    DoChange();
    ShowCursor();
    GetDataCollection()->StartNewUndoStep();
}

void TLXOCustomRtfEdit::KeyPage(bool down, platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if ((m & kAlt) || m == (kCtrl | kShift)) return;
    // Ctrl scrolls the view by a page and does not move the cursor itself.
    if (m == kCtrl) {
        Perform(platform::WM_VSCROLL, down ? platform::SB_PAGEDOWN : platform::SB_PAGEUP, 0);
        PushTypedChar(0);
        return;
    }
    if (m != 0 && m != kShift) return;
    if (m == 0) HideSelection();
    MoveCursor(down ? E::kMovePageDown : E::kMovePageUp, m == kShift);
    AfterCaretKey();
}

bool TLXOCustomRtfEdit::CaretAtTextStart() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar || cursor->CaretPos != 0 || !cursor->GetBlock()) return false;
    TParagraph* first = cursor->GetBlock()->GetFirstPar();
    if (cursor->CaretPar == first) return true;
    // The first paragraph of a table that starts the block.
    if (!first || first->ParType() != kParTypeTable) return false;
    // The first cell's text lies below the table and its row, so the first children are followed
    // down before the comparison with the caret.
    TParagraph* p = first;
    while (p && p->FirstChild()) p = p->FirstChild();
    return p == cursor->CaretPar;
}

bool TLXOCustomRtfEdit::CaretAtTextEnd() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar && cursor->CaretPos >= cursor->CaretPar->Count() &&
           cursor->CaretPar->NextPar() == nullptr;
}

void TLXOCustomRtfEdit::KeyHomeEnd(bool end, platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if (m & kAlt) return;
    // Dropping the old selection first gives the new one its anchor at the caret. Otherwise
    // Ctrl+Shift+End at the text start would extend from an older anchor and miss part of the
    // text.
    if (m == (kCtrl | kShift) && (end ? CaretAtTextStart() : CaretAtTextEnd())) {
        // From one end of the text to the other: the whole text selected,
        // the caret where the key sends it.
        HideSelection();
        MoveCursor(end ? E::kMoveTextEnd : E::kMoveTextStart, true);
        AfterCaretKey();
        ShowCursor();
        return;
    }
    if (!(m & kShift)) HideSelection();
    const uint8_t kind = end ? ((m & kCtrl) ? E::kMoveTextEnd : E::kMoveLineEnd)
                             : ((m & kCtrl) ? E::kMoveTextStart : E::kMoveLineStart);
    MoveCursor(kind, (m & kShift) != 0);
    AfterCaretKey();
    ShowCursor();
}

void TLXOCustomRtfEdit::KeyArrow(uint16_t key, platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    const bool extend = (m & kShift) != 0;
    const bool ctrl = (m & kCtrl) != 0;
    if (!extend) HideSelection();
    // Has to come before the move, while the caret is still in the edited paragraph.
    FPaintEngine->SpellCheckEditedPar();
    switch (key) {
        case platform::VK_LEFT:
            MoveCursor(ctrl ? E::kMoveWordLeft : E::kMoveCharLeft, extend);
            break;
        case platform::VK_RIGHT:
            MoveCursor(ctrl ? E::kMoveWordRight : E::kMoveCharRight, extend);
            break;
        case platform::VK_UP:
            // In the first line Shift+Up cannot go higher, so the selection is extended to the
            // line start instead; Shift+Down mirrors this with the line end.
            if (!MoveCursor(E::kMoveLineUp, extend) && extend) MoveCursor(E::kMoveLineStart, true);
            break;
        case platform::VK_DOWN: {
            // In a cell's last line the caret goes to the line end instead
            // of leaving the cell.
            TLXORTFDataCursor* cursor = Cursor();
            TParagraph* par = cursor ? cursor->CaretPar : nullptr;
            bool lineEnd = false;
            // The caret must still be short of the paragraph end. The first Down goes to the line
            // end, and a second one then leaves the cell by the ordinary line move.
            if (par && GetActiveCell() && cursor->CaretPos < par->Count() &&
                par->LineOfPos(cursor->CaretPos, cursor->CaretAtLineEnd) == par->LineCount() - 1 &&
                !par->HasChildren() && (par->HasState(10) || par->Next() == nullptr))
                lineEnd = true;
            if (lineEnd)
                MoveCursor(E::kMoveLineEnd, extend);
            else if (!MoveCursor(E::kMoveLineDown, extend) && extend)
                MoveCursor(E::kMoveLineEnd, true);
            break;
        }
        default:
            break;
    }
    AfterCaretKey();
}

void TLXOCustomRtfEdit::KeyInsert(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if (m == kShift) {
        if (CanEdit()) {
            Paste(0);
            DoChange();
        }
        return;
    }
    if ((m & kCtrl) && !(m & kShift)) {
        CopyToClipboard(false);
        return;
    }
    if (m != 0) return;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return;
    TParagraph* par = cursor->CaretPar;
    // In a report group a plain Insert adds an empty child paragraph and puts the caret there
    // instead of switching the input mode.
    if (CanEdit() && par && par->ParType() == kParTypeReportGroup) {
        TParagraph* child = new TParagraph(cursor->GetBlock());
        par->AppendChild(child);
        ChangeApplied();
        DoChange();
        cursor->MoveTo(child, 0, false, true);
        ShowCursor();
        return;
    }
    // lxoAlwaysInsert blocks only the way out of insert mode; an editor that is overwriting can
    // still return to inserting.
    if (!(cursor->InsertMode && FPaintEngine->EditOptions.Contains(lxoAlwaysInsert)))
        cursor->InsertMode = !cursor->InsertMode;
    DoEditStateChanged(cursor->HasSelection(true), CanPaste(), cursor->GetSelectionContents());
    ShowCursor();
}

// Counts what Ctrl+Delete removes so that the spacing stays right. In "one two" a caret at 0 gives
// 4 and leaves "two"; at 1 it gives 2 and leaves "o two"; at 3, behind "one", it gives 4 and
// leaves "one".
int32_t TLXOCustomRtfEdit::WordDeleteCount() {
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    if (!par) return 1;
    const int32_t pos = cursor->CaretPos;
    auto white = [par](int32_t p) { return par->IsWhiteSpaceAt(p); };
    int32_t n = 0;
    const int32_t len = par->Count();
    // A paragraph start counts like a blank before the caret, so the first word goes together with
    // the blanks behind it.
    const bool beforeWhite = pos == 0 || white(pos - 1);
    if (white(pos)) {
        while (pos + n < len && white(pos + n)) ++n;
        if (!beforeWhite)
            while (pos + n < len && !white(pos + n)) ++n;
    } else {
        while (pos + n < len && !white(pos + n)) ++n;
        if (beforeWhite)
            while (pos + n < len && white(pos + n)) ++n;
    }
    // At the paragraph end nothing is counted, yet one delete must still be sent to act on the
    // paragraph break.
    return std::max(1, n);
}

void TLXOCustomRtfEdit::KeyDelete(platform::TShiftState shift) {
    const int32_t m = Mods(shift);
    if (!CanEdit()) return;
    if (m == kShift) {
        GetDataCollection()->StartNewUndoStep();
        if (HasSelection()) CutToClipboard();
        DoChange();
        ShowCursor();
        return;
    }
    if (m & kCtrl) {
        GetDataCollection()->StartNewUndoStep();
        if (HasSelection()) {
            CutToClipboard();
            DoChange();
            ShowCursor();
            return;
        }
        // Counted once before the loop, since the text at the caret changes with each deletion.
        const int32_t n = WordDeleteCount();
        for (int32_t i = 0; i < n; ++i) InputString(std::string(1, static_cast<char>(127)));
        DoChange();
        ShowCursor();
        return;
    }
    GetDataCollection()->StartNewUndoStep();
    InputString(std::string(1, static_cast<char>(127)));
    DoChange();
    ShowCursor();
}

void TLXOCustomRtfEdit::KeyOptionalHyphen(uint16_t& key) {
    if (!GetDataCollection()->FormatOptions.Contains(TLXOFormatOption::lxoUseHyphenation) ||
        !CanEdit())
        return;
    // The key is consumed from here on, even when the caret stands at a place that takes no
    // hyphen.
    key = 0;
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    if (!par || cursor->CaretPos >= par->Count() || par->IsWordDelimiterAt(cursor->CaretPos))
        return;
    // The bit is flipped, so pressing the key again at the same place removes the hyphen.
    SetCPAttrWord(GetCPAttrWord() ^ kOptionalHyphenBit);
    par->SetLineCount(0);
    ReformatAll(false, false);
    DoChange();
    FPaintEngine->Repaint();
}

// ---- Characters ----

void TLXOCustomRtfEdit::FlushTypeAhead() {
    if (FPaintEngine->PendingInput.empty()) return;
    InputString("");
    DoChange();
    ShowCursor();
}

bool TLXOCustomRtfEdit::TypeCharacter(char16_t key) {
    if (!FPaintEngine->EditOptionsEx.Contains(lxoDisableAutoCharsetSelection))
        FPaintEngine->UpdateKeyboardCodePage();
    std::string& pending = FPaintEngine->PendingInput;
    if (key < 128) {
        platform::TMsg waiting;
        // A character waits only while another key-down is queued, fewer than ten are waiting and
        // no mouse message is queued. Ten fast keys can thus share one update, and the text is in
        // place before a click moves the caret. The messages are only looked at, not removed.
        if (pending.size() < kMaxTypeAhead &&
            platform::PeekMessage(waiting, this, platform::WM_KEYDOWN, platform::WM_KEYDOWN,
                                  false) &&
            !platform::PeekMessage(waiting, this, platform::WM_MOUSEFIRST, platform::WM_MOUSEWHEEL,
                                   false)) {
            pending.push_back(static_cast<char>(key));
            // Returning true also keeps KeyPress from flushing at its end, which would undo the
            // waiting.
            return true;
        }
        InputString(std::string(1, static_cast<char>(key)));
    } else {
        // Beyond ASCII the character goes in as it is, after what waits.
        FlushTypeAhead();
        InputWideString(std::u16string(1, key));
    }
    DoChange();
    ShowCursor();
    return true;
}

void TLXOCustomRtfEdit::KeyPress(char16_t& key) {
    TLXOCustomRTFControl::KeyPress(key);
    WordCorrected = false;
    // The link is ended before the space is entered, so the space lands behind it.
    if (FLinkTyping && key == u' ') FinishAutoLink();
    // Ctrl+C, character 3, still works in a read-only editor. Characters already waiting are
    // entered before the key is dropped.
    if (InputSuspended || !FPaintEngine->HasRTFData() || (GetReadonly() && key != 3)) {
        FlushTypeAhead();
        return;
    }
    TInputActiveScope active(FInputActive);
    bool handled = false;
    try {
        if (key > 31) {
            const bool linkChar = key == u'.' || key == u'/' || key == u':';
            // With link detection on, these three characters go to CheckAutoLink and skip word
            // completion.
            if (FPaintEngine->EditOptions.Contains(lxoAutoDetectHyperlinks) && linkChar) {
                CheckAutoLink(key);
            } else if (key < 256 && TParagraph::IsWordDelimiter(key)) {
                // Keys typed ahead of the delimiter go in first, so that the
                // completed word stands before the caret.
                FlushTypeAhead();
                DoCompleteWord(key);
                // After a correction the space is entered here, and the WordCorrected test further
                // down keeps it from being entered a second time.
                if (WordCorrected && key == u' ') {
                    PushTypedChar(0);
                    InputString(" ");
                    DoChange();
                    GetDataCollection()->StartNewUndoStep();
                }
            }
            if (FLinkTyping && IsLinkCloser(key)) FinishAutoLink();
            // Comes after CheckAutoLink, which expects the ring to end with the character before
            // this key.
            PushTypedChar(key);
            if (key != 127 && CanEdit() && CheckHasBody()) {
                if (key > 32) {
                    handled = TypeCharacter(key);
                } else if (!WordCorrected && FKeyShiftState.Empty()) {
                    if (FLinkTyping) FinishAutoLink();
                    InputString(" ");
                    DoChange();
                    ShowCursor();
                    // Each space closes an undo step, so typed text is undone roughly word by
                    // word.
                    GetDataCollection()->StartNewUndoStep();
                    handled = true;
                }
            }
        } else if (key == 8) {
            const int32_t m = Mods(FKeyShiftState);
            if (!(m & (kAlt | kCtrl)) && CanEdit()) {
                std::string& pending = FPaintEngine->PendingInput;
                // While characters wait, backspace takes back the last of them and leaves the text
                // alone. With "ab" waiting, "a" remains and is entered by the flush at the end.
                if (pending.empty())
                    InputString(std::string(1, static_cast<char>(8)));
                else
                    pending.pop_back();
                DoChange();
                ShowCursor();
                PushTypedChar(8);
                key = 0;
            }
        } else if (key == 27) {
            if (FLinkTyping) FinishAutoLink();
            HideSelection();
        } else if ((key == 3 || key == 22 || key == 24) && !(Mods(FKeyShiftState) & kShift)) {
            // Ctrl+C, Ctrl+V and Ctrl+X.
            if (key == 3) {
                CopyToClipboard(false);
            } else if (key == 22) {
                if (CheckHasBody() && CanEdit()) {
                    Paste(0);
                    DoChange();
                }
            } else if (CanEdit()) {
                CutToClipboard();
                FPaintEngine->Repaint();
                DoChange();
            } else {
                // Where editing is refused, a cut still copies the selection.
                CopyToClipboard(false);
            }
            key = 0;
            ShowCursor();
        }
        // Only characters handled by TypeCharacter or as a plain space skip this; any other key
        // must find the waiting text entered.
        if (!handled) FlushTypeAhead();
    } catch (...) {
        // Enters the waiting characters before the exception goes on, so they do not turn up at a
        // later key.
        FlushTypeAhead();
        throw;
    }
}

}  // namespace richtext
