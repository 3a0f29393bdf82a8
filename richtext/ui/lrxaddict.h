// The bridge between the editor and the spell-check pack: the pack's parser
// over an editor, the rule that passes over hidden text, the spell dialog
// and the thesaurus run on an editor, and the process-wide component that
// owns the editors' spell-as-you-go bindings and answers their spell
// commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/spell/addict.h"
#include "platform/system/classes.h"
#include "richtext/ui/spellbinding.h"

namespace richtext {

class TLXOCustomRtfEdit;

// The pack's parser over an editor: offsets are character offsets in the
// editor's active text. Made for one run and freed afterwards; the editor
// is not owned and must outlive the parser's use.
class TLettrixControlParser : public platform::TControlParser2 {
  public:
    // Stores the editor (nil unless an editor control) and clears the end
    // limit.
    void BindEditor(platform::TObject* editor) override;
    // Blank for a hidden character, else the character at the caret (13
    // at a paragraph's end); 0 without a caret.
    char CurrentChar() override;
    void CaretLineText(std::string& text) override;
    // Removes the selection and moves one position on, over paragraphs
    // excluded from spell checking.
    bool StepForward() override;
    bool StepBack() override;
    void PlaceCaret(int32_t x, int32_t y, int32_t kind) override;
    void CaretPosition(int32_t& x, int32_t& y) override;
    void SelectBackwards(int32_t length) override;
    // Marks the selected word, moves the end limit by the change of length,
    // replaces the selection and puts the caret behind the new text.
    void ReplaceSelectedWord(const std::string& text) override;
    // 10 marks the selected word, 11 and 12 every occurrence of it in the
    // shown text; then the caret goes behind the selection.
    void SkipSelectedWord(int32_t kind) override;
    void ChangesDone() override {}
    void CaretPoint(int32_t& x, int32_t& y) override { CaretPosition(x, y); }
    void SelectionRange(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) override;
    void EditorScreenRect(platform::TRect& r) override;
    // The editor's selection rectangle (the end widened by the character
    // there; the caret's character without a selection) in screen pixels;
    // empty when nothing is shown.
    void SelectionScreenRect(platform::TRect& r) override;
    void SetKeepUnchecked(int32_t state, int32_t reserved) override;
    platform::TObject* EditorControl() override;

    // Whether the character at the caret is hidden text.
    bool CaretHidden();
    TLXOCustomRtfEdit* Editor() const { return FEditor; }
    bool EndLimitSet() const { return FEndLimitSet; }
    int32_t EndLimit() const { return FEndLimit; }

  private:
    // Bit 26 off and, unless keep-unchecked, bit 25 on over the selection.
    void MarkSelection();

    TLXOCustomRtfEdit* FEditor = nullptr;
    int32_t FEndLimit = 0;
    bool FEndLimitSet = false;
    bool FKeepUnchecked = false;
};

// Passes over hidden text character by character.
class TLettrixHiddenTextIgnore : public platform::TParserIgnoreBase {
  public:
    bool IsEnabled() override { return true; }
    // True for a TLettrixControlParser whose caret is on a hidden character
    // and could step on.
    bool ShouldSkip(platform::TControlParser2& parser) override;
};

// Every whole-word occurrence of Word in the editor's shown text block gets
// bits 25 and 26 cleared and, when Checked, bit 25 set; then the editor
// repaints. An empty word changes nothing.
void MarkWordOccurrences(TLXOCustomRtfEdit* editor, const std::u16string& word, bool checked);
// The spell dialog over the editor (nothing without both); the parser is
// freed afterwards unless the checker keeps parsers.
void SpellCheckEditor(platform::TAddictSpellBase* checker, TLXOCustomRtfEdit* editor, int32_t mode);
// The thesaurus' look-up of the word at the editor's caret.
void ThesaurusEditor(platform::TAddictThesaurusBase* thesaurus, TLXOCustomRtfEdit* editor);

// The process-wide bridge: owns one binding per editor checked as text is
// typed, follows the checker's options and answers the editors' spell
// commands.
//
// Ownership: owns the bindings; the checker and thesaurus in use are not
// owned (those the handler creates are owned by the editor they were made
// for). Free notifications keep it told of editors, checker and thesaurus
// going away. Freeing the bridge puts every editor's handlers back.
// Threading: the user-interface thread only.
// Failures: what the checker's dialogs raise passes on.
class TLRXAddict : public platform::TComponent {
  public:
    explicit TLRXAddict(platform::TComponent* owner) : platform::TComponent(owner) {}
    ~TLRXAddict() override;
    std::string ClassName() const override { return "TLRXAddict"; }

    // ---- Virtual operations (in slot order) ----
    // With a checker and its options followed: ReadCheckerOptions(true).
    virtual void Recheck();
    // Adds a hidden-text rule to the checker's rules.
    virtual void InstallHiddenTextIgnore();
    // Stop following the checker's options; store; ReadCheckerOptions.
    virtual void SetSpellAsYouGo(bool value);
    virtual void SetAutoCorrect(bool value);
    virtual void SetUseCheckerOptions(bool value);
    virtual void SetPopupOption(uint8_t value);
    // The checker in use; see the .cpp for the subscriptions.
    virtual void SetAddictSpell(platform::TAddictSpellBase* checker);
    virtual void SetThesaurus(platform::TAddictThesaurusBase* thesaurus);
    // The list index of the editor's binding, -1 when none.
    virtual int32_t IndexOfEditor(TLXOCustomRtfEdit* editor);
    // The binding takes the checker, switches and option byte; with Force
    // it re-checks its document.
    virtual void ConfigureInstance(TLRXAddictInstance* instance, bool force);
    // Reads the switches from the checker's option word (when followed)
    // and configures every binding.
    virtual void ReadCheckerOptions(bool force);

    // ---- Operations ----
    void StartSpellAsYouGo(TLXOCustomRtfEdit* editor);
    void StopSpellAsYouGo(TLXOCustomRtfEdit* editor);
    void CheckEditor(TLXOCustomRtfEdit* editor, int32_t mode);
    void LookUpThesaurus(TLXOCustomRtfEdit* editor);
    // The editors' spell commands: 0 the spell dialog, 1 the thesaurus, 2
    // start and 3 stop checking as you type; a missing checker or thesaurus
    // is made, owned by the editor. Other codes do nothing.
    void SpellCommandHandler(TLXOCustomRtfEdit* editor, int32_t code);

    platform::TAddictSpellBase* AddictSpell() const { return FAddictSpell; }
    platform::TAddictThesaurusBase* Thesaurus() const { return FThesaurus; }
    bool SpellAsYouGo() const { return FSpellAsYouGo; }
    bool AutoCorrect() const { return FAutoCorrect; }
    bool UseCheckerOptions() const { return FUseCheckerOptions; }
    uint8_t PopupOption() const { return FPopupOption; }
    int32_t InstanceCount() const { return static_cast<int32_t>(FInstances.size()); }
    TLRXAddictInstance* Instance(int32_t index) const { return FInstances.at(index).get(); }

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    std::vector<std::unique_ptr<TLRXAddictInstance>> FInstances;
    bool FInNotification = false;
    uint16_t FLastOptions = 0;
    bool FSpellAsYouGo = true;
    bool FAutoCorrect = true;
    bool FUseCheckerOptions = true;
    uint8_t FPopupOption = 246;
    platform::TAddictSpellBase* FAddictSpell = nullptr;
    platform::TAddictThesaurusBase* FThesaurus = nullptr;
    platform::TAddictSpellBase* FOwnSpell = nullptr;
    platform::TAddictThesaurusBase* FOwnThesaurus = nullptr;
};

// The process-wide bridge (nil outside start-up and shut-down).
TLRXAddict* GlobalAddictBridge();
// Makes the bridge and, with the editor environment as the global one,
// enters it in the environment's spell slots and handler; gives the
// spell-check pack the standard controls' windows (spell dialog,
// suggestion menu, thesaurus) unless it has windows. Shut-down clears those
// and frees the bridge. Counted: only the first start-up and the last
// shut-down act.
void StartupRichTextAddict();
void ShutdownRichTextAddict();

}  // namespace richtext
