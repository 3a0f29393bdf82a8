// Menu items, pop-up menus, main menus with their bar, and the window that
// shows a menu's items.
#include "platform/ui/menus.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/system/casemap.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing.h"
#include "platform/ui/form.h"
#include "platform/ui/imglist.h"

namespace platform {

namespace {

// Holds menus as trees of TMenuItem and shows one level at a time in a TPopupMenuWindow, which
// TPopupMenu and TMainMenu each create on first showing and then reuse. While open, that window
// holds the input grab, turns keys and mouse into a chosen row, and closes before it calls the
// item's Click, which runs the linked action or OnClick. TMainMenuBar draws the top-level captions
// and calls DropDown; FDropped, the index of the open one or -1, is shared by menu and bar. A
// changed item repaints the visible windows listed in MenuWindows.
constexpr int32_t kItemHeight = 20;
constexpr int32_t kLineHeight = 8;
constexpr int32_t kTextLeft = 24;
constexpr int32_t kBarHeight = 20;
constexpr int32_t kBarItemPadding = 8;

// The windows that show menus now, repainted when an item changes.
std::vector<TWinControl*>& MenuWindows() {
    // The pointers are borrowed: a menu window or bar enters itself in its constructor and must
    // leave in its destructor, or Changed would call into a destroyed window.
    static std::vector<TWinControl*> windows;
    return windows;
}

}  // namespace

// "&File" gives "File" and "A && B" gives "A & B", as the character after an '&' is copied unread.
// A lone '&' at the end has no follower and stays.
std::u16string StripAccelerator(const std::u16string& caption) {
    std::u16string text;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

// A window that lists the visible items of one menu item: a border-less
// top-level window that holds the input while it shows. Closed tells its
// menu; SideStep (when set) takes Left and Right; Partner is a window
// whose presses do not close it (a menu bar).
class TPopupMenuWindow : public TCustomControl, public TInputGrab {
  public:
    TPopupMenuWindow(const std::string& name, std::function<void()> closed)
        : TCustomControl(nullptr), FClosed(std::move(closed)) {
        SetVisible(false);
        SetColor(clMenu);
        SetBorderStyle(TBorderStyle::bsSingle);
        SetName(name);
        MenuWindows().push_back(this);
    }
    // Gives up the grab as well, or input would go on to a window that no longer exists. The
    // closed callback is not called here.
    ~TPopupMenuWindow() override {
        std::erase(MenuWindows(), this);
        if (InputGrab() == this) SetInputGrab(nullptr);
    }

    std::function<void(int32_t step)> SideStep;
    TWinControl* Partner = nullptr;

    // Lists the visible children of root and shows the window with its corner at a screen point.
    // Choose calls it again on an open window to replace the rows. With nothing to show it returns
    // before it takes the grab or changes visibility, which DropDown detects afterwards.
    void Open(TMenuItem& root, TCustomImageList* images, int32_t x, int32_t y) {
        FShown.clear();
        for (int32_t i = 0; i < root.Count(); ++i)
            if (root.Items(i)->Visible()) FShown.push_back(root.Items(i));
        if (FShown.empty()) return;
        FImages = images;
        FHot = -1;
        // Images widen the text column and the rows only when they need it: 16 x 16 images keep 24
        // and 20, while 32 x 32 ones give 40 and 36.
        FTextLeft = images ? std::max(kTextLeft, images->Width() + 8) : kTextLeft;
        FItemHeight = images ? std::max(kItemHeight, images->Height() + 4) : kItemHeight;
        // The height starts at 2 for one free pixel above the first row and one below the last;
        // this is why ItemAt, ItemRect and Paint begin at 1.
        int32_t captions = 0, shortCuts = 0, height = 2;
        TCanvas& measure = MeasuringCanvas();
        measure.Font().Assign(&Font());
        for (TMenuItem* item : FShown) {
            height += item->IsLine() ? kLineHeight : FItemHeight;
            captions = std::max(captions, measure.TextWidth(StripAccelerator(item->Caption())));
            shortCuts = std::max(shortCuts, measure.TextWidth(ShortCutToText(item->ShortCut())));
        }
        // With captions 100 wide, shortcuts 40 and no images this is 24 + 100 + 24 + 56 = 204;
        // without shortcuts the last part falls away and leaves 148.
        int32_t width = std::max(80, FTextLeft + captions + 24 + (shortCuts ? shortCuts + 16 : 0));
        TRect area = Screen().WorkAreaRect();
        // Too far right, the window slides left until it fits; too low, it flips to end at the
        // given point. With a work area down to 1000, y 950 and height 120 the top becomes 830.
        // Neither goes past the area's left or top edge.
        if (x + width > area.Right) x = std::max(area.Left, area.Right - width);
        if (y + height > area.Bottom) y = std::max(area.Top, y - height);
        SetBounds(x, y, width, height);
        SetInputGrab(this);
        // Made hidden first, so that it shows as a pop-up from the start.
        HandleNeeded();
        SetVisible(true);
        Invalidate();
    }
    // The callback comes last, when the grab is free and the window hidden, and only if the window
    // was showing, so closing twice reports once.
    void Close() {
        if (InputGrab() == this) SetInputGrab(nullptr);
        bool wasShown = Visible();
        SetVisible(false);
        if (wasShown && FClosed) FClosed();
    }
    // The shown item at a client point; -1 for none.
    int32_t ItemAt(int32_t y) const {
        // The walk must use the same start and row heights as Paint, or a click would land on
        // another row than the one seen. Separators are answered too; the callers sort them out.
        int32_t top = 1;
        for (size_t i = 0; i < FShown.size(); ++i) {
            int32_t h = FShown[i]->IsLine() ? kLineHeight : FItemHeight;
            if (y >= top && y < top + h) return static_cast<int32_t>(i);
            top += h;
        }
        return -1;
    }
    // Answers an empty rectangle while the window is hidden or when the item is not among its
    // rows.
    TRect ItemRect(const TMenuItem* item) const {
        if (!Visible()) return TRect{};
        int32_t top = 1;
        for (TMenuItem* shown : FShown) {
            int32_t h = shown->IsLine() ? kLineHeight : FItemHeight;
            if (shown == item) return TRect{1, top, ClientWidth() - 1, top + h};
            top += h;
        }
        return TRect{};
    }

    void GrabKey(const TMsg& message) override {
        if (message.Message != WM_KEYDOWN) return;
        HandleKey(static_cast<uint16_t>(message.WParam));
        // A key that closed the menu: the character it types waits in the
        // queue and is the menu's too, not the focused control's.
        if (InputGrab() != this) DropTypedCharacter();
    }
    void HandleKey(uint16_t key) {
        switch (key) {
            case VK_DOWN:
                MoveHot(1);
                break;
            case VK_UP:
                MoveHot(-1);
                break;
            case VK_HOME:
                // Starting one step outside the list lets MoveHot land on the first row that is
                // not a separator; End does the same from the other side.
                FHot = -1;
                MoveHot(1);
                break;
            case VK_END:
                FHot = static_cast<int32_t>(FShown.size());
                MoveHot(-1);
                break;
            case VK_LEFT:
            case VK_RIGHT:
                // Only a main menu's window has SideStep set; in a pop-up menu the keys do
                // nothing.
                if (SideStep) SideStep(key == VK_LEFT ? -1 : 1);
                break;
            case VK_RETURN:
                // With no row highlighted FHot is -1, which Choose ignores.
                Choose(FHot);
                break;
            case VK_ESCAPE:
            case VK_MENU:
                Close();
                break;
            default:
                // A letter chooses the item it is the accelerator of.
                if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
                    for (size_t i = 0; i < FShown.size(); ++i)
                        if (FShown[i]->Accelerator() == key) {
                            Choose(static_cast<int32_t>(i));
                            // The loop has to stop here: Choose may have refilled FShown with the
                            // rows of a submenu. The first of several items with the same
                            // accelerator wins.
                            break;
                        }
                break;
        }
    }
    bool Contains(const TWinControl* window) const override {
        return window == this || (Partner && window == Partner);
    }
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
                // With a line height of 8 the frame runs from top + 3 to top + 5, two pixels, so
                // its shadow and highlight edges meet as an engraved line.
                Frame3D(canvas, line, clBtnShadow, clBtnHighlight, 1);
                top += kLineHeight;
                continue;
            }
            TRect r{1, top, ClientWidth() - 1, top + FItemHeight};
            // FHot may rest on a disabled item, since MoveHot and MouseMove pass over separators
            // only; such a row is drawn without the highlight.
            bool hot = static_cast<int32_t>(i) == FHot && item->Enabled();
            canvas.Brush().Color = hot ? clHighlight : clMenu;
            canvas.FillRect(r);
            TColor text = hot ? clHighlightText : clMenuText;
            // An index outside the list counts as no image, so a checked item then gets the plain
            // check mark.
            const bool image =
                FImages && item->ImageIndex() >= 0 && item->ImageIndex() < FImages->Count();
            if (image) {
                // Centres the image in the column left of the text: 16 pixels in a column of 24
                // start at 4.
                const int32_t ix = (FTextLeft - FImages->Width()) / 2;
                const int32_t iy = top + (FItemHeight - FImages->Height()) / 2;
                if (item->Checked()) {
                    // A checked item's image sits in a pressed frame.
                    TRect frame{ix - 2, iy - 2, ix + FImages->Width() + 2,
                                iy + FImages->Height() + 2};
                    Frame3D(canvas, frame, clBtnShadow, clBtnHighlight, 1);
                }
                FImages->Draw(canvas, ix, iy, item->ImageIndex(), item->Enabled());
            } else if (item->Checked()) {
                DrawCheckMark(canvas, TRect{4, top + 3, 18, top + FItemHeight - 3},
                              item->Enabled() ? text : clGrayText);
            }
            // One sample text sets the height for every row, so captions line up whatever letters
            // they have.
            int32_t y = top + (FItemHeight - canvas.TextHeight(u"Xg")) / 2;
            DrawControlText(canvas, FTextLeft, y, StripAccelerator(item->Caption()), text,
                            item->Enabled());
            if (HasVisibleItems(*item))
                DrawArrow(canvas,
                          TRect{ClientWidth() - 14, top, ClientWidth() - 4, top + FItemHeight},
                          TArrowDirection::adRight, text);
            const std::u16string shortCut = ShortCutToText(item->ShortCut());
            if (!shortCut.empty())
                DrawControlText(canvas, ClientWidth() - 12 - canvas.TextWidth(shortCut), y,
                                shortCut, text, item->Enabled());
            top += FItemHeight;
        }
    }
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseMove(shift, x, y);
        int32_t at = ItemAt(y);
        // A separator under the mouse counts as no row, so moving onto it clears the highlight.
        if (at >= 0 && FShown[at]->IsLine()) at = -1;
        if (at != FHot) {
            FHot = at;
            Invalidate();
        }
    }
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseUp(button, shift, x, y);
        // Only x is checked here: ItemAt answers -1 for a y outside the rows, and Choose ignores
        // that. The release chooses, whichever button it was.
        if (x < 0 || x >= ClientWidth()) return;
        Choose(ItemAt(y));
    }
    void CreateWnd() override {
        TCustomControl::CreateWnd();
        // Needs the handle, so it follows the inherited call. Open brings it about through
        // HandleNeeded while the window is still hidden.
        Handle().SetPopup(true);
    }

  private:
    // Moves the highlight by step, wrapping at both ends: with three rows, a step down from 2
    // gives 3 and then 0. Separators are stepped over, and at most n tries are made so that a menu
    // of separators alone does not loop for ever.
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
        // An item with items of its own shows them in place of the menu.
        if (HasVisibleItems(*item)) {
            // The window stays visible throughout, so the closed callback does not run; Open
            // clears the highlight for the new rows.
            Open(*item, FImages, Left(), Top());
            return;
        }
        // Closed first, so that the item's handler runs with the grab released and the menu gone.
        // A pop-up's OnClose therefore comes before the item's OnClick.
        Close();
        item->Click();
    }

    // Hidden children do not count: an item whose children are all hidden gets no arrow and is
    // clicked like a plain one.
    static bool HasVisibleItems(const TMenuItem& item) {
        for (int32_t i = 0; i < item.Count(); ++i)
            if (item.Items(i)->Visible()) return true;
        return false;
    }

    std::function<void()> FClosed;
    // The rows from top to bottom, as Open found them; the items belong to the menu's tree. An
    // item added or hidden later changes the rows only at the next Open.
    std::vector<TMenuItem*> FShown;
    TCustomImageList* FImages = nullptr;
    // Index into FShown of the highlighted row, -1 for none.
    int32_t FHot = -1;
    int32_t FTextLeft = kTextLeft;
    int32_t FItemHeight = kItemHeight;
};

// ---- items ----

// An item's link to its action: the action's state shows on the item.
class TMenuItem::TLink : public TActionLink {
  public:
    explicit TLink(TMenuItem& item) : FItem(item) {}

  protected:
    // Writes the fields directly instead of through the setters, so that one call of Changed
    // repaints for all of them.
    void ActionChanged() override {
        TCustomAction* action = Action();
        FItem.FCaption = action->Caption();
        FItem.FHint = action->Hint();
        FItem.FChecked = action->Checked();
        FItem.FEnabled = action->Enabled();
        FItem.FVisible = action->Visible();
        FItem.FImageIndex = action->ImageIndex();
        FItem.FShortCut = action->ShortCut();
        FItem.Changed();
    }

  private:
    TMenuItem& FItem;
};

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// The link goes first, so that its action can no longer write into an item being destroyed.
// Children are detached, not deleted, and the parent is told to drop its pointer to this item.
TMenuItem::~TMenuItem() {
    FLink.reset();
    for (TMenuItem* item : FItems) item->FParent = nullptr;
    FItems.clear();
    if (FParent) FParent->Remove(this);
}

// Repaints each visible menu window without asking whether it shows this item.
void TMenuItem::Changed() {
    for (TWinControl* window : MenuWindows())
        if (window->Visible()) window->Invalidate();
}

void TMenuItem::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Changed();
}

void TMenuItem::SetChecked(bool value) {
    FChecked = value;
    Changed();
}

void TMenuItem::SetEnabled(bool value) {
    FEnabled = value;
    Changed();
}

void TMenuItem::SetVisible(bool value) {
    FVisible = value;
    Changed();
}

void TMenuItem::SetImageIndex(int32_t value) {
    FImageIndex = value;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut value) {
    FShortCut = value;
    Changed();
}

TCustomAction* TMenuItem::Action() const {
    return FLink ? FLink->Action() : nullptr;
}

void TMenuItem::SetAction(TCustomAction* action) {
    // Without an action the item keeps the caption, state and shortcut last copied from it.
    if (!action) {
        FLink.reset();
        return;
    }
    if (!FLink) FLink = std::make_unique<TLink>(*this);
    FLink->SetAction(action);
}

// Answers the character after the first single '&', with a to z raised to capitals so that it
// compares with key codes; 0 when there is none. "&File" gives 'F', and "A && &b" gives 'B'
// because the pair "&&" is skipped as a whole.
char16_t TMenuItem::Accelerator() const {
    for (size_t i = 0; i + 1 < FCaption.size(); ++i) {
        if (FCaption[i] != u'&') continue;
        if (FCaption[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = FCaption[i + 1];
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return 0;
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
    // An item has one parent at most, so it leaves the old one before it enters here.
    if (item->FParent) item->FParent->Remove(item);
    // Clamped after the removal, which may have shortened this very list: moving A in A, B, C to
    // index 3 finds two items left, inserts at 2 and gives B, C, A.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    Changed();
}

// Detaches the item without deleting it; one that is not a direct child is ignored.
void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    Changed();
}

void TMenuItem::Clear() {
    for (TMenuItem* item : FItems) item->FParent = nullptr;
    FItems.clear();
    Changed();
}

// Searches the direct children only, ignoring case. Accelerator marks count, so "&Open" is not
// found as "Open".
TMenuItem* TMenuItem::Find(const std::u16string& caption) const {
    for (TMenuItem* item : FItems)
        if (WideUpperCase(item->FCaption) == WideUpperCase(caption)) return item;
    return nullptr;
}

// A linked action takes the click in place of OnClick. Enabled is not looked at here; Choose and
// TakeShortCut test it before they call.
void TMenuItem::Click() {
    if (FLink && FLink->Action()) {
        FLink->Execute();
        return;
    }
    if (OnClick) OnClick(this);
}

// ---- the menu ----

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {}

// The window goes first, while the items its rows point to still exist.
TPopupMenu::~TPopupMenu() {
    FWindow.reset();
}

// The menu does not own the component. It asks to be told of its end, so that Notification can
// clear the pointer, and withdraws that request from the one it replaces.
void TPopupMenu::SetPopupComponent(TComponent* component) {
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = component;
    if (component) component->FreeNotification(this);
}

void TPopupMenu::SetImages(TCustomImageList* images) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = images;
    if (images) images->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FPopupComponent) FPopupComponent = nullptr;
    if (component == FImages) FImages = nullptr;
}

void TPopupMenu::DoPopup() {
    if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int32_t x, int32_t y) {
    // Closes whatever menu is open, this one included, so its OnClose runs before the new OnPopup.
    if (TInputGrab* grab = InputGrab()) grab->CancelGrab();
    // Comes before Open reads the items, so an OnPopup handler can still add, hide or disable some
    // for this showing.
    DoPopup();
    if (!FWindow)
        FWindow = std::make_unique<TPopupMenuWindow>(
            Name().empty() ? std::string() : Name() + "Window", [this] {
                if (OnClose) OnClose(this);
            });
    FWindow->Open(*FItems, FImages, x, y);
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

// ---- the main menu ----

// The bar of a main menu: the visible top-level captions side by side on
// the menu colour, the dropped one highlighted. It leaves the focus where it
// is when clicked.
class TMainMenuBar : public TCustomControl {
  public:
    TMainMenuBar(TComponent* owner, TMainMenu& menu) : TCustomControl(owner), FMenu(menu) {
        SetColor(clMenu);
        SetClickFocus(false);
        MenuWindows().push_back(this);
    }
    ~TMainMenuBar() override { std::erase(MenuWindows(), this); }
    std::string ClassName() const override { return "TMainMenuBar"; }

    // Adds up the widths of the visible captions before index; hidden ones take no room. Captions
    // 30 and 40 wide, with 8 pixels of padding on each side, lie at 2 to 48 and 48 to 104.
    TRect ItemRect(int32_t index) {
        TMenuItem& items = FMenu.Items();
        if (index < 0 || index >= items.Count() || !items.Items(index)->Visible()) return TRect{};
        TCanvas& measure = MeasuringCanvas();
        measure.Font().Assign(&Font());
        int32_t x = 2;
        for (int32_t i = 0; i < items.Count(); ++i) {
            TMenuItem* item = items.Items(i);
            if (!item->Visible()) continue;
            const int32_t w =
                measure.TextWidth(StripAccelerator(item->Caption())) + 2 * kBarItemPadding;
            if (i == index) return TRect{x, 1, x + w, ClientHeight() - 1};
            x += w;
        }
        return TRect{};
    }
    int32_t ItemAt(int32_t x, int32_t y) {
        for (int32_t i = 0; i < FMenu.Items().Count(); ++i)
            if (PointInRect(ItemRect(i), x, y)) return i;
        return -1;
    }

  protected:
    void Paint() override {
        TCanvas& canvas = Canvas();
        canvas.Brush().Color = clMenu;
        canvas.FillRect(ClientRect());
        for (int32_t i = 0; i < FMenu.Items().Count(); ++i) {
            TMenuItem* item = FMenu.Items().Items(i);
            const TRect r = ItemRect(i);
            // A hidden item has an empty rectangle and is not drawn.
            if (r.Width() <= 0) continue;
            const bool dropped = i == FMenu.FDropped;
            canvas.Brush().Color = dropped ? clHighlight : clMenu;
            canvas.FillRect(r);
            const std::u16string text = StripAccelerator(item->Caption());
            DrawControlText(canvas, r.Left + kBarItemPadding,
                            r.Top + (r.Height() - canvas.TextHeight(u"Xg")) / 2, text,
                            dropped ? clHighlightText : clMenuText, item->Enabled());
        }
    }
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseDown(button, shift, x, y);
        if (button != TMouseButton::mbLeft) return;
        const int32_t at = ItemAt(x, y);
        // Pressing the dropped caption again closes its menu. This relies on the bar being the
        // window's Partner: had the press closed the menu already, FDropped would be -1 and the
        // menu would drop down anew.
        if (at < 0 || at == FMenu.FDropped)
            FMenu.CloseMenu();
        else
            FMenu.DropDown(at);
    }
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseMove(shift, x, y);
        // With a drop-down shown, the one under the mouse drops down.
        const int32_t at = ItemAt(x, y);
        if (FMenu.FDropped >= 0 && at >= 0 && at != FMenu.FDropped) FMenu.DropDown(at);
    }

  private:
    TMainMenu& FMenu;
};

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(this)) {
    // A menu owned by a form puts its bar there at once; with another owner it has none until
    // SetForm is called.
    if (auto* form = dynamic_cast<TForm*>(owner)) SetForm(form);
}

TMainMenu::~TMainMenu() {
    // Destroyed before SetForm, whose CloseMenu then finds no window and runs no callback into a
    // menu being destroyed.
    FWindow.reset();
    SetForm(nullptr);
}

void TMainMenu::SetImages(TCustomImageList* images) {
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = images;
    if (images) images->FreeNotification(this);
}

void TMainMenu::SetForm(TForm* form) {
    if (form == FForm) return;
    CloseMenu();
    if (FBar) {
        TMainMenuBar* bar = FBar;
        // The field is emptied and the notification withdrawn before the delete, so that nothing
        // set off by it reaches the old bar through this menu.
        FBar = nullptr;
        bar->RemoveFreeNotification(this);
        delete bar;
    }
    if (FForm) FForm->RemoveFreeNotification(this);
    FForm = form;
    if (!form) return;
    form->FreeNotification(this);
    FBar = new TMainMenuBar(form, *this);
    // The form owns the bar and may delete it before the menu goes; the notification is what
    // clears FBar then.
    FBar->FreeNotification(this);
    FBar->SetParent(form);
    FBar->SetBounds(0, 0, form->ClientWidth(), kBarHeight);
}

TWinControl* TMainMenu::MenuBar() const {
    return FBar;
}

TRect TMainMenu::BarItemRect(int32_t index) const {
    return FBar ? FBar->ItemRect(index) : TRect{};
}

// Shows the children of top-level item index below its caption. A hidden, disabled or unknown item
// changes nothing. Callers read FDropped afterwards to learn whether it worked.
void TMainMenu::DropDown(int32_t index) {
    if (!FBar || index < 0 || index >= FItems->Count()) return;
    TMenuItem* root = FItems->Items(index);
    if (!root->Visible() || !root->Enabled()) return;
    // The menu's own window is left out here, as switching between its drop-downs is handled
    // further down.
    if (TInputGrab* grab = InputGrab(); grab && grab != FWindow.get()) grab->CancelGrab();
    if (!FWindow) {
        FWindow = std::make_unique<TPopupMenuWindow>(
            Name().empty() ? std::string() : Name() + "Window", [this] { DropDownClosed(); });
        FWindow->SideStep = [this](int32_t step) {
            const int32_t n = FItems->Count();
            for (int32_t i = 1; i < n; ++i) {
                // The remainder of a negative number is negative in C++, hence the added n: from 0
                // one step left among 4 gives -1, then 3. Hidden and disabled items are passed
                // over, and i stays below n so that the search ends before it returns to the
                // present one.
                const int32_t next = ((FDropped + step * i) % n + n) % n;
                if (FItems->Items(next)->Visible() && FItems->Items(next)->Enabled()) {
                    DropDown(next);
                    return;
                }
            }
        };
    }
    // Set at each drop-down because SetForm may have replaced the bar since the window was made.
    FWindow->Partner = FBar;
    if (FWindow->Visible()) {
        // Switching menus: the old one closes quietly.
        FDropped = -1;
        // Open leaves the window's visibility alone when root has nothing to show, so it must be
        // hidden beforehand for the test after Open to hold.
        FWindow->Close();
    }
    // The items' actions say what is enabled and checked now.
    for (int32_t i = 0; i < root->Count(); ++i)
        if (TCustomAction* action = root->Items(i)->Action()) action->Update();
    const TRect r = FBar->ItemRect(index);
    const TPoint at = FBar->ClientToScreen({r.Left, r.Bottom + 1});
    FDropped = index;
    FWindow->Open(*root, FImages, at.X, at.Y);
    // Nothing was shown, so the caption must not stay highlighted and TakeShortCut must not report
    // success.
    if (!FWindow->Visible()) FDropped = -1;
    FBar->Invalidate();
}

void TMainMenu::CloseMenu() {
    if (FWindow) FWindow->Close();
}

void TMainMenu::DropDownClosed() {
    FDropped = -1;
    // The bar may be gone already: Notification and SetForm can clear FBar while the menu is being
    // taken down.
    if (FBar) FBar->Invalidate();
}

TWinControl* TMainMenu::MenuWindow() const {
    return FWindow.get();
}

TRect TMainMenu::DropDownItemRect(const TMenuItem* item) const {
    return FWindow ? FWindow->ItemRect(item) : TRect{};
}

bool TMainMenu::TakeShortCut(TShortCut shortCut) {
    // An item of that shortcut anywhere in the tree; its action brought up
    // to date decides whether it still has it and is enabled.
    std::function<TMenuItem*(TMenuItem&)> find = [&](TMenuItem& parent) -> TMenuItem* {
        // Goes depth first, an item before its own children. A hidden item does not match, but its
        // children are still searched.
        for (int32_t i = 0; i < parent.Count(); ++i) {
            TMenuItem* item = parent.Items(i);
            if (item->ShortCut() == shortCut && item->Visible()) return item;
            if (TMenuItem* inner = find(*item)) return inner;
        }
        return nullptr;
    };
    if (TMenuItem* item = find(*FItems)) {
        if (TCustomAction* action = item->Action()) action->Update();
        // A failed check ends the matter: neither another item with the same shortcut nor the
        // accelerators below are tried.
        if (item->ShortCut() != shortCut || !item->Enabled()) return false;
        item->Click();
        return true;
    }
    // Alt and a letter: the top-level item of that accelerator.
    if ((shortCut & scAlt) && !(shortCut & scCtrl)) {
        // The low byte is the key: Alt+F leaves 0x46, which equals the 'F' that Accelerator gives
        // for "&File".
        const char16_t key = static_cast<char16_t>(shortCut & 0xFF);
        for (int32_t i = 0; i < FItems->Count(); ++i)
            if (FItems->Items(i)->Visible() && FItems->Items(i)->Accelerator() == key) {
                DropDown(i);
                // DropDown may refuse a disabled item or find nothing to show; the shortcut then
                // counts as not taken.
                return FDropped == i;
            }
    }
    return false;
}

void TMainMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FImages) FImages = nullptr;
    if (component == FBar) {
        // Only the pointer is dropped, as the bar is being deleted elsewhere. It is cleared before
        // CloseMenu, whose callback would otherwise repaint the dying bar.
        FBar = nullptr;
        CloseMenu();
    }
    if (component == FForm) {
        FForm = nullptr;
        CloseMenu();
    }
}

}  // namespace platform
