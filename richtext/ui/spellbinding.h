// Spell checking as you type for one editor: the binding installs its word
// check in the editor's painting engine, judges each word the engine's spell
// pass hands over through the spell-check pack's checker, and restarts
// checking over the shown text; on an editor control it also takes over the
// word-click step (the suggestion menu on a misspelled word) and the
// completed-word event (auto-correction).
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"

namespace platform {
class TAddictSpellBase;
}

namespace richtext {

class TLXOCustomRTFControl;
class TParagraph;

// The spell-as-you-go binding of one editor control. It reaches the
// engine through the control's GetPaintEngine.
//
// Ownership: neither the editor nor the checker is owned; the binding must
// be detached (or freed) before either goes away, unless Destroying is set,
// which makes it leave the editor alone. It keeps the three handlers it
// replaces (the engine's word check, and on an editor control its word-click
// hook and AfterCompleteWordEvent), calls each after its own work, and puts
// them back when it detaches.
// Threading: used on the user-interface thread.
// Failures: raises nothing of its own; what the checker or a saved handler
// raises passes on (the suggestion menu's step cleans up first).
class TLRXAddictInstance : public platform::TObject {
  public:
    TLRXAddictInstance() = default;
    // Detaches from the editor (its handlers put back unless Destroying).
    ~TLRXAddictInstance() override;
    TLRXAddictInstance(const TLRXAddictInstance&) = delete;
    TLRXAddictInstance& operator=(const TLRXAddictInstance&) = delete;

    // Detaches from the previous editor: unless Destroying, its handlers
    // are put back as they were. Then, for a new editor, saves its handlers
    // and installs CheckWordHook, WordClickHook and AutoCorrectHook in their
    // place; when active, RecheckAll.
    void AttachEditor(TLXOCustomRTFControl* editor);
    TLXOCustomRTFControl* Editor() const { return FEditor; }
    // The checker words go to (nil: none). A new checker re-checks the text.
    void SetChecker(platform::TAddictSpellBase* checker);
    platform::TAddictSpellBase* Checker() const { return FChecker; }
    // Checking as you type on (RecheckAll) or off (ClearMarks unless
    // Destroying); on by default.
    void SetActive(bool value);
    bool Active() const { return FActive; }

    // Judges every word of the shown text block again: with an editor, a
    // checker whose dictionary is loaded and checking active, the check marks
    // (bits 25 and 26) are cleared and the engine's spell pass runs over
    // every paragraph in order; then the editor repaints.
    void RecheckAll();
    // Clears bits 25 and 26 of every character of every paragraph of the
    // shown text block and repaints. Nothing without an editor.
    void ClearMarks();
    // The word check installed in the engine: with a ready checker and
    // checking active, the word as 8-bit text in the system code page goes
    // to the checker; Result becomes empty for an acceptable word and
    // misspelled otherwise. Then the call-back saved at attaching runs.
    void CheckWordHook(TLXORTFEnginePaint* engine, std::u16string& word, uint8_t& result,
                       TLXORTFEnginePaint::TLXOHyphenTable& hyphens, TParagraph* par,
                       int32_t startPos);
    // The editor's word-click step: a right click on a misspelled word
    // shows the checker's suggestion menu under it and applies the choice
    // to the word's marks (and text); the click is then handled. Then the
    // saved hook runs.
    void WordClickHook(platform::TObject* sender, platform::TMouseButton button,
                       platform::TShiftState shift, int32_t x, int32_t y, TParagraph* par,
                       int32_t posInPar, int32_t cpPos, int32_t len, std::string& text,
                       uint32_t& charAttr, bool& abort);
    // After a word was completed by typing: with a checker and
    // auto-correction, a word of the auto-correct table is replaced. Then
    // the saved event runs.
    void AutoCorrectHook(platform::TObject* sender, char16_t& lastChar);

    // Set by the owner when the editor is going away.
    bool Destroying = false;
    // Auto-correction after each completed word (default on).
    bool AutoCorrect = true;
    // The option byte of the suggestion menu.
    uint8_t PopupOptions = 246;
    // Set while the suggestion menu shows.
    bool Busy() const { return FBusy; }

  private:
    // The engine of the editor, nil without one.
    TLXORTFEnginePaint* Engine() const;
    bool CanCheck() const;
    // Clears the check marks over the shown block; false without one.
    bool ClearCheckBits();

    TLXOCustomRTFControl* FEditor = nullptr;
    TLXOCustomRtfEdit* FRtfEdit = nullptr;
    platform::TAddictSpellBase* FChecker = nullptr;
    bool FActive = true;
    bool FBusy = false;
    TLXORTFEnginePaint::TLXOSpellCheckWordEvent FSavedCheckWord;
    TLXOMouseDownWordEvent FSavedWordClick;
    std::function<void(platform::TObject* Sender, char16_t& LastChar)> FSavedCompleteWord;
};

}  // namespace richtext
