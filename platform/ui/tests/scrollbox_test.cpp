// The scroll box as a user scrolls it, under Qt's offscreen platform: bars
// shown only for children beyond the client area, arrow, page, thumb and
// wheel moving the children, ScrollInView, and the range taken again after
// children went away.
#include "platform/ui/scrollbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"

namespace platform {
namespace scrollbox_test {
namespace {

struct TBoxForm {
    TBoxForm() {
        TUiDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(30, 30, 320, 260);
        Box = new TScrollBox(Form.get());
        Box->SetParent(Form.get());
        Box->SetBounds(10, 10, 200, 150);
        // One child at the top, one far below, one in the middle.
        for (const TRect& r :
             {TRect{4, 4, 104, 54}, TRect{4, 400, 104, 450}, TRect{60, 200, 160, 240}}) {
            auto* panel = new TPanel(Form.get());
            panel->SetParent(Box);
            panel->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            Children.push_back(panel);
        }
        Box->UpdateScrollRange();
        TUiDriver::ShowActive(*Form);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) Application().ProcessMessages();
    }
    std::unique_ptr<TForm> Form;
    TScrollBox* Box = nullptr;
    std::vector<TPanel*> Children;
};

TEST(ScrollBox, BarsShowOnlyForChildrenBeyondTheClientArea) {
    TBoxForm f;
    EXPECT_EQ(f.Box->VertRange(), 450);
    EXPECT_EQ(f.Box->HorzRange(), 160);
    EXPECT_TRUE(TUiDriver::ScrollBarShown(*f.Box, TScrollBarKind::sbVertical));
    EXPECT_FALSE(TUiDriver::ScrollBarShown(*f.Box, TScrollBarKind::sbHorizontal));
    const TScrollInfo bar = TUiDriver::ScrollBarState(*f.Box, TScrollBarKind::sbVertical);
    EXPECT_EQ(bar.Page, f.Box->ClientHeight());
    EXPECT_EQ(bar.Pos, 0);
    // A child moved beyond the right edge calls for the other bar.
    f.Children[2]->SetBounds(150, 200, 200, 40);
    f.Box->UpdateScrollRange();
    TBoxForm::Settle();
    EXPECT_TRUE(TUiDriver::ScrollBarShown(*f.Box, TScrollBarKind::sbHorizontal));
    EXPECT_EQ(f.Box->HorzRange(), 350);
}

TEST(ScrollBox, ArrowPageThumbAndWheelMoveTheChildren) {
    TBoxForm f;
    const int32_t client = f.Box->ClientHeight();
    const int32_t last = 450 - client;
    struct Step {
        const char* what;
        std::function<void(TScrollBox&)> act;
        int32_t position;
    };
    const Step steps[] = {
        {"arrow down",
         [](TScrollBox& b) { TUiDriver::ClickScrollArrow(b, TScrollBarKind::sbVertical, true); },
         8},
        {"page down",
         [](TScrollBox& b) { TUiDriver::ClickScrollPage(b, TScrollBarKind::sbVertical, true); },
         8 + client},
        {"wheel towards the user", [](TScrollBox& b) { TUiDriver::Wheel(b, 50, 50, -120, 0); },
         8 + client + 24},
        {"wheel away from the user", [](TScrollBox& b) { TUiDriver::Wheel(b, 50, 50, 120, 0); },
         8 + client},
        {"arrow up",
         [](TScrollBox& b) { TUiDriver::ClickScrollArrow(b, TScrollBarKind::sbVertical, false); },
         client},
        {"pages beyond the end stop at the last position",
         [](TScrollBox& b) {
             for (int i = 0; i < 5; ++i)
                 TUiDriver::ClickScrollPage(b, TScrollBarKind::sbVertical, true);
         },
         last},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*f.Box);
        TBoxForm::Settle();
        EXPECT_EQ(f.Box->VertPosition(), s.position);
        EXPECT_EQ(f.Children[0]->Top(), 4 - s.position);
        EXPECT_EQ(f.Children[1]->Top(), 400 - s.position);
        EXPECT_EQ(TUiDriver::ScrollBarState(*f.Box, TScrollBarKind::sbVertical).Pos, s.position);
    }
    // The far child shows at the bottom now; Qt finds it under the mouse.
    EXPECT_EQ(TUiDriver::WindowAt(*f.Box, 50, client - 20), f.Children[1]);
}

TEST(ScrollBox, ScrollInViewAndARangeThatShrinks) {
    TBoxForm f;
    const int32_t client = f.Box->ClientHeight();
    f.Box->ScrollInView(f.Children[1]);
    EXPECT_EQ(f.Box->VertPosition(), 450 - client);
    // The middle child lies above the client area now: its top comes to
    // the top edge; then it shows whole and nothing moves.
    f.Box->ScrollInView(f.Children[2]);
    EXPECT_EQ(f.Box->VertPosition(), 200);
    f.Box->ScrollInView(f.Children[2]);
    EXPECT_EQ(f.Box->VertPosition(), 200);
    // The top child comes to the top edge.
    f.Box->ScrollInView(f.Children[0]);
    EXPECT_EQ(f.Box->VertPosition(), 4);
    EXPECT_EQ(f.Children[0]->Top(), 0);
    // Scrolled down, then the far child goes: the range shrinks, the
    // position comes back within it and the bar hides.
    f.Box->SetVertPosition(1000);
    EXPECT_EQ(f.Box->VertPosition(), 450 - client);
    f.Children[1]->SetParent(nullptr);
    f.Children[2]->SetParent(nullptr);
    f.Box->UpdateScrollRange();
    TBoxForm::Settle();
    EXPECT_EQ(f.Box->VertRange(), 54);
    EXPECT_EQ(f.Box->VertPosition(), 0);
    EXPECT_EQ(f.Children[0]->Top(), 4);
    EXPECT_FALSE(TUiDriver::ScrollBarShown(*f.Box, TScrollBarKind::sbVertical));
}

}  // namespace
}  // namespace scrollbox_test
}  // namespace platform
