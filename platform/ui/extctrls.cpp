// Bevels, radio groups, panels, paint boxes and speed buttons.
#include "platform/ui/extctrls.h"

#include <algorithm>

#include "platform/system/codepage.h"
#include "platform/ui/drawing.h"

namespace platform {

namespace {

// A panel bevel's colours: top-left and bottom-right.
void BevelColors(TPanelBevel bevel, TColor& top, TColor& bottom) {
    // Callers test for bvNone first, because here it would fall through to the raised colours.
    // bvSpace overrides both with the face colour, so that bevel still takes up its width but
    // shows no edge on a panel of that same colour.
    top = bevel == TPanelBevel::bvLowered ? clBtnShadow : clBtnHighlight;
    bottom = bevel == TPanelBevel::bvLowered ? clBtnHighlight : clBtnShadow;
    if (bevel == TPanelBevel::bvSpace) top = bottom = clBtnFace;
}

}  // namespace

// ---- bevel ----

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

// Each setter here stores its value and asks for a repaint. Paint works everything out from the
// fields, so nothing else has to be kept in step.
void TBevel::SetShape(TBevelShape value) {
    FShape = value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
    FStyle = value;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas& canvas = Canvas();
    TColor dark = clBtnShadow, light = clBtnHighlight;
    // The light is taken to come from the top left: a lowered shape has its dark edge there, a
    // raised one its light edge. All the shapes below are built from this one pair.
    TColor top = FStyle == TBevelStyle::bsLowered ? dark : light;
    TColor bottom = FStyle == TBevelStyle::bsLowered ? light : dark;
    int32_t w = Width(), h = Height();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // Lines are drawn as filled rectangles one pixel thick, with right and bottom edges exclusive,
    // so TRect{0, 0, w, 1} covers row 0 only.
    auto line = [&](TRect r, TColor c) {
        canvas.Brush().Color = c;
        canvas.FillRect(r);
    };
    switch (FShape) {
        case TBevelShape::bsBox: {
            TRect r = ClientRect();
            Frame3D(canvas, r, top, bottom, 1);
            break;
        }
        case TBevelShape::bsFrame: {
            // The etched look comes from two one-colour frames, the second moved one pixel right
            // and down. At 50 by 50 the outer one covers pixels 0 to 48 and the inner one 1 to 49,
            // so together they just fill the control. The inner frame is drawn last and wins where
            // they cross.
            TRect outer{0, 0, w - 1, h - 1};
            Frame3D(canvas, outer, top, top, 1);
            TRect inner{1, 1, w, h};
            Frame3D(canvas, inner, bottom, bottom, 1);
            break;
        }
        case TBevelShape::bsTopLine:
            line(TRect{0, 0, w, 1}, top);
            line(TRect{0, 1, w, 2}, bottom);
            break;
        case TBevelShape::bsBottomLine:
            // Measured from the far edge: with a height of 50 the pair takes rows 48 and 49, the
            // last two that are visible.
            line(TRect{0, h - 2, w, h - 1}, top);
            line(TRect{0, h - 1, w, h}, bottom);
            break;
        case TBevelShape::bsLeftLine:
            line(TRect{0, 0, 1, h}, top);
            line(TRect{1, 0, 2, h}, bottom);
            break;
        case TBevelShape::bsRightLine:
            line(TRect{w - 2, 0, w - 1, h}, top);
            line(TRect{w - 1, 0, w, h}, bottom);
            break;
        case TBevelShape::bsSpacer:
            break;
    }
}

// ---- radio group ----

// A button of a radio group: the arrow keys move the check through the
// group.
class TRadioGroupButton : public TRadioButton {
  public:
    TRadioGroupButton(TRadioGroup* group, int32_t index)
        : TRadioButton(group), FGroup(group), FIndex(index) {}
    std::string ClassName() const override { return "TRadioGroupButton"; }

  protected:
    void KeyDown(uint16_t& key, TShiftState shift) override {
        // The inherited handler runs first and may set key to 0, in which case neither branch
        // below matches. Setting key to 0 here marks the arrow as used, so that nothing later acts
        // on it as well.
        TRadioButton::KeyDown(key, shift);
        if (key == VK_UP || key == VK_LEFT) {
            key = 0;
            FGroup->MoveFocus(FIndex, -1);
        } else if (key == VK_DOWN || key == VK_RIGHT) {
            key = 0;
            FGroup->MoveFocus(FIndex, 1);
        }
    }

  private:
    TRadioGroup* FGroup;
    int32_t FIndex;
};

TRadioGroup::TRadioGroup(TComponent* owner)
    : TGroupBox(owner), FItems(std::make_unique<TStringList>()) {
    // Any edit of Items rebuilds the buttons at once through this handler, so FButtons matches the
    // list without the caller doing anything.
    FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TRadioGroup::~TRadioGroup() {
    // The buttons go with the group (their owner); the list must not tell
    // a group being freed of its last change.
    FItems->OnChange = nullptr;
}

void TRadioGroup::SetItemIndex(int32_t index) {
    // Any index out of range means "none": with three items, 3 and -5 both become -1.
    if (index < -1 || index >= ButtonCount()) index = -1;
    if (index == FItemIndex) return;
    if (index < 0) {
        // FItemIndex is a valid button here, since -1 equal to -1 has already returned. FUpdating
        // makes ButtonChecked ignore whatever the button reports while it is unchecked, so the old
        // index stays readable and OnClick stays silent.
        FUpdating = true;
        FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(false);
        FUpdating = false;
        FItemIndex = -1;
        UpdateTabStops();
        return;
    }
    // The button reports the check back (ButtonChecked), which fires OnClick.
    FButtons[static_cast<size_t>(index)]->SetChecked(true);
}

// The value is clamped to at least 1 because ArrangeButtons divides by FColumns.
void TRadioGroup::SetColumns(int32_t value) {
    value = std::clamp(value, 1, 16);
    if (value == FColumns) return;
    FColumns = value;
    ArrangeButtons();
}

// Rebuilds every button from the list instead of patching single ones, because each button holds
// its index both in FIndex and in its OnClick handler, and an insertion or removal would leave
// those numbers stale. The check is kept by position, not by text: with C checked in A, B, C, D,
// removing A leaves index 2, which is now D.
void TRadioGroup::ItemsChanged() {
    for (TRadioButton* button : FButtons) delete button;
    FButtons.clear();
    // Covers the restoring of the check below, so that a change of Items never looks like a choice
    // by the user and OnClick does not fire.
    FUpdating = true;
    for (int32_t i = 0; i < FItems->Count(); ++i) {
        auto* button = new TRadioGroupButton(this, i);
        button->SetCaption(MultiByteToWide(CP_ACP, FItems->Strings(i)));
        button->SetEnabled(Enabled());
        button->OnClick = [this, i](TObject*) { ButtonChecked(i); };
        button->SetParent(this);
        FButtons.push_back(button);
    }
    // The index must be cut back before it is used on FButtons, as the new list may be shorter.
    if (FItemIndex >= ButtonCount()) FItemIndex = -1;
    if (FItemIndex >= 0) FButtons[static_cast<size_t>(FItemIndex)]->SetChecked(true);
    FUpdating = false;
    UpdateTabStops();
    ArrangeButtons();
}

// The one place where a new check becomes FItemIndex, whether it came from a click, an arrow key
// or SetItemIndex. The test against FItemIndex means a second report of the same button does
// nothing, which keeps OnClick to one call for a change. The index and the tab stops are set
// before OnClick, so a handler sees the new state.
void TRadioGroup::ButtonChecked(int32_t index) {
    if (FUpdating || index == FItemIndex) return;
    FItemIndex = index;
    UpdateTabStops();
    if (OnClick) OnClick(this);
}

void TRadioGroup::MoveFocus(int32_t from, int32_t step) {
    const int32_t count = ButtonCount();
    // Starting at 1 and stopping before count visits each other item once and never From itself.
    // With a single item, or with no other that is enabled and visible, nothing happens.
    for (int32_t n = 1; n < count; ++n) {
        // In C++ the remainder of a negative number is negative, hence the added count: from 0,
        // step -1 and three items give -1 % 3 = -1, then (-1 + 3) % 3 = 2, the last item.
        TRadioButton* button =
            FButtons[static_cast<size_t>(((from + step * n) % count + count) % count)];
        if (!button->Enabled() || !button->Visible()) continue;
        button->SetFocus();
        // Checking the button leads back through its OnClick to ButtonChecked, which records the
        // index and fires the group's event; nothing is recorded here.
        button->SetChecked(true);
        return;
    }
}

void TRadioGroup::UpdateTabStops() {
    // Exactly one button of a filled group is a tab stop. This has to run after each change of
    // FItemIndex or of the buttons, or Tab would enter at the old item.
    for (size_t i = 0; i < FButtons.size(); ++i)
        FButtons[i]->SetTabStop(FItemIndex >= 0 ? static_cast<int32_t>(i) == FItemIndex : i == 0);
}

void TRadioGroup::ArrangeButtons() {
    // Leaving early also protects the division below: without buttons perColumn would be 0.
    if (FButtons.empty()) return;
    // The layout can run outside painting, so the text height comes from a measuring canvas, given
    // the group's own font first.
    TCanvas& canvas = MeasuringCanvas();
    canvas.Font().Assign(&Font());
    const int32_t captionHeight = canvas.TextHeight(u"Xg");
    const int32_t count = ButtonCount();
    // Rounded up, so that the last column is the short one: 5 items in 2 columns give (5 + 2 - 1)
    // / 2 = 3, that is 3 and then 2 rows.
    const int32_t perColumn = (count + FColumns - 1) / FColumns;
    const int32_t columnWidth = std::max(1, (ClientWidth() - 10) / FColumns);
    // The lower limits of 0 here and 1 for the row and column sizes keep the buttons from getting
    // a negative or zero size when the group is very small.
    const int32_t space = std::max(0, ClientHeight() - captionHeight - 5);
    const int32_t rowHeight = std::max(1, space / perColumn);
    // Half of the pixels left over by the division go above the rows. With a client height of 100
    // and a caption height of 13, space is 82, three rows are 27 each, and top is 13 + 1 + (82 -
    // 81) / 2 = 14.
    const int32_t top = captionHeight + 1 + (space - rowHeight * perColumn) / 2;
    for (int32_t i = 0; i < count; ++i) {
        TRadioButton* button = FButtons[static_cast<size_t>(i)];
        button->Font().Assign(&Font());
        // Items run down a column before the next one starts. With 3 per column, width 100, height
        // 27 and top 14, item 4 is in column 1, row 1, at 108, 41.
        button->SetBounds(8 + (i / perColumn) * columnWidth, top + (i % perColumn) * rowHeight,
                          columnWidth, rowHeight);
    }
}

void TRadioGroup::DoEnter() {
    TGroupBox::DoEnter();
    TRadioButton* target = nullptr;
    for (TRadioButton* button : FButtons) {
        // The first button that can take the focus is kept as a fallback and the search goes on
        // for the tab stop. So when the checked item is disabled, the focus still lands somewhere
        // in the group.
        if (!button->CanFocus()) continue;
        if (button->TabStop()) {
            target = button;
            break;
        }
        if (!target) target = button;
    }
    if (target) target->SetFocus();
}

void TRadioGroup::Resize() {
    TGroupBox::Resize();
    ArrangeButtons();
}

void TRadioGroup::WndProc(TMessage& message) {
    // The inherited handling comes first, and then the group's state is copied to all buttons.
    // This overwrites an enabled state that was set on a single button.
    TGroupBox::WndProc(message);
    if (message.Msg == CM_ENABLEDCHANGED)
        for (TRadioButton* button : FButtons) button->SetEnabled(Enabled());
}

// ---- panel ----

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
}

void TCustomPanel::WndProc(TMessage& message) {
    // Reports the background as erased without drawing it. Paint fills the whole client area
    // itself, so erasing first would only add flicker.
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    TCustomControl::WndProc(message);
}

void TCustomPanel::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel value) {
    FBevelOuter = value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel value) {
    FBevelInner = value;
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int32_t value) {
    // A bevel is at least one pixel wide; it is turned off with bvNone, not with a width of 0.
    FBevelWidth = std::max(value, 1);
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int32_t value) {
    FBorderWidth = std::max(value, 0);
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

// Must add up the same widths that Paint draws. For example, a raised outer bevel of width 2, a
// border of 3 and a lowered inner bevel give 2 + 3 + 2 = 7 pixels on each side.
TRect TCustomPanel::InnerRect() const {
    int32_t inset = FBorderWidth;
    if (FBevelOuter != TPanelBevel::bvNone) inset += FBevelWidth;
    if (FBevelInner != TPanelBevel::bvNone) inset += FBevelWidth;
    return InflatedRect(ClientRect(), -inset, -inset);
}

void TCustomPanel::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(r);
    TColor top, bottom;
    // The frames are drawn from the outside in, and each one leaves r as the area inside it. The
    // order outer bevel, border, inner bevel is therefore what places them, and the caption is
    // laid out in what remains.
    if (FBevelOuter != TPanelBevel::bvNone) {
        BevelColors(FBevelOuter, top, bottom);
        Frame3D(canvas, r, top, bottom, FBevelWidth);
    }
    Frame3D(canvas, r, Color(), Color(), FBorderWidth);
    if (FBevelInner != TPanelBevel::bvNone) {
        BevelColors(FBevelInner, top, bottom);
        Frame3D(canvas, r, top, bottom, FBevelWidth);
    }
    if (FCaption.empty()) return;
    canvas.Font().Assign(&Font());
    TSize size = canvas.TextExtent(FCaption);
    // Centred is the default, and the two tests after it replace x for the other alignments, with
    // a gap of 2 pixels to the edge. A caption wider than r gives a negative offset when centred
    // and is then cut at both ends by the clipping.
    int32_t x = r.Left + (r.Width() - size.cx) / 2;
    if (FAlignment == TAlignment::taLeftJustify) x = r.Left + 2;
    if (FAlignment == TAlignment::taRightJustify) x = r.Right - size.cx - 2;
    int32_t y = r.Top + (r.Height() - size.cy) / 2;
    // The clipping is confined between SaveState and RestoreState, so that it does not stay on the
    // canvas for later drawing.
    int32_t level = canvas.SaveState();
    canvas.IntersectClipRect(r);
    DrawControlText(canvas, x, y, FCaption, Font().Color(), Enabled());
    canvas.RestoreState(level);
}

// ---- paint box ----

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
    // Without a handler the box draws nothing of its own.
    if (OnPaint) OnPaint(this);
}

// ---- speed button ----

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner), FGlyph(GraphicsBackend().CreateBitmap()) {
    // The glyph bitmap exists from the start, so Glyph() can hand out a reference. Paint treats it
    // as absent while its width or height is 0.
    SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetCaption(const std::u16string& caption) {
    FCaption = caption;
    Invalidate();
}

void TSpeedButton::SetFlat(bool value) {
    FFlat = value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value) {
    FLayout = value;
    Invalidate();
}

void TSpeedButton::SetDown(bool value) {
    // Outside a group a button cannot stay down, so the request is turned into up.
    if (FGroupIndex == 0) value = false;
    if (value == FDown) return;
    // Coming up is refused unless another button of the group is down. A group is the speed
    // buttons with the same parent and the same GroupIndex; buttons on another panel do not count,
    // even with an equal index.
    if (!value && !FAllowAllUp) {
        // The down button of a group stays down unless all may be up.
        bool otherDown = false;
        if (Parent())
            for (int32_t i = 0; i < Parent()->GraphicControlCount(); ++i) {
                auto* b = dynamic_cast<TSpeedButton*>(Parent()->GraphicControls(i));
                if (b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) otherDown = true;
            }
        if (!otherDown) return;
    }
    FDown = value;
    if (value && Parent())
        for (int32_t i = 0; i < Parent()->GraphicControlCount(); ++i) {
            auto* b = dynamic_cast<TSpeedButton*>(Parent()->GraphicControls(i));
            if (b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
                // The flag is cleared directly and not through SetDown, whose scan of the group is
                // not needed here: this button is already down, so the group keeps one.
                b->FDown = false;
                b->Invalidate();
            }
        }
    Invalidate();
}

void TSpeedButton::Click() {
    if (FGroupIndex != 0) {
        // A click on the button that is already down changes nothing unless AllowAllUp is set, but
        // the inherited Click still runs. It runs last, so whatever it calls sees the new Down
        // state.
        if (!FDown)
            SetDown(true);
        else if (FAllowAllUp)
            SetDown(false);
    }
    TGraphicControl::Click();
}

bool TSpeedButton::PressAccel(char16_t key) {
    // False lets the form's search go on to the next control; true ends it.
    if (!IsAccel(key, FCaption)) return false;
    Click();
    return true;
}

void TSpeedButton::Paint() {
    TCanvas& canvas = Canvas();
    bool down = FDown || FPressed;
    DrawButtonFace(canvas, ClientRect(), down, FFlat, MouseInControl() && Enabled());
    // Glyph and text move one pixel right and down together with the pressed face.
    int32_t shift = down ? 1 : 0;
    bool hasGlyph = FGlyph->Width() > 0 && FGlyph->Height() > 0;
    TCaptionText caption = SplitCaption(FCaption);
    TSize text = caption.Text.empty() ? TSize{} : canvas.TextExtent(caption.Text);
    int32_t gw = hasGlyph ? FGlyph->Width() : 0, gh = hasGlyph ? FGlyph->Height() : 0;
    int32_t spacing = hasGlyph && !caption.Text.empty() ? 4 : 0;
    // Side by side, the widths add up and the heights take the larger; stacked, it is the other
    // way round. In a button 80 wide, a glyph 16 wide, the gap of 4 and text 30 wide make 50, so
    // left is 15 and the text starts at 35. With the glyph on the right the text starts at 15 and
    // the glyph at 15 + 30 + 4 = 49.
    bool horizontal =
        FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
    int32_t totalW = horizontal ? gw + spacing + text.cx : std::max(gw, text.cx);
    int32_t totalH = horizontal ? std::max(gh, text.cy) : gh + spacing + text.cy;
    int32_t left = (Width() - totalW) / 2 + shift, top = (Height() - totalH) / 2 + shift;
    int32_t gx = left, gy = top + (totalH - gh) / 2, tx = left + gw + spacing,
            ty = top + (totalH - text.cy) / 2;
    if (FLayout == TButtonLayout::blGlyphRight) {
        tx = left;
        gx = left + text.cx + spacing;
    } else if (!horizontal) {
        gx = left + (totalW - gw) / 2;
        tx = left + (totalW - text.cx) / 2;
        gy = FLayout == TButtonLayout::blGlyphTop ? top : top + text.cy + spacing;
        ty = FLayout == TButtonLayout::blGlyphTop ? top + gh + spacing : top;
    }
    if (hasGlyph) {
        // The bottom-left pixel's colour is transparent.
        TColor transparent = FGlyph->Pixel(0, gh - 1);
        for (int32_t y = 0; y < gh; ++y)
            for (int32_t x = 0; x < gw; ++x) {
                TColor c = FGlyph->Pixel(x, y);
                if (c == transparent) continue;
                if (!Enabled()) {
                    // ColorToRGB comes first because a TColor may name a system colour, whose bits
                    // are not red, green and blue.
                    TColor rgb = ColorToRGB(c);
                    // A disabled glyph keeps only its darker pixels. The limit is 576 for the
                    // three channels together: 200, 200, 200 sums to 600 and is dropped, 128, 128,
                    // 128 sums to 384 and is drawn.
                    if ((rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF) >= 3 * 192)
                        continue;
                    // The light copy goes one pixel right and down. The scan runs the same way, so
                    // later dark pixels cover it and it stays only along the lower right edges,
                    // which gives the engraved look.
                    canvas.SetPixel(gx + x + 1, gy + y + 1, clBtnHighlight);
                    c = clBtnShadow;
                }
                canvas.SetPixel(gx + x, gy + y, c);
            }
    }
    if (!caption.Text.empty()) DrawCaptionText(canvas, tx, ty, caption, Font().Color(), Enabled());
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    // FTracking lasts as long as the left button is held, while FPressed follows whether the mouse
    // is still over the button. Dragging off shows it up again, and dragging back shows it down.
    FTracking = true;
    FPressed = true;
    Invalidate();
}

void TSpeedButton::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FTracking) return;
    bool inside = PointInRect(ClientRect(), x, y);
    if (inside != FPressed) {
        FPressed = inside;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft && FTracking) {
        // Both flags are cleared before the inherited MouseUp, so anything that it sets off finds
        // the button released.
        FTracking = false;
        FPressed = false;
        Invalidate();
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    // Only the flat look needs a repaint here, as its frame appears while the mouse is over it.
    if (FFlat) Invalidate();
}

void TSpeedButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    if (FFlat) Invalidate();
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 3, 100);
}

TSplitter::~TSplitter() {
    // Withdraws the free notification, so that a control that outlives the splitter does not
    // notify a freed one.
    SetControl(nullptr);
}

void TSplitter::SetControl(TWinControl* control) {
    if (control == FControl) return;
    // Each FreeNotification is matched by a removal when the control is replaced. This keeps
    // FControl either null or a control that will report its own end to Notification.
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (FControl) FControl->FreeNotification(this);
}

void TSplitter::SetHorizontal(bool value) {
    if (value == FHorizontal) return;
    FHorizontal = value;
    Invalidate();
}

void TSplitter::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FControl) FControl = nullptr;
}

void TSplitter::PlaceBesideControl() {
    if (!FControl) return;
    // The right and bottom edges of the bounds are exclusive, so the bar starts on the first pixel
    // after the control. Only the position along the drag changes; the bar's size stays.
    const TRect c = FControl->BoundsRect();
    if (FHorizontal)
        SetBounds(Left(), c.Bottom, Width(), Height());
    else
        SetBounds(c.Right, Top(), Width(), Height());
}

void TSplitter::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(ClientRect());
    // A raised edge along the bar's length, so that it shows as something
    // to take hold of.
    canvas.Brush().Color = clBtnHighlight;
    canvas.FillRect(FHorizontal ? TRect{0, 0, Width(), 1} : TRect{0, 0, 1, Height()});
    canvas.Brush().Color = clBtnShadow;
    canvas.FillRect(FHorizontal ? TRect{0, Height() - 1, Width(), Height()}
                                : TRect{Width() - 1, 0, Width(), Height()});
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !FControl || !Parent()) return;
    FDragging = true;
    // The grip is subtracted from later mouse positions, so the bar does not jump to put its edge
    // under the mouse.
    FGrip = FHorizontal ? y : x;
    FStartSize = FHorizontal ? FControl->Height() : FControl->Width();
}

void TSplitter::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragging || !FControl || !Parent()) return;
    // The bar's new leading edge in the parent, and the control's size that
    // puts it there.
    const int32_t along = (FHorizontal ? Top() + y : Left() + x) - FGrip;
    const int32_t start = FHorizontal ? FControl->Top() : FControl->Left();
    // The largest size that leaves the bar and FMinSize pixels after it. For a client width of
    // 300, a control at 0, a bar of 3 and a minimum of 30 it is 267.
    const int32_t room = (FHorizontal ? Parent()->ClientHeight() : Parent()->ClientWidth()) -
                         start - (FHorizontal ? Height() : Width()) - FMinSize;
    int32_t size = along - start;
    if (size > room) size = room;
    // The minimum is applied last and so wins when the parent is too small for both: a client
    // width of 50 gives room 17, but the size becomes 30.
    if (size < FMinSize) size = FMinSize;
    const int32_t now = FHorizontal ? FControl->Height() : FControl->Width();
    if (size == now) return;
    if (FHorizontal)
        FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), size);
    else
        FControl->SetBounds(FControl->Left(), FControl->Top(), size, FControl->Height());
    PlaceBesideControl();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!FDragging || button != TMouseButton::mbLeft) return;
    FDragging = false;
    // If the control was freed during the drag, the start size stands in for it, the comparison
    // finds no change and OnMoved does not fire. A drag that ends at its starting size is silent
    // too.
    const int32_t now = !FControl     ? FStartSize
                        : FHorizontal ? FControl->Height()
                                      : FControl->Width();
    if (now != FStartSize && OnMoved) OnMoved(this);
}

}  // namespace platform
