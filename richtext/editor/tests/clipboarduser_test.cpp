// The clipboard and dropped files as a new user meets them: two editors in a
// form, a paragraph of the first selected with the mouse, Ctrl+C, a click
// into the second editor, Ctrl+V; the same text pasted into Qt's own plain
// text editor; a PNG file dropped onto the window. The window is grabbed
// into a PNG file for a look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace clipboarduser_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using TAction = TUiDriver::TMouseAction;

constexpr int32_t kCtrl = 0x04000000;

std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/clipboarduser_" +
           std::to_string(::getpid()) + "_" + name;
}

// The window point of (Par, Pos) in Editor.
platform::TPoint PointIn(TLXOCustomRtfEdit& e, TParagraph* par, int32_t pos) {
    int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
    const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
    EXPECT_TRUE(e.GetEngine()->PositionToWindow(par->Block(), par, pos, entry, x, y, flags));
    EXPECT_TRUE(e.GetEngine()->PositionToWindow(par->Block(), par, pos, entry, xb, yb,
                                                flags | TLXORTFEnginePaint::kPosLineBottom));
    return {x + 1, (y + yb) / 2};
}

void Settle() {
    testing::TEditorForm::Settle();
}

TEST(EditorClipboardAsAUser, AParagraphCopiedWithKeysIsPastedIntoTheOtherEditorAndIntoQt) {
    TUiDriver::Start();
    platform::TForm form(nullptr);
    form.SetCaption(u"Two editors");
    form.SetBounds(20, 20, 900, 500);
    auto* left = new TLXOCustomRtfEdit(&form);
    left->SetParent(&form);
    left->SetBounds(0, 0, 450, 500);
    left->SetTabStop(true);
    auto* right = new TLXOCustomRtfEdit(&form);
    right->SetParent(&form);
    right->SetBounds(450, 0, 450, 500);
    right->SetTabStop(true);
    right->SetAcceptFiles(true);
    TUiDriver::ShowActive(form);
    left->SetAsString("A heading\rThe paragraph to copy.\rThe last line");
    right->SetAsString("Target text");
    left->SetFocus();
    Settle();

    // The paragraph selected by dragging from its start to its end.
    TParagraph* par = left->GetBodyBlock()->GetFirstPar()->NextPar();
    ASSERT_EQ(par->GetPlainText(), u"The paragraph to copy.");
    const platform::TPoint from = PointIn(*left, par, 0);
    const platform::TPoint to = PointIn(*left, par, par->Count());
    TUiDriver::Mouse(*left, TAction::maPress, TMouseButton::mbLeft, from.X, from.Y);
    Settle();
    TUiDriver::Mouse(*left, TAction::maMove, TMouseButton::mbLeft, (from.X + to.X) / 2, from.Y);
    TUiDriver::Mouse(*left, TAction::maMove, TMouseButton::mbLeft, to.X + 2, to.Y);
    Settle();
    TUiDriver::Mouse(*left, TAction::maRelease, TMouseButton::mbLeft, to.X + 2, to.Y);
    Settle();
    ASSERT_EQ(left->GetSelText(), "The paragraph to copy.");
    TUiDriver::KeyClick(0x43, kCtrl, u"\x03");
    Settle();
    EXPECT_EQ(platform::ClipboardText(), u"The paragraph to copy.");

    // A click behind the second editor's text, then Ctrl+V.
    TParagraph* target = right->GetBodyBlock()->GetFirstPar();
    const platform::TPoint end = PointIn(*right, target, target->Count());
    TUiDriver::Click(*right, end.X + 30, end.Y);
    Settle();
    ASSERT_TRUE(right->Focused());
    TUiDriver::KeyClick(0x56, kCtrl, u"\x16");
    Settle();
    EXPECT_EQ(target->GetPlainText(), u"Target textThe paragraph to copy.");

    // Qt's own editor reads the text the editor put.
    EXPECT_EQ(TUiDriver::PasteIntoQtPlainTextEdit(), u"The paragraph to copy.");

    // A PNG file dropped onto the second editor.
    const std::string png = TempPath("dropped.png");
    auto bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(60, 40);
    bitmap->Canvas().Brush().Color = 0x00A000;
    bitmap->Canvas().FillRect(platform::TRect{0, 0, 60, 40});
    ASSERT_TRUE(testing::SavePng(*bitmap, png));
    const platform::TPoint start = PointIn(*right, target, 0);
    ASSERT_TRUE(TUiDriver::DropFiles(*right, start.X, start.Y, {png}));
    Settle();
    int32_t pictures = 0;
    for (TLXOTextObj* obj : target->TextObjects()) pictures += obj && obj->GetObject() ? 1 : 0;
    EXPECT_EQ(pictures, 1);
    std::remove(png.c_str());

    // The picture is painted at the start of the line, where the text of the
    // first editor starts too: its green block in the window's grab.
    Settle();
    auto grab = platform::GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    int32_t minX = grab->Width(), top = grab->Height(), maxX = -1, bottom = -1;
    for (int32_t y = 0; y < grab->Height(); ++y)
        for (int32_t x = 450; x < grab->Width(); ++x)
            if (grab->Pixel(x, y) == 0x00A000) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(maxX, 0) << "the dropped picture is not painted";
    EXPECT_EQ(maxX - minX + 1, 60);
    EXPECT_EQ(bottom - top + 1, 40);
    TParagraph* heading = left->GetBodyBlock()->GetFirstPar();
    EXPECT_NEAR(minX - 450, PointIn(*left, heading, 0).X - 1, 1);
    // The text follows the picture.
    EXPECT_NEAR(PointIn(*right, target, 1).X - 1, maxX + 1 - 450, 1);

    const std::string shot = TempPath("two_editors.png");
    EXPECT_TRUE(TUiDriver::SaveGrab(form, shot));
    std::printf("screenshot: %s\n", shot.c_str());
}

}  // namespace
}  // namespace clipboarduser_test
}  // namespace richtext
