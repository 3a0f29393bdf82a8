// Spell checking as you type for one editor: the binding installs its word
// check in the editor's painting engine, judges each word the engine's spell
// pass hands over through the spell-check service, and restarts checking
// over the shown text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "richtext/layout/enginepaint.h"

namespace platform {
class TSpellChecker;
}

namespace richtext {

class TLXOCustomRTFControl;
class TParagraph;

// The spell-as-you-go binding of one editor control. It reaches the
// engine through the control's GetPaintEngine.
//
// Ownership: neither the editor nor the checker is owned; the binding must
// be detached (or freed) before either goes away, unless Destroying is set,
// which makes it leave the editor alone. It keeps the engine's previous word
// check and puts it back when it detaches.
// Threading: used on the user-interface thread.
// Failures: raises nothing of its own; what the checker or the saved word
// check raises passes on.
class TLRXAddictInstance : public platform::TObject {
  public:
    TLRXAddictInstance() = default;
    // Detaches from the editor (its word check put back unless Destroying).
    ~TLRXAddictInstance() override;
    TLRXAddictInstance(const TLRXAddictInstance&) = delete;
    TLRXAddictInstance& operator=(const TLRXAddictInstance&) = delete;

    // Detaches from the previous editor: unless Destroying, the engine's
    // word-check call-back is put back as it was. Then, for a new editor,
    // saves its engine's call-back and installs CheckWordHook in its place;
    // when active, RecheckAll.
    void AttachEditor(TLXOCustomRTFControl* editor);
    TLXOCustomRTFControl* Editor() const { return FEditor; }
    // The checker words go to (nil: none). A new checker re-checks the text.
    void SetChecker(platform::TSpellChecker* checker);
    platform::TSpellChecker* Checker() const { return FChecker; }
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

    // Set by the owner when the editor is going away.
    bool Destroying = false;

  private:
    // The engine of the editor, nil without one.
    TLXORTFEnginePaint* Engine() const;
    bool CanCheck() const;
    // Clears the check marks over the shown block; false without one.
    bool ClearCheckBits();

    TLXOCustomRTFControl* FEditor = nullptr;
    platform::TSpellChecker* FChecker = nullptr;
    bool FActive = true;
    TLXORTFEnginePaint::TLXOSpellCheckWordEvent FSavedCheckWord;
};

}  // namespace richtext
