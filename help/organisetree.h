// "Organise Tree": re-ordering entries among their siblings and moving them
// under another parent by drag and drop between three trees (books, the
// chapters of one book, the pages of one chapter). Every move is written to
// `Contents` at once.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/querycomponent.h"
#include "platform/graphics/graphics.h"
#include "platform/ui/eltree.h"
#include "platform/ui/form.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"
#include "platform/ui/statusbar.h"

namespace help {

// Tree items: the text is the title, the tag the entry's `_ID`; column
// texts [0] fixed flag ("Y": a developer entry, never at edit level 1),
// [1] sequence (`_Sort`), [2] code, [3] "N". Each tree has one root item:
// "Yorvane System" (`_ID` -1) in the book tree, a copy of the chosen book
// in the chapter tree and of the chosen chapter in the page tree.
//
// Dragging a book onto the chapter tree shows its chapters there, a chapter
// onto the page tree its pages. Within a tree a drop on an item asks
// "Above", "Below" or "As A Child"; a chapter dropped on a book in the book
// tree, or a page on a chapter in the chapter tree, moves up to it. Roots
// and fixed items are not dragged; "Above" and "Below" are not offered on a
// root; nothing is dropped on itself or below itself.
//
// Made, set up, shown modally and freed by the help window.
// Failures: engine errors of the statements pass on as EBVXError.
class TyorOrganiseTreeForm : public platform::TForm {
  public:
    explicit TyorOrganiseTreeForm(platform::TComponent* Owner);
    ~TyorOrganiseTreeForm() override;
    std::string ClassName() const override { return "TyorOrganiseTreeForm"; }

    // Keeps the edit level, puts the queries on Database's session and
    // database and fills the book tree.
    void SetUp(int32_t EditLevel, dbengine::TBVXDatabase& Database);

    void WndProc(platform::TMessage& Message) override;
    // The three trees share the width, the status bar at the bottom.
    void Resize() override;

    platform::TElTree* bkList = nullptr;
    platform::TElTree* chList = nullptr;
    platform::TElTree* pgList = nullptr;
    platform::TStatusBar* StatusBar1 = nullptr;
    platform::TImageList* Indicators = nullptr;
    platform::TPopupMenu* pgPopup = nullptr;
    platform::TPopupMenu* Directions = nullptr;
    platform::TMenuItem* Above1 = nullptr;
    platform::TMenuItem* Below1 = nullptr;
    platform::TMenuItem* AsAChild1 = nullptr;
    dbengine::TBVXQuery* bkInfo = nullptr;
    dbengine::TBVXQuery* chInfo = nullptr;
    dbengine::TBVXQuery* pgInfo = nullptr;
    dbengine::TBVXQuery* Updater = nullptr;
    dbengine::TBVXQuery* UpALevel = nullptr;

    // Whether the drag under way may move its item.
    bool DragAllowed() const { return FDragAllowed; }
    // Whether the timer that expands the item under the pointer runs.
    bool NodeExpanderRunning() const { return FExpanderRunning; }
    // What the timer does when it fires.
    void NodeExpanderTimer();

  private:
    void FillTree(int32_t Level, int32_t Parent, platform::TElTreeItem* RootSource);
    void FillBelow(platform::TElTree& Tree, dbengine::TBVXQuery& Statement,
                   platform::TElTreeItem* Item, std::set<int32_t>& Seen);
    platform::TElTree* TreeOf(platform::TObject* Sender) const;
    void StartingDrag(platform::TElTree& Tree, int32_t X, int32_t Y);
    void CheckDragAllowed(platform::TElTree& Tree, platform::TObject* Source, int32_t X, int32_t Y,
                          bool& Accept);
    void DragDropped(platform::TElTree& Tree, platform::TObject* Source, int32_t X, int32_t Y);
    void EndingDrag();
    // The move of the dragged item by the direction (-1 above, 1 below, 0
    // as a child) on the drop target.
    void AsAChild1Click(int32_t Direction);
    void MoveUpALevel(platform::TElTreeItem* Source, platform::TElTree& Higher,
                      platform::TElTreeItem* Target);
    void WriteItem(platform::TElTreeItem* Item);
    void ShowFixed(platform::TElTree& Tree, platform::TElTreeItem* Item, platform::TCanvas& Canvas,
                   const platform::TRect& Rect, int32_t Section);
    void ShowLevelAt(platform::TElTree& Tree);
    void ExpandOrCollapse(bool Expand);
    void SetExpander(bool Running);

    int32_t FEditLevel = 0;
    bool FDragAllowed = false;
    bool FExpanderRunning = false;
    platform::TElTreeItem* FDragged = nullptr;
    platform::TElTree* FDraggedTree = nullptr;
    platform::TElTreeItem* FDropTarget = nullptr;
    platform::TElTree* FOverTree = nullptr;
    // What the direction menu's choice works on.
    platform::TElTreeItem* FMoveSource = nullptr;
    platform::TElTreeItem* FMoveTarget = nullptr;
    platform::TElTree* FMoveTree = nullptr;
    std::unique_ptr<platform::TBitmap> FMark;
};

}  // namespace help
