// The bridge between the editor and the spell-check pack: the parser over an
// editor, the hidden-text rule, the spell dialog and thesaurus runs, and
// the process-wide component with its spell-command handler.
#include "richtext/ui/lrxaddict.h"

#include <algorithm>
#include <memory>

#include "platform/spell/addict.h"
#include "platform/system/codepage.h"
#include "platform/ui/spelldialog.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/spellbinding.h"

namespace richtext {

namespace {

// Lets a spell checker and a thesaurus walk an editor's text, and keeps the check marks in that
// text up to date. The checker drives TLettrixControlParser, which turns its requests into caret
// moves, selections and replacements. TLRXAddict links one checker and one thesaurus to a list of
// per-editor instances and passes its settings on to each of them. The start-up creates one
// process-wide bridge and routes the environment's spell commands to it; the shut-down undoes this
// in the reverse direction.
constexpr uint16_t kHiddenStyle = 64;
// The two marks are cleared together before a new verdict is set, so a character never carries
// both after MarkWordOccurrences.
constexpr uint32_t kCheckMarks = kAttrWordSpellChecked | kAttrWordMisspelled;

// A missing paragraph counts as not excluded, which also ends the skipping loop in StepForward.
bool ExcludedFromChecking(const TParagraph* par) {
    return par && (par->GetAttr(AttrCode::ParFlags, 0) & kParFlagNoSpellCheck) != 0;
}

// The parser exchanges words as bytes in the system's ANSI code page, while paragraphs hold
// UTF-16. Both conversions below must use this same page.
uint32_t EditorCodePage() {
    return platform::GetACP();
}

// The block the engine shows, else the body.
TLXORTFDataBlock* ShownBlock(TLXORTFEnginePaint* engine) {
    if (TLXORTFDataBlock* block = engine->GetDisplayedBlock()) return block;
    return engine->HasRTFData() ? engine->GetBodyBlock() : nullptr;
}

}  // namespace

// ---- The parser ----

void TLettrixControlParser::BindEditor(platform::TObject* editor) {
    FEditor = dynamic_cast<TLXOCustomRtfEdit*>(editor);
    // A limit left from an earlier editor would stop the new run at a position that means nothing
    // there.
    FEndLimit = 0;
    FEndLimitSet = false;
}

bool TLettrixControlParser::CaretHidden() {
    TLXORTFDataCursor* cursor = FEditor ? FEditor->GetCursor() : nullptr;
    if (!cursor || !cursor->CaretPar) return false;
    TParagraph* par = cursor->CaretPar;
    const int32_t pos = std::max(cursor->CaretPos, 0);
    // At the end of a paragraph there is no character to ask, so the caret does not count as
    // hidden there.
    return pos < par->Count() && par->CharHasStyle(pos, kHiddenStyle);
}

char TLettrixControlParser::CurrentChar() {
    TLXORTFDataCursor* cursor = FEditor ? FEditor->GetCursor() : nullptr;
    if (!cursor || !cursor->CaretPar) return 0;
    if (cursor->CaretPos < 0) cursor->CaretPos = 0;
    // Hidden text reads as blanks, so it separates words instead of joining the visible text on
    // either side. The result 0 is kept for having no caret to read at.
    if (CaretHidden()) return ' ';
    return FEditor->GetCPChar();
}

void TLettrixControlParser::CaretLineText(std::string& text) {
    text = FEditor ? FEditor->GetCPLineText() : std::string();
}

bool TLettrixControlParser::StepForward() {
    if (!FEditor) return false;
    FEditor->HideSelection();
    if (!FEditor->CPMoveNext()) return false;
    // Steps on until the caret leaves the paragraphs excluded from checking; several in a row are
    // crossed in one call. The end limit is tested only after that, and a caret exactly on the
    // limit is still inside.
    while (ExcludedFromChecking(FEditor->CurrentParagraph()))
        if (!FEditor->CPMoveNext()) return false;
    return !(FEndLimitSet && FEditor->GetCPPosition() > FEndLimit);
}

bool TLettrixControlParser::StepBack() {
    return FEditor && FEditor->CPMovePrev();
}

// Positions are a single running number, so only x counts and the second coordinate is ignored;
// CaretPosition accordingly reports y as 0. The end limit is merely stored, without moving the
// caret.
void TLettrixControlParser::PlaceCaret(int32_t x, int32_t, int32_t kind) {
    if (kind == kPlaceEndLimit) {
        FEndLimit = x;
        FEndLimitSet = true;
    } else if (kind == kPlaceCaret && FEditor) {
        FEditor->SetCPPosition(x);
    }
}

void TLettrixControlParser::CaretPosition(int32_t& x, int32_t& y) {
    x = FEditor ? FEditor->GetCPPosition() : 0;
    y = 0;
}

void TLettrixControlParser::SelectBackwards(int32_t length) {
    if (!FEditor) return;
    const int32_t end = FEditor->GetCPPosition();
    // With the caret at 10 and a length of 4 this selects 6 to 10. A length of 15 is cut to the 10
    // characters there are, and a negative one selects nothing.
    const int32_t start = std::max(0, end - std::max(length, 0));
    FEditor->SetSelPosLen(start, end - start, false);
    FEditor->ShowCursor();
}

void TLettrixControlParser::MarkSelection() {
    TLXORTFDataCursor* cursor = FEditor ? FEditor->GetCursor() : nullptr;
    if (!cursor || !cursor->HasSelection(true)) return;
    int32_t from = 0, to = 0;
    TParagraph* first = cursor->GetSelStart(from);
    TParagraph* last = cursor->GetSelEnd(to);
    // A selection may run from one text block into another, hence NextParAllBlocks. Only the first
    // paragraph starts at the selection's offset and only the last one ends at it; those between
    // are marked whole.
    for (TParagraph* par = first; par; par = par->NextParAllBlocks()) {
        std::vector<uint32_t>& words = par->Words();
        const int32_t end = par == last ? std::min(to, par->Count()) : par->Count();
        for (int32_t i = std::max(par == first ? from : 0, 0); i < end; ++i) {
            uint32_t& w = words[static_cast<size_t>(i)];
            w &= ~kAttrWordMisspelled;
            // With FKeepUnchecked the misspelled mark still goes, but the character is not
            // recorded as checked.
            if (!FKeepUnchecked) w |= kAttrWordSpellChecked;
        }
        if (par == last) break;
    }
}

void TLettrixControlParser::ReplaceSelectedWord(const std::string& text) {
    if (!FEditor) return;
    // Has to come before SetSelText, while the old word is still selected. The start and the old
    // length are read before the replacement for the same reason.
    MarkSelection();
    const int32_t start = FEditor->GetSelStart();
    const int32_t oldLength = FEditor->GetSelLength();
    // Counted in UTF-16 units and not in bytes: a character that takes two bytes in the code page
    // may be a single unit in the text.
    const auto newLength =
        static_cast<int32_t>(platform::MultiByteToWide(EditorCodePage(), text).size());
    // The limit moves with the text behind the word. With a limit of 50, replacing 5 characters by
    // 7 makes it 52; without this the run would stop two characters early.
    if (FEndLimitSet) FEndLimit += newLength - oldLength;
    FEditor->SetSelText(text);
    FEditor->SetCPPosition(start + newLength);
}

void TLettrixControlParser::SkipSelectedWord(int32_t kind) {
    if (!FEditor) return;
    // Skipping once marks just the selected word; skipping all, or adding the word, marks its
    // occurrences throughout the shown block. Any other kind marks nothing, but the caret still
    // moves behind the word so that the run goes on.
    if (kind == kSkipOnce) {
        MarkSelection();
    } else if (kind == kSkipAll || kind == kSkipAdded) {
        MarkWordOccurrences(FEditor,
                            platform::MultiByteToWide(EditorCodePage(), FEditor->GetSelText()),
                            !FKeepUnchecked);
    }
    const int32_t end = FEditor->GetSelStart() + FEditor->GetSelLength();
    FEditor->SetCPPosition(end);
}

// Without a selection both ends are the caret position, which gives an empty range.
void TLettrixControlParser::SelectionRange(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    y1 = y2 = 0;
    if (FEditor && FEditor->HasSelection()) {
        x1 = FEditor->GetSelStart();
        x2 = x1 + FEditor->GetSelLength();
    } else {
        CaretPosition(x1, y1);
        x2 = x1;
    }
}

void TLettrixControlParser::EditorScreenRect(platform::TRect& r) {
    r = {};
    if (!FEditor) return;
    const platform::TPoint origin = FEditor->ClientToScreen({0, 0});
    r = {origin.X, origin.Y, origin.X + FEditor->Width(), origin.Y + FEditor->Height()};
}

void TLettrixControlParser::SelectionScreenRect(platform::TRect& r) {
    r = {};
    if (!FEditor) return;
    const platform::TRect w = FEditor->GetSelectionRect();
    // Nothing shown: the empty rectangle.
    if (w.Left == 0 && w.Top == 0 && w.Right == 0 && w.Bottom == 0) return;
    const platform::TPoint a = FEditor->ClientToScreen({w.Left, w.Top});
    const platform::TPoint b = FEditor->ClientToScreen({w.Right, w.Bottom});
    r = {a.X, a.Y, b.X, b.Y};
}

void TLettrixControlParser::SetKeepUnchecked(int32_t state, int32_t) {
    FKeepUnchecked = state == 1;
}

platform::TObject* TLettrixControlParser::EditorControl() {
    return FEditor;
}

bool TLettrixHiddenTextIgnore::ShouldSkip(platform::TControlParser2& parser) {
    auto* ours = dynamic_cast<TLettrixControlParser*>(&parser);
    // The order matters: the caret moves only when it stands on hidden text. The answer is false
    // when the step fails, so a hidden stretch at the end of the text cannot keep the checker
    // skipping for ever.
    return ours && ours->CaretHidden() && ours->StepForward();
}

// ---- Runs over an editor ----

void MarkWordOccurrences(TLXOCustomRtfEdit* editor, const std::u16string& word, bool checked) {
    if (!editor || word.empty()) return;
    TLXORTFEnginePaint* engine = editor->GetPaintEngine();
    TLXORTFDataBlock* block = engine ? ShownBlock(engine) : nullptr;
    if (!block) return;
    const auto length = static_cast<int32_t>(word.size());
    for (TParagraph* par = block->FirstPar; par; par = par->NextPar()) {
        const int32_t count = par->Count();
        const char16_t* text = par->Text();
        std::vector<uint32_t>& words = par->Words();
        // Matches whole words exactly, including case. For "cat" in "cat concat cat" the hits are
        // at 0 and 11; the one at 7 is refused because "n" before it is no delimiter. The loop
        // bound keeps the comparison inside the paragraph.
        for (int32_t i = 0; i + length <= count;) {
            const bool hit = std::equal(word.begin(), word.end(), text + i) &&
                             (i == 0 || par->IsWordDelimiterAt(i - 1)) &&
                             (i + length == count || par->IsWordDelimiterAt(i + length));
            if (!hit) {
                ++i;
                continue;
            }
            for (int32_t k = i; k < i + length; ++k) {
                uint32_t& w = words[static_cast<size_t>(k)];
                w &= ~kCheckMarks;
                if (checked) w |= kAttrWordSpellChecked;
            }
            i += length;
        }
    }
    editor->Invalidate();
}

void SpellCheckEditor(platform::TAddictSpellBase* checker, TLXOCustomRtfEdit* editor,
                      int32_t mode) {
    if (!checker || !editor) return;
    auto parser = std::make_unique<TLettrixControlParser>();
    parser->BindEditor(editor);
    checker->CheckParser(*parser, mode);
    // The parser must outlive this call when the checker keeps it, so ownership passes to the
    // checker; otherwise it is freed on return.
    if (checker->KeepParser()) checker->TakeParser(std::move(parser));
}

void ThesaurusEditor(platform::TAddictThesaurusBase* thesaurus, TLXOCustomRtfEdit* editor) {
    if (!thesaurus || !editor) return;
    // Lives on the stack, so it is valid only while LookupParser runs.
    TLettrixControlParser parser;
    parser.BindEditor(editor);
    thesaurus->LookupParser(parser);
}

// ---- The bridge ----

TLRXAddict::~TLRXAddict() {
    try {
        // Editors that still exist get their handlers back before the
        // bindings go, so that none keeps hooks into a freed binding.
        for (auto& instance : FInstances) {
            if (auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(instance->Editor()))
                editor->RemoveFreeNotification(this);
            instance.reset();
        }
        FInstances.clear();
        if (FAddictSpell) {
            // The registered callbacks capture this bridge, so they must be gone before it is.
            FAddictSpell->ConfigurationChanged().Remove(this);
            FAddictSpell->IgnoreRulesWanted().Remove(this);
            FAddictSpell->RemoveFreeNotification(this);
        }
        if (FThesaurus) FThesaurus->RemoveFreeNotification(this);
    } catch (...) {
        // Nothing leaves a destructor.
    }
}

void TLRXAddict::Recheck() {
    if (FAddictSpell && FUseCheckerOptions) ReadCheckerOptions(true);
}

void TLRXAddict::InstallHiddenTextIgnore() {
    if (FAddictSpell) FAddictSpell->AddIgnoreRule(std::make_unique<TLettrixHiddenTextIgnore>());
}

void TLRXAddict::SetSpellAsYouGo(bool value) {
    // An explicit choice ends the following of the checker's options; otherwise ReadCheckerOptions
    // would overwrite the new value at once.
    FUseCheckerOptions = false;
    FSpellAsYouGo = value;
    ReadCheckerOptions(false);
}

void TLRXAddict::SetAutoCorrect(bool value) {
    FUseCheckerOptions = false;
    FAutoCorrect = value;
    ReadCheckerOptions(false);
}

// Switching it on takes over the checker's options immediately. Switching it off leaves the values
// last read in force.
void TLRXAddict::SetUseCheckerOptions(bool value) {
    FUseCheckerOptions = value;
    ReadCheckerOptions(false);
}

void TLRXAddict::SetPopupOption(uint8_t value) {
    FPopupOption = value;
    ReadCheckerOptions(false);
}

// Unhooks the old checker, hooks the new one, deletes a checker the bridge made itself, then
// passes the change to the instances. While FInNotification is set the old checker is being
// destroyed, so it is neither called nor deleted.
void TLRXAddict::SetAddictSpell(platform::TAddictSpellBase* checker) {
    if (checker == FAddictSpell) return;
    if (platform::TAddictSpellBase* old = FAddictSpell) {
        if (!FInNotification) {
            old->ConfigurationChanged().Remove(this);
            old->IgnoreRulesWanted().Remove(this);
            old->RemoveFreeNotification(this);
        } else if (old == FOwnSpell) {
            // Being freed by its owner: only forgotten.
            FOwnSpell = nullptr;
        }
    }
    FAddictSpell = checker;
    if (checker) {
        checker->FreeNotification(this);
        checker->ConfigurationChanged().Add(this, [this]() { Recheck(); });
        checker->IgnoreRulesWanted().Add(this, [this]() { InstallHiddenTextIgnore(); });
    }
    if (FOwnSpell && FOwnSpell != checker) {
        platform::TAddictSpellBase* own = FOwnSpell;
        // FAddictSpell already names the new checker and FOwnSpell is cleared before the delete,
        // so nothing run by the deletion can reach the old one through the bridge.
        FOwnSpell = nullptr;
        delete own;
    }
    ReadCheckerOptions(false);
}

// Follows the same pattern as SetAddictSpell, but has no callbacks to move and no instances to
// inform.
void TLRXAddict::SetThesaurus(platform::TAddictThesaurusBase* thesaurus) {
    if (thesaurus == FThesaurus) return;
    if (platform::TAddictThesaurusBase* old = FThesaurus) {
        if (!FInNotification)
            old->RemoveFreeNotification(this);
        else if (old == FOwnThesaurus)
            FOwnThesaurus = nullptr;
    }
    FThesaurus = thesaurus;
    if (thesaurus) thesaurus->FreeNotification(this);
    if (FOwnThesaurus && FOwnThesaurus != thesaurus) {
        platform::TAddictThesaurusBase* own = FOwnThesaurus;
        FOwnThesaurus = nullptr;
        delete own;
    }
}

int32_t TLRXAddict::IndexOfEditor(TLXOCustomRtfEdit* editor) {
    for (size_t i = 0; i < FInstances.size(); ++i)
        if (editor && FInstances[i]->Editor() == editor) return static_cast<int32_t>(i);
    return -1;
}

// The checker and the settings go in before RecheckAll, so that the recheck already works with the
// new values.
void TLRXAddict::ConfigureInstance(TLRXAddictInstance* instance, bool force) {
    if (!instance) return;
    instance->SetChecker(FAddictSpell);
    instance->SetActive(FSpellAsYouGo);
    instance->AutoCorrect = FAutoCorrect;
    instance->PopupOptions = FPopupOption;
    if (force) instance->RecheckAll();
}

void TLRXAddict::ReadCheckerOptions(bool force) {
    if (FUseCheckerOptions) {
        // Without a checker the options count as 0, which turns both features off.
        const uint16_t options = FAddictSpell ? FAddictSpell->Options() : 0;
        FSpellAsYouGo = (options & platform::TAddictSpellBase::kOptionSpellAsYouGo) != 0;
        FAutoCorrect = (options & platform::TAddictSpellBase::kOptionAutoCorrect) != 0;
    }
    // Changed options force a recheck even when the caller did not ask for one and even when the
    // bridge's own settings apply, since marks made under the old options may no longer hold.
    if (FAddictSpell && FAddictSpell->Options() != FLastOptions) {
        FLastOptions = FAddictSpell->Options();
        force = true;
    }
    for (auto& instance : FInstances) ConfigureInstance(instance.get(), force);
}

// A second start for the same editor does nothing, so an editor has one instance at most. Starting
// only attaches it; whether it is active follows FSpellAsYouGo.
void TLRXAddict::StartSpellAsYouGo(TLXOCustomRtfEdit* editor) {
    if (!editor || IndexOfEditor(editor) >= 0) return;
    auto instance = std::make_unique<TLRXAddictInstance>();
    instance->AttachEditor(editor);
    editor->FreeNotification(this);
    ConfigureInstance(instance.get(), false);
    FInstances.push_back(std::move(instance));
}

void TLRXAddict::StopSpellAsYouGo(TLXOCustomRtfEdit* editor) {
    const int32_t index = IndexOfEditor(editor);
    if (index < 0) return;
    // Taken out of the list first: putting the handlers back may run code
    // that asks the bridge.
    std::unique_ptr<TLRXAddictInstance> instance =
        std::move(FInstances[static_cast<size_t>(index)]);
    FInstances.erase(FInstances.begin() + index);
    instance.reset();
    editor->RemoveFreeNotification(this);
}

void TLRXAddict::CheckEditor(TLXOCustomRtfEdit* editor, int32_t mode) {
    SpellCheckEditor(FAddictSpell, editor, mode);
}

void TLRXAddict::LookUpThesaurus(TLXOCustomRtfEdit* editor) {
    ThesaurusEditor(FThesaurus, editor);
}

void TLRXAddict::SpellCommandHandler(TLXOCustomRtfEdit* editor, int32_t code) {
    if (!editor) return;
    // The checker is made with the editor as its owner and goes when that editor goes;
    // Notification then clears the bridge's pointer. Recording it in FOwnSpell lets SetAddictSpell
    // delete it sooner when another checker takes its place.
    auto ensureChecker = [&]() {
        if (FAddictSpell) return;
        auto* checker = new platform::TAddictSpell(editor);
        SetAddictSpell(checker);
        FOwnSpell = checker;
    };
    // Code 0 checks the text, 1 opens the thesaurus, 2 starts checking while typing for this
    // editor and 3 stops it; other codes are ignored.
    switch (code) {
        case 0:
            ensureChecker();
            CheckEditor(editor, platform::TAddictSpellBase::kCheckAll);
            break;
        case 1:
            if (!FThesaurus) {
                auto* thesaurus = new platform::TAddictThesaurus(editor);
                SetThesaurus(thesaurus);
                FOwnThesaurus = thesaurus;
            }
            LookUpThesaurus(editor);
            break;
        case 2:
        case 3:
            ensureChecker();
            if (code == 2)
                StartSpellAsYouGo(editor);
            else
                StopSpellAsYouGo(editor);
            break;
        default:
            break;
    }
}

void TLRXAddict::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation != platform::TOperation::opRemove) return;
    for (size_t i = 0; i < FInstances.size(); ++i) {
        TLXOCustomRTFControl* editor = FInstances[i]->Editor();
        // Compared as a plain component, because a dynamic_cast on an object under destruction no
        // longer finds its derived class. The search may stop at the first match, as
        // StartSpellAsYouGo admits no duplicates.
        if (editor && static_cast<platform::TComponent*>(editor) == component) {
            // The editor is half gone: its handlers are left alone.
            std::unique_ptr<TLRXAddictInstance> instance = std::move(FInstances[i]);
            FInstances.erase(FInstances.begin() + static_cast<std::ptrdiff_t>(i));
            instance->Destroying = true;
            instance.reset();
            break;
        }
    }
    if (component == FAddictSpell) {
        // Tells the setter that the old object is on its way out, so it must not call it or delete
        // it a second time.
        FInNotification = true;
        SetAddictSpell(nullptr);
        FInNotification = false;
    }
    if (component == FThesaurus) {
        FInNotification = true;
        SetThesaurus(nullptr);
        FInNotification = false;
    }
}

// ---- The process-wide bridge ----

namespace {

// Windows stays empty when the pack already had windows at start-up; the shut-down then leaves
// those alone.
struct TAddictUnit {
    int32_t StartupCount = 0;
    TLRXAddict* Bridge = nullptr;
    // The pack's windows, given to it while no others are.
    std::unique_ptr<platform::TSpellWindows> Windows;
};

TAddictUnit& Unit() {
    static TAddictUnit unit;
    return unit;
}

}  // namespace

TLRXAddict* GlobalAddictBridge() {
    return Unit().Bridge;
}

void StartupRichTextAddict() {
    TAddictUnit& unit = Unit();
    if (unit.StartupCount++ > 0) return;
    unit.Bridge = new TLRXAddict(nullptr);
    if (!platform::AddictWindows()) {
        unit.Windows = std::make_unique<platform::TSpellWindows>();
        platform::SetAddictWindows(unit.Windows.get());
    }
    // The environment must exist by the first start-up to be linked, since later calls return at
    // the counter. The handler holds a plain pointer to the bridge and must not outlive it.
    if (TLettrixEnviroment* env = EditorEnviroment()) {
        env->SpellCheckComponent = unit.Bridge;
        env->ThesaurusComponent = unit.Bridge;
        TLRXAddict* bridge = unit.Bridge;
        env->SpellHandler = [bridge](TLXOCustomRtfEdit* editor, int32_t code) {
            bridge->SpellCommandHandler(editor, code);
        };
    }
}

void ShutdownRichTextAddict() {
    TAddictUnit& unit = Unit();
    if (unit.StartupCount == 0 || --unit.StartupCount > 0) return;
    if (TLettrixEnviroment* env = EditorEnviroment()) {
        // Only a component that is still this bridge is cleared; one the application has set in
        // its place stays.
        if (env->SpellCheckComponent == unit.Bridge) env->SpellCheckComponent = nullptr;
        if (env->ThesaurusComponent == unit.Bridge) env->ThesaurusComponent = nullptr;
        env->SpellHandler = nullptr;
    }
    // The bridge goes after the environment has let go of it and before the windows are freed.
    delete unit.Bridge;
    unit.Bridge = nullptr;
    // Withdrawn only while they are still the installed ones, and before the reset, so the pack is
    // not left with a pointer to freed windows.
    if (unit.Windows && platform::AddictWindows() == unit.Windows.get())
        platform::SetAddictWindows(nullptr);
    unit.Windows.reset();
}

}  // namespace richtext
