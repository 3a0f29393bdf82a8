// Qt's keys as virtual keys and the characters a key gives (backend-internal).
#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>

namespace platform {

// The virtual key of a Qt key (numeric keypad keys by the keypad modifier);
// 0 for keys without one.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The characters (WM_CHAR) a key-down gives: Ctrl with a letter gives its
// control character (1-26), Backspace 8, Tab 9, Return 13, Escape 27;
// otherwise Text, unless Ctrl or Alt is held.
std::u16string CharactersOf(uint16_t virtualKey, Qt::KeyboardModifiers modifiers,
                            const std::u16string& text);

}  // namespace platform
