// Actions and action lists through real Qt key events: an enabled action's
// shortcut taken from a form's key input before the focused control sees
// it, a disabled one (or one without shortcut) leaving the key to the
// control, handlers of the list before the action's own, an action without
// handlers offered to the focused control, and the list's update pass.
#include <gtest/gtest.h>

#include <Qt>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/errors.h"
#include "platform/ui/actnlist.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

using namespace platform;

namespace actions_test {
namespace {

// The tests put their actions on one shared form whose edit has the focus, attach them to its
// action list, then drive them by key clicks or by calling Execute and UpdateActions directly.
// What ran is seen through counters, call logs and the edit's text. Messages are pumped three
// times after input, so that handlers have run before a test reads those results.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// An action that works on edits: it upper-cases the focused edit's text and
// is checked while that text is empty.
class TUpperCaseAction : public TCustomAction {
  public:
    using TCustomAction::TCustomAction;
    // The cast gives null for anything but an edit, and so false. The static_casts in UpdateTarget
    // and ExecuteTarget are valid only for a target accepted here.
    bool HandlesTarget(TObject* target) override { return dynamic_cast<TEdit*>(target); }
    void UpdateTarget(TObject* target) override {
        SetChecked(static_cast<TEdit*>(target)->Text().empty());
        ++Updates;
    }
    void ExecuteTarget(TObject* target) override {
        auto* edit = static_cast<TEdit*>(target);
        std::u16string text = edit->Text();
        // Works on a copy of the text and touches only ASCII a to z: 'h' is 104 and becomes 72,
        // 'H'. Other characters pass unchanged.
        for (char16_t& c : text)
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        edit->SetText(text);
    }
    // Counts the calls of UpdateTarget, so a test can tell one update pass from several.
    int32_t Updates = 0;
};

// The driver is started before the form is made, and the form is shown before the edit is given
// the focus. The constructor pumps messages last, so a test begins with the edit focused. Edit and
// List are plain pointers to components that have the form as owner.
struct TActionForm {
    TActionForm() {
        TUiDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 300, 120);
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 200, 24);
        Edit->SetTabStop(true);
        List = new TCustomActionList(Form.get());
        TUiDriver::ShowActive(*Form);
        Edit->SetFocus();
        Settle();
    }
    std::unique_ptr<TForm> Form;
    TEdit* Edit = nullptr;
    TCustomActionList* List = nullptr;
};

TEST(Actions, AnEnabledShortcutTakesTheKeyBeforeTheFocusedControl) {
    TActionForm f;
    auto* bold = new TCustomAction(f.Form.get());
    bold->SetActionList(f.List);
    bold->SetShortCut(ShortCut('B', TShiftState{TShiftStateItem::ssCtrl}));
    // A shortcut is a number: the key code with the modifier's bit added, so it can also be
    // written as scCtrl | 'B'.
    EXPECT_EQ(bold->ShortCut(), scCtrl | 'B');
    int32_t runs = 0;
    bold->OnExecute = [&](TObject* sender) {
        EXPECT_EQ(sender, bold);
        ++runs;
    };
    std::vector<uint16_t> keysAtEdit;
    // Records keys without changing them. The list is not cleared during the test, so the later
    // counts of 'B' add up: 0, then 1, then 2.
    f.Edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { keysAtEdit.push_back(key); };

    // The text sent along is the control character of Ctrl+B: 'B' is 0x42, and its low five bits
    // give 2.
    TUiDriver::KeyClick(Qt::Key_B, Qt::ControlModifier, u"\x02");
    Settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(std::count(keysAtEdit.begin(), keysAtEdit.end(), 'B'), 0);

    // Disabled: the key goes on to the edit; no shortcut: likewise.
    bold->SetEnabled(false);
    TUiDriver::KeyClick(Qt::Key_B, Qt::ControlModifier, u"\x02");
    Settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(std::count(keysAtEdit.begin(), keysAtEdit.end(), 'B'), 1);
    // Enabled again, so that the missing shortcut alone explains why the key reaches the edit.
    bold->SetEnabled(true);
    bold->SetShortCut(0);
    TUiDriver::KeyClick(Qt::Key_B, Qt::ControlModifier, u"\x02");
    Settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(std::count(keysAtEdit.begin(), keysAtEdit.end(), 'B'), 2);
    // Typing without Ctrl is the edit's.
    TUiDriver::Type("b");
    Settle();
    // Exactly one character also shows that the Ctrl+B clicks passed on to the edit inserted
    // nothing.
    EXPECT_EQ(f.Edit->Text(), u"b");
}

TEST(Actions, TheUpdateBeforeTheShortcutDecides) {
    TActionForm f;
    auto* copy = new TCustomAction(f.Form.get());
    copy->SetActionList(f.List);
    copy->SetShortCut(scCtrl | 'C');
    bool allowed = false;
    int32_t runs = 0;
    // The state is decided at the moment of the key. The first click finds the action enabled, but
    // the update disables it and nothing runs. The second finds it disabled, and the update
    // enables it in time, so a disabled action must still be asked.
    copy->OnUpdate = [&](TObject*) { copy->SetEnabled(allowed); };
    copy->OnExecute = [&](TObject*) { ++runs; };
    TUiDriver::KeyClick(Qt::Key_C, Qt::ControlModifier, u"\x03");
    Settle();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(copy->Enabled());
    allowed = true;
    TUiDriver::KeyClick(Qt::Key_C, Qt::ControlModifier, u"\x03");
    Settle();
    EXPECT_EQ(runs, 1);
}

TEST(Actions, TheListsHandlersComeFirst) {
    TActionForm f;
    auto* action = new TCustomAction(f.Form.get());
    action->SetActionList(f.List);
    std::vector<std::string> calls;
    bool listHandles = true;
    f.List->OnExecute = [&](TObject* a, bool& handled) {
        EXPECT_EQ(a, action);
        calls.push_back("list");
        // Setting handled to true ends the execution here; false lets it go on to the action's own
        // handler.
        handled = listHandles;
    };
    action->OnExecute = [&](TObject*) { calls.push_back("action"); };
    EXPECT_TRUE(action->Execute());
    listHandles = false;
    EXPECT_TRUE(action->Execute());
    // The first Execute adds only "list", the second "list" and then "action". Both return true,
    // whichever handler did the work.
    EXPECT_EQ(calls, (std::vector<std::string>{"list", "list", "action"}));
    EXPECT_EQ(f.List->ActionCount(), 1);
    EXPECT_EQ(f.List->Actions(0), action);
    // With one action in the list, 0 is the only valid index; one past the end and a negative one
    // both raise.
    EXPECT_THROW(f.List->Actions(1), ERangeError);
    EXPECT_THROW(f.List->Actions(-1), ERangeError);
}

TEST(Actions, AnUnboundActionIsOfferedToTheFocusedControl) {
    TActionForm f;
    auto* upper = new TUpperCaseAction(f.Form.get());
    upper->SetActionList(f.List);
    upper->SetShortCut(scCtrl | 'U');
    f.List->UpdateActions();
    // The action has no OnUpdate, so the pass reaches the focused edit through HandlesTarget and
    // UpdateTarget, once for each pass.
    EXPECT_EQ(upper->Updates, 1);
    EXPECT_TRUE(upper->Checked());
    TUiDriver::Type("help");
    Settle();
    f.List->UpdateActions();
    EXPECT_FALSE(upper->Checked());
    TUiDriver::KeyClick(Qt::Key_U, Qt::ControlModifier, u"\x15");
    Settle();
    // Without an OnExecute, the shortcut ends in ExecuteTarget with the edit as target.
    EXPECT_EQ(f.Edit->Text(), u"HELP");
    EXPECT_EQ(FocusedControl(), f.Edit);
}

TEST(Actions, AnActionLeavesItsListWhenFreedAndTheListFreesNoAction) {
    TActionForm f;
    auto* first = new TCustomAction(f.Form.get());
    auto* second = new TCustomAction(f.Form.get());
    first->SetActionList(f.List);
    second->SetActionList(f.List);
    int32_t changes = 0;
    second->OnChange = [&](TObject*) { ++changes; };
    second->SetCaption(u"Second");
    second->SetHint(u"The second one");
    second->SetImageIndex(3);
    second->SetChecked(true);
    second->SetChecked(true);
    // Caption, hint, image index and the first SetChecked make four changes. The second SetChecked
    // sets the value already there and reports nothing.
    EXPECT_EQ(changes, 4);
    delete first;
    ASSERT_EQ(f.List->ActionCount(), 1);
    EXPECT_EQ(f.List->Actions(0), second);
    delete f.List;
    // The list is deleted ahead of its owner, so the fixture's pointer to it is cleared. The
    // action outlives it, with its link to the list reset and its caption intact.
    f.List = nullptr;
    EXPECT_EQ(second->ActionList(), nullptr);
    EXPECT_EQ(second->Caption(), u"Second");
}

}  // namespace
}  // namespace actions_test
