// Common controls: the up-down (spin) control, the page control with its
// pages, and the toolbar with its tool buttons (which leaves the focus where
// it is when clicked).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/actnlist.h"
#include "platform/ui/controls.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TCustomImageList;

enum class TUDBtnType : uint8_t { btNext = 0, btPrev = 1 };
enum class TUDAlignButton : uint8_t { udLeft = 0, udRight = 1 };
enum class TUpDownDirection : uint8_t { updNone = 0, updUp = 1, updDown = 2 };
enum class TUDOrientation : uint8_t { udHorizontal = 0, udVertical = 1 };

using TUDClickEvent = std::function<void(TObject* sender, TUDBtnType button)>;
using TUDChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;
using TUDChangingEventEx = std::function<void(TObject* sender, bool& allowChange, int16_t newValue,
                                              TUpDownDirection direction)>;

// An up-down control: two arrow buttons that step Position by Increment
// within Min..Max (at most -32768..32767). A click on a half steps once (the
// upper, or right, half up); with an Associate edit, the Up and Down arrow
// keys in the edit step too and each new position is written into the
// edit's text (with thousands separators unless Thousands is off). Before a
// step, OnChanging and OnChangingEx may refuse it; after, OnClick tells
// which button. Wrap carries a step past one end to the other. Associating
// moves the control beside the edit (AlignButton), as high as the edit.
class TUpDown : public TCustomControl {
  public:
    explicit TUpDown(TComponent* owner);
    ~TUpDown() override;
    std::string ClassName() const override { return "TUpDown"; }

    int16_t Min() const { return FMin; }
    void SetMin(int32_t value);
    int16_t Max() const { return FMax; }
    void SetMax(int32_t value);
    int16_t Position() const { return FPosition; }
    // Clamped to the range; the associated edit shows it.
    void SetPosition(int32_t value);
    int32_t Increment() const { return FIncrement; }
    void SetIncrement(int32_t value) { FIncrement = value; }
    bool Wrap() const { return FWrap; }
    void SetWrap(bool value) { FWrap = value; }
    bool Thousands() const { return FThousands; }
    void SetThousands(bool value);
    bool ArrowKeys() const { return FArrowKeys; }
    void SetArrowKeys(bool value) { FArrowKeys = value; }
    TUDOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TUDOrientation value);
    TUDAlignButton AlignButton() const { return FAlignButton; }
    void SetAlignButton(TUDAlignButton value);
    TCustomEdit* Associate() const { return FAssociate; }
    // Associates an edit (nullptr: none): the control goes beside it and
    // takes its arrow keys.
    void SetAssociate(TCustomEdit* edit);

    TUDClickEvent OnClick;
    TUDChangingEvent OnChanging;
    TUDChangingEventEx OnChangingEx;

  protected:
    // Answers whether the position may change (fires OnChanging and
    // OnChangingEx).
    virtual bool CanChange(int16_t newValue, TUpDownDirection direction);
    virtual void DoClick(TUDBtnType button);
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;

  private:
    friend class TCustomEdit;
    void Step(TUDBtnType button);
    void UpdateAssociate();
    void PlaceBesideAssociate();
    int16_t FMin = 0;
    int16_t FMax = 100;
    int16_t FPosition = 0;
    int32_t FIncrement = 1;
    bool FWrap = false;
    bool FThousands = true;
    bool FArrowKeys = true;
    TUDOrientation FOrientation = TUDOrientation::udVertical;
    TUDAlignButton FAlignButton = TUDAlignButton::udRight;
    TCustomEdit* FAssociate = nullptr;
    int32_t FPressedHalf = -1;
};

class TPageControl;

// A page of a page control: a panel the page control shows while it is the
// active page; TabVisible hides its tab.
class TTabSheet : public TCustomControl {
  public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    std::string ClassName() const override { return "TTabSheet"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    TPageControl* PageControl() const { return FPageControl; }
    // Puts the page into a page control (at its end) or takes it out.
    void SetPageControl(TPageControl* control);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool value);
    int32_t PageIndex() const;

  protected:
    void Paint() override;

  private:
    friend class TPageControl;
    std::u16string FCaption;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;

// A page control: tabs along the top for its pages whose tab is visible,
// and the active page below them. A click on a tab, or Ctrl+Tab and the
// Left and Right arrows while it has the focus, makes another page active:
// OnChanging may refuse, OnChange follows. Without a visible tab there is
// no tab row.
class TPageControl : public TCustomControl, public TAccelTarget {
  public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    std::string ClassName() const override { return "TPageControl"; }
    int32_t PageCount() const { return static_cast<int32_t>(FPages.size()); }
    TTabSheet* Pages(int32_t index) const { return FPages.at(index); }
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    int32_t ActivePageIndex() const;
    void SetActivePageIndex(int32_t index);
    // The height of the tab row (0 without a visible tab).
    int32_t TabHeight() const;
    // The tab of a page (client pixels); empty for a hidden tab.
    TRect TabRect(int32_t index);
    // The page's tab at a client point; -1 when none.
    int32_t IndexOfTabAt(int32_t x, int32_t y);
    // Where the pages sit (client pixels).
    TRect DisplayRect() const;
    // The accelerator of a visible tab's caption makes its page active (as
    // a click on the tab does).
    bool PressAccel(char16_t key) override;

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

  protected:
    virtual bool CanChange();
    virtual void Change();
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Resize() override;
    void WndProc(TMessage& message) override;

  private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void LayoutPages();
    void ChangeActivePage(TTabSheet* page);
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};

class TToolBar;

enum class TToolButtonStyle : uint8_t {
    tbsButton = 0,
    tbsCheck = 1,
    tbsDropDown = 2,
    tbsSeparator = 3,
    tbsDivider = 4,
};

// A tool button: windowless, on a toolbar, showing the toolbar's image
// ImageIndex (greyed while disabled) and, with the toolbar's ShowCaptions,
// its caption. A tbsCheck button stays down after a click; Grouped check
// buttons next to each other form a group with one down at a time
// (AllowAllUp lets it come up). A button with an action shows the action's
// caption, hint, image, enabling and visibility, is down while the action
// is checked, and runs the action when clicked.
class TToolButton : public TGraphicControl {
  public:
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;
    std::string ClassName() const override { return "TToolButton"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle value);
    bool Down() const { return FDown; }
    void SetDown(bool value);
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool value) { FGrouped = value; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    // Puts the button at the end of a toolbar's row.
    void SetToolBar(TToolBar* toolBar);
    TToolBar* ToolBar() const { return FToolBar; }
    // The action shown and run (nullptr: none; not owned).
    TCustomAction* Action() const;
    void SetAction(TCustomAction* action);
    void Click() override;

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseEnter() override;
    void MouseLeave() override;

  private:
    friend class TToolBar;
    class TLink;
    std::unique_ptr<TLink> FLink;
    std::u16string FCaption;
    int32_t FImageIndex = -1;
    TToolButtonStyle FStyle = TToolButtonStyle::tbsButton;
    bool FDown = false;
    bool FGrouped = false;
    bool FAllowAllUp = false;
    bool FPressed = false;
    TToolBar* FToolBar = nullptr;
};

// A toolbar: a row of tool buttons (in the order they were added), each
// ButtonWidth x ButtonHeight (separators 8 pixels wide), images from
// Images.
class TToolBar : public TCustomControl {
  public:
    explicit TToolBar(TComponent* owner);
    ~TToolBar() override;
    std::string ClassName() const override { return "TToolBar"; }
    int32_t ButtonCount() const { return static_cast<int32_t>(FButtons.size()); }
    TToolButton* Buttons(int32_t index) const { return FButtons.at(index); }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool value);
    int32_t ButtonWidth() const { return FButtonWidth; }
    int32_t ButtonHeight() const { return FButtonHeight; }
    void SetButtonSize(int32_t width, int32_t height);
    bool Flat() const { return FFlat; }
    void SetFlat(bool value);

  protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TToolButton;
    void LayoutButtons();
    std::vector<TToolButton*> FButtons;
    TCustomImageList* FImages = nullptr;
    bool FShowCaptions = false;
    bool FFlat = true;
    int32_t FButtonWidth = 23;
    int32_t FButtonHeight = 22;
};

}  // namespace platform
