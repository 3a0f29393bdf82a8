// Modal forms answered as a person answers them, through real Qt input:
// the result of the button pressed, Escape and Return on the cancel and
// default buttons, a result set by code, a closed form; the form below
// takes no input meanwhile while posted messages and timers still run; key
// preview; the border-less pop-up form and the work area.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <Qt>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/qt/tests/probe.h"
#include "platform/ui/stdctrls.h"

using namespace platform;
using namespace platform::uitest;

namespace modal_test {
namespace {

using TDriver = TUiDriver;

// A dialog with an edit, OK (ModalResult 1, default) and Cancel
// (ModalResult 2, cancel), owned by the caller.
std::unique_ptr<TForm> MakeDialog() {
    // The form has no owner, so the returned pointer is what destroys it. The controls name the
    // form as their owner, which is why they are held as plain pointers here and not deleted.
    auto dialog = std::make_unique<TForm>(nullptr);
    dialog->SetName("Dialog");
    dialog->SetCaption(u"Question");
    dialog->SetBounds(120, 120, 260, 120);
    auto* edit = new TEdit(dialog.get());
    edit->SetName("Answer");
    edit->SetParent(dialog.get());
    edit->SetBounds(10, 10, 200, 24);
    auto* ok = new TButton(dialog.get());
    ok->SetName("OK");
    ok->SetCaption(u"OK");
    // Default and Cancel let Return and Escape press a button that does not have the focus. The
    // Escape and Return cases below rest on these two settings.
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetParent(dialog.get());
    ok->SetBounds(10, 60, 75, 25);
    auto* cancel = new TButton(dialog.get());
    cancel->SetName("Cancel");
    cancel->SetCaption(u"Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetParent(dialog.get());
    cancel->SetBounds(100, 60, 75, 25);
    return dialog;
}

// Looks a control up in the modal form running at the moment, so it is valid only inside a Later
// callback while ShowModal is on the stack and the form holds a windowed control of that name.
TWinControl& Named(const char* name) {
    TForm* modal = TDriver::ModalForm();
    EXPECT_NE(modal, nullptr);
    auto* control = dynamic_cast<TWinControl*>(TDriver::Find(*modal, name));
    EXPECT_NE(control, nullptr) << name;
    return *control;
}

// One way to answer the dialog and the result ShowModal must return for it. The answer takes no
// argument because it runs inside the modal loop and finds the dialog through the driver.
struct ModalCase {
    const char* what;
    std::function<void()> answer;
    TModalResult result;
};

TEST(ModalForms, ShowModalAnswersTheResultOfWhatTheUserDid) {
    TFormFixture f;
    const ModalCase cases[] = {
        {"OK clicked", [] { TDriver::ClickCenter(Named("OK")); }, mrOk},
        {"Cancel clicked", [] { TDriver::ClickCenter(Named("Cancel")); }, mrCancel},
        {"Escape", [] { TDriver::KeyClick(Qt::Key_Escape, 0, u"\x1b"); }, mrCancel},
        {"Return in the edit presses the default button",
         [] {
             TDriver::Type("yes");
             TDriver::KeyClick(Qt::Key_Return, 0, u"\r");
         },
         mrOk},
        {"Space on the focused Cancel button",
         [] {
             // Space presses the control that has the focus, so the focus has to leave the edit
             // first; otherwise the blank would go to the edit.
             Named("Cancel").SetFocus();
             TDriver::KeyClick(Qt::Key_Space, 0, u" ");
         },
         mrCancel},
        {"a result set by code", [] { TDriver::ModalForm()->SetModalResult(mrRetry); }, mrRetry},
        {"the window closed", [] { TDriver::ModalForm()->Close(); }, mrCancel},
    };
    // Each case builds its own dialog, so no text, focus or result is carried over from the case
    // before.
    for (const ModalCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = MakeDialog();
        bool answered = false;
        // The answer must be scheduled before ShowModal, which does not return until the dialog is
        // answered. The captured references stay valid because the callback runs while this scope
        // waits in that call.
        TDriver::Later(
            [&] {
                // Found shown by name, its edit focused first.
                ASSERT_NE(TDriver::FindShownWindow("Dialog"), nullptr);
                // Keys go to whatever has the focus, so no case may type before the edit has
                // received it.
                EXPECT_TRUE(TDriver::WaitFor([] { return Named("Answer").Focused(); }));
                c.answer();
                // A failing ASSERT leaves only this lambda, so the flag shows whether the answer
                // was really given.
                answered = true;
            },
            20);
        EXPECT_EQ(dialog->ShowModal(), c.result);
        EXPECT_TRUE(answered);
        // ShowModal hides the form but does not destroy it, so the dialog and its controls can
        // still be read after the call.
        EXPECT_FALSE(dialog->Visible());
        EXPECT_EQ(TDriver::ModalForm(), nullptr);
    }
    // Return typed into the edit did not reach it as a character.
    auto dialog = MakeDialog();
    TDriver::Later(
        [] {
            TDriver::WaitFor([] { return Named("Answer").Focused(); });
            TDriver::Type("ab");
            TDriver::KeyClick(Qt::Key_Return, 0, u"\r");
        },
        20);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // The modal form is gone by now, so the edit is looked up in the dialog itself and not through
    // Named.
    EXPECT_EQ(static_cast<TEdit*>(TDriver::Find(*dialog, "Answer"))->Text(), u"ab");
}

TEST(ModalForms, TheFormBelowTakesNoInputWhileMessagesAndTimersRun) {
    TFormFixture f;
    auto dialog = MakeDialog();
    // With the callback at 20 and the OK click another 120 later, a timer of 30 falls due while
    // the dialog is still up.
    SetTimer(*f.A, 7, 30);
    // Posted and left waiting: no Settle follows, so it is the modal loop that has to deliver it.
    PostMessage(f.B, WM_USER + 1, 2, 3);
    // Starts as true so that the check below also fails if the callback never ran.
    bool tookInput = true;
    TDriver::Later(
        [&] {
            tookInput = TDriver::TakesInput(*f.A);
            // Aimed at A on the form below. If it got through, the probe would log a line with
            // \"mdown\", and the q one with \"char\".
            TDriver::Click(*f.A, 20, 20);
            TDriver::KeyClick(Qt::Key_Q, 0, u"q");
            // The timer and the posted message arrive while the dialog runs.
            TDriver::Later([] { TDriver::ClickCenter(Named("OK")); }, 120);
        },
        20);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_FALSE(tookInput);
    EXPECT_NE(std::find(f.Log.begin(), f.Log.end(), "A:timer 7"), f.Log.end());
    EXPECT_NE(std::find(f.Log.begin(), f.Log.end(), "B:user 1 2 3"), f.Log.end());
    // Both probes write into this one log, so a single pass covers A and B.
    for (const std::string& line : f.Log) {
        EXPECT_EQ(line.find("mdown"), std::string::npos) << line;
        EXPECT_EQ(line.find("char"), std::string::npos) << line;
    }
    // Afterwards the form below takes input again.
    EXPECT_TRUE(TDriver::TakesInput(*f.A));
    // Showing a shown form modally is refused.
    EXPECT_THROW(f.Form->ShowModal(), Exception);
}

TEST(ModalForms, KeyPreviewSeesKeysFirstAndCanUseThemUp) {
    TFormFixture f;
    auto dialog = MakeDialog();
    dialog->SetKeyPreview(true);
    std::vector<std::string> log;
    dialog->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
        log.push_back("form " + std::to_string(key));
        // VK_F1 + 1 is 113, the code of F2. The key is passed by reference and zero means used up,
        // so the log gets \"form 113\" but no \"edit 113\".
        if (key == VK_F1 + 1) key = 0;
    };
    dialog->OnKeyPress = [&](TObject*, char16_t& key) {
        // Logged before the change, so the log shows 120 for x although the edit receives y.
        log.push_back("form char " + std::to_string(key));
        if (key == u'x') key = u'y';
    };
    auto* edit = static_cast<TEdit*>(TDriver::Find(*dialog, "Answer"));
    // The edit records only key-down codes; what became of the character is read from its text at
    // the end.
    edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
        log.push_back("edit " + std::to_string(key));
    };
    TDriver::Later(
        [] {
            TDriver::WaitFor([] { return Named("Answer").Focused(); });
            TDriver::KeyClick(Qt::Key_F2, 0, u"");
            TDriver::KeyClick(Qt::Key_X, 0, u"x");
            TDriver::Later([] { TDriver::ClickCenter(Named("OK")); }, 30);
        },
        20);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // F2 stops at the form. X passes the form and then the edit as 88, and its character follows
    // as 120.
    EXPECT_EQ(log, (std::vector<std::string>{"form 113", "form 88", "edit 88", "form char 120"}));
    EXPECT_EQ(edit->Text(), u"y") << "the key as the form changed it";
}

TEST(PopupForms, ShowAtAScreenPointWithoutCaption) {
    TFormFixture f;
    // Without an owner and declared after the fixture, the popup is destroyed before the fixture's
    // form.
    TForm popup(nullptr);
    popup.SetName("DropDown");
    popup.SetBorderStyle(TFormBorderStyle::bsNone);
    popup.SetBounds(210, 160, 120, 90);
    popup.Show();
    Application().ProcessMessages();
    EXPECT_TRUE(TDriver::ShownAsPopup(popup));
    EXPECT_FALSE(TDriver::ShownAsPopup(*f.Form));
    TRect at = TDriver::ScreenGeometry(popup);
    EXPECT_EQ(at.Left, 210);
    EXPECT_EQ(at.Top, 160);
    EXPECT_EQ(at.Width(), 120);
    // With no border or caption the client area starts at the window's own corner: 210 + 5 = 215
    // and 160 + 6 = 166.
    EXPECT_EQ(popup.ClientToScreen(TPoint{5, 6}), (TPoint{215, 166}));
    EXPECT_EQ(TDriver::FindShownWindow("DropDown"), &popup);
    popup.Hide();
}

TEST(Screen, WorkAreaIsTheScreensAvailableGeometry) {
    // No fixture starts the driver in this test, and primaryScreen() needs the application object
    // to exist.
    TUiDriver::Start();
    QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TRect area = Screen().WorkAreaRect();
    EXPECT_EQ(area.Left, available.left());
    EXPECT_EQ(area.Top, available.top());
    // Sizes are compared and not right or bottom edges, because QRect::right() is left() + width()
    // - 1.
    EXPECT_EQ(area.Width(), available.width());
    EXPECT_EQ(area.Height(), available.height());
    EXPECT_GT(Screen().WorkAreaWidth(), 0);
    // Width is that of the whole screen, unlike the work area, which leaves out what the desktop
    // reserves.
    EXPECT_EQ(Screen().Width(), QGuiApplication::primaryScreen()->geometry().width());
}

}  // namespace
}  // namespace modal_test
