// Actions and action lists, and the shortcut hook of the key dispatch.
#include "platform/ui/actnlist.h"

#include <algorithm>

#include "platform/system/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace platform {

namespace {

// Every action list that exists, for the key dispatch's shortcut hook.
std::vector<TCustomActionList*>& AllActionLists() {
    static std::vector<TCustomActionList*> lists;
    return lists;
}

// The focused control among Control and its children.
TWinControl* FocusedIn(TWinControl* control) {
    if (control->Focused()) return control;
    for (int32_t i = 0; i < control->ControlCount(); ++i)
        if (TWinControl* found = FocusedIn(control->Controls(i))) return found;
    return nullptr;
}

// The form of a list's owner: the owner itself, or the form a control owner
// sits on, or the owner's owner's, and so on.
TForm* FormOfList(const TCustomActionList* list) {
    for (TComponent* owner = list->Owner(); owner; owner = owner->Owner()) {
        if (auto* form = dynamic_cast<TForm*>(owner)) return form;
        if (auto* control = dynamic_cast<TWinControl*>(owner))
            if (TForm* form = GetParentForm(control)) return form;
    }
    return nullptr;
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShiftState shift) {
    TShortCut result = static_cast<TShortCut>(key & 0xFF);
    if (shift.Contains(TShiftStateItem::ssShift)) result |= scShift;
    if (shift.Contains(TShiftStateItem::ssCtrl)) result |= scCtrl;
    if (shift.Contains(TShiftStateItem::ssAlt)) result |= scAlt;
    return result;
}

TWinControl* FocusedControl() {
    for (int32_t i = 0; i < Screen().FormCount(); ++i)
        if (TWinControl* found = FocusedIn(Screen().Forms(i))) return found;
    return nullptr;
}

// ---- TCustomAction ----

TCustomAction::TCustomAction(TComponent* owner) : TComponent(owner) {}

TCustomAction::~TCustomAction() {
    SetActionList(nullptr);
}

void TCustomAction::SetActionList(TCustomActionList* list) {
    if (list == FActionList) return;
    if (FActionList) {
        auto& actions = FActionList->FActions;
        actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    }
    FActionList = list;
    if (list) list->FActions.push_back(this);
}

bool TCustomAction::HandlesTarget(TObject* target) {
    (void)target;
    return false;
}

void TCustomAction::UpdateTarget(TObject* target) {
    (void)target;
}

void TCustomAction::ExecuteTarget(TObject* target) {
    (void)target;
}

bool TCustomAction::Execute() {
    Update();
    if (!FEnabled) return false;
    if (FActionList && FActionList->ExecuteAction(this)) return true;
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    TWinControl* target = FocusedControl();
    if (target && HandlesTarget(target)) {
        ExecuteTarget(target);
        return true;
    }
    return false;
}

bool TCustomAction::Update() {
    if (FActionList && FActionList->UpdateAction(this)) return true;
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    TWinControl* target = FocusedControl();
    if (target && HandlesTarget(target)) {
        UpdateTarget(target);
        return true;
    }
    return false;
}

// ---- TCustomActionList ----

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {
    AllActionLists().push_back(this);
}

TCustomActionList::~TCustomActionList() {
    for (TCustomAction* action : FActions) action->FActionList = nullptr;
    FActions.clear();
    auto& lists = AllActionLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

TCustomAction* TCustomActionList::Actions(int32_t index) const {
    if (index < 0 || index >= ActionCount()) throw ERangeError();
    return FActions[static_cast<size_t>(index)];
}

bool TCustomActionList::ExecuteAction(TCustomAction* action) {
    bool handled = false;
    if (OnExecute) OnExecute(action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TCustomAction* action) {
    bool handled = false;
    if (OnUpdate) OnUpdate(action, handled);
    return handled;
}

void TCustomActionList::UpdateActions() {
    // An update may change the list (an action freed by a handler): walk a
    // copy and skip what left it.
    const std::vector<TCustomAction*> actions = FActions;
    for (TCustomAction* action : actions)
        if (std::find(FActions.begin(), FActions.end(), action) != FActions.end()) action->Update();
}

bool TCustomActionList::IsShortCut(uint16_t key, TShiftState shift) {
    const TShortCut wanted = ShortCut(key, shift);
    if ((wanted & 0xFF) == 0) return false;
    const std::vector<TCustomAction*> actions = FActions;
    for (TCustomAction* action : actions) {
        if (action->ShortCut() != wanted) continue;
        action->Update();
        if (action->Enabled() && action->ShortCut() == wanted) return action->Execute();
    }
    return false;
}

bool ActionShortCut(TForm* form, uint16_t key, TShiftState shift) {
    if (!form) return false;
    const std::vector<TCustomActionList*> lists = AllActionLists();
    for (TCustomActionList* list : lists) {
        auto& all = AllActionLists();
        if (std::find(all.begin(), all.end(), list) == all.end()) continue;
        if (FormOfList(list) == form && list->IsShortCut(key, shift)) return true;
    }
    return false;
}

}  // namespace platform
