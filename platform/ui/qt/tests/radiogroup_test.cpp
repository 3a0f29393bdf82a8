// The radio group through real Qt input: its items laid out in columns, a
// click, Space and the arrow keys choosing an item (OnClick once per
// change), Tab entering the group at its checked item, ItemIndex set by
// code, items replaced, and a disabled group or item left alone.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/extctrls.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace radiogroup_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

void Key(int key, const std::u16string& text = u"", int modifiers = 0) {
    TDriver::KeyClick(key, modifiers, text);
    Settle();
}

// A shown form: an edit, the group "Size" with four items in two columns,
// a button; every OnClick of the group records its ItemIndex.
struct TGroupForm {
    TGroupForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 360, 220);
        Before = new TEdit(Form.get());
        Before->SetName("Before");
        Before->SetParent(Form.get());
        Before->SetBounds(10, 10, 120, 24);
        Before->SetTabStop(true);
        Group = new TRadioGroup(Form.get());
        Group->SetName("Size");
        Group->SetParent(Form.get());
        Group->SetBounds(10, 44, 300, 100);
        Group->SetCaption(u"Size");
        Group->SetColumns(2);
        for (const char* item : {"Small", "Medium", "Large", "Huge"}) Group->Items().Add(item);
        After = new TButton(Form.get());
        After->SetName("After");
        After->SetParent(Form.get());
        After->SetBounds(10, 160, 90, 26);
        After->SetCaption(u"After");
        After->SetTabStop(true);
        Group->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, Group);
            Clicks.push_back(Group->ItemIndex());
        };
        TDriver::ShowActive(*Form);
        Before->SetFocus();
        Settle();
    }
    ~TGroupForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    std::unique_ptr<TForm> Form;
    TEdit* Before = nullptr;
    TRadioGroup* Group = nullptr;
    TButton* After = nullptr;
    std::vector<int32_t> Clicks;
};

TEST(RadioGroup, ItemsStandInColumnsTopToBottomInsideTheFrame) {
    TGroupForm f;
    ASSERT_EQ(f.Group->ButtonCount(), 4);
    EXPECT_EQ(f.Group->Buttons(2)->Caption(), u"Large");
    // Two per column: 0 and 1 in the left column, 2 and 3 in the right.
    TRadioButton* b[4];
    for (int32_t i = 0; i < 4; ++i) b[i] = f.Group->Buttons(i);
    EXPECT_EQ(b[0]->Left(), b[1]->Left());
    EXPECT_EQ(b[2]->Left(), b[3]->Left());
    EXPECT_GE(b[2]->Left(), b[0]->Left() + b[0]->Width());
    EXPECT_EQ(b[0]->Top(), b[2]->Top());
    EXPECT_GE(b[1]->Top(), b[0]->Top() + b[0]->Height());
    for (TRadioButton* button : b) {
        EXPECT_GT(button->Top(), 8) << "below the caption";
        EXPECT_LE(button->Top() + button->Height(), f.Group->ClientHeight());
        EXPECT_LE(button->Left() + button->Width(), f.Group->ClientWidth());
    }
    // One column: all four under each other; a wider group widens them.
    f.Group->SetColumns(1);
    EXPECT_EQ(b[3]->Left(), b[0]->Left());
    EXPECT_GT(b[3]->Top(), b[2]->Top());
    const int32_t width = b[0]->Width();
    f.Group->SetBounds(10, 44, 340, 100);
    EXPECT_EQ(b[0]->Width(), width + 40);
    // Out-of-range columns are held to 1..16.
    f.Group->SetColumns(0);
    EXPECT_EQ(f.Group->Columns(), 1);
    f.Group->SetColumns(40);
    EXPECT_EQ(f.Group->Columns(), 16);
}

TEST(RadioGroup, ClicksSpaceAndArrowsChooseAnItemAndFireOnClickOncePerChange) {
    TGroupForm f;
    EXPECT_EQ(f.Group->ItemIndex(), -1);
    TDriver::ClickCenter(*f.Group->Buttons(1));
    Settle();
    EXPECT_EQ(f.Group->ItemIndex(), 1);
    EXPECT_TRUE(f.Group->Buttons(1)->Checked());
    EXPECT_TRUE(f.Group->Buttons(1)->Focused());
    // The same item again, and the frame itself, change nothing.
    TDriver::ClickCenter(*f.Group->Buttons(1));
    TDriver::Click(*f.Group, f.Group->ClientWidth() - 3, f.Group->ClientHeight() - 3);
    Settle();
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{1}));
    EXPECT_TRUE(f.Group->Buttons(1)->Focused());

    struct Step {
        const char* what;
        int key;
        int32_t index;
    };
    const Step steps[] = {
        {"Down to the next", Qt::Key_Down, 2},     {"Right to the next", Qt::Key_Right, 3},
        {"Down round the end", Qt::Key_Down, 0},   {"Up round the start", Qt::Key_Up, 3},
        {"Left to the previous", Qt::Key_Left, 2},
    };
    std::vector<int32_t> expected{1};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Key(s.key);
        EXPECT_EQ(f.Group->ItemIndex(), s.index);
        EXPECT_TRUE(f.Group->Buttons(s.index)->Focused());
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(f.Group->Buttons(i)->Checked(), i == s.index) << i;
        expected.push_back(s.index);
    }
    EXPECT_EQ(f.Clicks, expected);
    // A disabled item is stepped over.
    f.Group->Buttons(3)->SetEnabled(false);
    Key(Qt::Key_Down);
    EXPECT_EQ(f.Group->ItemIndex(), 0);
    expected.push_back(0);
    // Space on the checked item changes nothing.
    Key(Qt::Key_Space, u" ");
    EXPECT_EQ(f.Clicks, expected);
}

TEST(RadioGroup, TabEntersAtTheCheckedItemAndLeavesTheGroupNext) {
    TGroupForm f;
    // Nothing checked: Tab reaches the first item.
    Key(Qt::Key_Tab);
    EXPECT_TRUE(f.Group->Buttons(0)->Focused());
    Key(Qt::Key_Tab);
    EXPECT_TRUE(f.After->Focused());
    // With "Large" checked Tab from the edit goes to it, and on to the button.
    f.Group->SetItemIndex(2);
    f.Before->SetFocus();
    Settle();
    Key(Qt::Key_Tab);
    EXPECT_TRUE(f.Group->Buttons(2)->Focused());
    Key(Qt::Key_Tab);
    EXPECT_TRUE(f.After->Focused());
    Key(Qt::Key_Tab, u"", Qt::ShiftModifier);
    EXPECT_TRUE(f.Group->Buttons(2)->Focused());
    Key(Qt::Key_Tab, u"", Qt::ShiftModifier);
    EXPECT_TRUE(f.Before->Focused());
}

TEST(RadioGroup, ItemIndexByCodeAndNewItems) {
    TGroupForm f;
    // Another item by code fires OnClick; the same one or -1 do not.
    f.Group->SetItemIndex(3);
    f.Group->SetItemIndex(3);
    EXPECT_TRUE(f.Group->Buttons(3)->Checked());
    f.Group->SetItemIndex(-1);
    EXPECT_EQ(f.Group->ItemIndex(), -1);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(f.Group->Buttons(i)->Checked());
    f.Group->SetItemIndex(7);
    EXPECT_EQ(f.Group->ItemIndex(), -1);
    f.Group->SetItemIndex(1);
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{3, 1}));
    // New items: the index stays while it exists, the buttons are new.
    f.Group->Items().Add("Giant");
    ASSERT_EQ(f.Group->ButtonCount(), 5);
    EXPECT_EQ(f.Group->ItemIndex(), 1);
    EXPECT_TRUE(f.Group->Buttons(1)->Checked());
    EXPECT_EQ(f.Group->Buttons(4)->Caption(), u"Giant");
    f.Group->Items().Clear();
    f.Group->Items().Add("Only");
    EXPECT_EQ(f.Group->ItemIndex(), -1);
    EXPECT_FALSE(f.Group->Buttons(0)->Checked());
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{3, 1}));
    // The new button is clicked as the old ones were.
    Settle();
    TDriver::ClickCenter(*f.Group->Buttons(0));
    Settle();
    EXPECT_EQ(f.Group->ItemIndex(), 0);
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{3, 1, 0}));
}

TEST(RadioGroup, ADisabledGroupTakesNoClick) {
    TGroupForm f;
    f.Group->SetItemIndex(0);
    f.Clicks.clear();
    f.Group->SetEnabled(false);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(f.Group->Buttons(i)->Enabled());
    TDriver::ClickCenter(*f.Group->Buttons(2));
    Settle();
    EXPECT_EQ(f.Group->ItemIndex(), 0);
    EXPECT_TRUE(f.Clicks.empty());
    f.Group->SetEnabled(true);
    EXPECT_TRUE(f.Group->Buttons(2)->Enabled());
    TDriver::ClickCenter(*f.Group->Buttons(2));
    Settle();
    EXPECT_EQ(f.Group->ItemIndex(), 2);
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace radiogroup_test
