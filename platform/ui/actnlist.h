// Actions and action lists: commands with a caption, hint, check mark,
// enabling, shortcut and image that menus, tool buttons and code share. An
// action runs its own handler, else its list's; an action without handler
// is offered to the focused control (HandlesTarget, then ExecuteTarget or
// UpdateTarget). The shortcut of an enabled action of a list owned by a
// form is taken from the key input of that form's controls before the
// focused control sees the key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/ui/messages.h"

namespace platform {

class TCustomActionList;
class TForm;
class TWinControl;

// A key with its modifiers in one word: the virtual key in the low byte,
// scShift, scCtrl and scAlt above; 0 is no shortcut.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
// The shortcut of Key with the Shift, Ctrl and Alt of Shift.
TShortCut ShortCut(uint16_t key, TShiftState shift);
// The text a menu shows for a shortcut: "Ctrl+", "Shift+", "Alt+" and the
// key's name ("C", "F5", "Del", "Left"); "" for 0.
std::u16string ShortCutToText(TShortCut shortCut);

class TCustomAction;

// The link of a client (a menu item, a tool button) to an action: set to an
// action it takes the action's properties at once and after every change
// (ActionChanged); an action that is freed leaves its links. Owned by the
// client.
class TActionLink {
  public:
    TActionLink() = default;
    virtual ~TActionLink();
    TActionLink(const TActionLink&) = delete;
    TActionLink& operator=(const TActionLink&) = delete;

    TCustomAction* Action() const { return FAction; }
    // Leaves the old action and joins the new one (nullptr: none); a new
    // action's properties go to the client.
    void SetAction(TCustomAction* action);
    // Runs the action when it is enabled (brought up to date first); true
    // when it ran.
    bool Execute();

  protected:
    // The action's properties to the client.
    virtual void ActionChanged() = 0;

  private:
    friend class TCustomAction;
    TCustomAction* FAction = nullptr;
};

using TActionEvent = std::function<void(TObject* action, bool& handled)>;

// A command object. Owned as a component (its owner frees it); it belongs to
// at most one action list, which only refers to it. The user-interface
// thread only. Raises nothing of its own; what its handlers raise passes on.
class TCustomAction : public TComponent {
  public:
    explicit TCustomAction(TComponent* owner);
    ~TCustomAction() override;
    std::string ClassName() const override { return "TCustomAction"; }

    TCustomActionList* ActionList() const { return FActionList; }
    // Leaves the old list and joins the new one (nullptr: none).
    void SetActionList(TCustomActionList* list);

    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& value) { Changed(FCaption, value); }
    const std::u16string& Hint() const { return FHint; }
    void SetHint(const std::u16string& value) { Changed(FHint, value); }
    bool Checked() const { return FChecked; }
    void SetChecked(bool value) { Changed(FChecked, value); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { Changed(FEnabled, value); }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value) { Changed(FShortCut, value); }
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value) { Changed(FImageIndex, value); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { Changed(FVisible, value); }
    int32_t HelpContext() const { return FHelpContext; }
    void SetHelpContext(int32_t value) { Changed(FHelpContext, value); }

    // ---- Virtual operations in slot order ----
    // Whether the action can work on Target (the focused control); false
    // here.
    virtual bool HandlesTarget(TObject* target);
    // Sets the action's state from Target; nothing here.
    virtual void UpdateTarget(TObject* target);
    // Runs the action on Target; nothing here.
    virtual void ExecuteTarget(TObject* target);
    // Brings the state up to date (Update), then, when enabled: the list's
    // OnExecute, else OnExecute, else the focused control when the action
    // handles it. True when something ran.
    virtual bool Execute();
    // The list's OnUpdate, else OnUpdate, else the focused control when the
    // action handles it (UpdateTarget). True when something set the state.
    virtual bool Update();

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    // After a property changed its value.
    TNotifyEvent OnChange;

  private:
    friend class TCustomActionList;
    friend class TActionLink;
    template <class T>
    void Changed(T& field, const T& value) {
        if (field == value) return;
        field = value;
        NotifyClients();
        if (OnChange) OnChange(this);
    }
    // Every link's ActionChanged.
    void NotifyClients();

    TCustomActionList* FActionList = nullptr;
    std::u16string FCaption;
    std::u16string FHint;
    bool FChecked = false;
    bool FEnabled = true;
    TShortCut FShortCut = 0;
    int32_t FImageIndex = -1;
    bool FVisible = true;
    int32_t FHelpContext = 0;
    std::vector<TActionLink*> FClients;
};

// A list of actions (referred to, not owned). Owned as a component; a list
// whose owner is a form, or a control on one, takes the shortcuts of that
// form's key input. The user-interface thread only.
class TCustomActionList : public TComponent {
  public:
    explicit TCustomActionList(TComponent* owner);
    ~TCustomActionList() override;
    std::string ClassName() const override { return "TCustomActionList"; }

    int32_t ActionCount() const { return static_cast<int32_t>(FActions.size()); }
    // Raises ERangeError outside 0..ActionCount-1.
    TCustomAction* Actions(int32_t index) const;

    // Runs Action through the list: OnExecute of the list may handle it.
    // True when the list handled it.
    virtual bool ExecuteAction(TCustomAction* action);
    virtual bool UpdateAction(TCustomAction* action);
    // Every action's Update.
    void UpdateActions();
    // The action whose shortcut Key with Shift is, brought up to date and
    // run when enabled; true when one ran (the key is then used up).
    bool IsShortCut(uint16_t key, TShiftState shift);

    TActionEvent OnExecute;
    TActionEvent OnUpdate;

  private:
    friend class TCustomAction;
    std::vector<TCustomAction*> FActions;
};

// Another taker of a form's shortcuts than its action lists (a menu bar):
// asked after the lists. Registers itself while it lives.
class TShortCutTaker {
  public:
    TShortCutTaker();
    virtual ~TShortCutTaker();
    TShortCutTaker(const TShortCutTaker&) = delete;
    TShortCutTaker& operator=(const TShortCutTaker&) = delete;
    // The form whose keys it takes (nullptr: none now).
    virtual TForm* ShortCutForm() const = 0;
    // Runs what ShortCut stands for; true when the key is used up.
    virtual bool TakeShortCut(TShortCut shortCut) = 0;
};

// The control of any form whose window has the focus; nullptr when none.
TWinControl* FocusedControl();
// The shortcut hook of the key dispatch: a WM_KEYDOWN for a control of Form
// offered to the action lists of Form; true when an action used it up.
bool ActionShortCut(TForm* form, uint16_t key, TShiftState shift);
// A key used up by a shortcut or a menu: the character it types, which
// waits right behind it, is dropped too (the focused control never sees
// it).
void DropTypedCharacter();

}  // namespace platform
