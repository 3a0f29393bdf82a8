// The tree pack's tree control: items with a text, an integer tag, column
// texts, an image and a style, nested to any depth, expanded and collapsed
// by the mouse and the keys with an event for each, one selected item,
// sorting by a comparison event, and a painted list of the shown items
// with lines, buttons and images, scrolled on both axes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dragdrop.h"

namespace platform {

class TCustomImageList;
class TElTree;

// One item. Its children belong to it; the tree's items collection makes,
// moves and deletes items.
class TElTreeItem {
  public:
    TElTreeItem(TElTree* tree, TElTreeItem* parent) : FTree(tree), FParent(parent) {}

    const std::u16string& Text() const { return FText; }
    void SetText(const std::u16string& value);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t value) { FTag = value; }
    // The texts of the columns after the first (the item's own text).
    std::vector<std::u16string>& ColumnText() { return FColumnText; }
    const std::vector<std::u16string>& ColumnText() const { return FColumnText; }
    // The image of the tree's image list; -1: none.
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t value);
    // A button even without children (to load them on expansion).
    bool ForceButtons() const { return FForceButtons; }
    void SetForceButtons(bool value);
    // With ParentStyle off the item's own Bold and StrikeOut apply.
    bool ParentStyle() const { return FParentStyle; }
    void SetParentStyle(bool value);
    bool Bold() const { return FBold; }
    void SetBold(bool value);
    bool StrikeOut() const { return FStrikeOut; }
    void SetStrikeOut(bool value);
    bool Italic() const { return FItalic; }
    void SetItalic(bool value);
    // A check box before the image (with the tree's ShowCheckboxes); a
    // disabled one does not take clicks.
    bool ShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool value);
    bool CheckBoxEnabled() const { return FCheckBoxEnabled; }
    void SetCheckBoxEnabled(bool value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);

    TElTreeItem* Parent() const { return FParent; }
    int32_t Count() const { return static_cast<int32_t>(FChildren.size()); }
    TElTreeItem* Child(int32_t index) const { return FChildren.at(index).get(); }
    bool HasChildren() const { return !FChildren.empty(); }
    // The position among its siblings.
    int32_t Index() const;
    // 0 for a top-level item.
    int32_t Level() const;
    // Whether Item is this item or one of its parents.
    bool IsUnder(const TElTreeItem* item) const;

    bool Expanded() const { return FExpanded; }
    // Expands or collapses (with every item below when Recursive); the tree
    // fires OnItemExpand or OnItemCollapse for each item that changed.
    void Expand(bool recursive);
    void Collapse(bool recursive);
    // Every parent expanded, and the tree scrolled so that the item shows.
    void MakeVisible();
    // The button shows: children, or forced buttons, with the tree's
    // setting for the item's level.
    bool ShowsButton() const;

  private:
    friend class TElTreeItems;
    friend class TElTree;
    TElTree* FTree;
    TElTreeItem* FParent;
    std::vector<std::unique_ptr<TElTreeItem>> FChildren;
    std::u16string FText;
    intptr_t FTag = 0;
    std::vector<std::u16string> FColumnText;
    int32_t FImageIndex = -1;
    bool FForceButtons = false;
    bool FParentStyle = true;
    bool FBold = false;
    bool FStrikeOut = false;
    bool FItalic = false;
    bool FShowCheckBox = true;
    bool FCheckBoxEnabled = true;
    bool FChecked = false;
    bool FExpanded = false;
    // The width of the text in the tree's font and the item's style, kept
    // until either changes (-1: to be measured).
    int32_t FTextWidth = -1;
};

// The items of one tree: top-level items in order, each with its children.
// Item(Index) counts every item, depth first (a parent before its
// children). A collapsed item keeps its children (hidden).
class TElTreeItems {
  public:
    explicit TElTreeItems(TElTree* tree) : FTree(tree) {}

    int32_t Count() const;
    TElTreeItem* Item(int32_t index) const;
    int32_t RootCount() const { return static_cast<int32_t>(FRoots.size()); }
    TElTreeItem* RootItem(int32_t index) const { return FRoots.at(index).get(); }
    // A new last child of Parent (nullptr: a new last top-level item).
    TElTreeItem* AddItem(TElTreeItem* parent);
    // A new last child of Parent with Text.
    TElTreeItem* AddChild(TElTreeItem* parent, const std::u16string& text);
    // Moves Item with its children to position Index among NewParent's
    // children (nullptr: the top level), counted once Item has left its
    // place; -1 or beyond the end: the end. A move under the item itself or
    // one of its own children is refused (false).
    bool MoveTo(TElTreeItem* item, TElTreeItem* newParent, int32_t index = -1);
    // Deletes Item with its children; a selection among them goes.
    void DeleteItem(TElTreeItem* item);
    // Deletes the children of Item.
    void DeleteChildren(TElTreeItem* item);
    void Clear();
    // While updates are pending the tree neither paints nor tells of the
    // selection; EndUpdate of the last one repaints.
    void BeginUpdate();
    void EndUpdate();

  private:
    friend class TElTree;
    friend class TElTreeItem;
    std::vector<std::unique_ptr<TElTreeItem>>& SiblingsOf(TElTreeItem* parent);
    // Every item depth first, made at the first Count or Item after a change
    // of the tree's shape, so that a walk by index is linear.
    const std::vector<TElTreeItem*>& Flat() const;
    TElTree* FTree;
    std::vector<std::unique_ptr<TElTreeItem>> FRoots;
    mutable std::vector<TElTreeItem*> FFlat;
    mutable bool FFlatValid = false;
};

using TElTreeItemEvent = std::function<void(TObject* sender, TElTreeItem* item)>;
// Res: negative, 0 or positive as Item1 sorts before, with or after Item2.
using TElTreeCompareEvent =
    std::function<void(TObject* sender, TElTreeItem* item1, TElTreeItem* item2, int32_t& res)>;
// Paints an owner-drawn column section of Item into Rect.
using TElTreeItemDrawEvent = std::function<void(TObject* sender, TElTreeItem* item, TCanvas& canvas,
                                                const TRect& rect, int32_t sectionIndex)>;
// A drag of the tree's items begins at the client point of the press.
using TElTreeStartDragEvent = std::function<void(TObject* sender, int32_t x, int32_t y)>;
using TElTreeDragOverEvent = std::function<void(TObject* sender, TObject* source, int32_t x,
                                                int32_t y, TDragState state, bool& accept)>;
using TElTreeDragDropEvent =
    std::function<void(TObject* sender, TObject* source, int32_t x, int32_t y)>;
// The drag ended at a client point of the tree; Target took the drop
// (nullptr: nothing did, or the drag was cancelled).
using TElTreeEndDragEvent =
    std::function<void(TObject* sender, TObject* target, int32_t x, int32_t y)>;

// A column of the header: the first shows the items' texts (indented), the
// others their column texts in order. An owner-drawn section is painted by
// OnItemDraw.
struct TElHeaderSection {
    std::u16string Text;
    int32_t Width = 80;
    bool OwnerDraw = false;
};

// TElTree: a windowed control listing the shown items (top-level items and
// the children of expanded items), one line of LineHeight pixels each,
// indented by level. A left press selects the item under it; a press on its
// button, a double click or the keys "+" and "-" (and Right and Left)
// expand and collapse; Up, Down, Home and End move the selection. The
// selected line is painted in FocusedSelectColor with
// FocusedSelectTextColor while the tree has the focus, and like any other
// line without it when HideSelection is on.
//
// With ShowCheckboxes a click on an item's check box toggles it and fires
// OnItemChecked. With ShowColumns the line is cut into the header's
// sections. With DragAllowed a press on an item and a move of some pixels
// start a drag of the tree (OnStartDrag); the tree takes drops as its
// OnDragOver allows and hands them to OnDragDrop; OnEndDrag follows the
// release.
//
// Scroll bars show whenever the content exceeds the view: the vertical one
// while more lines are shown than fit, the horizontal one while the widest
// shown line (indentation, button, check box, image and text; with
// ShowColumns the header's sections) is wider than the view; an empty tree
// shows neither. The wheel
// scrolls lines and keeps the horizontal position; with Shift held it
// scrolls sideways. The keys that move the selection (or would, at the
// first or last line) bring the selected item's start into view.
//
// Ownership: owns its items; the image list is not owned.
// Threading: the user-interface thread.
// Failures: none of its own.
class TElTree : public TCustomControl, public TDropTarget {
  public:
    explicit TElTree(TComponent* owner);
    ~TElTree() override;
    std::string ClassName() const override { return "TElTree"; }

    TElTreeItems& Items() { return FItems; }
    TElTreeItem* Selected() const { return FSelected; }
    // Selects Item (nullptr: none). OnAfterSelectionChange tells of the
    // user's changes (mouse and keys) only; a program that selects runs its
    // own handling.
    void SetSelected(TElTreeItem* item);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);
    int32_t LineHeight() const { return FLineHeight; }
    void SetLineHeight(int32_t value);
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool value);
    bool ShowRootButtons() const { return FShowRootButtons; }
    void SetShowRootButtons(bool value);
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool value);
    TColor FocusedSelectColor() const { return FFocusedSelectColor; }
    void SetFocusedSelectColor(TColor value);
    TColor FocusedSelectTextColor() const { return FFocusedSelectTextColor; }
    void SetFocusedSelectTextColor(TColor value);

    // Sorts the top-level items, and with Recursive every item's children,
    // by OnCompareItems (by text without it); equal items keep their order.
    void Sort(bool recursive);
    void FullExpand();
    void FullCollapse();
    // The item on the line at a client point; nullptr when none.
    TElTreeItem* GetItemAt(int32_t x, int32_t y) const;
    // The client rectangle of Item's line; empty when it does not show.
    TRect GetItemRect(const TElTreeItem* item) const;
    // The first line shown (scrolled by keys, the wheel and MakeVisible).
    int32_t TopIndex() const { return FTopIndex; }
    void SetTopIndex(int32_t value);
    // The shown items in line order.
    std::vector<TElTreeItem*> ShownItems() const;
    // The pixels the lines are scrolled to the left (by the horizontal bar,
    // Shift and the wheel, and the keys); kept within the content's width.
    int32_t LeftPosition() const { return FLeftPosition; }
    void SetLeftPosition(int32_t value);

    bool ShowCheckboxes() const { return FShowCheckboxes; }
    void SetShowCheckboxes(bool value);
    bool ShowColumns() const { return FShowColumns; }
    void SetShowColumns(bool value);
    std::vector<TElHeaderSection>& HeaderSections() { return FSections; }
    // The client rectangle of a section on Item's line; empty when either
    // does not show.
    TRect GetSectionRect(const TElTreeItem* item, int32_t sectionIndex) const;
    bool DragAllowed() const { return FDragAllowed; }
    void SetDragAllowed(bool value) { FDragAllowed = value; }
    // Scrolls one line up (Delta -1) or down (1) within the tree's limits;
    // false when already at that limit.
    bool ScrollBy(int32_t delta);

    void DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int32_t x, int32_t y) override;

    TNotifyEvent OnAfterSelectionChange;
    TElTreeItemEvent OnItemChecked;
    TElTreeItemDrawEvent OnItemDraw;
    TElTreeStartDragEvent OnStartDrag;
    TElTreeDragOverEvent OnDragOver;
    TElTreeDragDropEvent OnDragDrop;
    TElTreeEndDragEvent OnEndDrag;
    TElTreeItemEvent OnItemExpand;
    TElTreeItemEvent OnItemCollapse;
    TElTreeCompareEvent OnCompareItems;

  protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void DblClick() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    bool DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
    void DoEnter() override;
    void DoExit() override;
    void Notification(TComponent* component, TOperation operation) override;
    // The scroll bars' messages move the lines shown.
    void WndProc(TMessage& message) override;
    void Resize() override;
    void CreateWnd() override;

  private:
    friend class TElTreeItem;
    friend class TElTreeItems;
    void Changed();
    void ItemExpansionChanged(TElTreeItem* item, bool expanded);
    void ItemDeleting(TElTreeItem* item);
    void UpdateEnded();
    void SortItems(std::vector<std::unique_ptr<TElTreeItem>>& items, bool recursive);
    int32_t VisibleLines() const;
    // Item's line brought into view, and its start across.
    void ScrollIntoView(const TElTreeItem* item);
    // Both bars set to the content and the view, the positions kept within
    // them (a bar that shows or hides changes the other's view).
    void UpdateScrollBars();
    // A bar's message: the new position from the scroll code.
    void Scroll(TScrollBarKind kind, uint16_t code, int32_t position);
    // The width of the widest shown line (of the sections with columns);
    // 0 without lines.
    int32_t ContentWidth();
    // The left edge of Item's text and the width its line paints for it.
    int32_t TextLeft(const TElTreeItem* item) const;
    int32_t TextWidth(TElTreeItem* item);
    // Item opened by the user: its children (as many as fit with it) come
    // into view.
    void ExpandByUser(TElTreeItem* item);
    // The left edge of Item's button and its image.
    int32_t ButtonLeft(const TElTreeItem* item) const;
    int32_t ImageLeft(const TElTreeItem* item) const;
    // The left edge of the check box (the image follows it).
    int32_t CheckLeft(const TElTreeItem* item) const;
    bool HasCheckBox(const TElTreeItem* item) const;
    void PaintLine(TCanvas& canvas, TElTreeItem* item, int32_t top);

    TElTreeItems FItems{this};
    TElTreeItem* FSelected = nullptr;
    TElTreeItem* FPressed = nullptr;
    TCustomImageList* FImages = nullptr;
    int32_t FLineHeight = 17;
    bool FShowButtons = true;
    bool FShowRootButtons = true;
    bool FShowLines = true;
    bool FHideSelection = false;
    TColor FFocusedSelectColor = clHighlight;
    TColor FFocusedSelectTextColor = clHighlightText;
    int32_t FTopIndex = 0;
    int32_t FLeftPosition = 0;
    // The font the items' text widths were measured in.
    TFontData FMeasuredFont;
    int32_t FUpdateCount = 0;
    bool FShowCheckboxes = false;
    bool FShowColumns = false;
    std::vector<TElHeaderSection> FSections;
    bool FDragAllowed = false;
    bool FDragPending = false;
    TPoint FDragFrom;
};

}  // namespace platform
