// Pop-up menus and the window that shows one.
#include "platform/ui/menus.h"

#include <algorithm>

#include "platform/system/casemap.h"
#include "platform/ui/drawing.h"

namespace platform {

namespace {

constexpr int32_t kItemHeight = 20;
constexpr int32_t kLineHeight = 8;
constexpr int32_t kTextLeft = 24;

}  // namespace

// The menu's window: a border-less top-level window listing the visible
// items; it holds the input while it shows.
class TPopupMenuWindow : public TCustomControl, public TInputGrab {
  public:
    explicit TPopupMenuWindow(TPopupMenu& menu) : TCustomControl(nullptr), FMenu(menu) {
        SetVisible(false);
        SetColor(clMenu);
        SetBorderStyle(TBorderStyle::bsSingle);
        SetName(menu.Name().empty() ? std::string() : menu.Name() + "Window");
    }
    ~TPopupMenuWindow() override {
        if (InputGrab() == this) SetInputGrab(nullptr);
    }

    void Open(int32_t x, int32_t y) {
        FShown.clear();
        for (int32_t i = 0; i < FMenu.Items().Count(); ++i)
            if (FMenu.Items().Items(i)->Visible()) FShown.push_back(FMenu.Items().Items(i));
        if (FShown.empty()) return;
        FHot = -1;
        int32_t width = 80, height = 2;
        TCanvas& measure = MeasuringCanvas();
        measure.Font().Assign(&Font());
        for (TMenuItem* item : FShown) {
            height += item->IsLine() ? kLineHeight : kItemHeight;
            width = std::max(width, kTextLeft + measure.TextWidth(item->Caption()) + 24);
        }
        TRect area = Screen().WorkAreaRect();
        if (x + width > area.Right) x = std::max(area.Left, area.Right - width);
        if (y + height > area.Bottom) y = std::max(area.Top, y - height);
        SetBounds(x, y, width, height);
        SetInputGrab(this);
        // Made hidden first, so that it shows as a pop-up from the start.
        HandleNeeded();
        SetVisible(true);
        Invalidate();
    }
    void Close() {
        if (InputGrab() == this) SetInputGrab(nullptr);
        bool wasShown = Visible();
        SetVisible(false);
        if (wasShown && FMenu.OnClose) FMenu.OnClose(&FMenu);
    }
    // The shown item at a client point; -1 for none.
    int32_t ItemAt(int32_t y) const {
        int32_t top = 1;
        for (size_t i = 0; i < FShown.size(); ++i) {
            int32_t h = FShown[i]->IsLine() ? kLineHeight : kItemHeight;
            if (y >= top && y < top + h) return static_cast<int32_t>(i);
            top += h;
        }
        return -1;
    }

    void GrabKey(const TMsg& message) override {
        if (message.Message != WM_KEYDOWN) return;
        switch (message.WParam) {
            case VK_DOWN:
                MoveHot(1);
                break;
            case VK_UP:
                MoveHot(-1);
                break;
            case VK_HOME:
                FHot = -1;
                MoveHot(1);
                break;
            case VK_END:
                FHot = static_cast<int32_t>(FShown.size());
                MoveHot(-1);
                break;
            case VK_RETURN:
                Choose(FHot);
                break;
            case VK_ESCAPE:
            case VK_MENU:
                Close();
                break;
            default:
                break;
        }
    }
    bool Contains(const TWinControl* window) const override { return window == this; }
    void CancelGrab() override { Close(); }

  protected:
    void Paint() override {
        TCanvas& canvas = Canvas();
        canvas.Brush().Color = clMenu;
        canvas.FillRect(ClientRect());
        int32_t top = 1;
        for (size_t i = 0; i < FShown.size(); ++i) {
            TMenuItem* item = FShown[i];
            if (item->IsLine()) {
                TRect line{2, top + kLineHeight / 2 - 1, ClientWidth() - 2,
                           top + kLineHeight / 2 + 1};
                Frame3D(canvas, line, clBtnShadow, clBtnHighlight, 1);
                top += kLineHeight;
                continue;
            }
            TRect r{1, top, ClientWidth() - 1, top + kItemHeight};
            bool hot = static_cast<int32_t>(i) == FHot && item->Enabled();
            canvas.Brush().Color = hot ? clHighlight : clMenu;
            canvas.FillRect(r);
            TColor text = hot ? clHighlightText : clMenuText;
            if (item->Checked())
                DrawCheckMark(canvas, TRect{4, top + 3, 18, top + kItemHeight - 3},
                              item->Enabled() ? text : clGrayText);
            int32_t y = top + (kItemHeight - canvas.TextHeight(u"Xg")) / 2;
            DrawControlText(canvas, kTextLeft, y, item->Caption(), text, item->Enabled());
            top += kItemHeight;
        }
    }
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseMove(shift, x, y);
        int32_t at = ItemAt(y);
        if (at >= 0 && FShown[at]->IsLine()) at = -1;
        if (at != FHot) {
            FHot = at;
            Invalidate();
        }
    }
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseUp(button, shift, x, y);
        if (x < 0 || x >= ClientWidth()) return;
        Choose(ItemAt(y));
    }
    void CreateWnd() override {
        TCustomControl::CreateWnd();
        Handle().SetPopup(true);
    }

  private:
    void MoveHot(int32_t step) {
        int32_t n = static_cast<int32_t>(FShown.size());
        for (int32_t tries = 0; tries < n; ++tries) {
            FHot += step;
            if (FHot < 0) FHot = n - 1;
            if (FHot >= n) FHot = 0;
            if (!FShown[FHot]->IsLine()) break;
        }
        Invalidate();
    }
    // A disabled item or a separator is never chosen; the menu stays.
    void Choose(int32_t index) {
        if (index < 0 || index >= static_cast<int32_t>(FShown.size())) return;
        TMenuItem* item = FShown[index];
        if (item->IsLine() || !item->Enabled()) return;
        Close();
        item->Click();
    }

    TPopupMenu& FMenu;
    std::vector<TMenuItem*> FShown;
    int32_t FHot = -1;
};

// ---- items ----

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    for (TMenuItem* item : FItems) item->FParent = nullptr;
    FItems.clear();
    if (FParent) FParent->Remove(this);
}

int32_t TMenuItem::MenuIndex() const {
    if (!FParent) return -1;
    auto& items = FParent->FItems;
    return static_cast<int32_t>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int32_t index, TMenuItem* item) {
    if (!item || item == this) return;
    if (item->FParent) item->FParent->Remove(item);
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
}

void TMenuItem::Clear() {
    for (TMenuItem* item : FItems) item->FParent = nullptr;
    FItems.clear();
}

TMenuItem* TMenuItem::Find(const std::u16string& caption) const {
    for (TMenuItem* item : FItems)
        if (WideUpperCase(item->FCaption) == WideUpperCase(caption)) return item;
    return nullptr;
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

// ---- the menu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() {
    FWindow.reset();
}

void TPopupMenu::SetPopupComponent(TComponent* component) {
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = component;
    if (component) component->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupComponent)
        FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup() {
    if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int32_t x, int32_t y) {
    if (TInputGrab* grab = InputGrab()) grab->CancelGrab();
    DoPopup();
    if (!FWindow) FWindow = std::make_unique<TPopupMenuWindow>(*this);
    FWindow->Open(x, y);
}

void TPopupMenu::CloseMenu() {
    if (FWindow) FWindow->Close();
}

bool TPopupMenu::Showing() const {
    return FWindow && FWindow->Visible();
}

TWinControl* TPopupMenu::MenuWindow() const {
    return FWindow.get();
}

}  // namespace platform
