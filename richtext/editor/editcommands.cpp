// The rest of the editor's editing interface: caret moves, the selected
// text, paragraph attributes and styles, undo groups, page positions,
// automatic capitalisation, spell commands, and the document-level
// properties the editor holds until it is loaded.
#include <algorithm>
#include <string>

#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Tab, line feed, space and no-break space.
bool IsWhite(char16_t c) {
    return c == 9 || c == 10 || c == 32 || c == 160;
}

}  // namespace

// The keyboard's code page wins; 0 means that none is set, and the system's ANSI code page is
// used.
int32_t TLXOCustomRtfEdit::CodePage() const {
    return FPaintEngine->KeyboardCodePage() != 0 ? FPaintEngine->KeyboardCodePage()
                                                 : static_cast<int32_t>(platform::GetACP());
}

// ---- Document access ----

TLXOObjectEnv* TLXOCustomRtfEdit::GetObjectEnv() {
    return GetDataCollection()->ObjectEnv();
}

TLXOTextFinder* TLXOCustomRtfEdit::GetTextFinder() {
    // Throughout these methods the result of Cursor() is tested for null, while GetCursor() is
    // used directly.
    return GetCursor()->Finder();
}

TLXORTFStyleCollection* TLXOCustomRtfEdit::GetStyleCollection() {
    // The data is tested for before it is fetched. The lookups below follow the same pattern, and
    // each returns an empty result when there is no document or it has no properties.
    if (!FPaintEngine->HasRTFData()) return nullptr;
    TLXORTFProps* props = FPaintEngine->GetRTFData()->DocumentProps();
    return props ? props->StyleSheet() : nullptr;
}

TLXORTFNumberStyleCollection* TLXOCustomRtfEdit::GetNumberStyleCollection() {
    if (!FPaintEngine->HasRTFData()) return nullptr;
    TLXORTFProps* props = FPaintEngine->GetRTFData()->DocumentProps();
    return props ? props->NumberStyles() : nullptr;
}

std::string TLXOCustomRtfEdit::GetFontName(int32_t index) {
    if (!FPaintEngine->HasRTFData()) return std::string();
    TLXORTFProps* props = FPaintEngine->GetRTFData()->DocumentProps();
    return props ? props->GetFontName(index) : std::string();
}

// The fallback 0 is also the value of black, so a caller cannot tell a missing document from a
// black entry.
platform::TColor TLXOCustomRtfEdit::GetColor(int32_t index) {
    if (!FPaintEngine->HasRTFData()) return 0;
    TLXORTFProps* props = FPaintEngine->GetRTFData()->DocumentProps();
    return props ? props->GetColor(index) : 0;
}

// ---- Caret moves ----

bool TLXOCustomRtfEdit::MoveCursor(uint8_t kind, bool select) {
    return FPaintEngine->MoveCursor(kind, select);
}

// False covers two cases: there is no caret paragraph, or the cursor could not move. The three
// moves below do the same.
bool TLXOCustomRtfEdit::CPMoveNext() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar && cursor->NextPos();
}

bool TLXOCustomRtfEdit::CPMovePrev() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar && cursor->PrevPos();
}

bool TLXOCustomRtfEdit::CPMoveDown() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar && cursor->MoveDown();
}

bool TLXOCustomRtfEdit::CPMoveUp() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar && cursor->MoveUp();
}

// ---- Text at the caret and of the selection ----

std::string TLXOCustomRtfEdit::GetSelText() {
    // An empty string means no cursor or no selection. The text is otherwise returned as bytes in
    // CodePage(), so a caller must decode it with the same code page.
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->HasSelection(true)) return std::string();
    return cursor->GetSelectedText(CodePage());
}

// Returns the attribute word of the character after the caret. With the caret at 5 in a paragraph
// of 5 characters it is the word at 0 of the next paragraph. It is 0 if there is no next paragraph
// or that one is empty.
uint32_t TLXOCustomRtfEdit::GetCPAttrWord() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return 0;
    TParagraph* par = cursor->CaretPar;
    if (cursor->CaretPos >= 0 && cursor->CaretPos < par->Count())
        return par->WordAt(cursor->CaretPos);
    // At a paragraph end: the first character of the next paragraph.
    TParagraph* next = par->NextPar();
    return next && next->Count() > 0 ? next->WordAt(0) : 0;
}

// Does not mirror the getter at a paragraph end: there the getter looks into the next paragraph,
// while this method changes nothing.
void TLXOCustomRtfEdit::SetCPAttrWord(uint32_t word) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return;
    TParagraph* par = cursor->CaretPar;
    if (cursor->CaretPos < 0 || cursor->CaretPos >= par->Count()) return;
    par->SetWordAt(cursor->CaretPos, word);
}

std::string TLXOCustomRtfEdit::GetCPLineText() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return std::string();
    TParagraph* par = cursor->CaretPar;
    int32_t start = 0;
    int32_t count = par->Count();
    // A paragraph without lines has not been laid out, and the whole text stands in for the line.
    // The test also protects the index into Lines().
    if (par->LineCount() > 0) {
        const TLXOParLine& line = par->Lines()[static_cast<size_t>(cursor->GetCPLine())];
        start = line.StartPos;
        count = line.CharCount;
    }
    return platform::WideToMultiByte(static_cast<uint32_t>(CodePage()),
                                     par->GetSubText(start, count));
}

// ---- Paragraph attributes and styles ----

bool TLXOCustomRtfEdit::GetParAttr(int32_t code, int32_t& value) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return false;
    // With a selection its own attribute is asked first. If it gives no value, the caret's
    // paragraph is searched together with what it inherits. Without a selection the writing
    // attributes answer alone.
    if (HasSelection()) {
        if (GetSelectedTextAttr()->GetParAttr(code, value)) return true;
        return cursor->CaretPar->FindAttrInherited(static_cast<uint8_t>(code), value);
    }
    return GetWritingAttr()->GetParAttr(code, value);
}

// Changing and ChangeApplied enclose the edit, and CheckHasBody stands before both, so a document
// without a body is left without either call. DeleteParAttr keeps the same frame.
void TLXOCustomRtfEdit::SetParAttr(int32_t code, int32_t value) {
    if (!CheckHasBody()) return;
    Changing();
    if (HasSelection())
        GetSelectedTextAttr()->SetParAttr(code, value);
    else
        GetWritingAttr()->SetParAttr(code, value);
    ChangeApplied();
}

void TLXOCustomRtfEdit::DeleteParAttr(int32_t code) {
    if (!CheckHasBody()) return;
    Changing();
    if (HasSelection())
        GetSelectedTextAttr()->DeleteParAttr(code);
    else
        GetWritingAttr()->DeleteParAttr(code);
    ChangeApplied();
}

// Applies the named style to the selection or at the caret. An empty name leaves the id at 0,
// which stands for no style. An unknown name is added to the style sheet as a new style, so a
// misspelt name creates a style and does not fail.
void TLXOCustomRtfEdit::ApplyParStyle(const std::string& name) {
    if (!CheckHasBody()) return;
    TLXORTFDataCollection* doc = GetDataCollection();
    doc->StartNewUndoStep();
    int32_t id = 0;
    if (!name.empty()) {
        TLXORTFStyleCollection* sheet = GetStyleCollection();
        if (!sheet) return;
        TLXORTFStyleElement* style = sheet->FindByName(name);
        if (!style) style = sheet->AddStyle(name, TLXORTFStyleCollection::kAnyUser);
        id = style ? style->ID() : 0;
    }
    // One option decides whether attributes set directly are removed along with the style change;
    // it is passed for both flags of ApplyParStyle.
    const bool clearOwn =
        FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoClearAttrOnStyleChange);
    if (HasSelection()) {
        GetSelectedTextAttr()->ApplyParStyle(id, clearOwn, clearOwn);
    } else {
        // A named style starts from cleared writing attributes. When the style is taken away they
        // are read again from the caret, so that what applies there is kept.
        if (!name.empty())
            GetWritingAttr()->Clear();
        else
            GetCursor()->ReadCPAttr();
        GetWritingAttr()->ApplyParStyle(id, clearOwn, clearOwn);
    }
    ChangeApplied();
    // These events are raised directly, so listeners learn of the new style without waiting for a
    // caret move.
    DoParAttrChanged();
    DoChangeCursorPos();
}

std::string TLXOCustomRtfEdit::GetCurrentStyleName() {
    TLXORTFDataCursor* cursor = Cursor();
    TLXORTFStyleCollection* sheet = GetStyleCollection();
    if (!cursor || !cursor->CaretPar || !sheet) return std::string();
    int32_t id = 0;
    // Only ids above 0 count as a style. A selection without one falls through to the writing
    // attributes, and the result is empty if those have none either.
    if (HasSelection() && GetSelectedTextAttr()->GetParStyleID(id) && id > 0)
        return sheet->GetStyleName(id);
    if (GetWritingAttr()->GetParStyleID(id) && id > 0) return sheet->GetStyleName(id);
    return std::string();
}

TLXOCursorCharAttrInterface* TLXOCustomRtfEdit::GetCPCharAttrInterface() {
    return GetCursor()->CursorAttrs();
}

TLXOTAttrEmulator* TLXOCustomRtfEdit::GetAttrEmulator() {
    return GetCursor()->GetAttrEmulator();
}

// Without a cursor the editor reports insert mode, not overwrite mode. The setter has nowhere to
// store the mode then and does nothing.
bool TLXOCustomRtfEdit::GetCPInserting() {
    TLXORTFDataCursor* cursor = Cursor();
    return !cursor || cursor->InsertMode;
}

void TLXOCustomRtfEdit::SetCPInserting(bool flag) {
    if (TLXORTFDataCursor* cursor = Cursor()) cursor->InsertMode = flag;
}

// ---- Undo groups ----

void TLXOCustomRtfEdit::BeginUndoGroup() {
    GetDataCollection()->BeginUndoGroup();
}

void TLXOCustomRtfEdit::EndUndoGroup() {
    GetDataCollection()->EndUndoGroup();
}

// ---- Page positions ----

int32_t TLXOCustomRtfEdit::GetCPPagePos() {
    // The result is the caret's text position minus that of the page's first character. With the
    // caret at 1250 and a page that starts at 1200 it is 50. Wherever the page or its start cannot
    // be found, the position in the whole text is returned instead.
    const int32_t textPos = GetCPTextPos();
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar || !cursor->Block) return textPos;
    TLXORTFDataBlock* placed = nullptr;
    const int32_t entry = FPaintEngine->FindPageOfPos(cursor->CaretPar, cursor->CaretPos, placed);
    TParagraph* first = nullptr;
    int32_t pos = 0;
    if (entry < 0 || !FPaintEngine->PageFirstTextPos(entry, first, pos) || !first) return textPos;
    const int32_t start = cursor->Block->CharIndexOf(first, pos);
    // A negative index means that the page's first paragraph was not found in the caret's block,
    // so subtracting it would give a wrong offset.
    return start < 0 ? textPos : textPos - start;
}

// Page numbers count from 0, as in GotoPage; -1 means that there is no caret.
int32_t TLXOCustomRtfEdit::GetCPPageNumber() {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return -1;
    TLXORTFDataBlock* placed = nullptr;
    const int32_t entry = FPaintEngine->FindPageOfPos(cursor->CaretPar, cursor->CaretPos, placed);
    if (entry >= 0) return entry;
    // No entry shows it: the page its line recorded.
    TParagraph* par = cursor->CaretPar;
    // Without lines there is no recorded page, and reading Lines() would go out of range, so the
    // first page is assumed.
    if (par->LineCount() == 0) return 0;
    return par->Lines()[static_cast<size_t>(cursor->GetCPLine())].PageIndex;
}

void TLXOCustomRtfEdit::GotoPage(int32_t pageNo) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    // A number outside 0 to the page count minus 1 is ignored; nothing scrolls and the caret
    // stays.
    if (pageNo < 0 || pageNo >= e.GetPageCount()) return;
    e.SetVertScrollPos(e.GetPageTop(pageNo));
    TParagraph* par = nullptr;
    int32_t pos = 0;
    // A page without a first text position is only scrolled to, and the caret stays where it was.
    if (e.PageFirstTextPos(pageNo, par, pos) && par) {
        TLXORTFDataCursor* cursor = GetCursor();
        // Selecting is switched off before the move, so that the jump does not stretch a selection
        // over the pages between.
        cursor->SetSelecting(false);
        cursor->MoveTo(par, pos, false, true);
    }
    e.SetDesktopBufferValid(false);
    Invalidate();
}

bool TLXOCustomRtfEdit::CaretOnPage(int32_t& x, int32_t& y) {
    // Both results are -1 until the position is known. The engine writes into px and py, so values
    // from a failed search do not reach the caller. GetCPPageX and GetCPPageY rely on this and
    // ignore the return value.
    x = y = -1;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar || !cursor->Block) return false;
    int32_t entry = -1;
    int32_t px = 0;
    int32_t py = 0;
    if (!FPaintEngine->PositionToPage(cursor->Block, cursor->CaretPar, cursor->CaretPos, entry, px,
                                      py, true))
        return false;
    x = px;
    y = py;
    return true;
}

int32_t TLXOCustomRtfEdit::GetCPPageX() {
    int32_t x = -1;
    int32_t y = -1;
    CaretOnPage(x, y);
    return x;
}

int32_t TLXOCustomRtfEdit::GetCPPageY() {
    int32_t x = -1;
    int32_t y = -1;
    CaretOnPage(x, y);
    return y;
}

// ---- Automatic capitalisation ----

void TLXOCustomRtfEdit::AutoCapitalize(TParagraph* par) {
    // Raises the first letter of the word just finished if a sentence starts there. In "Hi. the "
    // with the caret at 8, p steps back to 6, first becomes 4 and q stops at the period at 2. The
    // letter before it is a small one, so "the" becomes "The". In "H. the " the period follows a
    // capital and nothing changes.
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || cursor->CaretPar != par || !par) return;
    const int32_t count = par->Count();
    const char16_t* text = par->Text();
    // A position at or past the end counts as white space.
    auto white = [&](int32_t i) { return i >= count || (i >= 0 && IsWhite(text[i])); };
    // The caret is limited to the text before it is used as an index, since a stored position may
    // lie outside it.
    int32_t p = std::clamp(cursor->CaretPos, 0, count);
    while (p > 0 && white(p)) --p;
    // Gives up if no word was found or if the character after p is not white space, which means
    // that the word is still being typed or the caret is inside it.
    if (p >= count || white(p) || par->IsWordDelimiterAt(p) || !white(p + 1)) return;
    // The word's first character, then the white space before it.
    int32_t first = p;
    while (first > 0 && !par->IsWordDelimiterAt(first - 1)) --first;
    int32_t q = first - 1;
    while (q >= 0 && white(q)) --q;
    // Nothing but white space before the word means that it opens the paragraph, which needs no
    // mark.
    bool capitalise = q < 0;
    // White space must lie between the mark and the word, so the word in "3.the" stays as it is.
    if (!capitalise && q + 1 < first) {
        const char16_t mark = text[q];
        if (mark == u'!' || mark == u'?') {
            capitalise = true;
        } else if (mark == u'.') {
            // A period after a capital letter (an initial) starts no
            // sentence.
            capitalise =
                q == 0 || white(q - 1) || platform::WideCharLower(text[q - 1]) == text[q - 1];
        }
    }
    if (!capitalise) return;
    const char16_t c = text[first];
    char16_t upper = c;
    // Characters above 255 are raised as Unicode. The others take the way through the code page,
    // so that its own case rules apply.
    if (c > 255) {
        upper = platform::WideCharUpper(c);
    } else {
        const uint32_t codePage = static_cast<uint32_t>(CodePage());
        const std::string narrow = platform::WideToMultiByte(codePage, std::u16string(1, c));
        const std::u16string back =
            platform::MultiByteToWide(codePage, platform::AnsiUpperCase(narrow, codePage));
        // If the round trip does not give exactly one character, upper remains equal to c and the
        // text is left alone.
        if (back.size() == 1) upper = back[0];
    }
    if (upper == c) return;
    // The attribute word is read before the deletion, because the new letter has to carry the
    // formatting of the old one. One character goes and one comes, so the length is unchanged.
    const uint32_t word = par->WordAt(first);
    par->DeleteChars(first, 1);
    par->InsertText(first, std::u16string(1, upper), word);
}

// ---- Spell commands ----

bool TLXOCustomRtfEdit::SpellCheckCommand(int32_t kind) {
    // Kinds 3 and 5 remove the spell marks from all blocks; 3 also ends checking while typing, and
    // 5 starts it afresh only if it was on. Kind 2 switches it on. Kind 0 first moves the caret to
    // the start of its word. Every kind, these included, is then handed to a spell handler if
    // there is one.
    TLXORTFDataCollection* doc = GetDataCollection();
    if (kind == 3 || kind == 5) {
        for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks()) {
            for (uint32_t& word : par->Words())
                word &= ~(kAttrWordSpellChecked | kAttrWordMisspelled);
            par->State().Exclude(kParSpellPending);
        }
        if (kind == 3) {
            FSpellAsYouGo = false;
            ReformatAll(false, true);
        }
    }
    if (kind == 0) {
        // Back to the first character of the caret's word.
        TLXORTFDataCursor* cursor = Cursor();
        // The loop ends at a delimiter, at the paragraph's start, or when CPMovePrev fails; the
        // last test keeps it from running on without moving.
        while (cursor && cursor->CaretPar && cursor->CaretPos > 0 &&
               !cursor->CaretPar->IsWordDelimiterAt(cursor->CaretPos - 1) && CPMovePrev()) {
        }
    }
    bool handled = false;
    // The editor's own handler takes precedence over the one of the environment, and only one of
    // them is called. The result says that a handler was called, not that it succeeded.
    if (SpellHandler) {
        SpellHandler(this, kind);
        handled = true;
    } else if (TLettrixEnviroment* env = EditorEnviroment(); env && env->SpellHandler) {
        env->SpellHandler(this, kind);
        handled = true;
    }
    // Evaluated after the handler ran, so a change the handler made to FSpellAsYouGo counts for
    // kind 5.
    if (kind == 2 || (kind == 5 && FSpellAsYouGo)) {
        FSpellAsYouGo = true;
        for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks())
            par->State().Include(kParSpellPending);
        // When checking happens during painting, the pending mark set above is enough. With any
        // other strategy all paragraphs are checked now, before the reformat shows the result.
        if (FPaintEngine->SpellCheckStrategie != TLXOSpellCheckStrategie::lxospCheckInPaint)
            for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks())
                FPaintEngine->SpellCheckParagraph(par, false);
        ReformatAll(false, true);
    }
    return handled;
}

// ---- Document-level properties ----

void TLXOCustomRtfEdit::Loaded() {
    // FLoadedState is raised at the very end, so while the stored text is applied or OnClear runs,
    // the property methods below still work on the copies held by the editor. At design time it is
    // not raised here at all.
    TLXOCustomRTFControl::Loaded();
    const bool designing = ComponentState().Contains(platform::TComponentStateItem::csDesigning);
    if (!AllowMultiView) CheckHasBody();
    if (!FRTFText->IsEmpty())
        FRTFText->Apply();
    else if (OnClear)
        OnClear(this);
    if (!designing) FLoadedState = true;
}

// Decides for the methods below where a property lives: in the document once loading is over and
// data exists, otherwise in the editor's own field. The answer can change during the editor's
// life, so a pointer from Header() or RTFVariables() should not be kept across loading.
bool TLXOCustomRtfEdit::UsesDocumentProps() {
    return FLoadedState && FPaintEngine->HasRTFData();
}

TTextHeader* TLXOCustomRtfEdit::Header() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->Header() : FHeader.get();
}

void TLXOCustomRtfEdit::SetHeader(const TTextHeader* header) {
    // While designing, Header() yields the editor's own copy because the loaded state is not
    // reached, so the document's header is written separately here.
    if (ComponentState().Contains(platform::TComponentStateItem::csDesigning) &&
        FPaintEngine->HasRTFData())
        FPaintEngine->GetRTFData()->Header()->Assign(header);
    Header()->Assign(header);
    if (!UsesDocumentProps()) FHeader->Assign(header);
}

TLXORTFExtraDataCollection* TLXOCustomRtfEdit::RTFVariables() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->RTFVariables() : FRTFVariables.get();
}

TLXOPrintParameter* TLXOCustomRtfEdit::PrintParameter() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->PrintParameter()
                               : FPrintParameter.get();
}

// Options are returned by value. Changing the result changes nothing; a new set has to go through
// the setter, which also renews the layout.
TLXOFormatOptions TLXOCustomRtfEdit::FormatOptions() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->FormatOptions : FFormatOptions;
}

void TLXOCustomRtfEdit::SetFormatOptions(const TLXOFormatOptions& value) {
    // Before loading the value is only stored; there is no document to measure again.
    if (!UsesDocumentProps()) {
        FFormatOptions = value;
        return;
    }
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    // Must be worked out before the new options are stored below, as the comparison needs the old
    // ones.
    const bool resolutionChanged =
        doc->FormatOptions.Contains(TLXOFormatOption::lxofAlwaysFormatWithScreenRes) !=
        value.Contains(TLXOFormatOption::lxofAlwaysFormatWithScreenRes);
    doc->FormatOptions = value;
    if (!resolutionChanged) {
        RemeasureAll();
        return;
    }
    // A change of the layout resolution makes the measurements of all paragraphs outdated, so each
    // is marked as changed before the resolution is reset. Other changes get by with RemeasureAll.
    for (TParagraph* par = doc->GetFirstPar(); par; par = par->NextParAllBlocks())
        par->State().Include(kParChanged);
    doc->ResetLayoutResolution();
}

TLXOFormatOptionsEx TLXOCustomRtfEdit::FormatOptionsEx() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->FormatOptionsEx : FFormatOptionsEx;
}

void TLXOCustomRtfEdit::SetFormatOptionsEx(const TLXOFormatOptionsEx& value) {
    if (!UsesDocumentProps()) {
        FFormatOptionsEx = value;
        return;
    }
    FPaintEngine->GetRTFData()->FormatOptionsEx = value;
    // The extended options can affect measured text, so the document is measured again; the next
    // setter does the same for its set.
    RemeasureAll();
}

TLXOFormatOptionsEx2 TLXOCustomRtfEdit::FormatOptionsEx2() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->FormatOptionsEx2 : FFormatOptionsEx2;
}

void TLXOCustomRtfEdit::SetFormatOptionsEx2(const TLXOFormatOptionsEx2& value) {
    if (!UsesDocumentProps()) {
        FFormatOptionsEx2 = value;
        return;
    }
    FPaintEngine->GetRTFData()->FormatOptionsEx2 = value;
    RemeasureAll();
}

TLXOWebPageFormat TLXOCustomRtfEdit::AsWebpage() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->AsWebpage : FAsWebpage;
}

void TLXOCustomRtfEdit::SetAsWebpage(const TLXOWebPageFormat& value) {
    if (!UsesDocumentProps()) {
        FAsWebpage = value;
        return;
    }
    FPaintEngine->GetRTFData()->AsWebpage = value;
    // Goes through ChangeApplied, unlike the format options above, which call RemeasureAll.
    ChangeApplied();
}

TLXOObjectWriteRTFModeGlobal TLXOCustomRtfEdit::WriteObjectMode() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->WriteObjectMode : FWriteObjectMode;
}

void TLXOCustomRtfEdit::SetWriteObjectMode(TLXOObjectWriteRTFModeGlobal value) {
    // Only stored: neither a layout nor a change notice follows, and just one of the two places is
    // written.
    if (UsesDocumentProps())
        FPaintEngine->GetRTFData()->WriteObjectMode = value;
    else
        FWriteObjectMode = value;
}

TLXOOnRequestStyleEvent TLXOCustomRtfEdit::OnRequestStyle() {
    return UsesDocumentProps() ? FPaintEngine->GetRTFData()->OnRequestStyle : FOnRequestStyle;
}

void TLXOCustomRtfEdit::SetOnRequestStyle(const TLXOOnRequestStyleEvent& value) {
    // The handler goes either to the document or to the editor's field. One set before loading is
    // held in the field, and the getter reads the document's handler once the document is in use.
    if (UsesDocumentProps())
        FPaintEngine->GetRTFData()->OnRequestStyle = value;
    else
        FOnRequestStyle = value;
}

}  // namespace richtext
