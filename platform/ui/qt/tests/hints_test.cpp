// Hints through real Qt mouse and key events: the hint shows after the
// mouse rests over a control with ShowHint, as a pop-up below the mouse with
// the control's Hint; CM_HINTSHOW changes the text and the cursor rectangle
// (leaving it asks again) or refuses; the hint hides after its time, when
// the mouse leaves, at a key or a press; long texts wrap.
#include "platform/ui/hints.h"

#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/drawing.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace hints_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// A control that hints by halves: the left half of its client area hints
// "left", the right half "right" (each half its own cursor rectangle);
// with Refuse it shows none.
class THalves : public TCustomControl {
  public:
    explicit THalves(TComponent* owner) : TCustomControl(owner) {}
    bool Refuse = false;
    int32_t Asked = 0;
    int32_t MaxWidth = 0;
    void WndProc(TMessage& message) override {
        if (message.Msg == CM_HINTSHOW) {
            ++Asked;
            auto& info = *reinterpret_cast<THintInfo*>(message.LParam);
            const int32_t half = ClientWidth() / 2;
            const bool left = info.CursorPos.X < half;
            info.CursorRect = left ? TRect{0, 0, half, ClientHeight()}
                                   : TRect{half, 0, ClientWidth(), ClientHeight()};
            if (!Hint().empty() && MaxWidth > 0) {
                info.HintMaxWidth = MaxWidth;
            } else {
                info.HintStr = left ? u"left" : u"right";
            }
            message.Result = Refuse ? 1 : 0;
            return;
        }
        TCustomControl::WndProc(message);
    }
};

struct THintForm {
    THintForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 400, 200);
        Save = new TButton(Form.get());
        Save->SetParent(Form.get());
        Save->SetBounds(10, 10, 100, 30);
        Save->SetCaption(u"Save");
        Save->SetHint(u"Saves the page");
        Save->SetShowHint(true);
        Quiet = new TButton(Form.get());
        Quiet->SetParent(Form.get());
        Quiet->SetBounds(10, 60, 100, 30);
        Quiet->SetHint(u"Never shown");
        Halves = new THalves(Form.get());
        Halves->SetParent(Form.get());
        Halves->SetBounds(150, 10, 200, 100);
        Halves->SetShowHint(true);
        TDriver::ShowActive(*Form);
        Settle();
        Hints().SetHintPause(30);
        Hints().SetHintShortPause(10);
        Hints().SetHintHidePause(5000);
    }
    ~THintForm() {
        Hints().CancelHint();
        Hints().SetHintPause(500);
        Hints().SetHintShortPause(50);
        Hints().SetHintHidePause(2500);
        Form.reset();
        Application().ProcessMessages();
    }
    void Move(TWinControl& c, int32_t x, int32_t y) {
        TDriver::Mouse(c, TAction::maMove, TMouseButton::mbLeft, x, y);
        Settle();
    }
    static bool WaitShown() {
        return TDriver::WaitFor([] { return Hints().ShownHint() != nullptr; }, 2000);
    }
    static bool WaitHidden(int32_t ms = 2000) {
        return TDriver::WaitFor([] { return Hints().ShownHint() == nullptr; }, ms);
    }
    std::unique_ptr<TForm> Form;
    TButton* Save = nullptr;
    TButton* Quiet = nullptr;
    THalves* Halves = nullptr;
};

TEST(Hints, RestingMouseShowsTheControlsHintBelowIt) {
    THintForm f;
    f.Move(*f.Save, 20, 10);
    ASSERT_TRUE(f.WaitShown());
    THintWindow* hint = Hints().ShownHint();
    EXPECT_EQ(hint->Text(), u"Saves the page");
    EXPECT_EQ(Hints().HintControl(), f.Save);
    EXPECT_TRUE(TDriver::ShownAsPopup(*hint));
    const TRect at = TDriver::ScreenGeometry(*hint);
    const TPoint mouse = f.Save->ClientToScreen(TPoint{20, 10});
    EXPECT_EQ(at.Left, mouse.X);
    EXPECT_GT(at.Top, mouse.Y) << "below the mouse";
    EXPECT_EQ(TDriver::FocusControl() == hint, false) << "a hint never takes the focus";
    // Its text is drawn on the window.
    auto grab = GraphicsBackend().CreateBitmap();
    hint->Handle().Grab(*grab);
    int32_t dark = 0;
    for (int32_t y = 2; y < grab->Height() - 2; ++y)
        for (int32_t x = 2; x < grab->Width() - 2; ++x)
            dark += (grab->Pixel(x, y) & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(dark, 10);
    // Onto a control without ShowHint: it hides and none comes.
    f.Move(*f.Quiet, 20, 10);
    EXPECT_TRUE(f.WaitHidden());
    TDriver::WaitFor([] { return false; }, 100);
    EXPECT_EQ(Hints().ShownHint(), nullptr);
}

TEST(Hints, KeysPressesAndTheHidePauseEndAHint) {
    THintForm f;
    f.Move(*f.Save, 20, 10);
    ASSERT_TRUE(f.WaitShown());
    f.Save->SetFocus();
    Settle();
    TDriver::KeyClick(Qt::Key_Shift, 0, u"");
    Settle();
    EXPECT_EQ(Hints().ShownHint(), nullptr) << "a key";
    f.Move(*f.Save, 25, 12);
    ASSERT_TRUE(f.WaitShown()) << "the mouse rests again";
    TDriver::Mouse(*f.Save, TAction::maPress, TMouseButton::mbRight, 25, 12);
    Settle();
    EXPECT_EQ(Hints().ShownHint(), nullptr) << "a press";
    TDriver::Mouse(*f.Save, TAction::maRelease, TMouseButton::mbRight, 25, 12);
    Settle();
    Hints().SetHintHidePause(300);
    f.Move(*f.Save, 30, 12);
    ASSERT_TRUE(f.WaitShown());
    EXPECT_TRUE(f.WaitHidden(2000)) << "its time ran out";
    // Not shown again while the mouse stays.
    f.Move(*f.Save, 31, 12);
    TDriver::WaitFor([] { return false; }, 100);
    EXPECT_EQ(Hints().ShownHint(), nullptr);
    // Hints off: none at all.
    Hints().SetShowHint(false);
    f.Move(*f.Halves, 10, 10);
    TDriver::WaitFor([] { return false; }, 100);
    EXPECT_EQ(Hints().ShownHint(), nullptr);
    Hints().SetShowHint(true);
}

TEST(Hints, TheControlChoosesTextAndRectangleOrRefuses) {
    THintForm f;
    f.Move(*f.Halves, 20, 20);
    ASSERT_TRUE(f.WaitShown());
    EXPECT_EQ(Hints().ShownHint()->Text(), u"left");
    EXPECT_EQ(Hints().CursorRect(), (TRect{0, 0, 100, f.Halves->ClientHeight()}));
    const int32_t asked = f.Halves->Asked;
    // Inside its rectangle the hint stays and is not asked for again.
    f.Move(*f.Halves, 60, 40);
    TDriver::WaitFor([] { return false; }, 80);
    EXPECT_EQ(f.Halves->Asked, asked);
    ASSERT_NE(Hints().ShownHint(), nullptr);
    // Out of it, another is asked for at once.
    f.Move(*f.Halves, 150, 40);
    ASSERT_TRUE(TDriver::WaitFor(
        [] { return Hints().ShownHint() && Hints().ShownHint()->Text() == u"right"; }, 2000));
    EXPECT_EQ(f.Halves->Asked, asked + 1);
    // A refusal shows nothing.
    f.Halves->Refuse = true;
    f.Move(*f.Halves, 20, 20);
    ASSERT_TRUE(TDriver::WaitFor([&] { return f.Halves->Asked == asked + 2; }, 2000));
    EXPECT_EQ(Hints().ShownHint(), nullptr);
}

TEST(Hints, LongTextsWrapAtTheMaximumWidth) {
    THintForm f;
    f.Halves->SetHint(u"one two three four five six seven eight nine ten eleven twelve");
    f.Halves->MaxWidth = 90;
    f.Move(*f.Halves, 24, 22);
    ASSERT_TRUE(f.WaitShown());
    THintWindow* hint = Hints().ShownHint();
    EXPECT_LE(hint->Width(), 90 + 8);
    TCanvas& canvas = MeasuringCanvas();
    canvas.Font().Assign(&hint->Font());
    EXPECT_GE(hint->Height(), 3 * canvas.TextHeight(u"Wg")) << "several lines";
    // Kept inside the work area near the screen's edge.
    const TRect area = Screen().WorkAreaRect();
    const TRect wide = hint->CalcHintRect(10000, std::u16string(40, u'x'));
    hint->ActivateHint(TRect{area.Right - 10, area.Top + 5, area.Right - 10 + wide.Width(),
                             area.Top + 5 + wide.Height()},
                       std::u16string(40, u'x'));
    Settle();
    EXPECT_LE(TDriver::ScreenGeometry(*hint).Right, area.Right);
}

}  // namespace
}  // namespace hints_test
