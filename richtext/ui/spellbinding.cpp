// The spell-as-you-go binding of one editor: the engine's word check chained
// through the spell-check pack, the two restarts of checking, the
// suggestion menu on a misspelled word and auto-correction of typed words.
#include "richtext/ui/spellbinding.h"

#include "platform/spell/addict.h"
#include "platform/system/codepage.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/lrxaddict.h"

namespace richtext {

namespace {

// Links an editor's word check, word click and completed-word events to the checker. AttachEditor
// swaps its own handlers in and keeps the old ones, which the three hooks call last. The two mark
// bits in the paragraphs' attribute words are the state shared with the engine: RecheckAll clears
// them and starts the engine's spell pass, which asks CheckWordHook for its verdicts, and
// WordClickHook tests and changes them for a single word. Editor, checker and active flag may be
// set in whatever order, because RecheckAll does nothing until the three are in place.
constexpr uint32_t kCheckMarks = kAttrWordSpellChecked | kAttrWordMisspelled;

// The block the engine shows, else the body.
TLXORTFDataBlock* ShownBlock(TLXORTFEnginePaint* engine) {
    if (TLXORTFDataBlock* block = engine->GetDisplayedBlock()) return block;
    // The body is asked for only when the engine has data. Otherwise the caller gets null and has
    // nothing to clear or check.
    return engine->HasRTFData() ? engine->GetBodyBlock() : nullptr;
}

}  // namespace

TLRXAddictInstance::~TLRXAddictInstance() {
    try {
        // The installed handlers capture this object, so they must be out of the engine and the
        // editor before its memory goes.
        AttachEditor(nullptr);
    } catch (...) {
        // Nothing leaves a destructor.
    }
}

TLXORTFEnginePaint* TLRXAddictInstance::Engine() const {
    return FEditor ? FEditor->GetPaintEngine() : nullptr;
}

// Works in two halves, detaching from the old editor and then attaching to the new one, so a null
// argument just detaches. Attaching the same editor again is harmless: its own handlers are put
// back first, so the binding does not save its own lambda as the previous handler and call itself
// without end.
void TLRXAddictInstance::AttachEditor(TLXOCustomRTFControl* editor) {
    if (FEditor) {
        if (!Destroying) {
            if (TLXORTFEnginePaint* engine = Engine())
                engine->OnSpellCheckWord = std::move(FSavedCheckWord);
            if (FRtfEdit) {
                FRtfEdit->MouseDownWordHook = std::move(FSavedWordClick);
                FRtfEdit->AfterCompleteWordEvent = std::move(FSavedCompleteWord);
            }
        }
        // A moved-from std::function has no guaranteed content, and with Destroying set nothing
        // was moved at all. Clearing the three explicitly covers both cases, so no handler of the
        // old editor is called for the next one.
        FSavedCheckWord = nullptr;
        FSavedWordClick = nullptr;
        FSavedCompleteWord = nullptr;
        FEditor = nullptr;
        FRtfEdit = nullptr;
    }
    if (!editor) return;
    FEditor = editor;
    // A control that is not an edit control gives null here. It still gets the word check through
    // its engine, but no suggestion menu and no auto-correction.
    FRtfEdit = dynamic_cast<TLXOCustomRtfEdit*>(editor);
    if (TLXORTFEnginePaint* engine = Engine()) {
        FSavedCheckWord = std::move(engine->OnSpellCheckWord);
        engine->OnSpellCheckWord = [this](TLXORTFEnginePaint* sender, std::u16string& word,
                                          uint8_t& result,
                                          TLXORTFEnginePaint::TLXOHyphenTable& hyphens,
                                          TParagraph* par, int32_t startPos) {
            CheckWordHook(sender, word, result, hyphens, par, startPos);
        };
    }
    if (FRtfEdit) {
        FSavedWordClick = std::move(FRtfEdit->MouseDownWordHook);
        FRtfEdit->MouseDownWordHook =
            [this](platform::TObject* sender, platform::TMouseButton button,
                   platform::TShiftState shift, int32_t x, int32_t y, TParagraph* par,
                   int32_t posInPar, int32_t cpPos, int32_t len, std::string& text,
                   uint32_t& charAttr, bool& abort) {
                WordClickHook(sender, button, shift, x, y, par, posInPar, cpPos, len, text,
                              charAttr, abort);
            };
        FSavedCompleteWord = std::move(FRtfEdit->AfterCompleteWordEvent);
        FRtfEdit->AfterCompleteWordEvent = [this](platform::TObject* sender, char16_t& lastChar) {
            AutoCorrectHook(sender, lastChar);
        };
    }
    if (FActive) RecheckAll();
}

void TLRXAddictInstance::SetChecker(platform::TAddictSpellBase* checker) {
    if (checker == FChecker) return;
    FChecker = checker;
    // Setting null skips the new pass, so the marks already in the text stay until something
    // clears them.
    if (FChecker) RecheckAll();
}

void TLRXAddictInstance::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (FActive)
        RecheckAll();
    else if (!Destroying)
        ClearMarks();
}

bool TLRXAddictInstance::CanCheck() const {
    return FActive && FChecker && FChecker->SpellChecker()->Ready();
}

// Returns true only when a shown block was found, which is what RecheckAll and ClearMarks rely on
// when they use the block or the engine afterwards without testing again.
bool TLRXAddictInstance::ClearCheckBits() {
    TLXORTFEnginePaint* engine = Engine();
    TLXORTFDataBlock* block = engine ? ShownBlock(engine) : nullptr;
    if (!block) return false;
    for (TParagraph* p = block->FirstPar; p; p = p->NextPar())
        for (uint32_t& w : p->Words()) w &= ~kCheckMarks;
    return true;
}

void TLRXAddictInstance::RecheckAll() {
    TLXORTFEnginePaint* engine = Engine();
    if (!engine || !CanCheck()) return;
    // Every word is judged again, also those an earlier checker (or none)
    // marked as checked.
    if (!ClearCheckBits()) return;
    for (TParagraph* p = ShownBlock(engine)->FirstPar; p; p = p->NextPar())
        engine->SpellCheckParagraph(p, false);
    engine->Repaint();
}

void TLRXAddictInstance::ClearMarks() {
    if (ClearCheckBits()) Engine()->Repaint();
}

void TLRXAddictInstance::CheckWordHook(TLXORTFEnginePaint* engine, std::u16string& word,
                                       uint8_t& result,
                                       TLXORTFEnginePaint::TLXOHyphenTable& hyphens,
                                       TParagraph* par, int32_t startPos) {
    // When checking is not possible the incoming result is left as it is. The saved handler runs
    // after the verdict and gets it by reference, so it can still overrule the checker.
    if (CanCheck())
        result = FChecker->IsWordAcceptable(platform::WideToMultiByte(platform::CP_ACP, word))
                     ? 0
                     : TLXORTFEnginePaint::kSpellMisspelled;
    if (FSavedCheckWord) FSavedCheckWord(engine, word, result, hyphens, par, startPos);
}

void TLRXAddictInstance::WordClickHook(platform::TObject* sender, platform::TMouseButton button,
                                       platform::TShiftState shift, int32_t x, int32_t y,
                                       TParagraph* par, int32_t posInPar, int32_t cpPos,
                                       int32_t len, std::string& text, uint32_t& charAttr,
                                       bool& abort) {
    // FBusy keeps a second right click from opening another menu while one is showing. The saved
    // hook at the end runs whether or not this branch was taken.
    if (!FBusy && FChecker && FActive && FRtfEdit && (charAttr & kAttrWordMisspelled) &&
        button == platform::TMouseButton::mbRight) {
        using TSpell = platform::TAddictSpellBase;
        TLXOCustomRtfEdit* editor = FRtfEdit;
        editor->SetSelPosLen(cpPos, len, true);
        abort = true;
        TLXORTFDataCursor* cursor = editor->GetCursor();
        // The selection is locked while the parser moves the caret to the start of the word, which
        // would otherwise disturb the selection just made.
        cursor->SetLockSelection(true);
        editor->CancelMouseSelection();
        int32_t code = TSpell::kActionNone;
        {
            TLettrixControlParser parser;
            // Text selection comes back, also when the checker raises.
            struct TRestore {
                TLXORTFDataCursor* Cursor;
                // Runs on each way out of the block, before the parser is destroyed. The spell
                // dialog branch has already unlocked by then, and unlocking again sets the same
                // state.
                ~TRestore() { Cursor->SetLockSelection(false); }
            } restore{cursor};
            parser.BindEditor(editor);
            int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            parser.SelectionRange(x1, y1, x2, y2);
            parser.PlaceCaret(x1, y1, platform::TControlParser2::kPlaceCaret);
            platform::TRect rect = {};
            parser.SelectionScreenRect(rect);
            FBusy = true;
            try {
                code = FChecker->ShowPopupMenu(editor, PopupOptions, text,
                                               platform::TPoint{rect.Left, rect.Bottom});
            } catch (...) {
                // Without this reset an exception from the menu would leave FBusy set, and later
                // right clicks would be passed over.
                FBusy = false;
                throw;
            }
            FBusy = false;
            // Converted after the menu has closed, because the menu gets the text by reference and
            // may have changed it.
            const std::u16string word = platform::MultiByteToWide(platform::GetACP(), text);
            switch (code) {
                case TSpell::kActionSpellDialog: {
                    // The dialog stops at this word whatever its settings,
                    // and the parser stays with this step.
                    const bool keep = FChecker->KeepParser();
                    const bool upper = FChecker->IgnoreUpperCase;
                    const bool numbers = FChecker->IgnoreWithNumbers;
                    FChecker->SetKeepParser(false);
                    FChecker->IgnoreUpperCase = false;
                    FChecker->IgnoreWithNumbers = false;
                    // The dialog selects the words it shows.
                    cursor->SetLockSelection(false);
                    try {
                        FChecker->CheckParser(parser, TSpell::kCheckFromCaret);
                    } catch (...) {
                        FChecker->SetKeepParser(keep);
                        FChecker->IgnoreUpperCase = upper;
                        FChecker->IgnoreWithNumbers = numbers;
                        throw;
                    }
                    FChecker->SetKeepParser(keep);
                    FChecker->IgnoreUpperCase = upper;
                    FChecker->IgnoreWithNumbers = numbers;
                    break;
                }
                case TSpell::kActionReplaced:
                case TSpell::kActionAutoCorrected:
                    // The checked bit is not set here, unlike for an ignored word, so the new text
                    // does not count as already judged.
                    charAttr &= ~kAttrWordMisspelled;
                    break;
                case TSpell::kActionIgnore:
                    charAttr = (charAttr & ~kAttrWordMisspelled) | kAttrWordSpellChecked;
                    break;
                case TSpell::kActionIgnoreAll:
                    charAttr = (charAttr & ~kAttrWordMisspelled) | kAttrWordSpellChecked;
                    // The clicked word is settled through charAttr, which belongs to the caller,
                    // and this call deals with the other places where the same word stands.
                    MarkWordOccurrences(editor, word, false);
                    break;
                case TSpell::kActionAdded:
                    charAttr &= ~kAttrWordMisspelled;
                    MarkWordOccurrences(editor, word, false);
                    break;
                default:
                    break;
            }
        }
        if (code != TSpell::kActionNone && par) {
            // Behind the word (the new one, which the editor puts in place
            // of the old right after this step).
            const auto newLength =
                static_cast<int32_t>(platform::MultiByteToWide(platform::GetACP(), text).size());
            editor->HideSelection();
            // With the word at position 5 and a replacement of 7 characters the caret goes to 12.
            // The paragraph still holds the old word at this point, so the target is capped at its
            // present length.
            cursor->MoveTo(par, std::min(posInPar + newLength, par->Count()), false, true);
        }
    }
    if (FSavedWordClick)
        FSavedWordClick(sender, button, shift, x, y, par, posInPar, cpPos, len, text, charAttr,
                        abort);
}

void TLRXAddictInstance::AutoCorrectHook(platform::TObject* sender, char16_t& lastChar) {
    // Depends on AutoCorrect and not on FActive, so typed words are corrected even while checking
    // as you type is off.
    if (FChecker && AutoCorrect && FRtfEdit) {
        const std::string word = FRtfEdit->GetWordBeforeCP();
        std::string replacement;
        if (FChecker->AutoCorrectLookup(word, replacement)) {
            FRtfEdit->ReplaceWordBeforeCP(replacement);
            FRtfEdit->ChangeApplied();
            FRtfEdit->ReformatAll(false, false);
        }
    }
    if (FSavedCompleteWord) FSavedCompleteWord(sender, lastChar);
}

}  // namespace richtext
