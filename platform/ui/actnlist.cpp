// Actions and action lists, and the shortcut hook of the key dispatch.
#include "platform/ui/actnlist.h"

#include <algorithm>

#include "platform/system/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace platform {

namespace {

// The shortcut takers that exist, in the order they were made.
std::vector<TShortCutTaker*>& AllShortCutTakers() {
    // A function-local static is built on the first call, so a taker constructed during static
    // initialization still finds a ready vector.
    static std::vector<TShortCutTaker*> takers;
    return takers;
}

// The name of a virtual key in a shortcut's text; "" for a key without one.
std::u16string KeyName(uint16_t key) {
    // The virtual-key codes of letters and digits equal their ASCII codes, so the code itself is
    // the name: 0x43 gives "C".
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::u16string(1, static_cast<char16_t>(key));
    // Covers F1 to F24 by offset: VK_F1 + 4 becomes 5 and so "F5". The digits are ASCII, which
    // makes widening them char by char correct.
    if (key >= VK_F1 && key < VK_F1 + 24) {
        const std::string number = std::to_string(key - VK_F1 + 1);
        return u"F" + std::u16string(number.begin(), number.end());
    }
    switch (key) {
        case VK_BACK:
            return u"BkSp";
        case VK_TAB:
            return u"Tab";
        case VK_RETURN:
            return u"Enter";
        case VK_ESCAPE:
            return u"Esc";
        case VK_SPACE:
            return u"Space";
        case VK_PRIOR:
            return u"PgUp";
        case VK_NEXT:
            return u"PgDn";
        case VK_END:
            return u"End";
        case VK_HOME:
            return u"Home";
        case VK_LEFT:
            return u"Left";
        case VK_UP:
            return u"Up";
        case VK_RIGHT:
            return u"Right";
        case VK_DOWN:
            return u"Down";
        case VK_INSERT:
            return u"Ins";
        case VK_DELETE:
            return u"Del";
        case VK_OEM_PLUS:
            return u"=";
        case VK_OEM_COMMA:
            return u",";
        case VK_OEM_MINUS:
            return u"-";
        case VK_OEM_PERIOD:
            return u".";
        default:
            // The empty name makes ShortCutToText return "" for the whole shortcut, modifiers
            // included.
            return u"";
    }
}

// Every action list that exists, for the key dispatch's shortcut hook.
std::vector<TCustomActionList*>& AllActionLists() {
    static std::vector<TCustomActionList*> lists;
    return lists;
}

// The focused control among Control and its children.
TWinControl* FocusedIn(TWinControl* control) {
    // Depth first, the control itself before its children; the first match ends the search.
    if (control->Focused()) return control;
    for (int32_t i = 0; i < control->ControlCount(); ++i)
        if (TWinControl* found = FocusedIn(control->Controls(i))) return found;
    return nullptr;
}

// The form of a list's owner: the owner itself, or the form a control owner
// sits on, or the owner's owner's, and so on.
TForm* FormOfList(const TCustomActionList* list) {
    // A control that sits on no form does not end the walk; the search goes on with that control's
    // own owner.
    for (TComponent* owner = list->Owner(); owner; owner = owner->Owner()) {
        if (auto* form = dynamic_cast<TForm*>(owner)) return form;
        if (auto* control = dynamic_cast<TWinControl*>(owner))
            if (TForm* form = GetParentForm(control)) return form;
    }
    return nullptr;
}

// The shortcut hook's work: the form's lists, then its other takers.
bool ListsOrTakersShortCut(TForm* form, uint16_t key, TShiftState shift);

}  // namespace

// Packs key and modifiers into one word that can be compared with ==: 0x43 with Ctrl gives 0x4043.
// Other members of shift, beyond Shift, Ctrl and Alt, are ignored.
TShortCut ShortCut(uint16_t key, TShiftState shift) {
    // The mask keeps a key above 0xFF from setting modifier bits.
    TShortCut result = static_cast<TShortCut>(key & 0xFF);
    if (shift.Contains(TShiftStateItem::ssShift)) result |= scShift;
    if (shift.Contains(TShiftStateItem::ssCtrl)) result |= scCtrl;
    if (shift.Contains(TShiftStateItem::ssAlt)) result |= scAlt;
    return result;
}

// The modifiers appear in a fixed order whatever their bit order: 0x6043 gives "Ctrl+Shift+C".
// Modifiers without a named key give "".
std::u16string ShortCutToText(TShortCut shortCut) {
    const std::u16string name = KeyName(shortCut & 0xFF);
    if (name.empty()) return u"";
    std::u16string text;
    if (shortCut & scCtrl) text += u"Ctrl+";
    if (shortCut & scShift) text += u"Shift+";
    if (shortCut & scAlt) text += u"Alt+";
    return text + name;
}

// ---- links and shortcut takers ----

TActionLink::~TActionLink() {
    // Removes this link from the action's FClients. With nullptr SetAction returns before
    // ActionChanged, which is pure virtual here and must not be called once the derived part is
    // gone.
    SetAction(nullptr);
}

void TActionLink::SetAction(TCustomAction* action) {
    // Keeps a link in FClients at most once and spares the client a repeated ActionChanged.
    if (action == FAction) return;
    if (FAction) std::erase(FAction->FClients, this);
    FAction = action;
    if (!action) return;
    // Registered before the first ActionChanged, so a property change made during that call
    // reaches this link as well.
    action->FClients.push_back(this);
    ActionChanged();
}

bool TActionLink::Execute() {
    if (!FAction) return false;
    TCustomAction* action = FAction;
    action->Update();
    // The update may have freed the action (its links then let go).
    if (FAction != action || !action->Enabled()) return false;
    // Execute runs Update once more, so update handlers run twice for one call through a link.
    return action->Execute();
}

TShortCutTaker::TShortCutTaker() {
    AllShortCutTakers().push_back(this);
}

TShortCutTaker::~TShortCutTaker() {
    std::erase(AllShortCutTakers(), this);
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
    // FAction is cleared directly because SetAction would erase from FClients during this loop.
    // The clients get no ActionChanged and keep the properties they last took.
    for (TActionLink* link : FClients) link->FAction = nullptr;
    FClients.clear();
}

void TCustomAction::NotifyClients() {
    // A client may leave (or another join) while it takes the change.
    const std::vector<TActionLink*> clients = FClients;
    // A link that joins during the walk is not in the copy; SetAction has already given it the
    // current properties.
    for (TActionLink* link : clients)
        if (std::find(FClients.begin(), FClients.end(), link) != FClients.end())
            link->ActionChanged();
}

void TCustomAction::SetActionList(TCustomActionList* list) {
    if (list == FActionList) return;
    if (FActionList) {
        auto& actions = FActionList->FActions;
        actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
    }
    FActionList = list;
    // Appended at the end: this order decides which action IsShortCut tries first when two share a
    // shortcut.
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
    // Read only after Update, since an update handler may just have changed it.
    if (!FEnabled) return false;
    if (FActionList && FActionList->ExecuteAction(this)) return true;
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    // The focus is looked up only when neither the list nor the action's own handler took the
    // call.
    TWinControl* target = FocusedControl();
    if (target && HandlesTarget(target)) {
        ExecuteTarget(target);
        return true;
    }
    return false;
}

// Goes through the same chain as Execute, but regardless of FEnabled, so that a disabled action
// can be enabled again.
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
    // The actions outlive the list. Clearing their back pointers keeps a later SetActionList or
    // destructor from reaching into the freed list.
    for (TCustomAction* action : FActions) action->FActionList = nullptr;
    FActions.clear();
    auto& lists = AllActionLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

TCustomAction* TCustomActionList::Actions(int32_t index) const {
    // Negative values must be refused before the cast to size_t. With three actions, 0 to 2 pass.
    if (index < 0 || index >= ActionCount()) throw ERangeError();
    return FActions[static_cast<size_t>(index)];
}

bool TCustomActionList::ExecuteAction(TCustomAction* action) {
    // Stays false without a handler, or when the handler leaves it alone; the action then goes on
    // to its own OnExecute.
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
    // Without this test, key 0 with no modifiers would equal 0, the value of actions that have no
    // shortcut.
    if ((wanted & 0xFF) == 0) return false;
    const std::vector<TCustomAction*> actions = FActions;
    for (TCustomAction* action : actions) {
        if (action->ShortCut() != wanted) continue;
        action->Update();
        // The shortcut is compared again because Update may have changed it. A disabled match does
        // not end the search, so a later action with the same shortcut can still run; an enabled
        // one ends it, even if its Execute returns false.
        if (action->Enabled() && action->ShortCut() == wanted) return action->Execute();
    }
    return false;
}

void DropTypedCharacter() {
    TMsg next;
    // Peeks without removing first: when the next message is anything but WM_CHAR, as after a key
    // that types nothing, the queue stays as it is.
    if (PeekMessage(next, nullptr, 0, 0, false) && next.Message == WM_CHAR)
        PeekMessage(next, next.Window, WM_CHAR, WM_CHAR, true);
}

bool ActionShortCut(TForm* form, uint16_t key, TShiftState shift) {
    const bool used = ListsOrTakersShortCut(form, key, shift);
    // Only for a used key; otherwise the character must still reach the focused control.
    if (used) DropTypedCharacter();
    return used;
}

namespace {

bool ListsOrTakersShortCut(TForm* form, uint16_t key, TShiftState shift) {
    // FormOfList and ShortCutForm return nullptr for "no form", so a null form would otherwise
    // match every list and taker without one.
    if (!form) return false;
    const std::vector<TCustomActionList*> lists = AllActionLists();
    for (TCustomActionList* list : lists) {
        auto& all = AllActionLists();
        // Handlers run by an earlier list may have destroyed this one. The copy is checked against
        // the live registry by pointer value, before list is dereferenced.
        if (std::find(all.begin(), all.end(), list) == all.end()) continue;
        if (FormOfList(list) == form && list->IsShortCut(key, shift)) return true;
    }
    const TShortCut wanted = ShortCut(key, shift);
    // IsShortCut makes this test for itself; here it keeps a keyless shortcut from the takers.
    if ((wanted & 0xFF) == 0) return false;
    const std::vector<TShortCutTaker*> takers = AllShortCutTakers();
    for (TShortCutTaker* taker : takers) {
        auto& all = AllShortCutTakers();
        if (std::find(all.begin(), all.end(), taker) == all.end()) continue;
        // Takers are asked in the order they were made, and the first to use the key ends the
        // search.
        if (taker->ShortCutForm() == form && taker->TakeShortCut(wanted)) return true;
    }
    return false;
}

}  // namespace

}  // namespace platform
