// The caret of an editor: keeps the window system's caret of the editor's
// window at the engine's caret position and size, shown only while the
// editor has the focus, no selection hides it and the caret is not in a
// report band.
#pragma once

#include <cstdint>

namespace richtext {

class TLXOCustomRtfEdit;
class TLXORTFEnginePaint;

// Ownership: made and owned by its editor; the engine and the editor are
// references that outlive it.
// Threading: the user-interface thread only.
// The system caret is the platform's; no setting of the whole desktop (the
// blink time) is touched: the platform's caret is drawn steadily.
class TLXOCaret {
  public:
    TLXOCaret(TLXOCustomRtfEdit* editor, TLXORTFEnginePaint* engine);

    // Shown (the system caret exists and is visible through this caret).
    bool IsActive() const { return FActive; }
    // True also binds the caret to the editor's window.
    void SetVisible(bool value);
    // Moves and resizes the system caret to the engine's caret; hides it
    // under a non-empty selection or in a report band.
    void UpdateCaret();
    // Shows (creates) or hides (destroys) the system caret.
    void ShowSystemCaret(bool show);
    // Creates the system caret when visible and the window exists (only
    // with the focus); marks it created either way.
    void CreateSystemCaret();

    // Client pixels of the caret's top-left corner and its size.
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 3;
    int32_t Height = 16;
    bool Created() const { return FCreated; }
    bool Visible() const { return FVisible; }
    bool Updated() const { return FUpdated; }

  private:
    // The hiding rules: a report-band caret paragraph, or a non-empty
    // selection unless the clipboard options keep the caret.
    bool HiddenByRules() const;
    bool WindowExists() const;
    bool EditorFocused() const;

    TLXOCustomRtfEdit* FEditor;
    TLXORTFEnginePaint* FEngine;
    bool FActive = false;
    bool FCreated = false;
    bool FVisible = false;
    bool FUpdated = false;
    // The window the caret was bound to (the editor once its window exists).
    TLXOCustomRtfEdit* FWindow = nullptr;
};

}  // namespace richtext
