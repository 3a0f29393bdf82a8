// The editor actions: the action style table and its texts, the language
// change, the bound action and its concrete classes.
#include "richtext/ui/actions.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/errors.h"
#include "platform/system/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "richtext/model/helpers.h"
#include "richtext/model/language.h"

namespace richtext {

namespace {

using G = int32_t;
namespace CG = CommandGroup;

// One row per style, in ordinal order.
struct TActionStyleRow {
    // Serves two lookups besides naming the style: it finds the glyph among the named images and,
    // behind "LXOAction/", the texts of the language object. Changing it here alone breaks both.
    const char* Name;
    G Group;
    int32_t Number;
    const char16_t* Caption;
};

// Rows are found by position, so a row moved without its enum member gives two styles each other's
// command and caption. The array size catches a surplus row at compile time, but a missing one
// leaves a last row with null Name and Caption, which Reset would then read.
constexpr std::array<TActionStyleRow, kActionStyleCount> kStyles{{
    {"lxoaZoomOut", CG::View, 6, u"Zoom Out"},
    {"lxoaZoomIn", CG::View, 5, u"Zoom In"},
    {"lxoaBBottom", CG::Table, 5, u"Bottom Borders"},
    {"lxoaBInner", CG::Table, 16, u"Inner Borders"},
    {"lxoaBLeft", CG::Table, 3, u"Left Borders"},
    {"lxoaBAllOff", CG::Table, 2, u"Switch Borders Off"},
    {"lxoaBAllOn", CG::Table, 15, u"Switch Borders On"},
    {"lxoaBOuter", CG::Table, 17, u"Outer Borders"},
    {"lxoaBRight", CG::Table, 6, u"Right Borders"},
    {"lxoaBTop", CG::Table, 4, u"Top Borders"},
    {"lxoaBullets", CG::Lists, 1, u"Bullets"},
    {"lxoaCancel", CG::DataNavigation, 6, u"Cancel"},
    {"lxoaCenter", CG::Alignment, 4, u"Center"},
    {"lxoaClose", CG::File, 5, u"Close"},
    {"lxoaCopy", CG::Edit, 1, u"Copy"},
    {"lxoaCreateTable", CG::Table, 1, u"Create Table"},
    {"lxoaCut", CG::Edit, 2, u"Cut"},
    {"lxoaDecIndent", CG::Lists, 4, u"Prior Level"},
    {"lxoaDelete", CG::DataNavigation, 4, u"Del"},
    {"lxoaCombineCell", CG::Table, 14, u"Combine Cells"},
    {"lxoaAdd", CG::DataNavigation, 3, u"Add"},
    {"lxoaDelRow", CG::Table, 9, u"Delete Row"},
    {"lxoaEdit", CG::DataNavigation, 5, u"Edit"},
    {"lxoaExit", CG::File, 1, u"Exit"},
    {"lxoaSearch", CG::Edit, 6, u"Find"},
    {"lxoaFitHeight", CG::View, 4, u"Fit to Pageheight"},
    {"lxoaFitWidth", CG::View, 3, u"Fit to Pagewidth"},
    {"lxoaSellAll", CG::Edit, 4, u"Select All"},
    {"lxoaHidden", CG::CharStyle, 9, u"Hidden"},
    {"lxoaIncIndent", CG::Lists, 3, u"Next Level"},
    {"lxoaSplitCells", CG::Table, 13, u"Split Cell"},
    {"lxoaInsRow", CG::Table, 8, u"Insert Row"},
    {"lxoaItalic", CG::CharStyle, 3, u"Italic"},
    {"lxoaBold", CG::CharStyle, 2, u"Bold"},
    {"lxoaJustified", CG::Alignment, 3, u"Justified"},
    {"lxoaLeft", CG::Alignment, 1, u"Left"},
    {"lxoaProtected", CG::CharStyle, 11, u"Protected"},
    {"lxoaNew", CG::File, 2, u"New"},
    {"lxoaNext", CG::DataNavigation, 1, u"Next"},
    {"lxoaNorm", CG::CharStyle, 1, u"Normal"},
    {"lxoaNumbers", CG::Lists, 2, u"Numbers"},
    {"lxoaOpen", CG::File, 3, u"Open"},
    {"lxoaPaste", CG::Edit, 3, u"Paste"},
    {"lxoaOK", CG::DataNavigation, 9, u"Post"},
    {"lxoaUndo", CG::Edit, 9, u"Undo"},
    {"lxoaToEnd", CG::DataNavigation, 8, u"To End"},
    {"lxoaToStart", CG::DataNavigation, 7, u"To Start"},
    {"lxoaBack", CG::DataNavigation, 2, u"Previous"},
    {"lxoaPrint", CG::View, 1, u"Print"},
    {"lxoaPriorPage", CG::View, 8, u"Prior Page"},
    {"lxoaPrinterSetup", CG::View, 2, u"Printer Setup"},
    {"lxoaNextPage", CG::View, 7, u"Next Page"},
    {"lxoaReplace", CG::Edit, 7, u"Replace"},
    {"lxoaRight", CG::Alignment, 2, u"Right"},
    {"lxoaRTFCode", CG::CharStyle, 10, u"RTF-Code"},
    {"lxoaSave", CG::File, 4, u"Save"},
    {"lxoaHideSelection", CG::Edit, 5, u"Hide Selection"},
    {"lxoaSelectColumn", CG::Table, 12, u"Select Column"},
    {"lxoaSelectRow", CG::Table, 7, u"Select Row"},
    {"lxoaFindNext", CG::Edit, 10, u"Find Next"},
    {"lxoaSpellcheck", CG::Edit, 8, u"Spellcheck"},
    {"lxoaUnderline", CG::CharStyle, 4, u"Underlined"},
    {"lxoaStrikeout", CG::CharStyle, 6, u"Strike Out"},
    {"lxoaSubscript", CG::CharStyle, 8, u"Subscript"},
    {"lxoaSuperscript", CG::CharStyle, 7, u"Superscript"},
    {"lxoaUppercase", CG::CharStyle, 12, u"Uppercase"},
    {"lxoaSmallCaps", CG::CharStyle, 13, u"Smallcaps"},
    {"lxoaInsCol", CG::Table, 11, u"Insert Column"},
    {"lxoaDelCol", CG::Table, 10, u"Delete Column"},
    {"lxoaPrintDialog", CG::View, 9, u"Print Dialog"},
    {"lxoaDeleteText", CG::Edit, 11, u"Delete Text"},
    {"lxoaRedo", CG::Edit, 12, u"Redo"},
    {"lxoaInsertNumber", CG::Insert, 1, u"Insert Number"},
    {"laxoInsertField", CG::Insert, 2, u"Insert Field"},
    {"lxoaIsOutline", CG::Lists, 5, u"Include in Outline"},
    {"lxoaOutlineUp", CG::Lists, 6, u"Outline Level Up"},
    {"lxoaOutlineDown", CG::Lists, 7, u"Outline Level Down"},
    {"lxoaEditHyperlink", CG::Insert, 3, u"Edit Hyperlink"},
    {"lxoaHyperlinkStyle", CG::CharStyle, 5, u"Hyperlink Style"},
    {"lxoaSpellAsYouGo", CG::Edit, 13, u"Spell-As-You-Go"},
    {"lxoaStartThesaurus", CG::Edit, 14, u"Thesaurus"},
    {"lxoaFontSelection", CG::SelectionLists, 1, u"Font Name"},
    {"lxoaFontSizeSelection", CG::SelectionLists, 2, u"Font Size"},
    {"lxoaFontColorSelection", CG::SelectionLists, 3, u"Font Color"},
    {"lxoaFontBKColorSelection", CG::SelectionLists, 4, u"Character Background"},
    {"lxoaParColorSelection", CG::SelectionLists, 10, u"Paragraph Background"},
    {"lxoaParStyleSelection", CG::SelectionLists, 86, u"Paragraph Style"},
    {"lxoaParProtect", CG::Paragraph, 1, u"Protect Paragraph"},
    {"lxoaParKeep", CG::Paragraph, 2, u"Keep Paragraph together"},
}};

// The current texts, by ordinal.
struct TStyleTexts {
    std::array<std::u16string, kActionStyleCount> Caption;
    std::array<std::u16string, kActionStyleCount> Hint;
    // The English captions, the hints equal to them.
    void Reset() {
        for (size_t i = 0; i < kStyles.size(); ++i) {
            Caption[i] = kStyles[i].Caption;
            Hint[i] = Caption[i];
        }
    }
    // Only the strings are emptied and the arrays keep their size, so a query after the shut-down
    // answers empty texts and does not fail.
    void Clear() {
        for (size_t i = 0; i < kStyles.size(); ++i) {
            Caption[i].clear();
            Hint[i].clear();
        }
    }
};

TStyleTexts& Texts() {
    // The first use fills in the English captions, so texts asked for before
    // StartupRichTextActions are already usable.
    static TStyleTexts texts = [] {
        TStyleTexts t;
        t.Reset();
        return t;
    }();
    return texts;
}

// The one range check for the style table: ordinal 88 passes, while 89, reachable only by a cast,
// raises ERangeError before any row is touched.
size_t Ordinal(TLettrixActionStyle style) {
    const size_t ordinal = static_cast<size_t>(style);
    if (ordinal >= kStyles.size()) throw platform::ERangeError();
    return ordinal;
}

// The pointers are not owned. The constructor enters an action and the destructor takes it out, so
// an address found here belongs to an action that still exists.
std::vector<TLettrixCustomAction*>& LiveActions() {
    static std::vector<TLettrixCustomAction*> actions;
    return actions;
}

// The head of the chain, where RunLanguageChange begins. The links to earlier steps are not kept
// here; each unit holds its own.
TLanguageChangeStep& LastLanguageChangeStep() {
    static TLanguageChangeStep step = nullptr;
    return step;
}

// The step installed before RefreshActionCaptions.
TLanguageChangeStep& StepBeforeActions() {
    static TLanguageChangeStep step = nullptr;
    return step;
}

int32_t& StartupCount() {
    static int32_t count = 0;
    return count;
}

// The action unit's step of the chain: every live action's caption anew,
// then the step before.
void RefreshActionCaptions() {
    // A caption change may free or make actions: walk a copy, skip the gone.
    const std::vector<TLettrixCustomAction*> actions = LiveActions();
    // Actions made during the walk are not in the copy and need no visit, since their constructor
    // has already taken the current texts.
    for (TLettrixCustomAction* action : actions) {
        const auto& live = LiveActions();
        // The pointer is only compared until it is found in the live list; calling through it
        // before that could reach an action freed by an earlier pass.
        if (std::find(live.begin(), live.end(), action) != live.end()) action->UpdateCaption();
    }
    if (TLanguageChangeStep before = StepBeforeActions()) before();
}

std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

}  // namespace

void GetActionStyleCommand(TLettrixActionStyle style, int32_t& group, int32_t& number) {
    const TActionStyleRow& row = kStyles[Ordinal(style)];
    group = row.Group;
    number = row.Number;
}

void GetActionStyleTexts(TLettrixActionStyle style, std::u16string& caption, std::u16string& hint) {
    const size_t i = Ordinal(style);
    caption = Texts().Caption[i];
    hint = Texts().Hint[i];
}

const char* ActionStyleName(TLettrixActionStyle style) {
    return kStyles[Ordinal(style)].Name;
}

// The match is made on the fixed command, but the texts returned are the current ones, localised
// or not. Group View with number 6 finds row 0, "Zoom Out" in English.
bool FindCommandTexts(int32_t group, int32_t number, std::u16string& caption,
                      std::u16string& hint) {
    for (size_t i = 0; i < kStyles.size(); ++i)
        if (kStyles[i].Group == group && kStyles[i].Number == number) {
            caption = Texts().Caption[i];
            hint = Texts().Hint[i];
            return true;
        }
    caption.clear();
    hint.clear();
    return false;
}

// The new texts reach the actions in two stages: they are stored in Texts() here, then the chain
// calls RefreshActionCaptions, which has each live action fetch them through UpdateCaption.
void LocalizeActionTexts() {
    // Held for the whole run: a step that replaces the language object
    // meanwhile does not free the one asked here.
    if (std::shared_ptr<ILettrixCustomLanguage> language = LXOLanguage().Language) {
        for (size_t i = 0; i < kStyles.size(); ++i) {
            // A fresh list for each style, so entries of one key cannot be taken for those of the
            // next.
            platform::TStringList entries;
            // For lxoaBold the key is "LXOAction/lxoaBold". When it does not exist, the style
            // keeps the texts it had before this call.
            if (!language->GetStrings(std::string("LXOAction/") + kStyles[i].Name, entries, 0))
                continue;
            Texts().Caption[i] = Wide(entries.Values("C"));
            Texts().Hint[i] = Wide(entries.Values("H"));
        }
    }
    // Outside the condition, so the chain runs even without a language object. It has to follow
    // the loop, because its steps read the texts written there.
    RunLanguageChange();
}

// Nothing is linked here: the caller must keep the answer and call it from its own step. If A is
// installed and then B, B receives A, and losing that answer would cut A off from later runs.
TLanguageChangeStep InstallLanguageChangeStep(TLanguageChangeStep step) {
    TLanguageChangeStep before = LastLanguageChangeStep();
    LastLanguageChangeStep() = step;
    return before;
}

void RunLanguageChange() {
    if (TLanguageChangeStep step = LastLanguageChangeStep()) step();
}

void StartupRichTextActions() {
    // The count rises on every call, also on those that return here. The first call sees 0 and
    // sets up; a second sees 1, leaves the count at 2 and so needs a second shut-down.
    if (StartupCount()++ > 0) return;
    // Needed for a start after a shut-down, which has left the texts empty; the static in Texts()
    // fills them only once in the process.
    Texts().Reset();
    RegisterLanguageCallback(&LocalizeActionTexts, true);
    StepBeforeActions() = InstallLanguageChangeStep(&RefreshActionCaptions);
}

void ShutdownRichTextActions() {
    // A shut-down without a start is ignored, so the count cannot fall below zero. From 2 it drops
    // to 1 and returns; from 1 it reaches 0 and the clean-up follows.
    if (StartupCount() == 0 || --StartupCount() > 0) return;
    RegisterLanguageCallback(&LocalizeActionTexts, false);
    Texts().Clear();
    // Puts the saved step back as the head whatever the head is now, so units have to shut down in
    // the reverse order of their start-up; a step installed later would drop out of the chain.
    InstallLanguageChangeStep(StepBeforeActions());
    StepBeforeActions() = nullptr;
}

// ---- the bound action ----

TLettrixCustomAction::TLettrixCustomAction(platform::TComponent* owner, TLettrixActionStyle style)
    : TLettrixBasicCustomAction(owner) {
    LiveActions().push_back(this);
    // Gives the new action its image index, command and texts. During construction the virtual
    // UpdateCaption resolves to this class, so an override in a derived class does not run yet.
    SetStyle(style);
}

TLettrixCustomAction::~TLettrixCustomAction() {
    std::erase(LiveActions(), this);
    // The two differ when SetControl has bound another control after AssignControl; the
    // notification still sits on the assigned one and is taken off here.
    if (FAssigned && FAssigned != Control) FAssigned->RemoveFreeNotification(this);
}

void TLettrixCustomAction::SetStyle(TLettrixActionStyle style) {
    // Comes first so that an invalid style raises before any member has changed.
    const size_t ordinal = Ordinal(style);
    FStyle = style;
    if (!FUseOwnImageIndex) SetImageIndex(static_cast<int32_t>(ordinal));
    // For lxoaBold this sets Group to CharStyle and Nr to 2, the pair Execute later passes to the
    // control.
    GetActionStyleCommand(style, Group, Nr);
    UpdateCaption();
}

void TLettrixCustomAction::AssignControl(TLXOCustomRichText* control) {
    // Assigning the same control again skips the removal. For a different one, the old
    // notification must go before FAssigned is overwritten, as no other member remembers where it
    // was placed.
    if (FAssigned && FAssigned != control) FAssigned->RemoveFreeNotification(this);
    SetControl(control);
    FAssigned = control;
    if (control) control->FreeNotification(this);
}

void TLettrixCustomAction::Notification(platform::TComponent* component,
                                        platform::TOperation operation) {
    TLettrixBasicCustomAction::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == FAssigned) {
        // The control is going: no notification to take off.
        FAssigned = nullptr;
        // With FAssigned already null, this call skips RemoveFreeNotification on the dying control
        // and only clears the binding.
        AssignControl(nullptr);
    }
}

bool TLettrixCustomAction::HandlesTarget(platform::TObject* target) {
    auto* control = dynamic_cast<platform::TWinControl*>(target);
    // A null target ends here too, since dynamic_cast of a null pointer gives null.
    if (!control || !control->Focused()) return false;
    // A bound action turns down every other editor, even a focused one.
    if (Control) return target == Control;
    return dynamic_cast<TLXOCustomRichText*>(target) != nullptr;
}

void TLettrixCustomAction::UpdateTarget(platform::TObject* target) {
    (void)target;
}

// Leaves FAssigned alone, so after a rebinding through here the action can still hold a
// notification on the control assigned earlier.
void TLettrixCustomAction::SetControl(TLXOCustomRichText* control) {
    Control = control;
}

void TLettrixCustomAction::UpdateCaption() {
    // SetUseOwnCaption only stores the flag, so after switching it off the style's texts return
    // with the next call of this method and not at once.
    if (FUseOwnCaption) return;
    std::u16string caption, hint;
    GetActionStyleTexts(FStyle, caption, hint);
    SetCaption(caption);
    SetHint(hint);
}

TLXOCustomRichText* TLettrixCustomAction::TargetOf(platform::TObject* target) {
    if (!target) return nullptr;
    auto* control = dynamic_cast<TLXOCustomRichText*>(target);
    if (!control) throw platform::EInvalidCast();
    return control;
}

std::string TLettrixCustomAction::GetCommandText() {
    return std::string();
}

bool TLettrixCustomAction::Execute() {
    bool ignore = false;
    if (BeforeExecute) BeforeExecute(this, ignore);
    // The control is tested after the handler has run, so BeforeExecute may still bind or unbind
    // the action.
    if (ignore || !Control) return false;
    // This makes an action a toggle: an unchecked Bold sends the select state, a checked one the
    // deselect state.
    uint8_t state = Checked() ? lxoCmdDeselect : lxoCmdSelect;
    // Fetched outside the try block, so an exception from an override passes to the caller without
    // a message box.
    const std::string text = GetCommandText();
    try {
        // The number goes before the group here, the reverse of GetActionStyleCommand. Bold passes
        // 2, then CharStyle, with an empty text.
        Control->ExecuteCommand(this, state, 0, Nr, Group, text);
    } catch (const platform::Exception& e) {
        const std::u16string message = Wide(e.Message());
        // The caption heads the message, as in "Bold:" with the error on the next line; without a
        // caption the error stands alone.
        platform::MessageBox(nullptr, Caption().empty() ? message : Caption() + u":\n" + message,
                             platform::Application().Title, platform::MB_OK);
        return false;
    }
    // Also outside the try block: an exception from this handler is not reported as a failed
    // command but passes on.
    if (AfterExecute) AfterExecute(this);
    return true;
}

std::string TLXOAInsertNumber::GetCommandText() {
    // The order must follow TLXOTextFieldType, whose value is the index: lxooPageNumber is 0 and
    // gives "PAGE", lxooSectionNumPages is 6 and gives "SECTIONPAGES".
    static constexpr const char* kFields[] = {"PAGE", "NEXTPAGE", "PRIORPAGE",   "NUMPAGES",
                                              "DATE", "TIME",     "SECTIONPAGES"};
    const size_t index = static_cast<size_t>(FieldType);
    // A value past the last field gives an empty text and does not read beyond the array.
    return index < std::size(kFields) ? kFields[index] : std::string();
}

}  // namespace richtext
