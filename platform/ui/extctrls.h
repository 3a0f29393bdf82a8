// Frames and surfaces: the bevel, the radio group, the panel, the paint box
// and the speed button. The bevel, the paint box and the speed button are
// windowless (their parent paints them and gives them the mouse at their
// place).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TCustomImageList;

enum class TBevelShape : uint8_t {
    bsBox = 0,
    bsFrame = 1,
    bsTopLine = 2,
    bsBottomLine = 3,
    bsLeftLine = 4,
    bsRightLine = 5,
    bsSpacer = 6,
};
enum class TBevelStyle : uint8_t { bsLowered = 0, bsRaised = 1 };

// A bevel: a box, an etched frame or one etched line along an edge.
class TBevel : public TGraphicControl {
  public:
    explicit TBevel(TComponent* owner);
    std::string ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle value);

  protected:
    void Paint() override;

  private:
    TBevelShape FShape = TBevelShape::bsBox;
    TBevelStyle FStyle = TBevelStyle::bsLowered;
};

// A radio group: a group box whose Items are radio buttons, laid out top
// to bottom in Columns columns (1 to 16) that share its client area below
// the caption. ItemIndex is the checked item (-1: none). A click on an
// item, Space on it, or an arrow key (Up and Left to the previous enabled
// item, Down and Right to the next, round the ends; the item moved to is
// focused and checked, as the window system's radio groups do) changes it
// and fires OnClick once; so does setting ItemIndex by code to another
// item (setting -1 unchecks and fires nothing). A click on the frame
// itself fires nothing and leaves the focus on the checked item. Only the
// checked button (the first one when none is checked) is a tab stop, so
// Tab enters the group at its checked item.
// The buttons are owned by the group, made again whenever Items change
// (the checked index kept while it still exists), and follow the group's
// enabling and font.
class TRadioGroup : public TGroupBox {
  public:
    explicit TRadioGroup(TComponent* owner);
    ~TRadioGroup() override;
    std::string ClassName() const override { return "TRadioGroup"; }
    // The items' captions (8-bit text in the system code page).
    TStrings& Items() { return *FItems; }
    int32_t ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int32_t index);
    int32_t Columns() const { return FColumns; }
    void SetColumns(int32_t value);
    int32_t ButtonCount() const { return static_cast<int32_t>(FButtons.size()); }
    // The radio button of item Index (for placing input at it).
    TRadioButton* Buttons(int32_t index) const { return FButtons.at(index); }
    // Lays the buttons out again (after a font change).
    void ArrangeButtons();
    void WndProc(TMessage& message) override;

  protected:
    void Click() override {}
    // The focus that comes to the group itself goes on to its checked item
    // (the first one when none is checked).
    void DoEnter() override;
    void Resize() override;

  private:
    friend class TRadioGroupButton;
    void ItemsChanged();
    void ButtonChecked(int32_t index);
    // Focuses and checks the enabled item Step away from From (round the
    // ends); nothing when there is none.
    void MoveFocus(int32_t from, int32_t step);
    void UpdateTabStops();

    std::unique_ptr<TStringList> FItems;
    std::vector<TRadioButton*> FButtons;
    int32_t FItemIndex = -1;
    int32_t FColumns = 1;
    // Set while the buttons are changed by the group itself.
    bool FUpdating = false;
};

enum class TPanelBevel : uint8_t { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };

// A panel: a surface of Color with an outer and an inner bevel (BevelWidth
// pixels each, BorderWidth pixels of face between them) and a caption in
// the middle; its controls sit inside.
class TCustomPanel : public TCustomControl {
  public:
    explicit TCustomPanel(TComponent* owner);
    std::string ClassName() const override { return "TCustomPanel"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel value);
    int32_t BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int32_t value);
    int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    // The inside of the bevels and the border.
    TRect InnerRect() const;
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;

  private:
    std::u16string FCaption;
    TPanelBevel FBevelOuter = TPanelBevel::bvRaised;
    TPanelBevel FBevelInner = TPanelBevel::bvNone;
    int32_t FBevelWidth = 1;
    int32_t FBorderWidth = 0;
    TAlignment FAlignment = TAlignment::taCenter;
};

class TPanel : public TCustomPanel {
  public:
    explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
    std::string ClassName() const override { return "TPanel"; }
};

// A paint box: a windowless surface painted by OnPaint on its Canvas.
class TPaintBox : public TGraphicControl {
  public:
    explicit TPaintBox(TComponent* owner);
    std::string ClassName() const override { return "TPaintBox"; }
    TNotifyEvent OnPaint;

  protected:
    void Paint() override;
};

enum class TButtonLayout : uint8_t {
    blGlyphLeft = 0,
    blGlyphRight = 1,
    blGlyphTop = 2,
    blGlyphBottom = 3
};

// A speed button: windowless, with a caption and a glyph (its bottom-left
// pixel's colour transparent), flat (a frame only while the mouse is over
// it or it is down) or raised. With a GroupIndex it stays down after a
// click: one button of a group is down at a time (AllowAllUp lets the down
// one come up again by a click).
class TSpeedButton : public TGraphicControl, public TAccelTarget {
  public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;
    std::string ClassName() const override { return "TSpeedButton"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    TBitmap& Glyph() { return *FGlyph; }
    // Call after drawing into Glyph.
    void GlyphChanged() { Invalidate(); }
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t value) { FGroupIndex = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    bool Down() const { return FDown; }
    // Putting one button of a group down puts the others up.
    void SetDown(bool value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    // A button pressed by code: as a click.
    void Click() override;
    // Its caption's accelerator clicks it.
    bool PressAccel(char16_t key) override;

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseEnter() override;
    void MouseLeave() override;

  private:
    std::u16string FCaption;
    std::unique_ptr<TBitmap> FGlyph;
    bool FFlat = false;
    int32_t FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
    bool FPressed = false;
    bool FTracking = false;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
};

// A splitter: a windowless bar that the mouse drags to resize the control
// beside it. An upright bar resizes the width of Control, which lies left
// of it; a Horizontal bar the height of Control, which lies above it. While
// the left button drags it, the control and the bar follow the mouse, the
// control kept at least MinSize pixels and the space after the bar at least
// MinSize pixels of the parent's client area; OnMoved fires when the drag
// ends with a new size. Control is not owned (cleared when it is freed).
class TSplitter : public TGraphicControl {
  public:
    explicit TSplitter(TComponent* owner);
    ~TSplitter() override;
    std::string ClassName() const override { return "TSplitter"; }
    TWinControl* Control() const { return FControl; }
    void SetControl(TWinControl* control);
    bool Horizontal() const { return FHorizontal; }
    void SetHorizontal(bool value);
    int32_t MinSize() const { return FMinSize; }
    void SetMinSize(int32_t value) { FMinSize = value < 1 ? 1 : value; }
    // Puts the bar right after (below) its control.
    void PlaceBesideControl();
    TNotifyEvent OnMoved;

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    TWinControl* FControl = nullptr;
    bool FHorizontal = false;
    int32_t FMinSize = 30;
    bool FDragging = false;
    int32_t FGrip = 0;       // where in the bar the button went down
    int32_t FStartSize = 0;  // the control's size when the drag began
};

}  // namespace platform
