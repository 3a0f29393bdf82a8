// The up-down control, the page control and the toolbar.
#include "platform/ui/comctrls.h"

#include <algorithm>

#include "platform/ui/drawing.h"
#include "platform/ui/imglist.h"

namespace platform {

namespace {

// Implements three families of controls that paint themselves: arrows that step a number shown in
// an edit, pages chosen by tabs, and a bar of buttons. Partners point at each other (arrows and
// edit, sheet and page control, button and bar), so linking, unlinking and destruction must update
// both sides. Input handlers change the state, mark the control for repainting, and leave the
// drawing to Paint. User changes of position or page first ask the OnChanging handlers, while
// changes made by the program through the setters do not.
constexpr int32_t kUpDownMin = -32768;
constexpr int32_t kUpDownMax = 32767;

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative.
int16_t ToShort(int32_t value) {
    return static_cast<int16_t>(std::clamp(value, kUpDownMin, kUpDownMax));
}

// A number with a comma between each group of three digits.
std::u16string Grouped(int32_t value, bool thousands) {
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    // The sign is added at the end, so it never counts as a digit for the grouping.
    std::string digits = std::to_string(value < 0 ? -static_cast<int64_t>(value) : value);
    std::u16string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 12345 that
        // is before index 2, giving 12,345.
        if (thousands && i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += static_cast<char16_t>(digits[i]);
    }
    return value < 0 ? u"-" + out : out;
}

}  // namespace

// ---- up-down ----

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 15, 22);
}

TUpDown::~TUpDown() {
    if (FAssociate) FAssociate->FUpDown = nullptr;
}

void TUpDown::WndProc(TMessage& message) {
    // Answers that the background is erased, so that it is not filled just before Paint covers the
    // area, which would flicker.
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}

// Setting the position again pulls it into the new range and rewrites the edit's text. With Min
// 200 and Max 100 the range is 100 to 200, so a position of 50 becomes 100.
void TUpDown::SetMin(int32_t value) {
    FMin = ToShort(value);
    SetPosition(FPosition);
}

void TUpDown::SetMax(int32_t value) {
    FMax = ToShort(value);
    SetPosition(FPosition);
}

void TUpDown::SetPosition(int32_t value) {
    int32_t low = std::min(FMin, FMax), high = std::max(FMin, FMax);
    FPosition = ToShort(std::clamp(value, low, high));
    UpdateAssociate();
}

void TUpDown::SetThousands(bool value) {
    FThousands = value;
    UpdateAssociate();
}

void TUpDown::SetOrientation(TUDOrientation value) {
    FOrientation = value;
    Invalidate();
}

void TUpDown::SetAlignButton(TUDAlignButton value) {
    FAlignButton = value;
    PlaceBesideAssociate();
}

// Keeps the link one to one: the old edit is released first, and an edit that already has another
// up-down is taken from it. The free notification lets Notification drop the pointer when the edit
// is destroyed before this control.
void TUpDown::SetAssociate(TCustomEdit* edit) {
    if (edit == FAssociate) return;
    if (FAssociate) {
        FAssociate->FUpDown = nullptr;
        FAssociate->RemoveFreeNotification(this);
    }
    FAssociate = edit;
    if (edit) {
        // Must run before edit->FUpDown is set below, because the other control's SetAssociate
        // clears that same field.
        if (edit->FUpDown && edit->FUpDown != this) edit->FUpDown->SetAssociate(nullptr);
        edit->FUpDown = this;
        edit->FreeNotification(this);
        PlaceBesideAssociate();
        UpdateAssociate();
    }
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FAssociate) FAssociate = nullptr;
}

// Handles two arrangements, a shared parent or the edit itself as parent; with any other parent
// the bounds stay as they are. The width is kept and the height is taken from the edit.
void TUpDown::PlaceBesideAssociate() {
    if (!FAssociate) return;
    // Beside the edit in the same parent, as high as it.
    if (FAssociate->Parent() && Parent() == FAssociate->Parent()) {
        int32_t x = FAlignButton == TUDAlignButton::udRight
                        ? FAssociate->Left() + FAssociate->Width()
                        : FAssociate->Left() - Width();
        SetBounds(x, FAssociate->Top(), Width(), FAssociate->Height());
    } else if (Parent() == FAssociate) {
        // Inside the edit (a spin edit): along its edge.
        TRect r = FAssociate->ClientRect();
        int32_t x = FAlignButton == TUDAlignButton::udRight ? r.Right - Width() : 0;
        SetBounds(x, 0, Width(), r.Height());
    }
}

// The edit's text is replaced with the formatted position, whatever it held before.
void TUpDown::UpdateAssociate() {
    Invalidate();
    if (FAssociate) FAssociate->SetText(Grouped(FPosition, FThousands));
}

// Both handlers are asked, and OnChangingEx receives the answer OnChanging left in allow, so it
// can overrule it. Without handlers the change is allowed.
bool TUpDown::CanChange(int16_t newValue, TUpDownDirection direction) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (OnChangingEx) OnChangingEx(this, allow, newValue, direction);
    return allow;
}

void TUpDown::DoClick(TUDBtnType button) {
    if (OnClick) OnClick(this, button);
}

// Computes the next position, asks CanChange while FPosition still holds the old one, then stores
// it. OnClick runs in either case, even when the change was refused or the position stayed at a
// bound.
void TUpDown::Step(TUDBtnType button) {
    int32_t low = std::min(FMin, FMax), high = std::max(FMin, FMax);
    // With Min above Max the arrows run the other way.
    int32_t sign = FMin <= FMax ? 1 : -1;
    int32_t delta = (button == TUDBtnType::btNext ? 1 : -1) * sign * FIncrement;
    // Added in 64 bits so that a large increment cannot overflow before the bounds are checked.
    int64_t next = static_cast<int64_t>(FPosition) + delta;
    // Wrapping lands on the opposite bound and does not carry the excess over: from 9 by 3 in a
    // range of 0 to 10, 12 becomes 0 with FWrap and 10 without it.
    if (next > high) next = FWrap ? low : high;
    if (next < low) next = FWrap ? high : low;
    // The cast loses nothing, because next now lies between two 16-bit bounds.
    int16_t value = static_cast<int16_t>(next);
    TUpDownDirection direction =
        button == TUDBtnType::btNext ? TUpDownDirection::updUp : TUpDownDirection::updDown;
    if (CanChange(value, direction)) {
        FPosition = value;
        UpdateAssociate();
    }
    DoClick(button);
}

void TUpDown::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    bool vertical = FOrientation == TUDOrientation::udVertical;
    TRect first = r, second = r;
    if (vertical) {
        // The second half starts where the first ends and takes the odd pixel: a height of 23
        // splits into 11 and 12.
        first.Bottom = r.Top + r.Height() / 2;
        second.Top = first.Bottom;
    } else {
        first.Right = r.Left + r.Width() / 2;
        second.Left = first.Right;
    }
    // First half: up (vertical) or left (horizontal, the "previous" one).
    DrawButtonFace(canvas, first, FPressedHalf == 0, false, false);
    DrawButtonFace(canvas, second, FPressedHalf == 1, false, false);
    TColor arrow = Enabled() ? clBtnText : clGrayText;
    DrawArrow(canvas, first, vertical ? TArrowDirection::adUp : TArrowDirection::adLeft, arrow);
    DrawArrow(canvas, second, vertical ? TArrowDirection::adDown : TArrowDirection::adRight, arrow);
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    bool vertical = FOrientation == TUDOrientation::udVertical;
    // Split at the same middle as in Paint, so the half that reacts is the half drawn under the
    // mouse. FPressedHalf is 0 or 1 while pressed and -1 otherwise.
    FPressedHalf = vertical ? (y < ClientHeight() / 2 ? 0 : 1) : (x < ClientWidth() / 2 ? 0 : 1);
    Invalidate();
    // The next button is the upper half when vertical but the right half when horizontal. One
    // press makes one step; nothing here repeats it while the button is held.
    bool next = vertical ? FPressedHalf == 0 : FPressedHalf == 1;
    Step(next ? TUDBtnType::btNext : TUDBtnType::btPrev);
}

void TUpDown::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft) {
        FPressedHalf = -1;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

// ---- pages ----

namespace {
constexpr int32_t kTabPadding = 12;
}

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    // A sheet stays hidden until its page control makes it the active page.
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // Leaves the page list while the sheet is still whole, so the control keeps no pointer to it
    // and can choose another active page.
    SetPageControl(nullptr);
}

void TTabSheet::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    if (FPageControl) FPageControl->Invalidate();
}

// RemovePage and InsertPage maintain FPageControl, the parent and the page list together, so a
// move between controls leaves the old one completely before joining the new one.
void TTabSheet::SetPageControl(TPageControl* control) {
    if (control == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    if (control) control->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool value) {
    FTabVisible = value;
    if (FPageControl) {
        // Hiding the last visible tab takes the tab strip away, and showing the first brings it
        // back; either moves the top of the page area.
        FPageControl->LayoutPages();
        FPageControl->Invalidate();
    }
}

// The position counts pages with hidden tabs too, and is -1 without a page control. While
// FPageControl is set the sheet is in the list, so the search finds it.
int32_t TTabSheet::PageIndex() const {
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    return static_cast<int32_t>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::Paint() {
    Canvas().Brush().Color = Color();
    Canvas().FillRect(ClientRect());
}

TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
    SetTabStop(true);
    SetColor(clBtnFace);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // Cuts the back pointers first, so that a sheet destroyed later does not call RemovePage on a
    // control that is gone.
    for (TTabSheet* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
}

void TPageControl::WndProc(TMessage& message) {
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    if (message.Msg == WM_GETDLGCODE) {
        TCustomControl::WndProc(message);
        // Added to the base's answer rather than replacing it. Without this flag, dialog
        // navigation could take the arrow keys before KeyDown sees them.
        message.Result |= DLGC_WANTARROWS;
        return;
    }
    TCustomControl::WndProc(message);
}

void TPageControl::InsertPage(TTabSheet* page) {
    FPages.push_back(page);
    page->FPageControl = this;
    page->SetParent(this);
    page->SetVisible(false);
    // The first page becomes active at once, without OnChanging or OnChange.
    if (!FActivePage) ChangeActivePage(page);
    LayoutPages();
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
    // Taken out of the list before a successor is chosen, so that FPages.front() cannot be the
    // page being removed.
    std::erase(FPages, page);
    page->FPageControl = nullptr;
    page->SetParent(nullptr);
    if (FActivePage == page) {
        FActivePage = nullptr;
        if (!FPages.empty()) ChangeActivePage(FPages.front());
    }
    Invalidate();
}

// The strip has its full height as soon as one tab is visible, and none when no tab is.
int32_t TPageControl::TabHeight() const {
    for (TTabSheet* page : FPages)
        if (page->FTabVisible) return 22;
    return 0;
}

TRect TPageControl::DisplayRect() const {
    TRect r = ClientRect();
    // Leaves two pixels on each side for the frame that Paint draws. A client area of 289 by 193
    // with tabs gives a page area from (2, 24) to (287, 191).
    return TRect{r.Left + 2, r.Top + TabHeight() + 2, r.Right - 2, r.Bottom - 2};
}

// Measures the visible tabs from the left in the control's font and returns the one asked for.
// Captions 30 and 40 pixels wide give tabs from 2 to 56 and from 56 to 120. A hidden tab or a bad
// index gives an empty rectangle, which Paint skips.
TRect TPageControl::TabRect(int32_t index) {
    if (index < 0 || index >= PageCount() || !FPages[index]->FTabVisible) return TRect{};
    TCanvas& canvas = MeasuringCanvas();
    // The measuring canvas is given back with the state it had, since the font is changed for the
    // measurement.
    int32_t level = canvas.SaveState();
    canvas.Font().Assign(&Font());
    int32_t x = 2;
    TRect result;
    for (int32_t i = 0; i < PageCount(); ++i) {
        if (!FPages[i]->FTabVisible) continue;
        int32_t w = CaptionExtent(canvas, FPages[i]->FCaption).cx + 2 * kTabPadding;
        if (i == index) result = TRect{x, 2, x + w, TabHeight()};
        x += w;
    }
    canvas.RestoreState(level);
    return result;
}

int32_t TPageControl::IndexOfTabAt(int32_t x, int32_t y) {
    for (int32_t i = 0; i < PageCount(); ++i)
        if (PointInRect(TabRect(i), x, y)) return i;
    return -1;
}

void TPageControl::LayoutPages() {
    TRect r = DisplayRect();
    for (TTabSheet* page : FPages) page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TPageControl::Resize() {
    TCustomControl::Resize();
    LayoutPages();
}

// The single place that switches the visible page. It raises no events, so the user paths
// (MouseDown, KeyDown and PressAccel) call CanChange before it and Change after it.
void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == FActivePage) return;
    if (FActivePage) FActivePage->SetVisible(false);
    FActivePage = page;
    if (page) {
        // Placed before it is shown, so that the page appears at its final size.
        LayoutPages();
        page->SetVisible(true);
    }
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A sheet of another control is ignored; nullptr is accepted and leaves no page showing.
    if (page && page->FPageControl != this) return;
    ChangeActivePage(page);
}

int32_t TPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int32_t index) {
    // An index out of range deselects the active page instead of raising an error.
    SetActivePage(index >= 0 && index < PageCount() ? FPages[index] : nullptr);
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TPageControl::Change() {
    if (OnChange) OnChange(this);
}

void TPageControl::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    TRect body = ClientRect();
    body.Top = TabHeight();
    Frame3D(canvas, body, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(canvas, body, clBtnFace, clBtnShadow, 1);
    canvas.Font().Assign(&Font());
    for (int32_t i = 0; i < PageCount(); ++i) {
        TRect tab = TabRect(i);
        if (tab.IsEmpty()) continue;
        bool active = FPages[i] == FActivePage;
        // The active tab grows by two pixels at the left, top and right, and by one at the bottom.
        // A tab from (2, 2) to (56, 22) becomes (0, 0) to (58, 23), so it covers the frame's top
        // line at 22 and joins its page. That is why the frame is drawn before the tabs.
        if (active) tab = TRect{tab.Left - 2, tab.Top - 2, tab.Right + 2, tab.Bottom + 1};
        canvas.Brush().Color = clBtnFace;
        canvas.FillRect(tab);
        canvas.Brush().Color = clBtnHighlight;
        canvas.FillRect(TRect{tab.Left, tab.Top, tab.Left + 1, tab.Bottom});
        canvas.FillRect(TRect{tab.Left, tab.Top, tab.Right, tab.Top + 1});
        canvas.Brush().Color = cl3DDkShadow;
        canvas.FillRect(TRect{tab.Right - 1, tab.Top + 1, tab.Right, tab.Bottom});
        int32_t y = tab.Top + (tab.Height() - canvas.TextHeight(u"Xg")) / 2;
        // The extra two pixels make up for the widened left edge, so the caption does not shift
        // sideways when its tab becomes active.
        DrawCaptionText(canvas, tab.Left + kTabPadding + (active ? 2 : 0), y,
                        SplitCaption(FPages[i]->FCaption), Font().Color(),
                        Enabled() && FPages[i]->Enabled());
        if (active && Focused()) DrawFocusRect(canvas, InflatedRect(tab, -3, -3));
    }
}

bool TPageControl::PressAccel(char16_t key) {
    for (TTabSheet* page : FPages) {
        if (!page->FTabVisible || !page->Enabled() || !IsAccel(key, page->FCaption)) continue;
        if (page != FActivePage && CanChange()) {
            ChangeActivePage(page);
            Change();
        }
        // The key counts as used even when the page was already active or the change was refused.
        return true;
    }
    return false;
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    int32_t index = IndexOfTabAt(x, y);
    if (index < 0 || FPages[index] == FActivePage) return;
    if (!CanChange()) return;
    ChangeActivePage(FPages[index]);
    Change();
}

void TPageControl::KeyDown(uint16_t& key, TShiftState shift) {
    // The base runs first and takes key by reference, so the tests below use the value it leaves.
    TCustomControl::KeyDown(key, shift);
    int32_t step = 0;
    if (key == VK_TAB && shift.Contains(TShiftStateItem::ssCtrl))
        step = shift.Contains(TShiftStateItem::ssShift) ? -1 : 1;
    if (key == VK_RIGHT) step = 1;
    if (key == VK_LEFT) step = -1;
    if (step == 0 || PageCount() == 0) return;
    int32_t index = ActivePageIndex();
    for (int32_t tries = 0; tries < PageCount(); ++tries) {
        // Adding PageCount() keeps the remainder from going negative: from page 0 of 3, a step of
        // -1 gives 2. The loop passes over hidden tabs and stops after one full round, so it ends
        // even when no tab is visible.
        index = (index + step + PageCount()) % PageCount();
        if (FPages[index]->FTabVisible) break;
    }
    if (FPages[index] == FActivePage || !CanChange()) return;
    ChangeActivePage(FPages[index]);
    Change();
}

// ---- toolbar ----

// A button's link to its action: the action's state shows on the button.
class TToolButton::TLink : public TActionLink {
  public:
    explicit TLink(TToolButton& button) : FButton(button) {}

  protected:
    // Copies the action's state to the button. The comparisons spare the button needless work,
    // above all SetCaption, which lays out the whole bar again.
    void ActionChanged() override {
        TCustomAction* action = Action();
        if (FButton.FCaption != action->Caption()) FButton.SetCaption(action->Caption());
        FButton.SetHint(action->Hint());
        if (FButton.FImageIndex != action->ImageIndex())
            FButton.SetImageIndex(action->ImageIndex());
        if (FButton.Enabled() != action->Enabled()) {
            FButton.SetEnabled(action->Enabled());
            FButton.Invalidate();
        }
        if (FButton.Visible() != action->Visible()) FButton.SetVisible(action->Visible());
        FButton.SetDown(action->Checked());
    }

  private:
    TToolButton& FButton;
};

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton() {
    // The link refers to this button, so it goes first; after that, a change of the action can no
    // longer reach a button being destroyed.
    FLink.reset();
    if (FToolBar) std::erase(FToolBar->FButtons, this);
}

TCustomAction* TToolButton::Action() const {
    return FLink ? FLink->Action() : nullptr;
}

void TToolButton::SetAction(TCustomAction* action) {
    // Dropping the link leaves the caption, image and other state the action gave; they are not
    // reset.
    if (!action) {
        FLink.reset();
        return;
    }
    if (!FLink) FLink = std::make_unique<TLink>(*this);
    FLink->SetAction(action);
}

void TToolButton::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    if (FToolBar) FToolBar->LayoutButtons();
    Invalidate();
}

void TToolButton::SetImageIndex(int32_t value) {
    FImageIndex = value;
    Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle value) {
    FStyle = value;
    if (FToolBar) FToolBar->LayoutButtons();
    Invalidate();
}

void TToolButton::SetToolBar(TToolBar* toolBar) {
    if (toolBar == FToolBar) return;
    if (FToolBar) std::erase(FToolBar->FButtons, this);
    FToolBar = toolBar;
    SetParent(toolBar);
    if (toolBar) {
        toolBar->FButtons.push_back(this);
        toolBar->LayoutButtons();
    }
}

// Applies the group rule but runs no click. FAllowAllUp is not consulted here, only in Click, so
// the program can release the last button of a group.
void TToolButton::SetDown(bool value) {
    if (value == FDown) return;
    FDown = value;
    // One button of a group down at a time: the neighbours in the run of
    // grouped check buttons come up.
    if (value && FGrouped && FToolBar) {
        auto& buttons = FToolBar->FButtons;
        auto at = std::find(buttons.begin(), buttons.end(), this);
        auto sameGroup = [](TToolButton* b) {
            return b->FGrouped && b->FStyle == TToolButtonStyle::tbsCheck;
        };
        // Walks outward in both directions until a button that is not a grouped check button ends
        // the run. With A, B, separator, C, pressing A releases B but leaves C alone. The
        // neighbours' FDown is written directly, because going through SetDown would search the
        // group again.
        for (auto it = at; it != buttons.begin() && sameGroup(*(it - 1)); --it)
            if ((*(it - 1))->FDown) {
                (*(it - 1))->FDown = false;
                (*(it - 1))->Invalidate();
            }
        for (auto it = at + 1; it != buttons.end() && sameGroup(*it); ++it)
            if ((*it)->FDown) {
                (*it)->FDown = false;
                (*it)->Invalidate();
            }
    }
    Invalidate();
}

void TToolButton::Click() {
    if (FStyle == TToolButtonStyle::tbsSeparator || FStyle == TToolButtonStyle::tbsDivider) return;
    // With an action the button is down while the action is checked: the
    // action's run decides, not the click.
    if (FLink && FLink->Action()) {
        FLink->Execute();
        return;
    }
    if (FStyle == TToolButtonStyle::tbsCheck) {
        // A grouped button that is down comes up by a click only with FAllowAllUp; otherwise it
        // stays down, yet the click is still reported below. The state changes first, so a click
        // handler sees the new one.
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
    }
    TGraphicControl::Click();
}

void TToolButton::Paint() {
    TCanvas& canvas = Canvas();
    if (FStyle == TToolButtonStyle::tbsSeparator || FStyle == TToolButtonStyle::tbsDivider) {
        if (FStyle == TToolButtonStyle::tbsDivider) {
            TRect line{Width() / 2 - 1, 2, Width() / 2 + 1, Height() - 2};
            Frame3D(canvas, line, clBtnShadow, clBtnHighlight, 1);
        }
        return;
    }
    // A button without a bar is drawn flat, and without image or caption.
    bool flat = !FToolBar || FToolBar->Flat();
    bool down = FDown || FPressed;
    DrawButtonFace(canvas, ClientRect(), down, flat, MouseInControl() && Enabled());
    int32_t shift = down ? 1 : 0;
    TCustomImageList* images = FToolBar ? FToolBar->Images() : nullptr;
    bool captions = FToolBar && FToolBar->ShowCaptions();
    // Zero also means that there is nothing to draw, so images is used below only when it is set
    // and the index is not negative.
    int32_t imageHeight = images && FImageIndex >= 0 ? images->Height() : 0;
    int32_t textHeight = captions && !FCaption.empty() ? canvas.TextHeight(FCaption) : 0;
    // Centres image and caption as one block: 16 and 13 pixels in a height of 36 start at 3. A
    // button that is down moves its content one pixel right and down.
    int32_t top = (Height() - imageHeight - textHeight) / 2 + shift;
    if (imageHeight > 0) {
        images->Draw(canvas, (Width() - images->Width()) / 2 + shift, top, FImageIndex, Enabled());
        top += imageHeight;
    }
    if (textHeight > 0)
        DrawControlText(canvas, (Width() - canvas.TextWidth(FCaption)) / 2 + shift, top, FCaption,
                        Font().Color(), Enabled());
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    FPressed = true;
    Invalidate();
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft && FPressed) {
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    // Paint draws the face differently while the mouse is over the button, so entering and leaving
    // both need a repaint.
    Invalidate();
}

void TToolButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    Invalidate();
}

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetClickFocus(false);
    SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar() {
    // Detaches the buttons so that their destructors do not touch this bar's list later. Emptying
    // the list before SetImages also leaves its LayoutButtons call nothing to place.
    for (TToolButton* b : FButtons) b->FToolBar = nullptr;
    FButtons.clear();
    SetImages(nullptr);
}

void TToolBar::SetImages(TCustomImageList* images) {
    if (images == FImages) return;
    // The free notification follows the list in use, so that Notification can clear FImages if the
    // list is destroyed before the bar.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = images;
    if (images) images->FreeNotification(this);
    LayoutButtons();
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FImages) FImages = nullptr;
}

void TToolBar::SetShowCaptions(bool value) {
    FShowCaptions = value;
    LayoutButtons();
    Invalidate();
}

void TToolBar::SetButtonSize(int32_t width, int32_t height) {
    FButtonWidth = std::max(width, 1);
    FButtonHeight = std::max(height, 1);
    LayoutButtons();
}

void TToolBar::SetFlat(bool value) {
    FFlat = value;
    Invalidate();
}

// Places the buttons in a single row, in the order they were added and without wrapping. With a
// button width of 23, a button, a separator and a button start at 2, 25 and 33.
void TToolBar::LayoutButtons() {
    int32_t x = 2;
    for (TToolButton* b : FButtons) {
        bool separator = b->FStyle == TToolButtonStyle::tbsSeparator ||
                         b->FStyle == TToolButtonStyle::tbsDivider;
        int32_t w = separator ? 8 : FButtonWidth;
        b->SetBounds(x, 2, w, FButtonHeight);
        x += w;
    }
    Invalidate();
}

void TToolBar::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    // This line fills the top two pixels, which is why LayoutButtons starts the buttons at a
    // height of 2.
    TRect top{0, 0, ClientWidth(), 2};
    Frame3D(canvas, top, clBtnShadow, clBtnHighlight, 1);
}

}  // namespace platform
