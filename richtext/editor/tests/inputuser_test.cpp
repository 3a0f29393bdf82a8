// The editor's keyboard and mouse as a new user meets them: a saved help
// page opened in the editor's form at the size the page viewer shows it, a
// click that places the caret, a sentence typed, one word selected by
// dragging and another with Shift and the arrow keys, both made bold, the
// last bold undone with Ctrl+Z, the page saved; the window then equals the
// saved file painted by the layout alone, and the file read back holds the
// sentence and the one bold word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace inputuser_test {
namespace {

using platform::TMouseButton;
using platform::TUiDriver;
using testing::TEditorForm;
using TAction = TUiDriver::TMouseAction;

constexpr int32_t kRight = 0x01000014;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kCtrl = 0x04000000;
constexpr uint16_t kBold = 1u << static_cast<int>(TOneWrtStyle::afsBold);

std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/inputuser_" +
           std::to_string(::getpid()) + "_" + name;
}

TEST(EditorInputAsAUser, ASentenceTypedAndAWordMadeBoldAreSavedAndShownAsSaved) {
    const std::string original = TempPath("page.lrx");
    {
        std::unique_ptr<TLXOCustomRtfEdit> writer = TLXOCustomRtfEdit::CreateOffscreen();
        writer->SetAsString("Help for new users\r\rThis page explains the editor.");
        ASSERT_TRUE(writer->SaveToFile(original, false, ""));
    }
    TEditorForm f(800, 600);
    TLXOCustomRtfEdit& e = *f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndoHotkey);
    ASSERT_TRUE(e.LoadFromFile(original, true, ""));
    TEditorForm::Settle();
    TParagraph* par = e.GetBodyBlock()->GetFirstPar();
    while (par && par->GetPlainText().rfind(u"This page", 0) != 0) par = par->NextPar();
    ASSERT_NE(par, nullptr);

    // A click behind the last word places the caret at the end; a sentence
    // is typed there.
    const platform::TPoint end = testing::PointAt(f, par, par->Count());
    TUiDriver::Click(e, end.X + 20, end.Y);
    TEditorForm::Settle();
    ASSERT_TRUE(e.Focused());
    ASSERT_EQ(e.GetCursor()->CaretPar, par);
    ASSERT_EQ(e.GetCursor()->CaretPos, par->Count());
    TUiDriver::Type(" It is easy to type.");
    TEditorForm::Settle();
    ASSERT_EQ(par->GetPlainText(), u"This page explains the editor. It is easy to type.");

    // "page" selected by dragging and made bold.
    const platform::TPoint from = testing::PointAt(f, par, 5);
    const platform::TPoint to = testing::PointAt(f, par, 9);
    TUiDriver::Mouse(e, TAction::maPress, TMouseButton::mbLeft, from.X, from.Y);
    TEditorForm::Settle();
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, (from.X + to.X) / 2, from.Y);
    TEditorForm::Settle();
    TUiDriver::Mouse(e, TAction::maMove, TMouseButton::mbLeft, to.X, to.Y);
    TEditorForm::Settle();
    TUiDriver::Mouse(e, TAction::maRelease, TMouseButton::mbLeft, to.X, to.Y);
    TEditorForm::Settle();
    ASSERT_EQ(e.GetSelText(), "page");
    e.GetSelectedTextAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    e.ChangeApplied();
    TEditorForm::Settle();

    // "easy" selected with Shift and the arrow keys after a click before
    // it (once the fresh selection no longer holds off clicks), made bold.
    TUiDriver::WaitFor([] { return false; }, 350);
    const int32_t easy = static_cast<int32_t>(par->GetPlainText().find(u"easy"));
    const platform::TPoint before = testing::PointAt(f, par, easy);
    TUiDriver::Click(e, before.X, before.Y);
    TEditorForm::Settle();
    ASSERT_EQ(e.GetCursor()->CaretPos, easy);
    for (int i = 0; i < 4; ++i) TUiDriver::KeyClick(kRight, kShift, u"");
    TEditorForm::Settle();
    ASSERT_EQ(e.GetSelText(), "easy");
    e.GetDataCollection()->StartNewUndoStep();
    e.GetSelectedTextAttr()->IncludeStyle(static_cast<int32_t>(TOneWrtStyle::afsBold));
    e.ChangeApplied();
    TEditorForm::Settle();
    ASSERT_TRUE(par->CharHasStyle(easy, kBold));

    // Ctrl+Z takes the last bold back.
    TUiDriver::KeyClick('Z', kCtrl, u"");
    TEditorForm::Settle();
    EXPECT_FALSE(par->CharHasStyle(easy, kBold));
    EXPECT_TRUE(par->CharHasStyle(5, kBold));

    const std::string saved = TempPath("page-saved.lrx");
    ASSERT_TRUE(e.SaveToFile(saved, false, ""));
    e.HideSelection();
    e.GetEngine()->EditOptionsEx.Include(lxoDisableCaret);
    e.Caret()->UpdateCaret();
    f.Engine().SetDesktopBufferValid(false);
    e.Invalidate();
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> window = f.Grab();
    testing::SavePng(*window, "/tmp/edit110-typed-bold.png");
    const TLXOFormatOptionsEx formatOptionsEx = e.FormatOptionsEx();
    std::vector<std::unique_ptr<platform::TBitmap>> pages =
        testing::PaintFile(saved, &formatOptionsEx);
    ASSERT_FALSE(pages.empty());
    int32_t compared = 0;
    EXPECT_EQ(testing::DifferingPixels(f, *window, pages, compared), 0);
    EXPECT_GT(compared, 100000);

    // The file read back.
    std::unique_ptr<TLXOCustomRtfEdit> reader = TLXOCustomRtfEdit::CreateOffscreen();
    ASSERT_TRUE(reader->LoadFromFile(saved, true, ""));
    TParagraph* back = reader->GetBodyBlock()->GetFirstPar();
    while (back && back->GetPlainText().rfind(u"This page", 0) != 0) back = back->NextPar();
    ASSERT_NE(back, nullptr);
    const std::u16string text = back->GetPlainText();
    EXPECT_EQ(text, u"This page explains the editor. It is easy to type.");
    for (int32_t i = 0; i < static_cast<int32_t>(text.size()); ++i)
        EXPECT_EQ(back->CharHasStyle(i, kBold), i >= 5 && i < 9) << i;
    if (!HasFailure()) {
        std::remove(original.c_str());
        std::remove(saved.c_str());
    }
}

}  // namespace
}  // namespace inputuser_test
}  // namespace richtext
