// Forms: top-level windows that host controls, their grab, the modal loop,
// key preview and the default and cancel buttons.
#include "platform/ui/form.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ui/actnlist.h"

namespace platform {

namespace {

// Every form that exists, for disabling the others during a modal loop.
std::vector<TForm*>& AllForms() {
    // A static inside the function is built on first use, so the list is ready even for a form
    // made during static initialisation.
    static std::vector<TForm*> forms;
    return forms;
}

bool Exists(TForm* form) {
    auto& forms = AllForms();
    // Compares addresses only and never follows the pointer, so it can be asked about a form that
    // has since been freed.
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

void CollectTabStops(TWinControl* control, std::vector<TWinControl*>& stops) {
    for (int32_t i = 0; i < control->ControlCount(); ++i) {
        TWinControl* child = control->Controls(i);
        // Skipping the child skips everything under it as well: a control inside a hidden or
        // disabled parent cannot take the focus. The rest are added parent before children, in the
        // order of Controls.
        if (!child->Visible() || !child->Enabled()) continue;
        if (child->TabStop()) stops.push_back(child);
        CollectTabStops(child, stops);
    }
}

// The first control of Root's tree (depth first) for which Test holds.
template <class T>
T* FindInTree(TWinControl* root, const std::function<bool(T*)>& test) {
    for (int32_t i = 0; i < root->ControlCount(); ++i) {
        TWinControl* child = root->Controls(i);
        if (!child->Visible() || !child->Enabled()) continue;
        // The cast picks out controls that also implement T, and Test then decides. Root itself is
        // not tested, only what lies below it.
        if (auto* t = dynamic_cast<T*>(child); t && test(t)) return t;
        if (T* found = FindInTree<T>(child, test)) return found;
    }
    return nullptr;
}

// The first visible enabled control under Root (its windowless controls
// before its windows, depth first) that takes the accelerator Key.
bool PressAccelInTree(TWinControl* root, char16_t key) {
    for (int32_t i = 0; i < root->GraphicControlCount(); ++i) {
        TGraphicControl* child = root->GraphicControls(i);
        if (!child->Visible() || !child->Enabled()) continue;
        // PressAccel both asks and acts, so the search returns as soon as one control answers
        // true. Nothing of the tree is touched after that, which matters because a click may have
        // changed it.
        if (auto* t = dynamic_cast<TAccelTarget*>(child); t && t->PressAccel(key)) return true;
    }
    for (int32_t i = 0; i < root->ControlCount(); ++i) {
        TWinControl* child = root->Controls(i);
        if (!child->Visible() || !child->Enabled()) continue;
        if (auto* t = dynamic_cast<TAccelTarget*>(child); t && t->PressAccel(key)) return true;
        if (PressAccelInTree(child, key)) return true;
    }
    return false;
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // A form starts hidden, unlike its controls, and appears through Show or ShowModal; the latter
    // throws if the form is already visible.
    SetVisible(false);
    SetColor(0xF0F0F0);
    AllForms().push_back(this);
}

TForm::~TForm() {
    // Taking the form off the list is what lets Exists and TScreen work without meeting a freed
    // form.
    std::erase(AllForms(), this);
}

void TForm::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    // The field is the lasting value and the window gets it only if there is one. CreateWnd hands
    // over the stored values later, so this and the two setters below can be called before the
    // window exists.
    if (HandleAllocated()) Handle().SetCaption(caption);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    FFormBorderStyle = style;
    if (HandleAllocated()) Handle().SetPopup(style == TFormBorderStyle::bsNone);
}

void TForm::SetPopupStyle(bool activates, bool dropShadow) {
    FPopupActivates = activates;
    FPopupShadow = dropShadow;
    if (HandleAllocated()) Handle().SetPopupStyle(activates, dropShadow);
}

void TForm::WndProc(TMessage& message) {
    if (message.Msg == WM_NCACTIVATE) {
        // WParam tells whether the title is to be shown as active. The message is answered here
        // with 1, which accepts the change, and does not reach the inherited handler.
        FActiveCaption = message.WParam != 0;
        message.Result = 1;
        return;
    }
    TWinControl::WndProc(message);
}

void TForm::CreateWnd() {
    // The inherited call makes the window that the Handle() calls below need.
    TWinControl::CreateWnd();
    Handle().SetPopupStyle(FPopupActivates, FPopupShadow);
    Handle().SetPopup(FFormBorderStyle == TFormBorderStyle::bsNone);
    Handle().SetCaption(FCaption);
}

void TForm::GrabWindow(TBitmap& bitmap) {
    // Pending painting is carried out first, so that the picture holds the form's current state.
    Handle().Update();
    Handle().Grab(bitmap);
}

void TForm::Show() {
    // The window is made hidden first, so that a pop-up shows as one from
    // the start.
    if (!Visible()) HandleNeeded();
    SetVisible(true);
    // OnShow fires on each call of Show, also when the form was visible already.
    DoShow();
}

void TForm::Hide() {
    SetVisible(false);
    DoHide();
}

void TForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TForm::Close() {
    DoClose();
    // A modal form is not hidden here: setting the result ends the loop in ShowModal, which then
    // hides it. A form that is not modal is only hidden, not freed.
    if (FModal)
        FModalResult = mrCancel;
    else
        Hide();
}

void TForm::FocusFirstControl() {
    // A control that was active before keeps its place if it can still take the focus; otherwise
    // the first tab stop in tree order gets it.
    if (FActiveControl && FActiveControl->CanFocus()) {
        FActiveControl->SetFocus();
        return;
    }
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    // With nothing to focus the form takes the keys itself (Escape, its
    // key preview), as the active window.
    if (!stops.empty())
        stops.front()->SetFocus();
    else if (CanFocus())
        SetFocus();
}

TModalResult TForm::ShowModal() {
    if (Visible() || FModal) throw Exception("Cannot make a visible window modal");
    // The other shown forms take no input meanwhile.
    std::vector<TForm*> disabled;
    for (TForm* form : AllForms())
        if (form != this && form->HandleAllocated() && form->Visible()) {
            form->Handle().SetEnabled(false);
            disabled.push_back(form);
        }
    // Forms may be freed while the loop runs, so each pointer is looked up with Exists before it
    // is used.
    auto enableOthers = [&disabled] {
        for (TForm* form : disabled)
            if (Exists(form) && form->HandleAllocated()) form->Handle().SetEnabled(form->Enabled());
    };
    FModal = true;
    // Reset before Show, so that a result set by an OnShow handler counts: the loop is then not
    // entered at all.
    FModalResult = mrNone;
    try {
        Show();
        FocusFirstControl();
        while (FModalResult == mrNone) {
            Application().HandleMessage();
            // Hiding the form or ending the application also has to end the loop, and both count
            // as cancel. A result that was set while the message was handled is kept.
            if (FModalResult == mrNone && (!Visible() || Application().Terminated()))
                FModalResult = mrCancel;
        }
    } catch (...) {
        FModal = false;
        // On an exception the form is hidden with SetVisible and not with Hide, so OnHide does not
        // run; the exception then goes on to the caller.
        SetVisible(false);
        enableOthers();
        throw;
    }
    FModal = false;
    // Copied before Hide, because an OnHide handler could change FModalResult.
    TModalResult result = FModalResult;
    if (Visible()) Hide();
    enableOthers();
    return result;
}

bool TForm::PreviewKey(TMsg& message) {
    // Keys sent to the form itself reach its handlers anyway, and a preview would run them twice.
    if (!FKeyPreview || message.Window == this) return false;
    switch (message.Message) {
        case WM_KEYDOWN:
        case WM_KEYUP: {
            uint16_t key = static_cast<uint16_t>(message.WParam);
            if (message.Message == WM_KEYDOWN)
                KeyDown(key, KeyboardShiftState());
            else
                KeyUp(key, KeyboardShiftState());
            // A handler gets the key by reference. Setting it to 0 swallows the message, and any
            // other value is written back, so the focused control receives the changed key.
            if (key == 0) return true;
            message.WParam = key;
            return false;
        }
        case WM_CHAR: {
            char16_t key = static_cast<char16_t>(message.WParam);
            KeyPress(key);
            if (key == 0) return true;
            message.WParam = key;
            return false;
        }
        default:
            return false;
    }
}

int32_t TScreen::FormCount() const {
    return static_cast<int32_t>(AllForms().size());
}

TForm* TScreen::Forms(int32_t index) const {
    // The index follows the order of creation and shifts when an earlier form is freed. An index
    // out of range throws.
    return AllForms().at(index);
}

TForm* GetParentForm(const TWinControl* control) {
    if (!control) return nullptr;
    const TWinControl* root = control;
    while (root->Parent()) root = root->Parent();
    // The result is null when the topmost parent is not a form, so callers have to test it.
    return dynamic_cast<TForm*>(const_cast<TWinControl*>(root));
}

bool PreviewFormKey(TMsg& message) {
    TForm* form = GetParentForm(message.Window);
    if (!form) return false;
    // The preview comes before the shortcuts. It may rewrite message.WParam, so the shortcut
    // lookup below works with the key as the form left it.
    if (form->PreviewKey(message)) return true;
    // The shortcut of an enabled action of the form's lists takes the key.
    return message.Message == WM_KEYDOWN &&
           ActionShortCut(form, static_cast<uint16_t>(message.WParam), KeyboardShiftState());
}

bool FormDialogKey(const TMsg& message) {
    uint16_t key = static_cast<uint16_t>(message.WParam);
    if (key != VK_RETURN && key != VK_ESCAPE) return false;
    TShiftState shift = KeyboardShiftState();
    // Shift alone does not stop Enter or Escape from working as dialog keys.
    if (shift.Contains(TShiftStateItem::ssCtrl) || shift.Contains(TShiftStateItem::ssAlt))
        return false;
    // The focused control is asked first, and one that wants all keys keeps Enter and Escape for
    // itself.
    if (message.Window->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS) return false;
    TForm* form = GetParentForm(message.Window);
    if (!form) return false;
    TWinControl* focus = message.Window;
    // Each candidate is told which control has the focus and decides for itself whether the key is
    // meant for it; the first to agree is pressed.
    TDialogKeyTarget* target = FindInTree<TDialogKeyTarget>(
        form, [&](TDialogKeyTarget* t) { return t->TakesDialogKey(key, focus); });
    if (!target) return false;
    target->PressByDialogKey();
    return true;
}

bool FormAccelKey(const TMsg& message) {
    TShiftState shift = KeyboardShiftState();
    // This also leaves out AltGr, which Windows reports as Ctrl with Alt and which is used for
    // typing characters.
    if (shift.Contains(TShiftStateItem::ssCtrl)) return false;
    char16_t key = 0;
    if (message.Message == WM_KEYDOWN) {
        // Alt with a letter or digit: no character follows it.
        auto vk = static_cast<uint16_t>(message.WParam);
        bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
        if (!shift.Contains(TShiftStateItem::ssAlt) || !letter) return false;
        // Virtual key codes of letters and digits equal their capital ASCII codes, so Alt+S
        // arrives as 'S' even without Shift.
        key = static_cast<char16_t>(vk);
    } else if (message.Message == WM_CHAR) {
        key = static_cast<char16_t>(message.WParam);
        // Control characters such as Tab (0x09), Enter (0x0D) and Escape (0x1B) are no
        // accelerators. Characters with Alt are left to the key-down branch, so one key press
        // cannot act twice.
        if (key < 0x20 || key == 0x7F || shift.Contains(TShiftStateItem::ssAlt)) return false;
        // An edit, a combo box's edit or any control that takes what is typed
        // keeps the character.
        if (message.Window->Perform(WM_GETDLGCODE, 0, 0) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))
            return false;
    } else {
        return false;
    }
    TForm* form = GetParentForm(message.Window);
    return form && PressAccelInTree(form, key);
}

}  // namespace platform
