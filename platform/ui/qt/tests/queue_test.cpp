// The message queue: posted messages in order among themselves and with the
// input of our windows, what waits and what is removed on request,
// ProcessMessages, the application's loop going on past a handler's error,
// and one-shot timers.
#include <gtest/gtest.h>

#include <Qt>
#include <exception>
#include <string>
#include <vector>

#include "platform/data/dberrors.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/tests/probe.h"

using namespace platform;
using namespace platform::uitest;

namespace queue_test {
namespace {

using TDriver = TUiDriver;

TEST(MessageQueue, PostedMessagesArriveOnceInOrderWithQueuedInput) {
    TFormFixture f;
    EXPECT_TRUE(PostMessage(f.A, WM_USER + 1, 11, 12));
    EXPECT_TRUE(PostMessage(f.B, WM_USER + 2, 21, 22));
    TDriver::KeyClick(Qt::Key_X, Qt::NoModifier, u"x");
    EXPECT_TRUE(PostMessage(f.A, WM_USER + 3, 31, -1));
    EXPECT_TRUE(f.Log.empty()) << "nothing is delivered before the queue is";
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:user 1 11 12", "B:user 2 21 22", "A:down 88 0", "A:char 120",
                           "A:up 88", "A:user 3 31 -1"}));
}

TEST(MessageQueue, MessagePostedToADestroyedWindowIsDropped) {
    TFormFixture f;
    EXPECT_TRUE(PostMessage(f.B, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostMessage(f.A, WM_USER + 2, 0, 0));
    delete f.B;
    f.B = nullptr;
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:user 2 0 0"}));

    // A window re-made drops what waited for the old one; a control without
    // a window takes no message.
    EXPECT_TRUE(PostMessage(f.A, WM_USER + 3, 0, 0));
    f.A->RecreateWnd();
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:user 2 0 0"}));
    TProbe loose(nullptr, "L", f.Log);
    EXPECT_FALSE(PostMessage(&loose, WM_USER + 4, 0, 0));
}

TEST(MessageQueue, ProcessMessagesDeliversWhatWaitsAndReturns) {
    TFormFixture f;
    f.A->Repost = true;
    PostMessage(f.A, WM_USER + 5, 0, 0);
    PostMessage(f.A, WM_USER + 6, 0, 0);
    Application().ProcessMessages();
    EXPECT_EQ(f.Log, (TLog{"A:user 5 0 0", "A:user 6 0 0"}));
    Application().ProcessMessages();
    EXPECT_EQ(f.Log, (TLog{"A:user 5 0 0", "A:user 6 0 0", "A:user 5 0 0"}));
    f.A->Repost = false;
}

TEST(MessageQueue, AnswersWhatWaitsAndRemovesOnlyWhatItIsAsked) {
    TFormFixture f;
    TMsg m;
    EXPECT_FALSE(PeekMessage(m, f.A, WM_KEYDOWN, WM_KEYDOWN, false));
    // Input still in Qt's queue counts as waiting.
    TDriver::PostKeyClick(Qt::Key_A, Qt::NoModifier, u"a");
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maMove, TMouseButton::mbLeft, 5, 5);
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maMove, TMouseButton::mbLeft, 6, 6);
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maPress, TMouseButton::mbLeft, 7, 7);
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 7, 7);
    ASSERT_TRUE(PeekMessage(m, f.A, WM_KEYDOWN, WM_KEYDOWN, false));
    EXPECT_EQ(m.Window, f.A);
    EXPECT_EQ(m.WParam, 'A');
    EXPECT_FALSE(PeekMessage(m, f.B, WM_KEYDOWN, WM_KEYDOWN, false)) << "for another window";
    EXPECT_TRUE(PeekMessage(m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, false));
    EXPECT_EQ(m.Message, WM_MOUSEMOVE);
    EXPECT_TRUE(f.Log.empty()) << "asking delivers nothing";

    EXPECT_EQ(RemoveMessages(f.A, WM_MOUSEMOVE, WM_MOUSEMOVE), 2);
    ASSERT_TRUE(PeekMessage(m, f.A, WM_MOUSEFIRST, WM_MOUSELAST, true));
    EXPECT_EQ(m.Message, WM_LBUTTONDOWN);
    EXPECT_EQ(LoWord(m.LParam), 7);
    f.Settle();
    EXPECT_EQ(f.Log, (TLog{"A:down 65 0", "A:char 97", "A:up 65", "A:mup L 7,7 0", "A:click"}));

    // All waiting mouse messages, the key ones kept.
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maPress, TMouseButton::mbLeft, 1, 1);
    TDriver::PostKeyClick(Qt::Key_B, Qt::NoModifier, u"b");
    TDriver::PostMouse(*f.A, TDriver::TMouseAction::maRelease, TMouseButton::mbLeft, 1, 1);
    EXPECT_TRUE(PeekMessage(m, f.A, WM_KEYFIRST, WM_KEYLAST, false));
    f.Log.clear();
    EXPECT_EQ(RemoveMessages(f.A, WM_MOUSEFIRST, WM_MOUSELAST), 2);
    f.Settle();
    // The key came while the button was down (its press removed unseen).
    EXPECT_EQ(f.Log, (TLog{"A:down 66 8", "A:char 98", "A:up 66"}));
}

// A control whose own messages raise an error (WM_USER + 50) or hide its
// form (WM_USER + 51).
class TFailing : public TProbe {
  public:
    using TProbe::TProbe;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_USER + 50) throw Exception("The page is damaged");
        if (m.Msg == WM_USER + 51) GetParentForm(this)->Hide();
        TProbe::WndProc(m);
    }
};

TEST(ApplicationLoop, AnErrorAHandlerRaisesIsShownAndTheLoopGoesOn) {
    TFormFixture f;
    std::vector<std::string> shown;
    const TApplicationExceptionHandler before =
        SetApplicationExceptionHandler([&](TObject*, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                shown.push_back(error.what());
            }
        });
    auto* failing = new TFailing(f.Form.get(), "F", f.Log);
    failing->SetParent(f.Form.get());
    f.Settle();
    PostMessage(failing, WM_USER + 50, 0, 0);
    PostMessage(f.A, WM_USER + 1, 0, 0);
    PostMessage(failing, WM_USER + 50, 0, 0);
    PostMessage(failing, WM_USER + 51, 0, 0);
    Application().Run(*f.Form);
    SetApplicationExceptionHandler(before);
    EXPECT_EQ(shown, (std::vector<std::string>{"The page is damaged", "The page is damaged"}));
    // The messages after each error still arrived, in order (hiding the form
    // took A's focus too).
    EXPECT_EQ(f.Log, (TLog{"A:user 1 0 0", "A:killfocus", "F:user 51 0 0"}));
    EXPECT_FALSE(f.Form->Visible());
}

TEST(WindowTimers, OneShotTimerFiresOnceAndAKilledOneNever) {
    TFormFixture f;
    EXPECT_EQ(SetTimer(*f.A, 7, 1), 7u);
    EXPECT_EQ(SetTimer(*f.A, 8, 1), 8u);
    EXPECT_TRUE(KillTimer(*f.A, 8));
    EXPECT_FALSE(KillTimer(*f.A, 8));
    EXPECT_EQ(SetTimer(*f.B, 9, 30), 9u);
    auto fired = [&](const std::string& line) {
        return std::count(f.Log.begin(), f.Log.end(), line);
    };
    ASSERT_TRUE(TDriver::WaitFor([&] { return fired("B:timer 9") > 0; }));
    f.Settle();
    EXPECT_EQ(fired("A:timer 7"), 1);
    EXPECT_EQ(fired("A:timer 8"), 0);
    EXPECT_EQ(fired("B:timer 9"), 1);

    // A timer that is due but not yet delivered is still killed.
    SetTimer(*f.A, 10, 0);
    ASSERT_TRUE(TDriver::WaitFor([&] {
        TMsg m;
        return PeekMessage(m, f.A, WM_TIMER, WM_TIMER, false);
    }));
    EXPECT_TRUE(KillTimer(*f.A, 10));
    f.Settle();
    EXPECT_EQ(fired("A:timer 10"), 0);
}

}  // namespace
}  // namespace queue_test
