// Keys and the mouse as real Qt events, and the messages they give: key-down
// with the virtual key and shift state, the character, key-up; presses,
// moves, releases, clicks and double clicks in client pixels; the wheel;
// enter and leave; capture; Tab; the key and button state.
#include <gtest/gtest.h>

#include <Qt>

#include "platform/ui/imm.h"
#include "platform/ui/qt/tests/probe.h"

using namespace platform;
using namespace platform::uitest;

namespace input_test {
namespace {

using TDriver = TUiDriver;

// One row holds the key event to send and the messages A must log for it. The loop puts "A:"
// before each expected message.
struct KeyCase {
    const char* what;
    int key;
    int modifiers;
    // The text the Qt event carries need not be the expected character: Ctrl+C comes with none and
    // still gives char 3, Ctrl+V comes with "v" and gives char 22.
    const char16_t* text;
    // Written as "down key state", "char unit" and "up key". The state adds 1 for Shift, 2 for Alt
    // and 4 for Ctrl, so Ctrl+Shift+Z goes down with 5.
    TLog messages;
};

TEST(KeyMessages, QtKeysGiveKeyDownCharacterAndKeyUp) {
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    // Ctrl and a letter give the letter's place in the alphabet, so X gives 24. Alt+F, Ctrl+Space
    // and Delete give no character although their events carry text. The accented letter gives a
    // character but no key-down or key-up, and the two minus keys differ only in their virtual
    // key, 109 and 189.
    const KeyCase cases[] = {
        {"Backspace", Qt::Key_Backspace, 0, u"\b", {"down 8 0", "char 8", "up 8"}},
        {"Tab, wanted", Qt::Key_Tab, 0, u"\t", {"down 9 0", "char 9", "up 9"}},
        {"Return", Qt::Key_Return, 0, u"\r", {"down 13 0", "char 13", "up 13"}},
        {"Enter", Qt::Key_Enter, 0, u"\r", {"down 13 0", "char 13", "up 13"}},
        {"Escape", Qt::Key_Escape, 0, u"\x1b", {"down 27 0", "char 27", "up 27"}},
        {"Space", Qt::Key_Space, 0, u" ", {"down 32 0", "char 32", "up 32"}},
        {"Page Up", Qt::Key_PageUp, 0, u"", {"down 33 0", "up 33"}},
        {"Page Down", Qt::Key_PageDown, 0, u"", {"down 34 0", "up 34"}},
        {"End", Qt::Key_End, 0, u"", {"down 35 0", "up 35"}},
        {"Home", Qt::Key_Home, 0, u"", {"down 36 0", "up 36"}},
        {"Left", Qt::Key_Left, 0, u"", {"down 37 0", "up 37"}},
        {"Up", Qt::Key_Up, 0, u"", {"down 38 0", "up 38"}},
        {"Right", Qt::Key_Right, 0, u"", {"down 39 0", "up 39"}},
        {"Shift+Down", Qt::Key_Down, shift, u"", {"down 40 1", "up 40"}},
        {"Insert", Qt::Key_Insert, 0, u"", {"down 45 0", "up 45"}},
        {"Delete", Qt::Key_Delete, 0, u"\x7f", {"down 46 0", "up 46"}},
        {"a", Qt::Key_A, 0, u"a", {"down 65 0", "char 97", "up 65"}},
        {"Shift+z", Qt::Key_Z, shift, u"Z", {"down 90 1", "char 90", "up 90"}},
        {"Ctrl+A", Qt::Key_A, ctrl, u"\x01", {"down 65 4", "char 1", "up 65"}},
        {"Ctrl+C", Qt::Key_C, ctrl, u"", {"down 67 4", "char 3", "up 67"}},
        {"Ctrl+V", Qt::Key_V, ctrl, u"v", {"down 86 4", "char 22", "up 86"}},
        {"Ctrl+X", Qt::Key_X, ctrl, u"", {"down 88 4", "char 24", "up 88"}},
        {"Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, u"", {"down 90 5", "char 26", "up 90"}},
        {"Alt+F", Qt::Key_F, alt, u"f", {"down 70 2", "up 70"}},
        {"Ctrl+Space", Qt::Key_Space, ctrl, u" ", {"down 32 4", "up 32"}},
        {"numpad minus",
         Qt::Key_Minus,
         Qt::KeypadModifier,
         u"-",
         {"down 109 0", "char 45", "up 109"}},
        {"minus", Qt::Key_Minus, 0, u"-", {"down 189 0", "char 45", "up 189"}},
        {"e acute", Qt::Key_Eacute, 0, u"\u00e9", {"char 233"}},
        {"F1", Qt::Key_F1, 0, u"", {"down 112 0", "up 112"}},
    };
    TFormFixture f;
    // Without this the Tab row would move the focus to B, and the rows after it would no longer
    // reach A.
    f.A->SetWantTabs(true);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        f.Log.clear();
        TDriver::KeyClick(c.key, c.modifiers, c.text);
        f.Settle();
        TLog expected;
        for (const std::string& m : c.messages) expected.push_back("A:" + m);
        // The whole log is compared, so an extra message fails a row just as a missing one does.
        EXPECT_EQ(f.Log, expected);
    }
}

// GetAsyncKeyState follows an event as it arrives, GetKeyState only once its message is
// dispatched. Both return a 16-bit value whose top bit means down, so a negative result is a key
// held.
TEST(KeyMessages, KeyStateIsAsTheLastEventLeftIt) {
    TFormFixture f;
    TDriver::Key(Qt::Key_Q, Qt::ShiftModifier, u"Q", true);
    EXPECT_LT(GetAsyncKeyState('Q'), 0) << "as it arrived";
    EXPECT_GE(GetKeyState('Q'), 0) << "not yet dispatched";
    f.Settle();
    EXPECT_LT(GetKeyState('Q'), 0);
    // No event is sent for Shift itself; its state comes from the modifiers of the Q event.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    // Only a change of the toggle bit is tested, so its starting value does not matter.
    int16_t toggled = GetKeyState('Q') & 1;
    TDriver::Key(Qt::Key_Q, Qt::NoModifier, u"q", false);
    f.Settle();
    EXPECT_GE(GetKeyState('Q'), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState('Q') & 1, toggled) << "the toggle bit changes on presses only";
    // The second press of Q flips the toggle bit, and its modifiers now put Ctrl down.
    TDriver::Key(Qt::Key_Q, Qt::ControlModifier, u"", true);
    f.Settle();
    EXPECT_NE(GetKeyState('Q') & 1, toggled);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_TRUE(KeyboardShiftState().Contains(TShiftStateItem::ssCtrl));
    TDriver::Key(Qt::Key_Q, Qt::NoModifier, u"", false);
    f.Settle();
    EXPECT_TRUE(KeyboardShiftState().Empty());
}

// All three clicks are queued before any is dispatched. By then the latest event has no modifiers,
// so a state read at dispatch would give 0 for each key instead of 4, 1 and 0.
TEST(KeyMessages, QueuedKeysKeepTheShiftStateTheyCameWith) {
    TFormFixture f;
    TDriver::KeyClick(Qt::Key_C, Qt::ControlModifier, u"");
    TDriver::KeyClick(Qt::Key_A, Qt::ShiftModifier, u"A");
    TDriver::KeyClick(Qt::Key_B, Qt::NoModifier, u"b");
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:down 67 4", "A:char 3", "A:up 67", "A:down 65 1", "A:char 65",
                           "A:up 65", "A:down 66 0", "A:char 98", "A:up 66"}));
}

TEST(KeyMessages, TabReachesAControlThatWantsItAndMovesTheFocusOtherwise) {
    TFormFixture f;
    EXPECT_EQ(TDriver::FocusControl(), f.A);
    // The key is let go once the focus has moved.
    TDriver::Key(Qt::Key_Tab, Qt::NoModifier, u"\t", true);
    // The focus moves while the press is dispatched, so the release sent afterwards goes to B.
    f.Settle();
    TDriver::Key(Qt::Key_Tab, Qt::NoModifier, u"\t", false);
    f.Settle();
    EXPECT_EQ(TDriver::FocusControl(), f.B);
    // The press is used up by the focus change: A logs no key-down or character, and B sees only
    // the key-up.
    EXPECT_EQ(f.Log, (TLog{"A:killfocus", "B:setfocus", "B:up 9"}));

    f.Log.clear();
    // Qt reports Shift+Tab as a key of its own, Backtab; it takes the focus back from B to A.
    TDriver::KeyClick(Qt::Key_Backtab, Qt::ShiftModifier, u"");
    f.Settle();
    EXPECT_EQ(TDriver::FocusControl(), f.A);

    f.A->SetWantTabs(true);
    f.Log.clear();
    TDriver::KeyClick(Qt::Key_Tab, Qt::NoModifier, u"\t");
    f.Settle();
    EXPECT_EQ(TDriver::FocusControl(), f.A);
    EXPECT_EQ(f.Log, (TLog{"A:down 9 0", "A:char 9", "A:up 9"}));
}

TEST(FocusMessages, ComeOnSetFocusAndOnAClick) {
    TFormFixture f;
    f.B->SetFocus();
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:killfocus", "B:setfocus"}));
    EXPECT_TRUE(f.B->Focused());
    EXPECT_FALSE(f.A->Focused());
    f.Log.clear();
    TDriver::Click(*f.A, 3, 4);
    f.Settle();
    // Stops the test before the two reads below could run past the end. Only the first two lines
    // are compared, as the click's mouse messages may follow them.
    ASSERT_GE(f.Log.size(), 2u);
    EXPECT_EQ(f.Log[0], "B:killfocus");
    EXPECT_EQ(f.Log[1], "A:setfocus");
    EXPECT_TRUE(f.A->Focused());

    // A disabled control takes neither the focus nor input.
    f.B->SetEnabled(false);
    f.Log.clear();
    f.B->SetFocus();
    TDriver::Click(*f.B, 3, 4);
    TDriver::KeyClick(Qt::Key_A, Qt::NoModifier, u"a");
    f.Settle();
    // The key still goes to A, which keeps the focus, so the log need not be empty. Searching
    // backwards from position 0 matches only at the start of a line, so this rules out lines that
    // B logged.
    for (const std::string& line : f.Log) EXPECT_NE(line.rfind("B:", 0), 0u) << line;
    EXPECT_TRUE(f.A->Focused());
    f.B->SetEnabled(true);
    TDriver::Click(*f.B, 3, 4);
    f.Settle();
    EXPECT_TRUE(f.B->Focused());
}

// A mouse gesture: actions at client points of A, and the messages A (and B)
// report.
struct MouseStep {
    TUiDriver::TMouseAction action;
    // A move does not press this button: the row without buttons passes the left one and expects
    // state 0.
    TMouseButton button;
    // The point may lie outside A, as 150,-5 does, and the modifiers are Qt's flags, not the bits
    // seen in the log.
    int x, y, modifiers;
};
struct MouseCase {
    const char* what;
    std::vector<MouseStep> steps;
    TLog messages;
};

// The number after the point adds 8 for the left button, 16 for the right and 32 for the middle
// one to the key bits: Shift and right give 17, Ctrl and middle 36. On release the button is
// already gone from it, leaving 1 and 4.
TEST(MouseMessages, QtMouseEventsGiveMessagesInClientPixels) {
    using A = TUiDriver::TMouseAction;
    const auto L = TMouseButton::mbLeft, R = TMouseButton::mbRight, M = TMouseButton::mbMiddle;
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Only the left button gives a click, and only when released inside A. A drag out of A still
    // sends it the move and the release, and the leave comes after them. In the last row the first
    // move repeats the point where the mouse was already put, and only the second is expected.
    const MouseCase cases[] = {
        {"left click",
         {{A::maPress, L, 10, 20, 0}, {A::maRelease, L, 10, 20, 0}},
         {"mdown L 10,20 8", "mup L 10,20 0", "click"}},
        {"shift right click",
         {{A::maPress, R, 5, 6, shift}, {A::maRelease, R, 5, 6, shift}},
         {"mdown R 5,6 17", "mup R 5,6 1"}},
        {"ctrl middle click",
         {{A::maPress, M, 7, 8, ctrl}, {A::maRelease, M, 7, 8, ctrl}},
         {"mdown M 7,8 36", "mup M 7,8 4"}},
        {"drag inside",
         {{A::maPress, L, 10, 10, 0}, {A::maMove, L, 30, 40, 0}, {A::maRelease, L, 30, 40, 0}},
         {"mdown L 10,10 8", "move 30,40 8", "mup L 30,40 0", "click"}},
        {"release outside: no click",
         {{A::maPress, L, 10, 10, 0}, {A::maMove, L, 150, -5, 0}, {A::maRelease, L, 150, -5, 0}},
         {"mdown L 10,10 8", "move 150,-5 8", "mup L 150,-5 0", "leave"}},
        {"move without buttons",
         {{A::maMove, L, 1, 1, 0}, {A::maMove, L, 50, 60, 0}},
         {"move 50,60 0"}},
    };
    // One form serves all rows, so a gesture must release what it presses or the next row would
    // start with a button down.
    TFormFixture f;
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The mouse is where the gesture starts (a press elsewhere comes
        // with a move there first, as from the window system).
        TDriver::Mouse(*f.A, A::maMove, L, c.steps[0].x, c.steps[0].y);
        // Dispatched before the log is cleared, so that the messages of this first move do not
        // count towards the gesture.
        f.Settle();
        f.Log.clear();
        for (const MouseStep& s : c.steps)
            TDriver::Mouse(*f.A, s.action, s.button, s.x, s.y, s.modifiers);
        f.Settle();
        TLog expected;
        for (const std::string& m : c.messages) expected.push_back("A:" + m);
        TLog got;
        // Lines from B are dropped, since a gesture that leaves A may also touch B.
        for (const std::string& m : f.Log)
            if (m.rfind("A:", 0) == 0) got.push_back(m);
        EXPECT_EQ(got, expected);
    }
}

TEST(MouseMessages, DoubleClickWheelEnterLeaveAndCapture) {
    TFormFixture f;
    // Brings the mouse over A beforehand, so that its enter and move messages are not in the log
    // of the double click.
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maMove, TMouseButton::mbLeft, 10, 10);
    f.Settle();
    f.Log.clear();
    TDriver::DoubleClick(*f.A, 10, 10);
    f.Settle();
    // The second press carries 72, which is 64 for a double click plus 8 for the left button. The
    // double click is reported before that press, and each release gives a click.
    EXPECT_EQ(f.Log, (TLog{"A:mdown L 10,10 8", "A:mup L 10,10 0", "A:click", "A:dblclick",
                           "A:mdown L 10,10 72", "A:mup L 10,10 0", "A:click"}));

    f.Log.clear();
    TDriver::Wheel(*f.A, 20, 30, 120);
    // The sign gives the direction. The size does not multiply the messages: -240 is two notches
    // of 120 but logs one wheeldown.
    TDriver::Wheel(*f.A, 21, 31, -240);
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:wheelup 20,30", "A:wheeldown 21,31"}));

    // From A to B: A is left, B entered.
    f.Log.clear();
    TDriver::Mouse(*f.B, TUiDriver::TMouseAction::maMove, TMouseButton::mbLeft, 5, 5);
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:leave", "B:enter", "B:move 5,5 0"}));

    // Captured: moves over B and outside the form go to A.
    f.A->SetMouseCapture(true);
    EXPECT_TRUE(f.A->MouseCapture());
    f.Log.clear();
    // The point is in B's pixels but A reports it in its own: 6 becomes 146, as B starts 140 to
    // the right of A at the same height.
    TDriver::Mouse(*f.B, TUiDriver::TMouseAction::maMove, TMouseButton::mbLeft, 6, 6);
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maMove, TMouseButton::mbLeft, 400, 300);
    f.Settle();
    TLog moves;
    // Moves are kept whichever control logged them, so one that still reached B would fail the
    // comparison.
    for (const std::string& m : f.Log)
        if (m.find("move") != std::string::npos) moves.push_back(m);
    EXPECT_EQ(moves, (TLog{"A:move 146,6 0", "A:move 400,300 0"}));
    f.A->SetMouseCapture(false);
    EXPECT_FALSE(f.A->MouseCapture());
}

TEST(MouseMessages, PressedSinceLastPollIsSetByAPressAndClearedByThePoll) {
    TFormFixture f;
    // This poll uses up any press left from before, so the next one must return 0.
    GetAsyncKeyState(VK_LBUTTON);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maPress, TMouseButton::mbLeft, 5, 5);
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 5, 5);
    // There is no Settle before this, as the polled state changes when the event arrives, not when
    // it is dispatched.
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 1) << "up, but pressed since the last poll";
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maPress, TMouseButton::mbLeft, 5, 5);
    // Bit 0x8000 means down now and bit 1 pressed since the last poll; the next poll finds the
    // button still held but bit 1 cleared. The mask is needed because the negative 16-bit result
    // would otherwise widen to a negative int and never equal 0x8001.
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0xFFFF, 0x8000);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0) << "until the press is dispatched";
    f.Settle();
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    TDriver::Mouse(*f.A, TUiDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 5, 5);
    f.Settle();
}

TEST(KeyMessages, TheMenuKeyAsksForTheContextMenuAtNoPoint) {
    TFormFixture f;
    std::vector<TPoint> asked;
    f.A->OnContextPopup = [&](TObject*, TPoint at, bool&) { asked.push_back(at); };
    f.Log.clear();
    TDriver::KeyClick(Qt::Key_Menu, 0, u"");
    f.Settle();
    // The key's own messages still arrive beside the request for the menu.
    EXPECT_EQ(f.Log, (TLog{"A:down 93 0", "A:up 93"}));
    ASSERT_EQ(asked.size(), 1u);
    // A request from the keyboard has no mouse position, so the handler gets -1,-1 and must choose
    // a place itself.
    EXPECT_EQ(asked[0].X, -1);
    EXPECT_EQ(asked[0].Y, -1);
}

TEST(InputMethods, ACommittedCompositionReachesAPlainControlAsCharacters) {
    TFormFixture f;
    f.Log.clear();
    // The first text is the composition in progress, the second the committed one. While
    // composing, the control can read the text but gets no characters.
    TDriver::InputMethod(u"ni", u"");
    f.Settle();
    EXPECT_EQ(ImmGetCompositionString(*f.A), u"ni");
    EXPECT_TRUE(f.Log.empty());
    // Where the control placed the composition is what the input method
    // hears.
    TCompositionForm form;
    form.Style = CFS_POINT;
    form.CurrentPos = {17, 23};
    ASSERT_TRUE(ImmSetCompositionWindow(*f.A, form));
    EXPECT_EQ(TDriver::InputMethodCursor().X, 17);
    EXPECT_EQ(TDriver::InputMethodCursor().Y, 23);
    TDriver::InputMethod(u"", u"\u4F60\U0001F600");
    f.Settle();
    // Characters arrive as UTF-16 units: U+4F60 is one, 20320, while U+1F600 is split into the
    // surrogates 55357 and 56832.
    EXPECT_EQ(f.Log, (TLog{"A:char 20320", "A:char 55357", "A:char 56832"}));
    EXPECT_EQ(ImmGetCompositionString(*f.A), u"");
    EXPECT_EQ(ImmGetResultString(*f.A), u"");
}

}  // namespace
}  // namespace input_test
