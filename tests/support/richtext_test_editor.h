// A headless editor for tests of the painting engine's editing: the desktop
// control of the screen tests, driven as the editor drives the engine. Keys
// become caret moves, typed text goes to the engine's input, and the
// notification that asks for a partial layout lays the displayed block out
// again over the recorded page range.
#pragma once

#include "tests/support/richtext_desktop_control.h"

namespace richtext::testing {

class TTestEditor : public TDesktopControl {
  public:
    // --- Keys and caret moves ---

    // --- Typed input ---

    // --- Spell checking ---
};

}  // namespace richtext::testing
