// The tree control: items and their collection, expansion, selection,
// sorting, painting and input.
#include "platform/ui/eltree.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/drawing.h"
#include "platform/ui/imglist.h"
#include "platform/ui/messages.h"
#include "platform/ui/scrollbars.h"

namespace platform {

namespace {

// Pixels of one level of indentation, and the size of an expand button.
constexpr int32_t kIndent = 16;
// Odd, like the check box size, so the box has a middle pixel for its strokes: 4 pixels on either
// side of the centre.
constexpr int32_t kButtonSize = 9;
constexpr int32_t kMargin = 2;
constexpr int32_t kCheckSize = 11;
// Pixels the mouse moves with the button down before a drag starts.
constexpr int32_t kDragThreshold = 4;
// Pixels of one step sideways (a bar's arrow; three a wheel notch).
constexpr int32_t kSideStep = kIndent;

// The shown items below Item (itself included), depth first.
void Shown(TElTreeItem* item, std::vector<TElTreeItem*>& into) {
    // An item comes before its children, which is the order of the lines on screen. A collapsed
    // item ends the descent, so expanded items below it stay hidden but keep their state.
    into.push_back(item);
    if (!item->Expanded()) return;
    for (int32_t i = 0; i < item->Count(); ++i) Shown(item->Child(i), into);
}

// As Shown, but goes into collapsed items too; it fills the flat list.
void All(TElTreeItem* item, std::vector<TElTreeItem*>& into) {
    into.push_back(item);
    for (int32_t i = 0; i < item->Count(); ++i) All(item->Child(i), into);
}

// The tree's font on Canvas, with Item's own styles unless it takes the
// tree's: as its text is measured and painted.
void UseItemFont(TCanvas& Canvas, TFont& TreeFont, const TElTreeItem& Item) {
    // Item styles are only added to the tree's: an item cannot take away a bold the tree's font
    // already has. TextWidth and PaintLine both come through here, so that measured and painted
    // widths agree.
    Canvas.Font().Assign(&TreeFont);
    TFontStyles styles = TreeFont.Style();
    if (!Item.ParentStyle()) {
        if (Item.Bold()) styles.Include(TFontStyle::fsBold);
        if (Item.StrikeOut()) styles.Include(TFontStyle::fsStrikeOut);
        if (Item.Italic()) styles.Include(TFontStyle::fsItalic);
    }
    Canvas.Font().SetStyle(styles);
}

}  // namespace

// ---- items ----

void TElTreeItem::SetText(const std::u16string& value) {
    // The value -1 marks the cached width as stale for TextWidth. It has to be set before Changed,
    // which may work out the content width at once.
    FText = value;
    FTextWidth = -1;
    FTree->Changed();
}

// The cached text width stays valid: the room for an image comes from the tree's image list, not
// from the item's index.
void TElTreeItem::SetImageIndex(int32_t value) {
    FImageIndex = value;
    FTree->Changed();
}

void TElTreeItem::SetForceButtons(bool value) {
    FForceButtons = value;
    FTree->Changed();
}

// While this is true, the item's bold, italic and strike-out are kept but not applied.
void TElTreeItem::SetParentStyle(bool value) {
    FParentStyle = value;
    FTextWidth = -1;
    FTree->Changed();
}

void TElTreeItem::SetBold(bool value) {
    FBold = value;
    FTextWidth = -1;
    FTree->Changed();
}

void TElTreeItem::SetStrikeOut(bool value) {
    FStrikeOut = value;
    FTextWidth = -1;
    FTree->Changed();
}

void TElTreeItem::SetItalic(bool value) {
    FItalic = value;
    FTextWidth = -1;
    FTree->Changed();
}

// The box appears only when the tree shows check boxes as well; it then pushes the image and text
// right by kCheckSize + 4, which is 15 pixels.
void TElTreeItem::SetShowCheckBox(bool value) {
    FShowCheckBox = value;
    FTree->Changed();
}

void TElTreeItem::SetCheckBoxEnabled(bool value) {
    FCheckBoxEnabled = value;
    FTree->Changed();
}

// Raises no event; OnItemChecked comes from MouseDown, when the user clicks the box.
void TElTreeItem::SetChecked(bool value) {
    FChecked = value;
    FTree->Changed();
}

// Searches the siblings one by one, so the cost grows with their number. The position changes when
// siblings are added, moved, deleted or sorted.
int32_t TElTreeItem::Index() const {
    const auto& siblings = FTree->FItems.SiblingsOf(FParent);
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int32_t>(i);
    return -1;
}

int32_t TElTreeItem::Level() const {
    int32_t level = 0;
    for (const TElTreeItem* p = FParent; p; p = p->FParent) ++level;
    return level;
}

// An item counts as under itself. MoveTo, ItemDeleting and ExpandByUser rely on that;
// ItemExpansionChanged rules it out by its own test.
bool TElTreeItem::IsUnder(const TElTreeItem* item) const {
    for (const TElTreeItem* p = this; p; p = p->FParent)
        if (p == item) return true;
    return false;
}

// The tree is told only of a real change, but a recursive call goes down through items already
// open as well. OnItemExpand runs before the loop reads Count, so children added by the handler
// are expanded too.
void TElTreeItem::Expand(bool recursive) {
    if (!FExpanded) {
        FExpanded = true;
        FTree->ItemExpansionChanged(this, true);
    }
    if (recursive)
        for (int32_t i = 0; i < Count(); ++i) Child(i)->Expand(true);
}

// Works from the bottom up, so the collapse events of the descendants come before the item's own.
// A hidden selection climbs along and ends at the outermost item that collapsed.
void TElTreeItem::Collapse(bool recursive) {
    if (recursive)
        for (int32_t i = 0; i < Count(); ++i) Child(i)->Collapse(true);
    if (FExpanded) {
        FExpanded = false;
        FTree->ItemExpansionChanged(this, false);
    }
}

void TElTreeItem::MakeVisible() {
    // The ancestors must be open first, because ScrollIntoView ignores an item that is not among
    // the shown ones. Those that were closed raise OnItemExpand.
    for (TElTreeItem* p = FParent; p; p = p->FParent) p->Expand(false);
    FTree->ScrollIntoView(this);
}

// The order of the tests decides: a root has no button when root buttons are off, even if forced.
// Otherwise a forced button shows without children and, below the roots, also with FShowButtons
// off.
bool TElTreeItem::ShowsButton() const {
    const bool root = FParent == nullptr;
    if (root && !FTree->FShowRootButtons) return false;
    if (FForceButtons) return true;
    return HasChildren() && (root || FTree->FShowButtons);
}

// ---- the collection ----

std::vector<std::unique_ptr<TElTreeItem>>& TElTreeItems::SiblingsOf(TElTreeItem* parent) {
    // Gives the vector that owns the items themselves, with a null parent meaning the roots.
    // Changing it changes the tree, so the caller must also clear FFlatValid.
    return parent ? parent->FChildren : FRoots;
}

const std::vector<TElTreeItem*>& TElTreeItems::Flat() const {
    // Rebuilt on demand after a change of structure. Expanding and collapsing leave it valid,
    // since it holds hidden items too. The pointers do not own the items.
    if (!FFlatValid) {
        FFlat.clear();
        for (const auto& root : FRoots) All(root.get(), FFlat);
        FFlatValid = true;
    }
    return FFlat;
}

int32_t TElTreeItems::Count() const {
    return static_cast<int32_t>(Flat().size());
}

// The index counts through the whole tree depth first: with roots A and B and a child C of A, 0 is
// A, 1 is C and 2 is B. Out of range gives nullptr.
TElTreeItem* TElTreeItems::Item(int32_t index) const {
    const std::vector<TElTreeItem*>& all = Flat();
    return index >= 0 && index < static_cast<int32_t>(all.size()) ? all[index] : nullptr;
}

TElTreeItem* TElTreeItems::AddItem(TElTreeItem* parent) {
    auto& siblings = SiblingsOf(parent);
    // The vector holds pointers to the items, so its growth moves no item and addresses handed out
    // earlier stay valid.
    siblings.push_back(std::make_unique<TElTreeItem>(FTree, parent));
    FFlatValid = false;
    FTree->Changed();
    return siblings.back().get();
}

// The tree is told twice, for the new item and for its text; bracket long runs of additions with
// BeginUpdate and EndUpdate.
TElTreeItem* TElTreeItems::AddChild(TElTreeItem* parent, const std::u16string& text) {
    TElTreeItem* item = AddItem(parent);
    item->SetText(text);
    return item;
}

bool TElTreeItems::MoveTo(TElTreeItem* item, TElTreeItem* newParent, int32_t index) {
    // Moving an item below itself or one of its descendants would cut the branch off from the
    // roots in a loop, so it is refused and nothing changes.
    if (newParent && newParent->IsUnder(item)) return false;
    auto& from = SiblingsOf(item->FParent);
    auto at =
        std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == item; });
    // Ownership is taken out before the erase; erasing the entry while it still owned the item
    // would destroy the item and its branch.
    std::unique_ptr<TElTreeItem> moved = std::move(*at);
    from.erase(at);
    item->FParent = newParent;
    auto& to = SiblingsOf(newParent);
    // The index counts after the removal, which matters among the same siblings: moving A in A, B,
    // C to index 1 gives B, A, C. A negative or too large index appends.
    if (index < 0 || index > static_cast<int32_t>(to.size()))
        to.push_back(std::move(moved));
    else
        to.insert(to.begin() + index, std::move(moved));
    FFlatValid = false;
    FTree->Changed();
    return true;
}

void TElTreeItems::DeleteItem(TElTreeItem* item) {
    // Must come before the erase: it follows parent links to see whether the selection or the
    // pressed item lies in the branch, and those links go with the items.
    FTree->ItemDeleting(item);
    auto& siblings = SiblingsOf(item->FParent);
    // Destroys the item with everything below it, as each item owns its children. Pointers to them
    // are invalid afterwards.
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const auto& p) { return p.get() == item; }));
    FFlatValid = false;
    FTree->Changed();
}

// Removes from the end, so no remaining sibling has to shift, and goes through DeleteItem so that
// the selection is looked after for each one.
void TElTreeItems::DeleteChildren(TElTreeItem* item) {
    while (item->HasChildren()) DeleteItem(item->Child(item->Count() - 1));
}

void TElTreeItems::Clear() {
    // The tree's own pointers go first, so none is left to an item destroyed by the clear. The
    // scroll position is put back to the start directly, without the setters.
    FTree->FSelected = nullptr;
    FTree->FPressed = nullptr;
    FRoots.clear();
    FFlatValid = false;
    FTree->FTopIndex = 0;
    FTree->FLeftPosition = 0;
    FTree->Changed();
}

// Calls nest; until the outermost EndUpdate, Changed does nothing, while item state still changes
// and the expansion events are still raised.
void TElTreeItems::BeginUpdate() {
    ++FTree->FUpdateCount;
}

void TElTreeItems::EndUpdate() {
    // A surplus call is ignored, so the count does not fall below zero.
    if (FTree->FUpdateCount > 0 && --FTree->FUpdateCount == 0) FTree->UpdateEnded();
}

// ---- the tree ----

TElTree::TElTree(TComponent* owner) : TCustomControl(owner) {
    SetColor(clWindow);
    SetTabStop(true);
    SetBorderStyle(TBorderStyle::bsSingle);
    SetScrollBars(TScrollStyle::ssBoth);
}

TElTree::~TElTree() = default;

// Every change of content or look ends here. Scroll bars come before the repaint, since they can
// alter the scroll position and the client area that Paint uses. Without a window nothing is done;
// CreateWnd sets the bars later.
void TElTree::Changed() {
    if (FUpdateCount != 0 || !HandleAllocated()) return;
    UpdateScrollBars();
    Invalidate();
}

void TElTree::UpdateScrollBars() {
    if (!HandleAllocated()) return;
    const int32_t lines = static_cast<int32_t>(ShownItems().size());
    const int32_t width = ContentWidth();
    // A bar shown or hidden narrows or widens the other's view: settled in
    // a pass or two.
    for (int32_t pass = 0; pass < 3; ++pass) {
        const TRect before = ClientRect();
        // The last full page is the furthest position: 100 lines with 20 visible allow a top index
        // of 80. When everything fits, the limit is 0.
        FTopIndex = std::clamp(FTopIndex, 0, std::max(0, lines - VisibleLines()));
        FLeftPosition = std::clamp(FLeftPosition, 0, std::max(0, width - ClientWidth()));
        SetScrollInfo(*this, TScrollBarKind::sbVertical,
                      TScrollInfo{0, std::max(0, lines - 1), VisibleLines(), FTopIndex, FTopIndex});
        SetScrollInfo(*this, TScrollBarKind::sbHorizontal,
                      TScrollInfo{0, std::max(0, width - 1), std::max(1, ClientWidth()),
                                  FLeftPosition, FLeftPosition});
        // An unchanged client area means the bars have settled. The bound of three passes ends the
        // loop even if the two bars keep affecting each other.
        if (ClientRect() == before) break;
    }
}

void TElTree::WndProc(TMessage& message) {
    if (message.Msg != WM_VSCROLL && message.Msg != WM_HSCROLL) {
        TCustomControl::WndProc(message);
        return;
    }
    Scroll(message.Msg == WM_HSCROLL ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical,
           static_cast<uint16_t>(message.WParam & 0xFFFF),
           static_cast<int32_t>(message.WParam >> 16));
}

// Vertical positions are line numbers and horizontal ones pixels. Targets may overshoot, because
// the setters clamp them: SB_BOTTOM with 100 lines and 20 visible asks for 100 and gets 80. The
// position argument counts for the two thumb codes only.
void TElTree::Scroll(TScrollBarKind kind, uint16_t code, int32_t position) {
    const bool across = kind == TScrollBarKind::sbHorizontal;
    const int32_t current = across ? FLeftPosition : FTopIndex;
    const int32_t step = across ? kSideStep : 1;
    const int32_t page = across ? ClientWidth() : VisibleLines();
    int32_t next = current;
    switch (code) {
        case SB_LINEUP:
            next = current - step;
            break;
        case SB_LINEDOWN:
            next = current + step;
            break;
        case SB_PAGEUP:
            next = current - page;
            break;
        case SB_PAGEDOWN:
            next = current + page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            next = position;
            break;
        case SB_TOP:
            next = 0;
            break;
        case SB_BOTTOM:
            next = across ? ContentWidth() : static_cast<int32_t>(ShownItems().size());
            break;
        default:
            return;
    }
    if (across)
        SetLeftPosition(next);
    else
        SetTopIndex(next);
}

void TElTree::Resize() {
    TCustomControl::Resize();
    // Taller, the lines below may come back into view.
    SetTopIndex(FTopIndex);
    // Needed even after SetTopIndex, which returns early when the top line stays, although the
    // bars' page sizes have changed.
    Changed();
}

void TElTree::CreateWnd() {
    TCustomControl::CreateWnd();
    // The first chance to set the bars, as changes made before the window existed were skipped by
    // Changed.
    UpdateScrollBars();
}

// Opens an item and scrolls so that as much of its branch as possible shows without pushing the
// item itself off the top.
void TElTree::ExpandByUser(TElTreeItem* item) {
    item->Expand(false);
    // A handler of OnItemExpand may have collapsed the item again or added no children, so both
    // are tested after the call.
    if (!item->Expanded() || !item->HasChildren()) return;
    // Taken after the expansion, so that it includes the children just opened.
    const std::vector<TElTreeItem*> shown = ShownItems();
    const auto at = std::find(shown.begin(), shown.end(), item);
    if (at == shown.end()) return;
    const auto line = static_cast<int32_t>(at - shown.begin());
    // The last line below the item: its last descendant shown.
    int32_t last = line;
    while (last + 1 < static_cast<int32_t>(shown.size()) && shown[last + 1]->IsUnder(item)) ++last;
    if (last >= FTopIndex + VisibleLines()) SetTopIndex(std::min(line, last - VisibleLines() + 1));
}

void TElTree::UpdateEnded() {
    // Items may have gone during the update, so the top index is clamped again. When it does not
    // move, no repaint comes from here, hence the Changed below.
    SetTopIndex(FTopIndex);
    Changed();
}

void TElTree::ItemExpansionChanged(TElTreeItem* item, bool expanded) {
    // The item itself is left out of the test, since it stays visible. This move of the selection
    // raises no OnAfterSelectionChange.
    if (!expanded && FSelected && FSelected != item && FSelected->IsUnder(item)) {
        // The selection would be hidden: it moves to the collapsed item.
        FSelected = item;
    }
    Changed();
    // The events come last, when the selection and the bars already fit the new state, so a
    // handler may change the tree again.
    if (expanded && OnItemExpand) OnItemExpand(this, item);
    if (!expanded && OnItemCollapse) OnItemCollapse(this, item);
}

// Runs while the branch is still whole. IsUnder includes the item itself, so deleting the selected
// item clears the selection as well.
void TElTree::ItemDeleting(TElTreeItem* item) {
    if (FSelected && FSelected->IsUnder(item)) FSelected = nullptr;
    if (FPressed && FPressed->IsUnder(item)) FPressed = nullptr;
}

// Neither scrolls nor raises an event; MouseDown and KeyDown do that themselves after a user's
// change. Null clears the selection.
void TElTree::SetSelected(TElTreeItem* item) {
    if (FSelected == item) return;
    FSelected = item;
    Changed();
}

void TElTree::SetImages(TCustomImageList* images) {
    if (FImages == images) return;
    FImages = images;
    // Asks to be told when the list is destroyed, so that Notification can drop the pointer before
    // the next paint uses it.
    if (images) images->FreeNotification(this);
    Changed();
}

void TElTree::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // Compares with the current list, so the end of one that was replaced earlier changes nothing.
    if (operation == TOperation::opRemove && component == FImages) FImages = nullptr;
}

void TElTree::SetLineHeight(int32_t value) {
    // At least 1, because VisibleLines and GetItemAt divide by it.
    FLineHeight = std::max(1, value);
    Changed();
}

void TElTree::SetShowButtons(bool value) {
    FShowButtons = value;
    Changed();
}

void TElTree::SetShowRootButtons(bool value) {
    FShowRootButtons = value;
    Changed();
}

void TElTree::SetShowLines(bool value) {
    FShowLines = value;
    Changed();
}

void TElTree::SetHideSelection(bool value) {
    // Affects painting only while the tree lacks the focus; with the focus the selection is drawn
    // either way.
    FHideSelection = value;
    Changed();
}

void TElTree::SetFocusedSelectColor(TColor value) {
    FFocusedSelectColor = value;
    Changed();
}

void TElTree::SetFocusedSelectTextColor(TColor value) {
    FFocusedSelectTextColor = value;
    Changed();
}

void TElTree::SortItems(std::vector<std::unique_ptr<TElTreeItem>>& items, bool recursive) {
    // Stable, so items that compare equal keep their order, as do those for which a handler leaves
    // res at 0. The handler must give a consistent order and must not add or remove items while
    // the vector is being sorted.
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        int32_t res = 0;
        if (OnCompareItems)
            OnCompareItems(this, a.get(), b.get(), res);
        else
            res = a->Text().compare(b->Text());
        return res < 0;
    });
    if (recursive)
        for (auto& item : items) SortItems(item->FChildren, true);
}

void TElTree::Sort(bool recursive) {
    SortItems(FItems.FRoots, recursive);
    // The flat list is dropped after the sort, as its order no longer matches. Items themselves
    // are not moved in memory, so the selection stays on the same item.
    FItems.FFlatValid = false;
    Changed();
}

void TElTree::FullExpand() {
    for (int32_t i = 0; i < FItems.RootCount(); ++i) FItems.RootItem(i)->Expand(true);
}

void TElTree::FullCollapse() {
    for (int32_t i = 0; i < FItems.RootCount(); ++i) FItems.RootItem(i)->Collapse(true);
}

// Built anew on each call, so keep the result when using it several times. An item's place here is
// its line number, the unit in which FTopIndex counts.
std::vector<TElTreeItem*> TElTree::ShownItems() const {
    std::vector<TElTreeItem*> shown;
    for (const auto& root : FItems.FRoots) Shown(root.get(), shown);
    return shown;
}

void TElTree::SetShowCheckboxes(bool value) {
    FShowCheckboxes = value;
    Changed();
}

void TElTree::SetShowColumns(bool value) {
    FShowColumns = value;
    Changed();
}

// Tells whether the view moved; false at either end, where the clamp leaves the top line as it
// was.
bool TElTree::ScrollBy(int32_t delta) {
    const int32_t before = FTopIndex;
    SetTopIndex(FTopIndex + delta);
    return FTopIndex != before;
}

TRect TElTree::GetSectionRect(const TElTreeItem* item, int32_t sectionIndex) const {
    const TRect line = GetItemRect(item);
    // A hidden item has an empty line rectangle, caught here by its equal top and bottom.
    if (line.Bottom == line.Top || !FShowColumns || sectionIndex < 0 ||
        sectionIndex >= static_cast<int32_t>(FSections.size()))
        return TRect{};
    // With widths 100, 60 and 80 and a left position of 30, section 2 runs from -30 + 160 = 130 to
    // 210.
    int32_t left = -FLeftPosition;
    for (int32_t i = 0; i < sectionIndex; ++i) left += FSections[i].Width;
    return TRect{left, line.Top, left + FSections[sectionIndex].Width, line.Bottom};
}

void TElTree::SetLeftPosition(int32_t value) {
    const int32_t left = std::clamp(value, 0, std::max(0, ContentWidth() - ClientWidth()));
    if (left == FLeftPosition) return;
    FLeftPosition = left;
    Changed();
}

// Room for an image is kept even for an item that has none, so texts on one level line up.
int32_t TElTree::TextLeft(const TElTreeItem* item) const {
    return ImageLeft(item) + (FImages ? FImages->Width() + 2 : 0);
}

int32_t TElTree::TextWidth(TElTreeItem* item) {
    // Measured once and kept until a setter or a change of font resets it to -1. The 4 extra
    // pixels are the 2 left free on each side when the text is painted.
    if (item->FTextWidth < 0) {
        TCanvas& canvas = MeasuringCanvas();
        UseItemFont(canvas, Font(), *item);
        item->FTextWidth = canvas.TextWidth(item->Text()) + 4;
    }
    return item->FTextWidth;
}

int32_t TElTree::ContentWidth() {
    const std::vector<TElTreeItem*> shown = ShownItems();
    if (shown.empty()) return 0;
    if (FShowColumns && !FSections.empty()) {
        // The last section's blank end is no content: it counts as wide as
        // its widest text (owner-drawn, its whole width), so a last column
        // cut short by a pixel or two of border gives no bar.
        int32_t width = 0;
        for (size_t i = 0; i + 1 < FSections.size(); ++i) width += FSections[i].Width;
        const TElHeaderSection& last = FSections.back();
        // A single section holds the tree itself and counts in full.
        if (FSections.size() == 1 || last.OwnerDraw) return width + last.Width;
        // Column texts begin with the second section, so section i shows entry i - 1 and the last
        // section entry size - 2.
        const size_t column = FSections.size() - 2;
        TCanvas& canvas = MeasuringCanvas();
        canvas.Font().Assign(&Font());
        int32_t lastWidth = 0;
        for (TElTreeItem* item : shown)
            if (column < item->ColumnText().size())
                lastWidth = std::max(lastWidth, canvas.TextWidth(item->ColumnText()[column]) + 4);
        // Sections of 200 and 80 with a widest last text of 50 give 250; a text wider than the
        // section counts as 80 at most.
        return width + std::min(last.Width, lastWidth);
    }
    // Widths measured in another font are measured again.
    const TFontData font{Font().Name(), Font().Height(), Font().Style(), Font().Pitch(),
                         Font().Charset()};
    if (!(font == FMeasuredFont)) {
        FMeasuredFont = font;
        // Goes through the hidden items too, whose widths would otherwise still be from the old
        // font when they are opened.
        for (TElTreeItem* item : FItems.Flat()) item->FTextWidth = -1;
    }
    int32_t width = 0;
    for (TElTreeItem* item : shown)
        width = std::max(width, TextLeft(item) + TextWidth(item) + kMargin);
    return width;
}

int32_t TElTree::VisibleLines() const {
    // Counts whole lines only. The minimum of 1 keeps paging and scrolling working in a window
    // lower than a line.
    return std::max(1, ClientHeight() / FLineHeight);
}

void TElTree::SetTopIndex(int32_t value) {
    const int32_t lines = static_cast<int32_t>(ShownItems().size());
    // Stops at the last full page, so no blank lines show below the end while there are enough
    // lines to fill the view.
    const int32_t top = std::clamp(value, 0, std::max(0, lines - VisibleLines()));
    if (top == FTopIndex) return;
    FTopIndex = top;
    Changed();
}

void TElTree::ScrollIntoView(const TElTreeItem* item) {
    const std::vector<TElTreeItem*> shown = ShownItems();
    const auto at = std::find(shown.begin(), shown.end(), item);
    // An item inside a collapsed one has no line, so nothing moves; MakeVisible opens its
    // ancestors first.
    if (at == shown.end()) return;
    const int32_t line = static_cast<int32_t>(at - shown.begin());
    if (line < FTopIndex)
        SetTopIndex(line);
    else if (line >= FTopIndex + VisibleLines())
        SetTopIndex(line - VisibleLines() + 1);
    // Across: the item's start (its button, else what follows) shows, and
    // as much of its text after it as fits.
    TElTreeItem* const shownItem = *at;
    // Held at 0 because a root without root buttons has a negative button position.
    const int32_t start = std::max(0, ButtonLeft(item) - kMargin);
    const int32_t end = TextLeft(item) + TextWidth(shownItem);
    // The start has priority. With start 40, end 400 and a view of 200 the position is min(40,
    // 200) = 40, cutting the text's end; with end 230 it is 30 and all of it shows.
    if (start < FLeftPosition)
        SetLeftPosition(start);
    else if (end > FLeftPosition + ClientWidth())
        SetLeftPosition(std::min(start, end - ClientWidth()));
}

TElTreeItem* TElTree::GetItemAt(int32_t x, int32_t y) const {
    // Negative y must be refused before the division, which rounds toward zero and would put a
    // point just above the client area on the first line.
    if (x < 0 || y < 0 || x >= ClientWidth()) return nullptr;
    const std::vector<TElTreeItem*> shown = ShownItems();
    const int32_t line = FTopIndex + y / FLineHeight;
    return line < static_cast<int32_t>(shown.size()) ? shown[line] : nullptr;
}

TRect TElTree::GetItemRect(const TElTreeItem* item) const {
    const std::vector<TElTreeItem*> shown = ShownItems();
    const auto at = std::find(shown.begin(), shown.end(), item);
    if (at == shown.end()) return TRect{};
    // Relative to the top line, so an item scrolled off above has a negative top. The rectangle
    // spans the client width whatever the horizontal position.
    const int32_t top = (static_cast<int32_t>(at - shown.begin()) - FTopIndex) * FLineHeight;
    return TRect{0, top, ClientWidth(), top + FLineHeight};
}

int32_t TElTree::ButtonLeft(const TElTreeItem* item) const {
    // With root buttons, roots sit at 2 and their children at 18. Without them each level moves
    // one indent left, which puts roots at -14; PaintLine takes any value below kMargin as no room
    // for a button.
    return kMargin + (item->Level() + (FShowRootButtons ? 1 : 0) - 1) * kIndent;
}

int32_t TElTree::CheckLeft(const TElTreeItem* item) const {
    // One indent right of the button, whether or not the item has one, so the item's content does
    // not shift when a button appears.
    return kMargin + (item->Level() + (FShowRootButtons ? 1 : 0)) * kIndent;
}

bool TElTree::HasCheckBox(const TElTreeItem* item) const {
    return FShowCheckboxes && item->ShowCheckBox();
}

int32_t TElTree::ImageLeft(const TElTreeItem* item) const {
    return CheckLeft(item) + (HasCheckBox(item) ? kCheckSize + 4 : 0);
}

// Paints one line in content pixels; Paint has already shifted the origin. The order matters: the
// button covers the connecting lines, and the later sections cover text running over from the
// first.
void TElTree::PaintLine(TCanvas& canvas, TElTreeItem* item, int32_t top) {
    const int32_t middle = top + FLineHeight / 2;
    const int32_t buttonLeft = ButtonLeft(item);
    const int32_t column = buttonLeft + kIndent / 2;
    if (FShowLines && buttonLeft >= kMargin) {
        canvas.Pen().Color = clGray;
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().Width = 1;
        // Across to the image, and down the column while later siblings
        // follow; an ancestor's column continues while its later siblings do.
        const auto hasNext = [](const TElTreeItem* i) {
            // Roots have no parent to count them, so they answer false here and are tested against
            // RootCount separately.
            const int32_t count = i->Parent() ? i->Parent()->Count() : -1;
            return count >= 0 ? i->Index() < count - 1 : false;
        };
        canvas.MoveTo(column, middle);
        canvas.LineTo(ImageLeft(item) - 1, middle);
        const bool firstRoot = !item->Parent() && item->Index() == 0;
        // Nothing lies above the first root, so its vertical line begins at the middle.
        canvas.MoveTo(column, firstRoot ? middle : top);
        const bool rootNext = !item->Parent() && item->Index() < FItems.RootCount() - 1;
        canvas.LineTo(column, hasNext(item) || rootNext ? top + FLineHeight : middle + 1);
        // Continues the lines of the ancestors through this row; without it the line between two
        // siblings would break wherever the first one has open children.
        for (const TElTreeItem* p = item->Parent(); p; p = p->Parent()) {
            const bool next = p->Parent() ? hasNext(p) : p->Index() < FItems.RootCount() - 1;
            const int32_t left = ButtonLeft(p);
            if (!next || left < kMargin) continue;
            canvas.MoveTo(left + kIndent / 2, top);
            canvas.LineTo(left + kIndent / 2, top + FLineHeight);
        }
    }
    if (item->ShowsButton() && buttonLeft >= kMargin) {
        // With column 10 and middle 8 the box is {6, 4, 15, 13}, nine pixels a side with (10, 8)
        // at its centre.
        const TRect box{column - kButtonSize / 2, middle - kButtonSize / 2,
                        column - kButtonSize / 2 + kButtonSize,
                        middle - kButtonSize / 2 + kButtonSize};
        canvas.Brush().Color = clWindow;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Pen().Color = clGray;
        canvas.Rectangle(box);
        canvas.Pen().Color = clBlack;
        canvas.MoveTo(box.Left + 2, middle);
        canvas.LineTo(box.Right - 2, middle);
        // The upright stroke turns the minus into a plus.
        if (!item->Expanded()) {
            canvas.MoveTo(column, box.Top + 2);
            canvas.LineTo(column, box.Bottom - 2);
        }
    }
    if (HasCheckBox(item)) {
        const int32_t left = CheckLeft(item);
        const TRect box{left, middle - kCheckSize / 2, left + kCheckSize,
                        middle - kCheckSize / 2 + kCheckSize};
        canvas.Brush().Color = item->CheckBoxEnabled() ? clWindow : clBtnFace;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Pen().Color = clGray;
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().Width = 1;
        canvas.Rectangle(box);
        if (item->Checked()) {
            // A tick of two strokes, two pixels thick.
            canvas.Pen().Color = item->CheckBoxEnabled() ? clBlack : clGray;
            for (int32_t d = 0; d < 2; ++d) {
                canvas.MoveTo(box.Left + 2, middle - 1 + d);
                canvas.LineTo(box.Left + 4, middle + 1 + d);
                canvas.LineTo(box.Right - 2, middle - 3 + d);
            }
        }
    }
    int32_t textLeft = ImageLeft(item);
    if (FImages) {
        if (item->ImageIndex() >= 0)
            FImages->Draw(canvas, textLeft, middle - FImages->Height() / 2, item->ImageIndex(),
                          Enabled());
        // Moves on even when no image was drawn, to agree with TextLeft.
        textLeft += FImages->Width() + 2;
    }
    UseItemFont(canvas, Font(), *item);
    // An unfocused tree shows its selection only when it is not set to hide it, and then in the
    // button colour with the normal text colour.
    const bool selected = item == FSelected && (Focused() || !FHideSelection);
    const int32_t width = canvas.TextWidth(item->Text()) + 4;
    const TRect textRect{textLeft, top, textLeft + width, top + FLineHeight};
    if (selected) {
        canvas.Brush().Color = Focused() ? FFocusedSelectColor : clBtnFace;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.FillRect(textRect);
        canvas.Font().SetColor(Focused() ? FFocusedSelectTextColor : Font().Color());
    } else if (!Enabled()) {
        canvas.Font().SetColor(clGrayText);
    }
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(textLeft + 2, middle - canvas.TextHeight(item->Text()) / 2, item->Text());
    if (!FShowColumns) return;
    // The sections after the first cover what the item's text overran.
    int32_t left = FSections.empty() ? ClientWidth() : FSections[0].Width;
    // Back to the tree's plain font, so an item's bold or italic stays in the first section.
    canvas.Font().Assign(&Font());
    if (!Enabled()) canvas.Font().SetColor(clGrayText);
    for (size_t i = 1; i < FSections.size(); ++i) {
        const TRect cell{left, top, left + FSections[i].Width, top + FLineHeight};
        left = cell.Right;
        canvas.Brush().Color = Color();
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.FillRect(cell);
        if (FSections[i].OwnerDraw) {
            // The handler gets the section's index, counted with the tree's own section as 0, and
            // a cell already filled with the background.
            if (OnItemDraw) OnItemDraw(this, item, canvas, cell, static_cast<int32_t>(i));
            continue;
        }
        // An item may have fewer texts than there are sections; the rest stay blank but are still
        // filled.
        if (i - 1 >= item->ColumnText().size()) continue;
        const std::u16string& text = item->ColumnText()[i - 1];
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.TextRect(TRect{cell.Left + 2, cell.Top, cell.Right, cell.Bottom}, text,
                        TTextRectOptions{TTextRectOption::trVerticalCenter});
    }
}

void TElTree::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().Color = Color();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // Filled before the origin is shifted, so that the background covers the client area at any
    // horizontal position.
    canvas.FillRect(ClientRect());
    const std::vector<TElTreeItem*> shown = ShownItems();
    const int32_t last =
        std::min<int32_t>(static_cast<int32_t>(shown.size()), FTopIndex + VisibleLines() + 1);
    // The lines are painted in content pixels, moved left by the position.
    const int32_t level = canvas.SaveState();
    const TPoint origin = canvas.Origin();
    canvas.SetOrigin(TPoint{origin.X - FLeftPosition, origin.Y});
    for (int32_t line = FTopIndex; line < last; ++line)
        PaintLine(canvas, shown[line], (line - FTopIndex) * FLineHeight);
    // Undoes the shifted origin before the base class paints in client coordinates.
    canvas.RestoreState(level);
    TCustomControl::Paint();
}

// Tests the button, then the check box, and takes anything else on the line as a selection. The
// first two return early, so they neither select the item nor prepare a drag.
void TElTree::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (CanFocus() && !Focused()) SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != TMouseButton::mbLeft) return;
    TElTreeItem* item = GetItemAt(x, y);
    // Kept for DblClick, which has no position of its own; null when the press fell below the last
    // line.
    FPressed = item;
    if (!item) return;
    // Where in the content the press fell.
    const int32_t across = x + FLeftPosition;
    const int32_t left = ButtonLeft(item);
    // The whole 16-pixel indent counts as the button, which makes the 9-pixel box easier to hit.
    if (item->ShowsButton() && across >= left && across < left + kIndent) {
        if (item->Expanded())
            item->Collapse(false);
        else
            ExpandByUser(item);
        return;
    }
    const int32_t checkLeft = CheckLeft(item);
    if (HasCheckBox(item) && across >= checkLeft && across < checkLeft + kCheckSize + 2) {
        // A disabled box still swallows the click, so the item does not get selected through it.
        if (!item->CheckBoxEnabled()) return;
        item->SetChecked(!item->Checked());
        if (OnItemChecked) OnItemChecked(this, item);
        return;
    }
    if (item != FSelected) {
        SetSelected(item);
        if (OnAfterSelectionChange) OnAfterSelectionChange(this);
    }
    if (FDragAllowed) {
        // The press only prepares a drag; MouseMove starts it once the mouse has gone far enough,
        // so a plain click stays a click.
        FDragPending = true;
        FDragFrom = {x, y};
    }
}

void TElTree::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseMove(shift, x, y);
    if (FDragPending) {
        // Either direction alone is enough: a move of 4 across and 0 down starts the drag, one of
        // 3 and 3 does not.
        if (std::abs(x - FDragFrom.X) < kDragThreshold &&
            std::abs(y - FDragFrom.Y) < kDragThreshold)
            return;
        FDragPending = false;
        // The handler gets the point of the press, not the present one, since that is where the
        // dragged item lies. It runs before the drag is active.
        if (OnStartDrag) OnStartDrag(this, FDragFrom.X, FDragFrom.Y);
        TDragManager::Start(*this);
    }
    // Also reached in the call that starts the drag, so the target under the mouse is asked at
    // once.
    if (TDragManager::Source() == this) TDragManager::Move(x, y);
}

void TElTree::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::MouseUp(button, shift, x, y);
    // Cleared for any button, so a press released before the threshold cannot start a drag later.
    FDragPending = false;
    if (button != TMouseButton::mbLeft || TDragManager::Source() != this) return;
    // The target's DragDrop has finished by the time OnEndDrag runs. A null target there means
    // nothing took the drop.
    TWinControl* target = TDragManager::Drop(x, y);
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TElTree::DragOver(TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) {
    // Refuses unless a handler accepts, so a tree without OnDragOver takes no drops.
    accept = false;
    if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void TElTree::DragDrop(TObject* source, int32_t x, int32_t y) {
    if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TElTree::DblClick() {
    TCustomControl::DblClick();
    TElTreeItem* item = FPressed;
    // Both must agree, so a double click on an item that the press did not leave selected does
    // nothing.
    if (!item || item != FSelected) return;
    // An item without children opens too: its expansion event may load them.
    if (item->Expanded())
        item->Collapse(false);
    else
        ExpandByUser(item);
}

void TElTree::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    const std::vector<TElTreeItem*> shown = ShownItems();
    if (shown.empty()) return;
    const auto at = std::find(shown.begin(), shown.end(), FSelected);
    const int32_t line = at == shown.end() ? -1 : static_cast<int32_t>(at - shown.begin());
    const int32_t last = static_cast<int32_t>(shown.size()) - 1;
    // A negative target means that the key moves no selection; opening and closing leave it so.
    int32_t target = -2;
    switch (key) {
        case VK_UP:
            target = std::max(0, line - 1);
            break;
        case VK_DOWN:
            target = std::min(last, line + 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = last;
            break;
        case VK_PRIOR:
            target = std::max(0, line - VisibleLines());
            break;
        case VK_NEXT:
            target = std::min(last, std::max(0, line) + VisibleLines());
            break;
        case VK_ADD:
        case VK_RIGHT:
            // Right first opens a closed item and, pressed again, goes to the next line, its first
            // child. The plus key only opens.
            if (FSelected && !FSelected->Expanded() &&
                (FSelected->ShowsButton() || FSelected->HasChildren()))
                ExpandByUser(FSelected);
            else if (key == VK_RIGHT && FSelected && FSelected->Expanded() &&
                     FSelected->HasChildren())
                target = line + 1;
            break;
        case VK_SUBTRACT:
        case VK_LEFT:
            // The reverse: Left closes an open item and otherwise goes up to the parent, while the
            // minus key only closes.
            if (FSelected && FSelected->Expanded())
                FSelected->Collapse(false);
            else if (key == VK_LEFT && FSelected && FSelected->Parent()) {
                const auto up = std::find(shown.begin(), shown.end(), FSelected->Parent());
                target = static_cast<int32_t>(up - shown.begin());
            }
            break;
        default:
            return;
    }
    // Marks the key as used for whoever passed it in by reference. Keys not handled here, or any
    // key in an empty tree, keep their value.
    key = 0;
    // The selected item's start comes into view, moved or not.
    if (target < 0 || shown[target] == FSelected) {
        if (FSelected) ScrollIntoView(FSelected);
        return;
    }
    // The event comes last, so a handler finds the new item already selected and in view.
    SetSelected(shown[target]);
    ScrollIntoView(shown[target]);
    if (OnAfterSelectionChange) OnAfterSelectionChange(this);
}

bool TElTree::DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    // Three lines a notch; with Shift three steps sideways. Either keeps
    // the other position.
    const int32_t notches = wheelDelta / WHEEL_DELTA;
    if (shift.Contains(TShiftStateItem::ssShift))
        SetLeftPosition(FLeftPosition - notches * 3 * kSideStep);
    else
        SetTopIndex(FTopIndex - notches * 3);
    // The wheel counts as handled even when the view is already at its end.
    return true;
}

void TElTree::DoEnter() {
    TCustomControl::DoEnter();
    // The selection's colours, and with FHideSelection its very presence, depend on the focus, so
    // gaining it needs a repaint, as losing it does in DoExit.
    Changed();
}

void TElTree::DoExit() {
    TCustomControl::DoExit();
    Changed();
}

}  // namespace platform
