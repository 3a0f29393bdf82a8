// The shapes of the contents tree read from the help database, before any
// tree control holds them: the walk from an entry up to its book, and the
// whole filtered manual as the full tree shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/tidytable.h"
#include "platform/data/dataset.h"

namespace help {

class TViewerData;

// One entry as a tree item shows it: the title, the `_ID`, the two column
// texts (`_Sort` in decimal, empty for NULL; "Y" or "N" for `_Developer`)
// and the image index.
struct TTreeEntry {
    std::string Title;
    int32_t ID = 0;
    std::string SortText;
    std::string DeveloperText;
    int32_t ImageIndex = 0;
    std::vector<TTreeEntry> Children;
};

// The tree images the help windows give their items.
constexpr int32_t IMAGE_CLOSED_BOOK = 0;
constexpr int32_t IMAGE_OPEN_BOOK = 1;
constexpr int32_t IMAGE_CLOSED_CHAPTER = 2;
constexpr int32_t IMAGE_OPEN_CHAPTER = 3;
constexpr int32_t IMAGE_PAGE = 4;
constexpr int32_t IMAGE_CHILDREN_NOT_LOADED = 5;
constexpr int32_t IMAGE_PAGE_WITH_CHILDREN = 7;

// The entry of the current record of DataSet (fields `_ID`, `_Title`,
// `_Sort`, `_Developer`), without children, with ImageIndex.
TTreeEntry EntryOfRecord(const platform::TDataSet& DataSet, int32_t ImageIndex);

// The order of tree items: the first column texts compared as integers
// (a text that is not a number counts as 0); negative, 0 or positive.
int32_t CompareSortTexts(const std::string& A, const std::string& B);

// The parents of an entry whose `_Link` is Link, nearest first, each looked
// up by key in Contents (switched to its primary index and opened): the walk
// ends at a link of 0 or less, at a link no row has, and at a link it has
// met before or that is the entry's own ID (a chain of links that loops).
std::vector<TTreeEntry> WalkUp(controls::TzuvTable& Contents, int32_t ID, int32_t Link);

// A row of the full tree's statement.
struct TFullTreeRow {
    TTreeEntry Entry;  // title, id, column texts, ImgIdx
    int64_t TmpID = 0;
    int64_t TmpLink = 0;
};

// The full tree from its rows, Min and Max being the range of the filtered
// `_ID`s: slots 0 to Max - Min + 10, slot tmpID holding its row's entry;
// each row with a tmpLINK of 0 or more moves under slot tmpLINK (when that
// slot lies beyond the last, it stays at the top level); then every slot
// whose text is empty goes with whatever hangs below it, so an entry whose
// parent's slot is empty (filtered out) is dropped. The trees are sorted
// (CompareSortTexts, equal items keeping their order) and a page with
// children shows image 7. Only the slots the rows name are made, so a huge
// `_ID` costs nothing. A move under the item itself or one of its own
// descendants (links that loop) is not made: the item stays where it is.
// Rows outside the slots (changed since the range was read) are left out.
std::vector<TTreeEntry> BuildFullTree(const std::vector<TFullTreeRow>& Rows, int64_t Min,
                                      int64_t Max);

// Runs the full tree's two statements with Filter through the viewer's
// general-purpose query and builds the tree; an empty manual gives none.
std::vector<TTreeEntry> ReadFullTree(TViewerData& Data, const std::string& Filter);

}  // namespace help
