// Qt's keys as virtual keys and the characters they give.
#include "platform/ui/qt/qtkeys.h"

#include "platform/ui/messages.h"

namespace platform {

// Turns a Qt key event into the two things the window messages need: a virtual key code and the
// characters it types. VirtualKeyOf runs first, and its result is what CharactersOf takes as
// virtualKey, with 0 standing for a key that has no code. Keypad keys are looked up first by the
// keypad modifier; those not matched there go on through the letter, digit and function key ranges
// to the general table. Neither function keeps state, so the result depends on the arguments
// alone.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        // Key_0 to Key_9 are consecutive, as are the keypad codes, so keypad 7 gives VK_NUMPAD0 +
        // 7. Without the keypad modifier the same Key_7 is the plain digit code further down.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<uint16_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        switch (qtKey) {
            case Qt::Key_Asterisk:
                return VK_MULTIPLY;
            case Qt::Key_Plus:
                return VK_ADD;
            case Qt::Key_Minus:
                return VK_SUBTRACT;
            case Qt::Key_Period:
                return VK_DECIMAL;
            case Qt::Key_Slash:
                return VK_DIVIDE;
            case Qt::Key_Enter:
                return VK_RETURN;
            // Keypad keys such as Home or the arrows carry the modifier too; they leave this
            // switch and get their code from the general table.
            default:
                break;
        }
    }
    // Qt numbers the letters and digits by their ASCII codes, which are also their virtual keys,
    // so the value passes unchanged.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    // Qt names the shifted symbol, a virtual key names the physical key, so both symbols of a pair
    // share a code: Key_Semicolon and Key_Colon both give VK_OEM_1. The pairs are those of a US
    // keyboard.
    switch (qtKey) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Menu:
            return VK_APPS;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return VK_OEM_1;
        case Qt::Key_Equal:
        // This is the plus of the main block; the keypad's has already returned VK_ADD.
        case Qt::Key_Plus:
            return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return VK_OEM_7;
        default:
            return 0;
    }
}

std::u16string CharactersOf(uint16_t virtualKey, Qt::KeyboardModifiers modifiers,
                            const std::u16string& text) {
    bool ctrl = modifiers & Qt::ControlModifier;
    bool alt = modifiers & Qt::AltModifier;
    // Ctrl+C gives 'C' - 'A' + 1 = 3. With Alt held as well the letter falls through to the test
    // below and types nothing.
    if (ctrl && !alt && virtualKey >= 'A' && virtualKey <= 'Z')
        return std::u16string(1, static_cast<char16_t>(virtualKey - 'A' + 1));
    switch (virtualKey) {
        case VK_BACK:
            return ctrl || alt ? u"" : u"\b";
        case VK_TAB:
            return ctrl || alt ? u"" : u"\t";
        case VK_RETURN:
            return alt ? u"" : u"\r";
        case VK_ESCAPE:
            return u"\x1B";
        default:
            break;
    }
    if (ctrl || alt) return u"";
    std::u16string chars;
    // Control characters come from the cases above alone, so a Delete key whose text is 0x7F types
    // nothing. The loop goes by UTF-16 units: a character outside the basic plane gives two.
    for (char16_t c : text)
        if (c >= 0x20 && c != 0x7F) chars += c;
    return chars;
}

}  // namespace platform
