// The password, title and rollover-hint dialogs worked with real keys and
// clicks under Qt's offscreen platform.
#include "help/smalldialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "help/tests/dialog_shots.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/ui/tests/grab_golden.h"

namespace smalldialogs_test {
namespace {

using help::dialog_shots::CompareFormWithGolden;
using help::dialog_shots::RunModal;
using platform::TUiDriver;
using richtext::testing::SettleEvents;

constexpr int32_t kKeyReturn = 0x01000004;
constexpr int32_t kKeyTab = 0x01000001;

class SmallDialogs : public ::testing::Test {
  protected:
    SmallDialogs() { TUiDriver::Start(); }
};

TEST_F(SmallDialogs, PasswordIsTypedUnderStarsAndOkAnswersIt) {
    help::TPasswordDlg Dlg(nullptr);
    EXPECT_EQ(Dlg.Caption(), u"Password Dialog");
    // Centred on the screen.
    EXPECT_EQ(Dlg.Left(), (platform::Screen().Width() - Dlg.Width()) / 2);
    EXPECT_EQ(Dlg.Top(), (platform::Screen().Height() - Dlg.Height()) / 2);
    const bool Ok = RunModal<help::TPasswordDlg>(Dlg, [](help::TPasswordDlg& F) {
        // The edit has the focus at once: typing goes there.
        TUiDriver::Type("it's");
        SettleEvents();
        CompareFormWithGolden(F, "password-dialog.png");
        TUiDriver::ClickCenter(*F.OKBtn);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.Password->Text(), u"it's");
    EXPECT_EQ(Dlg.Password->PasswordChar(), u'*');

    help::TPasswordDlg Again(nullptr);
    EXPECT_FALSE(RunModal<help::TPasswordDlg>(Again, [](help::TPasswordDlg& F) {
        TUiDriver::Type("x");
        TUiDriver::ClickCenter(*F.CancelBtn);
    }));
}

TEST_F(SmallDialogs, TitleKeepsOnScreenHoldsFiftyCharactersAsTyped) {
    help::TyorDocTitleForm Dlg(nullptr);
    // The caller places it at a point partly off the desktop.
    const int32_t Desktop = platform::Screen().Width();
    Dlg.SetBounds(Desktop - 100, -40, Dlg.Width(), Dlg.Height());
    Dlg.SetCaption(u"Title for new page");
    Dlg.AlterBtn->SetCaption(u"Insert");
    const std::string Typed = "O'Brien's guide ";
    const bool Ok = RunModal<help::TyorDocTitleForm>(Dlg, [&](help::TyorDocTitleForm& F) {
        EXPECT_EQ(F.Left(), Desktop - F.Width() - 20);
        EXPECT_EQ(F.Top(), 10);
        TUiDriver::Type(Typed);
        // Leaving the edit keeps the trailing space.
        TUiDriver::KeyClick(kKeyTab, 0, u"\t");
        SettleEvents();
        EXPECT_EQ(F.zuvEdit1->Text(), u"O'Brien's guide ");
        CompareFormWithGolden(F, "title-dialog.png");
        TUiDriver::ClickCenter(*F.AlterBtn);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.zuvEdit1->Text(), u"O'Brien's guide ");

    // Beyond 50 characters typing stops.
    help::TyorDocTitleForm Long(nullptr);
    RunModal<help::TyorDocTitleForm>(Long, [](help::TyorDocTitleForm& F) {
        TUiDriver::Type(std::string(60, 'a'));
        SettleEvents();
        TUiDriver::ClickCenter(*F.CancelBtn);
    });
    EXPECT_EQ(Long.zuvEdit1->Text(), std::u16string(50, u'a'));
}

TEST_F(SmallDialogs, HintIsOneLineOfAtMost250FocusedAtShow) {
    help::TyorROHEditForm Dlg(nullptr);
    Dlg.SetBounds(-10, -20, Dlg.Width(), Dlg.Height());
    Dlg.rohDisp->SetCaption(u"hinted words");
    const bool Ok = RunModal<help::TyorROHEditForm>(Dlg, [](help::TyorROHEditForm& F) {
        EXPECT_EQ(F.Top(), 10);
        EXPECT_EQ(TUiDriver::FocusControl(), F.rohText);
        TUiDriver::Type("first");
        TUiDriver::KeyClick(kKeyReturn, 0, u"\r");
        TUiDriver::Type(" second");
        // The memo's frame shows whether the pointer is over it.
        TUiDriver::PointerTo(*F.rohDisp, 20, 20);
        SettleEvents();
        CompareFormWithGolden(F, "hint-dialog.png");
        TUiDriver::ClickCenter(*F.CreateRolloverHint);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.rohText->Text(), u"first second");

    help::TyorROHEditForm Long(nullptr);
    EXPECT_FALSE(RunModal<help::TyorROHEditForm>(Long, [](help::TyorROHEditForm& F) {
        TUiDriver::Type(std::string(260, 'b'));
        SettleEvents();
        TUiDriver::ClickCenter(*F.CancelHint);
    }));
    EXPECT_EQ(Long.rohText->Text(), std::u16string(250, u'b'));
}

// A long selection: the panel's text stays left of the buttons, cut with
// "...", and the buttons are whole; a short one is centred in that room.
TEST_F(SmallDialogs, ALongHintedTextStaysClearOfTheButtons) {
    help::TyorROHEditForm Dlg(nullptr);
    std::u16string Long;
    while (Long.size() < 300) Long += u"a long selection of page text ";
    Dlg.rohDisp->SetCaption(Long);
    const bool Ok = RunModal<help::TyorROHEditForm>(Dlg, [](help::TyorROHEditForm& F) {
        const platform::TRect Room = F.rohDisp->TextRect();
        EXPECT_LE(Room.Right, F.CreateRolloverHint->Left() - 6);
        EXPECT_GE(Room.Left, F.rohDisp->InnerRect().Left);
        // Between the text's room and the tick button nothing but the face.
        std::unique_ptr<platform::TBitmap> Shot = richtext::testing::GrabControl(F, *F.rohDisp);
        const platform::TColor Face = Shot->Pixel(Room.Right + 2, 3);
        for (int32_t x = Room.Right; x < F.CreateRolloverHint->Left(); ++x)
            for (int32_t y = 3; y < F.rohDisp->Height() - 3; ++y)
                ASSERT_EQ(Shot->Pixel(x, y), Face) << x << "," << y;
        TUiDriver::Type("a note");
        TUiDriver::PointerTo(*F.rohDisp, 20, 20);
        SettleEvents();
        CompareFormWithGolden(F, "hint-dialog-long.png");
        TUiDriver::ClickCenter(*F.CreateRolloverHint);
    });
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Dlg.rohText->Text(), u"a note");
    EXPECT_EQ(Dlg.rohDisp->Caption(), Long) << "the caption keeps the whole text";
}

}  // namespace
}  // namespace smalldialogs_test
