// Pop-up menus: items with a caption, tag, checked, enabled and visible
// state and a click event ("-" as the caption makes a separator), popped up
// at a screen point in a border-less window of their own that holds the
// input while it shows (TInputGrab): arrows and the mouse highlight an item,
// Return or a click chooses it, Escape or a click elsewhere closes the menu
// without a choice. Items of one level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace platform {

class TPopupMenuWindow;

// A menu item. Owned as a component (its owner frees it); the item it is
// added to only lists it.
class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    std::string ClassName() const override { return "TMenuItem"; }

    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption) { FCaption = caption; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool value) { FChecked = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    // A separator line: the caption "-".
    bool IsLine() const { return FCaption == u"-"; }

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

    // Fires OnClick (the menu calls it for a chosen item).
    virtual void Click();
    TNotifyEvent OnClick;

  private:
    std::u16string FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    TMenuItem* FParent = nullptr;
    std::vector<TMenuItem*> FItems;
};

// A pop-up menu. Its root item (Items) is its own. Popup shows the menu and
// returns at once; the choice arrives as the item's OnClick while messages
// are delivered.
class TPopupMenu : public TComponent {
  public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    std::string ClassName() const override { return "TPopupMenu"; }

    TMenuItem& Items() { return *FItems; }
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
    bool FAutoPopup = true;
    TComponent* FPopupComponent = nullptr;
    std::unique_ptr<TPopupMenuWindow> FWindow;
};

}  // namespace platform
