// The toolbar pack's docking pieces over the standard controls.
#include "platform/ui/toolpack.h"

#include <algorithm>

#include "platform/graphics/fontfiles.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "platform/ui/drawing.h"
#include "platform/ui/imglist.h"

namespace platform {

namespace {

// Paints the dock band and the toolbar frames, places a frame's controls, drops a menu below its
// button and runs three combo boxes that report a choice. A frame keeps plain pointers to its
// controls, so AddControl, Arrange and Notification must agree on that one list. In the combo
// boxes a program sets the value through the SetSelected methods, while a user's choice arrives in
// Select, which calls the inherited method and then the handler. Item texts are byte strings in
// code page 1252 and are converted to UTF-16 for drawing. The colour box stores each colour in its
// item's object slot, so the list itself is the only record of them.
constexpr uint32_t kAnsiCodePage = 1252;
// The band of the dock and the toolbars' frames.
constexpr TColor kDockColor = 0xF5E9DC;
// Shared by the dock's foot line, the dark side of the toolbar frame and the grip dots.
constexpr TColor kDockLine = 0xC8A88A;
constexpr TColor kBarColor = 0xFBF3EA;

// The standard colours of the colour lists, with their names.
struct TNamedColor {
    // The low byte is red and the high one blue: 0x0000FF is Red, 0xFF0000 is Blue.
    TColor Color;
    const char* Name;
};
// The clNone entry must stay first, because the selector's constructor selects item 0 as its
// starting value.
constexpr TNamedColor kStandardColors[] = {
    {clNone, "Automatic"}, {0x000000, "Black"},  {0x808080, "Gray"}, {0xC0C0C0, "Silver"},
    {0xFFFFFF, "White"},   {0x000080, "Maroon"}, {0x0000FF, "Red"},  {0x0080FF, "Orange"},
    {0x00FFFF, "Yellow"},  {0x008000, "Green"},  {0x00FF00, "Lime"}, {0x808000, "Teal"},
    {0xFFFF00, "Aqua"},    {0x800000, "Navy"},   {0xFF0000, "Blue"}, {0x800080, "Purple"},
    {0xFF00FF, "Fuchsia"}, {0x008080, "Olive"},
};

// The colour travels as a pointer value that must never be dereferenced or freed. Storing and
// searching both go through this cast, so IndexOfObject can match by plain comparison, and
// ItemColor casts back.
TObject* ColorObject(TColor color) {
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(color));
}

std::u16string Wide(const std::string& text) {
    return MultiByteToWide(kAnsiCodePage, text);
}

// The list's own colours for an item in State.
void FillItemBack(TCanvas& canvas, const TRect& rect, TOwnerDrawState state) {
    // The style is set afresh, since a brush left at bsClear would paint no background.
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = state.Contains(TOwnerDrawStateItem::odSelected) ? clHighlight : clWindow;
    canvas.FillRect(rect);
}

TColor ItemTextColor(TOwnerDrawState state) {
    return state.Contains(TOwnerDrawStateItem::odSelected) ? clHighlightText : clWindowText;
}

}  // namespace

// ---- the dock ----

TAdvDockPanel::TAdvDockPanel(TComponent* owner) : TCustomControl(owner) {
    SetColor(kDockColor);
}

void TAdvDockPanel::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    canvas.Brush().Color = kDockLine;
    // Rectangles end before their right and bottom values, so this fills just the last pixel row:
    // row 29 at a height of 30.
    canvas.FillRect(TRect{0, ClientHeight() - 1, ClientWidth(), ClientHeight()});
    TCustomControl::Paint();
}

// ---- the toolbar frame ----

TAdvToolBar::TAdvToolBar(TComponent* owner) : TCustomControl(owner) {
    SetColor(kBarColor);
}

// Null and a control already in the list are ignored; a second entry would make Arrange place the
// same control twice and reserve room for both.
void TAdvToolBar::AddControl(TWinControl* control) {
    if (!control || std::find(FControls.begin(), FControls.end(), control) != FControls.end())
        return;
    control->SetParent(this);
    // Asks for the opRemove call when the control is destroyed, which lets Notification drop the
    // pointer before it dangles.
    control->FreeNotification(this);
    FControls.push_back(control);
    Arrange();
}

// Walks the controls in the order they were added; hidden ones keep their entry but take no room.
// With Spacing 3 and widths 20 and 30, the controls start at 5 and 28, x ends at 61 and the frame
// becomes 63 wide. A later change of Spacing or visibility needs another call.
void TAdvToolBar::Arrange() {
    int32_t x = Spacing + 2;
    for (TWinControl* control : FControls) {
        if (!control->Visible()) continue;
        // A control taller than the frame is pinned to the top: height 30 in a client height of 26
        // gives -2, raised to 0.
        const int32_t top = std::max(0, (ClientHeight() - control->Height()) / 2);
        control->SetBounds(x, top, control->Width(), control->Height());
        x += control->Width() + Spacing;
    }
    SetBounds(Left(), Top(), x + 2, Height());
    Invalidate();
}

void TAdvToolBar::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    TRect frame = ClientRect();
    Frame3D(canvas, frame, clBtnHighlight, kDockLine, 1);
    // The grip at the left end.
    for (int32_t y = 5; y + 2 < ClientHeight() - 4; y += 4) {
        canvas.Brush().Color = kDockLine;
        // Dots two pixels square, one every four pixels. At a client height of 26 they start at 5,
        // 9, 13 and 17; 21 fails because 23 is not below 22.
        canvas.FillRect(TRect{3, y, 5, y + 2});
    }
    TCustomControl::Paint();
}

void TAdvToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // Matches by address alone, so a component that was never added leaves the list as it is.
    if (operation == TOperation::opRemove) std::erase(FControls, component);
}

// ---- the menu-bar button ----

TPoint TAdvToolBarMenuButton::DropPoint() const {
    // Left and Top are relative to the parent, so it is the parent that converts them to screen
    // coordinates; without one they are returned unconverted.
    TWinControl* parent = Parent();
    if (!parent) return TPoint{Left(), Top() + Height()};
    return parent->ClientToScreen(TPoint{Left(), Top() + Height()});
}

void TAdvToolBarMenuButton::Click() {
    // Runs before DropDownMenu is tested, so a menu set or cleared during the inherited click
    // already counts.
    TToolButton::Click();
    if (!DropDownMenu) return;
    const TPoint at = DropPoint();
    // Set before Popup, so that the menu's handlers can ask which button opened it.
    DropDownMenu->SetPopupComponent(this);
    DropDownMenu->Popup(at.X, at.Y);
}

// ---- the font selector ----

TAdvOfficeFontSelector::TAdvOfficeFontSelector(TComponent* owner) : TComboBox(owner) {
    SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    SetDropDownCount(12);
    // Sorting is switched on before the list is filled, so each Add puts its name in order.
    SetSorted(true);
    // A name the table gives more than once is entered once.
    for (const std::string& name : FontTableNames())
        if (Items().IndexOf(name) < 0) Items().Add(name);
}

std::string TAdvOfficeFontSelector::SelectedFontName() const {
    return WideToMultiByte(kAnsiCodePage, Text());
}

void TAdvOfficeFontSelector::SetSelectedFontName(const std::string& name) {
    if (name.empty()) {
        SetItemIndex(-1);
        return;
    }
    int32_t index = Items().IndexOf(name);
    // Add returns the place where sorting put the name, which need not be the end, so its result
    // is what gets selected.
    if (index < 0) index = Items().Add(name);
    SetItemIndex(index);
}

void TAdvOfficeFontSelector::Select() {
    TComboBox::Select();
    // An empty std::function throws when called, hence the test; without a selected item there is
    // no name to report.
    if (OnSelectFontName && ItemIndex() >= 0) OnSelectFontName(this, SelectedFontName());
}

void TAdvOfficeFontSelector::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = Canvas();
    FillItemBack(canvas, rect, state);
    // A negative index means there is no item to draw, so the field gets its background alone.
    if (index < 0) return;
    const std::string name = Items().Strings(index);
    // The name in its own face, at the box's size.
    canvas.Font().SetName(name);
    canvas.Font().SetHeight(Font().Height());
    canvas.Font().SetColor(ItemTextColor(state));
    const std::u16string text = Wide(name);
    const int32_t y = rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2;
    // Clear while the text is drawn, so the letters do not paint a box over the highlight. Brush
    // and font are then put back, because the next item is drawn on the same canvas.
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(rect.Left + 2, y, text);
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Font().Assign(&Font());
}

// ---- the size box ----

TAdvOfficeFontSizeSelector::TAdvOfficeFontSizeSelector(TComponent* owner) : TComboBox(owner) {
    SetStyle(TComboBoxStyle::csDropDown);
}

// Text that matches no item goes into the edit field as it is and is not added to the list.
void TAdvOfficeFontSizeSelector::SetSelectedText(const std::u16string& text) {
    const int32_t index = Items().IndexOf(WideToMultiByte(kAnsiCodePage, text));
    if (index >= 0)
        SetItemIndex(index);
    else
        SetText(text);
}

void TAdvOfficeFontSizeSelector::Select() {
    TComboBox::Select();
    if (OnItemClick && ItemIndex() >= 0) OnItemClick(this, ItemIndex());
}

// ---- the colour selector ----

TAdvOfficeColorSelector::TAdvOfficeColorSelector(TComponent* owner) : TComboBox(owner) {
    SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    SetDropDownCount(static_cast<int32_t>(std::size(kStandardColors)));
    for (const TNamedColor& entry : kStandardColors)
        Items().AddObject(entry.Name, ColorObject(entry.Color));
    SetItemIndex(0);
}

// Defined here, where imglist.h is included, because deleting through the unique_ptr needs the
// complete TCustomImageList.
TAdvOfficeColorSelector::~TAdvOfficeColorSelector() = default;

void TAdvOfficeColorSelector::SetGlyphName(const std::string& name, TColor maskColor) {
    std::unique_ptr<TBitmap> image = GraphicsBackend().CreateBitmap();
    LoadNamedImage(name, *image);
    // The old glyph is replaced only after the image has loaded, so a name that raises leaves it
    // in place. The new list is sized to the image, which becomes index 0, the one DrawItem draws.
    FGlyph = std::make_unique<TCustomImageList>(nullptr, image->Width(), image->Height());
    FGlyph->AddMasked(*image, maskColor);
    Invalidate();
}

// An index out of range gives clNone, so SelectedColor returns the same value for no selection as
// for "Automatic". The const_cast is there for reading Items() only.
TColor TAdvOfficeColorSelector::ItemColor(int32_t index) const {
    if (index < 0 || index >= const_cast<TAdvOfficeColorSelector*>(this)->Items().Count())
        return clNone;
    return static_cast<TColor>(reinterpret_cast<intptr_t>(
        const_cast<TAdvOfficeColorSelector*>(this)->Items().Objects(index)));
}

TColor TAdvOfficeColorSelector::SelectedColor() const {
    return ItemColor(ItemIndex());
}

void TAdvOfficeColorSelector::SetSelectedColor(TColor color) {
    int32_t index = Items().IndexOfObject(ColorObject(color));
    if (index < 0) {
        // A colour outside the list, named by its hex value.
        char name[16];
        // The mask limits the name to six digits, in the byte order of TColor: 0x123456 becomes
        // "#123456", with blue first. The object slot keeps the unmasked value.
        std::snprintf(name, sizeof name, "#%06X", static_cast<unsigned>(color & 0xFFFFFF));
        index = Items().AddObject(name, ColorObject(color));
    }
    SetItemIndex(index);
}

void TAdvOfficeColorSelector::Select() {
    TComboBox::Select();
    if (OnSelectColor && ItemIndex() >= 0) OnSelectColor(this, SelectedColor());
}

void TAdvOfficeColorSelector::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    TCanvas& canvas = Canvas();
    FillItemBack(canvas, rect, state);
    if (index < 0) return;
    const TColor color = ItemColor(index);
    if (FGlyph && state.Contains(TOwnerDrawStateItem::odComboBoxEdit)) {
        // The glyph, then a bar of the colour beneath it.
        const int32_t barHeight = std::max(2, rect.Height() - FGlyph->Height() - 2);
        // Centres glyph and bar as one block. In a field 22 high with a 16-pixel glyph the bar is
        // 4 high and the block starts 1 down: glyph in rows 1 to 16, bar in 17 to 20.
        const int32_t top = rect.Top + (rect.Height() - FGlyph->Height() - barHeight) / 2;
        const int32_t left = rect.Left + (rect.Width() - FGlyph->Width()) / 2;
        FGlyph->Draw(canvas, left, top, 0, Enabled());
        const TRect bar{left, top + FGlyph->Height(), left + FGlyph->Width(),
                        top + FGlyph->Height() + barHeight};
        if (color != clNone) {
            canvas.Brush().Color = Enabled() ? color : clBtnShadow;
            canvas.FillRect(bar);
        } else {
            canvas.Brush().Color = clBtnShadow;
            canvas.FrameRect(bar);
        }
        return;
    }
    // Leaves two pixels above and below: a row 18 high gives a side of 14. The lower bound of 4
    // keeps the swatch visible in very flat rows.
    const int32_t side = std::max(4, rect.Height() - 4);
    const TRect swatch{rect.Left + 2, rect.Top + 2, rect.Left + 2 + side, rect.Top + 2 + side};
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = color == clNone ? clWindow : color;
    canvas.FillRect(swatch);
    canvas.Brush().Color = clBlack;
    canvas.FrameRect(swatch);
    if (color == clNone) {
        // No colour: a diagonal through the swatch.
        canvas.Pen().Color = clBlack;
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.MoveTo(swatch.Left, swatch.Bottom - 1);
        canvas.LineTo(swatch.Right - 1, swatch.Top);
    }
    // The field is too narrow for names: it shows the swatch alone.
    if (rect.Width() < side + 40) return;
    // The name is drawn from a width of side + 40 up, which is 54 for a side of 14.
    const std::u16string text = Wide(Items().Strings(index));
    const int32_t y = rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2;
    DrawControlText(canvas, swatch.Right + 4, y, text, ItemTextColor(state), Enabled());
}

}  // namespace platform
