// The application's message hook and help event, the screen's pointer
// position and the control under it, the active form and control, and the
// splitter dragged by the mouse, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/qt/tests/probe.h"

using namespace platform;
using namespace platform::uitest;

namespace apphooks_test {
namespace {

constexpr int32_t kKeyF1 = 0x01000030;
constexpr int32_t kKeyA = 0x41;

// Leaves the application without hooks, whatever a test did.
struct THooksGone {
    ~THooksGone() {
        Application().OnMessage = nullptr;
        Application().OnHelp = nullptr;
    }
};

TEST(ApplicationHooks, TheMessageHookSeesQueuedInputFirstAndMayUseItUp) {
    TFormFixture f;
    THooksGone gone;
    std::vector<std::string> hooked;
    Application().OnMessage = [&](TMsg& m, bool& handled) {
        if (m.Message != WM_KEYDOWN) return;
        hooked.push_back((m.Window == f.A ? "A " : "? ") + std::to_string(m.WParam));
        handled = m.WParam == VK_F1;
    };
    TUiDriver::KeyClick(kKeyA, 0, u"a");
    TUiDriver::KeyClick(kKeyF1, 0, u"");
    f.Settle();
    EXPECT_EQ(hooked, (std::vector<std::string>{"A 65", "A 112"}));
    // A had the A key; F1 was used up by the hook (its release still came).
    EXPECT_EQ(f.Log, (TLog{"A:down 65 0", "A:char 97", "A:up 65", "A:up 112"}));
}

TEST(ApplicationHooks, WhatTheHookRaisesIsShownAndTheMessageGoesOn) {
    TFormFixture f;
    THooksGone gone;
    Application().OnMessage = [](TMsg& m, bool&) {
        if (m.Message == WM_KEYDOWN && m.WParam == VK_F1) throw Exception("The help is damaged");
    };
    std::u16string shown;
    // Looks for the box every 20 ms and answers it.
    std::function<void()> answer = [&] {
        if (TUiDriver::ShownCommonDialog() != "MessageBox") {
            TUiDriver::Later(answer, 20);
            return;
        }
        shown = TUiDriver::MessageBoxText();
        TUiDriver::AnswerMessageBox(u"OK");
    };
    TUiDriver::Later(answer, 20);
    TUiDriver::KeyClick(kKeyF1, 0, u"");
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return !shown.empty(); }));
    f.Settle();
    EXPECT_EQ(shown, u"The help is damaged");
    // The box took the focus for a while; the key still reached A.
    EXPECT_NE(std::find(f.Log.begin(), f.Log.end(), "A:down 112 0"), f.Log.end());
}

TEST(ApplicationHooks, HelpCommandAsksTheHelpEvent) {
    THooksGone gone;
    EXPECT_FALSE(Application().HelpCommand(HELP_CONTEXT, 7));
    std::vector<intptr_t> asked;
    Application().OnHelp = [&](uint16_t command, intptr_t data, bool& callHelp) {
        asked.push_back(command * 1000 + data);
        EXPECT_TRUE(callHelp);
        callHelp = false;
        return data != 0;
    };
    EXPECT_TRUE(Application().HelpCommand(HELP_CONTEXT, 7));
    EXPECT_FALSE(Application().HelpCommand(HELP_CONTEXT, 0));
    EXPECT_EQ(asked, (std::vector<intptr_t>{1007, 1000}));
}

TEST(ScreenPointer, ThePointerPositionAndTheWindowUnderIt) {
    TFormFixture f;
    TUiDriver::PointerTo(*f.B, 30, 20);
    f.Settle();
    const TPoint at = GetCursorPos();
    EXPECT_EQ(at, f.B->ClientToScreen(TPoint{30, 20}));
    EXPECT_EQ(WindowFromPoint(at), f.B);
    EXPECT_NE(std::find(f.Log.begin(), f.Log.end(), "B:move 30,20 0"), f.Log.end());
    TUiDriver::PointerTo(*f.Form, 130, 150);
    EXPECT_EQ(WindowFromPoint(GetCursorPos()), f.Form.get());
    EXPECT_EQ(Screen().ActiveForm(), f.Form.get());
    EXPECT_EQ(Screen().ActiveControl(), f.A);
    f.B->SetFocus();
    f.Settle();
    EXPECT_EQ(Screen().ActiveControl(), f.B);
}

// The control at a client point: windowed children before windowless
// ones, disabled ones when allowed, hidden ones never, and with AllLevels
// the innermost.
TEST(ScreenPointer, ControlAtPosFindsTheTopmostChild) {
    TFormFixture f;
    f.A->SetName("A");
    f.B->SetName("B");
    auto* inner = new TPanel(f.Form.get());
    inner->SetName("Inner");
    inner->SetParent(f.B);
    inner->SetBounds(10, 10, 40, 40);
    auto* flat = new TSpeedButton(f.Form.get());
    flat->SetName("Flat");
    flat->SetParent(f.Form.get());
    flat->SetBounds(10, 120, 60, 30);
    auto* hidden = new TSpeedButton(f.Form.get());
    hidden->SetName("Hidden");
    hidden->SetParent(f.Form.get());
    hidden->SetBounds(100, 120, 60, 30);
    hidden->SetVisible(false);
    f.A->SetEnabled(false);
    struct Case {
        TPoint at;
        bool allowDisabled, allowWinControls, allLevels;
        const char* name;  // "" for none
    };
    const Case cases[] = {
        {{20, 20}, true, true, true, "A"},       // disabled, allowed
        {{20, 20}, false, true, true, ""},       // disabled, not allowed
        {{170, 30}, true, true, true, "Inner"},  // nested, all levels
        {{170, 30}, true, true, false, "B"},     // nested, first level only
        {{160, 15}, true, true, true, "B"},      // B beside its child
        {{20, 130}, true, true, true, "Flat"},   // windowless
        {{20, 130}, true, false, true, "Flat"},  // windowless, no windows wanted
        {{170, 30}, true, false, true, ""},      // windows not wanted
        {{110, 130}, true, true, true, ""},      // a hidden one
        {{280, 190}, true, true, true, ""},      // nothing there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.X) + "," + std::to_string(c.at.Y));
        TComponent* found =
            ControlAtPos(*f.Form, c.at, c.allowDisabled, c.allowWinControls, c.allLevels);
        EXPECT_EQ(found ? found->Name() : std::string(), c.name);
    }
}

// A splitter drags the control before it, within its minimum sizes, and
// tells of the move when the drag ends.
TEST(Splitter, DraggingResizesTheControlBesideIt) {
    struct Case {
        bool horizontal;
        int32_t drag;      // pixels along the drag
        int32_t expected;  // the control's size after it; -1: as far as the
                           // minimum size after the bar allows
    };
    const Case cases[] = {
        {false, 40, 140}, {false, -90, 30}, {false, 300, -1},
        {true, 30, 110},  {true, -70, 30},  {true, 200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.horizontal ? "across " : "upright ") + std::to_string(c.drag));
        TFormFixture f;
        auto* bar = new TSplitter(f.Form.get());
        bar->SetParent(f.Form.get());
        bar->SetHorizontal(c.horizontal);
        bar->SetBounds(0, 0, c.horizontal ? 300 : 3, c.horizontal ? 3 : 200);
        f.A->SetBounds(0, 0, c.horizontal ? 300 : 100, c.horizontal ? 80 : 200);
        f.B->SetVisible(false);
        bar->SetControl(f.A);
        bar->PlaceBesideControl();
        int32_t moved = 0;
        bar->OnMoved = [&](TObject*) { ++moved; };
        const int32_t x = bar->Left() + 1, y = bar->Top() + 1;
        const int32_t dx = c.horizontal ? 0 : c.drag, dy = c.horizontal ? c.drag : 0;
        using A = TUiDriver::TMouseAction;
        TUiDriver::Mouse(*f.Form, A::maPress, TMouseButton::mbLeft, x, y);
        TUiDriver::Mouse(*f.Form, A::maMove, TMouseButton::mbLeft, x + dx / 2, y + dy / 2);
        TUiDriver::Mouse(*f.Form, A::maMove, TMouseButton::mbLeft, x + dx, y + dy);
        TUiDriver::Mouse(*f.Form, A::maRelease, TMouseButton::mbLeft, x + dx, y + dy);
        f.Settle();
        const int32_t expected =
            c.expected >= 0 ? c.expected
                            : (c.horizontal ? f.Form->ClientHeight() : f.Form->ClientWidth()) - 3 -
                                  bar->MinSize();
        EXPECT_EQ(c.horizontal ? f.A->Height() : f.A->Width(), expected);
        EXPECT_EQ(c.horizontal ? bar->Top() : bar->Left(), expected);
        EXPECT_EQ(moved, 1);
        // The control going frees the splitter of it.
        delete f.A;
        f.A = nullptr;
        EXPECT_EQ(bar->Control(), nullptr);
    }
}

}  // namespace
}  // namespace apphooks_test
