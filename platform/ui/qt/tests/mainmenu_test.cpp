// Main menus, and menu items and tool buttons that show actions, through
// real Qt input: the shortcut texts; an action's caption, hint, image,
// checked, enabled, visible and shortcut following it onto an item and a
// button, and an action freed under them; a menu bar on a form whose
// captions drop their items down below them by click and by Alt and the
// accelerator, Left and Right moving between the drop-downs, a chosen item
// running its action or its click event, a disabled item never chosen, the
// items' shortcuts pressed in the form's edit; a toolbar and the bar leaving
// the focus in the edit; a tool button running its action and showing it
// down while it is checked.
#include <gtest/gtest.h>

#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/actnlist.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace mainmenu_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

TEST(ShortCuts, TextsNameTheModifiersAndTheKey) {
    struct TCase {
        TShortCut ShortCut;
        std::u16string Text;
    };
    const TCase cases[] = {
        {static_cast<TShortCut>(scCtrl | 'C'), u"Ctrl+C"},
        {static_cast<TShortCut>(scCtrl | scShift | (VK_F1 + 4)), u"Ctrl+Shift+F5"},
        {static_cast<TShortCut>(scAlt | VK_DELETE), u"Alt+Del"},
        {static_cast<TShortCut>(scShift | VK_INSERT), u"Shift+Ins"},
        {VK_LEFT, u"Left"},
        {static_cast<TShortCut>(scCtrl | '7'), u"Ctrl+7"},
        {0, u""},
        // A key without a name gives no text at all.
        {static_cast<TShortCut>(scCtrl | VK_SHIFT), u""},
    };
    for (const TCase& c : cases) EXPECT_EQ(ShortCutToText(c.ShortCut), c.Text) << c.ShortCut;
    EXPECT_EQ(StripAccelerator(u"&File"), u"File");
    EXPECT_EQ(StripAccelerator(u"Save && E&xit"), u"Save & Exit");
}

TEST(ActionLinks, ItemsAndButtonsFollowTheirActionUntilItIsFreed) {
    TDriver::Start();
    TComponent owner(nullptr);
    auto* action = new TCustomAction(&owner);
    action->SetCaption(u"&Bold");
    action->SetHint(u"Bold text");
    action->SetImageIndex(33);
    action->SetShortCut(static_cast<TShortCut>(scCtrl | 'B'));
    auto* item = new TMenuItem(&owner);
    auto* button = new TToolButton(&owner);
    item->SetAction(action);
    button->SetAction(action);
    // Taken at once.
    EXPECT_EQ(item->Caption(), u"&Bold");
    EXPECT_EQ(item->Hint(), u"Bold text");
    EXPECT_EQ(item->ImageIndex(), 33);
    EXPECT_EQ(item->ShortCut(), scCtrl | 'B');
    EXPECT_EQ(button->Caption(), u"&Bold");
    EXPECT_EQ(button->Hint(), u"Bold text");
    EXPECT_EQ(button->ImageIndex(), 33);
    EXPECT_FALSE(button->Down());
    // And after each change.
    action->SetChecked(true);
    action->SetEnabled(false);
    action->SetCaption(u"Fett");
    action->SetVisible(false);
    EXPECT_TRUE(item->Checked());
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(item->Visible());
    EXPECT_EQ(item->Caption(), u"Fett");
    EXPECT_TRUE(button->Down());
    EXPECT_FALSE(button->Enabled());
    EXPECT_FALSE(button->Visible());
    EXPECT_EQ(button->Caption(), u"Fett");
    action->SetChecked(false);
    EXPECT_FALSE(item->Checked());
    EXPECT_FALSE(button->Down());
    // An item let go keeps what it showed and no longer follows.
    item->SetAction(nullptr);
    action->SetCaption(u"Gras");
    EXPECT_EQ(item->Caption(), u"Fett");
    EXPECT_EQ(button->Caption(), u"Gras");
    // A freed action leaves its links: nothing refers to it any more.
    item->SetAction(action);
    delete action;
    EXPECT_EQ(item->Action(), nullptr);
    EXPECT_EQ(button->Action(), nullptr);
    EXPECT_EQ(item->Caption(), u"Gras");
    item->Click();
    button->Click();
}

// A form with a main menu (File: Open, a line, Exit, Save with its own
// shortcut; Edit: Copy, Paste), an edit with the focus and a toolbar with
// one button. Open, Copy and Paste are actions outside any list.
struct TMenuBarForm {
    TMenuBarForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 400, 200);
        Menu = new TMainMenu(Form.get());
        File = AddItem(Menu->Items(), u"&File");
        Open = new TCustomAction(Form.get());
        Open->SetCaption(u"&Open");
        Open->SetShortCut(static_cast<TShortCut>(scCtrl | 'O'));
        Open->OnExecute = [this](TObject*) { Ran.push_back("Open"); };
        AddItem(*File, u"")->SetAction(Open);
        AddItem(*File, u"-");
        Exit = AddItem(*File, u"E&xit");
        Exit->OnClick = [this](TObject*) { Ran.push_back("Exit"); };
        Save = AddItem(*File, u"&Save");
        Save->SetShortCut(static_cast<TShortCut>(scCtrl | 'S'));
        Save->OnClick = [this](TObject*) { Ran.push_back("Save"); };
        EditMenu = AddItem(Menu->Items(), u"&Edit");
        Copy = new TCustomAction(Form.get());
        Copy->SetCaption(u"&Copy");
        Copy->OnExecute = [this](TObject*) { Ran.push_back("Copy"); };
        Paste = new TCustomAction(Form.get());
        Paste->SetCaption(u"&Paste");
        Paste->SetShortCut(static_cast<TShortCut>(scCtrl | 'V'));
        Paste->OnExecute = [this](TObject*) { Ran.push_back("Paste"); };
        // Paste is enabled while the edit holds text.
        Paste->OnUpdate = [this](TObject*) { Paste->SetEnabled(!Edit->Text().empty()); };
        AddItem(*EditMenu, u"")->SetAction(Copy);
        AddItem(*EditMenu, u"")->SetAction(Paste);

        Bar = new TToolBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(0, Menu->MenuBar()->Height(), 400, 28);
        Bar->SetShowCaptions(true);
        Bar->SetButtonSize(60, 22);
        Button = new TToolButton(Form.get());
        Button->SetToolBar(Bar);
        Button->SetAction(Copy);
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 70, 200, 24);
        Edit->SetTabStop(true);
        TDriver::ShowActive(*Form);
        Edit->SetFocus();
        Settle();
    }
    TMenuItem* AddItem(TMenuItem& parent, const std::u16string& caption) {
        auto* item = new TMenuItem(Form.get());
        item->SetCaption(caption);
        parent.Add(item);
        return item;
    }
    void ClickBar(int32_t index) {
        const TRect r = Menu->BarItemRect(index);
        TDriver::Click(*Menu->MenuBar(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        Settle();
    }
    void ClickItem(TMenuItem* item) {
        const TRect r = Menu->DropDownItemRect(item);
        ASSERT_GT(r.Height(), 0);
        TDriver::Click(*Menu->MenuWindow(), 30, (r.Top + r.Bottom) / 2);
        Settle();
    }
    bool Dropped() const { return Menu->MenuWindow() && Menu->MenuWindow()->Visible(); }

    std::unique_ptr<TForm> Form;
    TMainMenu* Menu = nullptr;
    TMenuItem* File = nullptr;
    TMenuItem* Exit = nullptr;
    TMenuItem* Save = nullptr;
    TMenuItem* EditMenu = nullptr;
    TCustomAction* Open = nullptr;
    TCustomAction* Copy = nullptr;
    TCustomAction* Paste = nullptr;
    TToolBar* Bar = nullptr;
    TToolButton* Button = nullptr;
    TEdit* Edit = nullptr;
    std::vector<std::string> Ran;
};

TEST(MainMenus, TheBarDropsItemsDownAndAChosenItemRunsOnce) {
    TMenuBarForm f;
    ASSERT_NE(f.Menu->MenuBar(), nullptr);
    EXPECT_EQ(f.Menu->MenuBar()->Parent(), f.Form.get());
    EXPECT_EQ(f.Menu->MenuBar()->Width(), f.Form->ClientWidth());
    // The captions side by side, File first.
    const TRect file = f.Menu->BarItemRect(0), edit = f.Menu->BarItemRect(1);
    EXPECT_GT(file.Width(), 0);
    EXPECT_EQ(edit.Left, file.Right);
    f.ClickBar(0);
    ASSERT_TRUE(f.Dropped());
    EXPECT_EQ(f.Menu->DroppedIndex(), 0);
    EXPECT_TRUE(TDriver::ShownAsPopup(*f.Menu->MenuWindow()));
    // Below the caption.
    const TRect shown = TDriver::ScreenGeometry(*f.Menu->MenuWindow());
    const TPoint below = f.Menu->MenuBar()->ClientToScreen({file.Left, file.Bottom + 1});
    EXPECT_EQ(shown.Left, below.X);
    EXPECT_EQ(shown.Top, below.Y);
    // The bar leaves the focus in the edit.
    EXPECT_TRUE(f.Edit->Focused());
    // The action's item runs the action once, and the menu closes.
    f.ClickItem(f.File->Items(0));
    EXPECT_FALSE(f.Dropped());
    EXPECT_EQ(f.Menu->DroppedIndex(), -1);
    EXPECT_EQ(f.Ran, std::vector<std::string>{"Open"});
    // An item without action fires its click event.
    f.ClickBar(0);
    f.ClickItem(f.Exit);
    EXPECT_EQ(f.Ran, (std::vector<std::string>{"Open", "Exit"}));
    // A click on the dropped caption closes it without a choice.
    f.ClickBar(0);
    f.ClickBar(0);
    EXPECT_FALSE(f.Dropped());
    EXPECT_EQ(f.Ran.size(), 2u);
}

TEST(MainMenus, ActionsAreUpToDateWhenTheirItemsShowAndDisabledOnesAreNotChosen) {
    TMenuBarForm f;
    // The edit is empty: Paste's update disables it before Edit drops down.
    f.ClickBar(1);
    ASSERT_TRUE(f.Dropped());
    TMenuItem* pasteItem = f.EditMenu->Items(1);
    EXPECT_FALSE(pasteItem->Enabled());
    f.ClickItem(pasteItem);
    EXPECT_TRUE(f.Dropped()) << "a disabled item is not chosen";
    TDriver::KeyClick(Qt::Key_Escape, 0, u"\x1b");
    Settle();
    EXPECT_FALSE(f.Dropped());
    // With text in the edit it is enabled the next time and runs.
    TDriver::Type("abc");
    Settle();
    f.ClickBar(1);
    EXPECT_TRUE(pasteItem->Enabled());
    f.ClickItem(pasteItem);
    EXPECT_EQ(f.Ran, std::vector<std::string>{"Paste"});
    // The shown shortcut is the action's.
    EXPECT_EQ(pasteItem->ShortCut(), scCtrl | 'V');
}

TEST(MainMenus, KeysDropMenusDownMoveBetweenThemAndPressItemShortCuts) {
    TMenuBarForm f;
    // Alt and the accelerator of Edit.
    TDriver::KeyClick(Qt::Key_E, Qt::AltModifier, u"");
    Settle();
    ASSERT_TRUE(f.Dropped());
    EXPECT_EQ(f.Menu->DroppedIndex(), 1);
    // Right wraps round to File, Left goes back to Edit.
    TDriver::KeyClick(Qt::Key_Right, 0, u"");
    Settle();
    EXPECT_EQ(f.Menu->DroppedIndex(), 0);
    TDriver::KeyClick(Qt::Key_Left, 0, u"");
    Settle();
    EXPECT_EQ(f.Menu->DroppedIndex(), 1);
    // Down and Return choose Copy.
    TDriver::KeyClick(Qt::Key_Down, 0, u"");
    TDriver::KeyClick(Qt::Key_Return, 0, u"\r");
    Settle();
    EXPECT_FALSE(f.Dropped());
    EXPECT_EQ(f.Ran, std::vector<std::string>{"Copy"});
    // The accelerator letter inside a drop-down chooses its item.
    TDriver::KeyClick(Qt::Key_F, Qt::AltModifier, u"");
    Settle();
    TDriver::KeyClick(Qt::Key_X, 0, u"x");
    Settle();
    EXPECT_FALSE(f.Dropped());
    EXPECT_EQ(f.Ran, (std::vector<std::string>{"Copy", "Exit"}));
    // Shortcuts in the edit: the item's own (Save), an action's (Open);
    // Paste is disabled while the edit is empty, so Ctrl+V is the edit's.
    TDriver::KeyClick(Qt::Key_S, Qt::ControlModifier, u"");
    TDriver::KeyClick(Qt::Key_O, Qt::ControlModifier, u"");
    TDriver::KeyClick(Qt::Key_V, Qt::ControlModifier, u"");
    Settle();
    EXPECT_EQ(f.Ran, (std::vector<std::string>{"Copy", "Exit", "Save", "Open"}));
    EXPECT_FALSE(f.Dropped());
    EXPECT_TRUE(f.Edit->Focused());
}

TEST(ToolButtons, AButtonRunsItsActionAndIsDownWhileItIsChecked) {
    TMenuBarForm f;
    EXPECT_EQ(f.Button->Caption(), u"&Copy");
    // The action decides the down state, not the click.
    f.Copy->OnExecute = [&](TObject*) {
        f.Ran.push_back("Copy");
        f.Copy->SetChecked(!f.Copy->Checked());
    };
    TDriver::ClickCenter(*f.Button);
    Settle();
    EXPECT_EQ(f.Ran, std::vector<std::string>{"Copy"});
    EXPECT_TRUE(f.Button->Down());
    EXPECT_TRUE(f.Edit->Focused()) << "the toolbar leaves the focus in the edit";
    TDriver::ClickCenter(*f.Button);
    Settle();
    EXPECT_FALSE(f.Button->Down());
    // A disabled action's button does nothing.
    f.Copy->SetEnabled(false);
    EXPECT_FALSE(f.Button->Enabled());
    TDriver::ClickCenter(*f.Button);
    Settle();
    EXPECT_EQ(f.Ran.size(), 2u);
}

}  // namespace
}  // namespace mainmenu_test
