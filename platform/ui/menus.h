// Menus: items with a caption, checked, enabled and visible state, an
// image, a shortcut and a click event ("-" as the caption makes a
// separator), or an action they show and run. A pop-up menu pops up at a
// screen point; a main menu shows its items as a bar across the top of its
// form and drops each one's items down below it. The items show in a
// border-less window that holds the input while it shows (TInputGrab):
// arrows and the mouse highlight an item, Return, its accelerator letter
// or a click chooses it, Escape or a click elsewhere closes the menu
// without a choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/actnlist.h"
#include "platform/ui/controls.h"

namespace platform {

class TCustomImageList;
class TForm;
class TMainMenuBar;
class TPopupMenuWindow;

// A menu item. Owned as a component (its owner frees it); the item it is
// added to only lists it.
class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    // "&" marks the next letter as the accelerator ("&&" shows "&").
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    const std::u16string& Hint() const { return FHint; }
    void SetHint(const std::u16string& hint) { FHint = hint; }
    // The image of the menu's Images (-1: none).
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    // Shown beside the caption; pressed on the main menu's form it clicks
    // the item.
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value);
    // The action the item shows (caption, hint, image, checked, enabled,
    // visible, shortcut) and runs when clicked (nullptr: none; not owned).
    TCustomAction* Action() const;
    void SetAction(TCustomAction* action);
    // A separator line: the caption "-".
    bool IsLine() const { return FCaption == u"-"; }
    // The accelerator letter of the caption in upper case; 0 when none.
    char16_t Accelerator() const;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TMenuItem* Items(int32_t index) const { return FItems.at(index); }
    TMenuItem* Parent() const { return FParent; }
    // The index in the parent's items; -1 without parent.
    int32_t MenuIndex() const;
    void Add(TMenuItem* item);
    void Insert(int32_t index, TMenuItem* item);
    void Remove(TMenuItem* item);
    // Takes every item out (they stay with their owner).
    void Clear();
    // The item's own index among its parent's items whose caption ignoring
    // case is Caption; nullptr when none.
    TMenuItem* Find(const std::u16string& caption) const;

    // Runs the action when there is one (brought up to date, and only when
    // enabled), else fires OnClick (the menu calls it for a chosen item).
    virtual void Click();
    TNotifyEvent OnClick;

  private:
    class TLink;
    // A shown menu repaints after a change.
    void Changed();
    std::u16string FCaption;
    std::u16string FHint;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    int32_t FImageIndex = -1;
    TShortCut FShortCut = 0;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
    std::unique_ptr<TLink> FLink;
};

// The caption without its accelerator marks ("&File" shows "File").
std::u16string StripAccelerator(const std::u16string& caption);

// A pop-up menu. Its root item (Items) is its own. Popup shows the menu and
// returns at once; the choice arrives as the item's OnClick while messages
// are delivered.
class TPopupMenu : public TComponent {
  public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    std::string ClassName() const override { return "TPopupMenu"; }

    TMenuItem& Items() { return *FItems; }
    // The images the items' ImageIndex points into (nullptr: none).
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);
    // Whether a control's right click pops it up (default true).
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool value) { FAutoPopup = value; }
    // The control that popped it up last (set by the control); not owned.
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* component);

    // Fires OnPopup, then shows the visible items with the menu's top-left
    // corner at the screen point (moved inside the work area), closing a
    // menu shown before. Nothing shows when no item is visible.
    virtual void Popup(int32_t x, int32_t y);
    // Closes a shown menu without a choice.
    void CloseMenu();
    bool Showing() const;
    // The window that shows the menu (for tests); nullptr before the first
    // Popup.
    TWinControl* MenuWindow() const;

    // Before the menu shows (items may change here).
    TNotifyEvent OnPopup;
    // After it closed, with or without a choice.
    TNotifyEvent OnClose;

  protected:
    virtual void DoPopup();
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TPopupMenuWindow;
    TMenuItem* FItems;
    TCustomImageList* FImages = nullptr;
    bool FAutoPopup = true;
    TComponent* FPopupComponent = nullptr;
    std::unique_ptr<TPopupMenuWindow> FWindow;
};

// A form's main menu: the top-level items as a bar of captions across the
// top of the form (the form's other controls go below MenuBar's height);
// a click on a caption, or Alt with its accelerator letter, drops its
// items down below it, Left and Right move to the neighbouring drop-down.
// The items' shortcuts work anywhere on the form after its action lists'.
// Items are brought up to date (their actions' Update) before they show.
// Owned as a component; made with a form as owner it shows on that form.
class TMainMenu : public TComponent, public TShortCutTaker {
  public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    std::string ClassName() const override { return "TMainMenu"; }

    TMenuItem& Items() { return *FItems; }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);
    // The form the bar shows on (nullptr: none); the bar goes to its top,
    // as wide as its client area.
    TForm* Form() const { return FForm; }
    void SetForm(TForm* form);
    // The bar's window (nullptr without a form).
    TWinControl* MenuBar() const;
    // The bar's caption of top-level item Index (client pixels of the bar);
    // empty for a hidden item.
    TRect BarItemRect(int32_t index) const;
    // Drops down the items of top-level item Index (closing one shown).
    void DropDown(int32_t index);
    // Closes a shown drop-down without a choice.
    void CloseMenu();
    // The top-level item whose items show (-1: none).
    int32_t DroppedIndex() const { return FDropped; }
    // The drop-down's window (for tests); nullptr before the first one.
    TWinControl* MenuWindow() const;
    // Where Item shows in the drop-down (client pixels of MenuWindow);
    // empty when it does not show.
    TRect DropDownItemRect(const TMenuItem* item) const;

    // TShortCutTaker: an enabled item's shortcut clicks it; Alt with a
    // top-level accelerator drops that item's items down.
    TForm* ShortCutForm() const override { return FForm; }
    bool TakeShortCut(TShortCut shortCut) override;

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    friend class TMainMenuBar;
    void DropDownClosed();
    TMenuItem* FItems;
    TCustomImageList* FImages = nullptr;
    TForm* FForm = nullptr;
    TMainMenuBar* FBar = nullptr;
    std::unique_ptr<TPopupMenuWindow> FWindow;
    int32_t FDropped = -1;
};

}  // namespace platform
