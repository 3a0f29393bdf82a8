// The context-help component in a host program: F1 over a control opens
// the help window on the host's book, the active form and the control; a
// switched-off component, a help folder without its configuration file and
// the help event of the application, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/tests/host_world.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"
#include "richtext/ui/tests/dialog_answers.h"

namespace invoker_test {
namespace {

using help::host_world::HostWorld;
using help::host_world::Narrow;

using ContextHelp = HostWorld;

// F1 over each control: the page is the control's name, the owner's name
// for a control without one, and the name of the windowed control holding
// a windowless one; the window opens on that context.
TEST_F(ContextHelp, F1OverAControlOpensTheHelpWindowAtItsPage) {
    struct Case {
        const char* Over;
        const char* Page;
        const char* Selected;
        const char* Shown;
    };
    const Case kCases[] = {
        {"btnOK", "btnOK", "OK button", "Developer text of the OK button"},
        {"edName", "edName", "Name field", "Developer text of the name field"},
        {"unnamed panel", "frmMain", "Main window", ""},
        {"sbTool", "pnlTools", "Main window", ""},
    };
    help::TzuvYORVForm* First = nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Over);
        const std::string Over = c.Over;
        if (Over == "btnOK") F1Over(*btnOK, 10, 10);
        if (Over == "edName") F1Over(*edName, 40, 10);
        if (Over == "unnamed panel") F1Over(*Unnamed, 20, 40);
        if (Over == "sbTool") F1Over(*sbTool);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
        EXPECT_EQ(Seen.Book, "APP");
        EXPECT_EQ(Seen.Chapter, "frmMain");
        EXPECT_EQ(Seen.Page, c.Page);
        EXPECT_EQ(Seen.User, "bob");
        EXPECT_EQ(Seen.Form, Host.get());
        EXPECT_EQ(Seen.Control, edName);
        EXPECT_EQ(SelectedTitle(), c.Selected);
        std::string Page;
        for (richtext::TParagraph* P = Viewer()->ViewPage->GetBodyBlock()->GetFirstPar(); P;
             P = P->NextPar())
            Page += Narrow(P->GetPlainText());
        EXPECT_EQ(Page, c.Shown);
        // The key was the help's: the edit never saw it.
        EXPECT_TRUE(KeysSeen.empty());
        if (!First) First = Viewer();
        EXPECT_EQ(Viewer(), First) << "one help window for every F1";
        EXPECT_EQ(Viewer()->Caption(), u"On-Line Manual");
        // The user closes it; the next F1 shows the same window.
        Viewer()->Close();
        Settle();
        BackToHost();
    }
    EXPECT_EQ(Seen.Calls, 4);
}

// The window opens centred on the host form, kept within the screen's work
// area with its frame wherever the host lies (made smaller where the work
// area is smaller than the window).
TEST_F(ContextHelp, TheWindowOpensWithinTheWorkArea) {
    const platform::TRect Area = platform::Screen().WorkAreaRect();
    struct Case {
        int32_t Left;
        int32_t Top;
    };
    const Case kCases[] = {{10, 10}, {Area.Right - 310, Area.Bottom - 230}, {200, 150}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Left) + "," + std::to_string(c.Top));
        delete Viewer();
        Host->SetBounds(c.Left, c.Top, 300, 220);
        BackToHost();
        F1Over(*btnOK, 10, 10);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
        help::TzuvYORVForm* V = Viewer();
        EXPECT_GE(V->Left(), Area.Left);
        EXPECT_GE(V->Top(), Area.Top);
        EXPECT_LE(V->Left() + V->Width(), Area.Right);
        EXPECT_LE(V->Top() + V->Height(), Area.Bottom);
        const platform::TRect Frame = platform::TUiDriver::FrameGeometry(*V);
        EXPECT_GE(Frame.Left, Area.Left);
        EXPECT_GE(Frame.Top, Area.Top);
        EXPECT_LE(Frame.Right, Area.Right);
        EXPECT_LE(Frame.Bottom, Area.Bottom);
        // Centred on the host as far as the work area allows.
        const int32_t HostMiddle = c.Left + 150;
        if (HostMiddle - V->Width() / 2 >= Area.Left + 8 &&
            HostMiddle + V->Width() / 2 <= Area.Right - 8) {
            EXPECT_NEAR(V->Left() + V->Width() / 2, HostMiddle, 1);
        }
        EXPECT_EQ(SelectedTitle(), "OK button");
    }
}

// A second F1 while the window is open re-targets it and brings it in
// front again.
TEST_F(ContextHelp, ASecondF1RetargetsTheOpenWindowInFront) {
    F1Over(*btnOK, 10, 10);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
    help::TzuvYORVForm* Shown = Viewer();
    EXPECT_TRUE(platform::TUiDriver::WaitFor([&] { return Shown->ActiveCaption(); }));
    // Moved aside, so that the host's controls show beside it.
    Shown->SetBounds(320, 0, Shown->Width(), Shown->Height());
    BackToHost();
    EXPECT_FALSE(Shown->ActiveCaption());
    ASSERT_TRUE(Shown->Visible());
    F1Over(*edName, 40, 10);
    EXPECT_EQ(Viewer(), Shown);
    EXPECT_EQ(SelectedTitle(), "Name field");
    EXPECT_TRUE(platform::TUiDriver::WaitFor([&] { return Shown->ActiveCaption(); }));
}

// Switched off, F1 reaches the focused control and help requests open
// nothing; switched on again it works at once (read at every F1).
TEST_F(ContextHelp, DisabledComponentLetsF1ReachTheFocusedControl) {
    Invoker->Enabled = false;
    F1Over(*btnOK, 10, 10);
    EXPECT_EQ(KeysSeen, std::vector<uint16_t>{platform::VK_F1});
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_TRUE(platform::Application().HelpCommand(platform::HELP_CONTEXT, 0));
    Settle();
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_EQ(Seen.Calls, 0);
    Invoker->Enabled = true;
    F1Over(*btnOK, 10, 10);
    EXPECT_TRUE(ViewerShown());
    EXPECT_EQ(KeysSeen.size(), 1u);
}

// A help folder without the configuration file (or none named): the error
// box at every F1, and the key goes on to the focused control.
TEST_F(ContextHelp, AFolderWithoutTheConfigurationFileGivesItsMessageAtEveryF1) {
    dbengine::testing::TNamedTempFolder Empty{"helpempty"};
    for (const std::string& Dir :
         {Empty.Path, std::string(), Empty.Path.substr(0, Empty.Path.size() - 1)}) {
        SCOPED_TRACE(Dir);
        Invoker->OLMDir = Dir;
        BackToHost();
        KeysSeen.clear();
        richtext::testing::TDialogAnswers Answers;
        F1Over(*btnOK, 10, 10);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return KeysSeen.size() == 1; }));
        BackToHost();
        F1Over(*btnOK, 10, 10);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return KeysSeen.size() == 2; }));
        ASSERT_EQ(Answers.Boxes.size(), 2u);
        for (const auto& Box : Answers.Boxes) {
            EXPECT_EQ(Narrow(Box.Text),
                      "Unable to find the yorvane. Please contact the system administrator.");
            EXPECT_EQ(Box.Caption, u"Error");
        }
        EXPECT_EQ(Viewer(), nullptr);
    }
    // With the file there (the folder named without its trailing
    // delimiter) the window opens.
    Invoker->OLMDir = Folder.Path.substr(0, Folder.Path.size() - 1);
    BackToHost();
    F1Over(*btnOK, 10, 10);
    EXPECT_TRUE(ViewerShown());
}

// The application's help event opens the window as F1 does and reports the
// request as handled.
TEST_F(ContextHelp, TheHelpEventOpensTheWindowAsF1Does) {
    platform::TUiDriver::PointerTo(*btnOK, 10, 10);
    Settle();
    EXPECT_TRUE(platform::Application().HelpCommand(platform::HELP_CONTEXT, 42));
    Settle();
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(Seen.Page, "btnOK");
    EXPECT_EQ(SelectedTitle(), "OK button");
    bool CallHelp = true;
    EXPECT_TRUE(Invoker->AppHelpHook(platform::HELP_CONTEXT, 0, CallHelp));
    EXPECT_FALSE(CallHelp);
}

// The host changes the context in its handler; other keys pass untouched.
TEST_F(ContextHelp, TheHostsHandlerMayChangeTheContext) {
    Invoker->SpecialProcessing = [](platform::TObject*, const platform::TForm*,
                                    const platform::TWinControl*, std::string& Book,
                                    std::string& Chapter, std::string& Page, std::string&) {
        Book = "CO";
        Chapter = "frmMain";
        Page = "btnOK";
    };
    platform::TUiDriver::KeyClick(0x41, 0, u"a");
    Settle();
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_EQ(edName->Text(), u"a");
    F1Over(*edName, 10, 10);
    ASSERT_TRUE(ViewerShown());
    EXPECT_EQ(SelectedTitle(), "Company OK");
}

// Before its loading ends, or while designed, the component takes no hooks;
// freed, it gives them back.
TEST_F(ContextHelp, HooksComeWithLoadingAndGoWithTheComponent) {
    delete Invoker;
    Invoker = nullptr;
    EXPECT_FALSE(platform::Application().OnMessage);
    EXPECT_FALSE(platform::Application().OnHelp);
    F1Over(*btnOK, 10, 10);
    EXPECT_EQ(KeysSeen.size(), 1u);

    auto* Designed = new help::TyorInvoker(Host.get());
    Designed->Enabled = true;
    Designed->SetDesigning(true);
    Designed->BeginLoad();
    Designed->EndLoad();
    EXPECT_FALSE(platform::Application().OnMessage);
    auto* Running = new help::TyorInvoker(Host.get());
    EXPECT_FALSE(platform::Application().OnMessage);
    Running->BeginLoad();
    Running->EndLoad();
    EXPECT_TRUE(platform::Application().OnMessage);
    EXPECT_EQ(Running->VisibleButtons, "YYY");
    EXPECT_EQ(Running->EditLevel, -1);
    EXPECT_FALSE(Running->Enabled);
}

// The viewer takes what the component holds when it is made: caption,
// layer buttons (a short text reads as "N" where it ends), the book filter
// and the edit level.
TEST_F(ContextHelp, TheWindowIsMadeWithTheComponentsSettings) {
    Invoker->OLMCaption = "Manual of the host";
    Invoker->VisibleButtons = "YN";
    Invoker->ShowBooks = "HID";
    Invoker->EditLevel = 3;
    Invoker->Check = "secret";
    F1Over(*btnOK, 10, 10);
    ASSERT_TRUE(ViewerShown());
    help::TzuvYORVForm* V = Viewer();
    EXPECT_EQ(V->Caption(), u"Manual of the host");
    EXPECT_TRUE(V->showAppHelp->Visible());
    EXPECT_FALSE(V->showCpyHelp->Visible());
    EXPECT_FALSE(V->showMyHelp->Visible());
    EXPECT_EQ(V->BookFilterText(), " WHERE (NOT _Developer) OR _Book = 'HID'");
    EXPECT_EQ(V->EditLevel(), 3);
    EXPECT_EQ(V->User(), "bob");
    EXPECT_EQ(V->Check(), "secret");
    // Later changes reach only a new window.
    Invoker->OLMCaption = "Other";
    BackToHost();
    F1Over(*btnOK, 10, 10);
    EXPECT_EQ(Viewer()->Caption(), u"Manual of the host");
}

}  // namespace
}  // namespace invoker_test
