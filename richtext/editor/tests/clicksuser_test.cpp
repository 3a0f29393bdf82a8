// The editor's clicks, context menu and wheel as a new user meets them: a
// saved help page opened in the editor's form at the size the page viewer
// shows it; a double click selects a word and a second one its sentence; a
// right click opens the context menu; the wheel scrolls to the end of the
// page and back; Ctrl+wheel zooms; at 150 % the window equals the saved
// file painted by the layout alone at one and a half times the screen's
// resolution.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace clicksuser_test {
namespace {

using platform::TMouseButton;
using platform::TPoint;
using platform::TUiDriver;
using testing::TEditorForm;
using TAction = TUiDriver::TMouseAction;

constexpr int32_t kCtrl = 0x04000000;

std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/clicksuser_" +
           std::to_string(::getpid()) + "_" + name;
}

// A double click as a hand makes it: the second press comes while the
// editor still waits after the first release.
void DoubleClick(TLXOCustomRtfEdit& e, TPoint p) {
    TUiDriver::Mouse(e, TAction::maPress, TMouseButton::mbLeft, p.X, p.Y);
    TUiDriver::Mouse(e, TAction::maRelease, TMouseButton::mbLeft, p.X, p.Y);
    bool pressed = false;
    TUiDriver::Later(
        [&e, p, &pressed] {
            TUiDriver::Mouse(e, TAction::maPress, TMouseButton::mbLeft, p.X, p.Y);
            pressed = true;
        },
        60);
    TEditorForm::Settle();
    TUiDriver::WaitFor([&pressed] { return pressed; }, 3000);
    TEditorForm::Settle();
    TUiDriver::Mouse(e, TAction::maRelease, TMouseButton::mbLeft, p.X, p.Y);
    TEditorForm::Settle();
}

TEST(EditorClicksAsAUser, DoubleClicksTheMenuTheWheelAndTheZoomOnASavedPage) {
    const std::string original = TempPath("page.lrx");
    {
        std::string text =
            "Help for new users\r\rThe editor selects a word with a double click. "
            "A second double click selects its sentence.\r";
        for (int32_t i = 0; i < 120; ++i)
            text += "Line " + std::to_string(i) + " of the page that makes it long.\r";
        std::unique_ptr<TLXOCustomRtfEdit> writer = TLXOCustomRtfEdit::CreateOffscreen();
        writer->SetAsString(text);
        ASSERT_TRUE(writer->SaveToFile(original, false, ""));
    }
    TEditorForm f(800, 600);
    TLXOCustomRtfEdit& e = *f.Editor;
    uint32_t now = 1000;
    e.TickClock = [&now] { return now; };
    e.GetEngine()->EditOptionsEx.Include(lxoZoomWithMouseWheel);
    ASSERT_TRUE(e.LoadFromFile(original, true, ""));
    TEditorForm::Settle();
    TParagraph* par = e.GetBodyBlock()->GetFirstPar();
    while (par && par->GetPlainText().rfind(u"The editor", 0) != 0) par = par->NextPar();
    ASSERT_NE(par, nullptr);

    // "word" by a double click, its sentence by a second one.
    const int32_t word = static_cast<int32_t>(par->GetPlainText().find(u"word"));
    DoubleClick(e, testing::PointAt(f, par, word + 1));
    EXPECT_EQ(e.GetSelText(), "word");
    DoubleClick(e, testing::PointAt(f, par, word + 1));
    EXPECT_EQ(e.GetSelText(), "The editor selects a word with a double click. ");

    // A right click opens the context menu where it was made.
    platform::TPopupMenu menu(f.Form.get());
    auto* copy = new platform::TMenuItem(&menu);
    copy->SetCaption(u"Copy");
    menu.Items().Add(copy);
    e.SetPopupMenu(&menu);
    const TPoint at = testing::PointAt(f, par, 4);
    TUiDriver::RightClick(e, at.X, at.Y);
    TEditorForm::Settle();
    EXPECT_TRUE(menu.Showing());
    EXPECT_EQ(menu.PopupComponent(), &e);
    EXPECT_EQ(TUiDriver::ScreenGeometry(*menu.MenuWindow()).Left, e.ClientToScreen(at).X);
    menu.CloseMenu();
    TEditorForm::Settle();

    // The wheel to the end of the page and back.
    const auto turn = [&](int32_t delta, int32_t modifiers) {
        now += 50;
        TUiDriver::Wheel(e, 200, 200, delta, modifiers);
        TEditorForm::Settle();
    };
    int32_t turns = 0;
    while (!f.Engine().VertScrollClamped() && turns < 500) {
        turn(-120, 0);
        ++turns;
    }
    EXPECT_LT(turns, 500);
    EXPECT_GT(e.GetScrollY(), 0);
    EXPECT_EQ(e.GetScrollY() + e.ClientHeight(), f.Engine().DesktopHeight);
    while (e.GetScrollY() > 0 && turns > 0) {
        turn(120, 0);
        --turns;
    }
    EXPECT_EQ(e.GetScrollY(), 0);

    // Ctrl+wheel zooms in and out.
    turn(120, kCtrl);
    EXPECT_EQ(e.Zooming(), 105);
    turn(-120, kCtrl);
    EXPECT_EQ(e.Zooming(), 100);

    // At 150 % the window shows the pages as the layout paints them at
    // 144 dots per inch.
    e.SetZooming(150);
    e.HideSelection();
    e.GetEngine()->EditOptionsEx.Include(lxoDisableCaret);
    e.Caret()->UpdateCaret();
    TEditorForm::Settle();
    f.Engine().SetDesktopBufferValid(false);
    e.Invalidate();
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> window = f.Grab();
    testing::SavePng(*window, "/tmp/editclicks-zoom150.png");
    const TLXOFormatOptionsEx formatOptionsEx = e.FormatOptionsEx();
    std::vector<std::unique_ptr<platform::TBitmap>> pages =
        testing::PaintFile(original, &formatOptionsEx, 144);
    ASSERT_FALSE(pages.empty());
    int32_t compared = 0;
    EXPECT_EQ(testing::DifferingPixels(f, *window, pages, compared), 0);
    EXPECT_GT(compared, 100000);
    if (!HasFailure()) std::remove(original.c_str());
}

}  // namespace
}  // namespace clicksuser_test
}  // namespace richtext
