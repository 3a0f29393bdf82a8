// Window messages by number, with the key, button and scroll codes they
// carry: the vocabulary in which controls hear of input, focus, painting,
// timers and scrolling, and in which code posts work to its own window.
#pragma once

#include <cstdint>

#include "platform/system/set.h"

namespace platform {

class TWinControl;

// The shift state of key and mouse handlers; as bits, Shift is 1, Alt 2 and
// Ctrl 4.
enum class TShiftStateItem : uint8_t {
    ssShift = 0,
    ssAlt = 1,
    ssCtrl = 2,
    ssLeft = 3,
    ssRight = 4,
    ssMiddle = 5,
    ssDouble = 6,
};
using TShiftState = TSet<TShiftStateItem, 8>;

// A message as a window procedure receives it; Result is the answer of a
// sent message.
struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

// A message waiting in the queue, with the window it is for.
struct TMsg {
    TWinControl* Window = nullptr;
    uint32_t Message = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    // Key and mouse input (not a posted message), with the modifiers and
    // buttons held when it arrived.
    bool Input = false;
    TShiftState Shift;
};

constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_NCHITTEST = 0x0084;
// A top-level window's frame shows the active (wParam not 0) or inactive
// look; the default handling of a form records it.
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// Button messages on a window's frame or sizing grips: the hit-test code in
// the first parameter, the screen point in the second.
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_KEYLAST = 0x0109;
// Input-method composition: it starts, its text changed or was committed
// (LParam: GCS_ flags), it ended; a committed character (default handling
// of the composition, which turns it into WM_CHAR).
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_CHAR = 0x0286;
constexpr intptr_t GCS_COMPSTR = 0x0008;
constexpr intptr_t GCS_RESULTSTR = 0x0800;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSELAST = 0x020A;
// Sent to the control that loses the mouse capture; LParam is the control
// that takes it, or 0 when the capture was released.
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
// Files dropped from the desktop on a window registered with
// DragAcceptFiles: WParam points to the TDropFiles (dragdrop.h), valid
// during the call.
constexpr uint32_t WM_DROPFILES = 0x0233;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
// The first number free for a program's own messages.
constexpr uint32_t WM_USER = 0x0400;
// The first number free for an application's private messages.
constexpr uint32_t WM_APP = 0x8000;
// Performed on a form when its window becomes the active one; posted to the
// shown forms when the application stops being the active one.
constexpr uint32_t CM_ACTIVATE = 0xB000;
constexpr uint32_t CM_DEACTIVATE = 0xB001;
// The platform's notifications that the mouse entered and left a control.
constexpr uint32_t CM_MOUSEENTER = 0xB013;
constexpr uint32_t CM_MOUSELEAVE = 0xB014;
// Performed on a control after its Enabled changed.
constexpr uint32_t CM_ENABLEDCHANGED = 0xB003;
// A control's own notification (a combo box's CBN_ code in the high word of
// the first parameter), performed on the control itself.
constexpr uint32_t CN_COMMAND = 0xBD11;
// A message sent to a control as its own notification is the message plus
// this base (CN_KEYDOWN is CN_BASE + WM_KEYDOWN).
constexpr uint32_t CN_BASE = 0xBC00;

// WM_NCHITTEST answers: where on a window a screen point lies. The sizing
// grips (HTLEFT to HTBOTTOMRIGHT) let the user resize the window there.
constexpr intptr_t HTNOWHERE = 0;
constexpr intptr_t HTCLIENT = 1;
constexpr intptr_t HTLEFT = 10;
constexpr intptr_t HTRIGHT = 11;
constexpr intptr_t HTTOP = 12;
constexpr intptr_t HTTOPLEFT = 13;
constexpr intptr_t HTTOPRIGHT = 14;
constexpr intptr_t HTBOTTOM = 15;
constexpr intptr_t HTBOTTOMLEFT = 16;
constexpr intptr_t HTBOTTOMRIGHT = 17;
inline bool IsSizingHit(intptr_t hit) {
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// Combo box notifications.
constexpr uint16_t CBN_SELCHANGE = 1;
constexpr uint16_t CBN_EDITCHANGE = 5;
constexpr uint16_t CBN_DROPDOWN = 7;
constexpr uint16_t CBN_CLOSEUP = 8;
constexpr uint16_t CBN_SELENDOK = 9;
constexpr uint16_t CBN_SELENDCANCEL = 10;

// WM_GETDLGCODE answers: which keys a control takes for itself.
constexpr intptr_t DLGC_WANTARROWS = 0x0001;
constexpr intptr_t DLGC_WANTTAB = 0x0002;
// Every key, Return and Escape included (a memo, a dropped-down list).
constexpr intptr_t DLGC_WANTALLKEYS = 0x0004;
constexpr intptr_t DLGC_HASSETSEL = 0x0008;
constexpr intptr_t DLGC_WANTCHARS = 0x0080;
// A push button: Return clicks it while it has the focus.
constexpr intptr_t DLGC_BUTTON = 0x2000;

// Button and shift bits of a mouse message's first parameter.
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_RBUTTON = 0x0002;
constexpr uintptr_t MK_SHIFT = 0x0004;
constexpr uintptr_t MK_CONTROL = 0x0008;
constexpr uintptr_t MK_MBUTTON = 0x0010;
// One notch of the wheel, the step of WM_MOUSEWHEEL's delta.
constexpr int32_t WHEEL_DELTA = 120;

// Scroll codes in the low word of WM_HSCROLL and WM_VSCROLL (the position in
// the high word for the two thumb codes).
constexpr uint16_t SB_LINEUP = 0;
constexpr uint16_t SB_LINEDOWN = 1;
constexpr uint16_t SB_PAGEUP = 2;
constexpr uint16_t SB_PAGEDOWN = 3;
constexpr uint16_t SB_THUMBPOSITION = 4;
constexpr uint16_t SB_THUMBTRACK = 5;
constexpr uint16_t SB_TOP = 6;
constexpr uint16_t SB_BOTTOM = 7;
constexpr uint16_t SB_ENDSCROLL = 8;

// Virtual keys.
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_NUMPAD0 = 0x60;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_F2 = 0x71;
constexpr uint16_t VK_F4 = 0x73;
constexpr uint16_t VK_F10 = 0x79;
constexpr uint16_t VK_APPS = 0x5D;
constexpr uint16_t VK_OEM_1 = 0xBA;       // ";"
constexpr uint16_t VK_OEM_PLUS = 0xBB;    // "="
constexpr uint16_t VK_OEM_COMMA = 0xBC;   // ","
constexpr uint16_t VK_OEM_MINUS = 0xBD;   // "-"
constexpr uint16_t VK_OEM_PERIOD = 0xBE;  // "."
constexpr uint16_t VK_OEM_2 = 0xBF;       // "/"
constexpr uint16_t VK_OEM_3 = 0xC0;       // "`"
constexpr uint16_t VK_OEM_4 = 0xDB;       // "["
constexpr uint16_t VK_OEM_5 = 0xDC;       // "\"
constexpr uint16_t VK_OEM_6 = 0xDD;       // "]"
constexpr uint16_t VK_OEM_7 = 0xDE;       // "'"

enum class TMouseButton : uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// A press or double click of any mouse button.
inline bool IsButtonDownMessage(uint32_t message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

// The two 16-bit halves of a parameter, the high one sign-extended (client
// coordinates, wheel deltas).
inline int16_t LoWord(intptr_t value) {
    return static_cast<int16_t>(value & 0xFFFF);
}
inline int16_t HiWord(intptr_t value) {
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}
inline intptr_t MakeLParam(int32_t low, int32_t high) {
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) |
                                 ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

}  // namespace platform
