// The drop-down form under Qt's offscreen platform, driven by real mouse and
// key events while its own loop runs: where it opens, what closes it, what
// reaches the controls meanwhile, its grips, and what holds after it.
#include "controls/dropdown.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace controls;
using namespace platform;

namespace dropdown_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;

// Qt's number of the Esc key.
constexpr int kKeyEscape = 0x01000000;

// What reached a control.
struct TSeen {
    int32_t MouseDowns = 0;
    int32_t Clicks = 0;
    std::vector<uint16_t> Keys;
    std::u16string Chars;
};

void Watch(TWinControl& control, TSeen& seen) {
    control.OnMouseDown = [&seen](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
        ++seen.MouseDowns;
    };
    control.OnKeyDown = [&seen](TObject*, uint16_t& key, TShiftState) { seen.Keys.push_back(key); };
    control.OnKeyPress = [&seen](TObject*, char16_t& key) { seen.Chars += key; };
}

// A parent form with an edit (focused) and a button; a drop-down 200 x 150
// with an edit, a button that counts its clicks and one that closes it.
struct TFixture {
    TFixture() {
        TDriver::Start();
        Parent = std::make_unique<TForm>(nullptr);
        Parent->SetName("Parent");
        Parent->SetBounds(100, 100, 420, 320);
        Edit = new TEdit(Parent.get());
        Edit->SetParent(Parent.get());
        Edit->SetBounds(10, 10, 150, 24);
        Watch(*Edit, EditSeen);
        Other = new TButton(Parent.get());
        Other->SetParent(Parent.get());
        Other->SetBounds(300, 250, 80, 25);
        Other->SetCaption(u"Other");
        Other->OnClick = [this](TObject*) { ++OtherClicks; };
        Drop = std::make_unique<TfmDropDown>(nullptr);
        Drop->SetBounds(0, 0, 200, 150);
        Inner = new TEdit(Drop.get());
        Inner->SetParent(Drop.get());
        Inner->SetBounds(5, 5, 100, 24);
        Watch(*Inner, InnerSeen);
        Drop->SetActiveControl(Inner);
        Inside = new TButton(Drop.get());
        Inside->SetParent(Drop.get());
        Inside->SetBounds(5, 40, 80, 25);
        Inside->SetCaption(u"Inside");
        Inside->OnClick = [this](TObject*) { ++InsideClicks; };
        Closer = new TButton(Drop.get());
        Closer->SetParent(Drop.get());
        Closer->SetBounds(5, 80, 80, 25);
        Closer->SetCaption(u"Close");
        Closer->OnClick = [this](TObject*) { Drop->Close(); };
        Drop->OnHide = [this](TObject*) { Closed = true; };
        TDriver::ShowActive(*Parent);
        Edit->SetFocus();
        TDriver::WaitFor([this] { return Edit->Focused(); });
    }
    ~TFixture() {
        Drop.reset();
        Parent.reset();
        Application().ProcessMessages();
    }

    // Opens the drop-down under the edit and runs Steps one after another
    // while it is open (each from the event loop, 30 ms apart, so that the
    // loop handles what a step did before the next); answers how many steps
    // ran before it closed. A drop-down still open after the last step is
    // closed by code (the answer is then Steps.size() + 1).
    size_t Open(std::vector<std::function<void()>> steps) {
        Closed = false;
        auto ran = std::make_shared<size_t>(0);
        auto forced = std::make_shared<bool>(false);
        auto next = std::make_shared<std::function<void()>>();
        // A step still waiting when this opening is over belongs to it, also
        // when a step's exception ends the opening.
        auto alive = std::make_shared<bool>(true);
        struct TEnd {
            std::shared_ptr<bool> Alive;
            ~TEnd() { *Alive = false; }
        } end{alive};
        std::weak_ptr<std::function<void()>> self = next;
        *next = [this, steps, ran, forced, self, alive] {
            if (!*alive || Closed) return;
            if (*ran == steps.size()) {
                *forced = true;
                PostMessage(Drop.get(), WM_DROPDOWN_CLOSE, 0, 0);
                return;
            }
            steps[(*ran)++]();
            if (auto again = self.lock()) TDriver::Later(*again, *ran == steps.size() ? 300 : 30);
        };
        TDriver::Later(*next, 30);
        const TPoint below = Edit->ClientToScreen(TPoint{0, Edit->Height()});
        Drop->ShowDropDown(Parent.get(), below.X, below.Y, -1, -1);
        // Let the chain see that the form closed.
        TDriver::WaitFor([] { return false; }, 80);
        return *forced ? steps.size() + 1 : *ran;
    }

    std::unique_ptr<TForm> Parent;
    TEdit* Edit = nullptr;
    TButton* Other = nullptr;
    std::unique_ptr<TfmDropDown> Drop;
    TEdit* Inner = nullptr;
    TButton* Inside = nullptr;
    TButton* Closer = nullptr;
    TSeen EditSeen, InnerSeen;
    int32_t OtherClicks = 0;
    int32_t InsideClicks = 0;
    bool Closed = false;
};

void Press(TWinControl& w, int32_t x, int32_t y) {
    TDriver::Mouse(w, TAction::maPress, TMouseButton::mbLeft, x, y);
}
void Release(TWinControl& w, int32_t x, int32_t y) {
    TDriver::Mouse(w, TAction::maRelease, TMouseButton::mbLeft, x, y);
}

TEST(DropDownForm, OpensBelowItsPointAsAPopupWhileTheParentLooksActive) {
    TFixture f;
    TRect shown;
    bool popup = false, parentActive = false;
    const size_t ran = f.Open({[&] {
        shown = TDriver::ScreenGeometry(*f.Drop);
        popup = TDriver::ShownAsPopup(*f.Drop);
        parentActive = f.Parent->ActiveCaption();
    }});
    EXPECT_EQ(ran, 2u);  // only the close by code ended it
    const TPoint below = f.Edit->ClientToScreen(TPoint{0, f.Edit->Height()});
    EXPECT_EQ(shown.Left, below.X);
    EXPECT_EQ(shown.Top, below.Y);
    EXPECT_EQ(shown.Width(), 200);
    EXPECT_EQ(shown.Height(), 150);
    EXPECT_TRUE(popup);
    EXPECT_TRUE(parentActive);
    EXPECT_EQ(f.Drop->DropDownPosition(), TDropDownPosition::ddpBelow);
    // Afterwards: hidden, the parent's edit focused again.
    EXPECT_FALSE(f.Drop->Visible());
    EXPECT_TRUE(TDriver::WaitFor([&] { return f.Edit->Focused(); }, 2000));
    EXPECT_EQ(f.Parent->WindowProc(), nullptr);
}

TEST(DropDownForm, APressOutsideClosesItAndReachesNoControlButNeverTheFirstMouseMessage) {
    TFixture f;
    // The first mouse message (a press on the parent's edit) is dispatched
    // and does not close it; the release that follows does, used up.
    size_t ran = f.Open({[&] { Press(*f.Edit, 5, 5); }, [&] { Release(*f.Edit, 5, 5); }});
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(f.EditSeen.MouseDowns, 1);
    // Once a click inside was seen, a press outside closes it at once and
    // the press reaches no control: the button below is not clicked.
    f.EditSeen = TSeen{};
    ran = f.Open({[&] { TDriver::ClickCenter(*f.Inside); }, [&] { Press(*f.Other, 10, 10); },
                  [&] { Release(*f.Other, 10, 10); }});
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(f.InsideClicks, 1);
    EXPECT_EQ(f.OtherClicks, 0);
    EXPECT_EQ(f.EditSeen.MouseDowns, 0);
    EXPECT_TRUE(TDriver::WaitFor([&] { return f.Edit->Focused(); }, 2000));
}

TEST(DropDownForm, ADragBegunInsideAndReleasedOutsideLeavesItOpenUntilTheNextOutsideClick) {
    TFixture f;
    const size_t ran = f.Open({
        [&] { Press(*f.Inside, 10, 10); },
        [&] { TDriver::Mouse(*f.Inside, TAction::maMove, TMouseButton::mbLeft, 10, 300); },
        [&] { Release(*f.Inside, 10, 300); },  // over the parent form
        [&] { TDriver::ClickCenter(*f.Inside); },
        [&] { Press(*f.Edit, 5, 5); },
        [&] { Release(*f.Edit, 5, 5); },
    });
    EXPECT_EQ(ran, 5u);
    EXPECT_EQ(f.InsideClicks, 1);  // the drag's release outside clicked nothing
    EXPECT_EQ(f.EditSeen.MouseDowns, 0);
}

// A press inside whose capture was released (not handed to another control)
// is over: the next press outside closes the drop-down. Handed to another
// control, the press still counts as inside.
TEST(DropDownForm, APressWhoseCaptureWasReleasedNoLongerHoldsItOpen) {
    TFixture f;
    size_t ran = f.Open({
        [&] { Press(*f.Drop, 150, 100); },
        [&] {
            f.Drop->SetMouseCapture(true);
            f.Drop->SetMouseCapture(false);
        },
        [&] { Press(*f.Edit, 5, 5); },
        [&] { Release(*f.Edit, 5, 5); },
    });
    EXPECT_EQ(ran, 3u);
    EXPECT_EQ(f.EditSeen.MouseDowns, 0);

    ran = f.Open({
        [&] { Press(*f.Drop, 150, 100); },
        [&] {
            f.Drop->SetMouseCapture(true);
            f.Inner->SetMouseCapture(true);
            f.Inner->SetMouseCapture(false);
        },
        [&] { Press(*f.Edit, 5, 5); },
        [&] { Release(*f.Edit, 5, 5); },
    });
    EXPECT_EQ(ran, 5u);
}

TEST(DropDownForm, EscapeClosesItUnseenByAnyControl) {
    TFixture f;
    const size_t ran = f.Open({[&] { TDriver::KeyClick(kKeyEscape, 0, u"\x1b"); }});
    EXPECT_EQ(ran, 1u);
    for (const TSeen* seen : {&f.EditSeen, &f.InnerSeen}) {
        for (uint16_t key : seen->Keys) EXPECT_NE(key, VK_ESCAPE);
        EXPECT_EQ(seen->Chars.find(u'\x1b'), std::u16string::npos);
    }
}

TEST(DropDownForm, CloseAndDeactivationEndItAModalResultDoesNot) {
    TFixture f;
    EXPECT_EQ(f.Open({[&] { TDriver::ClickCenter(*f.Closer); }}), 1u);
    // The application losing the activation.
    EXPECT_EQ(f.Open({[&] { PostMessage(f.Parent.get(), CM_DEACTIVATE, 0, 0); }}), 1u);
    // A button's modal result does not end it.
    f.Inside->SetModalResult(mrOk);
    EXPECT_EQ(f.Open({[&] { TDriver::ClickCenter(*f.Inside); }}), 2u);
    EXPECT_FALSE(f.Drop->Visible());
}

TEST(DropDownForm, NoParentFormAndAnExceptionInsideTheLoop) {
    TFixture f;
    try {
        f.Drop->ShowDropDown(nullptr, 10, 10, -1, -1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DropDownForm must have a parent form.");
    }
    EXPECT_FALSE(f.Drop->Visible());
    f.Inside->OnClick = [](TObject*) { throw std::runtime_error("inside"); };
    EXPECT_THROW(f.Open({[&] { TDriver::ClickCenter(*f.Inside); }}), std::runtime_error);
    EXPECT_FALSE(f.Drop->Visible());
    EXPECT_EQ(f.Parent->WindowProc(), nullptr);
    EXPECT_TRUE(TDriver::WaitFor([&] { return f.Edit->Focused(); }, 2000));
}

TEST(DropDownForm, OpensAboveWhenTheRoomBelowIsShortWithItsGripOnTheTopEdge) {
    TFixture f;
    const TRect work = Screen().WorkAreaRect();
    f.Parent->SetBounds(100, work.Bottom - 100, 420, 90);
    TDriver::WaitFor([] { return false; }, 50);
    f.Drop->SetSizable(true);
    struct THit {
        int32_t x, y;  // from the form's top-left corner (negative: from the right)
        intptr_t hit;
    };
    std::vector<intptr_t> hitsAbove;
    const THit above[] = {{-2, 2, HTTOPRIGHT}, {50, 2, HTTOP},     {-2, 60, HTRIGHT},
                          {50, 60, HTCLIENT},  {-2, 148, HTRIGHT}, {50, 148, HTCLIENT}};
    TRect shown;
    f.Open({[&] {
        shown = TDriver::ScreenGeometry(*f.Drop);
        for (const THit& h : above) {
            const int32_t x = h.x < 0 ? shown.Right + h.x : shown.Left + h.x;
            hitsAbove.push_back(f.Drop->Perform(WM_NCHITTEST, 0, MakeLParam(x, shown.Top + h.y)));
        }
    }});
    EXPECT_EQ(f.Drop->DropDownPosition(), TDropDownPosition::ddpAbove);
    const TPoint below = f.Edit->ClientToScreen(TPoint{0, f.Edit->Height()});
    EXPECT_EQ(shown.Bottom, below.Y);
    ASSERT_EQ(hitsAbove.size(), std::size(above));
    for (size_t i = 0; i < hitsAbove.size(); ++i) {
        SCOPED_TRACE(i);
        if (above[i].hit == HTCLIENT)
            EXPECT_FALSE(IsSizingHit(hitsAbove[i]));
        else
            EXPECT_EQ(hitsAbove[i], above[i].hit);
    }
}

TEST(DropDownForm, GripsBelowLieOnTheFreeEdgesAndADragThereResizesIt) {
    TFixture f;
    std::vector<intptr_t> hits;
    TRect before, after;
    const size_t ran = f.Open({
        [&] {
            before = TDriver::ScreenGeometry(*f.Drop);
            const int32_t l = before.Left, t = before.Top, r = before.Right, b = before.Bottom;
            for (TPoint p : {TPoint{r - 3, b - 3}, TPoint{r - 9, b - 9}, TPoint{l + 50, b - 2},
                             TPoint{r - 2, t + 30}, TPoint{l + 50, t + 2}, TPoint{l + 50, b - 5}})
                hits.push_back(f.Drop->Perform(WM_NCHITTEST, 0, MakeLParam(p.X, p.Y)));
            f.Drop->SetSizable(false);
            hits.push_back(f.Drop->Perform(WM_NCHITTEST, 0, MakeLParam(r - 3, b - 3)));
            f.Drop->SetSizable(true);
        },
        // The bottom-right grip: the form's own rim, past its controls.
        [&] { Press(*f.Drop, f.Drop->ClientWidth() - 2, f.Drop->ClientHeight() - 2); },
        [&] {
            TDriver::Mouse(*f.Drop, TAction::maMove, TMouseButton::mbLeft,
                           f.Drop->ClientWidth() + 28, f.Drop->ClientHeight() + 18);
        },
        [&] {
            Release(*f.Drop, f.Drop->ClientWidth() - 2, f.Drop->ClientHeight() - 2);
            after = TDriver::ScreenGeometry(*f.Drop);
        },
    });
    EXPECT_EQ(ran, 5u);  // the grip's press and release closed nothing
    const std::vector<intptr_t> expected = {
        HTBOTTOMRIGHT, HTBOTTOMRIGHT, HTBOTTOM, HTRIGHT, 0, 0, 0};
    ASSERT_EQ(hits.size(), expected.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == 0)
            EXPECT_FALSE(IsSizingHit(hits[i]));
        else
            EXPECT_EQ(hits[i], expected[i]);
    }
    EXPECT_EQ(after.Width(), before.Width() + 30);
    EXPECT_EQ(after.Height(), before.Height() + 20);
    EXPECT_EQ(after.Left, before.Left);
    EXPECT_EQ(after.Top, before.Top);
}

TEST(DropDownForm, RollDownStepsAndAnAnimatedOpening) {
    struct TCase {
        int32_t height, resolution, step, count;
    };
    const TCase cases[] = {
        {184, 16, 12, 15},                   // 11.5 rounds to 12 (even), 15.33 to 15
        {150, 16, 9, 17},                    // 9.375 to 9, 16.67 to 17
        {200, 16, 12, 17},                   // 12.5 to 12 (even)
        {184, 0, 184, 1},                    // as 1
        {184, 1, 184, 1},  {10, 16, 1, 10},  // shorter than the resolution: 0.625 rounds to 1
        {7, 16, 1, 7},                       // 0.4375 rounds to 0: one row per step
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "/" + std::to_string(c.resolution));
        int32_t step = 0, count = 0;
        RollDownSteps(c.height, c.resolution, step, count);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(count, c.count);
    }
    TFixture f;
    f.Drop->SetAnimationResolution(0);
    EXPECT_EQ(f.Drop->AnimationResolution(), 1);
    f.Drop->SetAnimationResolution(4);
    f.Drop->SetRollDownSpeed(1);
    f.Drop->SetAnimateDropDown(true);
    TRect shown;
    EXPECT_EQ(f.Open({[&] { shown = TDriver::ScreenGeometry(*f.Drop); }}), 2u);
    EXPECT_EQ(shown.Width(), 200);
}

}  // namespace
}  // namespace dropdown_test
