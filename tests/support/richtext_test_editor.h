// A headless editor for tests of the painting engine's editing: the desktop
// control of the screen tests, driven as the editor drives the engine. Keys
// become caret moves, typed text goes to the engine's input, and the
// notification that asks for a partial layout lays the displayed block out
// again over the recorded page range.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system/graphtypes.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/cursor.h"
#include "tests/support/richtext_desktop_control.h"

namespace richtext::testing {

class TTestEditor : public TDesktopControl {
  public:
    // --- Keys and caret moves ---
    // The keys the editor turns into caret moves.
    enum class TKey : uint8_t { Home, End, PageUp, PageDown, Left, Right, Up, Down };
    // The editor's key handler: the key becomes its move kind (Ctrl adds 4
    // to Home, End, Left and Right), Shift extends the selection; the
    // arrow keys call BeforeArrowKey first. Afterwards the caret rectangle
    // is asked, as the editor places its caret with it. Answers what
    // MoveCursor answered.
    bool KeyDown(TKey key, bool shift = false, bool ctrl = false) {
        uint8_t kind = 0;
        switch (key) {
            case TKey::Home:
                kind = TLXORTFEnginePaint::kMoveLineStart;
                break;
            case TKey::End:
                kind = TLXORTFEnginePaint::kMoveLineEnd;
                break;
            case TKey::PageUp:
                kind = TLXORTFEnginePaint::kMovePageUp;
                break;
            case TKey::PageDown:
                kind = TLXORTFEnginePaint::kMovePageDown;
                break;
            case TKey::Left:
                kind = TLXORTFEnginePaint::kMoveCharLeft;
                break;
            case TKey::Right:
                kind = TLXORTFEnginePaint::kMoveCharRight;
                break;
            case TKey::Up:
                kind = TLXORTFEnginePaint::kMoveLineUp;
                break;
            case TKey::Down:
                kind = TLXORTFEnginePaint::kMoveLineDown;
                break;
        }
        if (ctrl && (kind == TLXORTFEnginePaint::kMoveLineStart ||
                     kind == TLXORTFEnginePaint::kMoveLineEnd ||
                     kind == TLXORTFEnginePaint::kMoveCharLeft ||
                     kind == TLXORTFEnginePaint::kMoveCharRight))
            kind = static_cast<uint8_t>(kind + 4);
        const bool arrow =
            key == TKey::Left || key == TKey::Right || key == TKey::Up || key == TKey::Down;
        if (arrow && BeforeArrowKey) BeforeArrowKey();
        const bool moved = Engine->MoveCursor(kind, shift);
        UpdateCaret();
        return moved;
    }
    // A move kind of the engine as the editor's commands call it, then the
    // caret rectangle as after a key.
    bool Move(uint8_t kind, bool extend = false) {
        const bool moved = Engine->MoveCursor(kind, extend);
        UpdateCaret();
        return moved;
    }
    // Asks the caret rectangle into CaretRect, as the editor does to place
    // its caret.
    void UpdateCaret() {
        int32_t x = 0, y = 0, w = 0, h = 0;
        Engine->GetCaretRect(x, y, w, h, nullptr, 0);
        CaretRect = platform::TRect{x, y, x + w, y + h};
    }
    // Puts the caret at (Par, Pos) without a selection and asks its
    // rectangle.
    void PlaceCaretAt(TParagraph* par, int32_t pos) {
        Cursor()->SetSelecting(false);
        Cursor()->MoveTo(par, pos, false, true);
        UpdateCaret();
    }
    TLXORTFDataCursor* Cursor() { return Document()->Cursor(); }
    TParagraph* CaretPar() { return Cursor()->CaretPar; }
    int32_t CaretPos() { return Cursor()->CaretPos; }
    // Called before the arrow keys move the caret (the spell check of the
    // paragraph just edited hooks in here).
    std::function<void()> BeforeArrowKey;
    // The caret rectangle of the last key, in window pixels.
    platform::TRect CaretRect;

    // --- Typed input ---

    // --- Spell checking ---
    // The arrow keys first let the engine check the word the caret leaves,
    // as the editor's key handler does.
    TTestEditor() {
        BeforeArrowKey = [this] { Engine->SpellCheckEditedPar(); };
    }
};

}  // namespace richtext::testing
